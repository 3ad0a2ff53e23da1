/*
 * Checks the tables that turn a code page type into its number and its display name, and the
 * translated form of that name. A data-driven case samples single rows, and the other cases cover
 * all types, repeated filling and values outside the range. Translations are put into the shared
 * program_texts and cleared again by the case that sets them.
 */
#include "core/Localization.h"
#include "core/code_pages.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>

namespace bdata = boost::unit_test::data;

namespace {

struct Code_Page_Row {
    int type;
    int code_page;
    const char* name;
};

// Boost prints the row with this when a data case fails, for example as 15 -> 1250.
std::ostream& operator<<(std::ostream& os, const Code_Page_Row& row) {
    return os << row.type << " -> " << row.code_page;
}

const Code_Page_Row code_page_rows[] = {
    {0, 28591, "Western Europe (ISO 8859-1)"}, {10, 28601, "Thai (ISO 8859-11)"},
    {11, 28603, "Estonian (ISO 8859-13)"},     {12, 28604, "Celtic (ISO 8859-14)"},
    {14, 28606, "Romanian (ISO 8859-16)"},     {15, 1250, "Central Europe (Windows 1250)"},
    {23, 1258, "Vietnamese (Windows 1258)"},   {24, 932, "Japanese (Windows 932)"},
};

} // namespace

BOOST_AUTO_TEST_SUITE(code_pages)

BOOST_DATA_TEST_CASE(type_gives_its_code_page_and_name, bdata::make(code_page_rows), row) {
    const auto type = static_cast<kv::Codepage::Type>(row.type);
    BOOST_TEST(kv::Codepage::code_page_number(type) == row.code_page);
    BOOST_TEST(kv::Codepage::display_name(type) == UnicodeString::ascii(row.name));
}

// The options dialog showed the names in English in a Polish window: each name's region is a text of
// the language files now, the standard after it stays as written.
BOOST_AUTO_TEST_CASE(every_name_reads_as_before_and_its_region_in_the_loaded_language) {
    for (int t = 0; t < kv::Codepage::type_count; ++t) {
        const auto type = static_cast<kv::Codepage::Type>(t);
        const Text_Reason text = kv::Codepage::display_text(type);
        // No translation is set yet, so the English and the shown text must both equal the plain
        // name.
        BOOST_TEST(text.english_text() == kv::Codepage::display_name(type), t);
        BOOST_TEST(text.shown_text() == kv::Codepage::display_name(type), t);
        BOOST_TEST(text.args.size() == 2u, t);
    }
    program_texts.set("txt_codepage_central_europe", u"Europa Środkowa");
    // One translated region serves both names below; the standard in brackets comes through
    // unchanged.
    BOOST_TEST(kv::Codepage::display_text(kv::Codepage::windows_1250).shown_text() ==
               UnicodeString(u"Europa Środkowa (Windows 1250)"));
    BOOST_TEST(kv::Codepage::display_text(kv::Codepage::iso_8859_2).shown_text() ==
               UnicodeString(u"Europa Środkowa (ISO 8859-2)"));
    // program_texts is shared, so a translation left in it would reach later cases.
    program_texts.clear();
    BOOST_TEST(kv::Codepage::display_text(static_cast<kv::Codepage::Type>(200)).shown_text().is_empty());
}

BOOST_AUTO_TEST_CASE(filling_twice_keeps_twenty_five_rows) {
    // The second call must neither add rows nor drop any.
    kv::Codepage::fill_tables();
    kv::Codepage::fill_tables();
    BOOST_TEST(kv::Codepage::display_names().size() == 25u);
    BOOST_TEST(kv::Codepage::code_page_numbers().size() == 25u);
    // The first and last keys together with the count of 25 pin the range of types, 0 to 24.
    BOOST_TEST(kv::Codepage::code_page_numbers().begin()->first == kv::Codepage::iso_8859_1);
    BOOST_TEST(kv::Codepage::code_page_numbers().rbegin()->first == kv::Codepage::windows_932);
}

BOOST_AUTO_TEST_CASE(unknown_type_gives_code_page_zero) {
    // 25 is the first value past the last type, 24; 200 is far outside. Both give an empty result
    // instead of failing.
    BOOST_TEST(kv::Codepage::code_page_number(static_cast<kv::Codepage::Type>(25)) == 0);
    BOOST_TEST(kv::Codepage::display_name(static_cast<kv::Codepage::Type>(200)).is_empty());
}

BOOST_AUTO_TEST_SUITE_END()
