#include "render/frame_workers.h"

#include "geometry/face.h"
#include "geometry/mesh_faces.h"
#include "geometry/solid.h"
#include "render/face_culling.h"
#include "render/gl_shaders.h"
#include "render/render_context.h"

#include "platform/processes.h"

#include <QtCore/QThread>
#include <QtGui/QOffscreenSurface>
#include <QtGui/QOpenGLContext>

#include <GL/gl.h>
#include <GL/glext.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace OpenGL {

struct Product_Buffers::Table {
    std::unordered_map<unsigned, Product_Buffer> buffers;
};

namespace {

unsigned upload(const std::vector<float>& data) {
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    if (buffer == 0) return 0;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return buffer;
}

void put(std::vector<float>& out, const Vector3d& p, const Vector3d& o) {
    out.push_back(static_cast<float>(p.x - o.x));
    out.push_back(static_cast<float>(p.y - o.y));
    out.push_back(static_cast<float>(p.z - o.z));
}

// The box of the corners as the driver is given them, `stride` floats from one to the next.
void box_of(Product_Buffer& b, const std::vector<float>& data, std::size_t stride) {
    if (data.size() < 3) return;
    b.low = b.high = Vector3f{data[0], data[1], data[2]};
    for (std::size_t i = 0; i + 2 < data.size(); i += stride) {
        b.low = Vector3f{std::min(b.low.x, data[i]), std::min(b.low.y, data[i + 1]),
                         std::min(b.low.z, data[i + 2])};
        b.high = Vector3f{std::max(b.high.x, data[i]), std::max(b.high.y, data[i + 1]),
                          std::max(b.high.z, data[i + 2])};
    }
}

} // namespace

// The corners as the face list's glVertex3d calls give them to the driver (in floats), each with
// its face's normal.
Product_Buffer Product_Buffers::faces_buffer(const Solid& mesh, const Packed_Faces* packed) {
    std::vector<float> data;
    Product_Buffer b;
    b.normals = true;
    const Vector3d origin = mesh.render_origin(packed);
    Mesh_Faces(mesh, packed).for_each([&](const Face& f) {
        for (const Vector3d* p : {&f.p0, &f.p1, &f.p2}) {
            put(data, *p, origin);
            data.push_back(f.normal.x);
            data.push_back(f.normal.y);
            data.push_back(f.normal.z);
        }
        b.last_normal = f.normal;
        b.count += 3;
    });
    if (b.count != 0) b.buffer = upload(data);
    box_of(b, data, 6);
    return b;
}

Product_Buffer Product_Buffers::lines_buffer(const Solid& mesh) {
    Product_Buffer b;
    if (mesh.edges.empty()) return b;
    std::vector<float> data;
    data.reserve(mesh.edges.size() * 3);
    const Vector3d origin = mesh.render_origin();
    for (const Vector3d& p : mesh.edges)
        put(data, p, origin);
    b.strip = mesh.polyline;
    b.count = static_cast<int>(mesh.edges.size());
    b.buffer = upload(data);
    box_of(b, data, 3);
    return b;
}

Product_Buffer Product_Buffers::segments_buffer(const std::vector<Vector3d>& ends, const Vector3d& origin,
                                                const std::vector<Segment_Group>& groups) {
    Product_Buffer b;
    if (ends.empty()) return b;
    if (!groups.empty()) b.groups = std::make_shared<const std::vector<Segment_Group>>(groups);
    std::vector<float> data;
    data.reserve(ends.size() * 3);
    for (const Vector3d& p : ends)
        put(data, p, origin);
    b.count = static_cast<int>(ends.size());
    b.buffer = upload(data);
    box_of(b, data, 3);
    return b;
}

void Product_Buffers::delete_buffer(Product_Buffer& buffer) {
    if (buffer.buffer != 0) glDeleteBuffers(1, &buffer.buffer);
    buffer.buffer = 0;
}

void Product_Buffers::adopt(unsigned list, Product_Buffer buffer) {
    if (buffer.buffer == 0) return;
    if (!enabled || list == 0) {
        delete_buffer(buffer);
        return;
    }
    if (!table_) table_ = std::make_shared<Table>();
    forget(list);
    table_->buffers[list] = buffer;
}

void Product_Buffers::add_faces(unsigned list, const Solid& mesh, const Packed_Faces* packed) {
    if (!enabled || list == 0) return;
    adopt(list, faces_buffer(mesh, packed));
}

void Product_Buffers::add_lines(unsigned list, const Solid& mesh) {
    if (!enabled || list == 0 || mesh.edges.empty()) return;
    adopt(list, lines_buffer(mesh));
}

void Product_Buffers::add_segments(unsigned list, const std::vector<Vector3d>& ends, const Vector3d& origin,
                                   const std::vector<Segment_Group>& groups) {
    if (!enabled || list == 0 || ends.empty()) return;
    adopt(list, segments_buffer(ends, origin, groups));
}

void Product_Buffers::forget(unsigned list) {
    if (!table_) return;
    auto it = table_->buffers.find(list);
    if (it == table_->buffers.end()) return;
    glDeleteBuffers(1, &it->second.buffer);
    table_->buffers.erase(it);
}

const Product_Buffer* Product_Buffers::find(unsigned list) const {
    if (!table_ || list == 0) return nullptr;
    auto it = table_->buffers.find(list);
    return it == table_->buffers.end() ? nullptr : &it->second;
}

std::size_t Product_Buffers::size() const {
    return table_ ? table_->buffers.size() : 0;
}

Product_Buffers& product_buffers() {
    static Product_Buffers buffers;
    return buffers;
}

namespace {

// out = a b, 4 by 4 by columns as GL keeps them.
void multiply(const double* a, const double* b, double* out) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = sum;
        }
}

// A face covers the samples inside it and a line those within half its width of it (and, by the
// driver's rule for a line's ends, half a pixel beyond them): two pixels around the projected box
// hold them all, the rounding of the driver's sums included.
constexpr double reach_room_px = 2;

// The pixels `reach` names in f's view, the whole view when it names none.
void box_of_reach(const Run_Frame& f, const int reach[4], int box[4]) {
    const bool whole = reach[2] <= 0 || reach[3] <= 0;
    box[0] = whole ? 0 : reach[0];
    box[1] = whole ? 0 : reach[1];
    box[2] = whole ? f.width : reach[2];
    box[3] = whole ? f.height : reach[3];
}

// The pixels f.reach names, the whole view when it names none.
void reach_box(const Run_Frame& f, int box[4]) {
    box_of_reach(f, f.reach, box);
}

