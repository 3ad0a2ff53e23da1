/*
 * Runs View_Selection against a small hand-built tree and checks which nodes end up selected,
 * hidden or transparent, and what lands in the undo history. Every test builds its own Model, so
 * no state passes from one test to the next. The selection works on a tree, a history and a host
 * handed to it by pointer, and the host here counts the calls it gets instead of drawing. Tests
 * change state either through the selection, which may push a history entry, or directly on a
 * node, which sets up a starting state without one. Undo and redo then go through the history, and
 * the effect is read back from the nodes, the host's counters and its camera.
 */
#include "render/view_selection.h"

#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "render/central_cam.h"
#include "render/view_options.h"
#include "step/generated/ifc_entity_types.h"
#include "trees/ifc_tree.h"

#include <boost/test/unit_test.hpp>

#include <memory>

namespace {

// The counters run from construction and are never reset, so a test compares totals. fit_box puts
// the camera at min.x + 100, which makes a fit easy to recognise: a box starting at x = 5 gives
// 105.
struct Fake_Host : View_Selection_Host {
    CentralCam camera;
    int applied = 0, extents = 0, redraws = 0, fits = 0, visibility = 0, companion = 0;
    OpenGL::Vector3d fit_min{0, 0, 0}, fit_max{0, 0, 0};
    Ifc_Tree_Node* tree_selection = nullptr;
    void apply_view_options() override { ++applied; }
    void update_scene_extent() override { ++extents; }
    void redraw(bool) override { ++redraws; }
    CentralCam* view_camera() override { return &camera; }
    void fit_box(const OpenGL::Vector3d& min, const OpenGL::Vector3d& max, int margin) override {
        // This check sits in the fake, so every test that causes a fit also checks the margin.
        BOOST_TEST(margin == 40);
        ++fits;
        fit_min = min;
        fit_max = max;
        camera.position = OpenGL::Vector3d(min.x + 100, 0, 0);
    }
    void visibility_changed() override { ++visibility; }
    void send_companion_message() override { ++companion; }
    void select_in_tree(Ifc_Tree_Node* node) override { tree_selection = node; }
};

// project root
//   building (no product)
//     wall_a (product)
//       opening (product, IfcOpeningElement)
//     wall_b (product)
struct Model {
    // The selection gets the test's own set and options and sees later changes to both, which is
    // why tests may alter m.selected or m.options directly between calls.
    Model() : selection(selected, options) {
        root = new Ifc_Tree_Node;
        building = new Ifc_Tree_Node;
        root->append_child(building);
        // The walls' boxes do not overlap, and the opening is lower than its wall (top at z = 1
        // against 3), so a box's numbers tell which product it came from.
        wall_a = add_product(building, IfcWall, {0, 0, 0}, {1, 2, 3});
        opening = add_product(wall_a, IfcOpeningElement, {0.5, 0, 0}, {0.6, 1, 1});
        wall_b = add_product(building, IfcWall, {5, 5, 0}, {6, 6, 3});
        tree.add(root);
        selection.tree = &tree;
        selection.history = &history;
        selection.host = &host;
    }
    // Links node and product both ways: the product points to its node and the node holds the
    // product as its entity. The box is given ready-made in world coordinates, with one empty
    // solid record and no geometry behind it. The node is appended last, once it is complete.
    Ifc_Tree_Node* add_product(Ifc_Tree_Node* parent, int type, OpenGL::Vector3d min, OpenGL::Vector3d max) {
        auto* node = new Ifc_Tree_Node;
        auto* product = new Ifc_Product;
        product->type_code = static_cast<int16_t>(type);
        product->tree_node = node;
        product->world_min = min;
        product->world_max = max;
        product->solid_records.emplace_back();
        node->entity = product;
        parent->append_child(node);
        return node;
    }
    int visible_count() const {
        int n = 0;
        for (Ifc_Tree_Node* node : {root, building, wall_a, opening, wall_b})
            n += node->is_visible() ? 1 : 0;
        return n;
    }

    Ifc_Tree tree;
    Ifc_Tree_Node *root, *building, *wall_a, *opening, *wall_b;
    std::unordered_set<Ifc_Tree_Node*> selected;
    ViewOptions options;
    Ifc_Undo_Redo history{u"Undo", u"Redo"};
    Fake_Host host;
    // Declared last on purpose: members are built in this order and destroyed in reverse, so the
    // set, options, history and host exist before the selection and outlive it.
    View_Selection selection;
};

} // namespace

