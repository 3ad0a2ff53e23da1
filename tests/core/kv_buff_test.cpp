/*
 * Writes values into a KvBuff that owns its bytes, then attaches a second KvBuff to them and reads
 * the values back in the same order. Short input, missing terminators and writes to a view must
 * throw and leave the content and the read position as they were. Kv_Record_Block is held to the
 * bytes a plain buffer gives, save and load pass blocks through a file image in memory, and
 * Kv_Dyn_Buff must grow exactly. An attached or loaded buffer only points at bytes kept elsewhere,
 * so their holder has to outlive it.
 */
#include "core/kv_buff.h"
#include "core/kv_file.h"
#include "core/kv_str.h"

#include <boost/test/unit_test.hpp>

#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

namespace {

std::vector<std::uint8_t> bytes_of(const KvBuff& b) {
    return {b.data(), b.data() + b.size()};
}

} // namespace

BOOST_AUTO_TEST_SUITE(kv_buff)

BOOST_AUTO_TEST_CASE(values_are_little_endian_and_untagged) {
    // The widths add up to 1 + 2 + 4 + 8 + 4 + 8 = 27 bytes with no padding between them. 0x12345
    // keeps 0x2345 and is stored as 45 23; -2.5 is C004000000000000 in hexadecimal, so its only
    // non-zero bytes, 04 and C0, come last.
    KvBuff b;
    b.write_bool(true);
    b.write_short(0x12345); // only the low 16 bits
    b.write_int(-2);
    b.write_int64(0x0102030405060708LL);
    b.write_float(1.0f);
    b.write_double(-2.5);
    const std::vector<std::uint8_t> expected = {1, 0x45, 0x23, 0xFE, 0xFF, 0xFF, 0xFF, 8, 7, 6, 5, 4, 3,   2,
                                                1, 0,    0,    0x80, 0x3F, 0,    0,    0, 0, 0, 0, 4, 0xC0};
    BOOST_TEST(bytes_of(b) == expected, boost::test_tools::per_element());

    KvBuff r;
    r.attach(b.data(), b.size());
    BOOST_TEST(r.read_bool());
    BOOST_TEST(r.read_short() == 0x2345);
    BOOST_TEST(r.read_int() == -2);
    BOOST_TEST(r.read_int64() == 0x0102030405060708LL);
    BOOST_TEST(r.read_float() == 1.0f);
    BOOST_TEST(r.read_double() == -2.5);
    BOOST_TEST(r.remaining() == 0u);
}

BOOST_AUTO_TEST_CASE(texts_round_trip) {
    KvBuff b;
    b.write_cstr("abc");
    // A null text still writes its terminator, so the reader finds an empty text here and stays in
    // step with the fields that follow.
    b.write_cstr(nullptr);
    b.write_wstr(u"\u017C\u00F3\u0142w");
    b.write_unicodestring(UnicodeString(u"x"));
    b.write_counted_cstr("hello");
    b.write_counted_ansistring("");
    b.write_counted_wstr(u"ab");
    b.write_uint(77);

    KvBuff r;
    r.attach(b.data(), b.size());
    BOOST_TEST(std::strcmp(r.read_cstr(), "abc") == 0);
    BOOST_TEST(std::strcmp(r.read_cstr(), "") == 0);
    UnicodeString wide;
    r.read_unicodestring(wide);
    BOOST_TEST(wide == UnicodeString(u"\u017C\u00F3\u0142w"));
    BOOST_TEST(r.read_unicodestring_or(UnicodeString(u"d")) == UnicodeString(u"x"));
    KvStr hello;
    r.read_kvstr(hello);
    BOOST_TEST(hello.view() == "hello");
    r.read_kvstr(hello);
    BOOST_TEST(hello.length() == 0);
    // read_block steps over the count and returns a pointer to the bytes after it. For "ab" the
    // count is 6: two units of two bytes and a two-byte zero, so block[4] is the low byte of the
    // terminator. Reading 77 next proves that all 6 bytes were passed.
    const std::uint8_t* block = r.read_block();
    BOOST_TEST_REQUIRE(block != nullptr);
    BOOST_TEST(block[0] == 'a');
    BOOST_TEST(block[4] == 0);
    BOOST_TEST(r.read_uint() == 77u);
}

