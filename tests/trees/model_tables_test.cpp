#include "model/core/ifc_node.h"
#include "model/product/ifc_product.h"
#include "trees/ifc_tree.h"
#include "trees/multiple_parents.h"

#include "step/generated/ifc_entity_types.h"
#include "step/step_entity.h"
#include "step/step_id_map.h"
#include "step/step_record_table.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

namespace {

// Leaves no current table behind, whatever the test did.
struct Table_Scope {
    ~Table_Scope() {
        clear_current_entity_table();
        clear_current_node_table();
    }
};

// No file's records, and no second parents pending: what the second parents' tests start from
// and leave.
struct Records_Away {
    Step_Record_Table* saved = step_record_table;
    Records_Away() {
        step_record_table = nullptr;
        second_parent_pairs.clear();
    }
    ~Records_Away() {
        second_parent_pairs.clear();
        step_record_table = saved;
    }
};

enum class Node_Class { plain, building, not_sortable };

struct Record_Row {
    int16_t type_code;
    Node_Class kind;
    bool transparent;
};
std::ostream& operator<<(std::ostream& out, const Record_Row& row) {
    return out << "type " << row.type_code;
}
const Record_Row record_rows[] = {
    {IfcBuilding, Node_Class::building, false},
    {IfcBuildingStorey, Node_Class::building, false},
    {IfcSite, Node_Class::building, false},
    {IfcBridge, Node_Class::building, false},
    {IfcBridgePart, Node_Class::building, false},
    {IfcSpace, Node_Class::building, true},
    {IfcOpeningElement, Node_Class::plain, true},
    {IfcOpeningStandardCase, Node_Class::plain, true},
    {IfcPropertyTableValue, Node_Class::not_sortable, false},
    {IfcWall, Node_Class::plain, false},
};

} // namespace

BOOST_AUTO_TEST_SUITE(model_tables)

BOOST_DATA_TEST_CASE(a_record_gets_a_node_of_the_class_its_type_asks_for,
                     boost::unit_test::data::make(record_rows), row) {
    Table_Scope scope;
    Ifc_Tree model;
    model.make_current();
    Step_Entity record;
    record.id = 21;
    record.type_code = row.type_code;
    std::unique_ptr<Ifc_Tree_Node> node(new_node_for_record(&record));
    BOOST_TEST_REQUIRE(node != nullptr);
    const bool building = dynamic_cast<Tree_Kv_Building_Node*>(node.get()) != nullptr;
    const bool not_sortable = dynamic_cast<Ifc_Tree_Node_Not_Sortable*>(node.get()) != nullptr;
    BOOST_TEST(building == (row.kind == Node_Class::building));
    BOOST_TEST(not_sortable == (row.kind == Node_Class::not_sortable));
    BOOST_TEST(node->is_transparent() == row.transparent);
    BOOST_TEST(node->is_visible());
    BOOST_TEST(node->is_active());
    BOOST_TEST(node->step_id == 21u);
    BOOST_TEST(node->type_code == row.type_code);
    BOOST_TEST((node->entity == nullptr));
    BOOST_TEST((node_table_lookup(21) == nullptr));
    BOOST_TEST((new_node_for_record(nullptr) == nullptr));
}

