// The spirals given by their curvature along the arc length, each against its law: the heading a
// curve segment's stretch turns by is the curvature's integral, and the stretch's end lies where a
// fine integration of that curvature, written here apart from the program's, puts it. The same
// stretches in feet are the metres' scaled; a stretch of no length and one of 1E12 are answered
// at once.
#include "model_test_support.h"

#include "model/geometry/ifc_composite_curves.h"
#include "model/geometry/ifc_spirals.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

constexpr double pi = 3.141592653589793;
constexpr double feet = 1 / 0.3048;
// A term the row leaves out ($ in the file).
constexpr double none = 0;

enum class Law { polynomial, cosine, sine };

struct Spiral_Row {
    const char* entity;
    Law law;
    // As the record lists them after Position, in metres; none for $.
    std::vector<double> terms;
    double start;  // SegmentStart
    double length; // SegmentLength, negative walking backwards
};
std::ostream& operator<<(std::ostream& os, const Spiral_Row& row) {
    return os << row.entity << " from " << row.start << " for " << row.length;
}

const Spiral_Row spiral_rows[] = {
    {"IFCSECONDORDERPOLYNOMIALSPIRAL", Law::polynomial, {300, 150, none}, 0, 100},
    {"IFCSECONDORDERPOLYNOMIALSPIRAL", Law::polynomial, {-250, none, 900}, 20, 120},
    {"IFCTHIRDORDERPOLYNOMIALSPIRAL", Law::polynomial, {200, none, 500, 2000}, 10, 80},
    {"IFCTHIRDORDERPOLYNOMIALSPIRAL", Law::polynomial, {180, -400, none, none}, 50, -40},
    {"IFCSEVENTHORDERPOLYNOMIALSPIRAL",
     Law::polynomial,
     {120, none, none, none, none, none, 300, none},
     0,
     100},
    {"IFCSEVENTHORDERPOLYNOMIALSPIRAL", Law::polynomial, {150, 160, 170, 180, 190, 200, 400, 1500}, 5, 90},
    {"IFCCOSINESPIRAL", Law::cosine, {400, none}, 0, 120},
    {"IFCCOSINESPIRAL", Law::cosine, {-500, 800}, 0, 150},
    {"IFCSINESPIRAL", Law::sine, {600, 300, none}, 0, 100},
    {"IFCSINESPIRAL", Law::sine, {-700, none, 1000}, 0, 90},
};

// The row's curvature at arc length s, its terms scaled by k, from the schema's formulas.
double row_curvature(const Spiral_Row& row, double k, double s) {
    const double length = std::fabs(row.length) * k;
    const auto inverse = [&](double a) { return a == none ? 0.0 : 1 / (a * k); };
    if (row.law == Law::cosine)
        return inverse(row.terms[1]) + inverse(row.terms[0]) * std::cos(pi * s / length);
    if (row.law == Law::sine) {
        double c = inverse(row.terms[2]) + inverse(row.terms[0]) * std::sin(2 * pi * s / length);
        if (row.terms[1] != none) {
            const double a = row.terms[1] * k;
            c += (a < 0 ? -1 : 1) * s / (a * a);
        }
        return c;
    }
    // The terms from the highest degree down: A_n of s^n gives sign(A_n) s^n / |A_n|^(n+1).
    const int degree = static_cast<int>(row.terms.size()) - 1;
    double c = 0;
    for (int i = 0; i <= degree; ++i) {
        if (row.terms[i] == none) continue;
        const int n = degree - i;
        const double a = row.terms[i] * k;
        c += (a < 0 ? -1 : 1) * std::pow(s, n) / std::pow(std::fabs(a), n + 1);
    }
    return c;
}

