// The measure tab of the main window: each kind button switches the view's measuring mode and
// shows itself down, cancelling switches measuring off and keeps the kind, and what the view
// measures reaches the read-out.
#include "../render/measure_fixture.h"
#include "app_test_support.h"
#include "sample_window_support.h"

#include "app/Ifc_view_3d.h"
#include "app/measure_results.h"
#include "app/view_link.h"
#include "core/command_line.h"
#include "core/ifc_config.h"
#include "core/ui_services.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon.h"
#include "platform/forms/ribbon/ribbon_widgets.h"
#include "render/ifc_renderer.h"
#include "render/measure_modes.h"
#include "step/ifc_file.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"
#include "trees/lay_tree.h"
#include "trees/model_file_loading.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>

namespace bdata = boost::unit_test::data;

namespace {

// A window over SampleHouse4 (read without meshes) with settings in memory.
struct Measure_Window {
    Measure_Window() : scope(ui) {
        const char* argv[] = {"Tessaline"};
        set_program_arguments(1, argv);
        settings = std::make_unique<Ifc_Config>(UnicodeString());
        main_config = settings.get();
        window = std::make_unique<Tfrm_ifc_view>();
        install_sample_without_meshes(
            *window, file, std::string(TESSALINE_SAMPLES_DIR) + "/xBimTeam-XbimEssentials/SampleHouse4.ifc");
        window->ribbon->set_active_tab(QStringLiteral("tab_measure"));
        QApplication::processEvents();
    }
    ~Measure_Window() {
        window.reset();
        main_config = nullptr;
    }
    // On the ribbon when the measure group shows the item, else through the item itself.
    void click(const char* name) {
        Bar_Item& item = window->item(name);
        Ribbon_Group* group = window->ribbon->find_group(QStringLiteral("bar_measure"));
        Ribbon_Button* button = group != nullptr ? group->button_of(&item) : nullptr;
        if (button != nullptr && button->isVisible() && button->isEnabled())
            QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, button->height() / 2));
        else
            item.trigger();
        QApplication::processEvents();
    }
    int mode() const { return window->view_link().interaction_mode(); }
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope;
    std::unique_ptr<Ifc_Config> settings;
    std::unique_ptr<Tfrm_ifc_view> window;
    Ifc_File file;
};

struct Kind_Row {
    const char* button;
    int kind;
};
std::ostream& operator<<(std::ostream& os, const Kind_Row& r) {
    return os << r.button;
}
// The offset (18) needs two shown files and is left out over this one-file model.
const Kind_Row kind_rows[] = {
    {"btn_volume", 6},
    {"btn_surface", 7},
    {"btn_edge", 8},
    {"btn_point", 10},
    {"btn_centroid", 11},
    {"btn_distance", 12},
    {"btn_weight", 13},
    {"btn_curved", 14},
    {"btn_same_normal", 15},
    {"btn_counting", 16},
    {"btn_position", 17},
    {"btn_surface_total", 19},
    {"btn_point_plane", 20},
    {"btn_point_edge", 21},
    {"btn_polygon_area", 22},
    {"btn_angle_plane", 23},
    {"btn_angle_two_planes", 24},
    {"btn_angle_axis_plane", 25},
    {"btn_angle_edge", 26},
    {"btn_angle_vertex", 27},
    {"btn_diameter", 28},
    {"btn_length_pointplane_within_model", 29},
    {"btn_length_planeplane_within_model", 30},
    {"btn_rotate", 31},
};

} // namespace

BOOST_DATA_TEST_CASE(each_kind_button_switches_measuring_on_and_shows_itself_down, bdata::make(kind_rows),
                     row) {
    Measure_Window w;
    // Another kind first: pressing this one must release it.
    w.click(row.kind == 8 ? "btn_surface" : "btn_edge");
    w.click(row.button);
    BOOST_TEST(w.mode() == row.kind);
    BOOST_TEST(w.window->measurement_kind == row.kind);
    BOOST_TEST(int(w.window->renderer().measurement().kind) == row.kind);
    BOOST_TEST(w.window->item(row.button).Down());
    BOOST_TEST(!w.window->item(row.kind == 8 ? "btn_surface" : "btn_edge").Down());
    BOOST_TEST(w.window->item("btn_cancel_measure").isEnabled());
}

