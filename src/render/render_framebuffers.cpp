// The render context's off-screen framebuffers: the picture, the identification image, the copies.
#include "render/render_context.h"

#include "render/gl_display_lists.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

namespace OpenGL {

namespace {

// One renderbuffer of the format, multisampled when samples is not 0.
unsigned make_renderbuffer(GLenum format, int samples, int width, int height) {
    GLuint buffer = 0;
    glGenRenderbuffers(1, &buffer);
    glBindRenderbuffer(GL_RENDERBUFFER, buffer);
    if (samples > 0)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
    else
        glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    return buffer;
}

bool make_framebuffer(unsigned& fbo, unsigned& colour, unsigned& depth, GLenum depth_format, int samples,
                      int width, int height) {
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    colour = make_renderbuffer(GL_RGBA8, samples, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    depth = make_renderbuffer(depth_format, samples, width, height);
    if (depth_format == GL_DEPTH24_STENCIL8)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    else
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void delete_framebuffer(unsigned& fbo, unsigned& colour, unsigned& depth) {
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (colour) glDeleteRenderbuffers(1, &colour);
    if (depth) glDeleteRenderbuffers(1, &depth);
    fbo = colour = depth = 0;
}

} // namespace

bool Render::create_framebuffers(int width, int height) {
    framebuffers_pending_ = false;
    ++framebuffer_generation_;
    if (!have_framebuffer_entry_points_) return false;
    framebuffers_enabled_ =
        make_framebuffer(main_fbo_, main_colour_, main_depth_, GL_DEPTH24_STENCIL8, samples_, width, height);
    if (framebuffers_enabled_)
        framebuffers_enabled_ =
            make_framebuffer(pick_fbo_, pick_colour_, pick_depth_, GL_DEPTH_COMPONENT24, 0, width, height);
    if (framebuffers_enabled_ && samples_ != 0)
        framebuffers_enabled_ = make_framebuffer(resolve_fbo_, resolve_colour_, resolve_depth_,
                                                 GL_DEPTH24_STENCIL8, 0, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, window_fbo_);
    framebuffers_available_ = framebuffers_enabled_;
    fbo_width_ = width;
    fbo_height_ = height;
    return framebuffers_enabled_;
}

void Render::delete_framebuffers() {
    framebuffers_pending_ = false;
    framebuffers_enabled_ = framebuffers_available_ = false;
    if (!have_framebuffer_entry_points_) return;
    glBindFramebuffer(GL_FRAMEBUFFER, window_fbo_);
    delete_framebuffer(main_fbo_, main_colour_, main_depth_);
    delete_framebuffer(pick_fbo_, pick_colour_, pick_depth_);
    delete_framebuffer(resolve_fbo_, resolve_colour_, resolve_depth_);
    delete_framebuffer(kept_pick_fbo_, kept_pick_colour_, kept_pick_depth_);
}

namespace {

void copy_framebuffer(unsigned from, unsigned to, int width, int height) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT,
                      GL_NEAREST);
}

} // namespace

bool Render::keep_identification_image() {
    if (!framebuffers_enabled_ || pick_fbo_ == 0) return false;
    if (kept_pick_fbo_ == 0 || kept_pick_generation_ != framebuffer_generation_) {
        delete_framebuffer(kept_pick_fbo_, kept_pick_colour_, kept_pick_depth_);
        if (!make_framebuffer(kept_pick_fbo_, kept_pick_colour_, kept_pick_depth_, GL_DEPTH_COMPONENT24, 0,
                              fbo_width_, fbo_height_)) {
            delete_framebuffer(kept_pick_fbo_, kept_pick_colour_, kept_pick_depth_);
            bind_identification_framebuffer();
            return false;
        }
        kept_pick_generation_ = framebuffer_generation_;
    }
    copy_framebuffer(pick_fbo_, kept_pick_fbo_, fbo_width_, fbo_height_);
    bind_identification_framebuffer();
    return true;
}

bool Render::restore_identification_image() {
    if (!framebuffers_enabled_ || kept_pick_fbo_ == 0 || kept_pick_generation_ != framebuffer_generation_)
        return false;
    copy_framebuffer(kept_pick_fbo_, pick_fbo_, fbo_width_, fbo_height_);
    bind_identification_framebuffer();
    return true;
}

bool Render::recreate_framebuffers(int width, int height) {
    delete_framebuffers();
    if (width > 0 && height > 0) return create_framebuffers(width, height);
    return false;
}

void Render::set_samples(int samples) {
    if (samples == samples_) return;
    samples_ = samples;
    if (samples_ > 0) gl_display_lists().sample_line_lists = true;
    // Framebuffers not made yet are made with the new count at the view's first size.
    if (framebuffers_pending_ || !have_framebuffer_entry_points_ || fbo_width_ <= 0 || fbo_height_ <= 0)
        return;
    // Stale framebuffers (the active selection off) stay stale: they are only made anew.
    const bool enabled = framebuffers_enabled_;
    recreate_framebuffers(fbo_width_, fbo_height_);
    framebuffers_enabled_ = enabled && framebuffers_available_;
}

void Render::ensure_framebuffers() {
    if (framebuffers_available_ && !framebuffers_enabled_) {
        framebuffers_enabled_ = true;
        recreate_framebuffers(viewport_width_, viewport_height_);
    }
}

// Framebuffers asked for before the view had a size are made at the viewport's size then.
void Render::make_pending_framebuffers() {
    if (framebuffers_pending_)
        create_framebuffers(std::max(viewport_width_, 1), std::max(viewport_height_, 1));
}

void Render::bind_main_framebuffer() {
    make_pending_framebuffers();
    glBindFramebuffer(GL_FRAMEBUFFER, one_sample_frame() ? resolve_fbo_ : main_fbo_);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
}

void Render::bind_identification_framebuffer() {
    make_pending_framebuffers();
    glBindFramebuffer(GL_FRAMEBUFFER, pick_fbo_);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
}

// The window buffer is the widget's framebuffer object (0 only when Qt draws straight to it).
void Render::bind_window_buffer() {
    glBindFramebuffer(GL_FRAMEBUFFER, window_fbo_);
    glDrawBuffer(window_fbo_ ? GL_COLOR_ATTACHMENT0 : GL_BACK);
}

void Render::resolve_to_window() {
    make_pending_framebuffers();
    glDisable(GL_MULTISAMPLE);
    const int w = viewport_width_, h = viewport_height_;
    GLenum window_draw = window_fbo_ ? GL_COLOR_ATTACHMENT0 : GL_BACK;
    if (one_sample_frame()) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, resolve_fbo_);
    } else if (samples_ != 0) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, main_fbo_);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve_fbo_);
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        // Colour only: the window takes no depth from here, and what reads the single-sample copy
        // (bind_read_framebuffer) resolves it again with its depth first (resolve_main). On the
        // software driver the depth's resolve is a second pass over every sample of the frame.
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, resolve_fbo_);
        resolve_warm_ = true;
    } else {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, main_fbo_);
    }
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, window_fbo_);
    glDrawBuffer(window_draw);
    // The window's multisampled buffer takes colour and depth of the same size; a buffer whose
    // depth format differs would refuse the depth copy, so colour is copied alone there.
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, window_fbo_);
    glEnable(GL_MULTISAMPLE);
}

