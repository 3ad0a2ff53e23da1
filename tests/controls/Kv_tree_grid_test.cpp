/*
 * Drives a tree grid with synthetic mouse and key events and checks that its rows, marks and
 * current row follow the nodes of a small forest. The shared fixture builds the nodes first, sets
 * the cell callback, initialises the grid with the first root and shows it, so that cell
 * rectangles can serve as click targets. Results are read from both sides: rows through the grid's
 * lookup of nodes, marks from the nodes themselves. The header is row 0, so the first tree row is
 * 1. The nodes start collapsed, and tests that need deeper rows expand them first.
 */
#include "controls/Kv_line_edit.h"
#include "controls/Kv_tree_grid.h"
#include "core/smp_tree.h"
#include "pixel_probe.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cstring>
#include <ostream>
#include <vector>

namespace {

// The helpers and callbacks downcast to this type without a check, so a node given to this grid
// has to be a Named_Node.
struct Named_Node : Smp_Node {
    explicit Named_Node(QString n) : name(std::move(n)) {}
    QString name;
};

// A column's place in this table is its id: 1 for the name, 2 for the type. The id stays the same
// when the column is moved, and get_col_nr turns it into the present position.
const GRID_COLUMN tree_columns[] = {
    {"COL_NONE", u"", u"", 15, false},
    {"COL_NAME", u"Name", u"88888888888888", 0, false},
    {"COL_TYPE", u"Type", u"88888888", 0, false},
};

// A forest: "a" with children a1, a2 (a2 with a21, a22), a3; then "b" and "c".
struct Tree_Fixture {
    // toggle: the check-selection mode, in which a click toggles its row's check.
    explicit Tree_Fixture(bool toggle = false) {
        a = add(nullptr, "a");
        a1 = add(a, "a1");
        a2 = add(a, "a2");
        a21 = add(a2, "a21");
        a22 = add(a2, "a22");
        a3 = add(a, "a3");
        b = add(nullptr, "b");
        c = add(nullptr, "c");
        INIT_GRID init;
        init.col_count = 3;
        init.row_count = 2;
        init.fixed_cols = 1;
        init.fixed_rows = 1;
        init.tree_col_id = 1;
        grid.resize(400, 300);
        // A row may have no item, so the node is tested before its name is read. Going by dataCol
        // and not by position keeps the name with its column after a move.
        grid.OnCellData = [](KV_standard_grid*, GridCellData& cell) {
            if (auto* node = static_cast<Named_Node*>(cell.item); node != nullptr && cell.dataCol == 1)
                cell.text = node->name;
        };
        // Although only a is passed as the root, its siblings b and c get rows too.
        grid.init_grid(init, tree_columns, toggle, a);
        grid.show();
        // Lets pending show and layout events run before a test asks for cell rectangles.
        QApplication::processEvents();
    }
    // A null parent puts the node at the top level. Siblings appear in the order in which they are
    // added here.
    Named_Node* add(Smp_Node* parent, const char* name) {
        auto* node = new Named_Node(QString::fromLatin1(name));
        if (parent == nullptr)
            tree.add(node);
        else
            parent->add_child(node);
        return node;
    }
    // A row without a node is dropped, not listed as a blank, so the result shows the order of the
    // nodes but not their row numbers. Tests that need a number ask getRowFromNodesMap.
    std::vector<QString> rows() const {
        std::vector<QString> names;
        for (int r = grid.FixedRows(); r < grid.RowCount(); ++r)
            if (auto* node = static_cast<Named_Node*>(grid.getNode(r))) names.push_back(node->name);
        return names;
    }
    // Gives a point at mid-height of the node's row, dx pixels from the node's offset in the tree
    // column. The default, 9 pixels to the left, hits the expand sign, while -18 and 0 miss it.
    // The node must have a row, as the lookup gives -1 for one under a collapsed parent. The
    // column position is asked anew on each call, so the point follows a moved column.
    QPoint sign_point(Smp_Node* node, int dx = -9) {
        const int row = grid.getRowFromNodesMap(node);
        const QRect r = grid.CellRect(grid.get_col_nr(1), row);
        return QPoint(r.left() + grid.GetNodeOffset(node, true) + dx, r.center().y());
    }

    // The rows whose nodes are marked.
    std::vector<int> marked_rows() {
        std::vector<int> rows;
        for (int r = grid.FixedRows(); r < grid.RowCount(); ++r)
            if (grid.getNode(r) != nullptr && grid.getNode(r)->is_marked()) rows.push_back(r);
        return rows;
    }

