/*
 * Checks the zip reader, the zip writer and the checksum functions against each other and against
 * archives put together byte by byte. Round trips write with Zip_Write_File into a Temp_Folder,
 * finish by close() or the end of a scope, and then open the result with Zip_File. Other tests
 * patch bytes of a finished archive or build records with false sizes, offsets, counts or
 * checksums, and expect a refusal with its reason. Many run on a memory buffer and on a file,
 * which must answer alike. A Zip_File has one current entry, chosen by a walk or a search, to
 * which reads and checks refer.
 */
#include "core/detail/zip_aes.h"
#include "core/kv_file.h"
#include "core/progress_bar.h"
#include "core/zip_file.h"
#include "core/zip_write_file.h"

#include "../crafted_zip.h"
#include "../full_disk.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace bdata = boost::unit_test::data;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t mib = 1024 * 1024;

// A fresh folder per test under the system's temporary folder, removed afterwards.
struct Temp_Folder {
    fs::path path;
    Temp_Folder() {
        std::random_device random;
        // create_directory answers false when the folder exists already, so a number drawn twice
        // leads to another draw and not to a shared folder. Other failures throw and end the loop
        // that way.
        for (;;) {
            path = fs::temp_directory_path() / ("tessaline-zip-test-" + std::to_string(random()));
            if (fs::create_directory(path)) break;
        }
    }
    // The overload with an error code is used because an exception leaving a destructor would end
    // the whole test program. A folder that cannot be removed is left behind silently.
    ~Temp_Folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    // An empty name gives the folder itself with a separator at its end; the test of missing
    // archives uses that as a path that is no archive file.
    UnicodeString file(const std::string& name) const {
        return UnicodeString::from_utf8((path / name).string());
    }
};

