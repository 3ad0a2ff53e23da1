// The display commands of the main window as a user gives them: skins and backgrounds, lighting,
// detail, projection lines, model colours, touch and move modes, the transparency and storey
// bars, cutting-plane steps; the coordinate origin commands and the schedule timeline.
#include "app_test_support.h"
#include "program_support.h"
#include "ribbon_click_support.h"
#include "sample_window_support.h"
#include "x_server_support.h"

#include <QtWidgets/QMenu>

#include "app/Ifc_view_3d.h"
#include "app/measure_results.h"
#include "app/view_link.h"
#include "controls/Kv_custom_button.h"
#include "controls/Kv_splitter.h"
#include "controls/Kv_standard_grid.h"
#include "core/Localization.h"
#include "core/command_line.h"
#include "core/ifc_config.h"
#include "core/ui_services.h"
#include "model/product/ifc_product.h"
#include "model/product/product_colouring.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon.h"
#include "platform/forms/ribbon/ribbon_widgets.h"
#include "render/central_cam.h"
#include "render/cutting_plane_steps.h"
#include "render/ifc_renderer.h"
#include "render/measure_modes.h"
#include "render/opengl_control.h"
#include "render/renderer_navigation.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStatusBar>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace bdata = boost::unit_test::data;
using OpenGL::Vector3d;

