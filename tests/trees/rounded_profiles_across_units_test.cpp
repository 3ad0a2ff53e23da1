// A column of a 0.2 m square profile with corners rounded to 0.1 mm, written as an indexed poly
// curve of arcs and lines, as a rounded rectangle or as a composite curve of trimmed circles and
// polylines, the rounded rectangle laid down as a sectioned solid, and a wire of that radius, in
// metres, millimetres and feet, its site at the origin or at map coordinates hundreds of
// kilometres out and turned, or its profile placed a kilometre out in its own plane: each is the
// same mesh in metres, every corner of the outline in both caps and along the walls, its
// triangles counted by the outline's points and its volume that of the sampled outline.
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

#include <algorithm>
#include <cmath>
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

constexpr double pi = 3.141592653589793;
constexpr double side_m = 0.2, radius_m = 1e-4, depth_m = 1.0;

const std::vector<Length_Unit> length_units = trees_test::metre_millimetre_foot(60);

struct Place_Row {
    double x, y, z;          // the site's placement in metres
    double turn_deg;         // its turn about the vertical
    double profile_x_m;      // the profile's own place along its x axis
    double profile_turn_deg; // and its turn in its plane
};

const Place_Row place_rows[] = {
    {0, 0, 0, 0, 0, 0},
    {3e5, 4e5, 20, 0, 0, 0},
    {8e5, 6e5, 50, 30, 0, 0},
    {0, 0, 0, 0, 1000, 30},
};

std::ostream& operator<<(std::ostream& out, const Place_Row& row) {
    return out << "site at " << row.x << "," << row.y << "," << row.z << " turned " << row.turn_deg
               << ", profile at " << row.profile_x_m << " turned " << row.profile_turn_deg;
}

enum class Outline { arcs, rounded_rectangle, composite_curve };

const Outline outlines[] = {Outline::arcs, Outline::rounded_rectangle, Outline::composite_curve};

std::ostream& operator<<(std::ostream& out, Outline outline) {
    return out << (outline == Outline::arcs                ? "indexed poly curve of arcs"
                   : outline == Outline::rounded_rectangle ? "rounded rectangle"
                                                           : "composite curve of lines and trimmed circles");
}

// The outline's points: four quarter circles of 72 steps a turn (19 points each) for the arcs,
// four fillets of the default three points between their ends for the rounded rectangle, four
// trimmed circles of the default 32 steps a turn (9 points each) for the composite curve. An
// extrusion of n points has n - 2 triangles in each cap and two on each side.
int outline_points(Outline outline) {
    return outline == Outline::arcs ? 4 * 19 : outline == Outline::rounded_rectangle ? 4 * 5 : 4 * 9;
}