// The stretch from the row's start walked by its length, heading 0 at its start: the heading by
// the trapezoidal rule on the curvature, the point by it on (cos, sin) of the heading, in a
// million steps.
struct Reference_End {
    double turn, x, y;
};
Reference_End reference_end(const Spiral_Row& row, double k) {
    const int steps = 1000000;
    const double t0 = row.start * k;
    const double h = row.length * k / steps;
    double theta = 0, x = 0, y = 0;
    double before = row_curvature(row, k, t0);
    for (int i = 1; i <= steps; ++i) {
        const double now = row_curvature(row, k, t0 + i * h);
        const double next = theta + 0.5 * h * (before + now);
        x += 0.5 * h * (std::cos(theta) + std::cos(next));
        y += 0.5 * h * (std::sin(theta) + std::sin(next));
        theta = next;
        before = now;
    }
    return {theta, x, y};
}

std::string number(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", v);
    std::string s = text;
    if (s.find_first_of(".e") == std::string::npos) s += ".";
    return s;
}

// The spiral (#7) and a curve segment on it (#10) placed at (3, 4) heading along +Y, the row's
// lengths scaled by k.
std::string spiral_file(const Spiral_Row& row, double k) {
    std::string terms;
    for (double t : row.terms)
        terms += "," + (t == none ? std::string("$") : number(t * k));
    return "#1=IFCCARTESIANPOINT((0.,0.));\n#2=IFCDIRECTION((1.,0.));\n#3=IFCAXIS2PLACEMENT2D(#1,#2);\n"
           "#4=IFCCARTESIANPOINT((3.,4.));\n#5=IFCDIRECTION((0.,1.));\n#6=IFCAXIS2PLACEMENT2D(#4,#5);\n"
           "#7=" +
           std::string(row.entity) + "(#3" + terms +
           ");\n"
           "#10=IFCCURVESEGMENT(.CONTINUOUS.,#6,IFCLENGTHMEASURE(" +
           number(row.start * k) + "),IFCLENGTHMEASURE(" + number(row.length * k) + "),#7);\n";
}

} // namespace

BOOST_AUTO_TEST_SUITE(spirals)

BOOST_DATA_TEST_CASE(a_spiral_segment_turns_by_its_curvature_and_ends_where_it_leads,
                     bdata::make(spiral_rows) * bdata::make({1.0, feet}), row, k) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(spiral_file(row, k)) == 0);
    auto* spiral = model.get<Ifc_Curvature_Spiral>(7);
    auto* segment = model.get<Ifc_Curve_Segment>(10);
    BOOST_REQUIRE(spiral != nullptr);
    BOOST_REQUIRE(segment != nullptr);
    const Reference_End end = reference_end(row, k);
    const double t0 = row.start * k, length = std::fabs(row.length) * k;
    const double turn = spiral->law.heading(t0 + row.length * k, length) - spiral->law.heading(t0, length);
    BOOST_TEST(std::fabs(turn - end.turn) < 1e-9, "turn " << turn << " against " << end.turn);
    // The reference heads along +X from the origin; the segment along +Y from (3, 4), and backwards
    // for a negative length (its reference walked back, turned half a round).
    const double sense = row.length < 0 ? -1 : 1;
    const double ex = 3 - sense * end.y, ey = 4 + sense * end.x;
    OpenGL::Vector3d p(0, 0, 0);
    BOOST_REQUIRE(segment->point_at_local_distance(length, p));
    const double off = std::hypot(p.x - ex, p.y - ey);
    BOOST_TEST(off < 1e-6 * length, "off by " << off << " at (" << p.x << ", " << p.y << ")");
    BOOST_REQUIRE(segment->point_at_local_distance(0, p));
    BOOST_TEST(std::hypot(p.x - 3, p.y - 4) < 1e-12);
}

// A stretch of no length is its start; one of 1E12 takes no more than its bound of steps and
// gives a point or none, never a number that is none.
struct Hostile_Row {
    double length;
    double term;
};
std::ostream& operator<<(std::ostream& os, const Hostile_Row& row) {
    return os << row.length << " on " << row.term;
}
const Hostile_Row hostile_rows[] = {{0, 100}, {1e12, 100}, {1e12 * feet, 100 * feet}, {50, 1e-6}, {-1e12, 3}};

