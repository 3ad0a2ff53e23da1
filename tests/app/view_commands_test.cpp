// The selection, visibility and navigation commands of the main window as a user gives them:
// what the view and the ribbon show after each, the visibility boxes of the structure grid, the
// objects the cutting planes keep, and on an X server the minimap over the house it shows.
#include "app_test_support.h"
#include "x_server_support.h"
#include "ribbon_click_support.h"
#include "model_test_support.h"
#include "sample_window_support.h"

#include <QtWidgets/QMenu>

#include "app/Ifc_location_bar.h"
#include "app/Ifc_view_3d.h"
#include "app/ribbon_items.h"
#include "controls/Kv_custom_button.h"
#include "controls/Kv_tree_grid.h"
#include "core/Kv_localization.h"
#include "core/Localization.h"
#include "core/command_line.h"
#include "core/ifc_config.h"
#include "core/kv_undo_redo.h"
#include "core/ui_services.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon.h"
#include "platform/forms/ribbon/ribbon_widgets.h"
#include "render/ifc_renderer.h"
#include "render/measure_modes.h"
#include "render/opengl_control.h"
#include "render/render_context.h"
#include "render/renderer_navigation.h"
#include "step/generated/ifc_entity_types.h"
#include "step/ifc_file.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"
#include "trees/lay_tree.h"

#include <QtCore/QCollator>
#include <QtCore/QDir>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <functional>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

// Path of the sample below the samples directory; sample_path() turns it into a full path wherever
// it is used.
const char* const house = "xBimTeam-XbimEssentials/SampleHouse4.ifc";

// Settings in memory, the given arguments, and a sample to install.
struct Window_Fixture {
    // Puts the program's global state in place for one test case: ui is installed through scope,
    // the arguments are set, and main_config points at settings this fixture owns. The window is
    // not made here, so a test must call open() before it uses one.
    explicit Window_Fixture(bool ignore_gpu = false) : scope(ui) {
        const char* argv[] = {"Tessaline", "-ignore_GPU"};
        // The count decides what the program sees: 1 passes the program name alone, 2 adds
        // -ignore_GPU.
        set_program_arguments(ignore_gpu ? 2 : 1, argv);
        settings = std::make_unique<Ifc_Config>(UnicodeString());
        // A plain pointer to what the unique_ptr holds. The command rows read it to see what a
        // click stored, so it must be valid as long as the window is.
        main_config = settings.get();
    }
    // Takes things down in the reverse order: model, window, then the global settings pointer. A
    // window destroyed after main_config was cleared would find no settings.
    ~Window_Fixture() {
        // The window is null when a case ended before open() made one.
        if (window) window->close_model();
        window.reset();
        main_config = nullptr;
        // Back to the bare program name, so that -ignore_GPU from one case does not reach the
        // next.
        const char* none[] = {"Tessaline"};
        set_program_arguments(1, none);
    }
    // Makes and shows the window, then fills it in one of two ways. Without meshes the sample's
    // tree is installed by the helper, which suffices for selection and ribbon state; with meshes
    // it goes through load_model, for the cases that need boxes, bounds or a picture. The meshes
    // flag has no effect when with_model is false.
    Tfrm_ifc_view& open(bool with_model, bool meshes = false) {
        window = std::make_unique<Tfrm_ifc_view>();
        window->resize(1280, 800);
        window->show();
        if (with_model && !meshes) install_sample_without_meshes(*window, file, sample_path(house));
        if (with_model && meshes) {
            auto tree = std::make_unique<Ifc_Tree>();
            // load_model is given no path of its own; it gets the file to read through this
            // member.
            file.path = UnicodeString::from_utf8(sample_path(house));
            BOOST_TEST_REQUIRE(load_model(*tree, file, Model_Load_Options{}) == model_load_ok);
            auto layers = std::make_unique<Lay_Tree>();
            // The group trees are built from the plain pointers while both trees are still owned
            // here; the next statement moves them into the window and leaves these two variables
            // null.
            build_group_trees(tree.get(), layers.get(), false, true);
            window->set_model_tree(std::move(tree), std::move(layers));
        }
        // Handles the events that showing the window and setting the model have queued, so callers
        // start from a settled window.
        QApplication::processEvents();
        return *window;
    }
    // The order of these members matters. They are built from top to bottom, so ui exists when
    // scope takes it, and destroyed from bottom to top, so file and settings outlive the window.
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope;
    std::unique_ptr<Ifc_Config> settings;
    Ifc_File file;
    std::unique_ptr<Tfrm_ifc_view> window;
};

// Clicks the item as a user would: its button when a ribbon group shows it, else the entry of
// its menu. "fov:N" drags the field-of-view slider to N degrees.
void click(Tfrm_ifc_view& window, const char* name) {
    // The slider is no ribbon button, so it gets a notation of its own in the click lists.
    if (std::string_view(name).starts_with("fov:")) {
        BOOST_TEST_REQUIRE(window.fov_slider != nullptr);
        // Skips the four characters of the prefix: "fov:40" leaves "40". Qt's setValue works on a
        // greyed slider too, which lets a row try a change where the control is disabled.
        window.fov_slider->setValue(std::atoi(name + 4));
        return;
    }
    click_ribbon_item(window, name);
}

// Which property of a ribbon item a row looks at.
enum class Probe { enabled, visible, down, picture };
// One-letter names for the probes used in the table below.
constexpr Probe E = Probe::enabled, D = Probe::down, P = Probe::picture;
// One expected fact about one ribbon item. The value is 0 or 1 for the yes/no probes and the image
// index for the picture probe.
struct Expect {
    const char* item;
    Probe probe;
    int value;
};
// Reads the chosen property as an int, so that flags and image numbers can be compared in the same
// way; true becomes 1 and false 0.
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
    // Reached just for a value outside the enumeration; -1 matches none of the values expected in
    // the table.
    return -1;
}

// What the view was before the clicks, for the commands that change it by a step.
struct Before {
    // The camera's angle_z in degrees, taken after the model is in and before the first click.
    double turn = 0;
};

// Walks the whole tree in document order and counts the nodes of one type whose active flag equals
// the one asked for. Calling it with true and with false splits the nodes of a type into two
// groups that add up to all of them.
int count_nodes(const Tfrm_ifc_view& w, int type, bool active) {
    int n = 0;
    for (Smp_Node* s = w.model()->first(); s != nullptr; s = s->next())
        if (auto* t = static_cast<Ifc_Tree_Node*>(s); t->type_code == type && t->is_active() == active) ++n;
    return n;
}
// Counts the nodes that carry a product. With openings false it leaves the opening nodes out,
// which is the number "select all" is expected to select.
int product_nodes(const Tfrm_ifc_view& w, bool openings) {
    int n = 0;
    for (Smp_Node* s = w.model()->first(); s != nullptr; s = s->next())
        if (auto* t = static_cast<Ifc_Tree_Node*>(s); t->has_product() && (openings || !t->is_opening())) ++n;
    return n;
}
// Gives the first match in tree order, or null when the model has no node of the type; callers
// have to check.
Ifc_Tree_Node* first_node_of_type(const Tfrm_ifc_view& w, int type) {
    for (Smp_Node* s = w.model()->first(); s != nullptr; s = s->next())
        if (auto* t = static_cast<Ifc_Tree_Node*>(s); t->type_code == type) return t;
    return nullptr;
}
// The signed turn between two angles, brought into -180 to 180 degrees so that passing 360 does
// not matter. From 300 to 30 the plain difference is -270, and the remainder is 90.
double turned(double now, double before) {
    return std::remainder(now - before, 360.0);
}

