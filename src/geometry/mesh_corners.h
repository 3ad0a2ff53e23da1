// Boxes of shared meshes under many placements, from the few corners of each mesh that can bound it.
#pragma once

#include "core/run_once.h"
#include "geometry/math_types.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

namespace OpenGL {

class Packed_Faces;
class Solid;

// The corners of shared item meshes that can bound them, taken once per build: the box of a mapped
// mesh under each of its placements is the box of these points transformed, which is the box of
// its transformed faces. Walking the faces for every placement was half the load of a model that
// places some 480 meshes 19,000 times; the hull's corners of a mesh placed often are a few dozen
// of its thousands.
// Filled on one thread (gather, or candidates on any thread and add on the filling one); once
// filled, transformed_bounds may be called from any number of threads. The meshes must outlive it
// and keep their faces; until copy_values has copied a mesh's corners, its faces must stay as
// they were, where the gathered addresses point.
class Mesh_Corners {
public:
    // The mesh's bitwise distinct face corners in bitwise order, or with hull only those that can
    // be extreme (hull_candidates): for each, the address of one of the mesh's face corners of that
    // value, which stays right while the mesh keeps its faces unchanged. Held as addresses, not
    // copies: a furniture export's 150 shared meshes kept 1.3 MB of copies through its peak.
    // Any thread.
    static std::vector<const Vector3d*> candidate_corners(const Solid& mesh, bool hull);
    // The values candidate_corners points at. packed: the mesh's faces while they are packed (its
    // list is then empty), read in place; the same values as from the faces unpacked.
    static std::vector<Vector3d> candidates(const Solid& mesh, bool hull,
                                            const Packed_Faces* packed = nullptr);
    void add(const Solid& mesh, std::vector<const Vector3d*> corners);
    // As add, then copy_values, from the corners' values (candidates): for a mesh whose faces are
    // packed, which has no face corners to point at.
    void add_values(const Solid& mesh, std::vector<Vector3d> corners);
    // The box of a mesh's face corners, and whether every coordinate is a finite number. Any thread.
    struct Corners_Box {
        Vector3d low, high;
        bool finite = true;
        bool any = false;
    };
    // packed as for candidates.
    static Corners_Box corners_box(const Solid& mesh, const Packed_Faces* packed = nullptr);
    // As add with the hull's corners, for a mesh whose hull is left until a placement asks for it:
    // a placement that only moves the mesh takes its box from the corners' box (which is the box of
    // the hull's corners, to the bit: the hull search never drops a point that could bound the
    // set), and the first placement that does more finds the hull's corners from the mesh's faces,
    // once, on the thread that asks first (the others asking meanwhile wait for it). The mesh must
    // keep its faces unchanged until this is destroyed. A furniture export's 150 shared meshes,
    // every placement of which only moves them, spent a fifth of its load's instructions on hulls
    // no box read.
    void add_hull_later(const Solid& mesh, const Corners_Box& box);
    // The hulls left for later that a placement asked for so far (for tests and measures).
    std::size_t later_hulls_made() const { return later_hulls_made_.load(std::memory_order_relaxed); }
    // add(mesh, candidate_corners(mesh, hull)) unless the mesh is there already.
    void gather(const Solid& mesh, bool hull);
    bool contains(const Solid& mesh) const { return index_.count(&mesh) != 0; }
    // The meshes added so far, numbered 0 to mesh_count() - 1 for copy_values.
    std::size_t mesh_count() const { return entries_.size(); }
    // The mesh's gathered corners copied out of its faces, their addresses freed: the boxes of
    // its placements then read them in a row instead of all over its faces (a furniture export's
    // 3,000 placed copies read them twice each, a cache miss a corner). Meant for once the load's
    // peak has passed; distinct meshes may be copied on different threads at once, while nothing
    // else uses the gathered corners.
    void copy_values(std::size_t mesh);
    // As Solid::transformed_bounds of a mesh with faces: the same arithmetic, term by term, over
    // the gathered corners (over the faces for a mesh that was not gathered).
    // packed: the mesh's faces while they are packed, read in place (a hull left for later is
    // found from them); the same answer as the faces unpacked give. They must stay held for the call.
    bool transformed_bounds(const Solid& mesh, const Matrix& matrix, Vector3d& min, Vector3d& max,
                            const Packed_Faces* packed = nullptr) const;
    // Solid::transformed_bounds of the mesh, its faces read from packed while they are packed.
    static bool faces_transformed_bounds(const Solid& mesh, const Packed_Faces* packed, const Matrix& matrix,
                                         Vector3d& min, Vector3d& max);

private:
    // The hull's corners of a mesh added by add_hull_later, once asked for.
    struct Later_Hull {
        Run_Once made;
        std::vector<Vector3d> values;
    };
    struct Gathered {
        std::vector<const Vector3d*> at;
        std::vector<Vector3d> values; // once copied; at is empty then
        // Once copied, when there are values and all are finite: their lowest and highest
        // coordinates, from which a placement that only moves the mesh gets its box.
        bool bounded = false;
        Vector3d low, high;
        std::unique_ptr<Later_Hull> later;
    };
    std::unordered_map<const Solid*, std::size_t> index_;
    std::vector<Gathered> entries_;
    mutable std::atomic<std::size_t> later_hulls_made_{0};
};

} // namespace OpenGL
