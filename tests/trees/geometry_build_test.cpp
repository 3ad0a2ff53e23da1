// The threaded geometry build: the mesh boxes of products that place shared meshes in files of
// every length unit, the booleans' test offset of the item pass, and the build's texts and stop
// in the load's wait window, and its number of workers.
#include "trees/geometry_build.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"
#include "trees_test_support.h"

#include "core/kv_buff.h"
#include "core/ui_services.h"
#include "geometry/face.h"
#include "geometry/solid.h"
#include "geometry/solid_building.h"
#include "model/core/ifc_booleans.h"
#include "model/core/ifc_entity_cast.h"
#include "model/core/ifc_representation_item.h"
#include "model/geometry/ifc_representations.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_product_representation.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_solid_iterator.h"
#include "model/product/ifc_tree_node.h"
#include "step/ifc_file.h"
#include "step/ifc_progress_bar.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace bdata = boost::unit_test::data;
using namespace trees_test;

namespace {

const char* const millimetre_sample =
    "buildingSMART-IFC4.3.x-sample-models/mapped-shape-with-multiple-items.ifc";
const char* const metre_sample = "buildingSMART-IFC4.3.x-sample-models/linear-placement-of-signal.ifc";
const char* const millimetre_unit = "#311= IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);";

// The millimetre sample with its length unit made the foot: the same numbers, 304.8 times larger.
std::string sample_in_feet() {
    std::string text = read_text(sample(millimetre_sample));
    const std::size_t at = text.find(millimetre_unit);
    if (at == std::string::npos) return {};
    text.replace(at, std::string(millimetre_unit).size(),
                 "#311= IFCCONVERSIONBASEDUNIT(#20001,.LENGTHUNIT.,'FOOT',#20002);\n"
                 "#20001= IFCDIMENSIONALEXPONENTS(1,0,0,0,0,0,0);\n"
                 "#20002= IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(0.3048),#20003);\n"
                 "#20003= IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);");
    return text;
}

// The box of the triangles the product draws: its own meshes, and the shared meshes its mapped
// items place, each under its matrix.
OpenGL::BoundingBox placed_triangles_box(Ifc_Product& product) {
    OpenGL::BoundingBox box;
    auto include = [&](const OpenGL::Solid& mesh, const OpenGL::Matrix* matrix) {
        for (const OpenGL::Face* f = mesh.first_face; f != nullptr; f = f->next)
            for (const OpenGL::Vector3d& p : {f->p0, f->p1, f->p2})
                box.include(matrix != nullptr ? matrix->transformed_point(p) : p);
    };
    for (const auto& solid : product.solids)
        include(*solid, nullptr);
    std::vector<Mapped_Mesh> meshes;
    product.collect_mapped_meshes(meshes);
    for (const Mapped_Mesh& mapped : meshes)
        include(*mapped.mesh, &mapped.matrix);
    return box;
}

bool places_shared_meshes(Ifc_Product& product) {
    std::vector<Mapped_Mesh> meshes;
    product.collect_mapped_meshes(meshes);
    return !meshes.empty();
}

// Checks every product of the tree that places shared meshes; returns how many there were.
int check_boxes_against_triangles(Ifc_Tree& tree) {
    int checked = 0;
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next()) {
        Ifc_Product* product = static_cast<Ifc_Tree_Node*>(n)->get_product();
        if (product == nullptr || product->tree_node != n || !places_shared_meshes(*product)) continue;
        const OpenGL::BoundingBox expected = placed_triangles_box(*product);
        BOOST_TEST_REQUIRE(!expected.is_empty());
        const OpenGL::Vector3d extent = expected.max - expected.min;
        const double tolerance = 1e-6 * std::max({extent.x, extent.y, extent.z, 1e-9});
        const OpenGL::Vector3d min = product->mesh_min, max = product->mesh_max;
        const auto near = [&](const OpenGL::Vector3d& a, const OpenGL::Vector3d& b) {
            return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
                   std::fabs(a.z - b.z) <= tolerance;
        };
        BOOST_TEST(near(min, expected.min), "#" << product->tree_node->get_step_number() << " min");
        BOOST_TEST(near(max, expected.max), "#" << product->tree_node->get_step_number() << " max");
        ++checked;
    }
    return checked;
}

double length_scale_of(Ifc_Tree& tree) {
    auto* root = static_cast<Ifc_Tree_Node*>(tree.first());
    auto* project = root == nullptr ? nullptr : dynamic_cast<Ifc_Project*>(root->entity);
    return project == nullptr ? 0 : project->length_scale;
}

struct Unit_Row {
    const char* name;
    std::string (*text)();
    double scale;
};

std::ostream& operator<<(std::ostream& out, const Unit_Row& row) {
    return out << row.name;
}

const Unit_Row unit_rows[] = {
    {"millimetre", [] { return read_text(sample(millimetre_sample)); }, 0.001},
    {"foot", sample_in_feet, 0.3048},
    {"metre", [] { return read_text(sample(metre_sample)); }, 1.0},
};