// The projected boxes of the draws' buffers widened to hold low and high; false where a draw has
// no buffer or a corner of its box is not in front of the eye (the whole view is its reach).
bool bound_draws(const Run_Frame& f, const double to_clip[16], const std::vector<Run_Draw>& draws,
                 double low[2], double high[2]) {
    double placed[16], full[16];
    for (const Run_Draw& d : draws) {
        if (d.buffer == nullptr || d.buffer->count <= 0) return false;
        multiply(to_clip, d.placement, placed);
        if (d.item != nullptr)
            multiply(placed, d.item, full);
        else
            std::copy(placed, placed + 16, full);
        const Vector3f& lo = d.buffer->low;
        const Vector3f& hi = d.buffer->high;
        for (int corner = 0; corner < 8; ++corner) {
            const double p[3] = {corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y,
                                 corner & 4 ? hi.z : lo.z};
            double clip[4];
            for (int r = 0; r < 4; ++r)
                clip[r] = full[r] * p[0] + full[4 + r] * p[1] + full[8 + r] * p[2] + full[12 + r];
            // At or behind the eye's plane the projected corners do not bound the box.
            if (!(clip[3] > 0)) return false;
            const double x = (clip[0] / clip[3] * 0.5 + 0.5) * f.width;
            const double y = (clip[1] / clip[3] * 0.5 + 0.5) * f.height;
            if (!std::isfinite(x) || !std::isfinite(y)) return false;
            low[0] = std::min(low[0], x), high[0] = std::max(high[0], x);
            low[1] = std::min(low[1], y), high[1] = std::max(high[1], y);
        }
    }
    return true;
}

// Into f.reach, the pixels every list's draws can reach.
void reach_of_lists(Run_Frame& f, std::initializer_list<const std::vector<Run_Draw>*> lists) {
    std::fill(f.reach, f.reach + 4, 0);
    double projection[16], to_clip[16];
    for (int k = 0; k < 16; ++k)
        projection[k] = f.projection[k];
    multiply(projection, f.camera, to_clip);
    double low[2] = {double(f.width), double(f.height)}, high[2] = {0, 0};
    for (const std::vector<Run_Draw>* draws : lists)
        if (!bound_draws(f, to_clip, *draws, low, high)) return;
    const int x0 = static_cast<int>(std::clamp(std::floor(low[0] - reach_room_px), 0.0, double(f.width)));
    const int y0 = static_cast<int>(std::clamp(std::floor(low[1] - reach_room_px), 0.0, double(f.height)));
    const int x1 = static_cast<int>(std::clamp(std::ceil(high[0] + reach_room_px), 0.0, double(f.width)));
    const int y1 = static_cast<int>(std::clamp(std::ceil(high[1] + reach_room_px), 0.0, double(f.height)));
    if (x1 <= x0 || y1 <= y0) return;
    f.reach[0] = x0, f.reach[1] = y0, f.reach[2] = x1 - x0, f.reach[3] = y1 - y0;
}

} // namespace

void reach_of_draws(Run_Frame& f, const std::vector<Run_Draw>& draws) {
    reach_of_lists(f, {&draws});
}

void reach_of_draws(Run_Frame& f, const std::vector<Run_Draw>& faces, const std::vector<Run_Draw>& lines) {
    reach_of_lists(f, {&faces, &lines});
}

int workers_for_processors(unsigned usable_processors, int samples) {
    // A fifth of the processors to the nearest, two to four, and two with samples: each holds
    // about 100 MB of the software renderer's memory, 250 MB with four samples a pixel (where a
    // third one was slower), and the renderer's own threads share the processors. Without samples
    // each worker's own thread is busy setting up its run for the whole run, with two or three of
    // the renderer's threads behind it, so a frame lasts as long as one run's set-up: hence to the
    // nearest, and three already from eight processors (with two, most of the eight wait for
    // those two threads). Two on two and three processors too, without samples: the view's thread
    // alone sets up every primitive while the renderer's threads wait for it (the furniture
    // export's frame on two processors takes 0.7 of its time with two workers); with samples
    // there the compositions of the runs' samples and the workers' memory (twice the process's)
    // cost more than the set-up shared saves. None on one: the runs would only take turns on it.
    if (usable_processors < 2) return 0;
    if (usable_processors < 4) return samples != 0 ? 0 : 2;
    if (samples != 0) return 2;
    const unsigned fifth = (usable_processors + 2) / 5;
    return static_cast<int>(std::clamp(usable_processors >= 8 ? std::max(fifth, 3u) : fifth, 2u, 4u));
}

int workers_for_this_process(int samples) {
    return workers_for_processors(usable_processor_count(), samples);
}

namespace {

unsigned link_program(const std::string& vertex, const std::string& fragment) {
    const unsigned v = compile_shader(GL_VERTEX_SHADER, {vertex.c_str()});
    const unsigned f = v ? compile_shader(GL_FRAGMENT_SHADER, {fragment.c_str()}) : 0;
    const unsigned program = f ? link_shaders(v, f) : 0;
    for (unsigned shader : {v, f})
        if (shader) glDeleteShader(shader);
    return program;
}

GLuint texture_2d(int w, int h, GLint internal_format, GLenum format, GLenum type) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, internal_format, w, h, 0, format, type, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

// A texture of depth and stencil: written with the depth words as they are read back (24 bits
// of depth over 8 of stencil), which the driver copies as they stand (drawing them as pixels
// goes through floats and can move a depth by one step).
GLuint depth_stencil_texture(int w, int h) {
    return texture_2d(w, h, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8);
}

GLuint colour_texture(int w, int h) {
    return texture_2d(w, h, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
}

// A multisampled texture: the runs' colour or depth and stencil with samples, read sample by
// sample by the programs that put them together.
GLuint multisample_texture(GLenum format, int samples, int w, int h) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, texture);
    glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, format, w, h, GL_TRUE);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
    return texture;
}

// The pixels of box (x, y, width, height from the lower left) of a texture, from data holding them alone.
void write_texture_part(GLuint texture, const int box[4], GLenum format, GLenum type, const void* data) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, box[0], box[1], box[2], box[3], format, type, data);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void write_texture(GLuint texture, int w, int h, GLenum format, GLenum type, const void* data) {
    const int whole[4] = {0, 0, w, h};
    write_texture_part(texture, whole, format, type, data);
}

// With samples, in the one stage of faces and lines, a run's line samples carry this alpha and its
// faces' samples 255 (the products' lines and the faces the workers draw are opaque).
constexpr int line_alpha_with_faces = 128;

// One worker: a context on a thread of its own with its framebuffer and its copies of the lean lit
// and line programs (a program's uniforms belong to the share group, not to a context).
struct Worker {
    QOpenGLContext* context = nullptr;
    QOffscreenSurface* surface = nullptr;
    QOpenGLContextGroup* group = nullptr; // the view's
    QThread* thread = nullptr;
    std::mutex mutex;
    std::condition_variable wake, done_signal;
    std::function<void()> job;
    bool quit = false, busy = false, ok = false;
    double run_ms = 0; // the last job's, on the worker's thread

    GLuint fbo = 0, colour = 0, depth = 0;
    int width = 0, height = 0, samples = 0;
    // With samples: the colour is a texture too, and the composed depth is read through from_fbo.
    GLuint from_fbo = 0, from_texture = 0;
    unsigned lit_program = 0, line_program = 0;
    GLint line_colour = -1;
    std::vector<uint8_t> pixels;
    std::vector<uint32_t> depths;

