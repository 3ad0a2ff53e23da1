#include "model_test_support.h"
#include "solid_mesh_checks.h"

#include "model/core/ifc_model_globals.h"
#include "model/core/ifc_placements.h"
#include "model/core/ifc_profiles.h"
#include "model/core/ifc_representation_item.h"
#include "model/core/ifc_swept_disk.h"
#include "model/core/ifc_swept_solids.h"

#include "geometry/tessellation.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <latch>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace bdata = boost::unit_test::data;
using namespace solid_checks;

namespace {

constexpr double pi = 3.141592653589793;

// A 1 x 2 rectangle centred on the origin of its profile plane.
const std::string rectangle = "#1=IFCCARTESIANPOINT((0.,0.,0.));\n"
                              "#2=IFCDIRECTION((0.,0.,1.));\n"
                              "#3=IFCAXIS2PLACEMENT2D(#1,$);\n"
                              "#4=IFCRECTANGLEPROFILEDEF(.AREA.,$,#3,1.,2.);\n";

template <typename T> T& built(Model_Fixture& model, uint32_t number) {
    T* item = model.get<T>(number);
    BOOST_TEST_REQUIRE(item != nullptr);
    item->build_mesh();
    return *item;
}

struct Revolve_Row {
    double angle;
    int segments;
};
std::ostream& operator<<(std::ostream& os, const Revolve_Row& row) {
    return os << row.angle << " degrees";
}
const Revolve_Row revolve_rows[] = {{90, 18}, {92, 19}, {12, 2}, {4, 1}, {-90, 18}, {0, 1}, {360, 72}};

// Extrusions that differ from the first in one of their inputs each (the profile's size by the
// last bit, its holes, a square with and without a hole, the depth by the last bit and in sign,
// the direction, the placement turned, moved or mirrored), and a composite profile, which has
// no twins.
const std::string twin_records = rectangle +
                                 "#20=IFCDIRECTION((0.,0.,-1.));\n#21=IFCDIRECTION((1.,0.,0.));\n"
                                 "#22=IFCAXIS2PLACEMENT3D(#1,#20,#21);\n"
                                 "#23=IFCCARTESIANPOINT((5.,0.,0.));\n#24=IFCAXIS2PLACEMENT3D(#23,$,$);\n"
                                 "#25=IFCDIRECTION((0.,1.,1.));\n#26=IFCDIRECTION((0.,1.,0.));\n"
                                 "#27=IFCAXIS2PLACEMENT3D(#1,#2,#26);\n"
                                 "#28=IFCRECTANGLEHOLLOWPROFILEDEF(.AREA.,$,#3,4.,4.,1.,$,$);\n"
                                 "#29=IFCRECTANGLEPROFILEDEF(.AREA.,$,#3,1.0000000000000002,2.);\n"
                                 "#30=IFCCARTESIANPOINT((5.,0.));\n#31=IFCAXIS2PLACEMENT2D(#30,$);\n"
                                 "#32=IFCRECTANGLEPROFILEDEF(.AREA.,$,#31,1.,2.);\n"
                                 "#33=IFCCOMPOSITEPROFILEDEF(.AREA.,$,(#4,#32),$);\n"
                                 "#40=IFCCARTESIANPOINT((4.,0.));\n#41=IFCCARTESIANPOINT((4.,4.));\n"
                                 "#42=IFCCARTESIANPOINT((0.,4.));\n#43=IFCPOLYLINE((#1,#40,#41,#42,#1));\n"
                                 "#44=IFCCARTESIANPOINT((1.,1.));\n#45=IFCCARTESIANPOINT((2.,1.));\n"
                                 "#46=IFCCARTESIANPOINT((2.,2.));\n#47=IFCPOLYLINE((#44,#45,#46,#44));\n"
                                 "#48=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#43);\n"
                                 "#49=IFCARBITRARYPROFILEDEFWITHVOIDS(.AREA.,$,#43,(#47));\n";
const char* const twin_rows[] = {"#4,$,#2,3.",   "#29,$,#2,3.",  "#28,$,#2,3.",
                                 "#48,$,#2,3.",  "#49,$,#2,3.",  "#4,$,#2,3.0000000000000004",
                                 "#4,$,#2,-3.",  "#4,$,#25,3.",  "#4,#27,#2,3.",
                                 "#4,#24,#2,3.", "#4,#22,#2,3.", "#33,$,#2,3."};
constexpr std::size_t twin_row_count = sizeof twin_rows / sizeof twin_rows[0];
constexpr std::size_t twins_a_row = 3;

// The same faces in the same order, bit for bit, the same edges and what the build sets.
bool same_built_mesh(const OpenGL::Solid& a, const OpenGL::Solid& b) {
    if (a.face_count != b.face_count || a.edges.size() != b.edges.size() || a.oriented != b.oriented ||
        a.edges_simplified != b.edges_simplified || a.edge_set_method != b.edge_set_method ||
        a.volume_factor != b.volume_factor || a.edges.packed() != b.edges.packed())
        return false;
    const OpenGL::Face* f = a.first_face;
    const OpenGL::Face* g = b.first_face;
    for (; f != nullptr && g != nullptr; f = f->next, g = g->next)
        if (std::memcmp(&f->p0, &g->p0, 9 * sizeof(double)) != 0 ||
            std::memcmp(&f->normal, &g->normal, sizeof f->normal) != 0 || f->texture_slot != g->texture_slot)
            return false;
    if (f != nullptr || g != nullptr) return false;
    for (std::size_t i = 0; i < a.edges.size(); ++i) {
        const OpenGL::Vector3d p = a.edges[i], q = b.edges[i];
        if (std::memcmp(&p, &q, sizeof p) != 0) return false;
    }
    return true;
}

// A profile placed by a derived profile's operator, extruded by 1 along Z: the box of the solid
// (as min and max in x and y), its volume, and the largest distance of its points from the
// profile's centre (a circle's radius as placed; 0 where it is not checked).
struct Derived_Row {
    const char* name;
    const char* records; // #10 the parent profile, #11 the operator, beside #20 to #29
    double min_x, max_x, min_y, max_y, volume, radius;
};
std::ostream& operator<<(std::ostream& os, const Derived_Row& row) {
    return os << row.name;
}
const Derived_Row derived_rows[] = {
    {"a rectangle scaled by 3",
     "#10=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,2.);\n"
     "#11=IFCCARTESIANTRANSFORMATIONOPERATOR2D($,$,$,3.);\n",
     -1.5, 1.5, -3, 3, 18, 0},
    {"a rectangle scaled by 2 and 3",
     "#10=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,2.);\n"
     "#11=IFCCARTESIANTRANSFORMATIONOPERATOR2DNONUNIFORM($,$,$,2.,3.);\n",
     -1, 1, -3, 3, 12, 0},
    {"a rectangle scaled by 2, Scale2 left out",
     "#10=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,2.);\n"
     "#11=IFCCARTESIANTRANSFORMATIONOPERATOR2DNONUNIFORM($,$,$,2.,$);\n",
     -1, 1, -2, 2, 8, 0},
    {"a rectangle turned, scaled by 2 and 3, then moved",
     "#10=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,2.);\n#20=IFCDIRECTION((0.,1.));\n"
     "#21=IFCCARTESIANPOINT((10.,0.));\n#11=IFCCARTESIANTRANSFORMATIONOPERATOR2DNONUNIFORM(#20,$,#21,2.,3.);"
     "\n",
     7, 13, -1, 1, 12, 0},
    {"a rectangle turned by Axis2 alone, scaled by 2",
     "#10=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,2.);\n#20=IFCDIRECTION((1.,0.));\n"
     "#11=IFCCARTESIANTRANSFORMATIONOPERATOR2D($,#20,$,2.);\n",
     -2, 2, -1, 1, 8, 0},
    {"a placed rectangle scaled with its position",
     "#20=IFCCARTESIANPOINT((5.,0.));\n"
     "#21=IFCAXIS2PLACEMENT2D(#20,$);\n#10=IFCRECTANGLEPROFILEDEF(.AREA.,$,#21,1.,2.);\n"
     "#11=IFCCARTESIANTRANSFORMATIONOPERATOR2D($,$,$,2.);\n",
     9, 11, -2, 2, 8, 0},
    {"a circle of radius 0.5 scaled by 2",
     "#10=IFCCIRCLEPROFILEDEF(.AREA.,$,$,0.5);\n"
     "#11=IFCCARTESIANTRANSFORMATIONOPERATOR2D($,$,$,2.);\n",
     -1, 1, -1, 1, 0, 1},
    {"an arbitrary triangle scaled by 2",
     "#20=IFCCARTESIANPOINT((0.,0.));\n#21=IFCCARTESIANPOINT((1.,0.));\n"
     "#22=IFCCARTESIANPOINT((0.,1.));\n#23=IFCPOLYLINE((#20,#21,#22,#20));\n"
     "#10=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#23);\n#11=IFCCARTESIANTRANSFORMATIONOPERATOR2D($,$,$,2.);\n",
     0, 2, 0, 2, 2, 0},
};

} // namespace

BOOST_FIXTURE_TEST_SUITE(swept_solids, Default_Globals)

BOOST_AUTO_TEST_CASE(rectangle_extruded_by_three_is_a_closed_box_of_volume_six) {
    for (const char* depth : {"3.", "-3."}) {
        Model_Fixture model;
        BOOST_TEST_REQUIRE(model.load(rectangle + "#5=IFCEXTRUDEDAREASOLID(#4,$,#2," + depth + ");\n") == 0);
        auto& solid = built<Ifc_Extruded_Area_Solid>(model, 5);
        BOOST_TEST(triangle_count(solid.mesh()) == 12);
        // Four outline segments on each cap and four length edges.
        BOOST_TEST(solid.mesh().edges.size() == 24u);
        BOOST_TEST(edges_matched(solid.mesh()));
        BOOST_TEST(near(volume_of(solid.mesh()), 6.0));
        const OpenGL::BoundingBox box = bounds_of(solid.mesh());
        const bool up = depth[0] != '-';
        BOOST_TEST(near(box.min.z, up ? 0.0 : -3.0));
        BOOST_TEST(near(box.max.z, up ? 3.0 : 0.0));
        BOOST_TEST(near(box.max.x - box.min.x, 1.0));
        BOOST_TEST(near(box.max.y - box.min.y, 2.0));
        BOOST_TEST(solid.mesh().oriented == 1);
    }
}