// One shared mesh placed by `count` products, each through a mapped item of its own: a star
// extruded along a slanted direction (its inner corners lie inside its hull), under a mapping
// origin away from the origin and turned, each placement turned about a slanted axis, turned
// again, mirrored or scaled (evenly or not) by its mapping target and moved. The numbers are those
// of a millimetre file; `unit` replaces its length unit.
std::string shared_mesh_model(int count, const char* unit) {
    std::string extra;
    char line[600];
    std::string star;
    for (int k = 0; k < 20; ++k) {
        const double angle = 2 * M_PI * k / 20, radius = k % 2 == 0 ? 700.0 : 260.0;
        std::snprintf(line, sizeof line, "#%d=IFCCARTESIANPOINT((%.3f,%.3f));\n", 5100 + k,
                      radius * std::cos(angle) + 90, radius * std::sin(angle) - 40);
        extra += line;
        star += (k == 0 ? "#" : ",#") + std::to_string(5100 + k);
    }
    extra += "#5120=IFCPOLYLINE((" + star +
             ",#5100));\n"
             "#5121=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,'Star',#5120);\n"
             "#5122=IFCCARTESIANPOINT((50.,20.,10.));\n#5123=IFCDIRECTION((0.,0.28,0.96));\n"
             "#5124=IFCAXIS2PLACEMENT3D(#5122,#5123,#22);\n#5125=IFCDIRECTION((0.3,-0.2,1.));\n"
             "#5126=IFCEXTRUDEDAREASOLID(#5121,#5124,#5125,900.);\n"
             "#5127=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#5126));\n"
             "#5128=IFCCARTESIANPOINT((1200.,-3400.,750.));\n#5129=IFCDIRECTION((0.,0.6,0.8));\n"
             "#5130=IFCDIRECTION((0.8,0.,0.6));\n#5131=IFCAXIS2PLACEMENT3D(#5128,#5129,#5130);\n"
             "#5132=IFCREPRESENTATIONMAP(#5131,#5127);\n";
    // A bumpy ball of some 2,400 triangles beside the star, in the same map: its edges are
    // searched in parts while the corners are gathered.
    constexpr int around = 48, up = 26;
    std::string points, triangles;
    for (int j = 0; j <= up; ++j)
        for (int i = 0; i < around; ++i) {
            const double a = 2 * M_PI * i / around, b = M_PI * j / up;
            const double r = 400 + 60 * std::sin(5 * a) * std::sin(3 * b);
            std::snprintf(line, sizeof line, "%s(%.4f,%.4f,%.4f)", points.empty() ? "" : ",",
                          1500 + r * std::cos(a) * std::sin(b), 300 + 0.7 * r * std::sin(a) * std::sin(b),
                          450 + r * std::cos(b));
            points += line;
        }
    for (int j = 0; j < up; ++j)
        for (int i = 0; i < around; ++i) {
            const int p = 1 + j * around + i, q = 1 + j * around + (i + 1) % around;
            std::snprintf(line, sizeof line, "%s(%d,%d,%d),(%d,%d,%d)", triangles.empty() ? "" : ",", p, q,
                          p + around, q, q + around, p + around);
            triangles += line;
        }
    extra += "#5140=IFCCARTESIANPOINTLIST3D((" + points + "));\n#5141=IFCTRIANGULATEDFACESET(#5140,$,.T.,(" +
             triangles + "),$);\n";
    extra.replace(extra.find("(#5126));"), 9, "(#5126,#5141));");
    // A map that places the first twice, once mirrored, as a nested family does.
    extra +=
        "#5150=IFCDIRECTION((0.,-1.,0.));\n#5151=IFCDIRECTION((1.,0.,0.));\n#5152=IFCDIRECTION((0.,0.,1.));\n"
        "#5153=IFCCARTESIANPOINT((-800.,0.,0.));\n#5154=IFCCARTESIANPOINT((900.,150.,0.));\n"
        "#5155=IFCCARTESIANTRANSFORMATIONOPERATOR3D(#5150,#5151,#5153,1.,#5152);\n"
        "#5156=IFCCARTESIANTRANSFORMATIONOPERATOR3D(#5151,#5150,#5154,1.,#5152);\n"
        "#5157=IFCMAPPEDITEM(#5132,#5155);\n#5158=IFCMAPPEDITEM(#5132,#5156);\n"
        "#5159=IFCSHAPEREPRESENTATION(#25,'Body','MappedRepresentation',(#5157,#5158));\n"
        "#5160=IFCCARTESIANPOINT((-250.,75.,40.));\n#5161=IFCAXIS2PLACEMENT3D(#5160,$,#5130);\n"
        "#5162=IFCREPRESENTATIONMAP(#5161,#5159);\n";
    std::string contained;
    for (int k = 0; k < count; ++k) {
        const int n = 10000 + 20 * k;
        const double turn = 0.37 * k, tilt = 0.11 * (k % 13);
        const double c = std::cos(turn), s = std::sin(turn);
        // The mapping target: turned about z, and every third one mirrored across its x, its z
        // or (scaled by 1.5) left as it is; every fifth one scaled unevenly besides.
        const double x1 = k % 3 == 1 ? -c : c, y1 = k % 3 == 1 ? -s : s;
        const double z3 = k % 3 == 2 ? -1.0 : 1.0;
        const double scale = k % 3 == 0 ? 1.5 : 1.0;
        const bool uneven = k % 5 == 4;
        std::snprintf(line, sizeof line,
                      "#%d=IFCDIRECTION((%.6f,%.6f,0.));\n#%d=IFCDIRECTION((%.6f,%.6f,0.));\n"
                      "#%d=IFCDIRECTION((0.,0.,%.1f));\n#%d=IFCCARTESIANPOINT((%d.,%d.,%d.));\n"
                      "#%d=IFCCARTESIANTRANSFORMATIONOPERATOR3D%s(#%d,#%d,#%d,%.2f,#%d%s);\n"
                      "#%d=IFCMAPPEDITEM(#%d,#%d);\n"
                      "#%d=IFCSHAPEREPRESENTATION(#25,'Body','MappedRepresentation',(#%d));\n"
                      "#%d=IFCPRODUCTDEFINITIONSHAPE($,$,(#%d));\n",
                      n, x1, y1, n + 1, -s, c, n + 2, z3, n + 3, 40 * (k % 11) - 200, 30 * (k % 7) - 90,
                      15 * (k % 5), n + 4, uneven ? "NONUNIFORM" : "", n, n + 1, n + 3, scale, n + 2,
                      uneven ? ",0.7,1.9" : "", n + 5, k % 4 == 3 ? 5162 : 5132, n + 4, n + 6, n + 5, n + 7,
                      n + 6);
        extra += line;
        std::snprintf(line, sizeof line,
                      "#%d=IFCCARTESIANPOINT((%d.,%d.,%d.));\n#%d=IFCDIRECTION((%.6f,%.6f,%.6f));\n"
                      "#%d=IFCDIRECTION((%.6f,%.6f,0.));\n#%d=IFCAXIS2PLACEMENT3D(#%d,#%d,#%d);\n"
                      "#%d=IFCLOCALPLACEMENT(#44,#%d);\n"
                      "#%d=IFCFURNITURE('2Xj8ZrZ0nB8fKq2b8f%04d',#5,'Piece %d',$,$,#%d,#%d,$,$);\n",
                      n + 8, 3000 * (k % 25), 2500 * (k / 25), 400 * (k % 4), n + 9, std::sin(tilt), 0.0,
                      std::cos(tilt), n + 10, std::cos(0.7 * turn), std::sin(0.7 * turn), n + 11, n + 8,
                      n + 9, n + 10, n + 12, n + 11, n + 13, k, k, n + 12, n + 7);
        extra += line;
        contained += (k == 0 ? "#" : ",#") + std::to_string(n + 13);
    }
    extra +=
        "#9999=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8f9999',#5,$,$,(" + contained + "),#45);\n";
    std::string text = small_building_with(extra);
    const std::string millimetre = "#10=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);";
    const std::size_t at = text.find(millimetre);
    if (at != std::string::npos) text.replace(at, millimetre.size(), unit);
    return text;
}

const char* const millimetre_unit_record = "#10=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);";
const char* const metre_unit_record = "#10=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);";
const char* const foot_unit_record =
    "#10=IFCCONVERSIONBASEDUNIT(#9001,.LENGTHUNIT.,'FOOT',#9002);\n#9001=IFCDIMENSIONALEXPONENTS(1,0,0,0,0,0,"
    "0);\n"
    "#9002=IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(0.3048),#9003);\n#9003=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);";

struct Placement_Row {
    int count;
    const char* unit_name;
    const char* unit;
    double scale;
};

std::ostream& operator<<(std::ostream& out, const Placement_Row& row) {
    return out << row.count << " placements, " << row.unit_name;
}

const Placement_Row placement_rows[] = {
    {8, "millimetre", millimetre_unit_record, 0.001},
    {8, "metre", metre_unit_record, 1.0},
    {8, "foot", foot_unit_record, 0.3048},
    {48, "millimetre", millimetre_unit_record, 0.001},
    {48, "metre", metre_unit_record, 1.0},
    {48, "foot", foot_unit_record, 0.3048},
    {1000, "millimetre", millimetre_unit_record, 0.001},
    {1000, "metre", metre_unit_record, 1.0},
    {1000, "foot", foot_unit_record, 0.3048},
};

// Products whose booleans share their operands: one block (a 1 m cube in millimetres), one half
// space that keeps what lies below z = 500 and one bounded half space that takes the column over
// a 500 mm square above it, and a shared nested difference of the block and a smaller block that
// takes a column of 500 x 500 x 200 mm from its foot. Each product's own result
// is built on some worker; the shared operands are changed as they are used (built, turned
// outward, the bounded prism sized to the result), so a build that let two workers use them at
// once gives meshes of other sizes or none.
struct Shared_Operand_Kind {
    const char* name;
    const char* result; // the product's item: "%d" is its own number
    double volume;      // in cubic metres, the model's units after the build
};

const Shared_Operand_Kind shared_operand_kinds[] = {
    {"clipped by the half space", "IFCBOOLEANCLIPPINGRESULT(.DIFFERENCE.,#1001,#1005)", 0.5},
    {"clipped by the bounded half space", "IFCBOOLEANCLIPPINGRESULT(.DIFFERENCE.,#1001,#1015)", 0.875},
    {"the nested difference minus the half space", "IFCBOOLEANRESULT(.DIFFERENCE.,#1020,#1005)", 0.45},
};
constexpr int products_per_kind = 8;