// The profile's records, #40 to #49, its place in its plane and its outline.
std::string profile_records(Outline outline, const Place_Row& place, const auto& len) {
    const double h = side_m / 2, turn = place.profile_turn_deg * pi / 180;
    const double c = std::cos(turn), s = std::sin(turn);
    if (outline == Outline::rounded_rectangle)
        return "#40=IFCCARTESIANPOINT((" + len(place.profile_x_m) + ",0.));\n#41=IFCDIRECTION((" +
               step_real(c) + "," + step_real(s) +
               "));\n#42=IFCAXIS2PLACEMENT2D(#40,#41);\n"
               "#43=IFCROUNDEDRECTANGLEPROFILEDEF(.AREA.,$,#42," +
               len(side_m) + "," + len(side_m) + "," + len(radius_m) + ");\n";
    const double centres[4][3] = {{h - radius_m, -h + radius_m, -90},
                                  {h - radius_m, h - radius_m, 0},
                                  {-h + radius_m, h - radius_m, 90},
                                  {-h + radius_m, -h + radius_m, 180}};
    // The profile's frame applied to a point of the outline, as a list of coordinates.
    const auto placed = [&](double x, double y) {
        return "(" + len(place.profile_x_m + c * x - s * y) + "," + len(s * x + c * y) + ")";
    };
    if (outline == Outline::composite_curve) {
        // Each corner's quarter circle trimmed by its two ends (a circle, its centre and
        // placement, its trim points and the trimmed curve, #100 on), then a polyline to the next one.
        std::string t, segments;
        const auto end_of = [&](int k, int j) {
            const double a = (centres[k][2] + 90 * j) * pi / 180;
            return placed(centres[k][0] + radius_m * std::cos(a), centres[k][1] + radius_m * std::sin(a));
        };
        for (int k = 0; k < 4; ++k) {
            const auto id = [&](int j) { return "#" + std::to_string(100 + 10 * k + j); };
            const std::string next_start = "#" + std::to_string(100 + 10 * ((k + 1) % 4) + 4);
            t += id(0) + "=IFCCARTESIANPOINT(" + placed(centres[k][0], centres[k][1]) + ");\n";
            t += id(1) + "=IFCDIRECTION((" + step_real(c) + "," + step_real(s) + "));\n";
            t += id(2) + "=IFCAXIS2PLACEMENT2D(" + id(0) + "," + id(1) + ");\n";
            t += id(3) + "=IFCCIRCLE(" + id(2) + "," + len(radius_m) + ");\n";
            t += id(4) + "=IFCCARTESIANPOINT(" + end_of(k, 0) + ");\n";
            t += id(5) + "=IFCCARTESIANPOINT(" + end_of(k, 1) + ");\n";
            t += id(6) + "=IFCTRIMMEDCURVE(" + id(3) + ",(" + id(4) + "),(" + id(5) + "),.T.,.CARTESIAN.);\n";
            t += id(7) + "=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.," + id(6) + ");\n";
            t += id(8) + "=IFCPOLYLINE((" + id(5) + "," + next_start + "));\n";
            t += id(9) + "=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.," + id(8) + ");\n";
            segments += std::string(segments.empty() ? "" : ",") + id(7) + "," + id(9);
        }
        return t + "#41=IFCCOMPOSITECURVE((" + segments +
               "),.F.);\n#43=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#41);\n";
    }
    // Each corner's arc from one side to the next through its middle, then a line to the next arc.
    std::string points, segments;
    for (int k = 0; k < 4; ++k) {
        for (int j = 0; j < 3; ++j) {
            const double a = (centres[k][2] + 45 * j) * pi / 180;
            points += std::string(points.empty() ? "" : ",") +
                      placed(centres[k][0] + radius_m * std::cos(a), centres[k][1] + radius_m * std::sin(a));
        }
        const int b = 3 * k + 1;
        segments += std::string(segments.empty() ? "" : ",") + "IFCARCINDEX((" + std::to_string(b) + "," +
                    std::to_string(b + 1) + "," + std::to_string(b + 2) + ")),IFCLINEINDEX((" +
                    std::to_string(b + 2) + "," + std::to_string(k == 3 ? 1 : b + 3) + "))";
    }
    return "#40=IFCCARTESIANPOINTLIST2D((" + points + "),$);\n#41=IFCINDEXEDPOLYCURVE(#40,(" + segments +
           "),.F.);\n#43=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#41);\n";
}

// The column's file, its body the solid #50 that body(len) writes with the records it needs
// (#40 to #49, #100 on), len writing a length in metres in the file's unit.
template <typename Body>
std::string column_text(const Length_Unit& unit, const Place_Row& place, Body body,
                        const std::string& schema = "IFC4") {
    const auto len = [&](double metres) { return step_real(metres / unit.metres); };
    std::string t =
        trees_test::storey_file_start("column.ifc", schema, unit, place.x, place.y, place.z, place.turn_deg);
    t += body(len);
    t += "#51=IFCSHAPEREPRESENTATION(#5,'Body','SweptSolid',(#50));\n"
         "#52=IFCPRODUCTDEFINITIONSHAPE($,$,(#51));\n#53=IFCLOCALPLACEMENT(#15,#3);\n"
         "#54=IFCCOLUMN('0Rs0000000000000Column1',$,'Column',$,$,#53,#52,$,$);\n"
         "#28=IFCRELCONTAINEDINSPATIALSTRUCTURE('0Rs0000000000000Contain',$,$,$,(#54),#16);\n"
         "ENDSEC;\nEND-ISO-10303-21;\n";
    return t;
}

std::string column_text(const Length_Unit& unit, const Place_Row& place, Outline outline) {
    return column_text(unit, place, [&](const auto& len) {
        return profile_records(outline, place, len) + "#50=IFCEXTRUDEDAREASOLID(#43,$,#4," + len(depth_m) +
               ");\n";
    });
}

// A wire: a disk of the fillets' radius swept up the column's axis.
std::string wire_text(const Length_Unit& unit, const Place_Row& place) {
    return column_text(unit, place, [&](const auto& len) {
        return "#40=IFCCARTESIANPOINT((0.,0.," + len(depth_m) +
               "));\n#41=IFCPOLYLINE((#2,#40));\n"
               "#50=IFCSWEPTDISKSOLID(#41," +
               len(radius_m) + ",$,$,$);\n";
    });
}

