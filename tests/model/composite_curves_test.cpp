#include "geometry_test_support.h"

#include "model/core/ifc_model_globals.h"
#include "model/core/ifc_polyline.h"
#include "model/core/ifc_swept_disk.h"
#include "model/geometry/ifc_composite_curves.h"
#include "model/geometry/ifc_gradient_curve.h"
#include "model/geometry/ifc_spirals.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

constexpr double pi = 3.141592653589793;

bool same(const OpenGL::Vector3d& p, const OpenGL::Vector3d& q, double tolerance = 1e-9) {
    return OpenGL::distance(p, q) < tolerance;
}

const std::string two_legs = "#1=IFCCARTESIANPOINT((0.,0.));\n#2=IFCCARTESIANPOINT((10.,0.));\n"
                             "#3=IFCCARTESIANPOINT((10.,5.));\n#4=IFCCARTESIANPOINT((0.,0.));\n"
                             "#5=IFCPOLYLINE((#1,#2));\n#6=IFCPOLYLINE((#2,#3));\n#7=IFCPOLYLINE((#3,#4));\n";

// Curve segments in the plane along x: a 100 line, a 32 arc of radius 50, a 50 clothoid.
const std::string alignment =
    "#1=IFCCARTESIANPOINT((0.,0.));\n#2=IFCDIRECTION((1.,0.));\n#3=IFCAXIS2PLACEMENT2D(#1,#2);\n"
    "#4=IFCVECTOR(#2,1.);\n#5=IFCLINE(#1,#4);\n#6=IFCCIRCLE(#3,50.);\n#7=IFCCLOTHOID(#3,100.);\n"
    "#10=IFCCURVESEGMENT(.CONTINUOUS.,#3,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(100.),#5);\n"
    "#11=IFCCARTESIANPOINT((100.,0.));\n#12=IFCAXIS2PLACEMENT2D(#11,#2);\n"
    "#13=IFCCURVESEGMENT(.CONTINUOUS.,#12,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(32.),#6);\n"
    "#14=IFCCARTESIANPOINT((130.,10.));\n#15=IFCAXIS2PLACEMENT2D(#14,#2);\n"
    "#16=IFCCURVESEGMENT(.CONTINUOUS.,#15,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(50.),#7);\n"
    "#20=IFCCOMPOSITECURVE((#10,#13,#16),.F.);\n";

// A distance along the curve segments of `alignment` (ends at 100, 132 and 182) and the segment
// that answers it, at which distance from its own start.
struct Distance_Row {
    double distance;
    int segment;
    double local;
};
std::ostream& operator<<(std::ostream& os, const Distance_Row& row) {
    return os << row.distance;
}
const Distance_Row distance_rows[] = {
    {0, 0, 0},
    {-5, 0, -5}, // before the start: the first segment, backwards
    {50, 0, 50},
    {100.0009, 0, 100.0009}, // within a millimetre past an end: still that segment
    {100.0011, 1, 0.0011},   // beyond it: the next one
    {132, 1, 32},
    {132.0011, 2, 0.0011},
    {181.9, 2, 49.9},
    {500, 2, 368}, // past the end: the last segment goes on
};

// Vertical segments over stretches of the horizontal: 0 to 100 rising 2 %, 100 to 150 falling 1 %,
// 150 to 200 level, each segment's length along its slope (100 sqrt(1.0004), 50 sqrt(1.0001)), as
// IFC's curve segments measure them; the gradient curve lists them in order (#44) and out of it
// (#45). Read as stretches along the horizontal, the rising one answered 2 cm past its end.
const std::string profile =
    "#30=IFCCARTESIANPOINT((0.,10.));\n#31=IFCDIRECTION((1.,0.02));\n"
    "#32=IFCAXIS2PLACEMENT2D(#30,#31);\n"
    "#33=IFCCURVESEGMENT(.CONTINUOUS.,#32,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(100.0199980003999),#5);\n"
    "#34=IFCCARTESIANPOINT((100.,12.));\n#35=IFCDIRECTION((1.,-0.01));\n"
    "#36=IFCAXIS2PLACEMENT2D(#34,#35);\n"
    "#37=IFCCURVESEGMENT(.CONTINUOUS.,#36,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(50.00249993750312),#5);\n"
    "#38=IFCCARTESIANPOINT((150.,11.5));\n#39=IFCAXIS2PLACEMENT2D(#38,#2);\n"
    "#40=IFCCURVESEGMENT(.CONTINUOUS.,#39,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(50.),#5);\n"
    "#44=IFCGRADIENTCURVE((#33,#37,#40),.F.,#20,$);\n"
    "#45=IFCGRADIENTCURVE((#37,#33),.F.,#20,$);\n";

struct Height_Row {
    uint32_t curve;
    double distance;
    double height;
};
std::ostream& operator<<(std::ostream& os, const Height_Row& row) {
    return os << "#" << row.curve << " at " << row.distance;
}
const Height_Row height_rows[] = {
    {44, 50, 11},
    {44, -10, 9.8},                       // before the first stretch: the first segment
    {44, 100.0005, 10 + 100.0005 * 0.02}, // within a millimetre past a stretch: still its segment
    {44, 100.002, 12 - 0.002 * 0.01},
    {44, 175, 11.5},
    {44, 300, 11.5}, // past the last stretch: the last segment
    // Out of order, the first segment whose stretch reaches the distance answers, though a
    // later one holds it; past both stretches, the last listed.
    {45, 120, 12 - 20 * 0.01},
    {45, 50, 12 + 50 * 0.01},
    {45, 160, 10 + 160 * 0.02},
};