BOOST_AUTO_TEST_CASE(truncated_reads_throw_and_leave_the_position) {
    const std::uint8_t three[] = {1, 2, 3};
    KvBuff r;
    r.attach(three, 3);
    BOOST_TEST(r.read_int_or(7) == 7);
    BOOST_TEST(r.position() == three);
    BOOST_CHECK_THROW(r.read_int(), KvReadException);
    BOOST_CHECK_THROW(r.read_double(), KvReadException);
    // The length is checked before anything is copied, so the null destination is not written to.
    BOOST_CHECK_THROW(r.read_bytes(nullptr, 4), KvReadException);
    BOOST_CHECK_THROW(r.skip(4), KvReadException);
    BOOST_TEST(r.position() == three);
    BOOST_TEST(r.read_short_or(-1) == 0x0201);
    BOOST_TEST(r.read_byte() == 3);
    BOOST_CHECK_THROW(r.read_byte(), KvReadException);
    BOOST_TEST(r.read_double_or(1.5) == 1.5);
    BOOST_TEST(r.read_bool_or(true));
}

BOOST_AUTO_TEST_CASE(counts_past_the_end_throw) {
    const std::uint8_t block[] = {5, 0, 'a', 'b'};    // count 5, two bytes follow
    const std::uint8_t nested[] = {9, 0, 0, 0, 1, 2}; // count 9, two bytes follow
    const std::uint8_t no_zero[] = {'a', 'b', 'c'};
    const std::uint8_t odd_wide[] = {'a', 0, 'b'};
    KvBuff r;
    KvBuff inner;
    KvStr text;
    r.attach(block, sizeof block);
    // read_block_or throws here as well: its fallback does not cover a count that promises more
    // bytes than there are. read_kvstr_or, given the same bytes, does fall back, and it leaves the
    // position at the count.
    BOOST_CHECK_THROW(r.read_block(), KvReadException);
    BOOST_CHECK_THROW(r.read_block_or(nullptr), KvReadException);
    BOOST_CHECK_THROW(r.read_kvstr(text), KvReadException);
    BOOST_TEST(r.position() == block);
    r.read_kvstr_or(text, empty_kvstr());
    BOOST_TEST(text.length() == 0);
    BOOST_TEST(r.position() == block);
    r.attach(nested, sizeof nested);
    BOOST_CHECK_THROW(r.read_buffer(inner), KvReadException);
    BOOST_TEST(r.position() == nested);
    r.attach(no_zero, sizeof no_zero);
    BOOST_CHECK_THROW(r.read_cstr(), KvReadException);
    std::string ansi;
    BOOST_CHECK_THROW(r.read_ansistring(ansi), KvReadException);
    BOOST_CHECK_THROW(r.read_wstr(), KvReadException);
    r.attach(odd_wide, sizeof odd_wide);
    UnicodeString wide(u"kept");
    BOOST_CHECK_THROW(r.read_unicodestring(wide), KvReadException);
    BOOST_TEST(wide == UnicodeString(u"kept"));
}

BOOST_AUTO_TEST_CASE(null_and_empty_texts_have_their_sizes) {
    KvBuff b;
    b.write_counted_cstr(nullptr);
    BOOST_TEST(b.size() == 2u);
    b.write_wstr(u"");
    b.write_wstr(nullptr);
    BOOST_TEST(b.size() == 6u);
    KvBuff r;
    r.attach(b.data(), b.size());
    KvStr text;
    KvStr fallback("default");
    r.read_kvstr_or(text, fallback);
    BOOST_TEST(text.view() == "default");
    // An empty wide text reads as null rather than as a pointer to an empty string, though its two
    // zero bytes are still consumed. A caller has to test the pointer before using it.
    BOOST_TEST((r.read_wstr() == nullptr));
    BOOST_TEST((r.read_wstr() == nullptr));
    BOOST_TEST(r.remaining() == 0u);
    BOOST_TEST((r.read_wstr() == nullptr)); // at the end: null without moving
    // Running out exactly between two values counts as a missing value: nothing throws, the target
    // keeps its text and the _or form gives its fallback.
    UnicodeString kept(u"kept");
    r.read_unicodestring(kept);
    BOOST_TEST(kept == UnicodeString(u"kept"));
    BOOST_TEST(r.read_unicodestring_or(UnicodeString(u"d")) == UnicodeString(u"d"));
    BOOST_TEST(r.read_block_or_null() == nullptr);
}

