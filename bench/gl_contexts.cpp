// gl_contexts: whether the software driver's set-up of primitives runs beside itself when several GL
// contexts draw on several threads, each into a framebuffer of its own of 1600 x 1000 with depth.
// Without a window (EGL's surfaceless platform), so no X server is needed.
//
// The work is the full frame of the 4-million-triangle model in the driver's terms: 150 draws of
// 26,896 small triangles (half a pixel across, a normal each, lit by the view's lean program) and,
// with --lines, as many segments; split evenly among 1, 2, 4 ... up to --contexts N (4) contexts,
// each on a thread of its own, three turns of each count. Per count one line:
// contexts=N source=lists|buffers shared=0|1 samples=N draw_ms=T read_ms=T compose_ms=T write_ms=T
// draw: from the threads' start to the last glFinish (and the read below); with --compose (no samples:
// a multisampled framebuffer is not read back as it stands) the pieces of a composition
// of the contexts' pictures on the CPU: read (the slowest context's glReadPixels of its colour and
// depth), compose (per pixel the least depth wins, equal depths to the earlier context, on four
// threads) and write (the composed colour and depth drawn into a further context's framebuffer).
// --buffers draws from buffer objects (glDrawArrays) instead of display lists; --shared puts all
// contexts in one share group whose lists or buffers one context compiled, instead of each context
// compiling its own in a group of its own; --own-lists with --shared has each context compile its
// own lists in the one share group; --samples N gives the framebuffers N samples a pixel.
// --check (no samples) draws instead a check of the composition with the draws moved apart so that
// they overlap and tie in depth (faces under GL_LESS, then lines under GL_LEQUAL): the one context's
// picture against 2, 4 ... runs of the draw order composed, each run's faces from a cleared depth,
// then each run's lines over the composed depth marking (stencil) the pixels they wrote:
// check covered_pixels=N lists_against_buffers_colour_differ=N depth_differ=N
// check contexts=N colour_differ=N depth_differ=N faces_ms=T lines_ms=T
#include <EGL/egl.h>
#include <EGL/eglext.h>
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int width = 1600, height = 1000, pixels = width * height;
constexpr int side = 164;        // 164 x 164 = 26,896 triangles a draw
constexpr int total_draws = 150; // 150 x 26,896 = 4.0 M triangles

struct Options {
    int contexts = 4;
    int samples = 0;
    bool lines = false, buffers = false, shared = false, own_lists = false, compose = false, check = false;
};

const char* vertex_source = "#version 110\n"
                            "float face_light() {\n"
                            "  vec3 l = vec3(0.1, 0.25, 1.0) / 1.0725;\n"
                            "  vec3 n = normalize(gl_NormalMatrix * gl_Normal);\n"
                            "  return abs(dot(n, l)) * 0.8 + 0.4;\n"
                            "}\n"
                            "void main() { vec4 c = gl_Color; c.rgb *= face_light(); gl_FrontColor = c; "
                            "gl_Position = ftransform(); }\n";
const char* fragment_source = "#version 110\nvoid main() { gl_FragColor = gl_Color; }\n";

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Geometry {
    GLuint triangle_list = 0, line_list = 0, triangle_buffer = 0, line_buffer = 0;
    GLsizei triangle_corners = 0, line_ends = 0;
};

// Compiles the triangles (and segments) into lists and into buffer objects of the current context.
Geometry make_geometry(bool lines) {
    Geometry g;
    std::vector<float> triangles, segments;
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            const float x = -0.9f + 1.8f * i / side, y = -0.9f + 1.8f * j / side, d = 1.0f / width;
            const float corners[3][2] = {{x, y}, {x + d, y}, {x, y + d}};
            for (const auto& c : corners)
                triangles.insert(triangles.end(), {c[0], c[1], 0.1f, 0.0f, 0.3f, 1.0f});
            segments.insert(segments.end(), {x, y, 0.1f, x + d, y + d, 0.1f});
        }
    g.triangle_list = glGenLists(1);
    glNewList(g.triangle_list, GL_COMPILE);
    glBegin(GL_TRIANGLES);
    for (std::size_t k = 0; k < triangles.size(); k += 6) {
        glNormal3f(triangles[k + 3], triangles[k + 4], triangles[k + 5]);
        glVertex3f(triangles[k], triangles[k + 1], triangles[k + 2]);
    }
    glEnd();
    glEndList();
    glGenBuffers(1, &g.triangle_buffer);
    glBindBuffer(GL_ARRAY_BUFFER, g.triangle_buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(triangles.size() * sizeof(float)), triangles.data(),
                 GL_STATIC_DRAW);
    g.triangle_corners = static_cast<GLsizei>(triangles.size() / 6);
    if (lines) {
        g.line_list = glGenLists(1);
        glNewList(g.line_list, GL_COMPILE);
        glBegin(GL_LINES);
        for (std::size_t k = 0; k < segments.size(); k += 3)
            glVertex3f(segments[k], segments[k + 1], segments[k + 2]);
        glEnd();
        glEndList();
        glGenBuffers(1, &g.line_buffer);
        glBindBuffer(GL_ARRAY_BUFFER, g.line_buffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(segments.size() * sizeof(float)),
                     segments.data(), GL_STATIC_DRAW);
        g.line_ends = static_cast<GLsizei>(segments.size() / 3);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return g;
}

