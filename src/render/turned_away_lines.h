// The segments of a closed mesh gathered by the way their two faces turn, so that a frame can
// leave out, a group at a time, the segments whose faces both turn away from the eye. Seen from
// outside such a segment lies behind the mesh's own front faces (the ray from the eye leaves the
// solid at it, so it entered the solid in front of it). With samples every segment of the furniture
// export's round bodies is a crease, and each costs the software renderer a primitive of its own
// whatever its samples end up showing. Plain arithmetic, no GL.
#pragma once

#include "geometry/math_types.h"

#include <cstdint>
#include <vector>

namespace OpenGL {

class Packed_Faces;
class Solid;

// A run of segments in a list of segment ends (two a segment): the faces along each of them turn
// their fronts within `spread` radians of `axis`, and their ends lie within `radius` of `centre`
// (the list's own coordinates: the mesh's less its render origin).
struct Segment_Group {
    uint32_t first = 0, count = 0; // ends
    double axis[3] = {0, 0, 0};    // unit
    double spread = 0;
    double centre[3] = {0, 0, 0};
    double radius = 0;
};

// Reorders `ends` (each segment once, as the mesh's lists for samples hold them) so that segments
// whose faces turn alike follow each other, and gives their groups. A segment is grouped when the
// mesh has exactly one face running along it each way round (corners matched by their exact
// coordinates) and the two faces do not turn opposite ways; the others follow all groups and are
// always drawn. Empty (and `ends` as they were) when no segment is grouped. The list's segments
// are the same, each once; only their order changes, which gives the same picture for a list drawn
// in one colour (a sample takes the nearest segment's depth and the one colour either way).
// packed: the mesh's faces while they are packed, read in place.
std::vector<Segment_Group> group_segments_by_faces(const Solid& mesh, std::vector<Vector3d>& ends,
                                                   const Vector3d& origin,
                                                   const Packed_Faces* packed = nullptr);

// The eye in a list's coordinates from the matrices it is drawn under (by columns): a point (w 1)
// under a perspective projection, the direction towards the viewer (w 0) under an orthographic
// one. False for other projections or a modelview that is not an invertible affine map (nothing
// is then left out).
bool eye_in_list(const double modelview[16], const double projection[16], double eye[4]);

// True when both faces of every segment of the group turn away from the eye, by more than a
// thousandth of a radian.
bool group_turned_away(const Segment_Group& group, const double eye[4]);

// The runs of a list of `ends` ends to draw with its groups turned away from the eye left out:
// (first, count) pairs, neighbouring runs joined. Empty: nothing to draw. Gives the count of groups
// left out.
uint32_t runs_to_draw(const std::vector<Segment_Group>& groups, uint32_t ends, const double eye[4],
                      std::vector<int>& firsts, std::vector<int>& counts);

} // namespace OpenGL
