// What a frame may leave out without a visible change: products outside the view, the meshes of
// products smaller than half a pixel (drawn as their boxes), and an identification image that
// would come out as the one already drawn.
#include "view_fixture.h"

#include "render/pick_ids.h"
#include "render/screen_extent.h"
#include "render/view_plugins.h"
#include "render/view_selection.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

const char* const house_file = "xBimTeam-XbimEssentials/SampleHouse4.ifc";
const char* const institute_file = "opensourceBIM-TestFiles/AC11-Institute-Var-2-IFC.ifc";
const char* const railway_file =
    "buildingSMART-IFC4.x-IF/01-ACCA-RFI-Track-Cancello-San-Felice-a-Cancello.ifc";

// How many drawable products the view's camera puts in the class.
int count_of(View_Fixture& view, OpenGL::Screen_Extent extent) {
    IfcRenderer& r = *view.renderer;
    double projection[16];
    r.camera.apply();
    r.camera.projection_matrix(r.render()->aspect(), projection);
    const OpenGL::Screen_Extent_Test test(projection, r.camera.modelview, r.render()->viewport_width(),
                                          r.render()->viewport_height());
    int n = 0;
    for (Ifc_Product* p : r.drawable_products()) {
        OpenGL::Vector3d lo, hi;
        if (p->get_mesh_bounds(lo, hi) && test.classify(lo, hi, p->offset_matrix()) == extent) ++n;
    }
    return n;
}

struct Picture_Difference {
    int model_pixels = 0; // pixels of the exact picture that are not the background
    int differing = 0;
};

// Both pictures of the view: every product from its lists, and with the unseen detail left out.
Picture_Difference compare_pictures(View_Fixture& view, const char* name) {
    IfcRenderer& r = *view.renderer;
    r.skip_unseen_detail = false;
    const QImage exact = r.render_offscreen(400, 300);
    r.skip_unseen_detail = true;
    const QImage quick = r.render_offscreen(400, 300);
    BOOST_REQUIRE(!exact.isNull());
    BOOST_REQUIRE(exact.size() == quick.size());
    if (const char* folder = std::getenv("TESSALINE_TEST_PICTURES")) {
        exact.save(QString(folder) + "/" + name + "_exact.png");
        quick.save(QString(folder) + "/" + name + "_quick.png");
    }
    Picture_Difference d;
    for (int y = 0; y < exact.height(); ++y)
        for (int x = 0; x < exact.width(); ++x) {
            // The background is a vertical gradient: the first pixel of the row shows it.
            if (exact.pixel(x, y) != exact.pixel(0, y)) ++d.model_pixels;
            if (exact.pixel(x, y) != quick.pixel(x, y)) ++d.differing;
        }
    return d;
}

} // namespace

BOOST_AUTO_TEST_SUITE(unseen_detail, *boost::unit_test::label("gui"))

// The boxes of products below a pixel drawn in batches (their matrices joined beside the driver's)
// give every pixel the boxes drawn one at a time give: the railway's sleepers fitted, turned and
// tilted, and far off.
BOOST_AUTO_TEST_CASE(boxes_drawn_in_batches_give_the_pixels_of_boxes_drawn_one_at_a_time) {
    struct Case {
        const char* file;
        double turn, tilt, zoom_out;
    };
    const Case cases[] = {{railway_file, 0, 0, 1}, {railway_file, 37, -20, 1}, {railway_file, 140, 25, 3}};
    for (const Case& c : cases) {
        BOOST_TEST_CONTEXT(c.file << " turned " << c.turn << " tilted " << c.tilt) {
            View_Fixture view(sample_path(c.file));
            BOOST_REQUIRE(view.loaded);
            IfcRenderer& r = *view.renderer;
            r.zoom_to_products();
            r.camera.rotate_about(r.camera.centre, c.tilt, c.turn);
            if (c.zoom_out > 1) CameraZoom(r.camera).zoom_out(c.zoom_out);
            r.batch_box_edges = false;
            const QImage single = r.render_offscreen(400, 300);
            r.batch_box_edges = true;
            const QImage batched = r.render_offscreen(400, 300);
            BOOST_REQUIRE(!single.isNull());
            BOOST_REQUIRE(single.size() == batched.size());
            BOOST_TEST(count_of(view, OpenGL::Screen_Extent::below_a_pixel) > 20);
            int differing = 0, model_pixels = 0;
            for (int y = 0; y < single.height(); ++y)
                for (int x = 0; x < single.width(); ++x) {
                    if (single.pixel(x, y) != single.pixel(0, y)) ++model_pixels;
                    if (single.pixel(x, y) != batched.pixel(x, y)) ++differing;
                }
            BOOST_TEST(model_pixels > 100);
            BOOST_TEST(differing == 0);
        }
    }
}

