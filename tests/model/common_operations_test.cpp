// The common questions every entity answers, across the classes of the families:
// tags, dimensions under the length scale, type flags, unit factors, swept profiles
// and the placement of points and axes.
#include "model/product/ifc_elements.h"
#include "model/core/ifc_placements.h"
#include "model/core/ifc_profiles.h"
#include "model/core/ifc_swept_solids.h"
#include "model/core/ifc_type_objects.h"
#include "model/core/ifc_units.h"
#include "model_test_support.h"

#include "step/generated/ifc_enum_literals.h"

#include <boost/test/unit_test.hpp>

#include <cmath>
#include <string>

namespace {

// Building a u16string from a null pointer is undefined, so null gets a text of its own; this also
// tells a missing tag from an empty one.
std::u16string as_text(const char16_t* t) {
    return t == nullptr ? u"<null>" : t;
}

// The length scale the dimension getters multiply by, restored afterwards.
struct Length_Scale {
    // The initializer saves the old scale before the body overwrites it; the destructor then puts
    // it back, even when a failed requirement leaves the test early.
    explicit Length_Scale(double scale) : previous(current_length_scale) { current_length_scale = scale; }
    ~Length_Scale() { current_length_scale = previous; }
    Length_Scale(const Length_Scale&) = delete;
    Length_Scale& operator=(const Length_Scale&) = delete;
    double previous;
};

// Compares each component with an absolute tolerance of 1e-9; a NaN in any of them makes the
// answer false.
bool near(const OpenGL::Vector3d& a, const OpenGL::Vector3d& b) {
    return std::fabs(a.x - b.x) < 1e-9 && std::fabs(a.y - b.y) < 1e-9 && std::fabs(a.z - b.z) < 1e-9;
}

} // namespace

BOOST_AUTO_TEST_SUITE(common_operations)

BOOST_AUTO_TEST_CASE(tags_of_elements_spatial_elements_and_proxies) {
    Model_Fixture model;
    // Stops the case when loading fails, since the lines below use the entities without a null
    // check.
    BOOST_TEST_REQUIRE(model.load("#1=IFCWALL('1',$,'W',$,$,$,$,'T1',$);\n"
                                  "#2=IFCBUILDINGSTOREY('2',$,'S',$,$,$,$,$,.ELEMENT.,0.);\n"
                                  "#3=IFCPROXY('3',$,'P',$,$,$,$,.PRODUCT.,'PT');\n") == step_read_ok);
    BOOST_TEST((as_text(model.get<Ifc_Product>(1)->get_tag()) == u"T1"));
    // A storey's record has no tag attribute, and its getter answers null instead of an empty
    // text.
    BOOST_TEST((as_text(model.get<Ifc_Product>(2)->get_tag()) == u"<null>"));
    BOOST_TEST((as_text(model.get<Ifc_Product>(3)->get_tag()) == u"PT"));
}

BOOST_AUTO_TEST_CASE(door_dimensions_follow_the_length_scale) {
    Length_Scale millimetres(0.001);
    Model_Fixture model;
    // The door's last two attributes are height, then width: 2100 * 0.001 gives a height of 2.1
    // and 900 * 0.001 a width of 0.9. The second door leaves both out.
    BOOST_TEST_REQUIRE(
        model.load("#1=IFCDOOR('1',$,'D',$,$,$,$,$,2100.,900.);\n#2=IFCDOOR('2',$,'D',$,$,$,$,$,$,$);\n",
                   "IFC2X3") == step_read_ok);
    BOOST_TEST(std::fabs(model.by_number(1)->get_width() - 0.9) < 1e-12);
    BOOST_TEST(std::fabs(model.by_number(1)->get_height() - 2.1) < 1e-12);
    // An omitted width counts as zero, so the comparison can be exact.
    BOOST_TEST(model.by_number(2)->get_width() == 0);
    // A product without representation has no thickness, length or height.
    BOOST_TEST(model.by_number(2)->get_thickness() == 0);
    BOOST_TEST(model.by_number(2)->get_length() == 0);
}

