// Representations, representation maps and mapped items, and the matrices of the
// Cartesian transformation operators.
#include "model/geometry/ifc_representations.h"

#include "model/core/ifc_geometry_quantities.h"
#include "model/core/ifc_placements.h"
#include "model_test_support.h"

#include "step/generated/ifc_entity_types.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cmath>
#include <ostream>
#include <string>

namespace bdata = boost::unit_test::data;

namespace {

// Each coordinate may differ by less than 1e-9, which absorbs the rounding of square roots; a NaN
// makes a comparison false and so counts as different.
bool near(const OpenGL::Vector3d& a, const OpenGL::Vector3d& b) {
    return std::fabs(a.x - b.x) < 1e-9 && std::fabs(a.y - b.y) < 1e-9 && std::fabs(a.z - b.z) < 1e-9;
}

// The operator of record #9 of the fixture, applied to the identity.
OpenGL::Matrix operator_matrix(Model_Fixture& model, const std::string& record) {
    // The shared records give the rows an axis (0, 1), a zero direction, the X axis and an origin
    // whose coordinates all differ, so swapped components would show. The record passed in has to
    // define #9.
    BOOST_TEST_REQUIRE(model.load("#1=IFCDIRECTION((0.,1.));\n#2=IFCDIRECTION((0.,0.,0.));\n"
                                  "#3=IFCDIRECTION((1.,0.,0.));\n#4=IFCCARTESIANPOINT((3.,4.,5.));\n" +
                                  record + "\n") == step_read_ok);
    auto* op = model.get<Ifc_Cartesian_Transformation_Operator>(9);
    BOOST_TEST_REQUIRE(op != nullptr);
    OpenGL::Matrix m;
    op->apply(m);
    return m;
}

struct Operator_Row {
    const char* name;
    const char* record;
    OpenGL::Vector3d point;
    OpenGL::Vector3d expected;
};

// Boost prints each sample of a data test through this operator, so a failing row is reported by
// its name.
std::ostream& operator<<(std::ostream& os, const Operator_Row& row) {
    return os << row.name;
}

// A point is scaled along the operator's axes and then moved by the origin: with Scale 2 and #4
// the point (1, 1, 0) goes to (2, 2, 0) and on to (5, 6, 5). An unset Scale, or a Scale of 0 in
// the 2D row, counts as 1, and an unset Scale2 or Scale3 takes Scale, so 2, 3 and unset give (2,
// 3, 2). The 2D operators leave z unscaled, which keeps the 3 of (1, 2, 3).
const Operator_Row operator_rows[] = {
    {"2D without scale scales by 1",
     "#9=IFCCARTESIANTRANSFORMATIONOPERATOR2D($,$,$,$);",
     {1, 2, 3},
     {1, 2, 3}},
    {"2D scale 0 scales by 1", "#9=IFCCARTESIANTRANSFORMATIONOPERATOR2D($,$,$,0.);", {1, 2, 3}, {1, 2, 3}},
    {"2D non-uniform, Scale2 unset takes Scale",
     "#9=IFCCARTESIANTRANSFORMATIONOPERATOR2DNONUNIFORM($,$,$,2.5,$);",
     {1, 2, 3},
     {2.5, 5, 3}},
    {"2D non-uniform with its own Scale2",
     "#9=IFCCARTESIANTRANSFORMATIONOPERATOR2DNONUNIFORM($,$,$,2.,3.);",
     {1, 1, 1},
     {2, 3, 1}},
    {"2D with only Axis1 (0, 1) turns by 90 degrees",
     "#9=IFCCARTESIANTRANSFORMATIONOPERATOR2D(#1,$,$,$);",
     {1, 0, 0},
     {0, 1, 0}},
    {"2D turned: y becomes (-1, 0)",
     "#9=IFCCARTESIANTRANSFORMATIONOPERATOR2D(#1,$,$,$);",
     {0, 1, 0},
     {-1, 0, 0}},
    {"2D non-uniform turned",
     "#9=IFCCARTESIANTRANSFORMATIONOPERATOR2DNONUNIFORM(#1,$,$,1.,2.);",
     {0, 1, 0},
     {-2, 0, 0}},
    {"2D origin then scale", "#9=IFCCARTESIANTRANSFORMATIONOPERATOR2D($,$,#4,2.);", {1, 1, 0}, {5, 6, 5}},
    {"3D uniform scale and origin",
     "#9=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#4,2.,$);",
     {1, 1, 1},
     {5, 6, 7}},
    {"3D non-uniform, unset scales take Scale",
     "#9=IFCCARTESIANTRANSFORMATIONOPERATOR3DNONUNIFORM($,$,$,2.,$,3.,$);",
     {1, 1, 1},
     {2, 3, 2}},
};

// An operator of the directions #1 to #3 (a "$" for one left out), as the file gives it, and the
// matrix IFC's BaseAxis makes of it, worked by hand: the axes' columns as scaled, and the origin.
struct Axes_Row {
    const char* name;
    const char* directions; // records #1 to #3
    // Only the end of the type name and the arguments; the test puts the common prefix before it
    // and the semicolon after it.
    const char* record;     // #9
    // The scale is already in the axes: a y of (-1, 0, 0) with a Scale2 of 3 is written as (-3, 0,
    // 0).
    OpenGL::Vector3d x, y, z, origin;
};

std::ostream& operator<<(std::ostream& os, const Axes_Row& row) {
    return os << row.name;
}

constexpr double r2 = 0.70710678118654752; // 1 / sqrt(2)
constexpr double r3 = 0.57735026918962576; // 1 / sqrt(3)
// Used with r3 and r2 in the row where none of the given axes are orthogonal. Axis3 (0, 1, 1)
// becomes (0, r2, r2). Taking its part out of Axis1 (1, 0, 1) leaves (1, -0.5, 0.5), or (2, -1, 1)
// / sqrt(6). Axis2 (0, 1, 0) without its parts along both is (1/3, 1/3, -1/3), or (1, 1, -1) /
// sqrt(3).
constexpr double r6 = 0.40824829046386302; // 1 / sqrt(6)

// In 3D, Axis3 is settled first, Axis1 is projected off it, and Axis2 off both. An omitted Axis1
// starts from X, or from Y when Axis3 lies along X. An omitted Axis2 starts from Y, and Axis3 x
// Axis1 stands in only when the projection leaves nothing: with Axis1 (0, 0, 1) and Axis3 (1, 0,
// 0), Y is kept, where the product would give (0, -1, 0). The axes can thus form a mirror. In 2D,
// Axis2 only chooses the side of a given Axis1: (1, -3) beside (1, 0) gives (0, -1).
const Axes_Row axes_rows[] = {
    {"3D none given: the identity", "", "3D($,$,$,$,$)", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}},
    {"3D Axis3 alone is normalised",
     "#3=IFCDIRECTION((0.,0.,2.));",
     "3D($,$,$,$,#3)",
     {1, 0, 0},
     {0, 1, 0},
     {0, 0, 1},
     {0, 0, 0}},
    {"3D Axis3 along X: Axis1 from Y, Axis2 = Axis3 x Axis1",
     "#3=IFCDIRECTION((1.,0.,0.));",
     "3D($,$,$,$,#3)",
     {0, 1, 0},
     {0, 0, 1},
     {1, 0, 0},
     {0, 0, 0}},
    {"3D Axis3 along Y: Axis2 = Axis3 x Axis1",
     "#3=IFCDIRECTION((0.,1.,0.));",
     "3D($,$,$,$,#3)",
     {1, 0, 0},
     {0, 0, -1},
     {0, 1, 0},
     {0, 0, 0}},
    {"3D Axis3 along -Z keeps Axis2 Y: a mirror",
     "#3=IFCDIRECTION((0.,0.,-1.));",
     "3D($,$,$,$,#3)",
     {1, 0, 0},
     {0, 1, 0},
     {0, 0, -1},
     {0, 0, 0}},
    {"3D Axis1 alone along Y turns by 90 degrees",
     "#1=IFCDIRECTION((0.,1.,0.));",
     "3D(#1,$,$,$,$)",
     {0, 1, 0},
     {-1, 0, 0},
     {0, 0, 1},
     {0, 0, 0}},
    {"3D Axis1 alone at 45 degrees",
     "#1=IFCDIRECTION((1.,1.,0.));",
     "3D(#1,$,$,$,$)",
     {r2, r2, 0},
     {-r2, r2, 0},
     {0, 0, 1},
     {0, 0, 0}},
    {"3D Axis1 out of the plane is projected onto it",
     "#1=IFCDIRECTION((0.,2.,5.));",
     "3D(#1,$,$,$,$)",
     {0, 1, 0},
     {-1, 0, 0},
     {0, 0, 1},
     {0, 0, 0}},
    {"3D Axis1 along Axis3 falls back to X",
     "#1=IFCDIRECTION((0.,0.,3.));",
     "3D(#1,$,$,$,$)",
     {1, 0, 0},
     {0, 1, 0},
     {0, 0, 1},
     {0, 0, 0}},
    {"3D Axis2 alone is projected off X",
     "#2=IFCDIRECTION((1.,1.,0.));",
     "3D($,#2,$,$,$)",
     {1, 0, 0},
     {0, 1, 0},
     {0, 0, 1},
     {0, 0, 0}},
    {"3D Axis2 alone against Y: a mirror",
     "#2=IFCDIRECTION((0.,-2.,0.));",
     "3D($,#2,$,$,$)",
     {1, 0, 0},
     {0, -1, 0},
     {0, 0, 1},
     {0, 0, 0}},
    {"3D Axis2 along Axis3: Axis3 x Axis1",
     "#2=IFCDIRECTION((0.,0.,1.));",
     "3D($,#2,$,$,$)",
     {1, 0, 0},
     {0, 1, 0},
     {0, 0, 1},
     {0, 0, 0}},
    {"3D Axis1 and Axis2: Axis2 keeps its sense",
     "#1=IFCDIRECTION((0.,1.,0.));#2=IFCDIRECTION((1.,0.,0.));",
     "3D(#1,#2,$,$,$)",
     {0, 1, 0},
     {1, 0, 0},
     {0, 0, 1},
     {0, 0, 0}},
    {"3D Axis1 and Axis3: Axis2 = Axis3 x Axis1",
     "#1=IFCDIRECTION((0.,0.,1.));#3=IFCDIRECTION((0.,1.,0.));",
     "3D(#1,$,$,$,#3)",
     {0, 0, 1},
     {1, 0, 0},
     {0, 1, 0},
     {0, 0, 0}},
    {"3D Axis1 and Axis3: Axis2 from Y",
     "#1=IFCDIRECTION((0.,0.,1.));#3=IFCDIRECTION((1.,0.,0.));",
     "3D(#1,$,$,$,#3)",
     {0, 0, 1},
     {0, 1, 0},
     {1, 0, 0},
     {0, 0, 0}},
    {"3D Axis2 and Axis3",
     "#2=IFCDIRECTION((0.,0.,1.));#3=IFCDIRECTION((0.,-1.,0.));",
     "3D($,#2,$,$,#3)",
     {1, 0, 0},
     {0, 0, 1},
     {0, -1, 0},
     {0, 0, 0}},
    {"3D all three orthonormal are taken as given",
     "#1=IFCDIRECTION((0.,1.,0.));#2=IFCDIRECTION((-1.,0.,0.));#3=IFCDIRECTION((0.,0.,1.));",
     "3D(#1,#2,$,$,#3)",
     {0, 1, 0},
     {-1, 0, 0},
     {0, 0, 1},
     {0, 0, 0}},
    {"3D Axis2 not orthogonal to Axis1 is projected off it",
     "#1=IFCDIRECTION((1.,1.,0.));#2=IFCDIRECTION((0.,1.,0.));#3=IFCDIRECTION((0.,0.,1.));",
     "3D(#1,#2,$,$,#3)",
     {r2, r2, 0},
     {-r2, r2, 0},
     {0, 0, 1},
     {0, 0, 0}},
    {"3D none orthogonal: Axis1 projected off Axis3, Axis2 off both",
     "#1=IFCDIRECTION((1.,0.,1.));#2=IFCDIRECTION((0.,1.,0.));#3=IFCDIRECTION((0.,1.,1.));",
     "3D(#1,#2,$,$,#3)",
     {2 * r6, -r6, r6},
     {r3, r3, -r3},
     {0, r2, r2},
     {0, 0, 0}},
    {"3D a zero Axis1 counts as not given",
     "#1=IFCDIRECTION((0.,0.,0.));",
     "3D(#1,$,$,$,$)",
     {1, 0, 0},
     {0, 1, 0},
     {0, 0, 1},
     {0, 0, 0}},
    {"3D uniform scale of completed axes, then the origin",
     "#3=IFCDIRECTION((1.,0.,0.));",
     "3D($,$,#4,2.,#3)",
     {0, 2, 0},
     {0, 0, 2},
     {2, 0, 0},
     {3, 4, 5}},
    {"3D non-uniform scales of completed axes",
     "#1=IFCDIRECTION((0.,1.,0.));",
     "3DNONUNIFORM(#1,$,#4,2.,$,3.,4.)",
     {0, 2, 0},
     {-3, 0, 0},
     {0, 0, 4},
     {3, 4, 5}},
    {"2D none given: the identity", "", "2D($,$,$,$)", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}},
    {"2D Axis1 alone is normalised, its complement on its left",
     "#1=IFCDIRECTION((0.,2.));",
     "2D(#1,$,$,$)",
     {0, 1, 0},
     {-1, 0, 0},
     {0, 0, 1},
     {0, 0, 0}},
    {"2D Axis1 alone at 45 degrees",
     "#1=IFCDIRECTION((1.,1.));",
     "2D(#1,$,$,$)",
     {r2, r2, 0},
     {-r2, r2, 0},
     {0, 0, 1},
     {0, 0, 0}},
    {"2D Axis2 against the complement: a mirror",
     "#1=IFCDIRECTION((1.,0.));#2=IFCDIRECTION((0.,-1.));",
     "2D(#1,#2,$,$)",
     {1, 0, 0},
     {0, -1, 0},
     {0, 0, 1},
     {0, 0, 0}},
    {"2D Axis2 not orthogonal gives only its side",
     "#1=IFCDIRECTION((1.,0.));#2=IFCDIRECTION((1.,1.));",
     "2D(#1,#2,$,$)",
     {1, 0, 0},
     {0, 1, 0},
     {0, 0, 1},
     {0, 0, 0}},
    {"2D Axis2 not orthogonal, on the right",
     "#1=IFCDIRECTION((1.,0.));#2=IFCDIRECTION((1.,-3.));",
     "2D(#1,#2,$,$)",
     {1, 0, 0},
     {0, -1, 0},
     {0, 0, 1},
     {0, 0, 0}},
    {"2D Axis2 alone: Axis1 on its right",
     "#2=IFCDIRECTION((1.,0.));",
     "2D($,#2,$,$)",
     {0, -1, 0},
     {1, 0, 0},
     {0, 0, 1},
     {0, 0, 0}},
    {"2D Axis2 alone along Y",
     "#2=IFCDIRECTION((0.,3.));",
     "2D($,#2,$,$)",
     {1, 0, 0},
     {0, 1, 0},
     {0, 0, 1},
     {0, 0, 0}},
    {"2D a zero Axis1 counts as not given",
     "#1=IFCDIRECTION((0.,0.));#2=IFCDIRECTION((1.,0.));",
     "2D(#1,#2,$,$)",
     {0, -1, 0},
     {1, 0, 0},
     {0, 0, 1},
     {0, 0, 0}},
    {"2D non-uniform scales of completed axes, then the origin",
     "#1=IFCDIRECTION((0.,1.));",
     "2DNONUNIFORM(#1,$,#4,2.,3.)",
     {0, 2, 0},
     {-3, 0, 0},
     {0, 0, 1},
     {3, 4, 5}},
};