std::vector<unsigned char> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An existing file is emptied first, and the stream closes when the function returns, so a reader
// opened on the next line sees the complete bytes.
void write_bytes(const fs::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Gives the message of a std::runtime_error, by which the writer's tests tell the failing step.
// Exceptions of other types pass through and fail the test; the text in brackets stands for an
// action that threw nothing, so a comparison with a step's name fails then too.
std::string runtime_error_text(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

// Reads two bytes, low one first, as zip records keep their numbers. There is no bounds check: the
// caller keeps at + 1 inside b.
std::uint32_t le16(const std::vector<unsigned char>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8);
}

void put16(std::vector<unsigned char>& b, std::uint32_t v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}

// The low half goes first, so 0x06054b50 is written as 50 4B 05 06, which begins with the letters
// PK.
void put32(std::vector<unsigned char>& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// The end record of an archive of `entries` whose directory starts at `directory` and runs to the
// end of b.
void put_end_record(std::vector<unsigned char>& b, std::uint32_t directory, std::uint32_t entries) {
    // Taken before the signature is appended, since b must end with the last central record at
    // this point. For archive_claiming_size the directory starts at 30 + 7 + 4 = 41 and b holds
    // 106 bytes, which gives a directory of 65.
    const auto directory_size = static_cast<std::uint32_t>(b.size()) - directory;
    put32(b, 0x06054b50);
    for (std::uint32_t v : {0u, 0u, entries, entries})
        put16(b, v);
    put32(b, directory_size);
    put32(b, directory);
    // The comment's length is 0, so the record is 22 bytes long and ends the archive. The
    // functions that find it at size - 22 rely on that.
    put16(b, 0);
}

// A stored entry "big.bin" of four bytes whose central directory claims the
// given uncompressed size through a zip64 extra field.
std::vector<unsigned char> archive_claiming_size(std::uint64_t claimed) {
    const std::string name = "big.bin";
    std::vector<unsigned char> b;
    put32(b, 0x04034b50);
    for (std::uint32_t v : {45u, 0u, 0u, 0u, 0u})
        put16(b, v);
    // The local record tells the truth: checksum left 0, then 4 bytes stored and 4 bytes unpacked.
    // The claim stands in the central directory alone.
    for (std::uint32_t v : {0u, 4u, 4u})
        put32(b, v);
    put16(b, static_cast<std::uint32_t>(name.size()));
    put16(b, 0);
    b.insert(b.end(), name.begin(), name.end());
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    const auto directory = static_cast<std::uint32_t>(b.size());
    put32(b, 0x02014b50);
    for (std::uint32_t v : {45u, 45u, 0u, 0u, 0u, 0u})
        put16(b, v);
    // The stored size remains the true 4. The unpacked size holds the marker of 32 set bits, which
    // sends the reader to the zip64 field for the real number.
    for (std::uint32_t v : {0u, 4u, 0xFFFFFFFFu})
        put32(b, v);
    // The extra field takes 12 bytes: two for its id, two for its length and eight for the one
    // 64-bit size. The length written inside it counts the eight alone.
    for (std::uint32_t v : {static_cast<std::uint32_t>(name.size()), 12u, 0u, 0u, 0u})
        put16(b, v);
    put32(b, 0);
    put32(b, 0);
    b.insert(b.end(), name.begin(), name.end());
    put16(b, 1);
    put16(b, 8);
    put32(b, static_cast<std::uint32_t>(claimed));
    put32(b, static_cast<std::uint32_t>(claimed >> 32));
    put_end_record(b, directory, 1);
    return b;
}

// An archive of a few entries that most tests read.
struct Sample_Archive : Temp_Folder {
    // This initializer needs the folder's path. It works because the base class Temp_Folder is
    // constructed before the members of the derived one.
    UnicodeString archive = file("sample.zip");
    Sample_Archive() {
        Zip_Write_File zip(archive, true);
        zip.write_text_entry("Model.IFC", UnicodeString(u"abc"), true);
        zip.write_text_entry("empty.txt", UnicodeString(), false);
        Zip_Entry_Info info;
        // An odd second is chosen on purpose: the DOS time keeps steps of two, so 31 comes back as
        // 30 in the test that reads the time.
        info.seconds = 31;
        info.minutes = 14;
        info.hours = 9;
        info.day = 17;
        info.month = 4;
        info.year = 2023;
        info.external_attributes = 0x20;
        info.internal_attributes = 1;
        // The name is split into two literals because a hex escape takes in as many hex digits as
        // follow. Without the break the c of "ciana" would become part of \x9B.
        zip.begin_entry("sub/\xC5\x9B"
                        "ciana.bin",
                        &info);
        zip.write("\x01\x02\x03", 3);
        zip.close();
    }
};

} // namespace

BOOST_AUTO_TEST_SUITE(zip)

BOOST_FIXTURE_TEST_CASE(entries_come_back_in_order_with_sizes_time_and_attributes, Sample_Archive) {
    Zip_File zip(archive);
    BOOST_TEST(zip.is_open());
    BOOST_TEST(zip.entry_count() == 3u);
    BOOST_TEST(zip.first_entry());
    BOOST_TEST(std::string(zip.entry_name()) == "Model.IFC");
    // The byte order mark and three letters are four UTF-16 units of two bytes, hence 8.
    BOOST_TEST(zip.entry_size() == 8u);
    BOOST_TEST(zip.next_entry());
    BOOST_TEST(std::string(zip.entry_name()) == "empty.txt");
    BOOST_TEST(zip.entry_size() == 0u);
    BOOST_TEST(zip.next_entry());
    BOOST_TEST(std::string(zip.entry_name()) == "sub/\xC5\x9B"
                                                "ciana.bin");
    BOOST_TEST(zip.entry_size() == 3u);
    BOOST_TEST(zip.entry_time().seconds == 30u); // two-second steps of the DOS form
    BOOST_TEST(zip.entry_time().minutes == 14u);
    BOOST_TEST(zip.entry_time().hours == 9u);
    BOOST_TEST(zip.entry_time().day == 17u);
    BOOST_TEST(zip.entry_time().month == 4u);
    BOOST_TEST(zip.entry_time().year == 2023u);
    BOOST_TEST(zip.external_attributes() == 0x20u);
    BOOST_TEST(zip.internal_attributes() == 1u);
    BOOST_TEST(!zip.next_entry());
}

// Entries written without a time of their own carry the time of the save, not 1980-00-00.
BOOST_FIXTURE_TEST_CASE(entries_without_a_time_are_dated_when_they_are_written, Sample_Archive) {
    // The clock is read before the writing and after it, so the entries' time can be checked
    // against a range without a fixed clock. Both ways of starting an entry are covered,
    // write_text_entry and begin_stored_entry.
    const std::time_t before = std::time(nullptr);
    {
        Zip_Write_File zip(file("dated.zip"), true);
        zip.write_text_entry("a.txt", UnicodeString(u"x"), false);
        zip.begin_stored_entry("b.bin");
        zip.write("\x01", 1);
        zip.close();
    }
    const std::time_t after = std::time(nullptr);
    Zip_File zip(file("dated.zip"));
    BOOST_TEST_REQUIRE(zip.first_entry());
    for (int k = 0; k < 2; ++k) {
        std::tm t{};
        t.tm_year = static_cast<int>(zip.entry_time().year) - 1900;
        // Months count from 0 in the entry's time as they do in std::tm, so they pass unchanged;
        // the year is the full one and has to be reduced by 1900.
        t.tm_mon = static_cast<int>(zip.entry_time().month);
        t.tm_mday = static_cast<int>(zip.entry_time().day);
        t.tm_hour = static_cast<int>(zip.entry_time().hours);
        t.tm_min = static_cast<int>(zip.entry_time().minutes);
        t.tm_sec = static_cast<int>(zip.entry_time().seconds);
        // A negative value lets mktime find out whether daylight saving time applied. A fixed 0
        // would shift the result by an hour in summer, since the archive keeps local time.
        t.tm_isdst = -1;
        const std::time_t written = std::mktime(&t);
        // The DOS form keeps two-second steps.
        BOOST_TEST(written >= before - 2, zip.entry_name());
        BOOST_TEST(written <= after, zip.entry_name());
        if (k == 0) BOOST_TEST_REQUIRE(zip.next_entry());
    }
}

BOOST_FIXTURE_TEST_CASE(entries_are_marked_utf8_and_made_by_2605, Sample_Archive) {
    const auto bytes = file_bytes(path / "sample.zip");
    int central_entries = 0;
    // 46 bytes is the fixed part of a central record, so the fields read below lie inside the file
    // for a signature found by this bound.
    for (std::size_t i = 0; i + 46 <= bytes.size(); ++i) {
        if (bytes[i] != 'P' || bytes[i + 1] != 'K' || bytes[i + 2] != 1 || bytes[i + 3] != 2) continue;
        ++central_entries;
        // 0x0A2D is 10 * 256 + 45 = 2605, the number in the test's name.
        BOOST_TEST(le16(bytes, i + 4) == 0x0A2Du);
        // Bit 11 of the flags says that the name is UTF-8. It is expected on the plain ASCII names
        // as well as on the one with a Polish letter.
        BOOST_TEST((le16(bytes, i + 8) & 0x0800u) == 0x0800u);
        BOOST_TEST(le16(bytes, i + 10) == 8u); // deflate
    }
    BOOST_TEST(central_entries == 3);
}

BOOST_FIXTURE_TEST_CASE(find_entry_ignores_letter_case, Sample_Archive) {
    Zip_File zip(archive);
    BOOST_TEST(zip.find_entry("model.ifc"));
    BOOST_TEST(std::string(zip.entry_name()) == "Model.IFC");
    BOOST_TEST(zip.find_entry(UnicodeString(u"MODEL.ifc")));
    BOOST_TEST(!zip.find_entry("model.ifcx"));
    BOOST_TEST(!zip.find_entry(nullptr));
}

// A project of many models looks each of them up: every search walked the directory from its start,
// the square of the entries (20,000 searches of a container of 20,000 entries read 200 million
// records). The first search walks it once; each then goes to its entry at once, the first of a
// name given twice as before, and a miss still leaves the current entry where it was.
BOOST_FIXTURE_TEST_CASE(searches_for_every_entry_of_a_large_archive_walk_its_directory_once, Temp_Folder) {
    constexpr int entries = 4000;
    std::vector<crafted::Entry> crafted_entries;
    for (int i = 0; i < entries; ++i)
        crafted_entries.push_back(crafted::stored("m" + std::to_string(i) + ".ifc", std::to_string(i)));
    // Differs from "m7.ifc" in letter case alone. As the search ignores case, "m7.ifc" has to give
    // the earlier entry; the sizes tell them apart, 1 byte against 22.
    crafted_entries.push_back(crafted::stored("M7.IFC", "the second of its name"));
    const std::string bytes = crafted::archive(crafted_entries);
    Zip_File zip(bytes.data(), bytes.size());
    BOOST_TEST_REQUIRE(zip.entry_count() == static_cast<std::uint32_t>(entries + 1));
    int faults = 0;
    // The searches go from the last entry to the first, against the order of the directory, so a
    // method that only steps forward from the current entry would gain nothing.
    for (int i = entries; i-- > 0;) {
        const std::string name = (i % 2 == 0 ? "M" : "m") + std::to_string(i) + ".IFC";
        // Zero-filled and longer than the longest text, "3999", so what was read can be taken as a
        // terminated string.
        char text[16] = {};
        if (!zip.find_entry(name.c_str()) || zip.read(text, sizeof text) != std::to_string(i).size() ||
            std::string(text) != std::to_string(i))
            ++faults;
        // The miss comes right after a hit, and the next line checks that the hit is still the
        // current entry.
        if (zip.find_entry(("missing" + std::to_string(i)).c_str())) ++faults;
        if (std::string(zip.entry_name()) != "m" + std::to_string(i) + ".ifc") ++faults;
    }
    BOOST_TEST(faults == 0);
    // One walk reads 4001 records and the bound is 16,000. A walk for every one of the 8,000
    // searches would read millions, so the check tells the two apart without measuring time.
    BOOST_TEST(zip.directory_step_count() <= 4u * entries, zip.directory_step_count() << " records read");
    BOOST_TEST_REQUIRE(zip.find_entry("m7.ifc"));
    BOOST_TEST(zip.entry_size() == 1u);
    // A walk is a walk still.
    Zip_File::Entry_Place place;
    BOOST_TEST_REQUIRE(zip.first_entry());
    BOOST_TEST_REQUIRE(zip.next_entry());
    // The place is taken at the second entry, "m1.ifc". The search that follows moves far away,
    // and go_to_place has to come back from there.
    BOOST_TEST_REQUIRE(zip.current_place(place));
    BOOST_TEST_REQUIRE(zip.find_entry("m3999.ifc"));
    BOOST_TEST_REQUIRE(zip.go_to_place(place));
    BOOST_TEST(std::string(zip.entry_name()) == "m1.ifc");
    // The archive holds 4001 entries, and a place made with that same number is refused and not
    // followed past the directory's end.
    BOOST_TEST(!zip.go_to_place(Zip_File::Entry_Place{0, entries + 1}));
}

BOOST_FIXTURE_TEST_CASE(text_entries_keep_their_byte_order_mark, Sample_Archive) {
    Zip_File zip(archive);
    UnicodeString text;
    BOOST_TEST(zip.read_text("Model.IFC", text));
    BOOST_TEST(text.length() == 4);
    BOOST_TEST(int(text.at(0)) == 0xFEFF);
    // at counts from 0 but sub_string from 1, so (2, 3) passes over the mark and takes the three
    // letters behind it.
    BOOST_TEST(text.sub_string(2, 3) == UnicodeString(u"abc"));
    BOOST_TEST(zip.read_text("empty.txt", text));
    BOOST_TEST(text.is_empty());
    BOOST_TEST(!zip.read_text("missing.txt", text));
}

BOOST_FIXTURE_TEST_CASE(reading_nothing_opens_the_entry_and_gives_zero, Sample_Archive) {
    Zip_File zip(archive);
    BOOST_TEST(zip.find_entry("Model.IFC"));
    char buffer[4];
    // A read of zero bytes still opens the entry, which is how a caller can open it without taking
    // data.
    BOOST_TEST(zip.read(buffer, 0) == 0u);
    BOOST_TEST(zip.is_entry_open());
    // A null buffer gives 0 and uses up nothing: the next read still gets its 4 bytes from the
    // entry's 8.
    BOOST_TEST(zip.read(nullptr, 4) == 0u);
    BOOST_TEST(zip.read(buffer, 4) == 4u);
    BOOST_TEST(zip.find_entry("empty.txt"));
    // Choosing another entry closes the one that was open, so no data of "Model.IFC" can be taken
    // for data of the new one.
    BOOST_TEST(!zip.is_entry_open());
}

BOOST_FIXTURE_TEST_CASE(large_reads_and_writes_pass_in_pieces_of_16_mib, Temp_Folder) {
    std::vector<unsigned char> data(40 * mib);
    // One byte in 4096 is set and the rest stay 0, so 40 MiB deflate quickly.
    for (std::size_t i = 0; i < data.size(); i += 4096)
        data[i] = static_cast<unsigned char>(i >> 12);
    {
        Zip_Write_File zip(file("big.zip"), true);
        zip.begin_entry("big.bin");
        zip.write(data.data(), data.size());
        // 40 MiB go to the library as 16 + 16 + 8, three calls.
        BOOST_TEST(zip.library_write_count() == 3u);
    }
    Zip_File zip(file("big.zip"));
    BOOST_TEST(zip.find_entry("big.bin"));
    std::vector<unsigned char> back(data.size());
    BOOST_TEST(zip.read(back.data(), back.size()) == 41943040u);
    // Three calls again: the sizes add up to just what was asked for, so there is no fourth, empty
    // read to find the end.
    BOOST_TEST(zip.library_read_count() == 3u);
    BOOST_TEST((back == data));
}

BOOST_FIXTURE_TEST_CASE(copying_an_entry_of_exactly_16_mib_ends_on_an_empty_read, Temp_Folder) {
    std::vector<unsigned char> data(16 * mib, 7);
    {
        // There is no close() here. The writer's destructor finishes the archive at the end of the
        // block, which must come before the reader below opens it.
        Zip_Write_File zip(file("source.zip"), true);
        zip.begin_entry("part.bin");
        zip.write(data.data(), data.size());
    }
    Zip_File source(file("source.zip"));
    {
        Zip_Write_File target(file("target.zip"), true);
        BOOST_TEST(target.copy_entry(source, "PART.bin"));
        // The first read fills the whole piece of 16 MiB and cannot tell whether more follows; the
        // second gives 0 and ends the copy. That empty piece is not written, so the target counts
        // one write.
        BOOST_TEST(source.library_read_count() == 2u);
        BOOST_TEST(target.library_write_count() == 1u);
        BOOST_TEST(!target.copy_entry(source, "missing.bin"));
    }
    Zip_File copy(file("target.zip"));
    BOOST_TEST(copy.find_entry("PART.bin"));
    BOOST_TEST(copy.entry_size() == 16u * mib);
}

BOOST_FIXTURE_TEST_CASE(adding_to_an_archive_keeps_its_entries, Sample_Archive) {
    {
        // false opens the archive that is there and adds to it, where true makes a new one. The
        // three entries of the sample plus the added one give the 4 below.
        Zip_Write_File zip(archive, false);
        zip.write_text_entry("added.txt", UnicodeString(u"x"), false);
    }
    Zip_File zip(archive);
    BOOST_TEST(zip.entry_count() == 4u);
    BOOST_TEST(zip.find_entry("Model.IFC"));
    BOOST_TEST(zip.find_entry("added.txt"));
}

BOOST_FIXTURE_TEST_CASE(write_file_copies_a_disk_file_and_advances_the_progress, Temp_Folder) {
    write_bytes(path / "input.bin", std::vector<unsigned char>(1000, 'q'));
    {
        Zip_Write_File zip(file("out.zip"), true);
        zip.begin_entry("input.bin");
        Progress_Bar progress(10, false, 10);
        // The 1000 bytes pass in a single piece, so the bar advances once, by the 3 given here.
        zip.write_file(file("input.bin"), &progress, 3);
        BOOST_TEST(progress.current_step() == 3);
        zip.begin_entry("again.bin");
        zip.write_file(file("input.bin"));
        // The file is missing, so the call throws, but the entry "again.bin" that is open at this
        // time keeps the 1000 bytes written before; its size is checked at the end.
        BOOST_TEST(runtime_error_text([&] { zip.write_file(file("missing.bin")); }) == "write_whole_file");
        BOOST_TEST(runtime_error_text([&] { zip.write_file_entry("missing.bin", file("missing.bin")); }) ==
                   "write_whole_file");
    }
    Zip_File zip(file("out.zip"));
    BOOST_TEST(zip.find_entry("input.bin"));
    BOOST_TEST(zip.entry_size() == 1000u);
    BOOST_TEST(zip.find_entry("again.bin"));
    BOOST_TEST(zip.entry_size() == 1000u);
}

BOOST_FIXTURE_TEST_CASE(writer_failures_name_their_step, Temp_Folder) {
    // Adding needs an archive that exists, so a missing one fails at the opening. The next line
    // fails at the same step for another reason: the folder to create the file in is not there.
    BOOST_TEST(runtime_error_text([&] { Zip_Write_File(file("none.zip"), false); }) == "zipOpen");
    BOOST_TEST(runtime_error_text([&] { Zip_Write_File(file("no/such/folder.zip"), true); }) == "zipOpen");
    Zip_Write_File zip(file("w.zip"), true);
    // No entry has been begun, so there is nowhere to put the byte. The failure has the same name
    // as one of the disk.
    BOOST_TEST(runtime_error_text([&] { zip.write("x", 1); }) == "write_file");
}

BOOST_FIXTURE_TEST_CASE(a_missing_or_corrupt_archive_answers_false_or_zero, Temp_Folder) {
    write_bytes(path / "junk.zip", std::vector<unsigned char>(300, 'j'));
    // Three ways to have no archive: no file, a file of 300 bytes without a record in it, and the
    // empty name, which is the folder itself. The constructor does not throw in these cases; the
    // questions below get false or 0 and the reason stays in error_text.
    for (const char* name : {"missing.zip", "junk.zip", ""}) {
        Zip_File zip(file(name));
        char buffer[8];
        UnicodeString text;
        BOOST_TEST(!zip.is_open());
        BOOST_TEST(zip.entry_count() == 0u);
        BOOST_TEST(!zip.first_entry());
        BOOST_TEST(!zip.next_entry());
        BOOST_TEST(!zip.find_entry("a"));
        BOOST_TEST(!zip.open_entry());
        BOOST_TEST(zip.read(buffer, sizeof buffer) == 0u);
        BOOST_TEST(!zip.extract(file("out.bin")));
        BOOST_TEST(!zip.extract_to_folder(file("")));
        BOOST_TEST(!zip.read_text("a", text));
        BOOST_TEST(!zip.error_text().empty());
    }
    BOOST_TEST(!fs::exists(path / "out.bin"));
}

BOOST_FIXTURE_TEST_CASE(damaged_entry_data_is_reported, Temp_Folder) {
    std::string text;
    // The factor 7919 puts the line numbers in a mixed order, so the text has enough variety for
    // its deflated form to be longer than the stretch damaged below.
    for (int i = 0; i < 2000; ++i)
        text += "line " + std::to_string(i * 7919 % 1000) + "\n";
    {
        Zip_Write_File zip(file("d.zip"), true);
        zip.begin_entry("d.txt");
        zip.write(text.data(), text.size());
    }
    auto bytes = file_bytes(path / "d.zip");
    // The compressed data starts after the 30-byte local header and the 5-byte name.
    for (std::size_t i = 30 + 5 + 20; i < 30 + 5 + 60; ++i)
        bytes[i] ^= 0x5A;
    Zip_File zip(bytes.data(), bytes.size());
    BOOST_TEST(zip.find_entry("d.txt"));
    BOOST_TEST(!zip.extract(file("d.out")));
    std::vector<char> back(text.size());
    BOOST_TEST(zip.find_entry("d.txt"));
    const std::size_t got = zip.read(back.data(), back.size());
    // The read asks for the whole text and meets the damage on the way. It gives 0 and not the
    // part before the damage; read_failed is what tells this from the end of an entry.
    BOOST_TEST(got == 0u);
    BOOST_TEST(zip.read_failed());
    UnicodeString as_text;
    BOOST_TEST(!zip.read_text("d.txt", as_text));
    // A failed read_text must not leave part of the entry in the caller's string.
    BOOST_TEST(as_text.is_empty());
    // A copy that could not read its source whole is no success either.
    Zip_Write_File target(file("copy.zip"), true);
    BOOST_TEST(!target.copy_entry(zip, "d.txt"));
}

BOOST_FIXTURE_TEST_CASE(a_checksum_mismatch_fails_the_extraction, Temp_Folder) {
    {
        Zip_Write_File zip(file("c.zip"), true);
        zip.write_text_entry("c.txt", UnicodeString(u"checksum"), false);
    }
    auto bytes = file_bytes(path / "c.zip");
    // The CRC-32 sits at offset 14 of the local header and 16 of the central entry.
    bytes[14] ^= 1;
    // The same bit is flipped in the local and the central record. The two records therefore still
    // agree with each other, and the only thing left to notice is that the data gives another
    // checksum.
    for (std::size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (bytes[i] == 'P' && bytes[i + 1] == 'K' && bytes[i + 2] == 1 && bytes[i + 3] == 2)
            bytes[i + 16] ^= 1;
    Zip_File zip(bytes.data(), bytes.size());
    BOOST_TEST(zip.find_entry("c.txt"));
    BOOST_TEST(!zip.extract(file("c.out")));
    BOOST_TEST(zip.error_text().find("checksum") != std::string::npos);
}

// An extraction is whole or nothing at its path: it was written in place, so an entry that failed
// half-way removed the file that had been there, and a link planted at the path was written
// through to the file it names. The entry goes into a file beside the path, renamed over it
// once complete: a failed one leaves the old file as it was, a link is replaced and not followed.
BOOST_FIXTURE_TEST_CASE(an_extraction_replaces_its_path_whole_or_leaves_it_as_it_was, Temp_Folder) {
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "line " + std::to_string(i * 7919 % 1000) + "\n";
    {
        Zip_Write_File zip(file("e.zip"), true);
        zip.begin_entry("e.txt");
        zip.write(text.data(), text.size());
    }
    auto good = file_bytes(path / "e.zip");
    auto damaged = good;
    // 30 + 5 is the local header and the name "e.txt"; the 40 bytes changed start 20 further on,
    // inside the deflated data. Both records stay whole, so the entry is found and fails only
    // while it is read.
    for (std::size_t i = 30 + 5 + 20; i < 30 + 5 + 60; ++i)
        damaged[i] ^= 0x5A;
    const auto read_all = [](const fs::path& p) {
        const auto bytes = file_bytes(p);
        return std::string(bytes.begin(), bytes.end());
    };
    const struct {
        const char* what;
        bool damaged_entry;
        // The largest number stands for no limit. The row with 100 asks for far less than the text
        // holds, so the extraction has to stop although the entry is whole.
        std::uint64_t limit;
        bool link; // the path is a link to a file outside
        bool extracted;
    } rows[] = {
        {"damaged over a file", true, UINT64_MAX, false, false},
        {"past the limit over a file", false, 100, false, false},
        {"whole over a file", false, UINT64_MAX, false, true},
        {"whole over a link", false, UINT64_MAX, true, true},
        {"damaged over a link", true, UINT64_MAX, true, false},
    };
    for (const auto& row : rows) {
        BOOST_TEST_CONTEXT(row.what) {
            const fs::path target = path / "out.txt", outside = path / "outside.txt";
            // Removes the link itself and not the file it points to, so the rows can follow each
            // other in one folder.
            fs::remove(target);
            std::ofstream(outside, std::ios::binary | std::ios::trunc) << "the user's file";
            if (row.link)
                fs::create_symlink(outside, target);
            else
                std::ofstream(target, std::ios::binary | std::ios::trunc) << "the old file";
            const auto& bytes = row.damaged_entry ? damaged : good;
            Zip_File zip(bytes.data(), bytes.size());
            BOOST_TEST_REQUIRE(zip.find_entry("e.txt"));
            const UnicodeString out = UnicodeString::from_utf8(target.string());
            BOOST_TEST(zip.extract(out, row.limit) == row.extracted, zip.error_text());
            // This holds for both kinds of row: whether the extraction succeeds or not, the file
            // behind the link is not written.
            BOOST_TEST(read_all(outside) == "the user's file");
            if (row.extracted) {
                BOOST_TEST(!fs::is_symlink(target));
                BOOST_TEST((read_all(target) == text));
            } else {
                BOOST_TEST(fs::is_symlink(target) == row.link);
                // Opening the target follows a link, so a link that was kept shows the file
                // outside, while a plain file shows its old content.
                BOOST_TEST(read_all(target) == (row.link ? "the user's file" : "the old file"));
            }
            std::size_t files = 0;
            for (const auto& e : fs::directory_iterator(path))
                files += e.path().filename() != "e.zip";
            // The two are out.txt and outside.txt; the archive is left out of the count. A third
            // file would be a remnant of the extraction.
            BOOST_TEST(files == 2u); // no temporary file left beside them
        }
    }
}

BOOST_FIXTURE_TEST_CASE(extract_writes_the_given_path_whatever_the_entry_name, Temp_Folder) {
    fs::create_directory(path / "inner");
    {
        Zip_Write_File zip(file("evil.zip"), true);
        // Five names lead out of the folder or to a drive, by "..", a leading slash, a drive
        // letter or a backslash. "ok/inside.txt", "folder/" and "./dot.txt" stay inside and are
        // the three expected to be written.
        for (const char* name : {"../escaped.txt", "/tmp/absolute.txt", "a/../../up.txt", "C:\\drive.txt",
                                 "..\\back.txt", "ok/inside.txt", "folder/", "./dot.txt"}) {
            zip.begin_entry(name);
            zip.write("data", 4);
        }
    }
    Zip_File zip(file("evil.zip"));
    BOOST_TEST(zip.first_entry());
    // The current entry is "../escaped.txt", but extract takes the caller's path and ignores the
    // name. Only extract_to_folder builds a path from the name, so that is where names are
    // refused.
    BOOST_TEST(zip.extract(file("inner/chosen.bin")));
    BOOST_TEST(fs::file_size(path / "inner" / "chosen.bin") == 4u);
    BOOST_TEST(!fs::exists(path / "escaped.txt"));

    const UnicodeString folder = file("inner");
    std::vector<std::string> written;
    int refused = 0;
    for (bool more = zip.first_entry(); more; more = zip.next_entry()) {
        UnicodeString target;
        if (zip.extract_to_folder(folder, &target))
            written.push_back(target.to_utf8());
        else
            ++refused;
    }
    // Five refused and three written make up the eight entries, so none is passed over without an
    // answer.
    BOOST_TEST(refused == 5);
    BOOST_TEST(written.size() == 3u);
    for (const std::string& w : written)
        BOOST_TEST(w.rfind((path / "inner").string() + "/", 0) == 0u);
    BOOST_TEST(fs::is_regular_file(path / "inner" / "ok" / "inside.txt"));
    // "folder/" was given four bytes of data like the others, yet the slash at its end makes it a
    // folder on disk.
    BOOST_TEST(fs::is_directory(path / "inner" / "folder"));
    BOOST_TEST(fs::is_regular_file(path / "inner" / "dot.txt"));
    for (const char* outside : {"escaped.txt", "up.txt", "back.txt", "C:\\drive.txt"})
        BOOST_TEST(!fs::exists(path / outside));
    BOOST_TEST(!fs::exists("/tmp/absolute.txt"));
}

// A stored entry is read in place: where the archive keeps it, mapped read-only; a deflated one
// has no such place.
BOOST_FIXTURE_TEST_CASE(a_stored_entry_is_found_in_place_and_read_through_a_mapping, Temp_Folder) {
    std::vector<unsigned char> payload(70000);
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<unsigned char>(i * 7 + 3);
    {
        Zip_Write_File zip(file("s.zip"), true);
        zip.begin_entry("packed.bin");
        zip.write(payload.data(), payload.size());
        zip.begin_stored_entry("kept.bin");
        zip.write(payload.data(), payload.size());
        zip.close();
    }
    Zip_File zip(file("s.zip"));
    std::uint64_t offset = 0;
    BOOST_TEST_REQUIRE(zip.find_entry("packed.bin"));
    // Its bytes in the archive are the deflated ones, so an offset would lead a caller to map
    // something other than the content.
    BOOST_TEST(!zip.stored_entry_offset(offset));
    BOOST_TEST_REQUIRE(zip.find_entry("kept.bin"));
    BOOST_TEST_REQUIRE(zip.stored_entry_offset(offset));
    // The entry still reads whole after its place was asked for.
    std::vector<unsigned char> read(payload.size());
    BOOST_TEST(zip.read(read.data(), read.size()) == payload.size());
    BOOST_TEST((read == payload));

    const int h = kvfh_open_mapped(file("s.zip"), offset, static_cast<std::uint32_t>(payload.size()));
    BOOST_TEST_REQUIRE(h >= 0);
    BOOST_TEST(kvfh_mode(h) == kvfh_mode_mapped);
    BOOST_TEST(kvfh_size(h) == payload.size());
    BOOST_TEST(std::memcmp(kvfh_data_at(h, 0), payload.data(), payload.size()) == 0);
    unsigned char some[5] = {};
    // Two bytes are left from 69998 to the end at 70000, so a read of five gives two. The second
    // of them is the payload's last byte.
    BOOST_TEST(kvfh_read_at(h, 69998, some, 5) == 2);
    BOOST_TEST(some[1] == payload[69999]);
    // The mapping shows the archive itself, so writing through the handle or changing its size is
    // refused with -1.
    BOOST_TEST(kvfh_write(h, some, 1) == -1);
    BOOST_TEST(kvfh_set_size(h, 10) == -1);
    kvfh_close(h);
    BOOST_TEST(kvfh_mode(h) == kvfh_mode_free);
    // A range past the end of the file, and an empty one, cannot be mapped.
    const auto size = static_cast<std::uint64_t>(fs::file_size(path / "s.zip"));
    // Ten bytes are left from there and eleven are asked for, so the range ends one byte past the
    // file.
    BOOST_TEST(kvfh_open_mapped(file("s.zip"), size - 10, 11) < 0);
    BOOST_TEST(kvfh_open_mapped(file("s.zip"), 0, 0) < 0);
    BOOST_TEST(kvfh_open_mapped(file("missing.zip"), 0, 1) < 0);
}

// A stored entry mapped in place reads whole and only its own bytes, however its mapping is filled:
// at once (a small one), as its pages are first read (6 to 48 MiB), or on a few threads before it
// is handed over (larger); each behind a deflated entry, so that it starts inside a page.
struct Mapped_Size_Row {
    const char* name;
    std::size_t bytes;
};
std::ostream& operator<<(std::ostream& os, const Mapped_Size_Row& row) {
    return os << row.name;
}
// The sizes fall on the three sides of the borders named above: below 6 MiB, 7 MiB and 13 bytes in
// the middle, 49 MiB and 5 bytes above 48. The odd bytes leave the last page partly filled.
const Mapped_Size_Row mapped_size_rows[] = {{"populated at once", 70000},
                                            {"filled as read", (std::size_t{7} << 20) + 13},
                                            {"populated on threads", (std::size_t{49} << 20) + 5}};

BOOST_DATA_TEST_CASE_F(Temp_Folder, a_mapped_stored_entry_reads_whole_whatever_its_size,
                       bdata::make(mapped_size_rows), row) {
    std::vector<unsigned char> payload(row.bytes);
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<unsigned char>(i * 131 + i / 4099);
    {
        Zip_Write_File zip(file("m.zip"), true);
        zip.begin_entry("before.bin");
        zip.write(payload.data(), 1001);
        zip.begin_stored_entry("kept.bin");
        zip.write(payload.data(), payload.size());
        zip.begin_entry("after.bin");
        zip.write(payload.data(), 333);
        zip.close();
    }
    Zip_File zip(file("m.zip"));
    std::uint64_t offset = 0;
    BOOST_TEST_REQUIRE(zip.find_entry("kept.bin"));
    BOOST_TEST_REQUIRE(zip.stored_entry_offset(offset));
    // A check of the test's own setup: the entry must start inside a page, since a system mapping
    // begins on a page's edge and the reader has to make up the difference. On an edge the test
    // would prove less.
    BOOST_TEST(offset % 4096 != 0u);
    const int h = kvfh_open_mapped(file("m.zip"), offset, static_cast<std::uint32_t>(payload.size()));
    BOOST_TEST_REQUIRE(h >= 0);
    BOOST_TEST(kvfh_size(h) == payload.size());
    BOOST_TEST(std::memcmp(kvfh_data_at(h, 0), payload.data(), payload.size()) == 0);
    unsigned char tail[8] = {};
    // Three bytes are left and eight asked for; those after the mapped range belong to the next
    // entry's record and must not be given.
    BOOST_TEST(kvfh_read_at(h, payload.size() - 3, tail, sizeof tail) == 3);
    BOOST_TEST(std::memcmp(tail, payload.data() + payload.size() - 3, 3) == 0);
    kvfh_close(h);
}

// A stored entry written at once, past the library, makes the archive the library would have
// made, byte for byte: first, between deflated entries, last, empty, large (its CRC made on a
// thread beside the writing), several in a row; in an archive added to the library writes it.
// Beside encrypted entries (whose salts differ from archive to archive) it reads back whole.
struct Stored_At_Once_Case {
    const char* name;
    // Letters: d a deflated entry, s a stored one, e an empty stored one, b a large stored one.
    const char* entries;
    bool added_to = false;
    const char* password = nullptr;
};

std::ostream& operator<<(std::ostream& out, const Stored_At_Once_Case& c) {
    return out << c.name;
}

const Stored_At_Once_Case stored_at_once_rows[] = {
    {"between deflated entries", "dsd"},
    {"first and last", "sdds"},
    {"empty ones", "ede"},
    {"large", "dbd"},
    {"several in a row", "dssbe"},
    {"alone", "b"},
    {"added to an archive", "dsd", true},
    {"beside encrypted entries", "dsdbd", false, "pw"},
};

BOOST_DATA_TEST_CASE_F(Temp_Folder, a_stored_entry_written_at_once_makes_the_archive_the_library_would,
                       bdata::make(stored_at_once_rows), row) {
    // The time is given in full so that both archives carry the same one. Entries without it are
    // dated by the clock, and the comparison byte for byte could fail at the turn of a second
    // step.
    Zip_Entry_Info info;
    info.seconds = 40;
    info.minutes = 3;
    info.hours = 17;
    info.day = 9;
    info.month = 10;
    info.year = 2024;
    info.external_attributes = 0x20;
    const std::string letters = row.entries;
    std::vector<std::vector<unsigned char>> payloads;
    for (std::size_t k = 0; k < letters.size(); ++k) {
        // The size follows the letter: 0 for e, 3 MiB and 5 bytes for b, and 1000 + 37 * k for the
        // others, so the third entry has 1074. Entries of different length cannot be swapped
        // unnoticed.
        const std::size_t size = letters[k] == 'e' ? 0 : letters[k] == 'b' ? 3 * mib + 5 : 1000 + 37 * k;
        std::vector<unsigned char> bytes(size);
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<unsigned char>((i * 31 + k) ^ (i >> 9));
        payloads.push_back(std::move(bytes));
    }
    // Writes the same entries into one archive by either way. Deflated entries go through
    // begin_entry both times; at_once changes just how the stored ones are written.
    const auto write = [&](const std::string& file_name, bool at_once) {
        // For the row that adds to an archive, a first writer makes one with "before.txt" and
        // closes it. The second writer must come after that close, and opens with false so that
        // the entry is kept.
        if (row.added_to) {
            Zip_Write_File first(file(file_name), true);
            first.begin_entry("before.txt", &info);
            first.write("kept", 4);
            first.close();
        }
        Zip_Write_File zip(file(file_name), !row.added_to, row.password);
        for (std::size_t k = 0; k < letters.size(); ++k) {
            const std::string name = "entry" + std::to_string(k) + ".bin";
            const auto& bytes = payloads[k];
            if (letters[k] == 'd') {
                zip.begin_entry(name.c_str(), &info);
                zip.write(bytes.data(), bytes.size());
            } else if (at_once) {
                zip.write_stored_entry(name.c_str(), bytes.data(), bytes.size(), &info);
            } else {
                zip.begin_stored_entry(name.c_str(), &info);
                zip.write(bytes.data(), bytes.size());
            }
        }
        zip.close();
    };
    write("through.zip", false);
    write("at_once.zip", true);
    if (row.password == nullptr)
        BOOST_TEST((file_bytes(path / "at_once.zip") == file_bytes(path / "through.zip")));
    const auto bytes = file_bytes(path / "at_once.zip");
    Zip_File zip(file("at_once.zip"), row.password ? row.password : "");
    // "before.txt" is counted on top where the archive was added to.
    BOOST_TEST(zip.entry_count() == letters.size() + (row.added_to ? 1u : 0u));
    for (std::size_t k = 0; k < letters.size(); ++k) {
        const std::string name = "entry" + std::to_string(k) + ".bin";
        BOOST_TEST_REQUIRE(zip.find_entry(name.c_str()), name);
        BOOST_TEST(zip.entry_size() == payloads[k].size(), name);
        // One byte more than the entry: the read then runs into the end of the data, and a byte
        // too many would show in the count.
        std::vector<unsigned char> back(payloads[k].size() + 1);
        BOOST_TEST(zip.read(back.data(), back.size()) == payloads[k].size(),
                   name << ": " << zip.error_text());
        back.resize(payloads[k].size());
        BOOST_TEST((back == payloads[k]), name);
        BOOST_TEST(!zip.read_failed(), name);
        std::uint64_t offset = 0;
        // Stored entries are found in place in the row with a password too, and their bytes equal
        // the payload there, so that password does not encrypt them. Empty ones are left out, as
        // they have no bytes to compare.
        if (letters[k] != 'd' && !payloads[k].empty()) {
            BOOST_TEST_REQUIRE(zip.stored_entry_offset(offset), name);
            // Has to hold before the comparison below, which would otherwise read behind the
            // archive's bytes.
            BOOST_TEST_REQUIRE(offset + payloads[k].size() <= bytes.size());
            BOOST_TEST(std::equal(payloads[k].begin(), payloads[k].end(),
                                  bytes.begin() + static_cast<std::ptrdiff_t>(offset)),
                       name);
        }
    }
    // The current entry is still the last one of the loop, and extract takes it after its data was
    // already read once.
    BOOST_TEST(zip.extract(file("last.bin")), zip.error_text());
}

// Room taken ahead for a stored entry leaves the archive as it would be without it: more room
// than the entry, less, as much, none, a deflated entry or the close coming next instead of the
// stored one, the taking stopped before it starts.
struct Prepared_Room_Case {
    const char* name;
    // The room asked for is in bytes and is a guess that need not fit: the stored entry has 1 MiB
    // + 7, against 3 MiB, 100,000 and just that size in the rows.
    std::uint64_t room;
    char next; // 's' the stored entry, 'd' a deflated one, 'c' the close
    bool stopped = false;
};

std::ostream& operator<<(std::ostream& out, const Prepared_Room_Case& c) {
    return out << c.name;
}

const Prepared_Room_Case prepared_room_rows[] = {
    {"more than the entry", 3 * mib, 's'},   {"less than the entry", 100000, 's'},
    {"as much as the entry", mib + 7, 's'},  {"none", 0, 's'},
    {"a deflated entry next", 2 * mib, 'd'}, {"the close next", 2 * mib, 'c'},
    {"stopped", 2 * mib, 's', true},
};

BOOST_DATA_TEST_CASE_F(Temp_Folder, room_taken_ahead_for_a_stored_entry_leaves_the_archive_as_it_was,
                       bdata::make(prepared_room_rows), row) {
    // A fixed date, for the same reason as in the test before: two archives written one after the
    // other must not differ by the clock.
    Zip_Entry_Info info;
    info.day = 3;
    info.month = 5;
    info.year = 2025;
    std::vector<unsigned char> stored(mib + 7);
    for (std::size_t i = 0; i < stored.size(); ++i)
        stored[i] = static_cast<unsigned char>(i * 7 + (i >> 11));
    const std::string text(5000, 'x');
    const auto write = [&](const std::string& file_name, bool prepared) {
        Zip_Write_File zip(file(file_name), true);
        zip.begin_entry("first.txt", &info);
        zip.write(text.data(), text.size());
        if (prepared) {
            // The flag has its value before the call starts and does not change, so the stopped
            // row does not depend on timing.
            const std::atomic<bool> stop{row.stopped};
            zip.prepare_stored_entry("cache.bin", row.room, stop);
        }
        // Comes directly after the room was taken, with nothing in between. In the rows d and c
        // this call is left out, and the room has to be given back by the next entry or by the
        // close.
        if (row.next == 's') zip.write_stored_entry("cache.bin", stored.data(), stored.size(), &info);
        if (row.next == 'd') {
            zip.begin_entry("second.txt", &info);
            zip.write(text.data(), 100);
        }
        if (row.next != 'c') {
            zip.begin_entry("last.txt", &info);
            zip.write(text.data(), 10);
        }
        zip.close();
    };
    write("plain.zip", false);
    write("prepared.zip", true);
    // Equality over the whole file also covers its length, so room that was not used may not stay
    // behind the last record.
    BOOST_TEST((file_bytes(path / "prepared.zip") == file_bytes(path / "plain.zip")));
    Zip_File back(file("prepared.zip"));
    // With the close next, "first.txt" is the only entry. Otherwise there are three: the first,
    // the stored or the deflated one, and "last.txt".
    BOOST_TEST(back.entry_count() == (row.next == 'c' ? 1u : 3u));
}

// Nothing more goes into a stored entry written at once: a write after it is refused.
BOOST_FIXTURE_TEST_CASE(a_stored_entry_written_at_once_takes_no_more_bytes, Temp_Folder) {
    Zip_Write_File zip(file("closed.zip"), true);
    zip.write_stored_entry("whole.bin", "abc", 3);
    // The same answer as for a write with no entry begun: after write_stored_entry there is no
    // current entry to add to.
    BOOST_TEST(runtime_error_text([&] { zip.write("d", 1); }) == "write_file");
    zip.close();
    Zip_File back(file("closed.zip"));
    BOOST_TEST_REQUIRE(back.find_entry("whole.bin"));
    BOOST_TEST(back.entry_size() == 3u);
}

// A file's entry deflated in pieces on a few threads reads back as the file, whatever its size
// against the pieces (of a MiB) and the reads (of 16 MiB): empty, within one piece, on a piece's
// edge, across reads; marked text as the library marks it; with the archive's password
// encrypted as begin_entry and write_file write it.
struct Deflated_File_Case {
    const char* name;
    std::size_t size;
    bool text = true;
    const char* password = nullptr;
};

std::ostream& operator<<(std::ostream& out, const Deflated_File_Case& c) {
    return out << c.name;
}

const Deflated_File_Case deflated_file_rows[] = {
    {"empty", 0},
    {"small", 1000},
    {"one piece", mib},
    {"a piece and a byte", mib + 1},
    {"one read", 16 * mib},
    {"across reads", 19 * mib + 7},
    {"binary", 3 * mib + 11, false},
    {"with a password", 2 * mib + 5, true, "pw"},
};

BOOST_DATA_TEST_CASE_F(Temp_Folder, a_file_deflated_in_pieces_reads_back_whole,
                       bdata::make(deflated_file_rows), row) {
    // Lines that repeat now and then from far back, so that matches cross the pieces' edges.
    std::vector<unsigned char> data;
    data.reserve(row.size);
    std::mt19937 random(7);
    // About 5000 lines are made once and then picked at random, so a line comes back after a
    // varying distance. The seed is fixed, so a failure can be repeated.
    std::vector<std::string> lines;
    for (int k = 0; k < 5000; ++k)
        lines.push_back("#" + std::to_string(k) + "=IFCCARTESIANPOINT((" + std::to_string(random() % 100000) +
                        "." + std::to_string(random() % 1000) + ",0.,1.5));\n");
    while (data.size() < row.size) {
        if (row.text) {
            const std::string& line = lines[random() % lines.size()];
            data.insert(data.end(), line.begin(), line.end());
        } else {
            // About six bytes in seven are zero and the others random. Such data still deflates to
            // less than half, as checked below, but is not text.
            data.push_back(static_cast<unsigned char>(random() % 7 == 0 ? random() : 0));
        }
    }
    // The last line may run past the wanted size; cutting it here makes the size exact, which the
    // rows on a piece's edge depend on.
    data.resize(row.size);
    write_bytes(path / "model.ifc", data);
    {
        Zip_Write_File zip(file("pieces.zip"), true, row.password);
        zip.write_text_entry("before.txt", UnicodeString(u"x"), false);
        Progress_Bar progress(100, false, 10);
        zip.write_file_entry("model.ifc", file("model.ifc"), &progress, 2);
        // The bar moves by 2 for a read, and there is one read more than whole runs of 16 MiB. An
        // empty file gives 2; exactly 16 MiB give 4, because a second, empty read finds the end;
        // 19 MiB and 7 bytes give 4 as well.
        BOOST_TEST(progress.current_step() == 2 * static_cast<int>(row.size / (16 * mib) + 1));
        zip.write_text_entry("after.txt", UnicodeString(u"y"), false);
        zip.close();
    }
    Zip_File zip(file("pieces.zip"), row.password ? row.password : "");
    BOOST_TEST(zip.entry_count() == 3u);
    BOOST_TEST_REQUIRE(zip.find_entry("model.ifc"));
    BOOST_TEST(zip.entry_size() == row.size);
    // Bit 0 of the internal attributes marks a text. The empty file is not marked, although its
    // row has text set.
    if (!row.password) BOOST_TEST(zip.internal_attributes() == (row.text && row.size > 0 ? 1u : 0u));
    // Shows that the pieces were deflated and not just stored. The rows up to 1 MiB are left out
    // of this check.
    if (row.size > mib) BOOST_TEST(zip.entry_compressed_size() < row.size / 2);
    std::vector<unsigned char> back(row.size + 1);
    BOOST_TEST(zip.read(back.data(), back.size()) == row.size, zip.error_text());
    back.resize(row.size);
    BOOST_TEST((back == data));
    BOOST_TEST(!zip.read_failed());
    BOOST_TEST(zip.extract(file("out.ifc")), zip.error_text());
    BOOST_TEST((file_bytes(path / "out.ifc") == data));
    // Its stored bytes are known whole by the checksum kept beside them (not with a password:
    // that entry is written as begin_entry and write_file write it, without the field).
    BOOST_TEST_REQUIRE(zip.find_entry("model.ifc"));
    BOOST_TEST(zip.stored_bytes_match_their_sum() == (row.password == nullptr), zip.error_text());
    BOOST_TEST(zip.verify_entry(), zip.error_text());
    BOOST_TEST(zip.find_entry("after.txt"));
    // "after.txt" was written by write_text_entry and has no sum beside it. False therefore means
    // that the sum cannot vouch for the entry, not that the entry is damaged.
    BOOST_TEST(!zip.stored_bytes_match_their_sum());
}

namespace {

// What is spoilt in an archive of one entry deflated by write_file_entry (or written by
// begin_entry and write_file), and what the entry's stored sum and a read through then say.
enum class Spoilt { nothing, stored_byte, checksum, field, written_by_the_library, read_from_an_archive };
// The two answers are kept apart because they may differ one way: the sum can fail to confirm an
// entry that reads whole, as with a spoilt field. There is no row in which it confirms one that
// does not.
struct Stored_Sum_Case {
    const char* name;
    Spoilt spoilt;
    bool sum_matches;
    bool reads_whole;
};
std::ostream& operator<<(std::ostream& out, const Stored_Sum_Case& c) {
    return out << c.name;
}
const Stored_Sum_Case stored_sum_rows[] = {
    {"untouched", Spoilt::nothing, true, true},
    {"a stored byte flipped", Spoilt::stored_byte, false, false},
    {"the checksum of both records spoilt, the bytes left", Spoilt::checksum, false, false},
    {"the field's sum spoilt, the entry whole", Spoilt::field, false, true},
    {"an entry the library deflated, without the field", Spoilt::written_by_the_library, false, true},
    {"an entry deflated from another archive's entry", Spoilt::read_from_an_archive, true, true},
};

} // namespace

// The sum of the stored bytes answers true only where a read through would find the entry whole:
// a flipped byte or a spoilt checksum is left to verify_entry, which finds it.
BOOST_DATA_TEST_CASE_F(Temp_Folder, a_deflated_entry_is_known_whole_by_its_stored_sum_only_when_it_is,
                       bdata::make(stored_sum_rows), row) {
    // 3 MiB, so write_file_entry deflates it in several pieces and the sum has to cover them
    // together.
    std::vector<unsigned char> data;
    for (int k = 0; data.size() < 3 * mib; ++k) {
        const std::string line =
            "#" + std::to_string(k) + "=IFCCARTESIANPOINT((" + std::to_string(k * 7 % 1000) + ".,0.,1.5));\n";
        data.insert(data.end(), line.begin(), line.end());
    }
    write_bytes(path / "model.ifc", data);
    {
        Zip_Write_File zip(file("sums.zip"), true);
        zip.write_text_entry("before.txt", UnicodeString(u"x"), false);
        if (row.spoilt == Spoilt::written_by_the_library) {
            zip.begin_entry("model.ifc");
            zip.write_file(file("model.ifc"));
        } else if (row.spoilt == Spoilt::read_from_an_archive) {
            {
                // The first archive is written by begin_entry and write_file, so its entry has no
                // field. write_entry_deflated_from then unpacks it and deflates it anew, and the
                // entry it makes has one.
                Zip_Write_File first(file("first.zip"), true);
                first.begin_entry("inside.ifc");
                first.write_file(file("model.ifc"));
                first.close();
            }
            Zip_File first(file("first.zip"));
            BOOST_TEST_REQUIRE(first.find_entry("inside.ifc"));
            BOOST_TEST(!first.stored_bytes_match_their_sum());
            BOOST_TEST(zip.write_entry_deflated_from(first, "model.ifc"));
        } else {
            zip.write_file_entry("model.ifc", file("model.ifc"));
        }
        zip.close();
    }
    std::vector<unsigned char> bytes = file_bytes(path / "sums.zip");
    const auto le32 = [&](std::size_t at) { return le16(bytes, at) | le16(bytes, at + 2) << 16; };
    const std::string name = "model.ifc";
    std::size_t central = 0;
    // Looks for the central record by its signature, the length of the name and the name itself.
    // The signature alone could turn up in the deflated data, and "before.txt" has a record too.
    for (std::size_t at = 0; at + 46 < bytes.size(); ++at)
        if (le32(at) == 0x02014b50u && le16(bytes, at + 28) == name.size() &&
            std::equal(name.begin(), name.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at + 46)))
            central = at;
    BOOST_TEST_REQUIRE(central != 0u);
    // Offset 42 of the central record holds the place of the local one.
    const std::size_t local = le32(central + 42);
    // The lengths of name and extra field are read from the local record, not the central one,
    // because the two may carry extra fields of different length.
    const std::size_t data_start = local + 30 + le16(bytes, local + 26) + le16(bytes, local + 28);
    const std::size_t extra = central + 46 + name.size();
    bool has_field = false;
    // Steps through the extra fields: two bytes of id, two of length, then the content, so the
    // next one is 4 + length further. The field with id 0x5354 is the one that holds the sum.
    for (std::size_t at = extra; at + 4 <= extra + le16(bytes, central + 30); at += 4 + le16(bytes, at + 2))
        if (le16(bytes, at) == 0x5354) {
            has_field = true;
            // The content begins 4 bytes into the field, so this changes its third byte and leaves
            // id and length intact. The field is still recognised and its sum no longer fits.
            if (row.spoilt == Spoilt::field) bytes[at + 6] ^= 0x5A;
        }
    BOOST_TEST(has_field == (row.spoilt != Spoilt::written_by_the_library));
    // Offset 20 is the stored size, so the flipped byte lies in the middle of the deflated data
    // and not in a record.
    if (row.spoilt == Spoilt::stored_byte) bytes[data_start + le32(central + 20) / 2] ^= 0x5A;
    if (row.spoilt == Spoilt::checksum) {
        // Offset 16 in the central and 14 in the local record are both the checksum. They get the
        // same change, so the records agree with each other and the bytes have to tell.
        bytes[central + 16] ^= 0x5A;
        bytes[local + 14] ^= 0x5A;
    }
    write_bytes(path / "sums.zip", bytes);

    Zip_File zip(file("sums.zip"));
    BOOST_TEST_REQUIRE(zip.find_entry("model.ifc"));
    BOOST_TEST(zip.stored_bytes_match_their_sum() == row.sum_matches);
    // Checking the sum does not open the entry for reading, so a caller may go on to open it or
    // choose another.
    BOOST_TEST(!zip.is_entry_open());
    BOOST_TEST(zip.verify_entry() == row.reads_whole, zip.error_text());
    // Held in memory the same.
    const std::vector<unsigned char> held = file_bytes(path / "sums.zip");
    // The reader is given a pointer and a length into held, which is declared first and therefore
    // outlives it.
    Zip_File in_memory(held.data(), held.size());
    BOOST_TEST_REQUIRE(in_memory.find_entry("model.ifc"));
    BOOST_TEST(in_memory.stored_bytes_match_their_sum() == row.sum_matches);
    BOOST_TEST(in_memory.verify_entry() == row.reads_whole);
}

// On a full disk a stored entry written at once fails as the others do, with the system's reason
// kept for the message.
BOOST_FIXTURE_TEST_CASE(a_stored_entry_written_at_once_fails_on_a_full_disk, Temp_Folder) {
    const std::vector<unsigned char> data(3 * mib, 'a');
    Zip_Write_File zip(file("full.zip"), true);
    // From here until the end of the test a file may not grow past 64 KiB. The writer is opened
    // before, and the 3 MiB of the stored entry are what goes past the limit.
    const File_Size_Limit full(64 * 1024);
    std::string failure;
    int error = 0;
    try {
        zip.write_text_entry("first.txt", UnicodeString(u"x"), false);
        zip.write_stored_entry("cache.bin", data.data(), data.size());
    } catch (const std::runtime_error& e) {
        failure = e.what();
        // errno is read in the handler, before the checks below can change it.
        error = errno;
    }
    BOOST_TEST(failure == "write_file");
    // EFBIG is the system's error for a file that would pass its size limit. It stands in for a
    // full disk here, and it has to survive the writer's own clean-up on the way to the handler.
    BOOST_TEST(error == EFBIG);
}

// A zip64 size is read, not refused for its width: a claim its four stored bytes cannot give is
// what refuses the entry.
BOOST_AUTO_TEST_CASE(a_zip64_size_its_bytes_cannot_give_is_refused) {
    char buffer[8];
    // 5 GiB need more than 32 bits, so the number can come out right only if both halves of the
    // zip64 field are read.
    const auto big = archive_claiming_size(5ull << 30);
    Zip_File zip(big.data(), big.size());
    BOOST_TEST(zip.is_open());
    BOOST_TEST(zip.entry_count() == 1u);
    BOOST_TEST_REQUIRE(zip.find_entry("big.bin"));
    BOOST_TEST(zip.entry_size() == 5ull << 30);
    // The entry is stored, so its four bytes can give four and no more. The size is still reported
    // as claimed; it is this question, the check and the opening that refuse it.
    BOOST_TEST(!zip.entry_size_possible());
    BOOST_TEST(!zip.check_entries());
    BOOST_TEST(zip.error_text().find("big.bin") != std::string::npos, zip.error_text());
    BOOST_TEST(zip.first_entry());
    BOOST_TEST(!zip.open_entry());
    BOOST_TEST(zip.read(buffer, sizeof buffer) == 0u);
    BOOST_TEST(zip.read_failed());
}

// A deflated entry of `pieces` MiB of zeros whose records give its sizes only in zip64 fields (the
// 32-bit ones hold the marker), as writers store an entry of 2 GiB or more: each MiB deflated once
// and full-flushed, so the stream is its bytes repeated and nothing of the size is compressed.
// `claimed` is the size both records give; the CRC is left 0 (the tests read only a beginning).
std::vector<unsigned char> zip64_zeros_archive(std::uint64_t pieces, std::uint64_t claimed) {
    constexpr std::size_t mib = 1 << 20;
    z_stream deflater{};
    // The negative window size asks for a raw deflate stream without zlib's header and checksum,
    // which is the form a zip entry holds.
    BOOST_TEST_REQUIRE(deflateInit2(&deflater, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK);
    std::vector<unsigned char> zeros(mib, 0), piece(64 * 1024);
    deflater.next_in = zeros.data();
    deflater.avail_in = static_cast<uInt>(zeros.size());
    deflater.next_out = piece.data();
    deflater.avail_out = static_cast<uInt>(piece.size());
    // A full flush ends the output on a whole byte and forgets what came before. The piece
    // therefore refers to nothing outside itself and may be repeated behind its own copies.
    BOOST_TEST_REQUIRE(deflate(&deflater, Z_FULL_FLUSH) == Z_OK);
    BOOST_TEST_REQUIRE(deflater.avail_in == 0u);
    piece.resize(piece.size() - deflater.avail_out);
    deflateEnd(&deflater);
    std::vector<unsigned char> data;
    data.reserve(static_cast<std::size_t>(pieces) * piece.size() + 2);
    for (std::uint64_t k = 0; k < pieces; ++k)
        data.insert(data.end(), piece.begin(), piece.end());
    data.insert(data.end(), {0x03, 0x00}); // a last, empty fixed block
    const std::string name = "model.ifc";
    const auto put64 = [](std::vector<unsigned char>& b, std::uint64_t v) {
        put32(b, static_cast<std::uint32_t>(v));
        put32(b, static_cast<std::uint32_t>(v >> 32));
    };
    // The field puts the unpacked size before the stored one, the other way round than the 32-bit
    // fields of the record. Its content is 16 bytes, and with id and length it takes the 20 given
    // in both records.
    const auto zip64_field = [&](std::vector<unsigned char>& b) {
        put16(b, 1);
        put16(b, 16);
        put64(b, claimed);
        put64(b, data.size());
    };
    std::vector<unsigned char> b;
    put32(b, 0x04034b50);
    for (std::uint32_t v : {45u, 0u, 8u, 0u, 0u})
        put16(b, v);
    for (std::uint32_t v : {0u, 0xFFFFFFFFu, 0xFFFFFFFFu})
        put32(b, v);
    put16(b, static_cast<std::uint32_t>(name.size()));
    put16(b, 20);
    b.insert(b.end(), name.begin(), name.end());
    zip64_field(b);
    b.insert(b.end(), data.begin(), data.end());
    // The offset fits 32 bits although gigabytes are claimed, because a MiB of zeros deflates to
    // about a KiB.
    const auto directory = static_cast<std::uint32_t>(b.size());
    put32(b, 0x02014b50);
    for (std::uint32_t v : {45u, 45u, 0u, 8u, 0u, 0u})
        put16(b, v);
    for (std::uint32_t v : {0u, 0xFFFFFFFFu, 0xFFFFFFFFu})
        put32(b, v);
    for (std::uint32_t v : {static_cast<std::uint32_t>(name.size()), 20u, 0u, 0u, 0u})
        put16(b, v);
    put32(b, 0);
    put32(b, 0);
    b.insert(b.end(), name.begin(), name.end());
    zip64_field(b);
    put_end_record(b, directory, 1);
    return b;
}

// A large model zipped (2 to 4 GiB, and past 4 GiB) was refused as "4 GiB or larger": the library
// leaves the zip64 marker in place of the sizes. Its sizes are read from the zip64 field, the
// entry opens and inflates; a claim past what its deflated bytes can give stays refused.
BOOST_AUTO_TEST_CASE(zip64_entries_of_2_gib_and_past_4_gib_are_read) {
    constexpr std::uint64_t mib = 1 << 20;
    struct Case {
        std::uint64_t pieces;
        std::uint64_t claimed;
        bool possible;
    };
    // 2100 MiB lie past 2 GiB and 4400 MiB past 4 GiB. Deflate gives at most about 1032 bytes for
    // one, so 1000 pieces of about a KiB cannot give 4400 MiB, nor can 2100 pieces give 1100 times
    // their size.
    for (const Case c : {Case{2100, 2100 * mib, true}, Case{4400, 4400 * mib, true},
                         Case{1000, 4400 * mib, false}, Case{2100, 2100 * mib * 1100, false}}) {
        const auto bytes = zip64_zeros_archive(c.pieces, c.claimed);
        const std::string label = std::to_string(c.pieces) + " MiB claiming " + std::to_string(c.claimed);
        Zip_File zip(bytes.data(), bytes.size());
        BOOST_TEST_REQUIRE(zip.find_entry("model.ifc"), label + ": " + zip.error_text());
        BOOST_TEST(zip.entry_size() == c.claimed, label);
        // What remains of the archive without its records: 30 + 9 + 20 for the fixed part, name
        // and field of the local record, the same and 16 more for the central one, and 22 for the
        // end record.
        BOOST_TEST(zip.entry_compressed_size() == bytes.size() - 2 * (30 + 9 + 20) - 16 - 22, label);
        BOOST_TEST(zip.entry_size_possible() == c.possible, label);
        BOOST_TEST(zip.check_entries() == c.possible, label + ": " + zip.error_text());
        if (!c.possible) continue;
        BOOST_TEST_REQUIRE(zip.find_entry("model.ifc"));
        // Filled with ones, so that the zeros counted below must have come from the entry.
        std::vector<unsigned char> start(3 * mib, 1);
        BOOST_TEST(zip.read(start.data(), start.size()) == start.size(), label + ": " + zip.error_text());
        BOOST_TEST(std::count(start.begin(), start.end(), 0) == static_cast<std::ptrdiff_t>(start.size()),
                   label);
        // Closed after 3 MiB of more than 2 GiB. The checksum in the records is 0 and would not
        // fit, which is why the answer of close_entry is not looked at.
        zip.close_entry();
    }
}

// An archive whose central records give their local records' offsets only in zip64 fields (the
// 32-bit one holds the marker), as writers store every entry at 4 GiB or past and some writers
// every entry: "a.ifc" deflated and "b.txt" stored, their records as the row says.
struct Zip64_Offset_Row {
    const char* label;
    bool sizes_marked;     // both records' sizes in zip64 fields too
    bool offset_in_field;  // false: the central zip64 field leaves the offset out
    std::uint32_t method;  // of a.ifc's local record (8 agrees)
    std::uint32_t crc_xor; // on a.ifc's local checksum
    bool b_names_a_local;  // b.txt's records are a.ifc's but for its name
    bool a_reads, b_reads; // each entry read whole
};

std::ostream& operator<<(std::ostream& out, const Zip64_Offset_Row& row) {
    return out << row.label;
}

// An offset that is in neither place leaves both entries unreadable. A local record that disagrees
// spoils "a.ifc" alone. Two records that name one local record can both be read, but check_entries
// refuses the archive.
const Zip64_Offset_Row zip64_offset_rows[] = {
    {"offsets in the field", false, true, 8, 0, false, true, true},
    {"sizes and offsets in the fields", true, true, 8, 0, false, true, true},
    {"the field without the offset", false, false, 8, 0, false, false, false},
    {"a local method that differs", false, true, 0, 0, false, false, true},
    {"a local checksum that differs", true, true, 8, 0x10, false, false, true},
    {"two records naming one local record", false, true, 8, 0, true, true, true},
};

std::vector<unsigned char> zip64_offset_archive(const Zip64_Offset_Row& row) {
    struct Item {
        std::string name, text;
        std::uint32_t method;
    };
    const std::string model = std::string(3000, 'w') + "ISO-10303-21;";
    const Item items[] = {{"a.ifc", model, 8},
                          row.b_names_a_local ? Item{"b.txt", model, 8} : Item{"b.txt", "stored text", 0}};
    const auto put64 = [](std::vector<unsigned char>& b, std::uint64_t v) {
        put32(b, static_cast<std::uint32_t>(v));
        put32(b, static_cast<std::uint32_t>(v >> 32));
    };
    std::vector<unsigned char> b;
    std::vector<std::string> datas;
    std::vector<std::uint64_t> offsets;
    for (std::size_t i = 0; i < 2; ++i) {
        const Item& item = items[i];
        std::string data = item.text;
        if (item.method == 8) data = crafted::deflate_raw(item.text, Z_FINISH);
        datas.push_back(data);
        // Noted before the local record is written, so it is the record's start. In the shared
        // case the second entry takes the offset of the first, and the next line leaves out a
        // record of its own.
        offsets.push_back(row.b_names_a_local && i == 1 ? offsets[0] : b.size());
        if (row.b_names_a_local && i == 1) continue;
        put32(b, 0x04034b50);
        // The method and the checksum of the first local record may be falsified here. The central
        // record below is written with the true ones, so the two then contradict each other.
        for (std::uint32_t v : {45u, 0x0800u, i == 0 ? row.method : item.method, 0u, 0x5A21u})
            put16(b, v);
        put32(b, crafted::crc_of(item.text) ^ (i == 0 ? row.crc_xor : 0u));
        put32(b, row.sizes_marked ? 0xFFFFFFFFu : static_cast<std::uint32_t>(data.size()));
        put32(b, row.sizes_marked ? 0xFFFFFFFFu : static_cast<std::uint32_t>(item.text.size()));
        put16(b, static_cast<std::uint32_t>(item.name.size()));
        put16(b, row.sizes_marked ? 20 : 0);
        b.insert(b.end(), item.name.begin(), item.name.end());
        if (row.sizes_marked) {
            put16(b, 1);
            put16(b, 16);
            put64(b, item.text.size());
            put64(b, data.size());
        }
        b.insert(b.end(), data.begin(), data.end());
    }
    const auto directory = static_cast<std::uint32_t>(b.size());
    for (std::size_t i = 0; i < 2; ++i) {
        const Item& item = items[i];
        // Comes to 0, 8, 16 or 24 bytes of content, and the header of 4 is added where the length
        // is written. With neither part wanted there is no zip64 field at all, not an empty one.
        const std::uint32_t field_bytes = (row.sizes_marked ? 16 : 0) + (row.offset_in_field ? 8 : 0);
        put32(b, 0x02014b50);
        for (std::uint32_t v : {45u, 45u, 0x0800u, item.method, 0u, 0x5A21u})
            put16(b, v);
        put32(b, crafted::crc_of(item.text));
        put32(b, row.sizes_marked ? 0xFFFFFFFFu : static_cast<std::uint32_t>(datas[i].size()));
        put32(b, row.sizes_marked ? 0xFFFFFFFFu : static_cast<std::uint32_t>(item.text.size()));
        for (std::uint32_t v : {static_cast<std::uint32_t>(item.name.size()),
                                field_bytes == 0 ? 0 : field_bytes + 4, 0u, 0u, 0u})
            put16(b, v);
        put32(b, 0);
        // The marker is written in all rows. In the row without the offset in the field nothing
        // then says where the local record is.
        put32(b, 0xFFFFFFFFu);
        b.insert(b.end(), item.name.begin(), item.name.end());
        if (field_bytes != 0) {
            put16(b, 1);
            put16(b, field_bytes);
            if (row.sizes_marked) {
                put64(b, item.text.size());
                put64(b, datas[i].size());
            }
            // The offset comes after the sizes. With unmarked sizes it is the first value in the
            // field, so a reader must count just the marked ones to find it.
            if (row.offset_in_field) put64(b, offsets[i]);
        }
    }
    put_end_record(b, directory, 2);
    return b;
}

// The library takes a local record's offset only from the 32-bit field: an entry whose offset is
// in the zip64 field could not be opened (a project saved past 4 GiB did not open again). It is
// found from the field, from memory and from a file, and its local record checked as any other.
BOOST_DATA_TEST_CASE_F(Temp_Folder, local_records_found_by_their_zip64_offsets,
                       bdata::make(zip64_offset_rows), row) {
    const auto bytes = zip64_offset_archive(row);
    write_bytes(path / "offsets.zip", bytes);
    Zip_File in_memory(bytes.data(), bytes.size());
    Zip_File from_file(file("offsets.zip"));
    for (Zip_File* zip : {&in_memory, &from_file}) {
        const std::string where = zip == &in_memory ? " (memory)" : " (file)";
        BOOST_TEST_REQUIRE(zip->is_open());
        // Records naming one local record are refused as sharing their data.
        BOOST_TEST(zip->check_entries() == !row.b_names_a_local, where + zip->error_text());
        for (const char* name : {"a.ifc", "b.txt"}) {
            BOOST_TEST_REQUIRE(zip->find_entry(name));
            const bool opened = zip->open_entry();
            std::string got(zip->entry_size(), '\0');
            // Three things make a good read: the entry opens, its full size arrives, and
            // close_entry is content. The close is part of the test because a checksum that does
            // not fit is told there.
            const bool read = opened && zip->read(got.data(), got.size()) == got.size() && zip->close_entry();
            const bool a = std::string(name) == "a.ifc";
            BOOST_TEST(read == (a ? row.a_reads : row.b_reads), name + where);
            if (read && a) BOOST_TEST(got == std::string(3000, 'w') + "ISO-10303-21;");
            if (read && !a)
                BOOST_TEST(got ==
                           (row.b_names_a_local ? std::string(3000, 'w') + "ISO-10303-21;" : "stored text"));
        }
        std::uint64_t offset = 0;
        BOOST_TEST_REQUIRE(zip->find_entry("b.txt"));
        // The place a stored entry is mapped from.
        if (zip == &from_file && row.b_reads && !row.b_names_a_local) {
            BOOST_TEST_REQUIRE(zip->stored_entry_offset(offset));
            BOOST_TEST(std::string(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(offset) + 11) ==
                       "stored text");
        }
    }
}

// The zip64 field holds only the sizes whose 32-bit fields hold the marker, uncompressed first.
BOOST_AUTO_TEST_CASE(zip64_sizes_come_from_the_field_for_the_marked_ones) {
    // 26 bytes in all: a foreign field of 4 + 2, then the zip64 field of 4 + 16. The foreign one
    // must be stepped over by its length.
    std::vector<unsigned char> extra;
    put16(extra, 0x7075); // another field first
    put16(extra, 2);
    put16(extra, 0);
    put16(extra, 1);
    put16(extra, 16);
    for (std::uint64_t v : {0x123456789ull, 0x23456789Aull}) {
        put32(extra, static_cast<std::uint32_t>(v));
        put32(extra, static_cast<std::uint32_t>(v >> 32));
    }
    struct Case {
        std::uint64_t compressed, uncompressed;
        std::size_t extra_bytes;
        bool ok;
        std::uint64_t want_compressed, want_uncompressed;
    };
    const std::uint64_t m = 0xFFFFFFFFu;
    // With only the stored size marked, that size takes the first value, 0x123456789, although the
    // first place belongs to the unpacked size when both are marked. The last three cases give no
    // field, one cut after 8 of its 16 bytes, and no extra bytes; they fail and leave both sizes
    // as they were.
    for (const Case c :
         {Case{5, 7, extra.size(), true, 5, 7}, Case{m, m, extra.size(), true, 0x23456789A, 0x123456789},
          Case{5, m, extra.size(), true, 5, 0x123456789}, Case{m, 7, extra.size(), true, 0x123456789, 7},
          Case{m, m, 6, false, m, m}, Case{m, m, 6 + 4 + 8, false, m, m}, Case{m, 7, 0, false, m, 7}}) {
        // Copies, because the function replaces the marked sizes in place.
        std::uint64_t compressed = c.compressed, uncompressed = c.uncompressed;
        BOOST_TEST(detail::zip_central_sizes(compressed, uncompressed, extra.data(), c.extra_bytes) == c.ok);
        BOOST_TEST(compressed == c.want_compressed);
        BOOST_TEST(uncompressed == c.want_uncompressed);
    }
}

// A reader that takes the room for a whole entry at once asks first whether the archive's
// size can be true: a crafted project claiming gigabytes for a few bytes of its cache made the
// cache's reading take them.
BOOST_FIXTURE_TEST_CASE(an_entry_size_its_bytes_cannot_give_is_not_possible, Sample_Archive) {
    {
        Zip_Write_File zip(file("both.zip"), true);
        zip.begin_entry("deflated.bin");
        const std::string text(5000, 'x');
        zip.write(text.data(), text.size());
        zip.begin_stored_entry("stored.bin");
        zip.write(text.data(), 100);
        zip.close();
    }
    // The other side of the question: honest entries, deflated, stored and empty, must not be
    // refused. 5000 equal letters deflate to very little and still count as possible.
    for (const UnicodeString& name : {archive, file("both.zip")}) {
        Zip_File zip(name);
        for (bool more = zip.first_entry(); more; more = zip.next_entry())
            BOOST_TEST(zip.entry_size_possible(), zip.entry_name());
    }
    // Each entry's size in the directory raised to 1 GiB, past what its bytes can give.
    struct Case {
        const char* entry;
        std::uint32_t method;
    };
    for (const Case c : {Case{"deflated.bin", 8}, Case{"stored.bin", 0}}) {
        auto bytes = file_bytes(path / "both.zip");
        const std::string name = c.entry;
        bool patched = false;
        for (std::size_t i = 0; i + 46 + name.size() <= bytes.size(); ++i)
            if (bytes[i] == 'P' && bytes[i + 1] == 'K' && bytes[i + 2] == 1 && bytes[i + 3] == 2 &&
                std::string(bytes.begin() + static_cast<std::ptrdiff_t>(i + 46),
                            bytes.begin() + static_cast<std::ptrdiff_t>(i + 46 + name.size())) == name) {
                BOOST_TEST_REQUIRE(le16(bytes, i + 10) == c.method);
                // Offset 24 of the central record is the unpacked size. The bytes 00 00 00 40, low
                // one first, are 0x40000000, which is 1 GiB. The stored size and the local record
                // are left as they were.
                bytes[i + 24] = 0;
                bytes[i + 25] = 0;
                bytes[i + 26] = 0;
                bytes[i + 27] = 0x40;
                patched = true;
            }
        BOOST_TEST_REQUIRE(patched);
        write_bytes(path / "lie.zip", bytes);
        Zip_File zip(file("lie.zip"));
        BOOST_TEST_REQUIRE(zip.find_entry(c.entry));
        BOOST_TEST(zip.entry_size() == 1u << 30);
        BOOST_TEST(!zip.entry_size_possible(), c.entry);
    }
}

// WinZip AES entries. The checks of the format itself read the bytes as the format describes
// them, not through the reader.

std::size_t find_bytes(const std::vector<unsigned char>& hay, const std::vector<unsigned char>& needle,
                       std::size_t from = 0) {
    // Answers npos for an empty needle, since it would be found everywhere. from must not lie past
    // the end of hay.
    if (needle.empty() || hay.size() < needle.size()) return std::string::npos;
    const auto at =
        std::search(hay.begin() + static_cast<std::ptrdiff_t>(from), hay.end(), needle.begin(), needle.end());
    return at == hay.end() ? std::string::npos : static_cast<std::size_t>(at - hay.begin());
}

std::uint32_t le32(const std::vector<unsigned char>& b, std::size_t at) {
    return le16(b, at) | (le16(b, at + 2) << 16);
}

// The central directory entry of the archive's first entry, from the end record (an archive
// without comment): a search for its signature could stop in the encrypted data.
std::size_t first_central_entry(const std::vector<unsigned char>& b) {
    if (b.size() < 22 || le32(b, b.size() - 22) != 0x06054b50u) return std::string::npos;
    // The end record keeps the directory's offset 16 bytes in. The next line checks that a whole
    // central record fits there and begins with its signature, so a wrong offset gives npos.
    const std::size_t at = le32(b, b.size() - 22 + 16);
    return at + 46 <= b.size() && le32(b, at) == 0x02014b50u ? at : std::string::npos;
}

struct Aes_Payload_Row {
    const char* name;
    std::size_t size;
    bool random;
};

std::ostream& operator<<(std::ostream& out, const Aes_Payload_Row& row) {
    return out << row.name;
}

const Aes_Payload_Row aes_payload_rows[] = {
    {"empty", 0, false},
    {"small", 37, false},
    {"5 MB of text", 5 * 1000 * 1000, false},
    {"incompressible", 300 * 1000, true},
};

// The random bytes come from a fixed seed and are the same in each run; they do not shrink when
// deflated, while the repeated words shrink a lot.
std::vector<unsigned char> payload_of(const Aes_Payload_Row& row) {
    std::vector<unsigned char> data(row.size);
    std::mt19937 random(12345);
    const std::string words = "IFCWALL IFCSLAB IFCBEAM #12=(1.,2.,3.); ";
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] =
            row.random ? static_cast<unsigned char>(random()) : static_cast<unsigned char>(words[i % 41]);
    return data;
}

// The extra field of an AES-256 entry of vendor version 1 whose data is deflated.
const std::vector<unsigned char> aes_256_deflate_field = {0x01, 0x99, 7, 0, 1, 0, 'A', 'E', 3, 8, 0};

BOOST_DATA_TEST_CASE(encrypted_entries_are_written_in_the_winzip_aes_form_and_read_back,
                     bdata::make(aes_payload_rows), row) {
    Temp_Folder folder;
    const std::vector<unsigned char> data = payload_of(row);
    {
        Zip_Write_File zip(folder.file("aes.zip"), true, "Has\xC5\x82o 1");
        zip.begin_entry("secret.bin");
        zip.write(data.data(), data.size());
        zip.close();
    }
    const auto bytes = file_bytes(folder.path / "aes.zip");
    const std::size_t central = first_central_entry(bytes);
    BOOST_TEST_REQUIRE(central != std::string::npos);
    // A central record has one more 16-bit field behind its signature than a local one. Starting 2
    // bytes later makes the offsets 4, 6 and 8 mean the same in both. The local record of the
    // first entry is at 0.
    for (const std::size_t header : {std::size_t{0}, central + 2}) {
        BOOST_TEST(le16(bytes, header + 4) == 51u);                 // version needed
        BOOST_TEST((le16(bytes, header + 6) & 0x0801u) == 0x0801u); // encrypted, UTF-8 name
        BOOST_TEST(le16(bytes, header + 8) == 99u);                 // method
    }
    const std::size_t field = find_bytes(bytes, aes_256_deflate_field);
    BOOST_TEST(field != std::string::npos);
    // Found a second time behind the first: the field has to be in the local and in the central
    // record.
    BOOST_TEST(find_bytes(bytes, aes_256_deflate_field, field + 1) != std::string::npos);
    // Salt, verifier and code around the data; the CRC is kept (vendor version 1).
    BOOST_TEST(le32(bytes, central + 20) >= 16u + 2u + 10u);
    BOOST_TEST(le32(bytes, central + 16) == crc32(0, data.data(), static_cast<uInt>(data.size())));
    BOOST_TEST(le32(bytes, central + 24) == data.size());
    // Deflate keeps random bytes nearly as they are, so unencrypted they could be found in the
    // archive. For the repeated words the search would prove nothing, as deflating changes them
    // anyway.
    if (row.random) {
        const std::vector<unsigned char> start(data.begin(), data.begin() + 64);
        BOOST_TEST(find_bytes(bytes, start) == std::string::npos);
    }

    Zip_File zip(folder.file("aes.zip"), "Has\xC5\x82o 1");
    BOOST_TEST_REQUIRE(zip.find_entry("secret.bin"));
    BOOST_TEST(zip.entry_size() == data.size());
    BOOST_TEST(zip.entry_compression_supported());
    BOOST_TEST(zip.entry_size_possible());
    std::vector<unsigned char> back(data.size() + 1);
    BOOST_TEST(zip.read(back.data(), back.size()) == data.size());
    BOOST_TEST(!zip.read_failed());
    back.resize(data.size());
    BOOST_TEST((back == data));
    // Reading on at the end gives 0, and read_failed remains false: the end is not an error.
    BOOST_TEST(zip.read(back.data(), 1) == 0u);
    BOOST_TEST(!zip.read_failed());
    BOOST_TEST(zip.extract(folder.file("out.bin")), zip.error_text());
    BOOST_TEST((file_bytes(folder.path / "out.bin") == data));
}

BOOST_FIXTURE_TEST_CASE(plain_and_encrypted_entries_mix_in_one_archive_and_when_adding, Temp_Folder) {
    {
        Zip_Write_File zip(file("mixed.zip"), true, "pw");
        // A null password makes this one entry plain although the archive has a password.
        zip.begin_entry_with_password("plain1.txt", nullptr);
        zip.write("first plain", 11);
        zip.begin_entry("secret.txt");
        zip.write("the secret", 10);
        zip.write_text_entry("plain2.txt", UnicodeString(u"x"), false); // with the archive's password
        // This one is plain as well, in spite of the archive's password: the table below reads it
        // without one.
        zip.begin_stored_entry("stored.bin");
        zip.write("kept", 4);
    }
    {
        Zip_Write_File zip(file("mixed.zip"), false);
        // The writer that adds has no password of its own; the entry brings one that differs from
        // the archive's first. Encryption belongs to the entry, so one archive can hold both.
        zip.begin_entry_with_password("added.txt", "other");
        zip.write("added later", 11);
    }
    struct Expected {
        const char* name;
        const char* password;
        std::string content;
    };
    const Expected entries[] = {{"plain1.txt", nullptr, "first plain"},
                                {"secret.txt", "pw", "the secret"},
                                {"plain2.txt", "pw", std::string("x\0", 2)},
                                {"stored.bin", nullptr, "kept"},
                                {"added.txt", "other", "added later"}};
    for (const Expected& e : entries) {
        // Each entry gets a reader of its own, since a reader takes one password. Plain entries
        // are read with a password that fits nothing, which must not disturb them.
        Zip_File zip(file("mixed.zip"), e.password ? e.password : "unused");
        BOOST_TEST_REQUIRE(zip.find_entry(e.name));
        std::string back(e.content.size() + 4, '?');
        const std::size_t got = zip.read(back.data(), back.size());
        BOOST_TEST(got == e.content.size(), e.name << ": " << zip.error_text());
        back.resize(std::min(got, back.size()));
        BOOST_TEST(back == e.content, e.name);
    }
}

BOOST_FIXTURE_TEST_CASE(a_wrong_or_missing_password_is_refused, Temp_Folder) {
    {
        Zip_Write_File zip(file("aes.zip"), true, "right");
        zip.write_text_entry("secret.txt", UnicodeString(u"secret text"), false);
    }
    struct Attempt {
        const char* archive_password;
        const char* reason;
    };
    // An empty password counts as none, the same as null, so the message asks for one instead of
    // calling it wrong.
    for (const Attempt a : {Attempt{"wrong", "password does not fit"}, Attempt{"", "no password"},
                            Attempt{nullptr, "no password"}}) {
        Zip_File zip(file("aes.zip"), a.archive_password);
        BOOST_TEST_REQUIRE(zip.find_entry("secret.txt"));
        BOOST_TEST(!zip.open_entry());
        BOOST_TEST(zip.error_text().find("encrypted") != std::string::npos, zip.error_text());
        BOOST_TEST(zip.error_text().find(a.reason) != std::string::npos, zip.error_text());
        char buffer[16];
        BOOST_TEST(zip.read(buffer, sizeof buffer) == 0u);
        BOOST_TEST(zip.read_failed()); // an error, not an empty entry
        BOOST_TEST(!zip.extract(file("out.txt")));
        UnicodeString text;
        BOOST_TEST(!zip.read_text("secret.txt", text));
        // Made anew in each round. Copying has to answer false too, as no data could be read from
        // the source.
        Zip_Write_File copy(file("copy.zip"), true);
        BOOST_TEST(!copy.copy_entry(zip, "secret.txt"));
    }
    BOOST_TEST(!fs::exists(path / "out.txt"));
    Zip_File zip(file("aes.zip"), "right");
    UnicodeString text;
    BOOST_TEST(zip.read_text("secret.txt", text));
    BOOST_TEST(text == UnicodeString(u"secret text"));
}

// Where a changed byte lies in the archive's first entry (data: from the salt on).
enum class Aes_Spot { encrypted_data, code, verifier, size_past_the_end, local_header_past_the_end };

struct Aes_Damage_Row {
    const char* name;
    Aes_Spot spot;
    const char* reason;
};

std::ostream& operator<<(std::ostream& out, const Aes_Damage_Row& row) {
    return out << row.name;
}

const Aes_Damage_Row aes_damage_rows[] = {
    {"a byte of the encrypted data", Aes_Spot::encrypted_data, "damaged"},
    {"a byte of the authentication code", Aes_Spot::code, "damaged"},
    {"a byte of the password verifier", Aes_Spot::verifier, "password does not fit"},
    {"a stored size past the archive's end", Aes_Spot::size_past_the_end, "damaged"},
    {"a local header past the archive's end", Aes_Spot::local_header_past_the_end, "damaged"},
};

BOOST_DATA_TEST_CASE(damaged_encrypted_entries_are_refused_before_any_data, bdata::make(aes_damage_rows),
                     row) {
    Temp_Folder folder;
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "row " + std::to_string(i * 7919 % 1000) + "\n";
    {
        Zip_Write_File zip(folder.file("aes.zip"), true, "pw");
        zip.begin_entry("d.txt");
        zip.write(text.data(), text.size());
    }
    auto bytes = file_bytes(folder.path / "aes.zip");
    const std::size_t central = first_central_entry(bytes);
    BOOST_TEST_REQUIRE(central != std::string::npos);
    // The entry is the archive's first, so its local record starts at 0, and the lengths of name
    // and extra field are at 26 and 28.
    const std::size_t data = 30 + le16(bytes, 26) + le16(bytes, 28);
    const std::size_t stored = le32(bytes, central + 20);
    switch (row.spot) {
    case Aes_Spot::encrypted_data:
        // The data starts with 16 bytes of salt and 2 of verifier. Going 18 + half the stored size
        // in lands well inside the encrypted bytes.
        bytes[data + 18 + stored / 2] ^= 0x01;
        break;
    case Aes_Spot::code:
        // The code is the last 10 bytes of the data, and this is the final one.
        bytes[data + stored - 1] ^= 0x80;
        break;
    case Aes_Spot::verifier:
        // The verifier follows the salt. Changing it looks the same as a password that does not
        // fit, so that is the reason expected and not damage.
        bytes[data + 16] ^= 0x01;
        break;
    case Aes_Spot::size_past_the_end:
        bytes[central + 22] = 0x7F; // compressed size raised by about 8 MB
        break;
    case Aes_Spot::local_header_past_the_end:
        // The third byte of the offset that starts at 42, so the record is sought about 8 MB into
        // an archive of a few KB.
        bytes[central + 44] = 0x7F; // local header offset
        break;
    }
    Zip_File zip(bytes.data(), bytes.size(), "pw");
    BOOST_TEST_REQUIRE(zip.find_entry("d.txt"));
    // The refusal comes at the opening. The code is compared over the encrypted bytes before any
    // of them is handed out, so a caller does not see text that turns out false later.
    BOOST_TEST(!zip.open_entry());
    BOOST_TEST(zip.error_text().find(row.reason) != std::string::npos, zip.error_text());
    std::vector<char> back(text.size());
    BOOST_TEST(zip.read(back.data(), back.size()) == 0u);
    BOOST_TEST(zip.read_failed());
    BOOST_TEST(!zip.extract(folder.file("d.out")));
    BOOST_TEST(!fs::exists(folder.path / "d.out"));
}

// An archive made here byte by byte from the format's description: PBKDF2-HMAC-SHA1 (1000
// rounds) gives the two keys and the verifier, AES counter mode with a 128-bit little-endian
// counter from 1 encrypts, HMAC-SHA1 over the encrypted bytes gives the 10-byte code.
struct Handmade_Row {
    const char* name;
    int strength;
    unsigned vendor_version;
    unsigned method;
    bool wrong_crc;
    const char* reason; // of the failure, null when the entry reads whole
};

std::ostream& operator<<(std::ostream& out, const Handmade_Row& row) {
    return out << row.name;
}

const Handmade_Row handmade_rows[] = {
    {"AES-256, vendor version 1, deflated", 3, 1, 8, false, nullptr},
    {"AES-128, vendor version 2, stored", 1, 2, 0, false, nullptr},
    {"AES-192, vendor version 1, stored", 2, 1, 0, false, nullptr},
    {"AES-256, vendor version 2 with no CRC, deflated", 3, 2, 8, true, nullptr},
    {"AES-256, vendor version 1 with a wrong CRC", 3, 1, 8, true, "checksum"},
};

// deflateBound gives room for the worst case, so one call with Z_FINISH ends the stream. zlib's
// input pointer is not const, hence the cast; the input is not changed.
std::vector<unsigned char> raw_deflate(const std::vector<unsigned char>& data) {
    z_stream z{};
    BOOST_TEST_REQUIRE(deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK);
    std::vector<unsigned char> out(deflateBound(&z, static_cast<uLong>(data.size())));
    z.next_in = const_cast<unsigned char*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    BOOST_TEST_REQUIRE(deflate(&z, Z_FINISH) == Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Encrypts in place by adding a key stream, so a second call with the same key would decrypt. The
// cipher follows from the key's length: 16 bytes AES-128, 24 AES-192, otherwise AES-256.
void winzip_ctr(std::vector<unsigned char>& data, const std::vector<unsigned char>& key) {
    const EVP_CIPHER* cipher = key.size() == 16   ? EVP_aes_128_ecb()
                               : key.size() == 24 ? EVP_aes_192_ecb()
                                                  : EVP_aes_256_ecb();
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    BOOST_TEST_REQUIRE(EVP_EncryptInit_ex(context, cipher, nullptr, key.data(), nullptr) == 1);
    EVP_CIPHER_CTX_set_padding(context, 0);
    // OpenSSL's own counter mode counts from the last byte, this format from the first, so the
    // counter blocks are made here and put through plain ECB. With 20 bytes of data there are two
    // blocks, numbered 1 and 2, and the second uses 4 bytes of its stream.
    for (std::size_t block = 0; block * 16 < data.size(); ++block) {
        unsigned char counter[16] = {};
        const std::uint64_t number = block + 1;
        for (int i = 0; i < 8; ++i)
            counter[i] = static_cast<unsigned char>(number >> (8 * i));
        unsigned char stream[16];
        int out = 0;
        EVP_EncryptUpdate(context, stream, &out, counter, 16);
        for (std::size_t i = block * 16; i < std::min(data.size(), block * 16 + 16); ++i)
            data[i] ^= stream[i - block * 16];
    }
    EVP_CIPHER_CTX_free(context);
}

std::vector<unsigned char> handmade_aes_archive(const Handmade_Row& row, const std::string& name,
                                                const std::vector<unsigned char>& plain,
                                                const char* password) {
    // Strength 1, 2 and 3 give keys of 16, 24 and 32 bytes, and the salt has half of that: 8, 12
    // and 16.
    const std::size_t key_bytes = 8 + 8 * static_cast<std::size_t>(row.strength);
    std::vector<unsigned char> salt(key_bytes / 2);
    for (std::size_t i = 0; i < salt.size(); ++i)
        salt[i] = static_cast<unsigned char>(0xA0 + i);
    // Holds the cipher key, the key of the code and two bytes of verifier, in this order. For
    // AES-256 that is 32 + 32 + 2 = 66 bytes.
    std::vector<unsigned char> derived(2 * key_bytes + 2);
    BOOST_TEST_REQUIRE(PKCS5_PBKDF2_HMAC_SHA1(password, static_cast<int>(std::strlen(password)), salt.data(),
                                              static_cast<int>(salt.size()), 1000,
                                              static_cast<int>(derived.size()), derived.data()) == 1);
    const std::vector<unsigned char> cipher_key(derived.begin(), derived.begin() + key_bytes);
    const std::vector<unsigned char> mac_key(derived.begin() + key_bytes, derived.begin() + 2 * key_bytes);
    // Deflated first and encrypted after. The other order would gain nothing, as encrypted bytes
    // do not shrink, and would not be what a reader undoes.
    std::vector<unsigned char> encrypted = row.method == 8 ? raw_deflate(plain) : plain;
    winzip_ctr(encrypted, cipher_key);
    unsigned char code[EVP_MAX_MD_SIZE];
    unsigned code_bytes = 0;
    HMAC(EVP_sha1(), mac_key.data(), static_cast<int>(mac_key.size()), encrypted.data(), encrypted.size(),
         code, &code_bytes);

    std::vector<unsigned char> entry_data = salt;
    entry_data.insert(entry_data.end(), derived.end() - 2, derived.end());
    entry_data.insert(entry_data.end(), encrypted.begin(), encrypted.end());
    // HMAC-SHA1 gives 20 bytes, of which the format keeps the first 10.
    entry_data.insert(entry_data.end(), code, code + 10);
    // Vendor version 2 leaves the checksum 0. Its row with a wrong one changes that to 0x1234 and
    // must still read whole, because the code alone counts there; for version 1 the same change
    // has to be noticed.
    std::uint32_t crc = row.vendor_version == 1 ? crc32(0, plain.data(), static_cast<uInt>(plain.size())) : 0;
    if (row.wrong_crc) crc ^= 0x1234;
    const std::vector<unsigned char> extra = {0x01,
                                              0x99,
                                              7,
                                              0,
                                              static_cast<unsigned char>(row.vendor_version),
                                              0,
                                              'A',
                                              'E',
                                              static_cast<unsigned char>(row.strength),
                                              static_cast<unsigned char>(row.method),
                                              0};
    // The run from checksum to extra length is alike in both records, so one function writes it.
    // The stored size counts salt, verifier and code as well as the encrypted data.
    const auto sizes = [&](std::vector<unsigned char>& b) {
        put32(b, crc);
        put32(b, static_cast<std::uint32_t>(entry_data.size()));
        put32(b, static_cast<std::uint32_t>(plain.size()));
        put16(b, static_cast<std::uint32_t>(name.size()));
        put16(b, static_cast<std::uint32_t>(extra.size()));
    };
    std::vector<unsigned char> b;
    put32(b, 0x04034b50);
    for (std::uint32_t v : {51u, 1u, 99u, 0u, 0x21u})
        put16(b, v);
    sizes(b);
    b.insert(b.end(), name.begin(), name.end());
    b.insert(b.end(), extra.begin(), extra.end());
    b.insert(b.end(), entry_data.begin(), entry_data.end());
    const auto directory = static_cast<std::uint32_t>(b.size());
    put32(b, 0x02014b50);
    for (std::uint32_t v : {0x033Fu, 51u, 1u, 99u, 0u, 0x21u})
        put16(b, v);
    sizes(b);
    for (std::uint32_t v : {0u, 0u, 0u})
        put16(b, v);
    put32(b, 0);
    put32(b, 0);
    b.insert(b.end(), name.begin(), name.end());
    b.insert(b.end(), extra.begin(), extra.end());
    put_end_record(b, directory, 1);
    return b;
}

BOOST_DATA_TEST_CASE(an_aes_entry_made_from_the_format_description_is_read, bdata::make(handmade_rows), row) {
    Temp_Folder folder;
    std::vector<unsigned char> plain;
    for (int i = 0; i < 20000; ++i)
        plain.push_back(static_cast<unsigned char>("0123456789abcdef IFCPROPERTYSET"[i % 31] ^ (i / 997)));
    const auto archive = handmade_aes_archive(row, "model.ifc", plain, "geheim");
    write_bytes(folder.path / "hand.zip", archive);
    Zip_File from_memory(archive.data(), archive.size(), "geheim");
    Zip_File from_file(folder.file("hand.zip"), "geheim");
    for (Zip_File* zip : {&from_memory, &from_file}) {
        BOOST_TEST_REQUIRE(zip->find_entry("model.ifc"));
        BOOST_TEST(zip->entry_compression_supported());
        std::vector<unsigned char> back(plain.size() + 10);
        const std::size_t got = zip->read(back.data(), back.size());
        if (row.reason) {
            // The code fits and the decrypted data would unpack, but the read covers the entry to
            // its end, where the checksum fails, so it gives nothing.
            BOOST_TEST(got == 0u);
            BOOST_TEST(zip->read_failed());
            BOOST_TEST(zip->error_text().find(row.reason) != std::string::npos, zip->error_text());
            continue;
        }
        BOOST_TEST(got == plain.size(), zip->error_text());
        back.resize(plain.size());
        BOOST_TEST((back == plain));
    }
    // Differs in the case of one letter. Names are compared without case, passwords are not.
    Zip_File wrong(archive.data(), archive.size(), "Geheim");
    BOOST_TEST_REQUIRE(wrong.find_entry("model.ifc"));
    BOOST_TEST(!wrong.open_entry());
}

namespace {

// What an archive holds, walked in order: each entry's name, size and bytes, and the bytes of
// some entries looked up by name in other letter cases.
std::vector<std::string> contents_of(Zip_File& zip, const std::vector<std::string>& looked_up) {
    std::vector<std::string> lines;
    // close_entry is asked after the bytes are read: if it is not content the bytes are replaced
    // by a marker, so a damaged entry cannot pass as a short one. An empty entry is closed without
    // having been read.
    const auto read_whole = [&zip]() {
        std::string bytes(zip.entry_size(), '\0');
        const std::size_t got = bytes.empty() ? 0 : zip.read(bytes.data(), bytes.size());
        bytes.resize(got);
        return zip.close_entry() ? bytes : std::string("(damaged)");
    };
    for (bool more = zip.first_entry(); more; more = zip.next_entry())
        lines.push_back(std::string(zip.entry_name()) + " " + std::to_string(zip.entry_size()) + " " +
                        read_whole());
    for (const std::string& name : looked_up)
        lines.push_back("found " + name + " " + (zip.find_entry(name.c_str()) ? read_whole() : "(none)"));
    return lines;
}

struct Layout_Row {
    const char* name;
    int entries;
    std::size_t entry_bytes;
    std::size_t comment;
};
std::ostream& operator<<(std::ostream& os, const Layout_Row& row) {
    return os << row.name;
}
// The numbers put the reader on different paths. 4000 records of at least 46 bytes make a
// directory of more than 180,000 bytes; a comment of 60,000 moves the end record far from the
// file's end; 40,000 bytes span several pieces of 16 KiB.
const Layout_Row layout_rows[] = {{"a few small entries", 3, 10, 0},
                                  {"a directory of 4,000 entries, longer than 96 KiB", 4000, 40, 0},
                                  {"an end record behind a comment of 60,000 bytes", 5, 20000, 60000},
                                  {"entries crossing the reads' pieces of 16 KiB", 12, 40000, 100}};

} // namespace

// An archive read from its file reads as the same archive held in memory, wherever its directory
// and the directory's end lie in the file and however its entries' data fall across the reads.
BOOST_DATA_TEST_CASE_F(Temp_Folder, an_archive_read_from_its_file_reads_as_the_one_in_memory,
                       bdata::make(layout_rows), row) {
    std::mt19937 random(static_cast<unsigned>(row.entries));
    std::vector<crafted::Entry> entries;
    std::vector<std::string> looked_up;
    for (int i = 0; i < row.entries; ++i) {
        std::string bytes(row.entry_bytes, '\0');
        for (char& c : bytes)
            c = static_cast<char>('a' + random() % 4);
        const std::string name = "Folder/Entry-" + std::to_string(i) + ".txt";
        entries.push_back(i % 2 == 0 ? crafted::stored(name, bytes) : crafted::deflated(name, bytes));
        // A sample of names, one in 97 and the last, with upper and lower case swapped, so the
        // search has to ignore case from a file as it does from memory.
        if (i % 97 == 0 || i == row.entries - 1) {
            std::string other = name;
            for (char& c : other)
                c = static_cast<char>(c >= 'a' && c <= 'z'   ? c - 'a' + 'A'
                                      : c >= 'A' && c <= 'Z' ? c - 'A' + 'a'
                                                             : c);
            looked_up.push_back(other);
        }
    }
    looked_up.push_back("Folder/no-such-entry.txt");
    std::string bytes = crafted::archive(entries);
    if (row.comment > 0) {
        // The last two bytes of the end record are the comment's length. They must be set before
        // the comment is appended, while they are still the archive's last: 60,000 is 0xEA60,
        // written as 60 EA.
        bytes[bytes.size() - 2] = static_cast<char>(row.comment & 0xFF);
        bytes[bytes.size() - 1] = static_cast<char>(row.comment >> 8);
        bytes += std::string(row.comment, 'c');
    }
    write_bytes(path / "layout.zip", std::vector<unsigned char>(bytes.begin(), bytes.end()));
    Zip_File in_memory(bytes.data(), bytes.size());
    Zip_File from_file(file("layout.zip"));
    BOOST_TEST_REQUIRE(in_memory.is_open());
    BOOST_TEST_REQUIRE(from_file.is_open());
    BOOST_TEST(from_file.entry_count() == static_cast<std::uint32_t>(row.entries));
    BOOST_TEST(from_file.check_entries());
    // The reader in memory supplies the expected lines and the one on the file is held against
    // them. The checks on their number and on the last line make sure that the expected list is
    // not itself empty or cut.
    const std::vector<std::string> expected = contents_of(in_memory, looked_up);
    BOOST_TEST(expected.size() == entries.size() + looked_up.size());
    BOOST_TEST(expected.back() == "found Folder/no-such-entry.txt (none)");
    BOOST_TEST(contents_of(from_file, looked_up) == expected, boost::test_tools::per_element());
    // The file's stored entries lie where the archive says.
    BOOST_TEST_REQUIRE(from_file.find_entry(entries.front().name.c_str()));
    std::uint64_t offset = 0;
    BOOST_TEST_REQUIRE(from_file.stored_entry_offset(offset));
    BOOST_TEST(bytes.compare(static_cast<std::size_t>(offset), entries.front().data.size(),
                             entries.front().data) == 0);
}

// An entry whose records claim another size than its data gives reads as damaged, also with the
// checksum of the bytes it claims: the library stopped at the claimed size and called the entry
// whole, or ended at the data's end short of it.
struct Size_Lie_Row {
    const char* name;
    std::uint16_t method;
    // The size claimed, as a change from the true one.
    int change;
    bool checksum_of_claim;
};
std::ostream& operator<<(std::ostream& out, const Size_Lie_Row& row) {
    return out << row.name;
}
const Size_Lie_Row size_lie_rows[] = {
    {"deflated, claiming a byte less", 8, -1, false},
    {"deflated, claiming half, with its checksum", 8, -5000, true},
    {"deflated, claiming nothing, with its checksum", 8, -10000, true},
    {"deflated, claiming a byte more", 8, 1, false},
    {"stored, claiming half, with its checksum", 0, -5000, true},
    {"stored, claiming a byte more", 0, 1, false},
};

BOOST_DATA_TEST_CASE_F(Temp_Folder, an_entry_giving_another_size_than_it_claims_reads_as_damaged,
                       bdata::make(size_lie_rows), row) {
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "line " + std::to_string(i * 7919 % 1000) + "\n";
    // The thousand lines come to 8890 bytes, and dots fill them up to 10,000, so the changes in
    // the rows give round sizes.
    text.resize(10000, '.');
    crafted::Entry entry =
        row.method == 8 ? crafted::deflated("e.txt", text) : crafted::stored("e.txt", text);
    // Done with signed numbers because the change may be negative: -5000 claims 5000 bytes and
    // -10000 claims none.
    entry.size = static_cast<std::uint64_t>(static_cast<std::int64_t>(text.size()) + row.change);
    // With the checksum of just the claimed beginning, size and sum agree with each other. The lie
    // then shows only in the data that goes on behind the claimed end.
    if (row.checksum_of_claim)
        entry.crc = crafted::crc_of(text.substr(0, static_cast<std::size_t>(entry.size)));
    const std::string bytes = crafted::archive({crafted::stored("first.txt", "first"), entry});
    write_bytes(path / "lie.zip", std::vector<unsigned char>(bytes.begin(), bytes.end()));
    Zip_File in_memory(bytes.data(), bytes.size());
    Zip_File from_file(file("lie.zip"));
    for (Zip_File* zip : {&in_memory, &from_file}) {
        BOOST_TEST_REQUIRE(zip->find_entry("e.txt"));
        BOOST_TEST(zip->entry_size() == entry.size);
        std::vector<char> back(text.size() + 100);
        std::size_t got = 0;
        // Read in steps of 1000, so the damage may show after some steps have succeeded. That is
        // why the failure is asked for after the loop and not from the first count.
        for (std::size_t n; (n = zip->read(back.data() + got, 1000)) != 0;)
            got += n;
        BOOST_TEST(zip->read_failed());
        BOOST_TEST(zip->error_text() == "the entry's data is damaged");
        // Some bytes may have been given before the failure, but not more than the entry claims,
        // which is what a caller makes room for.
        BOOST_TEST(got <= entry.size);
        BOOST_TEST(!zip->verify_entry());
        BOOST_TEST(!zip->extract(file("e.out")));
        BOOST_TEST(!fs::exists(path / "e.out"));
        // The honest entry before it still reads.
        BOOST_TEST_REQUIRE(zip->find_entry("first.txt"));
        BOOST_TEST(zip->verify_entry());
    }
}

// Entries of the old PKWARE encryption: read whole with the right password (the header's check
// byte from the CRC, or from the time where the sizes follow the data), a wrong or missing password
// told as such, and sizes that lie, records that disagree or data too short for the header read as
// damaged whatever the checksum says.
enum class Local_Change {
    none,
    not_encrypted,
    other_method,
    sizes_after_data,
    header_cut,
    strong_encryption
};

// change and checksum_of_claim falsify the central record before encryption, local falsifies the
// local record or the data after it. A row uses one of the two ways, so the expected reason has
// one cause.
struct Traditional_Row {
    const char* name;
    std::uint16_t method;
    bool sizes_after_data; // flag bit 3: the check byte is the time's
    int change;            // of the size claimed
    bool checksum_of_claim;
    const char* password; // the archive's
    Local_Change local;
    const char* error; // null: the entry reads whole
};
std::ostream& operator<<(std::ostream& out, const Traditional_Row& row) {
    return out << row.name;
}
constexpr const char* traditional_damaged = "the entry's data is damaged";
const Traditional_Row traditional_rows[] = {
    {"deflated, the right password", 8, false, 0, false, "geheim", Local_Change::none, nullptr},
    {"stored, the right password", 0, false, 0, false, "geheim", Local_Change::none, nullptr},
    {"deflated, sizes after the data, the right password", 8, true, 0, false, "geheim", Local_Change::none,
     nullptr},
    {"deflated, a wrong password", 8, false, 0, false, "Geheim", Local_Change::none,
     "the entry is encrypted and the password does not fit"},
    {"sizes after the data, a wrong password", 8, true, 0, false, "geheim!", Local_Change::none,
     "the entry is encrypted and the password does not fit"},
    {"stored, no password", 0, false, 0, false, nullptr, Local_Change::none,
     "the entry is encrypted and no password was given"},
    {"deflated, claiming a byte less", 8, false, -1, false, "geheim", Local_Change::none,
     traditional_damaged},
    {"deflated, claiming half, with its checksum", 8, false, -5000, true, "geheim", Local_Change::none,
     traditional_damaged},
    {"deflated, claiming a byte more", 8, false, 1, false, "geheim", Local_Change::none, traditional_damaged},
    {"stored, claiming half, with its checksum", 0, false, -5000, true, "geheim", Local_Change::none,
     traditional_damaged},
    {"stored, claiming a byte more", 0, false, 1, false, "geheim", Local_Change::none, traditional_damaged},
    {"the local record not encrypted", 8, false, 0, false, "geheim", Local_Change::not_encrypted,
     traditional_damaged},
    {"the local record of another method", 8, false, 0, false, "geheim", Local_Change::other_method,
     traditional_damaged},
    {"the local record with its sizes after the data", 8, false, 0, false, "geheim",
     Local_Change::sizes_after_data, traditional_damaged},
    {"stored bytes shorter than the header", 0, false, 0, false, "geheim", Local_Change::header_cut,
     traditional_damaged},
    {"PKWARE's strong encryption", 8, false, 0, false, "geheim", Local_Change::strong_encryption,
     "the entry's encryption or compression is not supported"},
};

BOOST_DATA_TEST_CASE_F(Temp_Folder, entries_of_the_old_pkware_encryption_are_read_and_their_damage_told,
                       bdata::make(traditional_rows), row) {
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "line " + std::to_string(i * 7919 % 1000) + "\n";
    text.resize(10000, '.');
    crafted::Entry entry =
        row.method == 8 ? crafted::deflated("e.txt", text) : crafted::stored("e.txt", text);
    // A fixed time, because it supplies the check byte where the sizes follow the data. Its high
    // byte, 0x9A, is the one that counts.
    entry.time = 0x9A5C;
    if (row.sizes_after_data) entry.flags |= 8;
    entry.size = static_cast<std::uint64_t>(static_cast<std::int64_t>(text.size()) + row.change);
    if (row.checksum_of_claim)
        entry.crc = crafted::crc_of(text.substr(0, static_cast<std::size_t>(entry.size)));
    if (row.local == Local_Change::strong_encryption) entry.flags |= 0x40;
    // Must come after flags, size and checksum are set: the check byte in the encryption header
    // depends on them, and changed later they would make the right password look wrong.
    entry = crafted::traditional(entry, "geheim");
    // The old encryption puts a header of 12 bytes before the data, so 5 bytes cannot hold it.
    // Size and checksum are set to those of an empty entry, so that nothing but the missing header
    // can give the damage away.
    if (row.local == Local_Change::header_cut) {
        entry.data.resize(5);
        entry.size = 0;
        entry.crc = 0;
    }
    const crafted::Entry first = crafted::stored("first.txt", "first");
    std::string bytes = crafted::archive({first, entry});
    // The second local record follows the first entry: 30 + 9 + 5 = 44. Its flags lie at 6 and its
    // method at 8, and the lines below change them there while the central record keeps the truth.
    const std::size_t local = 30 + first.name.size() + first.data.size();
    if (row.local == Local_Change::not_encrypted) bytes[local + 6] = static_cast<char>(bytes[local + 6] & ~1);
    if (row.local == Local_Change::other_method)
        bytes[local + 8] = static_cast<char>(row.method == 8 ? 0 : 8);
    if (row.local == Local_Change::sizes_after_data)
        bytes[local + 6] = static_cast<char>(bytes[local + 6] | 8);
    write_bytes(path / "locked.zip", std::vector<unsigned char>(bytes.begin(), bytes.end()));
    Zip_File in_memory(bytes.data(), bytes.size(), row.password);
    Zip_File from_file(file("locked.zip"), row.password);
    for (Zip_File* zip : {&in_memory, &from_file}) {
        BOOST_TEST_REQUIRE(zip->find_entry("e.txt"));
        BOOST_TEST(zip->entry_encrypted());
        std::string back(text.size() + 100, '\0');
        std::size_t got = 0;
        for (std::size_t n; (n = zip->read(back.data() + got, 1000)) != 0;)
            got += n;
        if (!row.error) {
            BOOST_TEST(!zip->read_failed(), zip->error_text());
            BOOST_TEST(back.substr(0, got) == text);
            BOOST_TEST(zip->close_entry());
            BOOST_TEST(zip->verify_entry(), zip->error_text());
            BOOST_TEST_REQUIRE(zip->extract(file("e.out")), zip->error_text());
            const std::vector<unsigned char> out = file_bytes(path / "e.out");
            BOOST_TEST(std::string(out.begin(), out.end()) == text);
            continue;
        }
        BOOST_TEST(zip->read_failed());
        BOOST_TEST(zip->error_text() == row.error);
        // Damage is told apart from a wrong or missing password and from an unsupported kind, so
        // that a caller can ask for a password in one case and give up in the other.
        BOOST_TEST(zip->error_is_damage() == (row.error == traditional_damaged));
        BOOST_TEST(got <= entry.size);
        BOOST_TEST(!zip->verify_entry());
        // Asked again after verify_entry, which reads the entry anew and has to come to the same
        // reason.
        BOOST_TEST(zip->error_text() == row.error);
        BOOST_TEST(!zip->extract(file("e.out")));
        BOOST_TEST(!fs::exists(path / "e.out"));
        // The honest entry before it still reads.
        BOOST_TEST_REQUIRE(zip->find_entry("first.txt"));
        BOOST_TEST(zip->verify_entry());
    }
}

// An archive behind other bytes (a self-extracting program before it: the directory's offsets
// count from the archive's start) reads whole, its plain and encrypted entries alike.
BOOST_FIXTURE_TEST_CASE(an_archive_behind_other_bytes_reads_whole, Temp_Folder) {
    const std::string text(5000, 'x');
    crafted::Entry locked = crafted::deflated("locked.txt", text + "locked");
    const std::string archive =
        crafted::archive({crafted::stored("stored.txt", "stored"), crafted::deflated("deflated.txt", text),
                          crafted::traditional(locked, "geheim")});
    // The 1000 bytes are put in front without changing a record, so the offsets inside are 1000
    // too small for this buffer. The reader has to find the difference from where the end record
    // lies.
    const std::string bytes = std::string(1000, '\x7f') + archive;
    write_bytes(path / "behind.zip", std::vector<unsigned char>(bytes.begin(), bytes.end()));
    Zip_File in_memory(bytes.data(), bytes.size(), "geheim");
    Zip_File from_file(file("behind.zip"), "geheim");
    for (Zip_File* zip : {&in_memory, &from_file}) {
        std::vector<std::string> got;
        for (bool more = zip->first_entry(); more; more = zip->next_entry()) {
            std::string back(zip->entry_size() + 10, '\0');
            back.resize(zip->read(back.data(), back.size()));
            BOOST_TEST(zip->close_entry(), zip->error_text());
            got.push_back(back);
        }
        BOOST_TEST(got == (std::vector<std::string>{"stored", text, text + "locked"}),
                   boost::test_tools::per_element());
    }
    // WinZip AES entries too, whose records are found through the central directory.
    {
        Zip_Write_File writer(file("aes.zip"), true, "geheim");
        writer.write_text_entry("aes.txt", UnicodeString(u"encrypted"), false);
        writer.begin_entry_with_password("plain.txt", nullptr);
        writer.write("plain", 5);
    }
    std::vector<unsigned char> aes(1000, 0x7f);
    const std::vector<unsigned char> written = file_bytes(path / "aes.zip");
    aes.insert(aes.end(), written.begin(), written.end());
    write_bytes(path / "aes_behind.zip", aes);
    Zip_File aes_in_memory(aes.data(), aes.size(), "geheim");
    Zip_File aes_from_file(file("aes_behind.zip"), "geheim");
    for (Zip_File* zip : {&aes_in_memory, &aes_from_file}) {
        BOOST_TEST_REQUIRE(zip->find_entry("aes.txt"));
        UnicodeString back;
        BOOST_TEST(zip->read_text("aes.txt", back), zip->error_text());
        BOOST_TEST(back.to_utf8() == "encrypted");
        BOOST_TEST_REQUIRE(zip->find_entry("plain.txt"));
        BOOST_TEST(zip->verify_entry(), zip->error_text());
    }
}

// Archives Info-ZIP's zip made with -P: to a file, and to a pipe (the sizes after the data, the
// local record's CRC holding the time); both set flag bit 3, so the header's check byte is the
// time's.
struct Info_Zip_Row {
    const char* file;
    const char* entry;
    std::size_t size;
};
std::ostream& operator<<(std::ostream& out, const Info_Zip_Row& row) {
    return out << row.file << " " << row.entry;
}
const Info_Zip_Row info_zip_rows[] = {
    {"traditional.zip", "model.ifc", 7904},
    {"traditional.zip", "note.txt", 7},
    {"traditional_streamed.zip", "model.ifc", 7904},
};

BOOST_DATA_TEST_CASE(archives_info_zip_encrypted_read_with_their_password, bdata::make(info_zip_rows), row) {
    const UnicodeString path = UnicodeString::from_utf8(std::string(TESSALINE_SOURCE_DIR) +
                                                        "/tests/core/corpus/zip_reader/" + row.file);
    // The text is rebuilt here instead of being kept as a second file. "stored" and a line feed
    // are the 7 bytes of "note.txt".
    std::string expected = "stored\n";
    if (std::string(row.entry) == "model.ifc") {
        expected = "ISO-10303-21;\nDATA;\n";
        for (int i = 1; i < 200; ++i)
            expected += "#" + std::to_string(i) + "=IFCCARTESIANPOINT((" + std::to_string(i * 3) + ".," +
                        std::to_string(i * 7) + ".,0.));\n";
        expected += "ENDSEC;\nEND-ISO-10303-21;\n";
    }
    // Checks the rebuilt text against the known size first, so a mistake in the rebuilding is not
    // taken for one of the reader.
    BOOST_TEST_REQUIRE(expected.size() == row.size);
    Zip_File zip(path, "pw");
    BOOST_TEST_REQUIRE(zip.find_entry(row.entry));
    BOOST_TEST(zip.entry_encrypted());
    std::string back(row.size + 10, '\0');
    back.resize(zip.read(back.data(), back.size()));
    BOOST_TEST(back == expected, zip.error_text());
    BOOST_TEST(zip.close_entry());
    Zip_File wrong(path, "PW");
    BOOST_TEST_REQUIRE(wrong.find_entry(row.entry));
    BOOST_TEST(!wrong.open_entry());
    BOOST_TEST(wrong.error_text() == "the entry is encrypted and the password does not fit");
}

// Names are whole however long (the library's look-up cut them at 256 bytes, the name kept here
// at 259): a long name ending in ".ifc" keeps its end, two long names alike in their first 300
// bytes are told apart, and a name with a zero byte keeps the bytes after it.
BOOST_FIXTURE_TEST_CASE(long_names_are_read_and_found_whole, Temp_Folder) {
    const std::string stem(300, 'n');
    const std::string model = stem + "/model.ifc";
    // 200 + 1 + 54 + 4 = 259: cut there, the name would end in ".ifc" and pass for a model, while
    // in full it ends in ".txt".
    const std::string decoy = std::string(200, 'd') + "/" + std::string(54, 'e') + ".ifc.txt";
    // The length 13 is given because the zero byte would end the literal after 8 characters.
    const std::string with_zero = std::string("zero.ifc\0.txt", 13);
    const std::string bytes =
        crafted::archive({crafted::stored(decoy, "decoy"), crafted::stored(stem + "-a", "a"),
                          crafted::stored(stem + "-b", "b"), crafted::deflated(model, "model"),
                          crafted::stored(with_zero, "zero")});
    write_bytes(path / "long.zip", std::vector<unsigned char>(bytes.begin(), bytes.end()));
    Zip_File in_memory(bytes.data(), bytes.size());
    Zip_File from_file(file("long.zip"));
    for (Zip_File* zip : {&in_memory, &from_file}) {
        std::vector<std::string> names;
        for (bool more = zip->first_entry(); more; more = zip->next_entry())
            names.emplace_back(zip->entry_name_bytes());
        BOOST_TEST(names == (std::vector<std::string>{decoy, stem + "-a", stem + "-b", model, with_zero}),
                   boost::test_tools::per_element());
        BOOST_TEST(zip->check_entries());
        const auto read_whole = [zip] {
            std::string back(16, '\0');
            back.resize(zip->read(back.data(), back.size()));
            return back;
        };
        // The two long names differ at their last letter, position 302, so a search that compared
        // less would find "-a", which comes first in the archive.
        BOOST_TEST_REQUIRE(zip->find_entry((stem + "-B").c_str()));
        BOOST_TEST(read_whole() == "b");
        BOOST_TEST_REQUIRE(zip->find_entry(model.c_str()));
        BOOST_TEST(read_whole() == "model");
        // A beginning of a name is not the name: neither the stem with its hyphen nor its first
        // 255 letters may be found.
        BOOST_TEST(!zip->find_entry((stem + "-").c_str()));
        BOOST_TEST(!zip->find_entry(stem.substr(0, 255).c_str()));
        // A miss leaves the entry chosen before.
        BOOST_TEST(std::string(zip->entry_name()) == model);
        // The name goes on behind the zero byte, so the part before it does not find the entry. It
        // has to be reached by a walk, comparing entry_name_bytes.
        BOOST_TEST(!zip->find_entry("zero.ifc"));
        bool at_zero = zip->first_entry();
        while (at_zero && zip->entry_name_bytes() != with_zero)
            at_zero = zip->next_entry();
        BOOST_TEST_REQUIRE(at_zero);
        BOOST_TEST(std::string(zip->entry_name()) == "zero.ifc");
        // As a C string the name ends at the zero byte and would look like "zero.ifc". The
        // extraction is refused instead of making a file under that shortened name.
        BOOST_TEST(!zip->extract_to_folder(UnicodeString::from_utf8((path / "out").string())));
        BOOST_TEST(!fs::exists(path / "out" / "zero.ifc"));
    }
    BOOST_TEST_REQUIRE(from_file.find_entry(decoy.c_str()));
    BOOST_TEST(from_file.extract_to_folder(UnicodeString::from_utf8((path / "out").string())));
    // The folder's name has 200 letters and the file's 62, so each part stays within the 255 that
    // common file systems allow.
    BOOST_TEST(fs::exists(path / "out" / decoy));
}

// Runs summed apart and joined give the sum of the whole, runs of one length joined by their step
// too; the last run shorter, or empty.
struct Checksum_Split_Row {
    std::size_t bytes;
    std::size_t piece;
};
std::ostream& operator<<(std::ostream& out, const Checksum_Split_Row& row) {
    return out << row.bytes << " bytes in pieces of " << row.piece;
}
const Checksum_Split_Row checksum_split_rows[] = {
    {1, 1}, {10, 3}, {4096, 4096}, {100000, 4096}, {65536 * 5 + 17, 65536}};

BOOST_DATA_TEST_CASE(checksums_of_pieces_joined_are_the_checksum_of_the_whole,
                     bdata::make(checksum_split_rows), row) {
    std::vector<unsigned char> bytes(row.bytes);
    std::mt19937 random(static_cast<unsigned>(row.bytes));
    for (unsigned char& b : bytes)
        b = static_cast<unsigned char>(random());
    const std::uint32_t whole = zip_checksum(bytes.data(), bytes.size());
    BOOST_TEST(whole == static_cast<std::uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size()))));
    // The step depends on the piece's length alone, so it is made once and used for all runs of
    // that length.
    const std::uint32_t step = zip_checksum_step(row.piece);
    // The first run may be the whole, as in the row of one byte; then the loop does not start and
    // the sum is compared as it is.
    std::uint32_t joined = zip_checksum(bytes.data(), std::min(row.piece, row.bytes));
    std::uint32_t joined_by_step = joined;
    for (std::size_t from = row.piece; from < row.bytes; from += row.piece) {
        const std::size_t n = std::min(row.piece, row.bytes - from);
        const std::uint32_t piece = zip_checksum(bytes.data() + from, n);
        joined = zip_checksum_joined(joined, piece, n);
        // 10 bytes in pieces of 3 are runs of 3, 3, 3 and 1. The step fits the runs of 3, and the
        // last one has to be joined by its own length.
        joined_by_step = n == row.piece ? zip_checksum_joined_by(joined_by_step, piece, step)
                                        : zip_checksum_joined(joined_by_step, piece, n);
    }
    BOOST_TEST(joined == whole);
    BOOST_TEST(joined_by_step == whole);
    // A run of no bytes leaves the sum unchanged.
    BOOST_TEST(zip_checksum_joined(whole, zip_checksum(bytes.data(), 0), 0) == whole);
}

