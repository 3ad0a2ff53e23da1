// Putting triangles into a mesh, merging, bounding, moving and repairing meshes, and the
// ray-parity test of whether a point lies inside one.
#include "geometry/solid_building.h"
#include "geometry/solid.h"

#include "geometry/detail/boolean_steps.h"
#include "geometry/face_pool.h"
#include "geometry/mesh_faces.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace OpenGL {

double test_offset = default_test_offset;
thread_local double test_offset_factor = 1.0;

namespace {

// Every operation that adds faces marks what the faces determine as unknown, whether or not a face
// was actually added.
void mark_faces_changed(Solid& s) {
    s.oriented = 0;
    s.volume_factor = 1.0;
    s.bounds.min.x = DBL_MAX;
}

Face* make_face(const Vector3d& p, const Vector3d& q, const Vector3d& r, const Vector3f& normal) {
    Face* f = new_face();
    f->p0 = p;
    f->p1 = q;
    f->p2 = r;
    f->normal = normal;
    f->next = nullptr;
    f->clear_texture();
    return f;
}

void widen(BoundingBox& box, const Vector3d& p) {
    box.include(p);
}

} // namespace

void Solid::add_triangle(const Vector3d& p, const Vector3d& q, const Vector3d& r,
                         const Degenerate_Bound& bound) {
    mark_faces_changed(*this);
    Vector3f n;
    if (!triangle_unit_normal(p, q, r, n, bound)) return;
    add_face(make_face(p, q, r, n));
}

// Both halves take the normal of (p, q, r): a quad is taken to be planar, and a degenerate first
// half drops the whole quad.
void Solid::add_quad(const Vector3d& p, const Vector3d& q, const Vector3d& r, const Vector3d& s,
                     const Degenerate_Bound& bound) {
    mark_faces_changed(*this);
    Vector3f n;
    if (!triangle_unit_normal(p, q, r, n, bound)) return;
    add_face(make_face(p, q, r, n));
    add_face(make_face(r, s, p, n));
}

void Solid::take_copy_flags(const Solid& other) {
    if (first_face) {
        volume_factor = 1.0;
        oriented = (oriented && other.oriented) ? 1 : 0;
    } else {
        volume_factor = other.volume_factor;
        oriented = other.oriented;
        edge_set_method = other.edge_set_method;
    }
}

namespace {
// Appends count faces of other's list to solid, each changed by place after it is copied.
template <class Place>
void append_faces_of(Solid& solid, const Solid& other, Place place) {
    const std::uint32_t count = other.face_count;
    std::uint32_t copied = 0;
    // From the thread's own list where it has one: a copy of a few faces for each of thousands
    // of products took the pool's lock each time.
    Face* spare = new_face_chain(count);
    for (const Face* f = other.first_face; f && copied < count; f = f->next, ++copied) {
        Face* g = spare;
        spare = spare->next;
        g->assign(*f);
        place(*g);
        g->next = nullptr;
        solid.add_face(g);
    }
    // A list shorter than its count leaves faces over.
    free_face_list(spare);
    solid.reset_bounds();
}
} // namespace

void Solid::append_copy(const Solid& other) {
    take_copy_flags(other);
    // Copies go to the head of the list, so walking other's list is safe even when other is this
    // solid: the walk never reaches the faces added during it.
    append_faces_of(*this, other, [](Face&) {});
}

void Solid::append_copy(const Solid& other, const Packed_Faces* packed) {
    const Mesh_Faces faces(other, packed);
    if (!faces.packed()) {
        append_copy(other);
        return;
    }
    take_copy_flags(other);
    // As append_faces_of, face by face in the list's order.
    Face* spare = new_face_chain(faces.count());
    faces.for_each([&](const Face& f) {
        Face* g = spare;
        spare = spare->next;
        g->assign(f);
        g->next = nullptr;
        add_face(g);
    });
    free_face_list(spare);
    reset_bounds();
}

