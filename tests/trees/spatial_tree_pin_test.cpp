// The tree a real sample builds, pinned: every node's id, kind, depth, order and caption, the
// property rows under it, the names and categories its type gave the objects, the item colours
// and the project's group, document, approval and classification trees, folded into one digest
// per sample. A change of the build's speed must leave the digest as it is.
#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"
#include "trees/model_loading.h"
#include "trees/spatial_tree_build.h"
#include "trees/step_record_store.h"
#include "trees_test_support.h"

#include "core/ui_services.h"
#include "model/core/ifc_representation_item.h"
#include "model/core/ifc_roots.h"
#include "model/product/ifc_classifications.h"
#include "model/geometry/ifc_representations.h"
#include "model/product/grp_tree_node.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_product_representation.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_tree_node.h"
#include "platform/unicode_string.h"
#include "step/generated/ifc_entity_types.h"
#include "step/ifc_file.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

class Digest {
public:
    void add(const std::string& line) {
        for (unsigned char c : line)
            hash_ = (hash_ ^ c) * 0x100000001b3ull;
        hash_ = (hash_ ^ '\n') * 0x100000001b3ull;
        ++lines_;
    }
    std::uint64_t hash() const { return hash_; }
    std::size_t lines() const { return lines_; }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325ull;
    std::size_t lines_ = 0;
};

std::string utf8(const char16_t* text) {
    return text == nullptr ? std::string("-") : UnicodeString(text).to_utf8();
}

std::string colour_text(const Item_Colour& colour) {
    if (!colour.set) return "_";
    return std::to_string(colour.colour.red) + "," + std::to_string(colour.colour.green) + "," +
           std::to_string(colour.colour.blue) + "," + std::to_string(colour.colour.alpha);
}

std::string node_line(const Ifc_Tree_Node& node) {
    std::string line = std::to_string(node.depth()) + " #" + std::to_string(node.step_id) + " " +
                       std::to_string(node.type_code) + " f" + std::to_string(node.flags()) + " v" +
                       std::to_string(node.view_flags) + " " + node.get_caption().to_utf8();
    if (const Ifc_Node* entity = node.entity) {
        line += " e#" + std::to_string(entity->id) + " " + std::to_string(entity->type_code);
        if (const auto* root = dynamic_cast<const Ifc_Root*>(entity))
            line += " c" + std::to_string(root->category) + " " + utf8(root->name) + " / " +
                    utf8(root->description);
    }
    return line;
}

void add_item_colours(Digest& digest, const Ifc_Product& product) {
    if (product.Representation == nullptr) return;
    for (const Ifc_Representation* representation : product.Representation->shapes) {
        if (representation == nullptr) continue;
        for (Ifc_Representation_Item* item : representation->Items) {
            if (item == nullptr) continue;
            const Item_Colour* colours = nullptr;
            const Item_Colour* own = nullptr;
            if (auto* geometric = item->as_geometric_item()) {
                own = &geometric->explicit_colour;
                colours = geometric->optional_colours;
            } else if (auto* mapped = dynamic_cast<Ifc_Mapped_Item*>(item)) {
                own = &mapped->explicit_colour;
                colours = mapped->optional_colours;
            }
            if (own == nullptr) continue;
            digest.add("item #" + std::to_string(item->id) + " " + colour_text(*own) + " " +
                       colour_text(colours[0]) + " " + colour_text(colours[1]) + " " + colour_text(colours[2]));
        }
    }
}

void add_group_tree(Digest& digest, const char* name, const Grp_Tree_Node* root) {
    if (root == nullptr) return;
    digest.add(name);
    const Smp_Node* end = root->next_skip_children();
    for (const Smp_Node* n = root; n != nullptr && n != end; n = n->next()) {
        const Ifc_Node* entity = static_cast<const Grp_Tree_Node*>(n)->entity;
        digest.add(std::to_string(n->depth() - root->depth()) + " " +
                   (entity == nullptr ? std::string("-")
                                      : "#" + std::to_string(entity->id) + " " + std::to_string(entity->type_code)));
    }
}

Digest tree_digest(const std::string& path) {
    Model_Load_Options options;
    options.build_meshes = false;
    trees_test::Loaded_File loaded(path, options);
    Digest digest;
    BOOST_TEST_REQUIRE(loaded.result == model_load_ok);
    Ifc_Tree& tree = loaded.tree;
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next()) {
        const auto* node = static_cast<const Ifc_Tree_Node*>(n);
        digest.add(node_line(*node));
        const Ifc_Product* product = node->get_product();
        if (product != nullptr && product->tree_node == node) add_item_colours(digest, *product);
        if (const Ifc_Tree_Node* rows = node->property_node(); rows != nullptr && rows != node) {
            const Smp_Node* end = rows->next_skip_children();
            for (const Smp_Node* r = rows; r != nullptr && r != end; r = r->next())
                digest.add("row " + node_line(*static_cast<const Ifc_Tree_Node*>(r)));
        }
    }
    const auto* root = static_cast<const Ifc_Tree_Node*>(tree.first());
    BOOST_TEST_REQUIRE(root != nullptr);
    const auto* project = dynamic_cast<const Ifc_Project*>(root->entity);
    BOOST_TEST_REQUIRE(project != nullptr);
    add_group_tree(digest, "layers", project->layers_root.get());
    add_group_tree(digest, "groups", project->groups_root.get());
    add_group_tree(digest, "systems", project->systems_root.get());
    add_group_tree(digest, "zones", project->zones_root.get());
    add_group_tree(digest, "documents", project->documents_root.get());
    add_group_tree(digest, "approvals", project->approvals_root.get());
    std::string classifications = "classifications";
    for (const Ifc_Classification* c : project->classifications)
        classifications += " #" + std::to_string(c->id);
    digest.add(classifications);
    digest.add("flags " + std::to_string(tree.has_classifications) + " " +
               std::to_string(tree.colour_conflicts.material) + std::to_string(tree.colour_conflicts.layer) +
               std::to_string(tree.colour_conflicts.styled));
    return digest;
}