// The matrix is stored column by column, so column 3, the origin, starts at m[12]. The fourth
// entry is compared exactly, 1 for the origin and 0 for the axes.
bool near_column(const OpenGL::Matrix& m, int column, const OpenGL::Vector3d& v) {
    return near(OpenGL::Vector3d(m.m[4 * column], m.m[4 * column + 1], m.m[4 * column + 2]), v) &&
           m.m[4 * column + 3] == (column == 3 ? 1 : 0);
}

} // namespace

BOOST_AUTO_TEST_SUITE(representations)

BOOST_DATA_TEST_CASE(operator_matrices, bdata::make(operator_rows), row) {
    Model_Fixture model;
    const OpenGL::Matrix m = operator_matrix(model, row.record);
    const OpenGL::Vector3d got = m.transformed_point(row.point);
    BOOST_TEST(near(got, row.expected), "got " << got.x << ", " << got.y << ", " << got.z);
}

// Each combination of given axes, and given axes that are not orthogonal, completed to the
// orthonormal axes IFC's BaseAxis gives (FirstProjAxis, SecondProjAxis), then scaled.
BOOST_DATA_TEST_CASE(operator_axes_are_completed_as_base_axis_does, bdata::make(axes_rows), row) {
    Model_Fixture model;
    // operator_matrix is not used here: it defines #1 to #3 itself, and these rows bring their
    // own.
    BOOST_TEST_REQUIRE(model.load(std::string(row.directions) + "\n#4=IFCCARTESIANPOINT((3.,4.,5.));\n" +
                                  "#9=IFCCARTESIANTRANSFORMATIONOPERATOR" + row.record + ";\n") ==
                       step_read_ok);
    auto* op = model.get<Ifc_Cartesian_Transformation_Operator>(9);
    BOOST_TEST_REQUIRE(op != nullptr);
    OpenGL::Matrix m;
    op->apply(m);
    const auto column = [&m](int c) {
        return std::to_string(m.m[4 * c]) + ", " + std::to_string(m.m[4 * c + 1]) + ", " +
               std::to_string(m.m[4 * c + 2]);
    };
    // One check per column, so that a failure names the axis that is off.
    BOOST_TEST(near_column(m, 0, row.x), "x " << column(0));
    BOOST_TEST(near_column(m, 1, row.y), "y " << column(1));
    BOOST_TEST(near_column(m, 2, row.z), "z " << column(2));
    BOOST_TEST(near_column(m, 3, row.origin), "origin " << column(3));
}

