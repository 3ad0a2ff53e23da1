// The creator tables by STEP type code. They cover the classes built so far; a
// code without a class has both creators null. TODO(issue 7): replaced by the
// generated table of every supported type code.
#include "model/ifc_entity_registry.h"

#include "model/ifc_addresses.h"
#include "model/ifc_curves.h"
#include "model/ifc_parameterized_profiles.h"
#include "model/ifc_placements.h"
#include "model/ifc_polyline.h"
#include "model/ifc_profiles.h"
#include "model/ifc_spatial_elements.h"
#include "model/ifc_surfaces.h"
#include "model/ifc_trimmed_curve.h"
#include "model/ifc_type_objects.h"
#include "model/ifc_units.h"

#include "step/generated/ifc_entity_types.h"
#include "step/step_entity.h"

#include <array>

namespace {

// Wraps a constructor call in a plain function, because a constructor has no address to put in a
// table. T needs a constructor taking a Step_Entity and must convert to Ifc_Node. The object comes
// from new and nothing here keeps or deletes it, so it passes to whoever calls the creator.
template <typename T> Ifc_Node* from_record(const Step_Entity& record) {
    return new T(record);
}
// Needs a default constructor. The template is instantiated only for classes whose row names it,
// so a class without one can still be listed with nullptr in this column.
template <typename T> Ifc_Node* empty() {
    return new T();
}

// One row ties a type code to its two creators, and either may be null: IfcLine can only be made
// from a record, IfcCurve only empty. Row order does not matter, because the table is indexed by
// code. Several codes may share a class, as IfcDoorStyle and IfcWindowStyle do with
// Ifc_Door_Window_Style.
struct Creator_Row {
    // Used as an array index without a check when the table is filled, so it must lie from 0 to
    // ifc_type_count - 1. A larger or negative code would write outside the array.
    int type_code;
    Record_Creator from_record;
    Empty_Creator empty;
};

// Empty creators exist for the classes whose records the model cache keeps.
const Creator_Row creator_rows[] = {
    {IfcCartesianPoint, from_record<Ifc_Cartesian_Point>, empty<Ifc_Cartesian_Point>},
    {IfcDirection, from_record<Ifc_Direction>, empty<Ifc_Direction>},
    {IfcVector, from_record<Ifc_Vector>, nullptr},
    {IfcAxis1Placement, from_record<Ifc_Axis1_Placement>, empty<Ifc_Axis1_Placement>},
    {IfcAxis2Placement2D, from_record<Ifc_Axis2_Placement2D>, empty<Ifc_Axis2_Placement2D>},
    {IfcAxis2Placement3D, from_record<Ifc_Axis2_Placement3D>, empty<Ifc_Axis2_Placement3D>},
    {IfcLocalPlacement, from_record<Ifc_Local_Placement>, empty<Ifc_Local_Placement>},
    {IfcUnitAssignment, from_record<Ifc_Unit_Assignment>, empty<Ifc_Unit_Assignment>},
    {IfcSIUnit, from_record<Ifc_SI_Unit>, empty<Ifc_SI_Unit>},
    {IfcContextDependentUnit, from_record<Ifc_Context_Dependent_Unit>, empty<Ifc_Context_Dependent_Unit>},
    {IfcConversionBasedUnit, from_record<Ifc_Conversion_Based_Unit>, empty<Ifc_Conversion_Based_Unit>},
    {IfcDerivedUnit, from_record<Ifc_Derived_Unit>, empty<Ifc_Derived_Unit>},
    {IfcDerivedUnitElement, from_record<Ifc_Derived_Unit_Element>, empty<Ifc_Derived_Unit_Element>},
    {IfcMonetaryUnit, from_record<Ifc_Monetary_Unit>, empty<Ifc_Monetary_Unit>},
    {IfcMeasureWithUnit, from_record<Ifc_Measure_With_Unit>, empty<Ifc_Measure_With_Unit>},
    {IfcGeometricRepresentationItem, nullptr, empty<Ifc_Geometric_Representation_Item>},
    {IfcCurve, nullptr, empty<Ifc_Curve>},
    {IfcLine, from_record<Ifc_Line>, nullptr},
    {IfcCircle, from_record<Ifc_Circle>, nullptr},
    {IfcEllipse, from_record<Ifc_Ellipse>, nullptr},
    {IfcBSplineCurve, from_record<Ifc_BSpline_Curve>, nullptr},
    {IfcOffsetCurve2D, from_record<Ifc_Offset_Curve_2D>, nullptr},
    {IfcOffsetCurve3D, from_record<Ifc_Offset_Curve_3D>, nullptr},
    {IfcPolyline, from_record<Ifc_Polyline>, nullptr},
    {IfcTrimmedCurve, from_record<Ifc_Trimmed_Curve>, nullptr},
    {IfcArbitraryClosedProfileDef, from_record<Ifc_Arbitrary_Closed_Profile_Def>, nullptr},
    {IfcArbitraryOpenProfileDef, from_record<Ifc_Arbitrary_Open_Profile_Def>, nullptr},
    {IfcArbitraryProfileDefWithVoids, from_record<Ifc_Arbitrary_Profile_Def_With_Voids>, nullptr},
    {IfcCenterLineProfileDef, from_record<Ifc_Center_Line_Profile_Def>, nullptr},
    {IfcDerivedProfileDef, from_record<Ifc_Derived_Profile_Def>, nullptr},
    {IfcMirroredProfileDef, from_record<Ifc_Mirrored_Profile_Def>, nullptr},
    {IfcCompositeProfileDef, from_record<Ifc_Composite_Profile_Def>, nullptr},
    {IfcRectangleProfileDef, from_record<Ifc_Rectangle_Profile_Def>, nullptr},
    {IfcRoundedRectangleProfileDef, from_record<Ifc_Rounded_Rectangle_Profile_Def>, nullptr},
    {IfcRectangleHollowProfileDef, from_record<Ifc_Rectangle_Hollow_Profile_Def>, nullptr},
    {IfcTrapeziumProfileDef, from_record<Ifc_Trapezium_Profile_Def>, nullptr},
    // TODO(issue 6): the IFC4 I shapes for schemas after IFC2X3; until then the
    // IFC2X3 classes read the attributes the two forms share.
    {IfcIShapeProfileDef, from_record<Ifc_IShape_Profile_Def_3>, nullptr},
    {IfcAsymmetricIShapeProfileDef, from_record<Ifc_Asymmetric_IShape_Profile_Def_3>, nullptr},
    {IfcLShapeProfileDef, from_record<Ifc_LShape_Profile_Def>, nullptr},
    {IfcUShapeProfileDef, from_record<Ifc_UShape_Profile_Def>, nullptr},
    {IfcCShapeProfileDef, from_record<Ifc_CShape_Profile_Def>, nullptr},
    {IfcZShapeProfileDef, from_record<Ifc_ZShape_Profile_Def>, nullptr},
    {IfcTShapeProfileDef, from_record<Ifc_TShape_Profile_Def>, nullptr},
    {IfcCraneRailFShapeProfileDef, from_record<Ifc_Crane_Rail_FShape_Profile_Def>, nullptr},
    {IfcCraneRailAShapeProfileDef, from_record<Ifc_Crane_Rail_AShape_Profile_Def>, nullptr},
    {IfcCircleProfileDef, from_record<Ifc_Circle_Profile_Def>, nullptr},
    {IfcCircleHollowProfileDef, from_record<Ifc_Circle_Hollow_Profile_Def>, nullptr},
    {IfcEllipseProfileDef, from_record<Ifc_Ellipse_Profile_Def>, nullptr},
    {IfcPlane, from_record<Ifc_Plane>, nullptr},
    {IfcCurveBoundedPlane, from_record<Ifc_Curve_Bounded_Plane>, nullptr},
    {IfcSurfaceOfLinearExtrusion, from_record<Ifc_Surface_Of_Linear_Extrusion>, nullptr},
    {IfcSurfaceOfRevolution, from_record<Ifc_Surface_Of_Revolution>, nullptr},
    {IfcPostalAddress, from_record<Ifc_Postal_Address>, nullptr},
    {IfcTelecomAddress, from_record<Ifc_Telecom_Address>, nullptr},
    {IfcTypeObject, from_record<Ifc_Type_Object>, empty<Ifc_Type_Object>},
    {IfcTypeProduct, from_record<Ifc_Type_Product>, empty<Ifc_Type_Product>},
    {IfcElementType, from_record<Ifc_Element_Type>, empty<Ifc_Element_Type>},
    {IfcFurnitureType, from_record<Ifc_Element_Type>, empty<Ifc_Element_Type>},
    {IfcSpaceType, from_record<Ifc_Space_Type>, empty<Ifc_Space_Type>},
    {IfcDoorStyle, from_record<Ifc_Door_Window_Style>, empty<Ifc_Door_Window_Style>},
    {IfcWindowStyle, from_record<Ifc_Door_Window_Style>, empty<Ifc_Door_Window_Style>},
    {IfcSpatialElement, from_record<Ifc_Spatial_Element>, empty<Ifc_Spatial_Element>},
    {IfcExternalSpatialElement, from_record<Ifc_External_Spatial_Element>,
     empty<Ifc_External_Spatial_Element>},
    {IfcSpatialStructureElement, from_record<Ifc_Spatial_Structure_Element>,
     empty<Ifc_Spatial_Structure_Element>},
    {IfcFacilityPart, from_record<Ifc_Facility_Part>, empty<Ifc_Facility_Part>},
    {IfcSpace, from_record<Ifc_Space>, empty<Ifc_Space>},
    {IfcSpatialZone, from_record<Ifc_Spatial_Zone>, empty<Ifc_Spatial_Zone>},
};

// Spreads the short row list over an array with a slot for every type code, so a lookup is one
// index operation instead of a search through the rows.
const std::array<Entity_Creators, ifc_type_count>& creator_table() {
    // A local static is initialised once, on the first call, and the language makes other threads
    // wait for that to finish. Afterwards the table is only read, so lookups need no lock. Filling
    // it inside a lambda lets the table itself be const.
    static const std::array<Entity_Creators, ifc_type_count> table = [] {
        // The braces value-initialise every slot first, so codes that no row mentions end up with
        // null creators rather than indeterminate pointers.
        std::array<Entity_Creators, ifc_type_count> t{};
        // If two rows carried the same code, the later one would silently replace the earlier, so
        // a new class for a listed code should change the existing row.
        for (const Creator_Row& row : creator_rows)
            t[row.type_code] = Entity_Creators{row.from_record, row.empty};
        return t;
    }();
    return table;
}

} // namespace

// A caller must test the particular creator it wants before calling it, as one can be null while
// the other is set: for IfcGeometricRepresentationItem from_record is null and empty is not. The
// pair is returned by value, so changing it does not affect the table.
Entity_Creators entity_creators(int type_code) {
    // Codes outside the table get the same answer as codes without a class, so callers have one
    // case to handle. Both -1 and ifc_type_count end here. The test comes before the cast below,
    // which would turn -1 into a huge index.
    if (type_code < 0 || type_code >= ifc_type_count) return Entity_Creators{nullptr, nullptr};
    return creator_table()[static_cast<std::size_t>(type_code)];
}