namespace OpenGL {
// Boost.Test prints both operands when a BOOST_TEST comparison fails. It finds this operator by
// argument-dependent lookup, so it has to stand in the namespace of Vector3d. Without it,
// comparisons such as coordinate_origin() == Vector3d(4, 5, 6) would not compile.
inline std::ostream& operator<<(std::ostream& os, const Vector3d& v) {
    return os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
} // namespace OpenGL

namespace {

// Owns the settings that the global main_config points to, and gives the program an argument list
// of its bare name with no switches. The rows and tests read main_config directly, so one of these
// has to be alive for as long as a window or a check uses it.
struct Display_Settings {
    Display_Settings() {
        const char* argv[] = {"Tessaline"};
        set_program_arguments(1, argv);
        settings = std::make_unique<Ifc_Config>(UnicodeString());
        main_config = settings.get();
    }
    // A destructor's body runs before the members are destroyed, so main_config is cleared while
    // the settings still exist and never points to a freed object.
    ~Display_Settings() { main_config = nullptr; }
    std::unique_ptr<Ifc_Config> settings;
};

// The item's button on its tab when a group shows it; an entry of a drop-down menu is chosen
// from its menu.
void press(Tfrm_ifc_view& window, const char* name) {
    click_ribbon_item(window, name);
}

// A shown window with fresh settings. The order of the members matters: settings is built before
// the window, so main_config is set when the window's constructor runs, and it is destroyed after
// the window. Swapping the two would leave the window without settings at both ends.
struct Window_Fixture {
    Window_Fixture() {
        window.resize(1280, 800);
        window.show();
    }
    IfcRenderer& r() { return window.renderer(); }
    Display_Settings settings;
    Tfrm_ifc_view window;
};

using Check = std::function<bool(Tfrm_ifc_view&)>;
// The state one ribbon button must have after the presses. Rows that choose one of several buttons
// also name a button that must have come up again.
struct Down_Expect {
    const char* item;
    bool down;
};
// One case: the items in presses are clicked in order, then renderer_state is asked once, then the
// listed buttons are compared. renderer_state gets just the window, but many rows also read
// main_config to see that the choice was stored and not merely drawn.
struct Display_Row {
    const char* name;
    std::vector<const char*> presses;
    Check renderer_state;
    std::vector<Down_Expect> ribbon_state;
};
// A data-driven test describes its current row through this operator, so the row's name is what a
// failure report shows.
std::ostream& operator<<(std::ostream& os, const Display_Row& r) {
    return os << r.name;
}

// Each row runs in a new window with new settings, so a row can't lean on the one before it. A
// switch has a row with one press and mostly a second row with two, which proves that the second
// press undoes the first.
const Display_Row display_rows[] = {
    {"Graphite Gray takes the grey background",
     {"btn_graphite"},
     [](Tfrm_ifc_view& w) {
         // A background choice has to arrive in two places: the stored back_color and the
         // renderer's colour_scheme, here both 3. The skin brings its background with it, so
         // btn_gray must go down although nobody pressed it.
         return main_config->skin == SkinType::Black2010 && main_config->back_color == 3 &&
                w.renderer().colour_scheme == 3;
     },
     {{"btn_graphite", true}, {"btn_modern_white", false}, {"btn_gray", true}, {"btn_white", false}}},
    {"Modern White takes the white background",
     {"btn_graphite", "btn_modern_white"},
     [](Tfrm_ifc_view& w) {
         // Graphite Gray is pressed first so that the background has to come back from 3 to 0.
         // Pressed alone, Modern White could pass on values that were there from the start.
         return main_config->skin == SkinType::White2013 && main_config->back_color == 0 &&
                w.renderer().colour_scheme == 0;
     },
     {{"btn_modern_white", true}, {"btn_white", true}, {"btn_gray", false}}},
    {"Classic Blue takes the blue-white background",
     {"btn_classic_blue"},
     [](Tfrm_ifc_view& w) {
         return main_config->skin == SkinType::Blue && main_config->back_color == 1 &&
                w.renderer().colour_scheme == 1;
     },
     {{"btn_classic_blue", true}, {"btn_blue_white", true}, {"btn_white", false}}},
    {"a background alone keeps the skin",
     {"btn_black"},
     [](Tfrm_ifc_view& w) { return w.renderer().colour_scheme == 4 && main_config->back_color == 4; },
     {{"btn_black", true}, {"btn_white", false}}},
    {"no lighting",
     {"btn_light_none"},
     [](Tfrm_ifc_view&) { return main_config->lighting_type == 2; },
     {{"btn_light_none", true}, {"btn_light_standard", false}}},
    {"detail of a metre",
     {"btn_detail_1_m"},
     [](Tfrm_ifc_view& w) { return w.renderer().detail_size == 1000 && main_config->max_detail == 1000; },
     {{"btn_detail_1_m", true}, {"btn_detail_10", false}}},
    {"bold projections",
     {"btn_bold_projections"},
     [](Tfrm_ifc_view& w) { return w.renderer().view_options.flattened_thick_lines == 1; },
     {{"btn_bold_projections", true}}},
    {"bold projections twice",
     {"btn_bold_projections", "btn_bold_projections"},
     [](Tfrm_ifc_view& w) { return w.renderer().view_options.flattened_thick_lines == 0; },
     {{"btn_bold_projections", false}}},
    {"projections of all objects",
     {"btn_projection_all"},
     [](Tfrm_ifc_view& w) { return w.renderer().view_options.flattened_edges_of_all == 1; },
     {{"btn_projection_all", true}}},
    {"move mode",
     {"btn_move_mode"},
     [](Tfrm_ifc_view& w) {
         // The picture on the button changes with the mode: 72 while it is on, 71 in the row that
         // switches it off again. Checking both catches a mode that changes without its button.
         return w.renderer().navigation().navigation.move_mode && w.item("btn_move_mode").ImageIndex == 72;
     },
     {{"btn_move_mode", true}}},
    {"move mode twice",
     {"btn_move_mode", "btn_move_mode"},
     [](Tfrm_ifc_view& w) {
         return !w.renderer().navigation().navigation.move_mode && w.item("btn_move_mode").ImageIndex == 71;
     },
     {{"btn_move_mode", false}}},
    {"model colours off",
     {"btn_use_colors"},
     [](Tfrm_ifc_view& w) {
         // With the model's colours off the renderer swaps its colouring function for the one by
         // category and clears the state_colours option as well. The row that switches them on
         // again looks at the option and the setting.
         return !main_config->use_colors && w.renderer().colouring == color_product_by_category &&
                w.renderer().view_options.colours.state_colours == 0;
     },
     {{"btn_use_colors", false}}},
    {"model colours off and on",
     {"btn_use_colors", "btn_use_colors"},
     [](Tfrm_ifc_view& w) {
         return main_config->use_colors && w.renderer().view_options.colours.state_colours == 1;
     },
     {{"btn_use_colors", true}}},
    {"touch mode",
     {"btn_touch_mode"},
     [](Tfrm_ifc_view& w) {
         // Touch mode is kept in three places that have to agree: a static member of the grid
         // class, the renderer and the settings. The sizes follow it: buttons go from 19 to 38
         // wide, splitter handles from 4 to 12 and the ribbon font from 9 to 11 points.
         return KV_standard_grid::touchMode && w.renderer().touch_mode && main_config->touch_mode &&
                w.btn_menu->width() == 38 && w.btn_close->width() == 38 && w.splitter->handleWidth() == 12 &&
                w.ribbon->font().pointSize() == 11;
     },
     {{"btn_touch_mode", true}}},
    {"touch mode off restores the sizes",
     {"btn_touch_mode", "btn_touch_mode"},
     [](Tfrm_ifc_view& w) {
         // The way back also looks at btn_only_active and main_splitter, so a control that was
         // enlarged but left out of the restoring shows up here.
         return !KV_standard_grid::touchMode && !main_config->touch_mode && w.btn_menu->width() == 19 &&
                w.btn_only_active->width() == 19 && w.splitter->handleWidth() == 4 &&
                w.main_splitter->handleWidth() == 4 && w.ribbon->font().pointSize() == 9;
     },
     {{"btn_touch_mode", false}}},
    {"minimap background",
     {"btn_minimap_background"},
     [](Tfrm_ifc_view& w) { return w.renderer().minimap.background == main_config->minimap_background; },
     {}},
};

} // namespace

BOOST_AUTO_TEST_SUITE(display_commands)

BOOST_DATA_TEST_CASE(each_display_command_reaches_the_renderer_and_the_ribbon_shows_it,
                     bdata::make(display_rows), row) {
    // Built inside the test body, so a new window and new settings are made for every row.
    Window_Fixture f;
    for (const char* name : row.presses)
        press(f.window, name);
    // BOOST_TEST records a failure and goes on, so the ribbon is still compared and the reset at
    // the end still runs when this check fails.
    BOOST_TEST(row.renderer_state(f.window));
    for (const Down_Expect& e : row.ribbon_state)
        BOOST_TEST(f.window.item(e.item).Down() == e.down, e.item);
    // touchMode is a static member and outlives the window. The "touch mode" row leaves it true,
    // and without this line the tests that follow would start with it set.
    KV_standard_grid::touchMode = false;
}

// Touch mode kept from the last run: the window starts with the sizes and fonts its button gives,
// not only with the button down, and one click on the button leaves touch mode whole.
BOOST_AUTO_TEST_CASE(touch_mode_kept_from_the_last_run_starts_with_its_sizes_and_fonts) {
    // The settings are made by hand and not through Window_Fixture, because touch_mode has to be
    // set before the window is constructed. The fixture builds both in one go and leaves no room
    // between them.
    Display_Settings settings;
    main_config->touch_mode = true;
    {
        // The inner block ends the window's life while the settings are still there, and before
        // the static flag is reset below it.
        Tfrm_ifc_view window;
        window.resize(1280, 800);
        window.show();
        BOOST_TEST(window.item("btn_touch_mode").Down());
        BOOST_TEST(KV_standard_grid::touchMode);
        BOOST_TEST(window.renderer().touch_mode);
        BOOST_TEST(window.ribbon->font().pointSize() == 11);
        BOOST_TEST(window.statusBar()->font().pointSize() == 11);
        BOOST_TEST(window.btn_menu->width() == 38);
        BOOST_TEST(window.splitter->handleWidth() == 12);
        // A single click has to switch the mode off. If the window had started with the button
        // down but the mode not really applied, this click could have switched it on instead.
        press(window, "btn_touch_mode");
        BOOST_TEST(!main_config->touch_mode);
        BOOST_TEST(!KV_standard_grid::touchMode);
        BOOST_TEST(window.ribbon->font().pointSize() == 9);
        BOOST_TEST(window.btn_menu->width() == 19);
    }
    KV_standard_grid::touchMode = false;
}

// Looks a tab up by its internal name, because the caption is what is under test. An unknown name
// gives an empty string, which then fails the comparison with the expected caption.
QString tab_caption(const Tfrm_ifc_view& window, const char* name) {
    for (int i = 0; i < window.ribbon->tab_count(); ++i)
        if (window.ribbon->tab_at(i).name == QLatin1String(name)) return window.ribbon->tab_at(i).caption;
    return {};
}

// The captions are put into the global program_texts before the window is built. The order of the
// skins is the point: Graphite Gray trims "  View  " to "View", Classic Blue has to show the
// blanks again, and Modern White trims once more. A skin that cut the stored caption itself would
// fail at the second step.
BOOST_AUTO_TEST_CASE(the_flat_skins_show_the_tab_captions_without_their_blanks) {
    program_texts.clear();
    program_texts.set("tab_view", u"  View  ");
    program_texts.set("tab_file", u" File ");
    {
        // The window lives in its own block, so it is gone before the texts are cleared for the
        // tests that follow.
        Window_Fixture f;
        press(f.window, "btn_graphite");
        BOOST_TEST(tab_caption(f.window, "tab_view") == QStringLiteral("View"));
        press(f.window, "btn_classic_blue");
        BOOST_TEST(tab_caption(f.window, "tab_view") == QStringLiteral("  View  "));
        press(f.window, "btn_modern_white");
        BOOST_TEST(tab_caption(f.window, "tab_view") == QStringLiteral("View"));
    }
    program_texts.clear();
}

BOOST_AUTO_TEST_CASE(the_detail_menu_drops_at_the_mouse) {
    Window_Fixture f;
    // Calls the button's handler directly. It has to return with the menu still open, since the
    // visibility is checked right after it; the menu is then hidden so that no popup stays over
    // the next test.
    f.window.bar_settings_button_click();
    QMenu* menu = f.window.item("btn_detail").DropDownMenu();
    BOOST_TEST(menu->isVisible());
    menu->hide();
}

BOOST_AUTO_TEST_CASE(the_minimap_background_follows_its_button_both_ways) {
    Window_Fixture f;
    // The expected state is taken from the starting value and not from a fixed one, so the test
    // holds whichever way the setting starts. The setting, the renderer and the button must all
    // show the opposite after one press.
    const bool before = main_config->minimap_background;
    press(f.window, "btn_minimap_background");
    BOOST_TEST(main_config->minimap_background == !before);
    BOOST_TEST(f.r().minimap.background == !before);
    BOOST_TEST(f.window.item("btn_minimap_background").Down() == !before);
}

// The keys pressed on the slider, the slider position they must lead to, and the transparency byte
// that comes out of that position.
struct Bar_Row {
    const char* name;
    std::vector<Qt::Key> keys;
    int position;
    int byte;
};
std::ostream& operator<<(std::ostream& os, const Bar_Row& r) {
    return os << r.name;
}
// The slider runs in quarter steps of the byte, from 0 to 1020, and the byte is the position
// divided by 4 and cut off: 1020 gives 255, 2 gives 0, and a page of 51 gives 12 from 12.75. Rows
// that count steps begin with Home, so they don't depend on where the bar started.
const Bar_Row bar_rows[] = {
    {"the right end is opaque", {Qt::Key_End}, 1020, 255},
    {"the left end is clear", {Qt::Key_Home}, 0, 0},
    {"two steps from the left are still clear", {Qt::Key_Home, Qt::Key_Right, Qt::Key_Right}, 2, 0},
    {"a page from the left", {Qt::Key_Home, Qt::Key_PageUp}, 51, 12},
};

BOOST_DATA_TEST_CASE(the_selected_objects_bar_sets_the_transparency_byte, bdata::make(bar_rows), row) {
    Window_Fixture f;
    QMenu* menu = f.window.item("btn_alpha").DropDownMenu();
    BOOST_TEST_REQUIRE(menu != nullptr);
    // The bar sits inside the button's drop-down menu, so the menu is opened first and the events
    // are processed before the bar is required to be visible. popup() returns at once, where
    // exec() would hold the test until the menu closed.
    menu->popup(f.window.mapToGlobal(QPoint(200, 120)));
    QApplication::processEvents();
    QSlider* bar = f.window.tb_sel_transparency;
    BOOST_TEST_REQUIRE(bar->isVisible());
    for (Qt::Key key : row.keys)
        QTest::keyClick(bar, key);
    menu->hide();
    BOOST_TEST(bar->value() == row.position);
    BOOST_TEST(f.r().view_options.colours.transparent_alpha == row.byte);
    BOOST_TEST(main_config->select_transparency == row.byte);
    // The button shows whether anything is see-through: it is down for every byte but 255. The row
    // ending at byte 12 therefore expects it down, the row with End expects it up.
    BOOST_TEST(f.window.item("btn_alpha").Down() == (row.byte != 255));
}

BOOST_AUTO_TEST_CASE(the_unselected_objects_bar_sets_its_own_byte) {
    Window_Fixture f;
    // Remembers the byte of the selected objects, to show at the end that the other bar leaves it
    // alone. The selected objects' byte is transparent_alpha and the unselected objects' is
    // opaque_alpha; mixing up the two is the mistake this test catches.
    const uint8_t selected = f.r().view_options.colours.transparent_alpha;
    // Home and one page give position 51 whatever the bar started at, and 51 / 4 is cut off to 12.
    QTest::keyClick(f.window.tb_unsel_transparency, Qt::Key_Home);
    QTest::keyClick(f.window.tb_unsel_transparency, Qt::Key_PageUp);
    BOOST_TEST(f.r().view_options.colours.opaque_alpha == 12);
    BOOST_TEST(main_config->unsel_transparency == 12);
    BOOST_TEST(f.r().view_options.colours.transparent_alpha == selected);
}

BOOST_AUTO_TEST_CASE(setting_the_bars_moves_them_without_their_commands) {
    Window_Fixture f;
    // The bars start from the settings.
    BOOST_TEST(f.window.tb_sel_transparency->value() == main_config->select_transparency * 4);
    BOOST_TEST(f.r().view_options.colours.transparent_alpha == main_config->select_transparency);
    const int stored = main_config->select_transparency;
    // The first value is for the unselected objects, the second for the selected ones. The bars
    // take four positions to a byte, so 200 and 100 put them at 800 and 400. The renderer takes
    // the new bytes, but the stored setting must not change: storing belongs to a bar moved by the
    // user.
    f.window.set_transparency_bars(200, 100);
    BOOST_TEST(f.window.tb_unsel_transparency->value() == 800);
    BOOST_TEST(f.window.tb_sel_transparency->value() == 400);
    BOOST_TEST(f.r().view_options.colours.opaque_alpha == 200);
    BOOST_TEST(f.r().view_options.colours.transparent_alpha == 100);
    BOOST_TEST(main_config->select_transparency == stored);
}

BOOST_AUTO_TEST_CASE(the_storey_bars_spread_the_model_and_the_reset_brings_them_back) {
    Window_Fixture f;
    // Without a model there are no storeys to move, so the bar is disabled until the sample is
    // installed.
    BOOST_TEST(!f.window.tb_storey_z->isEnabled());
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Ifc_File file;
    install_sample_without_meshes(
        f.window, file, std::string(TESSALINE_SAMPLES_DIR) + "/xBimTeam-XbimEssentials/SampleHouse4.ifc");
    BOOST_TEST(f.window.tb_storey_z->isEnabled());
    BOOST_TEST(!f.window.item("btn_storey_reset").isEnabled());
    // One page is 10 and one arrow key is 1, which gives offsets of 10 for z and -1 for x. In
    // storey_offsets the indices 0, 1 and 2 stand for x, y and z.
    QTest::keyClick(f.window.tb_storey_z, Qt::Key_PageUp);
    QTest::keyClick(f.window.tb_storey_x, Qt::Key_Left);
    BOOST_TEST(f.window.model()->storey_offsets[2] == 10);
    BOOST_TEST(f.window.model()->storey_offsets[0] == -1);
    BOOST_TEST(f.window.item("btn_storey_reset").isEnabled());
    // Brings both bars back by hand: -1 + 1 and 10 - 10 are 0. The reset button must be disabled
    // again, so its state depends on the present offsets and not on whether a bar was ever
    // touched.
    QTest::keyClick(f.window.tb_storey_x, Qt::Key_Right);
    QTest::keyClick(f.window.tb_storey_z, Qt::Key_PageDown);
    BOOST_TEST(!f.window.item("btn_storey_reset").isEnabled());
    QTest::keyClick(f.window.tb_storey_y, Qt::Key_PageUp);
    // The reset has to put back the bar as well as the offset in the model. If it cleared just the
    // offset, the bar would show a spread that is no longer there.
    press(f.window, "btn_storey_reset");
    BOOST_TEST(f.window.tb_storey_y->value() == 0);
    BOOST_TEST(f.window.model()->storey_offsets[1] == 0);
    BOOST_TEST(!f.window.item("btn_storey_reset").isEnabled());
}

// The input and the result of one call of stepped_plane_point. line_origin counts when along_line
// is set; otherwise the test passes a null pointer. Positions are in metres and step_mm is in
// millimetres.
struct Step_Row {
    const char* name;
    Vector3d normal, point;
    bool along_line;
    Vector3d line_origin, origin;
    int step_mm, direction;
    Vector3d expected;
};
std::ostream& operator<<(std::ostream& os, const Step_Row& r) {
    return os << r.name;
}
const Step_Row step_rows[] = {
    {"forward to the next 10 cm", {1, 0, 0}, {1.234, 2, 3}, false, {}, {}, 100, 1, {1.3, 2, 3}},
    {"back to the one before", {1, 0, 0}, {1.3, 2, 3}, false, {}, {}, 100, -1, {1.2, 2, 3}},
    {"negative positions snap towards zero", {1, 0, 0}, {-1.234, 0, 0}, false, {}, {}, 100, 1, {-1.1, 0, 0}},
    {"a step of 0 moves nothing", {1, 0, 0}, {1.234, 0, 0}, false, {}, {}, 0, 1, {1.234, 0, 0}},
    {"centimetre steps", {0, 1, 0}, {0, 1.234, 0}, false, {}, {}, 10, 1, {0, 1.24, 0}},
    {"from a shifted origin", {1, 0, 0}, {1.234, 0, 0}, false, {}, {0.05, 0, 0}, 100, 1, {1.25, 0, 0}},
    {"along the plane's own line", {0, 0, 1}, {5, 5, 2.345}, true, {0, 0, 1}, {}, 100, 1, {0, 0, 2.4}},
};

BOOST_DATA_TEST_CASE(section_steps_snap_the_plane_to_whole_steps, bdata::make(step_rows), row) {
    const Vector3d p = stepped_plane_point(row.normal, row.point, row.along_line ? &row.line_origin : nullptr,
                                           row.origin, row.step_mm, row.direction);
    BOOST_TEST(p.x == row.expected.x, boost::test_tools::tolerance(1e-9));
    BOOST_TEST(p.y == row.expected.y, boost::test_tools::tolerance(1e-9));
    BOOST_TEST(p.z == row.expected.z, boost::test_tools::tolerance(1e-9));
}

BOOST_AUTO_TEST_CASE(the_offset_puts_the_plane_at_that_distance_from_the_origin) {
    // The offset counts from the coordinate origin: 0.5 + 2.5 = 3.0. The coordinates across the
    // normal stay as they were, so y is still 1.
    const Vector3d x_plane = plane_point_at_offset({1, 0, 0}, {7, 1, 2}, nullptr, {0.5, 0, 0}, 2.5);
    BOOST_TEST(x_plane.x == 3.0, boost::test_tools::tolerance(1e-12));
    BOOST_TEST(x_plane.y == 1.0);
    const Vector3d slanted = plane_point_at_offset({0.6, 0.8, 0}, {1, 1, 0}, nullptr, {0, 0, 0}, 2.5);
    BOOST_TEST(slanted.x == 1.9, boost::test_tools::tolerance(1e-12));
    BOOST_TEST(slanted.y == 2.2, boost::test_tools::tolerance(1e-12));
    const Vector3d line_origin(1, 1, 1);
    // With a line of its own the plane's offset is counted from the start of that line: 1 + 2 = 3.
    const Vector3d on_line = plane_point_at_offset({0, 0, 1}, {3, 3, 3}, &line_origin, {}, 2);
    BOOST_TEST(on_line.z == 3.0);
}

// A turn of the wheel over the 3D view with Shift held.
void shift_wheel(Tfrm_ifc_view& window, int delta) {
    // The event carries the position twice, within the view and on the screen. sendEvent delivers
    // it before returning, so the caller can check the result on its next line. A delta of 120 is
    // one notch of an ordinary wheel.
    const QPointF at(20, 20);
    QWheelEvent e(at, window.view->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window.view, &e);
}

// Follows one plane through a chain of steps, each starting where the last one ended. The first
// notch moves 1.234 to 1.3. With a step of 1000 mm, a notch back cuts 1.3 off to 1 and goes to 0.
// A step of 0 keeps it at 0, and the typed offset then puts it at 4.5.
BOOST_AUTO_TEST_CASE(shift_and_the_wheel_step_the_current_plane_by_the_section_step) {
    Window_Fixture f;
    BOOST_TEST_REQUIRE(f.r().add_cutting_plane({1, 0, 0}, {1.234, 0, 0}));
    f.r().view_options.cutting = 1;
    shift_wheel(f.window, 120);
    BOOST_TEST(f.r().view_options.cutting_planes[0].point.x == 1.3, boost::test_tools::tolerance(1e-9));
    f.window.cut_step_mm = 1000;
    shift_wheel(f.window, -120);
    // The tolerance is relative to the compared values, so against 0.0 it gives no slack: the step
    // has to land on zero exactly.
    BOOST_TEST(f.r().view_options.cutting_planes[0].point.x == 0.0, boost::test_tools::tolerance(1e-9));
    f.window.cut_step_mm = 0;
    shift_wheel(f.window, 120);
    BOOST_TEST(f.r().view_options.cutting_planes[0].point.x == 0.0, boost::test_tools::tolerance(1e-9));
    f.window.set_cutting_plane_offset(4.5);
    BOOST_TEST(f.r().view_options.cutting_planes[0].point.x == 4.5, boost::test_tools::tolerance(1e-9));
    // Without a current plane nothing moves and nothing fails.
    f.r().view_options.current_plane = 5;
    // Index 5 is past the single plane in the list. Both calls must notice this before they index
    // the list, and plane 0 must keep its 4.5.
    f.window.step_cutting_plane(1);
    f.window.set_cutting_plane_offset(1);
    BOOST_TEST(f.r().view_options.cutting_planes[0].point.x == 4.5, boost::test_tools::tolerance(1e-9));
}

// A notch of -120 multiplies the distance by 1.1 and one of +120 divides by it, so 10 goes to 11
// and back. A factor of 0.105 would become about 0.095; it drops to 0 instead, and the next notch
// out starts again at 0.1. Both of these report extent_again, while with the flattened views off
// nothing changes at all.
BOOST_AUTO_TEST_CASE(ctrl_and_the_wheel_move_the_plans_out_and_in) {
    ViewOptions vo;
    vo.flattened_views = 1;
    vo.flattened_kind = 2;
    vo.flattened_offset = 10;
    vo.flattened_factor = 1;
    // The extra parentheses hand BOOST_TEST a finished bool, so the enumeration needs no stream
    // operator for the report.
    BOOST_TEST((scale_plans_distance(vo, -120) == Plans_Distance_Change::scaled));
    BOOST_TEST(vo.flattened_offset == 11.0, boost::test_tools::tolerance(1e-12));
    BOOST_TEST(vo.flattened_factor == 1.1, boost::test_tools::tolerance(1e-12));
    BOOST_TEST((scale_plans_distance(vo, 120) == Plans_Distance_Change::scaled));
    BOOST_TEST(vo.flattened_offset == 10.0, boost::test_tools::tolerance(1e-12));
    vo.flattened_factor = 0.105;
    BOOST_TEST((scale_plans_distance(vo, 120) == Plans_Distance_Change::extent_again));
    BOOST_TEST(vo.flattened_factor == 0.0);
    BOOST_TEST((scale_plans_distance(vo, -120) == Plans_Distance_Change::extent_again));
    BOOST_TEST(vo.flattened_factor == 0.1);
    vo.flattened_views = 0;
    BOOST_TEST((scale_plans_distance(vo, -120) == Plans_Distance_Change::none));
    BOOST_TEST(vo.flattened_factor == 0.1);
}

BOOST_AUTO_TEST_SUITE_END()

namespace {

// A point picked in the coordinates kind (17) at (10, 5, 3).
void pick_point(Tfrm_ifc_view& window, const Vector3d& at) {
    // The start and the end lie on the same spot, which makes the segment a single point. It goes
    // straight into the measurement, so the coordinates are exact and don't pass through the mouse
    // and the projection; renderer_after_mouse then lets the window react as it does after a
    // click.
    Segment s;
    s.start.position = at;
    s.end.position = at;
    window.renderer().measurement().segments.segments.push_back(s);
    window.renderer_after_mouse();
}

// A read-only edit ignores typed keys, so that state is lifted first. The old text is removed by
// keys as well, and the edit therefore sends the same signals as when a user types.
void type_into(QLineEdit* edit, const char* text) {
    edit->setReadOnly(false);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, QString::fromLatin1(text));
}

// The three texts typed for the picked point, in the units of unit_system, and the origin in
// metres that must follow from them. The unit is held as an int and cast back to its enumeration
// in the test.
struct Coordinates_Row {
    const char* name;
    int unit_system;
    const char* typed[3];
    Vector3d origin;
};
std::ostream& operator<<(std::ostream& os, const Coordinates_Row& r) {
    return os << r.name;
}
// The new origin is the picked point less the typed coordinates: 10 - 100 gives -90 for x. In the
// row with feet the 100 is turned into 30.48 m first, so x becomes 10 - 30.48 = -20.48 while y and
// z keep their 5 and 3.
const Coordinates_Row coordinates_rows[] = {
    {"zeros make the point the origin", UTIN_SI, {"0", "0", "0"}, {10, 5, 3}},
    {"the point shows the typed x", UTIN_SI, {"100", "0", "0"}, {-90, 5, 3}},
    {"feet are turned into metres", UTIN_UK, {"100", "0", "0"}, {10 - 30.48, 5, 3}},
};

} // namespace

