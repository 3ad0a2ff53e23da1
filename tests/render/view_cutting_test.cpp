// The renderer's cutting planes (at most six, named in turn), splitting a real wall by two planes
// and merging it back with the undo history kept sound, and whole files moved and turned as rigid
// motions that the picture follows.
#include "render/cutting_plane_steps.h"
#include "render/file_moves.h"
#include "render/ifc_renderer.h"
#include "render/measure_labels.h"
#include "render/opengl_control.h"
#include "render/render_context.h"
#include "vector_output.h"

#include "geometry/solid.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"
#include "trees/ifc_undo_redo.h"
#include "trees/model_file_loading.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>

namespace bdata = boost::unit_test::data;

namespace {

// Adds up the volumes of the product's solids, so a product without solids gives 0. The doubtful
// flag is reset for each solid and its result is not looked at.
double volume_of(const Ifc_Product& p) {
    double v = 0;
    for (const auto& s : p.solids) {
        std::uint8_t doubtful = 0;
        v += s->volume(doubtful);
    }
    return v;
}

// The wall sample loaded as a file of the model, in a view that is never shown.
struct Wall_Model {
    Wall_Model() {
        Ifc_File_Tree pending;
        pending.add(new Ifc_File_Node(
            UnicodeString::from_utf8((std::string(TESSALINE_SAMPLES_DIR) +
                                      "/buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc")
                                         .c_str())));
        // True only when exactly one file was loaded. The constructor asserts nothing, so each
        // test requires loaded before it relies on the rest of the fixture.
        loaded = load_files(tree, pending, {}).loaded == 1;
        file = tree.files.first_file();
        renderer.set_tree(&tree);
        // Gives the selection the fixture's history, so that hiding a node leaves an entry the
        // tests can undo.
        renderer.selection.history = &history;
        // There is no break, so the last drawable product with solids becomes the wall; it stays
        // null if none has any. Its bounds are taken here, before a test moves anything, and serve
        // as the reference position afterwards.
        for (Ifc_Product* p : renderer.drawable_products())
            if (!p->solids.empty()) wall = p;
        if (wall != nullptr) wall->get_mesh_bounds(lo, hi);
    }
    // Collects the pieces a split made, looking only at the direct children of the wall's node and
    // skipping nodes without a product. The tree is walked anew on each call, so ask again after a
    // split or merge instead of keeping an older list.
    std::vector<Ifc_Tree_Node*> parts() const {
        std::vector<Ifc_Tree_Node*> out;
        for (Smp_Node* c = wall->tree_node->first_child(); c != nullptr; c = c->next_sibling()) {
            auto* node = static_cast<Ifc_Tree_Node*>(c);
            if (node->get_product() != nullptr && node->get_product()->split_part) out.push_back(node);
        }
        return out;
    }
    // Looks the product up by address in the renderer's drawable list. The tests call
    // rebuild_product_list() after splitting or merging and before asking here.
    bool drawn(const Ifc_Product* p) const {
        for (const Ifc_Product* d : renderer.drawable_products())
            if (d == p) return true;
        return false;
    }