class Context {
public:
    Context(EGLDisplay display, EGLConfig config, EGLContext share, int samples) : display_(display) {
        context_ = eglCreateContext(display, config, share, nullptr);
        if (context_ == EGL_NO_CONTEXT) return;
        make_current();
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        GLuint buffers[2];
        glGenRenderbuffers(2, buffers);
        glBindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
        glBindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
        complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glViewport(0, 0, width, height);
        const GLuint vertex = glCreateShader(GL_VERTEX_SHADER), fragment = glCreateShader(GL_FRAGMENT_SHADER);
        glShaderSource(vertex, 1, &vertex_source, nullptr);
        glCompileShader(vertex);
        glShaderSource(fragment, 1, &fragment_source, nullptr);
        glCompileShader(fragment);
        program_ = glCreateProgram();
        glAttachShader(program_, vertex);
        glAttachShader(program_, fragment);
        glLinkProgram(program_);
        glEnable(GL_DEPTH_TEST);
        release();
    }
    ~Context() {
        if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
    }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    bool ready() const { return context_ != EGL_NO_CONTEXT && complete_; }
    EGLContext handle() const { return context_; }
    void make_current() const { eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_); }
    void release() const { eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }

    Geometry geometry;
    std::vector<unsigned> colour, depth;
    double read_ms = 0;

    // The faces (and lines) of the draws first to first + count - 1. Varied, each draw is moved by
    // its own part of a pixel across and to one of five depths, in a colour of its own, so that the
    // draws overlap and tie in depth (a check of the composition); otherwise all lie on one another.
    void draw_faces(int first, int count, bool buffers, bool varied) const {
        if (buffers) {
            glEnableClientState(GL_VERTEX_ARRAY);
            glEnableClientState(GL_NORMAL_ARRAY);
            glBindBuffer(GL_ARRAY_BUFFER, geometry.triangle_buffer);
            glVertexPointer(3, GL_FLOAT, 6 * sizeof(float), nullptr);
            glNormalPointer(GL_FLOAT, 6 * sizeof(float), reinterpret_cast<const void*>(3 * sizeof(float)));
        }
        for (int k = first; k < first + count; ++k) {
            place(k, varied);
            if (varied)
                glColor3ub(static_cast<GLubyte>(k), static_cast<GLubyte>(255 - k),
                           static_cast<GLubyte>(k * 37));
            else
                glColor3f(0.5f, 0.6f, 0.7f);
            if (buffers)
                glDrawArrays(GL_TRIANGLES, 0, geometry.triangle_corners);
            else
                glCallList(geometry.triangle_list);
        }
        if (buffers) {
            glDisableClientState(GL_NORMAL_ARRAY);
            glDisableClientState(GL_VERTEX_ARRAY);
            glBindBuffer(GL_ARRAY_BUFFER, 0);
        }
        glLoadIdentity();
    }
    void draw_lines(int first, int count, bool buffers, bool varied) const {
        if (geometry.line_list == 0) return;
        if (buffers) {
            glEnableClientState(GL_VERTEX_ARRAY);
            glBindBuffer(GL_ARRAY_BUFFER, geometry.line_buffer);
            glVertexPointer(3, GL_FLOAT, 3 * sizeof(float), nullptr);
        }
        // The lit program reads the current normal: the same whichever source drew the faces before
        // (a list leaves its last normal current, drawing from a normal array leaves it undefined).
        glNormal3f(0.0f, 0.3f, 1.0f);
        for (int k = first; k < first + count; ++k) {
            place(k, varied);
            if (varied)
                glColor3ub(static_cast<GLubyte>(255 - k), static_cast<GLubyte>(k * 53),
                           static_cast<GLubyte>(k));
            if (buffers)
                glDrawArrays(GL_LINES, 0, geometry.line_ends);
            else
                glCallList(geometry.line_list);
        }
        if (buffers) {
            glDisableClientState(GL_VERTEX_ARRAY);
            glBindBuffer(GL_ARRAY_BUFFER, 0);
        }
        glLoadIdentity();
    }

    void draw(int draws, bool buffers, bool read_back) {
        make_current();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUseProgram(program_);
        draw_faces(0, draws, buffers, false);
        draw_lines(0, draws, buffers, false);
        glFinish();
        read_ms = 0;
        if (read_back) {
            const auto start = std::chrono::steady_clock::now();
            read();
            read_ms = ms_since(start);
        }
        release();
    }

    // The one context's frame of the check: faces under GL_LESS, then lines under GL_LEQUAL.
    void draw_whole(bool buffers, bool lines) {
        make_current();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glUseProgram(program_);
        draw_faces(0, total_draws, buffers, true);
        if (lines) {
            glDepthFunc(GL_LEQUAL);
            draw_lines(0, total_draws, buffers, true);
            glDepthFunc(GL_LESS);
        }
        read();
        release();
    }
    // A run's faces from a cleared depth.
    void draw_run_faces(int first, int count, bool buffers) {
        make_current();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glUseProgram(program_);
        draw_faces(first, count, buffers, true);
        read();
        release();
    }
    // A run's lines over the composed depth (stencil 0), marking with stencil 1 the pixels they write.
    void draw_run_lines(int first, int count, bool buffers, const std::vector<unsigned>& depth_stencil) {
        make_current();
        glUseProgram(0);
        glDepthFunc(GL_ALWAYS);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glWindowPos2i(0, 0);
        glDrawPixels(width, height, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, depth_stencil.data());
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glUseProgram(program_);
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_ALWAYS, 1, 0xFF);
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        glDepthFunc(GL_LEQUAL);
        draw_lines(first, count, buffers, true);
        glDepthFunc(GL_LESS);
        glDisable(GL_STENCIL_TEST);
        read();
        release();
    }

