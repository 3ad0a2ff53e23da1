/*
 * Loads small sets of IFC records as text and checks the surfaces made from them against values
 * worked out by hand. Each test has its own Model_Fixture, requires load to return 0, then fetches
 * surfaces by record number, either by their own type or through the base Ifc_Surface. Most checks
 * pair point_at, from parameters to a point, with parameters_of_point, the way back; others read
 * the start, end and step of u and v. The one state that tests share is the global main_config,
 * which the angular steps depend on and which one test replaces for a short while.
 */
#include "model_test_support.h"
#include "point_checks.h"

#include "model/core/ifc_curves.h"
#include "model/geometry/ifc_elementary_surfaces.h"
#include "model/core/ifc_profiles.h"
#include "model/core/ifc_surfaces.h"

#include "core/ifc_config.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cmath>
#include <ostream>

namespace bdata = boost::unit_test::data;

namespace {

constexpr double pi = 3.141592653589793;

bool near(double a, double b, double tolerance = 1e-9) {
    // The tolerance is absolute, which suits the coordinates and angles used here. A NaN on either
    // side makes the comparison false, so a NaN result fails its check.
    return std::fabs(a - b) < tolerance;
}

// An open profile on the polyline (1, 0, 0) - (3, 0, 0) for the swept surfaces.
const char* line_profile = "#1=IFCCARTESIANPOINT((1.,0.,0.));\n#2=IFCCARTESIANPOINT((3.,0.,0.));\n"
                           "#3=IFCPOLYLINE((#1,#2));\n#4=IFCARBITRARYOPENPROFILEDEF(.CURVE.,$,#3);\n"
                           "#5=IFCDIRECTION((0.,0.,1.));\n";

// The user's revolve_segments for the time of one test.
struct Revolve_Segments_Scope {
    // The old pointer is saved in the initializer list, before the body redirects main_config; the
    // destructor needs that value.
    explicit Revolve_Segments_Scope(int segments) : previous(main_config) {
        config.geometry_default_element.revolve_segments = segments;
        // main_config now points into this object, so the scope has to stay in place and outlive
        // every read of the setting.
        main_config = &config;
    }
    // The destructor's body runs before the members are destroyed, so main_config is turned back
    // while config still exists.
    ~Revolve_Segments_Scope() { main_config = previous; }
    Ifc_Config config{UnicodeString()};
    Ifc_Config* previous;
};

} // namespace

BOOST_AUTO_TEST_SUITE(surfaces)

BOOST_AUTO_TEST_CASE(curve_bounded_plane_gets_one_edge_per_pair_of_samples) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCCARTESIANPOINT((0.,0.));\n#2=IFCCARTESIANPOINT((2.,0.));\n"
                             "#3=IFCCARTESIANPOINT((2.,1.));\n#4=IFCCARTESIANPOINT((0.,1.));\n"
                             "#5=IFCPOLYLINE((#1,#2,#3,#4,#1));\n#6=IFCCARTESIANPOINT((0.,0.,5.));\n"
                             "#7=IFCAXIS2PLACEMENT3D(#6,$,$);\n#8=IFCPLANE(#7);\n"
                             "#9=IFCCURVEBOUNDEDPLANE(#8,#5,());\n#10=IFCCURVEBOUNDEDPLANE($,#5,());\n") ==
                  0);
    auto* face = model.get<Ifc_Curve_Bounded_Plane>(9);
    BOOST_REQUIRE(face != nullptr);
    face->build_mesh();
    // The five points of the closed polyline make four segments, and each segment is stored as two
    // end points: 4 x 2 = 8.
    BOOST_TEST(face->mesh().edges.size() == 8u);
    // The outline is given in 2D; the plane's placement at (0, 0, 5) lifts its first point (0, 0)
    // to z = 5.
    BOOST_TEST(same_point(face->mesh().edges[0], 0, 0, 5));
    BOOST_TEST(face->mesh().face_count == 2u);
    BOOST_TEST(near(face->mesh().area(), 2));
    // Record #10 has the same boundary but no basis surface. Building it must return normally and
    // leave the mesh without faces.
    auto* without_plane = model.get<Ifc_Curve_Bounded_Plane>(10);
    without_plane->build_mesh();
    BOOST_TEST(without_plane->mesh().face_count == 0u);
}

