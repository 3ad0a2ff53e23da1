// The property grid's Edit, Add Set, Add Property and Delete, used with the mouse in the
// running program: they show only where a loaded plug-in answers property edits, and a click
// hands that plug-in the request records. The colour button's drop-down chooses the colour
// source the view draws by.
#include "program_start.h"

#include "../app/program_support.h"
#include "app/Ifc_view_3d.h"
#include "app/program_main.h"
#include "controls/Kv_tree_grid.h"
#include "model/product/ifc_tree_node.h"
#include "platform/forms/ribbon/bar_item.h"
#include "plugins/Ifc_plugin.h"
#include "plugins/plugin_interface.h"
#include "render/ifc_renderer.h"
#include "trees/ifc_tree.h"

#include "step/generated/ifc_entity_types.h"

#include <boost/test/unit_test.hpp>

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <cmath>
#include <string>
#include <vector>

namespace {

// What the test plug-in kept of the last request (see test_plugin.c).
struct Edit_Record {
    // The tests compare the plug-in's own copy of this text, test_edit_global_id, and do not
    // follow the pointer. The same goes for set_name and entity_name below.
    const char16_t* global_id;
    // 1 when the clicked row is a set, 0 when it is a single property or quantity.
    std::uint8_t is_set;
    const char16_t* set_name;
    // Delete arrives as 3 and Edit as 0.
    std::int32_t action;
    const char* entity_name;
    // The object whose properties the grid shows, here the wall, not the clicked row.
    std::uint64_t id;
    // The clicked row's node itself, so the tests compare addresses.
    void* node;
    void* second_node;
};
// Plugin_Side reads the plug-in's exported record through this struct, so field order and types
// must follow plugin::Property_Edit by hand. The check sees a change of size, but not two fields
// of equal size changing places.
static_assert(sizeof(Edit_Record) == sizeof(plugin::Property_Edit));

// Reads the variables the loaded plug-in exports, by symbol name. The values are read in place, so
// each call after a click sees what that click left. It keeps only a reference, so the plug-in
// must stay loaded while this is used.
struct Plugin_Side {
    explicit Plugin_Side(const plugin::Plugin& p) : plugin(p) {}
    // T must be the type the plug-in gives the variable, since the cast from the bare address
    // checks nothing. A missing symbol ends the test case before the address is used.
    template <typename T> T& get(const char* name) const {
        void* s = library_symbol(plugin.module, name);
        BOOST_TEST_REQUIRE(s != nullptr);
        return *static_cast<T*>(s);
    }
    // A running total: Delete makes it 1 and Edit makes it 2. A count that stays at 2 shows that
    // later clicks sent nothing.
    int requests() const { return get<int>("test_property_changes"); }
    const Edit_Record& edit() const { return get<Edit_Record>("test_edit"); }
    const plugin::Property_Value_Input& value() const { return get<plugin::Property_Value_Input>("test_value"); }
    std::string text16(const char* name) const {
        // The exported variable is a zero-terminated array, not a pointer: its symbol address is
        // already that of the first character, and taking the address of the reference gives it
        // back.
        return UnicodeString(&get<const char16_t>(name)).to_utf8();
    }
    std::string text8(const char* name) const { return &get<const char>(name); }
    const plugin::Plugin& plugin;
};

// Walks the nodes in tree order and returns the first match, or null when there is none. Nodes
// without a global id must be passed over before the comparison, because a string view cannot be
// built from a null pointer.
Ifc_Tree_Node* node_with_id(Ifc_Tree& model, const char16_t* global_id) {
    for (Smp_Node* n = model.first(); n != nullptr; n = n->next())
        if (auto* node = static_cast<Ifc_Tree_Node*>(n);
            node->get_global_id() != nullptr && std::u16string_view(node->get_global_id()) == global_id)
            return node;
    return nullptr;
}

// The grid row showing the node, its parents opened first.
int row_of(KV_tree_grid& g, Smp_Node* node) {
    // Opening parents shifts the rows below them, so a row number holds only until the next call.
    // The tests therefore ask for it anew before each right click. The call also leaves the node
    // selected.
    g.select_node(node, true, false);
    return g.getRow();
}

// A right click on the row as a user makes it; the names of the menu's items then shown.
std::vector<std::string> right_click(Tfrm_ifc_view& w, KV_tree_grid& g, int row) {
    // The cell's centre is in viewport coordinates, which is why the events go to the viewport and
    // not to the grid.
    const QPoint at = g.CellRect(1, row).center();
    QTest::mouseClick(g.viewport(), Qt::RightButton, {}, at);
    // A simulated click need not bring the context menu event that a window system would add. It
    // is sent by hand only if the click has not already opened the menu.
    if (!w.popup_grid->isVisible()) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, g.viewport()->mapToGlobal(at));
        QApplication::sendEvent(g.viewport(), &event);
    }
    // Object names do not change with the program's language, as captions would. A menu that did
    // not open gives an empty list, so an expected list of btn_copy alone also proves that the
    // menu came up.
    std::vector<std::string> shown;
    if (w.popup_grid->isVisible())
        for (const QAction* a : w.popup_grid->actions())
            if (a->isVisible()) shown.push_back(a->objectName().toStdString());
    return shown;
}

