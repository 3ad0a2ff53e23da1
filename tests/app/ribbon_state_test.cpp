// What the ribbon of the main window shows after each command, without and with a model; the
// view modes' cameras; the options dialog and the precision picker reached from the ribbon.
#include "app_test_support.h"
#include "ribbon_click_support.h"
#include "sample_window_support.h"
#include "screenshot_support.h"
#include "x_server_support.h"

#include <QtWidgets/QMenu>

#include "app/Ifc_options.h"
#include "app/Ifc_view_3d.h"
#include "app/plugin_link.h"
#include "app/ribbon_items.h"
#include "app/measure_results.h"
#include "app/round_picker.h"
#include "controls/Kv_captionpanel.h"
#include "controls/Kv_custom_button.h"
#include "controls/Kv_tree_grid.h"
#include "core/command_line.h"
#include "core/ifc_config.h"
#include "core/ui_services.h"
#include "model/product/ifc_tree_node.h"
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon.h"
#include "platform/forms/ribbon/ribbon_widgets.h"
#include "render/ifc_renderer.h"
#include "render/opengl_control.h"
#include "render/render_context.h"
#include "step/ifc_file.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"
#include "trees/lay_tree.h"
#include "trees/model_file_loading.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QHelpEvent>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolTip>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

// Settings in memory (or in file, when given) and no arguments.
struct Settings_Fixture {
    // Program arguments are global to the process, so they are set back to the bare program name
    // first; a switch left by an earlier test would otherwise change this one. A test that needs a
    // switch has to set it after building this fixture.
    explicit Settings_Fixture(const UnicodeString& file = UnicodeString()) {
        const char* argv[] = {"Tessaline"};
        set_program_arguments(1, argv);
        settings = std::make_unique<Ifc_Config>(file);
        main_config = settings.get();
    }
    // The destructor's body runs before the members are destroyed, so main_config is cleared while
    // the settings still exist. Windows use main_config, so declare them after this fixture to
    // have them destroyed before it.
    ~Settings_Fixture() { main_config = nullptr; }
    std::unique_ptr<Ifc_Config> settings;
};

// A sample read as the viewer reads it, without meshes, with its file record and layer trees.
struct Sample_Model {
    Sample_Model() : scope(ui) {}
    // Loads into this object's file record, which the window then shows. Declare the Sample_Model
    // before the window, so that the record outlives it.
    void install(Tfrm_ifc_view& window, const char* relative) {
        install_sample_without_meshes(window, file, std::string(TESSALINE_SAMPLES_DIR) + "/" + relative);
    }
    // The scope is built on these services, so they stand before it: constructed earlier and
    // destroyed later.
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope;
    Ifc_File file;
};

// Clicks the item's button as a user would: on its tab when a ribbon group shows it, else (a
// menu entry, or a group folded for want of room) through the menu's action.
void click(Tfrm_ifc_view& window, const char* name) {
    click_ribbon_item(window, name);
}

// probe_name() uses these values as indexes, so a new value needs its name at the same place
// there.
enum class Probe { enabled, visible, down, picture };
struct Expect {
    const char* item;
    Probe probe;
    int value;
};
struct State_Row {
    const char* name;
    bool with_model;
    std::vector<const char*> clicks;
    std::vector<Expect> expect;
};
// The data-driven test prints the row with this operator, so a failure names the case instead of
// its number.
std::ostream& operator<<(std::ostream& os, const State_Row& r) {
    return os << r.name;
}
// Short names that keep the table below readable: enabled, visible, held down, and the index of
// the picture.
constexpr Probe E = Probe::enabled, V = Probe::visible, D = Probe::down, P = Probe::picture;

// A row's commands run in the order given, and its expectations are read once, after the last one.
// Enabled, visible and down are 0 or 1, while P compares a picture index. One item may appear
// twice with different probes, as btn_center_view does: its state shows in the picture (1) while
// its down state stays 0.
const State_Row state_rows[] = {
    {"start without a model",
     false,
     {},
     {{"btn_mode_3d", D, 1},
      {"btn_mode_2d", D, 0},
      {"btn_perspective", D, 1},
      {"btn_ortho", D, 0},
      {"btn_keep", E, 0},
      {"btn_show_all", E, 0},
      {"btn_reset", E, 0},
      {"btn_cut", E, 0},
      {"btn_file_list", E, 0},
      {"btn_open_revision", E, 0},
      {"btn_show_last_revision", E, 0},
      {"btn_merge_storey_none", D, 1},
      {"btn_merge_storey_id", D, 0},
      {"btn_structure", D, 1},
      {"btn_undock_window", E, 1},
      {"btn_show_prop", P, 1},
      {"btn_center_view", P, 0},
      {"btn_select_opaque", P, 1},
      {"btn_view_front", D, 0},
      {"btn_minimap", E, 1}}},
    {"2D plans",
     false,
     {"btn_mode_2d"},
     {{"btn_mode_2d", D, 1},
      {"btn_mode_3d", D, 0},
      {"btn_perspective", D, 0},
      {"btn_ortho", D, 0},
      {"btn_edges", E, 0},
      {"btn_view_default", E, 0},
      {"btn_minimap", E, 0}}},
    {"back from the plans",
     false,
     {"btn_mode_2d", "btn_mode_3d"},
     {{"btn_mode_3d", D, 1}, {"btn_mode_2d", D, 0}, {"btn_perspective", D, 1}, {"btn_edges", E, 1}}},
    {"3D with plans",
     false,
     {"btn_mode_3d2d"},
     {{"btn_mode_3d2d", D, 1}, {"btn_mode_3d2d_0", D, 1}, {"btn_mode_3d2d_4", D, 0}, {"btn_minimap", E, 0}}},
    {"3D with plans twice",
     false,
     {"btn_mode_3d2d", "btn_mode_3d2d"},
     {{"btn_mode_3d2d_0", D, 0}, {"btn_mode_3d2d_4", D, 1}}},
    {"a plans layout", false, {"btn_mode_3d2d_2"}, {{"btn_mode_3d2d", D, 1}, {"btn_mode_3d2d_2", D, 1}}},
    {"orthographic",
     false,
     {"btn_ortho"},
     {{"btn_ortho", D, 1}, {"btn_perspective", D, 0}, {"btn_oblique", D, 0}}},
    {"oblique",
     false,
     {"btn_oblique"},
     {{"btn_oblique", D, 1}, {"btn_ortho", D, 0}, {"btn_view_default", E, 0}, {"btn_view_front", D, 1}}},
    {"a view direction in 3D", true, {"btn_view_top"}, {{"btn_view_top", D, 0}}},
    {"a view direction in the plans",
     true,
     {"btn_mode_2d", "btn_view_top"},
     {{"btn_view_top", D, 1}, {"btn_view_front", D, 0}}},
    {"centre view", false, {"btn_center_view"}, {{"btn_center_view", P, 1}, {"btn_center_view", D, 0}}},
    {"centre view twice", false, {"btn_center_view", "btn_center_view"}, {{"btn_center_view", P, 0}}},
    {"edges", false, {"btn_edges"}, {{"btn_edges", D, 0}}},
    {"black background", false, {"btn_black"}, {{"btn_black", D, 1}, {"btn_white", D, 0}}},
    {"a list without a model",
     false,
     {"btn_types"},
     {{"btn_types", D, 0},
      {"btn_structure", D, 0},
      {"btn_undock_window", E, 0},
      {"btn_show_prop", E, 0},
      {"btn_show_prop", P, 0}}},
    {"start with a model",
     true,
     {},
     {{"btn_keep", E, 1},
      {"btn_show_all", E, 1},
      {"btn_reset", E, 1},
      {"btn_file_list", E, 1},
      {"btn_open_revision", E, 1},
      {"btn_show_last_revision", E, 0},
      {"btn_merge_storey_none", D, 1},
      {"btn_merge_storey_id", V, 0},
      {"btn_structure", D, 1},
      {"btn_undock_window", E, 1},
      {"btn_show_prop", E, 1},
      {"btn_show_prop", P, 1},
      {"btn_cut", E, 0}}},
    {"types list",
     true,
     {"btn_types"},
     {{"btn_types", D, 1}, {"btn_structure", D, 0}, {"btn_groups", D, 0}, {"btn_expand_storey", V, 0}}},
    {"systems list", true, {"btn_systems"}, {{"btn_systems", D, 1}, {"btn_groups", D, 1}}},
    {"storeys merged by name",
     true,
     {"btn_merge_storey_name"},
     {{"btn_structure", D, 1}, {"btn_merge_storey_name", D, 1}, {"btn_merge_storey_none", D, 0}}},
    {"storeys not merged",
     true,
     {"btn_merge_storey_name", "btn_merge_storey_none"},
     {{"btn_merge_storey_name", D, 0}, {"btn_merge_storey_none", D, 1}, {"btn_expand_storey", V, 1}}},
    {"properties hidden", true, {"btn_show_prop"}, {{"btn_show_prop", P, 0}}},
    // Nothing is selected yet: the commands on a selection wait for one, as after a selection is let go.
    {"nothing selected without a model",
     false,
     {},
     {{"btn_compare_selected", E, 0},
      {"btn_compare", E, 0},
      {"btn_show_selected", E, 0},
      {"btn_hide_selected", E, 0},
      {"btn_split_selected", E, 0}}},
    {"nothing selected in a model",
     true,
     {},
     {{"btn_compare_selected", E, 0},
      {"btn_compare", E, 0},
      {"btn_show_selected", E, 0},
      {"btn_hide_selected", E, 0},
      {"btn_split_selected", E, 0}}},
    {"everything selected",
     true,
     {"btn_select_all"},
     {{"btn_compare_selected", E, 0}, {"btn_compare", E, 1}, {"btn_show_selected", E, 1}}},
    {"panel undocked", true, {"btn_undock_window"}, {{"btn_undock_window", P, 1}}},
};

