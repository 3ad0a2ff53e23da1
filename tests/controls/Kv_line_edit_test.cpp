/*
 * Drives the line edits with simulated keys and focus changes and checks the resulting text,
 * caret, focus and colours. The first case runs detail::overwrite_char directly over a table. The
 * cases that send keys build an Edit_Form, add controls, show the form and focus a control first,
 * since typing and entry both depend on the focus. Where a key or a refused exit moves the focus,
 * settle runs before the result is read. A second suite switches the typing mode of a whole widget
 * tree with one call.
 */
#include "controls/Kv_line_edit.h"

#include "controls/detail/edit_behaviour.h"
#include "edit_form.h"
#include "platform/forms/app_messages.h"

#include <QtGui/QKeyEvent>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cstring>
#include <ostream>

namespace bdata = boost::unit_test::data;

namespace {

// The state before one call of overwrite_char and the text and caret wanted after it. A selection
// of 0 stands for the single character right of the caret.
struct Overwrite_Row {
    const char* text;
    int caret;
    int selection;
    char typed;
    const char* expected;
    int expected_caret;
};
std::ostream& operator<<(std::ostream& os, const Overwrite_Row& row) {
    return os << row.text << " caret " << row.caret << " selection " << row.selection;
}

// With caret 1 and selection 3 the characters "bcd" give way to one X, so "abcdef" becomes "aXef"
// and the caret moves to 2. At the end of the text, and in an empty one, the function leaves text
// and caret alone and leaves the insertion to its caller.
const Overwrite_Row overwrite_rows[] = {
    {"abcdef", 2, 0, 'X', "abXdef", 3},
    {"abcdef", 1, 3, 'X', "aXef", 2},
    {"abc", 3, 0, 'X', "abc", 3}, // at the end: inserted normally
    {"", 0, 0, 'X', "", 0},
};

} // namespace

BOOST_AUTO_TEST_SUITE(line_edits)

BOOST_DATA_TEST_CASE(overwrite_replaces_the_character_or_selection_right_of_the_caret,
                     bdata::make(overwrite_rows), row) {
    QString text = QString::fromLatin1(row.text);
    // A copy, because overwrite_char moves the caret it is given and the row is still needed for
    // the checks.
    int caret = row.caret;
    const bool replaced = detail::overwrite_char(text, caret, row.selection, QChar::fromLatin1(row.typed));
    // The result is true just when a character stood right of the caret: 2 < 6 replaces, 3 < 3
    // does not.
    BOOST_TEST(replaced == (row.caret < static_cast<int>(std::strlen(row.text))));
    BOOST_TEST(text == QString::fromLatin1(row.expected));
    BOOST_TEST(caret == row.expected_caret);
}

// In overwrite mode "de" typed at the end of "abc" is appended. Selecting 3 characters from
// position 1 marks "bcd", which x replaces as a whole, giving "axe"; z at position 0 then replaces
// one character and leaves the caret at 1.
BOOST_AUTO_TEST_CASE(overwrite_typing_by_keys) {
    Edit_Form form;
    auto* edit = form.add(new KV_standard_edit);
    form.show();
    form.focus(edit);
    edit->set_insert_mode(false);
    edit->setText(QStringLiteral("abc"));
    edit->setCursorPosition(3);
    QTest::keyClicks(edit, QStringLiteral("de"));
    BOOST_TEST(edit->text() == QStringLiteral("abcde"));
    edit->setSelection(1, 3);
    QTest::keyClick(edit, Qt::Key_X);
    BOOST_TEST(edit->text() == QStringLiteral("axe"));
    edit->setCursorPosition(0);
    QTest::keyClick(edit, Qt::Key_Z);
    BOOST_TEST(edit->text() == QStringLiteral("zxe"));
    BOOST_TEST(edit->cursorPosition() == 1);
}

// Both edits start with "start", set before they get the focus, so that is their text of entry.
// Escape marks both as aborted and selects their text, but just the KV_line_edit goes back to
// "start"; the KV_standard_edit keeps "started".
BOOST_AUTO_TEST_CASE(escape_restores_the_text_of_entry_only_in_a_line_edit) {
    Edit_Form form;
    auto* line = form.add(new KV_line_edit);
    auto* plain = form.add(new KV_standard_edit);
    line->setText(QStringLiteral("start"));
    plain->setText(QStringLiteral("start"));
    form.show();
    // The cast gives both list elements one pointer type, without which the braced list has no
    // deducible type.
    for (KV_standard_edit* edit : {static_cast<KV_standard_edit*>(line), plain}) {
        form.focus(edit);
        edit->setCursorPosition(edit->text().size());
        QTest::keyClicks(edit, QStringLiteral("ed"));
        QTest::keyClick(edit, Qt::Key_Escape);
        BOOST_TEST(edit->Aborted());
        BOOST_TEST(edit->selectedText() == edit->text());
    }
    BOOST_TEST(line->text() == QStringLiteral("start"));
    BOOST_TEST(plain->text() == QStringLiteral("started"));
}