// Each row's extrusion three times (separate records), all built in turn inside one thread's
// twins, gives every copy the mesh its row's extrusion builds alone, whether it was built or
// copied; the twins keep one mesh for each row of a single profile.
BOOST_AUTO_TEST_CASE(extrusion_twins_copy_the_mesh_their_own_build_gives) {
    std::string alone = twin_records;
    std::string twinned = twin_records;
    for (std::size_t row = 0; row < twin_row_count; ++row) {
        alone += "#" + std::to_string(100 + row) + "=IFCEXTRUDEDAREASOLID(" + twin_rows[row] + ");\n";
        for (std::size_t copy = 0; copy < twins_a_row; ++copy)
            twinned += "#" + std::to_string(200 + 20 * copy + row) + "=IFCEXTRUDEDAREASOLID(" +
                       twin_rows[row] + ");\n";
    }
    Model_Fixture reference;
    BOOST_TEST_REQUIRE(reference.load(alone) == 0);
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(twinned) == 0);
    Extrusion_Twins twins;
    {
        const Extrusion_Twins_Scope scope(&twins);
        for (std::size_t copy = 0; copy < twins_a_row; ++copy)
            for (std::size_t row = 0; row < twin_row_count; ++row)
                built<Ifc_Extruded_Area_Solid>(model, static_cast<uint32_t>(200 + 20 * copy + row));
    }
    BOOST_TEST(twins.kept() == twin_row_count - 1);
    for (std::size_t row = 0; row < twin_row_count; ++row) {
        const auto& expected = built<Ifc_Extruded_Area_Solid>(reference, static_cast<uint32_t>(100 + row));
        BOOST_TEST_REQUIRE(expected.mesh().face_count > 0u, twin_rows[row]);
        for (std::size_t copy = 0; copy < twins_a_row; ++copy) {
            const auto* twin =
                model.get<Ifc_Extruded_Area_Solid>(static_cast<uint32_t>(200 + 20 * copy + row));
            BOOST_TEST(same_built_mesh(expected.mesh(), twin->mesh()), twin_rows[row] << ", copy " << copy);
        }
    }
}

BOOST_AUTO_TEST_CASE(second_build_changes_nothing_and_depth_is_clamped) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(rectangle + "#5=IFCEXTRUDEDAREASOLID(#4,$,#2,3.);\n"
                                              "#6=IFCEXTRUDEDAREASOLID(#4,$,#2,-2.E7);\n") == 0);
    auto& solid = built<Ifc_Extruded_Area_Solid>(model, 5);
    solid.build_mesh();
    BOOST_TEST(triangle_count(solid.mesh()) == 12);
    BOOST_TEST(model.get<Ifc_Extruded_Area_Solid>(6)->Depth == -1e7);
}

BOOST_AUTO_TEST_CASE(hollow_rectangle_has_walls_facing_into_the_hole) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load("#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCDIRECTION((0.,0.,1.));\n"
                                  "#3=IFCAXIS2PLACEMENT2D(#1,$);\n"
                                  "#4=IFCRECTANGLEHOLLOWPROFILEDEF(.AREA.,$,#3,4.,4.,1.,$,$);\n"
                                  "#5=IFCEXTRUDEDAREASOLID(#4,$,#2,2.);\n") == 0);
    auto& solid = built<Ifc_Extruded_Area_Solid>(model, 5);
    BOOST_TEST(edges_matched(solid.mesh()));
    BOOST_TEST(near(volume_of(solid.mesh()), (16.0 - 4.0) * 2));
}

BOOST_AUTO_TEST_CASE(left_handed_position_flips_the_faces_outward) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(rectangle + "#6=IFCDIRECTION((0.,0.,-1.));\n#7=IFCDIRECTION((1.,0.,0.));\n"
                                              "#8=IFCCARTESIANPOINT((0.,0.,0.));\n"
                                              "#9=IFCAXIS2PLACEMENT3D(#8,#6,#7);\n"
                                              "#5=IFCEXTRUDEDAREASOLID(#4,#9,#2,3.);\n") == 0);
    auto& solid = built<Ifc_Extruded_Area_Solid>(model, 5);
    BOOST_TEST(edges_matched(solid.mesh()));
    BOOST_TEST(volume_of(solid.mesh()) > 0);
}

BOOST_AUTO_TEST_CASE(degenerate_extrusions_build_no_mesh) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(rectangle + "#5=IFCEXTRUDEDAREASOLID(#4,$,#2,0.);\n"
                                              "#6=IFCEXTRUDEDAREASOLID($,$,#2,3.);\n"
                                              "#7=IFCEXTRUDEDAREASOLID(#99,$,$,3.);\n"
                                              "#10=IFCCARTESIANPOINT((1.,0.));\n"
                                              "#11=IFCPOLYLINE((#1,#10,#1));\n"
                                              "#12=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#11);\n"
                                              "#13=IFCEXTRUDEDAREASOLID(#12,$,#2,3.);\n") == 0);
    for (uint32_t n : {5u, 6u, 7u, 13u})
        BOOST_TEST(built<Ifc_Extruded_Area_Solid>(model, n).mesh().face_count == 0u, "#" << n);
}

// A depth past what a double holds is read as no number: the file loads and the solid makes no face.
BOOST_AUTO_TEST_CASE(an_overflowing_depth_makes_no_faces) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(rectangle + "#14=IFCEXTRUDEDAREASOLID(#4,$,#2,1.E400);\n") == 0);
    BOOST_TEST(built<Ifc_Extruded_Area_Solid>(model, 14).mesh().face_count == 0u);
}

BOOST_AUTO_TEST_CASE(tapered_square_is_a_closed_frustum) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load("#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCDIRECTION((0.,0.,1.));\n"
                                  "#3=IFCAXIS2PLACEMENT2D(#1,$);\n"
                                  "#4=IFCRECTANGLEPROFILEDEF(.AREA.,$,#3,2.,2.);\n"
                                  "#5=IFCRECTANGLEPROFILEDEF(.AREA.,$,#3,1.,1.);\n"
                                  "#6=IFCEXTRUDEDAREASOLIDTAPERED(#4,$,#2,3.,#5);\n") == 0);
    auto& solid = built<Ifc_Extruded_Area_Solid_Tapered>(model, 6);
    BOOST_TEST(triangle_count(solid.mesh()) == 12);
    BOOST_TEST(edges_matched(solid.mesh()));
    // Frustum: h / 3 (A1 + A2 + sqrt(A1 A2)).
    BOOST_TEST(near(volume_of(solid.mesh()), 3.0 / 3 * (4 + 1 + 2)));
    BOOST_TEST(static_cast<Ifc_Node*>(solid.get_swept_profile()) == model.by_number(5));
}

BOOST_DATA_TEST_CASE(revolution_segments_follow_the_step_rule, bdata::make(revolve_rows), row) {
    BOOST_TEST(Ifc_Revolved_Area_Solid::segment_count(row.angle, 5) == row.segments);
}

BOOST_AUTO_TEST_CASE(quarter_revolution_has_nineteen_rings) {
    Model_Fixture model;
    // The rectangle spans x 1 to 2 and revolves about the profile's y axis.
    BOOST_TEST_REQUIRE(model.load("#1=IFCCARTESIANPOINT((1.5,0.));\n#2=IFCAXIS2PLACEMENT2D(#1,$);\n"
                                  "#3=IFCRECTANGLEPROFILEDEF(.AREA.,$,#2,1.,2.);\n"
                                  "#4=IFCCARTESIANPOINT((0.,0.,0.));\n#5=IFCDIRECTION((0.,1.,0.));\n"
                                  "#6=IFCAXIS1PLACEMENT(#4,#5);\n"
                                  "#7=IFCREVOLVEDAREASOLID(#3,$,#6,90.);\n") == 0);
    auto* solid = model.get<Ifc_Revolved_Area_Solid>(7);
    BOOST_TEST_REQUIRE(solid != nullptr);
    BOOST_TEST(solid->type_code == 295);
    solid->build_mesh();
    // 18 segments of 4 outline segments, two triangles each, and two caps of two.
    BOOST_TEST(triangle_count(solid->mesh()) == 2 * 18 * 4 + 4);
    // Ring edges at 5 to 85 degrees (17 rings), the caps' outlines and the arcs.
    BOOST_TEST(solid->mesh().edges.size() == 2u * (17 * 4 + 2 * 4 + 18 * 4));
    BOOST_TEST(edges_matched(solid->mesh()));
    const double exact = 2.0 * 1.5 * pi / 2;
    BOOST_TEST(volume_of(solid->mesh()) > 0.99 * exact);
    BOOST_TEST(volume_of(solid->mesh()) < exact);
}

