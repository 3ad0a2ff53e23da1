// The views of the Lay tree on loaded models: the " Membership" sets that the system, group, zone
// and layer views give their products, and where the storeys view puts the products of a
// revision.
#include "group_tree_fixtures.h"
#include "property_test_support.h"
#include "trees_test_support.h"

#include "trees/lay_tree.h"
#include "trees/model_load_services.h"
#include "trees/model_merge.h"
#include "trees/revisions.h"

#include "geometry/solid.h"
#include "model/product/ifc_product.h"
#include "step/generated/ifc_entity_types.h"

#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// The wall is in group 1 directly and through group 2 (a member of group 1), in a zone and in a
// layer; the slab is in group 1 and in two systems.
const std::string membership_fixture =
    "#150=IFCGROUP('2Xj8ZrZ0nB8fKq2b8d0150',#5,'Group 1',$,$);\n"
    "#151=IFCRELASSIGNSTOGROUP('2Xj8ZrZ0nB8fKq2b8d0151',#5,$,$,(#70,#89),$,#150);\n"
    "#152=IFCZONE('2Xj8ZrZ0nB8fKq2b8d0152',#5,'Zone 1',$,$,$);\n"
    "#153=IFCRELASSIGNSTOGROUP('2Xj8ZrZ0nB8fKq2b8d0153',#5,$,$,(#70),$,#152);\n"
    "#154=IFCSYSTEM('2Xj8ZrZ0nB8fKq2b8d0154',#5,'Heating',$,$);\n"
    "#155=IFCRELASSIGNSTOGROUP('2Xj8ZrZ0nB8fKq2b8d0155',#5,$,$,(#89),$,#154);\n"
    "#156=IFCGROUP('2Xj8ZrZ0nB8fKq2b8d0156',#5,'Group 2',$,$);\n"
    "#157=IFCRELASSIGNSTOGROUP('2Xj8ZrZ0nB8fKq2b8d0157',#5,$,$,(#156),$,#150);\n"
    "#158=IFCRELASSIGNSTOGROUP('2Xj8ZrZ0nB8fKq2b8d0158',#5,$,$,(#70),$,#156);\n"
    "#159=IFCSYSTEM('2Xj8ZrZ0nB8fKq2b8d0159',#5,'Cooling',$,$);\n"
    "#160=IFCRELASSIGNSTOGROUP('2Xj8ZrZ0nB8fKq2b8d0160',#5,$,$,(#89),$,#159);\n"
    "#161=IFCPRESENTATIONLAYERASSIGNMENT('A-WALL',$,(#64),$);\n";

// The rows of a node's " Membership" set as "row=group", sorted.
std::vector<std::string> memberships(const Ifc_Tree_Node* node) {
    std::vector<std::string> out;
    // A null node and a node without the set both give an empty list, so a caller that must tell
    // the two apart has to check the node first.
    const Ifc_Tree_Node* set = node == nullptr ? nullptr : node->find_property_set(u" Membership");
    for (const Smp_Node* c = set == nullptr ? nullptr : set->first_child(); c != nullptr;
         c = c->next_sibling()) {
        const auto* row = static_cast<const Ifc_Tree_Node*>(c);
        // A row whose entity is not a single value is still listed, with nothing after the "=", so
        // it shows up as a mismatch instead of vanishing.
        const auto* value = dynamic_cast<const Ifc_Property_Single_Value*>(row->entity);
        out.push_back(utf8(row->get_name()) + "=" + (value == nullptr ? "" : utf8(value->NominalValue.text)));
    }
    // Sorting makes the result independent of the order in which the views add their rows.
    // Duplicates are kept, so a row added twice fails the comparison.
    std::sort(out.begin(), out.end());
    return out;
}

using Rows = std::vector<std::string>;

// Counts the nodes of one kind below root. The walk runs in document order and stops at the first
// node no deeper than root, so it stays inside that subtree, and root itself is not counted.
int count_kind(const Lay_Tree_Node* root, int16_t kind) {
    int n = 0;
    for (Smp_Node* c = root->next(); c != nullptr && c->depth() > root->depth(); c = c->next())
        n += static_cast<Lay_Tree_Node*>(c)->kind == kind;
    return n;
}

// The storeys-view node that shows the model node, or null.
const Lay_Tree_Node* shown(const Lay_Tree& lay, const Ifc_Tree_Node* node) {
    // The same depth-bounded walk as in count_kind. The first match is returned, so a node shown
    // twice is not noticed here; the tests use count_kind for that.
    for (Smp_Node* c = lay.storeys_root->next(); c != nullptr && c->depth() > lay.storeys_root->depth();
         c = c->next())
        if (static_cast<Lay_Tree_Node*>(c)->tree_node == node) return static_cast<Lay_Tree_Node*>(c);
    return nullptr;
}