using View_State = std::function<bool(Tfrm_ifc_view&, const Before&)>;
// One run in a fresh window: the clicks are made in order, then the ribbon facts are checked, then
// the view function must return true. The view function runs last and may itself click or select.
struct Command_Row {
    const char* name;
    bool with_model;
    std::vector<const char*> clicks;
    std::vector<Expect> ribbon;
    View_State view;
};
// Boost prints a row through this when it reports a data-driven case, so a failure shows the row's
// name.
std::ostream& operator<<(std::ostream& os, const Command_Row& r) {
    return os << r.name;
}

// Shorthand for the table: the renderer whose state the rows check.
IfcRenderer& R(Tfrm_ifc_view& w) {
    return w.renderer();
}
// Shorthand for the navigation state inside the renderer: fly mode, step limit and height lock.
View_Navigation& N(Tfrm_ifc_view& w) {
    return w.renderer().navigation().navigation;
}

// The rows do not build on one another, because the test makes a new fixture for each. The
// two-click rows first move a setting away from its start, so that the second click has something
// to change back.
const Command_Row command_rows[] = {
    {"minimap range 10 m",
     false,
     {"btn_minimap_zoom_10"},
     {{"btn_minimap_zoom_10", D, 1}, {"btn_minimap_zoom_all", D, 0}},
     [](Tfrm_ifc_view& w, const Before&) { return R(w).minimap_follow_radius == 10 && R(w).minimap_refit; }},
    {"minimap range back to all",
     false,
     {"btn_minimap_zoom_20", "btn_minimap_zoom_all"},
     {{"btn_minimap_zoom_all", D, 1}, {"btn_minimap_zoom_20", D, 0}},
     [](Tfrm_ifc_view& w, const Before&) { return R(w).minimap_follow_radius == 0; }},
    {"minimap shown in the top right corner",
     false,
     {"btn_minimap", "btn_minimap_top_right"},
     {{"btn_minimap", D, 1}, {"btn_minimap_top_right", D, 1}, {"btn_minimap_bottom_left", D, 0}},
     [](Tfrm_ifc_view& w, const Before&) {
         // Position 2 is the value the top right button leaves. Compare the plans row below: there
         // minimap.visible stays true while the button is greyed and up, so the user's choice is
         // kept apart from what the mode allows.
         return R(w).minimap.visible && R(w).minimap.position == 2 && !R(w).minimap_view_mode;
     }},
    {"minimap left out of the plans",
     false,
     {"btn_minimap", "btn_mode_2d"},
     {{"btn_minimap", E, 0}, {"btn_minimap", D, 0}},
     [](Tfrm_ifc_view& w, const Before&) { return R(w).minimap.visible && R(w).minimap_view_mode; }},
    {"fly mode",
     true,
     {"btn_fly_mode"},
     {{"btn_fly_mode", D, 1}, {"btn_fly_mode", E, 1}},
     [](Tfrm_ifc_view& w, const Before&) { return N(w).fly_mode; }},
    {"fly mode twice",
     true,
     {"btn_fly_mode", "btn_fly_mode"},
     {{"btn_fly_mode", D, 0}},
     [](Tfrm_ifc_view& w, const Before&) { return !N(w).fly_mode; }},
    {"fly mode has no place in the plans",
     true,
     {"btn_mode_2d"},
     {{"btn_fly_mode", E, 0}, {"btn_turn_left", E, 0}, {"btn_turn_right", E, 0}},
     [](Tfrm_ifc_view&, const Before&) { return true; }},
    {"walk step of half a metre",
     false,
     {"btn_max_05"},
     {{"btn_max_05", D, 1}, {"btn_max_10", D, 0}},
     [](Tfrm_ifc_view& w, const Before&) { return N(w).fly_max_step == 500.0; }},
    {"walk step back to ten metres",
     false,
     {"btn_max_05", "btn_max_10"},
     {{"btn_max_05", D, 0}, {"btn_max_10", D, 1}},
     [](Tfrm_ifc_view& w, const Before&) { return N(w).fly_max_step == 10000.0; }},
    {"height locked",
     false,
     {"btn_fix_z"},
     {{"btn_fix_z", D, 1}},
     [](Tfrm_ifc_view& w, const Before&) { return N(w).height_lock; }},
    {"turned left",
     true,
     {"btn_turn_left"},
     {{"btn_turn_left", E, 1}},
     [](Tfrm_ifc_view& w, const Before& b) {
         // A left turn adds 90 degrees to angle_z. The difference goes through turned(), so a
         // start near 360 gives 90 as well.
         return std::fabs(turned(R(w).camera.angle_z, b.turn) - 90) < 1e-6;
     }},
    {"turned right twice",
     true,
     {"btn_turn_right", "btn_turn_right"},
     {{"btn_turn_right", E, 1}},
     [](Tfrm_ifc_view& w, const Before& b) {
         // Half a turn can come out as 180 or -180, as rounding decides on which side of the wrap
         // it lands; the outer fabs accepts both.
         return std::fabs(std::fabs(turned(R(w).camera.angle_z, b.turn)) - 180) < 1e-6;
     }},
    {"field of view",
     false,
     {"fov:40"},
     {{"tb_fov", E, 1}},
     [](Tfrm_ifc_view& w, const Before&) {
         // The value lives in three places that must agree: the camera, the saved setting and the
         // slider.
         return R(w).camera.field_of_view == 40 && main_config->perspective_fov == 40 &&
                w.fov_slider->value() == 40;
     }},
    {"field of view left alone in the plans",
     false,
     {"btn_mode_2d", "fov:40"},
     {{"tb_fov", E, 0}},
     [](Tfrm_ifc_view& w, const Before&) {
         // In the plans the camera's field of view is 0. The slider was set to 40, yet the saved
         // setting must still be 65 and the slider must be back at 65, so that leaving the plans
         // finds the old perspective.
         return R(w).camera.field_of_view == 0 && main_config->perspective_fov == 65 &&
                w.fov_slider->value() == 65;
     }},
    // The snap button shows in the point measurements.
    {"snapping off",
     false,
     {"btn_point", "btn_snap_to_corner"},
     {{"btn_snap_to_corner", D, 0}},
     [](Tfrm_ifc_view& w, const Before&) { return R(w).measurement().snapping_off; }},
    {"snapping on again",
     false,
     {"btn_point", "btn_snap_to_corner", "btn_snap_to_corner"},
     {{"btn_snap_to_corner", D, 1}},
     [](Tfrm_ifc_view& w, const Before&) { return !R(w).measurement().snapping_off; }},
    {"inches",
     false,
     {"btn_inches"},
     {{"btn_inches", D, 1}, {"btn_us_customary_units", D, 0}, {"btn_metric_system", D, 0}},
     [](Tfrm_ifc_view&, const Before&) { return main_config->inter_unit == UTIN_IN; }},
    {"US customary units after inches",
     false,
     {"btn_inches", "btn_us_customary_units"},
     {{"btn_inches", D, 0}, {"btn_us_customary_units", D, 1}},
     [](Tfrm_ifc_view&, const Before&) { return main_config->inter_unit == UTIN_US; }},
    {"imperial units while weighing leave the weight unit",
     true,
     {"btn_weight", "btn_metric_system_milli", "btn_imperial_units"},
     {{"btn_imperial_units", D, 1}},
     [](Tfrm_ifc_view&, const Before&) {
         // The click on the millimetre button before it set kilograms, and imperial units must not
         // touch that flag.
         return main_config->inter_unit == UTIN_UK && main_config->unit_kg;
     }},
    {"metric units while weighing weigh in tonnes",
     true,
     {"btn_weight", "btn_metric_system_milli", "btn_metric_system"},
     {{"btn_unit_t", D, 1}, {"btn_unit_kg", D, 0}, {"btn_metric_system", D, 1}},
     [](Tfrm_ifc_view&, const Before&) {
         // The millimetre click had put the weight in kilograms, so tonnes here shows that this
         // click changed the unit and did not merely find it so.
         return main_config->inter_unit == UTIN_SI && !main_config->unit_kg;
     }},
    {"metric units with millimetres while weighing weigh in kilograms",
     true,
     {"btn_weight", "btn_metric_system", "btn_metric_system_milli"},
     {{"btn_unit_kg", D, 1}, {"btn_unit_t", D, 0}},
     [](Tfrm_ifc_view&, const Before&) {
         // The same check the other way round: the metric click set tonnes first, and this one
         // must bring kilograms.
         return main_config->inter_unit == UTIN_SI_MILLI && main_config->unit_kg;
     }},
    {"the old grid item takes the grid away",
     false,
     {"btn_grid_max", "btn_grid_old"},
     {{"btn_grid_none", D, 1}, {"btn_grid_max", D, 0}, {"btn_grid_old", D, 0}},
     [](Tfrm_ifc_view& w, const Before&) {
         // Both the saved setting and the renderer's own copy have to be 0; the ribbon shows the
         // "none" button down in place of the old item.
         return main_config->grid == 0 && R(w).view_options.show_grid == 0;
     }},
    {"covered selection shown",
     false,
     {"btn_show_covered_selection"},
     {{"btn_show_covered_selection", P, 1}},
     [](Tfrm_ifc_view& w, const Before&) {
         return R(w).view_options.selection_lines_through == 1 && main_config->show_covered_selection;
     }},
    {"select all",
     true,
     {"btn_select_all"},
     {{"btn_select_all", E, 1}, {"btn_clear_all_selections", E, 1}, {"btn_show_selected", E, 1}},
     [](Tfrm_ifc_view& w, const Before&) {
         // Openings are not counted, so they must not be in the selection either. The first node
         // of the tree becomes both the last selected and the current node.
         return static_cast<int>(R(w).selected_nodes.size()) == product_nodes(w, false) &&
                R(w).selection.last_selected() == w.model()->first() &&
                w.current_node() == w.model()->first();
     }},
    // The ribbon is probed before this row's picks (nothing is selected then); the clear command's
    // state after them is probed by the row itself.
    {"select all after a wall was picked",
     true,
     {},
     {{"btn_clear_all_selections", E, 0}},
     [](Tfrm_ifc_view& w, const Before&) {
         // These picks happen inside the view function since they need a node from the loaded
         // model, which a list of button names cannot give.
         Ifc_Tree_Node* wall = first_node_of_type(w, IfcWallStandardCase);
         if (wall == nullptr) return false;
         w.select_object(wall, false);
         // Noted before the next command changes it: "select all" has to replace the wall as the
         // last selected node, and that says something only if the wall was the last one before.
         const bool wall_was_last = R(w).selection.last_selected() == wall;
         const bool clear_after_pick = w.item("btn_clear_all_selections").isEnabled();
         click(w, "btn_select_all");
         return wall_was_last && clear_after_pick && w.item("btn_clear_all_selections").isEnabled() &&
                R(w).selection.last_selected() == w.model()->first() &&
                w.location_bar->current_node() == w.model()->first();
     }},
    {"select all, then clear the selection",
     true,
     {"btn_select_all", "btn_clear_all_selections"},
     {{"btn_clear_all_selections", E, 0}, {"btn_show_selected", E, 0}},
     [](Tfrm_ifc_view& w, const Before&) { return R(w).selected_nodes.empty(); }},
    {"spaces off",
     true,
     {"btn_show_spaces_1"},
     {{"btn_show_spaces_1", D, 0}},
     [](Tfrm_ifc_view& w, const Before&) {
         // The sample has four spaces. Checking 0 active and 4 inactive shows that they were
         // switched off and not removed from the tree.
         return !main_config->show_spaces && count_nodes(w, IfcSpace, true) == 0 &&
                count_nodes(w, IfcSpace, false) == 4;
     }},
    {"spaces on again",
     true,
     {"btn_show_spaces_1", "btn_show_spaces_1"},
     {{"btn_show_spaces_1", D, 1}},
     [](Tfrm_ifc_view& w, const Before&) {
         return main_config->show_spaces && count_nodes(w, IfcSpace, true) == 4;
     }},
    {"openings treated as objects",
     true,
     {"btn_show_openings"},
     {{"btn_show_openings", D, 1}},
     [](Tfrm_ifc_view& w, const Before&) {
         // Setting and renderer option both change, and no opening node may be left inactive.
         return main_config->treat_openings_as_normal_objects && R(w).view_options.openings_as_objects == 1 &&
                count_nodes(w, IfcOpeningElement, false) == 0;
     }},
    {"only active objects in the tree",
     true,
     {"btn_only_active2"},
     {{"btn_only_active2", P, 1}},
     [](Tfrm_ifc_view& w, const Before&) {
         return main_config->show_only_active && w.btn_only_active->isChecked();
     }},
    {"select visible needs a cutting plane",
     true,
     {},
     {{"btn_select_visible", E, 0}, {"btn_select_visible_changes", E, 0}},
     [](Tfrm_ifc_view& w, const Before&) {
         // With no cutting plane the button is greyed, so the handlers are called directly.
         // "Select all" comes first to give the second call a selection that it must leave as it
         // is.
         w.btn_select_allClick();
         const std::size_t n = R(w).selected_nodes.size();
         w.btn_select_visibleClick();
         // The check for more than zero keeps two empty selections from passing as "unchanged".
         return n > 0 && R(w).selected_nodes.size() == n;
     }},
};

} // namespace

