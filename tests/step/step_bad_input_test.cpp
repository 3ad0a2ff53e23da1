// Broken and hostile input: numbers out of range, broken escapes, cut files, records,
// lists and strings past their bounds. A number out of range reads as no number and its record
// is noted; each of the others fails its own read with one message that names the record, and a
// good read afterwards is not touched by it.
#include "step_test_support.h"

#include "step/coordinate_prepass.h"
#include "step/generated/ifc_entity_types.h"
#include "step/ifc_buffered_file.h"
#include "step/step_id_map.h"
#include "step/step_parser.h"
#include "step/step_reader_state.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <limits>
#include <random>
#include <string>

namespace bdata = boost::unit_test::data;

namespace {

// A file read in order on one thread, and in chunks of 64 bytes by three threads: what the reader
// notes must not depend on which chunk held a record.
struct Read_Split {
    std::size_t chunk;
    unsigned threads;
};
const Read_Split read_splits[] = {{0, 1}, {64, 3}};

// Reads in one scope split as asked; the reads after it are in order again.
struct Scoped_Read_Split {
    explicit Scoped_Read_Split(const Read_Split& split) { set_step_read_split(split.chunk, split.threads); }
    ~Scoped_Read_Split() { set_step_read_split(0, 0); }
    Scoped_Read_Split(const Scoped_Read_Split&) = delete;
    Scoped_Read_Split& operator=(const Scoped_Read_Split&) = delete;
};

std::string error_text() {
    return step_error_text().to_utf8();
}
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}
long count_of(const std::vector<int>& v, int n) {
    return std::count(v.begin(), v.end(), n);
}

// The records before DATA's first record in step_file: ISO, HEADER, three header
// records, ENDSEC and DATA. The first data record is record 8 of the file.
constexpr int first_data_record = 8;

// Whether the parameter, or an item of it at any depth, holds a real that is no number.
bool holds_no_number(const Step_Param* p) {
    if (p == nullptr) return false;
    if (p->holds_list()) {
        for (uint32_t j = 0; j < p->list_size(); ++j)
            if (holds_no_number(p->item(j))) return true;
        return false;
    }
    return payload_form(p->tag) == Payload_Form::real && std::isnan(p->payload.real);
}

struct Number_Row {
    std::string value;
    std::string written; // the start of the number the note keeps
};
std::ostream& operator<<(std::ostream& os, const Number_Row& r) {
    return os << r.value.substr(0, 60);
}

// None of these may become a value (an infinite coordinate or a clamped count is a wrong model drawn
// as if it were right), nor fail the file: a number past its kind's range reads as a real that is no
// number, which no reader of integers takes and every builder of shapes leaves out, and its record
// is noted for the load's message with the number as written.
const Number_Row bad_numbers[] = {
    {"1.E400", "1.E400"},
    {"-9.9E999", "-9.9E999"},
    {"12345678901234567890", "12345678901234567890"},
    {"-123456789012345678901234567890", "-123456789012345678901234567890"},
    {"2147483648", "2147483648"},
    {"-2147483649", "-2147483649"},
    {"IFCLENGTHMEASURE(1.E400)", "1.E400"},
    {"IFCREAL(-1.E309)", "-1.E309"},
    {"IFCINTEGER(2147483648)", "2147483648"},
    {"IFCCOUNTMEASURE(99999999999999999999)", "99999999999999999999"},
    {"IFCLENGTHMEASURE(" + std::string(400, '9') + ")", std::string(40, '9') + "..."},
    {"(1.,2.,1.E400)", "1.E400"},
    {"(1.,2.," + std::string(1000, '7') + ".5)", std::string(40, '7') + "..."},
    {"((1,2,3),(4,99999999999,6))", "99999999999"},
};

BOOST_FIXTURE_TEST_SUITE(step_bad_input, Step_Read_Fixture)

BOOST_DATA_TEST_CASE(numbers_out_of_range_read_as_no_number_and_name_their_record, bdata::make(bad_numbers),
                     row) {
    Step_Read_Fixture f;
    const std::string record = "#7=IFCCARTESIANPOINT(" + row.value + ",5.);";
    BOOST_TEST_REQUIRE(f.read_memory(step_file("#1=IFCWALL($);\n" + record + "\n#9=IFCWALL(1.E400);\n")) == 0,
                       error_text());
    const Step_Entity* point = f.table.by_number(7);
    BOOST_TEST_REQUIRE(point);
    BOOST_TEST(holds_no_number(step_param_at(point->params, 0)));
    BOOST_TEST(point->get_integer(0) == 0);
    BOOST_TEST(!point->get_optional_integer(0).has_value());
    // The record's other values and the records around it read as written.
    BOOST_TEST(point->get_real(1) == 5.0);
    BOOST_TEST_REQUIRE(f.table.by_number(1));
    BOOST_TEST(!f.table.by_number(1)->is_set(0));
    const std::vector<Out_Of_Range_Number> noted = out_of_range_number_records();
    BOOST_TEST_REQUIRE(noted.size() == 2u);
    BOOST_TEST(noted[0].instance_number == 7u);
    BOOST_TEST(noted[0].type_code == IfcCartesianPoint);
    BOOST_TEST(noted[0].written == row.written);
    BOOST_TEST(noted[1].instance_number == 9u);
    BOOST_TEST(out_of_range_number_record_count() == 2u);
    for (const Ui_Call& call : f.ui.calls())
        BOOST_TEST(call.kind != "show_warning", call.text.to_utf8());
}