// Curves of curve segments whose parents' own points are whole rounds in the parents' frames, and
// the length along each: the segments of `alignment`; a vertical arc of radius 5000 bending down
// over 50 from (478, 5), cut from its circle at a quarter round (SegmentStart 7853.98), with a
// DISCONTINUOUS segment of no length at its end; an arc of radius 1000 turning right (a negative
// length) from a placement turned 32 degrees, its circle's centre on the right of the start.
struct Stretch_Row {
    const char* name;
    std::string text;
    uint32_t curve;
    double length;
};
std::ostream& operator<<(std::ostream& os, const Stretch_Row& row) {
    return os << row.name;
}
const Stretch_Row stretch_rows[] = {
    {"line, arc and clothoid", alignment, 20, 182},
    {"vertical arc cut at a quarter round",
     "#2=IFCDIRECTION((1.,0.));\n#4=IFCVECTOR(#2,1.);\n#5=IFCLINE(#49,#4);\n"
     "#49=IFCCARTESIANPOINT((0.,0.));\n"
     "#50=IFCCARTESIANPOINT((0.,-5000.));\n#51=IFCAXIS2PLACEMENT2D(#50,#2);\n#52=IFCCIRCLE(#51,5000.);\n"
     "#53=IFCCARTESIANPOINT((478.,5.));\n#54=IFCAXIS2PLACEMENT2D(#53,#2);\n"
     "#55=IFCCURVESEGMENT(.CONTSAMEGRADIENTSAMECURVATURE.,#54,IFCLENGTHMEASURE(7853.98163398),"
     "IFCLENGTHMEASURE(-49.9983334328),#52);\n"
     "#56=IFCCARTESIANPOINT((527.9975,4.750019));\n#57=IFCAXIS2PLACEMENT2D(#56,#2);\n"
     "#58=IFCCURVESEGMENT(.DISCONTINUOUS.,#57,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(0.),#5);\n"
     "#59=IFCCOMPOSITECURVE((#55,#58),.F.);\n",
     59, 49.9983334328},
    {"arc turning right",
     "#60=IFCCARTESIANPOINT((534.054165367911,-845.45026373678));\n"
     "#61=IFCDIRECTION((-0.534054165368069,0.845450263737031));\n#62=IFCAXIS2PLACEMENT2D(#60,#61);\n"
     "#63=IFCCIRCLE(#62,1000.);\n#64=IFCCARTESIANPOINT((20.,30.));\n"
     "#65=IFCDIRECTION((0.845450263737031,0.534054165368069));\n#66=IFCAXIS2PLACEMENT2D(#64,#65);\n"
     "#67=IFCCURVESEGMENT(.CONTSAMEGRADIENTSAMECURVATURE.,#66,IFCLENGTHMEASURE(0.),"
     "IFCLENGTHMEASURE(-109.431749924),#63);\n#68=IFCCOMPOSITECURVE((#67),.F.);\n",
     68, 109.431749924},
};

// A polyline that counts the questions for points at parameters and points' parameters.
struct Counting_Polyline : Ifc_Polyline {
    OpenGL::Vector3d point_at_parameter(double t) override {
        ++asked;
        return Ifc_Polyline::point_at_parameter(t);
    }
    double parameter_of_point(const OpenGL::Vector3d& p) override {
        ++asked;
        return Ifc_Polyline::parameter_of_point(p);
    }
    int asked = 0;
};

// Composite curves over one segment of a curve trimmed by two points (.CARTESIAN.) from the
// composite curve below, depth levels over #95 (one segment, #94, of the polyline #93); the top
// curve is #(99 + 3 depth).
std::string trimmed_composites(int depth) {
    std::string text =
        "#90=IFCCARTESIANPOINT((0.,0.));\n#91=IFCCARTESIANPOINT((1.,0.));\n"
        "#92=IFCCARTESIANPOINT((1.,1.));\n#93=IFCPOLYLINE((#90,#91,#92,#90));\n"
        "#94=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#93);\n#95=IFCCOMPOSITECURVE((#94),.F.);\n";
    for (int level = 0, below = 95, n = 100; level < depth; ++level, below = n + 2, n += 3)
        text += "#" + std::to_string(n) + "=IFCTRIMMEDCURVE(#" + std::to_string(below) +
                ",(#90),(#92),.T.,.CARTESIAN.);\n#" + std::to_string(n + 1) +
                "=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#" + std::to_string(n) + ");\n#" +
                std::to_string(n + 2) + "=IFCCOMPOSITECURVE((#" + std::to_string(n + 1) + "),.F.);\n";
    return text;
}

// The questions the polyline at the bottom of depth levels answers for a point of the top curve
// at a parameter, its tangent there and a point's parameter on it.
int bottom_questions(int depth) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(trimmed_composites(depth)) == 0);
    auto* segment = model.get<Ifc_Segment>(94);
    auto* polyline = model.get<Ifc_Polyline>(93);
    auto* top = model.get<Ifc_Curve>(99 + 3 * depth);
    BOOST_REQUIRE(segment != nullptr && polyline != nullptr && top != nullptr);
    // Every level's segment ranges, as a sweep along the top curve builds them.
    top->build_mesh();
    Counting_Polyline counting;
    for (Ifc_Cartesian_Point* point : polyline->Points)
        counting.Points.add(point);
    segment->ParentCurve = &counting;
    const OpenGL::Vector3d p = top->point_at_parameter(0.5);
    top->tangent_at_parameter(0.5);
    top->parameter_of_point(p);
    segment->ParentCurve = polyline;
    return counting.asked;
}
} // namespace

BOOST_AUTO_TEST_SUITE(composite_curves)

BOOST_DATA_TEST_CASE(a_distance_is_answered_by_the_segment_its_length_reaches, bdata::make(distance_rows),
                     row) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(alignment) == 0);
    auto* curve = model.get<Ifc_Composite_Curve>(20);
    BOOST_REQUIRE(curve != nullptr);
    const uint32_t segment_ids[] = {10, 13, 16};
    auto* segment = model.get<Ifc_Curve_Segment>(segment_ids[row.segment]);
    BOOST_REQUIRE(segment != nullptr);
    OpenGL::Vector3d expected(0, 0, 0);
    BOOST_REQUIRE(segment->point_at_local_distance(row.local, expected));
    Curve_Frame frame;
    BOOST_TEST(curve->evaluate(row.distance, frame));
    BOOST_TEST(same(frame.origin, expected, 1e-9), frame.origin.x << " " << frame.origin.y);
}

