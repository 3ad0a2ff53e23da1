// Style colours of styled items: the assignment walk, shading transparency, RGB and
// predefined colours.
#include "model/product/ifc_styles.h"

#include "model_test_support.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>
#include <string>

namespace bdata = boost::unit_test::data;

namespace {

// The colour a lookup starts from. The colours defined in the cases differ from it, so a result
// still equal to it shows that nothing was written.
constexpr OpenGL::Color default_grey{192, 192, 192, 255};

// Resets the colour before the walk, so nothing from an earlier lookup can pass for a result. The
// return value tells whether a style supplied a colour.
bool styled_colour(Model_Fixture& model, uint32_t styled_item, OpenGL::Color& colour) {
    colour = default_grey;
    const auto* item = model.get<Ifc_Styled_Item>(styled_item);
    BOOST_TEST_REQUIRE(item != nullptr);
    return item->find_style_colour(606, colour);
}

// The transparency is kept as text because it is pasted into the record as it stands, which lets a
// row use $ for an omitted value.
struct Alpha_Row {
    const char* transparency;
    int alpha;
};
// Boost prints the row of a data-driven case through this operator, so a failure names the values
// that caused it.
std::ostream& operator<<(std::ostream& os, const Alpha_Row& row) {
    return os << row.transparency << " -> " << row.alpha;
}
// Alpha follows (1 - transparency) x 255 only between two bounds. 0.9 gives about 25.5, rounded to
// 26, and 1. gives the same 26, so full transparency never reaches alpha 0. 0.5 gives 127.5,
// rounded to 128, and 0.3 also gives 128 instead of about 178. Zero and $ stay opaque.
const Alpha_Row alpha_rows[] = {{"0.9", 26}, {"0.3", 128}, {"0.", 255}, {"$", 255}, {"1.", 26}, {"0.5", 128}};

} // namespace

BOOST_AUTO_TEST_SUITE(styles)

BOOST_AUTO_TEST_CASE(surface_style_of_an_assignment_gives_the_colour_after_a_curve_style) {
    Model_Fixture model;
    // The assignment #6 lists the red curve style #5 first, so a walk that took the first colour
    // it met would answer red.
    BOOST_TEST_REQUIRE(model.load("#1=IFCCOLOURRGB($,0.5,1.,0.);\n"
                                  "#2=IFCSURFACESTYLESHADING(#1,$);\n"
                                  "#3=IFCSURFACESTYLE($,.BOTH.,(#2));\n"
                                  "#4=IFCCOLOURRGB($,1.,0.,0.);\n"
                                  "#5=IFCCURVESTYLE($,$,$,#4,$);\n"
                                  "#6=IFCPRESENTATIONSTYLEASSIGNMENT((#5,#3));\n"
                                  "#7=IFCCARTESIANPOINT((0.,0.,0.));\n"
                                  "#8=IFCSTYLEDITEM(#7,(#6),$);\n",
                                  "IFC2X3") == 0);
    OpenGL::Color colour;
    BOOST_TEST(styled_colour(model, 8, colour));
    // 0.5 x 255 = 127.5 is cut to 127 here, whereas the alpha of a shading is rounded up to 128.
    BOOST_TEST(int(colour.red) == 127);
    BOOST_TEST(int(colour.green) == 255);
    BOOST_TEST(int(colour.blue) == 0);
    BOOST_TEST(int(colour.alpha) == 255);
}

BOOST_AUTO_TEST_CASE(an_assignment_without_a_colour_lets_the_next_one_answer) {
    Model_Fixture model;
    // The first assignment leads only to a texture style with no colour. The walk has to go on to
    // #7, whose surface style is blue.
    BOOST_TEST_REQUIRE(model.load("#1=IFCSURFACESTYLEWITHTEXTURES(());\n"
                                  "#2=IFCSURFACESTYLE($,.BOTH.,(#1));\n"
                                  "#3=IFCPRESENTATIONSTYLEASSIGNMENT((#2));\n"
                                  "#4=IFCCOLOURRGB($,0.,0.,1.);\n"
                                  "#5=IFCSURFACESTYLESHADING(#4,$);\n"
                                  "#6=IFCSURFACESTYLE($,.BOTH.,(#5));\n"
                                  "#7=IFCPRESENTATIONSTYLEASSIGNMENT((#6));\n"
                                  "#8=IFCSTYLEDITEM($,(#3,#7),$);\n",
                                  "IFC2X3") == 0);
    OpenGL::Color colour;
    BOOST_TEST(styled_colour(model, 8, colour));
    BOOST_TEST(int(colour.blue) == 255);
    BOOST_TEST(int(colour.red) == 0);
}