BOOST_AUTO_TEST_SUITE(origin_commands)

BOOST_DATA_TEST_CASE(set_coordinates_gives_the_picked_point_the_typed_coordinates,
                     bdata::make(coordinates_rows), row) {
    Window_Fixture f;
    press(f.window, "btn_position");
    // The steps after this make sense just in the coordinates kind, so the test stops here if the
    // button did not start it.
    BOOST_TEST_REQUIRE(f.window.view_link().interaction_mode() == 17);
    main_config->inter_unit = static_cast<CFG_SI_UK_US_UNIT_type>(row.unit_system);
    pick_point(f.window, {10, 5, 3});
    // Lets the window bring its buttons up to date with the picked point before the visibility of
    // the command is checked and the command is pressed.
    f.window.update_controls();
    BOOST_TEST(f.window.item("btn_set_coordinates").isVisible());
    Measure_Results_Panel& panel = f.window.measure_panel();
    type_into(panel.edit_offset_x, row.typed[0]);
    type_into(panel.edit_offset_y, row.typed[1]);
    type_into(panel.edit_offset_z, row.typed[2]);
    press(f.window, "btn_set_coordinates");
    const Vector3d& origin = f.r().coordinate_origin();
    BOOST_TEST(origin.x == row.origin.x, boost::test_tools::tolerance(1e-9));
    BOOST_TEST(origin.y == row.origin.y, boost::test_tools::tolerance(1e-9));
    BOOST_TEST(origin.z == row.origin.z, boost::test_tools::tolerance(1e-9));
    // The labels of the view read the coordinates from the new origin.
    BOOST_TEST(f.r().label_settings().origin.x == row.origin.x, boost::test_tools::tolerance(1e-9));
}

