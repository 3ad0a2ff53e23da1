/*
 * Loads short STEP texts through Model_Fixture and checks the points, directions and placements
 * built from them. Entities are fetched by their number in the text, and a matrix is judged mostly
 * by where it sends a chosen point. Cases that load a text require a result of 0 first, because
 * the pointers fetched afterwards are often used without a null check. Further cases cover the
 * coordinate offset, far values, the cache, bad references, a long chain and object sizes.
 */
#include "model_test_support.h"

#include "model/core/ifc_breps.h"
#include "model/core/ifc_placements.h"

#include "core/ifc_config.h"
#include "step/step_reader_state.h"

#include <boost/test/unit_test.hpp>

#include <cmath>

namespace {

// The bound is absolute and strict. A NaN fails as well, since a comparison with it is false.
bool near(double a, double b) {
    return std::fabs(a - b) < 1e-9;
}

bool same_point(const OpenGL::Vector3d& p, double x, double y, double z) {
    return near(p.x, x) && near(p.y, y) && near(p.z, z);
}

// Sets the global offset for one test and clears it when the scope ends, also when a failed
// BOOST_REQUIRE leaves the test early. It puts back zero and not the earlier value, so scopes must
// not be nested.
struct Offset_Scope {
    explicit Offset_Scope(OpenGL::Vector3d offset) { coordinate_offset = offset; }
    ~Offset_Scope() { coordinate_offset = OpenGL::Vector3d(0, 0, 0); }
};

} // namespace

BOOST_AUTO_TEST_SUITE(placements)

BOOST_AUTO_TEST_CASE(cartesian_point_takes_z_only_from_three_coordinates) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCCARTESIANPOINT((1.,2.));\n#2=IFCCARTESIANPOINT((1.,2.,3.));\n"
                             "#3=IFCCARTESIANPOINT((1.,2.,3.,4.));\n#4=IFCDIRECTION((0.,1.));\n") == 0);
    BOOST_TEST(same_point(model.get<Ifc_Cartesian_Point>(1)->coordinates(), 1, 2, 0));
    BOOST_TEST(same_point(model.get<Ifc_Cartesian_Point>(2)->coordinates(), 1, 2, 3));
    // Four coordinates still give x and y, but the third is not taken as z.
    BOOST_TEST(same_point(model.get<Ifc_Cartesian_Point>(3)->coordinates(), 1, 2, 0));
    BOOST_TEST(model.get<Ifc_Cartesian_Point>(2)->item_kind == 93);
    BOOST_TEST(same_point(model.get<Ifc_Direction>(4)->ratios, 0, 1, 0));
}

BOOST_AUTO_TEST_CASE(axis2_placement_3d_gives_the_rotated_and_moved_frame) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCCARTESIANPOINT((10.,20.,30.));\n#2=IFCDIRECTION((0.,0.,1.));\n"
                             "#3=IFCDIRECTION((0.,1.,0.));\n#4=IFCAXIS2PLACEMENT3D(#1,#2,#3);\n"
                             "#5=IFCDIRECTION((0.,0.,0.));\n#6=IFCAXIS2PLACEMENT3D(#1,#5,$);\n") == 0);
    OpenGL::Matrix m;
    // The y axis follows from the other two: z cross x, (0, 0, 1) by (0, 1, 0), is (-1, 0, 0).
    model.get<Ifc_Axis2_Placement3D>(4)->apply_to_matrix(m);
    // x goes to (0, 1, 0), y to (-1, 0, 0), the origin to the location.
    BOOST_TEST(same_point(m.transformed_point(OpenGL::Vector3d(1, 0, 0)), 10, 21, 30));
    BOOST_TEST(same_point(m.transformed_point(OpenGL::Vector3d(0, 1, 0)), 9, 20, 30));
    OpenGL::Matrix reversed;
    // The x axis is turned round and the location kept, so (1, 0, 0) lands at y = 20 - 1. This is
    // not the inverse matrix, which would send that point to (-20, 9, -30).
    model.get<Ifc_Axis2_Placement3D>(4)->apply_reversed_to_matrix(reversed);
    BOOST_TEST(same_point(reversed.transformed_point(OpenGL::Vector3d(1, 0, 0)), 10, 19, 30));
    // A zero axis behaves as (0, 0, 1).
    OpenGL::Matrix zero_axis;
    model.get<Ifc_Axis2_Placement3D>(6)->apply_to_matrix(zero_axis);
    BOOST_TEST(same_point(zero_axis.transformed_point(OpenGL::Vector3d(1, 2, 3)), 11, 22, 33));
}