// The same colourless style as in the case above, but listed directly by the item instead of
// through an assignment. Here the walk stops at #2, although #5 after it would give blue.
BOOST_AUTO_TEST_CASE(a_direct_style_without_colour_ends_the_walk) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load("#1=IFCSURFACESTYLEWITHTEXTURES(());\n"
                                  "#2=IFCSURFACESTYLE($,.BOTH.,(#1));\n"
                                  "#3=IFCCOLOURRGB($,0.,0.,1.);\n"
                                  "#4=IFCSURFACESTYLESHADING(#3,$);\n"
                                  "#5=IFCSURFACESTYLE($,.BOTH.,(#4));\n"
                                  "#6=IFCSTYLEDITEM($,(#2,#5),$);\n") == 0);
    OpenGL::Color colour;
    BOOST_TEST(!styled_colour(model, 6, colour));
    // A failed walk must leave the caller's colour alone, so the grey set by styled_colour() is
    // still there.
    BOOST_TEST((colour == default_grey));
}

BOOST_DATA_TEST_CASE(shading_transparency_gives_a_bounded_alpha, bdata::make(alpha_rows), row) {
    Model_Fixture model;
    // The shading's colour is $, so only its transparency varies between rows.
    BOOST_TEST_REQUIRE(model.load(std::string("#1=IFCSURFACESTYLESHADING($,") + row.transparency + ");\n") ==
                       0);
    const auto* shading = model.get<Ifc_Surface_Style_Shading>(1);
    BOOST_TEST_REQUIRE(shading != nullptr);
    // Starts at zero so that the 192 checked below must come from get_colour(), which succeeds
    // with grey even when the record names no colour.
    OpenGL::Color colour{0, 0, 0, 0};
    BOOST_TEST(shading->get_colour(colour));
    BOOST_TEST(int(colour.alpha) == row.alpha);
    BOOST_TEST(int(colour.red) == 192);
}

BOOST_AUTO_TEST_CASE(predefined_colours_are_found_without_regard_to_case) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load("#1=IFCDRAUGHTINGPREDEFINEDCOLOUR('Red');\n"
                                  "#2=IFCDRAUGHTINGPREDEFINEDCOLOUR('mauve');\n"
                                  "#3=IFCCURVESTYLE($,$,$,#1,$);\n"
                                  "#4=IFCCURVESTYLE($,$,$,#2,$);\n") == 0);
    // Four different small values, so that a component left unwritten, alpha included, shows up in
    // the comparison.
    OpenGL::Color colour{1, 2, 3, 4};
    BOOST_TEST(model.get<Ifc_Curve_Style>(3)->get_colour(colour));
    BOOST_TEST((colour == OpenGL::Color{255, 0, 0, 255}));
    OpenGL::Color untouched{1, 2, 3, 4};
    // An unknown name is reported by the return value alone, and the colour passed in keeps all
    // four components.
    BOOST_TEST(!model.get<Ifc_Curve_Style>(4)->get_colour(untouched));
    BOOST_TEST((untouched == OpenGL::Color{1, 2, 3, 4}));
}

BOOST_AUTO_TEST_CASE(colour_components_outside_the_unit_range_are_clamped) {
    Model_Fixture model;
    // Clamping has to come before the conversion to an integer, because converting a double as
    // large as 1.E300 is undefined behaviour in C++. The third component is in range and is cut
    // from 127.5 to 127.
    BOOST_TEST_REQUIRE(model.load("#1=IFCCOLOURRGB($,1.E300,-5.,0.5);\n") == 0);
    const auto* rgb = model.get<Ifc_Colour_Rgb>(1);
    BOOST_TEST_REQUIRE(rgb != nullptr);
    BOOST_TEST(int(rgb->Red) == 255);
    BOOST_TEST(int(rgb->Green) == 0);
    BOOST_TEST(int(rgb->Blue) == 127);
}

BOOST_AUTO_TEST_SUITE_END()