BOOST_AUTO_TEST_CASE(element_types_and_door_styles_are_element_types) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(
        model.load("#1=IFCWALLTYPE('1',$,'WT',$,$,$,$,$,$,.STANDARD.);\n"
                   "#2=IFCDOORSTYLE('2',$,'DS',$,$,$,$,$,.SINGLE_SWING_LEFT.,.WOOD.,.F.,.F.);\n"
                   "#3=IFCTYPEPRODUCT('3',$,'TP',$,$,$,$,$);\n",
                   "IFC2X3") == step_read_ok);
    BOOST_TEST(model.by_number(1)->is_element_type());
    // In the IFC2X3 schema a door style derives from the type product and not from the element
    // type, yet the flag must hold for it. The plain type product in #3 shows that the flag isn't
    // simply true for that whole branch.
    BOOST_TEST(model.by_number(2)->is_element_type());
    BOOST_TEST(!model.by_number(3)->is_element_type());
}

BOOST_AUTO_TEST_CASE(si_unit_with_prefix_gives_its_factor_and_enumeration) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load("#1=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);\n") == step_read_ok);
    auto* unit = model.get<Ifc_SI_Unit>(1);
    BOOST_TEST_REQUIRE(unit != nullptr);
    // The prefix alone gives the factor, 10^-3 for MILLI; the metre itself is reported separately
    // by the enumeration.
    BOOST_TEST(unit->get_scale() == 0.001);
    BOOST_TEST(unit->get_unit_enum() == IFC_METRE);
}

BOOST_AUTO_TEST_CASE(extrusion_thickness_is_its_depth_under_the_length_scale) {
    Length_Scale millimetres(0.001);
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load("#1=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,100.,200.);\n"
                                  "#2=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,50.,100.);\n"
                                  "#3=IFCDIRECTION((0.,0.,1.));\n"
                                  "#4=IFCEXTRUDEDAREASOLID(#1,$,#3,2500.);\n"
                                  "#5=IFCEXTRUDEDAREASOLIDTAPERED(#1,$,#3,2500.,#2);\n") == step_read_ok);
    // 2500 * 0.001 = 2.5: the depth is scaled when asked for, and the profile's 100 by 200 plays
    // no part in it.
    BOOST_TEST(std::fabs(model.by_number(4)->get_thickness() - 2.5) < 1e-12);
    auto* tapered = model.get<Ifc_Extruded_Area_Solid_Tapered>(5);
    BOOST_TEST_REQUIRE(tapered != nullptr);
    // The tapered solid names two profiles, #1 at its start and #2 at its end, and the getter must
    // answer the end one. The cast brings both sides to the same pointer type before they are
    // compared.
    BOOST_TEST(static_cast<Ifc_Node*>(tapered->get_swept_profile()) == model.by_number(2));
}

BOOST_AUTO_TEST_CASE(point_as_origin_and_axis_placement_with_zero_axis) {
    Model_Fixture model;
    // The direction has no length and can't be normalised, so the placement in #3 has to fall back
    // on the z axis.
    BOOST_TEST_REQUIRE(model.load("#1=IFCCARTESIANPOINT((1.,2.,3.));\n#2=IFCDIRECTION((0.,0.,0.));\n"
                                  "#3=IFCAXIS1PLACEMENT(#1,#2);\n") == step_read_ok);
    OpenGL::Matrix m;
    model.get<Ifc_Cartesian_Point>(1)->apply_as_origin(m, nullptr, OpenGL::Vector3d(0, 0, 1));
    // With z as the axis the point only translates: (1,0,0) + (1,2,3) = (2,2,3).
    BOOST_TEST(near(m.transformed_point({1, 0, 0}), {2, 2, 3}));
    OpenGL::Matrix axis;
    model.get<Ifc_Axis1_Placement>(3)->apply_to_matrix(axis);
    // The fallback axis points up from the location: (1,2,3) + (0,0,1) = (1,2,4).
    BOOST_TEST(near(axis.transformed_point({0, 0, 1}), {1, 2, 4}));
    OpenGL::Matrix reversed;
    model.get<Ifc_Axis1_Placement>(3)->apply_reversed_to_matrix(reversed);
    // Reversing turns the axis round but keeps the location, so the same point lands one below it,
    // at 3 - 1 = 2.
    BOOST_TEST(near(reversed.transformed_point({0, 0, 1}), {1, 2, 2}));
}

BOOST_AUTO_TEST_SUITE_END()
