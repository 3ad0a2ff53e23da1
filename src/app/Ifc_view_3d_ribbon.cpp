// The main window's ribbon: item set-up, texts, the two-state buttons and the
// refresh of what the ribbon shows from the settings.
#include "app/Ifc_view_3d.h"
#include "app/dlg_storage.h"
#include "app/plugin_link.h"

#include <QtWidgets/QMenu> // before the controls: their QPointer<QMenu> members need the class

#include "app/Form_skin.h"
#include "app/ribbon_items.h"
#include "app/view_link.h"
#include "controls/Kv_captionpanel.h"
#include "controls/Kv_custom_button.h"
#include "controls/Kv_tree_grid.h"
#include "core/Localization.h"
#include "core/command_line.h"
#include "core/ifc_config.h"
#include "core/kv_undo_redo.h"
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/radial_menu.h"
#include "platform/forms/ribbon/ribbon.h"
#include "render/ifc_renderer.h"
#include "render/render_context.h"
#include "render/renderer_navigation.h"
#include "step/ifc_type_captions.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTextStream>
#include <QtCore/QVariant>
#include <QtGui/QKeySequence>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTabWidget>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

// Looks a text up by its key and turns it into a QString. It does not ask first whether the key
// exists; callers that can meet a missing key test program_texts.contains, or go through item_text
// or hint_of.
QString text_of(const char* key) {
    return to_qstring(program_texts.get(key));
}

// Numbers that set_up_items writes into Bar_Item::Tag. They repeat from one family of items to the
// next, so a Tag means something only together with its item: 0 belongs to both
// btn_minimap_bottom_left and btn_show_last_revision.
struct Tag_Row {
    const char* item;
    int tag;
};
// The minimap rows carry the same numbers as minimap_size_items and minimap_corner_items further
// down, which are compared with the settings, so a change in one table needs the same change in
// the other.
const Tag_Row item_tags[] = {
    {"btn_structure", 1},
    {"btn_types", 2},
    {"btn_groups", 3},
    {"btn_all_groups", 3},
    {"btn_systems", 4},
    {"btn_zones", 5},
    {"btn_other_groups", 6},
    {"btn_layers", 7},
    {"btn_merge_storey_id", 8},
    {"btn_merge_storey_elevation_up", 8},
    {"btn_merge_storey_elevation_down", 8},
    {"btn_merge_storey_name", 8},
    {"btn_merge_storey_revisions", 8},
    {"btn_merge_storey_none", 1},
    {"btn_classifications", 9},
    {"btn_associations", 10},
    {"btn_all_associations", 10},
    {"btn_documents", 11},
    {"btn_approvals", 12},
    {"btn_minimap_small", 300},
    {"btn_minimap_medium", 400},
    {"btn_minimap_large", 500},
    {"btn_minimap_bottom_left", 0},
    {"btn_minimap_top_left", 1},
    {"btn_minimap_top_right", 2},
    {"btn_minimap_bottom_right", 3},
    {"btn_show_last_revision", 0},
    {"btn_show_only_changed", 1},
};

// The colour scheme and materials-apart items are captions without a command: shown, they were
// buttons that did nothing.
const char* const hidden_items[] = {
    "btn_unit_szt",         "btn_unit_kpl",     "btn_unit_zest",
    "btn_user_unit",        "btn_move",         "btn_move_x",
    "btn_move_y",           "btn_move_z",       "btn_hide_after_measure",
    "btn_move_to_selected", "btn_filtr",        "btn_mode_3d2d_front",
    "btn_mode_3d2d_right",  "btn_color_scheme", "btn_material_type_sep",
};

// Texts of items by key (caption, or hint when the key ends in ".hint").
struct Text_Row {
    // localize goes by the hint flag alone and never looks at the key's ending, so the two must be
    // kept in agreement by hand.
    const char* key;
    const char* item;
    bool hint;
};
// An item may stand in two rows, one for the caption and one for the hint, as btn_grid does.
// localize applies these rows after its pass over the object names, so a text given here wins over
// one found under the item's own name.
const Text_Row item_texts[] = {
    {"btn.classif_standard", "btn_classif_standard", false},
    {"btn.classif_user_def", "btn_classif_user_def", false},
    {"btn_help_center", "btn_help_center", false},
    {"btn_tutorials", "btn_tutorials", false},
    {"btn_contact", "btn_contact", false},
    {"btn_become_developer", "btn_become_developer", false},
    {"btn_advanced_options", "btn_advanced_options", false},
    {"bar_unselected", "btn_unselected", false},
    {"btn_move_mode", "btn_move_mode", false},
    {"btn_stay_on_top", "btn_stay_on_top", false},
    {"grid.collapse_all", "btn_collapse_all", false},
    {"grid.expand_all", "btn_expand_all", false},
    {"btn_expand_storey", "btn_expand_storey", false},
    {"btn_activate_all", "btn_activate_all", false},
    {"btn_select_group", "btn_select_group", false},
    {"btn_color_scheme", "btn_color_scheme", false},
    {"btn_material_type_sep", "btn_material_type_sep", false},
    {"btn_copy", "btn_copy", false},
    {"txt.language", "btn_language", false},
    {"btn_plugins.hint", "btn_plugins", true},
    {"btn_update", "btn_update_menu", false},
    {"btn_grid_options", "btn_grid", false},
    {"btn_grid_options.hint", "btn_grid", true},
    {"btn_grid_none", "btn_grid_none", false},
    {"btn_grid_zero", "btn_grid_zero", false},
    {"btn_grid_min", "btn_grid_min", false},
    {"btn_grid_max", "btn_grid_max", false},
};

// Each name serves twice, as the name of the ribbon group and as the key of its text. Groups whose
// key differs from their name, such as bar_offset with bar_offset_length, are captioned one by one
// in localize.
const char* const translated_bars[] = {
    "bar_mode",   "bar_measure", "bar_camera",     "bar_cutting",  "bar_cutting_planes",
    "bar_storey", "bar_objects", "bar_unselected", "bar_offsets",  "bar_grid",
    "bar_value",  "bar_options", "bar_programs",   "bar_center",   "bar_auto",
    "bar_view",   "bar_file",    "bar_show",       "bar_selected", "bar_plugins",
};

// Two-state buttons and the settings they show.
struct Switch_Row {
    // A row is read in three places: set_up_check_buttons and update_controls show the setting,
    // and bind_commands makes a click flip it, unless the item is one that has a command of its
    // own.
    const char* item;
    bool Ifc_Config::*setting;
};
// The settings are held as pointers to members, so the rows stay valid whatever configuration
// object main_config points to; the value is read at the moment of use with main_config->*setting.
const Switch_Row switch_items[] = {
    {"btn_center_view", &Ifc_Config::center_view},
    {"btn_select_opaque", &Ifc_Config::select_opaque},
    {"btn_show_covered_selection", &Ifc_Config::show_covered_selection},
    {"btn_fill_slice", &Ifc_Config::fill_slice},
    {"btn_draw_cutting_offset", &Ifc_Config::draw_cutting_offset},
    {"btn_hide_after_measure", &Ifc_Config::hide_after_measure},
    {"btn_antialiasing", &Ifc_Config::antialiasing},
    {"btn_keep", &Ifc_Config::keep_down},
    {"btn_edges", &Ifc_Config::edges},
    {"btn_active_selection", &Ifc_Config::active_selection},
    {"btn_stay_on_top", &Ifc_Config::window_stay_on_top},
    {"btn_use_colors", &Ifc_Config::use_colors},
    {"btn_touch_mode", &Ifc_Config::touch_mode},
};

// Groups of buttons of which one is down: the button and the setting's value it stands for.
struct Choice_Row {
    // The rows work in both directions: bind_commands writes the value into the setting on a
    // click, and update_controls compares the setting with the value to find the button that is
    // down.
    const char* item;
    int value;
};
// Value 3 can be chosen only under the -debug switch; set_up_items hides its button otherwise and
// puts a stored 3 back to 0.
const Choice_Row lighting_items[] = {
    {"btn_light_standard", 0}, {"btn_light_texture", 1}, {"btn_light_none", 2}, {"btn_light_back_faces", 3}};
