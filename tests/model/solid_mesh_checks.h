// Invariants of built meshes for the solid tests: closedness with consistent
// orientation, volume, bounds and counts.
#pragma once

#include "geometry/solid.h"
#include "model/core/ifc_model_globals.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <tuple>

namespace solid_checks {

// The tessellation counts and the plane-angle factor at their defaults for the
// span of a test, whatever earlier tests (a project in radians) left behind.
struct Default_Globals {
    Default_Globals() { reset(); }
    ~Default_Globals() { reset(); }
    static void reset() {
        update_tessellation_settings(nullptr);
        plane_angle_factor = degrees_to_radians;
    }
};

using Point_Key = std::tuple<long long, long long, long long>;

inline Point_Key key_of(const OpenGL::Vector3d& p) {
    const double grid = 1e5;
    return Point_Key{std::llround(p.x * grid), std::llround(p.y * grid), std::llround(p.z * grid)};
}

// Every directed edge a -> b of a face is matched by an edge b -> a of another
// face: the mesh is closed, without T-junctions, and consistently oriented.
inline bool edges_matched(const OpenGL::Solid& mesh) {
    std::map<std::pair<Point_Key, Point_Key>, int> edges;
    int count = 0;
    for (const OpenGL::Face* f = mesh.first_face; f != nullptr; f = f->next) {
        const OpenGL::Vector3d* corners[3] = {&f->p0, &f->p1, &f->p2};
        for (int i = 0; i < 3; ++i) {
            const Point_Key a = key_of(*corners[i]), b = key_of(*corners[(i + 1) % 3]);
            ++edges[{a, b}];
            --edges[{b, a}];
        }
        ++count;
    }
    if (count == 0) return false;
    for (const auto& [edge, balance] : edges)
        if (balance != 0) return false;
    return true;
}

// Closed and consistently oriented, T-junctions allowed (boolean results have
// them): the face normals weighted by area sum to zero, and the signed volume
// does not depend on the point it is measured from. The two points are a corner
// of the mesh and one a little over two thousand units from it: measured from
// the origin, a mesh 1E5 units out summed terms of some 1E15 whose rounding
// (some 0.1 each) passed the tolerance, closed or not.
inline bool is_closed(const OpenGL::Solid& mesh) {
    double sum[3] = {0, 0, 0}, area = 0, v0 = 0, v1 = 0;
    if (mesh.first_face == nullptr) return false;
    const OpenGL::Vector3d corner = mesh.first_face->p0;
    const OpenGL::Vector3d far = corner + OpenGL::Vector3d(1234.5, -987.25, 456.75);
    for (const OpenGL::Face* f = mesh.first_face; f != nullptr; f = f->next) {
        const OpenGL::Vector3d c = OpenGL::cross(f->p1 - f->p0, f->p2 - f->p0);
        sum[0] += c.x, sum[1] += c.y, sum[2] += c.z;
        area += c.length();
        const OpenGL::Vector3d p = f->p0 - corner, q = f->p1 - corner, r = f->p2 - corner;
        v0 += p.dot(OpenGL::cross(q, r));
        const OpenGL::Vector3d a = f->p0 - far, b = f->p1 - far, d = f->p2 - far;
        v1 += a.dot(OpenGL::cross(b, d));
    }
    if (area == 0) return false;
    const double scale = std::sqrt(area);
    const bool balanced = std::fabs(sum[0]) + std::fabs(sum[1]) + std::fabs(sum[2]) <= 1e-7 * area;
    return balanced && std::fabs(v0 - v1) <= 1e-7 * (std::fabs(v0) + area * (scale + 2000));
}

inline double volume_of(OpenGL::Solid& mesh) {
    std::uint8_t doubtful = 0;
    return mesh.volume(doubtful);
}

inline int triangle_count(const OpenGL::Solid& mesh) {
    int n = 0;
    for (const OpenGL::Face* f = mesh.first_face; f != nullptr; f = f->next)
        ++n;
    return n;
}

inline OpenGL::BoundingBox bounds_of(OpenGL::Solid& mesh) {
    OpenGL::BoundingBox box;
    mesh.get_bounds(box.min, box.max);
    return box;
}

inline bool near(double a, double b, double tolerance = 1e-6) {
    return std::fabs(a - b) <= tolerance;
}

} // namespace solid_checks
