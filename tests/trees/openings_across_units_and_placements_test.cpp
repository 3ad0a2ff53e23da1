// A row of 150 walls, each cut by an opening of its own, written in metres, millimetres and feet
// (a conversion-based unit, as a Revit export writes it), its site at the origin or at map
// coordinates hundreds of kilometres out and turned, each wall's body its own extrusion or one
// representation map placed 150 times (through an operator that keeps its size, or one that
// scales a unit box unevenly to the wall's): every wall, placed back at the origin, is the same
// mesh as the row in metres at the origin gives, its opening cut alike.
#include "../model/solid_mesh_checks.h"
#include "length_unit_files.h"
#include "trees_test_support.h"

#include "geometry/face.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "step/generated/ifc_entity_types.h"
#include "trees/model_file_loading.h"

#include <boost/test/data/monomorphic.hpp>
#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

using trees_test::Length_Unit;
using trees_test::Loaded_File;
using trees_test::nodes_of_type;
using trees_test::Scratch_Folder;
using trees_test::step_real;
using trees_test::volume_of;
namespace bdata = boost::unit_test::data;

namespace {

constexpr int walls = 150;
constexpr double pitch_m = 1.5;
// A wall of 1.2 x 0.2 x 2.5 m; its opening 0.4 wide and 1.0 high, 0.8 above its foot, running
// 0.2 beyond both faces.
constexpr double wall_m[3] = {1.2, 0.2, 2.5};
constexpr double opening_volume_m3 = 0.4 * 0.2 * 1.0;

const std::vector<Length_Unit> length_units = trees_test::metre_millimetre_foot(60);

struct Place_Row {
    double x, y, z;  // the site's placement in metres
    double turn_deg; // its turn about the vertical
};

const Place_Row place_rows[] = {
    {0, 0, 0, 0},
    {3e5, 4e5, 20, 0},
    {8e5, 6e5, 50, 30},
};

std::ostream& operator<<(std::ostream& out, const Place_Row& row) {
    return out << "site at " << row.x << "," << row.y << "," << row.z << " turned " << row.turn_deg;
}

enum class Body { extrusion, mapped, mapped_unevenly };

const Body bodies[] = {Body::extrusion, Body::mapped, Body::mapped_unevenly};

std::ostream& operator<<(std::ostream& out, Body body) {
    return out << (body == Body::extrusion ? "own extrusions"
                                           : (body == Body::mapped ? "one map" : "one map scaled unevenly"));
}

std::string guid(char kind, int i) {
    char text[32];
    std::snprintf(text, sizeof text, "%c%021d", kind, i);
    return text;
}

// A box profile of x by y from (x0, y0), extruded by z: the records from #id on.
std::string box_records(int id, const std::string& x0, const std::string& y0, const std::string& x,
                        const std::string& y, const std::string& z, const char* position = "$") {
    const std::string n = std::to_string(id);
    return "#" + n + "=IFCCARTESIANPOINT((" + x0 + "," + y0 + "));\n#" + std::to_string(id + 1) +
           "=IFCAXIS2PLACEMENT2D(#" + n + ",$);\n#" + std::to_string(id + 2) +
           "=IFCRECTANGLEPROFILEDEF(.AREA.,$,#" + std::to_string(id + 1) + "," + x + "," + y + ");\n#" +
           std::to_string(id + 3) + "=IFCEXTRUDEDAREASOLID(#" + std::to_string(id + 2) + "," + position +
           ",#4," + z + ");\n";
}

std::string row_text(const Length_Unit& unit, const Place_Row& place, Body body) {
    const auto len = [&](double metres) { return step_real(metres / unit.metres); };
    const auto half = [&](double metres) { return len(metres / 2); };
    std::string t =
        trees_test::storey_file_start("row.ifc", "IFC4", unit, place.x, place.y, place.z, place.turn_deg);
    // The shared map: the wall's box, or a box of one unit to be scaled to it.
    if (body == Body::mapped)
        t +=
            box_records(70, half(wall_m[0]), half(wall_m[1]), len(wall_m[0]), len(wall_m[1]), len(wall_m[2]));
    else
        t += box_records(70, "0.5", "0.5", "1.", "1.", "1.");
    t += "#74=IFCSHAPEREPRESENTATION(#5,'Body','SweptSolid',(#73));\n#75=IFCREPRESENTATIONMAP(#3,#74);\n";
    std::string contained;
    for (int i = 0; i < walls; ++i) {
        const int a = 100 + 40 * i;
        const auto at = [&](int k) { return "#" + std::to_string(a + k); };
        if (body == Body::extrusion) {
            t += box_records(a, half(wall_m[0]), half(wall_m[1]), len(wall_m[0]), len(wall_m[1]),
                             len(wall_m[2]));
            t += at(5) + "=IFCSHAPEREPRESENTATION(#5,'Body','SweptSolid',(" + at(3) + "));\n";
        } else {
            if (body == Body::mapped)
                t += at(3) + "=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#2,1.,$);\n";
            else
                t += at(3) + "=IFCCARTESIANTRANSFORMATIONOPERATOR3DNONUNIFORM($,$,#2," + len(wall_m[0]) +
                     ",$," + len(wall_m[1]) + "," + len(wall_m[2]) + ");\n";
            t += at(4) + "=IFCMAPPEDITEM(#75," + at(3) + ");\n";
            t += at(5) + "=IFCSHAPEREPRESENTATION(#5,'Body','MappedRepresentation',(" + at(4) + "));\n";
        }
        t += at(6) + "=IFCPRODUCTDEFINITIONSHAPE($,$,(" + at(5) + "));\n";
        t += at(7) + "=IFCCARTESIANPOINT((" + len(pitch_m * i) + ",0.,0.));\n";
        t += at(8) + "=IFCAXIS2PLACEMENT3D(" + at(7) + ",$,$);\n";
        t += at(9) + "=IFCLOCALPLACEMENT(#15," + at(8) + ");\n";
        t += at(10) + "=IFCWALL('" + guid('W', i) + "',$,'Wall',$,$," + at(9) + "," + at(6) + ",$,$);\n";
        t += at(11) + "=IFCCARTESIANPOINT((" + len(0.4) + "," + len(-0.2) + "," + len(0.8) + "));\n";
        t += at(12) + "=IFCAXIS2PLACEMENT3D(" + at(11) + ",$,$);\n";
        t += box_records(a + 13, half(0.4), half(0.6), len(0.4), len(0.6), len(1.0), at(12).c_str());
        t += at(17) + "=IFCSHAPEREPRESENTATION(#5,'Body','SweptSolid',(" + at(16) + "));\n";
        t += at(18) + "=IFCPRODUCTDEFINITIONSHAPE($,$,(" + at(17) + "));\n";
        t += at(19) + "=IFCLOCALPLACEMENT(" + at(9) + ",#3);\n";
        t += at(20) + "=IFCOPENINGELEMENT('" + guid('O', i) + "',$,'Opening',$,$," + at(19) + "," + at(18) +
             ",$,.OPENING.);\n";
        t += at(21) + "=IFCRELVOIDSELEMENT('" + guid('V', i) + "',$,$,$," + at(10) + "," + at(20) + ");\n";
        contained += (i == 0 ? "" : ",") + at(10);
    }
    t += "#28=IFCRELCONTAINEDINSPATIALSTRUCTURE('0Rs0000000000000Contain',$,$,$,(" + contained + "),#16);\n";
    t += "ENDSEC;\nEND-ISO-10303-21;\n";
    return t;
}

// One wall as loaded: its triangles' corners in metres in its own frame (the site's turn and
// place and its own place along the row taken off), three by three, its volume and whether its
// meshes are closed.
struct Wall_Mesh {
    std::vector<OpenGL::Vector3d> corners;
    double volume = 0;
    bool closed = true;
};

// Read right after the load: the model's offset is the last load's.
std::vector<Wall_Mesh> load_row(const std::string& text, const Place_Row& place) {
    Scratch_Folder folder("openings_across_units_and_placements");
    const std::string path = folder.write("row.ifc", text);
    Loaded_File loaded(path, Model_Load_Options{});
    BOOST_TEST_REQUIRE(loaded.result == model_load_ok);
    const double turn = place.turn_deg * std::acos(-1.0) / 180;
    const double c = std::cos(turn), s = std::sin(turn);
    std::vector<Wall_Mesh> out;
    for (Ifc_Tree_Node* node : nodes_of_type(loaded.tree, IfcWall)) {
        const Ifc_Product* wall = node->get_product();
        BOOST_TEST_REQUIRE(wall != nullptr);
        Wall_Mesh& mesh = out.emplace_back();
        const double along = pitch_m * static_cast<double>(out.size() - 1);
        for (const auto& solid : wall->solids) {
            mesh.closed = mesh.closed && solid_checks::is_closed(*solid);
            for (const OpenGL::Face* f = solid->first_face; f != nullptr; f = f->next)
                for (const OpenGL::Vector3d* p : {&f->p0, &f->p1, &f->p2}) {
                    const OpenGL::Vector3d w = *p + global_model_offset;
                    const double dx = w.x - place.x, dy = w.y - place.y;
                    mesh.corners.push_back({c * dx + s * dy - along, -s * dx + c * dy, w.z - place.z});
                }
        }
        mesh.volume = volume_of(*wall);
    }
    return out;
}

// The distance from p to the triangle a, b, c (its nearest point found by the regions of the
// triangle's plane its corners and sides bound).
double distance_to_triangle(const OpenGL::Vector3d& p, const OpenGL::Vector3d& a, const OpenGL::Vector3d& b,
                            const OpenGL::Vector3d& c) {
    using OpenGL::Vector3d;
    const Vector3d ab = b - a, ac = c - a, ap = p - a;
    const double d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0 && d2 <= 0) return OpenGL::distance(p, a);
    const Vector3d bp = p - b;
    const double d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3) return OpenGL::distance(p, b);
    const Vector3d cp = p - c;
    const double d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6) return OpenGL::distance(p, c);
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return OpenGL::distance(p, a + Vector3d::scaled(ab, d1 / (d1 - d3)));
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return OpenGL::distance(p, a + Vector3d::scaled(ac, d2 / (d2 - d6)));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0)
        return OpenGL::distance(p, b + Vector3d::scaled(c - b, (d4 - d3) / ((d4 - d3) + (d5 - d6))));
    const double sum = va + vb + vc;
    return OpenGL::distance(p, a + Vector3d::scaled(ab, vb / sum) + Vector3d::scaled(ac, vc / sum));
}