const Choice_Row background_items[] = {
    {"btn_white", 0}, {"btn_blue_white", 1}, {"btn_blue_green", 2}, {"btn_gray", 3}, {"btn_black", 4}};
const Choice_Row detail_items[] = {{"btn_detail_10", 10}, {"btn_detail_100", 100}, {"btn_detail_1_m", 1000}};
// The last two rows name the same button, so it is down for UTIN_US as well as for UTIN_IN. Clicks
// are bound for the first four rows only, or that button would run its command twice.
const Choice_Row unit_items[] = {{"btn_metric_system", UTIN_SI},
                                 {"btn_metric_system_milli", UTIN_SI_MILLI},
                                 {"btn_imperial_units", UTIN_UK},
                                 {"btn_us_customary_units", UTIN_US},
                                 {"btn_us_customary_units", UTIN_IN}};
// The skin enumerators are cast to int so that the skins fit the same row type and the same
// helpers as the plain numeric settings.
const Choice_Row skin_items[] = {{"btn_modern_white", static_cast<int>(SkinType::White2013)},
                                 {"btn_classic_blue", static_cast<int>(SkinType::Blue)},
                                 {"btn_graphite", static_cast<int>(SkinType::Black2010)}};
// The values are those of Ifc_Config::grid, where 0 means no grid. apply_view_settings passes the
// number on as the grid level, so the rows must keep the renderer's numbering.
const Choice_Row grid_items[] = {
    {"btn_grid_none", 0}, {"btn_grid_min", 1}, {"btn_grid_zero", 2}, {"btn_grid_max", 3}};

// Two-state buttons that show their state by a check-box picture (picture 0 off, 1 on), so
// that a button outside a button group can look pressed.
const char* const picture_switch_items[] = {
    "btn_center_view",
    "btn_select_opaque",
    "btn_show_covered_selection",
    "btn_fill_slice",
    "btn_preview_cutting_planes",
    "btn_draw_cutting_offset",
    "btn_undock_window",
    "btn_show_prop",
    "btn_show_last_revision",
    "btn_show_only_changed",
    "btn_selected_color",
    "btn_only_active2",
    "btn_allow_move_x",
    "btn_allow_move_y",
    "btn_allow_move_z",
};

// Commands that need an open model.
const char* const model_commands[] = {
    "btn_zoom_all",        "btn_cut",           "btn_measure_length", "btn_multiple_measure",
    "btn_compare",         "btn_file_list",     "btn_open_revision",  "btn_save_project",
    "btn_save_project_as", "btn_copy",          "btn_select_group",   "btn_offset_project",
    "btn_rotate_project",  "btn_expand_storey", "btn_activate_all"};

// What a command does, from the key "<item>.hint": its tooltip. Empty where the texts hold none.
QString hint_of(const QString& item) {
    // For btn_plugins the key looked up is "btn_plugins.hint". An empty result lets the caller
    // tell "no hint" apart and keep the tooltip it has or use the caption.
    const std::string key = item.toStdString() + ".hint";
    return program_texts.contains(key.c_str()) ? text_of(key.c_str()) : QString();
}

} // namespace

// For keys that the loaded texts may lack: the caption from the design is returned instead, so the
// control still shows something readable.
QString Tfrm_ifc_view::item_text(const char* name, const QString& design_caption) const {
    return program_texts.contains(name) ? text_of(name) : design_caption;
}

namespace {

// The commands of the radial menu, clockwise from the top.
constexpr const char* radial_commands[] = {"btn_zoom_all",      "btn_view_top",       "btn_show_all",
                                           "btn_hide_selected", "btn_selected_alpha", "btn_rest_hide",
                                           "btn_ifc_undo",      "btn_ifc_redo"};

} // namespace

// The order of radial_commands is the order of the actions in the menu. A command that the ribbon
// does not hold is skipped, and those after it then move up by one place.
void Tfrm_ifc_view::set_up_radial_menu() {
    radial_menu = new Radial_Menu(this);
    for (const char* name : radial_commands)
        if (Bar_Item* b = find_item(QString::fromLatin1(name))) radial_menu->addAction(b);
}

// One-time set-up of the items before any state is shown. It has to run before localize, which
// looks up the store item created here, and before set_up_check_buttons, because it resets the
// picture buttons to "off".
void Tfrm_ifc_view::set_up_items() {
    pnl_grid->setProperty("Tag", 0);
    for (const char* name : hidden_items)
        item(name).setVisible(false);
    for (const char* bar : {"bar_auto", "bar_cats"})
        ribbon->find_group(QString::fromLatin1(bar))->hide();
    for (const char* name : {"btn_unit_system", "btn_plugins"})
        item(name).setVisible(true);
    item("btn_light_back_faces").setVisible(has_command_line_switch(u"-debug"));
    // Without the switch the button for value 3 is hidden, so a stored 3 would leave the lighting
    // group with no visible button down. The setting itself is changed, not just what is shown.
    if (!has_command_line_switch(u"-debug") && main_config->lighting_type == 3)
        main_config->lighting_type = 0;
    // The button offers the 64-bit build to users of 64-bit Windows; no such system here.
    item("btn_64bit").setVisible(false);
    ribbon->set_tab_visible(QStringLiteral("tab_debug"), false);
    for (const Tag_Row& row : item_tags)
        if (Bar_Item* found = find_item(QString::fromLatin1(row.item))) found->Tag = row.tag;
    // No plug-in is loaded, so the plug-in tab offers the store.
    auto* store = manager->add(QStringLiteral("btndx_store"), QStringLiteral("Sklep"), true);
    store->set_icons(image_store().glyph("system-software-install", 16),
                     image_store().glyph("system-software-install", 32));
    ribbon->find_group(QStringLiteral("bar_plugins"))->addAction(store);
    ribbon->find_group(QStringLiteral("bar_plugins"))->Glyph = image_store().glyph("application-x-addon", 32);
    ribbon->set_tab_visible(QStringLiteral("tab_plugins"), true);
    // The help menu: a separator before the help centre.
    QMenu* help = item("btn_help2").DropDownMenu();
    help->insertSeparator(&item("btn_help_center"));
    Bar_Item& multiple = item("btn_multiple_measure");
    // The options button takes over the caption and the pictures that btn_multiple_measure has at
    // this moment; it is a copy, so later changes to the one do not reach the other.
    item("btn_multiple_options").setText(multiple.text());
    item("btn_multiple_options").set_icons(multiple.icon(), multiple.large_icon());
    show_cut_step();
    ribbon->set_application_glyph(image_store().glyph("applications-engineering", 32));
    for (const char* name : picture_switch_items)
        if (Bar_Item* found = find_item(QString::fromLatin1(name))) {
            // The picture shows the state: Down stays up, and a click must not press it.
            found->set_down(false);
            // A style that does not stay down, so a click leaves the look of the button to
            // set_check_button.
            found->set_button_style(Bar_Button_Style::bsDefault);
            // Index 0 is what marks the item as a picture button: from here on set_check_button
            // changes its picture instead of its Down state. No icon is set yet; the first call of
            // set_check_button brings it.
            found->ImageIndex = 0;
        }
}

// Gives the two-state buttons their first state from the settings. It relies on set_up_items
// having set ImageIndex, which decides whether a state is shown by picture or by Down.
void Tfrm_ifc_view::set_up_check_buttons() {
    for (const Switch_Row& row : switch_items)
        set_check_button(item(row.item), main_config->*row.setting);
    set_check_button(item("btn_undock_window"), main_config->undock_window);
    set_check_button(item("btn_show_prop"), main_config->show_prop);
    // The plane preview is not read from a setting here, so the button starts off;
    // update_section_items later shows the renderer's own plane_preview option.
    set_check_button(item("btn_preview_cutting_planes"), false);
}