    void run() {
        if (!context->isValid()) context->create();
        // A context outside the group could not draw the products' buffers.
        ok = context->isValid() && context->shareGroup() == group && context->makeCurrent(surface);
        if (ok) {
            lit_program = link_program(Render::lean_lit_vertex_source(), Render::lean_fragment_source());
            line_program =
                link_program(Render::lean_line_vertex_source(), Render::lean_line_fragment_source());
            if (line_program) line_colour = glGetUniformLocation(line_program, "line_colour");
            ok = lit_program != 0 && line_program != 0 && line_colour >= 0;
            if (ok) warm_up();
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            busy = false;
        }
        done_signal.notify_all();
        for (;;) {
            std::function<void()> next;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [this] { return quit || job; });
                if (quit) break;
                next = std::move(job);
                job = nullptr;
            }
            const auto begun = std::chrono::steady_clock::now();
            next();
            run_ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count();
            {
                std::lock_guard<std::mutex> lock(mutex);
                busy = false;
            }
            done_signal.notify_all();
        }
        if (context->makeCurrent(surface)) {
            release_framebuffer();
            if (lit_program) glDeleteProgram(lit_program);
            if (line_program) glDeleteProgram(line_program);
            glFinish();
            context->doneCurrent();
        }
        context->moveToThread(QCoreApplication::instance()->thread());
    }
    // One frame of a triangle and a segment at the view's size, so that the driver makes its
    // framebuffer and its code for this drawing before the first frame that needs them.
    void warm_up() {
        if (warm_width <= 0 || warm_height <= 0) return;
        const std::vector<float> data = {-0.5f, -0.5f, 0, 0, 0,    1, 0.5f, -0.5f, 0,
                                         0,     0,     1, 0, 0.5f, 0, 0,    0,     1};
        const unsigned buffer = upload(data);
        if (buffer == 0) return;
        Product_Buffer faces, lines;
        faces.buffer = lines.buffer = buffer;
        faces.count = 3, faces.normals = true;
        lines.count = 2;
        static const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        Run_Frame f;
        f.width = warm_width, f.height = warm_height;
        f.samples = warm_samples;
        for (int k = 0; k < 16; ++k)
            f.projection[k] = static_cast<float>(identity[k]), f.camera[k] = identity[k];
        Run_Draw d;
        d.placement = identity;
        d.buffer = &faces;
        f.faces.resize(1), f.lines.resize(1);
        f.faces[0].push_back(d);
        d.cull = true;
        f.faces[0].push_back(d);
        d.buffer = &lines;
        f.lines[0].push_back(d);
        draw_faces(f, 0);
        if (f.samples == 0) {
            draw_lines(f, 0, std::vector<uint32_t>(std::size_t(f.width) * f.height, 0xFFFFFF00u));
        } else {
            // The lines over the faces' depth (the frames' runs draw them over the view's).
            frame_state(f);
            line_run(f, 0, 1);
            glFinish();
        }
        glDeleteBuffers(1, &buffer);
    }
    int warm_width = 0, warm_height = 0, warm_samples = 0;

    void post(std::function<void()> f) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            job = std::move(f);
            busy = true;
        }
        wake.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(mutex);
        done_signal.wait(lock, [this] { return !busy; });
    }

    void release_framebuffer() {
        if (fbo) glDeleteFramebuffers(1, &fbo);
        if (from_fbo) glDeleteFramebuffers(1, &from_fbo);
        if (colour && samples == 0) glDeleteRenderbuffers(1, &colour);
        if (colour && samples != 0) glDeleteTextures(1, &colour);
        if (depth) glDeleteTextures(1, &depth);
        fbo = from_fbo = colour = depth = from_texture = 0;
    }

    bool make_framebuffer(int w, int h, int s) {
        if (fbo != 0 && w == width && h == height && s == samples) return true;
        release_framebuffer();
        samples = s;
        glGenFramebuffers(1, &fbo);
        if (samples == 0) {
            glGenRenderbuffers(1, &colour);
            glBindRenderbuffer(GL_RENDERBUFFER, colour);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
            glBindRenderbuffer(GL_RENDERBUFFER, 0);
            depth = depth_stencil_texture(w, h);
        } else {
            colour = multisample_texture(GL_RGBA8, samples, w, h);
            depth = multisample_texture(GL_DEPTH24_STENCIL8, samples, w, h);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        if (samples == 0) {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
        } else {
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, colour,
                                   0);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D_MULTISAMPLE,
                                   depth, 0);
        }
        width = w, height = h;
        return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }

    // With samples: the composed depth (a texture of the view's context) copied into this
    // context's depth as it stands, sample by sample.
    bool copy_composed_depth(const Run_Frame& f) {
        if (from_fbo == 0 || from_texture != f.composed_depth) {
            if (from_fbo == 0) glGenFramebuffers(1, &from_fbo);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, from_fbo);
            glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT,
                                   GL_TEXTURE_2D_MULTISAMPLE, f.composed_depth, 0);
            from_texture = f.composed_depth;
            if (glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
                from_texture = 0;
                return false;
            }
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, from_fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
        // Only where the lines can draw: the depth elsewhere is never tested nor read.
        int box[4];
        reach_box(f, box);
        glDisable(GL_SCISSOR_TEST);
        glBlitFramebuffer(box[0], box[1], box[0] + box[2], box[1] + box[3], box[0], box[1], box[0] + box[2],
                          box[1] + box[3], GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        return true;
    }

    // The frame's fixed state, as the view's context has it in the product passes.
    void frame_state(const Run_Frame& f) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, f.width, f.height);
        glDisable(GL_BLEND);
        glDisable(GL_SCISSOR_TEST);
        glShadeModel(GL_FLAT);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(f.projection);
        glMatrixMode(GL_MODELVIEW);
    }

    // The pixels of the frame's reach (the whole view when it names none): outside it no run
    // wrote, and the composition leaves the view's pixels there.
    void read_back(const Run_Frame& f) {
        int box[4];
        reach_box(f, box);
        pixels.resize(std::size_t(box[2]) * box[3] * 4);
        depths.resize(std::size_t(box[2]) * box[3]);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(box[0], box[1], box[2], box[3], GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glReadPixels(box[0], box[1], box[2], box[3], GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, depths.data());
    }

    static void load(const Run_Frame& f, const Run_Draw& d) {
        if (d.joined) {
            double m[16];
            multiply(f.camera, d.placement, m);
            glLoadMatrixd(m);
            return;
        }
        glLoadMatrixd(f.camera);
        glMultMatrixd(d.placement);
        if (d.item) glMultMatrixd(d.item);
    }

    // The run's faces from a cleared depth, marking the pixels they wrote with stencil 1; `finish`:
    // read back (without samples) or finished, else left for the run's lines.
    bool draw_faces(const Run_Frame& f, std::size_t run, bool finish = true) {
        if (!make_framebuffer(f.width, f.height, f.samples)) return false;
        frame_state(f);
        glClearColor(0, 0, 0, 0);
        glClearDepth(1);
        glClearStencil(0);
        glStencilMask(0xFF);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_ALWAYS, 1, 0xFF);
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        glDepthFunc(GL_LESS);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(0.5f, 0);
        glUseProgram(lit_program);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        Face_Culling culling;
        for (const Run_Draw& d : f.faces[run]) {
            load(f, d);
            culling.set(d.cull, d.mirrored);
            glColor4ub(d.red, d.green, d.blue, 255);
            glBindBuffer(GL_ARRAY_BUFFER, d.buffer->buffer);
            glVertexPointer(3, GL_FLOAT, 6 * sizeof(float), nullptr);
            glNormalPointer(GL_FLOAT, 6 * sizeof(float), reinterpret_cast<const void*>(3 * sizeof(float)));
            glDrawArrays(GL_TRIANGLES, 0, d.buffer->count);
        }
        culling.end();
        glDisableClientState(GL_NORMAL_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        if (!finish) return true;
        if (f.samples == 0)
            read_back(f);
        else
            glFinish();
        return true;
    }

    // The run's faces, then its lines over their depth (the lines marking what they wrote with
    // stencil 2), read back together without samples; with samples finished, the lines' samples
    // told from the faces' by their colour's alpha (line_alpha_with_faces).
    bool draw_faces_and_lines(const Run_Frame& f, std::size_t run) {
        if (!draw_faces(f, run, false)) return false;
        frame_state(f);
        line_run(f, run, 2, f.samples != 0);
        if (f.samples == 0)
            read_back(f);
        else
            glFinish();
        return true;
    }

    void draw_line(const Run_Frame& f, const Run_Draw& d) {
        if (d.buffer == nullptr) {
            glCallList(d.list);
            return;
        }
        glBindBuffer(GL_ARRAY_BUFFER, d.buffer->buffer);
        glVertexPointer(3, GL_FLOAT, 3 * sizeof(float), nullptr);
        if (d.turned_away_out && d.buffer->groups && !d.buffer->strip) {
            double m[16], eye[4], projection[16];
            if (d.joined) {
                multiply(f.camera, d.placement, m);
            } else {
                double placed[16];
                multiply(f.camera, d.placement, placed);
                if (d.item != nullptr)
                    multiply(placed, d.item, m);
                else
                    std::copy(placed, placed + 16, m);
            }
            std::copy(f.projection, f.projection + 16, projection);
            if (eye_in_list(m, projection, eye)) {
                runs_to_draw(*d.buffer->groups, static_cast<uint32_t>(d.buffer->count), eye, firsts_,
                             counts_);
                if (!counts_.empty())
                    glMultiDrawArrays(GL_LINES, firsts_.data(), counts_.data(),
                                      static_cast<GLsizei>(counts_.size()));
                return;
            }
        }
        glDrawArrays(d.buffer->strip ? GL_LINE_STRIP : GL_LINES, 0, d.buffer->count);
    }
    std::vector<int> firsts_, counts_;

    // The run's lines over the composed depth (given with stencil 0), marking what they wrote.
    bool draw_lines(const Run_Frame& f, std::size_t run, const std::vector<uint32_t>& composed_depth) {
        if (f.samples == 0) {
            write_texture(depth, f.width, f.height, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                          composed_depth.data());
            frame_state(f);
        } else {
            // The lines' samples are told by their colour's alpha (the products' lines are opaque).
            if (!copy_composed_depth(f)) return false;
            frame_state(f);
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        line_run(f, run, 1);
        if (f.samples == 0)
            read_back(f);
        else
            glFinish();
        return true;
    }

    // The run's lines over the depth the framebuffer holds, marking what they wrote with `mark`;
    // `beside_faces`: with the alpha that tells them from the faces' samples.
    void line_run(const Run_Frame& f, std::size_t run, GLint mark, bool beside_faces = false) {
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_ALWAYS, mark, 0xFF);
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        glDepthFunc(GL_LEQUAL);
        glLineWidth(f.line_width);
        glUseProgram(line_program);
        glEnableClientState(GL_VERTEX_ARRAY);
        uint32_t sent = 0;
        bool known = false;
        for (const Run_Draw& d : f.lines[run]) {
            load(f, d);
            const uint32_t packed =
                uint32_t(d.red) << 24 | uint32_t(d.green) << 16 | uint32_t(d.blue) << 8 | d.alpha;
            if (!known || packed != sent)
                glUniform4f(line_colour, d.red / 255.0f, d.green / 255.0f, d.blue / 255.0f,
                            beside_faces ? line_alpha_with_faces / 255.0f : d.alpha / 255.0f);
            sent = packed, known = true;
            if (d.stippled) {
                glEnable(GL_LINE_STIPPLE);
                glLineStipple(1, 0xCCCC);
            }
            draw_line(f, d);
            if (d.stippled) glDisable(GL_LINE_STIPPLE);
        }
        glDisableClientState(GL_VERTEX_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glLineWidth(1);
        glDisable(GL_STENCIL_TEST);
    }
};

} // namespace