    // Members are destroyed in reverse order, so the grid goes before the tree whose nodes it
    // shows.
    Smp_Tree tree;
    Named_Node *a, *a1, *a2, *a21, *a22, *a3, *b, *c;
    KV_tree_grid grid;
};

std::vector<QString> names(std::initializer_list<const char*> list) {
    std::vector<QString> v;
    for (const char* s : list)
        v.push_back(QString::fromLatin1(s));
    return v;
}

// One click of the mouse-up table on the expanded tree (rows 1 to 8: a, a1, a2,
// a21, a22, a3, b, c): the rows checked before, the current row, where the click
// lands (column 0 is the fixed check column, 2 a data column) and the rows after.
struct Click_Row {
    const char* what;
    bool toggle;
    std::vector<int> before;
    // Also the start of a shift range: with current 4, a shift click on row 8 checks 4 to 8, both
    // ends included.
    int current;
    int col;
    int row;
    Qt::KeyboardModifiers mods;
    Qt::MouseButton button;
    // Must be in ascending order, because it is compared element by element with a list gathered
    // from top to bottom.
    std::vector<int> after;
};

// Boost.Test prints the sample of a data test case, so the row type needs an output operator; the
// text tells which row failed.
std::ostream& operator<<(std::ostream& os, const Click_Row& r) {
    return os << r.what;
}

const Click_Row click_rows[] = {
    {"plain click on an unchecked data cell clears", false, {1, 2, 3, 4, 5}, 1, 2, 7, {}, Qt::LeftButton, {}},
    {"plain click on a checked row keeps it alone", false, {1, 2, 3, 4, 5}, 1, 2, 3, {}, Qt::LeftButton, {3}},
    {"plain click in the check column checks only it",
     false,
     {1, 2, 3, 4, 5},
     1,
     0,
     7,
     {},
     Qt::LeftButton,
     {7}},
    {"shift click checks up to the row",
     false,
     {},
     4,
     2,
     8,
     Qt::ShiftModifier,
     Qt::LeftButton,
     {4, 5, 6, 7, 8}},
    {"ctrl click adds a row", false, {3}, 1, 2, 6, Qt::ControlModifier, Qt::LeftButton, {3, 6}},
    {"ctrl click on a checked row unchecks it",
     false,
     {3, 5},
     1,
     2,
     3,
     Qt::ControlModifier,
     Qt::LeftButton,
     {5}},
    {"alt click clears", false, {3, 5}, 1, 2, 3, Qt::AltModifier, Qt::LeftButton, {}},
    {"a right click changes nothing", false, {2}, 1, 2, 6, {}, Qt::RightButton, {2}},
    {"toggle: a plain click checks only its row", true, {}, 1, 2, 6, {}, Qt::LeftButton, {6}},
    {"toggle: a second plain click clears", true, {6}, 6, 2, 6, {}, Qt::LeftButton, {}},
    {"toggle: ctrl click adds", true, {2}, 2, 2, 6, Qt::ControlModifier, Qt::LeftButton, {2, 6}},
};

} // namespace

BOOST_AUTO_TEST_SUITE(tree_grid)

BOOST_DATA_TEST_CASE(the_mouse_up_table_marks_the_nodes, boost::unit_test::data::make(click_rows), row) {
    // Built by hand and not as a test fixture, since its argument comes from the table row. Each
    // row gets a fresh grid, so no checks carry over.
    Tree_Fixture f(row.toggle);
    f.grid.change_all_state(true);
    // Header plus eight nodes. The row numbers in the table hold only for the fully expanded tree,
    // so the test stops here if that fails.
    BOOST_TEST_REQUIRE(f.grid.RowCount() == 9);
    for (int r : row.before)
        f.grid.setChecks(r, true);
    f.grid.setRow(row.current);
    QTest::mouseClick(f.grid.viewport(), row.button, row.mods, f.grid.CellRect(row.col, row.row).center());
    BOOST_TEST(f.marked_rows() == row.after, boost::test_tools::per_element());
    // The same result is asked for in three ways: the nodes' marks, the grid's count and the check
    // of each row. A count that drifted from the marks would show here.
    BOOST_TEST(f.grid.CheckCount() == static_cast<int>(row.after.size()));
    for (int r : row.after)
        BOOST_TEST(f.grid.get_checks(r));
}

