// The steps of a mesh difference that Solid::boolean_operation and Difference_Series share: the
// ray-parity crossing of one face, the side tests of a piece and the rules that keep a piece.
// Both must take them from here, so that a series of cuts gives the faces one cut at a time gives.
#pragma once

#include "geometry/face.h"
#include "geometry/face_pool.h"
#include "geometry/math_types.h"
#include "geometry/solid.h"
#include "geometry/solid_building.h"

#include <algorithm>
#include <vector>

namespace OpenGL::detail {

enum Boolean_Kind : int { boolean_union = 0, boolean_difference = 1, boolean_intersection = 2 };

// Below this many faces a difference works on the whole mesh; from it on only on the faces near
// the operand, keeping the feature edges of the rest.
inline constexpr std::uint32_t large_difference_faces = 65;
// While B holds fewer pieces than this, a difference samples doubtful pieces of O at more points.
inline constexpr std::uint32_t extra_sample_limit = 128;

// The part of a coordinate the rounding of a ray's computed point, and of the face's plane it
// is computed on, can move the point by: 2^-40, some four thousand units of the last place (the
// arithmetic's own is a few tens of them). A millionth (0.1 m at 1E5 m) put every face near a
// ray in its way, and made the cuts of a product far from the origin slow.
inline constexpr double coordinate_rounding = 0x1p-40;

// The face's box widened to where its side tests can pass (solid_building.cpp), infinite for a
// face too thin for that bound.
void face_reach(const Face& f, Vector3d& low, Vector3d& high);
// How far the ray's computed points stray because of the coordinates it starts from.
double start_slack(const Vector3d& p);

// Whether a ray's point on the face's plane counts as crossing the face: Face::contains_point, or
// a point its side tests cannot tell from the face's border for the rounding of their arithmetic
// (surely_contains does not turn it away). The centroid of one triangle of a rectangle lies on the
// rectangle's other diagonal, so a piece's test ray often meets the other solid's face of that
// rectangle, cut along that diagonal, exactly on the edge its two triangles share; the rounding
// of the side tests could turn the point away from both, and the piece was taken for one on the
// wrong side: a piece of a wall's face inside an opening as thick as the wall was kept (1E6 m out,
// 4 to 9 % of the volume gone), as was one of a wall's back face inside each of a row of doors
// (millimetres, 17 degrees: no volume left), and half of the side of a door in a wall of two
// openings was left out. Two faces that both take the point give one crossing (a later one at the
// same point is not counted).
bool ray_point_on_face(const Face& f, const Vector3d& h);

// One face's part in a ray-parity test from `from` along d, split in two: parity_hit finds where
// the ray crosses the face (false when it does not), parity_count counts the hit unless an earlier
// one lies at the same point, and flips inside. Only the count depends on the order the faces are
// taken in. Entry has the face's normal (nx, ny, nz) as doubles, its plane offset, its reach box
// (low, high) and the face.
template <class Entry>
[[gnu::always_inline]] inline bool parity_hit(const Entry& e, double along, const Vector3d& from,
                                              const Vector3d& d, double slack, Vector3d& h) {
    const double t = (e.offset - (e.nx * from.x + e.ny * from.y + e.nz * from.z)) / along;
    if (t < 0) return false;
    h = from + Vector3d::scaled(d, t);
    if (h.x < e.low.x - slack || h.x > e.high.x + slack || h.y < e.low.y - slack || h.y > e.high.y + slack ||
        h.z < e.low.z - slack || h.z > e.high.z + slack)
        return false;
    return ray_point_on_face(*e.face, h);
}

inline void parity_count(const Vector3d& h, std::vector<Vector3d>& hits, bool& inside) {
    for (const Vector3d& seen : hits)
        if (Vector3d::near_equal(seen, h)) return;
    hits.push_back(h);
    inside = !inside;
}

// Whether a ray that crossed faces at these points, taken in the faces' order, ends inside: the
// answer of parity_count over them in that order. A ray along a wall of a thousand openings
// crosses two thousand faces, and comparing each crossing with every one counted before it took
// most of the wall's cut; points further apart along one axis than near_equal reaches are
// compared with none of each other here.
bool crossings_inside(const std::vector<Vector3d>& points, Crossing_Scratch& scratch);

struct Side_Test {
    bool front;
    bool back;
};

inline Vector3d offset_point(const Vector3d& c, const Vector3f& n, double sign) {
    const double offset = current_test_offset();
    return Vector3d(c.x + sign * n.x * offset, c.y + sign * n.y * offset, c.z + sign * n.z * offset);
}

// Against is anything with Parity_Faces' contains_points(p, q, direction, p_inside, q_inside).
template <class Against> Side_Test test_sides(const Against& against, const Vector3d& c, const Vector3f& n) {
    Side_Test t{false, false};
    against.contains_points(offset_point(c, n, 1), offset_point(c, n, -1), n, t.front, t.back);
    return t;
}

inline bool keep_first_piece(int kind, const Side_Test& t) {
    switch (kind) {
    case boolean_union:
        return !t.front; // not in O, nor on a boundary where O continues
    case boolean_difference:
        return !t.back; // not in O, nor on a boundary shared with O
    default:
        return t.back; // inside O
    }
}

inline bool keep_second_piece(int kind, const Side_Test& t) {
    if (kind == boolean_union) return !t.front && !t.back;
    return t.front && t.back;
}

// Removes from s every face for which keep returns false; keep may look at s's current count.
template <class Keep> void filter_faces(Solid& s, Keep keep) {
    Face** link = &s.first_face;
    while (Face* f = *link) {
        if (keep(*f)) {
            link = &f->next;
            continue;
        }
        *link = f->next;
        free_face(f);
        --s.face_count;
    }
}

// A piece of O that seems to lie in S may still straddle S's border through its centroid only;
// moving the sample towards each corner in turn catches that while the piece count is small.
template <class Against>
Side_Test sample_second_piece(const Against& s, const Face& q, std::uint32_t pieces, int kind) {
    Vector3d c;
    q.centroid(c);
    Side_Test t = test_sides(s, c, q.normal);
    if (kind != boolean_difference || pieces >= extra_sample_limit) return t;
    const Vector3d* corners[3] = {&q.p0, &q.p1, &q.p2};
    for (const Vector3d* corner : corners) {
        if (!(t.front && t.back)) break;
        c = c + Vector3d::scaled(*corner - c, 1.0 / 8);
        t = test_sides(s, c, q.normal);
    }
    return t;
}

inline bool segment_clear_of_box(const Vector3d& a, const Vector3d& b, const Vector3d& min,
                                 const Vector3d& max) {
    const double lo[3] = {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
    const double hi[3] = {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
    const double bmin[3] = {min.x, min.y, min.z}, bmax[3] = {max.x, max.y, max.z};
    for (int i = 0; i < 3; ++i) {
        if (hi[i] <= bmin[i] || lo[i] >= bmax[i]) return true;
    }
    return false;
}

inline bool boxes_overlap_strictly(const Vector3d& amin, const Vector3d& amax, const Vector3d& bmin,
                                   const Vector3d& bmax) {
    return amin.x < bmax.x && amax.x > bmin.x && amin.y < bmax.y && amax.y > bmin.y && amin.z < bmax.z &&
           amax.z > bmin.z;
}

inline void enlarge_box(Vector3d& min, Vector3d& max) {
    const Vector3d e = max - min;
    min = Vector3d(min.x - 0.05 * e.x, min.y - 0.05 * e.y, min.z - 0.05 * e.z);
    max = Vector3d(max.x + 0.05 * e.x, max.y + 0.05 * e.y, max.z + 0.05 * e.z);
}

inline void finish_flags(Solid& s, std::uint8_t oriented) {
    s.edges_simplified = 0;
    s.edge_set_method = 0;
    s.volume_factor = 1.0;
    s.oriented = oriented;
    s.textured = 0;
}

} // namespace OpenGL::detail
