// Union, difference and intersection of two triangle meshes. Each mesh is split along the faces
// of the other, every piece is classified by two ray-parity tests just in front of and just behind
// it, and the pieces that belong to the result are joined. There is no exact arithmetic and no
// topology: open or self-intersecting input gives whatever the parity rule gives.
#include "geometry/detail/boolean_steps.h"
#include "geometry/solid.h"
#include "geometry/solid_building.h"

#include "core/ifc_config.h"
#include "geometry/face_intersection.h"
#include "geometry/face_pool.h"
#include "geometry/tolerant_map.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace OpenGL {

namespace {

using detail::boolean_difference;
using detail::boolean_intersection;
using detail::boolean_union;
using detail::boxes_overlap_strictly;
using detail::enlarge_box;
using detail::filter_faces;
using detail::finish_flags;
using detail::keep_first_piece;
using detail::keep_second_piece;
using detail::large_difference_faces;
using detail::sample_second_piece;
using detail::segment_clear_of_box;
using detail::test_sides;

bool box_may_touch(const BoundingBox& box, const Face& f) {
    const auto apart = [](double lo, double hi, double a, double b, double c) {
        return (a < lo && b < lo && c < lo) || (a > hi && b > hi && c > hi);
    };
    return !(apart(box.min.x, box.max.x, f.p0.x, f.p1.x, f.p2.x) ||
             apart(box.min.y, box.max.y, f.p0.y, f.p1.y, f.p2.y) ||
             apart(box.min.z, box.max.z, f.p0.z, f.p1.z, f.p2.z));
}

// Puts a solid's faces back in their order from its near and far parts unless dismissed: a
// difference that fails on the way (out of memory) leaves the mesh as it was.
class Faces_Back {
public:
    Faces_Back(Solid& solid, Solid& near, Solid& far) : solid_(solid), near_(near), far_(far) {
        order_.reserve(solid.face_count);
        for (Face* f = solid.first_face; f; f = f->next)
            order_.push_back(f);
    }
    Faces_Back(const Faces_Back&) = delete;
    Faces_Back& operator=(const Faces_Back&) = delete;
    ~Faces_Back() {
        if (dismissed_) return;
        near_.first_face = far_.first_face = nullptr;
        near_.face_count = far_.face_count = 0;
        Face* last = nullptr;
        for (Face* f : order_) {
            f->next = nullptr;
            if (last)
                last->next = f;
            else
                solid_.first_face = f;
            last = f;
        }
        solid_.face_count = static_cast<std::uint32_t>(order_.size());
    }
    void dismiss() { dismissed_ = true; }

private:
    Solid& solid_;
    Solid& near_;
    Solid& far_;
    std::vector<Face*> order_;
    bool dismissed_ = false;
};

// The plane a cutter's face splits the other mesh by: its float normal through its first corner,
// unless that plane misses the face's other corners by more than a tenth of the weld (1e-6). A
// float normal tilts a plane by up to some 1e-7 radians: the plane of a wall's back face 85 long,
// turned 0.7 rad, missed its far corners by 1.4 um, and crossed the sides of doors flush with that
// face micrometres from the corners the wall's own splits made there, leaving edges open. Faces up
// to a metre or so keep their float plane, and with it their pieces.
//
// A longer face splits by the normal of its corners worked out in double, where their rounding
// tilts it less than the float's does: each corner lies off the face it was cut from by a few
// roundings of its coordinates, a tilt of that over the triangle's height. A long sliver (the
// pieces of a cut face keep the face's float normal) takes its float normal turned about its
// longest edge into the edge's line, through one end of the edge: the plane holds the edge, and
// the float's tilt is left only across the sliver.
Double_Plane split_plane_of(const Face& cutter) {
    const Double_Plane stored(Plane(cutter.normal, -dot_float_double(cutter.normal, cutter.p0)));
    constexpr double miss_kept = 1e-7;
    const double miss =
        std::fmax(std::fabs(plane_distance(stored, cutter.p1)), std::fabs(plane_distance(stored, cutter.p2)));
    if (!(miss > miss_kept)) return stored;
    const Vector3d* corner[3] = {&cutter.p0, &cutter.p1, &cutter.p2};
    int from = 0;
    double longest = 0, largest = 0;
    for (int i = 0; i < 3; ++i) {
        const double length = distance(*corner[i], *corner[(i + 1) % 3]);
        if (length > longest) longest = length, from = i;
        for (double v : {corner[i]->x, corner[i]->y, corner[i]->z})
            largest = std::fmax(largest, std::fabs(v));
    }
    const Vector3d c = cross(cutter.p1 - cutter.p0, cutter.p2 - cutter.p0);
    const double twice_area = c.length();
    if (!(twice_area > 0) || !std::isfinite(twice_area) || !(longest > 0)) return stored;
    constexpr double float_tilt = 0x1p-24;
    const double corners_tilt = 16 * DBL_EPSILON * largest * longest / twice_area;
    Vector3d n;
    const Vector3d* through = &cutter.p0;
    if (corners_tilt < float_tilt) {
        n = Vector3d::scaled(c, 1 / twice_area);
    } else {
        const Vector3d edge = Vector3d::scaled(*corner[(from + 1) % 3] - *corner[from], 1 / longest);
        n = stored.n - Vector3d::scaled(edge, stored.n.dot(edge));
        const double length = n.length();
        if (!(length > 0)) return stored;
        n = Vector3d::scaled(n, 1 / length);
        through = corner[from];
    }
    // A stored normal not that of the corners (a face turned without its normal) keeps its plane.
    if (!((n - stored.n).length() < 1e-6)) return stored;
    return Double_Plane(n, -n.dot(*through));
}

// The distance from p to the triangle f (its nearest point found by the regions of the plane
// its corners and sides bound).
double distance_to_face(const Vector3d& p, const Face& f) {
    const Vector3d &a = f.p0, &b = f.p1, &c = f.p2;
    const Vector3d ab = b - a, ac = c - a, ap = p - a;
    const double d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0 && d2 <= 0) return distance(p, a);
    const Vector3d bp = p - b;
    const double d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3) return distance(p, b);
    const Vector3d cp = p - c;
    const double d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6) return distance(p, c);
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return distance(p, a + Vector3d::scaled(ab, d1 / (d1 - d3)));
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return distance(p, a + Vector3d::scaled(ac, d2 / (d2 - d6)));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0)
        return distance(p, b + Vector3d::scaled(c - b, (d4 - d3) / ((d4 - d3) + (d5 - d6))));
    const double sum = va + vb + vc;
    return distance(p, a + Vector3d::scaled(ab, vb / sum) + Vector3d::scaled(ac, vc / sum));
}

