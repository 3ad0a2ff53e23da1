#include "step_test_support.h"

#include "core/hashes.h"
#include "step/generated/ifc_entity_types.h"
#include "step/ifc_buffered_file.h"
#include "step/ifc_type_registry.h"
#include "step/step_id_map.h"
#include "step/step_parser.h"
#include "step/step_reader_state.h"
#include "step/step_value_tables.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

struct Parse_Fixture : Step_Read_Fixture {
    Parse_Fixture() {
        reset_step_id_map();
        clear_step_error_text();
    }
    ~Parse_Fixture() { free_step_id_map(); }

    // Parses one record as the reader would prepare it.
    const Step_Entity* parse(const std::string& record) {
        Ifc_File f;
        f.path = u"memory.ifc";
        Ifc_Buffered_File input;
        input.open(f, record.data(), record.size());
        holder.record = nullptr;
        if (input.read_record(holder.text) == step_record_entity) holder.record = new_step_record();
        return parser.parse_entity_record(holder);
    }
    // The only parameter of a one-parameter record.
    const Step_Param& only(const std::string& value) {
        const Step_Entity* r = parse("#1=IFCPROPERTYSINGLEVALUE(" + value + ");");
        BOOST_TEST_REQUIRE(r);
        BOOST_TEST_REQUIRE(r->param_count() == 1u);
        return *step_param_at(r->params, 0);
    }

    Step_Parser parser;
    Make_Entity holder;
};

BOOST_FIXTURE_TEST_SUITE(step_parser, Parse_Fixture)

// The memo of type names gives what the vocabulary gives, also for names that share a slot (same
// length, last and middle letter) met in turns, names it does not keep (too long, empty), unknown
// names and names in small letters.
BOOST_AUTO_TEST_CASE(type_memo_gives_the_vocabulary_type) {
    const std::string long_name = "IFC" + std::string(60, 'X');
    const std::string names[] = {"IFCWALL", "IFCWOLL", "IFCWALL",   "ifcwall", "IFCCARTESIANPOINT",
                                 "IFCSLAB", "IFCCARTESIANPOINT", "", long_name, "IFCWALL",
                                 "IFCWOLL", "IFCDOOR", "IFCDOOR",   "IFCPROJECT"};
    Step_Type_Memo memo;
    for (int round = 0; round < 3; ++round)
        for (const std::string& name : names)
            BOOST_TEST(memo.find(name) == static_cast<int>(find_ifc_type(name)), name << " round " << round);
    BOOST_TEST(memo.find("IFCWALL") != static_cast<int>(ifc_unknown_type));
    BOOST_TEST(memo.find("IFCWOLL") == static_cast<int>(ifc_unknown_type));
}

// The same for the names of typed values: their parameter kind and value type, as the tables give.
BOOST_AUTO_TEST_CASE(value_memo_gives_the_tables_kind_and_value_type) {
    const std::string long_name = "IFC" + std::string(60, 'X');
    const std::string names[] = {"IFCLABEL", "IFCLOBEL",       "IFCLABEL",   "ifclabel",        "IFCLENGTHMEASURE",
                                 "IFCREAL",  "IFCLENGTHMEASURE", "",         long_name,         "IFCLABEL",
                                 "IFCTEXT",  "IFCTEXT",        "IFCBOOLEAN", "IFCSOMETHINGENUM", "IFCCOUNTMEASURE"};
    Step_Value_Memo memo;
    for (int round = 0; round < 3; ++round)
        for (const std::string& name : names) {
            const Step_Value_Memo::Found found = memo.find(name);
            BOOST_TEST(found.kind == param_type_by_name(name), name << " round " << round);
            BOOST_TEST(found.value_type == static_cast<int>(value_type_by_name(name)), name << " round " << round);
        }
}

