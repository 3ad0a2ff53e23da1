// The ordering of face normals that groups the faces of a mesh by direction before coplanar regions
// are formed (Solid::coplanar_regions, Solid::remesh_coplanar_regions in solid.h).
#pragma once

#include "geometry/math_types.h"
#include "geometry/tolerant_map.h"

#include <array>
#include <cmath>

namespace OpenGL {

// Compares x, then y, then z; a difference (formed in float) of more than 1e-6 decides. Like
// Plane_less it is not transitive near the tolerance, so maps keyed by normals use Normal_Map,
// which keeps its decisions between normals that are clearly apart.
struct normal_less {
    static int compare(const Vector3f& a, const Vector3f& b) {
        const float d[3] = {a.x - b.x, a.y - b.y, a.z - b.z};
        for (float c : d) {
            if (std::fabs(c) > point_tolerance) return c < 0 ? -1 : 1;
        }
        return 0;
    }
    bool operator()(const Vector3f& a, const Vector3f& b) const { return compare(a, b) < 0; }
};

struct Normal_Key_Traits {
    using Key = Vector3f;
    static constexpr std::size_t size = 3;
    static std::array<double, 3> components(const Vector3f& n) { return {n.x, n.y, n.z}; }
    static bool same(std::size_t, double a, double b) {
        return a == b || std::fabs(static_cast<float>(a) - static_cast<float>(b)) <= point_tolerance;
    }
    static double window(std::size_t) { return 2 * point_tolerance; }
};

template <class Value> using Normal_Map = Tolerant_Map<Normal_Key_Traits, Value>;

} // namespace OpenGL
