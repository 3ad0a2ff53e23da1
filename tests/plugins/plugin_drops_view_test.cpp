// Drops on the main window reach the plug-ins as a user makes them: a drag enters,
// moves over the 3D view and drops on a product; the plug-in hears each step with the
// dragged text and the view position, and during the drop get_dropped_pos names the
// product and the model point under the pointer. A plug-in that takes the drag
// decides its effect.
#include "plugin_window.h"

#include "app/main_drop_target.h"
#include "model/product/ifc_product.h"
#include "step/generated/ifc_entity_types.h"

#include <boost/test/unit_test.hpp>

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtWidgets/QApplication>

#include <cmath>
#include <string>

namespace {

template <typename T> T& module_value(plugin::PluginContainer& c, const char* file, const char* name) {
    for (plugin::Plugin* p : c.loaded())
        if (p->file_name.to_utf8() == file) return *static_cast<T*>(library_symbol(p->module, name));
    throw std::runtime_error(std::string("no plug-in ") + file);
}

} // namespace

BOOST_AUTO_TEST_SUITE(plugin_drops_view, *boost::unit_test::precondition(On_X_Server()))

BOOST_AUTO_TEST_CASE(a_drop_on_a_product_reaches_the_plugin_with_the_product_and_the_point_under_it) {
    Plugin_Window w({"good_plugin", "p.so"});
    // The window takes drops as the program's start sets it up.
    const Main_Drop_Target target(*w.window);
    w.open(TESSALINE_SOURCE_DIR "/samples/small_building.ifc");
    plugin::PluginContainer& c = w.container();
    w.r().camera.reset_angles();
    w.r().zoom_to_products();
    w.frame();
    Ifc_Tree_Node* wall = w.first_of(IfcWall);
    OpenGL::Vector3d lo, hi;
    wall->get_product()->get_bounding_box(lo, hi);
    const QPoint at_view = w.pixel_of(OpenGL::Vector3d::scaled(lo + hi, 0.5));
    BOOST_TEST_REQUIRE(w.r().pick_at_pixel(at_view.x(), at_view.y(), Mouse_Button::left, 0, true) ==
                       wall->get_product());
    const QPoint at = w.window->mapFromGlobal(w.window->view->mapToGlobal(at_view));

    module_value<int>(c, "p.so", "test_read_drop_position") = 1;
    QMimeData data;
    data.setText(QStringLiteral("a note"));
    const Qt::DropActions allowed = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, allowed, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.window.get(), &enter);
    BOOST_TEST(enter.isAccepted());
    BOOST_TEST(std::string(&module_value<char>(c, "p.so", "test_drag_text")) == "a note");
    QDragMoveEvent move(at, allowed, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.window.get(), &move);
    BOOST_TEST(module_value<int>(c, "p.so", "test_drag_overs") >= 1);
    QDropEvent drop(QPointF(at), allowed, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.window.get(), &drop);
    BOOST_TEST(module_value<int>(c, "p.so", "test_drops") == 1);
    // The view position of the drop, and what lies under it.
    BOOST_TEST(module_value<std::int32_t>(c, "p.so", "test_drop_x") == at_view.x());
    BOOST_TEST(module_value<std::int32_t>(c, "p.so", "test_drop_y") == at_view.y());
    BOOST_TEST(module_value<std::uint64_t>(c, "p.so", "test_drop_object") == wall->get_object_id());
    const double* point = &module_value<double>(c, "p.so", "test_drop_point");
    for (int i = 0; i < 3; ++i)
        BOOST_TEST((point[i] >= (&lo.x)[i] - 1e-3 && point[i] <= (&hi.x)[i] + 1e-3), i << ": " << point[i]);
    // The sample plug-in on the framework does not take drags: it heard of none but the start.
    BOOST_TEST(c.loaded().size() == 2u);
}

BOOST_AUTO_TEST_CASE(a_plugin_that_refuses_the_drag_hears_nothing_more_of_it) {
    Plugin_Window w({"good_plugin", "p.so"});
    const Main_Drop_Target target(*w.window);
    w.open(TESSALINE_SOURCE_DIR "/samples/small_building.ifc");
    plugin::PluginContainer& c = w.container();
    module_value<std::int32_t>(c, "p.so", "test_drag_answer") = 0;
    QMimeData data;
    data.setText(QStringLiteral("a note"));
    const QPoint at = w.window->mapFromGlobal(w.window->view->mapToGlobal(w.window->view->rect().center()));
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.window.get(), &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.window.get(), &drop);
    BOOST_TEST(module_value<int>(c, "p.so", "test_drag_overs") == 0);
    BOOST_TEST(module_value<int>(c, "p.so", "test_drops") == 0);
}

BOOST_AUTO_TEST_SUITE_END()
