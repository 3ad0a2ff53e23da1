/*
 * Checks unite, subtract and intersect on Solid, and split_sides_at_corners, which closes the
 * T-junctions a cut leaves. The cases build boxes, bars and spheres, run an operation that changes
 * the left solid in place, then compare volume, face count or closedness with values known
 * beforehand. The helpers in front see what a volume cannot: sides_matched wants sides to pair
 * corner to corner, and corner_inside_a_side finds T-junctions. Data rows and a threaded case
 * repeat this for touching operands, face counts around a limit and several workers.
 */
#include "geometry/solid.h"
#include "solid_fixtures.h"

#include <boost/test/unit_test.hpp>

#include <array>
#include <map>
#include <thread>
#include <vector>

using OpenGL::Solid;
using OpenGL::Vector3d;
using namespace solid_fixtures;
namespace tt = boost::test_tools;

namespace {

// A bar [0,10] x [0,1] x [0,1] whose top is a fan of `top_triangles` triangles, so that the face
// count can be set exactly (10 + top_triangles).
void add_bar(Solid& s, int top_triangles) {
    // Five quads give ten triangles, wound counter-clockwise seen from outside; the fan adds the
    // rest.
    const double x0 = 0, x1 = 10, y0 = 0, y1 = 1, z0 = 0, z1 = 1;
    s.add_quad({x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0});
    s.add_quad({x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1});
    s.add_quad({x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0});
    s.add_quad({x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0});
    s.add_quad({x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1});
    // The fan from (0, 0, 1) over the far edges y = 1 (x from 10 to 0) and x = 10 (y from 0 to 1).
    std::vector<Vector3d> rim;
    // One fan triangle lies along x = 10 and the others share the edge y = 1. top_triangles must
    // be at least 2, since along_x is a divisor below: with 2 the rim is (10, 0, 1), (10, 1, 1),
    // (0, 1, 1), three points for two triangles.
    const int along_x = top_triangles - 1;
    rim.push_back({x1, y0, z1});
    for (int i = 0; i <= along_x; ++i)
        rim.push_back({x1 - (x1 - x0) * i / along_x, y1, z1});
    for (std::size_t i = 0; i + 1 < rim.size(); ++i)
        s.add_triangle({x0, y0, z1}, rim[i], rim[i + 1]);
}

bool has_segment(const Solid& s, const Vector3d& a, const Vector3d& b) {
    // edges is a flat list of point pairs; a segment counts in either direction.
    for (std::size_t i = 0; i + 1 < s.edges.size(); i += 2) {
        if ((Vector3d::near_equal(s.edges[i], a) && Vector3d::near_equal(s.edges[i + 1], b)) ||
            (Vector3d::near_equal(s.edges[i], b) && Vector3d::near_equal(s.edges[i + 1], a)))
            return true;
    }
    return false;
}

bool any_face_in_plane_x(const Solid& s, double x) {
    for (const OpenGL::Face* f = s.first_face; f; f = f->next) {
        if (std::fabs(f->p0.x - x) < 1e-9 && std::fabs(f->p1.x - x) < 1e-9 && std::fabs(f->p2.x - x) < 1e-9)
            return true;
    }
    return false;
}

// A UV sphere of 2 n (n - 1) + ... triangles: n rings, 2 n segments per ring.
void add_sphere(Solid& s, const Vector3d& c, double r, int n) {
    // Ring 0 is the pole at +z, ring n the one at -z, and segment 2 n comes back to segment 0.
    auto at = [&](int ring, int seg) {
        const double th = OpenGL::pi * ring / n, ph = OpenGL::pi * seg / n;
        return Vector3d(c.x + r * std::sin(th) * std::cos(ph), c.y + r * std::sin(th) * std::sin(ph),
                        c.z + r * std::cos(th));
    };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < 2 * n; ++j) {
            // At the poles one triangle of each pair has two corners on the pole: for n = 8 that
            // is 32 of the 256 calls, which leaves 224 proper triangles.
            s.add_triangle(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            s.add_triangle(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    }
}

// Every side a -> b of a face is met by exactly one side b -> a of another face, corner to corner:
// the mesh is closed without T-junctions.
bool sides_matched(const Solid& s) {
    // Keyed by the exact coordinates of both ends, so corners that differ by mere rounding count
    // as different points.
    std::map<std::array<double, 6>, int> sides;
    for (const OpenGL::Face* f : faces_of(s)) {
        const Vector3d* c[3] = {&f->p0, &f->p1, &f->p2};
        for (int i = 0; i < 3; ++i) {
            const Vector3d& a = *c[i];
            const Vector3d& b = *c[(i + 1) % 3];
            ++sides[{a.x, a.y, a.z, b.x, b.y, b.z}];
        }
    }
    for (const auto& [side, count] : sides) {
        const auto back = sides.find({side[3], side[4], side[5], side[0], side[1], side[2]});
        // Two faces running along a side in the same direction fail here too; a solid without
        // faces fails at the return below.
        if (count != 1 || back == sides.end() || back->second != 1) return false;
    }
    return !sides.empty();
}

// Some corner of a face lies inside a side of another, off its ends.
bool corner_inside_a_side(const Solid& s) {
    std::vector<Vector3d> corners;
    for (const OpenGL::Face* f : faces_of(s))
        corners.insert(corners.end(), {f->p0, f->p1, f->p2});
    for (const OpenGL::Face* f : faces_of(s)) {
        const Vector3d* c[3] = {&f->p0, &f->p1, &f->p2};
        for (int i = 0; i < 3; ++i) {
            const Vector3d a = *c[i], ab = *c[(i + 1) % 3] - a;
            for (const Vector3d& p : corners) {
                // t is the place of p along the side, from 0 to 1 between its ends. The limit on
                // off is squared, so 1e-18 means a distance of 1e-9. A side of zero length makes t
                // a NaN, and the comparisons are then false.
                const double t = (p - a).dot(ab) / ab.dot(ab);
                const Vector3d off = p - (a + Vector3d::scaled(ab, t));
                if (t > 1e-9 && t < 1 - 1e-9 && off.dot(off) < 1e-18) return true;
            }
        }
    }
    return false;
}

} // namespace

BOOST_AUTO_TEST_SUITE(booleans)

BOOST_AUTO_TEST_CASE(pocket_cut_leaves_t_junctions_that_splitting_the_sides_closes) {
    // The pocket's planes split the cube's faces they cross and not the faces beside them.
    Solid s, pocket;
    add_unit_cube(s);
    // The box stands out of the top, so it cuts a pocket 0.5 by 0.3 and 0.5 deep; 0.925 of the
    // cube stays.
    add_box(pocket, {0.25, 0.3, 0.5}, {0.75, 0.6, 2});
    s.subtract(pocket, 0);
    // is_closed accepts sides that meet in pieces, so the result passes it while sides_matched
    // refuses it.
    BOOST_TEST(is_closed(s));
    BOOST_TEST(corner_inside_a_side(s));
    BOOST_TEST(!sides_matched(s));
    const auto faces = s.face_count;
    BOOST_TEST(s.split_sides_at_corners(OpenGL::point_tolerance) > 0u);
    BOOST_TEST(s.face_count > faces);
    BOOST_TEST(!corner_inside_a_side(s));
    BOOST_TEST(sides_matched(s));
    BOOST_TEST(volume_of(s) == 1 - 0.5 * 0.3 * 0.5, tt::tolerance(1e-9));
    for (const OpenGL::Face* f : faces_of(s))
        BOOST_TEST(f->is_valid());
}

BOOST_AUTO_TEST_CASE(a_face_with_corners_on_every_corners_sides_is_fanned_from_its_centre) {
    // (1, 0, 0) lies on the first side of the big triangle and (1, 1, 0) on its second: no corner
    // of it has both its sides free, and the pieces fan out from its centroid.
    Solid s;
    s.add_triangle({0, 0, 0}, {2, 0, 0}, {0, 2, 0});
    s.add_triangle({0, 0, 0}, {1, -1, 0}, {1, 0, 0});
    s.add_triangle({1, 1, 0}, {2, 1, 0}, {2, 2, 0});
    const double area = s.area();
    BOOST_TEST(s.split_sides_at_corners(OpenGL::point_tolerance) == 1u);
    // Three sides with two extra corners make five side pieces, each joined to the centroid (2/3,
    // 2/3, 0); the two small triangles stay whole.
    BOOST_TEST(s.face_count == 2u + 5u);
    BOOST_TEST(s.area() == area, tt::tolerance(1e-12));
    BOOST_TEST(!corner_inside_a_side(s));
    for (const OpenGL::Face* f : faces_of(s))
        BOOST_TEST(f->normal.z > 0.99f);
}

BOOST_AUTO_TEST_CASE(corners_within_the_point_tolerance_become_one) {
    Solid s;
    add_unit_cube(s);
    // Only this face's copy of the corner moves, by about 5.4e-7, while its neighbours keep
    // theirs. Joining them splits no side, so the count stays 12.
    s.first_face->p0 = s.first_face->p0 + Vector3d(4e-7, -3e-7, 2e-7);
    BOOST_TEST(!sides_matched(s));
    s.split_sides_at_corners(OpenGL::point_tolerance);
    BOOST_TEST(s.face_count == 12u);
    BOOST_TEST(sides_matched(s));
}

BOOST_AUTO_TEST_CASE(cube_minus_inner_cube_leaves_a_closed_cavity_of_volume_7) {
    Solid s, hole;
    add_box(s, {0, 0, 0}, {2, 2, 2});
    add_box(hole, {0.5, 0.5, 0.5}, {1.5, 1.5, 1.5});
    s.subtract(hole, 0);
    // 12 faces of the outer cube and 12 cavity walls; neither set gets split.
    BOOST_TEST(s.face_count == 24u);
    BOOST_TEST(volume_of(s) == 7.0, tt::tolerance(1e-9));
    BOOST_TEST(!is_doubtful(s));
    BOOST_TEST(is_closed(s));
    BOOST_TEST(hole.face_count == 12u); // the operand is not changed
}

BOOST_AUTO_TEST_CASE(cube_minus_piercing_box_has_a_closed_through_hole) {
    Solid s, bar;
    add_box(s, {0, 0, 0}, {2, 2, 2});
    // The bar sticks out by 1 at both ends, so its end faces lie clear of the cube; 8 - 1 * 1 * 2
    // = 6 stays.
    add_box(bar, {0.5, 0.5, -1}, {1.5, 1.5, 3});
    s.subtract(bar, 0);
    BOOST_TEST(volume_of(s) == 6.0, tt::tolerance(1e-9));
    int open = 0;
    BOOST_TEST(is_closed(s, &open));
    BOOST_TEST(open == 0);
    // Nothing of the cube is left inside the bar.
    for (const OpenGL::Face* f : faces_of(s)) {
        Vector3d c;
        f->centroid(c);
        // The walls of the hole have x or y right on these limits; the margin keeps them from
        // counting as inside.
        const bool inside = c.x > 0.5 + 1e-9 && c.x < 1.5 - 1e-9 && c.y > 0.5 + 1e-9 && c.y < 1.5 - 1e-9;
        BOOST_TEST(!inside);
    }
}

BOOST_AUTO_TEST_CASE(difference_through_vertices_and_edges_stays_closed) {
    // The operand's faces run through the cube's corners and along its edges.
    Solid s, cutter;
    add_unit_cube(s);
    // Only the plane x = 0.5 crosses the cube; the box's other faces lie 1 outside it.
    add_box(cutter, {0.5, -1, -1}, {2, 2, 2});
    s.subtract(cutter, 0);
    BOOST_TEST(volume_of(s) == 0.5, tt::tolerance(1e-9));
    BOOST_TEST(is_closed(s));
}

BOOST_AUTO_TEST_CASE(union_and_intersection_of_disjoint_cubes) {
    Solid a, b;
    add_unit_cube(a);
    add_box(b, {3, 0, 0}, {4, 1, 1});
    a.unite(b);
    BOOST_TEST(a.face_count == 24u);
    BOOST_TEST(volume_of(a) == 2.0, tt::tolerance(1e-9));
    Solid c;
    add_unit_cube(c);
    c.intersect(b);
    BOOST_TEST(c.face_count == 0u);
}

BOOST_AUTO_TEST_CASE(union_of_cubes_sharing_a_face_drops_the_inner_wall) {
    Solid a, b;
    add_unit_cube(a);
    add_box(b, {1, 0, 0}, {2, 1, 1});
    a.unite(b);
    // Two walls back to back enclose nothing, so the volume would be 2 even with them still there;
    // this check is the one that finds them.
    BOOST_TEST(!any_face_in_plane_x(a, 1.0));
    BOOST_TEST(volume_of(a) == 2.0, tt::tolerance(1e-9));
    BOOST_TEST(is_closed(a));
}

BOOST_AUTO_TEST_CASE(intersection_and_union_of_overlapping_cubes) {
    Solid a, b, u;
    add_box(a, {0, 0, 0}, {2, 2, 2});
    add_box(b, {1, 1, 1}, {3, 3, 3});
    add_box(u, {0, 0, 0}, {2, 2, 2});
    a.intersect(b);
    BOOST_TEST(volume_of(a) == 1.0, tt::tolerance(1e-9));
    BOOST_TEST(is_closed(a));
    u.unite(b);
    // 8 + 8 less the unit cube they share. u is a separate copy because intersect has already
    // changed a.
    BOOST_TEST(volume_of(u) == 15.0, tt::tolerance(1e-9));
    BOOST_TEST(is_closed(u));
}

BOOST_AUTO_TEST_CASE(coplanar_touching_operand_removes_nothing) {
    // The operand touches the cube's top face from above.
    Solid s, lid;
    add_unit_cube(s);
    add_box(lid, {0, 0, 1}, {1, 1, 2});
    s.subtract(lid, 0);
    BOOST_TEST(volume_of(s) == 1.0, tt::tolerance(1e-9));
    BOOST_TEST(is_closed(s));
}

BOOST_AUTO_TEST_CASE(difference_keeps_flags_and_resets_bounds) {
    Solid s, hole;
    add_box(s, {0, 0, 0}, {2, 2, 2});
    add_box(hole, {0.5, 0.5, 0.5}, {1.5, 1.5, 1.5});
    s.oriented = 1;
    s.volume_factor = 3;
    Vector3d lo, hi;
    // Fills the stored bounds, so that their reset to DBL_MAX shows below; the later call works
    // them out again.
    s.get_bounds(lo, hi);
    s.subtract(hole, 0);
    BOOST_TEST(s.oriented == 1);
    BOOST_TEST(s.volume_factor == 1.0);
    BOOST_TEST(s.bounds.min.x == DBL_MAX);
    BOOST_TEST(s.get_bounds(lo, hi));
    BOOST_TEST(hi.x == 2.0);
}

BOOST_AUTO_TEST_CASE(empty_operand_changes_nothing) {
    // 12 and 70 faces, one on either side of the size limit that size_rows pins down.
    for (int top : {2, 60}) {
        Solid s, none;
        add_bar(s, top);
        const auto before = s.face_count;
        s.subtract(none, 0);
        BOOST_TEST(s.face_count == before);
    }
}

struct Size_Row {
    int top_triangles;
    bool edges_survive;
};
std::ostream& operator<<(std::ostream& os, const Size_Row& r) {
    return os << (10 + r.top_triangles) << " faces";
}
// The limit lies between 64 and 65 faces: the smaller solid comes out without edges, the larger
// one keeps them.
const Size_Row size_rows[] = {{54, false}, {55, true}};

BOOST_DATA_TEST_CASE(large_difference_keeps_far_edges, boost::unit_test::data::make(size_rows), row) {
    Solid s, cutter;
    add_bar(s, row.top_triangles);
    BOOST_REQUIRE(s.face_count == unsigned(10 + row.top_triangles));
    // The cutter reaches 1 into the far end of the bar and takes 1 * 0.6 * 0.6 = 0.36, without
    // touching the edge from (0, 0, 0) to (10, 0, 0).
    add_box(cutter, {9, 0.2, 0.2}, {11, 0.8, 0.8});
    s.subtract(cutter, 0);
    BOOST_TEST(!s.edges.empty() == row.edges_survive);
    BOOST_TEST(has_segment(s, {0, 0, 0}, {10, 0, 0}) == row.edges_survive);
    BOOST_TEST(volume_of(s) == 10.0 - 0.36, tt::tolerance(1e-9));
}

// One operation on the unit cube: the operand is the box from lo to hi, and volume is what the
// result must hold.
struct Hard_Row {
    const char* name;
    int kind; // 0 union, 1 difference, 2 intersection
    Vector3d lo, hi;
    double volume;
};
std::ostream& operator<<(std::ostream& os, const Hard_Row& r) {
    return os << r.name;
}
// The corner overlap and the pocket each remove 0.5 * 0.5 * 0.5 = 0.125; the partial contact adds
// a box of 1 * 0.5 * 0.5 = 0.25.
const Hard_Row hard_rows[] = {
    {"identical cubes, difference", 1, {0, 0, 0}, {1, 1, 1}, 0},
    {"identical cubes, union", 0, {0, 0, 0}, {1, 1, 1}, 1},
    {"identical cubes, intersection", 2, {0, 0, 0}, {1, 1, 1}, 1},
    {"corner overlap, difference", 1, {0.5, 0.5, 0.5}, {1.5, 1.5, 1.5}, 0.875},
    {"half sharing three faces, difference", 1, {0.5, 0, 0}, {1, 1, 1}, 0.5},
    {"pocket flush with the top, difference", 1, {0.25, 0.25, 0.5}, {0.75, 0.75, 1}, 0.875},
    {"face contact, difference", 1, {1, 0, 0}, {2, 1, 1}, 1},
    {"partial face contact, union", 0, {1, 0.25, 0.25}, {2, 0.75, 0.75}, 1.25},
    {"through two edges, intersection", 2, {0.5, -1, -1}, {2, 2, 2}, 0.5},
};

BOOST_DATA_TEST_CASE(coplanar_and_touching_operands_give_closed_results,
                     boost::unit_test::data::make(hard_rows), row) {
    Solid s, o;
    add_unit_cube(s);
    add_box(o, row.lo, row.hi);
    if (row.kind == 0) s.unite(o);
    if (row.kind == 1) s.subtract(o, 0);
    if (row.kind == 2) s.intersect(o);
    BOOST_TEST(volume_of(s) == row.volume, tt::tolerance(1e-9));
    // An empty result must have no faces at all, since leftovers that cancel each other would also
    // give volume 0.
    if (row.volume > 0) {
        BOOST_TEST(is_closed(s));
    } else {
        BOOST_TEST(s.face_count == 0u);
    }
}

BOOST_AUTO_TEST_CASE(degenerate_and_sliver_operand_faces_do_no_harm) {
    Solid s, o;
    add_unit_cube(s);
    add_box(o, {0.2, 0.2, 0.2}, {0.4, 0.4, 0.4});
    o.add_triangle({0.5, 0.5, -1}, {0.5, 0.5000001, 2}, {0.5000001, 0.5, 2}); // a needle through the cube
    o.add_triangle({0.6, 0.6, 0.6}, {0.7, 0.7, 0.7}, {0.8, 0.8, 0.8});        // collinear: dropped
    s.subtract(o, 0);
    // The box takes 0.2 * 0.2 * 0.2 = 0.008; the loose needle encloses nothing and must not change
    // the volume.
    BOOST_TEST(volume_of(s) == 1 - 0.008, tt::tolerance(1e-6));
    for (const OpenGL::Face* f : faces_of(s))
        BOOST_TEST(f->is_valid());
}

BOOST_AUTO_TEST_CASE(curved_operands_keep_the_volume_balance) {
    // Without exact arithmetic curved seams may keep hair-line slits, but the pieces must add up:
    // |A u B| + |A n B| = |A| + |B| and |A - B| = |A| - |A n B|.
    Solid a, b;
    add_sphere(a, {0, 0, 0}, 1, 8);
    add_sphere(b, {0.7, 0, 0}, 0.8, 8);
    const double va = volume_of(a), vb = volume_of(b);
    Solid u, i, d;
    // The operations change their left side, so each one gets its own copy of a.
    u.append_copy(a);
    i.append_copy(a);
    d.append_copy(a);
    u.unite(b);
    i.intersect(b);
    d.subtract(b, 0);
    const double vu = volume_of(u), vi = volume_of(i), vd = volume_of(d);
    // Without this, an empty intersection could pass both balances, with u holding both spheres
    // whole and d equal to a.
    BOOST_TEST(vi > 0.1);
    BOOST_TEST(vu + vi == va + vb, tt::tolerance(0.01));
    BOOST_TEST(vd == va - vi, tt::tolerance(0.01));
}

BOOST_AUTO_TEST_CASE(builder_threads_cut_their_own_solids_at_once) {
    // The model build cuts openings on four builder threads with their own worker indexes while
    // the GUI thread (index 0) works too; only the face pool is shared.
    std::vector<double> volumes(OpenGL::worker_count, -1);
    {
        // jthread joins in its destructor, so the end of this block waits for the workers before
        // volumes is read.
        std::vector<std::jthread> threads;
        for (int w = 0; w < OpenGL::worker_count; ++w) {
            // w is copied and volumes shared: each thread writes its own element and the vector
            // keeps its size, so the writes do not collide. An element that was not written still
            // holds -1 and fails the check.
            threads.emplace_back([w, &volumes] {
                Solid s, hole;
                add_bar(s, 60); // large enough for the edge-keeping difference
                add_box(hole, {9, 0.2, 0.2}, {11, 0.8, 0.8});
                s.subtract(hole, w);
                volumes[static_cast<std::size_t>(w)] = volume_of(s);
            });
        }
    }
    for (double v : volumes)
        BOOST_TEST(v == 10.0 - 0.36, tt::tolerance(1e-9));
}

BOOST_AUTO_TEST_SUITE_END()