BOOST_AUTO_TEST_CASE(a_second_parent_gives_a_product_a_new_node_and_copies_other_nodes) {
    Table_Scope scope;
    Records_Away away;
    Ifc_Tree model;
    model.make_current();
    auto* wall = new Ifc_Product();
    wall->id = 5;
    wall->type_code = IfcWall;
    model.put_entity(wall);
    auto* root = new Ifc_Tree_Node(1, IfcProject);
    model.add(root);
    auto* first = new Ifc_Tree_Node(5, IfcWall);
    first->entity = wall;
    wall->tree_node = first;
    register_tree_node(first);
    BOOST_TEST((second_parent_node(first, root) == first)); // not placed yet
    root->append_child(first);
    auto* storey = new Ifc_Tree_Node(2, IfcBuildingStorey);
    root->append_child(storey);
    set_next_step_id(40);
    // Listed again by its own parent: no node, a pair without a second node.
    BOOST_TEST((second_parent_node(first, root) == nullptr));
    BOOST_TEST_REQUIRE(second_parent_pairs.count() == 1u);
    BOOST_TEST((second_parent_pairs[0].first == first));
    BOOST_TEST((second_parent_pairs[0].second == nullptr));
    Ifc_Tree_Node* second = second_parent_node(first, storey);
    BOOST_TEST_REQUIRE((second != nullptr));
    BOOST_TEST_REQUIRE((second != first));
    BOOST_TEST(second->step_id == 40u);
    BOOST_TEST((second->entity == wall));
    BOOST_TEST((wall->tree_node == first));
    BOOST_TEST((node_table_lookup(40) == second));
    BOOST_TEST_REQUIRE(second_parent_pairs.count() == 2u);
    BOOST_TEST((second_parent_pairs[1].first == first));
    BOOST_TEST((second_parent_pairs[1].second == second));
    // Two nodes of one product never stay in a tree together (the loader resolves the pairs),
    // so the second goes before the model.
    const std::unique_ptr<Ifc_Tree_Node> second_owner(second);

    // A placed node of no product: a deep copy under the same id, not registered.
    auto* holder = new Ifc_Tree_Node(8, IfcPropertySet);
    holder->append_child(new Ifc_Tree_Node(9, IfcPropertySingleValue));
    root->append_child(holder);
    std::unique_ptr<Ifc_Tree_Node> copy(second_parent_node(holder, root));
    BOOST_TEST_REQUIRE((copy.get() != holder));
    BOOST_TEST(copy->step_id == 8u);
    BOOST_TEST(copy->child_count() == 1);
    BOOST_TEST((node_table_lookup(8) == nullptr));
}

// A copy is no table's: the parent it goes under owns it. None is made for a parent that could
// take none (the related object of a type relation that names a missing record), so that none is
// left to nobody; a product's second node is the table's and made all the same.
BOOST_AUTO_TEST_CASE(no_copy_is_made_for_a_parent_that_cannot_take_it) {
    Table_Scope scope;
    Records_Away away;
    Ifc_Tree model;
    model.make_current();
    auto* root = new Ifc_Tree_Node(1, IfcProject);
    model.add(root);
    auto* type = new Ifc_Tree_Node(8, IfcWallType);
    register_tree_node(type);
    root->append_child(type);
    BOOST_TEST((second_parent_node(type, nullptr) == nullptr));
    // The deepest parent a placement may go under (max_placement_depth levels with the top), and
    // one below it.
    Ifc_Tree_Node* deepest = root;
    for (int level = 1; level < max_placement_depth; ++level) {
        auto* below = new Ifc_Tree_Node(0, IfcBuildingElementProxy);
        deepest->append_child(below);
        deepest = below;
    }
    auto* too_deep = new Ifc_Tree_Node(0, IfcBuildingElementProxy);
    deepest->append_child(too_deep);
    (void)take_deep_placements();
    BOOST_TEST((second_parent_node(type, too_deep) == nullptr));
    const Deep_Placements deep = take_deep_placements();
    BOOST_TEST(deep.count == 1u);
    BOOST_TEST((deep.first_ids == std::vector<std::uint32_t>{8u}));
    const std::unique_ptr<Ifc_Tree_Node> copy(second_parent_node(type, deepest));
    BOOST_TEST_REQUIRE((copy != nullptr));
    BOOST_TEST((copy.get() != type));
    BOOST_TEST(copy->step_id == 8u);
    BOOST_TEST(may_place_under(deepest, copy.get()));
    BOOST_TEST(second_parent_pairs.count() == 0u);
}

