/*
 * Checks the concrete curve classes: polylines, lines, circles, ellipses, splines and offset
 * curves, and the way a curve's points and mesh pass through the cache. Entities come from STEP
 * text loaded into a Model_Fixture, which has to outlive the pointers fetched from it, while a
 * small class defined here shows what the base class does by itself. Queries are checked in both
 * directions where an inverse exists, such as length to parameter and back. Degenerate input, such
 * as a missing point or absent knots, has a defined answer too.
 */
#include "model_test_support.h"
#include "point_checks.h"

#include "model/core/ifc_curves.h"
#include "model/core/ifc_model_globals.h"
#include "model/core/ifc_placements.h"
#include "model/core/ifc_polyline.h"

#include <boost/test/unit_test.hpp>

#include <cfloat>
#include <cmath>

namespace {

constexpr double pi = 3.141592653589793;

bool near(double a, double b, double tolerance = 1e-9) {
    return std::fabs(a - b) < tolerance;
}

// Two legs of length 10 and 5 meeting at a right angle. Whole parameters are vertices and
// fractions run along a leg, so distance 12 is 2 / 5 into the second leg, parameter 1.4.
const char* corner_polyline = "#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCCARTESIANPOINT((10.,0.,0.));\n"
                              "#3=IFCCARTESIANPOINT((10.,5.,0.));\n#4=IFCPOLYLINE((#1,#2,#3));\n";

// A curve whose parameter range is -1 to 1 with the base step 0.1.
class Base_Curve : public Ifc_Curve {
public:
    // The x coordinate is the parameter itself, so a sampled point shows directly where it was
    // taken.
    OpenGL::Vector3d point_at_parameter(double t) override { return OpenGL::Vector3d(t, 0, 0); }
};

} // namespace

BOOST_AUTO_TEST_SUITE(curves)

BOOST_AUTO_TEST_CASE(base_curve_sample_count_and_sample_range) {
    Base_Curve curve;
    // The base class answers 0 and does not derive a count from its range and step.
    BOOST_TEST(curve.sample_count() == 0);
    // A range of no width still gives the full 50 samples, all at the same parameter.
    const Curve_Samples same = curve.sample_range(0.5, 0.5);
    BOOST_REQUIRE(same.size() == 50u);
    for (const Curve_Sample& s : same)
        BOOST_TEST(s.parameter == 0.5);
    const Curve_Samples range = curve.sample_range(0, 1);
    // The end is hit exactly, hence the plain comparison, while the spacing is 1 / 50 = 0.02 and
    // not 1 / 49.
    BOOST_TEST(range.back().parameter == 1.0);
    BOOST_TEST(near(range[1].parameter, 0.02));
    BOOST_TEST(same_point(curve.tangent_at_parameter(0.3), 1, 0, 0));
}

BOOST_AUTO_TEST_CASE(polyline_stations_points_and_parameters) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(corner_polyline) == 0);
    auto* polyline = model.get<Ifc_Polyline>(4);
    BOOST_REQUIRE(polyline != nullptr);
    polyline->discretize();
    // Stations are the lengths summed up to each vertex: 0, 10 and 15.
    BOOST_REQUIRE(polyline->stations().count() == 3u);
    BOOST_TEST(polyline->stations()[1] == 10.0);
    BOOST_TEST(polyline->stations()[2] == 15.0);
    BOOST_TEST(same_point(polyline->plan_points()[2], 10, 5, 0));
    OpenGL::Vector3d out(0, 0, 0);
    BOOST_TEST(polyline->point_at_distance(12, out));
    BOOST_TEST(same_point(out, 10, 2, 0));
    // Past the end the call returns false but still writes a point, here 2 beyond the last vertex
    // along the last leg. A caller must check the result before using the point.
    BOOST_TEST(!polyline->point_at_distance(17, out));
    BOOST_TEST(same_point(out, 10, 7, 0));
    BOOST_TEST(same_point(polyline->point_at_parameter(1.5), 10, 2.5, 0));
    // Unlike distances, parameters outside 0 to 2 are held at the first or last vertex.
    BOOST_TEST(same_point(polyline->point_at_parameter(-1), 0, 0, 0));
    BOOST_TEST(same_point(polyline->point_at_parameter(9), 10, 5, 0));
    BOOST_TEST(near(polyline->parameter_at_length(12), 1.4));
    BOOST_TEST(near(polyline->length_at_parameter(1.4), 12));
    BOOST_TEST(polyline->next_step_length(10) == 5.0);
    // DBL_MAX says that no station follows, so a caller taking the smallest of several steps is
    // not held back by this curve.
    BOOST_TEST(polyline->next_step_length(15) == DBL_MAX);
    BOOST_TEST(polyline_length(*polyline) == 15.0);
    BOOST_TEST(near(polyline->parameter_of_point(OpenGL::Vector3d(10, 2.5, 0)), 1.5));
}

