// Files of strangers opened in the window while another model is open: archives that lie about
// their entries, projects whose entries and paths lie, models whose texts hold what no writer
// means, and paths that are no plain file. Each ends in a box that names the file (or loads what
// it honestly holds), and the model open before stays as it was.
#include "../crafted_zip.h"
#include "app/Ifc_view_3d.h"
#include "app_test_support.h"
#include "core/ifc_config.h"
#include "core/ui_services.h"
#include "hostile_window_support.h"
#include "platform/forms/qt_strings.h"
#include "program_support.h"
#include "render/ifc_renderer.h"
#include "render/opengl_control.h"
#include "sample_window_support.h"
#include "screenshot_support.h"
#include "trees/ifc_tree.h"
#include "x_server_support.h"

#include <QtTest/QTest>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

namespace bdata = boost::unit_test::data;

namespace {

// Opens crafted files, and in a second test shortened copies of a saved project, in a window that
// already holds a model, then compares the window's model, drawn products, title and file name
// with what they were. A table row names a case and carries a function that builds its file in a
// temporary folder when that case runs. Most crafted models are text edits or zip entries of one
// small sample read at program start. The test follows what open_file really answered: a refusal
// must leave the window unchanged, a success must still draw.
std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The constants of this file are initialized from top to bottom before a test runs, so samples_dir
// must stay above open_before, which is built from it.
const std::string samples_dir = TESSALINE_SAMPLES_DIR;
// Compared letter for letter with the window's current_file_name after a refusal, so it is passed
// to open_file in just this spelling.
const std::string open_before = samples_dir + "/opensourceBIM-TestFiles/compare_by_name_rev_1.ifc";
// Read once and shared by the rows; each works on its own copy. If the sample cannot be read this
// is empty, and the edits that look for a text in it throw std::out_of_range.
const std::string small_model = read_all(std::string(TESSALINE_SOURCE_DIR) + "/samples/small_building.ifc");

// The small building with its header's and its project's texts replaced.
std::string model_with(const std::string& file_name_text, const std::string& project_name) {
    // The texts go in raw, with no STEP escaping, so backslashes, control bytes and broken UTF-8
    // reach the file as given. An apostrophe in either argument would end the string early.
    std::string text = small_model;
    // The quotes belong to the searched text, so a longer string that merely contains the name
    // does not match. If the sample loses this text, find gives npos and replace throws, which
    // fails the case instead of testing an unedited model.
    const std::string header_name = "'small_building.ifc'";
    text.replace(text.find(header_name), header_name.size(), "'" + file_name_text + "'");
    const std::string name = "'Sample project'";
    text.replace(text.find(name), name.size(), "'" + project_name + "'");
    return text;
}

// A project's description naming one model by its entry and its outside path, in UTF-16 after
// its byte-order mark, as this program writes it.
std::string project_description(const std::string& entry, const std::string& outside) {
    // Both values are set into the XML attributes unescaped, so callers must pass names without
    // quotes, ampersands or angle brackets.
    const QString text =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<root><files><file filename=\"") +
        QString::fromStdString(entry) + QStringLiteral("\" revision=\"-1\" org_filename=\"") +
        QString::fromStdString(outside) +
        QStringLiteral("\" file_time=\"0\" visible=\"1\"><files/><rotations/></file></files></root>");
    // FF FE announces little-endian order, so the loop below must write the low byte of each unit
    // first: '<' (U+003C) becomes 3C 00. A character beyond U+FFFF is already two QChars and comes
    // out as two units.
    std::string bytes = "\xFF\xFE";
    for (const QChar c : text) {
        bytes += static_cast<char>(c.unicode() & 0xFF);
        bytes += static_cast<char>(c.unicode() >> 8);
    }
    return bytes;
}

// The name in the description and the name in the model's own entry are given separately; a caller
// that wants the project to find its model passes the same name in both.
std::vector<crafted::Entry> project_of(const std::string& entry, const std::string& outside,
                                       crafted::Entry model) {
    return {crafted::deflated("ts_tree.xml", project_description(entry, outside)), std::move(model)};
}

// Draws the view a few frames, as the window system's repaints would.
void draw_hostile_frames(Tfrm_ifc_view& w) {
    w.renderer().redraw(false);
    // Grabbing renders at once, without waiting for the event loop, and the images are dropped;
    // what counts is that drawing the newly opened model fifty times gets through.
    for (int i = 0; i < 50; ++i)
        w.renderer().control()->grabFramebuffer();
}

// With refused, open_file must answer false. With either, both answers pass, and the checks that
// follow depend on the one given; no value demands that a file opens.
enum class Outcome { refused, either };