// Beyond a full turn the solid is the full turn: an angle of 1E300 degrees once made 36,000 rings.
BOOST_AUTO_TEST_CASE(revolution_beyond_a_full_turn_is_the_full_turn) {
    const std::string profile = "#1=IFCCARTESIANPOINT((1.5,0.));\n#2=IFCAXIS2PLACEMENT2D(#1,$);\n"
                                "#3=IFCRECTANGLEPROFILEDEF(.AREA.,$,#2,1.,2.);\n"
                                "#4=IFCCARTESIANPOINT((0.,0.,0.));\n#5=IFCDIRECTION((0.,1.,0.));\n"
                                "#6=IFCAXIS1PLACEMENT(#4,#5);\n";
    const std::pair<const char*, const char*> rows[] = {
        {"720.", "360."}, {"1.E300", "360."}, {"-1.E300", "-360."}};
    for (const auto& [angle, turn_angle] : rows) {
        Model_Fixture full;
        BOOST_TEST_REQUIRE(full.load(profile + "#7=IFCREVOLVEDAREASOLID(#3,$,#6," + turn_angle + ");\n") ==
                           0);
        const auto& turn = built<Ifc_Revolved_Area_Solid>(full, 7).mesh();
        // The walls alone: a full turn closes on itself, without its two caps back to back.
        BOOST_TEST_REQUIRE(triangle_count(turn) == 2 * 72 * 4);
        BOOST_TEST(edges_matched(turn));
        Model_Fixture model;
        BOOST_TEST_REQUIRE(model.load(profile + "#7=IFCREVOLVEDAREASOLID(#3,$,#6," + angle + ");\n") == 0);
        const auto& mesh = built<Ifc_Revolved_Area_Solid>(model, 7).mesh();
        BOOST_TEST(triangle_count(mesh) == triangle_count(turn), angle);
        BOOST_TEST(mesh.edges.size() == turn.edges.size(), angle);
    }
}

// A full turn in radians, 2 pi written to fewer digits than a double holds, is the full turn: its
// walls alone, as of 360 degrees, not two caps back to back on a ring a hair short of the first.
BOOST_AUTO_TEST_CASE(a_full_turn_written_in_radians_to_fewer_digits_is_the_full_turn) {
    Default_Globals defaults;
    plane_angle_factor = 1;
    const std::string profile = "#1=IFCCARTESIANPOINT((1.5,0.));\n#2=IFCAXIS2PLACEMENT2D(#1,$);\n"
                                "#3=IFCRECTANGLEPROFILEDEF(.AREA.,$,#2,1.,2.);\n"
                                "#4=IFCCARTESIANPOINT((0.,0.,0.));\n#5=IFCDIRECTION((0.,1.,0.));\n"
                                "#6=IFCAXIS1PLACEMENT(#4,#5);\n";
    int rows = 0;
    for (const char* angle : {"6.283185307179586", "6.28318530717958", "6.2831853", "-6.28318530717958"}) {
        Model_Fixture model;
        BOOST_TEST_REQUIRE(model.load(profile + "#7=IFCREVOLVEDAREASOLID(#3,$,#6," + angle + ");\n") == 0);
        const auto& mesh = built<Ifc_Revolved_Area_Solid>(model, 7).mesh();
        BOOST_TEST(triangle_count(mesh) == 2 * 72 * 4, angle);
        BOOST_TEST(edges_matched(mesh), angle);
        ++rows;
    }
    BOOST_TEST(rows == 4);
    // Short of the full turn by more than the last digits, the solid keeps its caps.
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(profile + "#7=IFCREVOLVEDAREASOLID(#3,$,#6,6.28318);\n") == 0);
    BOOST_TEST(triangle_count(built<Ifc_Revolved_Area_Solid>(model, 7).mesh()) == 2 * 72 * 4 + 4);
}

BOOST_AUTO_TEST_CASE(swept_disk_is_a_closed_tube_of_wall_and_cap_triangles) {
    for (const char* inner : {"$", "0.5"}) {
        Model_Fixture model;
        BOOST_TEST_REQUIRE(
            model.load("#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCCARTESIANPOINT((0.,0.,10.));\n"
                       "#3=IFCPOLYLINE((#1,#2));\n#4=IFCSWEPTDISKSOLID(#3,1.," +
                       std::string(inner) + ",$,$);\n") == 0);
        auto& solid = built<Ifc_Swept_Disk_Solid>(model, 4);
        const bool hollow = inner[0] != '$';
        const int m = circle_point_count - 1;
        BOOST_TEST(m == 36);
        BOOST_TEST(triangle_count(solid.mesh()) == (hollow ? 4 * m + 4 * m : 2 * m + 2 * m));
        BOOST_TEST(edges_matched(solid.mesh()));
        const double ring_area = 0.5 * m * std::sin(2 * pi / m);
        const double area = hollow ? ring_area * (1 - 0.25) : ring_area;
        BOOST_TEST(near(volume_of(solid.mesh()), area * 10, 1e-6));
    }
}

BOOST_AUTO_TEST_CASE(swept_disk_corner_ring_lies_in_the_bisecting_plane) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load("#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCCARTESIANPOINT((10.,0.,0.));\n"
                                  "#3=IFCCARTESIANPOINT((10.,10.,0.));\n#4=IFCPOLYLINE((#1,#2,#3));\n"
                                  "#5=IFCSWEPTDISKSOLID(#4,1.,$,$,$);\n") == 0);
    auto& solid = built<Ifc_Swept_Disk_Solid>(model, 5);
    BOOST_TEST(edges_matched(solid.mesh()));
    BOOST_TEST(volume_of(solid.mesh()) > 0);
    // Every corner point of the mitre ring satisfies x - 10 = -(y) ... i.e. lies on
    // the plane through (10, 0, 0) with normal (1, 1, 0) / sqrt 2.
    int on_plane = 0;
    for (const OpenGL::Face* f = solid.mesh().first_face; f != nullptr; f = f->next)
        for (const OpenGL::Vector3d* p : {&f->p0, &f->p1, &f->p2})
            if (near((p->x - 10) + p->y, 0, 1e-9) && std::fabs(p->y) > 1e-3) ++on_plane;
    BOOST_TEST(on_plane > 0);
}

// The swept solids of one build share a budget of faces by the file's records: disks along one
// curve each paid for its points again, and a thousand of them along a curve of 4,096 points
// (48 KB) held 20 GB. Ten disks along one line, each of 36 ring points at its 2 points (72 faces
// by the bound's count): with room for four, the four built first are whole and the others fail
// with a message naming the budget; without a budget all ten are built, as before. A line naming
// its points twice is charged the same: a point equal to the one before makes no faces.
BOOST_AUTO_TEST_CASE(swept_solids_share_the_faces_of_the_build_s_budget) {
    for (const bool budget : {true, false})
        for (const char* line : {"(#1,#2)", "(#1,#1,#2,#2)"}) {
            BOOST_TEST_CONTEXT(line << (budget ? " with a budget" : " without")) {
                std::string text = "#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCCARTESIANPOINT((0.,0.,10.));\n"
                                   "#3=IFCPOLYLINE(" +
                                   std::string(line) + ");\n";
                for (int n = 10; n < 20; ++n)
                    text += "#" + std::to_string(n) + "=IFCSWEPTDISKSOLID(#3,1.,$,$,$);\n";
                Model_Fixture model;
                BOOST_TEST_REQUIRE(model.load(text) == 0);
                const std::unique_ptr<Swept_Faces_Budget> faces =
                    budget ? std::make_unique<Swept_Faces_Budget>(4 * 72, 20) : nullptr;
                for (uint32_t n = 10; n < 20; ++n) {
                    auto* disk = model.get<Ifc_Swept_Disk_Solid>(n);
                    BOOST_TEST_REQUIRE(disk != nullptr);
                    if (budget && n >= 14) {
                        BOOST_CHECK_EXCEPTION(
                            disk->build_mesh(), OpenGL::Tess_Limit_Error, [](const auto& e) {
                                return std::string(e.what()).find(
                                           "faces the swept solids of a file of 20 records may have "
                                           "together") != std::string::npos;
                            });
                        continue;
                    }
                    disk->build_mesh();
                    BOOST_TEST(triangle_count(disk->mesh()) == 4 * 36, "#" << n);
                }
            }
        }
    BOOST_TEST(swept_faces_budget_for(100) == max_swept_faces);
    BOOST_TEST(swept_faces_budget_for(10000) == 10000 * swept_faces_per_record);
}

// Extrusions pay the same budget for the points of their profiles: a profile is shared by any
// number of them, and a thousand extrusions of one profile of 4,096 points (60 KB) made 16 million
// triangles beside the budget. Ten solids of one shared rectangle (four corners, a face of the
// walls and one of the caps for each: 8 faces by the bound's count; the closing point makes no
// wall), a tapered one of two (16), an extrusion of a polyline naming corners again (its
// repeated points make no faces and are not counted): with room for four, the four built first
// are whole and the others fail naming the budget.
struct Shared_Profile_Row {
    const char* name;
    const char* solid; // the record of each of #10 to #19
    std::size_t faces; // the budget's count of one
    unsigned triangles;
};
std::ostream& operator<<(std::ostream& os, const Shared_Profile_Row& row) {
    return os << row.name;
}
const Shared_Profile_Row shared_profile_rows[] = {
    {"extrusions", "IFCEXTRUDEDAREASOLID(#4,$,#2,3.)", 8, 12},
    {"tapered extrusions", "IFCEXTRUDEDAREASOLIDTAPERED(#4,$,#2,3.,#5)", 16, 12},
    {"extrusions of a polyline naming its corners again", "IFCEXTRUDEDAREASOLID(#25,$,#2,3.)", 8, 12},
};

BOOST_DATA_TEST_CASE(extrusions_of_one_profile_share_the_faces_of_the_build_s_budget,
                     bdata::make(shared_profile_rows), row) {
    std::string text = rectangle + "#5=IFCRECTANGLEPROFILEDEF(.AREA.,$,#3,0.5,1.);\n" +
                       "#20=IFCCARTESIANPOINT((0.,0.));\n#21=IFCCARTESIANPOINT((1.,0.));\n"
                       "#22=IFCCARTESIANPOINT((1.,2.));\n#23=IFCCARTESIANPOINT((0.,2.));\n"
                       "#24=IFCPOLYLINE((#20,#20,#21,#21,#21,#22,#23,#23,#20,#20));\n"
                       "#25=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#24);\n";
    for (int n = 10; n < 20; ++n)
        text += "#" + std::to_string(n) + "=" + row.solid + ";\n";
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(text) == 0);
    const Swept_Faces_Budget faces(4 * row.faces, 20);
    for (uint32_t n = 10; n < 20; ++n) {
        auto* solid = model.get<Ifc_Extruded_Area_Solid>(n);
        BOOST_TEST_REQUIRE(solid != nullptr);
        if (n >= 14) {
            BOOST_CHECK_EXCEPTION(solid->build_mesh(), OpenGL::Tess_Limit_Error, [](const auto& e) {
                return std::string(e.what()).find("faces the swept solids of a file of 20 records may have "
                                                  "together") != std::string::npos;
            });
            continue;
        }
        solid->build_mesh();
        BOOST_TEST(triangle_count(solid->mesh()) == row.triangles, "#" << n);
    }
}