// Past the doubles' range at the other end, a number is 0 and no fault; so is a thousand digits that
// fit, and an integer of the 32 bits.
BOOST_AUTO_TEST_CASE(numbers_that_underflow_or_are_long_but_fit_read_without_a_note) {
    const struct {
        std::string value;
        double read;
    } rows[] = {
        {"1.E-400", 0.0},
        {"-2.5E-999", -0.0},
        {"1." + std::string(1000, '0') + "1", 1.0},
        {"0." + std::string(1000, '0') + "1E1001", 1.0},
        {"2147483647", 2147483647.0},
    };
    for (const auto& row : rows) {
        BOOST_TEST_CONTEXT(row.value.substr(0, 40)) {
            Step_Read_Fixture f;
            BOOST_TEST_REQUIRE(f.read_memory(step_file("#1=IFCCARTESIANPOINT((" + row.value + ",1.));\n")) ==
                               0);
            BOOST_TEST(f.table.by_number(1)->get_list_real(0, 0) == row.read);
            BOOST_TEST(out_of_range_number_records().empty());
            BOOST_TEST(out_of_range_number_record_count() == 0u);
        }
    }
}

// Each record is named once, by rising instance number, the first of them kept and the rest counted,
// read in order or in chunks by several threads alike; the next read starts with none.
BOOST_AUTO_TEST_CASE(records_with_numbers_out_of_range_are_named_once_each_by_instance_number) {
    std::string data;
    const int records = 400;
    for (int n = records; n >= 1; --n)
        data += "#" + std::to_string(n) + "=IFCCARTESIANPOINT((" +
                (n % 3 == 0 ? "1.E400,-1.E400" : "0.5,2.") + "));\n";
    const std::size_t holding = records / 3;
    for (const Read_Split& split : read_splits) {
        BOOST_TEST_CONTEXT("in chunks of " << split.chunk) {
            Step_Read_Fixture f;
            const Scoped_Read_Split in_chunks(split);
            BOOST_TEST_REQUIRE(f.read_memory(step_file(data)) == 0);
            BOOST_TEST(f.table.record_count() == std::size_t{records});
            const std::vector<Out_Of_Range_Number> noted = out_of_range_number_records();
            BOOST_TEST_REQUIRE(noted.size() == out_of_range_records_kept);
            for (std::size_t k = 0; k < noted.size(); ++k) {
                BOOST_TEST(noted[k].instance_number == 3 * (k + 1));
                BOOST_TEST(noted[k].written == "1.E400");
            }
            BOOST_TEST(out_of_range_number_record_count() == holding);
        }
    }
    Step_Read_Fixture f;
    BOOST_TEST_REQUIRE(f.read_memory(step_file("#1=IFCCARTESIANPOINT((0.5,2.));\n")) == 0);
    BOOST_TEST(out_of_range_number_records().empty());
    BOOST_TEST(out_of_range_number_record_count() == 0u);
}

BOOST_AUTO_TEST_CASE(numbers_at_the_edges_of_their_range_still_read) {
    BOOST_TEST_REQUIRE(
        read_memory(step_file("#1=IFCCARTESIANPOINT((2147483647,-2147483648,1.7E308));\n"
                              "#2=IFCPROPERTYSINGLEVALUE(IFCLENGTHMEASURE(12345678901234567890));\n")) == 0);
    const Step_Entity* point = table.by_number(1);
    BOOST_TEST_REQUIRE(point);
    BOOST_TEST(point->get_list_real(0, 0) == 2147483647.0);
    BOOST_TEST(point->get_list_real(0, 1) == -2147483648.0);
    BOOST_TEST(point->get_list_real(0, 2) == 1.7e308);
    // Twenty digits are a fine length, only no fine integer.
    BOOST_TEST(table.by_number(2)->get_real(0) == 12345678901234567890.0);
}

