/*
 * Checks the queries that snap a point to a Solid: its corners, edges and faces. Edges are a flat
 * list of point pairs, and build_corner_points makes a corner where at least three edge ends meet
 * within a tolerance. The nearest_ queries take a Plane_Filter that can limit the candidates to a
 * plane. nearest_corner and nearest_edge overwrite the point passed in, so the tests check that a
 * failed search leaves it alone.
 */
#include "geometry/solid.h"
#include "geometry/solid_queries.h"
#include "solid_fixtures.h"

#include <boost/test/unit_test.hpp>

using OpenGL::Plane;
using OpenGL::Plane_Filter;
using OpenGL::Solid;
using OpenGL::Vector3d;
using OpenGL::Vector3f;
using namespace solid_fixtures;
namespace tt = boost::test_tools;

namespace {

// The 12 edges of the unit cube as point pairs; with split, each edge in two pieces at its middle.
std::vector<Vector3d> cube_edges(bool split) {
    std::vector<Vector3d> out;
    const double c[2] = {0, 1};
    auto add = [&](const Vector3d& a, const Vector3d& b) {
        if (!split) {
            out.push_back(a);
            out.push_back(b);
            return;
        }
        const Vector3d m((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2);
        // The middle is listed twice, as the end of one piece and the start of the next. Two
        // meetings are too few for a corner, so splitting must not change the result.
        out.insert(out.end(), {a, m, m, b});
    };
    for (double u : c) {
        for (double v : c) {
            add({0, u, v}, {1, u, v});
            add({u, 0, v}, {u, 1, v});
            add({u, v, 0}, {u, v, 1});
        }
    }
    return out;
}

bool is_cube_corner(const Vector3d& p) {
    // Exact comparison demands that a corner is one of the given points and not, say, a value
    // rounded on the way.
    auto bit = [](double x) { return x == 0 || x == 1; };
    return bit(p.x) && bit(p.y) && bit(p.z);
}

Plane_Filter filter_of(const Plane& plane, double tolerance) {
    Plane_Filter f;
    f.has_plane = true;
    f.plane = plane;
    f.tolerance = tolerance;
    return f;
}

} // namespace

BOOST_AUTO_TEST_SUITE(snapping)

BOOST_AUTO_TEST_CASE(box_edges_give_its_eight_corners_split_or_not) {
    for (bool split : {false, true}) {
        Solid s;
        s.edges = cube_edges(split);
        s.build_corner_points();
        BOOST_TEST(s.corners.size() == 8u);
        for (const Vector3d& p : s.corners)
            BOOST_TEST(is_cube_corner(p));
    }
}

BOOST_AUTO_TEST_CASE(a_last_group_met_fewer_than_three_times_is_dropped) {
    Solid s;
    s.edges = cube_edges(true);
    // A chain sticking out of the top corner: its middle and end sort after every corner.
    s.edges.append({{1, 1, 1}, {3, 1, 1}, {3, 1, 1}, {5, 1, 1}});
    // (1, 1, 1) is now met four times, (3, 1, 1) twice and (5, 1, 1) once. The last group in
    // sorted order has no point after it to close it, so the minimum of three has to be checked
    // for it as well.
    s.build_corner_points();
    BOOST_TEST(s.corners.size() == 8u);
    BOOST_TEST(s.corners.contains({1, 1, 1}));
    BOOST_TEST(!s.corners.contains({5, 1, 1}));
}

struct Merge_Row {
    double jitter;
    std::size_t corners;
};
std::ostream& operator<<(std::ostream& os, const Merge_Row& r) {
    return os << "jitter " << r.jitter;
}
// Three edge ends lie near the origin, two of them off by the jitter. At 0.0005 they form one
// corner, at 0.002 they stay apart and none has three meetings.
const Merge_Row merge_rows[] = {{0.0005, 1}, {0.002, 0}};

BOOST_DATA_TEST_CASE(edge_points_within_a_millimetre_meet, boost::unit_test::data::make(merge_rows), row) {
    Solid s;
    s.edges = {{0, 0, 0}, {1, 0, 0}, {row.jitter, 0, 0}, {0, 1, 0}, {0, row.jitter, 0}, {0, 0, 1}};
    s.build_corner_points();
    BOOST_TEST(s.corners.size() == row.corners);
}

BOOST_AUTO_TEST_CASE(corner_grouping_survives_points_chained_within_the_tolerance) {
    // Values 0.0006 apart chain beyond the tolerance; the sort must stay a valid ordering.
    Solid s;
    // Closeness does not carry over: 0 matches 0.0006 and that matches 0.0012, yet 0 and 0.0012
    // are too far apart. Used directly as a sort order, such a comparison would be invalid.
    for (int i = 0; i < 300; ++i) {
        s.edges.push_back({0.0006 * (i % 7), 0.0004 * (i % 5), 0.0003 * (i % 3)});
        s.edges.push_back({double(i), 7, 7});
    }
    s.build_corner_points();
    BOOST_TEST(s.corners.size() < 300u);
}

BOOST_AUTO_TEST_CASE(ray_hits_the_nearest_face_ahead) {
    Solid s;
    add_unit_cube(s);
    Vector3d hit;
    // The second point just gives the direction: the hit at z = 1 lies beyond it. The ray also
    // crosses the bottom at z = 0, which must lose to the nearer top.
    BOOST_TEST(s.intersect_ray({0.5, 0.5, 5}, {0.5, 0.5, 4}, hit));
    BOOST_TEST(hit.z == 1.0, tt::tolerance(1e-12));
    BOOST_TEST(hit.x == 0.5, tt::tolerance(1e-12));
    BOOST_TEST(!s.intersect_ray({0.5, 0.5, 5}, {0.5, 0.5, 6}, hit));
}

BOOST_AUTO_TEST_CASE(nearest_face_plane_is_the_top_for_a_point_above) {
    Solid s;
    add_unit_cube(s);
    s.flip_faces(); // the query turns the faces outward first
    Plane plane;
    BOOST_TEST(s.nearest_face_plane({0.5, 0.5, 1.2}, plane) == 0.2, tt::tolerance(1e-9));
    BOOST_TEST(plane.n.z == 1.0f);
    // A point is on the plane where n * p + d = 0, so the top at z = 1 has d = -1.
    BOOST_TEST(plane.d == -1.0, tt::tolerance(1e-9));
    Solid empty;
    BOOST_TEST(empty.nearest_face_plane({0, 0, 0}, plane) == DBL_MAX);
}

BOOST_AUTO_TEST_CASE(faces_group_by_plane) {
    Solid s;
    add_unit_cube(s);
    OpenGL::Plane_Map<std::vector<OpenGL::Face*>> groups;
    s.group_faces_by_plane(groups);
    BOOST_TEST(groups.size() == 6u);
    for (const auto& [plane, faces] : groups)
        BOOST_TEST(faces.size() == 2u);
}

BOOST_AUTO_TEST_CASE(nearest_corner_falls_back_to_edge_points) {
    Solid s;
    s.edges = cube_edges(true);
    // Serves as input and output: on success it becomes the point found, on failure it keeps its
    // value, as the case with the plane z = 7 shows.
    Vector3d p(0.1, 0.1, 0.45);
    // No corner lies in z = 0.5, but the middles of the vertical edges do.
    BOOST_TEST(s.nearest_corner(p, filter_of(Plane(Vector3f(0, 0, 1), -0.5), 0.01)));
    BOOST_TEST((p == Vector3d(0, 0, 0.5)));
    Vector3d q(0.9, 0.8, 0.7);
    BOOST_TEST(s.nearest_corner(q, Plane_Filter()));
    BOOST_TEST((q == Vector3d(1, 1, 1)));
    Vector3d r(0.5, 0.5, 0.5);
    BOOST_TEST(!s.nearest_corner(r, filter_of(Plane(Vector3f(0, 0, 1), -7), 0.01)));
    BOOST_TEST((r == Vector3d(0.5, 0.5, 0.5)));
}

BOOST_AUTO_TEST_CASE(corners_near_lists_corners_or_simplified_edge_points) {
    Solid s;
    s.edges = cube_edges(false);
    std::vector<Vector3d> out;
    s.corners_near(out, filter_of(Plane(Vector3f(0, 0, 1), 0), 1e-9));
    BOOST_TEST(out.size() == 4u);
    // With this flag set the edge points themselves are listed, 2 for each of the 12 edges,
    // repeats included.
    s.edges_simplified = 1;
    out.clear();
    s.corners_near(out, Plane_Filter());
    BOOST_TEST(out.size() == 24u);
}

BOOST_AUTO_TEST_CASE(nearest_edge_reports_the_whole_edge_from_corner_to_corner) {
    for (bool split : {false, true}) {
        Solid s;
        s.edges = cube_edges(split);
        Vector3d p(0.5, -0.1, 0), end;
        // The result is a squared distance: 0.1 from the edge gives 0.01. In the split cube the
        // foot at x = 0.5 is where two pieces meet, and they must be followed to the corners on
        // both sides.
        BOOST_TEST(s.nearest_edge(p, end, Plane_Filter()) == 0.01, tt::tolerance(1e-12));
        const bool forward = p == Vector3d(0, 0, 0) && end == Vector3d(1, 0, 0);
        const bool backward = p == Vector3d(1, 0, 0) && end == Vector3d(0, 0, 0);
        BOOST_TEST((forward || backward), "split " << split);
    }
}

BOOST_AUTO_TEST_CASE(nearest_edge_without_a_foot_on_any_segment_changes_nothing) {
    Solid s;
    s.edges = {{0, 0, 0}, {1, 0, 0}};
    Vector3d p(2, 1, 0), end(9, 9, 9);
    // The foot of (2, 1, 0) on the line is at x = 2, past the end at x = 1. The end is not used in
    // its place, so nothing is found.
    BOOST_TEST(s.nearest_edge(p, end, Plane_Filter()) == DBL_MAX);
    BOOST_TEST((p == Vector3d(2, 1, 0)));
    BOOST_TEST((end == Vector3d(9, 9, 9)));
}

BOOST_AUTO_TEST_SUITE_END()
