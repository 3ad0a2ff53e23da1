/*
 * Loads small STEP texts, builds the meshes of CSG primitives, boolean results, half spaces and
 * faceted breps, and compares them with volumes and triangle counts worked out by hand. A case
 * joins shared text fragments with its own records, loads them into a Model_Fixture, builds an
 * item through built, and measures the mesh with the helpers of solid_checks. The fragments use
 * fixed record numbers, so a case that adds records must pick numbers its fragments leave free.
 * The items belong to the fixture's model and must not be used after it is gone. Two tables of
 * rows drive the half space combinations and the very deep chains of booleans.
 */
#include "model_test_support.h"
#include "solid_mesh_checks.h"

#include "model/core/ifc_booleans.h"
#include "model/core/ifc_breps.h"
#include "model/core/ifc_csg.h"
#include "model/core/ifc_placements.h"
#include "model/core/ifc_surface_models.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>
#include <string>

using namespace solid_checks;

namespace {

// Takes record numbers 1 to 3. It must stay above box_and_half_spaces, whose initialiser reads it:
// strings at namespace scope in one source file are initialised in order of definition.
const std::string origin = "#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCDIRECTION((0.,0.,1.));\n"
                           "#3=IFCAXIS2PLACEMENT3D(#1,$,$);\n";

// Writes three records for one block: n + 100 is the corner point, n + 200 the placement and n the
// block itself. placed_block(5, 1, -0.5, 1, 1, 2, 1) gives #105, #205 and #5, a block from (1,
// -0.5, 1) to (2, 1.5, 2). Two calls in one text need values of n that do not meet in any of the
// three numbers. std::to_string writes a double with a fraction, 10 as 10.000000, so the sizes
// read as reals.
std::string placed_block(int n, double x, double y, double z, double dx, double dy, double dz) {
    const std::string p = std::to_string(n + 100), a = std::to_string(n + 200);
    return "#" + p + "=IFCCARTESIANPOINT((" + std::to_string(x) + "," + std::to_string(y) + "," +
           std::to_string(z) + "));\n#" + a + "=IFCAXIS2PLACEMENT3D(#" + p + ",$,$);\n#" + std::to_string(n) +
           "=IFCBLOCK(#" + a + "," + std::to_string(dx) + "," + std::to_string(dy) + "," +
           std::to_string(dz) + ");\n";
}

// Six counter-clockwise (seen from outside) square faces of the unit cube.
const std::string cube_faces = "#11=IFCCARTESIANPOINT((0.,0.,0.));\n#12=IFCCARTESIANPOINT((1.,0.,0.));\n"
                               "#13=IFCCARTESIANPOINT((1.,1.,0.));\n#14=IFCCARTESIANPOINT((0.,1.,0.));\n"
                               "#15=IFCCARTESIANPOINT((0.,0.,1.));\n#16=IFCCARTESIANPOINT((1.,0.,1.));\n"
                               "#17=IFCCARTESIANPOINT((1.,1.,1.));\n#18=IFCCARTESIANPOINT((0.,1.,1.));\n"
                               "#21=IFCPOLYLOOP((#11,#14,#13,#12));\n#22=IFCPOLYLOOP((#15,#16,#17,#18));\n"
                               "#23=IFCPOLYLOOP((#11,#12,#16,#15));\n#24=IFCPOLYLOOP((#12,#13,#17,#16));\n"
                               "#25=IFCPOLYLOOP((#13,#14,#18,#17));\n#26=IFCPOLYLOOP((#14,#11,#15,#18));\n"
                               "#31=IFCFACEOUTERBOUND(#21,.T.);\n#32=IFCFACEOUTERBOUND(#22,.T.);\n"
                               "#33=IFCFACEOUTERBOUND(#23,.T.);\n#34=IFCFACEOUTERBOUND(#24,.T.);\n"
                               "#35=IFCFACEOUTERBOUND(#25,.T.);\n#36=IFCFACEOUTERBOUND(#26,.T.);\n"
                               "#41=IFCFACE((#31));\n#42=IFCFACE((#32));\n#43=IFCFACE((#33));\n"
                               "#44=IFCFACE((#34));\n#45=IFCFACE((#35));\n#46=IFCFACE((#36));\n"
                               "#50=IFCCLOSEDSHELL((#41,#42,#43,#44,#45,#46));\n";

// Stops the case when the record is missing, so the reference returned is never null. T may be a
// base of the entity's class: clipping results are fetched as Ifc_Boolean_Result, and breps and
// surface models as Ifc_Geometric_Representation_Item.
template <typename T> T& built(Model_Fixture& model, uint32_t number) {
    T* item = model.get<T>(number);
    BOOST_TEST_REQUIRE(item != nullptr);
    item->build_mesh();
    return *item;
}

// A 4 x 4 x 4 extruded box on [0, 4]^3 (#63) and half spaces to combine it with: plain ones on
// the plane z = 1 with either flag (#40, #41), one bounded by the square (1, 1) - (3, 3) whose
// material lies above z = 2 (#42), and one boxed by the unit cube at (1, 1, 1) (#44).
const std::string box_and_half_spaces =
    origin +
    "#60=IFCCARTESIANPOINT((2.,2.));\n#61=IFCAXIS2PLACEMENT2D(#60,$);\n"
    "#62=IFCRECTANGLEPROFILEDEF(.AREA.,$,#61,4.,4.);\n#63=IFCEXTRUDEDAREASOLID(#62,#3,#2,4.);\n"
    "#20=IFCCARTESIANPOINT((0.,0.,1.));\n#21=IFCAXIS2PLACEMENT3D(#20,#2,$);\n#22=IFCPLANE(#21);\n"
    "#70=IFCCARTESIANPOINT((0.,0.,2.));\n#71=IFCAXIS2PLACEMENT3D(#70,#2,$);\n#72=IFCPLANE(#71);\n"
    "#30=IFCCARTESIANPOINT((1.,1.));\n#31=IFCCARTESIANPOINT((3.,1.));\n#32=IFCCARTESIANPOINT((3.,3.));\n"
    "#33=IFCCARTESIANPOINT((1.,3.));\n#34=IFCPOLYLINE((#30,#31,#32,#33,#30));\n"
    "#80=IFCCARTESIANPOINT((1.,1.,1.));\n#81=IFCBOUNDINGBOX(#80,1.,1.,1.);\n#23=IFCPLANE(#3);\n"
    "#40=IFCHALFSPACESOLID(#22,.T.);\n#41=IFCHALFSPACESOLID(#22,.F.);\n"
    "#42=IFCPOLYGONALBOUNDEDHALFSPACE(#72,.F.,#3,#34);\n#44=IFCBOXEDHALFSPACE(#23,.F.,#81);\n";

// One combination of the box #63 with a half space: operand is the half space's record number in
// box_and_half_spaces, and volume is what must remain of the 64 of the box.
struct Half_Space_Row {
    const char* kind;
    const char* op;
    int operand;
    double volume;
};
// Boost prints the row of a data test case when it reports on it, which needs this operator.
std::ostream& operator<<(std::ostream& os, const Half_Space_Row& row) {
    return os << row.kind << " " << row.op << " #" << row.operand;
}
// The plane z = 1 splits the box into 4 x 4 x 1 = 16 below and 4 x 4 x 3 = 48 above, which gives
// the rows of #40 and #41. For #44 the plane is z = 0 with the material above it, so the whole
// unit cube of its bounding box counts and the volume changes by 1.
const Half_Space_Row half_space_rows[] = {
    // Material below z = 1 removed, above kept, and the reverse.
    {"IFCBOOLEANRESULT", ".DIFFERENCE.", 40, 48.0},
    {"IFCBOOLEANRESULT", ".DIFFERENCE.", 41, 16.0},
    // The 2 x 2 x 2 column over the square above z = 2.
    {"IFCBOOLEANRESULT", ".DIFFERENCE.", 42, 64.0 - 8.0},
    {"IFCBOOLEANRESULT", ".DIFFERENCE.", 44, 64.0 - 1.0},
    {"IFCBOOLEANCLIPPINGRESULT", ".DIFFERENCE.", 40, 48.0},
    {"IFCBOOLEANCLIPPINGRESULT", ".DIFFERENCE.", 42, 64.0 - 8.0},
    // The intersection keeps what the difference removes.
    {"IFCBOOLEANRESULT", ".INTERSECTION.", 40, 16.0},
    {"IFCBOOLEANRESULT", ".INTERSECTION.", 41, 48.0},
    {"IFCBOOLEANRESULT", ".INTERSECTION.", 42, 8.0},
    {"IFCBOOLEANRESULT", ".INTERSECTION.", 44, 1.0},
    // A half space has no finite mesh to add: the union shows the first operand.
    {"IFCBOOLEANRESULT", ".UNION.", 40, 64.0},
    {"IFCBOOLEANRESULT", ".UNION.", 42, 64.0},
};

} // namespace

