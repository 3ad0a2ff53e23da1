/*
 * Plays clicks and hovers into a Measurement on small boxes and checks the segments, areas and
 * products that stay committed. A Session ties one Measurement to one mode; its click and hover
 * build the input for measure_pick, and the tests then read the lists back, mostly in world
 * coordinates. Within a test the order of calls matters, because each pick acts on what the
 * earlier ones left. Many clicks lie slightly off the corner, edge or face they mean, so snapping
 * has to work for the exact results to come out. The volume test needs no Session and calls its
 * function directly.
 */
#include "geometry/solid.h"
#include "measure_fixture.h"
#include "model/product/ifc_product.h"
#include "render/measure_modes.h"
#include "vector_output.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cmath>
#include <memory>
#include <ostream>
#include <vector>

namespace bdata = boost::unit_test::data;
namespace tt = boost::test_tools;
using OpenGL::Vector3d;

namespace {

// A measurement in one mode, clicked and hovered as the renderer does.
struct Session {
    Measurement m;
    std::uint8_t mode;
    // The same mode goes into the measurement's kind here and into each input built below, so
    // within click and hover the two agree.
    explicit Session(std::uint8_t mode_) : mode(mode_) { m.kind = mode_; }
    Measure_Pick_Outcome click(Ifc_Product* p, const Vector3d& at, bool ctrl = false) {
        Measure_Pick_Input in;
        in.mode = mode;
        // The act flag makes this a committing click; ctrl adds the second flag on top of it,
        // never in its place.
        in.flags = measure_pick_act | (ctrl ? measure_pick_add : 0u);
        in.hovered = p;
        in.point = at;
        return m.measure_pick(in);
    }
    Measure_Pick_Outcome hover(Ifc_Product* p, const Vector3d& at) {
        // Emptied first, so that whatever a test finds in the hover lists comes from this one
        // hover.
        m.hover_segments.segments.clear();
        m.hover_areas.clear();
        Measure_Pick_Input in;
        in.mode = mode;
        in.hovered = p;
        in.point = at;
        in.preview = true;
        return m.measure_pick(in);
    }
    const std::vector<Segment>& w() const { return m.segments.segments; }
};

// Points are held in the frame of their product. Converting here lets the tests compare with world
// numbers even for boxes that carry an offset.
Vector3d at_world(const MeasurePoint& p) {
    return Segment::world_point(p);
}

// The limit is an absolute length, as a relative tolerance is of no use for coordinates that
// should be 0.
bool near(const Vector3d& a, const Vector3d& b) {
    return (a - b).length() < 1e-9;
}

// A prism of height 1 over the regular n-gon of radius 1 about the z axis.
void add_polygon_prism(Ifc_Product& p, int n) {
    p.solids.push_back(std::make_unique<OpenGL::Solid>());
    OpenGL::Solid& mesh = *p.solids.back();
    const Vector3d up(0, 0, 1);
    for (int i = 0; i < n; ++i) {
        // The last side ends at the angle 2 pi instead of returning to 0, so its corner meets the
        // first one only up to rounding. The count of 150 corners further down relies on the two
        // being taken as one.
        const double a0 = 2 * OpenGL::pi * i / n, a1 = 2 * OpenGL::pi * (i + 1) / n;
        const Vector3d p0(std::cos(a0), std::sin(a0), 0), p1(std::cos(a1), std::sin(a1), 0);
        // The caps are fans around the axis, the upper one wound counterclockwise from above and
        // the lower one the other way, so both face outwards. The centre is a mesh vertex but not
        // a corner of the outline: a 150-gon must give 150 corners, not 151.
        mesh.add_triangle(up, p0 + up, p1 + up);
        mesh.add_triangle({0, 0, 0}, p1, p0);
        mesh.add_quad(p0, p1, p1 + up, p0 + up);
    }
    mesh.compute_edges(0);
}

// Three clicks in one mode with the keep-measurements flag on or off, and what stays committed.
struct Keep_Row {
    // An int, because a std::uint8_t would be printed as a character in the name of the test row;
    // the test casts it back.
    int mode;
    bool keep;
    std::vector<Vector3d> clicks; // on the cube [0,1]³, except x > 1.5: on the box beside it
    // The expected sizes of the three committed lists after the last click of the row.
    std::size_t segments, areas, products;
};
// Boost prints the row of a data-driven case, so the type needs this operator; the suffix tells
// two rows of the same mode apart.
std::ostream& operator<<(std::ostream& os, const Keep_Row& r) {
    return os << "mode " << r.mode << (r.keep ? " keep" : "");
}
// Near the top's corners (0, 0, 1), (1, 0, 1) and (1, 1, 1).
const std::vector<Vector3d> top_corners{{0.01, 0.01, 0.999}, {0.99, 0.01, 0.999}, {0.99, 0.99, 0.999}};
// Near the top's edges y = 0, x = 1 and y = 1.
const std::vector<Vector3d> top_edges{{0.5, 0.01, 0.999}, {0.99, 0.5, 0.999}, {0.5, 0.99, 0.999}};
// The top, the side x = 1 and the side y = 0.
const std::vector<Vector3d> three_faces{{0.5, 0.5, 1.001}, {1.001, 0.5, 0.5}, {0.5, -0.001, 0.5}};
// Edge mode 8 stores one segment a click, so three kept clicks give 3. Point mode 10 spends its
// first click on the common start, so the same number gives 2. Without keep, one result is left in
// either mode.
const Keep_Row keep_rows[] = {
    // Kept, the point mode measures from its first point to each later one.
    {10, false, top_corners, 1, 0, 0},
    {10, true, top_corners, 2, 0, 0},
    {8, false, top_edges, 1, 0, 0},
    {8, true, top_edges, 3, 0, 0},
    // The offset and edge-angle modes start afresh on every click, kept or not.
    {18, true, top_corners, 1, 0, 0},
    {26, true, top_edges, 1, 0, 0},
    {7, false, three_faces, 0, 1, 0},
    {7, true, three_faces, 0, 3, 0},
    {6, false, {{0.5, 0.5, 1}, {2.5, 0.5, 1}}, 0, 0, 1},
    {6, true, {{0.5, 0.5, 1}, {2.5, 0.5, 1}}, 0, 0, 2},
};

} // namespace