    // Declared before the renderer, which is given its address: members are destroyed in reverse
    // order, so the tree outlives the renderer.
    Ifc_Tree tree;
    IfcRenderer renderer{nullptr, 0};
    Ifc_Undo_Redo history{u"Undo", u"Redo"};
    Ifc_File_Node* file = nullptr;
    Ifc_Product* wall = nullptr;
    OpenGL::Vector3d lo, hi;
    bool loaded = false;
};

// One removal: planes are added, the one at index current is removed, and index_after is the index
// expected then, with -1 for an empty list. Removing C from A, B, C still names the next plane D:
// a freed letter is not used again while other planes remain.
struct Remove_Case {
    const char* name;
    int planes, current;
    int index_after;
    const char* next_name; // of the plane made next
};
// Boost prints the sample of a data test case in its messages, which needs a stream operator for
// the type; the name tells the cases apart.
std::ostream& operator<<(std::ostream& out, const Remove_Case& c) {
    return out << c.name;
}
const Remove_Case remove_cases[] = {
    {"the last of three leaves the new last current", 3, 2, 1, "D"},
    {"a middle one keeps the index on the following plane", 3, 1, 1, "D"},
    {"the only one leaves none and names from A again", 1, 0, -1, "A"},
};

// A plane made as a click makes it, then moved by the mouse along its normal by moved_by.
struct Position_Case {
    const char* name;
    bool anchored;
    OpenGL::Vector3d normal, point, origin;
    double moved_by;
    // The expected position in metres. An anchored plane counts from its anchor along its own
    // normal; any other plane counts from the coordinate origin along the positive axis.
    double position;
};
std::ostream& operator<<(std::ostream& out, const Position_Case& c) {
    return out << c.name;
}
// In the first case the point (1, 2, 3) moves by 2.5 along (0.6, 0.8, 0) to (2.5, 4, 3), and 1.5 *
// 0.6 + 2 * 0.8 = 2.5 from the anchor. In the fourth the plane faces down, yet 1.5 - 0.5 gives
// +1.0. In the last, moving 0.5 along -x takes x from 2 to 1.5, so the position falls.
const Position_Case position_cases[] = {
    {"a face plane moved 2.5 along its normal is at 2.5 wherever the origin is",
     true,
     {0.6, 0.8, 0},
     {1, 2, 3},
     {10, 10, 10},
     2.5,
     2.5},
    {"a face plane moved back is behind its anchor", true, {0, 0, -1}, {1, 2, 3}, {0, 0, 0}, -0.75, -0.75},
    {"an axis plane through the coordinate origin is at 0",
     false,
     {0, 0, -1},
     {4, 5, 1.5},
     {0, 0, 1.5},
     0,
     0},
    {"an axis plane counts from the origin whichever way it faces",
     false,
     {0, 0, -1},
     {4, 5, 1.5},
     {0, 0, 0.5},
     0,
     1.0},
    {"an axis plane moved along its normal moves along its axis",
     false,
     {-1, 0, 0},
     {2, 0, 0},
     {0, 0, 0},
     0.5,
     1.5},
};

} // namespace

BOOST_AUTO_TEST_SUITE(view_cutting)

BOOST_DATA_TEST_CASE(planes_are_measured_from_their_anchor_or_the_coordinate_origin,
                     bdata::make(position_cases), c) {
    IfcRenderer renderer(nullptr, 0);
    // The extra parentheses are needed: the macro puts its own operator in front of the
    // expression, which would otherwise bind to the condition alone and not to the whole choice.
    BOOST_TEST_REQUIRE((c.anchored ? renderer.add_anchored_cutting_plane(c.normal, c.point)
                                   : renderer.add_cutting_plane(c.normal, c.point)));
    CuttingPlane& plane = renderer.view_options.cutting_planes.back();
    BOOST_TEST(plane.anchored == (c.anchored ? 1 : 0));
    // Only the point moves, as in a mouse drag. The anchor stays behind, and that is what gives an
    // anchored plane a position other than 0.
    plane.point += OpenGL::Vector3d::scaled(plane.normal, c.moved_by);
    renderer.coordinate_origin() = c.origin;
    renderer.view_options.cutting = 1;
    BOOST_TEST(current_plane_position(renderer.view_options, c.origin) == c.position,
               boost::test_tools::tolerance(1e-12));
    Measure_Label label;
    // A plane at position 0 gets no offset label, so the call returns false for the two cases that
    // expect exactly 0.
    BOOST_TEST(cutting_plane_offset_label(renderer.view_options, c.origin, 0, label) == (c.position != 0));
    // The anchor is marked with the offsets, whatever the plane's position.
    BOOST_TEST(renderer.plane_anchor_shown() == c.anchored);
    // Switching the offsets off hides the anchor mark too, for anchored planes as well.
    renderer.view_options.draw_cutting_offset = 0;
    BOOST_TEST(!renderer.plane_anchor_shown());
}

