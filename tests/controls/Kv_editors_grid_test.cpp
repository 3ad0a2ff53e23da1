/*
 * Drives the in-cell editors of the editors grid through real clicks and keys: opening, typing,
 * leaving, refusing and moving to the next cell. Editors_Fixture plays the owner of the grid:
 * OnCellData hands out texts from cells, and the line edit's OnExit writes the edited text back or
 * refuses to close. A test clicks a cell, sends a key to the grid to open the editor, then sends
 * keys to the editor itself and looks at the current cell and the texts. The last suite checks
 * that in a column grid the editors belong to column ids and not to positions.
 */
#include "controls/Kv_column_grid.h"
#include "controls/Kv_combo.h"
#include "controls/Kv_date_picker.h"
#include "controls/Kv_editors_grid.h"
#include "controls/Kv_line_edit.h"
#include "controls/Kv_multi_edit.h"
#include "controls/Kv_number_edit.h"
#include "core/ui/Winlibkv.h"
#include "edit_form.h"
#include "platform/exception.h"
#include "platform/forms/app_messages.h"
#include "platform/forms/window_messages.h"

#include <QtCore/QDate>
#include <QtGui/QKeyEvent>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <array>
#include <cstring>
#include <ostream>

namespace bdata = boost::unit_test::data;

namespace {

// Both counts include the heading row 0 and column 0, which has no editor; the cells that the
// tests edit start at row 1 and column 1.
constexpr int rows = 5;
constexpr int cols = 7;

// A grid whose columns 1 to 5 each have one kind of editor and whose column 6 has
// none; the owner keeps the texts and takes an edited text back when the editor
// closes, as the windows of the program do.
struct Editors_Fixture {
    Editors_Fixture() {
        // Each text names its own place, so a text from the wrong cell shows at once: row 2,
        // column 1 holds "r2c1".
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                cells[r][c] = QStringLiteral("r%1c%2").arg(r).arg(c);
        // These columns need texts that their editors can show unchanged: a number such as 20 for
        // row 2, an item of the combo, and a valid ISO date. Row 0 keeps its plain texts.
        for (int r = 1; r < rows; ++r) {
            cells[r][2] = QString::number(r * 10);
            cells[r][4] = QStringLiteral("two");
            cells[r][5] = QStringLiteral("2026-12-1%1").arg(r);
        }
        form.add(grid);
        grid->setColCount(cols);
        grid->setRowCount(rows);
        // Fixed row heights keep the cells where the tests click and measure them, whatever text
        // they hold.
        grid->setAutoRowHeight(false);
        grid->setUseChecks(false);
        grid->setOptions(goColSizing | goEditing);
        for (int c = 0; c < cols; ++c)
            grid->setColWidths(c, c == 0 ? 24 : 80);
        // The hook runs after the text is set, so a test can change the finished cell, for example
        // give it a check box.
        grid->OnCellData = [this](KV_standard_grid*, GridCellData& cell) {
            if (cell.row < rows && cell.col < cols) cell.text = cells[cell.row][cell.col];
            if (cell_hook) cell_hook(cell);
        };
        combo->addItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
        combo->setEditable(true);
        // Runs while the grid's current cell is still the edited one, and that is how the text
        // finds its place in cells. The other editors have no such handler here, so what is typed
        // in them does not reach cells.
        line->OnExit = [this](QWidget&, bool& allow) {
            allow = allow_exit;
            if (allow) cells[grid->getRow()][grid->Col()] = line->text();
        };
        grid->setColEditors(1, line);
        grid->setColEditors(2, number);
        grid->setColEditors(3, memo);
        grid->setColEditors(4, combo);
        grid->setColEditors(5, picker);
        form.show();
        form.focus(grid);
        grid->UpdateView();
    }