BOOST_DATA_TEST_CASE(a_height_is_answered_by_the_vertical_segment_whose_stretch_reaches_it,
                     bdata::make(height_rows), row) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(alignment + profile) == 0);
    auto* gradient = model.get<Ifc_Gradient_Curve>(row.curve);
    BOOST_REQUIRE(gradient != nullptr);
    OpenGL::Vector3d p(0, 0, 0);
    BOOST_TEST(gradient->height_at_distance(row.distance, p));
    BOOST_TEST(std::fabs(p.z - row.height) < 1e-9, "height " << p.z);
}

// The points drawn and boxed are the stretches the segments cut from their parents: their box is
// the box of the curve walked by distance, within the chords' sag, and they run from its start to
// its end. Joining the parents' own points gave each circle's whole round (a box of 10,000 for the
// vertical arc of 50).
BOOST_DATA_TEST_CASE(curve_segments_join_the_points_of_their_stretches, bdata::make(stretch_rows), row) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(row.text) == 0);
    auto* curve = model.get<Ifc_Composite_Curve>(row.curve);
    BOOST_REQUIRE(curve != nullptr);
    curve->build_mesh();
    BOOST_REQUIRE(curve->point_count() >= 2);
    OpenGL::Vector3d min, max;
    BOOST_REQUIRE(curve->extend_line_bounds(OpenGL::Matrix(), min, max));
    OpenGL::Vector3d walked_min(DBL_MAX, DBL_MAX, 0), walked_max(-DBL_MAX, -DBL_MAX, 0);
    Curve_Frame frame;
    const int steps = 4000;
    for (int i = 0; i <= steps; ++i) {
        BOOST_REQUIRE(curve->evaluate(row.length * i / steps, frame));
        walked_min = OpenGL::Vector3d(std::min(walked_min.x, frame.origin.x),
                                      std::min(walked_min.y, frame.origin.y), 0);
        walked_max = OpenGL::Vector3d(std::max(walked_max.x, frame.origin.x),
                                      std::max(walked_max.y, frame.origin.y), 0);
    }
    const double sag = 0.05;
    BOOST_TEST(min.x >= walked_min.x - 1e-5);
    BOOST_TEST(min.y >= walked_min.y - 1e-5);
    BOOST_TEST(max.x <= walked_max.x + 1e-5);
    BOOST_TEST(max.y <= walked_max.y + 1e-5);
    BOOST_TEST(min.x <= walked_min.x + sag,
               "box " << min.x << "," << min.y << " / " << max.x << "," << max.y);
    BOOST_TEST(min.y <= walked_min.y + sag);
    BOOST_TEST(max.x >= walked_max.x - sag);
    BOOST_TEST(max.y >= walked_max.y - sag);
    BOOST_TEST(curve->evaluate(0, frame));
    BOOST_TEST(same(curve->point(0), frame.origin, 1e-6));
    BOOST_TEST(curve->evaluate(row.length, frame));
    BOOST_TEST(same(curve->point(curve->point_count() - 1), frame.origin, 1e-3));
}

BOOST_AUTO_TEST_CASE(shared_points_are_kept_once_and_a_loop_closes_exactly) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(two_legs + "#8=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#5);\n"
                                        "#9=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#6);\n"
                                        "#10=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#7);\n"
                                        "#11=IFCCOMPOSITECURVE((#8,#9,#10),.F.);\n"
                                        "#12=IFCCOMPOSITECURVESEGMENT(.DISCONTINUOUS.,.F.,#6);\n"
                                        "#13=IFCCOMPOSITECURVE((#8,#12),.F.);\n") == 0);
    auto* loop = model.get<Ifc_Composite_Curve>(11);
    BOOST_REQUIRE(loop != nullptr);
    loop->build_mesh();
    BOOST_REQUIRE(loop->point_count() == 4);
    BOOST_TEST((loop->point(3) == loop->point(0)));
    BOOST_TEST(loop->is_closed());
    auto* open = model.get<Ifc_Composite_Curve>(13);
    BOOST_REQUIRE(open != nullptr);
    open->build_mesh();
    BOOST_REQUIRE(open->point_count() == 4);
    // The second segment runs against its polyline: from (10, 5) back to (10, 0).
    BOOST_TEST(same(open->point(2), OpenGL::Vector3d(10, 5, 0)));
    BOOST_TEST(same(open->point(3), OpenGL::Vector3d(10, 0, 0)));
    BOOST_TEST(!open->is_closed());
    BOOST_TEST(open->sample_count() == 10);
}

BOOST_AUTO_TEST_CASE(a_curve_built_on_several_threads_at_once_joins_its_points_once_in_little_room) {
    // Base, segments, points and ranges, then four flags, two once flags and the lookup's pointer.
    BOOST_TEST(sizeof(Ifc_Composite_Curve) <= sizeof(Ifc_Bounded_Curve) + 2 * sizeof(Dptr_vct<void*>) +
                                                  3 * sizeof(void*) + 16 + sizeof(void*));
    for (int round = 0; round < 20; ++round) {
        Model_Fixture model;
        BOOST_REQUIRE(model.load(two_legs + "#8=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#5);\n"
                                            "#9=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#6);\n"
                                            "#10=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#7);\n"
                                            "#11=IFCCOMPOSITECURVE((#8,#9,#10),.F.);\n") == 0);
        auto* loop = model.get<Ifc_Composite_Curve>(11);
        BOOST_REQUIRE(loop != nullptr);
        std::vector<std::thread> builders;
        for (int t = 0; t < 4; ++t)
            builders.emplace_back([loop] { loop->build_mesh(); });
        for (std::thread& builder : builders)
            builder.join();
        BOOST_REQUIRE(loop->point_count() == 4);
        BOOST_TEST(loop->ranges.size() == 3u);
        BOOST_TEST((loop->point(3) == loop->point(0)));
        loop->build_mesh();
        BOOST_TEST(loop->point_count() == 4);
        // Classic segments: no lookup, and asking again answers the same empty one.
        BOOST_TEST(loop->segment_lookup().segments.empty());
        BOOST_TEST(&loop->segment_lookup() == &loop->segment_lookup());
    }
}