BOOST_FIXTURE_TEST_CASE(ctrl_a_and_shift_arrows_mark_nodes_and_clear_checks_unmarks_them, Tree_Fixture) {
    grid.change_all_state(true);
    grid.setFocus();
    grid.setRow(2);
    // Shift with an arrow marks the row being left, not the one reached: from row 2, two presses
    // mark 2 and 3 and end on 4.
    QTest::keyClick(&grid, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&grid, Qt::Key_Down, Qt::ShiftModifier);
    BOOST_TEST(marked_rows() == (std::vector<int>{2, 3}), boost::test_tools::per_element());
    BOOST_TEST(grid.getRow() == 4);
    QTest::keyClick(&grid, Qt::Key_A, Qt::ControlModifier);
    BOOST_TEST(grid.CheckCount() == 8);
    BOOST_TEST(marked_rows() == (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}), boost::test_tools::per_element());
    grid.ClearChecks();
    BOOST_TEST(marked_rows().empty());
    // Row 3 is a2 in the expanded tree, so its branch is a2, a21 and a22, and the sibling a3 must
    // stay unmarked.
    grid.setRow(3);
    grid.check_current_branch(true);
    BOOST_TEST((a2->is_marked() && a21->is_marked() && a22->is_marked() && !a3->is_marked()));
}

BOOST_FIXTURE_TEST_CASE(rows_follow_the_expanded_nodes, Tree_Fixture) {
    BOOST_TEST(rows() == names({"a", "b", "c"}));
    a->set_expanded(true);
    // The node was expanded directly and not through the grid, so the grid is told to redraw
    // before its rows are read.
    grid.ForceRedraw(true);
    BOOST_TEST(rows() == names({"a", "a1", "a2", "a3", "b", "c"}));
    // Header 0, a 1, a1 2, a2 3, a3 4. The children of a2 take no rows, as a2 is still collapsed,
    // and a21 is therefore not found.
    BOOST_TEST(grid.getRowFromNodesMap(a3) == 4);
    BOOST_TEST(grid.getRowFromNodesMap(a21) == -1);
}

BOOST_FIXTURE_TEST_CASE(a_click_on_the_sign_expands_and_collapses, Tree_Fixture) {
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, sign_point(a));
    BOOST_TEST(a->is_expanded());
    BOOST_TEST(rows() == names({"a", "a1", "a2", "a3", "b", "c"}));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, sign_point(a2));
    BOOST_TEST(rows() == names({"a", "a1", "a2", "a21", "a22", "a3", "b", "c"}));
    // A click on the sign also makes its row the current one.
    BOOST_TEST(grid.getRow() == grid.getRowFromNodesMap(a2));
    // Collapsing a takes away its whole branch, including the rows below the expanded a2: eight
    // rows go down to three.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, sign_point(a));
    BOOST_TEST(rows() == names({"a", "b", "c"}));
}

BOOST_FIXTURE_TEST_CASE(a_press_on_the_edge_of_the_sign_only_selects, Tree_Fixture) {
    a->set_expanded(true);
    grid.ForceRedraw(true);
    // Both sides of the sign are tried, 18 pixels left of the node's offset and right at it. The
    // row is selected, but a2 stays collapsed.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, sign_point(a2, -18));
    BOOST_TEST(!a2->is_expanded());
    BOOST_TEST(grid.getRow() == grid.getRowFromNodesMap(a2));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, sign_point(a2, 0));
    BOOST_TEST(!a2->is_expanded());
}

BOOST_FIXTURE_TEST_CASE(shift_keys_expand_and_collapse_the_current_node, Tree_Fixture) {
    grid.setFocus();
    grid.setRow(1);
    QTest::keyClick(&grid, Qt::Key_Right, Qt::ShiftModifier);
    BOOST_TEST(a->is_expanded());
    // Header, a, its three children, b and c.
    BOOST_TEST(grid.RowCount() == 7);
    QTest::keyClick(&grid, Qt::Key_Left, Qt::ShiftModifier);
    BOOST_TEST(!a->is_expanded());
    // Shift with space opens the node that was just collapsed. None of these shift keys may check
    // a row, which the count at the end confirms.
    QTest::keyClick(&grid, Qt::Key_Space, Qt::ShiftModifier);
    BOOST_TEST(a->is_expanded());
    BOOST_TEST(grid.CheckCount() == 0);
}

BOOST_FIXTURE_TEST_CASE(select_node_expands_the_way_to_it, Tree_Fixture) {
    // Both a and a2 have to be opened to reach a22, and the call returns true. For a1, which
    // already has a row, it returns false but still moves the current node there.
    BOOST_TEST(grid.select_node(a22, false, false));
    BOOST_TEST(a->is_expanded());
    BOOST_TEST(a2->is_expanded());
    BOOST_TEST(grid.get_current_node() == a22);
    BOOST_TEST(!grid.select_node(a1, false, false));
    BOOST_TEST(grid.get_current_node() == a1);
}