BOOST_AUTO_TEST_CASE(set_origin_moves_the_origin_to_the_picked_point_and_reset_gives_the_files_own) {
    Window_Fixture f;
    press(f.window, "btn_position");
    // Pressed before any point was picked, the command must leave the origin at zero.
    press(f.window, "btn_set_coordinate_center");
    BOOST_TEST(f.r().coordinate_origin() == Vector3d(0, 0, 0));
    pick_point(f.window, {1, 2, 3});
    // With two points picked, the later one counts: the origin goes to (4, 5, 6) and not to (1, 2,
    // 3).
    pick_point(f.window, {4, 5, 6});
    press(f.window, "btn_set_coordinate_center");
    BOOST_TEST(f.r().coordinate_origin() == Vector3d(4, 5, 6));
    // global_model_offset is shared by the whole test program, so it is put back at the end. The
    // reset gives the origin the negated offset: (100, 200, -5) becomes (-100, -200, 5).
    const Vector3d saved = global_model_offset;
    global_model_offset = Vector3d(100, 200, -5);
    press(f.window, "btn_reset_coordinate_center");
    BOOST_TEST(f.r().coordinate_origin() == Vector3d(-100, -200, 5));
    global_model_offset = saved;
}

BOOST_AUTO_TEST_CASE(moving_the_origin_marks_the_model_changed) {
    Window_Fixture f;
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Ifc_File file;
    install_sample_without_meshes(
        f.window, file, std::string(TESSALINE_SAMPLES_DIR) + "/xBimTeam-XbimEssentials/SampleHouse4.ifc");
    // Cleared after the model was installed, so the 1 checked below can come from nothing but the
    // origin command.
    f.window.model()->project_changed = 0;
    press(f.window, "btn_position");
    press(f.window, "btn_reset_coordinate_center");
    BOOST_TEST(f.window.model()->project_changed == 1);
    BOOST_TEST(f.window.model()->changed == 1);
}

// The same button does another job in this kind: kind 31 waits for the centre, and with a point
// picked the button moves on to 32, where the measure edit takes input. The two coordinate
// commands are hidden here, and the final check makes sure that the origin was not moved along
// with the centre.
BOOST_AUTO_TEST_CASE(set_origin_in_the_rotation_kind_chooses_the_centre_and_starts_turning) {
    Window_Fixture f;
    press(f.window, "btn_rotate");
    BOOST_TEST_REQUIRE(f.window.view_link().interaction_mode() == 31);
    BOOST_TEST(!f.window.item("btn_set_coordinates").isVisible());
    BOOST_TEST(!f.window.item("btn_reset_coordinate_center").isVisible());
    pick_point(f.window, {2, 3, 4});
    press(f.window, "btn_set_coordinate_center");
    BOOST_TEST(f.window.view_link().interaction_mode() == 32);
    BOOST_TEST(f.window.measurement_kind == 32);
    BOOST_TEST(f.window.rotation_centre[0] == 2);
    BOOST_TEST(f.window.rotation_centre[2] == 4);
    BOOST_TEST(!f.window.measure_panel().edit_measure->isReadOnly());
    // The coordinate origin stays where it was.
    BOOST_TEST(f.r().coordinate_origin() == Vector3d(0, 0, 0));
}

// A position of the speed bar and the timer interval it must give.
struct Speed_Row {
    int speed, interval_ms;
};
std::ostream& operator<<(std::ostream& os, const Speed_Row& r) {
    return os << "speed " << r.speed;
}
// The interval is 1000 ms less 50 ms for each step of speed: 15 gives 250, 19 gives 50 and 0 gives
// 1000. Speed 20 would come to 0, and it is held at 1.
const Speed_Row speed_rows[] = {{15, 250}, {20, 1}, {0, 1000}, {19, 50}};

