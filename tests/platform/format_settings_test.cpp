/*
 * Checks that loading number separators from the locale replaces only those the locale defines,
 * and that a scoped change of the shared settings ends with its block.
 */
#include "platform/format_settings.h"

#include <boost/test/unit_test.hpp>

#include <clocale>

BOOST_AUTO_TEST_SUITE(format_settings_record)

BOOST_AUTO_TEST_CASE(c_locale_gives_a_point_and_keeps_the_thousand_separator) {
    // Starting from a comma shows that the load really sets the point; the guard also undoes the
    // load when the case ends.
    const Scoped_Format_Settings scoped({u',', u'\u00a0'});
    std::setlocale(LC_NUMERIC, "C");
    load_format_settings_from_locale();
    BOOST_TEST(int(format_settings().decimal_separator) == '.');
    BOOST_TEST(int(format_settings().thousand_separator) == 0xA0); // the C locale has none
}

BOOST_AUTO_TEST_CASE(scoped_settings_are_restored) {
    const Format_Settings before = format_settings();
    {
        const Scoped_Format_Settings scoped({u',', u'.'});
        BOOST_TEST(int(format_settings().decimal_separator) == ',');
    }
    BOOST_TEST(int(format_settings().decimal_separator) == int(before.decimal_separator));
}

BOOST_AUTO_TEST_SUITE_END()