// localize calls this after its pass over the object names, because that pass can give the button
// the plain btn_plugins text even while the folder holds no plug-in file.
void Tfrm_ifc_view::caption_plugins_button() {
    // The button opens the manager once the folder holds a plug-in file, the store before.
    item("btn_plugins").setText(text_of(plugins_->lists_plugin_files() ? "btn_plugins" : "btn_get_plugins"));
}

// Keeps the shortcut visible in each tooltip. A tip "Undo" with the key Ctrl+Z becomes "Undo
// (Ctrl+Z)"; when the key goes, the handler cuts the bracket off again. Items added to the manager
// after this call are not followed.
void Tfrm_ifc_view::show_keys_in_tooltips() {
    for (const Bar_Item* it : manager->items()) {
        Bar_Item* command = const_cast<Bar_Item*>(it);
        // The key follows the tip in brackets, as it is now: keys come and go (Esc, Ctrl+Z) and
        // tips are set again. The part added last is taken off before the new one goes on; the
        // tip set in here comes back through the same signal, which then leaves it alone.
        const auto follow = [command] {
            // The suffix added last is remembered on the item itself. If someone has set a fresh
            // tip meanwhile, the tip no longer ends with that suffix and nothing is cut from it.
            const QString added = command->property("tip_key").toString();
            QString tip = command->toolTip();
            if (!added.isEmpty() && tip.endsWith(added)) tip.chop(added.size());
            const QKeySequence key = command->shortcut();
            const QString suffix =
                key.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(key.toString(QKeySequence::NativeText));
            // This must come before setToolTip. That call emits changed and runs the handler again
            // at once; the inner run has to find the new suffix here, or it would not recognise it
            // in the tip and would append it a second time.
            command->setProperty("tip_key", suffix);
            // The comparison ends the recursion: in the inner run the cut and rebuilt tip equals
            // the one already set, so no further signal is sent.
            if (tip + suffix != command->toolTip()) command->setToolTip(tip + suffix);
        };
        // The item is the sender of the signal, so the captured pointer cannot outlive it, and
        // with the window as context the connection also ends when the window goes.
        connect(command, &QAction::changed, this, follow);
        // Run once by hand, so that keys which are already set appear without waiting for a first
        // change.
        follow();
    }
}

// Puts the texts in from the general to the particular: first every item by its object name, then
// the table item_texts, then the captions that are composed or chosen. Later steps overwrite
// earlier ones, so moving one up can bring back a plainer text.
void Tfrm_ifc_view::localize() {
    for (const Bar_Item* it : manager->items()) {
        Bar_Item* item_ptr = const_cast<Bar_Item*>(it);
        std::string name = item_ptr->objectName().toStdString();
        // Items without a text of their own name keep the caption they have, which is also how
        // names with a different key get through to the table below.
        if (program_texts.contains(name.c_str())) item_ptr->setText(text_of(name.c_str()));
        // A tooltip says what the command does; one that only repeated the caption says nothing.
        if (const QString hint = hint_of(item_ptr->objectName()); !hint.isEmpty()) item_ptr->setToolTip(hint);
    }
    // The structure panel's caption buttons show pictures alone: their hints say what they do.
    const std::pair<KV_custom_button*, const char*> caption_button_hints[] = {
        {btn_menu, "btn_menu.hint"},
        {btn_only_active, "btn_only_active2.hint"},
        {btn_expand, "btn_expand.hint"},
        {btn_close, "btn_close"}};
    // A button that was not created and a key that the texts lack are both passed over, so the
    // remaining hints are still set.
    for (const auto& [button, key] : caption_button_hints)
        if (button != nullptr && program_texts.contains(key)) button->setToolTip(text_of(key));
    for (const Text_Row& row : item_texts) {
        Bar_Item& target = item(row.item);
        if (row.hint)
            target.setToolTip(text_of(row.key));
        else
            target.setText(text_of(row.key));
    }
    // The whole caption is built anew from the text, not added to the present one, so the prefix
    // cannot pile up when this runs again.
    item("btn_user_manual").setText(QStringLiteral("Tessaline - ") + text_of("btn_user_manual"));
    caption_plugins_button();
    item("btndx_store").setText(text_of("btn_store.name"));
    item("btndx_store").setToolTip(text_of("btn_store.description"));
    for (const char* name : {"btn_modern_white", "btn_classic_blue", "btn_graphite"}) {
        // The design caption itself is the key of the skin's name.
        Bar_Item& skin = item(name);
        // The lookup needs the design caption still in place, since this line replaces the key
        // with the name found under it.
        skin.setText(to_qstring(program_texts.get(skin.text().toStdString())));
    }
    for (const char* bar : translated_bars)
        ribbon->find_group(QString::fromLatin1(bar))->set_caption(text_of(bar));
    // The plain caption is kept apart, because the caption the group shows also carries the count
    // of the selection.
    bar_selected_caption = text_of("bar_selected");
    ribbon->find_group(QStringLiteral("bar_offset"))->set_caption(text_of("bar_offset_length"));
    // The group of the project moves is the program's own key: its design caption is Polish.
    ribbon->find_group(QStringLiteral("bar_offset_project"))
        ->set_caption(item_text("bar_offset_project", QStringLiteral("Przesunięcie projektu")));
    ribbon->find_group(QStringLiteral("bar_wprowadz_zmiany"))->set_caption(text_of("txt_compare_label"));
    for (int i = 0; i < ribbon->tab_count(); ++i) {
        const Ribbon::Tab& tab = ribbon->tab_at(i);
        // A tab's name is the key of its caption. Tabs whose name has no text keep the caption
        // they were made with.
        std::string key = tab.name.toStdString();
        if (program_texts.contains(key.c_str())) ribbon->set_tab_caption(tab.name, text_of(key.c_str()));
    }
    ribbon->application_menu().set_pane_header(text_of("txt_last_opened_files"));
    ribbon->set_application_caption(item_text("btn_file", QStringLiteral("Plik")));
    btn_update->set_caption(text_of("btn_update"));
    btn_update_plugins->set_caption(text_of("btn_update"));
    lbl_update->setText(text_of("lbl_update"));
    lbl_update_plugins->setText(text_of("lbl_update_plugins"));
    // The order is that of the pages in page_control, since the texts are assigned by index; a
    // page moved or added there needs the same change here.
    const char* sheet_keys[] = {"txt_properties", "txt_location", "txt_classification", "txt_relations"};
    for (int i = 0; i < 4; ++i)
        page_control->setTabText(i, text_of(sheet_keys[i]));
    static_range->setToolTip(text_of("txt_range_of_selection"));
    static_time->setToolTip(text_of("txt_time_of_drawing_frame"));
    // The minimap's caption along its right edge; the renderer draws none while it is empty.
    renderer().minimap_caption = item_text("minimap.front", QStringLiteral("Przód")).toStdU32String();
    // The step button's own caption is only the name of the step list: it shows the step.
    show_cut_step();
}

// Replaces each caption by the object name and leaves the tooltips alone. It has to follow
// localize, which would overwrite the names with texts; update_unit_captions holds back under
// -item_names for the same reason.
void Tfrm_ifc_view::show_item_names() {
    for (Bar_Item* it : manager->items())
        it->setText(it->objectName());
}

void Tfrm_ifc_view::hide_configured_buttons() {
    QFile file(QCoreApplication::applicationDirPath() + QStringLiteral("/hide_buttons.cfg"));
    // The file is optional: when it cannot be opened, no button is hidden and nothing is reported.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return;
    QTextStream in(&file);
    while (!in.atEnd()) {
        QString name = in.readLine().trimmed();
        // One item name to a line, with spaces around it dropped. Blank lines and names that match
        // no item are ignored, so one list can name items which this ribbon does not have.
        if (Bar_Item* found = name.isEmpty() ? nullptr : find_item(name)) found->setVisible(false);
    }
}