BOOST_AUTO_TEST_SUITE(view_selection)

BOOST_AUTO_TEST_CASE(selecting_a_wall_with_descendants_leaves_its_opening_unless_asked) {
    Model m;
    // The flags after the node are, in order: select or unselect, take the descendants too, and
    // take openings among them.
    m.selection.select_node(m.wall_a, true, true, false);
    BOOST_TEST(m.wall_a->is_selected());
    BOOST_TEST(!m.opening->is_selected());
    BOOST_TEST(m.selected.size() == 1u);
    BOOST_TEST(m.selection.last_selected() == m.wall_a);
    m.selection.select_node(m.wall_a, true, true, true);
    BOOST_TEST(m.opening->is_selected());
    m.selection.clear_selection();
    BOOST_TEST(m.selected.empty());
    BOOST_TEST(!m.wall_a->is_selected());
    BOOST_TEST(m.selection.last_selected() == nullptr);
    // With this option on, select_only takes the opening along although the call passes no flag
    // for it.
    m.options.openings_as_objects = 1;
    m.selection.select_only(m.wall_a);
    BOOST_TEST(m.opening->is_selected());
    // Of wall and opening only the opening is dropped, so one node stays in the set.
    m.selection.unselect_openings(nullptr);
    BOOST_TEST(!m.opening->is_selected());
    BOOST_TEST(m.selected.size() == 1u);
    // A node without product or type is not selected itself, but its products are.
    m.selection.select_node(m.building, true, true, false);
    BOOST_TEST(!m.building->is_selected());
    BOOST_TEST(m.wall_b->is_selected());
}

BOOST_AUTO_TEST_CASE(show_all_always_pushes_and_show_unselected_only_when_something_changes) {
    Model m;
    m.selection.show_all();
    BOOST_TEST(m.history.count() == 1);
    // Nothing was hidden, yet show_all left an entry, and that entry is empty.
    BOOST_TEST(m.history.step(0)->is_empty());
    // wall_b is the unselected product and is still visible, so the next call has nothing to
    // change and the count stays at 1.
    m.selection.select_node(m.wall_a, true, false, false);
    m.selection.show_unselected();
    BOOST_TEST(m.history.count() == 1);
    // Set on the node itself, past the history, so the second entry can only come from
    // show_unselected.
    m.wall_b->set_visible(false);
    m.selection.show_unselected();
    BOOST_TEST(m.history.count() == 2);
    BOOST_TEST(m.wall_b->is_visible());
}

BOOST_AUTO_TEST_CASE(hidden_selection_comes_back_with_undo_and_goes_again_with_redo) {
    Model m;
    m.selection.select_node(m.wall_a, true, false, false);
    m.selection.select_node(m.wall_b, true, false, false);
    m.selection.hide_selected();
    BOOST_TEST((!m.wall_a->is_visible() && !m.wall_b->is_visible()));
    // Hiding keeps the selection.
    BOOST_TEST(m.wall_a->is_selected());
    // Both walls were hidden by one call and share one entry, so a single undo brings both back.
    BOOST_TEST(m.history.count() == 1);
    m.history.undo();
    BOOST_TEST((m.wall_a->is_visible() && m.wall_b->is_visible()));
    // The totals are 1 after a hide and an undo: hide_selected leaves the refresh to its caller,
    // while undo asks the host for it, once for each of the three calls.
    BOOST_TEST(m.host.applied == 1);
    BOOST_TEST(m.host.extents == 1);
    BOOST_TEST(m.host.redraws == 1);
    m.history.redo();
    BOOST_TEST((!m.wall_a->is_visible() && !m.wall_b->is_visible()));
    // Operations on the selection do nothing without one.
    m.selection.clear_selection();
    m.selection.show_selected();
    // Still the entry of the hide; show_selected with an empty selection added none.
    BOOST_TEST(m.history.count() == 1);
}