std::string shared_operands_model() {
    std::string extra =
        "#1000=IFCRECTANGLEPROFILEDEF(.AREA.,$,#62,1000.,1000.);\n"
        "#1001=IFCEXTRUDEDAREASOLID(#1000,#23,#21,1000.);\n"
        "#1002=IFCCARTESIANPOINT((0.,0.,500.));\n#1003=IFCAXIS2PLACEMENT3D(#1002,#21,$);\n"
        "#1004=IFCPLANE(#1003);\n#1005=IFCHALFSPACESOLID(#1004,.F.);\n"
        "#1010=IFCCARTESIANPOINT((-250.,-250.));\n#1011=IFCCARTESIANPOINT((250.,-250.));\n"
        "#1012=IFCCARTESIANPOINT((250.,250.));\n#1013=IFCCARTESIANPOINT((-250.,250.));\n"
        "#1014=IFCPOLYLINE((#1010,#1011,#1012,#1013,#1010));\n"
        "#1015=IFCPOLYGONALBOUNDEDHALFSPACE(#1004,.F.,#23,#1014);\n"
        "#1030=IFCRECTANGLEPROFILEDEF(.AREA.,$,#62,500.,500.);\n#1031=IFCCARTESIANPOINT((0.,0.,-100.));\n"
        "#1032=IFCAXIS2PLACEMENT3D(#1031,$,$);\n#1033=IFCEXTRUDEDAREASOLID(#1030,#1032,#21,300.);\n"
        "#1020=IFCBOOLEANRESULT(.DIFFERENCE.,#1001,#1033);\n";
    std::string contained;
    char line[400];
    for (int k = 0; k < products_per_kind * 3; ++k) {
        const int n = 2000 + 10 * k;
        std::snprintf(line, sizeof line,
                      "#%d=%s;\n#%d=IFCSHAPEREPRESENTATION(#25,'Body','Clipping',(#%d));\n"
                      "#%d=IFCPRODUCTDEFINITIONSHAPE($,$,(#%d));\n#%d=IFCCARTESIANPOINT((%d.,10000.,0.));\n"
                      "#%d=IFCAXIS2PLACEMENT3D(#%d,$,$);\n#%d=IFCLOCALPLACEMENT(#44,#%d);\n"
                      "#%d=IFCBUILDINGELEMENTPROXY('2Xj8ZrZ0nB8fKq2b8e%04d',#5,'Part %d',$,$,#%d,#%d,$,$);\n",
                      n, shared_operand_kinds[k % 3].result, n + 1, n, n + 2, n + 1, n + 3, 2000 * k, n + 4,
                      n + 3, n + 5, n + 4, n + 6, k, k, n + 5, n + 2);
        extra += line;
        contained += (k == 0 ? "#" : ",#") + std::to_string(n + 6);
    }
    extra +=
        "#3000=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8e9999',#5,$,$,(" + contained + "),#45);\n";
    return small_building_with(extra);
}

// Five products at one place, their solids three items of one extruded block: Once copies the
// first item alone, Twice A and Twice B both copy the second (one representation), Copied copies
// the third, which Mapped places through a mapped item as well.
std::string copied_items_model() {
    std::string extra =
        "#1000=IFCRECTANGLEPROFILEDEF(.AREA.,$,#62,1000.,600.);\n"
        "#1001=IFCEXTRUDEDAREASOLID(#1000,#23,#21,300.);\n#1002=IFCEXTRUDEDAREASOLID(#1000,#23,#21,300.);\n"
        "#1003=IFCEXTRUDEDAREASOLID(#1000,#23,#21,300.);\n"
        "#1011=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#1001));\n"
        "#1012=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#1002));\n"
        "#1013=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#1003));\n"
        "#1020=IFCREPRESENTATIONMAP(#23,#1013);\n#1021=IFCCARTESIANPOINT((0.,0.,0.));\n"
        "#1022=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#1021,1.,$);\n#1023=IFCMAPPEDITEM(#1020,#1022);\n"
        "#1014=IFCSHAPEREPRESENTATION(#25,'Body','MappedRepresentation',(#1023));\n";
    const struct {
        const char* name;
        int representation;
    } products[] = {{"Once", 1011}, {"Twice A", 1012}, {"Twice B", 1012}, {"Copied", 1013}, {"Mapped", 1014}};
    std::string contained;
    char line[400];
    for (int k = 0; k < 5; ++k) {
        const int n = 2000 + 10 * k;
        std::snprintf(line, sizeof line,
                      "#%d=IFCPRODUCTDEFINITIONSHAPE($,$,(#%d));\n#%d=IFCLOCALPLACEMENT(#44,#23);\n"
                      "#%d=IFCBUILDINGELEMENTPROXY('2Xj8ZrZ0nB8fKq2b8e%04d',#5,'%s',$,$,#%d,#%d,$,$);\n",
                      n, products[k].representation, n + 1, n + 2, k, products[k].name, n + 1, n);
        extra += line;
        contained += (k == 0 ? "#" : ",#") + std::to_string(n + 2);
    }
    extra +=
        "#3000=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8e9999',#5,$,$,(" + contained + "),#45);\n";
    return small_building_with(extra);
}

// A cylinder (a circle of 500 mm extruded 1000 mm, enough faces for a cut of only the faces near
// its operand) clipped three times, each result the first operand of the next, each cut a column
// over a square of 200 mm above z = 500. "Top" lists the last result, "Middle" the second; with
// all_listed "Bottom" lists the first as well.
std::string clipping_chain_model(bool all_listed) {
    std::string extra =
        "#1000=IFCCIRCLEPROFILEDEF(.AREA.,$,#62,500.);\n"
        "#1001=IFCEXTRUDEDAREASOLID(#1000,#23,#21,1000.);\n"
        "#1002=IFCCARTESIANPOINT((0.,0.,500.));\n#1003=IFCAXIS2PLACEMENT3D(#1002,#21,$);\n"
        "#1004=IFCPLANE(#1003);\n";
    const int centres[3][2] = {{300, 0}, {-300, 0}, {0, 300}};
    char line[600];
    for (int c = 0; c < 3; ++c) {
        const int n = 1010 + 10 * c, x = centres[c][0], y = centres[c][1];
        std::snprintf(line, sizeof line,
                      "#%d=IFCCARTESIANPOINT((%d.,%d.));\n#%d=IFCCARTESIANPOINT((%d.,%d.));\n"
                      "#%d=IFCCARTESIANPOINT((%d.,%d.));\n#%d=IFCCARTESIANPOINT((%d.,%d.));\n"
                      "#%d=IFCPOLYLINE((#%d,#%d,#%d,#%d,#%d));\n#%d=IFCPOLYGONALBOUNDEDHALFSPACE(#1004,.F.,#23,#%d);\n"
                      "#%d=IFCBOOLEANCLIPPINGRESULT(.DIFFERENCE.,#%d,#%d);\n",
                      n, x - 100, y - 100, n + 1, x + 100, y - 100, n + 2, x + 100, y + 100, n + 3, x - 100, y + 100,
                      n + 4, n, n + 1, n + 2, n + 3, n, n + 5, n + 4, 1101 + c, c == 0 ? 1001 : 1100 + c, n + 5);
        extra += line;
    }
    const struct {
        const char* name;
        int item;
    } products[] = {{"Top", 1103}, {"Middle", 1102}, {"Bottom", 1101}};
    std::string contained;
    for (int k = 0; k < (all_listed ? 3 : 2); ++k) {
        const int n = 2000 + 10 * k;
        std::snprintf(line, sizeof line,
                      "#%d=IFCSHAPEREPRESENTATION(#25,'Body','Clipping',(#%d));\n"
                      "#%d=IFCPRODUCTDEFINITIONSHAPE($,$,(#%d));\n#%d=IFCLOCALPLACEMENT(#44,#23);\n"
                      "#%d=IFCBUILDINGELEMENTPROXY('2Xj8ZrZ0nB8fKq2b8e%04d',#5,'%s',$,$,#%d,#%d,$,$);\n",
                      n, products[k].item, n + 1, n, n + 2, n + 3, k, products[k].name, n + 2, n + 1);
        extra += line;
        contained += (k == 0 ? "#" : ",#") + std::to_string(n + 3);
    }
    extra +=
        "#3000=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8e9999',#5,$,$,(" + contained + "),#45);\n";
    return small_building_with(extra);
}

