// The feature-edge searches against the plain forms they stand for: the crease
// method against the loop over every pair of face edges, the edge-set method against
// an ordered set with the tolerant lookup, edge for edge and in the same order.
#include "geometry/detail/edge_search.h"
#include "geometry/face.h"
#include "geometry/feature_edges.h"
#include "geometry/solid.h"
#include "geometry/tessellation.h"
#include "geometry/tolerant_map.h"
#include "mesh_fixtures.h"
#include "platform/exception.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <ostream>
#include <thread>
#include <vector>

namespace bdata = boost::unit_test::data;
using fixtures::add_box;
using fixtures::add_tri;
using OpenGL::Solid;
using OpenGL::Vector3d;

namespace {

bool parallel(const OpenGL::Vector3f& a, const OpenGL::Vector3f& b) {
    return std::fabs(a.x * b.x + a.y * b.y + a.z * b.z) >= OpenGL::parallel_dot;
}

void reference_crease(std::vector<Vector3d>& out, const Vector3d& a, const Vector3d& b, const Vector3d& u,
                      const Vector3d& v) {
    using OpenGL::point_on_segment;
    const bool u_on = point_on_segment(a, b, u), v_on = point_on_segment(a, b, v);
    const bool a_on = point_on_segment(u, v, a), b_on = point_on_segment(u, v, b);
    const Vector3d* ends[6][2] = {{&u, &v}, {&a, &b}, {&u, &a}, {&u, &b}, {&v, &a}, {&v, &b}};
    const bool cases[6] = {u_on && v_on, a_on && b_on, u_on && a_on,
                           u_on && b_on, v_on && a_on, v_on && b_on};
    for (int c = 0; c < 6; ++c) {
        if (!cases[c]) continue;
        if (!Vector3d::near_equal(*ends[c][0], *ends[c][1])) {
            out.push_back(*ends[c][0]);
            out.push_back(*ends[c][1]);
        }
        return;
    }
}

// Every face edge against every edge of every later face, as the pairwise method is written.
std::vector<Vector3d> reference_creases(const Solid& s) {
    struct Record {
        Vector3d a, b, dir;
        const OpenGL::Face* face;
    };
    std::vector<Record> records;
    for (const OpenGL::Face* f = s.first_face; f; f = f->next) {
        if (!f->is_valid()) continue;
        const Vector3d c[3] = {f->p0, f->p1, f->p2};
        for (int i = 0; i < 3; ++i) {
            Record r{c[i], c[(i + 1) % 3], c[i] - c[(i + 1) % 3], f};
            r.dir.normalize();
            records.push_back(r);
        }
    }
    std::vector<Vector3d> out;
    for (std::size_t i = 0; i < records.size(); ++i)
        for (std::size_t k = (i / 3) * 3 + 3; k < records.size(); ++k) {
            if (parallel(records[i].face->normal, records[k].face->normal)) continue;
            if (std::fabs(records[i].dir.dot(records[k].dir)) >= OpenGL::parallel_dot)
                reference_crease(out, records[i].a, records[i].b, records[k].a, records[k].b);
        }
    return out;
}

struct Edge_Key_Traits {
    using Key = OpenGL::edge_to_diff;
    static constexpr std::size_t size = 9;
    static std::array<double, 9> components(const Key& e) {
        return {e.a->x, e.a->y, e.a->z, e.b->x, e.b->y, e.b->z, e.normal->x, e.normal->y, e.normal->z};
    }
    static bool same(std::size_t i, double a, double b) {
        if (a == b) return true;
        if (i < 6) return std::fabs(a - b) <= OpenGL::point_tolerance;
        return std::fabs(static_cast<float>(a) - static_cast<float>(b)) <= OpenGL::point_tolerance;
    }
    static double window(std::size_t) { return 2 * OpenGL::point_tolerance; }
};

std::vector<Vector3d> reference_open_edges(const Solid& s) {
    OpenGL::Tolerant_Set<Edge_Key_Traits> open;
    for (const OpenGL::Face* f = s.first_face; f; f = f->next) {
        if (!f->is_valid()) continue;
        const Vector3d* c[3] = {&f->p0, &f->p1, &f->p2};
        for (int i = 0; i < 3; ++i)
            if (open.erase(OpenGL::edge_to_diff{c[(i + 1) % 3], c[i], &f->normal}) == 0)
                open.insert(OpenGL::edge_to_diff{c[i], c[(i + 1) % 3], &f->normal});
    }
    std::vector<Vector3d> out;
    for (const auto& e : open) {
        out.push_back(*e.a);
        out.push_back(*e.b);
    }
    return out;
}

// A faceted sphere: quads between rings, fans of long thin triangles at the poles.
void add_sphere(Solid& s, const Vector3d& centre, double radius, int rings, int sectors) {
    const auto at = [&](int i, int j) {
        const double theta = std::numbers::pi * i / rings, phi = 2 * std::numbers::pi * j / sectors;
        return centre + Vector3d(radius * std::sin(theta) * std::cos(phi),
                                 radius * std::sin(theta) * std::sin(phi), radius * std::cos(theta));
    };
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < sectors; ++j) {
            if (i > 0) add_tri(s, at(i, j), at(i + 1, j), at(i + 1, j + 1));
            if (i + 1 < rings) add_tri(s, at(i + 1, j + 1), at(i, j + 1), at(i, j));
        }
}

