#include "model_test_support.h"
#include "point_checks.h"

#include "model/core/ifc_model_globals.h"
#include "model/core/ifc_trimmed_curve.h"
#include "model/geometry/ifc_representations.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr double pi = 3.141592653589793;

bool near(double a, double b, double tolerance = 1e-9) {
    return std::fabs(a - b) < tolerance;
}

struct Angle_Unit_Scope {
    explicit Angle_Unit_Scope(double factor) {
        plane_angle_factor = factor;
        update_tessellation_settings(nullptr);
    }
    ~Angle_Unit_Scope() { plane_angle_factor = degrees_to_radians; }
};

// A circle of radius r at the origin, trimmed by two parameters in degrees.
std::string trimmed_circle(double r, const char* trim1, const char* trim2, const char* sense) {
    return "#1=IFCCIRCLE($," + std::to_string(r) + ");\n#2=IFCTRIMMEDCURVE(#1,(" + trim1 + "),(" + trim2 +
           ")," + sense + ",.PARAMETER.);\n";
}

// An offset curve that counts the questions whether it is closed.
struct Counting_Offset : Ifc_Offset_Curve_2D {
    bool is_closed() override {
        ++asked;
        return Ifc_Offset_Curve_2D::is_closed();
    }
    int asked = 0;
};

// A chain of trimmed, offset and trimmed curves over curve #1, written bottom first, each trimmed
// from 0 to 0 (a whole turn on a closed curve): records #2 to #(links + 1).
std::string trimmed_chain(const std::string& bottom, int links) {
    std::string text = bottom;
    for (int k = 2; k <= links + 1; ++k)
        text += "#" + std::to_string(k) +
                (k % 3 == 0 ? "=IFCOFFSETCURVE2D(#" + std::to_string(k - 1) + ",0.,.F.);\n"
                            : "=IFCTRIMMEDCURVE(#" + std::to_string(k - 1) +
                                  ",(IFCPARAMETERVALUE(0.)),(IFCPARAMETERVALUE(0.)),.T.,.PARAMETER.);\n");
    return text;
}

} // namespace

BOOST_AUTO_TEST_SUITE(trimmed_curve)

// A curve drawn on another asks the curve at the bottom of the chain whether it is closed, found
// once: each link of a chain asked bottom first is asked once, where every link asked the whole
// chain below (the square of its length: a chain of 30,000 took seconds).
BOOST_AUTO_TEST_CASE(a_chain_of_curves_on_curves_is_asked_once_a_link_whether_it_is_closed) {
    constexpr int links = 2000;
    Ifc_Circle circle;
    std::vector<std::unique_ptr<Counting_Offset>> chain;
    Ifc_Curve* below = &circle;
    for (int k = 0; k < links; ++k) {
        chain.push_back(std::make_unique<Counting_Offset>());
        chain.back()->BasisCurve = below;
        below = chain.back().get();
        BOOST_TEST_REQUIRE(below->is_closed());
    }
    int asked = 0;
    for (const auto& link : chain)
        asked += link->asked;
    BOOST_TEST(asked == links);
    BOOST_TEST(chain.back()->closure_curve() == &circle);
}