// Whether g crosses the cutter's plane along a piece shorter than the weld (1e-6) that touches the
// cutter within the weld: the tip of a sliver of g that reaches just past a corner of the cut. The
// triangles' test takes touching for apart, so the plane left such a sliver whole, and the corner
// the cut made there lay within the weld of both its long edges: the mesh's weld took that corner
// for one on each of them, and the edges there were open (a row of 100 slits through a wall turned
// 17 degrees, a sliver of the wall's back face 3.5e-7 high where the 90th slit's head meets its
// side). Split there, the sliver's tip is a piece thinner than the weld, which the cut drops.
bool crosses_at_a_sliver_tip(const Face& g, const Face& cutter, const Double_Plane& plane) {
    const auto side = [&](const Vector3d& p) {
        const double d = plane_distance(plane, p);
        return std::fabs(d) < point_tolerance ? 0 : (d > 0 ? 1 : -1);
    };
    const Vector3d* ring[3] = {&g.p0, &g.p1, &g.p2};
    const int sides[3] = {side(g.p0), side(g.p1), side(g.p2)};
    if (std::max({sides[0], sides[1], sides[2]}) < 1 || std::min({sides[0], sides[1], sides[2]}) > -1)
        return false;
    Vector3d ends[2];
    int found = 0;
    for (int i = 0; i < 3 && found < 2; ++i) {
        const int j = (i + 1) % 3;
        if (sides[i] == 0) {
            ends[found++] = *ring[i];
        } else if (sides[i] * sides[j] < 0) {
            const double da = plane_distance(plane, *ring[i]), db = plane_distance(plane, *ring[j]);
            ends[found++] = *ring[i] + Vector3d::scaled(*ring[j] - *ring[i], da / (da - db));
        }
    }
    if (found < 2 || !(distance(ends[0], ends[1]) < point_tolerance)) return false;
    return distance_to_face(ends[0], cutter) < point_tolerance ||
           distance_to_face(ends[1], cutter) < point_tolerance;
}

} // namespace

void Solid::unite(Solid& other) {
    boolean_operation(other, boolean_union, 0);
    reset_bounds();
}

void Solid::subtract(Solid& other, int worker_index, bool with_edges, bool faces_valid) {
    Face* kept = nullptr;
    boolean_operation(other, boolean_difference, worker_index, with_edges, faces_valid ? &kept : nullptr);
    remove_invalid_faces(kept);
    if (main_config && main_config->use_remesh) remesh_coplanar_regions();
    reset_bounds();
}

