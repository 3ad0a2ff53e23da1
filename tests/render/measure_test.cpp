/*
 * Checks the geometry that measuring rests on against answers worked out by hand: planar areas and
 * their sizes, centroids and distances, snapping to corners and edges, and ray hits. Most area
 * tests take a SelectedArea from a product and a world point, then pass it on to the distance or
 * snapping functions. Results are held in the frame of the product they belong to, and
 * Segment::world_point brings them into the world by adding its offset. An area refers to its
 * product by pointer, so the product has to outlive it. One test loads a sample IFC file from
 * disk; the others build their meshes in memory.
 */
#include "geometry/solid.h"
#include "measure_fixture.h"
#include "model/product/ifc_product.h"
#include "render/ifc_renderer.h"
#include "render/measure_areas.h"
#include "render/measure_modes.h"
#include "render/measure_points.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"
#include "vector_output.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>

namespace bdata = boost::unit_test::data;
namespace tt = boost::test_tools;
using OpenGL::Vector3d;

namespace {

// The area of the plane under the world point.
std::unique_ptr<SelectedArea> area_at(Ifc_Product& p, const Vector3d& world) {
    Area_List out;
    collect_nearest_product_area(&p, world, out);
    // Exactly one area must be found. Stopping here keeps front() from being called on an empty
    // list, and the caller then takes over the ownership of that area.
    BOOST_TEST_REQUIRE(out.size() == 1u);
    return std::move(out.front());
}

// A square of side 1 in the x-y plane at height z, from (x, y), meshed as n x n quads facing up.
void add_fine_square(OpenGL::Solid& s, double x, double y, double z, int n) {
    const double step = 1.0 / n;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // The step, such as 1/30, is not exact in binary, and neighbouring quads reach their
            // common corner by different sums. Those corners may differ in the last bits, so
            // whatever reads this mesh must bear that.
            const double x0 = x + i * step, y0 = y + j * step, x1 = x0 + step, y1 = y0 + step;
            s.add_quad({x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z});
        }
}

// The plane distance regards the faces as unbounded planes, while closest is the distance between
// the faces within their outlines.
struct Face_Pair {
    const char* name;
    Vector3d on_a, on_b;
    double plane_distance, closest;
};
std::ostream& operator<<(std::ostream& os, const Face_Pair& r) {
    return os << r.name;
}
// The points lie 0.01 outside the faces they mean, and those of a pair are not always opposite
// each other. The expected distances belong to the faces, so they must not depend on where a face
// was picked.
const Face_Pair cube_face_pairs[] = {
    {"top and bottom", {0.5, 0.5, 1.01}, {0.5, 0.5, -0.01}, 1, 1},
    {"left and right", {-0.01, 0.3, 0.6}, {1.01, 0.7, 0.2}, 1, 1},
    {"top and side (touching)", {0.5, 0.5, 1.01}, {1.01, 0.5, 0.5}, 0, 0},
    {"front and back", {0.2, -0.01, 0.2}, {0.8, 1.01, 0.9}, 1, 1},
};

} // namespace

BOOST_AUTO_TEST_SUITE(measure_areas)

BOOST_DATA_TEST_CASE(faces_of_a_unit_cube_are_their_closed_form_distance_apart, bdata::make(cube_face_pairs),
                     row) {
    Box_Product cube({0, 0, 0}, {1, 1, 1});
    const auto a = area_at(cube.product, row.on_a);
    const auto b = area_at(cube.product, row.on_b);
    BOOST_TEST(a->area() == 1.0, tt::tolerance(1e-12));
    BOOST_TEST(a->plane_distance(*b) == row.plane_distance, tt::tolerance(1e-9));
    const Segment s = closest_points_between_areas(*a, *b);
    BOOST_TEST(s.length() == row.closest, tt::tolerance(1e-9));
}