private:
    // Colour and packed depth (24 bits) and stencil (8) as they stand.
    void read() {
        glFinish();
        colour.resize(pixels);
        depth.resize(pixels);
        glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, colour.data());
        glReadPixels(0, 0, width, height, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, depth.data());
    }
    static void place(int k, bool varied) {
        glLoadIdentity();
        if (varied) glTranslatef(0.37f * (k % 11) / width, 0.29f * (k % 7) / height, 0.05f * (k % 5));
    }

    EGLDisplay display_;
    EGLContext context_ = EGL_NO_CONTEXT;
    GLuint framebuffer_ = 0, program_ = 0;
    bool complete_ = false;
};

// Per pixel the least depth wins; equal depths go to the earlier context (the first fragment drawn
// keeps an equal-depth pixel under GL_LESS). Four threads, a quarter of the pixels each.
void compose(const std::vector<Context*>& parts, std::vector<unsigned>& colour,
             std::vector<unsigned>& depth) {
    colour.resize(pixels);
    depth.resize(pixels);
    constexpr int quarters = 4;
    std::vector<std::jthread> threads;
    for (int q = 0; q < quarters; ++q)
        threads.emplace_back([&, q] {
            for (int p = q * pixels / quarters; p < (q + 1) * pixels / quarters; ++p) {
                unsigned d = parts[0]->depth[p], c = parts[0]->colour[p];
                for (std::size_t i = 1; i < parts.size(); ++i)
                    if (parts[i]->depth[p] < d) {
                        d = parts[i]->depth[p];
                        c = parts[i]->colour[p];
                    }
                depth[p] = d;
                colour[p] = c;
            }
        });
}

// The composed picture and depth drawn into the framebuffer of the context that finishes the frame.
void write_composed(const Context& target, const std::vector<unsigned>& colour,
                    const std::vector<unsigned>& depth) {
    target.make_current();
    glDisable(GL_DEPTH_TEST);
    glWindowPos2i(0, 0);
    glDrawPixels(width, height, GL_BGRA, GL_UNSIGNED_BYTE, colour.data());
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDrawPixels(width, height, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, depth.data());
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthFunc(GL_LESS);
    glFinish();
    target.release();
}

