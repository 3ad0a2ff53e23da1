// render_frame FILE: loads a model, fits the view at 1280x1024 (run under Xvfb) and prints one line
// products=N lists=N first_frame_ms=T full_frame_ms=T orbit_frame_ms=T orbit_max_ms=T settled_frame_ms=T
// first: from the end of the load to the first complete frame (display lists compiled on the way);
// full: one more complete frame; orbit: the mean of 20 paints while the camera turns with the
// restart flag set (each paint draws as much as the restart budget allows), and the longest of them;
// settled: the complete frame after the orbit. A complete frame leaves its identification image
// (for picking and hovering) to the idle time after it: a second line gives the milliseconds to
// that image drawn as well, for the first and the settled frame (the picture and the image of a
// pick that comes at once):
// first_pick_ms=T settled_pick_ms=T first_click_ms=T settled_click_ms=T
// where the click figures are a pick at the view's centre posted right after the first and the
// settled frame: the milliseconds until it has read its pixel (the idle time's event that came
// before it included), what a click right after a frame waits for.
// With --size WxH the view has that size instead of 1280x1024; with --samples N its buffer has N
// samples a pixel (the main window draws with 8 while "Antialiasing" is on, 0 without the option);
// with --program-settings the model is loaded under the program's default settings, as the main
// window loads it (the fast edge detection lists a crease of a face set once from each face); with
// --lines-as-listed the product lines are drawn from their lists as they are also with samples;
// with --two-stages the workers draw the faces and the lines of a frame in two stages also where
// nothing draws between them (IfcRenderer::faces_with_lines off).
// A model with track elements (a railway's sleepers) has them all selected after the settled frame,
// and a third line gives the first complete frame after that and one more:
// selected=N selected_first_ms=T selected_frame_ms=T
// The opaque products and their lines of large complete frames are drawn by worker contexts as
// many as the processors give (IfcRenderer::frame_workers); with --workers N by N of them (0: by
// the view's context alone, -1: as without the option), and then a last line compares the
// picture of a complete frame they drew with the view context's own (pixels_differing=-1: sizes
// differ):
// workers=N frames_by_workers=N pixels_differing=N
// With --raw a second line gives the yardstick: the model's triangle count drawn as one list of
// small flat triangles called over and over, filling the view about as the fitted model does:
// raw_triangles=N raw_ms=T
// With --furniture in place of FILE it draws a generated model instead (furniture_model.h): 3,000
// furniture products placing 150 meshes, 4 million triangles in all, written to a temporary file
// that is removed once loaded.
// With --orbits N the orbit has N paints instead of 20 (a profile's longer sample of them; the mean
// is taken over all), and a line orbit_monotonic_s=S..E gives its start and end on the monotonic
// clock (for a profile's --time range).
// With --whole-lines the lists of each segment once are drawn whole (IfcRenderer::
// turned_away_lines_out off: the segments of closed meshes whose two faces turn away from the eye
// are otherwise left out), and with --picture OUT.png the settled frame's picture is written there;
// a line then gives line_draws_turning_away=N line_groups_turned_away=N line_ends_turned_away=N of M
// over the run (the view context's groups and ends only: the workers' draws are counted, not what they
// left out).
// The orbit's paints are drawn with one sample a pixel on the software driver (IfcRenderer::
// one_sample_while_moving); with --samples-while-moving with the view's samples, as the resting
// frames are; with --orbit-picture OUT.png the last orbit paint's picture is written there. A line
// orbit_visits=N orbit_complete=N of M gives the products the passes of an orbit paint visited on the mean
// (how much of the model a moving frame shows) and the paints that drew their frame whole. With --passes a
// line per frame (first, full, settled) gives the milliseconds of the product passes, each between two
// glFinish calls (which the frame figures then include): passes_FRAME opaque=T lines=T transparent=T
// identification=T other=T and, where worker contexts drew the frame, each run's own milliseconds on its
// worker's thread (its drawing and the driver's finish of it): runs_FRAME faces_0=T lines_0=T faces_1=T ...
// and the process's processor time over each of those frames (all its threads: the view's, the
// driver's rasterizers, the workers): cpu_FRAME ms=T.
// For measuring only (the pictures change): --lines-gl discard and --faces-gl discard draw the
// product lines' or the opaque faces' pass with GL_RASTERIZER_DISCARD on (the vertex work alone: the
// driver stops before it sets the primitives up); --faces-gl one-sample draws the faces' pass with
// GL_MULTISAMPLE off (set up and filled as in a view without samples, into the same buffers). The
// lines' pass has no such form here: it asks GL_MULTISAMPLE itself and, with it off, draws other
// lists (each segment both ways, none left out as turned away).
#include "../tools/model_view/view_loading.h"
#include "furniture_model.h"
#include "view_bench.h"

