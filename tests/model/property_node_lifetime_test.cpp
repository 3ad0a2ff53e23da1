// An entity's property node holds nodes of other entities of the table, which the table may free
// first: freeing the owner must not touch them.
#include "model/product/ifc_materials.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_property_sets.h"
#include "model/product/ifc_tree_node.h"

#include <boost/test/unit_test.hpp>

#include <memory>

namespace {

// A holder node under the owner with one set node whose entity is freed before the owner.
template <typename Owner> void free_set_then_owner() {
    auto owner = std::make_unique<Owner>();
    auto* holder = new Ifc_Tree_Node(0, 17);
    holder->entity = owner.get();
    owner->set_tree_node(holder);
    auto set = std::make_unique<Ifc_Property_Set>();
    auto* set_node = new Ifc_Tree_Node(1, 434);
    set_node->entity = set.get();
    holder->append_child(set_node);
    set.reset();
    owner.reset();
}

} // namespace

BOOST_AUTO_TEST_SUITE(property_node_lifetime)

BOOST_AUTO_TEST_CASE(an_object_freed_after_its_sets_leaves_their_memory_alone) {
    free_set_then_owner<Ifc_Project>();
}

BOOST_AUTO_TEST_CASE(a_material_or_layer_freed_after_its_sets_leaves_their_memory_alone) {
    free_set_then_owner<Ifc_Material>();
    free_set_then_owner<Ifc_Material_Layer>();
}

BOOST_AUTO_TEST_SUITE_END()