// Enter steps over the disabled and the hidden edit to the third one, and from there wraps round
// to the first.
BOOST_AUTO_TEST_CASE(enter_moves_to_the_next_control_that_can_take_the_focus) {
    Edit_Form form;
    auto* first = form.add(new KV_standard_edit);
    auto* disabled = form.add(new KV_standard_edit);
    auto* hidden = form.add(new KV_standard_edit);
    auto* third = form.add(new KV_standard_edit);
    disabled->setEnabled(false);
    form.show();
    hidden->hide();
    form.focus(first);
    QTest::keyClick(first, Qt::Key_Return);
    form.settle();
    BOOST_TEST(third->hasFocus());
    QTest::keyClick(third, Qt::Key_Return);
    form.settle();
    BOOST_TEST(first->hasFocus());
}

BOOST_AUTO_TEST_CASE(select_next_ends_after_one_pass_without_a_candidate) {
    Edit_Form form;
    auto* only = form.add(new KV_standard_edit);
    auto* disabled = form.add(new KV_standard_edit);
    disabled->setEnabled(false);
    form.show();
    form.focus(only);
    QTest::keyClick(only, Qt::Key_Return);
    form.settle();
    BOOST_TEST(only->hasFocus());
    // A control that is no candidate itself, with no other candidate, ends too.
    only->setFocusPolicy(Qt::ClickFocus);
    // Here the starting control is no candidate either, so a search that ended only on finding a
    // candidate would loop for ever.
    only->select_next();
    BOOST_TEST(only->hasFocus());
}

