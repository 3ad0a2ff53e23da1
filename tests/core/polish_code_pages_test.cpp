/*
 * Checks the conversions from UTF-8 and ISO 8859-2 to Windows-1250 byte by byte, then the two
 * lookup tables between the single-byte code pages. The UTF-8 texts pass through one helper that
 * gives the converter a buffer of its own and copies the result out. Some literals are split after
 * a hex escape, because the escape would take in a following letter from a to f.
 */
#include "core/polish_code_pages.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>
#include <string>

namespace bdata = boost::unit_test::data;

namespace {

struct Utf8_Row {
    const char* input;
    const char* expected;
};

std::ostream& operator<<(std::ostream& os, const Utf8_Row& row) {
    // The bytes are shown in hex since they need not be valid text; the mask removes the sign
    // extension of a negative char.
    for (const char* p = row.input; *p; ++p)
        os << std::hex << (static_cast<unsigned>(*p) & 0xFF) << ' ';
    return os;
}

std::string converted(const char* input) {
    std::string s(input);
    // The result is copied into the returned string before s, whose buffer was converted, goes
    // away.
    return utf8_to_w1250(s.data());
}

// An unknown pair or a lead byte without its continuation becomes one question mark, and the byte
// after it is kept. At the end of the text a lone C5 or an E2 80 is dropped, but a lone E2 stays.
const Utf8_Row utf8_rows[] = {
    {"10\xC2\xB0x", "10\xB0x"},
    {"\xE2\x82\xAC", "\xE2\x82\xAC"}, // the euro sign is copied as it is
    {"a\xC2\xA0"
     "b",
     "a b"},
    {"\xC2\xB7", "\xB7"},
    {"\xE2\x80\x93-\xE2\x80\x9D", "--\""},
    {"\xCB\x87\xCB\x99", "\xA1\xFF"},
    {"\xC4\x8A\xC5\x90", "\xFF\xFF"},
    {"\xC6\xC5\x82", "\xC6\xB3"}, // C6 takes only its lead byte
    {"\xC3\xA4x", "?x"},          // unknown pair: one byte per letter
    {"\xC2\xA9"
     "ab",
     "?ab"}, // no byte after the pair is lost
    {"\xE2\x80\x99s", "?s"},
    {"\xC4"
     "a",
     "?a"},           // lead without a continuation byte
    {"ab\xC5", "ab"}, // cut short by the end
    {"ab\xE2\x80", "ab"},
    {"ab\xE2", "ab\xE2"},
    {"", ""},
};

} // namespace

BOOST_AUTO_TEST_SUITE(polish_code_pages)

BOOST_AUTO_TEST_CASE(polish_pangram_converts_to_windows_1250) {
    const std::string result = converted("Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9B"
                                         "l\xC4\x85 ja\xC5\xBA\xC5\x84");
    BOOST_TEST(result == "Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1");
    // Nine of the letters take two bytes each in UTF-8, so 26 bytes shrink to 17.
    BOOST_TEST(result.size() == 17u);
    BOOST_TEST(converted("\xC4\x84\xC4\x86\xC4\x98\xC5\x81\xC5\x83\xC3\x93\xC5\x9A\xC5\xB9\xC5\xBB") ==
               "\xA5\xC6\xCA\xA3\xD1\xD3\x8C\x8F\xAF");
}

BOOST_DATA_TEST_CASE(utf8_sequences_give_one_byte_each, bdata::make(utf8_rows), row) {
    BOOST_TEST(converted(row.input) == std::string(row.expected));
}

BOOST_AUTO_TEST_CASE(iso_8859_2_moves_only_the_polish_letters) {
    std::string iso = "\xA1\xA6\xAC\xB1\xB6\xBC\xA9\xE6\xB3"
                      "a";
    BOOST_TEST(std::string(iso2_to_w1250(iso.data())) == "\xA5\x8C\x8F\xB9\x9C\x9F\xA9\xE6\xB3"
                                                         "a");
    BOOST_TEST(iso2_to_w1250(nullptr) == static_cast<char*>(nullptr));
    BOOST_TEST(utf8_to_w1250(nullptr) == static_cast<char*>(nullptr));
}

BOOST_AUTO_TEST_CASE(the_tables_swap_six_letters_and_keep_every_other_byte) {
    int moved_to_w1250 = 0;
    int moved_to_iso2 = 0;
    for (int c = 0; c < 256; ++c) {
        moved_to_w1250 += iso2_to_w1250_table[c] != c ? 1 : 0;
        moved_to_iso2 += w1250_to_iso2_table[c] != c ? 1 : 0;
    }
    // The other 250 entries must map to themselves.
    BOOST_TEST(moved_to_w1250 == 6);
    BOOST_TEST(moved_to_iso2 == 6);
    for (unsigned char w1250 : {0xA5, 0x8C, 0x8F, 0xB9, 0x9C, 0x9F})
        BOOST_TEST(int(iso2_to_w1250_table[w1250_to_iso2_table[w1250]]) == int(w1250));
}

BOOST_AUTO_TEST_SUITE_END()