BOOST_DATA_TEST_CASE(the_timeline_speed_sets_the_timer_interval, bdata::make(speed_rows), row) {
    Window_Fixture f;
    // A slider reports a value just when it changes, and the bar starts at 15. It is moved to
    // another value first, so that the row's own value is a real change even when that value is
    // 15.
    f.window.tb_timeline_speed->setValue(row.speed == 15 ? 14 : 15);
    f.window.tb_timeline_speed->setValue(row.speed);
    BOOST_TEST(f.window.timer_schedule->interval() == row.interval_ms);
}

BOOST_AUTO_TEST_CASE(the_timeline_days_stay_within_the_bar_and_the_tab_stays_hidden) {
    Window_Fixture f;
    BOOST_TEST(!f.window.ribbon->tab_visible(QStringLiteral("tab_schedule")));
    BOOST_TEST(f.window.tb_timeline_speed->value() == 15);
    BOOST_TEST(!f.window.timer_schedule->isActive());
    f.window.edit_schedule_day->setValue(50);
    BOOST_TEST(f.window.tb_schedule->value() == 50);
    // Days outside 0 to 100 are ignored and not pulled to the nearest end: after 150 or -1 the bar
    // still stands at 50, not at 100 or 0.
    for (int outside : {150, -1, 101}) {
        f.window.edit_schedule_day->setValue(outside);
        BOOST_TEST(f.window.tb_schedule->value() == 50, "day " << outside);
    }
    f.window.edit_schedule_day->setValue(100);
    // At the last day the next-day button has nowhere to go, so the bar stays at 100; one step
    // back then gives 99.
    f.window.btn_next_day_click();
    BOOST_TEST(f.window.tb_schedule->value() == 100);
    f.window.btn_prev_day_click();
    BOOST_TEST(f.window.tb_schedule->value() == 99);
    // Dragging holds the timer; it starts again after the drag only while playing.
    f.window.timer_schedule->start();
    // Pressing the mouse on the bar stops the running timer. Letting go starts it again according
    // to schedule_playing and not according to whether it ran before the drag, so the first
    // release leaves it stopped and the second starts it.
    f.window.tb_schedule_mouse_down();
    BOOST_TEST(!f.window.timer_schedule->isActive());
    f.window.tb_schedule_mouse_up();
    BOOST_TEST(!f.window.timer_schedule->isActive());
    f.window.schedule_playing = true;
    f.window.tb_schedule_mouse_up();
    BOOST_TEST(f.window.timer_schedule->isActive());
    // Stopped by hand so that no tick moves the bar during the checks that are left.
    f.window.timer_schedule->stop();
    f.window.item("btn_repeat").trigger();
    BOOST_TEST(f.window.schedule_repeat);
    BOOST_TEST(f.window.item("btn_repeat").Down());
}

BOOST_AUTO_TEST_SUITE_END()

namespace {

// Asks for a redraw and grabs the framebuffer until the renderer reports the frame complete, since
// one grab may show a frame that is still being built up. After 100 grabs it gives up and returns
// the last picture, complete or not.
QImage whole_frame(IfcRenderer& r) {
    r.redraw(false);
    QImage image;
    for (int i = 0; i < 100; ++i) {
        image = r.control()->grabFramebuffer();
        if (r.frame.is_complete()) break;
    }
    return image;
}

} // namespace

// These tests read back drawn pixels or need a window really shown on a server, so the whole suite
// is skipped when there is no X server.
BOOST_AUTO_TEST_SUITE(display_commands_gl, *boost::unit_test::precondition(On_X_Server()))

BOOST_AUTO_TEST_CASE(graphite_gray_greys_the_view_behind_the_model) {
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Display_Settings settings;
    Ifc_File file;
    Tfrm_ifc_view window;
    show_drawn_sample(window, file, "buildingSMART-IFC4.3.x-sample-models/slab-openings.ifc");
    const QImage before = whole_frame(window.renderer());
    press(window, "btn_graphite");
    const QImage after = whole_frame(window.renderer());
    QDir().mkpath(QStringLiteral("screenshots"));
    BOOST_TEST(after.save(QStringLiteral("screenshots/display_graphite_gray.png")));
    // Gives the ribbon and the rest of the window a few rounds of events to repaint in the new
    // skin before the window is grabbed.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    BOOST_TEST(window.grab().toImage().save(QStringLiteral("screenshots/display_graphite_gray_window.png")));
    // The corner is background in both; the grey scheme has equal channels and is darker than white.
    const QColor was = before.pixelColor(2, 2), now = after.pixelColor(2, 2);
    BOOST_TEST(was != now);
    // A grey has equal channels; the slack of 8 allows for a slight tint. The lightness limit of
    // 250 rules out white, which would pass the two channel checks as well.
    BOOST_TEST(std::abs(now.red() - now.green()) <= 8);
    BOOST_TEST(std::abs(now.green() - now.blue()) <= 8);
    BOOST_TEST(now.lightness() < 250);
    // The model is still drawn in the middle of the view.
    const QRect middle(after.width() / 3, after.height() / 3, after.width() / 3, after.height() / 3);
    // If the whole middle had the background's colour, the count would equal the area. Any smaller
    // count means that something is drawn there.
    BOOST_TEST(count_color(after, middle, now) < middle.width() * middle.height());
}

namespace {

// The pixels of a that differ from b, and of those the ones beside an edge of b (a neighbour of
// another colour).
struct Picture_Difference {
    int differing = 0, on_edges = 0;
};
Picture_Difference difference(const QImage& a, const QImage& b) {
    // Both pictures have to be of the same size, since b is read at the positions of a. The
    // outermost row and column on every side are left out, so the neighbours of a pixel always lie
    // inside the picture. Edges are looked for in b, which makes the result depend on the order of
    // the arguments.
    Picture_Difference d;
    for (int y = 1; y + 1 < a.height(); ++y)
        for (int x = 1; x + 1 < a.width(); ++x) {
            if (a.pixel(x, y) == b.pixel(x, y)) continue;
            ++d.differing;
            bool edge = false;
            for (int dy = -1; dy <= 1 && !edge; ++dy)
                for (int dx = -1; dx <= 1 && !edge; ++dx)
                    edge = b.pixel(x + dx, y + dy) != b.pixel(x, y);
            d.on_edges += edge;
        }
    return d;
}

} // namespace

// The slab with its openings drawn in a shown window, as the view takes a model.
struct Slab_Window {
    // The file and the settings are declared before the window, so the window goes first when the
    // fixture ends, while the model's file and main_config still exist.
    Slab_Window() {
        show_drawn_sample(window, file, "buildingSMART-IFC4.3.x-sample-models/slab-openings.ifc");
    }
    Display_Settings settings;
    Ifc_File file;
    Tfrm_ifc_view window;
};

// Goes through on, off and on again. Each state is drawn twice and the second picture is used; the
// first and the last are then compared to see that nothing was lost on the way.
BOOST_FIXTURE_TEST_CASE(antialiasing_switches_at_once_and_only_the_edges_change, Slab_Window) {
    IfcRenderer& r = window.renderer();
    OpenGL::TOpenGl* control = r.control();
    BOOST_TEST_REQUIRE(main_config->antialiasing);
    BOOST_TEST_REQUIRE(control->samples() > 0, "the driver gives multisampled framebuffers");
    // The frame after the fit may still show the view before it; the next one is steady.
    whole_frame(r);
    const QImage smooth = whole_frame(r);
    const QColor background = smooth.pixelColor(2, 2);
    const QRect middle(smooth.width() / 3, smooth.height() / 3, smooth.width() / 3, smooth.height() / 3);
    // The model's size in pixels is what remains of the middle third without the background
    // colour. It has to fill at least a tenth of it, or the shares compared further down would say
    // little.
    const int model_pixels = middle.width() * middle.height() - count_color(smooth, middle, background);
    BOOST_TEST_REQUIRE(model_pixels > middle.width() * middle.height() / 10);

    press(window, "btn_antialiasing");
    BOOST_TEST(!main_config->antialiasing);
    BOOST_TEST(!window.is_check_button_on(window.item("btn_antialiasing")));
    // The same control and context draw on, without multisampling.
    BOOST_TEST(r.control() == control);
    BOOST_TEST(control->samples() == 0);
    whole_frame(r);
    const QImage sharp = whole_frame(r);
    QDir().mkpath(QStringLiteral("screenshots"));
    BOOST_TEST(smooth.save(QStringLiteral("screenshots/display_antialiasing_on.png")));
    BOOST_TEST(sharp.save(QStringLiteral("screenshots/display_antialiasing_off.png")));
    // The model is all there; only pixels on its edges changed.
    const Picture_Difference d = difference(smooth, sharp);
    // Four bounds work together. More than 100 changed pixels prove that the switch did something;
    // nine tenths of them on edges and fewer than a third of the model's pixels prove that faces
    // kept their colour. The model's area may differ by less than a fiftieth, so no part of it
    // went missing.
    BOOST_TEST(d.differing > 100);
    BOOST_TEST(d.on_edges >= d.differing * 9 / 10, d.on_edges << " of " << d.differing << " on edges");
    BOOST_TEST(d.differing < model_pixels / 3);
    const int sharp_model_pixels = middle.width() * middle.height() - count_color(sharp, middle, background);
    BOOST_TEST(std::abs(sharp_model_pixels - model_pixels) < model_pixels / 50);

    press(window, "btn_antialiasing");
    BOOST_TEST(main_config->antialiasing);
    BOOST_TEST(control->samples() > 0);
    whole_frame(r);
    const QImage again = whole_frame(r);
    // Drivers need not repeat a picture to the last pixel, so the measure is the change seen
    // before: going back must leave less than a tenth of it.
    BOOST_TEST(difference(again, smooth).differing < d.differing / 10);
}

