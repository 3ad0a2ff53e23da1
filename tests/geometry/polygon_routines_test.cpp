/*
 * Checks the geometry routines for angles, circles, arcs, polygons, closest points and segment
 * chains against values worked out by hand. Single cases call a routine directly; where many
 * inputs share one check, a table of rows feeds a Boost data test, which prints a failing row
 * through the stream operator beside its struct. The chaining tests pass loose segments as a flat
 * list in which points 2k and 2k + 1 are the ends of segment k, and expect loops whose last point
 * repeats the first.
 */
#include "geometry/polygon_routines.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cmath>
#include <ostream>

namespace bdata = boost::unit_test::data;
using OpenGL::pi;
using OpenGL::Vector3d;

namespace {

struct Angle_Row {
    double in, out;
};
std::ostream& operator<<(std::ostream& os, const Angle_Row& r) {
    return os << r.in << " -> " << r.out;
}
// The range is half open: pi itself goes to -pi, and so does 7 * pi after four turns are taken
// off. One turn added to -5 * pi / 2 gives -pi / 2.
const Angle_Row angle_rows[] = {
    {pi, -pi}, {-pi, -pi}, {0, 0}, {3 * pi / 2, -pi / 2}, {-5 * pi / 2, -pi / 2}, {7 * pi, -pi}};

// Counter-clockwise seen from +z and without the first point at the end. The signs expected of
// winding_number and signed_area rest on this order.
const std::vector<Vector3d> unit_square{Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(1, 1, 0),
                                        Vector3d(0, 1, 0)};

bool close(const Vector3d& a, const Vector3d& b, double tol = 1e-9) {
    return OpenGL::distance(a, b) < tol;
}

} // namespace

BOOST_AUTO_TEST_SUITE(polygon_routines)

BOOST_DATA_TEST_CASE(angles_normalise_into_minus_pi_to_pi, bdata::make(angle_rows), row) {
    BOOST_TEST(std::fabs(OpenGL::normalize_angle(row.in) - row.out) < 1e-12);
}

BOOST_AUTO_TEST_CASE(angles_between_directions) {
    // Counter-clockwise from +x to -y is three quarters of a turn, so the result must be 3 * pi /
    // 2 and not the shorter -pi / 2.
    BOOST_TEST(std::fabs(OpenGL::ccw_angle_2d(OpenGL::Vector2d(1, 0), OpenGL::Vector2d(0, -1)) - 3 * pi / 2) <
               1e-12);
    BOOST_TEST(std::fabs(OpenGL::angle_about_axis(Vector3d(1, 0, 0), Vector3d(0, 1, 0), Vector3d(0, 0, -1)) -
                         3 * pi / 2) < 1e-12);
    // The angles lie 0.1 on either side of the seam at pi, where plain subtraction would give
    // about -6.08.
    BOOST_TEST(std::fabs(OpenGL::angle_difference(pi - 0.1, -pi + 0.1) - 0.2) < 1e-12);
}

BOOST_AUTO_TEST_CASE(circle_through_three_points) {
    Vector3d c;
    double r, a0, a1, a2;
    bool clockwise;
    BOOST_TEST(!OpenGL::circle_through_points_2d(Vector3d(0, 0, 0), Vector3d(1, 1, 0), Vector3d(2, 2, 0), c,
                                                 r, a0, a1, a2, clockwise));
    BOOST_TEST(OpenGL::circle_through_points_2d(Vector3d(1, 0, 0), Vector3d(0, 1, 0), Vector3d(-1, 0, 0), c,
                                                r, a0, a1, a2, clockwise));
    BOOST_TEST(close(c, Vector3d(0, 0, 0)));
    BOOST_TEST(std::fabs(r - 1) < 1e-12);
    BOOST_TEST(!clockwise);
    // The middle point has z = 1 and the ends z = 0. The 2D routine refuses such points instead of
    // dropping their height.
    BOOST_TEST(!OpenGL::circle_through_points_2d(Vector3d(1, 0, 0), Vector3d(0, 1, 1), Vector3d(-1, 0, 0), c,
                                                 r, a0, a1, a2, clockwise));
}