BOOST_AUTO_TEST_CASE(operator_matrix_is_computed_once_and_kept) {
    Model_Fixture model;
    // The returned matrix is dropped; the call is made because apply() computes the operator's
    // matrix and keeps it.
    operator_matrix(model, "#9=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#4,1.,$);");
    auto* op = model.get<Ifc_Cartesian_Transformation_Operator>(9);
    BOOST_TEST(op->matrix_computed());
    op->Scale = 10; // a later change is not seen: the matrix is cached
    OpenGL::Matrix m;
    op->apply(m);
    // The origin goes to (3, 4, 5) under any scale, so only the next check tells the cached Scale
    // 1 from the new 10: (4, 4, 5) against (13, 4, 5).
    BOOST_TEST(near(m.transformed_point({0, 0, 0}), {3, 4, 5}));
    BOOST_TEST(near(m.transformed_point({1, 0, 0}), {4, 4, 5}));
}

// Two mapped items share the representation #5: #7 goes through a map origin and an operator, #9
// through neither, and #10 holds both. #99 names a record that is not there, and the point #3
// serves as the one item of #5 that resolves.
constexpr const char* mapped_fixture =
    "#1=IFCCARTESIANPOINT((0.,5.,0.));\n"
    "#2=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#1,2.,$);\n"
    "#3=IFCCARTESIANPOINT((10.,0.,0.));\n"
    "#4=IFCAXIS2PLACEMENT3D(#3,$,$);\n"
    "#5=IFCSHAPEREPRESENTATION($,'Body','Brep',(#3,#99));\n"
    "#6=IFCREPRESENTATIONMAP(#4,#5);\n"
    "#7=IFCMAPPEDITEM(#6,#2);\n"
    "#8=IFCREPRESENTATIONMAP($,#5);\n"
    "#9=IFCMAPPEDITEM(#8,$);\n"
    "#10=IFCSHAPEREPRESENTATION($,'Body','MappedRepresentation',(#7,#9));\n";