// A profile's points within the build's merge distance of the point before them make no faces,
// and the solids of such a profile take from the budget what the profile without them takes: a
// profile naming one point a million times took a small file's whole budget for no face, and the
// solids built after it on other workers were refused or not by which worker came first. Solids of
// a square, and of the same square with its corners named again (the same numbers, or others a few
// roundings or 1E-300 apart, which the walls and caps take for one point), each kind under a
// budget of the same size: as many of them are built before the budget is spent, and of the same
// triangles; so are those swept along a directrix whose points lie 1E-300 apart.
struct Repeated_Points_Row {
    const char* name;
    const char* solid; // @ for the profile
    std::uint64_t budget;
    std::size_t built; // solids of the square the budget has room for
};
std::ostream& operator<<(std::ostream& os, const Repeated_Points_Row& row) {
    return os << row.name;
}
const Repeated_Points_Row repeated_points_rows[] = {
    {"extrusions", "IFCEXTRUDEDAREASOLID(@,$,#123,3.)", 40, 5},
    {"tapered extrusions", "IFCEXTRUDEDAREASOLIDTAPERED(@,$,#123,3.,@)", 80, 5},
    {"revolutions", "IFCREVOLVEDAREASOLID(@,$,#126,90.)", 300, 4},
    {"sweeps along a line", "IFCFIXEDREFERENCESWEPTAREASOLID(@,$,#122,$,$,#124)", 40, 5},
    // The rings at the directrix's points 1E-300 apart are one ring to the walls.
    {"sweeps along a line of points 1E-300 apart", "IFCFIXEDREFERENCESWEPTAREASOLID(@,$,#129,$,$,#124)", 40,
     5},
    {"sectioned spines", "IFCSECTIONEDSPINE(#122,(@,@),(#127,#128))", 40, 5},
};
constexpr int repeated_points_solids = 12;

BOOST_DATA_TEST_CASE(repeated_profile_points_take_no_faces_from_the_build_s_budget,
                     bdata::make(repeated_points_rows), row) {
    std::string text = "#101=IFCCARTESIANPOINT((2.,0.));\n#102=IFCCARTESIANPOINT((3.,0.));\n"
                       "#103=IFCCARTESIANPOINT((3.,1.));\n#104=IFCCARTESIANPOINT((2.,1.));\n"
                       "#110=IFCPOLYLINE((#101,#102,#103,#104,#101));\n"
                       "#111=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#110);\n"
                       "#112=IFCPOLYLINE((#101,#101,#102,#102,#102,#103,#104,#104,#101,#101));\n"
                       "#113=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#112);\n"
                       // The same corners again a few roundings or 1E-300 off: other numbers, one
                       // point each to the build's walls and caps.
                       "#105=IFCCARTESIANPOINT((2.,1.E-300));\n#106=IFCCARTESIANPOINT((3.,2.E-300));\n"
                       "#107=IFCCARTESIANPOINT((3.000000000000001,1.));\n"
                       "#108=IFCCARTESIANPOINT((2.,1.000000000000002));\n"
                       "#114=IFCPOLYLINE((#101,#105,#102,#106,#102,#103,#107,#104,#108,#101,#105));\n"
                       "#115=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#114);\n"
                       "#120=IFCCARTESIANPOINT((0.,0.,0.));\n#121=IFCCARTESIANPOINT((0.,0.,10.));\n"
                       "#122=IFCPOLYLINE((#120,#121));\n#123=IFCDIRECTION((0.,0.,1.));\n"
                       "#124=IFCDIRECTION((1.,0.,0.));\n#125=IFCDIRECTION((0.,1.,0.));\n"
                       "#126=IFCAXIS1PLACEMENT(#120,#125);\n#127=IFCAXIS2PLACEMENT3D(#120,#123,#124);\n"
                       "#128=IFCAXIS2PLACEMENT3D(#121,#123,#124);\n"
                       "#130=IFCCARTESIANPOINT((0.,0.,1.E-300));\n#131=IFCCARTESIANPOINT((0.,0.,2.E-300));\n"
                       "#129=IFCPOLYLINE((#120,#130,#131,#121));\n";
    for (const auto& [first, profile] :
         {std::pair{200, "#111"}, std::pair{300, "#113"}, std::pair{400, "#115"}})
        for (int k = 0; k < repeated_points_solids; ++k) {
            std::string solid = row.solid;
            for (std::size_t at = solid.find('@'); at != std::string::npos; at = solid.find('@', at))
                solid.replace(at, 1, profile);
            text += "#" + std::to_string(first + k) + "=" + solid + ";\n";
        }
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(text) == 0);
    // The solids from first built in turn until the budget refuses one: their triangles.
    const auto build_until_refused = [&](uint32_t first) {
        const Swept_Faces_Budget faces(row.budget, 20);
        std::vector<unsigned> built;
        for (uint32_t n = first; n < first + repeated_points_solids; ++n) {
            auto* item = model.get<Ifc_Geometric_Representation_Item>(n);
            BOOST_TEST_REQUIRE(item != nullptr);
            try {
                item->build_mesh();
            } catch (const OpenGL::Tess_Limit_Error& e) {
                BOOST_TEST(std::string(e.what()).find("faces the swept solids of a file of 20 records may "
                                                      "have together") != std::string::npos,
                           e.what());
                break;
            }
            built.push_back(triangle_count(item->mesh()));
        }
        return built;
    };
    const std::vector<unsigned> square = build_until_refused(200);
    BOOST_TEST_REQUIRE(!square.empty());
    BOOST_TEST(square.size() == row.built);
    BOOST_TEST(square.front() > 0u);
    BOOST_TEST_MESSAGE(row.name << ": " << square.size() << " of " << square.front() << " triangles");
    BOOST_TEST(build_until_refused(300) == square, boost::test_tools::per_element());
    BOOST_TEST(build_until_refused(400) == square, boost::test_tools::per_element());
}

// A profile whose many points lie within merge distance of one another (1E-300 apart, or the same
// numbers once rounded) is built from the points that make faces: the same mesh as the square it
// outlines, whichever of its corners the crowd of points sits at, instead of thousands of points
// fed to the caps' tessellator for no face.
struct Crowded_Profile_Row {
    const char* name;
    int corner;       // 0 to 3, the square's corner the crowd follows
    const char* step; // between the crowd's points, along the side from that corner
};
std::ostream& operator<<(std::ostream& os, const Crowded_Profile_Row& row) {
    return os << row.name;
}
const Crowded_Profile_Row crowded_profile_rows[] = {
    {"after the first corner, 1E-300 apart", 0, "1.E-300"},
    {"after the second corner, 1E-300 apart", 1, "1.E-300"},
    {"after the third corner, rounded onto it", 2, "1.E-300"},
};

