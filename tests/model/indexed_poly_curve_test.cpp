#include "geometry_test_support.h"

#include "model/core/ifc_model_globals.h"
#include "model/core/ifc_swept_disk.h"
#include "model/geometry/ifc_indexed_poly_curve.h"

#include "core/ifc_config.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cmath>
#include <sstream>
#include <string>

namespace {

const std::string three_points = "#1=IFCCARTESIANPOINTLIST2D(((0.,0.),(1.,0.),(1.,1.)),$);\n";

bool same(const OpenGL::Vector3d& p, double x, double y, double z = 0, double tolerance = 1e-9) {
    return std::fabs(p.x - x) < tolerance && std::fabs(p.y - y) < tolerance && std::fabs(p.z - z) < tolerance;
}

struct Curve_Row {
    const char* name;
    const char* points;
    const char* segments;
    int count;
};

std::ostream& operator<<(std::ostream& out, const Curve_Row& row) {
    return out << row.name;
}

const Curve_Row polyline_rows[] = {
    {"no segments", "((0.,0.),(1.,0.),(1.,1.))", "$", 3},
    {"one line index", "((0.,0.),(1.,0.),(1.,1.))", "(IFCLINEINDEX((1,2,3)))", 3},
    {"two line indexes", "((0.,0.),(1.,0.),(1.,1.))", "(IFCLINEINDEX((1,2)),IFCLINEINDEX((2,3)))", 3},
    // Arc points in a line are the straight stretch from the first to the last.
    {"collinear arc", "((0.,0.),(1.,0.),(2.,0.))", "(IFCARCINDEX((1,2,3)))", 2},
    {"collinear arc, middle beyond", "((2.,0.),(1.,0.),(1.5,0.))", "(IFCARCINDEX((1,2,3)))", 3},
    {"arc of four indexes", "((0.,0.),(1.,0.),(1.,1.),(0.,1.))", "(IFCARCINDEX((1,2,3,4)))", 4},
    {"index past the list", "((0.,0.),(1.,0.),(1.,1.))", "(IFCLINEINDEX((1,9,2,0,3)))", 3},
    {"arc with a missing point", "((0.,0.),(1.,0.),(1.,1.))", "(IFCARCINDEX((1,2,7)))", 0},
    // A closed round listed again right after itself retraces the first: it is walked once. An
    // open one, or a round followed by something else, is walked as listed.
    {"closed line listed three times", "((0.,0.),(1.,0.),(1.,1.),(0.,1.))",
     "(IFCLINEINDEX((1,2,3,4,1)),IFCLINEINDEX((1,2,3,4,1)),IFCLINEINDEX((1,2,3,4,1)))", 5},
    {"closed round of two segments listed twice", "((0.,0.),(1.,0.),(1.,1.),(0.,1.))",
     "(IFCLINEINDEX((1,2,3)),IFCLINEINDEX((3,4,1)),IFCLINEINDEX((1,2,3)),IFCLINEINDEX((3,4,1)))", 5},
    {"open line listed twice", "((0.,0.),(1.,0.),(1.,1.))", "(IFCLINEINDEX((1,2,3)),IFCLINEINDEX((1,2,3)))",
     5},
    {"closed round listed twice, then a line", "((0.,0.),(1.,0.),(1.,1.),(0.,1.))",
     "(IFCLINEINDEX((1,2,3,4,1)),IFCLINEINDEX((1,2,3,4,1)),IFCLINEINDEX((1,2)))", 10},
};

// A quarter disc of radius r at (x, y): a line out, the arc, a line back. Radii in model units:
// 10 m, 10 mm, 0.1 mm and 10 um in a file in metres, then 10 m, 10 mm and 0.1 mm in millimetres.
struct Quarter_Row {
    double radius;
    double x, y;
};

std::ostream& operator<<(std::ostream& out, const Quarter_Row& row) {
    return out << "radius " << row.radius << " at (" << row.x << ", " << row.y << ")";
}

const Quarter_Row quarter_rows[] = {
    {10, 0, 0},         {0.01, 0, 0},  {1e-4, 0, 0}, {1e-5, 0, 0}, {0.01, 250, -80},
    {1e-5, 1000, 1000}, {10000, 0, 0}, {10, 0, 0},   {0.1, 0, 0},  {10, 1e5, 2e5},
};

std::string coordinate(double v) {
    std::ostringstream out;
    out.precision(17);
    out << std::showpoint << v;
    return out.str();
}

double area_of(Ifc_Indexed_Poly_Curve& curve) {
    const int n = curve.point_count();
    // From the first point, so that the sum keeps the digits of a small disc far out.
    const OpenGL::Vector3d o = curve.point(0);
    double twice = 0;
    for (int i = 0; i < n; ++i) {
        const OpenGL::Vector3d p = curve.point(i) - o, q = curve.point((i + 1) % n) - o;
        twice += p.x * q.y - q.x * p.y;
    }
    return twice / 2;
}

} // namespace