BOOST_AUTO_TEST_CASE(curve_segments_keep_their_lookup_once_made) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(alignment) == 0);
    auto* curve = model.get<Ifc_Composite_Curve>(20);
    BOOST_REQUIRE(curve != nullptr);
    const Ifc_Composite_Curve::Segment_Lookup& lookup = curve->segment_lookup();
    BOOST_TEST(lookup.segments.size() == 3u);
    BOOST_TEST(lookup.length_ends.size() == 3u);
    BOOST_TEST(&curve->segment_lookup() == &lookup);
}

BOOST_AUTO_TEST_CASE(distance_evaluation_walks_classic_segments) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(two_legs + "#8=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#5);\n"
                                        "#9=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#6);\n"
                                        "#11=IFCCOMPOSITECURVE((#8,#9),.F.);\n") == 0);
    auto* curve = model.get<Ifc_Composite_Curve>(11);
    BOOST_REQUIRE(curve != nullptr);
    Curve_Frame frame;
    BOOST_TEST(curve->evaluate(12, frame));
    BOOST_TEST(same(frame.origin, OpenGL::Vector3d(10, 2, 0)));
    BOOST_TEST(curve->next_step_length(3) == 7);
}

BOOST_AUTO_TEST_CASE(curve_segment_steps_follow_their_parents) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(alignment) == 0);
    auto* curve = model.get<Ifc_Composite_Curve>(20);
    BOOST_REQUIRE(curve != nullptr);
    BOOST_TEST(curve->next_step_length(0) == 100);
    BOOST_TEST(std::fabs(curve->next_step_length(100) - 2) < 1e-12);
    BOOST_TEST(std::fabs(curve->next_step_length(131) - 1) < 1e-9);
    BOOST_TEST(std::fabs(curve->next_step_length(132) - 5) < 1e-9);
    BOOST_TEST(curve->next_step_length(500) == DBL_MAX);
    Curve_Frame frame;
    BOOST_TEST(curve->evaluate(50.0005, frame));
    BOOST_TEST(same(frame.origin, OpenGL::Vector3d(50.0005, 0, 0)));
    // 25 along an arc of radius 50 that turns left from (100, 0) heading +x.
    BOOST_TEST(curve->evaluate(125, frame));
    BOOST_TEST(same(frame.origin, OpenGL::Vector3d(100 + 50 * std::sin(0.5), 50 - 50 * std::cos(0.5), 0)));
    Dptr_vct<double> none;
    curve->discretize_at_stations(none);
    BOOST_TEST(curve->space_points().count() == 1u + 1u + 16u + 10u);
}

// A composite curve's step is the least of its parents' steps. Every curve is answered once for one
// question: segments alternating between the two curves of the level below (A, B, A, B), 24 levels
// deep, asked the curves at the bottom 2^24 times each.
BOOST_AUTO_TEST_CASE(a_step_over_curves_alternating_at_every_level_is_the_least_of_theirs) {
    std::string text = two_legs + "#8=IFCCIRCLE($,2.);\n#9=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#5);\n"
                                  "#10=IFCCOMPOSITECURVE((#9),.F.);\n";
    int a = 5;
    int b = 8;
    int n = 100;
    for (int level = 0; level < 24; ++level, n += 4) {
        text += "#" + std::to_string(n) + "=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#" + std::to_string(a) +
                ");\n";
        text += "#" + std::to_string(n + 1) + "=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#" +
                std::to_string(b) + ");\n";
        const std::string segments = "((#" + std::to_string(n) + ",#" + std::to_string(n + 1) + ",#" +
                                     std::to_string(n) + ",#" + std::to_string(n + 1) + "),.F.);\n";
        text += "#" + std::to_string(n + 2) + "=IFCCOMPOSITECURVE" + segments;
        text += "#" + std::to_string(n + 3) + "=IFCCOMPOSITECURVE" + segments;
        a = n + 2;
        b = n + 3;
    }
    Model_Fixture model;
    BOOST_REQUIRE(model.load(text) == 0);
    const double line_step = model.get<Ifc_Curve>(5)->parameter_step();
    const double circle_step = model.get<Ifc_Curve>(8)->parameter_step();
    BOOST_TEST_REQUIRE(line_step != circle_step);
    const double least = std::min(line_step, circle_step);
    BOOST_TEST(model.get<Ifc_Curve>(a)->parameter_step() == least);
    BOOST_TEST(model.get<Ifc_Curve>(b)->parameter_step() == least);
    BOOST_TEST(model.get<Ifc_Curve>(102)->parameter_step() == least);
    // A curve over the line alone keeps its own answer, asked after the others and asked again.
    BOOST_TEST(model.get<Ifc_Curve>(10)->parameter_step() == std::min(100.0, line_step));
    BOOST_TEST(model.get<Ifc_Curve>(10)->parameter_step() == std::min(100.0, line_step));
}

