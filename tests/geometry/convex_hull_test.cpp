// The corners a placed mesh's box needs: the hull's corners and the points on its surface, never
// a point that could bound the set in some direction left out.
#include "geometry/convex_hull.h"
#include "geometry/math_types.h"
#include "geometry/mesh_corners.h"
#include "geometry/packed_faces.h"
#include "geometry/solid.h"
#include "mesh_fixtures.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <thread>
#include <vector>

using OpenGL::Vector3d;
namespace bdata = boost::unit_test::data;

namespace {

// n^3 points of a lattice filling the cube [0, n-1]^3, moved to origin.
std::vector<Vector3d> lattice(int n, const Vector3d& origin) {
    std::vector<Vector3d> out;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k)
                out.emplace_back(origin.x + i, origin.y + j, origin.z + k);
    return out;
}

// Points on and inside a sphere of the radius around the centre, most of them inside.
std::vector<Vector3d> ball(std::size_t count, double radius, const Vector3d& centre, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> normal(0, 1);
    std::uniform_real_distribution<double> uniform(0, 1);
    std::vector<Vector3d> out;
    for (std::size_t i = 0; i < count; ++i) {
        Vector3d d(normal(random), normal(random), normal(random));
        d.normalize();
        const double r = i % 5 == 0 ? radius : radius * std::cbrt(uniform(random));
        out.emplace_back(centre.x + r * d.x, centre.y + r * d.y, centre.z + r * d.z);
    }
    return out;
}

// The box of the points under a rotation about a tilted axis and a translation, in the order of
// terms that the placed boxes use.
OpenGL::BoundingBox placed_box(const std::vector<Vector3d>& points, double angle, const Vector3d& shift) {
    OpenGL::Matrix m;
    m.translate(shift.x, shift.y, shift.z);
    m.rotate_degrees(angle, 0.3, -0.5, 0.8);
    m.scale(0.001, 0.001, 0.001);
    OpenGL::BoundingBox box;
    for (const Vector3d& p : points)
        box.include(Vector3d(m.m[0] * p.x + m.m[4] * p.y + m.m[8] * p.z + m.m[12],
                             m.m[1] * p.x + m.m[5] * p.y + m.m[9] * p.z + m.m[13],
                             m.m[2] * p.x + m.m[6] * p.y + m.m[10] * p.z + m.m[14]));
    return box;
}

struct Point_Set {
    const char* name;
    std::vector<Vector3d> (*make)();
};

std::ostream& operator<<(std::ostream& out, const Point_Set& set) {
    return out << set.name;
}

const Point_Set point_sets[] = {
    {"lattice",
     [] {
         return lattice(6, {0, 0, 0});
     }},
    {"lattice far from the origin",
     [] {
         return lattice(6, {4.5e5, -2.25e6, 120});
     }},
    {"ball",
     [] {
         return ball(4000, 150, {0, 0, 0}, 7);
     }},
    {"ball in millimetres far away",
     [] {
         return ball(3000, 800, {6.1e6, 2.4e5, 35}, 11);
     }},
    {"fine sphere over a grid of boxes",
     [] {
         // Every point of the sphere is a corner of the hull, as in a rounded furniture body; the
         // boxes' corners lie in a few shared planes below it.
         std::vector<Vector3d> out;
         for (int ring = 1; ring < 40; ++ring)
             for (int segment = 0; segment < 48; ++segment) {
                 const double a = OpenGL::pi * ring / 40 - OpenGL::pi / 2, b = 2 * OpenGL::pi * segment / 48;
                 out.emplace_back(0.3 + 0.35 * std::cos(a) * std::cos(b), 0.3 + 0.3 * std::cos(a) * std::sin(b),
                                  0.6 + 0.25 * std::sin(a));
             }
         for (int box = 0; box < 36; ++box)
             for (int k = 0; k < 8; ++k)
                 out.emplace_back(0.1 * (box % 6) + (k & 1 ? 0.04 : 0), 0.1 * (box / 6) + (k & 2 ? 0.04 : 0),
                                  k & 4 ? 0.3 : 0);
         return out;
     }},
    {"thin slab",
     [] {
         std::vector<Vector3d> out = ball(2000, 10, {0, 0, 0}, 3);
         for (Vector3d& p : out)
             p.z *= 1e-3;
         return out;
     }},
};

