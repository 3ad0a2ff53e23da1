// The built-in self-tests of value formatting, in the form the entity unit
// registers them: two suites of plain cases of non-fatal checks.
#include "model/registry/ifc_struct_entity.h"

#include <boost/test/unit_test.hpp>

#include <string>

// The expected texts pin the shortest form, without padding zeros: std::to_string would give
// "0.000000" for the first check.
BOOST_AUTO_TEST_SUITE(test_to_string)

BOOST_AUTO_TEST_CASE(test_double) {
    BOOST_CHECK_EQUAL(to_string((double)0), "0");
    BOOST_CHECK_EQUAL(to_string((double)0.0), "0");
    // The minus negates the integer 0 before the cast, so the value is plain 0.0, not the
    // floating-point negative zero.
    BOOST_CHECK_EQUAL(to_string((double)-0), "0");
    BOOST_CHECK_EQUAL(to_string((double)1), "1");
    BOOST_CHECK_EQUAL(to_string((double)-1), "-1");
    BOOST_CHECK_EQUAL(to_string((double)1.1), "1.1");
    BOOST_CHECK_EQUAL(to_string((double)-1.1), "-1.1");
    BOOST_CHECK_EQUAL(to_string((double)0.1), "0.1");
    BOOST_CHECK_EQUAL(to_string((double)(2 + 2)), "4");
}

BOOST_AUTO_TEST_CASE(test_int) {
    BOOST_CHECK_EQUAL(to_string((int)0), "0");
    // The double literal is cut to int before the call, so this too formats an integer.
    BOOST_CHECK_EQUAL(to_string((int)0.0), "0");
    BOOST_CHECK_EQUAL(to_string((int)-0), "0");
    BOOST_CHECK_EQUAL(to_string((int)1), "1");
    BOOST_CHECK_EQUAL(to_string((int)-1), "-1");
    BOOST_CHECK_EQUAL(to_string((int)(2 - 2)), "0");
}

BOOST_AUTO_TEST_CASE(test_string) {
    BOOST_CHECK_EQUAL(to_string("Ala"), "Ala");
    BOOST_CHECK_EQUAL(to_string(""), "");
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(test_to_wstring)

BOOST_AUTO_TEST_CASE(test_double) {
    // BOOST_CHECK needs only the comparison; BOOST_CHECK_EQUAL would also have to print both
    // sides, and standard narrow streams do not print char16_t text.
    BOOST_CHECK(to_wstring((double)0) == u"0");
    BOOST_CHECK(to_wstring((double)0.0) == u"0");
    BOOST_CHECK(to_wstring((double)-0) == u"0");
    BOOST_CHECK(to_wstring((double)1) == u"1");
    BOOST_CHECK(to_wstring((double)-1) == u"-1");
    BOOST_CHECK(to_wstring((double)1.1) == u"1.1");
    BOOST_CHECK(to_wstring((double)-1.1) == u"-1.1");
    BOOST_CHECK(to_wstring((double)0.1) == u"0.1");
    BOOST_CHECK(to_wstring((double)(2 + 2)) == u"4");
    // Six significant digits are kept, as with %g: 1234567 has exponent 6, too large for plain
    // notation at that precision, so 1.234567 rounds to 1.23457 and the exponent follows.
    BOOST_CHECK(to_string(1234567.0) == "1.23457e+06");
}

BOOST_AUTO_TEST_SUITE_END()
