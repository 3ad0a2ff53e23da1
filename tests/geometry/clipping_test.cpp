/*
 * Checks cutting a Solid by a plane, in place with clip_by_plane or into two solids with
 * clipped_copy, and the subtraction of half spaces. A plane with normal n and distance d keeps the
 * points where n . p + d >= 0, so (0, 0, 1) with -0.5 keeps z >= 0.5. The cases compare what stays
 * by volume, by lowest or highest z and by whether the cut is closed. Fake_Operand plays the
 * model's operand with settable answers; the last cases order polygon points and test turns.
 */
#include "geometry/solid.h"
#include "geometry/solid_clipping.h"
#include "geometry/solid_queries.h"
#include "solid_fixtures.h"

#include <boost/test/unit_test.hpp>

#include <cmath>

using OpenGL::Plane;
using OpenGL::Solid;
using OpenGL::Vector3d;
using OpenGL::Vector3f;
using namespace solid_fixtures;
namespace tt = boost::test_tools;

namespace {

// An empty solid gives DBL_MAX here and -DBL_MAX from max_z, so a result that vanished fails the
// comparison.
double min_z(const Solid& s) {
    double z = DBL_MAX;
    for (const OpenGL::Face* f : faces_of(s))
        z = std::min({z, f->p0.z, f->p1.z, f->p2.z});
    return z;
}

double max_z(const Solid& s) {
    double z = -DBL_MAX;
    for (const OpenGL::Face* f : faces_of(s))
        z = std::max({z, f->p0.z, f->p1.z, f->p2.z});
    return z;
}

// The normal is scaled to length 1 but d is not, so d must already fit the unit normal: 1, 1, 0
// with -sqrt(0.5) means x + y >= 1.
Plane plane_of(double nx, double ny, double nz, double d) {
    Vector3d n(nx, ny, nz);
    n.normalize();
    return Plane(Vector3f::from_double(n), d);
}

// An IFC half-space operand as the entity model would present it.
struct Fake_Operand : OpenGL::Half_Space_Operand {
    // With this code the operand is cut away by its base plane; with the other code tried below,
    // its mesh is subtracted.
    int code = half_space_solid_code;
    bool plane = true;
    bool agreement = true;
    Solid own_mesh;
    int builds = 0;
    OpenGL::Half_Space_Plane base;

