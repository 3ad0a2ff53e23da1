// Boxes of shared meshes under many placements, from the few corners of each mesh that can bound it.
#pragma once

#include "geometry/math_types.h"

#include <unordered_map>
#include <vector>

namespace OpenGL {

class Solid;

// The corners of shared item meshes that can bound them, taken once per build: the box of a mapped
// mesh under each of its placements is the box of these points transformed, which is the box of
// its transformed faces. Walking the faces for every placement was half the load of a model that
// places some 480 meshes 19,000 times; the hull's corners of a mesh placed often are a few dozen
// of its thousands.
// Filled on one thread (gather, or candidates on any thread and add on the filling one); once
// filled, transformed_bounds may be called from any number of threads. The meshes must outlive it
// and keep their faces.
class Mesh_Corners {
public:
    // The mesh's bitwise distinct face corners, or with hull only those that can be extreme
    // (hull_candidates). Any thread.
    static std::vector<Vector3d> candidates(const Solid& mesh, bool hull);
    void add(const Solid& mesh, std::vector<Vector3d> corners);
    // add(mesh, candidates(mesh, hull)) unless the mesh is there already.
    void gather(const Solid& mesh, bool hull);
    bool contains(const Solid& mesh) const { return corners_.count(&mesh) != 0; }
    // As Solid::transformed_bounds of a mesh with faces: the same arithmetic, term by term, over
    // the gathered corners (over the faces for a mesh that was not gathered).
    bool transformed_bounds(const Solid& mesh, const Matrix& matrix, Vector3d& min, Vector3d& max) const;

private:
    std::unordered_map<const Solid*, std::vector<Vector3d>> corners_;
};

} // namespace OpenGL
