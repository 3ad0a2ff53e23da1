// The computed " Location", " Geometry" and " Dimensions" rows of real samples, pinned: every
// row's id, node, node-table slot, order, caption and value bits, as one worker and as eight
// make them, against digests taken from a known-good build. After a deliberate change of what
// the rows hold, run the case and copy the printed digests into pinned_rows.
#include "property_test_support.h"
#include "trees_test_support.h"

#include "trees/property_filling.h"

#include "model/product/ifc_product.h"
#include "model/product/ifc_property_sets.h"
#include "model/product/ifc_spatial.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <bit>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

struct Rows_Print {
    std::vector<std::string> lines;
    std::size_t sets = 0, rows = 0;
    std::uint64_t hash = 0xcbf29ce484222325ull;

    void add(std::string line) {
        for (unsigned char c : line)
            hash = (hash ^ c) * 0x100000001b3ull;
        hash = (hash ^ '\n') * 0x100000001b3ull;
        lines.push_back(std::move(line));
    }
};

std::string bits(double v) {
    return std::to_string(std::bit_cast<std::uint64_t>(v));
}

bool is_computed_set(const Ifc_Tree_Node& node) {
    const auto* set = dynamic_cast<const Ifc_Property_Set*>(node.entity);
    return set != nullptr && set->kind == computed_set_kind;
}

// A computed set and its rows, each with what the node table holds at its id.
void print_set(Rows_Print& out, const Ifc_Tree& tree, const Ifc_Tree_Node& set, int position) {
    ++out.sets;
    out.add("set " + std::to_string(position) + " #" + std::to_string(set.step_id) + " e#" +
            std::to_string(set.entity->id) + " " + std::to_string(set.type_code) + " f" +
            std::to_string(set.flags()) + " " + set.get_caption().to_utf8());
    for (const Smp_Node* c = set.first_child(); c != nullptr; c = c->next_sibling()) {
        const auto& row = *static_cast<const Ifc_Tree_Node*>(c);
        ++out.rows;
        std::string line = " row #" + std::to_string(row.step_id) + " " + std::to_string(row.type_code) +
                           " f" + std::to_string(row.flags()) + " c" +
                           std::to_string(row.first_child() != nullptr);
        line += row.step_id < tree.nodes.count() && tree.nodes[row.step_id] == &row ? " table" : " untabled";
        if (const auto* value = dynamic_cast<const Ifc_Property_Single_Value*>(row.entity)) {
            const Ifc_Value& v = value->NominalValue;
            line += " e#" + std::to_string(value->id) + " " + utf8(value->Name) + " = " +
                    std::to_string(v.kind) + " " + std::to_string(v.integer) + " " + bits(v.number) + " " +
                    utf8(v.text);
            if (tree.entities.at(value->id) != value) line += " unregistered";
        }
        out.add(std::move(line));
    }
}

Rows_Print load_rows(const std::string& path, bool dimensions, int workers) {
    Settings_Scope settings;
    settings.config.calc_loc_properties = dimensions;
    Model_Load_Options options;
    options.geometry.workers = workers;
    trees_test::Loaded_File loaded(path, options);
    BOOST_TEST_REQUIRE(loaded.result == model_load_ok);
    const Ifc_Tree& tree = loaded.tree;
    Rows_Print out;
    out.add("tables " + std::to_string(tree.entities.count()) + " " + std::to_string(tree.nodes.count()));
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next()) {
        const auto* node = static_cast<const Ifc_Tree_Node*>(n);
        const Ifc_Tree_Node* holder = node->property_node();
        if (holder == nullptr || holder == node) continue;
        std::string line = "node #" + std::to_string(node->step_id) + " holder #" +
                           std::to_string(holder->step_id) + " f" + std::to_string(holder->flags());
        if (const auto* storey = dynamic_cast<const Ifc_Building_Storey*>(node->entity))
            line += " elevation " + std::to_string(storey->carried_number.set) + " " +
                    bits(storey->carried_number.value);
        out.add(std::move(line));
        int position = 0;
        for (const Smp_Node* c = holder->first_child(); c != nullptr; c = c->next_sibling(), ++position)
            if (is_computed_set(*static_cast<const Ifc_Tree_Node*>(c)))
                print_set(out, tree, *static_cast<const Ifc_Tree_Node*>(c), position);
    }
    return out;
}

struct Pinned_Rows {
    const char* path;
    bool dimensions;
    std::size_t rows;
    std::uint64_t digest;
};
std::ostream& operator<<(std::ostream& os, const Pinned_Rows& row) {
    return os << row.path << (row.dimensions ? " with dimensions" : "");
}

// A railway track of ten thousand products; a house of windows whose faceted frames also give the
// plane areas, thickness and volume rows; an office of storeys, walls, slabs and openings.
const Pinned_Rows pinned_rows[] = {
    {"buildingSMART-IFC4.x-IF/01-ACCA-RFI-Track-Cancello-San-Felice-a-Cancello.ifc", false, 126533,
     0x67d829d0d142a2c7ull},
    {"buildingsmart-community-Sample-Test-Files/IFC-houten kozijnen.ifc", true, 3851, 0x27c06c2804858bcdull},
    {"opensourceBIM-TestFiles/AC11-Institute-Var-2-IFC.ifc", true, 23226, 0x07ebb522c49ae525ull},
};

} // namespace

BOOST_AUTO_TEST_SUITE(computed_rows)

BOOST_DATA_TEST_CASE(one_worker_and_eight_make_the_pinned_rows, bdata::make(pinned_rows), row) {
    const std::string path = trees_test::sample(row.path);
    const Rows_Print one = load_rows(path, row.dimensions, 1);
    BOOST_TEST(one.rows == row.rows);
    BOOST_TEST(one.hash == row.digest, "digest 0x" << std::hex << one.hash);
    BOOST_TEST(one.sets > 500u);
    const Rows_Print eight = load_rows(path, row.dimensions, 8);
    BOOST_TEST_REQUIRE(eight.lines.size() == one.lines.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < one.lines.size(); ++i)
        if (eight.lines[i] != one.lines[i] && ++differing <= 5)
            BOOST_TEST(eight.lines[i] == one.lines[i], "line " << i);
    BOOST_TEST(differing == 0u);
}

BOOST_AUTO_TEST_SUITE_END()
