// A railway alignment of 2 km as a railway engineer lays it out: a straight, an entry clothoid, a
// circular curve, an exit clothoid and a straight in plan, over a gradient of a constant grade, a
// crest of a vertical circle and a falling grade. Products placed along it by IfcLinearPlacement
// must sit where the geometry's own formulas put them (the clothoid by its Fresnel series, the
// circle about its centre, the crest about its centre), in metres and in feet, at the origin and
// half a million and five million units out in a projected system, to a millimetre.
#include "length_unit_files.h"
#include "trees_test_support.h"

#include "model/core/ifc_placements.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "platform/unicode_string.h"
#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

using namespace trees_test;
namespace bdata = boost::unit_test::data;

namespace {

constexpr double pi = std::numbers::pi;

// The layout, in file units: the start point and heading, then the lengths.
struct Layout {
    double east, north, heading;
    double straight = 600, spiral = 120, radius = 800, arc = 500, exit_straight = 700;
    // Vertical: the start height, a grade over a length, a crest of a radius to a second grade.
    double height = 100, grade = 0.025, grade_length = 700, crest_radius = 10000, second_grade = -0.015;
    double length() const { return straight + 2 * spiral + arc + exit_straight; }
};

struct Plan_Point {
    double x, y, heading;
};

// The clothoid of constant a > 0 from its point of no curvature along +x, turning left: the Fresnel
// integrals x = int cos(u^2 / 2a^2), y = int sin(u^2 / 2a^2) from 0 to t by their power series
// (both odd in t, so also for t < 0).
void fresnel_series(double a, double t, double& x, double& y) {
    const double k = 1 / (2 * a * a);
    x = 0, y = 0;
    // Term n of cos(k u^2) is (-1)^n (k u^2)^(2n) / (2n)!, of sin (-1)^n (k u^2)^(2n+1) / (2n+1)!.
    double power = t; // t^(m+1) k^(m/2), m the power of k u^2 so far
    double factorial = 1;
    for (int m = 0; m < 40; ++m) {
        if (m > 0) {
            power *= k * t * t;
            factorial *= m;
        }
        const double sign = (m / 2) % 2 == 0 ? 1 : -1;
        const double term = sign * power / ((2 * m + 1) * factorial);
        (m % 2 == 0 ? x : y) += term;
        if (std::fabs(term) < 1e-16 * (std::fabs(x) + std::fabs(y) + 1)) break;
    }
}

// The clothoid whose heading is t |t| / 2a^2, turning left on both sides of t = 0: x is odd in t
// and y even.
void fresnel(double a, double t, double& x, double& y) {
    fresnel_series(a, std::fabs(t), x, y);
    if (t < 0) x = -x;
}

Plan_Point advance_straight(const Plan_Point& p, double s) {
    return {p.x + s * std::cos(p.heading), p.y + s * std::sin(p.heading), p.heading};
}

// Left about the centre a radius to the left of the start.
Plan_Point advance_circle(const Plan_Point& p, double radius, double s) {
    const double cx = p.x - radius * std::sin(p.heading), cy = p.y + radius * std::cos(p.heading);
    const double h = p.heading + s / radius;
    return {cx + radius * std::sin(h), cy - radius * std::cos(h), h};
}

// A stretch of the left-turning clothoid of constant a from arc length t0 (negative on the exit
// spiral, whose curvature falls to 0), turned so that its heading at t0 is the start's.
Plan_Point advance_clothoid(const Plan_Point& p, double a, double t0, double s) {
    double x0, y0, x1, y1;
    fresnel(a, t0, x0, y0);
    fresnel(a, t0 + s, x1, y1);
    const double h0 = t0 * std::fabs(t0) / (2 * a * a);
    const double h1 = (t0 + s) * std::fabs(t0 + s) / (2 * a * a);
    const double turn = p.heading - h0;
    const double dx = x1 - x0, dy = y1 - y0;
    return {p.x + std::cos(turn) * dx - std::sin(turn) * dy, p.y + std::sin(turn) * dx + std::cos(turn) * dy,
            p.heading + h1 - h0};
}

// The plan point at a distance along the layout.
Plan_Point plan_at(const Layout& l, double d) {
    const double a = std::sqrt(l.radius * l.spiral);
    Plan_Point p{l.east, l.north, l.heading};
    const double s1 = std::min(d, l.straight);
    p = advance_straight(p, s1);
    d -= s1;
    if (d <= 0) return p;
    const double s2 = std::min(d, l.spiral);
    p = advance_clothoid(p, a, 0, s2);
    d -= s2;
    if (d <= 0) return p;
    const double s3 = std::min(d, l.arc);
    p = advance_circle(p, l.radius, s3);
    d -= s3;
    if (d <= 0) return p;
    const double s4 = std::min(d, l.spiral);
    // The exit spiral, written as the stretch from -L to 0 of the clothoid of constant -a, turns left
    // by t |t| / 2a^2 from -L.
    p = advance_clothoid(p, a, -l.spiral, s4);
    d -= s4;
    if (d <= 0) return p;
    return advance_straight(p, d);
}

// The height at a distance along: the grade, the crest circle z = zc + sqrt(R^2 - (x - xc)^2), the
// second grade.
struct Crest {
    double x1, z1, xc, zc, x2, z2;
};
Crest crest_of(const Layout& l) {
    const double t1 = std::atan(l.grade), t2 = std::atan(l.second_grade);
    Crest c{};
    c.x1 = l.grade_length;
    c.z1 = l.height + l.grade * l.grade_length;
    c.xc = c.x1 + l.crest_radius * std::sin(t1);
    c.zc = c.z1 - l.crest_radius * std::cos(t1);
    c.x2 = c.xc - l.crest_radius * std::sin(t2);
    c.z2 = c.zc + l.crest_radius * std::cos(t2);
    return c;
}

double height_at(const Layout& l, double d) {
    const Crest c = crest_of(l);
    if (d <= c.x1) return l.height + l.grade * d;
    if (d <= c.x2) return c.zc + std::sqrt(l.crest_radius * l.crest_radius - (d - c.xc) * (d - c.xc));
    return c.z2 + l.second_grade * (d - c.x2);
}

// Records written from #1000 on.
struct Records {
    std::string text;
    int next = 1000;
    int add(const std::string& record) {
        text += "#" + std::to_string(next) + "=" + record + ";\n";
        return next++;
    }
};

std::string ref(int n) {
    return "#" + std::to_string(n);
}

int placement_2d(Records& r, double x, double y, double heading) {
    const int p = r.add("IFCCARTESIANPOINT((" + step_real(x) + "," + step_real(y) + "))");
    const int d =
        r.add("IFCDIRECTION((" + step_real(std::cos(heading)) + "," + step_real(std::sin(heading)) + "))");
    return r.add("IFCAXIS2PLACEMENT2D(" + ref(p) + "," + ref(d) + ")");
}

int segment(Records& r, int placement, double start, double length, int parent) {
    return r.add("IFCCURVESEGMENT(.CONTSAMEGRADIENTSAMECURVATURE.," + ref(placement) + ",IFCLENGTHMEASURE(" +
                 step_real(start) + "),IFCLENGTHMEASURE(" + step_real(length) + ")," + ref(parent) + ")");
}

int parent_line(Records& r) {
    const int o = r.add("IFCCARTESIANPOINT((0.,0.))");
    const int d = r.add("IFCDIRECTION((1.,0.))");
    const int v = r.add("IFCVECTOR(" + ref(d) + ",1.)");
    return r.add("IFCLINE(" + ref(o) + "," + ref(v) + ")");
}

int origin_2d(Records& r) {
    return placement_2d(r, 0, 0, 0);
}

// The gradient curve of the layout over its horizontal composite curve; returns its record.
int alignment_curves(Records& r, const Layout& l) {
    const double a = std::sqrt(l.radius * l.spiral);
    std::vector<int> plan;
    const double starts[] = {0, l.straight, l.straight + l.spiral, l.straight + l.spiral + l.arc,
                             l.straight + 2 * l.spiral + l.arc};
    const auto at = [&](int i) { return plan_at(l, starts[i]); };
    Plan_Point p = at(0);
    plan.push_back(segment(r, placement_2d(r, p.x, p.y, p.heading), 0, l.straight, parent_line(r)));
    p = at(1);
    plan.push_back(segment(r, placement_2d(r, p.x, p.y, p.heading), 0, l.spiral,
                           r.add("IFCCLOTHOID(" + ref(origin_2d(r)) + "," + step_real(a) + ")")));
    p = at(2);
    plan.push_back(segment(r, placement_2d(r, p.x, p.y, p.heading), 0, l.arc,
                           r.add("IFCCIRCLE(" + ref(origin_2d(r)) + "," + step_real(l.radius) + ")")));
    p = at(3);
    plan.push_back(segment(r, placement_2d(r, p.x, p.y, p.heading), -l.spiral, l.spiral,
                           r.add("IFCCLOTHOID(" + ref(origin_2d(r)) + "," + step_real(-a) + ")")));
    p = at(4);
    plan.push_back(segment(r, placement_2d(r, p.x, p.y, p.heading), 0, l.exit_straight, parent_line(r)));
    std::string list;
    for (int s : plan)
        list += (list.empty() ? "" : ",") + ref(s);
    const int horizontal = r.add("IFCCOMPOSITECURVE((" + list + "),.F.)");

    const Crest c = crest_of(l);
    const double t1 = std::atan(l.grade), t2 = std::atan(l.second_grade);
    std::vector<int> profile;
    profile.push_back(
        segment(r, placement_2d(r, 0, l.height, t1), 0, l.grade_length / std::cos(t1), parent_line(r)));
    profile.push_back(segment(
        r, placement_2d(r, c.x1, c.z1, t1), l.crest_radius * (pi / 2 + t1), -l.crest_radius * (t1 - t2),
        r.add("IFCCIRCLE(" + ref(origin_2d(r)) + "," + step_real(l.crest_radius) + ")")));
    profile.push_back(
        segment(r, placement_2d(r, c.x2, c.z2, t2), 0, (l.length() - c.x2) / std::cos(t2), parent_line(r)));
    list.clear();
    for (int s : profile)
        list += (list.empty() ? "" : ",") + ref(s);
    return r.add("IFCGRADIENTCURVE((" + list + "),.F.," + ref(horizontal) + ",$)");
}

struct Placed {
    double along, lateral, vertical;
    bool reference_curve = false; // along the segmented reference curve of the cant over the gradient
};

const Placed placed[] = {
    {0, 0, 0},
    {300, 0, 0},
    {600, 1.5, 0},
    {660, 0, 0.5},
    {720, -1.5, 0},
    {800, 0, 0},
    {900, 2, 1},
    {1100, 0, 0},
    {1219.99, 0, 0},
    {1280, 0, 0},
    {1340, -2, 0},
    {1500, 0, 0},
    {1800, 0, 0},
    {2040, 1.5, 0.5},
    // Along the cant's curve: where the gradient curve it lies over puts them.
    {1100, 0, 0, true},
    {1300, 1.5, 0, true},
};

struct Place_Row {
    const char* name;
    double east, north, heading_deg;
};

const Place_Row place_rows[] = {
    {"at the origin", 0, 0, 30},
    {"in a projected system", 5e5, 5e6, 200},
};

std::ostream& operator<<(std::ostream& out, const Place_Row& row) {
    return out << row.name;
}

// A stretch of the cant: where it starts and its length along the way, the superelevation of the
// right rail over the left one at its start over the rail head distance (a line in the
// distance-cant plane for a constant cant, a clothoid for a linear transition); its placement's
// axis is (0, sin a, cos a) for tan a = superelevation / rail head distance.
// The law of a transition, by its parent curve: a clothoid changes the cant evenly, the cosine and sine
// spirals, the third-order polynomial spiral (a Bloss transition) and the seventh-order one (a Viennese
// bend) by their own laws.
enum class Law { clothoid, cosine, sine, bloss, viennese };

struct Cant_Piece {
    double start, length, superelevation;
    bool transition = false;
    double axis_y = 0, axis_z = 0; // when set, the axis as written, whatever the superelevation
    Law law = Law::clothoid;
    // Where its placement lies off the gradient curve, across to the left and up.
    double across = 0, up = 0;
};

// The share of a transition's change at the share u of its length.
double law_share(Law law, double u) {
    switch (law) {
    case Law::cosine:
        return (1 - std::cos(pi * u)) / 2;
    case Law::sine:
        return u - std::sin(2 * pi * u) / (2 * pi);
    case Law::bloss:
        return 3 * u * u - 2 * u * u * u;
    case Law::viennese:
        return 35 * std::pow(u, 4) - 84 * std::pow(u, 5) + 70 * std::pow(u, 6) - 20 * std::pow(u, 7);
    case Law::clothoid:
        break;
    }
    return u;
}

constexpr double rail_head_distance = 1.5;

// The turn of the frame about the way ahead at a distance along the cant's stretches, a
// transition's turn growing evenly from its start's to the next stretch's: the right rail set
// above the left turns the frame by minus atan(superelevation / rail head distance).
double cant_turn_at(const std::vector<Cant_Piece>& cant, double d) {
    for (std::size_t i = 0; i < cant.size(); ++i) {
        const Cant_Piece& c = cant[i];
        if (d > c.start + c.length && i + 1 < cant.size()) continue;
        const double from = -std::atan(c.superelevation / rail_head_distance);
        if (!c.transition) return from;
        const double to =
            i + 1 < cant.size() ? -std::atan(cant[i + 1].superelevation / rail_head_distance) : from;
        return from + (to - from) * law_share(c.law, (d - c.start) / c.length);
    }
    return 0;
}

// A rail's section swept along a short stretch: a rectangle of rail_width across by rail_height up,
// centred on the offsets, from rail_reach before the row's distance to rail_reach after it.
constexpr double rail_width = 0.2, rail_height = 0.1, rail_reach = 0.05;

// What each product of a railway file is: a cube at its placement, or a rail's section swept along its
// row's curve at the site's origin by a horizontal sectioned solid, a fixed-reference or
// derived-reference sweep (the reference up), an inclined-reference sweep (its axis vertical), or a
// disk of rail_width across swept along the whole curve or along its row's stretch of it (from
// rail_reach before the row's distance to rail_reach after it, the distances its parameters).
enum class Body {
    cube,
    sectioned,
    fixed_reference,
    derived_reference,
    inclined_reference,
    disk,
    disk_stretch
};

// The parent curve of a cant transition of the law, its terms of the transition's length.
std::string transition_parent(int position, Law law, double length) {
    const std::string p = ref(position), t = step_real(length);
    switch (law) {
    case Law::cosine:
        return "IFCCOSINESPIRAL(" + p + "," + t + ",$)";
    case Law::sine:
        return "IFCSINESPIRAL(" + p + "," + t + ",$,$)";
    case Law::bloss:
        return "IFCTHIRDORDERPOLYNOMIALSPIRAL(" + p + "," + t + ",$,$,$)";
    case Law::viennese:
        return "IFCSEVENTHORDERPOLYNOMIALSPIRAL(" + p + "," + t + ",$,$,$,$,$,$,$)";
    case Law::clothoid:
        break;
    }
    return "IFCCLOTHOID(" + p + "," + t + ")";
}

// A project in the unit with a site, an alignment's curves and a product of each row, named by its
// index in the rows; the cant by its stretches (none: no superelevation over the whole length, a
// line in the distance-cant plane).
std::string railway_text(const Length_Unit& unit, const Layout& l, const Placed* rows, std::size_t row_count,
                         const std::vector<Cant_Piece>& pieces = {}, Body kind = Body::cube) {
    const bool swept = kind != Body::cube;
    Records r;
    const int curve = alignment_curves(r, l);
    std::string cant_list;
    if (pieces.empty()) {
        const int cant_origin = r.add("IFCCARTESIANPOINT((0.,0.,0.))");
        const int cant_place = r.add("IFCAXIS2PLACEMENT3D(" + ref(cant_origin) + ",$,$)");
        cant_list = ref(r.add("IFCCURVESEGMENT(.CONTINUOUS.," + ref(cant_place) +
                              ",IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(" + step_real(l.length()) + ")," +
                              ref(parent_line(r)) + ")"));
    }
    for (const Cant_Piece& c : pieces) {
        const int origin = r.add("IFCCARTESIANPOINT((" + step_real(c.start) + "," + step_real(c.across) +
                                 "," + step_real(c.up) + "))");
        const double a = std::atan(c.superelevation / rail_head_distance);
        const bool written = c.axis_y != 0 || c.axis_z != 0;
        const int axis = r.add("IFCDIRECTION((0.," + step_real(written ? c.axis_y : std::sin(a)) + "," +
                               step_real(written ? c.axis_z : std::cos(a)) + "))");
        const int x = r.add("IFCDIRECTION((1.,0.,0.))");
        const int place = r.add("IFCAXIS2PLACEMENT3D(" + ref(origin) + "," + ref(axis) + "," + ref(x) + ")");
        const int parent =
            c.transition ? r.add(transition_parent(origin_2d(r), c.law, c.length)) : parent_line(r);
        cant_list +=
            (cant_list.empty() ? "" : ",") + ref(r.add("IFCCURVESEGMENT(.CONTINUOUS.," + ref(place) +
                                                       ",IFCLENGTHMEASURE(0.),"
                                                       "IFCLENGTHMEASURE(" +
                                                       step_real(c.length) + ")," + ref(parent) + ")"));
    }
    const int reference = r.add("IFCSEGMENTEDREFERENCECURVE((" + cant_list + "),.F.," + ref(curve) + ",$)");
    const int cube_corner = r.add("IFCCARTESIANPOINT((0.,0.,-0.1))");
    const int cube_position = r.add("IFCAXIS2PLACEMENT3D(" + ref(cube_corner) + ",$,$)");
    const int rectangle = r.add("IFCRECTANGLEPROFILEDEF(.AREA.,$,$,0.2,0.2)");
    const int cube = r.add("IFCEXTRUDEDAREASOLID(" + ref(rectangle) + "," + ref(cube_position) + ",#4,0.2)");
    const int body = r.add("IFCSHAPEREPRESENTATION(#5,'Body','SweptSolid',(" + ref(cube) + "))");
    const int shape = r.add("IFCPRODUCTDEFINITIONSHAPE($,$,(" + ref(body) + "))");
    std::string contained;
    const int rail = r.add("IFCRECTANGLEPROFILEDEF(.AREA.,$,$," + step_real(rail_width) + "," +
                           step_real(rail_height) + ")");
    for (std::size_t i = 0; i < row_count; ++i) {
        const Placed& p = rows[i];
        const int along_curve = p.reference_curve ? reference : curve;
        if (swept && kind != Body::sectioned) {
            const std::string from = "IFCNONNEGATIVELENGTHMEASURE(" + step_real(p.along - rail_reach) + ")";
            const std::string to = "IFCNONNEGATIVELENGTHMEASURE(" + step_real(p.along + rail_reach) + ")";
            // The fixed-reference sweeps' profile X is the reference, up, their Y across to the right;
            // the inclined one's X across to the left, its Y up.
            const bool up_first = kind == Body::fixed_reference || kind == Body::derived_reference;
            const int at = up_first ? placement_2d(r, p.vertical, -p.lateral, 0)
                                    : placement_2d(r, p.lateral, p.vertical, 0);
            const int section = r.add("IFCRECTANGLEPROFILEDEF(.AREA.,$," + ref(at) + "," +
                                      step_real(up_first ? rail_height : rail_width) + "," +
                                      step_real(up_first ? rail_width : rail_height) + ")");
            const std::string shared = ref(section) + ",$," + ref(along_curve) + "," + from + "," + to;
            int solid = 0;
            if (kind == Body::fixed_reference)
                solid = r.add("IFCFIXEDREFERENCESWEPTAREASOLID(" + shared + ",#4)");
            else if (kind == Body::derived_reference)
                solid = r.add("IFCDIRECTRIXDERIVEDREFERENCESWEPTAREASOLID(" + shared + ",#4)");
            else if (kind == Body::inclined_reference)
                solid = r.add("IFCINCLINEDREFERENCESWEPTAREASOLID(" + shared + ",.T.,$)");
            else if (kind == Body::disk)
                solid = r.add("IFCSWEPTDISKSOLID(" + ref(along_curve) + "," + step_real(rail_width / 2) +
                              ",$,$,$)");
            else
                solid =
                    r.add("IFCSWEPTDISKSOLID(" + ref(along_curve) + "," + step_real(rail_width / 2) + ",$," +
                          step_real(p.along - rail_reach) + "," + step_real(p.along + rail_reach) + ")");
            const int rail_body =
                r.add("IFCSHAPEREPRESENTATION(#5,'Body','AdvancedSweptSolid',(" + ref(solid) + "))");
            const int rail_shape = r.add("IFCPRODUCTDEFINITIONSHAPE($,$,(" + ref(rail_body) + "))");
            const std::string guid = "0Rail000000000000000" +
                                     std::string(1, static_cast<char>('0' + i / 10)) +
                                     static_cast<char>('0' + i % 10);
            const int product = r.add(std::string("IFCBUILDINGELEMENTPROXY('") + guid + "',$,'" +
                                      std::to_string(i) + "',$,$,#11," + ref(rail_shape) + ",$,.ELEMENT.)");
            contained += (contained.empty() ? "" : ",") + ref(product);
            continue;
        }
        if (swept) {
            std::string positions;
            for (const double d : {p.along - rail_reach, p.along + rail_reach}) {
                const int at = r.add("IFCPOINTBYDISTANCEEXPRESSION(IFCLENGTHMEASURE(" + step_real(d) + ")," +
                                     step_real(p.lateral) + "," + step_real(p.vertical) + ",$," +
                                     ref(along_curve) + ")");
                positions += (positions.empty() ? "" : ",") +
                             ref(r.add("IFCAXIS2PLACEMENTLINEAR(" + ref(at) + ",$,$)"));
            }
            const int solid = r.add("IFCSECTIONEDSOLIDHORIZONTAL(" + ref(along_curve) + ",(" + ref(rail) +
                                    "," + ref(rail) + "),(" + positions + "))");
            const int rail_body =
                r.add("IFCSHAPEREPRESENTATION(#5,'Body','AdvancedSweptSolid',(" + ref(solid) + "))");
            const int rail_shape = r.add("IFCPRODUCTDEFINITIONSHAPE($,$,(" + ref(rail_body) + "))");
            const std::string guid = "0Rail000000000000000" +
                                     std::string(1, static_cast<char>('0' + i / 10)) +
                                     static_cast<char>('0' + i % 10);
            const int product = r.add(std::string("IFCBUILDINGELEMENTPROXY('") + guid + "',$,'" +
                                      std::to_string(i) + "',$,$,#11," + ref(rail_shape) + ",$,.ELEMENT.)");
            contained += (contained.empty() ? "" : ",") + ref(product);
            continue;
        }
        const int by =
            r.add("IFCPOINTBYDISTANCEEXPRESSION(IFCLENGTHMEASURE(" + step_real(p.along) + ")," +
                  step_real(p.lateral) + "," + step_real(p.vertical) + ",$," + ref(along_curve) + ")");
        const int linear = r.add("IFCAXIS2PLACEMENTLINEAR(" + ref(by) + ",$,$)");
        const int placement = r.add("IFCLINEARPLACEMENT(#11," + ref(linear) + ",$)");
        // 22 characters: 20 of the prefix and the index in two digits.
        const std::string guid = "0Rail000000000000000" + std::string(1, static_cast<char>('0' + i / 10)) +
                                 static_cast<char>('0' + i % 10);
        const int product =
            r.add(std::string("IFCBUILDINGELEMENTPROXY('") + guid + "',$,'" + std::to_string(i) + "',$,$," +
                  ref(placement) + "," + ref(shape) + ",$,.ELEMENT.)");
        contained += (contained.empty() ? "" : ",") + ref(product);
    }
    r.add("IFCRELCONTAINEDINSPATIALSTRUCTURE('0Rail00000000000Contain',$,$,$,(" + contained + "),#12)");
    return "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('ViewDefinition [Alignment-basedView]'),'2;1');\n"
           "FILE_NAME('rail.ifc','2027-01-02T00:00:00',('t'),('t'),'','t','');\n"
           "FILE_SCHEMA(('IFC4X3_ADD2'));\nENDSEC;\nDATA;\n"
           "#1=IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,1.E-05,#3,$);\n"
           "#2=IFCCARTESIANPOINT((0.,0.,0.));\n#3=IFCAXIS2PLACEMENT3D(#2,$,$);\n"
           "#4=IFCDIRECTION((0.,0.,1.));\n"
           "#5=IFCGEOMETRICREPRESENTATIONSUBCONTEXT('Body','Model',*,*,*,*,#1,$,.MODEL_VIEW.,$);\n" +
           unit.assignment +
           "#7=IFCUNITASSIGNMENT((#6));\n"
           "#8=IFCPROJECTEDCRS('EPSG:25832',$,$,$,$,$,$);\n"
           "#9=IFCMAPCONVERSION(#1,#8,0.,0.,0.,1.,0.,1.);\n"
           "#10=IFCPROJECT('0Rail000000000000Project',$,'Railway',$,$,$,$,(#1),#7);\n"
           "#11=IFCLOCALPLACEMENT($,#3);\n"
           "#12=IFCSITE('0Rail0000000000000000Site',$,'Site',$,$,#11,$,$,.ELEMENT.,$,$,$,$,$);\n"
           "#13=IFCRELAGGREGATES('0Rail0000000000000000Agg',$,$,$,#10,(#12));\n" +
           r.text + "ENDSEC;\nEND-ISO-10303-21;\n";
}

// The centre of each named product's box, in metres in the file's world.
std::map<int, OpenGL::Vector3d> box_centres(const Loaded_File& loaded) {
    std::map<int, OpenGL::Vector3d> out;
    for (Smp_Node* n = loaded.tree.first(); n != nullptr; n = n->next()) {
        Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product();
        if (p == nullptr || p->tree_node != n || p->get_name() == nullptr) continue;
        OpenGL::Vector3d lo, hi;
        if (!p->get_mesh_bounds(lo, hi)) continue;
        const OpenGL::Vector3d c = OpenGL::Vector3d::scaled(lo + hi, 0.5) + global_model_offset;
        out[std::stoi(UnicodeString(p->get_name()).to_utf8())] = c;
    }
    return out;
}

struct Box {
    OpenGL::Vector3d lo, hi;
};

// The box of each named product's meshes, in metres in the file's world.
std::map<int, Box> mesh_boxes(const Loaded_File& loaded) {
    std::map<int, Box> out;
    for (Smp_Node* n = loaded.tree.first(); n != nullptr; n = n->next()) {
        Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product();
        if (p == nullptr || p->tree_node != n || p->get_name() == nullptr) continue;
        OpenGL::Vector3d lo, hi;
        if (!p->get_mesh_bounds(lo, hi)) continue;
        out[std::stoi(UnicodeString(p->get_name()).to_utf8())] =
            Box{lo + global_model_offset, hi + global_model_offset};
    }
    return out;
}

// The axes of each named product's placement (its matrix's first three columns), each of unit length.
std::map<int, std::array<OpenGL::Vector3d, 3>> placement_axes(const Loaded_File& loaded) {
    std::map<int, std::array<OpenGL::Vector3d, 3>> out;
    for (Smp_Node* n = loaded.tree.first(); n != nullptr; n = n->next()) {
        Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product();
        if (p == nullptr || p->tree_node != n || p->get_name() == nullptr || p->ObjectPlacement == nullptr)
            continue;
        const std::string name = UnicodeString(p->get_name()).to_utf8();
        if (name.empty() || name[0] < '0' || name[0] > '9') continue; // the site
        OpenGL::Matrix m;
        p->ObjectPlacement->get_matrix(m);
        std::array<OpenGL::Vector3d, 3> axes;
        for (int c = 0; c < 3; ++c) {
            axes[static_cast<std::size_t>(c)] = OpenGL::Vector3d(m.m[4 * c], m.m[4 * c + 1], m.m[4 * c + 2]);
            axes[static_cast<std::size_t>(c)].normalize();
        }
        out[std::stoi(name)] = axes;
    }
    return out;
}

double dot(const OpenGL::Vector3d& a, const OpenGL::Vector3d& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// v turned about the unit axis t by the angle a, right-handed (Rodrigues' formula).
OpenGL::Vector3d turned_about(const OpenGL::Vector3d& v, const OpenGL::Vector3d& t, double a) {
    const OpenGL::Vector3d k(t.y * v.z - t.z * v.y, t.z * v.x - t.x * v.z, t.x * v.y - t.y * v.x);
    const double c = std::cos(a), s = std::sin(a), along = dot(t, v) * (1 - c);
    return OpenGL::Vector3d(v.x * c + k.x * s + t.x * along, v.y * c + k.y * s + t.y * along,
                            v.z * c + k.z * s + t.z * along);
}

// The cant of the layout: none on the first straight, a linear transition over the entry spiral to
// 150 mm (in metres; the file's units otherwise) over the circle, back to none over the exit spiral.
const std::vector<Cant_Piece> track_cant = {
    {0, 600, 0}, {600, 120, 0, true}, {720, 500, 0.15}, {1220, 120, 0.15, true}, {1340, 700, 0},
};

// Sleepers and rails along the cant's curve: on the straight, halfway up the entry transition, on
// the circle (the centre, both rails and a point above the left one) and halfway down the exit.
const Placed canted[] = {
    {300, 0.75, 0, true},  {660, -0.75, 0.1, true}, {900, 0, 0, true},  {900, 0.75, 0, true},
    {900, -0.75, 0, true}, {1100, 0.75, 0.2, true}, {1280, 0, 0, true}, {1280, -0.75, 0, true},
};

// Cant stretches a file should not have: no length, a superelevation of a kilometre, an axis lying
// flat across the way and one pointing down.
const std::vector<Cant_Piece> hostile_cant = {
    {0, 0, 0.15},
    {0, 500, 1000, true},
    {500, 0, 0.1, true},
    {500, 500, 0, false, -1, 0},
    {1000, 500, 0, true, 0, -1},
    {1500, 600, 1e12},
};

const Placed hostile_rows[] = {
    {0, 0, 0, true},      {250, 0.75, 0, true},   {500, -0.75, 0.1, true}, {750, 0.75, 0, true},
    {1250, 0, 0.5, true}, {1800, -0.75, 0, true}, {2040, 0.75, 0, true},
};

// Where the cant's curve lies off the gradient curve at a distance, across and up: from one piece's
// placement to the next one's by the piece's law.
void cant_offsets_at(const std::vector<Cant_Piece>& cant, double d, double& across, double& up) {
    across = 0, up = 0;
    for (std::size_t i = 0; i < cant.size(); ++i) {
        const Cant_Piece& c = cant[i];
        if (d > c.start + c.length && i + 1 < cant.size()) continue;
        const Cant_Piece& next = i + 1 < cant.size() ? cant[i + 1] : c;
        const double f = law_share(c.law, std::clamp((d - c.start) / c.length, 0.0, 1.0));
        across = c.across + (next.across - c.across) * f;
        up = c.up + (next.up - c.up) * f;
        return;
    }
}

// The frame a product placed at a distance stands in, in file units: its origin, the axes across to
// the left and up, along the cant's curve (the gradient curve's point moved by the cant's offsets, its
// frame turned by the cant's angle) or along the gradient curve itself. square_up: the up axis is the
// vertical carried onto the plane square to the tangent (a fixed-reference sweep's section, whose
// reference is the vertical), else the vertical itself (a placement's axes).
struct Way_Frame {
    OpenGL::Vector3d origin, across, up;
};

Way_Frame way_frame(const Layout& l, const std::vector<Cant_Piece>& cant, double d, bool reference_curve,
                    bool square_up = false) {
    const Plan_Point q = plan_at(l, d);
    const double grade = (height_at(l, d + 1e-3) - height_at(l, d - 1e-3)) / 2e-3;
    OpenGL::Vector3d t(std::cos(q.heading), std::sin(q.heading), grade);
    t.normalize();
    const double turn = reference_curve ? cant_turn_at(cant, d) : 0;
    const OpenGL::Vector3d level(-std::sin(q.heading), std::cos(q.heading), 0);
    double off_across = 0, off_up = 0;
    if (reference_curve) cant_offsets_at(cant, d, off_across, off_up);
    OpenGL::Vector3d up(0, 0, 1);
    if (square_up) {
        up = up - OpenGL::Vector3d::scaled(t, t.z);
        up.normalize();
    }
    return {OpenGL::Vector3d(q.x, q.y, height_at(l, d)) + OpenGL::Vector3d::scaled(level, off_across) +
                OpenGL::Vector3d(0, 0, off_up),
            turned_about(level, t, turn), turned_about(up, t, turn)};
}

// The box of a rail's section swept from rail_reach before the row's distance to rail_reach after it,
// in metres: the corners of its end sections in the frame there.
Box rail_box(const Layout& l, const Placed& p, const Length_Unit& unit, const std::vector<Cant_Piece>& cant,
             bool square_up = false) {
    Box reference{OpenGL::Vector3d(1e300, 1e300, 1e300), OpenGL::Vector3d(-1e300, -1e300, -1e300)};
    for (const double d : {p.along - rail_reach, p.along + rail_reach}) {
        const Way_Frame f = way_frame(l, cant, d, p.reference_curve, square_up);
        for (const double x : {-rail_width / 2, rail_width / 2})
            for (const double y : {-rail_height / 2, rail_height / 2}) {
                const OpenGL::Vector3d corner = f.origin + OpenGL::Vector3d::scaled(f.across, p.lateral + x) +
                                                OpenGL::Vector3d::scaled(f.up, p.vertical + y);
                const OpenGL::Vector3d c = OpenGL::Vector3d::scaled(corner, unit.metres);
                reference.lo = OpenGL::Vector3d(std::min(reference.lo.x, c.x), std::min(reference.lo.y, c.y),
                                                std::min(reference.lo.z, c.z));
                reference.hi = OpenGL::Vector3d(std::max(reference.hi.x, c.x), std::max(reference.hi.y, c.y),
                                                std::max(reference.hi.z, c.z));
            }
    }
    return reference;
}

struct Sweep_Row {
    const char* name;
    Body body;
};

const Sweep_Row directrix_sweeps[] = {
    {"fixed reference", Body::fixed_reference},
    {"derived reference", Body::derived_reference},
    {"inclined reference", Body::inclined_reference},
};

std::ostream& operator<<(std::ostream& out, const Sweep_Row& row) {
    return out << row.name;
}

} // namespace

BOOST_AUTO_TEST_SUITE(alignment_placements)

// The reference itself: the clothoid's Fresnel values against the textbook ones, and the layout
// joining its pieces without a kink.
BOOST_AUTO_TEST_CASE(the_reference_layout_follows_the_textbook_values) {
    // C(1) = 0.7798934003768228, S(1) = 0.4382591473903548 for int cos(pi u^2 / 2): a = 1 / sqrt(pi).
    double x, y;
    const double a = 1 / std::sqrt(pi);
    // At t = sqrt(pi) a the argument u^2 / 2a^2 is pi / 2 (u / (sqrt(pi) a))^2.
    fresnel(a, std::sqrt(pi) * a, x, y);
    BOOST_TEST(std::fabs(x / (std::sqrt(pi) * a) - 0.7798934003768228) < 1e-13);
    BOOST_TEST(std::fabs(y / (std::sqrt(pi) * a) - 0.4382591473903548) < 1e-13);
    const Layout l{0, 0, 0};
    // The circle's heading gain is arc / R; each spiral's is L / 2R.
    const Plan_Point end = plan_at(l, l.length());
    BOOST_TEST(std::fabs(end.heading - (l.arc / l.radius + l.spiral / l.radius)) < 1e-12);
    // The exit spiral ends on the straight: its heading there is that of the straight after it.
    const Plan_Point before = plan_at(l, l.length() - l.exit_straight - 1e-6);
    const Plan_Point after = plan_at(l, l.length() - l.exit_straight + 1e-6);
    BOOST_TEST(std::hypot(after.x - before.x, after.y - before.y) < 3e-6);
    BOOST_TEST(std::fabs(height_at(l, crest_of(l).x2 - 1e-6) - height_at(l, crest_of(l).x2 + 1e-6)) < 1e-6);
}

BOOST_DATA_TEST_CASE(products_sit_where_the_layout_puts_them_in_metres_and_in_feet,
                     bdata::make(metre_millimetre_foot(60)) * bdata::make(place_rows), unit, place) {
    if (unit.metres == 0.001) return; // a railway in millimetres is the metre's case again
    const Layout l{place.east, place.north, place.heading_deg * pi / 180};
    Scratch_Folder folder("alignment_placements");
    const std::string path =
        folder.write(std::string(unit.name) + ".ifc", railway_text(unit, l, placed, std::size(placed)));
    Loaded_File loaded(path, Model_Load_Options{});
    BOOST_TEST_REQUIRE(loaded.result == model_load_ok);
    const std::map<int, OpenGL::Vector3d> centres = box_centres(loaded);
    BOOST_TEST_REQUIRE(centres.size() == std::size(placed));
    for (std::size_t i = 0; i < std::size(placed); ++i) {
        const Placed& p = placed[i];
        const Plan_Point q = plan_at(l, p.along);
        // Left of the way across the plan; the vertical offset up. The cube's centre is its origin.
        const double x = q.x - p.lateral * std::sin(q.heading);
        const double y = q.y + p.lateral * std::cos(q.heading);
        const double z = height_at(l, p.along) + p.vertical;
        const OpenGL::Vector3d c = centres.at(static_cast<int>(i));
        BOOST_TEST_CONTEXT("at " << p.along << " across " << p.lateral << " up " << p.vertical) {
            BOOST_TEST(std::fabs(c.x - x * unit.metres) <= 1e-3, c.x << " against " << x * unit.metres);
            BOOST_TEST(std::fabs(c.y - y * unit.metres) <= 1e-3, c.y << " against " << y * unit.metres);
            BOOST_TEST(std::fabs(c.z - z * unit.metres) <= 1e-3, c.z << " against " << z * unit.metres);
        }
    }
}

// Along the segmented reference curve the frame is the gradient curve's turned about the tangent by
// the cant's angle: the sleeper's axis across the way leans by atan(superelevation / rail head
// distance), the rails' placements lie on it, lower inside the curve, and a point above a rail is
// above it in the canted frame.
BOOST_DATA_TEST_CASE(products_along_the_cant_are_turned_by_its_angle_in_metres_and_in_feet,
                     bdata::make(metre_millimetre_foot(60)) * bdata::make(place_rows), unit, place) {
    if (unit.metres == 0.001) return;
    const Layout l{place.east, place.north, place.heading_deg * pi / 180};
    Scratch_Folder folder("alignment_cant");
    const std::string path = folder.write(std::string(unit.name) + ".ifc",
                                          railway_text(unit, l, canted, std::size(canted), track_cant));
    Loaded_File loaded(path, Model_Load_Options{});
    BOOST_TEST_REQUIRE(loaded.result == model_load_ok);
    const std::map<int, OpenGL::Vector3d> centres = box_centres(loaded);
    const std::map<int, std::array<OpenGL::Vector3d, 3>> axes = placement_axes(loaded);
    BOOST_TEST_REQUIRE(centres.size() == std::size(canted));
    BOOST_TEST_REQUIRE(axes.size() == std::size(canted));
    // The reference's own turns: none, half of the circle's, the circle's, half of it.
    const double full = std::atan(0.15 / rail_head_distance);
    BOOST_TEST(cant_turn_at(track_cant, 300) == 0);
    BOOST_TEST(std::fabs(cant_turn_at(track_cant, 660) + full / 2) < 1e-12);
    BOOST_TEST(std::fabs(cant_turn_at(track_cant, 900) + full) < 1e-12);
    BOOST_TEST(std::fabs(cant_turn_at(track_cant, 1280) + full / 2) < 1e-12);
    for (std::size_t i = 0; i < std::size(canted); ++i) {
        const Placed& p = canted[i];
        const Plan_Point q = plan_at(l, p.along);
        const double grade = (height_at(l, p.along + 1e-3) - height_at(l, p.along - 1e-3)) / 2e-3;
        OpenGL::Vector3d t(std::cos(q.heading), std::sin(q.heading), grade);
        t.normalize();
        const double turn = cant_turn_at(track_cant, p.along);
        const OpenGL::Vector3d across =
            turned_about(OpenGL::Vector3d(-std::sin(q.heading), std::cos(q.heading), 0), t, turn);
        const OpenGL::Vector3d up = turned_about(OpenGL::Vector3d(0, 0, 1), t, turn);
        const double x = q.x + p.lateral * across.x + p.vertical * up.x;
        const double y = q.y + p.lateral * across.y + p.vertical * up.y;
        const double z = height_at(l, p.along) + p.lateral * across.z + p.vertical * up.z;
        const OpenGL::Vector3d c = centres.at(static_cast<int>(i));
        const std::array<OpenGL::Vector3d, 3>& a = axes.at(static_cast<int>(i));
        BOOST_TEST_CONTEXT("at " << p.along << " across " << p.lateral << " up " << p.vertical) {
            BOOST_TEST(std::fabs(c.x - x * unit.metres) <= 1e-3, c.x << " against " << x * unit.metres);
            BOOST_TEST(std::fabs(c.y - y * unit.metres) <= 1e-3, c.y << " against " << y * unit.metres);
            BOOST_TEST(std::fabs(c.z - z * unit.metres) <= 1e-3, c.z << " against " << z * unit.metres);
            // The axis across leans from the level by the cant's angle, its left end down.
            const OpenGL::Vector3d level(-std::sin(q.heading), std::cos(q.heading), 0);
            const double lean = std::acos(std::clamp(dot(a[1], level), -1.0, 1.0));
            BOOST_TEST(std::fabs(lean - std::fabs(turn)) < 1e-6, lean << " against " << turn);
            BOOST_TEST(std::fabs(a[1].z - std::sin(turn) * std::hypot(t.x, t.y)) < 1e-6);
            BOOST_TEST(std::fabs(dot(a[2], up) - 1) < 1e-9);
        }
    }
    // The rails at 900 lie along the sleeper's axis across, the left one (inside the curve) lower by
    // the rail head distance times the sine of the cant's angle, less the grade's share.
    const OpenGL::Vector3d rails = centres.at(3) - centres.at(4);
    const double grade_900 = (height_at(l, 900.001) - height_at(l, 899.999)) / 2e-3;
    const double drop = rail_head_distance * std::sin(full) / std::hypot(1.0, grade_900);
    BOOST_TEST(std::fabs(rails.z + drop * unit.metres) < 1e-3, rails.z << " against " << -drop * unit.metres);
    OpenGL::Vector3d along_rails = rails;
    along_rails.normalize();
    BOOST_TEST(dot(along_rails, axes.at(2)[1]) > 1 - 1e-9);
}

// A rail's section swept along the cant's curve stands in the gradient curve's frame turned about the
// tangent by the cant's angle at each station: the corners of its sections at both ends, and so its
// box, are where the turned frame puts them; on the level stretch and along the gradient curve
// itself, where the level frame does. Before, a sectioned solid along a segmented reference curve
// was not built at all.
BOOST_DATA_TEST_CASE(rails_swept_along_the_cant_are_turned_by_its_angle_in_metres_and_in_feet,
                     bdata::make(metre_millimetre_foot(60)) * bdata::make(place_rows), unit, place) {
    if (unit.metres == 0.001) return;
    const Layout l{place.east, place.north, place.heading_deg * pi / 180};
    // Level, halfway up the entry transition, on the circle (both rails), halfway down the exit,
    // and along the gradient curve on the circle, which has no cant.
    const Placed rails[] = {
        {300, 0.75, 0, true},  {660, -0.75, 0.1, true}, {900, 0.75, 0, true},
        {900, -0.75, 0, true}, {1280, 0.75, 0.2, true}, {900, 0.75, 0, false},
    };
    Scratch_Folder folder("alignment_cant_rails");
    const std::string path =
        folder.write(std::string(unit.name) + ".ifc",
                     railway_text(unit, l, rails, std::size(rails), track_cant, Body::sectioned));
    Loaded_File loaded(path, Model_Load_Options{});
    BOOST_TEST_REQUIRE(loaded.result == model_load_ok);
    const std::map<int, Box> boxes = mesh_boxes(loaded);
    BOOST_TEST_REQUIRE(boxes.size() == std::size(rails));
    for (std::size_t i = 0; i < std::size(rails); ++i) {
        const Placed& p = rails[i];
        const Box reference = rail_box(l, p, unit, track_cant);
        const Box& b = boxes.at(static_cast<int>(i));
        BOOST_TEST_CONTEXT("at " << p.along << " across " << p.lateral << " up " << p.vertical
                                 << (p.reference_curve ? " along the cant" : " along the gradient curve")) {
            BOOST_TEST(std::fabs(b.lo.x - reference.lo.x) <= 1e-3, b.lo.x << " against " << reference.lo.x);
            BOOST_TEST(std::fabs(b.lo.y - reference.lo.y) <= 1e-3, b.lo.y << " against " << reference.lo.y);
            BOOST_TEST(std::fabs(b.lo.z - reference.lo.z) <= 1e-3, b.lo.z << " against " << reference.lo.z);
            BOOST_TEST(std::fabs(b.hi.x - reference.hi.x) <= 1e-3, b.hi.x << " against " << reference.hi.x);
            BOOST_TEST(std::fabs(b.hi.y - reference.hi.y) <= 1e-3, b.hi.y << " against " << reference.hi.y);
            BOOST_TEST(std::fabs(b.hi.z - reference.hi.z) <= 1e-3, b.hi.z << " against " << reference.hi.z);
        }
    }
    // On the circle the left rail, inside the curve, lies lower along the cant's curve than along the
    // gradient curve: by its offset times the sine of the cant's angle, some 75 mm.
    BOOST_TEST(boxes.at(5).lo.z - boxes.at(2).lo.z > 0.05 * unit.metres);
}

// Stretches of no length, a superelevation of a kilometre, axes across the way or pointing down:
// every product is placed, finite, turned at most a quarter about the way.
BOOST_DATA_TEST_CASE(hostile_cant_stretches_place_every_product_finite,
                     bdata::make(metre_millimetre_foot(60)), unit) {
    const Layout l{5e5, 5e6, 1};
    Scratch_Folder folder("alignment_cant_hostile");
    const std::string path =
        folder.write(std::string(unit.name) + ".ifc",
                     railway_text(unit, l, hostile_rows, std::size(hostile_rows), hostile_cant));
    Loaded_File loaded(path, Model_Load_Options{});
    BOOST_TEST_REQUIRE(loaded.result == model_load_ok);
    const std::map<int, OpenGL::Vector3d> centres = box_centres(loaded);
    const std::map<int, std::array<OpenGL::Vector3d, 3>> axes = placement_axes(loaded);
    BOOST_TEST_REQUIRE(centres.size() == std::size(hostile_rows));
    for (const auto& [i, c] : centres) {
        BOOST_TEST_CONTEXT("row " << i) {
            BOOST_TEST((std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z)));
            const Plan_Point q = plan_at(l, hostile_rows[static_cast<std::size_t>(i)].along);
            // Within the offsets of the way's point.
            BOOST_TEST(std::hypot(c.x - q.x * unit.metres, c.y - q.y * unit.metres) <=
                       1.0 * unit.metres + 1e-3);
            for (const OpenGL::Vector3d& a : axes.at(i))
                BOOST_TEST((std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z)));
            BOOST_TEST(axes.at(i)[2].z >= -1e-9);
        }
    }
    // The rails' sections swept along the same stretches: every one built, finite, near its way.
    const std::string swept_path = folder.write(
        std::string(unit.name) + "_rails.ifc",
        railway_text(unit, l, hostile_rows, std::size(hostile_rows), hostile_cant, Body::sectioned));
    Loaded_File swept(swept_path, Model_Load_Options{});
    BOOST_TEST_REQUIRE(swept.result == model_load_ok);
    const std::map<int, Box> boxes = mesh_boxes(swept);
    BOOST_TEST_REQUIRE(boxes.size() == std::size(hostile_rows));
    for (const auto& [i, b] : boxes) {
        BOOST_TEST_CONTEXT("rail " << i) {
            BOOST_TEST((std::isfinite(b.lo.x) && std::isfinite(b.lo.y) && std::isfinite(b.lo.z)));
            BOOST_TEST((std::isfinite(b.hi.x) && std::isfinite(b.hi.y) && std::isfinite(b.hi.z)));
            const Plan_Point q = plan_at(l, hostile_rows[static_cast<std::size_t>(i)].along);
            const OpenGL::Vector3d c = OpenGL::Vector3d::scaled(b.lo + b.hi, 0.5);
            BOOST_TEST(std::hypot(c.x - q.x * unit.metres, c.y - q.y * unit.metres) <=
                       1.0 * unit.metres + 1e-3);
        }
    }
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(alignment_directrix_sweeps)