BOOST_AUTO_TEST_CASE(current_tables_are_set_and_cleared_one_by_one) {
    Table_Scope scope;
    Ifc_Tree model;
    set_current_entity_table(model);
    BOOST_TEST((current_entity_table == &model.entities));
    BOOST_TEST((current_node_table != &model.nodes));
    set_current_node_table(model);
    BOOST_TEST((current_node_table == &model.nodes));
    auto* e = new Ifc_Node();
    e->id = 4;
    BOOST_TEST(register_entity(e));
    BOOST_TEST((entity_by_id(4) == e));
    BOOST_TEST((entity_by_id(static_cast<int32_t>(model.entities.count())) == nullptr));
    clear_current_entity_table();
    BOOST_TEST((current_entity_table == nullptr));
    BOOST_TEST((entity_by_id(4) == nullptr));
    BOOST_TEST((current_node_table == &model.nodes));
    clear_current_node_table();
    BOOST_TEST((current_node_table == nullptr));
    BOOST_TEST((node_table_lookup(4) == nullptr));
}

BOOST_AUTO_TEST_CASE(a_node_for_an_entity_takes_its_id_while_that_is_free) {
    Table_Scope scope;
    Ifc_Tree model;
    model.make_current();
    auto* e = new Ifc_Node();
    e->id = 7;
    e->type_code = IfcDocumentReference;
    model.put_entity(e);
    set_next_step_id(100);
    std::unique_ptr<Ifc_Tree_Node> first(new_node_for_entity(e));
    BOOST_TEST_REQUIRE(first != nullptr);
    BOOST_TEST(first->step_id == 7u);
    BOOST_TEST(first->type_code == IfcDocumentReference);
    BOOST_TEST((first->entity == e));
    BOOST_TEST((node_table_lookup(7) == first.get()));
    // The id is held now: a second node of the entity gets a fresh one.
    std::unique_ptr<Ifc_Tree_Node> second(new_node_for_entity(e));
    BOOST_TEST(second->step_id == 100u);
    BOOST_TEST((node_table_lookup(100) == second.get()));
    BOOST_TEST((node_table_lookup(7) == first.get()));
    BOOST_TEST((new_node_for_entity(nullptr) == nullptr));
    first.reset();
    second.reset();
    BOOST_TEST((node_table_lookup(7) == nullptr));
}

BOOST_AUTO_TEST_CASE(a_large_tables_unplaced_nodes_go_with_their_subtrees_and_every_placed_node_stays) {
    // 120,000 slots: the scan is shared among threads where there are several processors. Every
    // seventh id is placed under the root; three nodes hang nowhere, each with a child of its own,
    // one of them at a lower id than its parent.
    Table_Scope scope;
    Ifc_Tree model;
    model.make_current();
    constexpr uint32_t slots = 120000;
    model.nodes.set_at(slots - 1, nullptr);
    auto* root = new Ifc_Tree_Node(1, IfcProject);
    register_tree_node(root);
    model.add(root);
    std::vector<uint32_t> placed{1};
    for (uint32_t id = 8; id < slots; id += 7) {
        auto* node = new Ifc_Tree_Node(id, IfcWall);
        register_tree_node(node);
        root->add_child(node);
        placed.push_back(id);
    }
    const uint32_t unplaced[][2] = {{30000, 30002}, {70002, 69998}, {119999, 119997}};
    for (const auto& [parent_id, child_id] : unplaced) {
        auto* parent = new Ifc_Tree_Node(parent_id, IfcWall);
        auto* child = new Ifc_Tree_Node(child_id, IfcPropertySet);
        register_tree_node(parent);
        register_tree_node(child);
        parent->add_child(child);
    }
    delete_unplaced_nodes(model);
    model.make_current();
    for (const auto& [parent_id, child_id] : unplaced) {
        BOOST_TEST((node_table_lookup(parent_id) == nullptr), "id " << parent_id);
        BOOST_TEST((node_table_lookup(child_id) == nullptr), "id " << child_id);
    }
    std::size_t kept = 0;
    for (const uint32_t id : placed)
        if (Ifc_Tree_Node* node = node_table_lookup(id); node != nullptr && node->step_id == id) ++kept;
    BOOST_TEST(kept == placed.size());
    BOOST_TEST(placed.size() > 17000u);
    BOOST_TEST(model.count() == placed.size());
    model.clear();
}

BOOST_AUTO_TEST_SUITE_END()
