// Rules of the spatial tree build that reach beyond one node: a material's colour goes to the
// products below its element, a nested port shows under its element when ports are shown, and
// the classifications of an element placed twice follow the node that is kept.
#include "group_tree_fixtures.h"
#include "trees_test_support.h"

#include "trees/ifc_file_tree.h"
#include "trees/model_file_loading.h"
#include "trees/model_merge.h"

#include "model/product/ifc_connection_relationships.h"

#include "model/product/ifc_product.h"
#include "model/product/ifc_product_representation.h"
#include "model/product/ifc_project.h"
#include "model/core/ifc_representation_item.h"
#include "model/geometry/ifc_representations.h"
#include "model/product/ifc_tree_node.h"
#include "step/generated/ifc_entity_types.h"

#include <boost/test/unit_test.hpp>

#include <string>

namespace {

// A frame assembly in the storey with two beams: the frame's steel is green, the second beam
// has a red material of its own.
const std::string frame_with_beams =
    "#200=IFCELEMENTASSEMBLY('2Xj8ZrZ0nB8fKq2b8d0200',#5,'Frame',$,$,#69,$,$,.FACTORY.,.TRUSS.);\n"
    "#201=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0201',#5,$,$,(#200),#45);\n"
    "#202=IFCEXTRUDEDAREASOLID(#63,#23,#21,500.);\n"
    "#203=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#202));\n"
    "#204=IFCPRODUCTDEFINITIONSHAPE($,$,(#203));\n"
    "#205=IFCBEAM('2Xj8ZrZ0nB8fKq2b8d0205',#5,'Beam B',$,$,#69,#204,$,.BEAM.);\n"
    "#206=IFCEXTRUDEDAREASOLID(#63,#23,#21,700.);\n"
    "#207=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#206));\n"
    "#208=IFCPRODUCTDEFINITIONSHAPE($,$,(#207));\n"
    "#209=IFCBEAM('2Xj8ZrZ0nB8fKq2b8d0209',#5,'Beam C',$,$,#69,#208,$,.BEAM.);\n"
    "#210=IFCRELAGGREGATES('2Xj8ZrZ0nB8fKq2b8d0210',#5,$,$,#200,(#205,#209));\n"
    "#211=IFCMATERIAL('Steel',$,$);\n"
    "#212=IFCRELASSOCIATESMATERIAL('2Xj8ZrZ0nB8fKq2b8d0212',#5,$,$,(#200),#211);\n"
    "#213=IFCCOLOURRGB($,0.,1.,0.);\n"
    "#214=IFCSURFACESTYLESHADING(#213,$);\n"
    "#215=IFCSURFACESTYLE($,.BOTH.,(#214));\n"
    "#216=IFCSTYLEDITEM($,(#215),$);\n"
    "#217=IFCSTYLEDREPRESENTATION(#24,$,$,(#216));\n"
    "#218=IFCMATERIALDEFINITIONREPRESENTATION($,$,(#217),#211);\n"
    "#220=IFCMATERIAL('Painted steel',$,$);\n"
    "#221=IFCRELASSOCIATESMATERIAL('2Xj8ZrZ0nB8fKq2b8d0221',#5,$,$,(#209),#220);\n"
    "#222=IFCCOLOURRGB($,1.,0.,0.);\n"
    "#223=IFCSURFACESTYLESHADING(#222,$);\n"
    "#224=IFCSURFACESTYLE($,.BOTH.,(#223));\n"
    "#225=IFCSTYLEDITEM($,(#224),$);\n"
    "#226=IFCSTYLEDREPRESENTATION(#24,$,$,(#225));\n"
    "#227=IFCMATERIALDEFINITIONREPRESENTATION($,$,(#226),#220);\n";

// The port has neither placement nor shape and is in no spatial containment; IFCRELNESTS #231 is
// its only tie to #70, so whether it gets a node depends on how the tree build treats nesting.
const std::string nested_port =
    "#230=IFCDISTRIBUTIONPORT('2Xj8ZrZ0nB8fKq2b8d0230',#5,'Outlet',$,$,$,$,.SOURCE.,$,$);\n"
    "#231=IFCRELNESTS('2Xj8ZrZ0nB8fKq2b8d0231',#5,$,$,#70,(#230));\n";

// Wall A is contained in a second storey as well and is classified.
const std::string classified_wall_in_two_storeys =
    "#46=IFCBUILDINGSTOREY('2Xj8ZrZ0nB8fKq2b8d0040',#5,'First floor',$,$,#44,$,$,.ELEMENT.,3000.);\n"
    "#53=IFCRELAGGREGATES('2Xj8ZrZ0nB8fKq2b8d0041',#5,$,$,#43,(#46));\n"
    "#91=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0042',#5,$,$,(#70),#46);\n"
    "#160=IFCCLASSIFICATION('src','1.0',$,'Uniclass',$,$,$);\n"
    "#161=IFCCLASSIFICATIONREFERENCE('loc','Ss_25','Walls',#160,$,$);\n"
    "#162=IFCRELASSOCIATESCLASSIFICATION('2Xj8ZrZ0nB8fKq2b8d0162',#5,$,$,(#70),#161);\n";

// The file gives components from 0 to 1 and these are their 8-bit values: #213 with (0., 1., 0.)
// becomes 0, 255, 0. The transparency left as $ in the shading goes with a last component of 255.
const OpenGL::Color frame_green{0, 255, 0, 255};
const OpenGL::Color beam_red{255, 0, 0, 255};

// Takes the first item of the first shape, which is enough for the beams here with one extrusion
// each; a product passed in needs at least one shape holding one item. An entity that is null or
// no product ends the test at the first check, as dynamic_cast then gives null. The result may
// itself be null, so callers check it.
Ifc_Geometric_Representation_Item* body_of(Ifc_Node* entity) {
    auto* product = dynamic_cast<Ifc_Product*>(entity);
    BOOST_TEST_REQUIRE(product != nullptr);
    BOOST_TEST_REQUIRE(product->Representation != nullptr);
    return product->Representation->shapes[0]->Items[0]->as_geometric_item();
}

// Holds the global show_ports setting for a scope. The destructor also runs when a failed
// BOOST_TEST_REQUIRE throws, so a failing case doesn't pass its setting on to the next ones.
struct Ports_Shown {
    // The old value is read in the initialiser, before the body overwrites the setting.
    explicit Ports_Shown(bool on) : saved(tree_node_settings.show_ports) {
        tree_node_settings.show_ports = on;
    }
    ~Ports_Shown() { tree_node_settings.show_ports = saved; }
    // A copy would write the saved value back a second time, at the end of its own life.
    Ports_Shown(const Ports_Shown&) = delete;
    Ports_Shown& operator=(const Ports_Shown&) = delete;
    bool saved;
};

// Looks at direct children only and compares entities by address. It returns a count, not a yes or
// no, so a port shown twice under the wall fails the check as well as a missing one.
std::size_t port_nodes_under(const Ifc_Tree_Node* wall, const Ifc_Node* port) {
    std::size_t count = 0;
    for (Smp_Node* c = wall->first_child(); c != nullptr; c = c->next_sibling())
        if (static_cast<Ifc_Tree_Node*>(c)->entity == port) ++count;
    return count;
}

} // namespace