void Solid::append_placed_copy(const Solid& other, const Matrix& matrix, bool mirrored) {
    take_copy_flags(other);
    append_faces_of(*this, other, [&](Face& g) {
        // Solid::transform's arithmetic, then flip_faces'.
        matrix.transform_point(g.p0);
        matrix.transform_point(g.p1);
        matrix.transform_point(g.p2);
        g.normal = Vector3f::cross_of(g.p2 - g.p1, g.p0 - g.p1);
        g.normal.normalize_twice();
        if (mirrored) {
            std::swap(g.p1, g.p2);
            g.normal.negate();
        }
    });
}

void Solid::append_placed_points(const Solid& other, const Matrix& matrix, bool mirrored) {
    take_copy_flags(other);
    append_faces_of(*this, other, [&](Face& g) {
        matrix.transform_point(g.p0);
        matrix.transform_point(g.p1);
        matrix.transform_point(g.p2);
        if (mirrored) std::swap(g.p1, g.p2);
    });
}

void Solid::transform_edges(const Matrix& matrix) {
    edges.change_points([&matrix](Vector3d& p) { matrix.transform_point(p); });
    reset_bounds();
}

void Solid::append_edges(const Solid& other) {
    if (edges.empty()) {
        edges_simplified = other.edges_simplified;
        edge_set_method = other.edge_set_method;
    } else {
        edges_simplified = 0;
        edge_set_method = 0;
    }
    edges.append(other.edges);
}

void Solid::merge_point_set(const Solid& other) {
    if (&other == this) return;
    for (const Vector3d& p : other.corners)
        corners.insert(p);
}

void Solid::reset_bounds() {
    bounds = BoundingBox();
}

bool Solid::get_bounds(Vector3d& min, Vector3d& max) {
    if (!first_face && edges.empty()) return false;
    if (bounds.min.x == DBL_MAX) {
        reset_bounds();
        if (first_face) {
            for (const Face* f = first_face; f; f = f->next) {
                widen(bounds, f->p0);
                widen(bounds, f->p1);
                widen(bounds, f->p2);
            }
        } else {
            for (const Vector3d& p : edges)
                widen(bounds, p);
        }
    }
    min = bounds.min;
    max = bounds.max;
    return true;
}

bool Solid::transformed_bounds(const Matrix& matrix, Vector3d& min, Vector3d& max) const {
    BoundingBox box;
    if (first_face) {
        for (const Face* f = first_face; f; f = f->next) {
            widen(box, matrix.transformed_point(f->p0));
            widen(box, matrix.transformed_point(f->p1));
            widen(box, matrix.transformed_point(f->p2));
        }
    } else {
        for (const Vector3d& p : edges)
            widen(box, matrix.transformed_point(p));
    }
    min = box.min;
    max = box.max;
    return first_face || !edges.empty();
}

namespace {
// The faces moved by matrix, their normals formed again from the moved points; each moved face
// handed to seen, in the list's order.
template <class Seen>
void transform_faces(Face* first, const Matrix& matrix, Seen seen) {
    // Matrix::transform_point's sums, term by term in its order, with the matrix read once: a
    // call for each corner was 1.4 % of a roof grid's load on one processor.
    const double* const m = matrix.m;
    const double m0 = m[0], m1 = m[1], m2 = m[2], m4 = m[4], m5 = m[5], m6 = m[6], m8 = m[8], m9 = m[9],
                 m10 = m[10], m12 = m[12], m13 = m[13], m14 = m[14];
    const auto moved = [&](Vector3d& p) {
        const double x = p.x, y = p.y, z = p.z;
        p = Vector3d(m0 * x + m4 * y + m8 * z + m12, m1 * x + m5 * y + m9 * z + m13,
                     m2 * x + m6 * y + m10 * z + m14);
    };
    for (Face* f = first; f; f = f->next) {
        moved(f->p0);
        moved(f->p1);
        moved(f->p2);
        f->normal = Vector3f::cross_of(f->p2 - f->p1, f->p0 - f->p1);
        f->normal.normalize_twice();
        seen(*f);
    }
}
} // namespace