// Shows a state in the way the button was set up for. Indices 0 and 1 are the check-box pair, 2
// and 3 the radio pair, and with any other index the state is Down. The index is the stored state
// that is_check_button_on reads back.
void Tfrm_ifc_view::set_check_button(Bar_Item& button, bool on) {
    if (button.ImageIndex == 0 || button.ImageIndex == 1 || button.ImageIndex == 2 ||
        button.ImageIndex == 3) {
        const bool pair_2_3 = button.ImageIndex >= 2;
        // The pair is kept and only its lower or upper half is chosen: a radio button at 2 that is
        // switched on goes to 3, and a check box at 1 that is switched off goes to 0.
        button.ImageIndex = (pair_2_3 ? 2 : 0) + (on ? 1 : 0);
        const char* picture =
            pair_2_3 ? (on ? "radio-checked" : "radio") : (on ? "checkbox-checked" : "checkbox");
        button.set_icons(image_store().state_picture(picture, 16), image_store().state_picture(picture, 32));
        // Down is left untouched here, since a picture button that was also pressed would show its
        // state twice.
        return;
    }
    button.set_down(on);
}

// The counterpart of set_check_button: odd indices are on, even ones off, and only a button
// without such a picture is asked for Down. Asking a picture button for Down directly would not
// give its state.
bool Tfrm_ifc_view::is_check_button_on(const Bar_Item& button) const {
    switch (button.ImageIndex) {
    case 0:
    case 2:
        return false;
    case 1:
    case 3:
        return true;
    default:
        return button.Down();
    }
}

// Goes through is_check_button_on and set_check_button, so it works alike for picture buttons and
// for those that stay pressed. Only the button changes; no setting is written here.
void Tfrm_ifc_view::toggle_check_button(Bar_Item& button) {
    set_check_button(button, !is_check_button_on(button));
}

void Tfrm_ifc_view::flip_check_button(Bar_Item& button) {
    set_check_button(button, !is_check_button_on(button));
}

// The ribbon must get its skin first, because the steps after it take their colours from
// ribbon->color_scheme(). The window's menu widget must already be set when this runs.
void Tfrm_ifc_view::apply_skin() {
    form_skin().apply(ribbon, static_cast<int>(main_config->skin));
    form_skin().skin_components(*this);
    apply_color_scheme(*menuWidget(), ribbon->color_scheme());
    // The skin can be applied before set_up_radial_menu has made the menu, hence the test.
    if (radial_menu != nullptr) radial_menu->set_scheme(&ribbon->color_scheme());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ribbon->color_scheme().window);
    setPalette(pal);
    apply_skin_texts();
}

// Finds the button that stands for a skin's value and passes it to the common colour scheme
// handler, which works from a button. A value that is in no row does nothing.
void Tfrm_ifc_view::skin_button_click(int skin) {
    for (const Choice_Row& row : skin_items)
        if (row.value == skin) btn_change_color_scheme_click(&item(row.item));
}

// Connects the items to their actions and is meant to run once, as a second run would add a second
// connection and a switch would flip twice per click. The usual path is: write the setting,
// apply_view_settings carries it to the renderer, update_controls shows it on the ribbon.
void Tfrm_ifc_view::bind_commands() {
    for (const Switch_Row& row : switch_items) {
        // These have commands of their own.
        const std::string_view name = row.item;
        if (name == "btn_center_view" || name == "btn_edges" || name == "btn_keep") continue;
        // Items that already have a display command are left to it; connected here as well, one
        // click would flip the setting twice and end where it began.
        if (has_display_command(row.item)) continue;
        // The new state comes from the setting and not from the button, so it does not matter
        // whether the click has changed the button's look; update_controls brings the look in line
        // afterwards.
        connect(&item(row.item), &QAction::triggered, this, [this, setting = row.setting] {
            main_config->*setting = !(main_config->*setting);
            apply_view_settings();
            update_controls();
        });
    }
    auto choices = [this](std::span<const Choice_Row> rows, auto&& apply) {
        // Each connection holds its own copy of the value and of the apply function, because rows
        // and apply are gone by the time a click arrives.
        for (const Choice_Row& row : rows)
            connect(&item(row.item), &QAction::triggered, this, [this, value = row.value, apply] {
                apply(value);
                apply_view_settings();
                update_controls();
            });
    };
    choices(lighting_items, [](int v) { main_config->lighting_type = v; });
    choices(background_items, [](int v) { main_config->back_color = v; });
    choices(detail_items, [](int v) { main_config->max_detail = v; });
    // The fifth row repeats the button of the fourth, so it is left out here; both rows are still
    // used for showing the state in update_controls.
    for (const Choice_Row& row : std::span(unit_items, 4)) {
        Bar_Item* unit = &item(row.item);
        connect(unit, &QAction::triggered, this, [this, unit] { btn_metric_system_click(*unit); });
    }
    choices(grid_items, [](int v) { main_config->grid = v; });
    for (const Choice_Row& row : skin_items)
        connect(&item(row.item), &QAction::triggered, this,
                [this, skin = row.value] { skin_button_click(skin); });
    connect(&item("btn_show_prop"), &QAction::triggered, this, [this] {
        main_config->show_prop = !main_config->show_prop;
        arrange_tree_panel();
    });
    // clicked comes only from the user. When update_controls calls setChecked on this button,
    // clicked is not emitted, so refreshing the ribbon does not fill the grid again.
    connect(btn_only_active, &QAbstractButton::clicked, this, [this](bool on) {
        main_config->show_only_active = on;
        fill_structure_grid();
        update_controls();
    });
    bind_view_commands();
    bind_program_commands();
    // The settings the renderer took at construction are only part of what the ribbon switches.
    apply_view_settings();
}