// A rail's section swept by a directrix sweep along the cant's curve stands in the gradient curve's
// frame turned about the tangent by the cant's angle, as the sectioned solid's does: level, halfway up
// the entry transition, both rails on the circle, halfway down the exit, and along the gradient curve
// itself on the crest; the fixed and derived references (the vertical) carried square to the
// tangent. Before, a directrix sweep along a segmented reference curve had no directrix
// and no faces, the inclined-reference sweep had none along any curve, and along the gradient curve
// the sweeps took their heights on the chords between the vertical segments' starts, some 0.9 m
// under the crest at 900.
BOOST_DATA_TEST_CASE(rails_swept_by_directrix_sweeps_along_the_cant_are_turned_by_its_angle,
                     bdata::make(directrix_sweeps) * bdata::make(metre_millimetre_foot(60)) *
                         bdata::make(place_rows),
                     sweep, unit, place) {
    if (unit.metres == 0.001) return;
    const Layout l{place.east, place.north, place.heading_deg * pi / 180};
    const Placed rails[] = {
        {300, 0.75, 0, true},  {660, -0.75, 0.1, true}, {900, 0.75, 0, true},
        {900, -0.75, 0, true}, {1280, 0.75, 0.2, true}, {900, 0.75, 0, false},
    };
    Scratch_Folder folder("alignment_directrix_sweeps");
    const std::string path =
        folder.write(std::string(unit.name) + ".ifc",
                     railway_text(unit, l, rails, std::size(rails), track_cant, sweep.body));
    Loaded_File loaded(path, Model_Load_Options{});
    BOOST_TEST_REQUIRE(loaded.result == model_load_ok);
    const std::map<int, Box> boxes = mesh_boxes(loaded);
    BOOST_TEST_REQUIRE(boxes.size() == std::size(rails));
    for (std::size_t i = 0; i < std::size(rails); ++i) {
        const Placed& p = rails[i];
        const Box reference = rail_box(l, p, unit, track_cant, sweep.body != Body::inclined_reference);
        const Box& b = boxes.at(static_cast<int>(i));
        BOOST_TEST_CONTEXT("at " << p.along << " across " << p.lateral << " up " << p.vertical
                                 << (p.reference_curve ? " along the cant" : " along the gradient curve")) {
            BOOST_TEST(std::fabs(b.lo.x - reference.lo.x) <= 1e-3, b.lo.x << " against " << reference.lo.x);
            BOOST_TEST(std::fabs(b.lo.y - reference.lo.y) <= 1e-3, b.lo.y << " against " << reference.lo.y);
            BOOST_TEST(std::fabs(b.lo.z - reference.lo.z) <= 1e-3, b.lo.z << " against " << reference.lo.z);
            BOOST_TEST(std::fabs(b.hi.x - reference.hi.x) <= 1e-3, b.hi.x << " against " << reference.hi.x);
            BOOST_TEST(std::fabs(b.hi.y - reference.hi.y) <= 1e-3, b.hi.y << " against " << reference.hi.y);
            BOOST_TEST(std::fabs(b.hi.z - reference.hi.z) <= 1e-3, b.hi.z << " against " << reference.hi.z);
        }
    }
}