void Solid::transform(const Matrix& matrix) {
    transform_faces(first_face, matrix, [](const Face&) {});
    edges.change_points([&matrix](Vector3d& p) { matrix.transform_point(p); });
    // Re-inserting merges corners that the transform brought within the point tolerance.
    const Seldom_Vector_Set old = std::exchange(corners, Seldom_Vector_Set());
    for (const Vector3d& p : old)
        corners.insert(matrix.transformed_point(p));
    reset_bounds();
}

void Solid::transform_with_bounds(const Matrix& matrix) {
    // get_bounds' walk: the faces in the list's order, each face's corners in turn.
    BoundingBox box;
    transform_faces(first_face, matrix, [&box](const Face& f) {
        widen(box, f.p0);
        widen(box, f.p1);
        widen(box, f.p2);
    });
    edges.change_points([&matrix](Vector3d& p) { matrix.transform_point(p); });
    const Seldom_Vector_Set old = std::exchange(corners, Seldom_Vector_Set());
    for (const Vector3d& p : old)
        corners.insert(matrix.transformed_point(p));
    reset_bounds();
    if (first_face) bounds = box;
}

void Solid::flip_faces() {
    for (Face* f = first_face; f; f = f->next) {
        std::swap(f->p1, f->p2);
        f->normal.negate();
    }
}

namespace {

// Whether a face Face::is_valid takes for a sliver still covers a strip of the surface wider than
// the weld of a mesh in metres (point_tolerance, here in the cut's units: current_test_offset()
// over default_test_offset is the units in a metre): its corner opposite its longest side lies that
// far or further off that side. Without it the faces beside it are left open along its sides (a
// wall's back face split by a slit's foot 6.8e-6 beside the corner of a thin piece, a strip 2 m
// long and 6.8 um wide at one end: its height 3.4e-6 of its length, under the 4e-6 a valid face
// has). A thinner one lies within the weld of its longest side once in metres, and the faces
// beside it close over it there.
bool covers_more_than_the_weld(const Face& f) {
    const double units_per_metre = current_test_offset() / default_test_offset;
    const double reach =
        point_tolerance * (std::isfinite(units_per_metre) && units_per_metre > 0 ? units_per_metre : 1);
    const Vector3d e01 = f.p1 - f.p0, e12 = f.p2 - f.p1, e20 = f.p0 - f.p2;
    const double reach2 = reach * reach;
    const double l01 = e01.dot(e01), l12 = e12.dot(e12), l20 = e20.dot(e20);
    if (!(l01 >= reach2 && l12 >= reach2 && l20 >= reach2)) return false;
    const double longest2 = std::max({l01, l12, l20});
    const Vector3d twice_area = cross(e01, f.p2 - f.p0);
    const double twice_area2 = twice_area.dot(twice_area);
    if (!std::isfinite(longest2) || !std::isfinite(twice_area2)) return false;
    // The height over the longest side is the twice area over that side's length.
    return twice_area2 >= reach2 * longest2;
}

} // namespace

void Solid::remove_invalid_faces(const Face* stop) {
    Face** link = &first_face;
    while (Face* f = *link) {
        if (f == stop) break;
        if (f->is_valid() || covers_more_than_the_weld(*f)) {
            link = &f->next;
            continue;
        }
        *link = f->next;
        free_face(f);
        --face_count;
    }
}

