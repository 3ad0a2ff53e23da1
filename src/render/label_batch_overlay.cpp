// Label_Batch's overlay: the labels of a drawing step put together on the processor from their
// pictures and the frame's depths (label_overlay.h), shown as one quad, and their depths written
// where they were drawn, as the quads blended one by one would have left the frame.
#include "render/label_batch.h"

#include "render/render_context.h"

#include "platform/processes.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <thread>

namespace OpenGL {

namespace {

// Below this many pixels of quads a thread more costs more than it saves; more than four threads
// gained nothing on a machine whose cores the driver's own threads and other programs share.
constexpr std::size_t quad_pixels_per_thread = 65536;
constexpr unsigned most_threads = 4;
// The labels' depths are found as points in rows of at least this many beside the frame's depths.
constexpr int depth_points_per_row = 256;

const char* depth_vertex = R"(
void main() {
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = ftransform();
})";
// The labels' depths of 24 bits in red, green and blue (high byte first); alpha where one was set.
const char* depth_fragment = R"(
uniform sampler2D depths;
void main() {
    vec4 t = texture2D(depths, gl_TexCoord[0].st);
    if (t.a < 0.5) discard;
    vec3 b = floor(t.rgb * 255.0 + 0.5);
    gl_FragDepth = (b.r * 65536.0 + b.g * 256.0 + b.b) / 16777215.0;
})";

unsigned compile_shader(GLenum kind, const char* source) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    glDeleteShader(shader);
    return 0;
}

std::vector<std::uint32_t> read_texels(unsigned texture, int width, int height) {
    std::vector<std::uint32_t> texels(std::size_t(width) * std::size_t(height));
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    return texels;
}

// Pixel transfers of whole rows, packed.
void plain_pixel_store() {
    for (GLenum name : {GL_PACK_ALIGNMENT, GL_UNPACK_ALIGNMENT})
        glPixelStorei(name, 4);
    for (GLenum name : {GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS, GL_UNPACK_ROW_LENGTH,
                        GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS})
        glPixelStorei(name, 0);
    glPixelStorei(GL_PACK_SWAP_BYTES, GL_FALSE);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
}

// Off the states that would clip, test or blend what the overlay draws.
void plain_drawing_state() {
    glDisable(GL_SCISSOR_TEST);
    for (int i = 0; i < 6; ++i)
        glDisable(GL_CLIP_PLANE0 + i);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FOG);
    glDisable(GL_POINT_SMOOTH);
    glDisable(GL_COLOR_LOGIC_OP);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// A textured quad over the window pixels of the area, the texture's texel (0, 0) at its lower left
// pixel, under an orthographic projection of window pixels.
void area_quad(const Overlay_Area& area, int texture_width, int texture_height) {
    const double s = double(area.width) / texture_width, t = double(area.height) / texture_height;
    const double x0 = area.x, y0 = area.y, x1 = area.x + area.width, y1 = area.y + area.height;
    glBegin(GL_QUADS);
    glTexCoord2d(0, 0);
    glVertex2d(x0, y0);
    glTexCoord2d(s, 0);
    glVertex2d(x1, y0);
    glTexCoord2d(s, t);
    glVertex2d(x1, y1);
    glTexCoord2d(0, t);
    glVertex2d(x0, y1);
    glEnd();
}

// A point of each eye depth at a pixel centre of its own in the viewport (columns x rows), under
// the projection p: x and y solved for, the depth computed as a quad at that eye depth gets it.
void draw_depth_points(const std::vector<double>& eye_z, const double (&p)[16], int columns, int rows) {
    const double det = p[0] * p[5] - p[4] * p[1];
    glColor4ub(255, 255, 255, 255);
    glBegin(GL_POINTS);
    for (std::size_t i = 0; i < eye_z.size(); ++i) {
        const double z = eye_z[i], w = p[11] * z + p[15];
        const double nx = (double(i % std::size_t(columns)) + 0.5) * 2 / columns - 1,
                     ny = (double(i / std::size_t(columns)) + 0.5) * 2 / rows - 1;
        const double cx = nx * w - p[8] * z - p[12], cy = ny * w - p[9] * z - p[13];
        glVertex3d((cx * p[5] - p[4] * cy) / det, (p[0] * cy - p[1] * cx) / det, z);
    }
    glEnd();
}