BOOST_AUTO_TEST_CASE(local_placement_chain_multiplies_parent_first) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCCARTESIANPOINT((100.,0.,0.));\n#2=IFCAXIS2PLACEMENT3D(#1,$,$);\n"
                             "#3=IFCLOCALPLACEMENT($,#2);\n"
                             "#4=IFCCARTESIANPOINT((0.,5.,0.));\n#5=IFCDIRECTION((0.,1.,0.));\n"
                             "#6=IFCAXIS2PLACEMENT3D(#4,$,#5);\n#7=IFCLOCALPLACEMENT(#3,#6);\n"
                             "#8=IFCLOCALPLACEMENT($,$);\n",
                             "IFC2X3") == 0);
    auto* child = model.get<Ifc_Local_Placement>(7);
    BOOST_REQUIRE(child != nullptr);
    BOOST_TEST(child->PlacementRelTo == model.by_number(3));
    OpenGL::Matrix m;
    child->get_matrix(m);
    // The child acts on the point first: x turns to y and 5 is added, giving (0, 6, 0); the parent
    // then adds 100 in x. Multiplied the other way round, the result would be (0, 106, 0).
    BOOST_TEST(same_point(m.transformed_point(OpenGL::Vector3d(1, 0, 0)), 100, 6, 0));
    BOOST_TEST(child->matrix_computed());
    OpenGL::Matrix identity;
    model.get<Ifc_Local_Placement>(8)->get_matrix(identity);
    BOOST_TEST((identity == OpenGL::Matrix()));
}

BOOST_AUTO_TEST_CASE(placement_rel_to_is_read_by_the_base_class_from_ifc4x2_on) {
    Model_Fixture model;
    // The attributes stand in the same places as under IFC2X3, so the link must come out the same
    // whichever class reads it.
    BOOST_REQUIRE(model.load("#1=IFCLOCALPLACEMENT($,$);\n#2=IFCLOCALPLACEMENT(#1,$);\n", "IFC4X3") == 0);
    BOOST_TEST(current_schema == 5);
    BOOST_TEST(model.get<Ifc_Local_Placement>(2)->PlacementRelTo == model.by_number(1));
}

BOOST_AUTO_TEST_CASE(coordinate_offset_is_applied_once_per_shared_location) {
    // Declared before the model, so the offset is in force during the load and until the model has
    // been destroyed.
    Offset_Scope offset(OpenGL::Vector3d(1000, 2000, 0));
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCCARTESIANPOINT((1000.,2000.,5.));\n"
                             "#2=IFCAXIS2PLACEMENT3D(#1,$,$);\n#3=IFCAXIS2PLACEMENT3D(#1,$,$);\n"
                             "#4=IFCCARTESIANPOINT((1000.,2000.,0.));\n#5=IFCAXIS2PLACEMENT3D(#4,$,$);\n"
                             "#6=IFCCARTESIANPOINT((1003.,2000.,0.));\n") == 0);
    // Placements keep file coordinates, shared or not; plain points move near the origin.
    BOOST_TEST(same_point(model.get<Ifc_Cartesian_Point>(1)->coordinates(), 1000, 2000, 5));
    // The location of two placements, #1, reads as in the file. #4, the location of one, and #6,
    // used by none, read with the offset taken off: 1003 - 1000 = 3.
    BOOST_TEST(same_point(model.get<Ifc_Cartesian_Point>(4)->coordinates(), 0, 0, 0));
    BOOST_TEST(same_point(model.get<Ifc_Cartesian_Point>(6)->coordinates(), 3, 0, 0));
}

BOOST_AUTO_TEST_CASE(far_locations_are_scaled_down_when_the_setting_asks) {
    // The power of ten depends on the size: 3.5e11 is divided by 1e6 and 1.234e12 by 1e7, so both
    // end between 1e5 and 1e6. The sign is kept, and 9e9 is still near enough to stay as it is.
    BOOST_TEST(correct_far_coordinate(-3.5e11) == -350000.0);
    BOOST_TEST(correct_far_coordinate(9e9) == 9e9);
    BOOST_TEST(std::fabs(correct_far_coordinate(1.234e12) - 123400.0) < 1e-6);
}

