#include "geometry/solid.h"
#include "solid_fixtures.h"

#include <boost/test/unit_test.hpp>

using OpenGL::Solid;
using OpenGL::Vector3d;
using namespace solid_fixtures;
namespace tt = boost::test_tools;

namespace {

// A bar [0,10] x [0,1] x [0,1] whose top is a fan of `top_triangles` triangles, so that the face
// count can be set exactly (10 + top_triangles).
void add_bar(Solid& s, int top_triangles) {
    const double x0 = 0, x1 = 10, y0 = 0, y1 = 1, z0 = 0, z1 = 1;
    s.add_quad({x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0});
    s.add_quad({x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1});
    s.add_quad({x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0});
    s.add_quad({x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0});
    s.add_quad({x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1});
    // The fan from (0, 0, 1) over the far edges y = 1 (x from 10 to 0) and x = 10 (y from 0 to 1).
    std::vector<Vector3d> rim;
    const int along_x = top_triangles - 1;
    rim.push_back({x1, y0, z1});
    for (int i = 0; i <= along_x; ++i)
        rim.push_back({x1 - (x1 - x0) * i / along_x, y1, z1});
    for (std::size_t i = 0; i + 1 < rim.size(); ++i)
        s.add_triangle({x0, y0, z1}, rim[i], rim[i + 1]);
}

bool has_segment(const Solid& s, const Vector3d& a, const Vector3d& b) {
    for (std::size_t i = 0; i + 1 < s.edges.size(); i += 2) {
        if ((Vector3d::near_equal(s.edges[i], a) && Vector3d::near_equal(s.edges[i + 1], b)) ||
            (Vector3d::near_equal(s.edges[i], b) && Vector3d::near_equal(s.edges[i + 1], a)))
            return true;
    }
    return false;
}

bool any_face_in_plane_x(const Solid& s, double x) {
    for (const OpenGL::Face* f = s.first_face; f; f = f->next) {
        if (std::fabs(f->p0.x - x) < 1e-9 && std::fabs(f->p1.x - x) < 1e-9 && std::fabs(f->p2.x - x) < 1e-9)
            return true;
    }
    return false;
}

} // namespace

BOOST_AUTO_TEST_SUITE(booleans)

BOOST_AUTO_TEST_CASE(cube_minus_inner_cube_leaves_a_closed_cavity_of_volume_7) {
    Solid s, hole;
    add_box(s, {0, 0, 0}, {2, 2, 2});
    add_box(hole, {0.5, 0.5, 0.5}, {1.5, 1.5, 1.5});
    s.subtract(hole, 0);
    BOOST_TEST(s.face_count == 24u);
    BOOST_TEST(volume_of(s) == 7.0, tt::tolerance(1e-9));
    BOOST_TEST(!is_doubtful(s));
    BOOST_TEST(is_closed(s));
    BOOST_TEST(hole.face_count == 12u); // the operand is not changed
}

BOOST_AUTO_TEST_CASE(cube_minus_piercing_box_has_a_closed_through_hole) {
    Solid s, bar;
    add_box(s, {0, 0, 0}, {2, 2, 2});
    add_box(bar, {0.5, 0.5, -1}, {1.5, 1.5, 3});
    s.subtract(bar, 0);
    BOOST_TEST(volume_of(s) == 6.0, tt::tolerance(1e-9));
    int open = 0;
    BOOST_TEST(is_closed(s, &open));
    BOOST_TEST(open == 0);
    // Nothing of the cube is left inside the bar.
    for (const OpenGL::Face* f : faces_of(s)) {
        Vector3d c;
        f->centroid(c);
        const bool inside = c.x > 0.5 + 1e-9 && c.x < 1.5 - 1e-9 && c.y > 0.5 + 1e-9 && c.y < 1.5 - 1e-9;
        BOOST_TEST(!inside);
    }
}

BOOST_AUTO_TEST_CASE(difference_through_vertices_and_edges_stays_closed) {
    // The operand's faces run through the cube's corners and along its edges.
    Solid s, cutter;
    add_unit_cube(s);
    add_box(cutter, {0.5, -1, -1}, {2, 2, 2});
    s.subtract(cutter, 0);
    BOOST_TEST(volume_of(s) == 0.5, tt::tolerance(1e-9));
    BOOST_TEST(is_closed(s));
}