// One case of the table. The function is stored, not its result, so the file appears only in the
// folder of the case that runs.
struct Hostile_Row {
    const char* what;
    // The file name that make also uses; after a refusal the test looks for it in the boxes' text,
    // so the two must agree.
    const char* name;
    // Makes the file (or what stands at the path) in the folder; answers its path.
    std::function<std::string(const std::filesystem::path&)> make;
    Outcome outcome;
    // Looked for whether or not the file opened, so a row with either can still demand a warning
    // about a model that loads.
    const char* reason; // a part of what the box says, or null
};
// Boost.Test prints a data case's row through this, which makes a failure name its case; a row
// type that cannot be printed does not compile there.
std::ostream& operator<<(std::ostream& out, const Hostile_Row& row) {
    return out << row.what;
}

std::string write_file(const std::filesystem::path& folder, const char* name, const std::string& bytes) {
    const std::string path = (folder / name).string();
    // The unnamed stream closes at the end of this statement, so the bytes are on disk before the
    // path is handed on.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Takes a function instead of the bytes so that building the table stays cheap: the megabyte texts
// and the bomb are made only when their row runs. The name is kept as a pointer, which is fine for
// string literals.
auto file_of(const char* name, std::function<std::string()> bytes) {
    return [name, bytes](const std::filesystem::path& folder) { return write_file(folder, name, bytes()); };
}

// Two delays in one: the entries are listed, and packed into an archive, only when the row's make
// is called.
auto zip_of(const char* name, std::function<std::vector<crafted::Entry>()> entries) {
    return file_of(name, [entries] { return crafted::archive(entries()); });
}

// The ull suffix makes the sums 64-bit. 3 * gib is 3,221,225,472: too much for a signed 32-bit
// int, yet below the 4,294,967,295 that a zip's ordinary size field can hold.
constexpr std::uint64_t gib = 1ull << 30;

// To add a row, give the same file name twice, once as the row's name and once to the function
// that makes the file.
const Hostile_Row hostile_rows[] = {
    {"an ifczip entry claiming far more than it holds", "claims.ifczip",
     zip_of("claims.ifczip",
            [] {
                crafted::Entry e = crafted::stored("m.ifc", small_model);
                // Only the stated size is changed after the entry is made; its data stays the
                // small model.
                e.size = 3 * gib;
                return std::vector<crafted::Entry>{e};
            }),
     Outcome::refused, nullptr},
    {"an ifczip deflate bomb of 3 GiB", "bomb.ifczip",
     zip_of(
         "bomb.ifczip",
         [] { return std::vector<crafted::Entry>{crafted::zero_bomb("m.ifc", "ISO-10303-21;\n", 3 * gib)}; }),
     Outcome::refused, nullptr},
    {"an ifczip of thousands of entries", "many.ifczip",
     zip_of("many.ifczip",
            [] {
                std::vector<crafted::Entry> entries;
                for (int i = 0; i < 5000; ++i)
                    entries.push_back(crafted::stored("e" + std::to_string(i) + ".txt", "x"));
                // The model comes last, behind e0.txt to e4999.txt, so a reader going through the
                // entries in order passes 5000 others first. The total of 5001 still fits a zip's
                // 16-bit entry count.
                entries.push_back(crafted::deflated("m.ifc", small_model));
                return entries;
            }),
     Outcome::either, nullptr},
    {"an ifczip entry named out of its folder", "dotdot.ifczip",
     zip_of("dotdot.ifczip",
            [] { return std::vector<crafted::Entry>{crafted::deflated("../../m.ifc", small_model)}; }),
     Outcome::either, nullptr},
    {"an ifczip entry of an absolute name", "absolute.ifczip",
     zip_of("absolute.ifczip",
            [] { return std::vector<crafted::Entry>{crafted::deflated("/tmp/m.ifc", small_model)}; }),
     Outcome::either, nullptr},
    {"an ifczip entry whose name holds a NUL", "nul.ifczip",
     zip_of("nul.ifczip",
            [] {
                // The length is given because a string built from the literal alone would stop at
                // the NUL and be named plain m.ifc. 10 counts m.ifc (5), the NUL (1) and .txt (4).
                return std::vector<crafted::Entry>{
                    crafted::deflated(std::string("m.ifc\0.txt", 10), small_model)};
            }),
     Outcome::either, nullptr},
    {"an ifczip of two models", "two.ifczip",
     zip_of("two.ifczip",
            [] {
                return std::vector<crafted::Entry>{crafted::deflated("a.ifc", small_model),
                                                   crafted::deflated("b.ifc", small_model)};
            }),
     Outcome::either, nullptr},
    {"an ifczip without a model", "none.ifczip",
     zip_of("none.ifczip",
            [] { return std::vector<crafted::Entry>{crafted::deflated("readme.txt", "hello")}; }),
     Outcome::refused, "no IFC entry"},
    {"an ifczip of an encrypted model", "secret.ifczip",
     zip_of("secret.ifczip",
            [] {
                return std::vector<crafted::Entry>{
                    crafted::traditional(crafted::deflated("m.ifc", small_model), "pw")};
            }),
     Outcome::refused, "the entry is encrypted"},
    {"an ifczip whose central directory is cut short", "cut.ifczip",
     file_of("cut.ifczip",
             [] {
                 std::string bytes = crafted::archive({crafted::deflated("m.ifc", small_model)});
                 // A zip's end record without a comment is 22 bytes, so this is where it starts.
                 // The 20 bytes before it, the tail of the central directory, are dropped and the
                 // end record is kept. Of 1000 bytes, 0 to 957 and 978 to 999 remain, and the end
                 // record still describes the full directory.
                 const std::size_t end = bytes.size() - 22;
                 return bytes.substr(0, end - 20) + bytes.substr(end);
             }),
     Outcome::refused, "cut short"},
    {"a project naming a model outside its folder", "outside.TSF",
     zip_of("outside.TSF",
            [] { return project_of("../m.ifc", "", crafted::deflated("../m.ifc", small_model)); }),
     Outcome::refused, "a file name with a folder"},
    {"a project whose outside path is /dev/zero", "zero_hint.TSF",
     zip_of("zero_hint.TSF",
            [] { return project_of("m.ifc", "/dev/zero.ifc", crafted::deflated("m.ifc", small_model)); }),
     Outcome::either, nullptr},
    {"a project whose model entry claims far more than it holds", "claims.TSF",
     zip_of("claims.TSF",
            [] {
                crafted::Entry e = crafted::stored("m.ifc", small_model);
                e.size = 3 * gib;
                return project_of("m.ifc", "", e);
            }),
     Outcome::refused, "claims"},
    {"a model whose texts hold control characters and bidi overrides", "controls.ifc",
     file_of("controls.ifc",
             [] {
                 // The literal is split because f is a hex digit: joined, the escape \xae would
                 // swallow it. E2 80 AE is the right-to-left override U+202E, which makes the text
                 // after it display reversed, so fdp.exe looks like exe.pdf.
                 return model_with("a\x01\x1b[31m\xe2\x80\xae"
                                   "fdp.exe",
                                   "name\x07\x08\xe2\x80\xae\xe2\x81\xa6x");
             }),
     Outcome::either, nullptr},
    {"a model of a name of 1 MB", "long.ifc",
     file_of("long.ifc", [] { return model_with(std::string(1 << 20, 'n'), std::string(1 << 20, 'p')); }),
     Outcome::either, nullptr},
    {"a model of invalid UTF-8 and escapes that do not close", "escapes.ifc",
     file_of("escapes.ifc", [] { return model_with("\xff\xfe\xc3(\\X2\\00410042", "\\X2\\0041\\X\\\\S\\"); }),
     Outcome::either, nullptr},
    {"a folder named as a model", "folder.ifc",
     [](const std::filesystem::path& folder) {
         std::filesystem::create_directory(folder / "folder.ifc");
         return (folder / "folder.ifc").string();
     },
     Outcome::refused, "is a folder"},
    {"a FIFO named as a model", "fifo.ifc",
     [](const std::filesystem::path& folder) {
         const std::string path = (folder / "fifo.ifc").string();
         // Nothing ever writes to this FIFO, and a plain blocking open for reading waits for a
         // writer, so a program that opens it without checking would hang here instead of failing.
         BOOST_TEST_REQUIRE(::mkfifo(path.c_str(), 0600) == 0);
         return path;
     },
     Outcome::refused, "cannot be opened for reading"},
    {"a FIFO named as an ifczip", "fifo.ifczip",
     [](const std::filesystem::path& folder) {
         const std::string path = (folder / "fifo.ifczip").string();
         BOOST_TEST_REQUIRE(::mkfifo(path.c_str(), 0600) == 0);
         return path;
     },
     Outcome::refused, "cannot be opened for reading"},
    {"a FIFO named as a project", "fifo.TSF",
     [](const std::filesystem::path& folder) {
         const std::string path = (folder / "fifo.TSF").string();
         BOOST_TEST_REQUIRE(::mkfifo(path.c_str(), 0600) == 0);
         return path;
     },
     Outcome::refused, nullptr},
    {"a link to /dev/zero named as a model", "zero.ifc",
     [](const std::filesystem::path& folder) {
         // /dev/zero has no end, so reading it up to the end of file would never finish.
         std::filesystem::create_symlink("/dev/zero", folder / "zero.ifc");
         return (folder / "zero.ifc").string();
     },
     Outcome::refused, "cannot be opened for reading"},
    {"a link to /dev/zero named as an ifczip", "zero.ifczip",
     [](const std::filesystem::path& folder) {
         std::filesystem::create_symlink("/dev/zero", folder / "zero.ifczip");
         return (folder / "zero.ifczip").string();
     },
     Outcome::refused, "cannot be opened for reading"},
    {"a link to /dev/zero named as a project", "zero.TSF",
     [](const std::filesystem::path& folder) {
         std::filesystem::create_symlink("/dev/zero", folder / "zero.TSF");
         return (folder / "zero.TSF").string();
     },
     Outcome::refused, nullptr},
    {"a link to /proc/self/mem named as a model", "mem.ifc",
     [](const std::filesystem::path& folder) {
         // Unlike /dev/zero, this target reports itself as a regular file of size 0, so a check of
         // the file's kind lets it through.
         std::filesystem::create_symlink("/proc/self/mem", folder / "mem.ifc");
         return (folder / "mem.ifc").string();
     },
     Outcome::refused, nullptr},
    {"a wall extruded 0 deep", "flat.ifc",
     file_of("flat.ifc",
             [] {
                 std::string text = small_model;
                 // The whole instance is matched, not just 3000., so that only this solid loses
                 // its depth and other uses of the number stay.
                 const std::string depth = "#64=IFCEXTRUDEDAREASOLID(#63,#23,#21,3000.);";
                 return text.replace(text.find(depth), depth.size(), "#64=IFCEXTRUDEDAREASOLID(#63,#23,#21,0.);");
             }),
     Outcome::either, "'Wall A' has no faces: its IfcExtrudedAreaSolid makes none"},
    {"an alignment segment of a negative length", "track.ifc",
     file_of("track.ifc",
             [] {
                 std::string text = small_model;
                 // 21 is the length of the searched text. The schema has to change because the
                 // alignment entities added below do not exist in IFC4.
                 text.replace(text.find("FILE_SCHEMA(('IFC4'))"), 21, "FILE_SCHEMA(('IFC4X3_ADD2'))");
                 // ENDSEC; closes the header as well as the data; searching from the end finds the
                 // data section's, so the new instances land there. They lean on the sample's #5,
                 // #40 and #41, and their own numbers from #600 up must be unused in it. The chain
                 // runs from alignment #600 through #602 and #612 to #611, which holds the length
                 // -5000.
                 text.insert(text.rfind("ENDSEC;"),
                             "#600=IFCALIGNMENT('2Xj8ZrZ0nB8fKq2b8d0600',#5,'Track',$,$,#40,$,$);\n"
                             "#601=IFCRELAGGREGATES('2Xj8ZrZ0nB8fKq2b8d0601',#5,$,$,#41,(#600));\n"
                             "#602=IFCALIGNMENTHORIZONTAL('2Xj8ZrZ0nB8fKq2b8d0602',#5,$,$,$,#40,$);\n"
                             "#603=IFCRELNESTS('2Xj8ZrZ0nB8fKq2b8d0603',#5,$,$,#600,(#602));\n"
                             "#610=IFCCARTESIANPOINT((0.,0.));\n"
                             "#611=IFCALIGNMENTHORIZONTALSEGMENT($,$,#610,0.,0.,0.,-5000.,$,.LINE.);\n"
                             "#612=IFCALIGNMENTSEGMENT('2Xj8ZrZ0nB8fKq2b8d0612',#5,$,$,$,#40,$,#611);\n"
                             "#613=IFCRELNESTS('2Xj8ZrZ0nB8fKq2b8d0613',#5,$,$,#602,(#612));\n");
                 return text;
             }),
     Outcome::either,
     "#611 IfcAlignmentHorizontalSegment: its SegmentLength is written as -5000, below 0; it is read as 5000."},
};

// A project this program saved (two models and their cache); the corpus file's first byte is the
// fuzzer's own.
std::string saved_project() {
    std::string bytes = read_all(std::string(TESSALINE_SOURCE_DIR) +
                                 "/tests/project/corpus/project_container/two_files_with_cache.bin");
    // On an empty string this does nothing, so a missing corpus file shows up in the caller's size
    // check.
    bytes.erase(0, 1);
    return bytes;
}

std::uint64_t folder_bytes(const std::filesystem::path& folder) {
    std::uint64_t bytes = 0;
    std::error_code ec;
    // With the error code, a folder that cannot be read ends the walk instead of throwing.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec) && !it->is_symlink(ec)) bytes += it->file_size(ec);
    return bytes;
}

} // namespace