BOOST_FIXTURE_TEST_SUITE(constructive_solids, Default_Globals)

BOOST_AUTO_TEST_CASE(block_has_twelve_triangles_and_twelve_edges) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(origin + "#4=IFCBLOCK(#3,1.,2.,3.);\n") == 0);
    auto& block = built<Ifc_Block>(model, 4);
    BOOST_TEST(triangle_count(block.mesh()) == 12);
    // The edge list holds two entries per edge, so the 12 edges of a block make 24. The counts for
    // the cone and the pyramid below follow the same rule.
    BOOST_TEST(block.mesh().edges.size() == 24u);
    BOOST_TEST(edges_matched(block.mesh()));
    BOOST_TEST(near(volume_of(block.mesh()), 6.0));
    const OpenGL::BoundingBox box = bounds_of(block.mesh());
    // Boost's assertion expression does not accept a bare &&, so the combined condition sits in
    // parentheses of its own.
    BOOST_TEST((near(box.max.x, 1) && near(box.max.y, 2) && near(box.max.z, 3) && near(box.min.x, 0)));
    // A second build must replace the mesh or leave it alone, not append to it: the count stays 12
    // instead of becoming 24.
    block.build_mesh();
    BOOST_TEST(triangle_count(block.mesh()) == 12);
}