// A load without a file record, as the benchmark and the tests make it.
struct Plain_Load {
    explicit Plain_Load(const std::string& text) : scope(ui) {
        file.path = u"model.ifc";
        result = load_model(tree, file, {}, nullptr, text.data(), text.size());
    }
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope;
    Ifc_Tree tree;
    Ifc_File file;
    int result = 0;
};

// The bytes two cache records of one item differ in, leaving out the first words of mesh records
// where the record written from packed faces has the mark 0xFFFFFFFE and the other 0xFFFFFFFF
// (the one difference the two forms may have: every face, number and edge point the same).
std::size_t bytes_differing_but_packed_marks(const KvBuff& listed, const KvBuff& packed) {
    static constexpr std::uint8_t listed_mark[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    static constexpr std::uint8_t packed_mark[4] = {0xFE, 0xFF, 0xFF, 0xFF};
    std::size_t differing = 0;
    for (std::size_t i = 0; i < packed.size(); ++i) {
        if (listed.data()[i] == packed.data()[i]) continue;
        if (i + 4 <= packed.size() && std::memcmp(listed.data() + i, listed_mark, 4) == 0 &&
            std::memcmp(packed.data() + i, packed_mark, 4) == 0) {
            i += 3;
            continue;
        }
        ++differing;
    }
    return differing;
}

// The mesh box of each product by GlobalId.
std::map<std::string, OpenGL::BoundingBox> boxes_by_global_id(Ifc_Tree& tree) {
    std::map<std::string, OpenGL::BoundingBox> out;
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next()) {
        Ifc_Product* product = static_cast<Ifc_Tree_Node*>(n)->get_product();
        if (product == nullptr || product->tree_node != n || !places_shared_meshes(*product)) continue;
        OpenGL::BoundingBox box;
        box.min = product->mesh_min;
        box.max = product->mesh_max;
        out[UnicodeString(product->GlobalId).to_utf8()] = box;
    }
    return out;
}

// A wait window that answers "stopped" once the build shows the given text.
class Stop_At_Text_Ui : public Recording_Ui_Services {
public:
    explicit Stop_At_Text_Ui(int stop_at) : stop_at_(stop_at) {}
    UnicodeString message_text(int number, const Message_Args& args) override {
        shown_ = number;
        return Recording_Ui_Services::message_text(number, args);
    }
    std::unique_ptr<Wait_Bar> create_wait_bar() override { return std::make_unique<Bar>(*this); }

private:
    class Bar : public Wait_Bar {
    public:
        explicit Bar(Stop_At_Text_Ui& owner) : owner_(owner) {}
        void start(int, bool, int, const Message_Args&) override {}
        bool set_position(int, bool) override { return owner_.shown_ != owner_.stop_at_; }
        bool set_position2(int, bool) override { return true; }
        void set_line_text(int, const UnicodeString&) override {}
        void finish() override {}

    private:
        Stop_At_Text_Ui& owner_;
    };
    int stop_at_;
    int shown_ = 0;
};

// A wait window that answers "stopped" at the given showing of a position after the build has
// shown the given text, and counts the showings until then.
class Stop_At_Position_Ui : public Recording_Ui_Services {
public:
    Stop_At_Position_Ui(int text, int position) : text_(text), position_(position) {}
    UnicodeString message_text(int number, const Message_Args& args) override {
        shown_ = number;
        return Recording_Ui_Services::message_text(number, args);
    }
    std::unique_ptr<Wait_Bar> create_wait_bar() override { return std::make_unique<Bar>(*this); }
    // Showings of a position while the text was shown, the one that stopped included.
    int positions() const { return positions_; }

private:
    class Bar : public Wait_Bar {
    public:
        explicit Bar(Stop_At_Position_Ui& owner) : owner_(owner) {}
        void start(int, bool, int, const Message_Args&) override {}
        bool set_position(int, bool) override {
            if (owner_.shown_ != owner_.text_ || owner_.positions_ >= owner_.position_) return true;
            return ++owner_.positions_ < owner_.position_;
        }
        bool set_position2(int, bool) override { return true; }
        void set_line_text(int, const UnicodeString&) override {}
        void finish() override {}

    private:
        Stop_At_Position_Ui& owner_;
    };
    int text_;
    int position_;
    int shown_ = 0;
    int positions_ = 0;
};

struct Stop_Row {
    const char* stage;
    int text;
};

std::ostream& operator<<(std::ostream& out, const Stop_Row& row) {
    return out << row.stage;
}

const Stop_Row stop_rows[] = {{"item meshes", 6}, {"opening cuts", 7}, {"feature edges", 9}};

} // namespace

BOOST_AUTO_TEST_SUITE(geometry_build)

BOOST_DATA_TEST_CASE(mesh_boxes_of_shared_meshes_are_those_of_the_placed_triangles, bdata::make(unit_rows),
                     row) {
    const std::string text = row.text();
    BOOST_TEST_REQUIRE(!text.empty());
    Plain_Load load(text);
    BOOST_TEST_REQUIRE(load.result == model_load_ok);
    BOOST_TEST(length_scale_of(load.tree) == row.scale, boost::test_tools::tolerance(1e-12));
    BOOST_TEST(check_boxes_against_triangles(load.tree) > 0);
}

// A shared mesh placed 8 times or more is boxed from its hull's corners: under turns, mirrors,
// scales and moves of its placements and mapping targets, every product's box is still that of
// the triangles it draws.
BOOST_DATA_TEST_CASE(mesh_boxes_of_a_shared_mesh_placed_many_times_are_those_of_the_placed_triangles,
                     bdata::make(placement_rows), row) {
    Plain_Load load(shared_mesh_model(row.count, row.unit));
    BOOST_TEST_REQUIRE(load.result == model_load_ok);
    BOOST_TEST(length_scale_of(load.tree) == row.scale, boost::test_tools::tolerance(1e-12));
    BOOST_TEST(check_boxes_against_triangles(load.tree) == row.count);
    // Every fourth product places the nested map: two of each mesh; the others one of each.
    std::size_t placed = 0, ball_faces = 0;
    for (Smp_Node* n = load.tree.first(); n != nullptr; n = n->next()) {
        Ifc_Product* product = static_cast<Ifc_Tree_Node*>(n)->get_product();
        if (product == nullptr || product->tree_node != n) continue;
        std::vector<Mapped_Mesh> meshes;
        product->collect_mapped_meshes(meshes);
        placed += meshes.size();
        for (const Mapped_Mesh& m : meshes)
            ball_faces = std::max<std::size_t>(ball_faces, m.mesh->face_count);
    }
    BOOST_TEST(placed == static_cast<std::size_t>(2 * row.count + 2 * (row.count / 4)));
    BOOST_TEST(ball_faces >= 2400u);
}

// The products of a file record get its project once the file is built; their boxes are
// computed before that and must use its length unit all the same.
BOOST_AUTO_TEST_CASE(mesh_boxes_of_an_opened_millimetre_file_are_those_of_the_placed_triangles) {
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Ifc_Tree model;
    Ifc_File_Tree pending;
    queue_file(pending, sample(millimetre_sample));
    BOOST_TEST_REQUIRE(load_files(model, pending, {}).loaded == 1u);
    BOOST_TEST(check_boxes_against_triangles(model) > 0);
}

