// Delaunay triangulation of points in the x-y plane by insertion into a starting square
// (Bowyer-Watson), for meshing surfaces in their parameter space. One triangulator serves one face
// build on one thread.
#pragma once

#include "geometry/math_types.h"

#include <cstdint>
#include <vector>

namespace OpenGL {

// The circle through three points in x-y (z of p0); for (nearly) collinear points the circle around
// their bounding box.
void circumcircle_2d(const Vector3d& p0, const Vector3d& p1, const Vector3d& p2, Vector3d& centre,
                     double& radius);

class Triangulator {
public:
    // nb_k is the triangle across the edge opposite a_k, -1 for none. A removed triangle has all
    // corners 0 and no neighbours, and keeps its place: triangle indexes never change.
    struct IndexTriangle {
        std::uint32_t a0, a1, a2;
        std::int32_t nb0, nb1, nb2;
    };
    // One edge of the hole left by removed triangles, in walking order, and the triangle beyond it.
    struct IndexBoundary {
        std::uint32_t a, b;
        std::int32_t outside;
    };

    // The starting square around the centre with the given half side; its corners are points 0 to 3.
    Triangulator(double centre_x, double centre_y, double centre_z, double half_size);

    void add_point(const Vector3d& point);
    // Appends three indexes per triangle that touches no corner of the starting square, counting the
    // caller's points from 0 in the order they were added. The list is not emptied first.
    void triangles(std::vector<int>& out) const;

    const std::vector<Vector3d>& points() const { return points_; }
    const std::vector<IndexTriangle>& all_triangles() const { return triangles_; }

private:
    std::vector<IndexBoundary> walk_boundary(const std::vector<char>& bad, std::int32_t first_bad) const;

    Vector3d centre_;
    std::vector<Vector3d> points_;
    std::vector<IndexTriangle> triangles_;
};

} // namespace OpenGL