BOOST_AUTO_TEST_CASE(round_primitives_are_closed_with_the_documented_counts) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(origin + "#4=IFCRIGHTCIRCULARCONE(#3,2.,1.);\n"
                                           "#5=IFCRIGHTCIRCULARCYLINDER(#3,2.,1.);\n#6=IFCSPHERE(#3,1.);\n"
                                           "#7=IFCRECTANGULARPYRAMID(#3,2.,2.,1.);\n") == 0);
    auto& cone = built<Ifc_Right_Circular_Cone>(model, 4);
    // The counts fit a circle cut into 72 segments: 72 side triangles and 72 in the base make 144
    // here. The cylinder has two triangles per segment on its side and one in each cap, 288
    // together.
    BOOST_TEST(triangle_count(cone.mesh()) == 144);
    BOOST_TEST(cone.mesh().edges.size() == 2u * 144);
    auto& cylinder = built<Ifc_Right_Circular_Cylinder>(model, 5);
    BOOST_TEST(triangle_count(cylinder.mesh()) == 72 * 4);
    auto& sphere = built<Ifc_Sphere>(model, 6);
    // A fan of 72 triangles at each pole, and between them 34 bands of 72 quads split in two: 144
    // + 4896 = 5040.
    BOOST_TEST(triangle_count(sphere.mesh()) == 72 * 2 + 34 * 72 * 2);
    auto& pyramid = built<Ifc_Rectangular_Pyramid>(model, 7);
    // Four sides and a square base split in two give 6 triangles. The 8 edges take 16 entries, and
    // the volume is 2 x 2 x 1 / 3.
    BOOST_TEST(triangle_count(pyramid.mesh()) == 6);
    BOOST_TEST(pyramid.mesh().edges.size() == 16u);
    BOOST_TEST(near(volume_of(pyramid.mesh()), 4.0 / 3));
    // A faceted circle does not enclose the exact volume of the round solid, so this loop asks
    // just for a positive one; the pyramid, which has flat faces, was compared with its exact
    // value above.
    for (OpenGL::Solid* mesh : {&cone.mesh(), &cylinder.mesh(), &sphere.mesh(), &pyramid.mesh()}) {
        BOOST_TEST(edges_matched(*mesh));
        BOOST_TEST(volume_of(*mesh) > 0);
    }
}

BOOST_AUTO_TEST_CASE(wall_minus_two_openings_flattens_into_one_list) {
    // Two rows: openings apart and openings that overlap; both remove 2 of 30.
    for (double second_x : {5.0, 1.5}) {
        Model_Fixture model;
        // The wall holds 10 x 1 x 3 = 30. The openings reach 0.5 past it on both sides, so just 1
        // of their depth of 2 cuts. Apart, two openings 1 wide remove 1 each. Overlapping, they
        // span x 1 to 2 and 1.5 to 3, together 1 to 3, and again remove 2.
        BOOST_TEST_REQUIRE(model.load(placed_block(4, 0, 0, 0, 10, 1, 3) +
                                      placed_block(5, 1, -0.5, 1, 1, 2, 1) +
                                      placed_block(6, second_x, -0.5, 1, second_x == 5.0 ? 1 : 1.5, 2, 1) +
                                      "#7=IFCBOOLEANRESULT(.DIFFERENCE.,#4,#5);\n"
                                      "#8=IFCBOOLEANRESULT(.DIFFERENCE.,#7,#6);\n") == 0);
        auto& result = built<Ifc_Boolean_Result>(model, 8);
        // The build rewrites the operands of #8. Its first operand was the result #7 and becomes
        // the block #4 below it; the list then holds its own second operand #6 first and the one
        // taken over from #7 after it. Code that reads FirstOperand after a build sees the
        // flattened form.
        BOOST_TEST(static_cast<Ifc_Node*>(result.FirstOperand) == model.by_number(4));
        BOOST_TEST_REQUIRE(result.second_operands.count() == 2u);
        BOOST_TEST(static_cast<Ifc_Node*>(result.second_operands[0]) == model.by_number(6));
        BOOST_TEST(static_cast<Ifc_Node*>(result.second_operands[1]) == model.by_number(5));
        BOOST_TEST(result.mesh().uncut == nullptr);
        BOOST_TEST(is_closed(result.mesh()), "second opening at x " << second_x);
        BOOST_TEST(near(volume_of(result.mesh()), 28.0, 1e-6), "second opening at x " << second_x);
    }
}

