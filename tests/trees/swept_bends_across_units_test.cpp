// A reinforcing bar's bend as Tekla and Revit export it: a composite curve of a straight polyline,
// a quarter of a circle of 5 mm radius trimmed by its angles and a second straight, swept as a disk
// and as fixed-reference and inclined-reference sweeps of a circle, in metres, millimetres and
// feet; and the same bar along IFC4X3 curve segments of a line, a circle and a line. Each is the
// mesh of the same bar written a thousand times larger in metres, scaled down: the bend keeps its
// samples, whatever its size and the file's unit.
#include "../model/solid_mesh_checks.h"
#include "length_unit_files.h"
#include "trees_test_support.h"

#include "geometry/face.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "step/generated/ifc_entity_types.h"
#include "trees/model_file_loading.h"

#include <boost/test/data/monomorphic.hpp>
#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

using trees_test::Length_Unit;
using trees_test::Loaded_File;
using trees_test::nodes_of_type;
using trees_test::Scratch_Folder;
using trees_test::step_real;
namespace bdata = boost::unit_test::data;

namespace {

// The bar in metres at scale 1: legs of 0.1, the bend's radius 5 mm, the bar's 2 mm.
constexpr double leg_m = 0.1, bend_m = 0.005, bar_m = 0.002;

const std::vector<Length_Unit> length_units = trees_test::metre_millimetre_foot(60);

enum class Body { disk, fixed_reference, inclined_reference };

const Body bodies[] = {Body::disk, Body::fixed_reference, Body::inclined_reference};

std::ostream& operator<<(std::ostream& out, Body body) {
    return out << (body == Body::disk              ? "swept disk"
                   : body == Body::fixed_reference ? "fixed-reference sweep"
                                                   : "inclined-reference sweep");
}

// The bar's solid (#120) swept along the directrix record given, of the circle profile record given
// (or as a disk of the radius given), its product and the end of the file.
std::string bar_swept_along(Body body, const std::string& directrix, const std::string& profile,
                            const std::string& radius) {
    std::string t;
    if (body == Body::disk)
        t += "#120=IFCSWEPTDISKSOLID(" + directrix + "," + radius + ",$,$,$);\n";
    else if (body == Body::fixed_reference)
        t += "#120=IFCFIXEDREFERENCESWEPTAREASOLID(" + profile + ",$," + directrix + ",$,$,#4);\n";
    else
        t += "#120=IFCINCLINEDREFERENCESWEPTAREASOLID(" + profile + ",$," + directrix + ",$,$,.T.,$);\n";
    t += "#121=IFCSHAPEREPRESENTATION(#5,'Body','AdvancedSweptSolid',(#120));\n"
         "#122=IFCPRODUCTDEFINITIONSHAPE($,$,(#121));\n"
         "#123=IFCREINFORCINGBAR('0Bar00000000000000000Pr',$,'0',$,$,#15,#122,$,$,$,$,$,$,$);\n"
         "#124=IFCRELCONTAINEDINSPATIALSTRUCTURE('0Bar0000000000000Storey',$,$,$,(#123),#16);\n"
         "ENDSEC;\nEND-ISO-10303-21;\n";
    return t;
}

// The bar in the unit, every length `scale` times its size: along x to the bend, a quarter round
// to the left about (leg, bend), and along y.
std::string bar_text(const Length_Unit& unit, double scale, Body body) {
    const auto len = [&](double metres) { return step_real(metres * scale / unit.metres); };
    std::string t = trees_test::storey_file_start("bar.ifc", "IFC4X3_ADD2", unit, 0, 0, 0, 0);
    t += "#100=IFCCARTESIANPOINT((0.,0.,0.));\n#101=IFCCARTESIANPOINT((" + len(leg_m) +
         ",0.,0.));\n#102=IFCPOLYLINE((#100,#101));\n#103=IFCCARTESIANPOINT((" + len(leg_m) + "," +
         len(bend_m) + ",0.));\n#104=IFCAXIS2PLACEMENT3D(#103,$,$);\n#105=IFCCIRCLE(#104," + len(bend_m) +
         ");\n#106=IFCTRIMMEDCURVE(#105,(IFCPARAMETERVALUE(270.)),(IFCPARAMETERVALUE(360.)),.T.,.PARAMETER.);"
         "\n"
         "#107=IFCCARTESIANPOINT((" +
         len(leg_m + bend_m) + "," + len(bend_m) + ",0.));\n#108=IFCCARTESIANPOINT((" + len(leg_m + bend_m) +
         "," + len(bend_m + leg_m) +
         ",0.));\n#109=IFCPOLYLINE((#107,#108));\n"
         "#110=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#102);\n"
         "#111=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#106);\n"
         "#112=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#109);\n#113=IFCCOMPOSITECURVE((#110,#111,#112),.F.)"
         ";\n"
         "#114=IFCCIRCLEPROFILEDEF(.AREA.,$,$," +
         len(bar_m) + ");\n";
    return t + bar_swept_along(body, "#113", "#114", len(bar_m));
}

// The same bar along IFC4X3 curve segments: a line, a quarter of a circle of the bend's radius and
// a line, each placed at its start. The arc's SegmentStart and SegmentLength are written as lengths
// along the circle or as its parameter (its angle, in the file's plane-angle unit: radians, or
// degrees), from the circle's start or from a quarter or a half round along it, turning left or (a
// negative length) right.
struct Arc_Segment {
    const char* name;
    bool lengths;       // IfcLengthMeasure, else IfcParameterValue
    double start_turns; // where the stretch starts on the circle, in rounds
    bool left;
    bool degrees = false; // the file's plane-angle unit, else the radian
};

std::ostream& operator<<(std::ostream& out, const Arc_Segment& arc) {
    return out << arc.name;
}

const Arc_Segment arc_segments[] = {
    {"lengths from the circle's start, left", true, 0, true},
    {"lengths from a quarter round, left", true, 0.25, true},
    {"lengths from a half round, right", true, 0.5, false},
    {"parameters from the circle's start, left", false, 0, true},
    {"parameters from a half round, right", false, 0.5, false},
    {"parameters in degrees from the circle's start, left", false, 0, true, true},
    {"parameters in degrees from a half round, right", false, 0.5, false, true},
};

// The file's plane-angle unit: a file without one is read in degrees, as its trimmed circles are.
std::string with_angle_unit(std::string text, bool degrees) {
    const std::string units = "#7=IFCUNITASSIGNMENT((#6));\n";
    const std::size_t at = text.find(units);
    BOOST_TEST_REQUIRE(at != std::string::npos);
    text.replace(at, units.size(),
                 degrees
                     ? "#90=IFCSIUNIT(*,.PLANEANGLEUNIT.,$,.RADIAN.);\n"
                       "#91=IFCMEASUREWITHUNIT(IFCPLANEANGLEMEASURE(0.017453292519943295),#90);\n"
                       "#92=IFCDIMENSIONALEXPONENTS(0,0,0,0,0,0,0);\n"
                       "#93=IFCCONVERSIONBASEDUNIT(#92,.PLANEANGLEUNIT.,'DEGREE',#91);\n"
                       "#7=IFCUNITASSIGNMENT((#6,#93));\n"
                     : "#93=IFCSIUNIT(*,.PLANEANGLEUNIT.,$,.RADIAN.);\n#7=IFCUNITASSIGNMENT((#6,#93));\n");
    return text;
}

std::string segment_bar_text(const Length_Unit& unit, double scale, Body body, const Arc_Segment& arc) {
    const double quarter = std::acos(-1.0) / 2;
    const double side = arc.left ? 1 : -1;
    const auto len = [&](double metres) { return step_real(metres * scale / unit.metres); };
    const auto measure = [&](double turns) {
        return arc.lengths
                   ? "IFCLENGTHMEASURE(" + len(4 * quarter * bend_m * turns) + ")"
                   : "IFCPARAMETERVALUE(" + step_real(arc.degrees ? 360 * turns : 4 * quarter * turns) + ")";
    };
    std::string t = with_angle_unit(trees_test::storey_file_start("bar.ifc", "IFC4X3_ADD2", unit, 0, 0, 0, 0),
                                    arc.degrees);
    t += "#100=IFCCARTESIANPOINT((0.,0.));\n#101=IFCDIRECTION((1.,0.));\n#102=IFCAXIS2PLACEMENT2D(#100,#101);"
         "\n"
         "#103=IFCVECTOR(#101,1.);\n#104=IFCLINE(#100,#103);\n#105=IFCCIRCLE(#102," +
         len(bend_m) + ");\n#106=IFCCARTESIANPOINT((" + len(leg_m) +
         ",0.));\n#107=IFCAXIS2PLACEMENT2D(#106,#101);\n#108=IFCCARTESIANPOINT((" + len(leg_m + bend_m) +
         "," + len(side * bend_m) + "));\n#109=IFCDIRECTION((0.," + step_real(side) +
         "));\n#110=IFCAXIS2PLACEMENT2D(#108,#109);\n"
         "#111=IFCCURVESEGMENT(.CONTINUOUS.,#102,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(" +
         len(leg_m) + "),#104);\n#112=IFCCURVESEGMENT(.CONTINUOUS.,#107," + measure(arc.start_turns) + "," +
         measure(side * 0.25) +
         ",#105);\n#113=IFCCURVESEGMENT(.CONTINUOUS.,#110,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(" +
         len(leg_m) +
         "),#104);\n#114=IFCCOMPOSITECURVE((#111,#112,#113),.F.);\n#115=IFCCIRCLEPROFILEDEF(.AREA.,$,$," +
         len(bar_m) + ");\n";
    return t + bar_swept_along(body, "#114", "#115", len(bar_m));
}

// The distance from p to the bar's centreline: along x to the bend, a quarter round about
// (leg, side * bend), and along y (up for a left turn, down for a right one).
double off_centreline(const OpenGL::Vector3d& p, bool left) {
    const double x = p.x, y = left ? p.y : -p.y;
    const double first = std::hypot(x - std::clamp(x, 0.0, leg_m), y);
    const double last = std::hypot(x - (leg_m + bend_m), y - std::clamp(y, bend_m, bend_m + leg_m));
    double nearest = std::min(first, last);
    // On the arc where p lies within its quarter, seen from its centre.
    if (x >= leg_m && y <= bend_m)
        nearest = std::min(nearest, std::fabs(std::hypot(x - leg_m, y - bend_m) - bend_m));
    return std::hypot(nearest, p.z);
}

// The bar's triangles' corners in metres divided by the scale, three by three, in their order.
std::vector<OpenGL::Vector3d> bar_corners(const std::string& text, double scale) {
    Scratch_Folder folder("swept_bends_across_units");
    const std::string path = folder.write("bar.ifc", text);
    Loaded_File loaded(path, Model_Load_Options{});
    BOOST_TEST_REQUIRE(loaded.result == model_load_ok);
    const std::vector<Ifc_Tree_Node*> bars = nodes_of_type(loaded.tree, IfcReinforcingBar);
    BOOST_TEST_REQUIRE(bars.size() == 1u);
    const Ifc_Product* bar = bars[0]->get_product();
    BOOST_TEST_REQUIRE(bar != nullptr);
    std::vector<OpenGL::Vector3d> corners;
    for (const auto& solid : bar->solids)
        for (const OpenGL::Face* f = solid->first_face; f != nullptr; f = f->next)
            for (const OpenGL::Vector3d* p : {&f->p0, &f->p1, &f->p2})
                corners.push_back(OpenGL::Vector3d::scaled(*p + global_model_offset, 1 / scale));
    return corners;
}

} // namespace

