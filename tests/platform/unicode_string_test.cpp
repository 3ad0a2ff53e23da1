#include "platform/exception.h"
#include "platform/unicode_string.h"

#include <boost/test/unit_test.hpp>

BOOST_AUTO_TEST_SUITE(unicode_string)

BOOST_AUTO_TEST_CASE(utf8_round_trip_keeps_every_plane) {
    const std::string text = "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80";
    UnicodeString u = UnicodeString::from_utf8(text);
    BOOST_TEST(u.length() == 12); // the emoji takes two code units
    BOOST_TEST(u.to_utf8() == text);
}

BOOST_AUTO_TEST_CASE(invalid_utf8_becomes_replacement_characters) {
    UnicodeString u = UnicodeString::from_utf8("a\xC3");
    BOOST_TEST(u.length() == 2);
    BOOST_TEST((u.at(1) == u'\uFFFD'));
    BOOST_TEST((UnicodeString::from_utf8("\xC0\xAF").at(0) == u'\uFFFD')); // overlong '/'
}

BOOST_AUTO_TEST_CASE(positions_count_from_one) {
    UnicodeString s(u"abcabc");
    BOOST_TEST(s.pos(UnicodeString(u"ca")) == 3);
    BOOST_TEST(s.pos(UnicodeString(u"x")) == 0);
    BOOST_TEST(s.pos(UnicodeString()) == 0);
    BOOST_TEST(s.sub_string(2, 3) == UnicodeString(u"bca"));
    BOOST_TEST(s.sub_string(5, 10) == UnicodeString(u"bc"));
    BOOST_TEST(s.sub_string(0, 2) == UnicodeString(u"a"));
    BOOST_TEST(s.sub_string(7, 1).is_empty());
}

BOOST_AUTO_TEST_CASE(case_and_trim_cover_polish_letters) {
    UnicodeString s(u"  \t\u0105\u0107\u0119\u0142\u0144\u00F3\u015B\u017A\u017C x\n");
    BOOST_TEST(s.trim().upper_case() == UnicodeString(u"\u0104\u0106\u0118\u0141\u0143\u00D3\u015A\u0179\u017B X"));
    BOOST_TEST(UnicodeString(u"IfcWall").equals_ic(UnicodeString(u"IFCWALL")));
    BOOST_TEST(UnicodeString(u"a\\N b\\n").replace_all(UnicodeString(u"\\n"), UnicodeString(u"|"), true) ==
               UnicodeString(u"a| b|"));
}

BOOST_AUTO_TEST_CASE(exception_carries_its_message_as_utf8) {
    try {
        throw Exception(UnicodeString(u"b\u0142\u0105d"));
    } catch (const std::exception& e) {
        BOOST_TEST(std::string(e.what()) == "b\xC5\x82\xC4\x85" "d");
    }
}

BOOST_AUTO_TEST_SUITE_END()