// A point at a parameter of a composite curve over trimmed curves asks them for their trims, which
// ask the composite curve below for the parameters of points, which asks the trimmed curves below
// for points at parameters: every curve is answered once for one question of any of these kinds,
// so the curve at the bottom is asked as often under 60 levels as under 3 (every trim opened a
// question of its own: 467 times under 60, 11 under 3, and the levels between were asked for the
// cube of the depth).
BOOST_AUTO_TEST_CASE(a_chain_of_trimmed_composite_curves_asks_its_bottom_as_often_at_any_depth) {
    const int shallow = bottom_questions(3);
    BOOST_TEST(shallow > 0);
    BOOST_TEST(bottom_questions(60) == shallow);
}

BOOST_AUTO_TEST_CASE(circle_segment_heading_keeps_its_quadrant) {
    // Heading -x: the arc turns left, towards -y; atan of the ratio would put the
    // start on the wrong side of the centre.
    Model_Fixture model;
    BOOST_REQUIRE(
        model.load("#1=IFCCARTESIANPOINT((0.,0.));\n#2=IFCDIRECTION((-1.,0.));\n"
                   "#3=IFCAXIS2PLACEMENT2D(#1,#2);\n#6=IFCCIRCLE(#3,10.);\n"
                   "#10=IFCCURVESEGMENT(.CONTINUOUS.,#3,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(40.),#6);\n"
                   "#20=IFCCOMPOSITECURVE((#10),.F.);\n") == 0);
    auto* curve = model.get<Ifc_Composite_Curve>(20);
    BOOST_REQUIRE(curve != nullptr);
    Curve_Frame frame;
    BOOST_TEST(curve->evaluate(0, frame));
    BOOST_TEST(same(frame.origin, OpenGL::Vector3d(0, 0, 0)));
    BOOST_TEST(curve->evaluate(5 * pi, frame));
    BOOST_TEST(same(frame.origin, OpenGL::Vector3d(-10, -10, 0)));
}

BOOST_AUTO_TEST_CASE(clothoid_heading_grows_with_the_square_of_the_length) {
    const double a = 50;
    BOOST_TEST((clothoid_point(a, false, OpenGL::Vector3d(3, 4, 5), 0) == OpenGL::Vector3d(3, 4, 5)));
    for (double s : {10.0, 25.0, 50.0, 70.0}) {
        const double h = 0.01;
        const OpenGL::Vector3d p = clothoid_point(a, false, OpenGL::Vector3d(0, 0, 0), s - h);
        const OpenGL::Vector3d q = clothoid_point(a, false, OpenGL::Vector3d(0, 0, 0), s + h);
        // Heading s^2 / (2 A^2): the curvature s / A^2 grows linearly.
        BOOST_TEST(std::fabs(std::atan2(q.y - p.y, q.x - p.x) - s * s / (2 * a * a)) < 1e-3);
        const OpenGL::Vector3d right = clothoid_point(-a, false, OpenGL::Vector3d(0, 0, 0), s);
        const OpenGL::Vector3d left = clothoid_point(a, false, OpenGL::Vector3d(0, 0, 0), s);
        BOOST_TEST(same(right, OpenGL::Vector3d(left.x, -left.y, 0)));
    }
}

struct Stretch_Row {
    double a, t0, s;
};
std::ostream& operator<<(std::ostream& os, const Stretch_Row& row) {
    return os << "constant " << row.a << " from " << row.t0 << " by " << row.s;
}

// A point along a curve segment's stretch of a railway clothoid is the difference of the two
// points from the clothoid's origin, bit for bit and in as many steps; a stretch far out along its
// clothoid or of a tiny constant took two million steps a point from the origin, and now takes at
// most max_clothoid_point_steps, along the stretch alone.
BOOST_AUTO_TEST_CASE(clothoid_stretch_points_cost_at_most_their_stretch) {
    const OpenGL::Vector3d zero(0, 0, 0);
    const Stretch_Row railway[] = {
        {200, 0, 100}, {200, -100, 50}, {200, 250, -30}, {-150, 40, 60}, {300, 0, 0}};
    for (const Stretch_Row& row : railway) {
        BOOST_TEST_CONTEXT(row) {
            const OpenGL::Vector3d old = clothoid_point(row.a, false, zero, row.t0 + row.s) -
                                         clothoid_point(row.a, false, zero, row.t0);
            const uint64_t before = clothoid_steps_taken();
            const OpenGL::Vector3d p = clothoid_stretch_point(row.a, row.t0, row.s);
            BOOST_TEST(clothoid_steps_taken() - before ==
                       static_cast<uint64_t>(clothoid_point_steps(row.a, row.t0 + row.s) +
                                             clothoid_point_steps(row.a, row.t0)));
            BOOST_TEST((p == old));
        }
    }
    const Stretch_Row far_out[] = {{200, 1e9, 100},   {200, -1e9, -100}, {1e-3, 0, 100},
                                   {-1e-3, 50, -100}, {200, 5e4, 10},    {200, 1e9, 1e12}};
    for (const Stretch_Row& row : far_out) {
        BOOST_TEST_CONTEXT(row) {
            const uint64_t before = clothoid_steps_taken();
            const OpenGL::Vector3d p = clothoid_stretch_point(row.a, row.t0, row.s);
            BOOST_TEST(clothoid_steps_taken() - before <= static_cast<uint64_t>(max_clothoid_point_steps));
            BOOST_TEST((std::isfinite(p.x) && std::isfinite(p.y) && p.z == 0));
            // A sum of steps along unit directions: never farther than the stretch is long.
            BOOST_TEST(std::hypot(p.x, p.y) <= std::fabs(row.s) * (1 + 1e-12));
        }
    }
}