#include "core/ifc_config.h"
#include "model/product/ifc_product.h"
#include "platform/thread_heap.h"
#include "render/frame_workers.h"
#include "render/gl_display_lists.h"
#include "render/ifc_renderer.h"
#include "render/opengl_control.h"
#include "step/generated/ifc_entity_types.h"
#include "step/ifc_file.h"
#include "trees/ifc_tree.h"

#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include <GL/gl.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

// The system's monotonic clock in seconds, the clock `perf record -k CLOCK_MONOTONIC` stamps with.
double monotonic_seconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The triangles the opaque pass draws for all products, each mapped copy counted.
std::size_t model_triangles(IfcRenderer& renderer) {
    std::size_t n = 0;
    for (const Ifc_Product* p : renderer.drawable_products()) {
        for (const Render_Record& r : p->solid_records)
            n += r.draw_weight;
        for (const Item_Record& item : p->item_records)
            if (item.item_record != nullptr) n += item.item_record->draw_weight;
    }
    return n;
}

// One list of 2^16 triangles half a pixel across, spread over the view, with a normal each as
// the meshes' lists have; called until the model's count is reached, then one glFinish.
double raw_triangle_ms(IfcRenderer& renderer, std::size_t triangles) {
    renderer.control()->make_current();
    constexpr int side = 256, per_list = side * side;
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    glBegin(GL_TRIANGLES);
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            const float x = -0.9f + 1.8f * i / side, y = -0.9f + 1.8f * j / side,
                        d = 1.0f / 1280; // half a pixel: the fitted model's triangles are mostly smaller
            glNormal3f(0, 0, 1);
            glVertex3f(x, y, 0);
            glVertex3f(x + d, y, 0);
            glVertex3f(x, y + d, 0);
        }
    glEnd();
    glEndList();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    glColor3ub(128, 128, 128);
    glFinish();
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t done = 0; done < triangles; done += per_list)
        glCallList(list);
    glFinish();
    const double ms = ms_since(start);
    glDeleteLists(list, 1);
    return ms;
}

// Runs the event loop until the view's identification image is drawn; the milliseconds to a
// glFinish after it.
double idle_identification_ms(IfcRenderer& renderer) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 10000 && !renderer.identification_ready(); ++i)
        QApplication::processEvents();
    renderer.control()->make_current();
    glFinish();
    return ms_since(start);
}

// A pick at the view's centre posted now, behind what the frame posted; the milliseconds until it
// has read its pixel.
double click_ms(IfcRenderer& renderer) {
    const auto start = std::chrono::steady_clock::now();
    double answered = -1;
    const int x = renderer.control()->width() / 2, y = renderer.control()->height() / 2;
    QTimer::singleShot(0, renderer.control(), [&] {
        renderer.pick_at_pixel(x, y, Mouse_Button::left, 0, true);
        answered = ms_since(start);
    });
    for (int i = 0; i < 100000 && answered < 0; ++i)
        QApplication::processEvents();
    return answered;
}

