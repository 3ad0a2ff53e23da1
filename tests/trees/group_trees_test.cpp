// The project's layer, group, system, zone and classification trees as the tree build fills them,
// the relation index of ports, the regrouping of building nodes, and the project's cache record of
// its trees and maps (round trip and crafted bytes).
#include "group_tree_fixtures.h"
#include "trees/group_appliers.h"
#include "trees/ifc_tree.h"
#include "trees/spatial_tree_build.h"

#include "core/kv_buff.h"
#include "core/ui_services.h"
#include "model/core/ifc_representation_item.h"
#include "model/core/ifc_roots.h"
#include "model/geometry/ifc_representations.h"
#include "model/product/grp_tree_node.h"
#include "model/product/ifc_classifications.h"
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
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

// The wall gets a second item; one layer holds both items of the wall, another the slab's item
// through a styled item.
const std::string layers_fixture = "#140=IFCEXTRUDEDAREASOLID(#63,#82,#21,100.);\n"
                                   "#141=IFCPRESENTATIONLAYERASSIGNMENT('A-WALL','walls',(#64,#140),$);\n"
                                   "#142=IFCSTYLEDITEM(#83,(),$);\n"
                                   "#143=IFCPRESENTATIONLAYERASSIGNMENT('A-SLAB',$,(#142),$);\n";

// Group 1 gets its members from two relationships: #151 lists the wall (#70) and the slab (#89),
// and #157 adds group 2 (#156) later in the text. The wall is also put in the zone by #153 and the
// slab in the system by #155, so one product has to appear in several trees at once.
const std::string groups_fixture =
    "#150=IFCGROUP('2Xj8ZrZ0nB8fKq2b8d0150',#5,'Group 1',$,$);\n"
    "#151=IFCRELASSIGNSTOGROUP('2Xj8ZrZ0nB8fKq2b8d0151',#5,$,$,(#70,#89),$,#150);\n"
    "#152=IFCZONE('2Xj8ZrZ0nB8fKq2b8d0152',#5,'Zone 1',$,$,$);\n"
    "#153=IFCRELASSIGNSTOGROUP('2Xj8ZrZ0nB8fKq2b8d0153',#5,$,$,(#70),$,#152);\n"
    "#154=IFCSYSTEM('2Xj8ZrZ0nB8fKq2b8d0154',#5,'System 1',$,$);\n"
    "#155=IFCRELASSIGNSTOGROUP('2Xj8ZrZ0nB8fKq2b8d0155',#5,$,$,(#89),$,#154);\n"
    "#156=IFCGROUP('2Xj8ZrZ0nB8fKq2b8d0156',#5,'Group 2',$,$);\n"
    "#157=IFCRELASSIGNSTOGROUP('2Xj8ZrZ0nB8fKq2b8d0157',#5,$,$,(#156),$,#150);\n";

// The same reference (#161) is attached in two ways: #162 ties it to the wall and the slab, while
// #163 ties it to the material #110 through a relationship of another kind. That is why the
// material is expected in one of the project's maps and not in the other.
const std::string classification_fixture =
    "#160=IFCCLASSIFICATION('src','1.0',$,'Uniclass',$,$,$);\n"
    "#161=IFCCLASSIFICATIONREFERENCE('loc','Ss_25','Walls',#160,$,$);\n"
    "#162=IFCRELASSOCIATESCLASSIFICATION('2Xj8ZrZ0nB8fKq2b8d0162',#5,$,$,(#70,#89),#161);\n"
    "#163=IFCMATERIALCLASSIFICATIONRELATIONSHIP((#161),#110);\n";

// Port #170 is the relating side of both relationships, first towards the other port and then
// towards the wall #70. Its relating list should therefore have two entries in this order, and the
// wall one entry on the related side.
const std::string ports_fixture =
    "#170=IFCDISTRIBUTIONPORT('2Xj8ZrZ0nB8fKq2b8d0170',#5,'P1',$,$,$,$,.SOURCE.,$,$);\n"
    "#171=IFCDISTRIBUTIONPORT('2Xj8ZrZ0nB8fKq2b8d0171',#5,'P2',$,$,$,$,.SINK.,$,$);\n"
    "#172=IFCRELCONNECTSPORTS('2Xj8ZrZ0nB8fKq2b8d0172',#5,$,$,#170,#171,$);\n"
    "#173=IFCRELCONNECTSPORTTOELEMENT('2Xj8ZrZ0nB8fKq2b8d0173',#5,$,$,#170,#70);\n";

} // namespace

BOOST_AUTO_TEST_SUITE(group_trees)

BOOST_AUTO_TEST_CASE(layer_with_two_items_of_one_wall_gives_one_member) {
    Loaded_Model model;
    // The replacement gives the wall's body the second item #140, which the layer lists too. The
    // searched text has to occur in the sample: find would otherwise return npos and replace would
    // throw std::out_of_range.
    Ifc_Project* project = &require_project(model, building_with(layers_fixture, "(#64));", "(#64,#140));"));
    BOOST_TEST(project->layers_root->entity->type_code == KV_Layers);
    const auto layers = children_of(project->layers_root.get());
    // The size is required, not just tested, because the code below indexes into the vector; a
    // plain BOOST_TEST would carry on and read past its end.
    BOOST_TEST_REQUIRE(layers.size() == 2u);
    BOOST_TEST(name_of(layers[0]->entity) == "A-WALL");
    const auto walls = children_of(layers[0]);
    // The layer lists #64 and #140, two items shown by the same wall, so both resolve to one
    // product and must leave a single node.
    BOOST_TEST_REQUIRE(walls.size() == 1u);
    BOOST_TEST(walls[0]->entity == model.entity_named("Wall A"));
    // The styled item stands for its item, which the slab shows.
    const auto slabs = children_of(layers[1]);
    BOOST_TEST_REQUIRE(slabs.size() == 1u);
    BOOST_TEST(slabs[0]->entity == model.entity_named("Floor slab"));
}

