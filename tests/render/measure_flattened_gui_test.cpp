// A measured distance drawn into the flattened plan beside the model under Xvfb: the squashed copy
// of its line shows in the measurement colour where the plan's camera puts the segment (picture
// written for a look).
#include "pixel_compare.h"
#include "view_fixture.h"

#include "render/area_drawing.h"
#include "render/measure_modes.h"
#include "render/measure_points.h"
#include "step/generated/ifc_entity_types.h"

#include <boost/test/unit_test.hpp>

#include <algorithm>

using OpenGL::Vector3d;

namespace {

// The pixel (client coordinates, y from the top) a world point is drawn at under the camera.
bool pixel_under(View_Fixture& view, const CentralCam& camera, const Vector3d& point, int& x, int& y) {
    double projection[16];
    view.renderer->camera.apply();
    view.renderer->camera.projection_matrix(view.renderer->render()->aspect(), projection);
    const OpenGL::Viewport viewport{0, 0, view.renderer->render()->viewport_width(),
                                    view.renderer->render()->viewport_height()};
    Vector3d window;
    if (!OpenGL::project_point(point, camera.modelview, projection, viewport, window)) return false;
    x = static_cast<int>(window.x);
    y = viewport.height - 1 - static_cast<int>(window.y);
    return true;
}

// Whether a pixel within two of (x, y) has the measurement line's colour.
bool line_colour_near(const QImage& image, int x, int y) {
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const QPoint p(x + dx, y + dy);
            if (!image.rect().contains(p)) continue;
            const QColor c = image.pixelColor(p);
            if (c.red() > 200 && c.green() < 60 && c.blue() > 80 && c.blue() < 180) return true;
        }
    return false;
}

// The view's picture with the selected areas drawn from their lists or face by face.
QImage picture(View_Fixture& view, bool lists) {
    draw_areas_from_lists = lists;
    view.draw_frame();
    QImage shown = view.renderer->control()->grabFramebuffer();
    draw_areas_from_lists = true;
    return shown;
}

} // namespace

BOOST_AUTO_TEST_SUITE(measure_flattened_gui, *boost::unit_test::label("gui"))

BOOST_AUTO_TEST_CASE(a_measured_distance_shows_in_the_flattened_plan) {
    View_Fixture view(sample_path("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc"), 400, 300);
    BOOST_REQUIRE(view.loaded);
    Ifc_Product* wall = view.first_of_type(IfcWall);
    BOOST_REQUIRE(wall != nullptr);
    std::vector<Vector3d> corners;
    corners_near_pick(wall, corners, nullptr);
    BOOST_REQUIRE(corners.size() >= 8u);
    // The wall's longest edge on its top.
    const auto top = std::max_element(corners.begin(), corners.end(),
                                      [](const Vector3d& a, const Vector3d& b) { return a.z < b.z; });
    Vector3d far = *top;
    for (const Vector3d& c : corners)
        if (std::fabs(c.z - top->z) < 1e-6 && (c - *top).length() > (far - *top).length()) far = c;
    Measurement& m = view.renderer->measurement();
    m.kind = 10;
    m.segments.segments.push_back(Segment{MeasurePoint{*top, wall}, MeasurePoint{far, wall}});
    const Vector3d middle = Vector3d::scaled(*top + far, 0.5) + wall->offset;

    view.renderer->view_options.flattened_views = 1;
    view.renderer->view_options.flattened_kind = 0;
    view.renderer->update_scene_extent();
    view.renderer->zoom_to_products();
    view.draw_frame();
    const std::vector<CentralCam> flat = view.renderer->flattening_cameras(0);
    BOOST_REQUIRE(flat.size() == 1u);
    int x = 0, y = 0;
    BOOST_REQUIRE(pixel_under(view, flat.front(), middle, x, y));
    const QImage with = view.renderer->control()->grabFramebuffer();
    with.save("measure_flattened_plan.png");
    BOOST_TEST(line_colour_near(with, x, y));

    // Without the measurement the plan shows no such line there.
    m.segments.segments.clear();
    view.draw_frame();
    BOOST_TEST(!line_colour_near(view.renderer->control()->grabFramebuffer(), x, y));
}

BOOST_AUTO_TEST_CASE(selected_areas_show_in_the_flattened_plan_as_every_face_drew_them) {
    View_Fixture view(sample_path("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc"), 400, 300);
    BOOST_REQUIRE(view.loaded);
    Ifc_Product* wall = view.first_of_type(IfcWall);
    BOOST_REQUIRE(wall != nullptr);
    view.renderer->view_options.flattened_views = 1;
    view.renderer->view_options.flattened_kind = 0;
    view.renderer->update_scene_extent();
    view.renderer->zoom_to_products();
    const QImage bare = picture(view, true);
    Measurement& m = view.renderer->measurement();
    m.kind = 19;
    m.areas.push_stamp(measure_now());
    m.areas.toggle_product(wall);
    const QImage lists = picture(view, true);
    lists.save("measure_flattened_areas.png");
    const QRect all = lists.rect();
    BOOST_TEST(pixels_differing(lists, picture(view, false), all) == 0);
    view.renderer->skip_unseen_detail = false;
    BOOST_TEST(pixels_differing(picture(view, true), picture(view, false), all) == 0);
    view.renderer->skip_unseen_detail = true;
    // The squashed copy of the wall's areas stands where the plan's camera puts the wall.
    const std::vector<CentralCam> flat = view.renderer->flattening_cameras(0);
    BOOST_REQUIRE(flat.size() == 1u);
    OpenGL::Vector3d lo, hi;
    BOOST_REQUIRE(wall->get_mesh_bounds(lo, hi));
    int x = 0, y = 0;
    BOOST_REQUIRE(pixel_under(view, flat.front(), Vector3d::scaled(lo + hi, 0.5) + wall->offset, x, y));
    BOOST_TEST(pixels_differing(lists, bare, QRect(x - 3, y - 3, 7, 7) & all) > 10);
}

BOOST_AUTO_TEST_SUITE_END()