    QPoint centre(int col, int row) const { return grid->CellRect(col, row).center(); }
    // Clicks in viewport coordinates, then lets the form settle, so that the checks see the state
    // after the focus and the editor have changed.
    void click(int col, int row) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre(col, row));
        Edit_Form::settle();
    }
    void key(QWidget* target, Qt::Key k, Qt::KeyboardModifiers mods = {}) {
        QTest::keyClick(target, k, mods);
        Edit_Form::settle();
    }
    QWidget* focused() const { return QApplication::focusWidget(); }
    // The editor lies over the cell: every pixel of the cell is under it.
    bool covers(QWidget* editor, int col, int row) const {
        const QRect cell = grid->CellRect(col, row);
        const QRect cell_on_screen(grid->viewport()->mapToGlobal(cell.topLeft()), cell.size());
        const QRect editor_on_screen(editor->mapToGlobal(QPoint(0, 0)), editor->size());
        return editor_on_screen.contains(cell_on_screen);
    }

    // Declared first because the combo's initialiser needs form.window.
    Edit_Form form;
    KV_editors_grid* grid = new KV_editors_grid;
    KV_line_edit* line = new KV_line_edit;
    KV_number_edit* number = new KV_number_edit;
    KV_multi_edit* memo = new KV_multi_edit;
    KV_combo* combo = new KV_combo(&form.window);
    KV_date_picker* picker = new KV_date_picker;
    // Indexed by row first and column second, the reverse of the (col, row) order that the grid's
    // methods take.
    std::array<std::array<QString, cols>, rows> cells;
    std::function<void(GridCellData&)> cell_hook;
    // Read at the moment the line edit is asked to close, so a test may switch it while the editor
    // is open.
    bool allow_exit = true;
};

// One row per editor column: how the editor shows what the cell holds.
struct Editor_Row {
    int col;
    const char* kind;
};

std::ostream& operator<<(std::ostream& os, const Editor_Row& r) {
    return os << r.kind << " in column " << r.col;
}

const Editor_Row editor_rows[] = {
    {1, "line edit"}, {2, "number edit"}, {3, "multi-line edit"}, {4, "combo"}, {5, "date picker"},
};

// Brings what an editor shows to the form used in cells; the date picker falls under default and
// is written as an ISO date.
QString shown_text(Editors_Fixture& f, int col) {
    switch (col) {
    case 1:
        return f.line->text();
    case 2:
        return f.number->text();
    case 3:
        return f.memo->toPlainText();
    case 4:
        return f.combo->text();
    default:
        return f.picker->date().toString(Qt::ISODate);
    }
}

// The column is the index, so it must be from 0 to 5; column 0 gives null, as it has no editor.
QWidget* editor_of(Editors_Fixture& f, int col) {
    QWidget* editors[] = {nullptr, f.line, f.number, f.memo, f.combo, f.picker};
    return editors[col];
}

} // namespace

BOOST_AUTO_TEST_SUITE(editors_grid)

BOOST_DATA_TEST_CASE(enter_opens_the_editor_of_the_cell_over_it_with_the_cells_text, bdata::make(editor_rows),
                     row) {
    Editors_Fixture f;
    f.click(row.col, 2);
    BOOST_TEST(f.grid->Col() == row.col);
    f.key(f.grid, Qt::Key_Return);
    QWidget* editor = editor_of(f, row.col);
    BOOST_TEST_REQUIRE(editor->isVisible());
    BOOST_TEST(f.grid->EditorMode());
    BOOST_TEST(f.grid->getActiveEditor() == editor);
    // An editor made of several widgets may give the focus to a child, so a focused descendant
    // counts as well.
    BOOST_TEST((f.focused() == editor || editor->isAncestorOf(f.focused())));
    BOOST_TEST(f.covers(editor, row.col, 2));
    BOOST_TEST(shown_text(f, row.col) == f.cells[2][row.col]);
    // The other editors stay hidden.
    for (int c = 1; c <= 5; ++c)
        if (c != row.col) BOOST_TEST(editor_of(f, c)->isHidden());
}

