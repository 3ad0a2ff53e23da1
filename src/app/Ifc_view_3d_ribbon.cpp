// The main window's ribbon: item set-up, texts, the two-state buttons and the
// refresh of what the ribbon shows from the settings.
#include "app/Ifc_view_3d.h"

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
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon.h"
#include "step/ifc_type_captions.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTextStream>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTabWidget>

namespace {

QString text_of(const char* key) {
    return to_qstring(program_texts.get(key));
}

struct Tag_Row {
    const char* item;
    int tag;
};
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

const char* const hidden_items[] = {
    "btn_unit_szt",         "btn_unit_kpl", "btn_unit_zest",
    "btn_user_unit",        "btn_move",     "btn_move_x",
    "btn_move_y",           "btn_move_z",   "btn_hide_after_measure",
    "btn_move_to_selected", "btn_filtr",    "btn_mode_3d2d_front",
    "btn_mode_3d2d_right",
};

// Texts of items by key (caption, or hint when the key ends in ".hint").
struct Text_Row {
    const char* key;
    const char* item;
    bool hint;
};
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

const char* const translated_bars[] = {
    "bar_mode",   "bar_measure", "bar_camera",     "bar_cutting",  "bar_cutting_planes",
    "bar_storey", "bar_objects", "bar_unselected", "bar_offsets",  "bar_grid",
    "bar_value",  "bar_options", "bar_programs",   "bar_center",   "bar_auto",
    "bar_view",   "bar_file",    "bar_show",       "bar_selected",
};

// Two-state buttons and the settings they show.
struct Switch_Row {
    const char* item;
    bool Ifc_Config::*setting;
};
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
    const char* item;
    int value;
};
const Choice_Row lighting_items[] = {
    {"btn_light_standard", 0}, {"btn_light_texture", 1}, {"btn_light_none", 2}, {"btn_light_back_faces", 3}};
const Choice_Row background_items[] = {
    {"btn_white", 0}, {"btn_blue_white", 1}, {"btn_blue_green", 2}, {"btn_gray", 3}, {"btn_black", 4}};
const Choice_Row detail_items[] = {{"btn_detail_10", 10}, {"btn_detail_100", 100}, {"btn_detail_1_m", 1000}};
const Choice_Row unit_items[] = {{"btn_metric_system", UTIN_SI},
                                 {"btn_metric_system_milli", UTIN_SI_MILLI},
                                 {"btn_imperial_units", UTIN_UK},
                                 {"btn_us_customary_units", UTIN_US},
                                 {"btn_us_customary_units", UTIN_IN}};
const Choice_Row skin_items[] = {{"btn_modern_white", static_cast<int>(SkinType::White2013)},
                                 {"btn_classic_blue", static_cast<int>(SkinType::Blue)},
                                 {"btn_graphite", static_cast<int>(SkinType::Black2010)}};
const Choice_Row grid_items[] = {
    {"btn_grid_none", 0}, {"btn_grid_min", 1}, {"btn_grid_zero", 2}, {"btn_grid_max", 3}};
const char* const tree_items[] = {"btn_structure",        "btn_types",      "btn_groups",
                                  "btn_systems",          "btn_zones",      "btn_layers",
                                  "btn_classifications",  "btn_all_groups", "btn_associations",
                                  "btn_all_associations", "btn_documents",  "btn_approvals"};

// Commands that need an open model.
const char* const model_commands[] = {
    "btn_zoom_all",        "btn_cut",           "btn_measure_length", "btn_multiple_measure",
    "btn_compare",         "btn_file_list",     "btn_open_revision",  "btn_save_project",
    "btn_save_project_as", "btn_copy",          "btn_select_group",   "btn_offset_project",
    "btn_rotate_project",  "btn_expand_storey", "btn_activate_all"};

} // namespace

QString Tfrm_ifc_view::item_text(const char* name, const QString& design_caption) const {
    return program_texts.contains(name) ? text_of(name) : design_caption;
}