BOOST_AUTO_TEST_SUITE(indexed_poly_curve)

// The arc's size decides whether its three points bend, not a fixed length: a small arc in
// metres used to be left out, the disc becoming a triangle.
BOOST_DATA_TEST_CASE(quarter_disc_keeps_its_arc_at_any_size, boost::unit_test::data::make(quarter_rows),
                     row) {
    const double r = row.radius, c = std::sqrt(0.5) * r;
    const auto at = [&](double dx, double dy) {
        return "(" + coordinate(row.x + dx) + "," + coordinate(row.y + dy) + ")";
    };
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCCARTESIANPOINTLIST2D((" + at(0, 0) + "," + at(r, 0) + "," + at(c, c) +
                             "," + at(0, r) +
                             "),$);\n#2=IFCINDEXEDPOLYCURVE(#1,(IFCLINEINDEX((1,2)),IFCARCINDEX((2,3,4)),"
                             "IFCLINEINDEX((4,1))),.F.);\n") == 0);
    auto* curve = model.get<Ifc_Indexed_Poly_Curve>(2);
    BOOST_REQUIRE(curve != nullptr);
    // 72 steps a turn: 18 on the quarter, whose chords keep all but 0.13 % of the area.
    BOOST_TEST(curve->point_count() >= 20);
    const double area = area_of(*curve), exact = OpenGL::pi / 4 * r * r;
    BOOST_TEST(std::fabs(area - exact) < 0.005 * exact, area << " for " << exact);
}

BOOST_DATA_TEST_CASE(polyline_segments_give_each_point_once, boost::unit_test::data::make(polyline_rows),
                     row) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(std::string("#1=IFCCARTESIANPOINTLIST2D(") + row.points + ",$);\n" +
                             "#2=IFCINDEXEDPOLYCURVE(#1," + row.segments + ",.F.);\n") == 0);
    auto* curve = model.get<Ifc_Indexed_Poly_Curve>(2);
    BOOST_REQUIRE(curve != nullptr);
    BOOST_TEST(curve->point_count() == row.count);
    if (row.count == 3) BOOST_TEST(same(curve->point(1), 1, 0));
    BOOST_TEST(same(curve->point(99), 0, 0));
}

BOOST_AUTO_TEST_CASE(arc_index_turns_from_the_first_point_through_the_second) {
    for (const char* points : {"((1.,0.),(0.,1.),(-1.,0.))", "((-1.,0.),(0.,1.),(1.,0.))"}) {
        Model_Fixture model;
        BOOST_REQUIRE(model.load(std::string("#1=IFCCARTESIANPOINTLIST2D(") + points +
                                 ",$);\n#2=IFCINDEXEDPOLYCURVE(#1,(IFCARCINDEX((1,2,3))),.F.);\n") == 0);
        auto* curve = model.get<Ifc_Indexed_Poly_Curve>(2);
        BOOST_REQUIRE(curve != nullptr);
        const int n = curve->point_count();
        // 72 steps per turn: the half circle has 36 steps between its ends.
        BOOST_TEST(n >= 37);
        BOOST_TEST(n <= 38);
        const double x0 = points[2] == '1' ? 1 : -1;
        BOOST_TEST(same(curve->point(0), x0, 0));
        BOOST_TEST(same(curve->point(n - 1), -x0, 0, 0, 1e-9));
        for (int i = 0; i < n; ++i) {
            const OpenGL::Vector3d p = curve->point(i);
            BOOST_TEST(std::fabs(std::hypot(p.x, p.y) - 1) < 1e-9);
            BOOST_TEST(p.y >= -1e-9);
        }
    }
}

