#include "step_test_support.h"

#include "core/hashes.h"
#include "step/ifc_buffered_file.h"
#include "step/step_reader_state.h"
#include "step/step_record_text.h"
#include "step/step_records.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>
#include <string>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

struct String_Row {
    const char* after_quote; // the bytes after the opening quote
    std::u16string decoded;
    const char* rest; // what the input holds after the string
};
std::ostream& operator<<(std::ostream& os, const String_Row& r) {
    return os << r.after_quote;
}

const String_Row string_rows[] = {
    {"It''s',", u"It's", ","},
    {"\\X2\\00E9\\X0\\'", u"\u00E9", ""},
    {"\\X2\\00e9\\X0\\'", u"\u00E9", ""},
    {"\\X2\\30D530A130A4\\X0\\'", u"\u30D5\u30A1\u30A4", ""},
    {"\\X4\\0001F600\\X0\\'", u"\xD83D\xDE00", ""},
    {"\\X4\\000000E9\\X0\\'", u"\u00E9", ""},
    {"\\PB\\\\S\\1'", u"\u0105", ""},
    {"\\S\\i'", u"\u00E9", ""},
    {"a\\S\\''", u"a\u00A7", ""},
    {"\\X\\E9'", u"\u00E9", ""},
    {"\\X\\e9'", u"\u00E9", ""},
    {"\xC3\xA9'", u"\u00E9", ""},
    {"\xE2\x82\xAC'", u"\u20AC", ""},
    {"\xE9'", u"\u00E9", ""},
    {"\xE2\x82'", u"\u00E2\u0082", ""},
    {"\\\\'", u"\\", ""},
    {"\\N'", u"\\N", ""},
    {"line1\nline2'", u"line1\nline2", ""},
    {"'''", u"'", ""},
    {"'", u"", ""},
    {"open to the end", u"open to the end", ""},
};

struct Decode_Fixture {
    Decode_Fixture() : previous_code_page(step_code_page) { step_code_page = 28591; }
    ~Decode_Fixture() {
        step_code_page = previous_code_page;
        release_step_storage();
    }
    int previous_code_page;
};

BOOST_FIXTURE_TEST_SUITE(step_string, Decode_Fixture)

BOOST_DATA_TEST_CASE(escapes_decode_as_iso_10303_21_says, bdata::make(string_rows), row) {
    std::string bytes = row.after_quote;
    Ifc_File f;
    f.path = u"memory.ifc";
    Ifc_Buffered_File input;
    input.open(f, bytes.data(), bytes.size());
    std::string raw;
    const char16_t* text = decode_step_string(input, raw);
    BOOST_TEST_REQUIRE(static_cast<bool>(text));
    BOOST_TEST(UnicodeString(text) == UnicodeString(row.decoded));
    std::string rest;
    for (uint8_t c = input.get_char(); !input.at_end(); c = input.get_char())
        rest += static_cast<char>(c);
    BOOST_TEST(rest == row.rest);
}

// A parser's cache of recent texts is set to its thread's pool once made; set again, it must forget
// the texts of the pool before (and it must forget them all once the reader's storage is released).
BOOST_AUTO_TEST_CASE(a_text_cache_set_to_another_pool_forgets_the_texts_it_held) {
    const std::u16string wall = u"IfcWall", slab = u"IfcSlab";
    // Pointers compared as addresses: equal when the cache found the text it held.
    const auto at = [](const char16_t* text) { return static_cast<const void*>(text); };
    Reader_String_Cache cache;
    cache.set_pool(1);
    const char16_t* first = cache.intern(wall.data(), wall.size());
    BOOST_TEST(at(cache.intern(wall.data(), wall.size())) == at(first));
    cache.set_pool(2);
    const char16_t* second = cache.intern(wall.data(), wall.size());
    BOOST_TEST(at(second) != at(first));
    BOOST_TEST(UnicodeString(second) == UnicodeString(wall));
    BOOST_TEST(at(cache.intern(wall.data(), wall.size())) == at(second));
    // Set to the pool it has, it forgets them too, as a cache made anew would.
    const char16_t* kept = cache.intern(slab.data(), slab.size());
    cache.set_pool(2);
    BOOST_TEST(at(cache.intern(slab.data(), slab.size())) != at(kept));
    release_step_storage();
    const char16_t* after = cache.intern(wall.data(), wall.size());
    BOOST_TEST(UnicodeString(after) == UnicodeString(wall));
    BOOST_TEST(at(cache.intern(wall.data(), wall.size())) == at(after));
}

