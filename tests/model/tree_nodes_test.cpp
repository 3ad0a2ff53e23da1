/*
 * Checks tree nodes from their flags, grouping, captions and bounds to the entities behind them
 * and the cache records that store them. Most cases load a text, wrap entities in nodes with
 * node_of, attach these to a parent and then query node, entity or table. Several program-wide
 * values steer the results, among them the current node table, the grouping setting, the length
 * scale and the cache sub-version, and cases that change one put it back. Products outlive many of
 * the nodes here, so their back links are cleared where a node is freed first.
 */
#include "model/product/ifc_elements.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_spatial.h"
#include "model/product/ifc_tree_node.h"
#include "model_test_support.h"

#include "step/generated/ifc_entity_types.h"

#include <boost/test/unit_test.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// A model tree of the test's own: its tables current while it lives.
struct Node_Fixture : Model_Fixture {
    // The model member is already built when this body runs, and the destructor body runs before
    // the member is destroyed. The global pointer is thus set only while the table exists.
    Node_Fixture() { current_node_table = &model.nodes; }
    ~Node_Fixture() { current_node_table = nullptr; }
    // Wraps the entity of a record in a new node that the caller must attach or free. The record
    // must exist, since its entity is read at once. For a product the back link is set too, so a
    // second call for the same record would redirect it to the newer node.
    Ifc_Tree_Node* node_of(uint32_t number) {
        Ifc_Node* e = by_number(number);
        auto* n = new Ifc_Tree_Node(static_cast<uint32_t>(e->id), e->type_code);
        n->entity = e;
        if (e->is_product()) static_cast<Ifc_Product*>(e)->tree_node = n;
        return n;
    }
    Ifc_Tree_Base model;
};

// The cast is unchecked: it holds because the trees built here contain only Ifc_Tree_Node objects
// and types derived from it.
int child_type(const Smp_Node* n) {
    return static_cast<const Ifc_Tree_Node*>(n)->type_code;
}

} // namespace

BOOST_AUTO_TEST_SUITE(tree_nodes)

BOOST_AUTO_TEST_CASE(flags_change_only_on_active_nodes) {
    Ifc_Tree_Node n;
    BOOST_TEST(n.is_visible());
    BOOST_TEST(n.is_active());
    BOOST_TEST(n.set_selected(true));
    // Deactivating also drops the selection made just before. From then on a change is refused
    // with false and the old value stays, which is why the node is still visible.
    n.set_active(false);
    BOOST_TEST(!n.is_selected());
    BOOST_TEST(!n.set_visible(false));
    BOOST_TEST(n.is_visible());
    BOOST_TEST(n.check_state() == 3); // no product: no check box
}

BOOST_AUTO_TEST_CASE(building_node_groups_children_by_category) {
    Node_Fixture f;
    BOOST_TEST_REQUIRE(
        f.load("#1=IFCWALL('a',$,'w1',$,$,$,$,$,$);\n#2=IFCDOOR('b',$,'d',$,$,$,$,$,$,$,$,$,$);\n"
               "#3=IFCWALL('c',$,'w2',$,$,$,$,$,$);\n"
               "#4=IFCOPENINGELEMENT('e',$,'o',$,$,$,$,$,$);\n"
               "#5=IFCBUILDINGSTOREY('s',$,'st',$,$,$,$,$,$,0.);\n") == 0);
    auto storey = std::make_unique<Tree_Kv_Building_Node>(99, static_cast<int16_t>(IfcBuildingStorey));
    // Arrival order is wall, door, wall, opening, storey. The second wall joins the group made for
    // the first, so five children leave four nodes under the storey.
    for (uint32_t n : {1u, 2u, 3u, 4u, 5u})
        storey->add_child(f.node_of(n));
    // Walls, the door, then the opening and the storey which hang directly under the node.
    BOOST_TEST_REQUIRE(storey->child_count() == 4);
    const Smp_Node* c = storey->first_child();
    BOOST_TEST(child_type(c) == 18); // KV_Sciany
    BOOST_TEST(c->child_count() == 2);
    BOOST_TEST(child_type(c->next_sibling()) == 6); // KV_Drzwi
    BOOST_TEST(child_type(c->next_sibling()->next_sibling()) == IfcOpeningElement);
    BOOST_TEST(child_type(storey->last_child()) == IfcBuildingStorey);
}

