/*
 * Loads small STEP snippets, builds a sweep or sectioned spine found by its record number, and
 * checks the mesh by triangle count, matched edges, volume and bounds. The cases share one
 * prelude, square_and_line, which occupies #1 to #7, so the records a case adds must be numbered
 * from #8 up. Loading alone does not give a mesh to measure: build_mesh() has to run first, mostly
 * through built(). Input that lacks a directrix, a reference or a position must leave an empty
 * mesh, while a spine over the size limit must throw.
 */
#include "model_test_support.h"
#include "solid_mesh_checks.h"

#include "model/registry/generated/ifc_solid_classes.h"
#include "model/core/ifc_directrix_sweeps.h"
#include "model/core/ifc_sectioned_spine.h"

#include "geometry/tessellation.h"

#include <boost/test/unit_test.hpp>

#include <cstdint>
#include <string>

using namespace solid_checks;

namespace {

// A 1 x 1 square and a straight directrix from (0, 0, 0) to (0, 0, 10).
const std::string square_and_line = "#1=IFCCARTESIANPOINT((0.,0.));\n#2=IFCAXIS2PLACEMENT2D(#1,$);\n"
                                    "#3=IFCRECTANGLEPROFILEDEF(.AREA.,$,#2,1.,1.);\n"
                                    "#4=IFCCARTESIANPOINT((0.,0.,0.));\n#5=IFCCARTESIANPOINT((0.,0.,10.));\n"
                                    "#6=IFCPOLYLINE((#4,#5));\n#7=IFCDIRECTION((1.,0.,0.));\n";

// A missing record, or one that is not a T, stops the case at the REQUIRE, before the null pointer
// can be dereferenced. The reference returned is the object the model's lookup gave, not a copy,
// so the model has to stay alive while a case uses it.
template <typename T> T& built(Model_Fixture& model, uint32_t number) {
    T* item = model.get<T>(number);
    BOOST_TEST_REQUIRE(item != nullptr);
    item->build_mesh();
    return *item;
}

} // namespace

// Boost constructs a new Default_Globals for each case in the suite, before the case's own
// Model_Fixture, and destroys it after the model is gone.
BOOST_FIXTURE_TEST_SUITE(spine_sweeps, Default_Globals)

BOOST_AUTO_TEST_CASE(fixed_reference_sweep_of_a_square_is_a_closed_prism) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(
        model.load(square_and_line + "#8=IFCFIXEDREFERENCESWEPTAREASOLID(#3,$,#6,$,$,#7);\n") == 0);
    // The reference #7 points along X, at right angles to the directrix along Z, so the square is
    // carried up without being skewed or turned.
    auto& sweep = built<Ifc_Fixed_Reference_Swept_Area_Solid>(model, 8);
    // Two samples: one wall segment of 8 triangles and two caps of 2.
    BOOST_TEST(triangle_count(sweep.mesh()) == 12);
    BOOST_TEST(is_closed(sweep.mesh()));
    // Area 1 times length 10. The absolute value means this line accepts either winding of the
    // triangles.
    BOOST_TEST(near(std::fabs(volume_of(sweep.mesh())), 10.0));
    // Every side of every wall quadrilateral and the cap outlines.
    BOOST_TEST(sweep.mesh().edges.size() == 2u * (4 * 4 + 2 * 4));
}

// Each record lacks one input and keeps the other: #8 has the reference but no directrix, #9 and
// #10 have the directrix but no reference. An empty mesh is therefore due to that single gap.
BOOST_AUTO_TEST_CASE(sweep_without_directrix_or_reference_builds_nothing) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(square_and_line + "#8=IFCFIXEDREFERENCESWEPTAREASOLID(#3,$,$,$,$,#7);\n"
                                                    "#9=IFCFIXEDREFERENCESWEPTAREASOLID(#3,$,#6,$,$,$);\n"
                                                    "#10=IFCSURFACECURVESWEPTAREASOLID(#3,$,#6,$,$,$);\n") ==
                       0);
    BOOST_TEST(built<Ifc_Fixed_Reference_Swept_Area_Solid>(model, 8).mesh().face_count == 0u);
    BOOST_TEST(built<Ifc_Fixed_Reference_Swept_Area_Solid>(model, 9).mesh().face_count == 0u);
    BOOST_TEST(built<Ifc_Surface_Curve_Swept_Area_Solid>(model, 10).mesh().face_count == 0u);
}

