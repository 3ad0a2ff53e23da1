/*
 * Checks the rounding functions and the functions that turn numbers into text against fixed inputs
 * and expected results. Two tables of rows feed data-driven cases, and the other cases call the
 * functions directly. A case that expects a decimal comma installs its settings through a scope
 * object, which must stay alive for the calls it covers; the rest expect a dot. Texts are copied
 * into string objects before they are compared, since format_fixed reuses its buffers; only the
 * case that tests this reuse keeps the raw pointer.
 */
#include "core/number_format.h"
#include "platform/format_settings.h"
#include "platform/unicode_string.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>

namespace bdata = boost::unit_test::data;

namespace {

struct Round_Row {
    double x;
    double step;
    double expected;
};

// Boost.Test prints the row through this operator when a check fails, so a row type needs one.
std::ostream& operator<<(std::ostream& os, const Round_Row& r) {
    return os << r.x << " to " << r.step;
}

// Halves go away from zero, so -2.5 becomes -3. The doubles nearest to 0.285 and 1.005 lie just
// below those decimals, so rounding their exact values would give 0.28 and 1.00; the rows demand
// 0.29 and 1.01. With a step of 0.5, 7.3 is 14.6 steps, which rounds to 15 steps, or 7.5.
const Round_Row round_rows[] = {
    {-2.5, 1, -3}, {2.5, 1, 3}, {0.285, 0.01, 0.29}, {1.005, 0.01, 1.01}, {-0.004, 0.01, 0}, {7.3, 0.5, 7.5},
};

// The first sign is the decimal sign. The expected texts group thousands with a no-break space,
// not with the dot given second.
const Format_Settings comma = {u',', u'.'};

UnicodeString w(const char16_t* s) {
    return UnicodeString(s);
}

} // namespace

BOOST_AUTO_TEST_SUITE(number_format)

BOOST_DATA_TEST_CASE(rounding_biases_halves_up_away_from_zero, bdata::make(round_rows), row) {
    BOOST_TEST(rounded_to_step(row.x, row.step) == row.expected, boost::test_tools::tolerance(1e-12));
}

BOOST_AUTO_TEST_CASE(decimals_round_with_the_step_table) {
    BOOST_TEST(round_to_decimals(0.285, 2) == 0.29, boost::test_tools::tolerance(1e-12));
    double x = 1.23456789;
    round_to_decimals_in_place(x, 6);
    BOOST_TEST(x == 1.234568, boost::test_tools::tolerance(1e-12));
    BOOST_TEST(round_to_decimals(2.6, -1) == 3.0); // clamped to 0 decimals
}

BOOST_AUTO_TEST_CASE(amount_groups_thousands_and_localises) {
    Scoped_Format_Settings scope(comma);
    // An amount this small gives an empty text, while -0.001 in zero_rows still prints as 0.00.
    BOOST_TEST(std::string(format_amount(0.0005)).empty());
    // A hex escape takes in every hex digit after it, so the literal is split to keep 234 out of
    // the escape.
    BOOST_TEST(std::string(format_amount(1234.5)) == "1\xA0"
                                                     "234,50");
    BOOST_TEST(std::string(format_amount(-1234567.891)) == "-1\xA0"
                                                           "234\xA0"
                                                           "567,89");
    BOOST_TEST(std::string(format_amount(2e18)).find('e') != std::string::npos);
}

BOOST_AUTO_TEST_CASE(decimals_format_the_rounded_value) {
    BOOST_TEST(std::string(format_decimals(0, 2)).empty());
    BOOST_TEST(std::string(format_decimals(0.285, 2)) == "0.29");
    BOOST_TEST(std::string(format_decimals(12345.6, 0)) == "12\xA0"
                                                           "346");
}

BOOST_AUTO_TEST_CASE(trimmed_decimals_cut_at_most_n_minus_min_zeros) {
    Scoped_Format_Settings scope(comma);
    BOOST_TEST(w(format_decimals_trimmed(2.5, 6, 0)) == w(u"2,5"));
    BOOST_TEST(w(format_decimals_trimmed(3.0, 6, 0)) == w(u"3"));
    // Six decimals give 1,250000; at most 6 - 3 = 3 zeros may go, which leaves 1,250.
    BOOST_TEST(w(format_decimals_trimmed(1.25, 6, 3)) == w(u"1,250"));
    BOOST_TEST(w(format_decimals_trimmed(1234.0, 6, 0)) == w(u"1\u00A0"
                                                             u"234"));
    // Written out, 1e60 has 61 digits, so the length limit and the e together demand exponent
    // form.
    const UnicodeString huge = w(format_decimals_trimmed(-1e60, 6, 0));
    BOOST_TEST(huge.length() < 50);
    BOOST_TEST(huge.pos(u'e') > 0);
}

