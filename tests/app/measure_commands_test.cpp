// The measure tab of the main window: each kind button switches the view's measuring mode and
// shows itself down, cancelling switches measuring off and keeps the kind, and what the view
// measures reaches the read-out.
#include "../render/measure_fixture.h"
#include "app_test_support.h"
#include "ribbon_click_support.h"
#include "sample_window_support.h"
#include "screenshot_support.h"
#include "x_server_support.h"

#include "app/Ifc_view_3d.h"
#include "app/measure_record.h"
#include "app/measure_results.h"
#include "app/view_link.h"
#include "core/Localization.h"
#include "core/command_line.h"
#include "core/ifc_config.h"
#include "core/ui_services.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon.h"
#include "platform/forms/ribbon/ribbon_widgets.h"
#include "render/ifc_renderer.h"
#include "render/measure_modes.h"
#include "render/takeoff_units.h"
#include "step/ifc_file.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"
#include "trees/lay_tree.h"
#include "trees/model_file_loading.h"

#include <QtCore/QDir>
#include <QtCore/QSignalBlocker>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStatusBar>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>

#include <unistd.h>

namespace bdata = boost::unit_test::data;

namespace {

// A window over SampleHouse4 (read without meshes) with settings in memory.
struct Measure_Window {
    // The order matters: main_config has to point at living settings before the window is
    // constructed, and the window has to exist before the sample goes into it. ui is declared
    // ahead of scope, so it is already constructed when the initializer list hands it over.
    Measure_Window() : scope(ui) {
        const char* argv[] = {"Tessaline"};
        set_program_arguments(1, argv);
        // The settings belong to the fixture, and main_config only borrows them. Tests change the
        // units and densities through that global and need not put them back, because the next
        // fixture makes its own Ifc_Config.
        settings = std::make_unique<Ifc_Config>(UnicodeString());
        main_config = settings.get();
        window = std::make_unique<Tfrm_ifc_view>();
        install_sample_without_meshes(
            *window, file, std::string(TESSALINE_SAMPLES_DIR) + "/xBimTeam-XbimEssentials/SampleHouse4.ifc");
        // With the measure tab active, its buttons count as visible as soon as a test shows the
        // window, which click() below depends on. Events are processed so that pending layout work
        // is done before the test starts.
        window->ribbon->set_active_tab(QStringLiteral("tab_measure"));
        QApplication::processEvents();
    }
    ~Measure_Window() {
        // The window is destroyed by hand because the members are destroyed only after this body.
        // Without the reset, main_config would already be null while the window's destructor runs,
        // and whatever it reads from the settings would be gone.
        window.reset();
        main_config = nullptr;
    }
    // On the ribbon when the measure group shows the item, else through the item itself.
    void click(const char* name) {
        Bar_Item& item = window->item(name);
        Ribbon_Group* group = window->ribbon->find_group(QStringLiteral("bar_measure"));
        // Both lookups may come back null, for an unknown group or an item without a button there,
        // and then the item is triggered directly. Only bar_measure is searched, so an item of
        // another group such as bar_options is always triggered, even with its button in sight.
        Ribbon_Button* button = group != nullptr ? group->button_of(&item) : nullptr;
        // A QWidget counts as visible only when its window is shown too. In a window that was not
        // shown this test therefore fails and the click becomes a trigger, while a shown window
        // gets a real mouse press at the button's centre.
        if (button != nullptr && button->isVisible() && button->isEnabled())
            QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, button->height() / 2));
        else
            item.trigger();
        QApplication::processEvents();
    }
    // The mode in force in the view, 0 when measuring is off. It can differ from the window's
    // measurement_kind: after cancelling a volume measurement this gives 0 while measurement_kind
    // is still 6.
    int mode() const { return window->view_link().interaction_mode(); }
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope;
    std::unique_ptr<Ifc_Config> settings;
    std::unique_ptr<Tfrm_ifc_view> window;
    // Filled by the constructor. The window is reset in the destructor's body, before the members
    // go, so the file outlives the window that shows its products.
    Ifc_File file;
};

// One measuring kind: the name of its ribbon item and the number expected for it in the view's
// mode, the window's measurement_kind and the renderer's measurement.
struct Kind_Row {
    const char* button;
    int kind;
};
// Boost.Test prints the row of a data test case when a check fails, so the row type needs a stream
// operator. The button name is enough to find the row.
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
    // The edge row is preceded by the surface kind instead, because a second press of the edge
    // button would release it and leave the mode at 0 rather than 8.
    w.click(row.button);
    // The same number is held by the view link, the window and the renderer's measurement. A
    // switch that reached only one or two of them would leave the view measuring one kind and the
    // read-out showing another.
    BOOST_TEST(w.mode() == row.kind);
    BOOST_TEST(w.window->measurement_kind == row.kind);
    BOOST_TEST(int(w.window->renderer().measurement().kind) == row.kind);
    BOOST_TEST(w.window->item(row.button).Down());
    BOOST_TEST(!w.window->item(row.kind == 8 ? "btn_surface" : "btn_edge").Down());
    // Cancelling has to be possible from each kind, so the cancel button is checked along with the
    // mode.
    BOOST_TEST(w.window->item("btn_cancel_measure").isEnabled());
}

BOOST_AUTO_TEST_CASE(cancel_switches_measuring_off_and_keeps_the_kind_and_the_measurement) {
    Measure_Window w;
    // The box lives in the test and the measurement gets a pointer to its product. The box is
    // declared after the window and so destroyed first, which is why the test empties the list
    // before it ends.
    Box_Product cube{{0, 0, 0}, {1, 1, 1}};
    w.click("btn_volume");
    add_measured_product(w.window->renderer().measurement().measured_products, &cube.product);
    // The text is read before after_mouse has run for the cube. If the later after_mouse still
    // measured, the cube's volume of 1 m³ would appear in the read-out and differ from this text.
    const QString shown = w.window->measure_panel().edit_measure->text();
    w.click("btn_cancel_measure");
    BOOST_TEST(w.mode() == 0);
    // Switching off sets only the mode to 0. The kind stays 6, the volume, and the measured
    // product stays in the list, so the last result still has its meaning on the screen.
    BOOST_TEST(w.window->measurement_kind == 6);
    BOOST_TEST(!w.window->item("btn_volume").Down());
    BOOST_TEST(w.window->renderer().measurement().measured_products.size() == 1u);
    // Mouse actions after cancelling leave the last result as it was.
    w.window->renderer().after_mouse(w.window->renderer());
    BOOST_TEST(w.window->measure_panel().edit_measure->text() == shown);
    // The list points at a local box, so it is emptied before the box goes out of scope. Tests
    // whose last step already empties the list need no such call.
    clear_measured_products(w.window->renderer().measurement().measured_products);
}

BOOST_AUTO_TEST_CASE(pressing_the_kind_that_is_down_releases_it_and_keeps_the_measurement) {
    Measure_Window w;
    Box_Product cube{{0, 0, 0}, {1, 1, 1}};
    w.click("btn_counting");
    add_measured_product(w.window->renderer().measurement().measured_products, &cube.product);
    // The second press of the same button acts as cancelling does: the mode falls from 16 to 0 and
    // the button comes up, but the one counted product is kept.
    w.click("btn_counting");
    BOOST_TEST(w.mode() == 0);
    BOOST_TEST(!w.window->item("btn_counting").Down());
    BOOST_TEST(w.window->renderer().measurement().measured_products.size() == 1u);
    clear_measured_products(w.window->renderer().measurement().measured_products);
}

BOOST_AUTO_TEST_CASE(a_measured_volume_reaches_the_read_out_and_clear_and_undo_empty_it) {
    Measure_Window w;
    // The box is 2 m by 1 m by 1 m, so the volume is 2 m³, shown as 2.000 with three decimals. The
    // value is exact in binary, which is why it can be compared without a tolerance.
    Box_Product cube{{0, 0, 0}, {2, 1, 1}};
    w.click("btn_volume");
    IfcRenderer& r = w.window->renderer();
    // The product goes into the list directly, as the model here has no meshes to click on.
    // Nothing is read out until after_mouse runs, which recomputes the value and refreshes the
    // text and the buttons.
    add_measured_product(r.measurement().measured_products, &cube.product);
    // What the view reports after a measuring click.
    r.after_mouse(r);
    BOOST_TEST(w.window->measure_panel().edit_measure->text() == QStringLiteral("2.000"));
    BOOST_TEST(r.measure_values.value == 2.0);
    BOOST_TEST(w.window->item("btn_clear_measure").isEnabled());
    BOOST_TEST(w.window->item("btn_undo_measure").isEnabled());
    // With one product in the list, one undo leaves it empty. Undo refreshes the read-out by
    // itself, so the text is 0.000 and clear is disabled without another after_mouse.
    w.click("btn_undo_measure");
    BOOST_TEST(r.measurement().measured_products.empty());
    BOOST_TEST(w.window->measure_panel().edit_measure->text() == QStringLiteral("0.000"));
    BOOST_TEST(!w.window->item("btn_clear_measure").isEnabled());
    // Undo has emptied the list and disabled the clear button, so the product is added and
    // reported again to give clear something to remove.
    add_measured_product(r.measurement().measured_products, &cube.product);
    r.after_mouse(r);
    w.click("btn_clear_measure");
    BOOST_TEST(r.measurement().measured_products.empty());
    BOOST_TEST(r.measure_values.value == 0.0);
}

BOOST_AUTO_TEST_CASE(another_model_opened_empties_the_read_out_and_disables_clear) {
    Measure_Window w;
    Box_Product cube{{0, 0, 0}, {2, 1, 1}};
    w.click("btn_volume");
    IfcRenderer& r = w.window->renderer();
    add_measured_product(r.measurement().measured_products, &cube.product);
    r.after_mouse(r);
    // Required rather than checked: the later test is only that the text is no longer 2.000, which
    // would prove nothing had the value never been shown.
    BOOST_TEST_REQUIRE(w.window->measure_panel().edit_measure->text() == QStringLiteral("2.000"));
    const QString house =
        QString::fromUtf8(TESSALINE_SAMPLES_DIR "/xBimTeam-XbimEssentials/SampleHouse4.ifc");
    // The window loads the house itself here, through the path a user's file takes, instead of
    // getting a prepared tree from the fixture. The measured products of the model before it must
    // not survive, since they are held as plain pointers.
    BOOST_TEST_REQUIRE(w.window->open_file(house.toStdWString()));
    BOOST_TEST(r.measurement().measured_products.empty());
    // Only the disappearance of the old value is asserted, so the test does not depend on what an
    // empty read-out looks like.
    BOOST_TEST(w.window->measure_panel().edit_measure->text() != QStringLiteral("2.000"));
    BOOST_TEST(!w.window->item("btn_clear_measure").isEnabled());
    BOOST_TEST(!w.window->item("btn_undo_measure").isEnabled());
}

