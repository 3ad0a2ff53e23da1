// The display commands of the main window: skin and background together, model colours, the
// plans' projection lines, touch and move modes, the transparency of selected and unselected
// objects, the storey spread, and moving the current cutting plane by section steps.
#include "app/Ifc_view_3d.h"

#include <QtWidgets/QMenu> // before the controls: their QPointer<QMenu> members need the class

#include "app/plugin_link.h"
#include "app/ribbon_items.h"
#include "app/view_link.h"
#include "controls/Kv_captionpanel.h"
#include "controls/Kv_custom_button.h"
#include "controls/Kv_splitter.h"
#include "controls/Kv_tree_grid.h"
#include "core/Localization.h"
#include "core/ifc_config.h"
#include "model/product/product_colouring.h"
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon.h"
#include "render/cutting_plane_steps.h"
#include "render/ifc_renderer.h"
#include "render/opengl_control.h"
#include "render/renderer_navigation.h"
#include "trees/ifc_tree.h"

#include <QtCore/QSignalBlocker>
#include <QtGui/QCursor>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QWidgetAction>

#include <algorithm>
#include <cstring>

namespace {

// The track bars' positions are four times the renderer's transparency byte (255 opaque).
constexpr int transparency_bar_max = 1020;
// One tick is 51 positions, so the full travel of 1020 splits into 20 equal ticks. Each tick is
// 12.75 steps of the transparency byte.
constexpr int transparency_bar_tick = 51;
// The move-mode button's pictures, up and down.
constexpr int move_mode_picture_up = 71;
constexpr int move_mode_picture_down = 72;

// The two tables below fill this by position, so a new or moved field must change in both. The
// first three values are widths for grid column 0, the splitters and the panel buttons; the last
// two are font sizes in points.
struct Touch_Sizes {
    int column_0, splitter, panel_button, ribbon_font, panel_font;
};
constexpr Touch_Sizes touch_on{25, 12, 38, 11, 10};
constexpr Touch_Sizes touch_off{15, 4, 19, 9, 8};

// The parent owns the bar. The page step equals the tick, so paging moves a whole tick while the
// arrow keys move by one position. No signal is connected here; the caller does that once the
// range is set.
QSlider* make_track_bar(QWidget* parent, const char* name, int min, int max, int tick) {
    auto* bar = new QSlider(Qt::Horizontal, parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setRange(min, max);
    bar->setTickInterval(tick);
    bar->setPageStep(tick);
    bar->setSingleStep(1);
    bar->setTickPosition(QSlider::TicksBelow);
    bar->setMinimumWidth(160);
    return bar;
}

// The track bars of a drop-down button: one labelled row each, held by a control container (a
// widget entry of the button's menu) named after it.
QWidget* add_track_bar_container(Bar_Item& button, const char* container_name) {
    // The button must already have its drop-down menu, because the menu becomes the parent of the
    // container and is used without a check.
    QMenu* menu = button.DropDownMenu();
    auto* holder = new QWidgetAction(menu);
    holder->setObjectName(QString::fromLatin1(container_name));
    auto* panel = new QWidget(menu);
    panel->setObjectName(QString::fromLatin1(container_name) + QStringLiteral("_panel"));
    auto* rows = new QFormLayout(panel);
    rows->setContentsMargins(8, 4, 8, 4);
    // The widget action takes ownership of the panel, so the caller gets only a borrowed pointer.
    // Its layout is a QFormLayout, which the callers rely on when they cast it to add their rows.
    holder->setDefaultWidget(panel);
    menu->addAction(holder);
    return panel;
}

QString text_of(const char* key) {
    return to_qstring(program_texts.get(key));
}

// Integer division drops the remainder, so four neighbouring positions share one byte: 0 to 3 give
// 0, 510 gives 127 and 1020 gives 255. The clamp keeps the cast from wrapping round.
uint8_t transparency_byte(int position) {
    return static_cast<uint8_t>(std::clamp(position / 4, 0, 255));
}

} // namespace

// The match is exact and case-sensitive, and the name must not be null because it goes straight to
// strcmp.
bool Tfrm_ifc_view::has_display_command(const char* item) {
    for (const char* name : {"btn_use_colors", "btn_touch_mode", "btn_antialiasing", "btn_active_selection"})
        if (std::strcmp(item, name) == 0) return true;
    return false;
}

// A ribbon without the named button is accepted and simply gets no connection. The handler takes
// no argument, so it has to look up its own button or setting.
void Tfrm_ifc_view::bind_click(const char* name, void (Tfrm_ifc_view::*handler)()) {
    if (Bar_Item* b = find_item(QString::fromLatin1(name)))
        connect(b, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
}

void Tfrm_ifc_view::bind_display_commands() {
    bind_click("btn_use_colors", &Tfrm_ifc_view::btn_use_colors_click);
    bind_click("btn_touch_mode", &Tfrm_ifc_view::btn_touch_mode_click);
    bind_click("btn_antialiasing", &Tfrm_ifc_view::btn_antialiasing_click);
    bind_click("btn_move_mode", &Tfrm_ifc_view::btn_move_modeClick);
    bind_click("btn_bold_projections", &Tfrm_ifc_view::btn_bold_projectionsClick);
    bind_click("btn_projection_all", &Tfrm_ifc_view::btn_projection_allClick);
    bind_click("btn_storey_reset", &Tfrm_ifc_view::btn_storey_resetClick);
    Bar_Item& move_mode = item("btn_move_mode");
    move_mode.ImageIndex = move_mode_picture_up;

    // Both transparency bars go into the menu of the same button, each in its own container, with
    // the one for selected objects first.
    QWidget* selected = add_track_bar_container(item("btn_alpha"), "btn_container_sel_transparency");
    tb_sel_transparency =
        make_track_bar(selected, "tb_sel_transparency", 0, transparency_bar_max, transparency_bar_tick);
    static_cast<QFormLayout*>(selected->layout())
        ->addRow(text_of("txt_selected_transparency"), tb_sel_transparency);
    QWidget* unselected = add_track_bar_container(item("btn_alpha"), "btn_container_unsel_transparency");
    tb_unsel_transparency =
        make_track_bar(unselected, "tb_unsel_transparency", 0, transparency_bar_max, transparency_bar_tick);
    static_cast<QFormLayout*>(unselected->layout())
        ->addRow(text_of("txt_unselected_transparency"), tb_unsel_transparency);
    // Connected only after both bars have their range, so building them can't run the handlers,
    // which write to the configuration and redraw.
    connect(tb_sel_transparency, &QSlider::valueChanged, this, [this] { tb_sel_transparency_on_changed(); });
    connect(tb_unsel_transparency, &QSlider::valueChanged, this,
            [this] { tb_unsel_transparency_on_changed(); });

    QWidget* spread = add_track_bar_container(item("btn_storey_spread"), "btn_container_storey_spread");
    auto* spread_rows = static_cast<QFormLayout*>(spread->layout());
    // Positions are hundredths of the spread factor given to the renderer: X and Y run from -1.25
    // to 1.25, while Z runs from 0 to 1 and so never goes negative.
    tb_storey_x = make_track_bar(spread, "tb_storey_x", -125, 125, 25);
    tb_storey_y = make_track_bar(spread, "tb_storey_y", -125, 125, 25);
    tb_storey_z = make_track_bar(spread, "tb_storey_z", 0, 100, 10);
    spread_rows->addRow(QStringLiteral("X"), tb_storey_x);
    spread_rows->addRow(QStringLiteral("Y"), tb_storey_y);
    spread_rows->addRow(QStringLiteral("Z"), tb_storey_z);
    for (QSlider* bar : {tb_storey_x, tb_storey_y, tb_storey_z})
        connect(bar, &QSlider::valueChanged, this, [this] { tb_storey_Change(); });
    item("btn_storey_reset").setEnabled(false);
    // This is the way back from the renderer to the bars. set_storey_spread doesn't call
    // explode_storeys, so a report from the renderer can't start another spread.
    renderer().on_storey_spread = [this](int x, int y, int z) { set_storey_spread(x, y, z); };
    // The bars must exist by now. The argument order is unselected first, then selected, and
    // swapping two plain integers would compile without complaint.
    set_transparency_bars(main_config->unsel_transparency, main_config->select_transparency);
}

void Tfrm_ifc_view::btn_change_color_scheme_click(Bar_Item* sender) {
    // Kept before the setting is overwritten, since the comparison further down decides whether
    // the view needs a redraw of its own.
    const SkinType old_skin = main_config->skin;
    auto named = [sender](const char* name) {
        return sender != nullptr && sender->objectName() == QLatin1String(name);
    };
    // Any other sender, a null one included, falls through to the blue skin with background 1. The
    // skin and the background number are always set as a pair.
    if (named("btn_modern_white")) {
        main_config->back_color = 0;
        main_config->skin = SkinType::White2013;
    } else if (named("btn_graphite")) {
        main_config->back_color = 3;
        main_config->skin = SkinType::Black2010;
    } else {
        main_config->back_color = 1;
        main_config->skin = SkinType::Blue;
    }
    update_background_buttons();
    IfcRenderer& r = renderer();
    r.set_colour_scheme(main_config->back_color);
    r.apply_view_options();
    apply_skin();
    // A new skin repaints the whole window, the view with it.
    if (main_config->skin == old_skin) view_link().redraw();
    plugin_container().notify_gui_colors_change();
    update_controls();
}

void Tfrm_ifc_view::apply_skin_texts() {
    // The flat skins show the captions without the blanks that pad them in the others.
    const bool flat = main_config->skin == SkinType::White2013 || main_config->skin == SkinType::Black2010;
    auto caption = [flat](const char* key) { return flat ? text_of(key).trimmed() : text_of(key); };
    // A tab whose key has no text in the loaded language keeps the caption it already has.
    for (const char* tab :
         {"tab_view", "tab_objects", "tab_sections", "tab_measure", "tab_changes", "tab_plugins"})
        if (program_texts.contains(tab)) ribbon->set_tab_caption(QString::fromLatin1(tab), caption(tab));
    if (program_texts.contains("tab_file")) ribbon->set_application_caption(caption("tab_file"));
}

void Tfrm_ifc_view::bar_settings_button_click() {
    // popup returns at once instead of waiting for a choice, and a button without a menu does
    // nothing.
    if (QMenu* menu = item("btn_detail").DropDownMenu()) menu->popup(QCursor::pos());
}

void Tfrm_ifc_view::btn_use_colors_click() {
    Bar_Item& button = item("btn_use_colors");
    // Here the button leads and the setting follows its pressed state. The antialiasing command
    // works the other way, flipping the setting itself.
    main_config->use_colors = button.Down();
    // The schedule's own colours never show (its tab stays hidden), so the colouring stays by
    // category, which takes the model's colours as the setting says.
    renderer().colouring = color_product_by_category;
    apply_view_settings();
    update_controls();
}

void Tfrm_ifc_view::btn_antialiasing_click() {
    main_config->antialiasing = !main_config->antialiasing;
    // The frame is drawn into a framebuffer of its own, so only that buffer changes: the control,
    // its context and everything compiled in it stay.
    if (OpenGL::TOpenGl* control = renderer().control())
        control->set_samples(main_config->antialiasing ? 8 : 0);
    view_link().redraw();
    update_controls();
}

void Tfrm_ifc_view::btn_bold_projectionsClick() {
    // A reference into the renderer's options, so the flip takes effect there directly. Any
    // non-zero value counts as on and becomes 0; update_display_items later reads the same byte
    // for the button.
    uint8_t& bold = renderer().view_options.flattened_thick_lines;
    bold = bold != 0 ? 0 : 1;
    view_link().redraw();
    update_controls();
}

void Tfrm_ifc_view::btn_projection_allClick() {
    uint8_t& all = renderer().view_options.flattened_edges_of_all;
    all = all != 0 ? 0 : 1;
    view_link().redraw();
    update_controls();
}

void Tfrm_ifc_view::btn_move_modeClick() {
    Bar_Item& button = item("btn_move_mode");
    // The mode is copied from the button's pressed state, and the picture is then chosen from that
    // same state so that the two agree.
    renderer().navigation().navigation.move_mode = button.Down();
    button.ImageIndex = button.Down() ? move_mode_picture_down : move_mode_picture_up;
    button.setText(text_of("btn_move_mode"));
}

void Tfrm_ifc_view::set_touch_font_sizes(bool on) {
    const int size = on ? touch_on.ribbon_font : touch_off.ribbon_font;
    // Updates are held while the fonts change, so the ribbon doesn't repaint in between. They must
    // be switched on again below, or the ribbon would stay frozen.
    ribbon->setUpdatesEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{ribbon, bar_location, statusBar()}) {
        // Changing a copy of the widget's current font keeps its family and weight; only the point
        // size differs.
        QFont font = w->font();
        font.setPointSize(size);
        w->setFont(font);
    }
    ribbon->setUpdatesEnabled(true);
}

void Tfrm_ifc_view::btn_touch_mode_click() {
    const bool on = item("btn_touch_mode").Down();
    const Touch_Sizes& s = on ? touch_on : touch_off;
    // This switch belongs to the grid class, not to one grid, so it isn't limited to the two grids
    // resized here.
    KV_standard_grid::touchMode = on;
    // A grid that has no columns yet has no column 0 to widen, so it is passed over.
    for (KV_tree_grid* g : {grid, grid_prop}) {
        if (g->ColCount() > 0) g->setColWidths(0, s.column_0);
    }
    splitter->setHandleWidth(s.splitter);
    main_splitter->setHandleWidth(s.splitter);
    for (KV_custom_button* b : {btn_menu, btn_expand, btn_close, btn_only_active})
        b->setFixedWidth(s.panel_button);
    set_touch_font_sizes(on);
    QFont name_font = pnl_name->font();
    name_font.setPointSize(s.panel_font);
    pnl_name->setFont(name_font);
    for (KV_tree_grid* g : {grid, grid_prop}) {
        // Font and row height change together while repainting is held off. Each DenyRepaint needs
        // its AllowRepaint, and the view is refreshed once at the end.
        g->DenyRepaint();
        QFont font = g->font();
        font.setPointSize(s.panel_font);
        g->setFont(font);
        g->SetDefaultRowHeight();
        g->AllowRepaint();
        g->UpdateView();
    }
    main_config->touch_mode = on;
    renderer().touch_mode = on;
    apply_skin();
    plugin_container().notify_gui_colors_change();
    update_controls();
}

// Moves the bars and the renderer's values together without touching the configuration. Input is
// clamped first, so 300 becomes 255 and bar position 1020. It neither applies the options nor
// redraws, which is left to the caller.
void Tfrm_ifc_view::set_transparency_bars(int unselected, int selected) {
    const uint8_t unsel = static_cast<uint8_t>(std::clamp(unselected, 0, 255));
    const uint8_t sel = static_cast<uint8_t>(std::clamp(selected, 0, 255));
    {
        // Without the blockers setValue would run the change handlers, which save the setting and
        // redraw for each bar. The inner scope releases them as soon as both bars are set.
        const QSignalBlocker hold_sel(tb_sel_transparency);
        const QSignalBlocker hold_unsel(tb_unsel_transparency);
        tb_sel_transparency->setValue(sel * 4);
        tb_unsel_transparency->setValue(unsel * 4);
    }
    Colour_View_Options& colours = renderer().view_options.colours;
    // The field names don't tell which is which: opaque_alpha holds the value for unselected
    // objects and transparent_alpha the one for selected objects.
    colours.opaque_alpha = unsel;
    colours.transparent_alpha = sel;
}

// Both references are written in place, so the caller must pass the renderer value and the setting
// that belong to the same bar. The setting stores the byte, not the position: position 510 is
// saved as 127.
void Tfrm_ifc_view::apply_transparency_bar(const QSlider& bar, uint8_t& alpha, int32_t& setting) {
    alpha = transparency_byte(bar.value());
    setting = alpha;
    renderer().apply_view_options();
    view_link().redraw();
    update_controls();
}

void Tfrm_ifc_view::tb_sel_transparency_on_changed() {
    apply_transparency_bar(*tb_sel_transparency, renderer().view_options.colours.transparent_alpha,
                           main_config->select_transparency);
}

void Tfrm_ifc_view::tb_unsel_transparency_on_changed() {
    apply_transparency_bar(*tb_unsel_transparency, renderer().view_options.colours.opaque_alpha,
                           main_config->unsel_transparency);
}

void Tfrm_ifc_view::tb_storey_Change() {
    // All three bars share this handler, so it reads every position whichever bar moved.
    const int x = tb_storey_x->value(), y = tb_storey_y->value(), z = tb_storey_z->value();
    IfcRenderer& r = renderer();
    // Dividing by 100.0 keeps the fraction: position 25 gives 0.25, where integer division would
    // give 0.
    r.explode_storeys(x / 100.0, y / 100.0, z / 100.0);
    item("btn_storey_reset").setEnabled(x != 0 || y != 0 || z != 0);
    if (Ifc_Tree* m = model()) {
        // The model keeps the raw bar positions, not the fractions, in the same form
        // set_storey_spread writes them.
        m->storey_offsets[0] = x, m->storey_offsets[1] = y, m->storey_offsets[2] = z;
    }
    // Moved storeys change where objects lie, so the extents of the selection and of the scene are
    // worked out again before the redraw.
    r.selection.update_selection_extent();
    r.update_scene_extent();
    view_link().redraw();
    // Gives the keyboard back to the view, which the slider would otherwise keep after being
    // dragged.
    view->setFocus();
}

void Tfrm_ifc_view::set_storey_spread(int x, int y, int z) {
    {
        // Setting the bars must not run tb_storey_Change, which would spread the storeys up to
        // three times, the first times with only some of the new values in place.
        const QSignalBlocker hold_x(tb_storey_x), hold_y(tb_storey_y), hold_z(tb_storey_z);
        tb_storey_x->setValue(x);
        tb_storey_y->setValue(y);
        tb_storey_z->setValue(z);
    }
    item("btn_storey_reset").setEnabled(false);
    if (Ifc_Tree* m = model()) {
        m->storey_offsets[0] = x, m->storey_offsets[1] = y, m->storey_offsets[2] = z;
    }
}

void Tfrm_ifc_view::btn_storey_resetClick() {
    set_storey_spread(0, 0, 0);
    IfcRenderer& r = renderer();
    // The bars were reset with their signals blocked, so the geometry has to be put back here
    // explicitly, and before the extents and the view are computed from it.
    r.explode_storeys(0, 0, 0);
    item("btn_storey_reset").setEnabled(false);
    r.selection.update_selection_extent();
    reset_view();
    renderer_after_mouse();
    update_controls();
}

void Tfrm_ifc_view::step_cutting_plane(int direction) {
    IfcRenderer& r = renderer();
    // A false result means no plane was moved, so the caps, the view and the offset edit are left
    // alone.
    if (!step_current_cutting_plane(r.view_options, r.coordinate_origin(), cut_step_mm, direction)) return;
    // The caps belong to the plane's former place and must be marked before the redraw, so that
    // they aren't taken as current.
    r.section_caps_stale = true;
    view_link().redraw();
    // The offset edit shows where the plane went, as its label in the view does.
    show_measure_value();
}

// Takes an absolute offset in metres, while a step is given in millimetres. Unlike
// step_cutting_plane, it leaves the displayed measure value untouched.
void Tfrm_ifc_view::set_cutting_plane_offset(double metres) {
    IfcRenderer& r = renderer();
    if (!set_current_cutting_plane_offset(r.view_options, r.coordinate_origin(), metres)) return;
    r.section_caps_stale = true;
    view_link().redraw();
}

void Tfrm_ifc_view::scale_projection_distance(int delta) {
    IfcRenderer& r = renderer();
    const Plans_Distance_Change change = scale_plans_distance(r.view_options, delta);
    if (change == Plans_Distance_Change::none) return;
    // Only this result calls for a new scene extent; any other change needs just the redraw.
    if (change == Plans_Distance_Change::extent_again) r.update_scene_extent();
    view_link().redraw();
}

// State flows one way here, from the renderer's options to the ribbon, so the buttons also follow
// changes made elsewhere. Buttons missing from the ribbon are skipped.
void Tfrm_ifc_view::update_display_items() {
    const ViewOptions& vo = renderer().view_options;
    if (Bar_Item* b = find_item(QStringLiteral("btn_bold_projections")))
        b->set_down(vo.flattened_thick_lines != 0);
    if (Bar_Item* b = find_item(QStringLiteral("btn_projection_all")))
        b->set_down(vo.flattened_edges_of_all != 0);
    if (Bar_Item* b = find_item(QStringLiteral("btn_move_mode")))
        b->set_down(renderer().navigation().navigation.move_mode);
    // The spread acts on a model's storeys, so the bars are disabled while no model is open.
    for (QSlider* bar : {tb_storey_x, tb_storey_y, tb_storey_z})
        if (bar != nullptr) bar->setEnabled(model() != nullptr);
    // The coordinate system bar shows in the coordinates (17) and the rotation centre (31) kinds.
    // Its commands stay enabled: a point is picked without a refresh of the ribbon, and without
    // one they do nothing.
    const int kind = measurement_kind;
    // Kind 17 shows both commands and kind 31 hides both. For any other kind their visibility
    // stays as it was.
    if (kind == 17 || kind == 31) {
        item("btn_set_coordinates").setVisible(kind == 17);
        item("btn_reset_coordinate_center").setVisible(kind == 17);
    }
    item("btn_repeat").set_down(schedule_repeat);
}
