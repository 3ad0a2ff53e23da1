// The measure tab of the main window: which measurement the 3D view takes, switching it off,
// clearing and undoing what was measured, and the read-out after every measuring click.
#include "app/Ifc_view_3d.h"
#include "app/measure_results.h"
#include "app/view_link.h"
#include "core/ifc_config.h"
#include "platform/forms/ribbon/bar_item.h"
#include "render/ifc_renderer.h"
#include "render/measure_modes.h"

#include <QtWidgets/QStatusBar>

#include <algorithm>
#include <initializer_list>

namespace {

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

bool is_measure_mode(int mode) {
    return mode >= 6 && mode <= 34;
}

bool is_area_measure_kind(int kind) {
    return kind == 7 || kind == 14 || kind == 15 || kind == 19;
}

// Choosing the same kind again keeps what was measured, except for the kinds whose picks do not
// add up (the free polygon and the plane angles start anew).
bool keeps_measurements(int previous, int next) {
    if (is_area_measure_kind(previous) && is_area_measure_kind(next)) return true;
    if (previous != next) return false;
    return next != 22 && next != 24 && next != 25 && !is_area_measure_kind(next);
}

} // namespace

void Tfrm_ifc_view::bind_measure_commands() {
    for (const Kind_Button& b : kind_buttons)
        if (Bar_Item* button = find_item(QString::fromLatin1(b.name)))
            connect(button, &QAction::triggered, this, [this, button] { btn_measure_mode_click(button); });
    if (Bar_Item* b = find_item(QStringLiteral("btn_largest_edge"))) b->setVisible(false);
    auto bind = [this](const char* name, void (Tfrm_ifc_view::*handler)()) {
        if (Bar_Item* b = find_item(QString::fromLatin1(name)))
            connect(b, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    bind("btn_cancel_measure", &Tfrm_ifc_view::btn_cancel_measure_click);
    bind("btn_clear_measure", &Tfrm_ifc_view::btn_clear_measure_click);
    bind("btn_undo_measure", &Tfrm_ifc_view::btn_undo_measure_click);
    measure_panel_ = new Measure_Results_Panel(statusBar(), true);
    statusBar()->addPermanentWidget(measure_panel_);
    renderer().after_mouse = [this](IfcRenderer&) { renderer_after_mouse(); };
}

void Tfrm_ifc_view::btn_measure_mode_click(Bar_Item* sender) {
    const int previous_kind = measurement_kind;
    int mode = view_link().interaction_mode();
    if (sender != nullptr && !sender->Down()) {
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
    if (sender != nullptr && is_measure_mode(mode)) {
        if (!keeps_measurements(previous_kind, mode)) btn_clear_measure_click();
        measurement_kind = mode;
        renderer().measurement().kind = static_cast<std::uint8_t>(mode);
    }
    update_controls();
}

void Tfrm_ifc_view::btn_cancel_measure_click() {
    view_link().set_interaction_mode(0);
    update_controls();
}

void Tfrm_ifc_view::btn_clear_measure_click() {
    renderer().clear_measurement();
    renderer().apply_view_options();
    view_link().redraw();
    update_measure_results();
}

void Tfrm_ifc_view::btn_undo_measure_click() {
    Measurement& m = renderer().measurement();
    m.kind = static_cast<std::uint8_t>(measurement_kind);
    m.undo_last();
    renderer().apply_view_options();
    view_link().redraw();
    update_measure_results();
}

void Tfrm_ifc_view::renderer_after_mouse() {
    if (is_measure_mode(view_link().interaction_mode())) update_measure_results();
    statusBar()->update();
}

void Tfrm_ifc_view::update_measure_results() {
    Measurement& m = renderer().measurement();
    Measure_Results_Settings s;
    s.precision = std::clamp(static_cast<int>(main_config->measure_round), 0, 6);
    s.unit_system = static_cast<int>(main_config->inter_unit);
    s.unit_kg = main_config->unit_kg;
    s.density = main_config->density;
    s.multiple = m.multiple;
    const Measure_Results& r =
        measure_panel_->update_measure_results(m, static_cast<std::uint8_t>(measurement_kind), s);
    Measure_Label_Values& shown = renderer().measure_values;
    shown.value = r.value;
    std::copy(std::begin(r.components), std::end(r.components), std::begin(shown.offset));
    shown.invalid_volume = r.zero_volume_found;
    if (r.cleared) deselect_all();
    update_measure_kind_buttons();
}

void Tfrm_ifc_view::update_measure_kind_buttons() {
    const int mode = view_link().interaction_mode();
    for (const Kind_Button& b : kind_buttons)
        if (Bar_Item* button = find_item(QString::fromLatin1(b.name))) button->set_down(mode == b.kind);
    const bool has_measurement = measure_panel_ != nullptr && measure_panel_->results().has_measurement;
    for (const char* name : {"btn_undo_measure", "btn_clear_measure"})
        if (Bar_Item* b = find_item(QString::fromLatin1(name))) b->setEnabled(has_measurement);
    update_escape_shortcuts();
}