BOOST_AUTO_TEST_CASE(transparency_of_the_selection_and_of_the_others) {
    Model m;
    m.selection.select_node(m.wall_a, true, false, false);
    m.selection.set_unselected_transparent();
    BOOST_TEST(m.wall_b->is_transparent());
    BOOST_TEST(!m.wall_a->is_transparent());
    m.selection.set_selected_transparent();
    BOOST_TEST(m.wall_a->is_transparent());
    // Also takes back the transparency set just before: the selected wall becomes opaque again
    // while the other one is hidden.
    m.selection.show_only_selected();
    BOOST_TEST((m.wall_a->is_visible() && !m.wall_a->is_transparent()));
    BOOST_TEST(!m.wall_b->is_visible());
    m.selection.show_selected_others_transparent();
    BOOST_TEST((m.wall_b->is_visible() && m.wall_b->is_transparent()));
    BOOST_TEST(!m.wall_a->is_transparent());
    // Hiding clears the transparent flag as well, so a wall shown again later does not come back
    // see-through.
    m.selection.hide_unselected();
    BOOST_TEST((!m.wall_b->is_visible() && !m.wall_b->is_transparent()));
    // Three entries: transparent others, transparent selection, hide others.
    BOOST_TEST(m.history.count() == 3);
}

BOOST_AUTO_TEST_CASE(dot_key_makes_transparent_then_hides_and_minus_key_brings_back) {
    Model m;
    m.selection.select_node(m.wall_a, true, false, false);
    // Each press moves the selection one stage: opaque, transparent, hidden with the dot key, and
    // the same way back with the minus key. The return value says whether the key was used.
    BOOST_TEST(m.selection.key_press(u'.'));
    BOOST_TEST((m.wall_a->is_visible() && m.wall_a->is_transparent()));
    BOOST_TEST(m.selection.key_press(u'.'));
    BOOST_TEST(!m.wall_a->is_visible());
    BOOST_TEST(m.selection.key_press(u'-'));
    BOOST_TEST((m.wall_a->is_visible() && m.wall_a->is_transparent()));
    BOOST_TEST(m.selection.key_press(u'-'));
    BOOST_TEST((m.wall_a->is_visible() && !m.wall_a->is_transparent()));
    BOOST_TEST(m.history.count() == 4);
    // Unlike a direct call to hide_selected, a key press refreshes the host itself, once per
    // press. The totals are read before the undo loop, which would raise them.
    BOOST_TEST(m.host.redraws == 4);
    BOOST_TEST(m.host.applied == 4);
    BOOST_TEST(m.host.visibility == 4);
    BOOST_TEST(!m.selection.key_press(u'x'));
    // Undo walks the four steps back.
    for (int i = 0; i < 4; ++i)
        m.history.undo();
    BOOST_TEST((m.wall_a->is_visible() && !m.wall_a->is_transparent()));
    m.selection.clear_selection();
    // Without a selection even a known key is reported as not used.
    BOOST_TEST(!m.selection.key_press(u'.'));
}

BOOST_AUTO_TEST_CASE(inactive_node_keeps_its_flags_but_counts_as_touched) {
    Model m;
    m.selection.select_node(m.wall_a, true, false, false);
    m.selection.select_node(m.wall_b, true, false, false);
    m.wall_b->set_active(false);
    // Deactivating clears the selection flag of the node, not the renderer's set.
    m.selected.insert(m.wall_b);
    m.selection.hide_selected();
    BOOST_TEST(!m.wall_a->is_visible());
    BOOST_TEST(m.wall_b->is_visible());
    auto* entry = dynamic_cast<Ifc_Undo_Show_Hide_Tnode*>(m.history.step(0));
    BOOST_REQUIRE(entry != nullptr);
    // Both walls were recorded, though only wall_a changed: the inactive node is counted among the
    // touched ones.
    BOOST_TEST(entry->states.count() == 2u);
}