// The same numbers in feet give boxes 304.8 times those in millimetres: each load centres its
// model, so the model coordinates scale with the unit.
BOOST_AUTO_TEST_CASE(mesh_boxes_scale_with_the_length_unit) {
    std::map<std::string, OpenGL::BoundingBox> millimetres, feet;
    {
        Plain_Load load(read_text(sample(millimetre_sample)));
        BOOST_TEST_REQUIRE(load.result == model_load_ok);
        millimetres = boxes_by_global_id(load.tree);
    }
    {
        Plain_Load load(sample_in_feet());
        BOOST_TEST_REQUIRE(load.result == model_load_ok);
        feet = boxes_by_global_id(load.tree);
    }
    BOOST_TEST_REQUIRE(!millimetres.empty());
    BOOST_TEST_REQUIRE(feet.size() == millimetres.size());
    const double ratio = 0.3048 / 0.001;
    for (const auto& [id, box] : millimetres) {
        const OpenGL::BoundingBox& other = feet[id];
        const double size =
            std::max(std::fabs(other.max.x - other.min.x), std::fabs(other.max.y - other.min.y));
        for (const auto& [a, b] : {std::pair{box.min, other.min}, std::pair{box.max, other.max}}) {
            BOOST_TEST(std::fabs(a.x * ratio - b.x) <= 1e-6 * size, id);
            BOOST_TEST(std::fabs(a.y * ratio - b.y) <= 1e-6 * size, id);
            BOOST_TEST(std::fabs(a.z * ratio - b.z) <= 1e-6 * size, id);
        }
    }
}

// Booleans of the items meet at a tenth of a millimetre in the file's own units; the cuts and
// everything after the build at a tenth of a millimetre in metres.
BOOST_AUTO_TEST_CASE(the_item_pass_tests_booleans_at_a_tenth_of_a_millimetre_in_file_units) {
    std::vector<double> offsets;
    Model_Load_Options options;
    options.geometry.cancelled = [&] {
        offsets.push_back(OpenGL::test_offset);
        return false;
    };
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Ifc_Tree tree;
    Ifc_File file;
    file.path = UnicodeString::from_utf8(repository_file("samples/small_building.ifc"));
    BOOST_TEST_REQUIRE(load_model(tree, file, options) == model_load_ok);
    BOOST_TEST_REQUIRE(length_scale_of(tree) == 0.001);
    BOOST_TEST_REQUIRE(offsets.size() >= 2u);
    BOOST_TEST(offsets.front() == 0.1, boost::test_tools::tolerance(1e-12));
    BOOST_TEST(offsets.back() == OpenGL::default_test_offset);
    BOOST_TEST(OpenGL::test_offset == OpenGL::default_test_offset);
}

BOOST_AUTO_TEST_CASE(the_wait_window_shows_the_texts_of_the_build_in_order) {
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Ifc_Progress_Bar progress;
    Ifc_Tree tree;
    Ifc_File file;
    file.path = UnicodeString::from_utf8(repository_file("samples/small_building.ifc"));
    BOOST_TEST_REQUIRE(load_model(tree, file, {}) == model_load_ok);
    std::vector<int> texts;
    for (const Ui_Call& call : ui.calls())
        if (call.kind == "message_text" && call.number >= 6 && call.number <= 9) texts.push_back(call.number);
    const std::vector<int> expected{6, 7, 9, 8};
    BOOST_TEST(texts == expected, boost::test_tools::per_element());
    BOOST_TEST(count_calls(ui, "wait_position", 100) > 0);
}

// The overall bar of a load takes a step at each stage of the file: the structure, the items,
// the openings, the edges and the pictures' data, a sixth each of one file, so that it moves
// beyond its first step while the file is built.
BOOST_AUTO_TEST_CASE(the_overall_bar_steps_at_each_stage_of_the_file) {
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Ifc_Progress_Bar progress(1);
    Ifc_Tree tree;
    Ifc_File file;
    file.path = UnicodeString::from_utf8(repository_file("samples/small_building.ifc"));
    BOOST_TEST_REQUIRE(load_model(tree, file, {}) == model_load_ok);
    std::set<int> overall;
    bool structure_told = false;
    for (const Ui_Call& call : ui.calls()) {
        if (call.kind == "message_text" && call.number == 12) structure_told = true;
        if (call.kind == "wait_position2") overall.insert(call.number);
    }
    BOOST_TEST(structure_told);
    // 100 * step / 6 for the steps 1 to 5, shown as each stage begins; never past the whole.
    for (const int percent : {16, 33, 50, 66, 83})
        BOOST_TEST(overall.count(percent) == 1u, "the overall bar at " << percent << " %");
    BOOST_TEST(*overall.rbegin() <= 100);
}

BOOST_DATA_TEST_CASE(stop_in_the_wait_window_cancels_the_build_and_puts_the_globals_back,
                     bdata::make(stop_rows), row) {
    Stop_At_Text_Ui ui(row.text);
    Scoped_Ui_Services scope(ui);
    current_length_scale = 0.25;
    global_model_offset = {1, 2, 3};
    int result = 0;
    {
        Ifc_Progress_Bar progress;
        Ifc_Tree tree;
        Ifc_File file;
        const std::string text = read_text(sample(millimetre_sample));
        file.path = u"model.ifc";
        result = load_model(tree, file, {}, nullptr, text.data(), text.size());
        BOOST_TEST((tree.first() == nullptr));
    }
    BOOST_TEST(result == model_load_cancelled);
    BOOST_TEST(current_length_scale == 0.25);
    BOOST_TEST(global_model_offset.x == 1.0);
    BOOST_TEST(global_model_offset.z == 3.0);
    BOOST_TEST(OpenGL::test_offset == OpenGL::default_test_offset);
    current_length_scale = 1.0;
    global_model_offset = {0, 0, 0};
}

// A stop asked between the item jobs, as the workers finish them, ends the build there: the load
// is cancelled and nothing of it stays.
BOOST_AUTO_TEST_CASE(stop_while_the_workers_build_the_items_cancels_the_build) {
    for (const int workers : {1, 4}) {
        BOOST_TEST_CONTEXT("workers " << workers) {
            // The first showing is the stage's start; the third comes from the jobs done.
            Stop_At_Position_Ui ui(6, 3);
            Scoped_Ui_Services scope(ui);
            Model_Load_Options options;
            options.geometry.workers = workers;
            int result = 0;
            {
                Ifc_Progress_Bar progress;
                Ifc_Tree tree;
                Ifc_File file;
                file.path = UnicodeString::from_utf8(repository_file("samples/small_building.ifc"));
                result = load_model(tree, file, options);
                BOOST_TEST((tree.first() == nullptr));
            }
            BOOST_TEST(ui.positions() == 3);
            BOOST_TEST(result == model_load_cancelled);
            BOOST_TEST(OpenGL::test_offset == OpenGL::default_test_offset);
        }
    }
}

// Several loads, as the workers take the jobs in another order each time.
BOOST_AUTO_TEST_CASE(products_whose_booleans_share_operands_get_the_meshes_of_a_build_on_one_thread) {
    const std::string text = shared_operands_model();
    for (int load_number = 0; load_number < 4; ++load_number) {
        Plain_Load load(text);
        BOOST_TEST_REQUIRE(load.result == model_load_ok);
        int checked = 0;
        std::map<int, uint32_t> faces_of_kind;
        for (Smp_Node* n = load.tree.first(); n != nullptr; n = n->next()) {
            Ifc_Product* product = static_cast<Ifc_Tree_Node*>(n)->get_product();
            if (product == nullptr || product->tree_node != n) continue;
            const std::string name = UnicodeString(product->name).to_utf8();
            if (name.rfind("Part ", 0) != 0) continue;
            const int k = std::stoi(name.substr(5));
            const Shared_Operand_Kind& kind = shared_operand_kinds[k % 3];
            BOOST_TEST_REQUIRE(product->solids.size() == 1u, name);
            OpenGL::Solid& mesh = *product->solids[0];
            std::uint8_t doubtful = 0;
            BOOST_TEST(mesh.volume(doubtful) == kind.volume, boost::test_tools::tolerance(1e-6));
            BOOST_TEST(doubtful == 0, name);
            // Every product of one kind has the same triangles, whoever built it.
            const auto [first, added] = faces_of_kind.try_emplace(k % 3, mesh.face_count);
            BOOST_TEST(mesh.face_count == first->second, name << ", " << kind.name);
            ++checked;
        }
        BOOST_TEST(checked == products_per_kind * 3);
    }
}

