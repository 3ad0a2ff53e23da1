#include "render/gl_display_lists.h"

#include "geometry/solid.h"
#include "model/geometry/ifc_surface_textures.h"
#include "render/closed_meshes.h"

#include <GL/gl.h>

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
    if (!mesh.edges.empty()) record.line_list = compile_list([&mesh] { mesh.draw_lines(); });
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