BOOST_AUTO_TEST_SUITE(swept_bends_across_units)

// The arc's samples are 0.16 mm apart. A composite curve's samples within a centimetre of the one
// before were one (a hundredth of a file unit before that): the sweeps cut across the bend in
// every unit, 212 triangles where the bar a thousand times larger has 3,740. The disk, which takes
// the curve's points, kept its bend and guards it.
BOOST_DATA_TEST_CASE(a_bend_of_5_mm_is_the_bend_a_thousand_times_larger_in_every_unit,
                     bdata::make(bodies) * bdata::make(length_units), body, unit) {
    const solid_checks::Default_Globals defaults;
    const std::vector<OpenGL::Vector3d> reference = bar_corners(bar_text(length_units[0], 1000, body), 1000);
    const std::vector<OpenGL::Vector3d> corners = bar_corners(bar_text(unit, 1, body), 1);
    BOOST_TEST(!reference.empty());
    BOOST_TEST_REQUIRE(corners.size() == reference.size());
    // A nanometre, far under the arc's step.
    double worst = 0;
    for (std::size_t k = 0; k < corners.size(); ++k)
        worst = std::max(worst, OpenGL::distance(corners[k], reference[k]));
    BOOST_TEST(worst <= 1e-9);
    // The bend is round: the nearest corner to the middle of the arc lies about the bar's radius
    // from it, on a ring there (cut across, the nearest lies on the ring at the bend's start, 3.5 mm
    // off).
    const double a = std::acos(-1.0) / 4;
    const OpenGL::Vector3d middle(leg_m + bend_m * std::sin(a), bend_m * (1 - std::cos(a)), 0);
    double nearest = 1e300;
    for (const OpenGL::Vector3d& p : corners)
        nearest = std::min(nearest, OpenGL::distance(p, middle));
    BOOST_TEST(std::fabs(nearest - bar_m) <= 0.1 * bar_m, nearest << " against " << bar_m);
}

