#include "geometry/face_pool.h"
#include "geometry/solid.h"
#include "geometry/solid_building.h"
#include "solid_fixtures.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cstring>
#include <ostream>
#include <vector>

using OpenGL::Face;
using OpenGL::Solid;
using OpenGL::Vector3d;
using OpenGL::Vector3f;
using namespace solid_fixtures;

namespace {

void dirty_flags(Solid& s) {
    s.oriented = 1;
    s.volume_factor = 2.0;
    Vector3d lo, hi;
    s.get_bounds(lo, hi);
}

bool bounds_marked(const Solid& s) {
    return s.bounds.min.x == DBL_MAX;
}

} // namespace

BOOST_AUTO_TEST_SUITE(mesh_building)

BOOST_AUTO_TEST_CASE(collinear_triangle_adds_nothing_but_resets_flags) {
    Solid s;
    add_unit_cube(s);
    dirty_flags(s);
    s.add_triangle({0, 0, 0}, {1, 1, 1}, {2, 2, 2});
    BOOST_TEST(s.face_count == 12u);
    BOOST_TEST(s.oriented == 0);
    BOOST_TEST(s.volume_factor == 1.0);
    BOOST_TEST(bounds_marked(s));
}

BOOST_AUTO_TEST_CASE(quad_takes_the_normal_of_its_first_three_corners) {
    Solid s;
    // p, q, r collinear: nothing, even though r, s, p is a proper triangle.
    s.add_quad({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 1, 0});
    BOOST_TEST(s.face_count == 0u);
    // A non-planar quad: the second half keeps the first half's normal (0, 0, 1).
    s.add_quad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0.5});
    BOOST_REQUIRE(s.face_count == 2u);
    for (Face* f : faces_of(s)) {
        BOOST_TEST(f->normal.x == 0.0f);
        BOOST_TEST(f->normal.y == 0.0f);
        BOOST_TEST(f->normal.z == 1.0f);
    }
    // Faces run in the reverse order of their addition: (r, s, p) first.
    BOOST_TEST(s.first_face->p1.z == 0.5);
}

BOOST_AUTO_TEST_CASE(append_copy_reverses_the_list_and_takes_flags_into_an_empty_solid) {
    Solid src;
    src.add_triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    src.add_triangle({0, 0, 1}, {1, 0, 1}, {0, 1, 1});
    src.oriented = 1;
    src.volume_factor = 1.5;
    src.edge_set_method = 1;
    Face* f1 = src.first_face->next; // added first
    Solid dst;
    dst.append_copy(src);
    BOOST_REQUIRE(dst.face_count == 2u);
    BOOST_TEST(dst.first_face->p0.z == f1->p0.z);
    BOOST_TEST(dst.oriented == 1);
    BOOST_TEST(dst.volume_factor == 1.5);
    BOOST_TEST(dst.edge_set_method == 1);
    BOOST_TEST(src.face_count == 2u);

    // Into a solid with faces: the factor resets and oriented needs both.
    Solid other;
    other.add_triangle({5, 0, 0}, {6, 0, 0}, {5, 1, 0});
    other.append_copy(src);
    BOOST_TEST(other.face_count == 3u);
    BOOST_TEST(other.oriented == 0);
    BOOST_TEST(other.volume_factor == 1.0);
}

BOOST_AUTO_TEST_CASE(append_copy_of_itself_doubles_the_faces) {
    Solid s;
    add_unit_cube(s);
    s.append_copy(s);
    BOOST_TEST(s.face_count == 24u);
    BOOST_TEST(faces_of(s).size() == 24u);
}