BOOST_AUTO_TEST_CASE(parallel_faces_of_two_boxes_give_the_gap_perpendicular_to_both) {
    Box_Product a({0, 0, 0}, {1, 1, 1});
    // Seen from above, this box lies wholly within the other one, and its underside is at z = 1.3,
    // so the gap is 0.3.
    Box_Product b({0.2, 0.1, 1.3}, {0.9, 0.8, 2});
    const auto top = area_at(a.product, {0.5, 0.5, 1.01});
    const auto bottom = area_at(b.product, {0.5, 0.5, 1.29});
    const Segment s = closest_points_between_areas(*top, *bottom);
    BOOST_TEST(s.length() == 0.3, tt::tolerance(1e-9));
    const Vector3d d = Segment::world_point(s.end) - Segment::world_point(s.start);
    // The answer has to stand upright in the middle of the lower face. Pairing corners with
    // corners would give sqrt(0.01 + 0.01 + 0.09), about 0.33, at best.
    BOOST_TEST(std::fabs(d.x) + std::fabs(d.y) < 1e-9);
    // The start belongs to the first area passed in and the end to the second.
    BOOST_TEST(s.start.product == &a.product);
    BOOST_TEST(s.end.product == &b.product);
}

BOOST_AUTO_TEST_CASE(finely_meshed_areas_give_the_closed_form_distance_of_their_nearest_edges) {
    Ifc_Product a, b;
    a.solids.push_back(std::make_unique<OpenGL::Solid>());
    b.solids.push_back(std::make_unique<OpenGL::Solid>());
    add_fine_square(*a.solids.back(), 0, 0, 0, 30);
    add_fine_square(*b.solids.back(), 1.3, 0.2, 0.4, 30);
    const auto fa = area_at(a, {0.5, 0.5, 0.01});
    const auto fb = area_at(b, {1.8, 0.7, 0.41});
    // 30 x 30 quads of two triangles each. Comparing every triangle of one square with every one
    // of the other would mean over three million pairs.
    BOOST_TEST(fa->faces.size() == 1800u);
    BOOST_TEST(fa->area() == 1.0, tt::tolerance(1e-9));
    const Segment s = closest_points_between_areas(*fa, *fb);
    // The nearest edges are x = 1 at z = 0 and x = 1.3 at z = 0.4, so the distance is sqrt(0.3² +
    // 0.4²) = 0.5.
    BOOST_TEST(s.length() == 0.5, tt::tolerance(1e-9));
    BOOST_TEST(Segment::world_point(s.start).x == 1.0, tt::tolerance(1e-9));
    BOOST_TEST(Segment::world_point(s.end).x == 1.3, tt::tolerance(1e-9));
    // Lying over each other, the projection finds the plane distance.
    Ifc_Product c;
    c.solids.push_back(std::make_unique<OpenGL::Solid>());
    // This square covers 0.25 to 1.25 in x and y and so partly lies above the first one; within
    // the overlap the distance is just the height, 0.7.
    add_fine_square(*c.solids.back(), 0.25, 0.25, 0.7, 20);
    const Segment over = closest_points_between_areas(*fa, *area_at(c, {0.5, 0.5, 0.71}));
    BOOST_TEST(over.length() == 0.7, tt::tolerance(1e-9));
}

BOOST_AUTO_TEST_CASE(a_slab_face_has_its_area_less_its_openings) {
    Box_Product slab({0, 0, 0}, {4, 3, 0.2});
    BOOST_TEST(area_at(slab.product, {2, 1.5, 0.21})->area() == 12.0, tt::tolerance(1e-12));

    // Two openings of 1 x 1 and 0.5 x 2 cut through the slab.
    OpenGL::Solid hole;
    // The cutting box reaches well past both faces of the slab, so the opening goes right through
    // and no face of the box lies in a face of the slab.
    solid_fixtures::add_box(hole, {1, 1, -1}, {2, 2, 1});
    slab->solids.front()->subtract(hole, 0);
    OpenGL::Solid second;
    solid_fixtures::add_box(second, {3, 0.5, -1}, {3.5, 2.5, 1});
    slab->solids.front()->subtract(second, 0);
    // The point lies beside both openings, and the area is still that of the whole face: 12 - 1 x
    // 1 - 0.5 x 2 = 10.
    BOOST_TEST(area_at(slab.product, {0.5, 0.5, 0.21})->area() == 10.0, tt::tolerance(1e-9));
    BOOST_TEST(area_at(slab.product, {0.5, 0.5, -0.01})->area() == 10.0, tt::tolerance(1e-9));
    // The opening's own side faces are areas of their own: 1 x 0.2.
    BOOST_TEST(area_at(slab.product, {1.01, 1.5, 0.1})->area() == 0.2, tt::tolerance(1e-9));
}