BOOST_AUTO_TEST_CASE(clothoid_entity_parameters_and_a_zero_constant) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCCARTESIANPOINT((0.,0.));\n#2=IFCAXIS2PLACEMENT2D(#1,$);\n"
                             "#3=IFCCLOTHOID(#2,200.);\n#4=IFCCLOTHOID(#2,0.);\n") == 0);
    auto* clothoid = model.get<Ifc_Clothoid>(3);
    auto* flat = model.get<Ifc_Clothoid>(4);
    BOOST_REQUIRE(clothoid != nullptr);
    BOOST_REQUIRE(flat != nullptr);
    BOOST_TEST(clothoid->parameter_step() == 2);
    BOOST_TEST(clothoid->parameter_of_point(clothoid->point_at_parameter(-30)) >= 0);
    clothoid->build_mesh();
    BOOST_TEST(clothoid->points.count() == 101u);
    flat->build_mesh();
    BOOST_TEST(flat->points.count() == 0u);
    BOOST_TEST(flat->sample_range(0, 10).size() >= 2u);
}

BOOST_AUTO_TEST_CASE(polynomial_parameter_of_point_projects_on_its_chord) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#3=IFCPOLYNOMIALCURVE($,(1.,2.),(0.,1.,1.E-13),());\n") == 0);
    auto* curve = model.get<Ifc_Polynomial_Curve>(3);
    BOOST_REQUIRE(curve != nullptr);
    BOOST_TEST(same(curve->point_at_parameter(4), OpenGL::Vector3d(9, 4, 0)));
    BOOST_TEST(std::fabs(curve->parameter_of_point(curve->point_at_parameter(8)) - 1) < 1e-12);
    BOOST_TEST(std::fabs(curve->parameter_of_point(curve->point_at_parameter(4)) - 0.5) < 1e-12);
    OpenGL::Vector3d p(1, 1, 1);
    BOOST_TEST(curve->point_at_distance(1, p));
    BOOST_TEST(same(p, OpenGL::Vector3d(4, 2, 1)));
}

BOOST_AUTO_TEST_CASE(gradient_heights_use_the_direction_ratios_as_stored) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(alignment + "#30=IFCCARTESIANPOINT((0.,10.));\n#31=IFCDIRECTION((1.,0.02));\n"
                                         "#32=IFCAXIS2PLACEMENT2D(#30,#31);\n"
                                         "#33=IFCCURVESEGMENT(.CONTINUOUS.,#32,IFCLENGTHMEASURE(0.),"
                                         "IFCLENGTHMEASURE(100.),#5);\n"
                                         "#34=IFCGRADIENTCURVE((#33),.F.,#20,$);\n") == 0);
    auto* gradient = model.get<Ifc_Gradient_Curve>(34);
    BOOST_REQUIRE(gradient != nullptr);
    OpenGL::Vector3d p(0, 0, 0);
    BOOST_TEST(gradient->height_at_distance(50, p));
    BOOST_TEST(std::fabs(p.z - 11) < 1e-12);
    // Past the last segment the last one still answers.
    BOOST_TEST(gradient->height_at_distance(150, p));
    BOOST_TEST(std::fabs(p.z - 13) < 1e-12);
    gradient->build_mesh();
    BOOST_TEST(gradient->space_points().count() > 2u);
    BOOST_TEST(gradient->space_points().count() == gradient->stations().count());
}

BOOST_AUTO_TEST_CASE(geometric_set_bounds_join_its_elements) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(two_legs + "#8=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#5);\n"
                                        "#9=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#6);\n"
                                        "#11=IFCCOMPOSITECURVE((#8),.F.);\n#13=IFCCOMPOSITECURVE((#9),.F.);\n"
                                        "#12=IFCGEOMETRICSET((#11,#13,#1));\n") == 0);
    auto* set = model.get<Ifc_Geometric_Set>(12);
    BOOST_REQUIRE(set != nullptr);
    // The point is no geometric item of the set's kind and is left out.
    BOOST_REQUIRE(set->Elements.count() == 2u);
    set->build_mesh();
    BOOST_TEST(set->has_line_geometry());
    OpenGL::Vector3d min, max;
    BOOST_TEST(set->extend_line_bounds(OpenGL::Matrix(), min, max));
    BOOST_TEST(same(min, OpenGL::Vector3d(0, 0, 0)));
    BOOST_TEST(same(max, OpenGL::Vector3d(10, 5, 0)));
    Ifc_Geometric_Set empty;
    BOOST_TEST(cache_round_trips(*set, empty));
    BOOST_TEST(empty.Elements.count() == 2u);
}

// Vertical segments from (0, 10) heading level: a circle of radius 100 bends up for
// a positive length and down for a negative one, its height at a distance along the horizontal
// the circle's there (it was taken for the arc length, 100 (1 - cos 0.5), 1.16 short at 50);
// a polynomial gives its own value only.
BOOST_AUTO_TEST_CASE(vertical_circle_bends_by_the_sign_of_its_length_and_polynomial_adds_no_start_height) {
    Model_Fixture model;
    BOOST_REQUIRE(
        model.load(alignment +
                   "#30=IFCCARTESIANPOINT((0.,10.));\n#31=IFCAXIS2PLACEMENT2D(#30,#2);\n"
                   "#32=IFCCIRCLE(#3,100.);\n#33=IFCPOLYNOMIALCURVE(#3,(0.,1.),(0.,0.1),$);\n"
                   "#34=IFCCURVESEGMENT(.CONTINUOUS.,#31,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(200.),#32);\n"
                   "#35=IFCCURVESEGMENT(.CONTINUOUS.,#31,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(-200.),#32);\n"
                   "#36=IFCCURVESEGMENT(.CONTINUOUS.,#31,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(200.),#33);\n"
                   "#37=IFCGRADIENTCURVE((#34),.F.,#20,$);\n#38=IFCGRADIENTCURVE((#35),.F.,#20,$);\n"
                   "#39=IFCGRADIENTCURVE((#36),.F.,#20,$);\n") == 0);
    const double sag = 100 - std::sqrt(100.0 * 100.0 - 50.0 * 50.0);
    const std::pair<uint32_t, double> cases[] = {{37, 10 + sag}, {38, 10 - sag}, {39, 5}};
    for (const auto& [id, height] : cases) {
        auto* gradient = model.get<Ifc_Gradient_Curve>(id);
        BOOST_REQUIRE(gradient != nullptr);
        OpenGL::Vector3d p(0, 0, 0);
        BOOST_TEST(gradient->height_at_distance(50, p));
        BOOST_TEST(std::fabs(p.z - height) < 1e-9, "gradient #" << id << " height " << p.z);
    }
}