// Along curve segments, the arc is sampled at the lengths its points were joined at, kept as
// finely as along composite curve segments. Its parent was asked at the segment's parameters from
// the circle's start, not from SegmentStart, and the points turned by the circle's tangent, which a
// stretch walked clockwise runs against: an arc starting a quarter or a half round along its circle
// was swept off the bend, and any arc of the bend lost its samples under a centimetre's spacing
// (the sweeps went across the corner). The bar written a thousand times larger in metres is its
// mesh scaled, in every unit, every corner lies a bar's radius from the centreline, and the bend
// is round.
BOOST_DATA_TEST_CASE(a_bend_along_curve_segments_is_the_bend_a_thousand_times_larger_and_lies_on_its_circle,
                     bdata::make(bodies) * bdata::make(arc_segments) * bdata::make(length_units), body, arc,
                     unit) {
    const solid_checks::Default_Globals defaults;
    const std::vector<OpenGL::Vector3d> reference =
        bar_corners(segment_bar_text(length_units[0], 1000, body, arc), 1000);
    const std::vector<OpenGL::Vector3d> corners = bar_corners(segment_bar_text(unit, 1, body, arc), 1);
    BOOST_TEST(!reference.empty());
    BOOST_TEST_REQUIRE(corners.size() == reference.size());
    double worst = 0;
    for (std::size_t k = 0; k < corners.size(); ++k)
        worst = std::max(worst, OpenGL::distance(corners[k], reference[k]));
    BOOST_TEST(worst <= 1e-9);
    // A ring's corners lie a bar's radius from their centre, in the plane across the centreline
    // there (tilted at most by half the step of the bend at its ends); a disk's caps have their
    // centres on it.
    double farthest = 0;
    for (const OpenGL::Vector3d& p : corners)
        farthest = std::max(farthest, off_centreline(p, arc.left));
    BOOST_TEST(farthest <= 1.02 * bar_m, farthest << " off the centreline");
    const double a = std::acos(-1.0) / 4;
    const double side = arc.left ? 1 : -1;
    const OpenGL::Vector3d middle(leg_m + bend_m * std::sin(a), side * bend_m * (1 - std::cos(a)), 0);
    double nearest = 1e300;
    for (const OpenGL::Vector3d& p : corners)
        nearest = std::min(nearest, OpenGL::distance(p, middle));
    BOOST_TEST(std::fabs(nearest - bar_m) <= 0.1 * bar_m, nearest << " against " << bar_m);
}

BOOST_AUTO_TEST_SUITE_END()