BOOST_AUTO_TEST_SUITE(measure_modes)

BOOST_DATA_TEST_CASE(keeping_measurements_accumulates_except_in_the_modes_that_start_afresh,
                     bdata::make(keep_rows), row) {
    Box_Product cube({0, 0, 0}, {1, 1, 1});
    Box_Product beside({2, 0, 0}, {3, 1, 1});
    Session s(static_cast<std::uint8_t>(row.mode));
    s.m.keep = row.keep;
    for (const Vector3d& at : row.clicks)
        s.click(at.x > 1.5 ? &beside.product : &cube.product, at);
    BOOST_TEST(s.w().size() == row.segments);
    BOOST_TEST(s.m.areas.size() == row.areas);
    BOOST_TEST(s.m.measured_products.size() == row.products);
    clear_measured_products(s.m.measured_products);
}

// The first click leaves a segment of no length that marks the start. Later clicks leave a single
// segment from that corner to the newest one: first along an edge to (1, 0, 1) with length 1, then
// across the cube to (1, 1, 0).
BOOST_AUTO_TEST_CASE(point_mode_measures_from_the_first_point_to_the_latest) {
    Box_Product cube({0, 0, 0}, {1, 1, 1});
    Session s(10);
    const Measure_Pick_Outcome first = s.click(&cube.product, {0.02, 0.01, 1});
    BOOST_TEST(first.redraw);
    BOOST_TEST(first.notify);
    BOOST_TEST_REQUIRE(s.w().size() == 1u);
    BOOST_TEST(near(at_world(s.w()[0].end), {0, 0, 1}));
    BOOST_TEST(near(at_world(s.w()[0].start), {0, 0, 1}));
    s.click(&cube.product, {0.99, 0.02, 0.98});
    BOOST_TEST_REQUIRE(s.w().size() == 1u);
    BOOST_TEST(s.w()[0].length() == 1.0, tt::tolerance(1e-12));
    s.click(&cube.product, {0.97, 0.98, 0.02});
    BOOST_TEST_REQUIRE(s.w().size() == 1u);
    BOOST_TEST(near(at_world(s.w()[0].start), {0, 0, 1}));
    BOOST_TEST(near(at_world(s.w()[0].end), {1, 1, 0}));
}