BOOST_FIXTURE_TEST_CASE(active_selection_off_draws_without_the_off_screen_buffers_and_on_brings_them_back,
                        Slab_Window) {
    IfcRenderer& r = window.renderer();
    BOOST_TEST_REQUIRE(r.uses_offscreen_framebuffers());
    const QImage with_buffers = whole_frame(r);
    press(window, "btn_active_selection");
    BOOST_TEST(!main_config->active_selection);
    BOOST_TEST(!window.is_check_button_on(window.item("btn_active_selection")));
    BOOST_TEST(!r.uses_offscreen_framebuffers());
    // The model is drawn all the same.
    const QImage without = whole_frame(r);
    const QColor background = without.pixelColor(2, 2);
    const QRect middle(without.width() / 3, without.height() / 3, without.width() / 3, without.height() / 3);
    const int area = middle.width() * middle.height();
    // Each picture is measured against its own corner colour, so the comparison does not depend on
    // both ways of drawing giving the same background. The model's area may differ by less than a
    // twentieth.
    const int model_with = area - count_color(with_buffers, middle, with_buffers.pixelColor(2, 2));
    const int model_without = area - count_color(without, middle, background);
    BOOST_TEST_REQUIRE(model_with > area / 10);
    BOOST_TEST(std::abs(model_with - model_without) < model_with / 20);
    press(window, "btn_active_selection");
    BOOST_TEST(main_config->active_selection);
    BOOST_TEST(r.uses_offscreen_framebuffers());
}

namespace {

// The pixels of the middle third whose red stands well above their green and blue.
int red_pixels(const QImage& image) {
    // QRect's right() and bottom() are the last pixels inside, hence the loops with <=. The limits
    // leave room for shading: a face coloured (230, 20, 20) still counts when light darkens its
    // red, as long as it stays above 150.
    const QRect middle(image.width() / 3, image.height() / 3, image.width() / 3, image.height() / 3);
    int count = 0;
    for (int y = middle.top(); y <= middle.bottom(); ++y)
        for (int x = middle.left(); x <= middle.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.red() > 150 && c.green() < 90 && c.blue() < 90;
        }
    return count;
}

} // namespace

// The view group folds into one button in a window of this size; the colour switch's drop-down
// (the colour sources and the restoring of the default colours) is still reached from its menu.
BOOST_FIXTURE_TEST_CASE(the_folded_view_group_reaches_the_colour_drop_down_and_restores_the_colours,
                        Slab_Window) {
    IfcRenderer& r = window.renderer();
    // An object coloured red by hand, as a plug-in colours it.
    Ifc_Product* coloured = nullptr;
    // Picks the product with the longest diagonal of its bounds, so that the red covers enough
    // pixels to count. Products without mesh bounds are passed over.
    double largest = 0;
    for (Ifc_Product* p : r.drawable_products()) {
        Vector3d lo, hi;
        if (!p->get_mesh_bounds(lo, hi)) continue;
        const double size = (hi - lo).length();
        if (size > largest) coloured = p, largest = size;
    }
    BOOST_TEST_REQUIRE(coloured != nullptr);
    // Setting the override alone is not enough; the renderer's colouring function has to run on
    // the product afterwards for the next frame to take it up.
    coloured->face_override = Explicit_Colour{1, OpenGL::Color{230, 20, 20, 255}, 0};
    r.colouring(*coloured, r.view_options.colours);
    const QImage red = whole_frame(r);
    const int red_before = red_pixels(red);
    BOOST_TEST_REQUIRE(red_before > 1000);

    // The group is laid out when its tab is shown and the events are processed, so asking earlier
    // whether it is collapsed could give an old answer.
    window.ribbon->set_active_tab(QStringLiteral("tab_view"));
    QApplication::processEvents();
    Ribbon_Group* group = window.ribbon->find_group(QStringLiteral("bar_view"));
    BOOST_TEST_REQUIRE(group != nullptr);
    BOOST_TEST_REQUIRE(group->collapsed());
    Ribbon_Button* button = group->collapsed_button();
    BOOST_TEST_REQUIRE(button->isVisible());
    QMenu* drop_down = window.item("btn_use_colors").DropDownMenu();
    BOOST_TEST_REQUIRE(drop_down != nullptr);
    QAction* restore = &window.item("btn_restore_default_colors");
    bool reached = false, chose = false;
    // Polled: the group's menu, then the colour drop-down opened from its entry there.
    QTimer poll;
    // Menus may run their own event loop, in which case the click that opens one does not return
    // until it closes. The clicking is therefore done from a timer, which fires inside such a loop
    // too. reached and chose make sure that each click is made once, however many ticks find the
    // same menu open.
    int polls = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // The drop-down is recognised first, and chose is set before anything else, so a later
        // tick that still finds it open does not click again.
        if (menu == drop_down && !chose) {
            chose = true;
            // Apart from the colour sources above it, below a separator.
            const QList<QAction*> entries = menu->actions();
            // indexOf gives -1 when the entry is missing. BOOST_TEST does not stop the test, so
            // the next line needs its own guard before it reads the entry above.
            const qsizetype at_restore = entries.indexOf(restore);
            BOOST_TEST(at_restore >= 1);
            if (at_restore >= 1) BOOST_TEST(entries[at_restore - 1]->isSeparator());
            const QPoint at = menu->actionGeometry(restore).center();
            // The click is put off until this tick has returned, because choosing an entry closes
            // the menus. The menu is the timer's context object, so the click is dropped if the
            // menu is gone by then, and the position is copied because this function's locals no
            // longer exist.
            QTimer::singleShot(0, menu, [menu, at] { QTest::mouseClick(menu, Qt::LeftButton, {}, at); });
            return;
        }
        if (menu != nullptr && menu != drop_down && !reached) {
            for (QAction* entry : menu->actions())
                if (entry->menu() == drop_down && entry->isVisible() && entry->isEnabled()) {
                    reached = true;
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
                    return;
                }
        }
        if (chose && menu == nullptr) poll.stop();
        // 2400 ticks of 50 ms are two minutes. Then the popups are closed from the innermost
        // outwards, which ends their event loops and lets the test go on to fail at its checks.
        // The limit lies below the 180 seconds of the wait that follows.
        if (++polls > 2400) {
            poll.stop();
            while (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
        }
    });
    poll.start(50);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, button->height() / 2));
    QTRY_VERIFY_WITH_TIMEOUT(!poll.isActive(), 180000);
    BOOST_TEST(reached, "the group's menu holds the colour drop-down");
    BOOST_TEST(chose);
    BOOST_TEST(coloured->face_override.present == 0);
    // Drawn in its own colour again (a few pixels of its edges may pass for red).
    const QImage restored = whole_frame(r);
    QDir().mkpath(QStringLiteral("screenshots"));
    BOOST_TEST(red.save(QStringLiteral("screenshots/display_coloured_by_hand.png")));
    BOOST_TEST(restored.save(QStringLiteral("screenshots/display_colours_restored.png")));
    // Fewer than one pixel in a hundred may still pass for red: from 1000 red pixels before, at
    // most 9 may be left.
    BOOST_TEST(red_pixels(restored) * 100 < red_before);
}

