// Putting triangles into a mesh, merging, bounding, moving and repairing meshes, and the
// ray-parity test of whether a point lies inside one.
#include "geometry/solid_building.h"
#include "geometry/solid.h"

#include "geometry/face_pool.h"

#include <cstring>
#include <utility>
#include <vector>

namespace OpenGL {

double test_offset = default_test_offset;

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

void Solid::add_triangle(const Vector3d& p, const Vector3d& q, const Vector3d& r) {
    mark_faces_changed(*this);
    Vector3f n;
    if (!triangle_unit_normal(p, q, r, n)) return;
    add_face(make_face(p, q, r, n));
}

// Both halves take the normal of (p, q, r): a quad is taken to be planar, and a degenerate first
// half drops the whole quad.
void Solid::add_quad(const Vector3d& p, const Vector3d& q, const Vector3d& r, const Vector3d& s) {
    mark_faces_changed(*this);
    Vector3f n;
    if (!triangle_unit_normal(p, q, r, n)) return;
    add_face(make_face(p, q, r, n));
    add_face(make_face(r, s, p, n));
}

void Solid::append_copy(const Solid& other) {
    if (first_face) {
        volume_factor = 1.0;
        oriented = (oriented && other.oriented) ? 1 : 0;
    } else {
        volume_factor = other.volume_factor;
        oriented = other.oriented;
        edge_set_method = other.edge_set_method;
    }
    // Copies go to the head of the list, so walking other's list is safe even when other is this
    // solid: the walk never reaches the faces added during it.
    const std::uint32_t count = other.face_count;
    std::uint32_t copied = 0;
    Face* spare = face_pool().take_chain(count);
    for (const Face* f = other.first_face; f && copied < count; f = f->next, ++copied) {
        Face* g = spare;
        spare = spare->next;
        g->assign(*f);
        g->next = nullptr;
        add_face(g);
    }
    // A list shorter than its count leaves faces over.
    free_face_list(spare);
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
    if (&other == this) {
        const std::vector<Vector3d> copy = edges;
        edges.insert(edges.end(), copy.begin(), copy.end());
        return;
    }
    edges.insert(edges.end(), other.edges.begin(), other.edges.end());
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

void Solid::transform(const Matrix& matrix) {
    for (Face* f = first_face; f; f = f->next) {
        matrix.transform_point(f->p0);
        matrix.transform_point(f->p1);
        matrix.transform_point(f->p2);
        f->normal = Vector3f::cross_of(f->p2 - f->p1, f->p0 - f->p1);
        f->normal.normalize_twice();
    }
    for (Vector3d& p : edges)
        matrix.transform_point(p);
    // Re-inserting merges corners that the transform brought within the point tolerance.
    const VectorSet old = std::exchange(corners, VectorSet());
    for (const Vector3d& p : old)
        corners.insert(matrix.transformed_point(p));
    reset_bounds();
}

void Solid::flip_faces() {
    for (Face* f = first_face; f; f = f->next) {
        std::swap(f->p1, f->p2);
        f->normal.negate();
    }
}

void Solid::remove_invalid_faces() {
    Face** link = &first_face;
    while (Face* f = *link) {
        if (f->is_valid()) {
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
        c.x += f->normal.x * test_offset;
        c.y += f->normal.y * test_offset;
        c.z += f->normal.z * test_offset;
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
        if (!f->contains_point(h)) continue;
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

Parity_Faces::Entry Parity_Faces::entry_of(const Face& f, std::size_t index) {
    // The products as Vector3f::dot and dot_float_double form them, in double, in their order.
    return Entry{f.normal.x, f.normal.y, f.normal.z, dot_float_double(f.normal, f.p0), &f, index};
}

Parity_Faces::Parity_Faces(const Solid& solid) {
    const Face* list = solid.uncut ? solid.uncut->first_face : solid.first_face;
    for (const Face* f = list; f; f = f->next)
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
    p_inside = q_inside = false;
    const auto cross = [&](const Entry& e, double along, const Vector3d& from, std::vector<Vector3d>& hits,
                           bool& inside) {
        const double t = (e.offset - (e.nx * from.x + e.ny * from.y + e.nz * from.z)) / along;
        if (t < 0) return;
        const Vector3d h = from + Vector3d::scaled(d, t);
        if (!e.face->contains_point(h)) return;
        for (const Vector3d& seen : hits)
            if (Vector3d::near_equal(seen, h)) return;
        hits.push_back(h);
        inside = !inside;
    };
    const auto both = [&](const Entry& e, double along) {
        cross(e, along, p, hits_, p_inside);
        if (q != nullptr) cross(e, along, *q, second_hits_, q_inside);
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
}

} // namespace OpenGL