// The 2 x 2 square #20 stands at z = 0 and the 1 x 1 square #3 at z = 10. Both placements share
// the axis +Z and the X direction #7, so the corners pair up without a twist.
BOOST_AUTO_TEST_CASE(tapering_spine_blends_the_two_squares) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(square_and_line +
                                  "#20=IFCRECTANGLEPROFILEDEF(.AREA.,$,#2,2.,2.);\n"
                                  "#21=IFCDIRECTION((0.,0.,1.));\n"
                                  "#22=IFCAXIS2PLACEMENT3D(#4,#21,#7);\n#23=IFCAXIS2PLACEMENT3D(#5,#21,#7);\n"
                                  "#24=IFCSECTIONEDSPINE(#6,(#20,#3),(#22,#23));\n") == 0);
    auto& spine = built<Ifc_Sectioned_Spine>(model, 24);
    // Both sections must have been read before the volume means anything. A frustum holds h / 3 x
    // (A + B + sqrt(A x B)); with A = 4 and B = 1 the root is 2, which gives 10 / 3 x 7, about
    // 23.33.
    BOOST_TEST_REQUIRE(spine.CrossSections.count() == 2u);
    // Closed and consistently oriented; the spine leaves the outward turn to later passes.
    BOOST_TEST(edges_matched(spine.mesh()));
    // Frustum of squares 4 and 1 over a height of 10.
    BOOST_TEST(near(std::fabs(volume_of(spine.mesh())), 10.0 / 3 * (4 + 1 + 2), 1e-6));
    // The wider square sets the X range, half its side of 2 on either side of the spine, and the
    // directrix sets the Z range.
    const OpenGL::BoundingBox box = bounds_of(spine.mesh());
    BOOST_TEST((near(box.min.x, -1) && near(box.max.x, 1) && near(box.min.z, 0) && near(box.max.z, 10)));
}

// #24 pairs two sections with a single position. #25 has two of each but no spine curve, so the
// two refusals are reached by different gaps.
BOOST_AUTO_TEST_CASE(spine_with_one_position_builds_nothing) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(square_and_line + "#21=IFCDIRECTION((0.,0.,1.));\n"
                                                    "#22=IFCAXIS2PLACEMENT3D(#4,#21,#7);\n"
                                                    "#24=IFCSECTIONEDSPINE(#6,(#3,#3),(#22));\n"
                                                    "#25=IFCSECTIONEDSPINE($,(#3,#3),(#22,#22));\n") == 0);
    BOOST_TEST(built<Ifc_Sectioned_Spine>(model, 24).mesh().face_count == 0u);
    BOOST_TEST(built<Ifc_Sectioned_Spine>(model, 25).mesh().face_count == 0u);
}

// Each span looks for its sections' places among all the spine's samples: 6,000 sections along a
// polyline of 6,000 points pass the bound of those tests, and the spine is refused naming its
// counts; two of the same sections along the same spine are built.
BOOST_AUTO_TEST_CASE(a_spine_of_thousands_of_sections_along_thousands_of_points_is_refused) {
    // Two places for each of 5,999 spans, tested against 6,000 samples, make 71,988,000 tests. The
    // assertion ties this to the limit: if max_spine_place_tests is raised past that number, the
    // build fails, and count must grow with it.
    constexpr int count = 6000;
    static_assert(2 * std::uint64_t{count - 1} * count > max_spine_place_tests);
    std::string text =
        square_and_line + "#21=IFCDIRECTION((0.,0.,1.));\n#22=IFCAXIS2PLACEMENT3D(#4,#21,#7);\n";
    std::string points, sections, positions;
    // The points take #1000 to #6999, clear of the other records in the text. Each section repeats
    // #3 and each position repeats #22, because the refusal depends on the counts and not on the
    // shapes.
    for (int k = 0; k < count; ++k) {
        // The dot after the number makes it a STEP real: k = 7 is written as 7. and not as an
        // integer.
        text += "#" + std::to_string(1000 + k) + "=IFCCARTESIANPOINT((0.,0.," + std::to_string(k) + ".));\n";
        points += (k > 0 ? ",#" : "#") + std::to_string(1000 + k);
        sections += k > 0 ? ",#3" : "#3";
        positions += k > 0 ? ",#22" : "#22";
    }
    // #32 runs along the same 6,000 points but has one span, so by the same count it needs only 2
    // x 1 x 6,000 = 12,000 tests. It shows that a long polyline alone is not refused.
    text += "#30=IFCPOLYLINE((" + points + "));\n#31=IFCSECTIONEDSPINE(#30,(" + sections + "),(" + positions +
            "));\n#32=IFCSECTIONEDSPINE(#30,(#3,#3),(#22,#22));\n";
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(text) == 0);
    // Fetched without built(), since build_mesh() is expected to throw and has to be called inside
    // the exception check below.
    auto* spine = model.get<Ifc_Sectioned_Spine>(31);
    BOOST_TEST_REQUIRE(spine != nullptr);
    const std::string refusal = "A sectioned spine of 6000 sections along 6000 points is more than the " +
                                std::to_string(max_spine_place_tests) +
                                " tests of where its sections lie one spine may take.";
    // The whole text is compared, so a change to the wording, to either count or to the way the
    // limit is printed fails here.
    BOOST_CHECK_EXCEPTION(spine->build_mesh(), OpenGL::Tess_Limit_Error,
                          [&refusal](const auto& e) { return std::string(e.what()) == refusal; });
    BOOST_TEST(built<Ifc_Sectioned_Spine>(model, 32).mesh().face_count > 0u);
}