// Touch mode's larger ribbon font: every caption of the shown tab reads whole, a large button's two
// lines under its picture and a small button's line beside it, and touch mode off puts every button
// back where it was.
BOOST_AUTO_TEST_CASE(in_touch_mode_the_ribbon_grows_with_its_font_and_cuts_no_caption) {
    Display_Settings settings;
    Tfrm_ifc_view window;
    window.resize(1400, 900);
    window.show();
    BOOST_TEST_REQUIRE(QTest::qWaitForWindowExposed(&window));
    Ribbon_Tab_Page* page = window.ribbon->tab(window.ribbon->active_tab());
    BOOST_TEST_REQUIRE(page != nullptr);
    // Notes the place of every button in the page's coordinates and not in its group's, so a group
    // that moved as a whole shows up too. The lists taken before and after have to match one by
    // one.
    const auto places = [page] {
        std::vector<QRect> rects;
        for (Ribbon_Group* g : page->groups())
            for (Ribbon_Button* b : g->buttons())
                rects.push_back(QRect(b->mapTo(page, QPoint(0, 0)), b->size()));
        return rects;
    };
    QApplication::processEvents();
    const std::vector<QRect> before = places();
    const int ribbon_height = window.ribbon->height();
    click_ribbon_item(window, "btn_touch_mode");
    QApplication::processEvents();
    BOOST_TEST_REQUIRE(window.ribbon->font().pointSize() == 11);
    QDir().mkpath(QStringLiteral("screenshots"));
    BOOST_TEST(window.grab().toImage().save(QStringLiteral("screenshots/display_touch_mode_ribbon.png")));
    int seen = 0;
    for (Ribbon_Group* g : page->groups()) {
        if (g->isHidden()) continue;
        const QFontMetrics fm(g->font());
        BOOST_TEST(g->height() <= page->height(), g->objectName().toStdString());
        std::vector<Ribbon_Button*> shown;
        // A collapsed group shows a single button in place of its own, so that one is measured.
        if (g->collapsed()) shown.push_back(g->collapsed_button());
        else
            for (Ribbon_Button* b : g->buttons())
                if (b->isVisible()) shown.push_back(b);
        for (Ribbon_Button* b : shown) {
            const std::string name = g->objectName().toStdString() + " " + b->text().toStdString();
            ++seen;
            // A large button needs 36 pixels besides its two lines of text: with a line height of
            // 18 that makes at least 72. A small button has its caption beside the picture, so
            // there the width is what could cut it.
            if (b->size_kind() == Ribbon_Button::Size::large)
                BOOST_TEST(b->height() >= 36 + 2 * fm.height(), name << " " << b->height());
            else
                BOOST_TEST(b->width() >= b->sizeHint().width(), name << " " << b->width());
            // Above the group's caption line.
            BOOST_TEST(b->geometry().bottom() < g->height() - fm.height(), name);
        }
    }
    // Guards against a loop that measured nothing: with all groups hidden, every check in it would
    // have passed unseen.
    BOOST_TEST(seen > 10);
    BOOST_TEST(window.ribbon->height() > ribbon_height);
    click_ribbon_item(window, "btn_touch_mode");
    QApplication::processEvents();
    BOOST_TEST(window.ribbon->font().pointSize() == 9);
    BOOST_TEST(window.ribbon->height() == ribbon_height);
    BOOST_TEST(places() == before, boost::test_tools::per_element());
    KV_standard_grid::touchMode = false;
}

namespace {

// Two cubes, each the only item of a representation map that a furnishing element places: cube A
// (#21) red by the styled item #33, cube B (#22) green by #43; the rows change how A is coloured.
const char* const shared_cubes =
    "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('','',(''),(''),'','','');\n"
    "FILE_SCHEMA(('IFC4'));\nENDSEC;\nDATA;\n"
    "#1=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n#2=IFCUNITASSIGNMENT((#1));\n"
    "#3=IFCCARTESIANPOINT((0.,0.,0.));\n#4=IFCAXIS2PLACEMENT3D(#3,$,$);\n"
    "#5=IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,1.E-05,#4,$);\n"
    "#6=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#3,$,$);\n"
    "#10=IFCPROJECT('3Cub100000000000000000',$,'Cubes',$,$,$,$,(#5),#2);\n"
    "#11=IFCLOCALPLACEMENT($,#4);\n"
    "#12=IFCSITE('3Cub200000000000000000',$,'Site',$,$,#11,$,$,.ELEMENT.,$,$,$,$,$);\n"
    "#15=IFCRELAGGREGATES('3Cub300000000000000000',$,$,$,#10,(#12));\n"
    "#20=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(1.,0.,0.),(0.,1.,0.),(1.,1.,0.),(0.,0.,1.),(1.,0.,1.),"
    "(0.,1.,1.),(1.,1.,1.)));\n"
    "#21=IFCTRIANGULATEDFACESET(#20,$,.T.,((1,3,2),(2,3,4),(5,6,7),(6,8,7),(1,2,5),(2,6,5),(3,7,4),"
    "(4,7,8),(1,5,3),(3,5,7),(2,4,6),(4,8,6)),$);\n"
    "#22=IFCTRIANGULATEDFACESET(#20,$,.T.,((1,3,2),(2,3,4),(5,6,7),(6,8,7),(1,2,5),(2,6,5),(3,7,4),"
    "(4,7,8),(1,5,3),(3,5,7),(2,4,6),(4,8,6)),$);\n"
    "#30=IFCCOLOURRGB($,1.,0.,0.);\n#31=IFCSURFACESTYLESHADING(#30,$);\n"
    "#32=IFCSURFACESTYLE('Red',.BOTH.,(#31));\n#33=IFCSTYLEDITEM(#21,(#32),$);\n"
    "#40=IFCCOLOURRGB($,0.,1.,0.);\n#41=IFCSURFACESTYLESHADING(#40,$);\n"
    "#42=IFCSURFACESTYLE('Green',.BOTH.,(#41));\n#43=IFCSTYLEDITEM(#22,(#42),$);\n"
    "#50=IFCSHAPEREPRESENTATION(#5,'Body','Tessellation',(#21));\n#51=IFCREPRESENTATIONMAP(#4,#50);\n"
    "#52=IFCSHAPEREPRESENTATION(#5,'Body','Tessellation',(#22));\n#53=IFCREPRESENTATIONMAP(#4,#52);\n"
    "#60=IFCMAPPEDITEM(#51,#6);\n#61=IFCSHAPEREPRESENTATION(#5,'Body','MappedRepresentation',(#60));\n"
    "#62=IFCPRODUCTDEFINITIONSHAPE($,$,(#61));\n"
    "#63=IFCCARTESIANPOINT((0.,0.,0.));\n#64=IFCAXIS2PLACEMENT3D(#63,$,$);\n#65=IFCLOCALPLACEMENT(#11,#64);\n"
    "#66=IFCFURNISHINGELEMENT('3Cub400000000000000000',$,'A',$,$,#65,#62,$);\n"
    "#70=IFCMAPPEDITEM(#53,#6);\n#71=IFCSHAPEREPRESENTATION(#5,'Body','MappedRepresentation',(#70));\n"
    "#72=IFCPRODUCTDEFINITIONSHAPE($,$,(#71));\n"
    "#73=IFCCARTESIANPOINT((2.,0.,0.));\n#74=IFCAXIS2PLACEMENT3D(#73,$,$);\n#75=IFCLOCALPLACEMENT(#11,#74);\n"
    "#76=IFCFURNISHINGELEMENT('3Cub500000000000000000',$,'B',$,$,#75,#72,$);\n"
    "#80=IFCRELCONTAINEDINSPATIALSTRUCTURE('3Cub600000000000000000',$,$,$,(#66,#76),#12);\n"
    "ENDSEC;\nEND-ISO-10303-21;\n";

// A yellow surface style, #92.
const std::string yellow = "#90=IFCCOLOURRGB($,1.,1.,0.);\n#91=IFCSURFACESTYLESHADING(#90,$);\n"
                           "#92=IFCSURFACESTYLE('Yellow',.BOTH.,(#91));\n";

// One way for a file to give cube A its colour. The edits are made in order, each on the first
// place where its key stands in the text. New records are added by replacing "#80=" with the
// records followed by "#80=" again, so the key is still there for another edit.
struct Mapped_Colour_Row {
    const char* way;
    std::vector<std::pair<std::string, std::string>> edits; // each record replaced by its text
    bool yellow;                                            // else red
};
std::ostream& operator<<(std::ostream& os, const Mapped_Colour_Row& r) {
    return os << r.way;
}

// The record that makes cube A red, used as the key for taking it out or rewriting it. It and the
// yellow style are defined above the rows because objects in one source file are initialised in
// order, and the rows copy both strings.
const std::string unstyled_a = "#33=IFCSTYLEDITEM(#21,(#32),$);\n";
// Rows whose colour comes from a material or a colour map take the red style out first, so it
// can't decide the result. The row with a style on the mapped item leaves it in, because there the
// yellow has to win over the red of the source.
const Mapped_Colour_Row mapped_colour_rows[] = {
    {"an IFC4 styled item on the mapped source", {}, false},
    {"an IFC2X3 presentation style assignment on the source",
     {{"FILE_SCHEMA(('IFC4'));", "FILE_SCHEMA(('IFC2X3'));"},
      {unstyled_a, "#34=IFCPRESENTATIONSTYLEASSIGNMENT((#32));\n#33=IFCSTYLEDITEM(#21,(#34),$);\n"}},
     false},
    {"a style on the mapped item over its source's",
     {{"#80=", yellow + "#93=IFCSTYLEDITEM(#60,(#92),$);\n#80="}},
     true},
    {"the styled representation of the product's material",
     {{unstyled_a, ""},
      {"#80=", yellow +
                   "#93=IFCSTYLEDITEM($,(#92),$);\n#94=IFCSTYLEDREPRESENTATION(#5,$,$,(#93));\n"
                   "#95=IFCMATERIAL('Brass',$,$);\n#96=IFCMATERIALDEFINITIONREPRESENTATION($,$,(#94),#95);\n"
                   "#97=IFCRELASSOCIATESMATERIAL('3Cub700000000000000000',$,$,$,(#66),#95);\n#80="}},
     true},
    {"an indexed colour map on the source",
     {{unstyled_a, ""},
      {"#80=", "#98=IFCCOLOURRGBLIST(((1.,1.,0.)));\n"
               "#99=IFCINDEXEDCOLOURMAP(#21,$,#98,(1,1,1,1,1,1,1,1,1,1,1,1));\n#80="}},
     true},
};

// The drawn colour at the middle of the named product's top face, looked at from above.
QColor top_colour(IfcRenderer& r, const QImage& frame, const char* name) {
    for (Ifc_Product* p : r.drawable_products()) {
        const char16_t* n = p->get_name();
        if (n == nullptr || UnicodeString(n).to_utf8() != name) continue;
        p->compute_mesh_bounds(nullptr);
        // The middle of the top face in the model's coordinates: a cube from 0 to 1 gives (0.5,
        // 0.5, 1), well away from any edge when seen from above.
        const Vector3d middle{(p->mesh_min.x + p->mesh_max.x) / 2, (p->mesh_min.y + p->mesh_max.y) / 2,
                              p->mesh_max.z};
        double projection[16];
        r.camera.apply();
        r.camera.projection_matrix(r.render()->aspect(), projection);
        const OpenGL::Viewport viewport{0, 0, r.render()->viewport_width(), r.render()->viewport_height()};
        Vector3d at;
        if (!OpenGL::project_point(middle, r.camera.modelview, projection, viewport, at)) break;
        // The projection counts y upwards from the bottom and QImage counts downwards from the
        // top, so y is turned round: in a viewport 600 high, y = 0 is row 599. The frame has to be
        // as large as the viewport for the two to match.
        return frame.pixelColor(static_cast<int>(at.x), viewport.height - 1 - static_cast<int>(at.y));
    }
    BOOST_TEST_FAIL("no product " << name << " drawn");
    return {};
}

} // namespace

