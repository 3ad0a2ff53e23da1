// The opaque products and their lines drawn by worker contexts give the pixels the view's own
// context gives, byte for byte: samples fitted, turned and zoomed in, with the unseen detail
// left out (products below a pixel drawn as boxes by the view's context) and with every product
// drawn whole, one to four workers, without samples and with four a pixel, also with a plug-in
// drawing between the opaque products and their lines; and frames the workers must not draw
// (annotation texts, a cutting plane) are drawn by the view's context.
#include "view_fixture.h"

#include "../../bench/furniture_model.h"
#include "pixel_compare.h"
#include "platform/processes.h"
#include "render/frame_workers.h"
#include "render/view_plugins.h"

#include <boost/test/data/test_case.hpp>

#include <GL/gl.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <sched.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

enum class View { fitted, turned, zoomed_in, cut, zoomed_out };

struct Worker_Case {
    const char* file; // null: a small generated furniture model
    View view;
    bool whole_products; // every product drawn whole (none as a box below a pixel)
    bool workers_draw;   // the frame goes to the workers
    int samples = 0;     // of the view's buffer
};

std::ostream& operator<<(std::ostream& out, const Worker_Case& c) {
    const char* views[] = {"fitted", "turned", "zoomed in", "cut", "zoomed out"};
    return out << (c.file ? c.file : "furniture") << " " << views[static_cast<int>(c.view)]
               << (c.whole_products ? ", products whole" : "") << ", samples " << c.samples;
}

const char* const house = "xBimTeam-XbimEssentials/SampleHouse4.ifc";
const char* const houten = "buildingsmart-community-Sample-Test-Files/IFC-houten kozijnen.ifc";
const char* const institute = "opensourceBIM-TestFiles/AC11-Institute-Var-2-IFC.ifc";

const Worker_Case worker_cases[] = {
    {house, View::fitted, true, true},
    {house, View::turned, true, true},
    {house, View::zoomed_in, true, true},
    {house, View::fitted, false, true},
    {houten, View::fitted, true, true},
    {houten, View::turned, true, true},
    {houten, View::zoomed_in, true, true},
    // The annotation texts are drawn by the view's context, and with them the whole frame.
    {institute, View::fitted, true, false},
    {institute, View::turned, false, false},
    {nullptr, View::fitted, false, true},
    {nullptr, View::turned, false, true},
    {nullptr, View::zoomed_in, false, true},
    // A cutting plane clips the products.
    {house, View::cut, true, false},
    // Four samples a pixel, put together sample by sample.
    {house, View::fitted, true, true, 4},
    {house, View::turned, false, true, 4},
    {house, View::zoomed_in, true, true, 4},
    {houten, View::fitted, false, true, 4},
    {houten, View::zoomed_in, true, true, 4},
    {institute, View::fitted, true, false, 4},
    {nullptr, View::fitted, false, true, 4},
    {nullptr, View::turned, true, true, 4},
    {nullptr, View::zoomed_in, false, true, 4},
    {house, View::cut, true, false, 4},
    // A model small in the view: with samples the compositions cover only the pixels the
    // runs can reach, and so do the read-backs of the one stage without samples.
    {house, View::zoomed_out, true, true},
    {nullptr, View::zoomed_out, false, true},
    {house, View::zoomed_out, true, true, 4},
    {houten, View::zoomed_out, false, true, 4},
    {nullptr, View::zoomed_out, true, true, 4},
};

// A plug-in container whose plug-in draws after the opaque products: a quad through the middle
// of the model (which the products' lines then meet in depth), and as asked it leaves the
// projection moved or a depth range the workers do not draw in until its phase after the lines.
enum class Plugin_State { kept, projection_moved, depth_range };