BOOST_AUTO_TEST_CASE(styled_layer_colours_its_items_unless_a_styled_item_does) {
    // The wall's first item is in a red layer; its second item is in the layer too, but its own
    // styled item (blue) wins.
    const std::string extra =
        "#140=IFCEXTRUDEDAREASOLID(#63,#82,#21,100.);\n"
        "#190=IFCCOLOURRGB($,1.,0.,0.);\n"
        "#191=IFCSURFACESTYLESHADING(#190,$);\n"
        "#192=IFCSURFACESTYLE('Red',.BOTH.,(#191));\n"
        "#193=IFCPRESENTATIONLAYERWITHSTYLE('Red layer',$,(#64,#140),$,.T.,.F.,.F.,(#192));\n"
        "#194=IFCCOLOURRGB($,0.,0.,1.);\n"
        "#195=IFCSURFACESTYLESHADING(#194,$);\n"
        "#196=IFCSURFACESTYLE('Blue',.BOTH.,(#195));\n"
        "#197=IFCSTYLEDITEM(#140,(#196),$);\n";
    Loaded_Model model;
    BOOST_TEST_REQUIRE(model.load_text(building_with(extra, "(#64));", "(#64,#140));")) == 0);
    auto* wall = dynamic_cast<Ifc_Product*>(model.entity_named("Wall A"));
    BOOST_TEST_REQUIRE(wall != nullptr);
    BOOST_TEST_REQUIRE(wall->Representation != nullptr);
    // Items keeps the order written in the record, (#64,#140), so index 0 is the item coloured by
    // the layer alone and index 1 the one with its own styled item.
    const Ifc_Representation* body = wall->Representation->shapes[0];
    BOOST_TEST_REQUIRE(body->Items.count() == 2u);
    Ifc_Geometric_Representation_Item* red = body->Items[0]->as_geometric_item();
    Ifc_Geometric_Representation_Item* blue = body->Items[1]->as_geometric_item();
    BOOST_TEST_REQUIRE(red != nullptr);
    BOOST_TEST_REQUIRE(blue != nullptr);
    // The record's components run from 0 to 1 and the stored ones to 255, so (1.,0.,0.) is
    // expected as 255, 0, 0, with a full alpha of 255.
    const OpenGL::Color full_red{255, 0, 0, 255};
    BOOST_TEST(red->explicit_colour.set);
    // The inner parentheses turn the comparison into one bool before Boost sees it, so the colour
    // type needs no stream operator for the failure message.
    BOOST_TEST((red->explicit_colour.colour == full_red));
    // Slot 2 must be set on both items, although just #140 has a styled item. The two differ in
    // explicit_colour, where the styled item's blue has to win over the layer's red.
    BOOST_TEST(red->optional_colours[2].set);
    BOOST_TEST(blue->optional_colours[2].set);
    BOOST_TEST(blue->explicit_colour.colour.blue == 255);
    BOOST_TEST(blue->explicit_colour.colour.red == 0);
}

BOOST_AUTO_TEST_CASE(groups_zones_and_systems_go_under_their_roots) {
    Loaded_Model model;
    Ifc_Project* project = &require_project(model, building_with(groups_fixture));
    Ifc_Node* wall = model.entity_named("Wall A");
    Ifc_Node* slab = model.entity_named("Floor slab");

    // Group 2 is a member of group 1, so only group 1 hangs under the root.
    const auto groups = children_of(project->groups_root.get());
    BOOST_TEST_REQUIRE(groups.size() == 1u);
    BOOST_TEST(name_of(groups[0]->entity) == "Group 1");
    const auto members = children_of(groups[0]);
    // The members follow the order of the relationships in the text: #151 gives the wall and the
    // slab, then #157 gives group 2.
    BOOST_TEST_REQUIRE(members.size() == 3u);
    BOOST_TEST(members[0]->entity == wall);
    BOOST_TEST(members[1]->entity == slab);
    BOOST_TEST(name_of(members[2]->entity) == "Group 2");

    // The zone is filled by the same kind of relationship as the groups, so it is the type of the
    // group record that has to send it to this root. The single child of groups_root above shows
    // that it did not land there as well.
    const auto zones = children_of(project->zones_root.get());
    BOOST_TEST_REQUIRE(zones.size() == 1u);
    BOOST_TEST(name_of(zones[0]->entity) == "Zone 1");
    BOOST_TEST_REQUIRE(children_of(zones[0]).size() == 1u);
    BOOST_TEST(children_of(zones[0])[0]->entity == wall); // a copy: the wall is in group 1 too

    const auto systems = children_of(project->systems_root.get());
    BOOST_TEST_REQUIRE(systems.size() == 1u);
    BOOST_TEST(name_of(systems[0]->entity) == "System 1");
    // The finished build must leave nothing in group_nodes, even though this model has groups, a
    // zone and a system.
    BOOST_TEST(project->group_nodes.empty());
}