namespace {

// Items that later commands bring may not be in the ribbon yet: their state is set once
// they are.
void set_enabled(const Tfrm_ifc_view& w, const char* name, bool on) {
    if (Bar_Item* b = w.find_item(QString::fromLatin1(name))) b->setEnabled(on);
}
void set_visible(const Tfrm_ifc_view& w, const char* name, bool on) {
    if (Bar_Item* b = w.find_item(QString::fromLatin1(name))) b->setVisible(on);
}
void set_down(const Tfrm_ifc_view& w, const char* name, bool on) {
    // Sets Down only. Buttons that show their state by a picture have to go through
    // set_check_button instead.
    if (Bar_Item* b = w.find_item(QString::fromLatin1(name))) b->set_down(on);
}
bool is_enabled(const Tfrm_ifc_view& w, const char* name) {
    // An item that is not in the ribbon counts as disabled, so conditions built on this simply
    // leave it out.
    Bar_Item* b = w.find_item(QString::fromLatin1(name));
    return b != nullptr && b->isEnabled();
}
bool one_of(int v, std::initializer_list<int> values) {
    return std::find(values.begin(), values.end(), v) != values.end();
}

// The layout is the value of ViewOptions::flattened_kind for the button. It does not follow the
// number in the item's name: btn_mode_3d2d_0 stands for 5 and btn_mode_3d2d_1 for 0.
struct Layout_Row {
    const char* item;
    int layout;
};
const Layout_Row layout_items[] = {
    {"btn_mode_3d2d_0", 5},     {"btn_mode_3d2d_1", 0},     {"btn_mode_3d2d_2", 1}, {"btn_mode_3d2d_3", 2},
    {"btn_mode_3d2d_front", 3}, {"btn_mode_3d2d_right", 4}, {"btn_mode_3d2d_4", 6}, {"btn_mode_3d2d_5", 7},
};
// Whole degrees: first is compared with the camera's angle_y and second with its angle_z. Any turn
// of the same direction will do, as view_angle_matches brings both sides into 0 to 359.
struct Preset_Row {
    const char* item;
    int first, second;
};
const Preset_Row view_presets[] = {
    {"btn_view_default", 30, -45}, {"btn_view_front", 0, 0},  {"btn_view_left", 0, 90},
    {"btn_view_top", 90, 90},      {"btn_view_back", 0, 180}, {"btn_view_right", 0, 270},
};
const Switch_Row shown_kind_items[] = {
    {"btn_show_grids_1", &Ifc_Config::show_grids},
    {"btn_show_spaces_1", &Ifc_Config::show_spaces},
    {"btn_show_mech_fasteners", &Ifc_Config::show_mech_fasteners},
    {"btn_show_openings", &Ifc_Config::treat_openings_as_normal_objects},
    {"btn_show_documents", &Ifc_Config::show_documents},
    {"btn_show_approvals", &Ifc_Config::show_approvals},
};
// The large size is left out on purpose of the lookup: update_controls marks btn_minimap_large for
// any size other than 300 and 400, so an unusual size still has one button down.
const Choice_Row minimap_size_items[] = {{"btn_minimap_small", 300}, {"btn_minimap_medium", 400}};
const Choice_Row minimap_corner_items[] = {{"btn_minimap_bottom_left", 0},
                                           {"btn_minimap_top_left", 1},
                                           {"btn_minimap_top_right", 2},
                                           {"btn_minimap_bottom_right", 3}};
// The flags are read from the renderer's minimap settings, which apply_view_settings fills from
// the configuration, so these buttons show what the renderer has been given.
struct Minimap_Show_Row {
    const char* item;
    bool Minimap_Settings::*flag;
};
const Minimap_Show_Row minimap_show_items[] = {
    {"btn_minimap_show_proxy", &Minimap_Settings::show_proxy},
    {"btn_minimap_show_beam", &Minimap_Settings::show_beam},
    {"btn_minimap_show_curtain_wall", &Minimap_Settings::show_curtain_wall},
    {"btn_minimap_show_plate", &Minimap_Settings::show_plate},
    {"btn_minimap_show_stair", &Minimap_Settings::show_stair},
};
const char* const model_items[] = {
    "btn_show_all",  "btn_reset",     "btn_select_all",  "btn_clear_all_offsets_storeys",
    "btn_clear_all", "btn_rest_show", "btn_rest_hide",   "btn_keep",
    "btn_move",      "btn_move_x",    "btn_move_y",      "btn_move_z",
    "btn_filtr",     "btn_save_tsf",  "btn_save_as_tsf", "btn_file_list",
    "btn_add_ifc",
};
// These are enabled together, as soon as one file of the model has a revision under it.
const char* const change_items[] = {
    "btn_show_unchanged",    "btn_show_layer",
    "btn_show_deleted",      "btn_show_added",
    "btn_show_changed_old",  "btn_show_changed_new",
    "btn_show_property",     "btn_show_last_revision",
    "btn_show_only_changed", "btn_select_visible_changes",
};
// Several items may name the same tree, and then all of them are down together, as with
// btn_associations and btn_all_associations. btn_structure and btn_groups stand for more than one
// tree and are handled apart.
struct Tree_Down_Row {
    const char* item;
    int tree;
};
const Tree_Down_Row tree_down_items[] = {
    {"btn_types", CTT_TYPES},
    {"btn_layers", CTT_LAYERS},
    {"btn_all_groups", CTT_GROUPS},
    {"btn_systems", CTT_SYSTEMS},
    {"btn_zones", CTT_ZONES},
    {"btn_other_groups", CTT_OTHER},
    {"btn_classifications", CTT_CLASSIFICATIONS},
    {"btn_associations", CTT_ASSOCIATIONS},
    {"btn_all_associations", CTT_ASSOCIATIONS},
    {"btn_documents", CTT_DOCUMENTS},
    {"btn_approvals", CTT_APPROVALS},
};
// The position in this list is the value of storey_merge, so the order must not change: index 0
// merges by id and index 5 means no merging.
const char* const merge_storey_items[] = {
    "btn_merge_storey_id",   "btn_merge_storey_elevation_up", "btn_merge_storey_elevation_down",
    "btn_merge_storey_name", "btn_merge_storey_revisions",    "btn_merge_storey_none"};

} // namespace

// The top nodes of the file tree are the files and the nodes under them their revisions. One file
// with a child is enough; without a model, or with an empty list, the answer is false.
bool Tfrm_ifc_view::has_revisions() const {
    if (!model()) return false;
    for (Smp_Node* f = model()->files.first(); f != nullptr; f = f->next_sibling())
        if (f->first_child() != nullptr) return true;
    return false;
}

bool Tfrm_ifc_view::view_angle_matches(double angle, int preset) {
    // The remainder of a negative number is negative in C++, so a full turn is added before the
    // second remainder: -45 becomes 315, and 360 becomes 0.
    auto degrees = [](long long a) { return static_cast<int>(((a % 360) + 360) % 360); };
    // The fraction of the camera's angle is cut off towards zero before the comparison. An angle
    // of 315.7 becomes 315 and so matches the preset -45, while -44.9 becomes -44, that is 316,
    // and does not.
    return degrees(static_cast<long long>(std::trunc(angle))) == degrees(preset);
}

// Carries the settings over to the renderer, in this direction only. It must run after a setting
// has changed and before update_controls, because part of the ribbon is refreshed from the
// renderer's options and would otherwise show the old state.
void Tfrm_ifc_view::apply_view_settings() {
    IfcRenderer& r = renderer();
    ViewOptions& vo = r.view_options;
    // The plans always show their edges (store_camera); the setting holds for the 3D modes.
    vo.colours.edges = main_config->edges || main_config->view_mode == 1 ? 1 : 0;
    // The model's own colours (styled items, materials, layers) over the category colours.
    vo.colours.state_colours = main_config->use_colors ? 1 : 0;
    vo.fill_slice = main_config->fill_slice ? 1 : 0;
    vo.draw_cutting_offset = main_config->draw_cutting_offset ? 1 : 0;
    vo.openings_as_objects = main_config->treat_openings_as_normal_objects ? 1 : 0;
    vo.pick_skips_transparent = main_config->select_opaque ? 1 : 0;
    vo.selection_lines_through = main_config->show_covered_selection ? 1 : 0;
    vo.show_grid = main_config->grid != 0 ? 1 : 0;
    // The clamp has to come before the narrowing cast: a stored -1 would become 255 in a uint8_t,
    // whereas it now gives level 0.
    vo.grid_level = static_cast<uint8_t>(std::clamp(main_config->grid, 0, 3));
    r.detail_size = main_config->max_detail;
    r.touch_mode = main_config->touch_mode;
    r.fast_fill = main_config->fast_fill;
    r.minimap.visible = main_config->minimap_visible;
    r.minimap.background = main_config->minimap_background;
    r.minimap.size = main_config->minimap_size;
    r.minimap.position = main_config->minimap_position;
    r.minimap.show_proxy = main_config->minimap_show_proxy;
    r.minimap.show_beam = main_config->minimap_show_beam;
    r.minimap.show_curtain_wall = main_config->minimap_show_curtain_wall;
    r.minimap.show_plate = main_config->minimap_show_plate;
    r.minimap.show_stair = main_config->minimap_show_stair;
    // The renderer's flag keeps the minimap out of the plans: it is off in the 3D view only.
    r.minimap_view_mode = main_config->view_mode != 0;
    // The render context may not exist yet. The lighting is then left out, and it takes effect
    // with the first call made once there is a context.
    if (r.render()) r.render()->lighting_mode = main_config->lighting_type;
    // The scheme is set again only when it differs, so changing some other setting does not go
    // through this step.
    if (r.colour_scheme != main_config->back_color) r.set_colour_scheme(main_config->back_color);
    // Follows the assignments above, since it is what puts the filled-in options to use; the
    // redraw after it then shows them.
    r.apply_view_options();
    view_link().redraw();
}

