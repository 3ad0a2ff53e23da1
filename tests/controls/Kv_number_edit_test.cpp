/*
 * Checks how the number edit turns text into a value, formats a value back into text, and guards
 * its range when the focus leaves. Parsing and formatting are tested on a bare edit. The range
 * cases use Number_Form, which types into the edit, moves the focus to a second control and
 * collects the error boxes. A refused exit shows as the focus back on the edit, with the earlier
 * value as its text when the range was broken.
 */
#include "controls/Kv_number_edit.h"

#include "core/Kv_localization.h"
#include "core/ui_services.h"
#include "edit_form.h"
#include "platform/forms/qt_strings.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>

namespace bdata = boost::unit_test::data;

namespace {

// A window with the number edit and a second control to leave it for, and a
// recording handler for the message boxes.
struct Number_Form {
    explicit Number_Form(QChar separator = QChar(u'.')) {
        edit = form.add(new KV_number_edit(nullptr, separator));
        other = form.add(new KV_line_edit);
        form.show();
        // Showing the window enters the first control; start from the other one.
        form.focus(other);
    }
    // Types text into the emptied edit and leaves it.
    void type_and_leave(const QString& text) {
        // Clearing and typing go through real keys, so the change counts as the user's and passes
        // the character filter. Leaving the edit then starts the check.
        form.focus(edit);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
        form.focus(other);
        form.settle();
    }
    // Picks out the error boxes, so other calls to the recorded services do not disturb the count.
    std::vector<Ui_Call> boxes() const {
        std::vector<Ui_Call> found;
        for (const Ui_Call& call : ui.calls())
            if (call.kind == "error_box") found.push_back(call);
        return found;
    }
    // Members are destroyed in reverse order: the form goes first, then the scope, then the
    // recorder that the scope refers to.
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope{ui};
    Edit_Form form;
    KV_number_edit* edit;
    KV_line_edit* other;
};

struct Parse_Row {
    const char* text;
    char16_t separator;
    const char* range;
    double value;
};
std::ostream& operator<<(std::ostream& os, const Parse_Row& row) {
    return os << row.text;
}

// Whether the edit takes decimals follows from its range: without a mark in it, "12,75" and
// "12.75" both end at 12. Blanks between digits, no-break ones too, are skipped, and parsing stops
// at the first character that does not fit, so "7.5x" gives 7.5.
const Parse_Row parse_rows[] = {
    {"12,75", u'.', "0123456789-", 12}, // an integer edit cuts at the mark
    {"12.75", u',', "0123456789-", 12},
    {"1 234,5", u',', "0123456789-,", 1234.5},
    {"1\u00A0234,5", u',', "0123456789-,", 1234.5},
    {"", u'.', "0123456789-.", 0},
    {"-3.25", u'.', "0123456789-.", -3.25},
    {"7.5x", u'.', "0123456789-.", 7.5},
    {"--", u'.', "0123456789-.", 0}, // no valid prefix
};

} // namespace

BOOST_AUTO_TEST_SUITE(number_edit)

BOOST_DATA_TEST_CASE(text_parses_by_the_given_separator, bdata::make(parse_rows), row) {
    KV_number_edit edit(nullptr, QChar(row.separator));
    edit.set_char_range(QString::fromUtf8(row.range));
    // Exact comparison works here, as the expected values all have exact binary forms.
    BOOST_TEST(edit.update_value(QString::fromUtf8(row.text)) == row.value);
}

// Without a format the text shows no trailing zeros and one third stops at eight decimals.
// set_format rewrites the shown text at once, and "0.00" then keeps two decimals even for 2.
BOOST_AUTO_TEST_CASE(construction_shows_zero_right_aligned) {
    KV_number_edit edit;
    BOOST_TEST(edit.text() == QStringLiteral("0"));
    BOOST_TEST(edit.alignment() == Qt::AlignRight);
    BOOST_TEST(!edit.is_format_stored());
    edit.set_value(2.5);
    BOOST_TEST(edit.text() == QStringLiteral("2.5"));
    edit.set_value(1.0 / 3.0);
    BOOST_TEST(edit.text() == QStringLiteral("0.33333333"));
    edit.set_format(QStringLiteral("0.00"));
    BOOST_TEST(edit.text() == QStringLiteral("0.33"));
    edit.set_value(2);
    BOOST_TEST(edit.text() == QStringLiteral("2.00"));
}

BOOST_AUTO_TEST_CASE(value_just_past_the_maximum_snaps_without_a_message) {
    Number_Form f;
    f.edit->set_char_range(QStringLiteral("0123456789-."));
    f.edit->Max = 10;
    // Exceeds Max by 5e-13, which counts as rounding noise: the value becomes exactly 10 and the
    // exit goes through.
    f.type_and_leave(QStringLiteral("10.0000000000005"));
    BOOST_TEST(f.other->hasFocus());
    BOOST_TEST(f.edit->get_value() == 10.0);
    BOOST_TEST(f.edit->text() == QStringLiteral("10"));
    BOOST_TEST(f.boxes().empty());
    BOOST_TEST(f.edit->ModifiedValue);
}

