// Prisms of triangles for the tests of mesh readers and measures.
#pragma once

#include "geometry/solid.h"

#include <cmath>
#include <numbers>

// A prism of `sides` sides about the z axis from z 0 to height, moved to x, its caps fanned,
// counter-clockwise seen from outside (clockwise when turned); without its top cap when open.
inline void add_prism(OpenGL::Solid& s, int sides, double height, double x, bool turned, bool open) {
    const auto at = [&](int k, double z) {
        const double a = 2 * std::numbers::pi * k / sides;
        return OpenGL::Vector3d(std::cos(a) + x, std::sin(a), z);
    };
    const auto add = [&](const OpenGL::Vector3d& p, const OpenGL::Vector3d& q, const OpenGL::Vector3d& r) {
        if (turned)
            s.add_triangle(p, r, q);
        else
            s.add_triangle(p, q, r);
    };
    for (int k = 0; k < sides; ++k) {
        const int n = (k + 1) % sides;
        add(at(k, 0), at(n, 0), at(n, height));
        add(at(k, 0), at(n, height), at(k, height));
    }
    for (int k = 1; k + 1 < sides; ++k) {
        add(at(0, 0), at(k + 1, 0), at(k, 0));
        if (!open) add(at(0, height), at(k, height), at(k + 1, height));
    }
}
