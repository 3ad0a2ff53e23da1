/*
 * Checks a string class that tells a null string from an empty one, manages its own buffer, and
 * holds text in the system's 8-bit code page. Tests compare length, capacity and bytes after each
 * change, and convert from and to UTF-16.
 */
#include "core/kv_str.h"
#include "platform/unicode_string.h"

#include <boost/test/unit_test.hpp>

BOOST_AUTO_TEST_SUITE(kv_str)

BOOST_AUTO_TEST_CASE(null_string_reads_as_empty_and_stays_null_on_empty_assign) {
    KvStr s;
    BOOST_TEST(s.is_null());
    BOOST_TEST(std::string(s.c_str()).empty());
    s.assign("");
    BOOST_TEST(s.is_null());
    s.append_char('\0');
    BOOST_TEST(s.is_null());
    BOOST_TEST(s.same_as(nullptr));
    BOOST_TEST(!s.equals(nullptr));
    BOOST_TEST(s.equals(""));
    BOOST_TEST(!s.ends_with_nocase(""));
}

BOOST_AUTO_TEST_CASE(appending_grows_and_keeps_the_text_terminated) {
    KvStr s;
    s.append("ab");
    BOOST_TEST(s.view() == "ab");
    for (int i = 0; i < 100; ++i)
        s.append_char('x');
    s.append_bytes("yz", 2);
    // Two, one hundred and two more characters make 104; capacity must exceed that to hold the
    // terminator.
    BOOST_TEST(s.length() == 104);
    BOOST_TEST(s.capacity() > s.length());
    BOOST_TEST(s.c_str()[104] == '\0');
    // The source lies in the very buffer that may have to grow, so it must stay readable until
    // copied.
    s.append(s.c_str()); // its own text
    BOOST_TEST(s.length() == 208);
    // Clearing leaves an empty string that is not null; only free goes back to null.
    s.clear();
    BOOST_TEST(!s.is_null());
    BOOST_TEST(s.length() == 0);
    s.free();
    BOOST_TEST(s.is_null());
}

BOOST_AUTO_TEST_CASE(counted_assign_and_set_length) {
    KvStr s;
    // The count includes the terminator, so 4 keeps three characters.
    s.assign_counted("hello", 4);
    BOOST_TEST(s.view() == "hel");
    s.assign_counted("x", 0);
    BOOST_TEST(s.length() == 0);
    s.set_length(5);
    BOOST_TEST(s.length() == 5);
    BOOST_TEST(s.c_str()[4] == '\0');
    s.reserve(100);
    BOOST_TEST(s.capacity() == 100);
    BOOST_TEST(s.length() == 5);
}

BOOST_AUTO_TEST_CASE(comparisons_fold_case_of_the_system_code_page) {
    KvStr polish;
    // These code page bytes hold only where the system code page is a Polish one with 0xAF for the
    // first letter.
    polish.assign_w(u"\u017B\u00F3\u0142w.IFC");
    BOOST_TEST(polish.length() == 8); // one byte per letter
    BOOST_TEST(polish.c_str()[0] == '\xAF');
    BOOST_TEST(UnicodeString(utf16_from_system_8bit(polish.view())) ==
               UnicodeString(u"\u017B\u00F3\u0142w.IFC"));
    KvStr lower;
    lower.assign_w(u"\u017C\u00F3\u0142w.ifc");
    BOOST_TEST(polish.compare_nocase(lower.c_str()) == 0);
    BOOST_TEST(polish.compare(lower.c_str()) != 0);
    BOOST_TEST(polish.ends_with_nocase(".Ifc"));
    BOOST_TEST(!polish.ends_with_nocase("x.ifc"));
    BOOST_TEST(KvStr("a").compare("b") < 0);
    BOOST_TEST(KvStr("b").compare(nullptr) > 0);
    BOOST_TEST(system_8bit_from_utf16(u"\u4E00") == "?");
}

BOOST_AUTO_TEST_CASE(copies_are_deep) {
    KvStr a("one");
    KvStr b = a;
    b.append("two");
    BOOST_TEST(a.view() == "one");
    BOOST_TEST(b.view() == "onetwo");
    KvStr c = std::move(b);
    BOOST_TEST(b.is_null());
    BOOST_TEST(c.view() == "onetwo");
}

BOOST_AUTO_TEST_SUITE_END()