std::uint32_t Solid::split_sides_at_corners(double reach) {
    // The corners within the point tolerance of one another are made one first, the first met
    // standing for the others; a face two of whose corners became one goes.
    std::uint32_t split = 0;
    std::vector<Vector3d> corners;
    corners.reserve(3 * static_cast<std::size_t>(face_count));
    {
        Point_Map<char> welded;
        for (Face** link = &first_face; Face* f = *link;) {
            for (Vector3d* p : {&f->p0, &f->p1, &f->p2})
                *p = welded.insert(*p).first->first;
            if (f->p0 == f->p1 || f->p1 == f->p2 || f->p2 == f->p0) {
                *link = f->next;
                free_face(f);
                --face_count;
                ++split;
                continue;
            }
            corners.push_back(f->p0);
            corners.push_back(f->p1);
            corners.push_back(f->p2);
            link = &f->next;
        }
    }
    const auto lexical = [](const Vector3d& a, const Vector3d& b) {
        if (a.x != b.x) return a.x < b.x;
        if (a.y != b.y) return a.y < b.y;
        return a.z < b.z;
    };
    std::sort(corners.begin(), corners.end(), lexical);
    corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
    // The corners in cubic cells of the median side's length (at least twice the reach): a side is
    // walked in steps of half a cell, and a corner within reach of it lies in a cell beside one of
    // the steps' cells. A side of more than 4096 steps (a side across a model of small pieces, or
    // coordinates out of all proportion), or one whose walk would look into more cells than there
    // are corners, is tested against every corner.
    std::vector<double> lengths;
    lengths.reserve(3 * static_cast<std::size_t>(face_count));
    for (const Face* f = first_face; f; f = f->next)
        lengths.insert(lengths.end(),
                       {distance(f->p0, f->p1), distance(f->p1, f->p2), distance(f->p2, f->p0)});
    double cell = 2 * reach;
    if (!lengths.empty()) {
        auto middle = lengths.begin() + static_cast<std::ptrdiff_t>(lengths.size() / 2);
        std::nth_element(lengths.begin(), middle, lengths.end());
        if (std::isfinite(*middle)) cell = std::max(cell, *middle);
    }
    struct Cell_Key {
        std::int64_t x, y, z;
        bool operator==(const Cell_Key&) const = default;
    };
    struct Cell_Key_Hash {
        std::size_t operator()(const Cell_Key& c) const {
            std::uint64_t h = 1469598103934665603ull;
            for (const std::int64_t part : {c.x, c.y, c.z})
                h = (h ^ static_cast<std::uint64_t>(part)) * 1099511628211ull;
            return static_cast<std::size_t>(h ^ (h >> 29));
        }
    };
    const auto cell_of = [cell](const Vector3d& p) {
        const auto index = [cell](double v) {
            const double c = std::floor(v / cell);
            return static_cast<std::int64_t>(std::clamp(std::isfinite(c) ? c : 0.0, -1e18, 1e18));
        };
        return Cell_Key{index(p.x), index(p.y), index(p.z)};
    };
    std::unordered_map<Cell_Key, std::vector<std::uint32_t>, Cell_Key_Hash> cells;
    for (std::size_t i = 0; i < corners.size(); ++i)
        cells[cell_of(corners[i])].push_back(static_cast<std::uint32_t>(i));
    struct On_Side {
        double t;
        Vector3d p;
    };
    std::vector<Cell_Key> walked;
    std::vector<std::uint32_t> near;
    // The corners strictly inside the side a -> b, in their order from a.
    const auto on_side = [&](const Vector3d& a, const Vector3d& b, std::vector<On_Side>& out) {
        out.clear();
        const Vector3d ab = b - a;
        const double length2 = ab.dot(ab);
        if (!(length2 > 4 * reach * reach)) return;
        const double length = std::sqrt(length2);
        const double steps = std::ceil(2 * length / cell);
        near.clear();
        if (steps <= 4096 && 27 * (steps + 1) < static_cast<double>(corners.size())) {
            walked.clear();
            Cell_Key previous{0, 0, 0};
            for (double k = 0; k <= steps; ++k) {
                const Cell_Key c = cell_of(a + Vector3d::scaled(ab, k / steps));
                if (k > 0 && c == previous) continue;
                previous = c;
                for (std::int64_t dx = -1; dx <= 1; ++dx)
                    for (std::int64_t dy = -1; dy <= 1; ++dy)
                        for (std::int64_t dz = -1; dz <= 1; ++dz)
                            walked.push_back({c.x + dx, c.y + dy, c.z + dz});
            }
            const auto key_less = [](const Cell_Key& l, const Cell_Key& r) {
                return l.x != r.x ? l.x < r.x : l.y != r.y ? l.y < r.y : l.z < r.z;
            };
            std::sort(walked.begin(), walked.end(), key_less);
            walked.erase(std::unique(walked.begin(), walked.end()), walked.end());
            for (const Cell_Key& c : walked) {
                const auto found = cells.find(c);
                if (found != cells.end()) near.insert(near.end(), found->second.begin(), found->second.end());
            }
        } else {
            for (std::size_t i = 0; i < corners.size(); ++i)
                near.push_back(static_cast<std::uint32_t>(i));
        }
        for (const std::uint32_t i : near) {
            const Vector3d& c = corners[i];
            const double t = (c - a).dot(ab) / length2;
            if (!(t * length > reach && (1 - t) * length > reach)) continue;
            const Vector3d foot = a + Vector3d::scaled(ab, t);
            const Vector3d off = c - foot;
            if (off.dot(off) < reach * reach) out.push_back({t, c});
        }
        std::sort(out.begin(), out.end(), [](const On_Side& l, const On_Side& r) { return l.t < r.t; });
        // Two corners nearer along the side than the reach are taken as the first of them.
        out.erase(
            std::unique(out.begin(), out.end(),
                        [&](const On_Side& l, const On_Side& r) { return (r.t - l.t) * length <= reach; }),
            out.end());
    };
    std::vector<On_Side> sides[3];
    std::vector<Vector3d> ring;
    for (Face* f = first_face; f;) {
        Face* const next = f->next;
        const Vector3d corner[3] = {f->p0, f->p1, f->p2};
        bool any = false;
        for (int i = 0; i < 3; ++i) {
            on_side(corner[i], corner[(i + 1) % 3], sides[i]);
            any = any || !sides[i].empty();
        }
        if (!any) {
            f = next;
            continue;
        }
        // The face's outline with the corners on its sides, from a corner none of whose two sides
        // holds any: a fan from there covers the face. Without such a corner the fan starts at the
        // face's centroid.
        int apex = -1;
        for (int i = 0; i < 3 && apex < 0; ++i)
            if (sides[i].empty() && sides[(i + 2) % 3].empty()) apex = i;
        ring.clear();
        const int first = apex < 0 ? 0 : apex;
        for (int k = 0; k < 3; ++k) {
            const int i = (first + k) % 3;
            ring.push_back(corner[i]);
            for (const On_Side& c : sides[i])
                ring.push_back(c.p);
        }
        Face original;
        original.assign(*f);
        original.clear_texture();
        Face* last = f;
        bool first_piece = true;
        const auto add_piece = [&](const Vector3d& a, const Vector3d& b, const Vector3d& c) {
            Face* piece = first_piece ? f : new_face();
            piece->assign(original);
            piece->p0 = a;
            piece->p1 = b;
            piece->p2 = c;
            if (!first_piece) last = insert_face_after(last, piece);
            first_piece = false;
        };
        if (apex >= 0) {
            for (std::size_t k = 1; k + 1 < ring.size(); ++k)
                add_piece(ring[0], ring[k], ring[k + 1]);
        } else {
            Vector3d centre;
            original.centroid(centre);
            for (std::size_t k = 0; k < ring.size(); ++k)
                add_piece(centre, ring[k], ring[(k + 1) % ring.size()]);
        }
        ++split;
        f = next;
    }
    if (split > 0) reset_bounds();
    return split;
}