// Placements that only move a gathered mesh: its copied corners' box moved stands for the box of
// its moved corners, which must be the faces' box to the byte, signs of zeros and all, also where
// a move rounds, leaves an axis in place around or at zero, or carries a coordinate past the
// largest finite value.
struct Moved_Box_Case {
    const char* name;
    Vector3d centre;
    double radius;
    std::array<double, 3> move;
    // Corners more on z = -0, lowest of all where the ball lies above zero, highest where it lies
    // below: moved by +0 they give +0.
    bool zero_floor = false;
};

std::ostream& operator<<(std::ostream& out, const Moved_Box_Case& c) {
    return out << c.name;
}

const Moved_Box_Case moved_box_cases[] = {
    {"moved on every axis", {1, -3, 0.5}, 2, {0.37, -1.3, 2.01}},
    {"a move that rounds every corner", {1e6 + 0.1, -7.3e5, 3.3}, 0.7, {1e-9, 3.1e-11, -2.2e-10}},
    {"no move along z, corners around zero", {5, 5, 0}, 1, {4, -4, 0}},
    {"no move at all, corners around zero", {0, 0, 0}, 1, {0, 0, 0}},
    {"negative zero moves", {0.25, -2, 7}, 0.5, {-0.0, -0.0, -0.0}},
    {"no move, corners on one side of zero", {3, -3, 9}, 1, {0, 0, 0}},
    {"moved past the largest finite value", {1.7e308, 0, 0}, 1e300, {1e308, 1, 1}},
    {"no move, corners down to negative zero", {2, 2, 1.5}, 1, {0, 0, 0}, true},
    {"moved, corners down to negative zero", {2, 2, 1.5}, 1, {0.5, 0.5, 0.125}, true},
    {"no move, corners down to negative zero, the other terms' zeros negative", {-2, -2, 1.5}, 1, {0, 0, 0}, true},
    {"no move, corners up to negative zero", {1, -1, -1.5}, 1, {0, 0, 0}, true},
    {"moved by -0 along z only, corners down to negative zero", {2, 2, 1.5}, 1, {0.5, 0.5, -0.0}, true},
};

// A case's mesh: a ball of triangles, with a floor of -0 heights where the case asks for one.
void add_moved_box_mesh(OpenGL::Solid& mesh, const Moved_Box_Case& c) {
    std::vector<Vector3d> points = ball(300, c.radius, c.centre, 5);
    if (c.zero_floor) {
        points.push_back(Vector3d(c.centre.x, c.centre.y, -0.0));
        points.push_back(Vector3d(c.centre.x + 0.5, c.centre.y, -0.0));
        points.push_back(Vector3d(c.centre.x, c.centre.y + 0.5, -0.0));
    }
    for (std::size_t k = 0; k + 2 < points.size(); k += 3)
        fixtures::add_tri(mesh, points[k], points[k + 1], points[k + 2]);
}

} // namespace

BOOST_AUTO_TEST_SUITE(convex_hull)

BOOST_DATA_TEST_CASE(placed_boxes_of_the_candidates_are_those_of_all_points_to_the_bit,
                     bdata::make(point_sets), set) {
    const std::vector<Vector3d> points = set.make();
    const std::vector<Vector3d> kept = OpenGL::hull_candidates(points);
    BOOST_TEST(kept.size() < points.size());
    int placements = 0;
    for (double angle = 0; angle < 360; angle += 7.5) {
        const Vector3d shift(1234.5, -87.25, 3.0);
        const OpenGL::BoundingBox all = placed_box(points, angle, shift);
        const OpenGL::BoundingBox few = placed_box(kept, angle, shift);
        BOOST_TEST(std::memcmp(&all, &few, sizeof all) == 0, "at " << angle << " degrees");
        ++placements;
    }
    BOOST_TEST(placements == 48);
}

