// Feature edges of meshes: the creases where two faces meet at an angle, computed into a solid's
// edge list (Solid::compute_edges, Solid::compute_edges_by_set), with the per-thread scratch buffers
// and the octree they use.
#pragma once

#include "geometry/face.h"
#include "geometry/math_types.h"

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace OpenGL {

// One face edge of the scratch buffer; dir is (a - b) normalised. a and b are corners of the face,
// which stay as they are while the records are used: with copies of them a record took 80 bytes,
// and the eight workers' buffers held 4 MB at a furniture export's highest point. The record keeps
// the face and which of its three edges it is (p0 to p1, p1 to p2, p2 to p0) in one word: with the
// two corners' addresses beside the face's it took 48 bytes, and the edge stage's buffers on eight
// workers were the largest part of what a furniture export's build held above its open model.
struct Edge_x {
    Vector3d dir;
    // The face's address, the edge's number in its two low bits (a face is aligned to 8 bytes).
    std::uintptr_t face_edge;

    void set(Face* face, int edge) noexcept {
        face_edge = reinterpret_cast<std::uintptr_t>(face) | static_cast<std::uintptr_t>(edge);
    }
    Face* face() const noexcept { return reinterpret_cast<Face*>(face_edge & ~std::uintptr_t{3}); }
    const Vector3d& a() const noexcept { return corner(static_cast<int>(face_edge & 3)); }
    const Vector3d& b() const noexcept {
        const int edge = static_cast<int>(face_edge & 3);
        return corner(edge == 2 ? 0 : edge + 1);
    }

private:
    const Vector3d& corner(int index) const noexcept {
        static constexpr Vector3d Face::*corners[3] = {&Face::p0, &Face::p1, &Face::p2};
        return face()->*corners[index];
    }
};
static_assert(alignof(Face) >= 4, "a record keeps the edge's number in the face address's low bits");

// Leaves the records a resize adds unset: the buffer is written before it is read, and zeroing
// it touched every page of fresh memory (each first touch is a page fault) while the model build
// waited.
template <typename T> struct Unset_Allocator : std::allocator<T> {
    template <typename U> struct rebind {
        using other = Unset_Allocator<U>;
    };
    Unset_Allocator() = default;
    template <typename U> Unset_Allocator(const Unset_Allocator<U>&) noexcept {}
    template <typename U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <typename U, typename... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

using Edge_Records = std::vector<Edge_x, Unset_Allocator<Edge_x>>;

// A scratch buffer of edge records; records beyond those written by the current computation are
// stale and never read. Used by one thread at a time: the one whose worker index picks it.
struct Edge_Vct {
    std::uint32_t capacity = 0;
    Edge_Records records;
    // Only the pages of records [0, written) may hold memory: the room past them is given back to
    // the system whenever it is made or left unused by a much smaller mesh.
    std::uint32_t written = 0;

    // Room for 15000 records, so that the model build allocates nothing per solid.
    void prepare();
    // Frees the storage.
    void release();
    // Gives the pages of every record back to the system, keeping the room: for a buffer whose
    // stage has ended while the model's load goes on.
    void give_back_pages() noexcept;
};

// The scratch buffer of a worker index (0 the GUI thread, 1 to 8 the builder threads). Throws
// Exception for an index outside 0 to 8.
Edge_Vct& edge_buffer(int worker_index);

// The worker index of the calling thread, for code that picks its scratch buffers several
// calls below the job that knows it (the booleans inside an item's mesh build): 0 unless a
// Worker_Index_Scope on this thread says otherwise.
int current_worker_index();

// Gives the calling thread its worker index while it lives; a builder thread holds one for
// the whole of its jobs.
class Worker_Index_Scope {
public:
    explicit Worker_Index_Scope(int worker_index);
    ~Worker_Index_Scope();
    Worker_Index_Scope(const Worker_Index_Scope&) = delete;
    Worker_Index_Scope& operator=(const Worker_Index_Scope&) = delete;

private:
    int previous_;
};

// An edge given by reference to its corners, with its unit direction from a to b.
struct Edge {
    const Vector3d* a;
    const Vector3d* b;
    Vector3f dir;
};

// The key of the edge-set method: a face edge in the face's order, and the face's normal.
struct edge_to_diff {
    const Vector3d* a;
    const Vector3d* b;
    const Vector3f* normal;
};

// An octree over face boxes; faces are kept as indexes into the caller's face table. Leaves have the
// depth 7. A face box that covers a whole node is kept at that node instead of in every leaf below
// it, which finds the same candidates without creating all those leaves.
class Octree {
public:
    static constexpr int leaf_depth = 7;

    Octree(const BoundingBox& bounds, int depth);
    ~Octree();
    Octree(const Octree&) = delete;
    Octree& operator=(const Octree&) = delete;

    // Stores the face in the nodes its box meets and returns how many; it stops once they pass
    // `allowed`.
    static std::uint64_t insert(Octree& node, std::uint32_t face, const BoundingBox& box,
                                std::uint64_t allowed);
    // Adds every face sharing a leaf with the box whose normal is not parallel to `normal`;
    // `faces` holds the normals of the caller's face table, indexed like the octree entries.
    // Returns the entries of the nodes it walked; it stops walking once they pass `allowed`.
    static std::uint64_t collect_candidates(const Octree& node, const Vector3f& normal, const BoundingBox& box,
                                            const std::vector<const Vector3f*>& normals,
                                            std::vector<std::uint32_t>& out, std::uint64_t allowed);
    static BoundingBox child_box(const Octree& node, int octant);

    const BoundingBox& bounds() const { return bounds_; }

private:
    BoundingBox bounds_;
    int depth_;
    std::array<std::unique_ptr<Octree>, 8> children_;
    std::vector<std::uint32_t> faces_;
};

class Solid;

// The crease search of one large mesh cut into parts that several threads run at once,
// for a mesh that would otherwise keep one thread busy while the others have nothing
// left to do. The parts together give the same edge list, in the same order, as
// Solid::compute_edges would.
class Edge_Search_Parts {
public:
    // True when the mesh has no edges yet, would be searched by the pairwise method,
    // and has enough faces to gain from parts. May compute the mesh's bounds.
    static bool worth_splitting(Solid& solid);

    // The solid must outlive this object and stay unchanged until finish.
    Edge_Search_Parts(Solid& solid, int parts);
    ~Edge_Search_Parts();
    Edge_Search_Parts(const Edge_Search_Parts&) = delete;
    Edge_Search_Parts& operator=(const Edge_Search_Parts&) = delete;

    int part_count() const;
    // Runs one part; distinct parts may run on different threads at the same time. The
    // first part to start gathers and indexes the mesh's face edges while the others
    // wait for it; the part that ends last fills the solid's edge list and frees the
    // records, the index and the pairs. Throws Exception for a part out of range.
    void run_part(int part);
    // Fills the solid's edge list when every part has run and none has yet; leaves it empty
    // when a part did not complete. One thread, after all parts have ended.
    void finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// While one lives on a thread, the feature edges that the thread's searches make (Solid::
// compute_edges, compute_edges_by_set, an Edge_Search_Parts part that fills its mesh's list) are
// packed as places in table (Edge_Points::pack_onto) where it holds every one of their points,
// else as before: for a mesh whose corners are copies of a point list's points, which then holds
// them once for both. Packed at once, without a block of its own made and freed first. The table
// must outlive the meshes whose lists name it. Scopes on one thread do not nest.
class Edge_Table_Scope {
public:
    Edge_Table_Scope(const Vector3d* table, std::uint32_t count);
    ~Edge_Table_Scope();
    Edge_Table_Scope(const Edge_Table_Scope&) = delete;
    Edge_Table_Scope& operator=(const Edge_Table_Scope&) = delete;
};

// True when p lies on the segment a-b: |p - a| + |b - p| - |b - a| below 1e-6 in absolute value.
bool point_on_segment(const Vector3d& a, const Vector3d& b, const Vector3d& p);

} // namespace OpenGL