BOOST_AUTO_TEST_CASE(surface_of_linear_extrusion_measures_v_as_the_fraction_of_depth) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(std::string(line_profile) + "#6=IFCSURFACEOFLINEAREXTRUSION(#4,$,#5,2.);\n"
                                                         "#7=IFCSURFACEOFLINEAREXTRUSION(#4,$,$,2.);\n") ==
                  0);
    auto* surface = model.get<Ifc_Surface_Of_Linear_Extrusion>(6);
    BOOST_REQUIRE(surface != nullptr);
    BOOST_TEST((surface->get_swept_profile() == model.by_number(4)));
    // The profile runs from x = 1 to x = 3, so u = 0.5 gives x = 1 + 0.5 * 2 = 2. At v = 1 the
    // whole depth of 2 is added along Z, hence z = 2 for the top point.
    const OpenGL::Vector3d bottom = surface->point_at(0.5, 0);
    const OpenGL::Vector3d top = surface->point_at(0.5, 1);
    BOOST_TEST(same_point(bottom, 2, 0, 0));
    BOOST_TEST(same_point(top, 2, 0, 2));
    const Surface_Parameters uv = surface->parameters_of_point(top);
    BOOST_TEST(near(uv.u, 0.5));
    BOOST_TEST(near(uv.v, 1));
    BOOST_TEST(surface->v_end() == 1.0);
    // The polyline has a single segment, so u ends at 1.
    BOOST_TEST(surface->u_end() == 1.0);
    auto* flat = model.get<Ifc_Surface_Of_Linear_Extrusion>(7);
    // Record #7 has no direction: v then moves nothing, and the point stays on the profile even at
    // v = 1.
    BOOST_TEST(same_point(flat->point_at(0.5, 1), 2, 0, 0));
}

// Surfaces of linear extrusion of the line profile: a turned and moved Position,
// an oblique direction, a direction down, and points beyond both ends (v < 0, v > 1).
struct Extrusion_Case {
    const char* name;
    // The record without its number and semicolon; the test adds both and loads it as #20.
    const char* surface;
    double u, v;
};

// Boost.Test prints the row of a data test when it reports a failure, so the row type needs a
// stream operator.
std::ostream& operator<<(std::ostream& out, const Extrusion_Case& c) {
    return out << c.name << " (" << c.u << ", " << c.v << ")";
}

// The v values outside 0 to 1 must not be clamped: with depth 2, v = -0.75 lies at z = -1.5 and v
// = 1.75 at z = 3.5.
const Extrusion_Case extrusion_cases[] = {
    {"upright", "IFCSURFACEOFLINEAREXTRUSION(#4,$,#5,2.)", 0.5, 0.25},
    {"below the profile", "IFCSURFACEOFLINEAREXTRUSION(#4,$,#5,2.)", 0.5, -0.75},
    {"beyond the far end", "IFCSURFACEOFLINEAREXTRUSION(#4,$,#5,2.)", 0.9, 1.75},
    {"turned and moved", "IFCSURFACEOFLINEAREXTRUSION(#4,#12,#5,2.)", 0.25, 0.5},
    {"oblique", "IFCSURFACEOFLINEAREXTRUSION(#4,#12,#10,3.)", 0.75, 0.5},
    {"downwards", "IFCSURFACEOFLINEAREXTRUSION(#4,#12,#11,1.5)", 0.5, 0.5},
};

BOOST_DATA_TEST_CASE(surface_of_linear_extrusion_parameters_invert_its_points, bdata::make(extrusion_cases),
                     row) {
    Model_Fixture model;
    // Records #8 to #12 are loaded for every row, though some rows refer to none of them. A new
    // row can use #1 to #5 and #8 to #12.
    BOOST_REQUIRE(model.load(std::string(line_profile) +
                             "#8=IFCCARTESIANPOINT((4.,-1.,2.));\n#9=IFCDIRECTION((0.,1.,0.));\n"
                             "#10=IFCDIRECTION((1.,1.,2.));\n#11=IFCDIRECTION((0.,0.,-1.));\n"
                             "#12=IFCAXIS2PLACEMENT3D(#8,#9,$);\n#20=" +
                             row.surface + ";\n") == 0);
    auto* surface = model.get<Ifc_Surface_Of_Linear_Extrusion>(20);
    BOOST_REQUIRE(surface != nullptr);
    BOOST_TEST(!surface->curve_is_placed());
    // The point itself is not compared with fixed coordinates; the row passes when
    // parameters_of_point returns the u and v that went in.
    const OpenGL::Vector3d p = surface->point_at(row.u, row.v);
    const Surface_Parameters uv = surface->parameters_of_point(p);
    BOOST_TEST(near(uv.u, row.u, 1e-9));
    BOOST_TEST(near(uv.v, row.v, 1e-9));
}

