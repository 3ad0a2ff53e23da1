// The selected objects shown in four places at once - the 3D view, the structure grid, the
// location bar and the property panels - and kept in step whichever of them the user used.
#include "app/Ifc_view_3d.h"

#include <QtWidgets/QMenu> // before the controls: their QPointer<QMenu> members need the class

#include "app/Ifc_location_bar.h"
#include "app/plugin_link.h"
#include "app/relation_panels.h"
#include "controls/Kv_tree_grid.h"
#include "controls/grid_style_checkbox.h"
#include "core/ifc_config.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon.h"
#include "render/ifc_renderer.h"
#include "render/opengl_control.h"
#include "trees/ifc_tree.h"
#include "trees/lay_tree.h"

#include <QtGui/QPainter>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionButton>

#include <algorithm>

namespace {

// Raises the busy flag while the grids are told of a selection, so that their own events do
// not come back as new selections.
class Busy_Scope {
public:
    explicit Busy_Scope(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
    ~Busy_Scope() { flag_ = was_; }
    Busy_Scope(const Busy_Scope&) = delete;
    Busy_Scope& operator=(const Busy_Scope&) = delete;

private:
    bool& flag_;
    bool was_;
};

std::vector<Ifc_Tree_Node*> sorted_selection(const std::unordered_set<Ifc_Tree_Node*>& selected) {
    std::vector<Ifc_Tree_Node*> out(selected.begin(), selected.end());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

void Tfrm_ifc_view::init_panels() {
    Relation_Panel_Hooks hooks;
    hooks.clear_selection = [this] { renderer().selection.clear_selection(); };
    hooks.select_only = [this](Ifc_Tree_Node& node) {
        clear_tree_checks();
        renderer().selection.select_only(&node);
    };
    hooks.add_to_selection = [this](Ifc_Tree_Node& node) {
        renderer().selection.set_node_selected(&node, true);
    };
    hooks.selection_changed = [this] {
        grid->Invalidate();
        on_selection_changed(true);
    };
    hooks.go_to_node = [this](Ifc_Tree_Node& node) {
        select_object(&node, false);
        btn_go_to_click();
    };
    hooks.go_to_command = [this] { btn_go_to_click(); };
    relation_panels_ = std::make_unique<Relation_Panels>(*grid_prop, *grid_location, *grid_classification,
                                                         *grid_relations, std::move(hooks));
    for (KV_tree_grid* g : {grid_prop, grid_location})
        g->OnCellData = [this](KV_standard_grid* sender, GridCellData& cell) {
            grid_property_set_data(sender, cell);
        };
    grid->OnDblClick = [this](KV_standard_grid*) { gridDblClick(); };
    // The visibility column's boxes in the style of the desktop; a partly checked node shows none.
    grid->OnDrawCheckbox = draw_style_checkbox;
    // A click or a rubber band in the view changes the renderer's selection; the grids follow
    // once the button is up.
    if (OpenGL::TOpenGl* control = renderer().control()) {
        control->OnMouseDown = [this, down = std::move(control->OnMouseDown)](Mouse_Button b, unsigned s,
                                                                              int x, int y) {
            view_selection_at_press_ = sorted_selection(renderer().selected_nodes);
            if (down) down(b, s, x, y);
        };
        control->OnMouseUp = [this, up = std::move(control->OnMouseUp)](Mouse_Button b, unsigned s, int x,
                                                                        int y) {
            if (up) up(b, s, x, y);
            if (sorted_selection(renderer().selected_nodes) != view_selection_at_press_)
                view_selection_changed((s & ctrl_key) != 0);
        };
    }
    bind_object_commands();
    update_structure_caption();
}

void Tfrm_ifc_view::view_selection_changed(bool add) {
    if (selection_busy_) return;
    Ifc_Tree_Node* node = renderer().selection.last_selected();
    if (node == nullptr && !renderer().selected_nodes.empty()) node = *renderer().selected_nodes.begin();
    if (!add) clear_tree_checks();
    uncheck_unselected_rows();
    if (node != nullptr && node->is_selected()) {
        select_node(node, add);
    } else if (renderer().selected_nodes.empty()) {
        select_node(nullptr, false);
    } else {
        on_selection_changed(true);
        grid->Invalidate();
    }
}

Lay_Tree_Node* Tfrm_ifc_view::find_layer_node(Lay_Tree_Node* root, const Ifc_Tree_Node* node) {
    if (root == nullptr || node == nullptr) return nullptr;
    const Smp_Node* end = root->next_skip_children();
    for (Smp_Node* n = root; n != nullptr && n != end; n = n->next())
        if (auto* lay = static_cast<Lay_Tree_Node*>(n); lay->tree_node == node) return lay;
    return nullptr;
}

Lay_Tree_Node* Tfrm_ifc_view::find_layer_node_of_kind(const Ifc_Tree_Node* node) const {
    const Lay_Tree* lay = layer_trees_.get();
    if (lay == nullptr) return nullptr;
    if (main_config->tree == CTT_GROUPS) {
        for (Lay_Tree_Node* root : {lay->systems_root, lay->zones_root, lay->groups_root})
            if (Lay_Tree_Node* found = find_layer_node(root, node)) return found;
        return nullptr;
    }
    return find_layer_node(static_cast<Lay_Tree_Node*>(structure_root(main_config->tree)), node);
}

void Tfrm_ifc_view::select_node_in_tree(Ifc_Tree_Node* node, bool add_to_checked, bool move_location_bar) {
    const int kind = main_config->tree;
    if (move_location_bar && kind != CTT_STOREY) {
        if (location_bar) location_bar->set_node(node);
        current_node_ = node;
    }
    grid->setCurrentColId(grid->get_col_id(1));
    // Adding to the checks toggles the row's check: a row whose check already says what the
    // selection holds (the object left selected after a Ctrl+click took another out) only
    // becomes the current row.
    const auto add_check = [&](const Smp_Node* row) {
        return add_to_checked && row->is_marked() != node->is_selected();
    };
    if (kind == CTT_STRUCTURE) {
        grid->select_node(node, false, add_check(node));
        return;
    }
    if (kind == CTT_NONE) return;
    Lay_Tree_Node* found = find_layer_node_of_kind(node);
    if (found == nullptr) return;
    grid->select_node(found, false, add_check(found));
    if (move_location_bar && kind == CTT_STOREY) {
        if (location_bar) location_bar->set_node(found);
        current_node_ = found->tree_node;
    }
}

void Tfrm_ifc_view::select_node(Ifc_Tree_Node* node, bool add_to_checked) {
    if (node != nullptr) {
        Busy_Scope busy(selection_busy_);
        select_node_in_tree(node, add_to_checked, true);
        show_node_properties(node);
    } else {
        show_node_properties(nullptr);
        if (location_bar) location_bar->release_buttons();
    }
    on_selection_changed(true);
    grid->Invalidate();
}

void Tfrm_ifc_view::select_object(Ifc_Tree_Node* node, bool add) {
    if (node == nullptr) return;
    if (add) {
        renderer().selection.select_node(node, !node->is_selected(), true, false);
    } else {
        clear_tree_checks();
        renderer().selection.select_only(node);
    }
    select_node(node, add);
}

void Tfrm_ifc_view::select_grid_node(Ifc_Tree_Node* node) {
    if (node == nullptr || selection_busy_) return;
    clear_selection();
    renderer().selection.select_node(node, true, true, false);
    if (location_bar) location_bar->set_node(node);
    current_node_ = node;
    show_node_properties(node);
    on_selection_changed(true);
    grid->Invalidate();
}

void Tfrm_ifc_view::select_layer_node_objects(Lay_Tree_Node* node, bool force) {
    if (node == nullptr) return;
    if (Ifc_Tree_Node* object = node->tree_node;
        object != nullptr &&
        (force || main_config->treat_openings_as_normal_objects || !object->is_opening()))
        renderer().selection.select_node(object, true, true, false);
    for (Lay_Tree_Node* c = node->first_lay_child(); c != nullptr; c = c->next_lay_sibling())
        select_layer_node_objects(c, false);
}

void Tfrm_ifc_view::lead_layer_node(Lay_Tree_Node* node) {
    select_layer_node_objects(node, true);
    // The location bar shows the first row down the first children that stands for something: a
    // zone, system or group itself (its object), not the first of its members.
    Lay_Tree_Node* shown = node;
    if (main_config->tree != CTT_STOREY)
        while (shown != nullptr && shown->tree_node == nullptr && shown->object == nullptr)
            shown = shown->first_lay_child();
    if (location_bar && shown != nullptr) location_bar->set_node(shown);
    current_node_ = shown != nullptr ? shown->tree_node : nullptr;
    show_layer_node_properties(node);
}

void Tfrm_ifc_view::select_layer_node(Lay_Tree_Node* node) {
    if (node == nullptr) return;
    clear_selection();
    lead_layer_node(node);
    on_selection_changed(true);
    grid->Invalidate();
}

void Tfrm_ifc_view::grid_on_after_mouse_up(int x, int y) {
    if (grid->IsChecked()) {
        select_checked_rows(false);
    } else if (Smp_Node* row = node_under_mouse(x, y)) {
        select_grid_node(dynamic_cast<Ifc_Tree_Node*>(row));
    }
}

void Tfrm_ifc_view::grid_lay_on_after_mouse_up(int x, int y) {
    if (grid->IsChecked()) {
        select_checked_rows(true);
    } else if (Smp_Node* row = node_under_mouse(x, y)) {
        select_layer_node(dynamic_cast<Lay_Tree_Node*>(row));
    }
}

// The arrows move the current row and leave the selection as it was (a long walk down a big
// model selects nothing on its way); Enter takes the row the keyboard reached, so that a row is
// chosen without the mouse too. The checks a click would clear go as well.
void Tfrm_ifc_view::grid_select_current_row() {
    if (!model_ || grid == nullptr || main_config->tree == CTT_NONE) return;
    Smp_Node* row = grid->get_current_node();
    if (row == nullptr) return;
    if (grid->IsChecked()) grid->ClearChecks();
    if (main_config->tree == CTT_STRUCTURE)
        select_grid_node(dynamic_cast<Ifc_Tree_Node*>(row));
    else
        select_layer_node(dynamic_cast<Lay_Tree_Node*>(row));
}

// The first checked row leads (location bar, current node, panels); the others join the selection.
void Tfrm_ifc_view::select_checked_rows(bool layer_rows) {
    bool first = true;
    for (int row = grid->FixedRows(); row < grid->RowCount(); ++row) {
        if (!grid->getChecks(row)) continue;
        auto* lay = layer_rows ? dynamic_cast<Lay_Tree_Node*>(grid->getNode(row)) : nullptr;
        Ifc_Tree_Node* object = layer_rows ? (lay != nullptr ? lay->tree_node : nullptr)
                                           : dynamic_cast<Ifc_Tree_Node*>(grid->getNode(row));
        if (lay == nullptr && object == nullptr) continue;
        if (!first) {
            if (lay != nullptr) {
                select_layer_node_objects(lay, true);
            } else {
                renderer().selection.select_node(object, true, true, false);
            }
            continue;
        }
        first = false;
        clear_selection();
        // A clicked row of a list is checked: a layer, group or zone, which has no object of
        // its own, still selects what it holds, as the rows after it do.
        if (lay != nullptr) {
            lead_layer_node(lay);
            continue;
        }
        if (location_bar) location_bar->set_node(object);
        current_node_ = object;
        renderer().selection.select_node(object, true, true, false);
        show_node_properties(object);
    }
    on_selection_changed(true);
    grid->Invalidate();
}

// The row under a point of the grid; null for the header and outside the rows.
Smp_Node* Tfrm_ifc_view::node_under_mouse(int x, int y) const {
    int col = -1, row = -1;
    grid->MouseToCell(x, y, col, row);
    return row >= grid->FixedRows() ? grid->getNode(row) : nullptr;
}

void Tfrm_ifc_view::clear_tree_checks() {
    if (!selection_busy_ && grid != nullptr && grid->IsChecked()) grid->ClearChecks();
}

// A row checked for an object the selection no longer holds (a Ctrl+click in the view took it
// out) loses its check: the checks are what the next click on the grid selects again.
void Tfrm_ifc_view::uncheck_unselected_rows() {
    if (grid == nullptr || !grid->IsChecked()) return;
    for (int row = grid->FixedRows(); row < grid->RowCount(); ++row) {
        if (!grid->getChecks(row)) continue;
        Smp_Node* item = grid->getNode(row);
        const Ifc_Tree_Node* object = dynamic_cast<Ifc_Tree_Node*>(item);
        if (const auto* lay = dynamic_cast<Lay_Tree_Node*>(item)) object = lay->tree_node;
        if (object != nullptr && object->has_product() && !object->is_selected()) grid->setChecks(row, false);
    }
}

void Tfrm_ifc_view::clear_selection() {
    if (frm_ifc_view != nullptr && !frm_ifc_view->selection_busy_)
        frm_ifc_view->renderer().selection.clear_selection();
}

void Tfrm_ifc_view::deselect_all() {
    renderer().selection.clear_selection();
    clear_tree_checks();
    show_node_properties(nullptr);
    if (location_bar) location_bar->release_buttons();
    on_selection_changed(true);
    grid->Invalidate();
}

void Tfrm_ifc_view::on_selection_changed(bool apply_view_options) {
    Tfrm_ifc_view* w = frm_ifc_view;
    if (w == nullptr || w->selection_busy_) return;
    Ifc_Tree_Node* last = w->renderer().selection.last_selected();
    ++w->selection_notifications;
    w->plugin_container().notify_selection_change(last != nullptr ? last->entity : nullptr);
    if (apply_view_options) apply_selection_view_options();
    w->update_selection_buttons();
    w->renderer().redraw();
}

void Tfrm_ifc_view::apply_selection_view_options() {
    Tfrm_ifc_view* w = frm_ifc_view;
    if (w == nullptr) return;
    IfcRenderer& r = w->renderer();
    if (main_config->center_view) r.selection.go_to_selected();
    if (main_config->keep_down && w->rest_button_ != nullptr) {
        const QString chosen = w->rest_button_->objectName();
        if (chosen == QLatin1String("btn_rest_hide")) {
            r.selection.show_only_selected();
        } else if (chosen == QLatin1String("btn_rest_transparent")) {
            r.selection.show_selected_others_transparent();
        } else {
            r.selection.show_all();
        }
        r.update_scene_extent();
    }
    r.apply_view_options();
}

void Tfrm_ifc_view::update_selection_buttons() {
    const std::size_t n = renderer().selected_nodes.size();
    const bool selected = n > 0;
    for (const char* name :
         {"btn_show_selected", "btn_hide_selected", "btn_select_group", "btn_selected_alpha", "btn_goto",
          "btn_clear_offsets", "btn_merge_selected", "btn_clear_all_selections"})
        if (Bar_Item* b = find_item(QString::fromLatin1(name))) b->setEnabled(selected);
    if (Bar_Item* b = find_item(QStringLiteral("btn_compare_selected"))) b->setEnabled(n == 2);
    // A comparison shows the versions of the selected object: nothing to show without one.
    if (Bar_Item* b = find_item(QStringLiteral("btn_compare"))) b->setEnabled(selected && model() != nullptr);
    if (Bar_Item* b = find_item(QStringLiteral("btn_split_selected")))
        b->setEnabled(selected && !renderer().view_options.cutting_planes.empty());
    if (Bar_Item* clear = find_item(QStringLiteral("btn_clear_all_selections"))) {
        const Bar_Item* cancel = find_item(QStringLiteral("btn_cancel_measure"));
        const Bar_Item* clear_measure = find_item(QStringLiteral("btn_clear_measure"));
        const bool measuring = (cancel != nullptr && cancel->isEnabled()) ||
                               (clear_measure != nullptr && clear_measure->isEnabled());
        clear->setShortcut(clear->isEnabled() && !measuring ? QKeySequence(Qt::Key_Escape) : QKeySequence());
    }
    if (Ribbon_Group* bar = ribbon->find_group(QStringLiteral("bar_selected")))
        bar->set_caption(selected ? QStringLiteral("%1 (%2)").arg(bar_selected_caption, QString::number(n))
                                  : bar_selected_caption);
}

void Tfrm_ifc_view::btn_go_to_click() {
    renderer().selection.go_to_selected();
    renderer().redraw();
}