// The checksum is the library's CRC-32 for every length (the processor's folding takes 64 bytes
// and more, 16 at a time, the library the rest), from any alignment and continued from any sum.
BOOST_AUTO_TEST_CASE(checksums_are_the_librarys_crc_at_every_length_and_alignment) {
    // 16 bytes more than the longest length, so a run of 4096 that starts at offset 15 still ends
    // inside.
    std::vector<unsigned char> bytes(4096 + 16);
    std::mt19937 random(7);
    for (unsigned char& b : bytes)
        b = static_cast<unsigned char>(random());
    int compared = 0;
    // Lengths up to 300 are tried one by one, which covers the change at 64 and the remainders
    // after steps of 16. Beyond that steps of 61 are enough to meet varying remainders without
    // thousands of runs.
    for (std::size_t length = 0; length <= 4096; length += length < 300 ? 1 : 61)
        for (const std::size_t offset : {0, 1, 7, 8, 15})
            for (const std::uint32_t from : {0u, 0xFFFFFFFFu, 0x1234ABCDu}) {
                const unsigned char* p = bytes.data() + offset;
                BOOST_TEST(zip_checksum(p, length, from) ==
                               static_cast<std::uint32_t>(crc32(from, p, static_cast<uInt>(length))),
                           length << " bytes from " << offset << " continuing " << from);
                ++compared;
            }
    // 363 lengths at 5 offsets and 3 starting sums make 5445 comparisons; the bound makes sure
    // that the loops were not left early.
    BOOST_TEST(compared > 4000);
}

