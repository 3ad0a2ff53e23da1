// Exact triangle-level tests of the mesh operations: segments and faces against planes, and
// triangles against triangles. The face members are declared in face.h; they change no input.
#pragma once

#include "geometry/math_types.h"

namespace OpenGL {

// True when a-b crosses the plane strictly between its ends (the crossing farther than 1e-6 from
// both); point and t (the parameter along a-b) are set when true. t is -1 when a-b is parallel.
bool segment_plane_intersection(const Vector3d& a, const Vector3d& b, const Plane& plane, Vector3d& point,
                                double& t);

// The interval-overlap test of two triangles (Möller 1997) with their stored unit normals; coplanar
// triangles do not cross.
bool tri_tri_intersect(const Vector3d& v0, const Vector3d& v1, const Vector3d& v2, const Vector3f& n1,
                       const Vector3d& u0, const Vector3d& u1, const Vector3d& u2, const Vector3f& n2);

} // namespace OpenGL