// The framebuffer's state for drawing depth points into it.
void depth_points_state() {
    plain_drawing_state();
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glPointSize(1);
}

} // namespace

bool Label_Batch::point_depths(const std::vector<double>& eye_z, const double (&p)[16],
                               std::vector<std::uint32_t>& depths, std::vector<std::uint8_t>& seen) {
    if (eye_z.empty() || !render_.framebuffers_available() || p[0] * p[5] - p[4] * p[1] == 0) return false;
    const int columns = depth_points_per_row;
    const int rows = static_cast<int>((eye_z.size() + std::size_t(columns) - 1) / std::size_t(columns));
    if (!make_scratch(columns, rows)) return false;
    GLint draw_fbo = 0, read_fbo = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_fbo);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fbo);
    const unsigned program = render_.program_in_use();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    plain_pixel_store();
    if (render_.shaders_available()) glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, scratch_fbo_);
    depth_points_state();
    glViewport(0, 0, columns, rows);
    draw_depth_points(eye_z, p, columns, rows);
    std::vector<std::uint32_t> marks(std::size_t(columns) * std::size_t(rows));
    depths.resize(marks.size());
    glReadPixels(0, 0, columns, rows, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, depths.data());
    glReadPixels(0, 0, columns, rows, GL_RGBA, GL_UNSIGNED_BYTE, marks.data());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_fbo));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_fbo));
    glPopClientAttrib();
    glPopAttrib();
    if (render_.shaders_available()) render_.return_to_program(program);
    depths.resize(eye_z.size());
    seen.resize(eye_z.size());
    for (std::size_t i = 0; i < eye_z.size(); ++i)
        seen[i] = marks[i] != 0 ? 1 : 0;
    return true;
}

void Label_Batch::release_overlay() {
    if (scratch_fbo_ != 0) glDeleteFramebuffers(1, &scratch_fbo_);
    const GLuint buffers[2] = {scratch_colour_, scratch_depth_};
    if (scratch_colour_ != 0 || scratch_depth_ != 0) glDeleteRenderbuffers(2, buffers);
    const GLuint textures[2] = {overlay_colour_, overlay_depth_};
    if (overlay_colour_ != 0 || overlay_depth_ != 0) glDeleteTextures(2, textures);
    if (depth_program_ != 0) glDeleteProgram(depth_program_);
    scratch_fbo_ = scratch_colour_ = scratch_depth_ = overlay_colour_ = overlay_depth_ = depth_program_ = 0;
    scratch_width_ = scratch_height_ = overlay_width_ = overlay_height_ = 0;
}

// The labels' depths are found by drawing their anchors as points elsewhere in a framebuffer of the
// overlay's own, under the frame's projection: that holds only where a point's depth and w do not
// change with its x and y. A user's stencil, a polygon offset of units or a depth buffer other than
// the usual 24 bits are left to the quads.
bool Label_Batch::overlay_possible(const double (&p)[16]) const {
    if (!use_overlay || depth_program_failed_ || !render_.shaders_available() ||
        !render_.framebuffers_available())
        return false;
    if (p[2] != 0 || p[6] != 0 || p[3] != 0 || p[7] != 0 || p[0] * p[5] - p[4] * p[1] == 0) return false;
    if (glIsEnabled(GL_STENCIL_TEST)) return false;
    GLfloat units = 0;
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
    if (glIsEnabled(GL_POLYGON_OFFSET_FILL) && units != 0) return false;
    GLint bits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &bits);
    return bits == 24;
}