// Numbers and references of every form read alike whichever way the parser takes them: a real
// is the value parse_real gives its text, bit for bit (the parser reads the commonest forms as
// it passes their digits), an integer its value, and a reference of any length its number's id.
BOOST_AUTO_TEST_CASE(numbers_read_as_parse_real_reads_their_text) {
    const char* const reals[] = {"0.", ".5", "1.5", "1.", "00012.50", "0.1000000", "273.15",
                                 "1234567890.1234567", "12345678901.1234567", "0.00000000000000001",
                                 "99999999999999999.", "999999999999999999.", "3.14159265358979323846",
                                 "1.E5", "2.5E-3", "7e2", "1.7976931348623157E308", "4.9E-324",
                                 "2.40000955760479E-1", "1.5E+3", "1E", "1.E-", "0.E5", "1.0E-400",
                                 "12345678901234567E5", "123456789012345678E-5", "1.23456789012345678E2",
                                 "0.000000000000000000001E21", "9E-99999"};
    for (const char* text : reals) {
        const Step_Entity* r = parse(std::string("#1=IFCWALL(") + text + ",-" + text + ");");
        BOOST_TEST_REQUIRE(r, text);
        for (int sign = 0; sign < 2; ++sign) {
            const std::string signed_text = (sign ? "-" : "") + std::string(text);
            double want = 0.0;
            parse_real(signed_text.data(), signed_text.size(), want);
            const Step_Param* got = step_param_at(r->params, static_cast<uint32_t>(sign));
            BOOST_TEST(int(got->tag) == int(param_real), signed_text);
            BOOST_TEST(std::memcmp(&got->payload.real, &want, sizeof want) == 0, signed_text);
        }
    }
    const Step_Entity* r = parse("#2=IFCWALL(0,-0,7,-2147483648,2147483647,000123,#123456789,#1234567890,"
                                 "#4294967295,#5);");
    BOOST_TEST_REQUIRE(r);
    BOOST_TEST_REQUIRE(r->param_count() == 10u);
    const int integers[] = {0, 0, 7, -2147483647 - 1, 2147483647, 123};
    for (uint32_t i = 0; i < 6; ++i)
        BOOST_TEST(r->get_integer(i) == integers[i], "parameter " << i);
    // #1 (the records above) and #2 were seen first; then each reference in turn.
    for (uint32_t i = 6; i < 10; ++i)
        BOOST_TEST(r->get_reference_id(i) == static_cast<int>(i - 3), "parameter " << i);
    for (const char* bad : {"#1=IFCWALL(#12.5);", "#1=IFCWALL(#12E3);"}) {
        clear_step_error_text();
        BOOST_TEST(!parse(bad), bad);
        BOOST_TEST(!step_error_text().is_empty(), bad);
    }
    // A number past its kind's range is a real that is no number, and the record reads.
    for (const char* beyond : {"2147483648", "-2147483649", "1.E400", "5E99999"}) {
        clear_step_error_text();
        const Step_Entity* wall = parse(std::string("#1=IFCWALL(") + beyond + ",2);");
        BOOST_TEST_REQUIRE(wall, beyond);
        BOOST_TEST(int(step_param_at(wall->params, 0)->tag) == int(param_real), beyond);
        BOOST_TEST(std::isnan(wall->get_real(0)), beyond);
        BOOST_TEST(wall->get_integer(1) == 2, beyond);
        BOOST_TEST(step_error_text().is_empty(), beyond);
    }
}

BOOST_AUTO_TEST_CASE(every_kind_of_parameter_gets_its_tag) {
    const Step_Entity* r = parse("#12=IFCWALL('a',$,*,#7,.T.,1.5E-3,-2,(1,2),\"0A1\");");
    BOOST_TEST_REQUIRE(r);
    BOOST_TEST(uint32_t(r->number) == 12u);
    BOOST_TEST(int(r->type_code) == int(IfcWall));
    BOOST_TEST_REQUIRE(r->param_count() == 9u);
    const int tags[] = {3, 0, 7, 6, 8, 2, 1, 5, 17};
    for (uint32_t i = 0; i < 9; ++i)
        BOOST_TEST(step_param_at(r->params, i)->tag == tags[i], "parameter " << i);
    BOOST_TEST(UnicodeString(r->get_string_ptr(0)) == UnicodeString(u"a"));
    BOOST_TEST(r->get_enum(4) == 1);
    BOOST_TEST(r->get_real(5) == 1.5e-3);
    BOOST_TEST(r->get_integer(6) == -2);
    BOOST_TEST(r->list_count(7) == 2u);
    const Step_Param* binary = step_param_at(r->params, 8);
    BOOST_TEST(binary->binary_length() == 1u);
    BOOST_TEST(binary->binary_data()[0] == 0xA1);
    // #12 was seen first, #7 second.
    BOOST_TEST(uint32_t(r->id) == 1u);
    BOOST_TEST(r->get_reference_id(3) == 2);
}