BOOST_DATA_TEST_CASE(hostile_stretches_are_answered_within_their_bound, bdata::make(hostile_rows), row) {
    for (const char* entity : {"IFCSEVENTHORDERPOLYNOMIALSPIRAL", "IFCCOSINESPIRAL", "IFCSINESPIRAL"}) {
        std::string terms = "," + number(row.term);
        const int more = std::string(entity) == "IFCSEVENTHORDERPOLYNOMIALSPIRAL" ? 7 : 1;
        for (int i = 0; i < more; ++i)
            terms += "," + number(row.term * (i + 2));
        Model_Fixture model;
        BOOST_REQUIRE(model.load("#1=IFCCARTESIANPOINT((0.,0.));\n#2=IFCDIRECTION((1.,0.));\n"
                                 "#3=IFCAXIS2PLACEMENT2D(#1,#2);\n#7=" +
                                 std::string(entity) + "(#3" + terms +
                                 ");\n#10=IFCCURVESEGMENT(.CONTINUOUS.,#3,IFCLENGTHMEASURE(0.),"
                                 "IFCLENGTHMEASURE(" +
                                 number(row.length) + "),#7);\n") == 0);
        auto* spiral = model.get<Ifc_Curvature_Spiral>(7);
        auto* segment = model.get<Ifc_Curve_Segment>(10);
        BOOST_REQUIRE(spiral != nullptr);
        BOOST_REQUIRE(segment != nullptr);
        BOOST_TEST(spiral_stretch_steps(spiral->law, 0, row.length, std::fabs(row.length)) <=
                   max_spiral_point_steps);
        const uint64_t before = clothoid_steps_taken();
        OpenGL::Vector3d p(0, 0, 0);
        const bool made = segment->point_at_local_distance(std::fabs(row.length), p);
        BOOST_TEST(clothoid_steps_taken() - before <= max_spiral_point_steps);
        if (made) BOOST_TEST((std::isfinite(p.x) && std::isfinite(p.y)), entity);
        if (row.length == 0) {
            BOOST_TEST(made);
            BOOST_TEST((p.x == 0 && p.y == 0), entity);
        }
    }
}

// A horizontal cubic x = u, y = u^3 / (6 R L) (R and L in metres, the file in k units a metre):
// the point 80 m along it from 20 m along it, against the arc length walked here in steps of a
// hundred-thousandth of the unit. In millimetres a wide curve's cubic term is below 1E-12 (R =
// 3,000 m and L = 200 m: 2.8E-13) and still bends the track 0.28 m by 100 m.
struct Cubic_Row {
    double k, radius, length;
};
std::ostream& operator<<(std::ostream& os, const Cubic_Row& row) {
    return os << "R " << row.radius << " L " << row.length << " in " << row.k << " a metre";
}
const Cubic_Row cubic_rows[] = {{1, 300, 100}, {feet, 300, 100}, {1000, 3000, 200}};