BOOST_AUTO_TEST_CASE(a_lattice_keeps_its_surface_and_drops_its_inside) {
    const std::vector<Vector3d> points = lattice(5, {0, 0, 0});
    const std::vector<Vector3d> kept = OpenGL::hull_candidates(points);
    // 125 points, 27 of them strictly inside.
    BOOST_TEST(kept.size() == 98u);
    for (const Vector3d& p : kept) {
        const bool on_surface = p.x == 0 || p.x == 4 || p.y == 0 || p.y == 4 || p.z == 0 || p.z == 4;
        BOOST_TEST(on_surface);
    }
}

BOOST_AUTO_TEST_CASE(a_ball_keeps_the_points_of_its_sphere_only) {
    const std::vector<Vector3d> points = ball(5000, 1, {0, 0, 0}, 5);
    const std::vector<Vector3d> kept = OpenGL::hull_candidates(points);
    BOOST_TEST_REQUIRE(!kept.empty());
    // Every fifth point lies on the sphere; the others that the hull keeps lie just below it.
    BOOST_TEST(kept.size() < 1100u);
    for (const Vector3d& p : kept)
        BOOST_TEST(std::sqrt(p.dot(p)) > 0.95);
}

struct Whole_Set {
    const char* name;
    std::vector<Vector3d> points;
};

std::ostream& operator<<(std::ostream& out, const Whole_Set& set) {
    return out << set.name;
}

const Whole_Set whole_sets[] = {
    {"fewer than sixteen points", lattice(2, {0, 0, 0})},
    {"a flat set",
     [] {
         std::vector<Vector3d> out;
         for (int i = 0; i < 10; ++i)
             for (int j = 0; j < 10; ++j)
                 out.emplace_back(i, j * j, 2.5);
         return out;
     }()},
    {"points on a line",
     [] {
         std::vector<Vector3d> out;
         for (int i = 0; i < 40; ++i)
             out.emplace_back(i, 2 * i, -i);
         return out;
     }()},
};

BOOST_DATA_TEST_CASE(sets_without_volume_come_back_whole, bdata::make(whole_sets), set) {
    BOOST_TEST(OpenGL::hull_candidates(set.points).size() == set.points.size());
}

// A mesh's corners without the hull: every distinct value once, by its bits (0 and -0 apart, a
// corner that is not a number kept), in bitwise order, also when the mesh counts fewer faces than
// it holds.
BOOST_AUTO_TEST_CASE(mesh_corners_are_the_distinct_corners_in_bitwise_order) {
    for (const bool undercounted : {false, true}) {
        OpenGL::Solid mesh;
        std::mt19937 random(7);
        std::uniform_int_distribution<int> pick(0, 5);
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const auto corner = [&] {
            const double values[6] = {0.0, -0.0, 1.5, -2.25, 1e300, nan};
            return Vector3d(values[pick(random)], values[pick(random)], values[pick(random)]);
        };
        for (int f = 0; f < 300; ++f)
            fixtures::add_tri(mesh, corner(), corner(), corner());
        if (undercounted) mesh.face_count = 2;
        using Bits = std::array<std::uint64_t, 3>;
        const auto bits = [](const Vector3d& v) {
            Bits b;
            std::memcpy(&b[0], &v.x, 8);
            std::memcpy(&b[1], &v.y, 8);
            std::memcpy(&b[2], &v.z, 8);
            return b;
        };
        std::vector<Bits> expected;
        for (const OpenGL::Face* f = mesh.first_face; f != nullptr; f = f->next)
            for (const Vector3d* p : {&f->p0, &f->p1, &f->p2})
                expected.push_back(bits(*p));
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        std::vector<Bits> got;
        for (const Vector3d& p : OpenGL::Mesh_Corners::candidates(mesh, false))
            got.push_back(bits(p));
        BOOST_TEST(expected.size() > 100u);
        BOOST_TEST((got == expected), (undercounted ? "undercounted" : "counted"));
        mesh.face_count = 300;
    }
}