    int type_code() const override { return code; }
    Solid& mesh() override { return own_mesh; }
    // Counts instead of building, which shows the way taken: 1 where a plane clips, 0 where the
    // mesh is subtracted.
    void build_mesh() override { ++builds; }
    bool base_plane(OpenGL::Half_Space_Plane& out) const override {
        out = base;
        return plane;
    }
    bool agreement_flag() const override { return agreement; }
};

// Rings run from the pole at +z to the one at -z. With n = 10, ring 5 has th = pi / 2 and lies at
// z = 0 up to rounding, where one of the planes below cuts.
void add_sphere(Solid& s, const Vector3d& c, double r, int n) {
    auto at = [&](int ring, int seg) {
        const double th = OpenGL::pi * ring / n, ph = OpenGL::pi * seg / n;
        return Vector3d(c.x + r * std::sin(th) * std::cos(ph), c.y + r * std::sin(th) * std::sin(ph),
                        c.z + r * std::cos(th));
    };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < 2 * n; ++j) {
            s.add_triangle(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            s.add_triangle(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    }
}

} // namespace

BOOST_AUTO_TEST_SUITE(clipping)

BOOST_AUTO_TEST_CASE(unit_cube_clipped_at_half_height_with_cap_is_a_closed_half_box) {
    Solid s;
    add_unit_cube(s);
    s.clip_by_plane(Plane(Vector3f(0, 0, 1), -0.5), true);
    BOOST_TEST(volume_of(s) == 0.5, tt::tolerance(1e-9));
    BOOST_TEST(!is_doubtful(s));
    BOOST_TEST(is_closed(s));
    BOOST_TEST(min_z(s) == 0.5, tt::tolerance(1e-12));
    // The cap lies at z = 0.5 and faces the removed side.
    int cap_faces = 0;
    for (const OpenGL::Face* f : faces_of(s)) {
        if (std::fabs(f->p0.z - 0.5) < 1e-12 && std::fabs(f->p1.z - 0.5) < 1e-12 &&
            std::fabs(f->p2.z - 0.5) < 1e-12) {
            ++cap_faces;
            BOOST_TEST(f->normal.z == -1.0f);
        }
    }
    BOOST_TEST(cap_faces > 0);
    // The clipped solid holds no edges, so the next case computes them before it reads them.
    BOOST_TEST(s.edges.empty());
}

BOOST_AUTO_TEST_CASE(clipped_half_box_has_the_twelve_edges_and_eight_corners_of_a_box) {
    Solid s;
    add_unit_cube(s);
    s.clip_by_plane(Plane(Vector3f(0, 0, 1), -0.5), true);
    s.compute_edges(0);
    s.get_edges();
    // Two points per edge, 24 for 12 edges. More would mean that inner sides of triangles, such as
    // diagonals of the cap, were taken for edges.
    BOOST_TEST(s.edges.size() == 24u);
    const auto corners = OpenGL::corner_points_of_edges(s.edges);
    BOOST_TEST(corners.size() == 8u);
    for (const Vector3d& c : corners)
        BOOST_TEST((c.z == 0.5 || c.z == 1.0));
}

BOOST_AUTO_TEST_CASE(clip_without_cap_leaves_the_cut_open) {
    Solid s;
    add_unit_cube(s);
    s.clip_by_plane(Plane(Vector3f(0, 0, 1), -0.5), false);
    BOOST_TEST(is_doubtful(s));
    BOOST_TEST(!is_closed(s));
    BOOST_TEST(min_z(s) == 0.5, tt::tolerance(1e-12));
}

struct Clip_Row {
    const char* name;
    Plane plane;
    double volume;
};
std::ostream& operator<<(std::ostream& os, const Clip_Row& r) {
    return os << r.name;
}
// In row order the planes keep x + y >= 1, x + y + z >= 1 (a corner tetrahedron of 1/6 goes), y +
// z <= 1, and z >= 0.55 - 0.2 x - 0.1 y. The last height averages 0.4 over the cube and runs from
// 0.25 to 0.55, so 0.6 stays and no vertex is touched.
const Clip_Row clip_rows[] = {
    {"through two opposite vertical edges", plane_of(1, 1, 0, -std::sqrt(0.5)), 0.5},
    {"through three corners", plane_of(1, 1, 1, -1 / std::sqrt(3.0)), 5.0 / 6},
    {"along a face diagonal plane, kept side down", plane_of(0, -1, -1, std::sqrt(0.5)), 0.5},
    {"tilted through no vertex", plane_of(0.2, 0.1, 1, -0.55 / std::sqrt(1.05)), 0.6},
};

BOOST_DATA_TEST_CASE(clip_through_vertices_and_edges_is_closed, boost::unit_test::data::make(clip_rows),
                     row) {
    Solid s;
    add_unit_cube(s);
    s.clip_by_plane(row.plane, true);
    BOOST_TEST(volume_of(s) == row.volume, tt::tolerance(1e-6));
    int open = 0;
    BOOST_TEST(is_closed(s, &open));
    BOOST_TEST(open == 0);
    for (const OpenGL::Face* f : faces_of(s)) {
        // Corners made by the cut lie on the plane itself; the slack covers rounding, as the
        // normal is held in float.
        for (const Vector3d* p : {&f->p0, &f->p1, &f->p2})
            BOOST_TEST(OpenGL::plane_distance(row.plane, *p) > -1e-6);
    }
}

BOOST_AUTO_TEST_CASE(plane_below_the_cube_keeps_everything_without_cap) {
    Solid s;
    add_unit_cube(s);
    // The kept side is z >= -1, so nothing is cut; a needless cap would show as more than 12
    // faces.
    s.clip_by_plane(Plane(Vector3f(0, 0, 1), 1), true);
    BOOST_TEST(s.face_count == 12u);
    BOOST_TEST(volume_of(s) == 1.0, tt::tolerance(1e-12));
}

BOOST_AUTO_TEST_CASE(face_in_the_plane_stays_on_the_kept_side_only) {
    Solid kept;
    add_unit_cube(kept);
    // Keeps z <= 1. The top face lies in the plane and already closes the solid; a cap added over
    // it would raise the count.
    kept.clip_by_plane(Plane(Vector3f(0, 0, -1), 1), true);
    BOOST_TEST(kept.face_count == 12u);
    BOOST_TEST(max_z(kept) == 1.0);
    Solid gone;
    add_unit_cube(gone);
    // Turned round, the plane keeps z >= 1, where just the top face touches; that face goes too,
    // so no flat sheet is left.
    gone.clip_by_plane(Plane(Vector3f(0, 0, 1), -1), true);
    BOOST_TEST(gone.face_count == 0u);
}

BOOST_AUTO_TEST_CASE(degenerate_planes_and_empty_solids_change_nothing) {
    Solid s;
    add_unit_cube(s);
    // A normal only about 0.087 long is taken as no plane, and the solid stays whole.
    s.clip_by_plane(Plane(Vector3f(0.05f, 0.05f, 0.05f), -0.5), true);
    BOOST_TEST(s.face_count == 12u);
    Solid empty;
    empty.clip_by_plane(Plane(Vector3f(0, 0, 1), -0.5), true);
    BOOST_TEST(empty.face_count == 0u);
}

BOOST_AUTO_TEST_CASE(clipped_copy_gives_two_closed_oriented_halves) {
    Solid src, front, back;
    add_unit_cube(src);
    // front gets the side where n . p + d is positive and back the other; src keeps its 12 faces.
    Solid::clipped_copy(src, Plane(Vector3f(0, 0, 1), -0.5), front, back);
    BOOST_TEST(src.face_count == 12u);
    BOOST_TEST(volume_of(front) == 0.5, tt::tolerance(1e-9));
    BOOST_TEST(volume_of(back) == 0.5, tt::tolerance(1e-9));
    BOOST_TEST(front.oriented == 1);
    BOOST_TEST(back.oriented == 1);
    BOOST_TEST(is_closed(front));
    BOOST_TEST(is_closed(back));
    BOOST_TEST(min_z(front) == 0.5, tt::tolerance(1e-12));
    BOOST_TEST(max_z(back) == 0.5, tt::tolerance(1e-12));
}

BOOST_AUTO_TEST_CASE(curved_mesh_halves_are_closed_and_add_up) {
    // The plane runs through a ring of vertices (z = 0) and, tilted, through none.
    for (const Plane& plane : {Plane(Vector3f(0, 0, 1), 0), plane_of(0.3, 0.2, 1, -0.25)}) {
        Solid sphere, front, back;
        add_sphere(sphere, {0, 0, 0}, 1, 10);
        const double whole = volume_of(sphere);
        Solid::clipped_copy(sphere, plane, front, back);
        BOOST_TEST(is_closed(front));
        BOOST_TEST(is_closed(back));
        // Both caps lie in the same cut, so the halves must add up to the mesh's own volume, which
        // is a little less than that of a true sphere.
        BOOST_TEST(volume_of(front) + volume_of(back) == whole, tt::tolerance(1e-6));
    }
}

BOOST_AUTO_TEST_CASE(clipped_copy_of_an_open_mesh_leaves_both_cuts_open) {
    Solid src, front, back;
    add_unit_cube(src);
    src.clip_by_plane(Plane(Vector3f(0, 0, 1), -0.25), false); // open at z = 0.25
    // The source is now a box from z = 0.25 to 1 without a bottom. The part above 0.5 lacks only
    // its cut face, yet it gets no cap because the source was open.
    Solid::clipped_copy(src, Plane(Vector3f(0, 0, 1), -0.5), front, back);
    BOOST_TEST(!is_closed(front));
    BOOST_TEST(max_z(back) == 0.5, tt::tolerance(1e-12));
}

BOOST_AUTO_TEST_CASE(half_space_keeps_the_side_away_from_its_material) {
    for (bool agreement : {true, false}) {
        Solid s;
        add_box(s, {-1, -1, -1}, {1, 1, 1});
        // No axis is set here, and the cut runs across z. With the flag true the material lies
        // below the plane and goes, leaving z >= 0; with false the upper half goes. Either way 4
        // of 8 stays.
        Fake_Operand op;
        op.agreement = agreement;
        op.base.has_location = true;
        op.base.location = Vector3d(0, 0, 0);
        OpenGL::subtract_half_space(s, op);
        BOOST_TEST(op.builds == 1);
        BOOST_TEST(volume_of(s) == 4.0, tt::tolerance(1e-9));
        BOOST_TEST(is_closed(s));
        if (agreement) {
            BOOST_TEST(min_z(s) == 0.0, tt::tolerance(1e-12));
        } else {
            BOOST_TEST(max_z(s) == 0.0, tt::tolerance(1e-12));
        }
    }
}

BOOST_AUTO_TEST_CASE(half_space_axis_is_normalised_and_location_used) {
    Solid s;
    add_box(s, {-1, -1, -1}, {1, 1, 1});
    Fake_Operand op;
    op.base.has_axis = true;
    // An axis of length 5 must be scaled before the plane's distance is worked out; the cut is at
    // z = 0.5 and 2 * 2 * 0.5 = 2 stays.
    op.base.axis = Vector3d(0, 0, 5);
    op.base.has_location = true;
    op.base.location = Vector3d(0, 0, 0.5);
    OpenGL::subtract_half_space(s, op);
    BOOST_TEST(volume_of(s) == 2.0, tt::tolerance(1e-9));
}

// A block 1 by 2 by 3 with its corner at (out, out, 0), clipped by a half space whose plane runs
// through (out, out + 1, 1.5) at 45 degrees to the block's sides: half of it stays. 1E5 m out the
// plane's distance, taken with its double normal, put the plane 1.2 mm off its point for the
// float normal the clip uses, and the block kept 0.1 % less than half its volume (1.2 % less 1E6 m
// out).
BOOST_AUTO_TEST_CASE(slanted_half_space_far_out_passes_through_its_point) {
    for (const double out : {0.0, 1e5, 1e6}) {
        Solid s;
        add_box(s, {out, out, 0}, {out + 1, out + 2, 3});
        Fake_Operand op;
        op.agreement = true;
        op.base.has_axis = true;
        op.base.axis = Vector3d(0, 1, 1);
        op.base.has_location = true;
        // This point is the middle of the block in y and z, so the plane leaves 3 of 1 * 2 * 3 = 6
        // for each value of out.
        op.base.location = Vector3d(out, out + 1, 1.5);
        OpenGL::subtract_half_space(s, op);
        BOOST_TEST(volume_of(s) == 3.0, tt::tolerance(1e-6));
        BOOST_TEST(is_closed(s));
    }
}

BOOST_AUTO_TEST_CASE(half_space_of_another_kind_is_a_boolean_difference) {
    Solid s;
    add_box(s, {0, 0, 0}, {2, 2, 2});
    Fake_Operand op;
    op.code = 57; // a boxed half space, say: its mesh is subtracted
    add_box(op.own_mesh, {0.5, 0.5, 0.5}, {1.5, 1.5, 1.5});
    OpenGL::subtract_half_space(s, op);
    // build_mesh is not called: own_mesh, filled above, is subtracted as it stands, and 8 - 1 = 7
    // stays.
    BOOST_TEST(op.builds == 0);
    BOOST_TEST(volume_of(s) == 7.0, tt::tolerance(1e-9));
}

BOOST_AUTO_TEST_CASE(half_space_without_a_plane_subtracts_nothing) {
    Solid s;
    add_unit_cube(s);
    Fake_Operand op;
    op.plane = false;
    OpenGL::subtract_half_space(s, op);
    BOOST_TEST(s.face_count == 12u);
}

struct Order_Row {
    const char* name;
    std::vector<Vector3d> in;
    std::vector<Vector3d> out;
};
std::ostream& operator<<(std::ostream& os, const Order_Row& r) {
    return os << r.name;
}
// Seen from +z the first row comes out counter-clockwise, but the rows with a straight run and
// with a repeated point come out clockwise. Repeated points are not merged.
const Order_Row order_rows[] = {
    {"square corners",
     {{1, 1, 0}, {-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}},
     {{1, 1, 0}, {-1, 1, 0}, {-1, -1, 0}, {1, -1, 0}}},
    {"collinear points reverse the order once",
     {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}},
     {{2, 0, 0}, {1, 0, 0}, {0, 0, 0}, {1, 1, 0}}},
    {"a point listed twice occurs twice",
     {{1, 1, 0}, {-1, 1, 0}, {-1, -1, 0}, {1, -1, 0}, {1, 1, 0}},
     {{1, -1, 0}, {-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, 1, 0}}},
    {"nothing", {}, {}},
};