BOOST_AUTO_TEST_CASE(a_face_plane_steps_and_takes_offsets_along_its_own_normal) {
    IfcRenderer renderer(nullptr, 0);
    const OpenGL::Vector3d anchor{1.0, 2.0, 3.0}, n{0.6, 0.8, 0};
    BOOST_TEST_REQUIRE(renderer.add_anchored_cutting_plane(n, anchor));
    ViewOptions& vo = renderer.view_options;
    // No plane is added or removed after this, so the reference keeps naming the same plane
    // through all the steps.
    const CuttingPlane& plane = vo.cutting_planes.back();
    // The coordinate origin plays no part: the steps are counted from the anchor.
    const OpenGL::Vector3d origin{0.37, -4.2, 9};
    // The signed distance from the anchor along n, which has length 1 (0.36 + 0.64). The lambda
    // below measures what is left across n; it stays near 0 only if the plane slid straight along
    // its normal.
    auto along = [&] { return (plane.point - anchor).dot(n); };
    auto off_line = [&] { return (plane.point - anchor - OpenGL::Vector3d::scaled(n, along())).length(); };
    // Steps are given in millimetres while points are in metres: 100 takes the plane from 0 to
    // 0.1, and the same step again to 0.2.
    BOOST_TEST(step_current_cutting_plane(vo, origin, 100, 1));
    BOOST_TEST(along() == 0.1, boost::test_tools::tolerance(1e-12));
    BOOST_TEST(step_current_cutting_plane(vo, origin, 100, 1));
    BOOST_TEST(step_current_cutting_plane(vo, origin, 1000, -1));
    // 0.2 - 1 = -0.8, a whole number of 1 m steps towards zero: -0.8 m truncates to 0.
    BOOST_TEST(std::fabs(along()) < 1e-12);
    // Unlike the step, this offset is given in metres.
    BOOST_TEST(set_current_cutting_plane_offset(vo, origin, 1.25));
    BOOST_TEST(along() == 1.25, boost::test_tools::tolerance(1e-12));
    BOOST_TEST(off_line() < 1e-12);
    BOOST_TEST(current_plane_position(vo, origin) == 1.25, boost::test_tools::tolerance(1e-12));
    // Flipped, the same place lies on the other side of the anchor.
    BOOST_TEST(renderer.flip_current_plane());
    BOOST_TEST(current_plane_position(vo, origin) == -1.25, boost::test_tools::tolerance(1e-12));
}

BOOST_AUTO_TEST_CASE(shifted_planes_keep_their_positions) {
    IfcRenderer renderer(nullptr, 0);
    renderer.add_anchored_cutting_plane({0, 0, 1}, {1, 1, 1});
    // Moves the plane 2 m above its anchor at z = 1, so there is a position for the shift to
    // preserve.
    renderer.view_options.cutting_planes.back().point.z = 3;
    renderer.add_cutting_plane({1, 0, 0}, {2, 0, 0});
    const OpenGL::Vector3d by{-10, 5, 2};
    shift_cutting_planes(renderer.view_options, by);
    const auto& planes = renderer.view_options.cutting_planes;
    // Anchor and point must shift together: the anchor goes to z = 3 and the point to z = 5, still
    // 2 apart. Shifting only one of them would change the position shown to the user.
    BOOST_TEST(planes[0].anchor == OpenGL::Vector3d(-9, 6, 3));
    BOOST_TEST(planes[0].position({}) == 2.0);
    BOOST_TEST(planes[1].point == OpenGL::Vector3d(-8, 5, 2));
    // A plane without an anchor keeps its position only against an origin shifted by the same
    // amount: -8 - (-10) = 2.
    BOOST_TEST(planes[1].position(by) == 2.0);
}