namespace {

// With samples, the runs are put together sample by sample by programs of the view's context
// that read each run's multisampled colour and depth (a sample a run wrote has an opaque colour:
// the runs clear to a transparent one) and write the winner's colour and depth.
//
// A depth read from a texture is the stored 24-bit value times the float step 1 / (2^24 - 1);
// a depth written is stored as its product with 2^24 - 1 rounded to the nearest whole number,
// which moves some values read back as they are by one or two. So the stored value is found again
// from the one read (the product's whole part or a number beside it whose step product is the
// value read), and the float written is the one nearest to the value read whose product rounds
// to it. The two largest values read alike: a face's is the smaller (a face is drawn only nearer
// than the cleared depth), a line's is taken as the larger.
const char* const compose_common = R"(#version 400 compatibility
uniform sampler2DMS run_colours[4];
uniform sampler2DMS run_depths[4];
uniform int runs;
uniform float depth_step;
float stored_depth(float read, bool face) {
    float base = floor(read * 16777215.0);
    float stored = base;
    if (base * depth_step != read) {
        if ((base + 1.0) * depth_step == read) stored = base + 1.0;
        else if ((base - 1.0) * depth_step == read) stored = base - 1.0;
        else if ((base + 2.0) * depth_step == read) stored = base + 2.0;
    }
    if (face && stored == 16777215.0) stored = 16777214.0;
    float written = read;
    for (int k = 0; k < 4; ++k) {
        float w = roundEven(written * 16777215.0);
        if (w == stored) break;
        uint bits = floatBitsToUint(written);
        written = uintBitsToFloat(w > stored ? bits - 1u : bits + 1u);
    }
    return written;
}
)";

