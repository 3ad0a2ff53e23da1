// Boxes of shared meshes under many placements, from each mesh's distinct face corners.
#pragma once

#include "geometry/math_types.h"

#include <unordered_map>
#include <vector>

namespace OpenGL {

class Solid;

// The distinct face corners of each shared item mesh, in one array, taken once per build: the
// box of a mapped mesh under each of its placements is the box of these points transformed,
// which is the box of its transformed faces. Walking the faces for every placement was half the
// load of a model that places some 480 meshes 19,000 times.
// One instance serves one thread; the meshes must outlive it and keep their faces.
class Mesh_Corners {
public:
    // The mesh's distinct corners (bitwise distinct), gathered on the first call.
    const std::vector<Vector3d>& of(const Solid& mesh);
    // As Solid::transformed_bounds of a mesh with faces: the same arithmetic, term by term.
    bool transformed_bounds(const Solid& mesh, const Matrix& matrix, Vector3d& min, Vector3d& max);

private:
    std::unordered_map<const Solid*, std::vector<Vector3d>> corners_;
};

} // namespace OpenGL
