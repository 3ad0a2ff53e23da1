// Solid::get_edges: every chain of collinear feature-edge pieces between two corners becomes one
// segment from corner to corner, for edge snapping, the plug-in edge queries and the edge count.
#include "geometry/feature_edges.h"
#include "geometry/solid.h"

namespace OpenGL {

namespace {

// Below this many points the corner set is built here; above it, only corners already known count.
constexpr std::size_t corner_build_limit = 20000;

float squared(const Vector3f& v) {
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

Vector3f unit_from_to(const Vector3d& a, const Vector3d& b) {
    Vector3f d = Vector3f::from_double(b - a);
    d.normalize();
    return d;
}

// The chain end behind `m` whose corner lies straight ahead of m and which points back at it,
// nearest first; -1 when there is none.
std::ptrdiff_t partner_of(const std::vector<Edge>& ends, const std::vector<char>& taken, std::size_t m) {
    std::ptrdiff_t best = -1;
    double best_d = 0;
    const Edge& e = ends[m];
    for (std::size_t w = m + 1; w < ends.size(); ++w) {
        if (taken[w]) continue;
        const Edge& f = ends[w];
        const Vector3f to = unit_from_to(*e.a, *f.a);
        const Vector3f diff(e.dir.x - to.x, e.dir.y - to.y, e.dir.z - to.z);
        const Vector3f back(e.dir.x + f.dir.x, e.dir.y + f.dir.y, e.dir.z + f.dir.z);
        if (squared(diff) >= 1e-6f || squared(back) >= 1e-6f) continue;
        const Vector3d gap = *f.a - *e.a;
        const double d = gap.dot(gap);
        if (best < 0 || d < best_d) best = static_cast<std::ptrdiff_t>(w), best_d = d;
    }
    return best;
}

} // namespace

void Solid::get_edges() {
    if (edges_simplified || edges.empty()) return;
    if (edges.size() < corner_build_limit) build_corner_points();

    // The chain ends point at the points: a packed list hands out values only.
    const std::vector<Vector3d> pieces = edges.take_points();
    std::vector<Vector3d> result;
    result.reserve(pieces.size());
    std::vector<Edge> ends;
    for (std::size_t i = 0; i + 1 < pieces.size(); i += 2) {
        const Vector3d& p = pieces[i];
        const Vector3d& q = pieces[i + 1];
        const bool p_corner = corners.contains(p), q_corner = corners.contains(q);
        if (p_corner && q_corner) {
            result.push_back(p);
            result.push_back(q);
        } else if (p_corner) {
            ends.push_back(Edge{&p, &q, unit_from_to(p, q)});
        } else if (q_corner) {
            ends.push_back(Edge{&q, &p, unit_from_to(q, p)});
        }
        // A piece between two non-corners is an inner piece of a chain and goes.
    }
    std::vector<char> taken(ends.size(), 0);
    for (std::size_t m = 0; m < ends.size(); ++m) {
        if (taken[m]) continue;
        const std::ptrdiff_t w = partner_of(ends, taken, m);
        if (w < 0) continue;
        taken[static_cast<std::size_t>(w)] = 1;
        result.push_back(*ends[m].a);
        result.push_back(*ends[static_cast<std::size_t>(w)].a);
    }
    edges = std::move(result);
    edges.pack();
    edges_simplified = 1;
    corners.clear();
}

} // namespace OpenGL
