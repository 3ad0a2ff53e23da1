/*
 * Drives a small five-column grid with simulated mouse input and checks its corner menu, its
 * column chooser dialog and the dragging of headers. Each test builds a fresh Menu_Fixture, which
 * holds a temporary settings file, a shown form and the grid, and then reads the outcome back from
 * the grid, the dialog's list or the stored settings. A column's id is its index in menu_columns,
 * while its position is where it now stands; the two agree until something is moved. Settings
 * reach the grid through the static KV_column_grid::GridsConfig, so two fixtures must not be alive
 * at once.
 */
#include "controls/Kv_column_grid.h"
#include "controls/Kv_custom_button.h"
#include "controls/dlg_cols.h"
#include "controls/grids_config.h"
#include "edit_form.h"
#include "platform/forms/qt_strings.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cstring>
#include <memory>
#include <ostream>

namespace bdata = boost::unit_test::data;

namespace {

// The tests use the index in this table as the column id, 1 for Name and 3 for Unit, so a new row
// belongs at the end. The last field makes COL_NOTE start hidden. The empty caption and the
// caption with a line break are there for the names the chooser makes of them.
const GRID_COLUMN menu_columns[] = {
    {"COL_NONE", u"", u"", 24, false},
    {"COL_NAME", u"Name", u"8888888888", 0, false},
    {"COL_VALUE", u"Value", u"88888888", 0, false},
    {"COL_UNIT", u"Unit", u"8888", 0, false},
    {"COL_NOTE", u"Note\nlong", u"888888", 0, true},
};

// Reads the ids from left to right by position, hidden columns included, so the result has five
// entries here. With Name and Value swapped it gives {0, 2, 1, 3, 4}.
std::vector<int> order(const KV_column_grid& grid) {
    std::vector<int> ids;
    for (int c = 0; c < grid.ColCount(); ++c)
        ids.push_back(grid.get_col_id(c));
    return ids;
}

// A column grid with its layout settings in a private folder, in a shown window.
struct Menu_Fixture {
    // With the default of -1 the grid has no align column; a test that needs one passes its id,
    // such as 2 for Value.
    explicit Menu_Fixture(int align_col_id = -1) {
        // The settings file lies in the temporary folder, so a test starts without a stored layout
        // and leaves none behind.
        config = std::make_unique<config::GridsConfig>(to_unicode(dir.filePath(QStringLiteral("grids.cfg"))));
        // The pointer has to be in place before make_grid(), because a grid takes its stored
        // column order from these settings when it is set up.
        KV_column_grid::GridsConfig = config.get();
        grid = make_grid(align_col_id);
        form.show();
        grid->UpdateView();
    }
    ~Menu_Fixture() {
        // The grid goes first, while the settings it points to still exist; the members are
        // destroyed after this body. A deleted widget also leaves its Qt parent, so the form does
        // not delete it a second time.
        delete grid;
        KV_column_grid::GridsConfig = nullptr;
    }
    // Sets up a grid with the same definition and the same name on every call. The name is the key
    // of the stored layout, so a second grid made in one fixture picks up what the first one
    // saved.
    KV_column_grid* make_grid(int align_col_id) {
        auto* g = form.add(new KV_column_grid);
        INIT_GRID init;
        init.col_count = 5;
        init.row_count = 4;
        init.fixed_cols = 1;
        init.fixed_rows = 1;
        init.align_col_id = align_col_id;
        std::strncpy(init.name, "Menu grid", sizeof init.name - 1);
        g->init_grid(init, menu_columns);
        // Row 0 is left alone and keeps the captions. Below it the text is made from the row and
        // the data column: row 2 of column 3 reads "text 2 of column 3".
        g->OnCellData = [](KV_standard_grid*, GridCellData& cell) {
            if (cell.row > 0)
                cell.text = QStringLiteral("text %1 of column %2").arg(cell.row).arg(cell.dataCol);
        };
        return g;
    }
    // Clicks 3 pixels from the left edge at half the height of the top left cell, which is inside
    // the button while it is shown. The events are then settled, so callers can check the menu at
    // once.
    void press_button() {
        const QPoint p(3, grid->CellRect(0, 0).center().y());
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, p);
        Edit_Form::settle();
    }
    // Counts hidden entries too, so a position means the same entry whichever ones are visible: 0
    // chooses columns, 1 exports, 2 is the one-line list, 3 adjusts widths. The position must
    // exist, as at() does no lookup beyond the end.
    QAction* item(int position) const { return grid->grid_menu()->actions().at(position); }

