// The records of a project's files: display and unique entry names, hidden files, numbering and
// DOS times.
#include "project_test_support.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ctime>
#include <ostream>

using namespace project_test;
namespace bdata = boost::unit_test::data;

namespace {

// The two lists run in parallel: names[i] is expected for the record inserted from paths[i].
struct Name_Row {
    std::vector<const char*> paths;
    std::vector<const char*> names;
};
// Boost prints the sample of a data test in its messages, so the row type needs this operator; the
// paths identify the row.
std::ostream& operator<<(std::ostream& os, const Name_Row& row) {
    for (const char* p : row.paths)
        os << p << " ";
    return os;
}
// Numbered names come out in lower case and skip taken numbers: in the last row A.ifc clashes with
// a.ifc, "a 1.ifc" exists already, so it becomes "a 2.ifc". The third row has a backslash and a
// bar each ending the part that is dropped.
const Name_Row name_rows[] = {
    {{"/m/A.ifc", "/n/a.IFC", "/o/A.ifczip"}, {"A.ifc", "a 1.ifc", "a 2.ifc"}},
    {{"/m/Hall.IFCZIP", "/m/hall.ifc"}, {"Hall.ifc", "hall 1.ifc"}},
    {{"D:\\models\\x.ifc", "/c/part|y.ifc"}, {"x.ifc", "y.ifc"}},
    {{"/m/a 1.ifc", "/m/a.ifc", "/m/A.ifc"}, {"a 1.ifc", "a.ifc", "a 2.ifc"}},
};

} // namespace

BOOST_AUTO_TEST_SUITE(project_files)

BOOST_DATA_TEST_CASE(every_record_gets_an_entry_name_unique_without_regard_to_case, bdata::make(name_rows),
                     row) {
    Ifc_File_Tree files;
    for (const char* path : row.paths)
        files.insert(new_file_record(u(path)));
    make_unique_entry_names(files);
    std::vector<std::string> names;
    for (const Ifc_File_Node* f : records_in_order(files))
        names.push_back(f->display_name.to_utf8());
    BOOST_TEST(names == std::vector<std::string>(row.names.begin(), row.names.end()),
               boost::test_tools::per_element());
}

BOOST_AUTO_TEST_CASE(revisions_count_in_the_largest_version_count_and_hidden_files_go_with_theirs) {
    Ifc_File_Tree files;
    Ifc_File_Node* a = new_file_record(u("/m/a.ifc"));
    files.insert(a);
    for (int i = 0; i < 3; ++i)
        files.insert(new_file_record(u("/m/a_rev.ifc")), a);
    Ifc_File_Node* b = new_file_record(u("/m/b.ifc"));
    Ifc_File_Node* c = new_file_record(u("/m/c.ifc"));
    files.insert(b);
    files.insert(c);
    // The file itself counts with its revisions: 1 + 3 = 4.
    BOOST_TEST(max_revision_count(files) == 4);
    BOOST_TEST(!has_hidden_file(files));
    // Only the flag of a is cleared, not those of its three revisions, yet they must go with it
    // below.
    a->visible = 0;
    c->visible = 0;
    BOOST_TEST(has_hidden_file(files));
    set_path_of_visible_files(files, u("/p/project.TSF"));
    BOOST_TEST(b->file.path.to_utf8() == "/p/project.TSF");
    BOOST_TEST(c->file.path.to_utf8() == "/m/c.ifc");
    delete_hidden_files(files);
    // Of six records, a with its three revisions and c are gone.
    BOOST_TEST(records_in_order(files).size() == 1u);
    BOOST_TEST(files.first_file() == b);
    BOOST_TEST(b->revision_number == -1);
}

BOOST_AUTO_TEST_CASE(a_dos_time_keeps_the_local_time_in_two_second_steps_and_compares_unsigned) {
    std::tm local{};
    local.tm_year = 2049 - 1900; // past 2044 the packed value has its top bit set
    local.tm_mon = 5;
    local.tm_mday = 17;
    local.tm_hour = 13;
    local.tm_min = 45;
    // Odd on purpose: 31 is stored as 15 steps of two seconds and reads back as 30, hence the
    // seconds - 1 below.
    local.tm_sec = 31;
    // A negative value lets mktime decide whether summer time applies on that June day.
    local.tm_isdst = -1;
    const int64_t seconds = static_cast<int64_t>(std::mktime(&local));
    const uint32_t dos = dos_time_of_seconds(seconds);
    BOOST_TEST((dos & 0x80000000u) != 0u);
    BOOST_TEST(seconds_of_dos_time(dos) == seconds - 1);
    // A later time is a larger packed value, also across the sign bit.
    BOOST_TEST(dos_time_of_seconds(seconds + 3600) > dos);
    // Zero maps to zero both ways, although DOS dates begin in 1980 and cannot express 1970.
    BOOST_TEST(dos_time_of_seconds(0) == 0u);
    BOOST_TEST(seconds_of_dos_time(0) == 0);
}

BOOST_AUTO_TEST_SUITE_END()
