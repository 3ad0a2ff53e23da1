// The bytes of a project container: its texts and their encodings, the description's numbers
// whatever the locale, the older lists, what a failed save leaves, and a container as hostile
// input.
#include "project_test_support.h"

#include "core/zip_file.h"
#include "core/zip_write_file.h"
#include "platform/exception.h"
#include "platform/processes.h"
#include "platform/version_info.h"
#include "render/file_moves.h"
#include "trees/split_products.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <vector>

using namespace project_test;
namespace bdata = boost::unit_test::data;

namespace {

// Saved takes this path as its default argument, which is evaluated at each call inside a running
// test, so the string is already initialised by then.
const std::string small_building = repository_file("samples/small_building.ifc");

// A read may hand over fewer bytes than asked, so the loop goes on until the entry's size is
// filled. If a read gives 0 first, the rest of the string stays zero bytes and the length is still
// the full entry size. An absent entry comes back as the text "<missing>", which tests compare
// against to show that a save wrote no such entry.
std::string entry_bytes(const std::string& archive, const char* name) {
    Zip_File zip(u(archive));
    if (!zip.find_entry(name)) return "<missing>";
    std::string bytes(zip.entry_size(), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t n = zip.read(bytes.data() + done, bytes.size() - done);
        if (n == 0) break;
        done += n;
    }
    return bytes;
}

// The skip is in bytes, not characters: 2 steps over a byte order mark, 0 takes the text from its
// start. The bytes are copied as they lie, so they must be in the machine's own byte order, and
// there must be at least skip of them. An odd last byte is dropped by the division.
std::string utf8_of_utf16(const std::string& bytes, std::size_t skip) {
    std::u16string text((bytes.size() - skip) / 2, u'\0');
    std::memcpy(text.data(), bytes.data() + skip, text.size() * 2);
    return UnicodeString(text).to_utf8();
}

// Loads the model but writes nothing until save() is called, so a test can first change the model,
// the request or the file standing at the path. The request points at the model member, so the
// object has to stay where it was built.
struct Saved {
    explicit Saved(const char* name, const std::vector<std::string>& files = {small_building})
        : folder(name) {
        // Taken before the load, so that the destructor gives the next test the offset as it was
        // before this fixture touched anything.
        saved_offset = global_model_offset;
        BOOST_TEST_REQUIRE(load_into(model, files).failed == 0u);
        request.model = &model;
        path = folder.file("p.TSF");
    }
    ~Saved() { global_model_offset = saved_offset; }
    void save() { write_project_container_file(request, u(path)); }
    // Members are built in this order and destroyed in reverse, so the scratch folder is there
    // before the model loads and outlives the model and the request that points to it.
    Scratch_Folder folder;
    Ifc_Tree model;
    Project_Save_Request request;
    std::string path;
    OpenGL::Vector3d saved_offset;
};

// A comma locale for the numbers, made for the test when the system has none installed.
bool use_comma_locale(const Scratch_Folder& folder) {
    // A successful setlocale leaves that locale in force for the whole process. The caller has to
    // set LC_NUMERIC back to "C" when it is done.
    for (const char* name : {"de_DE.UTF-8", "pl_PL.UTF-8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name) != nullptr) return true;
    const std::string made = folder.file("locales");
    std::filesystem::create_directories(made);
    const std::string command = "localedef -i de_DE -f UTF-8 '" + made + "/de_DE.UTF-8' >/dev/null 2>&1";
    // Without a working localedef the function gives false and the numeric locale stays as it was,
    // so the calling test still runs, only without the comma.
    if (std::system(command.c_str()) != 0) return false;
    // glibc looks for compiled locales in LOCPATH, so it must be set before the next setlocale can
    // find the one just made. The variable stays set afterwards.
    setenv("LOCPATH", made.c_str(), 1);
    return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

} // namespace

BOOST_AUTO_TEST_SUITE(container_format)

BOOST_AUTO_TEST_CASE(the_version_text_has_no_mark_and_the_description_has_one) {
    program_version().set(3, 1, 4, 15, true);
    Saved s("texts");
    s.save();
    const std::string version = entry_bytes(s.path, "ts_version.txt");
    BOOST_TEST(utf8_of_utf16(version, 0) == "3.1.4.15 beta");
    const std::string tree = entry_bytes(s.path, "ts_tree.xml");
    // Guards the two indexed bytes below and the skip of 2 after them, which need a text longer
    // than its mark.
    BOOST_TEST_REQUIRE(tree.size() > 2u);
    // FF FE is the mark of little-endian UTF-16. The casts matter where char is signed, as there
    // 0xFF would read as -1 and the comparison would fail.
    BOOST_TEST((static_cast<unsigned char>(tree[0]) == 0xFF && static_cast<unsigned char>(tree[1]) == 0xFE));
    const std::string text = utf8_of_utf16(tree, 2);
    BOOST_TEST(text.find("encoding=\"UTF-16\"") != std::string::npos);
    // One file without revisions or rotations: empty lists all the same, no split products.
    BOOST_TEST(text.find("<files>\n   </files>") != std::string::npos);
    BOOST_TEST(text.find("<rotations>\n   </rotations>") != std::string::npos);
    BOOST_TEST(text.find("splittedProducts") == std::string::npos);
    BOOST_TEST(utf8_of_utf16(entry_bytes(s.path, "ts_revisions.txt"), 0) == "small_building.ifc");
    // The older file list is absent for a single model. The test with two models expects it to be
    // there.
    BOOST_TEST(entry_bytes(s.path, "ts_files.txt") == "<missing>");
    BOOST_TEST(entry_bytes(s.path, "small_building.ifc") == read_bytes(small_building));
    program_version().set(0, 1, 0, 0, false);
}

BOOST_AUTO_TEST_CASE(numbers_are_written_with_eighteen_digits_and_a_point_under_a_comma_locale) {
    Saved s("locale");
    Ifc_File_Node* file = s.model.files.first_file();
    // The turn comes first and the position is assigned after it, so the numbers looked for in the
    // text are exactly these, whatever the turn did to the position.
    turn_file(s.model, *file, {0.5, 0.25, 0}, 0.1);
    file->position_mm = {1234.5, -0.1, 0};
    // The outcome is only logged, not required: on a system with no comma locale the same checks
    // run with a decimal point in force.
    const bool comma = use_comma_locale(s.folder);
    s.save();
    std::setlocale(LC_NUMERIC, "C");
    BOOST_TEST_MESSAGE("comma locale: " << comma);
    const std::string text = utf8_of_utf16(entry_bytes(s.path, "ts_tree.xml"), 2);
    // The double nearest to 0.1 is 0.10000000000000000555..., which rounds to 0.100000000000000006
    // at eighteen significant digits. A number held exactly, such as 1234.5 below, shows no
    // padding zeros.
    BOOST_TEST(text.find("<angle>0.100000000000000006</angle>") != std::string::npos);
    BOOST_TEST(text.find("x=\"1234.5\" y=\"-0.100000000000000006\" z=\"0\"") != std::string::npos);
    // No comma may stand anywhere in the description, which also covers numbers that are not
    // looked for by name.
    BOOST_TEST(text.find(',') == std::string::npos);
    // And read back under the comma locale too.
    use_comma_locale(s.folder);
    Ifc_File_Tree pending;
    Project_Open_Result result;
    open_model_path(u(s.path), pending, result, Project_Open_Options{});
    std::setlocale(LC_NUMERIC, "C");
    BOOST_TEST_REQUIRE(pending.first_file() != nullptr);
    // Exact equality is meant: seventeen significant digits are enough to bring back the same
    // double, and eighteen were written. A reader that stopped at the point under the comma locale
    // would give 0 here.
    BOOST_TEST(pending.first_file()->turns.at(0).degrees == 0.1);
    BOOST_TEST(pending.first_file()->position_mm.x == 1234.5);
    // A state of 0 or more is an open handle to the cache that now belongs to the caller, so it is
    // closed here. Negative values are states without a handle.
    if (result.cache_state >= 0) kvfh_close(result.cache_state);
}

namespace {

// What is spoilt in a saved project's model entry before it opens from its cache.
enum class Model_Entry_Spoilt { nothing, stored_byte, checksum };
struct Damaged_Model_Case {
    const char* name;
    Model_Entry_Spoilt spoilt;
};
// Boost prints the row of a data test in its reports, so each row type needs an output operator.
// The tables further down have one for the same reason.
std::ostream& operator<<(std::ostream& out, const Damaged_Model_Case& c) {
    return out << c.name;
}
const Damaged_Model_Case damaged_model_rows[] = {
    {"untouched", Model_Entry_Spoilt::nothing},
    {"a stored byte flipped", Model_Entry_Spoilt::stored_byte},
    {"the checksum of both records spoilt, the bytes left", Model_Entry_Spoilt::checksum},
};

// Reads a little-endian number of up to four bytes, starting from the highest. The bytes 2E 01
// with a count of 2 give 1, then 1 * 256 + 0x2E = 302. The cast keeps a byte of 0x80 or more from
// being sign-extended over the higher bits. The caller must see to it that all the bytes lie
// inside the string.
std::uint32_t le_at(const std::string& bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int k = count; k-- > 0;)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(k)]);
    return value;
}

} // namespace