BOOST_AUTO_TEST_CASE(a_product_moved_by_its_user_offset_measures_as_if_built_there) {
    Box_Product a({0, 0, 0}, {1, 1, 1});
    Box_Product built({3, 0.25, 0.5}, {4, 1.25, 1.5});
    // The same box as built, but reached through the offset. If the offset were left out, its left
    // face would lie at x = 0, only 1 from the face x = 1 instead of 2.
    Box_Product moved({0, 0, 0}, {1, 1, 1}, {3, 0.25, 0.5});
    const auto side = area_at(a.product, {1.01, 0.5, 0.5});
    const auto side_built = area_at(built.product, {2.99, 0.5, 1});
    const auto side_moved = area_at(moved.product, {2.99, 0.5, 1});
    BOOST_TEST(side->plane_distance(*side_built) == 2.0, tt::tolerance(1e-9));
    BOOST_TEST(side->plane_distance(*side_moved) == 2.0, tt::tolerance(1e-9));

    const Segment expected = closest_points_between_areas(*side, *side_built);
    const Segment got = closest_points_between_areas(*side, *side_moved);
    BOOST_TEST(expected.length() == 2.0, tt::tolerance(1e-9));
    BOOST_TEST(got.length() == 2.0, tt::tolerance(1e-9));
    // The two faces overlap, so many pairs of points are 2 apart. Both ways of placing the box
    // must give the same pair, not merely the same length.
    BOOST_TEST(Segment::world_point(got.start) == Segment::world_point(expected.start));
    BOOST_TEST(Segment::world_point(got.end) == Segment::world_point(expected.end));
    // The end is held in the moved product's frame: the offset is added once, on the way to world.
    BOOST_TEST(got.end.position.x == 0.0, tt::tolerance(1e-9));

    const MeasurePoint c = side_moved->centroid();
    BOOST_TEST(Segment::world_point(c) == Vector3d(3, 0.75, 1));
}

BOOST_AUTO_TEST_CASE(a_mapped_item_is_measured_in_its_product_frame_and_a_mesh_reached_twice_counts_once) {
    OpenGL::Solid shared;
    solid_fixtures::add_box(shared, {0, 0, 0}, {1, 1, 1});
    Ifc_Product p;
    p.offset = Vector3d(10, 0, 0);
    Mapped_Mesh placed;
    placed.mesh = &shared;
    // The call made last acts on the mesh first: x from 0 to 1 is doubled and then moved by 5,
    // giving 5 to 7 in the product and, with its offset, 15 to 17 in the world.
    placed.matrix.translate(5, 0, 0);
    placed.matrix.scale(2, 2, 2);
    // The same placement is listed twice on purpose. The top measures 2 x 2 = 4, and counting it
    // twice would give 8.
    p.mapped_meshes = {placed, placed};
    const auto top = area_at(p, {16, 1, 2.01});
    // The plane is held as n·p + d = 0 after placement: the mesh's top at z = 1 comes to lie at z
    // = 2, so d is -2.
    BOOST_TEST(top->plane.d == -2.0, tt::tolerance(1e-6));
    BOOST_TEST(top->faces.size() == 4u);
    BOOST_TEST(top->area() == 4.0, tt::tolerance(1e-12));
    BOOST_TEST((Segment::world_point(top->centroid()) - Vector3d(16, 1, 2)).length() < 1e-9);

    // A second placement beside the first puts its top into the same plane: one area of both.
    Mapped_Mesh beside = placed;
    // Reset first, because translate and scale build on what the matrix already holds.
    beside.matrix = OpenGL::Matrix();
    beside.matrix.translate(9, 0, 0);
    beside.matrix.scale(2, 2, 2);
    p.mapped_meshes.push_back(beside);
    const auto both = area_at(p, {16, 1, 2.01});
    BOOST_TEST(both->area() == 8.0, tt::tolerance(1e-12));
    // The second top spans x 19 to 21 in the world. Both tops have the same size, so the common
    // centroid lies halfway between x = 16 and x = 20.
    BOOST_TEST((Segment::world_point(both->centroid()) - Vector3d(18, 1, 2)).length() < 1e-9);
}

