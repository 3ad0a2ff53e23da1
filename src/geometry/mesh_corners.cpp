#include "geometry/mesh_corners.h"

#include "geometry/convex_hull.h"
#include "geometry/face.h"
#include "geometry/mesh_faces.h"
#include "geometry/packed_faces.h"
#include "geometry/solid.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace OpenGL {

namespace {

using Corner_Bits = std::array<std::uint64_t, 3>;

Corner_Bits bits_of(const Vector3d& v) {
    Corner_Bits b;
    std::memcpy(b.data(), &v.x, sizeof(double));
    std::memcpy(b.data() + 1, &v.y, sizeof(double));
    std::memcpy(b.data() + 2, &v.z, sizeof(double));
    return b;
}

bool same_bits(const Corner_Bits& a, const Corner_Bits& b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// The order of std::array's operator<, element by element, without the library's compare calls.
bool bits_before(const Corner_Bits& a, const Corner_Bits& b) {
    if (a[0] != b[0]) return a[0] < b[0];
    if (a[1] != b[1]) return a[1] < b[1];
    return a[2] < b[2];
}

// A distinct corner: its bits and the first face corner found with them.
struct Distinct_Corner {
    Corner_Bits bits;
    const Vector3d* at;
};

std::uint64_t mix_corner_bits(std::uint64_t x) {
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// The mesh's bitwise distinct corners in bitwise order. The table and the list are freed before a
// hull search reads the points: the corners of several meshes are gathered at once beside the
// crease searches, and every byte of their scratch held at the same time adds to the load's peak.
// at receives the address of a face corner of each, in the same order. each_corner(add) hands
// every corner of the faces (faces of them) to add in the faces' order, each by an address that
// stays right until at is read.
template <class Each_Corner>
std::vector<Vector3d> distinct_corners(std::size_t faces, Each_Corner&& each_corner,
                                       std::vector<const Vector3d*>& at) {
    // The distinct corners by their bits (every distinct value stays, whatever it is), found by
    // open addressing and then sorted in bitwise order: a mesh's faces share each corner about six
    // times, and the sort of every face's corners before dropping the repeats was most of the time.
    // So the distinct corners are about half the faces, and a table of twice the faces' slots is
    // about a quarter full (it grows past half full).
    std::size_t slots = 16;
    while (slots < 2 * faces)
        slots *= 2;
    constexpr std::uint32_t empty = 0xFFFFFFFFu;
    std::vector<std::uint32_t> table(slots, empty);
    std::vector<Distinct_Corner> distinct;
    distinct.reserve(faces / 2 + faces / 8 + 16);
    std::size_t mask = slots - 1;
    const auto hash = [](const Corner_Bits& b) {
        return mix_corner_bits(b[0] ^ mix_corner_bits(b[1] ^ mix_corner_bits(b[2])));
    };
    const auto add = [&](const Vector3d& p) {
        const Corner_Bits b = bits_of(p);
        std::size_t slot = hash(b) & mask;
        for (;; slot = (slot + 1) & mask) {
            const std::uint32_t at = table[slot];
            if (at == empty) break;
            if (same_bits(distinct[at].bits, b)) return;
        }
        if (2 * (distinct.size() + 1) > table.size()) {
            // More corners than the faces promise: the table grows to stay at most half full.
            table.assign(2 * table.size(), empty);
            mask = table.size() - 1;
            for (std::size_t k = 0; k < distinct.size(); ++k) {
                std::size_t s = hash(distinct[k].bits) & mask;
                while (table[s] != empty)
                    s = (s + 1) & mask;
                table[s] = static_cast<std::uint32_t>(k);
            }
            slot = hash(b) & mask;
            while (table[slot] != empty)
                slot = (slot + 1) & mask;
        }
        table[slot] = static_cast<std::uint32_t>(distinct.size());
        distinct.push_back({b, &p});
    };
    each_corner(add);
    std::vector<std::uint32_t>().swap(table);
    std::sort(distinct.begin(), distinct.end(),
              [](const Distinct_Corner& a, const Distinct_Corner& b) { return bits_before(a.bits, b.bits); });
    std::vector<Vector3d> points(distinct.size());
    at.resize(distinct.size());
    for (std::size_t k = 0; k < distinct.size(); ++k) {
        std::memcpy(&points[k].x, &distinct[k].bits[0], sizeof(double));
        std::memcpy(&points[k].y, &distinct[k].bits[1], sizeof(double));
        std::memcpy(&points[k].z, &distinct[k].bits[2], sizeof(double));
        at[k] = distinct[k].at;
    }
    return points;
}

} // namespace

namespace {

// The list's distinct corners (distinct_corners), by addresses into its faces.
std::vector<Vector3d> listed_distinct_corners(const Solid& mesh, std::vector<const Vector3d*>& at) {
    return distinct_corners(
        mesh.face_count,
        [&](auto&& add) {
            for (const Face* f = mesh.first_face; f != nullptr; f = f->next) {
                add(f->p0);
                add(f->p1);
                add(f->p2);
            }
        },
        at);
}

// The addresses at keeps, or with hull those of the corners that can be extreme among points.
std::vector<const Vector3d*> kept_corners(const std::vector<Vector3d>& points,
                                          std::vector<const Vector3d*> at, bool hull) {
    if (!hull) return at;
    const std::vector<std::uint32_t> kept = hull_candidate_numbers(points);
    if (kept.size() == at.size()) return at;
    std::vector<const Vector3d*> out;
    out.reserve(kept.size());
    for (std::uint32_t k : kept)
        out.push_back(at[k]);
    return out;
}

} // namespace

std::vector<const Vector3d*> Mesh_Corners::candidate_corners(const Solid& mesh, bool hull) {
    std::vector<const Vector3d*> at;
    const std::vector<Vector3d> points = listed_distinct_corners(mesh, at);
    return kept_corners(points, std::move(at), hull);
}

std::vector<Vector3d> Mesh_Corners::candidates(const Solid& mesh, bool hull, const Packed_Faces* packed) {
    const Mesh_Faces faces(mesh, packed);
    std::vector<Vector3d> out;
    if (!faces.packed()) {
        for (const Vector3d* p : candidate_corners(mesh, hull))
            out.push_back(*p);
        return out;
    }
    // The packed faces' corners in a row, met in the order the list would hand them.
    std::vector<Vector3d> corners;
    corners.reserve(std::size_t{faces.count()} * 3);
    faces.for_each([&](const Face& f) {
        corners.push_back(f.p0);
        corners.push_back(f.p1);
        corners.push_back(f.p2);
    });
    std::vector<const Vector3d*> at;
    const std::vector<Vector3d> points = distinct_corners(
        faces.count(),
        [&](auto&& add) {
            for (const Vector3d& p : corners)
                add(p);
        },
        at);
    at = kept_corners(points, std::move(at), hull);
    out.reserve(at.size());
    for (const Vector3d* p : at)
        out.push_back(*p);
    return out;
}

void Mesh_Corners::add(const Solid& mesh, std::vector<const Vector3d*> corners) {
    const auto [it, added] = index_.try_emplace(&mesh, entries_.size());
    if (added) entries_.emplace_back();
    Gathered& entry = entries_[it->second];
    entry.at = std::move(corners);
    entry.values.clear();
    entry.bounded = false;
    entry.later.reset();
}

Mesh_Corners::Corners_Box Mesh_Corners::corners_box(const Solid& mesh, const Packed_Faces* packed) {
    Corners_Box out;
    BoundingBox box;
    const auto take = [&](const Vector3d& p) {
        box.include(p);
        out.finite = out.finite && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    };
    Mesh_Faces(mesh, packed).for_each([&](const Face& f) {
        take(f.p0);
        take(f.p1);
        take(f.p2);
        out.any = true;
    });
    out.low = box.min;
    out.high = box.max;
    return out;
}

void Mesh_Corners::add_hull_later(const Solid& mesh, const Corners_Box& box) {
    add(mesh, {});
    Gathered& entry = entries_[index_.at(&mesh)];
    // As copy_values gives it for the hull's corners: the same lowest and highest values (the
    // corners it drops lie inside), all finite exactly when these are (a corner that is not a
    // finite number makes the hull search give every corner back). Only a zero's sign may differ
    // with the order the corners are met in, and the moved box is not taken where it would show.
    entry.bounded = box.finite && box.any;
    entry.low = box.low;
    entry.high = box.high;
    entry.later = std::make_unique<Later_Hull>();
}

namespace {

// The box copy_values keeps of an entry's values: their lowest and highest coordinates, and
// whether there are values and all are finite.
template <class Entry> void bound_values(Entry& entry) {
    BoundingBox box;
    bool finite = true;
    for (const Vector3d& p : entry.values) {
        box.include(p);
        finite = finite && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    }
    entry.bounded = finite && !entry.values.empty();
    entry.low = box.min;
    entry.high = box.max;
}

} // namespace

void Mesh_Corners::add_values(const Solid& mesh, std::vector<Vector3d> corners) {
    add(mesh, {});
    Gathered& entry = entries_[index_.at(&mesh)];
    entry.values = std::move(corners);
    bound_values(entry);
}

void Mesh_Corners::copy_values(std::size_t mesh) {
    Gathered& entry = entries_.at(mesh);
    if (entry.at.empty()) return;
    entry.values.reserve(entry.at.size());
    for (const Vector3d* p : entry.at)
        entry.values.push_back(*p);
    std::vector<const Vector3d*>().swap(entry.at);
    bound_values(entry);
}

namespace {

// The box of finite corners from low to high under a matrix that only moves them (its axes those
// of the identity), as the arithmetic of Matrix::transform_xyz and BoundingBox::include give it
// corner by corner, into min and max; false where that cannot be told from low and high alone.
// Each coordinate is ((1 p + 0 q) + 0 r) + t: p itself (a zero of some sign where p is a zero),
// then p + t rounded, which rises with p; so the lowest and highest are low + t and high + t. With
// t zero a coordinate is p itself but for the sign of a zero. With t +0 every zero comes out +0 (a
// sum of zeros is -0 only when every one of them is), so low and high may be zeros, standing for
// +0; with t -0 a zero keeps the sign the other terms give it, so low and high must not be zeros.
// (A mesh standing on the floor, placed at height 0, asked its hull for that.)
bool moved_bounds(const Matrix& matrix, const Vector3d& low, const Vector3d& high, Vector3d& min,
                  Vector3d& max) {
    const double* m = matrix.m;
    if (!(m[0] == 1 && m[5] == 1 && m[10] == 1 && m[1] == 0 && m[2] == 0 && m[4] == 0 && m[6] == 0 &&
          m[8] == 0 && m[9] == 0))
        return false;
    const auto axis = [](double lo, double hi, double t, double& out_lo, double& out_hi) {
        if (!std::isfinite(t)) return false;
        if (t != 0) {
            out_lo = lo + t;
            out_hi = hi + t;
        } else if (!std::signbit(t)) {
            out_lo = lo == 0 ? 0.0 : lo;
            out_hi = hi == 0 ? 0.0 : hi;
        } else {
            if (lo == 0 || hi == 0) return false;
            out_lo = lo;
            out_hi = hi;
        }
        // A coordinate beyond the largest finite value leaves include's first bounds in place.
        return std::fabs(out_lo) <= DBL_MAX && std::fabs(out_hi) <= DBL_MAX;
    };
    return axis(low.x, high.x, m[12], min.x, max.x) && axis(low.y, high.y, m[13], min.y, max.y) &&
           axis(low.z, high.z, m[14], min.z, max.z);
}

} // namespace

void Mesh_Corners::gather(const Solid& mesh, bool hull) {
    if (!contains(mesh)) add(mesh, candidate_corners(mesh, hull));
}

bool Mesh_Corners::faces_transformed_bounds(const Solid& mesh, const Packed_Faces* packed,
                                            const Matrix& matrix, Vector3d& min, Vector3d& max) {
    const Mesh_Faces faces(mesh, packed);
    if (!faces.packed()) return mesh.transformed_bounds(matrix, min, max);
    // As Solid::transformed_bounds over the list.
    BoundingBox box;
    faces.for_each([&](const Face& f) {
        box.include(matrix.transformed_point(f.p0));
        box.include(matrix.transformed_point(f.p1));
        box.include(matrix.transformed_point(f.p2));
    });
    min = box.min;
    max = box.max;
    return true;
}

bool Mesh_Corners::transformed_bounds(const Solid& mesh, const Matrix& matrix, Vector3d& min, Vector3d& max,
                                      const Packed_Faces* packed) const {
    const auto it = index_.find(&mesh);
    if (it == index_.end()) return faces_transformed_bounds(mesh, packed, matrix, min, max);
    const bool faced = mesh.first_face != nullptr || (packed != nullptr && packed->face_count() != 0);
    const Gathered& entry = entries_[it->second];
    // Many placements only move their mesh (every one of the generated furniture export's): the
    // box then follows from the corners' own box, where transforming the corners took some 6 per
    // cent of that load's instructions.
    if (entry.bounded && entry.at.empty()) {
        Vector3d lo, hi;
        if (moved_bounds(matrix, entry.low, entry.high, lo, hi)) {
            min = lo;
            max = hi;
            return faced;
        }
    }
    const std::vector<Vector3d>* later = nullptr;
    if (entry.later) {
        Later_Hull& hull = *entry.later;
        hull.made.run([&] {
            hull.values = candidates(mesh, true, packed);
            later_hulls_made_.fetch_add(1, std::memory_order_relaxed);
        });
        later = &hull.values;
    }
    // The arithmetic of Matrix::transform_xyz, term by term.
    const double* m = matrix.m;
    BoundingBox box;
    const auto include = [&](const Vector3d& p) {
        box.include(Vector3d(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
                             m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                             m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]));
    };
    for (const Vector3d* p : entry.at)
        include(*p);
    for (const Vector3d& p : entry.values)
        include(p);
    if (later != nullptr)
        for (const Vector3d& p : *later)
            include(p);
    min = box.min;
    max = box.max;
    return faced;
}

} // namespace OpenGL
