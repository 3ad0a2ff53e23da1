/*
 * Checks how curves turn points into parameters, parameters into points and distances into
 * stations, comparing the answers with values worked out by hand. The conic, line and polyline
 * cases load a few lines of STEP text into a Model_Fixture, fetch an entity by its number and
 * query it; the bounded-curve cases use a small class defined here. Position matrices and station
 * lists are filled on demand, so some cases look at a curve both before and after the call that
 * fills them.
 */
#include "model_test_support.h"
#include "point_checks.h"

#include "model/core/ifc_curves.h"
#include "model/core/ifc_model_globals.h"
#include "model/core/ifc_polyline.h"
#include "model/core/ifc_trimmed_curve.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cmath>
#include <ostream>
#include <thread>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

constexpr double pi = 3.141592653589793;

// The comparison is strict, so a NaN on either side fails the check.
bool near(double a, double b, double tolerance = 1e-9) {
    return std::fabs(a - b) < tolerance;
}

// A bounded curve along (t, 2t, 1).
class Slope_Curve : public Ifc_Bounded_Curve {
public:
    // The constant height 1 tells the two point lists apart: at t = 10 the space point is (10, 20,
    // 1) and the plan point (10, 20, 0).
    OpenGL::Vector3d point_at_parameter(double t) override { return OpenGL::Vector3d(t, 2 * t, 1); }
};

struct Angle_Row {
    double x, y, circle, ellipse;
};
// Boost prints the row of a data test through this operator; without it the data test would not
// compile.
std::ostream& operator<<(std::ostream& out, const Angle_Row& row) {
    return out << "(" << row.x << ", " << row.y << ")";
}
// A circle of radius 2 and an ellipse of semi-axes 2 and 1, both at the origin:
// the circle answers in [0, 2 pi), the ellipse in [-pi, pi).
const Angle_Row angle_rows[] = {{2, 0, 0, 0},
                                {0, 2, pi / 2, pi / 2},
                                {-2, 0, pi, pi},
                                {0, -2, 3 * pi / 2, -pi / 2},
                                {1.4142135623730951, -1.4142135623730951, 7 * pi / 4, -pi / 4},
                                {0, 0, 0, 0}};

const char* conics = "#1=IFCCIRCLE($,2.);\n#2=IFCELLIPSE($,2.,1.);\n";

} // namespace

BOOST_AUTO_TEST_SUITE(curve_operations)

BOOST_DATA_TEST_CASE(circle_and_ellipse_parameters_of_points, bdata::make(angle_rows), row) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(conics) == 0);
    auto* circle = model.get<Ifc_Circle>(1);
    auto* ellipse = model.get<Ifc_Ellipse>(2);
    BOOST_REQUIRE(circle != nullptr);
    BOOST_REQUIRE(ellipse != nullptr);
    BOOST_TEST(near(circle->parameter_of_point(OpenGL::Vector3d(row.x, row.y, 0)), row.circle));
    // Halving y moves a point of the circle onto the ellipse at the same angle: (1.414, -1.414)
    // becomes (1.414, -0.707), and dividing by the semi-axes 2 and 1 gives (0.707, -0.707), which
    // is -pi / 4.
    BOOST_TEST(near(ellipse->parameter_of_point(OpenGL::Vector3d(row.x, row.y / 2, 0)), row.ellipse, 1e-6));
}

BOOST_AUTO_TEST_CASE(conic_parameters_build_the_position_matrices_first) {
    // The settings are not tied to a model, so they are set before anything is loaded; the step of
    // 2 pi / 72 expected below, 5 degrees, holds for the settings this call leaves.
    update_tessellation_settings(nullptr);
    Model_Fixture model;
    BOOST_REQUIRE(model.load(conics) == 0);
    auto* circle = model.get<Ifc_Circle>(1);
    BOOST_REQUIRE(circle != nullptr);
    // Must stay ahead of the parameter query below: that query builds the matrix, while loading
    // alone leaves it null.
    BOOST_TEST(circle->position_matrix == nullptr);
    BOOST_TEST(near(circle->parameter_of_point(OpenGL::Vector3d(0, -2, 0)), 3 * pi / 2));
    BOOST_TEST(circle->position_matrix != nullptr);
    BOOST_TEST(near(circle->parameter_step(), 2 * pi / 72));
    BOOST_TEST(circle->start_parameter() == 0.0);
    BOOST_TEST(near(circle->end_parameter(), 2 * pi));
    // Length is radius times angle: half a turn is 2 * pi long, and a length of pi is a quarter
    // turn.
    BOOST_TEST(near(circle->length_at_parameter(pi), 2 * pi));
    BOOST_TEST(near(circle->parameter_at_length(pi), pi / 2));
}