BOOST_AUTO_TEST_CASE(point_mode_with_multiple_builds_a_polyline_and_undo_takes_it_back_step_by_step) {
    Box_Product cube({0, 0, 0}, {1, 1, 1});
    Session s(10);
    s.m.multiple = true;
    s.click(&cube.product, {0.01, 0.01, 1});
    s.click(&cube.product, {0.99, 0.01, 1});
    s.click(&cube.product, {0.99, 0.99, 1});
    s.click(&cube.product, {0.99, 0.98, 1}); // the last point again
    // Four clicks give two segments: the first only sets the start, and the last snaps to (1, 1,
    // 1) again and would add a segment of no length. The total is 1 + 1 = 2.
    BOOST_TEST_REQUIRE(s.w().size() == 2u);
    std::vector<double> lengths;
    BOOST_TEST(total_segment_length(s.m.segments, lengths, 0) == 2.0, tt::tolerance(1e-12));
    s.m.undo_last();
    BOOST_TEST(s.w().size() == 1u);
    s.m.undo_last(); // one segment left: it becomes its start point again
    BOOST_TEST_REQUIRE(s.w().size() == 1u);
    BOOST_TEST(s.w()[0].length() == 0.0);
    s.m.undo_last();
    BOOST_TEST(s.w().empty());
    // Undo with nothing left has to leave the list empty instead of failing.
    s.m.undo_last();
    BOOST_TEST(s.w().empty());
}

BOOST_AUTO_TEST_CASE(hovering_previews_the_next_segment_and_commits_nothing) {
    Box_Product cube({0, 0, 0}, {1, 1, 1});
    Box_Product other({2, 0, 0}, {3, 1, 1});
    for (const std::uint8_t mode : {7, 10, 12, 19, 22, 30}) {
        Session s(mode);
        s.click(&cube.product, {0.01, 0.01, 1.001});
        // A copy, since w() refers to the live list, which would otherwise be compared with
        // itself. The modes leave different things after a click, so the sizes before and after
        // are compared instead of fixed numbers.
        const std::vector<Segment> before = s.w();
        const std::size_t areas = s.m.areas.size();
        const Measure_Pick_Outcome o = s.hover(&other.product, {2.99, 0.99, 1.001});
        BOOST_TEST(!o.redraw);
        BOOST_TEST(!o.notify);
        BOOST_TEST(s.w().size() == before.size());
        BOOST_TEST(s.m.areas.size() == areas);
        // In point mode the preview must end at the corner of the hovered box, not at the raw
        // point (2.99, 0.99, 1.001).
        if (mode == 10) {
            BOOST_TEST_REQUIRE(s.m.hover_segments.segments.size() == 1u);
            BOOST_TEST(near(at_world(s.m.hover_segments.segments[0].end), {3, 1, 1}));
        }
    }
}

// The click at x = 1.6 is nearer to the end x = 2 than to x = 0, so (2, 0, 1) is stored as the
// end. snap_to_edge returns its edge the other way round, with the nearer end at the start.
BOOST_AUTO_TEST_CASE(edge_mode_stores_the_edge_with_the_end_nearer_the_click_last) {
    Box_Product cube({0, 0, 0}, {2, 1, 1});
    Session s(8);
    s.click(&cube.product, {1.6, 0.02, 1.001});
    BOOST_TEST_REQUIRE(s.w().size() == 1u);
    BOOST_TEST(s.w()[0].length() == 2.0, tt::tolerance(1e-12));
    BOOST_TEST(near(at_world(s.w()[0].end), {2, 0, 1}));
}