BOOST_FIXTURE_TEST_CASE(checks_live_in_the_nodes, Tree_Fixture) {
    grid.change_all_state(true);
    // A click in the check column marks a2 alone, though it has children; check_branch further
    // down marks the children along with it, giving 3.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                      grid.CellRect(0, grid.getRowFromNodesMap(a2)).center());
    BOOST_TEST(a2->is_marked());
    BOOST_TEST(grid.CheckCount() == 1);
    grid.ClearChecks();
    grid.check_branch(grid.getRowFromNodesMap(a2), true);
    BOOST_TEST(a2->is_marked());
    BOOST_TEST(a21->is_marked());
    BOOST_TEST(a22->is_marked());
    BOOST_TEST(!a3->is_marked());
    BOOST_TEST(grid.CheckCount() == 3);
}

BOOST_FIXTURE_TEST_CASE(hidden_roots_root_count_and_left_out_nodes, Tree_Fixture) {
    a->set_hidden(true);
    grid.ForceRedraw(true);
    BOOST_TEST(rows() == names({"b", "c"}));
    a->set_hidden(false);
    a->set_expanded(true);
    // The limit counts top-level nodes only: a and b fit into 2, and the children of a are not
    // counted. Setting it to 0 lifts the limit, and c comes back.
    grid.setRootCount(2);
    BOOST_TEST(rows() == names({"a", "a1", "a2", "a3", "b"}));
    grid.setRootCount(0);
    // Leaving a node out this way removes only its own row. The children of the expanded a still
    // get theirs.
    grid.OnNodeCount = [&](KV_tree_grid*, Smp_Node* node, bool& show) { show = node != a; };
    grid.ForceRedraw(true);
    BOOST_TEST(rows() == names({"a1", "a2", "a3", "b", "c"}));
}

BOOST_FIXTURE_TEST_CASE(additional_rows_on_top_push_the_tree_down, Tree_Fixture) {
    grid.AdditionalsRows = 2;
    grid.setAdditionalRowsOnTop(true);
    grid.ForceRedraw(true);
    // Row 0 is the header, rows 1 and 2 are the additional ones, so the tree starts at 3.
    BOOST_TEST(grid.getRowFromNodesMap(a) == 3);
}

BOOST_FIXTURE_TEST_CASE(a_second_root_gets_its_real_rows, Tree_Fixture) {
    Named_Node other(QStringLiteral("other"));
    other.add_child(new Named_Node(QStringLiteral("o1")));
    // Expanded before it is added, so its child has a row straight away.
    other.set_expanded(true);
    grid.AddRoot(&other);
    BOOST_TEST(grid.getRowFromNodesMap(&other) == 4); // after a, b and c
    BOOST_TEST(grid.getRowFromNodesMap(other.first_child()) == 5);
    // The grid belongs to the fixture and outlives this local node, so it must let go of the root
    // before the test returns.
    grid.ClearRoots();
}

BOOST_FIXTURE_TEST_CASE(a_header_click_sorts_and_a_second_one_reverses, Tree_Fixture) {
    // Works like a three-way comparison: negative, zero or positive, by the names of the two
    // nodes.
    grid.OnSortCol = [](KV_common_grid*, int, void* x, void* y) {
        return static_cast<Named_Node*>(x)->name.compare(static_cast<Named_Node*>(y)->name);
    };
    a->set_expanded(true);
    grid.ForceRedraw(true);
    const QPoint header = grid.CellRect(grid.get_col_nr(1), 0).center();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, header);
    // The children were added in name order, so the first click leaves the rows as they were; only
    // the second one shows a visible change.
    const std::vector<QString> first = rows();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, header);
    const std::vector<QString> second = rows();
    // The top level keeps its order; the children are sorted one way, then the other.
    BOOST_TEST(first == names({"a", "a1", "a2", "a3", "b", "c"}));
    BOOST_TEST(second == names({"a", "a3", "a2", "a1", "b", "c"}));
}

BOOST_FIXTURE_TEST_CASE(hiding_the_tree_column_moves_the_tree, Tree_Fixture) {
    grid.setColHidden(1, true);
    // With its own column hidden, the tree is drawn in the next one, and it goes back once column
    // 1 is shown again.
    BOOST_TEST(grid.real_tree_col_id() == 2);
    // The tree cells follow, and the node's text stays in its column.
    const int row = grid.getRowFromNodesMap(a);
    BOOST_TEST((grid.GetCellState(grid.get_col_nr(2), row) & gcsTreeColumn) != 0u);
    grid.setColHidden(1, false);
    BOOST_TEST(grid.real_tree_col_id() == 1);
    BOOST_TEST(grid.GetCellText(grid.get_col_nr(1), row) == QStringLiteral("a"));
}

