// The reading thread hands records to the parsers a block at a time. Wherever a block ends
// (after a thousand records, or a hundred kilobytes of text), a record read through the whole
// reader must come out as it does when that one record is read and parsed alone: strings with
// doubled quotes, escapes, semicolons and comments in them, and a file cut inside its last
// record, on either side of a block's end.
#include "step_test_support.h"

#include "step/ifc_buffered_file.h"
#include "step/step_id_map.h"
#include "step/step_parser.h"
#include "step/step_reader_state.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

// Records whose ends are easy to misplace; "#N" stands for the record's own number and "#P"
// for the one before it.
const char* const tricky_records[] = {
    "#N=IFCWALL('it''s;here',$,#P,'\\X2\\00E9\\X0\\;');",
    "#N= IFCWALL ( 'a /* no comment */ b' ) ;",
    "#N=IFCWALL(/* a comment; with 'quote */ 'x', .T.);",
    "#N=IFCPROPERTYSINGLEVALUE('\\S\\'',$,IFCTEXT('\\S\\;'),$);",
    "#N=IFCCARTESIANPOINT((1.5,-2.E-3,3.));",
    "#N=IFCWALL('\\X\\E9;\\X4\\0001F600\\X0\\''',#P);",
    "#N=IFCOWNERHISTORY(#P,$,.READWRITE.,$,$,$,$,1234567890);",
    "#N=IFCWALL('\\\\'';'',',(#P,#P));",
};

// A data section of count records, the tricky ones in turn, each padded by pad blanks so that
// the ends of the blocks fall on every kind of record.
std::string data_section(int count, int pad) {
    std::string text;
    for (int n = 1; n <= count; ++n) {
        std::string record = n == 1 ? "#N=IFCWALL($);" : tricky_records[n % std::size(tricky_records)];
        for (std::size_t at; (at = record.find("#N")) != std::string::npos;)
            record.replace(at, 2, "#" + std::to_string(n));
        for (std::size_t at; (at = record.find("#P")) != std::string::npos;)
            record.replace(at, 2, "#" + std::to_string(n - 1));
        text += record + std::string(static_cast<std::size_t>(pad + n % 7), ' ') + "\n";
    }
    return text;
}

std::map<uint32_t, std::string> describe_all(const std::vector<const Step_Entity*>& records) {
    // The records are packed: their fields are copied before a reference is bound to them.
    std::map<uint32_t, uint32_t> numbers; // id -> "#n"
    for (const Step_Entity* r : records) {
        const uint32_t id = r->id, number = r->number;
        numbers[id] = number;
    }
    std::map<uint32_t, std::string> text;
    for (const Step_Entity* r : records) {
        const uint32_t number = r->number;
        std::string& out = text[number];
        out = std::to_string(r->type_code);
        describe_params(r->params, out, &numbers);
    }
    return text;
}

// Each record of the data section read and parsed alone, as the reader did one holder at a time.
std::map<uint32_t, std::string> read_one_by_one(const std::string& section) {
    reset_step_id_map();
    Ifc_File f;
    Ifc_Buffered_File input;
    input.open(f, section.data(), section.size());
    Step_Parser parser;
    Make_Entity holder;
    std::vector<const Step_Entity*> records;
    while (input.read_record(holder.text) == step_record_entity) {
        holder.record = new_step_record();
        holder.record_number = input.record_count();
        if (const Step_Entity* r = parser.parse_entity_record(holder)) records.push_back(r);
    }
    std::map<uint32_t, std::string> text = describe_all(records);
    free_step_id_map();
    return text;
}

struct Block_Row {
    int records;
    int pad;
};
std::ostream& operator<<(std::ostream& os, const Block_Row& r) {
    return os << r.records << " records padded by " << r.pad;
}

// 1024 records or 128 KiB of text end a block: short records end blocks by their count, long
// ones by their text, and the pads move the ends across every kind of record. The last is over
// 4 MiB, with the ring full and the reading thread parsing blocks of its own on the way.
const Block_Row block_rows[] = {{1, 0},    {1023, 0},  {1024, 0},   {1025, 0},
                                {3000, 1}, {3000, 40}, {2600, 200}, {24000, 180}};

// The data section of 2500 records with some of them written anew ("#N" stands for the number).
std::string section_with(const std::vector<std::pair<int, std::string>>& changes) {
    std::string section = data_section(2500, 30);
    for (const auto& [number, record] : changes) {
        const std::string start = "#" + std::to_string(number) + "=";
        const std::size_t at = section.find(start);
        std::string text = record;
        if (const std::size_t n = text.find("#N"); n != std::string::npos)
            text.replace(n, 2, start.substr(0, start.size() - 1));
        section.replace(at, section.find('\n', at) - at, text);
    }
    return section;
}

// Files with more than one fault, in blocks that different threads parse: the message is the first
// fault's in the file's order.
struct Faults_Row {
    const char* what;
    std::vector<std::pair<int, std::string>> changes;
    bool cut;                // the file ends inside its last record, with no ENDSEC;
    const char* message;     // the message holds this
    const char* not_message; // and not this
};
std::ostream& operator<<(std::ostream& os, const Faults_Row& r) {
    return os << r.what;
}
const Faults_Row faults_rows[] = {
    {"a bad record in the last block of a cut file",
     {{2400, "#N=IFCNOSUCHTHING('x');"}},
     true,
     "#2400=IFCNOSUCHTHING",
     "truncated"},
    {"two bad records in the first and the last block",
     {{20, "#N=IFCNOSUCHTHING('first');"}, {2300, "#N=IFCNOSUCHTHING('last');"}},
     false,
     "#20=IFCNOSUCHTHING",
     "#2300"},
    {"a number used again in the last block",
     {{2300, "#30=IFCSLAB('again');"}},
     false,
     "#30=IFCSLAB('again');",
     "IFCNOSUCHTHING"},
    {"a second project after a bad record",
     {{10, "#N=IFCPROJECT($);"}, {1500, "#N=IFCNOSUCHTHING($);"}, {2400, "#N=IFCPROJECT($);"}},
     false,
     "#1500=IFCNOSUCHTHING",
     "IfcProject"},
    {"a bad record after a second project",
     {{10, "#N=IFCPROJECT($);"}, {1200, "#N=IFCPROJECT($);"}, {2400, "#N=IFCNOSUCHTHING($);"}},
     false,
     "more than one IfcProject",
     "IFCNOSUCHTHING"},
};

