// How the model is looked at: the minimap's range, the walk ("fly") mode with its step and
// height lock, the quarter turns and the field of view, snapping, the inches among the unit
// systems, the old grid item, the view history's undo and redo with their menus, the
// regeneration of the geometry and the choice of a node in the location bar.
#include "app/Ifc_view_3d.h"

#include <QtWidgets/QMenu> // before the controls: their QPointer<QMenu> members need the class

#include "app/Ifc_location_bar.h"
#include "app/view_link.h"
#include "controls/Drag_and_drop.h"
#include "controls/Kv_tree_grid.h"
#include "core/Localization.h"
#include "core/ifc_config.h"
#include "core/kv_undo_redo.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon_widgets.h"
#include "render/cutting_plane_steps.h"
#include "render/ifc_renderer.h"
#include "render/ifc_undo_cam.h"
#include "render/measure_modes.h"
#include "render/opengl_control.h"
#include "render/render_context.h"
#include "render/renderer_navigation.h"
#include "step/generated/ifc_entity_types.h"
#include "step/ifc_type_captions.h"
#include "trees/ifc_tree.h"
#include "trees/lay_tree.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QSlider>
#include <QtWidgets/QWidgetAction>

#include <cmath>

namespace {

// The walk steps of the step menu, millimetres.
constexpr double short_walk_step_mm = 500.0;
constexpr double long_walk_step_mm = 10000.0;
// A quarter turn of the quarter-turn buttons.
constexpr double quarter_turn_degrees = 90.0;
// The field-of-view slider's range, degrees.
constexpr int narrowest_fov = 10;
constexpr int widest_fov = 120;

struct Range_Row {
    const char* item;
    int metres;
};
const Range_Row minimap_range_items[] = {
    {"btn_minimap_zoom_all", 0}, {"btn_minimap_zoom_10", 10}, {"btn_minimap_zoom_20", 20}};

// Items made without a menu of their own join the menu of the holder.
void join_menu(const Tfrm_ifc_view& w, const char* holder, std::initializer_list<const char*> names) {
    Bar_Item* h = w.find_item(QString::fromLatin1(holder));
    if (h == nullptr || h->DropDownMenu() == nullptr) return;
    for (const char* name : names)
        if (Bar_Item* b = w.find_item(QString::fromLatin1(name))) h->DropDownMenu()->addAction(b);
}

void set_down(const Tfrm_ifc_view& w, const char* name, bool on) {
    if (Bar_Item* b = w.find_item(QString::fromLatin1(name))) b->set_down(on);
}

// The structure grid's presses for the header sort and the drag out of the grid.
class Grid_Mouse_Filter final : public QObject {
public:
    explicit Grid_Mouse_Filter(std::function<bool(QMouseEvent&)> on_mouse) : on_mouse_(std::move(on_mouse)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        const QEvent::Type t = e->type();
        if (t != QEvent::MouseButtonPress && t != QEvent::MouseMove && t != QEvent::MouseButtonRelease)
            return false;
        return on_mouse_(*static_cast<QMouseEvent*>(e));
    }

private:
    std::function<bool(QMouseEvent&)> on_mouse_;
};

// The text an object dragged out of the structure grid carries.
constexpr char grid_drag_text[] = "2CC50DFB-AC97-45C7-92C3-704F54AA6572";
// A header click this close to a column border resizes rather than sorts.
constexpr int sort_border_px = 4;

} // namespace

