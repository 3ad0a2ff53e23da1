/*
 * Checks a grid that shows a list of item pointers, covering its rows, sorting, hint window and
 * accessible interface. The fixtures build on each other: the first holds the data and a form with
 * the grid, the second initialises and shows that grid and fetches its accessible object, the
 * third records accessible events. Tests on the plain fixture call init_grid themselves, so that
 * they can set callbacks and counts before the rows are made. Geometry is read only after the form
 * is shown and the view updated. Cells are addressed by 1-based child ids, while Qt's child
 * indexes start at 0.
 */
#include "accessibility_bridge.h"
#include "controls/Accessibility.h"
#include "controls/Kv_vector_grid.h"
#include "edit_form.h"

#include <QtGui/QAccessible>
#include <QtGui/QCursor>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

const GRID_COLUMN vector_columns[] = {
    {"COL_NONE", u"", u"", 24, false},
    {"COL_NAME", u"Name", u"888888", 0, false},
    {"COL_NUMBER", u"Number", u"8888", 0, false},
};

INIT_GRID vector_init(const char* name = "Vector grid") {
    INIT_GRID init;
    init.col_count = 3;
    init.row_count = 2;
    init.fixed_cols = 1;
    init.fixed_rows = 1;
    // Copies at most one byte less than the field holds, so a longer name is cut to fit.
    std::strncpy(init.name, name, sizeof init.name - 1);
    return init;
}

// Ten numbered items in a list the owner keeps; the grid shows their names.
struct Vector_Fixture {
    Vector_Fixture() {
        for (int i = 0; i < 10; ++i) {
            // Gives 0, 7, 4, 1, 8, 5, 2, 9, 6, 3: each value from 0 to 9 once and out of order, so
            // that a sort has something to do.
            numbers[static_cast<std::size_t>(i)] = (i * 7) % 10;
            // The list holds addresses into the array, not copies, so an item's index can be
            // recovered by subtracting the start of the array.
            list.add(&numbers[static_cast<std::size_t>(i)]);
        }
        form.add(grid);
        grid->OnCellData = [](KV_standard_grid*, GridCellData& cell) {
            // Rows without an item, the header and the fixed column are left as they are; the item
            // must be tested before it is read as a number.
            if (cell.item == nullptr || cell.row == 0 || cell.dataCol == 0) return;
            const int n = *static_cast<int*>(cell.item);
            cell.text = cell.dataCol == 1 ? QStringLiteral("item %1").arg(n) : QString::number(n);
        };
    }
    // A row without an item is reported as -1, which none of the numbers can be, so an empty row
    // shows up in a comparison.
    std::vector<int> shown() const {
        std::vector<int> values;
        for (int r = grid->FixedRows(); r < grid->RowCount(); ++r)
            values.push_back(grid->getItem(r) != nullptr ? *static_cast<int*>(grid->getItem(r)) : -1);
        return values;
    }

    Edit_Form form;
    KV_vector_grid* grid = new KV_vector_grid;
    std::array<int, 10> numbers{};
    Dptr_vct<void*> list;
};

} // namespace

BOOST_AUTO_TEST_SUITE(vector_grid)

BOOST_FIXTURE_TEST_CASE(items_the_owner_hides_get_no_row_and_extra_rows_follow, Vector_Fixture) {
    grid->AdditionalsRows = 2;
    int asked = 0;
    // Set before init_grid, which asks it once for each of the ten items. Items at even indexes
    // are shown: 0, 2, 4, 6 and 8.
    grid->OnItemCount = [&](KV_vector_grid*, void* item, bool& show) {
        ++asked;
        show = (static_cast<int*>(item) - numbers.data()) % 2 == 0;
    };
    grid->init_grid(vector_init(), vector_columns, &list);
    BOOST_TEST(asked == 10);
    // Header, five shown items and two additional rows, 8 in all. Row 5 is the fifth shown item,
    // index 8; rows 6 and 7 are the additional ones and 8 lies past the end, and all three give
    // null.
    BOOST_TEST(grid->RowCount() == 1 + 5 + 2);
    BOOST_TEST(grid->getItem(0) == nullptr);
    BOOST_TEST(grid->getItem(1) == &numbers[0]);
    BOOST_TEST(grid->getItem(5) == &numbers[8]);
    BOOST_TEST(grid->getItem(6) == nullptr);
    BOOST_TEST(grid->getItem(7) == nullptr);
    BOOST_TEST(grid->getItem(8) == nullptr);
}

