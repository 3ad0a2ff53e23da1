// The mouse drives the view under Xvfb: a left drag orbits about the picked point on the wall, a
// right drag pans, a click selects the wall and a click on empty space clears the selection, a
// Ctrl rectangle over the whole view selects what it encloses.
#include "view_fixture.h"

#include "render/ifc_undo_cam.h"
#include "step/generated/ifc_entity_types.h"

#include <QtGui/QMouseEvent>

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

BOOST_AUTO_TEST_SUITE_END()
