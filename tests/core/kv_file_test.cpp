/*
 * Drives two layers of file access against real files: kvfl_ descriptors, and kvfh_ handles that
 * work either straight on a file or on an image held in memory, plus the header that starts a file
 * made by kv_file_create. A test usually makes a Temp_Folder first, opens files inside it, and
 * closes them before the folder is removed at the end of the scope. What reached the disk is read
 * back with standard streams or the filesystem library, so a mistake shared by the writing and
 * reading calls cannot hide itself. Opens that later steps depend on are required to succeed,
 * which ends the test at once if they fail.
 */
#include "core/kv_file.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace bdata = boost::unit_test::data;
namespace fs = std::filesystem;

namespace {

// A fresh folder of its own under the temp folder, removed afterwards.
struct Temp_Folder {
    fs::path path;
    Temp_Folder() {
        std::random_device seed;
        // create_directory returns false when the name is already taken, so a clash with another
        // run only costs one attempt and a new number. Other errors throw, as no error_code is
        // passed.
        for (int attempt = 0; attempt < 100 && path.empty(); ++attempt) {
            const fs::path candidate =
                fs::temp_directory_path() / ("tessaline_kv_file_" + std::to_string(seed()));
            if (fs::create_directory(candidate)) path = candidate;
        }
        // With an empty path, `path / name` would be relative and the tests would write into the
        // working directory.
        BOOST_TEST_REQUIRE(!path.empty());
    }
    ~Temp_Folder() {
        // The error_code overload keeps a failed removal from throwing out of a destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    UnicodeString file(const char* name) const { return UnicodeString::from_utf8((path / name).string()); }
};

// A file that cannot be opened gives an empty vector, so callers check the size before looking at
// the bytes.
std::vector<unsigned char> file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces what the file held. The stream is closed on return, so the content is complete before
// the code under test opens the file.
void write_file(const fs::path& p, const std::string& content) {
    std::ofstream out(p, std::ios::binary);
    out << content;
}

// One header check: kind, marker and version are put into a fresh header, flags and the two
// expected values are passed to kv_header_check, and result is the answer it must give.
struct Check_Row {
    int kind;
    int marker;
    int version;
    int flags;
    int expected_version;
    int expected_kind;
    int result;
};

// Boost prints the row of a failing data test through this operator, and the test does not compile
// without it.
std::ostream& operator<<(std::ostream& os, const Check_Row& r) {
    return os << "kind " << r.kind << " marker " << r.marker << " version " << r.version << " flags "
              << r.flags;
}

// The rows show which answer wins when several tests would fail. Version 2 against an expected 1
// is a bad version when the marker is 0, but "open, old version" when the marker is 1 and both
// flags are given; with kv_check_version alone the marker is ignored and the same header is again
// a bad version.
const Check_Row check_rows[] = {
    {7, 0, 1, kv_check_kind, 0, 49, kv_header_bad_kind},
    {49, 0, 1, kv_check_kind, 0, 49, kv_header_ok},
    {49, 1, 1, kv_check_not_open, 0, 49, kv_header_open},
    {49, 1, 2, kv_check_version | kv_check_not_open, 1, 49, kv_header_open_old_version},
    {49, 0, 2, kv_check_version | kv_check_not_open, 1, 49, kv_header_bad_version},
    {49, 1, 2, kv_check_version, 1, 49, kv_header_bad_version},
    {7, 1, 2, 0, 1, 49, kv_header_ok}, // no flags: only the magic counts
};

} // namespace

// Writes to a full disk: /dev/full takes the open and refuses every byte that reaches it, so the
// C library's buffer fails at a large write, a flush or only at the close.
struct Full_Disk_Row {
    const char* name;
    std::size_t first_write;
    bool flush;
    std::size_t second_write;
};
std::ostream& operator<<(std::ostream& os, const Full_Disk_Row& row) {
    return os << row.name;
}
// The 100-byte writes rely on fitting the C library's buffer and 1 << 20 bytes on exceeding it. A
// second write of 0 bytes means that none is made.
const Full_Disk_Row full_disk_rows[] = {
    {"a small write, failing only at the close", 100, false, 0},
    {"a write larger than the buffer", 1 << 20, false, 0},
    {"a failed flush before a write that fits the buffer", 100, true, 10},
    {"a failed large write before a small one", 1 << 20, false, 10},
};

BOOST_AUTO_TEST_SUITE(kv_file)

BOOST_DATA_TEST_CASE(a_write_that_fails_once_makes_the_close_fail, bdata::make(full_disk_rows), row) {
    // Without this device the case passes with nothing checked.
    if (!fs::exists("/dev/full")) return;
    const int d = kvfl_open(UnicodeString(u"/dev/full"), kvfl_write_only | kvfl_binary);
    BOOST_TEST_REQUIRE(d >= 0);
    // One buffer serves both writes, so it has the length of the longer one.
    const std::vector<char> bytes(std::max(row.first_write, row.second_write), 'x');
    // The result is left unchecked on purpose: a write that only reaches the buffer may report
    // success, and the error must still be known at the close.
    kvfl_write(d, bytes.data(), static_cast<int>(row.first_write));
    if (row.flush) BOOST_TEST(!kvfl_flush(d));
    if (row.second_write > 0) kvfl_write(d, bytes.data(), static_cast<int>(row.second_write));
    // The failing close still gives up the descriptor: the second close finds nothing open and
    // returns 0, not -1 again.
    BOOST_TEST(kvfl_close(d) == -1);
    BOOST_TEST(kvfl_close(d) == 0);
}

BOOST_AUTO_TEST_CASE(a_whole_file_closes_with_one) {
    Temp_Folder folder;
    const int h = kvfh_open(folder.file("whole.bin"), kvfh_mode_direct, kvfl_create | kvfl_read_write);
    BOOST_TEST_REQUIRE(h >= 0);
    BOOST_TEST(kvfh_write(h, "abc", 3) == 3);
    // The number from kvfh_open is passed to kvfl_ calls unchanged, so a direct handle has to be
    // valid in both layers.
    BOOST_TEST(kvfl_flush(h));
    BOOST_TEST(!kvfl_failed(h));
    BOOST_TEST(kvfh_close(h) == 1);
}

BOOST_AUTO_TEST_CASE(header_defaults_have_their_bytes) {
    Kv_File_Header header;
    // The filler shows up any byte that kv_header_init leaves unset; in zeroed memory the checks
    // for 0 below would pass even if it wrote nothing there.
    std::memset(header.bytes, 0xAA, sizeof header.bytes);
    kv_header_init(header);
    const unsigned char start[] = {'K', 'V', 0, 1, 0, 1, 0, 0, 0, 'K', 'V', '_', 'F', 'I', 'L', 'E', 0};
    BOOST_TEST(std::memcmp(header.bytes, start, sizeof start) == 0);
    for (std::size_t i = 16; i < 28; ++i)
        BOOST_TEST(header.bytes[i] == 0);
    BOOST_TEST(header.bytes[28] != 0); // the notice
    const char* notice = reinterpret_cast<const char*>(header.bytes + 28);
    // The text starts at byte 28 and has at most 32 characters, so its terminator is at byte 60 at
    // the latest. That is why everything from 61 on can be required to be zero whatever the text's
    // length.
    BOOST_TEST(std::strlen(notice) < 33u);
    for (std::size_t i = 61; i < kv_header_size; ++i)
        BOOST_TEST_REQUIRE(header.bytes[i] == 0);
}

BOOST_DATA_TEST_CASE(header_check_reports_the_first_failing_test, bdata::make(check_rows), row) {
    Kv_File_Header header;
    kv_header_init(header);
    header.set_kind(static_cast<std::uint8_t>(row.kind));
    header.set_open_marker(static_cast<std::uint8_t>(row.marker));
    header.set_version(static_cast<std::int16_t>(row.version));
    BOOST_TEST(kv_header_check(header, row.flags, row.expected_version,
                               static_cast<std::uint8_t>(row.expected_kind)) == row.result);
    // Spoiling the magic must hide every other result: rows that were open or had a wrong kind now
    // report bad magic too, and so does the row without flags.
    header.bytes[1] = 'W';
    BOOST_TEST(kv_header_check(header, row.flags, row.expected_version, 49) == kv_header_bad_magic);
}

BOOST_AUTO_TEST_CASE(created_file_starts_with_the_header_and_reads_back) {
    Temp_Folder folder;
    Kv_File_Header header;
    kv_header_init(header);
    header.set_sub_version(5);
    // The header still has its default kind of 0 here, so the 49 found on disk below comes from
    // the kind argument. The sub-version of 5 comes from the header itself.
    const int h = kv_file_create(folder.file("cache.bin"), kvfh_mode_direct, header, kv_kind_model_cache, 1);
    BOOST_TEST_REQUIRE(h >= 0);
    BOOST_TEST(kvfh_write_int(h, 0x11223344));
    BOOST_TEST(kvfh_close(h) == 1);

    const std::vector<unsigned char> bytes = file_bytes(folder.path / "cache.bin");
    BOOST_TEST_REQUIRE(bytes.size() == kv_header_size + 4);
    // The sub-version is the 5, 0 at offset 5, low byte first. Offset 7 holds 1 where a default
    // header has 0, and the file is reported as open further down although its handle was closed.
    const unsigned char start[] = {'K', 'V', 49, 1, 0, 5, 0, 1, 0};
    BOOST_TEST(std::memcmp(bytes.data(), start, sizeof start) == 0);
    // Integers are stored low byte first, so 0x11223344 begins with 0x44 right behind the header.
    BOOST_TEST(bytes[kv_header_size] == 0x44);

    const int r = kvfh_open(folder.file("cache.bin"), kvfh_mode_image, kvfl_read_only);
    BOOST_TEST_REQUIRE(r >= 0);
    Kv_File_Header read;
    BOOST_TEST(kv_header_read(r, read, kv_check_kind, kv_kind_model_cache) == kv_header_ok);
    BOOST_TEST(read.sub_version() == 5);
    // The header is found a second time although the first call has already read past it, so the
    // reader does not depend on the current position. Even with this refusal the position ends up
    // just behind the header, where the integer is read next.
    BOOST_TEST(kv_header_read(r, read, kv_check_not_open, kv_kind_model_cache) == kv_header_open);
    std::int32_t value = 0;
    BOOST_TEST(kvfh_read_int(r, value));
    BOOST_TEST(value == 0x11223344);
    // The four bytes after the header are used up, so a second integer must fail and not return
    // stale data.
    BOOST_TEST(!kvfh_read_int(r, value));
    kvfh_close(r);
    BOOST_TEST(kv_header_read(-1, read, 0, 0) == kv_header_bad_handle);
}

BOOST_AUTO_TEST_CASE(short_file_is_not_a_kv_file) {
    Temp_Folder folder;
    // Three bytes with the right magic and a kind of 0x31, which is 49. Only the missing rest of
    // the header can make the read fail.
    write_file(folder.path / "short.bin", "KV\x31");
    const int h = kvfh_open(folder.file("short.bin"), kvfh_mode_image, kvfl_read_only);
    BOOST_TEST_REQUIRE(h >= 0);
    Kv_File_Header header;
    BOOST_TEST(kv_header_read(h, header, 0, 0) == kv_header_bad_magic);
    kvfh_close(h);
}

// The mode decides the file's fate: the direct file of the test above survives its close, while
// one created in image mode exists only as long as its handle.
BOOST_AUTO_TEST_CASE(temporary_image_file_is_deleted_at_close) {
    Temp_Folder folder;
    Kv_File_Header header;
    kv_header_init(header);
    const int h = kv_file_create(folder.file("temp.bin"), kvfh_mode_image, header, 49, 1);
    BOOST_TEST_REQUIRE(h >= 0);
    BOOST_TEST(kvfh_size(h) == kv_header_size);
    BOOST_TEST(kvfh_data_at(h, 0)[2] == 49);
    BOOST_TEST(fs::exists(folder.path / "temp.bin"));
    BOOST_TEST(fs::file_size(folder.path / "temp.bin") == 0u); // the image is never written back
    kvfh_close(h);
    BOOST_TEST(!fs::exists(folder.path / "temp.bin"));
}

// Descriptor numbers are handed out again, so a number must not be used after its close. Here b
// closes twice harmlessly, but once d is open the same number means another file.
BOOST_AUTO_TEST_CASE(closed_slot_is_reused) {
    Temp_Folder folder;
    const int a = kvfl_open(folder.file("a"), kvfl_create | kvfl_read_write);
    const int b = kvfl_open(folder.file("b"), kvfl_create | kvfl_read_write);
    const int c = kvfl_open(folder.file("c"), kvfl_create | kvfl_read_write);
    // The inner parentheses are needed because BOOST_TEST cannot take && apart in its own
    // expression syntax.
    BOOST_TEST_REQUIRE((a >= 0 && b >= 0 && c >= 0));
    BOOST_TEST(kvfl_close(b) == 1);
    BOOST_TEST(kvfl_close(b) == 0);
    const int d = kvfl_open(folder.file("d"), kvfl_create | kvfl_read_write);
    BOOST_TEST(d == b);
    for (int x : {a, c, d})
        kvfl_close(x);
    BOOST_TEST(kvfl_close(-1) == 0);
}

BOOST_AUTO_TEST_CASE(memory_image_grows_by_a_mebibyte_and_seeks_freely) {
    Temp_Folder folder;
    const int h = kvfh_open(folder.file("image"), kvfh_mode_empty_image, kvfl_create | kvfl_read_write);
    BOOST_TEST_REQUIRE(h >= 0);
    const char ten[] = "0123456789";
    BOOST_TEST(kvfh_write(h, ten, 10) == 10);
    // Ten bytes already bring a whole mebibyte of room; size counts the bytes written and capacity
    // the room.
    BOOST_TEST(kvfh_capacity(h) == 1048576u);
    BOOST_TEST(kvfh_size(h) == 10u);
    // The last argument is the origin: 0 for the start, 1 for the current position, 2 for the end.
    // Three back from the end of ten bytes is 7.
    BOOST_TEST(kvfh_seek(h, -3, 2) == 7);
    // Only three bytes are left, so a request for four gives null and takes nothing. The seek by 0
    // on the next line confirms that the position is still 7.
    BOOST_TEST(kvfh_take(h, 4) == nullptr);
    BOOST_TEST(kvfh_seek(h, 0, 1) == 7);
    const std::uint8_t* three = kvfh_take(h, 3);
    BOOST_TEST_REQUIRE(three != nullptr);
    BOOST_TEST(three[0] == '7');
    BOOST_TEST(kvfh_set_size(h, 100) == 0);
    // Setting the size to 100 moved the end, so four back from it is 96 and the read of eight
    // below gets just four bytes.
    BOOST_TEST(kvfh_seek(h, -4, 2) == 96);
    char buffer[8] = {};
    BOOST_TEST(kvfh_read(h, buffer, 8) == 4);
    BOOST_TEST(kvfh_read(h, buffer, 8) == 0);
    BOOST_TEST(kvfh_seek(h, 200, 0) == 200); // no clamping
    BOOST_TEST(kvfh_read(h, buffer, 1) == 0);
    BOOST_TEST(kvfh_take(h, 0) == nullptr);
    // The byte lands at 200, which makes the size 201 and turns bytes 100 to 199 into a gap inside
    // the image.
    BOOST_TEST(kvfh_write_byte(h, 7));
    BOOST_TEST(kvfh_size(h) == 201u);
    BOOST_TEST(kvfh_data_at(h, 150)[0] == 0); // the gap is zero
    kvfh_close(h);
}

// An image written in pieces of every size past the sizes kept in the heap (it then lies in
// a mapping of its own, grown in place or moved), with gaps left by seeks, writes back into
// the middle and sizes set: every byte is where a plain vector of the same steps has it.
// The same with room reserved ahead: none, less than the data, more, and again once written.
BOOST_AUTO_TEST_CASE(large_image_keeps_its_bytes_as_it_grows) {
    struct Case {
        std::uint32_t reserved_first;
        std::uint32_t reserved_at_12_mib;
    };
    // Room for 20 or 3 MiB runs out on the way to 40 MiB of data. Room for 64 MiB outlasts the
    // writes but not the final growth by another 30 MiB, and the last case reserves 30 MiB while
    // more than 12 MiB are already in the image.
    for (const Case c : {Case{0, 0}, Case{std::uint32_t{20} << 20, 0}, Case{std::uint32_t{3} << 20, 0},
                         Case{std::uint32_t{64} << 20, 0}, Case{0, std::uint32_t{30} << 20}}) {
        BOOST_TEST_CONTEXT("reserved " << c.reserved_first << " then " << c.reserved_at_12_mib) {
            Temp_Folder folder;
            const int h =
                kvfh_open(folder.file("image"), kvfh_mode_empty_image, kvfl_create | kvfl_read_write);
            BOOST_TEST_REQUIRE(h >= 0);
            if (c.reserved_first != 0) {
                BOOST_TEST_REQUIRE(kvfh_reserve(h, c.reserved_first) == 0);
                BOOST_TEST(kvfh_size(h) == 0u);
                BOOST_TEST(kvfh_capacity(h) >= c.reserved_first);
            }
            std::vector<std::uint8_t> expected;
            // The fixed seed gives each case the same pieces and gaps, so only the reservations
            // differ between them.
            std::mt19937 random(7);
            std::vector<std::uint8_t> piece;
            // Starts as true when no later reservation is wanted, which keeps the block below from
            // running.
            bool reserved_later = c.reserved_at_12_mib == 0;
            const auto write_at_end = [&](std::size_t n) {
                piece.resize(n);
                for (std::uint8_t& b : piece)
                    b = static_cast<std::uint8_t>(random());
                BOOST_TEST_REQUIRE(kvfh_write(h, piece.data(), static_cast<int>(n)) == static_cast<int>(n));
                expected.insert(expected.end(), piece.begin(), piece.end());
            };
            while (expected.size() < (std::size_t{40} << 20)) {
                write_at_end(1 + random() % 300000);
                if (!reserved_later && expected.size() > (std::size_t{12} << 20)) {
                    BOOST_TEST_REQUIRE(kvfh_reserve(h, c.reserved_at_12_mib) == 0);
                    BOOST_TEST(kvfh_size(h) == expected.size());
                    reserved_later = true;
                }
                // The test for a multiple of 7 is just a cheap, repeatable way to leave a gap
                // after some of the pieces.
                if (expected.size() > (std::size_t{12} << 20) && kvfh_size(h) % 7 == 0) {
                    // A gap past the end, zero, and a byte written back into the first megabyte.
                    BOOST_TEST_REQUIRE(kvfh_seek(h, 5000, 1) >= 0);
                    // The next piece will land behind the gap, so the vector takes its 5000 zeros
                    // now to stay in step.
                    expected.resize(expected.size() + 5000, 0);
                    // Seeking by 0 from the current position returns it. It has to be kept,
                    // because the jump to byte 1000 would otherwise make the next piece overwrite
                    // the start.
                    const std::int64_t end = kvfh_seek(h, 0, 1);
                    BOOST_TEST_REQUIRE(kvfh_seek(h, 1000, 0) == 1000);
                    BOOST_TEST_REQUIRE(kvfh_write_byte(h, 0xA5));
                    expected[1000] = 0xA5;
                    BOOST_TEST_REQUIRE(kvfh_seek(h, end, 0) == end);
                }
            }
            BOOST_TEST(kvfh_capacity(h) >= expected.size());
            expected.resize(expected.size() + (std::size_t{30} << 20), 0);
            BOOST_TEST_REQUIRE(kvfh_set_size(h, static_cast<std::uint32_t>(expected.size())) == 0);
            BOOST_TEST_REQUIRE(kvfh_size(h) == expected.size());
            // The pointer is fetched only after the last growth, since growing may move the image.
            // One memcmp covers all the bytes in a single check.
            BOOST_TEST(std::memcmp(kvfh_data_at(h, 0), expected.data(), expected.size()) == 0);
            kvfh_close(h);
        }
    }
}

namespace {

// The resident bytes of the pages from `from` on, `bytes` of them (mapped, page aligned).
std::size_t resident_bytes(const std::uint8_t* from, std::size_t bytes) {
    // mincore reports one byte for each page, so the length is rounded up to whole pages: 10000
    // bytes with pages of 4096 need 3 entries.
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> in((bytes + page - 1) / page);
    // SIZE_MAX breaks the caller's upper limit, so a failed query cannot pass as a good result.
    if (mincore(const_cast<std::uint8_t*>(from), bytes, in.data()) != 0) return SIZE_MAX;
    std::size_t pages = 0;
    // Only the lowest bit of an entry says whether the page is resident; the others are not
    // defined for use.
    for (unsigned char p : in)
        pages += p & 1;
    return pages * page;
}

} // namespace

// A large room reserved ahead is backed a few MiB ahead of the writes, not whole: a cache's
// image reserved from an estimate took memory for all of it.
BOOST_AUTO_TEST_CASE(a_reserved_room_is_backed_only_a_little_ahead_of_the_writes) {
    Temp_Folder folder;
    const int h = kvfh_open(folder.file("image"), kvfh_mode_empty_image, kvfl_create | kvfl_read_write);
    BOOST_TEST_REQUIRE(h >= 0);
    constexpr std::size_t mib = std::size_t{1} << 20;
    BOOST_TEST_REQUIRE(kvfh_reserve(h, static_cast<std::uint32_t>(96 * mib)) == 0);
    // The lead the backing may take past the writes, and a large page more of rounding.
    constexpr std::size_t ahead = 8 * mib + 4 * mib;
    std::vector<std::uint8_t> piece(100000, 0x5A);
    std::size_t written = 0;
    // Pieces of 100000 bytes overshoot each mark a little: 1 MiB is passed after 11 pieces, at
    // 1100000 bytes. At the last stop 52500000 bytes are written, and with the allowed lead that
    // is still below 96 MiB, so a room backed whole fails at every stop.
    for (const std::size_t upto : {std::size_t{1} * mib, 20 * mib, 50 * mib}) {
        while (written < upto) {
            BOOST_TEST_REQUIRE(kvfh_write(h, piece.data(), static_cast<int>(piece.size())) ==
                               static_cast<int>(piece.size()));
            written += piece.size();
        }
        // The wait comes before the count, so that backing still under way does not shift the
        // figure.
        kvfh_wait_for_room_backing();
        BOOST_TEST_CONTEXT("written " << written) {
            const std::size_t capacity = kvfh_capacity(h);
            BOOST_TEST_REQUIRE(capacity >= 96 * mib);
            // The whole capacity is counted and not just the written part, since pages backed too
            // early lie beyond the writes.
            const std::size_t resident = resident_bytes(kvfh_data_at(h, 0), capacity);
            BOOST_TEST(resident >= written);
            BOOST_TEST(resident <= written + ahead);
        }
    }
    // The bytes stay where they were written.
    const std::uint8_t* data = kvfh_data_at(h, 0);
    BOOST_TEST((data[0] == 0x5A && data[written - 1] == 0x5A));
    kvfh_close(h);
}

// A reservation changes nothing but an image's room; other handles are left alone.
BOOST_AUTO_TEST_CASE(reserving_room_keeps_size_and_bytes) {
    Temp_Folder folder;
    const int image = kvfh_open(folder.file("image"), kvfh_mode_empty_image, kvfl_create | kvfl_read_write);
    BOOST_TEST_REQUIRE(image >= 0);
    BOOST_TEST(kvfh_write(image, "abc", 3) == 3);
    BOOST_TEST(kvfh_reserve(image, 1) == 0); // less than it has: nothing
    BOOST_TEST(kvfh_reserve(image, std::uint32_t{10} << 20) == 0);
    BOOST_TEST(kvfh_capacity(image) >= (std::uint32_t{10} << 20));
    BOOST_TEST(kvfh_size(image) == 3u);
    BOOST_TEST(std::memcmp(kvfh_data_at(image, 0), "abc", 3) == 0);
    // The reservations must not move the position either: the next byte goes to offset 3 and
    // completes "abcd".
    BOOST_TEST(kvfh_write(image, "d", 1) == 1);
    BOOST_TEST(std::memcmp(kvfh_data_at(image, 0), "abcd", 4) == 0);
    kvfh_close(image);
    const int direct = kvfh_open(folder.file("direct"), kvfh_mode_direct, kvfl_create | kvfl_read_write);
    BOOST_TEST_REQUIRE(direct >= 0);
    // Without an image there is nothing to reserve, which counts as success and leaves the file
    // empty. Only the closed handle at the end is an error.
    BOOST_TEST(kvfh_reserve(direct, 1u << 20) == 0);
    BOOST_TEST(kvfh_size(direct) == 0u);
    kvfh_close(direct);
    BOOST_TEST(kvfh_reserve(direct, 1u << 20) == -1); // closed
}

BOOST_AUTO_TEST_CASE(direct_handle_mixes_reads_and_writes) {
    Temp_Folder folder;
    const int h = kvfh_open(folder.file("direct"), kvfh_mode_direct, kvfl_create | kvfl_read_write);
    BOOST_TEST_REQUIRE(h >= 0);
    BOOST_TEST(kvfh_write(h, "abcdef", 6) == 6);
    char two[2] = {};
    // Reading two bytes at offset 1 leaves the position at 3, so the write that follows turns
    // "abcdef" into "abcXYf".
    BOOST_TEST(kvfh_read_at(h, 1, two, 2) == 2);
    BOOST_TEST((two[0] == 'b' && two[1] == 'c'));
    BOOST_TEST(kvfh_write(h, "XY", 2) == 2); // at 3, right after the read
    BOOST_TEST(kvfh_size(h) == 6u);
    // Cutting to four bytes drops the Y and the f, which leaves the "abcX" read from the disk
    // after the close.
    BOOST_TEST(kvfh_set_size(h, 4) == 0);
    BOOST_TEST(kvfh_size(h) == 4u);
    BOOST_TEST(kvfh_take(h, 1) == nullptr); // direct handles have no image
    kvfh_close(h);
    const std::vector<unsigned char> bytes = file_bytes(folder.path / "direct");
    BOOST_TEST(std::string(bytes.begin(), bytes.end()) == "abcX");
}

BOOST_AUTO_TEST_CASE(failed_opens_give_minus_one_and_a_reason) {
    Temp_Folder folder;
    BOOST_TEST(kvfl_open(folder.file("missing"), kvfl_read_only) == -1);
    BOOST_TEST(kvfl_last_error() == kvfl_error_failed);
    // For the same missing file the shared open gives the more exact reason, not found, where the
    // plain open above says only that it failed.
    BOOST_TEST(kvfl_open_shared(folder.file("missing"), kvfl_read_only) == -1);
    BOOST_TEST(kvfl_last_error() == kvfl_error_not_found);
    // Truncating alone does not create a file; that takes kvfl_create.
    BOOST_TEST(kvfl_open(folder.file("missing"), kvfl_truncate_flag | kvfl_read_write) == -1);
    BOOST_TEST(kvfh_open(UnicodeString::from_utf8(folder.path.string()), kvfh_mode_image, kvfl_read_only) ==
               -1);
    write_file(folder.path / "exists", "x");
    BOOST_TEST(kvfl_open(folder.file("exists"), kvfl_create | kvfl_exclusive | kvfl_read_write) == -1);
    // A descriptor of -1 gives 0 from calls that return an amount and -1 from the others. The read
    // must refuse it before touching the buffer, which is null here.
    BOOST_TEST(kvfl_size(-1) == 0u);
    BOOST_TEST(kvfl_seek(-1, 0, 0) == -1);
    BOOST_TEST(kvfl_read(-1, nullptr, 1) == 0);
    BOOST_TEST(kvfl_truncate(-1, 0) == -1);
}

BOOST_AUTO_TEST_CASE(wide_path_reaches_the_disk_as_utf8) {
    Temp_Folder folder;
    const UnicodeString name = UnicodeString::from_utf8((folder.path / "Zażółć.bin").string());
    const int d = kvfl_open(name, kvfl_create | kvfl_truncate_flag | kvfl_write_only);
    BOOST_TEST_REQUIRE(d >= 0);
    BOOST_TEST(kvfl_write(d, "z", 1) == 1);
    kvfl_close(d);
    // The bytes of the name are spelled out as UTF-8, two for each of the four Polish letters, so
    // the check does not go through the conversion it is testing.
    BOOST_TEST(fs::exists(folder.path / "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87.bin"));
    // Creating without the truncate flag keeps an existing file's content, so the one byte written
    // above is still there.
    const int again = kvfl_open(name, kvfl_create | kvfl_read_only); // opens the existing file
    BOOST_TEST_REQUIRE(again >= 0);
    BOOST_TEST(kvfl_size(again) == 1u);
    kvfl_close(again);
}

BOOST_AUTO_TEST_SUITE_END()
