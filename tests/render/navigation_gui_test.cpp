// The mouse drives the view under Xvfb: a left drag orbits about the picked point on the wall, a
// right drag pans, a click selects the wall and a click on empty space clears the selection, a
// Ctrl rectangle over the whole view selects what it encloses. A view with samples draws the
// frames of a drag with one sample a pixel and the resting frame after it with its samples.
#include "view_fixture.h"

#include "pixel_compare.h"

#include "render/ifc_undo_cam.h"
#include "step/generated/ifc_entity_types.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QMenu>

#include <boost/test/data/test_case.hpp>

namespace {

void send_mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
                Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, modifiers);
    QApplication::sendEvent(w, &event);
}

// Press at from, move in steps to to, release there.
void drag(QWidget* w, QPoint from, QPoint to, Qt::MouseButton button,
          Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    send_mouse(w, QEvent::MouseButtonPress, from, button, button, modifiers);
    for (int i = 1; i <= 4; ++i) {
        const QPoint at = from + (to - from) * i / 4;
        send_mouse(w, QEvent::MouseMove, at, Qt::NoButton, button, modifiers);
    }
    send_mouse(w, QEvent::MouseButtonRelease, to, button, Qt::NoButton, modifiers);
}

const char* const wall_file = "buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc";

} // namespace

BOOST_AUTO_TEST_SUITE(navigation_gui, *boost::unit_test::label("gui"))

BOOST_AUTO_TEST_CASE(left_drag_orbits_about_the_picked_point_of_the_wall) {
    View_Fixture view(sample_path(wall_file));
    BOOST_REQUIRE(view.loaded);
    Ifc_Undo_Redo history(u"Undo", u"Redo");
    view.renderer->selection.history = &history;
    view.renderer->zoom_to_products();
    view.draw_frame();
    const CentralCam start = view.renderer->camera;
    QWidget* w = view.renderer->control();
    drag(w, QPoint(200, 150), QPoint(240, 130), Qt::LeftButton);
    const CentralCam& cam = view.renderer->camera;
    // Half a degree per pixel: 40 to the right turns by 20, 20 up tilts by 10.
    BOOST_TEST(cam.angle_z == start.angle_z + 20);
    BOOST_TEST(cam.angle_y == start.angle_y - 10);
    // The pivot was picked on the wall.
    Ifc_Product* wall = view.first_of_type(IfcWall);
    BOOST_REQUIRE(wall != nullptr);
    OpenGL::Vector3d lo, hi;
    wall->get_bounding_box(lo, hi);
    const double slack = 0.01 * OpenGL::distance(lo, hi);
    BOOST_TEST((cam.centre.x >= lo.x - slack && cam.centre.x <= hi.x + slack));
    BOOST_TEST((cam.centre.z >= lo.z - slack && cam.centre.z <= hi.z + slack));
    // The drag is one undo step back to the starting camera.
    BOOST_TEST(history.count() == 1);
    history.undo();
    BOOST_TEST(view.renderer->camera.angle_z == start.angle_z);
    BOOST_TEST(view.renderer->frame.restart == 0);
    // The view draws complete frames again after the drag.
    view.draw_frame();
    BOOST_TEST(view.renderer->frame.is_complete());
}

BOOST_AUTO_TEST_CASE(right_drag_pans_the_wall_with_the_mouse) {
    View_Fixture view(sample_path(wall_file));
    BOOST_REQUIRE(view.loaded);
    view.renderer->zoom_to_products();
    view.draw_frame();
    Ifc_Product* wall = view.first_of_type(IfcWall);
    BOOST_REQUIRE(wall != nullptr);
    BOOST_TEST(view.pick(200, 150) == wall);
    drag(view.renderer->control(), QPoint(200, 150), QPoint(120, 150), Qt::RightButton);
    view.draw_frame();
    // The point that was in the middle now lies 80 pixels to the left; the middle shows what was
    // 80 pixels to the right of it.
    BOOST_TEST(view.pick(120, 150) == wall);
}

