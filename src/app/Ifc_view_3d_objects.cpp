// The structure panel's own commands, the cells of the property and location grids and the
// object commands that act on the selected and on the unselected objects.
#include "app/Ifc_view_3d.h"

#include <QtWidgets/QMenu> // before the controls: their QPointer<QMenu> members need the class

#include "app/Ifc_location_bar.h"
#include "controls/Kv_tree_grid.h"
#include "core/Localization.h"
#include "core/ifc_config.h"
#include "core/number_format.h"
#include "model/core/ifc_units.h"
#include "model/product/ifc_properties.h"
#include "model/product/ifc_tree_node.h"
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"
#include "render/ifc_renderer.h"
#include "step/generated/ifc_entity_types.h"
#include "trees/computed_captions.h"
#include "trees/ifc_tree.h"

#include <QtGui/QClipboard>
#include <QtGui/QKeySequence>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Column ids of the property and location grids.
constexpr int col_fixed = 0;
constexpr int col_name = 1;
constexpr int col_value = 2;
constexpr int col_unit = 3;

// A property row flagged for attention (bit 6 of the node's flags) shows in blue.
constexpr std::uint8_t flag_blue = 64;
constexpr TColor blue = 0xFF0000;

// Kinds 1 (integer), 4 (boolean), 106 (logical) and 110 (time stamp) keep their payload as an
// integer; the others that are not texts are real numbers.
bool holds_real_number(const Ifc_Value& value) {
    return value.kind != 1 && value.kind != 4 && value.kind != 106 && value.kind != 110;
}

QString pooled(Pooled_Text t) {
    return t != nullptr ? QString::fromUtf16(t) : QString();
}

// The name a row shows: a computed set's or row's in the program's language, else the stored one.
QString shown_name(const Ifc_Tree_Node& node) {
    const UnicodeString computed = computed_caption(node);
    return computed.is_empty() ? pooled(node.get_name()) : to_qstring(computed);
}

} // namespace

void Tfrm_ifc_view::bind_object_commands() {
    // The unselected objects' commands sit in a drop-down that shows only while it is open: their
    // keys are the window's own.
    const std::pair<const char*, QKeySequence> rest_commands[] = {
        {"btn_rest_show", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D)},
        {"btn_rest_transparent", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T)},
        {"btn_rest_hide", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H)}};
    for (const auto& [name, key] : rest_commands)
        if (Bar_Item* button = find_item(QString::fromLatin1(name))) {
            connect(button, &QAction::triggered, this, [this, button] { btn_rest_click(*button); });
            button->setShortcut(key);
            button->setShortcutContext(Qt::WindowShortcut);
            addAction(button);
        }
    if (Bar_Item* keep = find_item(QStringLiteral("btn_keep")))
        connect(keep, &QAction::triggered, this, [this, keep] { btn_rest_click(*keep); });
    if (Bar_Item* group = find_item(QStringLiteral("btn_select_group")))
        connect(group, &QAction::triggered, this, [this] { btn_select_groupClick(); });
    for (const char* name : {"btn_collapse_all", "btn_expand_all", "btn_expand_storey"})
        if (Bar_Item* button = find_item(QString::fromLatin1(name)))
            connect(button, &QAction::triggered, this, [this, button] { btn_expand_all_click(*button); });
    if (Bar_Item* all = find_item(QStringLiteral("btn_activate_all")))
        connect(all, &QAction::triggered, this, [this] { btn_activate_allClick(); });
    if (Bar_Item* copy = find_item(QStringLiteral("btn_copy")))
        connect(copy, &QAction::triggered, this, [this] { btn_copyClick(); });
    // The whole-row highlight of the property and location grids follows the current row.
    for (KV_tree_grid* g : {grid_prop, grid_location})
        g->OnSelectCell = [](KV_standard_grid* sender, int, int row, bool&) {
            sender->InvalidateRow(sender->getRow());
            sender->InvalidateRow(row);
        };
    if (Bar_Item* go = find_item(QStringLiteral("btn_goto")))
        connect(go, &QAction::triggered, this, [this] { btn_go_to_click(); });
    bind_panel_commands();
}