BOOST_AUTO_TEST_CASE(without_groups_children_keep_arrival_order) {
    Node_Fixture f;
    // The setting is shared by the whole program and is read as children are added, so it must be
    // off before add_child and on again for later cases.
    tree_node_settings.create_stuct_groups = false;
    BOOST_TEST_REQUIRE(
        f.load("#1=IFCWALL('a',$,'w1',$,$,$,$,$,$);\n#2=IFCDOOR('b',$,'d',$,$,$,$,$,$,$,$,$,$);\n") == 0);
    Tree_Kv_Building_Node storey(99, static_cast<int16_t>(IfcBuildingStorey));
    storey.add_child(f.node_of(1));
    storey.add_child(f.node_of(2));
    tree_node_settings.create_stuct_groups = true;
    BOOST_TEST(child_type(storey.first_child()) == IfcWall);
    BOOST_TEST(child_type(storey.last_child()) == IfcDoor);
}

BOOST_AUTO_TEST_CASE(a_site_with_geometry_splits_into_site_and_terrain) {
    Node_Fixture f;
    BOOST_TEST_REQUIRE(
        f.load("#1=IFCSITE('g',$,'Site',$,$,$,#2,$,.ELEMENT.,(52,13,44,450000),(-33,-52,-10),12.5,'L7',$);\n"
               "#2=IFCPRODUCTDEFINITIONSHAPE($,$,());\n") == 0);
    auto* ground = f.get<Ifc_Site>(1);
    BOOST_TEST_REQUIRE(ground != nullptr);
    // Latitude and longitude lists become text: degrees, minutes and seconds, with the fourth
    // value appended after the seconds mark. A list of three, such as the longitude, simply ends
    // there, and each part keeps its own minus sign.
    BOOST_TEST((std::u16string(ground->RefLatitude) == u"52\u00B013'44\"450000"));
    BOOST_TEST((std::u16string(ground->RefLongitude) == u"-33\u00B0-52'-10\""));
    // Kept before add_child, because the split gives the loaded object a new id and passes the old
    // one to a new site.
    const int32_t site_id = ground->id;
    Ifc_Tree_Node root(50, static_cast<int16_t>(IfcBuilding));
    Ifc_Tree_Node* site_node =
        new Tree_Kv_Building_Node(static_cast<uint32_t>(site_id), static_cast<int16_t>(IfcSite));
    site_node->entity = ground;
    ground->tree_node = site_node;
    root.add_child(site_node);
    // Read again from the node, since add_child has replaced its entity. The new object takes over
    // id, name and elevation, while the loaded one keeps the geometry and moves to the terrain
    // node below, without a name.
    auto* site = dynamic_cast<Ifc_Site*>(site_node->entity);
    BOOST_TEST_REQUIRE(site != ground);
    BOOST_TEST(site->id == site_id);
    BOOST_TEST((std::u16string(site->get_name()) == u"Site"));
    BOOST_TEST(site->RefElevation.set != 0);
    BOOST_TEST((ground->get_name() == nullptr));
    BOOST_TEST(ground->id != site_id);
    BOOST_TEST_REQUIRE(site_node->child_count() == 1);
    const auto* terrain = static_cast<const Ifc_Tree_Node*>(site_node->first_child());
    BOOST_TEST(terrain->type_code == 14);
    BOOST_TEST(terrain->entity == ground);
    // The entity table must follow the exchange: the old id finds the new site, and the new id
    // finds the loaded object.
    BOOST_TEST(f.entities.at(site_id) == site);
    BOOST_TEST(f.entities.at(ground->id) == ground);
    // Nodes outside a model tree never free their products.
    site_node->unlink();
    delete site_node;
}