BOOST_AUTO_TEST_CASE(mapped_item_places_its_map_at_the_origin_then_by_the_operator) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(mapped_fixture) == step_read_ok);
    auto* item = model.get<Ifc_Mapped_Item>(7);
    BOOST_TEST_REQUIRE(item != nullptr);
    BOOST_TEST(item->item_kind == IfcMappedItem);
    OpenGL::Matrix m;
    // The matrix starts with a translation to show that the mapping is applied inside it. The
    // resulting z is 100 + 2 x 1 = 102; applied the other way round, it would be 2 x (100 + 1) =
    // 202.
    m.translate(0, 0, 100);
    item->apply_mapping(m);
    // (0, 0, 100) + operator origin (0, 5, 0) + 2 (map origin (10, 0, 0) + p)
    BOOST_TEST(near(m.transformed_point({1, 1, 1}), {22, 7, 102}));
}

BOOST_AUTO_TEST_CASE(mapped_item_without_origin_and_target_leaves_the_matrix) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(mapped_fixture) == step_read_ok);
    OpenGL::Matrix m;
    // Starting from something other than the identity, so that a reset of the matrix would be
    // noticed as well.
    m.translate(1, 2, 3);
    const OpenGL::Matrix before = m;
    model.get<Ifc_Mapped_Item>(9)->apply_mapping(m);
    BOOST_TEST((m == before));
}