// Some exporters write the profile curve already placed, in Position's xy plane
// as the item sees it: the curve is then read as written, and so is the direction.
BOOST_AUTO_TEST_CASE(profile_curve_written_already_placed_is_read_as_written) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCCARTESIANPOINT((1.,0.,3.));\n#2=IFCCARTESIANPOINT((3.,0.,3.));\n"
                             "#3=IFCPOLYLINE((#1,#2));\n#4=IFCARBITRARYOPENPROFILEDEF(.CURVE.,$,#3);\n"
                             "#5=IFCDIRECTION((0.,0.,-1.));\n#6=IFCAXIS2PLACEMENT3D(#1,$,$);\n"
                             "#7=IFCSURFACEOFLINEAREXTRUSION(#4,#6,#5,2.);\n"
                             "#8=IFCCARTESIANPOINT((1.,0.,0.));\n#9=IFCCARTESIANPOINT((3.,0.,0.));\n"
                             "#10=IFCPOLYLINE((#8,#9));\n#11=IFCARBITRARYOPENPROFILEDEF(.CURVE.,$,#10);\n"
                             "#12=IFCSURFACEOFLINEAREXTRUSION(#11,#6,#5,2.);\n") == 0);
    auto* placed = model.get<Ifc_Surface_Of_Linear_Extrusion>(7);
    auto* conforming = model.get<Ifc_Surface_Of_Linear_Extrusion>(12);
    BOOST_REQUIRE((placed != nullptr && conforming != nullptr));
    BOOST_TEST(placed->curve_is_placed());
    // The curve already lies at z = 3, the height of Position's origin (1, 0, 3). Applying
    // Position again would move this point to (3, 0, 6).
    BOOST_TEST(same_point(placed->point_at(0.5, 0), 2, 0, 3));
    BOOST_TEST(same_point(placed->point_at(0.5, 1), 2, 0, 1));
    // Worked back by hand: u = (2.5 - 1) / 2 = 0.75 along the line, and v = (3 - 2) / 2 = 0.5 of
    // the depth, measured downwards.
    const Surface_Parameters uv = placed->parameters_of_point(OpenGL::Vector3d(2.5, 0, 2));
    BOOST_TEST((near(uv.u, 0.75) && near(uv.v, 0.5)));
    // The same line given in Position's own axes lands in the same place.
    BOOST_TEST(!conforming->curve_is_placed());
    // Here Position is applied: the line's middle (2, 0, 0) plus the origin (1, 0, 3) gives (3, 0,
    // 3), and the depth of 2 downwards ends at z = 1.
    BOOST_TEST(same_point(conforming->point_at(0.5, 0), 3, 0, 3));
    BOOST_TEST(same_point(conforming->point_at(0.5, 1), 3, 0, 1));
}

BOOST_AUTO_TEST_CASE(surface_of_revolution_points_and_parameters) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(std::string(line_profile) +
                             "#6=IFCCARTESIANPOINT((0.,0.,0.));\n#7=IFCAXIS1PLACEMENT(#6,#5);\n"
                             "#8=IFCSURFACEOFREVOLUTION(#4,$,#7);\n") == 0);
    auto* surface = model.get<Ifc_Surface_Of_Revolution>(8);
    BOOST_REQUIRE(surface != nullptr);
    BOOST_TEST(!surface->degenerate);
    // On a revolution u is the angle and v runs along the profile, the reverse of an extrusion's
    // use of u. The profile's middle (2, 0, 0) turned by 90 degrees about Z is (0, 2, 0).
    const OpenGL::Vector3d p = surface->point_at(pi / 2, 0.5);
    BOOST_TEST(same_point(p, 0, 2, 0));
    const Surface_Parameters uv = surface->parameters_of_point(p);
    BOOST_TEST(near(uv.u, pi / 2));
    BOOST_TEST(near(uv.v, 0.5));
    // This point lies at -90 degrees, which has to come back as 3 pi / 2, since angles are
    // reported from 0 up to but not including 2 pi.
    const Surface_Parameters below = surface->parameters_of_point(OpenGL::Vector3d(0, -2, 0));
    BOOST_TEST(below.u >= 0);
    BOOST_TEST(below.u < 2 * pi);
    BOOST_TEST(near(below.u, 3 * pi / 2));
}

