/*
 * Checks how a Solid finds flat connected regions and replaces them by fewer triangles.
 * coplanar_regions groups faces that share a plane and are linked by common edges;
 * remesh_coplanar_regions turns a region into two triangles if its outline is a convex
 * quadrilateral and leaves other regions alone. Most cases compare both face count and area,
 * because a wrong replacement can keep one of them right.
 */
#include "geometry/solid.h"
#include "geometry/solid_remesh.h"
#include "solid_fixtures.h"

#include <boost/test/unit_test.hpp>

using OpenGL::Solid;
using OpenGL::Vector3d;
using OpenGL::Vector3f;
using namespace solid_fixtures;
namespace tt = boost::test_tools;

namespace {

double area_of(const Solid& s) {
    return s.area();
}

// A flat square [0,3] x [0,3] with the hole [1,2] x [1,2], as eight triangles.
void add_square_with_hole(Solid& s) {
    const Vector3d o[4] = {{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 3, 0}};
    const Vector3d h[4] = {{1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}};
    // Each side of the outer square and the matching side of the hole bound a trapezoid, split
    // here into two triangles. Together they cover 9 - 1 = 8.
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        s.add_triangle(o[i], o[j], h[j]);
        s.add_triangle(o[i], h[j], h[i]);
    }
}

} // namespace

BOOST_AUTO_TEST_SUITE(remesh)

BOOST_AUTO_TEST_CASE(normal_less_orders_by_components_with_a_tolerance) {
    const OpenGL::normal_less less;
    BOOST_TEST(!less(Vector3f(0, 0, 1), Vector3f(5e-7f, 0, 1)));
    BOOST_TEST(!less(Vector3f(5e-7f, 0, 1), Vector3f(0, 0, 1)));
    BOOST_TEST(less(Vector3f(0, 0, 1), Vector3f(2e-6f, 0, 1)));
    BOOST_TEST(less(Vector3f(0, 0, 1), Vector3f(0, 1, 0)));
    // Normals closer than the tolerance share one entry, so the += below meets the 1 stored before
    // it and makes 2.
    OpenGL::Normal_Map<int> map;
    map[Vector3f(0, 0, 1)] = 1;
    map[Vector3f(5e-7f, 0, 1)] += 1;
    map[Vector3f(0, 1, 0)] = 7;
    BOOST_TEST(map.size() == 2u);
    BOOST_TEST(map[Vector3f(0, 0, 1)] == 2);
}

BOOST_AUTO_TEST_CASE(rectangle_of_three_triangles_becomes_two) {
    Solid s;
    s.add_triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    s.add_triangle({1, 0, 0}, {2, 1, 0}, {0, 1, 0});
    s.add_triangle({1, 0, 0}, {2, 0, 0}, {2, 1, 0});
    // The point (1, 0, 0) lies in the middle of the lower side. It has to be dropped as no real
    // corner, or the outline would count five corners and keep its three faces.
    s.remesh_coplanar_regions();
    BOOST_TEST(s.face_count == 2u);
    BOOST_TEST(area_of(s) == 2.0, tt::tolerance(1e-12));
    for (const OpenGL::Face* f : faces_of(s))
        BOOST_TEST(f->normal.z == 1.0f);
}