BOOST_DATA_TEST_CASE(a_profile_crowded_with_points_of_no_faces_is_extruded_as_the_square_it_outlines,
                     bdata::make(crowded_profile_rows), row) {
    const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const double along[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    const double step = std::stod(row.step);
    std::string points;
    for (int c = 0; c < 4; ++c) {
        points += std::string(c == 0 ? "" : ",") + "(" + std::to_string(corners[c][0]) + "," +
                  std::to_string(corners[c][1]) + ")";
        if (c != row.corner) continue;
        for (int k = 1; k <= 6000; ++k) {
            char p[80];
            std::snprintf(p, sizeof p, ",(%.17g,%.17g)", corners[c][0] + along[c][0] * k * step,
                          corners[c][1] + along[c][1] * k * step);
            points += p;
        }
    }
    Model_Fixture model;
    BOOST_TEST_REQUIRE(
        model.load("#1=IFCCARTESIANPOINTLIST2D(((0.,0.),(1.,0.),(1.,1.),(0.,1.)),$);\n"
                   "#2=IFCCARTESIANPOINTLIST2D((" +
                   points +
                   "),$);\n"
                   "#3=IFCINDEXEDPOLYCURVE(#1,$,$);\n#4=IFCINDEXEDPOLYCURVE(#2,$,$);\n"
                   "#5=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#3);\n"
                   "#6=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#4);\n#7=IFCDIRECTION((0.,0.,1.));\n"
                   "#8=IFCEXTRUDEDAREASOLID(#5,$,#7,3.);\n#9=IFCEXTRUDEDAREASOLID(#6,$,#7,3.);\n") == 0);
    const OpenGL::Solid& square = built<Ifc_Extruded_Area_Solid>(model, 8).mesh();
    const OpenGL::Solid& crowded = built<Ifc_Extruded_Area_Solid>(model, 9).mesh();
    BOOST_TEST(triangle_count(square) == 12u);
    std::vector<std::array<double, 9>> a, b;
    for (const OpenGL::Face* f = square.first_face; f != nullptr; f = f->next)
        a.push_back({f->p0.x, f->p0.y, f->p0.z, f->p1.x, f->p1.y, f->p1.z, f->p2.x, f->p2.y, f->p2.z});
    for (const OpenGL::Face* f = crowded.first_face; f != nullptr; f = f->next)
        b.push_back({f->p0.x, f->p0.y, f->p0.z, f->p1.x, f->p1.y, f->p1.z, f->p2.x, f->p2.y, f->p2.z});
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    BOOST_TEST((a == b));
}

// The faces of breps and polygonal face sets pay a budget of their own of the same size: one face
// listed again and again by a shell, by a brep's voids or by a face set was made each time, and a
// face of 2,000 holes named by 2,000 voids (500 KB) made 15 million triangles in 4 GB. A square
// face (two triangles) listed ten times: with room for eight triangles the build fails naming the
// budget; without a budget all twenty are made, as before.
struct Listed_Face_Row {
    const char* name;
    const char* records; // #10 the item
};
std::ostream& operator<<(std::ostream& os, const Listed_Face_Row& row) {
    return os << row.name;
}
const std::string square_face =
    "#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCCARTESIANPOINT((1.,0.,0.));\n"
    "#3=IFCCARTESIANPOINT((1.,1.,0.));\n#4=IFCCARTESIANPOINT((0.,1.,0.));\n"
    "#5=IFCPOLYLOOP((#1,#2,#3,#4));\n#6=IFCFACEOUTERBOUND(#5,.T.);\n#7=IFCFACE((#6));\n"
    "#9=IFCCLOSEDSHELL((#7));\n";
const Listed_Face_Row listed_face_rows[] = {
    {"a shell listing one face ten times",
     "#8=IFCCLOSEDSHELL((#7,#7,#7,#7,#7,#7,#7,#7,#7,#7));\n#10=IFCFACETEDBREP(#8);\n"},
    {"voids naming one shell nine times", "#10=IFCFACETEDBREPWITHVOIDS(#9,(#9,#9,#9,#9,#9,#9,#9,#9,#9));\n"},
    {"ten breps of one shell", ""},
    // A polygonal face set listing one face again makes it once (face_sets_test).
};

BOOST_DATA_TEST_CASE(faces_listed_many_times_share_the_build_s_budget_of_triangles,
                     bdata::make(listed_face_rows), row) {
    // A row without records of its own has ten breps #20 to #29 of one shell of the face.
    const bool shared_shell = *row.records == '\0';
    std::string text = square_face + row.records;
    if (shared_shell)
        for (int n = 20; n < 30; ++n)
            text += "#" + std::to_string(n) + "=IFCFACETEDBREP(#9);\n";
    for (const bool budget : {true, false}) {
        Model_Fixture model;
        BOOST_TEST_REQUIRE(model.load(text) == 0);
        const std::unique_ptr<Swept_Faces_Budget> faces =
            budget ? std::make_unique<Swept_Faces_Budget>(8, 20) : nullptr;
        const auto build_all = [&] {
            std::size_t triangles = 0;
            for (uint32_t n : shared_shell ? std::vector<uint32_t>{20, 21, 22, 23, 24, 25, 26, 27, 28, 29}
                                           : std::vector<uint32_t>{10}) {
                auto* item = model.get<Ifc_Geometric_Representation_Item>(n);
                BOOST_TEST_REQUIRE(item != nullptr);
                item->build_mesh();
                triangles += triangle_count(item->mesh());
            }
            return triangles;
        };
        if (budget) {
            BOOST_CHECK_EXCEPTION(build_all(), OpenGL::Tess_Limit_Error, [](const auto& e) {
                return std::string(e.what()).find(
                           "the faces of the boundary representations and face sets of a "
                           "file of 20 records may have together") != std::string::npos;
            });
            continue;
        }
        BOOST_TEST(build_all() == 20u);
    }
}

// A face listed again is made once and copied: a face of 2,000 holes named by the 2,000 voids of
// one brep was tessellated 1,350 times (6 s, 1 GB) before the budget refused it. Its first build
// pays for all its listings, so with room for eight triangles the square listed ten times is
// refused holding the first listing's two triangles; without a budget the copies are the
// triangles ten face records of the same loop give, in the same order.
struct Copied_Face_Row {
    const char* name;
    std::string listed;   // #10 the item, listing one face ten times
    std::string distinct; // #10 the same item of ten faces of the one loop
};
std::ostream& operator<<(std::ostream& os, const Copied_Face_Row& row) {
    return os << row.name;
}
std::string numbered(int first, int count, const std::string& record) {
    std::string text;
    for (int n = first; n < first + count; ++n)
        text += "#" + std::to_string(n) + "=" + record + ";\n";
    return text;
}
std::string list_of(std::initializer_list<int> first, int from, int count) {
    std::string text;
    for (int n : first)
        text += (text.empty() ? "#" : ",#") + std::to_string(n);
    for (int n = from; n < from + count; ++n)
        text += (text.empty() ? "#" : ",#") + std::to_string(n);
    return text;
}
// An advanced face of the square's points on a plane, bounded by an edge loop.
const std::string advanced_square =
    "#100=IFCVERTEXPOINT(#1);\n#101=IFCVERTEXPOINT(#2);\n#102=IFCVERTEXPOINT(#3);\n#103=IFCVERTEXPOINT(#4);\n"
    "#104=IFCPOLYLINE((#1,#2));\n#105=IFCPOLYLINE((#2,#3));\n#106=IFCPOLYLINE((#3,#4));\n"
    "#107=IFCPOLYLINE((#4,#1));\n#108=IFCEDGECURVE(#100,#101,#104,.T.);\n"
    "#109=IFCEDGECURVE(#101,#102,#105,.T.);\n#110=IFCEDGECURVE(#102,#103,#106,.T.);\n"
    "#111=IFCEDGECURVE(#103,#100,#107,.T.);\n#112=IFCORIENTEDEDGE(*,*,#108,.T.);\n"
    "#113=IFCORIENTEDEDGE(*,*,#109,.T.);\n#114=IFCORIENTEDEDGE(*,*,#110,.T.);\n"
    "#115=IFCORIENTEDEDGE(*,*,#111,.T.);\n#116=IFCEDGELOOP((#112,#113,#114,#115));\n"
    "#117=IFCFACEOUTERBOUND(#116,.T.);\n#118=IFCAXIS2PLACEMENT3D(#1,$,$);\n#119=IFCPLANE(#118);\n"
    "#120=IFCADVANCEDFACE((#117),#119,.T.);\n#121=IFCCLOSEDSHELL((#120));\n";
const Copied_Face_Row copied_face_rows[] = {
    {"a shell",
     "#8=IFCCLOSEDSHELL((" + list_of({7, 7, 7, 7, 7, 7, 7, 7, 7, 7}, 0, 0) + "));\n#10=IFCFACETEDBREP(#8);\n",
     numbered(70, 9, "IFCFACE((#6))") + "#8=IFCCLOSEDSHELL((" + list_of({7}, 70, 9) +
         "));\n#10=IFCFACETEDBREP(#8);\n"},
    {"a brep's voids",
     "#10=IFCFACETEDBREPWITHVOIDS(#9,(" + list_of({9, 9, 9, 9, 9, 9, 9, 9, 9}, 0, 0) + "));\n",
     numbered(70, 9, "IFCFACE((#6))") +
         [] {
             std::string shells;
             for (int n = 0; n < 9; ++n)
                 shells +=
                     "#" + std::to_string(90 + n) + "=IFCCLOSEDSHELL((#" + std::to_string(70 + n) + "));\n";
             return shells;
         }() +
         "#10=IFCFACETEDBREPWITHVOIDS(#9,(" + list_of({}, 90, 9) + "));\n"},
    // A polygonal face set listing one face again makes it once (face_sets_test).
    {"an advanced brep's voids",
     advanced_square + "#10=IFCADVANCEDBREPWITHVOIDS(#121,(" +
         list_of({121, 121, 121, 121, 121, 121, 121, 121, 121}, 0, 0) + "));\n",
     advanced_square + numbered(130, 9, "IFCADVANCEDFACE((#117),#119,.T.)") +
         [] {
             std::string shells;
             for (int n = 0; n < 9; ++n)
                 shells +=
                     "#" + std::to_string(140 + n) + "=IFCCLOSEDSHELL((#" + std::to_string(130 + n) + "));\n";
             return shells;
         }() +
         "#10=IFCADVANCEDBREPWITHVOIDS(#121,(" + list_of({}, 140, 9) + "));\n"},
};

BOOST_DATA_TEST_CASE(a_face_listed_again_is_copied_and_pays_for_its_listings_at_its_first_build,
                     bdata::make(copied_face_rows), row) {
    const auto faces_of = [](const OpenGL::Solid& mesh) {
        std::vector<std::array<double, 12>> out;
        for (const OpenGL::Face* f = mesh.first_face; f != nullptr; f = f->next)
            out.push_back({f->p0.x, f->p0.y, f->p0.z, f->p1.x, f->p1.y, f->p1.z, f->p2.x, f->p2.y, f->p2.z,
                           f->normal.x, f->normal.y, f->normal.z});
        return out;
    };
    std::vector<std::array<double, 12>> made[2];
    std::vector<OpenGL::Vector3d> edges[2];
    for (int distinct = 0; distinct < 2; ++distinct) {
        Model_Fixture model;
        BOOST_TEST_REQUIRE(model.load(square_face + (distinct != 0 ? row.distinct : row.listed)) == 0);
        auto* item = model.get<Ifc_Geometric_Representation_Item>(10);
        BOOST_TEST_REQUIRE(item != nullptr);
        item->build_mesh();
        made[distinct] = faces_of(item->mesh());
        edges[distinct] = item->mesh().edges.points();
    }
    BOOST_TEST(made[0].size() == 20u);
    BOOST_TEST((made[0] == made[1]));
    BOOST_TEST((edges[0] == edges[1]));

    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(square_face + row.listed) == 0);
    const Swept_Faces_Budget faces(8, 20);
    auto* item = model.get<Ifc_Geometric_Representation_Item>(10);
    BOOST_TEST_REQUIRE(item != nullptr);
    BOOST_CHECK_EXCEPTION(item->build_mesh(), OpenGL::Tess_Limit_Error, [](const auto& e) {
        return std::string(e.what()).find(
                   "A face of 2 triangles listed 9 times more is more than the 6 left of "
                   "the 8 triangles") != std::string::npos;
    });
    BOOST_TEST(item->mesh().face_count == 2u);
}