BOOST_AUTO_TEST_CASE(counted_text_longer_than_its_count_is_refused) {
    KvBuff b;
    // The 16-bit count includes the terminator, so 65534 characters plus the zero give 65535, the
    // largest count it can hold. One character more would need 65536.
    const std::string longest(65534, 'x');
    b.write_counted_ansistring(longest);
    BOOST_TEST(b.size() == 2u + 65535u);
    BOOST_CHECK_THROW(b.write_counted_ansistring(longest + "x"), Exception);
    // The count of a wide text is in bytes: 32767 units plus the zero unit are 32768 * 2 = 65536,
    // one past the limit. The unchanged size below shows that a refused text leaves no count
    // behind.
    const std::u16string wide(32767, u'w');
    BOOST_CHECK_THROW(b.write_counted_wstr(wide.c_str()), Exception);
    BOOST_TEST(b.size() == 2u + 65535u);
}

BOOST_AUTO_TEST_CASE(nested_buffers_are_views) {
    KvBuff record;
    record.write_int(42);
    KvBuff empty;
    KvBuff outer;
    outer.write_buffer(record);
    outer.write_buffer(empty);
    BOOST_TEST(outer.size() == 12u);
    KvBuff r;
    r.attach(outer.data(), outer.size());
    KvBuff inner;
    BOOST_TEST(r.read_buffer(inner));
    // inner points straight into outer's storage, just past the count. It must not be used once
    // outer is destroyed or has grown into new storage.
    BOOST_TEST(!inner.owns());
    BOOST_TEST(inner.data() == outer.data() + 4);
    BOOST_TEST(inner.read_int() == 42);
    BOOST_TEST(!r.read_buffer(inner)); // the 4 zero bytes of the empty buffer
    BOOST_TEST(r.remaining() == 0u);
    BOOST_TEST(!r.read_buffer(inner)); // a missing count reads as 0
}

BOOST_AUTO_TEST_CASE(writing_to_a_view_throws_and_changes_nothing) {
    const std::uint8_t outside[] = {1, 2};
    KvBuff view;
    view.attach(outside, 2);
    BOOST_CHECK_THROW(view.write_int(1), KvReadException);
    BOOST_CHECK_THROW(view.write_byte(1), KvReadException);
    BOOST_CHECK_THROW(view.reserve(1), KvReadException);
    BOOST_TEST(view.size() == 2u);
    BOOST_TEST(outside[0] == 1);
}

BOOST_AUTO_TEST_CASE(texts_are_written_as_little_endian_units) {
    KvBuff b;
    b.write_wstr(u"\u017C\u4E2Da");
    b.write_counted_wstr(u"\u00F3");
    b.write_wstr(nullptr);
    const std::uint8_t expected[] = {0x7C, 0x01, 0x2D, 0x4E, 'a', 0, 0, 0, 4, 0, 0xF3, 0, 0, 0, 0, 0};
    BOOST_TEST_REQUIRE(b.size() == sizeof expected);
    BOOST_TEST(std::memcmp(b.data(), expected, sizeof expected) == 0);
}