// The menu must already be open, as right_click leaves it, because the click lands at the item's
// place in the menu. A name the menu lacks fails the test.
void click_item(QMenu& menu, const char* name) {
    for (QAction* a : menu.actions())
        if (a->objectName() == QLatin1String(name)) {
            QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(a).center());
            return;
        }
    BOOST_FAIL("no item " << name);
}

void save(QWidget& widget, const char* file) {
    QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
    widget.grab().save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/") + QLatin1String(file));
}

using Names = std::vector<std::string>;
const std::string sample = std::string(TESSALINE_SAMPLES_DIR) + "/opensourceBIM-TestFiles/compare_by_name_rev_1.ifc";

// Opens the sample and shows the properties of its first wall; the wall's node.
Ifc_Tree_Node* show_wall(Tfrm_ifc_view& w) {
    BOOST_TEST_REQUIRE(w.open_file(std::wstring(sample.begin(), sample.end())));
    Ifc_Tree_Node* wall = node_with_id(*w.model(), u"3y2gYcLLxNIxL6h0iiJZcP");
    BOOST_TEST_REQUIRE(wall != nullptr);
    // The selection is what fills the property grid. Pending events are then run, so that work it
    // queued is done before the root is checked.
    w.select_node(wall, false);
    QApplication::processEvents();
    BOOST_TEST_REQUIRE(w.grid_prop->getRoot() != nullptr);
    return wall;
}

} // namespace

BOOST_AUTO_TEST_SUITE(property_commands)