class Drawing_Plugins final : public View_Plugins {
public:
    Drawing_Plugins(IfcRenderer& r, Plugin_State state) : state_(state) { r.scene_bounds(lo_, hi_); }
    bool draws_between_passes() const override { return true; }
    void notify_draw(int phase, bool flattened) override {
        if (flattened) return;
        if (phase == 1 && state_ == Plugin_State::depth_range) glDepthRange(0, 1);
        if (phase != 0) return;
        ++drawn;
        const double x = (lo_.x + hi_.x) / 2, y = (lo_.y + hi_.y) / 2, z = (lo_.z + hi_.z) / 2;
        glColor4ub(200, 40, 160, 255);
        glBegin(GL_QUADS);
        glNormal3d(0.3, 0.2, 0.9);
        glVertex3d(lo_.x, lo_.y, z);
        glVertex3d(hi_.x, lo_.y, (z + hi_.z) / 2);
        glVertex3d(hi_.x, hi_.y, z);
        glVertex3d(lo_.x, hi_.y, (z + lo_.z) / 2);
        glEnd();
        glBegin(GL_TRIANGLES);
        glVertex3d(x, lo_.y, lo_.z);
        glVertex3d(hi_.x, y, hi_.z);
        glVertex3d(x, hi_.y, z);
        glEnd();
        if (state_ == Plugin_State::projection_moved) {
            glMatrixMode(GL_PROJECTION);
            glTranslated(0.01, -0.02, 0);
            glMatrixMode(GL_MODELVIEW);
        }
        if (state_ == Plugin_State::depth_range) glDepthRange(0, 0.999);
    }
    int drawn = 0;

private:
    Plugin_State state_;
    OpenGL::Vector3d lo_{0, 0, 0}, hi_{0, 0, 0};
};

struct Generated_File {
    std::string path =
        (std::filesystem::temp_directory_path() / ("frame_workers_" + std::to_string(getpid()) + ".ifc"))
            .string();
    Generated_File() { furniture_model::write(path, 60, 80000, 12, 2); }
    ~Generated_File() { std::filesystem::remove(path); }
};

// The picture of a complete frame, as the window shows it, drawn in one call: a frame the time
// budget splits starts its later calls from the view's own state, without what a plug-in left in
// the earlier one (the moved projection), so the view context's picture would follow the load.
QImage complete_frame(View_Fixture& view) {
    return complete_frame(*view.renderer);
}

// With samples, the pixels the last frame's compositions covered, without samples those the one
// stage's runs read back (the pictures are compared byte for byte besides); `small`: the model is
// in a part of the view, and so are they.
void check_reach(const IfcRenderer& r, const QImage& picture, bool small) {
    const OpenGL::Frame_Workers* w = r.frame_workers_in_use();
    BOOST_REQUIRE(w != nullptr);
    for (const int* reach : {w->faces_reach, w->lines_reach}) {
        BOOST_TEST(reach[2] > 0);
        BOOST_TEST(reach[3] > 0);
        BOOST_TEST(reach[0] >= 0);
        BOOST_TEST(reach[1] >= 0);
        BOOST_TEST(reach[0] + reach[2] <= picture.width());
        BOOST_TEST(reach[1] + reach[3] <= picture.height());
        if (small) BOOST_TEST(reach[2] * reach[3] * 2 < picture.width() * picture.height());
    }
}

} // namespace

BOOST_AUTO_TEST_SUITE(frame_workers_gui, *boost::unit_test::label("gui"))