BOOST_AUTO_TEST_CASE(half_space_agreement_flag_picks_the_kept_side) {
    for (const char* flag : {".T.", ".F."}) {
        for (const char* kind : {"IFCBOOLEANRESULT", "IFCBOOLEANCLIPPINGRESULT"}) {
            Model_Fixture model;
            BOOST_TEST_REQUIRE(
                model.load(placed_block(4, 0, 0, 0, 1, 1, 2) +
                           "#20=IFCCARTESIANPOINT((0.,0.,1.));\n#21=IFCDIRECTION((0.,0.,1.));\n"
                           "#22=IFCAXIS2PLACEMENT3D(#20,#21,$);\n#23=IFCPLANE(#22);\n"
                           "#24=IFCHALFSPACESOLID(#23," +
                           std::string(flag) + ");\n#25=" + kind + "(.DIFFERENCE.,#4,#24);\n") == 0);
            auto& result = built<Ifc_Boolean_Result>(model, 25);
            const OpenGL::BoundingBox box = bounds_of(result.mesh());
            // With AgreementFlag true the material lies below the plane and is removed.
            const bool above = flag[1] == 'T';
            // The plane halves a block 2 high, so both sides have volume 1 and the volume alone
            // cannot tell them apart. The z range does: 1 to 2 when the lower part was removed, 0
            // to 1 when the upper part was.
            BOOST_TEST(near(box.min.z, above ? 1.0 : 0.0), kind << " " << flag);
            BOOST_TEST(near(box.max.z, above ? 2.0 : 1.0), kind << " " << flag);
            BOOST_TEST(is_closed(result.mesh()), kind << " " << flag);
            BOOST_TEST(near(volume_of(result.mesh()), 1.0), kind << " " << flag);
        }
    }
}

BOOST_AUTO_TEST_CASE(missing_operands_give_no_mesh_and_union_takes_the_other) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(placed_block(4, 0, 0, 0, 1, 1, 1) +
                                  "#5=IFCBOOLEANRESULT(.DIFFERENCE.,$,#4);\n"
                                  "#6=IFCBOOLEANRESULT(.DIFFERENCE.,#4,$);\n"
                                  "#7=IFCBOOLEANRESULT(.UNION.,$,#4);\n"
                                  "#8=IFCBOOLEANRESULT(.INTERSECTION.,$,$);\n"
                                  "#9=IFCCSGSOLID($);\n") == 0);
    // A difference with either side missing has no faces. That includes #6, whose first operand is
    // a whole block: it does not fall back to the uncut block.
    BOOST_TEST(built<Ifc_Boolean_Result>(model, 5).mesh().face_count == 0u);
    BOOST_TEST(built<Ifc_Boolean_Result>(model, 6).mesh().face_count == 0u);
    BOOST_TEST(built<Ifc_Boolean_Result>(model, 8).mesh().face_count == 0u);
    BOOST_TEST(built<Ifc_Csg_Solid>(model, 9).mesh().face_count == 0u);
    // A union with no first operand shows the second one, here the unit block.
    auto& united = built<Ifc_Boolean_Result>(model, 7);
    BOOST_TEST(near(volume_of(united.mesh()), 1.0));
}

BOOST_AUTO_TEST_CASE(csg_solid_copies_its_root_and_its_colour_comes_from_the_first_operand) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(placed_block(4, 0, 0, 0, 2, 2, 2) + placed_block(5, 1, 1, 1, 2, 2, 2) +
                                  "#6=IFCBOOLEANRESULT(.DIFFERENCE.,#4,#5);\n#7=IFCCSGSOLID(#6);\n") == 0);
    // The colour has to be set before the build below, because the result takes it over from its
    // first operand while it is built.
    model.get<Ifc_Block>(4)->explicit_colour.set = true;
    model.get<Ifc_Block>(4)->explicit_colour.colour = OpenGL::Color{10, 20, 30, 255};
    auto& csg = built<Ifc_Csg_Solid>(model, 7);
    // The cubes of side 2 share the unit cube from (1, 1, 1) to (2, 2, 2), so 8 - 1 = 7 remains.
    BOOST_TEST(near(volume_of(csg.mesh()), 7.0));
    BOOST_TEST(is_closed(csg.mesh()));
    // The case never builds #6 itself: building the CSG solid #7 built its root, and that is when
    // the colour arrived there.
    const auto& result = *model.get<Ifc_Boolean_Result>(6);
    BOOST_TEST(result.explicit_colour.set);
    BOOST_TEST(result.explicit_colour.colour.green == 20);
}