BOOST_AUTO_TEST_CASE(groups_that_hold_each_other_end_as_a_finite_tree) {
    // Group 1 holds group 2 and group 2 holds group 1: appending as given would make a loop.
    const std::string loop =
        groups_fixture + "#158=IFCRELASSIGNSTOGROUP('2Xj8ZrZ0nB8fKq2b8d0158',#5,$,$,(#150),$,#156);\n";
    Loaded_Model model;
    Ifc_Project* project = &require_project(model, building_with(loop));
    int nodes = 0;
    // The cap of 100 keeps the test from hanging if the nodes do form a loop: the walk then stops
    // with nodes equal to 100 and the check below fails. The root is counted too, and the few
    // records here stay far below the cap.
    for (Smp_Node* n = project->groups_root.get(); n != nullptr && nodes < 100; n = n->next())
        ++nodes;
    BOOST_TEST(nodes < 100);
    // One of the two groups must stay directly under the root. With each group placed as a member
    // of the other, both could otherwise end up detached from it.
    BOOST_TEST(children_of(project->groups_root.get()).size() == 1u);
}

namespace {

// Joins copies of the item with commas: listed("#70", 3) gives "#70,#70,#70". The item may itself
// be a list, so listed("#70,#89", 50000) gives 100,000 references. A count below 1 still gives the
// item once.
std::string listed(const std::string& item, int times) {
    std::string list = item;
    for (int i = 1; i < times; ++i)
        list += "," + item;
    return list;
}

// Relationships that list one member (or the group itself) many times: the tree holds one node per
// distinct member, where it held a childless copy per listing (100,000 nodes from 500 KB).
struct Repeated_Member_Row {
    const char* name;
    std::string records;
    bool layer;          // the member count of layer #200, else of group #200 (a top node of its root)
    std::size_t members; // its children
};
// Boost prints the row of a failing data test through this operator. It writes the name alone,
// which keeps record texts of several hundred kilobytes out of the log.
std::ostream& operator<<(std::ostream& os, const Repeated_Member_Row& r) {
    return os << r.name;
}

const std::string many_group = "#200=IFCGROUP('2Xj8ZrZ0nB8fKq2b8d0200',#5,'Many',$,$);\n";

// The expected counts are those of distinct members that exist. A group or layer that lists itself
// keeps one node for that, references to the absent #99999 add nothing, and the point #20 counts
// as a member beside the wall. So "#20" 100,000 times plus "#64" gives 2, and a layer of nothing
// but absent records gives 0 while still having its own node.
const Repeated_Member_Row repeated_member_rows[] = {
    {"a group lists one wall 100,000 times",
     many_group + "#201=IFCRELASSIGNSTOGROUP('2Xj8ZrZ0nB8fKq2b8d0201',#5,$,$,(" + listed("#70", 100000) +
         "),$,#200);\n",
     false, 1},
    {"a group lists itself 100,000 times",
     many_group + "#201=IFCRELASSIGNSTOGROUP('2Xj8ZrZ0nB8fKq2b8d0201',#5,$,$,(" + listed("#200", 100000) +
         "),$,#200);\n",
     false, 1},
    {"a group lists the wall and the slab in turn 50,000 times",
     many_group + "#201=IFCRELASSIGNSTOGROUP('2Xj8ZrZ0nB8fKq2b8d0201',#5,$,$,(" + listed("#70,#89", 50000) +
         "),$,#200);\n",
     false, 2},
    {"a zone's 2,000 assignments each give it the wall",
     "#200=IFCZONE('2Xj8ZrZ0nB8fKq2b8d0200',#5,'Many',$,$,$);\n" +
         [] {
             // Here the repetition is spread over 2,000 relationships, #1000 to #2999, each
             // listing the wall once. Dropping duplicates within one list is not enough for this
             // row; they have to be recognised across records. Each record has its own identifier,
             // r1000000 to r1001999.
             std::string records;
             for (int i = 0; i < 2000; ++i)
                 records += "#" + std::to_string(1000 + i) + "=IFCRELASSIGNSTOGROUP('r" +
                            std::to_string(1000000 + i) + "',#5,$,$,(#70),$,#200);\n";
             return records;
         }(),
     false, 1},
    {"a system lists missing records and the wall",
     "#200=IFCSYSTEM('2Xj8ZrZ0nB8fKq2b8d0200',#5,'Many',$,$);\n"
     "#201=IFCRELASSIGNSTOGROUP('2Xj8ZrZ0nB8fKq2b8d0201',#5,$,$,(" +
         listed("#99999", 1000) + ",#70,#70),$,#200);\n",
     false, 1},
    {"a layer lists itself 100,000 times",
     "#200=IFCPRESENTATIONLAYERASSIGNMENT('Many',$,(" + listed("#200", 100000) + "),$);\n", true, 1},
    {"a layer lists a point 100,000 times and the wall's item",
     "#200=IFCPRESENTATIONLAYERASSIGNMENT('Many',$,(" + listed("#20", 100000) + ",#64),$);\n", true, 2},
    {"a layer lists missing records",
     "#200=IFCPRESENTATIONLAYERASSIGNMENT('Many',$,(" + listed("#99999", 1000) + "),$);\n", true, 0},
};

} // namespace