// A disk swept along the cant's curve is the disk along its gradient curve, over the whole way: its
// box is the way's, a disk's radius wider, to the chords of the walk. Before, along the segmented
// reference curve there was no disk, and along the gradient curve the disk followed its vertical
// segments in the plane of distance and height.
BOOST_DATA_TEST_CASE(disks_swept_along_the_cant_follow_the_way, bdata::make(metre_millimetre_foot(60)),
                     unit) {
    if (unit.metres == 0.001) return;
    const Layout l{5e5, 5e6, 1};
    const Placed rows[] = {{0, 0, 0, true}, {0, 0, 0, false}};
    Scratch_Folder folder("alignment_disks");
    const std::string path =
        folder.write(std::string(unit.name) + ".ifc",
                     railway_text(unit, l, rows, std::size(rows), track_cant, Body::disk));
    Loaded_File loaded(path, Model_Load_Options{});
    BOOST_TEST_REQUIRE(loaded.result == model_load_ok);
    const std::map<int, Box> boxes = mesh_boxes(loaded);
    BOOST_TEST_REQUIRE(boxes.size() == std::size(rows));
    Box way{OpenGL::Vector3d(1e300, 1e300, 1e300), OpenGL::Vector3d(-1e300, -1e300, -1e300)};
    for (double d = 0; d <= l.length(); d += 1) {
        const Plan_Point q = plan_at(l, d);
        const OpenGL::Vector3d c(q.x, q.y, height_at(l, d));
        way.lo = OpenGL::Vector3d(std::min(way.lo.x, c.x), std::min(way.lo.y, c.y), std::min(way.lo.z, c.z));
        way.hi = OpenGL::Vector3d(std::max(way.hi.x, c.x), std::max(way.hi.y, c.y), std::max(way.hi.z, c.z));
    }
    const double r = rail_width / 2, chord = 0.2;
    for (const auto& [i, b] : boxes) {
        BOOST_TEST_CONTEXT((i == 0 ? "along the cant" : "along the gradient curve")) {
            const double lo[3] = {b.lo.x, b.lo.y, b.lo.z}, hi[3] = {b.hi.x, b.hi.y, b.hi.z};
            const double way_lo[3] = {way.lo.x, way.lo.y, way.lo.z},
                         way_hi[3] = {way.hi.x, way.hi.y, way.hi.z};
            for (int k = 0; k < 3; ++k) {
                BOOST_TEST(std::fabs(lo[k] - (way_lo[k] - r) * unit.metres) <= chord * unit.metres,
                           "axis " << k << ": " << lo[k] << " against " << (way_lo[k] - r) * unit.metres);
                BOOST_TEST(std::fabs(hi[k] - (way_hi[k] + r) * unit.metres) <= chord * unit.metres,
                           "axis " << k << ": " << hi[k] << " against " << (way_hi[k] + r) * unit.metres);
            }
        }
    }
}

