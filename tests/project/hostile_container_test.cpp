// Project containers from strangers, written byte by byte: relations dumps that would fill the
// disk, a cache and a zipped model that would fill the memory, names given twice, central
// records that share their data, and the outside files a container names. Each must be refused
// (or left out) before it costs more than a few MB, with a message that names the entry.
#include "project_test_support.h"

#include "../crafted_zip.h"
#include "core/kv_file.h"
#include "platform/replaced_files.h"
#include "project/detail/model_relations.h"
#include "project/relations_folders.h"
#include "step/ifc_buffered_file.h"
#include "step/ifc_file.h"
#include "step/step_reader_state.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <utility>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace project_test;
namespace bdata = boost::unit_test::data;

namespace {

constexpr std::uint64_t gib = 1ull << 30;
constexpr std::uint64_t mib = 1ull << 20;

const std::string small_model = read_bytes(repository_file("samples/small_building.ifc"));

std::string utf16_with_mark(const std::string& utf8) {
    const std::u16string text = UnicodeString::from_utf8(utf8).str();
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// A description naming one model, m.ifc, with an outside path.
std::string description(const std::string& model = "m.ifc", const std::string& outside = "",
                        long long file_time = 0) {
    return utf16_with_mark("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<root><files><file filename=\"" +
                           model + "\" revision=\"-1\" org_filename=\"" + outside + "\" file_time=\"" +
                           std::to_string(file_time) +
                           "\" visible=\"1\"><files/><rotations/></file></files></root>");
}

std::vector<crafted::Entry> container_with(std::vector<crafted::Entry> more) {
    std::vector<crafted::Entry> entries{crafted::deflated("ts_tree.xml", description()),
                                        crafted::deflated("m.ifc", small_model)};
    const int first = static_cast<int>(entries.size());
    for (crafted::Entry& e : more) {
        if (e.local_of >= 0) e.local_of += first;
        entries.push_back(std::move(e));
    }
    return entries;
}

std::uint64_t folder_bytes(const std::filesystem::path& folder) {
    std::uint64_t bytes = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file()) bytes += e.file_size();
    return bytes;
}

std::uint64_t peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::uint64_t>(usage.ru_maxrss);
}

// How far action raises the peak resident memory, in KiB, measured in a child process: its peak
// starts at what the parent holds now, not at the parent's own peak. The child writes nothing
// back but the number; a child that dies answers the largest value.
std::uint64_t peak_growth_kib(const std::function<void()>& action) {
    int pipe_ends[2];
    BOOST_REQUIRE(::pipe(pipe_ends) == 0);
    const pid_t child = ::fork();
    BOOST_REQUIRE(child >= 0);
    if (child == 0) {
        ::close(pipe_ends[0]);
        const std::uint64_t before = peak_rss_kib();
        action();
        const std::uint64_t growth = peak_rss_kib() - before;
        (void)!::write(pipe_ends[1], &growth, sizeof growth);
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    std::uint64_t growth = UINT64_MAX;
    if (::read(pipe_ends[0], &growth, sizeof growth) != static_cast<ssize_t>(sizeof growth))
        growth = UINT64_MAX;
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return growth;
}

void open_container(const std::string& path, Opened_Project& opened, const Project_Open_Options& options) {
    opened.state = open_model_path(u(path), opened.pending, opened.result, options);
}

bool holds(const UnicodeString& text, const std::string& part) {
    return text.to_utf8().find(part) != std::string::npos;
}

// Entries a..h of one local record: eight dumps claiming what one gives.
std::vector<crafted::Entry> records_sharing_one_local_record() {
    std::vector<crafted::Entry> entries{crafted::zero_bomb("a.rel", "", 64 * mib)};
    for (char c = 'b'; c <= 'h'; ++c) {
        crafted::Entry e = entries.front();
        e.name = std::string(1, c) + ".rel";
        e.local_of = 0;
        entries.push_back(e);
    }
    return entries;
}

struct Refused_Row {
    const char* name;
    std::vector<crafted::Entry> (*extra)();
    const char* message_part;
};
std::ostream& operator<<(std::ostream& os, const Refused_Row& row) {
    return os << row.name;
}
const Refused_Row refused_rows[] = {
    {"central records sharing one local record", records_sharing_one_local_record, "share their data"},
    {"two entries of one name",
     [] { return std::vector<crafted::Entry>{crafted::stored("M.IFC", "ISO-10303-21;")}; }, "\"m.ifc\""},
    {"an entry claiming more than its bytes give",
     [] {
         crafted::Entry e = crafted::stored("n.ifc", "ISO-10303-21;");
         e.size = gib;
         return std::vector<crafted::Entry>{e};
     },
     "\"n.ifc\" claims"},
};

} // namespace

BOOST_AUTO_TEST_SUITE(hostile_containers)

BOOST_DATA_TEST_CASE(a_container_no_honest_writer_makes_is_refused_naming_what_is_wrong,
                     bdata::make(refused_rows), row) {
    Scratch_Folder folder("refused");
    const std::string path = folder.write("p.TSF", crafted::archive(container_with(row.extra())));
    const std::filesystem::path dumps = folder.path() / "relations";
    std::filesystem::create_directories(dumps);
    Project_Open_Options options;
    options.relations_folder = u(dumps.string());
    Opened_Project opened;
    open_container(path, opened, options);
    BOOST_TEST(opened.state == project_cache_none);
    BOOST_TEST(holds(opened.result.error, row.message_part), opened.result.error.to_utf8());
    BOOST_TEST(records_in_order(opened.pending).empty());
    BOOST_TEST(folder_bytes(dumps) == 0u);
}

