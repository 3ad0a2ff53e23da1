#include "core/kv_file.h"
#include "core/progress_bar.h"
#include "core/zip_file.h"
#include "core/zip_write_file.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ctime>

#include <chrono>
#include <cstdint>
#include <cstring>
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
        for (;;) {
            path = fs::temp_directory_path() / ("tessaline-zip-test-" + std::to_string(random()));
            if (fs::create_directory(path)) break;
        }
    }
    ~Temp_Folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    UnicodeString file(const std::string& name) const {
        return UnicodeString::from_utf8((path / name).string());
    }
};

std::vector<unsigned char> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string runtime_error_text(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

std::uint32_t le16(const std::vector<unsigned char>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8);
}

void put16(std::vector<unsigned char>& b, std::uint32_t v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}

void put32(std::vector<unsigned char>& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// A stored entry "big.bin" of four bytes whose central directory claims the
// given uncompressed size through a zip64 extra field.
std::vector<unsigned char> archive_claiming_size(std::uint64_t claimed) {
    const std::string name = "big.bin";
    std::vector<unsigned char> b;
    put32(b, 0x04034b50);
    for (std::uint32_t v : {45u, 0u, 0u, 0u, 0u})
        put16(b, v);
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
    for (std::uint32_t v : {0u, 4u, 0xFFFFFFFFu})
        put32(b, v);
    for (std::uint32_t v : {static_cast<std::uint32_t>(name.size()), 12u, 0u, 0u, 0u})
        put16(b, v);
    put32(b, 0);
    put32(b, 0);
    b.insert(b.end(), name.begin(), name.end());
    put16(b, 1);
    put16(b, 8);
    put32(b, static_cast<std::uint32_t>(claimed));
    put32(b, static_cast<std::uint32_t>(claimed >> 32));
    const auto directory_size = static_cast<std::uint32_t>(b.size()) - directory;
    put32(b, 0x06054b50);
    for (std::uint32_t v : {0u, 0u, 1u, 1u})
        put16(b, v);
    put32(b, directory_size);
    put32(b, directory);
    put16(b, 0);
    return b;
}

// An archive of a few entries that most tests read.
struct Sample_Archive : Temp_Folder {
    UnicodeString archive = file("sample.zip");
    Sample_Archive() {
        Zip_Write_File zip(archive, true);
        zip.write_text_entry("Model.IFC", UnicodeString(u"abc"), true);
        zip.write_text_entry("empty.txt", UnicodeString(), false);
        Zip_Entry_Info info;
        info.seconds = 31;
        info.minutes = 14;
        info.hours = 9;
        info.day = 17;
        info.month = 4;
        info.year = 2023;
        info.external_attributes = 0x20;
        info.internal_attributes = 1;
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
        t.tm_mon = static_cast<int>(zip.entry_time().month);
        t.tm_mday = static_cast<int>(zip.entry_time().day);
        t.tm_hour = static_cast<int>(zip.entry_time().hours);
        t.tm_min = static_cast<int>(zip.entry_time().minutes);
        t.tm_sec = static_cast<int>(zip.entry_time().seconds);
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
    for (std::size_t i = 0; i + 46 <= bytes.size(); ++i) {
        if (bytes[i] != 'P' || bytes[i + 1] != 'K' || bytes[i + 2] != 1 || bytes[i + 3] != 2) continue;
        ++central_entries;
        BOOST_TEST(le16(bytes, i + 4) == 0x0A2Du);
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

BOOST_FIXTURE_TEST_CASE(text_entries_keep_their_byte_order_mark, Sample_Archive) {
    Zip_File zip(archive);
    UnicodeString text;
    BOOST_TEST(zip.read_text("Model.IFC", text));
    BOOST_TEST(text.length() == 4);
    BOOST_TEST(int(text.at(0)) == 0xFEFF);
    BOOST_TEST(text.sub_string(2, 3) == UnicodeString(u"abc"));
    BOOST_TEST(zip.read_text("empty.txt", text));
    BOOST_TEST(text.is_empty());
    BOOST_TEST(!zip.read_text("missing.txt", text));
}

BOOST_FIXTURE_TEST_CASE(reading_nothing_opens_the_entry_and_gives_zero, Sample_Archive) {
    Zip_File zip(archive);
    BOOST_TEST(zip.find_entry("Model.IFC"));
    char buffer[4];
    BOOST_TEST(zip.read(buffer, 0) == 0u);
    BOOST_TEST(zip.is_entry_open());
    BOOST_TEST(zip.read(nullptr, 4) == 0u);
    BOOST_TEST(zip.read(buffer, 4) == 4u);
    BOOST_TEST(zip.find_entry("empty.txt"));
    BOOST_TEST(!zip.is_entry_open());
}

BOOST_FIXTURE_TEST_CASE(large_reads_and_writes_pass_in_pieces_of_16_mib, Temp_Folder) {
    std::vector<unsigned char> data(40 * mib);
    for (std::size_t i = 0; i < data.size(); i += 4096)
        data[i] = static_cast<unsigned char>(i >> 12);
    {
        Zip_Write_File zip(file("big.zip"), true);
        zip.begin_entry("big.bin");
        zip.write(data.data(), data.size());
        BOOST_TEST(zip.library_write_count() == 3u);
    }
    Zip_File zip(file("big.zip"));
    BOOST_TEST(zip.find_entry("big.bin"));
    std::vector<unsigned char> back(data.size());
    BOOST_TEST(zip.read(back.data(), back.size()) == 41943040u);
    BOOST_TEST(zip.library_read_count() == 3u);
    BOOST_TEST((back == data));
}

BOOST_FIXTURE_TEST_CASE(copying_an_entry_of_exactly_16_mib_ends_on_an_empty_read, Temp_Folder) {
    std::vector<unsigned char> data(16 * mib, 7);
    {
        Zip_Write_File zip(file("source.zip"), true);
        zip.begin_entry("part.bin");
        zip.write(data.data(), data.size());
    }
    Zip_File source(file("source.zip"));
    {
        Zip_Write_File target(file("target.zip"), true);
        BOOST_TEST(target.copy_entry(source, "PART.bin"));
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
        zip.write_file(file("input.bin"), &progress, 3);
        BOOST_TEST(progress.current_step() == 3);
        zip.begin_entry("again.bin");
        zip.write_file(file("input.bin"));
        BOOST_TEST(runtime_error_text([&] { zip.write_file(file("missing.bin")); }) == "write_whole_file");
    }
    Zip_File zip(file("out.zip"));
    BOOST_TEST(zip.find_entry("input.bin"));
    BOOST_TEST(zip.entry_size() == 1000u);
    BOOST_TEST(zip.find_entry("again.bin"));
    BOOST_TEST(zip.entry_size() == 1000u);
}

BOOST_FIXTURE_TEST_CASE(writer_failures_name_their_step, Temp_Folder) {
    BOOST_TEST(runtime_error_text([&] { Zip_Write_File(file("none.zip"), false); }) == "zipOpen");
    BOOST_TEST(runtime_error_text([&] { Zip_Write_File(file("no/such/folder.zip"), true); }) == "zipOpen");
    Zip_Write_File zip(file("w.zip"), true);
    BOOST_TEST(runtime_error_text([&] { zip.write("x", 1); }) == "write_file");
    // No WinZip AES here: an entry meant to be encrypted is refused, never written in the clear.
    BOOST_TEST(runtime_error_text([&] { zip.begin_entry_with_password("secret.txt", "pw"); }) ==
               "begin_write_file");
    Zip_Write_File with_password(file("p.zip"), true, "pw");
    BOOST_TEST(runtime_error_text([&] { with_password.begin_entry("secret.txt"); }) == "begin_write_file");
}

BOOST_FIXTURE_TEST_CASE(a_missing_or_corrupt_archive_answers_false_or_zero, Temp_Folder) {
    write_bytes(path / "junk.zip", std::vector<unsigned char>(300, 'j'));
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
    BOOST_TEST(got == 0u);
    BOOST_TEST(zip.read_failed());
    UnicodeString as_text;
    BOOST_TEST(!zip.read_text("d.txt", as_text));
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
    for (std::size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (bytes[i] == 'P' && bytes[i + 1] == 'K' && bytes[i + 2] == 1 && bytes[i + 3] == 2)
            bytes[i + 16] ^= 1;
    Zip_File zip(bytes.data(), bytes.size());
    BOOST_TEST(zip.find_entry("c.txt"));
    BOOST_TEST(!zip.extract(file("c.out")));
    BOOST_TEST(zip.error_text().find("checksum") != std::string::npos);
}

BOOST_FIXTURE_TEST_CASE(extract_writes_the_given_path_whatever_the_entry_name, Temp_Folder) {
    fs::create_directory(path / "inner");
    {
        Zip_Write_File zip(file("evil.zip"), true);
        for (const char* name : {"../escaped.txt", "/tmp/absolute.txt", "a/../../up.txt", "C:\\drive.txt",
                                 "..\\back.txt", "ok/inside.txt", "folder/", "./dot.txt"}) {
            zip.begin_entry(name);
            zip.write("data", 4);
        }
    }
    Zip_File zip(file("evil.zip"));
    BOOST_TEST(zip.first_entry());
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
    BOOST_TEST(refused == 5);
    BOOST_TEST(written.size() == 3u);
    for (const std::string& w : written)
        BOOST_TEST(w.rfind((path / "inner").string() + "/", 0) == 0u);
    BOOST_TEST(fs::is_regular_file(path / "inner" / "ok" / "inside.txt"));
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
    BOOST_TEST(kvfh_read_at(h, 69998, some, 5) == 2);
    BOOST_TEST(some[1] == payload[69999]);
    BOOST_TEST(kvfh_write(h, some, 1) == -1);
    BOOST_TEST(kvfh_set_size(h, 10) == -1);
    kvfh_close(h);
    BOOST_TEST(kvfh_mode(h) == kvfh_mode_free);
    // A range past the end of the file, and an empty one, cannot be mapped.
    const auto size = static_cast<std::uint64_t>(fs::file_size(path / "s.zip"));
    BOOST_TEST(kvfh_open_mapped(file("s.zip"), size - 10, 11) < 0);
    BOOST_TEST(kvfh_open_mapped(file("s.zip"), 0, 0) < 0);
    BOOST_TEST(kvfh_open_mapped(file("missing.zip"), 0, 1) < 0);
}

BOOST_AUTO_TEST_CASE(entries_of_4_gib_or_more_are_refused_with_a_reason) {
    char buffer[8];
    const auto big = archive_claiming_size(5ull << 30);
    Zip_File zip(big.data(), big.size());
    BOOST_TEST(zip.is_open());
    BOOST_TEST(zip.entry_count() == 1u);
    BOOST_TEST(!zip.find_entry("big.bin"));
    BOOST_TEST(zip.error_text().find("4 GiB") != std::string::npos);
    BOOST_TEST(!zip.first_entry());
    BOOST_TEST(!zip.open_entry());
    BOOST_TEST(zip.read(buffer, sizeof buffer) == 0u);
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

BOOST_AUTO_TEST_SUITE_END()