BOOST_AUTO_TEST_CASE(representation_reads_its_attributes_and_skips_unresolved_items) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(mapped_fixture) == step_read_ok);
    auto* rep = model.get<Ifc_Representation>(5);
    BOOST_TEST_REQUIRE(rep != nullptr);
    BOOST_TEST(UnicodeString(rep->RepresentationIdentifier) == UnicodeString(u"Body"));
    BOOST_TEST(rep->RepresentationType == "Brep");
    BOOST_TEST(rep->Items.count() == 1u); // #99 is no record
    auto* outer = model.get<Ifc_Representation>(10);
    BOOST_TEST(outer->Items.count() == 2u);
    // The list keeps the order of the file and points at the model's own entity instead of a copy.
    BOOST_TEST(outer->Items[0] == model.get<Ifc_Mapped_Item>(7));
}

struct Type_Row {
    const char* name;
    const char* written;  // the type attribute as the file writes it
    const char* expected; // its UTF-8 text
};

std::ostream& operator<<(std::ostream& os, const Type_Row& row) {
    return os << row.name;
}

const Type_Row type_rows[] = {
    {"plain word", "'SweptSolid'", "SweptSolid"},
    {"longer than a short string", "'MappedRepresentation'", "MappedRepresentation"},
    {"empty", "''", ""},
    {"unset", "$", ""},
    {"accented letter after ASCII", "'Fl\\X2\\00E4\\X0\\che'",
     "Fl\xC3\xA4"
     "che"},
    {"letter outside the basic plane", "'\\X4\\0001F600\\X0\\'", "\xF0\x9F\x98\x80"},
    {"ASCII control and punctuation kept", "'a\\X2\\0009\\X0\\-b_2'", "a\t-b_2"},
};