BOOST_AUTO_TEST_CASE(the_multi_line_editor_keeps_half_a_character_free_at_both_sides) {
    Editors_Fixture f;
    // Set before the editor opens, because the editor takes its text from the cell at that moment.
    f.cells[2][3] = QStringLiteral("a note long enough to wrap over the width of its cell");
    f.click(3, 2);
    f.key(f.grid, Qt::Key_Return);
    BOOST_TEST_REQUIRE(f.memo->isVisible());
    const int margin = f.grid->font_slot(f.grid->text_elem(9).fontSlot).charWidth / 2;
    BOOST_TEST_MESSAGE("margin " << margin);
    // Where the caret stands before the first character, in the editor's pixels.
    QTextCursor start = f.memo->textCursor();
    // textCursor() returns a copy, so moving it to the start leaves the editor's own caret alone.
    start.setPosition(0);
    // cursorRect() answers in viewport coordinates; mapped to the editor they include the gap
    // between its edge and the viewport.
    const QPoint caret = f.memo->viewport()->mapTo(f.memo, f.memo->cursorRect(start).topLeft());
    BOOST_TEST(caret.x() == margin);
    // Lines end as far from the right edge: the layout's width is what the margins leave.
    const QRect vp = f.memo->viewport()->geometry();
    const int doc = static_cast<int>(f.memo->document()->documentMargin());
    // The lines end at the viewport's right edge less the document margin. What remains up to the
    // editor's edge has to be the same half character as on the left.
    BOOST_TEST(f.memo->width() - (vp.x() + vp.width() - doc) == margin);
    // The text must really wrap, otherwise no line would have come near the right margin.
    BOOST_TEST(f.memo->document()->lineCount() > 1);
}

BOOST_AUTO_TEST_CASE(f2_opens_the_editor_and_a_cell_without_one_stays_read_only) {
    Editors_Fixture f;
    f.click(1, 1);
    f.key(f.grid, Qt::Key_F2);
    BOOST_TEST(f.line->isVisible());
    f.key(f.line, Qt::Key_Escape);
    f.click(6, 1);
    // A column without an editor makes its cells read-only, so neither F2 nor a letter opens
    // anything and the grid keeps the focus.
    BOOST_TEST(f.grid->GetCellState(6, 1) & gcsReadOnly);
    f.key(f.grid, Qt::Key_F2);
    f.key(f.grid, Qt::Key_X);
    BOOST_TEST(!f.grid->EditorMode());
    BOOST_TEST(f.grid->hasFocus());
    BOOST_TEST(f.grid->getActiveEditor() == nullptr);
}

BOOST_AUTO_TEST_CASE(a_typed_letter_opens_the_editor_with_the_letter_and_plus_does_nothing) {
    Editors_Fixture f;
    f.click(1, 2);
    // Plus is ignored: no editor opens and lastKey stays 0, so nothing is left over to be typed
    // into an editor opened later.
    f.key(f.grid, Qt::Key_Plus);
    BOOST_TEST(f.line->isHidden());
    BOOST_TEST(f.grid->lastKey == 0);
    QTest::keyClicks(f.grid, QStringLiteral("k"));
    Edit_Form::settle();
    BOOST_TEST_REQUIRE(f.line->isVisible());
    BOOST_TEST(f.line->text().contains(QLatin1Char('k')));
    // These go to the editor, which now has the focus. They must follow the letter that opened it,
    // which gives "kot" at the end.
    QTest::keyClicks(f.line, QStringLiteral("ot"));
    // While the editor is open the cell reads what the editor holds.
    BOOST_TEST(f.grid->GetCellText(1, 2) == f.line->text());
    BOOST_TEST(f.line->text().endsWith(QStringLiteral("kot")));
}

BOOST_AUTO_TEST_CASE(a_polish_letter_opens_the_editor_too) {
    Editors_Fixture f;
    f.click(1, 3);
    // The test keyboard knows only ASCII; the letter comes as the text of a key.
    QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("ł"));
    QApplication::sendEvent(f.grid, &typed);
    Edit_Form::settle();
    BOOST_TEST_REQUIRE(f.line->isVisible());
    BOOST_TEST(f.line->text().contains(QStringLiteral("ł")));
}