// Whether three points bend is a matter of their own size: the same half circle at any scale and
// far out is a circle through them, the same three points in a line at any scale are none.
BOOST_AUTO_TEST_CASE(circle_through_three_points_at_any_scale) {
    Vector3d c;
    double r, a0, a1, a2;
    bool clockwise;
    // The triangle of the three points has an area of 1e-10 at scale 1e-5 and of 1e8 at 1e4, so a
    // limit on area chosen for one end would not suit the other.
    for (const double scale : {1e4, 1.0, 1e-2, 1e-4, 1e-5}) {
        for (const double offset : {0.0, 1000.0}) {
            const Vector3d o(offset, -offset, 0);
            BOOST_TEST(OpenGL::circle_through_points_2d(o + Vector3d(scale, 0, 0), o + Vector3d(0, scale, 0),
                                                        o + Vector3d(-scale, 0, 0), c, r, a0, a1, a2,
                                                        clockwise));
            BOOST_TEST(std::fabs(r - scale) < 1e-6 * scale, scale << " at " << offset << ": " << r);
            // At offset 1000 and scale 1e-5 the sums are rounded by up to about 1e-13, so these
            // points are in line just up to rounding and must still count as straight.
            BOOST_TEST(!OpenGL::circle_through_points_2d(o, o + Vector3d(scale, scale, 0),
                                                         o + Vector3d(2 * scale, 2 * scale, 0), c, r, a0, a1,
                                                         a2, clockwise));
        }
    }
}

BOOST_AUTO_TEST_CASE(arc_sampling_includes_both_ends) {
    std::vector<Vector3d> out;
    BOOST_TEST(OpenGL::sample_arc(Vector3d(0, 0, 2), 1, 0, pi / 2, pi / 8, out));
    BOOST_TEST_REQUIRE(out.size() == 5u);
    BOOST_TEST(close(out.front(), Vector3d(1, 0, 2)));
    BOOST_TEST(close(out[3], Vector3d(std::cos(3 * pi / 8), std::sin(3 * pi / 8), 2)));
    BOOST_TEST(close(out[4], Vector3d(0, 1, 2)));

    out.clear();
    OpenGL::sample_arc(Vector3d(0, 0, 0), 1, 0, pi / 2, 0, out); // a zero step adds no copies
    BOOST_TEST(out.size() == 2u);
}

// An arc in whole steps ends on its end point once; one a little longer than whole steps keeps its
// short last stretch. Every stretch is a step long, the last at most one, none of no length.
struct Arc_Row {
    double sweep_degrees, step_degrees, radius;
    bool clockwise;
    std::size_t points;
};
std::ostream& operator<<(std::ostream& os, const Arc_Row& r) {
    return os << r.sweep_degrees << " degrees in steps of " << r.step_degrees << " at radius " << r.radius
              << (r.clockwise ? " clockwise" : "");
}
// The point count is the number of steps, rounded up, plus one: 90 / 5 gives 18 steps and 19
// points, 91 / 5 is 18.2 and gives 20 points. In radians a quotient can land a hair above a whole
// number, and rounding that up would add a point.
const Arc_Row arc_rows[] = {
    {90, 5, 1e-4, false, 19}, {90, 5, 1e-4, true, 19},        {90, 5, 1e3, false, 19},
    {180, 5, 0.1, false, 37}, {270, 360.0 / 72, 2, true, 55}, {60, 360.0 / 72, 1, false, 13},
    {91, 5, 1, false, 20},    {45, 360.0 / 7, 1, false, 2},   {359, 1, 0.5, false, 360},
};

BOOST_DATA_TEST_CASE(arc_sampling_gives_each_point_once, bdata::make(arc_rows), row) {
    // Step and sweep carry the same sign: a clockwise row passes a smaller end angle and a
    // negative step.
    const double a0 = 0.3, sweep = row.sweep_degrees * pi / 180, step = row.step_degrees * pi / 180;
    const double a1 = row.clockwise ? a0 - sweep : a0 + sweep;
    const Vector3d centre(1000, -2000, 5);
    std::vector<Vector3d> out;
    BOOST_TEST(OpenGL::sample_arc(centre, row.radius, a0, a1, row.clockwise ? -step : step, out));
    BOOST_TEST_REQUIRE(out.size() == row.points);
    BOOST_TEST(close(out.back(), centre + Vector3d(row.radius * std::cos(a1), row.radius * std::sin(a1), 0),
                     1e-9 * (1000 + row.radius)));
    // The chord of a step, and what rounding leaves of a distance 2,000 from the origin.
    const double chord = 2 * row.radius * std::sin(step / 2), rounding = 1e-11;
    for (std::size_t i = 0; i + 1 < out.size(); ++i) {
        const double d = OpenGL::distance(out[i], out[i + 1]);
        BOOST_TEST(d <= chord * (1 + 1e-9) + rounding, "stretch " << i << ": " << d);
        // An end point written twice gives a distance near zero and fails here, while the last
        // stretch of the 91 degree row, about a fifth of the chord, passes.
        BOOST_TEST(d > 1e-3 * chord, "stretch " << i << ": " << d);
    }
}