bool Label_Batch::make_scratch(int width, int height) {
    if (scratch_fbo_ != 0 && width <= scratch_width_ && height <= scratch_height_) return true;
    width = std::max(width, scratch_width_);
    height = std::max(height, scratch_height_);
    GLint draw_fbo = 0, read_fbo = 0, renderbuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_fbo);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fbo);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
    if (scratch_fbo_ == 0) glGenFramebuffers(1, &scratch_fbo_);
    if (scratch_colour_ == 0) glGenRenderbuffers(1, &scratch_colour_);
    if (scratch_depth_ == 0) glGenRenderbuffers(1, &scratch_depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, scratch_colour_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, scratch_depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, scratch_fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, scratch_colour_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, scratch_depth_);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(renderbuffer));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_fbo));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_fbo));
    // A size the driver refused is not taken for made: the next call tries again.
    scratch_width_ = complete ? width : 0;
    scratch_height_ = complete ? height : 0;
    return complete;
}

namespace {

// A multisampled framebuffer's depth is read through a copy, which needs the same format.
bool multisampled_depth_copies(GLint fbo) {
    if (fbo == 0) return false;
    GLint type = 0, name = 0, format = 0, bound = 0;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    if (type != GL_RENDERBUFFER) return false;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(name));
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &format);
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(bound));
    return format == GL_DEPTH24_STENCIL8;
}

} // namespace

// The frame's depths over the area into depths_, and each quad's label depth (seen_ is 0 where the
// near or far plane clips the label away).
bool Label_Batch::read_depths(const std::vector<Shown>& quads, const Overlay_Area& area,
                              const double (&p)[16], std::vector<std::uint32_t>& label_depths) {
    GLint draw_fbo = 0, read_fbo = 0, sample_buffers = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_fbo);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fbo);
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sample_buffers);
    if (sample_buffers > 0 && !multisampled_depth_copies(draw_fbo)) return false;
    const int columns = std::max(area.width, depth_points_per_row);
    const int rows = static_cast<int>((quads.size() + std::size_t(columns) - 1) / std::size_t(columns));
    if (!make_scratch(columns, area.height + rows)) return false;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    plain_pixel_store();
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, scratch_fbo_);
    depth_points_state();
    glViewport(0, area.height, columns, rows);
    std::vector<double> eye_z(quads.size());
    for (std::size_t i = 0; i < quads.size(); ++i)
        eye_z[i] = quads[i].origin.z;
    draw_depth_points(eye_z, p, columns, rows);
    const std::size_t area_pixels = std::size_t(area.width) * std::size_t(area.height);
    depths_.resize(area_pixels);
    if (sample_buffers > 0) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(draw_fbo));
        glBlitFramebuffer(area.x, area.y, area.x + area.width, area.y + area.height, 0, 0, area.width,
                          area.height, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, scratch_fbo_);
        glReadPixels(0, 0, area.width, area.height, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, depths_.data());
    } else {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(draw_fbo));
        glReadPixels(area.x, area.y, area.width, area.height, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                     depths_.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, scratch_fbo_);
    }
    std::vector<std::uint32_t> points(std::size_t(columns) * std::size_t(rows)), marks(points.size());
    glReadPixels(0, area.height, columns, rows, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, points.data());
    glReadPixels(0, area.height, columns, rows, GL_RGBA, GL_UNSIGNED_BYTE, marks.data());
    // The buffers first: the draw and read buffers that the attributes bring back belong to them.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_fbo));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_fbo));
    glPopClientAttrib();
    glPopAttrib();
    render_.return_to_program(render_.program_in_use());
    label_depths.assign(points.begin(), points.begin() + std::ptrdiff_t(quads.size()));
    seen_.resize(quads.size());
    for (std::size_t i = 0; i < quads.size(); ++i)
        seen_[i] = marks[i] != 0 ? 1 : 0;
    return true;
}