// Sums the volumes of the product's solids, 0 for a product with none. The doubtful flag that
// volume() fills in is ignored, as the sum only serves to compare two revisions of a product.
double mesh_volume(const Ifc_Product& product) {
    double total = 0;
    for (const auto& solid : product.solids) {
        uint8_t doubtful = 0;
        total += solid->volume(doubtful);
    }
    return total;
}

// Ties two products together in both directions and marks each side. The order of the arguments
// decides which is the old side and which the new, whatever file or tree position they come from.
void link_revisions(Ifc_Product& older, Ifc_Product& newer, bool changed) {
    older.next_revision = &newer;
    newer.previous_revision = &older;
    older.revision_state = changed ? revision_geometry_old : revision_unchanged;
    newer.revision_state = changed ? revision_geometry_new : revision_unchanged;
}

// Compares a revision with its base by GlobalId: a product whose meshes hold another volume
// changed its geometry. The revision then joins the model as the silent services have it.
class Comparing_Services : public Model_Load_Services {
public:
    Ifc_Tree_Node* compare_revision(Ifc_Tree& model, Ifc_File_Node& base, Ifc_Tree& revision,
                                    int number) override {
        // Keyed by the text of the GlobalId, not by its pointer, since each file holds its own
        // copy. If an id occurs twice in the base, the later product replaces the earlier.
        std::map<std::u16string, Ifc_Product*> older;
        // The base is one file's subtree inside the model, so its walk is bounded by its last
        // descendant. The test for the end follows the body so that this last node is looked at
        // too.
        const Smp_Node* end = base.root->last_descendant();
        for (Smp_Node* n = base.root;; n = n->next()) {
            if (Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product(); p && p->get_global_id())
                older[p->get_global_id()] = p;
            if (n == end) break;
        }
        for (Smp_Node* n = revision.first(); n != nullptr; n = n->next()) {
            Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product();
            if (p == nullptr || p->get_global_id() == nullptr) continue;
            const auto found = older.find(p->get_global_id());
            // A product new in this revision has no counterpart: it stays unlinked and is not
            // counted.
            if (found == older.end()) continue;
            // Only the volume is compared: 2.0 against 2.5 is a change, while a difference of
            // 1e-10 is not. A product moved without changing its volume therefore counts as
            // unchanged.
            const bool changed = std::abs(mesh_volume(*found->second) - mesh_volume(*p)) > 1e-9;
            link_revisions(*found->second, *p, changed);
            changed_count += changed;
        }
        // The links and states are set before the base class joins the revision to the model,
        // while the two trees can still be walked apart.
        return Model_Load_Services::compare_revision(model, base, revision, number);
    }
    int changed_count = 0;
};

// Installs the services for the length of a scope and puts the earlier ones back at its end, also
// when a required check leaves the test early. Only a pointer is installed, so the services must
// be declared before this object and outlive it.
struct Installed_Services {
    explicit Installed_Services(Model_Load_Services& s) : previous(install_model_load_services(&s)) {}
    ~Installed_Services() { install_model_load_services(previous); }
    Model_Load_Services* previous;
};

} // namespace

BOOST_AUTO_TEST_SUITE(group_views)