BOOST_AUTO_TEST_CASE(at_most_six_planes_are_added_named_in_turn) {
    IfcRenderer renderer(nullptr, 0);
    for (int i = 0; i < 6; ++i)
        BOOST_TEST(renderer.add_cutting_plane({0, 0, -1}, {0, 0, double(i)}));
    // The seventh plane is refused with false, and the list and its names stay as they were.
    BOOST_TEST(!renderer.add_cutting_plane({0, 0, -1}, {0, 0, 9}));
    BOOST_TEST(renderer.view_options.cutting_planes.size() == 6u);
    BOOST_TEST(renderer.view_options.cutting_planes.front().name.to_utf8() == "A");
    BOOST_TEST(renderer.view_options.cutting_planes.back().name.to_utf8() == "F");
    // The plane added last becomes the current one, here index 5.
    BOOST_TEST(renderer.view_options.current_plane == 5);
    renderer.clear_cutting_planes();
    BOOST_TEST(renderer.view_options.cutting_planes.empty());
    // Clearing leaves the index at 0, while removing the only plane leaves -1. An index of 0
    // therefore does not prove that there is a plane; the list has to be checked for being empty.
    BOOST_TEST(renderer.view_options.current_plane == 0);
    BOOST_TEST(renderer.add_cutting_plane({1, 0, 0}, {0, 0, 0}));
    BOOST_TEST(renderer.view_options.cutting_planes.back().name.to_utf8() == "A");
}

BOOST_AUTO_TEST_CASE(turning_the_view_left_and_right_by_a_quarter) {
    IfcRenderer renderer(nullptr, 0);
    renderer.camera.field_of_view = 0;
    renderer.camera.angle_z = 30;
    // The angle has its final value as soon as the call returns, with no event loop run in
    // between: 30 + 90 = 120, and the second turn leads back to 30.
    renderer.animate_rotation(90, false);
    BOOST_TEST(renderer.camera.angle_z == 120.0, boost::test_tools::tolerance(1e-9));
    renderer.animate_rotation(-90, true);
    BOOST_TEST(renderer.camera.angle_z == 30.0, boost::test_tools::tolerance(1e-9));
}

BOOST_AUTO_TEST_CASE(names_go_round_the_alphabet_after_z) {
    IfcRenderer renderer(nullptr, 0);
    for (int i = 0; i < 26; ++i) {
        BOOST_TEST_REQUIRE(renderer.add_cutting_plane({0, 0, -1}, {0, 0, 0}));
        // Erasing straight from the list keeps it below the limit of six and goes round
        // remove_current_plane(), which starts the names again at A once the list is empty. The 26
        // planes can so use up the letters A to Z.
        renderer.view_options.cutting_planes.erase(renderer.view_options.cutting_planes.begin());
    }
    BOOST_TEST_REQUIRE(renderer.add_cutting_plane({0, 0, -1}, {0, 0, 0}));
    BOOST_TEST(renderer.view_options.cutting_planes.back().name.to_utf8() == "A");
}

BOOST_DATA_TEST_CASE(removing_the_current_plane, bdata::make(remove_cases), c) {
    IfcRenderer renderer(nullptr, 0);
    for (int i = 0; i < c.planes; ++i)
        renderer.add_cutting_plane({0, 0, -1}, {0, 0, double(i)});
    // Set by hand because each added plane makes itself current, which would only ever test
    // removing the last one.
    renderer.view_options.current_plane = c.current;
    BOOST_TEST(renderer.remove_current_plane());
    BOOST_TEST(renderer.view_options.current_plane == c.index_after);
    BOOST_TEST(!renderer.view_options.cutting_planes.empty() == (c.index_after >= 0));
    renderer.add_cutting_plane({0, 0, -1}, {0, 0, 0});
    BOOST_TEST(renderer.view_options.cutting_planes.back().name.to_utf8() == c.next_name);
}