BOOST_AUTO_TEST_CASE(polyline_stations_take_the_given_distances) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(corner_polyline) == 0);
    auto* polyline = model.get<Ifc_Polyline>(4);
    Dptr_vct<double> given;
    given.add(4);
    // 20 lies beyond the length of 15. It is cut to 15 in the caller's own list, as checked below,
    // and then falls on the last vertex, so the stations are 0, 4, 10 and 15 with no duplicate.
    given.add(20);
    polyline->discretize_at_stations(given);
    BOOST_REQUIRE(polyline->stations().count() == 4u);
    BOOST_TEST(polyline->stations()[1] == 4.0);
    BOOST_TEST(polyline->stations()[2] == 10.0);
    BOOST_TEST(given[1] == 15.0);
    // The samples are the start 0.5, the vertex at 1 and the end 2.
    const Curve_Samples samples = polyline->sample_range(0.5, 2);
    BOOST_REQUIRE(samples.size() == 3u);
    BOOST_TEST(same_point(samples[0].point, 5, 0, 0));
    BOOST_TEST(samples[2].parameter == 2.0);
    // Bounds outside the curve are accepted; five samples are as many as the three vertices and
    // the two bounds.
    BOOST_TEST(polyline->sample_range(-0.5, 7.5).size() == 5u);
}

BOOST_AUTO_TEST_CASE(polyline_of_one_point_answers_that_point) {
    Model_Fixture model;
    // No entity #9 exists, so the reference is dropped and one point remains. That point has two
    // coordinates, and its z is taken as 0.
    BOOST_REQUIRE(model.load("#1=IFCCARTESIANPOINT((3.,4.));\n#2=IFCPOLYLINE((#1,#9));\n") == 0);
    auto* polyline = model.get<Ifc_Polyline>(2);
    BOOST_TEST(polyline->point_count() == 1);
    BOOST_TEST(same_point(polyline->point_at_parameter(0.5), 3, 4, 0));
    OpenGL::Vector3d out(0, 0, 0);
    BOOST_TEST(!polyline->point_at_distance(1, out));
    polyline->build_mesh();
    BOOST_TEST(polyline->mesh().polyline == 1);
    // The edge list has an entry even for a single point; the corner polyline with three points
    // has three.
    BOOST_TEST(polyline->mesh().edges.size() == 1u);
}

