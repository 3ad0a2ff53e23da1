// Whole frames on a real GL context: slices under a small budget against one off-screen call and,
// composed on the screen, against one call there; the smallest viewport, screenshot sizes, and
// display lists of mapped meshes compiled once.
#include "view_fixture.h"

#include "pixel_compare.h"

#include "render/gl_display_lists.h"
#include "step/generated/ifc_entity_types.h"

#include <QtGui/QPixmap>
#include <QtGui/QScreen>

#include <GL/gl.h>

#include <boost/test/data/test_case.hpp>

#include <cstdint>
#include <limits>
#include <set>
#include <vector>

namespace {

// A clock by which every time check is already over the budget.
class Late_Clock : public Frame_Clock {
public:
    void start_slice() override {}
    double finish_and_elapsed() override { return 10.0; }
};

// A pixel on the house, clear of the orbit-centre marker in the middle of the window.
QColor centre_colour(const QImage& image) {
    return QColor(image.pixel(image.width() / 2 + 25, image.height() / 2 + 20));
}

// Records the notifications of the view to its plug-in container.
struct Recording_Plugins : View_Plugins {
    void notify_draw(int phase, bool flattened) override { phases.push_back(flattened ? 10 + phase : phase); }
    void draw_identification(uint32_t count) override { identification_counts.push_back(count); }
    void notify_model_load() override { ++model_loads; }
    std::vector<int> phases;
    std::vector<uint32_t> identification_counts;
    int model_loads = 0;
};

} // namespace

BOOST_AUTO_TEST_SUITE(offscreen_sizes)

struct Size_Case {
    std::size_t width, height;
    const char* name;
};
std::ostream& operator<<(std::ostream& out, const Size_Case& c) {
    return out << c.name;
}
const Size_Case size_cases[] = {
    {0, 0, "nothing asked gives the smallest picture"},
    {1, 1, "one pixel gives the smallest picture"},
    {std::numeric_limits<std::size_t>::max(), 7, "a width past every limit"},
    {std::size_t(1) << 33, std::size_t(1) << 33, "a size whose pixel count overflows 32 bits"},
    {640, 480, "an ordinary size"},
};