// Brings the whole ribbon in line with the settings, the model and the renderer. The order of the
// steps matters: some correct settings that later ones show, and some read the enabled state that
// earlier ones have set.
void Tfrm_ifc_view::update_controls() {
    // Painting is held back so that the many changes below appear at once. The matching call at
    // the end must be reached, so no early return may be put between the two.
    ribbon->setUpdatesEnabled(false);
    for (const Switch_Row& row : switch_items)
        set_check_button(item(row.item), main_config->*row.setting);
    // Releases every button of a group first and presses the matching one in a second pass. In a
    // single pass btn_us_customary_units, which has two rows, would be pressed by the UTIN_US row
    // and released again by the UTIN_IN row after it.
    auto choose = [this](std::span<const Choice_Row> rows, int value) {
        for (const Choice_Row& row : rows)
            if (Bar_Item* b = find_item(QString::fromLatin1(row.item))) b->set_down(false);
        for (const Choice_Row& row : rows)
            if (row.value == value) set_down(*this, row.item, true);
    };
    choose(lighting_items, main_config->lighting_type);
    update_background_buttons();
    choose(detail_items, main_config->max_detail);
    choose(skin_items, static_cast<int>(main_config->skin));
    choose(grid_items, main_config->grid);
    choose(minimap_size_items, main_config->minimap_size);
    // Negates both rows of the table above it, so exactly one size counts as chosen: 500 lights
    // the large button, and so would 450.
    set_down(*this, "btn_minimap_large",
             main_config->minimap_size != 300 && main_config->minimap_size != 400);
    choose(minimap_corner_items, main_config->minimap_position);
    const bool has_model = model() != nullptr;
    for (const char* name : model_commands)
        item(name).setEnabled(has_model);
    // A comparison shows the versions of the selected object: nothing to show without one.
    item("btn_compare").setEnabled(has_model && !renderer().selected_nodes.empty());
    update_view_items();
    update_section_items();
    update_measure_items();
    // Has to come after update_measure_items, which can switch inter_unit to UTIN_SI for kinds
    // that are metric only; shown earlier, the button of the former system would stay down.
    choose(unit_items, main_config->inter_unit);
    update_object_items();
    // The commands on the selection, and the count in their group's caption, follow it from the
    // start, not only from its first change.
    update_selection_buttons();
    // Reads which commands are enabled at this point, so it belongs after the steps that enable
    // the measurement and selection commands.
    update_escape_shortcuts();
    update_undo_buttons();
    item("btn_update_menu").setVisible(update_available);
    page_control->setVisible(main_config->show_prop);
    // The docked panel is shown only when a tree is chosen and the panel has not been moved to its
    // own window.
    pnl_grid->setVisible(main_config->tree != CTT_NONE && !main_config->undock_window);
    btn_only_active->setChecked(main_config->show_only_active);
    ribbon->set_tab_visible(QStringLiteral("tab_debug"), false);
    // The minimap's range, the unit systems and the navigation items.
    update_navigation_items();
    // The display, coordinate origin and schedule items.
    update_display_items();
    // Last: the model offsets read what the measurement items above have just decided.
    update_section_controls();
    ribbon->setUpdatesEnabled(true);
}

void Tfrm_ifc_view::update_view_items() {
    const IfcRenderer& r = renderer();
    const ViewOptions& vo = r.view_options;
    const int mode = main_config->view_mode;
    // A stored list of planes does not count by itself; cutting must also be switched on. While
    // both hold, the plan mode is not offered.
    const bool cutting_with_planes = vo.cutting != 0 && !vo.cutting_planes.empty();
    set_down(*this, "btn_mode_3d", mode == 0);
    set_down(*this, "btn_mode_2d", mode == 1);
    set_enabled(*this, "btn_mode_2d", !cutting_with_planes);
    set_down(*this, "btn_mode_3d2d", mode == 2);
    const bool oblique = r.camera.oblique != 0;
    bool persp = false, ortho = false, obl = false;
    // With remembered camera settings the remembered kind is shown in each view mode, also in a
    // plan. Without them the kind is read from the camera, and only in the 3D mode; in the other
    // modes none of the three buttons is down.
    if (main_config->remember_3d_cam_settings) {
        persp = main_config->three_mode == TMT_PERSPECTIVE;
        ortho = main_config->three_mode == TMT_ORTHOGONAL;
        obl = main_config->three_mode == TMT_OBLIQUE;
    } else if (mode == 0) {
        // A field of view of 0 means a parallel projection. A field other than 0 is shown as
        // perspective whatever the oblique flag says, so no two of the three can be down at once.
        persp = r.camera.field_of_view != 0;
        ortho = !persp && !oblique;
        obl = !persp && oblique;
    }
    set_down(*this, "btn_perspective", persp);
    set_down(*this, "btn_ortho", ortho);
    set_down(*this, "btn_oblique", obl);
    set_enabled(*this, "tb_fov", persp);
    // The layout counts only in mode 2; in the others all these buttons are up, though
    // flattened_kind keeps its last value.
    for (const Layout_Row& row : layout_items)
        set_down(*this, row.item, mode == 2 && vo.flattened_kind == row.layout);
    // The camera's commands move the camera about a model: greyed while none is open.
    const bool has_model = model() != nullptr;
    // Flying needs perspective, hence the test for a field of view other than 0, and it is not
    // offered in a plan.
    const bool fly_enabled = has_model && mode != 1 && r.camera.field_of_view != 0;
    set_enabled(*this, "btn_fly_mode", fly_enabled);
    // The navigation object may be missing, so it is tested before its flag is read.
    set_down(*this, "btn_fly_mode",
             fly_enabled && renderer().navigation_ && renderer().navigation_->navigation.fly_mode);
    set_enabled(*this, "btn_minimap", mode == 0);
    set_down(*this, "btn_minimap", mode == 0 && main_config->minimap_visible);
    set_down(*this, "btn_minimap_background", main_config->minimap_background);
    for (const Minimap_Show_Row& row : minimap_show_items)
        set_down(*this, row.item, r.minimap.*row.flag);
    set_enabled(*this, "btn_view_default", has_model && mode != 1 && !oblique);
    for (const char* name :
         {"btn_view_top", "btn_view_front", "btn_view_back", "btn_view_left", "btn_view_right"})
        set_enabled(*this, name, has_model);
    set_enabled(*this, "btn_turn_left", has_model && mode != 1);
    set_enabled(*this, "btn_turn_right", has_model && mode != 1);
    // A preset is marked only in a plan or an oblique view, and both angles must match:
    // btn_view_top needs 90 and 90, btn_view_right 0 and 270.
    for (const Preset_Row& row : view_presets)
        set_down(*this, row.item,
                 (mode == 1 || oblique) && view_angle_matches(r.camera.angle_y, row.first) &&
                     view_angle_matches(r.camera.angle_z, row.second));
    const bool edges_enabled = mode != 1 && !vo.slice_mode();
    set_enabled(*this, "btn_edges", edges_enabled);
    set_down(*this, "btn_edges", edges_enabled && main_config->edges);
    set_enabled(*this, "btn_alpha", !vo.slice_mode());
    // An alpha of 255 is fully opaque, so the button is down for any other value, and never while
    // a slice is shown.
    set_down(*this, "btn_alpha", !vo.slice_mode() && vo.colours.transparent_alpha != 255);
    for (const Switch_Row& row : shown_kind_items)
        set_down(*this, row.item, main_config->*row.setting);
    item("btn_select_opaque").set_down(false);
    // update_controls has already set this button from the setting through switch_items; here the
    // renderer's own option has the last word.
    set_check_button(item("btn_select_opaque"), vo.pick_skips_transparent != 0);
    set_check_button(item("btn_center_view"), main_config->center_view);
    if (Bar_Item* b = find_item(QStringLiteral("btn_selected_color")))
        set_check_button(*b, vo.colours.selection_highlight != 0);
    set_check_button(item("btn_show_covered_selection"), vo.selection_lines_through != 0);
    ribbon->set_tab_visible(QStringLiteral("tab_schedule"), false);
    set_enabled(*this, "tb_storey_x", has_model);
    set_enabled(*this, "tb_storey_y", has_model);
    set_enabled(*this, "tb_storey_z", has_model);
    view->setCursor(view_link().is_cut_mode() ? Qt::CrossCursor : Qt::ArrowCursor);
}