BOOST_DATA_TEST_CASE(a_member_listed_many_times_is_one_node, bdata::make(repeated_member_rows), row) {
    Loaded_Model model;
    Ifc_Project* project = &require_project(model, building_with(row.records));
    // The row may describe a group, zone, system or layer, so the holder is looked up by its name
    // among the top nodes of all four roots. The check of its type below then confirms that it is
    // a layer exactly when the row says so.
    Grp_Tree_Node* holder = nullptr;
    for (const Grp_Tree_Node* root : {project->groups_root.get(), project->zones_root.get(),
                                      project->systems_root.get(), project->layers_root.get()})
        for (Grp_Tree_Node* top : children_of(root))
            if (name_of(top->entity) == "Many") holder = top;
    BOOST_TEST_REQUIRE(holder != nullptr);
    BOOST_TEST((holder->entity->type_code == IfcPresentationLayerAssignment) == row.layer);
    const auto members = children_of(holder);
    BOOST_TEST(members.size() == row.members);
    // Childless members matter most for the rows that list the holder itself: a child below that
    // node would mean the holder's contents were being repeated inside it.
    for (const Grp_Tree_Node* member : members)
        BOOST_TEST(member->first_child() == nullptr);
    if (row.members == 2 && !row.layer) BOOST_TEST(members[0]->entity != members[1]->entity);
    // As with group_nodes, the build must have emptied group_members by the time it returns, also
    // for these long lists.
    BOOST_TEST(project->group_members.empty());
}

// Group i (#100000+i, "Gi") is assigned to group i+1, the links written from the top of the chain
// down, so that each new member comes below all the levels made before it: the walk up from each
// took the square of the chain's length (60,000 groups about 20 s). Members that would hang more
// than max_placement_depth levels down are shown as childless copies, and the chain goes on below
// the member's own node, which hangs under the root: every group keeps its node, none lies deeper,
// and the top of the chain holds the first max_placement_depth levels.
BOOST_AUTO_TEST_CASE(a_chain_of_groups_linked_from_the_top_down_is_cut_at_the_bound) {
    // With 60,000 groups a walk up the whole chain for each new member would show as a long run
    // time, and the chain is far longer than one piece may be deep.
    constexpr int groups = 60000;
    std::string records;
    // The identifiers are padded to a fixed 22 characters: for i = 7 it is "g", 20 zeros and "7".
    // The records take the numbers #100000 to #159999, clear of the links that start at #300000.
    for (int i = 0; i < groups; ++i) {
        const std::string digits = std::to_string(i);
        records += "#" + std::to_string(100000 + i) + "=IFCGROUP('g" + std::string(21 - digits.size(), '0') +
                   digits + "',#5,'G" + digits + "',$,$);\n";
    }
    // Counting i down writes the link nearest the top first: #300000 puts group 59998 into group
    // 59999, and the last link, #359998, puts group 0 into group 1.
    for (int i = groups - 2; i >= 0; --i) {
        const std::string digits = std::to_string(i);
        records += "#" + std::to_string(300000 + groups - 2 - i) + "=IFCRELASSIGNSTOGROUP('r" +
                   std::string(21 - digits.size(), '0') + digits + "',#5,$,$,(#" +
                   std::to_string(100000 + i) + "),$,#" + std::to_string(100001 + i) + ");\n";
    }
    Loaded_Model model;
    Ifc_Project* project = &require_project(model, building_with(records));
    const Grp_Tree_Node* root = project->groups_root.get();
    BOOST_TEST_REQUIRE(root != nullptr);
    int nodes = 0, deepest = 0;
    std::vector<int> seen(groups, 0);
    // next() goes on through the tree in order and would leave this root's subtree at its end, so
    // the depth test stops the walk once a node is no longer below the root. An iterative walk
    // also avoids recursion over deep pieces.
    for (Smp_Node* n = root->first_child(); n != nullptr && n->depth() > root->depth(); n = n->next()) {
        ++nodes;
        const int depth = n->depth() - root->depth();
        deepest = std::max(deepest, depth);
        const std::string name = name_of(static_cast<Grp_Tree_Node*>(n)->entity);
        // The name has to be "G" and at least one digit, or the number could not be parsed below:
        // "G59999" gives index 59999. An index outside the chain makes seen.at throw instead of
        // writing past the vector.
        BOOST_TEST_REQUIRE(name.size() > 1u);
        const int index = std::stoi(name.substr(1));
        // A copy is childless, below the deepest member of a piece.
        if (++seen.at(static_cast<std::size_t>(index)) > 1)
            BOOST_TEST((n->first_child() == nullptr && depth == max_placement_depth + 2));
    }
    // Each piece's top hangs under the root (level 1), its members down to level
    // max_placement_depth + 1, and the copy that a refused member leaves one level further down.
    BOOST_TEST(deepest == max_placement_depth + 2);
    // Groups seen twice are those at a cut, once as the childless copy and once as their own node
    // under the root.
    const auto twice = static_cast<int>(std::count(seen.begin(), seen.end(), 2));
    // A piece holds max_placement_depth + 1 groups, on levels 1 to max_placement_depth + 1, and
    // each cut between two pieces adds one copy. If the bound were 99, pieces of 100 groups would
    // make 600 pieces and 599 cuts, which is 60000 / 100 - 1.
    BOOST_TEST(twice >= groups / (max_placement_depth + 1) - 1);
    // Together the two counts must cover the whole chain, so no group is lost and none appears
    // three times. The node total below follows from it: one node per group plus one per copy.
    BOOST_TEST(std::count(seen.begin(), seen.end(), 1) + twice == groups);
    BOOST_TEST(nodes == groups + twice);
    int top_of_chain = 0;
    for (const Grp_Tree_Node* top : children_of(root))
        if (name_of(top->entity) == "G" + std::to_string(groups - 1)) ++top_of_chain;
    BOOST_TEST(top_of_chain == 1);
}

