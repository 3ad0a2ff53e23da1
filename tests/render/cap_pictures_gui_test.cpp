// Filled section caps that lie in one plane under Xvfb: a post standing in the slab that holds it,
// cut through both, shows the post's cap whole inside the slab's (not the two fighting into
// stripes); and the pictures of the house in a storey slice with the minimap, written for a look.
#include "view_fixture.h"

#include "step/generated/ifc_entity_types.h"

#include <boost/test/unit_test.hpp>

#include <QtGui/QColor>

namespace {

struct Cut_Post : View_Fixture {
    Cut_Post()
        : View_Fixture(std::string(TESSALINE_SOURCE_DIR) + "/tests/data/cap-post-in-slab.ifc", 300, 300) {}

    // Everything above half the slab's height goes; the caps are the products' own.
    void cut_and_look_down() {
        CuttingPlane plane;
        plane.normal = {0, 0, -1};
        OpenGL::Vector3d lo, hi;
        BOOST_TEST_REQUIRE(renderer->products_box(lo, hi));
        plane.point = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, lo.z + 0.25 * (hi.z - lo.z)};
        renderer->view_options.cutting_planes.push_back(plane);
        renderer->view_options.cutting = 1;
        renderer->view_options.fill_slice = 1;
        renderer->fast_fill = false;
        renderer->section_caps_stale = true;
        plan_view();
        centre = plane.point;
    }
    OpenGL::Vector3d centre;
};

bool bluish(const QColor& c) {
    return c.blue() > 2 * c.red() && c.blue() > 2 * c.green();
}

} // namespace

BOOST_AUTO_TEST_SUITE(cap_pictures_gui, *boost::unit_test::label("gui"))

BOOST_FIXTURE_TEST_CASE(a_post_cut_inside_its_slab_shows_its_own_cap_whole, Cut_Post) {
    BOOST_TEST_REQUIRE(loaded);
    cut_and_look_down();
    const QImage cut = renderer->control()->grabFramebuffer();
    cut.save("cap_post_in_slab.png");
    // The post is 0.5 m square in the middle; look at the inner part of its half of smaller x (the
    // plane's label is written from the middle on) and at the slab beside it.
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0, sx = 0, sy = 0;
    BOOST_TEST_REQUIRE(pixel_of(centre + OpenGL::Vector3d(-0.2, -0.2, 0), x0, y0));
    BOOST_TEST_REQUIRE(pixel_of(centre + OpenGL::Vector3d(-0.04, 0.2, 0), x1, y1));
    BOOST_TEST_REQUIRE(pixel_of(centre + OpenGL::Vector3d(1.2, 1.2, 0), sx, sy));
    int seen = 0, post = 0;
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
        for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) {
            ++seen;
            post += bluish(cut.pixelColor(x, y)) ? 1 : 0;
        }
    BOOST_TEST_REQUIRE(seen > 50);
    BOOST_TEST(post == seen);
    const QColor slab = cut.pixelColor(sx, sy);
    BOOST_TEST((slab.red() > 2 * slab.blue() && slab.red() > 2 * slab.green()));
}

BOOST_AUTO_TEST_CASE(the_house_in_a_storey_slice_shows_the_minimap) {
    View_Fixture view(sample_path("xBimTeam-XbimEssentials/SampleHouse4.ifc"), 800, 600);
    BOOST_REQUIRE(view.loaded);
    IfcRenderer& r = *view.renderer;
    OpenGL::Vector3d lo, hi;
    BOOST_REQUIRE(r.products_box(lo, hi));
    // A slice 1.2 m above the ground floor: a plane keeping what lies below, its cap on.
    CuttingPlane plane;
    plane.normal = {0, 0, -1};
    plane.point = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, lo.z + 1.2};
    r.view_options.cutting_planes.push_back(plane);
    r.view_options.cutting = 1;
    r.view_options.fill_slice = 1;
    r.section_caps_stale = true;
    r.view_options.slice = 1;
    r.minimap.visible = true;
    // The eye outside the house at ground-floor height, looking down into the slice: the minimap
    // takes the storey of the eye's height.
    const OpenGL::Vector3d target{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, -global_model_offset.z};
    const OpenGL::Vector3d eye{lo.x + 0.3 * (hi.x - lo.x), lo.y - 0.5 * (hi.y - lo.y),
                               1.5 - global_model_offset.z};
    const double scale = 1000 / OpenGL::distance(eye, target);
    Camera_Direction look;
    look.position = OpenGL::Vector3d::scaled(eye, scale);
    look.direction = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
    look.up = {0, 0, 1};
    look.scale = scale;
    look.field_of_view = 45;
    r.camera.set_direction(look);
    r.camera.centre = OpenGL::Vector3d::scaled(target, scale);
    r.camera.apply();
    view.draw_frame();
    const QImage shot = r.control()->grabFramebuffer();
    shot.save("house_storey_slice_minimap.png");
    // The minimap's square (bottom left by default) is not the sky behind the house.
    BOOST_TEST(r.minimap_shown());
    const int size = r.minimap.size;
    BOOST_TEST_REQUIRE(size <= shot.width());
    BOOST_TEST(shot.pixel(size / 2, shot.height() - size / 2) != shot.pixel(shot.width() - 2, 2));
}

BOOST_AUTO_TEST_SUITE_END()