void Tfrm_ifc_view::set_up_items() {
    pnl_grid->setProperty("Tag", 0);
    for (const char* name : hidden_items)
        item(name).setVisible(false);
    for (const char* bar : {"bar_auto", "bar_cats"})
        ribbon->find_group(QString::fromLatin1(bar))->hide();
    for (const char* name : {"btn_unit_system", "btn_plugins"})
        item(name).setVisible(true);
    item("btn_light_back_faces").setVisible(has_command_line_switch(u"-debug"));
    if (!has_command_line_switch(u"-debug") && main_config->lighting_type == 3)
        main_config->lighting_type = 0;
    // The button offers the 64-bit build to users of 64-bit Windows; no such system here.
    item("btn_64bit").setVisible(false);
    ribbon->set_tab_visible(QStringLiteral("tab_debug"), false);
    for (const Tag_Row& row : item_tags)
        if (Bar_Item* found = find_item(QString::fromLatin1(row.item))) found->Tag = row.tag;
    // No plug-in is loaded, so the plug-in tab offers the store.
    auto* store = manager->add(QStringLiteral("btndx_store"), QStringLiteral("Sklep"), true);
    store->set_icons(ribbon_items::theme_icon("system-software-install", 16),
                     ribbon_items::theme_icon("system-software-install", 32));
    ribbon->find_group(QStringLiteral("bar_plugins"))->addAction(store);
    ribbon->find_group(QStringLiteral("bar_plugins"))->Glyph =
        ribbon_items::theme_icon("application-x-addon", 32);
    ribbon->set_tab_visible(QStringLiteral("tab_plugins"), true);
    // The help menu: a separator before the help centre.
    QMenu* help = item("btn_help2").DropDownMenu();
    help->insertSeparator(&item("btn_help_center"));
    Bar_Item& multiple = item("btn_multiple_measure");
    item("btn_multiple_options").setText(multiple.text());
    item("btn_multiple_options").set_icons(multiple.icon(), multiple.large_icon());
    item("btn_move_cut").setText(item("btn_cut_delta_10cm").text());
    ribbon->set_application_glyph(ribbon_items::theme_icon("applications-engineering", 32));
}

void Tfrm_ifc_view::set_up_check_buttons() {
    for (const Switch_Row& row : switch_items)
        set_check_button(item(row.item), main_config->*row.setting);
    set_check_button(item("btn_undock_window"), main_config->undock_window);
    set_check_button(item("btn_show_prop"), main_config->show_prop);
    set_check_button(item("btn_preview_cutting_planes"), false);
}

void Tfrm_ifc_view::localize() {
    for (const Bar_Item* it : manager->items()) {
        Bar_Item* item_ptr = const_cast<Bar_Item*>(it);
        std::string name = item_ptr->objectName().toStdString();
        if (program_texts.contains(name.c_str())) item_ptr->setText(text_of(name.c_str()));
    }
    for (const Text_Row& row : item_texts) {
        Bar_Item& target = item(row.item);
        if (row.hint)
            target.setToolTip(text_of(row.key));
        else
            target.setText(text_of(row.key));
    }
    item("btn_user_manual").setText(QStringLiteral("Tessaline - ") + text_of("btn_user_manual"));
    item("btn_plugins").setText(text_of("btn_get_plugins"));
    item("btndx_store").setText(text_of("btn_store.name"));
    item("btndx_store").setToolTip(text_of("btn_store.description"));
    for (const char* name : {"btn_modern_white", "btn_classic_blue", "btn_graphite"}) {
        // The design caption itself is the key of the skin's name.
        Bar_Item& skin = item(name);
        skin.setText(to_qstring(program_texts.get(skin.text().toStdString())));
    }
    for (const char* bar : translated_bars)
        ribbon->find_group(QString::fromLatin1(bar))->set_caption(text_of(bar));
    bar_selected_caption = text_of("bar_selected");
    ribbon->find_group(QStringLiteral("bar_offset"))->set_caption(text_of("bar_offset_length"));
    ribbon->find_group(QStringLiteral("bar_wprowadz_zmiany"))->set_caption(text_of("txt_compare_label"));
    for (int i = 0; i < ribbon->tab_count(); ++i) {
        const Ribbon::Tab& tab = ribbon->tab_at(i);
        std::string key = tab.name.toStdString();
        if (program_texts.contains(key.c_str())) ribbon->set_tab_caption(tab.name, text_of(key.c_str()));
    }
    ribbon->application_menu().set_pane_header(text_of("txt_last_opened_files"));
    ribbon->set_application_caption(item_text("btn_file", QStringLiteral("Plik")));
    btn_update->set_caption(text_of("btn_update"));
    btn_update_plugins->set_caption(text_of("btn_update"));
    lbl_update->setText(text_of("lbl_update"));
    lbl_update_plugins->setText(text_of("lbl_update_plugins"));
    const char* sheet_keys[] = {"txt_properties", "txt_location", "txt_classification", "txt_relations"};
    for (int i = 0; i < 4; ++i)
        page_control->setTabText(i, text_of(sheet_keys[i]));
    static_range->setToolTip(text_of("txt_range_of_selection"));
    static_time->setToolTip(text_of("txt_time_of_drawing_frame"));
}