BOOST_AUTO_TEST_CASE(members_of_systems_groups_zones_and_layers_name_their_parents) {
    Text_Model model;
    BOOST_TEST_REQUIRE(model.load(building_with(membership_fixture)) == model_load_ok);
    Ifc_Tree_Node* wall = model.node_named(u"Wall A");
    Ifc_Tree_Node* slab = model.node_named(u"Floor slab");
    BOOST_TEST_REQUIRE(wall != nullptr);
    BOOST_TEST_REQUIRE(slab != nullptr);
    Lay_Tree lay;
    // With the last argument false the views are built but the products get no set, which shows
    // that the rows below come from that argument and not from the load.
    build_group_trees(&model.tree, &lay, false, false);
    BOOST_TEST(wall->find_property_set(u" Membership") == nullptr);

    // Wall #70 gets its group rows from #151 and #158, its zone row from #153, and its layer row
    // through its shape item #64, as a layer lists items and not products. Although group 1
    // reaches the wall both directly and through group 2, it is expected once. The rows stand in
    // the sorted order that memberships returns.
    const Rows wall_rows{"Group=Group 1", "Group=Group 2", "Layer=A-WALL", "Zone=Zone 1"};
    const Rows slab_rows{"Group=Group 1", "System=Cooling", "System=Heating"};
    build_group_trees(&model.tree, &lay, false, true);
    BOOST_TEST(memberships(wall) == wall_rows, boost::test_tools::per_element());
    BOOST_TEST(memberships(slab) == slab_rows, boost::test_tools::per_element());
    // A second build finds the rows there and adds none.
    build_group_trees(&model.tree, &lay, false, true);
    BOOST_TEST(memberships(wall) == wall_rows, boost::test_tools::per_element());
    // memberships reads just the one set that the lookup returns, so a second set of the same name
    // would go unseen there; the children are counted directly.
    int sets = 0;
    for (Smp_Node* c = wall->property_node()->first_child(); c != nullptr; c = c->next_sibling())
        sets += utf8(static_cast<Ifc_Tree_Node*>(c)->get_name()) == " Membership";
    BOOST_TEST(sets == 1);
    // Nodes that are not products get no set.
    BOOST_TEST(find_node(model.tree, IfcBuildingStorey)->find_property_set(u" Membership") == nullptr);
}

// Layers of one name are one node of the layers view: 2,000 of them, each holding the wall's item
// (and one the slab's too), showed the wall 2,000 times there.
BOOST_AUTO_TEST_CASE(layers_of_one_name_show_each_product_once) {
    std::string layers;
    for (int i = 0; i < 2000; ++i)
        layers += "#" + std::to_string(1000 + i) + "=IFCPRESENTATIONLAYERASSIGNMENT('A-WALL',$,(#64),$);\n";
    // This layer lists the slab's item before the wall's, yet the wall is expected first below,
    // because the earlier layers have already placed it.
    layers += "#3000=IFCPRESENTATIONLAYERASSIGNMENT('A-WALL',$,(#83,#64),$);\n";
    Text_Model model;
    BOOST_TEST_REQUIRE(model.load(building_with(layers)) == model_load_ok);
    Lay_Tree lay;
    build_group_trees(&model.tree, &lay, false, false);
    // All 2,001 assignments, #1000 to #3000, fall together into one node.
    BOOST_TEST_REQUIRE(lay.layers_root->child_count() == 1);
    const auto* layer = static_cast<const Lay_Tree_Node*>(lay.layers_root->first_child());
    BOOST_TEST(layer->get_name().to_utf8() == "A-WALL");
    std::vector<std::string> members;
    for (const Smp_Node* c = layer->first_child(); c != nullptr; c = c->next_sibling())
        members.push_back(static_cast<const Lay_Tree_Node*>(c)->get_name().to_utf8());
    BOOST_TEST(members == (std::vector<std::string>{"Wall A", "Floor slab"}), boost::test_tools::per_element());
}

BOOST_AUTO_TEST_CASE(with_properties_off_no_membership_set_is_made) {
    Text_Model model;
    BOOST_TEST_REQUIRE(model.load(building_with(membership_fixture)) == model_load_ok);
    Settings_Scope settings;
    // Set after the load, so it is the build of the views that has to heed it.
    settings.config.dont_read_properties = true;
    Lay_Tree lay;
    build_group_trees(&model.tree, &lay, false, true);
    BOOST_TEST(memberships(model.node_named(u"Wall A")).empty());
    // The views themselves are still filled, so the missing rows are not due to an empty tree.
    BOOST_TEST(lay.group_member_count() > 0);
}

BOOST_AUTO_TEST_CASE(zone_members_of_the_institute_sample_get_their_zone) {
    Text_Model model;
    model.file.path =
        UnicodeString::from_utf8(trees_test::sample("opensourceBIM-TestFiles/AC11-Institute-Var-2-IFC.ifc"));
    Model_Load_Options options;
    // Membership rests on the relations between records, not on shapes, so the meshes are skipped.
    options.build_meshes = false;
    BOOST_TEST_REQUIRE(load_model(model.tree, model.file, options) == model_load_ok);
    Lay_Tree lay;
    build_group_trees(&model.tree, &lay, false, true);
    int members = 0;
    for (Lay_Tree_Node* zone = lay.zones_root->first_lay_child(); zone != nullptr;
         zone = zone->next_lay_sibling())
        for (Lay_Tree_Node* m = zone->first_lay_child(); m != nullptr; m = m->next_lay_sibling()) {
            // Entries that show no product get no set and are passed over.
            if (m->tree_node == nullptr || !m->tree_node->has_product()) continue;
            ++members;
            const Rows rows = memberships(m->tree_node);
            const std::string expected = "Zone=" + zone->get_name().to_utf8();
            // The zone's row is searched for among the others, since a product may have further
            // rows from other groups or layers.
            BOOST_TEST((std::find(rows.begin(), rows.end(), expected) != rows.end()), expected);
        }
    // Without this check a view with no zone members would pass, as the loop would test nothing.
    BOOST_TEST(members > 0);
}