BOOST_AUTO_TEST_CASE(flip_and_remove_do_nothing_without_a_current_plane) {
    IfcRenderer renderer(nullptr, 0);
    BOOST_TEST(!renderer.flip_current_plane());
    BOOST_TEST(!renderer.remove_current_plane());
    // Flipping negates the offset with the normal. Along z, -1 * 0.25 and 1 * -0.25 are both
    // -0.25, so the plane stays where it was and only the side it faces changes.
    renderer.add_cutting_plane({0, 0, -1}, {0, 0, 1}, 0.25);
    BOOST_TEST(renderer.flip_current_plane());
    const CuttingPlane& plane = renderer.view_options.cutting_planes.front();
    BOOST_TEST(plane.normal.z == 1.0);
    BOOST_TEST(plane.offset == -0.25);
}

BOOST_FIXTURE_TEST_CASE(a_wall_split_by_two_planes_gives_three_parts_holding_its_volume, Wall_Model) {
    BOOST_TEST_REQUIRE(loaded);
    BOOST_TEST_REQUIRE(wall != nullptr);
    const double whole = volume_of(*wall);
    BOOST_TEST(whole == 5.0 * 0.27 * 2.0, boost::test_tools::tolerance(1e-6));
    const double length = hi.x - lo.x;
    // The cuts at 20% and 60% of the 5 m length leave pieces of 1, 2 and 2 m. The two normals face
    // opposite ways, yet all three pieces are kept: a split divides the wall and does not take a
    // side away.
    renderer.add_cutting_plane({1, 0, 0}, {lo.x + 0.2 * length, 0, 0});
    renderer.add_cutting_plane({-1, 0, 0}, {lo.x + 0.6 * length, 0, 0});
    renderer.selection.select_node(wall->tree_node, true, true, false);
    renderer.split_selected();
    renderer.rebuild_product_list();

    BOOST_TEST(wall->split);
    const std::vector<Ifc_Tree_Node*> pieces = parts();
    BOOST_TEST_REQUIRE(pieces.size() == 3u);
    double sum = 0;
    for (Ifc_Tree_Node* piece : pieces) {
        sum += volume_of(*piece->get_product());
        BOOST_TEST(drawn(piece->get_product()));
    }
    BOOST_TEST(sum == whole, boost::test_tools::tolerance(1e-6));
    // The whole wall must leave the drawable list while its parts are in it, or both would be
    // drawn in the same place.
    BOOST_TEST(!drawn(wall));

    renderer.selection.clear_selection();
    renderer.selection.select_node(wall->tree_node, true, true, false);
    // Merging deletes the parts, so the pointers in pieces must not be used from here on.
    renderer.merge_selected();
    renderer.rebuild_product_list();
    BOOST_TEST(!wall->split);
    BOOST_TEST(parts().empty());
    BOOST_TEST(drawn(wall));
    BOOST_TEST(volume_of(*wall) == whole, boost::test_tools::tolerance(1e-9));
}

BOOST_FIXTURE_TEST_CASE(undo_and_redo_work_on_parts_and_merging_forgets_entries_naming_them, Wall_Model) {
    BOOST_TEST_REQUIRE(loaded);
    BOOST_TEST_REQUIRE(wall != nullptr);
    renderer.add_cutting_plane({1, 0, 0}, {(lo.x + hi.x) / 2, 0, 0});
    renderer.selection.select_node(wall->tree_node, true, true, false);
    renderer.split_selected();
    renderer.rebuild_product_list();
    renderer.selection.clear_selection();
    BOOST_TEST_REQUIRE(parts().size() == 2u);
    Ifc_Tree_Node* part = parts().front();

    renderer.selection.select_node(part, true, true, false);
    // Hides the part alone, as the selection was cleared after the split. This makes the history
    // entry that names a part.
    renderer.selection.hide_selected();
    BOOST_TEST(!part->is_visible());
    history.undo();
    BOOST_TEST(part->is_visible());
    history.redo();
    BOOST_TEST(!part->is_visible());

    renderer.selection.clear_selection();
    renderer.selection.select_node(wall->tree_node, true, true, false);
    renderer.merge_selected();
    // The entry named a deleted part: undoing it would write into freed memory.
    BOOST_TEST(!history.can_undo());
    BOOST_TEST(!history.can_redo());
    history.undo();
    BOOST_TEST(!wall->split);
}

