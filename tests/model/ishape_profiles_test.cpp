/*
 * Builds the outlines of I-shaped profiles from STEP text and compares their points with
 * coordinates worked out by hand. The sections are centred on the origin, so widths and depths
 * appear as plus and minus half their value. The last case checks that the schema of the file
 * decides which class an entity becomes.
 */
#include "model_test_support.h"

#include "model/geometry/ifc_ishape_profiles.h"

#include <boost/test/unit_test.hpp>

#include <cmath>
#include <vector>

namespace {

// Looks for the point anywhere in the outline, so the order of points does not matter. x and y may
// differ by less than 1e-9, but z has to be exactly 0.
bool has_point(const Dptr_vct<OpenGL::Vector3d>& outline, double x, double y) {
    for (const OpenGL::Vector3d& p : outline)
        if (std::fabs(p.x - x) < 1e-9 && std::fabs(p.y - y) < 1e-9 && p.z == 0) return true;
    return false;
}

} // namespace

BOOST_AUTO_TEST_SUITE(ishape_profiles)

BOOST_AUTO_TEST_CASE(plain_i_shape_has_the_twelve_corners) {
    Model_Fixture model;
    // The width is negative on purpose of the check: the outline must equal that of +200. Half of
    // 200 gives x = 100, half of 400 gives y = 200, the flange of 20 ends at 180 and half the web
    // of 10 gives x = 5.
    BOOST_REQUIRE(model.load("#1=IFCISHAPEPROFILEDEF(.AREA.,$,$,-200.,400.,10.,20.,$,$,$);\n") == 0);
    auto* profile = model.get<Ifc_IShape_Profile_Def_4>(1);
    BOOST_REQUIRE(profile != nullptr);
    profile->build_outline();
    const double expected[12][2] = {{-100, -200}, {100, -200}, {100, -180}, {5, -180},
                                    {5, 180},     {100, 180},  {100, 200},  {-100, 200},
                                    {-100, 180},  {-5, 180},   {-5, -180},  {-100, -180}};
    BOOST_REQUIRE(profile->outline.count() == 12u);
    for (uint32_t i = 0; i < 12; ++i) {
        BOOST_TEST(std::fabs(profile->outline[i].x - expected[i][0]) < 1e-9);
        BOOST_TEST(std::fabs(profile->outline[i].y - expected[i][1]) < 1e-9);
    }
    // Building again must replace the points; appending would give 24.
    profile->build_outline();
    BOOST_TEST(profile->outline.count() == 12u);
    BOOST_TEST(profile->outer_point_count() == 13);
}

BOOST_AUTO_TEST_CASE(fillets_and_flange_edges_round_the_corners) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCISHAPEPROFILEDEF(.AREA.,$,$,200.,400.,10.,20.,15.,5.,$);\n") == 0);
    auto* profile = model.get<Ifc_IShape_Profile_Def_4>(1);
    BOOST_REQUIRE(profile != nullptr);
    profile->build_outline();
    // Tangent points of the right half. The fillet of 15 starts at x = 5 + 15 = 20 on the flange
    // and ends at y = -180 + 15 = -165 on the web; the edge radius of 5 gives (100, -185) and (95,
    // -180).
    for (const auto& p : std::vector<std::pair<double, double>>{
             {100, -185}, {95, -180}, {20, -180}, {5, -165}, {5, 165}, {20, 180}, {95, 180}, {100, 185}})
        BOOST_TEST(has_point(profile->outline, p.first, p.second), p.first << ", " << p.second);
    // Eight arcs have 16 end points, and four sharp corners make 20, so more than 20 proves that
    // the arcs have points in between.
    BOOST_TEST(profile->outline.count() > 20u);
}

BOOST_AUTO_TEST_CASE(asymmetric_i_shape_keeps_signs_and_centres_its_flanges) {
    Model_Fixture model;
    BOOST_REQUIRE(
        model.load(
            "#1=IFCASYMMETRICISHAPEPROFILEDEF(.AREA.,$,$,300.,500.,12.,20.,$,200.,15.,$,$,$,$,$);\n") == 0);
    auto* profile = model.get<Ifc_Asymmetric_IShape_Profile_Def_4>(1);
    BOOST_REQUIRE(profile != nullptr);
    profile->build_outline();
    BOOST_REQUIRE(profile->outline.count() == 12u);
    // The lower flange is 300 wide and the upper one 200, giving x = 150 and x = 100. The web of
    // 12 meets the lower flange at x = -6, y = -250 + 20 = -230.
    BOOST_TEST(has_point(profile->outline, -150, -250));
    BOOST_TEST(has_point(profile->outline, 100, 250));
    BOOST_TEST(has_point(profile->outline, -100, 250));
    BOOST_TEST(has_point(profile->outline, -6, -230));
}

BOOST_AUTO_TEST_CASE(an_ifc2x3_file_keeps_the_older_class) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCISHAPEPROFILEDEF(.AREA.,$,$,200.,400.,10.,20.,$);\n", "IFC2X3") == 0);
    // get returns null when the entity is of another class, so the two checks together show which
    // class was created.
    BOOST_TEST(model.get<Ifc_IShape_Profile_Def_4>(1) == nullptr);
    BOOST_TEST(model.get<Ifc_IShape_Profile_Def_3>(1) != nullptr);
}

BOOST_AUTO_TEST_SUITE_END()