BOOST_AUTO_TEST_CASE(bounds_leave_out_openings) {
    Node_Fixture f;
    BOOST_TEST_REQUIRE(
        f.load("#1=IFCWALL('a',$,'w',$,$,$,$,$,$);\n#2=IFCOPENINGELEMENT('e',$,'o',$,$,$,$,$,$);\n"
               "#3=IFCWALL('c',$,'w2',$,$,$,$,$,$);\n") == 0);
    std::unique_ptr<Ifc_Tree_Node> wall(f.node_of(1));
    wall->add_child(f.node_of(2));
    wall->add_child(f.node_of(3));
    // Gives a product one unit square that runs from x to x + 1, so each box is recognisable by
    // its place on the x axis.
    auto box = [](Ifc_Node* e, double x) {
        auto* p = static_cast<Ifc_Product*>(e);
        p->solids.push_back(std::make_unique<OpenGL::Solid>());
        p->solids.back()->add_quad({x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}, {x, 1, 0});
    };
    box(f.by_number(1), 0);
    box(f.by_number(2), 10);
    box(f.by_number(3), 3);
    OpenGL::Vector3d lo, hi;
    wall->get_bounds(lo, hi);
    BOOST_TEST(lo.x == 0.0);
    // The wall covers 0 to 1 and the nested wall 3 to 4, which makes 0 to 4. Were the opening at
    // 10 to 11 counted, the upper bound would be 11.
    BOOST_TEST(hi.x == 4.0);
}

BOOST_AUTO_TEST_CASE(second_node_of_a_product_does_not_free_it) {
    Node_Fixture f;
    BOOST_TEST_REQUIRE(f.load("#1=IFCWALL('a',$,'w',$,$,$,$,$,$);\n") == 0);
    // A separate tree beside the fixture's own model, so the deletions below act on nodes this
    // case added itself.
    Ifc_Tree_Base model;
    auto* first = f.node_of(1);
    // The copy names the same wall as its entity, but the wall's tree_node still points to the
    // first node. That link tells the two placements apart.
    auto* second = new Ifc_Tree_Node(*first);
    model.add(first);
    model.add(second);
    delete second; // a second placement: the product stays with its first node
    BOOST_TEST(f.by_number(1) != nullptr);
    BOOST_TEST(static_cast<Ifc_Product*>(f.by_number(1))->tree_node == first);
    first->unlink();
    delete first;
}

BOOST_AUTO_TEST_CASE(site_storey_and_object_type_survive_the_cache) {
    Node_Fixture f;
    BOOST_TEST_REQUIRE(
        f.load("#1=IFCSITE('g',$,'Site',$,'Lot',$,$,$,.ELEMENT.,(52,13,44),(4,5,6),12.5,'L7',$);\n"
               "#2=IFCBUILDINGSTOREY('s',$,'st',$,$,$,$,$,$,3.);\n") == 0);
    // The reader goes by this global, so it must match the layout being written. The results are
    // stored and checked only after it is back at 5.
    cache_sub_version = written_cache_sub_version;
    Ifc_Site site;
    const bool site_equal = cache_round_trips(*f.by_number(1), site);
    Ifc_Building_Storey storey;
    const bool storey_equal = cache_round_trips(*f.by_number(2), storey);
    cache_sub_version = 5;
    BOOST_TEST(site_equal);
    BOOST_TEST(storey_equal);
    BOOST_TEST((std::u16string(site.RefLatitude) == u"52\u00B013'44\""));
    BOOST_TEST((std::u16string(site.LandTitleNumber) == u"L7"));
    BOOST_TEST(site.RefElevation.value == 12.5);
    BOOST_TEST((std::u16string(site.ObjectType) == u"Lot"));
    BOOST_TEST(storey.storey_elevation == 3.0f);
}