// Over the composed faces, per pixel the least depth among the runs' marked pixels wins, equal
// depths going to the later run (the last fragment drawn takes an equal-depth pixel under
// GL_LEQUAL); a marked pixel's depth is never above the faces' (its lines passed against them).
void compose_lines(const std::vector<Context*>& parts, std::vector<unsigned>& colour,
                   std::vector<unsigned>& depth) {
    constexpr int quarters = 4;
    std::vector<std::jthread> threads;
    for (int q = 0; q < quarters; ++q)
        threads.emplace_back([&, q] {
            for (int p = q * pixels / quarters; p < (q + 1) * pixels / quarters; ++p) {
                unsigned d = depth[p] >> 8, c = colour[p];
                bool marked = false;
                for (const Context* part : parts) {
                    const unsigned packed = part->depth[p];
                    if ((packed & 0xFF) == 0 || (packed >> 8) > d) continue;
                    d = packed >> 8;
                    c = part->colour[p];
                    marked = true;
                }
                if (marked) {
                    depth[p] = d << 8;
                    colour[p] = c;
                }
            }
        });
}

int differing(const std::vector<unsigned>& a, const std::vector<unsigned>& b) {
    int n = 0;
    for (int p = 0; p < pixels; ++p)
        n += a[p] != b[p];
    return n;
}

// The check: the runs' pictures composed against the one context's picture of all draws, pixel by
// pixel in colour and depth; and the buffer objects' picture against the lists'.
int check(Options& options, Context& whole, std::vector<std::unique_ptr<Context>>& contexts) {
    whole.draw_whole(options.buffers, options.lines);
    const std::vector<unsigned> colour_one = whole.colour, depth_one = whole.depth;
    whole.draw_whole(!options.buffers, options.lines);
    int covered = 0;
    for (unsigned d : depth_one)
        covered += (d >> 8) != 0xFFFFFF;
    std::printf("check covered_pixels=%d lists_against_buffers_colour_differ=%d depth_differ=%d\n", covered,
                differing(colour_one, whole.colour), differing(depth_one, whole.depth));
    for (int n = 2; n <= options.contexts; n *= 2) {
        std::vector<Context*> parts;
        std::vector<int> first(n), count(n);
        for (int i = 0, at = 0; i < n; ++i) {
            first[i] = at;
            count[i] = total_draws / n + (i < total_draws % n ? 1 : 0);
            at += count[i];
            parts.push_back(contexts[i].get());
        }
        const auto start = std::chrono::steady_clock::now();
        {
            std::vector<std::jthread> threads;
            for (int i = 0; i < n; ++i)
                threads.emplace_back(
                    [&, i] { contexts[i]->draw_run_faces(first[i], count[i], options.buffers); });
        }
        const double faces_ms = ms_since(start);
        std::vector<unsigned> colour, depth;
        compose(parts, colour, depth);
        const int faces_colour_differ = options.lines ? -1 : differing(colour, colour_one);
        const auto lines_start = std::chrono::steady_clock::now();
        if (options.lines) {
            {
                std::vector<std::jthread> threads;
                for (int i = 0; i < n; ++i)
                    threads.emplace_back(
                        [&, i] { contexts[i]->draw_run_lines(first[i], count[i], options.buffers, depth); });
            }
            compose_lines(parts, colour, depth);
        }
        const double lines_ms = ms_since(lines_start);
        std::printf("check contexts=%d colour_differ=%d depth_differ=%d faces_ms=%.1f lines_ms=%.1f\n", n,
                    options.lines ? differing(colour, colour_one) : faces_colour_differ,
                    differing(depth, depth_one), faces_ms, lines_ms);
    }
    return 0;
}

bool read_options(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--contexts") == 0 && i + 1 < argc) {
            options.contexts = std::atoi(argv[++i]);
            if (options.contexts < 1 || options.contexts > 64) return false;
        } else if (std::strcmp(a, "--samples") == 0 && i + 1 < argc) {
            options.samples = std::atoi(argv[++i]);
            if (options.samples < 0 || options.samples > 16) return false;
        } else if (std::strcmp(a, "--lines") == 0) {
            options.lines = true;
        } else if (std::strcmp(a, "--buffers") == 0) {
            options.buffers = true;
        } else if (std::strcmp(a, "--shared") == 0) {
            options.shared = true;
        } else if (std::strcmp(a, "--own-lists") == 0) {
            options.own_lists = true;
        } else if (std::strcmp(a, "--compose") == 0) {
            options.compose = true;
        } else if (std::strcmp(a, "--check") == 0) {
            options.check = true;
        } else {
            return false;
        }
    }
    return !((options.compose || options.check) && options.samples > 0);
}

} // namespace