// A project opened from its cache names a damaged model entry whether the damage is in its stored
// bytes or its checksum, and none when the entry is whole; the entry the save deflated is known
// whole by the checksum of its stored bytes, without inflating it.
BOOST_DATA_TEST_CASE(a_damaged_model_entry_is_named_when_the_project_opens_from_its_cache,
                     bdata::make(damaged_model_rows), row) {
    Saved s("damaged");
    s.save();
    {
        // The block closes the archive before the file is read and overwritten below.
        Zip_File zip(u(s.path));
        BOOST_TEST_REQUIRE(zip.find_entry("small_building.ifc"));
        BOOST_TEST(zip.stored_bytes_match_their_sum());
    }
    std::string bytes = read_bytes(s.path);
    const std::string name = "small_building.ifc";
    std::size_t central = std::string::npos;
    // Looks for the entry's record in the central directory by its signature, then by the name
    // length at offset 28 and the name at offset 46. The signature's four bytes could also occur
    // inside compressed data, so the search moves on one byte at a time and the name decides. The
    // last match is kept, as the directory stands behind the entries.
    for (std::size_t at = bytes.find("PK\x01\x02"); at != std::string::npos;
         at = bytes.find("PK\x01\x02", at + 1))
        if (le_at(bytes, at + 28, 2) == name.size() && bytes.compare(at + 46, name.size(), name) == 0)
            central = at;
    BOOST_TEST_REQUIRE(central != std::string::npos);
    // Offset 42 of the central record holds where the entry's local header begins.
    const std::size_t local = le_at(bytes, central + 42, 4);
    // The data follows the local header's 30 fixed bytes, its name and its extra field. Both
    // lengths come from the local header, because its extra field may differ in length from the
    // central one. With a header at 0, the 18 characters of this name and no extra field, the data
    // begins at 48.
    const std::size_t data = local + 30 + le_at(bytes, local + 26, 2) + le_at(bytes, local + 28, 2);
    // Offset 20 of the central record is the compressed size, so half of it lands in the middle of
    // the stored data. XOR with a nonzero value is certain to change the byte.
    if (row.spoilt == Model_Entry_Spoilt::stored_byte)
        bytes[data + le_at(bytes, central + 20, 4) / 2] ^= 0x5A;
    // The checksum is at offset 16 of the central record and at 14 of the local header. The same
    // change in both keeps equal values equal, so the entry is wrong only against its data and not
    // through two records that disagree.
    if (row.spoilt == Model_Entry_Spoilt::checksum) {
        bytes[central + 16] ^= 0x5A;
        bytes[local + 14] ^= 0x5A;
    }
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the project is opened.
    std::ofstream(s.path, std::ios::binary | std::ios::trunc) << bytes;
    Ifc_File_Tree pending;
    Project_Open_Result result;
    const int state = open_model_path(u(s.path), pending, result, Project_Open_Options{});
    // Damage to the model entry does not stop the project from opening from its cache: a handle is
    // expected for every row, and the damage is told in the result alone.
    BOOST_TEST(state >= 0);
    if (row.spoilt == Model_Entry_Spoilt::nothing)
        BOOST_TEST(result.damaged_entries.to_utf8() == "");
    else
        BOOST_TEST(result.damaged_entries.to_utf8() == "small_building.ifc: the entry's data is damaged");
    if (state >= 0) kvfh_close(state);
}