// A cache of 5 was written with the texts 6 added (from this program's first cache on): they are
// read where a record holds them. A record of the layout before them ends where they begin and
// keeps the defaults, the levels after the shorter block read as before.
BOOST_AUTO_TEST_CASE(a_cache_of_5_gives_the_texts_its_records_hold_and_the_defaults_where_they_end_first) {
    Node_Fixture f;
    BOOST_TEST_REQUIRE(
        f.load("#1=IFCSITE('g',$,'Site',$,'Lot',$,$,$,.ELEMENT.,(52,13,44),(4,5,6),12.5,'L7',$);\n"
               "#2=IFCBUILDINGSTOREY('s',$,'st',$,$,$,$,$,$,3.);\n") == 0);
    auto& site = *static_cast<Ifc_Site*>(f.by_number(1));
    auto& storey = *static_cast<Ifc_Building_Storey*>(f.by_number(2));
    const std::vector<uint8_t> site_bytes = cache_bytes(site);
    const std::vector<uint8_t> storey_bytes = cache_bytes(storey);
    // Where a level's block starts: after what the levels below it write.
    const auto block_at = [](Ifc_Node& entity, auto below) {
        KvBuff record;
        KvBuff scratch;
        below(entity, record, scratch);
        return static_cast<std::size_t>(record.size());
    };
    const std::size_t site_block = block_at(site, [](Ifc_Node& e, KvBuff& r, KvBuff& s) {
        // Naming the base class calls its writer directly, without virtual dispatch. A plain call
        // would write the whole site and give the size of the full record.
        static_cast<Ifc_Site&>(e).Ifc_Spatial_Structure_Element::write_cache(r, s, -1);
    });
    const std::size_t object_block = block_at(storey, [](Ifc_Node& e, KvBuff& r, KvBuff& s) {
        static_cast<Ifc_Object&>(e).Ifc_Object_Definition::write_cache(r, s, -1);
    });
    const std::size_t storey_block = block_at(storey, [](Ifc_Node& e, KvBuff& r, KvBuff& s) {
        static_cast<Ifc_Building_Storey&>(e).Ifc_Spatial_Structure_Element::write_cache(r, s, -1);
    });
    // Turns an unset text into a dash, because a string must not be built from a null pointer. A
    // missing text then fails its comparison instead of crashing the test.
    const auto text = [](Pooled_Text t) { return t != nullptr ? std::u16string(t) : std::u16string(u"-"); };

    cache_sub_version = 5;
    Ifc_Site written_site;
    read_cache_bytes(written_site, site_bytes);
    Ifc_Building_Storey written_storey;
    read_cache_bytes(written_storey, storey_bytes);
    // Before 6: no own block of the site; the object's block ends at its file number (the storey's
    // ObjectType is unset, a lone terminator) and the storey's at its carried value.
    Ifc_Site older_site;
    read_cache_bytes(older_site,
                     std::vector<uint8_t>(site_bytes.begin(),
                                          site_bytes.begin() + static_cast<std::ptrdiff_t>(site_block)));
    Ifc_Building_Storey older_storey;
    // The storey's block lies behind the object's, so it is shortened first. Cutting the object's
    // block first would shift the later bytes, and storey_block would no longer point at the right
    // place.
    const std::vector<uint8_t> older_storey_bytes =
        without_block_tail(without_block_tail(storey_bytes, storey_block, 5), object_block, 2);
    read_cache_bytes(older_storey, older_storey_bytes);
    cache_sub_version = written_cache_sub_version;
    // The same shortened bytes are read once more under the newer sub-version. The results must
    // agree, as the end of a block decides what is read and not the version number alone.
    Ifc_Building_Storey older_storey_read_at_6;
    read_cache_bytes(older_storey_read_at_6, older_storey_bytes);
    cache_sub_version = 5;

    BOOST_TEST(site_block < site_bytes.size());
    BOOST_TEST(object_block < storey_block);
    // Five bytes cut from the storey's block and two from the object's make seven.
    BOOST_TEST(older_storey_bytes.size() + 7 == storey_bytes.size());
    BOOST_TEST((text(written_site.ObjectType) == u"Lot"));
    BOOST_TEST((text(written_site.RefLatitude) == text(site.RefLatitude)));
    BOOST_TEST((text(written_site.RefLongitude) == text(site.RefLongitude)));
    BOOST_TEST(written_site.RefElevation.set);
    BOOST_TEST(written_site.RefElevation.value == 12.5);
    BOOST_TEST((text(written_site.LandTitleNumber) == u"L7"));
    BOOST_TEST(written_storey.has_elevation);
    BOOST_TEST(written_storey.storey_elevation == 3.0f);
    // Writing the objects again must give the same bytes, which also covers fields that are not
    // compared one by one.
    BOOST_TEST((cache_bytes(written_site) == site_bytes));
    BOOST_TEST((cache_bytes(written_storey) == storey_bytes));

    BOOST_TEST((text(older_site.ObjectType) == u"Lot"));
    BOOST_TEST((older_site.RefLatitude == nullptr));
    BOOST_TEST((older_site.RefLongitude == nullptr));
    BOOST_TEST(!older_site.RefElevation.set);
    BOOST_TEST((older_site.LandTitleNumber == nullptr));
    BOOST_TEST((text(older_site.get_name()) == u"Site"));
    for (const Ifc_Building_Storey* older : {&older_storey, &older_storey_read_at_6}) {
        BOOST_TEST((older->ObjectType == nullptr));
        // These texts come from levels other than the shortened ones. They would be garbled if the
        // reader ran past the end of a short block into the next.
        BOOST_TEST((text(older->GlobalId) == u"s"));
        BOOST_TEST((text(older->get_name()) == u"st"));
        BOOST_TEST(!older->has_elevation);
        BOOST_TEST(older->storey_elevation == 0.0f);
    }
}

