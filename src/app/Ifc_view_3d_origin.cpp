// The coordinate system commands of the measure tab (where coordinates are shown from, and the
// centre a model turns about) and the schedule tab's timeline controls. The timeline only keeps
// its day, speed and flags: no schedule is played yet, and its tab stays hidden.
#include "app/Ifc_view_3d.h"

#include "app/measure_results.h"
#include "app/view_link.h"
#include "core/ifc_config.h"
#include "core/string_functions.h"
#include "model/product/ifc_product.h"
#include "platform/forms/ribbon/bar_item.h"
#include "render/ifc_renderer.h"
#include "render/measure_modes.h"
#include "render/renderer_navigation.h"
#include "render/takeoff_units.h"
#include "trees/ifc_tree.h"

#include <QtCore/QTimer>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpinBox>

#include <algorithm>

namespace {

constexpr int speed_step_ms = 50;
constexpr int schedule_days = 100;

// The start of the segment picked last, in the frame the read-out shows coordinates in.
const Segment* last_segment(IfcRenderer& r) {
    const std::vector<Segment>& segments = r.measurement().segments.segments;
    return segments.empty() ? nullptr : &segments.back();
}

double typed_length(const QLineEdit* edit) {
    const std::u16string text = edit->text().toStdU16String();
    return from_display_units(static_cast<double>(parse_local_double(text.c_str())), quantity_length);
}

} // namespace

void Tfrm_ifc_view::bind_origin_commands() {
    bind_click("btn_set_coordinate_center", &Tfrm_ifc_view::btn_set_coordinate_centerClick);
    bind_click("btn_set_coordinates", &Tfrm_ifc_view::btn_set_coordinatesClick);
    bind_click("btn_reset_coordinate_center", &Tfrm_ifc_view::btn_reset_coordinate_centerClick);
    bind_click("btn_play_pause", &Tfrm_ifc_view::btn_play_pause_click);
    bind_click("btn_repeat", &Tfrm_ifc_view::btn_repeat_click);
    bind_click("btn_prev_day", &Tfrm_ifc_view::btn_prev_day_click);
    bind_click("btn_next_day", &Tfrm_ifc_view::btn_next_day_click);

    // The timeline's controls belong to the schedule tab, which is never shown; they keep their
    // values for when it is.
    auto* holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("pnl_schedule"));
    holder->hide();
    tb_schedule = new QSlider(Qt::Horizontal, holder);
    tb_schedule->setObjectName(QStringLiteral("tb_schedule"));
    tb_schedule->setRange(0, schedule_days);
    tb_schedule->setPageStep(10);
    tb_timeline_speed = new QSlider(Qt::Horizontal, holder);
    tb_timeline_speed->setObjectName(QStringLiteral("tb_timeline_speed"));
    tb_timeline_speed->setRange(0, 20);
    tb_timeline_speed->setValue(15);
    auto spin = [holder](const char* name) {
        auto* edit = new QSpinBox(holder);
        edit->setObjectName(QString::fromLatin1(name));
        // A typed day outside the timeline is refused by the handler, not by the edit.
        edit->setRange(-1000000, 1000000);
        return edit;
    };
    edit_schedule_day = spin("edit_schedule_day");
    edit_min_day = spin("edit_min_day");
    edit_max_day = spin("edit_max_day");
    timer_schedule->stop();
    connect(tb_schedule, &QSlider::valueChanged, this, [this] { tb_schedule_change(); });
    connect(tb_schedule, &QSlider::sliderPressed, this, [this] { tb_schedule_mouse_down(); });
    connect(tb_schedule, &QSlider::sliderReleased, this, [this] { tb_schedule_mouse_up(); });
    connect(tb_timeline_speed, &QSlider::valueChanged, this, [this] { tb_timeline_speed_change(); });
    connect(edit_schedule_day, &QSpinBox::valueChanged, this, [this] { edit_schedule_day_on_change(); });
    connect(edit_min_day, &QSpinBox::valueChanged, this, [this] { edit_min_day_change(); });
    connect(edit_max_day, &QSpinBox::valueChanged, this, [this] { edit_max_day_change(); });
    connect(timer_schedule, &QTimer::timeout, this, [this] { timer_schedule_on_timer(); });
}

void Tfrm_ifc_view::origin_changed() {
    view_link().redraw();
    renderer_after_mouse();
    if (Ifc_Tree* m = model()) {
        m->changed = 1;
        m->project_changed = 1;
    }
}

void Tfrm_ifc_view::btn_set_coordinate_centerClick() {
    IfcRenderer& r = renderer();
    const Segment* last = last_segment(r);
    if (last == nullptr) return;
    const OpenGL::Vector3d& p = last->start.position;
    if (view_link().interaction_mode() == 31) {
        rotation_centre[0] = p.x, rotation_centre[1] = p.y, rotation_centre[2] = p.z;
        view_link().set_interaction_mode(32);
        measurement_kind = 32;
        r.measurement().kind = 32;
        update_controls();
        // The angle to turn by is typed in the value edit.
        measure_panel().edit_measure->setReadOnly(false);
        return;
    }
    r.coordinate_origin() = p;
    origin_changed();
}

void Tfrm_ifc_view::btn_set_coordinatesClick() {
    IfcRenderer& r = renderer();
    const Segment* last = last_segment(r);
    if (last == nullptr) return;
    const Measure_Results_Panel& panel = measure_panel();
    OpenGL::Vector3d origin = last->start.position;
    origin.x -= typed_length(panel.edit_offset_x);
    origin.y -= typed_length(panel.edit_offset_y);
    origin.z -= typed_length(panel.edit_offset_z);
    r.coordinate_origin() = origin;
    origin_changed();
}

void Tfrm_ifc_view::btn_reset_coordinate_centerClick() {
    // The build took the offset off every coordinate, so the file's own origin lies at its negation.
    renderer().coordinate_origin() = OpenGL::Vector3d::scaled(global_model_offset, -1);
    origin_changed();
}

void Tfrm_ifc_view::btn_play_pause_click() {
    if (timer_schedule->isActive())
        stop_schedule_playback();
    else
        start_schedule_playback();
}

void Tfrm_ifc_view::btn_repeat_click() {
    schedule_repeat = item("btn_repeat").Down();
    update_controls();
}

void Tfrm_ifc_view::btn_prev_day_click() {
    tb_schedule->setValue(tb_schedule->value() - 1);
}

void Tfrm_ifc_view::btn_next_day_click() {
    tb_schedule->setValue(tb_schedule->value() + 1);
}

void Tfrm_ifc_view::edit_schedule_day_on_change() {
    const int day = edit_schedule_day->value();
    if (day >= tb_schedule->minimum() && day <= tb_schedule->maximum()) tb_schedule->setValue(day);
}

void Tfrm_ifc_view::tb_timeline_speed_change() {
    timer_schedule->setInterval(
        std::max(1, (tb_timeline_speed->maximum() - tb_timeline_speed->value()) * speed_step_ms));
}

void Tfrm_ifc_view::tb_schedule_mouse_down() {
    timer_schedule->stop();
}

void Tfrm_ifc_view::tb_schedule_mouse_up() {
    if (schedule_playing) timer_schedule->start();
}