// Edges of all lengths: a wall of one long fan beside a dense box, a T-junction
// where two half faces meet one long edge, a tiny box far from the origin, and a
// box whose corners sit just beside the borders of the edge-set cells.
void add_mixed(Solid& s) {
    add_box(s, Vector3d(0, 0, 0), Vector3d(2, 1, 1), 7);
    for (int k = 0; k < 40; ++k)
        add_tri(s, Vector3d(-1, 0, 0), Vector3d(-1, 0.1 * k, 3), Vector3d(-1, 0.1 * (k + 1), 3));
    add_tri(s, Vector3d(0, 5, 0), Vector3d(20, 5, 0), Vector3d(10, 15, 0));
    add_tri(s, Vector3d(10, 5, 0), Vector3d(0, 5, 0), Vector3d(5, 5, 10));
    add_tri(s, Vector3d(20, 5, 0), Vector3d(10, 5, 0), Vector3d(15, 5, 10));
    add_box(s, Vector3d(1e5, -2e5, 30), Vector3d(1e5 + 1e-3, -2e5 + 2e-3, 30 + 5e-4), 2);
    const double cell = 1.0 / 4096;
    add_box(s, Vector3d(3 * cell - 4e-7, 5 * cell + 3e-7, -cell + 1e-7),
            Vector3d(9 * cell + 5e-7, 8 * cell, 2 * cell), 3);
}

// A finely drawn profile (a serrated plate, teeth a millimetre apart) extruded 57 mm: dozens of
// long edges side by side, with short ones among them, as in the rail fastenings of a track
// model.
void add_extruded_profile(Solid& s) {
    const int teeth = 80;
    const auto top = [](int k) { return Vector3d(0, 0.001 * k, (k % 2 == 0 ? 0.0 : 0.0008) + 1e-5 * k); };
    const auto bottom = [](int k) { return Vector3d(0, 0.001 * k, -0.01); };
    const Vector3d length(0.057, 0, 0);
    const auto side = [&](const Vector3d& p, const Vector3d& q) {
        add_tri(s, p, q, q + length);
        add_tri(s, q + length, p + length, p);
    };
    for (int k = 0; k < teeth; ++k) {
        side(top(k), top(k + 1));
        side(bottom(k + 1), bottom(k));
        add_tri(s, top(k), bottom(k), bottom(k + 1));
        add_tri(s, bottom(k + 1), top(k + 1), top(k));
        add_tri(s, top(k) + length, top(k + 1) + length, bottom(k + 1) + length);
        add_tri(s, bottom(k + 1) + length, bottom(k) + length, top(k) + length);
    }
    side(bottom(0), top(0));
    side(top(teeth), bottom(teeth));
}

// The serrated profile drawn across the y-z plane and extruded along the given direction, with
// one large face across its whole length among the thin ones: the cells of the long edges hold
// dozens of boxes each, long along the extrusion and thin across it, one of them wide in every
// axis.
void add_extrusion_along(Solid& s, const Vector3d& length) {
    const int teeth = 60;
    const auto top = [](int k) { return Vector3d(0, 0.001 * k, (k % 2 == 0 ? 0.0 : 0.0008) + 1e-5 * k); };
    const auto bottom = [](int k) { return Vector3d(0, 0.001 * k, -0.01); };
    for (int k = 0; k < teeth; ++k) {
        add_tri(s, top(k), top(k + 1), top(k + 1) + length);
        add_tri(s, top(k + 1) + length, top(k) + length, top(k));
        add_tri(s, bottom(k + 1), bottom(k), bottom(k) + length);
        add_tri(s, bottom(k) + length, bottom(k + 1) + length, bottom(k + 1));
    }
    add_tri(s, bottom(0), top(teeth) + length, bottom(teeth));
}