// Reads the text several times in order (the reading thread and two parsers) and several times in
// chunks by three threads, each time into a fresh table, and hands each read to check.
template <class Check> void read_in_every_split(const std::string& text, Check check) {
    struct Split {
        std::size_t chunk_bytes;
        unsigned threads;
    };
    // Puts the split back to its default however the test ends.
    struct Default_Split {
        ~Default_Split() { set_step_read_split(0, 0); }
    } restore;
    int reads = 0;
    for (const Split split : {Split{0, 1}, Split{4096, 3}})
        for (int i = 0; i < 6; ++i, ++reads) {
            set_step_read_split(split.chunk_bytes, split.threads);
            Step_Read_Fixture f;
            BOOST_TEST_CONTEXT("read " << reads) {
                check(f, f.read_memory(text));
            }
        }
}

} // namespace

BOOST_AUTO_TEST_SUITE(step_reader_blocks)

BOOST_DATA_TEST_CASE(the_first_fault_in_the_file_names_the_failure_whatever_the_threads,
                     bdata::make(faults_rows), row) {
    std::string text = step_file(section_with(row.changes));
    if (row.cut) text.resize(text.rfind("ENDSEC;") - 10);
    read_in_every_split(text, [&](const Step_Read_Fixture& f, int result) {
        BOOST_TEST(result == 2);
        const std::string message = step_error_text().to_utf8();
        BOOST_TEST(message.find(row.message) != std::string::npos, message);
        BOOST_TEST(message.find(row.not_message) == std::string::npos, message);
        BOOST_TEST(f.table.count() == 0u);
    });
}

// A reference to a missing record numbered above every record is given its id when the thread that
// parses it meets it, before or after the records of the other blocks.
BOOST_AUTO_TEST_CASE(the_table_has_a_slot_for_every_id_whatever_the_threads) {
    const std::string text =
        step_file(section_with({{1100, "#N=IFCWALL(#999999);"}, {2500, "#N=IFCWALL(#999998,#1);"}}));
    read_in_every_split(text, [](const Step_Read_Fixture& f, int result) {
        BOOST_TEST_REQUIRE(result == 0);
        // 2500 records and two missing ones: ids 1 to 2502.
        BOOST_TEST(f.table.count() == 2503u);
        BOOST_TEST(f.table.record_count() == 2500u);
        BOOST_TEST(f.table.at(2502) == nullptr);
        BOOST_TEST(uint32_t{f.table.at(2500)->number} == 2500u);
    });
}

BOOST_DATA_TEST_CASE(records_read_alike_on_either_side_of_a_block_end, bdata::make(block_rows), row) {
    const std::string section = data_section(row.records, row.pad);
    std::map<uint32_t, std::string> expected;
    {
        Step_Read_Fixture reference;
        expected = read_one_by_one(section);
    }
    BOOST_TEST_REQUIRE(expected.size() == static_cast<std::size_t>(row.records));
    Step_Read_Fixture f;
    BOOST_TEST_REQUIRE(f.read_memory(step_file(section)) == 0, step_error_text().to_utf8());
    std::vector<const Step_Entity*> records;
    for (const Step_Entity* r : f.table.items())
        if (r) records.push_back(r);
    const std::map<uint32_t, std::string> read = describe_all(records);
    BOOST_TEST_REQUIRE(read.size() == expected.size());
    for (const auto& [number, text] : expected)
        BOOST_TEST(read.at(number) == text, "#" << number);
    // Ids follow the file's numbers, whichever thread parsed which block.
    for (uint32_t id = 1; id < f.table.count(); ++id)
        BOOST_TEST(uint32_t{f.table.at(id)->number} == id);
}

BOOST_DATA_TEST_CASE(file_cut_inside_a_late_record_fails_as_truncated, bdata::make({0, 1, 17}), cut) {
    // The last record, after several blocks, is cut inside its string or just after it.
    std::string text = step_file(data_section(2500, 30) + "#2501=IFCWALL('open; string', #1);\n");
    text.resize(text.find("#2501=IFCWALL('open;") + 15 + static_cast<std::size_t>(cut));
    Step_Read_Fixture f;
    BOOST_TEST(f.read_memory(text) == 2);
    BOOST_TEST(step_error_text().to_utf8().find("truncated") != std::string::npos,
               step_error_text().to_utf8());
}

BOOST_AUTO_TEST_CASE(bad_record_in_a_late_block_names_itself_and_fails_the_read) {
    std::string section = data_section(2500, 30);
    const std::string bad = "#2200=IFCNOSUCHTHING('x;y');";
    const std::size_t at = section.find("#2200=");
    section.replace(at, section.find('\n', at) - at, bad);
    Step_Read_Fixture f;
    BOOST_TEST(f.read_memory(step_file(section)) == 2);
    const std::string message = step_error_text().to_utf8();
    BOOST_TEST(message.find(bad.substr(0, bad.size() - 1)) != std::string::npos, message);
}

BOOST_AUTO_TEST_SUITE_END()
