#include "model/grp_tree_node.h"
#include "model/ifc_product.h"
#include "model/ifc_project.h"
#include "model/ifc_tree_node.h"
#include "model_test_support.h"

#include "step/generated/ifc_entity_types.h"

#include <boost/test/unit_test.hpp>

#include <memory>

BOOST_AUTO_TEST_SUITE(tree_node_queries)

BOOST_AUTO_TEST_CASE(classification_references_come_from_the_project_of_the_node) {
    Model_Fixture f;
    BOOST_TEST_REQUIRE(f.load("#1=IFCPROJECT('p',$,'P',$,$,$,$,$,$);\n#2=IFCWALL('a',$,'w',$,$,$,$,$,$);\n"
                              "#3=IFCWALL('b',$,'v',$,$,$,$,$,$);\n"
                              "#4=IFCCLASSIFICATIONREFERENCE($,'21.10','Walls',$,$,$);\n"
                              "#5=IFCCLASSIFICATIONREFERENCE($,'21.20','Outer',$,$,$);\n") == 0);
    auto* project = f.get<Ifc_Project>(1);
    BOOST_TEST_REQUIRE(project != nullptr);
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

    const Dptr_vct<uint32_t>* references = classified->get_classification_references();
    BOOST_TEST_REQUIRE(references != nullptr);
    BOOST_TEST_REQUIRE(references->count() == 2u);
    BOOST_TEST((*references)[0] == id_of(4));
    BOOST_TEST((*references)[1] == id_of(5));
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
    Ifc_File_Frame file;
    file.root = root;
    Ifc_Tree_Node* nodes[2] = {};
    int i = 0;
    for (Ifc_Product* p : {wall, kept}) {
        p->owning_file = &file;
        nodes[i] = new Ifc_Tree_Node(static_cast<uint32_t>(p->id), IfcWall);
        nodes[i]->entity = p;
        p->tree_node = nodes[i];
        root->append_child(nodes[i++]);
    }
    auto* layer = static_cast<Grp_Tree_Node*>(project->layers_root->add_child(new Grp_Tree_Node()));
    layer->add_child(new Grp_Tree_Node(wall));
    layer->add_child(new Grp_Tree_Node(kept));
    auto* zone = static_cast<Grp_Tree_Node*>(project->zones_root->add_child(new Grp_Tree_Node()));
    zone->add_child(new Grp_Tree_Node(wall));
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
    root->entity = nullptr;
    model.clear();
}

BOOST_AUTO_TEST_SUITE_END()