BOOST_DATA_TEST_CASE(offscreen_sizes_are_clamped_to_the_gl_limits, boost::unit_test::data::make(size_cases),
                     c) {
    std::size_t w = c.width, h = c.height;
    IfcRenderer::clamp_offscreen_size(w, h, 4096, 2048);
    BOOST_TEST(w >= 2u);
    BOOST_TEST(h >= 2u);
    BOOST_TEST(w <= 4096u);
    BOOST_TEST(h <= 2048u);
    if (c.width >= 2 && c.width <= 4096) BOOST_TEST(w == c.width);
    if (c.height >= 2 && c.height <= 2048) BOOST_TEST(h == c.height);
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(frame_drawing, *boost::unit_test::label("gui"))

BOOST_AUTO_TEST_CASE(plugins_draw_in_three_phases_of_a_frame_and_not_before_they_heard_of_the_model) {
    View_Fixture view(sample_path("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc"));
    BOOST_REQUIRE(view.loaded);
    Recording_Plugins plugins;
    view.renderer->plugins = &plugins;
    view.renderer->frame.model_loaded_pending = 1;
    view.draw_frame();
    // The first complete frame tells the plug-ins of the model; until then they do not draw.
    BOOST_TEST(plugins.phases.empty());
    BOOST_TEST(plugins.model_loads == 1);
    view.draw_frame();
    BOOST_TEST((plugins.phases == std::vector<int>{0, 1, 2}));
    // Their items join the identification image, which the idle time after the frame draws.
    view.idle();
    BOOST_REQUIRE(!plugins.identification_counts.empty());
    BOOST_TEST(plugins.identification_counts.back() == view.renderer->drawable_products().size());
    BOOST_TEST(plugins.model_loads == 1);
    // An off-screen picture may leave them out.
    plugins.phases.clear();
    view.renderer->render_offscreen(100, 80, offscreen_no_plugins);
    BOOST_TEST(plugins.phases.empty());
    view.renderer->render_offscreen(100, 80, 0);
    BOOST_TEST((plugins.phases == std::vector<int>{0, 1, 2}));
    // A flattened plan draws their three phases again under its own camera.
    plugins.phases.clear();
    view.renderer->view_options.flattened_views = 1;
    view.renderer->view_options.flattened_kind = 0;
    view.renderer->update_scene_extent();
    view.draw_frame();
    BOOST_TEST((plugins.phases == std::vector<int>{0, 1, 10, 11, 12, 2}));
    view.renderer->plugins = &no_view_plugins();
}

BOOST_AUTO_TEST_CASE(a_small_budget_draws_the_frame_in_slices_and_off_screen_in_one_call) {
    View_Fixture view(sample_path("xBimTeam-XbimEssentials/SampleHouse4.ifc"));
    BOOST_REQUIRE(view.loaded);
    view.renderer->zoom_to_products();
    view.draw_frame();
    const QImage whole_image = view.renderer->control()->grabFramebuffer();
    whole_image.save("frame_drawing_house.png");
    const QColor whole = centre_colour(whole_image);
    BOOST_TEST(whole.lightness() < 250); // the house, not the background

    Late_Clock late;
    view.renderer->frame.clock = &late;
    view.renderer->frame.check_interval = min_check_interval;
    view.renderer->redraw(false);
    int paints = 0;
    while (!view.renderer->frame.is_complete() && paints < 10000) {
        view.renderer->control()->grabFramebuffer();
        ++paints;
    }
    BOOST_TEST(paints > 1);
    BOOST_TEST(view.renderer->frame.is_complete());
    BOOST_TEST(view.renderer->frame.check_interval >= min_check_interval);
    // The slices add up to the same picture.
    BOOST_TEST(centre_colour(view.renderer->control()->grabFramebuffer()).rgb() == whole.rgb());

    // Off screen the budget does not count: one call draws everything.
    const QImage image = view.renderer->render_offscreen(400, 300);
    BOOST_REQUIRE(!image.isNull());
    BOOST_TEST(centre_colour(image).rgb() == whole.rgb());
    view.renderer->frame.clock = nullptr;
}

namespace {

// What the screen shows of the view once the window has composed its paints (a grab of the
// widget's buffer draws without that composition).
QImage on_screen(QWidget* w) {
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    return w->screen()->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

// Each slice of a frame is composed on the screen before the next is drawn. Where the render
// context has no framebuffers of its own (the active selection off), the frame goes on in the
// widget's buffer, which the widget cleared after each composition: the screen showed only the
// last slice's drawing, an empty view with the orbit centre's tripod, and so did every later
// paint of the complete frame. With the framebuffers the picture is the same to the pixel, the
// tripod's too; without them the marks along the bottom edge (an unfinished slice's progress
// line, the caption blended again by each paint) stay in the kept buffer and are left out.
BOOST_DATA_TEST_CASE(a_frame_in_slices_shows_on_the_screen_as_a_frame_in_one_call,
                     boost::unit_test::data::make({false, true}), framebuffers) {
    View_Fixture view(sample_path("xBimTeam-XbimEssentials/SampleHouse4.ifc"));
    BOOST_REQUIRE(view.loaded);
    IfcRenderer& r = *view.renderer;
    r.control()->make_current();
    if (!framebuffers) r.render()->invalidate_framebuffers();
    BOOST_TEST(r.uses_offscreen_framebuffers() == framebuffers);
    r.zoom_to_products();
    view.draw_frame();
    r.redraw(false);
    r.frame.whole_frame = 1;
    const QImage whole = on_screen(r.control());
    BOOST_TEST(r.frame.is_complete());
    BOOST_TEST(centre_colour(whole).lightness() < 250); // the house, not the background
    const QRect compared = framebuffers ? whole.rect() : QRect(0, 0, whole.width(), whole.height() - 24);

    Late_Clock late;
    r.frame.clock = &late;
    r.frame.check_interval = min_check_interval;
    r.redraw(false);
    int paints = 0;
    r.after_paint_hook = [&paints](IfcRenderer&) { ++paints; };
    QImage sliced;
    for (int i = 0; i < 10000 && !r.frame.is_complete(); ++i)
        sliced = on_screen(r.control());
    r.frame.clock = nullptr;
    r.after_paint_hook = nullptr;
    BOOST_TEST(paints > 1);
    BOOST_TEST(r.frame.is_complete());
    BOOST_TEST(pixels_differing(whole, sliced, compared) == 0);
    // A paint of the complete frame, as a changed overlay asks for, shows the picture again.
    r.control()->update();
    BOOST_TEST(pixels_differing(whole, on_screen(r.control()), compared) == 0);
}

BOOST_AUTO_TEST_CASE(a_one_pixel_view_still_draws_into_two_by_two) {
    View_Fixture view(sample_path("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc"), 1, 1);
    BOOST_REQUIRE(view.loaded);
    GLint viewport[4] = {0, 0, 0, 0};
    view.renderer->after_paint_hook = [&viewport](IfcRenderer&) { glGetIntegerv(GL_VIEWPORT, viewport); };
    view.renderer->control()->resize(1, 1);
    view.draw_frame();
    BOOST_TEST(viewport[2] == 2);
    BOOST_TEST(viewport[3] == 2);
}

BOOST_AUTO_TEST_CASE(a_screenshot_past_the_limits_is_drawn_at_the_largest_size) {
    View_Fixture view(sample_path("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc"));
    BOOST_REQUIRE(view.loaded);
    GLint max_dims[2] = {0, 0}, max_buffer = 0;
    view.renderer->control()->make_current();
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, max_dims);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &max_buffer);
    const QImage image = view.renderer->render_offscreen(std::numeric_limits<std::size_t>::max(), 3);
    BOOST_REQUIRE(!image.isNull());
    BOOST_TEST(image.width() == std::min(max_dims[0], max_buffer));
    BOOST_TEST(image.height() == 3);
    // The view works on at its own size.
    view.renderer->zoom_to_products();
    view.draw_frame();
    BOOST_TEST(view.pick(200, 150) == view.first_of_type(IfcWall));
}

BOOST_AUTO_TEST_CASE(a_mesh_mapped_four_times_is_compiled_once) {
    const std::size_t before = OpenGL::gl_display_lists().compiled_lists();
    View_Fixture view(
        sample_path("buildingSMART-IFC4.3.x-sample-models/mapped-shape-with-multiple-items.ifc"));
    BOOST_REQUIRE(view.loaded);
    view.renderer->zoom_to_products();
    view.draw_frame();
    std::size_t placements = 0, own_lists = 0;
    std::set<const Render_Record*> meshes;
    for (Ifc_Product* p : view.renderer->drawable_products()) {
        for (const Render_Record& r : p->solid_records)
            own_lists += (r.face_list != 0) + (r.line_list != 0) + (r.third_list != 0) +
                         (r.fourth_list != 0) + (r.corner_list != 0);
        for (const Item_Record& item : p->item_records) {
            if (item.item_record == nullptr) continue;
            ++placements;
            meshes.insert(item.item_record);
        }
    }
    std::size_t mesh_lists = 0;
    for (const Render_Record* r : meshes)
        mesh_lists += (r->face_list != 0) + (r->line_list != 0) + (r->third_list != 0) +
                      (r->fourth_list != 0) + (r->corner_list != 0);
    BOOST_TEST(placements >= 4 * meshes.size());
    BOOST_TEST(!meshes.empty());
    BOOST_TEST(OpenGL::gl_display_lists().compiled_lists() - before == own_lists + mesh_lists);
}

// The view's background schemes with and without samples: a background of one colour is cleared
// to, and the window's frame and an off-screen picture keep every pixel the background's quad
// gives; a gradient is drawn by its quad either way.
struct Background_Row {
    int scheme;
    int samples;
    bool uniform;
    QRgb corner; // of a uniform background
};
std::ostream& operator<<(std::ostream& out, const Background_Row& r) {
    return out << "scheme " << r.scheme << ", " << r.samples << " samples";
}
const Background_Row background_rows[] = {
    {0, 0, true, qRgb(255, 255, 255)},
    {0, 8, true, qRgb(255, 255, 255)},
    {1, 8, false, 0},
    {2, 8, false, 0},
    {3, 0, true, qRgb(113, 113, 113)},
    {3, 8, true, qRgb(113, 113, 113)},
    {4, 8, true, qRgb(45, 45, 45)},
};

BOOST_DATA_TEST_CASE(a_background_of_one_colour_is_cleared_to_the_pixels_its_quad_gives,
                     boost::unit_test::data::make(background_rows), row) {
    View_Fixture view(sample_path("xBimTeam-XbimEssentials/SampleHouse4.ifc"), 400, 300, row.samples);
    BOOST_REQUIRE(view.loaded);
    view.renderer->set_colour_scheme(row.scheme);
    view.renderer->zoom_to_products();
    BOOST_TEST(view.renderer->render()->background_is_uniform() == row.uniform);
    view.renderer->clear_uniform_background = false;
    view.draw_frame();
    const QImage by_quad = view.renderer->control()->grabFramebuffer();
    const QImage shot_by_quad = view.renderer->render_offscreen(200, 150);
    view.renderer->clear_uniform_background = true;
    view.draw_frame();
    const QImage cleared = view.renderer->control()->grabFramebuffer();
    const QImage shot_cleared = view.renderer->render_offscreen(200, 150);
    BOOST_TEST(centre_colour(cleared).lightness() < 250); // the house is drawn over it
    BOOST_TEST(pixels_differing(cleared, by_quad) == 0);
    BOOST_TEST(pixels_differing(shot_cleared, shot_by_quad) == 0);
    if (row.uniform) {
        BOOST_TEST(cleared.pixel(0, 0) == row.corner);
        BOOST_TEST(cleared.pixel(0, cleared.height() - 1) == row.corner);
        BOOST_TEST(shot_cleared.pixel(shot_cleared.width() - 1, 0) == row.corner);
    }
}

BOOST_AUTO_TEST_SUITE_END()

namespace {

// The box of the pixels in the region that differ from the background colour at its corner.
QRect marked_box(const QImage& image, const QRect& region) {
    const QRgb background = image.pixel(region.right(), region.top());
    QRect box;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (image.pixel(x, y) != background) box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

BOOST_AUTO_TEST_SUITE(window_marks, *boost::unit_test::label("gui"))

BOOST_AUTO_TEST_CASE(the_caption_sits_in_the_corner_of_the_window_and_not_in_screenshots) {
    View_Fixture view(sample_path("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc"));
    BOOST_REQUIRE(view.loaded);
    view.renderer->zoom_to_products();
    view.draw_frame();
    const QImage window = view.renderer->control()->grabFramebuffer();
    window.save("window_marks_caption.png");
    const QRect corner(250, 260, 150, 40);
    const QRect text = marked_box(window, corner);
    BOOST_TEST_MESSAGE("caption box " << text.x() << "," << text.y() << " " << text.width() << "x"
                                      << text.height());
    BOOST_REQUIRE(!text.isEmpty());
    // Right-aligned 6 pixels from the right edge, on the line 6 pixels above the bottom, about 18
    // pixels high for capitals.
    BOOST_TEST(text.right() <= 400 - 6);
    BOOST_TEST(text.right() >= 400 - 12);
    BOOST_TEST(text.bottom() <= 300 - 6);
    BOOST_TEST(text.height() >= 9);
    BOOST_TEST(text.height() <= 20);
    BOOST_TEST(text.width() > 3 * text.height());
    const QImage shot = view.renderer->render_offscreen(400, 300);
    BOOST_TEST(marked_box(shot, corner).isEmpty());
}

BOOST_AUTO_TEST_SUITE_END()