// A folder or a FIFO named as a project says what it is, as a model of the name does; a file that
// is no archive says that.
BOOST_AUTO_TEST_CASE(a_folder_or_a_fifo_named_as_a_project_says_what_it_is) {
    Scratch_Folder folder("not_files");
    const std::filesystem::path named_folder = folder.path() / "folder.TSF";
    std::filesystem::create_directories(named_folder);
    const std::filesystem::path fifo = folder.path() / "fifo.TSF";
    BOOST_TEST_REQUIRE(::mkfifo(fifo.c_str(), 0600) == 0);
    const std::string plain = folder.write("plain.TSF", "no archive at all");
    const std::pair<std::string, std::string> rows[] = {
        {named_folder.string(), "is a folder"},
        {fifo.string(), "cannot be opened"},
        {plain, "not a zip archive"},
    };
    for (const auto& [path, part] : rows) {
        Opened_Project opened;
        open_container(path, opened, Project_Open_Options{});
        BOOST_TEST(opened.state == project_cache_none);
        BOOST_TEST(holds(opened.result.error, part), path << ": " << opened.result.error.to_utf8());
        BOOST_TEST(records_in_order(opened.pending).empty());
    }
}

// The end record's entry count against the directory it ends: more entries than the directory
// holds are refused saying so (the refusal had no reason to show), and a count as the directory
// holds opens.
BOOST_AUTO_TEST_CASE(an_end_record_claiming_more_entries_than_its_directory_holds_is_refused) {
    Scratch_Folder folder("counts");
    for (const int more : {0, 1, 1000}) {
        std::string bytes = crafted::archive(container_with({}));
        // The counts of this disk's entries and of all, 8 and 10 bytes into the 22-byte end record.
        const std::size_t end = bytes.size() - 22;
        const auto count = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[end + 10]) + more);
        for (const std::size_t at : {end + 8, end + 10}) {
            bytes[at] = static_cast<char>(count & 0xFF);
            bytes[at + 1] = static_cast<char>(count >> 8);
        }
        const std::string path = folder.write("c" + std::to_string(more) + ".TSF", bytes);
        Opened_Project opened;
        open_container(path, opened, {});
        BOOST_TEST(records_in_order(opened.pending).empty() == (more > 0), more);
        // The reason is told: the open's message names the file, this what is wrong with it.
        if (more > 0)
            BOOST_TEST(holds(opened.result.error, "entries it claims"), opened.result.error.to_utf8());
    }
}

// A model whose entry name is longer than 259 bytes is found by its whole name, and two such
// names alike in their first 300 bytes are two entries, not one given twice.
BOOST_AUTO_TEST_CASE(models_of_long_entry_names_open_by_their_whole_names) {
    Scratch_Folder folder("long_names");
    const std::string stem(300, 'm');
    std::vector<crafted::Entry> entries{crafted::deflated("ts_tree.xml", description(stem + "-b.ifc")),
                                        crafted::deflated(stem + "-a.ifc", "not the model"),
                                        crafted::deflated(stem + "-b.ifc", small_model)};
    const std::string path = folder.write("p.TSF", crafted::archive(entries));
    Opened_Project opened;
    open_container(path, opened, {});
    BOOST_TEST(opened.result.error.is_empty(), opened.result.error.to_utf8());
    const auto records = records_in_order(opened.pending);
    BOOST_TEST_REQUIRE(records.size() == 1u);
    BOOST_TEST(records.front()->file.container_entry.to_utf8() == stem + "-b.ifc");
    Ifc_File file;
    file.path = u(path);
    file.container_entry = records.front()->file.container_entry;
    Ifc_Buffered_File input;
    BOOST_TEST_REQUIRE(input.open(file), step_error_text().to_utf8());
    std::string first;
    input.read_record(first);
    BOOST_TEST(first == "ISO-10303-21;");
}

// The open's note of the dumps it left out holds refusal; none when refusal is empty.
void check_dump_refusals(const Opened_Project& opened, const char* refusal) {
    const std::string refusals = opened.result.relations_refusals.to_utf8();
    if (*refusal == '\0')
        BOOST_TEST(refusals.empty(), refusals);
    else
        BOOST_TEST(refusals.find(refusal) != std::string::npos, refusals);
}

struct Dump_Row {
    const char* name;
    const char* entry;
    std::uint64_t size;
    bool written;
    // The model entry: the small building, a run of zeros of this many bytes, or (model_relations)
    // a model of that many relations of seven references each.
    std::uint64_t model_zeros = 0;
    // The dump's lines as a real one's, of hashes (which deflate some four times), not zeros.
    bool hashes = false;
    // What the open's note of the dumps it left out says; empty when it notes none.
    const char* refusal = "";
    // After 64 KiB of lines of hashes, this text repeated up to size (a line of one hash packs a
    // thousand times).
    const char* repeated = nullptr;
    std::uint64_t model_relations = 0;
    // The hashes of each line of hashes.
    int per_line = 6;
    // The model's relations written as complex instances ("#1=(IFCREL...(...)IFCROOT(...));").
    bool complex_relations = false;
};

// Lines of a relation's name and 64-bit hashes, as a model's dump holds them, of about size bytes.
std::string dump_of_hashes(std::uint64_t size, int per_line) {
    std::string text;
    std::uint64_t state = 88172645463325252ull;
    while (text.size() < size) {
        text += "IfcRelContainedInSpatialStructure";
        for (int i = 0; i < per_line; ++i) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            text += ';' + std::to_string(state);
        }
        text += '\n';
    }
    return text;
}
std::ostream& operator<<(std::ostream& os, const Dump_Row& row) {
    return os << row.name;
}
// A dump's text of about size bytes: lines of hashes, then with repeated that text.
std::string dump_text(std::uint64_t size, const char* repeated, int per_line) {
    if (repeated == nullptr) return dump_of_hashes(size, per_line);
    std::string text = dump_of_hashes(64 * 1024, per_line);
    while (text.size() < size)
        text += repeated;
    return text;
}