// A text with a zero in it is kept up to the zero, wherever the zero lies (also past the units
// looked at eight at a time), in every pool, with the model pool's hash of the text kept before
// it; the cache gives that shorter text for it each time, and the whole text stays a text of its
// own.
BOOST_AUTO_TEST_CASE(texts_are_kept_up_to_their_first_zero) {
    Reader_String_Cache cache;
    cache.set_pool(1);
    for (std::size_t length : {1u, 7u, 8u, 9u, 16u, 17u, 40u})
        for (std::size_t zero = 0; zero <= length; ++zero) {
            std::u16string text;
            for (std::size_t k = 0; k < length; ++k)
                text += static_cast<char16_t>(u'a' + k % 26);
            if (zero < length) text[zero] = 0;
            const std::u16string want = text.substr(0, zero);
            for (int pool : {0, 1, 3}) {
                std::size_t kept = 99;
                const char16_t* pooled = keep_reader_string(text.data(), text.size(), pool, kept);
                BOOST_TEST(kept == want.size(), length << " " << zero << " pool " << pool);
                BOOST_TEST(UnicodeString(pooled) == UnicodeString(want), length << " " << zero << " pool " << pool);
                BOOST_TEST(reader_text_pool_hash(pooled) == (want.empty() ? 0u : hash64_wstr(want.c_str())),
                           length << " " << zero << " pool " << pool);
            }
            for (int round = 0; round < 2; ++round)
                BOOST_TEST(UnicodeString(cache.intern(text.data(), text.size())) == UnicodeString(want),
                           length << " " << zero << " round " << round);
            const std::u16string whole = want + u"z";
            BOOST_TEST(UnicodeString(cache.intern(whole.data(), whole.size())) == UnicodeString(whole));
        }
}

// The bytes that stand for themselves are told apart at every position (the first sixteen bytes
// are looked at together), and a text asked for by its bytes is the text asked for widened: the
// one the cache holds for either, the same pooled text after a miss, forgotten alike.
BOOST_AUTO_TEST_CASE(plain_bytes_find_the_texts_of_their_characters) {
    for (std::size_t length : {1u, 15u, 16u, 17u, 33u})
        for (std::size_t at = 0; at < length; ++at)
            for (const char odd : {'\'', '\\', '\x7F', '\x1F', '\x80', '\xFF', '\0'}) {
                std::string bytes(length, 'a');
                bytes[length - 1] = '~';
                bytes[0] = ' ';
                BOOST_TEST(plain_string_bytes(bytes), length);
                bytes[at] = odd;
                BOOST_TEST(!plain_string_bytes(bytes), length << " " << at << " " << int(odd));
            }
    const auto at = [](const char16_t* text) { return static_cast<const void*>(text); };
    const auto widened = [](const std::string& bytes) { return std::u16string(bytes.begin(), bytes.end()); };
    Reader_String_Cache cache;
    cache.set_pool(1);
    std::vector<std::string> texts;
    for (std::size_t length = 1; length <= 40; ++length)
        texts.push_back(std::string(length, 'x') + std::to_string(length * 7919));
    texts.push_back("2HKbFFsRX6IPcMg2L_82jY");
    texts.push_back("Sleeper TR7800 #_5775");
    for (const std::string& bytes : texts) {
        const std::u16string wide = widened(bytes);
        const char16_t* first = cache.intern_plain(bytes.data(), bytes.size());
        BOOST_TEST(UnicodeString(first) == UnicodeString(wide), bytes);
        BOOST_TEST(at(cache.intern(wide.data(), wide.size())) == at(first), bytes);
        BOOST_TEST(at(cache.intern_plain(bytes.data(), bytes.size())) == at(first), bytes);
        // One character apart: a text of its own either way.
        std::string other = bytes;
        other.back() = other.back() == 'q' ? 'r' : 'q';
        const std::u16string other_wide = widened(other);
        const char16_t* second = cache.intern(other_wide.data(), other_wide.size());
        BOOST_TEST(at(second) != at(first), bytes);
        BOOST_TEST(at(cache.intern_plain(other.data(), other.size())) == at(second), bytes);
    }
    BOOST_TEST(UnicodeString(cache.intern_plain("", 0)).is_empty());
    const std::string wall = "IfcWall";
    const char16_t* before = cache.intern_plain(wall.data(), wall.size());
    release_step_storage();
    const char16_t* after = cache.intern_plain(wall.data(), wall.size());
    BOOST_TEST(UnicodeString(after) == UnicodeString(u"IfcWall"));
    const std::u16string wide_wall = widened(wall);
    BOOST_TEST(at(cache.intern(wide_wall.data(), wide_wall.size())) == at(after));
    (void)before;
}