// Faces: the least depth, the earlier run on equal depths; samples no run wrote are left. A face's
// sample is opaque (a line's of the one stage is half transparent, one no run wrote transparent).
const char* const compose_faces_main = R"(
void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    bool found = false;
    float best = 1.0;
    vec4 colour = vec4(0.0);
    for (int r = 0; r < 4; ++r) {
        if (r >= runs) break;
        vec4 c = texelFetch(run_colours[r], p, gl_SampleID);
        if (c.a < 0.75) continue;
        float d = texelFetch(run_depths[r], p, gl_SampleID).r;
        if (!found || d < best) {
            found = true;
            best = d;
            colour = c;
        }
    }
    if (!found) discard;
    gl_FragColor = colour;
    gl_FragDepth = stored_depth(best, true);
}
)";

// Lines over the view's samples: the least depth, the later run on equal depths; samples no run
// wrote are left as the view has them. With runs_hold_faces (the one stage) a line's sample is the
// half transparent one beside the run's opaque faces, and it is written opaque, as the lines are.
const char* const compose_lines_main = R"(
uniform int runs_hold_faces;
void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    bool found = false;
    float best = 1.0;
    vec4 colour = vec4(0.0);
    for (int r = 0; r < 4; ++r) {
        if (r >= runs) break;
        vec4 c = texelFetch(run_colours[r], p, gl_SampleID);
        if (c.a == 0.0 || (runs_hold_faces != 0 && c.a > 0.75)) continue;
        float d = texelFetch(run_depths[r], p, gl_SampleID).r;
        if (!found || d <= best) {
            found = true;
            best = d;
            colour = c;
        }
    }
    if (!found) discard;
    gl_FragColor = vec4(colour.rgb, 1.0);
    gl_FragDepth = stored_depth(best, false);
}
)";

const char* const compose_vertex = R"(#version 400 compatibility
void main() {
    gl_Position = gl_Vertex;
}
)";

} // namespace

using Clock = std::chrono::steady_clock;
using Clock_Point = Clock::time_point;

struct Frame_Workers::Impl {
    // With samples: the view's depth under the lines' runs (a texture the workers copy from),
    // its framebuffer, and the two programs.
    GLuint faces_fbo = 0, faces_depth = 0;
    int faces_samples = 0;
    unsigned faces_program = 0, lines_program = 0;
    bool programs_tried = false;
    void release_samples() {
        if (faces_fbo) glDeleteFramebuffers(1, &faces_fbo);
        if (faces_depth) glDeleteTextures(1, &faces_depth);
        faces_fbo = faces_depth = 0;
        faces_samples = 0;
    }
    // Over the pixels of `reach` where given (x, y, width, height; width 0: the whole view), else
    // of the frame's; `runs_hold_faces`: the lines' samples of the one stage beside the faces'.
    void compose(const Run_Frame& f, unsigned into, unsigned program, GLenum depth_test,
                 const int* reach = nullptr, bool runs_hold_faces = false);
    // The same from the runs' textures given (as many as f has runs).
    void compose_from(const Run_Frame& f, unsigned into, unsigned program, GLenum depth_test,
                      const GLuint* colours, const GLuint* depths, const int* reach = nullptr,
                      bool runs_hold_faces = false);
    void warm_compositions(int samples);
    bool compositions_warm = false;
    bool programs();
    bool view_depth_for_lines(const Run_Frame& f);
    Clock_Point started;
    std::vector<char> ok;
    bool put_into_view(const Run_Frame& f);
    // Without samples, what the view's framebuffer holds under the runs, into colour and main_depth.
    void read_view_under_runs(const Run_Frame& f);
    // Without samples, the faces and lines of the runs put together, pixels [begin, end).
    void compose_both(const Run_Frame& f, std::size_t begin, std::size_t end);
    std::vector<std::unique_ptr<Worker>> workers;
    // Without samples: the picture the faces left (colour, depth with the view's stencil) and the
    // depth the lines' runs start from, of the pixels `held` names (x, y, width, height from the
    // lower left): the frame's reach in the one stage of faces and lines, else the whole view.
    std::vector<uint8_t> colour;
    std::vector<uint32_t> depth, main_depth, lines_depth;
    int held[4] = {0, 0, 0, 0};
    std::size_t held_pixels() const { return std::size_t(held[2]) * std::size_t(held[3]); }
    // Whether each run read back the pixels held (a run reads back its frame's reach).
    bool runs_hold_the_same(std::size_t runs) const {
        for (std::size_t r = 0; r < runs; ++r)
            if (workers[r]->depths.size() != held_pixels() || workers[r]->pixels.size() != held_pixels() * 4)
                return false;
        return true;
    }
    // In the view's context: the composed picture's textures and the framebuffer reading them.
    GLuint fbo = 0, colour_texture = 0, depth_texture = 0;
    int width = 0, height = 0;
    QOpenGLContext* share = nullptr;
    int asked = 0, samples = 0;
    // Without samples: the composed faces are not yet in the view's framebuffer (of this size).
    bool faces_pending = false;
    int pending_width = 0, pending_height = 0;
    void release() {
        release_samples();
        if (faces_program) glDeleteProgram(faces_program);
        if (lines_program) glDeleteProgram(lines_program);
        faces_program = lines_program = 0;
        programs_tried = false;
        if (fbo) glDeleteFramebuffers(1, &fbo);
        if (colour_texture) glDeleteTextures(1, &colour_texture);
        if (depth_texture) glDeleteTextures(1, &depth_texture);
        fbo = colour_texture = depth_texture = 0;
        width = height = 0;
    }
};

Frame_Workers::Frame_Workers(QOpenGLContext* share, int count, int width, int height, int samples)
    : impl_(std::make_unique<Impl>()) {
    impl_->asked = count;
    impl_->samples = samples;
    if (share == nullptr) return;
    impl_->share = share;
    // Under X11, where Xlib runs threaded, each context is made by its worker's thread (the
    // driver's start of a context is most of a worker's making, and the workers make theirs at
    // once, beside the caller); elsewhere here. The surfaces are made here, as the window system
    // wants.
    const bool made_by_threads = QGuiApplication::platformName() == QLatin1String("xcb");
    for (int i = 0; i < count; ++i) {
        auto w = std::make_unique<Worker>();
        w->context = new QOpenGLContext;
        w->context->setFormat(share->format());
        w->context->setShareContext(share);
        if (!made_by_threads && !w->context->create()) {
            delete w->context;
            break;
        }
        w->surface = new QOffscreenSurface;
        w->surface->setFormat(made_by_threads ? share->format() : w->context->format());
        w->surface->create();
        w->group = share->shareGroup();
        w->busy = true;
        w->warm_width = width, w->warm_height = height, w->warm_samples = samples;
        Worker* raw = w.get();
        w->thread = QThread::create([raw] { raw->run(); });
        w->context->moveToThread(w->thread);
        w->thread->start();
        impl_->workers.push_back(std::move(w));
    }
}

void Frame_Workers::warm_compositions() {
    if (impl_->samples == 0 || std::exchange(impl_->compositions_warm, true)) return;
    impl_->warm_compositions(impl_->samples);
}

Frame_Workers::~Frame_Workers() {
    // The framebuffer belongs to the view's context (the textures to the group).
    if (impl_->share != nullptr && QOpenGLContext::currentContext() == impl_->share) impl_->release();
    for (auto& w : impl_->workers) {
        {
            std::lock_guard<std::mutex> lock(w->mutex);
            w->quit = true;
        }
        w->wake.notify_all();
        w->thread->wait();
        delete w->thread;
        delete w->context;
        delete w->surface;
    }
}