// A new user's window shows each placed copy of a shared mesh in the colour its file gives it,
// whichever way the file styles it: not every copy in the colour of its category.
BOOST_DATA_TEST_CASE(each_copy_of_a_shared_mesh_shows_its_file_colour, bdata::make(mapped_colour_rows), row) {
    Display_Settings settings;
    Test_Folder folder;
    std::string text = shared_cubes;
    for (const auto& [from, to] : row.edits) {
        const std::size_t at = text.find(from);
        // A key that is not found stops the test. Going on would draw the file without the edit
        // and report a wrong colour for the wrong reason.
        BOOST_TEST_REQUIRE(at != std::string::npos);
        text.replace(at, from.size(), to);
    }
    const std::string path = folder.file("cubes.ifc");
    // The stream is a temporary that is closed at the end of this statement, so the whole text is
    // in the file before it is loaded.
    std::ofstream(path) << text;
    Tfrm_ifc_view window;
    window.resize(1100, 750);
    window.show();
    BOOST_TEST_REQUIRE(QTest::qWaitForWindowExposed(&window));
    (void)QTest::qWaitFor([&] { return window.renderer().render() != nullptr; }, 60000);
    Ifc_File file;
    auto tree = std::make_unique<Ifc_Tree>();
    file.path = UnicodeString::from_utf8(path);
    BOOST_TEST_REQUIRE(load_model(*tree, file, {}) == 0);
    tree->files.insert(new Ifc_File_Node(file.path));
    // Both trees are handed over to the window here; tree is empty afterwards and must not be used
    // again.
    window.set_model_tree(std::move(tree), std::make_unique<Lay_Tree>());
    IfcRenderer& r = window.renderer();
    // Turns to the view from above first and fits the products last, so the fit is made for the
    // angles that are drawn.
    r.camera.field_of_view = 0;
    r.camera.reset_angles();
    r.zoom_to_products();
    const QImage frame = whole_frame(r);
    const QColor a = top_colour(r, frame, "A"), b = top_colour(r, frame, "B");
    BOOST_TEST(a.red() > 150, a.name().toStdString());
    // Red and yellow differ just in their green part, so this one check tells them apart. Cube B
    // has to stay green in all the rows: it shares nothing with the edits, and a colour given to A
    // must not spill over to it.
    BOOST_TEST((a.green() > 150) == row.yellow, a.name().toStdString());
    BOOST_TEST(a.blue() < 80, a.name().toStdString());
    BOOST_TEST((b.red() < 80 && b.green() > 150 && b.blue() < 80), b.name().toStdString());
}

namespace {

// The pixels of the area in the minimap caption's grey (40, 40, 40 on the light schemes).
int caption_grey_pixels(const QImage& image, const QRect& area) {
    // The range of 30 to 55 around 40 takes in strokes that smoothing made a little lighter. The
    // channels may differ by no more than 4, which keeps out dark pixels with a colour.
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.red() >= 30 && c.red() <= 55 && std::abs(c.red() - c.green()) <= 4 &&
                     std::abs(c.green() - c.blue()) <= 4;
        }
    return count;
}

} // namespace

// The minimap switched on from the view's drop-down shows the plan of the storey with its caption
// written up its right edge; the caption was left empty and the strip stayed blank.
BOOST_AUTO_TEST_CASE(the_minimap_shows_its_caption_along_its_right_edge) {
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Display_Settings settings;
    Tfrm_ifc_view window;
    window.resize(1100, 750);
    window.show();
    BOOST_TEST_REQUIRE(QTest::qWaitForWindowExposed(&window));
    IfcRenderer& r = window.renderer();
    (void)QTest::qWaitFor([&] { return r.render() != nullptr; }, 60000);
    // Opened as the user opens it, so that the view knows the model's storeys.
    const std::string path =
        std::string(TESSALINE_SAMPLES_DIR) + "/opensourceBIM-TestFiles/compare_by_name_rev_1.ifc";
    BOOST_TEST_REQUIRE(window.open_file(QString::fromStdString(path).toStdWString()));
    BOOST_TEST_REQUIRE(!r.storeys().empty());
    // The button is a switch, so the press below shows the minimap just when it starts hidden.
    BOOST_TEST_REQUIRE(!main_config->minimap_visible);
    press(window, "btn_minimap");
    BOOST_TEST_REQUIRE(main_config->minimap_visible);
    whole_frame(r);
    const QImage frame = whole_frame(r);
    QDir().mkpath(QStringLiteral("screenshots"));
    BOOST_TEST(frame.save(QStringLiteral("screenshots/display_minimap_caption.png")));
    // The minimap is the square of its size in the bottom left corner; the caption's strip is a
    // band up its right edge around the middle, clear of the plan's margin and the storey's name.
    const int size = r.minimap.size;
    BOOST_TEST_REQUIRE(frame.width() > size);
    BOOST_TEST_REQUIRE(frame.height() > size);
    // For a minimap of 200 in a frame 700 high the strip starts at (176, 530) and is 20 wide and
    // 140 high, centred on the minimap's middle at y = 600. The two checks above make sure that it
    // lies inside the frame.
    const QRect strip(size - 24, frame.height() - size / 2 - 70, 20, 140);
    BOOST_TEST(caption_grey_pixels(frame, strip) > 20);
    // Off again, the strip shows the model's view, without the caption.
    press(window, "btn_minimap");
    BOOST_TEST_REQUIRE(!main_config->minimap_visible);
    whole_frame(r);
    // The model behind the minimap may have some pixels of this grey too, so the test asks for
    // fewer than before and not for none.
    BOOST_TEST(caption_grey_pixels(whole_frame(r), strip) < caption_grey_pixels(frame, strip));
}

BOOST_AUTO_TEST_CASE(the_transparency_and_storey_bars_drop_down_from_their_buttons) {
    Display_Settings settings;
    Tfrm_ifc_view window;
    window.resize(1280, 800);
    window.show();
    BOOST_TEST_REQUIRE(QTest::qWaitForWindowExposed(&window));
    QDir().mkpath(QStringLiteral("screenshots"));
    // Both menus go through the same checks. The first holds two bars, for the selected and the
    // unselected objects, and the second holds three, one for each axis.
    for (const char* name : {"btn_alpha", "btn_storey_spread"}) {
        QMenu* menu = window.item(name).DropDownMenu();
        menu->popup(window.mapToGlobal(QPoint(300, 140)));
        BOOST_TEST_REQUIRE(QTest::qWaitForWindowExposed(menu));
        const QImage picture = menu->grab().toImage();
        BOOST_TEST(picture.save(QStringLiteral("screenshots/display_%1_menu.png").arg(QLatin1String(name))));
        // Each bar is laid out inside the menu, wide enough to drag.
        for (QSlider* bar : menu->findChildren<QSlider*>()) {
            BOOST_TEST(bar->isVisible());
            BOOST_TEST(bar->width() >= 150);
            // The bar's place is worked out in the menu's coordinates, since the bar may sit in a
            // widget of its own inside the menu and its own geometry would be relative to that.
            BOOST_TEST(menu->rect().contains(QRect(bar->mapTo(menu, QPoint(0, 0)), bar->size())));
        }
        BOOST_TEST(menu->findChildren<QSlider*>().size() == (std::strcmp(name, "btn_alpha") == 0 ? 2u : 3u));
        menu->hide();
    }
}

BOOST_AUTO_TEST_SUITE_END()