namespace {

// A placement of a copy: how the matrix is made from turns, moves, scales and a mirror.
struct Placement_Row {
    const char* name;
    double turn_degrees;
    Vector3d axis;
    Vector3d move;
    Vector3d scale;
};

std::ostream& operator<<(std::ostream& out, const Placement_Row& row) {
    return out << row.name;
}

const Placement_Row placement_rows[] = {
    {"identity", 0, {0, 0, 1}, {0, 0, 0}, {1, 1, 1}},
    {"far move and odd turn", 37.5, {0.3, -0.2, 0.9}, {81234.5678, -4321.125, 1e-3}, {1, 1, 1}},
    {"millimetres to metres", 90, {1, 0, 0}, {-12.5, 3, 7}, {0.001, 0.001, 0.001}},
    {"mirror in x", 0, {0, 0, 1}, {5, 5, 5}, {-1, 1, 1}},
    {"turned mirror of uneven scales", 123, {1, 1, 0}, {-0.1, 0.2, -0.3}, {2, -0.5, 3}},
    {"flattened", 0, {0, 0, 1}, {0, 0, 0}, {1, 1, 0}},
};

double determinant_of(const OpenGL::Matrix& m) {
    const double* a = m.m;
    return a[0] * (a[5] * a[10] - a[9] * a[6]) - a[4] * (a[1] * a[10] - a[9] * a[2]) +
           a[8] * (a[1] * a[6] - a[5] * a[2]);
}

bool same_bits(const Face& a, const Face& b) {
    return std::memcmp(&a.p0, &b.p0, sizeof a.p0) == 0 && std::memcmp(&a.p1, &b.p1, sizeof a.p1) == 0 &&
           std::memcmp(&a.p2, &b.p2, sizeof a.p2) == 0 && std::memcmp(&a.normal, &b.normal, sizeof a.normal) == 0 &&
           a.texture_slot == b.texture_slot;
}

} // namespace