BOOST_AUTO_TEST_CASE(fixed_never_prints_a_negative_zero) {
    BOOST_TEST(std::string(format_fixed(-0.001, 2, false, false)) == "0.00");
    BOOST_TEST(std::string(format_fixed(-0.006, 2, false, false)) == "-0.01");
    BOOST_TEST(std::string(format_fixed(1234.5, 1, true, false)) == "1\xA0"
                                                                    "234.5");
    const std::string huge = format_fixed(1e300, 6, true, false);
    BOOST_TEST(huge.size() <= 100u);
    BOOST_TEST(huge.find('e') != std::string::npos);
}

// A negative zero (a coordinate of -0., an elevation computed as -0.0) and a small negative value
// that rounds to zero showed as "-0" in the properties and everywhere else a number is shown.
struct Zero_Row {
    const char* name;
    std::string (*format)(double);
    double x;
    std::string expected;
};
std::ostream& operator<<(std::ostream& os, const Zero_Row& r) {
    return os << r.name << " of " << r.x;
}
std::string narrow(const char16_t* s) {
    return UnicodeString(s).to_utf8();
}
// The rows named "a value" guard the other side: -1e-6 still shows at six decimals and must keep
// its sign, while -1e-9 rounds to zero and must lose it.
const Zero_Row zero_rows[] = {
    {"trimmed", [](double x) { return narrow(format_decimals_trimmed(x, 6, 0)); }, -0.0, "0"},
    {"trimmed", [](double x) { return narrow(format_decimals_trimmed(x, 6, 0)); }, -1e-9, "0"},
    {"trimmed, kept decimals", [](double x) { return narrow(format_decimals_trimmed(x, 3, 3)); }, -1e-9,
     "0.000"},
    {"trimmed, a value", [](double x) { return narrow(format_decimals_trimmed(x, 6, 0)); }, -1e-6,
     "-0.000001"},
    {"g15", [](double x) { return std::string(format_g15(x, false)); }, -0.0, "0"},
    {"g15, a value", [](double x) { return std::string(format_g15(x, false)); }, -1e-300, "-1e-300"},
    {"decimals", [](double x) { return std::string(format_decimals(x, 2)); }, -0.001, "0.00"},
    {"amount", [](double x) { return std::string(format_amount(x)); }, -0.001, "0.00"},
    {"rounded, printed",
     [](double x) {
         char text[64];
         // printf writes a negative zero as -0.00, so this row passes only if round_to_decimals
         // itself returns a zero without the sign.
         std::snprintf(text, sizeof text, "%.2f", round_to_decimals(x, 2));
         return std::string(text);
     },
     -0.004, "0.00"},
    {"drop_sign_of_zero",
     [](double x) {
         char text[64];
         std::snprintf(text, sizeof text, "%.3e", x);
         return std::string(drop_sign_of_zero(text));
     },
     -0.0, "0.000e+00"},
    {"drop_sign_of_zero, infinity",
     [](double x) {
         char text[64];
         std::snprintf(text, sizeof text, "%f", x);
         return std::string(drop_sign_of_zero(text));
     },
     -HUGE_VAL, "-inf"},
};

BOOST_DATA_TEST_CASE(a_value_that_rounds_to_zero_never_shows_as_a_negative_zero, bdata::make(zero_rows),
                     row) {
    BOOST_TEST(row.format(row.x) == row.expected);
}

BOOST_AUTO_TEST_CASE(small_formatters) {
    Scoped_Format_Settings scope(comma);
    BOOST_TEST(w(format_int(-42)) == w(u"-42"));
    BOOST_TEST(std::string(format_g15(0.1, true)) == "0,1");
    BOOST_TEST(std::string(format_g15(0.1, false)) == "0.1");
    BOOST_TEST(count_decimals(u"12,345") == 3);
    BOOST_TEST(count_decimals(u"1.5") == 1);
    // Nine digits follow the comma, but the count stops at 6.
    BOOST_TEST(count_decimals(u"1,123456789") == 6);
    BOOST_TEST(count_decimals(u"15") == 0);
}

BOOST_AUTO_TEST_CASE(results_live_in_a_ring_of_twenty_buffers) {
    const char* first = format_fixed(1, 0, false, false);
    // The first call took one buffer and these calls take the 19 others, so the call after the
    // loop writes over the first text. A caller may use a result only until the ring comes round.
    for (int i = 0; i < format_ring_size - 1; ++i)
        BOOST_TEST(format_fixed(2, 0, false, false) != first);
    BOOST_TEST(format_fixed(3, 0, false, false) == first); // the 21st call
    BOOST_TEST(std::string(first) == "3");
}

BOOST_AUTO_TEST_SUITE_END()