// The gathered corners are addresses of the mesh's own face corners, one for each value the hull
// keeps, and a placed box reads the same from them as from their copies and from the faces.
BOOST_AUTO_TEST_CASE(gathered_corners_point_into_the_faces_and_copied_give_the_same_boxes) {
    OpenGL::Solid mesh;
    const std::vector<Vector3d> points = ball(600, 2, {1, -3, 0.5}, 11);
    for (std::size_t k = 0; k + 2 < points.size(); k += 3)
        fixtures::add_tri(mesh, points[k], points[k + 1], points[k + 2]);
    const std::vector<const Vector3d*> at = OpenGL::Mesh_Corners::candidate_corners(mesh, true);
    const std::vector<Vector3d> values = OpenGL::Mesh_Corners::candidates(mesh, true);
    BOOST_TEST_REQUIRE(!at.empty());
    BOOST_TEST(at.size() < points.size());
    BOOST_TEST_REQUIRE(at.size() == values.size());
    for (std::size_t k = 0; k < at.size(); ++k) {
        bool in_faces = false;
        for (const OpenGL::Face* f = mesh.first_face; f != nullptr && !in_faces; f = f->next)
            in_faces = at[k] == &f->p0 || at[k] == &f->p1 || at[k] == &f->p2;
        BOOST_TEST(in_faces, "corner " << k);
        BOOST_TEST(std::memcmp(at[k], &values[k], sizeof(Vector3d)) == 0, "corner " << k);
    }
    OpenGL::Mesh_Corners gathered;
    gathered.gather(mesh, true);
    BOOST_TEST_REQUIRE(gathered.mesh_count() == 1u);
    OpenGL::Matrix matrix;
    matrix.translate(0.37, -1.3, 2.01);
    matrix.rotate(0.29, 0.3, 0.7, 1.0);
    Vector3d from_faces_min, from_faces_max, from_at_min, from_at_max, copied_min, copied_max;
    BOOST_TEST(mesh.transformed_bounds(matrix, from_faces_min, from_faces_max));
    BOOST_TEST(gathered.transformed_bounds(mesh, matrix, from_at_min, from_at_max));
    gathered.copy_values(0);
    gathered.copy_values(0);
    BOOST_TEST(gathered.transformed_bounds(mesh, matrix, copied_min, copied_max));
    for (const Vector3d* p : {&from_at_min, &from_at_max, &copied_min, &copied_max}) {
        const Vector3d& faces = p == &from_at_min || p == &copied_min ? from_faces_min : from_faces_max;
        BOOST_TEST(std::memcmp(p, &faces, sizeof(Vector3d)) == 0);
    }
}

BOOST_DATA_TEST_CASE(a_moved_meshs_box_from_its_copied_corners_is_the_faces_box, bdata::make(moved_box_cases), c) {
    OpenGL::Solid mesh;
    add_moved_box_mesh(mesh, c);
    OpenGL::Mesh_Corners gathered;
    gathered.gather(mesh, true);
    gathered.copy_values(0);
    OpenGL::Matrix matrix;
    matrix.m[12] = c.move[0];
    matrix.m[13] = c.move[1];
    matrix.m[14] = c.move[2];
    Vector3d faces_min, faces_max, copied_min, copied_max;
    BOOST_TEST(mesh.transformed_bounds(matrix, faces_min, faces_max));
    BOOST_TEST(gathered.transformed_bounds(mesh, matrix, copied_min, copied_max));
    BOOST_TEST(std::memcmp(&copied_min, &faces_min, sizeof(Vector3d)) == 0);
    BOOST_TEST(std::memcmp(&copied_max, &faces_max, sizeof(Vector3d)) == 0);
}