struct Held_Row {
    const char* record;
    const char* want; // describe_params of its parameters
};
std::ostream& operator<<(std::ostream& os, const Held_Row& r) {
    return os << r.record;
}

// Lists and binaries keep their counts apart from the parameters that hold them: lists side by side
// at every depth, empty ones among them, binaries of every length in a list and beside one, and bare
// numbers beside lists of parameters; each reads back whole, whatever was stored after it.
const Held_Row held_rows[] = {
    {"#1=IFCWALL((),(()),((),()),$);", "(5/0:(),5/0:(5/0:(),),5/0:(5/0:(),5/0:(),),0/0:0,)"},
    {"#1=IFCWALL((\"0\",\"0A1\",\"0FF00AB\"),\"0\",(#3,#4),((1.5,2.5),(7,8,9)));",
     "(5/0:(17/0:bin0,17/0:bin1,17/0:bin3,),17/0:bin0,5/0:(6/0:2,6/0:3,),"
     "5/0:(5/0:(2/0:1.5,2/0:2.5,),5/0:(1/0:7,1/0:8,1/0:9,),),)"},
    {"#1=IFCWALL(('a',(),'b',('c',(#3)),IFCLABEL('d')),'e');",
     "(5/0:(3/0:'a',5/0:(),3/0:'b',5/0:(3/0:'c',5/0:(6/0:2,),),3/49:'d',),3/0:'e',)"},
    {"#1=IFCWALL((1,2.5,#3,$,*,.T.),IFCCOMPLEXNUMBER((1.,2.)),());",
     "(5/0:(1/0:1,2/0:2.5,6/0:2,0/0:0,7/0:0,8/0:1,),27/12:(2/0:1,2/0:2,),5/0:(),)"},
};

BOOST_DATA_TEST_CASE(lists_and_binaries_read_back_whole_beside_each_other, bdata::make(held_rows), row) {
    const Step_Entity* r = parse(row.record);
    BOOST_TEST_REQUIRE(r);
    std::string got;
    describe_params(r->params, got);
    BOOST_TEST(got == row.want);
    // The bytes of every binary, in a list or not.
    const auto check_binary = [](const Step_Param& p) {
        const std::vector<uint8_t> want = p.binary_length() == 3   ? std::vector<uint8_t>{0xFF, 0x00, 0xAB}
                                          : p.binary_length() == 1 ? std::vector<uint8_t>{0xA1}
                                                                   : std::vector<uint8_t>{};
        const std::vector<uint8_t> got(p.binary_data(), p.binary_data() + p.binary_length());
        BOOST_TEST((got == want), "a binary of " << p.binary_length() << " bytes");
    };
    for (uint32_t i = 0; i < r->param_count(); ++i) {
        const Step_Param& p = *step_param_at(r->params, i);
        if (p.tag == param_binary) check_binary(p);
        for (uint32_t k = 0; k < p.list_size(); ++k)
            if (p.item(k)->tag == param_binary) check_binary(*p.item(k));
    }
}

struct Typed_Row {
    const char* text;
    int tag;
    double real;
    int value_type;
};
std::ostream& operator<<(std::ostream& os, const Typed_Row& r) {
    return os << r.text;
}

const Typed_Row typed_rows[] = {
    {"IFCLENGTHMEASURE(2.5)", 9, 2.5, 51},
    {"IFCREAL(3)", 2, 3.0, -1},
    {"IFCCOUNTMEASURE(2.9)", 1, 2.0, 15},
    {"IFCCOUNTMEASURE(-2.9)", 1, -2.0, 15},
    {"IFCCOUNTMEASURE(4)", 1, 4.0, 15},
    {"IFCCOUNTMEASURE(1.E300)", 1, 2147483647.0, 15},
    {"IFCINTEGER(7)", 1, 7.0, 44},
    {"IFCPOSITIVELENGTHMEASURE(1.5)", 9, 1.5, -1},
    // A measure written without a point still reads as its number.
    {"IFCLENGTHMEASURE(3)", 9, 3.0, 51},
    {"IFCSOMETHINGNEW(2)", 1, 2.0, 0},
    // A number under a text or list kind is kept as a number, never read as a pointer.
    {"IFCTEXT(5)", 1, 5.0, -1},
    {"IFCCOMPLEXNUMBER(2.5)", 2, 2.5, -1},
};