void Tfrm_ifc_view::bind_navigation_commands() {
    join_menu(*this, "btn_minimap", {"btn_minimap_zoom_all", "btn_minimap_zoom_10", "btn_minimap_zoom_20"});
    join_menu(*this, "btn_unit_system", {"btn_inches"});
    join_menu(*this, "btn_grid", {"btn_grid_old"});
    for (const Range_Row& row : minimap_range_items)
        if (Bar_Item* b = find_item(QString::fromLatin1(row.item)))
            connect(b, &QAction::triggered, this,
                    [this, metres = row.metres] { btn_minimap_zoom_click(metres); });
    auto on_click = [this](const char* name, auto handler) {
        if (Bar_Item* b = find_item(QString::fromLatin1(name)))
            connect(b, &QAction::triggered, this, [this, b, handler] { handler(*this, *b); });
    };
    on_click("btn_fly_mode", [](Tfrm_ifc_view& w, Bar_Item&) { w.btn_fly_modeClick(); });
    on_click("btn_max_05", [](Tfrm_ifc_view& w, Bar_Item&) { w.btn_max_step_click(short_walk_step_mm); });
    on_click("btn_max_10", [](Tfrm_ifc_view& w, Bar_Item&) { w.btn_max_step_click(long_walk_step_mm); });
    on_click("btn_fix_z", [](Tfrm_ifc_view& w, Bar_Item&) { w.btn_fix_zClick(); });
    on_click("btn_turn_left", [](Tfrm_ifc_view& w, Bar_Item&) { w.btn_turn_click(quarter_turn_degrees); });
    on_click("btn_turn_right", [](Tfrm_ifc_view& w, Bar_Item&) { w.btn_turn_click(-quarter_turn_degrees); });
    on_click("btn_inches", [](Tfrm_ifc_view& w, Bar_Item& b) { w.btn_metric_system_click(b); });
    on_click("btn_grid_old", [](Tfrm_ifc_view& w, Bar_Item& b) { w.btn_grid_Click(b); });
    on_click("btn_ifc_undo", [](Tfrm_ifc_view& w, Bar_Item&) { w.btn_ifc_undo_on_click(false); });
    on_click("btn_ifc_redo", [](Tfrm_ifc_view& w, Bar_Item&) { w.btn_ifc_undo_on_click(true); });
    // The quick-access bar's undo and redo step the same view history.
    on_click("btn_undo", [](Tfrm_ifc_view& w, Bar_Item&) { w.btn_ifc_undo_on_click(false); });
    on_click("btn_redo", [](Tfrm_ifc_view& w, Bar_Item&) { w.btn_ifc_undo_on_click(true); });
    on_click("btn_zoom_all", [](Tfrm_ifc_view& w, Bar_Item&) { w.btn_zoom_all_click(); });
    // Ctrl+Z and Ctrl+Y work wherever the window has the focus, also while the tab that shows the
    // items is not the one open.
    for (const char* name : {"btn_ifc_undo", "btn_ifc_redo"})
        if (Bar_Item* b = find_item(QString::fromLatin1(name))) addAction(b);
    on_click("btn_regen", [](Tfrm_ifc_view& w, Bar_Item&) { w.btn_regenClick(); });
    on_click("btn_active_selection", [](Tfrm_ifc_view& w, Bar_Item&) { w.btn_active_selectionClick(); });
    on_click("btn_move_to_selected", [](Tfrm_ifc_view& w, Bar_Item&) { w.btn_move_to_selected_click(); });
    if (Bar_Item* fly = find_item(QStringLiteral("btn_fly_mode"))) {
        fly->set_button_style(Bar_Button_Style::bsCheckedDropDown);
        if (QMenu* steps = fly->DropDownMenu()) {
            steps->setObjectName(QStringLiteral("popup_max_step"));
            connect(steps, &QMenu::aboutToShow, this, [this] { popup_max_stepPopup(); });
        }
    }
    for (const char* name : {"btn_ifc_undo", "btn_ifc_redo"})
        if (Bar_Item* b = find_item(QString::fromLatin1(name));
            b != nullptr && b->DropDownMenu() != nullptr) {
            const bool redo = name[8] == 'r';
            b->DropDownMenu()->setObjectName(redo ? QStringLiteral("popup_ifc_redo")
                                                  : QStringLiteral("popup_ifc_undo"));
            connect(b->DropDownMenu(), &QMenu::aboutToShow, this,
                    [this, redo] { popup_ifc_undo_on_popup(redo); });
        }
    if (Bar_Item* fov = find_item(QStringLiteral("tb_fov"));
        fov != nullptr && fov->DropDownMenu() != nullptr) {
        fov_slider = new QSlider(Qt::Horizontal);
        fov_slider->setObjectName(QStringLiteral("tb_fov_slider"));
        fov_slider->setRange(narrowest_fov, widest_fov);
        fov_slider->setMinimumWidth(160);
        fov_slider->setValue(main_config->perspective_fov);
        auto* holder = new QWidgetAction(fov->DropDownMenu());
        holder->setDefaultWidget(fov_slider);
        fov->DropDownMenu()->addAction(holder);
        connect(fov_slider, &QSlider::valueChanged, this, [this](int v) { tb_fovChange(v); });
    }
    grid_drag_filter_ = std::make_unique<Grid_Mouse_Filter>([this](QMouseEvent& e) {
        const QPoint at = e.position().toPoint();
        if (e.type() == QEvent::MouseButtonPress && e.button() == Qt::LeftButton) {
            grid_press_ = at;
            grid_drag_armed_ = true;
        } else if (e.type() == QEvent::MouseButtonRelease && e.button() == Qt::LeftButton) {
            grid_drag_armed_ = false;
        } else if (e.type() == QEvent::MouseMove && grid_drag_armed_ && (e.buttons() & Qt::LeftButton) != 0 &&
                   grid_drag_starts(at.x() - grid_press_.x(), at.y() - grid_press_.y())) {
            grid_drag_armed_ = false;
            start_text_drag(*grid, grid_drag_text, drop_copy | drop_move);
            return true;
        }
        return false;
    });
    grid->viewport()->installEventFilter(grid_drag_filter_.get());
}

