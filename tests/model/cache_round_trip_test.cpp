// Every class of the entity model core writes its cache record, reads it back into
// an empty entity of its class and writes the same bytes again.
#include "model_test_support.h"

#include "model/core/ifc_addresses.h"
#include "model/core/ifc_curves.h"
#include "model/core/ifc_parameterized_profiles.h"
#include "model/core/ifc_placements.h"
#include "model/core/ifc_polyline.h"
#include "model/core/ifc_profiles.h"
#include "model/core/ifc_roots.h"
#include "model/core/ifc_spatial_elements.h"
#include "model/core/ifc_surfaces.h"
#include "model/core/ifc_trimmed_curve.h"
#include "model/core/ifc_type_objects.h"
#include "model/core/ifc_units.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <memory>
#include <ostream>

namespace bdata = boost::unit_test::data;

namespace {

// Records the rows refer to.
const char* shared_records = "#1=IFCCARTESIANPOINT((1.,2.,3.));\n#2=IFCDIRECTION((0.,0.,1.));\n"
                             "#3=IFCDIRECTION((1.,0.,0.));\n#4=IFCAXIS2PLACEMENT3D(#1,#2,#3);\n"
                             "#5=IFCCARTESIANPOINT((0.,0.));\n#6=IFCCARTESIANPOINT((4.,0.));\n"
                             "#7=IFCCARTESIANPOINT((4.,3.));\n#8=IFCPOLYLINE((#5,#6,#7,#5));\n"
                             "#9=IFCAXIS2PLACEMENT2D(#5,#3);\n#10=IFCVECTOR(#3,2.);\n#11=IFCLINE(#1,#10);\n"
                             "#12=IFCCIRCLE(#4,2.);\n#13=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);\n"
                             "#14=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,'P',#8);\n#15=IFCPLANE(#4);\n"
                             "#16=IFCAXIS1PLACEMENT(#1,#2);\n#17=IFCDERIVEDUNITELEMENT(#13,3);\n";

using Make_Empty = Ifc_Node* (*)();
// Each instantiation is an ordinary function whose address fits Make_Empty, so a table row can
// carry a class as a plain value. T needs a default constructor and a conversion from its pointer
// to Ifc_Node*.
template <typename T> Ifc_Node* make() {
    // The caller owns the returned object. The test case puts it straight into a unique_ptr of
    // Ifc_Node, so it is deleted through the base class, which therefore needs a virtual
    // destructor.
    return new T();
}

// Rows are filled by position, so the order of the fields is part of the table's format. Nothing
// ties the three fields together at compile time: the class given to make has to be the one the
// loader creates for the record's keyword, or the written bytes are read by another class's
// reader.
struct Round_Trip_Row {
    const char* name;
    // Holds only the keyword and its arguments, because the test adds the number and the
    // semicolon: IFCDIRECTION((0.,1.,0.)) is loaded as #100=IFCDIRECTION((0.,1.,0.)); on a line of
    // its own. References may only go to #1 to #17, the numbers in shared_records.
    const char* record; // written as #100
    // Called twice for a row, and each call has to give a new, unfilled object.
    Make_Empty empty;
};
// Boost prints the sample of a data-driven case, so the row type has to be streamable for the test
// to compile. Printing the name alone tells which class failed without putting the whole record in
// the report.
std::ostream& operator<<(std::ostream& os, const Round_Trip_Row& row) {
    return os << row.name;
}

// Each element becomes a test case of its own, and the array takes its size from the list, so a
// new class needs just one more row here. Arguments are positional: $ leaves an optional one unset
// and * marks a derived one, and both must stay in place to keep the later arguments aligned. The
// keyword need not match the class name, as with Ifc_Door_Window_Style, which is loaded from
// IFCWINDOWSTYLE.
const Round_Trip_Row rows[] = {
    {"Ifc_Cartesian_Point", "IFCCARTESIANPOINT((5.,6.,7.))", make<Ifc_Cartesian_Point>},
    {"Ifc_Direction", "IFCDIRECTION((0.,1.,0.))", make<Ifc_Direction>},
    {"Ifc_Vector", "IFCVECTOR(#2,3.)", make<Ifc_Vector>},
    {"Ifc_Axis1_Placement", "IFCAXIS1PLACEMENT(#1,#2)", make<Ifc_Axis1_Placement>},
    {"Ifc_Axis2_Placement2D", "IFCAXIS2PLACEMENT2D(#5,#3)", make<Ifc_Axis2_Placement2D>},
    {"Ifc_Axis2_Placement3D", "IFCAXIS2PLACEMENT3D(#1,#2,#3)", make<Ifc_Axis2_Placement3D>},
    {"Ifc_Local_Placement", "IFCLOCALPLACEMENT($,#4)", make<Ifc_Local_Placement>},
    {"Ifc_Unit_Assignment", "IFCUNITASSIGNMENT((#13))", make<Ifc_Unit_Assignment>},
    {"Ifc_SI_Unit", "IFCSIUNIT(*,.AREAUNIT.,$,.SQUARE_METRE.)", make<Ifc_SI_Unit>},
    {"Ifc_Context_Dependent_Unit", "IFCCONTEXTDEPENDENTUNIT(*,.USERDEFINED.,'pcs')",
     make<Ifc_Context_Dependent_Unit>},
    {"Ifc_Conversion_Based_Unit", "IFCCONVERSIONBASEDUNIT(*,.LENGTHUNIT.,'FOOT',$)",
     make<Ifc_Conversion_Based_Unit>},
    {"Ifc_Derived_Unit", "IFCDERIVEDUNIT((#17),.VOLUMEUNIT.,$)", make<Ifc_Derived_Unit>},
    {"Ifc_Derived_Unit_Element", "IFCDERIVEDUNITELEMENT(#13,2)", make<Ifc_Derived_Unit_Element>},
    {"Ifc_Monetary_Unit", "IFCMONETARYUNIT('PLN')", make<Ifc_Monetary_Unit>},
    {"Ifc_Measure_With_Unit", "IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(0.3048),#13)",
     make<Ifc_Measure_With_Unit>},
    {"Ifc_Polyline", "IFCPOLYLINE((#5,#6,#7))", make<Ifc_Polyline>},
    {"Ifc_Line", "IFCLINE(#1,#10)", make<Ifc_Line>},
    {"Ifc_Circle", "IFCCIRCLE(#4,1.5)", make<Ifc_Circle>},
    {"Ifc_Ellipse", "IFCELLIPSE(#4,2.,1.)", make<Ifc_Ellipse>},
    {"Ifc_BSpline_Curve", "IFCBSPLINECURVE(1,(#5,#6),.UNSPECIFIED.,.F.,.F.)", make<Ifc_BSpline_Curve>},
    {"Ifc_Offset_Curve_2D", "IFCOFFSETCURVE2D(#8,1.,.F.)", make<Ifc_Offset_Curve_2D>},
    {"Ifc_Offset_Curve_3D", "IFCOFFSETCURVE3D(#8,1.,.F.,#2)", make<Ifc_Offset_Curve_3D>},
    {"Ifc_Trimmed_Curve",
     "IFCTRIMMEDCURVE(#12,(IFCPARAMETERVALUE(0.)),(IFCPARAMETERVALUE(45.)),.T.,.PARAMETER.)",
     make<Ifc_Trimmed_Curve>},
    {"Ifc_Plane", "IFCPLANE(#4)", make<Ifc_Plane>},
    {"Ifc_Curve_Bounded_Plane", "IFCCURVEBOUNDEDPLANE(#15,#8,())", make<Ifc_Curve_Bounded_Plane>},
    {"Ifc_Surface_Of_Linear_Extrusion", "IFCSURFACEOFLINEAREXTRUSION(#14,#4,#2,2.)",
     make<Ifc_Surface_Of_Linear_Extrusion>},
    {"Ifc_Surface_Of_Revolution", "IFCSURFACEOFREVOLUTION(#14,#4,#16)", make<Ifc_Surface_Of_Revolution>},
    {"Ifc_Arbitrary_Closed_Profile_Def", "IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,'A',#8)",
     make<Ifc_Arbitrary_Closed_Profile_Def>},
    {"Ifc_Arbitrary_Profile_Def_With_Voids", "IFCARBITRARYPROFILEDEFWITHVOIDS(.AREA.,$,#8,(#8))",
     make<Ifc_Arbitrary_Profile_Def_With_Voids>},
    {"Ifc_Arbitrary_Open_Profile_Def", "IFCARBITRARYOPENPROFILEDEF(.CURVE.,$,#8)",
     make<Ifc_Arbitrary_Open_Profile_Def>},
    {"Ifc_Center_Line_Profile_Def", "IFCCENTERLINEPROFILEDEF(.AREA.,$,#8,0.2)",
     make<Ifc_Center_Line_Profile_Def>},
    {"Ifc_Derived_Profile_Def", "IFCDERIVEDPROFILEDEF(.AREA.,$,#14,$,'L')", make<Ifc_Derived_Profile_Def>},
    {"Ifc_Mirrored_Profile_Def", "IFCMIRROREDPROFILEDEF(.AREA.,$,#14,*,$)", make<Ifc_Mirrored_Profile_Def>},
    {"Ifc_Composite_Profile_Def", "IFCCOMPOSITEPROFILEDEF(.AREA.,$,(#14),'C')",
     make<Ifc_Composite_Profile_Def>},
    {"Ifc_Rectangle_Profile_Def", "IFCRECTANGLEPROFILEDEF(.AREA.,$,#9,2.,1.)",
     make<Ifc_Rectangle_Profile_Def>},
    {"Ifc_Rounded_Rectangle_Profile_Def", "IFCROUNDEDRECTANGLEPROFILEDEF(.AREA.,$,#9,2.,1.,0.1)",
     make<Ifc_Rounded_Rectangle_Profile_Def>},
    {"Ifc_Rectangle_Hollow_Profile_Def", "IFCRECTANGLEHOLLOWPROFILEDEF(.AREA.,$,#9,2.,1.,0.1,$,$)",
     make<Ifc_Rectangle_Hollow_Profile_Def>},
    {"Ifc_Trapezium_Profile_Def", "IFCTRAPEZIUMPROFILEDEF(.AREA.,$,$,4.,2.,3.,1.)",
     make<Ifc_Trapezium_Profile_Def>},
    {"Ifc_IShape_Profile_Def_3", "IFCISHAPEPROFILEDEF(.AREA.,$,$,2.,3.,0.1,0.2,0.1)",
     make<Ifc_IShape_Profile_Def_3>},
    {"Ifc_Asymmetric_IShape_Profile_Def_3",
     "IFCASYMMETRICISHAPEPROFILEDEF(.AREA.,$,$,2.,3.,0.1,0.2,$,1.,0.2,$)",
     make<Ifc_Asymmetric_IShape_Profile_Def_3>},
    {"Ifc_LShape_Profile_Def", "IFCLSHAPEPROFILEDEF(.AREA.,$,$,1.,1.,0.1,$,$,$)",
     make<Ifc_LShape_Profile_Def>},
    {"Ifc_UShape_Profile_Def", "IFCUSHAPEPROFILEDEF(.AREA.,$,$,1.,1.,0.1,0.1,$,$,$)",
     make<Ifc_UShape_Profile_Def>},
    {"Ifc_CShape_Profile_Def", "IFCCSHAPEPROFILEDEF(.AREA.,$,$,1.,1.,0.1,0.2,$)",
     make<Ifc_CShape_Profile_Def>},
    {"Ifc_ZShape_Profile_Def", "IFCZSHAPEPROFILEDEF(.AREA.,$,$,1.,1.,0.1,0.1,$,$)",
     make<Ifc_ZShape_Profile_Def>},
    {"Ifc_TShape_Profile_Def", "IFCTSHAPEPROFILEDEF(.AREA.,$,$,1.,1.,0.1,0.1,$,$,$,$,$)",
     make<Ifc_TShape_Profile_Def>},
    {"Ifc_Crane_Rail_FShape_Profile_Def",
     "IFCCRANERAILFSHAPEPROFILEDEF(.AREA.,$,$,1.,1.,0.,0.1,0.,0.1,0.,0.1,0.)",
     make<Ifc_Crane_Rail_FShape_Profile_Def>},
    {"Ifc_Crane_Rail_AShape_Profile_Def",
     "IFCCRANERAILASHAPEPROFILEDEF(.AREA.,$,$,1.,1.,0.,0.5,0.1,0.,0.1,0.,0.1,0.,0.)",
     make<Ifc_Crane_Rail_AShape_Profile_Def>},
    {"Ifc_Circle_Profile_Def", "IFCCIRCLEPROFILEDEF(.AREA.,$,$,1.)", make<Ifc_Circle_Profile_Def>},
    {"Ifc_Circle_Hollow_Profile_Def", "IFCCIRCLEHOLLOWPROFILEDEF(.AREA.,$,$,1.,0.1)",
     make<Ifc_Circle_Hollow_Profile_Def>},
    {"Ifc_Ellipse_Profile_Def", "IFCELLIPSEPROFILEDEF(.AREA.,$,$,1.,0.5)", make<Ifc_Ellipse_Profile_Def>},
    {"Ifc_Type_Object", "IFCTYPEOBJECT('0t',$,'Type','About',$,$)", make<Ifc_Type_Object>},
    {"Ifc_Type_Product", "IFCTYPEPRODUCT('0t',$,'Type',$,$,$,$,'T-1')", make<Ifc_Type_Product>},
    {"Ifc_Element_Type", "IFCELEMENTTYPE('0t',$,'Type',$,$,$,$,'T-1','Kind',.NOTDEFINED.)",
     make<Ifc_Element_Type>},
    {"Ifc_Space_Type", "IFCSPACETYPE('0t',$,'S',$,$,$,$,$,$,.INTERNAL.,'Long')", make<Ifc_Space_Type>},
    {"Ifc_Door_Window_Style", "IFCWINDOWSTYLE('0w',$,'W',$,$,$,$,$,.WOOD.,.SINGLE_PANEL.,.F.,.F.)",
     make<Ifc_Door_Window_Style>},
    {"Ifc_Postal_Address", "IFCPOSTALADDRESS(.OFFICE.,$,$,$,('Line'),$,'Town',$,$,$)",
     make<Ifc_Postal_Address>},
    {"Ifc_Telecom_Address", "IFCTELECOMADDRESS(.HOME.,$,$,('1'),$,$,$,$,$)", make<Ifc_Telecom_Address>},
    {"Ifc_External_Spatial_Element", "IFCEXTERNALSPATIALELEMENT('0e',$,'E',$,$,$,$,'Out',.EXTERNAL.)",
     make<Ifc_External_Spatial_Element>},
    {"Ifc_Space", "IFCSPACE('0s',$,'101','Desc',$,$,$,'Room',.ELEMENT.,.INTERNAL.,$)", make<Ifc_Space>},
    {"Ifc_Spatial_Zone", "IFCSPATIALZONE('0z',$,'Z',$,$,$,$,'Zone',.USERDEFINED.)", make<Ifc_Spatial_Zone>},
};

} // namespace