struct Law_Row {
    const char* name;
    Law law;
};

const Law_Row laws[] = {
    {"clothoid", Law::clothoid},
    {"cosine spiral", Law::cosine},
    {"sine spiral", Law::sine},
    {"third-order polynomial spiral", Law::bloss},
    {"seventh-order polynomial spiral", Law::viennese},
};

std::ostream& operator<<(std::ostream& out, const Law_Row& row) {
    return out << row.name;
}

// Along a transition whose parent curve is a cosine or sine spiral or a third-order polynomial spiral,
// the cant follows that law, not the clothoid's even change: a quarter and three quarters up the entry
// transition and down the exit, on both rails, the placement is where the law's turn puts it (the
// cosine's turn a quarter of the way up is 0.15 of the full, not 0.25: the left rail 8 mm higher).
// Before, every transition changed the cant evenly.
BOOST_DATA_TEST_CASE(the_cant_along_a_transition_follows_its_parent_curve,
                     bdata::make(laws) * bdata::make(metre_millimetre_foot(60)), law, unit) {
    if (unit.metres == 0.001) return;
    const Layout l{5e5, 5e6, 1};
    std::vector<Cant_Piece> cant = track_cant;
    for (Cant_Piece& c : cant)
        c.law = law.law;
    const Placed rows[] = {
        {630, 0.75, 0, true},   {630, -0.75, 0, true}, {690, 0.75, 0.1, true},
        {1250, -0.75, 0, true}, {1310, 0.75, 0, true}, {1310, -0.75, 0.1, true},
    };
    Scratch_Folder folder("alignment_cant_laws");
    const std::string path =
        folder.write(std::string(unit.name) + ".ifc", railway_text(unit, l, rows, std::size(rows), cant));
    Loaded_File loaded(path, Model_Load_Options{});
    BOOST_TEST_REQUIRE(loaded.result == model_load_ok);
    const std::map<int, OpenGL::Vector3d> centres = box_centres(loaded);
    BOOST_TEST_REQUIRE(centres.size() == std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Placed& p = rows[i];
        const Way_Frame f = way_frame(l, cant, p.along, true);
        const OpenGL::Vector3d e = f.origin + OpenGL::Vector3d::scaled(f.across, p.lateral) +
                                   OpenGL::Vector3d::scaled(f.up, p.vertical);
        const double x = e.x, y = e.y, z = e.z;
        const OpenGL::Vector3d c = centres.at(static_cast<int>(i));
        BOOST_TEST_CONTEXT("at " << p.along << " across " << p.lateral << " up " << p.vertical) {
            BOOST_TEST(std::fabs(c.x - x * unit.metres) <= 1e-3, c.x << " against " << x * unit.metres);
            BOOST_TEST(std::fabs(c.y - y * unit.metres) <= 1e-3, c.y << " against " << y * unit.metres);
            BOOST_TEST(std::fabs(c.z - z * unit.metres) <= 1e-3, c.z << " against " << z * unit.metres);
        }
    }
}