// Pairs of faces meeting along an edge drawn twice, the second time turned by 6e-4 rad (parallel
// by the crease test, whose limit is about 1e-3 rad), for directions all over the sphere: spread
// by the golden angle, along the diagonals where two or three components are equal, and with
// components a hair beside multiples of 1/16; with all off, only the spread (few directions make
// a mesh smaller than the crease index is made for).
void add_turned_edge_pairs(Solid& s, int spread = 400, bool all = true) {
    std::vector<Vector3d> directions;
    for (int i = 0; i < spread; ++i) {
        const double z = 1 - 2 * (i + 0.5) / spread, phi = i * 2.399963229728653;
        const double r = std::sqrt(1 - z * z);
        directions.emplace_back(r * std::cos(phi), r * std::sin(phi), z);
    }
    if (all) {
        for (const Vector3d& d :
             {Vector3d(1, 1, 0), Vector3d(1, -1, 0), Vector3d(0, -1, 1), Vector3d(1, 1, 1),
              Vector3d(-1, 1, -1), Vector3d(1, 1.001, 0), Vector3d(-1, 0.998, 0.02)})
            directions.push_back(d);
        for (int k = 1; k < 16; ++k)
            for (const double hair : {-3e-4, 3e-4}) {
                const double c = k / 16.0 + hair;
                directions.emplace_back(c, std::sqrt(1 - c * c), 0);
                directions.emplace_back(0.1, -c, std::sqrt(1 - c * c - 0.01));
            }
    }
    double at = 0;
    for (Vector3d d : directions) {
        d.normalize();
        Vector3d w1 = std::fabs(d.x) < 0.9 ? Vector3d(1, 0, 0) : Vector3d(0, 1, 0);
        w1 = w1 - Vector3d::scaled(d, w1.dot(d));
        w1.normalize();
        const Vector3d w2(d.y * w1.z - d.z * w1.y, d.z * w1.x - d.x * w1.z, d.x * w1.y - d.y * w1.x);
        for (const double turn : {6e-4, -6e-4}) {
            Vector3d e = d + Vector3d::scaled(w1 + w2, turn / std::sqrt(2.0));
            e.normalize();
            const Vector3d p(at, 0, 0);
            at += 3;
            add_tri(s, p, p + d, p + Vector3d::scaled(w1, 0.3));
            add_tri(s, p + Vector3d::scaled(e, 0.6), p, p + Vector3d::scaled(w2, 0.3));
        }
    }
}

// Pairs of faces meeting along an edge drawn twice, the second time turned by 6e-4 rad, in
// directions whose x components lie a hair beside multiples of 2e-3 (0 among them, where the turn
// changes the sign) and whose y components differ by up to 1e-3 within a pair, in fewer faces
// than the crease index is made for: each pair is found across two cells of the search that
// compares records directly, whichever comes first.
void add_turned_edges_beside_direct_cells(Solid& s) {
    double at = 0;
    for (const double x : {0.0, 2e-3, 0.25, 0.5, 0.998}) {
        for (const double hair : {-2e-4, 2e-4}) {
            Vector3d d(x + hair, 0.6, 0);
            d.z = std::sqrt(std::max(0.0, 1 - d.x * d.x - d.y * d.y));
            d.normalize();
            Vector3d e = d + Vector3d(x > 0.9 ? 0 : (hair < 0 ? 6e-4 : -6e-4), x > 0.9 ? 6e-4 : 0, 0);
            e.normalize();
            const Vector3d w1 = std::fabs(d.z) > 0.5 ? Vector3d(0, 0, 1) : Vector3d(1, 0, 0);
            const Vector3d w2(d.y * w1.z - d.z * w1.y, d.z * w1.x - d.x * w1.z, d.x * w1.y - d.y * w1.x);
            const Vector3d p(at, 0, 0);
            at += 3;
            add_tri(s, p, p + d, p + Vector3d::scaled(w1, 0.3));
            add_tri(s, p + Vector3d::scaled(e, 0.6), p, p + Vector3d::scaled(w2, 0.3));
        }
    }
    // An edge of zero length and a face of another length's direction beside the pairs.
    add_tri(s, Vector3d(-2, 0, 0), Vector3d(-2, 0, 0), Vector3d(-2, 1, 0));
    add_box(s, Vector3d(-5, 0, 0), Vector3d(-4, 1, 1), 1);
}

// Faces side by side along one direction whose components lie 2e-4 beside borders of the crease
// index's direction cells (0.75, 0.5), too many and too crowded to be told apart along an axis,
// and beside them pairs of faces meeting along an edge of that direction drawn twice, the second
// time turned by 6e-4 rad (towards either side of a border): the turned edges lie in cells of
// their own next to the crowded one, and each pair must be found across the two, whichever of
// the two faces comes first.
void add_crowd_and_edges_turned_beside_it(Solid& s) {
    const double x = 0.75 + 2e-4, y = 0.5 + 2e-4;
    Vector3d d(x, y, std::sqrt(1 - x * x - y * y));
    d.normalize();
    Vector3d w1(0.5, -0.75, 0);
    w1.normalize();
    const Vector3d w2(d.y * w1.z - d.z * w1.y, d.z * w1.x - d.x * w1.z, d.x * w1.y - d.y * w1.x);
    // Twice as many as a direction cell compared record by record may hold, with room to spare.
    for (int k = 0; k < 96; ++k) {
        const Vector3d p = Vector3d::scaled(w1, 0.001 * k);
        add_tri(s, p, p + d, p + Vector3d::scaled(w2, 0.3));
    }
    double at = 1;
    for (const Vector3d& w : {w1, w2})
        for (const double turn : {6e-4, -6e-4})
            for (const bool turned_first : {false, true}) {
                Vector3d e = d + Vector3d::scaled(w, turn);
                e.normalize();
                const Vector3d p = Vector3d::scaled(w2, at);
                at += 0.05;
                const auto own = [&] { add_tri(s, p, p + d, p + Vector3d::scaled(w1, 0.3)); };
                const auto turned = [&] {
                    add_tri(s, p + Vector3d::scaled(e, 0.6), p, p + Vector3d::scaled(w2, 0.3));
                };
                if (turned_first) {
                    turned();
                    own();
                } else {
                    own();
                    turned();
                }
            }
    // Enough faces for the index.
    add_box(s, Vector3d(-5, -5, -5), Vector3d(-4, -4, -4), 3);
}