// A closed shell named by thousands of breps was tessellated again for each of them, up to the
// faces' budget. It is built by the first brep and copied for the others: the copy is what the
// first build made (its points moved after that build move none of the copies), it holds what a
// brep of a shell of its own holds, and a copy pays the budget as a build would, its refusal
// naming the copied shell.
BOOST_AUTO_TEST_CASE(a_shell_named_by_many_breps_is_built_once_and_copied) {
    const auto faces_of = [](const OpenGL::Solid& mesh) {
        std::vector<std::array<double, 12>> out;
        for (const OpenGL::Face* f = mesh.first_face; f != nullptr; f = f->next)
            out.push_back({f->p0.x, f->p0.y, f->p0.z, f->p1.x, f->p1.y, f->p1.z, f->p2.x, f->p2.y, f->p2.z,
                           f->normal.x, f->normal.y, f->normal.z});
        return out;
    };
    const std::string breps = numbered(20, 10, "IFCFACETEDBREP(#9)");
    Model_Fixture own;
    BOOST_TEST_REQUIRE(own.load(square_face + "#10=IFCFACETEDBREP(#9);\n") == 0);
    auto* alone = own.get<Ifc_Geometric_Representation_Item>(10);
    BOOST_TEST_REQUIRE(alone != nullptr);
    alone->build_mesh();
    const auto expected = faces_of(alone->mesh());
    BOOST_TEST(expected.size() == 2u);

    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(square_face + breps) == 0);
    for (uint32_t n = 20; n < 30; ++n) {
        auto* item = model.get<Ifc_Geometric_Representation_Item>(n);
        BOOST_TEST_REQUIRE(item != nullptr);
        item->build_mesh();
        const OpenGL::Solid& mesh = item->mesh();
        BOOST_TEST((faces_of(mesh) == expected), "#" << n);
        BOOST_TEST((mesh.edges.points() == alone->mesh().edges.points()), "#" << n);
        BOOST_TEST(mesh.oriented == alone->mesh().oriented);
        BOOST_TEST(mesh.volume_factor == alone->mesh().volume_factor);
        BOOST_TEST(mesh.edge_set_method == alone->mesh().edge_set_method);
        // Moved after the first build: a brep built again from the shell would follow it.
        if (n == 20) model.get<Ifc_Cartesian_Point>(3)->Coordinates.z = 5.;
    }

    Model_Fixture bounded;
    BOOST_TEST_REQUIRE(bounded.load(square_face + breps) == 0);
    const Swept_Faces_Budget faces(8, 20);
    for (uint32_t n = 20; n < 24; ++n)
        bounded.get<Ifc_Geometric_Representation_Item>(n)->build_mesh();
    BOOST_CHECK_EXCEPTION(
        bounded.get<Ifc_Geometric_Representation_Item>(24)->build_mesh(), OpenGL::Tess_Limit_Error,
        [](const auto& e) {
            return std::string(e.what()).find(
                       "A shell of 2 triangles, built for another solid and copied for this "
                       "one, is more than the 0 left of the 8 triangles") != std::string::npos;
        });
}

// Items that together spend both budgets, each built inside its turn (Item_Charges_Scope): in
// their order, backwards (a worker that reached the later ones first) and on eight threads at
// once, the same items are refused with the same words, those of their build in order without
// turns, and the small items after a large one refused still fit. A B-rep charges its faces one
// by one (two triangles a square, one a triangle): one refused at a face leaves the faces before
// it taken, and only a triangle fits after it.
const std::string spending_items =
    square_face +
    "#11=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(1.,0.,0.),(1.,1.,0.),(0.,1.,0.)),$);\n"
    "#12=IFCINDEXEDPOLYGONALFACE((1,2,3,4));\n"
    "#13=IFCCARTESIANPOINT((0.,0.));\n#14=IFCDIRECTION((1.,0.));\n#15=IFCAXIS2PLACEMENT2D(#13,#14);\n"
    "#16=IFCRECTANGLEPROFILEDEF(.AREA.,$,#15,1.,1.);\n#17=IFCDIRECTION((0.,0.,1.));\n"
    "#18=IFCPOLYLOOP((#1,#2,#3));\n#19=IFCFACEOUTERBOUND(#18,.T.);\n" +
    numbered(200, 6, "IFCFACE((#6))") + numbered(210, 3, "IFCFACE((#19))");
// One item: a face set listing the square `count` times, an extrusion of the square (eight
// faces), or a B-rep of `count` squares (#200 on) or triangles (#210 on), each face its own.
struct Spending_Item {
    char kind; // 'L' face set, 'E' extrusion, 'S' B-rep of squares, 'T' B-rep of triangles
    int count;
};
const std::vector<Spending_Item> spending_face_sets = {
    {'L', 3}, {'E', 0}, {'L', 4}, {'L', 1}, {'E', 0}, {'L', 5}, {'L', 1}, {'E', 0},
    {'E', 0}, {'L', 2}, {'L', 6}, {'L', 1}, {'E', 0}, {'L', 1}, {'L', 3}, {'E', 0}};
// 24 triangles: 1 and 8 and 10 leave 5, two of the next four squares fit, then one triangle.
const std::vector<Spending_Item> spending_breps = {{'T', 1}, {'S', 4}, {'E', 0}, {'S', 5},
                                                   {'S', 4}, {'T', 1}, {'E', 0}, {'S', 1},
                                                   {'T', 2}, {'E', 0}, {'E', 0}, {'S', 3}};

std::string spending_records(const std::vector<Spending_Item>& items) {
    std::string text = spending_items;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Spending_Item& item = items[i];
        std::string faces;
        for (int k = 0; k < item.count; ++k)
            faces +=
                (k == 0 ? "#" : ",#") +
                (item.kind == 'L' ? std::string("12") : std::to_string((item.kind == 'S' ? 200 : 210) + k));
        const std::string number = std::to_string(20 + i);
        if (item.kind == 'E')
            text += "#" + number + "=IFCEXTRUDEDAREASOLID(#16,$,#17,1.);\n";
        else if (item.kind == 'L')
            text += "#" + number + "=IFCPOLYGONALFACESET(#11,.F.,(" + faces + "),$);\n";
        else
            text += "#" + std::to_string(100 + i) + "=IFCCLOSEDSHELL((" + faces + "));\n#" + number +
                    "=IFCFACETEDBREP(#" + std::to_string(100 + i) + ");\n";
    }
    return text;
}

BOOST_DATA_TEST_CASE(items_spending_the_budgets_are_refused_in_their_order_whatever_order_builds_them,
                     bdata::make({"in order", "backwards", "on eight threads"}) *
                         bdata::make({"face sets", "B-reps"}),
                     how, table) {
    const std::vector<Spending_Item>& items =
        std::string(table) == "face sets" ? spending_face_sets : spending_breps;
    const std::size_t spending_count = items.size();
    const std::string text = spending_records(items);
    // Built in order without turns, as one worker built them: the words of each refusal.
    std::vector<std::string> expected(spending_count);
    {
        Model_Fixture model;
        BOOST_TEST_REQUIRE(model.load(text) == 0);
        const Swept_Faces_Budget faces(24, 20);
        for (std::size_t i = 0; i < spending_count; ++i)
            try {
                model.get<Ifc_Geometric_Representation_Item>(static_cast<uint32_t>(20 + i))->build_mesh();
            } catch (const OpenGL::Tess_Limit_Error& e) {
                expected[i] = e.what();
            }
    }
    const auto refused =
        std::count_if(expected.begin(), expected.end(), [](const std::string& t) { return !t.empty(); });
    BOOST_TEST_REQUIRE(refused > 2);
    BOOST_TEST_REQUIRE(refused < static_cast<std::ptrdiff_t>(spending_count) - 2);
    const auto first_refused =
        std::find_if(expected.begin(), expected.end(), [](const std::string& t) { return !t.empty(); });
    BOOST_TEST(std::any_of(first_refused, expected.end(), [](const std::string& t) { return t.empty(); }));

    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(text) == 0);
    const Swept_Faces_Budget faces(24, 20);
    std::vector<std::string> got(spending_count);
    {
        Ordered_Face_Charges charges(spending_count);
        const auto build = [&](std::size_t i) {
            const Item_Charges_Scope charging(&charges, i);
            try {
                model.get<Ifc_Geometric_Representation_Item>(static_cast<uint32_t>(20 + i))->build_mesh();
            } catch (const OpenGL::Tess_Limit_Error&) {
                // Refused for certain; named once its turn is closed.
            }
            charges.close(i);
        };
        const std::string order = how;
        if (order == "in order")
            for (std::size_t i = 0; i < spending_count; ++i)
                build(i);
        else if (order == "backwards")
            for (std::size_t i = spending_count; i-- > 0;)
                build(i);
        else {
            std::vector<std::thread> threads;
            for (std::size_t t = 0; t < 8; ++t)
                threads.emplace_back([&, t] {
                    for (std::size_t i = spending_count - 1 - t; i < spending_count;
                         i -= std::min<std::size_t>(8, i + 1))
                        build(i);
                });
            for (std::thread& thread : threads)
                thread.join();
        }
        for (std::size_t i = 0; i < spending_count; ++i)
            got[i] = charges.refused(i).english_text().to_utf8();
    }
    BOOST_TEST(got == expected, boost::test_tools::per_element());
}