// The largest distance from a corner of a to the surface of b: two meshes of one shape, however
// their triangles run, lie within it of each other both ways.
double farthest_corner(const std::vector<OpenGL::Vector3d>& a, const std::vector<OpenGL::Vector3d>& b) {
    double worst = 0;
    for (const OpenGL::Vector3d& p : a) {
        double nearest = 1e300;
        for (std::size_t i = 0; i + 2 < b.size(); i += 3)
            nearest = std::min(nearest, distance_to_triangle(p, b[i], b[i + 1], b[i + 2]));
        worst = std::max(worst, nearest);
    }
    return worst;
}

// The box of a wall's corners, which is the wall's box in its own frame.
void corner_box(const std::vector<OpenGL::Vector3d>& corners, OpenGL::Vector3d& lo, OpenGL::Vector3d& hi) {
    lo = {1e300, 1e300, 1e300};
    hi = {-1e300, -1e300, -1e300};
    for (const OpenGL::Vector3d& p : corners) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
}

} // namespace

BOOST_AUTO_TEST_SUITE(openings_across_units_and_placements)

// The row in metres at the origin, turned as the row tested is, is the reference: a cut of a turned
// wall meets its faces' planes a little otherwise and may run its triangles otherwise too.
BOOST_DATA_TEST_CASE(every_wall_is_the_walls_mesh_of_the_row_in_metres_at_the_origin,
                     bdata::make(length_units) * bdata::make(place_rows) * bdata::make(bodies), unit, place,
                     body) {
    const Place_Row origin{0, 0, 0, place.turn_deg};
    const std::vector<Wall_Mesh> reference = load_row(row_text(length_units[0], origin, body), origin);
    const std::vector<Wall_Mesh> row = load_row(row_text(unit, place, body), place);
    BOOST_TEST_REQUIRE(reference.size() == std::size_t(walls));
    BOOST_TEST_REQUIRE(row.size() == std::size_t(walls));
    const double volume = wall_m[0] * wall_m[1] * wall_m[2] - opening_volume_m3;
    // A micrometre: what the kernel takes for one point, far above what a double loses at a
    // thousand kilometres after the unit's factor (about 1e-10 m). The volume of a turned wall's
    // cut is a few ten-millionths off: its faces' planes are those of their float normals.
    constexpr double tolerance = 1e-6;
    double worst = 0, worst_box = 0;
    for (int i = 0; i < walls; ++i) {
        const Wall_Mesh& want = reference[std::size_t(i)];
        const Wall_Mesh& got = row[std::size_t(i)];
        BOOST_TEST_CONTEXT("wall " << i) {
            BOOST_TEST(got.volume == volume, boost::test_tools::tolerance(tolerance));
            BOOST_TEST(got.closed);
            worst = std::max({worst, farthest_corner(got.corners, want.corners),
                              farthest_corner(want.corners, got.corners)});
            OpenGL::Vector3d lo, hi;
            corner_box(got.corners, lo, hi);
            for (int a = 0; a < 3; ++a)
                worst_box = std::max({worst_box, std::fabs(a == 0 ? lo.x : (a == 1 ? lo.y : lo.z)),
                                      std::fabs((a == 0 ? hi.x : (a == 1 ? hi.y : hi.z)) - wall_m[a])});
        }
    }
    BOOST_TEST(worst <= tolerance);
    BOOST_TEST(worst_box <= tolerance);
}

BOOST_AUTO_TEST_SUITE_END()