// Returns an int for each probe, so that flags and picture indexes compare with the same field of
// Expect. The -1 after the switch matches no value in the table.
int probe(const Bar_Item& item, Probe p) {
    switch (p) {
    case Probe::enabled:
        return item.isEnabled();
    case Probe::visible:
        return item.isVisible();
    case Probe::down:
        return item.Down();
    case Probe::picture:
        return item.ImageIndex;
    }
    return -1;
}

const char* probe_name(Probe p) {
    // In the order of Probe, whose value is the index.
    const char* names[] = {"enabled", "visible", "down", "picture"};
    return names[static_cast<int>(p)];
}

} // namespace

namespace {

// The user opens the precision gallery of the ribbon and clicks the item of that many decimals.
// The button opens its gallery in a loop of its own: the click on an item runs inside it.
void pick_precision(Tfrm_ifc_view& window, int decimals) {
    // Opens the gallery through its ribbon button and lets a timer click the item, because click()
    // does not return while the gallery is open.
    Round_Picker* picker = window.round_picker();
    BOOST_TEST_REQUIRE(picker);
    bool clicked = false;
    // Polled: on a busy machine showing the tab may take longer than any fixed wait.
    // A gallery that never shows its items is closed after a few seconds, so the test fails
    // instead of waiting for ever.
    QTimer poll;
    int polls = 0;
    // Runs every 50 ms inside the gallery's own loop. Until the item is visible it just counts;
    // after 100 rounds, about five seconds, it closes the popup so that the loop ends and click()
    // can return.
    QObject::connect(&poll, &QTimer::timeout, [picker, decimals, &clicked, &poll, &polls] {
        Gallery_Group_Item* item = picker->item(decimals);
        if (!item->isVisible()) {
            if (++polls > 100)
                if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
            return;
        }
        // Stopped before the click, since handling the click may run events and a further tick
        // would click a second time.
        poll.stop();
        QTest::mouseClick(item, Qt::LeftButton, {}, item->rect().center());
        clicked = true;
        // Closes whatever popup is still open after the click, because the waiting click() returns
        // when the gallery is gone.
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    });
    // Started before the button is clicked: from then on this function gets no turn until the
    // gallery closes.
    poll.start(50);
    click(window, "btn_round");
    QTRY_VERIFY_WITH_TIMEOUT(clicked, 2000);
}

} // namespace

BOOST_AUTO_TEST_SUITE(ribbon_state)

BOOST_DATA_TEST_CASE(the_ribbon_shows_the_state_after_each_command, bdata::make(state_rows), row) {
    Settings_Fixture settings;
    Sample_Model sample;
    {
        Tfrm_ifc_view window;
        window.resize(1280, 800);
        window.show();
        // Installed after the window is shown and before the first command, so rows with a model
        // start from a window that already lists it.
        if (row.with_model) sample.install(window, "xBimTeam-XbimEssentials/SampleHouse4.ifc");
        for (const char* name : row.clicks)
            click(window, name);
        for (const Expect& e : row.expect)
            BOOST_TEST(probe(window.item(e.item), e.probe) == e.value, e.item << " " << probe_name(e.probe));
    }
}

// Pictures come in pairs, even for off and odd for on: 0 becomes 1 and goes back to 0, 2 becomes
// 3. Picture 7 is not one of these pairs although it is odd, so that button shows its state by
// being held down and keeps its picture.
BOOST_AUTO_TEST_CASE(two_state_buttons_show_their_state_by_picture_or_by_down) {
    Settings_Fixture settings;
    Tfrm_ifc_view window;
    Bar_Item by_picture(QStringLiteral("a"));
    by_picture.ImageIndex = 0;
    window.set_check_button(by_picture, true);
    BOOST_TEST(by_picture.ImageIndex == 1);
    BOOST_TEST(!by_picture.Down());
    BOOST_TEST(window.is_check_button_on(by_picture));
    window.flip_check_button(by_picture);
    BOOST_TEST(by_picture.ImageIndex == 0);
    Bar_Item second_pair(QStringLiteral("b"));
    second_pair.ImageIndex = 2;
    window.toggle_check_button(second_pair);
    BOOST_TEST(second_pair.ImageIndex == 3);
    BOOST_TEST(window.is_check_button_on(second_pair));
    Bar_Item by_down(QStringLiteral("c"));
    by_down.ImageIndex = 7;
    window.set_check_button(by_down, true);
    BOOST_TEST(by_down.Down());
    BOOST_TEST(by_down.ImageIndex == 7);
    BOOST_TEST(window.is_check_button_on(by_down));
}

struct Angle_Row {
    double angle;
    int preset;
    bool matches;
};
std::ostream& operator<<(std::ostream& os, const Angle_Row& r) {
    return os << r.angle << " vs " << r.preset;
}
// Both sides are cut to whole degrees and compared modulo 360. -315 + 360 is 45 and 270 - 360 is
// -90, so these match. 45.9 is cut to 45 and matches, where rounding would give 46; 44.9 is cut to
// 44 and does not. 0 and 360 are the same direction.
const Angle_Row angle_rows[] = {
    {-315, 45, true},    {45.9, 45, true}, {270, -90, true},
    {359.99, 359, true}, {0, 360, true},   {44.9, 45, false},
};
BOOST_DATA_TEST_CASE(view_angles_match_in_whole_degrees_modulo_360, bdata::make(angle_rows), row) {
    BOOST_TEST(Tfrm_ifc_view::view_angle_matches(row.angle, row.preset) == row.matches);
}

BOOST_AUTO_TEST_CASE(leaving_the_plans_gives_back_the_3d_camera_as_it_was) {
    Settings_Fixture settings;
    Sample_Model sample;
    Tfrm_ifc_view window;
    window.show();
    sample.install(window, "xBimTeam-XbimEssentials/SampleHouse4.ifc");
    IfcRenderer& r = window.renderer();
    // Angles that no view button sets, so a camera reset to some standard view could not pass for
    // the restored one.
    r.camera.set_view_angles(20, 33);
    r.camera.apply();
    // A copy, because the renderer's camera changes in place when the mode does.
    const CentralCam before = r.camera;
    click(window, "btn_mode_2d");
    BOOST_TEST(main_config->view_mode == 1);
    // A field of view of 0 marks the parallel projection of the plans; the 3D camera has its own
    // value, compared again below.
    BOOST_TEST(r.camera.field_of_view == 0);
    // A scale other than 0 shows that a plan camera has been stored. It is copied next for the
    // comparison on the second visit.
    BOOST_TEST(window.stored_2d_camera().scale != 0);
    const CentralCam first_plan = window.stored_2d_camera();
    click(window, "btn_mode_3d");
    BOOST_TEST(main_config->view_mode == 0);
    BOOST_TEST(r.camera.field_of_view == before.field_of_view);
    BOOST_TEST(r.camera.angle_y == before.angle_y);
    BOOST_TEST(r.camera.angle_z == before.angle_z);
    BOOST_TEST(r.camera.scale == before.scale);
    BOOST_TEST(r.camera.position.x == before.position.x);
    BOOST_TEST(r.camera.position.z == before.position.z);
    // The second visit reuses the plan camera.
    click(window, "btn_mode_2d");
    BOOST_TEST(r.camera.scale == first_plan.scale);
    BOOST_TEST(r.camera.position.y == first_plan.position.y);
}