BOOST_AUTO_TEST_SUITE(view_commands)

BOOST_AUTO_TEST_CASE(an_installed_model_places_each_file_by_its_stored_turns) {
    Window_Fixture f;
    // An empty window, so that the tree made here is the one model it gets.
    Tfrm_ifc_view& w = f.open(false);
    auto tree = std::make_unique<Ifc_Tree>();
    // This plain pointer is used again after the tree has moved into the window, so the window
    // must keep the tree alive until the checks are done.
    auto* file = new Ifc_File_Node(u"turned.ifc");
    // A quarter turn about (1, 0), as a project would have stored it.
    file->turns.push_back({1, 0, 90});
    tree->files.insert(file);
    w.set_model_tree(std::move(tree), std::make_unique<Lay_Tree>());
    // Seen from the turning point (1, 0), this point lies at (1, 0). A quarter turn
    // counter-clockwise takes that to (0, 1), and adding the turning point back gives (1, 1). A
    // clockwise turn would end at (1, -1), so the sign is tested too.
    OpenGL::Vector3d p{2, 0, 0};
    file->placement.transform_point(p);
    BOOST_TEST(p.x == 1.0, boost::test_tools::tolerance(1e-9));
    BOOST_TEST(p.y == 1.0, boost::test_tools::tolerance(1e-9));
    BOOST_TEST(p.z == 0.0, boost::test_tools::tolerance(1e-9));
}