BOOST_FIXTURE_TEST_CASE(without_items_one_empty_row_stays_and_is_current, Vector_Fixture) {
    // Without a list the grid still keeps one row below the header, so there is a valid current
    // row, but it has no item and no text.
    grid->init_grid(vector_init(), vector_columns, nullptr);
    BOOST_TEST(grid->RowCount() == 2);
    BOOST_TEST(grid->getRow() == 1);
    BOOST_TEST(grid->get_current_item() == nullptr);
    BOOST_TEST(grid->GetCellText(1, 1).isEmpty());
}

BOOST_FIXTURE_TEST_CASE(header_clicks_sort_the_list_and_a_second_click_reverses_it, Vector_Fixture) {
    // The difference cannot overflow, as the values lie between 0 and 9. The check inside runs on
    // each comparison and makes sure the clicked column's id is passed.
    grid->OnSortCol = [](KV_common_grid*, int id, void* a, void* b) {
        BOOST_TEST(id == 2);
        return *static_cast<int*>(a) - *static_cast<int*>(b);
    };
    grid->init_grid(vector_init(), vector_columns, &list);
    form.show();
    grid->UpdateView();
    const QPoint header = grid->CellRect(2, 0).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, header);
    // In this grid sctDown goes with values growing from top to bottom and sctUp with the reverse.
    BOOST_TEST(grid->SortColType() == sctDown);
    BOOST_TEST((shown() == std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    BOOST_TEST(grid->GetCellText(1, 1) == QStringLiteral("item 0"));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, header);
    BOOST_TEST(grid->SortColType() == sctUp);
    BOOST_TEST((shown() == std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    // The owner's list itself was sorted.
    BOOST_TEST(*static_cast<int*>(list[0]) == 9);
}

BOOST_FIXTURE_TEST_CASE(a_truncated_cell_shows_its_whole_text_in_the_hint, Vector_Fixture) {
    grid->init_grid(vector_init(), vector_columns, &list);
    grid->setOneLineList(true);
    form.show();
    grid->UpdateView();
    const QString long_text = QStringLiteral("a name much too long for its narrow column");
    // Row 1 gets a text that fits and row 2 one that does not, so moving between them shows that
    // only a truncated cell brings up the hint.
    grid->OnCellData = [&](KV_standard_grid*, GridCellData& cell) {
        if (cell.row == 0) return;
        cell.text = cell.row == 1 ? QStringLiteral("ok") : long_text;
    };
    QTest::mouseMove(grid->viewport(), grid->CellRect(1, 1).center());
    KV_HintWindow* hint = KV_common_grid::hint_window();
    BOOST_TEST_REQUIRE(hint != nullptr);
    BOOST_TEST(!hint->isVisible());
    const QRect cell = grid->CellRect(1, 2);
    QTest::mouseMove(grid->viewport(), cell.center());
    BOOST_TEST_REQUIRE(hint->isVisible());
    BOOST_TEST(hint->text() == long_text);
    BOOST_TEST(!hint->multi_line());
    // It lies at the cell's text and is wide enough for the whole text.
    const QPoint cell_on_screen = grid->viewport()->mapToGlobal(cell.topLeft());
    BOOST_TEST(std::abs(hint->geometry().top() - cell_on_screen.y()) <= 2);
    BOOST_TEST(hint->geometry().left() >= cell_on_screen.x() - 1);
    // The measured text alone is not enough: the window has to be wider than that.
    BOOST_TEST(hint->width() > QFontMetrics(hint->font()).horizontalAdvance(long_text));
    // Leaving the grid takes the hint away; a leave while the pointer is over the hint (the hint's
    // window took it from the grid) keeps it.
    QCursor::setPos(hint->geometry().center());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(grid->viewport(), &leave);
    BOOST_TEST(hint->isVisible());
    QCursor::setPos(grid->viewport()->mapToGlobal(QPoint(-40, -40)));
    QApplication::sendEvent(grid->viewport(), &leave);
    BOOST_TEST(!hint->isVisible());
    // Two pixels aside, and later four, so that each move goes to a new point and reaches the grid
    // as a real move.
    QTest::mouseMove(grid->viewport(), cell.center() + QPoint(2, 0));
    BOOST_TEST(hint->isVisible());
    // Without the one-line list the cell wraps and shows no hint.
    grid->setOneLineList(false);
    QTest::mouseMove(grid->viewport(), cell.center() + QPoint(4, 0));
    BOOST_TEST(!hint->isVisible());
}

// Found by a user: the wheel turned over a truncated cell landed on its hint, a window of its own,
// and the list did not move. The hint goes and the list scrolls as the wheel says.
BOOST_FIXTURE_TEST_CASE(the_wheel_over_a_hint_scrolls_the_list_under_it, Vector_Fixture) {
    grid->init_grid(vector_init(), vector_columns, &list);
    grid->setOneLineList(true);
    form.show();
    // Too low for ten rows, so the scroll bar gets a range; without one, the wheel could not be
    // seen to move anything.
    form.window.resize(300, 110);
    Edit_Form::settle();
    grid->UpdateView();
    QScrollBar* bar = grid->verticalScrollBar();
    BOOST_TEST_REQUIRE(bar->maximum() > 0);
    BOOST_TEST_REQUIRE(bar->value() == 0);
    const QString long_text = QStringLiteral("a name much too long for its narrow column");
    grid->OnCellData = [&](KV_standard_grid*, GridCellData& cell) {
        if (cell.row > 0) cell.text = long_text;
    };
    // Off the cell's middle, where the next case's pointer goes first (a move to where the
    // pointer already is would not reach that grid).
    QTest::mouseMove(grid->viewport(), grid->CellRect(1, 1).center() + QPoint(6, 0));
    KV_HintWindow* hint = KV_common_grid::hint_window();
    BOOST_TEST_REQUIRE(hint->isVisible());
    const QPointF at = QRectF(hint->rect()).center();
    // An angle delta of -120 is one notch towards the user, which scrolls down. It is sent to the
    // hint and not to the grid, as happens when the pointer is over that window.
    QWheelEvent wheel(at, hint->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(hint, &wheel);
    BOOST_TEST(!hint->isVisible());
    // One notch moves by the system's line setting, at least 1, and stops at the end: with 3 lines
    // and a maximum of 6 the bar is at 3, with a maximum of 2 it is at 2.
    BOOST_TEST(bar->value() == std::min(bar->maximum(), std::max(1, QApplication::wheelScrollLines())));
}

BOOST_FIXTURE_TEST_CASE(a_hint_wider_than_the_screen_wraps_over_lines, Vector_Fixture) {
    grid->init_grid(vector_init(), vector_columns, &list);
    grid->setOneLineList(true);
    form.show();
    grid->UpdateView();
    QString huge;
    // Makes 2000 characters with a space after each word, so the text has places to break.
    for (int i = 0; i < 400; ++i)
        huge += QStringLiteral("word ");
    grid->OnCellData = [&](KV_standard_grid*, GridCellData& cell) {
        if (cell.row > 0) cell.text = huge;
    };
    QTest::mouseMove(grid->viewport(), grid->CellRect(1, 1).center());
    KV_HintWindow* hint = KV_common_grid::hint_window();
    BOOST_TEST_REQUIRE(hint->isVisible());
    BOOST_TEST(hint->multi_line());
    const QRect screen = grid->screen()->geometry();
    // The hint starts at the left edge of the screen and stays within its width, so the text has
    // to go into the height: more than two lines of it.
    BOOST_TEST(hint->geometry().left() == 1);
    BOOST_TEST(hint->geometry().right() <= screen.width() - 1);
    BOOST_TEST(hint->height() > 2 * QFontMetrics(hint->font()).height());
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(grid_accessibility)

// The accessible object of a shown grid, as a screen reader gets it.
struct Accessible_Fixture : Vector_Fixture {
    Accessible_Fixture() {
        grid->init_grid(vector_init("Structure"), vector_columns, &list);
        form.show();
        grid->UpdateView();
        form.focus(grid);
        iface = QAccessible::queryAccessibleInterface(grid);
    }
    // Takes a 1-based id, while child() counts from 0. Asking is not neutral: the first name read
    // after a change of column carries the column title, and a repeated call for the same cell
    // does not. A missing child gives a text of its own instead of a crash.
    QString name_of(int id) const {
        QAccessibleInterface* child = iface->child(id - 1);
        return child != nullptr ? child->text(QAccessible::Name) : QStringLiteral("<none>");
    }
    QAccessibleInterface* iface = nullptr;
};

// A screen reader's bridge watches the grid; the reader itself starts per test.
struct Event_Fixture : Accessible_Fixture {
    Event_Fixture() { watch_accessible_events(grid); }
    ~Event_Fixture() {
        // The active state belongs to the whole process, so it is switched off for the tests that
        // follow. The watcher is removed while the grid still exists, as the base fixtures are
        // destroyed after this body.
        QAccessible::setActive(false);
        watch_accessible_events(nullptr);
    }
    // Refers to a list kept outside the fixture.
    std::vector<Cell_Event>& events = watched_cell_events();
};

BOOST_FIXTURE_TEST_CASE(a_move_tells_a_running_screen_reader_the_new_cell_selected_and_focused,
                        Event_Fixture) {
    QAccessible::setActive(true);
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Right);
    BOOST_TEST(grid->getRow() == 2);
    BOOST_TEST(grid->Col() == 2);
    // Qt counts children from 0: child id - 1.
    const std::vector<Cell_Event> expected = {
        {QAccessible::Selection, KV::child_id(2, 1) - 1},
        {QAccessible::Focus, KV::child_id(2, 1) - 1},
        {QAccessible::Selection, KV::child_id(2, 2) - 1},
        {QAccessible::Focus, KV::child_id(2, 2) - 1},
    };
    BOOST_TEST(events == expected, boost::test_tools::per_element());
}

BOOST_FIXTURE_TEST_CASE(a_grid_without_the_focus_tells_only_the_selection, Event_Fixture) {
    QAccessible::setActive(true);
    auto* other = form.add(new QWidget);
    other->setFocusPolicy(Qt::StrongFocus);
    form.focus(other);
    BOOST_TEST_REQUIRE(!grid->hasFocus());
    // Moving the focus away may raise events of its own, so the list is emptied to leave only
    // those of the row change.
    events.clear();
    grid->setRow(5);
    const std::vector<Cell_Event> expected = {{QAccessible::Selection, KV::child_id(5, 1) - 1}};
    BOOST_TEST(events == expected, boost::test_tools::per_element());
    // Coming back to the grid names the current cell as focused.
    events.clear();
    // The current cell did not change, so only the focus is reported and no new selection.
    form.focus(grid);
    const std::vector<Cell_Event> back = {{QAccessible::Focus, KV::child_id(5, 1) - 1}};
    BOOST_TEST(events == back, boost::test_tools::per_element());
}

BOOST_FIXTURE_TEST_CASE(without_a_screen_reader_a_move_raises_no_cell_events, Event_Fixture) {
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Right);
    grid->SelectRow(6);
    BOOST_TEST(grid->getRow() == 6);
    // The watcher is installed here too; only the active reader is absent, so neither the keys nor
    // SelectRow may add an entry.
    BOOST_TEST(events.empty());
}

BOOST_FIXTURE_TEST_CASE(cells_are_children_by_row_times_1000_plus_column_plus_1, Accessible_Fixture) {
    BOOST_TEST_REQUIRE(iface != nullptr);
    BOOST_TEST(iface->role() == QAccessible::Table);
    BOOST_TEST(iface->text(QAccessible::Name) == QStringLiteral("Structure"));
    // With the header and ten items there are 11 rows, which makes 11003 children. Valid indexes
    // run from 0 to 11002, and the two checks at the end ask just outside both limits.
    BOOST_TEST(iface->childCount() == 3 + grid->RowCount() * 1000);
    // 3 * 1000 + 2 + 1.
    BOOST_TEST(KV::child_id(3, 2) == 3003);
    // Row 3 holds the third item (number 4), column 2 its number.
    QAccessibleInterface* cell = iface->child(3003 - 1);
    BOOST_TEST_REQUIRE(cell != nullptr);
    BOOST_TEST(cell->role() == QAccessible::Cell);
    BOOST_TEST(iface->indexOfChild(cell) == 3002);
    BOOST_TEST(iface->child(iface->childCount()) == nullptr);
    BOOST_TEST(iface->child(-1) == nullptr);
}

BOOST_FIXTURE_TEST_CASE(moving_into_another_column_announces_it_once, Accessible_Fixture) {
    BOOST_TEST(grid->Col() == 1);
    // Row 2 holds the second item, 7. The title comes with the first reading only, and after the
    // move to the right it is the new column's turn.
    BOOST_TEST(name_of(KV::child_id(2, 1)) == QStringLiteral("Kolumna:Name:item 7"));
    BOOST_TEST(name_of(KV::child_id(2, 1)) == QStringLiteral("item 7"));
    QTest::keyClick(grid, Qt::Key_Right);
    BOOST_TEST(grid->Col() == 2);
    BOOST_TEST(name_of(KV::child_id(2, 2)) == QStringLiteral("Kolumna:Number:7"));
    BOOST_TEST(name_of(KV::child_id(2, 2)) == QStringLiteral("7"));
}

BOOST_FIXTURE_TEST_CASE(the_focused_child_follows_the_current_cell, Accessible_Fixture) {
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Right);
    const int id = KV::child_id(grid->getRow(), grid->Col());
    BOOST_TEST(id == 2003);
    QAccessibleInterface* focus = iface->focusChild();
    BOOST_TEST_REQUIRE(focus != nullptr);
    BOOST_TEST(iface->indexOfChild(focus) == id - 1);
    BOOST_TEST(focus->state().focused);
    BOOST_TEST(focus->state().selectable);
    // Another cell must not claim the focus as well.
    BOOST_TEST(!iface->child(KV::child_id(1, 1) - 1)->state().focused);
}

BOOST_FIXTURE_TEST_CASE(a_row_selecting_grid_names_a_row_by_all_its_cells, Accessible_Fixture) {
    grid->setOptions(grid->Options() | goRowSelect);
    // Column 0 stands for the whole row in this mode: id 1001, index 1000.
    QAccessibleInterface* row = iface->child(KV::child_id(1, 0) - 1);
    BOOST_TEST_REQUIRE(row != nullptr);
    BOOST_TEST(row->role() == QAccessible::Row);
    // Each cell adds a line break, a dash and its text. The fixed column has no text, so the name
    // begins with an empty entry.
    BOOST_TEST(row->text(QAccessible::Name) == QStringLiteral("\n- \n- item 0\n- 0"));
}

BOOST_FIXTURE_TEST_CASE(the_enumerator_stops_at_the_last_child, Accessible_Fixture) {
    auto* accessible = dynamic_cast<KV::GridAccessible*>(iface);
    BOOST_TEST_REQUIRE(accessible != nullptr);
    const int count = accessible->childCount();
    // Asks for two steps more than there are children, which must fail. The reset then puts the
    // position back to the start for the next step.
    BOOST_TEST(!accessible->Skip(count - 3 + 5));
    accessible->Reset();
    BOOST_TEST(accessible->Skip(count - 3));
    std::vector<int> ids;
    // Three children are left and five are asked for: the call returns false but still delivers
    // the last three ids, ending with the count itself because ids start at 1.
    BOOST_TEST(!accessible->Next(5, ids));
    BOOST_TEST((ids == std::vector<int>{count - 2, count - 1, count}));
    // The copy takes over the position reached so far and does not start again from the first
    // child.
    auto copy = accessible->clone();
    BOOST_TEST(copy->position() == accessible->position());
    accessible->Reset();
    ids.clear();
    BOOST_TEST(accessible->Next(2, ids));
    BOOST_TEST((ids == std::vector<int>{1, 2}));
}

BOOST_AUTO_TEST_SUITE_END()