// A number of 200,000 digits is one number: a fraction that long is a real that rounds to the
// nearest double (the digits past the token's text used to start numbers of their own, read
// as an integer out of range), a measure without a point as long reads as its real, and one
// past the doubles' range is still out of range.
struct Long_Number_Row {
    const char* name;
    std::string text;
    double value;
};
std::ostream& operator<<(std::ostream& os, const Long_Number_Row& r) {
    return os << r.name;
}
const std::string many_zeros(200000, '0');
std::string digit_run(std::size_t n) {
    std::string digits;
    for (std::size_t i = 0; digits.size() < n; ++i)
        digits += std::to_string(i % 10);
    return digits;
}
const Long_Number_Row long_numbers[] = {
    {"0.000...0001", "0." + many_zeros + "1", 0.0},
    {"1.000...0001", "1." + many_zeros + "1", 1.0},
    {"-1.2345...", "-1.2345" + digit_run(200000), -1.23450123456789},
    {"0.000...0001E200000", "0." + std::string(199999, '0') + "1E200000", 1.0},
    {"1.5 with 200,000 zeros and an exponent", "1.5" + many_zeros + "E-3", 0.0015},
    {"000...0002.5", many_zeros + "2.5", 2.5},
    // 2^-1074 and 2^-1075 (the least double and half of it) written out, then a digit more:
    // past the half the value rounds up.
    {"a hair above half the least double", "2.4703282292062327208828439643411068618252990130716238221279284125033775363510437593264991818081799618989828234772285886546332835517796989819938739800539093906315035659515570226392290858392449105184435931802849936536152500319370457678249219365623669863658480757001585769269903706311928279558551332927834338409351978015531246597263579574622766465272827220056374006485499977096599470454020828166226237857393450736339007967761930577506740176324673600968951340535537458516661134223766678604162159680461914467291840300530057530849048765391711386591646239524912623653881879636239373280423891018672348497668235089863388587925628302755995657524455507255189313690836254779186948667994968324049705821028513185451396213837722826145437693412532098591327667236328125" + many_zeros + "1e-324",
     std::numeric_limits<double>::denorm_min()},
    {"exactly half the least double", "2.4703282292062327208828439643411068618252990130716238221279284125033775363510437593264991818081799618989828234772285886546332835517796989819938739800539093906315035659515570226392290858392449105184435931802849936536152500319370457678249219365623669863658480757001585769269903706311928279558551332927834338409351978015531246597263579574622766465272827220056374006485499977096599470454020828166226237857393450736339007967761930577506740176324673600968951340535537458516661134223766678604162159680461914467291840300530057530849048765391711386591646239524912623653881879636239373280423891018672348497668235089863388587925628302755995657524455507255189313690836254779186948667994968324049705821028513185451396213837722826145437693412532098591327667236328125" + many_zeros + "e-324",
     0.0},
    {"-000...0002.5E-200000", "-" + many_zeros + "2.5E-200000", -0.0},
};

BOOST_DATA_TEST_CASE(numbers_of_200000_digits_read_as_the_nearest_double, bdata::make(long_numbers), row) {
    Step_Read_Fixture f;
    BOOST_TEST_REQUIRE(f.read_memory(step_file("#1=IFCCARTESIANPOINT((" + row.text + ",7.));\n")) == 0,
                       error_text());
    const Step_Entity* point = f.table.by_number(1);
    BOOST_TEST_REQUIRE(point);
    BOOST_TEST(point->get_list_real(0, 0) == row.value);
    // The number ended where its digits did.
    BOOST_TEST(point->get_list_real(0, 1) == 7.0);
}

BOOST_AUTO_TEST_CASE(a_measure_of_200000_digits_without_a_point_reads_as_its_real) {
    BOOST_TEST_REQUIRE(read_memory(step_file("#1=IFCPROPERTYSINGLEVALUE(IFCLENGTHMEASURE(" + many_zeros +
                                             "25));\n")) == 0,
                       error_text());
    BOOST_TEST(table.by_number(1)->get_real(0) == 25.0);
}

BOOST_AUTO_TEST_CASE(numbers_of_200000_digits_past_the_range_are_out_of_range) {
    for (const std::string& value : {"1" + many_zeros + ".5", "-9." + many_zeros + "E400", "1" + many_zeros}) {
        Step_Read_Fixture f;
        BOOST_TEST_REQUIRE(f.read_memory(step_file("#1=IFCCARTESIANPOINT((" + value + ",1.));\n")) == 0);
        BOOST_TEST(holds_no_number(step_param_at(f.table.by_number(1)->params, 0)));
        // The number ended where its digits did.
        BOOST_TEST(f.table.by_number(1)->get_list_real(0, 1) == 1.0);
        BOOST_TEST_REQUIRE(out_of_range_number_records().size() == 1u);
        BOOST_TEST(out_of_range_number_records()[0].written == value.substr(0, 40) + "...");
    }
}

BOOST_AUTO_TEST_CASE(broken_hex_escape_fails_the_read_once_naming_its_record) {
    int result =
        read_memory(step_file("#1=IFCWALL('ok');\n#2=IFCWALL('a\\X2\\00E9');\n#3=IFCWALL('b\\X2\\zz');\n"));
    BOOST_TEST(result == 2);
    std::string message = error_text();
    // Counted in records, the way the file is split, and the first broken one only.
    BOOST_TEST(contains(message, "record " + std::to_string(first_data_record + 1)), message);
    BOOST_TEST(contains(message, "#2=IFCWALL('a\\X2\\00E9')"), message);
    BOOST_TEST(!contains(message, "#3="), message);
    // The reader shows no box of its own: the loader shows this text, once.
    BOOST_TEST(warnings().empty());
}

BOOST_AUTO_TEST_CASE(broken_hex_escape_in_a_header_string_is_no_error) {
    std::string text = step_file("#1=IFCWALL($);\n");
    text.replace(text.find("'author'"), 8, "'\\X2\\00'");
    BOOST_TEST(read_memory(text) == 0);
    BOOST_TEST(warnings().empty());
}

BOOST_AUTO_TEST_CASE(bad_record_is_quoted_by_its_start_and_its_number) {
    std::string values;
    for (int i = 0; i < 2000; ++i)
        values += "'value " + std::to_string(i) + "',";
    std::string record = "#5=IFCNOSUCHTHING(" + values + "$);";
    BOOST_TEST(read_memory(step_file("#1=IFCWALL($);\n" + record + "\n")) == 2);
    std::string message = error_text();
    BOOST_TEST(contains(message, "#5=IFCNOSUCHTHING('value 0','value 1',"), message);
    BOOST_TEST(contains(message, "..."), message);
    BOOST_TEST(message.size() < 400u, message.size());
}

