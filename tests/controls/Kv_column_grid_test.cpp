/*
 * Drives the column grid as a live Qt widget and checks column order, widths, hiding, stored
 * layouts and dragging rows with the mouse. A column has two numbers here: its id, which is its
 * index in property_columns, and its position on screen; get_col_id turns a position into an id
 * and get_col_nr does the reverse. Layout_Fixture points the class-wide
 * KV_column_grid::GridsConfig at settings on a temporary file, and a grid stores its layout there
 * when it is destroyed. Grids therefore have to go before the settings object does.
 * Row_Drag_Fixture adds a shown grid and records what its callbacks are asked and told.
 */
#include "controls/Kv_column_grid.h"
#include "controls/grids_config.h"
#include "pixel_probe.h"
#include "platform/forms/qt_strings.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <boost/test/data/monomorphic.hpp>
#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cstring>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

namespace {

// The index of an entry is the column id used in the tests, so COL_WARTOSC is id 2. The COL_
// strings are what stored layouts are matched by, so renaming one here breaks the layout tests.
const GRID_COLUMN property_columns[] = {
    {"COL_NONE", u"", u"", 15, false},
    {"COL_NAZWA", u"Name", u"8888888888", 0, false},
    {"COL_WARTOSC", u"Value", u"8888888888", 0, false},
    {"COL_UNIT", u"Unit", u"8888", 0, false},
};

// The column count has to agree with the four entries of property_columns. An empty name makes
// strncpy fill the buffer with zeros, which gives the tests a grid without a stored layout.
INIT_GRID property_init(const char* name) {
    INIT_GRID init;
    init.col_count = 4;
    init.row_count = 6;
    init.align_col_id = -1;
    init.fixed_cols = 1;
    init.fixed_rows = 1;
    std::strncpy(init.name, name, sizeof init.name - 1);
    return init;
}

// Lists the column ids from left to right: {0, 2, 3, 1} means that the column with id 1 now stands
// last.
std::vector<int> order(const KV_column_grid& grid) {
    std::vector<int> ids;
    for (int c = 0; c < grid.ColCount(); ++c)
        ids.push_back(grid.get_col_id(c));
    return ids;
}

// Grids and the layout settings in a private folder; the settings object is the
// class-wide one while the fixture lives.
struct Layout_Fixture {
    Layout_Fixture() { open(); }
    ~Layout_Fixture() { close(); }
    QString path() const { return dir.filePath(QStringLiteral("grids.cfg")); }
    // Called again after close(), this reads the same file anew, which is how a test plays a
    // restart of the program.
    void open() {
        config = std::make_unique<config::GridsConfig>(to_unicode(path()));
        KV_column_grid::GridsConfig = config.get();
    }
    void close() {
        // The shared pointer is cleared before the object is freed, so that no grid can reach
        // destroyed settings through it.
        KV_column_grid::GridsConfig = nullptr;
        config.reset();
    }
    // The settings must be open by now, since init_grid takes the stored layout for this name. A
    // test's local grid is destroyed before the fixture, so it still finds the settings when it
    // stores its layout.
    std::unique_ptr<KV_column_grid> make_grid(const char* name = "Property IFC") {
        auto grid = std::make_unique<KV_column_grid>();
        grid->resize(400, 200);
        grid->init_grid(property_init(name), property_columns);
        return grid;
    }

    // Declared before config and thus destroyed after it: the folder is still there when the
    // settings object goes.
    QTemporaryDir dir;
    std::unique_ptr<config::GridsConfig> config;
};

} // namespace

BOOST_AUTO_TEST_SUITE(column_grid)

BOOST_FIXTURE_TEST_CASE(captions_come_from_the_column_set, Layout_Fixture) {
    auto grid = make_grid();
    BOOST_TEST(grid->GetCellText(2, 0) == QStringLiteral("Value"));
    // GetCellState fills the record that cell_data() returns, so it has to run before the record
    // is read. With no column moved, position 2 and id 2 are the same column.
    grid->GetCellState(2, 3);
    BOOST_TEST(grid->cell_data().dataCol == 2);
}