bool Tfrm_ifc_view::grid_drag_starts(int dx, int dy) {
    return std::abs(dx) > 4 || std::abs(dy) >= 5;
}

void Tfrm_ifc_view::structure_grid_head_click(int col, int x) {
    const int tree = main_config->tree;
    if (!model_ || tree == CTT_STRUCTURE || tree == CTT_NONE) return;
    const int id = grid->get_col_id(col);
    if (id != 4 && id != 5) return;
    const QRect head = grid->CellRect(col, 0);
    if (x - head.left() < sort_border_px || head.right() + 1 - x < sort_border_px) return;
    if (grid->getSortColId() != id) grid->setSortColId(id);
    grid_sort_direction_ = 1 - grid_sort_direction_;
    Smp_Node* root = structure_root(tree);
    if (root == nullptr) return;
    const bool descending = grid_sort_direction_ == 1;
    root->stable_sort_children(
        [&](const Smp_Node& a, const Smp_Node& b) {
            return layer_row_sorts_before(static_cast<const Lay_Tree_Node&>(a),
                                          static_cast<const Lay_Tree_Node&>(b), id, descending);
        },
        true);
    grid->ForceRedraw(true);
    if (Ifc_Tree_Node* last = renderer().selection.last_selected()) select_node_in_tree(last, false, false);
}

bool Tfrm_ifc_view::layer_row_sorts_before(const Lay_Tree_Node& a, const Lay_Tree_Node& b, int column_id,
                                           bool descending) {
    // The logical order of file browsers ("Room 2" before "Room 10", case aside).
    int c = 0;
    if (column_id == 4) {
        const UnicodeString name_a = a.get_name(), name_b = b.get_name();
        if (name_a.is_empty() && name_b.is_empty())
            return QString::compare(to_qstring(ifc_type_caption(a.kind)),
                                    to_qstring(ifc_type_caption(b.kind)), Qt::CaseSensitive) < 0;
        c = natural_compare(name_a, name_b);
    } else {
        c = natural_compare(to_unicode(layer_node_text(a)), to_unicode(layer_node_text(b)));
    }
    return descending ? c > 0 : c < 0;
}

void Tfrm_ifc_view::btn_minimap_zoom_click(int metres) {
    IfcRenderer& r = renderer();
    r.minimap_follow_radius = metres;
    r.minimap_refit = true;
    r.redraw();
    update_controls();
}

void Tfrm_ifc_view::btn_fly_modeClick() {
    View_Navigation& n = renderer().navigation().navigation;
    n.fly_mode = !n.fly_mode;
    update_controls();
}

void Tfrm_ifc_view::btn_max_step_click(double millimetres) {
    renderer().navigation().navigation.fly_max_step = millimetres;
    popup_max_stepPopup();
}

void Tfrm_ifc_view::btn_fix_zClick() {
    View_Navigation& n = renderer().navigation().navigation;
    n.height_lock = !n.height_lock;
    popup_max_stepPopup();
}