BOOST_AUTO_TEST_SUITE_END()

namespace {

// A straight of 1000 along x under a grade of 2.5 % to 400, a crest of radius 10,000 down to a
// grade of -1.5 % and that grade to the end; the exact height at a distance.
struct Crest_Profile {
    double radius = 10000, t1 = std::atan(0.025), t2 = std::atan(-0.015);
    double x1 = 400, z1 = 110;
    double xc = x1 + radius * std::sin(t1), zc = z1 - radius * std::cos(t1);
    double x2 = xc - radius * std::sin(t2), z2 = zc + radius * std::cos(t2);

    double height(double x) const {
        if (x <= x1) return 100 + 0.025 * x;
        if (x <= x2) return zc + std::sqrt(radius * radius - (x - xc) * (x - xc));
        return z2 + std::tan(t2) * (x - x2);
    }
    std::string text() const {
        const auto real = [](double v) {
            char s[64];
            std::snprintf(s, sizeof s, "%.17g", v);
            std::string out = s;
            if (out.find_first_of(".eE") == std::string::npos) out += ".";
            return out;
        };
        const auto placement = [&](int n, double x, double z, double heading) {
            return "#" + std::to_string(n) + "=IFCCARTESIANPOINT((" + real(x) + "," + real(z) + "));\n#" +
                   std::to_string(n + 1) + "=IFCDIRECTION((" + real(std::cos(heading)) + "," +
                   real(std::sin(heading)) + "));\n#" + std::to_string(n + 2) + "=IFCAXIS2PLACEMENT2D(#" +
                   std::to_string(n) + ",#" + std::to_string(n + 1) + ");\n";
        };
        const auto segment = [&](int n, int at, double start, double length, int parent) {
            return "#" + std::to_string(n) + "=IFCCURVESEGMENT(.CONTINUOUS.,#" + std::to_string(at) +
                   ",IFCLENGTHMEASURE(" + real(start) + "),IFCLENGTHMEASURE(" + real(length) + "),#" +
                   std::to_string(parent) + ");\n";
        };
        return "#1=IFCCARTESIANPOINT((0.,0.));\n#2=IFCDIRECTION((1.,0.));\n#3=IFCAXIS2PLACEMENT2D(#1,#2);\n"
               "#4=IFCVECTOR(#2,1.);\n#5=IFCLINE(#1,#4);\n#6=IFCCIRCLE(#3," +
               real(radius) + ");\n" + segment(10, 3, 0, 1000, 5) + "#11=IFCCOMPOSITECURVE((#10),.F.);\n" +
               placement(20, 0, 100, t1) + segment(23, 22, 0, x1 / std::cos(t1), 5) +
               placement(30, x1, z1, t1) + segment(33, 32, radius * (pi / 2 + t1), -radius * (t1 - t2), 6) +
               placement(40, x2, z2, t2) + segment(43, 42, 0, (1000 - x2) / std::cos(t2), 5) +
               "#50=IFCGRADIENTCURVE((#23,#33,#43),.F.,#11,$);\n";
    }
};

} // namespace

// Asked by parameter (a line drawn through its samples, a point for a plug-in, a tangent), a
// gradient curve answers at the heights of its vertical segments: on the crest, on the grades and
// at the crest's top, and its samples follow the crest between the base curve's ends. Before, the
// heights lay on the straight lines between the segments' starts, metres under the crest.
BOOST_AUTO_TEST_CASE(a_gradient_curve_asked_by_parameter_follows_its_vertical_segments) {
    const Crest_Profile crest;
    Model_Fixture model;
    BOOST_REQUIRE(model.load(crest.text(), "IFC4X3_ADD2") == 0);
    auto* gradient = model.get<Ifc_Gradient_Curve>(50);
    BOOST_REQUIRE(gradient != nullptr);
    gradient->build_mesh();
    for (const double d : {100.0, 450.0, crest.xc, 700.0, 900.0}) {
        const OpenGL::Vector3d p = gradient->point_at_parameter(gradient->parameter_at_length(d));
        BOOST_TEST(std::fabs(p.x - d) < 1e-6, "x at " << d << ": " << p.x);
        BOOST_TEST(std::fabs(p.z - crest.height(d)) < 1e-3,
                   "at " << d << ": " << p.z << " against " << crest.height(d));
    }
    // Up the grade, the tangent climbs by the grade.
    const OpenGL::Vector3d t = gradient->tangent_at_parameter(gradient->parameter_at_length(200));
    BOOST_TEST(std::fabs(t.z / t.x - 0.025) < 1e-3, "slope " << t.z / t.x);
    const Curve_Samples samples =
        gradient->sample_range(gradient->start_parameter(), gradient->end_parameter());
    BOOST_REQUIRE(samples.size() >= 3u);
    BOOST_TEST(std::fabs(samples.front().point.x) < 1e-6);
    BOOST_TEST(std::fabs(samples.back().point.x - 1000) < 1e-6);
    double top = -DBL_MAX;
    for (const Curve_Sample& s : samples) {
        BOOST_TEST(std::fabs(s.point.z - crest.height(s.point.x)) < 1e-3,
                   "at " << s.point.x << ": " << s.point.z << " against " << crest.height(s.point.x));
        top = std::max(top, s.point.z);
    }
    BOOST_TEST(top > crest.height(crest.xc) - 0.01, "top " << top << " of " << crest.height(crest.xc));
}

