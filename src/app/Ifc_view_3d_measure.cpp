// The measure tab of the main window: which measurement the 3D view takes, switching it off,
// clearing and undoing what was measured, and the read-out after every measuring click.
#include "app/Ifc_view_3d.h"
#include "app/measure_record.h"
#include "app/measure_results.h"
#include "app/plugin_link.h"
#include "app/view_link.h"
#include "controls/Kv_tree_grid.h"
#include "core/command_line.h"
#include "core/ifc_config.h"
#include "core/ui_services.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon.h"
#include "platform/forms/ribbon/ribbon_widgets.h"
#include "render/ifc_renderer.h"
#include "render/measure_modes.h"

#include <QtGui/QGuiApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QWidgetAction>

#include <algorithm>
#include <initializer_list>

namespace {

// Turns the measuring buttons into an interaction mode of the 3D view and shows what was measured.
// A pressed button sets the mode, brings back the unit system last used with it and clears
// measurements that cannot be carried over. Mouse clicks return through renderer_after_mouse to
// update_measure_results, which computes the read-out, passes it to the renderer and the plug-ins
// and then sets the buttons to match. The view's mode and measurement_kind are separate:
// cancelling sets the mode to 0, while measurement_kind keeps the last kind.
struct Kind_Button {
    const char* name;
    int kind;
};

// In the order the first button down decides the mode.
const Kind_Button kind_buttons[] = {
    {"btn_volume", 6},
    {"btn_surface", 7},
    {"btn_curved", 14},
    {"btn_same_normal", 15},
    {"btn_surface_total", 19},
    {"btn_polygon_area", 22},
    {"btn_point", 10},
    {"btn_edge", 8},
    {"btn_largest_edge", 9},
    {"btn_centroid", 11},
    {"btn_distance", 12},
    {"btn_weight", 13},
    {"btn_counting", 16},
    {"btn_position", 17},
    {"btn_offset", 18},
    {"btn_rotate", 31},
    {"btn_length_pointplane_within_model", 29},
    {"btn_length_planeplane_within_model", 30},
    {"btn_point_edge", 21},
    {"btn_point_plane", 20},
    {"btn_angle_plane", 23},
    {"btn_angle_two_planes", 24},
    {"btn_angle_axis_plane", 25},
    {"btn_angle_edge", 26},
    {"btn_angle_vertex", 27},
    {"btn_diameter", 28},
};

// The modes in which a group button is down, and the kinds whose button it shows.
struct Group_Modes {
    const char* group;
    // down_in is compared with the view's mode, shows with measurement_kind. The two lists may
    // differ: kind 29 puts its button on btn_length, but mode 29 does not press btn_length.
    std::initializer_list<int> down_in;
    std::initializer_list<int> shows;
};
const Group_Modes group_modes[] = {
    {"btn_length", {8, 9, 10, 11, 12, 20, 21, 28}, {8, 9, 10, 11, 12, 20, 21, 28, 29, 30}},
    {"btn_area", {7, 14, 15, 19, 22}, {7, 14, 15, 19, 22}},
    {"btn_angle", {23, 24, 25, 26, 27}, {23, 24, 25, 26, 27}},
    {"btn_coordinates", {17, 18}, {17, 18, 31, 32}},
};

// Indexed by the number of the unit system, the value kept in main_config->inter_unit, so the
// order must follow that type.
const char* const unit_buttons[] = {"btn_metric_system", "btn_metric_system_milli", "btn_imperial_units",
                                    "btn_us_customary_units", "btn_inches"};

bool in(int v, std::initializer_list<int> values) {
    return std::find(values.begin(), values.end(), v) != values.end();
}

bool is_measure_mode(int mode) {
    // Reaches beyond the button table, whose highest kind is 31: modes 32 to 34 count as measuring
    // too.
    return mode >= 6 && mode <= 34;
}

bool is_area_measure_kind(int kind) {
    return kind == 7 || kind == 14 || kind == 15 || kind == 19;
}

// Choosing the same kind again keeps what was measured, except for the kinds whose picks do not
// add up (the free polygon and the plane angles start anew).
bool keeps_measurements(int previous, int next) {
    // Switching from 7 to 19 keeps the areas. Of the other kinds, 8 to 8 keeps what was measured,
    // 8 to 9 does not, and 22 to 22 starts anew.
    if (is_area_measure_kind(previous) && is_area_measure_kind(next)) return true;
    if (previous != next) return false;
    return next != 22 && next != 24 && next != 25 && !is_area_measure_kind(next);
}

} // namespace