// Turns closed on eight threads at once, each taking every eighth turn in its own order: every
// turn is passed however the closes meet, so the turn of the last item comes once the budget is
// spent by the first, and only the first item is refused. A close that met a thread passing the
// closed turns and left its turn to it unseen kept every later item waiting for ever.
BOOST_AUTO_TEST_CASE(turns_closed_on_many_threads_at_once_are_all_passed) {
    constexpr std::size_t items = 100000;
    for (const bool forwards : {true, true, true, false}) {
        const Swept_Faces_Budget faces(24, 20);
        Ordered_Face_Charges charges(items);
        {
            const Item_Charges_Scope charging(&charges, 0);
            BOOST_CHECK_THROW(take_tessellated_faces(25), OpenGL::Tess_Limit_Error);
        }
        std::vector<std::thread> threads;
        std::latch started(8);
        for (std::size_t t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                started.arrive_and_wait();
                for (std::size_t k = 0; k < items / 8; ++k)
                    charges.close(8 * (forwards ? k : items / 8 - 1 - k) + t);
            });
        for (std::thread& thread : threads)
            thread.join();
        bool waited = false;
        charges.wait_turn(items - 1, [&] { return waited = true; });
        BOOST_TEST(!waited, (forwards ? "forwards" : "backwards"));
        BOOST_TEST(!charges.refused(0).english_text().is_empty());
        BOOST_TEST(charges.refused(items - 1).english_text().is_empty());
    }
}

BOOST_AUTO_TEST_CASE(degenerate_swept_disks_build_no_mesh) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(
        model.load("#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCCARTESIANPOINT((0.,0.,10.));\n"
                   "#3=IFCPOLYLINE((#1,#2));\n#4=IFCPOLYLINE((#1));\n"
                   "#5=IFCSWEPTDISKSOLID(#3,0.,$,$,$);\n#6=IFCSWEPTDISKSOLID(#4,1.,$,$,$);\n"
                   "#7=IFCSWEPTDISKSOLID($,1.,$,$,$);\n#8=IFCSWEPTDISKSOLID(#3,1.E-12,$,$,$);\n") == 0);
    // A radius whose ring is one point: no faces, and none of its rings' edges either (a path of
    // 100,000 points kept 680 MB of them).
    for (uint32_t n : {5u, 6u, 7u, 8u}) {
        const OpenGL::Solid& mesh = built<Ifc_Swept_Disk_Solid>(model, n).mesh();
        BOOST_TEST(mesh.face_count == 0u, "#" << n);
        BOOST_TEST(mesh.edges.empty(), "#" << n);
    }
}

// A directrix that gives one point twice in a row is swept as the same directrix with the point
// once: the segment between the two has no direction, and a disk whose path began with its first
// point twice was left without a face and without a word (so was one along a B-spline curve of
// knots of multiplicity one, whose samples before its first span all lie on its first point).
struct Repeated_Point_Row {
    const char* name;
    const char* directrix; // #9, along #1 (0,0,0), #2 (10,0,0), #3 (10,10,0)
};
std::ostream& operator<<(std::ostream& os, const Repeated_Point_Row& row) {
    return os << row.name;
}
const Repeated_Point_Row repeated_point_rows[] = {
    {"first point twice", "IFCPOLYLINE((#1,#1,#2,#3))"},
    {"first point three times", "IFCPOLYLINE((#1,#1,#1,#2,#3))"},
    {"corner twice", "IFCPOLYLINE((#1,#2,#2,#3))"},
    {"last point twice", "IFCPOLYLINE((#1,#2,#3,#3))"},
};

BOOST_DATA_TEST_CASE(a_point_repeated_along_a_swept_disk_s_directrix_is_swept_once,
                     bdata::make(repeated_point_rows), row) {
    const std::string points = "#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCCARTESIANPOINT((10.,0.,0.));\n"
                               "#3=IFCCARTESIANPOINT((10.,10.,0.));\n#4=IFCPOLYLINE((#1,#2,#3));\n"
                               "#5=IFCSWEPTDISKSOLID(#4,1.,$,$,$);\n";
    Model_Fixture model;
    BOOST_TEST_REQUIRE(
        model.load(points + "#9=" + row.directrix + ";\n#10=IFCSWEPTDISKSOLID(#9,1.,$,$,$);\n" +
                   "#11=IFCSWEPTDISKSOLID(#9,1.,0.5,$,$);\n#12=IFCSWEPTDISKSOLID(#4,1.,0.5,$,$);\n") == 0);
    for (const auto& [plain, repeated] : {std::pair{5u, 10u}, std::pair{12u, 11u}}) {
        OpenGL::Solid& once = built<Ifc_Swept_Disk_Solid>(model, plain).mesh();
        OpenGL::Solid& mesh = built<Ifc_Swept_Disk_Solid>(model, repeated).mesh();
        BOOST_TEST_REQUIRE(triangle_count(once) > 0u);
        BOOST_TEST(triangle_count(mesh) == triangle_count(once), "#" << repeated);
        BOOST_TEST(edges_matched(mesh), "#" << repeated);
        BOOST_TEST(near(volume_of(mesh), volume_of(once), 1e-9), "#" << repeated);
    }
}

BOOST_AUTO_TEST_CASE(a_swept_disk_along_a_b_spline_of_single_knots_has_its_faces) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(
        model.load("#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCCARTESIANPOINT((10.,0.,0.));\n"
                   "#3=IFCCARTESIANPOINT((20.,10.,0.));\n#4=IFCCARTESIANPOINT((30.,10.,0.));\n"
                   "#5=IFCCARTESIANPOINT((40.,0.,0.));\n"
                   "#6=IFCBSPLINECURVEWITHKNOTS(3,(#1,#2,#3,#4,#5),.UNSPECIFIED.,.F.,.F.,(1,1,1,1,1,1,1,1,1),"
                   "(0.,1.,2.,3.,4.,5.,6.,7.,8.),.UNIFORM_KNOTS.);\n#7=IFCSWEPTDISKSOLID(#6,1.,$,$,$);\n") ==
        0);
    OpenGL::Solid& mesh = built<Ifc_Swept_Disk_Solid>(model, 7).mesh();
    BOOST_TEST(triangle_count(mesh) > 0u);
    BOOST_TEST(edges_matched(mesh));
    BOOST_TEST(volume_of(mesh) > 0);
}

BOOST_AUTO_TEST_CASE(composite_profile_gives_two_closed_boxes) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(rectangle +
                                  "#6=IFCCARTESIANPOINT((5.,0.));\n#7=IFCAXIS2PLACEMENT2D(#6,$);\n"
                                  "#8=IFCRECTANGLEPROFILEDEF(.AREA.,$,#7,1.,2.);\n"
                                  "#9=IFCCOMPOSITEPROFILEDEF(.AREA.,$,(#4,#8),$);\n"
                                  "#5=IFCEXTRUDEDAREASOLID(#9,$,#2,3.);\n") == 0);
    auto& solid = built<Ifc_Extruded_Area_Solid>(model, 5);
    BOOST_TEST(triangle_count(solid.mesh()) == 24);
    BOOST_TEST(edges_matched(solid.mesh()));
    BOOST_TEST(near(volume_of(solid.mesh()), 12.0));
    const OpenGL::BoundingBox box = bounds_of(solid.mesh());
    BOOST_TEST((near(box.min.x, -0.5) && near(box.max.x, 5.5) && near(box.max.z, 3)));
}

// A derived profile's operator scales what its parent gives, by Scale and Scale2 as the operator
// turns and moves it: a rectangle's XDim and YDim, a circle's radius, an arbitrary profile's points.
BOOST_DATA_TEST_CASE(derived_profile_is_swept_as_its_operator_scales_it, bdata::make(derived_rows), row) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(std::string(row.records) + "#2=IFCDIRECTION((0.,0.,1.));\n"
                                                             "#12=IFCDERIVEDPROFILEDEF(.AREA.,$,#10,#11,$);\n"
                                                             "#5=IFCEXTRUDEDAREASOLID(#12,$,#2,1.);\n") == 0);
    auto& solid = built<Ifc_Extruded_Area_Solid>(model, 5);
    BOOST_TEST_REQUIRE(triangle_count(solid.mesh()) > 0);
    BOOST_TEST(is_closed(solid.mesh()));
    const OpenGL::BoundingBox box = bounds_of(solid.mesh());
    BOOST_TEST(near(box.min.x, row.min_x), box.min.x);
    BOOST_TEST(near(box.max.x, row.max_x), box.max.x);
    BOOST_TEST(near(box.min.y, row.min_y), box.min.y);
    BOOST_TEST(near(box.max.y, row.max_y), box.max.y);
    BOOST_TEST(near(box.max.z - box.min.z, 1.0));
    if (row.volume > 0) BOOST_TEST(near(volume_of(solid.mesh()), row.volume), volume_of(solid.mesh()));
    if (row.radius > 0) {
        const OpenGL::Vector3d centre((box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2, 0);
        double largest = 0;
        for (const OpenGL::Face* f = solid.mesh().first_face; f != nullptr; f = f->next)
            for (const OpenGL::Vector3d& p : {f->p0, f->p1, f->p2})
                largest = std::max(largest, std::hypot(p.x - centre.x, p.y - centre.y));
        BOOST_TEST(near(largest, row.radius), largest);
    }
}