BOOST_AUTO_TEST_CASE(tab_moves_to_the_next_editable_cell_and_wraps_to_the_next_row) {
    Editors_Fixture f;
    f.click(4, 1);
    f.key(f.grid, Qt::Key_Return);
    BOOST_TEST_REQUIRE(f.combo->isVisible());
    f.key(f.combo, Qt::Key_Tab);
    BOOST_TEST(f.combo->isHidden());
    BOOST_TEST(f.grid->hasFocus());
    BOOST_TEST(f.grid->Col() == 5);
    BOOST_TEST(f.grid->getRow() == 1);
    // Tab has closed the combo and moved to column 5 without opening the next editor, so Return is
    // needed to open the picker.
    f.key(f.grid, Qt::Key_Return);
    BOOST_TEST_REQUIRE(f.picker->isVisible());
    f.key(f.picker, Qt::Key_Tab);
    // Column 6 has no editor: the walk goes on to column 1 of the next row.
    BOOST_TEST(f.grid->Col() == 1);
    BOOST_TEST(f.grid->getRow() == 2);
}

BOOST_AUTO_TEST_CASE(tab_on_the_last_editable_cell_keeps_the_current_cell) {
    Editors_Fixture f;
    // Column 6 has no editor and there is no further row, so Tab finds no next cell. The editor
    // closes all the same, and the current cell stays.
    f.click(5, rows - 1);
    f.key(f.grid, Qt::Key_Return);
    BOOST_TEST_REQUIRE(f.picker->isVisible());
    f.key(f.picker, Qt::Key_Tab);
    BOOST_TEST(f.picker->isHidden());
    BOOST_TEST(f.grid->Col() == 5);
    BOOST_TEST(f.grid->getRow() == rows - 1);
}

BOOST_AUTO_TEST_CASE(enter_and_escape_close_the_editor_and_move_on) {
    Editors_Fixture f;
    f.click(1, 1);
    f.key(f.grid, Qt::Key_Return);
    QTest::keyClicks(f.line, QStringLiteral("X"));
    // Return closes the editor, which stores the text through OnExit, and moves on from column 1
    // to column 2.
    f.key(f.line, Qt::Key_Return);
    BOOST_TEST(f.line->isHidden());
    BOOST_TEST(f.cells[1][1].endsWith(QLatin1Char('X')));
    BOOST_TEST(f.grid->Col() == 2);
    f.key(f.grid, Qt::Key_Return);
    BOOST_TEST_REQUIRE(f.number->isVisible());
    // Escape moves on as well: from column 2 to column 3 in the same row.
    f.key(f.number, Qt::Key_Escape);
    BOOST_TEST(f.number->isHidden());
    BOOST_TEST(f.grid->Col() == 3);
    BOOST_TEST(f.grid->getRow() == 1);
}

BOOST_AUTO_TEST_CASE(up_and_down_close_the_editor_and_move_the_row) {
    Editors_Fixture f;
    f.click(1, 2);
    f.key(f.grid, Qt::Key_Return);
    // Down leaves from row 2 to row 3. The two Up keys below lead back over row 2 to row 1, and
    // since each closes the editor, it has to be opened again in between.
    f.key(f.line, Qt::Key_Down);
    BOOST_TEST(f.line->isHidden());
    BOOST_TEST(f.grid->getRow() == 3);
    BOOST_TEST(f.grid->Col() == 1);
    f.key(f.grid, Qt::Key_Return);
    f.key(f.line, Qt::Key_Up);
    f.key(f.grid, Qt::Key_Return);
    f.key(f.line, Qt::Key_Up);
    BOOST_TEST(f.grid->getRow() == 1);
}