BOOST_AUTO_TEST_CASE(plans_layouts_cycle_and_skip_the_hidden_ones) {
    Settings_Fixture settings;
    Tfrm_ifc_view window;
    window.show();
    std::vector<int> layouts;
    for (int i = 0; i < 8; ++i) {
        click(window, "btn_mode_3d2d");
        layouts.push_back(window.renderer().view_options.flattened_kind);
    }
    // The first click enters the mode with layout 5, and the following ones step on: 6, 7, round
    // to 0, then 1 and 2. Layouts 3 and 4 are hidden, so 5 comes after 2, and the cycle is six
    // long. Eight clicks run past its end and show the repeat.
    BOOST_TEST(layouts == (std::vector<int>{5, 6, 7, 0, 1, 2, 5, 6}), boost::test_tools::per_element());
    BOOST_TEST(window.renderer().view_options.flattened_views == 1);
    BOOST_TEST(window.renderer().view_options.flattened_factor == 1.1);
}

BOOST_AUTO_TEST_CASE(ribbon_switches_reach_the_renderer) {
    Settings_Fixture settings;
    Tfrm_ifc_view window;
    window.show();
    IfcRenderer& r = window.renderer();
    // Switches are compared with the value read before the click, so the test does not depend on
    // the settings' defaults. Commands that choose a fixed value, such as the grid or the detail
    // size, are compared with that value.
    const bool edges = r.view_options.colours.edges != 0;
    click(window, "btn_edges");
    BOOST_TEST((r.view_options.colours.edges != 0) == !edges);
    click(window, "btn_black");
    BOOST_TEST(r.colour_scheme == 4);
    click(window, "btn_grid_max");
    BOOST_TEST(r.view_options.show_grid == 1);
    BOOST_TEST(r.view_options.grid_level == 3);
    click(window, "btn_grid_none");
    BOOST_TEST(r.view_options.show_grid == 0);
    click(window, "btn_detail_1_m");
    // The size is held in millimetres: 1 m is 1000.
    BOOST_TEST(r.detail_size == 1000);
    const bool touch = r.touch_mode;
    click(window, "btn_touch_mode");
    BOOST_TEST(r.touch_mode == !touch);
    const bool covered = r.view_options.selection_lines_through != 0;
    click(window, "btn_show_covered_selection");
    BOOST_TEST((r.view_options.selection_lines_through != 0) == !covered);
    // The button's state is asked through the window, which knows whether that button shows it by
    // picture or by being down.
    BOOST_TEST(window.is_check_button_on(window.item("btn_show_covered_selection")) == !covered);
    click(window, "btn_minimap_large");
    BOOST_TEST(r.minimap.size == 500);
    click(window, "btn_minimap_top_right");
    BOOST_TEST(r.minimap.position == 2);
    const bool shown = r.minimap.visible;
    click(window, "btn_minimap");
    BOOST_TEST(r.minimap.visible == !shown);
    BOOST_TEST(window.item("btn_minimap").Down() == !shown);
}

BOOST_AUTO_TEST_CASE(closing_the_panel_hides_it_and_undocking_floats_it) {
    Settings_Fixture settings;
    Sample_Model sample;
    Tfrm_ifc_view window;
    window.resize(1280, 800);
    window.show();
    sample.install(window, "xBimTeam-XbimEssentials/SampleHouse4.ifc");
    click(window, "btn_structure");
    BOOST_TEST(window.pnl_grid->isVisible());
    click(window, "btn_undock_window");
    // Undocked, the floating panel is a window of its own and the docked panel is hidden. The
    // second click on the same button puts it back.
    BOOST_TEST(window.pnl_float->isWindow());
    BOOST_TEST(window.pnl_float->isVisible());
    BOOST_TEST(!window.pnl_grid->isVisible());
    // With no rectangle stored the floating panel opened where it was docked.
    BOOST_TEST(main_config->DockRight > main_config->DockLeft);
    click(window, "btn_undock_window");
    BOOST_TEST(!window.pnl_float->isWindow());
    BOOST_TEST(window.pnl_grid->isVisible());
    QTest::mouseClick(window.btn_close, Qt::LeftButton);
    // Closing does more than hide the panel: the settings then say that no list is chosen.
    BOOST_TEST(main_config->tree == CTT_NONE);
    BOOST_TEST(!window.pnl_grid->isVisible());
}

BOOST_AUTO_TEST_CASE(the_precision_picker_of_the_ribbon_sets_the_rounding) {
    Settings_Fixture settings;
    // Set before the window is made, so that the picker has to start from the stored value and not
    // from its own default.
    main_config->measure_round = 2;
    Tfrm_ifc_view window;
    window.show();
    Round_Picker* picker = window.round_picker();
    BOOST_TEST_REQUIRE(picker);
    BOOST_TEST(picker->value() == 2);
    BOOST_TEST(picker->owner_item() == &window.item("btn_round"));
    pick_precision(window, 5);
    BOOST_TEST(main_config->measure_round == 5);
    // Both items are checked, because the mark has to be on the picked one and not on its
    // neighbour.
    BOOST_TEST(picker->item(5)->Selected());
    BOOST_TEST(!picker->item(6)->Selected());
}

BOOST_AUTO_TEST_CASE(a_picked_precision_shows_at_once_in_the_read_out_and_the_location_sheet) {
    Settings_Fixture settings;
    main_config->measure_round = 3;
    Sample_Model sample;
    Tfrm_ifc_view window;
    window.resize(1280, 800);
    window.show();
    BOOST_TEST_REQUIRE(QTest::qWaitForWindowExposed(&window));
    // Opened as the user opens it: the window's load computes the location rows.
    const char* argv[] = {"Tessaline", "-ignore_GPU"};
    // Settings_Fixture set the arguments to the bare name, so the switch is put in after it and
    // before the file is opened.
    set_program_arguments(2, argv);
    BOOST_TEST_REQUIRE(window.open_file(
        QString::fromStdString(std::string(TESSALINE_SAMPLES_DIR) + "/xBimTeam-XbimEssentials/SampleHouse4.ifc")
            .toStdWString()));
    BOOST_TEST_REQUIRE(window.model() != nullptr);
    // A wall of the ground floor, shown on the location sheet.
    Ifc_Tree_Node* wall = nullptr;
    // Walks the tree until the wall is found. Nodes without a product are passed over, and a null
    // GlobalId is tested before it is read. If nothing matches, wall stays null and the check
    // below ends the test.
    for (Smp_Node* n = window.model()->first(); n != nullptr && wall == nullptr; n = n->next())
        if (auto* node = static_cast<Ifc_Tree_Node*>(n); node->get_product() != nullptr)
            if (const Pooled_Text id = node->get_global_id();
                id != nullptr && QString::fromUtf16(id) == QLatin1String("3cUkl32yn9qRSPvBJVyWx4"))
                wall = node;
    BOOST_TEST_REQUIRE(wall != nullptr);
    window.show_node_properties(wall);
    QTabWidget& sheets = *window.page_control;
    // The sheet is found by the grid it contains, so the order of the tabs may change without
    // breaking the test.
    int location_sheet = -1;
    for (int i = 0; i < sheets.count(); ++i)
        if (sheets.widget(i)->isAncestorOf(window.grid_location)) location_sheet = i;
    BOOST_TEST_REQUIRE(location_sheet >= 0);
    QTest::mouseClick(sheets.tabBar(), Qt::LeftButton, {}, sheets.tabBar()->tabRect(location_sheet).center());
    QTRY_VERIFY_WITH_TIMEOUT(window.grid_location->isVisible(), 60000);
    KV_tree_grid& location = *window.grid_location;
    // Found by its caption and kept as a number, so a change of precision must rewrite the cell
    // and leave the order of the rows alone.
    int elevation_row = -1;
    for (int row = location.FixedRows(); row < location.RowCount(); ++row)
        if (location.GetCellText(1, row) == QLatin1String("Top Elevation")) elevation_row = row;
    BOOST_TEST_REQUIRE(elevation_row >= 0);
    // Three decimals at first. After one decimal is picked, the same row has to read 3358.2
    // without the object being shown anew.
    BOOST_TEST(location.GetCellText(2, elevation_row).toStdString() == "3358.224");

    pick_precision(window, 1);

    BOOST_TEST(main_config->measure_round == 1);
    // The value in the ribbon is written again with one decimal, without a new measurement.
    BOOST_TEST(window.measure_panel().edit_measure->text().toStdString() == "0.0");
    // The sheet shows the elevation with one decimal.
    BOOST_TEST(location.GetCellText(2, elevation_row).toStdString() == "3358.2");
    // A picture to look at.
    QDir().mkpath(QStringLiteral("screenshots"));
    window.grab().save(QStringLiteral("screenshots/precision_picked.png"));
}