BOOST_DATA_TEST_CASE(typed_values_get_their_kind_and_value_type, bdata::make(typed_rows), row) {
    const Step_Param& p = only(row.text);
    BOOST_TEST(p.tag == row.tag);
    Step_Entity e;
    e.params = {const_cast<Step_Param*>(&p), 1};
    BOOST_TEST(e.get_real(0) == row.real);
    if (row.value_type >= 0) BOOST_TEST(p.value_type == row.value_type);
}

BOOST_AUTO_TEST_CASE(typed_booleans_and_logicals) {
    BOOST_TEST(only("IFCBOOLEAN(.U.)").tag == 4);
    BOOST_TEST(only("IFCBOOLEAN(.U.)").payload.byte == 1);
    BOOST_TEST(only("IFCBOOLEAN(.F.)").payload.byte == 0);
    BOOST_TEST(only("IFCBOOLEAN(.T.)").value_type == 9);
    BOOST_TEST(only("IFCLOGICAL(.U.)").tag == 106);
    BOOST_TEST(only("IFCLOGICAL(.U.)").payload.byte == 2);
    BOOST_TEST(only("IFCLOGICAL(.U.)").value_type == 57);
}

BOOST_AUTO_TEST_CASE(typed_strings_keep_their_value_type) {
    const Step_Param& p = only("IFCLABEL('x')");
    BOOST_TEST(p.tag == 3);
    BOOST_TEST(p.value_type == 49);
    BOOST_TEST(UnicodeString(p.string()) == UnicodeString(u"x"));
}

// Every string parameter carries the hash its text has in the model's string pool: plain, escaped,
// typed, in a list, a string met again (found in the parser's cache), and a string kept shorter at a
// zero none (0); a parameter set by hand has none until it is given one.
BOOST_AUTO_TEST_CASE(string_parameters_carry_the_pool_hash_of_their_text) {
    const std::string values[] = {"'Wall'", "'\\X2\\00E9\\X0\\t\\S\\i'", "IFCLABEL('x')", "IFCTEXT('It''s')",
                                  "'Wall'", "'2HKbFFsRX6IPcMg2L_82jY'"};
    for (const std::string& value : values) {
        const Step_Param& p = only(value);
        BOOST_TEST_REQUIRE(p.tag == param_string, value);
        BOOST_TEST(p.string_pool_hash() == hash64_wstr(p.string()), value);
    }
    const Step_Entity* r = parse("#1=IFCPROPERTYLISTVALUE(('a','bb',IFCLABEL('ccc')),'d');");
    BOOST_TEST_REQUIRE(r);
    const Step_Param* list = step_param_at(r->params, 0);
    BOOST_TEST_REQUIRE(list->list_size() == 3u);
    for (uint32_t j = 0; j < 3; ++j)
        BOOST_TEST(list->item(j)->string_pool_hash() == hash64_wstr(list->item(j)->string()), j);
    BOOST_TEST(step_param_at(r->params, 1)->string_pool_hash() == hash64_wstr(u"d"));
    const Step_Param& zero = only("'ab\\X2\\0000\\X0\\cd'");
    BOOST_TEST(UnicodeString(zero.string()) == UnicodeString(u"ab"));
    BOOST_TEST(zero.string_pool_hash() == 0u);
    BOOST_TEST(only("12").string_pool_hash() == 0u);
    Step_Param by_hand = list->item(1)[0];
    by_hand.set_string(u"other");
    BOOST_TEST(by_hand.string_pool_hash() == 0u);
}

BOOST_AUTO_TEST_CASE(typed_lists_are_lists) {
    const Step_Param& p = only("IFCCOMPLEXNUMBER((1.,2.))");
    BOOST_TEST(p.tag == 27);
    BOOST_TEST(p.list_size() == 2u);
    // A list under a scalar kind is kept as a plain list, never read as a number.
    const Step_Param& q = only("IFCLENGTHMEASURE((1.,2.))");
    BOOST_TEST(q.tag == 5);
    BOOST_TEST(q.list_size() == 2u);
}

BOOST_AUTO_TEST_CASE(enum_select_values_read_their_literal) {
    const Step_Param& p = only("IFCSURFACESIDEENUM(.BOTH.)");
    BOOST_TEST(p.tag == 8);
    BOOST_TEST(int(p.payload.enumeration) == int(find_ifc_enum("BOTH")));
}