BOOST_AUTO_TEST_CASE(a_chain_read_from_a_file_answers_as_the_curve_at_its_bottom) {
    Angle_Unit_Scope degrees(pi / 180);
    Model_Fixture model;
    BOOST_REQUIRE(model.load(trimmed_chain("#1=IFCCIRCLE($,2.);\n", 30) +
                             "#40=IFCTRIMMEDCURVE(#41,(IFCPARAMETERVALUE(0.)),"
                             "(IFCPARAMETERVALUE(0.)),.T.,.PARAMETER.);\n"
                             "#41=IFCOFFSETCURVE2D($,0.,.F.);\n") == 0);
    Ifc_Curve* circle = model.get<Ifc_Curve>(1);
    for (int32_t k = 2; k <= 31; ++k) {
        auto* link = model.get<Ifc_Curve>(k);
        BOOST_TEST_REQUIRE(link != nullptr);
        BOOST_TEST(link->closure_curve() == circle);
        BOOST_TEST(link->is_closed());
        // Every trimmed link asked for a whole turn.
        if (auto* trimmed = dynamic_cast<Ifc_Trimmed_Curve*>(link))
            BOOST_TEST(near(trimmed->trims[2]->value, 360));
    }
    // A chain that ends without a curve is not closed, and its trims stay as written.
    auto* open = model.get<Ifc_Trimmed_Curve>(40);
    BOOST_TEST(open->closure_curve() == nullptr);
    BOOST_TEST(!open->is_closed());
    BOOST_TEST(near(open->trims[2]->value, 0));
    BOOST_TEST(model.get<Ifc_Curve>(41)->closure_curve() == nullptr);
    // Over a line nothing is closed and no trim is raised.
    Model_Fixture lines;
    BOOST_REQUIRE(lines.load(trimmed_chain("#1=IFCLINE(#50,#51);\n#50=IFCCARTESIANPOINT((0.,0.));\n"
                                           "#52=IFCDIRECTION((1.,0.));\n#51=IFCVECTOR(#52,1.);\n",
                                           6)) == 0);
    for (int32_t k = 2; k <= 7; ++k) {
        BOOST_TEST(lines.get<Ifc_Curve>(k)->closure_curve() == lines.get<Ifc_Curve>(1));
        BOOST_TEST(!lines.get<Ifc_Curve>(k)->is_closed());
    }
    BOOST_TEST(near(lines.get<Ifc_Trimmed_Curve>(2)->trims[2]->value, 0));
}

BOOST_AUTO_TEST_CASE(quarter_circle_by_parameters) {
    Angle_Unit_Scope degrees(degrees_to_radians);
    Model_Fixture model;
    BOOST_REQUIRE(model.load(trimmed_circle(1, "IFCPARAMETERVALUE(0.)", "IFCPARAMETERVALUE(90.)", ".T.")) ==
                  0);
    auto* arc = model.get<Ifc_Trimmed_Curve>(2);
    BOOST_REQUIRE(arc != nullptr);
    arc->build_mesh();
    BOOST_REQUIRE(arc->point_count() == 9);
    BOOST_TEST(same_point(arc->point(0), 1, 0, 0));
    BOOST_TEST(same_point(arc->point(1), std::cos(11.25 * pi / 180), std::sin(11.25 * pi / 180), 0));
    BOOST_TEST(same_point(arc->point(8), 0, 1, 0));
    BOOST_TEST(near(arc->get_length(), pi / 2));
    OpenGL::Vector3d out(0, 0, 0);
    BOOST_TEST(arc->point_at_length(pi / 2, nullptr, out));
    BOOST_TEST(same_point(out, 0, 1, 0));
}

BOOST_AUTO_TEST_CASE(quarter_circle_against_the_sense_runs_clockwise_round_three_quarters) {
    Angle_Unit_Scope degrees(degrees_to_radians);
    Model_Fixture model;
    BOOST_REQUIRE(model.load(trimmed_circle(1, "IFCPARAMETERVALUE(0.)", "IFCPARAMETERVALUE(90.)", ".F.")) ==
                  0);
    auto* arc = model.get<Ifc_Trimmed_Curve>(2);
    arc->build_mesh();
    BOOST_REQUIRE(arc->point_count() == 25);
    BOOST_TEST(same_point(arc->point(0), 1, 0, 0));
    BOOST_TEST(same_point(arc->point(8), 0, -1, 0));
    BOOST_TEST(same_point(arc->point(24), 0, 1, 0));
    BOOST_TEST(near(arc->get_length(), 3 * pi / 2));
    // From the end, against the sense: counter-clockwise from 90 degrees.
    const bool from_start = false;
    OpenGL::Vector3d out(0, 0, 0);
    BOOST_TEST(arc->point_at_length(pi / 2, &from_start, out));
    BOOST_TEST(same_point(out, -1, 0, 0));
}