BOOST_AUTO_TEST_CASE(go_to_selected_fits_hidden_products_and_undo_restores_the_camera) {
    Model m;
    // Nothing is selected yet, so the host must not be asked to fit anything.
    m.selection.go_to_selected();
    BOOST_TEST(m.host.fits == 0);
    m.selection.select_node(m.wall_b, true, false, false);
    m.wall_b->set_visible(false);
    // A starting position the fit cannot produce, so undo and redo can be told apart by x alone: 1
    // before, 105 after.
    m.host.camera.position = OpenGL::Vector3d(1, 2, 3);
    m.selection.go_to_selected();
    BOOST_TEST(m.host.fits == 1);
    BOOST_TEST(m.host.fit_min.x == 5.0);
    BOOST_TEST(m.host.fit_max.z == 3.0);
    BOOST_TEST(m.history.count() == 1);
    BOOST_TEST(m.host.camera.position.x == 105.0);
    m.history.undo();
    BOOST_TEST(m.host.camera.position.x == 1.0);
    m.history.redo();
    BOOST_TEST(m.host.camera.position.x == 105.0);
}

BOOST_AUTO_TEST_CASE(backspace_widens_the_selection_to_the_shallowest_parent) {
    Model m;
    // Selects only the opening; its nearest parent with a product is wall_a, which backspace must
    // reach.
    m.selection.select_node(m.opening, true, false, false);
    BOOST_TEST(m.selection.key_press(u'\b'));
    BOOST_TEST(m.host.companion == 1);
    BOOST_TEST(m.selection.last_selected() == m.wall_a);
    BOOST_TEST(m.host.tree_selection == m.wall_a);
    BOOST_TEST(m.wall_a->is_selected());
    BOOST_TEST(m.selection.selection_extent_set());
    // The opening ends at z = 1 and wall_a at z = 3, so 3 shows that the extent was recomputed for
    // the new selection.
    BOOST_TEST(m.selection.extent_max.z == 3.0);
    // A change of selection is not an undoable step.
    BOOST_TEST(m.history.count() == 0);
}

BOOST_AUTO_TEST_CASE(selection_extent_is_the_box_of_the_selected_products) {
    Model m;
    BOOST_TEST(m.selection.selection_extent_size() == 0.0);
    m.selection.select_node(m.wall_a, true, false, false);
    m.selection.select_node(m.wall_b, true, false, false);
    // Selecting alone does not compute the extent; it stays unset, with size 0, until
    // update_selection_extent runs.
    BOOST_TEST(!m.selection.selection_extent_set());
    m.selection.update_selection_extent();
    // The joint box runs from (0, 0, 0) to (6, 6, 3), and the size is its diagonal: the root of
    // 81, which is 9.
    BOOST_TEST(m.selection.selection_extent_size() == std::sqrt(36.0 + 36.0 + 9.0),
               boost::test_tools::tolerance(1e-12));
}

BOOST_AUTO_TEST_CASE(merging_removes_the_parts_and_clears_the_split) {
    Model m;
    Ifc_Product* wall = m.wall_b->get_product();
    wall->split = true;
    // The plane x = 5.5 halves wall_b, which spans x from 5 to 6; the two parts added below have
    // the matching boxes.
    wall->split_planes.push_back(OpenGL::Plane(OpenGL::Vector3f(1, 0, 0), -5.5));
    Ifc_Tree_Node* part1 = m.add_product(m.wall_b, IfcWall, {5, 5, 0}, {5.5, 6, 3});
    Ifc_Tree_Node* part2 = m.add_product(m.wall_b, IfcWall, {5.5, 5, 0}, {6, 6, 3});
    part1->get_product()->split_part = 1;
    part2->get_product()->split_part = 1;
    m.selection.select_node(m.wall_b, true, true, false);
    // The wall itself and its two parts.
    BOOST_TEST(m.selected.size() == 3u);
    m.selection.merge_selected();
    BOOST_TEST(!wall->split);
    BOOST_TEST(wall->split_planes.empty());
    BOOST_TEST(m.wall_b->first_child() == nullptr);
    // The parts leave the tree, so the set must not go on holding their nodes.
    BOOST_TEST(m.selected.empty());
    BOOST_TEST(!m.wall_b->is_selected());
}

BOOST_AUTO_TEST_CASE(nothing_happens_without_a_model) {
    Model m;
    m.selection.tree = nullptr;
    m.wall_a->set_visible(false);
    // With a tree this call pushes an entry even when nothing changes, so an empty history shows
    // that it stopped early.
    m.selection.show_all();
    m.selection.show_node(m.wall_a, true);
    BOOST_TEST(!m.wall_a->is_visible());
    BOOST_TEST(m.history.count() == 0);
}

BOOST_AUTO_TEST_SUITE_END()
