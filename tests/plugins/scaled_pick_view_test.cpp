// get_object_below_mouse where the screen's scale factor is 2 (QT_SCALE_FACTOR=2, the
// plugins_scaled_pick_xvfb entry): the view draws twice the widget's pixels each way, and the
// call answers the product drawn under the mouse's point, not the one at the same numbers in
// the picture's top left quarter.
#include "plugin_window.h"

#include "plugins/plugin_api.h"

#include <boost/test/unit_test.hpp>

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>

namespace {

struct On_Scaled_X_Server {
    boost::test_tools::assertion_result operator()(boost::unit_test::test_unit_id) const {
        return on_x_server() && QGuiApplication::primaryScreen() != nullptr &&
               QGuiApplication::primaryScreen()->devicePixelRatio() == 2.0;
    }
};

} // namespace

BOOST_AUTO_TEST_SUITE(scaled_pick_view, *boost::unit_test::precondition(On_Scaled_X_Server()))

BOOST_AUTO_TEST_CASE(the_object_below_the_mouse_at_a_scale_factor_of_2_is_the_one_drawn_there) {
    Plugin_Window w;
    w.open(TESSALINE_SOURCE_DIR "/samples/small_building.ifc");
    w.r().camera.reset_angles();
    w.r().zoom_to_products();
    w.frame();
    QWidget* view = w.r().control();
    // A point of the widget whose product differs from the one at the same numbers in pixels.
    Ifc_Product* under = nullptr;
    QPoint at;
    for (int y = 20; y < view->height() - 20 && under == nullptr; y += 8)
        for (int x = view->width() / 2; x < view->width() - 20 && under == nullptr; x += 8) {
            Ifc_Product* p = w.r().pick_at_pixel(2 * x, 2 * y, Mouse_Button::left, 0, true);
            if (p != nullptr && p->tree_node != nullptr && p->tree_node->get_object_id() != 0 &&
                w.r().pick_at_pixel(x, y, Mouse_Button::left, 0, true) != p) {
                under = p;
                at = QPoint(x, y);
            }
        }
    BOOST_TEST_REQUIRE(under != nullptr);
    // The mouse goes there as the user moves it; the plug-in asks at its screen point.
    QTest::mouseMove(view, at);
    QApplication::processEvents();
    const QPoint screen = view->mapToGlobal(at);
    BOOST_TEST(get_object_below_mouse(w.handle(), screen.x(), screen.y()) ==
               under->tree_node->get_object_id());
    // Off the view's drawing (a point above the window) nothing is under the mouse.
    const QPoint above = w.window->mapToGlobal(QPoint(w.window->width() / 2, -50));
    BOOST_TEST(get_object_below_mouse(w.handle(), above.x(), above.y()) == get_all_objects_id(w.handle()));
}

BOOST_AUTO_TEST_SUITE_END()