void Tfrm_ifc_view::popup_max_stepPopup() {
    const View_Navigation& n = renderer().navigation().navigation;
    set_down(*this, "btn_max_05", n.fly_max_step == short_walk_step_mm);
    set_down(*this, "btn_max_10", n.fly_max_step == long_walk_step_mm);
    set_down(*this, "btn_fix_z", n.height_lock);
}

void Tfrm_ifc_view::btn_turn_click(double degrees) {
    renderer().animate_rotation(degrees, main_config->animations && main_config->view_mode != 1);
    renderer().redraw(true);
    update_controls();
}

void Tfrm_ifc_view::tb_fovChange(int degrees) {
    if (main_config->view_mode == 1) {
        // The plans have no field of view: the slider goes back to the setting.
        update_controls();
        return;
    }
    IfcRenderer& r = renderer();
    r.camera.field_of_view = degrees;
    r.camera.apply();
    main_config->perspective_fov = degrees;
    r.redraw();
    update_controls();
}

void Tfrm_ifc_view::btn_metric_system_click(Bar_Item& sender) {
    static const char* const systems[] = {"btn_metric_system", "btn_metric_system_milli",
                                          "btn_imperial_units", "btn_us_customary_units", "btn_inches"};
    // No button group releases the others: the item clicked is the system chosen.
    int chosen = main_config->inter_unit;
    for (int i = 0; i < 5; ++i)
        if (sender.objectName() == QLatin1String(systems[i])) chosen = i;
    main_config->inter_unit = static_cast<CFG_SI_UK_US_UNIT_type>(chosen);
    apply_view_settings();
    // The unit items, and the weight unit a metric system brings while weighing.
    update_controls();
    save_current_measure_unit(view_link().interaction_mode(), chosen);
    if (restoring_measure_unit_) return;
    // What is measured reads in the new units at once: the read-out and the view's labels.
    renderer_after_mouse();
    view_link().redraw();
}

void Tfrm_ifc_view::btn_grid_Click(Bar_Item&) {
    // The old grid item stands for no grid.
    main_config->grid = 0;
    apply_view_settings();
    update_controls();
}

void Tfrm_ifc_view::btn_zoom_all_click() {
    IfcRenderer& r = renderer();
    auto* entry = new Ifc_Undo_Cam(r.camera, program_texts.get("undo.zoom_all"), &r.camera, &r);
    undo_->push(entry);
    r.zoom_to_products();
    entry->after.assign(r.camera);
    r.redraw(false);
    update_controls();
}

void Tfrm_ifc_view::btn_ifc_undo_on_click(bool redo) {
    if (redo)
        undo_->redo();
    else
        undo_->undo();
    update_undo_buttons();
}

void Tfrm_ifc_view::popup_ifc_undo_on_popup(bool redo) {
    Bar_Item* b = find_item(redo ? QStringLiteral("btn_ifc_redo") : QStringLiteral("btn_ifc_undo"));
    QMenu* menu = b != nullptr ? b->DropDownMenu() : nullptr;
    if (menu == nullptr) return;
    menu->clear();
    const int current = undo_->current(), count = undo_->count(), shown = std::max(1, undo_->menu_count());
    if (redo) {
        for (int i = current + 1; i < count && i <= current + shown; ++i)
            connect(menu->addAction(to_qstring(undo_->redo_caption(i))), &QAction::triggered, this,
                    [this, i] {
                        undo_->redo_to(i);
                        update_undo_buttons();
                    });
    } else {
        for (int i = current; i >= 0 && i > current - shown; --i)
            connect(menu->addAction(to_qstring(undo_->undo_caption(i))), &QAction::triggered, this,
                    [this, i] {
                        undo_->undo_to(i);
                        update_undo_buttons();
                    });
    }
}