BOOST_AUTO_TEST_CASE(the_options_command_stores_the_settings_for_the_next_start) {
    QTemporaryDir folder;
    const UnicodeString file = to_unicode(folder.filePath(QStringLiteral("main.cfg")));
    {
        Settings_Fixture settings(file);
        // Both options have to start switched off, since a click on a box that is already ticked
        // would clear it.
        BOOST_TEST_REQUIRE(!main_config->use_remesh);
        BOOST_TEST_REQUIRE(!main_config->fast_fill);
        Tfrm_ifc_view window;
        window.show();
        bool seen = false;
        // Queued before the command is triggered, because trigger() returns when the dialog
        // closes. The timer then fires inside the dialog's own event loop. If another window is
        // the modal one, seen stays false and the check after the command fails.
        QTimer::singleShot(0, [&seen] {
            auto* dialog = dynamic_cast<Tfrm_options*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            seen = true;
            // Turns to the page first, since a box on a hidden page cannot be clicked. The click
            // lands 8 pixels from the left edge, on the tick mark, as the box may be wider than
            // its text.
            auto tick = [dialog](QCheckBox* box, int page) {
                dialog->page_control->setCurrentIndex(page);
                QApplication::processEvents();
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
            };
            tick(dialog->use_remesh, 1);
            tick(dialog->chb_fast_fill, 3);
            QTest::mouseClick(dialog->btn_ok, Qt::LeftButton, {}, dialog->btn_ok->rect().center());
        });
        // The application menu's command, as its menu shows it.
        window.item("btn_options").trigger();
        BOOST_TEST(seen);
        BOOST_TEST(main_config->use_remesh);
        // The renderer draws the section caps as the dialog says at once.
        BOOST_TEST(window.renderer().fast_fill);
        // OK wrote the file at once.
        Ifc_Config written(file);
        BOOST_TEST(written.use_remesh);
        BOOST_TEST(written.fast_fill);
    }
    // Made after the first fixture is gone. That one clears main_config as it goes, and would
    // clear the new pointer if the two overlapped.
    Settings_Fixture next_start(file);
    BOOST_TEST(main_config->use_remesh);
    BOOST_TEST(main_config->fast_fill);
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(ribbon_state_pictures)

// Pictures of every tab of the ribbon with a model open, in both languages, for looking at;
// each shown command has a picture and its translated caption.
BOOST_AUTO_TEST_CASE(every_tab_shows_its_commands_with_pictures_and_translated_captions) {
    QDir().mkpath(QStringLiteral("screenshots"));
    for (const char* language : {"English", "Polski"}) {
        // Loaded before the window is made, so its items are built with the captions of this
        // language.
        BOOST_TEST_REQUIRE(
            load_screenshot_texts(QStringLiteral(TESSALINE_LANG_DIR), QString::fromLatin1(language)));
        Settings_Fixture settings;
        Sample_Model sample;
        {
            Tfrm_ifc_view window;
            window.resize(1280, 800);
            window.show();
            sample.install(window, "xBimTeam-XbimEssentials/SampleHouse4.ifc");
            // The language is compared as a std::string: comparing two char pointers would compare
            // their addresses.
            BOOST_TEST(window.item("btn_perspective").text() ==
                       QString::fromUtf8(language == std::string("English") ? "Perspective" : "Perspektywa"));
            // The unit buttons name the unit of the measurement in hand (a volume at start).
            BOOST_TEST(window.item("btn_unit_system").text() == QString::fromUtf8("[m³]"));
            BOOST_TEST(window.item("btn_unit_kg").text() ==
                       QString::fromUtf8(language == std::string("English") ? "Weight [kg]" : "Masa [kg]"));
            int shown = 0;
            for (const ribbon_items::Tab_Row& tab : ribbon_items::tabs()) {
                const QString name = QString::fromLatin1(tab.name);
                if (!window.ribbon->tab_visible(name)) continue;
                window.ribbon->set_active_tab(name);
                // Changing the tab posts layout events, and handling those may post others, so
                // several rounds run before the visibility of the buttons is read.
                for (int i = 0; i < 3; ++i)
                    QApplication::processEvents();
                for (const ribbon_items::Bar_Row& bar : ribbon_items::bars()) {
                    // Some bars may have no tab, so the pointer is tested first. Groups of other
                    // tabs come out null and are skipped.
                    Ribbon_Group* group = bar.tab && name == QLatin1String(bar.tab)
                                              ? window.ribbon->find_group(QString::fromLatin1(bar.name))
                                              : nullptr;
                    if (group == nullptr || !group->isVisible()) continue;
                    for (Ribbon_Button* button : group->buttons()) {
                        if (!button->isVisible()) continue;
                        BOOST_TEST(!button->icon().isNull(), button->defaultAction()->objectName());
                        BOOST_TEST(!button->defaultAction()->text().isEmpty(),
                                   button->defaultAction()->objectName());
                        ++shown;
                    }
                }
                const QString file =
                    QStringLiteral("screenshots/ribbon_%1_%2.png").arg(name, QLatin1String(language));
                BOOST_TEST(window.menuWidget()->grab().toImage().save(file));
            }
            // Guards against an empty pass: if the tabs or groups were not found, the loops would
            // check nothing and still succeed.
            BOOST_TEST(shown > 40);
        }
    }
    // The texts are shared by the whole process; cleared, they do not leave later tests in the
    // last language used here.
    program_texts.clear();
}

// The colour button's drop-down is made by the window, not by the ribbon's table: its last entry
// reads in the language of the window too.
BOOST_AUTO_TEST_CASE(the_restore_colours_entry_reads_in_the_language_of_the_window) {
    const std::pair<const char*, const char*> captions[] = {{"English", "Restore default colours"},
                                                            {"Polski", "Przywróć domyślne kolory"}};
    for (const auto& [language, caption] : captions) {
        BOOST_TEST_REQUIRE(
            load_screenshot_texts(QStringLiteral(TESSALINE_LANG_DIR), QString::fromLatin1(language)));
        Settings_Fixture settings;
        Tfrm_ifc_view window;
        QMenu* drop_down = window.item("btn_use_colors").DropDownMenu();
        BOOST_TEST_REQUIRE(drop_down != nullptr);
        QAction* restore = &window.item("btn_restore_default_colors");
        // The entry in the menu must be the very item the window knows by this name, so its
        // caption below is the one the user sees.
        BOOST_TEST(drop_down->actions().contains(restore));
        BOOST_TEST(restore->text() == QString::fromUtf8(caption), language);
    }
    program_texts.clear();
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(ribbon_hints)

// A command's tooltip says what it does: in both languages every command a user can reach on the
// ribbon with a model open, on its button or in the menu the button opens, has a tooltip other
// than its caption; the mouse resting on Keep shows that line, pictured for looking at.
BOOST_AUTO_TEST_CASE(every_ribbon_command_has_a_tooltip_that_says_more_than_its_caption) {
    QDir().mkpath(QStringLiteral("screenshots"));
    for (const char* language : {"English", "Polski"}) {
        BOOST_TEST_CONTEXT(language) {
            BOOST_TEST_REQUIRE(
                load_screenshot_texts(QStringLiteral(TESSALINE_LANG_DIR), QString::fromLatin1(language)));
            Settings_Fixture settings;
            Sample_Model sample;
            Tfrm_ifc_view window;
            window.resize(1600, 900);
            window.show();
            BOOST_TEST_REQUIRE(QTest::qWaitForWindowExposed(&window));
            sample.install(window, "xBimTeam-XbimEssentials/SampleHouse4.ifc");
            int checked = 0;
            // Leaves out what a user cannot choose: hidden entries, separators and entries without
            // a caption. The rest are counted, so that the total can show whether the walk found
            // the ribbon's commands.
            auto check = [&checked](const QAction& command) {
                if (!command.isVisible() || command.isSeparator() || command.text().isEmpty()) return;
                // Widget entries (edits in a menu) are no commands of their own.
                if (dynamic_cast<const Bar_Item*>(&command) == nullptr) return;
                const QString tip = command.toolTip().trimmed();
                const std::string what =
                    command.objectName().toStdString() + " \"" + command.text().toStdString() + "\"";
                BOOST_TEST(!tip.isEmpty(), what);
                // Compared without regard to case or outer blanks, so a tooltip that merely
                // repeats the caption in other letters is refused as well.
                BOOST_TEST(tip.compare(command.text().trimmed(), Qt::CaseInsensitive) != 0, what);
                ++checked;
            };
            for (const ribbon_items::Tab_Row& tab : ribbon_items::tabs()) {
                const QString name = QString::fromLatin1(tab.name);
                if (!window.ribbon->tab_visible(name)) continue;
                window.ribbon->set_active_tab(name);
                for (int i = 0; i < 3; ++i)
                    QApplication::processEvents();
                for (const ribbon_items::Bar_Row& bar : ribbon_items::bars()) {
                    Ribbon_Group* group = name == QLatin1String(bar.tab)
                                              ? window.ribbon->find_group(QString::fromLatin1(bar.name))
                                              : nullptr;
                    if (group == nullptr || !group->isVisible()) continue;
                    // A group folded for want of room offers the same commands in its menu.
                    for (QAction* command : group->actions()) {
                        check(*command);
                        // A command may carry its menu as the action's own menu or as the item's
                        // drop-down, so both are looked through, one level deep.
                        if (QMenu* menu = command->menu())
                            for (const QAction* entry : menu->actions())
                                check(*entry);
                        if (auto* item = dynamic_cast<Bar_Item*>(command); item && item->DropDownMenu())
                            for (const QAction* entry : item->DropDownMenu()->actions())
                                check(*entry);
                    }
                }
            }
            // The floor is higher than in the picture test, since menu entries are counted here
            // along with the buttons.
            BOOST_TEST(checked > 100);
            // The mouse resting on Keep shows what it does.
            window.ribbon->set_active_tab(QStringLiteral("tab_view"));
            QApplication::processEvents();
            Ribbon_Button* keep = nullptr;
            for (Ribbon_Button* b : window.ribbon->find_group(QStringLiteral("bar_camera"))->buttons())
                if (b->defaultAction() == &window.item("btn_keep")) keep = b;
            // The second pair of parentheses turns the condition into one bool, because BOOST_TEST
            // does not take a bare && in its expression.
            BOOST_TEST_REQUIRE((keep != nullptr && keep->isVisible()));
            QTest::mouseMove(keep, keep->rect().center());
            // The tooltip event is made and sent by hand, so the test does not depend on how long
            // the mouse has to rest.
            QHelpEvent help(QEvent::ToolTip, keep->rect().center(), keep->mapToGlobal(keep->rect().center()));
            QApplication::sendEvent(keep, &help);
            QWidget* tip_label = nullptr;
            (void)QTest::qWaitFor(
                [&] {
                    // The label that shows a tooltip is a private class of Qt, so it is found by
                    // class name among the top-level windows.
                    for (QWidget* w : QApplication::topLevelWidgets())
                        if (w->inherits("QTipLabel") && w->isVisible()) tip_label = w;
                    return tip_label != nullptr;
                },
                60000);
            BOOST_TEST_REQUIRE(tip_label != nullptr);
            BOOST_TEST(QToolTip::text() == to_qstring(program_texts.get("btn_keep.hint")));
            BOOST_TEST(QToolTip::text() != window.item("btn_keep").text());
            // A tooltip is a window of its own and is missing from a grab of the main window, so
            // it is drawn into the picture at its place on the screen.
            QImage shot = window.grab().toImage();
            {
                // The block ends the painter before the picture is copied and saved.
                QPainter painter(&shot);
                painter.drawPixmap(window.mapFromGlobal(tip_label->pos()), tip_label->grab());
            }
            BOOST_TEST(
                shot.copy(0, 0, 1600, 260)
                    .save(QStringLiteral("screenshots/ribbon_tooltip_%1.png").arg(QLatin1String(language))));
            // Hidden before the next language, whose search for a visible label could otherwise
            // find this one.
            QToolTip::hideText();
        }
    }
    program_texts.clear();
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(ribbon_state_program)

BOOST_AUTO_TEST_CASE(the_plans_keep_their_edges_and_the_3d_view_gets_the_setting_back) {
    Settings_Fixture settings;
    // Switched off before the window is made, so edges in the plans can come from the mode alone.
    // Back in 3D the value has to be 0 again, which shows that the plans did not overwrite the
    // setting.
    main_config->edges = false;
    Tfrm_ifc_view window;
    window.show();
    BOOST_TEST(window.renderer().view_options.colours.edges == 0);
    click(window, "btn_mode_2d");
    BOOST_TEST(window.renderer().view_options.colours.edges == 1);
    click(window, "btn_mode_3d");
    BOOST_TEST(window.renderer().view_options.colours.edges == 0);
}

BOOST_AUTO_TEST_CASE(the_restart_button_of_the_options_stores_and_restarts) {
    Settings_Fixture settings;
    Tfrm_ifc_view window;
    window.show();
    // Waits in the queue until the dialog runs its own loop. If some other dialog comes up,
    // nothing is clicked.
    QTimer::singleShot(0, [] {
        if (auto* dialog = dynamic_cast<Tfrm_options*>(QApplication::activeModalWidget()))
            QTest::mouseClick(dialog->btn_restart_app, Qt::LeftButton, {},
                              dialog->btn_restart_app->rect().center());
    });
    window.item("btn_advanced_options").trigger();
    // The button leaves a request on the window and closes it. The test reads that request, and no
    // second program is started here.
    BOOST_TEST(window.restart_requested());
    BOOST_TEST(!window.isVisible());
}

namespace {

// stored_after is the value in the settings file once the run has ended, which may differ from the
// value in force during the run.
struct Run_Switch_Row {
    const char* name;
    int clicks; // of btn_active_selection during the run
    bool stored_after;
};
std::ostream& operator<<(std::ostream& os, const Run_Switch_Row& r) {
    return os << r.name;
}
// With the switch alone the run has the option off, yet true stays stored. One click turns it on
// and stores true; two clicks turn it on and off, and false is stored. The first and last case end
// the run with the same value, so what is stored depends on whether the user made a choice.
const Run_Switch_Row run_switch_rows[] = {
    {"the switch alone", 0, true},
    {"switched on by the user", 1, true},
    {"switched on and off again by the user", 2, false},
};

} // namespace

BOOST_DATA_TEST_CASE(the_active_selection_switch_holds_for_its_run_and_the_users_own_choice_is_kept,
                     bdata::make(run_switch_rows), row) {
    QTemporaryDir folder;
    const UnicodeString file = to_unicode(folder.filePath(QStringLiteral("main.cfg")));
    const char* argv[] = {"Tessaline", "-turn_off_active_selection"};
    {
        Settings_Fixture settings(file);
        BOOST_TEST_REQUIRE(main_config->active_selection);
        // After the fixture, which resets the arguments, and before the window, which reads the
        // switch as it starts.
        set_program_arguments(2, argv);
        {
            Tfrm_ifc_view window;
            BOOST_TEST(!main_config->active_selection);
            BOOST_TEST(!window.item("btn_active_selection").Down());
            for (int i = 0; i < row.clicks; ++i)
                window.item("btn_active_selection").trigger();
            // The run starts with the option off, so an odd number of clicks leaves it on: 1 gives
            // on, 0 and 2 give off.
            BOOST_TEST(main_config->active_selection == (row.clicks % 2 == 1));
        }
        // A count of 1 leaves the program name alone, so the switch does not reach the tests that
        // follow.
        set_program_arguments(1, argv);
    }
    // The settings were written as the run ended.
    Ifc_Config next_start(file);
    BOOST_TEST(next_start.active_selection == row.stored_after);
}

BOOST_AUTO_TEST_CASE(the_options_button_of_the_measure_tab_opens_the_options_and_cancel_keeps_the_settings) {
    Settings_Fixture settings;
    Tfrm_ifc_view window;
    window.resize(1600, 900);
    window.show();
    // The centre group holds the button while the position is measured; with the position's
    // other groups beside it the group folds into one button whose menu holds the item.
    click(window, "btn_position");
    window.ribbon->set_active_tab(QStringLiteral("tab_measure"));
    QApplication::processEvents();
    Ribbon_Group* centre = window.ribbon->find_group(QStringLiteral("bar_center"));
    BOOST_TEST_REQUIRE(centre != nullptr);
    Bar_Item& options = window.item("btn_advanced_options");
    // When the group is folded, its own button stands in for the item's and opens the menu that
    // holds it. Which of the two happens depends on the room in the ribbon, so both ways are
    // handled.
    Ribbon_Button* button = centre->collapsed() ? centre->collapsed_button() : centre->button_of(&options);
    BOOST_TEST_REQUIRE(button != nullptr);
    BOOST_TEST_REQUIRE(button->isVisible());
    const bool remesh = main_config->use_remesh;
    bool seen = false;
    // Polled: first the group's menu (when folded), then the dialog it opens.
    QTimer poll;
    int polls = 0;
    // On each tick it looks for the dialog first, since the menu is just a step on the way to it.
    // With neither of them there it counts, and after 100 ticks of 50 ms it gives up and closes
    // any popup, so that nothing is left waiting.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dialog = dynamic_cast<Tfrm_options*>(QApplication::activeModalWidget())) {
            // Stopped before the page is turned, because processEvents() could run this handler
            // again in the middle of its work.
            poll.stop();
            seen = true;
            dialog->page_control->setCurrentIndex(1);
            QApplication::processEvents();
            // Ticks a box and then cancels. Without that change, the comparison at the end would
            // hold even if Cancel stored the dialog's values.
            QTest::mouseClick(dialog->use_remesh, Qt::LeftButton, {},
                              QPoint(8, dialog->use_remesh->height() / 2));
            QTest::mouseClick(dialog->btn_cancel, Qt::LeftButton, {}, dialog->btn_cancel->rect().center());
            return;
        }
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            menu != nullptr && menu->actions().contains(&options)) {
            // Clicked after this poll returns: the dialog it opens runs a loop of its own, in
            // which this timer must fire again.
            const QPoint at = menu->actionGeometry(&options).center();
            // The menu is the context of the queued click, so the click is dropped if the menu has
            // been destroyed by then.
            QTimer::singleShot(0, menu, [menu, at] { QTest::mouseClick(menu, Qt::LeftButton, {}, at); });
            return;
        }
        if (++polls > 100) {
            poll.stop();
            if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        }
    });
    // Started before the click, since the button may open a menu or a dialog whose loop holds up
    // the lines below.
    poll.start(50);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, button->height() / 2));
    // Ends when the dialog was seen or the polling gave up. Giving up takes about five seconds,
    // within the six allowed here, so the next check gets a definite answer.
    QTRY_VERIFY_WITH_TIMEOUT(seen || !poll.isActive(), 6000);
    BOOST_TEST(seen);
    BOOST_TEST(main_config->use_remesh == remesh);
    BOOST_TEST(QApplication::activeModalWidget() == nullptr);
}