BOOST_AUTO_TEST_CASE(boxed_half_space_subtracts_its_enclosure) {
    Model_Fixture model;
    // The text of origin comes last here, so #23 names the placement #3 before it is defined.
    BOOST_TEST_REQUIRE(model.load(placed_block(4, 0, 0, 0, 4, 4, 4) +
                                  "#20=IFCCARTESIANPOINT((1.,1.,1.));\n#21=IFCBOUNDINGBOX(#20,1.,1,1.);\n"
                                  "#23=IFCPLANE(#3);\n#24=IFCBOXEDHALFSPACE(#23,.F.,#21);\n"
                                  "#25=IFCBOOLEANCLIPPINGRESULT(.DIFFERENCE.,#4,#24);\n" +
                                  origin) == 0);
    // The dimension written as an integer reads as 1, not as the bits of an integer.
    BOOST_TEST(model.get<Ifc_Bounding_Box>(21)->YDim == 1.0);
    // The plane is z = 0 with the material above it, and the enclosure runs from 1 to 2 on each
    // axis. It lies wholly in the material, so exactly its volume of 1 goes.
    auto& result = built<Ifc_Boolean_Clipping_Result>(model, 25);
    BOOST_TEST(near(volume_of(result.mesh()), 64.0 - 1.0, 1e-6));
}

BOOST_AUTO_TEST_CASE(faceted_brep_cube_has_twelve_outward_triangles) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(cube_faces +
                                  "#60=IFCFACETEDBREP(#50);\n#61=IFCFACEBASEDSURFACEMODEL((#50));\n"
                                  "#62=IFCSHELLBASEDSURFACEMODEL((#50));\n") == 0);
    // One shell serves three kinds of item, and each must turn its 6 square faces into 12
    // triangles.
    for (uint32_t n : {60u, 61u, 62u}) {
        auto& item = built<Ifc_Geometric_Representation_Item>(model, n);
        BOOST_TEST(triangle_count(item.mesh()) == 12, "#" << n);
        BOOST_TEST(edges_matched(item.mesh()), "#" << n);
        BOOST_TEST(near(volume_of(item.mesh()), 1.0), "#" << n);
        // Unlike the primitives above, these items leave the edge list empty and set
        // edge_set_method to 1.
        BOOST_TEST(item.mesh().edges.empty());
        BOOST_TEST(item.mesh().edge_set_method == 1);
    }
}

BOOST_AUTO_TEST_CASE(faceted_brep_keeps_its_mesh_through_the_model_cache) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(cube_faces + "#60=IFCFACETEDBREP(#50);\n") == 0);
    auto& brep = built<Ifc_Faceted_Brep>(model, 60);
    const std::vector<uint8_t> bytes = cache_bytes(brep);
    Ifc_Faceted_Brep copy;
    read_cache_bytes(copy, bytes);
    // The cache brings back the mesh but not the shell it came from. The build that follows
    // therefore has nothing to tessellate, and must keep the mesh it finds instead of clearing it.
    BOOST_TEST(copy.Outer == nullptr);
    copy.build_mesh();
    BOOST_TEST(triangle_count(copy.mesh()) == 12);
    // Writing the copy gives the same bytes, so the build in between changed nothing that the
    // cache stores.
    BOOST_TEST(cache_bytes(copy) == bytes);
}