BOOST_AUTO_TEST_CASE(square_fanned_around_its_centre_becomes_two) {
    Solid s;
    const Vector3d c(0.5, 0.5, 0), q[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (int i = 0; i < 4; ++i)
        s.add_triangle(c, q[i], q[(i + 1) % 4]);
    // The centre belongs to no outer edge, so it vanishes and the four corners are left.
    s.remesh_coplanar_regions();
    BOOST_TEST(s.face_count == 2u);
    BOOST_TEST(area_of(s) == 1.0, tt::tolerance(1e-12));
}

BOOST_AUTO_TEST_CASE(regions_that_cannot_be_two_triangles_keep_their_faces) {
    struct Case {
        const char* name;
        std::vector<std::array<Vector3d, 3>> triangles;
    };
    std::vector<Case> cases = {
        // L shape: six corners.
        {"L shape",
         {{{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}}},
          {{{0, 0, 0}, {2, 1, 0}, {1, 1, 0}}},
          {{{0, 0, 0}, {1, 1, 0}, {1, 2, 0}}},
          {{{0, 0, 0}, {1, 2, 0}, {0, 2, 0}}}}},
        // A dart: a quadrilateral outline with one inner angle above 180 degrees.
        {"concave quad", {{{{0, 0, 0}, {2, 1, 0}, {1, 1, 0}}}, {{{0, 0, 0}, {1, 1, 0}, {1, 2, 0}}}}},
        {"single triangle", {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}}},
    };
    for (const Case& c : cases) {
        Solid s;
        for (const auto& t : c.triangles)
            s.add_triangle(t[0], t[1], t[2]);
        // The dart already has two triangles, so its count alone would not show a mistake. Its
        // area is 1; split along the other diagonal, from (2, 1) to (1, 2), the triangles would
        // have 1.5 and 0.5, together 2.
        const double before = s.area();
        s.remesh_coplanar_regions();
        BOOST_TEST(s.face_count == c.triangles.size(), c.name);
        BOOST_TEST(s.area() == before, tt::tolerance(1e-12));
    }
    Solid holed;
    add_square_with_hole(holed);
    BOOST_REQUIRE(holed.face_count == 8u);
    // The outer outline is a convex quadrilateral, but the hole gives a second one. Two triangles
    // over the outer square would have the area 9.
    holed.remesh_coplanar_regions();
    BOOST_TEST(holed.face_count == 8u);
    BOOST_TEST(holed.area() == 8.0, tt::tolerance(1e-12));
}

BOOST_AUTO_TEST_CASE(parallel_faces_in_different_planes_are_different_regions) {
    Solid s;
    s.add_triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    s.add_triangle({0, 0, 1}, {1, 0, 1}, {0, 1, 1});
    std::vector<std::set<OpenGL::Face*>> regions;
    s.coplanar_regions(regions);
    // The list may contain empty sets, so its size is not the number of regions.
    std::size_t non_empty = 0;
    for (const auto& r : regions)
        non_empty += r.empty() ? 0 : 1;
    BOOST_TEST(non_empty == 2u);
}

BOOST_AUTO_TEST_CASE(regions_join_through_shared_edges_in_any_order) {
    // Four triangles of one strip, listed so that the joining edge comes last.
    Solid s;
    s.add_triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    s.add_triangle({2, 0, 0}, {3, 0, 0}, {2, 1, 0});
    s.add_triangle({3, 0, 0}, {3, 1, 0}, {2, 1, 0});
    s.add_triangle({1, 0, 0}, {2, 0, 0}, {1, 1, 0}); // touches only corners of its neighbours
    s.add_triangle({1, 0, 0}, {1, 1, 0}, {0, 1, 0});
    // Joins two groups at once: the first, fourth and fifth triangles on one side, the second and
    // third on the other. A search that adds each face to one group without merging groups would
    // leave two regions.
    s.add_triangle({2, 0, 0}, {2, 1, 0}, {1, 1, 0});
    std::vector<std::set<OpenGL::Face*>> regions;
    s.coplanar_regions(regions);
    std::size_t non_empty = 0, faces = 0;
    for (const auto& r : regions) {
        non_empty += r.empty() ? 0 : 1;
        faces += r.size();
    }
    BOOST_TEST(non_empty == 1u);
    // Merging must neither lose a face nor leave it in two sets.
    BOOST_TEST(faces == 6u);
    s.remesh_coplanar_regions();
    BOOST_TEST(s.face_count == 2u);
    BOOST_TEST(s.area() == 3.0, tt::tolerance(1e-12));
}

BOOST_AUTO_TEST_CASE(difference_remeshes_only_with_the_setting_on) {
    std::uint32_t off_count = 0, on_count = 0;
    for (bool on : {false, true}) {
        Config_Override settings;
        settings.config.use_remesh = on;
        Solid s, bar;
        add_box(s, {0, 0, 0}, {2, 2, 2});
        add_box(bar, {0.5, 0.5, -1}, {1.5, 1.5, 3});
        s.subtract(bar, 0);
        // The bar is 1 by 1 and passes through the whole height of 2, so 8 - 2 = 6 remains. It
        // sticks out at both ends, which keeps its end faces off the planes of the box.
        BOOST_TEST(volume_of(s) == 6.0, tt::tolerance(1e-9));
        (on ? on_count : off_count) = s.face_count;
    }
    // Equal counts are allowed, since remeshing may find nothing to reduce but must not add faces.
    BOOST_TEST(on_count <= off_count);
}

BOOST_AUTO_TEST_SUITE_END()
