/*
 * Checks the multi-line edit, from the static flush_return that joins lines to the keys that stay
 * in the text or leave the control. The cases with focus use an Edit_Form, where the control to
 * leave for is either another edit or a Recording_Grid that notes the keys and row heights it
 * receives. In the grid cases the editor is linked with set_grid first and unlinked at the end,
 * while grid and editor are both still alive.
 */
#include "controls/Kv_multi_edit.h"

#include "controls/Kv_line_edit.h"
#include "edit_form.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>

namespace bdata = boost::unit_test::data;

namespace {

struct Flush_Row {
    const char* text;
    const char* flat;
};
// Prints the flat form, since the source text has line breaks that would tear the test log apart.
std::ostream& operator<<(std::ostream& os, const Flush_Row& row) {
    return os << row.flat;
}

// A run of breaks counts as one: "a\n\n\r\nb" gives "a b". Breaks and blanks at the end vanish, so
// "a \r\n  " gives "a" and a lone break gives an empty text.
const Flush_Row flush_rows[] = {
    {"X\r\nY\r\nZ\r\n", "X Y Z"}, {"a", "a"}, {"a\n\n\r\nb", "a b"}, {"a \r\n  ", "a"}, {"\r\n", ""},
};

} // namespace

BOOST_AUTO_TEST_SUITE(multi_edit)

BOOST_DATA_TEST_CASE(flush_return_joins_lines_with_one_blank, bdata::make(flush_rows), row) {
    QString text = QString::fromLatin1(row.text);
    KV_multi_edit::flush_return(text);
    BOOST_TEST(text == QString::fromLatin1(row.flat));
}

// With the option off, the text comes back with its last line break. Switching it on rewrites the
// text already held to "X Y Z", and later calls of setText are flattened on the way in.
BOOST_AUTO_TEST_CASE(flush_returns_applies_to_reading_writing_and_at_once) {
    KV_multi_edit edit;
    edit.setText(QStringLiteral("X\nY\nZ\n"));
    BOOST_TEST(edit.getText() == QStringLiteral("X\nY\nZ\n"));
    edit.set_flush_ret(true);
    BOOST_TEST(edit.toPlainText() == QStringLiteral("X Y Z"));
    edit.setText(QStringLiteral("p\r\nq"));
    BOOST_TEST(edit.toPlainText() == QStringLiteral("p q"));
}

// A new edit takes Enter as a line break. After set_want_returns(false) plain Enter goes to the
// next control and leaves the text as it was, while Ctrl+Enter takes over the line break.
BOOST_AUTO_TEST_CASE(without_want_returns_enter_leaves_and_ctrl_enter_breaks_the_line) {
    Edit_Form form;
    auto* edit = form.add(new KV_multi_edit);
    auto* next = form.add(new KV_line_edit);
    form.show();
    form.focus(edit);
    QTest::keyClicks(edit, QStringLiteral("ab"));
    QTest::keyClick(edit, Qt::Key_Return);
    form.settle();
    BOOST_TEST(edit->hasFocus());
    BOOST_TEST(edit->toPlainText() == QStringLiteral("ab\n"));
    edit->set_want_returns(false);
    QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
    BOOST_TEST(edit->toPlainText() == QStringLiteral("ab\n\n"));
    BOOST_TEST(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_Return);
    form.settle();
    BOOST_TEST(next->hasFocus());
    BOOST_TEST(edit->toPlainText() == QStringLiteral("ab\n\n"));
}

BOOST_AUTO_TEST_CASE(arrows_move_the_caret_unless_they_are_to_leave) {
    Edit_Form form;
    auto* grid = form.add(new Recording_Grid);
    auto* edit = new KV_multi_edit;
    edit->grid_link().set_grid(grid);
    // The editor lives in the grid's viewport, so the test gives it a size itself.
    edit->setGeometry(0, 0, 200, 80);
    form.show();
    edit->show();
    edit->setPlainText(QStringLiteral("one\ntwo"));
    form.focus(edit);
    // Down must start from block 0, wherever entering the control left the caret.
    edit->moveCursor(QTextCursor::Start);
    QTest::keyClick(edit, Qt::Key_Down);
    form.settle();
    BOOST_TEST(edit->hasFocus());
    BOOST_TEST(edit->textCursor().blockNumber() == 1);
    // Ctrl+Down leaves for the grid and hands it the key. keys holds one entry, so the plain Down
    // before it never reached the grid.
    QTest::keyClick(edit, Qt::Key_Down, Qt::ControlModifier);
    form.settle();
    BOOST_TEST(grid->hasFocus());
    BOOST_TEST(grid->keys.size() == 1u);
    edit->grid_link().set_grid(nullptr);
}