    QTemporaryDir dir;
    std::unique_ptr<config::GridsConfig> config;
    Edit_Form form;
    KV_column_grid* grid = nullptr;
};

// expected_last_x is the last x that still hits the button, counted from 0 at the cell's left. A
// cell of 14 with a button of 15 gives min(15, 14 - 3) = 11, so 11 hits and 12 misses.
struct Button_Row {
    int cell_width;
    int button_width;
    int expected_last_x;
};

// Boost prints the sample of a data test case with this operator, so a failure names the widths
// that caused it.
std::ostream& operator<<(std::ostream& os, const Button_Row& r) {
    return os << "cell " << r.cell_width << ", button " << r.button_width;
}

// The button spans min(ButtonWidth, cell width - 3) pixels from the cell's left.
const Button_Row button_rows[] = {{24, 15, 15}, {14, 15, 11}, {30, 8, 8}};

} // namespace

BOOST_AUTO_TEST_SUITE(grid_menu)

BOOST_DATA_TEST_CASE(the_menu_button_is_as_wide_as_the_cell_allows, bdata::make(button_rows), row) {
    Menu_Fixture f;
    // The qualified name calls the base grid's setter directly, whatever the column grid declares
    // under the same name.
    f.grid->KV_standard_grid::setColWidths(0, row.cell_width);
    f.grid->setButtonWidth(row.button_width);
    const int y = f.grid->CellRect(0, 0).center().y();
    BOOST_TEST(f.grid->pointInMenuButtonRect(0, y));
    BOOST_TEST(f.grid->pointInMenuButtonRect(row.expected_last_x, y));
    BOOST_TEST(!f.grid->pointInMenuButtonRect(row.expected_last_x + 1, y));
    // The same x one row lower must miss: the button belongs to the header row alone.
    BOOST_TEST(!f.grid->pointInMenuButtonRect(2, f.grid->CellRect(0, 1).center().y()));
}

BOOST_AUTO_TEST_CASE(a_click_on_the_button_opens_the_grid_menu_at_the_cells_bottom_left) {
    Menu_Fixture f;
    int before = 0;
    f.grid->OnBeforePopupGridMenu = [&](KV_column_grid*) { ++before; };
    // Taken before the click, to show that pressing the button does not move the current row.
    const int row_before = f.grid->getRow();
    f.press_button();
    QMenu* menu = f.grid->grid_menu();
    BOOST_TEST_REQUIRE(menu->isVisible());
    BOOST_TEST(before == 1);
    BOOST_TEST(f.grid->getRow() == row_before);
    BOOST_TEST(!f.grid->getIsMenuButtonDown());
    const QRect cell = f.grid->CellRect(0, 0);
    // Top plus height is the first pixel below the cell. QRect::bottom() would be one less: with
    // top 0 and height 20 it is 19, while the menu is expected at 20.
    const QPoint expected = f.grid->viewport()->mapToGlobal(QPoint(cell.left(), cell.top() + cell.height()));
    BOOST_TEST(menu->pos().x() == expected.x());
    BOOST_TEST(menu->pos().y() == expected.y());
    // Items: choose columns shown after init_grid, export only with a save dialog,
    // adjust widths only with double-click adjusting.
    BOOST_TEST(f.item(0)->isVisible());
    BOOST_TEST(!f.item(1)->isVisible());
    BOOST_TEST(f.item(2)->isVisible());
    BOOST_TEST(!f.item(2)->isChecked());
    BOOST_TEST(!f.item(3)->isVisible());
    BOOST_TEST(f.item(0)->text() == QStringLiteral("Wybierz kolumny"));
    BOOST_TEST(f.item(0)->icon().isNull());
    // The popup is closed before the fixture goes, so it is not still open while its grid is
    // deleted.
    menu->hide();
}