// The pool hash the cache gives with a text is the one the model's string pool gives it, whether the
// text came as bytes or decoded, new or found again, and none (0) for a text kept shorter at a zero.
BOOST_AUTO_TEST_CASE(the_cache_gives_each_text_the_hash_of_the_model_pool) {
    Reader_String_Cache cache;
    cache.set_pool(1);
    std::vector<std::string> texts;
    for (std::size_t length = 1; length <= 24; ++length)
        texts.push_back(std::string(length, 'k') + std::to_string(length * 104729));
    texts.push_back("2HKbFFsRX6IPcMg2L_82jY");
    for (int round = 0; round < 2; ++round)
        for (const std::string& bytes : texts) {
            const std::u16string wide(bytes.begin(), bytes.end());
            const std::uint64_t want = hash64_wstr(wide.c_str());
            const char16_t* plain = cache.intern_plain(bytes.data(), bytes.size());
            BOOST_TEST(cache.last_pool_hash() == want, bytes << " round " << round);
            BOOST_TEST(hash64_wstr(plain) == want, bytes);
            cache.intern(wide.data(), wide.size());
            BOOST_TEST(cache.last_pool_hash() == want, bytes << " round " << round);
            // A text of other units than bytes.
            const std::u16string other = wide + u"\u00E9\u30D5";
            cache.intern(other.data(), other.size());
            BOOST_TEST(cache.last_pool_hash() == hash64_wstr(other.c_str()), bytes << " round " << round);
        }
    const std::u16string zero_inside = std::u16string(u"ab") + char16_t{0} + u"cd";
    for (int round = 0; round < 2; ++round) {
        const char16_t* kept = cache.intern(zero_inside.data(), zero_inside.size());
        BOOST_TEST(UnicodeString(kept) == UnicodeString(u"ab"));
        BOOST_TEST(cache.last_pool_hash() == 0u, round);
    }
    cache.intern_plain("", 0);
    BOOST_TEST(cache.last_pool_hash() == 0u);
}