// With the flag set the roles swap: Ctrl+Down moves the caret from block 0 to 1, and plain Down
// leaves for the grid.
BOOST_AUTO_TEST_CASE(arrow_go_to_next_ctrl_turns_the_choice_around) {
    Edit_Form form;
    auto* grid = form.add(new Recording_Grid);
    auto* edit = new KV_multi_edit;
    edit->ArrowGoToNextCtrl = true;
    edit->grid_link().set_grid(grid);
    edit->setGeometry(0, 0, 200, 80);
    form.show();
    edit->show();
    edit->setPlainText(QStringLiteral("one\ntwo"));
    form.focus(edit);
    edit->moveCursor(QTextCursor::Start);
    QTest::keyClick(edit, Qt::Key_Down, Qt::ControlModifier);
    BOOST_TEST(edit->textCursor().blockNumber() == 1);
    QTest::keyClick(edit, Qt::Key_Down);
    form.settle();
    BOOST_TEST(grid->hasFocus());
    edit->grid_link().set_grid(nullptr);
}

BOOST_AUTO_TEST_CASE(typing_in_an_in_cell_editor_grows_the_row) {
    Edit_Form form;
    auto* grid = form.add(new Recording_Grid);
    auto* edit = new KV_multi_edit;
    edit->grid_link().set_grid(grid);
    // The grid asks this for the height the text needs, which lets the row follow the typing.
    grid->measure = [edit] { return edit->content_height(); };
    edit->setGeometry(0, 0, 80, 30);
    form.show();
    edit->show();
    form.focus(edit);
    QTest::keyClicks(edit, QStringLiteral("a few words that wrap over several lines"));
    // Has to stop the test on failure, because front and back on an empty vector are undefined.
    BOOST_TEST_REQUIRE(grid->heights.size() > 5u);
    BOOST_TEST(grid->heights.back() > grid->heights.front());
    // At 80 pixels wide the 40 characters must wrap to three lines or more.
    BOOST_TEST(grid->heights.back() >= 3 * edit->fontMetrics().lineSpacing());
    edit->grid_link().set_grid(nullptr);
}

BOOST_AUTO_TEST_CASE(refused_exit_keeps_the_entered_flag_so_the_next_exit_asks_again) {
    Edit_Form form;
    auto* edit = form.add(new KV_multi_edit);
    auto* other = form.add(new KV_line_edit);
    int asked = 0;
    bool allow = false;
    edit->OnExit = [&](QWidget&, bool& ok) {
        ++asked;
        ok = allow;
    };
    form.show();
    form.focus(edit);
    form.focus(other);
    form.settle();
    BOOST_TEST(asked == 1);
    BOOST_TEST(edit->hasFocus());
    // Had the refusal cleared the flag, the second attempt would pass for the exit of a control
    // never entered, and OnExit would not be asked again.
    BOOST_TEST(edit->entered());
    allow = true;
    form.focus(other);
    BOOST_TEST(asked == 2);
    BOOST_TEST(other->hasFocus());
    BOOST_TEST(!edit->entered());
}

BOOST_AUTO_TEST_CASE(escape_restores_the_text_of_entry) {
    Edit_Form form;
    auto* edit = form.add(new KV_multi_edit);
    form.add(new KV_line_edit);
    // Set before the focus arrives, so "keep" is the text that Escape brings back from "keep
    // more".
    edit->setText(QStringLiteral("keep"));
    form.show();
    form.focus(edit);
    edit->moveCursor(QTextCursor::End);
    QTest::keyClicks(edit, QStringLiteral(" more"));
    QTest::keyClick(edit, Qt::Key_Escape);
    BOOST_TEST(edit->getText() == QStringLiteral("keep"));
    BOOST_TEST(edit->Aborted());
}

// X and Y replace a and b. At the end of the line Z is inserted instead, since replacing there
// would swallow the line break and join "cd" to the first line.
BOOST_AUTO_TEST_CASE(overwrite_typing_replaces_within_the_line) {
    Edit_Form form;
    auto* edit = form.add(new KV_multi_edit);
    form.show();
    edit->setPlainText(QStringLiteral("ab\ncd"));
    form.focus(edit);
    edit->set_insert_mode(false);
    edit->moveCursor(QTextCursor::Start);
    QTest::keyClicks(edit, QStringLiteral("XYZ"));
    BOOST_TEST(edit->toPlainText() == QStringLiteral("XYZ\ncd"));
}

BOOST_AUTO_TEST_SUITE_END()