// A fixed-reference sweep along a composite curve of a line and a quarter circle of 0.1 m has the
// same mesh in metres, millimetres and feet: as many triangles, the same box in metres. Before, the
// curve's samples closer than 0.01 file units were one: the arc's samples, 3 mm apart, were kept in
// millimetres and thinned in metres and feet.
BOOST_AUTO_TEST_CASE(a_sweep_along_a_composite_curve_is_the_same_in_every_unit) {
    std::vector<std::size_t> triangles;
    std::vector<Box> boxes;
    for (const Length_Unit& unit : metre_millimetre_foot(60)) {
        const auto len = [&](double metres) { return step_real(metres / unit.metres); };
        std::string t =
            storey_file_start("curve.ifc", "IFC4X3_ADD2", unit.metres, unit.assignment, 0, 0, 0, 0);
        t += "#100=IFCCARTESIANPOINT((0.,0.));\n#101=IFCDIRECTION((1.,0.));\n"
             "#102=IFCAXIS2PLACEMENT2D(#100,#101);\n#103=IFCVECTOR(#101,1.);\n#104=IFCLINE(#100,#103);\n"
             "#105=IFCCURVESEGMENT(.CONTINUOUS.,#102,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(" +
             len(1) +
             "),"
             "#104);\n"
             "#106=IFCCARTESIANPOINT((" +
             len(1) +
             ",0.));\n#107=IFCAXIS2PLACEMENT2D(#106,#101);\n"
             "#108=IFCCIRCLE(#102," +
             len(0.1) +
             ");\n"
             "#109=IFCCURVESEGMENT(.CONTINUOUS.,#107,IFCLENGTHMEASURE(" +
             len(-0.1 * pi / 2) + "),IFCLENGTHMEASURE(" + len(0.1 * pi / 2) +
             "),#108);\n"
             "#110=IFCCOMPOSITECURVE((#105,#109),.F.);\n"
             "#111=IFCRECTANGLEPROFILEDEF(.AREA.,$,$," +
             len(0.02) + "," + len(0.02) +
             ");\n"
             "#112=IFCFIXEDREFERENCESWEPTAREASOLID(#111,$,#110,$,$,#4);\n"
             "#113=IFCSHAPEREPRESENTATION(#5,'Body','AdvancedSweptSolid',(#112));\n"
             "#114=IFCPRODUCTDEFINITIONSHAPE($,$,(#113));\n"
             "#115=IFCBUILDINGELEMENTPROXY('0Rail000000000000000Bend',$,'0',$,$,#15,#114,$,.ELEMENT.);\n"
             "#116=IFCRELCONTAINEDINSPATIALSTRUCTURE('0Rail0000000000000Storey',$,$,$,(#115),#16);\n"
             "ENDSEC;\nEND-ISO-10303-21;\n";
        Scratch_Folder folder("composite_curve_units");
        const std::string path = folder.write(std::string(unit.name) + ".ifc", t);
        Loaded_File loaded(path, Model_Load_Options{});
        BOOST_TEST_REQUIRE(loaded.result == model_load_ok);
        const std::map<int, Box> b = mesh_boxes(loaded);
        BOOST_TEST_REQUIRE(b.size() == 1u);
        boxes.push_back(b.at(0));
        std::size_t count = 0;
        for (Smp_Node* n = loaded.tree.first(); n != nullptr; n = n->next()) {
            Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product();
            if (p != nullptr && p->tree_node == n)
                for (auto& solid : p->solids)
                    count += solid->face_count;
        }
        triangles.push_back(count);
    }
    BOOST_TEST(triangles[0] > 0u);
    for (std::size_t k = 1; k < triangles.size(); ++k) {
        BOOST_TEST(triangles[k] == triangles[0], "unit " << k);
        BOOST_TEST(std::fabs(boxes[k].lo.x - boxes[0].lo.x) < 1e-6);
        BOOST_TEST(std::fabs(boxes[k].lo.y - boxes[0].lo.y) < 1e-6);
        BOOST_TEST(std::fabs(boxes[k].hi.x - boxes[0].hi.x) < 1e-6);
        BOOST_TEST(std::fabs(boxes[k].hi.y - boxes[0].hi.y) < 1e-6);
    }
}