// A model's text of n relations, each of an owner, five elements and a storey: seven references.
std::string model_of_relations(std::uint64_t n) {
    std::string text =
        "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('ViewDefinition [#1]'),'2;1');\nENDSEC;\nDATA;\n";
    for (std::uint64_t i = 0; i < n; ++i)
        text += "#" + std::to_string(i + 10) +
                "=IFCRELCONTAINEDINSPATIALSTRUCTURE('0bU2k8iJ5DkOg$1z3TcXcR',#1,$,$,(#2,#3,#4,#5,#6),#7);\n";
    return text + "ENDSEC;\nEND-ISO-10303-21;\n";
}

// The same relations as complex instances: records the reader does not load (it expects an entity
// name after the '='), so that no dump can list them.
std::string model_of_complex_relations(std::uint64_t n) {
    std::string text =
        "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('ViewDefinition [#1]'),'2;1');\nENDSEC;\nDATA;\n";
    for (std::uint64_t i = 0; i < n; ++i)
        text += "#" + std::to_string(i + 10) +
                "=(IFCRELCONTAINEDINSPATIALSTRUCTURE((#2,#3,#4,#5,#6),#7)IFCRELCONNECTS()IFCRELATIONSHIP()"
                "IFCROOT('0bU2k8iJ5DkOg$1z3TcXcR',#1,$,$));\n";
    return text + "ENDSEC;\nEND-ISO-10303-21;\n";
}

const Dump_Row dump_rows[] = {
    {"the dump of the container's model", "m.rel", 4096, true, 0, true, "", nullptr, 64},
    {"a dump of a model the container does not hold", "other.rel", 4096, false},
    {"a dump of its model claiming 1 GiB", "m.rel", gib, false, 0, false,
     "\"m.rel\" claims 1073741824 bytes"},
    // The model's claimed size bounded the dump alone: 64 MiB of zeros (64 KB stored) let a dump of
    // zeros of 256 KB stored write 256 MiB into the folder.
    {"a dump of zeros beside a model of zeros", "m.rel", 256 * mib, false, 64 * mib, false,
     "\"m.rel\" claims"},
    // A dump that packs as real ones do is bounded by its stored bytes; its model's text is not
    // read for it, so a model of zeros (which has no relations) does not refuse it.
    {"a dump of 2 MiB of hashes beside a model of zeros", "m.rel", 2 * mib, true, 64 * mib, true},
    {"a dump of 2 MiB of hashes beside a model of as many relations", "m.rel", 2 * mib, true, 0, true, "",
     nullptr, 16000},
    // Within 64 times its stored bytes, zeros are still no dump's: refused at the first of them.
    {"a dump of zeros within its size", "m.rel", 4096, false, 0, false,
     "\"m.rel\" holds a byte no relations dump holds at byte 38", nullptr, 64},
    {"a dump of one line repeated beside a model of zeros", "m.rel", 1200 * 1024, false, 64 * mib, true,
     "bytes the relations of its model give", "IfcRelAggregates;1\n"},
    // A line repeated packs a thousand times: within the bounds of its stored bytes and of the
    // bytes its model's relations give, it wrote some 16 times its stored bytes, lines the model's
    // 5,000 relations cannot give.
    {"a dump of one line repeated beside a model of fewer relations", "m.rel", 400 * 1000, false, 0, true,
     "names IfcRelContainedInSpatialStructure on more lines than its model has such relations",
     "IfcRelContainedInSpatialStructure;1\n", 5000},
    {"a dump listing more objects than its model's relations name", "m.rel", 300 * 1000, false, 0, true,
     "lists more objects of IfcRelContainedInSpatialStructure than its model's such relations name",
     "IfcRelContainedInSpatialStructure;1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24;25;26;"
     "27;28;"
     "29;30;31;32;33;34;35;36;37;38;39;40\n",
     2000, 13},
    // No line is empty: line ends alone would pass the bound of entries.
    {"a dump of lines of hashes, then of empty lines", "m.rel", 800 * 1024, false, 0, true,
     "\"m.rel\" holds a byte no relations dump holds at byte", "\r\n", 8000},
    {"a dump of lines ending in CR LF", "m.rel", 68 * 1024, true, 0, true, "",
     "IfcRelContainedInSpatialStructure;12345678901234567890;98765432109876543210\r\n", 1000},
    // Relations written as complex instances are counted in none (the reader loads none of them):
    // a dump packed better than real ones is measured against no relations and refused whole.
    {"a dump of one line repeated beside a model of complex relations", "m.rel", 400 * 1000, false, 0, true,
     "more than the 0 bytes the relations of its model give", "IfcRelContainedInSpatialStructure;1\n", 16000,
     6, true},
};

BOOST_DATA_TEST_CASE(only_the_dumps_of_its_own_models_within_their_size_reach_the_disk,
                     bdata::make(dump_rows), row) {
    Scratch_Folder folder("dumps");
    std::vector<crafted::Entry> entries = container_with(
        {row.hashes ? crafted::deflated(row.entry, dump_text(row.size, row.repeated, row.per_line))
                    : crafted::zero_bomb(row.entry, "IfcRelContainedInSpatialStructure;1;2\n", row.size)});
    // The repeated line passes the bound of its stored bytes: only its entries refuse it.
    if (row.repeated != nullptr && !row.written)
        BOOST_TEST_REQUIRE(entries.back().size < 64 * entries.back().data.size());
    if (row.model_zeros > 0) entries[1] = crafted::zero_bomb("m.ifc", "ISO-10303-21;\n", row.model_zeros);
    if (row.model_relations > 0)
        entries[1] =
            crafted::deflated("m.ifc", row.complex_relations ? model_of_complex_relations(row.model_relations)
                                                             : model_of_relations(row.model_relations));
    const std::string path = folder.write("p.TSF", crafted::archive(entries));
    BOOST_TEST_REQUIRE(std::filesystem::file_size(path) < 4 * mib);
    const std::filesystem::path dumps = folder.path() / "relations";
    std::filesystem::create_directories(dumps);
    Project_Open_Options options;
    options.relations_folder = u(dumps.string());
    Opened_Project opened;
    open_container(path, opened, options);
    BOOST_TEST(opened.result.error.is_empty(), opened.result.error.to_utf8());
    BOOST_TEST(records_in_order(opened.pending).size() == 1u);
    BOOST_TEST(std::filesystem::exists(dumps / row.entry) == row.written);
    // A dump refused on the way leaves nothing of itself.
    BOOST_TEST(folder_bytes(dumps) <= (row.written ? row.size + 1024 : 0));
    check_dump_refusals(opened, row.refusal);
}