BOOST_AUTO_TEST_CASE(empty_or_unfitting_typed_values_add_nothing) {
    for (const char* text :
         {"#1=IFCPROPERTYSINGLEVALUE(IFCLABEL($));", "#1=IFCPROPERTYSINGLEVALUE(IFCLABEL(.X.));"}) {
        const Step_Entity* r = parse(text);
        BOOST_TEST_REQUIRE(r);
        BOOST_TEST(r->param_count() == 0u, text);
    }
}

BOOST_AUTO_TEST_CASE(unknown_literal_reads_as_no_literal) {
    const Step_Entity* r = parse("#1=IFCWALL(.NOSUCHLITERAL.);");
    BOOST_TEST_REQUIRE(r);
    BOOST_TEST(r->get_enum(0) == -1);
}

BOOST_AUTO_TEST_CASE(blanks_and_comments_inside_long_runs_are_dropped) {
    for (std::size_t k = 0; k < 24; ++k) {
        std::string name = "IFCCARTESIANPOINTLIST3D";
        std::string record =
            "#7=" + name.substr(0, k) + (k % 2 ? " " : "/**/") + name.substr(k) + "(((1.,2.,3.)));";
        const Step_Entity* r = parse(record);
        BOOST_TEST_REQUIRE(r, record);
        BOOST_TEST(r->list_count(0) == 1u);
    }
}

BOOST_AUTO_TEST_CASE(lower_case_entity_names_are_found) {
    const Step_Entity* r = parse("#3=ifcwall($);");
    BOOST_TEST_REQUIRE(r);
    BOOST_TEST(int(r->type_code) == int(IfcWall));
}

BOOST_AUTO_TEST_CASE(values_without_comma_become_two_parameters) {
    const Step_Entity* r = parse("#3=IFCWALL($$);");
    BOOST_TEST_REQUIRE(r);
    BOOST_TEST(r->param_count() == 2u);
}

struct Bad_Row {
    const char* record;
    const char* message_start;
};
std::ostream& operator<<(std::ostream& os, const Bad_Row& r) {
    return os << r.record;
}

const Bad_Row bad_rows[] = {
    {"#1=IFCNOSUCHTHING(1);", "Unknown entity: #1=IFCNOSUCHTHING(1);"},
    {"#1=(IFCWALL(1)IFCSLAB(2));", "Expected an entity name: "},
    {"#1 IFCWALL(1);", "Expected an entity name: "},
    {"#=IFCWALL(1);", "Expected an entity name: "},
    {"#1=IFCWALL(IFCLABEL(#5));", "Cannot read the parameter list: "},
    {"#1=IFCWALL((1,2);", "Cannot read the parameter list: "},
    {"#1=IFCWALL(1,2", "Cannot read the parameter list: "},
    {"#1=IFCWALL(#);", "Cannot read the parameter list: "},
    {"#1=IFCWALL(#-4);", "Cannot read the parameter list: "},
    {"#1=IFCWALL(..);", "Cannot read the parameter list: "},
};

BOOST_DATA_TEST_CASE(syntax_errors_fail_the_record_with_a_message, bdata::make(bad_rows), row) {
    BOOST_TEST(parse(row.record) == nullptr);
    std::string message = step_error_text().to_utf8();
    BOOST_TEST(message.rfind(row.message_start, 0) == 0, message);
}

// Beyond the instance numbers, and beyond 2^64 (which the digits must not wrap round to #70): a
// reference to no record (id 0), alone or in a list, the record read and noted with the reference
// as written.
BOOST_AUTO_TEST_CASE(references_past_the_instance_numbers_refer_to_no_record) {
    const struct {
        const char* record;
        const char* written;
    } rows[] = {{"#1=IFCWALL(#70,#4294967296);", "#4294967296"},
                {"#1=IFCWALL(#70,#99999999999);", "#99999999999"},
                {"#1=IFCWALL(#70,(#70,#18446744073709551686));", "#18446744073709551686"}};
    for (const auto& row : rows) {
        clear_step_error_text();
        const Step_Entity* r = parse(row.record);
        BOOST_TEST_REQUIRE(r, row.record);
        BOOST_TEST(step_error_text().is_empty(), row.record);
        const int32_t seventy = r->get_reference_id(0);
        BOOST_TEST(seventy != 0);
        const int32_t beyond = step_param_at(r->params, 1)->holds_list() ? r->get_list_reference_id(1, 1)
                                                                         : r->get_reference_id(1);
        BOOST_TEST(beyond == 0, row.record);
        if (step_param_at(r->params, 1)->holds_list()) BOOST_TEST(r->get_list_reference_id(1, 0) == seventy);
        const std::vector<Out_Of_Range_Number> noted = out_of_range_number_records();
        BOOST_TEST_REQUIRE(noted.size() == 1u, row.record);
        BOOST_TEST(noted[0].reference);
        BOOST_TEST(noted[0].written == row.written);
    }
}