BOOST_AUTO_TEST_CASE(an_editor_that_refuses_to_close_keeps_the_current_cell) {
    Editors_Fixture f;
    f.click(1, 1);
    f.key(f.grid, Qt::Key_Return);
    BOOST_TEST_REQUIRE(f.line->isVisible());
    f.allow_exit = false;
    // To make another cell current, the grid must first close the editor. OnExit refuses, so the
    // click must change neither the column nor the row.
    f.click(3, 3);
    BOOST_TEST(f.line->isVisible());
    BOOST_TEST(f.grid->Col() == 1);
    BOOST_TEST(f.grid->getRow() == 1);
    // Setting the row from code meets the same refusal as a click does.
    f.grid->setRow(3);
    BOOST_TEST(f.grid->getRow() == 1);
    Edit_Form::settle();
    // The focus must be back in the editor that would not close, so that the user can go on typing
    // there.
    BOOST_TEST(f.line->hasFocus());
    f.allow_exit = true;
    // The very same click goes through once the editor agrees to close.
    f.click(3, 3);
    BOOST_TEST(f.line->isHidden());
    BOOST_TEST(f.grid->Col() == 3);
    BOOST_TEST(f.grid->getRow() == 3);
}

BOOST_AUTO_TEST_CASE(double_click_opens_the_editor_but_not_on_a_check_box) {
    Editors_Fixture f;
    int standard = 0;
    f.grid->OnDblClick = [&](KV_standard_grid*) { ++standard; };
    f.grid->DblClickActivateEditor = true;
    // Turns the data cells of column 2 into check boxes, although the column still has its number
    // editor.
    f.cell_hook = [](GridCellData& cell) {
        if (cell.col == 2 && cell.row >= 1) cell.set_flags(gcsCheckBox);
    };
    f.click(2, 2);
    QTest::mouseDClick(f.grid->viewport(), Qt::LeftButton, {}, f.centre(2, 2));
    Edit_Form::settle();
    BOOST_TEST(f.number->isHidden());
    // On a check box the double click goes to the ordinary OnDblClick handler. On the line edit's
    // cell below it opens the editor instead, so the count stays at 1.
    BOOST_TEST(standard == 1);
    f.click(1, 2);
    QTest::mouseDClick(f.grid->viewport(), Qt::LeftButton, {}, f.centre(1, 2));
    Edit_Form::settle();
    BOOST_TEST(f.line->isVisible());
    BOOST_TEST(standard == 1);
}

BOOST_AUTO_TEST_CASE(the_insert_key_in_an_in_cell_editor_switches_the_typing_mode_of_the_form) {
    Editors_Fixture f;
    // Stands in for the program's handler of the insert key: a non-zero lparam switches inserting
    // on for the editors in the window. Returning false leaves other messages to their normal
    // handling.
    const App_Message_Hook previous = set_app_message_hook([&](Window_Message& m) {
        if (m.message != WM_INSERT_MODE_KEY) return false;
        set_insert_mode_in(&f.form.window, m.lparam != 0);
        return true;
    });
    f.click(1, 1);
    f.key(f.grid, Qt::Key_Return);
    BOOST_TEST_REQUIRE(f.line->isVisible());
    f.line->setCursorPosition(0);
    f.key(f.line, Qt::Key_Insert);
    BOOST_TEST(!f.line->InsertMode());
    // The key was pressed in the line edit, but the mode belongs to the whole form, so the hidden
    // memo has switched too.
    BOOST_TEST(!f.memo->InsertMode());
    // From position 0 in overwrite mode the two letters replace "r1" of "r1c1", giving "R9c1";
    // inserting would have given "R9r1c1".
    QTest::keyClicks(f.line, QStringLiteral("R9"));
    BOOST_TEST(f.line->text() == QStringLiteral("R9c1"));
    // The hook refers to the local fixture, so it must be taken out before the fixture is
    // destroyed.
    set_app_message_hook(previous);
    set_insert_mode_in(&f.form.window, true);
}

