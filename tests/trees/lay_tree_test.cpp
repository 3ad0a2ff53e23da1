// The views of the Lay tree: its fixed nodes, the types view, the storeys merged across files by
// the storey merge mode, the layer, group and zone views, and what their nodes own.
#include "group_tree_fixtures.h"
#include "trees/lay_tree.h"
#include "trees/model_merge.h"

#include "step/generated/ifc_entity_types.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>

namespace bdata = boost::unit_test::data;

namespace {

std::vector<Lay_Tree_Node*> lay_children(const Lay_Tree_Node* node) {
    std::vector<Lay_Tree_Node*> out;
    for (Lay_Tree_Node* c = node->first_lay_child(); c != nullptr; c = c->next_lay_sibling())
        out.push_back(c);
    return out;
}

int count_kind(const Lay_Tree_Node* root, int16_t kind) {
    int n = 0;
    for (Smp_Node* c = root->next(); c != nullptr && c->depth() > root->depth(); c = c->next())
        if (static_cast<Lay_Tree_Node*>(c)->kind == kind) ++n;
    return n;
}

// The wall is of a wall type; one layer holds its item.
const std::string typed_wall =
    "#200=IFCWALLTYPE('2Xj8ZrZ0nB8fKq2b8d0200',#5,'WT-200',$,$,$,$,$,$,.STANDARD.);\n"
    "#201=IFCRELDEFINESBYTYPE('2Xj8ZrZ0nB8fKq2b8d0201',#5,$,$,(#70),#200);\n"
    "#202=IFCPRESENTATIONLAYERASSIGNMENT('A-WALL',$,(#64),$);\n";

// A zone the building aggregates: the zone has a node in the spatial tree.
const std::string aggregated_zone =
    "#210=IFCZONE('2Xj8ZrZ0nB8fKq2b8d0210',#5,'Zone',$,$,$);\n"
    "#211=IFCRELAGGREGATES('2Xj8ZrZ0nB8fKq2b8d0211',#5,$,$,#43,(#210));\n"
    "#212=IFCRELASSIGNSTOGROUP('2Xj8ZrZ0nB8fKq2b8d0212',#5,$,$,(#89),$,#210);\n";

struct Merge_Row {
    int32_t mode;
    int projects;
    int storeys;
};
std::ostream& operator<<(std::ostream& out, const Merge_Row& row) {
    return out << "merge mode " << row.mode;
}
const Merge_Row merge_rows[] = {
    {storey_merge_global_id, 1, 1},
    {storey_merge_elevation_up, 1, 1},
    {storey_merge_name, 1, 1},
    {storey_merge_dont_merge, 2, 2},
};

struct Compare_Row {
    const char16_t* a;
    const char16_t* b;
    int sign;
};
std::ostream& operator<<(std::ostream& out, const Compare_Row& row) {
    return out << UnicodeString(row.a).to_utf8() << " / " << UnicodeString(row.b).to_utf8();
}
const Compare_Row compare_rows[] = {
    {u"Storey 2", u"Storey 10", -1},
    {u"storey 10", u"Storey 2", 1},
    {u"Level 02", u"level 2", 0},
    {u"A", u"B", -1},
    {u"A1", u"A", 1},
};

} // namespace

BOOST_AUTO_TEST_SUITE(lay_tree)

BOOST_AUTO_TEST_CASE(fixed_nodes_stand_in_their_places) {
    Lay_Tree lay;
    BOOST_TEST(lay.types_root->kind == KV_Typy);
    BOOST_TEST(lay.types_root->is_expanded());
    BOOST_TEST((lay.types_root->next_sibling() == lay.storeys_root));
    BOOST_TEST((lay.find_group_root(KV_Layers) == lay.layers_root));
    BOOST_TEST((lay.find_group_root(KV_Zones) == lay.zones_root));
    BOOST_TEST((lay.find_group_root(IfcWall) == nullptr));
    BOOST_TEST((lay.group_container->first_child() == lay.layers_root));
    BOOST_TEST((lay.group_container->last_child() == lay.groups_root));
    BOOST_TEST((lay.classifications_root->parent() == nullptr));
    BOOST_TEST((lay.documents_root->parent() == lay.associations.get()));
    BOOST_TEST(lay.associations->tree() == nullptr);
    BOOST_TEST(lay.group_member_count() == 0);
}

BOOST_AUTO_TEST_CASE(types_view_groups_elements_by_type_and_type_object) {
    Loaded_Model model;
    BOOST_TEST_REQUIRE(model.load_text(building_with(typed_wall)) == 0);
    Lay_Tree lay;
    build_group_trees(&model.tree, &lay, false, false);
    const auto types = lay_children(lay.types_root);
    BOOST_TEST_REQUIRE(types.size() == 2u);
    BOOST_TEST(types[0]->kind == IfcWall);
    BOOST_TEST(types[1]->kind == IfcSlab);
    // The wall hangs under the sub-group named after its type, the slab under its type group.
    const auto wall_types = lay_children(types[0]);
    BOOST_TEST_REQUIRE(wall_types.size() == 1u);
    BOOST_TEST(wall_types[0]->get_name().to_utf8() == "WT-200");
    BOOST_TEST_REQUIRE(lay_children(wall_types[0]).size() == 1u);
    BOOST_TEST(lay_children(wall_types[0])[0]->get_name().to_utf8() == "Wall A");
    BOOST_TEST(lay_children(types[1]).size() == 1u);
    BOOST_TEST(lay_children(types[1])[0]->check_state() == check_checked);
    // The layer view holds the wall that shows the layer's item.
    const auto layers = lay_children(lay.layers_root);
    BOOST_TEST_REQUIRE(layers.size() == 1u);
    BOOST_TEST(layers[0]->get_name().to_utf8() == "A-WALL");
    BOOST_TEST_REQUIRE(lay_children(layers[0]).size() == 1u);
    BOOST_TEST(lay_children(layers[0])[0]->get_name().to_utf8() == "Wall A");
}