BOOST_AUTO_TEST_CASE(only_the_first_message_is_kept) {
    parse("#1=IFCNOSUCHTHING(1);");
    parse("#2=IFCWALL(IFCLABEL(#5));");
    BOOST_TEST(step_error_text().to_utf8() == "Unknown entity: #1=IFCNOSUCHTHING(1);");
}

BOOST_AUTO_TEST_CASE(message_text_shows_the_strings_of_the_record_decoded) {
    parse("#1=IFCNOSUCHTHING('caf\\X2\\00E9\\X0\\',1);");
    BOOST_TEST(step_error_text().to_utf8() == "Unknown entity: #1=IFCNOSUCHTHING('caf\u00e9',1);");
}

BOOST_AUTO_TEST_CASE(deep_nesting_fails_instead_of_recursing) {
    std::string deep = "#1=IFCWALL(" + std::string(100000, '(') + std::string(100000, ')') + ");";
    BOOST_TEST(parse(deep) == nullptr);
    // Said so, where it read as any syntax error.
    const std::string message = step_error_text().to_utf8();
    BOOST_TEST(message.starts_with("Lists of record "), message.substr(0, 80));
    std::string fine = "#1=IFCWALL(" + std::string(50, '(') + "1" + std::string(50, ')') + ");";
    const Step_Entity* r = parse(fine);
    BOOST_TEST_REQUIRE(r);
    BOOST_TEST(r->list_count(0) == 1u);
}

// The values of a parameter list as text, nested lists in brackets: what two parses that read alike
// give alike.
std::string param_text(const Step_Param& p);
std::string params_text(const Step_Param_List& list) {
    std::string out = "(";
    for (uint32_t i = 0; i < list.count; ++i)
        out += param_text(list.items[i]) + ",";
    return out + ")";
}
// The items of a list through item(), which reads a list of bare numbers too.
std::string param_text(const Step_Param& p) {
    std::string out = std::to_string(p.tag) + ":";
    if (is_list_tag(p.tag)) {
        out += "(";
        for (uint32_t k = 0; k < p.list_size(); ++k)
            out += param_text(*p.item(k)) + ",";
        return out + ")";
    }
    if (p.tag == param_real) return out + std::to_string(p.payload.real);
    return out + std::to_string(p.payload.integer);
}

struct Scratch_Room_Row {
    std::size_t room_bytes;
    std::size_t offset; // where the room starts in its buffer: no alignment is needed
};
std::ostream& operator<<(std::ostream& os, const Scratch_Room_Row& row) {
    return os << row.room_bytes << " bytes at +" << row.offset;
}
// No room, one too small for a list's first growth, one that runs out after a few, and one that
// holds them all: the outer list grows first behind an inner one (copied), then at the room's end
// (in place), and past a room that ran out on the heap.
const Scratch_Room_Row scratch_room_rows[] = {{0, 0}, {100, 3}, {12000, 1}, {20000, 5}, {1 << 20, 0}};

// The long lists of a parser that grows them into a room of its own read as the ones of a parser
// that grows them on the heap, whatever the room's size.
BOOST_DATA_TEST_CASE(lists_grown_into_a_scratch_room_read_as_on_the_heap, bdata::make(scratch_room_rows),
                     row) {
    std::string record = "#1=IFCWALL((";
    for (int i = 0; i < 700; ++i)
        record += (i ? ",(" : "(") + std::to_string(i) + ".5," + std::to_string(-i) + ".,#" +
                  std::to_string(i + 2) + ")";
    record += "),(";
    for (int i = 0; i < 900; ++i)
        record += (i ? ",#" : "#") + std::to_string(i + 2);
    record += "));";
    const Step_Entity* plain = parse(record);
    BOOST_TEST_REQUIRE(plain);
    const std::string expected = params_text(plain->params);
    BOOST_TEST_REQUIRE(plain->list_count(0) == 700u);

    std::vector<unsigned char> room(row.offset + row.room_bytes + 1, 0xAB);
    Step_Parser roomy;
    if (row.room_bytes != 0)
        roomy.set_scratch_room(room.data() + row.offset, room.data() + row.offset + row.room_bytes);
    // Twice: the second parse finds its lists grown already.
    for (int pass = 0; pass < 2; ++pass) {
        Ifc_File f;
        f.path = u"memory.ifc";
        Ifc_Buffered_File input;
        input.open(f, record.data(), record.size());
        Make_Entity h;
        BOOST_TEST_REQUIRE(input.read_record(h.text) == step_record_entity);
        h.record = new_step_record();
        const Step_Entity* r = roomy.parse_entity_record(h);
        BOOST_TEST_REQUIRE(r);
        BOOST_TEST(params_text(r->params) == expected);
    }
    // Nothing was written past the room's end.
    BOOST_TEST(room.back() == 0xAB);
}