BOOST_AUTO_TEST_CASE(property_node_survives_the_cache) {
    Node_Fixture f;
    Ifc_Product p;
    p.id = 4;
    // The property branch has no id and no entity, so it can only survive if its type code and
    // children are stored along with the product.
    p.property_node = new Ifc_Tree_Node(0, 17); // KV_PropertyBranch
    p.property_node->append_child(new Ifc_Tree_Node(0, 934));
    Ifc_Product copy;
    BOOST_TEST(cache_round_trips(p, copy));
    BOOST_TEST_REQUIRE(copy.property_node != nullptr);
    BOOST_TEST(copy.property_node->type_code == 17);
    BOOST_TEST(copy.property_node->child_count() == 1);
}

BOOST_AUTO_TEST_CASE(caption_falls_back_from_name_to_description_to_type) {
    Node_Fixture f;
    BOOST_TEST_REQUIRE(
        f.load("#1=IFCWALL('a',$,'Wall A',$,$,$,$,$,$);\n#2=IFCWALL('b',$,$,'only text',$,$,$,$,$);\n") == 0);
    std::unique_ptr<Ifc_Tree_Node> named(f.node_of(1));
    std::unique_ptr<Ifc_Tree_Node> described(f.node_of(2));
    BOOST_TEST((named->get_caption().to_utf8() == "Wall A"));
    BOOST_TEST((described->get_caption().to_utf8() == "only text"));
    // With neither name nor description to use, the caption comes from the type code, and the
    // check only asks that it is not empty.
    Ifc_Tree_Node group(0, 18);
    BOOST_TEST(!group.get_caption().to_utf8().empty());
    BOOST_TEST(named->find_property(nullptr, nullptr) == nullptr);
    named->unlink();
    // The nodes are freed at the end of this scope before the fixture and its products, so the
    // products drop their back links first.
    static_cast<Ifc_Product*>(f.by_number(1))->tree_node = nullptr;
    static_cast<Ifc_Product*>(f.by_number(2))->tree_node = nullptr;
}

