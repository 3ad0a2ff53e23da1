// Reference cycles, references to nothing and references of the wrong type in a
// file: every entity is built, without the reference that cannot be had.
#include "model_test_support.h"

#include "model/core/ifc_curves.h"
#include "model/core/ifc_parameterized_profiles.h"
#include "model/core/ifc_placements.h"
#include "model/core/ifc_polyline.h"
#include "model/core/ifc_profiles.h"
#include "model/core/ifc_trimmed_curve.h"

#include "step/step_id_map.h"

#include <boost/test/unit_test.hpp>

BOOST_AUTO_TEST_SUITE(hostile_references)

BOOST_AUTO_TEST_CASE(placement_cycle_is_cut_where_it_closes) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCLOCALPLACEMENT(#2,$);\n#2=IFCLOCALPLACEMENT(#3,$);\n"
                             "#3=IFCLOCALPLACEMENT(#1,$);\n",
                             "IFC2X3") == 0);
    auto* first = model.get<Ifc_Local_Placement>(1);
    auto* second = model.get<Ifc_Local_Placement>(2);
    auto* third = model.get<Ifc_Local_Placement>(3);
    BOOST_REQUIRE(first != nullptr);
    BOOST_REQUIRE(second != nullptr);
    BOOST_REQUIRE(third != nullptr);
    BOOST_TEST(first->PlacementRelTo == second);
    BOOST_TEST(second->PlacementRelTo == third);
    BOOST_TEST(third->PlacementRelTo == nullptr);
    OpenGL::Matrix m;
    first->get_matrix(m);
    BOOST_TEST((m == OpenGL::Matrix()));
    reset_step_id_map();
    Ifc_Entity_Table target;
    first->renumber(target, model.entities);
    BOOST_TEST(third->id == 1);
    BOOST_TEST(first->id == 3);
    for (int32_t id = 1; id <= 3; ++id)
        model.entities.set_at(id, target.take(id));
}

BOOST_AUTO_TEST_CASE(curves_and_profiles_that_refer_to_themselves) {
    Model_Fixture model;
    BOOST_REQUIRE(
        model.load("#1=IFCTRIMMEDCURVE(#1,(IFCPARAMETERVALUE(0.)),(IFCPARAMETERVALUE(1.)),.T.,"
                   ".PARAMETER.);\n#2=IFCOFFSETCURVE2D(#3,1.,.F.);\n#3=IFCOFFSETCURVE2D(#2,1.,.F.);\n"
                   "#4=IFCCOMPOSITEPROFILEDEF(.AREA.,$,(#4,#5),$);\n"
                   "#5=IFCDERIVEDPROFILEDEF(.AREA.,$,#5,$,$);\n"
                   "#6=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#6);\n") == 0);
    auto* trimmed = model.get<Ifc_Trimmed_Curve>(1);
    BOOST_REQUIRE(trimmed != nullptr);
    BOOST_TEST(trimmed->BasisCurve == nullptr);
    trimmed->build_mesh();
    BOOST_TEST(trimmed->point_count() == 0);
    auto* offset = model.get<Ifc_Offset_Curve_2D>(2);
    BOOST_REQUIRE(offset != nullptr);
    BOOST_TEST(offset->point_count() == 0);
    offset->build_mesh();
    auto* composite = model.get<Ifc_Composite_Profile_Def>(4);
    BOOST_REQUIRE(composite != nullptr);
    BOOST_TEST(composite->sub_profile_count() == 1);
    composite->build_outline();
    BOOST_TEST(model.get<Ifc_Derived_Profile_Def>(5)->ParentProfile == nullptr);
    BOOST_TEST(model.get<Ifc_Arbitrary_Closed_Profile_Def>(6)->OuterCurve == nullptr);
}

BOOST_AUTO_TEST_CASE(references_to_missing_records_and_other_kinds_read_as_neutral_values) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCPOLYLINE((#50,#51));\n#2=IFCLINE('text',5.);\n"
                             "#3=IFCRECTANGLEPROFILEDEF(.AREA.,$,#1,'x',$);\n"
                             "#4=IFCCIRCLE(#3,$);\n") == 0);
    BOOST_TEST(model.get<Ifc_Polyline>(1)->point_count() == 0);
    auto* line = model.get<Ifc_Line>(2);
    BOOST_TEST(line->Pnt == nullptr);
    BOOST_TEST(line->end_parameter() == 0.0);
    auto* rectangle = model.get<Ifc_Rectangle_Profile_Def>(3);
    BOOST_TEST(rectangle->Position == nullptr);
    rectangle->build_outline();
    BOOST_TEST(rectangle->area() == 0.0);
    auto* circle = model.get<Ifc_Circle>(4);
    BOOST_TEST(circle->Position == nullptr);
    BOOST_TEST(circle->Radius == 0.0);
}

BOOST_AUTO_TEST_CASE(deep_nesting_of_new_references_is_bounded) {
    // Each record refers to the next one, so every entity is made while the one
    // before it is still being built.
    std::string data;
    const int depth = 2 * max_reference_depth;
    for (int i = 1; i < depth; ++i)
        data += "#" + std::to_string(i) + "=IFCLOCALPLACEMENT(#" + std::to_string(i + 1) + ",$);\n";
    data += "#" + std::to_string(depth) + "=IFCLOCALPLACEMENT($,$);\n";
    Model_Fixture model;
    BOOST_REQUIRE(model.load(data, "IFC2X3") == 0);
    int built = 0;
    for (int i = 1; i <= depth; ++i)
        built += model.get<Ifc_Local_Placement>(i) != nullptr;
    BOOST_TEST(built == depth);
    OpenGL::Matrix m;
    model.get<Ifc_Local_Placement>(1)->get_matrix(m);
    BOOST_TEST((m == OpenGL::Matrix()));
}

BOOST_AUTO_TEST_SUITE_END()
