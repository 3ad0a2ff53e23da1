// Merging loaded files into one model: ids above the model's highest, the connection
// relationships that no node reaches (moved with the file's records already freed), and the
// relation index on the new ids.
#include "trees_test_support.h"

#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"
#include "trees/model_merge.h"

#include "model/product/ifc_project.h"
#include "step/generated/ifc_entity_types.h"
#include "step/step_record_table.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>
#include <string>

namespace bdata = boost::unit_test::data;
using namespace trees_test;

namespace {

const char* connected_ports =
    "#170=IFCDISTRIBUTIONPORT('2Xj8ZrZ0nB8fKq2b8d0080',#5,'Port A',$,$,$,$,.SOURCE.,$,$);\n"
    "#171=IFCDISTRIBUTIONPORT('2Xj8ZrZ0nB8fKq2b8d0081',#5,'Port B',$,$,$,$,.SINK.,$,$);\n"
    "#172=IFCRELCONNECTSPORTS('2Xj8ZrZ0nB8fKq2b8d0082',#5,$,$,#170,#171,#70);\n"
    "#173=IFCCARTESIANPOINT((1.,2.,3.));\n"
    "#174=IFCCARTESIANPOINT((4.,5.,6.));\n";

Ifc_Node* named_entity(Ifc_Tree& tree, int16_t type_code, const char* name) {
    for (uint32_t id = 1; id < tree.entities.count(); ++id) {
        Ifc_Node* e = tree.entities.at(int32_t(id));
        if (e != nullptr && e->type_code == type_code && e->get_name() != nullptr &&
            UnicodeString(e->get_name()).to_utf8() == name)
            return e;
    }
    return nullptr;
}

Ifc_Node* first_of_type(Ifc_Tree& tree, int16_t type_code) {
    for (uint32_t id = 1; id < tree.entities.count(); ++id)
        if (Ifc_Node* e = tree.entities.at(int32_t(id)); e != nullptr && e->type_code == type_code) return e;
    return nullptr;
}

// The entity of the type that is skip entities before the last one of the table.
Ifc_Node* last_of_type(Ifc_Tree& tree, int16_t type_code, int skip) {
    for (uint32_t id = tree.entities.count(); id-- > 1;)
        if (Ifc_Node* e = tree.entities.at(int32_t(id));
            e != nullptr && e->type_code == type_code && skip-- == 0)
            return e;
    return nullptr;
}

// Every node below root with an entity shows it under its id, inside the project's range.
int check_ids(Ifc_Tree& model, Ifc_Tree_Node* root, const Ifc_Project& project) {
    int checked = 0;
    const Smp_Node* end = root->last_descendant();
    for (Smp_Node* n = root;; n = n->next()) {
        auto* node = static_cast<Ifc_Tree_Node*>(n);
        if (node->entity != nullptr) {
            ++checked;
            BOOST_TEST(node->step_id == uint32_t(node->entity->id));
            BOOST_TEST(node->entity->id >= project.first_id);
            BOOST_TEST(node->entity->id <= project.last_id);
            BOOST_TEST(model.entities.at(node->entity->id) == node->entity);
        }
        if (n == end) break;
    }
    return checked;
}

struct Merge_Row {
    bool comparison;
    bool ports_move;
};
std::ostream& operator<<(std::ostream& os, const Merge_Row& row) {
    return os << (row.comparison ? "comparison" : "plain merge");
}
const Merge_Row merge_rows[] = {{false, true}, {true, false}};

} // namespace

BOOST_AUTO_TEST_SUITE(model_merge)

BOOST_AUTO_TEST_CASE(two_files_of_one_project_merge_with_ids_above_the_highest) {
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Ifc_Tree model;
    Ifc_File_Tree pending;
    queue_file(pending, sample("buildingsmart-community-Sample-Test-Files/ROOT-houten kozijnen.ifczip"));
    queue_file(pending, sample("buildingsmart-community-Sample-Test-Files/ROOT-kalkzandsteen.ifczip"));
    // The meshes of both (some 11 MB of STEP text) would take long under the sanitizers; the
    // merge is about entities and nodes.
    Model_Load_Options options;
    options.build_meshes = false;
    const Load_Files_Result result = load_files(model, pending, options);
    BOOST_TEST_REQUIRE(result.loaded == 2u);
    const std::vector<Ifc_Tree_Node*> roots = nodes_of_type(model, IfcProject);
    BOOST_TEST_REQUIRE(roots.size() == 2u);
    const auto* first = dynamic_cast<Ifc_Project*>(roots[0]->entity);
    const auto* second = dynamic_cast<Ifc_Project*>(roots[1]->entity);
    BOOST_TEST_REQUIRE(first != nullptr);
    BOOST_TEST_REQUIRE(second != nullptr);
    BOOST_TEST(first->first_id == 1);
    BOOST_TEST(second->first_id == first->last_id + 1);
    BOOST_TEST(second->last_id == int32_t(model.highest_id()));
    BOOST_TEST(check_ids(model, roots[0], *first) > 100);
    BOOST_TEST(check_ids(model, roots[1], *second) > 100);
    // Both files are one project: their projects share the GlobalId.
    BOOST_TEST(UnicodeString(first->GlobalId) == UnicodeString(second->GlobalId));
}