void Tfrm_ifc_view::update_section_items() {
    const ViewOptions& vo = renderer().view_options;
    const int mode = main_config->view_mode;
    // Two conditions are kept apart: planes says that some exist, which is enough to switch the
    // cutting on or to clear them, while cutting says that they are at work, which the commands on
    // a single plane need.
    const bool planes = !vo.cutting_planes.empty();
    const bool cutting = vo.cutting != 0 && planes;
    const int interaction = view_link().interaction_mode();
    set_enabled(*this, "btn_cut", mode != 1 && planes);
    // Cut and slice share the cutting switch and differ in vo.slice, so at most one of the two is
    // down.
    set_down(*this, "btn_cut", cutting && vo.slice == 0);
    set_enabled(*this, "btn_slice", mode != 1 && planes);
    set_down(*this, "btn_slice", cutting && vo.slice != 0);
    for (const char* name : {"btn_fill_slice", "btn_preview_cutting_planes", "btn_select_visible",
                             "btn_draw_cutting_offset", "cmb_cut", "edt_plane_offset",
                             "lbl_plane_offset_unit", "btn_remove_cut", "btn_move_cut", "btn_flip_cut"})
        set_enabled(*this, name, cutting);
    set_enabled(*this, "btn_add_plane", mode != 1 && vo.can_add_cutting_plane());
    // Interaction modes 1 to 5 are the five ways of placing a plane, and the button over them is
    // down during any of these.
    set_down(*this, "btn_add_plane", interaction >= 1 && interaction <= 5);
    const char* cut_modes[] = {"btn_cut_x", "btn_cut_y", "btn_cut_z", "btn_cut_plane", "btn_cut_edge"};
    for (int i = 0; i < 5; ++i) {
        // The mode is the index plus one: while a plane is placed with btn_cut_z the mode is 3,
        // which matches index 2. The list must stay in the order of the mode numbers.
        set_down(*this, cut_modes[i], interaction == i + 1);
        set_enabled(*this, cut_modes[i], vo.can_add_cutting_plane());
    }
    set_enabled(*this, "btn_clear_cuts", planes);
    set_check_button(item("btn_fill_slice"), main_config->fill_slice);
    set_check_button(item("btn_preview_cutting_planes"), vo.plane_preview != 0);
    set_down(*this, "btn_auto_plane", vo.auto_plane_creation != 0);
    set_check_button(item("btn_draw_cutting_offset"), main_config->draw_cutting_offset);
    const char* axes[] = {"btn_allow_move_x", "btn_allow_move_y", "btn_allow_move_z"};
    for (int i = 0; i < 3; ++i)
        if (Bar_Item* b = find_item(QString::fromLatin1(axes[i]))) {
            // The state of each axis stays visible while cutting is on; the buttons are only
            // locked then, so that the allowed directions are not changed.
            set_check_button(*b, vo.move_allowed[i] != 0);
            b->setEnabled(!cutting);
        }
}

void Tfrm_ifc_view::update_measure_items() {
    // A measurement mode switched on is the kind shown from now on; cancelling it keeps the kind.
    const int interaction = view_link().interaction_mode();
    // Modes 6 to 34 are measurements. Any other mode, such as placing a plane, leaves the
    // remembered kind alone, so the ribbon keeps the groups of the last measurement.
    if (interaction >= 6 && interaction <= 34) measurement_kind = interaction;
    const int kind = measurement_kind;
    // The angle kinds measured from planes and the counting offer metric only while they are
    // measured; once cancelled the other systems are offered again (the other angles keep it).
    const bool metric_only = one_of(kind, {23, 26, 27}) || one_of(interaction, {24, 25, 16});
    // The setting itself is overwritten, so UTIN_SI stays in force after the measurement until
    // another system is chosen.
    if (metric_only) main_config->inter_unit = UTIN_SI;
    for (const char* name : {"btn_metric_system_milli", "btn_imperial_units", "btn_us_customary_units"})
        set_visible(*this, name, !metric_only);
    set_visible(*this, "btn_inches", !metric_only && kind != 13);
    // The captions depend on the kind and on the unit system, so they are made only after both
    // have been settled above.
    update_unit_captions();
    set_down(*this, "btn_unit_kg", main_config->unit_kg);
    set_down(*this, "btn_unit_t", !main_config->unit_kg);
    auto group = [this](const char* name) { return ribbon->find_group(QString::fromLatin1(name)); };
    // Each group is shown or hidden by the remembered kind and not by the running mode, so
    // cancelling a measurement does not make the groups jump.
    group("bar_offset")->setVisible(!one_of(kind, {6, 12, 13, 16, 23, 24, 25, 26, 27}));
    // A position, an offset between models and a turn's centre are read from the three edits
    // alone; the turn itself (32) reads its angle in the value group.
    group("bar_value")->setVisible(!one_of(kind, {17, 18, 31}));
    group("bar_center")->setVisible(one_of(kind, {17, 31}));
    group("bar_offset_project")->setVisible(one_of(kind, {17, 18, 31, 32}));
    item("btn_round").setVisible(kind != 16);
    const bool multiple_allowed =
        !one_of(kind, {11, 12, 18, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32});
    Bar_Item& multiple = item("btn_multiple_measure");
    multiple.setEnabled(multiple_allowed && model() != nullptr);
    // A button that was down is released as well as disabled; otherwise multiple measuring would
    // still look switched on for a kind that does not allow it.
    if (!multiple_allowed) multiple.set_down(false);
    const bool keep_allowed = !one_of(kind, {11, 12, 16, 17, 20, 21, 22, 23, 26, 27, 28, 29, 30, 31});
    set_enabled(*this, "btn_keep_measure", keep_allowed);
    if (!keep_allowed) set_down(*this, "btn_keep_measure", false);
    // The options serve both multiple and kept measuring, so one of the two is enough. The line
    // reads their enabled state and must therefore follow both.
    item("btn_multiple_options").setEnabled(multiple.isEnabled() || is_enabled(*this, "btn_keep_measure"));
    // Only a mode switched on can be left: the kind stays remembered after it (and Esc then
    // passes on to the selection).
    set_enabled(*this, "btn_cancel_measure", interaction >= 6 && interaction <= 34);
    // No measurement is kept yet: nothing to undo or clear.
    set_enabled(*this, "btn_undo_measure", false);
    set_enabled(*this, "btn_clear_measure", false);
    update_measure_kind_buttons();
}