BOOST_AUTO_TEST_CASE(nodes_reach_the_relation_index_of_their_project_and_zones_join_names) {
    Node_Fixture f;
    BOOST_TEST_REQUIRE(f.load("#1=IFCPROJECT('p',$,'P',$,$,$,$,$,$);\n#2=IFCWALL('a',$,'w',$,$,$,$,$,$);\n"
                              "#3=IFCZONE('z',$,'Zone',$,$,'North');\n#4=IFCZONE('y',$,'Plain',$,$,$);\n") ==
                       0);
    Ifc_Tree_Node root(1, 420);
    root.entity = f.by_number(1);
    Ifc_Tree_Node* wall = f.node_of(2);
    root.append_child(wall);
    // Null before any relation is registered, so the later list must come from the index of the
    // project at the root.
    BOOST_TEST(wall->relations_as_relating() == nullptr);
    // The second argument is the relating side: after this call the wall finds one relation in
    // which it is the relating entity.
    f.get<Ifc_Project>(1)->relation_index.register_relation(f.by_number(3), f.by_number(2), f.by_number(1));
    BOOST_TEST_REQUIRE(wall->relations_as_relating() != nullptr);
    BOOST_TEST(wall->relations_as_relating()->count() == 1u);
    // A zone's long name is joined to its name with a dash when set; the zone without one keeps
    // its plain name.
    BOOST_TEST((std::u16string(f.by_number(3)->get_name()) == u"Zone - North"));
    BOOST_TEST((std::u16string(f.by_number(4)->get_name()) == u"Plain"));
    static_cast<Ifc_Product*>(f.by_number(2))->tree_node = nullptr;
    wall->unlink();
    delete wall;
}

BOOST_AUTO_TEST_CASE(node_values_reach_the_entity_and_its_project) {
    Node_Fixture f;
    BOOST_TEST_REQUIRE(f.load("#9=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);\n#8=IFCUNITASSIGNMENT((#9));\n"
                              "#1=IFCPROJECT('p',$,'P',$,$,$,$,$,#8);\n#2=IFCWALL('a',$,'w',$,$,$,$,$,$);\n"
                              "#3=IFCPROPERTYSET('s',$,'Pset',$,());\n") == 0);
    Ifc_Tree_Node root(1, 420);
    root.entity = f.by_number(1);
    Ifc_Tree_Node* wall = f.node_of(2);
    root.append_child(wall);
    wall->set_name(u"Renamed");
    wall->set_description(u"Text");
    BOOST_TEST((std::u16string(wall->get_name()) == u"Renamed"));
    BOOST_TEST((std::u16string(wall->get_description()) == u"Text"));
    wall->set_object_id(77);
    BOOST_TEST(wall->get_object_id() == 77u);
    // Set to a value other than the expected one, so that the check after the call proves a
    // change.
    current_length_scale = 1.0;
    // Called for its side effect alone. The project's unit is the millimetre, so the scale in
    // metres becomes 0.001.
    wall->get_thickness();
    // The node's project made its length unit current.
    BOOST_TEST(current_length_scale == 0.001);
    BOOST_TEST(!wall->is_element_type());
    BOOST_TEST(!wall->is_property_set_definition());
    // Without a product of its own geometry nothing below counts.
    BOOST_TEST(!root.subtree_has_product_geometry(true));
    auto* product = static_cast<Ifc_Product*>(f.by_number(2));
    product->solids.push_back(std::make_unique<OpenGL::Solid>());
    product->solids.back()->add_quad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0});
    // The argument says whether the node itself counts. With false the root still finds the wall
    // below it, but the wall finds nothing, since its own quad is left out; with true it counts.
    BOOST_TEST(root.subtree_has_product_geometry(false));
    BOOST_TEST(!wall->subtree_has_product_geometry(false));
    BOOST_TEST(wall->subtree_has_product_geometry(true));
    Ifc_Tree_Node set(3, 434);
    set.entity = f.by_number(3);
    BOOST_TEST(set.property_set_kind() == 0);
    BOOST_TEST(set.is_property_set_definition());
    // A node without an entity answers every value query with null or zero, so callers need not
    // test for the entity first.
    Ifc_Tree_Node empty;
    BOOST_TEST(empty.get_unit_text() == nullptr);
    BOOST_TEST(empty.get_thickness() == 0.0);
    BOOST_TEST(empty.get_object_id() == 0u);
    product->tree_node = nullptr;
    wall->unlink();
    delete wall;
    // The thickness query left the millimetre scale behind; it is global and would otherwise carry
    // over into later cases.
    current_length_scale = 1.0;
}

BOOST_AUTO_TEST_SUITE_END()
