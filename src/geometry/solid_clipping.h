// Clipping helpers that are not members of OpenGL::Solid: the difference with an IFC half-space
// operand (through an interface that the entity model implements, since the kernel cannot see
// entity classes) and the ordering of a planar section polygon's corners around their centre.
#pragma once

#include "geometry/math_types.h"

#include <vector>

namespace OpenGL {

class Solid;

// The plane of a half space's base surface: its position's Axis (the normal, when present) and
// Location (a point of the plane, when present), in the operand's coordinates.
struct Half_Space_Plane {
    bool has_axis = false;
    Vector3d axis{0, 0, 1};
    bool has_location = false;
    Vector3d location{0, 0, 0};
};

// What subtract_half_space needs of the second operand of an IFC boolean result.
class Half_Space_Operand {
public:
    // IfcHalfSpaceSolid exactly; the boxed and polygonal bounded half spaces have codes of their own.
    static constexpr int half_space_solid_code = 302;

    virtual ~Half_Space_Operand() = default;
    virtual int type_code() const = 0;
    // The mesh embedded in the operand (every geometric item has one).
    virtual Solid& mesh() = 0;
    // Builds the operand's geometry (its mesh builder returns at once when the mesh is built).
    virtual void build_mesh() = 0;
    // False when the base surface is not a plane (then nothing is subtracted).
    virtual bool base_plane(Half_Space_Plane& out) const = 0;
    virtual bool agreement_flag() const = 0;
};

// The difference of solid with the operand. A plain IfcHalfSpaceSolid clips the solid by its base
// plane with a cap and keeps the side away from the half space's material; any other operand's
// mesh is subtracted as a boolean difference. Runs on the GUI thread (it uses worker index 0).
void subtract_half_space(Solid& solid, Half_Space_Operand& operand);

// The plane of unit normal n through p, its normal a float: the distance is taken with the
// double normal, unless the plane that gives misses p by more than the distance that tells two
// planes apart (plane_distance_tolerance, 1e-4); it is then taken with the float one, and the
// plane passes through p. A float normal is off by up to some 6e-8 in each component, and a half
// space 1E5 m from the origin lay a millimetre from its point: a block clipped there by a slanted
// plane kept 0.1 % less than its volume.
Plane plane_through(const Vector3d& n, const Vector3d& p);

// True when c lies strictly to the left of the directed line from a to b (x and y only).
bool is_left_turn(const Vector3d& a, const Vector3d& b, const Vector3d& c);

// Reorders the corners of a planar polygon counter-clockwise about normal around their centre.
void order_polygon_points(std::vector<Vector3d>& points, const Vector3f& normal);

} // namespace OpenGL