// The counterpart of the test before: the entry names the wall itself, which outlives the merge,
// so dropping the whole history on each merge would fail here.
BOOST_FIXTURE_TEST_CASE(merging_keeps_the_history_when_no_entry_names_a_part, Wall_Model) {
    BOOST_TEST_REQUIRE(loaded);
    renderer.selection.select_node(wall->tree_node, true, true, false);
    renderer.selection.hide_selected();
    BOOST_TEST_REQUIRE(history.can_undo());
    renderer.add_cutting_plane({1, 0, 0}, {(lo.x + hi.x) / 2, 0, 0});
    renderer.split_selected();
    renderer.merge_selected();
    BOOST_TEST(history.can_undo());
}

BOOST_FIXTURE_TEST_CASE(a_moved_and_turned_file_keeps_the_distance_between_two_corners, Wall_Model) {
    BOOST_TEST_REQUIRE(loaded);
    BOOST_TEST_REQUIRE(wall != nullptr);
    BOOST_TEST_REQUIRE(file != nullptr);
    OpenGL::Solid& mesh = *wall->solids.front();
    OpenGL::Vector3d a = lo, b = hi;
    // Replaces the given point by the mesh corner nearest to it. Starting from the two ends of the
    // bounds gives opposite corners of the wall, and the distance between them must survive any
    // rigid motion.
    BOOST_TEST_REQUIRE(mesh.nearest_corner(a, {}));
    BOOST_TEST_REQUIRE(mesh.nearest_corner(b, {}));
    const double measured = OpenGL::distance(a, b);

    File_Move_History moves;
    // 1 m along x and 2 m along y, typed in millimetres (display factor 1000).
    moves.move(tree, *file, {1000, 2000, 0}, 1000);
    BOOST_TEST(file->position_mm.x == 1000.0, boost::test_tools::tolerance(1e-9));
    BOOST_TEST(file->position_mm.y == 2000.0, boost::test_tools::tolerance(1e-9));
    OpenGL::Vector3d moved_lo, moved_hi;
    BOOST_TEST_REQUIRE(wall->get_mesh_bounds(moved_lo, moved_hi));
    BOOST_TEST(moved_lo.x == lo.x + 1, boost::test_tools::tolerance(1e-9));
    BOOST_TEST(moved_lo.y == lo.y + 2, boost::test_tools::tolerance(1e-9));

    // A quarter turn about the moved first corner: x runs along y afterwards.
    const OpenGL::Vector3d centre{a.x + 1, a.y + 2, 0};
    moves.turn(tree, *file, centre, 90);
    BOOST_TEST(file->turns.size() == 1u);
    const OpenGL::Vector3d a2{centre.x, centre.y, a.z};
    // A quarter turn takes an offset (dx, dy) from the centre to (-dy, dx), so the corner 5 m
    // along x ends up 5 m along y.
    const OpenGL::Vector3d b2{centre.x - (b.y - a.y), centre.y + (b.x - a.x), b.z};
    OpenGL::Vector3d snapped_a = a2, snapped_b = b2;
    BOOST_TEST_REQUIRE(mesh.nearest_corner(snapped_a, {}));
    BOOST_TEST_REQUIRE(mesh.nearest_corner(snapped_b, {}));
    // Snapping finds some corner wherever the mesh is, so only this small distance shows that a
    // corner really lies at the computed place.
    BOOST_TEST(OpenGL::distance(snapped_a, a2) < 1e-6);
    BOOST_TEST(OpenGL::distance(snapped_b, b2) < 1e-6);
    BOOST_TEST(OpenGL::distance(snapped_a, snapped_b) == measured, boost::test_tools::tolerance(1e-9));

    // The placement turns what is drawn from the model matrix (texts, mapped items) the same way.
    OpenGL::Matrix model;
    wall->get_model_matrix(model);
    const OpenGL::Vector3d origin = model.transformed_point({0, 0, 0});
    OpenGL::Matrix before_turn;
    // The factor multiplied in last acts on a point first: the move, then the shift of the centre
    // to the origin, the turn, and the shift back.
    before_turn.translate(1, 2, 0);
    OpenGL::Matrix expected;
    expected.translate(centre.x, centre.y, 0);
    expected.rotate_degrees(90, 0, 0, 1);
    expected.translate(-centre.x, -centre.y, 0);
    expected.multiply(before_turn);
    // The move and turn are taken out for a moment to read the wall's unmoved matrix. The two
    // lines after the comparison put the file's state back, which the undo steps below start from.
    file->position_mm = {0, 0, 0};
    file->placement = OpenGL::Matrix();
    OpenGL::Matrix unmoved;
    wall->get_model_matrix(unmoved);
    const OpenGL::Vector3d expected_origin = expected.transformed_point(unmoved.transformed_point({0, 0, 0}));
    BOOST_TEST(OpenGL::distance(origin, expected_origin) < 1e-9);
    rebuild_file_rotations(*file);
    file->position_mm = {1000, 2000, 0};

    // Both undone: the meshes are back where they were and the list holds the turn and its undo.
    BOOST_TEST(moves.undo_turn(tree));
    BOOST_TEST(moves.undo_move(tree, 1000));
    BOOST_TEST(!moves.undo_move(tree, 1000));
    BOOST_TEST(file->turns.size() == 2u);
    OpenGL::Vector3d back_lo, back_hi;
    BOOST_TEST_REQUIRE(wall->get_mesh_bounds(back_lo, back_hi));
    BOOST_TEST(OpenGL::distance(back_lo, lo) < 1e-9);
    BOOST_TEST(OpenGL::distance(back_hi, hi) < 1e-9);
    BOOST_TEST(std::fabs(file->position_mm.x) < 1e-9);
}