// The directrix runs 10 along X, and the placement of the plane leaves out its axes, which default
// to Z as the normal and X as the reference. The curve therefore lies in the plane.
BOOST_AUTO_TEST_CASE(surface_curve_sweep_along_a_plane_is_a_closed_prism) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(square_and_line +
                                  "#20=IFCCARTESIANPOINT((10.,0.,0.));\n"
                                  "#21=IFCPOLYLINE((#4,#20));\n"
                                  "#22=IFCAXIS2PLACEMENT3D(#4,$,$);\n#23=IFCPLANE(#22);\n"
                                  "#24=IFCSURFACECURVESWEPTAREASOLID(#3,$,#21,$,$,#23);\n") == 0);
    auto& sweep = built<Ifc_Surface_Curve_Swept_Area_Solid>(model, 24);
    BOOST_TEST(triangle_count(sweep.mesh()) == 12);
    BOOST_TEST(edges_matched(sweep.mesh()));
    BOOST_TEST(near(std::fabs(volume_of(sweep.mesh())), 10.0));
    // X is checked by position because the directrix fixes its ends; Y and Z are checked by extent
    // only.
    const OpenGL::BoundingBox box = bounds_of(sweep.mesh());
    // The profile's Y follows the plane's normal, its X lies in the plane.
    BOOST_TEST((near(box.min.x, 0) && near(box.max.x, 10) && near(box.max.y - box.min.y, 1) &&
                near(box.max.z - box.min.z, 1)));
}

// The derived-reference sweep of IFC4X3 frames its profile as the fixed-reference
// one does: X along the reference, Y = T x R, Z along the tangent.
BOOST_AUTO_TEST_CASE(derived_reference_sweep_frames_its_profile_like_the_fixed_reference) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(square_and_line +
                                  "#8=IFCDIRECTRIXDERIVEDREFERENCESWEPTAREASOLID(#3,$,#6,$,$,#7);\n") == 0);
    auto& sweep = built<Ifc_Directrix_Derived_Reference_Swept_Area_Solid>(model, 8);
    BOOST_TEST(is_closed(sweep.mesh()));
    BOOST_TEST(near(std::fabs(volume_of(sweep.mesh())), 10.0));
    // The tangent T is (0, 0, 1) and the reference R is (1, 0, 0), so T x R = (0, 1, 0) and the
    // frame is the identity. Its axes start at elements 0, 4 and 8 and its origin at 12.
    const OpenGL::Matrix frame = sweep.section_axis(OpenGL::Vector3d(0, 0, 1));
    const double* m = frame.m;
    BOOST_TEST((near(m[0], 1) && near(m[1], 0) && near(m[2], 0)));
    BOOST_TEST((near(m[4], 0) && near(m[5], 1) && near(m[6], 0)));
    BOOST_TEST((near(m[8], 0) && near(m[9], 0) && near(m[10], 1)));
    BOOST_TEST((near(m[12], 0) && near(m[13], 0) && near(m[14], 0)));
}

// The pre-release distance sweeps carry their references and the inclination flag,
// through the cache too, and build no mesh.
BOOST_AUTO_TEST_CASE(distance_sweeps_keep_their_references_and_build_nothing) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(square_and_line +
                                      "#8=IFCDISTANCEEXPRESSION(1.,$,$,$,.T.);\n"
                                      "#9=IFCDISTANCEEXPRESSION(9.,$,$,$,.T.);\n"
                                      "#10=IFCDIRECTRIXDISTANCESWEPTAREASOLID(#3,$,#6,#8,#9);\n"
                                      "#11=IFCINCLINEDREFERENCESWEPTAREASOLID(#3,$,#6,#8,$,.T.,#7);\n",
                                  "IFC4X3") == 0);
    auto& plain = built<Ifc_Directrix_Distance_Swept_Area_Solid>(model, 10);
    // Pointers are compared, so each reference must resolve to the very object the model holds
    // under that number.
    BOOST_TEST(plain.Directrix == model.by_number(6));
    BOOST_TEST(plain.StartDistance == model.by_number(8));
    BOOST_TEST(plain.EndDistance == model.by_number(9));
    BOOST_TEST(plain.mesh().face_count == 0u);
    auto& inclined = built<Ifc_Inclined_Reference_Swept_Area_Solid>(model, 11);
    // #11 writes $ for its end distance, which has to arrive as null. The flag after it is kept in
    // two fields, one for being given and one for its value, and .T. sets both to 1.
    BOOST_TEST(inclined.EndDistance == nullptr);
    BOOST_TEST(inclined.fixed_axis_vertical_set == 1);
    BOOST_TEST(inclined.fixed_axis_vertical == 1);
    BOOST_TEST(inclined.Inclinating == model.by_number(7));
    // Starts out empty and is filled by the cache round trip. Its StartDistance must afterwards
    // point at the model's own #8, not at a second copy of it.
    Ifc_Inclined_Reference_Swept_Area_Solid back;
    BOOST_TEST(cache_round_trips(inclined, back));
    BOOST_TEST(back.fixed_axis_vertical_set == 1);
    BOOST_TEST(back.StartDistance == model.by_number(8));
}

BOOST_AUTO_TEST_SUITE_END()