BOOST_AUTO_TEST_CASE(union_and_intersection_of_disjoint_cubes) {
    Solid a, b;
    add_unit_cube(a);
    add_box(b, {3, 0, 0}, {4, 1, 1});
    a.unite(b);
    BOOST_TEST(a.face_count == 24u);
    BOOST_TEST(volume_of(a) == 2.0, tt::tolerance(1e-9));
    Solid c;
    add_unit_cube(c);
    c.intersect(b);
    BOOST_TEST(c.face_count == 0u);
}

BOOST_AUTO_TEST_CASE(union_of_cubes_sharing_a_face_drops_the_inner_wall) {
    Solid a, b;
    add_unit_cube(a);
    add_box(b, {1, 0, 0}, {2, 1, 1});
    a.unite(b);
    BOOST_TEST(!any_face_in_plane_x(a, 1.0));
    BOOST_TEST(volume_of(a) == 2.0, tt::tolerance(1e-9));
    BOOST_TEST(is_closed(a));
}

BOOST_AUTO_TEST_CASE(intersection_and_union_of_overlapping_cubes) {
    Solid a, b, u;
    add_box(a, {0, 0, 0}, {2, 2, 2});
    add_box(b, {1, 1, 1}, {3, 3, 3});
    add_box(u, {0, 0, 0}, {2, 2, 2});
    a.intersect(b);
    BOOST_TEST(volume_of(a) == 1.0, tt::tolerance(1e-9));
    BOOST_TEST(is_closed(a));
    u.unite(b);
    BOOST_TEST(volume_of(u) == 15.0, tt::tolerance(1e-9));
    BOOST_TEST(is_closed(u));
}

BOOST_AUTO_TEST_CASE(coplanar_touching_operand_removes_nothing) {
    // The operand touches the cube's top face from above.
    Solid s, lid;
    add_unit_cube(s);
    add_box(lid, {0, 0, 1}, {1, 1, 2});
    s.subtract(lid, 0);
    BOOST_TEST(volume_of(s) == 1.0, tt::tolerance(1e-9));
    BOOST_TEST(is_closed(s));
}

BOOST_AUTO_TEST_CASE(difference_keeps_flags_and_resets_bounds) {
    Solid s, hole;
    add_box(s, {0, 0, 0}, {2, 2, 2});
    add_box(hole, {0.5, 0.5, 0.5}, {1.5, 1.5, 1.5});
    s.oriented = 1;
    s.volume_factor = 3;
    Vector3d lo, hi;
    s.get_bounds(lo, hi);
    s.subtract(hole, 0);
    BOOST_TEST(s.oriented == 1);
    BOOST_TEST(s.volume_factor == 1.0);
    BOOST_TEST(s.bounds.min.x == DBL_MAX);
    BOOST_TEST(s.get_bounds(lo, hi));
    BOOST_TEST(hi.x == 2.0);
}

BOOST_AUTO_TEST_CASE(empty_operand_changes_nothing) {
    for (int top : {2, 60}) {
        Solid s, none;
        add_bar(s, top);
        const auto before = s.face_count;
        s.subtract(none, 0);
        BOOST_TEST(s.face_count == before);
    }
}

struct Size_Row {
    int top_triangles;
    bool edges_survive;
};
std::ostream& operator<<(std::ostream& os, const Size_Row& r) {
    return os << (10 + r.top_triangles) << " faces";
}
const Size_Row size_rows[] = {{54, false}, {55, true}};

BOOST_DATA_TEST_CASE(large_difference_keeps_far_edges, boost::unit_test::data::make(size_rows), row) {
    Solid s, cutter;
    add_bar(s, row.top_triangles);
    BOOST_REQUIRE(s.face_count == unsigned(10 + row.top_triangles));
    add_box(cutter, {9, 0.2, 0.2}, {11, 0.8, 0.8});
    s.subtract(cutter, 0);
    BOOST_TEST(!s.edges.empty() == row.edges_survive);
    BOOST_TEST(has_segment(s, {0, 0, 0}, {10, 0, 0}) == row.edges_survive);
    BOOST_TEST(volume_of(s) == 10.0 - 0.36, tt::tolerance(1e-9));
}

BOOST_AUTO_TEST_SUITE_END()