int Frame_Workers::asked() const {
    return impl_->asked;
}

int Frame_Workers::samples() const {
    return impl_->samples;
}

int Frame_Workers::count() const {
    return static_cast<int>(impl_->workers.size());
}

bool Frame_Workers::ready() const {
    if (impl_->workers.empty()) return false;
    for (const auto& w : impl_->workers) {
        w->wait();
        if (!w->ok) return false;
    }
    return true;
}

namespace {

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool all_drew(const std::vector<char>& ok) {
    for (char k : ok)
        if (!k) return false;
    return true;
}

// The state a composition changes in the view's context, kept while it runs.
struct Kept_State {
    GLint draw_fbo = 0, read_fbo = 0, program = 0, active = 0;
    Kept_State() {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_fbo);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fbo);
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_SCISSOR_BIT |
                     GL_ENABLE_BIT | GL_POLYGON_BIT | GL_VIEWPORT_BIT | GL_TRANSFORM_BIT | GL_CURRENT_BIT |
                     GL_MULTISAMPLE_BIT);
    }
    ~Kept_State() {
        glUseProgram(static_cast<GLuint>(program));
        glActiveTexture(static_cast<GLenum>(active));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_fbo));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_fbo));
        glPopAttrib();
    }
    Kept_State(const Kept_State&) = delete;
    Kept_State& operator=(const Kept_State&) = delete;
};

} // namespace

bool Frame_Workers::start_faces(const Run_Frame& f) {
    auto& workers = impl_->workers;
    const std::size_t runs = f.faces.size();
    faces_ms = faces_compose_ms = lines_ms = lines_compose_ms = 0;
    if (!ready() || runs == 0 || runs > workers.size() || runs > 4) return false;
    if (f.samples != 0 && !impl_->programs()) return false;
    impl_->started = Clock::now();
    impl_->ok.assign(runs, 0);
    for (std::size_t r = 0; r < runs; ++r)
        workers[r]->post([this, &f, r] { impl_->ok[r] = impl_->workers[r]->draw_faces(f, r); });
    if (f.samples != 0) return true;
    // Without samples, what the view's framebuffer holds under the runs (the background and a
    // cleared depth; its stencil is kept as it is), read while the workers draw.
    impl_->read_view_under_runs(f);
    return true;
}

// Waits for the stage's runs, keeping each one's own time and the stage's; whether all drew.
bool Frame_Workers::wait_for_runs(std::size_t runs, double* run_ms, double& stage_ms) {
    auto& workers = impl_->workers;
    for (std::size_t r = 0; r < runs; ++r) {
        workers[r]->wait();
        run_ms[r] = workers[r]->run_ms;
    }
    stage_ms = ms_since(impl_->started);
    return all_drew(impl_->ok);
}

bool Frame_Workers::finish_faces(const Run_Frame& f, bool keep) {
    impl_->faces_pending = false;
    auto& workers = impl_->workers;
    const std::size_t runs = f.faces.size();
    if (!wait_for_runs(runs, faces_run_ms, faces_ms)) return false;
    const auto composing = Clock::now();
    if (f.samples != 0) {
        {
            const Kept_State kept;
            impl_->compose(f, static_cast<unsigned>(kept.draw_fbo), impl_->faces_program, GL_LESS);
        }
        reach_box(f, faces_reach);
        faces_compose_ms = ms_since(composing);
        return true;
    }
    const std::size_t n = impl_->held_pixels();
    if (!impl_->runs_hold_the_same(runs)) return false;
    auto& colour = impl_->colour;
    auto& depth = impl_->depth;
    auto& main_depth = impl_->main_depth;
    // Faces: the least depth among the runs that wrote a pixel, the earlier run on equal depths,
    // where it is less than the view's own.
    for (std::size_t i = 0; i < n; ++i) {
        uint32_t best = main_depth[i] | 0xFFu;
        const uint8_t* from = nullptr;
        for (std::size_t r = 0; r < runs; ++r) {
            const uint32_t d = workers[r]->depths[i];
            if ((d & 0xFFu) == 0) continue;
            if ((d >> 8) < (best >> 8)) {
                best = d;
                from = &workers[r]->pixels[i * 4];
            }
        }
        if (from) std::memcpy(&colour[i * 4], from, 4);
        depth[i] = ((from ? best : main_depth[i]) & ~0xFFu) | (main_depth[i] & 0xFFu);
    }
    if (keep) {
        impl_->faces_pending = true;
        impl_->pending_width = f.width, impl_->pending_height = f.height;
        faces_compose_ms = ms_since(composing);
        return true;
    }
    const bool put = impl_->put_into_view(f);
    faces_compose_ms = ms_since(composing);
    return put;
}

bool Frame_Workers::start_lines(const Run_Frame& f, bool view_changed) {
    auto& workers = impl_->workers;
    const std::size_t runs = f.lines.size();
    lines_ms = lines_compose_ms = 0;
    if (!ready() || runs == 0 || runs > workers.size() || runs > 4) return false;
    impl_->started = Clock::now();
    impl_->ok.assign(runs, 0);
    if (f.samples != 0) {
        if (!impl_->view_depth_for_lines(f)) return false;
        for (std::size_t r = 0; r < runs; ++r)
            workers[r]->post(
                [this, &f, r] { impl_->ok[r] = impl_->workers[r]->draw_lines(f, r, impl_->lines_depth); });
        return true;
    }
    const std::size_t n = std::size_t(f.width) * f.height;
    auto& colour = impl_->colour;
    auto& depth = impl_->depth;
    auto& lines_depth = impl_->lines_depth;
    // The view's picture as the lines find it: as the faces left it, unless drawn over since.
    if (view_changed || impl_->held_pixels() != n || colour.size() != n * 4 || depth.size() != n) {
        put_pending_faces();
        const int whole[4] = {0, 0, f.width, f.height};
        std::copy(whole, whole + 4, impl_->held);
        colour.resize(n * 4);
        depth.resize(n);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, f.width, f.height, GL_RGBA, GL_UNSIGNED_BYTE, colour.data());
        glReadPixels(0, 0, f.width, f.height, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, depth.data());
    }
    lines_depth.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        lines_depth[i] = depth[i] & ~0xFFu;
    for (std::size_t r = 0; r < runs; ++r)
        workers[r]->post(
            [this, &f, r] { impl_->ok[r] = impl_->workers[r]->draw_lines(f, r, impl_->lines_depth); });
    return true;
}