BOOST_DATA_TEST_CASE(each_command_leaves_the_view_and_the_ribbon_as_it_says, bdata::make(command_rows), row) {
    Window_Fixture f;
    Tfrm_ifc_view& w = f.open(row.with_model);
    Before before;
    // Must be read after open(), which may set the camera for the model, and before the clicks
    // that turn it.
    before.turn = w.renderer().camera.angle_z;
    for (const char* name : row.clicks)
        click(w, name);
    // The menus of the walk step show their state when they open.
    if (QMenu* steps = w.item("btn_fly_mode").DropDownMenu()) emit steps->aboutToShow();
    // Probed before the row's view function runs, since some of those functions click and select
    // and would change the ribbon.
    for (const Expect& e : row.ribbon)
        BOOST_TEST(probe(w.item(e.item), e.probe) == e.value,
                   e.item << " probe " << static_cast<int>(e.probe));
    BOOST_TEST(row.view(w, before));
}

BOOST_AUTO_TEST_CASE(a_box_click_switches_a_storey_and_brings_it_back_without_the_spaces_switched_off) {
    Window_Fixture f;
    Tfrm_ifc_view& w = f.open(true);
    // Switched off before the storey is touched: the later checks rely on the spaces staying off
    // when the rest of the storey comes back.
    click(w, "btn_show_spaces_1");
    // Gives the storeys and what is below them rows of their own; a node inside a closed branch
    // could not be clicked.
    click(w, "btn_expand_all");
    KV_tree_grid& grid = *w.grid;
    Ifc_Tree_Node* ground = nullptr;
    for (Smp_Node* n = w.model()->first(); n != nullptr; n = n->next())
        if (auto* t = static_cast<Ifc_Tree_Node*>(n); t->type_code == IfcBuildingStorey && ground == nullptr)
            ground = t;
    BOOST_TEST_REQUIRE(ground != nullptr);
    // Clicks a node's box with a real mouse event on the grid, with the given modifier keys held.
    // It scrolls first, as a cell out of sight has no place to click.
    auto box_click = [&](Ifc_Tree_Node* node, Qt::KeyboardModifiers keys) {
        const int row = grid.getRowFromNodesMap(node);
        BOOST_TEST_REQUIRE(row >= grid.FixedRows());
        // Leaves two rows above the target where possible but never scrolls into the fixed header
        // rows. With one fixed row, row 10 gives top row 8, and row 2 gives max(1, 0) = 1.
        grid.setTopRow(std::max(grid.FixedRows(), row - 2));
        // Measured after scrolling, because the rectangle depends on the top row.
        const QRect box = grid.CellRect(grid.get_col_nr(1), grid.getRowFromNodesMap(node));
        BOOST_TEST_REQUIRE(!box.isEmpty());
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, keys, box.center());
        QApplication::processEvents();
    };
    // Returns how many nodes below the given one are active and how many there are, for one type
    // or, with type 0, for all types. The node itself is not counted.
    auto below_active = [&](Ifc_Tree_Node* node, int type) {
        int active = 0, all = 0;
        // The first node after the whole branch. It is null when the branch is the last in the
        // tree, and the loop then runs to the tree's end.
        const Smp_Node* end = node->next_skip_children();
        for (Smp_Node* n = node->next(); n != nullptr && n != end; n = n->next())
            if (auto* t = static_cast<Ifc_Tree_Node*>(n); t->type_code == type || type == 0) {
                ++all;
                active += t->is_active();
            }
        return std::pair{active, all};
    };
    box_click(ground, {});
    BOOST_TEST(!ground->is_active());
    // Switching a storey off must reach everything below it.
    BOOST_TEST(below_active(ground, 0).first == 0);
    box_click(ground, {});
    BOOST_TEST(ground->is_active());
    const auto walls = below_active(ground, IfcWallStandardCase);
    // Without this a storey with no walls would pass the next check as 0 == 0.
    BOOST_TEST(walls.second > 0);
    BOOST_TEST(walls.first == walls.second);
    const auto spaces = below_active(ground, IfcSpace);
    BOOST_TEST(spaces.second > 0);
    // Although the storey is active again, its spaces follow the setting that was switched off at
    // the start.
    BOOST_TEST(spaces.first == 0);
    // Alt: the node clicked and what is below it are all that is left active.
    Ifc_Tree_Node* roof = nullptr;
    // Takes the next storey on the same level as the first; the loop stops as soon as it has one.
    for (Smp_Node* n = ground->next_sibling(); n != nullptr && roof == nullptr; n = n->next_sibling())
        if (static_cast<Ifc_Tree_Node*>(n)->type_code == IfcBuildingStorey)
            roof = static_cast<Ifc_Tree_Node*>(n);
    BOOST_TEST_REQUIRE(roof != nullptr);
    box_click(roof, Qt::AltModifier);
    BOOST_TEST(roof->is_active());
    // The branch that was active a moment ago must be off now, including the walls, while the
    // branch clicked is on.
    BOOST_TEST(below_active(ground, 0).first == 0);
    BOOST_TEST(!ground->is_active());
    BOOST_TEST(below_active(roof, 0).first > 0);
}

// Whether the node is selected with a candidate that the plane keeps: itself or an ancestor, as
// a candidate brings its descendants along.
bool kept_with_ancestors(
    Ifc_Tree_Node* node,
    const std::function<bool(const OpenGL::Vector3d& lo, const OpenGL::Vector3d& hi)>& keeps) {
    // Starts with the node itself and climbs to the root, so a part is expected in the selection
    // when an assembly above it reaches the kept side, even if the part does not.
    for (Smp_Node* s = node; s != nullptr; s = s->parent()) {
        auto* t = static_cast<Ifc_Tree_Node*>(s);
        Ifc_Product* p = t->get_product();
        // Passes over nodes that cannot be candidates: those without a product, those whose
        // product names another node as its own, and openings. The climb goes on to their parents.
        if (p == nullptr || p->tree_node != t || t->is_opening()) continue;
        OpenGL::Vector3d a, b;
        p->get_bounding_box(a, b);
        // A box whose low corner is still DBL_MAX was never filled, which means the product has no
        // extent; comparing it with the plane would give a meaningless answer.
        if (a.x != DBL_MAX && keeps(a, b)) return true;
    }
    return false;
}