namespace {

struct Zipped_Dump_Row {
    const char* name;
    std::string dump;
    bool written;
    const char* refusal;
};
std::ostream& operator<<(std::ostream& os, const Zipped_Dump_Row& row) {
    return os << row.name;
}
std::string repeated(const std::string& line, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += line;
    return text;
}
const Zipped_Dump_Row zipped_dump_rows[] = {
    {"lines its relations give", dump_of_hashes(4096, 6), true, ""},
    // Packed better than real dumps, and past the bytes any dump may take unread: counted.
    {"more lines than its relations", repeated("IfcRelContainedInSpatialStructure;1\n", 1900), false,
     "bytes the relations of its model give"},
};

} // namespace

// A zipped model's relations are counted inside its own archive (copied beside the dump and
// removed again): its dump is bound by them as a plain model's is.
BOOST_DATA_TEST_CASE(the_dump_of_a_zipped_model_is_bound_by_the_relations_inside_its_archive,
                     bdata::make(zipped_dump_rows), row) {
    Scratch_Folder folder("zipped_dumps");
    const std::string inner = crafted::archive({crafted::deflated("m.ifc", model_of_relations(64))});
    const std::vector<crafted::Entry> entries{crafted::deflated("ts_tree.xml", description("m.ifczip")),
                                              crafted::stored("m.ifczip", inner),
                                              crafted::deflated("m.rel", row.dump)};
    const std::string path = folder.write("p.TSF", crafted::archive(entries));
    const std::filesystem::path dumps = folder.path() / "relations";
    std::filesystem::create_directories(dumps);
    Project_Open_Options options;
    options.relations_folder = u(dumps.string());
    Opened_Project opened;
    open_container(path, opened, options);
    BOOST_TEST(opened.result.error.is_empty(), opened.result.error.to_utf8());
    BOOST_TEST(std::filesystem::exists(dumps / "m.rel") == row.written);
    if (row.written) BOOST_TEST((read_bytes((dumps / "m.rel").string()) == row.dump));
    // Nothing but the dump is left in the folder.
    BOOST_TEST(folder_bytes(dumps) == (row.written ? row.dump.size() : 0u));
    check_dump_refusals(opened, row.refusal);
}

namespace {

struct Relations_Row {
    const char* name;
    const char* text;
    std::uint64_t records;    // of IFCRELAGGREGATES
    std::uint64_t references; // in them
    std::size_t kinds = 1;
};
std::ostream& operator<<(std::ostream& os, const Relations_Row& row) {
    return os << row.name;
}
const Relations_Row relations_rows[] = {
    {"one record", "DATA;\n#5=IFCRELAGGREGATES('g',#1,$,$,#2,(#3,#4));\n", 1, 4},
    {"any case, blanks around the type name", "#5 = IfcRelAggregates ('g',#1,$,$,#2,(#3));", 1, 3},
    {"references inside strings and comments are none",
     "#5=IFCRELAGGREGATES('#7 ''#8',/* #9; */#1,$,$,#2,(#3));", 1, 3},
    {"a ';' inside parentheses ends no record", "#5=IFCRELAGGREGATES('g',#1,$,$,#2,(#3));#6=IFCWALL('w',#1);",
     1, 3},
    {"other types are no relations", "#6=IFCWALL('w',#1,#2);#7=IFCREPRESENTATIONMAP(#1);", 0, 0, 0},
    {"an unclosed record counts nothing", "#5=IFCRELAGGREGATES('g',#1,$,$,#2,(#3);", 0, 0, 0},
    // The reader loads no complex instance: a relation written so is no relation a dump can list.
    {"a complex instance counts nothing",
     "#5=(IFCRELAGGREGATES(#2,(#3,#4))IFCRELDECOMPOSES()IFCRELATIONSHIP()IFCROOT('g',#1,$,$));", 0, 0, 0},
    {"a record after a complex instance is counted",
     "#5=(IFCRELAGGREGATES(#2,(#3))IFCROOT('g',#1,$,$));#6=IFCRELAGGREGATES('g',#1,$,$,#2,(#3));", 1, 3},
};

} // namespace

// A dump's lines are checked against the relations of its model's text: each type's records and
// the references they hold, the same however the text is split into pieces.
BOOST_DATA_TEST_CASE(a_models_relations_are_counted_by_type_over_its_text, bdata::make(relations_rows), row) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::strlen(row.text)}) {
        detail::Relation_Counter counter;
        const std::string_view text(row.text);
        for (std::size_t at = 0; at < text.size(); at += piece)
            counter(text.substr(at, piece));
        const detail::Model_Relations& kinds = counter.kinds();
        BOOST_TEST(kinds.size() == row.kinds, piece);
        const auto kind = kinds.find("IFCRELAGGREGATES");
        BOOST_TEST((kind != kinds.end() ? kind->second.records : 0u) == row.records, piece);
        BOOST_TEST((kind != kinds.end() ? kind->second.references : 0u) == row.references, piece);
    }
}