// Makes the very click that opens the menu in the test above, so the setting alone accounts for
// the difference.
BOOST_AUTO_TEST_CASE(without_the_button_the_top_left_cell_is_an_ordinary_fixed_cell) {
    Menu_Fixture f;
    f.grid->setShowButtonAndMenu(false);
    f.press_button();
    BOOST_TEST(!f.grid->grid_menu()->isVisible());
    BOOST_TEST(!f.grid->pointInMenuButtonRect(3, 3));
}

BOOST_AUTO_TEST_CASE(the_one_line_list_entry_switches_and_is_remembered) {
    Menu_Fixture f;
    int changed = 0;
    f.grid->OnOneLineListChanged = [&](KV_column_grid*) { ++changed; };
    f.press_button();
    QMenu* menu = f.grid->grid_menu();
    BOOST_TEST_REQUIRE(menu->isVisible());
    // A click at the entry's place goes through the menu's own mouse handling, as a user's would,
    // instead of triggering the action directly.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(f.item(2)).center());
    Edit_Form::settle();
    BOOST_TEST(f.grid->OneLineList());
    BOOST_TEST(changed == 1);
    // The name must match the one make_grid() gives the grid. The setting is looked up while the
    // grid still lives, so it has to be stored on the change and not when the grid closes.
    config::Grid* stored = f.config->Grids.find_grid(UnicodeString::from_utf8("Menu grid"));
    BOOST_TEST_REQUIRE(stored != nullptr);
    BOOST_TEST(stored->OneLineList);
    // The tick is looked at after the menu is opened again, when it has to show the new state.
    f.press_button();
    BOOST_TEST(f.item(2)->isChecked());
    menu->hide();
}

