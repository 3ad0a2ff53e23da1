// Angles in the file's plane angle unit, degrees or radians: a quarter turn revolved and a
// quarter circle trimmed by its parameters give the same shape in either unit, whether the
// project (which assigns the unit) is written before the geometry or after it, and two files in
// different angle units opened together each keep their own.
#include "property_test_support.h"
#include "trees_test_support.h"

#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "step/generated/ifc_entity_types.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

using trees_test::nodes_of_type;
using trees_test::queue_file;
using trees_test::Scratch_Folder;
namespace bdata = boost::unit_test::data;

namespace {

struct Angle_Unit {
    const char* name;
    const char* assignment; // the records of the plane angle unit, #8 the unit
    const char* quarter;    // a quarter turn in the unit
};

const Angle_Unit plane_angle_units[] = {
    {"degree",
     "#80=IFCSIUNIT(*,.PLANEANGLEUNIT.,$,.RADIAN.);\n#81=IFCDIMENSIONALEXPONENTS(0,0,0,0,0,0,0);\n"
     "#82=IFCMEASUREWITHUNIT(IFCPLANEANGLEMEASURE(0.017453292519943295),#80);\n"
     "#8=IFCCONVERSIONBASEDUNIT(#81,.PLANEANGLEUNIT.,'DEGREE',#82);\n",
     "90."},
    {"radian", "#8=IFCSIUNIT(*,.PLANEANGLEUNIT.,$,.RADIAN.);\n", "1.5707963267948966"},
};

std::ostream& operator<<(std::ostream& out, const Angle_Unit& unit) {
    return out << unit.name;
}

enum class Project_At { first, last };

std::ostream& operator<<(std::ostream& out, Project_At at) {
    return out << (at == Project_At::first ? "project first" : "project last");
}

const Project_At project_places[] = {Project_At::first, Project_At::last};

// The shapes, in metres, with the box each gives worked out by hand.
struct Shape_Case {
    const char* name;
    const char* records; // the shape's records, #40 its IfcProductDefinitionShape; #4 is z
    // The box: x and y as they stand; z by its extent alone (a revolution's sense aside).
    double x0, x1, y0, y1, z_extent;
};

std::ostream& operator<<(std::ostream& out, const Shape_Case& c) {
    return out << c.name;
}

// QUARTER stands for a quarter turn in the file's unit.
const Shape_Case shape_cases[] = {
    // A 1 x 1 square at x 1..2, y 0..1 turned a quarter about the y axis: x from 0 to 2, y 0..1,
    // 2 deep. A full turn (90 taken as radians) spans x -2..2; 1.57 taken as degrees hardly moves.
    {"a square revolved a quarter turn",
     "#30=IFCCARTESIANPOINT((1.5,0.5));\n#31=IFCAXIS2PLACEMENT2D(#30,$);\n"
     "#32=IFCRECTANGLEPROFILEDEF(.AREA.,$,#31,1.,1.);\n#33=IFCDIRECTION((0.,1.,0.));\n"
     "#34=IFCAXIS1PLACEMENT(#2,#33);\n#35=IFCREVOLVEDAREASOLID(#32,$,#34,QUARTER);\n"
     "#36=IFCSHAPEREPRESENTATION(#5,'Body','SweptSolid',(#35));\n#40=IFCPRODUCTDEFINITIONSHAPE($,$,(#36));\n",
     0, 2, 0, 1, 2},
    // A quarter of a circle of radius 2 about the origin, bounded by its radii along x and y,
    // its arc trimmed at the parameters 0 and a quarter turn, extruded 1 high.
    {"a quarter circle trimmed by its parameters",
     "#30=IFCCARTESIANPOINT((2.,0.));\n#31=IFCCARTESIANPOINT((0.,2.));\n#29=IFCCARTESIANPOINT((0.,0.));\n"
     "#32=IFCPOLYLINE((#29,#30));\n#33=IFCPOLYLINE((#31,#29));\n#34=IFCAXIS2PLACEMENT2D(#29,$);\n"
     "#35=IFCCIRCLE(#34,2.);\n"
     "#36=IFCTRIMMEDCURVE(#35,(IFCPARAMETERVALUE(0.)),(IFCPARAMETERVALUE(QUARTER)),.T.,.PARAMETER.);\n"
     "#37=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#32);\n#38=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#36)"
     ";\n"
     "#39=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#33);\n#41=IFCCOMPOSITECURVE((#37,#38,#39),.F.);\n"
     "#42=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#41);\n#43=IFCEXTRUDEDAREASOLID(#42,$,#4,1.);\n"
     "#44=IFCSHAPEREPRESENTATION(#5,'Body','SweptSolid',(#43));\n#40=IFCPRODUCTDEFINITIONSHAPE($,$,(#44));\n",
     0, 2, 0, 2, 1},
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string model_text(const Shape_Case& shape, const Angle_Unit& unit, Project_At at) {
    const std::string project = "#10=IFCPROJECT('0An0000000000000Project',$,'Angles',$,$,$,$,(#1),#7);\n";
    std::string t = "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('ViewDefinition [CoordinationView]'),'2;1');\n"
                    "FILE_NAME('a.ifc','2027-01-01T00:00:00',('t'),('t'),'','t','');\n"
                    "FILE_SCHEMA(('IFC4'));\nENDSEC;\nDATA;\n";
    if (at == Project_At::first) t += project;
    t += "#1=IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,1.E-05,#3,$);\n"
         "#2=IFCCARTESIANPOINT((0.,0.,0.));\n#3=IFCAXIS2PLACEMENT3D(#2,$,$);\n"
         "#4=IFCDIRECTION((0.,0.,1.));\n"
         "#5=IFCGEOMETRICREPRESENTATIONSUBCONTEXT('Body','Model',*,*,*,*,#1,$,.MODEL_VIEW.,$);\n"
         "#6=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n";
    t += replaced(shape.records, "QUARTER", unit.quarter);
    t += "#11=IFCLOCALPLACEMENT($,#3);\n"
         "#12=IFCSITE('0An00000000000000000Site',$,'Site',$,$,#11,$,$,.ELEMENT.,$,$,$,$,$);\n"
         "#13=IFCLOCALPLACEMENT(#11,#3);\n"
         "#14=IFCBUILDING('0An0000000000000Building',$,'Building',$,$,#13,$,$,.ELEMENT.,$,$,$);\n"
         "#15=IFCLOCALPLACEMENT(#13,#3);\n"
         "#16=IFCBUILDINGSTOREY('0An00000000000000Storey',$,'Level 1',$,$,#15,$,$,.ELEMENT.,0.);\n"
         "#17=IFCRELAGGREGATES('0An000000000000000Agg1',$,$,$,#10,(#12));\n"
         "#18=IFCRELAGGREGATES('0An000000000000000Agg2',$,$,$,#12,(#14));\n"
         "#19=IFCRELAGGREGATES('0An000000000000000Agg3',$,$,$,#14,(#16));\n"
         "#20=IFCLOCALPLACEMENT(#15,#3);\n"
         "#21=IFCBUILDINGELEMENTPROXY('0An00000000000000Shape1',$,'Shape',$,$,#20,#40,$,.ELEMENT.);\n"
         "#22=IFCRELCONTAINEDINSPATIALSTRUCTURE('0An0000000000000Contain',$,$,$,(#21),#16);\n";
    t += unit.assignment;
    t += "#7=IFCUNITASSIGNMENT((#6,#8));\n";
    if (at == Project_At::last) t += project;
    return t + "ENDSEC;\nEND-ISO-10303-21;\n";
}

void check_shape_box(Ifc_Product& product, const Shape_Case& shape) {
    OpenGL::Vector3d lo, hi;
    BOOST_TEST_REQUIRE(product.get_mesh_bounds(lo, hi));
    lo = lo + global_model_offset;
    hi = hi + global_model_offset;
    const double tolerance = 1e-6;
    BOOST_TEST(std::fabs(lo.x - shape.x0) <= tolerance, "x from " << lo.x << " to " << hi.x);
    BOOST_TEST(std::fabs(hi.x - shape.x1) <= tolerance, "x from " << lo.x << " to " << hi.x);
    BOOST_TEST(std::fabs(lo.y - shape.y0) <= tolerance, "y from " << lo.y << " to " << hi.y);
    BOOST_TEST(std::fabs(hi.y - shape.y1) <= tolerance, "y from " << lo.y << " to " << hi.y);
    BOOST_TEST(std::fabs((hi.z - lo.z) - shape.z_extent) <= tolerance, "z from " << lo.z << " to " << hi.z);
}

} // namespace

BOOST_AUTO_TEST_SUITE(angle_units)

BOOST_DATA_TEST_CASE(a_quarter_turn_is_a_quarter_turn_in_either_unit,
                     bdata::make(shape_cases) * bdata::make(plane_angle_units) * bdata::make(project_places),
                     shape, unit, at) {
    Text_Model model;
    BOOST_TEST_REQUIRE(model.load(model_text(shape, unit, at)) == model_load_ok);
    Ifc_Tree_Node* node = model.node_named(u"Shape");
    BOOST_TEST_REQUIRE(node != nullptr);
    BOOST_TEST_REQUIRE(node->get_product() != nullptr);
    check_shape_box(*node->get_product(), shape);
}

BOOST_DATA_TEST_CASE(two_files_in_different_angle_units_keep_their_own, bdata::make(shape_cases), shape) {
    Scratch_Folder folder("angle_units_two");
    const std::string first =
        folder.write("degrees.ifc", model_text(shape, plane_angle_units[0], Project_At::first));
    const std::string second =
        folder.write("radians.ifc", model_text(shape, plane_angle_units[1], Project_At::first));
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Ifc_Tree model;
    Ifc_File_Tree pending;
    queue_file(pending, first);
    queue_file(pending, second);
    BOOST_TEST_REQUIRE(load_files(model, pending, Model_Load_Options{}).loaded == 2u);
    int seen = 0;
    for (Ifc_Tree_Node* node : nodes_of_type(model, IfcBuildingElementProxy))
        if (Ifc_Product* p = node->get_product()) {
            ++seen;
            check_shape_box(*p, shape);
        }
    BOOST_TEST(seen == 2);
}

BOOST_AUTO_TEST_SUITE_END()