BOOST_AUTO_TEST_CASE(a_changed_product_whose_counterpart_comes_later_is_still_in_the_storeys_view) {
    // The second model must outlive the first: the merged nodes keep its texts.
    Loaded_Model second;
    // Locals are destroyed in reverse order, so the model declared second goes first.
    Loaded_Model model;
    BOOST_TEST_REQUIRE(model.load_text(building_with("")) == 0);
    BOOST_TEST_REQUIRE(second.load_text(building_with("")) == 0);
    // Both slabs are looked up before the merge, while each tree holds only its own.
    Ifc_Tree_Node* first_slab = find_node(model.tree, IfcSlab);
    Ifc_Tree_Node* later_slab = find_node(second.tree, IfcSlab);
    merge_model_tree(model.tree, second.tree);
    // No revision load runs here, so the mode that joins the storeys is set by hand, before the
    // views are built.
    model.tree.storey_merge = storey_merge_revisions;
    // The first file's slab is the newer side; its counterpart is shown only after it.
    link_revisions(*later_slab->get_product(), *first_slab->get_product(), true);
    Lay_Tree lay;
    build_group_trees(&model.tree, &lay, false, false);
    BOOST_TEST(count_kind(lay.storeys_root, IfcSlab) == 2);
    BOOST_TEST(shown(lay, first_slab) != nullptr);
    BOOST_TEST(count_kind(lay.storeys_root, IfcBuildingStorey) == 1);
}

BOOST_AUTO_TEST_CASE(the_revisions_changed_wall_follows_its_base_wall_in_the_storeys_view) {
    Comparing_Services services;
    // Declared after the services, so the earlier services are back in place before these are
    // destroyed.
    Installed_Services installed(services);
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Ifc_Tree model;
    Ifc_File_Tree pending;
    trees_test::queue_file(pending, trees_test::sample("opensourceBIM-TestFiles/compare_by_name_rev_1.ifc"));
    BOOST_TEST_REQUIRE(load_files(model, pending, {}).loaded == 1u);
    Ifc_File_Tree queue;
    trees_test::queue_file(queue, trees_test::sample("opensourceBIM-TestFiles/compare_by_name_rev_2.ifc"));
    BOOST_TEST_REQUIRE(load_revisions(model, queue, model.files.first_file(), {}) == model_load_ok);
    BOOST_TEST_REQUIRE(model.storey_merge == storey_merge_revisions);
    // Of all products matched by GlobalId, exactly one differs in volume.
    BOOST_TEST(services.changed_count == 1);

    Lay_Tree lay;
    build_group_trees(&model, &lay, false, false);
    const std::vector<Ifc_Tree_Node*> walls = trees_test::nodes_of_type(model, IfcWallStandardCase);
    BOOST_TEST_REQUIRE(walls.size() == 4u);
    int placed = 0;
    for (Ifc_Tree_Node* wall : walls) {
        const Ifc_Product* product = wall->get_product();
        // Old sides and unchanged walls are skipped. The new side's previous_revision can be
        // followed without a check, because link_revisions sets it together with this state.
        if ((product->revision_state & revision_geometry_new) == 0) continue;
        const Lay_Tree_Node* node = shown(lay, wall);
        const Lay_Tree_Node* before = shown(lay, product->previous_revision->tree_node);
        BOOST_TEST_REQUIRE(node != nullptr);
        BOOST_TEST_REQUIRE(before != nullptr);
        // The new wall must be the very next sibling, not merely somewhere in the same storey.
        BOOST_TEST((before->next_sibling() == node));
        ++placed;
    }
    // Guards against a loop that skipped every wall, and confirms the single change counted above.
    BOOST_TEST(placed == 1);
    // The storeys of the two files share one node, which shows every wall.
    BOOST_TEST(count_kind(lay.storeys_root, IfcBuildingStorey) == 1);
    // Equal to the number of walls in the model, so the unchanged walls of both files are shown as
    // well as the changed pair.
    BOOST_TEST(count_kind(lay.storeys_root, IfcWallStandardCase) == 4);
}

BOOST_AUTO_TEST_SUITE_END()