BOOST_AUTO_TEST_SUITE(tree_build_rules)

BOOST_AUTO_TEST_CASE(an_assemblys_material_colours_its_parts_unless_a_part_has_its_own) {
    Loaded_Model model;
    BOOST_TEST_REQUIRE(model.load_text(building_with(frame_with_beams)) == 0);
    Ifc_Geometric_Representation_Item* plain = body_of(model.entity_named("Beam B"));
    Ifc_Geometric_Representation_Item* painted = body_of(model.entity_named("Beam C"));
    BOOST_TEST_REQUIRE(plain != nullptr);
    BOOST_TEST_REQUIRE(painted != nullptr);
    // Beam B has no material association: the green is given to the assembly #200 by #212 and must
    // come down through the aggregation #210.
    BOOST_TEST(plain->explicit_colour.set);
    BOOST_TEST((plain->explicit_colour.colour == frame_green));
    // The inner parentheses make the comparison one bool, so the test library needn't print an
    // OpenGL::Color.
    BOOST_TEST((plain->optional_colours[1].colour == frame_green));
    // Beam C is a part of the same assembly, but #221 gives it material #220, so the assembly's
    // green must not replace its red.
    BOOST_TEST((painted->explicit_colour.colour == beam_red));
    BOOST_TEST((painted->optional_colours[1].colour == beam_red));
}

