/*
 * Checks the two-way tables between type names and codes, and between enum literals and indexes,
 * and the grouping of types into categories. Hand-written rows pin chosen codes, and whole-table
 * loops compare each entry with numbered lists read from the source tree, so neither check relies
 * on the tables' own numbering. Type names are looked up without regard to case, enum literals
 * exactly. The tests share no changing state and can run in any order.
 */
#include "step/generated/ifc_entity_types.h"
#include "step/generated/ifc_enum_literals.h"
#include "step/ifc_type_registry.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

// The table lists as committed, "0 name, 1 name, ..." read here independently of the generator.
std::vector<std::string> read_numbered_list(const char* file) {
    // The path starts at the source tree, so the working directory does not matter. A file that
    // cannot be opened leaves the text empty and gives an empty list, which the callers' size
    // check then reports.
    std::ifstream in(std::string(TESSALINE_SOURCE_DIR) + "/tools/data/" + file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The list closes with a full stop and a line end; left in place they would become part of the
    // last name.
    while (!text.empty() && (text.back() == '\n' || text.back() == '.'))
        text.pop_back();
    std::vector<std::string> names;
    std::istringstream items(text);
    std::string item;
    while (std::getline(items, item, ',')) {
        std::istringstream fields(item);
        // An item with nothing in it leaves this at -1, which equals no position, so a stray comma
        // rejects the list.
        int number = -1;
        std::string name;
        fields >> number >> name;
        // Each number must equal the count of names read so far. For "0 F, 2 U" the second item
        // brings 2 while one name is held, so the whole list is dropped instead of shifting every
        // later name.
        if (number != static_cast<int>(names.size())) return {};
        names.push_back(name);
    }
    return names;
}

// Only A to Z change, whatever the locale; digits and underscores stay, as in "KV_Belki" to
// "kv_belki".
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return out;
}

struct Type_Row {
    int code;
    const char* name;
};
// Boost.Test prints the row of a data test case through this operator, so a failure names its
// code.
std::ostream& operator<<(std::ostream& os, const Type_Row& r) {
    return os << r.code << ' ' << r.name;
}

// Codes are written as plain numbers, not enumerators, so a renumbered table fails here. The first
// and last rows are the two ends of the 1118 codes.
const Type_Row type_rows[] = {
    {0, "aaa_no_ifc_type"},
    {1, "KV_Belki"},
    {27, "KV_Zbrojenie"},
    {28, "Ifc2DCompositeCurve"},
    {117, "IfcComplexProperty"},
    {265, "IfcFilterType"},
    {372, "__IfcParameterValue__unused"},
    {379, "IfcPhysicalComplexQuantity"},
    {420, "IfcProject"},
    {432, "IfcPropertyListValue"},
    {434, "IfcPropertySet"},
    {437, "IfcPropertyTableValue"},
    {544, "IfcSlab"},
    {683, "KV_Nowe_Obiekty"},
    {695, "KV_Proxy"},
    {934, "IfcKvPropertySet"},
    {1048, "KV_Infrastructure"},
    {1116, "IfcVoxelGrid"},
    {1117, "KV_Opennings"},
};

struct Enum_Row {
    int index;
    const char* literal;
};
std::ostream& operator<<(std::ostream& os, const Enum_Row& r) {
    return os << r.index << ' ' << r.literal;
}

// Literals stand without the dots that enclose them in a STEP file. Index 1404 is the last of
// 1405.
const Enum_Row enum_rows[] = {
    {0, "F"},
    {1, "T"},
    {2, "U"},
    {16, "ROOF"},
    {17, "LANDING"},
    {18, "BASESLAB"},
    {20, "NOTDEFINED"},
    {139, "METRE"},
    {267, "AIRPARTICLEFILTER"},
    {268, "COMPRESSEDAIRFILTER"},
    {269, "ODORFILTER"},
    {1404, "FIREMONITOR"},
};

} // namespace

BOOST_AUTO_TEST_SUITE(type_registry)

BOOST_DATA_TEST_CASE(type_code_has_its_name_and_back, bdata::make(type_rows), row) {
    // The name must come back in the table's own spelling, capitals included; only the search the
    // other way ignores case.
    BOOST_TEST(ifc_type_name(row.code) == row.name);
    BOOST_TEST(find_ifc_type(row.name) == row.code);
}