// Legs and panels of furniture: thin boxes in rows of six on a grid, in layers that overlap
// along the boxes' height, the upper layers drawn first, and a wide box whose edges reach across
// the rows. Hundreds of edges share each direction, dozens lie on each line of a row, and the
// edges of stacked boxes overlap along one line without sharing their corners.
void add_rows_of_boxes(Solid& s) {
    for (int b = 80; b-- > 0;) {
        const double x = 0.1 * (b % 6), y = 0.1 * ((b / 6) % 6), z = 0.05 * (b / 36);
        add_box(s, Vector3d(x, y, z), Vector3d(x + 0.04, y + 0.04, z + 0.3 + 0.01 * (b % 5)));
    }
    add_box(s, Vector3d(0, 0.1, 0.3), Vector3d(0.54, 0.14, 0.32));
}

// Faces meeting three and four at a time along shared edges, drawn either way round, one corner
// of them written as -0 where the others have 0, beside a dense box: an edge's copies are not
// always two, turned against each other, with the same bits.
void add_pages_on_shared_edges(Solid& s) {
    add_box(s, Vector3d(2, 2, 2), Vector3d(3, 4, 5), 6);
    for (int spine = 0; spine < 3; ++spine) {
        const Vector3d a(0, spine, 0), b(1, spine, spine == 2 ? 0.5 : 0.0);
        const int pages = spine == 0 ? 3 : 4;
        for (int k = 0; k < pages; ++k) {
            const double angle = 2 * std::numbers::pi * k / pages + 0.1 * spine;
            const Vector3d p(0.5, spine + 0.4 * std::cos(angle), 0.4 * std::sin(angle));
            const Vector3d start = spine == 1 && k == 2 ? Vector3d(-0.0, 1, -0.0) : a;
            if (k % 2 == 0)
                add_tri(s, start, b, p);
            else
                add_tri(s, b, start, p);
        }
    }
}

// Slivers along one line, each a long edge and two short ones nearly along it, turned about the
// line one after another so that each meets the next ones at an angle: 2,400 edges of one
// direction cell, none a copy of another. Their pairs within the cell pass the search's work
// allowed, so whether identical copies alone would is asked: they would not, and the index is made.
void add_slivers_along_a_line(Solid& s) {
    Vector3d d(0.62, 0.45, 0.3);
    d.normalize();
    Vector3d u(0.45, -0.62, 0);
    u.normalize();
    const Vector3d v(d.y * u.z - d.z * u.y, d.z * u.x - d.x * u.z, d.x * u.y - d.y * u.x);
    for (int k = 0; k < 800; ++k) {
        const double angle = 0.7 * k;
        const Vector3d p = Vector3d::scaled(d, 0.4 * k);
        const Vector3d side =
            Vector3d::scaled(u, 1e-3 * std::cos(angle)) + Vector3d::scaled(v, 1e-3 * std::sin(angle));
        add_tri(s, p, p + d, p + Vector3d::scaled(d, 0.5) + side);
    }
}

struct Mesh_Row {
    const char* name;
    std::function<void(Solid&)> build;
};

std::ostream& operator<<(std::ostream& out, const Mesh_Row& row) {
    return out << row.name;
}

const Mesh_Row mesh_rows[] = {
    {"cube", [](Solid& s) { add_box(s, Vector3d(0, 0, 0), Vector3d(1, 1, 1)); }},
    {"dense box", [](Solid& s) { add_box(s, Vector3d(-50, 0, 10), Vector3d(150, 130, 90), 6); }},
    {"sphere", [](Solid& s) { add_sphere(s, Vector3d(3, -2, 1), 2.5, 24, 36); }},
    {"two touching coarse boxes, compared without the index",
     [](Solid& s) {
         add_box(s, Vector3d(0, 0, 0), Vector3d(1, 1, 1), 1);
         add_box(s, Vector3d(1, 0.25, 0), Vector3d(2, 0.75, 0.5), 2);
     }},
    {"two touching boxes",
     [](Solid& s) {
         add_box(s, Vector3d(0, 0, 0), Vector3d(1, 1, 1), 2);
         add_box(s, Vector3d(1, 0.25, 0), Vector3d(2, 0.75, 0.5), 3);
     }},
    {"mixed lengths", add_mixed},
    {"extruded fine profile", add_extruded_profile},
    {"fine profile extruded across the axes",
     [](Solid& s) { add_extrusion_along(s, Vector3d(0.04, 0.03, 0.05)); }},
    {"fine profile extruded far along x", [](Solid& s) { add_extrusion_along(s, Vector3d(0.3, 0, 0.01)); }},
    {"edges drawn twice, turned slightly, in every direction", [](Solid& s) { add_turned_edge_pairs(s); }},
    {"a crowd of parallel edges and edges turned slightly beside them", add_crowd_and_edges_turned_beside_it},
    {"edges drawn twice, turned slightly, in 30 directions, compared without the index",
     [](Solid& s) { add_turned_edge_pairs(s, 30, false); }},
    {"edges drawn twice, turned slightly, beside the direct search's cells",
     add_turned_edges_beside_direct_cells},
    {"rows of boxes in overlapping layers", add_rows_of_boxes},
    {"faces three and four to an edge, drawn either way round", add_pages_on_shared_edges},
    {"slivers along a line, thousands of edges in one direction cell", add_slivers_along_a_line},
};

} // namespace