BOOST_DATA_TEST_CASE(workers_give_the_pixels_of_the_view_context, bdata::make(worker_cases), c) {
    Generated_File generated;
    View_Fixture view(c.file ? sample_path(c.file) : generated.path, 800, 500, c.samples);
    BOOST_REQUIRE(view.loaded);
    IfcRenderer& r = *view.renderer;
    // The models here are small: the workers take every frame they can draw.
    r.frame_workers_from = 0;
    r.skip_unseen_detail = !c.whole_products;
    if (c.view == View::cut) {
        BOOST_REQUIRE(view.fit_turned_and_cut(true, true));
    } else {
        view.fit_turned_and_cut(c.view == View::turned, false);
        if (c.view == View::zoomed_in) CameraZoom(r.camera).zoom_in(3);
        if (c.view == View::zoomed_out) {
            CameraZoom(r.camera).zoom_out(3);
            r.camera.rotate_about(r.camera.centre, 20, 10);
        }
    }
    // The first frame makes the products' lists (and their buffers, once a view has workers).
    r.frame_workers = 2;
    complete_frame(view);
    r.frame_workers = 0;
    const QImage alone = complete_frame(view);
    int model_pixels = 0;
    for (int y = 0; y < alone.height(); ++y)
        for (int x = 0; x < alone.width(); ++x)
            model_pixels += alone.pixel(x, y) != alone.pixel(0, y);
    BOOST_TEST(model_pixels > 2000);
    // With nothing between the passes, the workers draw the faces and the lines of a run in one
    // stage, with samples as without; the two stages are taken too.
    for (const bool one_stage : {true, false})
        for (const int workers : {1, 2, 4}) {
            BOOST_TEST_CONTEXT("workers " << workers << (one_stage ? "" : ", two stages")) {
                r.frame_workers = workers;
                r.faces_with_lines = one_stage;
                const uint64_t before = r.frames_by_workers, in_one = r.frames_with_lines_in_faces_stage;
                const QImage drawn = complete_frame(view);
                BOOST_TEST((r.frames_by_workers > before) == c.workers_draw);
                // Whole products leave no boxes for the view's context to draw between the passes.
                if (c.whole_products)
                    BOOST_TEST((r.frames_with_lines_in_faces_stage > in_one) ==
                               (one_stage && c.workers_draw));
                BOOST_TEST(pixels_differing(alone, drawn) == 0);
                const bool in_one_stage = r.frames_with_lines_in_faces_stage > in_one;
                if (c.workers_draw && (c.samples != 0 || in_one_stage))
                    check_reach(r, alone, c.view == View::zoomed_out);
                if (const char* folder = std::getenv("TESSALINE_TEST_PICTURES")) {
                    std::ostringstream name;
                    name << folder << "/workers_" << static_cast<int>(c.view) << c.whole_products << c.samples
                         << '_' << std::filesystem::path(c.file ? c.file : "f").stem().string() << '_'
                         << workers << (one_stage ? "" : "_two");
                    drawn.save(QString::fromStdString(name.str() + ".png"));
                    alone.save(QString::fromStdString(name.str() + "_alone.png"));
                }
            }
        }
    // A frame after the workers' ones, by the view's context again, is the same too.
    r.frame_workers = 0;
    r.faces_with_lines = true;
    BOOST_TEST(pixels_differing(alone, complete_frame(view)) == 0);
}

struct Plugin_Case {
    int samples;
    Plugin_State state;
    bool lines_by_workers; // the workers draw the lines after the plug-in too
};

std::ostream& operator<<(std::ostream& out, const Plugin_Case& c) {
    const char* states[] = {"state kept", "projection moved", "depth range left"};
    return out << "samples " << c.samples << ", " << states[static_cast<int>(c.state)];
}

const Plugin_Case plugin_cases[] = {
    {0, Plugin_State::kept, true},
    {4, Plugin_State::kept, true},
    {0, Plugin_State::projection_moved, true},
    {4, Plugin_State::projection_moved, true},
    // A state the workers do not draw in: the view's context draws the lines.
    {0, Plugin_State::depth_range, false},
    {4, Plugin_State::depth_range, false},
};

// The workers draw the faces, a plug-in draws over them in the view's context, and the workers
// draw the lines over both: the view context's own pixels.
BOOST_DATA_TEST_CASE(a_plugin_drawing_between_the_passes_keeps_the_workers_to_the_same_pixels,
                     bdata::make(plugin_cases), c) {
    Generated_File generated;
    View_Fixture view(generated.path, 400, 300, c.samples);
    BOOST_REQUIRE(view.loaded);
    IfcRenderer& r = *view.renderer;
    r.frame_workers_from = 0;
    r.zoom_to_products();
    Drawing_Plugins plugins(r, c.state);
    r.plugins = &plugins;
    r.frame_workers = 2;
    complete_frame(view);
    r.frame_workers = 0;
    const QImage alone = complete_frame(view);
    BOOST_TEST(plugins.drawn > 0);
    for (const int workers : {1, 2, 4}) {
        BOOST_TEST_CONTEXT("workers " << workers) {
            r.frame_workers = workers;
            const uint64_t frames = r.frames_by_workers, lines = r.line_passes_by_workers;
            const QImage drawn = complete_frame(view);
            BOOST_TEST(r.frames_by_workers > frames);
            BOOST_TEST((r.line_passes_by_workers > lines) == c.lines_by_workers);
            BOOST_TEST(pixels_differing(alone, drawn) == 0);
            if (const char* folder = std::getenv("TESSALINE_TEST_PICTURES")) {
                std::ostringstream name;
                name << folder << "/workers_plugin_" << static_cast<int>(c.state) << c.samples << '_'
                     << workers;
                drawn.save(QString::fromStdString(name.str() + ".png"));
                alone.save(QString::fromStdString(name.str() + "_alone.png"));
            }
        }
    }
    // Without the plug-in the picture is another one, drawn by the workers to the same pixels.
    r.plugins = &no_view_plugins();
    r.frame_workers = 0;
    const QImage without = complete_frame(view);
    BOOST_TEST(pixels_differing(alone, without) > 100);
    r.frame_workers = 2;
    BOOST_TEST(pixels_differing(without, complete_frame(view)) == 0);
}

