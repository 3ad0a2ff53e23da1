#include "core/Localization.h"
#include "core/message_format.h"
#include "core/text_reason.h"
#include "core/xml_tree.h"
#include "core/zip_file.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>
#include <string>

namespace bdata = boost::unit_test::data;

namespace {

// A number's plural form in a text: "{one|few|many}" after it picks by the Polish rule, "{one|other}"
// by the English one; a brace block that is no such block stays as written.
struct Plural_Row {
    const char16_t* format;
    long long n;
    const char* shown;
};
std::ostream& operator<<(std::ostream& os, const Plural_Row& row) {
    return os << UnicodeString(row.format).to_utf8() << " with " << row.n;
}
const Plural_Row plural_rows[] = {
    {u"%d {bajt|bajty|bajtów}", 0, "0 bajtów"},
    {u"%d {bajt|bajty|bajtów}", 1, "1 bajt"},
    {u"%d {bajt|bajty|bajtów}", 2, "2 bajty"},
    {u"%d {bajt|bajty|bajtów}", 4, "4 bajty"},
    {u"%d {bajt|bajty|bajtów}", 5, "5 bajtów"},
    {u"%d {bajt|bajty|bajtów}", 12, "12 bajtów"},
    {u"%d {bajt|bajty|bajtów}", 14, "14 bajtów"},
    {u"%d {bajt|bajty|bajtów}", 22, "22 bajty"},
    {u"%d {bajt|bajty|bajtów}", 112, "112 bajtów"},
    {u"%d {bajt|bajty|bajtów}", 1032, "1032 bajty"},
    {u"%d {bajt|bajty|bajtów}", -3, "-3 bajty"},
    {u"%d {byte|bytes}", 1, "1 byte"},
    {u"%d {byte|bytes}", 3, "3 bytes"},
    // Agrees with the last number before it, not a text.
    {u"%d z %s {pliku|plików|plików}", 1, "1 z  pliku"},
    // Not a block of forms: shown as written.
    {u"%d {bajt}", 2, "2 {bajt}"},
    {u"%d {a|b|c|d}", 2, "2 {a|b|c|d}"},
    {u"%d {a|{b}|c}", 2, "2 {a|{b}|c}"},
    {u"%d {a|b", 2, "2 {a|b"},
    {u"{a|b} %d", 2, "{a|b} 2"},
};

} // namespace

BOOST_AUTO_TEST_SUITE(text_reason)

BOOST_DATA_TEST_CASE(a_number_gives_the_plural_form_that_agrees_with_it, bdata::make(plural_rows), row) {
    BOOST_TEST(format_message(UnicodeString(row.format), {row.n}).to_utf8() == row.shown);
}

// A reason carried up from the XML parser or the zip reader keeps its English message for the log
// and reads in the loaded language where it is shown; without a translation (or with one asking for
// other values) it reads in English.
BOOST_AUTO_TEST_CASE(a_carried_reason_is_shown_in_the_loaded_language) {
    Xml_Tree tree;
    try {
        tree.parse("<a></b>", 7);
        BOOST_FAIL("the document parses");
    } catch (const Xml_Exception& e) {
        BOOST_TEST(e.text() == "Mismatched close tag near line 0, column 7\n");
        BOOST_TEST(e.reason().shown_text().to_utf8() == "Mismatched close tag near line 0, column 7");
        program_texts.set("txt_xml_mismatched_close", u"Zły znacznik w wierszu %d, kolumnie %d");
        BOOST_TEST(e.reason().shown_text().to_utf8() == "Zły znacznik w wierszu 0, kolumnie 7");
        BOOST_TEST(shown_text(e).to_utf8() == "Zły znacznik w wierszu 0, kolumnie 7");
        BOOST_TEST(e.message().to_utf8() == "Mismatched close tag near line 0, column 7\n");
        program_texts.set("txt_xml_mismatched_close", u"Zły znacznik %s");
        BOOST_TEST(e.reason().shown_text().to_utf8() == "Mismatched close tag near line 0, column 7");
    }
    // A word carried as a value is translated too.
    const Reason_Text word{"txt_test_word", u"A sweep"};
    const Reason_Text limit{"txt_test_limit", u"%s of %d points"};
    const Text_Reason reason(limit, {word, 3});
    BOOST_TEST(reason.english_text().to_utf8() == "A sweep of 3 points");
    program_texts.set("txt_test_word", u"Bryła");
    program_texts.set("txt_test_limit", u"%s o %d {punkcie|punktach|punktach}");
    BOOST_TEST(reason.shown_text().to_utf8() == "Bryła o 3 punktach");
    BOOST_TEST(Reason_Error(reason).message().to_utf8() == "A sweep of 3 points");
    program_texts.clear();
}

BOOST_AUTO_TEST_CASE(a_zip_failure_keeps_its_reason_beside_its_english_text) {
    const char not_a_zip[] = "no archive at all";
    Zip_File zip(not_a_zip, sizeof not_a_zip);
    BOOST_TEST(!zip.is_open());
    BOOST_TEST(zip.error_text() == "cannot open the archive");
    BOOST_TEST(std::string(zip.error_reason().key) == zip_reason_cannot_open_archive.key);
    program_texts.set("txt_zip_cannot_open_archive", u"nie można otworzyć archiwum");
    BOOST_TEST(zip.error_reason().shown_text().to_utf8() == "nie można otworzyć archiwum");
    program_texts.clear();
}

BOOST_AUTO_TEST_SUITE_END()
