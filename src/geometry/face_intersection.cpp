#include "geometry/face_intersection.h"

#include "geometry/face.h"
#include "geometry/face_pool.h"
#include "geometry/solid.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace OpenGL {

namespace {

enum class Side { on, front, back };

Side side_of(const Double_Plane& plane, const Vector3d& p) {
    const double d = plane_distance(plane, p);
    if (std::fabs(d) < 1e-6) return Side::on;
    return d > 0 ? Side::front : Side::back;
}

struct Crossings {
    bool all_one_side = false;
    bool has01 = false, has12 = false, has20 = false;
    bool joined = false; // two crossings taken for one corner (join_near_crossings)
    Vector3d i01, i12, i20;
};

// A split takes a crossing this near a corner the plane passes within 1e-6 of for that corner.
// The plane of a turned cutter's face (its float normal through one corner) misses the face's
// other corners by about 1e-7 of its size, and a wall's edge meeting it at a grazing angle near
// such a corner crossed it micrometres along the edge (up to some 30 for a slit 0.01 wide
// through a wall turned 17 degrees to 1.09 rad about the vertical): a second corner beside the
// one the cut's other faces make there, over the 1e-6 a mesh's corners are welded by, and the
// edges between the two were left open. A hundred times the weld takes edges down to a
// hundredth of a radian to the plane; further along, the crossing is the edge's own.
constexpr double corner_reach = 1e-4;
// A crossing made before lies on an edge this near its line: a point worked out on the line
// strays from it by the rounding of its coordinates (some 1e-10 at 1E6 m), and a hundredth of
// the weld leaves the faces beside the edge closed.
constexpr double on_edge_reach = 1e-8;
// Failing such a crossing, one this near that lies within the weld of the edge's line. Two edges
// that meet at a corner a little beyond the plane (a diagonal of a cell's piece and the side it
// starts from, a slit's width past it) cross it just over the weld apart, each crossing within the
// weld of the other's edge: the mesh's weld then takes the one for a corner on the other's edge,
// and the edges there were open (rows of 80 slits through a wall turned 17 degrees).
constexpr double weld_reach = 1e-5;
// Away from the cutter, an end of an edge this near the plane counts as on it. A door's back face
// lies in a wall's back face; its float plane passed the wall's far corner, 84 m on, 1.04e-6 off
// (just over the weld), and crossed the floor's diagonal from that corner (at 0.003 rad to the
// plane) 3.5e-4 along it, where the diagonal lies 1.04e-6 inside the back face's line. The last
// door's side crossed the edge that crossing made 1.03e-6 from the wall's corner of the cut, and
// the floor was open there (rows of 70 doors as thick as the wall turned 17 degrees and 1.09 rad,
// 2 and 4 edges). Ten times the weld takes the tilt of a float plane over some 100 m.
constexpr double far_on_reach = 1e-5;

bool clear_of(const Vector3d& a, const Vector3d& b, const BoundingBox& box) {
    return std::max(a.x, b.x) < box.min.x || std::min(a.x, b.x) > box.max.x ||
           std::max(a.y, b.y) < box.min.y || std::min(a.y, b.y) > box.max.y ||
           std::max(a.z, b.z) < box.min.z || std::min(a.z, b.z) > box.max.z;
}

// A face's crossing nearer than this to its other crossing, where that one lies on a side of the
// cutter's face, is taken for it: the two are one corner of the cut's outline, and the faces
// across the crossing's edge take it too. A slit's side crossed a wall's sliver (a fan piece 12 um
// deep under the slits' heads) on its long side at the slit's head corner and along its diagonal
// 1.22e-6 under it: a second corner just over the weld, which lay within the weld of the diagonal
// of the slit's side ending at the first, and the short edge between them was met twice each way
// (a row of 72 slits through a wall turned 0.7 rad, 12 edges). The plane now cuts the sliver
// through the corner alone, and the face across the diagonal takes the sliver's tip. Only a
// crossing not made before moves (the faces across its edge have not taken it), and never one on
// the cutter's sides: the cutter's own pieces meet the outline there.
constexpr double join_reach = 1e-5;

double distance_to_segment(const Vector3d& p, const Vector3d& a, const Vector3d& b) {
    const Vector3d ab = b - a;
    const double length2 = ab.dot(ab);
    const double t = length2 > 0 ? std::clamp((p - a).dot(ab) / length2, 0.0, 1.0) : 0.0;
    return distance(p, a + Vector3d::scaled(ab, t));
}

bool on_sides_of(const Vector3d& p, const Face& cutter) {
    return distance_to_segment(p, cutter.p0, cutter.p1) < point_tolerance ||
           distance_to_segment(p, cutter.p1, cutter.p2) < point_tolerance ||
           distance_to_segment(p, cutter.p2, cutter.p0) < point_tolerance;
}

void join_near_crossings(Crossings& c, const bool made[3], const Face& cutter, Edge_Crossings& held) {
    if (int(c.has01) + int(c.has12) + int(c.has20) != 2) return;
    Vector3d* const at[3] = {&c.i01, &c.i12, &c.i20};
    const int i = c.has01 ? 0 : 1;
    const int j = c.has20 ? 2 : 1;
    const double apart = distance(*at[i], *at[j]);
    if (!(apart < join_reach) || Vector3d::near_equal(*at[i], *at[j])) return;
    const bool on_i = on_sides_of(*at[i], cutter), on_j = on_sides_of(*at[j], cutter);
    if (on_i == on_j) return;
    const int kept = on_i ? i : j, moved = on_i ? j : i;
    if (made[moved]) return;
    held.alias(*at[moved], *at[kept]);
    *at[moved] = *at[kept];
    c.joined = true;
}

// With split, a crossing within corner_reach of an end of its edge that lies on the plane is
// left out: the split runs through that corner. So is one on an edge whose two ends lie on the
// plane: where the edge crosses it is the rounding's choice (a wall in feet, not turned, had the
// edges of the first slit's head split by the next slit's head at such points, three open edges
// at each slit and a strip of the slit's sides missing), and the edge lies on it. With reach (the
// cutter's box), so is one whose segment from an end within far_on_reach of the plane lies
// outside the box.
Crossings crossings_of(const Face& f, const Double_Plane& plane, bool split = false,
                       Edge_Crossings* held = nullptr, const BoundingBox* reach = nullptr,
                       const Face* cutter = nullptr) {
    Crossings c;
    const Side s0 = side_of(plane, f.p0), s1 = side_of(plane, f.p1), s2 = side_of(plane, f.p2);
    if (s0 == s1 && s1 == s2) {
        c.all_one_side = true;
        return c;
    }
    // 0: kept; 1: left out; 2 and 3: left out away from the cutter beside a (2) or b (3).
    const auto left_out = [&](const Vector3d& a, Side sa, const Vector3d& b, Side sb, const Vector3d& at) {
        if (!split) return 0;
        if (sa == Side::on && sb == Side::on) return 1;
        if ((sa == Side::on && distance(a, at) < corner_reach) ||
            (sb == Side::on && distance(b, at) < corner_reach))
            return 1;
        if (reach == nullptr) return 0;
        const auto away = [&](const Vector3d& end) {
            return std::fabs(plane_distance(plane, end)) < far_on_reach && clear_of(end, at, *reach);
        };
        return away(a) ? 2 : (away(b) ? 3 : 0);
    };
    double t;
    bool* const has[3] = {&c.has01, &c.has12, &c.has20};
    Vector3d* const at[3] = {&c.i01, &c.i12, &c.i20};
    const Vector3d* const corner[3] = {&f.p0, &f.p1, &f.p2};
    const Side side[3] = {s0, s1, s2};
    int out[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        *has[i] = segment_plane_intersection(*corner[i], *corner[j], plane, *at[i], t);
        if (*has[i]) out[i] = left_out(*corner[i], side[i], *corner[j], side[j], *at[i]);
        if (out[i] != 0) *has[i] = false;
    }
    // A crossing left out away from the cutter stays when the other edge from its corner keeps
    // one: left out, the split from that one would run to the opposite corner, off the plane.
    for (int i = 0; i < 3; ++i) {
        if (out[i] < 2) continue;
        const int other = out[i] == 2 ? (i + 2) % 3 : (i + 1) % 3;
        if (*has[other]) *has[i] = true;
    }
    if (held != nullptr) {
        // One within the weld of it is already the same corner: the crossing stays as it was.
        // True when the crossing was made before.
        const auto share = [&](bool has, const Vector3d& a, const Vector3d& b, Vector3d& at) {
            if (!has) return false;
            Vector3d made;
            if (!held->find(a, b, plane, at, made)) {
                held->add(at);
                return false;
            }
            if (!Vector3d::near_equal(made, at)) at = made;
            return true;
        };
        const bool made[3] = {share(c.has01, f.p0, f.p1, c.i01), share(c.has12, f.p1, f.p2, c.i12),
                              share(c.has20, f.p2, f.p0, c.i20)};
        if (cutter != nullptr) join_near_crossings(c, made, *cutter, *held);
    }
    return c;
}

Face* piece_of(const Face& f, const Vector3d& a, const Vector3d& b, const Vector3d& c) {
    Face* piece = new_face();
    piece->p0 = a;
    piece->p1 = b;
    piece->p2 = c;
    piece->normal = f.normal;
    piece->next = nullptr;
    piece->clear_texture();
    return piece;
}

bool near_corner(const Vector3d& p, const Face& f) {
    return Vector3d::near_equal(p, f.p0) || Vector3d::near_equal(p, f.p1) || Vector3d::near_equal(p, f.p2);
}

double component(const Vector3d& v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// Where the line of the two planes crosses a triangle, along the projection axis: from the vertex
// alone on its side (vv0, distance d0) along its two edges.
void interval(double vv0, double vv1, double vv2, double d0, double d1, double d2, double& i0, double& i1) {
    i0 = vv0 + (vv1 - vv0) * d0 / (d0 - d1);
    i1 = vv0 + (vv2 - vv0) * d0 / (d0 - d2);
}

// False when the triangle is coplanar with the other one (all distances 0).
bool compute_interval(const double vv[3], const double d[3], double& i0, double& i1) {
    if (d[0] * d[1] > 0) {
        interval(vv[2], vv[0], vv[1], d[2], d[0], d[1], i0, i1);
    } else if (d[0] * d[2] > 0) {
        interval(vv[1], vv[0], vv[2], d[1], d[0], d[2], i0, i1);
    } else if (d[1] * d[2] > 0 || d[0] != 0) {
        interval(vv[0], vv[1], vv[2], d[0], d[1], d[2], i0, i1);
    } else if (d[1] != 0) {
        interval(vv[1], vv[0], vv[2], d[1], d[0], d[2], i0, i1);
    } else if (d[2] != 0) {
        interval(vv[2], vv[0], vv[1], d[2], d[0], d[1], i0, i1);
    } else {
        return false;
    }
    if (i0 > i1) std::swap(i0, i1);
    return true;
}

// Signed distances of three points to the plane through p with normal n; below 1e-6 counts as 0.
// False when all three lie strictly on one side.
bool distances_to_plane(const Vector3d& n, const Vector3d& p, const Vector3d* q[3], double d[3]) {
    const double offset = -n.dot(p);
    for (int i = 0; i < 3; ++i) {
        d[i] = n.dot(*q[i]) + offset;
        if (std::fabs(d[i]) < 1e-6) d[i] = 0;
    }
    return !(d[0] * d[1] > 0 && d[0] * d[2] > 0);
}

} // namespace

std::size_t Edge_Crossings::Cell_Hash::operator()(const Cell& cell) const {
    std::uint64_t h = 1469598103934665603ull;
    for (const std::int64_t part : {cell.x, cell.y, cell.z})
        h = (h ^ static_cast<std::uint64_t>(part)) * 1099511628211ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
}

// Cells twice the reach wide: the points within it of a point lie in the cell of the point and
// in the seven beside the corner it is nearest.
Edge_Crossings::Cell Edge_Crossings::cell_of(const Vector3d& p) {
    const auto index = [](double v) {
        const double c = std::floor(v / (2 * corner_reach));
        // Coordinates past some 2e14 (or not finite) share the end cells: only a wasted test.
        return static_cast<std::int64_t>(std::clamp(std::isfinite(c) ? c : 0.0, -1e18, 1e18));
    };
    return {index(p.x), index(p.y), index(p.z)};
}

bool Edge_Crossings::find(const Vector3d& a, const Vector3d& b, const Double_Plane& plane, const Vector3d& at,
                          Vector3d& point) const {
    if (cells_.empty()) return false;
    const Vector3d ab = b - a;
    const double length2 = ab.dot(ab);
    if (!(length2 > 0)) return false;
    const Cell c = cell_of(at);
    // Towards the nearer side of the cell along each axis.
    const Cell beside = cell_of(at + Vector3d(corner_reach, corner_reach, corner_reach));
    const std::int64_t step[3] = {beside.x == c.x ? -1 : 1, beside.y == c.y ? -1 : 1,
                                  beside.z == c.z ? -1 : 1};
    double nearest = weld_reach;
    bool beside_edge = false;
    for (int k = 0; k < 8; ++k) {
        const Cell near{c.x + ((k & 1) ? step[0] : 0), c.y + ((k & 2) ? step[1] : 0),
                        c.z + ((k & 4) ? step[2] : 0)};
        const auto cell = cells_.find(near);
        if (cell == cells_.end()) continue;
        for (const Held& h : cell->second) {
            const Vector3d& p = h.at;
            const double apart = distance(p, at);
            if (apart >= corner_reach || side_of(plane, p) != Side::on) continue;
            if (Vector3d::near_equal(p, a) || Vector3d::near_equal(p, b)) continue;
            const double t = (p - a).dot(ab) / length2;
            if (!(t > 0 && t < 1)) continue;
            const double off = distance(p, a + Vector3d::scaled(ab, t));
            if (off <= on_edge_reach) {
                point = h.use;
                return true;
            }
            if (off < point_tolerance && apart < nearest) {
                nearest = apart;
                point = h.use;
                beside_edge = true;
            }
        }
    }
    return beside_edge;
}

void Edge_Crossings::add(const Vector3d& point) {
    cells_[cell_of(point)].push_back({point, point});
}

void Edge_Crossings::alias(const Vector3d& point, const Vector3d& use) {
    std::vector<Held>& cell = cells_[cell_of(point)];
    for (Held& h : cell) {
        if (h.at == point) {
            h.use = use;
            return;
        }
    }
    cell.push_back({point, use});
}

bool segment_plane_intersection(const Vector3d& a, const Vector3d& b, const Plane& plane, Vector3d& point,
                                double& t) {
    return segment_plane_intersection(a, b, Double_Plane(plane), point, t);
}

bool segment_plane_intersection(const Vector3d& a, const Vector3d& b, const Double_Plane& plane,
                                Vector3d& point, double& t) {
    t = -1;
    const Vector3d ab = b - a;
    const double den = plane.n.dot(ab);
    if (den != 0) t = (-plane.n.dot(a) - plane.d) / den;
    if (!(t > 0 && t < 1)) return false;
    const Vector3d p = a + Vector3d::scaled(ab, t);
    if (Vector3d::near_equal(p, a) || Vector3d::near_equal(p, b)) return false;
    point = p;
    return true;
}

bool Face::intersect_plane(const Plane& plane, Vector3d& a, Vector3d& b) const {
    const Crossings c = crossings_of(*this, Double_Plane(plane));
    if (c.all_one_side) return false;
    if (c.has01 && c.has12) {
        a = c.i01, b = c.i12;
    } else if (c.has01 && c.has20) {
        a = c.i01, b = c.i20;
    } else if (c.has12 && c.has20) {
        a = c.i12, b = c.i20;
    } else if (c.has12) {
        a = c.i12, b = p0;
    } else if (c.has20) {
        a = c.i20, b = p1;
    } else if (c.has01) {
        a = c.i01, b = p2;
    } else {
        return false;
    }
    return true;
}

namespace {

// The pieces of f along its crossings c (see Face::split_by_plane).
Face* split_with(const Face& f, const Crossings& c, Face*& second, Face*& third) {
    const Vector3d &p0 = f.p0, &p1 = f.p1, &p2 = f.p2;
    if (c.all_one_side) return nullptr;
    Face* first = nullptr;
    Face* two = nullptr;
    Face* three = nullptr;
    if (c.has01 && c.has12) {
        first = piece_of(f, p0, c.i01, p2);
        two = piece_of(f, c.i01, p1, c.i12);
        three = piece_of(f, c.i01, c.i12, p2);
    } else if (c.has12 && c.has20) {
        first = piece_of(f, p0, p1, c.i12);
        two = piece_of(f, c.i12, p2, c.i20);
        three = piece_of(f, p0, c.i12, c.i20);
    } else if (c.has01 && c.has20) {
        first = piece_of(f, c.i01, p1, p2);
        two = piece_of(f, c.i01, p2, c.i20);
        three = piece_of(f, c.i01, c.i20, p0);
    } else if (c.has01) {
        first = piece_of(f, p0, c.i01, p2);
        two = piece_of(f, c.i01, p1, p2);
    } else if (c.has12) {
        first = piece_of(f, p0, p1, c.i12);
        two = piece_of(f, p0, c.i12, p2);
    } else if (c.has20) {
        first = piece_of(f, p0, p1, c.i20);
        two = piece_of(f, p1, p2, c.i20);
    } else {
        return nullptr;
    }
    if (!c.joined) {
        second = two;
        third = three;
        return first;
    }
    // Crossings joined into one corner leave pieces with two corners the same: they go.
    Face* kept[3] = {nullptr, nullptr, nullptr};
    int count = 0;
    for (Face* piece : {first, two, three}) {
        if (piece == nullptr) continue;
        if (piece->p0 == piece->p1 || piece->p1 == piece->p2 || piece->p2 == piece->p0) {
            free_face(piece);
            continue;
        }
        kept[count++] = piece;
    }
    second = kept[1];
    third = kept[2];
    return kept[0];
}

} // namespace

Face* Face::split_by_plane(const Plane& plane, Face*& second, Face*& third, Edge_Crossings* crossings) const {
    return split_by_plane(Double_Plane(plane), second, third, crossings);
}

Face* Face::split_by_plane(const Double_Plane& plane, Face*& second, Face*& third,
                           Edge_Crossings* crossings) const {
    return split_with(*this, crossings_of(*this, plane, true, crossings), second, third);
}

Face* split_by_plane_within(const Face& f, const Double_Plane& plane, Face*& second, Face*& third,
                            Edge_Crossings* crossings, const BoundingBox& reach, const Face& cutter) {
    return split_with(f, crossings_of(f, plane, true, crossings, &reach, &cutter), second, third);
}

bool tri_tri_intersect(const Vector3d& v0, const Vector3d& v1, const Vector3d& v2, const Vector3f& n1f,
                       const Vector3d& u0, const Vector3d& u1, const Vector3d& u2, const Vector3f& n2f) {
    const Vector3d n1(n1f.x, n1f.y, n1f.z), n2(n2f.x, n2f.y, n2f.z);
    const Vector3d* us[3] = {&u0, &u1, &u2};
    const Vector3d* vs[3] = {&v0, &v1, &v2};
    double du[3], dv[3];
    if (!distances_to_plane(n1, v0, us, du)) return false;
    if (!distances_to_plane(n2, u0, vs, dv)) return false;

    const Vector3d dir = cross(n1, n2);
    int axis = 0;
    double largest = std::fabs(dir.x);
    if (std::fabs(dir.y) > largest) axis = 1, largest = std::fabs(dir.y);
    if (std::fabs(dir.z) > largest) axis = 2;

    const double vp[3] = {component(v0, axis), component(v1, axis), component(v2, axis)};
    const double up[3] = {component(u0, axis), component(u1, axis), component(u2, axis)};
    double a0, a1, b0, b1;
    if (!compute_interval(vp, dv, a0, a1)) return false;
    if (!compute_interval(up, du, b0, b1)) return false;
    return a0 < b1 && a1 > b0;
}

bool Face::intersects_face(const Face& other) const {
    for (double shift : {1e-4, -1e-4}) {
        const Vector3d move(normal.x * shift, normal.y * shift, normal.z * shift);
        if (tri_tri_intersect(other.p0 + move, other.p1 + move, other.p2 + move, other.normal, p0, p1, p2,
                              normal))
            return true;
    }
    return false;
}

bool Face::shares_two_corners(const Face& other) const {
    const int shared =
        int(near_corner(p0, other)) + int(near_corner(p1, other)) + int(near_corner(p2, other));
    return shared >= 2;
}

bool Face::contains_point(const Vector3d& point) const {
    const Vector3d e12 = p2 - p1, e02 = p2 - p0, e01 = p1 - p0;
    return cross(e12, point - p1).dot(cross(e12, p0 - p1)) >= 0 &&
           cross(e02, point - p0).dot(cross(e02, p1 - p0)) >= 0 &&
           cross(e01, point - p0).dot(cross(e01, p2 - p0)) >= 0;
}

void Solid::section_segments(const Plane& plane, std::vector<Vector3d>& out) const {
    Vector3d a, b;
    for (const Face* f = first_face; f; f = f->next) {
        if (f->intersect_plane(plane, a, b)) {
            out.push_back(a);
            out.push_back(b);
        }
    }
}

} // namespace OpenGL
