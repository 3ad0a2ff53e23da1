/*
 * Loads short IFC4X1 and IFC4X3 texts and checks the numbers that alignment geometry gives for
 * them: points along lines, arcs and transitions, stations, elevations, and the lines that are
 * drawn. Rows of inputs and expected values feed the data-driven cases, and most other cases hold
 * one special input such as a zero radius, a zero length or a huge distance. Small text builders
 * wrap a segment into a complete alignment curve under fixed entity numbers, which the cases then
 * use to fetch the loaded objects. Angles are read through a global factor, so the fixture sets it
 * before a load and sets it again on leaving. Lookups that can fail are checked twice, for the
 * failure they return and for an output left as it was.
 */
#include "model_test_support.h"

#include "model/core/ifc_model_globals.h"
#include "model/geometry/ifc_alignment_layouts.h"
#include "model/geometry/ifc_alignment_segments.h"
#include "model/geometry/ifc_alignments.h"
#include "model/geometry/ifc_spirals.h"
#include "model/product/render_record.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <numbers>
#include <ostream>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

constexpr double pi = std::numbers::pi;

// Angles of the fixtures are in degrees unless a test says otherwise.
struct Degree_Model : Model_Fixture {
    // The factor is a global that other fixtures change, so it is set here rather than taken as
    // found; a direction of 90 in a text then means a quarter turn.
    Degree_Model() { plane_angle_factor = degrees_to_radians; }
    ~Degree_Model() { plane_angle_factor = degrees_to_radians; }
    Degree_Model(const Degree_Model&) = delete;
    Degree_Model& operator=(const Degree_Model&) = delete;
};

// Copies the stations into a standard vector, which can be compared as a whole with a row's
// expected list.
std::vector<double> stations_of(const Ifc_Alignment_Curve& curve) {
    return std::vector<double>(curve.stations().begin(), curve.stations().end());
}

// Tests the axes one by one, so a point may be off by the tolerance on all three at once. A NaN
// coordinate fails every comparison and so never counts as near.
bool near(const OpenGL::Vector3d& p, double x, double y, double z, double tolerance = 1e-9) {
    return std::fabs(p.x - x) <= tolerance && std::fabs(p.y - y) <= tolerance &&
           std::fabs(p.z - z) <= tolerance;
}

// An IFC4X1 alignment curve over one horizontal segment given as its curve geometry.
std::string one_segment_curve(const std::string& geometry, const std::string& vertical = "$") {
    // The numbers are fixed: #1 is the origin, #2 the geometry, #3 its segment, #4 the horizontal
    // and #5 the curve. Cases fetch 2 and 5 by number, and text they add must use other numbers.
    // The vertical is either $ for none or a reference such as #10, whose entity the caller
    // appends.
    return "#1=IFCCARTESIANPOINT((0.,0.));\n#2=" + geometry +
           ";\n#3=IFCALIGNMENT2DHORIZONTALSEGMENT(.F.,$,$,#2);\n"
           "#4=IFCALIGNMENT2DHORIZONTAL(0.,(#3));\n#5=IFCALIGNMENTCURVE(#4," +
           vertical + ",$);\n";
}

// A one-segment IFC4X1 alignment curve whose transition segment (#2) starts at (10, 20).
Ifc_Transition_Curve_Segment2D* load_transition_at_10_20(Degree_Model& model, const std::string& segment) {
    // The segment text must name #9 as its start point, since #1 stays at the origin. A start away
    // from the origin shows whether the offset is added. A failed load gives null, which the
    // callers turn into a stop with BOOST_REQUIRE.
    if (model.load("#9=IFCCARTESIANPOINT((10.,20.));\n" + one_segment_curve(segment), "IFC4X1") != 0)
        return nullptr;
    return model.get<Ifc_Transition_Curve_Segment2D>(2);
}

} // namespace

BOOST_AUTO_TEST_SUITE(alignments)

struct Line_Row {
    // Written into the text as it stands; the fixture's factor makes it degrees.
    double direction_degrees;
    double length;
    // Distance from the start of the segment at which the point is asked for; x and y are the
    // point expected there.
    double at;
    double x;
    double y;
};
// Boost.Test prints the row of a failing data-driven case, so a row type needs a stream operator.
std::ostream& operator<<(std::ostream& out, const Line_Row& r) {
    return out << "direction " << r.direction_degrees << " length " << r.length << " at " << r.at;
}
// The start is (10, 5). Heading 90 degrees, 5 along gives (10, 10) and the full 20 gives (10, 25).
// At 45 degrees, 10 along adds 10 * cos 45 = 5 * sqrt(2) to both x and y.
const Line_Row line_rows[] = {{90, 20, 5, 10, 10},
                              {90, 20, 20, 10, 25},
                              {0, 100, 100, 110, 5},
                              {45, 10, 10, 10 + 5 * std::sqrt(2.0), 5 + 5 * std::sqrt(2.0)}};