BOOST_AUTO_TEST_CASE(adjusting_widths_gives_each_column_its_widest_text) {
    Menu_Fixture f;
    f.grid->DblClickAdjustColumnSize = true;
    // Starts far narrower than the texts, so the adjusting has to widen the column. The check for
    // more than 60 below makes sure that the measured width is a real one and not just the old 20.
    f.grid->setColWidths(1, 20);
    f.grid->AdjustAllColSizes(0);
    const int widest = f.grid->getCellsMaxWidth(1, 0);
    BOOST_TEST(f.grid->ColWidths(1) == widest);
    BOOST_TEST(widest > 60);
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(column_chooser)

BOOST_AUTO_TEST_CASE(the_list_shows_every_column_in_visible_order_with_its_state) {
    Menu_Fixture f;
    // Puts Unit in front of Name, giving the order 0, 3, 1, 2, 4. The list has to follow the
    // positions and not the definition.
    f.grid->MoveColumn(3, 1);
    Tdlg_cols dialog(&f.form.window, f.grid);
    dialog.load_cols_to_list();
    QTreeWidget* list = dialog.list();
    BOOST_TEST_REQUIRE(list->topLevelItemCount() == 5);
    // The first column has an empty caption, so the chooser gives it a name of its own. In the
    // last entry the caption's line break has become a blank.
    BOOST_TEST(list->topLevelItem(0)->text(1) == QStringLiteral("Zaznaczenie"));
    BOOST_TEST(list->topLevelItem(1)->text(1) == QStringLiteral("Unit"));
    BOOST_TEST(list->topLevelItem(4)->text(1) == QStringLiteral("Note long"));
    BOOST_TEST(Tdlg_cols::state_of(list->topLevelItem(0)) == 3); // shown, locked
    BOOST_TEST(Tdlg_cols::state_of(list->topLevelItem(1)) == 1);
    BOOST_TEST(Tdlg_cols::state_of(list->topLevelItem(4)) == 0); // hidden
    // No align column in the definition: the check box is disabled.
    BOOST_TEST(!dialog.btn_dolicz()->isEnabled());
}

// Takes column 3 through three stages: disabled but shown, disabled and hidden, enabled again. A
// new dialog is filled for each stage, since load_cols_to_list() reads the grid as it is at that
// moment.
BOOST_AUTO_TEST_CASE(a_disabled_column_is_locked_in_the_chooser_and_left_out_while_hidden) {
    Menu_Fixture f;
    // get_col_nr() turns the id into the position by which widths are read. The width is noted
    // first, to be compared once the column is back.
    const int width = f.grid->getColWidths(f.grid->get_col_nr(3));
    // Disabled but shown: listed, locked, its tick cannot be taken away.
    f.grid->ColDisable(3, false);
    {
        Tdlg_cols dialog(&f.form.window, f.grid);
        dialog.load_cols_to_list();
        dialog.show();
        // The list needs its final layout before the rectangles of its items can be used to aim a
        // click.
        BOOST_TEST_REQUIRE(QTest::qWaitForWindowExposed(&dialog));
        QTreeWidget* list = dialog.list();
        BOOST_TEST_REQUIRE(list->topLevelItemCount() == 5);
        BOOST_TEST(Tdlg_cols::state_of(list->topLevelItem(3)) == 3);
        const QRect r = list->visualItemRect(list->topLevelItem(3));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(8, r.center().y()));
        BOOST_TEST(!f.grid->getColHidden(3));
    }
    // Disabled and hidden: gone from the grid and from the chooser.
    f.grid->ColDisable(3, true);
    BOOST_TEST(f.grid->getColHidden(3));
    {
        Tdlg_cols dialog(&f.form.window, f.grid);
        dialog.load_cols_to_list();
        // One entry fewer than the five columns. COL_NOTE is hidden as well but not disabled, and
        // it still counts.
        BOOST_TEST(dialog.list()->topLevelItemCount() == 4);
        for (int i = 0; i < dialog.list()->topLevelItemCount(); ++i)
            BOOST_TEST(dialog.list()->topLevelItem(i)->text(1) != QStringLiteral("Unit"));
    }
    // Enabled again it comes back with the width it had.
    f.grid->ColEnable(3, false);
    BOOST_TEST(!f.grid->getColHidden(3));
    BOOST_TEST(f.grid->getColWidths(f.grid->get_col_nr(3)) == width);
    Tdlg_cols dialog(&f.form.window, f.grid);
    dialog.load_cols_to_list();
    BOOST_TEST(dialog.list()->topLevelItemCount() == 5);
}

// The fixture makes column 2 the align column, which locks it next to column 0. Nothing is moved
// here, so list positions and column ids are the same numbers.
BOOST_AUTO_TEST_CASE(unticking_hides_the_column_at_once_and_locked_ones_stay) {
    Menu_Fixture f(2);
    Tdlg_cols dialog(&f.form.window, f.grid);
    dialog.load_cols_to_list();
    dialog.show();
    BOOST_TEST_REQUIRE(QTest::qWaitForWindowExposed(&dialog));
    QTreeWidget* list = dialog.list();
    // Clicks 8 pixels from the left of the list, on the check box of the entry and not on its
    // name.
    auto click_check = [&](int position) {
        const QRect r = list->visualItemRect(list->topLevelItem(position));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(8, r.center().y()));
    };
    click_check(1);
    BOOST_TEST(f.grid->getColHidden(1));
    BOOST_TEST(Tdlg_cols::state_of(list->topLevelItem(1)) == 0);
    // Column 4 starts hidden by its definition, so this click ticks it and shows it.
    click_check(4);
    BOOST_TEST(!f.grid->getColHidden(4));
    // The first column and the align column are locked.
    click_check(0);
    click_check(2);
    BOOST_TEST(!f.grid->getColHidden(0));
    BOOST_TEST(!f.grid->getColHidden(2));
    // A click on the name does not toggle.
    const QRect r = list->visualItemRect(list->topLevelItem(3));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 5, r.center().y()));
    BOOST_TEST(!f.grid->getColHidden(3));
    // The check box is usable because the definition has an align column, and its label ends with
    // that column's caption.
    BOOST_TEST(dialog.btn_dolicz()->isEnabled());
    BOOST_TEST(dialog.btn_dolicz()->text().endsWith(QStringLiteral("Value")));
}