struct Pinned_Tree {
    const char* path;
    std::size_t lines;
    std::uint64_t digest;
};
std::ostream& operator<<(std::ostream& os, const Pinned_Tree& row) {
    return os << row.path;
}

// A house of windows and doors with property sets shared by many objects and element types; an
// office with materials, layers and storeys; a railway track with alignments, nested segments
// and one property set per element.
const Pinned_Tree pinned_trees[] = {
    {"buildingsmart-community-Sample-Test-Files/IFC-houten kozijnen.ifc", 83956, 0xffddf5733cadb8ffull},
    {"opensourceBIM-TestFiles/AC11-Institute-Var-2-IFC.ifc", 9859, 0xbb82c18b3898bac1ull},
    {"buildingSMART-IFC4.x-IF/01-ACCA-RFI-Track-Cancello-San-Felice-a-Cancello.ifc", 107870, 0x2a9c0590eee23d34ull},
};

} // namespace

BOOST_AUTO_TEST_SUITE(spatial_tree_pin)

BOOST_DATA_TEST_CASE(sample_builds_its_pinned_tree, bdata::make(pinned_trees), row) {
    const Digest digest = tree_digest(trees_test::sample(row.path));
    BOOST_TEST(digest.lines() == row.lines);
    BOOST_TEST(digest.hash() == row.digest, "digest 0x" << std::hex << digest.hash());
}

namespace {

// Reads a file and builds its entities and its spatial tree with options, the records' codes
// gathered beside the entities or not; the tree build's answer goes to built.
int read_and_build_tree(Ifc_File& file, Step_Record_Store& table, Ifc_Tree& tree, bool gathered_ahead,
                        Spatial_Tree_Options options, int& built) {
    return load_model_file(file, table, [&] {
        tree.prepare_tables(table.count());
        std::optional<Spatial_Records_Ahead> ahead;
        if (gathered_ahead) ahead.emplace(table, tree.nodes.items(), tree.nodes.capacity());
        tree.build_entities(table);
        if (ahead) {
            ahead->wait_for_gathering();
            options.records_ahead = &*ahead;
        }
        built = build_spatial_tree(tree, options);
    });
}

// The nodes of the tree a file builds without geometry, one line each in tree order, the
// records' codes and the later passes' records gathered beside the entities or not.
std::vector<std::string> tree_lines(const char* relative, bool gathered_ahead) {
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Ifc_Tree tree;
    Ifc_File file;
    file.path = UnicodeString::from_utf8(trees_test::sample(relative));
    Step_Record_Store table;
    int built = -1;
    std::vector<std::string> lines;
    const int read = read_and_build_tree(file, table, tree, gathered_ahead, {}, built);
    BOOST_TEST_REQUIRE(read == 0);
    BOOST_TEST_REQUIRE(built == tree_build_ok);
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next())
        lines.push_back(node_line(*static_cast<const Ifc_Tree_Node*>(n)));
    for (uint32_t id = 0; id < tree.nodes.count(); ++id)
        if (Ifc_Tree_Node* node = tree.nodes[id];
            node != nullptr && node->parent() == nullptr && node->tree() == nullptr)
            delete node;
    return lines;
}

} // namespace

// The records' codes gathered beside the entities stand for the records in the first pass's walk:
// the same relationships are applied in the same order, and the later passes take the same records.
BOOST_AUTO_TEST_CASE(records_gathered_beside_the_entities_build_the_same_tree) {
    const char* relative = "buildingsmart-community-Sample-Test-Files/IFC-houten kozijnen.ifc";
    const std::vector<std::string> walked = tree_lines(relative, false);
    const std::vector<std::string> gathered = tree_lines(relative, true);
    BOOST_TEST(walked.size() > 1000u);
    BOOST_TEST(walked == gathered, boost::test_tools::per_element());
}