// The edges of an item mesh that only copies draw go with the copies: the only copy takes them
// over; an item a mapped item places keeps them, and so does one that two products share (they
// draw it from the item, Solid_Iterator giving the copies they stand for). Every copy has the
// edges a copy of the item that kept them has, point for point. Several loads, as the workers
// take the products in another order each time.
BOOST_AUTO_TEST_CASE(item_meshes_that_only_copies_draw_give_their_edges_to_the_copies) {
    const std::string text = copied_items_model();
    for (int load_number = 0; load_number < 4; ++load_number) {
        Plain_Load load(text);
        BOOST_TEST_REQUIRE(load.result == model_load_ok);
        std::map<std::string, Ifc_Product*> products;
        for (Smp_Node* n = load.tree.first(); n != nullptr; n = n->next()) {
            Ifc_Product* product = static_cast<Ifc_Tree_Node*>(n)->get_product();
            if (product != nullptr && product->tree_node == n)
                products[UnicodeString(product->name).to_utf8()] = product;
        }
        const auto item_of = [&](const char* name) -> const OpenGL::Solid& {
            Ifc_Product* product = products.at(name);
            return std::as_const(*product->Representation->shapes[0]->Items[0]->as_geometric_item()).mesh();
        };
        const OpenGL::Solid& kept = item_of("Copied");
        BOOST_TEST_REQUIRE(kept.face_count > 0u);
        BOOST_TEST_REQUIRE(!kept.edges.empty());
        // The item Mapped places is the one Copied copies.
        std::vector<Mapped_Mesh> placed;
        products.at("Mapped")->collect_mapped_meshes(placed);
        BOOST_TEST_REQUIRE(placed.size() == 1u);
        BOOST_TEST(placed[0].mesh == &kept);
        BOOST_TEST(item_of("Once").face_count == kept.face_count);
        BOOST_TEST(item_of("Once").edges.empty());
        for (const char* name : {"Twice A", "Twice B"}) {
            BOOST_TEST(item_of(name).face_count == kept.face_count, name);
            BOOST_TEST(item_of(name).edges.size() == kept.edges.size(), name);
            BOOST_TEST(products.at(name)->shared_items == 1, name);
            BOOST_TEST(products.at(name)->solids.empty(), name);
        }
        const Ifc_Product* reference = products.at("Copied");
        BOOST_TEST_REQUIRE(reference->solids.size() == 1u);
        const OpenGL::Edge_Points& expected = reference->solids[0]->edges;
        BOOST_TEST_REQUIRE(expected.size() == kept.edges.size());
        for (const char* name : {"Once", "Twice A", "Twice B"}) {
            Ifc_Product* product = products.at(name);
            Ifc_Solid_Iterator meshes;
            meshes.set_product(product);
            BOOST_TEST_REQUIRE(meshes.first() != nullptr, name);
            BOOST_TEST(meshes.next() == nullptr, name);
            const OpenGL::Edge_Points& edges = meshes.first()->edges;
            BOOST_TEST_REQUIRE(edges.size() == expected.size(), name);
            for (std::size_t i = 0; i < edges.size(); ++i)
                BOOST_TEST((edges[i].x == expected[i].x && edges[i].y == expected[i].y &&
                            edges[i].z == expected[i].z),
                           name << " point " << i);
        }
    }
}

// The items the product's mapped items place, each once, however deep they are mapped.
void collect_mapped_items(const Ifc_Representation& representation, int depth,
                          std::set<Ifc_Geometric_Representation_Item*>& out) {
    if (depth > 8) return;
    for (Ifc_Representation_Item* item : representation.Items) {
        auto* mapped = entity_cast<Ifc_Mapped_Item>(item);
        const Ifc_Representation* inner = mapped != nullptr ? mapped->mapped_representation() : nullptr;
        if (inner == nullptr) continue;
        for (Ifc_Representation_Item* leaf : inner->Items)
            if (Ifc_Geometric_Representation_Item* g = leaf != nullptr ? leaf->as_geometric_item() : nullptr)
                out.insert(g);
        collect_mapped_items(*inner, depth + 1, out);
    }
}

// A shared mesh whose faces are held packed is counted and boxed from its packed faces, as it was
// with its faces listed, and stays packed: the product's placed triangles and items, and its mesh
// box to the bit, under every placement of the shared meshes (turned, mirrored, scaled, moved).
BOOST_DATA_TEST_CASE(shared_meshes_held_packed_count_and_box_as_listed_and_stay_packed,
                     bdata::make(placement_rows), row) {
    if (row.count > 48) return;
    Plain_Load load(shared_mesh_model(row.count, row.unit));
    BOOST_TEST_REQUIRE(load.result == model_load_ok);
    struct Seen {
        Ifc_Product* product;
        Placed_Count count;
        OpenGL::Vector3d min, max;
    };
    std::vector<Seen> seen;
    std::set<Ifc_Geometric_Representation_Item*> items;
    std::vector<Ifc_Product*> products;
    for (Smp_Node* n = load.tree.first(); n != nullptr; n = n->next()) {
        Ifc_Product* product = static_cast<Ifc_Tree_Node*>(n)->get_product();
        if (product == nullptr || product->tree_node != n || product->Representation == nullptr) continue;
        for (const Ifc_Representation* r : product->Representation->shapes)
            if (r != nullptr) collect_mapped_items(*r, 0, items);
        products.push_back(product);
    }
    // Every shared mesh with its faces listed first.
    for (Ifc_Geometric_Representation_Item* item : items)
        item->mesh();
    for (Ifc_Product* product : products) {
        Placed_Counter counter;
        Seen s{product, product->placed_count(counter), {}, {}};
        product->compute_mesh_bounds();
        BOOST_TEST_REQUIRE(product->get_mesh_bounds(s.min, s.max));
        seen.push_back(s);
    }
    BOOST_TEST_REQUIRE(seen.size() >= static_cast<std::size_t>(row.count));
    std::size_t packed = 0;
    for (Ifc_Geometric_Representation_Item* item : items)
        if (item->holds_faces()) {
            BOOST_TEST_REQUIRE(item->pack_faces());
            ++packed;
        }
    BOOST_TEST_REQUIRE(packed >= 2u);
    for (const Seen& s : seen) {
        Placed_Counter counter;
        const Placed_Count count = s.product->placed_count(counter);
        BOOST_TEST(count.items == s.count.items);
        BOOST_TEST(count.triangles == s.count.triangles);
        BOOST_TEST(count.triangles > 0u);
        s.product->compute_mesh_bounds();
        OpenGL::Vector3d min, max;
        BOOST_TEST_REQUIRE(s.product->get_mesh_bounds(min, max));
        BOOST_TEST(std::memcmp(&min, &s.min, sizeof min) == 0);
        BOOST_TEST(std::memcmp(&max, &s.max, sizeof max) == 0);
    }
    for (const Ifc_Geometric_Representation_Item* item : items)
        if (item->held_face_count() != 0) BOOST_TEST(item->faces_packed());
}

