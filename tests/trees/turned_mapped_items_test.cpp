// One representation map placed by 360 objects, each turned a degree more than the one before and
// each through an operator of a cycle that scales, scales unevenly and mirrors, in metres,
// millimetres and feet: every object's box is the map's box placed at its origin, then under its
// operator and placement, worked out here in metres from the numbers the file was written with.
#include "length_unit_files.h"
#include "trees_test_support.h"

#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "step/generated/ifc_entity_types.h"
#include "trees/model_file_loading.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

using trees_test::Length_Unit;
using trees_test::Loaded_File;
using trees_test::nodes_of_type;
using trees_test::Scratch_Folder;
using trees_test::step_real;
namespace bdata = boost::unit_test::data;

namespace {

constexpr int objects = 360;

const std::vector<Length_Unit> length_units = trees_test::metre_millimetre_foot(7);

// The operators of the cycle: the record's class and its arguments after the origin, and the
// linear map it makes (columns: where x, y and z go).
struct Operator_Row {
    const char* kind;
    const char* axes;  // Axis1, Axis2 before the origin
    const char* after; // Scale, Axis3 (and Scale2, Scale3) after it
    double columns[3][3];
};

const Operator_Row operators[] = {
    {"IFCCARTESIANTRANSFORMATIONOPERATOR3D", "$,$", "1.,$", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
    {"IFCCARTESIANTRANSFORMATIONOPERATOR3D", "$,$", "2.,$", {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}},
    {"IFCCARTESIANTRANSFORMATIONOPERATOR3DNONUNIFORM",
     "$,$",
     "1.,$,2.,3.",
     {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}}},
    // Axis2 along -y: mirrored in y.
    {"IFCCARTESIANTRANSFORMATIONOPERATOR3DNONUNIFORM",
     "#12,#13",
     "1.,#14,1.,1.",
     {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}},
    // A quarter turn about z given by unnormalised axes, and z mirrored and halved.
    {"IFCCARTESIANTRANSFORMATIONOPERATOR3DNONUNIFORM",
     "#15,#16",
     "1.,#17,1.,0.5",
     {{0, 1, 0}, {-1, 0, 0}, {0, 0, -0.5}}},
};

double turn_of(int k) {
    return k * std::acos(-1.0) / 180;
}

// The map: a box of 2 x 1 x 1 m with a corner at its origin, the map's origin at (0.25, 0.75, 0.1) m
// turned a quarter about z, the operator's origin at (0.5, 0, 0) m, each object at (3 k, 0, 0) m in
// the storey turned k degrees.
std::string model_text(const Length_Unit& unit) {
    const auto len = [&](double metres) { return step_real(metres / unit.metres); };
    std::string t = "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('ViewDefinition [CoordinationView]'),'2;1');\n"
                    "FILE_NAME('m.ifc','2027-01-01T00:00:00',('t'),('t'),'','t','');\n"
                    "FILE_SCHEMA(('IFC4'));\nENDSEC;\nDATA;\n"
                    "#1=IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,1.E-05,#3,$);\n"
                    "#2=IFCCARTESIANPOINT((0.,0.,0.));\n#3=IFCAXIS2PLACEMENT3D(#2,$,$);\n"
                    "#4=IFCDIRECTION((0.,0.,1.));\n"
                    "#5=IFCGEOMETRICREPRESENTATIONSUBCONTEXT('Body','Model',*,*,*,*,#1,$,.MODEL_VIEW.,$);\n";
    t += unit.assignment;
    t += "#10=IFCUNITASSIGNMENT((#6));\n"
         "#11=IFCPROJECT('0Tm0000000000000Project',$,'Maps',$,$,$,$,(#1),#10);\n"
         "#12=IFCDIRECTION((1.,0.,0.));\n#13=IFCDIRECTION((0.,-1.,0.));\n#14=IFCDIRECTION((0.,0.,1.));\n"
         "#15=IFCDIRECTION((0.,3.,0.));\n#16=IFCDIRECTION((-2.,0.,0.));\n#17=IFCDIRECTION((0.,0.,-1.));\n"
         "#18=IFCCARTESIANPOINT((" +
         len(0.5) +
         ",0.,0.));\n"
         "#20=IFCLOCALPLACEMENT($,#3);\n"
         "#21=IFCSITE('0Tm00000000000000000Site',$,'Site',$,$,#20,$,$,.ELEMENT.,$,$,$,$,$);\n"
         "#22=IFCLOCALPLACEMENT(#20,#3);\n"
         "#23=IFCBUILDING('0Tm0000000000000Building',$,'Building',$,$,#22,$,$,.ELEMENT.,$,$,$);\n"
         "#24=IFCLOCALPLACEMENT(#22,#3);\n"
         "#25=IFCBUILDINGSTOREY('0Tm00000000000000Storey',$,'Level 1',$,$,#24,$,$,.ELEMENT.,0.);\n"
         "#26=IFCRELAGGREGATES('0Tm000000000000000Agg1',$,$,$,#11,(#21));\n"
         "#27=IFCRELAGGREGATES('0Tm000000000000000Agg2',$,$,$,#21,(#23));\n"
         "#28=IFCRELAGGREGATES('0Tm000000000000000Agg3',$,$,$,#23,(#25));\n"
         "#30=IFCCARTESIANPOINT((" +
         len(1) + "," + len(0.5) +
         "));\n#31=IFCAXIS2PLACEMENT2D(#30,$);\n"
         "#32=IFCRECTANGLEPROFILEDEF(.AREA.,$,#31," +
         len(2) + "," + len(1) + ");\n#33=IFCEXTRUDEDAREASOLID(#32,$,#4," + len(1) +
         ");\n"
         "#34=IFCSHAPEREPRESENTATION(#5,'Body','SweptSolid',(#33));\n#35=IFCREPRESENTATIONMAP(#36,#34);\n"
         "#36=IFCAXIS2PLACEMENT3D(#37,#4,#38);\n#37=IFCCARTESIANPOINT((" +
         len(0.25) + "," + len(0.75) + "," + len(0.1) + "));\n#38=IFCDIRECTION((0.,1.,0.));\n";
    std::string contained;
    for (int k = 0; k < objects; ++k) {
        const int id = 1000 + 10 * k;
        const Operator_Row& op = operators[k % std::size(operators)];
        const double turn = turn_of(k);
        const auto ref = [&](int n) { return "#" + std::to_string(id + n); };
        t += ref(0) + "=" + op.kind + "(" + op.axes + ",#18," + op.after + ");\n";
        t += ref(1) + "=IFCMAPPEDITEM(#35," + ref(0) + ");\n";
        t += ref(2) + "=IFCSHAPEREPRESENTATION(#5,'Body','MappedRepresentation',(" + ref(1) + "));\n";
        t += ref(3) + "=IFCPRODUCTDEFINITIONSHAPE($,$,(" + ref(2) + "));\n";
        t += ref(4) + "=IFCCARTESIANPOINT((" + len(3.0 * k) + ",0.,0.));\n";
        t += ref(5) + "=IFCDIRECTION((" + step_real(std::cos(turn)) + "," + step_real(std::sin(turn)) +
             ",0.));\n";
        t += ref(6) + "=IFCAXIS2PLACEMENT3D(" + ref(4) + ",#4," + ref(5) + ");\n";
        t += ref(7) + "=IFCLOCALPLACEMENT(#24," + ref(6) + ");\n";
        char guid[32];
        std::snprintf(guid, sizeof guid, "0Tm0000000000Object%03d", k);
        t += ref(8) + "=IFCBUILDINGELEMENTPROXY('" + guid + "',$,'Object',$,$," + ref(7) + "," + ref(3) +
             ",$,.ELEMENT.);\n";
        contained += (k > 0 ? "," : "") + ref(8);
    }
    t += "#40=IFCRELCONTAINEDINSPATIALSTRUCTURE('0Tm0000000000000Contain',$,$,$,(" + contained + "),#25);\n";
    return t + "ENDSEC;\nEND-ISO-10303-21;\n";
}

// Object k's box in metres: the map's corners placed at the map's origin, through the operator
// (about its origin), turned k degrees and moved to (3 k, 0, 0).
void expected_box(int k, OpenGL::Vector3d& lo, OpenGL::Vector3d& hi) {
    const Operator_Row& op = operators[k % std::size(operators)];
    const double c = std::cos(turn_of(k)), s = std::sin(turn_of(k));
    lo = {1e300, 1e300, 1e300};
    hi = {-1e300, -1e300, -1e300};
    for (double x0 : {0.0, 2.0})
        for (double y0 : {0.0, 1.0})
            for (double z0 : {0.0, 1.0}) {
                const double x = 0.25 - y0, y = 0.75 + x0, z = 0.1 + z0;
                const double p[3] = {0.5 + op.columns[0][0] * x + op.columns[1][0] * y + op.columns[2][0] * z,
                                     op.columns[0][1] * x + op.columns[1][1] * y + op.columns[2][1] * z,
                                     op.columns[0][2] * x + op.columns[1][2] * y + op.columns[2][2] * z};
                const OpenGL::Vector3d w(3.0 * k + c * p[0] - s * p[1], s * p[0] + c * p[1], p[2]);
                lo = {std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z)};
                hi = {std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z)};
            }
}

} // namespace