BOOST_DATA_TEST_CASE(line_segment_ends_at_start_plus_length_times_direction, bdata::make(line_rows), row) {
    Degree_Model model;
    // std::to_string writes six decimals, which holds these directions and lengths exactly, so the
    // tolerance can stay at 1e-9.
    const std::string geometry = "IFCLINESEGMENT2D(#9," + std::to_string(row.direction_degrees) + "," +
                                 std::to_string(row.length) + ")";
    BOOST_REQUIRE_EQUAL(
        model.load("#9=IFCCARTESIANPOINT((10.,5.));\n" + one_segment_curve(geometry), "IFC4X1"), 0);
    auto* line = model.get<Ifc_Line_Segment2D>(2);
    BOOST_REQUIRE(line != nullptr);
    OpenGL::Vector3d p;
    BOOST_TEST(line->position_at(row.at, p));
    BOOST_TEST(near(p, row.x, row.y, 0, 1e-9));
    // A straight segment needs just its two ends in the mesh, and the first must be the start
    // point itself.
    line->build_mesh();
    BOOST_TEST_REQUIRE(line->points.count() == 2u);
    BOOST_TEST(near(line->points[0], 10, 5, 0));
}

struct Arc_Row {
    bool ccw;
    double end_x;
    double end_y;
};
std::ostream& operator<<(std::ostream& out, const Arc_Row& r) {
    return out << (r.ccw ? "counter-clockwise" : "clockwise");
}
// Radius 100 heading +x: turning left, the centre is (0, 100) and a quarter turn ends at (100,
// 100); turning right mirrors y.
const Arc_Row arc_rows[] = {{true, 100, 100}, {false, 100, -100}};

// A circular arc of radius R and length L turns the direction by L / R: a quarter
// circle from the origin heading +x ends one radius across and one radius up or down.
BOOST_DATA_TEST_CASE(circular_arc_turns_by_length_over_radius, bdata::make(arc_rows), row) {
    Degree_Model model;
    // The length 157.07963267... is rounded to 157.079633 in the text, about 3E-7 too long. That
    // is why the end points below are compared within 1e-6 and not 1e-9.
    const std::string geometry = "IFCCIRCULARARCSEGMENT2D(#1,0.," + std::to_string(100 * pi / 2) + ",100.," +
                                 (row.ccw ? ".T." : ".F.") + ")";
    BOOST_REQUIRE_EQUAL(model.load(one_segment_curve(geometry), "IFC4X1"), 0);
    auto* arc = model.get<Ifc_Circular_Arc_Segment2D>(2);
    BOOST_REQUIRE(arc != nullptr);
    OpenGL::Vector3d end;
    BOOST_TEST(arc->position_at(arc->segment_length, end));
    BOOST_TEST(near(end, row.end_x, row.end_y, 0, 1e-6));
    // The direction at the end, from two close points, is turned by a quarter turn.
    OpenGL::Vector3d before;
    // The chord over the last 1e-4 lags the true end direction by half the angle it spans, 1e-4 /
    // 100 / 2 = 5e-7 radians, well inside the 1e-4 allowed.
    arc->position_at(arc->segment_length - 1e-4, before);
    const double heading = std::atan2(end.y - before.y, end.x - before.x);
    BOOST_TEST(std::fabs(heading - (row.ccw ? pi / 2 : -pi / 2)) < 1e-4);
    arc->build_mesh();
    // A polyline of n pieces has n + 1 points. The count comes from the setting in force, so a
    // change of that setting does not break the test.
    BOOST_TEST(arc->points.count() == static_cast<uint32_t>(arc_segment_count() + 1));
    BOOST_TEST(near(arc->points[arc->points.count() - 1], row.end_x, row.end_y, 0, 1e-6));
}

BOOST_AUTO_TEST_CASE(arc_of_radius_zero_has_no_position_but_a_point_list) {
    Degree_Model model;
    BOOST_REQUIRE_EQUAL(model.load(one_segment_curve("IFCCIRCULARARCSEGMENT2D(#1,0.,10.,0.,.T.)"), "IFC4X1"),
                        0);
    auto* arc = model.get<Ifc_Circular_Arc_Segment2D>(2);
    BOOST_REQUIRE(arc != nullptr);
    // The sevens are a marker: no correct answer lies there, so finding them afterwards shows that
    // the failed call wrote nothing.
    OpenGL::Vector3d p(7, 7, 7);
    BOOST_TEST(!arc->position_at(1, p));
    BOOST_TEST(near(p, 7, 7, 7));
    // The mesh does not depend on position_at succeeding: a zero radius still has to leave more
    // than one point for drawing.
    arc->build_mesh();
    BOOST_TEST(arc->points.count() > 1u);
}

struct Walk_Row {
    const char* name;
    const char* geometry;
    // The distances the walk must visit, both ends included.
    std::vector<double> stations;
};
std::ostream& operator<<(std::ostream& out, const Walk_Row& r) {
    return out << r.name;
}
// A line needs only its two ends, while the arc of 80 with radius 200 is visited every 10, which
// makes nine stations.
const Walk_Row walk_rows[] = {
    {"line of 100", "IFCLINESEGMENT2D(#1,0.,100.)", {0, 100}},
    {"arc of 80", "IFCCIRCULARARCSEGMENT2D(#1,0.,80.,200.,.T.)", {0, 10, 20, 30, 40, 50, 60, 70, 80}},
};