// A shared mesh that products reach only through mapped items gets its edges and has its faces
// packed in the job that builds it, and the load leaves it packed: its edges are those the item
// edges' stage gives it where a product reaches it directly too (it is then not packed), point
// for point, and its faces come back as they were built.
BOOST_DATA_TEST_CASE(shared_meshes_are_packed_in_their_job_with_the_edges_of_their_faces,
                     bdata::make(placement_rows), row) {
    if (row.count > 48) return;
    const std::string text = shared_mesh_model(row.count, row.unit);
    // The same model with a product reaching the star and the ball directly besides.
    std::string direct = text;
    const std::size_t contained = direct.find("#9999=IFCRELCONTAINEDINSPATIALSTRUCTURE(");
    BOOST_TEST_REQUIRE(contained != std::string::npos);
    const std::size_t close = direct.find("),#45);", contained);
    BOOST_TEST_REQUIRE(close != std::string::npos);
    direct.replace(close, 7, ",#9992),#45);");
    direct.insert(
        contained,
        "#9990=IFCPRODUCTDEFINITIONSHAPE($,$,(#5127));\n#9991=IFCLOCALPLACEMENT(#44,#23);\n"
        "#9992=IFCBUILDINGELEMENTPROXY('2Xj8ZrZ0nB8fKq2b8f9998',#5,'Direct',$,$,#9991,#9990,$,$);\n");
    Plain_Load load(text), reference(direct);
    BOOST_TEST_REQUIRE(load.result == model_load_ok);
    BOOST_TEST_REQUIRE(reference.result == model_load_ok);
    // The shared items in the order the products' mapped items first reach them: the same in both.
    const auto items_in_order = [](Ifc_Tree& tree) {
        std::vector<Ifc_Geometric_Representation_Item*> out;
        for (Smp_Node* n = tree.first(); n != nullptr; n = n->next()) {
            Ifc_Product* product = static_cast<Ifc_Tree_Node*>(n)->get_product();
            if (product == nullptr || product->tree_node != n || product->Representation == nullptr) continue;
            std::set<Ifc_Geometric_Representation_Item*> reached;
            for (const Ifc_Representation* r : product->Representation->shapes)
                if (r != nullptr) collect_mapped_items(*r, 0, reached);
            std::vector<Ifc_Geometric_Representation_Item*> ordered(reached.begin(), reached.end());
            std::sort(ordered.begin(), ordered.end(), [](const auto* x, const auto* y) {
                return x->held_face_count() < y->held_face_count();
            });
            for (Ifc_Geometric_Representation_Item* item : ordered)
                if (item->held_face_count() != 0 && std::find(out.begin(), out.end(), item) == out.end())
                    out.push_back(item);
        }
        return out;
    };
    const auto packed_items = items_in_order(load.tree), kept_items = items_in_order(reference.tree);
    BOOST_TEST_REQUIRE(packed_items.size() == 2u);
    BOOST_TEST_REQUIRE(kept_items.size() == 2u);
    for (std::size_t id = 0; id < packed_items.size(); ++id) {
        Ifc_Geometric_Representation_Item* item = packed_items[id];
        Ifc_Geometric_Representation_Item* kept = kept_items[id];
        BOOST_TEST(item->faces_packed(), id);
        BOOST_TEST(!kept->faces_packed(), id);
        const OpenGL::Edge_Points& edges = item->held_mesh().edges;
        const OpenGL::Edge_Points& expected = kept->held_mesh().edges;
        BOOST_TEST_REQUIRE(!expected.empty());
        BOOST_TEST_REQUIRE(edges.size() == expected.size(), id);
        std::size_t differing = 0;
        for (std::size_t i = 0; i < edges.size(); ++i) {
            const OpenGL::Vector3d a = edges[i], b = expected[i];
            differing += std::memcmp(&a, &b, sizeof a) != 0;
        }
        BOOST_TEST(differing == 0u, id);
        const OpenGL::Solid& faces = item->mesh();
        const OpenGL::Solid& expected_faces = kept->mesh();
        BOOST_TEST(!item->faces_packed());
        BOOST_TEST_REQUIRE(faces.face_count == expected_faces.face_count);
        differing = 0;
        for (const OpenGL::Face *f = faces.first_face, *g = expected_faces.first_face;
             f != nullptr && g != nullptr; f = f->next, g = g->next)
            differing += std::memcmp(&f->p0, &g->p0, sizeof f->p0) != 0 ||
                         std::memcmp(&f->p1, &g->p1, sizeof f->p1) != 0 ||
                         std::memcmp(&f->p2, &g->p2, sizeof f->p2) != 0 ||
                         std::memcmp(&f->normal, &g->normal, sizeof f->normal) != 0;
        BOOST_TEST(differing == 0u, id);
    }
}

// The faces of an item mesh copied once, by a product that no mapped item shares it with, are
// packed once the copy is made; the items copied twice or placed by a mapped item keep theirs.
// The packed item counts its faces as before, writes the cache record it wrote unpacked, and
// unpacks (when its mesh is asked for) to the faces of an item alike that kept them, face for face.
BOOST_AUTO_TEST_CASE(an_item_mesh_copied_once_keeps_its_faces_packed_and_gives_them_back_as_they_were) {
    const std::string text = copied_items_model();
    for (int load_number = 0; load_number < 4; ++load_number) {
        Plain_Load load(text);
        BOOST_TEST_REQUIRE(load.result == model_load_ok);
        std::map<std::string, Ifc_Geometric_Representation_Item*> items;
        for (Smp_Node* n = load.tree.first(); n != nullptr; n = n->next()) {
            Ifc_Product* product = static_cast<Ifc_Tree_Node*>(n)->get_product();
            if (product != nullptr && product->tree_node == n && product->Representation != nullptr)
                items[UnicodeString(product->name).to_utf8()] =
                    product->Representation->shapes[0]->Items[0]->as_geometric_item();
        }
        Ifc_Geometric_Representation_Item* once = items.at("Once");
        const Ifc_Geometric_Representation_Item* kept = items.at("Copied");
        BOOST_TEST_REQUIRE(once != nullptr);
        BOOST_TEST(once->faces_packed());
        for (const char* name : {"Twice A", "Copied"})
            BOOST_TEST(!items.at(name)->faces_packed(), name);
        BOOST_TEST_REQUIRE(!kept->faces_packed());
        const OpenGL::Solid& reference = kept->mesh();
        BOOST_TEST_REQUIRE(reference.face_count > 0u);
        BOOST_TEST(once->held_face_count() == reference.face_count);
        KvBuff packed_record, scratch;
        once->write_cache(packed_record, scratch, 0);
        BOOST_TEST(once->faces_packed());
        const OpenGL::Solid& unpacked = once->mesh();
        BOOST_TEST(!once->faces_packed());
        BOOST_TEST(once->held_face_count() == reference.face_count);
        BOOST_TEST_REQUIRE(unpacked.face_count == reference.face_count);
        std::size_t differing = 0, listed = 0;
        for (const OpenGL::Face *f = unpacked.first_face, *g = reference.first_face;
             f != nullptr && g != nullptr; f = f->next, g = g->next, ++listed)
            differing += std::memcmp(&f->p0, &g->p0, sizeof f->p0) != 0 ||
                         std::memcmp(&f->p1, &g->p1, sizeof f->p1) != 0 ||
                         std::memcmp(&f->p2, &g->p2, sizeof f->p2) != 0 ||
                         std::memcmp(&f->normal, &g->normal, sizeof f->normal) != 0 ||
                         f->texture_slot != g->texture_slot;
        BOOST_TEST(listed == reference.face_count);
        BOOST_TEST(differing == 0u);
        KvBuff unpacked_record;
        once->write_cache(unpacked_record, scratch, 0);
        BOOST_TEST_REQUIRE(unpacked_record.size() == packed_record.size());
        BOOST_TEST(bytes_differing_but_packed_marks(unpacked_record, packed_record) == 0u);
        // Packed again, the same.
        BOOST_TEST(once->pack_faces());
        BOOST_TEST(!once->pack_faces());
        KvBuff repacked_record;
        once->write_cache(repacked_record, scratch, 0);
        BOOST_TEST_REQUIRE(repacked_record.size() == packed_record.size());
        BOOST_TEST(std::memcmp(repacked_record.data(), packed_record.data(), packed_record.size()) == 0);
    }
}