// Frames with little to set up are drawn by the view's context, and the workers are let go when
// the frames stay small and when the model goes.
BOOST_AUTO_TEST_CASE(small_frames_and_a_closed_model_let_the_workers_go) {
    Generated_File generated;
    View_Fixture view(generated.path, 400, 300, 4);
    BOOST_REQUIRE(view.loaded);
    IfcRenderer& r = *view.renderer;
    r.zoom_to_products();
    r.frame_workers = 2;
    r.frame_workers_from = 0;
    complete_frame(view);
    complete_frame(view);
    BOOST_TEST(r.has_frame_workers());
    BOOST_TEST(r.frames_by_workers > 0u);
    // A mark above the frame's size: drawn alone, and let go below a quarter of it.
    r.frame_workers_from = UINT64_MAX;
    const uint64_t before = r.frames_by_workers;
    complete_frame(view);
    BOOST_TEST(r.frames_by_workers == before);
    BOOST_TEST(!r.has_frame_workers());
    r.frame_workers_from = 0;
    complete_frame(view);
    complete_frame(view);
    BOOST_TEST(r.has_frame_workers());
    view.renderer->set_tree(nullptr);
    BOOST_TEST(!r.has_frame_workers());
}

// A model heavy enough for the workers has them made at its first frame before its lists, when
// its products in view weigh enough; made for a frame that is not theirs after all (annotation
// texts), they go at once.
struct Ahead_Case {
    const char* file; // null: a small generated furniture model
    int samples;
    bool drawn_by_workers; // the frame is theirs
};

std::ostream& operator<<(std::ostream& out, const Ahead_Case& c) {
    return out << (c.file ? c.file : "furniture") << ", samples " << c.samples;
}

const Ahead_Case ahead_cases[] = {
    {nullptr, 0, true},
    {nullptr, 4, true},
    {house, 0, true},
    {institute, 0, false},
    {institute, 4, false},
};

BOOST_DATA_TEST_CASE(a_heavy_models_first_frame_makes_its_workers_ahead_and_keeps_only_those_it_uses,
                     bdata::make(ahead_cases), c) {
    Generated_File generated;
    View_Fixture view(c.file ? sample_path(c.file) : generated.path, 400, 300, c.samples);
    BOOST_REQUIRE(view.loaded);
    IfcRenderer& r = *view.renderer;
    r.frame_workers = 2;
    r.frame_workers_from = 1;
    r.skip_unseen_detail = true;
    r.zoom_to_products();
    const QImage drawn = complete_frame(view);
    BOOST_TEST(r.workers_made_ahead == 1u);
    BOOST_TEST(r.frames_by_workers == (c.drawn_by_workers ? 1u : 0u));
    BOOST_TEST(r.has_frame_workers() == c.drawn_by_workers);
    // Once a model: the next frames make them as before, and draw the same picture.
    r.frame_workers = 0;
    BOOST_TEST(pixels_differing(drawn, complete_frame(view)) == 0);
    r.frame_workers = 2;
    BOOST_TEST(pixels_differing(drawn, complete_frame(view)) == 0);
    BOOST_TEST(r.workers_made_ahead == 1u);
    BOOST_TEST(r.frames_by_workers == (c.drawn_by_workers ? 2u : 0u));
}

// An opened model's workers are made once it is attached and fitted, before its first frame, when
// that frame would make them: the frame takes them without making others, or lets them go when it
// is not theirs (annotation texts); a model whose products in view weigh too little gets none.
struct Opened_Case {
    const char* file; // null: a small generated furniture model
    int samples;
    uint64_t from;         // the workers' mark
    bool made;             // made before the first frame
    bool drawn_by_workers; // the first frame is theirs
};

std::ostream& operator<<(std::ostream& out, const Opened_Case& c) {
    return out << (c.file ? c.file : "furniture") << ", samples " << c.samples << ", from " << c.from;
}

const Opened_Case opened_cases[] = {
    {nullptr, 0, 1, true, true},
    {nullptr, 4, 1, true, true},
    {institute, 0, 1, true, false},
    {house, 0, UINT64_MAX, false, false},
};