// An end record's entry count against the directory it ends: a count below what the directory
// holds hid entries (a project opened empty, an .ifczip had "no IFC entry") and is refused at the
// open; a count above it hides nothing, the walk gives every entry and the check refuses the
// count. From memory and from a file, with the classic end record and with a zip64 one (whose
// count and size are the ones read).
struct Entry_Count_Row {
    const char* label;
    int entries;
    int claimed;
    bool zip64;
    bool opens;
};
std::ostream& operator<<(std::ostream& out, const Entry_Count_Row& row) {
    return out << row.label << (row.zip64 ? " (zip64)" : "");
}
// Too small a count is refused at the opening, whatever its size: 2 of 3 as well as 0 of 1. Too
// large a count opens, and it is left to check_entries to complain.
const Entry_Count_Row entry_count_rows[] = {
    {"count right", 3, 3, false, true},
    {"count right", 3, 3, true, true},
    {"count one less", 3, 2, false, false},
    {"count one less", 3, 2, true, false},
    {"count 0 with entries", 3, 0, false, false},
    {"count 0 with entries", 3, 0, true, false},
    {"count more than entries", 3, 4, false, true},
    {"count more than entries", 3, 4, true, true},
    {"one entry", 1, 1, false, true},
    {"one entry", 1, 1, true, true},
    {"one entry counted 0", 1, 0, false, false},
    {"one entry counted 0", 1, 0, true, false},
};