BOOST_AUTO_TEST_CASE(select_visible_takes_the_products_that_reach_the_kept_side_of_the_plane) {
    Window_Fixture f;
    // Meshes are needed here, since the expected result is worked out from the products' bounding
    // boxes.
    Tfrm_ifc_view& w = f.open(true, true);
    IfcRenderer& r = w.renderer();
    // Half way up the ground floor, keeping what is above.
    const double cut = 1.25 - global_model_offset.z;
    CuttingPlane plane;
    plane.normal = {0, 0, 1};
    plane.point = {0, 0, cut};
    // The plane is put straight into the options and not through a command, so cutting has to be
    // switched on and update_controls() called by hand before the button follows.
    r.view_options.cutting_planes.push_back(plane);
    r.view_options.cutting = 1;
    w.update_controls();
    // The expected answer for each direction of the plane, in the order the loop tries them: first
    // above, for the normal (0, 0, 1), then below, for (0, 0, -1). The margin of 0.0001 leaves out
    // boxes that merely touch the plane.
    const std::function<bool(const OpenGL::Vector3d&, const OpenGL::Vector3d&)> sides[] = {
        [cut](const OpenGL::Vector3d&, const OpenGL::Vector3d& hi) { return hi.z > cut + 1e-4; },
        [cut](const OpenGL::Vector3d& lo, const OpenGL::Vector3d&) { return lo.z < cut - 1e-4; },
    };
    for (const auto& keeps : sides) {
        // On the second pass the selection of the first is still there. The check for nodes that
        // must not be selected therefore also shows that the command replaces the selection and
        // does not add to it.
        click(w, "btn_select_visible");
        int selected = 0, left = 0;
        for (Smp_Node* n = w.model()->first(); n != nullptr; n = n->next()) {
            auto* node = static_cast<Ifc_Tree_Node*>(n);
            if (node->get_product() == nullptr || node->is_opening()) continue;
            const bool expected = kept_with_ancestors(node, keeps);
            BOOST_TEST(node->is_selected() == expected, UnicodeString(node->get_caption()).to_utf8());
            selected += expected;
            left += !expected;
        }
        // Both groups must have members, or the plane would not divide the model and the loop
        // above would prove little.
        BOOST_TEST(selected > 0);
        BOOST_TEST(left > 0);
        // Flipped, the plane keeps what is below.
        r.view_options.cutting_planes[0].normal = {0, 0, -1};
    }
}

BOOST_AUTO_TEST_CASE(regenerate_moves_the_model_by_the_origin_shift_and_keeps_what_the_user_sees) {
    Window_Fixture f;
    Tfrm_ifc_view& w = f.open(true, true);
    IfcRenderer& r = w.renderer();
    const OpenGL::Vector3d offset_before = global_model_offset;
    // Shown coordinates are a model point minus this origin. Setting it to the negated offset adds
    // the offset back, so they read as in the file.
    r.coordinate_origin() = OpenGL::Vector3d::scaled(global_model_offset, -1);
    // The loop keeps the last product that has solids; any one would do, as the whole model moves
    // together.
    Ifc_Product* product = nullptr;
    for (Ifc_Product* p : r.drawable_products())
        if (!p->solids.empty()) product = p;
    BOOST_TEST_REQUIRE(product != nullptr);
    OpenGL::Vector3d lo, hi;
    BOOST_TEST_REQUIRE(product->get_mesh_bounds(lo, hi));
    // A corner as the coordinates show it: from the file's own origin.
    const OpenGL::Vector3d shown = lo - r.coordinate_origin();
    BOOST_TEST_REQUIRE(r.add_anchored_cutting_plane({0, 0, -1}, {lo.x, lo.y, hi.z}));
    // Moves the plane away from its anchor. Point and anchor now differ, so the checks below can
    // tell whether both were carried along.
    r.view_options.cutting_planes[0].point.z -= 0.5;
    BOOST_TEST_REQUIRE(r.add_cutting_plane({1, 0, 0}, {hi.x, 0, 0}));
    // Positions are measured from the coordinate origin. Plane and origin move by the same shift,
    // so these numbers have to be the same afterwards.
    const double positions[2] = {r.view_options.cutting_planes[0].position(r.coordinate_origin()),
                                 r.view_options.cutting_planes[1].position(r.coordinate_origin())};
    const OpenGL::Vector3d centre = r.camera.centre;
    // Brings the matrix up to date with the camera before it is copied for comparison.
    r.camera.apply();
    double screen_before[16];
    std::copy(std::begin(r.camera.modelview), std::end(r.camera.modelview), screen_before);
    // Three different sizes and one negative sign, so that a mixed-up axis or a wrong sign cannot
    // go unnoticed.
    const OpenGL::Vector3d shift{12, -7, 3};
    r.origin_shift = shift;

    click(w, "btn_regen");
    // The pending shift is used up; were it left in place, the next regeneration would apply it
    // again.
    BOOST_TEST(r.origin_shift.length() == 0.0);
    // The global offset grows by the shift while the meshes move the opposite way: for (12, -7, 3)
    // a corner goes 12 down in x, 7 up in y and 3 down in z. The sum of the two, the place in the
    // file, stays the same.
    BOOST_TEST((global_model_offset - offset_before - shift).length() < 1e-9);
    OpenGL::Vector3d moved_lo, moved_hi;
    BOOST_TEST_REQUIRE(product->get_mesh_bounds(moved_lo, moved_hi));
    BOOST_TEST((moved_lo - (lo - shift)).length() < 1e-9);
    BOOST_TEST((moved_hi - (hi - shift)).length() < 1e-9);
    // The shown coordinates, the camera's view of the model and the planes' places stay.
    BOOST_TEST((r.coordinate_origin() + global_model_offset).length() < 1e-9);
    BOOST_TEST((moved_lo - r.coordinate_origin() - shown).length() < 1e-9);
    // The camera's pivot goes with the model; otherwise orbiting would turn about a point the user
    // did not choose.
    BOOST_TEST((r.camera.centre - (centre - shift)).length() < 1e-9);
    double screen_after[16];
    // No apply() is called by the test here, so the command itself must leave the matrix fitting
    // the moved model.
    std::copy(std::begin(r.camera.modelview), std::end(r.camera.modelview), screen_after);
    // Multiplies a point by a matrix stored column by column, with the translation in elements 12
    // to 14. The last row is not needed, as a modelview matrix keeps w at 1.
    const auto on_screen = [](const double m[16], const OpenGL::Vector3d& p) {
        return OpenGL::Vector3d(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
                                m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                                m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
    };
    // The moved corner through the new matrix must land where the old corner landed through the
    // old one: the picture does not jump.
    BOOST_TEST((on_screen(screen_after, moved_lo) - on_screen(screen_before, lo)).length() < 1e-6);
    for (int i = 0; i < 2; ++i)
        BOOST_TEST(r.view_options.cutting_planes[std::size_t(i)].position(r.coordinate_origin()) ==
                       positions[i],
                   boost::test_tools::tolerance(1e-9));
    // The anchor also moved by minus the shift, so the old place taken away and the shift added
    // give zero.
    BOOST_TEST(
        (r.view_options.cutting_planes[0].anchor - OpenGL::Vector3d(lo.x, lo.y, hi.z) + shift).length() <
        1e-9);
    BOOST_TEST(w.item("btn_regen").isEnabled());

    // Without a shift nothing moves.
    click(w, "btn_regen");
    // The offset still differs from the start by one shift, not two.
    BOOST_TEST((global_model_offset - offset_before - shift).length() < 1e-9);
    BOOST_TEST_REQUIRE(product->get_mesh_bounds(moved_lo, moved_hi));
    BOOST_TEST((moved_lo - (lo - shift)).length() < 1e-9);
}

// A pointer movement in pixels and whether it should begin a drag.
struct Drag_Row {
    int dx, dy;
    bool starts;
};
std::ostream& operator<<(std::ostream& os, const Drag_Row& r) {
    return os << r.dx << ", " << r.dy;
}
// Pairs on both sides of the limit: 4 in either direction does not start a drag and 5 in one
// direction does. The negative values show that the sign does not matter.
const Drag_Row drag_rows[] = {{4, 4, false}, {4, 5, true}, {-4, -4, false},
                              {0, -5, true}, {5, 0, true}, {-5, 0, true}};
BOOST_DATA_TEST_CASE(a_drag_out_of_the_structure_grid_starts_past_four_pixels_sideways_or_five_up_or_down,
                     bdata::make(drag_rows), row) {
    // A static function, so the rule is tested without a window.
    BOOST_TEST(Tfrm_ifc_view::grid_drag_starts(row.dx, row.dy) == row.starts);
}

BOOST_AUTO_TEST_CASE(header_clicks_sort_the_types_by_name_and_each_click_reverses_the_order) {
    Window_Fixture f;
    Tfrm_ifc_view& w = f.open(true);
    // Puts the tree of types into the grid, whose top level the header clicks are to sort.
    click(w, "btn_types");
    KV_tree_grid& grid = *w.grid;
    // Columns are asked for by id, 4 for the name, because their place in the grid is a separate
    // number that get_col_nr() looks up.
    const int name_col = grid.get_col_nr(4);
    BOOST_TEST_REQUIRE(name_col >= 0);
    // Reads the order from the tree itself, so it must be called again after every click.
    auto names = [&] {
        std::vector<QString> out;
        for (Smp_Node* n = w.layer_trees()->types_root->first_child(); n != nullptr; n = n->next_sibling())
            out.push_back(to_qstring(static_cast<Lay_Tree_Node*>(n)->get_name()));
        return out;
    };
    BOOST_TEST_REQUIRE(names().size() > 2u);
    QCollator logical;
    // Digits compare as numbers, so "Wall 2" comes before "Wall 10".
    logical.setNumericMode(true);
    // With sign 1 tests for ascending and with -1 for descending order. Equal neighbours pass in
    // both.
    auto ordered = [&](const std::vector<QString>& v, int sign) {
        for (std::size_t i = 1; i < v.size(); ++i)
            if (sign * logical.compare(v[i - 1], v[i]) > 0) return false;
        return true;
    };
    const QRect head = grid.CellRect(name_col, 0);
    BOOST_TEST_REQUIRE(!head.isEmpty());
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, head.center());
    BOOST_TEST(ordered(names(), 1));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, head.center());
    BOOST_TEST(ordered(names(), -1));
    // Beside a column border the click sizes the column and leaves the order alone.
    const std::vector<QString> before = names();
    // Two pixels from the left edge is still within the border's reach. Taken as a sort click,
    // this would turn the descending order back to ascending.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(head.left() + 2, head.center().y()));
    BOOST_TEST(names() == before, boost::test_tools::per_element());
}

