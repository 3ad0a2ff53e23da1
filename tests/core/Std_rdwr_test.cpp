/*
 * Checks the raw write helpers through a memory image opened on a temporary path: the bytes they
 * leave, and that they report failure for a bad handle or null data.
 */
#include "core/Std_rdwr.h"
#include "core/kv_file.h"
#include "platform/folders.h"

#include <boost/test/unit_test.hpp>

#include <cstring>

BOOST_AUTO_TEST_SUITE(std_rdwr)

BOOST_AUTO_TEST_CASE(raw_writes_land_little_endian_in_a_memory_image) {
    UnicodeString path;
    BOOST_TEST_REQUIRE(make_temp_file(UnicodeString(u"kvtest"), path));
    const int h = kvfh_open(path, kvfh_mode_empty_image, kvfl_read_write | kvfl_temporary);
    BOOST_TEST_REQUIRE(h >= 0);
    BOOST_TEST(std_write_int(h, 0x01020304));
    BOOST_TEST(std_write_int(h, -2));
    BOOST_TEST(std_write_bytes(h, "KV", 2));
    BOOST_TEST(!std_write_bytes(h, nullptr, 2));
    BOOST_TEST(std_write_bytes(h, "", 0));
    // Only the successful writes count, 4 + 4 + 2 bytes; the refused null and the empty write add
    // nothing.
    BOOST_TEST(kvfh_size(h) == 10u);
    // Lowest byte first; -2 is 0xFFFFFFFE, so its FE leads.
    const unsigned char expected[10] = {4, 3, 2, 1, 0xFE, 0xFF, 0xFF, 0xFF, 'K', 'V'};
    BOOST_TEST(std::memcmp(kvfh_data_at(h, 0), expected, sizeof expected) == 0);
    kvfh_close(h);
}

BOOST_AUTO_TEST_CASE(writes_to_a_bad_handle_fail) {
    BOOST_TEST(!std_write_int(-1, 5));
    BOOST_TEST(!std_write_bytes(12345, "x", 1));
}

BOOST_AUTO_TEST_SUITE_END()