BOOST_AUTO_TEST_CASE(the_property_grid_commands_hand_a_plugin_the_rows_set_value_unit_and_object) {
    // The order of these locals matters: the constructor empties the plug-ins folder, so the
    // plug-in goes in after it and before start_up. On leaving, run is destroyed first, while the
    // folders still exist.
    Program_Start start;
    install(start.program_plugins, "good_plugin", "edits.so");
    Scoped_Arguments arguments({"-ignore_GPU"});
    Program_Run run(UnicodeString::from_utf8(TESSALINE_LANG_DIR));
    BOOST_TEST_REQUIRE(run.start_up());
    plugin::PluginContainer& container = start.container();
    // The folder was emptied beforehand, so exactly one plug-in can only be the one installed
    // above.
    BOOST_TEST_REQUIRE(container.loaded().size() == 1u);
    // The body waits until run.run() below starts the event loop. The captured locals outlive that
    // call, so capturing by reference holds.
    QTimer::singleShot(0, [&] {
        Tfrm_ifc_view& w = *frm_ifc_view;
        const Plugin_Side plugin(*container.loaded().front());
        BOOST_TEST_REQUIRE(w.popup_grid != nullptr);
        Ifc_Tree_Node* wall = show_wall(w);
        KV_tree_grid& props = *w.grid_prop;

        // The rows: a property set, a quantity with its set, a row of the computed set.
        Ifc_Tree_Node *wall_common = nullptr, *length = nullptr, *computed = nullptr;
        for (Smp_Node* n = props.getRoot(); n != nullptr; n = n->next()) {
            auto* node = static_cast<Ifc_Tree_Node*>(n);
            const std::string name = node->get_name() != nullptr ? UnicodeString(node->get_name()).to_utf8() : "";
            // The computed set is known by the node's own type and the first one is kept. The
            // other two are known by the entity behind the row, which can be null, and there the
            // last match is kept.
            if (node->type_code == IfcKvPropertySet && computed == nullptr) computed = node;
            if (node->entity != nullptr && node->entity->type_code == IfcPropertySet && name == "Pset_WallCommon")
                wall_common = node;
            if (node->entity != nullptr && node->entity->type_code == IfcQuantityLength && name == "Length")
                length = node;
        }
        BOOST_TEST_REQUIRE(wall_common != nullptr);
        BOOST_TEST_REQUIRE(length != nullptr);
        BOOST_TEST_REQUIRE(computed != nullptr);

        // A set row offers all four; Delete hands over the set.
        BOOST_TEST(right_click(w, props, row_of(props, wall_common)) ==
                       (Names{"btn_copy", "btn_edit_property", "btn_add_set", "btn_add_property", "btn_delete_property"}),
                   boost::test_tools::per_element());
        // Taken before the click, while the menu is still open.
        save(*w.popup_grid, "property_commands_menu.png");
        click_item(*w.popup_grid, "btn_delete_property");
        BOOST_TEST(plugin.requests() == 1);
        BOOST_TEST(plugin.edit().action == 3);
        BOOST_TEST(plugin.edit().is_set == 1);
        // The global id is the set's own and differs from the wall's 3y2gYcLLxNIxL6h0iiJZcP, while
        // the id checked below is the wall's.
        BOOST_TEST(plugin.text16("test_edit_global_id") == "3Fzb0qFzscfwwQV0pP1gIF");
        BOOST_TEST(plugin.text16("test_edit_set_name") == "Pset_WallCommon");
        BOOST_TEST(plugin.text16("test_value_name") == "Pset_WallCommon");
        BOOST_TEST(plugin.text8("test_edit_entity") == "IfcPropertySet");
        BOOST_TEST((plugin.edit().node == static_cast<void*>(wall_common)));
        BOOST_TEST((plugin.edit().second_node == nullptr));
        BOOST_TEST(plugin.edit().id == wall->get_object_id());
        // Delete carries no value: type 0, with neither text nor unit.
        BOOST_TEST(plugin.value().value_type == 0);
        BOOST_TEST((plugin.value().text == nullptr));
        BOOST_TEST((plugin.value().unit == nullptr));

        // A property row: no Add Set; Edit hands over the real value, its unit and its set.
        BOOST_TEST(right_click(w, props, row_of(props, length)) ==
                       (Names{"btn_copy", "btn_edit_property", "btn_add_property", "btn_delete_property"}),
                   boost::test_tools::per_element());
        click_item(*w.popup_grid, "btn_edit_property");
        BOOST_TEST(plugin.requests() == 2);
        BOOST_TEST(plugin.edit().action == 0);
        BOOST_TEST(plugin.edit().is_set == 0);
        // Type 1 goes with the number field and leaves text null. The number is the full
        // 6944.6699436, with the unit handed over separately.
        BOOST_TEST(plugin.value().value_type == 1);
        BOOST_TEST(std::abs(plugin.value().number - 6944.6699436) < 1e-6);
        BOOST_TEST((plugin.value().text == nullptr));
        BOOST_TEST(plugin.text16("test_value_name") == "Length");
        BOOST_TEST(plugin.text8("test_value_unit") == "mm");
        BOOST_TEST(plugin.text8("test_edit_entity") == "IfcQuantityLength");
        BOOST_TEST(plugin.text16("test_edit_set_name") == "BaseQuantities");
        BOOST_TEST(!plugin.text16("test_edit_global_id").empty());
        BOOST_TEST((plugin.edit().node == static_cast<void*>(length)));
        if (QGuiApplication::platformName() == QLatin1String("xcb")) save(w, "property_commands_window.png");

        // The computed set, the other grids and the structure grid offer no editing item: Copy alone.
        BOOST_TEST(right_click(w, props, row_of(props, computed)) == Names{"btn_copy"}, boost::test_tools::per_element());
        BOOST_TEST(right_click(w, props, row_of(props, computed->first_child())) == Names{"btn_copy"}, boost::test_tools::per_element());
        // The location sheet must be in front before its grid can take a click.
        w.page_control->setCurrentWidget(w.sheet_location);
        // FixedRows() counts the heading rows, so as an index it is the first row below them.
        BOOST_TEST(right_click(w, *w.grid_location, w.grid_location->FixedRows()) == Names{"btn_copy"}, boost::test_tools::per_element());
        BOOST_TEST(right_click(w, *w.grid, w.grid->FixedRows()) == Names{"btn_copy"}, boost::test_tools::per_element());
        BOOST_TEST(plugin.requests() == 2);
        // Closing the window ends the event loop, so that run.run() returns and the exit code can
        // be checked.
        w.close();
    });
    run.run();
    BOOST_TEST(run.shut_down() == exit_code_ok);
}

