// One pooled triangle of a mesh, with its stored unit normal and optional texture coordinates.
#pragma once

#include "geometry/math_types.h"

class Ifc_Surface_Texture;

namespace OpenGL {

// Binds a face's texture before its corners are drawn; the model layer that owns the textures
// supplies it, since the kernel cannot see texture entities.
using Texture_Binder = void (*)(Ifc_Surface_Texture* texture);

struct Face {
    // The front side is the one from which p0, p1, p2 run counter-clockwise.
    Vector3d p0, p1, p2;
    // (p1 - p0) × (p2 - p0) normalised, set when the face is made.
    Vector3f normal;
    // The next face of the owning solid, or of the pool's free list.
    Face* next;
    Ifc_Surface_Texture* texture; // not owned
    Vector2d uv0, uv1, uv2;       // (s, t) of p0, p1, p2 when the solid is textured

    // False for faces too small or too thin to draw, cut or measure reliably (see face.cpp).
    bool is_valid() const;
    void centroid(Vector3d& out) const;
    // Copies everything but next.
    void assign(const Face& other);

    // Immediate-mode drawing inside a glBegin(GL_TRIANGLES) opened by the caller; needs a current
    // GL context (GUI thread).
    void draw() const;
    // Texture coordinates and corners only: a texture cannot be bound inside glBegin/glEnd, so
    // Solid::draw_triangles_textured binds each face's texture between primitives.
    void draw_textured() const;

    // The face-level intersection tests (face_intersection.cpp).
    bool intersect_plane(const Plane& plane, Vector3d& a, Vector3d& b) const;
    // Returns the first of two or three new faces from the pool (second and third set, third null
    // for two), or null when the plane does not cut the face; the caller owns the new faces.
    Face* split_by_plane(const Plane& plane, Face*& second, Face*& third) const;
    bool intersects_face(const Face& other) const;
    bool shares_two_corners(const Face& other) const;
    bool contains_point(const Vector3d& point) const;
};

// The unit normal of the triangle p, q, r as (r - q) × (p - q); false when it is degenerate.
bool triangle_unit_normal(const Vector3d& p, const Vector3d& q, const Vector3d& r, Vector3f& normal);

} // namespace OpenGL