BOOST_AUTO_TEST_CASE(zone_view_node_leaves_the_models_node_to_the_model) {
    Loaded_Model model;
    BOOST_TEST_REQUIRE(model.load_text(building_with(aggregated_zone)) == 0);
    Ifc_Tree_Node* zone = find_node(model.tree, IfcZone);
    BOOST_TEST_REQUIRE(zone != nullptr);
    {
        Lay_Tree lay;
        build_group_trees(&model.tree, &lay, false, false);
        const auto zones = lay_children(lay.zones_root);
        BOOST_TEST_REQUIRE(zones.size() == 1u);
        BOOST_TEST((zones[0]->tree_node == zone));
        BOOST_TEST(lay.group_member_count() == 1);
        // A second build empties the roots it fills: the zone node is dropped, not the model's.
        build_group_trees(&model.tree, &lay, false, false);
        BOOST_TEST(lay_children(lay.zones_root).size() == 1u);
    }
    // The model's node is still there and still in its tree.
    BOOST_TEST((find_node(model.tree, IfcZone) == zone));
    BOOST_TEST(name_of(zone->entity) == "Zone");
}

BOOST_DATA_TEST_CASE(storeys_of_two_files_merge_by_the_merge_mode, bdata::make(merge_rows), row) {
    // The second model must outlive the first: the merged nodes keep its texts.
    Loaded_Model second;
    Loaded_Model model;
    BOOST_TEST_REQUIRE(model.load_text(building_with(typed_wall)) == 0);
    BOOST_TEST_REQUIRE(second.load_text(building_with(typed_wall)) == 0);
    merge_model_tree(model.tree, second.tree);
    model.tree.storey_merge = row.mode;
    Lay_Tree lay;
    build_group_trees(&model.tree, &lay, false, false);
    BOOST_TEST(count_kind(lay.storeys_root, IfcProject) == row.projects);
    BOOST_TEST(count_kind(lay.storeys_root, IfcBuildingStorey) == row.storeys);
    // Both files' walls are shown, merged under one storey or not.
    BOOST_TEST(count_kind(lay.storeys_root, IfcWall) == 2);
    // Layers of one name merge into one node holding the products of both files.
    const auto layers = lay_children(lay.layers_root);
    BOOST_TEST_REQUIRE(layers.size() == 1u);
    BOOST_TEST(lay_children(layers[0]).size() == 2u);
}

BOOST_DATA_TEST_CASE(natural_order_compares_numbers_by_value, bdata::make(compare_rows), row) {
    const int result = natural_compare(row.a, row.b);
    BOOST_TEST((result < 0 ? -1 : result > 0 ? 1 : 0) == row.sign);
}

// Rows named by their way down: two siblings of one name are told apart by their place among
// that name, a row below a collapsed row is named too, rows without children are not named, and a
// tree built again in other memory opens the same rows; a name that leads nowhere opens nothing.
BOOST_AUTO_TEST_CASE(expanded_rows_are_named_by_their_way_down_and_open_again_in_a_new_tree) {
    const auto build = [](Lay_Tree_Node& root) {
        const auto add = [](Lay_Tree_Node& parent, const char16_t* text) {
            auto* node = new Lay_Tree_Node(int16_t{936});
            node->text = UnicodeString(text);
            parent.add_child(node);
            return node;
        };
        Lay_Tree_Node* a = add(root, u"A");
        Lay_Tree_Node* twin1 = add(*a, u"twin");
        add(*twin1, u"leaf");
        Lay_Tree_Node* twin2 = add(*a, u"twin");
        Lay_Tree_Node* deep = add(*twin2, u"deep");
        add(*deep, u"leaf");
        add(root, u"B");
        return std::vector<Lay_Tree_Node*>{a, twin1, twin2, deep};
    };
    Lay_Tree_Node first(int16_t{936});
    const std::vector<Lay_Tree_Node*> nodes = build(first);
    nodes[0]->set_expanded(true);
    nodes[3]->set_expanded(true); // below the second twin, which stays collapsed
    // B has no children: expanded or not, it is no row to open.
    first.last_child()->set_expanded(true);
    const std::vector<Lay_Row_Path> rows = expanded_rows_below(first);
    const std::vector<Lay_Row_Path> expected = {{{u"A", 0}}, {{u"A", 0}, {u"twin", 1}, {u"deep", 0}}};
    BOOST_TEST((rows == expected));

    Lay_Tree_Node again(int16_t{936});
    const std::vector<Lay_Tree_Node*> made = build(again);
    std::vector<Lay_Row_Path> asked = rows;
    asked.push_back({{u"A", 0}, {u"twin", 2}});
    asked.push_back({{u"nowhere", 0}, {u"twin", 0}});
    expand_rows_below(again, asked);
    BOOST_TEST(made[0]->is_expanded());
    BOOST_TEST(!made[1]->is_expanded());
    BOOST_TEST(!made[2]->is_expanded());
    BOOST_TEST(made[3]->is_expanded());
    BOOST_TEST((expanded_rows_below(again) == expected));
}

BOOST_AUTO_TEST_SUITE_END()
