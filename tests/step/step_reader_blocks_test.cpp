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

} // namespace

BOOST_AUTO_TEST_SUITE(step_reader_blocks)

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