// A circle's parameter is its angle in the file's plane-angle unit (IfcCircle: 0 to 2 pi, or 0 to
// 360 degrees), as a trimmed circle's is: a curve segment of a circle whose SegmentStart and
// SegmentLength are parameter values cuts the same arc from a file in radians as from one in
// degrees, and a disk swept along it is the same solid. The values were read in radians whatever
// the unit: the file in degrees cut an arc 57 times too long (a circle 9 times round).
namespace {

std::string circle_segment_file(bool degrees) {
    const double to_unit = degrees ? 180 / pi : 1.0;
    const auto value = [&](double radians) {
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", radians * to_unit);
        return std::string(text);
    };
    const std::string unit =
        degrees ? "#91=IFCSIUNIT(*,.PLANEANGLEUNIT.,$,.RADIAN.);\n"
                  "#92=IFCMEASUREWITHUNIT(IFCPLANEANGLEMEASURE(0.017453292519943295),#91);\n"
                  "#93=IFCDIMENSIONALEXPONENTS(0,0,0,0,0,0,0);\n"
                  "#94=IFCCONVERSIONBASEDUNIT(#93,.PLANEANGLEUNIT.,'DEGREE',#92);\n"
                  "#95=IFCUNITASSIGNMENT((#94));\n"
                : "#94=IFCSIUNIT(*,.PLANEANGLEUNIT.,$,.RADIAN.);\n#95=IFCUNITASSIGNMENT((#94));\n";
    return unit +
           "#90=IFCPROJECT('0$WU4A9R19$vKWO$AdOnKA',$,'P',$,$,$,$,$,#95);\n"
           "#1=IFCCARTESIANPOINT((0.,0.));\n#2=IFCDIRECTION((1.,0.));\n#3=IFCAXIS2PLACEMENT2D(#1,#2);\n"
           "#4=IFCCIRCLE(#3,20.);\n#5=IFCCARTESIANPOINT((3.,4.));\n#6=IFCDIRECTION((0.6,0.8));\n"
           "#7=IFCAXIS2PLACEMENT2D(#5,#6);\n"
           "#8=IFCCURVESEGMENT(.CONTINUOUS.,#7,IFCPARAMETERVALUE(" +
           value(0.25) + "),IFCPARAMETERVALUE(" + value(1.5) +
           "),#4);\n"
           "#9=IFCCURVESEGMENT(.CONTINUOUS.,#7,IFCPARAMETERVALUE(" +
           value(0.25) + "),IFCPARAMETERVALUE(" + value(-0.75) +
           "),#4);\n"
           "#10=IFCCOMPOSITECURVE((#8),.F.);\n#11=IFCCOMPOSITECURVE((#9),.F.);\n"
           "#12=IFCSWEPTDISKSOLID(#10,0.5,$,$,$);\n#13=IFCSWEPTDISKSOLID(#11,0.5,$,$,$);\n";
}

} // namespace

BOOST_AUTO_TEST_CASE(a_circle_segment_by_parameter_values_is_read_in_the_files_angle_unit) {
    struct Built {
        std::vector<OpenGL::Vector3d> points;
        double length = 0;
        uint32_t faces = 0;
        OpenGL::Vector3d min, max;
    };
    const double factor_before = plane_angle_factor;
    Built built[2][2];
    for (const bool degrees : {false, true}) {
        Model_Fixture model;
        BOOST_REQUIRE(model.load(circle_segment_file(degrees), "IFC4X3_ADD2") == 0);
        for (const int k : {0, 1}) {
            auto* segment = model.get<Ifc_Curve_Segment>(8 + k);
            BOOST_REQUIRE(segment != nullptr);
            auto* curve = model.get<Ifc_Composite_Curve>(10 + k);
            auto* disk = model.get<Ifc_Swept_Disk_Solid>(12 + k);
            BOOST_REQUIRE(curve != nullptr);
            BOOST_REQUIRE(disk != nullptr);
            curve->build_mesh();
            disk->build_mesh();
            Built& b = built[degrees][k];
            b.length = segment->stretch_length();
            for (int i = 0; i < curve->point_count(); ++i)
                b.points.push_back(curve->point(i));
            b.faces = disk->mesh().face_count;
            BOOST_REQUIRE(disk->mesh().face_count > 0u);
            BOOST_REQUIRE(disk->mesh().get_bounds(b.min, b.max));
        }
        plane_angle_factor = factor_before;
    }
    for (const int k : {0, 1}) {
        BOOST_TEST_CONTEXT("segment #" << 8 + k) {
            // 20 m round 1.5 rad, and round 0.75 rad the other way.
            BOOST_TEST(std::fabs(built[0][k].length - 20 * (k == 0 ? 1.5 : 0.75)) < 1e-9);
            BOOST_TEST(std::fabs(built[1][k].length - built[0][k].length) < 1e-9);
            BOOST_TEST_REQUIRE(built[0][k].points.size() == built[1][k].points.size());
            BOOST_TEST_REQUIRE(built[0][k].points.size() > 2u);
            for (std::size_t i = 0; i < built[0][k].points.size(); ++i)
                BOOST_TEST(same(built[0][k].points[i], built[1][k].points[i], 1e-9), "point " << i);
            // The arc ends 20 * 1.5 (or 0.75) along the circle from (3, 4): a chord of 2 r sin(a / 2).
            const double a = k == 0 ? 1.5 : 0.75;
            BOOST_TEST(std::fabs(OpenGL::distance(built[0][k].points.front(), built[0][k].points.back()) -
                                 40 * std::sin(a / 2)) < 1e-6);
            BOOST_TEST(built[0][k].faces == built[1][k].faces);
            BOOST_TEST(same(built[0][k].min, built[1][k].min, 1e-9));
            BOOST_TEST(same(built[0][k].max, built[1][k].max, 1e-9));
        }
    }
}
