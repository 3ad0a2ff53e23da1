#include "geometry/mesh_corners.h"

#include "geometry/convex_hull.h"
#include "geometry/face.h"
#include "geometry/solid.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace OpenGL {

std::vector<Vector3d> Mesh_Corners::candidates(const Solid& mesh, bool hull) {
    std::vector<Vector3d> points;
    points.reserve(3 * static_cast<std::size_t>(mesh.face_count));
    for (const Face* f = mesh.first_face; f != nullptr; f = f->next) {
        points.push_back(f->p0);
        points.push_back(f->p1);
        points.push_back(f->p2);
    }
    // Bitwise order and equality: every distinct value stays, whatever it is.
    const auto bits = [](const Vector3d& v) {
        std::array<uint64_t, 3> b;
        std::memcpy(b.data(), &v.x, sizeof(double));
        std::memcpy(b.data() + 1, &v.y, sizeof(double));
        std::memcpy(b.data() + 2, &v.z, sizeof(double));
        return b;
    };
    std::sort(points.begin(), points.end(),
              [&](const Vector3d& a, const Vector3d& b) { return bits(a) < bits(b); });
    points.erase(std::unique(points.begin(), points.end(),
                             [&](const Vector3d& a, const Vector3d& b) { return bits(a) == bits(b); }),
                 points.end());
    return hull ? hull_candidates(points) : points;
}

void Mesh_Corners::add(const Solid& mesh, std::vector<Vector3d> corners) {
    corners_.insert_or_assign(&mesh, std::move(corners));
}

void Mesh_Corners::gather(const Solid& mesh, bool hull) {
    if (!contains(mesh)) add(mesh, candidates(mesh, hull));
}

bool Mesh_Corners::transformed_bounds(const Solid& mesh, const Matrix& matrix, Vector3d& min,
                                      Vector3d& max) const {
    const auto it = corners_.find(&mesh);
    if (it == corners_.end()) return mesh.transformed_bounds(matrix, min, max);
    // The arithmetic of Matrix::transform_xyz, term by term.
    const double* m = matrix.m;
    BoundingBox box;
    for (const Vector3d& p : it->second)
        box.include(Vector3d(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
                             m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                             m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]));
    min = box.min;
    max = box.max;
    return mesh.first_face != nullptr;
}

} // namespace OpenGL