BOOST_FIXTURE_TEST_CASE(a_moved_column_keeps_its_id, Layout_Fixture) {
    auto grid = make_grid();
    // Both arguments are positions. Taking id 1 out of {0, 1, 2, 3} and putting it back at
    // position 3 gives {0, 2, 3, 1}.
    grid->ColumnMoved(1, 3);
    BOOST_TEST(order(*grid) == (std::vector<int>{0, 2, 3, 1}));
    BOOST_TEST(grid->get_col_nr(1) == 3);
    BOOST_TEST(grid->GetCellText(3, 0) == QStringLiteral("Name"));
    // Setting the column count brings back the order of the definition, even though the count is 4
    // as before.
    grid->setColCount(4);
    BOOST_TEST(order(*grid) == (std::vector<int>{0, 1, 2, 3}));
}

BOOST_FIXTURE_TEST_CASE(a_column_moves_with_its_width, Layout_Fixture) {
    auto grid = make_grid();
    grid->setColWidths(3, 41);
    // Read before the move, while Name is still at position 1; afterwards it is at position 2 and
    // must have the same width.
    const int name_width = grid->ColWidths(1);
    grid->MoveColumn(3, 1);
    BOOST_TEST(order(*grid) == (std::vector<int>{0, 3, 1, 2}));
    BOOST_TEST(grid->ColWidths(1) == 41);
    BOOST_TEST(grid->ColWidths(2) == name_width);
    // kept_width is asked by id and ColWidths by position, so id 3 and position 1 name the same
    // column here.
    BOOST_TEST(grid->kept_width(3) == 41);
}

BOOST_FIXTURE_TEST_CASE(hiding_the_column_behind_the_fixed_ones_fixes_it_too, Layout_Fixture) {
    auto grid = make_grid();
    BOOST_TEST(grid->FixedCols() == 1);
    // Column 1 is the first one behind the fixed column. Hidden, it counts as fixed too, so
    // FixedCols() goes from 1 to 2, while logicalFixedCols() stays at the 1 set in property_init.
    grid->setColHidden(1, true);
    BOOST_TEST(grid->FixedCols() == 2);
    BOOST_TEST(grid->logicalFixedCols() == 1);
    grid->setColHidden(1, false);
    BOOST_TEST(grid->FixedCols() == 1);
}

BOOST_FIXTURE_TEST_CASE(hiding_twice_keeps_the_width_of_before, Layout_Fixture) {
    auto grid = make_grid();
    grid->setColWidths(2, 77);
    grid->setColHidden(2, true);
    // A hidden column reports the width -1. The second call must not save that -1 as the width to
    // come back to, or the 77 would be lost.
    grid->setColHidden(2, true);
    BOOST_TEST(grid->ColWidths(2) == -1);
    BOOST_TEST(grid->GetCellText(2, 0).isEmpty());
    grid->setColHidden(2, false);
    BOOST_TEST(grid->ColWidths(2) == 77);
}

BOOST_FIXTURE_TEST_CASE(all_align_columns_without_any_flag_stretch_nothing, Layout_Fixture) {
    auto grid = make_grid();
    const int before = grid->ColWidths(2);
    // With -2 the columns whose Align flag is set share the stretching. None has it yet, so there
    // is nothing to stretch and the widths stay.
    grid->setAlignColId(-2);
    BOOST_TEST(grid->ColWidths(2) == before);
    grid->Columns[2].Align = true;
    grid->Columns[3].Align = true;
    // The flags take effect with this call. The two flagged columns take up the room left over, so
    // the widths add up to that of the viewport.
    grid->recalcAlignColSize(-1);
    BOOST_TEST(grid->get_some_cols_width(0, grid->ColCount()) == grid->viewport()->width());
}