void Tfrm_ifc_view::grid_property_set_data(KV_standard_grid* sender, GridCellData& cell) {
    if (cell.row < sender->FixedRows()) return;
    const auto* node = dynamic_cast<const Ifc_Tree_Node*>(static_cast<const Smp_Node*>(cell.item));
    if (node == nullptr) {
        if (cell.dataCol == col_name) cell.text = to_qstring(program_texts.get("txt.no_property"));
        return;
    }
    if (cell.dataCol == col_fixed) {
        cell.cellType = gctFixed;
        return;
    }
    const bool flagged = (node->flags() & flag_blue) != 0;
    if (node->is_property_set_definition()) {
        // The set's name spans the name, value and unit columns (those in view).
        if (const QRect whole = sender->span_rect(sender->FixedCols(), sender->ColCount() - 1, cell.row);
            !whole.isEmpty())
            cell.rect = whole;
        cell.text = shown_name(*node).trimmed();
        cell.set_selected_state(cell.row == sender->getRow());
        cell.set_read_only();
        cell.set_flags(gcsBold | gcsTreeColumn);
        if (flagged) cell.textColor = blue;
        return;
    }
    switch (cell.dataCol) {
    case col_name:
        cell.text = shown_name(*node);
        if (flagged) cell.textColor = blue;
        break;
    case col_value: {
        UnicodeString shown = computed_value_caption(*node);
        if (shown.is_empty()) node->get_display_text(shown);
        cell.text = to_qstring(shown);
        // The location panel rounds measures to the chosen precision; a yes or no, a whole
        // number or a time keeps its own text (its payload is no real number).
        const auto* single = dynamic_cast<const Ifc_Property_Single_Value*>(node->entity);
        if (sender == grid_location && single != nullptr && !single->NominalValue.is_text &&
            holds_real_number(single->NominalValue) && node->get_unit_text(current_project_) != nullptr)
            cell.text = QString::fromUtf8(format_fixed(
                single->NominalValue.number, std::clamp(main_config->measure_round, 0, 6), false, true));
        cell.detect_link();
        if (is_relative_path(cell.text) || is_absolute_path(cell.text)) cell.set_flags(gcsLink);
        break;
    }
    case col_unit:
        if (const char* unit = node->get_unit_text(current_project_)) cell.text = to_qstring(shown_unit_text(unit));
        break;
    default:
        break;
    }
}

void Tfrm_ifc_view::gridDblClick() {
    renderer().selection.go_to_selected();
    renderer().redraw();
    renderer_after_mouse();
}

void Tfrm_ifc_view::btn_rest_click(Bar_Item& sender) {
    const QString name = sender.objectName();
    const bool keep = name == QLatin1String("btn_keep");
    if (!keep) rest_button_ = &sender;
    if (Bar_Item* keep_button = find_item(QStringLiteral("btn_keep")))
        main_config->keep_down = keep_button->Down();
    if (keep) {
        on_selection_changed(true);
        update_controls();
        return;
    }
    View_Selection& s = renderer().selection;
    if (name == QLatin1String("btn_rest_show")) {
        s.show_unselected();
        renderer().update_scene_extent();
    } else if (name == QLatin1String("btn_rest_hide")) {
        s.hide_unselected();
        renderer().update_scene_extent();
    } else {
        s.set_unselected_transparent();
    }
    renderer().apply_view_options();
    renderer().redraw();
}

void Tfrm_ifc_view::btn_select_groupClick() {
    std::vector<Ifc_Tree_Node*> selected(renderer().selected_nodes.begin(), renderer().selected_nodes.end());
    Ifc_Tree_Node* last = nullptr;
    for (Ifc_Tree_Node* node : selected)
        if (auto* parent = dynamic_cast<Ifc_Tree_Node*>(node->parent())) {
            renderer().selection.select_node(parent, true, true, false);
            last = parent;
        }
    if (last != nullptr) select_node(last, false);
}

void Tfrm_ifc_view::btn_expand_all_click(Bar_Item& sender) {
    const QString name = sender.objectName();
    if (name == QLatin1String("btn_expand_all")) {
        grid->change_all_state(true);
    } else if (name == QLatin1String("btn_collapse_all")) {
        grid->change_all_state(false);
    } else if (model_) {
        expand_to_type(model_->first(), IfcBuildingStorey);
        grid->ForceRedraw(true);
    }
}

int Tfrm_ifc_view::deepest_tree_level(int level) {
    Smp_Node* root = grid != nullptr ? grid->getRoot() : nullptr;
    if (root == nullptr) return 0;
    const int base = root->depth();
    int deepest = 0;
    for (Smp_Node* n = root; n != nullptr;) {
        const int depth = n->depth() - base;
        deepest = std::max(deepest, depth);
        if (n->children_hidden()) {
            n = n->next_skip_children();
            continue;
        }
        if (n->first_child() != nullptr) n->set_expanded(depth < level);
        n = n->next();
    }
    grid->ForceRedraw(true);
    return deepest;
}

void Tfrm_ifc_view::expand_to_type(Smp_Node* first, int type_code) {
    for (Smp_Node* n = first; n != nullptr; n = n->next()) {
        if (!n->children_hidden()) n->set_expanded(false);
        const auto* node = dynamic_cast<const Ifc_Tree_Node*>(n);
        if (node == nullptr || node->type_code != type_code) continue;
        n->set_expanded(false);
        for (Smp_Node* p = n->parent(); p != nullptr; p = p->parent())
            p->set_expanded(true);
    }
}

void Tfrm_ifc_view::btn_activate_allClick() {
    if (!model_) return;
    for (Smp_Node* n = model_->first(); n != nullptr; n = n->next())
        static_cast<Ifc_Tree_Node*>(n)->set_active(true);
    grid->Invalidate();
    after_visibility_change(true);
}

void Tfrm_ifc_view::after_visibility_change(bool notify) {
    renderer().apply_view_options();
    renderer().update_scene_extent();
    on_selection_changed(notify);
    if (location_bar && location_bar->current_node() != nullptr)
        location_bar->set_node(location_bar->current_node());
    refresh_tree_states();
    if (main_config->show_only_active) grid->ForceRedraw(true);
}

void Tfrm_ifc_view::btn_copyClick() {
    auto* active = dynamic_cast<KV_common_grid*>(QApplication::focusWidget());
    if (active == nullptr) return;
    QApplication::clipboard()->setText(active->GetCellText(active->Col(), active->getRow()));
}