// The lit faces of those boxes drawn in batches (the normal matrices formed beside the driver's)
// give every pixel of the boxes drawn one at a time: fitted, turned and tilted, far off, and with
// every placement mirrored, scaled alike in all three axes, scaled unevenly and sheared (the kinds
// of matrices the driver inverts in different ways; a shear turns the faces' normals). The edges
// are left out, as they would cover the faces' pixels. Most of those boxes cover no pixel's centre
// (no sample position, multisampled) and are left out of the batches; the pictures stay the same.
BOOST_AUTO_TEST_CASE(box_faces_drawn_in_batches_give_the_pixels_of_box_faces_drawn_one_at_a_time) {
    struct Case {
        double turn, tilt, zoom_out;
        double linear[9]; // applied to each placement's axes, row by row
    };
    const Case cases[] = {
        {0, 0, 1, {1, 0, 0, 0, 1, 0, 0, 0, 1}},         {37, -20, 1, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {140, 25, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}},      {37, -20, 1, {-1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {60, 30, 1, {1.5, 0, 0, 0, 1.5, 0, 0, 0, 1.5}}, {200, -35, 2, {1, 0, 0, 0, 2.5, 0, 0, 0, 0.75}},
        {37, -20, 1, {1, 0.8, 0, 0, 1, 0.3, 0.5, 0, 1}}};
    for (const int samples : {0, 4}) {
        View_Fixture view(sample_path(railway_file), 400, 300, samples);
        BOOST_REQUIRE(view.loaded);
        IfcRenderer& r = *view.renderer;
        BOOST_TEST(r.render()->samples() == samples);
        // The products' lists made and coloured once; then no edges, which would hide the faces.
        BOOST_REQUIRE(!r.render_offscreen(40, 30).isNull());
        std::vector<OpenGL::Matrix> placements;
        for (Ifc_Product* p : r.drawable_products()) {
            placements.push_back(p->offset_matrix());
            for (Render_Record& record : p->solid_records)
                record.edge_colour.alpha = 0;
            for (Item_Record& item : p->item_records)
                item.edge_colour.alpha = 0;
        }
        for (const Case& c : cases) {
            BOOST_TEST_CONTEXT("samples " << samples << " turned " << c.turn << " tilted " << c.tilt
                                          << " linear " << c.linear[0] << " " << c.linear[1] << " "
                                          << c.linear[4] << " " << c.linear[8]) {
                std::size_t k = 0;
                for (Ifc_Product* p : r.drawable_products()) {
                    const OpenGL::Matrix& m = placements[k++];
                    for (int column = 0; column < 3; ++column)
                        for (int row = 0; row < 3; ++row) {
                            double sum = 0;
                            for (int i = 0; i < 3; ++i)
                                sum += m.m[i * 4 + row] * c.linear[i * 3 + column];
                            p->offset_matrix_to_change().m[column * 4 + row] = sum;
                        }
                }
                r.zoom_to_products();
                r.camera.rotate_about(r.camera.centre, c.tilt, c.turn);
                if (c.zoom_out > 1) CameraZoom(r.camera).zoom_out(c.zoom_out);
                r.batch_box_faces = false;
                const QImage single = r.render_offscreen(400, 300);
                r.batch_box_faces = true;
                const uint64_t left_out = r.unlit_boxes_left_out;
                const QImage batched = r.render_offscreen(400, 300);
                BOOST_REQUIRE(!single.isNull());
                BOOST_REQUIRE(single.size() == batched.size());
                const int below_a_pixel = count_of(view, OpenGL::Screen_Extent::below_a_pixel);
                BOOST_TEST(below_a_pixel > 20);
                BOOST_TEST(r.unlit_boxes_left_out - left_out > uint64_t(below_a_pixel / 2));
                int differing = 0, model_pixels = 0;
                for (int y = 0; y < single.height(); ++y)
                    for (int x = 0; x < single.width(); ++x) {
                        if (single.pixel(x, y) != single.pixel(0, y)) ++model_pixels;
                        if (single.pixel(x, y) != batched.pixel(x, y)) ++differing;
                    }
                BOOST_TEST(model_pixels > 5); // boxes below a pixel cover few pixels' centres
                BOOST_TEST(differing == 0);
            }
        }
    }
}

BOOST_AUTO_TEST_CASE(a_frame_of_the_same_view_keeps_its_identification_image) {
    View_Fixture view(sample_path(house_file));
    BOOST_REQUIRE(view.loaded);
    view.renderer->zoom_to_products();
    view.draw_frame();
    view.idle();
    const uint32_t drawn = view.renderer->identification_draws;
    Ifc_Product* house = view.pick(220, 170);
    BOOST_REQUIRE(house != nullptr);
    view.draw_frame();
    view.idle();
    BOOST_TEST(view.renderer->identification_draws == drawn);
    BOOST_TEST(view.pick(220, 170) == house);
    // Hiding what was picked draws the image again: the pixel now shows what lies behind it.
    view.renderer->selection.hide_node(house->tree_node, false);
    view.renderer->apply_view_options();
    view.draw_frame();
    view.idle();
    BOOST_TEST(view.renderer->identification_draws == drawn + 1);
    BOOST_TEST(view.pick(220, 170) != house);
    // So does a turn of the camera.
    view.renderer->camera.rotate_about(view.renderer->camera.centre, 0, 10);
    view.draw_frame();
    view.idle();
    BOOST_TEST(view.renderer->identification_draws == drawn + 2);
}

namespace {

// The products under every fourth pixel of the view, read from its identification image.
std::vector<Ifc_Product*> products_under_pixels(View_Fixture& view) {
    std::vector<Ifc_Product*> products;
    view.renderer->control()->make_current();
    view.renderer->render()->bind_identification_framebuffer();
    for (int y = 0; y < 300; y += 4)
        for (int x = 0; x < 400; x += 4)
            products.push_back(view.renderer->product_of_index(view.renderer->read_pick_index(x, 299 - y)));
    view.renderer->render()->bind_window_buffer();
    return products;
}

// The same, with the image drawn again at once for the view's camera.
std::vector<Ifc_Product*> products_drawn_at_once(View_Fixture& view) {
    IfcRenderer& r = *view.renderer;
    r.control()->make_current();
    r.render()->bind_identification_framebuffer();
    glViewport(0, 0, r.render()->viewport_width(), r.render()->viewport_height());
    r.camera.apply();
    r.draw_identification_pass(true, 0, 0);
    r.render()->bind_window_buffer();
    return products_under_pixels(view);
}

// Every pixel of the identification image as it stands: the index and the depth of each.
struct Identification_Pixels {
    std::vector<uint8_t> rgba;
    std::vector<float> depth;
};

Identification_Pixels identification_pixels(View_Fixture& view) {
    IfcRenderer& r = *view.renderer;
    const int w = r.render()->viewport_width(), h = r.render()->viewport_height();
    Identification_Pixels pixels;
    pixels.rgba.resize(static_cast<std::size_t>(w * h * 4));
    pixels.depth.resize(static_cast<std::size_t>(w * h));
    r.control()->make_current();
    r.render()->bind_identification_framebuffer();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.rgba.data());
    glReadPixels(0, 0, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, pixels.depth.data());
    r.render()->bind_window_buffer();
    return pixels;
}

// The whole image drawn at once, every pixel.
Identification_Pixels identification_pixels_at_once(View_Fixture& view) {
    products_drawn_at_once(view);
    return identification_pixels(view);
}

} // namespace

// The picture goes to the window without waiting for the identification image; the idle time after
// it draws the image once, the same image a pick right after the frame draws at once.
BOOST_AUTO_TEST_CASE(a_complete_frame_leaves_its_identification_image_to_the_idle_time) {
    View_Fixture view(sample_path(house_file));
    BOOST_REQUIRE(view.loaded);
    view.renderer->zoom_to_products();
    view.draw_frame();
    BOOST_REQUIRE(view.renderer->frame.is_complete());
    const uint32_t before = view.renderer->identification_draws;
    BOOST_TEST(!view.renderer->identification_ready());
    view.idle();
    BOOST_TEST(view.renderer->identification_ready());
    BOOST_TEST(view.renderer->identification_draws == before + 1);
    const std::vector<Ifc_Product*> idle_image = products_under_pixels(view);
    BOOST_TEST(idle_image.size() - std::count(idle_image.begin(), idle_image.end(), nullptr) > 500u);
    BOOST_TEST(products_drawn_at_once(view) == idle_image, boost::test_tools::per_element());

    // After a turn, the pick that comes before the idle time draws only the pixels around its
    // point at once; the idle time then draws the whole image once, which shows the picked
    // product there.
    view.renderer->camera.rotate_about(view.renderer->camera.centre, 0, 10);
    view.draw_frame();
    BOOST_TEST(!view.renderer->identification_ready());
    const uint32_t picked_before = view.renderer->identification_draws;
    const uint32_t regions_before = view.renderer->identification_region_draws;
    Ifc_Product* picked = view.pick(220, 170);
    BOOST_TEST(picked != nullptr);
    BOOST_TEST(view.renderer->identification_draws == picked_before);
    BOOST_TEST(view.renderer->identification_region_draws == regions_before + 1);
    BOOST_TEST(!view.renderer->identification_ready());
    // A second pick within those pixels reads them as they are.
    Ifc_Product* near_pick = view.pick(224, 168);
    BOOST_TEST(view.renderer->identification_region_draws == regions_before + 1);
    view.idle();
    BOOST_TEST(view.renderer->identification_draws == picked_before + 1);
    const std::vector<Ifc_Product*> picked_image = products_under_pixels(view);
    BOOST_TEST(picked_image[(170 / 4) * 100 + 220 / 4] == picked);
    BOOST_TEST(picked_image[(168 / 4) * 100 + 224 / 4] == near_pick);
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    BOOST_TEST(view.renderer->identification_draws == picked_before + 1);
    BOOST_TEST(products_drawn_at_once(view) == picked_image, boost::test_tools::per_element());

    // A frame restarted before the idle time comes (the view turning) draws no image for the frame
    // it left.
    view.renderer->camera.rotate_about(view.renderer->camera.centre, 0, 10);
    view.draw_frame();
    const uint32_t turned = view.renderer->identification_draws;
    view.renderer->frame.restart = 1;
    view.renderer->camera.rotate_about(view.renderer->camera.centre, 0, 10);
    view.renderer->paint();
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    BOOST_TEST(view.renderer->identification_draws == turned);
    view.renderer->frame.restart = 0;
}

// A pick before the image is whole draws the pixels around its point only, and they are those of
// the whole image: the same product and the same picked point at pixels over the whole view, in
// turned, mirrored-side, near and cut views; and the image the idle time puts together from its
// tiles is the image drawn at once, to the pixel and the depth.
BOOST_AUTO_TEST_CASE(picks_before_the_whole_image_read_what_the_whole_image_shows) {
    View_Fixture view(sample_path(house_file));
    BOOST_REQUIRE(view.loaded);
    struct Case {
        const char* name;
        double turn, tilt;
        int zoom_steps;
        bool cut;
    };
    const Case cases[] = {
        {"fitted", 0, 0, 0, false},
        {"turned half round", 180, 20, 0, false},
        {"near", 30, 10, -5, false},
        {"cut in half", 60, 15, 0, true}, // last: the cut stays
    };
    for (const Case& c : cases) {
        BOOST_TEST_CONTEXT(c.name) {
            view.renderer->camera.rotate_about(view.renderer->camera.centre, c.tilt, c.turn);
            view.renderer->zoom_to_products();
            for (int i = 0; i < -c.zoom_steps; ++i)
                view.renderer->wheel_zoom(-1, 200, 150, false, false);
            if (c.cut) BOOST_REQUIRE(view.fit_turned_and_cut(false, true));
            view.draw_frame();
            view.idle();
            const Identification_Pixels whole = identification_pixels(view);
            BOOST_TEST((whole.rgba == identification_pixels_at_once(view).rgba));
            BOOST_TEST((whole.depth == identification_pixels_at_once(view).depth));
            int hits = 0;
            double step = 0.5;
            for (int y = 7; y < 300; y += 29)
                for (int x = 5; x < 400; x += 37) {
                    // A frame of a view turned a little to and fro, so that the image in the
                    // framebuffer is not the frame's.
                    view.renderer->camera.rotate_about(view.renderer->camera.centre, 0, step);
                    step = -step;
                    view.draw_frame();
                    BOOST_REQUIRE(!view.renderer->identification_ready());
                    Ifc_Product* early = view.pick(x, y);
                    const OpenGL::Vector3d early_point = view.renderer->picked_point();
                    view.idle();
                    BOOST_REQUIRE(view.renderer->identification_ready());
                    BOOST_TEST(view.pick(x, y) == early);
                    if (early != nullptr) {
                        ++hits;
                        const OpenGL::Vector3d point = view.renderer->picked_point();
                        BOOST_TEST(point.x == early_point.x);
                        BOOST_TEST(point.y == early_point.y);
                        BOOST_TEST(point.z == early_point.z);
                    }
                }
            BOOST_TEST(hits >= 5);
        }
    }
}

namespace {

// A plug-in that draws one item, a square over the view's lower left quarter at the far plane's
// middle depth, in its identification colour, and hears of the clicks on it.
struct Square_Plugin : View_Plugins {
    void draw_identification(uint32_t product_count) override {
        ++draws;
        uint8_t rgb[3];
        if (!encode_pick_index(product_count + 1, rgb)) return;
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glColor3ub(rgb[0], rgb[1], rgb[2]);
        glBegin(GL_QUADS);
        glVertex3d(-1, -1, 0.999), glVertex3d(-0.5, -1, 0.999), glVertex3d(-0.5, -0.5, 0.999),
            glVertex3d(-1, -0.5, 0.999);
        glEnd();
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
    }
    void notify_draw_object_click(uint32_t number, int) override { clicked.push_back(number); }
    int draws = 0;
    std::vector<uint32_t> clicked;
};

} // namespace

// With a plug-in attached the tiles draw the products, and the image's last step the plug-in's
// items: a pick before the image is whole reads what the whole image shows, products and items,
// and the whole image is the one drawn at once; a frame whose products' part holds is drawn from
// the part kept aside, without tiles.
BOOST_AUTO_TEST_CASE(with_a_plugin_attached_the_tiles_leave_its_items_to_the_last_step) {
    View_Fixture view(sample_path(house_file));
    BOOST_REQUIRE(view.loaded);
    Square_Plugin plugin;
    view.renderer->plugins = &plugin;
    view.renderer->zoom_to_products();
    int hits = 0, items = 0;
    double step = 0.5;
    for (int y = 7; y < 300; y += 29)
        for (int x = 5; x < 400; x += 37) {
            view.renderer->camera.rotate_about(view.renderer->camera.centre, 0, step);
            step = -step;
            view.draw_frame();
            BOOST_REQUIRE(!view.renderer->identification_ready());
            const std::size_t clicks = plugin.clicked.size();
            Ifc_Product* early = view.pick(x, y);
            const bool early_item = plugin.clicked.size() > clicks;
            view.idle();
            BOOST_REQUIRE(view.renderer->identification_ready());
            const std::size_t clicks_whole = plugin.clicked.size();
            BOOST_TEST(view.pick(x, y) == early);
            BOOST_TEST((plugin.clicked.size() > clicks_whole) == early_item);
            hits += early != nullptr;
            items += early_item;
        }
    BOOST_TEST(hits >= 5);
    BOOST_TEST(items >= 3); // the square over the lower left quarter
    const Identification_Pixels whole = identification_pixels(view);
    const int draws = plugin.draws;
    const Identification_Pixels at_once = identification_pixels_at_once(view);
    BOOST_TEST((whole.rgba == at_once.rgba));
    BOOST_TEST((whole.depth == at_once.depth));
    BOOST_TEST(plugin.draws == draws + 1);
    // The same view again: the products' part kept aside serves, the plug-in draws once.
    view.draw_frame();
    view.idle();
    BOOST_TEST(plugin.draws == draws + 2);
    BOOST_TEST((identification_pixels(view).rgba == at_once.rgba));
    view.renderer->plugins = &no_view_plugins();
}

// While plug-ins are attached a tile the idle time has drawn holds the products only, until the
// image's last step draws the items over them. A pick on such a tile, or on the pixels of an earlier
// pick that a tile has drawn over since, reads what the whole image shows there: a click on an item
// reaches the plug-in however few tiles the idle time has drawn (on a busy machine with few
// processors it draws few between two events).
BOOST_AUTO_TEST_CASE(a_pick_on_a_tile_drawn_before_the_plugins_items_reads_the_whole_image) {
    View_Fixture view(sample_path(house_file));
    BOOST_REQUIRE(view.loaded);
    Square_Plugin plugin;
    view.renderer->plugins = &plugin;
    view.renderer->zoom_to_products();
    view.renderer->idle_identification_budget_s = 0; // a tile per idle event
    const int height = view.renderer->control()->height();
    struct Case {
        const char* name;
        bool picked_before_the_tile;
    };
    const Case cases[] = {{"a tile drawn before the pick", false},
                          {"a tile drawn over an earlier pick", true}};
    int items = 0;
    double step = 0.5;
    for (const Case& c : cases) {
        BOOST_TEST_CONTEXT(c.name) {
            // Pixels of the lower left tile, the first the idle time draws.
            for (int y = height - 58; y < height; y += 9)
                for (int x = 3; x < 60; x += 9) {
                    view.renderer->camera.rotate_about(view.renderer->camera.centre, 0, step);
                    step = -step;
                    view.draw_frame();
                    BOOST_REQUIRE(!view.renderer->identification_ready());
                    if (c.picked_before_the_tile) view.pick(x, y);
                    const uint32_t tiles = view.renderer->identification_tile_draws;
                    for (int i = 0; i < 100000 && view.renderer->identification_tile_draws == tiles; ++i)
                        QApplication::processEvents();
                    BOOST_REQUIRE(view.renderer->identification_tile_draws > tiles);
                    BOOST_REQUIRE(!view.renderer->identification_ready());
                    std::size_t clicks = plugin.clicked.size();
                    Ifc_Product* early = view.pick(x, y);
                    const bool early_item = plugin.clicked.size() > clicks;
                    view.idle();
                    BOOST_REQUIRE(view.renderer->identification_ready());
                    clicks = plugin.clicked.size();
                    BOOST_TEST(view.pick(x, y) == early);
                    const bool whole_item = plugin.clicked.size() > clicks;
                    BOOST_TEST(early_item == whole_item);
                    items += whole_item;
                }
        }
    }
    BOOST_TEST(items >= 10); // the square over the lower left quarter, behind the house in places
    view.renderer->plugins = &no_view_plugins();
}

BOOST_AUTO_TEST_CASE(leaving_out_the_products_outside_the_view_changes_no_pixel) {
    View_Fixture view(sample_path(house_file));
    BOOST_REQUIRE(view.loaded);
    view.renderer->zoom_to_products();
    view.draw_frame();
    for (int i = 0; i < 6; ++i)
        view.renderer->wheel_zoom(-1, 150, 120, false, false);
    view.renderer->camera.apply();
    BOOST_TEST(count_of(view, OpenGL::Screen_Extent::outside) > 10);
    const Picture_Difference d = compare_pictures(view, "house_near");
    BOOST_TEST(d.model_pixels > 10000);
    BOOST_TEST(d.differing == 0);
}

BOOST_AUTO_TEST_CASE(products_below_half_a_pixel_drawn_as_their_boxes_look_as_their_meshes_would) {
    View_Fixture view(sample_path(institute_file));
    BOOST_REQUIRE(view.loaded);
    view.renderer->zoom_to_products();
    view.draw_frame();
    // Farther off in perspective the furniture is smaller than a pixel.
    for (int i = 0; i < 7; ++i)
        view.renderer->wheel_zoom(1, 200, 150, false, false);
    view.draw_frame();
    view.renderer->camera.apply();
    BOOST_TEST(count_of(view, OpenGL::Screen_Extent::below_a_pixel) > 20);
    const Picture_Difference d = compare_pictures(view, "institute_far");
    BOOST_TEST_MESSAGE("below half a pixel " << count_of(view, OpenGL::Screen_Extent::below_a_pixel)
                                             << ", model pixels " << d.model_pixels << ", differing "
                                             << d.differing);
    BOOST_TEST(d.model_pixels > 100);
    BOOST_TEST(d.differing * 20 <= d.model_pixels);
    // Where nothing is small, nothing changes.
    view.renderer->zoom_to_products();
    view.draw_frame();
    view.renderer->camera.apply();
    BOOST_TEST(count_of(view, OpenGL::Screen_Extent::below_a_pixel) == 0);
    BOOST_TEST(compare_pictures(view, "institute_fit").differing == 0);
}

BOOST_AUTO_TEST_SUITE_END()