BOOST_DATA_TEST_CASE(representation_type_is_its_utf8_text, bdata::make(type_rows), row) {
    Model_Fixture model;
    // The row's text goes in as it stands, quotes included, which lets $ stand for an unset
    // attribute.
    const std::string record = std::string("#5=IFCSHAPEREPRESENTATION($,'Body',") + row.written + ",());\n";
    BOOST_TEST_REQUIRE(model.load(record) == step_read_ok);
    auto* rep = model.get<Ifc_Representation>(5);
    BOOST_TEST_REQUIRE(rep != nullptr);
    BOOST_TEST(rep->RepresentationType == std::string(row.expected));
}

BOOST_AUTO_TEST_CASE(representation_without_items_reports_nothing) {
    // Nothing is loaded or linked, so each getter has to cope with an empty item list.
    Ifc_Representation rep;
    BOOST_TEST(rep.get_swept_profile() == nullptr);
    BOOST_TEST(rep.get_thickness() == 0);
    BOOST_TEST(rep.get_length() == 0);
    BOOST_TEST(rep.get_height() == 0);
    BOOST_TEST(!rep.has_geometry());
    Geometry_Quantities q;
    // A starting count of 1 shows both a reset to 0 and an item wrongly added.
    q.item_count = 1;
    rep.add_quantities(q);
    BOOST_TEST(q.item_count == 1);
}