BOOST_AUTO_TEST_CASE(the_owner_may_refuse_a_key_and_redirect_the_next_cell) {
    Editors_Fixture f;
    f.grid->OnCanActivateEditor = [](KV_editors_grid*, QChar key) { return key != QLatin1Char('q'); };
    std::vector<int> exit_keys;
    // col and row come by reference and what the handler leaves in them is the next cell. From row
    // 1 it sends the grid to column 3, row 1 + 2 = 3, instead of the neighbour on the right.
    f.grid->OnSelectNextCell = [&](KV_editors_grid*, int, int old_row, int& col, int& row, int exit_key) {
        exit_keys.push_back(exit_key);
        col = 3;
        row = old_row + 2;
    };
    f.click(1, 1);
    f.key(f.grid, Qt::Key_Q);
    BOOST_TEST(f.line->isHidden());
    f.key(f.grid, Qt::Key_W);
    BOOST_TEST_REQUIRE(f.line->isVisible());
    f.key(f.line, Qt::Key_Tab);
    // The handler is asked once and is told which key closed the editor.
    BOOST_TEST((exit_keys == std::vector<int>{Qt::Key_Tab}));
    BOOST_TEST(f.grid->Col() == 3);
    BOOST_TEST(f.grid->getRow() == 3);
}

BOOST_AUTO_TEST_CASE(a_number_column_is_drawn_right_aligned) {
    Editors_Fixture f;
    // Fills the record behind cell_data(), so each check must follow the call for its own cell.
    // The alignment comes from the column's number editor, as the fixture sets no draw flags.
    f.grid->GetCellState(2, 1);
    BOOST_TEST(f.grid->cell_data().has_draw_flags(KV::DT_RIGHT));
    f.grid->GetCellState(1, 1);
    BOOST_TEST(!f.grid->cell_data().has_draw_flags(KV::DT_RIGHT));
}

BOOST_AUTO_TEST_CASE(only_the_four_editor_kinds_can_edit_cells) {
    Editors_Fixture f;
    QWidget plain;
    BOOST_CHECK_EXCEPTION(f.grid->setColEditors(6, &plain), Exception, [](const Exception& e) {
        return std::strcmp(e.what(), "Niedozwolony typ edytora w KV_editors_grid!") == 0;
    });
    // The refused widget must not be left behind in the column.
    BOOST_TEST(f.grid->getColEditors(6) == nullptr);
    BOOST_TEST(KV_editors_grid::getGridCapability(nullptr) == nullptr);
    // A column beyond the grid is ignored.
    auto* extra = new KV_line_edit(&f.form.window);
    // Valid columns are 0 to 6, so cols, which is 7, lies just beyond the grid. The call must not
    // throw, and the editor must not be tied to the grid.
    f.grid->setColEditors(cols, extra);
    BOOST_TEST(f.grid->getColEditors(cols) == nullptr);
    BOOST_TEST(!extra->grid_link().attached());
}

BOOST_AUTO_TEST_CASE(a_removed_or_destroyed_editor_leaves_its_columns) {
    Editors_Fixture f;
    // The line edit now serves columns 1 and 6 at once, so removing it has to empty both.
    f.grid->setColEditors(6, f.line);
    f.grid->RemoveEditor(f.line);
    BOOST_TEST(f.grid->getColEditors(1) == nullptr);
    BOOST_TEST(f.grid->getColEditors(6) == nullptr);
    BOOST_TEST(!f.line->grid_link().attached());
    // Destroyed without RemoveEditor, the memo must still vanish from column 3, or Return there
    // would open an editor that no longer exists.
    delete f.memo;
    BOOST_TEST(f.grid->getColEditors(3) == nullptr);
    f.click(3, 1);
    f.key(f.grid, Qt::Key_Return);
    BOOST_TEST(!f.grid->EditorMode());
}