// An arc through three points begins and ends on the first and the last, to the bit: a line that
// goes on from an end must start where the arc stops (a reinforcing bar's arcs ended a few digits
// beside their next lines, and the disk swept along it turned its rings on those hairs).
struct Arc_Ends_Row {
    Vector3d p0, p1, p2;
};
std::ostream& operator<<(std::ostream& os, const Arc_Ends_Row& r) {
    return os << "(" << r.p0.x << "," << r.p0.y << "," << r.p0.z << ") to (" << r.p2.x << "," << r.p2.y << ","
              << r.p2.z << ")";
}
// The first row is a quarter circle of radius 48. The third is shallow: a chord of 4000 rising 400
// has the radius (2000 * 2000 + 400 * 400) / 800 = 5200. The last has radius 0.1 around (300000,
// 400000), where ends recalculated from centre and angle can differ in their last digits.
const Arc_Ends_Row arc_ends_rows[] = {
    {{-69.0, 0.0, -79.0}, {-54.9411254969544, 0.0, -45.0588745030457}, {-21.0000000000001, 0.0, -31.0}},
    {{69.0, 0.00000000000000089, -321.0},
     {54.993978595716, 1.21791490472038, -354.941125496954},
     {21.1804517666064, 4.1582215855126, -369.0}},
    {{0, 4000, 0}, {-400.000000000001, 2000, 0}, {0, 0, 0}},
    {{300000.1, 400000.0, 7}, {300000.0, 400000.1, 7}, {299999.9, 400000.0, 7}},
};

BOOST_DATA_TEST_CASE(arcs_end_on_their_points, bdata::make(arc_ends_rows), row) {
    // The vector already holds a point and the arc must go in behind it, which makes out[1] the
    // first arc point.
    std::vector<Vector3d> out{Vector3d(1, 2, 3)};
    BOOST_TEST_REQUIRE(OpenGL::arc_through_points(row.p0, row.p1, row.p2, out, 72));
    BOOST_TEST_REQUIRE(out.size() > 3u);
    BOOST_TEST((out[1] == row.p0));
    BOOST_TEST((out.back() == row.p2));
}

BOOST_AUTO_TEST_CASE(arcs_run_through_the_middle_point_in_2d_and_3d) {
    // The middle point (0, -1) picks the lower half circle. At 72 steps to a full turn, half a
    // turn has 36 steps and 37 points.
    std::vector<Vector3d> flat;
    BOOST_TEST(
        OpenGL::arc_through_points_2d(Vector3d(1, 0, 0), Vector3d(0, -1, 0), Vector3d(-1, 0, 0), flat, 72));
    BOOST_TEST(flat.size() == 37u);
    for (const Vector3d& p : flat)
        BOOST_TEST(p.y <= 1e-9); // clockwise through the lower half

    // A circle of radius 2 around (1, 1, 1) in a tilted plane.
    const Vector3d centre(1, 1, 1);
    // The dot product of u and v is -1 + 1 + 0 = 0. Unless they are perpendicular and of unit
    // length, on() would trace an ellipse.
    Vector3d u(1, 1, 0), v(-1, 1, 1);
    u.normalize();
    v.normalize();
    auto on = [&](double a) {
        return centre + Vector3d::scaled(u, 2 * std::cos(a)) + Vector3d::scaled(v, 2 * std::sin(a));
    };
    std::vector<Vector3d> tilted;
    BOOST_TEST(OpenGL::arc_through_points(on(0), on(1), on(2), tilted, 36));
    BOOST_TEST(tilted.size() > 5u);
    for (const Vector3d& p : tilted) {
        BOOST_TEST(std::fabs(OpenGL::distance(p, centre) - 2) < 1e-9);
        // Measures how far a point is out of the tilted plane; the distance check alone would
        // accept a point anywhere on a sphere.
        BOOST_TEST(std::fabs((p - centre).dot(OpenGL::cross(u, v))) < 1e-9);
    }

    std::vector<Vector3d> none;
    BOOST_TEST(!OpenGL::arc_through_points(Vector3d(0, 0, 0), Vector3d(1, 1, 0), Vector3d(2, 2, 0), none));
    BOOST_TEST(none.empty());
}