BOOST_AUTO_TEST_CASE(plane_distance_mode_spans_a_slab_from_the_first_face_centroid) {
    // With its offset the slab spans x 1 to 5, y 2 to 5 and z 3 to 3.25 in the world, so the
    // centroid of the top is (3, 3.5, 3.25).
    Box_Product slab({0, 0, 0}, {4, 3, 0.25}, {1, 2, 3});
    Session s(12);
    s.click(&slab.product, {2, 3, 3.251});
    s.click(&slab.product, {3, 4, 2.999});
    BOOST_TEST_REQUIRE(s.w().size() == 1u);
    BOOST_TEST(s.w()[0].length() == 0.25, tt::tolerance(1e-9));
    BOOST_TEST(near(at_world(s.w()[0].start), {3, 3.5, 3.25}));
    s.click(&slab.product, {5.001, 3, 3.1}); // a side face: perpendicular
    BOOST_TEST_REQUIRE(s.w().size() == 1u);
    // Planes that are not parallel have no distance between them; the mode keeps a segment of
    // length 0.
    BOOST_TEST(s.w()[0].length() == 0.0, tt::tolerance(1e-12));
}

BOOST_AUTO_TEST_CASE(area_distance_mode_measures_between_moved_products_in_one_frame) {
    Box_Product a({0, 0, 0}, {1, 1, 1});
    // Both boxes have the same coordinates in their own frames; only the offset puts the left face
    // of b at x = 1.5. Without it that face would lie at x = 0, and the result would be 1 instead
    // of 0.5.
    Box_Product b({0, 0, 0}, {1, 1, 1}, {1.5, 0.5, 0});
    Session s(30);
    s.click(&a.product, {1.001, 0.5, 0.5});
    s.click(&b.product, {1.499, 0.75, 0.5});
    BOOST_TEST_REQUIRE(s.w().size() == 1u);
    BOOST_TEST(s.w()[0].length() == 0.5, tt::tolerance(1e-9));
    BOOST_TEST(at_world(s.w()[0].start).x == 1.0, tt::tolerance(1e-9));
    BOOST_TEST(at_world(s.w()[0].end).x == 1.5, tt::tolerance(1e-9));
}

BOOST_AUTO_TEST_CASE(point_to_plane_and_point_to_edge_give_the_perpendicular_foot) {
    Box_Product cube({0, 0, 0}, {1, 1, 1});
    Box_Product far({3, 0, 0}, {4, 1, 2});
    Session plane(20);
    plane.click(&cube.product, {0.99, 0.99, 0.99});
    plane.click(&far.product, {2.999, 0.5, 0.5});
    // The first entry is left by the point click, and the second is the perpendicular from (1, 1,
    // 1) to the face x = 3, which is 2 long.
    BOOST_TEST_REQUIRE(plane.w().size() == 2u);
    BOOST_TEST(plane.w()[1].length() == 2.0, tt::tolerance(1e-9));
    BOOST_TEST(near(at_world(plane.w()[1].end), {3, 1, 1}));

    Session edge(21);
    edge.click(&cube.product, {0.01, 0.99, 0.99});
    edge.click(&far.product, {3.5, 0.01, 2.001});
    // The point click, the edge and the perpendicular take one entry each, in this order, so the
    // foot is found at index 2.
    BOOST_TEST_REQUIRE(edge.w().size() == 3u);
    BOOST_TEST(near(at_world(edge.w()[2].start), {0, 1, 1}));
    // The foot lies on the edge's line, here beyond the edge's own ends.
    BOOST_TEST(near(at_world(edge.w()[2].end), {0, 0, 2}));
    edge.m.undo_last(); // the foot and the edge go together
    BOOST_TEST(edge.w().size() == 1u);
}