BOOST_DATA_TEST_CASE(a_port_connection_that_no_node_reaches_moves_with_the_file, bdata::make(merge_rows),
                     row) {
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Scratch_Folder folder("merge_ports");
    // The record goes after the model: its products point to it.
    Ifc_File_Node file(
        UnicodeString::from_utf8(folder.write("ports.ifc", small_building_with(connected_ports))));
    Ifc_Tree model;
    Ifc_File_Tree pending;
    queue_file(pending, repository_file("samples/small_building.ifc"));
    BOOST_TEST_REQUIRE(load_files(model, pending, {}).loaded == 1u);
    const int32_t highest = int32_t(model.highest_id());

    Ifc_Tree tree;
    Ifc_Node* relationship = nullptr;
    Ifc_Node* port_a = nullptr;
    Ifc_Node* port_b = nullptr;
    Ifc_Project* project = nullptr;
    Model_Load_Options options;
    options.is_model = false;
    const int loaded = load_file_into_tree(model, file, tree, options, [&](Ifc_Tree& built) {
        // The file's parsed records went before its geometry build, as a plain load's go: the
        // merge reads the connections' entities from their fields. Kept for it, they stood
        // beside the whole build (the roof grid's add peaked at 54 MiB against 39).
        BOOST_TEST((step_record_table == nullptr || step_record_table->count() == 0u));
        relationship = first_of_type(built, IfcRelConnectsPorts);
        port_a = named_entity(built, IfcDistributionPort, "Port A");
        port_b = named_entity(built, IfcDistributionPort, "Port B");
        BOOST_TEST_REQUIRE(relationship != nullptr);
        BOOST_TEST_REQUIRE(port_a != nullptr);
        BOOST_TEST_REQUIRE(port_b != nullptr);
        project = dynamic_cast<Ifc_Project*>(static_cast<Ifc_Tree_Node*>(built.first())->entity);
        project->relation_index.register_relation(relationship, port_a, port_b);
        // Two points that nothing reaches: their entries go at the merge.
        project->relation_index.register_relation(relationship, last_of_type(built, IfcCartesianPoint, 1),
                                                  last_of_type(built, IfcCartesianPoint, 0));
        merge_model_tree(model, built, row.comparison);
        return model_load_ok;
    });
    BOOST_TEST_REQUIRE(loaded == model_load_ok);
    BOOST_TEST(relationship->id > highest);
    BOOST_TEST(model.entities.at(relationship->id) == relationship);
    if (row.ports_move) {
        // Connected entities are renumbered before the relationship.
        BOOST_TEST(port_a->id > highest);
        BOOST_TEST(port_a->id < relationship->id);
        BOOST_TEST(port_b->id < relationship->id);
        BOOST_TEST(model.entities.at(port_a->id) == port_a);
        BOOST_TEST(project->relation_index.size() == 2u);
        const Dptr_vct<REL_MEMBER>* relating = project->relation_index.relations_as_relating(port_a);
        const Dptr_vct<REL_MEMBER>* related = project->relation_index.relations_as_related(port_b);
        BOOST_TEST_REQUIRE(relating != nullptr);
        BOOST_TEST_REQUIRE(related != nullptr);
        BOOST_TEST((*relating)[0].relationship == uint32_t(relationship->id));
        BOOST_TEST((*relating)[0].other == uint32_t(port_b->id));
        BOOST_TEST((*related)[0].other == uint32_t(port_a->id));
        BOOST_TEST(project->last_id >= relationship->id);
    } else {
        // Only the relationship moves; the ports stay behind and so do their entries.
        BOOST_TEST(model.entities.at(port_a->id) != port_a);
        BOOST_TEST(project->relation_index.size() == 0u);
    }
    // The material shown under wall and slab is one entity under one new id.
    int materials = 0;
    for (Ifc_Tree_Node* node : nodes_of_type(model, 10))
        if (node->entity != nullptr && node->entity->id > highest) {
            ++materials;
            BOOST_TEST(node->step_id == uint32_t(node->entity->id));
        }
    BOOST_TEST(materials == 2);
}

BOOST_AUTO_TEST_SUITE_END()