BOOST_AUTO_TEST_CASE(accumulated_angle_adds_no_point_just_before_the_end) {
    // 71 degrees gives 6 segments; adding the step six times lands a hair below the
    // end angle, which must not count as one more intermediate point.
    Angle_Unit_Scope degrees(degrees_to_radians);
    Model_Fixture model;
    BOOST_REQUIRE(model.load(trimmed_circle(1, "IFCPARAMETERVALUE(0.)", "IFCPARAMETERVALUE(71.)", ".T.")) ==
                  0);
    auto* arc = model.get<Ifc_Trimmed_Curve>(2);
    arc->build_mesh();
    BOOST_REQUIRE(arc->point_count() == 7);
    const OpenGL::Vector3d last = arc->point(6);
    const OpenGL::Vector3d before = arc->point(5);
    BOOST_TEST(OpenGL::distance(last, before) > 0.1);
}

BOOST_AUTO_TEST_CASE(equal_trim_parameters_on_a_circle_give_the_full_turn) {
    Angle_Unit_Scope degrees(degrees_to_radians);
    Model_Fixture model;
    BOOST_REQUIRE(model.load(trimmed_circle(2, "IFCPARAMETERVALUE(30.)", "IFCPARAMETERVALUE(30.)", ".T.")) ==
                  0);
    auto* arc = model.get<Ifc_Trimmed_Curve>(2);
    BOOST_TEST(near(arc->trims[2]->value, 390));
    arc->build_mesh();
    BOOST_REQUIRE(arc->point_count() == 33);
    BOOST_TEST(same_point(arc->point(32), arc->point(0).x, arc->point(0).y, 0, 1e-9));
    BOOST_TEST(near(arc->get_length(), 4 * pi));
}

BOOST_AUTO_TEST_CASE(circle_trimmed_by_points_uses_their_angles) {
    Angle_Unit_Scope degrees(degrees_to_radians);
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCCIRCLE($,1.);\n#2=IFCCARTESIANPOINT((0.,1.));\n"
                             "#3=IFCCARTESIANPOINT((-1.,0.));\n"
                             "#4=IFCTRIMMEDCURVE(#1,(#2),(#3),.T.,.CARTESIAN.);\n") == 0);
    auto* arc = model.get<Ifc_Trimmed_Curve>(4);
    BOOST_TEST(near(arc->t1, pi / 2));
    BOOST_TEST(near(arc->t2, pi));
    arc->build_mesh();
    BOOST_TEST(same_point(arc->point(0), 0, 1, 0));
    BOOST_TEST(same_point(arc->point(arc->point_count() - 1), -1, 0, 0));
    BOOST_TEST(near(arc->get_length(), pi / 2));
}

// A line's parameter counts lengths of its vector: the orientation's ratios give only its
// direction (a direction (2, 0) drew twice as far) and the vector's magnitude its length (the
// length of a piece trimmed from 1 to 3 on a vector of magnitude 2 was 2, its drawn points 4 apart).
struct Line_Trim_Row {
    const char* direction;
    double magnitude;
};
std::ostream& operator<<(std::ostream& os, const Line_Trim_Row& row) {
    return os << row.direction << " of " << row.magnitude;
}
const Line_Trim_Row line_trim_rows[] = {{"(1.,0.,0.)", 2}, {"(2.,0.,0.)", 2}, {"(0.5,0.,0.)", 2}};

