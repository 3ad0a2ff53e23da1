// The render context: its GL state, lights, background and the simple shapes; the programs, the
// framebuffers and the texts are in render_programs.cpp, render_framebuffers.cpp and render_texts.cpp.
#include "render/render_context.h"

#include "render/gl_display_lists.h"

#include "render/draw_font.h"
#include "render/label_batch.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QOpenGLContext>

#include <cstdlib>

namespace OpenGL {

namespace {

int major_version() {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return version ? std::atoi(version) : 0;
}

} // namespace

Render::Render(int samples, unsigned window_fbo) : samples_(samples), window_fbo_(window_fbo) {
    if (samples_ > 0) gl_display_lists().sample_line_lists = true;
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, max_viewport_);
    const int major = major_version();
    // Shaders need 2.0, the off-screen framebuffers 3.0 (or the framebuffer-object extension,
    // which Mesa gives its 2.1 compatibility contexts).
    have_shader_entry_points_ = major >= 2;
    QOpenGLContext* context = QOpenGLContext::currentContext();
    have_framebuffer_entry_points_ =
        major >= 3 || (context && context->hasExtension(QByteArrayLiteral("GL_ARB_framebuffer_object")));
    set_fixed_state();
    set_lights();
    try {
        normal_font_ = std::make_unique<DrawFont>(scene_font_family(), false, false);
        bold_font_ = std::make_unique<DrawFont>(scene_font_family(), true, false);
    } catch (...) {
        // Text in the scene is not drawn; the view works on.
        normal_font_.reset();
        bold_font_.reset();
    }
    debug_programs = QCoreApplication::arguments().contains(QStringLiteral("-debug"));
    if (have_shader_entry_points_) build_programs();
    // The environment texture, the programs the first frame does not use and the framebuffers
    // (at the view's first size) are made when first asked for: the view shows sooner.
    framebuffers_enabled_ = framebuffers_available_ = have_framebuffer_entry_points_;
    framebuffers_pending_ = have_framebuffer_entry_points_;
    use_program(true);
}

Render::~Render() {
    delete_framebuffers();
    for (unsigned* program :
         {&plain_program_, &colour_program_, &lit_program_, &debug_program_, &metallic_program_,
          &lean_plain_program_, &lean_lit_program_, &lean_line_program_, &box_edge_program_})
        if (*program) glDeleteProgram(*program);
    if (box_edge_corners_) glDeleteBuffers(1, &box_edge_corners_);
    if (plain_fragment_shader_) glDeleteShader(plain_fragment_shader_);
    if (environment_texture_) glDeleteTextures(1, &environment_texture_);
}

const std::string& Render::scene_font_family() {
    static const std::string family = "DejaVu Sans";
    return family;
}

void Render::set_fixed_state() {
    glClearColor(1, 1, 1, 1);
    glEnable(GL_MULTISAMPLE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glClearDepth(1.0);
    glStencilMask(0);
    glDisable(GL_STENCIL_TEST);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glShadeModel(GL_FLAT);
    // The fixed-function lighting (the fallback without shaders) takes its normals through the
    // modelview: rescaling them keeps them of unit length under an even scale only, and a shared
    // item placed by an operator that scales unevenly (1, 3, 0.3) came out lit too bright or too
    // dark. Normalizing costs a square root a corner and is right under any matrix; the shaders
    // normalize their own and are not touched by it.
    glEnable(GL_NORMALIZE);
    glDisable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glEnable(GL_BLEND);
    // Blending leaves the picture's own alpha at 1: the window buffer is composed by its alpha, and a
    // transparent product must not make the window itself see-through.
    if (have_shader_entry_points_)
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    else
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    static const GLubyte stipple[128] = {0xAA, 0xAA, 0xAA, 0xAA, 0x55, 0x55, 0x55, 0x55};
    GLubyte pattern[128];
    for (int i = 0; i < 128; ++i)
        pattern[i] = stipple[(i / 4) % 2 * 4];
    glPolygonStipple(pattern);
}

namespace {
const GLfloat light0_direction[] = {0.1f, 0.25f, 1.0f, 0}, light1_direction[] = {-0.1f, -0.25f, -1.0f, 0};
}

void Render::load_light_positions() {
    glLightfv(GL_LIGHT0, GL_POSITION, light0_direction);
    glLightfv(GL_LIGHT1, GL_POSITION, light1_direction);
}

void Render::set_lights() {
    const GLfloat black[] = {0, 0, 0, 1}, white[] = {1, 1, 1, 1}, grey[] = {0.8f, 0.8f, 0.8f, 1},
                  ambient[] = {0.4f, 0.4f, 0.4f, 1};
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    load_light_positions();
    glLightfv(GL_LIGHT0, GL_AMBIENT, black);
    glLightfv(GL_LIGHT0, GL_SPECULAR, white);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, grey);
    glLightfv(GL_LIGHT1, GL_AMBIENT, black);
    glLightfv(GL_LIGHT1, GL_SPECULAR, black);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, grey);
    glPopMatrix();
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
}