BOOST_AUTO_TEST_CASE(clicks_select_the_wall_and_clear_on_empty_space) {
    View_Fixture view(sample_path(wall_file));
    BOOST_REQUIRE(view.loaded);
    view.renderer->zoom_to_products();
    view.draw_frame();
    Ifc_Product* wall = view.first_of_type(IfcWall);
    BOOST_REQUIRE(wall != nullptr);
    QWidget* w = view.renderer->control();
    send_mouse(w, QEvent::MouseButtonPress, QPoint(200, 150), Qt::LeftButton, Qt::LeftButton);
    send_mouse(w, QEvent::MouseButtonRelease, QPoint(201, 150), Qt::LeftButton, Qt::NoButton);
    BOOST_TEST(wall->tree_node->is_selected());
    BOOST_TEST(view.renderer->selected_nodes.count(wall->tree_node) == 1u);
    view.draw_frame();
    send_mouse(w, QEvent::MouseButtonPress, QPoint(2, 2), Qt::LeftButton, Qt::LeftButton);
    send_mouse(w, QEvent::MouseButtonRelease, QPoint(2, 2), Qt::LeftButton, Qt::NoButton);
    BOOST_TEST(!wall->tree_node->is_selected());
    BOOST_TEST(view.renderer->selected_nodes.empty());
}

BOOST_AUTO_TEST_CASE(ctrl_rectangle_over_the_view_selects_the_wall) {
    View_Fixture view(sample_path(wall_file));
    BOOST_REQUIRE(view.loaded);
    view.renderer->zoom_to_products();
    view.draw_frame();
    Ifc_Product* wall = view.first_of_type(IfcWall);
    BOOST_REQUIRE(wall != nullptr);
    QWidget* w = view.renderer->control();
    // A band around a small part of the wall selects nothing when dragged to the right...
    drag(w, QPoint(190, 140), QPoint(210, 160), Qt::LeftButton, Qt::ControlModifier);
    BOOST_TEST(!wall->tree_node->is_selected());
    // ... and the wall when dragged to the left (crossing), or when it encloses the wall.
    drag(w, QPoint(210, 160), QPoint(190, 140), Qt::LeftButton, Qt::ControlModifier);
    BOOST_TEST(wall->tree_node->is_selected());
    view.renderer->selection.clear_selection();
    drag(w, QPoint(1, 1), QPoint(398, 298), Qt::LeftButton, Qt::ControlModifier);
    BOOST_TEST(wall->tree_node->is_selected());
}