BOOST_AUTO_TEST_CASE(switching_between_area_kinds_keeps_the_areas_and_to_lengths_clears_them) {
    Measure_Window w;
    Box_Product cube{{0, 0, 0}, {1, 1, 1}};
    IfcRenderer& r = w.window->renderer();
    // The total surface (19) and the single surface (7) are both areas, so what was taken for one
    // still counts for the other. The edge kind (8) reads lengths, for which the list has no use,
    // and it is emptied on the switch.
    w.click("btn_surface_total");
    add_measured_product(r.measurement().measured_products, &cube.product);
    w.click("btn_surface");
    BOOST_TEST(r.measurement().measured_products.size() == 1u);
    w.click("btn_edge");
    BOOST_TEST(r.measurement().measured_products.empty());
}

namespace {

// Opens the item's drop-down menu and clicks the entry, as the user picks it.
void choose_from_menu(Bar_Item& holder, Bar_Item& entry) {
    // The entry must be one of the menu's own actions, hence the two requirements: for an action
    // the menu does not hold, actionGeometry gives an empty rectangle and the click would land
    // elsewhere.
    QMenu* menu = holder.DropDownMenu();
    BOOST_TEST_REQUIRE(menu != nullptr);
    BOOST_TEST_REQUIRE(menu->actions().contains(&entry));
    // popup returns at once, unlike exec, which would block the test until the menu closed. The
    // events processed after it let the menu appear, and those after the click let the chosen
    // item's handlers finish before the caller checks anything.
    menu->popup(QPoint(0, 0));
    QApplication::processEvents();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(&entry).center());
    QApplication::processEvents();
}

// A group button stands for several kinds and carries the one chosen last. A row gives the kind it
// starts with and one entry of its menu, with the modes and the caption expected before and after
// the choice.
struct Group_Choice_Row {
    const char* group;
    const char* first_kind; // the kind a click on the group means at first
    int first_mode;
    const char* chosen; // a kind of the group's menu
    int chosen_mode;
    const char16_t* chosen_caption; // the group's caption then (design texts)
};
std::ostream& operator<<(std::ostream& os, const Group_Choice_Row& r) {
    // Both names are printed because two rows share btn_length, which alone would not tell which
    // of them failed.
    return os << r.group << " " << r.chosen;
}
const Group_Choice_Row group_choice_rows[] = {
    {"btn_length", "btn_edge", 8, "btn_point_edge", 21, u"Długość: Punkt prosta"},
    {"btn_length", "btn_edge", 8, "btn_length_planeplane_within_model", 30, u"Długość: Wewnątrz modelu"},
    {"btn_area", "btn_surface", 7, "btn_polygon_area", 22, u"Powierzchnia: Dowolna"},
    {"btn_angle", "btn_angle_plane", 23, "btn_angle_vertex", 27, u"Kąt: Dowolny"},
    {"btn_coordinates", "btn_position", 17, "btn_rotate", 31, u"Obrót"},
};

} // namespace

BOOST_DATA_TEST_CASE(a_group_button_measures_its_kind_and_shows_the_kind_chosen_from_its_menu,
                     bdata::make(group_choice_rows), row) {
    Measure_Window w;
    Bar_Item& group = w.window->item(row.group);
    // The angle row, for example, runs through the modes 23 on the first click, 27 after the menu
    // choice, 0 on the click that releases it and 27 again on the last one. The group does not
    // fall back to its first kind.
    w.click(row.group);
    BOOST_TEST(w.mode() == row.first_mode);
    BOOST_TEST(group.Down());
    BOOST_TEST(w.window->item(row.first_kind).Down());
    choose_from_menu(group, w.window->item(row.chosen));
    BOOST_TEST(w.mode() == row.chosen_mode);
    BOOST_TEST(group.text() == QString::fromUtf16(row.chosen_caption));
    // QIcon has no equality operator, but copies of one icon share a cacheKey. Equal keys show
    // that the group took over the very icon of the chosen item, in the small and in the large
    // size.
    BOOST_TEST(group.icon().cacheKey() == w.window->item(row.chosen).icon().cacheKey());
    BOOST_TEST(group.large_icon().cacheKey() == w.window->item(row.chosen).large_icon().cacheKey());
    // Data is a void pointer holding the address of the chosen item, and the group's own click
    // finds its kind through it. It is compared with the address of the Bar_Item itself, the type
    // that has to be stored.
    BOOST_TEST(group.Data == static_cast<void*>(&w.window->item(row.chosen)));
    // The group's own click now releases the kind, and the next one takes it again.
    w.click(row.group);
    BOOST_TEST(w.mode() == 0);
    BOOST_TEST(!group.Down());
    // The release must not forget the choice: mode 0 with the group up, then the chosen mode
    // again, shows that the stored item is kept while nothing is measured.
    w.click(row.group);
    BOOST_TEST(w.mode() == row.chosen_mode);
    BOOST_TEST(group.Down());
}