bool Frame_Workers::finish_lines(const Run_Frame& f) {
    auto& workers = impl_->workers;
    const std::size_t runs = f.lines.size();
    if (!wait_for_runs(runs, lines_run_ms, lines_ms)) return false;
    const auto composing = Clock::now();
    if (f.samples != 0) {
        {
            const Kept_State kept;
            impl_->compose(f, static_cast<unsigned>(kept.draw_fbo), impl_->lines_program, GL_LEQUAL);
        }
        reach_box(f, lines_reach);
        lines_compose_ms = ms_since(composing);
        return true;
    }
    const std::size_t n = impl_->held_pixels();
    if (!impl_->runs_hold_the_same(runs)) return false;
    auto& colour = impl_->colour;
    auto& depth = impl_->depth;
    // Lines: the least depth among the runs that wrote a pixel, the later run on equal depths,
    // where it is not more than the view's own.
    for (std::size_t i = 0; i < n; ++i) {
        uint32_t best = depth[i];
        const uint8_t* from = nullptr;
        for (std::size_t r = 0; r < runs; ++r) {
            const uint32_t d = workers[r]->depths[i];
            if ((d & 0xFFu) == 0) continue;
            if ((d >> 8) <= (best >> 8)) {
                best = d;
                from = &workers[r]->pixels[i * 4];
            }
        }
        if (from) {
            std::memcpy(&colour[i * 4], from, 4);
            depth[i] = (best & ~0xFFu) | (depth[i] & 0xFFu);
        }
    }
    impl_->faces_pending = false;
    const bool put = impl_->put_into_view(f);
    // The lines' picture is the view's now: a later stage reads it again.
    colour.clear();
    depth.clear();
    lines_compose_ms = ms_since(composing);
    return put;
}

bool Frame_Workers::start_faces_and_lines(const Run_Frame& f) {
    auto& workers = impl_->workers;
    const std::size_t runs = f.faces.size();
    faces_ms = faces_compose_ms = lines_ms = lines_compose_ms = 0;
    if (f.lines.size() != runs) return false;
    if (!ready() || runs == 0 || runs > workers.size() || runs > 4) return false;
    if (f.samples != 0 && !impl_->programs()) return false;
    impl_->started = Clock::now();
    impl_->ok.assign(runs, 0);
    for (std::size_t r = 0; r < runs; ++r)
        workers[r]->post([this, &f, r] { impl_->ok[r] = impl_->workers[r]->draw_faces_and_lines(f, r); });
    // What the view's framebuffer holds under the runs, read while the workers draw.
    if (f.samples == 0) impl_->read_view_under_runs(f);
    return true;
}

// A run's pixel marked 1 holds its nearest face, marked 2 its nearest line where that is not
// behind the run's own faces (a line behind them is behind the frame's nearest face too). The
// nearest face of the frame is then the nearest among the runs' pixels marked 1 unless a run's
// line covers it, and such a line, being nearer, wins over it in any case: so per pixel the
// nearest marked line (the later run on equal depths) where it is not behind the nearest marked
// face (the earlier run on equal depths) or the view's own depth, else that face, is the picture
// the two stages leave.
//
// With samples the same holds sample by sample: the faces' samples of the runs are put together as
// in the faces' stage, then their lines' samples over them as in the lines' stage, each over the
// pixels its draws can reach.
bool Frame_Workers::finish_faces_and_lines(const Run_Frame& f) {
    impl_->faces_pending = false;
    auto& workers = impl_->workers;
    const std::size_t runs = f.faces.size();
    if (!wait_for_runs(runs, faces_run_ms, faces_ms)) return false;
    const auto composing = Clock::now();
    if (f.samples != 0) {
        {
            const Kept_State kept;
            const auto into = static_cast<unsigned>(kept.draw_fbo);
            impl_->compose(f, into, impl_->faces_program, GL_LESS);
            impl_->compose(f, into, impl_->lines_program, GL_LEQUAL, f.lines_reach, true);
        }
        reach_box(f, faces_reach);
        box_of_reach(f, f.lines_reach, lines_reach);
        faces_compose_ms = ms_since(composing);
        return true;
    }
    const std::size_t n = impl_->held_pixels();
    if (!impl_->runs_hold_the_same(runs)) return false;
    // The pixels in parts, one on each worker's thread and the last on this one.
    const std::size_t parts = runs + 1;
    for (std::size_t r = 0; r < runs; ++r)
        workers[r]->post(
            [this, &f, r, n, parts] { impl_->compose_both(f, n * r / parts, n * (r + 1) / parts); });
    impl_->compose_both(f, n * runs / parts, n);
    for (std::size_t r = 0; r < runs; ++r)
        workers[r]->wait();
    const bool put = impl_->put_into_view(f);
    std::copy(impl_->held, impl_->held + 4, faces_reach);
    std::copy(impl_->held, impl_->held + 4, lines_reach);
    impl_->colour.clear();
    impl_->depth.clear();
    faces_compose_ms = ms_since(composing);
    return put;
}

void Frame_Workers::Impl::compose_both(const Run_Frame& f, std::size_t begin, std::size_t end) {
    const std::size_t runs = f.faces.size();
    for (std::size_t i = begin; i < end; ++i) {
        uint32_t face = main_depth[i], line = 0;
        const uint8_t *face_from = nullptr, *line_from = nullptr;
        for (std::size_t r = 0; r < runs; ++r) {
            const uint32_t d = workers[r]->depths[i];
            const uint32_t mark = d & 0xFFu;
            if (mark == 1) {
                if ((d >> 8) < (face >> 8)) {
                    face = d;
                    face_from = &workers[r]->pixels[i * 4];
                }
            } else if (mark == 2 && (line_from == nullptr || (d >> 8) <= (line >> 8))) {
                line = d;
                line_from = &workers[r]->pixels[i * 4];
            }
        }
        const uint8_t* from = face_from;
        uint32_t best = face;
        if (line_from != nullptr && (line >> 8) <= (face >> 8)) from = line_from, best = line;
        if (from) std::memcpy(&colour[i * 4], from, 4);
        depth[i] = ((from ? best : main_depth[i]) & ~0xFFu) | (main_depth[i] & 0xFFu);
    }
}

bool Frame_Workers::put_pending_faces() {
    if (!impl_->faces_pending) return true;
    impl_->faces_pending = false;
    Run_Frame f;
    f.width = impl_->pending_width, f.height = impl_->pending_height;
    return impl_->put_into_view(f);
}

void Frame_Workers::drop_pending_faces() {
    impl_->faces_pending = false;
}

// Into the view's framebuffer, copied from textures holding the composed colour and depth (with
// the stencil it had).
void Frame_Workers::Impl::read_view_under_runs(const Run_Frame& f) {
    reach_box(f, held);
    const std::size_t n = held_pixels();
    colour.resize(n * 4);
    depth.resize(n);
    main_depth.resize(n);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(held[0], held[1], held[2], held[3], GL_RGBA, GL_UNSIGNED_BYTE, colour.data());
    glReadPixels(held[0], held[1], held[2], held[3], GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                 main_depth.data());
}