// A clipping result that only the next one builds on computes no edges of its own cut (the next
// copies its faces alone); one a product lists keeps them. The products' triangles and edges are
// those of a load where every result of the chain is listed, point for point.
BOOST_AUTO_TEST_CASE(a_clipping_result_only_built_on_computes_no_edges_and_the_products_keep_theirs) {
    Plain_Load chain(clipping_chain_model(false));
    Plain_Load listed(clipping_chain_model(true));
    BOOST_TEST_REQUIRE(chain.result == model_load_ok);
    BOOST_TEST_REQUIRE(listed.result == model_load_ok);
    const auto by_name = [](Ifc_Tree& tree) {
        std::map<std::string, Ifc_Product*> out;
        for (Smp_Node* n = tree.first(); n != nullptr; n = n->next()) {
            Ifc_Product* product = static_cast<Ifc_Tree_Node*>(n)->get_product();
            if (product != nullptr && product->tree_node == n) out[UnicodeString(product->name).to_utf8()] = product;
        }
        return out;
    };
    std::map<std::string, Ifc_Product*> ours = by_name(chain.tree), theirs = by_name(listed.tree);
    for (const char* name : {"Top", "Middle"}) {
        BOOST_TEST_REQUIRE(ours.count(name) == 1u, name);
        BOOST_TEST_REQUIRE(theirs.count(name) == 1u, name);
        BOOST_TEST_REQUIRE(ours[name]->solids.size() == 1u, name);
        BOOST_TEST_REQUIRE(theirs[name]->solids.size() == 1u, name);
        const OpenGL::Solid& a = *ours[name]->solids[0];
        const OpenGL::Solid& b = *theirs[name]->solids[0];
        BOOST_TEST(a.face_count > 100u, name);
        BOOST_TEST_REQUIRE(a.face_count == b.face_count, name);
        std::size_t differing = 0;
        for (const OpenGL::Face *f = a.first_face, *g = b.first_face; f != nullptr && g != nullptr; f = f->next, g = g->next)
            differing += !(f->p0 == g->p0 && f->p1 == g->p1 && f->p2 == g->p2);
        BOOST_TEST(differing == 0u, name);
        BOOST_TEST(!a.edges.empty(), name);
        BOOST_TEST((a.edges == b.edges), name);
    }
    // The first result, below the other two: built, without edges.
    auto* top = dynamic_cast<Ifc_Boolean_Result*>(
        ours["Top"]->Representation->shapes[0]->Items[0]->as_geometric_item());
    BOOST_TEST_REQUIRE(top != nullptr);
    auto* middle = dynamic_cast<Ifc_Boolean_Result*>(top->FirstOperand);
    BOOST_TEST_REQUIRE(middle != nullptr);
    Ifc_Geometric_Representation_Item* bottom = middle->FirstOperand;
    BOOST_TEST_REQUIRE(bottom != nullptr);
    BOOST_TEST(bottom->mesh().face_count >= 65u);
    BOOST_TEST(bottom->mesh().edges.empty());
}

// The operands below the products' items (a clipping result that only the next builds on, the
// half spaces, the solid clipped first) hold their faces packed once their job has built the
// items (the items themselves, each copied once, are packed with their copies). An operand's
// mesh, when asked for, gives back the faces it was built with, face for face as the same operand
// in a load where a product of its own lists the first result gives them, and the same face count
// before and after; the extruded solid writes the cache record packed that it writes unpacked.
BOOST_AUTO_TEST_CASE(the_operands_below_the_items_hold_their_faces_packed_and_give_them_back_as_built) {
    Plain_Load chain(clipping_chain_model(false));
    Plain_Load listed(clipping_chain_model(true));
    BOOST_TEST_REQUIRE(chain.result == model_load_ok);
    BOOST_TEST_REQUIRE(listed.result == model_load_ok);
    const auto item_of = [](Ifc_Tree& tree, const char* name) -> Ifc_Boolean_Result* {
        for (Smp_Node* n = tree.first(); n != nullptr; n = n->next()) {
            Ifc_Product* product = static_cast<Ifc_Tree_Node*>(n)->get_product();
            if (product != nullptr && product->tree_node == n &&
                UnicodeString(product->name).to_utf8() == name)
                return dynamic_cast<Ifc_Boolean_Result*>(
                    product->Representation->shapes[0]->Items[0]->as_geometric_item());
        }
        return nullptr;
    };
    Ifc_Boolean_Result* top = item_of(chain.tree, "Top");
    Ifc_Boolean_Result* middle = item_of(chain.tree, "Middle");
    BOOST_TEST_REQUIRE(top != nullptr);
    BOOST_TEST_REQUIRE(middle != nullptr);
    BOOST_TEST_REQUIRE(top->FirstOperand == middle);
    auto* bottom = dynamic_cast<Ifc_Boolean_Result*>(middle->FirstOperand);
    BOOST_TEST_REQUIRE(bottom != nullptr);
    Ifc_Geometric_Representation_Item* solid = bottom->FirstOperand;
    BOOST_TEST_REQUIRE(solid != nullptr);
    // Below the listed items: the results' half spaces, the first result and its solid.
    std::vector<std::pair<const char*, Ifc_Geometric_Representation_Item*>> operands = {{"bottom", bottom},
                                                                                        {"solid", solid}};
    for (Ifc_Boolean_Result* result : {top, middle, bottom}) {
        BOOST_TEST_REQUIRE(result->second_operands.count() == 1u);
        operands.emplace_back("half space", result->second_operands[0]);
    }
    Ifc_Boolean_Result* listed_bottom = item_of(listed.tree, "Bottom");
    BOOST_TEST_REQUIRE(listed_bottom != nullptr);
    const std::vector<Ifc_Geometric_Representation_Item*> listed_operands = {
        listed_bottom, listed_bottom->FirstOperand, item_of(listed.tree, "Top")->second_operands[0],
        item_of(listed.tree, "Middle")->second_operands[0], listed_bottom->second_operands[0]};
    KvBuff packed_record, unpacked_record, scratch;
    solid->write_cache(packed_record, scratch, 0);
    for (std::size_t k = 0; k < operands.size(); ++k) {
        const auto [name, operand] = operands[k];
        BOOST_TEST_REQUIRE(operand != nullptr, name);
        BOOST_TEST(operand->faces_packed(), name << " " << k);
        const std::uint32_t held = operand->held_face_count();
        BOOST_TEST(held > 0u, name << " " << k);
        const OpenGL::Solid& mesh = operand->mesh();
        BOOST_TEST(!operand->faces_packed(), name << " " << k);
        BOOST_TEST(mesh.face_count == held, name << " " << k);
        const OpenGL::Solid& reference = listed_operands[k]->mesh();
        BOOST_TEST_REQUIRE(mesh.face_count == reference.face_count, name << " " << k);
        std::size_t differing = 0, compared = 0;
        for (const OpenGL::Face *f = mesh.first_face, *g = reference.first_face; f != nullptr && g != nullptr;
             f = f->next, g = g->next, ++compared)
            differing += std::memcmp(&f->p0, &g->p0, sizeof f->p0) != 0 ||
                         std::memcmp(&f->p1, &g->p1, sizeof f->p1) != 0 ||
                         std::memcmp(&f->p2, &g->p2, sizeof f->p2) != 0 ||
                         std::memcmp(&f->normal, &g->normal, sizeof f->normal) != 0 ||
                         f->texture_slot != g->texture_slot;
        BOOST_TEST(compared == reference.face_count, name << " " << k);
        BOOST_TEST(differing == 0u, name << " " << k);
    }
    solid->write_cache(unpacked_record, scratch, 0);
    BOOST_TEST_REQUIRE(unpacked_record.size() == packed_record.size());
    BOOST_TEST(bytes_differing_but_packed_marks(unpacked_record, packed_record) == 0u);
}

// A build runs one worker per processor the process may use, as `taskset` leaves them, and no
// more than eight.
BOOST_AUTO_TEST_CASE(the_build_runs_a_worker_per_usable_processor) {
    cpu_set_t all;
    CPU_ZERO(&all);
    BOOST_TEST_REQUIRE(sched_getaffinity(0, sizeof all, &all) == 0);
    const int usable = CPU_COUNT(&all);
    BOOST_TEST(Geometry_Build_Options().workers == std::min(usable, max_geometry_workers));
    int first = 0;
    while (!CPU_ISSET(first, &all))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    BOOST_TEST_REQUIRE(sched_setaffinity(0, sizeof one, &one) == 0);
    const int pinned = Geometry_Build_Options().workers;
    BOOST_TEST_REQUIRE(sched_setaffinity(0, sizeof all, &all) == 0);
    BOOST_TEST(pinned == 1);
}

BOOST_AUTO_TEST_SUITE_END()