BOOST_AUTO_TEST_CASE(clear_keeps_the_room_and_starts_again) {
    KvBuff b;
    for (int i = 0; i < 100; ++i)
        b.write_double(i);
    const std::uint32_t room = b.capacity();
    // Moves the read position to 8, so that clear has a position to reset as well as a size.
    BOOST_TEST(b.read_double() == 0.0);
    b.clear();
    BOOST_TEST(b.size() == 0u);
    BOOST_TEST(b.capacity() == room);
    BOOST_CHECK_THROW(b.read_byte(), KvReadException);
    b.write_int(7);
    BOOST_TEST(b.size() == 4u);
    BOOST_TEST(b.read_int() == 7);
    const std::uint8_t outside[] = {1, 2};
    KvBuff view;
    view.attach(outside, 2);
    BOOST_CHECK_THROW(view.clear(), KvReadException);
    BOOST_TEST(view.size() == 2u);
}

BOOST_AUTO_TEST_CASE(growth_keeps_content_and_read_position) {
    KvBuff b;
    b.write_int(5);
    // Leaves the read position at 4 before the storage grows. It has to survive as an offset,
    // because an address into storage that was given up would no longer be valid.
    BOOST_TEST(b.read_int() == 5);
    for (int i = 0; i < 10000; ++i)
        b.write_byte(static_cast<std::uint8_t>(i));
    for (int i = 0; i < 1000; ++i)
        b.write_double(i);
    BOOST_TEST(b.size() == 4u + 10000u + 8000u);
    BOOST_TEST(b.capacity() > b.size());
    BOOST_TEST(b.read_byte() == 0);
    // skip returns where the skipped bytes begin: 4 for the int and 1 for the byte just read give
    // offset 5. The position is then 10004, at the first double.
    BOOST_TEST(b.skip(9999) == b.data() + 5);
    BOOST_TEST(b.read_double() == 0.0);
    std::uint8_t* room = b.append(3, nullptr);
    BOOST_TEST(room == b.data() + 18004);
    BOOST_TEST(b.size() == 18007u);
}

// A block with its first room inside it writes what a plain buffer writes, however it leaves
// that room (a byte at a time, a large append, texts, a nested buffer) and whatever was read
// before; a view attached to it, or the end of its life, frees nothing it did not allocate
// (the sanitizers' build checks the frees).
BOOST_AUTO_TEST_CASE(record_block_writes_as_a_buffer_does_inside_its_room_and_past_it) {
    struct Case {
        const char* name;
        void (*write)(KvBuff&);
    };
    // Static so that the lambdas can use it without capturing it; a lambda with a capture would
    // not convert to the plain function pointer in Case.
    static const std::vector<std::uint8_t> big(3 * Kv_Record_Block::room_bytes, 0xA5);
    const Case cases[] = {
        {"nothing", [](KvBuff&) {}},
        {"a few values", [](KvBuff& b) {
             b.write_uint(7);
             b.write_double(1.5);
             b.write_wstr(u"name");
         }},
        {"bytes one by one to the room's end and past it", [](KvBuff& b) {
             for (std::uint32_t i = 0; i < Kv_Record_Block::room_bytes + 3; ++i)
                 b.write_byte(static_cast<std::uint8_t>(i));
         }},
        {"one append larger than the room", [](KvBuff& b) { b.write_bytes(big.data(), static_cast<int>(big.size())); }},
        {"the room filled exactly, then a value", [](KvBuff& b) {
             b.append(Kv_Record_Block::room_bytes - 1, big.data());
             b.write_int64(-3);
         }},
        {"a long text", [](KvBuff& b) { b.write_wstr(std::u16string(400, u'x').c_str()); }},
        {"a nested buffer", [](KvBuff& b) {
             KvBuff inner;
             inner.write_bytes(big.data(), 300);
             b.write_buffer(inner);
         }},
    };
    for (const Case& c : cases) {
        BOOST_TEST_CONTEXT(c.name) {
            KvBuff plain;
            c.write(plain);
            Kv_Record_Block block;
            BOOST_TEST(block.owns());
            BOOST_TEST(block.size() == 0u);
            c.write(block);
            BOOST_TEST(bytes_of(block) == bytes_of(plain), boost::test_tools::per_element());
            // Reading from the start after the writes, then writing on past the room.
            if (block.size() >= 1) BOOST_TEST(block.read_byte() == plain.data()[0]);
            for (int i = 0; i < 100; ++i)
                block.write_double(i);
            BOOST_TEST(block.size() == plain.size() + 800u);
            // With nothing written, plain may have no storage at all, and memcmp must not be given
            // a null pointer even for 0 bytes.
            BOOST_TEST((plain.size() == 0 || std::memcmp(block.data(), plain.data(), plain.size()) == 0));
            BOOST_TEST(block.position() == block.data() + (plain.size() >= 1 ? 1 : 0));
            block.clear();
            block.write_int(9);
            BOOST_TEST(block.read_int() == 9);
        }
    }
    // A block that never left its room, then a view: the room is not freed, the view reads.
    Kv_Record_Block block;
    block.write_int(1);
    const std::uint8_t outside[] = {4, 0, 0, 0};
    block.attach(outside, 4);
    BOOST_TEST(!block.owns());
    BOOST_TEST(block.read_int() == 4);
    BOOST_CHECK_THROW(block.write_int(2), KvReadException);
}