struct Instance_Number_Row {
    std::string number;
    bool held;           // a record may have it
    std::string written; // as the note keeps it
};
std::ostream& operator<<(std::ostream& os, const Instance_Number_Row& r) {
    return os << r.number.substr(0, 24);
}
const Instance_Number_Row instance_number_rows[] = {
    {"2147483647", true, ""},
    {"2147483648", true, ""},
    {"4294967295", true, ""},
    {"4294967296", false, "4294967296"},
    {"9223372036854775808", false, "9223372036854775808"},
    {"99999999999999999999999", false, "99999999999999999999999"},
    {std::string(1000, '7'), false, std::string(40, '7') + "..."},
};

// An instance number past the 4,294,967,295 a record may have refused the whole file, as a
// reference to such a number did. The record is left out and noted by its place in the file, its type
// and its number as written; a reference to such a number (alone or in a list) refers to no record and
// notes its record; the rest of the file reads as written. In order and in chunks on three threads
// alike, after a hundred records more.
BOOST_DATA_TEST_CASE(instance_numbers_past_their_range_leave_out_their_record_and_refer_to_none,
                     bdata::make(instance_number_rows), row) {
    std::string more;
    for (int n = 100; n < 200; ++n)
        more += "#" + std::to_string(n) + "=IFCWALL(#" + std::to_string(n - 1) + ");\n";
    for (const Read_Split& split : read_splits) {
        BOOST_TEST_CONTEXT("in chunks of " << split.chunk) {
            Step_Read_Fixture f;
            const Scoped_Read_Split in_chunks(split);
            const std::string data = "#1=IFCWALL($);\n#" + row.number + "=IFCSLAB('x');\n" + "#3=IFCWALL(#" +
                                     row.number + ");\n#4=IFCWALL((#1,#" + row.number +
                                     ",#1));\n#99=IFCWALL($);\n" + more;
            BOOST_TEST_REQUIRE(f.read_memory(step_file(data)) == 0, error_text());
            BOOST_TEST(f.table.record_count() == (row.held ? 105u : 104u));
            for (const uint32_t n : {1u, 3u, 4u, 99u, 199u})
                BOOST_TEST(f.table.by_number(n) != nullptr, n);
            const Step_Entity* single = f.table.by_number(3);
            const Step_Entity* listed = f.table.by_number(4);
            BOOST_TEST_REQUIRE((single != nullptr && listed != nullptr));
            BOOST_TEST(step_param_at(single->params, 0)->tag == param_reference);
            const Step_Entity* first = f.table.by_number(1);
            BOOST_TEST(f.table.at(listed->get_list_reference_id(0, 0)) == first);
            BOOST_TEST(f.table.at(listed->get_list_reference_id(0, 2)) == first);
            const std::vector<Left_Out_Record> left_out = left_out_records();
            const std::vector<Out_Of_Range_Number> noted = out_of_range_number_records();
            if (row.held) {
                const Step_Entity* slab = f.table.by_number(static_cast<uint32_t>(std::stoul(row.number)));
                BOOST_TEST_REQUIRE(slab != nullptr);
                BOOST_TEST(f.table.at(single->get_reference_id(0)) == slab);
                BOOST_TEST(f.table.at(listed->get_list_reference_id(0, 1)) == slab);
                BOOST_TEST(left_out.empty());
                BOOST_TEST(noted.empty());
                continue;
            }
            BOOST_TEST(f.table.at(single->get_reference_id(0)) == nullptr);
            BOOST_TEST(f.table.at(listed->get_list_reference_id(0, 1)) == nullptr);
            BOOST_TEST_REQUIRE(left_out.size() == 1u);
            BOOST_TEST(left_out[0].record_number == unsigned{first_data_record + 1});
            BOOST_TEST(left_out[0].type_code == IfcSlab);
            BOOST_TEST(left_out[0].written == row.written);
            BOOST_TEST(left_out_record_count() == 1u);
            BOOST_TEST_REQUIRE(noted.size() == 2u);
            for (std::size_t k = 0; k < 2; ++k) {
                BOOST_TEST(noted[k].instance_number == 3u + k);
                BOOST_TEST(noted[k].type_code == IfcWall);
                BOOST_TEST(noted[k].reference);
                BOOST_TEST(noted[k].written == "#" + row.written);
            }
            // No reference to a record never defined is counted for them.
            for (const Ui_Call& call : f.ui.calls())
                BOOST_TEST(call.kind != "error_box", call.text.to_utf8());
        }
    }
    // The next read starts with none.
    Step_Read_Fixture f;
    BOOST_TEST_REQUIRE(f.read_memory(step_file("#1=IFCWALL($);\n")) == 0);
    BOOST_TEST(left_out_records().empty());
    BOOST_TEST(left_out_record_count() == 0u);
}

