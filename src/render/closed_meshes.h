// Meshes whose faces close around their solid, each turned outwards: seen from outside, every
// pixel of a back face lies behind a front face of the same mesh, so the opaque pass may cull the
// back faces. Plain arithmetic on the faces, no GL.
#pragma once

#include "geometry/math_types.h"

namespace OpenGL {

class Packed_Faces;
class Solid;

// True when every edge of the mesh's faces is met once in each direction (corners matched by
// their exact coordinates) and every connected piece encloses a positive volume (its faces run
// counter-clockwise seen from outside). Faces without area take no part; a mesh without faces,
// or with an edge met twice the same way round or only once, is not closed. packed: the mesh's
// faces while they are packed, read in place.
bool faces_close_outwards(const Solid& mesh, const Packed_Faces* packed = nullptr);

// The sign of the determinant of the matrix's upper 3 x 3: negative for a mirroring placement,
// which turns the faces' winding round on the screen.
bool mirrors(const Matrix& m);
bool mirrors(const double m[16]);

} // namespace OpenGL