// A cant that turns the track about its lower rail raises the cant's curve off the gradient curve by
// half the superelevation, and its placements say so (their locations' heights): products and rails
// along it stand that much higher, in the frame turned by the cant's angle; where a placement lies
// off the way across, the curve does too. Before, the placements' locations were read for their
// distances only, and everything along the cant stood on the gradient curve.
BOOST_DATA_TEST_CASE(the_cant_curve_lies_off_the_gradient_curve_where_its_placements_do,
                     bdata::make(metre_millimetre_foot(60)) * bdata::make(place_rows), unit, place) {
    if (unit.metres == 0.001) return;
    const Layout l{place.east, place.north, place.heading_deg * pi / 180};
    std::vector<Cant_Piece> cant = track_cant;
    for (Cant_Piece& c : cant)
        c.up = c.superelevation / 2;
    cant[3].across = 0.05; // a hundred metres of the circle's end off the way
    const Placed rows[] = {
        {300, 0.75, 0, true},  {660, -0.75, 0.1, true}, {900, 0.75, 0, true},
        {900, -0.75, 0, true}, {1250, 0, 0, true},      {900, 0.75, 0, false},
    };
    Scratch_Folder folder("alignment_cant_offsets");
    for (const Body body : {Body::cube, Body::sectioned, Body::fixed_reference, Body::inclined_reference}) {
        const std::string path =
            folder.write(std::string(unit.name) + std::to_string(static_cast<int>(body)) + ".ifc",
                         railway_text(unit, l, rows, std::size(rows), cant, body));
        Loaded_File loaded(path, Model_Load_Options{});
        BOOST_TEST_REQUIRE(loaded.result == model_load_ok);
        const std::map<int, Box> boxes = mesh_boxes(loaded);
        BOOST_TEST_REQUIRE(boxes.size() == std::size(rows));
        for (std::size_t i = 0; i < std::size(rows); ++i) {
            const Placed& p = rows[i];
            const Box& b = boxes.at(static_cast<int>(i));
            Box reference = rail_box(l, p, unit, cant, body == Body::fixed_reference);
            if (body == Body::cube) {
                // The cube of 0.2 units stands on its placement's axes; its centre is the origin.
                const Way_Frame f = way_frame(l, cant, p.along, p.reference_curve);
                const OpenGL::Vector3d c =
                    OpenGL::Vector3d::scaled(f.origin + OpenGL::Vector3d::scaled(f.across, p.lateral) +
                                                 OpenGL::Vector3d::scaled(f.up, p.vertical),
                                             unit.metres);
                const OpenGL::Vector3d centre = OpenGL::Vector3d::scaled(b.lo + b.hi, 0.5);
                BOOST_TEST_CONTEXT("cube at " << p.along << " across " << p.lateral << " up " << p.vertical) {
                    BOOST_TEST(std::fabs(centre.x - c.x) <= 1e-3, centre.x << " against " << c.x);
                    BOOST_TEST(std::fabs(centre.y - c.y) <= 1e-3, centre.y << " against " << c.y);
                    BOOST_TEST(std::fabs(centre.z - c.z) <= 1e-3, centre.z << " against " << c.z);
                }
                continue;
            }
            BOOST_TEST_CONTEXT("body " << static_cast<int>(body) << " at " << p.along << " across "
                                       << p.lateral << " up " << p.vertical) {
                BOOST_TEST(std::fabs(b.lo.x - reference.lo.x) <= 1e-3,
                           b.lo.x << " against " << reference.lo.x);
                BOOST_TEST(std::fabs(b.lo.y - reference.lo.y) <= 1e-3,
                           b.lo.y << " against " << reference.lo.y);
                BOOST_TEST(std::fabs(b.lo.z - reference.lo.z) <= 1e-3,
                           b.lo.z << " against " << reference.lo.z);
                BOOST_TEST(std::fabs(b.hi.x - reference.hi.x) <= 1e-3,
                           b.hi.x << " against " << reference.hi.x);
                BOOST_TEST(std::fabs(b.hi.y - reference.hi.y) <= 1e-3,
                           b.hi.y << " against " << reference.hi.y);
                BOOST_TEST(std::fabs(b.hi.z - reference.hi.z) <= 1e-3,
                           b.hi.z << " against " << reference.hi.z);
            }
        }
    }
}