BOOST_AUTO_TEST_CASE(line_points_and_parameters) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCCARTESIANPOINT((1.,2.,0.));\n#2=IFCDIRECTION((0.,2.,0.));\n"
                             "#3=IFCVECTOR(#2,5.);\n#4=IFCLINE(#1,#3);\n"
                             "#5=IFCCARTESIANPOINT((0.,0.,0.));\n#6=IFCDIRECTION((1.,0.,0.));\n"
                             "#7=IFCVECTOR(#6,1.);\n#8=IFCLINE(#5,#7);\n#9=IFCLINE($,$);\n") == 0);
    auto* line = model.get<Ifc_Line>(4);
    BOOST_REQUIRE(line != nullptr);
    // The end uses the unit direction times the magnitude: 2 + 5 = 7. The direction's own length
    // of 2 does not count here, otherwise y would be 12.
    BOOST_TEST(same_point(line->end, 1, 7, 0));
    BOOST_TEST(line->point_count() == 2);
    BOOST_TEST(same_point(line->point(1), 1, 7, 0));
    BOOST_TEST(same_point(line->point_at_parameter(0), 1, 2, 0));
    BOOST_TEST(same_point(line->point_at_parameter(5), 1, 7, 0));
    // Between the ends the parameter multiplies the direction as written: 2 + 2 * 2 = 6.
    BOOST_TEST(same_point(line->point_at_parameter(2), 1, 6, 0));
    BOOST_TEST(line->sample_range(0, 5).size() == 2u);
    auto* axis = model.get<Ifc_Line>(8);
    BOOST_TEST(axis->parameter_of_point(OpenGL::Vector3d(1, 0, 0)) == 1.0);
    BOOST_TEST(axis->parameter_of_point(OpenGL::Vector3d(-1, 0, 0)) == -1.0);
    // Parameters this close to the start snap to exactly 0.
    BOOST_TEST(axis->parameter_of_point(OpenGL::Vector3d(5e-7, 0, 0)) == 0.0);
    // A point off the line takes the parameter of its foot, on its own side.
    BOOST_TEST(axis->parameter_of_point(OpenGL::Vector3d(2, 0.01, 0)) == 2.0);
    BOOST_TEST(axis->parameter_of_point(OpenGL::Vector3d(-2, 0, 0.01)) == -2.0);
    // A line with neither point nor vector is still created, and its end stays at the origin.
    auto* empty = model.get<Ifc_Line>(9);
    BOOST_TEST(same_point(empty->end, 0, 0, 0));
}

BOOST_AUTO_TEST_CASE(circle_points_repeat_the_first_and_follow_the_position) {
    update_tessellation_settings(nullptr);
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCCIRCLE($,2.);\n#2=IFCCARTESIANPOINT((5.,0.,0.));\n"
                             "#3=IFCDIRECTION((0.,0.,1.));\n#4=IFCDIRECTION((0.,1.,0.));\n"
                             "#5=IFCAXIS2PLACEMENT3D(#2,#3,#4);\n#6=IFCCIRCLE(#5,-2.);\n"
                             "#7=IFCELLIPSE($,3.,1.);\n") == 0);
    auto* circle = model.get<Ifc_Circle>(1);
    // 36 steps of 10 degrees plus the repeated first point; point 9 is therefore at 90 degrees.
    BOOST_TEST(circle->point_count() == 37);
    BOOST_TEST(same_point(circle->point(0), 2, 0, 0));
    BOOST_TEST(same_point(circle->point(9), 0, 2, 0));
    BOOST_TEST(same_point(circle->point(36), 2, 0, 0));
    BOOST_TEST(circle->is_closed());
    BOOST_TEST(near(circle->parameter_of_point(OpenGL::Vector3d(0, 2, 0)), pi / 2));
    auto* moved = model.get<Ifc_Circle>(6);
    // The sign of a negative radius is dropped on loading.
    BOOST_TEST(moved->Radius == 2.0);
    // The placement's reference direction is the y axis, so angle 0 points along y: (5, 0, 0) plus
    // 2 in y. Measured in these axes, the same point has parameter 0 below, not pi / 2.
    BOOST_TEST(same_point(moved->point(0), 5, 2, 0));
    BOOST_TEST(same_point(moved->get_center(), 5, 0, 0));
    BOOST_TEST(near(moved->parameter_of_point(OpenGL::Vector3d(5, 2, 0)), 0));
    auto* ellipse = model.get<Ifc_Ellipse>(7);
    BOOST_TEST(same_point(ellipse->point_at_parameter(pi / 2), 0, 1, 0));
    BOOST_TEST(near(ellipse->parameter_of_point(OpenGL::Vector3d(0, 1, 0)), pi / 2));
}