BOOST_DATA_TEST_CASE(line_trimmed_by_parameters, boost::unit_test::data::make(line_trim_rows), row) {
    Angle_Unit_Scope radians(1.0);
    Model_Fixture model;
    BOOST_REQUIRE(model.load(std::string("#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCDIRECTION(") + row.direction +
                             ");\n#3=IFCVECTOR(#2," + std::to_string(row.magnitude) + ");\n#4=IFCLINE(#1,#3);\n"
                             "#5=IFCTRIMMEDCURVE(#4,(IFCPARAMETERVALUE(1.)),(IFCPARAMETERVALUE(3.)),.T.,"
                             ".PARAMETER.);\n") == 0);
    auto* piece = model.get<Ifc_Trimmed_Curve>(5);
    BOOST_TEST(same_point(piece->P1, 2, 0, 0));
    BOOST_TEST(same_point(piece->P2, 6, 0, 0));
    // The drawn points are the trim points: a line's parameter counts lengths of its
    // vector, not angles (and the drawn segment is not the parameters taken as lengths).
    piece->build_mesh();
    BOOST_REQUIRE(piece->point_count() == 2);
    BOOST_TEST(same_point(piece->point(0), 2, 0, 0));
    BOOST_TEST(same_point(piece->point(1), 6, 0, 0));
    BOOST_TEST(near(piece->get_length(), 4));
    OpenGL::Vector3d middle;
    BOOST_REQUIRE(piece->point_at_length(2, nullptr, middle));
    BOOST_TEST(same_point(middle, 4, 0, 0));
}

BOOST_AUTO_TEST_CASE(line_trimmed_by_reversed_points_against_the_sense_exchanges_them) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCDIRECTION((1.,0.,0.));\n"
                             "#3=IFCVECTOR(#2,1.);\n#4=IFCLINE(#1,#3);\n#5=IFCCARTESIANPOINT((8.,0.,0.));\n"
                             "#6=IFCCARTESIANPOINT((2.,0.,0.));\n"
                             "#7=IFCTRIMMEDCURVE(#4,(#5),(#6),.F.,.CARTESIAN.);\n") == 0);
    auto* piece = model.get<Ifc_Trimmed_Curve>(7);
    piece->build_mesh();
    BOOST_REQUIRE(piece->point_count() == 2);
    BOOST_TEST(same_point(piece->point(0), 2, 0, 0));
    BOOST_TEST(same_point(piece->point(1), 8, 0, 0));
    BOOST_TEST(near(piece->get_length(), 6));
}

BOOST_AUTO_TEST_CASE(sampling_steps_of_a_half_circle) {
    Angle_Unit_Scope degrees(degrees_to_radians);
    Model_Fixture model;
    BOOST_REQUIRE(model.load(trimmed_circle(10, "IFCPARAMETERVALUE(0.)", "IFCPARAMETERVALUE(180.)", ".T.")) ==
                  0);
    auto* arc = model.get<Ifc_Trimmed_Curve>(2);
    const double length = arc->get_length();
    BOOST_TEST(near(length, 10 * pi));
    BOOST_TEST(near(arc->next_step_length(0), 10 * pi / 16));
    BOOST_TEST(near(arc->next_step_length(length), 0));
    BOOST_TEST(arc->next_step_length(length + 0.001) == DBL_MAX);
}

// The length asked through the entity's base, as a representation asks its first item: a
// length that only hid the base's (a method not const) gave 0 there.
BOOST_AUTO_TEST_CASE(a_length_asked_through_the_base_and_a_representation_is_the_curve_s) {
    Angle_Unit_Scope degrees(degrees_to_radians);
    Model_Fixture model;
    BOOST_REQUIRE(model.load(trimmed_circle(2, "IFCPARAMETERVALUE(0.)", "IFCPARAMETERVALUE(90.)", ".T.") +
                             "#3=IFCSHAPEREPRESENTATION($,'Axis','Curve2D',(#2));\n") == 0);
    const Ifc_Node* entity = model.get<Ifc_Trimmed_Curve>(2);
    BOOST_REQUIRE(entity != nullptr);
    BOOST_TEST(near(entity->get_length(), pi));
    const auto* axis = model.get<Ifc_Representation>(3);
    BOOST_REQUIRE(axis != nullptr);
    BOOST_TEST(near(axis->get_length(), pi));
}

