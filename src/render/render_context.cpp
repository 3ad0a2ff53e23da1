#include "render/render_context.h"

#include "render/draw_font.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

namespace OpenGL {

Render::Render(int samples, unsigned window_fbo) : samples_(samples), window_fbo_(window_fbo) {
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, max_viewport_);
}

Render::~Render() = default;

void Render::set_viewport_size(int width, int height) {
    if (width <= 0 || height <= 0) return;
    viewport_width_ = width;
    viewport_height_ = height;
    aspect_ = double(width) / double(height);
}

void Render::use_program(bool) {}
void Render::use_colour_program() {}
void Render::set_background(const Color&, const Color&, const Color&, bool) {}
void Render::draw_background() {}
bool Render::create_framebuffers(int, int) { return false; }
void Render::delete_framebuffers() {}
bool Render::recreate_framebuffers(int, int) { return false; }
void Render::ensure_framebuffers() {}
void Render::bind_main_framebuffer() {}
void Render::bind_identification_framebuffer() {}
void Render::bind_window_buffer() {}
void Render::resolve_to_window() {}
void Render::bind_read_framebuffer() {}
void Render::draw_text(const std::u32string&, double, bool) {}
void Render::draw_plain_text(const std::u32string&, bool) {}
Vector2d Render::measure_text(const std::u32string&, bool) { return Vector2d(0, 0); }

} // namespace OpenGL
