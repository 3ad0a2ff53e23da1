// The storey minimap over a real house: the storey the eye is on, seen from above, with the eye's
// marker where the eye stands, in a view cut by a storey slice.
#include "view_fixture.h"

#include <boost/test/unit_test.hpp>

#include <QtGui/QColor>

#include <cmath>
#include <cstdlib>

namespace {

struct House_With_Minimap : View_Fixture {
    House_With_Minimap() : View_Fixture(sample_path("xBimTeam-XbimEssentials/SampleHouse4.ifc"), 640, 480) {
        renderer->minimap.visible = true;
        renderer->camera.field_of_view = 65;
        renderer->camera.reset_angles();
        renderer->zoom_to_products();
    }

    // Puts the eye over a point of the house at the height above the file's origin (the model may
    // be moved down from it), looking as before.
    void stand_at(double file_height) {
        const double height = file_height - global_model_offset.z;
        // The fitted view looks at the orbit centre; moving the eye keeps that direction.
        look = renderer->camera.centre - renderer->camera.scaled_position();
        OpenGL::Vector3d lo, hi;
        BOOST_TEST_REQUIRE(renderer->products_box(lo, hi));
        eye = {lo.x + 0.3 * (hi.x - lo.x), lo.y + 0.6 * (hi.y - lo.y), height};
        renderer->camera.position = OpenGL::Vector3d::scaled(eye, renderer->camera.scale);
        renderer->camera.apply();
    }

    // The client pixel of a plan point in the minimap (its square in the bottom left corner).
    void minimap_pixel(const OpenGL::Vector3d& point, int& x, int& y) {
        const CentralCam& plan = renderer->minimap_camera;
        double projection[16];
        plan.projection_matrix(1.0, projection);
        const int size = renderer->minimap.size;
        OpenGL::Vector3d window;
        BOOST_TEST_REQUIRE(OpenGL::project_point(point, plan.modelview, projection,
                                                 OpenGL::Viewport{0, 0, size, size}, window));
        x = static_cast<int>(window.x);
        y = renderer->render()->viewport_height() - 1 - static_cast<int>(window.y);
    }

    QImage picture(const char* name) {
        draw_frame();
        const QImage image = renderer->control()->grabFramebuffer();
        if (const char* out = std::getenv("TESSALINE_TEST_PICTURES")) image.save(QString(out) + "/" + name);
        return image;
    }

    OpenGL::Vector3d eye{0, 0, 0};
    OpenGL::Vector3d look{0, 0, 0};
};

bool is_marker(const QColor& c) {
    return c.red() > 230 && c.green() < 40 && c.blue() > 230;
}

} // namespace

BOOST_AUTO_TEST_SUITE(minimap_gui, *boost::unit_test::label("gui"))

BOOST_FIXTURE_TEST_CASE(the_minimap_shows_the_ground_floor_and_the_eye_where_it_stands_in_a_storey_slice,
                        House_With_Minimap) {
    BOOST_TEST_REQUIRE(loaded);
    BOOST_TEST_REQUIRE(renderer->storeys().size() >= 2u);
    stand_at(1.5);
    CuttingPlane slice;
    slice.normal = {0, 0, -1};
    slice.point = {eye.x, eye.y, 1.2 - global_model_offset.z};
    renderer->view_options.cutting_planes.push_back(slice);
    renderer->view_options.cutting = 1;
    renderer->view_options.slice = 1;
    const QImage image = picture("minimap_house_slice.png");

    BOOST_TEST(renderer->minimap_eye_height() == 1.5, boost::test_tools::tolerance(1e-9));
    bool from_selection = true;
    const Storey* shown = renderer->minimap_shown_storey(from_selection);
    BOOST_TEST_REQUIRE(shown != nullptr);
    BOOST_TEST(!from_selection);
    BOOST_TEST(shown->elevation == 0.0);
    int x = 0, y = 0;
    minimap_pixel({eye.x, eye.y, 0}, x, y);
    BOOST_TEST_REQUIRE((x >= 0 && x < renderer->minimap.size));
    BOOST_TEST_REQUIRE((y >= image.height() - renderer->minimap.size && y < image.height()));
    BOOST_TEST(is_marker(image.pixelColor(x, y)));
    // The walls of the ground floor are drawn in black inside the square, and nowhere is the marker
    // colour outside it.
    int black = 0, stray_markers = 0;
    for (int py = 0; py < image.height(); ++py)
        for (int px = 0; px < image.width(); ++px) {
            const QColor c = image.pixelColor(px, py);
            const bool inside = px < renderer->minimap.size && py >= image.height() - renderer->minimap.size;
            if (inside && c.red() < 20 && c.green() < 20 && c.blue() < 20) ++black;
            if (!inside && is_marker(c)) ++stray_markers;
        }
    BOOST_TEST(black > 200);
    BOOST_TEST(stray_markers == 0);
    // The arrow points where the eye looks.
    const double expected = std::atan2(look.y, look.x) * 180 / OpenGL::pi;
    BOOST_TEST(std::remainder(renderer->minimap_heading_degrees() - expected, 360.0) == 0.0,
               boost::test_tools::tolerance(1.0));
}

BOOST_FIXTURE_TEST_CASE(a_selection_on_the_roof_storey_shows_the_roof_storey, House_With_Minimap) {
    BOOST_TEST_REQUIRE(loaded);
    stand_at(1.5);
    const Storey& top = *renderer->storeys().rbegin();
    for (Ifc_Product* p : renderer->drawable_products())
        if (p->tree_node != nullptr && p->storey_elevation == static_cast<float>(top.elevation)) {
            renderer->selection.select_only(p->tree_node);
            break;
        }
    bool from_selection = false;
    const Storey* shown = renderer->minimap_shown_storey(from_selection);
    BOOST_TEST(from_selection);
    BOOST_TEST(shown == &top);
}

BOOST_FIXTURE_TEST_CASE(a_view_smaller_than_the_minimap_draws_no_minimap, House_With_Minimap) {
    BOOST_TEST_REQUIRE(loaded);
    renderer->minimap.size = 500;
    BOOST_TEST(!renderer->minimap_shown());
    renderer->minimap.size = 300;
    BOOST_TEST(renderer->minimap_shown());
}

BOOST_AUTO_TEST_SUITE_END()