BOOST_AUTO_TEST_SUITE(turned_mapped_items)

BOOST_DATA_TEST_CASE(every_turned_copy_of_a_map_lies_where_its_operator_and_placement_put_it,
                     bdata::make(length_units), unit) {
    Scratch_Folder folder("turned_mapped_items");
    const std::string path = folder.write(std::string(unit.name) + ".ifc", model_text(unit));
    Loaded_File loaded(path, Model_Load_Options{});
    BOOST_TEST_REQUIRE(loaded.result == model_load_ok);
    int seen = 0;
    for (Ifc_Tree_Node* node : nodes_of_type(loaded.tree, IfcBuildingElementProxy)) {
        Ifc_Product* p = node->get_product();
        if (p == nullptr || p->GlobalId == nullptr) continue;
        const int k = std::stoi(UnicodeString(p->GlobalId).to_utf8().substr(19));
        OpenGL::Vector3d lo, hi, want_lo, want_hi;
        BOOST_TEST_REQUIRE(p->get_mesh_bounds(lo, hi));
        lo = lo + global_model_offset;
        hi = hi + global_model_offset;
        expected_box(k, want_lo, want_hi);
        const double tolerance = 1e-6;
        BOOST_TEST_CONTEXT("object " << k) {
            BOOST_TEST(std::fabs(lo.x - want_lo.x) <= tolerance, lo.x << " against " << want_lo.x);
            BOOST_TEST(std::fabs(lo.y - want_lo.y) <= tolerance, lo.y << " against " << want_lo.y);
            BOOST_TEST(std::fabs(lo.z - want_lo.z) <= tolerance, lo.z << " against " << want_lo.z);
            BOOST_TEST(std::fabs(hi.x - want_hi.x) <= tolerance, hi.x << " against " << want_hi.x);
            BOOST_TEST(std::fabs(hi.y - want_hi.y) <= tolerance, hi.y << " against " << want_hi.y);
            BOOST_TEST(std::fabs(hi.z - want_hi.z) <= tolerance, hi.z << " against " << want_hi.z);
        }
        ++seen;
    }
    BOOST_TEST(seen == objects);
}

BOOST_AUTO_TEST_SUITE_END()