BOOST_AUTO_TEST_CASE(profile_touching_the_axis_is_degenerate_and_keeps_the_angle_on_the_axis) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCCARTESIANPOINT((2.,0.,0.));\n"
                             "#3=IFCPOLYLINE((#1,#2));\n#4=IFCARBITRARYOPENPROFILEDEF(.CURVE.,$,#3);\n"
                             "#5=IFCDIRECTION((0.,0.,1.));\n#6=IFCAXIS1PLACEMENT(#1,#5);\n"
                             "#7=IFCSURFACEOFREVOLUTION(#4,$,#6);\n") == 0);
    auto* surface = model.get<Ifc_Surface_Of_Revolution>(7);
    BOOST_REQUIRE(surface != nullptr);
    // The profile's first point is the origin, which lies on the axis, so every angle gives the
    // same point there.
    BOOST_TEST(surface->degenerate);
    std::vector<OpenGL::Vector3d> found{OpenGL::Vector3d(1.25, 0.5, 0)};
    Surface_Parameters on_axis{3.0, 0};
    surface->unwrap_parameter(on_axis, found);
    // At v = 0 the angle computed for the point, 3.0, carries no meaning. It is replaced by the u
    // of the point found before it, copied exactly, hence the plain equality.
    BOOST_TEST(on_axis.u == 1.25);
    // Going from 0.1 to 2 pi - 0.1 would cross almost the whole turn. Taking off 2 pi gives -0.1,
    // only 0.2 from the previous point, so an unwrapped u may lie below 0.
    Surface_Parameters jump{2 * pi - 0.1, 0.5};
    std::vector<OpenGL::Vector3d> near_zero{OpenGL::Vector3d(0.1, 0.5, 0)};
    surface->unwrap_parameter(jump, near_zero);
    BOOST_TEST(near(jump.u, -0.1));
}

BOOST_AUTO_TEST_CASE(surface_without_a_body_of_its_own_is_its_parameter_plane) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCCARTESIANPOINT((0.,0.));\n#2=IFCPOLYLINE((#1,#1));\n"
                             "#3=IFCCURVEBOUNDEDPLANE($,#2,());\n") == 0);
    // Fetched through the base type: with no basis surface, u and v are used directly as x and y,
    // and the range and step still have usable values.
    auto* surface = model.get<Ifc_Surface>(3);
    BOOST_REQUIRE(surface != nullptr);
    BOOST_TEST(same_point(surface->point_at(2, 3), 2, 3, 0));
    BOOST_TEST(same_point(surface->normal_at(OpenGL::Vector3d(5, 5, 5)), 0, 1, 0));
    BOOST_TEST(near(surface->u_end(), 2 * pi));
    BOOST_TEST(near(surface->v_step(), 1));
}