// The edge of two faces or the basis of two trims is reached by several builder
// threads; the first to come builds the Position matrices, the others wait.
BOOST_AUTO_TEST_CASE(shared_conic_and_trim_are_built_once_by_concurrent_users) {
    Model_Fixture model;
    BOOST_REQUIRE(
        model.load(
            "#1=IFCCARTESIANPOINT((5.,0.,0.));\n#2=IFCAXIS2PLACEMENT3D(#1,$,$);\n"
            "#3=IFCCIRCLE(#2,2.);\n"
            "#4=IFCTRIMMEDCURVE(#3,(IFCPARAMETERVALUE(0.)),(IFCPARAMETERVALUE(90.)),.T.,.PARAMETER.);\n") ==
        0);
    auto* circle = model.get<Ifc_Circle>(3);
    auto* arc = model.get<Ifc_Trimmed_Curve>(4);
    BOOST_REQUIRE((circle != nullptr && arc != nullptr));
    // No parameter of a circle is -1, so a slot that its thread never wrote fails the check.
    std::vector<double> answers(4, -1);
    std::vector<std::thread> users;
    for (std::size_t i = 0; i < answers.size(); ++i)
        users.emplace_back([&, i] {
            arc->build_mesh();
            answers[i] = circle->parameter_of_point(OpenGL::Vector3d(5, -2, 0));
        });
    // Each thread writes only its own slot, so no lock is needed, but the answers may be read only
    // after the joins, which also keep the checks on the main thread.
    for (std::thread& t : users)
        t.join();
    for (double a : answers)
        BOOST_TEST(near(a, 3 * pi / 2));
    BOOST_TEST(arc->trimmed_points.count() > 2u);
    // The trim starts at angle 0: centre x 5 plus radius 2 is 7.
    BOOST_TEST(same_point(arc->trimmed_points[0], 7, 0, 0));
}

BOOST_AUTO_TEST_CASE(line_is_sampled_in_one_step) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCDIRECTION((3.,4.,0.));\n"
                             "#3=IFCVECTOR(#2,5.);\n#4=IFCLINE(#1,#3);\n") == 0);
    auto* line = model.get<Ifc_Line>(4);
    BOOST_REQUIRE(line != nullptr);
    BOOST_TEST(near(line->end_parameter(), 5));
    // The step covers the whole parameter range, so 5 / 5 gives a single step between the two
    // ends.
    BOOST_TEST(near(line->parameter_step(), 5));
    BOOST_TEST(line->sample_count() == 1);
}

// Unequal neighbours: the tangent halves the turn between the two unit
// directions rather than following the chord between the neighbours.
BOOST_AUTO_TEST_CASE(tangent_at_a_corner_sums_the_unit_directions) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCCARTESIANPOINT((10.,0.,0.));\n"
                             "#3=IFCCARTESIANPOINT((10.,5.,0.));\n#4=IFCPOLYLINE((#1,#2,#3));\n") == 0);
    auto* polyline = model.get<Ifc_Polyline>(4);
    BOOST_REQUIRE(polyline != nullptr);
    // The unit directions (1, 0) and (0, 1) add up to (1, 1), normalized to 0.7071 each. The chord
    // from (0, 0) to (10, 5) would give 0.894 and 0.447 instead.
    const double h = std::sqrt(0.5);
    BOOST_TEST(same_point(polyline->tangent_at_parameter(1), h, h, 0));
    BOOST_TEST(same_point(polyline->tangent_at_point(OpenGL::Vector3d(10, 0, 0)), h, h, 0));
    const OpenGL::Vector3d a(0, 0, 0), b(3, 0, 0), c(3, 4, 0);
    // A null neighbour marks an end of the curve, where the one remaining segment gives the
    // direction alone.
    BOOST_TEST(same_point(tangent_from_neighbours(nullptr, a, &b), 1, 0, 0));
    BOOST_TEST(same_point(tangent_from_neighbours(&b, c, nullptr), 0, 1, 0));
    BOOST_TEST(same_point(tangent_from_neighbours(&a, b, &c), h, h, 0));
    // A neighbour on the point itself has no direction; the answer is the zero vector, not a
    // division by zero length.
    BOOST_TEST(same_point(tangent_from_neighbours(&a, a, nullptr), 0, 0, 0));
}