// Many records left out: the first by their place in the file are kept, the rest counted, in order
// and in chunks alike (the chunks count their records from their own start).
BOOST_AUTO_TEST_CASE(records_left_out_for_their_numbers_are_kept_by_their_place_in_the_file) {
    std::string data;
    const int records = 300;
    for (int n = 1; n <= records; ++n)
        data +=
            "#" + (n % 2 == 0 ? std::to_string(n) : "5" + std::to_string(n) + "000000000") + "=IFCWALL($);\n";
    for (const Read_Split& split : read_splits) {
        BOOST_TEST_CONTEXT("in chunks of " << split.chunk) {
            Step_Read_Fixture f;
            const Scoped_Read_Split in_chunks(split);
            BOOST_TEST_REQUIRE(f.read_memory(step_file(data)) == 0, error_text());
            BOOST_TEST(f.table.record_count() == std::size_t{records / 2});
            const std::vector<Left_Out_Record> left_out = left_out_records();
            BOOST_TEST_REQUIRE(left_out.size() == left_out_records_kept);
            for (std::size_t k = 0; k < left_out.size(); ++k) {
                BOOST_TEST(left_out[k].record_number == first_data_record + 2 * k);
                BOOST_TEST(left_out[k].written == "5" + std::to_string(2 * k + 1) + "000000000");
            }
            BOOST_TEST(left_out_record_count() == std::size_t{records / 2});
        }
    }
}

BOOST_AUTO_TEST_CASE(instance_number_at_the_edge_of_its_range_still_reads) {
    BOOST_TEST_REQUIRE(read_memory(step_file("#4294967295=IFCSLAB('x');\n#1=IFCWALL(#4294967295);\n")) == 0);
    BOOST_TEST(table.by_number(4294967295u) != nullptr);
}

// Control bytes (a NUL, a bell, an escape) are dropped inside a record; between two records they
// made the next one a record of bad format, and the file was refused.
BOOST_AUTO_TEST_CASE(control_bytes_between_records_are_blanks) {
    std::string controls;
    for (char c = 0; c < 9; ++c)
        controls += c;
    controls += "\x0e\x1b\x1f";
    BOOST_TEST_REQUIRE(
        read_memory(step_file("#1=IFCWALL($);\n" + controls + "#2=IFCSLAB('x');" + controls + "\n")) == 0,
        error_text());
    BOOST_TEST(table.by_number(1) != nullptr);
    BOOST_TEST(table.by_number(2) != nullptr);
}

BOOST_AUTO_TEST_CASE(duplicate_number_names_both_the_number_and_the_record) {
    BOOST_TEST(read_memory(step_file("#1=IFCWALL($);\n#1=IFCSLAB('x');\n")) == 2);
    std::string message = error_text();
    BOOST_TEST(contains(message, "#1 is used more than once"), message);
    BOOST_TEST(contains(message, "#1=IFCSLAB('x');"), message);
}

BOOST_AUTO_TEST_CASE(file_cut_before_the_end_of_its_data_fails_as_truncated) {
    std::string whole = step_file("#1=IFCWALL($);\n#2=IFCSLAB(#1);\n");
    for (const char* cut : {"ENDSEC;\nEND-ISO", "#2=IFCSLAB(#1);", "#2=IFCSLAB(#1)"}) {
        Step_Read_Fixture f;
        std::string text = whole.substr(0, whole.rfind(cut));
        if (std::string(cut) == "#2=IFCSLAB(#1)") text += "#2=IFCSLAB(#1)";
        BOOST_TEST(f.read_memory(text) == 2, cut);
        BOOST_TEST(contains(error_text(), "truncated"), cut << ": " << error_text());
    }
    // The end of the file after the data section's ENDSEC; is no cut.
    Step_Read_Fixture g;
    BOOST_TEST(g.read_memory(whole.substr(0, whole.find("END-ISO"))) == 0);
}

BOOST_AUTO_TEST_CASE(missing_header_record_is_read_with_one_warning) {
    std::string text = step_file("#1=IFCWALL($);\n");
    text.erase(text.find("HEADER;\n"), 8);
    BOOST_TEST_REQUIRE(read_memory(text) == 0);
    BOOST_TEST(table.record_count() == 1u);
    // Read on, so not the "cannot be opened" box: one warning box naming what is missing.
    BOOST_TEST(count_of(warnings(), 17) == 0);
    int boxes = 0;
    for (const Ui_Call& call : ui.calls())
        if (call.kind == "error_box" && contains(call.text.to_utf8(), "HEADER")) ++boxes;
    BOOST_TEST(boxes == 1);
    Step_Read_Fixture f;
    BOOST_TEST(f.read_memory(step_file("#1=IFCWALL($);\n")) == 0);
    BOOST_TEST(f.warnings().empty());
}