void Tfrm_ifc_view::show_item_names() {
    for (Bar_Item* it : manager->items())
        it->setText(it->objectName());
}

void Tfrm_ifc_view::hide_configured_buttons() {
    QFile file(QCoreApplication::applicationDirPath() + QStringLiteral("/hide_buttons.cfg"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return;
    QTextStream in(&file);
    while (!in.atEnd()) {
        QString name = in.readLine().trimmed();
        if (Bar_Item* found = name.isEmpty() ? nullptr : find_item(name)) found->setVisible(false);
    }
}

void Tfrm_ifc_view::set_check_button(Bar_Item& button, bool on) {
    button.set_down(on);
}

bool Tfrm_ifc_view::is_check_button_on(const Bar_Item& button) const {
    return button.Down();
}

void Tfrm_ifc_view::toggle_check_button(Bar_Item& button) {
    set_check_button(button, !is_check_button_on(button));
}

void Tfrm_ifc_view::apply_skin() {
    form_skin().apply(ribbon, static_cast<int>(main_config->skin));
    form_skin().skin_components(*this);
    apply_color_scheme(*menuWidget(), ribbon->color_scheme());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ribbon->color_scheme().window);
    setPalette(pal);
}

void Tfrm_ifc_view::skin_button_click(int skin) {
    main_config->skin = static_cast<SkinType>(skin);
    apply_skin();
    update_controls();
}

void Tfrm_ifc_view::bind_commands() {
    for (const Switch_Row& row : switch_items) {
        Bar_Item* button = &item(row.item);
        connect(button, &QAction::triggered, this, [this, button, setting = row.setting] {
            main_config->*setting = button->Down();
            update_controls();
        });
    }
    auto choices = [this](std::span<const Choice_Row> rows, auto&& apply) {
        for (const Choice_Row& row : rows)
            connect(&item(row.item), &QAction::triggered, this, [this, value = row.value, apply] {
                apply(value);
                update_controls();
            });
    };
    choices(lighting_items, [](int v) { main_config->lighting_type = v; });
    choices(background_items, [](int v) { main_config->back_color = v; });
    choices(detail_items, [](int v) { main_config->max_detail = v; });
    choices(std::span(unit_items, 4),
            [](int v) { main_config->inter_unit = static_cast<CFG_SI_UK_US_UNIT_type>(v); });
    choices(grid_items, [](int v) { main_config->grid = v; });
    for (const Choice_Row& row : skin_items)
        connect(&item(row.item), &QAction::triggered, this,
                [this, skin = row.value] { skin_button_click(skin); });
    for (const char* name : tree_items) {
        Bar_Item* button = &item(name);
        connect(button, &QAction::triggered, this, [this, button] {
            main_config->tree = button->Tag;
            update_controls();
        });
    }
    connect(&item("btn_exit"), &QAction::triggered, this, [this] { close(); });
    connect(&item("btn_show_prop"), &QAction::triggered, this, [this] {
        main_config->show_prop = item("btn_show_prop").Down();
        update_controls();
    });
    connect(btn_close, &QAbstractButton::clicked, this, [this] {
        main_config->tree = CTT_NONE;
        update_controls();
    });
}

void Tfrm_ifc_view::update_controls() {
    for (const Switch_Row& row : switch_items)
        set_check_button(item(row.item), main_config->*row.setting);
    auto choose = [this](std::span<const Choice_Row> rows, int value) {
        for (const Choice_Row& row : rows)
            item(row.item).set_down(false);
        for (const Choice_Row& row : rows)
            if (row.value == value) item(row.item).set_down(true);
    };
    choose(lighting_items, main_config->lighting_type);
    choose(background_items, main_config->back_color);
    choose(detail_items, main_config->max_detail);
    choose(unit_items, main_config->inter_unit);
    choose(skin_items, static_cast<int>(main_config->skin));
    choose(grid_items, main_config->grid);
    for (const char* name : tree_items) {
        Bar_Item& button = item(name);
        button.set_down(button.Tag == main_config->tree);
    }
    set_check_button(item("btn_show_prop"), main_config->show_prop);
    const bool has_model = model() != nullptr;
    for (const char* name : model_commands)
        item(name).setEnabled(has_model);
    item("btn_update_menu").setVisible(update_available);
    page_control->setVisible(main_config->show_prop);
    pnl_grid->setVisible(main_config->tree != CTT_NONE);
    btn_only_active->setChecked(main_config->show_only_active);
    ribbon->find_group(QStringLiteral("bar_selected"))->set_caption(bar_selected_caption);
}