BOOST_AUTO_TEST_CASE(web_pages_open_only_for_web_addresses) {
    Settings_Fixture settings;
    Tfrm_ifc_view window;
    std::vector<QString> opened;
    // Takes the place of the function that opens pages, so the addresses are recorded and no
    // browser starts.
    window.open_web_page = [&opened](const QString& address) { opened.push_back(address); };
    click(window, "btn_plugins");
    BOOST_TEST_REQUIRE(opened.size() == 1u);
    BOOST_TEST(opened[0].endsWith(QStringLiteral("?branding=TS")));
    BOOST_TEST(opened[0].startsWith(QStringLiteral("https://")));
    window.item("btndx_vebro").trigger();
    // The count includes the first page: one more address was added by this command.
    BOOST_TEST(opened.size() == 2u);
    // Without a download address the update command opens nothing and runs nothing.
    window.btn_update_click();
    BOOST_TEST(opened.size() == 2u);
}

// The update checker as the program installs it, recording what the window asks.
struct Recording_Checker : Update_Check_Link {
    // The checker belongs to the window, so it counts into a variable of the test, which is still
    // there to be read when the window is gone.
    explicit Recording_Checker(int& starts) : starts_(starts) {}
    void start_check() override { ++starts_; }
    std::string download_link() const override { return "https://store.korvanet.example.org/setup"; }
    int& starts_;
};

