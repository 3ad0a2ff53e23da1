/*
 * Checks the lookups that turn type names into parameter kinds and value types, and kinds or enum
 * literals into units. Parameter kinds and value types are separate numberings: IFCLENGTHMEASURE
 * is 9 in the first and 51 in the second. Rows pin single answers, while loops count entries over
 * the whole tables to catch changes the rows do not cover.
 */
#include "step/generated/ifc_enum_literals.h"
#include "step/generated/ifc_value_types.h"
#include "step/ifc_type_registry.h"
#include "step/step_value_tables.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>
#include <string>

namespace bdata = boost::unit_test::data;

namespace {

struct Name_Row {
    const char* name;
    int value;
};
std::ostream& operator<<(std::ostream& os, const Name_Row& r) {
    return os << r.name << " = " << r.value;
}

// Several names share a kind: a length and a positive length are both 9. A miss is -1, because 0
// is the answer for IFCLABEL.
const Name_Row param_rows[] = {
    {"IFCLABEL", 0},
    {"IFCINTEGER", 1},
    {"IFCREAL", 2},
    {"IFCIDENTIFIER", 3},
    {"IFCBOOLEAN", 4},
    {"IFCLENGTHMEASURE", 9},
    {"ifclengthmeasure", 9},
    {"IfcPositiveLengthMeasure", 9},
    {"IFCPOSITIVERATIOMEASURE", 2},
    {"IFCPARAMETERVALUE", 2},
    {"IFCTEXT", 3},
    {"IFCDATETIME", 3},
    {"IFCPOSITIVEINTEGER", 1},
    {"IFCTEMPERATUREMEASURE", 25},
    {"IFCPLANEANGLEMEASURE", 103},
    {"IFCLOGICAL", 106},
    {"IFCCOUNTMEASURE", 107},
    {"IFCTIMESTAMP", 110},
    {"IFCWALL", -1},
    {"IFCLENGTHMEASUR", -1},
    {"", -1},
};

// Here a miss is 0, the same number as IfcUnknownValueType, so a caller cannot tell the two apart.
const Name_Row value_rows[] = {
    {"IFCLENGTHMEASURE", 51},   {"IfcLengthMeasure", 51}, {"IFCLABEL", 49},
    {"IFCBOOLEAN", 9},          {"IFCLOGICAL", 57},       {"IFCWELLKNOWNTEXTLITERAL", 132},
    {"IFCUNKNOWNVALUETYPE", 0}, {"IFCWALL", 0},           {"", 0},
};

struct Symbol_Row {
    int kind;
    const char* symbol;
};
std::ostream& operator<<(std::ostream& os, const Symbol_Row& r) {
    return os << r.kind << " \"" << r.symbol << '"';
}

// Symbols are UTF-8 bytes. The one for 104 is split into two literals because C is a hexadecimal
// digit and would otherwise be read into the escape before it. Kind 110 is the last, 111 the first
// past the end.
const Symbol_Row symbol_rows[] = {
    {9, "m"},
    {10, "m2"},
    {12, "g"},
    {39, "degree"},
    {71, "Nm/(m\xC2\xB7rad)"},
    {104, "\xC2\xB0"
          "C"},
    {0, ""},
    {8, ""},
    {110, ""},
    {111, ""},
    {-1, ""},
};

struct Unit_Row {
    const char* literal;
    int kind;
};
std::ostream& operator<<(std::ostream& os, const Unit_Row& r) {
    return os << r.literal << " -> " << r.kind;
}

// A unit and its quantity can share a kind, as METRE and LENGTHUNIT do with 9. Literals that are
// no unit give 0.
const Unit_Row unit_rows[] = {
    {"METRE", 9},
    {"SQUARE_METRE", 10},
    {"DEGREE_CELSIUS", 104},
    {"LENGTHUNIT", 9},
    {"PLANEANGLEUNIT", 103},
    {"RADIAN", 32},
    {"USERDEFINED", 105},
    {"NOTDEFINED", 109},
    {"TIMESTAMP", 110},
    {"F", 0},
    {"ROOF", 0},
};

} // namespace

BOOST_AUTO_TEST_SUITE(value_tables)

BOOST_DATA_TEST_CASE(parameter_kind_of_type_name, bdata::make(param_rows), row) {
    BOOST_TEST(param_type_by_name(row.name) == row.value);
}

BOOST_DATA_TEST_CASE(value_type_of_type_name, bdata::make(value_rows), row) {
    BOOST_TEST(value_type_by_name(row.name) == row.value);
}

// The round trip shows that no two value types share a name. For 0 it proves less, since a miss
// gives 0 too.
BOOST_AUTO_TEST_CASE(value_type_table_has_133_names_that_find_themselves) {
    BOOST_TEST(ifc_value_type_count == 133);
    BOOST_TEST(value_type_name(0) == "IfcUnknownValueType");
    BOOST_TEST(value_type_name(132) == "IfcWellKnownTextLiteral");
    BOOST_TEST(value_type_name(133).empty());
    BOOST_TEST(value_type_name(-1).empty());
    for (int v = 0; v < ifc_value_type_count; ++v)
        BOOST_TEST(value_type_by_name(value_type_name(v)) == v);
}

BOOST_AUTO_TEST_CASE(parameter_kinds_carry_their_numbers) {
    BOOST_TEST(param_unset == 0);
    BOOST_TEST(param_list == 5);
    BOOST_TEST(param_reference == 6);
    BOOST_TEST(param_binary == 17);
    BOOST_TEST(param_length_measure == 9);
    BOOST_TEST(param_celsius_temperature == 104);
    BOOST_TEST(param_logical == 106);
    BOOST_TEST(param_count_measure == 107);
    BOOST_TEST(param_kind_count == 111);
}

BOOST_DATA_TEST_CASE(unit_symbol_of_kind, bdata::make(symbol_rows), row) {
    BOOST_TEST(unit_symbol_by_kind(row.kind) == row.symbol);
}

BOOST_AUTO_TEST_CASE(unit_symbols_cover_83_of_111_kinds) {
    int with_symbol = 0;
    for (int kind = 0; kind < param_kind_count; ++kind)
        with_symbol += unit_symbol_by_kind(kind).empty() ? 0 : 1;
    BOOST_TEST(with_symbol == 111 - 28);
}

BOOST_DATA_TEST_CASE(unit_kind_of_literal, bdata::make(unit_rows), row) {
    const int index = find_ifc_enum(row.literal);
    // Without this stop a misspelt literal would pass in the rows that expect 0, as IFC_NULL also
    // has kind 0.
    BOOST_TEST_REQUIRE(index != IFC_NULL);
    BOOST_TEST(unit_kind_by_enum(index) == row.kind);
}

BOOST_AUTO_TEST_CASE(unit_kind_of_bad_index_is_0) {
    BOOST_TEST(unit_kind_by_enum(IFC_NULL) == 0);
    BOOST_TEST(unit_kind_by_enum(1405) == 0);
    int units = 0;
    for (int index = 0; index < ifc_enum_count; ++index)
        units += unit_kind_by_enum(index) != 0 ? 1 : 0;
    // Of the 1405 literals 115 have a unit kind; one gained or lost changes the sum even if no row
    // names it.
    BOOST_TEST(units == 30 + 85);
}

BOOST_AUTO_TEST_SUITE_END()