BOOST_AUTO_TEST_CASE(classifications_fill_both_maps_and_the_material_its_own) {
    Loaded_Model model;
    Ifc_Project* project = &require_project(model, building_with(classification_fixture));
    // The flag on the tree is separate from the project's maps and has to be raised by the build
    // as well.
    BOOST_TEST(model.tree.has_classifications == 1);
    const auto wall = static_cast<uint32_t>(model.entity_named("Wall A")->id);
    const auto slab = static_cast<uint32_t>(model.entity_named("Floor slab")->id);
    const auto material = static_cast<uint32_t>(model.entity_named("Concrete")->id);
    // "Walls" is the name of the reference #161, while "Uniclass" names the classification #160
    // that it points to. The maps are keyed by the reference's id; the classification itself is
    // looked for in project->classifications.
    Ifc_Node* reference = model.entity_named("Walls");
    BOOST_TEST_REQUIRE(reference != nullptr);
    const auto ref = static_cast<uint32_t>(reference->id);

    // The two maps are inverses for the products: classified_objects leads from a reference to its
    // objects, object_classifications from an object to its references. Checking count before at
    // gives a plain test failure instead of std::out_of_range.
    BOOST_TEST_REQUIRE(project->classified_objects.count(ref) == 1u);
    const Dptr_vct<uint32_t>& objects = project->classified_objects.at(ref);
    BOOST_TEST_REQUIRE(objects.count() == 2u);
    BOOST_TEST(objects[0] == wall);
    BOOST_TEST(objects[1] == slab);
    for (uint32_t object : {wall, slab, material}) {
        BOOST_TEST_REQUIRE(project->object_classifications.count(object) == 1u);
        BOOST_TEST(project->object_classifications.at(object).count() == 1u);
        BOOST_TEST(project->object_classifications.at(object)[0] == ref);
    }
    // The material is classified, but is not one of the reference's objects.
    BOOST_TEST(project->classified_objects.size() == 1u);
    BOOST_TEST_REQUIRE(project->classifications.size() == 1u);
    BOOST_TEST(name_of(project->classifications[0]) == "Uniclass");
}

BOOST_AUTO_TEST_CASE(connected_ports_are_registered_on_both_sides) {
    Loaded_Model model;
    Ifc_Project* project = &require_project(model, building_with(ports_fixture));
    Ifc_Node* port = model.entity_named("P1");
    Ifc_Node* other = model.entity_named("P2");
    Ifc_Node* wall = model.entity_named("Wall A");
    const Dptr_vct<REL_MEMBER>* relating = project->relation_index.relations_as_relating(port);
    BOOST_TEST_REQUIRE(relating != nullptr);
    BOOST_TEST_REQUIRE(relating->count() == 2u);
    // The entries follow the text: #172 connects the port to the other port, then #173 connects it
    // to the wall. The entry stores the partner's entity id, hence the comparison with id and not
    // with a pointer.
    BOOST_TEST((*relating)[0].other == static_cast<uint32_t>(other->id));
    BOOST_TEST((*relating)[1].other == static_cast<uint32_t>(wall->id));
    BOOST_TEST(project->relation_index.relations_as_related(wall)->count() == 1u);
    // With show_ports off the port is never placed under the wall.
    for (Smp_Node* n = model.tree.first(); n != nullptr; n = n->next())
        BOOST_TEST(static_cast<Ifc_Tree_Node*>(n)->entity != port);
}

BOOST_AUTO_TEST_CASE(regrouping_goes_on_past_a_spaces_group) {
    // The building holds a space before its storey, so its spaces group comes first; the storey's
    // basin (an "other" element typed as a sanitary terminal) must still move to the water group.
    const std::string space =
        "#46=IFCSPACE('2Xj8ZrZ0nB8fKq2b8d0046',#5,'Room',$,$,#44,$,$,.ELEMENT.,.INTERNAL.,$);\n"
        "#47=IFCRELAGGREGATES('2Xj8ZrZ0nB8fKq2b8d0047',#5,$,$,#43,(#46));\n";
    // The basin #180 is a general flow terminal placed in the storey #45. Its sanitary type comes
    // solely from #183, which ties it to #181, so the regrouping needs the type relationship to
    // find the right group.
    const std::string basin =
        "#180=IFCFLOWTERMINAL('2Xj8ZrZ0nB8fKq2b8d0180',#5,'Basin',$,$,#44,$,$);\n"
        "#181=IFCSANITARYTERMINALTYPE('2Xj8ZrZ0nB8fKq2b8d0181',#5,'Basin "
        "type',$,$,$,$,$,$,.WASHHANDBASIN.);\n"
        "#182=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0182',#5,$,$,(#180),#45);\n"
        "#183=IFCRELDEFINESBYTYPE('2Xj8ZrZ0nB8fKq2b8d0183',#5,$,$,(#180),#181);\n";
    // The early position puts the space's aggregation before the records that attach the storey,
    // which makes the spaces group the building's first child. The basin can go at the end, as its
    // place in the text does not affect that order.
    std::string text = building_with(space, "", "", true);
    text.insert(text.rfind("ENDSEC;"), basin);
    Loaded_Model model;
    BOOST_TEST_REQUIRE(model.load_text(text) == 0);
    auto* building = dynamic_cast<Tree_Kv_Building_Node*>(find_node(model.tree, IfcBuilding));
    auto* storey = dynamic_cast<Tree_Kv_Building_Node*>(find_node(model.tree, IfcBuildingStorey));
    BOOST_TEST_REQUIRE(building != nullptr);
    BOOST_TEST_REQUIRE(storey != nullptr);
    // This checks the setup itself: unless the spaces group comes first, the regrouping has
    // nothing to go on past and the checks below would prove little.
    BOOST_TEST(static_cast<Ifc_Tree_Node*>(building->first_child())->type_code == KV_Obszary);
    // The basin was the storey's one element of this group, so after the move the group must be
    // gone, not left behind empty.
    BOOST_TEST(storey->group_node(KV_Pozostale) == nullptr);
    Ifc_Tree_Node* water = storey->group_node(KV_Wodkan);
    BOOST_TEST_REQUIRE(water != nullptr);
    BOOST_TEST(name_of(static_cast<Ifc_Tree_Node*>(water->first_child())->entity) == "Basin");
}