BOOST_AUTO_TEST_CASE(bspline_without_knots_and_offset_curve) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCCARTESIANPOINT((0.,0.));\n#2=IFCCARTESIANPOINT((1.,1.));\n"
                             "#3=IFCCARTESIANPOINT((2.,0.));\n"
                             "#4=IFCBSPLINECURVE(2,(#1,#2,#3),.UNSPECIFIED.,.F.,.F.);\n"
                             "#5=IFCPOLYLINE((#1,#2,#3));\n#6=IFCOFFSETCURVE2D(#5,0.5,.F.);\n") == 0);
    auto* spline = model.get<Ifc_BSpline_Curve>(4);
    BOOST_REQUIRE(spline != nullptr);
    BOOST_TEST(spline->ControlPointsList.size() == 3u);
    BOOST_TEST(near(spline->parameter_step(), 1.0 / 7));
    spline->build_mesh();
    // Seven steps of 1 / 7 give eight points. Without knots there is nothing to evaluate the
    // control points with, so each point is the origin.
    BOOST_REQUIRE(spline->points.count() == 8u);
    for (const OpenGL::Vector3d& p : spline->points)
        BOOST_TEST(same_point(p, 0, 0, 0));
    BOOST_TEST(spline->parameter_of_point(OpenGL::Vector3d(0, 0, 0)) == 0.0);
    auto* offset = model.get<Ifc_Offset_Curve_2D>(6);
    BOOST_TEST(offset->Distance == 0.5);
    BOOST_TEST(offset->point_count() == 3);
    // The points are those of the basis polyline as they stand: the distance of 0.5 is stored but
    // does not move the vertex (1, 1).
    BOOST_TEST(same_point(offset->point(1), 1, 1, 0));
}

BOOST_AUTO_TEST_CASE(curve_point_list_round_trips_through_the_cache) {
    Model_Fixture model;
    // The spline's entities are numbered from 11 because the appended corner polyline already uses
    // 1 to 4.
    BOOST_REQUIRE(model.load("#11=IFCCARTESIANPOINT((0.,0.));\n#12=IFCCARTESIANPOINT((1.,1.));\n"
                             "#13=IFCBSPLINECURVE(2,(#11,#12),.UNSPECIFIED.,.F.,.F.);\n" +
                             std::string(corner_polyline)) == 0);
    auto* spline = model.get<Ifc_BSpline_Curve>(13);
    spline->build_mesh();
    // A plain base curve reads the record of a derived one, so what is compared is the part common
    // to all curves.
    Ifc_Curve curve;
    BOOST_TEST(cache_round_trips(*spline, curve));
    BOOST_TEST(curve.points.count() == spline->points.count());
    auto* polyline = model.get<Ifc_Polyline>(4);
    // The mesh has to be built before it is written, otherwise there would be no edges to find in
    // the copy.
    polyline->build_geometry();
    Ifc_Curve drawn;
    BOOST_TEST(cache_round_trips(*polyline, drawn));
    BOOST_TEST(drawn.mesh().edges.size() == 3u);
}

BOOST_AUTO_TEST_CASE(lying_point_count_in_a_curve_record_throws) {
    Ifc_Curve curve;
    curve.points.add(OpenGL::Vector3d(1, 2, 3));
    std::vector<uint8_t> bytes = cache_bytes(curve);
    // The last block holds the point count and one point; claim a billion points.
    const std::size_t count_at = bytes.size() - 24 - 4;
    // A point is three doubles, 24 bytes, with the 4-byte count before it. In little-endian order
    // byte 3 is the highest, so the count of 1 becomes 0x40000001, about 1.07 billion.
    bytes[count_at + 3] = 0x40;
    Ifc_Curve back;
    // Only this exception type passes: a failed allocation of some 25 GB would throw another type
    // and fail the case.
    BOOST_CHECK_THROW(read_cache_bytes(back, bytes), KvReadException);
}

BOOST_AUTO_TEST_SUITE_END()