// The dumps the loader writes of real samples, saved with their project, come back byte for byte
// and noted as refused by none: the check of a dump's form and entries lets every real one pass.
BOOST_AUTO_TEST_CASE(the_dumps_of_saved_samples_reach_the_disk_as_they_were_saved) {
    const std::vector<std::string> models{
        sample("xBimTeam-XbimEssentials/SampleHouse4.ifc"),
        sample("opensourceBIM-TestFiles/AC11-Institute-Var-2-IFC.ifc"),
        sample("buildingsmart-community-Sample-Test-Files/IFC-houten kozijnen.ifc"),
        sample("opensourceBIM-TestFiles/compare_by_name_rev_1.ifc")};
    Scratch_Folder folder("saved_dumps");
    const std::filesystem::path written = folder.path() / "written";
    const std::filesystem::path read = folder.path() / "read";
    std::filesystem::create_directories(written);
    std::filesystem::create_directories(read);
    Ifc_Tree model;
    Ifc_File_Tree pending;
    for (const std::string& path : models)
        pending.insert(new_file_record(u(path)), nullptr);
    Model_Load_Options load;
    load.dump_folder = u(written.string());
    BOOST_TEST_REQUIRE(load_files(model, pending, load).failed == 0u);
    Project_Save_Request request;
    request.model = &model;
    request.relations_folder = u(written.string());
    const std::string path = folder.file("p.TSF");
    write_project_container_file(request, u(path));
    Project_Open_Options options;
    options.relations_folder = u(read.string());
    Opened_Project opened;
    open_container(path, opened, options);
    BOOST_TEST(opened.result.error.is_empty(), opened.result.error.to_utf8());
    BOOST_TEST(opened.result.relations_refusals.is_empty(), opened.result.relations_refusals.to_utf8());
    std::size_t compared = 0;
    for (const auto& e : std::filesystem::directory_iterator(written)) {
        BOOST_TEST_CONTEXT(e.path().filename().string()) {
            BOOST_TEST(std::filesystem::file_size(e.path()) > 0u);
            BOOST_TEST((read_bytes(e.path().string()) == read_bytes((read / e.path().filename()).string())));
        }
        ++compared;
    }
    BOOST_TEST(compared == models.size());
}

namespace {

// The first bytes of a model cache, as a crafted cache entry begins.
std::string model_cache_head() {
    Kv_File_Header header;
    kv_header_init(header);
    header.set_kind(kv_kind_model_cache);
    return std::string(reinterpret_cast<const char*>(header.bytes), kv_header_size);
}

// The container at path opens within a few MB of its own size, its cache refused by its entry's
// name, and its one model read from its entry.
void check_cache_refused_within_a_few_mb(const std::string& path) {
    BOOST_TEST_REQUIRE(std::filesystem::file_size(path) < 4 * mib);
    const std::uint64_t growth = peak_growth_kib([&] {
        Opened_Project opened;
        open_container(path, opened, Project_Open_Options{});
        // The child's answer is only its memory: what it met is checked again below.
        (void)opened;
    });
    BOOST_TEST(growth < 16 * 1024u, "peak grew by " << growth << " KiB");
    Opened_Project opened;
    open_container(path, opened, Project_Open_Options{});
    BOOST_TEST(opened.state == project_cache_none);
    BOOST_TEST(holds(opened.result.cache_refusal, "\"ts_cache.bin\""), opened.result.cache_refusal.to_utf8());
    // The models are read from their entries instead.
    BOOST_TEST(records_in_order(opened.pending).size() == 1u);
}

} // namespace

BOOST_AUTO_TEST_CASE(a_cache_inflating_to_2_gib_is_refused_naming_its_entry_within_a_few_mb) {
    Scratch_Folder folder("cache_bomb");
    check_cache_refused_within_a_few_mb(folder.write(
        "p.TSF",
        crafted::archive(container_with({crafted::zero_bomb("ts_cache.bin", model_cache_head(), 2 * gib)}))));
}

// The cache's claim was weighed against its models' claimed sizes alone: beside a model entry of 16 MiB
// of zeros (16 KB stored), a cache of 1 GiB of zeros (1 MB stored) was inflated into memory whole. A
// cache deflates some six times (the furniture export's 40 MB to 6.4); one claiming more than 64
// times its stored bytes is refused, and the models are read from their entries.
BOOST_AUTO_TEST_CASE(a_cache_beside_a_model_of_zeros_inflating_to_1_gib_is_refused_within_a_few_mb) {
    Scratch_Folder folder("cache_beside_zeros");
    check_cache_refused_within_a_few_mb(folder.write(
        "p.TSF", crafted::archive({crafted::deflated("ts_tree.xml", description()),
                                   crafted::zero_bomb("m.ifc", "ISO-10303-21;\n", 16 * mib),
                                   crafted::zero_bomb("ts_cache.bin", model_cache_head(), gib)})));
}

BOOST_AUTO_TEST_CASE(a_cache_entry_that_is_no_model_cache_is_not_inflated_past_its_header) {
    Scratch_Folder folder("cache_no_header");
    const std::string path = folder.write(
        "p.TSF",
        crafted::archive(container_with({crafted::deflated("ts_cache.bin", std::string(200000, 'x'))})));
    Opened_Project opened;
    open_container(path, opened, Project_Open_Options{});
    BOOST_TEST(opened.state == project_cache_none);
    BOOST_TEST(holds(opened.result.cache_refusal, "\"ts_cache.bin\" is no model cache"),
               opened.result.cache_refusal.to_utf8());
}

BOOST_AUTO_TEST_CASE(a_zipped_model_inflating_to_2_gib_is_refused_naming_its_entry_within_a_few_mb) {
    Scratch_Folder folder("inner_bomb");
    const std::string path = folder.write(
        "p.TSF", crafted::archive({crafted::zero_bomb("m.IFCZIP", std::string("PK\x03\x04", 4), 2 * gib)}));
    const auto temporary_files = [] {
        std::size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
            n += e.path().filename().string().rfind("tessaline-inner-", 0) == 0 ? 1 : 0;
        return n;
    };
    const std::size_t temporary_before = temporary_files();
    Ifc_File file;
    file.path = u(path);
    file.container_entry = u("m.IFCZIP");
    const std::uint64_t growth = peak_growth_kib([&] {
        Ifc_Buffered_File input;
        (void)input.open(file);
    });
    BOOST_TEST(growth < 16 * 1024u, "peak grew by " << growth << " KiB");
    clear_step_error_text();
    Ifc_Buffered_File input;
    BOOST_TEST(!input.open(file));
    BOOST_TEST(holds(step_error_text(), "\"m.IFCZIP\""), step_error_text().to_utf8());
    BOOST_TEST(temporary_files() == temporary_before);
}