BOOST_FIXTURE_TEST_CASE(split_planes_go_with_the_moved_file, Wall_Model) {
    BOOST_TEST_REQUIRE(loaded);
    const double x = (lo.x + hi.x) / 2;
    renderer.add_cutting_plane({1, 0, 0}, {x, 0, 0});
    renderer.selection.select_node(wall->tree_node, true, true, false);
    renderer.split_selected();
    BOOST_TEST_REQUIRE(wall->split_planes.size() == 1u);
    // With a display factor of 1 the distance is in metres. The stored split plane has to travel
    // with the meshes, so a point half a metre further along x must lie on it.
    move_file(tree, *file, {0.5, 0, 0}, 1);
    const OpenGL::Plane& plane = wall->split_planes.front();
    BOOST_TEST(std::fabs(OpenGL::plane_distance(plane, {x + 0.5, 0, 0})) < 1e-6);
}

BOOST_AUTO_TEST_SUITE_END()

namespace {

// The wall file in a view that is shown, seen from above.
struct Shown_Wall : Wall_Model {
    Shown_Wall() {
        renderer.control()->resize(400, 400);
        renderer.control()->show();
        // The render context appears only once the shown window has handled events. The loop gives
        // up after 200 rounds, and the test itself requires render() to be there.
        for (int i = 0; i < 200 && renderer.render() == nullptr; ++i)
            QApplication::processEvents();
        renderer.apply_view_options();
        // The first frame gives the view its size; the camera is fitted to it afterwards.
        picture();
        renderer.camera.field_of_view = 0;
        renderer.camera.reset_angles();
        const double cx = (lo.x + hi.x) / 2, cy = (lo.y + hi.y) / 2;
        // The box reaches 6 m each way from the wall's middle. Moved up by 3 m and turned, the 5 m
        // wall spans 0.5 to 5.5 m above that middle and still fits.
        renderer.fit_box({cx - 6, cy - 6, lo.z}, {cx + 6, cy + 6, hi.z}, 0);
        // The frame after a fit still shows the view before it; the next ones are steady.
        picture();
    }
    QImage picture() {
        renderer.apply_view_options();
        renderer.redraw(false);
        // One grab may draw only part of a frame, so grabbing goes on until the frame is complete,
        // at most 100 times. The picture returned is grabbed after that.
        for (int i = 0; i < 100; ++i) {
            renderer.control()->grabFramebuffer();
            if (renderer.frame.is_complete()) break;
        }
        const QImage image = renderer.control()->grabFramebuffer();
        if (const char* out = std::getenv("TESSALINE_TEST_PICTURES"))
            image.save(QString(out) + "/moved_wall_" + QString::number(pictures++) + ".png");
        return image;
    }
    int pictures = 0;
    // The pixel box of what is drawn in the wall's colour (not the background, not the marks).
    QRect wall_pixels(const QImage& image) const {
        // Starts as a null rectangle, which united() ignores, so the first matching pixel sets the
        // box. If no pixel matches it stays empty, which the test checks before measuring.
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = image.pixel(x, y);
                // The wall's faces are a light orange, unlike the white ground, the grey caption
                // and the red and green orbit mark.
                if (qRed(c) > 235 && qGreen(c) > 215 && qGreen(c) < 245 && qBlue(c) > 180 && qBlue(c) < 230)
                    box = box.united(QRect(x, y, 1, 1));
            }
        return box;
    }
};

} // namespace