void Solid::intersect(Solid& other) {
    boolean_operation(other, boolean_intersection, 0);
    reset_bounds();
}

void Solid::split_copy(const Solid& a, const Solid& b, Solid& out) {
    out.clear_faces();
    out.append_copy(a);
    Edge_Crossings crossings;
    for (const Face* f = b.first_face; f; f = f->next)
        out.split_by_face(*f, &crossings);
}

void Solid::split_by_face(const Face& cutter, Edge_Crossings* crossings) {
    const Double_Plane plane = split_plane_of(cutter);
    // A face whose float normal lies along an axis has the plane of the faces beside it in that
    // plane (their corners share the coordinate): its crossings are theirs without being kept, and
    // a wall and openings along the axes pay nothing for them.
    const int zeros = int(cutter.normal.x == 0) + int(cutter.normal.y == 0) + int(cutter.normal.z == 0);
    if (zeros >= 2) crossings = nullptr;
    // The crossing test moves the cutter by 1e-4 along the face's normal; faces whose boxes stay
    // apart by more than that cannot cross it, and skipping them saves most of the exact tests.
    constexpr double reach = 2e-4;
    BoundingBox reach_box;
    reach_box.include(cutter.p0);
    reach_box.include(cutter.p1);
    reach_box.include(cutter.p2);
    reach_box.min = Vector3d(reach_box.min.x - reach, reach_box.min.y - reach, reach_box.min.z - reach);
    reach_box.max = Vector3d(reach_box.max.x + reach, reach_box.max.y + reach, reach_box.max.z + reach);
    Face* g = first_face;
    while (g) {
        if (!box_may_touch(reach_box, *g) ||
            (!g->intersects_face(cutter) && !crosses_at_a_sliver_tip(*g, cutter, plane))) {
            g = g->next;
            continue;
        }
        Face* second = nullptr;
        Face* third = nullptr;
        // Outside the reach the split decides nothing, and a crossing there beside a corner just
        // off the plane is left out (split_by_plane_within).
        Face* first = split_by_plane_within(*g, plane, second, third, crossings, reach_box, cutter);
        if (!first) {
            g = g->next;
            continue;
        }
        // g keeps its place in the list and takes the first piece's contents.
        g->assign(*first);
        free_face(first);
        Face* last = g;
        if (second) last = insert_face_after(last, second);
        if (third) last = insert_face_after(last, third);
        // The pieces are not tested against the same cutter again.
        g = last->next;
    }
}