// The archive of entries whose end record (or zip64 end record, the classic one then all marks)
// counts claimed entries.
std::string archive_counting(const std::vector<crafted::Entry>& entries, int claimed, bool zip64) {
    std::string bytes = crafted::archive(entries);
    // The crafted archive has no comment, so its end record is the last 22 bytes.
    const std::size_t end = bytes.size() - 22;
    // Reads n bytes as one number with the low byte first, by going from the last byte back to the
    // first.
    const auto field = [&bytes](std::size_t at, int n) {
        std::uint64_t v = 0;
        for (int i = n; i-- > 0;)
            v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
        return v;
    };
    const std::uint64_t size = field(end + 12, 4);
    const std::uint64_t offset = field(end + 16, 4);
    const auto count = static_cast<std::uint32_t>(claimed);
    if (!zip64) {
        std::string counts;
        crafted::put16(counts, count);
        crafted::put16(counts, count);
        // The classic record has two counts of two bytes, at 8 and 10: the entries on this disk
        // and those in total. Both get the claimed number, so they agree with each other.
        bytes.replace(end + 8, 4, counts);
        return bytes;
    }
    const auto put64 = [](std::string& out, std::uint64_t v) {
        crafted::put32(out, static_cast<std::uint32_t>(v));
        crafted::put32(out, static_cast<std::uint32_t>(v >> 32));
    };
    std::string tail;
    crafted::put32(tail, 0x06064b50);
    // The length of what follows in this record: two versions of 2 bytes, two disk numbers of 4
    // and four values of 8, together 44.
    put64(tail, 44);
    crafted::put16(tail, 45);
    crafted::put16(tail, 45);
    crafted::put32(tail, 0);
    crafted::put32(tail, 0);
    put64(tail, count);
    put64(tail, count);
    put64(tail, size);
    put64(tail, offset);
    crafted::put32(tail, 0x07064b50);
    crafted::put32(tail, 0);
    // The locator says where the zip64 record starts. That is the place of the old end record,
    // since the new tail replaces it from there on.
    put64(tail, end);
    crafted::put32(tail, 1);
    crafted::put32(tail, 0x06054b50);
    crafted::put32(tail, 0);
    // Covers both counts of two bytes at once. Together with the marked size and offset it sends
    // the reader to the zip64 record, so its claimed count is the one that decides.
    crafted::put32(tail, 0xFFFFFFFFu);
    crafted::put32(tail, 0xFFFFFFFFu);
    crafted::put32(tail, 0xFFFFFFFFu);
    crafted::put16(tail, 0);
    return bytes.substr(0, end) + tail;
}