BOOST_AUTO_TEST_CASE(bounded_curve_samples_between_the_first_and_last_station) {
    Slope_Curve curve;
    // Until sampled, a curve answers empty lists and holds one pointer for them.
    BOOST_TEST(sizeof(Ifc_Bounded_Curve) == sizeof(Ifc_Curve) + sizeof(void*));
    BOOST_TEST(curve.stations().empty());
    BOOST_TEST(curve.sampled_points()->empty());
    BOOST_TEST(curve.sampled_points_3d()->empty());
    BOOST_TEST(curve.station_distances()->empty());
    Dptr_vct<double> distances;
    // Three distances still give 50 stations. The spacing is 10 / 50 = 0.2, so station 48 is 9.6,
    // and the last station is the end distance itself, which leaves a final gap of 0.4.
    for (double d : {0.0, 3.0, 10.0})
        distances.add(d);
    curve.discretize_at_stations(distances);
    BOOST_REQUIRE(curve.stations().count() == 50u);
    BOOST_REQUIRE(curve.plan_points().count() == 50u);
    BOOST_REQUIRE(curve.space_points().count() == 50u);
    BOOST_TEST(near(curve.stations()[1], 0.2));
    BOOST_TEST(near(curve.stations()[48], 9.6));
    BOOST_TEST(curve.stations()[49] == 10.0);
    BOOST_TEST(same_point(curve.space_points()[49], 10, 20, 1));
    BOOST_TEST(same_point(curve.plan_points()[49], 10, 20, 0));
    BOOST_TEST(curve.sampled_points() == &curve.plan_points());
    BOOST_TEST(curve.sampled_points_3d() == &curve.space_points());
    BOOST_TEST(curve.station_distances() == &curve.stations());

    // The ends are matched with a tolerance: 9.6005 still finds station 48 at 9.6.
    const Station_Range range = curve.station_range(0.2, 9.6005);
    BOOST_TEST(range.first == 1);
    BOOST_TEST(range.last == 48);
    // A start of 0.1 lies between stations 0 and 1 and takes the later one.
    const Station_Range unmatched = curve.station_range(0.1, 9.6);
    BOOST_TEST(unmatched.first == 1);
    BOOST_TEST(unmatched.last == 49);
    // An end beyond the last station stays at the last index, so the range can be used to index
    // the lists.
    BOOST_TEST(curve.station_range(0, 55).last == 49);

    const double x = 1 / std::sqrt(5.0), y = 2 / std::sqrt(5.0);
    for (int i : {0, 20, 49}) {
        const Curve_Frame frame = curve.frame_at_station(i);
        BOOST_TEST(same_point(frame.tangent, x, y, 0));
        // The frame lies in plan: its origin has height 0 although the curve runs at height 1.
        BOOST_TEST(frame.origin.z == 0.0);
    }
    // The lists are not emptied by a second sampling.
    curve.discretize_at_stations(distances);
    BOOST_TEST(curve.stations().count() == 100u);
}

BOOST_AUTO_TEST_CASE(bounded_curve_without_two_plan_points_has_no_station_direction) {
    Slope_Curve curve;
    // Nothing is sampled yet, so index 0 names no point; the frame must answer a zero tangent
    // without reading the empty list.
    BOOST_TEST(same_point(curve.frame_at_station(0).tangent, 0, 0, 0));
    curve.station_lists().plan_points.add(OpenGL::Vector3d(1, 1, 0));
    BOOST_TEST(same_point(curve.frame_at_station(0).tangent, 0, 0, 0));
    Dptr_vct<double> none;
    // An empty list has neither a first nor a last distance, so no station is added.
    curve.discretize_at_stations(none);
    BOOST_TEST(curve.stations().count() == 0u);
}

BOOST_AUTO_TEST_CASE(curve_line_bounds_follow_the_matrix) {
    Ifc_Curve curve;
    OpenGL::Matrix shift;
    shift.translate(10, 0, 0);
    OpenGL::Vector3d min(5, 5, 5), max(6, 6, 6);
    BOOST_TEST(!curve.has_line_geometry());
    BOOST_TEST(!curve.extend_line_bounds(shift, min, max));
    curve.points.add(OpenGL::Vector3d(1, -2, 3));
    curve.points.add(OpenGL::Vector3d(-1, 4, 0));
    BOOST_TEST(curve.has_line_geometry());
    BOOST_REQUIRE(curve.extend_line_bounds(shift, min, max));
    // The shifted points are (11, -2, 3) and (9, 4, 0). The box passed in is replaced, not merged:
    // merging would leave min x at 5 and max z at 6.
    BOOST_TEST(same_point(min, 9, -2, 0));
    BOOST_TEST(same_point(max, 11, 4, 3));
}

BOOST_AUTO_TEST_SUITE_END()
