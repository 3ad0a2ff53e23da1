/*
 * Builds small trees by hand from loaded entities and checks what nodes answer and how adding or
 * deleting them changes the tree. Nodes find project data through the root's entity, so the cases
 * attach the project there before asking. Deleting a node also affects the entity table and the
 * project's layer and zone trees. Building nodes sort added children into group nodes, which are
 * recognised by their type code.
 */
#include "model/product/grp_tree_node.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_spatial.h"
#include "model/product/ifc_tree_node.h"
#include "model_test_support.h"

#include "step/generated/ifc_entity_types.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <memory>
#include <ostream>
#include <string>

namespace {

// One sample of the slab test. The text is pasted into the record as its last attribute, so it
// keeps the dots of an enumeration or is a bare $ for unset; the number is the type code expected
// of the group node.
struct Slab_Row {
    const char* predefined_type;
    int group;
};
// Boost prints each sample of a data test, so the row type needs a stream operator.
std::ostream& operator<<(std::ostream& out, const Slab_Row& row) {
    return out << row.predefined_type;
}
// Roofs, landings and base slabs join the roofs, stairs and footings; any other slab the slabs.
const Slab_Row slab_rows[] = {
    {".ROOF.", 5}, {".LANDING.", 20}, {".BASESLAB.", 9}, {".FLOOR.", 685}, {"$", 685}};

} // namespace

BOOST_AUTO_TEST_SUITE(tree_node_queries)

BOOST_AUTO_TEST_CASE(classification_references_come_from_the_project_of_the_node) {
    Model_Fixture f;
    BOOST_TEST_REQUIRE(f.load("#1=IFCPROJECT('p',$,'P',$,$,$,$,$,$);\n#2=IFCWALL('a',$,'w',$,$,$,$,$,$);\n"
                              "#3=IFCWALL('b',$,'v',$,$,$,$,$,$);\n"
                              "#4=IFCCLASSIFICATIONREFERENCE($,'21.10','Walls',$,$,$);\n"
                              "#5=IFCCLASSIFICATIONREFERENCE($,'21.20','Outer',$,$,$);\n") == 0);
    auto* project = f.get<Ifc_Project>(1);
    BOOST_TEST_REQUIRE(project != nullptr);
    // Record numbers in the text are not used as ids directly: the classification calls and the
    // nodes take the id the loaded entity carries, so each number is translated first.
    const auto id_of = [&](uint32_t n) { return static_cast<uint32_t>(f.by_number(n)->id); };
    project->add_classification(id_of(4), id_of(2), true);
    project->add_classification(id_of(5), id_of(2), true);
    Ifc_Tree_Node root(id_of(1), IfcProject);
    root.entity = project;
    auto* classified = new Ifc_Tree_Node(id_of(2), IfcWall);
    classified->entity = f.by_number(2);
    auto* plain = new Ifc_Tree_Node(id_of(3), IfcWall);
    plain->entity = f.by_number(3);
    root.append_child(classified);
    root.append_child(plain);

    // The lookup starts at the node and needs the project at the root of its tree. Both references
    // come back in the order they were added.
    const Dptr_vct<uint32_t>* references = classified->get_classification_references();
    BOOST_TEST_REQUIRE(references != nullptr);
    BOOST_TEST_REQUIRE(references->count() == 2u);
    BOOST_TEST((*references)[0] == id_of(4));
    BOOST_TEST((*references)[1] == id_of(5));
    // A wall without classifications gives null, not an empty list, so callers must test the
    // pointer before counting.
    BOOST_TEST(plain->get_classification_references() == nullptr);
    // Outside a project, and without an entity, there is no map to look in.
    Ifc_Tree_Node loose(id_of(2), IfcWall);
    loose.entity = f.by_number(2);
    BOOST_TEST(loose.get_classification_references() == nullptr);
    loose.entity = nullptr;
    BOOST_TEST(loose.get_classification_references() == nullptr);
}