BOOST_AUTO_TEST_CASE(two_files_give_the_older_file_list_and_no_cache_entry_with_the_cache_off) {
    Saved s("two", {small_building, sample("opensourceBIM-TestFiles/compare_by_name_rev_1.ifc")});
    s.request.use_geometry_cache = false;
    s.save();
    // Names stand without their folders, in the order the files were loaded, with a line feed
    // between them and none after the last.
    BOOST_TEST(utf8_of_utf16(entry_bytes(s.path, "ts_files.txt"), 0) ==
               "small_building.ifc\ncompare_by_name_rev_1.ifc");
    BOOST_TEST(entry_bytes(s.path, "ts_cache.bin") == "<missing>");
    Ifc_File_Tree pending;
    Project_Open_Result result;
    // With no cache entry in the container the open gives project_cache_none, so there is no
    // handle to close.
    BOOST_TEST(open_model_path(u(s.path), pending, result, Project_Open_Options{}) == project_cache_none);
}

BOOST_AUTO_TEST_CASE(a_failed_save_keeps_the_old_file_and_leaves_no_temporary_file) {
    Saved s("failed");
    const std::string old_bytes = "the project saved before";
    s.folder.write("p.TSF", old_bytes);
    Ifc_File_Node* file = s.model.files.first_file();
    // A known value to look for after the failure: a save that gave the record its new entry name
    // before everything was written would leave something else here.
    file->file.container_entry = u("kept.ifc");
    // The model's file is gone: its entry cannot be copied.
    file->file.path = u(s.folder.file("gone.ifc"));
    BOOST_CHECK_THROW(s.save(), Exception);
    BOOST_TEST(read_bytes(s.path) == old_bytes);
    // The one file is the old project. The missing model was never created, so a second file could
    // only be something the failed save left behind.
    BOOST_TEST(s.folder.file_count() == 1u);
    BOOST_TEST(file->file.container_entry.to_utf8() == "kept.ifc");
}