BOOST_AUTO_TEST_CASE(the_combo_over_a_cell_takes_the_cells_height_for_its_field) {
    Editors_Fixture f;
    // Gives the row a height of its own, so the test sees whether the combo follows the cell or
    // keeps its usual size.
    f.grid->setRowHeights(2, 31);
    f.click(4, 2);
    f.key(f.grid, Qt::Key_Return);
    BOOST_TEST_REQUIRE(f.combo->isVisible());
    // The editor is one pixel larger than the cell on every side; its frame takes six.
    BOOST_TEST(f.combo->height() == f.grid->CellRect(4, 2).height() + 2);
    // The field is the cell height + 2 - 6, so it ends up four pixels lower than the cell.
    BOOST_TEST(f.combo->ComboHeight() == f.combo->height() - 6);
    BOOST_TEST(f.covers(f.combo, 4, 2));
}

BOOST_AUTO_TEST_SUITE_END()

namespace {

// As in any column set for init_grid, the index is the column id: Name is 1, Value 2 and Note 3.
const GRID_COLUMN edited_columns[] = {
    {"COL_NONE", u"", u"", 24, false},
    {"COL_NAME", u"Name", u"8888888888", 0, false},
    {"COL_VALUE", u"Value", u"8888888888", 0, false},
    {"COL_NOTE", u"Note", u"8888888888", 0, false},
};

} // namespace

BOOST_AUTO_TEST_SUITE(column_grid_editors)

BOOST_AUTO_TEST_CASE(editors_stay_with_their_column_ids_when_columns_move) {
    Edit_Form form;
    auto* grid = form.add(new KV_column_grid);
    INIT_GRID init;
    init.col_count = 4;
    init.row_count = 4;
    init.fixed_cols = 1;
    init.fixed_rows = 1;
    grid->init_grid(init, edited_columns);
    auto* name_edit = new KV_line_edit;
    auto* note_edit = new KV_multi_edit;
    // In a column grid this takes a column id. Before the move ids and positions are still the
    // same.
    grid->setColEditors(1, name_edit);
    grid->setColEditors(3, note_edit);
    // The text is made from dataCol, the column id, so it shows which column a cell belongs to
    // wherever that column stands.
    grid->OnCellData = [](KV_standard_grid*, GridCellData& cell) {
        cell.text = QStringLiteral("id%1").arg(cell.dataCol);
    };
    form.show();
    grid->UpdateView();
    // The order becomes {0, 2, 3, 1}: Name is now at position 3 and Value at position 1.
    grid->MoveColumn(1, 3);
    BOOST_TEST(grid->get_col_nr(1) == 3);
    BOOST_TEST(grid->getColEditors(1) == name_edit);
    BOOST_TEST(grid->getColEditors(3) == note_edit);
    // getEditorForCell takes a position, getColEditors an id. Position 3 holds Name and finds its
    // editor; position 1 holds Value, which has none.
    BOOST_TEST(grid->getEditorForCell(3, 1) == name_edit);
    BOOST_TEST(grid->getEditorForCell(1, 1) == nullptr);
    // The owner may put another editor on a cell; it is bound to this grid.
    auto* other = new KV_line_edit(&form.window);
    // The handler is given the column id and can replace the editor for a single cell. It leaves
    // editor as it is for other cells, so they keep what their column has.
    grid->OnGetEditor = [&](KV_column_grid*, int id, int row, QWidget*& editor) {
        if (id == 2 && row == 2) editor = other;
    };
    // setCol wants a position, so id 2 is translated first; after the move it stands at 1.
    grid->setCol(grid->get_col_nr(2));
    grid->setRow(2);
    form.focus(grid);
    QTest::keyClick(grid, Qt::Key_Return);
    Edit_Form::settle();
    // The editor was not passed to setColEditors, so the grid must have bound it on opening. Its
    // text "id2" shows that it was filled from the Value column.
    BOOST_TEST(other->grid_link().grid == grid);
    BOOST_TEST(other->isVisible());
    BOOST_TEST(other->text() == QStringLiteral("id2"));
}

BOOST_AUTO_TEST_SUITE_END()