// Without an X server the suite is skipped, not failed.
BOOST_AUTO_TEST_SUITE(hostile_files, *boost::unit_test::precondition(On_X_Server()) *
                                         boost::unit_test::fixture<Gpu_Warning_Taken>())

BOOST_DATA_TEST_CASE(a_strangers_file_says_what_is_wrong_and_leaves_the_open_model, bdata::make(hostile_rows),
                     row) {
    Test_Folder dir;
    // The file goes one folder down while the bytes are counted from dir.path, so something
    // unpacked to ../m.ifc beside this folder would be counted too.
    const std::filesystem::path files = dir.path / "files";
    std::filesystem::create_directories(files);
    const std::string path = row.make(files);
    // Taken once the crafted file exists, so its own size is in both sums. Links count nothing,
    // even one whose target passes for a regular file.
    const std::uint64_t bytes_before = folder_bytes(dir.path);
    Hostile_Window run;
    Tfrm_ifc_view& w = *run.window;
    // Required, since without a model open before there would be nothing for a refusal to
    // preserve.
    BOOST_TEST_REQUIRE(w.open_file(QString::fromStdString(open_before).toStdWString()));
    // Kept only to compare addresses later: a model reloaded from the same file would be a
    // different object and fail the check.
    Ifc_Tree* model = w.model();
    const std::size_t drawn = w.renderer().drawable_products().size();
    const QString title = w.windowTitle();
    // Drops what was recorded while the first model opened, so that only boxes about the crafted
    // file are searched.
    run.ui.clear_calls();
    const bool opened = w.open_file(QString::fromStdString(path).toStdWString());
    const std::string said = run.ui.said();
    BOOST_TEST_MESSAGE(row.what << ": opened " << opened << "\n" << said);
    if (row.outcome == Outcome::refused) BOOST_TEST(!opened);
    if (!opened) {
        BOOST_TEST(w.model() == model);
        BOOST_TEST(w.renderer().drawable_products().size() == drawn);
        BOOST_TEST(w.windowTitle() == title);
        BOOST_TEST(QString::fromStdWString(w.current_file_name).toStdString() == open_before);
        // A box names the file.
        BOOST_TEST(said.find(row.name) != std::string::npos, said);
    } else {
        BOOST_TEST_REQUIRE(w.model() != nullptr);
        // The window goes on with what opened: a frame is drawn.
        draw_hostile_frames(w);
    }
    // Null must be skipped, as find needs a real string. The text is passed along so that a
    // failure prints what the boxes did say.
    if (row.reason != nullptr) BOOST_TEST(said.find(row.reason) != std::string::npos, said);
    // Nothing was written beside the file.
    BOOST_TEST(folder_bytes(dir.path) == bytes_before);
}