// A disk swept along a stretch of the cant's curve follows the curve where its placements lie off the
// gradient curve, as the other sweeps do: raised by half the superelevation and off across where
// they are, its box that of the stretch's points, a disk's radius above and below them and centred
// on them. Before, the disk took the gradient curve's points: 75 mm under the curve on the circle.
BOOST_DATA_TEST_CASE(a_disk_along_the_cant_curve_lies_off_the_gradient_curve_where_its_placements_do,
                     bdata::make(metre_millimetre_foot(60)) * bdata::make(place_rows), unit, place) {
    if (unit.metres == 0.001) return;
    const Layout l{place.east, place.north, place.heading_deg * pi / 180};
    std::vector<Cant_Piece> cant = track_cant;
    for (Cant_Piece& c : cant)
        c.up = c.superelevation / 2;
    cant[3].across = 0.05;
    // Level (no offset), halfway up the entry transition, on the circle, on the exit transition, and
    // along the gradient curve on the circle.
    const Placed rows[] = {
        {300, 0, 0, true}, {660, 0, 0, true}, {900, 0, 0, true}, {1250, 0, 0, true}, {900, 0, 0, false},
    };
    Scratch_Folder folder("alignment_cant_offset_disks");
    const std::string path =
        folder.write(std::string(unit.name) + ".ifc",
                     railway_text(unit, l, rows, std::size(rows), cant, Body::disk_stretch));
    Loaded_File loaded(path, Model_Load_Options{});
    BOOST_TEST_REQUIRE(loaded.result == model_load_ok);
    const std::map<int, Box> boxes = mesh_boxes(loaded);
    BOOST_TEST_REQUIRE(boxes.size() == std::size(rows));
    const double r = rail_width / 2;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Placed& p = rows[i];
        Box way{OpenGL::Vector3d(1e300, 1e300, 1e300), OpenGL::Vector3d(-1e300, -1e300, -1e300)};
        for (int k = 0; k <= 10; ++k) {
            const double d = p.along - rail_reach + 2 * rail_reach * k / 10;
            const OpenGL::Vector3d c = way_frame(l, cant, d, p.reference_curve).origin;
            way.lo =
                OpenGL::Vector3d(std::min(way.lo.x, c.x), std::min(way.lo.y, c.y), std::min(way.lo.z, c.z));
            way.hi =
                OpenGL::Vector3d(std::max(way.hi.x, c.x), std::max(way.hi.y, c.y), std::max(way.hi.z, c.z));
        }
        const Box& b = boxes.at(static_cast<int>(i));
        const OpenGL::Vector3d centre = OpenGL::Vector3d::scaled(b.lo + b.hi, 0.5);
        const OpenGL::Vector3d way_centre = OpenGL::Vector3d::scaled(way.lo + way.hi, 0.5 * unit.metres);
        BOOST_TEST_CONTEXT("at " << p.along
                                 << (p.reference_curve ? " along the cant" : " along the gradient curve")) {
            BOOST_TEST(std::fabs(b.lo.z - (way.lo.z - r) * unit.metres) <= 1e-3,
                       b.lo.z << " against " << (way.lo.z - r) * unit.metres);
            BOOST_TEST(std::fabs(b.hi.z - (way.hi.z + r) * unit.metres) <= 1e-3,
                       b.hi.z << " against " << (way.hi.z + r) * unit.metres);
            BOOST_TEST(std::fabs(centre.x - way_centre.x) <= 1e-3, centre.x << " against " << way_centre.x);
            BOOST_TEST(std::fabs(centre.y - way_centre.y) <= 1e-3, centre.y << " against " << way_centre.y);
        }
    }
}

// The hostile stretches again, their placements a million kilometres and 1e300 units off the way:
// offsets farther off than the curve reaches are none, and every product, rail and sweep along them
// is built, finite, near its way.
BOOST_DATA_TEST_CASE(hostile_cant_offsets_leave_everything_finite_near_the_way,
                     bdata::make(metre_millimetre_foot(60)), unit) {
    const Layout l{5e5, 5e6, 1};
    std::vector<Cant_Piece> cant = hostile_cant;
    for (std::size_t k = 0; k < cant.size(); ++k) {
        cant[k].across = k % 2 == 0 ? 1e12 : -1e300;
        cant[k].up = k % 2 == 0 ? -1e300 : 1e12;
    }
    Scratch_Folder folder("alignment_cant_hostile_offsets");
    for (const Body body : {Body::cube, Body::sectioned, Body::fixed_reference, Body::inclined_reference}) {
        const std::string path =
            folder.write(std::string(unit.name) + std::to_string(static_cast<int>(body)) + ".ifc",
                         railway_text(unit, l, hostile_rows, std::size(hostile_rows), cant, body));
        Loaded_File loaded(path, Model_Load_Options{});
        BOOST_TEST_REQUIRE(loaded.result == model_load_ok);
        const std::map<int, Box> boxes = mesh_boxes(loaded);
        BOOST_TEST(boxes.size() == std::size(hostile_rows), "body " << static_cast<int>(body));
        for (const auto& [i, b] : boxes) {
            BOOST_TEST_CONTEXT("body " << static_cast<int>(body) << " row " << i) {
                BOOST_TEST((std::isfinite(b.lo.x) && std::isfinite(b.lo.y) && std::isfinite(b.lo.z)));
                BOOST_TEST((std::isfinite(b.hi.x) && std::isfinite(b.hi.y) && std::isfinite(b.hi.z)));
                const Placed& p = hostile_rows[static_cast<std::size_t>(i)];
                const Plan_Point q = plan_at(l, p.along);
                const OpenGL::Vector3d c = OpenGL::Vector3d::scaled(b.lo + b.hi, 0.5);
                BOOST_TEST(std::hypot(c.x - q.x * unit.metres, c.y - q.y * unit.metres) <=
                           1.0 * unit.metres + 1e-3);
                BOOST_TEST(std::fabs(c.z - height_at(l, p.along) * unit.metres) <= 1.0 * unit.metres + 1e-3);
            }
        }
    }
}

BOOST_AUTO_TEST_SUITE_END()

