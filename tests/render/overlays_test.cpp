// Cutting planes, the hover overlay and the flattened views as a person sees them under Xvfb.
#include "view_fixture.h"

#include "step/generated/ifc_entity_types.h"

namespace {

// Loads the sample wall and keeps its bounding box. With no IfcWall in the model, wall stays null
// and the box stays all zero, so each test requires loaded and wall before it asks for points or
// picks.
struct Wall_View : View_Fixture {
    Wall_View() : View_Fixture(sample_path("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc")) {
        wall = first_of_type(IfcWall);
        if (wall) wall->get_bounding_box(lo, hi);
    }
    // A point of the wall's middle height and thickness, the fraction t along its length.
    OpenGL::Vector3d along(double t) const {
        // The longer horizontal side of the box counts as the length, and x wins a tie.
        // length_axis makes the same comparison, so a plane's normal and the points from along
        // share one axis. With x from 0 to 4 and a y side of 0.2, along(0.25) has x = 1.
        const bool along_x = hi.x - lo.x >= hi.y - lo.y;
        const OpenGL::Vector3d c{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
        if (along_x) return {lo.x + t * (hi.x - lo.x), c.y, c.z};
        return {c.x, lo.y + t * (hi.y - lo.y), c.z};
    }
    OpenGL::Vector3d length_axis() const {
        return hi.x - lo.x >= hi.y - lo.y ? OpenGL::Vector3d{1, 0, 0} : OpenGL::Vector3d{0, 1, 0};
    }
    Ifc_Product* pick_point(const OpenGL::Vector3d& p) {
        int x = 0, y = 0;
        // A point without a pixel gives null and no pick is made.
        if (!pixel_of(p, x, y)) return nullptr;
        return pick(x, y);
    }
    Ifc_Product* wall = nullptr;
    OpenGL::Vector3d lo{0, 0, 0}, hi{0, 0, 0};
};

// Pixels that are clearly green: the hover lines.
int green_pixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c(image.pixel(x, y));
            // The comparison adds 0 or 1. Green must lead both red and blue by more than 40: (100,
            // 141, 100) counts, (100, 140, 100) does not, and greys or white never do.
            n += c.green() > c.red() + 40 && c.green() > c.blue() + 40;
        }
    return n;
}

} // namespace

BOOST_AUTO_TEST_SUITE(overlays, *boost::unit_test::label("gui"))

BOOST_AUTO_TEST_CASE(a_cutting_plane_takes_away_half_the_wall_from_view_and_picking) {
    Wall_View view;
    BOOST_REQUIRE(view.loaded && view.wall);
    view.renderer->zoom_to_products();
    view.draw_frame();
    BOOST_TEST(view.pick_point(view.along(0.25)) == view.wall);
    BOOST_TEST(view.pick_point(view.along(0.75)) == view.wall);
    CuttingPlane plane;
    plane.normal = view.length_axis();
    // The normal runs towards growing t from the middle, so 0.75 lies on its side of the plane and
    // 0.25 behind it.
    plane.point = view.along(0.5);
    view.renderer->view_options.cutting_planes.push_back(plane);
    view.renderer->view_options.cutting = 1;
    view.draw_frame();
    // The side the normal points to stays.
    BOOST_TEST(view.pick_point(view.along(0.75)) == view.wall);
    // This point gave the wall before the cut and the camera has not moved since, so the changed
    // answer comes from the plane.
    BOOST_TEST(view.pick_point(view.along(0.25)) != view.wall);
    // The plane stays in the list; the switch alone has to bring the cut half back.
    view.renderer->view_options.cutting = 0;
    view.draw_frame();
    BOOST_TEST(view.pick_point(view.along(0.25)) == view.wall);
}

BOOST_AUTO_TEST_CASE(a_hovered_wall_is_outlined_in_green) {
    Wall_View view;
    BOOST_REQUIRE(view.loaded && view.wall);
    view.renderer->zoom_to_products();
    view.draw_frame();
    // Green already in the scene is counted first, so only what the hover adds goes towards the
    // 200 pixels.
    const int before = green_pixels(view.renderer->control()->grabFramebuffer());
    view.renderer->hover_list = {view.wall};
    view.draw_frame();
    const QImage hovered = view.renderer->control()->grabFramebuffer();
    hovered.save("overlays_hovered_wall.png");
    BOOST_TEST(green_pixels(hovered) > before + 200);
    // The overlay tints the wall; it does not make the window see-through where the wall is.
    int x = 0, y = 0;
    BOOST_REQUIRE(view.pixel_of(view.along(0.3), x, y));
    const QColor tinted(hovered.pixel(x, y));
    BOOST_TEST(tinted.alpha() == 255);
    BOOST_TEST(tinted.lightness() < 240);
    // Screenshots leave the hover out.
    BOOST_TEST(green_pixels(view.renderer->render_offscreen(400, 300)) <= before);
}

BOOST_AUTO_TEST_CASE(the_plan_beside_the_model_is_drawn_and_picked) {
    Wall_View view;
    BOOST_REQUIRE(view.loaded && view.wall);
    view.renderer->view_options.flattened_views = 1;
    view.renderer->view_options.flattened_kind = 0;
    view.renderer->update_scene_extent();
    view.renderer->zoom_to_products();
    view.draw_frame();
    const std::vector<CentralCam> flats = view.renderer->flattening_cameras(0);
    // Required, not just tested, because flats[0] is read below.
    BOOST_REQUIRE(flats.size() == 1u);
    BOOST_TEST(view.renderer->flattening_cameras(1).empty());
    // Where the wall's centre lands in the plan.
    CentralCam saved = view.renderer->camera;
    // pixel_of takes no camera, so the plan's camera stands in as the renderer's for that one
    // call. The saved one goes back before the check on seen, which can end the test, and before
    // the pick.
    view.renderer->camera = flats[0];
    int x = 0, y = 0;
    const bool seen = view.pixel_of(view.along(0.5), x, y);
    view.renderer->camera = saved;
    BOOST_REQUIRE(seen);
    view.renderer->control()->grabFramebuffer().save("overlays_plan_view.png");
    if (x >= 0 && x < 400 && y >= 0 && y < 300) BOOST_TEST(view.pick(x, y) == view.wall);
}

BOOST_AUTO_TEST_SUITE_END()