// The model files are compressed on a thread of their own beside the cache: the message of a file
// that cannot be read still names the system's reason, with the cache made or not.
BOOST_AUTO_TEST_CASE(a_model_file_gone_fails_the_save_naming_the_system_reason) {
    for (const bool cache : {true, false}) {
        Saved s(cache ? "gone_cached" : "gone_plain");
        s.request.use_geometry_cache = cache;
        s.model.files.first_file()->file.path = u(s.folder.file("gone.ifc"));
        // Stays empty if the save does not throw, so the search for the system's reason then fails
        // too.
        std::string message;
        try {
            s.save();
        } catch (const Exception& e) {
            message = e.message().to_utf8();
        }
        BOOST_TEST_CONTEXT("cache " << cache) {
            // The expected text is asked of the system in the same run instead of being spelled
            // out, so the check does not depend on the wording or language of its messages.
            BOOST_TEST(message.find(system_error_text(ENOENT, false).to_utf8()) != std::string::npos,
                       message);
            // Nothing was saved at this path before, so here even the project file itself must be
            // absent.
            BOOST_TEST(s.folder.file_count() == 0u);
        }
    }
}

BOOST_AUTO_TEST_CASE(a_model_entry_read_short_fails_the_save) {
    Saved s("short");
    // A zipped model whose entry cannot be read to its end.
    const std::string zipped = s.folder.file("m.ifczip");
    {
        // The block ends the writer's life before the archive's bytes are read back and spoilt.
        Zip_Write_File zip(u(zipped), true);
        zip.begin_entry("m.ifc");
        const std::string text = read_bytes(small_building);
        zip.write(text.data(), text.size());
        zip.close();
    }
    std::string bytes = read_bytes(zipped);
    // Spoil the compressed data in the middle: the entry stops reading before its size.
    const std::size_t data_start = 30 + 5;
    for (std::size_t i = data_start + 100; i < data_start + 400 && i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(0xFF);
    s.folder.write("m.ifczip", bytes);
    s.model.files.first_file()->file.path = u(zipped);
    try {
        s.save();
        // BOOST_FAIL throws a type of Boost's own, not Exception, so the handler below does not
        // take it for the expected failure.
        BOOST_FAIL("the save went through");
    } catch (const Exception& e) {
        BOOST_TEST_MESSAGE(e.message().to_utf8());
        BOOST_TEST(e.message().to_utf8().find("cannot read the whole entry") == 0u);
    }
    BOOST_TEST(!std::filesystem::exists(s.path));
}

BOOST_AUTO_TEST_CASE(an_empty_zipped_model_stops_the_save_naming_it) {
    Saved s("empty_zip");
    const std::string zipped = s.folder.file("empty.ifczip");
    {
        Zip_Write_File zip(u(zipped), true);
        zip.close();
    }
    s.model.files.first_file()->file.path = u(zipped);
    try {
        s.save();
        BOOST_FAIL("the save went through");
    } catch (const Exception& e) {
        // The whole message is compared, path included, so the user can tell which of several
        // models is the empty one.
        BOOST_TEST(e.message().to_utf8() == "Cannot read ifc_zip \"" + zipped + "\"");
    }
}

// The model of a zipped file is the entry it is read from: a read-me or an empty placeholder before
// it went into the container in its place (the save copied the archive's first entry).
BOOST_AUTO_TEST_CASE(a_zipped_model_is_saved_from_the_entry_it_is_read_from) {
    const std::string text = read_bytes(small_building);
    // In each archive the expected entry is the first that has an IFC extension in any letter case
    // and is not empty. The third row passes over the picture and the empty "empty.IFC", takes
    // "M.Ifc", and must not go on to "other.ifc" with its single "x".
    const std::vector<std::vector<std::pair<std::string, std::string>>> archives = {
        {{"readme.txt", "Read me first."}, {"m.ifc", text}},
        {{"placeholder.ifc", ""}, {"m.ifc", text}},
        {{"picture.png", "PNG"}, {"empty.IFC", ""}, {"M.Ifc", text}, {"other.ifc", "x"}},
    };
    for (std::size_t k = 0; k < archives.size(); ++k) {
        Saved s("zipped_model_entry");
        const std::string zipped = s.folder.file("m.ifczip");
        {
            Zip_Write_File zip(u(zipped), true);
            for (const auto& [name, bytes] : archives[k]) {
                zip.begin_entry(name.c_str());
                zip.write(bytes.data(), bytes.size());
            }
            zip.close();
        }
        s.model.files.first_file()->file.path = u(zipped);
        s.save();
        // Read after the save and used to find the model in the container, since its entry there
        // need not have the name it had in the zipped file.
        const std::string entry = s.model.files.first_file()->display_name.to_utf8();
        // The inner parentheses reduce the comparison to a bool, so a failure prints the archive's
        // index and the entry's name and not two whole models.
        BOOST_TEST((entry_bytes(s.path, entry.c_str()) == text), "archive " << k << " entry " << entry);
    }
}

struct Relations_Row {
    const char* name;
    bool taken;
};
std::ostream& operator<<(std::ostream& os, const Relations_Row& row) {
    return os << row.name;
}
// The rows show that ".rel" need not end the name, as "a.release.ifc" is taken. A slash, a
// backslash or a drive colon refuses a name that would otherwise pass, so an extracted entry
// cannot land outside its folder. "..rel" is refused even without a separator, and so is the empty
// name.
const Relations_Row relations_rows[] = {
    {"house.rel", true},       {"a.release.ifc", true}, {"../house.rel", false}, {"sub/house.rel", false},
    {"sub\\house.rel", false}, {"..rel", false},        {"house.ifc", false},    {"", false},
    {"/etc/x.rel", false},     {"c:x.rel", false},
};

BOOST_DATA_TEST_CASE(relations_entries_are_extracted_by_their_base_name_only, bdata::make(relations_rows),
                     row) {
    BOOST_TEST(is_relations_entry_name(row.name) == row.taken);
}

BOOST_AUTO_TEST_CASE(one_entry_of_a_container_is_extracted_to_a_file) {
    Saved s("extract");
    s.save();
    const std::string target = s.folder.file("copy.ifc");
    BOOST_TEST(extract_container_entry_to_file("small_building.ifc", u(s.path), u(target)));
    BOOST_TEST(read_bytes(target) == read_bytes(small_building));
    // A missing entry is answered with false and not with an exception. The target already exists
    // here from the first call.
    BOOST_TEST(!extract_container_entry_to_file("missing.ifc", u(s.path), u(target)));
}

BOOST_AUTO_TEST_CASE(a_damaged_description_fails_with_one_message_and_queues_nothing) {
    Scratch_Folder folder("damaged");
    const std::string path = folder.file("bad.TSF");
    {
        Zip_Write_File zip(u(path), true);
        // The text breaks off inside an open placement element, after a file has already been
        // named, so a reader that queued files as it met them would be caught by the count below.
        zip.write_text_entry("ts_tree.xml", u("<root><files><file filename=\"a.ifc\"><placement>"), true);
        zip.close();
    }
    Ifc_File_Tree pending;
    // A record queued before the open. It must still be the only one after the failure, which
    // shows that the tree is neither added to nor emptied.
    pending.insert(new_file_record(u("/m/kept.ifc")));
    Project_Open_Result result;
    // The failure comes back through result.error and the returned state, not as an exception to
    // the caller.
    BOOST_TEST(open_model_path(u(path), pending, result, Project_Open_Options{}) == project_cache_none);
    BOOST_TEST(result.error.to_utf8().find("Invalid file \"ts_tree.xml\"") == 0u);
    BOOST_TEST(records_in_order(pending).size() == 1u);
}

// The reader is handed a description behind a declaration of its own in place of the file's; the
// reason gives the line and column in the file as an editor shows them.
struct Tree_Fault_Row {
    const char* what;
    const char16_t* text;
    // The part of the message that must appear, with lines counted from 0.
    const char* told;
};
std::ostream& operator<<(std::ostream& os, const Tree_Fault_Row& row) {
    return os << row.what;
}
// The columns count the characters up to the end of the faulty tag. On one line, the declaration's
// 39 characters, 6 for the root tag and 8 for the closing tag make 53. In the two-line declaration
// the second line has 21 characters before the root tag, so 21 + 14 = 35. The row with CR LF shows
// that the pair counts as one line break.
const Tree_Fault_Row tree_fault_rows[] = {
    {"no declaration", u"<root><files></root>", "near line 0, column 20"},
    {"a declaration on the first line", u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><root></files>",
     "near line 0, column 53"},
    {"a declaration on a line of its own", u"<?xml version=\"1.0\"?>\r\n<root></files>",
     "near line 1, column 14"},
    {"a declaration over two lines", u"<?xml version=\"1.0\"\n  encoding=\"UTF-16\"?><root></files>",
     "near line 1, column 35"},
    {"a fault on a later line", u"<?xml version=\"1.0\"?>\n<root>\n  <files></root>",
     "near line 2, column 16"},
};

// A split product's planes keep their distances as cut beside the offset-free ones, which a
// project of an older version holds alone; those read as ever.
struct Split_Plane_Row {
    const char* what;
    const char16_t* text;
    // The distances expected after reading. Empty means that the product has only its offset-free
    // planes to go by.
    std::vector<double> centred_d;
};
std::ostream& operator<<(std::ostream& os, const Split_Plane_Row& row) {
    return os << row.what;
}
// Both distances describe one plane: with the normal along x and the centre at x = 7, -6.5 + 7 =
// 0.5, and for the second plane -5.5 + 6 = 0.5. The distances as cut are kept all or none: one
// plane lacking its value, or a project without a centre, empties the whole list, while the plain
// d values are read in every row.
const Split_Plane_Row split_plane_rows[] = {
    {"an older project",
     u"<root><config><projectCenter x=\"7\" y=\"6\" z=\"3\"/></config><splittedProducts><product id=\"A\">"
     u"<cuttingPlanes><plane><normal x=\"1\" y=\"0\" z=\"0\"/><d>-6.5</d></plane><plane>"
     u"<normal x=\"0\" y=\"1\" "
     u"z=\"0\"/><d>-5.5</d></plane></cuttingPlanes></product></splittedProducts></root>",
     {}},
    {"a project of this version",
     u"<root><config><projectCenter x=\"7\" y=\"6\" z=\"3\"/></config><splittedProducts><product id=\"A\">"
     u"<cuttingPlanes><plane><normal x=\"1\" y=\"0\" z=\"0\"/><d>-6.5</d><dAtProjectCenter>0.5"
     u"</dAtProjectCenter></plane><plane><normal x=\"0\" y=\"1\" z=\"0\"/><d>-5.5</d><dAtProjectCenter>0.5"
     u"</dAtProjectCenter></plane></cuttingPlanes></product></splittedProducts></root>",
     {0.5, 0.5}},
    {"a plane without its distance as cut",
     u"<root><config><projectCenter x=\"7\" y=\"6\" z=\"3\"/></config><splittedProducts><product id=\"A\">"
     u"<cuttingPlanes><plane><normal x=\"1\" y=\"0\" z=\"0\"/><d>-6.5</d><dAtProjectCenter>0.5"
     u"</dAtProjectCenter></plane><plane><normal x=\"0\" y=\"1\" z=\"0\"/><d>-5.5</d></plane></cuttingPlanes>"
     u"</product></splittedProducts></root>",
     {}},
    {"no project centre",
     u"<root><splittedProducts><product id=\"A\"><cuttingPlanes><plane><normal x=\"1\" y=\"0\" z=\"0\"/>"
     u"<d>-6.5</d><dAtProjectCenter>0.5</dAtProjectCenter></plane><plane><normal x=\"0\" y=\"1\" z=\"0\"/>"
     u"<d>-5.5</d><dAtProjectCenter>0.5</dAtProjectCenter></plane></cuttingPlanes></product></"
     u"splittedProducts>"
     u"</root>",
     {}},
};

BOOST_DATA_TEST_CASE(split_planes_keep_their_distances_as_cut_and_older_projects_read_as_before,
                     bdata::make(split_plane_rows), row) {
    Ifc_File_Tree pending;
    Project_Open_Result result;
    read_project_tree_xml(row.text, u("/m/p.TSF"), pending, result);
    // Required, not just checked, because front() on an empty list is undefined. The plane count
    // below guards its indexes in the same way.
    BOOST_TEST_REQUIRE(result.split_products.size() == 1u);
    const Splitted_Product& product = result.split_products.front();
    BOOST_TEST(product.global_id.to_utf8() == "A");
    BOOST_TEST_REQUIRE(product.planes.size() == 2u);
    BOOST_TEST(product.planes[0].d == -6.5);
    BOOST_TEST(product.planes[1].d == -5.5);
    BOOST_TEST(product.centred_d == row.centred_d, boost::test_tools::per_element());
    // The centre is checked only where the distances as cut were kept, as they are measured from
    // it.
    if (!row.centred_d.empty())
        BOOST_TEST((product.centre.x == 7 && product.centre.y == 6 && product.centre.z == 3));
}

BOOST_DATA_TEST_CASE(a_damaged_description_is_told_at_the_files_own_line_and_column,
                     bdata::make(tree_fault_rows), row) {
    Ifc_File_Tree pending;
    Project_Open_Result result;
    // Left empty when the reader accepts the text, so a fault that goes unnoticed fails the check
    // as well.
    std::string told;
    try {
        read_project_tree_xml(row.text, u("/m/p.TSF"), pending, result);
    } catch (const Exception& e) {
        told = e.message().to_utf8();
    }
    BOOST_TEST(told.find(row.told) != std::string::npos, told);
}

BOOST_AUTO_TEST_CASE(every_model_older_than_its_file_outside_is_read_from_that_file) {
    Saved s("newer", {small_building, sample("opensourceBIM-TestFiles/compare_by_name_rev_1.ifc")});
    const std::string a = s.folder.write("a.ifc", read_bytes(small_building));
    const std::string b = s.folder.write("b.ifc", read_bytes(small_building));
    std::vector<Ifc_File_Node*> files = records_in_order(s.model.files);
    for (int i = 0; i < 2; ++i) {
        // The outside path and the old time are set on the records before the save, so that the
        // project is written with them and the open can compare them with the copies on disk.
        files[i]->original_path = u(i == 0 ? a : b);
        files[i]->file_time = 1000000000; // 2001: older than the copies just written
    }
    s.save();
    int asked = 0;
    Project_Open_Options options;
    options.ask_use_newer = [&asked](const UnicodeString&) {
        ++asked;
        return true;
    };
    Ifc_File_Tree pending;
    Project_Open_Result result;
    // Taking the newer files makes the cache stale, so no handle is returned and there is nothing
    // to close.
    BOOST_TEST(open_model_path(u(s.path), pending, result, options) == project_cache_stale);
    // Two models are older than their outside files, yet one question covers them both.
    BOOST_TEST(asked == 1);
    std::vector<Ifc_File_Node*> read = records_in_order(pending);
    BOOST_TEST_REQUIRE(read.size() == 2u);
    // Each record must point to its own outside file, in the saved order. Checking the second
    // shows that the single answer was applied beyond the first model.
    BOOST_TEST(read[0]->file.path.to_utf8() == a);
    BOOST_TEST(read[1]->file.path.to_utf8() == b);
    // Any other answer keeps the cache.
    options.ask_use_newer = [](const UnicodeString&) { return false; };
    // A fresh tree, so that the records of the first open do not mix with those of the second.
    Ifc_File_Tree again;
    const int state = open_model_path(u(s.path), again, result, options);
    BOOST_TEST(state >= 0);
    if (state >= 0) kvfh_close(state);
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(container_saving)

BOOST_AUTO_TEST_CASE(a_saved_project_keeps_the_mode_of_the_file_it_replaces) {
    Saved s("mode");
    s.folder.write("p.TSF", "old");
    // 0640 is neither 0644 nor 0600, the usual modes of a newly made file or a temporary one, so
    // finding it after the save means it was carried over from the replaced file.
    std::filesystem::permissions(s.path, std::filesystem::perms(0640));
    s.save();
    const auto mode = std::filesystem::status(s.path).permissions() & std::filesystem::perms::all;
    BOOST_TEST(static_cast<int>(mode) == 0640);
}

BOOST_AUTO_TEST_SUITE_END()