void Render::warm_resolve() {
    make_pending_framebuffers();
    if (resolve_warm() || !framebuffers_enabled_) return;
    resolve_warm_ = true;
    // The software driver's code for a resolve depends on the formats, the samples and whether
    // each side of the source is a power of two, not on its size: a few pixels alike in those.
    auto side = [](int n) { return n > 0 && (n & (n - 1)) == 0 ? 8 : 12; };
    const int w = side(fbo_width_), h = side(fbo_height_);
    GLint read = 0, draw = 0, renderbuffer = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
    const GLboolean multisample = glIsEnabled(GL_MULTISAMPLE);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    unsigned from = 0, from_colour = 0, from_depth = 0, to = 0, to_colour = 0, to_depth = 0;
    if (make_framebuffer(from, from_colour, from_depth, GL_DEPTH24_STENCIL8, samples_, w, h) &&
        make_framebuffer(to, to_colour, to_depth, GL_DEPTH24_STENCIL8, 0, w, h)) {
        glDisable(GL_MULTISAMPLE);
        glDisable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(renderbuffer));
    delete_framebuffer(from, from_colour, from_depth);
    delete_framebuffer(to, to_colour, to_depth);
    if (multisample) glEnable(GL_MULTISAMPLE);
    if (scissor) glEnable(GL_SCISSOR_TEST);
}

void Render::resolve_main() {
    make_pending_framebuffers();
    if (samples_ == 0 || !framebuffers_enabled_ || one_sample_frame()) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, main_fbo_);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve_fbo_);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glBlitFramebuffer(0, 0, fbo_width_, fbo_height_, 0, 0, fbo_width_, fbo_height_,
                      GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    resolve_warm_ = true;
}

// Every sample of every pixel of the main framebuffer gets the background's colour from
// draw_background (a quad over the viewport, drawn with multisampling on or off) when the viewport
// is the whole framebuffer and no state can keep the quad from a sample or mix it with what is
// there: only then may the colour's clear before it be left out.
bool Render::background_covers_main_framebuffer() {
    if (!framebuffers_enabled_ || viewport_width_ != fbo_width_ || viewport_height_ != fbo_height_)
        return false;
    for (GLenum state :
         {GLenum(GL_BLEND), GLenum(GL_STENCIL_TEST), GLenum(GL_ALPHA_TEST), GLenum(GL_CULL_FACE),
          GLenum(GL_POLYGON_STIPPLE), GLenum(GL_COLOR_LOGIC_OP), GLenum(GL_SCISSOR_TEST)})
        if (glIsEnabled(state)) return false;
    if (clip_planes_ < 0) {
        GLint planes = 0;
        glGetIntegerv(GL_MAX_CLIP_PLANES, &planes);
        clip_planes_ = std::clamp(planes, 0, 64);
    }
    for (int i = 0; i < clip_planes_; ++i)
        if (glIsEnabled(static_cast<GLenum>(GL_CLIP_PLANE0 + i))) return false;
    GLint modes[2] = {GL_FILL, GL_FILL};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    return modes[0] == GL_FILL && modes[1] == GL_FILL && viewport[0] == 0 && viewport[1] == 0 &&
           viewport[2] == fbo_width_ && viewport[3] == fbo_height_;
}

void Render::bind_read_framebuffer() {
    make_pending_framebuffers();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, samples_ != 0 ? resolve_fbo_ : main_fbo_);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
}

} // namespace OpenGL