BOOST_AUTO_TEST_CASE(a_polygon_on_a_floor_has_its_area_and_refuses_points_off_its_plane) {
    Box_Product floor({0, 0, 0}, {4, 3, 0.2});
    Session s(22);
    // Points such as (2, 1.5, 0.2) lie in the middle of the floor and would be pulled to one of
    // its corners if snapping were on.
    s.m.snapping_off = true;
    s.click(&floor.product, {0, 0, 0.2});
    s.click(&floor.product, {2, 0, 0.2});
    s.click(&floor.product, {2, 1.5, 0.2});
    s.click(&floor.product, {2, 0, 0.2}); // the point before the last one
    BOOST_TEST(s.w().size() == 2u);
    s.click(&floor.product, {0, 1.5, 0.2});
    BOOST_TEST(s.w().size() == 3u);
    // The area closes the outline from the last point back to the first: three segments bound the
    // rectangle of 2 x 1.5 = 3. After the undo the triangle of half that size is left.
    BOOST_TEST(s.m.measured_polygon.area() == 3.0, tt::tolerance(1e-9));
    s.click(&floor.product, {4, 1, 0.1}); // on the floor's side, off the polygon's plane
    BOOST_TEST(s.w().size() == 3u);
    s.m.undo_last();
    BOOST_TEST(s.w().size() == 2u);
    BOOST_TEST(s.m.measured_polygon.area() == 1.5, tt::tolerance(1e-9));
}

BOOST_AUTO_TEST_CASE(diameter_mode_takes_the_farthest_corners_of_the_face_unless_it_has_too_many) {
    Box_Product slab({0, 0, 0}, {4, 3, 0.2});
    Session s(28);
    // Hovering shows the clicked face; only the click takes its corners.
    s.hover(&slab.product, {2, 1.5, 0.201});
    BOOST_TEST(s.m.hover_areas.size() == 1u);
    BOOST_TEST(s.m.hover_segments.segments.empty());
    s.click(&slab.product, {2, 1.5, 0.201});
    BOOST_TEST_REQUIRE(s.w().size() == 1u);
    // The corners farthest apart on a face of 4 x 3 are the ends of its diagonal, 5 long.
    BOOST_TEST(s.w()[0].length() == 5.0, tt::tolerance(1e-9));
    // Compared without a tolerance, because the ends are corners of the mesh and not computed
    // points.
    BOOST_TEST(at_world(s.w()[0].start).z == 0.2);
    BOOST_TEST(at_world(s.w()[0].end).z == 0.2);

    // The top of a prism over a 149-gon still gives its longest diagonal; over a 150-gon it has too
    // many corners to compare: nothing is stored, and the previous diameter goes.
    Ifc_Product fewer, many;
    add_polygon_prism(fewer, 149);
    add_polygon_prism(many, 150);
    s.click(&fewer, {0.5, 0.1, 1.001});
    BOOST_TEST_REQUIRE(s.w().size() == 1u);
    // With an odd number of corners none has another exactly opposite. The farthest pair is 74
    // steps apart, half a step short of a half turn, which gives 2 cos(pi / 298), about 1.99989,
    // instead of the full 2.
    BOOST_TEST(s.w()[0].length() == 2 * std::cos(OpenGL::pi / (2 * 149)), tt::tolerance(1e-9));
    std::vector<Vector3d> corners;
    Area_List top;
    // Collecting the face and its corners directly shows that the pick does find them, so the
    // empty result below comes from their number and not from a miss.
    collect_nearest_product_area(&many, {0.5, 0.1, 1.001}, top);
    BOOST_TEST_REQUIRE(top.size() == 1u);
    corners_near_pick(&many, corners, top.front().get());
    BOOST_TEST(corners.size() == 150u);
    s.click(&many, {0.5, 0.1, 1.001});
    BOOST_TEST(s.w().empty());
}