BOOST_AUTO_TEST_CASE(swept_surfaces_take_range_and_step_from_their_profile_curve) {
    Model_Fixture model;
    BOOST_REQUIRE(
        model.load("#1=IFCCARTESIANPOINT((0.,0.));\n#2=IFCCARTESIANPOINT((1.,0.));\n"
                   "#3=IFCCARTESIANPOINT((1.,1.));\n#4=IFCCARTESIANPOINT((0.,1.));\n"
                   "#5=IFCPOLYLINE((#1,#2,#3,#4,#1));\n#6=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#5);\n"
                   "#7=IFCDIRECTION((0.,0.,1.));\n#8=IFCSURFACEOFLINEAREXTRUSION(#6,$,#7,3.);\n"
                   "#9=IFCAXIS2PLACEMENT2D(#1,$);\n#10=IFCCIRCLE(#9,1.);\n"
                   "#11=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#10);\n"
                   "#12=IFCSURFACEOFLINEAREXTRUSION(#11,$,#7,3.);\n"
                   "#13=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,2.,1.);\n"
                   "#14=IFCCARTESIANPOINT((0.,0.,0.));\n#15=IFCAXIS1PLACEMENT(#14,#7);\n"
                   "#16=IFCSURFACEOFREVOLUTION(#13,$,#15);\n") == 0);
    auto* polygon = model.get<Ifc_Surface>(8);
    BOOST_TEST(near(polygon->u_start(), 0));
    // Each polyline segment takes one unit of u, so the square's four sides run from 0 to 4 in
    // steps of 1.
    BOOST_TEST(near(polygon->u_end(), 4));
    BOOST_TEST(near(polygon->u_step(), 1));
    BOOST_TEST(near(polygon->v_start(), 0));
    auto* circle = model.get<Ifc_Surface>(12);
    BOOST_TEST(near(circle->u_start(), 0));
    BOOST_TEST(near(circle->u_end(), 2 * pi));
    // The expected step is computed from default_revolve_segments() and not from a fixed number,
    // so the check follows the configuration in force.
    BOOST_TEST(near(circle->u_step(), 2 * pi / default_revolve_segments()));
    auto* turned = model.get<Ifc_Surface>(16);
    BOOST_TEST(turned->get_swept_profile() == model.get<Ifc_Profile_Def>(13));
    BOOST_TEST(near(turned->v_start(), 0));
    // The profile is a rectangle given by its dimensions, not by a curve record. The v range is
    // then empty, 0 to 0, while v_step is still 0.1 and u still covers the full turn.
    BOOST_TEST(near(turned->v_end(), 0));
    BOOST_TEST(near(turned->v_step(), 0.1));
    BOOST_TEST(near(turned->u_end(), 2 * pi));
    BOOST_TEST(near(turned->u_step(), 2 * pi / default_revolve_segments()));
}

BOOST_AUTO_TEST_CASE(plane_maps_parameters_through_its_frame_and_back) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCPLANE($);\n#2=IFCCARTESIANPOINT((10.,0.,0.));\n"
                             "#3=IFCAXIS2PLACEMENT3D(#2,$,$);\n#4=IFCPLANE(#3);\n") == 0);
    // A plane without a placement uses the world axes, so parameters and x, y are the same
    // numbers.
    auto* bare = model.get<Ifc_Surface>(1);
    BOOST_TEST(same_point(bare->point_at(2, 3), 2, 3, 0));
    const Surface_Parameters back = bare->parameters_of_point(OpenGL::Vector3d(2, 3, 0));
    BOOST_TEST((near(back.u, 2) && near(back.v, 3)));
    auto* placed = model.get<Ifc_Surface>(4);
    // Relative to the origin (10, 0, 0) the point is (0, 5, 7). The 7 off the plane is dropped, so
    // mapping (0, 5) forward again gives (10, 5, 0), not the starting point.
    const Surface_Parameters uv = placed->parameters_of_point(OpenGL::Vector3d(10, 5, 7));
    BOOST_TEST((near(uv.u, 0) && near(uv.v, 5)));
    BOOST_TEST(same_point(placed->point_at(0, 5), 10, 5, 0));
    BOOST_TEST((placed->u_start() == -100 && placed->u_end() == 100));
    BOOST_TEST((placed->v_start() == -100 && placed->v_end() == 100));
    BOOST_TEST((near(placed->u_step(), 0.1) && near(placed->v_step(), 0.1)));
    BOOST_TEST(same_point(placed->normal_at(OpenGL::Vector3d(0, 0, 0)), 0, 1, 0));
}

BOOST_AUTO_TEST_CASE(angular_steps_follow_the_revolve_segments_setting) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCCYLINDRICALSURFACE($,2.);\n#2=IFCSPHERICALSURFACE($,1.);\n"
                             "#3=IFCTOROIDALSURFACE($,3.,1.);\n") == 0);
    double cylinder = 0, sphere_v = 0, torus_v = 0;
    {
        // The model was loaded before this setting took effect, so the steps must be worked out
        // when they are asked for and not kept from loading. The values are copied out and
        // compared once the old configuration is back.
        Revolve_Segments_Scope segments(36);
        cylinder = model.get<Ifc_Surface>(1)->u_step();
        sphere_v = model.get<Ifc_Surface>(2)->v_step();
        torus_v = model.get<Ifc_Surface>(3)->v_step();
    }
    BOOST_TEST(near(cylinder, 10 * pi / 180));
    // The sphere's v covers only half a turn, so 36 segments give steps of 5 degrees; the
    // cylinder's u and the torus's v cover a full turn and step by 10.
    BOOST_TEST(near(sphere_v, pi / 36));
    BOOST_TEST(near(torus_v, 2 * pi / 36));
}

BOOST_AUTO_TEST_SUITE_END()