// A mesh whose hull is left for later answers every placement as the mesh gathered with its hull
// and copied does, and as its faces do, to the byte: a placement that only moves it from its
// corners' box without a hull, a placement that turns or scales it from the hull then made, once,
// also when eight threads ask at once.
BOOST_DATA_TEST_CASE(a_mesh_whose_hull_is_left_for_later_boxes_as_one_gathered_with_it,
                     bdata::make(moved_box_cases), c) {
    OpenGL::Solid mesh;
    add_moved_box_mesh(mesh, c);
    OpenGL::Mesh_Corners gathered, later;
    gathered.gather(mesh, true);
    gathered.copy_values(0);
    later.add_hull_later(mesh, OpenGL::Mesh_Corners::corners_box(mesh));
    later.copy_values(0);
    const auto same_box = [&](const OpenGL::Matrix& matrix, const char* what) {
        Vector3d faces_min, faces_max, gathered_min, gathered_max, later_min, later_max;
        BOOST_TEST(mesh.transformed_bounds(matrix, faces_min, faces_max));
        BOOST_TEST(gathered.transformed_bounds(mesh, matrix, gathered_min, gathered_max));
        BOOST_TEST(later.transformed_bounds(mesh, matrix, later_min, later_max));
        BOOST_TEST(std::memcmp(&later_min, &gathered_min, sizeof(Vector3d)) == 0, what);
        BOOST_TEST(std::memcmp(&later_max, &gathered_max, sizeof(Vector3d)) == 0, what);
        BOOST_TEST(std::memcmp(&later_min, &faces_min, sizeof(Vector3d)) == 0, what);
        BOOST_TEST(std::memcmp(&later_max, &faces_max, sizeof(Vector3d)) == 0, what);
    };
    OpenGL::Matrix moved;
    moved.m[12] = c.move[0];
    moved.m[13] = c.move[1];
    moved.m[14] = c.move[2];
    same_box(moved, "moved");
    // A move is answered from the corners' box alone but where a coordinate moved by -0 keeps the
    // sign of its zero from the other terms, or a corner moves past the largest finite value.
    const OpenGL::Mesh_Corners::Corners_Box corners = OpenGL::Mesh_Corners::corners_box(mesh);
    bool from_the_box = std::isfinite(c.centre.x + c.radius + c.move[0]);
    const double lows[3] = {corners.low.x, corners.low.y, corners.low.z};
    const double highs[3] = {corners.high.x, corners.high.y, corners.high.z};
    for (int a = 0; a < 3; ++a)
        if (c.move[a] == 0 && std::signbit(c.move[a]) && (lows[a] == 0 || highs[a] == 0)) from_the_box = false;
    BOOST_TEST(later.later_hulls_made() == (from_the_box ? 0u : 1u));
    OpenGL::Matrix turned = moved;
    turned.rotate(0.29, 0.3, 0.7, 1.0);
    OpenGL::Matrix scaled = moved;
    scaled.scale(0.001, 0.001, 0.001);
    std::vector<std::thread> threads;
    std::vector<std::array<Vector3d, 2>> boxes(8);
    for (std::size_t t = 0; t < boxes.size(); ++t)
        threads.emplace_back(
            [&, t] { later.transformed_bounds(mesh, t % 2 ? turned : scaled, boxes[t][0], boxes[t][1]); });
    for (std::thread& t : threads)
        t.join();
    BOOST_TEST(later.later_hulls_made() == 1u);
    same_box(turned, "turned");
    same_box(scaled, "scaled");
    for (std::size_t t = 0; t < boxes.size(); ++t) {
        Vector3d lo, hi;
        gathered.transformed_bounds(mesh, t % 2 ? turned : scaled, lo, hi);
        BOOST_TEST(std::memcmp(&boxes[t][0], &lo, sizeof lo) == 0, "thread " << t);
        BOOST_TEST(std::memcmp(&boxes[t][1], &hi, sizeof hi) == 0, "thread " << t);
    }
    same_box(moved, "moved after the hull");
    BOOST_TEST(later.later_hulls_made() == 1u);
}