BOOST_AUTO_TEST_CASE(the_measure_group_fits_a_1280_pixel_window_with_its_kinds_under_group_buttons) {
    Measure_Window w;
    // The size is set before the window is shown, and the events are processed after it, so the
    // ribbon has decided which groups to fold for 1280 pixels before they are inspected.
    w.window->resize(1280, 800);
    w.window->show();
    QApplication::processEvents();
    Ribbon_Group* measure = w.window->ribbon->find_group(QStringLiteral("bar_measure"));
    BOOST_TEST_REQUIRE(measure != nullptr);
    BOOST_TEST(!measure->collapsed());
    // Seven large buttons: the volume, the four groups, the weight and the counting.
    for (const char* name : {"btn_volume", "btn_length", "btn_area", "btn_angle", "btn_weight",
                             "btn_counting", "btn_coordinates"}) {
        Ribbon_Button* b = measure->button_of(&w.window->item(name));
        // A null button would be dereferenced in the next checks, so a missing one ends the test
        // here with the item's name in the message.
        BOOST_TEST_REQUIRE(b != nullptr, name);
        BOOST_TEST(b->isVisible(), name);
        // The extra parentheses turn the comparison into a plain bool. Boost.Test would otherwise
        // try to print both sides, and a scoped enumeration has no stream operator of its own.
        BOOST_TEST((b->size_kind() == Ribbon_Button::Size::large), name);
        BOOST_TEST(!w.window->item(name).icon().isNull(), name);
    }
    // Every kind is reached through a menu and has a picture of its own.
    std::set<qint64> pictures;
    // Two kinds sharing one icon would have the same cacheKey, and the set would end up smaller
    // than the number of rows.
    for (const Kind_Row& k : kind_rows) {
        Bar_Item& b = w.window->item(k.button);
        BOOST_TEST(!b.icon().isNull(), k.button);
        pictures.insert(b.icon().cacheKey());
    }
    BOOST_TEST(pictures.size() == std::size(kind_rows));
    // One folded group is tolerated at this width, and the measure group was already required
    // above to be unfolded. A ribbon without one of the named groups simply does not count it.
    int collapsed = 0;
    for (const char* bar : {"bar_measure", "bar_options", "bar_value", "bar_offset"})
        if (Ribbon_Group* g = w.window->ribbon->find_group(QString::fromLatin1(bar)); g && g->collapsed())
            ++collapsed;
    BOOST_TEST(collapsed <= 1);
    // Saving a picture fails when its directory does not exist. mkpath creates the missing levels
    // and succeeds when they are already there, so it can be called before each save.
    QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
    BOOST_TEST(
        w.window->ribbon->grab().save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/measure_tab_1280.png")));
    choose_from_menu(w.window->item("btn_length"), w.window->item("btn_distance"));
    BOOST_TEST(
        w.window->ribbon->grab().save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/measure_tab_distance.png")));
}

namespace {

// The kinds of the coordinates group that bring in the centre's and the project's groups.
struct Typed_Kind_Row {
    const char* button;
    int mode;
};
std::ostream& operator<<(std::ostream& os, const Typed_Kind_Row& r) {
    return os << r.button;
}
const Typed_Kind_Row typed_kind_rows[] = {{"btn_position", 17}, {"btn_rotate", 31}};

// The first control a shown group shows (its one button when folded, else a button or an edit
// of the read-out), or null.
QWidget* first_shown_control(Ribbon_Group& group) {
    // A folded group shows a single button in place of its contents, so that button is what the
    // user can reach and what the visibility check has to look at.
    if (group.collapsed()) return group.collapsed_button();
    for (QWidget* w : group.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isVisible() &&
            (dynamic_cast<Ribbon_Button*>(w) != nullptr || w->findChild<QLineEdit*>() != nullptr ||
             qobject_cast<QLineEdit*>(w) != nullptr))
            return w;
    // Reached when no direct child is both visible and a button, an edit or a holder of an edit.
    // The caller requires a control, so a group that shows nothing usable fails the test.
    return nullptr;
}

} // namespace

// Chosen while the tab shows, in a 1280-pixel window, a position or a turn's centre brings in the
// centre's and the project's groups beside the others (folding groups of buttons from the right,
// as sizing the window does, and keeping the read-out open) with no value group, and no group lies
// behind the scroll arrow; a length chosen next gives the tab back as it was.
BOOST_DATA_TEST_CASE(the_groups_a_typed_kind_brings_in_sit_in_a_1280_pixel_tab_beside_the_others,
                     bdata::make(typed_kind_rows), row) {
    Measure_Window w;
    w.window->resize(1280, 800);
    w.window->show();
    QApplication::processEvents();
    Ribbon& ribbon = *w.window->ribbon;
    Ribbon_Tab_Page& page = *ribbon.tab(QStringLiteral("tab_measure"));
    auto group = [&](const char* name) { return ribbon.find_group(QString::fromLatin1(name)); };
    // Run once with the groups brought in and once after they have left. Being unhidden is not
    // enough: a group may run past the page's edge or lie under a scroll arrow, so the geometry
    // and the widget found at the control's centre are tested too.
    const auto all_in_sight = [&] {
        BOOST_TEST(!page.scroll_right_button().isVisible());
        BOOST_TEST(!page.scroll_left_button().isVisible());
        for (Ribbon_Group* g : page.groups()) {
            // isHidden tells whether the group itself was hidden, whatever the state of its
            // parents. Groups left out for the current kind take no room and are passed over.
            if (g->isHidden()) continue;
            const std::string name = g->objectName().toStdString();
            // The point (width, 0) is the group's right edge, one pixel past its last column, so
            // it may equal the page's width without anything being cut off.
            BOOST_TEST(g->mapTo(&page, QPoint(g->width(), 0)).x() <= page.width(), name);
            QWidget* control = first_shown_control(*g);
            BOOST_TEST_REQUIRE(control != nullptr, name);
            // childAt returns the innermost widget at the point, so a widget lying over the
            // control would be found instead of it. A child of the control, such as the edit
            // inside its holder, is accepted as the control itself.
            QWidget* hit = w.window->childAt(control->mapTo(w.window.get(), control->rect().center()));
            BOOST_TEST((hit == control || control->isAncestorOf(hit)), name);
        }
    };
    choose_from_menu(w.window->item("btn_coordinates"), w.window->item(row.button));
    // The group checks below depend on the kind, so the test stops here if the menu choice did not
    // take effect.
    BOOST_TEST_REQUIRE(w.mode() == row.mode);
    for (const char* shown : {"bar_center", "bar_offset_project", "bar_offset"})
        BOOST_TEST(!group(shown)->isHidden(), shown);
    BOOST_TEST(group("bar_value")->isHidden());
    // The read-out of the three components stays open: a folded group's menu could not show them.
    BOOST_TEST(!group("bar_offset")->collapsed());
    BOOST_TEST(w.window->measure_panel().edit_offset_x->isVisible());
    all_in_sight();
    QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
    BOOST_TEST(ribbon.grab().save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/measure_tab_1280_") +
                                  QString::fromLatin1(row.button) + QStringLiteral(".png")));
    // Choosing a distance (12) must undo the whole rearrangement: the two extra groups go, the
    // value group returns and no more than one group stays folded, as in a window that never
    // measured a position.
    choose_from_menu(w.window->item("btn_length"), w.window->item("btn_distance"));
    BOOST_TEST_REQUIRE(w.mode() == 12);
    BOOST_TEST(group("bar_center")->isHidden());
    BOOST_TEST(group("bar_offset_project")->isHidden());
    BOOST_TEST(!group("bar_value")->isHidden());
    all_in_sight();
    int collapsed = 0;
    // Only groups in sight are counted, since a group hidden for this kind may still be marked as
    // folded.
    for (Ribbon_Group* g : page.groups())
        if (!g->isHidden() && g->collapsed()) ++collapsed;
    BOOST_TEST(collapsed <= 1);
}

BOOST_AUTO_TEST_CASE(each_kind_comes_back_with_the_unit_system_last_used_with_it) {
    Measure_Window w;
    w.click("btn_weight");
    // The expected run of systems is 1 for the weight, 1 still for the edge on its first use, 2
    // once imperial is chosen there, then 1 back at the weight and 2 back at the edge.
    w.window->item("btn_metric_system_milli").trigger();
    QApplication::processEvents();
    BOOST_TEST(int(main_config->inter_unit) == 1);
    w.click("btn_edge");
    // A kind not measured before keeps the system in use.
    BOOST_TEST(int(main_config->inter_unit) == 1);
    w.window->item("btn_imperial_units").trigger();
    BOOST_TEST(int(main_config->inter_unit) == 2);
    // The flag is cleared by hand while the edge is measured. When it is true again after the
    // return to the weight, it can only have been restored together with the system remembered for
    // that kind.
    main_config->unit_kg = false;
    w.click("btn_weight");
    BOOST_TEST(int(main_config->inter_unit) == 1);
    BOOST_TEST(main_config->unit_kg);
    BOOST_TEST(w.window->item("btn_metric_system_milli").Down());
    w.click("btn_edge");
    BOOST_TEST(int(main_config->inter_unit) == 2);
    BOOST_TEST(w.window->item("btn_imperial_units").Down());
}

namespace {

// A kind measured in degrees or in pieces: while it is measured only the metric system is offered;
// cancelled, the unit menu offers every system again unless the kind keeps its angle unit.
struct Metric_Only_Row {
    // The flag beside the button tells whether the other systems are offered again once measuring
    // is cancelled.
    const char* button;
    bool offered_after_cancel;
};
std::ostream& operator<<(std::ostream& os, const Metric_Only_Row& r) {
    return os << r.button;
}
const Metric_Only_Row metric_only_rows[] = {
    {"btn_angle_two_planes", true}, {"btn_angle_axis_plane", true}, {"btn_counting", true},
    {"btn_angle_plane", false},     {"btn_angle_edge", false},      {"btn_angle_vertex", false},
};

} // namespace

BOOST_DATA_TEST_CASE(the_unit_menu_offers_only_metric_while_an_angle_is_measured,
                     bdata::make(metric_only_rows), row) {
    Measure_Window w;
    // Imperial is chosen under a length first, so that the fall to 0, the metric system, is a real
    // change brought about by the kind and not the value the settings started with.
    w.click("btn_edge");
    w.window->item("btn_imperial_units").trigger();
    QApplication::processEvents();
    BOOST_TEST_REQUIRE(int(main_config->inter_unit) == 2);
    w.click(row.button);
    BOOST_TEST(int(main_config->inter_unit) == 0);
    // These are items, not widgets: their isVisible is a property of the action and does not
    // depend on the window being shown. Hidden items drop out of the unit menu, so no other system
    // can be picked for degrees or pieces.
    for (const char* name : {"btn_metric_system_milli", "btn_imperial_units", "btn_us_customary_units"})
        BOOST_TEST(!w.window->item(name).isVisible(), name << " hidden while measuring");
    w.click("btn_cancel_measure");
    // Here both outcomes are tested by one comparison. After the angle between two planes the
    // three items are back, after the angle of one plane they stay hidden although the mode is 0.
    BOOST_TEST_REQUIRE(w.mode() == 0);
    for (const char* name : {"btn_metric_system_milli", "btn_imperial_units", "btn_us_customary_units"})
        BOOST_TEST(w.window->item(name).isVisible() == row.offered_after_cancel, name);
    if (row.offered_after_cancel) {
        // Chosen again from the menu, the system holds while nothing is measured.
        w.window->item("btn_imperial_units").trigger();
        QApplication::processEvents();
        BOOST_TEST(int(main_config->inter_unit) == 2);
    }
}

BOOST_AUTO_TEST_CASE(the_plugin_record_holds_the_shown_weight_and_its_units) {
    Measure_Window w;
    Box_Product cube{{0, 0, 0}, {2, 1, 1}};
    // Set before the weight is chosen so that it is read out in tonnes. The 2 m³ of the box at
    // 7860 kg/m³ weigh 15720 kg, and divided by the record's 1000 that is 15.72, or 2 × 7.86.
    main_config->unit_kg = false;
    w.click("btn_weight");
    IfcRenderer& r = w.window->renderer();
    add_measured_product(r.measurement().measured_products, &cube.product);
    r.after_mouse(r);
    const Plugin_Measure_State& p = w.window->plugin_measure();
    // The record carries the plugin's code, not the view's mode: mode 13, the weight, is handed
    // out as 6. Mode 6 is the volume, so the two numbers must not be mixed up.
    BOOST_TEST(p.record.type == 6);
    BOOST_TEST(p.record.value == 2 * 7.86, boost::test_tools::tolerance(1e-9));
    BOOST_TEST(p.record.density == 7860.0);
    BOOST_TEST(p.record.weight_unit_divisor == 1000.0, boost::test_tools::tolerance(1e-9));
    // The first version of the record wraps the same data with the display units added, so a
    // change to the value or the divisor has to reach both.
    BOOST_TEST(p.record_v1.record.value == p.record.value);
    BOOST_TEST(p.record_v1.record.weight_unit_divisor == p.record.weight_unit_divisor);
    BOOST_TEST(int(p.record_v1.display_units) == 0);
    // The element values run parallel to the measured products, one for each. The size is required
    // because the next line reads the first element.
    BOOST_TEST_REQUIRE(p.element_values.size() == 1u);
    BOOST_TEST(p.element_values[0] == 2 * 7.86, boost::test_tools::tolerance(1e-9));
    clear_measured_products(r.measurement().measured_products);
}

BOOST_AUTO_TEST_CASE(measure_type_codes_follow_the_plugin_interface) {
    const std::pair<int, int> codes[] = {{6, 0},   {7, 1},   {8, 2},   {9, 12}, {13, 6}, {16, 7},
                                         {18, 13}, {22, 16}, {28, 20}, {24, 0}, {31, 0}, {0, 0}};
    // The mapping cannot be reversed: code 0 stands for the volume (6), for modes 24 and 31 and
    // for no measuring at all. A plugin that needs to tell these apart cannot do it from the code.
    for (auto [mode, code] : codes)
        BOOST_TEST(measure_type_code(mode) == code, "mode " << mode);
}

BOOST_AUTO_TEST_CASE(products_without_volume_are_asked_about_once_and_shown_alone_on_yes) {
    Measure_Window w;
    Box_Product cube{{0, 0, 0}, {1, 1, 1}};
    // A single triangle has a surface but encloses nothing, so the product counts as one without a
    // volume. Next to the cube of 1 m³ it adds 0, and the read-out marks the sum as 1.000 with a
    // star.
    Ifc_Product flat;
    flat.solids.push_back(std::make_unique<OpenGL::Solid>());
    flat.solids.back()->add_triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    w.click("btn_volume");
    IfcRenderer& r = w.window->renderer();
    add_measured_product(r.measurement().measured_products, &cube.product);
    add_measured_product(r.measurement().measured_products, &flat);
    // Without a pending question only the star tells.
    r.after_mouse(r);
    BOOST_TEST(w.window->measure_panel().edit_measure->text() == QStringLiteral("1.000*"));
    // Counts the recorded calls with number 51, the question this test is about. The services only
    // record and answer by themselves, so no dialog waits for a user.
    auto asked = [&w] {
        int n = 0;
        for (const Ui_Call& c : w.ui.calls())
            if (c.number == 51) ++n;
        return n;
    };
    BOOST_TEST(asked() == 0);
    // The question is asked only while this flag is set, and asking resets it. The count therefore
    // goes from 0 to 1 here and stays at 1 in the second round, although the same two products are
    // measured again.
    w.window->zero_volume_question_pending = true;
    r.after_mouse(r);
    // The silent answer is yes: measuring stops and the measurement is cleared.
    BOOST_TEST(asked() == 1);
    BOOST_TEST(!w.window->zero_volume_question_pending);
    BOOST_TEST(w.mode() == 0);
    BOOST_TEST(r.measurement().measured_products.empty());
    // The yes has ended measuring and emptied the list, so the kind is switched on and both
    // products are added once more to repeat the situation.
    w.click("btn_volume");
    add_measured_product(r.measurement().measured_products, &cube.product);
    add_measured_product(r.measurement().measured_products, &flat);
    r.after_mouse(r);
    BOOST_TEST(asked() == 1);
    clear_measured_products(r.measurement().measured_products);
}

BOOST_AUTO_TEST_CASE(the_snap_button_shows_in_the_point_kinds_and_switches_snapping) {
    Measure_Window w;
    // Snapping only makes sense where points are taken: the item is hidden for the volume and
    // appears, already switched on, for the point kind.
    Bar_Item& snap = w.window->item("btn_snap_to_corner");
    w.click("btn_volume");
    BOOST_TEST(!snap.isVisible());
    w.click("btn_point");
    BOOST_TEST(snap.isVisible());
    BOOST_TEST(snap.isEnabled());
    BOOST_TEST(snap.Down());
    Ribbon_Group* options = w.window->ribbon->find_group(QStringLiteral("bar_options"));
    Ribbon_Button* button = options->button_of(&snap);
    BOOST_TEST_REQUIRE(button != nullptr);
    // The window has to be shown for the button to be clickable with the mouse. The tab is made
    // active again afterwards, so that its page is the one in front when the click arrives.
    w.window->show();
    QApplication::processEvents();
    w.window->ribbon->set_active_tab(QStringLiteral("tab_measure"));
    QApplication::processEvents();
    // The press goes to the button directly because the fixture's click() looks in the measure
    // group only and would have triggered the item without touching this button.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, button->height() / 2));
    QApplication::processEvents();
    BOOST_TEST(!snap.Down());
    // The stored flag has the opposite sense of the button: snapping_off is true while the button
    // is up.
    BOOST_TEST(w.window->renderer().measurement().snapping_off);
    // Point to plane: no snapping choice once the point is taken.
    w.click("btn_point_plane");
    BOOST_TEST(snap.isEnabled());
    // An empty segment stands for a point already taken. As no click was made, update_controls has
    // to be called by hand for the item to notice it, and the segment is removed again at the end.
    w.window->renderer().measurement().segments.segments.emplace_back();
    w.window->update_controls();
    BOOST_TEST(!snap.isEnabled());
    w.window->renderer().measurement().segments.segments.clear();
}

BOOST_AUTO_TEST_CASE(hide_after_measure_is_stored_and_show_all_of_the_filter_shows_hidden_objects) {
    Measure_Window w;
    // The starting value is read first, so the test holds for either default: one trigger must
    // turn it into its opposite.
    const bool before = main_config->hide_after_measure;
    w.window->item("btn_hide_after_measure").trigger();
    BOOST_TEST(main_config->hide_after_measure == !before);
    Ifc_Tree_Node* shown = nullptr;
    // Walks the nodes in tree order and stops at the first one with a product. Nodes without one,
    // such as pure grouping nodes, are passed over.
    for (Smp_Node* n = w.window->model()->first(); n != nullptr && shown == nullptr; n = n->next())
        if (auto* node = static_cast<Ifc_Tree_Node*>(n); node->get_product() != nullptr) shown = node;
    BOOST_TEST_REQUIRE(shown != nullptr);
    // The object is hidden through its node, without the filter knowing about it. Showing all must
    // bring it back all the same, so it cannot rely on a list of what the filter itself has
    // hidden.
    shown->set_visible(false);
    Bar_Item& filter = w.window->item("btn_filtr");
    choose_from_menu(filter, w.window->item("btn_filtr_all"));
    BOOST_TEST(shown->is_visible());
}

namespace {

// The one wall of the sample, read with its mesh, as the window's model.
struct Wall_Window : Measure_Window {
    // The base constructor has already built a window over the house. This one replaces the model
    // with a tree whose wall has a real mesh, so that faces and volume can be measured from it.
    Wall_Window() {
        auto tree = std::make_unique<Ifc_Tree>();
        wall_file.path =
            UnicodeString::from_utf8(std::string(TESSALINE_SAMPLES_DIR) +
                                     "/buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc");
        // load_model returns 0 on success. A failed requirement leaves the constructor by an
        // exception, and the finished base part is still destroyed, which resets the window and
        // main_config.
        BOOST_TEST_REQUIRE(load_model(*tree, wall_file, Model_Load_Options{}) == 0);
        // The loaded file gets its own node in the tree's file list, in addition to the nodes of
        // its products.
        tree->files.insert(new Ifc_File_Node(wall_file.path));
        for (Smp_Node* n = tree->first(); n != nullptr && wall == nullptr; n = n->next())
            if (auto* node = static_cast<Ifc_Tree_Node*>(n);
                node->get_product() != nullptr && node->get_product()->has_geometry())
                wall = node;
        auto layers = std::make_unique<Lay_Tree>();
        // The groups are built from the complete model tree while both trees are still owned here.
        // After the next line the two pointers are empty and the window owns the trees.
        build_group_trees(tree.get(), layers.get(), false, false);
        window->set_model_tree(std::move(tree), std::move(layers));
        // Checked after the move, which is fine because wall points at a node and not at the
        // tree's owner. The node stays where it is for as long as the window keeps this tree.
        BOOST_TEST_REQUIRE(wall != nullptr);
    }
    Ifc_File wall_file;
    // Borrowed from the tree and never deleted here. It is null until the loop in the constructor
    // finds a node whose product has geometry.
    Ifc_Tree_Node* wall = nullptr;
};

} // namespace

BOOST_AUTO_TEST_CASE(the_selected_wall_is_measured_from_the_selection_and_counted_in_and_out) {
    Wall_Window w;
    IfcRenderer& r = w.window->renderer();
    // The take works on the selection, so the node must be in the renderer's selected_nodes before
    // a menu entry is used. The following requirement makes sure of it, or the volume would be
    // that of nothing.
    w.window->select_object(w.wall, false);
    BOOST_TEST_REQUIRE(r.selected_nodes.count(w.wall) == 1u);
    // 270 mm x 2 m x 5 m.
    choose_from_menu(w.window->item("btn_volume"), w.window->item("btn_volume_from_selection"));
    // The take also starts the kind. Nobody pressed the volume button, yet the mode is 6 and the
    // button is down.
    BOOST_TEST(w.mode() == 6);
    BOOST_TEST(w.window->item("btn_volume").Down());
    BOOST_TEST(r.measurement().measured_products.size() == 1u);
    BOOST_TEST(w.window->measure_panel().edit_measure->text() == QStringLiteral("2.700"));
    // Changing to the counting kind starts afresh with the selected wall, hence 1 piece, not an
    // addition to the volume taken before.
    choose_from_menu(w.window->item("btn_counting"), w.window->item("btn_counting_from_selection"));
    BOOST_TEST(w.mode() == 16);
    BOOST_TEST(w.window->measure_panel().edit_measure->text() == QStringLiteral("1"));
    // With multiple measurement the next take toggles the wall out again.
    r.measurement().multiple = true;
    choose_from_menu(w.window->item("btn_counting"), w.window->item("btn_counting_from_selection"));
    // The wall was in the list already, so taking it a second time removes it and the count goes
    // from 1 to 0 rather than to 2.
    BOOST_TEST(w.window->measure_panel().edit_measure->text() == QStringLiteral("0"));
    r.measurement().multiple = false;
    // The take from the area group measures the total surface (19), not the single face (7) the
    // group's first click would start. In numbers the faces are 0.54, 1.35 and 10 m², together
    // 11.89, and twice that is 23.78.
    choose_from_menu(w.window->item("btn_area"), w.window->item("btn_area_from_selection"));
    BOOST_TEST(w.mode() == 19);
    BOOST_TEST(w.window->item("btn_area").Down());
    // Every face of the box: 2 (0.27 x 2 + 0.27 x 5 + 2 x 5) m².
    BOOST_TEST(w.window->measure_panel().edit_measure->text() == QStringLiteral("23.780"));
    // One undo takes back the whole take.
    w.click("btn_undo_measure");
    // The area take is held face by face in areas, not in measured_products. The faces were added
    // by a single command, so a single undo has to remove them together.
    BOOST_TEST(r.measurement().areas.empty());
}

namespace {

// An edge measurement of one segment from (0, 0, 0) to (3, 4, 0), 5 m long, read out as a click would.
IfcRenderer& measure_edge_of_5_metres(Measure_Window& w) {
    // The kind is switched on before the segment is added, since a change of kind may empty the
    // measurement. The returned renderer belongs to the window of w and is valid only as long as
    // that lives.
    w.click("btn_edge");
    IfcRenderer& r = w.window->renderer();
    // With differences of 3, 4 and 0 the length is √(9 + 16) = 5, while the components stay
    // distinct. That lets the callers tell the value from the offsets and x from y.
    Segment s;
    s.start.position = {0, 0, 0};
    s.end.position = {3, 4, 0};
    r.measurement().segments.segments.push_back(s);
    r.after_mouse(r);
    return r;
}

} // namespace

BOOST_AUTO_TEST_CASE(the_value_shows_in_the_value_group_and_the_components_in_the_offset_group) {
    Measure_Window w;
    w.window->resize(1280, 800);
    w.window->show();
    QApplication::processEvents();
    // The measurement is made after the window is shown, so both the texts and the visibility of
    // the edits are tested in a laid-out ribbon.
    IfcRenderer& r = measure_edge_of_5_metres(w);
    QApplication::processEvents();
    Measure_Results_Panel& panel = w.window->measure_panel();
    Ribbon_Group* value = w.window->ribbon->find_group(QStringLiteral("bar_value"));
    Ribbon_Group* offset = w.window->ribbon->find_group(QStringLiteral("bar_offset"));
    BOOST_TEST(panel.edit_measure->isVisible());
    BOOST_TEST(value->isAncestorOf(panel.edit_measure));
    for (QLineEdit* edit : {panel.edit_offset_x, panel.edit_offset_y, panel.edit_offset_z}) {
        BOOST_TEST(edit->isVisible());
        BOOST_TEST(offset->isAncestorOf(edit));
    }
    // The read-out belongs to the ribbon groups, and the edit must have exactly that place: a copy
    // left in the status bar would satisfy the text checks but not this one.
    BOOST_TEST(!w.window->statusBar()->isAncestorOf(panel.edit_measure));
    BOOST_TEST(panel.edit_measure->text() == QStringLiteral("5.000"));
    BOOST_TEST(panel.edit_offset_x->text() == QStringLiteral("3.000"));
    BOOST_TEST(panel.edit_offset_y->text() == QStringLiteral("4.000"));
    // The edits lie inside their groups, above the captions.
    const QRect in_group = QRect(panel.edit_measure->mapTo(value, QPoint(0, 0)), panel.edit_measure->size());
    // The edit's rectangle was mapped into the group's coordinates above, so it can be compared
    // with the group's own rectangle. An edit pushed partly outside would be cut off although
    // isVisible says true.
    BOOST_TEST(value->rect().contains(in_group));
    QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
    BOOST_TEST(
        w.window->ribbon->grab().save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/measure_tab_value.png")));
    r.measurement().segments.segments.clear();
}

namespace {

struct Unit_System_Row {
    const char* button;
    const char* shown;
};
std::ostream& operator<<(std::ostream& os, const Unit_System_Row& r) {
    return os << r.button;
}
// The number an edit shows, without its thousands separators.
QString digits_of(const QString& text) {
    // Only digits, the point and the minus sign are kept: "5,000.000" becomes "5000.000". The
    // decimal sign therefore has to be a point, as a comma is dropped like a separator.
    QString out;
    for (QChar c : text)
        if (c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('-')) out += c;
    return out;
}
// A measured length of 5 m in each system the unit items choose.
const Unit_System_Row unit_system_rows[] = {
    {"btn_metric_system_milli", "5000.000"},
    {"btn_imperial_units", "16.404"},
    {"btn_us_customary_units", "16.404"},
    {"btn_inches", "196.850"},
};

} // namespace

BOOST_DATA_TEST_CASE(a_unit_system_chosen_while_measuring_shows_the_measured_value_in_it_at_once,
                     bdata::make(unit_system_rows), row) {
    Measure_Window w;
    // The 5 m become 5000.000 in millimetres, 5 / 0.3048 = 16.404 in feet and 5 / 0.0254 = 196.850
    // in inches. Imperial and US customary units give the same number for a length.
    IfcRenderer& r = measure_edge_of_5_metres(w);
    Measure_Results_Panel& panel = w.window->measure_panel();
    BOOST_TEST(panel.edit_measure->text() == QStringLiteral("5.000"));
    // No after_mouse follows this choice, so the unit item itself has to recompute the value that
    // is already measured.
    choose_from_menu(w.window->item("btn_unit_system"), w.window->item(row.button));
    BOOST_TEST(digits_of(panel.edit_measure->text()) == QString::fromLatin1(row.shown));
    // The labels of the view get the value in the same units.
    BOOST_TEST(r.measure_values.value == QString::fromLatin1(row.shown).toDouble(),
               boost::test_tools::tolerance(1e-3));
    // The length kind comes back in the system chosen for it.
    w.click("btn_volume");
    // Metres are chosen under the volume to put another system in use. The item of the row is down
    // again only if the edge kind restores its own system.
    w.window->item("btn_metric_system").trigger();
    w.click("btn_edge");
    BOOST_TEST(w.window->item(row.button).Down());
    r.measurement().segments.segments.clear();
}

namespace {

// A 0.2 m post standing on a site 5,000 km east of the file's origin, with every length written in
// the file's unit (metres or feet): the post's corner stands at (5,000,000, 0, 0) m in the file.
struct Far_Unit_Row {
    // Names the unit for the test's output, gives its length in metres and holds the records that
    // declare it in the file.
    const char* name;
    double metres; // one file unit
    // The records have to define #6, because the unit assignment in the model text refers to that
    // number. The foot needs three more, numbered from #95 to keep clear of the model's own
    // numbers.
    const char* unit_records;
};
std::ostream& operator<<(std::ostream& os, const Far_Unit_Row& r) {
    return os << r.name;
}
const Far_Unit_Row far_unit_rows[] = {
    {"metres", 1.0, "#6=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n"},
    {"feet", 0.3048,
     "#6=IFCCONVERSIONBASEDUNIT(#95,.LENGTHUNIT.,'FOOT',#96);\n#95=IFCDIMENSIONALEXPONENTS(1,0,0,0,0,0,0);\n"
     "#96=IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(0.3048),#97);\n#97=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n"},
};

std::string far_post_model(const Far_Unit_Row& row) {
    std::ostringstream out;
    // Seventeen digits carry a double through text unchanged. With the stream's default of six,
    // 5,000,000 m in feet would be written as 1.64042e+07 instead of 16404199.475, about 0.16 m
    // away from the corner the test looks for.
    out.precision(17);
    // Converts metres into the file's unit, so both rows describe the same post: 0.2 m is written
    // as 0.2 in the metre file and as about 0.656 in the foot file.
    const auto length = [&row](double metres) { return metres / row.metres; };
    // A rectangle profile is centred on its placement, so a 0.2 m square placed at (0.1, 0.1) runs
    // from 0 to 0.2 and has a corner exactly at the site's origin. The post's placement #26 is
    // relative to the site's #12, which brings in the 5,000 km.
    out << "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('','',(''),(''),'','','');\n"
           "FILE_SCHEMA(('IFC4'));\nENDSEC;\nDATA;\n"
           "#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCDIRECTION((0.,0.,1.));\n#3=IFCDIRECTION((1.,0.,0.));\n"
           "#4=IFCAXIS2PLACEMENT3D(#1,#2,#3);\n#5=IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,1.E-05,#4,$);"
           "\n"
        << row.unit_records
        << "#7=IFCUNITASSIGNMENT((#6));\n#8=IFCPROJECT('0ctDU20000G00000000001',$,'Far',$,$,$,$,(#5),#7);\n"
        << "#10=IFCCARTESIANPOINT((" << length(5e6) << ",0.,0.));\n#11=IFCAXIS2PLACEMENT3D(#10,#2,#3);\n"
        << "#12=IFCLOCALPLACEMENT($,#11);\n"
           "#13=IFCSITE('0ctDU20000G00000000002',$,'Site',$,$,#12,$,$,.ELEMENT.,$,$,$,$,$);\n"
           "#14=IFCRELAGGREGATES('0ctDU20000G00000000003',$,$,$,#8,(#13));\n"
        << "#20=IFCCARTESIANPOINT((" << length(0.1) << ',' << length(0.1) << "));\n"
        << "#21=IFCAXIS2PLACEMENT2D(#20,$);\n#22=IFCRECTANGLEPROFILEDEF(.AREA.,$,#21," << length(0.2) << ','
        << length(0.2) << ");\n#23=IFCEXTRUDEDAREASOLID(#22,#4,#2," << length(0.7) << ");\n"
        << "#24=IFCSHAPEREPRESENTATION(#5,'Body','SweptSolid',(#23));\n#25=IFCPRODUCTDEFINITIONSHAPE($,$,(#"
           "24));\n"
           "#26=IFCLOCALPLACEMENT(#12,#4);\n"
           "#27=IFCBUILDINGELEMENTPROXY('0ctDU20000G00000000027',$,'Post',$,$,#26,#25,$,$);\n"
           "#28=IFCRELCONTAINEDINSPATIALSTRUCTURE('0ctDU20000G00000000028',$,$,$,(#27),#13);\n"
           "ENDSEC;\nEND-ISO-10303-21;\n";
    return out.str();
}

} // namespace

// A far model opened from its file (it is built around its products, the offset taken off every
// coordinate): a position taken at the post's corner is read out in the file's coordinates, in
// metres whatever the file's unit, as after a regeneration.
BOOST_DATA_TEST_CASE(a_position_on_a_far_site_reads_out_in_the_files_coordinates, bdata::make(far_unit_rows),
                     row) {
    Measure_Window w;
    // The process number in the name keeps test runs that go on side by side from overwriting each
    // other's file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tessaline_far_post_" + std::to_string(getpid()) + ".ifc");
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file, so the text is complete on the disk when open_file reads it.
    std::ofstream(path, std::ios::binary) << far_post_model(row);
    // The result is kept and required only after the file is removed, so a failed load leaves
    // nothing behind in the temporary directory.
    const bool opened = w.window->open_file(path.wstring());
    std::filesystem::remove(path);
    BOOST_TEST_REQUIRE(opened);
    IfcRenderer& r = w.window->renderer();
    Ifc_Product* post = nullptr;
    // A product may have no name, so the pointer is tested before it is converted and compared.
    for (Ifc_Product* p : r.drawable_products())
        if (p->get_name() != nullptr && UnicodeString(p->get_name()).to_utf8() == "Post") post = p;
    BOOST_TEST_REQUIRE(post != nullptr);
    OpenGL::Vector3d lo, hi;
    // The box is in the coordinates the model was built in, not in those of the file. The corner
    // has to be near 0 there, otherwise no offset was taken off and the read-out below would prove
    // nothing about adding it back.
    post->get_bounding_box(lo, hi);
    // Built around the post: its corner lies near the model's origin.
    BOOST_TEST_REQUIRE(lo.length() < 1.0);
    w.click("btn_position");
    BOOST_TEST_REQUIRE(w.mode() == 17);
    Segment s;
    // A position is a single point, written here as a segment whose two ends coincide.
    s.start.position = s.end.position = lo;
    r.measurement().segments.segments.push_back(s);
    r.after_mouse(r);
    Measure_Results_Panel& panel = w.window->measure_panel();
    // The built corner lies near 0 in x, and the read-out adds the offset back to reach 5,000,000
    // m. The foot row must give the same digits, because the unit of the file may not show in the
    // result. The raw text is printed on a failure, since digits_of hides its separators.
    BOOST_TEST(digits_of(panel.edit_offset_x->text()) == QStringLiteral("5000000.000"),
               panel.edit_offset_x->text().toStdString());
    BOOST_TEST(digits_of(panel.edit_offset_y->text()) == QStringLiteral("0.000"),
               panel.edit_offset_y->text().toStdString());
    BOOST_TEST(digits_of(panel.edit_offset_z->text()) == QStringLiteral("0.000"),
               panel.edit_offset_z->text().toStdString());
    r.measurement().segments.segments.clear();
}

// The take-off menus of the weight and counting buttons, and the multiple-measurement options.
BOOST_AUTO_TEST_SUITE(takeoff_menus)

namespace {

// The menu of the item open on the screen, as the arrow of its ribbon button opens it.
QMenu& open_menu(Bar_Item& holder) {
    // Leaves the menu open, unlike choose_from_menu, so that the edits inside can be inspected and
    // typed into. The caller closes it with close_menus.
    QMenu* menu = holder.DropDownMenu();
    BOOST_TEST_REQUIRE(menu != nullptr);
    menu->popup(QPoint(0, 0));
    QApplication::processEvents();
    return *menu;
}

void close_menus() {
    // Popups nest, as a submenu does in its menu. activePopupWidget gives the one on top, and the
    // loop closes them one after another until it returns null.
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    QApplication::processEvents();
}

// Selects the edit's text and types as a user does.
void type_into(QWidget* edit, const QString& text) {
    // Selecting the old text first makes the typed keys replace it instead of extending it. Of the
    // two casts only the one matching the edit's type gives a pointer, and the other does nothing.
    edit->setFocus();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(edit)) spin->selectAll();
    if (auto* line = qobject_cast<QLineEdit*>(edit)) line->selectAll();
    // The keys arrive one by one, so a listener may see 4 and 49 on the way to 490. The tests
    // check only the state after the last key.
    QTest::keyClicks(edit, text);
    QApplication::processEvents();
}

QDoubleSpinBox* density_edit(Tfrm_ifc_view& w, const char* name) {
    // The density edits live inside the drop-down menu of the weight item, not in the window's own
    // layout, so they are looked up there by object name.
    auto* edit = w.item("btn_weight").DropDownMenu()->findChild<QDoubleSpinBox*>(QString::fromLatin1(name));
    BOOST_TEST_REQUIRE(edit != nullptr, name);
    return edit;
}

// Runs parallel to default_densities below: the same index means the same material, so an entry
// added to or moved in one array has to be added or moved in the other.
const char* const density_edits[] = {"edit_get_stal",      "edit_get_beton",  "edit_get_zelbet",
                                     "edit_get_aluminium", "edit_get_timber", "edit_get_user_material"};
// In kg/m³, the unit the settings store whatever system is displayed. Tests multiply by
// display_unit_factor to get the number an edit should show.
const double default_densities[] = {7860, 2200, 2500, 2750, 600, 1};

} // namespace

BOOST_AUTO_TEST_CASE(a_steel_density_typed_in_pounds_per_cubic_foot_is_stored_in_kilograms_per_cubic_metre) {
    Measure_Window w;
    // Set before the menu is opened, because the edits and their captions are expected in the
    // system in use at that moment: 7860 kg/m³ appear as about 490.7 lb/ft³.
    main_config->inter_unit = UTIN_UK;
    QMenu& menu = open_menu(w.window->item("btn_weight"));
    QDoubleSpinBox* steel = density_edit(*w.window, "edit_get_stal");
    BOOST_TEST(steel->isVisible());
    // The edits show the densities in the display system, captioned with its unit.
    BOOST_TEST(steel->value() == 7860 * 0.062427960841, boost::test_tools::tolerance(1e-3));
    auto* caption = menu.findChild<QLabel*>(QStringLiteral("edit_get_stal_caption"));
    BOOST_TEST_REQUIRE(caption != nullptr);
    BOOST_TEST(caption->text().endsWith(QLatin1Char('[') + to_qstring(unit_symbol_of_system(5, UTIN_UK)) +
                                        QLatin1Char(']')));
    w.click("btn_edge");
    // The edge kind is active when the typing starts, so mode 13 afterwards comes from the typing.
    // 490 / 0.062427960841 gives about 7849.05 kg/m³, which is what is stored.
    type_into(steel, QStringLiteral("490"));
    BOOST_TEST(main_config->stal_density == 490 / 0.062427960841, boost::test_tools::tolerance(1e-9));
    BOOST_TEST(main_config->stal_density == 7849.1, boost::test_tools::tolerance(1e-4));
    // density is the value the weight is computed with, apart from the six stored for the
    // materials. A steel density that is typed must reach both, or the weight would go on with the
    // old one.
    BOOST_TEST(main_config->density == main_config->stal_density);
    // Typing made the weight the measurement and kept the system.
    BOOST_TEST(w.mode() == 13);
    BOOST_TEST(w.window->item("btn_weight").Down());
    BOOST_TEST(w.window->item("btn_stal").Down());
    BOOST_TEST(int(main_config->inter_unit) == int(UTIN_UK));
    close_menus();
}

BOOST_AUTO_TEST_CASE(a_weight_measured_after_choosing_concrete_weighs_the_volume_at_its_density) {
    Measure_Window w;
    // Kilograms, with the millimetres they pair with.
    main_config->inter_unit = UTIN_SI_MILLI;
    main_config->unit_kg = true;
    Box_Product cube{{0, 0, 0}, {2, 1, 1}};
    // The menu entry starts the weight kind and makes concrete the material in one step. At 2200
    // kg/m³ the 2 m³ of the box weigh 4400 kg, and no divisor applies since kilograms are set.
    choose_from_menu(w.window->item("btn_weight"), w.window->item("btn_beton"));
    BOOST_TEST(w.mode() == 13);
    BOOST_TEST(w.window->item("btn_beton").Down());
    BOOST_TEST(!w.window->item("btn_stal").Down());
    BOOST_TEST(main_config->density == main_config->beton_density);
    // The caption depends on whether a translation is loaded: the loaded text wins, and without
    // one the built-in Polish caption is expected. The test thus holds in both states of the
    // global texts.
    BOOST_TEST(w.window->item("btn_weight").text() == (program_texts.contains("takeof.concrete")
                                                           ? to_qstring(program_texts.get("takeof.concrete"))
                                                           : QString::fromUtf8("Ciężar: Beton")));
    IfcRenderer& r = w.window->renderer();
    add_measured_product(r.measurement().measured_products, &cube.product);
    r.after_mouse(r);
    BOOST_TEST(r.measure_values.value == 2 * 2200.0, boost::test_tools::tolerance(1e-9));
    BOOST_TEST(w.window->plugin_measure().record.value == 2 * 2200.0, boost::test_tools::tolerance(1e-9));
    // Another material weighs the same measurement again at once.
    choose_from_menu(w.window->item("btn_weight"), w.window->item("btn_timber"));
    // after_mouse is not called again, so choosing the material has to weigh the product already
    // in the list by itself.
    BOOST_TEST(r.measure_values.value == 2 * main_config->timber_density, boost::test_tools::tolerance(1e-9));
    clear_measured_products(r.measurement().measured_products);
}

namespace {

// A row gives the system before the choice, the weight unit chosen and the system expected after
// it. The name describes the rule and is what a failure prints.
struct Weight_Unit_Row {
    const char* name;
    CFG_SI_UK_US_UNIT_type system;
    const char* button;
    bool kilograms;
    CFG_SI_UK_US_UNIT_type system_after;
};
std::ostream& operator<<(std::ostream& os, const Weight_Unit_Row& r) {
    return os << r.name;
}
const Weight_Unit_Row weight_unit_rows[] = {
    {"kilograms go with millimetres", UTIN_SI, "btn_unit_kg", true, UTIN_SI_MILLI},
    {"tonnes go with metres", UTIN_SI_MILLI, "btn_unit_t", false, UTIN_SI},
    {"kilograms keep the imperial system", UTIN_UK, "btn_unit_kg", true, UTIN_UK},
    {"tonnes keep the US system", UTIN_US, "btn_unit_t", false, UTIN_US},
};

} // namespace

BOOST_DATA_TEST_CASE(the_weight_unit_pairs_with_the_metric_systems_and_leaves_the_others,
                     bdata::make(weight_unit_rows), row) {
    Measure_Window w;
    main_config->inter_unit = row.system;
    // The flag starts as the opposite of the expected result, so the choice has to change it in
    // each row.
    main_config->unit_kg = !row.kilograms;
    choose_from_menu(w.window->item("btn_weight"), w.window->item(row.button));
    BOOST_TEST(main_config->unit_kg == row.kilograms);
    BOOST_TEST(int(main_config->inter_unit) == int(row.system_after));
    BOOST_TEST(w.mode() == 13);
    // The two unit items exclude each other, so exactly one of them is down after the choice.
    BOOST_TEST(w.window->item("btn_unit_kg").Down() == row.kilograms);
    BOOST_TEST(w.window->item("btn_unit_t").Down() == !row.kilograms);
    // The weight comes back with the system of this choice after another kind.
    w.click("btn_volume");
    // Leaving for the volume and returning shows that the pairing was stored for the weight kind:
    // after kilograms chosen in metres it comes back in millimetres, after tonnes chosen in
    // imperial it stays imperial.
    w.click("btn_weight");
    BOOST_TEST(int(main_config->inter_unit) == int(row.system_after));
    BOOST_TEST(main_config->unit_kg == row.kilograms);
}

BOOST_DATA_TEST_CASE(defaults_put_back_steel_kilograms_and_the_densities_shown_in_display_units,
                     bdata::make({UTIN_SI, UTIN_UK, UTIN_IN}), system) {
    Measure_Window w;
    main_config->inter_unit = system;
    main_config->unit_kg = false;
    // These values are deliberately not the defaults, and timber is made the material in use. The
    // edge kind chosen before the reset then shows that the reset also brings back the weight kind
    // itself.
    main_config->beton_density = 1234;
    main_config->timber_density = 1;
    choose_from_menu(w.window->item("btn_weight"), w.window->item("btn_timber"));
    w.click("btn_edge");
    choose_from_menu(w.window->item("btn_weight"), w.window->item("btn_set_default"));
    BOOST_TEST(w.mode() == 13);
    BOOST_TEST(w.window->item("btn_stal").Down());
    BOOST_TEST(!w.window->item("btn_timber").Down());
    BOOST_TEST(w.window->item("btn_unit_kg").Down());
    BOOST_TEST(!w.window->item("btn_unit_t").Down());
    BOOST_TEST(main_config->unit_kg);
    BOOST_TEST(main_config->stal_density == 7860.0);
    BOOST_TEST(main_config->density == 7860.0);
    BOOST_TEST(main_config->beton_density == 2200.0);
    BOOST_TEST(main_config->timber_density == 600.0);
    // Kilograms took the metric system to millimetres; the others stay.
    const int shown_system = system == UTIN_SI ? UTIN_SI_MILLI : system;
    // The three rows expect millimetres for metres, and imperial and inches unchanged, the same
    // pairing that choosing kilograms by hand follows.
    BOOST_TEST(int(main_config->inter_unit) == shown_system);
    QMenu& menu = open_menu(w.window->item("btn_weight"));
    for (std::size_t i = 0; i < std::size(density_edits); ++i) {
        QDoubleSpinBox* edit = density_edit(*w.window, density_edits[i]);
        // Concrete in the imperial row is 2200 × 0.0624 ≈ 137.3. An edit rounds to its decimals,
        // so with two of them a difference of up to 0.01 is accepted.
        const double shown = default_densities[i] * display_unit_factor(quantity_density, shown_system);
        // Within the last decimal the edit shows.
        BOOST_TEST(std::abs(edit->value() - shown) <= std::pow(10.0, -edit->decimals()), density_edits[i]);
        // Small densities are the hard case: the user material is 1 kg/m³, about 0.062 in pounds
        // per cubic foot, and an edit with too few decimals would show it as 0.
        BOOST_TEST(edit->value() > 0, density_edits[i]);
    }
    if (system == UTIN_UK) {
        QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
        BOOST_TEST(menu.grab().save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/weight_menu_defaults.png")));
        // The six density edits one under another, their left edges in one line.
        const int left = density_edit(*w.window, density_edits[0])->mapTo(&menu, QPoint(0, 0)).x();
        // Starts at -1 so that the first edit passes even at height 0. Each further edit must then
        // lie strictly below the one before it.
        int previous_top = -1;
        for (const char* name : density_edits) {
            const QPoint at = density_edit(*w.window, name)->mapTo(&menu, QPoint(0, 0));
            BOOST_TEST(at.x() == left, name);
            BOOST_TEST(at.y() > previous_top, name);
            previous_top = at.y();
        }
    }
    close_menus();
}

BOOST_AUTO_TEST_CASE(the_weight_menu_shows_translated_materials_above_their_aligned_density_edits) {
    // The texts are loaded into a global before the window is built, so the window comes up
    // translated. The inner block destroys the window before the texts are cleared, and later
    // tests find the built-in captions again.
    BOOST_TEST_REQUIRE(load_screenshot_texts(QStringLiteral(TESSALINE_LANG_DIR), QStringLiteral("Polski")));
    {
        Measure_Window w;
        main_config->inter_unit = UTIN_SI_MILLI;
        QMenu& menu = open_menu(w.window->item("btn_weight"));
        BOOST_TEST(w.window->item("btn_stal").text() == QString::fromUtf8("Stal"));
        BOOST_TEST(w.window->item("btn_set_default").text() == QString::fromUtf8("Domyślne"));
        auto* caption = menu.findChild<QLabel*>(QStringLiteral("edit_get_beton_caption"));
        BOOST_TEST_REQUIRE(caption != nullptr);
        BOOST_TEST(caption->text().startsWith(QString::fromUtf8("Gęstość[")));
        // Caption and edit side by side, the caption wholly shown.
        QDoubleSpinBox* edit = density_edit(*w.window, "edit_get_beton");
        // A label narrower than its size hint would cut its text off. The next check puts the
        // caption's right edge no further than the edit's left edge, so that the two cannot
        // overlap.
        BOOST_TEST(caption->width() >= caption->sizeHint().width());
        BOOST_TEST(caption->mapTo(&menu, QPoint(caption->width(), 0)).x() <=
                   edit->mapTo(&menu, QPoint(0, 0)).x());
        BOOST_TEST(edit->value() == 2200.0);
        QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
        BOOST_TEST(menu.grab().save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/weight_menu_Polski.png")));
        close_menus();
    }
    program_texts.clear();
}

BOOST_AUTO_TEST_CASE(typing_a_user_counting_unit_chooses_it_and_reopening_its_menu_chooses_nothing) {
    Measure_Window w;
    QMenu& menu = open_menu(w.window->item("btn_counting"));
    Bar_Item& user = w.window->item("btn_user_unit");
    // The hidden counting units show in their menu while it is open.
    for (const char* name : {"btn_unit_szt", "btn_unit_kpl", "btn_unit_zest", "btn_user_unit"})
        BOOST_TEST(!menu.actionGeometry(&w.window->item(name)).isEmpty(), name);
    BOOST_TEST_REQUIRE(user.menu() != nullptr);
    QMenu& user_menu = *user.menu();
    // The user unit has a menu of its own inside the counting menu. The pointer is moved onto the
    // entry before the press, as a user's would be, so that the menu treats it as the current one.
    QTest::mouseMove(&menu, menu.actionGeometry(&user).center());
    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(&user).center());
    // A submenu may open with a delay, so its appearance is awaited for up to two seconds instead
    // of being assumed after one round of events.
    BOOST_TEST_REQUIRE(QTest::qWaitFor([&user_menu] { return user_menu.isVisible(); }, 2000));
    auto* edit = user_menu.findChild<QLineEdit*>(QStringLiteral("edit_user_unit"));
    BOOST_TEST_REQUIRE(edit != nullptr);
    type_into(edit, QStringLiteral("box"));
    // Type 3 is the user's own unit, and type 1, used further down, is the one chosen by
    // btn_unit_kpl. The typed text is stored apart from the type.
    BOOST_TEST(int(main_config->counting_unit_type) == 3);
    BOOST_TEST(main_config->counting_user_unit.to_utf8() == "box");
    BOOST_TEST(user.Down());
    BOOST_TEST(!w.window->item("btn_unit_szt").Down());
    BOOST_TEST(w.mode() == 16);
    // The unit shows on the unit button of the measurement.
    BOOST_TEST(w.window->item("btn_unit_system").text() == QStringLiteral("[box]"));
    close_menus();
    // The counting units are shown only for as long as their menu is open, so closing it has to
    // hide them again.
    BOOST_TEST(!w.window->item("btn_unit_szt").isVisible());
    choose_from_menu(w.window->item("btn_counting"), w.window->item("btn_unit_kpl"));
    BOOST_TEST(int(main_config->counting_unit_type) == 1);
    BOOST_TEST(w.window->item("btn_unit_kpl").Down());
    BOOST_TEST(!user.Down());
    {
        // A text left in the edit that was never taken.
        const QSignalBlocker quiet(edit);
        // The signals are blocked so that this text does not count as typing and choose the user
        // unit. The braces end the blocking before the menu is opened again.
        edit->setText(QStringLiteral("something else"));
    }
    // Opening the user unit's menu shows the stored text and leaves the unit chosen.
    user_menu.popup(QPoint(0, 0));
    QApplication::processEvents();
    // Refilling the edit changes its text too, and must not be taken for typing: that would turn
    // the type from 1 back to 3 merely because the user looked into the menu.
    BOOST_TEST(edit->text() == QStringLiteral("box"));
    BOOST_TEST(int(main_config->counting_unit_type) == 1);
    BOOST_TEST(main_config->counting_user_unit.to_utf8() == "box");
    close_menus();
}

BOOST_AUTO_TEST_CASE(the_options_button_shows_and_switches_the_option_chosen_from_its_menu) {
    Measure_Window w;
    Bar_Item& options = w.window->item("btn_multiple_options");
    Bar_Item& multiple = w.window->item("btn_multiple_measure");
    Bar_Item& keep = w.window->item("btn_keep_measure");
    // One measurement object serves throughout, so the reference stays good across the changes of
    // kind and shows which flags the items have really set.
    Measurement& m = w.window->renderer().measurement();
    w.click("btn_volume");
    choose_from_menu(options, keep);
    BOOST_TEST(keep.Down());
    BOOST_TEST(m.keep);
    BOOST_TEST(!m.multiple);
    BOOST_TEST(options.Down());
    BOOST_TEST(options.text() == keep.text());
    // The options button's own click switches the option it shows.
    w.click("btn_multiple_options");
    BOOST_TEST(!keep.Down());
    BOOST_TEST(!m.keep);
    BOOST_TEST(!options.Down());
    // Switched off, the button still carries the caption of the option it would switch on next.
    // The following click relies on it and turns keeping on again.
    BOOST_TEST(options.text() == keep.text());
    w.click("btn_multiple_options");
    BOOST_TEST(keep.Down());
    BOOST_TEST(m.keep);
    // The two options exclude each other.
    choose_from_menu(options, multiple);
    BOOST_TEST(multiple.Down());
    BOOST_TEST(m.multiple);
    // Choosing one option has to clear both the item and the flag of the other. A flag left behind
    // would go on acting with no button showing it.
    BOOST_TEST(!keep.Down());
    BOOST_TEST(!m.keep);
    BOOST_TEST(options.text() == multiple.text());
    // Counting allows no kept measurements: keeping is dropped, multiple measurement stays.
    choose_from_menu(options, keep);
    // Keeping was chosen just before, so the change of kind has to drop it. The options button
    // then falls back to multiple measurement and stays usable, because that option is still
    // allowed.
    w.click("btn_counting");
    BOOST_TEST(!keep.isEnabled());
    BOOST_TEST(!m.keep);
    BOOST_TEST(options.text() == multiple.text());
    BOOST_TEST(options.isEnabled());
    // Point to line allows neither.
    w.click("btn_point_edge");
    BOOST_TEST(!options.isEnabled());
    BOOST_TEST(!options.Down());
}

namespace {

// What the three offset edits mean for a kind: the captions above them, or null where they keep
// those of a length, and whether the user may type into them.
struct Offset_Caption_Row {
    const char* button;
    const char* axes[3]; // null: the captions of the lengths
    bool typed;
};
std::ostream& operator<<(std::ostream& os, const Offset_Caption_Row& r) {
    return os << r.button;
}
// Areas are projected onto the planes XY, YZ and XZ, and a position or a turn's centre has plain
// coordinates. The blanks belong to the captions, as the texts are compared exactly.
const Offset_Caption_Row offset_caption_rows[] = {
    {"btn_surface", {" XY ", " YZ ", " XZ "}, false}, {"btn_polygon_area", {" XY ", " YZ ", " XZ "}, false},
    {"btn_edge", {nullptr, nullptr, nullptr}, false}, {"btn_point", {nullptr, nullptr, nullptr}, false},
    {"btn_position", {" X ", " Y ", " Z "}, true},    {"btn_rotate", {" X ", " Y ", " Z "}, true},
};

} // namespace

BOOST_DATA_TEST_CASE(the_offset_edits_are_captioned_and_typed_into_by_the_measurement_kind,
                     bdata::make(offset_caption_rows), row) {
    Measure_Window w;
    Measure_Results_Panel& panel = w.window->measure_panel();
    Ribbon_Group* offset = w.window->ribbon->find_group(QStringLiteral("bar_offset"));
    // The lengths' captions, as the window starts with.
    w.click("btn_edge");
    const QString length_group = offset->caption();
    // The axis captions are the entries 1 to 3, so entry i + 1 belongs to axis i. The texts are
    // read from the window instead of being written here, which keeps the test independent of the
    // language.
    const QString length_axes[3] = {panel.captions[1]->text(), panel.captions[2]->text(),
                                    panel.captions[3]->text()};
    BOOST_TEST(panel.edit_offset_x->isReadOnly());
    w.click(row.button);
    for (int i = 0; i < 3; ++i)
        BOOST_TEST(panel.captions[i + 1]->text() ==
                   (row.axes[i] != nullptr ? QString::fromLatin1(row.axes[i]) : length_axes[i]));
    // Both sides are true or both false: the group keeps the length caption exactly for the rows
    // without captions of their own.
    BOOST_TEST((offset->caption() == length_group) == (row.axes[0] == nullptr));
    for (QLineEdit* edit : {panel.edit_offset_x, panel.edit_offset_y, panel.edit_offset_z}) {
        BOOST_TEST(edit->isReadOnly() == !row.typed);
        // The grey text marks an edit that cannot be typed into, so colour and read-only state
        // have to change together.
        BOOST_TEST((edit->palette().color(QPalette::Text) == QColor(0x80, 0x80, 0x80)) == !row.typed);
    }
    // Back to a length: the length captions, read only.
    w.click("btn_edge");
    // The return must put back what the row's kind changed. For the rows that changed nothing this
    // is only a repeated press, and the captions have to stay as they are.
    BOOST_TEST(panel.captions[1]->text() == length_axes[0]);
    BOOST_TEST(offset->caption() == length_group);
    BOOST_TEST(panel.edit_offset_x->isReadOnly());
}

BOOST_AUTO_TEST_SUITE_END()

namespace {

// SampleHouse4 drawn in the shown window, measured by clicks into the view.
struct Drawn_House {
    // Follows the order of Measure_Window, settings before window and window before sample, but
    // the house is read and drawn with its meshes, so clicks can hit real faces. The frame at the
    // end lets the first picture be finished.
    Drawn_House() : scope(ui) {
        const char* argv[] = {"Tessaline"};
        set_program_arguments(1, argv);
        settings = std::make_unique<Ifc_Config>(UnicodeString());
        main_config = settings.get();
        window = std::make_unique<Tfrm_ifc_view>();
        show_drawn_sample(*window, file, "xBimTeam-XbimEssentials/SampleHouse4.ifc");
        frame();
    }
    ~Drawn_House() {
        // As in Measure_Window, the window goes while main_config still points at its settings.
        window.reset();
        main_config = nullptr;
    }
    IfcRenderer& r() { return window->renderer(); }
    void frame() {
        // update only asks for a repaint, and the event loop carries it out. The short wait and
        // the second round leave time for work that the first round has queued, so the next check
        // sees the finished state.
        window->view->update();
        QApplication::processEvents();
        QTest::qWait(50);
        QApplication::processEvents();
    }
    // The point of the product's face towards the viewer at fractions of its width and height.
    OpenGL::Vector3d on_front(Ifc_Product& p, double along, double up) {
        OpenGL::Vector3d lo, hi;
        BOOST_TEST_REQUIRE(p.get_mesh_bounds(lo, hi));
        return {lo.x + along * (hi.x - lo.x), lo.y, lo.z + up * (hi.z - lo.z)};
    }
    void click_view(const OpenGL::Vector3d& point) {
        // The model point is turned into a pixel with the renderer's current view, so it must be
        // computed for each click. The frame after it lets the measurement reach the read-out.
        click_view_apart(window->view, view_pixel_of(r(), point));
        frame();
    }
    QString value() const { return window->measure_panel().edit_measure->text(); }
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope;
    std::unique_ptr<Ifc_Config> settings;
    std::unique_ptr<Tfrm_ifc_view> window;
    Ifc_File file;
};

} // namespace

// The suite needs a real drawing surface. Where the precondition does not hold, its tests are
// skipped instead of failing.
BOOST_AUTO_TEST_SUITE(measure_window_gl, *boost::unit_test::precondition(On_X_Server()))

namespace {

// The two rows click the same faces and differ in how many are held: the slope of one face needs
// only the last one, the angle between two faces needs both.
struct Face_Angle_Row {
    const char* button;
    std::uint8_t mode;
    // The read-out and the number of faces held after the slab's top, then after the gable wall.
    const char* after_slab;
    std::size_t slab_faces;
    const char* after_wall;
    std::size_t wall_faces;
};

std::ostream& operator<<(std::ostream& out, const Face_Angle_Row& row) {
    return out << row.button;
}

// The slope of one face shows at once; the angle between two faces waits for the second and shows
// 0 until then.
const Face_Angle_Row face_angle_rows[] = {
    {"btn_angle_plane", 23, "0.000", 1, "90.000", 1},
    {"btn_angle_two_planes", 24, "0.000", 1, "90.000", 2},
};

} // namespace

BOOST_DATA_TEST_CASE(the_slab_top_then_a_wall_clicked_in_the_view_give_their_angles,
                     bdata::make(face_angle_rows), row) {
    Drawn_House h;
    click_ribbon_item(*h.window, row.button);
    QApplication::processEvents();
    BOOST_TEST_REQUIRE(h.window->view_link().interaction_mode() == row.mode);
    // The foundation slab lies lowest; the gable wall is the thin one furthest along x.
    Ifc_Product *slab = nullptr, *wall = nullptr;
    // The bounds are kept beside the products because the points to click are computed from them
    // after the loop.
    OpenGL::Vector3d slab_lo{0, 0, 0}, slab_hi{0, 0, 0}, wall_lo{0, 0, 0}, wall_hi{0, 0, 0};
    for (Ifc_Product* p : h.r().drawable_products()) {
        OpenGL::Vector3d lo, hi;
        // Products without a mesh have no bounds to compare and cannot be clicked, so they take no
        // part in the search.
        if (!p->get_mesh_bounds(lo, hi)) continue;
        // The commas make one statement of the three assignments, so the slab and its bounds
        // change together. The comparison is strict, so of two equally low products the first is
        // kept.
        if (slab == nullptr || lo.z < slab_lo.z) slab = p, slab_lo = lo, slab_hi = hi;
        // Thin means less than 0.5 m along x, and a length of more than 5 m along y keeps out
        // posts and other small parts. Among those left, the one with the largest x wins.
        if (hi.x - lo.x < 0.5 && hi.y - lo.y > 5 && (wall == nullptr || hi.x > wall_hi.x))
            wall = p, wall_lo = lo, wall_hi = hi;
    }
    BOOST_TEST_REQUIRE(slab != nullptr);
    BOOST_TEST_REQUIRE(wall != nullptr);
    const Measurement& m = h.r().measurement();
    // The slab's top beside the wall, towards the viewer.
    h.click_view({wall_hi.x - 1.5, slab_hi.y - 0.3, slab_hi.z});
    BOOST_TEST(m.areas.size() == row.slab_faces);
    // The slab's top is level, so its slope is 0.000. The other row shows the same text for a
    // different reason: it has one face and still waits for the second.
    BOOST_TEST(h.value() == QString::fromLatin1(row.after_slab));
    // The wall's outer face, below the roof.
    h.click_view(
        {wall_hi.x, wall_lo.y + 0.75 * (wall_hi.y - wall_lo.y), wall_lo.z + 0.4 * (wall_hi.z - wall_lo.z)});
    // The wall is upright, so both rows reach 90.000. With mode 23 the wall replaces the slab and
    // one face is held, with mode 24 it joins the slab and there are two.
    BOOST_TEST(m.areas.size() == row.wall_faces);
    BOOST_TEST(h.value() == QString::fromLatin1(row.after_wall));
    // The mode goes into the file name, so the pictures of the two rows do not overwrite each
    // other.
    QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
    BOOST_TEST(
        h.window->grab().save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/face_angle_%1.png").arg(row.mode)));
}

BOOST_AUTO_TEST_SUITE_END()