// Faces are tested one by one on the partly re-oriented mesh; the parity test does not depend on
// face orientation, so the order does not change the outcome.
void Solid::orient_outward() {
    if (oriented) return;
    // While the volume is computed the flag is set, so that the volume's own call of this
    // operation returns at once.
    oriented = 1;
    std::uint8_t doubtful = 0;
    const double v = volume(doubtful);
    oriented = 0;
    // Beyond 8000 faces the test below (faces times faces) costs too much; the faces stay as they are.
    if ((v > 0 && !doubtful) || face_count >= 8000) {
        oriented = 1;
        return;
    }
    // Every face is tested against the whole mesh, those before it as they were turned.
    Parity_Faces faces(*this);
    std::size_t index = 0;
    for (Face* f = first_face; f; f = f->next, ++index) {
        Vector3d c;
        f->centroid(c);
        const double offset = current_test_offset();
        c.x += f->normal.x * offset;
        c.y += f->normal.y * offset;
        c.z += f->normal.z * offset;
        if (faces.contains_point(c, f->normal)) {
            std::swap(f->p1, f->p2);
            f->normal.negate();
            if (!uncut) faces.refresh(index);
        }
    }
    oriented = 1;
}

bool Solid::contains_point(const Vector3d& p, const Vector3f& direction) const {
    const Face* list = uncut ? uncut->first_face : first_face;
    const Vector3d d(direction.x, direction.y, direction.z);
    std::vector<Vector3d> hits;
    bool inside = false;
    for (const Face* f = list; f; f = f->next) {
        const double a = f->normal.dot(direction);
        if (a == 0) continue; // the ray runs parallel to the face
        const double t = (dot_float_double(f->normal, f->p0) - dot_float_double(f->normal, p)) / a;
        if (t < 0) continue;
        const Vector3d h = p + Vector3d::scaled(d, t);
        if (!detail::ray_point_on_face(*f, h)) continue;
        // A ray through an edge or a corner shared by several faces crosses once.
        bool seen = false;
        for (const Vector3d& q : hits) {
            if (Vector3d::near_equal(q, h)) {
                seen = true;
                break;
            }
        }
        if (seen) continue;
        hits.push_back(h);
        inside = !inside;
    }
    return inside;
}