BOOST_DATA_TEST_CASE(polygon_points_are_ordered_about_the_normal, boost::unit_test::data::make(order_rows),
                     row) {
    std::vector<Vector3d> points = row.in;
    OpenGL::order_polygon_points(points, Vector3f(0, 0, 1));
    // Stops on a wrong count, as the loop could otherwise read past the end of row.out.
    BOOST_REQUIRE(points.size() == row.out.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        BOOST_TEST((points[i] == row.out[i]), "point " << i);
}

BOOST_AUTO_TEST_CASE(corrupt_polygon_points_do_not_break_the_ordering) {
    // Ordering comparisons with a NaN are false, so it has no proper place in the order; the case
    // asks just that the call returns and adds no points.
    std::vector<Vector3d> points = {{1, 1, 0}, {-1, -1, 0}, {std::nan(""), 0, 0}, {1, -1, 0}, {-1, 1, 0}};
    OpenGL::order_polygon_points(points, Vector3f(0, 0, 1));
    BOOST_TEST(points.size() <= 5u);
}

BOOST_AUTO_TEST_CASE(left_turn_is_strict) {
    BOOST_TEST(OpenGL::is_left_turn({0, 0, 0}, {1, 0, 0}, {1, 1, 0}));
    BOOST_TEST(!OpenGL::is_left_turn({0, 0, 0}, {1, 0, 0}, {1, -1, 0}));
    // Three points in a line have cross product 0, which counts as no turn.
    BOOST_TEST(!OpenGL::is_left_turn({0, 0, 0}, {1, 0, 0}, {2, 0, 0}));
}

BOOST_AUTO_TEST_SUITE_END()