BOOST_AUTO_TEST_SUITE(cache_round_trip)

BOOST_DATA_TEST_CASE(class_record_round_trips_byte_for_byte, bdata::make(rows), row) {
    Model_Fixture model;
    // The shared records come first and end at #17, so #100 cannot clash with them. A load result
    // other than 0 ends this row's case here, while the other rows still run.
    BOOST_REQUIRE(model.load(std::string(shared_records) + "#100=" + row.record + ";\n") == 0);
    Ifc_Node* entity = model.by_number(100);
    BOOST_REQUIRE(entity != nullptr);
    // Building comes before the first write, so the round trip and the later cache_bytes call both
    // see the entity in its built state. The two casts are independent, and a class that is
    // neither kind, for which both give null, goes on as it was loaded.
    if (auto* item = dynamic_cast<Ifc_Representation_Item*>(entity)) item->build_geometry();
    if (auto* profile = dynamic_cast<Ifc_Profile_Def*>(entity)) profile->build_outline();
    std::unique_ptr<Ifc_Node> empty(row.empty());
    BOOST_TEST(cache_round_trips(*entity, *empty));
    // Has to follow the round trip: this object was made without any id, so a match shows that the
    // id travelled through the record.
    BOOST_TEST(empty->id == entity->id);
    // Every level's block is read: nothing of the record is left over for another entity.
    const std::vector<uint8_t> bytes = cache_bytes(*entity);
    KvBuff record;
    KvBuff scratch;
    // The buffer gets a pointer into bytes, which is declared earlier and not changed again, so
    // the pointer stays valid for the whole read.
    record.attach(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // A second empty object is needed because the first was already filled by the round trip, and
    // reading over it would not start from a blank state.
    std::unique_ptr<Ifc_Node> again(row.empty());
    again->read_cache(record, scratch);
    // Catches what comparing bytes can miss: if a reader skipped the last 4 bytes of a 40-byte
    // record and the skipped field held its default value, the second write could still match, but
    // 4 bytes would remain here.
    BOOST_TEST(record.remaining() == 0u);
}

BOOST_AUTO_TEST_SUITE_END()