BOOST_AUTO_TEST_CASE(a_nested_port_shows_under_its_element_only_with_ports_shown) {
    for (const bool shown : {false, true}) {
        // Set before the file is loaded, because the nodes are made during the load; each pass
        // therefore loads a model of its own.
        Ports_Shown setting(shown);
        Loaded_Model model;
        Ifc_Project& project = require_project(model, building_with(nested_port));
        Ifc_Node* port = model.entity_named("Outlet");
        Ifc_Node* wall = model.entity_named("Wall A");
        BOOST_TEST_REQUIRE(port != nullptr);
        BOOST_TEST_REQUIRE(wall != nullptr);
        // Registered either way.
        const Dptr_vct<REL_MEMBER>* related = project.relation_index.relations_as_related(port);
        BOOST_TEST_REQUIRE(related != nullptr);
        // The one relation is the nesting #231, and it is found with ports hidden too: the setting
        // decides the node, not the index.
        BOOST_TEST(related->count() == 1u);
        const Ifc_Tree_Node* wall_node = dynamic_cast<Ifc_Product*>(wall)->tree_node;
        BOOST_TEST_REQUIRE(wall_node != nullptr);
        BOOST_TEST(port_nodes_under(wall_node, port) == (shown ? 1u : 0u), "show_ports " << shown);
    }
}