BOOST_AUTO_TEST_CASE(value_past_the_maximum_shows_message_16_and_keeps_the_focus) {
    Number_Form f;
    f.edit->set_char_range(QStringLiteral("0123456789-."));
    f.edit->Max = 10;
    f.edit->set_value(4);
    f.type_and_leave(QStringLiteral("11"));
    const std::vector<Ui_Call> boxes = f.boxes();
    BOOST_TEST_REQUIRE(boxes.size() == 1u);
    // The limit replaces the %lf placeholder with six decimals. The first ten characters are
    // compared with message 16 to tell which message was shown.
    BOOST_TEST(to_qstring(boxes[0].text).contains(QStringLiteral("10.000000")));
    BOOST_TEST(to_qstring(boxes[0].text).startsWith(to_qstring(kv_text(16)).left(10)));
    BOOST_TEST(!to_qstring(boxes[0].text).contains(QStringLiteral("%lf")));
    BOOST_TEST(f.edit->hasFocus());
    BOOST_TEST(f.edit->text() == QStringLiteral("4"));
}

// 3 is under Min, so the box names 5.000000 and the edit goes back to 6.
BOOST_AUTO_TEST_CASE(value_below_the_minimum_shows_message_17) {
    Number_Form f;
    f.edit->Min = 5;
    f.edit->Max = 10;
    f.edit->set_value(6);
    f.type_and_leave(QStringLiteral("3"));
    const std::vector<Ui_Call> boxes = f.boxes();
    BOOST_TEST_REQUIRE(boxes.size() == 1u);
    BOOST_TEST(to_qstring(boxes[0].text).contains(QStringLiteral("5.000000")));
    BOOST_TEST(f.edit->text() == QStringLiteral("6"));
    BOOST_TEST(f.edit->hasFocus());
}

// While neither Min nor Max is set, the check has no bounds to apply.
BOOST_AUTO_TEST_CASE(no_range_lets_every_value_pass) {
    Number_Form f;
    f.type_and_leave(QStringLiteral("-123456"));
    BOOST_TEST(f.boxes().empty());
    BOOST_TEST(f.edit->get_value() == -123456.0);
    BOOST_TEST(f.other->hasFocus());
}

BOOST_AUTO_TEST_CASE(typed_full_stop_becomes_the_separator_and_a_second_is_refused) {
    Number_Form f(QChar(u','));
    // Given with a full stop, but stored with the edit's own separator, the comma.
    f.edit->set_char_range(QStringLiteral("0123456789-."));
    BOOST_TEST(f.edit->CharRange.contains(u','));
    BOOST_TEST(!f.edit->CharRange.contains(u'.'));
    f.form.focus(f.edit);
    f.edit->selectAll();
    // The first full stop turns into a comma; the second full stop and the final comma are refused
    // because the text already has one, which leaves "1,52".
    QTest::keyClicks(f.edit, QStringLiteral("1.5.2,"));
    BOOST_TEST(f.edit->text() == QStringLiteral("1,52"));
    f.form.focus(f.other);
    BOOST_TEST(f.edit->text() == QStringLiteral("1,52"));
    BOOST_TEST(f.edit->get_value() == 1.52);
}

// 99 is over Max, but Escape has put back "0" and cleared the modified state, so leaving runs no
// check at all.
BOOST_AUTO_TEST_CASE(escape_skips_the_range_check) {
    Number_Form f;
    f.edit->Max = 10;
    int checks = 0;
    f.edit->OnPerformCheck = [&](KV_number_edit&, bool&, bool&) { ++checks; };
    f.form.focus(f.edit);
    f.edit->selectAll();
    QTest::keyClicks(f.edit, QStringLiteral("99"));
    QTest::keyClick(f.edit, Qt::Key_Escape);
    f.form.focus(f.other);
    BOOST_TEST(checks == 0);
    BOOST_TEST(f.other->hasFocus());
    BOOST_TEST(f.edit->text() == QStringLiteral("0"));
    BOOST_TEST(!f.edit->isModified());
}

BOOST_AUTO_TEST_CASE(perform_check_event_can_refuse_on_its_own) {
    Number_Form f;
    // check_it switches off the built-in range check and result gives the verdict, so the exit is
    // refused without a message box.
    f.edit->OnPerformCheck = [](KV_number_edit&, bool& check_it, bool& result) {
        check_it = false;
        result = false;
    };
    f.type_and_leave(QStringLiteral("5"));
    BOOST_TEST(f.edit->hasFocus());
    BOOST_TEST(f.boxes().empty());
}

BOOST_AUTO_TEST_CASE(empty_text_reads_as_zero) {
    KV_number_edit edit;
    edit.setText(QString());
    BOOST_TEST(edit.get_value() == 0.0);
}

BOOST_AUTO_TEST_SUITE_END()