BOOST_AUTO_TEST_CASE(winding_numbers_and_point_tests) {
    // Counter-clockwise counts as -1 and clockwise as +1 here, hence the + 1 and - 1 in these
    // checks.
    BOOST_TEST(std::fabs(OpenGL::winding_number(Vector3d(0.5, 0.5, 0), unit_square) + 1) < 1e-12);
    BOOST_TEST(std::fabs(OpenGL::winding_number(Vector3d(2, 2, 0), unit_square)) < 1e-12);
    auto closed = unit_square;
    closed.push_back(closed.front());
    BOOST_TEST(std::fabs(OpenGL::winding_number(Vector3d(0.5, 0.5, 0), closed) + 1) < 1e-12);
    std::vector<Vector3d> clockwise(unit_square.rbegin(), unit_square.rend());
    BOOST_TEST(std::fabs(OpenGL::winding_number(Vector3d(0.5, 0.5, 0), clockwise) - 1) < 1e-12);
    BOOST_TEST(OpenGL::winding_number(Vector3d(0, 0, 0), {}) == 0.0);

    // The point lies 7 above the square: this test goes by x and y and ignores the height.
    BOOST_TEST(OpenGL::point_in_polygon(Vector3d(0.5, 0.5, 7), unit_square));
    BOOST_TEST(OpenGL::point_on_polygon(Vector3d(1, 1, 0), unit_square));
    BOOST_TEST(OpenGL::point_on_polygon(Vector3d(0.5, 0, 0), unit_square));
    BOOST_TEST(!OpenGL::point_on_polygon(Vector3d(0.5, 1e-3, 0), unit_square));
    BOOST_TEST(OpenGL::point_in_or_on_polygon(Vector3d(0, 0.5, 0), unit_square));
    BOOST_TEST(!OpenGL::point_in_or_on_polygon(Vector3d(1.5, 0.5, 0), unit_square));
}

BOOST_AUTO_TEST_CASE(closest_points) {
    // A segment of length 1e-5 is treated as a point and yields its first end. The second end
    // would miss the expected point by 1e-5, well beyond the 1e-9 of close.
    BOOST_TEST(close(
        OpenGL::closest_point_on_segment(Vector3d(5, 5, 5), Vector3d(1, 1, 1), Vector3d(1, 1, 1 + 1e-5)),
        Vector3d(1, 1, 1)));
    BOOST_TEST(
        close(OpenGL::closest_point_on_segment(Vector3d(0.3, 4, 0), Vector3d(0, 0, 0), Vector3d(1, 0, 0)),
              Vector3d(0.3, 0, 0)));
    Vector3d c1, c2;
    // Parallel lines have no single closest pair, so the first point of each is given. The
    // distance from c1 to c2 is then not that of the lines: it is the root of 26 here, and the
    // lines are 1 apart.
    OpenGL::closest_points_of_lines(Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(5, 1, 0),
                                    Vector3d(6, 1, 0), c1, c2);
    BOOST_TEST(close(c1, Vector3d(0, 0, 0)));
    BOOST_TEST(close(c2, Vector3d(5, 1, 0)));
    OpenGL::closest_points_of_lines(Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(3, -1, 2),
                                    Vector3d(3, 1, 2), c1, c2);
    BOOST_TEST(close(c1, Vector3d(3, 0, 0)));
    BOOST_TEST(close(c2, Vector3d(3, 0, 2)));
    // The same points as segments: x = 3 is held back to the end at x = 1.
    OpenGL::closest_points_of_segments(Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(3, -1, 2),
                                       Vector3d(3, 1, 2), c1, c2);
    BOOST_TEST(close(c1, Vector3d(1, 0, 0)));
    BOOST_TEST(close(c2, Vector3d(3, 0, 2)));

    const OpenGL::Vector3f up(0, 0, 1);
    auto on_plane = OpenGL::intersect_line_plane(Vector3d(2, 3, 1), Vector3d(2, 3, 5), up, Vector3d(0, 0, 1));
    BOOST_TEST(on_plane.found);
    BOOST_TEST(close(on_plane.point, Vector3d(2, 3, 1)));
    // From z = 5 to z = 4 the line reaches z = 1 after four times that length, so a hit need not
    // lie between the two points.
    auto hit = OpenGL::intersect_line_plane(Vector3d(2, 3, 5), Vector3d(2, 3, 4), up, Vector3d(0, 0, 1));
    BOOST_TEST(close(hit.point, Vector3d(2, 3, 1)));
    BOOST_TEST(
        !OpenGL::intersect_line_plane(Vector3d(0, 0, 5), Vector3d(1, 0, 5), up, Vector3d(0, 0, 1)).found);
}

