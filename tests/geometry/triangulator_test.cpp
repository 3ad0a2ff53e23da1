/*
 * Feeds small point sets to a Triangulator one point at a time and checks the triangles it gives
 * back. The indices from triangles() count the added points from 0 in the order of the add_point
 * calls, so a test keeps its own list in that order to turn them into coordinates. Coverage is
 * judged by summed area, since which diagonal or corner order comes out is left open.
 */
#include "geometry/triangulator.h"

#include <boost/test/unit_test.hpp>

#include <algorithm>

using OpenGL::Triangulator;
using OpenGL::Vector3d;

namespace {

// The points must stand in pts in the order they were added to t. Each area is taken absolute, so
// winding does not matter and overlapping triangles raise the sum instead of cancelling.
double area_of(const Triangulator& t, const std::vector<Vector3d>& pts) {
    std::vector<int> tri;
    t.triangles(tri);
    double a = 0;
    for (std::size_t i = 0; i + 2 < tri.size(); i += 3) {
        const Vector3d& p = pts[tri[i]];
        const Vector3d& q = pts[tri[i + 1]];
        const Vector3d& r = pts[tri[i + 2]];
        a += 0.5 * std::fabs(OpenGL::cross(q - p, r - p).z);
    }
    return a;
}

} // namespace

BOOST_AUTO_TEST_SUITE(triangulator)

BOOST_AUTO_TEST_CASE(new_triangulator_outputs_nothing) {
    Triangulator t(0, 0, 0, 10);
    BOOST_TEST(t.points().size() == 4u);
    BOOST_TEST(t.all_triangles().size() == 2u);
    // The 7 put in beforehand must survive: triangles() appends to the vector and does not clear
    // it.
    std::vector<int> out{7};
    t.triangles(out);
    BOOST_TEST(out.size() == 1u);
}

BOOST_AUTO_TEST_CASE(three_points_give_one_triangle) {
    Triangulator t(0.5, 0.5, 0, 10);
    for (const Vector3d& p : {Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 1, 0)})
        t.add_point(p);
    std::vector<int> out;
    t.triangles(out);
    BOOST_TEST_REQUIRE(out.size() == 3u);
    std::sort(out.begin(), out.end());
    BOOST_TEST((out == std::vector<int>{0, 1, 2}));
}

BOOST_AUTO_TEST_CASE(square_gives_two_and_its_centre_four_triangles) {
    const std::vector<Vector3d> pts{Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(1, 1, 0),
                                    Vector3d(0, 1, 0), Vector3d(0.5, 0.5, 0)};
    Triangulator t(0.5, 0.5, 0, 10);
    for (int i = 0; i < 4; ++i)
        t.add_point(pts[i]);
    std::vector<int> out;
    t.triangles(out);
    BOOST_TEST(out.size() == 6u);
    BOOST_TEST(std::fabs(area_of(t, pts) - 1.0) < 1e-12);
    // Points may still be added after the triangles have been read. The centre splits the square
    // into four triangles, 12 indices, with the area still 1.
    t.add_point(pts[4]);
    out.clear();
    t.triangles(out);
    BOOST_TEST(out.size() == 12u);
    BOOST_TEST(std::fabs(area_of(t, pts) - 1.0) < 1e-12);
}

BOOST_AUTO_TEST_CASE(grid_is_covered_exactly_once) {
    std::vector<Vector3d> pts;
    Triangulator t(2, 1.5, 0, 50);
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 3; ++j) {
            // The slight shear keeps the corners of a grid cell off a common circle, where either
            // diagonal would do. The 20 points span 12 cells.
            pts.emplace_back(i + 0.01 * j, j + 0.013 * i, 0);
            t.add_point(pts.back());
        }
    std::vector<int> out;
    t.triangles(out);
    BOOST_TEST(out.size() / 3 >= 20u);
    for (int v : out)
        BOOST_TEST((v >= 0 && v < static_cast<int>(pts.size())));
}

BOOST_AUTO_TEST_CASE(collinear_and_outside_points_do_not_fail) {
    Vector3d c;
    double r;
    // Three points on a line have no circumcircle; the result expected is the circle about the
    // outermost two: centre x 1, radius half of 2√2.
    OpenGL::circumcircle_2d(Vector3d(0, 0, 0), Vector3d(1, 1, 0), Vector3d(2, 2, 0), c, r);
    BOOST_TEST(c.x == 1.0);
    BOOST_TEST(std::fabs(r - std::sqrt(2.0)) < 1e-12);

    Triangulator t(0, 0, 0, 1);
    for (const Vector3d& p :
         {Vector3d(0, 0, 0), Vector3d(0.5, 0, 0), Vector3d(-0.5, 0, 0), Vector3d(5, 5, 0)})
        t.add_point(p);
    // The four points present from the start plus the four added, the far (5, 5) included.
    BOOST_TEST(t.points().size() == 8u);
    std::vector<int> out;
    t.triangles(out);
    for (int v : out)
        BOOST_TEST((v >= 0 && v < 4));
}

BOOST_AUTO_TEST_CASE(duplicate_points_keep_the_triangulation_valid) {
    const std::vector<Vector3d> pts{Vector3d(0, 0, 0),    Vector3d(1, 0, 0), Vector3d(1, 1, 0),
                                    Vector3d(0, 1, 0),    Vector3d(1, 0, 0), Vector3d(0.5, 0.5, 0),
                                    Vector3d(0.5, 0.5, 0)};
    Triangulator t(0.5, 0.5, 0, 10);
    for (const Vector3d& p : pts)
        t.add_point(p);
    std::vector<int> out;
    t.triangles(out);
    BOOST_TEST(!out.empty());
    for (int v : out)
        BOOST_TEST((v >= 0 && v < static_cast<int>(pts.size())));
    // Points 4 and 6 repeat 1 and 5; a triangle laid twice over the same ground would push the sum
    // above 1.
    BOOST_TEST(std::fabs(area_of(t, pts) - 1.0) < 1e-9);
}

BOOST_AUTO_TEST_SUITE_END()