BOOST_FIXTURE_TEST_CASE(a_moved_tree_column_takes_the_tree_along, Tree_Fixture) {
    // The user drags the tree column behind the type column.
    grid.MoveColumn(1, 2);
    BOOST_TEST(grid.get_col_nr(1) == 2);
    const int row = grid.getRowFromNodesMap(a);
    // GetCellState takes the position on screen, so the tree flag is now expected at 2 and no
    // longer at 1.
    BOOST_TEST((grid.GetCellState(2, row) & gcsTreeColumn) != 0u);
    BOOST_TEST((grid.GetCellState(1, row) & gcsTreeColumn) == 0u);
    BOOST_TEST(grid.GetCellText(2, row) == QStringLiteral("a"));
    // Its sign is hit where the column now stands.
    const bool expanded = a->is_expanded();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, sign_point(a));
    BOOST_TEST(a->is_expanded() != expanded);
}

BOOST_FIXTURE_TEST_CASE(the_grid_menu_expands_and_collapses_the_whole_tree, Tree_Fixture) {
    QMenu* menu = grid.grid_menu();
    const QList<QAction*> items = menu->actions();
    // The tests below pick entries by index: 4 is the separator, 5 expands everything and 6
    // collapses it.
    BOOST_TEST_REQUIRE(items.size() == 7);
    BOOST_TEST(items.at(4)->isSeparator());
    BOOST_TEST(items.at(5)->text() == QString::fromUtf8("Rozwiń wszystko"));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(3, grid.CellRect(0, 0).center().y()));
    BOOST_TEST_REQUIRE(menu->isVisible());
    BOOST_TEST(items.at(5)->isVisible());
    // The entry's rectangle is only meaningful while the menu is open, hence the visibility check
    // first. Choosing an entry closes the menu, so it is opened again for the second one.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(items.at(5)).center());
    QApplication::processEvents();
    BOOST_TEST(rows() == names({"a", "a1", "a2", "a21", "a22", "a3", "b", "c"}));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(3, grid.CellRect(0, 0).center().y()));
    BOOST_TEST_REQUIRE(menu->isVisible());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(items.at(6)).center());
    QApplication::processEvents();
    BOOST_TEST(rows() == names({"a", "b", "c"}));
}

BOOST_AUTO_TEST_CASE(a_tree_grid_without_a_root_offers_no_expand_and_collapse) {
    KV_tree_grid grid;
    INIT_GRID init;
    init.col_count = 3;
    init.row_count = 2;
    init.fixed_cols = 1;
    init.fixed_rows = 1;
    grid.init_grid(init, tree_columns, false, nullptr);
    // The two entries keep their places in the list and are merely invisible, so the indexes are
    // the same as with a root.
    BOOST_TEST(!grid.grid_menu()->actions().at(5)->isVisible());
    BOOST_TEST(!grid.grid_menu()->actions().at(6)->isVisible());
}

BOOST_FIXTURE_TEST_CASE(an_editor_of_the_tree_column_starts_right_of_the_tree_lines, Tree_Fixture) {
    auto* edit = new KV_line_edit;
    grid.setColEditors(1, edit);
    grid.change_all_state(true);
    QApplication::setActiveWindow(&grid);
    grid.setFocus();
    // The current row and column together choose the cell that the return key opens, so both are
    // set before the key is sent.
    grid.select_node(a21, false, false);
    grid.setCol(grid.get_col_nr(1));
    QTest::keyClick(&grid, Qt::Key_Return);
    QApplication::processEvents();
    BOOST_TEST_REQUIRE(edit->isVisible());
    BOOST_TEST(edit->text() == QStringLiteral("a21"));
    const QRect cell = grid.CellRect(grid.get_col_nr(1), grid.getRowFromNodesMap(a21));
    const int offset = grid.GetNodeOffset(a21, true);
    BOOST_TEST(offset > 20);
    // The editor begins 3 pixels before the node's offset and ends 1 pixel past the cell: for a
    // cell starting at 20 with an offset of 40, its left edge is at 57.
    BOOST_TEST(edit->geometry().left() == cell.left() + offset - 2 - 1);
    BOOST_TEST(edit->geometry().right() == cell.right() + 1);
}

BOOST_AUTO_TEST_SUITE_END()
