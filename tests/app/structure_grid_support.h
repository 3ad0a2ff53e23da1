// The structure grid of the main window as a person uses it.
#pragma once

#include "app/Ifc_view_3d.h"
#include "controls/Kv_tree_grid.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <boost/test/unit_test.hpp>

#include <algorithm>

// The user clicks the name cell of a row of the structure grid (with the modifiers given).
inline void click_structure_row(Tfrm_ifc_view& w, int row, Qt::KeyboardModifiers modifiers = {}) {
    KV_tree_grid& grid = *w.grid;
    grid.setTopRow(std::max(grid.FixedRows(), row - 3));
    QApplication::processEvents();
    const QRect r = grid.CellRect(grid.get_col_nr(4), row);
    BOOST_TEST_REQUIRE(!r.isEmpty());
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, modifiers, r.center());
    QApplication::processEvents();
}
