// A plug-in's view calls in the main window as the user sees them: fitting an object as a
// view of another size would and fitting the plug-in's own solids; the object the property
// grid shows; the selection colour and the openings switched as the ribbon's toggles switch
// them (the toggles, the structure tree's check boxes and the view follow); and the window's selection
// rules run for the plug-in with the ribbon's centre and rest buttons.
#include "geometry_test_support.h"
#include "plugin_window.h"
#include "plugins_test_support.h"

#include "app/Ifc_view_3d.h"
#include "controls/Kv_tree_grid.h"
#include "core/ifc_config.h"
#include "geometry/solid.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon.h"
#include "platform/forms/ribbon/ribbon_widgets.h"
#include "plugins/plugin_api.h"
#include "plugins/plugin_ui.h"
#include "render/fit_view.h"
#include "render/ifc_renderer.h"
#include "render/render_context.h"
#include "trees/ifc_tree.h"

#include "step/generated/ifc_entity_types.h"

#include <boost/test/unit_test.hpp>

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QStyleHints>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <cfloat>
#include <memory>
#include <string>

namespace {

constexpr const char* sample_house = "/xBimTeam-XbimEssentials/SampleHouse4.ifc";

struct House_Window : Plugin_Window {
    House_Window() {
        open(std::string(TESSALINE_SAMPLES_DIR) + sample_house);
        r().camera.reset_angles();
        r().zoom_to_products();
        frame();
    }
    // The camera a fit of the box gives in a view of width x height, from the camera as it is.
    CentralCam fitted(const OpenGL::Vector3d& lo, const OpenGL::Vector3d& hi, int width, int height) {
        CentralCam camera = r().camera;
        Fit_View_Context context = r().fit_context();
        context.viewport = OpenGL::Viewport{0, 0, width, height};
        Zoom_Limits limits = r().zoom_limits;
        fit_box(camera, lo, hi, fit_margin_px, context, limits);
        return camera;
    }
    Ifc_Tree_Node* other_of(int type, const Ifc_Tree_Node* not_this) {
        for (Smp_Node* n = window->model()->first(); n != nullptr; n = n->next()) {
            auto* node = static_cast<Ifc_Tree_Node*>(n);
            if (node != not_this && node->type_code == type && node->has_product() && node->has_geometry())
                return node;
        }
        BOOST_TEST_REQUIRE(false);
        return nullptr;
    }
    void click(const QPoint& at) {
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
        QTest::mouseClick(window->view, Qt::LeftButton, {}, at);
        QApplication::processEvents();
    }
    // A click on the item's button in its group of the ribbon, with its tab in front; in a
    // group folded into one button for want of room, on that button and then on the item's
    // entry in the menu it opens.
    void click_on_ribbon(const char* tab, const char* group, Bar_Item& item) {
        window->ribbon->set_active_tab(QString::fromLatin1(tab));
        QApplication::processEvents();
        Ribbon_Group* bar = window->ribbon->find_group(QString::fromLatin1(group));
        BOOST_TEST_REQUIRE(bar != nullptr);
        Ribbon_Button* button = bar->collapsed() ? bar->collapsed_button() : bar->button_of(&item);
        BOOST_TEST_REQUIRE((button != nullptr && button->isVisible()));
        bool chosen = !bar->collapsed();
        // The folded group's menu is worked as soon as it shows: a look after a fixed time could
        // come before it on a loaded machine and leave it open.
        bool worked = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr || worked) return;
            poll.stop();
            worked = true;
            shot(menu->grab().toImage(), "ribbon_folded_group_menu.png");
            const QRect entry = menu->actionGeometry(&item);
            if (entry.isEmpty()) {
                menu->close();
                return;
            }
            chosen = true;
            QTest::mouseClick(menu, Qt::LeftButton, {}, entry.center());
        });
        if (bar->collapsed()) poll.start();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        BOOST_TEST_REQUIRE(
            QTest::qWaitFor([&] { return chosen && QApplication::activePopupWidget() == nullptr; }, 60000));
        poll.stop();
        QApplication::processEvents();
    }
    void shot(const QImage& picture, const char* name) {
        QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
        picture.save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/") + QLatin1String(name));
    }
};

std::unique_ptr<OpenGL::Solid> box_solid(const OpenGL::Vector3d& lo, const OpenGL::Vector3d& hi) {
    auto solid = std::make_unique<OpenGL::Solid>();
    for (const plugin::Triangle_Record& t : box_triangles(lo, hi))
        solid->add_triangle({t.points[0][0], t.points[0][1], t.points[0][2]},
                            {t.points[1][0], t.points[1][1], t.points[1][2]},
                            {t.points[2][0], t.points[2][1], t.points[2][2]});
    return solid;
}

