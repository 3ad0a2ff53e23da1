#include "geometry_test_support.h"

#include "model/core/ifc_model_globals.h"
#include "model/core/ifc_swept_solids.h"
#include "model/geometry/ifc_composite_curves.h"
#include "model/geometry/ifc_gradient_curve.h"
#include "model/geometry/ifc_sectioned_solids.h"
#include "model/geometry/ifc_spirals.h"
#include "model/core/ifc_placements.h"

#include "geometry/face.h"
#include "geometry/tessellation.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

// A straight IFC4X1 alignment along +x with a flat vertical profile at height 5,
// and a 2 x 1 rectangle placed at the two distances.
std::string straight_section(const std::string& first, const std::string& second) {
    return "#1=IFCCARTESIANPOINT((0.,0.));\n#2=IFCLINESEGMENT2D(#1,0.,100.);\n"
           "#3=IFCALIGNMENT2DHORIZONTALSEGMENT(.F.,$,$,#2);\n#4=IFCALIGNMENT2DHORIZONTAL(0.,(#3));\n"
           "#6=IFCALIGNMENT2DVERSEGLINE(.F.,$,$,0.,100.,5.,0.);\n#7=IFCALIGNMENT2DVERTICAL((#6));\n"
           "#5=IFCALIGNMENTCURVE(#4,#7,$);\n#30=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,2.,1.);\n"
           "#20=IFCDISTANCEEXPRESSION(" +
           first + ");\n#21=IFCDISTANCEEXPRESSION(" + second +
           ");\n#40=IFCSECTIONEDSOLIDHORIZONTAL(#5,(#30,#30),(#20,#21),$);\n";
}

// The straight alignment of straight_section with sections spread evenly from 0 to 100 along it:
// 'r' the 2 x 1 rectangle (#30, five points closed), 'd' a closed polygon of dense_points points
// (#31).
constexpr int dense_points = 1200;
std::string spread_sections(const std::string& kinds) {
    std::string text =
        "#1=IFCCARTESIANPOINT((0.,0.));\n#2=IFCLINESEGMENT2D(#1,0.,100.);\n"
        "#3=IFCALIGNMENT2DHORIZONTALSEGMENT(.F.,$,$,#2);\n#4=IFCALIGNMENT2DHORIZONTAL(0.,(#3));\n"
        "#6=IFCALIGNMENT2DVERSEGLINE(.F.,$,$,0.,100.,5.,0.);\n#7=IFCALIGNMENT2DVERTICAL((#6));\n"
        "#5=IFCALIGNMENTCURVE(#4,#7,$);\n#30=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,2.,1.);\n"
        "#31=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#32);\n#32=IFCPOLYLINE((";
    for (int k = 0; k <= dense_points; ++k)
        text += (k > 0 ? ",#" : "#") + std::to_string(1000 + k);
    text += "));\n";
    for (int k = 0; k < dense_points; ++k) {
        const double a = 2 * 3.141592653589793 * k / dense_points;
        char point[96];
        std::snprintf(point, sizeof point, "#%d=IFCCARTESIANPOINT((%.9f,%.9f));\n", 1000 + k, std::cos(a),
                      0.5 * std::sin(a));
        text += point;
    }
    text += "#" + std::to_string(1000 + dense_points) + "=IFCCARTESIANPOINT((1.,0.));\n";
    std::string profiles, positions;
    const std::size_t n = kinds.size();
    for (std::size_t i = 0; i < n; ++i) {
        const int id = 5000 + static_cast<int>(i);
        char distance[96];
        std::snprintf(distance, sizeof distance, "#%d=IFCDISTANCEEXPRESSION(%.9f,$,$,$,.T.);\n", id,
                      n > 1 ? 100.0 * static_cast<double>(i) / static_cast<double>(n - 1) : 0.0);
        text += distance;
        profiles += std::string(i > 0 ? "," : "") + (kinds[i] == 'd' ? "#31" : "#30");
        positions += (i > 0 ? ",#" : "#") + std::to_string(id);
    }
    return text + "#40=IFCSECTIONEDSOLIDHORIZONTAL(#5,(" + profiles + "),(" + positions + "),$);\n";
}