// (1, 0) through (0, 1) to (0, -1) turns three quarters counter-clockwise, past
// (-1, 0), and never takes the short way through the fourth quadrant.
BOOST_AUTO_TEST_CASE(arc_turning_more_than_half_a_turn_follows_its_own_sweep) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCCARTESIANPOINTLIST2D(((1.,0.),(0.,1.),(0.,-1.)),$);\n"
                             "#2=IFCINDEXEDPOLYCURVE(#1,(IFCARCINDEX((1,2,3))),.F.);\n") == 0);
    auto* curve = model.get<Ifc_Indexed_Poly_Curve>(2);
    BOOST_REQUIRE(curve != nullptr);
    const int n = curve->point_count();
    // 72 steps per turn: 54 between the ends.
    BOOST_TEST(n >= 55);
    BOOST_TEST(n <= 56);
    BOOST_TEST(same(curve->point(n - 1), 0, -1, 0, 1e-9));
    bool passes_west = false;
    for (int i = 0; i < n; ++i) {
        const OpenGL::Vector3d p = curve->point(i);
        BOOST_TEST(std::fabs(std::hypot(p.x, p.y) - 1) < 1e-9);
        BOOST_TEST(!(p.x > 1e-9 && p.y < -1e-9));
        passes_west = passes_west || p.x < -0.999;
    }
    BOOST_TEST(passes_west);
}

BOOST_AUTO_TEST_CASE(distance_walk_along_the_points_stops_on_the_last_leg) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(three_points + "#2=IFCINDEXEDPOLYCURVE(#1,$,.F.);\n") == 0);
    auto* curve = model.get<Ifc_Indexed_Poly_Curve>(2);
    BOOST_REQUIRE(curve != nullptr);
    OpenGL::Vector3d p;
    BOOST_TEST(curve->point_at_distance(0.5, p));
    BOOST_TEST(same(p, 0.5, 0));
    BOOST_TEST(!curve->point_at_distance(1.5, p));
    BOOST_TEST(same(p, 1, 0.5));
    BOOST_TEST(curve->next_step_length(0.25) == 0.75);
    BOOST_TEST(curve->next_step_length(2.5) == DBL_MAX);
    Dptr_vct<double> stations;
    stations.add(0.5);
    stations.add(7.0);
    curve->discretize_at_stations(stations);
    BOOST_REQUIRE(curve->stations().count() == 4u);
    BOOST_TEST(curve->stations()[1] == 0.5);
    BOOST_TEST(curve->stations()[3] == 2.0);
    BOOST_TEST(stations[1] == 2.0);
}

BOOST_AUTO_TEST_CASE(points_are_walked_again_when_the_trim_count_changes) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(three_points + "#2=IFCINDEXEDPOLYCURVE(#1,(IFCLINEINDEX((1,2,3))),.F.);\n") ==
                  0);
    auto* curve = model.get<Ifc_Indexed_Poly_Curve>(2);
    BOOST_REQUIRE(curve != nullptr);
    BOOST_TEST(curve->point_count() == 3);
    const int32_t saved = trim_segment_count;
    trim_segment_count = 16;
    BOOST_TEST(curve->point_count() == 3);
    trim_segment_count = saved;
}