BOOST_AUTO_TEST_CASE(description_clicks_sort_the_spaces_by_their_long_names_and_each_click_reverses) {
    Window_Fixture f;
    Tfrm_ifc_view& w = f.open(true);
    click(w, "btn_types");
    KV_tree_grid& grid = *w.grid;
    const int description_col = grid.get_col_nr(5);
    BOOST_TEST_REQUIRE(description_col >= 0);
    // The branch of the types tree that holds the spaces; its children are the rows sorted here,
    // not the types themselves.
    Smp_Node* spaces = nullptr;
    for (Smp_Node* n = w.layer_trees()->types_root->first_child(); n != nullptr; n = n->next_sibling())
        if (static_cast<Lay_Tree_Node*>(n)->kind == IfcSpace) spaces = n;
    BOOST_TEST_REQUIRE(spaces != nullptr);
    // The house's spaces have no description: only their long names can order them.
    auto long_names = [&] {
        std::vector<QString> out;
        for (Smp_Node* n = spaces->first_child(); n != nullptr; n = n->next_sibling())
            out.push_back(Tfrm_ifc_view::layer_node_text(*static_cast<Lay_Tree_Node*>(n)).trimmed());
        return out;
    };
    // The expected names in alphabetical order; the size check that follows makes sure that the
    // model has these four and no more.
    const std::vector<QString> ascending = {QStringLiteral("Bedroom"), QStringLiteral("Entrance hall"),
                                            QStringLiteral("Living room"), QStringLiteral("Roof")};
    BOOST_TEST_REQUIRE(long_names().size() == ascending.size());
    const QRect head = grid.CellRect(description_col, 0);
    BOOST_TEST_REQUIRE(!head.isEmpty());
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, head.center());
    BOOST_TEST(long_names() == ascending, boost::test_tools::per_element());
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, head.center());
    const std::vector<QString> descending(ascending.rbegin(), ascending.rend());
    BOOST_TEST(long_names() == descending, boost::test_tools::per_element());
}

namespace {

// A layer row: with a name of its own, or (null) one whose model node's entity has none.
struct Sort_Side {
    // Null makes a row without text of its own, linked to a model node.
    const char16_t* name;
    int16_t kind;
    const char16_t* description;
};
// Two rows, the column and direction of the sort, and the expected answer to "does a come before
// b".
struct Layer_Sort_Row {
    const char* case_name;
    Sort_Side a, b;
    int column_id;
    bool descending;
    bool a_first;
};
std::ostream& operator<<(std::ostream& os, const Layer_Sort_Row& r) {
    return os << r.case_name;
}
// Numbers such as 2 against 10 and 9 against 10 tell numeric from plain text order, where "10"
// would come first. In the description rows the names run the other way, b before a, so sorting by
// name by mistake would fail. Rows without names keep their captions ascending in both directions.
const Layer_Sort_Row layer_sort_rows[] = {
    {"names in logical order", {u"Wall 2", IfcWall, u""}, {u"Wall 10", IfcWall, u""}, 4, false, true},
    {"names reversed when descending", {u"Wall 2", IfcWall, u""}, {u"Wall 10", IfcWall, u""}, 4, true, false},
    {"two without names by their kinds' captions",
     {nullptr, IfcBeam, u""},
     {nullptr, IfcWall, u""},
     4,
     false,
     true},
    {"the kinds' captions ascend when descending too",
     {nullptr, IfcBeam, u""},
     {nullptr, IfcWall, u""},
     4,
     true,
     true},
    {"the later caption comes after", {nullptr, IfcWall, u""}, {nullptr, IfcBeam, u""}, 4, true, false},
    {"a row without a name before a named one",
     {nullptr, IfcWall, u""},
     {u"Beam", IfcBeam, u""},
     4,
     false,
     true},
    {"descriptions in logical order",
     {u"b", IfcWall, u"Room 9"},
     {u"a", IfcWall, u"Room 10"},
     5,
     false,
     true},
    {"descriptions reversed when descending",
     {u"b", IfcWall, u"Room 9"},
     {u"a", IfcWall, u"Room 10"},
     5,
     true,
     false},
};

} // namespace

