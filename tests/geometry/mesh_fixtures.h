// Small meshes for the geometry tests, built from faces directly so that the tests of one
// operation do not depend on the mesh building of another.
#pragma once

#include "geometry/face_pool.h"
#include "geometry/solid.h"

#include <vector>

namespace fixtures {

using OpenGL::Vector3d;

// Adds the triangle with its normal from the counter-clockwise corners.
inline OpenGL::Face* add_tri(OpenGL::Solid& s, const Vector3d& a, const Vector3d& b, const Vector3d& c) {
    OpenGL::Face* f = OpenGL::new_face();
    f->p0 = a;
    f->p1 = b;
    f->p2 = c;
    f->next = nullptr;
    f->clear_texture();
    f->normal = OpenGL::Vector3f::cross_of(b - a, c - a);
    f->normal.normalize();
    s.add_face(f);
    return f;
}

// The box from lo to hi with outward faces, each side split into n x n squares of two triangles.
inline void add_box(OpenGL::Solid& s, const Vector3d& lo, const Vector3d& hi, int n = 1) {
    const Vector3d size = hi - lo;
    struct Side {
        Vector3d origin, u, v;
    };
    const Side sides[6] = {
        {lo, Vector3d(0, size.y, 0), Vector3d(size.x, 0, 0)},                         // z = lo, down
        {Vector3d(lo.x, lo.y, hi.z), Vector3d(size.x, 0, 0), Vector3d(0, size.y, 0)}, // z = hi, up
        {lo, Vector3d(size.x, 0, 0), Vector3d(0, 0, size.z)},                         // y = lo
        {Vector3d(lo.x, hi.y, lo.z), Vector3d(0, 0, size.z), Vector3d(size.x, 0, 0)}, // y = hi
        {lo, Vector3d(0, 0, size.z), Vector3d(0, size.y, 0)},                         // x = lo
        {Vector3d(hi.x, lo.y, lo.z), Vector3d(0, size.y, 0), Vector3d(0, 0, size.z)}, // x = hi
    };
    for (const Side& side : sides) {
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                auto at = [&](int a, int b) {
                    return side.origin + Vector3d::scaled(side.u, double(a) / n) +
                           Vector3d::scaled(side.v, double(b) / n);
                };
                add_tri(s, at(i, j), at(i + 1, j), at(i + 1, j + 1));
                add_tri(s, at(i + 1, j + 1), at(i, j + 1), at(i, j));
            }
        }
    }
}

inline double total_edge_length(const OpenGL::Solid& s) {
    double length = 0;
    for (std::size_t i = 0; i + 1 < s.edges.size(); i += 2)
        length += OpenGL::distance(s.edges[i], s.edges[i + 1]);
    return length;
}

} // namespace fixtures