BOOST_AUTO_TEST_SUITE(edge_search)

BOOST_DATA_TEST_CASE(crease_search_gives_the_pairwise_loops_edges_in_its_order, bdata::make(mesh_rows), row) {
    Solid s;
    row.build(s);
    const std::vector<Vector3d> expected = reference_creases(s);
    s.compute_edges(0);
    BOOST_TEST(!expected.empty());
    BOOST_TEST_REQUIRE(s.edges.size() == expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        BOOST_TEST((s.edges[i] == expected[i]), "point " << i);
}

BOOST_DATA_TEST_CASE(edge_set_search_gives_the_ordered_sets_edges_in_its_order, bdata::make(mesh_rows), row) {
    Solid s;
    row.build(s);
    const std::vector<Vector3d> expected = reference_open_edges(s);
    s.compute_edges_by_set();
    BOOST_TEST(!expected.empty());
    BOOST_TEST_REQUIRE(s.edges.size() == expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        BOOST_TEST((s.edges[i] == expected[i]), "point " << i);
}

// A face stores at most its three edges, and the set's lists have room for all of them from the
// start: a search never grows them (a box's sides keep their outer edges, 2.5 a face, where room
// for 1.5 was given and every list grew in the middle of the search). The sorted edges are the
// ordered set's, and the set holds no room once they are taken.
BOOST_DATA_TEST_CASE(edge_set_lists_never_grow_during_a_search, bdata::make(mesh_rows), row) {
    Solid s;
    row.build(s);
    OpenGL::detail::Open_Edge_Set set(s.face_count);
    const std::size_t room = set.room();
    BOOST_TEST(room >= 3u * s.face_count);
    for (const OpenGL::Face* f = s.first_face; f; f = f->next) {
        if (!f->is_valid()) continue;
        const Vector3d* c[3] = {&f->p0, &f->p1, &f->p2};
        for (int i = 0; i < 3; ++i)
            set.close_or_open(OpenGL::edge_to_diff{c[i], c[(i + 1) % 3], &f->normal});
    }
    BOOST_TEST(set.room() == room);
    const std::vector<OpenGL::edge_to_diff> sorted = set.take_sorted();
    const std::vector<Vector3d> expected = reference_open_edges(s);
    BOOST_TEST_REQUIRE(!sorted.empty());
    BOOST_TEST_REQUIRE(2 * sorted.size() == expected.size());
    for (std::size_t i = 0; i < sorted.size(); ++i)
        BOOST_TEST((*sorted[i].a == expected[2 * i] && *sorted[i].b == expected[2 * i + 1]), "edge " << i);
    BOOST_TEST(set.room() == 0u);
}

// A stored edge keeps its pointers, its bucket's key, its link and its second corner's
// coordinates beside it (61 bytes of room): the first corner and the normal are read through
// the pointers where the second corner agrees. With all nine components beside it (109 bytes)
// eight searches at once were the largest part of a building's item edges' peak. The lookups'
// answers are those of the ordered set, as above.
BOOST_DATA_TEST_CASE(edge_set_keeps_at_most_64_bytes_of_room_a_stored_edge, bdata::make(mesh_rows), row) {
    Solid s;
    row.build(s);
    OpenGL::detail::Open_Edge_Set set(s.face_count);
    BOOST_TEST_REQUIRE(set.room() >= 3u * s.face_count);
    BOOST_TEST(set.room_bytes() <= 64u * set.room());
    for (const OpenGL::Face* f = s.first_face; f; f = f->next) {
        if (!f->is_valid()) continue;
        const Vector3d* c[3] = {&f->p0, &f->p1, &f->p2};
        for (int i = 0; i < 3; ++i)
            set.close_or_open(OpenGL::edge_to_diff{c[i], c[(i + 1) % 3], &f->normal});
    }
    BOOST_TEST(set.room_bytes() <= 64u * set.room());
    const std::vector<OpenGL::edge_to_diff> sorted = set.take_sorted();
    const std::vector<Vector3d> expected = reference_open_edges(s);
    BOOST_TEST_REQUIRE(2 * sorted.size() == expected.size());
    for (std::size_t i = 0; i < sorted.size(); ++i)
        BOOST_TEST((*sorted[i].a == expected[2 * i] && *sorted[i].b == expected[2 * i + 1]), "edge " << i);
    BOOST_TEST(set.room_bytes() == 0u);
}

// The open edges come in the ordered set's order where that order is not the bits': a zero of
// either sign is one value (the edges starting at -0 and +0 are ordered by their next component)
// and negative values order by their size.
BOOST_AUTO_TEST_CASE(edge_set_orders_signed_zeros_and_negatives_as_the_ordered_set) {
    Solid s;
    add_tri(s, Vector3d(-0.0, 2, 0), Vector3d(-1, 3, 1), Vector3d(-2, 2, 5));
    add_tri(s, Vector3d(0.0, 1, 0), Vector3d(-1, -0.0, 2), Vector3d(-2, 0.0, 3));
    add_tri(s, Vector3d(-0.0, 1, -0.0), Vector3d(-0.0, 1, -1), Vector3d(-3, 4, 0.0));
    add_tri(s, Vector3d(-0.0, -0.0, 7), Vector3d(0.0, 0.0, 6), Vector3d(-3, -0.5, 0.0));
    add_tri(s, Vector3d(-5, -1, 1), Vector3d(-5, 1, 1), Vector3d(-6, 2, 2));
    const std::vector<Vector3d> expected = reference_open_edges(s);
    s.compute_edges_by_set();
    BOOST_TEST_REQUIRE(expected.size() == 30u);
    BOOST_TEST_REQUIRE(s.edges.size() == expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        BOOST_TEST((s.edges[i] == expected[i] && std::signbit(s.edges[i].x) == std::signbit(expected[i].x)),
                   "point " << i);
}

// A long list of open edges (its first components sorted by their bits a byte at a time, the
// edges sharing one ordered by their other components) comes in the ordered set's order too:
// first components of either zero, negative, tiny and large, shared by dozens of edges whose next
// components are zeros of either sign, so that every edge is ordered past its first component.
BOOST_AUTO_TEST_CASE(edge_set_orders_a_long_list_of_shared_first_components_as_the_ordered_set) {
    const double firsts[] = {-0.0, 0.0, -1.0, -2.5, 3.0, -1e-9, 1e-300, 4096.0, -4096.5, 0.25};
    const double seconds[] = {-0.0, 0.0, -7.0, 2.0, -0.5};
    Solid s;
    int k = 0;
    for (const double x : firsts)
        for (const double y : seconds)
            for (int n = 0; n < 8; ++n, ++k) {
                // Each triangle leaned its own way, so that no two of them share a plane and none
                // of their edges cancel.
                const double z = 0.5 * n - 2;
                add_tri(s, Vector3d(x, y, z), Vector3d(x + 1 + 0.01 * k, y - 0.3 * n, z + 1),
                        Vector3d(x - 0.7 * n, y + 2 + 0.001 * k, z - 0.5));
            }
    const std::vector<Vector3d> expected = reference_open_edges(s);
    s.compute_edges_by_set();
    BOOST_TEST_REQUIRE(expected.size() == 6u * static_cast<std::size_t>(k));
    BOOST_TEST_REQUIRE(s.edges.size() == expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        BOOST_TEST((s.edges[i] == expected[i] && std::signbit(s.edges[i].x) == std::signbit(expected[i].x) &&
                    std::signbit(s.edges[i].y) == std::signbit(expected[i].y)),
                   "point " << i);
}

// Corners within the tolerance of each other on both sides of a cell border are one
// corner: the two triangles of a square whose shared corners differ by 4e-7 across a
// border leave only the square's outline.
BOOST_AUTO_TEST_CASE(edge_set_joins_corners_across_a_cell_border) {
    const double border = 7.0 / 4096;
    Solid s;
    add_tri(s, Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(1, border - 2e-7, 0));
    add_tri(s, Vector3d(1, border + 2e-7, 0), Vector3d(0, 1, 0), Vector3d(0, 0, 0));
    s.compute_edges_by_set();
    BOOST_TEST(s.edges.size() == 8u);
    BOOST_TEST((s.edges == reference_open_edges(s)));
}

// The cells begin half a cell off whole units (so that whole-millimetre corners lie inside a
// cell); corners a hair apart across such a border are one corner too.
BOOST_AUTO_TEST_CASE(edge_set_joins_corners_across_a_border_half_a_cell_off_whole_units) {
    const double border = 6.5 / 4096;
    Solid s;
    add_tri(s, Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(1, border - 2e-7, 0));
    add_tri(s, Vector3d(1, border + 2e-7, 0), Vector3d(0, 1, 0), Vector3d(0, 0, 0));
    s.compute_edges_by_set();
    BOOST_TEST(s.edges.size() == 8u);
    BOOST_TEST((s.edges == reference_open_edges(s)));
}

// Corners a hair apart across the cell borders of any of their coordinates, one, two or all
// three (bit i of the row: coordinate i lies at a border), are one corner: the two triangles of
// a parallelogram split along its diagonal, both ends of the diagonal a hair apart across the
// borders, leave only its outline. Whichever triangle comes first, the other's lookup starts in
// the cell across the borders and finds its edge only by probing the neighbouring cells of every
// coordinate near a border, in every combination.
BOOST_DATA_TEST_CASE(edge_set_joins_corners_across_the_borders_of_any_coordinates,
                     bdata::make({1, 2, 3, 4, 5, 6, 7}), axes) {
    // Cells begin half a cell off whole units: (k - 0.5) / 4096 is a border.
    const auto corner = [axes](double whole, double side) {
        Vector3d p;
        double* const parts[3] = {&p.x, &p.y, &p.z};
        for (int i = 0; i < 3; ++i)
            *parts[i] = (axes >> i & 1) != 0 ? whole - 0.5 / 4096 + side : whole + 0.25;
        return p;
    };
    const Vector3d start_below = corner(-1000, -2e-7), start_above = corner(-1000, 2e-7);
    const Vector3d end_below = corner(1000, -2e-7), end_above = corner(1000, 2e-7);
    const Vector3d start = corner(-1000, 0), end = corner(1000, 0), side(1000, 0, 0);
    Solid s;
    add_tri(s, start_below, start + side, end_below);
    add_tri(s, end_above, end - side, start_above);
    s.compute_edges_by_set();
    BOOST_TEST(s.edges.size() == 8u);
    BOOST_TEST((s.edges == reference_open_edges(s)));
}

// A mesh with a corner that is not a number gives the same edges as the plain loop,
// and the other faces' creases are all found.
BOOST_AUTO_TEST_CASE(crease_search_survives_corners_that_are_not_numbers) {
    Solid s;
    add_box(s, Vector3d(0, 0, 0), Vector3d(1, 1, 1));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    add_tri(s, Vector3d(5, 5, 5), Vector3d(nan, 5, 6), Vector3d(5, 6, 5));
    const std::vector<Vector3d> expected = reference_creases(s);
    s.compute_edges(0);
    BOOST_TEST(s.edges.size() >= 24u);
    BOOST_TEST_REQUIRE(s.edges.size() == expected.size());
}

// Faces stacked on one another by the thousand (a face set naming the same two triangles over
// and over) meet every other face's copy of their edges, and the crease search gave each pair:
// the octree's search of 2,000 faces spread over a metre took 18 s and 116 MB, the pairwise
// search of 8,000 faces a few millimetres across 10 s and 2 GB. The search gives up after what
// a mesh's faces need and the mesh gets the edges of the edge-set method: its six edges, each
// once. Rows: the size of the triangles (a metre in millimetres goes to the octree, 1 to the
// pairwise search), the copies of each triangle, searched whole or in four parts.
struct Stacked_Row {
    double size;
    int copies;
    bool in_parts;
};
std::ostream& operator<<(std::ostream& out, const Stacked_Row& row) {
    return out << row.size << " x " << row.copies << (row.in_parts ? " in parts" : "");
}
const Stacked_Row stacked_rows[] = {
    {1000, 1000, false}, {1000, 4000, false}, {1, 1000, false}, {1, 4000, false}, {1, 4000, true}};

BOOST_DATA_TEST_CASE(faces_stacked_by_the_thousand_get_the_edge_set_edges, bdata::make(stacked_rows), row) {
    Solid s;
    const Vector3d o(0, 0, 0), x(row.size, 0, 0), y(0, row.size, 0), z(0, 0, row.size);
    for (int i = 0; i < row.copies; ++i) {
        add_tri(s, o, x, y);
        add_tri(s, o, x, z);
    }
    const std::vector<Vector3d> expected = reference_open_edges(s);
    BOOST_TEST_REQUIRE(expected.size() == 12u);
    if (row.in_parts) {
        OpenGL::Edge_Search_Parts parts(s, 4);
        {
            std::vector<std::jthread> threads;
            for (int p = 0; p < parts.part_count(); ++p)
                threads.emplace_back([&parts, p] { parts.run_part(p); });
        }
        parts.finish();
    } else {
        s.compute_edges(0);
    }
    BOOST_TEST((s.edges == expected));
}

// A cancelled build ends the crease searches of its large meshes, the octree's (a sphere of
// 100) and the pairwise one's (of 0.5), which searched a mesh of a million faces on for seconds:
// the meshes are left without edges. Without a cancel they get theirs.
BOOST_DATA_TEST_CASE(a_cancelled_build_ends_the_crease_search, bdata::make({100.0, 0.5}), radius) {
    Solid cancelled, whole;
    add_sphere(cancelled, Vector3d(0, 0, 0), radius, 70, 60);
    add_sphere(whole, Vector3d(0, 0, 0), radius, 70, 60);
    BOOST_TEST_REQUIRE(cancelled.face_count >= 8000u);
    {
        OpenGL::Tess_Stop_Scope stop([] { return true; });
        cancelled.compute_edges(0);
    }
    BOOST_TEST(cancelled.edges.empty());
    whole.compute_edges(0);
    BOOST_TEST(!whole.edges.empty());
}

// The edge-set method, which a mesh whose crease search gave up gets (a face set of one triangle
// a million times), ends on a cancel too, leaving the mesh without edges; it went on through all
// the faces after the search had ended. Without a cancel the mesh gets its edges.
BOOST_AUTO_TEST_CASE(a_cancelled_build_ends_the_edge_set_method) {
    Solid cancelled, whole;
    add_sphere(cancelled, Vector3d(0, 0, 0), 100, 70, 60);
    add_sphere(whole, Vector3d(0, 0, 0), 100, 70, 60);
    BOOST_TEST_REQUIRE(cancelled.face_count >= 8000u);
    {
        OpenGL::Tess_Stop_Scope stop([] { return true; });
        cancelled.compute_edges_by_set();
    }
    BOOST_TEST(cancelled.edges.empty());
    whole.compute_edges_by_set();
    BOOST_TEST(!whole.edges.empty());
}

// A mesh searched in parts on four threads gives the edges of one search. Only large
// meshes of the pairwise method are worth it; the parts work on any mesh.
BOOST_AUTO_TEST_CASE(search_in_parts_gives_the_edges_of_one_search) {
    Solid whole, split;
    add_sphere(whole, Vector3d(0, 0, 0), 0.5, 24, 36);
    add_sphere(split, Vector3d(0, 0, 0), 0.5, 24, 36);
    whole.compute_edges(0);
    BOOST_TEST(!whole.edges.empty());
    OpenGL::Edge_Search_Parts parts(split, 4);
    BOOST_TEST(parts.part_count() == 4);
    {
        std::vector<std::jthread> threads;
        for (int p = 0; p < parts.part_count(); ++p)
            threads.emplace_back([&parts, p] { parts.run_part(p); });
    }
    parts.finish();
    BOOST_TEST((split.edges == whole.edges));

    Solid large, spread, small;
    add_sphere(large, Vector3d(0, 0, 0), 0.5, 70, 60);
    BOOST_TEST_REQUIRE(large.face_count >= 8000u);
    BOOST_TEST(OpenGL::Edge_Search_Parts::worth_splitting(large));
    add_sphere(spread, Vector3d(0, 0, 0), 100, 70, 60); // the octree's
    BOOST_TEST(!OpenGL::Edge_Search_Parts::worth_splitting(spread));
    add_box(small, Vector3d(0, 0, 0), Vector3d(1, 1, 1), 3);
    BOOST_TEST(!OpenGL::Edge_Search_Parts::worth_splitting(small));
    large.edge_set_method = 1;
    BOOST_TEST(!OpenGL::Edge_Search_Parts::worth_splitting(large));
}

// The part that ends last puts the mesh's edges together (the search's memory goes with it, not
// at the end of the whole edge stage), and a finish after it changes nothing. The searches'
// edge lists keep no room beyond their points: a mesh keeps its list as long as it lives.
BOOST_AUTO_TEST_CASE(the_last_part_puts_the_edges_together_and_edge_lists_keep_no_spare_room) {
    Solid whole, split, spread;
    add_sphere(whole, Vector3d(0, 0, 0), 0.5, 24, 36);
    add_sphere(split, Vector3d(0, 0, 0), 0.5, 24, 36);
    add_sphere(spread, Vector3d(0, 0, 0), 100, 70, 60); // the octree's
    whole.compute_edges(0);
    spread.compute_edges(0);
    BOOST_TEST_REQUIRE(!whole.edges.empty());
    BOOST_TEST_REQUIRE(!spread.edges.empty());
    BOOST_TEST(whole.edges.bytes() <= whole.edges.size() * sizeof(Vector3d));
    BOOST_TEST(spread.edges.bytes() <= spread.edges.size() * sizeof(Vector3d));
    OpenGL::Edge_Search_Parts parts(split, 3);
    {
        std::vector<std::jthread> threads;
        for (int p = 0; p < parts.part_count(); ++p)
            threads.emplace_back([&parts, p] { parts.run_part(p); });
    }
    BOOST_TEST((split.edges == whole.edges));
    BOOST_TEST(split.edges.bytes() <= split.edges.size() * sizeof(Vector3d));
    parts.finish();
    BOOST_TEST((split.edges == whole.edges));
}

// Parts that never ran leave the mesh without edges rather than with some of them.
BOOST_AUTO_TEST_CASE(search_in_parts_with_a_missing_part_gives_no_edges) {
    Solid s;
    add_box(s, Vector3d(0, 0, 0), Vector3d(1, 1, 1), 4);
    OpenGL::Edge_Search_Parts parts(s, 3);
    parts.run_part(0);
    parts.run_part(2);
    parts.finish();
    BOOST_TEST(s.edges.empty());
    BOOST_CHECK_THROW(parts.run_part(3), Exception);
    parts.run_part(1);
    parts.finish();
    BOOST_TEST(s.edges.size() == 12u * 4 * 2);
}

BOOST_AUTO_TEST_SUITE_END()