unsigned make_rgba_texture(int width, int height, const void* pixels, bool nearest) {
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const GLint filter = nearest ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    return texture;
}

void Render::set_viewport_size(int width, int height) {
    if (width <= 0 || height <= 0) return;
    viewport_width_ = width;
    viewport_height_ = height;
    aspect_ = double(width) / double(height);
}

void Render::set_background(const Color& top, const Color& middle, const Color& bottom, bool three_bands) {
    background_[0] = top;
    background_[1] = middle;
    background_[2] = bottom;
    three_band_background_ = three_bands;
}

void Render::clear_to_background_colour() {
    const Color& top = background_[0];
    const Color& bottom = background_[2];
    const auto mean = [](std::uint8_t a, std::uint8_t b) { return (float(a) + float(b)) / 510.0f; };
    glClearColor(mean(top.red, bottom.red), mean(top.green, bottom.green), mean(top.blue, bottom.blue), 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

bool Render::background_is_uniform() const {
    const auto same = [](const Color& a, const Color& b) {
        return a.red == b.red && a.green == b.green && a.blue == b.blue;
    };
    return same(background_[0], background_[2]) &&
           (!three_band_background_ || same(background_[0], background_[1]));
}

void Render::clear_to_uniform_background() {
    const Color& c = background_[0];
    glClearColor(float(c.red) / 255.0f, float(c.green) / 255.0f, float(c.blue) / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// A gradient over the whole viewport behind everything: no depth written, unlit.
void Render::draw_background() {
    glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    unsigned program = current_program_;
    if (shaders_available_) glUseProgram(plain_program_);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glShadeModel(GL_SMOOTH);
    auto colour = [](const Color& c) { glColor4ub(c.red, c.green, c.blue, 255); };
    glBegin(GL_QUAD_STRIP);
    colour(background_[2]);
    glVertex2d(-1, -1);
    glVertex2d(1, -1);
    if (three_band_background_) {
        colour(background_[1]);
        glVertex2d(-1, 0);
        glVertex2d(1, 0);
    }
    colour(background_[0]);
    glVertex2d(-1, 1);
    glVertex2d(1, 1);
    glEnd();
    glShadeModel(GL_FLAT);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    if (shaders_available_) glUseProgram(program);
    glPopAttrib();
}

void Render::draw_axes(double length) {
    glBegin(GL_LINES);
    glColor3ub(255, 0, 0);
    glVertex3d(0, 0, 0);
    glVertex3d(length, 0, 0);
    glColor3ub(0, 160, 0);
    glVertex3d(0, 0, 0);
    glVertex3d(0, length, 0);
    glColor3ub(0, 0, 255);
    glVertex3d(0, 0, 0);
    glVertex3d(0, 0, length);
    glEnd();
}

void Render::draw_box_edges(const Vector3d& lo, const Vector3d& hi) {
    const double xs[2] = {lo.x, hi.x}, ys[2] = {lo.y, hi.y}, zs[2] = {lo.z, hi.z};
    glBegin(GL_LINES);
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) {
            glVertex3d(lo.x, ys[a], zs[b]);
            glVertex3d(hi.x, ys[a], zs[b]);
            glVertex3d(xs[a], lo.y, zs[b]);
            glVertex3d(xs[a], hi.y, zs[b]);
            glVertex3d(xs[a], ys[b], lo.z);
            glVertex3d(xs[a], ys[b], hi.z);
        }
    glEnd();
}

} // namespace OpenGL
