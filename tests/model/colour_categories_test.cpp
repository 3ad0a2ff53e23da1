// The colour category of each grouping category: the key of the default face
// and edge colours of elements that bring no style of their own.
#include "model/product/ifc_tree_node.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <map>
#include <ostream>

namespace bdata = boost::unit_test::data;

namespace {

struct Category_Row {
    int group;
    const char* name;
    int category;
};

std::ostream& operator<<(std::ostream& out, const Category_Row& row) {
    return out << row.group << " " << row.name << " -> " << row.category;
}

const Category_Row category_rows[] = {
    {18, "KV_Sciany", 1},
    {9, "KV_Lawy", 2},
    {686, "KV_Zlozone", 2},
    {938, "KV_Bridge", 2},
    {16, "KV_Pozostale", 3},
    {13, "KV_Okna", 4},
    {6, "KV_Drzwi", 5},
    {5, "KV_Dachy", 6},
    {14, "KV_Podloze", 7},
    {2, "KV_Building_Element_Part", 8},
    {3, "KV_Building_Element_Proxy", 8},
    {11, "KV_Meble", 9},
    {25, "KV_Wentyl", 10},
    {7, "KV_Elektr", 11},
    {12, "KV_Obszary", 12},
    {22, "KV_Strefy", 12},
    {692, "KV_Zones", 12},
    {4, "KV_CO", 13},
    {8, "KV_Gaz", 14},
    {26, "KV_Wodkan", 15},
    {1, "KV_Belki", 16},
    {27, "KV_Zbrojenie", 17},
    {684, "KV_Pale", 18},
    {15, "KV_Plyty", 19},
    {685, "KV_Plyty_Grube", 19},
    {21, "KV_Slupy", 20},
    {19, "KV_ScianyOslonowe", 21},
    {20, "KV_Schody", 22},
};

// Groups that look as if they might have a colour but have none.
const Category_Row colourless_rows[] = {
    {0, "aaa_no_ifc_type", 0}, {23, "KV_Typy", 0},      {695, "KV_Proxy", 0},
    {10, "KV_LayerNode", 0},   {935, "KV_Elementy", 0}, {-1, "no group", 0},
};

constexpr int type_code_count = 1118;

} // namespace

BOOST_AUTO_TEST_SUITE(colour_categories)

BOOST_DATA_TEST_CASE(grouping_category_has_its_colour_category,
                     bdata::make(category_rows) + bdata::make(colourless_rows), row) {
    BOOST_TEST(display_category_of_group(row.group) == row.category);
}

// Every code outside the table has no colour category, so a stray row anywhere
// in the table shows here.
BOOST_AUTO_TEST_CASE(only_the_listed_groups_have_a_colour_category) {
    std::map<int, int> expected;
    for (const Category_Row& row : category_rows)
        expected[row.group] = row.category;
    int coloured = 0;
    for (int code = 0; code < type_code_count; ++code) {
        const auto found = expected.find(code);
        const int want = found == expected.end() ? 0 : found->second;
        BOOST_TEST(display_category_of_group(code) == want, "code " << code);
        coloured += display_category_of_group(code) != 0 ? 1 : 0;
    }
    BOOST_TEST(coloured == 28);
}

BOOST_AUTO_TEST_SUITE_END()