BOOST_AUTO_TEST_CASE(segments_chain_into_closed_loops) {
    // Two squares, the second given in mixed directions with ends off by less than the tolerance.
    const std::vector<Vector3d> segments{
        Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(1, 1, 0),        Vector3d(1, 0, 0),
        Vector3d(1, 1, 0), Vector3d(0, 1, 0), Vector3d(0, 1, 0),        Vector3d(0, 0, 0),
        Vector3d(5, 5, 0), Vector3d(6, 5, 0), Vector3d(6, 5 + 4e-7, 0), Vector3d(6, 6, 0),
        Vector3d(5, 6, 0), Vector3d(6, 6, 0), Vector3d(5, 6, 0),        Vector3d(5, 5, 0)};
    std::vector<OpenGL::Point_Loop> loops;
    OpenGL::chain_segments_into_loops(segments, loops);
    BOOST_TEST_REQUIRE(loops.size() == 2u);
    for (const auto& loop : loops) {
        // Four corners and the first again. The copies 4e-7 apart at (6, 5) have merged into one
        // point.
        BOOST_TEST(loop.size() == 5u);
        BOOST_TEST(Vector3d::near_equal(loop.front(), loop.back()));
    }
}

BOOST_AUTO_TEST_CASE(long_outline_is_traced_as_one_loop) {
    std::vector<Vector3d> segments;
    constexpr int n = 2000;
    for (int i = 0; i < n; ++i) {
        // The end of one side and the start of the next come from the same expression and are
        // equal. At the last side b is 2 * pi, whose computed sine is not quite zero, so the loop
        // closes through the tolerance.
        const double a = 2 * pi * i / n, b = 2 * pi * (i + 1) / n;
        segments.push_back(Vector3d(100 * std::cos(a), 100 * std::sin(a), 0));
        segments.push_back(Vector3d(100 * std::cos(b), 100 * std::sin(b), 0));
    }
    std::vector<OpenGL::Point_Loop> loops;
    OpenGL::chain_segments_into_loops(segments, loops);
    BOOST_TEST_REQUIRE(loops.size() == 1u);
    BOOST_TEST(loops[0].size() == n + 1u);
}

namespace {

// Segments as pairs of the outlines given by their corners, each closed from its last corner to its
// first; `skip` leaves out the closing side.
std::vector<Vector3d> outline_pairs(const std::vector<std::vector<Vector3d>>& outlines, bool skip_last = false) {
    std::vector<Vector3d> pairs;
    for (const auto& corners : outlines)
        for (std::size_t i = 0; i + (skip_last ? 1 : 0) < corners.size(); ++i) {
            pairs.push_back(corners[i]);
            // The remainder leads from the last corner back to corner 0. With skip_last the loop
            // stops one side earlier and a square stays open.
            pairs.push_back(corners[(i + 1) % corners.size()]);
        }
    return pairs;
}

// Shoelace sum over x and y, positive for a counter-clockwise loop. The first point must be
// repeated at the end, as nothing wraps round here. For the unit square the terms are 0, 1, 1 and
// 0, so twice is 2 and the area 1.
double signed_area(const OpenGL::Point_Loop& loop) {
    double twice = 0;
    for (std::size_t i = 0; i + 1 < loop.size(); ++i)
        twice += loop[i].x * loop[i + 1].y - loop[i + 1].x * loop[i].y;
    return twice / 2;
}

struct Chain_Row {
    const char* name;
    std::vector<Vector3d> segments;
    std::size_t loops;
    std::size_t points; // of each loop, its first point repeated at the end
    double area;        // of all loops together
};
std::ostream& operator<<(std::ostream& os, const Chain_Row& r) {
    return os << r.name;
}

std::vector<Vector3d> with_rounding(std::vector<Vector3d> pairs) {
    // Each face has its own copy of a corner, off by up to 3e-5 as written in single precision.
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        // For the first four points e is 3e-5, 2e-5, -2e-5 and -3e-5. Points 1 and 2 are both the
        // corner (1, 0) and end up about 5.7e-5 apart. Such copies are joined but not merged, so
        // the row expects 9 points: two for each corner and the first again.
        const double e = (i % 3 == 0 ? 3e-5 : -2e-5) * (i % 2 == 0 ? 1 : -1);
        pairs[i] = pairs[i] + Vector3d(e, -e, 0);
    }
    return pairs;
}

