/*
 * Keeps a mesh as a singly linked list of faces, which the solid owns and frees, and an array of
 * edge points, and draws both with immediate-mode OpenGL. Faces and edges pass between solids by
 * relinking and swapping, without copies. The draw methods take an origin, such as the one
 * render_origin gives, to keep vertices far from zero small; the caller's matrix has to add the
 * same origin back.
 */
#include "geometry/solid.h"

#include "geometry/face_pool.h"
#include "geometry/mesh_faces.h"

#include <GL/gl.h>

#include <cmath>

#include <utility>

namespace OpenGL {

// No room is reserved for edges: every geometric item of a model holds a solid, most of them
// without edges (points, curves, profiles), and twelve points each took some 3 MB of a railway
// model.
Solid::Solid() = default;

Solid::~Solid() {
    clear_faces();
}

void Solid::clear_faces() {
    free_face_list(first_face);
    first_face = nullptr;
    face_count = 0;
    oriented = 0;
    volume_factor = 1.0;
    bounds = BoundingBox();
}

// Puts the face in front without a walk, so A, B, C are listed as C, B, A. Since next is
// overwritten, the face must not be in another list.
void Solid::add_face(Face* face) {
    face->next = first_face;
    first_face = face;
    ++face_count;
}

Face* Solid::insert_face_after(Face* after, Face* face) {
    face->next = after->next;
    after->next = face;
    ++face_count;
    return face;
}

// Keeps the order of adding when the caller passes each returned face back as last: null with A,
// then A with B, gives A, B.
Face* Solid::append_face_at(Face* last, Face* face) {
    if (last) {
        face->next = last->next;
        last->next = face;
    } else {
        face->next = first_face;
        first_face = face;
    }
    ++face_count;
    return face;
}

void Solid::take_faces(Solid& other) {
    // Without this, clear_faces would free the very faces about to be taken.
    if (&other == this) return;
    clear_faces();
    first_face = std::exchange(other.first_face, nullptr);
    face_count = std::exchange(other.face_count, 0);
    oriented = other.oriented;
    textured = other.textured;
}

void Solid::move_faces_from(Solid& other) {
    // Appending the list to itself would close it into a ring, and the reset of first_face below
    // would then lose it.
    if (&other == this) return;
    if (!first_face) {
        first_face = other.first_face;
    } else {
        Face* last = first_face;
        while (last->next)
            last = last->next;
        last->next = other.first_face;
    }
    face_count += other.face_count;
    textured = other.textured;
    other.first_face = nullptr;
    other.face_count = 0;
    other.textured = 0;
}

void Solid::take_edges(Solid& other) {
    edges.clear();
    edges_simplified = std::exchange(other.edges_simplified, 0);
    edge_set_method = std::exchange(other.edge_set_method, 0);
    // Exchanging a member with itself puts the old value back, so the marks are zeroed here;
    // taking a solid's own edges just empties them.
    if (&other == this) {
        edges_simplified = 0;
        edge_set_method = 0;
        return;
    }
    edges.swap(other.edges);
}

namespace {

// The point the mesh's lists are drawn from: its first corner, else its first edge end.
bool first_point(const Solid& mesh, const Packed_Faces* packed, Vector3d& out) {
    if (packed != nullptr && packed->face_count() != 0) {
        Vector3d p1, p2;
        Vector3f normal;
        std::uint32_t slot = 0;
        packed->face(0, out, p1, p2, normal, slot);
        return true;
    }
    if (mesh.first_face != nullptr) {
        out = mesh.first_face->p0;
        return true;
    }
    if (mesh.edges.empty()) return false;
    out = mesh.edges.front();
    return true;
}

bool finite_point(const Vector3d& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

} // namespace

Vector3d Solid::render_origin(const Packed_Faces* packed) const {
    Vector3d p;
    if (placed_by_matrix == 0)
        return first_point(*this, packed, p) ? render_origin_near(p) : Vector3d{0, 0, 0};
    if (placed_by_matrix != placed_by_matrix_far || !first_point(*this, packed, p) || !finite_point(p))
        return Vector3d{0, 0, 0};
    // Single precision holds 500000.3 only to 1/32; less the rounded 500000, the vertex is about
    // 0.3 and keeps its digits.
    return Vector3d{std::round(p.x), std::round(p.y), std::round(p.z)};
}

// Decides once, so later calls cannot switch the mesh between near and far. A mesh without any
// point stays undecided, with a zero origin, until a call finds one; a point that is not finite
// counts as near.
void Solid::decide_placed_origin(double scale, const Packed_Faces* packed) {
    if (placed_by_matrix != placed_by_matrix_undecided) return;
    Vector3d p;
    if (!first_point(*this, packed, p)) return;
    const Vector3d scaled = Vector3d::scaled(p, scale);
    placed_by_matrix =
        finite_point(scaled) && is_far_from_origin(scaled) ? placed_by_matrix_far : placed_by_matrix_near;
}

void Solid::draw_triangles(bool use_colour_map, const Vector3d& origin, const Packed_Faces* packed) const {
    const Colour_Map* map = use_colour_map ? colour_map : nullptr;
    glBegin(GL_TRIANGLES);
    std::size_t k = 0;
    Mesh_Faces(*this, packed).for_each([&](const Face& f) {
        if (map && k < map->indices.size()) {
            const int index = map->indices[k];
            // An index outside the colour table is treated like a face without colour.
            if (index >= 0 && static_cast<std::size_t>(index) < map->colours.size()) {
                const Color& c = map->colours[static_cast<std::size_t>(index)];
                const GLubyte rgb[3] = {c.red, c.green, c.blue};
                glColor3ubv(rgb);
            }
        }
        // Counts faces with and without a colour alike, because the map's indices follow the order
        // of the face walk; reordering the faces would shift the colours.
        ++k;
        f.draw(origin);
    });
    glEnd();
}

void Solid::draw_corners(const Vector3d& o, const Packed_Faces* packed) const {
    glBegin(GL_TRIANGLES);
    Mesh_Faces(*this, packed).for_each([&o](const Face& f) {
        glVertex3d(f.p0.x - o.x, f.p0.y - o.y, f.p0.z - o.z);
        glVertex3d(f.p1.x - o.x, f.p1.y - o.y, f.p1.z - o.z);
        glVertex3d(f.p2.x - o.x, f.p2.y - o.y, f.p2.z - o.z);
    });
    glEnd();
}

// glBindTexture is not allowed between glBegin and glEnd, so the triangle batch is closed and
// reopened wherever the texture changes.
void Solid::draw_triangles_textured(Texture_Binder bind, const Vector3d& origin,
                                    const Packed_Faces* packed) const {
    const Ifc_Surface_Texture* current = nullptr;
    glBegin(GL_TRIANGLES);
    Mesh_Faces(*this, packed).for_each([&](const Face& f) {
        Ifc_Surface_Texture* texture = f.texture();
        // Faces without a texture do not end the batch. Textures A, A, B, A are bound three times,
        // once per run, since only the last one bound is remembered.
        if (texture && texture != current && bind) {
            glEnd();
            bind(texture);
            current = texture;
            glBegin(GL_TRIANGLES);
        }
        f.draw_textured(origin);
    });
    glEnd();
}

void Solid::draw_lines(const Vector3d& o) const {
    // The points of a polyline form one chain, so four points draw three joined lines; otherwise
    // they are pairs and draw two separate lines.
    glBegin(polyline ? GL_LINE_STRIP : GL_LINES);
    for (const Vector3d& p : edges)
        glVertex3d(p.x - o.x, p.y - o.y, p.z - o.z);
    glEnd();
}

} // namespace OpenGL
