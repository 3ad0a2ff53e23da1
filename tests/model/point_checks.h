// Closeness of a point to its expected coordinates, for the curve and surface tests.
#pragma once

#include "geometry/math_types.h"

#include <cmath>

inline bool same_point(const OpenGL::Vector3d& p, double x, double y, double z, double tolerance = 1e-9) {
    return std::fabs(p.x - x) < tolerance && std::fabs(p.y - y) < tolerance && std::fabs(p.z - z) < tolerance;
}