BOOST_DATA_TEST_CASE(station_walk_visits_the_steps_of_the_segment_kind, bdata::make(walk_rows), row) {
    Degree_Model model;
    BOOST_REQUIRE_EQUAL(model.load(one_segment_curve(row.geometry), "IFC4X1"), 0);
    auto* curve = model.get<Ifc_Alignment_Curve>(5);
    BOOST_REQUIRE(curve != nullptr);
    curve->discretize();
    const std::vector<double> got = stations_of(*curve);
    BOOST_TEST_REQUIRE(got.size() == row.stations.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        BOOST_TEST(std::fabs(got[i] - row.stations[i]) < 1e-9);
    // One plan point belongs to each station. Without a vertical layout there are no heights, so
    // the list of points in space must stay empty.
    BOOST_TEST(curve->plan_points().count() == got.size());
    BOOST_TEST(curve->space_points().count() == 0u);
}

// Callers that hold the axis as a plain curve reach the walk through the curve's
// own geometry operation; a second call keeps the stations already sampled.
BOOST_AUTO_TEST_CASE(construct_geometry_walks_the_stations_once) {
    Degree_Model model;
    BOOST_REQUIRE_EQUAL(
        model.load(one_segment_curve("IFCCIRCULARARCSEGMENT2D(#1,0.,80.,200.,.T.)"), "IFC4X1"), 0);
    auto* curve = model.get<Ifc_Alignment_Curve>(5);
    BOOST_REQUIRE(curve != nullptr);
    // The calls go through a reference to the base class, so the test fails if the alignment curve
    // does not override the operation.
    Ifc_Curve& plain = *curve;
    plain.construct_geometry();
    BOOST_TEST_REQUIRE(curve->stations().count() == 9u);
    BOOST_TEST(curve->plan_points().count() == 9u);
    BOOST_TEST(std::fabs(curve->stations()[8] - 80) < 1e-9);
    // The station 1000 lies beyond the curve's 80 and serves as a marker. A fresh walk would not
    // produce it, so a count of 9 + 1 = 10 after the next calls shows that the list was kept.
    curve->station_lists().stations.add(1000);
    plain.construct_geometry();
    BOOST_TEST(curve->stations().count() == 10u);
    plain.build_points();
    BOOST_TEST(curve->stations().count() == 10u);
}

BOOST_AUTO_TEST_CASE(transition_then_line_steps_in_tenths_then_the_whole_line) {
    Degree_Model model;
    // The line is given a start at (35, 0), although a transition to radius 200 has drifted about
    // 35 * 35 / (6 * 200) = 1 sideways by its end. Only distances are checked here, and they come
    // from the segment lengths.
    BOOST_REQUIRE_EQUAL(
        model.load("#1=IFCCARTESIANPOINT((0.,0.));\n"
                   "#2=IFCTRANSITIONCURVESEGMENT2D(#1,0.,35.,0.,200.,.T.,.T.,.CLOTHOIDCURVE.);\n"
                   "#3=IFCALIGNMENT2DHORIZONTALSEGMENT(.F.,$,$,#2);\n"
                   "#6=IFCCARTESIANPOINT((35.,0.));\n#7=IFCLINESEGMENT2D(#6,0.,50.);\n"
                   "#8=IFCALIGNMENT2DHORIZONTALSEGMENT(.F.,$,$,#7);\n"
                   "#4=IFCALIGNMENT2DHORIZONTAL(0.,(#3,#8));\n#5=IFCALIGNMENTCURVE(#4,$,$);\n",
                   "IFC4X1"),
        0);
    auto* curve = model.get<Ifc_Alignment_Curve>(5);
    BOOST_REQUIRE(curve != nullptr);
    curve->discretize();
    const std::vector<double> got = stations_of(*curve);
    BOOST_TEST_REQUIRE(got.size() == 12u);
    // The transition of 35 is cut into ten steps of 3.5, giving stations 0 to 35 at indices 0 to
    // 10. The line then adds a single step of 50, so the last station is 35 + 50 = 85.
    for (int i = 0; i <= 10; ++i)
        BOOST_TEST(std::fabs(got[static_cast<std::size_t>(i)] - 3.5 * i) < 1e-9);
    BOOST_TEST(std::fabs(got[11] - 85) < 1e-9);
}

BOOST_AUTO_TEST_CASE(vertical_boundaries_are_stations_and_give_elevations) {
    Degree_Model model;
    // The first vertical segment climbs from 10 at 0.02 over 12.3, reaching 10 + 0.246 = 10.246,
    // where the second runs level for 87.7 up to 100. The horizontal line alone would give only
    // the stations 0 and 100, so 12.3 can come only from the vertical layout.
    BOOST_REQUIRE_EQUAL(model.load(one_segment_curve("IFCLINESEGMENT2D(#1,0.,100.)", "#10") +
                                       "#11=IFCALIGNMENT2DVERSEGLINE(.F.,$,$,0.,12.3,10.,0.02);\n"
                                       "#12=IFCALIGNMENT2DVERSEGLINE(.F.,$,$,12.3,87.7,10.246,0.);\n"
                                       "#10=IFCALIGNMENT2DVERTICAL((#11,#12));\n",
                                   "IFC4X1"),
                        0);
    auto* curve = model.get<Ifc_Alignment_Curve>(5);
    BOOST_REQUIRE(curve != nullptr);
    curve->discretize();
    const std::vector<double> got = stations_of(*curve);
    BOOST_TEST_REQUIRE(got.size() == 3u);
    BOOST_TEST(std::fabs(got[1] - 12.3) < 1e-9);
    BOOST_TEST(std::fabs(got[2] - 100) < 1e-9);
    BOOST_TEST_REQUIRE(curve->space_points().count() == 3u);
    BOOST_TEST(std::fabs(curve->space_points()[0].z - 10) < 1e-9);
    BOOST_TEST(std::fabs(curve->space_points()[2].z - 10.246) < 1e-9);
}

struct Required_Row {
    // In the order they are handed over, which may be unsorted.
    std::vector<double> required;
    std::vector<double> stations;
};
std::ostream& operator<<(std::ostream& out, const Required_Row& r) {
    out << "required";
    for (double d : r.required)
        out << ' ' << d;
    return out;
}
// With 50 before 30, the walk has passed 30 when it gets to it and leaves it out; in rising order
// both are kept. Stations only 0.0005 from an end of the line add nothing, which avoids tiny steps
// beside 0 and 100.
const Required_Row required_rows[] = {
    {{50, 30}, {0, 50, 100}}, {{30, 50}, {0, 30, 50, 100}}, {{0.0005, 99.9995}, {0, 100}}};

BOOST_DATA_TEST_CASE(required_stations_are_looked_at_in_list_order, bdata::make(required_rows), row) {
    Degree_Model model;
    BOOST_REQUIRE_EQUAL(model.load(one_segment_curve("IFCLINESEGMENT2D(#1,0.,100.)"), "IFC4X1"), 0);
    auto* curve = model.get<Ifc_Alignment_Curve>(5);
    BOOST_REQUIRE(curve != nullptr);
    Dptr_vct<double> required;
    for (double d : row.required)
        required.add(d);
    curve->discretize_at_stations(required);
    // An exact comparison, element by element: the expected stations are whole numbers that must
    // come through unchanged.
    BOOST_TEST(stations_of(*curve) == row.stations, boost::test_tools::per_element());
}

// Far along, a small vertical step no longer changes the distance (1e17 + 0.0625
// is 1e17): without a cap the walk would never end.
BOOST_AUTO_TEST_CASE(station_walk_stops_at_its_cap) {
    Degree_Model model;
    // The parabola starts at 1E17, where neighbouring doubles are 16 apart, so a small step added
    // there is rounded away. The horizontal line runs on to 2E17, so the walk cannot end by
    // reaching the end of the curve.
    BOOST_REQUIRE_EQUAL(
        model.load(one_segment_curve("IFCLINESEGMENT2D(#1,0.,2.E17)", "#10") +
                       "#11=IFCALIGNMENT2DVERSEGPARABOLICARC(.F.,$,$,1.E17,1.,0.,0.,1000.,.F.);\n"
                       "#10=IFCALIGNMENT2DVERTICAL((#11));\n",
                   "IFC4X1"),
        0);
    auto* curve = model.get<Ifc_Alignment_Curve>(5);
    BOOST_REQUIRE(curve != nullptr);
    curve->discretize();
    // Equality rather than an upper limit: a smaller count would mean the walk had ended for
    // another reason and the cap was not tried.
    BOOST_TEST(curve->stations().count() == max_alignment_stations);
}

struct Elevation_Row {
    const char* segment;
    // Measured along the alignment and not from the segment's own start; the first row, which
    // starts at 100, tells the two apart.
    double at;
    double z;
};
std::ostream& operator<<(std::ostream& out, const Elevation_Row& r) {
    return out << r.segment << " at " << r.at;
}
// The line gives 10 + (150 - 100) * 0.02 = 11. The parabola gives 100 * 100 / (2 * 1000) = 5,
// upwards with .F. and downwards with .T., and the circle follows the same signs. The circle's
// height is about 5.0126, so at a tolerance of 1e-9 a parabola in its place would fail.
const Elevation_Row elevation_rows[] = {
    {"IFCALIGNMENT2DVERSEGLINE(.F.,$,$,100.,100.,10.,0.02)", 150, 11},
    {"IFCALIGNMENT2DVERSEGPARABOLICARC(.F.,$,$,0.,200.,0.,0.,1000.,.F.)", 100, 5},
    {"IFCALIGNMENT2DVERSEGPARABOLICARC(.F.,$,$,0.,200.,0.,0.,1000.,.T.)", 100, -5},
    {"IFCALIGNMENT2DVERSEGCIRCULARARC(.F.,$,$,0.,200.,0.,0.,1000.,.T.)", 100,
     -(1000 - std::sqrt(1000.0 * 1000 - 100 * 100))},
    {"IFCALIGNMENT2DVERSEGCIRCULARARC(.F.,$,$,0.,200.,0.,0.,1000.,.F.)", 100,
     1000 - std::sqrt(1000.0 * 1000 - 100 * 100)},
};

BOOST_DATA_TEST_CASE(vertical_segments_give_their_elevation, bdata::make(elevation_rows), row) {
    Model_Fixture model;
    BOOST_REQUIRE_EQUAL(model.load(std::string("#1=") + row.segment + ";\n", "IFC4X1"), 0);
    auto* segment = model.get<Ifc_Alignment2D_Vertical_Segment>(1);
    BOOST_REQUIRE(segment != nullptr);
    BOOST_TEST(std::fabs(segment->height_at(row.at) - row.z) < 1e-9);
}

BOOST_AUTO_TEST_CASE(vertical_arc_outside_its_circle_gives_no_elevation) {
    Model_Fixture model;
    BOOST_REQUIRE_EQUAL(
        model.load("#1=IFCALIGNMENT2DVERSEGCIRCULARARC(.F.,$,$,0.,200.,0.,0.,50.,.T.);\n", "IFC4X1"), 0);
    // The distance 120 is within the segment's length of 200 but beyond its radius of 50, so the
    // height would need the root of 50 * 50 - 120 * 120, a negative number. The call must return
    // false and leave z at its marker value.
    auto* segment = model.get<Ifc_Alignment2D_Vertical_Segment>(1);
    BOOST_REQUIRE(segment != nullptr);
    double z = 3;
    BOOST_TEST(!segment->elevation_at(120, z));
    BOOST_TEST(z == 3);
}

BOOST_AUTO_TEST_CASE(parabolic_arc_of_zero_length_builds_one_point_at_once) {
    Model_Fixture model;
    BOOST_REQUIRE_EQUAL(model.load("#1=IFCALIGNMENT2DVERSEGPARABOLICARC(.F.,$,$,5.,0.,2.,0.,1000.,.F.);\n"
                                   "#2=IFCALIGNMENT2DVERSEGPARABOLICARC(.F.,$,$,0.,100.,0.,0.,1000.,.F.);\n",
                                   "IFC4X1"),
                        0);
    // The first arc has length 0 and must end with a single point, so the mesh loop cannot rely on
    // a positive step. The second, of length 100, is the ordinary case beside it: ten steps and
    // eleven points.
    auto* flat = model.get<Ifc_Alignment2D_Ver_Seg_Parabolic_Arc>(1);
    auto* full = model.get<Ifc_Alignment2D_Ver_Seg_Parabolic_Arc>(2);
    BOOST_REQUIRE(flat != nullptr);
    BOOST_REQUIRE(full != nullptr);
    flat->build_mesh();
    BOOST_TEST(flat->points.count() == 1u);
    full->build_mesh();
    BOOST_TEST(full->points.count() == 11u);
    // Mesh points of a vertical segment hold the distance in x and the height in z, with y at 0.
    // The height at the end is 100 * 100 / 2000 = 5.
    BOOST_TEST(near(full->points[10], 100, 0, 5));
}

// A transition whose radii and length give a clothoid constant of 0 has no point:
// it must say so instead of answering the start point as a success.
BOOST_AUTO_TEST_CASE(clothoid_of_constant_zero_answers_failure) {
    OpenGL::Vector3d p(1, 2, 3);
    BOOST_TEST(!alignment_clothoid_point(0, false, OpenGL::Vector3d(0, 0, 0), 10, p));
    BOOST_TEST(near(p, 1, 2, 3));
    Degree_Model model;
    // Both radii are 0, which gives no usable constant although the length of 50 is valid. This
    // takes the failure through the loaded segment as well as the free function called above.
    BOOST_REQUIRE_EQUAL(
        model.load(one_segment_curve("IFCTRANSITIONCURVESEGMENT2D(#1,0.,50.,0.,0.,.T.,.T.,.CLOTHOIDCURVE.)"),
                   "IFC4X1"),
        0);
    auto* transition = model.get<Ifc_Transition_Curve_Segment2D>(2);
    BOOST_REQUIRE(transition != nullptr);
    p = OpenGL::Vector3d(4, 4, 4);
    BOOST_TEST(!transition->position_at(10, p));
    BOOST_TEST(near(p, 4, 4, 4));
    transition->build_mesh();
    // The mesh must stay empty, rather than hold repeated copies of the start point.
    BOOST_TEST(transition->points.count() == 0u);
}

// A transition of length 1E6 to a radius of a thousandth (a file of a few kilobytes) took a
// million steps of integration a point, half a second a segment; a railway's take a few hundred,
// and keep their points.
BOOST_AUTO_TEST_CASE(a_transition_point_takes_at_most_its_bound_of_steps) {
    const OpenGL::Vector3d origin(0, 0, 0);
    OpenGL::Vector3d p;
    // The step counter is shared and keeps growing across calls, so only the difference around one
    // call says anything.
    uint64_t before = clothoid_steps_taken();
    // The constant is sqrt(length * radius) = sqrt(1000), about 31.6. At a hundredth of it per
    // step, the length of 1E6 would ask for some three million steps.
    BOOST_TEST(alignment_clothoid_point(std::sqrt(1e6 * 1e-3), false, origin, 1e6, p));
    BOOST_TEST(clothoid_steps_taken() - before <= 4096u);
    // BOOST_TEST cannot take apart an expression joined by &&, so the whole condition stands in
    // its own parentheses.
    BOOST_TEST((std::isfinite(p.x) && std::isfinite(p.y)));
    // No point of a curve is farther from its start than the length travelled. This holds however
    // coarse the bounded integration is, where an exact position could not be expected.
    BOOST_TEST(std::hypot(p.x, p.y) <= 1e6 * (1 + 1e-9));
    // A railway's spiral (R 500, L 120): the steps the arc length asks for, far below the bound.
    const double a = std::sqrt(500.0 * 120);
    before = clothoid_steps_taken();
    BOOST_TEST(alignment_clothoid_point(a, false, origin, 120, p));
    // The constant is sqrt(60000), about 244.95, so a step is about 2.45 and 120 / 2.45 = 48.99 is
    // cut to 48 steps. The exact count shows that the bound does not touch ordinary spirals.
    BOOST_TEST(clothoid_steps_taken() - before == static_cast<uint64_t>(std::trunc(120 / (a / 100))));
    // Near its cubic approximation s^3 / (6 A^2) over the stretch.
    BOOST_TEST(std::fabs(p.y - 120.0 * 120 * 120 / (6 * a * a)) < 0.05);
}

BOOST_AUTO_TEST_CASE(clothoid_point_is_mirrored_by_the_sign_of_its_constant) {
    OpenGL::Vector3d left;
    OpenGL::Vector3d right;
    const OpenGL::Vector3d origin(0, 0, 0);
    BOOST_TEST(alignment_clothoid_point(100, false, origin, 50, left));
    BOOST_TEST(alignment_clothoid_point(-100, false, origin, 50, right));
    // A positive constant bends to the left of +x. The negative one must give the same x and the
    // opposite y, about 50 * 50 * 50 / 60000 = 2.08 to either side.
    BOOST_TEST(left.y > 0);
    BOOST_TEST(std::fabs(left.x - right.x) < 1e-12);
    BOOST_TEST(std::fabs(left.y + right.y) < 1e-12);
    // Over a short stretch the clothoid is close to its cubic approximation s^3 / (6 A^2).
    BOOST_TEST(std::fabs(left.y - 50.0 * 50 * 50 / (6 * 100 * 100)) < 0.01);
    // Length 0 is a success, unlike constant 0, and hands back the start point with its z.
    OpenGL::Vector3d at_start;
    BOOST_TEST(alignment_clothoid_point(100, false, OpenGL::Vector3d(3, 4, 5), 0, at_start));
    BOOST_TEST(near(at_start, 3, 4, 5));
}

BOOST_AUTO_TEST_CASE(transition_from_straight_starts_on_its_start_point_heading_its_direction) {
    Degree_Model model;
    auto* transition = load_transition_at_10_20(
        model, "IFCTRANSITIONCURVESEGMENT2D(#9,90.,50.,0.,200.,.T.,.T.,.CLOTHOIDCURVE.)");
    BOOST_REQUIRE(transition != nullptr);
    OpenGL::Vector3d p0;
    OpenGL::Vector3d p1;
    BOOST_TEST(transition->position_at(0, p0));
    BOOST_TEST(near(p0, 10, 20, 0, 1e-9));
    // After 1 along a spiral that begins straight, the sideways drift is about 1 / (6 * 200 * 50),
    // under 2e-5. The point must therefore lie 1 further in +y, the direction of 90 degrees.
    BOOST_TEST(transition->position_at(1, p1));
    BOOST_TEST(std::fabs(p1.x - 10) < 1e-3);
    BOOST_TEST(std::fabs(p1.y - 21) < 1e-3);
}

// A spiral from radius 10 out to a straight over 40 m turns two radians: taken from
// its tight end back, it must still leave its start point along its start direction.
BOOST_AUTO_TEST_CASE(long_reversed_transition_leaves_along_its_start_direction) {
    Degree_Model model;
    auto* transition = load_transition_at_10_20(
        model, "IFCTRANSITIONCURVESEGMENT2D(#9,0.,40.,10.,0.,.T.,.T.,.CLOTHOIDCURVE.)");
    BOOST_REQUIRE(transition != nullptr);
    OpenGL::Vector3d p0;
    OpenGL::Vector3d p1;
    BOOST_TEST(transition->position_at(0, p0));
    BOOST_TEST(near(p0, 10, 20, 0, 1e-9));
    // Near the start the curve has a radius of about 10, so 0.1 along drifts sideways by 0.1 * 0.1
    // / 20 = 0.0005, within the 1e-3 allowed. A wrong start direction would show as a far larger
    // error.
    BOOST_TEST(transition->position_at(0.1, p1));
    BOOST_TEST(std::fabs(p1.x - 10.1) < 1e-3);
    BOOST_TEST(std::fabs(p1.y - 20) < 1e-3);
    transition->build_mesh();
    BOOST_REQUIRE(transition->points.count() > 1u);
    // The mesh must set off the same way: heading +x, its second point lies to the right of the
    // first.
    BOOST_TEST(transition->points[1].x > transition->points[0].x);
}

BOOST_AUTO_TEST_CASE(long_reversed_layout_clothoid_leaves_along_its_start_direction) {
    Degree_Model model;
    // The same spiral, radius 10 to straight over 40, given as IFC4X3 design parameters. It is
    // read into another class, so the reversal has to be checked there too.
    BOOST_REQUIRE_EQUAL(model.load("#1=IFCCARTESIANPOINT((10.,20.));\n"
                                   "#2=IFCALIGNMENTHORIZONTALSEGMENT($,$,#1,0.,10.,0.,40.,$,.CLOTHOID.);\n",
                                   "IFC4X3"),
                        0);
    auto* segment = model.get<Ifc_Alignment_Horizontal_Segment>(2);
    BOOST_REQUIRE(segment != nullptr);
    OpenGL::Vector3d p0;
    OpenGL::Vector3d p1;
    BOOST_TEST(segment->position_at(0, p0));
    BOOST_TEST(near(p0, 10, 20, 0, 1e-9));
    BOOST_TEST(segment->position_at(0.1, p1));
    BOOST_TEST(std::fabs(p1.x - 10.1) < 1e-3);
    BOOST_TEST(std::fabs(p1.y - 20) < 1e-3);
}

// A station walk asks at growing distances; a cursor resumes where the last answer was found, and
// every answer is the one found from the first segment (looked up from there at every station, a
// layout of 16,000 segments took 9 s). The layouts hold a segment without parameters, one of no
// length and one of a negative length, and the vertical one a gap.
BOOST_AUTO_TEST_CASE(layout_lookups_resume_where_the_last_one_ended_with_the_same_answers) {
    Degree_Model model;
    // Entity #2 is the segment without parameters. In the loop, round i uses 10 + 4i for the
    // horizontal parameters, 11 + 4i for their segment, 12 + 4i for the vertical parameters, 13 +
    // 4i for the point and 100 + i for the vertical segment. The highest of the first four is 53,
    // so the groups do not collide.
    std::string text = "#1=IFCCARTESIANPOINT((0.,0.));\n#2=IFCALIGNMENTSEGMENT($,$,$,$,$,$,$,$);\n";
    const double lengths[] = {1, 1, 0, 1, -0.5, 1, 1, 1, 1, 1, 1};
    // Starts of the vertical segments. Nothing covers 3 to 4, two segments start at 5, and lengths
    // of 0.75 leave further small gaps, so a resumed lookup meets both holes and a duplicate
    // start.
    const double starts[] = {0, 1, 2, 4, 5, 5, 6, 7, 8, 9, 10};
    for (int i = 0; i < 11; ++i) {
        const std::string n = std::to_string(10 + 4 * i);
        const std::string point =
            "#" + std::to_string(10 + 4 * i + 3) + "=IFCCARTESIANPOINT((" + std::to_string(i) + ".,0.));\n";
        text += point + "#" + n + "=IFCALIGNMENTHORIZONTALSEGMENT($,$,#" + std::to_string(10 + 4 * i + 3) +
                ",0.,0.,0.," + std::to_string(lengths[i]) + ",$,.LINE.);\n#" + std::to_string(11 + 4 * i) +
                "=IFCALIGNMENTSEGMENT($,$,$,$,$,$,$,#" + n + ");\n#" + std::to_string(12 + 4 * i) +
                "=IFCALIGNMENTVERTICALSEGMENT($,$," + std::to_string(starts[i]) + "," +
                std::to_string(i == 2 ? 1.0 : 0.75) + ",1.,0.5,0.5,$,.CONSTANTGRADIENT.);\n";
        text += "#" + std::to_string(100 + i) + "=IFCALIGNMENTSEGMENT($,$,$,$,$,$,$,#" +
                std::to_string(12 + 4 * i) + ");\n";
    }
    BOOST_REQUIRE_EQUAL(model.load(text, "IFC4X3"), 0);
    Ifc_Alignment_Horizontal horizontal;
    Ifc_Alignment_Vertical vertical;
    for (int i = 0; i < 11; ++i) {
        // Slipped in before the fourth segment, so the horizontal layout has twelve entries,
        // indices 0 to 11, while the vertical one has eleven.
        if (i == 3) horizontal.segments.add(model.get<Ifc_Alignment_Segment>(2));
        horizontal.segments.add(model.get<Ifc_Alignment_Segment>(static_cast<uint32_t>(11 + 4 * i)));
        vertical.segments.add(model.get<Ifc_Alignment_Segment>(static_cast<uint32_t>(100 + i)));
    }
    BOOST_REQUIRE(horizontal.segments[0] != nullptr);
    // One cursor for each kind of question: a cursor remembers where its own last answer was
    // found, and the point and step lookups end at different places.
    Layout_Cursor points, steps, heights, vertical_steps;
    int checked = 0;
    // A step of 0.125 is exact in binary, so the loop hits 12 itself and runs (12 + 0.5) / 0.125 +
    // 1 = 101 times. It begins before the start and goes on past the end of both layouts.
    for (double x = -0.5; x <= 12; x += 0.125) {
        // Both outputs begin with the same value, so when the two lookups fail without writing,
        // the comparison of coordinates still holds.
        OpenGL::Vector3d p(-1, -1, -1), q(-1, -1, -1);
        BOOST_TEST(horizontal.point_at_distance(x, p, &points) == horizontal.point_at_distance(x, q), x);
        BOOST_TEST((p.x == q.x && p.y == q.y), x);
        BOOST_TEST(horizontal.next_step_length(x, &steps) == horizontal.next_step_length(x), x);
        OpenGL::Vector3d h(0, 0, -1), k(0, 0, -1);
        BOOST_TEST(vertical.height_at(x, h, &heights) == vertical.height_at(x, k), x);
        BOOST_TEST(h.z == k.z, x);
        BOOST_TEST(vertical.next_step_length(x, &vertical_steps) == vertical.next_step_length(x), x);
        ++checked;
    }
    BOOST_TEST(checked == 101);
    // At 12 the point was found on the last segment and the steps past every one.
    BOOST_TEST(points.index == 11u);
    BOOST_TEST(steps.index == 12u);
    // A smaller distance is looked up from the first segment again.
    OpenGL::Vector3d p(0, 0, 0), q(0, 0, 0);
    // The cursor now stands at the end of the layout. If it only moved forward, it would miss the
    // first segment, which holds 0.5.
    BOOST_TEST(horizontal.point_at_distance(0.5, p, &points) == horizontal.point_at_distance(0.5, q));
    BOOST_TEST(p.x == q.x);
    BOOST_TEST(points.index == 0u);
}

BOOST_AUTO_TEST_CASE(horizontal_direction_before_the_start_uses_the_first_hundred_metres) {
    Degree_Model model;
    // The line heads 90 degrees and is 200 long, so its first hundred metres point to +y. The
    // distance -5 has no point of its own to take a direction from.
    BOOST_REQUIRE_EQUAL(model.load(one_segment_curve("IFCLINESEGMENT2D(#1,90.,200.)"), "IFC4X1"), 0);
    auto* curve = model.get<Ifc_Alignment_Curve>(5);
    BOOST_REQUIRE(curve != nullptr);
    BOOST_TEST(near(curve->horizontal_direction_at(-5), 0, 1, 0, 1e-9));
    BOOST_TEST(near(curve->horizontal_point_at(150), 0, 150, 0, 1e-9));
}

// The curves of an IFC4X1 alignment's own representation are drawn too, as point
// pairs under the product matrix; a pair that collapses to a point is left out.
BOOST_AUTO_TEST_CASE(representation_curves_of_an_ifc4x1_alignment_are_drawn_under_its_matrix) {
    Degree_Model model;
    // The polyline names #11 twice, so its second pair has no length and must be dropped, leaving
    // the one pair from 0 to 50. The product carries both this representation (#14) and the axis
    // curve (#5).
    BOOST_REQUIRE_EQUAL(model.load(one_segment_curve("IFCLINESEGMENT2D(#1,0.,100.)") +
                                       "#10=IFCCARTESIANPOINT((0.,0.,0.));\n"
                                       "#11=IFCCARTESIANPOINT((50.,0.,0.));\n"
                                       "#12=IFCPOLYLINE((#10,#11,#11));\n"
                                       "#13=IFCSHAPEREPRESENTATION($,'Axis','Curve3D',(#12));\n"
                                       "#14=IFCPRODUCTDEFINITIONSHAPE($,$,(#13));\n"
                                       "#15=IFCALIGNMENT('0a',$,'A',$,$,$,#14,#5,.NOTDEFINED.);\n",
                                   "IFC4X1"),
                        0);
    auto* alignment = model.get<Ifc_Alignment>(15);
    BOOST_REQUIRE(alignment != nullptr);
    OpenGL::Matrix moved;
    moved.translate(1000, 0, 0);
    alignment->build_alignment_geometry(moved);
    // The plan polyline of the stations (no vertical profile: no 3-D line), then the curve.
    BOOST_REQUIRE_EQUAL(alignment->solids.size(), 2u);
    const auto& plan = alignment->solids[0]->edges;
    BOOST_REQUIRE_EQUAL(plan.size(), 2u);
    // The end of the axis at 100, moved by the matrix's 1000 in x.
    BOOST_TEST(near(plan[1], 1100, 0, 0));
    const auto& curve = alignment->solids[1]->edges;
    // Not a connected strip: the edges are read two at a time, each pair a line of its own.
    BOOST_TEST(alignment->solids[1]->polyline == 0);
    BOOST_REQUIRE_EQUAL(curve.size(), 2u);
    BOOST_TEST(near(curve[0], 1000, 0, 0));
    BOOST_TEST(near(curve[1], 1050, 0, 0));
    // Comes after the geometry, since it makes one record for each solid built above. Record 1
    // therefore belongs to the representation curve, whose lines must be yellow.
    alignment->build_render_records();
    BOOST_REQUIRE_EQUAL(alignment->solid_records.size(), 2u);
    BOOST_TEST(alignment->item_records.empty());
    const OpenGL::Color& lines = alignment->solid_records[1].edge_colour;
    BOOST_TEST((lines.red == 255 && lines.green == 255 && lines.blue == 0));
}

BOOST_AUTO_TEST_SUITE_END()