// Three turns of the draws split among 1, 2, 4 ... contexts, a line each.
void time_turns(const Options& options, Context& finishing, std::vector<std::unique_ptr<Context>>& contexts) {
    std::vector<unsigned> colour, depth;
    for (int turn = 0; turn < 3; ++turn)
        for (int n = 1; n <= options.contexts; n *= 2) {
            const auto start = std::chrono::steady_clock::now();
            {
                std::vector<std::jthread> threads;
                for (int i = 0; i < n; ++i)
                    threads.emplace_back([&, i] {
                        // The draws split evenly, the first contexts taking one more where they do not
                        // divide.
                        const int draws = total_draws / n + (i < total_draws % n ? 1 : 0);
                        contexts[i]->draw(draws, options.buffers, options.compose);
                    });
            }
            const double draw_ms = ms_since(start);
            double read_ms = 0, compose_ms = 0, write_ms = 0;
            if (options.compose) {
                std::vector<Context*> parts;
                for (int i = 0; i < n; ++i) {
                    parts.push_back(contexts[i].get());
                    read_ms = std::max(read_ms, contexts[i]->read_ms);
                }
                const auto composing = std::chrono::steady_clock::now();
                compose(parts, colour, depth);
                compose_ms = ms_since(composing);
                const auto writing = std::chrono::steady_clock::now();
                write_composed(finishing, colour, depth);
                write_ms = ms_since(writing);
            }
            std::printf(
                "contexts=%d source=%s shared=%d samples=%d draw_ms=%.1f read_ms=%.1f compose_ms=%.1f "
                "write_ms=%.1f\n",
                n, options.buffers ? "buffers" : "lists", options.shared ? 1 : 0, options.samples, draw_ms,
                read_ms, compose_ms, write_ms);
            std::fflush(stdout);
        }
}

// The contexts made, their geometry compiled, then the check or the turns; every context is
// destroyed on the way out.
int run(EGLDisplay display, EGLConfig config, Options& options) {
    // With --shared the geometry is compiled once, by a context made first, and every other context
    // shares its group; the finishing context (the composition's target) shares nothing.
    Context holder(display, config, EGL_NO_CONTEXT, options.samples);
    Context finishing(display, config, EGL_NO_CONTEXT, options.samples);
    if (!holder.ready() || !finishing.ready()) {
        std::fprintf(stderr, "gl_contexts: no context with a complete framebuffer\n");
        return 1;
    }
    if (options.shared) {
        holder.make_current();
        holder.geometry = make_geometry(options.lines);
        glFinish();
        holder.release();
    }
    std::vector<std::unique_ptr<Context>> contexts;
    for (int i = 0; i < options.contexts; ++i) {
        contexts.push_back(std::make_unique<Context>(
            display, config, options.shared ? holder.handle() : EGL_NO_CONTEXT, options.samples));
        Context& c = *contexts.back();
        if (!c.ready()) {
            std::fprintf(stderr, "gl_contexts: no context with a complete framebuffer\n");
            return 1;
        }
        c.make_current();
        c.geometry = options.shared && !options.own_lists ? holder.geometry : make_geometry(options.lines);
        glFinish();
        c.release();
    }
    if (options.check) {
        finishing.make_current();
        finishing.geometry = make_geometry(options.lines);
        finishing.release();
        return check(options, finishing, contexts);
    }
    time_turns(options, finishing, contexts);
    return 0;
}

int main(int argc, char** argv) {
    Options options;
    if (!read_options(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: gl_contexts [--contexts N] [--lines] [--buffers] [--shared [--own-lists]] "
                     "[--samples N | --compose | --check]\n");
        return 2;
    }
    const auto platform_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display = platform_display != nullptr
                             ? platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                             : EGL_NO_DISPLAY;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr) ||
        !eglBindAPI(EGL_OPENGL_API)) {
        std::fprintf(stderr, "gl_contexts: no EGL display without a window\n");
        return 1;
    }
    const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    eglChooseConfig(display, attributes, &config, 1, &configs);
    if (configs == 0) config = nullptr; // EGL_KHR_no_config_context

    // The display is left to the process's end, as the program leaves its GL driver: terminating it
    // unloads the driver, which then loses a few of its own blocks (the sanitizer builds report them).
    return run(display, config, options);
}