namespace {

// A stretch of a directrix swept by a disk: the directrix's records from #100 on (#199 the curve),
// the two parameters as written, and the box of the stretch's points in metres (the disk's box
// lies within its radius of it).
struct Disk_Stretch_Row {
    const char* name;
    std::string (*curve)(const std::function<std::string(double)>& len);
    const char* start;
    const char* end;
    double lo[3], hi[3];
};

std::ostream& operator<<(std::ostream& out, const Disk_Stretch_Row& row) {
    return out << row.name;
}

// The square (0,0) (10,0) (10,10) (0,10) metres.
std::string square_points(const std::function<std::string(double)>& len) {
    return "#100=IFCCARTESIANPOINT((0.,0.,0.));\n#101=IFCCARTESIANPOINT((" + len(10) +
           ",0.,0.));\n#102=IFCCARTESIANPOINT((" + len(10) + "," + len(10) +
           ",0.));\n#103=IFCCARTESIANPOINT((0.," + len(10) + ",0.));\n";
}

std::string square_polyline(const std::function<std::string(double)>& len) {
    return square_points(len) + "#199=IFCPOLYLINE((#100,#101,#102,#103));\n";
}

std::string square_point_list(const std::function<std::string(double)>& len) {
    return "#110=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(" + len(10) + ",0.,0.),(" + len(10) + "," + len(10) +
           ",0.),(0.," + len(10) + ",0.)),$);\n#199=IFCINDEXEDPOLYCURVE(#110,$,.F.);\n";
}

// A line of 10 then a quarter round of radius 10 about (10,10) to (20,10), and on to (10,20).
std::string line_and_arc(const std::function<std::string(double)>& len) {
    return "#110=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(" + len(10) + ",0.,0.),(" + len(20) + "," + len(10) +
           ",0.),(" + len(10) + "," + len(20) +
           ",0.)),$);\n#199=IFCINDEXEDPOLYCURVE(#110,(IFCLINEINDEX((1,2)),IFCARCINDEX((2,3,4))),.F.);\n";
}

std::string two_legs(const std::function<std::string(double)>& len) {
    return square_points(len) + "#104=IFCPOLYLINE((#100,#101));\n#105=IFCPOLYLINE((#101,#102));\n"
                                "#106=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#104);\n"
                                "#107=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#105);\n#199="
                                "IFCCOMPOSITECURVE((#106,#107),.F.);\n";
}

// A circle of radius 10 about the origin from 0 to a quarter round (in degrees, the angle unit of a
// file that names none).
std::string trimmed_circle(const std::function<std::string(double)>& len) {
    return "#100=IFCCIRCLE(#3," + len(10) +
           ");\n#199=IFCTRIMMEDCURVE(#100,(IFCPARAMETERVALUE(0.)),(IFCPARAMETERVALUE(90.)),.T.,.PARAMETER.);"
           "\n";
}

// A straight of 100 along x under a grade of 10 % from height 0.
std::string graded_straight(const std::function<std::string(double)>& len) {
    return "#100=IFCCARTESIANPOINT((0.,0.));\n#101=IFCDIRECTION((1.,0.));\n"
           "#102=IFCAXIS2PLACEMENT2D(#100,#101);\n#103=IFCVECTOR(#101,1.);\n#104=IFCLINE(#100,#103);\n"
           "#105=IFCCURVESEGMENT(.CONTINUOUS.,#102,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(" +
           len(100) +
           "),#104);\n#106=IFCCOMPOSITECURVE((#105),.F.);\n"
           "#107=IFCDIRECTION((1.,0.1));\n#108=IFCAXIS2PLACEMENT2D(#100,#107);\n"
           "#109=IFCCURVESEGMENT(.CONTINUOUS.,#108,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(" +
           len(100 * std::sqrt(1.01)) + "),#104);\n#199=IFCGRADIENTCURVE((#109),.F.,#106,$);\n";
}

const Disk_Stretch_Row disk_stretch_rows[] = {
    {"polyline, vertex 0.5 to 1.5", square_polyline, "0.5", "1.5", {5, 0, 0}, {10, 5, 0}},
    {"polyline, to vertex 1.5", square_polyline, "$", "1.5", {0, 0, 0}, {10, 5, 0}},
    {"polyline, from vertex 1.5", square_polyline, "1.5", "$", {0, 5, 0}, {10, 10, 0}},
    {"polyline, backwards from 1.5 to 0.5", square_polyline, "1.5", "0.5", {5, 0, 0}, {10, 5, 0}},
    // 0 and 1 are the whole directrix, as exporters have long written them.
    {"polyline, 0 and 1", square_polyline, "0.", "1.", {0, 0, 0}, {10, 10, 0}},
    {"indexed poly curve of points, 0.5 to 1.5", square_point_list, "0.5", "1.5", {5, 0, 0}, {10, 5, 0}},
    {"indexed poly curve of a line and an arc, 0.5 to 1.5",
     line_and_arc,
     "0.5",
     "1.5",
     {5, 0, 0},
     {20, 10, 0}},
    {"composite curve of two polylines, 0.5 to 1.5", two_legs, "0.5", "1.5", {5, 0, 0}, {10, 5, 0}},
    {"trimmed circle, 30 to 60 degrees",
     trimmed_circle,
     "30.",
     "60.",
     {5, 5, 0},
     {8.6602540378443864, 8.6602540378443864, 0}},
    // The distance along in the file's unit: 20 and 60 metres.
    {"gradient curve, 20 to 60", graded_straight, "20", "60", {20, 0, 2}, {60, 0, 6}},
};

} // namespace

// A disk swept along part of its directrix is swept along that part only, between its start and end
// parameters, for every kind of directrix and in every unit: its box is that of the stretch's points
// within the disk's radius. Before, the parameters were read and not used, and every disk ran the
// whole directrix (0 and 1 still do: older exporters wrote them for the whole).
BOOST_DATA_TEST_CASE(a_disk_swept_along_part_of_its_directrix_covers_that_part,
                     bdata::make(metre_millimetre_foot(60)) * bdata::make(disk_stretch_rows), unit, row) {
    const auto len = [&](double metres) { return step_real(metres / unit.metres); };
    std::string t = storey_file_start("disk.ifc", "IFC4X3_ADD2", unit, 0, 0, 0, 0);
    std::string start = row.start, end = row.end;
    // The gradient curve's parameters are lengths along, written in the file's unit.
    if (row.curve == graded_straight) start = len(std::stod(start)), end = len(std::stod(end));
    t += row.curve(len);
    t += "#200=IFCSWEPTDISKSOLID(#199," + len(0.05) + ",$," + start + "," + end +
         ");\n"
         "#201=IFCSHAPEREPRESENTATION(#5,'Body','AdvancedSweptSolid',(#200));\n"
         "#202=IFCPRODUCTDEFINITIONSHAPE($,$,(#201));\n"
         "#203=IFCBUILDINGELEMENTPROXY('0Disk000000000000000000',$,'0',$,$,#15,#202,$,.ELEMENT.);\n"
         "#204=IFCRELCONTAINEDINSPATIALSTRUCTURE('0Disk0000000000000Storey',$,$,$,(#203),#16);\n"
         "ENDSEC;\nEND-ISO-10303-21;\n";
    Scratch_Folder folder("disk_stretches");
    const std::string path = folder.write(std::string(unit.name) + ".ifc", t);
    Loaded_File loaded(path, Model_Load_Options{});
    BOOST_TEST_REQUIRE(loaded.result == model_load_ok);
    const std::map<int, Box> boxes = mesh_boxes(loaded);
    BOOST_TEST_REQUIRE(boxes.size() == 1u);
    const Box& b = boxes.at(0);
    const double lo[3] = {b.lo.x, b.lo.y, b.lo.z}, hi[3] = {b.hi.x, b.hi.y, b.hi.z};
    // The disk's radius and a chord's sag on the arc.
    const double reach = 0.05 + 0.02;
    for (int k = 0; k < 3; ++k) {
        BOOST_TEST(lo[k] <= row.lo[k] + 1e-6, "axis " << k << ": " << lo[k] << " against " << row.lo[k]);
        BOOST_TEST(lo[k] >= row.lo[k] - reach, "axis " << k << ": " << lo[k] << " against " << row.lo[k]);
        BOOST_TEST(hi[k] >= row.hi[k] - 1e-6, "axis " << k << ": " << hi[k] << " against " << row.hi[k]);
        BOOST_TEST(hi[k] <= row.hi[k] + reach, "axis " << k << ": " << hi[k] << " against " << row.hi[k]);
    }
}

namespace {

// A fixed-reference sweep of a rectangle 2 by 0.2 metres along a straight: its climb in metres over
// 10 along x, its fixed reference as written, and its box in metres.
struct Fixed_Reference_Row {
    const char* name;
    double climb;
    const char* reference;
    double lo[3], hi[3];
};

std::ostream& operator<<(std::ostream& out, const Fixed_Reference_Row& row) {
    return out << row.name;
}

const double half_diagonal = std::sqrt(0.5);

const Fixed_Reference_Row fixed_reference_rows[] = {
    // Along x climbing at 45 degrees, the reference along x lies square to the tangent once carried
    // onto the plane square to it: the section stands tilted back by 45 degrees, not level.
    {"climbing, reference along x",
     10,
     "(1.,0.,0.)",
     {-half_diagonal, -0.1, -half_diagonal},
     {10 + half_diagonal, 0.1, 10 + half_diagonal}},
    // A reference square to the tangent is as it was.
    {"climbing, reference across",
     10,
     "(0.,1.,0.)",
     {-0.1 * half_diagonal, -1, -0.1 * half_diagonal},
     {10 + 0.1 * half_diagonal, 1, 10 + 0.1 * half_diagonal}},
    // A reference of three units' length gives the section its own width.
    {"level, reference of length 3 across", 0, "(0.,3.,0.)", {0, -1, -0.1}, {10, 1, 0.1}},
};

} // namespace

// The profile's X of a fixed-reference sweep is the fixed reference carried onto the plane square to
// the directrix's tangent, in metres and in feet: a reference leaning along a climbing directrix no
// longer shears the section into the level plane, and one of any length no longer stretches it.
BOOST_DATA_TEST_CASE(a_fixed_reference_is_carried_square_to_the_directrix,
                     bdata::make(metre_millimetre_foot(60)) * bdata::make(fixed_reference_rows), unit, row) {
    if (unit.metres == 0.001) return;
    const auto len = [&](double metres) { return step_real(metres / unit.metres); };
    std::string t = storey_file_start("fixed.ifc", "IFC4X3_ADD2", unit, 0, 0, 0, 0);
    t += "#100=IFCCARTESIANPOINT((0.,0.,0.));\n#101=IFCCARTESIANPOINT((" + len(10) + ",0.," + len(row.climb) +
         "));\n#102=IFCPOLYLINE((#100,#101));\n#103=IFCDIRECTION(" + std::string(row.reference) +
         ");\n#104=IFCRECTANGLEPROFILEDEF(.AREA.,$,$," + len(2) + "," + len(0.2) +
         ");\n#105=IFCFIXEDREFERENCESWEPTAREASOLID(#104,$,#102,$,$,#103);\n"
         "#106=IFCSHAPEREPRESENTATION(#5,'Body','AdvancedSweptSolid',(#105));\n"
         "#107=IFCPRODUCTDEFINITIONSHAPE($,$,(#106));\n"
         "#108=IFCBUILDINGELEMENTPROXY('0Sweep00000000000000000',$,'0',$,$,#15,#107,$,.ELEMENT.);\n"
         "#109=IFCRELCONTAINEDINSPATIALSTRUCTURE('0Sweep000000000000Storey',$,$,$,(#108),#16);\n"
         "ENDSEC;\nEND-ISO-10303-21;\n";
    Scratch_Folder folder("fixed_reference_square");
    const std::string path = folder.write(std::string(unit.name) + ".ifc", t);
    Loaded_File loaded(path, Model_Load_Options{});
    BOOST_TEST_REQUIRE(loaded.result == model_load_ok);
    const std::map<int, Box> boxes = mesh_boxes(loaded);
    BOOST_TEST_REQUIRE(boxes.size() == 1u);
    const Box& b = boxes.at(0);
    const double lo[3] = {b.lo.x, b.lo.y, b.lo.z}, hi[3] = {b.hi.x, b.hi.y, b.hi.z};
    for (int k = 0; k < 3; ++k) {
        BOOST_TEST(std::fabs(lo[k] - row.lo[k]) < 1e-6,
                   "axis " << k << ": " << lo[k] << " against " << row.lo[k]);
        BOOST_TEST(std::fabs(hi[k] - row.hi[k]) < 1e-6,
                   "axis " << k << ": " << hi[k] << " against " << row.hi[k]);
    }
}