// The label lets a run select or leave out the tests that need a shown window.
BOOST_AUTO_TEST_SUITE(view_cutting_gui, *boost::unit_test::label("gui"))

BOOST_FIXTURE_TEST_CASE(a_moved_and_turned_file_is_drawn_where_it_went, Shown_Wall) {
    BOOST_TEST_REQUIRE(loaded);
    BOOST_TEST_REQUIRE(renderer.render() != nullptr);
    // Seen from above the wall runs along x: 5 m long, 0.27 m thick.
    const QRect before = wall_pixels(picture());
    BOOST_TEST_REQUIRE(!before.isEmpty());
    // Two pictures of an unchanged view must agree exactly, otherwise later differences could not
    // be put down to the moves. The inner parentheses reduce the comparison to a bool, so QRect
    // needs no stream operator.
    BOOST_TEST((wall_pixels(picture()) == before));
    BOOST_TEST(before.width() > 10 * before.height());
    const double per_metre = before.width() / 5.0;

    File_Move_History moves;
    moves.move(tree, *file, {0, 3, 0}, 1);
    const QRect moved = wall_pixels(picture());
    BOOST_TEST_REQUIRE(!moved.isEmpty());
    // Up the screen by 3 m, the same size (orthographic).
    BOOST_TEST(std::abs(moved.width() - before.width()) <= 2);
    // Image rows count downwards, so a wall that moved up has the smaller y. The tolerance is
    // relative, 5% of the expected shift.
    BOOST_TEST(before.center().y() - moved.center().y() == 3 * per_metre, boost::test_tools::tolerance(0.05));
    BOOST_TEST(std::abs(moved.center().x() - before.center().x()) <= 2);

    // A quarter turn about the moved wall's middle: it stands along y, its middle where it was.
    const double cx = (lo.x + hi.x) / 2, cy = (lo.y + hi.y) / 2;
    moves.turn(tree, *file, {cx, cy + 3, 0}, 90);
    const QRect turned = wall_pixels(picture());
    BOOST_TEST_REQUIRE(!turned.isEmpty());
    // Length and thickness have changed places: 5 m to 0.27 m is about 18 to 1, well above the 10
    // asked for.
    BOOST_TEST(turned.height() > 10 * turned.width());
    BOOST_TEST(std::abs(turned.height() - before.width()) <= 3);
    BOOST_TEST(std::abs(turned.center().y() - moved.center().y()) <= 3);

    BOOST_TEST(moves.undo_turn(tree));
    BOOST_TEST(moves.undo_move(tree, 1));
    const QRect back = wall_pixels(picture());
    BOOST_TEST(std::abs(back.center().y() - before.center().y()) <= 2);
    BOOST_TEST(back.width() > 10 * back.height());
}

BOOST_AUTO_TEST_SUITE_END()