BOOST_AUTO_TEST_CASE(the_window_starts_its_update_check_and_the_update_opens_the_new_version) {
    Settings_Fixture settings;
    int starts = 0, made = 0, abouts = 0;
    // These hooks are shared by the whole process and have to be set before the window is made.
    // The counters are taken by reference and must stay alive while the hooks are set.
    program_parts().make_update_checker = [&](Tfrm_ifc_view&) -> std::unique_ptr<Update_Check_Link> {
        ++made;
        return std::make_unique<Recording_Checker>(starts);
    };
    program_parts().show_about = [&abouts](Tfrm_ifc_view&) { ++abouts; };
    {
        Tfrm_ifc_view window;
        std::vector<QString> opened;
        window.open_web_page = [&opened](const QString& address) { opened.push_back(address); };
        window.show();
        // One checker made and one check started by the time the window is shown; a second would
        // mean that the user's network is asked twice.
        BOOST_TEST(made == 1);
        BOOST_TEST(starts == 1);
        window.item("btn_about").trigger();
        BOOST_TEST(abouts == 1);
        // A real click on the update button, which has to open the very link the checker reports.
        QTest::mouseClick(window.btn_update, Qt::LeftButton, {}, window.btn_update->rect().center());
        BOOST_TEST_REQUIRE(opened.size() == 1u);
        BOOST_TEST(opened[0] == QStringLiteral("https://store.korvanet.example.org/setup"));
    }
    {
        // A window that may not reach the network makes no checker.
        Tfrm_ifc_view window;
        window.internet_disabled = true;
        window.hide();
        // Set back to 0 because the first window has already counted here; what follows counts
        // this show alone.
        made = 0;
        window.show();
        BOOST_TEST(made == 0);
    }
    // The hooks refer to local variables of this test, so they are taken out before those go out
    // of scope.
    program_parts().make_update_checker = nullptr;
    program_parts().show_about = nullptr;
}

BOOST_AUTO_TEST_CASE(the_notice_panels_close_with_their_buttons) {
    Settings_Fixture settings;
    Tfrm_ifc_view window;
    window.show();
    for (auto [panel, name] : {std::pair{window.pnl_update, "btn_close_update"},
                               std::pair{window.pnl_update_plugins, "btn_close_update_plugins"}}) {
        // Shown by hand, as there is no notice to bring the panel up. The button is looked for
        // inside its own panel, so that a click on one cannot close the other unnoticed.
        panel->show();
        auto* close_button = panel->findChild<KV_custom_button*>(QString::fromLatin1(name));
        BOOST_TEST_REQUIRE(close_button);
        QTest::mouseClick(close_button, Qt::LeftButton, {}, close_button->rect().center());
        BOOST_TEST(!panel->isVisible());
    }
}

BOOST_AUTO_TEST_SUITE_END()