BOOST_AUTO_TEST_CASE(type_names_compare_without_case) {
    BOOST_TEST(find_ifc_type("IFCWALL") == IfcWall);
    BOOST_TEST(find_ifc_type("IfcWall") == IfcWall);
    BOOST_TEST(find_ifc_type("ifcwall") == IfcWall);
    BOOST_TEST(find_ifc_type("IFCPROJECT") == 420);
}

BOOST_AUTO_TEST_CASE(unknown_type_names_give_1118) {
    BOOST_TEST(ifc_unknown_type == 1118);
    // Near misses of a real name: one letter short, one too many, a space inside. A search that
    // accepted a prefix would fail on them.
    const char* misses[] = {"IFCNOSUCHTHING", "", "IFCWAL", "IFCWALLX", "IFC WALL"};
    for (const char* name : misses)
        BOOST_TEST(find_ifc_type(name) == ifc_unknown_type, name);
    // The view is 8 characters long and includes the zero byte; a search that stopped at that byte
    // would wrongly find IfcWall.
    BOOST_TEST(find_ifc_type(std::string_view("IFCWALL\0", 8)) == ifc_unknown_type);
    BOOST_TEST(find_ifc_type(std::string(300, 'A')) == ifc_unknown_type);
}

// 1118 is both the answer for an unknown name and the first code past the table, so turning it
// back into a name gives an empty one.
BOOST_AUTO_TEST_CASE(type_names_outside_the_table_are_empty) {
    BOOST_TEST(ifc_type_name(-1).empty());
    BOOST_TEST(ifc_type_name(1118).empty());
    BOOST_TEST(!ifc_type_name(1117).empty());
}

BOOST_AUTO_TEST_CASE(every_type_code_matches_the_list_and_finds_itself) {
    const std::vector<std::string> names = read_numbered_list("step_entity_types.txt");
    // Stops the test on a missing or rejected list, before the loop indexes it by code.
    BOOST_TEST_REQUIRE(names.size() == 1118u);
    BOOST_TEST(ifc_type_count == 1118);
    for (int code = 0; code < ifc_type_count; ++code) {
        BOOST_TEST(ifc_type_name(code) == names[static_cast<std::size_t>(code)]);
        // Finding itself also proves the names distinct: two codes sharing a name would get one
        // answer, wrong for one of them. The lower-case search below extends this to names
        // differing only in case.
        BOOST_TEST(find_ifc_type(names[static_cast<std::size_t>(code)]) == code);
        BOOST_TEST(find_ifc_type(lower(names[static_cast<std::size_t>(code)])) == code);
    }
}

BOOST_DATA_TEST_CASE(enum_index_has_its_literal_and_back, bdata::make(enum_rows), row) {
    BOOST_TEST(ifc_enum_name(row.index) == row.literal);
    BOOST_TEST(find_ifc_enum(row.literal) == row.index);
}

// Unlike type names, "T" is found and "t" is not. A miss gives IFC_NULL, since 0 is a real index,
// that of "F".
BOOST_AUTO_TEST_CASE(enum_literals_compare_exactly) {
    BOOST_TEST(find_ifc_enum("T") == 1);
    BOOST_TEST(find_ifc_enum("t") == IFC_NULL);
    BOOST_TEST(find_ifc_enum("roof") == IFC_NULL);
    BOOST_TEST(find_ifc_enum("") == IFC_NULL);
    BOOST_TEST(find_ifc_enum("NOSUCHLITERAL") == IFC_NULL);
    BOOST_TEST(find_ifc_enum(std::string(3000, 'X')) == IFC_NULL);
}

BOOST_AUTO_TEST_CASE(enum_names_of_null_and_bad_indexes) {
    // -1 has a printable name although it lies outside the table; the next index down and the
    // first past the end have none.
    BOOST_TEST(ifc_enum_name(-1) == "IFC_NULL");
    BOOST_TEST(ifc_enum_name(-2).empty());
    BOOST_TEST(ifc_enum_name(1405).empty());
}