BOOST_DATA_TEST_CASE(layer_rows_sort_by_name_or_description_with_kind_captions_for_rows_without_names,
                     bdata::make(layer_sort_rows), row) {
    // Owns the model nodes that the layer rows refer to by plain pointer. Declared before the
    // rows, it outlives them, and growing the vector moves the owners but not the nodes.
    std::vector<std::unique_ptr<Ifc_Tree_Node>> model_nodes;
    // Builds a layer row from one side of the table: with text when a name is given, else with an
    // unnamed model node of the same kind.
    auto make = [&](const Sort_Side& side) {
        auto lay = std::make_unique<Lay_Tree_Node>(side.kind);
        if (side.name != nullptr) {
            lay->text = UnicodeString(side.name);
        } else {
            model_nodes.push_back(std::make_unique<Ifc_Tree_Node>(0, side.kind));
            lay->tree_node = model_nodes.back().get();
        }
        lay->description = UnicodeString(side.description);
        return lay;
    };
    const auto a = make(row.a), b = make(row.b);
    BOOST_TEST(Tfrm_ifc_view::layer_row_sorts_before(*a, *b, row.column_id, row.descending) == row.a_first);
    // A strict order: never both ways round.
    BOOST_TEST(
        !(row.a_first && Tfrm_ifc_view::layer_row_sorts_before(*b, *a, row.column_id, row.descending)));
}

BOOST_AUTO_TEST_CASE(a_storey_chosen_in_the_location_bar_becomes_the_selection_with_what_is_on_it) {
    Window_Fixture f;
    Tfrm_ifc_view& w = f.open(true);
    Ifc_Tree_Node* wall = nullptr;
    for (Smp_Node* n = w.model()->first(); n != nullptr && wall == nullptr; n = n->next())
        if (auto* t = static_cast<Ifc_Tree_Node*>(n); t->type_code == IfcWallStandardCase) wall = t;
    BOOST_TEST_REQUIRE(wall != nullptr);
    // Picking the wall makes the location bar show the path down to it, and the storey is on that
    // path.
    w.select_object(wall, false);
    auto* storey = wall->find_ancestor_of_type(IfcBuildingStorey);
    BOOST_TEST_REQUIRE(storey != nullptr);
    Bar_Item* storey_button = nullptr;
    // A button counts only if it is visible and carries this storey, as the bar may hold hidden
    // ones too.
    for (Bar_Item* b : w.location_bar->buttons())
        if (b->isVisible() && b->Data == storey) storey_button = b;
    BOOST_TEST_REQUIRE(storey_button != nullptr);
    BOOST_TEST(storey_button->ImageIndex == 110);
    storey_button->trigger();
    BOOST_TEST(w.current_node() == storey);
    int below = 0;
    for (Smp_Node* n = storey->next(); n != nullptr && n != storey->next_skip_children(); n = n->next())
        if (auto* t = static_cast<Ifc_Tree_Node*>(n); t->has_product() && !t->is_opening()) {
            ++below;
            BOOST_TEST(t->is_selected());
        }
    // More than one, to show that the choice took in the storey's contents and not just the wall
    // picked before.
    BOOST_TEST(below > 1);
    // At least as many, since the selection may hold nodes beyond the products counted here.
    BOOST_TEST(w.renderer().selected_nodes.size() >= static_cast<std::size_t>(below));
}

BOOST_AUTO_TEST_CASE(loading_times_read_in_minutes_and_seconds) {
    // The argument is in milliseconds: 61500 is 61.5 s, shown as 62 s, which is 1 m 2 s. Below,
    // 400 reads as 1 s and not 0 s, and 120000 leaves the seconds out because none remain.
    BOOST_TEST(Tfrm_ifc_view::loading_time_text(61500) == QStringLiteral("1 m 2 s"));
    BOOST_TEST(Tfrm_ifc_view::loading_time_text(400) == QStringLiteral("1 s"));
    BOOST_TEST(Tfrm_ifc_view::loading_time_text(0) == QStringLiteral("0 s"));
    BOOST_TEST(Tfrm_ifc_view::loading_time_text(120000) == QStringLiteral("2 m"));
}

BOOST_AUTO_TEST_CASE(the_status_bar_shows_the_rating_with_a_star) {
    Window_Fixture f;
    Tfrm_ifc_view& w = f.open(false);
    // The last argument is the loading time in milliseconds; it appears in the tip and not in the
    // text.
    w.show_model_rank(2.5, 1234567, 61500);
    BOOST_TEST(w.static_rank->text() == QStringLiteral("2.5 \u2605"));
    BOOST_TEST(w.static_rank->toolTip().contains(QStringLiteral("1 m 2 s")));
}

BOOST_AUTO_TEST_CASE(a_model_with_meshes_gets_its_rating_when_the_view_takes_it) {
    Window_Fixture f;
    Tfrm_ifc_view& w = f.open(true, true);
    const QString shown = w.static_rank->text();
    BOOST_TEST_REQUIRE(shown.endsWith(QStringLiteral(" \u2605")), shown);
    BOOST_TEST(shown.chopped(2).toDouble() > 0.0, shown);
    BOOST_TEST(w.static_rank->toolTip().contains(QStringLiteral(" s")));
}

