// Zipped input: an ".ifczip" file, and models inside a project container, plain
// or themselves zipped.
#include "step_test_support.h"

#include "core/ui_services.h"
#include "core/zip_write_file.h"
#include "step/ifc_progress_bar.h"
#include "step/step_reader_state.h"

#include <boost/test/unit_test.hpp>

#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Zip_Fixture : Step_Read_Fixture {
    Zip_Fixture() {
        std::random_device rd;
        folder = std::filesystem::temp_directory_path() / ("tessaline-zip-input-" + std::to_string(rd()));
        std::filesystem::create_directories(folder);
        model = step_file("#1=IFCWALL('w');\n#2=IFCSLAB(#1);\n");
        inner = path("inner.ifczip");
        write_zip(inner, {{"model.ifc", model}});
        std::ifstream in(inner.to_utf8(), std::ios::binary);
        std::string zipped((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        container = path("project.tsf");
        write_zip(container, {{"ts_tree.xml", "<tree/>"}, {"model.ifc", model}, {"zipped.IFCZIP", zipped}});
    }
    ~Zip_Fixture() { std::filesystem::remove_all(folder); }

    UnicodeString path(const char* name) { return UnicodeString::from_utf8((folder / name).string()); }
    static void write_zip(const UnicodeString& p,
                          const std::vector<std::pair<std::string, std::string>>& entries) {
        Zip_Write_File zip(p, true);
        for (auto& [name, bytes] : entries) {
            zip.begin_entry(name.c_str());
            zip.write(bytes.data(), bytes.size());
        }
        zip.close();
    }
    int read_entry(const UnicodeString& p, const char16_t* entry) {
        file = Ifc_File();
        file.path = p;
        file.container_entry = entry;
        return read_step_file(file);
    }

    std::filesystem::path folder;
    std::string model;
    UnicodeString inner, container;
};

// Presses stop at the first report past 0 %.
class Stop_At_Once_Bar : public Wait_Bar {
public:
    void start(int, bool, int, const Message_Args&) override {}
    bool set_position(int percent, bool) override { return percent == 0; }
    bool set_position2(int, bool) override { return true; }
    void set_line_text(int, const UnicodeString&) override {}
    void finish() override {}
};

class Stop_At_Once_Ui : public Recording_Ui_Services {
public:
    std::unique_ptr<Wait_Bar> create_wait_bar() override { return std::make_unique<Stop_At_Once_Bar>(); }
};

BOOST_FIXTURE_TEST_SUITE(step_zip_input, Zip_Fixture)

BOOST_AUTO_TEST_CASE(ifczip_reads_its_first_entry) {
    BOOST_TEST_REQUIRE(read_entry(inner, u"") == 0);
    BOOST_TEST(table.record_count() == 2u);
    BOOST_TEST((table.by_number(2)->get_referenced_record(0) == table.by_number(1)));
}

BOOST_AUTO_TEST_CASE(container_entry_reads_plain_and_zipped_models) {
    BOOST_TEST_REQUIRE(read_entry(container, u"model.ifc") == 0);
    BOOST_TEST(table.record_count() == 2u);
    Zip_Fixture again;
    BOOST_TEST_REQUIRE(again.read_entry(again.container, u"zipped.IFCZIP") == 0);
    BOOST_TEST(again.table.record_count() == 2u);
    BOOST_TEST(UnicodeString(again.table.by_number(1)->get_string_ptr(0)) == UnicodeString(u"w"));
}

BOOST_AUTO_TEST_CASE(missing_entry_or_archive_fails_quietly) {
    BOOST_TEST(read_entry(container, u"other.ifc") == 2);
    BOOST_TEST(read_entry(path("missing.tsf"), u"model.ifc") == 2);
    std::ofstream(folder / "broken.ifczip") << "not a zip";
    BOOST_TEST(read_entry(path("broken.ifczip"), u"") == 2);
    BOOST_TEST(warnings().empty());
}

// A read-me or a picture before the model is passed over; an archive without a model entry still
// has its first entry read, which then says why it fails.
// An archive whose only model claims 5 GiB (a zip64 size) failed as holding no IFC entry, which
// sent the user looking for a model that is there: the archive's own reason is the message.
BOOST_AUTO_TEST_CASE(an_entry_the_archive_cannot_read_is_named_for_its_size) {
    const auto put = [](std::string& out, std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    const std::string name = "model.ifc";
    const std::string data = "x";
    std::string extra;
    put(extra, 0x0001, 2);
    put(extra, 8, 2);
    put(extra, std::uint64_t{5} << 30, 8);
    const std::uint32_t crc = 0x8CDC1683; // of "x"
    std::string zip;
    for (const std::uint32_t field : {0x04034b50u, 0x002d0000u}) // signature; version 45, no flags
        put(zip, field, 4);
    put(zip, 0, 2); // stored
    put(zip, 0, 4); // time and date
    put(zip, crc, 4);
    put(zip, 1, 4);          // stored bytes
    put(zip, 0xFFFFFFFF, 4); // in the zip64 field
    put(zip, name.size(), 2);
    put(zip, extra.size(), 2);
    zip += name + extra + data;
    const std::size_t directory = zip.size();
    put(zip, 0x02014b50, 4);
    put(zip, 0x002d002d, 4); // versions made by and needed
    put(zip, 0, 4);          // flags, stored
    put(zip, 0, 4);          // time and date
    put(zip, crc, 4);
    put(zip, 1, 4);
    put(zip, 0xFFFFFFFF, 4);
    put(zip, name.size(), 2);
    put(zip, extra.size(), 2);
    put(zip, 0, 6); // comment, disk, internal attributes
    put(zip, 0, 4); // external attributes
    put(zip, 0, 4); // local record at 0
    zip += name + extra;
    const std::size_t end = zip.size();
    put(zip, 0x06054b50, 4);
    put(zip, 0, 4);
    put(zip, 1, 2);
    put(zip, 1, 2);
    put(zip, end - directory, 4);
    put(zip, directory, 4);
    put(zip, 0, 2);
    const UnicodeString archive = path("large.ifczip");
    std::ofstream(archive.to_utf8(), std::ios::binary) << zip;
    file = Ifc_File();
    file.path = archive;
    BOOST_TEST(read_step_file(file) == step_read_failed);
    const std::string text = step_error_text().to_utf8();
    // The zip64 size is read: it is the claim its one stored byte cannot give that fails.
    BOOST_TEST(text.find("damaged") != std::string::npos, text);
    BOOST_TEST(text.find("no IFC entry") == std::string::npos, text);
}

BOOST_AUTO_TEST_CASE(ifczip_reads_its_first_ifc_entry_after_other_files) {
    const UnicodeString after_text = path("after_text.ifczip");
    write_zip(after_text, {{"readme.txt", "Read me first."}, {"Model.IFC", model}, {"other.ifc", "x"}});
    BOOST_TEST_REQUIRE(read_entry(after_text, u"") == 0);
    BOOST_TEST(table.record_count() == 2u);
    const UnicodeString no_model = path("no_model.ifczip");
    write_zip(no_model, {{"readme.txt", "Read me first."}});
    BOOST_TEST(read_entry(no_model, u"") == 2);
    BOOST_TEST(step_error_text().to_utf8() == "no IFC entry");
    BOOST_TEST(warnings().empty()); // the loader's one message gives that reason
}

// The model is the first ".ifc" entry that holds bytes its data can give: an empty placeholder of
// that name, or one whose size its stored data cannot give, before the real one is passed over (the
// first ".ifc" entry was read, and an empty one answered "no IFC entry"). An archive whose ".ifc"
// entries are all empty says so; one with no such name reads its first entry that holds bytes.
BOOST_AUTO_TEST_CASE(ifczip_reads_its_first_ifc_entry_that_holds_a_model) {
    const std::string gigabyte("\x00\x00\x00\x40", 4);
    // The claimed size of the entry name in the archive's bytes: its local and central records.
    const auto claim = [&](std::string bytes, const std::string& name) {
        for (std::size_t i = 0; i + 46 + name.size() <= bytes.size(); ++i)
            if (bytes.compare(i, 4, "PK\x01\x02") == 0 && bytes.compare(i + 46, name.size(), name) == 0)
                bytes.replace(i + 24, 4, gigabyte);
            else if (bytes.compare(i, 4, "PK\x03\x04") == 0 && bytes.compare(i + 30, name.size(), name) == 0)
                bytes.replace(i + 22, 4, gigabyte);
        return bytes;
    };
    const struct {
        std::vector<std::pair<std::string, std::string>> entries;
        const char* claiming; // an entry whose size is set to a gigabyte
        int result;
        const char* error;
    } rows[] = {
        {{{"model.ifc", ""}, {"model2.ifc", model}}, nullptr, 0, ""},
        {{{"readme.txt", "Read me."}, {"a.IFC", ""}, {"Model.Ifc", model}, {"other.ifc", "x"}}, nullptr, 0, ""},
        {{{"a.ifc", ""}, {"b.ifc", ""}, {"c.ifc", model}}, nullptr, 0, ""},
        {{{"lying.ifc", ""}, {"model.ifc", model}}, "lying.ifc", 0, ""},
        {{{"empty.txt", ""}, {"model.step", model}}, nullptr, 0, ""},
        {{{"a.ifc", ""}, {"b.ifc", ""}}, nullptr, 2, "every IFC entry of the archive is empty"},
        {{{"readme.txt", "Read me."}, {"a.ifc", ""}}, nullptr, 2, "every IFC entry of the archive is empty"},
        {{{"empty.txt", ""}}, nullptr, 2, "no IFC entry"},
    };
    for (std::size_t k = 0; k < std::size(rows); ++k) {
        const UnicodeString p = path(("model_entry_" + std::to_string(k) + ".ifczip").c_str());
        write_zip(p, rows[k].entries);
        if (rows[k].claiming != nullptr) {
            std::ifstream in(p.to_utf8(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            in.close();
            std::ofstream(p.to_utf8(), std::ios::binary | std::ios::trunc) << claim(bytes, rows[k].claiming);
        }
        Step_Read_Fixture f;
        BOOST_TEST_CONTEXT("archive " << k) {
            BOOST_TEST(f.read_path(p.to_utf8()) == rows[k].result, step_error_text().to_utf8());
            BOOST_TEST(f.table.record_count() == (rows[k].result == 0 ? 2u : 0u));
            BOOST_TEST(step_error_text().to_utf8() == rows[k].error);
            BOOST_TEST(f.warnings().empty());
        }
    }
}

BOOST_AUTO_TEST_CASE(extension_is_compared_without_case) {
    std::filesystem::copy_file(folder / "inner.ifczip", folder / "upper.IfcZip");
    BOOST_TEST(read_entry(path("upper.IfcZip"), u"") == 0);
}

// A zipped model inside a container is held whole while it is read: a container whose directory
// claims a gigabyte for it fails to read it without taking that room.
BOOST_AUTO_TEST_CASE(zipped_model_claiming_more_than_its_bytes_fails_without_taking_the_room) {
    std::ifstream in(container.to_utf8(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const std::string name = "zipped.IFCZIP";
    // Its size in the directory and in its own header, 1 GiB.
    const std::string gigabyte("\x00\x00\x00\x40", 4);
    int patched = 0;
    for (std::size_t i = 0; i + 46 + name.size() <= bytes.size(); ++i)
        if (bytes.compare(i, 4, "PK\x01\x02") == 0 && bytes.compare(i + 46, name.size(), name) == 0) {
            bytes.replace(i + 24, 4, gigabyte);
            ++patched;
        } else if (bytes.compare(i, 4, "PK\x03\x04") == 0 && bytes.compare(i + 30, name.size(), name) == 0) {
            bytes.replace(i + 22, 4, gigabyte);
            ++patched;
        }
    BOOST_TEST_REQUIRE(patched == 2);
    std::ofstream(folder / "claiming.tsf", std::ios::binary) << bytes;
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    BOOST_TEST(read_entry(path("claiming.tsf"), u"zipped.IFCZIP") == 2);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    BOOST_TEST(after.ru_maxrss - before.ru_maxrss < 256 * 1024); // kilobytes
}

// A megabyte of archive inflates to 64 MiB of blanks after the first record, where no ";" comes to
// report progress: the stop was seen only at the entry's end (a gigabyte of them: 12 s of a
// window that did not answer its stop, the same for a comment that long).
BOOST_AUTO_TEST_CASE(stop_is_seen_inside_a_long_run_of_blanks) {
    const std::string model = step_file("#1=IFCWALL('w');\n");
    const std::size_t data_at = model.find("DATA;") + 6;
    for (const char* filler : {" ", "/* "}) {
        BOOST_TEST_CONTEXT(filler) {
            const UnicodeString bomb = path("blanks.ifczip");
            {
                Zip_Write_File zip(bomb, true);
                zip.begin_entry("model.ifc");
                zip.write(model.data(), data_at);
                zip.write(filler, std::string(filler).size());
                const std::string blanks(1 << 20, ' ');
                for (int k = 0; k < 64; ++k)
                    zip.write(blanks.data(), blanks.size());
                if (filler[0] == '/') zip.write("*/\n", 3);
                zip.write(model.data() + data_at, model.size() - data_at);
                zip.close();
            }
            Stop_At_Once_Ui stopping;
            Scoped_Ui_Services scope(stopping);
            Ifc_Progress_Bar progress;
            BOOST_TEST(read_path(bomb.to_utf8()) == 3);
            BOOST_TEST(step_error_code == 3);
        }
    }
}

BOOST_AUTO_TEST_SUITE_END()

} // namespace