// Without a plug-in that answers property edits no editing item shows (Copy alone), also at
// the first right click; the colour chooser's radio items and check drive the renderer's switches.
BOOST_AUTO_TEST_CASE(without_an_editing_plugin_no_item_shows_and_the_colour_chooser_sets_the_switches) {
    // No plug-in is installed here, so the program starts with an empty plug-ins folder.
    Program_Start start;
    Scoped_Arguments arguments({"-ignore_GPU"});
    Program_Run run(UnicodeString::from_utf8(TESSALINE_LANG_DIR));
    BOOST_TEST_REQUIRE(run.start_up());
    QTimer::singleShot(0, [&] {
        Tfrm_ifc_view& w = *frm_ifc_view;
        show_wall(w);
        KV_tree_grid& props = *w.grid_prop;
        BOOST_TEST(right_click(w, props, props.FixedRows()) == Names{"btn_copy"}, boost::test_tools::per_element());

        // The chooser, as the model's colours decide it.
        const Colour_Conflicts sources = w.model()->colour_conflicts;
        BOOST_TEST_MESSAGE("sources " << sources.styled << sources.material << sources.layer);
        Bar_Item& standard = w.item("btn_multi_color_use_standard");
        Bar_Item& sub = w.item("btn_multi_color_choose_subitem");
        Bar_Item& styled = w.item("btn_multi_color_styled_item");
        Bar_Item& material = w.item("btn_multi_color_material");
        Bar_Item& layer = w.item("btn_multi_color_layer_with_style");
        Bar_Item& skip = w.item("btn_multi_color_skip_mapped_item");
        // The standard item and the submenu show as soon as one source exists. With styled colours
        // alone, standard, sub and styled show, while material and layer stay hidden.
        const bool any = sources.styled || sources.material || sources.layer;
        BOOST_TEST(standard.isVisible() == any);
        BOOST_TEST(sub.isVisible() == any);
        BOOST_TEST(styled.isVisible() == sources.styled);
        BOOST_TEST(material.isVisible() == sources.material);
        BOOST_TEST(layer.isVisible() == sources.layer);
        // The pictures carry the state: 3 is a chosen radio item and 2 one not chosen, while the
        // mapped-item check uses 1 for on and 0 for off.
        BOOST_TEST(standard.ImageIndex == 3);
        BOOST_TEST(sub.ImageIndex == 2);
        BOOST_TEST(skip.ImageIndex == 0);
        // The items work whatever this model shows of them (the pictures, then the switches).
        for (Bar_Item* b : {&standard, &sub, &styled, &material, &layer})
            b->setVisible(true);
        // Points into the renderer's live options, so each call of state() reads the current
        // switches.
        const uint8_t* switches = w.renderer().view_options.colours.state_flags;
        // Six pictures, then four switches. Of the switches, index 1 follows material, 2 follows
        // layer and 3 the mapped-item check.
        auto state = [&] {
            return std::vector<int>{standard.ImageIndex, sub.ImageIndex, styled.ImageIndex, material.ImageIndex,
                                    layer.ImageIndex,    skip.ImageIndex, switches[0],      switches[1],
                                    switches[2],         switches[3]};
        };
        using State = std::vector<int>;
        skip.trigger(); // the mapped-item check alone leaves the standard colours chosen
        BOOST_TEST(state() == (State{3, 2, 2, 2, 2, 1, 0, 0, 0, 1}), boost::test_tools::per_element());
        styled.trigger();
        material.trigger();
        // Material replaces styled: its picture goes to 3 and switch 1 to 1, while styled falls
        // back to 2 and 0. The submenu item shows 3 because a choice inside it is active, and
        // standard drops to 2.
        BOOST_TEST(state() == (State{2, 3, 2, 3, 2, 1, 0, 1, 0, 1}), boost::test_tools::per_element());
        material.trigger(); // choosing the chosen one keeps it
        BOOST_TEST(state() == (State{2, 3, 2, 3, 2, 1, 0, 1, 0, 1}), boost::test_tools::per_element());
        BOOST_TEST(w.item("btn_use_colors").Down());
        standard.trigger();
        // Going back to standard clears the source switches but leaves the mapped-item check on.
        BOOST_TEST(state() == (State{3, 2, 2, 2, 2, 1, 0, 0, 0, 1}), boost::test_tools::per_element());
        layer.trigger();
        skip.trigger();
        // The second trigger of the check turns it off again, so only layer's switch 2 stays on.
        BOOST_TEST(state() == (State{2, 3, 2, 2, 3, 0, 0, 0, 1, 0}), boost::test_tools::per_element());
        // A model opened anew starts with the standard colours and every switch off.
        BOOST_TEST_REQUIRE(w.open_file(std::wstring(sample.begin(), sample.end())));
        // Layer was still chosen just before, so these values show that opening resets the choice
        // and not merely that nothing was set.
        BOOST_TEST(state() == (State{3, 2, 2, 2, 2, 0, 0, 0, 0, 0}), boost::test_tools::per_element());
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            QMenu* menu = w.item("btn_use_colors").DropDownMenu();
            BOOST_TEST_REQUIRE(menu != nullptr);
            // Shown again for the pictures, whatever opening the model made of their visibility.
            for (Bar_Item* b : {&standard, &sub})
                b->setVisible(true);
            menu->popup(w.mapToGlobal(QPoint(200, 120)));
            // Gives the popup time to be drawn before it is grabbed.
            QTest::qWait(50);
            sub.menu<QMenu*>()->popup(w.mapToGlobal(QPoint(420, 140)));
            QTest::qWait(50);
            save(*menu, "colour_sources_menu.png");
            save(*sub.menu<QMenu*>(), "colour_sources_submenu.png");
            sub.menu<QMenu*>()->hide();
            menu->hide();
        }
        w.close();
    });
    run.run();
    BOOST_TEST(run.shut_down() == exit_code_ok);
}

BOOST_AUTO_TEST_SUITE_END()