// Every record of a project names an entry of its own: a description (or an older list) naming more
// files than the container has entries is refused before their records are made. A million names
// (58 MB, deflated to 2.6 MB) took 63 s and 2.4 GB to become records of entries that were not there.
struct Named_Files_Row {
    const char* name;
    const char* entry;
    bool list; // an older list of names, else the description
    int files; // names in it; the container holds it and m.ifc
    bool refused;
};
std::ostream& operator<<(std::ostream& os, const Named_Files_Row& row) {
    return os << row.name;
}
const Named_Files_Row named_files_rows[] = {
    {"a description of two files", "ts_tree.xml", false, 2, false},
    {"a description of three files", "ts_tree.xml", false, 3, true},
    {"a description of 100,000 files", "ts_tree.xml", false, 100000, true},
    {"a list of two files", "ts_files.txt", true, 2, false},
    {"a list of three files", "ts_files.txt", true, 3, true},
};

// The older lists are read whole into memory, as the description is: past the description's bound
// (64 MiB) a list is refused unread. A list of 256 MiB of zeros (256 KB stored) grew the peak by 1.3 GB.
BOOST_AUTO_TEST_CASE(a_list_of_files_past_the_description_s_bound_is_refused_unread) {
    Scratch_Folder folder("list_bomb");
    const std::string path = folder.write(
        "p.TSF", crafted::archive({crafted::zero_bomb("ts_files.txt", std::string("\xFF\xFE", 2), 256u << 20),
                                   crafted::deflated("m.ifc", small_model)}));
    const std::uint64_t growth = peak_growth_kib([&] {
        Opened_Project opened;
        open_container(path, opened, Project_Open_Options{});
    });
    BOOST_TEST(growth < 32 * 1024u, "peak grew by " << growth << " KiB");
    Opened_Project opened;
    open_container(path, opened, Project_Open_Options{});
    BOOST_TEST(holds(opened.result.error, "\"ts_files.txt\""), opened.result.error.to_utf8());
    BOOST_TEST((opened.pending.first() == nullptr));
}

BOOST_DATA_TEST_CASE(a_project_naming_more_files_than_its_entries_is_refused, bdata::make(named_files_rows),
                     row) {
    std::string text;
    for (int i = 0; i < row.files; ++i) {
        const std::string name = i == 0 ? "m.ifc" : "n" + std::to_string(i) + ".ifc";
        text += row.list ? name + "\n"
                         : "<file filename=\"" + name + "\" revision=\"-1\" visible=\"1\"><files/></file>";
    }
    text = utf16_with_mark(row.list ? text
                                    : "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<root><files>" + text +
                                          "</files></root>");
    Scratch_Folder folder("named_files");
    const std::string path = folder.write(
        "p.TSF",
        crafted::archive({crafted::deflated(row.entry, text), crafted::deflated("m.ifc", small_model)}));
    Opened_Project opened;
    open_container(path, opened, Project_Open_Options{});
    if (row.refused) {
        BOOST_TEST(holds(opened.result.error, "names more files than the 2 entries of its container"),
                   opened.result.error.to_utf8());
        BOOST_TEST((opened.pending.first() == nullptr));
    } else {
        BOOST_TEST(opened.result.error.is_empty(), opened.result.error.to_utf8());
        BOOST_TEST(records_in_order(opened.pending).size() == static_cast<std::size_t>(row.files));
    }
}

// A zipped model inside a container is known by its entry's extension in any case, as the reader
// of its relations knows it: "m.ifczip" was read as a model's text (the archive's bytes), and a
// model's own text in "m.IFCZIP.ifc" was copied out as an archive and refused.
struct Zipped_Entry_Row {
    const char* entry;
    bool zipped; // the entry holds an archive of the model, else the model's text
};
std::ostream& operator<<(std::ostream& os, const Zipped_Entry_Row& row) {
    return os << row.entry;
}
const Zipped_Entry_Row zipped_entry_rows[] = {
    {"m.IFCZIP", true}, {"m.ifczip", true}, {"m.IfcZip", true}, {"m.IFCZIP.ifc", false}};

BOOST_DATA_TEST_CASE(a_model_entry_is_read_as_zipped_by_its_extension_in_any_case, bdata::make(zipped_entry_rows),
                     row) {
    Scratch_Folder folder("zipped_entry_case");
    const std::string inner = crafted::archive({crafted::deflated("m.ifc", small_model)});
    const std::string path = folder.write(
        "p.TSF", crafted::archive({crafted::stored(row.entry, row.zipped ? inner : small_model)}));
    Ifc_File file;
    file.path = u(path);
    file.container_entry = u(row.entry);
    clear_step_error_text();
    Ifc_Buffered_File input;
    BOOST_TEST_REQUIRE(input.open(file), step_error_text().to_utf8());
    BOOST_TEST(input.total_size() == small_model.size());
    BOOST_TEST(input.get_char() == static_cast<uint8_t>(small_model[0]));
}

struct Outside_Row {
    const char* name;
    const char* outside_name;
    bool fifo;
    int answer; // 1 yes, 0 no, 2 the setting to always use the newer
    bool asked;
    bool used;
};
std::ostream& operator<<(std::ostream& os, const Outside_Row& row) {
    return os << row.name;
}
const Outside_Row outside_rows[] = {
    {"a newer model, the user says yes", "newer.ifc", false, 1, true, true},
    {"a newer model, the user says no", "newer.ifc", false, 0, true, false},
    {"a newer model, always used by the setting", "newer.ifc", false, 2, false, true},
    {"a file that is no IFC file", "secret.txt", false, 1, false, false},
    {"a FIFO named like a model", "pipe.ifc", true, 1, false, false},
};