// A project saved by this program, cut short at every tenth of its length.
BOOST_DATA_TEST_CASE(a_saved_project_cut_short_says_so_and_leaves_the_open_model, bdata::xrange(1, 10),
                     tenth) {
    Test_Folder dir;
    const std::string whole = saved_project();
    // Guards against an absent or nearly empty corpus file, and leaves at least 100 bytes in the
    // shortest cut.
    BOOST_TEST_REQUIRE(whole.size() > 1000u);
    const std::string path = (dir.path / "cut.TSF").string();
    // tenth runs from 1 to 9, so the whole file is never written. Multiplying before dividing
    // keeps the cuts apart: 1005 bytes at tenth 3 gives 3015 / 10, or 301 bytes, where tenth / 10
    // first would give 0.
    std::ofstream(path, std::ios::binary)
        << whole.substr(0, whole.size() * static_cast<std::size_t>(tenth) / 10);
    Hostile_Window run;
    Tfrm_ifc_view& w = *run.window;
    BOOST_TEST_REQUIRE(w.open_file(QString::fromStdString(open_before).toStdWString()));
    Ifc_Tree* model = w.model();
    run.ui.clear_calls();
    BOOST_TEST(!w.open_file(QString::fromStdString(path).toStdWString()));
    const std::string said = run.ui.said();
    // Stricter than the table's test: the box must give the full path, not just the file name.
    BOOST_TEST(said.find(path) != std::string::npos, said);
    BOOST_TEST(said.find("cut short") != std::string::npos, said);
    BOOST_TEST(w.model() == model);
}

BOOST_AUTO_TEST_SUITE_END()
