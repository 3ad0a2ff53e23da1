// The points of a set that can bound it in some direction: the corners of its convex hull, found
// once so that the box of the set under each of many placements reads a few points, not all.
#pragma once

#include "geometry/math_types.h"

#include <cstdint>
#include <vector>

namespace OpenGL {

// The points of the set that an affine image's box can reach: every corner of the convex hull and
// every point within a hair (1e-7 of the set's size) of the hull's surface, so that the box of the
// image of these points, evaluated in floating point, is that of the image of the whole set to the
// last bit. A set that spans no volume (flat, on a line, fewer than 16 points) or that the hull
// search cannot close comes back whole. Any thread; no shared state.
std::vector<Vector3d> hull_candidates(const std::vector<Vector3d>& points);
// The numbers of the points hull_candidates keeps, in increasing order: every number for a set
// it gives back whole.
std::vector<std::uint32_t> hull_candidate_numbers(const std::vector<Vector3d>& points);

} // namespace OpenGL