BOOST_DATA_TEST_CASE(a_horizontal_cubic_segment_is_walked_by_its_arc_length, bdata::make(cubic_rows), row) {
    const double k = row.k;
    const double c3 = 1 / (6 * row.radius * row.length * k * k);
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCCARTESIANPOINT((0.,0.));\n#2=IFCDIRECTION((1.,0.));\n"
                             "#3=IFCAXIS2PLACEMENT2D(#1,#2);\n#4=IFCCARTESIANPOINT((3.,4.));\n"
                             "#5=IFCDIRECTION((0.,1.));\n#6=IFCAXIS2PLACEMENT2D(#4,#5);\n"
                             "#7=IFCPOLYNOMIALCURVE(#3,(0.,1.),(0.,0.,0.," +
                             number(c3) + "),$);\n#10=IFCCURVESEGMENT(.CONTINUOUS.,#6,IFCLENGTHMEASURE(" +
                             number(20 * k) + "),IFCLENGTHMEASURE(" + number(80 * k) + "),#7);\n") == 0);
    auto* segment = model.get<Ifc_Curve_Segment>(10);
    BOOST_REQUIRE(segment != nullptr);
    const auto y = [&](double u) { return c3 * u * u * u; };
    const auto walk_to = [&](double from, double length) {
        const double h = 1e-5 * k;
        double u = from, walked = 0;
        for (;;) {
            const double step = std::hypot(h, y(u + h) - y(u));
            if (walked + step >= length) return u + h * (length - walked) / step;
            walked += step;
            u += h;
        }
    };
    const double u0 = walk_to(0, 20 * k), u1 = walk_to(u0, 80 * k);
    const double heading = std::atan(3 * c3 * u0 * u0);
    const double dx = u1 - u0, dy = y(u1) - y(u0);
    // Turned from the heading at u0 onto +Y, moved onto (3, 4).
    const double turn = pi / 2 - heading;
    const double ex = 3 + std::cos(turn) * dx - std::sin(turn) * dy;
    const double ey = 4 + std::sin(turn) * dx + std::cos(turn) * dy;
    OpenGL::Vector3d p(0, 0, 0);
    BOOST_REQUIRE(segment->point_at_local_distance(80 * k, p));
    const double off = std::hypot(p.x - ex, p.y - ey);
    BOOST_TEST(off < 1e-6 * 80 * k, "off by " << off << " at (" << p.x << ", " << p.y << ")");
}

// A point along a curvature spiral takes up to 4,096 steps of integration, one along a cubic up to
// 33 Newton steps of 65 nodes over all its terms, and one along a curve segment's clothoid up to
// 4,096: none was charged to the budget the clothoids of a file share, so that a file of a million
// segments or points along them took minutes. Within a budget the points past it are refused (no
// point is made), the spiral's and clothoid's steps bounded by the budget; without one they are made.
BOOST_AUTO_TEST_CASE(points_along_spirals_cubics_and_clothoid_segments_take_their_steps_from_the_budget) {
    Model_Fixture model;
    BOOST_REQUIRE(
        model.load(
            "#1=IFCCARTESIANPOINT((0.,0.));\n#2=IFCDIRECTION((1.,0.));\n"
            "#3=IFCAXIS2PLACEMENT2D(#1,#2);\n#7=IFCSINESPIRAL(#3,1.E-6,$,$);\n"
            "#10=IFCCURVESEGMENT(.CONTINUOUS.,#3,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(50.),#7);\n"
            "#11=IFCPOLYNOMIALCURVE(#3,(0.,1.),(0.,0.,0.,1.E-4),$);\n"
            "#12=IFCCURVESEGMENT(.CONTINUOUS.,#3,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(50.),#11);\n"
            "#13=IFCCLOTHOID(#3,0.001);\n"
            "#14=IFCCURVESEGMENT(.CONTINUOUS.,#3,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(50.),#13);\n") == 0);
    for (const uint32_t number : {10u, 12u, 14u}) {
        BOOST_TEST_CONTEXT("#" << number) {
            auto* segment = model.get<Ifc_Curve_Segment>(number);
            BOOST_REQUIRE(segment != nullptr);
            constexpr std::uint64_t budget_steps = 100000;
            constexpr int points = 1000;
            int made = 0, refused = 0;
            const std::uint64_t before = clothoid_steps_taken();
            {
                const Clothoid_Steps_Budget budget(budget_steps, 1);
                OpenGL::Vector3d p(0, 0, 0);
                for (int k = 1; k <= points; ++k)
                    segment->point_at_local_distance(50.0 * k / points, p) ? ++made : ++refused;
            }
            BOOST_TEST(made > 0);
            BOOST_TEST(refused > 0);
            BOOST_TEST(clothoid_steps_taken() - before <= budget_steps);
            OpenGL::Vector3d p(0, 0, 0);
            BOOST_TEST(segment->point_at_local_distance(25, p));
        }
    }
}

BOOST_AUTO_TEST_SUITE_END()