BOOST_AUTO_TEST_SUITE_END()

namespace {

// Returns a copy of the bytes, since the buffer ends with this function. The tests set the cache
// sub-version before calling it and hold it while reading back, so that both sides agree on the
// layout.
std::vector<uint8_t> project_record(Ifc_Project& project) {
    KvBuff record;
    KvBuff scratch;
    project.write_cache(record, scratch, -1);
    return std::vector<uint8_t>(record.data(), record.data() + record.size());
}

// The caller's vector outlives the buffer attached to it here. A damaged record makes read_cache
// throw KvReadException, which passes through to the caller and may leave the project partly
// filled.
void read_project_record(Ifc_Project& project, const std::vector<uint8_t>& bytes) {
    KvBuff record;
    KvBuff scratch;
    record.attach(bytes.data(), static_cast<uint32_t>(bytes.size()));
    project.read_cache(record, scratch);
}

// Same shape and the same entities in the same places.
bool same_tree(const Grp_Tree_Node* a, const Grp_Tree_Node* b) {
    // Two absent trees count as equal, one absent tree does not. A comparison of roots that are
    // both null therefore passes, and a test that needs a tree to exist has to check that
    // separately.
    if (a == nullptr || b == nullptr) return a == b;
    // The pointers are compared, not names or ids, so a tree read from the cache must refer to the
    // very entities of the loaded model.
    if (a->entity != b->entity) return false;
    const auto ca = children_of(a);
    const auto cb = children_of(b);
    if (ca.size() != cb.size()) return false;
    // Children are compared by position, so the same members in another order count as a
    // difference.
    for (std::size_t i = 0; i < ca.size(); ++i)
        if (!same_tree(ca[i], cb[i])) return false;
    return true;
}

bool same_lists(const Ifc_Project::Id_Lists& a, const Ifc_Project::Id_Lists& b) {
    // With equal sizes, finding each key of a in b is enough to prove that the key sets match; the
    // loop need not run the other way. The ids within a list must match in order too.
    if (a.size() != b.size()) return false;
    for (const auto& [key, ids] : a) {
        const auto found = b.find(key);
        if (found == b.end() || found->second.count() != ids.count()) return false;
        for (uint32_t i = 0; i < ids.count(); ++i)
            if (ids[i] != found->second[i]) return false;
    }
    return true;
}

// Sets the global cache_sub_version for one block and puts the old value back on the way out, also
// when a failed requirement or a read error leaves by exception. Copying is disabled because a
// second destructor would restore the value again at some other time.
struct Sub_Version_Scope {
    explicit Sub_Version_Scope(int version) : saved(cache_sub_version) { cache_sub_version = version; }
    ~Sub_Version_Scope() { cache_sub_version = saved; }
    Sub_Version_Scope(const Sub_Version_Scope&) = delete;
    Sub_Version_Scope& operator=(const Sub_Version_Scope&) = delete;
    int saved;
};

// One group-tree block around the given bytes.
std::vector<uint8_t> tree_block(const std::vector<uint8_t>& bytes) {
    // The block starts with its length in four bytes, lowest byte first, not counting those four:
    // 10 bytes inside give 10, 0, 0, 0, and 300 would give 44, 1, 0, 0.
    std::vector<uint8_t> out(4);
    const auto n = static_cast<uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(n >> (8 * i));
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

void append_node_head(std::vector<uint8_t>& out, uint8_t id) {
    // A node opens with nine bytes: the tag, the length 4 of the id block in four bytes, and the
    // entity id in four bytes, lowest first. Children or the end tag have to follow. The one-byte
    // parameter limits the id to 255.
    out.insert(out.end(), {group_node_tag, 4, 0, 0, 0, id, 0, 0, 0});
}

struct Crafted_Tree {
    const char* what;
    std::vector<uint8_t> bytes; // inside the block
    bool fails;
    // Counts the root as well. It is left at 0 and not looked at in rows that must fail.
    int nodes;
};
std::ostream& operator<<(std::ostream& out, const Crafted_Tree& row) {
    return out << row.what;
}

std::vector<Crafted_Tree> crafted_trees() {
    std::vector<Crafted_Tree> rows;
    std::vector<uint8_t> one;
    append_node_head(one, 1);
    one.push_back(group_node_end_tag);
    rows.push_back({"one node", one, false, 1});
    std::vector<uint8_t> skipped;
    append_node_head(skipped, 1);
    // Unknown bytes stand both before the children's list (55, 0) and inside it (77), as the
    // reader has to skip them in either place. The list holds no node, so the result is still one.
    skipped.insert(skipped.end(),
                   {55, 0, group_children_tag, 77, group_children_end_tag, group_node_end_tag});
    rows.push_back({"unknown bytes between nodes are skipped", skipped, false, 1});
    rows.push_back({"wrong first tag", {7, 4, 0, 0, 0, 1, 0, 0, 0, 20}, true, 0});
    std::vector<uint8_t> open;
    append_node_head(open, 1);
    rows.push_back({"no end tag", open, true, 0});
    // The length claims 40 bytes, but two follow it, so the reader must compare the length with
    // what is left before using it.
    rows.push_back({"id block longer than the record", {19, 40, 0, 0, 0, 1, 0}, true, 0});
    // Opens four levels more than max_group_tree_depth and closes none. The expected result is a
    // read error, whether the reader meets the depth bound or the end of the bytes first.
    std::vector<uint8_t> deep;
    for (int i = 0; i < max_group_tree_depth + 4; ++i) {
        append_node_head(deep, 1);
        deep.push_back(group_children_tag);
    }
    rows.push_back({"nesting without end", deep, true, 0});
    return rows;
}

} // namespace

namespace {

struct Sample_Row {
    const char* path;
    std::size_t layers;       // IfcPresentationLayerAssignment records of the file
    std::size_t zones;        // IfcZone records
    std::size_t groups;       // IfcGroup records
    std::size_t zone_members; // objects the IfcRelAssignsToGroup records give the zones
};
std::ostream& operator<<(std::ostream& out, const Sample_Row& row) {
    return out << row.path;
}
const Sample_Row sample_rows[] = {
    {"opensourceBIM-TestFiles/AC11-Institute-Var-2-IFC.ifc", 8, 12, 0, 167},
    {"xBimTeam-XbimEssentials/SampleHouse4.ifc", 12, 0, 0, 0},
};

// Counts the direct members of each top node and nothing deeper: two zones with 3 and 4 spaces
// give 7. An object in two zones counts twice, as it does in the relationships.
std::size_t member_count(const Grp_Tree_Node* root) {
    std::size_t n = 0;
    for (const Grp_Tree_Node* group : children_of(root))
        n += children_of(group).size();
    return n;
}

} // namespace

BOOST_AUTO_TEST_SUITE(group_tree_samples)

BOOST_DATA_TEST_CASE(sample_trees_hold_the_files_layers_zones_and_groups, bdata::make(sample_rows), row) {
    Loaded_Model sample;
    BOOST_TEST_REQUIRE(sample.load_sample(row.path) == 0);
    Ifc_Project* project = sample.project();
    BOOST_TEST_REQUIRE(project != nullptr);
    BOOST_TEST(children_of(project->layers_root.get()).size() == row.layers);
    BOOST_TEST(children_of(project->zones_root.get()).size() == row.zones);
    BOOST_TEST(children_of(project->groups_root.get()).size() == row.groups);
    // After the build every layer member that a product shows is that product.
    std::size_t products = 0;
    // Layers list representation items in the file, so a member that is a product shows that the
    // build replaced the item by the product that displays it. One such member is enough for the
    // check below.
    for (const Grp_Tree_Node* layer : children_of(project->layers_root.get()))
        for (const Grp_Tree_Node* member : children_of(layer))
            if (member->entity != nullptr && member->entity->is_product()) ++products;
    BOOST_TEST(products > 0u);
    for (const Grp_Tree_Node* zone : children_of(project->zones_root.get())) {
        BOOST_TEST(zone->entity->type_code == IfcZone);
        for (const Grp_Tree_Node* member : children_of(zone))
            BOOST_TEST(member->entity->type_code == IfcSpace);
    }
    // A row with 0 zone members makes no claim about them, so the count is skipped; the loop above
    // also does nothing for a file without zones.
    if (row.zone_members > 0) BOOST_TEST(member_count(project->zones_root.get()) == row.zone_members);
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(group_tree_cache)

BOOST_AUTO_TEST_CASE(project_with_trees_and_maps_round_trips) {
    Loaded_Model model;
    const std::string extra = layers_fixture + groups_fixture + classification_fixture;
    BOOST_TEST_REQUIRE(model.load_text(building_with(extra, "(#64));", "(#64,#140));")) == 0);
    Ifc_Project* project = model.project();
    BOOST_TEST_REQUIRE(project != nullptr);
    BOOST_TEST_REQUIRE(children_of(project->layers_root.get()).size() == 2u);
    // The record refers to entities of this tree, so it has to be the current one while the copy
    // is read; same_tree depends on getting the same entity pointers back.
    model.tree.make_current();
    Sub_Version_Scope version(written_cache_sub_version);
    const std::vector<uint8_t> bytes = project_record(*project);

    Ifc_Project copy;
    read_project_record(copy, bytes);
    BOOST_TEST(same_tree(copy.layers_root.get(), project->layers_root.get()));
    BOOST_TEST(same_tree(copy.groups_root.get(), project->groups_root.get()));
    BOOST_TEST(same_tree(copy.systems_root.get(), project->systems_root.get()));
    BOOST_TEST(same_tree(copy.zones_root.get(), project->zones_root.get()));
    BOOST_TEST(same_tree(copy.documents_root.get(), project->documents_root.get()));
    BOOST_TEST(same_tree(copy.approvals_root.get(), project->approvals_root.get()));
    BOOST_TEST(same_lists(copy.classified_objects, project->classified_objects));
    BOOST_TEST(same_lists(copy.object_classifications, project->object_classifications));
    // Two empty maps would also compare as equal, so this makes sure that the comparison above had
    // something to compare.
    BOOST_TEST(copy.classified_objects.size() == 1u);
    // Writing the copy again must give identical bytes, which also catches differences in recorded
    // data that the comparisons above do not look at.
    BOOST_TEST(project_record(copy) == bytes);
}

BOOST_AUTO_TEST_CASE(older_sub_versions_read_the_trees_without_the_maps) {
    Loaded_Model model;
    Ifc_Project* project = &require_project(model, building_with(groups_fixture + classification_fixture));
    model.tree.make_current();
    std::vector<uint8_t> bytes;
    {
        Sub_Version_Scope version(written_cache_sub_version);
        bytes = project_record(*project);
    }
    // A sub-version 2 record has no property-node block after the node, root and object blocks.
    std::size_t at = 0;
    // Steps over the length-prefixed blocks: each takes 4 + n bytes, so a block with n = 10 moves
    // the position by 14. The fourth, at index 3, is cut out together with its prefix, leaving the
    // blocks after it directly behind the first three.
    for (int block = 0; block < 4; ++block) {
        uint32_t n = 0;
        std::memcpy(&n, bytes.data() + at, 4);
        if (block == 3)
            bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + 4 + n));
        at += 4 + n;
    }
    {
        Sub_Version_Scope version(2);
        Ifc_Project old;
        read_project_record(old, bytes);
        BOOST_TEST(same_tree(old.groups_root.get(), project->groups_root.get()));
        // The record was written from a project with both maps filled, so finding them empty shows
        // that the sub-version steers the read, not the presence of data.
        BOOST_TEST(old.classified_objects.empty());
        BOOST_TEST(old.object_classifications.empty());
        BOOST_TEST(old.documents_root == nullptr);
    }
    // A record written before the trees were kept has empty blocks: no roots, no failure.
    Sub_Version_Scope version(written_cache_sub_version);
    // Dropping the roots destroys these trees, so it has to come after the comparison with the old
    // project above.
    project->groups_root.reset();
    project->layers_root.reset();
    Ifc_Project empty;
    read_project_record(empty, project_record(*project));
    BOOST_TEST(empty.groups_root == nullptr);
    BOOST_TEST(empty.layers_root == nullptr);
    // The zones root was left in place and must still arrive, so an empty block may not end the
    // reading of the others.
    BOOST_TEST(empty.zones_root != nullptr);
}