bool Frame_Workers::Impl::put_into_view(const Run_Frame& f) {
    if (fbo == 0 || width != f.width || height != f.height) {
        release();
        colour_texture = ::OpenGL::colour_texture(f.width, f.height);
        depth_texture = depth_stencil_texture(f.width, f.height);
        width = f.width, height = f.height;
        GLint bound = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_texture, 0);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, depth_texture,
                               0);
        const bool complete = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(bound));
        if (!complete) {
            release();
            return false;
        }
    }
    GLint read_bound = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_bound);
    // Only the pixels held: the view keeps its own elsewhere, which is what they would copy there.
    const int* box = held;
    if (held_pixels() == 0 || box[0] + box[2] > f.width || box[1] + box[3] > f.height ||
        colour.size() != held_pixels() * 4 || depth.size() != held_pixels())
        return false;
    write_texture_part(colour_texture, box, GL_RGBA, GL_UNSIGNED_BYTE, colour.data());
    write_texture_part(depth_texture, box, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, depth.data());
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_SCISSOR_BIT);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glBlitFramebuffer(box[0], box[1], box[0] + box[2], box[1] + box[3], box[0], box[1], box[0] + box[2],
                      box[1] + box[3], GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_bound));
    glPopAttrib();
    return true;
}

namespace {

void set_samplers(unsigned program, int runs, bool runs_hold_faces) {
    glUseProgram(program);
    for (int r = 0; r < 4; ++r) {
        const std::string i = std::to_string(r);
        glUniform1i(glGetUniformLocation(program, ("run_colours[" + i + "]").c_str()), r);
        glUniform1i(glGetUniformLocation(program, ("run_depths[" + i + "]").c_str()), 4 + r);
    }
    glUniform1i(glGetUniformLocation(program, "runs"), runs);
    const GLint holding = glGetUniformLocation(program, "runs_hold_faces");
    if (holding >= 0) glUniform1i(holding, runs_hold_faces ? 1 : 0);
    glUniform1f(glGetUniformLocation(program, "depth_step"), static_cast<float>(1.0 / 16777215.0));
}

void bind_multisample(int unit, GLuint texture) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, texture);
}

void full_view_quad() {
    glBegin(GL_QUADS);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
}

} // namespace

// One program over the whole view, sample by sample, reading the runs' multisampled colour and
// depth; what it writes goes into `into` (the view's framebuffer).
void Frame_Workers::Impl::compose(const Run_Frame& f, unsigned into, unsigned program, GLenum depth_test,
                                  const int* reach, bool runs_hold_faces) {
    GLuint colours[4] = {}, depths[4] = {};
    for (std::size_t r = 0; r < 4 && r < workers.size(); ++r)
        colours[r] = workers[r]->colour, depths[r] = workers[r]->depth;
    compose_from(f, into, program, depth_test, colours, depths, reach, runs_hold_faces);
}

void Frame_Workers::Impl::compose_from(const Run_Frame& f, unsigned into, unsigned program, GLenum depth_test,
                                       const GLuint* colours, const GLuint* depths, const int* reach,
                                       bool runs_hold_faces) {
    const std::size_t runs = f.faces.empty() ? f.lines.size() : f.faces.size();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, into);
    glViewport(0, 0, f.width, f.height);
    // Outside the pixels the runs can reach every sample would be left as it is.
    int box[4];
    if (reach != nullptr)
        box_of_reach(f, reach, box);
    else
        reach_box(f, box);
    glEnable(GL_SCISSOR_TEST);
    glScissor(box[0], box[1], box[2], box[3]);
    glDisable(GL_BLEND);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_MULTISAMPLE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(depth_test);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    set_samplers(program, static_cast<int>(runs), runs_hold_faces);
    for (std::size_t r = 0; r < 4; ++r) {
        bind_multisample(static_cast<int>(r), r < runs ? colours[r] : 0);
        bind_multisample(static_cast<int>(4 + r), r < runs ? depths[r] : 0);
    }
    full_view_quad();
    for (int unit = 0; unit < 8; ++unit)
        bind_multisample(unit, 0);
}

// With samples, while the workers start: the compositions' programs made and drawn once into a
// small framebuffer of the view's formats and samples, from runs' textures of the workers'
// formats, so that the driver compiles their code for that drawing here and not in the first
// frame they put together.
void Frame_Workers::Impl::warm_compositions(int samples) {
    const std::size_t runs = std::min<std::size_t>(workers.size(), 4);
    if (runs == 0 || !programs()) return;
    constexpr int side = 8;
    const Kept_State kept;
    GLuint buffers[2] = {0, 0}, framebuffer = 0, colours[4] = {}, depths[4] = {};
    glGenRenderbuffers(2, buffers);
    const GLenum formats[2] = {GL_RGBA8, GL_DEPTH24_STENCIL8};
    for (int k = 0; k < 2; ++k) {
        glBindRenderbuffer(GL_RENDERBUFFER, buffers[k]);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, formats[k], side, side);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
    for (std::size_t r = 0; r < runs; ++r) {
        colours[r] = multisample_texture(GL_RGBA8, samples, side, side);
        depths[r] = multisample_texture(GL_DEPTH24_STENCIL8, samples, side, side);
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        Run_Frame f;
        f.width = f.height = side;
        f.samples = samples;
        f.lines.resize(runs);
        compose_from(f, framebuffer, faces_program, GL_LESS, colours, depths);
        compose_from(f, framebuffer, lines_program, GL_LEQUAL, colours, depths);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(2, buffers);
    for (std::size_t r = 0; r < runs; ++r) {
        glDeleteTextures(1, &colours[r]);
        glDeleteTextures(1, &depths[r]);
    }
}

bool Frame_Workers::Impl::programs() {
    if (!programs_tried) {
        programs_tried = true;
        faces_program = link_program(compose_vertex, std::string(compose_common) + compose_faces_main);
        lines_program = link_program(compose_vertex, std::string(compose_common) + compose_lines_main);
    }
    return faces_program != 0 && lines_program != 0;
}

// With samples: the view's depth as the lines find it (the faces', and whatever was drawn since),
// sample by sample, in a texture the workers copy from.
bool Frame_Workers::Impl::view_depth_for_lines(const Run_Frame& f) {
    if (!programs()) return false;
    const Kept_State kept;
    if (faces_fbo == 0 || width != f.width || height != f.height || faces_samples != f.samples) {
        release_samples();
        faces_depth = multisample_texture(GL_DEPTH24_STENCIL8, f.samples, f.width, f.height);
        glGenFramebuffers(1, &faces_fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, faces_fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D_MULTISAMPLE,
                               faces_depth, 0);
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
        faces_samples = f.samples;
        width = f.width, height = f.height;
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            release_samples();
            return false;
        }
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(kept.draw_fbo));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, faces_fbo);
    glDisable(GL_SCISSOR_TEST);
    // Only where the lines' runs can draw (they copy no more of it).
    int box[4];
    reach_box(f, box);
    glBlitFramebuffer(box[0], box[1], box[0] + box[2], box[1] + box[3], box[0], box[1], box[0] + box[2],
                      box[1] + box[3], GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, GL_NEAREST);
    glFinish();
    const_cast<Run_Frame&>(f).composed_depth = faces_depth;
    return true;
}

} // namespace OpenGL