BOOST_AUTO_TEST_CASE(a_product_freed_with_its_node_leaves_the_group_trees_of_its_project) {
    Model_Fixture f;
    BOOST_TEST_REQUIRE(f.load("#1=IFCPROJECT('p',$,'P',$,$,$,$,$,$);\n#2=IFCWALL('a',$,'w',$,$,$,$,$,$);\n"
                              "#3=IFCWALL('b',$,'v',$,$,$,$,$,$);\n") == 0);
    auto* project = f.get<Ifc_Project>(1);
    BOOST_TEST_REQUIRE(project->layers_root != nullptr);
    Ifc_Tree_Base model;
    // The model owns the entities of its nodes: the walls move over from the fixture's table.
    auto* wall = static_cast<Ifc_Product*>(f.entities.take(f.by_number(2)->id));
    auto* kept = static_cast<Ifc_Product*>(f.entities.take(f.by_number(3)->id));
    model.entities.set_at(wall->id, wall);
    model.entities.set_at(kept->id, kept);
    auto* root = new Ifc_Tree_Node(static_cast<uint32_t>(project->id), IfcProject);
    root->entity = project;
    model.add(root);
    // The frame's root carries the project, so each wall can be followed from owning_file to the
    // root node and on to the project that holds the group trees.
    Ifc_File_Frame file;
    file.root = root;
    Ifc_Tree_Node* nodes[2] = {};
    int i = 0;
    for (Ifc_Product* p : {wall, kept}) {
        p->owning_file = &file;
        nodes[i] = new Ifc_Tree_Node(static_cast<uint32_t>(p->id), IfcWall);
        nodes[i]->entity = p;
        // The link is set both ways: the node names the product as its entity, and the product
        // names this node as its own.
        p->tree_node = nodes[i];
        root->append_child(nodes[i++]);
    }
    // The wall is entered under a layer and under a zone, the other wall only under the layer.
    // Deleting the first wall must therefore reach both trees and still spare its neighbour.
    auto* layer = static_cast<Grp_Tree_Node*>(project->layers_root->add_child(new Grp_Tree_Node()));
    layer->add_child(new Grp_Tree_Node(wall));
    layer->add_child(new Grp_Tree_Node(kept));
    auto* zone = static_cast<Grp_Tree_Node*>(project->zones_root->add_child(new Grp_Tree_Node()));
    zone->add_child(new Grp_Tree_Node(wall));
    // Copied out now, because the wall is gone once its node is deleted and its id could no longer
    // be read.
    const int32_t wall_id = wall->id;

    delete nodes[0];
    BOOST_TEST((model.entities.at(wall_id) == nullptr));
    BOOST_TEST_REQUIRE(layer->child_count() == 1);
    BOOST_TEST((layer->first_group_child()->entity == kept));
    BOOST_TEST(zone->child_count() == 0);
    // A model cleared as a whole leaves the group trees to the project.
    model.clearing = 1;
    delete nodes[1];
    BOOST_TEST(layer->child_count() == 1);
    model.clearing = 0;
    // The project still sits in the fixture's table, unlike the walls, so the root lets go of it
    // before the model is cleared.
    root->entity = nullptr;
    model.clear();
}

BOOST_DATA_TEST_CASE(a_slab_is_grouped_by_its_predefined_type, boost::unit_test::data::make(slab_rows), row) {
    Model_Fixture f;
    BOOST_TEST_REQUIRE(
        f.load(std::string("#1=IFCSLAB('a',$,'s',$,$,$,$,$,") + row.predefined_type + ");\n") == 0);
    Tree_Kv_Building_Node storey(9, IfcBuildingStorey);
    auto* slab = new Ifc_Tree_Node(static_cast<uint32_t>(f.by_number(1)->id), IfcSlab);
    slab->entity = f.by_number(1);
    storey.add_child(slab);
    BOOST_TEST_REQUIRE(storey.child_count() == 1);
    // The slab does not hang directly under the storey: a group node is put between them on the
    // first slab of its kind.
    const auto* group = static_cast<const Ifc_Tree_Node*>(storey.first_child());
    BOOST_TEST(group->type_code == row.group);
    BOOST_TEST((group->first_child() == slab));
    BOOST_TEST((storey.group_node(row.group) == group));
}

BOOST_AUTO_TEST_CASE(only_the_emptied_regrouping_groups_are_removed) {
    Tree_Kv_Building_Node storey(9, IfcBuildingStorey);
    Ifc_Tree_Node* others = storey.make_group_node(16); // KV_Pozostale
    Ifc_Tree_Node* walls = storey.make_group_node(18);  // KV_Sciany
    Ifc_Tree_Node* pipes = storey.make_group_node(26);  // KV_Wodkan
    // One child is enough to keep this group. The other two stay empty, so they show that
    // emptiness alone does not decide: 16 is removed and 18 stays.
    pipes->append_child(new Ifc_Tree_Node(0, 0));
    BOOST_TEST_REQUIRE(others != nullptr);
    BOOST_TEST_REQUIRE(walls != nullptr);
    storey.remove_empty_regroup_groups();
    BOOST_TEST((storey.group_node(16) == nullptr));
    BOOST_TEST((storey.group_node(18) == walls));
    BOOST_TEST((storey.group_node(26) == pipes));
    BOOST_TEST(storey.child_count() == 2);
    // A later element of the category gets a group of its own again.
    BOOST_TEST((storey.make_group_node(16) != nullptr));
    BOOST_TEST(storey.child_count() == 3);
}

// The seventh attribute, the representation, is unset, so nothing is split off: the node keeps its
// entity, gets no terrain child, and the table still holds the same object under the same id.
BOOST_AUTO_TEST_CASE(a_site_without_representation_is_appended_as_it_is) {
    Model_Fixture f;
    BOOST_TEST_REQUIRE(f.load("#1=IFCSITE('g',$,'Site',$,$,$,$,$,.ELEMENT.,$,$,$,$,$);\n") == 0);
    Ifc_Node* site = f.by_number(1);
    Ifc_Tree_Node root(50, IfcProject);
    auto* node = new Tree_Kv_Building_Node(static_cast<uint32_t>(site->id), IfcSite);
    node->entity = site;
    root.add_child(node);
    BOOST_TEST((root.first_child() == node));
    BOOST_TEST((node->entity == site));
    BOOST_TEST(node->child_count() == 0);
    BOOST_TEST((f.entities.at(site->id) == site));
}

BOOST_AUTO_TEST_SUITE_END()