BOOST_DATA_TEST_CASE(an_opened_models_workers_are_made_before_its_first_frame_when_it_would_make_them,
                     bdata::make(opened_cases), c) {
    Generated_File generated;
    View_Fixture view(c.file ? sample_path(c.file) : generated.path, 400, 300, c.samples);
    BOOST_REQUIRE(view.loaded);
    IfcRenderer& r = *view.renderer;
    r.frame_workers = 2;
    r.frame_workers_from = c.from;
    r.skip_unseen_detail = true;
    r.zoom_to_products();
    r.make_workers_ahead();
    BOOST_TEST(r.has_frame_workers() == c.made);
    BOOST_TEST(r.workers_made_ahead == (c.made ? 1u : 0u));
    // Once a model.
    r.make_workers_ahead();
    BOOST_TEST(r.workers_made_ahead == (c.made ? 1u : 0u));
    const QImage drawn = complete_frame(view);
    BOOST_TEST(r.workers_made_ahead == (c.made ? 1u : 0u));
    BOOST_TEST(r.frames_by_workers == (c.drawn_by_workers ? 1u : 0u));
    BOOST_TEST(r.has_frame_workers() == c.drawn_by_workers);
    r.frame_workers = 0;
    BOOST_TEST(pixels_differing(drawn, complete_frame(view)) == 0);
}

BOOST_AUTO_TEST_SUITE_END()

namespace {

struct Worker_Count_Row {
    unsigned processors;
    int samples;
    int workers;
};

std::ostream& operator<<(std::ostream& out, const Worker_Count_Row& r) {
    return out << r.processors << " processors, samples " << r.samples << ": " << r.workers;
}

const Worker_Count_Row worker_count_rows[] = {
    {1, 0, 0},  {1, 4, 0},  {2, 0, 2},  {2, 8, 0},  {3, 0, 2},  {3, 4, 0},  {4, 0, 2},  {4, 4, 2},  {7, 0, 2},
    {8, 0, 3},  {8, 8, 2},  {10, 0, 3}, {11, 0, 3}, {11, 4, 2}, {12, 0, 3},
    {13, 0, 3}, {17, 0, 3}, {17, 4, 2}, {18, 0, 4}, {64, 0, 4}, {64, 4, 2},
};

} // namespace

BOOST_AUTO_TEST_SUITE(frame_workers)

// Without samples a frame lasts as long as one worker's set-up of its run: eight processors
// take three workers, not two; with samples two from four processors on; two and three processors
// take two without samples (the view's thread alone would set up every primitive) and none with
// them, one none.
BOOST_DATA_TEST_CASE(workers_by_processors_and_samples, bdata::make(worker_count_rows), r) {
    BOOST_TEST(OpenGL::workers_for_processors(r.processors, r.samples) == r.workers);
}

// The count follows the processors the process may run on (its affinity mask, as `taskset -c 3,4`
// leaves it), not the machine's: pinned to one processor no workers, to two of them two without
// samples and none with them.
BOOST_AUTO_TEST_CASE(workers_follow_the_processors_the_process_may_use) {
    cpu_set_t all;
    CPU_ZERO(&all);
    BOOST_TEST_REQUIRE(sched_getaffinity(0, sizeof all, &all) == 0);
    std::vector<int> processors;
    for (int c = 0; c < CPU_SETSIZE && processors.size() < 2; ++c)
        if (CPU_ISSET(c, &all)) processors.push_back(c);
    for (std::size_t pinned = 1; pinned <= processors.size(); ++pinned) {
        cpu_set_t some;
        CPU_ZERO(&some);
        for (std::size_t k = 0; k < pinned; ++k)
            CPU_SET(processors[k], &some);
        BOOST_TEST_REQUIRE(sched_setaffinity(0, sizeof some, &some) == 0);
        const unsigned usable = usable_processor_count();
        const int without_samples = OpenGL::workers_for_this_process(0);
        const int with_samples = OpenGL::workers_for_this_process(8);
        BOOST_TEST_REQUIRE(sched_setaffinity(0, sizeof all, &all) == 0);
        // A CPU quota of one processor leaves one of two usable.
        BOOST_TEST(usable <= pinned);
        BOOST_TEST(without_samples == (usable >= 2 ? 2 : 0), pinned << " pinned");
        BOOST_TEST(with_samples == 0, pinned << " pinned");
    }
}

BOOST_AUTO_TEST_SUITE_END()