// A string escape of no character (half of a surrogate pair, a code point past U+10FFFF) was read into
// the model as it stood, invalid UTF-16, without a word. The file is read with U+FFFD in its place,
// and one warning box names the first record that holds one; a file of pairs gets none.
BOOST_AUTO_TEST_CASE(an_escape_of_no_character_reads_as_the_replacement_character_with_one_warning) {
    const auto boxes = [](const Step_Read_Fixture& f) {
        std::vector<std::string> texts;
        for (const Ui_Call& call : f.ui.calls())
            if (call.kind == "error_box") texts.push_back(call.text.to_utf8());
        return texts;
    };
    const struct {
        const char* data;
        std::u16string second; // the string of #2
        int warned_record;     // 0: no warning
    } rows[] = {
        {"#1=IFCWALL('a');\n#2=IFCWALL('x\\X2\\D800\\X0\\y');\n#3=IFCWALL('\\X4\\FFFFFFFF\\X0\\');\n",
         u"x\uFFFDy", first_data_record + 1},
        {"#1=IFCWALL('a');\n#2=IFCWALL('\\X4\\00110000\\X0\\');\n", u"\uFFFD", first_data_record + 1},
        {"#1=IFCWALL('\\X2\\DC00\\X0\\');\n#2=IFCWALL('b');\n", u"b", first_data_record},
        {"#1=IFCWALL('a');\n#2=IFCWALL('\\X2\\D83DDE00\\X0\\\\X4\\0001F600\\X0\\');\n",
         u"\xD83D\xDE00\xD83D\xDE00", 0},
    };
    for (const auto& row : rows) {
        Step_Read_Fixture f;
        BOOST_TEST_CONTEXT(row.data) {
            BOOST_TEST_REQUIRE(f.read_memory(step_file(row.data)) == 0);
            BOOST_TEST(f.table.record_count() == (std::string(row.data).find("#3=") != std::string::npos ? 3u : 2u));
            const Step_Entity* second = f.table.by_number(2);
            BOOST_TEST_REQUIRE(second != nullptr);
            BOOST_TEST((UnicodeString(second->get_string_ptr(0)) == UnicodeString(row.second)));
            BOOST_TEST(f.warnings().empty());
            const std::vector<std::string> shown = boxes(f);
            if (row.warned_record == 0) {
                BOOST_TEST(shown.empty());
            } else {
                BOOST_TEST_REQUIRE(shown.size() == 1u);
                BOOST_TEST(contains(shown[0], "record " + std::to_string(row.warned_record) + " "), shown[0]);
                BOOST_TEST(contains(shown[0], "U+FFFD"), shown[0]);
                BOOST_TEST(contains(shown[0], "memory.ifc"), shown[0]);
            }
        }
    }
}

// A real with no digit before its point (".111"), an exponent without digits ("1E") or without a
// point before it ("1E3") is no STEP real, yet they were read without a word. They still read as
// the number they most likely mean (a writer that leaves the digit out must not lose a product),
// and one warning names the first record, by its number and its "#n"; strict reals give none.
struct Loose_Number_Row {
    const char* name;
    std::string second; // the list of #2's point
    double first_value; // the first coordinate of #2
    int warned_record;  // 0: no warning
};
std::ostream& operator<<(std::ostream& os, const Loose_Number_Row& r) {
    return os << r.name;
}
const Loose_Number_Row loose_number_rows[] = {
    {"leading point", "(.111,2.,3.)", 0.111, first_data_record + 1},
    {"negative leading point", "(-.5,2.,3.)", -0.5, first_data_record + 1},
    {"exponent without digits", "(1E,2.,3.)", 1.0, first_data_record + 1},
    {"exponent with a sign only", "(2.5E+,2.,3.)", 2.5, first_data_record + 1},
    {"exponent without a point", "(1E3,2.,3.)", 1000.0, first_data_record + 1},
    {"leading point and exponent", "(-.25E1,2.,3.)", -2.5, first_data_record + 1},
    {"long leading point", "(." + std::string(3000, '0') + "1E3000,2.,3.)", 0.1, first_data_record + 1},
    {"long exponent without digits", "(1." + std::string(3000, '0') + "E,2.,3.)", 1.0, first_data_record + 1},
    {"strict", "(0.111,1.E3,-2.5E-1)", 0.111, 0},
    {"long strict", "(0." + std::string(3000, '0') + "1E3001,1.E3,-2.5E-1)", 1.0, 0},
};

BOOST_DATA_TEST_CASE(a_real_not_written_as_step_writes_it_reads_with_one_warning_naming_the_record,
                     bdata::make(loose_number_rows), row) {
    Step_Read_Fixture f;
    const std::string data = "#1=IFCCARTESIANPOINT((1.,2.,3.));\n#2=IFCCARTESIANPOINT(" + row.second +
                             ");\n#3=IFCCARTESIANPOINT((.5,0.,0.));\n";
    BOOST_TEST_REQUIRE(f.read_memory(step_file(data)) == 0);
    BOOST_TEST(f.table.record_count() == 3u);
    const Step_Entity* second = f.table.by_number(2);
    BOOST_TEST_REQUIRE(second != nullptr);
    BOOST_TEST(second->get_list_real(0, 0) == row.first_value, boost::test_tools::tolerance(1e-15));
    BOOST_TEST(f.table.by_number(3)->get_list_real(0, 0) == 0.5);
    std::vector<std::string> shown;
    for (const Ui_Call& call : f.ui.calls())
        if (call.kind == "error_box") shown.push_back(call.text.to_utf8());
    // #3 holds one as well: the warning names the first record all the same.
    const int warned = row.warned_record != 0 ? row.warned_record : first_data_record + 2;
    const std::string instance = row.warned_record != 0 ? "#2" : "#3";
    BOOST_TEST_REQUIRE(shown.size() == 1u);
    BOOST_TEST(contains(shown[0], "Record " + std::to_string(warned) + " (" + instance + ")"), shown[0]);
    BOOST_TEST(contains(shown[0], "memory.ifc"), shown[0]);
}