// Bytes kept for a parsing thread's pool, or the header's, are the bytes widened one to a character
// (bytes from 0x80 on too), ended by a zero, at every length (past a store's first chunk too), with
// the model pool's hash of that text, also kept before it; the header's pool hands out one copy of equal
// texts, the threads' pools a copy each time.
BOOST_AUTO_TEST_CASE(plain_bytes_kept_are_their_characters_with_the_model_pool_hash) {
    const auto at = [](const char16_t* text) { return static_cast<const void*>(text); };
    for (std::size_t length : {1u, 7u, 8u, 9u, 22u, 40u, 70000u})
        for (int pool : {0, 1, 3, reader_parsing_pool_count + 1}) {
            std::string bytes;
            for (std::size_t k = 0; k < length; ++k)
                bytes += static_cast<char>(k % 5 == 4 ? 0xE9
                                                      : '!' + (k * 7 + static_cast<std::size_t>(pool)) % 94);
            const std::u16string wide(reinterpret_cast<const unsigned char*>(bytes.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size());
            std::uint64_t hash = 0;
            const char16_t* kept = keep_plain_reader_string(bytes.data(), bytes.size(), pool, hash);
            BOOST_TEST((std::u16string(kept, length) == wide), length << " pool " << pool);
            BOOST_TEST((kept[length] == 0), length << " pool " << pool);
            BOOST_TEST(hash == hash64_wstr(wide.c_str()), length << " pool " << pool);
            BOOST_TEST(reader_text_pool_hash(kept) == hash, length << " pool " << pool);
            std::uint64_t again_hash = 0;
            const char16_t* again = keep_plain_reader_string(bytes.data(), bytes.size(), pool, again_hash);
            BOOST_TEST(again_hash == hash, length << " pool " << pool);
            BOOST_TEST((std::u16string(again, length) == wide), length << " pool " << pool);
            BOOST_TEST((at(again) == at(kept)) == (pool == 0), length << " pool " << pool);
        }
    release_step_storage();
}

// A surrogate without its other half, or a code point past U+10FFFF, is no character: U+FFFD stands
// in its place (the decoded text is valid UTF-16) and the decoder says so. Pairs are their character:
// in one \X2\ escape, as two \X4\ groups, or as the two three-byte sequences of CESU-8.
BOOST_AUTO_TEST_CASE(escapes_of_no_character_decode_as_the_replacement_character) {
    const struct {
        const char* body;
        std::u16string decoded;
        bool replaced;
    } rows[] = {
        {"\\X2\\D800\\X0\\", u"\uFFFD", true},
        {"\\X2\\DC00\\X0\\", u"\uFFFD", true},
        {"a\\X2\\DBFF\\X0\\b", u"a\uFFFDb", true},
        {"\\X2\\D83D0041\\X0\\", u"\uFFFDA", true},
        {"\\X2\\0041DE00\\X0\\", u"A\uFFFD", true},
        {"\\X2\\D83DD83DDE00\\X0\\", u"\uFFFD\xD83D\xDE00", true},
        {"\\X2\\D83D\\X0\\\\X2\\DE00\\X0\\", u"\uFFFD\uFFFD", true},
        {"\\X4\\FFFFFFFF\\X0\\", u"\uFFFD", true},
        {"\\X4\\00110000\\X0\\", u"\uFFFD", true},
        {"\\X4\\0000D800\\X0\\", u"\uFFFD", true},
        {"\\X4\\0000DFFF00000041\\X0\\", u"\uFFFDA", true},
        {"\xED\xA0\x80", u"\u00ED\u00A0\u0080", false},
        {"\xED\xB8\x80z", u"\u00ED\u00B8\u0080z", false},
        {"\xED\xA0\xBDz", u"\u00ED\u00A0\u00BDz", false},
        // Characters.
        {"\\X2\\D83DDE00\\X0\\", u"\xD83D\xDE00", false},
        {"\\X2\\00E9D83DDE0000E9\\X0\\", u"\u00E9\xD83D\xDE00\u00E9", false},
        {"\\X2\\DBFFDFFF\\X0\\", u"\xDBFF\xDFFF", false},
        {"\\X4\\0010FFFF\\X0\\", u"\xDBFF\xDFFF", false},
        {"\\X4\\0000D83D0000DE00\\X0\\", u"\xD83D\xDE00", false},
        {"\\X4\\0000FFFD\\X0\\", u"\uFFFD", false},
        {"\xED\xA0\xBD\xED\xB8\x80", u"\xD83D\xDE00", false},
        {"\xED\x9F\xBF", u"\uD7FF", false},
        {"\xEE\x80\x80", u"\uE000", false},
    };
    for (const auto& row : rows) {
        std::u16string out;
        bool replaced = !row.replaced;
        BOOST_TEST_REQUIRE(decode_step_string_body(row.body, 28591, out, &replaced), row.body);
        BOOST_TEST((out == row.decoded), row.body);
        BOOST_TEST(replaced == row.replaced, row.body);
        // The reading thread finds the same end of the string.
        std::string bytes = std::string(row.body) + "'rest";
        Ifc_File f;
        Ifc_Buffered_File input;
        input.open(f, bytes.data(), bytes.size());
        std::string raw;
        const char16_t* text = decode_step_string(input, raw);
        BOOST_TEST_REQUIRE(static_cast<bool>(text), row.body);
        BOOST_TEST((UnicodeString(text) == UnicodeString(row.decoded)), row.body);
        std::string rest;
        for (uint8_t c = input.get_char(); !input.at_end(); c = input.get_char())
            rest += static_cast<char>(c);
        BOOST_TEST(rest == "rest", row.body);
    }
}

BOOST_AUTO_TEST_CASE(broken_two_byte_sequences_cannot_be_decoded) {
    for (std::string bytes :
         {"\\X2\\00E9'", "\\X2\\00G9\\X0\\'", "\\X4\\0001F6\\X0\\'", "\\X2\\00E9\\X1\\'"}) {
        Ifc_File f;
        Ifc_Buffered_File input;
        input.open(f, bytes.data(), bytes.size());
        std::string raw;
        BOOST_TEST((decode_step_string(input, raw) == nullptr), bytes);
    }
}

BOOST_AUTO_TEST_CASE(escapes_are_found_at_every_position_of_a_long_run) {
    for (std::size_t k = 0; k < 20; ++k) {
        for (std::string escape : {"''", "\\S\\i", "\xC3\xA9", "\x7F"}) {
            std::string bytes = std::string(k, 'a') + escape + std::string(20 - k, 'b') + "'rest";
            Ifc_File f;
            Ifc_Buffered_File input;
            input.open(f, bytes.data(), bytes.size());
            std::string raw;
            UnicodeString text(decode_step_string(input, raw));
            std::u16string middle = escape == "''" ? u"'" : escape == "\x7F" ? u"\x7F" : u"\u00E9";
            BOOST_TEST(text == UnicodeString(std::u16string(k, u'a') + middle + std::u16string(20 - k, u'b')),
                       k << " " << escape);
        }
    }
}

BOOST_AUTO_TEST_CASE(code_page_of_the_setting_reads_escaped_bytes) {
    step_code_page = 1250; // Windows Central Europe: 0xB9 is a with ogonek
    std::string bytes = "\\X\\B9'";
    Ifc_File f;
    Ifc_Buffered_File input;
    input.open(f, bytes.data(), bytes.size());
    std::string raw;
    BOOST_TEST((UnicodeString(decode_step_string(input, raw)) == UnicodeString(u"\u0105")));
}

// Files written in a code page of two-byte characters escape each byte on its own: a lead byte
// takes the escape after it as its trail.
BOOST_AUTO_TEST_CASE(escaped_shift_jis_bytes_read_as_their_characters_in_code_page_932) {
    step_code_page = 932;
    const std::pair<const char*, std::u16string> rows[] = {
        {"\\X\\93\\X\\FA\\X\\96\\X\\7B'", u"\u65E5\u672C"},
        {"a\\X\\82\\X\\A0b'", u"a\u3042b"},
        {"\\X\\B1'", u"\uFF71"},
        // A lead byte with no escaped trail after it stands alone; what follows is read as usual.
        {"\\X\\93A'", u"\uFFFDA"},
        {"\\X\\93\\X\\20'", u"\uFFFD "},
        {"\\X\\93\\S\\!'", u"\uFFFD\uFF61"},
        {"\\X\\93'", u"\uFFFD"},
    };
    for (const auto& [after_quote, decoded] : rows) {
        std::string bytes = after_quote;
        Ifc_File f;
        Ifc_Buffered_File input;
        input.open(f, bytes.data(), bytes.size());
        std::string raw;
        const char16_t* text = decode_step_string(input, raw);
        BOOST_TEST_REQUIRE(static_cast<bool>(text), after_quote);
        BOOST_TEST((UnicodeString(text) == UnicodeString(decoded)), after_quote);
    }
}

BOOST_AUTO_TEST_CASE(equal_strings_share_one_pooled_text) {
    std::string bytes = "abc'abc'";
    Ifc_File f;
    Ifc_Buffered_File input;
    input.open(f, bytes.data(), bytes.size());
    std::string raw;
    const char16_t* a = decode_step_string(input, raw);
    const char16_t* b = decode_step_string(input, raw);
    BOOST_TEST((a == b));
}

// Plain runs of every length up to three blocks of sixteen, with a byte that is not plain at every
// place in them: the run's end is found and its bytes widened alike wherever the block ends.
BOOST_AUTO_TEST_CASE(plain_runs_end_at_the_first_byte_that_is_not_plain) {
    const struct {
        const char* bytes;
        std::u16string text;
    } specials[] = {{"''", u"'"}, {"\xC3\xA9", u"\u00E9"}, {"\x7F", u"\u007F"}, {"\\S\\D", u"\u00C4"},
                    {"\x1F", u"\u001F"}};
    for (const auto& special : specials)
        for (std::size_t length = 0; length <= 48; ++length)
            for (std::size_t at = 0; at <= length; ++at) {
                std::string body;
                std::u16string expected;
                for (std::size_t k = 0; k < length; ++k) {
                    if (k == at) {
                        body += special.bytes;
                        expected += special.text;
                    }
                    const char c = k % 3 == 0 ? ' ' : (k % 3 == 1 ? '~' : static_cast<char>('A' + k % 26));
                    body += c;
                    expected += static_cast<char16_t>(c);
                }
                if (at == length) {
                    body += special.bytes;
                    expected += special.text;
                }
                std::u16string out;
                BOOST_TEST(decode_step_string_body(body, 1252, out));
                BOOST_TEST((out == expected), "length " << length << " at " << at << " " << special.bytes);
            }
}

// Each plain run grew the text by every byte left in the string and cut it back: a string of a
// million escapes filled terabytes with zeros, the square of its length (a 40 MB file of ten such
// names did not load in two minutes). Each kind of escape, a million times between plain bytes,
// decodes whole.
BOOST_AUTO_TEST_CASE(a_string_of_a_million_escapes_decodes_whole) {
    constexpr std::size_t repeats = 1000000;
    const struct {
        const char* bytes;
        char16_t decoded;
    } escapes[] = {{"''", u'\''},
                   {"\\\\", u'\\'},
                   {"\\S\\i", u'\u00E9'},
                   {"\\X2\\00E9\\X0\\", u'\u00E9'},
                   {"\xC3\xA9", u'\u00E9'}};
    for (const auto& escape : escapes) {
        std::string body;
        for (std::size_t k = 0; k < repeats; ++k) {
            body += 'a';
            body += escape.bytes;
        }
        std::u16string out;
        BOOST_TEST_REQUIRE(decode_step_string_body(body, 1252, out));
        BOOST_TEST_REQUIRE(out.size() == 2 * repeats, escape.bytes);
        std::size_t wrong = 0;
        for (std::size_t k = 0; k < repeats; ++k)
            if (out[2 * k] != u'a' || out[2 * k + 1] != escape.decoded) ++wrong;
        BOOST_TEST(wrong == 0u, escape.bytes);
    }
}

BOOST_AUTO_TEST_SUITE_END()

} // namespace