BOOST_AUTO_TEST_CASE(unsupported_basis_or_missing_trims_draw_nothing_and_never_fail) {
    Model_Fixture model;
    BOOST_REQUIRE(
        model.load("#1=IFCCARTESIANPOINT((0.,0.));\n#2=IFCCARTESIANPOINT((1.,1.));\n"
                   "#3=IFCBSPLINECURVE(1,(#1,#2),.UNSPECIFIED.,.F.,.F.);\n"
                   "#4=IFCTRIMMEDCURVE(#3,(IFCPARAMETERVALUE(0.)),(IFCPARAMETERVALUE(1.)),.T.,"
                   ".PARAMETER.);\n#5=IFCCIRCLE($,1.);\n#6=IFCTRIMMEDCURVE(#5,(),$,.T.,.PARAMETER.);\n"
                   "#7=IFCTRIMMEDCURVE($,(#1),(#2),.T.,.CARTESIAN.);\n") == 0);
    auto* on_spline = model.get<Ifc_Trimmed_Curve>(4);
    on_spline->build_mesh();
    BOOST_TEST(on_spline->point_count() == 0);
    BOOST_TEST(on_spline->get_length() == 0.0);
    BOOST_TEST(on_spline->next_step_length(0) == DBL_MAX);
    auto* no_trims = model.get<Ifc_Trimmed_Curve>(6);
    no_trims->build_mesh();
    BOOST_TEST(no_trims->point_count() == 2);
    auto* no_basis = model.get<Ifc_Trimmed_Curve>(7);
    no_basis->build_mesh();
    BOOST_TEST(no_basis->point_count() == 0);
    BOOST_TEST(same_point(no_basis->point_at_parameter(0.5), 0, 0, 0));
    BOOST_TEST(no_basis->end_parameter() == 1.0);
}

BOOST_AUTO_TEST_CASE(huge_trim_values_are_sampled_into_a_bounded_point_list) {
    Angle_Unit_Scope degrees(degrees_to_radians);
    Model_Fixture model;
    BOOST_REQUIRE(
        model.load(trimmed_circle(1, "IFCPARAMETERVALUE(0.)", "IFCPARAMETERVALUE(1.E300)", ".T.")) == 0);
    auto* arc = model.get<Ifc_Trimmed_Curve>(2);
    arc->build_mesh();
    BOOST_TEST(arc->point_count() <= 100002);
}

// From 1E19 degrees a span of 128 radians is walked in steps below half the last digit of the
// angle: the walk once stood still and the load never ended.
BOOST_AUTO_TEST_CASE(a_span_far_out_on_the_circle_ends_its_walk) {
    Angle_Unit_Scope degrees(degrees_to_radians);
    for (const char* sense : {".T.", ".F."}) {
        Model_Fixture model;
        const bool with = sense[1] == 'T';
        BOOST_REQUIRE(
            model.load(trimmed_circle(
                1, with ? "IFCPARAMETERVALUE(1.E19)" : "IFCPARAMETERVALUE(1.0000000000000008E19)",
                with ? "IFCPARAMETERVALUE(1.0000000000000008E19)" : "IFCPARAMETERVALUE(1.E19)", sense)) == 0);
        auto* arc = model.get<Ifc_Trimmed_Curve>(2);
        BOOST_REQUIRE(arc != nullptr);
        arc->build_mesh();
        // 32 segments a turn over 128 radians: 652 segments, the two ends and at most one point each.
        BOOST_TEST(arc->point_count() >= 2, sense);
        BOOST_TEST(arc->point_count() <= 654, sense);
    }
}