// A geometric item with one face, used through maps two levels deep.
struct Nested_Maps {
    // Links outer_rep, outer_item, outer_map, middle_rep, inner_item, inner_map, inner_rep and
    // solid in that order from top to bottom. The links are addresses of members, so a copy of the
    // struct would still point into the original.
    Nested_Maps() {
        // The kinds are set by hand because nothing here is read from a file.
        solid.item_kind = IfcGeometricRepresentationItem;
        solid.mesh().add_triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
        inner_rep.Items.add(&solid);
        inner_map.MappedRepresentation = &inner_rep;
        inner_item.item_kind = IfcMappedItem;
        inner_item.MappingSource = &inner_map;
        middle_rep.Items.add(&inner_item);
        outer_map.MappedRepresentation = &middle_rep;
        outer_item.item_kind = IfcMappedItem;
        outer_item.MappingSource = &outer_map;
        outer_rep.Items.add(&outer_item);
    }
    Ifc_Geometric_Representation_Item solid;
    Ifc_Representation inner_rep, middle_rep, outer_rep;
    Ifc_Representation_Map inner_map, outer_map;
    Ifc_Mapped_Item inner_item, outer_item;
};

BOOST_AUTO_TEST_CASE(geometry_is_found_through_nested_maps) {
    Nested_Maps maps;
    BOOST_TEST(maps.outer_rep.has_geometry());
    // Clearing the one triangle at the bottom changes the answer at the top, so has_geometry() has
    // to look through the maps again and not keep an earlier result.
    maps.solid.mesh().clear_faces();
    BOOST_TEST(!maps.outer_rep.has_geometry());
    Ifc_Representation empty_rep;
    Ifc_Representation_Map empty_map;
    empty_map.MappedRepresentation = &empty_rep;
    Ifc_Mapped_Item item;
    item.item_kind = IfcMappedItem;
    item.MappingSource = &empty_map;
    Ifc_Representation rep;
    rep.Items.add(&item);
    BOOST_TEST(!rep.has_geometry());
}

BOOST_AUTO_TEST_CASE(mapped_items_count_as_items_of_the_representation_and_set_the_flag) {
    Nested_Maps maps;
    // The key starts at 0, so the 4 can only come from the call, which has to reach the solid
    // through both maps.
    Ifc_Item_Map keys{{&maps.solid, 0}};
    BOOST_TEST(maps.outer_rep.update_item_map(4, keys));
    BOOST_TEST(keys[&maps.solid] == 4);
    Geometry_Quantities q;
    q.item_count = 1;
    maps.outer_rep.add_quantities(q);
    BOOST_TEST(q.mapped_item);
    // Here the key is a representation: a mapped item also marks the representation its map leads
    // to.
    Ifc_Item_Map other{{&maps.middle_rep, 0}};
    BOOST_TEST(maps.outer_item.update_item_map(2, other));
    BOOST_TEST(other[&maps.middle_rep] == 2);
}

