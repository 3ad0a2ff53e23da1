// Helpers of the tests of the plug-ins' geometry exports.
#pragma once

#include "geometry/math_types.h"
#include "plugins/plugin_api.h"

#include <array>
#include <vector>

// The twelve triangles of an axis box from lo to hi, faces outward.
inline std::vector<plugin::Triangle_Record> box_triangles(const OpenGL::Vector3d& lo, const OpenGL::Vector3d& hi) {
    std::vector<plugin::Triangle_Record> out;
    const double x[2] = {lo.x, hi.x}, y[2] = {lo.y, hi.y}, z[2] = {lo.z, hi.z};
    auto corner = [&](int i, int j, int k) { return std::array<double, 3>{x[i], y[j], z[k]}; };
    using Point = std::array<double, 3>;
    auto quad = [&](Point a, Point b, Point c, Point d) {
        for (const auto& t : {std::array{a, b, c}, std::array{a, c, d}}) {
            plugin::Triangle_Record r{};
            for (std::size_t i = 0; i < 3; ++i)
                for (std::size_t k = 0; k < 3; ++k)
                    r.points[i][k] = t[i][k];
            out.push_back(r);
        }
    };
    quad(corner(0, 0, 0), corner(0, 1, 0), corner(1, 1, 0), corner(1, 0, 0)); // bottom
    quad(corner(0, 0, 1), corner(1, 0, 1), corner(1, 1, 1), corner(0, 1, 1)); // top
    quad(corner(0, 0, 0), corner(1, 0, 0), corner(1, 0, 1), corner(0, 0, 1)); // front
    quad(corner(0, 1, 0), corner(0, 1, 1), corner(1, 1, 1), corner(1, 1, 0)); // back
    quad(corner(0, 0, 0), corner(0, 0, 1), corner(0, 1, 1), corner(0, 1, 0)); // left
    quad(corner(1, 0, 0), corner(1, 1, 0), corner(1, 1, 1), corner(1, 0, 1)); // right
    return out;
}