// Lists within lists of plain numbers of one kind (a point list's coordinates, a face set's
// index triples) are held as bare numbers, and lists of references alone at any depth (a loop's
// points, a relationship's objects) as bare ids; any other list keeps its parameters. Either way
// each item reads as the parameter the reader made for it, byte for byte.
struct Bare_List_Row {
    const char* name;
    const char* record;
    // The path to the list: parameter, then the item at each depth below it.
    std::vector<uint32_t> path;
    List_Numbers numbers;
    uint8_t list_tag;
    // The items as the reader makes them: reals, or integers, or (for neither) the tags alone.
    std::vector<double> reals;
    std::vector<int32_t> integers;
    std::vector<uint8_t> tags;
    // For items that are references: the file numbers they name, in order.
    std::vector<uint32_t> references = {};
};
std::ostream& operator<<(std::ostream& os, const Bare_List_Row& row) { return os << row.name; }
const Bare_List_Row bare_list_rows[] = {
    {"point_list_reals", "#1=IFCCARTESIANPOINTLIST3D(((0.,1.5,-2.E3),(3.,4.,5.)));", {0, 1},
     List_Numbers::reals, param_list, {3., 4., 5.}, {}, {}},
    {"negative_zero_and_tiny", "#1=IFCCARTESIANPOINTLIST3D(((-0.,0.,4.9E-324)));", {0, 0},
     List_Numbers::reals, param_list, {-0., 0., 4.9E-324}, {}, {}},
    {"face_set_triples", "#2=IFCTRIANGULATEDFACESET(#1,$,.T.,((1,2,3),(4,-5,2147483647)),$);", {3, 1},
     List_Numbers::integers, param_list, {}, {4, -5, 2147483647}, {}},
    {"typed_line_index", "#3=IFCINDEXEDPOLYCURVE(#1,(IFCLINEINDEX((1,2)),IFCARCINDEX((2,3,4))),.F.);", {1, 1},
     List_Numbers::integers, param_arc_index, {}, {2, 3, 4}, {}},
    {"three_deep", "#1=IFCCARTESIANPOINTLIST3D((((1.,2.),(3.,4.))));", {0, 0, 1},
     List_Numbers::reals, param_list, {3., 4.}, {}, {}},
    {"one_number", "#1=IFCCARTESIANPOINTLIST3D(((7)));", {0, 0}, List_Numbers::integers, param_list, {}, {7}, {}},
    {"integer_among_reals", "#1=IFCCARTESIANPOINTLIST3D(((0,1.5,2.)));", {0, 0}, List_Numbers::none, param_list,
     {}, {}, {param_integer, param_real, param_real}},
    {"unset_among_reals", "#1=IFCCARTESIANPOINTLIST3D(((1.,$,2.)));", {0, 0}, List_Numbers::none, param_list, {},
     {}, {param_real, param_unset, param_real}},
    {"typed_number", "#1=IFCCARTESIANPOINTLIST3D(((IFCLENGTHMEASURE(1.),2.)));", {0, 0}, List_Numbers::none,
     param_list, {}, {}, {param_length_measure, param_real}},
    {"references", "#1=IFCRELAGGREGATES('x',$,$,$,#2,((#3,#4)));", {5, 0}, List_Numbers::references, param_list,
     {}, {}, {param_reference, param_reference}, {3, 4}},
    {"a_record_s_own_references", "#1=IFCPOLYLOOP((#7,#3,#4294967295,#0));", {0}, List_Numbers::references,
     param_list, {}, {}, {param_reference, param_reference, param_reference, param_reference},
     {7, 3, 4294967295u, 0}},
    {"one_reference", "#1=IFCRELAGGREGATES('x',$,$,$,#2,(#9));", {5}, List_Numbers::references, param_list, {},
     {}, {param_reference}, {9}},
    {"unset_among_references", "#1=IFCRELAGGREGATES('x',$,$,$,#2,(#3,$,#4));", {5}, List_Numbers::none,
     param_list, {}, {}, {param_reference, param_unset, param_reference}},
    {"number_among_references", "#1=IFCCARTESIANPOINTLIST3D(((#3,1.)));", {0, 0}, List_Numbers::none, param_list,
     {}, {}, {param_reference, param_real}},
    {"strings", "#1=IFCCARTESIANPOINTLIST3D((('a','b')));", {0, 0}, List_Numbers::none, param_list, {}, {},
     {param_string, param_string}},
    {"depth_one_numbers_stay", "#1=IFCCARTESIANPOINT((1.,2.,3.));", {0}, List_Numbers::none, param_list, {}, {},
     {param_real, param_real, param_real}},
};