std::vector<Vector3d> extended(std::vector<Vector3d> pairs, const std::vector<Vector3d>& more) {
    pairs.insert(pairs.end(), more.begin(), more.end());
    return pairs;
}

// Constants of one file are set up in the order they stand, so this one must follow unit_square
// and come before chain_rows.
const std::vector<Vector3d> square_pairs = outline_pairs({unit_square});
// Shares the corner (1, 1) with unit_square. Four segment ends meet there, and the chain must part
// into two loops, not one figure of eight.
const std::vector<Vector3d> shifted_square{Vector3d(1, 1, 0), Vector3d(2, 1, 0), Vector3d(2, 2, 0), Vector3d(1, 2, 0)};

// The spur ends freely at (3, 3) and must drop out without spoiling the square. The repeated side
// runs against the first one. The gap of 1e-3 stays open while the 5.7e-5 of the first row is
// joined, which brackets the joining tolerance.
const Chain_Row chain_rows[] = {
    {"corners off by single-precision rounding", with_rounding(square_pairs), 1, 9, 1.0},
    {"two squares touching in a corner", outline_pairs({unit_square, shifted_square}), 2, 5, 2.0},
    {"a square with a spur from a corner", extended(square_pairs, {Vector3d(1, 1, 0), Vector3d(3, 3, 0)}), 1,
     5, 1.0},
    {"a side repeated and one of no length",
     extended(square_pairs,
              {Vector3d(1, 0, 0), Vector3d(0, 0, 0), Vector3d(0, 1, 0), Vector3d(0, 1 + 1e-7, 0)}),
     1, 5, 1.0},
    {"an open outline", outline_pairs({unit_square}, true), 0, 0, 0.0},
    {"a gap wider than the tolerance",
     {Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(1, 0, 0), Vector3d(1, 1, 0), Vector3d(1, 1, 0),
      Vector3d(0, 1, 0), Vector3d(0, 1, 0), Vector3d(0, 1e-3, 0)},
     0,
     0,
     0.0},
};

} // namespace

BOOST_DATA_TEST_CASE(section_segments_chain_into_closed_simple_loops, bdata::make(chain_rows), row) {
    std::vector<OpenGL::Point_Loop> loops;
    OpenGL::chain_segments_into_loops(row.segments, loops);
    BOOST_TEST_REQUIRE(loops.size() == row.loops);
    double area = 0;
    for (const auto& loop : loops) {
        BOOST_TEST(loop.size() == row.points);
        BOOST_TEST(Vector3d::near_equal(loop.front(), loop.back()));
        // The sum takes sizes without sign, so this test does not depend on which way a loop runs.
        area += std::fabs(signed_area(loop));
    }
    BOOST_TEST(area == row.area, boost::test_tools::tolerance(1e-3));
}

BOOST_AUTO_TEST_CASE(loops_are_turned_the_way_their_directed_segments_run) {
    // A square with a square hole, the outline counter-clockwise and the hole clockwise.
    const std::vector<Vector3d> hole{Vector3d(0.25, 0.25, 0), Vector3d(0.25, 0.75, 0),
                                     Vector3d(0.75, 0.75, 0), Vector3d(0.75, 0.25, 0)};
    const std::vector<Vector3d> directed = outline_pairs({unit_square, hole});
    std::vector<OpenGL::Point_Loop> loops;
    OpenGL::chain_segments_into_loops(directed, loops);
    BOOST_TEST_REQUIRE(loops.size() == 2u);
    // If chaining followed the segments, the loops now run the wrong way, and the signed areas
    // come out right once orient_loops_along has turned them back.
    for (auto& loop : loops)
        std::reverse(loop.begin(), loop.end());
    BOOST_TEST(OpenGL::orient_loops_along(directed, loops));
    double outline = 0, opening = 0;
    for (const auto& loop : loops)
        (std::fabs(signed_area(loop)) > 0.5 ? outline : opening) = signed_area(loop);
    BOOST_TEST(outline == 1.0, boost::test_tools::tolerance(1e-9));
    BOOST_TEST(opening == -0.25, boost::test_tools::tolerance(1e-9));
    // Faces that disagree on their side give no clear way.
    std::vector<Vector3d> mixed = directed;
    // Turns the first two sides of the outline round. Two sides then speak for each direction, so
    // there is no majority and the result is false.
    std::swap(mixed[0], mixed[1]);
    std::swap(mixed[2], mixed[3]);
    BOOST_TEST(!OpenGL::orient_loops_along(mixed, loops));
}

BOOST_AUTO_TEST_SUITE_END()