// The sample wall: a rectangle of 5000 x 270 mm extruded by 2000 mm, loaded as a file of the model.
BOOST_AUTO_TEST_CASE(an_extruded_wall_has_the_volume_areas_and_centroid_of_its_profile) {
    Ifc_Tree tree;
    Ifc_File_Tree pending;
    pending.add(new Ifc_File_Node(UnicodeString::from_utf8(
        (std::string(TESSALINE_SAMPLES_DIR) + "/buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc")
            .c_str())));
    BOOST_TEST_REQUIRE(load_files(tree, pending, {}).loaded == 1);
    IfcRenderer renderer{nullptr, 0};
    renderer.set_tree(&tree);
    Ifc_Product* wall = nullptr;
    // Takes the product that has solids of its own; the check below stops the test if the file
    // gave none, before the pointer is used.
    for (Ifc_Product* p : renderer.drawable_products())
        if (!p->solids.empty()) wall = p;
    BOOST_TEST_REQUIRE(wall != nullptr);

    std::vector<double> volumes;
    std::vector<Ifc_Product*> not_closed;
    bool any_not_closed = false;
    // The millimetres of the file come out as metres: 5 x 0.27 x 2 = 2.7.
    BOOST_TEST(total_volume_of_measured_products({wall}, volumes, not_closed, any_not_closed, 2) == 2.7,
               tt::tolerance(1e-9));
    BOOST_TEST(!any_not_closed);

    Area_List all;
    collect_product_areas(wall, {0, 0, 0}, all);
    BOOST_TEST_REQUIRE(all.size() == 6u);
    std::vector<double> areas;
    for (const auto& a : all)
        areas.push_back(a->area());
    // Sorted so that the test does not depend on the order in which the faces are collected. The
    // pairs are the ends 0.27 x 2, the top and bottom 5 x 0.27 and the long sides 5 x 2.
    std::sort(areas.begin(), areas.end());
    const double expected[] = {0.54, 0.54, 1.35, 1.35, 10, 10};
    for (std::size_t i = 0; i < 6; ++i)
        BOOST_TEST(areas[i] == expected[i], tt::tolerance(1e-9));

    // The top face's centroid is the profile's centre at the top of the extrusion.
    Vector3d lo, hi;
    BOOST_TEST_REQUIRE(wall->get_mesh_bounds(lo, hi));
    // On this box the z part of a normal is 1, 0 or -1, so any limit between 0 and 1 picks out the
    // top alone.
    const auto top = std::find_if(all.begin(), all.end(), [](const auto& a) { return a->plane.n.z > 0.5f; });
    BOOST_TEST_REQUIRE((top != all.end()));
    const Vector3d c = Segment::world_point((*top)->centroid());
    // Measured against the bounds of the mesh instead of fixed coordinates, so the place of the
    // wall in the file does not matter.
    BOOST_TEST((c - Vector3d((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, hi.z)).length() < 1e-9);
    BOOST_TEST(hi.z - lo.z == 2.0, tt::tolerance(1e-9));
}

BOOST_AUTO_TEST_CASE(own_solids_hide_placed_items_and_a_point_has_the_normal_of_its_face) {
    Box_Product own({0, 0, 0}, {1, 1, 1}, {5, 0, 0});
    OpenGL::Solid shared;
    solid_fixtures::add_box(shared, {0, 0, 0}, {4, 4, 4});
    // The placed cube of side 4 would add six faces of area 16. Six areas of 1 without a mapped
    // item show that it is passed over while the product has solids of its own.
    own->mapped_meshes = {Mapped_Mesh{&shared, OpenGL::Matrix()}};
    Area_List all;
    collect_product_areas(&own.product, {0, 0, 0}, all);
    BOOST_TEST_REQUIRE(all.size() == 6u);
    for (const auto& a : all) {
        BOOST_TEST(a->area() == 1.0, tt::tolerance(1e-12));
        BOOST_TEST(a->mapped_item == nullptr);
    }
    Vector3d n;
    BOOST_TEST(product_normal_at_point(&own.product, {6.01, 0.5, 0.5}, n));
    BOOST_TEST(n == Vector3d(1, 0, 0));

    // A placed item turned a quarter about z: its face x = 1 now faces +y.
    Ifc_Product placed;
    placed.mapped_meshes = {Mapped_Mesh{&shared, OpenGL::Matrix()}};
    placed.mapped_meshes.front().matrix.rotate_degrees(90, 0, 0, 1);
    // The quarter turn takes (x, y) to (-y, x), so the placed cube covers x from -4 to 0 and y
    // from 0 to 4, and the point lies just beyond y = 4.
    BOOST_TEST(product_normal_at_point(&placed, {-2, 4.01, 2}, n));
    BOOST_TEST((n - Vector3d(0, 1, 0)).length() < 1e-6);
    // A value no normal can have, so that the check below shows that a failed call leaves the
    // output as it was.
    n = Vector3d(7, 7, 7);
    BOOST_TEST(!product_normal_at_point(nullptr, {0, 0, 0}, n));
    BOOST_TEST(n == Vector3d(7, 7, 7));

    // An area without faces, or without a product, has no distance to another.
    const SelectedArea empty(&own.product);
    // -1 means that there is no distance; a real one is 0 or more, so the two cannot be confused.
    BOOST_TEST(empty.plane_distance(*all.front()) == -1.0);
    // A copy loses its product, so the areas in the list stay whole for the comparison.
    SelectedArea orphan(*all.front());
    orphan.product = nullptr;
    BOOST_TEST(all.front()->plane_distance(orphan) == -1.0);
}

BOOST_AUTO_TEST_CASE(faces_that_cross_are_no_distance_apart) {
    Box_Product flat({0, 0, 0}, {1, 1, 1});
    // The left side of this box passes through the top of the other one. Its corners lie 0.5 below
    // and above that plane, so looking at corners alone would miss the crossing.
    Box_Product upright({0.4, 0.2, 0.5}, {0.6, 0.8, 1.5});
    const auto top = area_at(flat.product, {0.5, 0.5, 1.01});
    const auto side = area_at(upright.product, {0.39, 0.5, 1.2});
    const Segment s = closest_points_between_areas(*top, *side);
    BOOST_TEST(s.length() == 0.0, tt::tolerance(1e-12));
    BOOST_TEST(Segment::world_point(s.start).z == 1.0, tt::tolerance(1e-12));
}

BOOST_AUTO_TEST_CASE(clicking_a_face_twice_toggles_it_and_undo_removes_a_whole_click) {
    Box_Product cube({0, 0, 0}, {1, 1, 1});
    Box_Product other({2, 0, 0}, {3, 1, 1});
    AreaSelection s;
    // A stamp opens an undo step, and the toggles up to the next stamp belong to it. It therefore
    // has to be pushed before the toggles of a click.
    s.push_stamp(measure_now());
    s.toggle(*area_at(cube.product, {0.5, 0.5, 1.01}));
    s.toggle(*area_at(other.product, {2.5, 0.5, 1.01}));
    BOOST_TEST(s.size() == 2u);
    s.push_stamp(measure_now());
    // The area is built afresh, so toggling must recognise the face by what it covers and not by
    // the object passed in.
    s.toggle(*area_at(cube.product, {0.5, 0.5, 1.01}));
    BOOST_TEST(s.size() == 1u);

    Area_List all;
    collect_product_areas(&cube.product, {0, 0, 0}, all);
    BOOST_TEST(all.size() == 6u);
    s.push_stamp(measure_now());
    for (const auto& a : all)
        s.toggle(*a);
    // The cube's top was switched off by the second step, so all six faces are switched on here
    // and join the top of the other box: 6 + 1 = 7.
    BOOST_TEST(s.size() == 7u);
    std::vector<double> values;
    BOOST_TEST(s.total_area(values, 0) == 7.0, tt::tolerance(1e-12));
    BOOST_TEST(values.size() == 7u);
    // One undo takes back all six toggles of the last step, which leaves the other box's top.
    s.undo_last();
    BOOST_TEST(s.size() == 1u);
    BOOST_TEST(s.areas().front()->product == &other.product);
    s.undo_last();
    s.undo_last();
    BOOST_TEST(s.empty());
    // One undo more than there are steps must leave the selection empty and the count of stamps at
    // 0.
    s.undo_last();
    BOOST_TEST(s.stamp_count() == 0u);
}

BOOST_AUTO_TEST_CASE(planes_within_the_distance_tolerance_are_one_area) {
    Ifc_Product p;
    p.solids.push_back(std::make_unique<OpenGL::Solid>());
    auto& s = *p.solids.back();
    s.add_quad({0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1});
    // The quads lie apart in x, so they are joined by their planes and not by touching. A
    // difference of 0.00005 from the first is accepted, while the next quad, 0.0002 above the
    // first, becomes an area of its own.
    s.add_quad({2, 0, 1.00005}, {3, 0, 1.00005}, {3, 1, 1.00005}, {2, 1, 1.00005});
    s.add_quad({4, 0, 1.0002}, {5, 0, 1.0002}, {5, 1, 1.0002}, {4, 1, 1.0002});
    Area_List all;
    collect_product_areas(&p, {0, 0, 0}, all);
    BOOST_TEST(all.size() == 2u);
}

BOOST_AUTO_TEST_CASE(same_normal_takes_every_upward_face_and_a_flood_follows_small_turns) {
    Ifc_Product p;
    p.solids.push_back(std::make_unique<OpenGL::Solid>());
    auto& s = *p.solids.back();
    s.add_quad({0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1});
    s.add_quad({2, 0, 2}, {3, 0, 2}, {3, 1, 2}, {2, 1, 2});
    // Tilted by about 30 and 60 degrees about y, and one facing down.
    s.add_quad({5, 0, 0}, {5.866, 0, 0.5}, {5.866, 1, 0.5}, {5, 1, 0});
    s.add_quad({7, 0, 0}, {7.5, 0, 0.866}, {7.5, 1, 0.866}, {7, 1, 0});
    s.add_quad({9, 0, 0}, {9, 1, 0}, {10, 1, 0}, {10, 0, 0});
    Area_List same;
    // With an angle of 0 only equal normals count: the two level faces are taken although they lie
    // at different heights and do not touch.
    collect_product_areas_within(&p, {0.5, 0.5, 1.01}, same, 0);
    BOOST_TEST(same.size() == 2u);
    Area_List curved;
    // The limit applies to each turn from one face to the next, not to the whole way. The face at
    // 60 degrees is beyond 33 from the picked one but is reached through the one at 30; the face
    // pointing down is too far from all of them.
    collect_product_areas_within(&p, {0.5, 0.5, 1.01}, curved, 33);
    BOOST_TEST(curved.size() == 4u);
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(measure_points)

BOOST_AUTO_TEST_CASE(a_click_near_a_corner_snaps_to_it_in_the_product_frame) {
    Box_Product moved({0, 0, 0}, {1, 1, 1}, {5, 0, 0});
    MeasurePoint p;
    // In the product's frame the click is at (0.98, 0.03, 1), so the distance to the corner is the
    // one left in x and y.
    const double d = snap_to_corner(&moved.product, {5.98, 0.03, 1}, p, nullptr);
    BOOST_TEST(d == std::hypot(0.02, 0.03), tt::tolerance(1e-9));
    BOOST_TEST(p.position == Vector3d(1, 0, 1));
    BOOST_TEST(Segment::world_point(p) == Vector3d(6, 0, 1));
}

BOOST_AUTO_TEST_CASE(snapping_on_a_clicked_plane_keeps_to_that_plane) {
    Box_Product cube({0, 0, 0}, {1, 1, 1});
    const auto top = area_at(cube.product, {0.5, 0.02, 1.01});
    MeasurePoint p;
    // The click at z = 0.1 is much nearer to the bottom corners; the area passed in rules them
    // out. A result below DBL_MAX means that a corner was found.
    BOOST_TEST(snap_to_corner(&cube.product, {0.5, 0.02, 0.1}, p, top.get()) < DBL_MAX);
    BOOST_TEST(p.position.z == 1.0);
    Segment edge;
    // Without the area the nearest edge would be the upright one at x = 0, about 0.3 away. It has
    // only one end on the clicked plane, so it must be passed over.
    const double d = snap_to_edge(&cube.product, {0.3, 0.02, 0.4}, edge, top.get());
    BOOST_TEST(d < DBL_MAX);
    BOOST_TEST(edge.start.position.z == 1.0);
    BOOST_TEST(edge.end.position.z == 1.0);
    std::vector<Vector3d> corners;
    corners_near_pick(&cube.product, corners, top.get());
    BOOST_TEST(corners.size() == 4u);
    // The vector still holds four corners from the call before. The result must be the cube's
    // eight, not twelve.
    corners_near_pick(&cube.product, corners, nullptr);
    BOOST_TEST(corners.size() == 8u);
}

BOOST_AUTO_TEST_CASE(edge_snapping_puts_the_end_nearer_the_click_first) {
    Box_Product cube({0, 0, 0}, {1, 1, 1});
    Segment edge;
    // The edge along x is 0.1 away, and the click at x = 0.8 is nearer to its end x = 1, which
    // therefore comes first.
    const double d = snap_to_edge(&cube.product, {0.8, -0.1, 0}, edge, nullptr);
    BOOST_TEST(d == 0.1, tt::tolerance(1e-9));
    BOOST_TEST(edge.start.position == Vector3d(1, 0, 0));
    BOOST_TEST(edge.end.position == Vector3d(0, 0, 0));
}

BOOST_AUTO_TEST_CASE(section_points_of_a_moved_product_are_compared_in_its_frame) {
    Box_Product moved({0, 0, 0}, {1, 1, 1}, {10, 0, 0});
    // Held in the product's own frame, so the world click has to be brought back by the offset
    // before it is compared; taken as it is, it would be 10 away in x.
    moved->section_points = {{0.5, 0, 0.5}, {0.5, 1, 0.5}};
    MeasurePoint p;
    // The world click lies 0.01 from the section point (0.5, 0, 0.5) moved by the offset.
    BOOST_TEST(snap_to_corner(&moved.product, {10.5, 0.01, 0.5}, p, nullptr) == 0.01, tt::tolerance(1e-9));
    BOOST_TEST(Segment::world_point(p) == Vector3d(10.5, 0, 0.5));
    Segment edge;
    // In the product's frame the click lies on the line between the two section points, so the
    // 0.01 is the distance to the nearer of them and not to the edge.
    BOOST_TEST(snap_to_edge(&moved.product, {10.5, 0.01, 0.5}, edge, nullptr) == 0.01, tt::tolerance(1e-9));
    BOOST_TEST(edge.start.position == Vector3d(0.5, 0, 0.5));
}

// A section point as far from the click as a corner: an own solid's corner stays, a placed item's
// corner gives way to the section point.
BOOST_AUTO_TEST_CASE(a_section_point_as_near_as_a_corner_wins_only_over_a_placed_items_corner) {
    Box_Product own({0, 0, 0}, {1, 1, 1});
    own->section_points = {{0, 0, -2}};
    MeasurePoint p;
    // The corner and the section point are both exactly 1 away, so only the rule for ties decides
    // which is returned.
    BOOST_TEST(snap_to_corner(&own.product, {0, 0, -1}, p, nullptr) == 1.0);
    BOOST_TEST(p.position == Vector3d(0, 0, 0));

    OpenGL::Solid shared;
    solid_fixtures::add_box(shared, {0, 0, 0}, {1, 1, 1});
    shared.compute_edges(0);
    Ifc_Product placed;
    placed.mapped_meshes = {Mapped_Mesh{}};
    placed.mapped_meshes.front().mesh = &shared;
    placed.section_points = {{0, 0, -2}};
    BOOST_TEST(snap_to_corner(&placed, {0, 0, -1}, p, nullptr) == 1.0);
    BOOST_TEST(p.position == Vector3d(0, 0, -2));
}

// The shared mesh is placed at twice its size: a plane tolerance of 0.001 in the product frame is
// 0.0005 in the mesh's own frame.
BOOST_AUTO_TEST_CASE(a_placed_item_keeps_the_plane_tolerance_in_product_units) {
    OpenGL::Solid shared;
    solid_fixtures::add_box(shared, {0, 0, 0}, {1, 1, 1});
    // Two small boxes beside it whose tops lie 0.0006 and 0.0014 below the big top once placed.
    solid_fixtures::add_box(shared, {2, 0, 0}, {2.5, 0.5, 1 - 0.0003});
    // In the mesh's own units this top is 0.0007 too low and would pass a limit of 0.001. Leaving
    // the scale out of the tolerance would therefore give 12 corners below instead of 8.
    solid_fixtures::add_box(shared, {3, 0, 0}, {3.5, 0.5, 1 - 0.0007});
    shared.compute_edges(0);
    Ifc_Product p;
    p.mapped_meshes = {Mapped_Mesh{}};
    p.mapped_meshes.front().mesh = &shared;
    p.mapped_meshes.front().matrix.scale(2, 2, 2);
    const auto top = area_at(p, {1, 1, 2.01});
    // The normal must have length 1 again after the placement has scaled the mesh by 2.
    BOOST_TEST(top->plane.n.z == 1.0f);
    std::vector<Vector3d> corners;
    corners_near_pick(&p, corners, top.get());
    // The big top's four corners and the nearer small top's four.
    BOOST_TEST(corners.size() == 8u);
    for (const Vector3d& c : corners)
        BOOST_TEST(std::fabs(c.z - 2) <= 0.001);
    MeasurePoint snapped;
    // The click is right above a corner of the third box, only 0.0014 away, but that top is off
    // the plane. The snap has to go to the second box, whose far side x = 2.5 is placed at x = 5.
    BOOST_TEST(snap_to_corner(&p, {7, 1, 2}, snapped, top.get()) < DBL_MAX);
    BOOST_TEST(snapped.position.x == 5.0, tt::tolerance(1e-9));
}

BOOST_AUTO_TEST_CASE(section_edges_and_segment_distances_have_their_edge_answers) {
    // A single point makes no edge, which is reported as the pair (-1, -1). The inner parentheses
    // keep the comma of the pair type from splitting the macro's arguments.
    BOOST_TEST((nearest_section_edge({{0, 0, 0}}, {0, 0, 0}) == std::pair<int, int>(-1, -1)));
    const std::vector<Vector3d> square{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    BOOST_TEST((nearest_section_edge(square, {1.1, 0.5, 0}) == std::pair<int, int>(1, 2)));
    // A segment of no length gives DBL_MAX although its point is 1 away, so it can never win a
    // search for the nearest one.
    BOOST_TEST(distance_to_segment({0, 1, 0}, {0, 0, 0}, {0, 0, 0}) == DBL_MAX);
    // The point lies beyond the end x = 2, so the distance runs to that end, sqrt(1 + 1), and not
    // to the line, which is only 1 away.
    BOOST_TEST(distance_to_segment({3, 1, 0}, {0, 0, 0}, {2, 0, 0}) == std::sqrt(2.0), tt::tolerance(1e-12));
}

BOOST_AUTO_TEST_CASE(a_ray_hit_moves_the_point_only_when_it_lies_ahead_of_the_viewer) {
    Box_Product cube({0, 0, 0}, {1, 1, 1}, {0, 0, 2});
    Vector3d p(0.5, 0.5, 4);
    // The ray runs from z = 5 through p at z = 4 and meets the top of the cube, which the offset
    // puts at z = 3; p is then replaced by the hit. The underside at z = 2 lies on the same ray,
    // but farther off.
    BOOST_TEST(ray_hit_product(&cube.product, {0.5, 0.5, 5}, p, {0, 0, 1}, 0.1));
    BOOST_TEST(p == Vector3d(0.5, 0.5, 3));
    // The same hit with the viewer looking the other way lies behind the camera.
    Vector3d behind(0.5, 0.5, 4);
    BOOST_TEST(!ray_hit_product(&cube.product, {0.5, 0.5, 5}, behind, {0, 0, -1}, 0.1));
    BOOST_TEST(behind == Vector3d(0.5, 0.5, 4));
    // Nearer along the view than a thousandth of the near distance counts as behind as well.
    Vector3d close(0.5, 0.5, 4);
    // A thousandth of 5000 is 5, while the hit is only 2 from the viewer along the view.
    BOOST_TEST(!ray_hit_product(&cube.product, {0.5, 0.5, 5}, close, {0, 0, 1}, 5000));
}

BOOST_AUTO_TEST_SUITE_END()