// Sweeps take one level of parts: a profile derived from a composite inside a composite gives the
// derived profile of that composite no parts of its own, and nothing to sweep (copied with its
// parts, three such levels of a thousand parts each would make a billion profiles from 12 KB). A
// profile derived from one derived from a composite keeps the parts.
BOOST_AUTO_TEST_CASE(a_derived_composite_inside_a_composite_gives_no_parts_of_its_own) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(rectangle +
                                  "#6=IFCCARTESIANPOINT((5.,0.));\n#7=IFCAXIS2PLACEMENT2D(#6,$);\n"
                                  "#8=IFCRECTANGLEPROFILEDEF(.AREA.,$,#7,1.,2.);\n"
                                  "#9=IFCCOMPOSITEPROFILEDEF(.AREA.,$,(#4,#8),$);\n"
                                  "#10=IFCDERIVEDPROFILEDEF(.AREA.,$,#9,$,$);\n"
                                  "#11=IFCCOMPOSITEPROFILEDEF(.AREA.,$,(#10,#10,#10,#4),$);\n"
                                  "#12=IFCDERIVEDPROFILEDEF(.AREA.,$,#11,$,$);\n"
                                  "#13=IFCDERIVEDPROFILEDEF(.AREA.,$,#10,$,$);\n"
                                  "#5=IFCEXTRUDEDAREASOLID(#12,$,#2,3.);\n"
                                  "#14=IFCEXTRUDEDAREASOLID(#13,$,#2,3.);\n") == 0);
    auto* nested = model.get<Ifc_Derived_Profile_Def>(12);
    BOOST_TEST_REQUIRE(nested != nullptr);
    nested->build_outline();
    BOOST_TEST_REQUIRE(nested->sub_profile_count() == 4);
    for (int i = 0; i < 3; ++i)
        BOOST_TEST(nested->sub_profile(i) == nullptr, "part " << i);
    BOOST_TEST_REQUIRE(nested->sub_profile(3) != nullptr);
    BOOST_TEST(nested->sub_profile(3)->sub_profile_count() == 1);
    auto& solid = built<Ifc_Extruded_Area_Solid>(model, 5);
    BOOST_TEST(triangle_count(solid.mesh()) == 12);
    BOOST_TEST(near(volume_of(solid.mesh()), 6.0));
    auto& twice = built<Ifc_Extruded_Area_Solid>(model, 14);
    BOOST_TEST(triangle_count(twice.mesh()) == 24);
    BOOST_TEST(edges_matched(twice.mesh()));
    BOOST_TEST(near(volume_of(twice.mesh()), 12.0));
}

// A rectangle into a circle, outlines of other point counts, is paired at the same shares of their
// lengths (it built nothing); an extrusion without an end profile still builds nothing.
BOOST_AUTO_TEST_CASE(tapered_profiles_of_different_point_counts_are_paired) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(rectangle + "#6=IFCCIRCLEPROFILEDEF(.AREA.,$,#3,1.);\n"
                                              "#7=IFCEXTRUDEDAREASOLIDTAPERED(#4,$,#2,3.,#6);\n"
                                              "#8=IFCEXTRUDEDAREASOLIDTAPERED(#4,$,#2,3.,$);\n") == 0);
    auto& paired = built<Ifc_Extruded_Area_Solid_Tapered>(model, 7);
    BOOST_TEST_REQUIRE(paired.mesh().face_count > 0u);
    BOOST_TEST(is_closed(paired.mesh()));
    // Between the prism of the rectangle and that of the circle.
    const double volume = volume_of(paired.mesh());
    BOOST_TEST(volume > 3 * 2.0);
    BOOST_TEST(volume < 3 * pi);
    BOOST_TEST(built<Ifc_Extruded_Area_Solid_Tapered>(model, 8).mesh().face_count == 0u);
}

BOOST_AUTO_TEST_CASE(revolved_solid_comes_back_from_the_cache_as_a_plain_item_with_its_mesh) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load("#1=IFCCARTESIANPOINT((1.5,0.));\n#2=IFCAXIS2PLACEMENT2D(#1,$);\n"
                                  "#3=IFCRECTANGLEPROFILEDEF(.AREA.,$,#2,1.,2.);\n"
                                  "#4=IFCCARTESIANPOINT((0.,0.,0.));\n#5=IFCDIRECTION((0.,1.,0.));\n"
                                  "#6=IFCAXIS1PLACEMENT(#4,#5);\n#7=IFCREVOLVEDAREASOLID(#3,$,#6,45.);\n"
                                  "#8=IFCCARTESIANPOINT((0.,0.,10.));\n#9=IFCPOLYLINE((#4,#8));\n"
                                  "#10=IFCSWEPTDISKSOLID(#9,1.,$,$,$);\n") == 0);
    for (uint32_t n : {7u, 10u}) {
        auto& solid = built<Ifc_Geometric_Representation_Item>(model, n);
        std::unique_ptr<Ifc_Node> copy(new_empty_entity(solid.type_code));
        BOOST_TEST_REQUIRE(copy != nullptr, "#" << n);
        BOOST_TEST(cache_round_trips(solid, *copy), "#" << n);
        auto* item = dynamic_cast<Ifc_Geometric_Representation_Item*>(copy.get());
        BOOST_TEST_REQUIRE(item != nullptr);
        BOOST_TEST(item->mesh().face_count == solid.mesh().face_count, "#" << n);
    }
}

// Tapered revolutions a quarter round about the profile's y axis, of profiles about (3, 0): the
// outlines are paired from matching starts, and outlines of other counts at the same shares of
// their lengths. Outlines of other counts built nothing; outlines starting at other corners twisted
// through the turn, the middle ring of a rectangle into itself narrowed to a point.
struct Tapered_Revolution_Row {
    const char* name;
    std::string end_profile; // #20, from #10 (a rectangle 1 by 2 about (3, 0)) and #11 (its placement)
    std::string same_as;     // a revolution whose volume it has, else empty
    double volume;           // else this volume, to 1 %
};
std::ostream& operator<<(std::ostream& os, const Tapered_Revolution_Row& row) {
    return os << row.name;
}

// The rectangle's corners about (3, 0), counter-clockwise from (2.5, -1), and its sides' middles.
const std::string rectangle_points = "#30=IFCCARTESIANPOINT((2.5,-1.));\n#31=IFCCARTESIANPOINT((3.5,-1.));\n"
                                     "#32=IFCCARTESIANPOINT((3.5,1.));\n#33=IFCCARTESIANPOINT((2.5,1.));\n"
                                     "#34=IFCCARTESIANPOINT((3.,-1.));\n#35=IFCCARTESIANPOINT((3.5,0.));\n"
                                     "#36=IFCCARTESIANPOINT((3.,1.));\n#37=IFCCARTESIANPOINT((2.5,0.));\n";

// Volume of the chorded quarter turn of an ellipse of semi-axes 0.5 and b(f) = 0.5 - 0.25 f about
// x = 3, f the share of the turn: its area 0.5 b(f) times the 72-gon's share of the ellipse, its
// centre's chord of 5 degrees, integrated over the turn.
double circle_to_ellipse_volume() {
    const double polygon = 72 / (2 * pi) * std::sin(2 * pi / 72);
    const double chord = std::sin(pi / 72) / (pi / 72);
    return polygon * chord * (pi / 2) * 3 * pi * 0.5 * (0.5 - 0.125);
}

const Tapered_Revolution_Row tapered_revolution_rows[] = {
    {"a rectangle into itself written from its opposite corner",
     rectangle_points +
         "#21=IFCPOLYLINE((#32,#33,#30,#31,#32));\n#20=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#21);\n",
     "#40=IFCREVOLVEDAREASOLID(#10,$,#6,90.);\n", 0},
    {"a rectangle into itself written with its sides' middles from another corner",
     rectangle_points + "#21=IFCPOLYLINE((#31,#35,#32,#36,#33,#37,#30,#34,#31));\n"
                        "#20=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#21);\n",
     "#40=IFCREVOLVEDAREASOLID(#10,$,#6,90.);\n", 0},
    {"a rectangle into a square written from another corner",
     "#30=IFCCARTESIANPOINT((2.75,-0.25));\n#31=IFCCARTESIANPOINT((3.25,-0.25));\n"
     "#32=IFCCARTESIANPOINT((3.25,0.25));\n#33=IFCCARTESIANPOINT((2.75,0.25));\n"
     "#21=IFCPOLYLINE((#33,#30,#31,#32,#33));\n#20=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#21);\n",
     "#41=IFCRECTANGLEPROFILEDEF(.AREA.,$,#11,0.5,0.5);\n#40=IFCREVOLVEDAREASOLIDTAPERED(#10,$,#6,90.,#41);"
     "\n",
     0},
    {"a circle into an ellipse", "#20=IFCELLIPSEPROFILEDEF(.AREA.,$,#11,0.5,0.25);\n", "", 0},
};

BOOST_DATA_TEST_CASE(a_tapered_revolution_pairs_its_outlines_from_matching_starts,
                     bdata::make(tapered_revolution_rows), row) {
    const Default_Globals defaults;
    const bool circle = row.end_profile.find("ELLIPSE") != std::string::npos;
    const std::string start = circle ? "#10=IFCCIRCLEPROFILEDEF(.AREA.,$,#11,0.5);\n"
                                     : "#10=IFCRECTANGLEPROFILEDEF(.AREA.,$,#11,1.,2.);\n";
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load("#1=IFCCARTESIANPOINT((3.,0.));\n#11=IFCAXIS2PLACEMENT2D(#1,$);\n" + start +
                                  "#4=IFCCARTESIANPOINT((0.,0.,0.));\n#5=IFCDIRECTION((0.,1.,0.));\n"
                                  "#6=IFCAXIS1PLACEMENT(#4,#5);\n" +
                                  row.end_profile + "#7=IFCREVOLVEDAREASOLIDTAPERED(#10,$,#6,90.,#20);\n" +
                                  row.same_as) == 0);
    auto& solid = built<Ifc_Revolved_Area_Solid_Tapered>(model, 7);
    BOOST_TEST_REQUIRE(solid.mesh().face_count > 0u);
    BOOST_TEST(is_closed(solid.mesh()));
    // The caps' tessellation may pass over points on a straight side, which the walls keep.
    if (std::string(row.name).find("middles") == std::string::npos) BOOST_TEST(edges_matched(solid.mesh()));
    const double volume = volume_of(solid.mesh());
    if (!row.same_as.empty()) {
        auto& same = built<Ifc_Revolved_Area_Solid>(model, 40);
        const double expected = volume_of(same.mesh());
        BOOST_TEST(std::fabs(volume - expected) <= 1e-9 * expected, volume << " against " << expected);
    } else {
        const double expected = circle_to_ellipse_volume();
        BOOST_TEST(std::fabs(volume - expected) <= 0.01 * expected, volume << " against " << expected);
    }
}

BOOST_AUTO_TEST_SUITE_END()