bool Label_Batch::draw_overlay(const std::vector<Shown>& quads) {
    double projection[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    if (!overlay_possible(projection)) return false;
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // What the quads cover within the viewport.
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    std::size_t quad_pixels = 0;
    for (const Shown& q : quads) {
        const std::array<double, 4>& r = q.picture->parts[q.part];
        x0 = std::min(x0, q.left + static_cast<int>(r[0]));
        y0 = std::min(y0, q.bottom + static_cast<int>(r[1]));
        x1 = std::max(x1, q.left + static_cast<int>(r[2]));
        y1 = std::max(y1, q.bottom + static_cast<int>(r[3]));
        quad_pixels += std::size_t(r[2] - r[0]) * std::size_t(r[3] - r[1]);
    }
    x0 = std::max(x0, viewport[0]);
    y0 = std::max(y0, viewport[1]);
    x1 = std::min(x1, viewport[0] + viewport[2]);
    y1 = std::min(y1, viewport[1] + viewport[3]);
    if (x0 >= x1 || y0 >= y1) {
        ++overlay_draws_;
        return true; // nothing of them in the view
    }
    const Overlay_Area area{x0, y0, x1 - x0, y1 - y0};
    for (const Shown& q : quads) {
        const Picture& picture = *q.picture;
        if (!picture.solid_texels.empty()) continue;
        picture.faint_texels = read_texels(picture.faint, picture.width, picture.height);
        picture.solid_texels = read_texels(picture.solid, picture.width, picture.height);
    }
    std::vector<std::uint32_t> label_depths;
    if (!read_depths(quads, area, projection, label_depths)) return false;
    // The user's clip planes (in eye coordinates) as functions of the window pixel's centre.
    std::vector<std::array<double, 4>> clip_planes;
    for (int i = 0; i < 6; ++i)
        if (glIsEnabled(GL_CLIP_PLANE0 + i)) {
            std::array<double, 4>& e = clip_planes.emplace_back();
            glGetClipPlane(GL_CLIP_PLANE0 + i, e.data());
        }
    std::vector<Overlay_Quad> placed;
    placed.reserve(quads.size());
    for (std::size_t i = 0; i < quads.size(); ++i) {
        if (seen_[i] == 0) continue;
        const Shown& q = quads[i];
        const std::array<double, 4>& r = q.picture->parts[q.part];
        Overlay_Quad& o = placed.emplace_back();
        o.faint = q.picture->faint_texels.data();
        o.solid = q.picture->solid_texels.data();
        o.stride = q.picture->width;
        o.left = q.left, o.bottom = q.bottom;
        o.x0 = q.left + static_cast<int>(r[0]), o.y0 = q.bottom + static_cast<int>(r[1]);
        o.x1 = q.left + static_cast<int>(r[2]), o.y1 = q.bottom + static_cast<int>(r[3]);
        o.depth = label_depths[i];
        for (const std::array<double, 4>& e : clip_planes) {
            double* f = o.plane[o.planes++];
            f[0] = e[0] * q.unit_x;
            f[1] = e[1] * q.unit_y;
            f[2] = e[0] * (q.origin.x - q.left * q.unit_x) + e[1] * (q.origin.y - q.bottom * q.unit_y) +
                   e[2] * q.origin.z + e[3];
        }
    }
    const unsigned cores = std::max(1u, std::min(most_threads, usable_processor_count()));
    const int threads =
        static_cast<int>(std::clamp<std::size_t>(2 * quad_pixels / quad_pixels_per_thread, 1, cores));
    try {
        compose_label_overlay(area, placed, depths_, overlay_, threads);
    } catch (const std::exception&) {
        // Out of memory for the picture: the quads need none.
        return false;
    }
    show_overlay(area, viewport);
    ++overlay_draws_;
    return true;
}

bool Label_Batch::make_depth_program() {
    if (depth_program_ != 0) return true;
    if (depth_program_failed_) return false;
    const unsigned vertex = compile_shader(GL_VERTEX_SHADER, depth_vertex);
    const unsigned fragment = vertex != 0 ? compile_shader(GL_FRAGMENT_SHADER, depth_fragment) : 0;
    if (fragment != 0) {
        depth_program_ = glCreateProgram();
        glAttachShader(depth_program_, vertex);
        glAttachShader(depth_program_, fragment);
        glLinkProgram(depth_program_);
        GLint ok = 0;
        glGetProgramiv(depth_program_, GL_LINK_STATUS, &ok);
        if (ok) {
            glUseProgram(depth_program_);
            glUniform1i(glGetUniformLocation(depth_program_, "depths"), 0);
        } else {
            glDeleteProgram(depth_program_);
            depth_program_ = 0;
        }
    }
    for (unsigned shader : {vertex, fragment})
        if (shader != 0) glDeleteShader(shader);
    depth_program_failed_ = depth_program_ == 0;
    return depth_program_ != 0;
}

// The picture blended over the frame as the quads would have been, then the labels' depths
// written where they set them.
void Label_Batch::show_overlay(const Overlay_Area& area, const int (&viewport)[4]) {
    const std::size_t pixels = std::size_t(area.width) * std::size_t(area.height);
    std::vector<std::uint32_t> packed(pixels);
    bool any_written = false;
    for (std::size_t i = 0; i < pixels; ++i) {
        if (overlay_.written[i] == 0) continue;
        const std::uint32_t z = depths_[i] >> 8;
        packed[i] = (z >> 16 & 0xff) | (z >> 8 & 0xff) << 8 | (z & 0xff) << 16 | 0xffu << 24;
        any_written = true;
    }
    if (overlay_colour_ == 0 || area.width > overlay_width_ || area.height > overlay_height_) {
        const GLuint textures[2] = {overlay_colour_, overlay_depth_};
        if (overlay_colour_ != 0) glDeleteTextures(2, textures);
        overlay_width_ = std::max(area.width, overlay_width_);
        overlay_height_ = std::max(area.height, overlay_height_);
        overlay_colour_ = make_rgba_texture(overlay_width_, overlay_height_, nullptr, true);
        overlay_depth_ = make_rgba_texture(overlay_width_, overlay_height_, nullptr, true);
    }
    const bool write_depths = any_written && make_depth_program();
    const unsigned program = render_.program_in_use();
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    plain_pixel_store();
    glBindTexture(GL_TEXTURE_2D, overlay_colour_);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, area.width, area.height, GL_RGBA, GL_UNSIGNED_BYTE,
                    overlay_.colour.data());
    if (write_depths) {
        glBindTexture(GL_TEXTURE_2D, overlay_depth_);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, area.width, area.height, GL_RGBA, GL_UNSIGNED_BYTE,
                        packed.data());
    }
    // The scissor stays: it would have cut the quads too.
    const bool scissor = glIsEnabled(GL_SCISSOR_TEST);
    plain_drawing_state();
    if (scissor) glEnable(GL_SCISSOR_TEST);
    glUseProgram(0);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(viewport[0], viewport[0] + viewport[2], viewport[1], viewport[1] + viewport[3], -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBindTexture(GL_TEXTURE_2D, overlay_colour_);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0);
    area_quad(area, overlay_width_, overlay_height_);
    if (write_depths) {
        glDisable(GL_BLEND);
        glDisable(GL_ALPHA_TEST);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_ALWAYS);
        glDepthMask(GL_TRUE);
        glBindTexture(GL_TEXTURE_2D, overlay_depth_);
        glUseProgram(depth_program_);
        area_quad(area, overlay_width_, overlay_height_);
        glUseProgram(0);
    }
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopClientAttrib();
    glPopAttrib();
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    if (render_.shaders_available()) render_.return_to_program(program);
}

} // namespace OpenGL