// Of "1a2b3" the letters are dropped and "123" stays. Backspace is not in CharRange either, yet
// must still work, or the user could not correct a digit.
BOOST_AUTO_TEST_CASE(char_range_drops_other_printable_characters_but_keeps_control_keys) {
    Edit_Form form;
    auto* edit = form.add(new KV_line_edit);
    edit->CharRange = QStringLiteral("0123456789");
    form.show();
    form.focus(edit);
    QTest::keyClicks(edit, QStringLiteral("1a2b3"));
    BOOST_TEST(edit->text() == QStringLiteral("123"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    BOOST_TEST(edit->text() == QStringLiteral("12"));
    // Built by hand to carry U+00E9 as its text, so that a printable character beyond ASCII is
    // tested against the range too.
    QKeyEvent accented(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QString(QChar(0x00E9)));
    QApplication::sendEvent(edit, &accented);
    BOOST_TEST(edit->text() == QStringLiteral("12"));
}

BOOST_AUTO_TEST_CASE(refused_exit_keeps_the_focus_and_does_not_save_again) {
    Edit_Form form;
    auto* edit = form.add(new KV_line_edit);
    auto* other = form.add(new KV_line_edit);
    edit->setText(QStringLiteral("a"));
    int asked = 0;
    bool allow = false;
    // Captures by reference, so the same handler refuses the first exit and, once allow is set,
    // accepts the second.
    edit->OnExit = [&](QWidget&, bool& ok) {
        ++asked;
        ok = allow;
    };
    form.show();
    form.focus(edit);
    BOOST_TEST(edit->get_old_text() == QStringLiteral("a"));
    edit->setCursorPosition(1);
    QTest::keyClicks(edit, QStringLiteral("b"));
    form.focus(other);
    form.settle();
    // One question in all: bringing the focus back after the refusal must not ask again.
    BOOST_TEST(asked == 1);
    BOOST_TEST(edit->hasFocus());
    BOOST_TEST(!edit->save_pending());
    // The re-entry after the refusal did not save "ab": Escape still gives "a".
    BOOST_TEST(edit->get_old_text() == QStringLiteral("a"));
    allow = true;
    form.focus(other);
    BOOST_TEST(other->hasFocus());
    // The accepted exit leaves the changed text "ab" waiting to be saved, which the refused one
    // did not.
    BOOST_TEST(edit->save_pending());
    BOOST_TEST(edit->isModified());
}

BOOST_AUTO_TEST_CASE(insert_key_goes_to_the_application_first) {
    Edit_Form form;
    auto* edit = form.add(new KV_standard_edit);
    form.show();
    form.focus(edit);
    // Neither 0 nor 1, so an unchanged value shows that no message came.
    std::intptr_t toggled = -1;
    const App_Message_Hook previous = set_app_message_hook([&](Window_Message& m) {
        if (m.message != WM_INSERT_MODE_KEY) return false;
        toggled = m.lparam;
        return true;
    });
    // The message carries 0 from a new edit and 1 after set_insert_mode(false). Shift+Insert sends
    // none, so toggled stays at -1.
    QTest::keyClick(edit, Qt::Key_Insert);
    BOOST_TEST(toggled == 0);
    edit->set_insert_mode(false);
    QTest::keyClick(edit, Qt::Key_Insert);
    BOOST_TEST(toggled == 1);
    toggled = -1;
    QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
    BOOST_TEST(toggled == -1);
    // The hook refers to the local toggled and must not outlive this test.
    set_app_message_hook(previous);
}

// Inside a grid, Enter closes the editor and gives the focus to the grid, not to the next edit on
// the form. set_grid also makes the editor a child of the grid's viewport.
BOOST_AUTO_TEST_CASE(enter_in_an_in_cell_editor_goes_to_its_grid) {
    Edit_Form form;
    auto* grid = form.add(new Recording_Grid);
    auto* edit = new KV_standard_edit;
    auto* next = form.add(new KV_standard_edit);
    edit->grid_link().set_grid(grid);
    BOOST_TEST(edit->parentWidget() == grid->viewport());
    form.show();
    edit->show();
    form.focus(edit);
    QTest::keyClick(edit, Qt::Key_Return);
    form.settle();
    BOOST_TEST(grid->hasFocus());
    BOOST_TEST(!next->hasFocus());
    BOOST_TEST(edit->isHidden());
    BOOST_TEST(grid->lastKey == Qt::Key_Return);
    BOOST_TEST(grid->exits == 1);
    // Down also moves the grid's current row once the editor has closed.
    edit->show();
    form.focus(edit);
    QTest::keyClick(edit, Qt::Key_Down);
    form.settle();
    // The earlier Return was recorded in lastKey and exits; just the Down is passed on as a key
    // for the grid to act on.
    BOOST_TEST(grid->keys.size() == 1u);
    BOOST_TEST(grid->keys.at(0) == Qt::Key_Down);
    edit->grid_link().set_grid(nullptr);
}

BOOST_AUTO_TEST_CASE(f4_clicks_the_visible_button) {
    Edit_Form form;
    auto* edit = form.add(new KV_standard_edit);
    int clicks = 0;
    edit->Button()->OnClick = [&](KV_edit_button&) { ++clicks; };
    form.show();
    form.focus(edit);
    QTest::keyClick(edit, Qt::Key_F4);
    BOOST_TEST(clicks == 0);
    edit->set_show_button(true);
    QTest::keyClick(edit, Qt::Key_F4);
    BOOST_TEST(clicks == 1);
    BOOST_TEST(edit->Button()->isVisible());
    // right() is the last pixel column inside the button, so being less than the width keeps the
    // button within the edit.
    BOOST_TEST(edit->Button()->geometry().right() < edit->width());
}

BOOST_AUTO_TEST_CASE(focus_switches_the_colour_pair) {
    Edit_Form form;
    auto* edit = form.add(new KV_standard_edit);
    auto* other = form.add(new KV_standard_edit);
    edit->set_color(KV_standard_edit::ColorNormBkgr, rgb_color(200, 200, 200));
    edit->set_color(KV_standard_edit::ColorActvBkgr, rgb_color(255, 255, 200));
    form.show();
    // Showing the form may already have entered the first edit, so the focus goes elsewhere before
    // the normal colour is read.
    form.focus(other);
    BOOST_TEST(edit->palette().color(QPalette::Base) == QColor(200, 200, 200));
    form.focus(edit);
    BOOST_TEST(edit->palette().color(QPalette::Base) == QColor(255, 255, 200));
    form.focus(other);
    BOOST_TEST(edit->palette().color(QPalette::Base) == QColor(200, 200, 200));
}

BOOST_AUTO_TEST_CASE(edit_button_counts_live_buttons_and_hints_f4) {
    // Compared with the count at the start instead of zero, as the counter is shared by the whole
    // program. The edit makes its button on construction, shown or not, and the end of the block
    // destroys both.
    const int before = KV_edit_button::m_ref_count;
    {
        KV_standard_edit edit;
        BOOST_TEST(KV_edit_button::m_ref_count == before + 1);
        BOOST_TEST(edit.Button()->toolTip().endsWith(QStringLiteral(" (F4)")));
        BOOST_TEST(edit.Button()->width() == 18);
    }
    BOOST_TEST(KV_edit_button::m_ref_count == before);
}

BOOST_AUTO_TEST_SUITE_END()

#include "controls/Kv_combo.h"
#include "controls/Kv_list_box.h"
#include "controls/Kv_multi_edit.h"
#include "core/ui/Winlibkv.h"

BOOST_AUTO_TEST_SUITE(typing_mode)

BOOST_AUTO_TEST_CASE(a_form_switches_the_typing_mode_of_all_its_kv_edits) {
    QWidget form;
    auto* inner = new QWidget(&form);
    auto* line = new KV_line_edit(inner);
    auto* multi = new KV_multi_edit(&form);
    auto* combo = new KV_combo(inner);
    new KV_list_box(&form);
    set_insert_mode_in(&form, false);
    BOOST_TEST(!line->InsertMode());
    BOOST_TEST(!multi->InsertMode());
    BOOST_TEST(!combo->InsertMode());
    set_insert_mode_in(&form, true);
    BOOST_TEST(line->InsertMode());
    BOOST_TEST(multi->InsertMode());
}

BOOST_AUTO_TEST_SUITE_END()