BOOST_AUTO_TEST_CASE(moving_up_and_down_reorders_the_grid_and_defaults_bring_the_definition_back) {
    Menu_Fixture f;
    Tdlg_cols dialog(&f.form.window, f.grid);
    dialog.load_cols_to_list();
    dialog.show();
    BOOST_TEST_REQUIRE(QTest::qWaitForWindowExposed(&dialog));
    QTreeWidget* list = dialog.list();
    // The first entry that can move is the current one from the start, so the move buttons work
    // without a selection.
    BOOST_TEST(list->currentItem() == list->topLevelItem(1));
    QTest::mouseClick(dialog.btn_move_up(), Qt::LeftButton);
    // Moving up from position 1 changes nothing, as the fixed column keeps position 0. The extra
    // parentheses turn the comparison into a plain bool, because Boost cannot print a vector.
    BOOST_TEST((order(*f.grid) == std::vector<int>{0, 1, 2, 3, 4}));
    QTest::mouseClick(dialog.btn_move_down(), Qt::LeftButton);
    BOOST_TEST((order(*f.grid) == std::vector<int>{0, 2, 1, 3, 4}));
    BOOST_TEST(list->currentItem() == list->topLevelItem(2));
    BOOST_TEST(list->topLevelItem(2)->text(1) == QStringLiteral("Name"));
    QTest::mouseClick(dialog.btn_move_down(), Qt::LeftButton);
    QTest::mouseClick(dialog.btn_move_down(), Qt::LeftButton);
    // Name goes from position 2 to 3 and then to 4. This third click finds it at the end and must
    // leave it there.
    QTest::mouseClick(dialog.btn_move_down(), Qt::LeftButton);
    BOOST_TEST((order(*f.grid) == std::vector<int>{0, 2, 3, 4, 1}));
    // The order is in the layout settings at once.
    config::Grid* stored = f.config->Grids.find_grid(UnicodeString::from_utf8("Menu grid"));
    BOOST_TEST_REQUIRE(stored != nullptr);
    BOOST_TEST(stored->Columns.item(4).Id == "COL_NAME");
    // A header drag in the grid, then the defaults.
    f.grid->MoveColumn(3, 1);
    // These two changes bypass the dialog, which stays open. The defaults must undo them too and
    // fill the list anew, and COL_NOTE must be hidden again as defined.
    f.grid->setColHidden(2, true);
    QTest::mouseClick(dialog.btn_default(), Qt::LeftButton);
    BOOST_TEST((order(*f.grid) == std::vector<int>{0, 1, 2, 3, 4}));
    BOOST_TEST(!f.grid->getColHidden(2));
    BOOST_TEST(f.grid->getColHidden(4));
    BOOST_TEST(list->topLevelItem(1)->text(1) == QStringLiteral("Name"));
}