BOOST_AUTO_TEST_CASE(face_hole_and_reversed_bound_tessellate_alike) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load("#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCCARTESIANPOINT((3.,0.,0.));\n"
                                  "#3=IFCCARTESIANPOINT((3.,3.,0.));\n#4=IFCCARTESIANPOINT((0.,3.,0.));\n"
                                  "#5=IFCCARTESIANPOINT((1.,1.,0.));\n#6=IFCCARTESIANPOINT((2.,1.,0.));\n"
                                  "#7=IFCCARTESIANPOINT((2.,2.,0.));\n#8=IFCCARTESIANPOINT((1.,2.,0.));\n"
                                  "#10=IFCPOLYLOOP((#1,#2,#3,#4));\n#11=IFCPOLYLOOP((#5,#6,#7,#8));\n"
                                  "#12=IFCPOLYLOOP((#4,#3,#2,#1));\n#13=IFCPOLYLOOP((#1,#2));\n"
                                  "#20=IFCFACEOUTERBOUND(#10,.T.);\n#21=IFCFACEBOUND(#11,.T.);\n"
                                  "#22=IFCFACEOUTERBOUND(#12,.F.);\n#23=IFCFACEOUTERBOUND(#13,.T.);\n"
                                  "#30=IFCFACE((#20,#21));\n#31=IFCFACE((#22));\n#32=IFCFACE((#23));\n") ==
                       0);
    OpenGL::Solid ring, reversed, line;
    // tessellate writes into the solid it is given, so each face gets one of its own and the areas
    // do not add up.
    model.get<Ifc_Face>(30)->tessellate(ring);
    model.get<Ifc_Face>(31)->tessellate(reversed);
    model.get<Ifc_Face>(32)->tessellate(line);
    // The outer square has area 9 and the hole 1. Both loops run counter-clockwise, so the hole
    // has to be cut out although its direction is that of the outer bound.
    BOOST_TEST(near(ring.area(), 8.0));
    BOOST_TEST(near(reversed.area(), 9.0));
    // Loop #12 runs clockwise seen from above, and the .F. of its bound turns it round, so the
    // normal points up as it would for loop #10.
    BOOST_TEST(reversed.first_face->normal.z > 0);
    // A loop of two points encloses nothing and must yield no face.
    BOOST_TEST(line.face_count == 0u);
}

BOOST_AUTO_TEST_CASE(nested_difference_built_first_keeps_all_its_cuts) {
    // The inner result is an item of its own and is built (and flattened) before
    // the outer one takes it over: all three openings must still be cut.
    Model_Fixture model;
    // Three openings 1 wide at x 1, 4 and 7 do not touch, so each removes 1 from the wall's 30.
    BOOST_TEST_REQUIRE(model.load(placed_block(4, 0, 0, 0, 10, 1, 3) + placed_block(5, 1, -0.5, 1, 1, 2, 1) +
                                  placed_block(6, 4, -0.5, 1, 1, 2, 1) +
                                  placed_block(9, 7, -0.5, 1, 1, 2, 1) +
                                  "#7=IFCBOOLEANRESULT(.DIFFERENCE.,#4,#5);\n"
                                  "#8=IFCBOOLEANRESULT(.DIFFERENCE.,#7,#6);\n"
                                  "#10=IFCBOOLEANRESULT(.DIFFERENCE.,#8,#9);\n") == 0);
    auto& inner = built<Ifc_Boolean_Result>(model, 8);
    BOOST_TEST(near(volume_of(inner.mesh()), 28.0, 1e-6));
    auto& outer = built<Ifc_Boolean_Result>(model, 10);
    // The outer result takes over both entries of the inner list and adds its own #9, which makes
    // 3; a lost entry would leave more than 27 of the wall.
    BOOST_TEST(outer.second_operands.count() == 3u);
    BOOST_TEST(near(volume_of(outer.mesh()), 27.0, 1e-6));
}

BOOST_AUTO_TEST_CASE(brep_with_voids_holds_outer_and_void_faces) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(cube_faces + "#60=IFCFACETEDBREPWITHVOIDS(#50,(#50));\n") == 0);
    auto& brep = built<Ifc_Geometric_Representation_Item>(model, 60);
    // The same shell stands as outer boundary and as void, so 12 + 12 triangles are expected. The
    // void's faces are added beside the outer ones and nothing is subtracted, even where they
    // coincide.
    BOOST_TEST(triangle_count(brep.mesh()) == 24);
}

BOOST_AUTO_TEST_CASE(polygonal_bounded_half_space_cuts_only_inside_its_prism) {
    // The column over the square (1, 1) - (3, 3) above the plane z = 2, where the
    // material of the half space lies (AgreementFlag false), is removed.
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(placed_block(4, 0, 0, 0, 4, 4, 4) + origin +
                                  "#20=IFCCARTESIANPOINT((0.,0.,2.));\n#21=IFCAXIS2PLACEMENT3D(#20,#2,$);\n"
                                  "#22=IFCPLANE(#21);\n#30=IFCCARTESIANPOINT((1.,1.));\n"
                                  "#31=IFCCARTESIANPOINT((3.,1.));\n#32=IFCCARTESIANPOINT((3.,3.));\n"
                                  "#33=IFCCARTESIANPOINT((1.,3.));\n#34=IFCPOLYLINE((#30,#31,#32,#33,#30));\n"
                                  "#35=IFCPOLYGONALBOUNDEDHALFSPACE(#22,.F.,#3,#34);\n"
                                  "#36=IFCBOOLEANCLIPPINGRESULT(.DIFFERENCE.,#4,#35);\n") == 0);
    auto& result = built<Ifc_Boolean_Clipping_Result>(model, 36);
    BOOST_TEST(is_closed(result.mesh()));
    // The column is 2 x 2 across and runs from z = 2 to the top at 4, so it takes 8 of the 64.
    BOOST_TEST(near(volume_of(result.mesh()), 64.0 - 8.0, 1e-6));
}

