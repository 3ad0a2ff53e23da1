// The built-in self-tests of value formatting, in the form the entity unit
// registers them: two suites of plain cases of non-fatal checks.
#include "model/registry/ifc_struct_entity.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>
#include <string>

namespace bdata = boost::unit_test::data;

BOOST_AUTO_TEST_SUITE(test_to_string)

BOOST_AUTO_TEST_CASE(test_double) {
    BOOST_CHECK_EQUAL(to_string((double)0), "0");
    BOOST_CHECK_EQUAL(to_string((double)0.0), "0");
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
    BOOST_CHECK(to_wstring((double)0) == u"0");
    BOOST_CHECK(to_wstring((double)0.0) == u"0");
    BOOST_CHECK(to_wstring((double)-0) == u"0");
    BOOST_CHECK(to_wstring((double)1) == u"1");
    BOOST_CHECK(to_wstring((double)-1) == u"-1");
    BOOST_CHECK(to_wstring((double)1.1) == u"1.1");
    BOOST_CHECK(to_wstring((double)-1.1) == u"-1.1");
    BOOST_CHECK(to_wstring((double)0.1) == u"0.1");
    BOOST_CHECK(to_wstring((double)(2 + 2)) == u"4");
    BOOST_CHECK(to_string(1234567.0) == "1.23457e+06");
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(value_formatting)

struct Precision_Row {
    double value;
    int precision;
    const char* text;
};

std::ostream& operator<<(std::ostream& out, const Precision_Row& row) {
    return out << row.value << " at precision " << row.precision;
}

const Precision_Row precision_rows[] = {
    {1.23456789, -1, "1.23457"},   {1.23456789, 0, "1.23457"},         {1.5, 0, "1.5"},
    {1234567.0, 0, "1.23457e+06"}, {0.000123456789, 0, "0.000123457"}, {1.23456789, 1, "1"},
    {1.23456789, 3, "1.23"},       {1.23456789, 10, "1.23456789"},     {-2.5, 0, "-2.5"},
};

BOOST_DATA_TEST_CASE(precision_zero_keeps_six_significant_digits, bdata::make(precision_rows), row) {
    BOOST_TEST(to_string(row.value, row.precision) == row.text);
    const std::string narrow(row.text);
    BOOST_TEST((to_wstring(row.value, row.precision) == std::u16string(narrow.begin(), narrow.end())));
}

BOOST_AUTO_TEST_SUITE_END()