// A mesh whose faces are held packed (its list empty) answers from the packed faces as the same
// mesh with its list does, to the byte: its corners, its corners' box, the box of its faces and,
// with its hull left for later, every placement's box, the hull made once from the packed faces.
BOOST_DATA_TEST_CASE(a_mesh_held_packed_boxes_as_its_face_list_does, bdata::make(moved_box_cases), c) {
    OpenGL::Solid mesh;
    add_moved_box_mesh(mesh, c);
    const OpenGL::Packed_Faces::Owner packed = OpenGL::Packed_Faces::pack(mesh);
    BOOST_TEST_REQUIRE(packed->face_count() == mesh.face_count);
    OpenGL::Solid held; // as a mesh whose faces were packed keeps it: no list
    BOOST_TEST_REQUIRE(held.first_face == nullptr);
    for (const bool hull : {false, true}) {
        const std::vector<Vector3d> listed = OpenGL::Mesh_Corners::candidates(mesh, hull);
        const std::vector<Vector3d> read = OpenGL::Mesh_Corners::candidates(held, hull, packed.get());
        BOOST_TEST_REQUIRE(read.size() == listed.size(), "hull " << hull);
        BOOST_TEST(std::memcmp(read.data(), listed.data(), read.size() * sizeof(Vector3d)) == 0,
                   "hull " << hull);
    }
    const OpenGL::Mesh_Corners::Corners_Box listed_box = OpenGL::Mesh_Corners::corners_box(mesh);
    const OpenGL::Mesh_Corners::Corners_Box packed_box =
        OpenGL::Mesh_Corners::corners_box(held, packed.get());
    BOOST_TEST(std::memcmp(&listed_box.low, &packed_box.low, sizeof(Vector3d)) == 0);
    BOOST_TEST(std::memcmp(&listed_box.high, &packed_box.high, sizeof(Vector3d)) == 0);
    BOOST_TEST(listed_box.finite == packed_box.finite);
    BOOST_TEST(listed_box.any == packed_box.any);
    OpenGL::Mesh_Corners listed_later, packed_later;
    listed_later.add_hull_later(mesh, listed_box);
    packed_later.add_hull_later(held, packed_box);
    OpenGL::Matrix moved;
    moved.m[12] = c.move[0];
    moved.m[13] = c.move[1];
    moved.m[14] = c.move[2];
    OpenGL::Matrix turned = moved;
    turned.rotate(0.29, 0.3, 0.7, 1.0);
    OpenGL::Matrix scaled = moved;
    scaled.scale(0.001, 0.001, 0.001);
    for (const auto& [matrix, what] : {std::pair{moved, "moved"}, {turned, "turned"}, {scaled, "scaled"}}) {
        Vector3d faces_min, faces_max, read_min, read_max, listed_min, listed_max, later_min, later_max;
        BOOST_TEST(mesh.transformed_bounds(matrix, faces_min, faces_max));
        BOOST_TEST(
            OpenGL::Mesh_Corners::faces_transformed_bounds(held, packed.get(), matrix, read_min, read_max));
        BOOST_TEST(std::memcmp(&read_min, &faces_min, sizeof(Vector3d)) == 0, what);
        BOOST_TEST(std::memcmp(&read_max, &faces_max, sizeof(Vector3d)) == 0, what);
        BOOST_TEST(listed_later.transformed_bounds(mesh, matrix, listed_min, listed_max));
        BOOST_TEST(packed_later.transformed_bounds(held, matrix, later_min, later_max, packed.get()), what);
        BOOST_TEST(std::memcmp(&later_min, &listed_min, sizeof(Vector3d)) == 0, what);
        BOOST_TEST(std::memcmp(&later_max, &listed_max, sizeof(Vector3d)) == 0, what);
    }
    BOOST_TEST(packed_later.later_hulls_made() == 1u);
    // Without its packed faces the held mesh has nothing to bound.
    Vector3d lo, hi;
    BOOST_TEST(!OpenGL::Mesh_Corners::faces_transformed_bounds(held, nullptr, turned, lo, hi));
}

BOOST_AUTO_TEST_SUITE_END()