// The gathering thread backs the node table's pages where property records' ids fall: whatever
// the slots hold then stays as it was (the loading thread may store into the table meanwhile).
BOOST_AUTO_TEST_CASE(backing_the_node_tables_property_pages_leaves_every_slot_as_it_was) {
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Ifc_Tree tree;
    Ifc_File file;
    file.path = UnicodeString::from_utf8(
        trees_test::sample("buildingsmart-community-Sample-Test-Files/IFC-houten kozijnen.ifc"));
    Step_Record_Store table;
    std::size_t marked = 0;
    std::size_t changed = 0;
    const int read = load_model_file(file, table, [&] {
        tree.prepare_tables(table.count());
        Ifc_Tree_Node** slots = tree.nodes.items();
        const uint32_t capacity = tree.nodes.capacity();
        // Never dereferenced: each slot's mark tells it apart from every other and from null.
        const auto mark = [](uint32_t id) { return reinterpret_cast<Ifc_Tree_Node*>(std::uintptr_t{id} * 16 + 8); };
        for (uint32_t id = 0; id < capacity; id += 7, ++marked)
            slots[id] = mark(id);
        {
            Spatial_Records_Ahead ahead(table, slots, capacity);
            ahead.wait_for_gathering();
        }
        for (uint32_t id = 0; id < capacity; ++id) {
            if (slots[id] != (id % 7 == 0 ? mark(id) : nullptr)) ++changed;
            slots[id] = nullptr;
        }
    });
    BOOST_TEST_REQUIRE(read == 0);
    BOOST_TEST(marked > 10000u);
    BOOST_TEST(changed == 0u);
}

// About fifty questions whether to stop, spread over the records, and a stop at the first yes.
BOOST_AUTO_TEST_CASE(the_build_asks_about_fifty_times_whether_to_stop_and_stops_at_a_yes) {
    for (const int stop_at : {0, 3})
        for (const bool gathered_ahead : {false, true}) {
            BOOST_TEST_CONTEXT("stop at question " << stop_at << ", records gathered ahead "
                                                   << gathered_ahead) {
                Recording_Ui_Services ui;
                Scoped_Ui_Services scope(ui);
                Ifc_Tree tree;
                Ifc_File file;
                file.path = UnicodeString::from_utf8(
                    trees_test::sample("buildingsmart-community-Sample-Test-Files/IFC-houten kozijnen.ifc"));
                Step_Record_Store table;
                int built = -1;
                int asked = 0;
                Spatial_Tree_Options options;
                options.cancelled = [&] { return ++asked == stop_at; };
                const int read = read_and_build_tree(file, table, tree, gathered_ahead, options, built);
                BOOST_TEST_REQUIRE(read == 0);
                // The nodes of records that no relationship placed (all of them, when stopped) belong
                // to nobody.
                for (uint32_t id = 0; id < tree.nodes.count(); ++id)
                    if (Ifc_Tree_Node* node = tree.nodes[id];
                        node != nullptr && node->parent() == nullptr && node->tree() == nullptr)
                        delete node;
                if (stop_at == 0) {
                    BOOST_TEST(built == tree_build_ok);
                    BOOST_TEST(asked >= 49);
                    BOOST_TEST(asked <= 50);
                } else {
                    BOOST_TEST(built == tree_build_cancelled);
                    BOOST_TEST(asked == stop_at);
                }
            }
        }
}

// Every product in the tree knows a node of its own, and the property sets, properties and
// quantities, whose nodes the tree makes without asking their entities what they are, still hold
// entities of their own kinds.
BOOST_DATA_TEST_CASE(products_know_their_nodes_and_property_nodes_hold_their_entities,
                     bdata::make(pinned_trees), row) {
    Model_Load_Options options;
    options.build_meshes = false;
    trees_test::Loaded_File loaded(trees_test::sample(row.path), options);
    BOOST_TEST_REQUIRE(loaded.result == model_load_ok);
    std::size_t products = 0;
    std::size_t property_nodes = 0;
    const auto check_property_node = [&](const Ifc_Tree_Node& node) {
        const int16_t code = node.type_code;
        if (code != IfcPropertySet && code != IfcElementQuantity && code != IfcPropertySingleValue &&
            code != IfcQuantityLength && code != IfcQuantityArea && code != IfcQuantityVolume)
            return;
        ++property_nodes;
        BOOST_TEST_REQUIRE(node.entity != nullptr);
        BOOST_TEST(node.entity->type_code == code);
        BOOST_TEST(!node.entity->is_product());
    };
    for (Smp_Node* n = loaded.tree.first(); n != nullptr; n = n->next()) {
        const auto* node = static_cast<const Ifc_Tree_Node*>(n);
        check_property_node(*node);
        if (const Ifc_Tree_Node* rows = node->property_node(); rows != nullptr && rows != node) {
            const Smp_Node* end = rows->next_skip_children();
            for (const Smp_Node* r = rows->next(); r != nullptr && r != end; r = r->next())
                check_property_node(*static_cast<const Ifc_Tree_Node*>(r));
        }
        const Ifc_Product* product = node->get_product();
        if (product == nullptr) continue;
        ++products;
        BOOST_TEST_REQUIRE(product->tree_node != nullptr);
        BOOST_TEST((product->tree_node->entity == product));
    }
    BOOST_TEST(products > 10u);
    BOOST_TEST(property_nodes > 10u);
}

BOOST_AUTO_TEST_SUITE_END()
