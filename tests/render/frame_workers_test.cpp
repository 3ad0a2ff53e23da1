// The opaque products and their lines drawn by worker contexts give the pixels the view's own
// context gives, byte for byte: samples fitted, turned and zoomed in, with the unseen detail
// left out (products below a pixel drawn as boxes by the view's context) and with every product
// drawn whole, one to four workers, without samples and with four a pixel; and frames the
// workers must not draw (annotation texts, a cutting plane, a plug-in drawing between the opaque
// products and their lines) are drawn by the view's context.
#include "view_fixture.h"

#include "../../bench/furniture_model.h"
#include "pixel_compare.h"
#include "render/frame_workers.h"
#include "render/view_plugins.h"

#include <boost/test/data/test_case.hpp>

#include <cstdint>
#include <climits>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace bdata = boost::unit_test::data;

namespace {

enum class View { fitted, turned, zoomed_in, cut };

struct Worker_Case {
    const char* file; // null: a small generated furniture model
    View view;
    bool whole_products; // every product drawn whole (none as a box below a pixel)
    bool workers_draw;   // the frame goes to the workers
    int samples = 0;     // of the view's buffer
};

std::ostream& operator<<(std::ostream& out, const Worker_Case& c) {
    const char* views[] = {"fitted", "turned", "zoomed in", "cut"};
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
};

// A plug-in container with a plug-in that draws after the opaque products.
class Drawing_Plugins final : public View_Plugins {
public:
    bool draws_between_passes() const override { return true; }
};

struct Generated_File {
    std::string path =
        (std::filesystem::temp_directory_path() / ("frame_workers_" + std::to_string(getpid()) + ".ifc"))
            .string();
    Generated_File() { furniture_model::write(path, 60, 80000, 12, 2); }
    ~Generated_File() { std::filesystem::remove(path); }
};

// The picture of a complete frame, as the window shows it.
QImage complete_frame(View_Fixture& view) {
    IfcRenderer& r = *view.renderer;
    r.redraw(false);
    QImage picture;
    for (int i = 0; i < 100; ++i) {
        picture = r.control()->grabFramebuffer();
        if (r.frame.is_complete()) break;
    }
    return picture;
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
    for (const int workers : {1, 2, 4}) {
        BOOST_TEST_CONTEXT("workers " << workers) {
            r.frame_workers = workers;
            const uint64_t before = r.frames_by_workers;
            const QImage drawn = complete_frame(view);
            BOOST_TEST((r.frames_by_workers > before) == c.workers_draw);
            BOOST_TEST(pixels_differing(alone, drawn) == 0);
            if (const char* folder = std::getenv("TESSALINE_TEST_PICTURES")) {
                std::ostringstream name;
                name << folder << "/workers_" << static_cast<int>(c.view) << c.whole_products << c.samples << '_'
                     << std::filesystem::path(c.file ? c.file : "f").stem().string() << '_' << workers;
                drawn.save(QString::fromStdString(name.str() + ".png"));
                alone.save(QString::fromStdString(name.str() + "_alone.png"));
            }
        }
    }
    // A frame after the workers' ones, by the view's context again, is the same too.
    r.frame_workers = 0;
    BOOST_TEST(pixels_differing(alone, complete_frame(view)) == 0);
}

BOOST_DATA_TEST_CASE(a_plugin_drawing_between_the_passes_keeps_the_frame_on_the_view_context,
                     bdata::make({0, 4}), samples) {
    Generated_File generated;
    View_Fixture view(generated.path, 400, 300, samples);
    BOOST_REQUIRE(view.loaded);
    IfcRenderer& r = *view.renderer;
    r.frame_workers_from = 0;
    r.zoom_to_products();
    r.frame_workers = 2;
    complete_frame(view);
    const QImage by_workers = complete_frame(view);
    BOOST_TEST(r.frames_by_workers > 0u);
    Drawing_Plugins plugins;
    r.plugins = &plugins;
    const uint64_t before = r.frames_by_workers;
    const QImage alone = complete_frame(view);
    BOOST_TEST(r.frames_by_workers == before);
    BOOST_TEST(pixels_differing(by_workers, alone) == 0);
    r.plugins = &no_view_plugins();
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

BOOST_AUTO_TEST_SUITE_END()