BOOST_AUTO_TEST_CASE(clicking_empty_space_clears_areas_unless_ctrl_adds) {
    Box_Product cube({0, 0, 0}, {1, 1, 1});
    Session s(7);
    s.click(&cube.product, {0.5, 0.5, 1.001});
    // With no product under the pointer, a ctrl click must keep what was gathered; only the plain
    // click after it clears the areas.
    s.click(nullptr, {0, 0, 0}, true);
    BOOST_TEST(s.m.areas.size() == 1u);
    const Measure_Pick_Outcome o = s.click(nullptr, {0, 0, 0});
    BOOST_TEST(s.m.areas.empty());
    BOOST_TEST(o.apply_view_options);
}

// The flag on a product and its place in the list have to change together. Undo takes b out and
// resets its flag, and a second ctrl click on a does the same for a.
BOOST_AUTO_TEST_CASE(product_modes_toggle_the_measured_flag_and_undo_drops_the_last) {
    Box_Product a({0, 0, 0}, {1, 1, 1});
    Box_Product b({2, 0, 0}, {3, 1, 1});
    Session s(6);
    s.click(&a.product, {0.5, 0.5, 1}, true);
    s.click(&b.product, {2.5, 0.5, 1}, true);
    BOOST_TEST(s.m.measured_products.size() == 2u);
    BOOST_TEST(b.product.measured == 1);
    s.m.undo_last();
    BOOST_TEST(s.m.measured_products.size() == 1u);
    BOOST_TEST(b.product.measured == 0);
    s.click(&a.product, {0.5, 0.5, 1}, true);
    BOOST_TEST(s.m.measured_products.empty());
    BOOST_TEST(a.product.measured == 0);
}

BOOST_AUTO_TEST_CASE(measured_products_sum_their_volumes_and_name_the_ones_not_closed) {
    Box_Product a({0, 0, 0}, {2, 1, 1});
    Box_Product b({0, 0, 0}, {0.5, 0.5, 4}, {3, 0, 0});
    Ifc_Product open;
    open.solids.push_back(std::make_unique<OpenGL::Solid>());
    // A single quad has no volume of its own, and its four outer edges belong to one face only, so
    // the solid is not closed.
    open.solids.back()->add_quad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0});
    std::vector<Ifc_Product*> list{&a.product, &b.product, &open};
    std::vector<double> values;
    std::vector<Ifc_Product*> not_closed;
    bool any = false;
    // The boxes give 2 x 1 x 1 = 2 and 0.5 x 0.5 x 4 = 1, and the open product adds nothing. It
    // still gets its entry in values, which keeps the indices in step with the list.
    BOOST_TEST(total_volume_of_measured_products(list, values, not_closed, any, 2) == 3.0,
               tt::tolerance(1e-12));
    BOOST_TEST_REQUIRE(values.size() == 3u);
    BOOST_TEST(values[1] == 1.0, tt::tolerance(1e-12));
    BOOST_TEST(any);
    // The inner parentheses hand the macro a plain bool; otherwise Boost would have to print the
    // vectors.
    BOOST_TEST((not_closed == std::vector<Ifc_Product*>{&open}));
}

BOOST_AUTO_TEST_CASE(an_ordinary_click_is_left_to_the_renderer_outside_cut_modes) {
    Box_Product a({0, 0, 0}, {1, 1, 1});
    Session s(10);
    Measure_Pick_Input in;
    in.mode = 10;
    in.hovered = &a.product;
    in.measuring = false;
    BOOST_TEST(s.m.measure_pick(in).selection_click);
    // Only the mode of the input changes while the measurement's kind stays 10, so the answer has
    // to follow the input.
    in.mode = 3;
    BOOST_TEST(!s.m.measure_pick(in).selection_click);
    BOOST_TEST(s.w().empty());
}

BOOST_AUTO_TEST_SUITE_END()