BOOST_DATA_TEST_CASE(lists_of_plain_numbers_within_lists_hold_them_bare_and_read_as_parameters,
                     bdata::make(bare_list_rows), row) {
    const Step_Entity* r = parse(row.record);
    BOOST_TEST_REQUIRE(r);
    const Step_Param* list = step_param_at(r->params, row.path[0]);
    for (std::size_t d = 1; list != nullptr && d < row.path.size(); ++d)
        list = list->item(row.path[d]);
    BOOST_TEST_REQUIRE(list != nullptr);
    BOOST_TEST(list->tag == row.list_tag);
    BOOST_TEST((list->list_numbers() == row.numbers));
    BOOST_TEST((list->list_number_bytes() != nullptr) == (row.numbers != List_Numbers::none));
    const std::size_t count = row.reals.size() + row.integers.size() + row.tags.size();
    BOOST_TEST_REQUIRE(list->list_size() == count);
    for (uint32_t j = 0; j < count; ++j) {
        const Step_Param* item = list->item(j);
        BOOST_TEST_REQUIRE(item != nullptr);
        if (row.tags.empty()) {
            Step_Param expected;
            if (!row.reals.empty())
                expected.set_real(param_real, row.reals[j]);
            else
                expected.set_int(param_integer, row.integers[j]);
            BOOST_TEST(std::memcmp(item, &expected, sizeof expected) == 0, "item " << j);
        } else if (!row.references.empty()) {
            // The id the reader gives the number (the same for the same number).
            Step_Param expected;
            expected.set_int(param_reference, static_cast<int32_t>(renumber_step_id(row.references[j])));
            BOOST_TEST(std::memcmp(item, &expected, sizeof expected) == 0, "item " << j);
        } else {
            BOOST_TEST(item->tag == row.tags[j], "item " << j);
        }
    }
    BOOST_TEST(list->item(static_cast<uint32_t>(count)) == nullptr);
}

// The items of bare lists a reader holds at once stay as they were for the ring's length.
BOOST_AUTO_TEST_CASE(bare_list_items_held_at_once_keep_their_values) {
    std::string record = "#1=IFCCARTESIANPOINTLIST3D(((";
    for (uint32_t k = 0; k < Step_Param::numbered_ring_items; ++k)
        record += (k ? "," : "") + std::to_string(k) + ".5";
    record += ")));";
    const Step_Entity* r = parse(record);
    BOOST_TEST_REQUIRE(r);
    const Step_Param* list = r->list_item(0, 0);
    BOOST_TEST_REQUIRE(list != nullptr);
    BOOST_TEST_REQUIRE((list->list_numbers() == List_Numbers::reals));
    std::vector<const Step_Param*> held;
    for (uint32_t k = 0; k < Step_Param::numbered_ring_items; ++k)
        held.push_back(list->item(k));
    for (uint32_t k = 0; k < Step_Param::numbered_ring_items; ++k) {
        // Copied out: a packed parameter's number lies at any address.
        const double value = held[k]->payload.real;
        BOOST_TEST(held[k]->tag == param_real);
        BOOST_TEST(value == k + 0.5);
    }
}

BOOST_AUTO_TEST_SUITE_END()

} // namespace