// The processor time of the whole process (every thread) so far.
double process_cpu_ms() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The renderer with its product passes timed, each between two glFinish calls.
class Timed_Renderer : public IfcRenderer {
public:
    // How a pass is drawn for measuring: as the program draws it, without setting its primitives
    // up (only their vertices are worked), or without samples.
    enum class Pass_Gl { as_drawn, discard, one_sample };

    explicit Timed_Renderer(int samples) : IfcRenderer(nullptr, samples) {}
    bool timed = false;
    Pass_Gl lines_gl = Pass_Gl::as_drawn, faces_gl = Pass_Gl::as_drawn;
    double opaque_ms = 0, lines_ms = 0, transparent_ms = 0, identification_ms = 0;

    void clear() { opaque_ms = lines_ms = transparent_ms = identification_ms = 0; }
    bool opaque_products() override {
        return time(opaque_ms,
                    [this] { return with_gl(faces_gl, [this] { return IfcRenderer::opaque_products(); }); });
    }
    bool product_lines() override {
        return time(lines_ms,
                    [this] { return with_gl(lines_gl, [this] { return IfcRenderer::product_lines(); }); });
    }
    bool transparent_products() override {
        return time(transparent_ms, [this] { return IfcRenderer::transparent_products(); });
    }
    void identification_image() override {
        time(identification_ms, [this] {
            IfcRenderer::identification_image();
            return true;
        });
    }
    void print(const char* frame, double frame_ms) const {
        std::printf("passes_%s opaque=%.1f lines=%.1f transparent=%.1f identification=%.1f other=%.1f\n",
                    frame, opaque_ms, lines_ms, transparent_ms, identification_ms,
                    frame_ms - opaque_ms - lines_ms - transparent_ms - identification_ms);
        if (const OpenGL::Frame_Workers* w = frame_workers_in_use())
            std::printf("workers_%s faces=%.1f faces_compose=%.1f lines=%.1f lines_compose=%.1f\n", frame,
                        w->faces_ms, w->faces_compose_ms, w->lines_ms, w->lines_compose_ms);
        if (const OpenGL::Frame_Workers* w = frame_workers_in_use()) {
            const int runs = std::min(w->count(), 4);
            std::printf("runs_%s", frame);
            for (int r = 0; r < runs; ++r)
                std::printf(" faces_%d=%.1f lines_%d=%.1f", r, w->faces_run_ms[r], r, w->lines_run_ms[r]);
            std::printf("\n");
        }
    }

private:
    template <typename Pass> static bool with_gl(Pass_Gl how, Pass pass) {
        constexpr GLenum rasterizer_discard = 0x8C89; // GL_RASTERIZER_DISCARD, not in gl.h
        if (how == Pass_Gl::discard) glEnable(rasterizer_discard);
        if (how == Pass_Gl::one_sample) glDisable(GL_MULTISAMPLE);
        const bool done = pass();
        if (how == Pass_Gl::discard) glDisable(rasterizer_discard);
        if (how == Pass_Gl::one_sample) glEnable(GL_MULTISAMPLE);
        return done;
    }
    template <typename Pass> bool time(double& total, Pass pass) {
        if (!timed) return pass();
        glFinish();
        const auto start = std::chrono::steady_clock::now();
        const bool done = pass();
        glFinish();
        total += ms_since(start);
        return done;
    }
};

} // namespace