BOOST_DATA_TEST_CASE(placed_copy_is_the_copy_transformed_and_flipped, boost::unit_test::data::make(placement_rows),
                     row) {
    Solid src;
    add_unit_cube(src);
    add_box(src, {0.25, 0.5, -3}, {1e4, 0.75, 2.5});
    src.add_triangle({1e-7, 0, 0}, {1, 1e-9, 0}, {0.3, 1, -0.0});
    src.oriented = 1;
    src.volume_factor = 1.5;
    src.edge_set_method = 1;
    src.edges = {{0, 0, 0}, {1, 0, 0}, {0.5, -2, 1e5}, {3, 3, 3}};
    OpenGL::Matrix m;
    m.translate(row.move.x, row.move.y, row.move.z);
    if (row.turn_degrees != 0) m.rotate_degrees(row.turn_degrees, row.axis.x, row.axis.y, row.axis.z);
    m.scale(row.scale.x, row.scale.y, row.scale.z);
    const bool mirrored = determinant_of(m) < 0;

    Solid steps;
    steps.append_copy(src);
    steps.append_edges(src);
    steps.transform(m);
    if (mirrored) steps.flip_faces();
    Solid walk;
    walk.append_placed_copy(src, m, mirrored);
    walk.append_edges(src);
    walk.transform_edges(m);

    const std::vector<Face*> a = faces_of(steps), b = faces_of(walk);
    BOOST_REQUIRE(a.size() == src.face_count);
    BOOST_REQUIRE(b.size() == a.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        differing += same_bits(*a[i], *b[i]) ? 0 : 1;
    BOOST_TEST(differing == 0u);
    BOOST_TEST(walk.face_count == steps.face_count);
    BOOST_REQUIRE(walk.edges.size() == steps.edges.size());
    const std::vector<Vector3d> walk_edges = walk.edges.points(), steps_edges = steps.edges.points();
    BOOST_TEST(std::memcmp(walk_edges.data(), steps_edges.data(), walk_edges.size() * sizeof(Vector3d)) == 0);
    BOOST_TEST(walk.oriented == steps.oriented);
    BOOST_TEST(walk.volume_factor == steps.volume_factor);
    BOOST_TEST(walk.edge_set_method == steps.edge_set_method);
    BOOST_TEST(bounds_marked(walk));
    Vector3d lo_a, hi_a, lo_b, hi_b;
    BOOST_TEST(steps.get_bounds(lo_a, hi_a));
    BOOST_TEST(walk.get_bounds(lo_b, hi_b));
    BOOST_TEST(std::memcmp(&lo_a, &lo_b, sizeof lo_a) == 0);
    BOOST_TEST(std::memcmp(&hi_a, &hi_b, sizeof hi_a) == 0);
    BOOST_TEST(src.face_count == 25u);
}

namespace {

// The source of the copies below: boxes far apart and near, a thin triangle, corners of signed
// zeros (the box's ties: a walk in another order would keep the other zero).
void add_copy_source(Solid& src) {
    add_unit_cube(src);
    add_box(src, {0.25, 0.5, -3}, {1e4, 0.75, 2.5});
    src.add_triangle({1e-7, 0, 0}, {1, 1e-9, 0}, {0.3, 1, -0.0});
    src.add_triangle({-0.0, -0.0, 4}, {0.0, 2, 4}, {1, -0.0, 4});
    src.add_triangle({0.0, 0.0, -0.0}, {-0.0, 1, 0.0}, {1, 0.0, -0.0});
    src.oriented = 1;
    src.edges = {{0, 0, 0}, {1, 0, 0}, {0.5, -2, 1e5}, {3, 3, 3}};
}

// The model-space moves the copies take after their placements.
const Vector3d model_moves[] = {{0, 0, 0}, {-81234.5, 4321.1, -0.001}, {0.5, -0.0, 0.0}};

} // namespace

BOOST_DATA_TEST_CASE(copies_of_placed_points_moved_are_the_placed_copies_moved,
                     boost::unit_test::data::make(placement_rows), row) {
    Solid src;
    add_copy_source(src);
    OpenGL::Matrix m;
    m.translate(row.move.x, row.move.y, row.move.z);
    if (row.turn_degrees != 0) m.rotate_degrees(row.turn_degrees, row.axis.x, row.axis.y, row.axis.z);
    m.scale(row.scale.x, row.scale.y, row.scale.z);
    const bool mirrored = determinant_of(m) < 0;
    for (const Vector3d& move : model_moves)
        for (const double scale : {1.0, 0.001}) {
            OpenGL::Matrix model;
            model.translate(-move.x, -move.y, -move.z);
            model.scale(scale, scale, scale);
            Solid placed, points;
            placed.append_placed_copy(src, m, mirrored);
            placed.append_edges(src);
            placed.transform(model);
            points.append_placed_points(src, m, mirrored);
            points.append_edges(src);
            points.transform_with_bounds(model);
            const std::vector<Face*> a = faces_of(placed), b = faces_of(points);
            BOOST_REQUIRE(b.size() == a.size());
            std::size_t differing = 0;
            for (std::size_t i = 0; i < a.size(); ++i)
                differing += same_bits(*a[i], *b[i]) ? 0 : 1;
            BOOST_TEST(differing == 0u);
            BOOST_TEST(points.oriented == placed.oriented);
            const std::vector<Vector3d> pe = points.edges.points(), ae = placed.edges.points();
            BOOST_REQUIRE(pe.size() == ae.size());
            BOOST_TEST(std::memcmp(pe.data(), ae.data(), pe.size() * sizeof(Vector3d)) == 0);
            // The box formed in the move is the one the faces give when asked, to the bit.
            BOOST_TEST(!bounds_marked(points));
            Vector3d lo_a, hi_a, lo_b, hi_b;
            BOOST_TEST(placed.get_bounds(lo_a, hi_a));
            BOOST_TEST(points.get_bounds(lo_b, hi_b));
            BOOST_TEST(std::memcmp(&lo_a, &lo_b, sizeof lo_a) == 0);
            BOOST_TEST(std::memcmp(&hi_a, &hi_b, sizeof hi_a) == 0);
        }
}

BOOST_AUTO_TEST_CASE(a_move_with_bounds_leaves_a_solid_without_faces_to_its_edges) {
    Solid s;
    s.edges = {{0, 0, 0}, {1, 2, 3}};
    OpenGL::Matrix m;
    m.translate(1, 1, 1);
    s.transform_with_bounds(m);
    BOOST_TEST(bounds_marked(s));
    Vector3d lo, hi;
    BOOST_TEST(s.get_bounds(lo, hi));
    BOOST_TEST((lo == Vector3d(1, 1, 1)));
    BOOST_TEST((hi == Vector3d(2, 3, 4)));
    Solid empty;
    empty.transform_with_bounds(m);
    BOOST_TEST(!empty.get_bounds(lo, hi));
}

BOOST_AUTO_TEST_CASE(bounds_come_from_edge_points_when_there_are_no_faces) {
    Solid s;
    Vector3d lo(7, 7, 7), hi(7, 7, 7);
    BOOST_TEST(!s.get_bounds(lo, hi));
    BOOST_TEST(lo.x == 7.0);
    s.edges = {{0, 0, 0}, {1, 2, 3}};
    BOOST_TEST(s.get_bounds(lo, hi));
    BOOST_TEST((lo == Vector3d(0, 0, 0)));
    BOOST_TEST((hi == Vector3d(1, 2, 3)));
}

BOOST_AUTO_TEST_CASE(transformed_bounds_leave_the_cache_alone) {
    Solid s;
    add_unit_cube(s);
    Vector3d lo, hi;
    s.get_bounds(lo, hi);
    OpenGL::Matrix m;
    m.translate(10, 0, 0);
    m.scale(2, 2, 2);
    BOOST_TEST(s.transformed_bounds(m, lo, hi));
    BOOST_TEST((lo == Vector3d(10, 0, 0)));
    BOOST_TEST((hi == Vector3d(12, 2, 2)));
    BOOST_TEST(s.bounds.max.x == 1.0);
    Solid empty;
    BOOST_TEST(!empty.transformed_bounds(m, lo, hi));
    BOOST_TEST(lo.x == DBL_MAX);
}

BOOST_AUTO_TEST_CASE(transform_moves_faces_edges_and_merges_corners) {
    Solid s;
    add_unit_cube(s);
    s.edges = {{0, 0, 0}, {1, 0, 0}};
    s.corners.insert({0, 0, 0});
    s.corners.insert({1.5e-6, 0, 0});
    BOOST_REQUIRE(s.corners.size() == 2u);
    OpenGL::Matrix m;
    m.scale(0.5, 0.5, 0.5);
    s.transform(m);
    BOOST_TEST(s.corners.size() == 1u);
    BOOST_TEST(s.edges[1].x == 0.5);
    BOOST_TEST(volume_of(s) == 0.125, boost::test_tools::tolerance(1e-12));
    for (Face* f : faces_of(s))
        BOOST_TEST(std::fabs(f->normal.length() - 1.0f) < 1e-6f);
}

BOOST_AUTO_TEST_CASE(transform_by_a_mirror_takes_normals_from_the_corners) {
    Solid s;
    s.add_triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    OpenGL::Matrix m;
    m.scale(-1, 1, 1);
    s.transform(m);
    // The mirrored corners wind the other way round, and the normal follows them.
    BOOST_TEST(s.first_face->normal.z == -1.0f);
}

BOOST_AUTO_TEST_CASE(inward_cube_is_turned_outward) {
    Solid s;
    add_unit_cube(s);
    s.flip_faces();
    BOOST_TEST(is_doubtful(s) == false); // the volume itself re-orients
    Solid t;
    add_unit_cube(t);
    t.flip_faces();
    t.orient_outward();
    BOOST_TEST(t.oriented == 1);
    BOOST_TEST(volume_of(t) == 1.0, boost::test_tools::tolerance(1e-12));
    Solid reference;
    add_unit_cube(reference);
    auto a = faces_of(t), b = faces_of(reference);
    for (std::size_t i = 0; i < a.size(); ++i)
        BOOST_TEST(a[i]->normal.dot(b[i]->normal) > 0.99);
}

BOOST_AUTO_TEST_CASE(solids_of_8000_faces_are_not_reoriented) {
    Solid s;
    // A box whose top is fanned into enough triangles to reach 8000 faces, all facing inward.
    add_box(s, {0, 0, 0}, {1, 1, 1});
    const int extra = 8000 - 12;
    for (int i = 0; i < extra; ++i) {
        const double a = double(i) / extra, b = double(i + 1) / extra;
        s.add_triangle({a, 2, 0}, {b, 2, 0}, {a, 3, 0});
    }
    BOOST_REQUIRE(s.face_count >= 8000u);
    s.flip_faces();
    const float before = s.first_face->normal.z;
    s.orient_outward();
    BOOST_TEST(s.oriented == 1);
    BOOST_TEST(s.first_face->normal.z == before);
}

struct Ray_Row {
    const char* name;
    Vector3d from;
    Vector3f direction;
    bool inside;
};
std::ostream& operator<<(std::ostream& os, const Ray_Row& r) {
    return os << r.name;
}
const Ray_Row ray_rows[] = {
    {"centre up crosses the top once", {0.5, 0.5, 0.5}, {0, 0, 1}, true},
    {"towards a corner counts the corner once",
     {0.5, 0.5, 0.5},
     {0.57735026f, 0.57735026f, 0.57735026f},
     true},
    {"on the top face pointing up counts it", {0.5, 0.5, 1}, {0, 0, 1}, true},
    {"outside pointing away", {0.5, 0.5, 2}, {0, 0, 1}, false},
    {"outside pointing through", {0.5, 0.5, -1}, {0, 0, 1}, false},
};

BOOST_DATA_TEST_CASE(ray_parity_decides_inside, boost::unit_test::data::make(ray_rows), row) {
    Solid s;
    add_unit_cube(s);
    BOOST_TEST(s.contains_point(row.from, row.direction) == row.inside);
}

BOOST_AUTO_TEST_CASE(contains_point_uses_the_uncut_copy) {
    Solid s;
    s.uncut = std::make_unique<Solid>();
    add_unit_cube(*s.uncut);
    BOOST_TEST(s.contains_point({0.5, 0.5, 0.5}, Vector3f(0, 0, 1)));
}

// The packed faces answer as the solid's own test, point for point: on a mesh with faces in
// many directions, a sliver and a collinear face, from points on its corners, edges and faces
// and beside them, along the faces' normals and along others, asked again and again in turns of
// directions (more than it keeps), after a face turned and taken again, and over an uncut copy.
BOOST_AUTO_TEST_CASE(packed_faces_answer_as_the_solids_parity_test) {
    Solid s;
    add_box(s, {0, 0, 0}, {2, 1, 1});
    add_box(s, {0.5, 0.25, 1}, {1.5, 0.75, 1.5});
    s.add_triangle({0, 0, 2}, {1, 0.5, 2.6}, {2, 1, 2.1});
    Face* sliver = OpenGL::new_face();
    sliver->p0 = Vector3d(0, 0, 0.5);
    sliver->p1 = Vector3d(2, 1, 0.5);
    sliver->p2 = Vector3d(1, 0.5 + 1e-9, 0.5);
    sliver->normal = Vector3f(0, 0, 1);
    sliver->next = nullptr;
    sliver->clear_texture();
    s.add_face(sliver);
    Face* flat = OpenGL::new_face();
    flat->p0 = Vector3d(0, 0, 0.25);
    flat->p1 = Vector3d(1, 0, 0.25);
    flat->p2 = Vector3d(2, 0, 0.25);
    flat->normal = Vector3f(0, 1, 0);
    flat->next = nullptr;
    flat->clear_texture();
    s.add_face(flat);
    // A face whose stored normal lies far off its own: the ray meets the stored normal's plane
    // high above the face, where the side tests (a prism along its own normal) still pass.
    Face* tilted = OpenGL::new_face();
    tilted->p0 = Vector3d(0, 0, 3);
    tilted->p1 = Vector3d(1, 0, 3);
    tilted->p2 = Vector3d(0, 1, 3);
    tilted->normal = Vector3f(0.70710677f, -0.70710677f, 0.0f);
    tilted->next = nullptr;
    tilted->clear_texture();
    s.add_face(tilted);
    std::vector<Vector3f> directions;
    for (const Face* f = s.first_face; f; f = f->next)
        directions.push_back(f->normal);
    directions.emplace_back(0.6f, 0.8f, 0.0f);
    directions.emplace_back(-0.0f, 0.0f, 1.0f);
    std::vector<Vector3d> points;
    for (const double z : {5.0, -4.0, 3.5})
        for (const Vector3d& p : {Vector3d(0, 0.5, z), Vector3d(0.1, 0.4, z), Vector3d(0.6, 0.2, z)})
            points.push_back(p);
    for (const Face* f = s.first_face; f; f = f->next) {
        Vector3d c;
        f->centroid(c);
        for (const Vector3d& p : {f->p0, f->p1, f->p2, c, Vector3d::scaled(f->p0 + f->p1, 0.5)})
            for (const double shift : {0.0, 1e-4, -1e-4}) {
                points.push_back(Vector3d(p.x + f->normal.x * shift, p.y + f->normal.y * shift,
                                          p.z + f->normal.z * shift));
            }
    }
    int differ = 0, inside = 0, asked = 0;
    const auto compare = [&](const Solid& mesh, const OpenGL::Parity_Faces& packed) {
        for (const Vector3f& d : directions) {
            for (const Vector3d& p : points) {
                const bool own = mesh.contains_point(p, d);
                differ += own != packed.contains_point(p, d) ? 1 : 0;
                inside += own ? 1 : 0;
                ++asked;
            }
            // Two points at once, as a piece's sides are tested: each answers as alone.
            for (std::size_t i = 0; i + 1 < points.size(); ++i) {
                bool first = false, second = false;
                packed.contains_points(points[i], points[i + 1], d, first, second);
                differ += first != mesh.contains_point(points[i], d) ? 1 : 0;
                differ += second != mesh.contains_point(points[i + 1], d) ? 1 : 0;
            }
        }
    };
    {
        const OpenGL::Parity_Faces packed(s);
        compare(s, packed);
    }
    {
        OpenGL::Parity_Faces packed(s);
        // Asked before the face turns: what the tests kept of it is taken again with it.
        compare(s, packed);
        std::swap(s.first_face->next->p1, s.first_face->next->p2);
        s.first_face->next->normal.negate();
        packed.refresh(1);
        compare(s, packed);
    }
    {
        Solid cut;
        cut.uncut = std::make_unique<Solid>();
        cut.uncut->append_copy(s);
        add_unit_cube(cut);
        const OpenGL::Parity_Faces packed(cut);
        compare(cut, packed);
    }
    BOOST_TEST(differ == 0);
    BOOST_TEST(inside > 0);
    BOOST_TEST(inside < asked);
}

// A ray along a wall of many openings crosses thousands of faces, and its crossings are no
// longer each compared with every one counted before them. Crossings less than a micrometre
// apart still count as one, in the faces' order: here runs of squares across x a few tenths of
// a micrometre apart (so that whether the third of a run counts depends on which of the first two
// came first), squares crossed on their diagonal (two faces, one point), squares exactly and
// nearly 2e-6 apart, and sixty plain ones, so that a ray crosses far more than a few faces.
BOOST_AUTO_TEST_CASE(rays_through_many_faces_count_as_the_faces_one_by_one) {
    Solid s;
    const auto square = [&](double x, bool turned) {
        if (turned)
            s.add_quad({x, 0, 0}, {x, 0, 1}, {x, 1, 1}, {x, 1, 0});
        else
            s.add_quad({x, 0, 0}, {x, 1, 0}, {x, 1, 1}, {x, 0, 1});
    };
    for (int k = 0; k < 60; ++k) {
        const double x = 0.01 * k;
        square(x, k % 2 == 1);
        switch (k % 6) {
        case 0: // a run of three, the middle one near both ends, added in turns of order
            square(x + 0.8e-6, false);
            square(x + 1.6e-6, true);
            break;
        case 1:
            square(x + 1.6e-6, false);
            square(x + 0.8e-6, true);
            break;
        case 2: // at the bound of the runs and just inside it
            square(x + 2e-6, false);
            square(x + 1.999e-6, true);
            break;
        case 3: // the same square again
            square(x, k % 4 == 1);
            break;
        default:
            break;
        }
    }
    const OpenGL::Parity_Faces packed(s);
    const Vector3f directions[] = {{1, 0, 0}, {-1, 0, 0}, {0.99f, 0.1f, 0.1f}, {0, 0, 1}};
    int differ = 0, inside = 0, outside = 0;
    for (const Vector3f& d : directions)
        for (const double y : {0.3, 0.5, 0.7})
            for (const double z : {0.3, 0.5, 0.7, 1.0 - 0.3})
                for (int k = -1; k <= 60; ++k) {
                    // Between two squares of the rows above, and once on a square.
                    const double x = 0.01 * k + (k == 30 ? 0.8e-6 : 0.005);
                    const Vector3d p(x, y, z), q(x + 1e-6, y, z);
                    const bool own = s.contains_point(p, d);
                    differ += own != packed.contains_point(p, d) ? 1 : 0;
                    bool first = false, second = false;
                    packed.contains_points(p, q, d, first, second);
                    differ += first != own ? 1 : 0;
                    differ += second != s.contains_point(q, d) ? 1 : 0;
                    (own ? inside : outside) += 1;
                }
    BOOST_TEST(s.face_count > 200u);
    BOOST_TEST(differ == 0);
    BOOST_TEST(inside > 0);
    BOOST_TEST(outside > 0);
}

BOOST_AUTO_TEST_CASE(invalid_faces_are_removed_and_the_rest_keep_their_order) {
    Solid s;
    for (int i = 0; i < 6; ++i) {
        if (i % 2) {
            Face* f = OpenGL::new_face();
            f->p0 = Vector3d(0, 0, i);
            f->p1 = Vector3d(1, 0, i);
            f->p2 = Vector3d(2, 1e-7, i);
            f->normal = Vector3f(0, 0, 1);
            f->next = nullptr;
            f->clear_texture();
            s.add_face(f);
        } else {
            s.add_triangle({0, 0, double(i)}, {1, 0, double(i)}, {0, 1, double(i)});
        }
    }
    s.remove_invalid_faces();
    BOOST_REQUIRE(s.face_count == 3u);
    auto faces = faces_of(s);
    BOOST_TEST(faces.size() == 3u);
    BOOST_TEST(faces[0]->p0.z == 4.0);
    BOOST_TEST(faces[1]->p0.z == 2.0);
    BOOST_TEST(faces[2]->p0.z == 0.0);
}

// A sliver left by a cut whose far corner lies the weld (1e-6) or more off its longest side covers
// a strip of the surface that no other face does: a piece of a wall's back face 2 long and 6.8e-6
// wide at one end was dropped, and the faces beside it were open. One within the weld of that side
// goes as before.
BOOST_AUTO_TEST_CASE(a_sliver_wider_than_the_weld_stays) {
    struct Row {
        Vector3d far_corner; // of a triangle on (0, 0, 0) - (2, 0, 0)
        bool kept;
    };
    const Row rows[] = {
        {{1, 6.8e-6, 0}, true}, {{0, 6.8e-6, 0}, true}, {{1, 1.2e-6, 0}, true}, {{1, 1e-2, 0}, true},
        {{1, 9e-7, 0}, false},  {{2, 9e-7, 0}, false},  {{1, 1e-7, 0}, false},
    };
    for (const Row& row : rows) {
        Solid s;
        Face* f = OpenGL::new_face();
        f->p0 = Vector3d(0, 0, 0);
        f->p1 = Vector3d(2, 0, 0);
        f->p2 = row.far_corner;
        f->normal = Vector3f(0, 0, 1);
        f->next = nullptr;
        f->clear_texture();
        s.add_face(f);
        s.remove_invalid_faces();
        BOOST_TEST((s.face_count == 1u) == row.kept,
                   "corner " << row.far_corner.x << " " << row.far_corner.y << ": " << s.face_count);
    }
}

BOOST_AUTO_TEST_CASE(append_edges_and_point_sets_merge) {
    Solid a, b;
    b.edges = {{0, 0, 0}, {1, 0, 0}};
    b.edges_simplified = 1;
    a.append_edges(b);
    BOOST_TEST(a.edges.size() == 2u);
    BOOST_TEST(a.edges_simplified == 1);
    a.append_edges(a);
    BOOST_TEST(a.edges.size() == 4u);
    BOOST_TEST(a.edges_simplified == 0);
    a.corners.insert({0, 0, 0});
    b.corners.insert({5e-7, 0, 0});
    b.corners.insert({1, 0, 0});
    a.merge_point_set(b);
    BOOST_TEST(a.corners.size() == 2u);
}

BOOST_AUTO_TEST_CASE(test_offset_starts_at_a_tenth_of_a_millimetre) {
    BOOST_TEST(OpenGL::test_offset == 1e-4);
}

BOOST_AUTO_TEST_SUITE_END()
