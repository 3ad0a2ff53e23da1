#include "render/gl_display_lists.h"

#include "geometry/solid.h"
#include "model/geometry/ifc_surface_textures.h"
#include "render/closed_meshes.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

namespace OpenGL {

namespace {

// Textures are uploaded the first time a list that uses them is compiled: the pixels were decoded
// while loading, before a context existed.
void bind_surface_texture(Ifc_Surface_Texture* texture) {
    if (texture == nullptr) return;
    if (texture->texture_name == 0) texture->upload();
    texture->bind_texture();
}

bool has_colour_map(const Solid& mesh) {
    return mesh.colour_map != nullptr;
}

// A segment's ends as bits, the lower end first: a segment and its reverse get the same key.
// Bits rather than values, so that any coordinate (a NaN too) orders strictly.
struct Segment_Key {
    std::uint64_t bits[6];
    std::uint32_t index;
};

void point_bits(const Vector3d& p, std::uint64_t* out) {
    const double v[3] = {p.x, p.y, p.z};
    std::memcpy(out, v, sizeof v);
}

} // namespace

std::vector<std::uint32_t> distinct_segments(const std::vector<Vector3d>& points) {
    const std::size_t count = points.size() / 2;
    std::vector<Segment_Key> keys(count);
    for (std::size_t i = 0; i < count; ++i) {
        Segment_Key& k = keys[i];
        std::uint64_t a[3], b[3];
        point_bits(points[2 * i], a);
        point_bits(points[2 * i + 1], b);
        const bool swap = std::lexicographical_compare(b, b + 3, a, a + 3);
        std::copy(swap ? b : a, (swap ? b : a) + 3, k.bits);
        std::copy(swap ? a : b, (swap ? a : b) + 3, k.bits + 3);
        k.index = static_cast<std::uint32_t>(i);
    }
    std::sort(keys.begin(), keys.end(), [](const Segment_Key& x, const Segment_Key& y) {
        const int order = std::memcmp(x.bits, y.bits, sizeof x.bits);
        return order != 0 ? std::lexicographical_compare(x.bits, x.bits + 6, y.bits, y.bits + 6)
                          : x.index < y.index;
    });
    std::vector<std::uint32_t> kept;
    kept.reserve(count);
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (i == 0 || std::memcmp(keys[i].bits, keys[i - 1].bits, sizeof keys[i].bits) != 0)
            kept.push_back(keys[i].index);
    std::sort(kept.begin(), kept.end());
    return kept;
}

namespace {

// The mesh's feature edges as separate segments, each drawn once: an edge found from both of its
// faces is listed once each way round, and lights the same pixels drawn once.
void draw_distinct_lines(const Solid& mesh) {
    const std::vector<std::uint32_t> kept = distinct_segments(mesh.edges);
    glBegin(GL_LINES);
    for (const std::uint32_t i : kept) {
        const Vector3d& a = mesh.edges[2 * std::size_t{i}];
        const Vector3d& b = mesh.edges[2 * std::size_t{i} + 1];
        glVertex3d(a.x, a.y, a.z);
        glVertex3d(b.x, b.y, b.z);
    }
    glEnd();
}

} // namespace

Gl_Display_List_Compiler& gl_display_lists() {
    static Gl_Display_List_Compiler compiler;
    return compiler;
}

unsigned Gl_Display_List_Compiler::compile_list(const std::function<void()>& draw) {
    GLuint list = glGenLists(1);
    if (list == 0) return 0;
    glNewList(list, GL_COMPILE);
    draw();
    glEndList();
    ++live_;
    ++compiled_;
    return list;
}

// The face list carries no colour (the passes set it); the third list the per-face colours;
// the fourth the textured faces; the corner list the face list's triangles without normals.
void Gl_Display_List_Compiler::compile_solid(const Solid& mesh, Render_Record& record) {
    record.closed = 0;
    if (mesh.first_face != nullptr) {
        if (mesh.textured) {
            record.fourth_list =
                compile_list([&mesh] { mesh.draw_triangles_textured(bind_surface_texture); });
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        record.face_list = compile_list([&mesh] { mesh.draw_triangles(false); });
        record.corner_list = compile_list([&mesh] { mesh.draw_corners(); });
        record.closed = faces_close_outwards(mesh) ? 1 : 0;
        if (has_colour_map(mesh)) record.third_list = compile_list([&mesh] { mesh.draw_triangles(true); });
    }
    if (!mesh.edges.empty())
        record.line_list = compile_list([&mesh] {
            if (mesh.polyline)
                mesh.draw_lines();
            else
                draw_distinct_lines(mesh);
        });
}

void Gl_Display_List_Compiler::delete_list(unsigned list) {
    if (list == 0) return;
    glDeleteLists(list, 1);
    if (live_ > 0) --live_;
}

void Gl_Display_List_Compiler::call_list(unsigned list) {
    if (list != 0) glCallList(list);
}

} // namespace OpenGL