BOOST_AUTO_TEST_CASE(cancel_switches_measuring_off_and_keeps_the_kind_and_the_measurement) {
    Measure_Window w;
    Box_Product cube{{0, 0, 0}, {1, 1, 1}};
    w.click("btn_volume");
    add_measured_product(w.window->renderer().measurement().measured_products, &cube.product);
    const QString shown = w.window->measure_panel().edit_measure->text();
    w.click("btn_cancel_measure");
    BOOST_TEST(w.mode() == 0);
    BOOST_TEST(w.window->measurement_kind == 6);
    BOOST_TEST(!w.window->item("btn_volume").Down());
    BOOST_TEST(w.window->renderer().measurement().measured_products.size() == 1u);
    // Mouse actions after cancelling leave the last result as it was.
    w.window->renderer().after_mouse(w.window->renderer());
    BOOST_TEST(w.window->measure_panel().edit_measure->text() == shown);
    clear_measured_products(w.window->renderer().measurement().measured_products);
}

BOOST_AUTO_TEST_CASE(pressing_the_kind_that_is_down_releases_it_and_keeps_the_measurement) {
    Measure_Window w;
    Box_Product cube{{0, 0, 0}, {1, 1, 1}};
    w.click("btn_counting");
    add_measured_product(w.window->renderer().measurement().measured_products, &cube.product);
    w.click("btn_counting");
    BOOST_TEST(w.mode() == 0);
    BOOST_TEST(!w.window->item("btn_counting").Down());
    BOOST_TEST(w.window->renderer().measurement().measured_products.size() == 1u);
    clear_measured_products(w.window->renderer().measurement().measured_products);
}

BOOST_AUTO_TEST_CASE(a_measured_volume_reaches_the_read_out_and_clear_and_undo_empty_it) {
    Measure_Window w;
    Box_Product cube{{0, 0, 0}, {2, 1, 1}};
    w.click("btn_volume");
    IfcRenderer& r = w.window->renderer();
    add_measured_product(r.measurement().measured_products, &cube.product);
    // What the view reports after a measuring click.
    r.after_mouse(r);
    BOOST_TEST(w.window->measure_panel().edit_measure->text() == QStringLiteral("2.000"));
    BOOST_TEST(r.measure_values.value == 2.0);
    BOOST_TEST(w.window->item("btn_clear_measure").isEnabled());
    BOOST_TEST(w.window->item("btn_undo_measure").isEnabled());
    w.click("btn_undo_measure");
    BOOST_TEST(r.measurement().measured_products.empty());
    BOOST_TEST(w.window->measure_panel().edit_measure->text() == QStringLiteral("0.000"));
    BOOST_TEST(!w.window->item("btn_clear_measure").isEnabled());
    add_measured_product(r.measurement().measured_products, &cube.product);
    r.after_mouse(r);
    w.click("btn_clear_measure");
    BOOST_TEST(r.measurement().measured_products.empty());
    BOOST_TEST(r.measure_values.value == 0.0);
}

BOOST_AUTO_TEST_CASE(switching_between_area_kinds_keeps_the_areas_and_to_lengths_clears_them) {
    Measure_Window w;
    Box_Product cube{{0, 0, 0}, {1, 1, 1}};
    IfcRenderer& r = w.window->renderer();
    w.click("btn_surface_total");
    add_measured_product(r.measurement().measured_products, &cube.product);
    w.click("btn_surface");
    BOOST_TEST(r.measurement().measured_products.size() == 1u);
    w.click("btn_edge");
    BOOST_TEST(r.measurement().measured_products.empty());
}