// Each row loads the shared records afresh and adds one result as #90, a number they leave free.
BOOST_DATA_TEST_CASE(box_combined_with_a_half_space_has_the_closed_form_volume,
                     boost::unit_test::data::make(half_space_rows), row) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(box_and_half_spaces + "#90=" + row.kind + "(" + row.op + ",#63,#" +
                                  std::to_string(row.operand) + ");\n") == 0);
    auto& result = built<Ifc_Boolean_Result>(model, 90);
    BOOST_TEST(is_closed(result.mesh()));
    BOOST_TEST(near(volume_of(result.mesh()), row.volume, 1e-6));
}

// A chain of boolean results, each the first operand of the next, over the box #63 and the plain
// half space #40 (material below z = 1): every level combines the one below with the half space.
// Written from the top (the outermost result has the first id, so that making it makes the whole
// chain below it) or from the bottom (each result after its first operand). Through CSG solids:
// each result's first operand a CSG solid whose root is the result below.
struct Chain_Row {
    const char* op; // ALTERNATING: differences and unions by turns, a union innermost
    // Counts the boolean results alone; the CSG solids that through_csg puts between them come on
    // top.
    int depth;
    bool from_top;
    double volume;
    // The default lets the rows for plain chains leave this value out.
    bool through_csg = false;
};
std::ostream& operator<<(std::ostream& os, const Chain_Row& row) {
    return os << row.op << " " << row.depth << (row.from_top ? " from the top" : " from the bottom")
              << (row.through_csg ? " through CSG solids" : "");
}
// The volume does not depend on the depth, because repeating a cut with the same half space
// changes nothing. In the alternating chains the innermost union leaves 64, the first difference
// takes it to 48, and later unions add nothing, since a half space has no mesh to add.
const Chain_Row chain_rows[] = {
    // Deeper than entities are made one inside another: the operands below were left unset.
    {"DIFFERENCE", 1500, true, 48.0},
    {"UNION", 1500, true, 64.0},
    {"INTERSECTION", 1500, true, 16.0},
    {"ALTERNATING", 1500, true, 48.0},
    // Each result's build built the one below it inside its own call: deep enough, the stack ran out.
    {"UNION", 100000, false, 64.0},
    {"INTERSECTION", 5000, false, 16.0},
    {"ALTERNATING", 5000, false, 48.0},
    {"DIFFERENCE", 5000, true, 48.0},
    // A result built the CSG solid below it, and the solid its root, inside their own builds: 30,000
    // levels ran the stack out under the sanitizers.
    {"UNION", 5000, false, 64.0, true},
    {"ALTERNATING", 5000, false, 48.0, true},
    {"INTERSECTION", 5000, true, 16.0, true},
    {"DIFFERENCE", 1500, true, 48.0, true},
    {"UNION", 30000, false, 64.0, true},
};

// The chain's links from the outermost, level by level: a result, then with through_csg the CSG
// solid below it; the outermost result's id, 1000 from the top, else the last.
int chain_links(const Chain_Row& row) {
    // Between depth results there are depth - 1 solids: a depth of 1500 gives 2999 links. The
    // innermost link is thus a result, which rests directly on the box.
    return row.through_csg ? 2 * row.depth - 1 : row.depth;
}

std::string boolean_chain(const Chain_Row& row) {
    std::string text = box_and_half_spaces;
    // Lies above the record numbers used in box_and_half_spaces, so the chain cannot overwrite any
    // of them.
    const int first_id = 1000;
    const int links = chain_links(row);
    // Link 0 is the outermost result. With 3 links the ids are 1000, 1001, 1002 from the top and
    // 1002, 1001, 1000 from the bottom. The loop writes the outermost record first in both cases;
    // what changes is whether an operand's id is higher or lower than that of its user.
    const auto id_of = [&](int link) { return row.from_top ? first_id + link : first_id + links - 1 - link; };
    for (int link = 0; link < links; ++link) {
        const int id = id_of(link);
        // The last link has none below it and takes the box #63 instead.
        const int below = link + 1 == links ? 63 : id_of(link + 1);
        // Results sit on even links and CSG solids on odd ones.
        if (row.through_csg && link % 2 != 0) {
            text += "#" + std::to_string(id) + "=IFCCSGSOLID(#" + std::to_string(below) + ");\n";
            continue;
        }
        const int level = row.through_csg ? link / 2 : link; // 0 is the outermost result
        std::string op = row.op;
        // Counted from the innermost level so that it is a union at any depth. With depth 1500,
        // level 1499 gives 0 and a union, while level 0 gives 1499, which is odd, and a
        // difference.
        if (op == "ALTERNATING") op = (row.depth - 1 - level) % 2 == 0 ? "UNION" : "DIFFERENCE";
        text += "#" + std::to_string(id) + "=IFCBOOLEANRESULT(." + op + ".,#" + std::to_string(below) +
                ",#40);\n";
    }
    return text;
}

