// Reference cycles, references to nothing and references of the wrong type in a
// file: every entity is built, without the reference that cannot be had.
#include "model_test_support.h"

#include "model/core/ifc_curves.h"
#include "model/core/ifc_parameterized_profiles.h"
#include "model/core/ifc_placements.h"
#include "model/core/ifc_polyline.h"
#include "model/core/ifc_profiles.h"
#include "model/core/ifc_trimmed_curve.h"

#include "geometry/tessellation.h"
#include "step/step_id_map.h"

#include <boost/test/unit_test.hpp>

#include <string>
#include <vector>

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
    // Cut where they close, the curves are no longer endless, but what is left of them is not the
    // file's curve: they are not built, and their items' builds fail saying why.
    BOOST_TEST(trimmed->in_reference_cycle);
    BOOST_CHECK_THROW(trimmed->build_mesh(), OpenGL::Tess_Limit_Error);
    BOOST_TEST(trimmed->point_count() == 0);
    auto* offset = model.get<Ifc_Offset_Curve_2D>(2);
    BOOST_REQUIRE(offset != nullptr);
    BOOST_TEST(offset->point_count() == 0);
    BOOST_TEST(offset->in_reference_cycle);
    BOOST_CHECK_THROW(offset->build_mesh(), OpenGL::Tess_Limit_Error);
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

// A chain of placements as deep as a file likes (each record naming one before it, so that the
// chain is built whole), each with its own relative placement and point, is renumbered without
// running out the stack, in the order nested calls give: each placement's relative placement (its
// point first), then the placement it lies in, then itself.
BOOST_AUTO_TEST_CASE(a_chain_of_100000_placements_is_renumbered_in_the_order_of_nested_calls) {
    constexpr int levels = 100000;
    // Placement i is #(2 * levels + i), in placement i - 1; its axes #(levels + i), their point #i.
    std::string data;
    for (int i = 1; i <= levels; ++i) {
        const std::string axes = "#" + std::to_string(levels + i);
        data += "#" + std::to_string(i) + "=IFCCARTESIANPOINT((0.,0.," + std::to_string(i) + ".));\n" + axes +
                "=IFCAXIS2PLACEMENT3D(#" + std::to_string(i) + ",$,$);\n";
    }
    for (int i = 1; i <= levels; ++i)
        data += "#" + std::to_string(2 * levels + i) + "=IFCLOCALPLACEMENT(" +
                (i > 1 ? "#" + std::to_string(2 * levels + i - 1) : "$") + ",#" + std::to_string(levels + i) +
                ");\n";
    Model_Fixture model;
    BOOST_REQUIRE(model.load(data, "IFC2X3") == 0);
    // The entities by their numbers in the file, found in one pass over the records.
    std::vector<Ifc_Node*> by_number(3 * levels + 1, nullptr);
    for (Step_Entity* r : model.records.items())
        if (r != nullptr && r->number < by_number.size())
            by_number[r->number] = entity_by_id(static_cast<int32_t>(r->id));
    std::vector<Ifc_Local_Placement*> placements;
    std::vector<Ifc_Node*> axes, points;
    for (int i = 1; i <= levels; ++i) {
        placements.push_back(dynamic_cast<Ifc_Local_Placement*>(by_number[2 * levels + i]));
        axes.push_back(dynamic_cast<Ifc_Axis2_Placement3D*>(by_number[levels + i]));
        points.push_back(dynamic_cast<Ifc_Cartesian_Point*>(by_number[i]));
        BOOST_REQUIRE(placements.back() != nullptr);
        BOOST_REQUIRE(axes.back() != nullptr);
        BOOST_REQUIRE(points.back() != nullptr);
    }
    BOOST_REQUIRE(placements.back()->PlacementRelTo == placements[levels - 2]);
    reset_step_id_map();
    Ifc_Entity_Table target;
    placements.back()->renumber(target, model.entities);
    int wrong = 0;
    for (int i = 0; i < levels; ++i) {
        const int from_outside = levels - 1 - i;
        wrong += points[i]->id != 2 * from_outside + 1 || axes[i]->id != 2 * from_outside + 2 ||
                 placements[i]->id != 2 * levels + 1 + i;
    }
    BOOST_TEST(wrong == 0);
    BOOST_TEST(points.front()->id == 2 * levels - 1);
    BOOST_TEST(placements.back()->id == 3 * levels);
    for (int32_t id = 1; id <= 3 * levels; ++id)
        if (Ifc_Node* moved = target.take(id)) model.entities.set_at(id, moved);
}

BOOST_AUTO_TEST_SUITE_END()