BOOST_DATA_TEST_CASE(the_outside_path_a_container_names_is_a_hint_used_only_when_the_user_says_so,
                     bdata::make(outside_rows), row) {
    Scratch_Folder folder("outside");
    const std::string outside = folder.file(row.outside_name);
    if (row.fifo)
        BOOST_TEST_REQUIRE(::mkfifo(outside.c_str(), 0600) == 0);
    else
        folder.write(row.outside_name, small_model);
    // The copy in the container is from 2001, the file outside from now.
    std::vector<crafted::Entry> entries{
        crafted::deflated("ts_tree.xml", description("m.ifc", outside, 0x2A210000)),
        crafted::deflated("m.ifc", small_model)};
    const std::string path = folder.write("p.TSF", crafted::archive(entries));
    std::vector<std::string> asked;
    Project_Open_Options options;
    options.always_use_newer = row.answer == 2;
    options.ask_use_newer = [&](const UnicodeString& paths) {
        asked.push_back(paths.to_utf8());
        return row.answer == 1;
    };
    Opened_Project opened;
    open_container(path, opened, options);
    BOOST_TEST(opened.result.error.is_empty(), opened.result.error.to_utf8());
    BOOST_TEST_REQUIRE(records_in_order(opened.pending).size() == 1u);
    const Ifc_File_Node& record = *records_in_order(opened.pending).front();
    BOOST_TEST(asked.size() == (row.asked ? 1u : 0u));
    // The question shows the whole path.
    if (!asked.empty()) BOOST_TEST(asked.front() == outside);
    BOOST_TEST(record.file.path.to_utf8() == (row.used ? outside : path));
    BOOST_TEST(record.file.container_entry.to_utf8() == (row.used ? "" : "m.ifc"));
}

BOOST_AUTO_TEST_CASE(the_dump_folders_of_programs_that_ended_go_and_nothing_else) {
    Scratch_Folder folder("dump_folders");
    const UnicodeString parent = u(folder.path().string());
    const UnicodeString own = process_relations_folder(parent, 100);
    BOOST_TEST_REQUIRE(!own.is_empty());
    const auto make = [&](const std::string& name, const std::vector<std::string>& files) {
        std::filesystem::create_directories(folder.path() / name);
        for (const std::string& f : files)
            folder.write(name + "/" + f, "Rel;1;2\n");
    };
    make("process-100", {"m.rel"});
    make("process-200", {"m.rel", "n.rel"});
    make("process-300", {"m.rel", "notes.txt"});
    make("process-x", {"m.rel"});
    make("other", {"m.rel"});
    remove_ended_process_folders(parent, [](std::uint32_t pid) { return pid == 100; });
    BOOST_TEST(std::filesystem::exists(folder.path() / "process-100" / "m.rel"));
    BOOST_TEST(!std::filesystem::exists(folder.path() / "process-200"));
    // Only dumps are removed: a folder holding anything else stays with it.
    BOOST_TEST(!std::filesystem::exists(folder.path() / "process-300" / "m.rel"));
    BOOST_TEST(std::filesystem::exists(folder.path() / "process-300" / "notes.txt"));
    BOOST_TEST(std::filesystem::exists(folder.path() / "process-x" / "m.rel"));
    BOOST_TEST(std::filesystem::exists(folder.path() / "other" / "m.rel"));
    // A program's own folder goes at its end.
    remove_relations_folder(own);
    BOOST_TEST(!std::filesystem::exists(folder.path() / "process-100"));
}

// A folder of the program's number found at its start (a data folder handed over, a number used
// before) may hold at a dump's name what no dump is: a link to a file elsewhere, whose target a
// project's save put into the container as the model's dump, or a FIFO, on which the save waited.
// They go with the dumps; the link's target and a folder of a dump's name stay.
BOOST_AUTO_TEST_CASE(links_and_fifos_of_a_dumps_name_go_with_the_dumps_and_nothing_they_name) {
    namespace fs = std::filesystem;
    Scratch_Folder folder("dump_links");
    const fs::path own = folder.path() / "process-100";
    fs::create_directories(own / "kept.rel");
    folder.write("secret.txt", "the user's own");
    fs::create_symlink(folder.path() / "secret.txt", own / "m.rel");
    fs::create_symlink(folder.path() / "nowhere", own / "gone.rel");
    BOOST_TEST_REQUIRE(::mkfifo((own / "f.rel").c_str(), 0600) == 0);
    BOOST_TEST_REQUIRE(!process_relations_folder(u(folder.path().string()), 100).is_empty());
    for (const char* name : {"m.rel", "gone.rel", "f.rel"})
        BOOST_TEST(!fs::exists(fs::symlink_status(own / name)), name);
    BOOST_TEST(fs::is_directory(own / "kept.rel"));
    BOOST_TEST(fs::is_regular_file(folder.path() / "secret.txt"));
}

