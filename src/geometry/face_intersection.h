// Exact triangle-level tests of the mesh operations: segments and faces against planes, and
// triangles against triangles. The face members are declared in face.h; they change no input.
#pragma once

#include "geometry/math_types.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace OpenGL {

struct Face;

// The crossings one mesh's splits by the faces of another have made. The two triangles of a
// cutter's side have planes of their own (each its float normal through one of its corners) that
// part by some 1e-7 of the side's size, and a wall's edge met at a grazing angle by the side was
// crossed by each triangle's plane in turn (the faces on either side of the edge, or the pieces of
// it an earlier plane left), micrometres apart: the wall's faces on either side of that edge got
// corners of their own, over the 1e-6 a mesh's corners are welded by, and the edge between them
// was left open (rows of slits through turned walls, split into cells). A split takes, for a
// crossing it finds on an edge, a crossing made before within 1e-4 of it that lies on the edge
// (within 1e-8) and on its plane (within 1e-6), where the two are further apart than the weld;
// failing one, the nearest within 1e-5 that lies within the weld of the edge's line. A crossing
// a split has taken for another corner of the cut (an alias) is found as that corner.
class Edge_Crossings {
public:
    // A crossing near at that lies on the plane and on a-b (not at its ends); false for none.
    bool find(const Vector3d& a, const Vector3d& b, const Double_Plane& plane, const Vector3d& at,
              Vector3d& point) const;
    void add(const Vector3d& point);
    // The crossing at point (added before, or now) is found as use from now on.
    void alias(const Vector3d& point, const Vector3d& use);

private:
    struct Held {
        Vector3d at;  // where the crossing lies
        Vector3d use; // the corner the splits take for it
    };
    struct Cell {
        std::int64_t x, y, z;
        bool operator==(const Cell& other) const = default;
    };
    struct Cell_Hash {
        std::size_t operator()(const Cell& cell) const;
    };
    static Cell cell_of(const Vector3d& p);
    std::unordered_map<Cell, std::vector<Held>, Cell_Hash> cells_;
};

// Face::split_by_plane for a cutter's face whose box, enlarged by the reach of the crossing test,
// is reach: a crossing on an edge with an end within 1e-5 of the plane is also left out where the
// segment from that end to it lies outside the box. There the split decides nothing (the cutter is
// not there), and the plane of a face a metre across, tilted by its float normal, passes the far
// corners of a long face just over the weld off.
Face* split_by_plane_within(const Face& f, const Double_Plane& plane, Face*& second, Face*& third,
                            Edge_Crossings* crossings, const BoundingBox& reach, const Face& cutter);

// True when a-b crosses the plane strictly between its ends (the crossing farther than 1e-6 from
// both); point and t (the parameter along a-b) are set when true. t is -1 when a-b is parallel.
bool segment_plane_intersection(const Vector3d& a, const Vector3d& b, const Plane& plane, Vector3d& point,
                                double& t);
bool segment_plane_intersection(const Vector3d& a, const Vector3d& b, const Double_Plane& plane,
                                Vector3d& point, double& t);

// The interval-overlap test of two triangles (Möller 1997) with their stored unit normals; coplanar
// triangles do not cross.
bool tri_tri_intersect(const Vector3d& v0, const Vector3d& v1, const Vector3d& v2, const Vector3f& n1,
                       const Vector3d& u0, const Vector3d& u1, const Vector3d& u2, const Vector3f& n2);

} // namespace OpenGL