namespace detail {

// Where Face::contains_point can answer true for a point the ray finds on the face's plane (the
// plane of its stored normal): the face's box widened by a thousandth of its extents and
// coordinate_rounding of its largest coordinate. The point is found on that plane to within a
// few tens of units of the last place of the face's and the ray's start's coordinates (the
// rounding of the two dot products, the quotient and the step along the ray, which moves the
// point off the plane by the quotient's error times the ray's slope to it, whatever that slope);
// the rest of the margin is the face's own. Each side test is a product of two cross products whose
// rounding, for a face whose every height is at least a ten-millionth of its longest edge, moves
// the edge's border by less than a hundred-millionth of the face's size and coordinates (the
// second cross product's direction is rounded by about the coordinates' last place over the
// height); the side tests bound a prism along the face's own normal, which a stored normal less
// than a ten thousandth of a radian off cuts within a ten thousandth of the face's size. Every
// valid face is that high (Face::is_valid asks a height of four millionths of the longest edge):
// the slivers cuts leave around openings are bounded too, where a bound of a thousandth put each
// of them in every ray's way. A thinner face, one whose stored normal is further off, or one of
// coordinates that are not finite, is unbounded (its tests may pass anywhere along the ray).
void face_reach(const Face& f, Vector3d& low, Vector3d& high) {
    constexpr double unbounded = std::numeric_limits<double>::infinity();
    const Vector3d e01 = f.p1 - f.p0, e12 = f.p2 - f.p1, e20 = f.p0 - f.p2;
    const double longest = std::max(std::max(e01.dot(e01), e12.dot(e12)), e20.dot(e20));
    const Vector3d twice_area = cross(e01, f.p2 - f.p0);
    const double area_squared = twice_area.dot(twice_area);
    low = Vector3d(std::min(std::min(f.p0.x, f.p1.x), f.p2.x), std::min(std::min(f.p0.y, f.p1.y), f.p2.y),
                   std::min(std::min(f.p0.z, f.p1.z), f.p2.z));
    high = Vector3d(std::max(std::max(f.p0.x, f.p1.x), f.p2.x), std::max(std::max(f.p0.y, f.p1.y), f.p2.y),
                    std::max(std::max(f.p0.z, f.p1.z), f.p2.z));
    // The extents' sum is at least the longest edge.
    const double size = (high.x - low.x) + (high.y - low.y) + (high.z - low.z);
    const double largest = std::max(std::max(std::max(std::fabs(low.x), std::fabs(high.x)),
                                             std::max(std::fabs(low.y), std::fabs(high.y))),
                                    std::max(std::fabs(low.z), std::fabs(high.z)));
    const double margin = 1e-3 * size + coordinate_rounding * largest;
    const Vector3d normal(f.normal.x, f.normal.y, f.normal.z);
    const double along = normal.dot(twice_area);
    if (!std::isfinite(longest) || !std::isfinite(area_squared) || !std::isfinite(margin) ||
        !(area_squared >= 1e-14 * longest * longest) ||
        !(along * along >= (1 - 1e-8) * normal.dot(normal) * area_squared)) {
        low = Vector3d(-unbounded, -unbounded, -unbounded);
        high = Vector3d(unbounded, unbounded, unbounded);
        return;
    }
    low = Vector3d(low.x - margin, low.y - margin, low.z - margin);
    high = Vector3d(high.x + margin, high.y + margin, high.z + margin);
}

// The ray's point strays from the face's plane by the rounding of the coordinates it starts from
// too: coordinate_rounding of them is added to every face's margin (all of them when they are
// not finite).
double start_slack(const Vector3d& p) {
    const double largest = std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    return std::isfinite(largest) ? coordinate_rounding * largest : std::numeric_limits<double>::infinity();
}

namespace {

// Up to this many crossings, every one is compared with those counted before it, as parity_count
// does: sorting them costs more than it saves.
constexpr std::size_t few_crossings = 32;
// Two points whose coordinates along one axis differ by more than this are not near_equal
// (which needs the squared distance below 1e-12): the gap left is twice the distance, for the
// rounding of the difference and its square.
constexpr double apart_along_axis = 2e-6;

bool count_in_order(const std::vector<Vector3d>& points, std::vector<Vector3d>& counted) {
    counted.clear();
    bool inside = false;
    for (const Vector3d& h : points)
        parity_count(h, counted, inside);
    return inside;
}

} // namespace

// The points are sorted along the axis of their widest spread and cut into runs wherever two
// neighbours lie apart_along_axis apart: a point near_equal to another is in its run, so each run
// is counted on its own, in the faces' order, and only its parity matters.
bool crossings_inside(const std::vector<Vector3d>& points, Crossing_Scratch& scratch) {
    if (points.size() <= few_crossings) return count_in_order(points, scratch.counted);
    double low[3], high[3];
    for (int a = 0; a < 3; ++a) {
        low[a] = std::numeric_limits<double>::infinity();
        high[a] = -low[a];
    }
    for (const Vector3d& h : points) {
        const double c[3] = {h.x, h.y, h.z};
        for (int a = 0; a < 3; ++a) {
            // A coordinate that is not finite would leave the sort without an order.
            if (!std::isfinite(c[a])) return count_in_order(points, scratch.counted);
            low[a] = std::min(low[a], c[a]);
            high[a] = std::max(high[a], c[a]);
        }
    }
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (high[a] - low[a] > high[axis] - low[axis]) axis = a;
    const auto at = [&](std::uint32_t i) {
        return axis == 0 ? points[i].x : (axis == 1 ? points[i].y : points[i].z);
    };
    std::vector<std::uint32_t>& order = scratch.order;
    order.resize(points.size());
    for (std::uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t i, std::uint32_t j) { return at(i) < at(j) || (at(i) == at(j) && i < j); });
    bool inside = false;
    std::vector<Vector3d>& counted = scratch.counted;
    for (std::size_t first = 0; first < order.size();) {
        std::size_t last = first + 1;
        while (last < order.size() && !(at(order[last]) - at(order[last - 1]) > apart_along_axis))
            ++last;
        if (last - first == 1) {
            inside = !inside;
        } else {
            std::vector<std::uint32_t>& group = scratch.group;
            group.assign(order.begin() + std::ptrdiff_t(first), order.begin() + std::ptrdiff_t(last));
            std::sort(group.begin(), group.end());
            counted.clear();
            bool odd = false;
            for (std::uint32_t i : group)
                parity_count(points[i], counted, odd);
            inside = inside != odd;
        }
        first = last;
    }
    return inside;
}

} // namespace detail

