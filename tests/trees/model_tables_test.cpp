#include "model/ifc_node.h"
#include "trees/ifc_tree.h"

#include "step/generated/ifc_entity_types.h"
#include "step/step_id_map.h"

#include <boost/test/unit_test.hpp>

#include <memory>

namespace {

// Leaves no current table behind, whatever the test did.
struct Table_Scope {
    ~Table_Scope() {
        clear_current_entity_table();
        clear_current_node_table();
    }
};

} // namespace

BOOST_AUTO_TEST_SUITE(model_tables)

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

BOOST_AUTO_TEST_SUITE_END()
