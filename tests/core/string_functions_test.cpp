/*
 * Checks the string helpers at their edges: null and empty input, a destination that is too small,
 * and number formats that differ by user. Most cases call a helper on literals and compare the
 * result directly. The digit grouping case instead runs once for each row of a table and puts the
 * narrow and the wide variant through the same row, so both must give the same text.
 */
#include "core/string_functions.h"
#include "platform/format_settings.h"
#include "platform/unicode_string.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

namespace bdata = boost::unit_test::data;

namespace {

// A width of 0 sets no limit. Otherwise the marks go in only if the grouped text still fits:
// "1234567" needs 9 characters once grouped, so width 8 leaves it as it was and width 9 groups it.
struct Group_Row {
    const char* input;
    int width;
    const char* expected; // '_' stands for the non-breaking space 160
};

// Boost.Test prints the row of a data test case through this operator, so the case would not
// compile without it.
std::ostream& operator<<(std::ostream& os, const Group_Row& row) {
    return os << '"' << row.input << "\" width " << row.width;
}

const Group_Row group_rows[] = {
    {"1234567,5", 0, "1_234_567.5"},
    {"-123456", 0, "-123_456"},
    {"123", 0, "123"},
    {"1234", 0, "1_234"},
    {"1234567", 8, "1234567"},
    {"1234567", 9, "1_234_567"},
    {"1234.25", 8, "1_234.25"},
    {"1234.25", 7, "1234.25"},
    {"", 0, ""},
    {"-1234", 0, "-1_234"},
    {"12.3456", 0, "12.3456"},
};

// Both sides of the comparison are plain char, so it holds whether char is signed or not.
std::string with_marks(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c == '\xA0') c = '_';
    return out;
}

} // namespace

BOOST_AUTO_TEST_SUITE(string_functions)

BOOST_AUTO_TEST_CASE(comparison_orders_nulls_first) {
    BOOST_TEST(compare_wstr(nullptr, nullptr) == 0);
    BOOST_TEST(compare_wstr(nullptr, u"") == -1);
    BOOST_TEST(compare_wstr(u"", nullptr) == 1);
    BOOST_TEST(compare_wstr(u"abc", u"abd") == -1);
    BOOST_TEST(compare_wstr(u"b", u"abc") == 1);
    // Code units decide the order: 'W' is 0x57 and 'w' is 0x77, so the capital comes first.
    BOOST_TEST(compare_wstr(u"Wall", u"wall") == -1);
    BOOST_TEST(compare_wstr_nocase(u"Wall", u"wALL") == 0);
    BOOST_TEST(compare_wstr_nocase(u"\u0141\u00c4", u"\u0142\u00e4") == 0);
    BOOST_TEST(compare_wstr_nocase(u"ab", u"ABC") == -1);
    BOOST_TEST(compare_wstr_nocase(nullptr, u"x") == -1);
}

BOOST_AUTO_TEST_CASE(copies_and_emptiness_accept_null) {
    BOOST_TEST(!str_dup(nullptr));
    BOOST_TEST(!wstr_dup(nullptr));
    char* c = str_dup("abc");
    char16_t* w = wstr_dup(u"\u017c\u00f3\u0142w");
    BOOST_TEST(std::string(c) == "abc");
    BOOST_TEST(UnicodeString(w) == UnicodeString(u"\u017c\u00f3\u0142w"));
    // The copies are released with free, not delete[].
    std::free(c);
    std::free(w);
    BOOST_TEST(is_empty_cstr(nullptr));
    BOOST_TEST(is_empty_cstr(""));
    BOOST_TEST(!is_empty_cstr(" "));
    BOOST_TEST(is_empty_wstr(nullptr));
    BOOST_TEST(is_empty_wstr(u""));
    BOOST_TEST(!is_empty_wstr(u"x"));
}

// The size counts the terminating zero, so 4 bytes hold "abc". A null argument ends the list
// early, and what follows it is left out.
BOOST_AUTO_TEST_CASE(concat_texts_stays_inside_the_buffer) {
    char small[4];
    BOOST_TEST(std::string(concat_texts(small, sizeof small, "ab", "cd", nullptr)) == "abc");
    char guarded[8];
    std::memset(guarded, 'x', sizeof guarded);
    concat_texts(guarded, 5, "abcdefgh", "ij");
    BOOST_TEST(std::string(guarded) == "abcd");
    // With a size of 5 the helper may write indexes 0 to 4; index 5 is the first byte beyond them.
    BOOST_TEST(guarded[5] == 'x');
    char big[32];
    BOOST_TEST(std::string(concat_texts(big, sizeof big, "KV", "_", "FILE", nullptr, "ignored")) ==
               "KV_FILE");
    BOOST_TEST(std::string(concat_texts(big, sizeof big)) == "");
}

BOOST_DATA_TEST_CASE(group_thousands_inserts_no_break_spaces, bdata::make(group_rows), row) {
    char buffer[64] = {};
    std::strcpy(buffer, row.input);
    BOOST_TEST(with_marks(group_thousands(buffer, row.width)) == std::string(row.expected));
    char16_t wide[64] = {};
    for (std::size_t i = 0; row.input[i]; ++i)
        wide[i] = static_cast<char16_t>(row.input[i]);
    std::string narrowed;
    for (const char16_t* p = group_thousands_w(wide, row.width); *p; ++p)
        narrowed += *p == 160 ? '_' : char(*p);
    BOOST_TEST(narrowed == std::string(row.expected));
}

BOOST_AUTO_TEST_CASE(parse_local_double_reads_the_users_format) {
    BOOST_TEST(parse_local_double(u"1.234,5", u',', u'.') == 1234.5L);
    BOOST_TEST(parse_local_double(u"1\u00a0234,25", u',', u'.') == 1234.25L);
    BOOST_TEST(parse_local_double(u"", u',', u'.') == 0.0L);
    BOOST_TEST(parse_local_double(u"abc", u',', u'.') == 0.0L);
    BOOST_TEST(parse_local_double(nullptr) == 0.0L);
    // Leading spaces are skipped and reading stops at the 'x', which leaves -2.5e3.
    BOOST_TEST(parse_local_double(u"  -2.5e3x", u'.', u',') == -2500.0L);
    {
        // The block ends the Polish settings before the last check, which reads a comma as the
        // thousands mark again.
        const Scoped_Format_Settings polish({u',', u'\u00a0'});
        BOOST_TEST(parse_local_double(u"12,75") == 12.75L);
    }
    BOOST_TEST(parse_local_double(u"1,000.5") == 1000.5L);
}

BOOST_AUTO_TEST_SUITE_END()