// Read in chunks, a chunk's records were numbered from the chunk's start: the warning named
// "Record 1" of whichever chunk held such a real, not the file's first record with one. Read in
// order and in chunks of 64 bytes by three threads, it names the same record, #150 of 300.
BOOST_AUTO_TEST_CASE(a_loose_real_read_in_chunks_is_named_by_its_record_in_the_file) {
    std::string data;
    for (int n = 1; n <= 300; ++n)
        data += "#" + std::to_string(n) + "=IFCCARTESIANPOINT((" + (n == 150 || n == 250 ? ".5" : "0.5") +
                ",2.,3.));\n";
    for (const Read_Split& split : read_splits) {
        BOOST_TEST_CONTEXT("in chunks of " << split.chunk) {
            Step_Read_Fixture f;
            const Scoped_Read_Split in_chunks(split);
            BOOST_TEST_REQUIRE(f.read_memory(step_file(data)) == 0);
            if (split.chunk != 0) BOOST_TEST(step_read_chunks() > 1u);
            std::vector<std::string> shown;
            for (const Ui_Call& call : f.ui.calls())
                if (call.kind == "error_box") shown.push_back(call.text.to_utf8());
            BOOST_TEST_REQUIRE(shown.size() == 1u);
            BOOST_TEST(contains(shown[0], "Record " + std::to_string(first_data_record + 149) + " (#150)"),
                       shown[0]);
        }
    }
}

BOOST_AUTO_TEST_CASE(strict_reals_give_no_warning) {
    BOOST_TEST_REQUIRE(read_memory(step_file("#1=IFCCARTESIANPOINT((0.5,-1.E-3,2.,12,-0.,1.5E+2));\n")) == 0);
    for (const Ui_Call& call : ui.calls())
        BOOST_TEST(call.kind != "error_box", call.text.to_utf8());
    BOOST_TEST(table.by_number(1)->get_list_real(0, 5) == 150.0);
}

// A reference to a record the file never defines was left unset without a word. The file is read
// (the reference unset, as before), and one warning gives the count of such records and the first
// five of their numbers as written; a file whose references all find their records gets none.
BOOST_AUTO_TEST_CASE(references_to_records_never_defined_are_counted_in_one_warning) {
    const struct {
        const char* data;
        const char* named; // "": no warning
    } rows[] = {
        {"#1=IFCWALL(#999);\n#2=IFCWALL(#1);\n", "refers to 1 records it never defines (#999)"},
        {"#5=IFCWALL((#30,#7,#20));\n#7=IFCWALL(#10);\n#8=IFCWALL(#40,#50,#60,#70);\n",
         "refers to 7 records it never defines (#10, #20, #30, #40, #50, ...)"},
        {"#1=IFCWALL(#2);\n#2=IFCWALL(#1);\n#3=IFCWALL($);\n", ""},
    };
    // Read in order, and in chunks of 64 bytes by three threads after a hundred records more.
    std::string more;
    for (int n = 100; n < 200; ++n)
        more += "#" + std::to_string(n) + "=IFCWALL(#" + std::to_string(n - 1) + ");\n";
    for (const Read_Split& split : read_splits)
        for (const auto& row : rows) {
            Step_Read_Fixture f;
            const Scoped_Read_Split in_chunks(split);
            BOOST_TEST_CONTEXT(row.data << " in chunks of " << split.chunk) {
                // #99 is defined in every row that names it.
                const std::string data =
                    std::string(row.data) + (split.chunk == 0 ? "" : "#99=IFCWALL($);\n" + more);
                BOOST_TEST_REQUIRE(f.read_memory(step_file(data)) == 0);
                std::vector<std::string> shown;
                for (const Ui_Call& call : f.ui.calls())
                    if (call.kind == "error_box") shown.push_back(call.text.to_utf8());
                if (std::string(row.named).empty()) {
                    BOOST_TEST(shown.empty());
                    continue;
                }
                BOOST_TEST_REQUIRE(shown.size() == 1u);
                BOOST_TEST(contains(shown[0], row.named), shown[0]);
                BOOST_TEST(contains(shown[0], "memory.ifc"), shown[0]);
            }
        }
}

// A string past 16 MiB failed the whole file, though a real model may carry one (an embedded
// texture, a long description): a string is bounded by the input that holds it. Read from memory
// and from a file in pieces (where the string runs over many of them), plain and with escapes.
BOOST_AUTO_TEST_CASE(a_string_longer_than_16_mib_reads_whole) {
    const std::size_t long_bytes = (std::size_t{1} << 24) + 10;
    const struct {
        std::string body;   // between the quotes
        std::size_t length; // characters it decodes to
        char16_t last;      // its last character
    } rows[] = {
        {std::string(long_bytes, 'a'), long_bytes, u'a'},
        {std::string(long_bytes, 'b') + R"(''\\\X2\00E9\X0\)", long_bytes + 3, u'\u00E9'},
    };
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tessaline-long-string";
    std::filesystem::create_directories(folder);
    for (const auto& row : rows) {
        const std::string text =
            step_file("#1=IFCWALL($);\n#2=IFCWALL('" + row.body + "');\n#3=IFCWALL($);\n");
        for (const bool from_file : {false, true}) {
            BOOST_TEST_CONTEXT(row.length << (from_file ? " from a file" : " from memory")) {
                Step_Read_Fixture f;
                int result;
                if (from_file) {
                    const std::filesystem::path path = folder / "long.ifc";
                    std::ofstream(path, std::ios::binary) << text;
                    result = f.read_path(path.string());
                } else {
                    result = f.read_memory(text);
                }
                BOOST_TEST_REQUIRE(result == 0, error_text().substr(0, 300));
                BOOST_TEST(f.table.record_count() == 3u);
                const Step_Entity* wall = f.table.by_number(2);
                BOOST_TEST_REQUIRE(wall != nullptr);
                const std::u16string_view value(wall->get_string_ptr(0));
                BOOST_TEST(value.size() == row.length);
                BOOST_TEST_REQUIRE(!value.empty());
                BOOST_TEST((value.back() == row.last));
            }
        }
    }
    std::filesystem::remove_all(folder);
}