BOOST_AUTO_TEST_CASE(truncated_project_records_fail_cleanly) {
    Loaded_Model model;
    const std::string extra = layers_fixture + groups_fixture + classification_fixture;
    BOOST_TEST_REQUIRE(model.load_text(building_with(extra, "(#64));", "(#64,#140));")) == 0);
    Ifc_Project* project = model.project();
    BOOST_TEST_REQUIRE(project != nullptr);
    model.tree.make_current();
    Sub_Version_Scope version(written_cache_sub_version);
    const std::vector<uint8_t> bytes = project_record(*project);
    int failures = 0;
    // Tries each proper prefix of the record, from no bytes to all but the last. A fresh project
    // per attempt keeps the leftovers of one broken read out of the next.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        Ifc_Project copy;
        try {
            read_project_record(copy, std::vector<uint8_t>(bytes.begin(), bytes.begin() + size));
        } catch (const KvReadException&) {
            ++failures;
        }
    }
    BOOST_TEST(failures > 0);
}

BOOST_DATA_TEST_CASE(crafted_group_tree_blocks, bdata::make(crafted_trees()), row) {
    Loaded_Model model;
    // The crafted nodes carry the entity id 1, so a plain model is loaded and made current first
    // to give the reader entities to look ids up in.
    BOOST_TEST_REQUIRE(model.load_text(building_with("")) == 0);
    model.tree.make_current();
    const std::vector<uint8_t> block = tree_block(row.bytes);
    KvBuff in;
    in.attach(block.data(), static_cast<uint32_t>(block.size()));
    if (row.fails) {
        BOOST_CHECK_THROW(Grp_Tree_Node::read_cache(in, nullptr), KvReadException);
        return;
    }
    std::unique_ptr<Grp_Tree_Node> root = Grp_Tree_Node::read_cache(in, nullptr);
    BOOST_TEST_REQUIRE(root != nullptr);
    int nodes = 0;
    for (Smp_Node* n = root.get(); n != nullptr; n = n->next())
        ++nodes;
    BOOST_TEST(nodes == row.nodes);
}