BOOST_AUTO_TEST_CASE(placement_records_round_trip_through_the_cache) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCCARTESIANPOINT((1.,2.,3.));\n#2=IFCDIRECTION((0.,0.,1.));\n"
                             "#3=IFCDIRECTION((1.,0.,0.));\n#4=IFCAXIS2PLACEMENT3D(#1,#2,#3);\n"
                             "#5=IFCAXIS2PLACEMENT2D(#1,#3);\n#6=IFCLOCALPLACEMENT($,#4);\n"
                             "#7=IFCAXIS1PLACEMENT(#1,#2);\n#8=IFCVECTOR(#2,-2.5);\n") == 0);
    Ifc_Cartesian_Point point;
    BOOST_TEST(cache_round_trips(*model.by_number(1), point));
    BOOST_TEST(same_point(point.Coordinates, 1, 2, 3));
    Ifc_Direction direction;
    BOOST_TEST(cache_round_trips(*model.by_number(2), direction));
    Ifc_Axis2_Placement3D p3;
    BOOST_TEST(cache_round_trips(*model.by_number(4), p3));
    // References are compared as pointers: the copy must lead to the loaded model's own entities,
    // not to equal ones.
    BOOST_TEST(p3.Location == model.by_number(1));
    BOOST_TEST(p3.RefDirection == model.by_number(3));
    Ifc_Axis2_Placement2D p2;
    BOOST_TEST(cache_round_trips(*model.by_number(5), p2));
    Ifc_Axis1_Placement p1;
    BOOST_TEST(cache_round_trips(*model.by_number(7), p1));
    BOOST_TEST(p1.Axis == nullptr);
    auto* local = model.get<Ifc_Local_Placement>(6);
    OpenGL::Matrix m;
    // Asked for before the record is written, so that the placement has already worked out its
    // matrix.
    local->get_matrix(m);
    Ifc_Local_Placement back;
    BOOST_TEST(cache_round_trips(*local, back));
    BOOST_TEST((back.matrix == local->matrix));
    // This entity is only loaded, not cached; the negative magnitude loses its sign.
    BOOST_TEST(model.get<Ifc_Vector>(8)->Magnitude == 2.5);
}

BOOST_AUTO_TEST_CASE(references_of_the_wrong_type_or_to_nothing_leave_the_attribute_unset) {
    Model_Fixture model;
    // #1 is a direction, so it is refused as a location but accepted as an axis, and #55 does not
    // exist. Neither these nor the self-reference in #3 make the load fail.
    BOOST_REQUIRE(model.load("#1=IFCDIRECTION((0.,0.,1.));\n#2=IFCAXIS2PLACEMENT3D(#1,#1,#55);\n"
                             "#3=IFCLOCALPLACEMENT(#3,#2);\n") == 0);
    auto* placement = model.get<Ifc_Axis2_Placement3D>(2);
    BOOST_REQUIRE(placement != nullptr);
    BOOST_TEST(placement->Location == nullptr);
    BOOST_TEST(placement->Axis == model.by_number(1));
    BOOST_TEST(placement->RefDirection == nullptr);
    OpenGL::Matrix m;
    placement->apply_to_matrix(m);
    BOOST_TEST((m == OpenGL::Matrix()));
    // A placement relative to itself is built without that reference.
    auto* self = model.get<Ifc_Local_Placement>(3);
    BOOST_REQUIRE(self != nullptr);
    // If the link were kept, a walk up the parents would never end.
    BOOST_TEST(self->PlacementRelTo == nullptr);
}

BOOST_AUTO_TEST_CASE(a_long_placement_chain_neither_overflows_nor_recurses_without_end) {
    std::string data = "#1=IFCLOCALPLACEMENT($,$);\n";
    const int depth = 3000;
    for (int i = 2; i <= depth; ++i)
        data += "#" + std::to_string(i) + "=IFCLOCALPLACEMENT(#" + std::to_string(i - 1) + ",$);\n";
    Model_Fixture model;
    BOOST_REQUIRE(model.load(data, "IFC2X3") == 0);
    auto* last = model.get<Ifc_Local_Placement>(depth);
    BOOST_REQUIRE(last != nullptr);
    OpenGL::Matrix m;
    // Asking at the far end makes this one call answer for all 2999 ancestors. None of them moves
    // anything, so the product is the identity.
    last->get_matrix(m);
    BOOST_TEST((m == OpenGL::Matrix()));
}

// A model holds its points and face bounds by the ten thousand: their one-byte members sit in the
// bytes the base leaves after its item kind, and a list is three words.
BOOST_AUTO_TEST_CASE(points_face_bounds_and_lists_take_no_bytes_for_padding) {
    // A one-byte member placed after the vector would enlarge the object by a whole alignment
    // step, not by one byte.
    BOOST_TEST(sizeof(Ifc_Cartesian_Point) == sizeof(Ifc_Representation_Item) + sizeof(OpenGL::Vector3d));
    BOOST_TEST(sizeof(Ifc_Face_Bound) == sizeof(Ifc_Representation_Item) + sizeof(Ifc_Loop*));
    if constexpr (sizeof(void*) == 8) BOOST_TEST(sizeof(Dptr_vct<Ifc_Cartesian_Point*>) == 24u);
}

BOOST_AUTO_TEST_SUITE_END()