BOOST_AUTO_TEST_CASE(mapped_item_and_operator_survive_a_cache_round_trip) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(mapped_fixture) == step_read_ok);
    auto* item = model.get<Ifc_Mapped_Item>(7);
    item->explicit_colour = Item_Colour{true, {10, 20, 30, 40}};
    item->optional_colours[2] = Item_Colour{true, {1, 2, 3, 4}};
    OpenGL::Matrix before;
    // Needed before saving: it makes the operator compute its matrix, and a record written without
    // one reads back as the identity, as the next test shows.
    item->apply_mapping(before);

    Ifc_Mapped_Item read;
    BOOST_TEST(cache_round_trips(*item, read));
    // Both references come back as the same entities the model holds, not as copies.
    BOOST_TEST(read.MappingSource == item->MappingSource);
    BOOST_TEST(read.MappingTarget == item->MappingTarget);
    BOOST_TEST(read.item_kind == IfcMappedItem);
    BOOST_TEST(read.explicit_colour.set);
    BOOST_TEST(read.explicit_colour.colour.blue == 30);
    BOOST_TEST(!read.optional_colours[0].set);
    BOOST_TEST(read.optional_colours[2].colour.alpha == 4);

    // The operator comes back as the base class with the matrix computed before saving.
    Ifc_Cartesian_Transformation_Operator op;
    BOOST_TEST(cache_round_trips(*item->MappingTarget, op));
    OpenGL::Matrix m;
    op.apply(m);
    OpenGL::Matrix expected;
    item->MappingTarget->apply(expected);
    BOOST_TEST((m == expected));
    // Without the earlier test's shift of 100: 2 x (10 + 1) = 22, 5 + 2 x 1 = 7 and 2 x 1 = 2.
    BOOST_TEST(near(before.transformed_point({1, 1, 1}), {22, 7, 2}));
}

BOOST_AUTO_TEST_CASE(operator_never_computed_before_the_cache_gives_the_identity) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(mapped_fixture) == step_read_ok);
    Ifc_Cartesian_Transformation_Operator op;
    // apply() has not run on #2 in this model, so its record carries no computed matrix.
    read_cache_bytes(op, cache_bytes(*model.get<Ifc_Cartesian_Transformation_Operator>(2)));
    BOOST_TEST(!op.matrix_computed());
    OpenGL::Matrix m;
    op.apply(m);
    // The identity comes out although #2 has a scale of 2 and an origin of (0, 5, 0): an operator
    // read from the cache does not rebuild its matrix from attributes.
    BOOST_TEST((m == OpenGL::Matrix()));
}

BOOST_AUTO_TEST_CASE(representation_and_map_survive_a_cache_round_trip) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(mapped_fixture) == step_read_ok);
    auto* rep = model.get<Ifc_Representation>(10);
    Ifc_Representation read;
    BOOST_TEST(cache_round_trips(*rep, read));
    BOOST_TEST(rep->type_code == IfcRepresentation);
    BOOST_TEST(read.RepresentationType == "MappedRepresentation");
    BOOST_TEST(read.Items.count() == 2u);
    Ifc_Representation_Map map;
    BOOST_TEST(cache_round_trips(*model.get<Ifc_Representation_Map>(6), map));
    BOOST_TEST(map.MappingOrigin == model.get<Ifc_Representation_Map>(6)->MappingOrigin);
    BOOST_TEST(map.MappedRepresentation == model.get<Ifc_Representation>(5));
}

BOOST_AUTO_TEST_CASE(truncated_operator_record_throws) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(mapped_fixture) == step_read_ok);
    std::vector<uint8_t> bytes = cache_bytes(*model.get<Ifc_Cartesian_Transformation_Operator>(2));
    // Cuts the last 8 bytes, so the reader runs out of data inside the record and has to throw
    // instead of passing off a half-read operator as complete.
    bytes.resize(bytes.size() - 8);
    Ifc_Cartesian_Transformation_Operator op;
    BOOST_CHECK_THROW(read_cache_bytes(op, bytes), KvReadException);
}

BOOST_AUTO_TEST_SUITE_END()
