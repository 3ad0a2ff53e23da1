/*
 * Decides whether a mesh's triangles form closed pieces turned outwards, and whether a matrix
 * turns their winding round. Corners are numbered by their exact coordinate bits, triangles become
 * index triples, and the sorted directed edges let each one be looked up against its reverse. The
 * same pass over the edges joins neighbouring triangles into pieces, whose signed volumes then
 * settle the direction. All working data is local to the call.
 */
#include "render/closed_meshes.h"

#include "geometry/face.h"
#include "geometry/mesh_faces.h"
#include "geometry/solid.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <unordered_map>
#include <utility>
#include <vector>

namespace OpenGL {

namespace {

// Coordinates as bit patterns, so that equality and hash agree; corners that differ in the last
// bit stay apart, and their edges find no partner.
struct Corner_Key {
    uint64_t x, y, z;
    bool operator==(const Corner_Key&) const = default;
};

struct Corner_Hash {
    std::size_t operator()(const Corner_Key& k) const {
        uint64_t h = k.x * 0x9e3779b97f4a7c15ull;
        h ^= (k.y + 0x632be59bd9b4e019ull + (h << 6) + (h >> 2)) * 0xff51afd7ed558ccdull;
        h ^= (k.z + 0x85ebca77c2b2ae63ull + (h << 6) + (h >> 2)) * 0xc4ceb9fe1a85ec53ull;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

uint64_t bits(double d) {
    // +0 and -0 are the same corner.
    if (d == 0) d = 0;
    uint64_t v;
    std::memcpy(&v, &d, sizeof v);
    return v;
}

uint32_t find_root(std::vector<uint32_t>& parent, uint32_t i) {
    // Each step hangs i onto its grandparent, which shortens later walks; a root is its own
    // parent.
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

} // namespace

bool faces_close_outwards(const Solid& mesh, const Packed_Faces* packed) {
    std::unordered_map<Corner_Key, uint32_t, Corner_Hash> numbers;
    std::vector<Vector3d> corners;
    std::vector<uint32_t> triangles;
    const auto number = [&](const Vector3d& p) {
        const auto [it, added] = numbers.try_emplace(Corner_Key{bits(p.x), bits(p.y), bits(p.z)},
                                                     static_cast<uint32_t>(corners.size()));
        if (added) corners.push_back(p);
        return it->second;
    };
    Mesh_Faces(mesh, packed).for_each([&](const Face& f) {
        const uint32_t a = number(f.p0), b = number(f.p1), c = number(f.p2);
        // A face with corners a, a, b would add a->a, a->b and b->a, repeat its neighbours' edges
        // and make a closed mesh fail.
        if (a != b && b != c && c != a) triangles.insert(triangles.end(), {a, b, c});
    });
    if (triangles.empty()) return false;
    // Every directed edge once, and its reverse once; the faces that meet at an edge are one piece.
    std::vector<std::pair<uint64_t, uint32_t>> edges; // (from << 32 | to, triangle)
    edges.reserve(triangles.size());
    for (uint32_t t = 0; t < triangles.size(); t += 3)
        for (uint32_t k = 0; k < 3; ++k)
            edges.emplace_back(uint64_t(triangles[t + k]) << 32 | triangles[t + (k + 1) % 3], t / 3);
    std::sort(edges.begin(), edges.end());
    std::vector<uint32_t> parent(triangles.size() / 3);
    std::iota(parent.begin(), parent.end(), 0u);
    for (std::size_t i = 0; i < edges.size(); ++i) {
        // Sorting puts equal directed edges side by side; a repeat means that two faces run the
        // same way along the edge.
        if (i + 1 < edges.size() && edges[i + 1].first == edges[i].first) return false;
        const uint64_t e = edges[i].first, reverse = (e << 32) | (e >> 32);
        // Triangle 0 is the smallest second value, so the search lands on the reversed edge
        // whichever triangle owns it: 2->5 is looked up as 5->2.
        const auto it = std::lower_bound(edges.begin(), edges.end(), std::make_pair(reverse, 0u));
        if (it == edges.end() || it->first != reverse) return false;
        const uint32_t r0 = find_root(parent, edges[i].second), r1 = find_root(parent, it->second);
        if (r0 != r1) parent[std::max(r0, r1)] = std::min(r0, r1);
    }
    // The volume of each piece about a corner of its own (small numbers, a sure sign).
    std::vector<double> volume(parent.size(), 0.0);
    for (uint32_t t = 0; t < parent.size(); ++t) {
        const uint32_t root = find_root(parent, t);
        // All triangles of a piece must share this one origin, or their terms would not add up to
        // the enclosed volume.
        const Vector3d& o = corners[triangles[3 * root]];
        const Vector3d a = corners[triangles[3 * t]] - o, b = corners[triangles[3 * t + 1]] - o,
                       c = corners[triangles[3 * t + 2]] - o;
        // The product is six times the signed volume of a tetrahedron; only the sign counts, so it
        // is not divided.
        volume[root] += a.dot(cross(b, c));
    }
    // Only roots hold a sum. The negated test also rejects NaN, and 0 as two triangles back to
    // back give it.
    for (uint32_t t = 0; t < parent.size(); ++t)
        if (parent[t] == t && !(volume[t] > 0)) return false;
    return true;
}

bool mirrors(const double m[16]) {
    // The columns are m[0..2], m[4..6] and m[8..10]. A scale of (-1, 1, 1) gives -1 and true, a
    // singular matrix 0 and false.
    const double det = m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
                       m[8] * (m[1] * m[6] - m[5] * m[2]);
    return det < 0;
}

bool mirrors(const Matrix& m) {
    return mirrors(m.m);
}

} // namespace OpenGL
