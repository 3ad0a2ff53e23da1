#include "geometry_test_support.h"

#include "model/core/ifc_model_globals.h"
#include "model/geometry/ifc_sectioned_solids.h"

#include "geometry/face.h"

#include <boost/test/unit_test.hpp>

#include <cmath>
#include <string>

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

} // namespace

BOOST_AUTO_TEST_SUITE(sectioned_solids)

BOOST_AUTO_TEST_CASE(straight_loft_is_a_closed_box_along_the_alignment) {
    Model_Fixture model;
    BOOST_REQUIRE_EQUAL(model.load(straight_section("10.,$,$,$,.T.", "60.,$,$,$,.T."), "IFC4X1"), 0);
    auto* solid = model.get<Ifc_Sectioned_Solid_Horizontal>(40);
    BOOST_REQUIRE(solid != nullptr);
    solid->build_mesh();
    BOOST_TEST(solid->mesh.face_count > 0u);
    BOOST_TEST(mesh_is_closed(solid->mesh));
    OpenGL::Vector3d min;
    OpenGL::Vector3d max;
    OpenGL::init_min_max(min, max);
    for (const OpenGL::Face* f = solid->mesh.first_face; f != nullptr; f = f->next)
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
    BOOST_TEST(mesh_is_closed(solid->mesh));
    double min_y = 1e9;
    double min_z = 1e9;
    double min_x = 1e9;
    for (const OpenGL::Face* f = solid->mesh.first_face; f != nullptr; f = f->next)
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
    BOOST_TEST(solid->mesh.face_count == 0u);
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
    BOOST_TEST(mesh_is_closed(solid->mesh));
    // Eight rings of the four sides, two triangles each, and two caps of two.
    BOOST_TEST(solid->mesh.face_count == 8u * 4 * 2 + 4);
    for (const OpenGL::Face* f = solid->mesh.first_face; f != nullptr; f = f->next) {
        const double r = std::hypot(f->p0.x, f->p0.y - 100);
        BOOST_TEST((r > 99 - 1e-6 && r < 101 + 1e-6));
    }
}

BOOST_AUTO_TEST_SUITE_END()