// A description listing tens of thousands of files, each with a revision, is read in time that
// grows with its length (each record numbered the whole tree again, and each file walked the list
// to its end, the square of it), and numbers them as one at a time did: the index in pre-order,
// -1 for a file without revisions, 0 for one with and 1 on for those. Each record names an entry
// of its own, as a save gives them, and the container holds them (empty: they are not read).
BOOST_AUTO_TEST_CASE(a_description_of_many_files_is_read_and_numbered_in_one_pass) {
    Scratch_Folder folder("many_files");
    constexpr int files = 30000;
    std::string records;
    std::vector<crafted::Entry> entries{crafted::deflated("m.ifc", small_model)};
    for (int i = 0; i < files; ++i) {
        const bool revised = i % 3 == 0;
        const std::string name = "m " + std::to_string(i);
        records += "<file filename=\"" + name +
                   ".ifc\" revision=\"7\" org_filename=\"\" file_time=\"0\" visible=\"1\"><files>";
        entries.push_back(crafted::stored(name + ".ifc", ""));
        if (revised) {
            records += "<file filename=\"" + name +
                       " r.ifc\" revision=\"5\" org_filename=\"\" file_time=\"0\" visible=\"1\">"
                       "<files/><rotations/></file>";
            entries.push_back(crafted::stored(name + " r.ifc", ""));
        }
        records += "</files><rotations/></file>";
    }
    const std::string text = utf16_with_mark("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<root><files>" +
                                             records + "</files></root>");
    entries.push_back(crafted::deflated("ts_tree.xml", text));
    const std::string path = folder.write("p.TSF", crafted::archive(entries));
    Opened_Project opened;
    open_container(path, opened, {});
    BOOST_TEST(opened.result.error.is_empty(), opened.result.error.to_utf8());
    const std::vector<Ifc_File_Node*> in_order = records_in_order(opened.pending);
    BOOST_TEST_REQUIRE(in_order.size() == static_cast<std::size_t>(files + (files + 2) / 3));
    int faults = 0;
    for (std::size_t i = 0; i < in_order.size(); ++i) {
        const Ifc_File_Node& r = *in_order[i];
        const int expected = r.parent() != nullptr ? 1 : r.first_child() != nullptr ? 0 : -1;
        if (r.index != static_cast<int32_t>(i) || r.revision_number != expected) ++faults;
    }
    BOOST_TEST(faults == 0);
}

// One file added twice and as its own revision, as the window adds them: the second top-level
// record is dropped as loaded already, and the save gives the file and its revision entries of
// their own, so the program never writes two records naming one entry. The project opens with
// both models.
BOOST_AUTO_TEST_CASE(one_file_added_twice_and_as_its_revision_is_saved_under_an_entry_a_record) {
    Scratch_Folder folder("same_file_thrice");
    const std::string model_path = folder.write("m.ifc", small_model);
    Ifc_Tree model;
    {
        Ifc_File_Tree pending;
        Ifc_File_Node* first = new_file_record(u(model_path));
        pending.insert(first);
        pending.insert(new Ifc_File_Node(u(model_path)), first);
        pending.insert(new_file_record(u(model_path)));
        const Load_Files_Result loaded = load_files(model, pending, Model_Load_Options{});
        BOOST_TEST(loaded.loaded == 1u);
        BOOST_TEST(loaded.already_loaded == 1u);
    }
    const std::string path = folder.file("p.TSF");
    Project_Save_Request request;
    request.model = &model;
    request.use_geometry_cache = false;
    write_project_container_file(request, u(path));
    std::vector<std::string> entries;
    for (const Ifc_File_Node* f : records_in_order(model.files))
        entries.push_back(f->file.container_entry.to_utf8());
    BOOST_TEST(entries == (std::vector<std::string>{"m.ifc", "m 1.ifc"}), boost::test_tools::per_element());
    Opened_Project opened;
    Project_Open_Options options;
    options.use_geometry_cache = false;
    open_container(path, opened, options);
    BOOST_TEST(opened.result.error.to_utf8() == "");
    Ifc_Tree reopened;
    load_files(reopened, opened.pending, Model_Load_Options{});
    std::size_t models = 0;
    for (const Ifc_File_Node* f : records_in_order(reopened.files))
        models += is_in_model(*f) ? 1 : 0;
    BOOST_TEST(models == 2u);
}

// A description of a thousand records naming one stored model (in any case) would load that
// model a thousand times: the program never writes it, and the open says which entry is named
// twice, before any model is loaded and leaving the queue as it was.
BOOST_DATA_TEST_CASE(a_description_naming_one_entry_many_times_is_refused_before_any_model_loads,
                     bdata::make({"m.ifc", "M.IFC"}), second_name) {
    Scratch_Folder folder("one_entry_many_files");
    std::string records;
    for (int i = 0; i < 1000; ++i)
        records +=
            "<file filename=\"" + std::string(i == 0 ? "m.ifc" : second_name) +
            "\" revision=\"-1\" org_filename=\"\" file_time=\"0\" visible=\"1\"><files/><rotations/></file>";
    const std::string text = utf16_with_mark("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<root><files>" +
                                             records + "</files></root>");
    const std::string path = folder.write(
        "p.TSF",
        crafted::archive({crafted::deflated("ts_tree.xml", text), crafted::deflated("m.ifc", small_model)}));
    Opened_Project opened;
    Project_Open_Options options;
    options.use_geometry_cache = false;
    open_container(path, opened, options);
    BOOST_TEST(holds(opened.result.error, "ts_tree.xml"), opened.result.error.to_utf8());
    BOOST_TEST(holds(opened.result.error, "is named by more than one file"), opened.result.error.to_utf8());
    BOOST_TEST(holds(opened.result.error, second_name), opened.result.error.to_utf8());
    Ifc_Tree model;
    BOOST_TEST(load_files(model, opened.pending, Model_Load_Options{}).loaded == 0u);
}

// The older list of one record a line: a line naming an entry an earlier one named is left out,
// and the model it names opens once.
BOOST_AUTO_TEST_CASE(an_older_list_naming_one_entry_many_times_loads_its_model_once) {
    Scratch_Folder folder("one_entry_many_lines");
    std::string lines;
    for (int i = 0; i < 1000; ++i)
        lines += i % 2 == 0 ? "m.ifc\r\n" : "M.ifc\r\n";
    const std::string path =
        folder.write("p.TSF", crafted::archive({crafted::deflated("ts_files.txt", utf16_with_mark(lines)),
                                                crafted::deflated("m.ifc", small_model)}));
    Opened_Project opened;
    Project_Open_Options options;
    options.use_geometry_cache = false;
    open_container(path, opened, options);
    BOOST_TEST(opened.result.error.to_utf8() == "");
    Ifc_Tree model;
    BOOST_TEST(load_files(model, opened.pending, Model_Load_Options{}).loaded == 1u);
}

BOOST_AUTO_TEST_SUITE_END()
