// Before a long series of cuts: the faces of a mesh split into cells about as large as the gaps
// between its cutters, so that each cut meets a few small faces instead of the long ones every
// cut before it has already split.
#pragma once

#include <cstddef>

namespace OpenGL {

class Solid;

// From this many cutters still to come a mesh's faces are split into cells (the cut stage and
// the benchmarks that cut as it does): below it the cuts give the triangles they always gave.
inline constexpr std::size_t cell_split_min_cutters = 64;

// Splits each face of solid that reaches across more than one cell of a grid over the solid's
// box into its pieces in the cells, each cut into triangles of the face's normal and texture
// slot, in the face's place in the list. A cell along an axis is the solid's extent there over
// the cutters' count, and no less than twice the cutters' mean extent there within the solid's
// box: a row of slits along a wall splits its long sides across the row alone. A border within
// a hundredth of a cell of a cutter's side lies on the side instead. A face whose
// pieces would not all be valid (Face::is_valid) is kept whole, so that the faces stay valid
// when they were, and so is a face whose cells would take the triangles added past 64 for each
// face and cutter. The feature edges are left as they are (the pieces lie in the faces' planes).
// count cutters from cutters; those without bounds are passed over.
void split_faces_into_cells(Solid& solid, Solid* const* cutters, std::size_t count);

} // namespace OpenGL