BOOST_DATA_TEST_CASE(boolean_chains_of_any_depth_build_whole, boost::unit_test::data::make(chain_rows), row) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(boolean_chain(row)) == 0);
    // Must agree with the id boolean_chain gives link 0: from the bottom with depth 30000 through
    // CSG solids there are 59999 links, so the top is 60999.
    const uint32_t top = row.from_top ? 1000u : static_cast<uint32_t>(1000 + chain_links(row) - 1);
    // Just the outermost result is asked to build; the levels below have to be built on its behalf
    // without the call stack growing with the depth.
    auto& result = built<Ifc_Boolean_Result>(model, top);
    BOOST_TEST(is_closed(result.mesh()));
    BOOST_TEST(near(volume_of(result.mesh()), row.volume, 1e-6));
}

BOOST_AUTO_TEST_CASE(flattened_difference_applies_bounded_and_plain_half_spaces) {
    // ((box - bounded) - plain): z in [1, 4] without the column above z = 2.
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(box_and_half_spaces + "#90=IFCBOOLEANRESULT(.DIFFERENCE.,#63,#42);\n"
                                                        "#91=IFCBOOLEANRESULT(.DIFFERENCE.,#90,#40);\n") == 0);
    auto& result = built<Ifc_Boolean_Result>(model, 91);
    // The bounded half space of #90 and the plain one of #91 end up in one list, applied to the
    // box itself.
    BOOST_TEST(result.second_operands.count() == 2u);
    BOOST_TEST(is_closed(result.mesh()));
    // The plain half space removes the 16 below z = 1. The column starts at z = 2, so the two cuts
    // do not overlap and the 8 comes off in full.
    BOOST_TEST(near(volume_of(result.mesh()), 48.0 - 8.0, 1e-6));
}

BOOST_AUTO_TEST_CASE(entity_lists_hold_their_items_in_order_in_a_block_of_the_list_size) {
    // The cube's loops and shell; a loop naming a direction and a record that is not there keeps
    // its three points, in their order; an empty list takes no block.
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(cube_faces + "#60=IFCDIRECTION((1.,0.,0.));\n"
                                               "#61=IFCPOLYLOOP((#11,#60,#12,#99,#13));\n"
                                               "#62=IFCPOLYLOOP(());\n") == 0);
    const auto* loop = model.get<Ifc_Poly_Loop>(21);
    const auto* mixed = model.get<Ifc_Poly_Loop>(61);
    const auto* empty = model.get<Ifc_Poly_Loop>(62);
    const auto* shell = model.get<Ifc_Closed_Shell>(50);
    BOOST_TEST_REQUIRE((loop != nullptr && mixed != nullptr && empty != nullptr && shell != nullptr));
    BOOST_TEST(loop->Polygon.count() == 4u);
    BOOST_TEST(loop->Polygon.capacity() == 4u);
    BOOST_TEST(loop->Polygon[0] == model.get<Ifc_Cartesian_Point>(11));
    // Loop #21 lists #11, #14, #13, #12, so the last item is point 12: the order is that of the
    // list, not of the record numbers.
    BOOST_TEST(loop->Polygon[3] == model.get<Ifc_Cartesian_Point>(12));
    BOOST_TEST(shell->CfsFaces.count() == 6u);
    BOOST_TEST(shell->CfsFaces.capacity() == 6u);
    BOOST_TEST(shell->CfsFaces[5] == model.get<Ifc_Face>(46));
    BOOST_REQUIRE(mixed->Polygon.count() == 3u);
    // Five references are written and three are kept, so the block may have room for the five but
    // not for more.
    BOOST_TEST(mixed->Polygon.capacity() <= 5u);
    BOOST_TEST(mixed->Polygon[0] == model.get<Ifc_Cartesian_Point>(11));
    BOOST_TEST(mixed->Polygon[1] == model.get<Ifc_Cartesian_Point>(12));
    BOOST_TEST(mixed->Polygon[2] == model.get<Ifc_Cartesian_Point>(13));
    BOOST_TEST(empty->Polygon.count() == 0u);
    BOOST_TEST(empty->Polygon.capacity() == 0u);
}

BOOST_AUTO_TEST_SUITE_END()