// The points of an arc follow revolve_segments only when a trim-count change
// makes the curve walk its segments again.
BOOST_AUTO_TEST_CASE(arc_points_follow_revolve_segments_only_after_a_trim_count_change) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCCARTESIANPOINTLIST2D(((1.,0.),(0.,1.),(-1.,0.)),$);\n"
                             "#2=IFCINDEXEDPOLYCURVE(#1,(IFCARCINDEX((1,2,3))),.F.);\n") == 0);
    auto* curve = model.get<Ifc_Indexed_Poly_Curve>(2);
    BOOST_REQUIRE(curve != nullptr);
    const int fine = curve->point_count();
    Ifc_Config config{UnicodeString()};
    config.geometry_default_element.revolve_segments = 36;
    Ifc_Config* previous = main_config;
    main_config = &config;
    const int unchanged = curve->point_count();
    const int32_t saved = trim_segment_count;
    trim_segment_count = saved + 1;
    const int coarse = curve->point_count();
    trim_segment_count = saved;
    main_config = previous;
    BOOST_TEST(unchanged == fine);
    BOOST_TEST(coarse < fine);
    BOOST_TEST(coarse >= 19);
    BOOST_TEST(coarse <= 20);
}

// A disk swept along arc points that lie in a line is a straight tube, not nothing.
BOOST_AUTO_TEST_CASE(disk_along_a_collinear_arc_is_a_straight_tube) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(0.,0.,1.),(0.,0.,2.)),$);\n"
                             "#2=IFCINDEXEDPOLYCURVE(#1,(IFCARCINDEX((1,2,3))),.F.);\n"
                             "#3=IFCSWEPTDISKSOLID(#2,0.1,$,$,$);\n") == 0);
    auto* tube = model.get<Ifc_Swept_Disk_Solid>(3);
    BOOST_REQUIRE(tube != nullptr);
    tube->build_mesh();
    BOOST_TEST(tube->mesh().face_count > 0u);
    OpenGL::Vector3d low, high;
    BOOST_REQUIRE(tube->mesh().get_bounds(low, high));
    BOOST_TEST(std::fabs(low.z) < 1e-6);
    BOOST_TEST(std::fabs(high.z - 2) < 1e-6);
}

// A disk swept along a closed ring whose segments are listed 60 times makes the tube of one round.
BOOST_AUTO_TEST_CASE(disk_along_a_ring_listed_again_is_swept_once) {
    const auto tube_triangles = [](int listings) {
        std::string segments;
        for (int i = 0; i < listings; ++i)
            segments += std::string(i == 0 ? "" : ",") + "IFCLINEINDEX((1,2,3)),IFCARCINDEX((3,4,1))";
        Model_Fixture model;
        BOOST_REQUIRE(
            model.load("#1=IFCCARTESIANPOINTLIST3D(((1.,0.,0.),(0.,1.,0.),(-1.,0.,0.),(0.,-1.,0.)),$);\n"
                       "#2=IFCINDEXEDPOLYCURVE(#1,(" +
                       segments + "),$);\n#3=IFCSWEPTDISKSOLID(#2,0.1,$,$,$);\n") == 0);
        auto* tube = model.get<Ifc_Swept_Disk_Solid>(3);
        BOOST_REQUIRE(tube != nullptr);
        tube->build_mesh();
        return tube->mesh().face_count;
    };
    const uint32_t once = tube_triangles(1);
    BOOST_TEST(once > 0u);
    BOOST_TEST(tube_triangles(60) == once);
}

BOOST_AUTO_TEST_CASE(reinforcing_stirrup_curve_has_finite_points) {
    Model_Fixture model;
    BOOST_REQUIRE(load_sample(model, "buildingSMART-IFC4.3.x-sample-models/reinforcing-stirrup.ifc") == 0);
    auto* curve = model.get<Ifc_Indexed_Poly_Curve>(205);
    BOOST_REQUIRE(curve != nullptr);
    const int n = curve->point_count();
    BOOST_TEST(n > 20);
    for (int i = 0; i < n; ++i) {
        const OpenGL::Vector3d p = curve->point(i);
        BOOST_TEST((std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)));
    }
    // The stirrup is a disk swept along the curve: a closed tube without a colour
    // of its own (the file styles nothing).
    auto* stirrup = model.get<Ifc_Swept_Disk_Solid>(206);
    BOOST_REQUIRE(stirrup != nullptr);
    stirrup->build_mesh();
    BOOST_TEST(stirrup->mesh().face_count > 0u);
    BOOST_TEST(unpaired_edges(stirrup->mesh(), 1e-6) == 0);
    BOOST_TEST(!stirrup->explicit_colour.set);
}

BOOST_AUTO_TEST_SUITE_END()