// The column laid down: a solid of the rounded rectangle at both ends of a level line.
std::string sectioned_text(const Length_Unit& unit, const Place_Row& place) {
    const auto body = [&](const auto& len) {
        const std::string end = len(depth_m);
        std::string t = profile_records(Outline::rounded_rectangle, place, len);
        t += "#44=IFCCARTESIANPOINT((" + end + ",0.,0.));\n#45=IFCPOLYLINE((#2,#44));\n";
        t += "#46=IFCPOINTBYDISTANCEEXPRESSION(IFCLENGTHMEASURE(0.),$,$,$,#45);\n";
        t += "#47=IFCPOINTBYDISTANCEEXPRESSION(IFCLENGTHMEASURE(" + end + "),$,$,$,#45);\n";
        t += "#48=IFCAXIS2PLACEMENTLINEAR(#46,$,$);\n#49=IFCAXIS2PLACEMENTLINEAR(#47,$,$);\n";
        return t + "#50=IFCSECTIONEDSOLIDHORIZONTAL(#45,(#43,#43),(#48,#49));\n";
    };
    return column_text(unit, place, body, "IFC4X3_ADD2");
}

// The column as loaded: its triangles' corners in metres in its profile's frame (the site's and
// the profile's turns and places taken off), three by three, and whether its mesh is closed.
struct Column_Mesh {
    std::vector<OpenGL::Vector3d> corners;
    bool closed = true;
};

// Read right after the load: the model's offset is the last load's.
Column_Mesh load_column(const std::string& text, const Place_Row& place) {
    Scratch_Folder folder("rounded_profiles_across_units");
    const std::string path = folder.write("column.ifc", text);
    Loaded_File loaded(path, Model_Load_Options{});
    BOOST_TEST_REQUIRE(loaded.result == model_load_ok);
    const double turn = place.turn_deg * pi / 180, profile_turn = place.profile_turn_deg * pi / 180;
    const double c = std::cos(turn), s = std::sin(turn);
    const double pc = std::cos(profile_turn), ps = std::sin(profile_turn);
    Column_Mesh mesh;
    const std::vector<Ifc_Tree_Node*> columns = nodes_of_type(loaded.tree, IfcColumn);
    BOOST_TEST_REQUIRE(columns.size() == 1u);
    const Ifc_Product* column = columns[0]->get_product();
    BOOST_TEST_REQUIRE(column != nullptr);
    for (const auto& solid : column->solids) {
        mesh.closed = mesh.closed && solid_checks::is_closed(*solid);
        for (const OpenGL::Face* f = solid->first_face; f != nullptr; f = f->next)
            for (const OpenGL::Vector3d* p : {&f->p0, &f->p1, &f->p2}) {
                const OpenGL::Vector3d w = *p + global_model_offset;
                const double dx = w.x - place.x, dy = w.y - place.y;
                const double u = c * dx + s * dy - place.profile_x_m, v = -s * dx + c * dy;
                mesh.corners.push_back({pc * u + ps * v, -ps * u + pc * v, w.z - place.z});
            }
    }
    return mesh;
}

// The volume of a mesh given as corners three by three (the divergence theorem from the origin).
double volume_of(const std::vector<OpenGL::Vector3d>& corners) {
    double v = 0;
    for (std::size_t i = 0; i + 2 < corners.size(); i += 3)
        v += corners[i].dot(OpenGL::cross(corners[i + 1], corners[i + 2])) / 6;
    return v;
}

// The largest distance from a corner of a to the nearest corner of b.
double farthest_corner(const std::vector<OpenGL::Vector3d>& a, const std::vector<OpenGL::Vector3d>& b) {
    double worst = 0;
    for (const OpenGL::Vector3d& p : a) {
        double nearest = 1e300;
        for (const OpenGL::Vector3d& q : b)
            nearest = std::min(nearest, OpenGL::distance(p, q));
        worst = std::max(worst, nearest);
    }
    return worst;
}

} // namespace

BOOST_AUTO_TEST_SUITE(rounded_profiles_across_units)