BOOST_AUTO_TEST_CASE(crafted_classification_maps_fail_cleanly) {
    // A count far beyond the bytes, and an entry whose item count runs past its block.
    KvBuff huge;
    // The count says 1,073,741,824 entries while no byte follows it. The reader has to refuse it
    // from the remaining size, before it reserves room or loops over that many.
    huge.write_uint(1u << 30);
    KvBuff in;
    in.attach(huge.data(), huge.size());
    Ifc_Project::Id_Lists lists;
    BOOST_CHECK_THROW(read_id_lists(in, lists), KvReadException);

    // The lengths of the nested buffers are right here and the item count inside is wrong: the
    // entry for key 9 announces 1,000 ids and holds one, the 5. The reader must measure the count
    // against the inner block, not against the whole record.
    KvBuff items;
    items.write_uint(1000);
    items.write_int(5);
    KvBuff entry;
    entry.write_uint(9);
    entry.write_buffer(items);
    KvBuff block;
    block.write_uint(1);
    block.write_buffer(entry);
    block.write_uint(0); // padding: the entry count check leaves room for one entry
    block.write_uint(0);
    in.attach(block.data(), block.size());
    BOOST_CHECK_THROW(read_id_lists(in, lists), KvReadException);
}

BOOST_AUTO_TEST_SUITE_END()