BOOST_AUTO_TEST_CASE(every_enum_literal_matches_the_list_and_finds_itself) {
    const std::vector<std::string> literals = read_numbered_list("step_enum_literals.txt");
    BOOST_TEST_REQUIRE(literals.size() == 1405u);
    BOOST_TEST(ifc_enum_count == 1405);
    for (int index = 0; index < ifc_enum_count; ++index) {
        BOOST_TEST(ifc_enum_name(index) == literals[static_cast<std::size_t>(index)]);
        BOOST_TEST(find_ifc_enum(literals[static_cast<std::size_t>(index)]) == index);
    }
}

// Ties the generated enumerators to the numbers used in the rows above. The spellings can differ:
// code 372 is "__IfcParameterValue__unused" in the table.
BOOST_AUTO_TEST_CASE(enumerators_carry_the_codes_of_the_tables) {
    BOOST_TEST(IfcProject == 420);
    BOOST_TEST(IfcParameterValue_unused == 372);
    BOOST_TEST(KV_Opennings == 1117);
    BOOST_TEST(IFC_F == 0);
    BOOST_TEST(IFC_T == 1);
    BOOST_TEST(IFC_U == 2);
    BOOST_TEST(IFC_ROOF == 16);
}

// The category is itself a type code, or 0 for a type that belongs to none; predefined is an enum
// index or IFC_NULL.
struct Category_Row {
    int code;
    int predefined;
    int category;
};
std::ostream& operator<<(std::ostream& os, const Category_Row& r) {
    return os << r.code << '/' << r.predefined << " -> " << r.category;
}

// The predefined type refines IfcFilter as well as IfcFilterType, but of the slabs only IfcSlab:
// IfcSlabType with ROOF stays with the thick slabs. Codes just outside the table, -1 and 1118,
// give 0.
const Category_Row category_rows[] = {
    {IfcBeam, IFC_NULL, KV_Belki},
    {IfcWall, IFC_NULL, KV_Sciany},
    {IfcWallStandardCase, IFC_NOTDEFINED, 18},
    {IfcBuildingStorey, IFC_NULL, 689},
    {IfcOpeningElement, IFC_NULL, 1117},
    {IfcTendonConduitType, IFC_NULL, 938},
    {IfcUndergroundExcavation, IFC_NULL, 1048},
    {IfcProject, IFC_NULL, 0},
    {IfcCartesianPoint, IFC_NULL, 0},
    // Filters: air filters go to ventilation, all others to plumbing.
    {IfcFilterType, IFC_AIRPARTICLEFILTER, KV_Wentyl},
    {IfcFilterType, IFC_COMPRESSEDAIRFILTER, KV_Wentyl},
    {IfcFilterType, IFC_ODORFILTER, KV_Wentyl},
    {IfcFilterType, IFC_NOTDEFINED, KV_Wodkan},
    {IfcFilterType, IFC_NULL, KV_Wodkan},
    {IfcFilter, IFC_AIRPARTICLEFILTER, KV_Wentyl},
    // Slabs: roofs, landings and base slabs leave the thick slabs.
    {IfcSlab, IFC_ROOF, KV_Dachy},
    {IfcSlab, IFC_LANDING, KV_Schody},
    {IfcSlab, IFC_BASESLAB, KV_Lawy},
    {IfcSlab, IFC_FLOOR, KV_Plyty_Grube},
    {IfcSlab, IFC_NULL, KV_Plyty_Grube},
    {IfcSlabType, IFC_ROOF, KV_Plyty_Grube},
    {-1, IFC_NULL, 0},
    {1118, IFC_NULL, 0},
};

BOOST_DATA_TEST_CASE(category_of_type_and_predefined_type, bdata::make(category_rows), row) {
    BOOST_TEST(ifc_category_type(row.code, row.predefined) == row.category);
}

BOOST_AUTO_TEST_CASE(every_category_is_a_pseudo_type) {
    int grouped = 0;
    for (int code = 0; code < ifc_type_count; ++code) {
        const int category = ifc_category_type(code, IFC_NULL);
        if (category == 0) continue;
        ++grouped;
        BOOST_TEST(ifc_type_name(category).substr(0, 3) == "KV_", code);
    }
    // The prefix check skips types without a category, so a type that lost its own would go
    // unnoticed there; this total catches it.
    BOOST_TEST(grouped == 321);
}

BOOST_AUTO_TEST_SUITE_END()
