// Records of the picking and snapping queries of OpenGL::Solid (the queries themselves are members
// of the solid, solid.h).
#pragma once

#include "geometry/edge_points.h"
#include "geometry/math_types.h"

#include <cstdint>
#include <vector>

namespace OpenGL {

// An edge point and how many further edge points fell onto it.
struct V3d_cnt {
    Vector3d point;
    std::uint32_t count;
};

// Two edge points within this per coordinate are one point when corners are counted.
inline constexpr double corner_merge_distance = 0.001;

// The points where at least three segment ends of an edge list meet (within 0.001 per
// coordinate), in the order they are found; the corner set of a solid is built from them.
std::vector<Vector3d> corner_points_of_edges(const Edge_Points& edges);

} // namespace OpenGL