void Tfrm_ifc_view::update_object_items() {
    const bool has_model = model() != nullptr;
    const int tree = main_config->tree;
    for (const char* name : model_items)
        set_enabled(*this, name, has_model);
    // The ribbon's name of the unselected-transparent button.
    for (const char* name : {"btn_rest_alpha", "btn_rest_transparent"})
        set_enabled(*this, name, has_model && !renderer().view_options.slice_mode());
    set_down(*this, "btn_keep", main_config->keep_down);
    update_rest_buttons();
    Bar_Item& structure = item("btn_structure");
    // The drop-down part is offered only with a model, where there are storeys to merge; without
    // one the item is a plain two-state button.
    structure.set_button_style(has_model ? Bar_Button_Style::bsCheckedDropDown : Bar_Button_Style::bsChecked);
    // Merging by id or by revisions is offered only when there are two files or more.
    const bool several_files = has_model && model()->files.count() >= 2;
    set_visible(*this, "btn_merge_storey_id", several_files);
    set_visible(*this, "btn_merge_storey_revisions", several_files);
    structure.set_down(tree == CTT_STRUCTURE || tree == CTT_STOREY);
    for (const Tree_Down_Row& row : tree_down_items)
        set_down(*this, row.item, tree == row.tree);
    // A range test over the tree constants: it needs the values from CTT_GROUPS to CTT_OTHER to
    // stay together with nothing but group trees between them.
    set_down(*this, "btn_groups", tree >= CTT_GROUPS && tree <= CTT_OTHER);
    // The model decides: its way of merging is copied into the setting, so the setting follows the
    // model that is open.
    if (has_model) main_config->storey_merge = model()->storey_merge;
    // The index is compared with storey_merge, as the order of the list provides. Without a model
    // the last entry, index 5 for no merging, is shown as chosen.
    for (int i = 0; i < 6; ++i)
        set_down(*this, merge_storey_items[i], has_model ? model()->storey_merge == i : i == 5);
    Bar_Item& undock = item("btn_undock_window");
    undock.setEnabled(tree != CTT_NONE);
    // Without a tree the button shows "off" and is disabled, but the setting keeps its value and
    // shows again once a tree is chosen.
    set_check_button(undock, tree != CTT_NONE && main_config->undock_window);
    set_down(*this, "btn_undock", main_config->undock_window);
    Bar_Item& show_prop = item("btn_show_prop");
    show_prop.setEnabled(tree != CTT_NONE);
    set_check_button(show_prop, tree != CTT_NONE && main_config->show_prop);
    if (Bar_Item* b = find_item(QStringLiteral("btn_only_active2")))
        set_check_button(*b, main_config->show_only_active);
    const bool revisions = has_revisions();
    for (const char* name : change_items)
        set_enabled(*this, name, revisions);
    item("btn_expand_storey").setVisible(tree == CTT_STRUCTURE);
    update_revision_show_buttons();
    // True when at least one file has no revision yet. This is not the opposite of has_revisions:
    // with two files of which one has a revision, both are true, and both groups of commands are
    // enabled.
    bool without_revisions = false;
    if (has_model)
        for (Smp_Node* f = model()->files.first(); f != nullptr; f = f->next_sibling())
            if (f->first_child() == nullptr) without_revisions = true;
    item("btn_open_revision").setEnabled(has_model && without_revisions);
    set_enabled(*this, "btn_revision_list", has_model && without_revisions);
    set_visible(*this, "btn_revision_list", false);
    set_visible(*this, "btn_add_ifc", true);
    item("btn_file_list").setVisible(true);
    // Moving one model against another needs two shown files and a measured offset.
    set_enabled(*this, "btn_offset", visible_file_count() >= 2);
    // update_controls has enabled this item shortly before as one of the model_commands; this line
    // takes that back, so the order of the two steps counts.
    item("btn_offset_project").setEnabled(false);
}

// Gives Esc to one command at a time: clearing the measurements comes first, then cancelling, then
// dropping the selection. Qt triggers none of several enabled actions that share a key, so the
// others must lose theirs. While measuring with objects selected, Esc thus cancels the measurement
// and a second press can reach the selection.
void Tfrm_ifc_view::update_escape_shortcuts() {
    const bool clear = is_enabled(*this, "btn_clear_measure");
    const bool cancel = is_enabled(*this, "btn_cancel_measure") && !clear;
    const bool selection = is_enabled(*this, "btn_clear_all_selections") && !clear && !cancel;
    auto shortcut = [this](const char* name, bool on) {
        // The key is removed from the commands that do not apply, as an earlier call may have
        // given it to them.
        if (Bar_Item* b = find_item(QString::fromLatin1(name)))
            b->setShortcut(on ? QKeySequence(Qt::Key_Escape) : QKeySequence());
    };
    shortcut("btn_clear_measure", clear);
    shortcut("btn_cancel_measure", cancel);
    shortcut("btn_clear_all_selections", selection);
}

void Tfrm_ifc_view::update_undo_buttons() {
    // The view history's undo and redo items, in the ribbon and in the quick-access bar.
    if (Bar_Item* b = find_item(QStringLiteral("btn_ifc_undo"))) {
        b->setEnabled(undo_->can_undo());
        // The tip names the step that would be undone, and falls back to the general hint when
        // there is none. Setting it drops the key in brackets; the handler from
        // show_keys_in_tooltips adds it again.
        b->setToolTip(undo_->can_undo() ? to_qstring(undo_->undo_caption()) : hint_of(b->objectName()));
        b->setShortcut(undo_->can_undo() ? QKeySequence(Qt::CTRL | Qt::Key_Z) : QKeySequence());
    }
    if (Bar_Item* b = find_item(QStringLiteral("btn_ifc_redo"))) {
        b->setEnabled(undo_->can_redo());
        b->setToolTip(undo_->can_redo() ? to_qstring(undo_->redo_caption()) : hint_of(b->objectName()));
        b->setShortcut(undo_->can_redo() ? QKeySequence(Qt::CTRL | Qt::Key_Y) : QKeySequence());
    }
    // These two items only follow the state. They get no shortcut here, so Ctrl+Z and Ctrl+Y
    // belong to btn_ifc_undo and btn_ifc_redo alone.
    if (Bar_Item* b = find_item(QStringLiteral("btn_undo"))) b->setEnabled(undo_->can_undo());
    if (Bar_Item* b = find_item(QStringLiteral("btn_redo"))) b->setEnabled(undo_->can_redo());
}

void Tfrm_ifc_view::update_unit_captions() {
    // Under this switch the captions show the object names, which the unit texts would overwrite.
    if (has_command_line_switch(u"-item_names")) return;
    const int kind = measurement_kind;
    Measure_Unit_Settings units;
    units.unit_system = main_config->inter_unit;
    units.unit_kg = main_config->unit_kg;
    units.counting_unit = counting_unit_text(*main_config);
    // Works on a copy with only the system replaced, so the unit of the present kind can be named
    // in systems other than the chosen one without touching the settings.
    auto unit_in = [&](int system) {
        Measure_Unit_Settings in_system = units;
        in_system.unit_system = system;
        return to_qstring(current_measure_unit_text(kind, in_system));
    };
    // Sets the caption and the tooltip together: the item's own hint when the texts hold one,
    // otherwise the caption, so that the tip does not keep an older unit.
    auto caption = [this](const char* name, const QString& text) {
        Bar_Item& b = item(name);
        b.setText(text);
        const QString hint = hint_of(b.objectName());
        b.setToolTip(hint.isEmpty() ? text : hint);
    };
    caption("btn_unit_system", QStringLiteral("[%1]").arg(unit_in(main_config->inter_unit)));
    const QString metric = text_of("txt_metric_system");
    caption("btn_metric_system", QStringLiteral("%1 [%2]").arg(metric, unit_in(UTIN_SI)));
    caption("btn_metric_system_milli", QStringLiteral("%1 [%2]").arg(metric, unit_in(UTIN_SI_MILLI)));
    if (Bar_Item* inches = find_item(QStringLiteral("btn_inches"))) inches->setText(text_of("txt_in"));
    // Both metric systems use the wording for kilograms; with any other system the same item is
    // worded for pounds.
    const bool metric_system = main_config->inter_unit == UTIN_SI || main_config->inter_unit == UTIN_SI_MILLI;
    caption("btn_unit_kg",
            QStringLiteral("%1 [%2]").arg(text_of(metric_system ? "weight_in_kg" : "weight_in_lb"),
                                          to_qstring(unit_symbol(3))));
    caption("btn_unit_t", QStringLiteral("%1 [%2]").arg(text_of("weight_in_t"), to_qstring(unit_symbol(4))));
    // The section steps name their lengths in the system as well.
    show_cut_step();
}

// Every row has a button and a value of its own, so one pass with a comparison is enough here,
// without releasing all of them first as choose does.
void Tfrm_ifc_view::update_background_buttons() {
    for (const Choice_Row& row : background_items)
        item(row.item).set_down(row.value == main_config->back_color);
}

void Tfrm_ifc_view::update_revision_show_buttons() {
    // The setting show is a set of bits: 1 for the last revision and 2 for changed objects only. A
    // value of 3 therefore checks both buttons and 0 neither.
    set_check_button(item("btn_show_last_revision"), (main_config->show & 1) != 0);
    set_check_button(item("btn_show_only_changed"), (main_config->show & 2) != 0);
}

// With keep_down set, the three commands on the unselected objects become buttons that can stay
// down; otherwise they act as plain push buttons. Only the style changes here, and not which of
// them is down.
void Tfrm_ifc_view::update_rest_buttons() {
    for (const char* name : {"btn_rest_show", "btn_rest_transparent", "btn_rest_hide"})
        item(name).set_button_style(main_config->keep_down ? Bar_Button_Style::bsChecked
                                                           : Bar_Button_Style::bsDefault);
}