BOOST_AUTO_TEST_CASE(record_longer_than_its_bound_stops_where_the_bound_is) {
    std::string text = "1=IFCCARTESIANPOINTLIST3D((" + std::string(5000, '1') + "));#2=IFCWALL($);";
    Ifc_File f;
    Ifc_Buffered_File input;
    input.open(f, text.data(), text.size());
    input.set_bounds(1000, 100);
    std::string record;
    BOOST_TEST(input.read_record(record) == step_record_too_long);
    BOOST_TEST(record.size() < 1100u);
    std::string with_string = "1=IFCWALL('" + std::string(500, 'x') + "');";
    Ifc_Buffered_File input2;
    input2.open(f, with_string.data(), with_string.size());
    input2.set_bounds(1000, 100);
    BOOST_TEST(input2.read_record(record) == step_record_string_too_long);
}

struct Bounded_Parse : Step_Read_Fixture {
    Bounded_Parse() {
        reset_step_id_map();
        clear_step_error_text();
    }
    ~Bounded_Parse() { free_step_id_map(); }
    const Step_Entity* parse(Step_Parser& parser, const std::string& record) {
        Ifc_File f;
        Ifc_Buffered_File input;
        input.open(f, record.data(), record.size());
        holder.record = nullptr;
        holder.record_number = 1;
        if (input.read_record(holder.text) == step_record_entity) holder.record = new_step_record();
        return parser.parse_entity_record(holder);
    }
    Make_Entity holder;
};

BOOST_AUTO_TEST_CASE(list_longer_than_its_bound_fails_before_it_is_stored) {
    Bounded_Parse p;
    Step_Parser parser(10, 100);
    BOOST_TEST(p.parse(parser, "#1=IFCCARTESIANPOINTLIST3D(((1,2,3),(4,5,6),(7,8,9),(1,2,3)));") != nullptr);
    BOOST_TEST(p.parse(parser, "#2=IFCINDEXEDPOLYCURVE((1,2,3,4,5,6,7,8,9,10,11));") == nullptr);
    BOOST_TEST(contains(error_text(), "holds more than 16,777,216 items"), error_text());
    BOOST_TEST(contains(error_text(), "#2=IFCINDEXEDPOLYCURVE((1,2,3"), error_text());
}

BOOST_AUTO_TEST_CASE(record_with_too_many_values_fails_although_each_list_is_short) {
    Bounded_Parse p;
    Step_Parser parser(10, 20);
    std::string lists;
    for (int i = 0; i < 8; ++i)
        lists += std::string(i ? "," : "") + "(1,2,3)";
    BOOST_TEST(p.parse(parser, "#1=IFCCARTESIANPOINTLIST3D((" + lists + "));") == nullptr);
    BOOST_TEST(contains(error_text(), "33,554,432 values"), error_text());
}

BOOST_AUTO_TEST_CASE(after_a_failed_read_a_good_file_reads_whole) {
    BOOST_TEST(read_memory(step_file("#1=IFCCARTESIANPOINT((1.,0.,0.));\n#2=IFCCARTESIANPOINT((1.,#);\n")) ==
               2);
    release_step_storage();
    table.release();
    BOOST_TEST_REQUIRE(read_memory(step_file("#1=IFCWALL('w');\n#2=IFCSLAB(#1);\n")) == 0);
    BOOST_TEST(step_error_text().is_empty());
    BOOST_TEST(table.record_count() == 2u);
    BOOST_TEST(UnicodeString(table.by_number(1)->get_string_ptr(0)) == UnicodeString(u"w"));
}

BOOST_AUTO_TEST_SUITE_END()

// The pre-pass reads the first records again before the reader does: it must not say
// anything about them, or the user hears of one fault twice.
BOOST_AUTO_TEST_CASE(coordinate_prepass_is_silent_about_broken_strings) {
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    std::random_device rd;
    auto path =
        std::filesystem::temp_directory_path() / ("tessaline-bad-input-" + std::to_string(rd()) + ".ifc");
    std::ofstream(path, std::ios::binary)
        << step_file("#1=IFCWALL('a\\X2\\00E9');\n#2=IFCCARTESIANPOINT((1.,2.,3.));\n");
    clear_step_error_text();
    find_coordinate_offset(UnicodeString::from_utf8(path.string()));
    std::filesystem::remove(path);
    release_step_storage();
    BOOST_TEST(ui.calls().empty());
    BOOST_TEST(step_error_text().is_empty());
}

} // namespace