// The face colour the product's first record is drawn in.
std::string drawn_colour(const Ifc_Product& p) {
    const OpenGL::Color c =
        !p.item_records.empty() ? p.item_records.front().face_colour : p.solid_records.front().face_colour;
    return std::to_string(c.red) + ',' + std::to_string(c.green) + ',' + std::to_string(c.blue);
}

bool same_camera(const CentralCam& a, const CentralCam& b) {
    return a.position.x == b.position.x && a.position.y == b.position.y && a.position.z == b.position.z &&
           a.scale == b.scale;
}

} // namespace

BOOST_AUTO_TEST_SUITE(view_switches_view, *boost::unit_test::precondition(On_X_Server()))

BOOST_AUTO_TEST_CASE(zoom_to_in_view_frames_as_a_view_of_that_size_and_zoom_to_solids_fits_the_solids) {
    House_Window w;
    plugin::PluginHolder* h = w.handle();
    Ifc_Tree_Node* wall = w.first_of(IfcWallStandardCase);
    OpenGL::Vector3d lo{DBL_MAX, DBL_MAX, DBL_MAX}, hi{-DBL_MAX, -DBL_MAX, -DBL_MAX};
    wall->extend_bounds(lo, hi, false);
    const int view_w = w.r().render()->viewport_width(), view_h = w.r().render()->viewport_height();

    // A tall narrow view of 240 x 900 pixels: the camera the fit gives there, and the view
    // keeps its own size.
    const CentralCam narrow = w.fitted(lo, hi, 240, 900);
    const CentralCam own = w.fitted(lo, hi, view_w, view_h);
    BOOST_TEST_REQUIRE(!same_camera(narrow, own));
    zoom_to_in_view(h, wall->get_object_id(), 240, 900);
    BOOST_TEST(same_camera(w.r().camera, narrow));
    BOOST_TEST(w.r().render()->viewport_width() == view_w);
    BOOST_TEST(w.r().render()->viewport_height() == view_h);
    // Sizes of 0 or less and unknown ids leave the camera.
    zoom_to_in_view(h, wall->get_object_id(), 0, 900);
    zoom_to_in_view(h, wall->get_object_id(), 240, -3);
    zoom_to_in_view(h, 0x0BAD'0000'0000'0005ull, 240, 900);
    BOOST_TEST(same_camera(w.r().camera, narrow));
    // From a plug-in thread the same.
    w.r().zoom_to_products();
    on_worker([&] { zoom_to_in_view(h, wall->get_object_id(), 240, 900); });
    BOOST_TEST(same_camera(w.r().camera, narrow));

    // Two solids of the plug-in's own, 1 m boxes 5 m apart, and an id it never had.
    plugin::Plugin& p = *w.container().loaded().front();
    const OpenGL::Vector3d a_lo{hi.x + 1, lo.y, lo.z}, b_hi{hi.x + 7, lo.y + 6, lo.z + 1};
    std::unique_ptr<OpenGL::Solid> a = box_solid(a_lo, a_lo + OpenGL::Vector3d{1, 1, 1});
    std::unique_ptr<OpenGL::Solid> b = box_solid(b_hi - OpenGL::Vector3d{1, 1, 1}, b_hi);
    const std::uint64_t ids[] = {reinterpret_cast<std::uintptr_t>(a.get()), 0x0BAD'0000'0000'0006ull,
                                 reinterpret_cast<std::uintptr_t>(b.get())};
    p.ui().solids[ids[0]] = std::move(a);
    p.ui().solids[ids[2]] = std::move(b);
    const CentralCam both = w.fitted(a_lo, b_hi, view_w, view_h);
    zoom_to_solids(h, ids, 3);
    BOOST_TEST(same_camera(w.r().camera, both));
    const QImage picture = draw_complete_frame(w.r());
    w.shot(picture, "zoom_to_solids.png");
    // A null array, a count of 0 and only unknown ids do nothing.
    w.r().zoom_to_products();
    const CentralCam all = w.r().camera;
    zoom_to_solids(h, nullptr, 3);
    zoom_to_solids(h, ids, 0);
    zoom_to_solids(h, ids + 1, 1);
    BOOST_TEST(same_camera(w.r().camera, all));
    delete_solid(h, ids[0]);
    zoom_to_solids(h, ids, 1);
    BOOST_TEST(same_camera(w.r().camera, all));
}

BOOST_AUTO_TEST_CASE(get_current_product_follows_the_property_grid_and_the_selection_colour_its_toggle) {
    House_Window w;
    plugin::PluginHolder* h = w.handle();
    BOOST_TEST(get_current_product(h) == w.container().get_all_objects_id());
    // A click on what the middle of the view shows: the property grid shows it, and so does
    // the plug-in's call.
    const QPoint at = w.window->view->rect().center();
    Ifc_Product* picked = w.r().pick_at_pixel(at.x(), at.y(), Mouse_Button::left, 0, true);
    BOOST_TEST_REQUIRE((picked != nullptr && picked->tree_node != nullptr));
    Ifc_Tree_Node* wall = picked->tree_node;
    w.click(at);
    BOOST_TEST_REQUIRE(w.window->property_entity() == wall->get_product());
    BOOST_TEST(get_current_product(h) == wall->get_object_id());
    std::uint64_t from_thread = 0;
    on_worker([&] { from_thread = get_current_product(h); });
    BOOST_TEST(from_thread == wall->get_object_id());

    // The selected product in the selection colour, then in its own once the plug-in switches
    // the selection colour off; the ribbon's toggle follows, and the user's click on it brings
    // the colour back.
    Bar_Item& toggle = w.window->item("btn_selected_color");
    BOOST_TEST(w.window->is_check_button_on(toggle));
    const std::string lit = drawn_colour(*picked);
    use_selection_color(h, 0);
    invalidate(h);
    w.shot(draw_complete_frame(w.r()), "selection_colour_off.png");
    const std::string plain = drawn_colour(*picked);
    BOOST_TEST(!w.window->is_check_button_on(toggle));
    BOOST_TEST(lit != plain);
    w.click_on_ribbon("tab_objects", "bar_selected", toggle);
    BOOST_TEST(w.window->is_check_button_on(toggle));
    BOOST_TEST(drawn_colour(*picked) == lit);
    on_worker([&] { use_selection_color(h, 0); });
    invalidate(h);
    BOOST_TEST(!w.window->is_check_button_on(toggle));
    BOOST_TEST(drawn_colour(*picked) == plain);
    on_worker([&] { use_selection_color(h, 0x80); });
    BOOST_TEST(w.window->is_check_button_on(toggle));

    // A click beside the house empties the selection and the grid: the all-objects id again.
    w.click(QPoint(5, w.window->view->height() - 5));
    BOOST_TEST(w.window->property_entity() == nullptr);
    BOOST_TEST(get_current_product(h) == w.container().get_all_objects_id());
}

BOOST_AUTO_TEST_CASE(openings_treated_as_objects_show_in_the_structure_trees_check_boxes_and_the_view) {
    House_Window w;
    plugin::PluginHolder* h = w.handle();
    Ifc_Tree_Node* opening = w.first_of(IfcOpeningElement);
    Bar_Item& toggle = w.window->item("btn_show_openings");
    BOOST_TEST(!main_config->treat_openings_as_normal_objects);
    BOOST_TEST(opening->check_state() == check_none);
    // Openings show see-through: the view's picking of transparent objects on, to see the switch.
    w.r().view_options.pick_skips_transparent = 0;
    BOOST_TEST(!w.r().is_pickable(*opening->get_product()));

    treat_openings_as_normal_objects(h, 1);
    invalidate(h);
    BOOST_TEST(main_config->treat_openings_as_normal_objects);
    BOOST_TEST(toggle.Down());
    BOOST_TEST(opening->is_active());
    BOOST_TEST(opening->check_state() == check_checked);
    BOOST_TEST(w.r().view_options.openings_as_objects == 1);
    BOOST_TEST(w.r().is_pickable(*opening->get_product())); // the view picks and selects it now
    w.shot(draw_complete_frame(w.r()), "openings_as_objects.png");
    // The user can now tick the opening off in the structure tree, and it leaves the view.
    w.window->select_node_in_tree(opening, false, true);
    const QImage tree = w.window->grid->grab().toImage();
    w.shot(tree, "openings_in_structure_tree.png");

    on_worker([&] { treat_openings_as_normal_objects(h, 0); });
    invalidate(h);
    BOOST_TEST(!main_config->treat_openings_as_normal_objects);
    BOOST_TEST(!toggle.Down());
    BOOST_TEST(!opening->is_active());
    BOOST_TEST(opening->check_state() == check_none);
    BOOST_TEST(w.r().view_options.openings_as_objects == 0);
    BOOST_TEST(!w.r().is_pickable(*opening->get_product()));
}

BOOST_AUTO_TEST_CASE(apply_select_rules_centres_on_the_selection_and_shows_the_rest_as_the_ribbon_chose) {
    House_Window w;
    plugin::PluginHolder* h = w.handle();
    Ifc_Tree_Node* wall = w.first_of(IfcWallStandardCase);
    Ifc_Tree_Node* other = w.other_of(IfcWallStandardCase, wall);
    // The user turns on centring and keeping the rest hidden.
    w.window->item("btn_center_view").trigger();
    BOOST_TEST_REQUIRE(main_config->center_view);
    w.window->item("btn_keep").trigger();
    w.window->item("btn_rest_hide").trigger();
    BOOST_TEST_REQUIRE(main_config->keep_down);

    // The plug-in selects the wall; nothing of the rules runs until it asks for them.
    const std::uint64_t ids[] = {wall->get_object_id()};
    select_many(h, ids, 1, 1);
    invalidate(h);
    BOOST_TEST(other->is_visible());
    const CentralCam before = w.r().camera;
    apply_select_rules(h);
    BOOST_TEST(wall->is_visible());
    BOOST_TEST(!other->is_visible());
    BOOST_TEST(!same_camera(w.r().camera, before));
    w.shot(draw_complete_frame(w.r()), "select_rules_rest_hidden.png");

    // The rest transparent, then shown, from a plug-in thread.
    w.window->item("btn_rest_transparent").trigger();
    w.window->item("btn_rest_hide").trigger();
    w.window->item("btn_rest_transparent").trigger();
    on_worker([&] { apply_select_rules(h); });
    BOOST_TEST(other->is_visible());
    BOOST_TEST(other->is_transparent());
    BOOST_TEST(!wall->is_transparent());
    w.window->item("btn_rest_show").trigger();
    const int entries = w.window->undo_history().count();
    apply_select_rules(h);
    BOOST_TEST(other->is_visible());
    BOOST_TEST(!other->is_transparent());
    BOOST_TEST(w.window->undo_history().count() >= entries);
}

BOOST_AUTO_TEST_CASE(set_camera_pos_with_projection_1_enters_the_plan_mode_as_the_ribbon_does) {
    House_Window w;
    plugin::PluginHolder* h = w.handle();
    Bar_Item* plan = w.window->find_item(QStringLiteral("btn_mode_2d"));
    BOOST_TEST_REQUIRE(plan != nullptr);
    BOOST_TEST_REQUIRE(main_config->view_mode == 0);
    const std::uint8_t alpha_3d = w.r().view_options.colours.transparent_alpha;
    plugin::Camera_Pos camera{};
    get_camera_pos(h, &camera);
    camera.projection = 1;
    set_camera_pos(h, &camera);
    w.frame();
    // What the ribbon's 2D button gives: the mode, its button down, the plan camera kept, the
    // plan's see-through selection.
    BOOST_TEST(main_config->view_mode == 1);
    BOOST_TEST(plan->Down());
    BOOST_TEST(w.window->stored_2d_camera().scale != 0);
    BOOST_TEST(w.r().view_options.colours.transparent_alpha != alpha_3d);
    BOOST_TEST(w.r().camera.field_of_view == 0);
    // Orthographic leaves the plans again, and the perspective of a number takes its degrees.
    camera.projection = 2;
    set_camera_pos(h, &camera);
    BOOST_TEST(main_config->view_mode == 0);
    BOOST_TEST(!plan->Down());
    BOOST_TEST(w.r().view_options.colours.transparent_alpha == alpha_3d);
    BOOST_TEST(w.r().camera.field_of_view == 0);
    camera.projection = 50;
    set_camera_pos(h, &camera);
    BOOST_TEST(w.r().camera.field_of_view == 50);
    BOOST_TEST(main_config->perspective_fov == 50);
    // And the ribbon's own 2D button agrees with the plug-in's plan mode.
    camera.projection = 1;
    set_camera_pos(h, &camera);
    const std::uint8_t plugin_plan_alpha = w.r().view_options.colours.transparent_alpha;
    camera.projection = 2;
    set_camera_pos(h, &camera);
    plan->trigger();
    BOOST_TEST(main_config->view_mode == 1);
    BOOST_TEST(w.r().view_options.colours.transparent_alpha == plugin_plan_alpha);
}

BOOST_AUTO_TEST_SUITE_END()