Parity_Faces::Entry Parity_Faces::entry_of(const Face& f, std::size_t index) {
    // The products as Vector3f::dot and dot_float_double form them, in double, in their order.
    Entry e{f.normal.x, f.normal.y, f.normal.z, dot_float_double(f.normal, f.p0), &f, index, {}, {}};
    detail::face_reach(f, e.low, e.high);
    return e;
}

Parity_Faces::Parity_Faces(const Solid& solid) {
    const Solid& faces = solid.uncut ? *solid.uncut : solid;
    entries_.reserve(faces.face_count);
    for (const Face* f = faces.first_face; f; f = f->next)
        entries_.push_back(entry_of(*f, entries_.size()));
}

void Parity_Faces::refresh(std::size_t index) {
    if (index >= entries_.size()) return;
    entries_[index] = entry_of(*entries_[index].face, index);
    for (Direction_Faces& noted : directions_)
        noted.used = noted.kept = false;
}

const std::vector<Parity_Faces::Crossing>* Parity_Faces::crossings(const Vector3f& direction) const {
    for (Direction_Faces& noted : directions_) {
        if (!noted.used || std::memcmp(&noted.direction, &direction, sizeof direction) != 0) continue;
        if (!noted.kept) {
            noted.faces.clear();
            const Vector3d d(direction.x, direction.y, direction.z);
            for (const Entry& e : entries_) {
                const double a = e.nx * d.x + e.ny * d.y + e.nz * d.z;
                if (!(a == 0)) noted.faces.push_back(Crossing{e.index, a});
            }
            noted.kept = true;
        }
        return &noted.faces;
    }
    Direction_Faces& slot = directions_[next_direction_];
    next_direction_ = (next_direction_ + 1) % kept_directions;
    slot.direction = direction;
    slot.used = true;
    slot.kept = false;
    return nullptr;
}

// Solid::contains_point over the packed faces: the same arithmetic in the same order.
bool Parity_Faces::contains_point(const Vector3d& p, const Vector3f& direction) const {
    bool inside = false, unused = false;
    contains_points(p, nullptr, direction, inside, unused);
    return inside;
}

void Parity_Faces::contains_points(const Vector3d& p, const Vector3d& q, const Vector3f& direction, bool& p_inside,
                                   bool& q_inside) const {
    contains_points(p, &q, direction, p_inside, q_inside);
}

// Each point's hits are taken in the faces' order, as a test of that point alone takes them.
void Parity_Faces::contains_points(const Vector3d& p, const Vector3d* q, const Vector3f& direction, bool& p_inside,
                                   bool& q_inside) const {
    const Vector3d d(direction.x, direction.y, direction.z);
    hits_.clear();
    second_hits_.clear();
    const double p_slack = detail::start_slack(p), q_slack = q != nullptr ? detail::start_slack(*q) : 0;
    const auto both = [&](const Entry& e, double along) {
        Vector3d h;
        if (detail::parity_hit(e, along, p, d, p_slack, h)) hits_.push_back(h);
        if (q != nullptr && detail::parity_hit(e, along, *q, d, q_slack, h)) second_hits_.push_back(h);
    };
    if (const std::vector<Crossing>* kept = crossings(direction)) {
        for (const Crossing& c : *kept)
            both(entries_[c.index], c.along);
    } else {
        for (const Entry& e : entries_) {
            const double a = e.nx * d.x + e.ny * d.y + e.nz * d.z;
            if (a == 0) continue;
            both(e, a);
        }
    }
    p_inside = detail::crossings_inside(hits_, scratch_);
    q_inside = q != nullptr && detail::crossings_inside(second_hits_, scratch_);
}

} // namespace OpenGL
