/*
 * Pins the text hashes to fixed values and checks which characters each one folds, skips or
 * widens. For "abc" the low 32 bits of the 64-bit result, 439c2f4b, equal the name hash.
 */
#include "core/hashes.h"

#include <boost/test/unit_test.hpp>

BOOST_AUTO_TEST_SUITE(hashes)

BOOST_AUTO_TEST_CASE(abc_gives_the_worked_values) {
    BOOST_TEST(hash64_cstr("abc") == 0xfb2e14ee439c2f4bull);
    BOOST_TEST(hash64_wstr(u"abc") == 0xfb2e14ee439c2f4bull);
    BOOST_TEST(hash_name_w(u"abc") == 0x439c2f4bu);
}

// 183 is the middle dot. Text made up only of skipped characters hashes like empty or null text,
// to the offset basis.
BOOST_AUTO_TEST_CASE(name_hash_ignores_case_blanks_and_middle_dots) {
    const char16_t spaced[] = {u' ', u'A', u' ', u'b', 183, u'C', 0};
    BOOST_TEST(hash_name_w(spaced) == 0x439c2f4bu);
    BOOST_TEST(hash_name_w(u"\t\n a\r\nBC") == 0x439c2f4bu);
    BOOST_TEST(hash_name_w(u"") == fnv_offset_basis_32);
    BOOST_TEST(hash_name_w(u"   ") == fnv_offset_basis_32);
    BOOST_TEST(hash_name_w(nullptr) == fnv_offset_basis_32);
}

// The last step is an XOR, so the results differ exactly as the operands do: 0xFFFFFFFFFFFFFFE9 ^
// 0xE9 = 0xFFFFFFFFFFFFFF00.
BOOST_AUTO_TEST_CASE(high_bytes_are_sign_extended_and_code_units_are_not) {
    BOOST_TEST(hash64_cstr("\xE9") == 0xff7ee296faf3a2f6ull);
    const char16_t e_acute[] = {0xE9, 0};
    BOOST_TEST((hash64_cstr("\xE9") ^ hash64_wstr(e_acute)) == 0xffffffffffffff00ull);
}

BOOST_AUTO_TEST_CASE(case_insensitive_hash_lowers_latin_letters) {
    const char16_t upper[] = {u'W', 0xC4, u'L', 0x141, 0};
    const char16_t lower[] = {u'w', 0xE4, u'l', 0x142, 0};
    BOOST_TEST(hash_nocase_w_from(7, upper) == hash_nocase_w_from(7, lower));
    // Unlike hash_name_w, this hash counts blanks.
    BOOST_TEST(hash_nocase_w_from(7, u" a") != hash_nocase_w_from(7, u"a"));
}

BOOST_AUTO_TEST_CASE(null_text_leaves_hash_unchanged) {
    BOOST_TEST(hash64_cstr_from(12345, nullptr) == 12345u);
    BOOST_TEST(hash64_wstr_from(12345, nullptr) == 12345u);
    BOOST_TEST(hash_nocase_w_from(9, nullptr) == 9u);
    BOOST_TEST(hash_step(fnv_offset_basis_32, 'a') == 0x050c5d7eu);
}

BOOST_AUTO_TEST_SUITE_END()
