// Products placed by the crossings of a grid's axes and by placements whose axes are written
// loosely (unnormalised, not square to each other, a reference direction missing or along the
// axis), in metres, millimetres and feet: each box lies where the file's numbers put it, worked
// out by hand in metres.
#include "length_unit_files.h"
#include "property_test_support.h"
#include "trees_test_support.h"

#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

using trees_test::Length_Unit;
using trees_test::step_real;
namespace bdata = boost::unit_test::data;

namespace {

const std::vector<Length_Unit> length_units = trees_test::metre_millimetre_foot(96);

// The head of a file in the unit and schema, up to the storey #15 placed at the origin; #2 the
// origin, #3 the world axes, #4 the z direction, #5 the body context.
std::string head(const Length_Unit& unit, const char* schema) {
    std::string t = "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('ViewDefinition [CoordinationView]'),'2;1');\n"
                    "FILE_NAME('g.ifc','2027-01-01T00:00:00',('t'),('t'),'','t','');\nFILE_SCHEMA(('";
    t += schema;
    t += "'));\nENDSEC;\nDATA;\n"
         "#1=IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,1.E-05,#3,$);\n"
         "#2=IFCCARTESIANPOINT((0.,0.,0.));\n#3=IFCAXIS2PLACEMENT3D(#2,$,$);\n"
         "#4=IFCDIRECTION((0.,0.,1.));\n"
         "#5=IFCGEOMETRICREPRESENTATIONSUBCONTEXT('Body','Model',*,*,*,*,#1,$,.MODEL_VIEW.,$);\n";
    t += unit.assignment;
    t += "#7=IFCUNITASSIGNMENT((#6));\n"
         "#10=IFCPROJECT('0Gp0000000000000Project',$,'Grid',$,$,$,$,(#1),#7);\n"
         "#11=IFCLOCALPLACEMENT($,#3);\n"
         "#12=IFCSITE('0Gp00000000000000000Site',$,'Site',$,$,#11,$,$,.ELEMENT.,$,$,$,$,$);\n"
         "#13=IFCLOCALPLACEMENT(#11,#3);\n"
         "#14=IFCBUILDING('0Gp0000000000000Building',$,'Building',$,$,#13,$,$,.ELEMENT.,$,$,$);\n"
         "#15=IFCLOCALPLACEMENT(#13,#3);\n"
         "#16=IFCBUILDINGSTOREY('0Gp00000000000000Storey',$,'Level 1',$,$,#15,$,$,.ELEMENT.,0.);\n"
         "#17=IFCRELAGGREGATES('0Gp000000000000000Agg1',$,$,$,#10,(#12));\n"
         "#18=IFCRELAGGREGATES('0Gp000000000000000Agg2',$,$,$,#12,(#14));\n"
         "#19=IFCRELAGGREGATES('0Gp000000000000000Agg3',$,$,$,#14,(#16));\n";
    return t;
}

const char* const tail = "ENDSEC;\nEND-ISO-10303-21;\n";

// A box of 2 x 1 x 3 m (x, y, z) from its placement's origin, #80 its shape; the lengths in the
// file's unit.
std::string box_shape(const Length_Unit& unit) {
    const auto len = [&](double metres) { return step_real(metres / unit.metres); };
    return "#70=IFCCARTESIANPOINT((" + len(1) + "," + len(0.5) +
           "));\n#71=IFCAXIS2PLACEMENT2D(#70,$);\n"
           "#72=IFCRECTANGLEPROFILEDEF(.AREA.,$,#71," +
           len(2) + "," + len(1) + ");\n#73=IFCEXTRUDEDAREASOLID(#72,$,#4," + len(3) +
           ");\n#74=IFCSHAPEREPRESENTATION(#5,'Body','SweptSolid',(#73));\n"
           "#80=IFCPRODUCTDEFINITIONSHAPE($,$,(#74));\n";
}

struct Box {
    double lo[3], hi[3];
};

std::ostream& operator<<(std::ostream& out, const Box& b) {
    return out << "(" << b.lo[0] << "," << b.lo[1] << "," << b.lo[2] << ")-(" << b.hi[0] << "," << b.hi[1]
               << "," << b.hi[2] << ")";
}

// The box of the named product in metres, in the file's world.
bool box_of(Text_Model& model, const char16_t* name, Box& out) {
    Ifc_Tree_Node* node = model.node_named(name);
    Ifc_Product* product = node != nullptr ? node->get_product() : nullptr;
    OpenGL::Vector3d lo, hi;
    if (product == nullptr || !product->get_mesh_bounds(lo, hi)) return false;
    lo = lo + global_model_offset;
    hi = hi + global_model_offset;
    out = Box{{lo.x, lo.y, lo.z}, {hi.x, hi.y, hi.z}};
    return true;
}

void check_box(const Box& got, const Box& want) {
    for (int i = 0; i < 3; ++i) {
        BOOST_TEST(std::fabs(got.lo[i] - want.lo[i]) <= 1e-6,
                   "low " << i << ": " << got << " against " << want);
        BOOST_TEST(std::fabs(got.hi[i] - want.hi[i]) <= 1e-6,
                   "high " << i << ": " << got << " against " << want);
    }
}

// ---------------------------------------------------------------- grid placements

// A grid placed at (10, 20, 0) m and turned 90 degrees, with axes in its own coordinates: U axes
// "1" along x at y = 0 and "2" at y = 6 m (drawn from x = 0 to 8 m), V axes "A" along y at x = 0
// and "B" at x = 8 m (drawn from y = 0 to 6 m, "B" drawn downwards with SameSense false).
struct Grid_Case {
    const char* name;
    const char* schema;
    // The crossing: two of the axes #50 "1", #51 "2", #52 "A", #53 "B", and its offsets in metres.
    const char* axes;
    double offsets[3];
    int offset_count;
    // The reference direction: "" none, "direction" along the grid's y, "towards" the crossing
    // of "2" and "B".
    const char* reference;
    // The column's box in metres, worked out by hand: the box of 2 x 1 x 3 m whose origin stands
    // at the crossing, its x axis along the direction, all turned 90 degrees with the grid and
    // moved to (10, 20, 0).
    Box want;
};

std::ostream& operator<<(std::ostream& out, const Grid_Case& c) {
    return out << c.name << " (" << c.schema << ")";
}

// Turned by the grid: a grid point (u, v) lies at (10 - v, 20 + u).
const Grid_Case grid_cases[] = {
    // At the crossing of "2" (y = 6) and "B" (x = 8): (8, 6) -> (4, 28); the box's x along the
    // first axis "2" (grid x), which the turn makes world y: x from 4 - 1 to 4, y from 28 to 30.
    {"crossing of 2 and B", "IFC4", "#51,#53", {0, 0, 0}, 0, "", {{3, 28, 0}, {4, 30, 3}}},
    {"crossing of 2 and B", "IFC2X3", "#51,#53", {0, 0, 0}, 0, "", {{3, 28, 0}, {4, 30, 3}}},
    {"crossing of 2 and B", "IFC4X3_ADD2", "#51,#53", {0, 0, 0}, 0, "", {{3, 28, 0}, {4, 30, 3}}},
    // First axis "B", drawn downwards: the box's x along grid -y, world x; B's left is grid +x.
    // Offsets 0.5 m from "B" (to grid x = 8.5) and 1 m from "1" (left of "1" is grid +y: y = 1),
    // and 2 m up: (8.5, 1, 2) -> (9, 28.5, 2), x along world +x, y along grid +x = world +y.
    {"crossing of B and 1 with offsets",
     "IFC4",
     "#53,#50",
     {0.5, 1, 2},
     3,
     "",
     {{9, 28.5, 2}, {11, 29.5, 5}}},
    // Crossing of "A" and "1" at the grid's origin -> (10, 20); x along grid y = world -x.
    {"crossing of A and 1 along a direction",
     "IFC4",
     "#52,#50",
     {0, 0, 0},
     0,
     "direction",
     {{8, 19, 0}, {10, 20, 3}}},
    // Towards the crossing of "2" and "B" (8, 6) from (0, 0): x along (0.8, 0.6) in the grid,
    // world (-0.6, 0.8); y = z x x = (-0.8, -0.6); the corners 0, 2x = (-1.2, 1.6), y and
    // 2x + y = (-2, 1) from (10, 20).
    {"crossing of A and 1 towards 2 and B",
     "IFC4",
     "#52,#50",
     {0, 0, 0},
     0,
     "towards",
     {{8, 19.4, 0}, {10, 21.6, 3}}},
    // Axes drawn short of each other cross on their lines: "1" moved 8 m (to y = 8, beyond "A"'s
    // end at 6) and "A" from its end: (0, 8) -> (2, 20).
    {"crossing beyond the ends of the axes", "IFC4", "#50,#52", {8, 0, 0}, 2, "", {{1, 20, 0}, {2, 22, 3}}},
};

std::string grid_text(const Grid_Case& c, const Length_Unit& unit) {
    const auto len = [&](double metres) { return step_real(metres / unit.metres); };
    std::string t = head(unit, c.schema);
    const bool ifc4x3 = std::string(c.schema).rfind("IFC4X3", 0) == 0;
    t += box_shape(unit);
    t += "#40=IFCCARTESIANPOINT((" + len(10) + "," + len(20) +
         ",0.));\n#41=IFCDIRECTION((0.,1.,0.));\n#42=IFCAXIS2PLACEMENT3D(#40,#4,#41);\n"
         "#43=IFCLOCALPLACEMENT(#15,#42);\n";
    const auto point2 = [&](int id, double x, double y) {
        return "#" + std::to_string(id) + "=IFCCARTESIANPOINT((" + len(x) + "," + len(y) + "));\n";
    };
    t += point2(30, 0, 0) + point2(31, 8, 0) + point2(32, 0, 6) + point2(33, 8, 6) + point2(34, 8, 0);
    t += "#35=IFCPOLYLINE((#30,#31));\n#36=IFCPOLYLINE((#32,#33));\n#37=IFCPOLYLINE((#30,#32));\n"
         "#38=IFCPOLYLINE((#34,#33));\n"
         "#50=IFCGRIDAXIS('1',#35,.T.);\n#51=IFCGRIDAXIS('2',#36,.T.);\n#52=IFCGRIDAXIS('A',#37,.T.);\n"
         "#53=IFCGRIDAXIS('B',#38,.F.);\n";
    // The column and its placement come before the grid: the grid that lists the axes is found
    // whatever the order of the records.
    std::string offsets;
    for (int i = 0; i < c.offset_count; ++i)
        offsets += (i > 0 ? "," : "") + len(c.offsets[i]);
    t += "#60=IFCVIRTUALGRIDINTERSECTION((" + std::string(c.axes) + "),(" +
         (offsets.empty() ? "0.,0." : offsets) + "));\n";
    std::string reference = "$";
    if (std::string(c.reference) == "direction") {
        t += "#61=IFCDIRECTION((0.,3.));\n";
        reference = "#61";
    } else if (std::string(c.reference) == "towards") {
        t += "#61=IFCVIRTUALGRIDINTERSECTION((#51,#53),(0.,0.));\n";
        reference = "#61";
    }
    t += std::string("#62=IFCGRIDPLACEMENT(") + (ifc4x3 ? "#43," : "") + "#60," + reference + ");\n";
    t += ifc4x3 || std::string(c.schema) == "IFC4"
             ? "#63=IFCCOLUMN('0Gp00000000000000Column',$,'Column',$,$,#62,#80,$,$);\n"
             : "#63=IFCCOLUMN('0Gp00000000000000Column',$,'Column',$,$,#62,#80,$);\n";
    t += std::string("#64=IFCGRID('0Gp0000000000000000Grid',$,'Grid',$,$,#43,$,(#50,#51),(#52,#53),$") +
         (std::string(c.schema) == "IFC2X3" ? "" : ",$") + ");\n";
    t += "#65=IFCRELCONTAINEDINSPATIALSTRUCTURE('0Gp0000000000000Contain',$,$,$,(#63,#64),#16);\n";
    return t + tail;
}

// ---------------------------------------------------------------- loosely written axes

// A box placed by an IfcAxis2Placement3D at (1, 2, 3) m with the axes as written.
struct Axes_Case {
    const char* name;
    const char* axis;      // the Axis's ratios, or "" for none
    const char* reference; // the RefDirection's ratios, or "" for none
    Box want;              // worked out by hand, in metres
};

std::ostream& operator<<(std::ostream& out, const Axes_Case& c) {
    return out << c.name;
}

const Axes_Case axes_cases[] = {
    {"the axes as the schema writes them", "0.,0.,1.", "1.,0.,0.", {{1, 2, 3}, {3, 3, 6}}},
    // Z (0, 0, 1), X the reference's part square to it, (1, 0, 0).
    {"unnormalised and not square to each other", "0.,0.,2.", "3.,0.,3.", {{1, 2, 3}, {3, 3, 6}}},
    // Z along y, X (1, 0, 0), Y = Z x X = (0, 0, -1): x from 1 to 3, z from 3 - 1 to 3, y from 2 to 5.
    {"axis along y, no reference", "0.,5.,0.", "", {{1, 2, 2}, {3, 5, 3}}},
    // Z along x: the first projected axis is y, X (0, 1, 0), Y = Z x X = (0, 0, 1).
    {"axis along x, no reference", "1.,0.,0.", "", {{1, 2, 3}, {4, 4, 4}}},
    {"axis along x, the reference along it", "2.,0.,0.", "1.,0.,0.", {{1, 2, 3}, {4, 4, 4}}},
    // Z along -x: x is projected off it to nothing, y is taken: X (0, 1, 0), Y = (0, 0, -1).
    {"axis along -x, no reference", "-1.,0.,0.", "", {{-2, 2, 2}, {1, 4, 3}}},
    {"axis along z, the reference along it", "0.,0.,1.", "0.,0.,-4.", {{1, 2, 3}, {3, 3, 6}}},
};

std::string axes_text(const Axes_Case& c, const Length_Unit& unit) {
    const auto len = [&](double metres) { return step_real(metres / unit.metres); };
    std::string t = head(unit, "IFC4");
    t += box_shape(unit);
    t += "#40=IFCCARTESIANPOINT((" + len(1) + "," + len(2) + "," + len(3) + "));\n";
    std::string axis = "$", reference = "$";
    if (*c.axis != '\0') {
        t += std::string("#41=IFCDIRECTION((") + c.axis + "));\n";
        axis = "#41";
    }
    if (*c.reference != '\0') {
        t += std::string("#42=IFCDIRECTION((") + c.reference + "));\n";
        reference = "#42";
    }
    t += "#43=IFCAXIS2PLACEMENT3D(#40," + axis + "," + reference +
         ");\n#44=IFCLOCALPLACEMENT(#15,#43);\n"
         "#63=IFCBUILDINGELEMENTPROXY('0Gp000000000000000Box1',$,'Box',$,$,#44,#80,$,.ELEMENT.);\n"
         "#65=IFCRELCONTAINEDINSPATIALSTRUCTURE('0Gp0000000000000Contain',$,$,$,(#63),#16);\n";
    return t + tail;
}

} // namespace

BOOST_AUTO_TEST_SUITE(grid_and_axis_placements)

BOOST_DATA_TEST_CASE(a_column_stands_at_its_grid_crossing,
                     bdata::make(grid_cases) * bdata::make(length_units), c, unit) {
    Text_Model model;
    BOOST_TEST_REQUIRE(model.load(grid_text(c, unit)) == model_load_ok);
    Box got{};
    BOOST_TEST_REQUIRE(box_of(model, u"Column", got));
    check_box(got, c.want);
}

BOOST_DATA_TEST_CASE(a_box_lies_where_its_loosely_written_axes_put_it,
                     bdata::make(axes_cases) * bdata::make(length_units), c, unit) {
    Text_Model model;
    BOOST_TEST_REQUIRE(model.load(axes_text(c, unit)) == model_load_ok);
    Box got{};
    BOOST_TEST_REQUIRE(box_of(model, u"Box", got));
    check_box(got, c.want);
}

BOOST_AUTO_TEST_SUITE_END()