BOOST_DATA_TEST_CASE_F(Temp_Folder, an_end_record_counting_other_than_its_directory_holds_is_refused,
                       bdata::make(entry_count_rows), row) {
    std::vector<crafted::Entry> entries;
    std::vector<std::string> names;
    for (int i = 0; i < row.entries; ++i) {
        names.push_back("entry" + std::to_string(i) + ".txt");
        entries.push_back(i % 2 ? crafted::deflated(names.back(), "deflated " + names.back())
                                : crafted::stored(names.back(), "stored " + names.back()));
    }
    const std::string bytes = archive_counting(entries, row.claimed, row.zip64);
    write_bytes(path / "counted.zip", std::vector<unsigned char>(bytes.begin(), bytes.end()));
    Zip_File in_memory(bytes.data(), bytes.size());
    Zip_File from_file(file("counted.zip"));
    for (Zip_File* zip : {&in_memory, &from_file}) {
        const std::string where = zip == &in_memory ? "from memory" : "from a file";
        BOOST_TEST(zip->is_open() == row.opens, where);
        // After a refusal at the opening no entry is shown, not even the ones that could be read.
        // An archive with part of its entries missing would otherwise look complete.
        if (!row.opens) {
            BOOST_TEST(zip->error_text() == "cannot read the archive's directory", where);
            BOOST_TEST(zip->entry_count() == 0u, where);
            BOOST_TEST(!zip->first_entry(), where);
            BOOST_TEST(!zip->find_entry("entry0.txt"), where);
            BOOST_TEST(!zip->check_entries(), where);
            continue;
        }
        std::vector<std::string> walked;
        for (bool more = zip->first_entry(); more; more = zip->next_entry())
            walked.emplace_back(zip->entry_name_bytes());
        BOOST_TEST(walked == names, where);
        // More claimed than held hides nothing: the walk gives every entry, the check says so.
        const bool counted_right = row.claimed == row.entries;
        BOOST_TEST(zip->check_entries() == counted_right, where + ": " + zip->error_text());
        if (!counted_right)
            BOOST_TEST(zip->error_text() == "the archive's directory ends after " +
                                                std::to_string(row.entries) + " of the " +
                                                std::to_string(row.claimed) + " entries it claims",
                       where);
        for (const std::string& name : names) {
            BOOST_TEST_REQUIRE(zip->find_entry(name.c_str()), where + " " + name);
            std::string back(64, '\0');
            back.resize(zip->read(back.data(), back.size()));
            // The contents read "stored entry0.txt" or "deflated entry1.txt", so what follows the
            // first blank must be the entry's own name; a look-up that led to another entry would
            // show.
            BOOST_TEST(back.substr(back.find(' ') + 1) == name, where);
        }
    }
}

// The smallest of them, kept as a seed of the reader's fuzzing: one entry its end record counts 0.
BOOST_AUTO_TEST_CASE(the_seed_of_an_entry_counted_0_is_refused) {
    // The path is built from the source folder set at compile time, so the test does not depend on
    // the folder it is started in.
    const UnicodeString path = UnicodeString::from_utf8(
        std::string(TESSALINE_SOURCE_DIR) + "/tests/core/corpus/zip_reader/count_fewer_than_directory.zip");
    Zip_File zip(path);
    BOOST_TEST(!zip.is_open());
    BOOST_TEST(zip.error_text() == "cannot read the archive's directory");
}

BOOST_AUTO_TEST_SUITE_END()