BOOST_AUTO_TEST_CASE(save_and_load_through_a_memory_image) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("tessaline_kv_buff_" + std::to_string(std::random_device{}()));
    const int h = kvfh_open(UnicodeString::from_utf8(path.string()), kvfh_mode_empty_image,
                            kvfl_create | kvfl_truncate_flag | kvfl_read_write | kvfl_temporary);
    BOOST_TEST_REQUIRE(h >= 0);
    KvBuff first;
    first.write_int(11);
    first.write_cstr("record");
    KvBuff empty;
    // A saved block is a 4-byte size and then the data: 4 for the int and 7 for "record" with its
    // zero make 11. An empty buffer still writes its size of 0, although save returns false, so
    // the file holds 4 + 11 + 4 = 19 bytes.
    BOOST_TEST(first.save(h));
    BOOST_TEST(!empty.save(h));
    BOOST_TEST(kvfh_size(h) == 4u + 11u + 4u);
    kvfh_write_int(h, 100); // a size with fewer bytes behind it
    kvfh_seek(h, 0, 0);

    KvBuff r;
    r.attach(nullptr, 0);
    BOOST_TEST(r.load(h));
    BOOST_TEST(r.data() == kvfh_data_at(h, 4)); // taken in place
    BOOST_TEST(r.read_int() == 11);
    BOOST_TEST(std::strcmp(r.read_cstr(), "record") == 0);
    // False does not mean that nothing was consumed: the zero size has to be passed for the next
    // load to reach the 100.
    BOOST_TEST(!r.load(h)); // the empty block
    BOOST_TEST(!r.load(h)); // the truncated one
    BOOST_TEST(r.size() == 0u);
    BOOST_TEST(!r.owns());
    KvBuff owning; // its own data goes first, so the image is never freed by the buffer
    owning.write_int(1);
    kvfh_seek(h, 0, 0);
    BOOST_TEST(owning.load(h));
    BOOST_TEST(!owning.owns());
    BOOST_TEST(owning.data() == kvfh_data_at(h, 4));
    // owning still points into the image, so nothing may read through it from here on. Closing
    // also removes the file, which was opened as temporary.
    kvfh_close(h);
    BOOST_TEST(!std::filesystem::exists(path));
}

BOOST_AUTO_TEST_CASE(dyn_buff_grows_exactly_and_keeps_content) {
    Kv_Dyn_Buff d;
    std::memcpy(d.reserve(4), "abcd", 4);
    BOOST_TEST(d.capacity() == 4u);
    // Asking for less than there is leaves the capacity alone. Growth goes to exactly the size
    // asked for, 100 and not more, with the old bytes carried over.
    d.reserve(2);
    BOOST_TEST(d.capacity() == 4u);
    d.reserve(100);
    BOOST_TEST(d.capacity() == 100u);
    BOOST_TEST(std::memcmp(d.data(), "abcd", 4) == 0);
    d.destroy();
    BOOST_TEST(d.data() == nullptr);
}

BOOST_AUTO_TEST_SUITE_END()
