/*
 * Reads STEP texts from memory and checks what the reader leaves behind: its result code, the
 * error text, the warnings shown and the records in the table. The text of a test comes from
 * step_file, which puts a header round the given data records, or is written out by hand; a result
 * of 0 is a finished read, 2 a failed one and 3 one stopped by the user. The tests go from the
 * header through records that must be refused to long files parsed by several threads. The reader
 * works with globals such as the read split and main_config, so a test that changes one of them
 * puts it back before it checks anything.
 */
#include "step_test_support.h"

#include "core/ifc_config.h"
#include "step/generated/ifc_entity_types.h"
#include "step/ifc_progress_bar.h"
#include "step/step_reader_state.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

namespace bdata = boost::unit_test::data;

namespace {

// The error text as UTF-8, so that the tests can search it with std::string and print it when a
// check fails.
std::string error_text() {
    return step_error_text().to_utf8();
}
bool has(const std::vector<int>& v, int n) {
    return std::find(v.begin(), v.end(), n) != v.end();
}

// A schema name as FILE_SCHEMA gives it, and the value current_schema must have after the read.
struct Schema_Row {
    const char* schema;
    int number; // 0: refused with message 11
};
// The data test cases print their row through this, so a failure names the schema it happened
// with.
std::ostream& operator<<(std::ostream& os, const Schema_Row& r) {
    return os << r.schema;
}

// Several names may share a number: IFC2X2 and IFC2X3 both give 1, and IFC4X3_ADD2 gives 5 like
// IFC4X3, in lower case too. A bare IFC and an empty name are refused just as an unknown name is.
const Schema_Row schema_rows[] = {
    {"IFC2X3", 1},      {"IFC2X2", 1},      {"IFC4", 2}, {"IFC4X1", 3}, {"IFC4X2", 4}, {"IFC4X3", 5},
    {"IFC4X3_ADD2", 5}, {"ifc4x3_add2", 5}, {"IFC5", 0}, {"XYZ", 0},    {"IFC", 0},    {"", 0},
};

// Each test case is derived from Step_Read_Fixture and uses read_memory, table and file as its own
// members. Where a test declares f or g, the read goes into that fixture instead, so its warnings
// and table hold nothing of an earlier read.
BOOST_FIXTURE_TEST_SUITE(step_reader, Step_Read_Fixture)

BOOST_DATA_TEST_CASE(schema_comes_from_file_schema, bdata::make(schema_rows), row) {
    Step_Read_Fixture f;
    int result = f.read_memory(step_file("#1=IFCWALL($);\n", row.schema));
    if (row.number) {
        BOOST_TEST(result == 0);
        BOOST_TEST(current_schema == row.number);
        BOOST_TEST(f.table.record_count() == 1u);
    } else {
        BOOST_TEST(result == 2);
        BOOST_TEST(has(f.warnings(), 11));
        // The message names every schema the reader reads.
        bool named = false;
        // The checks inside the loop run only if the warning was recorded; named makes the test
        // fail when no call matches, where the loop alone would pass.
        for (const Ui_Call& c : f.ui.calls())
            if (c.kind == "show_warning" && c.number == 11) {
                BOOST_REQUIRE(c.args.size() == 2u);
                BOOST_TEST(c.args[1] == UnicodeString(read_schema_names));
                named = true;
            }
        BOOST_TEST(named);
    }
}

BOOST_AUTO_TEST_CASE(every_schema_the_unsupported_schema_message_names_is_read) {
    const std::u16string names(read_schema_names);
    int listed = 0;
    // Cuts the list at each comma and blank. The last name has no separator after it, so its end
    // becomes the size of the list, and start then lands two past that and ends the loop.
    for (std::size_t start = 0; start < names.size();) {
        std::size_t end = names.find(u", ", start);
        if (end == std::u16string::npos) end = names.size();
        const std::u16string name = names.substr(start, end - start);
        BOOST_TEST(step_schema_number(name.c_str()) != 0, UnicodeString(name).to_utf8());
        ++listed;
        start = end + 2;
    }
    // Without this count an empty list, or one joined by another separator, could get through with
    // few names tried or none.
    BOOST_TEST(listed == 6);
}

BOOST_AUTO_TEST_CASE(header_lists_are_filled) {
    BOOST_TEST_REQUIRE(read_memory(step_file("")) == 0);
    // The first index is the parameter's place in the header record and the second the text's
    // place in that parameter. A parameter that is a single string is kept as a list of one, as
    // '2;1' is here.
    BOOST_TEST(file.file_description[0].size() == 1u);
    BOOST_TEST(file.file_description[0][0] == UnicodeString(u"ViewDefinition [CoordinationView]"));
    BOOST_TEST(file.file_description[1][0] == UnicodeString(u"2;1"));
    BOOST_TEST(file.file_name[0][0] == UnicodeString(u"test.ifc"));
    BOOST_TEST(file.file_name[2][0] == UnicodeString(u"author"));
    BOOST_TEST(file.file_name[6][0] == UnicodeString(u"auth"));
    BOOST_TEST(file.file_schema.size() == 1u);
    BOOST_TEST(reading_file_path == UnicodeString(u"memory.ifc"));
}

BOOST_AUTO_TEST_CASE(reading_a_file_record_again_replaces_its_header) {
    data = step_file("", "IFC2X3");
    BOOST_TEST_REQUIRE(read_step_file(file, data.data(), data.size()) == 0);
    std::string other = step_file("", "IFC4");
    // The first read's storage is released before the same file object is read into again. If the
    // second read added to the header lists, file_schema would hold two names with IFC2X3 still in
    // front, and current_schema would be 1 and not 2.
    release_step_storage();
    BOOST_TEST_REQUIRE(read_step_file(file, other.data(), other.size()) == 0);
    BOOST_TEST(file.file_schema.size() == 1u);
    BOOST_TEST(file.file_schema[0] == UnicodeString(u"IFC4"));
    BOOST_TEST(file.file_name[0].size() == 1u);
    BOOST_TEST(current_schema == 2);
}

BOOST_AUTO_TEST_CASE(record_after_file_schema_is_read_as_another_schema_record) {
    std::string text = step_file("");
    // The first ENDSEC; in the text closes the header, so the new record lands after FILE_SCHEMA.
    // Its IFC2X3 becomes the second name listed and must not change current_schema, which would
    // then be 1.
    text.insert(text.find("ENDSEC;"), "FILE_POPULATION(('IFC2X3'),'x');\n");
    BOOST_TEST_REQUIRE(read_memory(text) == 0);
    BOOST_TEST(file.file_schema.size() == 2u);
    BOOST_TEST(current_schema == 2);
}

// A header list keeps its first step_header_list_items texts, over several records of its kind
// too; the schema is still the first one listed.
BOOST_AUTO_TEST_CASE(a_header_list_keeps_its_first_texts_only) {
    // Makes n quoted texts numbered from 0 and parted by commas: for "d" and 3 it gives
    // 'd0','d1','d2'. The caller adds the brackets.
    const auto strings = [](const char* text, std::size_t n) {
        std::string list;
        for (std::size_t k = 0; k < n; ++k)
            list += std::string(k > 0 ? "," : "") + "'" + text + std::to_string(k) + "'";
        return list;
    };
    // More than a list may keep, so that a single record already runs over the limit.
    const std::size_t many = step_header_list_items + 500;
    std::string text = step_file("#1=IFCWALL($);\n");
    const std::string header = "FILE_DESCRIPTION((" + strings("d", many) + "),'2;1');\nFILE_DESCRIPTION((" +
                               strings("e", many) + "),'2;1');\nFILE_NAME('n',$,(" + strings("a", many) +
                               "),(''),'','','');\n";
    // These records come before FILE_SCHEMA but after the description that step_file writes, so
    // that one keeps place 0 and d0 gets place 1. The further schemas go in behind FILE_SCHEMA,
    // which leaves IFC4 the first one listed.
    text.insert(text.find("FILE_SCHEMA"), header);
    text.insert(text.find("ENDSEC;"), "FILE_SCHEMA((" + strings("IFC2X3_", many) + "));\n");
    BOOST_TEST_REQUIRE(read_memory(text) == 0);
    BOOST_TEST(file.file_description[0].size() == step_header_list_items);
    BOOST_TEST(file.file_description[0][0] == UnicodeString(u"ViewDefinition [CoordinationView]"));
    BOOST_TEST(file.file_description[0][1] == UnicodeString(u"d0"));
    // The limit holds for each list by itself: the full list of descriptions does not stop the
    // second parameter from taking one '2;1' from each of the three FILE_DESCRIPTION records.
    BOOST_TEST(file.file_description[1].size() == 3u);
    BOOST_TEST(file.file_name[2].size() == step_header_list_items);
    BOOST_TEST(file.file_schema.size() == step_header_list_items);
    BOOST_TEST(current_schema == 2);
}

// A first record other than ISO-10303-21; is no STEP file: the read fails without a box of its own
// and leaves the reason for the loader's message (which names the file). Nothing at all is told as
// an empty file.
struct Start_Row {
    // The text put in place of the leading ISO-10303-21; and what the read must then give: its
    // result, the whole error text and the warning shown.
    const char* start;
    int result;
    const char* reason;
    int warning; // the box the reader shows itself; 0: none
};
std::ostream& operator<<(std::ostream& os, const Start_Row& r) {
    return os << r.start;
}

// Blanks and a comment may stand before the first record, but the keyword itself is compared with
// regard to case, so iso-10303-21; is refused.
const Start_Row start_rows[] = {
    {"ISO-10303-21;", 0, "", 0},
    {"  \r\n/* a comment */ ISO-10303-21;", 0, "", 0},
    {"iso-10303-21;", 2, "the file is not an IFC (STEP) file: it does not begin with ISO-10303-21;", 0},
    {"ISO-10303-22;", 2, "the file is not an IFC (STEP) file: it does not begin with ISO-10303-21;", 0},
    {"\x89PNG\r\n", 2, "the file is not an IFC (STEP) file: it does not begin with ISO-10303-21;", 0},
    {"", 2, "", 66},
};

BOOST_DATA_TEST_CASE(first_record_must_be_iso_10303_21, bdata::make(start_rows), row) {
    Step_Read_Fixture f;
    std::string text = step_file("#1=IFCWALL($);\n");
    // Relies on step_file beginning with exactly these 13 characters; the rest of the file stays
    // as it was.
    text.replace(0, std::string("ISO-10303-21;").size(), row.start);
    // An empty start would only take the first record away and leave the rest, so the whole text
    // is cleared to get an empty file.
    if (std::string(row.start).empty()) text.clear();
    BOOST_TEST(f.read_memory(text) == row.result);
    // The number of warnings is checked as well as their kind, so a second box, or one shown for a
    // file that is refused without any, fails the test.
    BOOST_TEST(f.warnings().size() == (row.warning != 0 ? 1u : 0u));
    if (row.warning != 0) BOOST_TEST(has(f.warnings(), row.warning));
    BOOST_TEST(error_text() == row.reason);
    if (row.result) BOOST_TEST(reading_file_path.is_empty());
}

BOOST_AUTO_TEST_CASE(header_without_schema_or_data_fails_quietly) {
    for (std::string text :
         {std::string("ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\nENDSEC;\n"),
          std::string("ISO-10303-21;\nHEADER;\nFILE_SCHEMA(('IFC4'));\nENDSEC;\n"),
          std::string("ISO-10303-21;\nFILE_NAME('x');\nDATA;\n"),
          std::string("ISO-10303-21;\nNOT_A_KEYWORD('x');\nDATA;\n"),
          std::string("ISO-10303-21;\nHEADER;\nISO-10303-21;\nDATA;\n"),
          std::string("ISO-10303-21;\nHEADER;\nFILE_SCHEMA(('IFC4'));\nEND-ISO-10303-21;\n")}) {
        // A new fixture for each text, so that a warning from one is not counted against the next.
        Step_Read_Fixture f;
        BOOST_TEST(f.read_memory(text) == 2, text);
        BOOST_TEST(f.warnings().empty(), text);
    }
}

// The message names the record as written: its strings as text, not as the bytes that stand for them
// once they are kept.
BOOST_AUTO_TEST_CASE(a_bad_header_record_shows_its_strings_as_written) {
    Step_Read_Fixture f;
    BOOST_TEST(f.read_memory("ISO-10303-21;\nNOT_A_KEYWORD(('view one'),'2;1');\nDATA;\n") == 2);
    const std::string message = error_text();
    BOOST_TEST(message.find("NOT_A_KEYWORD(('view one'),'2;1');") != std::string::npos, message);
    // Looks for control characters other than a line end. The test for c > 0 passes over the bytes
    // of non-ASCII UTF-8 text, which are negative where char is signed.
    BOOST_TEST(std::none_of(message.begin(), message.end(), [](char c) { return c > 0 && c < ' ' && c != '\n'; }));
}

BOOST_AUTO_TEST_CASE(records_are_stored_by_sequential_id) {
    // The wall refers to a record that is written after it, and the numbers have wide gaps.
    // by_number takes the number in the file, while at takes the id the reader gave.
    BOOST_TEST_REQUIRE(read_memory(step_file("#100=IFCWALL(#5);\n#5=IFCSLAB($);\n#4196=IFCBEAM($);\n")) == 0);
    BOOST_TEST(table.record_count() == 3u);
    const Step_Entity* wall = table.by_number(100);
    BOOST_TEST_REQUIRE(wall);
    BOOST_TEST((table.at(wall->id) == wall));
    BOOST_TEST(wall->get_referenced_record(0) == table.by_number(5));
    BOOST_TEST(int(table.by_number(5)->type_code) == int(IfcSlab));
}

BOOST_AUTO_TEST_CASE(duplicate_instance_number_is_rejected) {
    BOOST_TEST(read_memory(step_file("#5=IFCWALL($);\n#6=IFCWALL($);\n#5=IFCSLAB($);\n")) == 2);
    std::string message = error_text();
    BOOST_TEST(message.find("#5") != std::string::npos, message);
    BOOST_TEST(message.find("Bad format of record") != std::string::npos, message);
    BOOST_TEST(message.find("5=IFC") != std::string::npos, message);
}

BOOST_AUTO_TEST_CASE(second_project_is_rejected) {
    BOOST_TEST(read_memory(step_file("#1=IFCPROJECT('a',$,$,$,$,$,$,$,$);\n")) == 0);
    // The second read gets a fixture of its own, so that the project of the first read cannot be
    // what makes it fail.
    Step_Read_Fixture f;
    BOOST_TEST(f.read_memory(step_file("#1=IFCPROJECT($);\n#2=IFCPROJECT($);\n")) == 2);
    BOOST_TEST(error_text() == "The file holds more than one IfcProject.");
}

BOOST_AUTO_TEST_CASE(data_record_without_number_fails_with_its_text) {
    BOOST_TEST(read_memory(step_file("#1=IFCWALL($);\nIFCSLAB($);\n#3=IFCWALL($);\n")) == 2);
    std::string message = error_text();
    BOOST_TEST(message.find("IFCSLAB($);") != std::string::npos, message);
    // rfind with position 0 can match only at the start, so this checks that the message begins
    // with these words.
    BOOST_TEST(message.rfind("Bad format of record", 0) == 0, message);
}

BOOST_AUTO_TEST_CASE(trailing_blanks_and_comments_after_the_data_section_are_no_records) {
    std::string text = step_file("#1=IFCWALL($);\n#2=IFCSLAB(#1);\n");
    BOOST_TEST_REQUIRE(read_memory(text + "\n \n/* trailing */\n") == 0);
    BOOST_TEST(table.record_count() == 2u);
    BOOST_TEST(table.by_number(2)->get_referenced_record(0) == table.by_number(1));
}

BOOST_AUTO_TEST_CASE(code_page_setting_outside_the_table_reads_as_latin_1) {
    // The settings object writes its file when it ends: keep it in the temporary folder.
    std::filesystem::path cfg =
        std::filesystem::temp_directory_path() / "tessaline-step-reader-test-main.cfg";
    auto config = std::make_unique<Ifc_Config>(UnicodeString::from_utf8(cfg.string()));
    Ifc_Config* previous = main_config;
    config->default_codepage = static_cast<kv::Codepage::Type>(40);
    main_config = config.get();
    int result = read_memory(step_file("#1=IFCWALL('\\X\\E9');\n"));
    // The order matters: main_config must stop pointing at the settings before they are destroyed,
    // and their file can be removed only after that, because destroying them writes it.
    main_config = previous;
    config.reset();
    std::filesystem::remove(cfg);
    // Checked only now because a failed REQUIRE leaves the test at once, which would skip the
    // steps above and leave main_config pointing at destroyed settings.
    BOOST_TEST_REQUIRE(result == 0);
    BOOST_TEST(UnicodeString(table.by_number(1)->get_string_ptr(0)) == UnicodeString(u"\u00E9"));
}

BOOST_AUTO_TEST_CASE(garbage_fails_without_a_crash) {
    std::string junk;
    // The same bytes on every run: 13, 252, 235 and so on. As 7919 is odd, any 256 in a row hold
    // every byte value once, zero and the quote among them.
    for (int i = 0; i < 5000; ++i)
        junk += static_cast<char>((i * 7919 + 13) % 256);
    BOOST_TEST(read_memory(junk) == 2);
    Step_Read_Fixture f;
    // The same bytes do no harm behind the end of a complete file, but fail the read when they
    // stand in its data section.
    BOOST_TEST(f.read_memory(step_file("") + junk) == 0);
    Step_Read_Fixture g;
    BOOST_TEST(g.read_memory(step_file(junk)) == 2);
}

// Presses stop at the report numbered stop_at of those past 0 % (the bar's start and the header's
// are at 0).
class Stopping_Bar : public Wait_Bar {
public:
    Stopping_Bar(int& calls, int stop_at) : calls_(calls), stop_at_(stop_at) {}
    void start(int, bool, int, const Message_Args&) override {}
    // Returning false asks the reader to stop. With stop_at 2 the first report past 0 % makes
    // calls_ 1 and goes on, the second makes it 2 and stops, and every later one stops too.
    bool set_position(int percent, bool) override {
        if (percent > 0) ++calls_;
        return calls_ < stop_at_;
    }
    bool set_position2(int, bool) override { return true; }
    void set_line_text(int, const UnicodeString&) override {}
    void finish() override {}

private:
    // Refers to the counter in Stopping_Ui, which must outlive the bar; the count therefore
    // carries on if more than one bar is made.
    int& calls_;
    int stop_at_;
};

class Stopping_Ui : public Recording_Ui_Services {
public:
    explicit Stopping_Ui(int stop_at) : stop_at(stop_at) {}
    std::unique_ptr<Wait_Bar> create_wait_bar() override { return std::make_unique<Stopping_Bar>(calls, stop_at); }
    int calls = 0;
    int stop_at;
};

// Read in order, the reading thread reports every few thousand records, so a stop at its second
// report past 0 % leaves records unread. Read in chunks, which thread parses what depends on the system:
// a stop pressed at once is seen whether or not the calling thread parsed a block of its own, and
// nothing is stored.
BOOST_AUTO_TEST_CASE(stop_in_the_progress_cancels_the_read) {
    struct Row {
        const char* name;
        std::size_t chunk_bytes;
        unsigned threads;
        int stop_at;
    };
    // A chunk size of 0 with one thread reads in order. The text is about 750,000 bytes, some 45
    // times the 16 KiB chunk size, so there is work for all four threads.
    const Row rows[] = {{"in order", 0, 1, 2}, {"in chunks", 16 * 1024, 4, 1}};
    std::string data;
    for (int i = 1; i <= 20000; ++i)
        data += "#" + std::to_string(i) + "=IFCCARTESIANPOINT((1.,2.,3.));\n";
    for (const Row& row : rows) {
        BOOST_TEST_CONTEXT(row.name) {
            Stopping_Ui stopping(row.stop_at);
            // The services are put in place before the progress object and destroyed after it,
            // since the wait bar counts into stopping.
            Scoped_Ui_Services scope(stopping);
            Ifc_Progress_Bar progress;
            set_step_read_split(row.chunk_bytes, row.threads);
            const int result = read_memory(step_file(data));
            const std::size_t chunks = step_read_chunks();
            set_step_read_split(0, 0);
            BOOST_TEST(result == 3);
            BOOST_TEST(step_error_code == 3);
            BOOST_TEST(table.record_count() < 20000u);
            // Shows that the row took the path it is meant for: chunks are counted in the read by
            // four threads and none in the one in order.
            BOOST_TEST((chunks != 0) == (row.threads > 1));
        }
    }
}

BOOST_AUTO_TEST_CASE(bad_record_early_in_a_long_file_ends_the_read) {
    // The parsing threads stop at the bad record while the reading thread could
    // still fill the whole ring: it must notice and stop too.
    std::string data = "#1=IFCNOSUCHTHING($);\n";
    for (int i = 2; i <= 40000; ++i)
        data += "#" + std::to_string(i) + "=IFCCARTESIANPOINT((1.,2.,3.));\n";
    BOOST_TEST(read_memory(step_file(data)) == 2);
    BOOST_TEST(error_text().rfind("Unknown entity: #1=IFCNOSUCHTHING", 0) == 0);
}

BOOST_AUTO_TEST_CASE(many_records_fill_the_ring_and_all_arrive) {
    std::string data;
    // The numbers go up in threes to 90000 and each point holds its own i as first coordinate, so
    // the last record can be told by its value, 30000.
    for (int i = 1; i <= 30000; ++i)
        data += "#" + std::to_string(i * 3) + "=IFCCARTESIANPOINT((" + std::to_string(i) + ".,2.,3.));\n";
    BOOST_TEST_REQUIRE(read_memory(step_file(data)) == 0);
    BOOST_TEST(table.record_count() == 30000u);
    const Step_Entity* last = table.by_number(90000);
    BOOST_TEST_REQUIRE(last);
    BOOST_TEST(last->get_list_real(0, 0) == 30000.0);
}

// Written backwards, every record naming the next number up: which of the two parsing threads
// sees a number first changes from run to run, the ids must not.
BOOST_AUTO_TEST_CASE(ids_rise_with_the_file_numbers_whichever_thread_meets_a_number_first) {
    // The slab has the highest number but is written first, followed by the walls from #40000 down
    // to #2. Ids go by number: #2 gets 1, #40000 gets 20000, the missing #40002 gets 20001 and the
    // slab 20002.
    std::string data = "#1000000007=IFCSLAB(#2);\n";
    for (int k = 20000; k >= 1; --k)
        data += "#" + std::to_string(2 * k) + "=IFCWALL(#" + std::to_string(2 * k + 2) + ");\n";
    BOOST_TEST_REQUIRE(read_memory(step_file(data)) == 0);
    BOOST_TEST(table.record_count() == 20001u);
    // Mismatches are counted and checked once after the loop, so that a fault in the numbering
    // does not print thousands of failures.
    int wrong = 0;
    for (uint32_t k = 1; k <= 20000; ++k) {
        const Step_Entity* wall = table.by_number(2 * k);
        BOOST_TEST_REQUIRE(wall);
        // #40002 is never written: its reference keeps the id after the last wall's.
        if (wall->id != k || table.at(k) != wall || wall->get_reference_id(0) != int32_t(k + 1)) ++wrong;
    }
    BOOST_TEST(wrong == 0);
    const Step_Entity* slab = table.by_number(1000000007);
    BOOST_TEST_REQUIRE(slab);
    BOOST_TEST(slab->id == 20002u);
    BOOST_TEST(slab->get_referenced_record(0) == table.by_number(2));
    // A number that is only referred to takes up an id, but its slot stays empty and record_count
    // leaves it out.
    BOOST_TEST((table.at(20001) == nullptr));
}

BOOST_AUTO_TEST_SUITE_END()

} // namespace