void Solid::partition_by_box(const Vector3d& min, const Vector3d& max, Solid& far, Solid& near) {
    far.clear_faces();
    near.clear_faces();
    Face* f = std::exchange(first_face, nullptr);
    face_count = 0;
    while (f) {
        Face* const next = f->next;
        BoundingBox box;
        box.include(f->p0);
        box.include(f->p1);
        box.include(f->p2);
        if (boxes_overlap_strictly(min, max, box.min, box.max)) {
            near.add_face(f);
        } else {
            far.add_face(f);
        }
        f = next;
    }
}

void Solid::boolean_operation(Solid& other, int kind, int worker_index, bool with_edges, Face** kept_faces) {
    if (kept_faces != nullptr) *kept_faces = nullptr;
    Solid a, b, near, far;
    const std::uint8_t was_oriented = oriented;
    bool large = false;
    Vector3d box_min, box_max;
    // The faces of this solid as they are before the operation, for the tests of the operand's
    // pieces. A large difference moves its faces into the near and far parts, unchanged, and
    // takes them first; the others take them after their own pieces are tested.
    std::optional<Parity_Faces> own_faces;
    std::optional<Faces_Back> back;
    if (kind == boolean_difference && face_count >= large_difference_faces) {
        // The edges of the whole mesh are taken before the cut, so that those away from the
        // operand survive it unchanged.
        if (with_edges) compute_edges(worker_index);
        large = true;
        if (!other.get_bounds(box_min, box_max)) {
            finish_flags(*this, was_oriented);
            return;
        }
        enlarge_box(box_min, box_max);
        own_faces.emplace(*this);
        // The faces away from the operand were copied into the far part and back again at each
        // cut: a wall of a thousand faces cut by 28 windows copied 28 thousand faces.
        back.emplace(*this, near, far);
        partition_by_box(box_min, box_max, far, near);
        split_copy(near, other, a);
        split_copy(other, near, b);
    } else {
        split_copy(*this, other, a);
        split_copy(other, *this, b);
    }

    if (a.first_face) {
        const Parity_Faces against(other);
        filter_faces(a, [&](const Face& p) {
            Vector3d c;
            p.centroid(c);
            return keep_first_piece(kind, test_sides(against, c, p.normal));
        });
    }
    // This solid still holds its faces as they were before the operation, or (large) its near and
    // far parts do.
    if (b.first_face) {
        if (!own_faces) own_faces.emplace(*this);
        const Parity_Faces& against = *own_faces;
        filter_faces(b, [&](const Face& q) {
            return keep_second_piece(kind, sample_second_piece(against, q, b.face_count, kind));
        });
    }

    if (back) back->dismiss();
    take_faces(a);
    if (kind == boolean_difference) b.flip_faces();
    move_faces_from(b);

    if (large) {
        std::vector<Vector3d> kept;
        for (std::size_t i = 0; i + 1 < edges.size(); i += 2) {
            if (segment_clear_of_box(edges[i], edges[i + 1], box_min, box_max)) {
                kept.push_back(edges[i]);
                kept.push_back(edges[i + 1]);
            }
        }
        edges.clear();
        if (with_edges) {
            compute_edges(worker_index);
            edges.append(kept);
            edges.pack();
        }
        if (kept_faces != nullptr) *kept_faces = far.first_face;
        move_faces_from(far);
    } else {
        edges.clear();
    }
    finish_flags(*this, was_oriented);
}

} // namespace OpenGL