BOOST_AUTO_TEST_CASE(double_click_on_the_ground_grid_zooms_to_the_cell_under_the_cursor) {
    View_Fixture view(sample_path(wall_file));
    BOOST_REQUIRE(view.loaded);
    view.renderer->view_options.show_grid = true;
    view.plan_view();
    const std::vector<double> xs = view.renderer->grid_x_lines(), ys = view.renderer->grid_y_lines();
    BOOST_REQUIRE(xs.size() >= 3u);
    BOOST_REQUIRE(ys.size() >= 3u);
    const double cell = xs[1] - xs[0];
    const OpenGL::Vector3d centre(xs[1] + cell / 2, ys[1] + cell / 2, view.renderer->grid_elevation());
    int x = 0, y = 0;
    BOOST_REQUIRE(view.pixel_of(centre, x, y));
    QWidget* w = view.renderer->control();
    const QPoint at(x + 1, y - 1);
    send_mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    send_mouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    send_mouse(w, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    send_mouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    BOOST_TEST(view.renderer->grid_cell_x == 1);
    BOOST_TEST(view.renderer->grid_cell_y == 1);
    // The cell now fills the view about its middle: its centre is drawn near the middle pixel and
    // its corners near the edges of the shorter side.
    view.draw_frame();
    BOOST_REQUIRE(view.pixel_of(centre, x, y));
    BOOST_TEST(std::abs(x - 200) <= 3);
    BOOST_TEST(std::abs(y - 150) <= 3);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    BOOST_REQUIRE(view.pixel_of({xs[1], ys[1], centre.z}, x0, y0));
    BOOST_REQUIRE(view.pixel_of({xs[2], ys[2], centre.z}, x1, y1));
    BOOST_TEST(std::abs(y1 - y0) > 150);
}

BOOST_AUTO_TEST_CASE(right_click_on_a_product_opens_the_popup_menu_and_a_right_drag_does_not) {
    View_Fixture view(sample_path(wall_file));
    BOOST_REQUIRE(view.loaded);
    QMenu menu;
    menu.addAction(QStringLiteral("Hide"));
    view.renderer->popup_menu = &menu;
    view.renderer->zoom_to_products();
    view.draw_frame();
    QWidget* w = view.renderer->control();
    drag(w, QPoint(200, 150), QPoint(150, 150), Qt::RightButton);
    BOOST_TEST(!menu.isVisible());
    view.draw_frame();
    send_mouse(w, QEvent::MouseButtonPress, QPoint(150, 150), Qt::RightButton, Qt::RightButton);
    send_mouse(w, QEvent::MouseButtonRelease, QPoint(151, 150), Qt::RightButton, Qt::NoButton);
    BOOST_TEST(menu.isVisible());
    menu.hide();
    // On empty space a right click opens nothing.
    send_mouse(w, QEvent::MouseButtonPress, QPoint(2, 2), Qt::RightButton, Qt::RightButton);
    send_mouse(w, QEvent::MouseButtonRelease, QPoint(2, 2), Qt::RightButton, Qt::NoButton);
    BOOST_TEST(!menu.isVisible());
}

BOOST_AUTO_TEST_CASE(touch_mode_gives_a_dragged_view_the_shorter_budget) {
    View_Fixture view(sample_path(wall_file));
    BOOST_REQUIRE(view.loaded);
    view.renderer->zoom_to_products();
    view.draw_frame();
    view.renderer->touch_mode = true;
    QWidget* w = view.renderer->control();
    send_mouse(w, QEvent::MouseButtonPress, QPoint(200, 150), Qt::LeftButton, Qt::LeftButton);
    send_mouse(w, QEvent::MouseMove, QPoint(220, 150), Qt::NoButton, Qt::LeftButton);
    view.renderer->control()->grabFramebuffer();
    BOOST_TEST(view.renderer->frame.time_budget == 1.0 / 16);
    send_mouse(w, QEvent::MouseButtonRelease, QPoint(220, 150), Qt::LeftButton, Qt::NoButton);
    // A resting frame goes back to the long budget; the next drag takes the ordinary one.
    view.draw_frame();
    BOOST_TEST(view.renderer->frame.time_budget == 0.25);
    view.renderer->touch_mode = false;
    send_mouse(w, QEvent::MouseButtonPress, QPoint(200, 150), Qt::LeftButton, Qt::LeftButton);
    send_mouse(w, QEvent::MouseMove, QPoint(220, 150), Qt::NoButton, Qt::LeftButton);
    view.renderer->control()->grabFramebuffer();
    BOOST_TEST(view.renderer->frame.time_budget == 1.0 / 12);
    send_mouse(w, QEvent::MouseButtonRelease, QPoint(220, 150), Qt::LeftButton, Qt::NoButton);
}

BOOST_AUTO_TEST_SUITE_END()

namespace {

// A clock by which every time check is over the budget (a frame stops at its first check), or
// none ever is (a frame is drawn whole in the call that begins it, however loaded the machine).
class Fixed_Frame_Clock : public Frame_Clock {
public:
    explicit Fixed_Frame_Clock(double seconds) : seconds_(seconds) {}
    void start_slice() override {}
    double finish_and_elapsed() override { return seconds_; }

private:
    double seconds_;
};

// Paints the view as the window system does after an update, without a redraw, until its frame
// is complete.
void paint_until_complete(IfcRenderer& r) {
    for (int i = 0; i < 10000 && !r.frame.is_complete(); ++i)
        r.control()->grabFramebuffer();
}

// The pixels in which two pictures of the same size differ, leaving out the box around the orbit
// centre's tripod at the view's centre and the strip of the caption and progress line along the
// bottom: the window draws those over the picture with its own samples.
int differing_besides_marks(const QImage& a, const QImage& b) {
    const QRect centre(a.width() / 2 - 40, a.height() / 2 - 40, 80, 80);
    const QRect rest(0, 0, a.width(), a.height() - 30);
    return pixels_differing(a, b, rest) - pixels_differing(a, b, centre & rest);
}

struct Moving_Case {
    bool one_sample; // IfcRenderer::one_sample_while_moving
    bool stopped;    // the drag's frames stop at their first time check
    const char* name;
};
std::ostream& operator<<(std::ostream& out, const Moving_Case& c) {
    return out << c.name;
}
const Moving_Case moving_cases[] = {
    {true, false, "one sample while moving, whole frames"},
    {true, true, "one sample while moving, frames stopped on their budget"},
    {false, false, "the samples while moving, whole frames"},
    {false, true, "the samples while moving, frames stopped on their budget"},
};

} // namespace

BOOST_AUTO_TEST_SUITE(moving_frames_gui, *boost::unit_test::label("gui"))

// A left drag turns a view with samples and a view without; a third view with samples is never
// dragged and is given the camera the drag ended with. While moving, the view with samples shows
// what the view without them shows (one sample a pixel); once released, its resting frame is the
// never-dragged view's picture to the pixel. A drag frame that stopped on its budget leaves the
// resting frame nothing to go on from in the multisampled picture: going on there, it drew the
// rest of the products over the picture from before the drag.
BOOST_DATA_TEST_CASE(a_dragged_view_with_samples_moves_with_one_and_rests_with_all,
                     boost::unit_test::data::make(moving_cases), c) {
    const std::string house = sample_path("xBimTeam-XbimEssentials/SampleHouse4.ifc");
    View_Fixture view(house, 400, 300, 8), plain(house, 400, 300, 0), still(house, 400, 300, 8);
    BOOST_REQUIRE((view.loaded && plain.loaded && still.loaded));
    BOOST_REQUIRE(view.renderer->render()->samples() > 1);
    BOOST_REQUIRE(plain.renderer->render()->samples() == 0);
    Fixed_Frame_Clock in_time(0), late(10);
    QImage moving[2];
    View_Fixture* dragged[2] = {&view, &plain};
    for (int i = 0; i < 2; ++i) {
        IfcRenderer& r = *dragged[i]->renderer;
        r.one_sample_while_moving = c.one_sample;
        r.zoom_to_products();
        dragged[i]->draw_frame();
        auto* w = r.control();
        send_mouse(w, QEvent::MouseButtonPress, QPoint(200, 150), Qt::LeftButton, Qt::LeftButton);
        r.frame.clock = c.stopped ? &late : &in_time;
        r.frame.check_interval = min_check_interval;
        send_mouse(w, QEvent::MouseMove, QPoint(220, 140), Qt::NoButton, Qt::LeftButton);
        w->grabFramebuffer();
        send_mouse(w, QEvent::MouseMove, QPoint(240, 130), Qt::NoButton, Qt::LeftButton);
        moving[i] = w->grabFramebuffer();
        BOOST_TEST(r.frame.restart == 1);
        BOOST_TEST(r.frame.is_complete() == !c.stopped);
        send_mouse(w, QEvent::MouseButtonRelease, QPoint(240, 130), Qt::LeftButton, Qt::NoButton);
        r.frame.clock = nullptr;
    }
    if (!c.stopped) {
        const int differing = differing_besides_marks(moving[0], moving[1]);
        BOOST_TEST_MESSAGE(c.name << ": " << differing << " pixels differ from the view without samples");
        if (c.one_sample)
            BOOST_TEST(differing == 0);
        else
            BOOST_TEST(differing > 100); // the samples' softened edges
    }

    paint_until_complete(*view.renderer);
    const QImage rested = view.renderer->control()->grabFramebuffer();
    still.renderer->zoom_to_products();
    still.renderer->camera.assign(view.renderer->camera);
    still.draw_frame();
    const QImage never_dragged = still.renderer->control()->grabFramebuffer();
    BOOST_TEST(view.renderer->frame.is_complete());
    BOOST_TEST(pixels_differing(rested, never_dragged) == 0);
    if (c.one_sample && !c.stopped) {
        moving[0].save("moving_frames_one_sample.png");
        moving[1].save("moving_frames_no_samples.png");
        rested.save("moving_frames_rested.png");
    }
}

BOOST_AUTO_TEST_SUITE_END()