int main(int argc, char** argv) {
    // The program's heaps, as its main sets them (src/app/Tessaline.cpp).
    limit_heap_arenas();
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(
            stderr,
            "usage: render_frame FILE|--furniture [--raw] [--passes] [--size WxH] [--samples N] "
            "[--program-settings] [--lines-as-listed] [--two-stages] [--workers N] [--whole-lines] "
            "[--picture OUT.png] [--samples-while-moving] [--orbit-picture OUT.png] [--lines-gl discard] "
            "[--faces-gl discard|one-sample]\n");
        return 2;
    }
    std::string path = argv[1];
    const bool generated = path == "--furniture";
    if (generated) {
        path =
            (std::filesystem::temp_directory_path() / ("render_frame_" + std::to_string(getpid()) + ".ifc"))
                .string();
        if (!furniture_model::write(path, 3000, 4113000)) {
            std::fprintf(stderr, "render_frame: cannot write %s\n", path.c_str());
            std::filesystem::remove(path);
            return 1;
        }
    }
    bool raw = false, passes = false, program_settings = false, lines_as_listed = false, two_stages = false,
         whole_lines = false, samples_while_moving = false;
    Timed_Renderer::Pass_Gl lines_gl = Timed_Renderer::Pass_Gl::as_drawn, faces_gl = lines_gl;
    std::string picture_path, orbit_picture_path;
    int width = 1280, height = 1024, samples = 0, workers = -1, orbit_frames = 20;
    bool workers_given = false;
    for (int i = 2; i < argc; ++i) {
        raw |= std::strcmp(argv[i], "--raw") == 0;
        passes |= std::strcmp(argv[i], "--passes") == 0;
        program_settings |= std::strcmp(argv[i], "--program-settings") == 0;
        lines_as_listed |= std::strcmp(argv[i], "--lines-as-listed") == 0;
        two_stages |= std::strcmp(argv[i], "--two-stages") == 0;
        whole_lines |= std::strcmp(argv[i], "--whole-lines") == 0;
        samples_while_moving |= std::strcmp(argv[i], "--samples-while-moving") == 0;
        if (std::strcmp(argv[i], "--picture") == 0 && i + 1 < argc) picture_path = argv[++i];
        if (std::strcmp(argv[i], "--orbit-picture") == 0 && i + 1 < argc) orbit_picture_path = argv[++i];
        if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc &&
            (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 16 || height < 16 ||
             width > 8192 || height > 8192)) {
            std::fprintf(stderr, "render_frame: --size WxH, 16 to 8192 each\n");
            if (generated) std::filesystem::remove(path);
            return 2;
        }
        workers_given |= std::strcmp(argv[i], "--workers") == 0;
        if (std::strcmp(argv[i], "--workers") == 0 && i + 1 < argc &&
            (std::sscanf(argv[++i], "%d", &workers) != 1 || workers < -1 || workers > 16)) {
            std::fprintf(stderr, "render_frame: --workers N, -1 to 16\n");
            if (generated) std::filesystem::remove(path);
            return 2;
        }
        if (std::strcmp(argv[i], "--orbits") == 0 && i + 1 < argc &&
            (std::sscanf(argv[++i], "%d", &orbit_frames) != 1 || orbit_frames < 1 || orbit_frames > 100000)) {
            std::fprintf(stderr, "render_frame: --orbits N, 1 to 100000\n");
            if (generated) std::filesystem::remove(path);
            return 2;
        }
        for (auto [option, how] : {std::pair{"--lines-gl", &lines_gl}, std::pair{"--faces-gl", &faces_gl}}) {
            if (std::strcmp(argv[i], option) != 0) continue;
            const char* value = i + 1 < argc ? argv[++i] : "";
            const bool faces = how == &faces_gl;
            if (std::strcmp(value, "discard") == 0)
                *how = Timed_Renderer::Pass_Gl::discard;
            else if (faces && std::strcmp(value, "one-sample") == 0)
                *how = Timed_Renderer::Pass_Gl::one_sample;
            else {
                std::fprintf(stderr, "render_frame: %s\n",
                             faces ? "--faces-gl discard|one-sample" : "--lines-gl discard");
                if (generated) std::filesystem::remove(path);
                return 2;
            }
        }
        if (std::strcmp(argv[i], "--samples") == 0 && i + 1 < argc &&
            (std::sscanf(argv[++i], "%d", &samples) != 1 || samples < 0 || samples > 16)) {
            std::fprintf(stderr, "render_frame: --samples N, 0 to 16\n");
            if (generated) std::filesystem::remove(path);
            return 2;
        }
    }
    // The program's default settings (no file): the load as the main window makes it.
    Ifc_Config settings{UnicodeString()};
    if (program_settings) main_config = &settings;
    struct Settings_Given_Back {
        ~Settings_Given_Back() { main_config = nullptr; }
    } given_back;
    Ifc_Tree tree;
    Ifc_File file;
    const std::string error = load_view_model(path.c_str(), tree, file);
    if (generated) std::filesystem::remove(path);
    if (!error.empty()) {
        std::fprintf(stderr, "render_frame: %s\n", error.c_str());
        return 1;
    }
    Timed_Renderer renderer(samples);
    renderer.timed = passes;
    renderer.lines_gl = lines_gl;
    renderer.faces_gl = faces_gl;
    renderer.sample_line_lists = !lines_as_listed;
    renderer.frame_workers = workers;
    renderer.faces_with_lines = !two_stages;
    renderer.turned_away_lines_out = !whole_lines;
    renderer.one_sample_while_moving = !samples_while_moving;
    const auto loaded = std::chrono::steady_clock::now();
    const double cpu_loaded = process_cpu_ms();
    if (!show_fitted_view(renderer, tree, "render_frame", width, height)) return 1;
    complete_frame_ms(renderer);
    const double first_ms = ms_since(loaded);
    if (renderer.timed) renderer.print("first", first_ms);
    if (renderer.timed) std::printf("cpu_first ms=%.1f\n", process_cpu_ms() - cpu_loaded);
    const double first_click_ms = click_ms(renderer);
    const double first_pick_ms = first_ms + first_click_ms + idle_identification_ms(renderer);

    renderer.clear();
    const double cpu_full = process_cpu_ms();
    const double full_ms = complete_frame_ms(renderer);
    if (renderer.timed) renderer.print("full", full_ms);
    if (renderer.timed) std::printf("cpu_full ms=%.1f\n", process_cpu_ms() - cpu_full);

    // The orbit frames are not timed by pass.
    const bool timed = std::exchange(renderer.timed, false);
    renderer.frame.restart = 1;
    renderer.control()->make_current();
    auto start = std::chrono::steady_clock::now();
    const double orbit_start_s = monotonic_seconds();
    double orbit_max_ms = 0;
    uint64_t orbit_visits = 0, orbit_complete = 0;
    for (int i = 0; i < orbit_frames; ++i) {
        const auto frame_start = std::chrono::steady_clock::now();
        renderer.camera.rotate_about(renderer.camera.centre, 0, 2);
        if (i + 1 == orbit_frames && !orbit_picture_path.empty()) {
            if (!renderer.control()->grabFramebuffer().save(QString::fromStdString(orbit_picture_path)))
                std::fprintf(stderr, "render_frame: %s not written\n", orbit_picture_path.c_str());
            renderer.control()->make_current();
        } else {
            renderer.paint();
        }
        glFinish();
        orbit_max_ms = std::max(orbit_max_ms, ms_since(frame_start));
        orbit_visits += renderer.frame.visit_count;
        orbit_complete += renderer.frame.is_complete() ? 1 : 0;
    }
    const double orbit_ms = ms_since(start) / orbit_frames;
    const double orbit_end_s = monotonic_seconds();
    renderer.frame.restart = 0;
    renderer.timed = timed;
    // The complete frame once the turning stops: the identification image is drawn again in it.
    renderer.clear();
    const double cpu_settled = process_cpu_ms();
    const double settled_ms = complete_frame_ms(renderer);
    if (renderer.timed) renderer.print("settled", settled_ms);
    if (renderer.timed) std::printf("cpu_settled ms=%.1f\n", process_cpu_ms() - cpu_settled);
    const double settled_click_ms = click_ms(renderer);
    const double settled_pick_ms = settled_ms + settled_click_ms + idle_identification_ms(renderer);

    std::printf("products=%zu lists=%zu first_frame_ms=%.1f full_frame_ms=%.1f orbit_frame_ms=%.1f "
                "orbit_max_ms=%.1f settled_frame_ms=%.1f\n",
                renderer.drawable_products().size(), OpenGL::gl_display_lists().compiled_lists(), first_ms,
                full_ms, orbit_ms, orbit_max_ms, settled_ms);
    std::printf("first_pick_ms=%.1f settled_pick_ms=%.1f first_click_ms=%.1f settled_click_ms=%.1f\n",
                first_pick_ms, settled_pick_ms, first_click_ms, settled_click_ms);
    if (orbit_frames != 20) std::printf("orbit_monotonic_s=%.6f..%.6f\n", orbit_start_s, orbit_end_s);
    std::printf("orbit_visits=%.0f orbit_complete=%llu of %d\n", double(orbit_visits) / orbit_frames,
                static_cast<unsigned long long>(orbit_complete), orbit_frames);
    std::size_t selected = 0;
    for (Ifc_Product* p : renderer.drawable_products())
        if (p->type_code == IfcTrackElement && p->tree_node != nullptr) {
            renderer.selection.select_node(p->tree_node, true, false, false);
            ++selected;
        }
    if (selected > 0) {
        renderer.timed = false;
        const double selected_first_ms = complete_frame_ms(renderer);
        const double selected_frame_ms = complete_frame_ms(renderer);
        std::printf("selected=%zu selected_first_ms=%.1f selected_frame_ms=%.1f\n", selected, selected_first_ms,
                    selected_frame_ms);
    }
    if (workers_given && workers != 0) {
        // The picture of a complete frame drawn by the workers against the view context's own.
        auto picture = [&renderer] {
            renderer.redraw(false);
            QImage shown;
            for (int i = 0; i < 1000; ++i) {
                shown = renderer.control()->grabFramebuffer();
                if (renderer.frame.is_complete()) break;
            }
            return shown;
        };
        const uint64_t before = renderer.frames_by_workers;
        const QImage by_workers = picture();
        const uint64_t frames = renderer.frames_by_workers - before;
        renderer.frame_workers = 0;
        const QImage alone = picture();
        long differing = by_workers.size() == alone.size() ? 0 : -1;
        for (int y = 0; differing >= 0 && y < alone.height(); ++y)
            for (int x = 0; x < alone.width(); ++x)
                differing += by_workers.pixel(x, y) != alone.pixel(x, y);
        std::printf("workers=%d frames_by_workers=%llu pixels_differing=%ld\n", workers,
                    static_cast<unsigned long long>(frames), differing);
    }
    if (!picture_path.empty()) {
        renderer.redraw(false);
        QImage shown;
        for (int i = 0; i < 1000; ++i) {
            shown = renderer.control()->grabFramebuffer();
            if (renderer.frame.is_complete()) break;
        }
        if (!shown.save(QString::fromStdString(picture_path)))
            std::fprintf(stderr, "render_frame: %s not written\n", picture_path.c_str());
    }
    if (!picture_path.empty() || whole_lines)
        std::printf(
            "line_draws_turning_away=%llu line_groups_turned_away=%llu line_ends_turned_away=%llu of %llu\n",
            static_cast<unsigned long long>(renderer.lines_drawn_turning_away),
            static_cast<unsigned long long>(renderer.line_groups_turned_away),
            static_cast<unsigned long long>(renderer.line_ends_turned_away),
            static_cast<unsigned long long>(renderer.line_ends_turning_away));
    if (generated) std::printf("triangles=%zu\n", model_triangles(renderer));
    if (raw) {
        const std::size_t triangles = model_triangles(renderer);
        std::printf("raw_triangles=%zu raw_ms=%.1f\n", triangles, raw_triangle_ms(renderer, triangles));
    }
    return 0;
}