BOOST_FIXTURE_TEST_CASE(arrows_wrap_over_hidden_columns, Layout_Fixture) {
    auto grid = make_grid();
    grid->show();
    // With column 3 hidden, column 2 is the last one shown. Right from row 2 therefore goes to
    // column 1 of row 3, passing over the hidden column and the fixed one, and Left goes the same
    // way back.
    grid->setColHidden(3, true);
    grid->setRow(2);
    grid->setCurrentColId(2);
    grid->setFocus();
    QTest::keyClick(grid.get(), Qt::Key_Right);
    BOOST_TEST(grid->getRow() == 3);
    BOOST_TEST(grid->getCurrentColId() == 1);
    QTest::keyClick(grid.get(), Qt::Key_Left);
    BOOST_TEST(grid->getRow() == 2);
    BOOST_TEST(grid->getCurrentColId() == 2);
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(grid_layouts)

BOOST_FIXTURE_TEST_CASE(a_layout_survives_a_restart, Layout_Fixture) {
    {
        // The inner scope destroys the grid before close() runs, because the layout reaches the
        // settings when the grid goes.
        auto grid = make_grid();
        grid->ColumnMoved(3, 1);
        // ColWidths and setColWidths take positions. After the move the order is {0, 3, 1, 2}, so
        // id 2 is found at position 3.
        grid->setColWidths(grid->get_col_nr(2), 99);
        grid->setColHidden(1, true);
        grid->setOneLineList(true);
    }
    close();
    BOOST_TEST(QFile::exists(path()));
    open();
    auto grid = make_grid();
    BOOST_TEST(order(*grid) == (std::vector<int>{0, 3, 1, 2}));
    BOOST_TEST(grid->ColWidths(grid->get_col_nr(2)) == 99);
    BOOST_TEST(grid->getColHidden(1));
    BOOST_TEST(grid->OneLineList());
}

BOOST_FIXTURE_TEST_CASE(a_grid_without_a_name_stores_nothing, Layout_Fixture) {
    {
        // Without a name there is no entry to store under, so even a changed width must leave the
        // settings empty.
        auto grid = make_grid("");
        grid->setColWidths(2, 99);
    }
    BOOST_TEST(config->Grids.count() == 0);
}

BOOST_FIXTURE_TEST_CASE(unknown_columns_go_and_new_ones_come_at_their_place, Layout_Fixture) {
    // The entry has to exist before make_grid(), and under the name make_grid() uses by default,
    // for the grid to pick it up.
    config::Grid& entry = config->Grids.add_grid(u"Property IFC");
    for (const char* id : {"COL_NONE", "COL_UNIT", "COL_OLD", "COL_NAZWA"}) {
        config::Column& c = entry.Columns.add_item();
        c.Id = id;
        c.Width = 50;
    }
    auto grid = make_grid();
    // COL_WARTOSC (id 2) was missing: it comes at its definition place 2, the
    // others keep their stored order, and COL_OLD is dropped.
    BOOST_TEST(order(*grid) == (std::vector<int>{0, 3, 2, 1}));
    // The dropped column leaves the settings as well, not just the grid on screen.
    BOOST_TEST(config->Grids.find_grid(u"Property IFC")->Columns.find_column("COL_OLD") == nullptr);
    BOOST_TEST(grid->ColWidths(grid->get_col_nr(1)) == 50);
}

// Works without the fixture because it opens the same file three times: damaged, damaged with a
// change by the user, and rewritten.
BOOST_AUTO_TEST_CASE(a_damaged_file_keeps_the_defaults_and_is_not_written_over) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grids.cfg"));
    // The text breaks off inside the Name element, so it is no well-formed XML, although the
    // grid's name can already be read in it.
    const QByteArray damaged = "<?xml version=\"1.0\"?>\n<object><Grids><item><Name>Property IFC";
    {
        QFile file(path);
        BOOST_REQUIRE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    auto read_file = [&] {
        QFile file(path);
        BOOST_REQUIRE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    };
    {
        config::GridsConfig config(to_unicode(path));
        BOOST_TEST(config.damaged());
        KV_column_grid::GridsConfig = &config;
        {
            // The grid lives in a scope of its own so that it stores its layout while GridsConfig
            // still points at the settings.
            KV_column_grid grid;
            grid.init_grid(property_init("Property IFC"), property_columns);
            BOOST_TEST(order(grid) == (std::vector<int>{0, 1, 2, 3}));
        } // the grid stores its layout on closing, which is no change by the user
        KV_column_grid::GridsConfig = nullptr;
    }
    // Compared byte by byte: closing an untouched grid must leave the damaged file as it was, so
    // that its content can still be rescued.
    BOOST_TEST(read_file() == damaged);
    {
        config::GridsConfig config(to_unicode(path));
        KV_column_grid::GridsConfig = &config;
        {
            KV_column_grid grid;
            grid.init_grid(property_init("Property IFC"), property_columns);
            // A changed width is a real change, and it makes the settings replace the damaged
            // file.
            grid.setColWidths(2, 123);
        }
        KV_column_grid::GridsConfig = nullptr;
    }
    BOOST_TEST(read_file() != damaged);
    config::GridsConfig config(to_unicode(path));
    BOOST_TEST(!config.damaged());
    BOOST_REQUIRE(config.Grids.find_grid(u"Property IFC") != nullptr);
    BOOST_TEST(config.Grids.find_grid(u"Property IFC")->Columns.find_column("COL_WARTOSC")->Width == 123);
}

BOOST_AUTO_TEST_SUITE_END()

namespace {

// A shown column grid whose rows can be dragged, with every drag question and
// move the owner sees.
struct Row_Drag_Fixture : Layout_Fixture {
    // The grid has no name, so dragging leaves no layout behind. The callbacks capture this and
    // append to the vectors, which ties them to this one fixture object. The window must be
    // exposed before the tests send mouse events to cells by their position.
    Row_Drag_Fixture() {
        grid = make_grid("");
        grid->setOptions(grid->Options() | goRowMoving);
        grid->OnCanDragRow = [this](KV_column_grid*, int from, int to, QPoint, bool& can) {
            asked_drag.push_back({from, to});
            can = allow_drag;
        };
        grid->OnCanDropRow = [this](KV_column_grid*, int from, int to, QPoint, bool& can) {
            asked_drop.push_back({from, to});
            can = allow_drop;
        };
        grid->OnRowMoved = [this](KV_column_grid*, int from, int to) { moved.push_back({from, to}); };
        grid->show();
        BOOST_REQUIRE(QTest::qWaitForWindowExposed(grid.get()));
    }
    QWidget* view() const { return grid->viewport(); }
    QPoint centre(int col, int row) const { return grid->CellRect(col, row).center(); }

    // A member of the derived fixture, so it is destroyed before ~Layout_Fixture closes the
    // settings.
    std::unique_ptr<KV_column_grid> grid;
    bool allow_drag = true;
    bool allow_drop = true;
    std::vector<std::pair<int, int>> asked_drag, asked_drop, moved;
};

struct Drag_Start_Case {
    int dy;
    bool starts;
};

// Boost prints the sample of a data-driven test through this operator.
std::ostream& operator<<(std::ostream& os, const Drag_Start_Case& c) {
    return os << "dy " << c.dy << (c.starts ? " starts" : " does not start");
}

// 10 and 11 pin the limit from both sides, once downwards and once upwards: a drag needs more than
// ten pixels.
const Drag_Start_Case drag_start_cases[] = {
    {10, false}, {11, true}, {-10, false}, {-11, true}, {0, false},
};

} // namespace

BOOST_AUTO_TEST_SUITE(row_dragging)

BOOST_DATA_TEST_CASE(a_row_drag_starts_past_ten_pixels, boost::unit_test::data::make(drag_start_cases), c) {
    Row_Drag_Fixture f;
    const QPoint press = f.centre(2, 3);
    QTest::mousePress(f.view(), Qt::LeftButton, {}, press);
    QTest::mouseMove(f.view(), press + QPoint(0, c.dy));
    BOOST_TEST(f.grid->isRowMoving() == c.starts);
    // The owner is asked once, when the drag starts, and not at all below the limit. At that
    // moment the row itself is given as both source and target.
    BOOST_TEST(f.asked_drag.size() == (c.starts ? 1u : 0u));
    if (c.starts) BOOST_TEST((f.asked_drag[0] == std::pair{3, 3}));
    // Brought back to its own row, the row is not moved.
    QTest::mouseMove(f.view(), press);
    // Source and target are the same row at the release, so OnRowMoved is not called even for a
    // drag that had started.
    QTest::mouseRelease(f.view(), Qt::LeftButton, {}, press);
    BOOST_TEST(!f.grid->isRowMoving());
    BOOST_TEST(f.moved.empty());
}

BOOST_AUTO_TEST_CASE(a_dropped_row_lands_where_the_pointer_left_it_with_its_height) {
    Row_Drag_Fixture f;
    f.grid->setRowHeights(1, 30);
    const int other = f.grid->RowHeights(2);
    QTest::mousePress(f.view(), Qt::LeftButton, {}, f.centre(2, 1));
    // Twelve pixels are enough to start the drag; the next move then chooses row 4 as the target.
    QTest::mouseMove(f.view(), f.centre(2, 1) + QPoint(0, 12));
    QTest::mouseMove(f.view(), f.centre(2, 4));
    BOOST_TEST(f.grid->rowMoveIndex() == 4);
    QTest::mouseRelease(f.view(), Qt::LeftButton, {}, f.centre(2, 4));
    BOOST_TEST((f.asked_drop == std::vector<std::pair<int, int>>{{1, 4}}));
    BOOST_TEST((f.moved == std::vector<std::pair<int, int>>{{1, 4}}));
    BOOST_TEST(f.grid->RowHeights(4) == 30);
    // Row 1 went to 4 and the rows between moved up by one, so the former row 2, with its own
    // height, is now row 1.
    BOOST_TEST(f.grid->RowHeights(1) == other);
    BOOST_TEST(f.grid->getRow() == 4);
}

BOOST_AUTO_TEST_CASE(the_owner_may_refuse_the_drag_or_the_drop) {
    Row_Drag_Fixture f;
    f.allow_drop = false;
    QTest::mousePress(f.view(), Qt::LeftButton, {}, f.centre(2, 1));
    // A single long move both starts the drag and sets the target. The refusal comes at the
    // release, when OnCanDropRow is asked about 1 and 3.
    QTest::mouseMove(f.view(), f.centre(2, 3));
    BOOST_TEST(f.grid->isRowMoving());
    QTest::mouseRelease(f.view(), Qt::LeftButton, {}, f.centre(2, 3));
    BOOST_TEST((f.asked_drop == std::vector<std::pair<int, int>>{{1, 3}}));
    BOOST_TEST(f.moved.empty());

    // A refused drag leaves the press an ordinary one: the current cell follows the pointer.
    f.allow_drag = false;
    QTest::mousePress(f.view(), Qt::LeftButton, {}, f.centre(2, 1));
    QTest::mouseMove(f.view(), f.centre(2, 3));
    BOOST_TEST(!f.grid->isRowMoving());
    BOOST_TEST(f.grid->getRow() == 3);
    QTest::mouseRelease(f.view(), Qt::LeftButton, {}, f.centre(2, 3));
    BOOST_TEST(f.moved.empty());
}

BOOST_AUTO_TEST_CASE(fixed_columns_and_grids_without_the_option_drag_no_rows) {
    Row_Drag_Fixture f;
    // A press in the fixed column starts no row drag. The empty asked_drag at the end shows that
    // the owner was not even asked, here or with the option switched off.
    QTest::mousePress(f.view(), Qt::LeftButton, {}, f.centre(0, 1));
    QTest::mouseMove(f.view(), f.centre(0, 4));
    BOOST_TEST(!f.grid->isRowMoving());
    QTest::mouseRelease(f.view(), Qt::LeftButton, {}, f.centre(0, 4));

    f.grid->setOptions(f.grid->Options() & ~goRowMoving);
    QTest::mousePress(f.view(), Qt::LeftButton, {}, f.centre(2, 1));
    QTest::mouseMove(f.view(), f.centre(2, 4));
    BOOST_TEST(!f.grid->isRowMoving());
    QTest::mouseRelease(f.view(), Qt::LeftButton, {}, f.centre(2, 4));
    BOOST_TEST(f.asked_drag.empty());
    BOOST_TEST(f.moved.empty());
}

BOOST_AUTO_TEST_CASE(a_silver_line_shows_where_the_row_will_land) {
    Row_Drag_Fixture f;
    QTest::mousePress(f.view(), Qt::LeftButton, {}, f.centre(2, 1));
    QTest::mouseMove(f.view(), f.centre(2, 3));
    const QRect target = f.grid->CellRect(2, 3);
    // Grabbed while the button is still down, since the line is there just for the time of the
    // drag.
    const QImage shown = f.view()->grab().toImage();
    // Moving down, the row goes below the target: the line is on its lower edge.
    const int y = target.top() + target.height();
    const QColor silver(0xC0, 0xC0, 0xC0);
    BOOST_TEST(count_color(shown, QRect(0, y, f.view()->width(), 1), silver) == f.view()->width());
    // A counter-check: three pixels inside the target row the silver must not fill the width, or a
    // silver background would pass for the line.
    BOOST_TEST(count_color(shown, QRect(0, target.top() + 3, f.view()->width(), 1), silver) < f.view()->width());
    QTest::mouseRelease(f.view(), Qt::LeftButton, {}, f.centre(2, 3));
    const QImage after = f.view()->grab().toImage();
    BOOST_TEST(count_color(after, QRect(0, y, f.view()->width(), 1), silver) < f.view()->width());
}

BOOST_AUTO_TEST_SUITE_END()