void Tfrm_ifc_view::bind_measure_commands() {
    // The handler gets the button itself, because it decides by which one was pressed and whether
    // it is down. Buttons that are not found are passed over.
    for (const Kind_Button& b : kind_buttons)
        if (Bar_Item* button = find_item(QString::fromLatin1(b.name)))
            connect(button, &QAction::triggered, this, [this, button] { btn_measure_mode_click(button); });
    // Only hidden: the button stays bound and kind 9 stays in the tables.
    if (Bar_Item* b = find_item(QStringLiteral("btn_largest_edge"))) b->setVisible(false);
    lay_out_measure_group();
    // Must exist before the first read-out, since fill_plugin_measure_record dereferences it
    // without a test.
    plugin_measure_ = std::make_shared<Plugin_Measure_State>();
    auto bind = [this](const char* name, void (Tfrm_ifc_view::*handler)()) {
        if (Bar_Item* b = find_item(QString::fromLatin1(name)))
            connect(b, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    bind("btn_cancel_measure", &Tfrm_ifc_view::btn_cancel_measure_click);
    bind("btn_clear_measure", &Tfrm_ifc_view::btn_clear_measure_click);
    bind("btn_undo_measure", &Tfrm_ifc_view::btn_undo_measure_click);
    bind("btn_snap_to_corner", &Tfrm_ifc_view::btn_snap_to_corner_click);
    // The panel keeps the read-out; its value shows in the value group of the ribbon and its
    // components in the offset group.
    measure_panel_ = new Measure_Results_Panel(this, true);
    // Though hidden, the panel goes on computing and holding the results; only its fields move
    // into the ribbon.
    measure_panel_->hide();
    auto show_in = [this](const char* bar, std::initializer_list<QWidget*> fields) {
        Ribbon_Group* group = ribbon->find_group(QString::fromLatin1(bar));
        // Each field is inserted before the same first action, so the fields keep the order of the
        // list and stand ahead of what the group already held. In an empty group the null action
        // makes them go to the end.
        QAction* first = group->actions().isEmpty() ? nullptr : group->actions().front();
        for (QWidget* field : fields) {
            auto* link = new QWidgetAction(this);
            // The action owns the field from here on; the panel only goes on using its pointer.
            link->setDefaultWidget(field);
            group->insertAction(first, link);
        }
    };
    show_in("bar_value", {measure_panel_->fields[0]});
    show_in("bar_offset", {measure_panel_->fields[1], measure_panel_->fields[2], measure_panel_->fields[3]});
    // The callback captures this window, so the renderer must not call it once the window is gone.
    renderer().after_mouse = [this](IfcRenderer&) { renderer_after_mouse(); };
}

void Tfrm_ifc_view::btn_measure_mode_click(Bar_Item* sender) {
    // Taken before anything changes, because the decision to keep or clear the measurements below
    // compares the old kind with the new.
    const int previous_kind = measurement_kind;
    // A group button stands for the kind button it shows (its Data, set from the ribbon's layout on).
    for (const Group_Modes& g : group_modes)
        if (sender != nullptr && sender->Name() == QLatin1String(g.group) && sender->Data != nullptr) {
            auto* kind = static_cast<Bar_Item*>(sender->Data);
            // The code below looks at kind buttons alone, so the state of the clicked group button
            // is carried over to the one it stands for.
            kind->set_down(sender->Down());
            sender = kind;
            break;
        }
    // The current mode remains if no kind button turns out to be down.
    int mode = view_link().interaction_mode();
    if (sender != nullptr && !sender->Down()) {
        // A button that came up ends measuring; measurement_kind is not touched on this path.
        mode = 0;
    } else {
        // One kind at a time: the button pressed releases the others.
        if (sender != nullptr)
            for (const Kind_Button& b : kind_buttons)
                if (Bar_Item* other = find_item(QString::fromLatin1(b.name));
                    other != nullptr && other != sender)
                    other->set_down(false);
        for (const Kind_Button& b : kind_buttons)
            if (Bar_Item* button = find_item(QString::fromLatin1(b.name));
                button != nullptr && button->Down()) {
                mode = b.kind;
                break;
            }
    }
    view_link().set_interaction_mode(mode);
    // Runs for mode 0 as well. update_measure_kind_buttons also saves the system under that mode,
    // so leaving a measurement can bring back the system that was in use before it.
    restore_current_measure_unit(mode);
    // Without a sender only the mode and the unit system are set again; nothing is cleared.
    // btn_from_selection_click relies on this when its button is already down.
    if (sender != nullptr && is_measure_mode(mode)) {
        // Clearing refreshes the read-out itself, still under the previous kind; the new kind is
        // set only afterwards.
        if (!keeps_measurements(previous_kind, mode)) btn_clear_measure_click();
        measurement_kind = mode;
        renderer().measurement().kind = static_cast<std::uint8_t>(mode);
    }
    update_controls();
}

void Tfrm_ifc_view::save_current_measure_unit(int kind, int unit) {
    // Numbers outside the array are ignored, so whatever mode the view is in may be passed.
    if (kind >= 0 && kind < static_cast<int>(measure_units_.size())) measure_units_[kind] = unit;
}

void Tfrm_ifc_view::restore_current_measure_unit(int kind) {
    if (kind < 0 || kind >= static_cast<int>(measure_units_.size())) return;
    // A kind not measured yet in this run keeps the system in use, so that the first measurement
    // never throws away the system the user keeps in the settings.
    const int unit = measure_units_[kind];
    // A value outside 0 to 4 marks a kind without a saved system. The test also keeps the index
    // into unit_buttons in range.
    if (unit < 0 || unit > 4) return;
    if (unit != static_cast<int>(main_config->inter_unit)) {
        Bar_Item* button = find_item(QString::fromLatin1(unit_buttons[unit]));
        // With a handler the change goes through the button's own command; otherwise the setting
        // is written directly.
        if (button != nullptr && button->has_click_handler()) {
            // As a click: the button goes down (the others up) before its command reads it.
            for (const char* name : unit_buttons)
                if (Bar_Item* b = find_item(QString::fromLatin1(name))) b->set_down(false);
            // Triggering a checkable action toggles it, which is why the buttons were all released
            // first: from up, this one ends down.
            button->setCheckable(true);
            // The read-out is not refreshed from here: the measurement kind is still the old one.
            restoring_measure_unit_ = true;
            // The directly connected handlers run before trigger returns, so the flag covers
            // exactly their run.
            button->trigger();
            restoring_measure_unit_ = false;
        } else {
            main_config->inter_unit = static_cast<CFG_SI_UK_US_UNIT_type>(unit);
        }
    }
    // For weight the system also decides unit_kg: 1 turns it on, 0 turns it off, and 2 to 4 leave
    // it alone. This happens even if the system was already the right one.
    if (kind == 13) {
        if (unit == 1) main_config->unit_kg = true;
        if (unit == 0) main_config->unit_kg = false;
    }
}

void Tfrm_ifc_view::btn_cancel_measure_click() {
    // measurement_kind keeps its value, so undoing afterwards still has a kind to work with.
    view_link().set_interaction_mode(0);
    update_controls();
}

void Tfrm_ifc_view::btn_clear_measure_click() {
    // The data goes first, so that the redraw and the read-out that follow already find the
    // measurement empty.
    renderer().clear_measurement();
    renderer().apply_view_options();
    view_link().redraw();
    update_measure_results();
}

void Tfrm_ifc_view::btn_undo_measure_click() {
    Measurement& m = renderer().measurement();
    // undo_last takes no argument, so the measurement is told the current kind beforehand.
    m.kind = static_cast<std::uint8_t>(measurement_kind);
    m.undo_last();
    renderer().apply_view_options();
    view_link().redraw();
    update_measure_results();
}

void Tfrm_ifc_view::renderer_after_mouse() {
    // Outside measuring the read-out stays as it is, while the move controls and the status bar
    // are refreshed after every call.
    if (is_measure_mode(view_link().interaction_mode())) update_measure_results();
    update_project_move_controls();
    statusBar()->update();
}

void Tfrm_ifc_view::update_measure_results() {
    Measurement& m = renderer().measurement();
    Measure_Results_Settings s;
    // A stored value beyond the range is pulled to its nearer end: 9 gives 6 decimals.
    s.precision = std::clamp(static_cast<int>(main_config->measure_round), 0, 6);
    s.unit_system = static_cast<int>(main_config->inter_unit);
    s.unit_kg = main_config->unit_kg;
    s.density = main_config->density;
    s.multiple = m.multiple;
    // Coordinates read from the origin the user set.
    s.origin = renderer().coordinate_origin();
    // r refers to results the panel keeps. A nested call of this method, as through
    // ask_about_zero_volume_products, therefore changes what the lines below read.
    const Measure_Results& r =
        measure_panel_->update_measure_results(m, static_cast<std::uint8_t>(measurement_kind), s);
    Measure_Label_Values& shown = renderer().measure_values;
    shown.value = r.value;
    std::copy(std::begin(r.components), std::end(r.components), std::begin(shown.offset));
    shown.invalid_volume = r.zero_volume_found;
    if (r.cleared) deselect_all();
    // Asked once per request, and only for two products or more measured with multiple off. The
    // flag set by btn_from_selection_click must fall before the question, because a confirmed
    // answer clears the measurement and so comes back into this method.
    if (r.zero_volume_found && !s.multiple && r.product_count >= 2 && zero_volume_question_pending) {
        zero_volume_question_pending = false;
        ask_about_zero_volume_products(r.zero_volume_products);
    }
    // The record is filled before the plug-ins are notified, so that they find the new values in
    // it.
    fill_plugin_measure_record(r);
    if (is_measure_mode(measurement_kind)) plugin_container().notify_measure_change();
    update_measure_kind_buttons();
}

void Tfrm_ifc_view::fill_plugin_measure_record(const Measure_Results& r) {
    Plugin_Measure_State& p = *plugin_measure_;
    // The type follows the view's mode, not measurement_kind: after a cancel it is the code of
    // mode 0.
    p.record.type = measure_type_code(view_link().interaction_mode());
    p.record.value = r.value;
    p.record.x = r.components[0];
    p.record.y = r.components[1];
    p.record.z = r.components[2];
    p.record.density = main_config->density;
    // With unit_kg on this is 1 / 1 = 1, otherwise 1 / 0.001 = 1000.
    p.record.weight_unit_divisor = 1.0 / (main_config->unit_kg ? 1.0 : 0.001);
    // Has to follow the assignments above, as it takes over the record as it stands at this point.
    p.record_v1.record = p.record;
    p.record_v1.display_units = static_cast<std::uint8_t>(main_config->inter_unit);
    p.element_values = r.item_values;
}

void Tfrm_ifc_view::ask_about_zero_volume_products(const std::vector<Ifc_Product*>& products) {
    // Copied: clearing the measurement below empties the result the list came from.
    const std::vector<Ifc_Product*> without_volume = products;
    // Yes shows the products without volume alone; No leaves the result as it is.
    if (show_warning(51) != message_result_ok) return;
    btn_cancel_measure_click();
    btn_clear_measure_click();
    // What stays selected stays visible in hide_unselected below, so the old selection has to go
    // before the products are selected.
    deselect_all();
    for (Ifc_Product* p : without_volume)
        if (p != nullptr && p->tree_node != nullptr) select_object(p->tree_node, true);
    renderer().selection.hide_unselected();
    grid->Invalidate();
    renderer().apply_view_options();
    view_link().redraw();
}

void Tfrm_ifc_view::update_measure_kind_buttons() {
    const int mode = view_link().interaction_mode();
    // No entry has kind 0, so after a cancel this releases every kind button.
    for (const Kind_Button& b : kind_buttons)
        if (Bar_Item* button = find_item(QString::fromLatin1(b.name))) button->set_down(mode == b.kind);
    for (const Group_Modes& g : group_modes) {
        Bar_Item* group = find_item(QString::fromLatin1(g.group));
        if (group == nullptr) continue;
        // After kind 8 is cancelled, btn_length comes up but goes on showing btn_edge, as the next
        // test looks at measurement_kind.
        group->set_down(in(mode, g.down_in));
        if (!in(measurement_kind, g.shows)) continue;
        // Kind 32 has no button of its own and is shown by that of 31, btn_rotate.
        const int shown_kind = measurement_kind == 32 ? 31 : measurement_kind;
        for (const Kind_Button& b : kind_buttons)
            if (b.kind == shown_kind)
                if (Bar_Item* kind = find_item(QString::fromLatin1(b.name)))
                    show_measure_kind_on_group_button(*group, *kind);
    }
    // What the user measures with now keeps the unit system shown.
    save_current_measure_unit(mode, static_cast<int>(main_config->inter_unit));
    // Before the panel exists both buttons are simply disabled.
    const bool has_measurement = measure_panel_ != nullptr && measure_panel_->results().has_measurement;
    for (const char* name : {"btn_undo_measure", "btn_clear_measure"})
        if (Bar_Item* b = find_item(QString::fromLatin1(name))) b->setEnabled(has_measurement);
    update_escape_shortcuts();
    update_snap_button();
    update_multiple_options();
    update_offset_captions();
}

void Tfrm_ifc_view::update_multiple_options() {
    Bar_Item* keep = find_item(QStringLiteral("btn_keep_measure"));
    if (keep == nullptr) return;
    Bar_Item& multiple = item("btn_multiple_measure");
    Bar_Item& options = item("btn_multiple_options");
    Measurement& m = renderer().measurement();
    const int kind = measurement_kind;
    // Both lists name the kinds that rule the option out. Kinds 16 and 17 allow multiple but not
    // keep; 18, 24, 25 and 32 allow keep but not multiple.
    const bool multiple_allowed = !in(kind, {11, 12, 18, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32});
    const bool keep_allowed = !in(kind, {11, 12, 16, 17, 20, 21, 22, 23, 26, 27, 28, 29, 30, 31});
    // For a kind without multiple, the button and m.multiple are left as they are, unlike m.keep
    // below, which is switched off.
    if (multiple_allowed && multiple.isEnabled()) multiple.set_down(m.multiple);
    if (keep_allowed) {
        keep->set_down(m.keep);
    } else {
        m.keep = false;
        keep->set_down(false);
    }
    // The options button shows the item that is down, else the one it showed; an item the kind
    // does not allow gives way to the other.
    Bar_Item* shown = options.text() == keep->text() ? keep : &multiple;
    // If both are down, multiple is the one shown.
    if (multiple.Down())
        shown = &multiple;
    else if (keep->Down())
        shown = keep;
    // Both answers are taken before shown may change. With keep shown, kind 16 gives false and
    // true, so multiple takes its place; kind 11 gives false twice and the options button is
    // disabled.
    const bool shown_allowed = shown == keep ? keep_allowed : multiple_allowed;
    const bool other_allowed = shown == keep ? multiple_allowed : keep_allowed;
    if (!shown_allowed && other_allowed) shown = shown == keep ? &multiple : keep;
    if (!shown_allowed && !other_allowed) options.setEnabled(false);
    // The caption doubles as memory: the comparison with keep's text above reads it on the next
    // call. Under this switch it is left unchanged.
    if (!has_command_line_switch(u"-item_names")) options.setText(shown->text());
    options.set_icons(shown->icon(), shown->large_icon());
    options.set_down(shown->Down());
}

void Tfrm_ifc_view::update_offset_captions() {
    Ribbon_Group* offset = ribbon->find_group(QStringLiteral("bar_offset"));
    Ribbon_Group* value = ribbon->find_group(QStringLiteral("bar_value"));
    if (offset == nullptr || value == nullptr || measure_panel_ == nullptr) return;
    const int kind = measurement_kind;
    // The kinds whose components the user may type in; the flag goes to set_components_editable
    // below.
    const bool typed = in(kind, {17, 18, 31, 32});
    QString group_caption;
    QString axes[3] = {QStringLiteral(" X "), QStringLiteral(" Y "), QStringLiteral(" Z ")};
    QString move_tips[3];
    if (in(kind, {7, 14, 15, 19, 22})) {
        // The area projected on the horizontal plane and on the planes normal to x and to y.
        group_caption = item_text("bar_offset_area", QStringLiteral("Rzuty powierzchni"));
        // Index 1 is YZ and index 2 is XZ; the hint keys below must keep the same order.
        axes[0] = QStringLiteral(" XY "), axes[1] = QStringLiteral(" YZ "), axes[2] = QStringLiteral(" XZ ");
        const char* keys[3] = {"plain_XY_hint", "plain_YZ_hint", "plain_XZ_hint"};
        for (int i = 0; i < 3; ++i)
            move_tips[i] = item_text(keys[i], axes[i].trimmed());
    } else if (typed) {
        // Kinds 31 and 32 both end up with the caption for the centre of rotation.
        const char* key = kind == 17 ? "btn_coordinates" : kind == 18 ? "btn_offset" : "rotate_center";
        const char16_t* design = kind == 17   ? u"Współrzędne"
                                 : kind == 18 ? u"Przesunięcie"
                                              : u"Środek obrotu";
        group_caption = item_text(key, QString::fromUtf16(design));
    } else {
        group_caption = item_text("bar_offset_length", QStringLiteral("Długość odsunięcia"));
        const char* keys[3] = {"axis_X", "axis_Y", "axis_Z"};
        const char* edits[3] = {"edit_offset_x", "edit_offset_y", "edit_offset_z"};
        const char16_t* designs[3] = {u"Oś X", u"Oś Y", u"Oś Z"};
        const char* tips[3] = {"btn_move_x_hint", "btn_move_y_hint", "btn_move_z_hint"};
        for (int i = 0; i < 3; ++i) {
            axes[i] = item_text(keys[i], item_text(edits[i], QString::fromUtf16(designs[i])));
            move_tips[i] = item_text(tips[i], QString());
        }
    }
    // Rotating about the chosen centre shows its angle alone.
    if (kind == 32) offset->setVisible(false);
    value->set_caption(kind == 32 ? item_text("rotate_angle", QStringLiteral("Kąt obrotu"))
                                  : item_text("bar_value", QStringLiteral("Wartość")));
    offset->set_caption(group_caption);
    // Shifted by one as in fields, where index 0 is the value and 1 to 3 are the components.
    for (int i = 0; i < 3; ++i)
        measure_panel_->captions[i + 1]->setText(axes[i]);
    measure_panel_->set_components_editable(typed);
    const char* move_items[3] = {"btn_move_x", "btn_move_y", "btn_move_z"};
    // For the typed kinds the tips are empty, which removes those left by the kind before.
    for (int i = 0; i < 3; ++i)
        if (Bar_Item* b = find_item(QString::fromLatin1(move_items[i]))) b->setToolTip(move_tips[i]);
}

void Tfrm_ifc_view::btn_from_selection_click(Bar_Item* sender) {
    // A measurement taken from the selection may hold products without volume: the read-out asks
    // about them once it shows the result (and then forgets the question).
    zero_volume_question_pending = true;
    struct Row {
        const char* name;
        const char* kind_button;
    };
    static constexpr Row rows[] = {{"btn_volume_from_selection", "btn_volume"},
                                   {"btn_weight_from_selection", "btn_weight"},
                                   {"btn_counting_from_selection", "btn_counting"},
                                   {"btn_area_from_selection", "btn_surface_total"}};
    const Row* row = nullptr;
    for (const Row& r : rows)
        if (sender != nullptr && sender->Name() == QLatin1String(r.name)) row = &r;
    if (row == nullptr) return;
    // Set only after the early return: each override needs its own restore, and from here the
    // method runs through to it.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    Measurement& m = renderer().measurement();
    // A measurement flagged as a plug-in's is cleared first, so that the selection is not added to
    // it.
    if (plugin_measure_shown) {
        btn_clear_measure_click();
        plugin_measure_shown = false;
    }
    Bar_Item& kind = item(row->kind_button);
    // If the button is already down, a call without a sender sets the mode again and keeps what
    // was measured, so a further selection can be added.
    if (kind.Down()) {
        btn_measure_mode_click(nullptr);
    } else {
        // Pressed before the call, because btn_measure_mode_click takes a sender that is up as
        // released and would set mode 0.
        kind.set_down(true);
        btn_measure_mode_click(&kind);
    }
    const int mode = view_link().interaction_mode();
    // These are the kinds of the four buttons in rows: 6 volume, 13 weight, 16 counting and 19
    // total surface. In another mode the selection is not taken in.
    if (in(mode, {6, 13, 16, 19})) {
        // With multiple off the selection replaces the earlier items; with it on they stay and the
        // selection is combined with them.
        if (!m.multiple) {
            if (mode == 19)
                m.areas.clear();
            else
                clear_measured_products(m.measured_products);
        }
        Area_List areas;
        std::vector<Ifc_Tree_Node*> selected(renderer().selected_nodes.begin(),
                                             renderer().selected_nodes.end());
        // The set has no order; the items are listed as the model numbers them.
        std::sort(selected.begin(), selected.end(), [](const Ifc_Tree_Node* a, const Ifc_Tree_Node* b) {
            return a->get_step_number() < b->get_step_number();
        });
        for (Ifc_Tree_Node* node : selected)
            if (node->is_active() && node->get_product() != nullptr && node->get_product()->has_geometry()) {
                Ifc_Product* p = node->get_product();
                if (mode == 19) {
                    collect_product_areas_within(p, OpenGL::Vector3d{0, 0, 0}, areas, 180);
                } else if (std::find(m.measured_products.begin(), m.measured_products.end(), p) !=
                           m.measured_products.end()) {
                    // With multiple on, taking the same selection a second time removes its
                    // products again. With it off the list was emptied above, so each product is
                    // added.
                    remove_measured_product(m.measured_products, p);
                } else {
                    add_measured_product(m.measured_products, p);
                }
            }
        if (mode == 19) {
            // One time serves the whole batch: the stamp and every area of this click carry the
            // same value.
            const double now = measure_now();
            m.areas.push_stamp(now);
            for (auto& a : areas) {
                a->selected_at = now;
                // The area is moved into m.areas, so the local list must not be used after this
                // loop.
                m.areas.toggle(std::move(a));
            }
        }
    }
    renderer().apply_view_options();
    view_link().redraw();
    // Called as after a mouse click, so the read-out is computed and the pending question on
    // products without volume can be asked.
    renderer_after_mouse();
    QGuiApplication::restoreOverrideCursor();
}