namespace {

// Pixels that differ from the view's background colour at the top left corner.
int drawn_pixels(const QImage& image) {
    // Takes the corner pixel for the background, so nothing may be drawn in that corner. The count
    // serves to compare pictures of one view and to tell a drawn view from an empty one.
    const QRgb background = image.pixel(0, 0);
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) != background;
    return n;
}

// The main window over a small model drawn in its 3D view (meshes built).
struct Drawn_Window {
    // The sample is shown in the body, when the members exist. Their order matters: the services
    // and settings are in place before the window is made, and the window is destroyed before the
    // model, the settings and the services.
    Drawn_Window() : scope(ui) {
        show_drawn_sample(window, file, "buildingSMART-IFC4.3.x-sample-models/slab-openings.ifc");
    }
    // A redraw may take several passes. Grabbing the framebuffer draws one, so it is repeated
    // until the frame reports itself complete, at most 100 times. After that the last picture is
    // returned even if it is unfinished.
    QImage frame() {
        window.renderer().redraw(false);
        QImage image;
        for (int i = 0; i < 100; ++i) {
            image = window.renderer().control()->grabFramebuffer();
            if (window.renderer().frame.is_complete()) break;
        }
        return image;
    }
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope;
    Settings_Fixture settings;
    Ifc_File file;
    Tfrm_ifc_view window;
};

} // namespace

namespace {

// The same argument array serves both rows, and the count decides how much of it is used: 1 is the
// bare program name, 2 includes the switch.
struct Active_Selection_Row {
    const char* name;
    int argument_count;
    bool active_at_start;
};
std::ostream& operator<<(std::ostream& os, const Active_Selection_Row& r) {
    return os << r.name;
}
const Active_Selection_Row active_selection_rows[] = {
    {"plain start", 1, true},
    {"started with -turn_off_active_selection", 2, false},
};

} // namespace

// The tests of this suite draw with OpenGL in a real window, so they are skipped unless the
// precondition holds.
BOOST_AUTO_TEST_SUITE(view_modes_gl, *boost::unit_test::precondition(On_X_Server()))

BOOST_DATA_TEST_CASE(the_active_selection_switch_of_the_command_line_holds_from_the_first_frame,
                     bdata::make(active_selection_rows), row) {
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    const char* argv[] = {"Tessaline", "-turn_off_active_selection"};
    set_program_arguments(row.argument_count, argv);
    // Made here without Settings_Fixture, which would take the switch away again. The braces
    // matter: with round brackets this line would declare a function.
    Ifc_Config settings{UnicodeString()};
    main_config = &settings;
    {
        Tfrm_ifc_view window;
        window.resize(1100, 750);
        window.show();
        BOOST_TEST_REQUIRE(QTest::qWaitForWindowExposed(&window));
        IfcRenderer& r = window.renderer();
        (void)QTest::qWaitFor([&] { return r.render() != nullptr; }, 60000);
        // The render context may come some time after the window is exposed, so it is waited for
        // and then required before it is used.
        BOOST_TEST_REQUIRE(r.render() != nullptr);
        // Off-screen framebuffers are what the checks below read, so a system without them ends
        // the test here instead of failing further down.
        BOOST_TEST_REQUIRE(r.render()->framebuffers_available());
        // Draws a frame now, so the renderer's answer comes from a frame drawn under the command
        // line's switch.
        r.repaint_now();
        QApplication::processEvents();
        Bar_Item& button = window.item("btn_active_selection");
        BOOST_TEST(button.isVisible());
        BOOST_TEST(settings.active_selection == row.active_at_start);
        BOOST_TEST(button.Down() == row.active_at_start);
        // The setting, the button and the renderer have to agree: the off-screen buffers are used
        // exactly while active selection is on.
        BOOST_TEST(r.uses_offscreen_framebuffers() == row.active_at_start);
        // The button switches it the other way at once, and back.
        click(window, "btn_active_selection");
        r.repaint_now();
        BOOST_TEST(settings.active_selection == !row.active_at_start);
        BOOST_TEST(button.Down() == !row.active_at_start);
        BOOST_TEST(r.uses_offscreen_framebuffers() == !row.active_at_start);
        click(window, "btn_active_selection");
        BOOST_TEST(r.uses_offscreen_framebuffers() == row.active_at_start);
    }
    // The settings are a local variable, so the global pointer is cleared once the window that
    // used it is gone. The arguments are shared too and go back to the bare name.
    main_config = nullptr;
    set_program_arguments(1, argv);
}

BOOST_AUTO_TEST_CASE(the_plans_add_their_views_beside_the_model_and_the_2d_mode_draws_the_plan) {
    Drawn_Window w;
    QDir().mkpath(QStringLiteral("screenshots"));
    const QImage in_3d = w.frame();
    BOOST_TEST(in_3d.save(QStringLiteral("screenshots/view_mode_3d.png")));
    const int model_only = drawn_pixels(in_3d);
    // Makes sure that the model is really drawn: the comparison below would mean little if the
    // first picture were empty.
    BOOST_TEST(model_only > 500);
    click(w.window, "btn_mode_3d2d");
    const QImage with_plans = w.frame();
    BOOST_TEST(with_plans.save(QStringLiteral("screenshots/view_mode_3d_with_plans.png")));
    BOOST_TEST(w.window.renderer().view_options.flattened_views == 1);
    // The added plan views change the number of drawn pixels. The test asks for a difference and
    // not for more, since the model may take less room beside them.
    BOOST_TEST(drawn_pixels(with_plans) != model_only);
    click(w.window, "btn_mode_2d");
    const QImage plan = w.frame();
    BOOST_TEST(plan.save(QStringLiteral("screenshots/view_mode_2d.png")));
    BOOST_TEST(w.window.renderer().camera.field_of_view == 0);
    // The 2D mode starts with the plan seen from above, and the ribbon has to show that direction
    // as chosen.
    BOOST_TEST(w.window.item("btn_view_top").Down());
    BOOST_TEST(drawn_pixels(plan) > 500);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    QImage whole = w.window.grab().toImage();
    BOOST_TEST(whole.save(QStringLiteral("screenshots/main_window_2d_plans.png")));
}

BOOST_AUTO_TEST_SUITE_END()