// Past two turns the points leave out whole turns: 1000 degrees are drawn as 640 (57 segments of
// 32 a turn), from the same start to the same end; 1E300 degrees as at most two turns (once
// 100,000 points, and a disk swept along them 7.2 million triangles).
BOOST_AUTO_TEST_CASE(a_span_of_many_turns_is_drawn_as_at_most_two) {
    Angle_Unit_Scope degrees(degrees_to_radians);
    Model_Fixture model;
    BOOST_REQUIRE(model.load(trimmed_circle(1, "IFCPARAMETERVALUE(0.)", "IFCPARAMETERVALUE(1000.)", ".T.") +
                             "#3=IFCTRIMMEDCURVE(#1,(IFCPARAMETERVALUE(0.)),(IFCPARAMETERVALUE(1.E300)),.T.,"
                             ".PARAMETER.);\n#4=IFCTRIMMEDCURVE(#1,(IFCPARAMETERVALUE(1000.)),"
                             "(IFCPARAMETERVALUE(0.)),.F.,.PARAMETER.);\n") == 0);
    auto* arc = model.get<Ifc_Trimmed_Curve>(2);
    BOOST_REQUIRE(arc != nullptr);
    arc->build_mesh();
    BOOST_TEST(arc->point_count() == 58);
    BOOST_TEST(same_point(arc->point(0), 1, 0, 0));
    const double end = 1000 * pi / 180;
    BOOST_TEST(same_point(arc->point(arc->point_count() - 1), std::cos(end), std::sin(end), 0));
    for (int i = 0; i < arc->point_count(); ++i)
        BOOST_TEST(near(std::hypot(arc->point(i).x, arc->point(i).y), 1), i);
    auto* against = model.get<Ifc_Trimmed_Curve>(4);
    against->build_mesh();
    BOOST_TEST(against->point_count() == 58);
    BOOST_TEST(same_point(against->point(against->point_count() - 1), 1, 0, 0));
    auto* far = model.get<Ifc_Trimmed_Curve>(3);
    far->build_mesh();
    BOOST_TEST(far->point_count() >= 2);
    BOOST_TEST(far->point_count() <= 2 * 32 + 2);
}

BOOST_AUTO_TEST_CASE(trimmed_span_and_step_follow_the_basis_and_the_master_representation) {
    Angle_Unit_Scope degrees(pi / 180);
    Model_Fixture model;
    BOOST_REQUIRE(model.load(trimmed_circle(2, "IFCPARAMETERVALUE(270.)", "IFCPARAMETERVALUE(90.)", ".T.") +
                             "#3=IFCTRIMMEDCURVE(#1,(IFCPARAMETERVALUE(0.)),(IFCPARAMETERVALUE(90.)),.T.,"
                             ".UNSPECIFIED.);\n"
                             "#4=IFCCARTESIANPOINT((0.,0.,0.));\n#5=IFCDIRECTION((1.,0.,0.));\n"
                             "#6=IFCVECTOR(#5,2.);\n#7=IFCLINE(#4,#6);\n"
                             "#8=IFCTRIMMEDCURVE(#7,(IFCPARAMETERVALUE(0.)),(IFCPARAMETERVALUE(720.)),.T.,"
                             ".PARAMETER.);\n#9=IFCTRIMMEDCURVE($,(),(),.T.,.PARAMETER.);\n") == 0);
    auto* half = model.get<Ifc_Trimmed_Curve>(2);
    BOOST_TEST(near(half->start_parameter(), 0));
    BOOST_TEST(near(half->end_parameter(), pi));
    // On a circle the step is the circle's own.
    BOOST_TEST(near(half->parameter_step(), model.get<Ifc_Curve>(1)->parameter_step()));
    BOOST_TEST(near(model.get<Ifc_Trimmed_Curve>(3)->end_parameter(), 1));
    // On a line the step is raised to the span (720 degrees as a parameter: 4 pi).
    auto* piece = model.get<Ifc_Trimmed_Curve>(8);
    BOOST_TEST(near(piece->parameter_step(), std::max(model.get<Ifc_Curve>(7)->parameter_step(), 4 * pi)));
    auto* orphan = model.get<Ifc_Trimmed_Curve>(9);
    BOOST_TEST(near(orphan->end_parameter(), 1));
    BOOST_TEST(near(orphan->parameter_step(), 0.1));
    BOOST_TEST(!orphan->is_closed());
}

BOOST_AUTO_TEST_SUITE_END()