// Sections along the alignment and whether the solid's rings make few enough faces to be built.
struct Spread_Row {
    std::string kinds;
    bool built;
};
std::ostream& operator<<(std::ostream& os, const Spread_Row& row) {
    return os << row.kinds.substr(0, 4) << "... (" << row.kinds.size() << ")";
}
const Spread_Row spread_rows[] = {
    // One dense section among 2,000 rectangles, first or last: each ring joins the rectangle's
    // points, the dense one's only in its cap (counted at every ring, it refused the solid).
    {"d" + std::string(2000, 'r'), true},
    {std::string(2000, 'r') + "d", true},
    {"d" + std::string(1999, 'r') + "d", true},
    // Two dense sections: one ring of their points.
    {"dd", true},
    // Dense sections throughout: 2,000 rings of 1,200 points pass the bound.
    {std::string(2001, 'd'), false},
    {"r" + std::string(2000, 'd'), false},
};

} // namespace

BOOST_AUTO_TEST_SUITE(sectioned_solid_face_bound)

// A ring joins as many points of its two sections as the smaller has: the bound of a swept solid's
// faces counts those, stretch by stretch.
BOOST_DATA_TEST_CASE(the_faces_counted_are_those_of_each_rings_two_sections, bdata::make(spread_rows), row) {
    Model_Fixture model;
    BOOST_REQUIRE_EQUAL(model.load(spread_sections(row.kinds), "IFC4X1"), 0);
    auto* solid = model.get<Ifc_Sectioned_Solid_Horizontal>(40);
    BOOST_REQUIRE(solid != nullptr);
    if (!row.built) {
        BOOST_CHECK_THROW(solid->build_mesh(), OpenGL::Tess_Limit_Error);
        return;
    }
    BOOST_REQUIRE_NO_THROW(solid->build_mesh());
    BOOST_TEST(solid->mesh().face_count > 0u);
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(sectioned_solids)

BOOST_AUTO_TEST_CASE(straight_loft_is_a_closed_box_along_the_alignment) {
    Model_Fixture model;
    BOOST_REQUIRE_EQUAL(model.load(straight_section("10.,$,$,$,.T.", "60.,$,$,$,.T."), "IFC4X1"), 0);
    auto* solid = model.get<Ifc_Sectioned_Solid_Horizontal>(40);
    BOOST_REQUIRE(solid != nullptr);
    solid->build_mesh();
    BOOST_TEST(solid->mesh().face_count > 0u);
    BOOST_TEST(mesh_is_closed(solid->mesh()));
    OpenGL::Vector3d min;
    OpenGL::Vector3d max;
    OpenGL::init_min_max(min, max);
    for (const OpenGL::Face* f = solid->mesh().first_face; f != nullptr; f = f->next)
        for (const OpenGL::Vector3d& p : {f->p0, f->p1, f->p2}) {
            min = OpenGL::Vector3d(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
            max = OpenGL::Vector3d(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
        }
    BOOST_TEST(std::fabs(min.x - 10) < 1e-9);
    BOOST_TEST(std::fabs(max.x - 60) < 1e-9);
    BOOST_TEST(std::fabs(min.y + 1) < 1e-9);
    BOOST_TEST(std::fabs(max.y - 1) < 1e-9);
    BOOST_TEST(std::fabs(min.z - 4.5) < 1e-9);
    BOOST_TEST(std::fabs(max.z - 5.5) < 1e-9);
}

BOOST_AUTO_TEST_CASE(positions_out_of_order_are_sorted_and_offsets_move_the_profile) {
    Model_Fixture model;
    BOOST_REQUIRE_EQUAL(model.load(straight_section("60.,3.,2.,$,.T.", "10.,3.,2.,$,.T."), "IFC4X1"), 0);
    auto* solid = model.get<Ifc_Sectioned_Solid_Horizontal>(40);
    BOOST_REQUIRE(solid != nullptr);
    solid->build_mesh();
    BOOST_TEST(mesh_is_closed(solid->mesh()));
    double min_y = 1e9;
    double min_z = 1e9;
    double min_x = 1e9;
    for (const OpenGL::Face* f = solid->mesh().first_face; f != nullptr; f = f->next)
        for (const OpenGL::Vector3d& p : {f->p0, f->p1, f->p2}) {
            min_x = std::min(min_x, p.x);
            min_y = std::min(min_y, p.y);
            min_z = std::min(min_z, p.z);
        }
    BOOST_TEST(std::fabs(min_x - 10) < 1e-9);
    BOOST_TEST(std::fabs(min_y - 2) < 1e-9);
    BOOST_TEST(std::fabs(min_z - 6.5) < 1e-9);
}

BOOST_AUTO_TEST_CASE(open_cross_profiles_give_no_faces) {
    Model_Fixture model;
    std::string text = straight_section("10.,$,$,$,.T.", "60.,$,$,$,.T.");
    text += "#31=IFCOPENCROSSPROFILEDEF(.AREA.,$,.T.,(1.,2.),(0.,0.02),$,$);\n"
            "#41=IFCSECTIONEDSOLIDHORIZONTAL(#5,(#31,#31),(#20,#21),$);\n";
    BOOST_REQUIRE_EQUAL(model.load(text, "IFC4X1"), 0);
    auto* solid = model.get<Ifc_Sectioned_Solid_Horizontal>(41);
    auto* profile = model.get<Ifc_Open_Cross_Profile_Def>(31);
    BOOST_REQUIRE(solid && profile);
    BOOST_TEST(profile->Widths.count() == 2u);
    solid->build_mesh();
    BOOST_TEST(solid->mesh().face_count == 0u);
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(sectioned_solids_on_arcs)

// On an arc the loft takes the curve's own steps (an eighth of the arc) between the
// two sections, and every ring lies on the arc.
BOOST_AUTO_TEST_CASE(loft_on_an_arc_follows_its_steps) {
    Model_Fixture model;
    BOOST_REQUIRE_EQUAL(
        model.load("#1=IFCCARTESIANPOINT((0.,0.));\n#2=IFCCIRCULARARCSEGMENT2D(#1,0.,80.,100.,.T.);\n"
                   "#3=IFCALIGNMENT2DHORIZONTALSEGMENT(.F.,$,$,#2);\n#4=IFCALIGNMENT2DHORIZONTAL(0.,(#3));\n"
                   "#6=IFCALIGNMENT2DVERSEGLINE(.F.,$,$,0.,80.,0.,0.);\n#7=IFCALIGNMENT2DVERTICAL((#6));\n"
                   "#5=IFCALIGNMENTCURVE(#4,#7,$);\n#30=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,2.,1.);\n"
                   "#20=IFCDISTANCEEXPRESSION(0.,$,$,$,.T.);\n#21=IFCDISTANCEEXPRESSION(80.,$,$,$,.T.);\n"
                   "#40=IFCSECTIONEDSOLIDHORIZONTAL(#5,(#30,#30),(#20,#21),$);\n",
                   "IFC4X1"),
        0);
    auto* solid = model.get<Ifc_Sectioned_Solid_Horizontal>(40);
    BOOST_REQUIRE(solid != nullptr);
    solid->build_mesh();
    BOOST_TEST(mesh_is_closed(solid->mesh()));
    // Eight rings of the four sides, two triangles each, and two caps of two.
    BOOST_TEST(solid->mesh().face_count == 8u * 4 * 2 + 4);
    for (const OpenGL::Face* f = solid->mesh().first_face; f != nullptr; f = f->next) {
        const double r = std::hypot(f->p0.x, f->p0.y - 100);
        BOOST_TEST((r > 99 - 1e-6 && r < 101 + 1e-6));
    }
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(sectioned_solids_on_gradient_curves)

namespace {

// The horizontal of an IFC4X3 alignment: a line of 100 along +x, then a clothoid of
// 50 that turns left from straight to a radius of 200, then an arc of 60 on a circle
// of radius 200 written with a negative length (it bends right). `arc_start` and
// `arc_heading` place the arc at the end of the clothoid.
std::string horizontal(const OpenGL::Vector3d& arc_start, double arc_heading) {
    char arc[200];
    std::snprintf(arc, sizeof arc,
                  "#14=IFCCARTESIANPOINT((%.17g,%.17g));\n#17=IFCDIRECTION((%.17g,%.17g));\n", arc_start.x,
                  arc_start.y, std::cos(arc_heading), std::sin(arc_heading));
    return std::string(
               "#1=IFCCARTESIANPOINT((0.,0.));\n#2=IFCDIRECTION((1.,0.));\n#3=IFCAXIS2PLACEMENT2D(#1,#2);\n"
               "#4=IFCVECTOR(#2,1.);\n#5=IFCLINE(#1,#4);\n#6=IFCCIRCLE(#3,200.);\n"
               "#7=IFCCLOTHOID(#3,100.);\n"
               "#10=IFCCURVESEGMENT(.CONTINUOUS.,#3,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(100.),#5);\n"
               "#11=IFCCARTESIANPOINT((100.,0.));\n#12=IFCAXIS2PLACEMENT2D(#11,#2);\n"
               "#13=IFCCURVESEGMENT(.CONTINUOUS.,#12,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(50.),#7);\n") +
           arc +
           "#15=IFCAXIS2PLACEMENT2D(#14,#17);\n"
           "#16=IFCCURVESEGMENT(.CONTINUOUS.,#15,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(-60.),#6);\n"
           "#20=IFCCOMPOSITECURVE((#10,#13,#16),.F.);\n";
}

// Heights rise from 10 by 0.02 per unit along the whole horizontal; a 2 x 1
// rectangle is swept from 60 (on the line) to 190 (on the arc).
std::string sectioned_gradient(const OpenGL::Vector3d& arc_start, double arc_heading) {
    return horizontal(arc_start, arc_heading) +
           "#30=IFCCARTESIANPOINT((0.,10.));\n#31=IFCDIRECTION((1.,0.02));\n#32=IFCAXIS2PLACEMENT2D(#30,#31);"
           "\n"
           "#33=IFCCURVESEGMENT(.CONTINUOUS.,#32,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(210.),#5);\n"
           "#34=IFCGRADIENTCURVE((#33),.F.,#20,$);\n"
           "#40=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,2.,1.);\n"
           "#41=IFCPOINTBYDISTANCEEXPRESSION(IFCLENGTHMEASURE(60.),$,$,$,#34);\n"
           "#42=IFCAXIS2PLACEMENTLINEAR(#41,$,$);\n"
           "#43=IFCPOINTBYDISTANCEEXPRESSION(IFCLENGTHMEASURE(190.),$,$,$,#34);\n"
           "#44=IFCAXIS2PLACEMENTLINEAR(#43,$,$);\n"
           "#50=IFCSECTIONEDSOLIDHORIZONTAL(#34,(#40,#40),(#42,#44));\n";
}

double plan_distance(const OpenGL::Vector3d& a, const OpenGL::Vector3d& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

struct Nearest {
    double distance;
    double height;
    int side; // 1 left of the direction of travel, -1 right
};

// The directrix point nearest in plan, from samples a twentieth apart.
Nearest nearest_on(const std::vector<OpenGL::Vector3d>& samples, const OpenGL::Vector3d& p) {
    Nearest best{1e300, 0, 0};
    for (std::size_t k = 0; k + 1 < samples.size(); ++k) {
        const OpenGL::Vector3d& a = samples[k];
        const OpenGL::Vector3d& b = samples[k + 1];
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double len2 = dx * dx + dy * dy;
        double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        const OpenGL::Vector3d q(a.x + t * dx, a.y + t * dy, a.z + t * (b.z - a.z));
        const double d = plan_distance(p, q);
        if (d < best.distance) best = Nearest{d, q.z, dx * (p.y - q.y) - dy * (p.x - q.x) > 0 ? 1 : -1};
    }
    return best;
}

} // namespace

// The loft takes the stations of the gradient curve's own walk (a tenth of the
// clothoid, a sixteenth of the arc) between its two sections: every corner lies a
// half width beside the directrix and a half height above or below it, every side
// edge along the directrix stays close to it, and the mesh is closed.
BOOST_AUTO_TEST_CASE(loft_along_a_gradient_curve_follows_its_directrix) {
    OpenGL::Vector3d arc_start(0, 0, 0);
    {
        Model_Fixture first;
        BOOST_REQUIRE_EQUAL(first.load(horizontal(arc_start, 0), "IFC4X3_ADD2"), 0);
        auto* plan = first.get<Ifc_Composite_Curve>(20);
        BOOST_REQUIRE(plan != nullptr);
        Curve_Frame frame;
        BOOST_REQUIRE(plan->evaluate(150, frame));
        arc_start = frame.origin;
    }
    // The clothoid's heading at its end: length^2 / (2 A^2).
    const double heading = 50.0 * 50.0 / (2 * 100.0 * 100.0);
    Model_Fixture model;
    BOOST_REQUIRE_EQUAL(model.load(sectioned_gradient(arc_start, heading), "IFC4X3_ADD2"), 0);
    auto* solid = model.get<Ifc_Sectioned_Solid_Horizontal>(50);
    auto* directrix = model.get<Ifc_Gradient_Curve>(34);
    BOOST_REQUIRE(solid != nullptr);
    BOOST_REQUIRE(directrix != nullptr);
    std::vector<OpenGL::Vector3d> samples;
    for (int i = 1000; i <= 4000; ++i) {
        OpenGL::Vector3d p(0, 0, 0);
        directrix->point_at_distance(i / 20.0, p);
        samples.push_back(p);
    }
    // The directrix bends away from the chord between the sections' stations (60 and
    // 190) by more than half a metre, so a straight block would miss it.
    const OpenGL::Vector3d& a = samples[200];
    const OpenGL::Vector3d& b = samples[2800];
    double off_chord = 0;
    for (std::size_t k = 200; k <= 2800; ++k) {
        const OpenGL::Vector3d& p = samples[k];
        off_chord = std::max(off_chord, std::fabs((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) /
                                            plan_distance(a, b));
    }
    BOOST_REQUIRE(off_chord > 0.5);

    solid->build_mesh();
    BOOST_TEST(mesh_is_closed(solid->mesh()));
    // Rings: the line in one step (60 to 100), the clothoid in ten, the arc from 150 to
    // 190 in steps of 60 / 16; four sides of two triangles each, and two caps of two.
    const unsigned rings = 1 + 10 + 11;
    BOOST_TEST(solid->mesh().face_count == rings * 4 * 2 + 4);

    // The profile's across axis is the plan part of the unit tangent, shortened by the slope.
    const double half_width = 1 / std::sqrt(1 + 0.02 * 0.02);
    unsigned corners = 0;
    unsigned sides = 0;
    for (const OpenGL::Face* f = solid->mesh().first_face; f != nullptr; f = f->next) {
        const OpenGL::Vector3d p[3] = {f->p0, f->p1, f->p2};
        for (int i = 0; i < 3; ++i) {
            const Nearest n = nearest_on(samples, p[i]);
            BOOST_TEST(std::fabs(n.distance - half_width) < 1e-4, "corner " << p[i].x << " " << p[i].y);
            BOOST_TEST(std::fabs(std::fabs(p[i].z - n.height) - 0.5) < 1e-4,
                       "corner " << p[i].x << " " << p[i].y);
            ++corners;
            const OpenGL::Vector3d& q = p[(i + 1) % 3];
            // Edges from a corner of the profile to the same corner at the next station
            // run along the directrix: their middles keep the half width too.
            const Nearest m = nearest_on(samples, q);
            if (n.side != m.side || (p[i].z > n.height) != (q.z > m.height)) continue;
            const OpenGL::Vector3d mid((p[i].x + q.x) / 2, (p[i].y + q.y) / 2, (p[i].z + q.z) / 2);
            BOOST_TEST(std::fabs(nearest_on(samples, mid).distance - half_width) < 0.05,
                       "edge middle " << mid.x << " " << mid.y);
            ++sides;
        }
    }
    BOOST_TEST(corners > 0u);
    BOOST_TEST(sides > 0u);
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(sectioned_solids_on_composite_curves)

namespace {

// Two legs in plan, 50 along +x and 40 along +y, as one polyline (#9) or as a composite curve
// (#9) of one polyline segment each; a 2 x 1 rectangle from 10 to 80 along them.
std::string sectioned_on(bool composite) {
    std::string text = "#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCCARTESIANPOINT((50.,0.,0.));\n"
                       "#3=IFCCARTESIANPOINT((50.,40.,0.));\n";
    text += composite ? "#4=IFCPOLYLINE((#1,#2));\n#5=IFCPOLYLINE((#2,#3));\n"
                        "#6=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#4);\n"
                        "#7=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#5);\n"
                        "#9=IFCCOMPOSITECURVE((#6,#7),.F.);\n"
                      : "#9=IFCPOLYLINE((#1,#2,#3));\n";
    return text + "#40=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,2.,1.);\n"
                  "#41=IFCPOINTBYDISTANCEEXPRESSION(IFCLENGTHMEASURE(10.),$,$,$,#9);\n"
                  "#42=IFCAXIS2PLACEMENTLINEAR(#41,$,$);\n"
                  "#43=IFCPOINTBYDISTANCEEXPRESSION(IFCLENGTHMEASURE(80.),$,$,$,#9);\n"
                  "#44=IFCAXIS2PLACEMENTLINEAR(#43,$,$);\n"
                  "#50=IFCSECTIONEDSOLIDHORIZONTAL(#9,(#40,#40),(#42,#44));\n";
}

std::vector<OpenGL::Vector3d> corners_of(const OpenGL::Solid& mesh) {
    std::vector<OpenGL::Vector3d> corners;
    for (const OpenGL::Face* f = mesh.first_face; f != nullptr; f = f->next)
        corners.insert(corners.end(), {f->p0, f->p1, f->p2});
    return corners;
}

} // namespace

// A composite curve is walked by its segments' lengths as the polyline of the same legs is: the
// solid turns the corner with it, where it used to be a lone cap.
BOOST_AUTO_TEST_CASE(loft_along_a_composite_curve_is_the_loft_along_its_polyline) {
    std::vector<OpenGL::Vector3d> meshes[2];
    for (int composite = 0; composite < 2; ++composite) {
        Model_Fixture model;
        BOOST_REQUIRE_EQUAL(model.load(sectioned_on(composite == 1), "IFC4X3_ADD2"), 0);
        auto* solid = model.get<Ifc_Sectioned_Solid_Horizontal>(50);
        BOOST_REQUIRE(solid != nullptr);
        solid->build_mesh();
        BOOST_TEST(mesh_is_closed(solid->mesh()));
        meshes[composite] = corners_of(solid->mesh());
    }
    // Two rings (10 to 50, 50 to 80) of four sides, two triangles each, and two caps of two.
    BOOST_TEST(meshes[0].size() == 3u * (2 * 4 * 2 + 4));
    BOOST_REQUIRE_EQUAL(meshes[1].size(), meshes[0].size());
    for (std::size_t k = 0; k < meshes[0].size(); ++k)
        BOOST_TEST(OpenGL::distance(meshes[0][k], meshes[1][k]) < 1e-9, "corner " << k);
}

// A sectioned solid and a linear placement along a curve segment on a sine spiral, whose points
// take about 4,100 steps of integration each: within a budget of 5,000 the stations and the
// placement's point and tangent past the first are refused. The solid is not built, with the
// budget's reason (its product is then named); the placement, and one placed relative to it, say
// their matrix lacks a point. Without a budget both are made.
BOOST_AUTO_TEST_CASE(solids_and_placements_along_a_curve_past_the_budget_of_steps_are_refused) {
    const std::string records = "#1=IFCCARTESIANPOINT((0.,0.));\n#2=IFCDIRECTION((1.,0.));\n"
                                "#3=IFCAXIS2PLACEMENT2D(#1,#2);\n#7=IFCSINESPIRAL(#3,1.E-6,$,$);\n"
                                "#8=IFCCURVESEGMENT(.CONTINUOUS.,#3,IFCLENGTHMEASURE(0.),"
                                "IFCLENGTHMEASURE(50.),#7);\n#9=IFCCOMPOSITECURVE((#8),.F.);\n"
                                "#40=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,2.,1.);\n"
                                "#41=IFCPOINTBYDISTANCEEXPRESSION(IFCLENGTHMEASURE(10.),$,$,$,#9);\n"
                                "#42=IFCAXIS2PLACEMENTLINEAR(#41,$,$);\n"
                                "#43=IFCPOINTBYDISTANCEEXPRESSION(IFCLENGTHMEASURE(40.),$,$,$,#9);\n"
                                "#44=IFCAXIS2PLACEMENTLINEAR(#43,$,$);\n"
                                "#50=IFCSECTIONEDSOLIDHORIZONTAL(#9,(#40,#40),(#42,#44));\n"
                                "#60=IFCLINEARPLACEMENT($,#44,$);\n"
                                "#61=IFCCARTESIANPOINT((0.,0.,0.));\n#62=IFCAXIS2PLACEMENT3D(#61,$,$);\n"
                                "#63=IFCLOCALPLACEMENT(#60,#62);\n";
    for (const bool within_budget : {true, false}) {
        BOOST_TEST_CONTEXT((within_budget ? "within a budget" : "without one")) {
            Model_Fixture model;
            BOOST_REQUIRE_EQUAL(model.load(records, "IFC4X3_ADD2"), 0);
            auto* solid = model.get<Ifc_Sectioned_Solid_Horizontal>(50);
            auto* placement = model.get<Ifc_Object_Placement>(60);
            auto* relative = model.get<Ifc_Object_Placement>(63);
            BOOST_REQUIRE(solid != nullptr);
            BOOST_REQUIRE(placement != nullptr);
            BOOST_REQUIRE(relative != nullptr);
            std::optional<Clothoid_Steps_Budget> budget;
            if (within_budget) budget.emplace(5000, 1);
            OpenGL::Matrix m;
            placement->get_matrix(m);
            OpenGL::Matrix r;
            relative->get_matrix(r);
            BOOST_TEST(placement->points_refused == within_budget);
            BOOST_TEST(relative->points_refused == within_budget);
            if (within_budget) {
                try {
                    solid->build_mesh();
                    BOOST_ERROR("the solid was built");
                } catch (const OpenGL::Tess_Limit_Error& e) {
                    BOOST_TEST(std::string(e.reason().key) == "txt_limit_curve_steps_budget");
                }
            } else {
                BOOST_CHECK_NO_THROW(solid->build_mesh());
                BOOST_TEST(solid->mesh().face_count > 0u);
            }
        }
    }
}

BOOST_AUTO_TEST_SUITE_END()