namespace {

// The section steps as the step list names them once a unit system's item is clicked.
struct Step_Caption_Row {
    const char* system_item;
    const char* steps[3]; // 1 cm, 10 cm and 1 m
};
std::ostream& operator<<(std::ostream& os, const Step_Caption_Row& r) {
    return os << r.system_item;
}
// The steps stay metric and just their names change. 1 m is 3.281 ft or 39.370 in, and 1 cm is
// 0.033 ft or 0.394 in, with three decimals kept even when the last is 0. The metric systems name
// them in round units.
const Step_Caption_Row step_caption_rows[] = {
    {"btn_imperial_units", {"0.033 ft", "0.328 ft", "3.281 ft"}},
    {"btn_us_customary_units", {"0.033 ft", "0.328 ft", "3.281 ft"}},
    {"btn_inches", {"0.394 in", "3.937 in", "39.370 in"}},
    {"btn_metric_system_milli", {"1 cm", "10 cm", "1 m"}},
    {"btn_metric_system", {"1 cm", "10 cm", "1 m"}},
};
// In the order of Step_Caption_Row::steps, as both are read with the same index.
const char* const step_items[] = {"btn_cut_delta_1cm", "btn_cut_delta_10cm", "btn_cut_delta_1m"};

// PATH for the test's lifetime: a folder of the test's own, which holds an xdg-open that does
// what the row says, or none.
struct Opener_Path {
    // Replaces PATH as a whole, so an xdg-open installed on the machine cannot be found. With no
    // script the folder stays empty and the lookup fails.
    explicit Opener_Path(const char* script) : old(qgetenv("PATH")) {
        BOOST_TEST_REQUIRE(folder.isValid());
        if (script != nullptr) {
            QFile opener(folder.filePath(QStringLiteral("xdg-open")));
            BOOST_TEST_REQUIRE(opener.open(QIODevice::WriteOnly));
            // The shell is named by its full path, so the script runs although PATH holds nothing
            // but this folder.
            opener.write(QByteArray("#!/bin/sh\n") + script + "\n");
            // Closed before it is used: Linux refuses to run a file that is still open for
            // writing.
            opener.close();
            // A new file is not executable, and without the execute right it would not count as a
            // program on PATH.
            opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        qputenv("PATH", QFile::encodeName(folder.path()));
    }
    ~Opener_Path() { qputenv("PATH", old); }
    // The script writes into its own folder, which it gets by cutting the last part off its path,
    // so this name must match the one in the script.
    QString handed_over() const { return folder.filePath(QStringLiteral("handed-over")); }
    QTemporaryDir folder;
    QByteArray old;
};

struct Opener_Row {
    const char* name;
    const char* script; // none: no xdg-open on PATH
    bool told;
};
std::ostream& operator<<(std::ostream& os, const Opener_Row& r) {
    return os << r.name;
}
// A missing opener has to be told to the user. One that ends with 0 has done its work, and then no
// message may appear.
const Opener_Row opener_rows[] = {
    {"no opener at all", nullptr, true},
    {"an opener that opens the page", "printf %s \"$1\" > \"${0%/*}/handed-over\"; exit 0", false},
};

// The commands that open the program's own pages, and the address each one opens.
struct Page_Command {
    const char* item;
    const char* address_start;
};
const Page_Command page_commands[] = {{"btn_plugins", "https://tessaline.org/plugins?branding=TS"},
                                      {"btn_help_center", "https://tessaline.org/help"}};

// Returns null when there is no such box, so the test can wait both for the box to appear and for
// it to be gone.
QMessageBox* page_not_opened_box(Tfrm_ifc_view& window) {
    return window.findChild<QMessageBox*>(QStringLiteral("web_page_not_opened"));
}

} // namespace

BOOST_AUTO_TEST_SUITE(unit_steps_and_web_pages)

BOOST_DATA_TEST_CASE(the_section_steps_are_named_in_the_unit_system_the_window_shows_lengths_in,
                     bdata::make(step_caption_rows), row) {
    for (const char* language : {"English", "Polski"}) {
        BOOST_TEST_CONTEXT(language) {
            BOOST_TEST_REQUIRE(
                load_screenshot_texts(QStringLiteral(TESSALINE_LANG_DIR), QString::fromLatin1(language)));
            Settings_Fixture settings;
            Tfrm_ifc_view window;
            window.resize(1280, 800);
            window.show();
            // From another system first, so that the row's item is a change the window follows.
            click(window, std::string(row.system_item) == "btn_metric_system" ? "btn_imperial_units"
                                                                              : "btn_metric_system");
            // The row's system is chosen after a different one, so the captions read below were
            // written by the change and not left from the start.
            click(window, row.system_item);
            for (int i = 0; i < 3; ++i) {
                // The captions are the same in both languages, since units and numbers are not
                // translated here; the hint around them is, so there the step is merely looked
                // for.
                BOOST_TEST(window.item(step_items[i]).text() == QString::fromLatin1(row.steps[i]));
                // Its hint names the step alike ("Move the section plane by 0.033 ft a step").
                BOOST_TEST(window.item(step_items[i]).toolTip().contains(QString::fromLatin1(row.steps[i])),
                           window.item(step_items[i]).toolTip().toStdString());
            }
            // The step button names the step in hand (10 cm at start), and the one chosen next.
            BOOST_TEST(window.item("btn_move_cut").text() == QString::fromLatin1(row.steps[1]));
            click(window, "btn_cut_delta_1m");
            // The step itself is kept in millimetres whatever the captions say: 1 m is 1000 and 1
            // cm is 10, under feet and inches too.
            BOOST_TEST(window.cut_step_mm == 1000);
            BOOST_TEST(window.item("btn_move_cut").text() == QString::fromLatin1(row.steps[2]));
            click(window, "btn_cut_delta_1cm");
            BOOST_TEST(window.cut_step_mm == 10);
            BOOST_TEST(window.item("btn_move_cut").text() == QString::fromLatin1(row.steps[0]));
            // The tab and the step list as they look, for looking at.
            if (std::string(language) == "English" && row.steps[0][0] == '0') {
                QDir().mkpath(QStringLiteral("screenshots"));
                window.ribbon->set_active_tab(QStringLiteral("tab_sections"));
                QApplication::processEvents();
                const QString name = QString::fromLatin1(row.system_item);
                BOOST_TEST(window.ribbon->grab().save(
                    QStringLiteral("screenshots/section_steps_%1_tab.png").arg(name)));
                if (QMenu* steps = window.item("btn_move_cut").DropDownMenu()) {
                    // popup() returns at once, unlike exec(), so the open list can be pictured and
                    // closed from here.
                    steps->popup(window.mapToGlobal(QPoint(100, 100)));
                    QApplication::processEvents();
                    BOOST_TEST(steps->grab().save(
                        QStringLiteral("screenshots/section_steps_%1_list.png").arg(name)));
                    steps->close();
                }
            }
        }
    }
    // The last round loaded the other language, and the texts are shared by the process, so
    // English is put back for the tests that follow.
    BOOST_TEST_REQUIRE(load_screenshot_texts(QStringLiteral(TESSALINE_LANG_DIR), QStringLiteral("English")));
}

BOOST_DATA_TEST_CASE(a_page_that_does_not_open_is_told_with_its_address, bdata::make(opener_rows), row) {
    QDir().mkpath(QStringLiteral("screenshots"));
    for (const char* language : {"English", "Polski"}) {
        BOOST_TEST_REQUIRE(
            load_screenshot_texts(QStringLiteral(TESSALINE_LANG_DIR), QString::fromLatin1(language)));
        for (const Page_Command& command : page_commands) {
            BOOST_TEST_CONTEXT(language << ", " << command.item) {
                Settings_Fixture settings;
                Tfrm_ifc_view window;
                window.resize(1024, 700);
                window.show();
                // Lives to the end of this round, so the old PATH is back before the next one
                // starts, also when the round is left by continue.
                const Opener_Path path(row.script);
                const QString address = QString::fromLatin1(command.address_start);
                click(window, command.item);
                if (row.script != nullptr) {
                    // The opener was given the page's address, and has ended.
                    QFile handed(path.handed_over());
                    // The opener is a process of its own and may still be running. The shell
                    // creates the file before printf fills it, so the test waits for content and
                    // not just for the file.
                    BOOST_TEST_REQUIRE(
                        QTest::qWaitFor([&] { return handed.exists() && handed.size() > 0; }, 20000));
                    BOOST_TEST_REQUIRE(handed.open(QIODevice::ReadOnly));
                    BOOST_TEST(QString::fromUtf8(handed.readAll()) == address);
                }
                if (!row.told) {
                    // Gives a message that is already due the chance to appear before its absence
                    // is checked.
                    QApplication::processEvents();
                    BOOST_TEST(page_not_opened_box(window) == nullptr);
                    continue;
                }
                // The message need not be there when click() returns, so it is waited for while
                // events go on running.
                BOOST_TEST_REQUIRE(
                    QTest::qWaitFor([&] { return page_not_opened_box(window) != nullptr; }, 20000));
                QMessageBox* box = page_not_opened_box(window);
                BOOST_TEST_REQUIRE(box != nullptr);
                BOOST_TEST(box->isVisible());
                // The message repeats the address, so the user can still open the page by hand.
                BOOST_TEST(box->text().contains(address));
                BOOST_TEST(box->text().startsWith(QString::fromUtf8(language == std::string("English")
                                                                        ? "The page could not be opened"
                                                                        : "Nie udało się otworzyć")));
                // One picture for each language is enough, as the boxes differ in their address
                // alone.
                if (std::string(command.item) == "btn_help_center")
                    BOOST_TEST(
                        box->grab().save(QStringLiteral("screenshots/web_page_not_opened_%1_%2.png")
                                             .arg(QString::fromLatin1(language), QStringLiteral("none"))));
                QAbstractButton* ok = box->button(QMessageBox::Ok);
                BOOST_TEST_REQUIRE(ok != nullptr);
                QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
                // Waits until the box no longer exists, and not just until it is hidden: findChild
                // would still return a hidden one.
                BOOST_TEST(QTest::qWaitFor([&] { return page_not_opened_box(window) == nullptr; }, 20000));
            }
        }
    }
    BOOST_TEST_REQUIRE(load_screenshot_texts(QStringLiteral(TESSALINE_LANG_DIR), QStringLiteral("English")));
}

BOOST_AUTO_TEST_SUITE_END()