void Tfrm_ifc_view::btn_regenClick() {
    Bar_Item& regen = item("btn_regen");
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    regen.setEnabled(false);
    IfcRenderer& r = renderer();
    // The origin shift moves the model's meshes, and with them what stands in model coordinates:
    // the camera's centre and the cutting planes.
    const OpenGL::Vector3d shift = r.origin_shift;
    if (Ifc_Tree* m = model(); m != nullptr && shift.length() != 0) {
        move_model_origin(*m, shift.x, shift.y, shift.z);
        shift_cutting_planes(r.view_options, OpenGL::Vector3d::scaled(shift, -1));
        r.rebuild_product_list();
        // The eye stands in scaled coordinates, the orbit centre in model ones.
        r.camera.centre -= shift;
        r.camera.position -= OpenGL::Vector3d::scaled(shift, std::fabs(r.camera.scale));
        r.camera.apply();
    }
    r.origin_shift = {0, 0, 0};
    r.selection.update_selection_extent();
    r.clear_measurement();
    r.apply_view_options();
    // Shown coordinates keep their real values: the file's own origin is where they start.
    r.coordinate_origin() = OpenGL::Vector3d::scaled(global_model_offset, -1);
    r.redraw(true);
    renderer_after_mouse();
    regen.setEnabled(true);
    QGuiApplication::restoreOverrideCursor();
}

void Tfrm_ifc_view::btn_active_selectionClick() {
    main_config->active_selection = !main_config->active_selection;
    // The user's own choice is kept past the run.
    stored_active_selection_ = -1;
    IfcRenderer& r = renderer();
    if (OpenGL::Render* render = r.render()) {
        r.control()->make_current();
        if (main_config->active_selection)
            render->ensure_framebuffers();
        else
            render->invalidate_framebuffers();
    }
    r.redraw();
    update_controls();
}

void Tfrm_ifc_view::btn_move_to_selected_click() {
    toggle_check_button(item("btn_move_to_selected"));
}

int Tfrm_ifc_view::location_image_of_type(int type_code) {
    switch (type_code) {
    case IfcProject:
        return 107;
    case IfcSite:
        return 108;
    case IfcBuilding:
        return 109;
    case IfcBuildingStorey:
        return 110;
    default:
        return -1;
    }
}

void Tfrm_ifc_view::location_bar_chosen(Smp_Node* node) {
    if (node == nullptr) return;
    Ifc_Tree_Node* model_node = dynamic_cast<Ifc_Tree_Node*>(node);
    if (model_node != nullptr) {
        clear_tree_checks();
        renderer().selection.clear_selection();
        renderer().selection.select_node(model_node, true, true, false);
        if (location_bar) location_bar->set_node(model_node);
        current_node_ = model_node;
        show_node_properties(model_node);
        on_selection_changed(true);
    } else if (auto* lay = dynamic_cast<Lay_Tree_Node*>(node)) {
        select_layer_node(lay);
        model_node = lay->tree_node;
    }
    location_choice_in_progress_ = true;
    if (model_node != nullptr) select_node_in_tree(model_node, false, false);
    location_choice_in_progress_ = false;
    update_controls();
}

void Tfrm_ifc_view::update_navigation_items() {
    const IfcRenderer& r = renderer();
    for (const Range_Row& row : minimap_range_items)
        set_down(*this, row.item, static_cast<int>(std::lround(r.minimap_follow_radius)) == row.metres);
    // Weighing in tonnes goes with the metres, in kilograms with the millimetres, whichever
    // item chose the system.
    const int system = main_config->inter_unit;
    if (shown_unit_system_ >= 0 && system != shown_unit_system_ && view_link().interaction_mode() == 13 &&
        (system == UTIN_SI || system == UTIN_SI_MILLI)) {
        main_config->unit_kg = system == UTIN_SI_MILLI;
        set_down(*this, "btn_unit_kg", main_config->unit_kg);
        set_down(*this, "btn_unit_t", !main_config->unit_kg);
        update_unit_captions();
    }
    shown_unit_system_ = system;
    // The inches have an item of their own; the US customary item stands only for its system.
    set_down(*this, "btn_us_customary_units", main_config->inter_unit == UTIN_US);
    set_down(*this, "btn_inches", main_config->inter_unit == UTIN_IN);
    set_down(*this, "btn_grid_old", false);
    if (fov_slider != nullptr) {
        const QSignalBlocker detached(fov_slider);
        fov_slider->setValue(main_config->perspective_fov);
    }
    update_snap_button();
}