// The whole seconds of the rating's load time ("1 m 2 s", "5 s"): the second line of the tip's
// second band, after its label.
long long shown_loading_seconds(const QString& tip) {
    // Blank lines part the tip into bands. The counts are required first, so a changed layout
    // fails with the tip's text and not with an index out of range.
    const QStringList bands = tip.split(QStringLiteral("\n\n"));
    BOOST_TEST_REQUIRE(bands.size() == 3, tip.toStdString());
    const QStringList lines = bands[1].split(QLatin1Char('\n'));
    BOOST_TEST_REQUIRE(lines.size() == 2, tip.toStdString());
    const QStringList words =
        lines[1].section(QStringLiteral(": "), 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    long long seconds = 0;
    // Takes number and unit in pairs: "1 m 2 s" gives 1 * 60 + 2 * 1 = 62.
    for (qsizetype i = 0; i + 1 < words.size(); i += 2)
        seconds += words[i].toLongLong() * (words[i + 1] == QStringLiteral("m") ? 60 : 1);
    return seconds;
}

BOOST_AUTO_TEST_CASE(the_rating_tells_how_long_the_open_took_not_how_long_the_window_was_up) {
    Window_Fixture f(true);
    Tfrm_ifc_view& w = f.open(false);
    // The user looks at the empty window a while before opening a model.
    QTest::qWait(2600);
    // Started right before the open, so the measured time leaves out the wait above.
    const auto before = std::chrono::steady_clock::now();
    BOOST_TEST_REQUIRE(w.open_file(QString::fromUtf8(sample_path(house)).toStdWString()));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    const QString tip = w.static_rank->toolTip();
    // The shown time may not exceed the measured one, rounded. An open of 0.4 s allows 1 s, the
    // least shown for a time above zero; counting the 2.6 s wait as well would give 3 s and fail.
    BOOST_TEST(shown_loading_seconds(tip) <= std::max<long long>(1, std::llround(took)), tip.toStdString());
    BOOST_TEST(shown_loading_seconds(tip) >= 1, tip.toStdString());
}

BOOST_AUTO_TEST_CASE(a_fixed_view_shows_the_whole_model_however_far_it_was_zoomed_in) {
    Window_Fixture f;
    Tfrm_ifc_view& w = f.open(true, true);
    CentralCam& camera = w.renderer().camera;
    for (const char* view : {"btn_view_top", "btn_view_front", "btn_view_left", "btn_view_default"}) {
        click(w, view);
        // A copy, because camera is a reference and changes with the clicks that follow.
        const CentralCam fitted = camera;
        // Zoomed in close to one corner.
        camera.position *= 0.05;
        // Changes position and scale together, so the command has to restore both.
        camera.scale *= 20;
        // Going through another view means that the second click really changes the view and
        // cannot be passed over as already set.
        click(w, "btn_view_back");
        click(w, view);
        // The tolerance grows with the distance from the origin; the added 1 keeps it above zero
        // for a position at the origin.
        BOOST_TEST((camera.position - fitted.position).length() < 1e-6 * (1 + fitted.position.length()), view);
        BOOST_TEST(std::abs(camera.scale - fitted.scale) < 1e-9 * fitted.scale, view);
    }
}

BOOST_AUTO_TEST_CASE(the_view_history_undoes_and_redoes_from_its_buttons_and_menus) {
    Window_Fixture f;
    Tfrm_ifc_view& w = f.open(false);
    KV_Undo_Redo& history = w.undo_history();
    for (int i = 1; i <= 3; ++i)
        history.push(new Stack_Entry(UnicodeString(u"step")));
    // The entries went straight into the history, so the buttons have to be told.
    w.update_undo_buttons();
    BOOST_TEST(w.item("btn_ifc_undo").isEnabled());
    BOOST_TEST(!w.item("btn_ifc_redo").isEnabled());
    click(w, "btn_ifc_undo");
    // The three entries have indexes 0 to 2 and the current one was 2; one undo leaves 1.
    BOOST_TEST(history.current() == 1);
    BOOST_TEST(w.item("btn_ifc_redo").isEnabled());
    QMenu* undo_menu = w.item("btn_ifc_undo").DropDownMenu();
    // The menu is filled when it is about to open, so the signal is sent by hand in place of
    // opening it.
    emit undo_menu->aboutToShow();
    BOOST_TEST_REQUIRE(undo_menu->actions().size() == 2);
    // The last item is the oldest step. Choosing it undoes both remaining entries at once and
    // leaves -1, which means nothing is left to undo.
    undo_menu->actions().back()->trigger();
    BOOST_TEST(history.current() == -1);
    BOOST_TEST(!w.item("btn_ifc_undo").isEnabled());
    click(w, "btn_ifc_redo");
    BOOST_TEST(history.current() == 0);
}

BOOST_AUTO_TEST_SUITE_END()

namespace {

// Tells the eye marker's magenta, with some room for blending at its edges.
bool is_marker(const QColor& c) {
    return c.red() > 230 && c.green() < 40 && c.blue() > 230;
}

} // namespace

// Boost skips these cases when the precondition does not hold, since they read back a painted
// frame.
BOOST_AUTO_TEST_SUITE(view_commands_gl, *boost::unit_test::precondition(On_X_Server()))

BOOST_AUTO_TEST_CASE(the_minimap_in_the_top_right_corner_follows_the_eye_over_the_house_in_a_storey_slice) {
    // The window's own English texts, so that the picture reads as users see it.
    set_kv_text_callback(get_program_text);
    for (const char* suffix : {".lang", ".ribbon"})
        BOOST_TEST_REQUIRE(program_texts.load_file(
            UnicodeString::from_utf8(std::string(TESSALINE_LANG_DIR) + "/English" + suffix)));
    // Clears the loaded texts when the case ends, also when a required check stops it early.
    // Declared before the fixture, it is destroyed after it, so the window keeps its texts to the
    // end.
    struct Texts_Cleared {
        ~Texts_Cleared() { program_texts.clear(); }
    } texts_cleared;
    Window_Fixture f(true);
    Tfrm_ifc_view& w = f.open(true, true);
    (void)QTest::qWaitFor([&] { return w.view->isVisible(); }, 60000);
    IfcRenderer& r = w.renderer();
    BOOST_TEST_REQUIRE(r.storeys().size() >= 2u);
    click(w, "btn_minimap");
    click(w, "btn_minimap_top_right");
    click(w, "btn_minimap_zoom_10");
    BOOST_TEST_REQUIRE(r.minimap.visible);
    // The eye stands 1.5 m above the ground floor, inside the house, looking as the fitted view does.
    r.camera.field_of_view = 65;
    r.camera.reset_angles();
    // Fits the model to give the camera its scale and direction; the position it sets is replaced
    // below.
    r.zoom_to_products();
    OpenGL::Vector3d lo, hi;
    BOOST_TEST_REQUIRE(r.products_box(lo, hi));
    // Inside the house's box, 30 percent along x and 60 percent along y. The height of 1.5 in the
    // file is turned into a model height by taking off the global offset.
    const OpenGL::Vector3d eye{lo.x + 0.3 * (hi.x - lo.x), lo.y + 0.6 * (hi.y - lo.y),
                               1.5 - global_model_offset.z};
    // The camera keeps its position multiplied by its scale, so the eye point has to be scaled in
    // the same way.
    r.camera.position = OpenGL::Vector3d::scaled(eye, r.camera.scale);
    r.camera.apply();
    CuttingPlane slice;
    slice.normal = {0, 0, -1};
    // The normal points down, so what lies below 1.2 is kept. The eye at 1.5 is above the cut, yet
    // the minimap must still find the ground floor.
    slice.point = {eye.x, eye.y, 1.2 - global_model_offset.z};
    r.view_options.cutting_planes.push_back(slice);
    r.view_options.cutting = 1;
    r.view_options.slice = 1;
    w.update_controls();
    // One paint may not finish the frame. Painting and handling events take turns until it is
    // complete, and the limit of 100 keeps a frame that never completes from hanging the test.
    for (int i = 0; i < 100; ++i) {
        r.repaint_now();
        QApplication::processEvents();
        if (r.frame.is_complete()) break;
    }
    BOOST_TEST_REQUIRE(r.frame.is_complete());
    r.repaint_now();
    const QImage image = r.control()->grabFramebuffer();
    // QImage::save does not make directories, so the folder must exist first.
    QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
    BOOST_TEST(w.grab().toImage().save(
        QStringLiteral(TESSALINE_SCREENSHOT_DIR "/main_window_SampleHouse4_minimap.png")));
    const int size = r.minimap.size;
    BOOST_TEST_REQUIRE(image.width() >= size);
    BOOST_TEST_REQUIRE(image.height() >= size);
    // The square of 10 m about the eye: the eye's marker at its centre, the walls of the ground
    // floor in black around it, and no marker colour outside the square.
    const QRect square(image.width() - size, 0, size, size);
    bool marker_at_centre = false;
    // Looks at 5 by 5 pixels, as the centre of a square with an even side falls between pixels.
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            marker_at_centre |= is_marker(image.pixelColor(square.center() + QPoint(dx, dy)));
    BOOST_TEST(marker_at_centre);
    int black = 0, stray = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (square.contains(x, y) && c.red() < 20 && c.green() < 20 && c.blue() < 20) ++black;
            if (!square.contains(x, y) && is_marker(c)) ++stray;
        }
    // Enough black pixels for drawn walls, where a few dark spots would not do.
    BOOST_TEST(black > 200);
    // A marker colour elsewhere would mean that the minimap was drawn outside its square or in
    // another corner.
    BOOST_TEST(stray == 0);
    bool from_selection = true;
    const Storey* shown = r.minimap_shown_storey(from_selection);
    BOOST_TEST_REQUIRE(shown != nullptr);
    // The storey at elevation 0 is the ground floor, the one the eye stands in.
    BOOST_TEST(shown->elevation == 0.0);
}

BOOST_AUTO_TEST_SUITE_END()
