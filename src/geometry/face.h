// One pooled triangle of a mesh, with its stored unit normal and optional texture coordinates.
#pragma once

#include "geometry/math_types.h"

#include <cstdint>

class Ifc_Surface_Texture;

namespace OpenGL {

class Edge_Crossings;

// Binds a face's texture before its corners are drawn; the model layer that owns the textures
// supplies it, since the kernel cannot see texture entities.
using Texture_Binder = void (*)(Ifc_Surface_Texture* texture);

// The texture of a textured face and the (s, t) of its corners p0, p1, p2. Few models have
// textures: the faces keep a number of one of these instead of the texture and six doubles.
struct Face_Texture {
    Ifc_Surface_Texture* texture = nullptr; // not owned
    Vector2d uv0, uv1, uv2;
};

struct Face {
    // The front side is the one from which p0, p1, p2 run counter-clockwise.
    Vector3d p0, p1, p2;
    // (p1 - p0) × (p2 - p0) normalised, set when the face is made.
    Vector3f normal;
    // Which Face_Texture the face has, 0 for none; set with the members below (the pool hands
    // faces out with whatever they held, so every maker clears it or sets it).
    std::uint32_t texture_slot;
    // The next face of the owning solid, or of the pool's free list.
    Face* next;

    void clear_texture() { texture_slot = 0; }
    void set_texture(const Face_Texture& texture);
    // The face's texture, null for none; texture_coordinates is all null for none.
    Ifc_Surface_Texture* texture() const;
    Face_Texture texture_coordinates() const;
    // p1 and p2 trade places, with their texture coordinates.
    void turn();

    // False for faces too small or too thin to draw, cut or measure reliably (see face.cpp).
    bool is_valid() const;
    void centroid(Vector3d& out) const;
    // Copies everything but next.
    void assign(const Face& other);

    // Immediate-mode drawing inside a glBegin(GL_TRIANGLES) opened by the caller; needs a current
    // GL context (GUI thread). The corners are given less origin (the list's own origin, see
    // Solid::render_origin), subtracted in double precision.
    void draw(const Vector3d& origin) const;
    // Texture coordinates and corners only: a texture cannot be bound inside glBegin/glEnd, so
    // Solid::draw_triangles_textured binds each face's texture between primitives.
    void draw_textured(const Vector3d& origin) const;

    // The face-level intersection tests (face_intersection.cpp).
    bool intersect_plane(const Plane& plane, Vector3d& a, Vector3d& b) const;
    // Returns the first of two or three new faces from the pool (second and third set, third null
    // for two), or null when the plane does not cut the face; the caller owns the new faces.
    // With crossings, an edge's crossing is one held there that lies on the plane, and the new
    // ones are added to it.
    Face* split_by_plane(const Plane& plane, Face*& second, Face*& third,
                         Edge_Crossings* crossings = nullptr) const;
    Face* split_by_plane(const Double_Plane& plane, Face*& second, Face*& third,
                         Edge_Crossings* crossings = nullptr) const;
    bool intersects_face(const Face& other) const;
    bool shares_two_corners(const Face& other) const;
    bool contains_point(const Vector3d& point) const;
};

// Forgets every face's texture: for the face pool once no face is in use.
void forget_face_textures();

// The unit normal of the triangle p, q, r as (r - q) × (p - q); false when it is degenerate.
bool triangle_unit_normal(const Vector3d& p, const Vector3d& q, const Vector3d& r, Vector3f& normal,
                          const Degenerate_Bound& bound = Degenerate_Bound{});

} // namespace OpenGL