// The fillets' cap triangles are a few square micrometres: against a fixed area in file units
// those in metres (and some in feet) were dropped, 266 triangles where 300 are due. A composite
// curve merged its points closer than a thousandth of a file unit: its fillets were a corner each
// in metres and in feet (12 triangles), and whole in millimetres (140).
BOOST_DATA_TEST_CASE(every_unit_and_place_gives_the_columns_mesh_in_metres_at_the_origin,
                     bdata::make(length_units) * bdata::make(place_rows) * bdata::make(outlines), unit, place,
                     outline) {
    const solid_checks::Default_Globals defaults;
    const Place_Row origin{0, 0, 0, 0, 0, 0};
    const Column_Mesh reference = load_column(column_text(length_units[0], origin, outline), origin);
    const Column_Mesh mesh = load_column(column_text(unit, place, outline), place);
    const std::size_t points = static_cast<std::size_t>(outline_points(outline));
    BOOST_TEST(mesh.corners.size() == 3 * (2 * (points - 2) + 2 * points));
    BOOST_TEST(mesh.corners.size() == reference.corners.size());
    BOOST_TEST(mesh.closed);
    // The sampled outline lies inside the exact one, by less than the fillets' missing slivers.
    const double exact = (side_m * side_m - (4 - pi) * radius_m * radius_m) * depth_m;
    const double volume = volume_of(mesh.corners);
    BOOST_TEST(volume <= exact * (1 + 1e-9));
    BOOST_TEST(volume >= exact - 4 * radius_m * radius_m * depth_m);
    BOOST_TEST(volume == volume_of(reference.corners), boost::test_tools::tolerance(1e-9));
    // A hundredth of a micrometre: far below a fillet's step (9 micrometres), far above what a
    // double keeps of a thousand kilometres.
    constexpr double tolerance = 1e-8;
    BOOST_TEST(farthest_corner(mesh.corners, reference.corners) <= tolerance);
    BOOST_TEST(farthest_corner(reference.corners, mesh.corners) <= tolerance);
}

const Place_Row site_rows[] = {place_rows[0], place_rows[1], place_rows[2]};

// The wire's rings are 36 steps round; its caps' triangles (a centre and two neighbours of a ring
// a tenth of a millimetre round) are under a square micrometre.
BOOST_DATA_TEST_CASE(a_thin_wire_gives_its_mesh_in_metres_at_the_origin_in_every_unit,
                     bdata::make(length_units) * bdata::make(site_rows), unit, place) {
    const solid_checks::Default_Globals defaults;
    const Place_Row origin{0, 0, 0, 0, 0, 0};
    const Column_Mesh reference = load_column(wire_text(length_units[0], origin), origin);
    const Column_Mesh mesh = load_column(wire_text(unit, place), place);
    BOOST_TEST(mesh.corners.size() == 3u * 36 * 4);
    BOOST_TEST(mesh.corners.size() == reference.corners.size());
    BOOST_TEST(mesh.closed);
    // A wire of 3e-8 m3: the roundings of map coordinates move its volume by parts in ten million.
    BOOST_TEST(volume_of(mesh.corners) == volume_of(reference.corners), boost::test_tools::tolerance(1e-5));
    constexpr double tolerance = 1e-8;
    BOOST_TEST(farthest_corner(mesh.corners, reference.corners) <= tolerance);
    BOOST_TEST(farthest_corner(reference.corners, mesh.corners) <= tolerance);
}

// Its caps kept a fixed area in file units too: 72 triangles in metres where 76 are due.
BOOST_DATA_TEST_CASE(a_sectioned_column_gives_its_mesh_in_metres_at_the_origin_in_every_unit,
                     bdata::make(length_units) * bdata::make(site_rows), unit, place) {
    const solid_checks::Default_Globals defaults;
    const Place_Row origin{0, 0, 0, 0, 0, 0};
    const Column_Mesh reference = load_column(sectioned_text(length_units[0], origin), origin);
    const Column_Mesh mesh = load_column(sectioned_text(unit, place), place);
    const std::size_t points = static_cast<std::size_t>(outline_points(Outline::rounded_rectangle));
    BOOST_TEST(mesh.corners.size() == 3 * (2 * (points - 2) + 2 * points));
    BOOST_TEST(mesh.corners.size() == reference.corners.size());
    BOOST_TEST(mesh.closed);
    BOOST_TEST(volume_of(mesh.corners) == volume_of(reference.corners), boost::test_tools::tolerance(1e-9));
    constexpr double tolerance = 1e-8;
    BOOST_TEST(farthest_corner(mesh.corners, reference.corners) <= tolerance);
    BOOST_TEST(farthest_corner(reference.corners, mesh.corners) <= tolerance);
}

BOOST_AUTO_TEST_SUITE_END()
