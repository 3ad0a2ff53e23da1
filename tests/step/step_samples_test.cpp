// The shared sample models: every one reads, and the records the reader stores
// match an independent count of the instance lines of the file.
#include "step_test_support.h"

#include "core/zip_file.h"
#include "step/ifc_type_registry.h"
#include "step/step_reader_state.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <fstream>
#include <map>
#include <ostream>
#include <string>

namespace bdata = boost::unit_test::data;

namespace {

// The schema is the value current_schema must hold once the file is read. SampleHouse4.ifc, listed
// with 2, is also checked further down to name IFC4 in its header.
struct Sample_Row {
    const char* path;
    int schema;
};
// Boost prints the data row of a failing case through this operator, so the path alone tells which
// sample failed.
std::ostream& operator<<(std::ostream& os, const Sample_Row& r) {
    return os << r.path;
}

// The three largest files (the two plain benchmark models of bench/step_read and
// the zipped twin of one of them) are left to the benchmark; every other file is
// read here.
const Sample_Row sample_rows[] = {
    {"buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc", 5},
    {"buildingSMART-IFC4.3.x-sample-models/beam-revolved-solid.ifc", 5},
    {"buildingSMART-IFC4.3.x-sample-models/reinforcing-stirrup.ifc", 5},
    {"buildingSMART-IFC4.3.x-sample-models/cube-advanced-brep.ifc", 5},
    {"buildingSMART-IFC4.3.x-sample-models/bath-csg-solid.ifc", 5},
    {"buildingSMART-IFC4.3.x-sample-models/slab-openings.ifc", 5},
    {"buildingSMART-IFC4.3.x-sample-models/mapped-shape-with-multiple-items.ifc", 5},
    {"buildingSMART-IFC4.3.x-sample-models/polygonal-face-tessellation.ifc", 5},
    {"buildingSMART-IFC4.3.x-sample-models/tessellation-with-individual-colors.ifc", 5},
    {"buildingSMART-IFC4.3.x-sample-models/grid-placement.ifc", 5},
    {"buildingSMART-IFC4.3.x-sample-models/linear-placement-of-signal.ifc", 5},
    {"xBimTeam-XbimEssentials/SampleHouse4.ifc", 2},
    {"xBimTeam-XbimEssentials/Ifc4WithNestedLists.ifczip", 2},
    {"opensourceBIM-TestFiles/compare_by_name_rev_1.ifc", 2},
    {"opensourceBIM-TestFiles/compare_by_name_rev_2.ifc", 2},
    {"opensourceBIM-TestFiles/AC11-Institute-Var-2-IFC.ifc", 1},
    {"opensourceBIM-TestFiles/ac16_unicode.ifc", 1},
    {"buildingsmart-community-Sample-Test-Files/ROOT-kalkzandsteen.ifczip", 1},
    {"IfcOpenShell-files/ifcopenshell_halfspaces.ifc", 1},
    {"xBimTeam-XbimEssentials/horizontal-alignment.ifc", 3},
    {"xBimTeam-XbimEssentials/SpecicalSolidusEscape.ifc", 1},
    {"xBimTeam-XbimEssentials/NewlinesInStrings.ifc", 1},
};

// Gives the scan its own view of the input, apart from the reader under test. For an archive that
// is the unpacked first entry, or nothing if there is no entry.
std::string file_bytes(const std::string& path) {
    // The length test comes first because size() - 7 is unsigned and would wrap on a shorter path.
    // The match is case-sensitive.
    if (path.size() > 7 && path.substr(path.size() - 7) == ".ifczip") {
        Zip_File zip(UnicodeString::from_utf8(path));
        std::string bytes;
        if (zip.first_entry()) {
            bytes.resize(zip.entry_size());
            // The first resize makes room for the stated size, this one cuts the text to the count
            // read() returned.
            bytes.resize(zip.read(bytes.data(), bytes.size()));
        }
        return bytes;
    }
    // Opening at the end makes tellg() the file size, so the position must go back to 0 before the
    // read. The file has to exist: the caller gets here only after the reader has read the same
    // path.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

std::string trimmed(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t\r\n");
    std::size_t e = s.find_last_not_of(" \t\r\n");
    // Text of blanks alone gives an empty string, as substr would throw on npos. For " DATA\n", b
    // is 1 and e is 4, so 4 characters are kept.
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Instance counts by upper-case type name, from a plain scan of the statements
// of the DATA section (strings and comments skipped).
std::map<std::string, std::size_t> scan_instances(const std::string& bytes) {
    std::map<std::string, std::size_t> counts;
    std::string statement;
    bool in_data = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c == '\'') {
            for (++i; i < bytes.size(); ++i) {
                // With the backslash at 10, i becomes 13, the shifted character, and the loop's
                // own ++i moves on to 14. A quote at 13 therefore never reaches the test for the
                // end of the string.
                if (bytes[i] == '\\' && i + 2 < bytes.size() && bytes[i + 1] == 'S' && bytes[i + 2] == '\\') {
                    i += 3; // \S\ and the character it shifts, which may be a quote
                    continue;
                }
                // The ++i inside the condition runs only when a second quote follows. It steps
                // onto that quote and is nonzero, so the loop goes on: 'it''s' ends at its last
                // quote, not in the middle.
                if (bytes[i] == '\'' && !(i + 1 < bytes.size() && bytes[i + 1] == '\'' && ++i)) break;
            }
            // An empty pair of quotes stands in for the string, so no parenthesis or equals sign
            // from its text can be taken for the record's own.
            if (statement.size() < 256) statement += "''";
        } else if (c == '/' && i + 1 < bytes.size() && bytes[i + 1] == '*') {
            std::size_t end = bytes.find("*/", i + 2);
            i = end == std::string::npos ? bytes.size() : end + 1;
        } else if (c != ';') {
            if (statement.size() < 256) statement += c; // enough for "#n = NAME("
        } else {
            std::string s = trimmed(statement);
            statement.clear();
            if (s == "DATA") in_data = true;
            if (s == "ENDSEC") in_data = false;
            // Header statements, and the section keywords themselves, drop out here.
            if (!in_data || s.empty() || s[0] != '#') continue;
            std::size_t eq = s.find('=');
            // If there is no equals sign, eq is npos and this search finds nothing either; the
            // next line rejects both cases. In "#22 = IfcWall (", eq is 4 and open is 14, so the 9
            // characters from 5 on are trimmed and counted as IFCWALL.
            std::size_t open = s.find('(', eq);
            if (eq == std::string::npos || open == std::string::npos) continue;
            ++counts[upper(trimmed(s.substr(eq + 1, open - eq - 1)))];
        }
    }
    return counts;
}

// Keys are upper-cased as in the scan so that the two maps can be compared by name. Null entries
// of the table are passed over.
std::map<std::string, std::size_t> stored_instances(const Test_Record_Table& table) {
    std::map<std::string, std::size_t> counts;
    for (const Step_Entity* r : table.items())
        if (r) ++counts[upper(std::string(ifc_type_name(r->type_code)))];
    return counts;
}

BOOST_AUTO_TEST_SUITE(step_samples)

BOOST_DATA_TEST_CASE(sample_reads_with_every_instance, bdata::make(sample_rows), row) {
    Step_Read_Fixture f;
    std::string path = samples_path(row.path);
    BOOST_TEST_REQUIRE(f.read_path(path) == 0, step_error_text());
    BOOST_TEST(current_schema == row.schema);
    auto expected = scan_instances(file_bytes(path));
    // Without this an empty scan would let the loop below pass with nothing compared.
    BOOST_TEST_REQUIRE(!expected.empty());
    auto stored = stored_instances(f.table);
    std::size_t total = 0;
    for (auto& [name, n] : expected) {
        total += n;
        // A type the reader did not store is inserted here with 0 and fails against n.
        BOOST_TEST(stored[name] == n, name);
    }
    // The loop looks only at names the scan found. If the scan has 2 walls and the table 2 walls
    // and a door, each name agrees, but 3 against 2 fails here.
    BOOST_TEST(f.table.record_count() == total);
    BOOST_TEST(f.warnings().empty());
}

BOOST_AUTO_TEST_CASE(medium_model_has_its_known_instance_count) {
    Step_Read_Fixture f;
    BOOST_TEST_REQUIRE(f.read_path(samples_path("xBimTeam-XbimEssentials/SampleHouse4.ifc")) == 0);
    // A fixed number also catches a mistake that the reader and the scan would share.
    BOOST_TEST(f.table.record_count() == 47309u);
    BOOST_TEST(f.file.file_schema[0] == UnicodeString(u"IFC4"));
}

BOOST_AUTO_TEST_CASE(solidus_escapes_and_doubled_quotes_decode) {
    Step_Read_Fixture f;
    BOOST_TEST_REQUIRE(f.read_path(samples_path("xBimTeam-XbimEssentials/SpecicalSolidusEscape.ifc")) == 0);
    // The record is dereferenced unchecked, so each number asked for must exist in the sample.
    auto name = [&](uint32_t n) { return UnicodeString(f.table.by_number(n)->get_string_ptr(2)); };
    BOOST_TEST(name(1001) == UnicodeString(u"Don't"));
    BOOST_TEST(name(1002) == UnicodeString(u"'"));
    BOOST_TEST(name(1003) == UnicodeString(u""));
    BOOST_TEST(name(1004) == UnicodeString(u"\u00C4rger"));
    BOOST_TEST(name(1005) == UnicodeString(u"h\u00F4tel"));
    BOOST_TEST(name(1006) ==
               UnicodeString(u"This string ends with as special case of solidus escape \u00A7"));
}

BOOST_AUTO_TEST_CASE(raw_newlines_stay_inside_strings) {
    Step_Read_Fixture f;
    BOOST_TEST_REQUIRE(f.read_path(samples_path("xBimTeam-XbimEssentials/NewlinesInStrings.ifc")) == 0);
    UnicodeString name(f.table.by_number(323449)->get_string_ptr(2));
    BOOST_TEST(name.starts_with(u"L4x4x3/8"));
    // The end of the name shows that the text behind the newline was kept as well as the newline.
    BOOST_TEST(name.ends_with(u"\nB"));
    BOOST_TEST(f.file.file_description[0].size() == 1u);
    BOOST_TEST(f.file.file_description[0][0].pos(u'\n') > 0);
}

BOOST_AUTO_TEST_CASE(x2_escapes_give_japanese_names) {
    Step_Read_Fixture f;
    BOOST_TEST_REQUIRE(f.read_path(samples_path("opensourceBIM-TestFiles/ac16_unicode.ifc")) == 0);
    BOOST_TEST(UnicodeString(f.table.by_number(4)->get_string_ptr(1)) ==
               UnicodeString(u"\u672A\u5B9A\u7FA9"));
    // Backslashes doubled in the header path read as one.
    BOOST_TEST(f.file.file_name[0][0].starts_with(u"C:\\Users\\SEG\\Desktop\\\u8B4C"));
}

BOOST_AUTO_TEST_CASE(duplicate_instance_name_fails_naming_it) {
    Step_Read_Fixture f;
    BOOST_TEST(f.read_path(samples_path("IfcOpenShell-step-file-parser/fail_duplicate_id.ifc")) == 2);
    std::string message = step_error_text().to_utf8();
    BOOST_TEST(message.find("#19 is used more than once") != std::string::npos, message);
    BOOST_TEST(message.find("Bad format of record") != std::string::npos, message);
}

BOOST_AUTO_TEST_CASE(stray_semicolon_fails_as_a_bad_record) {
    Step_Read_Fixture f;
    BOOST_TEST(f.read_path(samples_path("IfcOpenShell-step-file-parser/fail_double_semi.ifc")) == 2);
    std::string message = step_error_text().to_utf8();
    // rfind from position 0 can match only at the start, so the message must begin with these
    // words.
    BOOST_TEST(message.rfind("Bad format of record", 0) == 0, message);
}

BOOST_AUTO_TEST_CASE(missing_file_fails_without_a_message) {
    Step_Read_Fixture f;
    BOOST_TEST(f.read_path(samples_path("no-such-file.ifc")) == 2);
    BOOST_TEST(f.read_path(samples_path("no-such-file.ifczip")) == 2);
    BOOST_TEST(f.warnings().empty());
}

// The suite macro opened a namespace inside the unnamed one, so it has to be closed first.
BOOST_AUTO_TEST_SUITE_END()

} // namespace