BOOST_AUTO_TEST_CASE(the_classifications_of_a_wall_placed_twice_follow_its_kept_node) {
    Loaded_Model model;
    Ifc_Project& project = require_project(model, building_with(classified_wall_in_two_storeys));
    auto* wall = dynamic_cast<Ifc_Product*>(model.entity_named("Wall A"));
    const Ifc_Node* reference = model.entity_named("Walls");
    BOOST_TEST_REQUIRE(wall != nullptr);
    BOOST_TEST_REQUIRE(reference != nullptr);
    // The node under the second storey is kept: the wall now has that node's (fresh) id.
    BOOST_TEST_REQUIRE(wall->tree_node != nullptr);
    BOOST_TEST(name_of(static_cast<Ifc_Tree_Node*>(wall->tree_node->find_ancestor_of_type(IfcBuildingStorey))
                           ->entity) == "First floor");
    // The maps below are keyed by this id, so the wall and its node must agree on it before they
    // are looked up.
    BOOST_TEST(static_cast<uint32_t>(wall->id) == wall->tree_node->step_id);
    const auto wall_id = static_cast<uint32_t>(wall->id);
    // A single entry shows that nothing was left under the id of the node that was dropped.
    BOOST_TEST(project.object_classifications.size() == 1u);
    BOOST_TEST_REQUIRE(project.object_classifications.count(wall_id) == 1u);
    const Dptr_vct<uint32_t>& references = project.object_classifications.at(wall_id);
    BOOST_TEST_REQUIRE(references.count() == 1u);
    BOOST_TEST(references[0] == static_cast<uint32_t>(reference->id));
    // The reverse map, from reference to objects, must have followed the new id too; at() throws
    // if the reference has no entry, which fails the case.
    const Dptr_vct<uint32_t>& objects = project.classified_objects.at(static_cast<uint32_t>(reference->id));
    BOOST_TEST_REQUIRE(objects.count() == 1u);
    BOOST_TEST(objects[0] == wall_id);
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(default_expansion)

BOOST_AUTO_TEST_CASE(a_loaded_file_opens_its_project_site_and_building_but_not_its_storey) {
    trees_test::Scratch_Folder folder("default_expansion");
    const std::string path = folder.write("small.ifc", building_with(""));
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Ifc_Tree model;
    Ifc_File_Tree pending;
    trees_test::queue_file(pending, path);
    BOOST_TEST_REQUIRE(load_files(model, pending, {}).loaded == 1u);
    for (const int16_t code : {IfcProject, IfcSite, IfcBuilding}) {
        const Ifc_Tree_Node* node = find_node(model, code);
        BOOST_TEST_REQUIRE(node != nullptr);
        BOOST_TEST(node->is_expanded(), "type " << code);
    }
    const Ifc_Tree_Node* storey = find_node(model, IfcBuildingStorey);
    // Without this a missing storey couldn't be told from a collapsed one.
    BOOST_TEST_REQUIRE(storey != nullptr);
    BOOST_TEST(!storey->is_expanded());
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(merged_connections)

BOOST_AUTO_TEST_CASE(a_compared_connection_forgets_the_ports_that_stay_behind) {
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    trees_test::Scratch_Folder folder("merged_connections");
    // No record nests or contains the two ports, so no node is made for them. #172 names #170 as
    // relating port, #171 as related port and the wall #70 as realizing element.
    const std::string ports =
        "#170=IFCDISTRIBUTIONPORT('2Xj8ZrZ0nB8fKq2b8d0080',#5,'Port A',$,$,$,$,.SOURCE.,$,$);\n"
        "#171=IFCDISTRIBUTIONPORT('2Xj8ZrZ0nB8fKq2b8d0081',#5,'Port B',$,$,$,$,.SINK.,$,$);\n"
        "#172=IFCRELCONNECTSPORTS('2Xj8ZrZ0nB8fKq2b8d0082',#5,$,$,#170,#171,#70);\n";
    Ifc_File_Node file(UnicodeString::from_utf8(folder.write("ports.ifc", building_with(ports))));
    Ifc_Tree model;
    Ifc_File_Tree pending;
    trees_test::queue_file(pending, folder.write("plain.ifc", building_with("")));
    BOOST_TEST_REQUIRE(load_files(model, pending, {}).loaded == 1u);
    Ifc_Tree tree;
    Ifc_Rel_Connects_Ports* relationship = nullptr;
    Model_Load_Options options;
    options.is_model = false;
    // The callback gets the built tree before load_file_into_tree returns. The relationship is
    // caught here, ahead of the merge, and the pointer is used again after the load.
    const int loaded = load_file_into_tree(model, file, tree, options, [&](Ifc_Tree& built) {
        // Ids are tried from 1 upwards until the first port connection; a slot that is empty or
        // holds another type casts to null and the search goes on.
        for (uint32_t id = 1; id < built.entities.count() && relationship == nullptr; ++id)
            relationship = dynamic_cast<Ifc_Rel_Connects_Ports*>(built.entities.at(static_cast<int32_t>(id)));
        BOOST_TEST_REQUIRE(relationship != nullptr);
        // Proves that the port was linked before the merge, so the null found afterwards is the
        // merge's doing.
        BOOST_TEST_REQUIRE(relationship->RelatingPort != nullptr);
        merge_model_tree(model, built, true);
        return model_load_ok;
    });
    BOOST_TEST_REQUIRE(loaded == model_load_ok);
    // The relationship moved; the ports, which no node shows, stayed in the file's tree.
    BOOST_TEST(model.entities.at(relationship->id) == relationship);
    // A pointer kept here would lead out of the model into a tree that ends before it: `tree` is
    // declared after `model` and so is destroyed first.
    BOOST_TEST(relationship->RelatingPort == nullptr);
    BOOST_TEST(relationship->RelatedPort == nullptr);
    // The wall that realises the connection moved with the tree.
    BOOST_TEST_REQUIRE(relationship->RealizingElement != nullptr);
    // Looked up by the id the wall has now, so the check holds whether or not the merge renumbered
    // it.
    BOOST_TEST(model.entities.at(relationship->RealizingElement->id) == relationship->RealizingElement);
}

BOOST_AUTO_TEST_SUITE_END()