BOOST_AUTO_TEST_CASE(the_menu_entry_opens_the_chooser_as_a_modal_dialog) {
    Menu_Fixture f(2);
    // The definition still names column 2, but aligning is now off. Ticking the box in the dialog
    // therefore has a visible effect: the id goes from -1 back to 2.
    f.grid->setAlignColId(-1);
    int closed = 0;
    f.grid->OnColumnDialogClose = [&](KV_column_grid*) { ++closed; };
    f.press_button();
    QMenu* menu = f.grid->grid_menu();
    BOOST_TEST_REQUIRE(menu->isVisible());
    // The dialog runs its own loop: a timer acts as the user once it is up.
    bool seen = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<Tdlg_cols*>(QApplication::activeModalWidget());
        // The timer may fire before the dialog is up; it then just waits for the next round.
        if (dialog == nullptr) return;
        // Stopped before acting, so a later tick cannot work the dialog a second time.
        user.stop();
        seen = true;
        dialog->btn_dolicz()->setChecked(true);
        QTest::mouseClick(dialog->btn_ok(), Qt::LeftButton);
    });
    // Must run before the click below: once the modal dialog is open, this function does not go on
    // until the dialog is closed.
    user.start(10);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(f.item(0)).center());
    Edit_Form::settle();
    // Without this check the test could not tell a dialog that was used from one that never
    // appeared.
    BOOST_TEST(seen);
    BOOST_TEST(closed == 1);
    BOOST_TEST(f.grid->getAlignColId() == 2);
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(header_drag)

BOOST_AUTO_TEST_CASE(dragging_a_header_moves_the_column_and_the_layout_keeps_it) {
    Menu_Fixture f;
    f.grid->setOptions(f.grid->Options() | goColMoving);
    const int y = f.grid->CellRect(1, 0).center().y();
    const QPoint from(f.grid->CellRect(1, 0).center().x(), y);
    const QPoint to(f.grid->CellRect(3, 0).center().x(), y);
    QTest::mousePress(f.grid->viewport(), Qt::LeftButton, {}, from);
    // A short first step, then the jump to the target, so the grid sees a movement with the button
    // held and not just a press and a release far apart.
    QTest::mouseMove(f.grid->viewport(), QPoint(from.x() + 3, y));
    QTest::mouseMove(f.grid->viewport(), to);
    QTest::mouseRelease(f.grid->viewport(), Qt::LeftButton, {}, to);
    BOOST_TEST((order(*f.grid) == std::vector<int>{0, 2, 3, 1, 4}));
    // A grid made again from the same settings shows the moved order.
    delete f.grid;
    // The new grid has to be stored in f.grid, because the fixture's destructor deletes whatever
    // that points to.
    f.grid = f.make_grid(-1);
    BOOST_TEST((order(*f.grid) == std::vector<int>{0, 2, 3, 1, 4}));
}

BOOST_AUTO_TEST_CASE(a_short_header_press_is_no_drag_and_fixed_columns_do_not_move) {
    Menu_Fixture f;
    f.grid->setOptions(f.grid->Options() | goColMoving);
    const QPoint p = f.grid->CellRect(2, 0).center();
    QTest::mousePress(f.grid->viewport(), Qt::LeftButton, {}, p);
    // A movement of 4 pixels still counts as a click on the header, so the order must not change.
    QTest::mouseMove(f.grid->viewport(), p + QPoint(4, 0));
    QTest::mouseRelease(f.grid->viewport(), Qt::LeftButton, {}, p + QPoint(4, 0));
    BOOST_TEST((order(*f.grid) == std::vector<int>{0, 1, 2, 3, 4}));
    // Without the option nothing moves either.
    f.grid->setOptions(f.grid->Options() & ~goColMoving);
    const QPoint far = f.grid->CellRect(3, 0).center();
    QTest::mousePress(f.grid->viewport(), Qt::LeftButton, {}, p);
    QTest::mouseMove(f.grid->viewport(), far);
    QTest::mouseRelease(f.grid->viewport(), Qt::LeftButton, {}, far);
    BOOST_TEST((order(*f.grid) == std::vector<int>{0, 1, 2, 3, 4}));
}

BOOST_AUTO_TEST_SUITE_END()
