// The structure grid and the panels below it, and the installing of a model as the current one.
#include "app/Ifc_view_3d.h"
#include "app/window_load_services.h"

#include <QtWidgets/QMenu> // before the controls: their QPointer<QMenu> members need the class

#include "app/Ifc_location_bar.h"
#include "app/relation_panels.h"
#include "controls/Cmpt_common.h"
#include "controls/Kv_captionpanel.h"
#include "controls/Kv_tree_grid.h"
#include "core/Localization.h"
#include "core/ifc_config.h"
#include "model/core/ifc_spatial_elements.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_spatial.h"
#include "model/product/ifc_tree_node.h"
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"
#include "render/file_moves.h"
#include "render/ifc_renderer.h"
#include "step/generated/ifc_entity_types.h"
#include "step/ifc_type_captions.h"
#include "trees/ifc_tree.h"
#include "trees/lay_tree.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <cmath>

namespace {

// Column ids of the structure grid.
constexpr int col_mark = 0;
constexpr int col_active = 1;
constexpr int col_revision = 2;
constexpr int col_type = 3;
constexpr int col_name = 4;
constexpr int col_description = 5;

// A data cell of a row whose object is selected (in the view or here) shows as selected, as the
// rest of the grids show their selection, and one whose object is not selected does not, even
// while its grid check lags behind a toggle; the current cell of the focused grid keeps its look.
void show_selection_state(GridCellData& cell, bool selected) {
    if (cell.cellType != gctNormal || cell.has_flag(gcsFocused)) return;
    if (selected)
        cell.set_flags(gcsSelected);
    else
        cell.clear_flags(gcsSelected);
}

// Kinds of the layer trees' own nodes.
constexpr int kind_types = 23;
constexpr int kind_new_objects = 683;
constexpr int kind_groups = 690;
constexpr int kind_layers = 693;
constexpr int kind_classifications = 936;
constexpr int kind_associations = 1044;
constexpr int kind_approvals = 1046;

QString text(const char* key) {
    return to_qstring(program_texts.get(key));
}

QString pooled(Pooled_Text t) {
    return t != nullptr ? QString::fromUtf16(t) : QString();
}

// The visibility column: an editable check box showing the node's check state, of which 0, 1
// and 2 are the box's own states and anything else shows as partly checked.
void check_box_cell(GridCellData& cell, int state) {
    if (!cell.forEditor) cell.set_editable();
    cell.set_flags(gcsCheckBox);
    cell.checkState = static_cast<std::uint8_t>(state >= 0 && state <= 2 ? state : 3);
}

// The colour of the type column by the product's revision change.
TColor revision_colour(std::uint16_t state) {
    switch (state & 0x19E) {
    case revision_deleted:
        return 0x0000FF;
    case revision_added:
        return 0xFF0000;
    case revision_geometry_old:
    case revision_geometry_new:
        return blend_colors(0x0000FF, 0xFF0000, 0);
    case revision_properties_old:
    case revision_properties_new:
        return 7062014;
    default:
        return clNone;
    }
}

// An IfcSpace's LongName and a line break, then the description.
QString described(const Ifc_Node* entity, const QString& description) {
    QString out;
    if (entity != nullptr && entity->type_code == IfcSpace)
        if (const auto* space = dynamic_cast<const Ifc_Spatial_Structure_Element*>(entity))
            out = pooled(space->LongName) + QLatin1Char('\n');
    return out + description;
}

// The row's depth below the grid's first root (0 for the top rows).
int grid_depth(const KV_tree_grid& grid, const Smp_Node& node) {
    const Smp_Node* root = grid.getRoot();
    return root != nullptr ? node.depth() - root->depth() : node.depth();
}

double storey_elevation(const Smp_Node* row) {
    const auto* lay = dynamic_cast<const Lay_Tree_Node*>(row);
    const Ifc_Tree_Node* node = lay != nullptr ? lay->tree_node : dynamic_cast<const Ifc_Tree_Node*>(row);
    const Ifc_Node* entity = node != nullptr ? node->entity : (lay != nullptr ? lay->object : nullptr);
    const auto* storey = dynamic_cast<const Ifc_Building_Storey*>(entity);
    return storey != nullptr && storey->has_elevation ? double{storey->storey_elevation} : 0.0;
}

int storey_kind(const Smp_Node* row) {
    if (const auto* lay = dynamic_cast<const Lay_Tree_Node*>(row)) return lay->kind;
    if (const auto* node = dynamic_cast<const Ifc_Tree_Node*>(row)) return node->type_code;
    return 0;
}

UnicodeString storey_name(const Smp_Node* row) {
    if (const auto* lay = dynamic_cast<const Lay_Tree_Node*>(row)) return lay->get_name();
    if (const auto* node = dynamic_cast<const Ifc_Tree_Node*>(row))
        return node->get_name() != nullptr ? UnicodeString(node->get_name()) : UnicodeString();
    return {};
}

int compare_storeys(const Smp_Node* a, const Smp_Node* b, int sign) {
    if (storey_kind(a) != IfcBuildingStorey) return -1;
    if (storey_kind(b) != IfcBuildingStorey) return 1;
    const auto difference = static_cast<int>((storey_elevation(a) - storey_elevation(b)) * 1000);
    if (difference != 0) return sign * difference;
    return natural_compare(storey_name(a), storey_name(b));
}

} // namespace

void Tfrm_ifc_view::set_model_tree(std::unique_ptr<Ifc_Tree> model, std::unique_ptr<Lay_Tree> layer_trees) {
    // Whatever holds the nodes of the model that goes lets go of them first.
    release_model_holders(true);
    renderer().layer_tree = nullptr;
    // The view history's show and hide steps hold nodes of the model that goes.
    undo_->clear();
    // The layer trees point into the model: they go first.
    layer_trees_ = std::move(layer_trees);
    // A save writes through its pointer to the model it began with: that model stays alive
    // until the save is over.
    if (model_save_held() && model_) held_models_.push_back(std::move(model_));
    model_ = std::move(model);
    if (model_) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // A file's placement is what its stored turns make of it.
        for (Smp_Node* n = model_->files.first(); n != nullptr; n = n->next())
            rebuild_file_rotations(*static_cast<Ifc_File_Node*>(n));
        // A new model never starts with the unselected objects hidden.
        if (main_config->keep_down && rest_button_ != nullptr &&
            rest_button_->objectName() == QLatin1String("btn_rest_hide"))
            rest_button_ = find_item(QStringLiteral("btn_rest_show"));
        renderer().layer_tree = layer_trees_.get();
        renderer().set_tree(model_.get());
        renderer().apply_view_options();
        // A new model is seen from the default angles; the plans camera of the one before goes.
        if (camera_2d_) camera_2d_->scale = 0;
        renderer().camera.field_of_view = main_config->perspective_fov;
        renderer().camera.set_view_angles(30, -45);
        reset_view();
        grid->ColDisable(col_revision, true);
        // A new model's tree is shown from its first column: scrolled sideways as the model before
        // was, its tree column lay out of sight and the structure read as a flat list of names.
        grid->setLeftCol(grid->FixedCols());
        fill_structure_grid();
        QApplication::restoreOverrideCursor();
    }
    show_color_sources();
    update_controls();
    update_change_mask();
}

Smp_Node* Tfrm_ifc_view::structure_root(int kind) const {
    const Lay_Tree* lay = layer_trees_.get();
    if (lay == nullptr) return nullptr;
    switch (kind) {
    case CTT_TYPES:
        return lay->types_root;
    case CTT_GROUPS:
    case CTT_SYSTEMS:
        return lay->systems_root;
    case CTT_ZONES:
        return lay->zones_root;
    case CTT_OTHER:
        return lay->groups_root;
    case CTT_LAYERS:
        return lay->layers_root;
    case CTT_STOREY:
        return lay->storeys_root;
    case CTT_CLASSIFICATIONS:
        return lay->classifications_root;
    case CTT_ASSOCIATIONS:
        return lay->associations.get();
    case CTT_DOCUMENTS:
        return lay->documents_root;
    case CTT_APPROVALS:
        return lay->approvals_root;
    default:
        return nullptr;
    }
}

void Tfrm_ifc_view::fill_structure_grid() {
    const int kind = main_config->tree;
    grid->setSortColId(-1);
    grid->DontUpdateView();
    grid->setRootCount(kind == CTT_TYPES || kind == CTT_LAYERS || kind == CTT_CLASSIFICATIONS ||
                               kind == CTT_DOCUMENTS || kind == CTT_APPROVALS
                           ? 1
                           : 0);
    if (model_ && kind != CTT_NONE) {
        refresh_tree_states();
        grid->OnNodeCount = [this](KV_tree_grid* sender, Smp_Node* node, bool& show) {
            grid_node_count_struct(sender, node, show);
        };
        if (kind == CTT_STRUCTURE) {
            grid->OnCellData = [this](KV_standard_grid* s, GridCellData& c) { grid_set_data_struct(s, c); };
            grid->OnCellFinish = [this](KV_standard_grid* s, QPainter& p, const QRect& r, GridCellData& c) {
                grid_cell_finish(s, p, r, c);
            };
            grid->OnAfterMouseUp = [this](KV_standard_grid*, Qt::MouseButton, Qt::KeyboardModifiers, int x,
                                          int y) { grid_on_after_mouse_up(x, y); };
            grid->OnClickHead = nullptr;
            // The spatial structure keeps the order of the file.
            grid->OnSortCol = nullptr;
            grid->setRoot(model_->first());
            show_node_properties(dynamic_cast<Ifc_Tree_Node*>(grid->get_current_node()));
        } else {
            grid->OnCellData = [this](KV_standard_grid* s, GridCellData& c) { grid_set_data_layer(s, c); };
            grid->OnCellFinish = [this](KV_standard_grid* s, QPainter& p, const QRect& r, GridCellData& c) {
                grid_cell_finish_layer(s, p, r, c);
            };
            grid->OnAfterMouseUp = [this](KV_standard_grid*, Qt::MouseButton, Qt::KeyboardModifiers, int x,
                                          int y) { grid_lay_on_after_mouse_up(x, y); };
            // A header click sorts the list by name or description.
            grid->OnClickHead = [this](KV_standard_grid*, int col, int) {
                structure_grid_head_click(col, grid_press_.x());
            };
            // With revisions the list shows what the revision filters let through.
            if (has_revisions()) apply_revision_filter();
            Smp_Node* root = structure_root(kind);
            grid->setRoot(kind == CTT_GROUPS || kind == CTT_ASSOCIATIONS || kind == CTT_TYPES ||
                                  kind == CTT_LAYERS || kind == CTT_CLASSIFICATIONS ||
                                  kind == CTT_DOCUMENTS || kind == CTT_APPROVALS || root == nullptr
                              ? root
                              : root->first_child());
            show_layer_node_properties(dynamic_cast<Lay_Tree_Node*>(grid->get_current_node()));
        }
    } else if (!model_) {
        clear_grids();
        clear_location_bar();
    } else {
        grid->setRoot(nullptr);
    }
    grid->UpdateView();
    grid->ForceRedraw(true);
    update_structure_caption();
}

void Tfrm_ifc_view::clear_grids() {
    for (KV_tree_grid* g : {grid, grid_prop, grid_location, grid_classification, grid_relations})
        if (g != nullptr) g->setRoot(nullptr);
}

QString Tfrm_ifc_view::structure_caption() const {
    static const char* const keys[] = {nullptr,
                                       "txt_ifc_structure",
                                       "txt_types",
                                       "txt_groups2",
                                       "txt_systems",
                                       "txt_zones",
                                       "txt_groups2",
                                       "txt_layers",
                                       "txt_ifc_structure_merged",
                                       "txt_classifications",
                                       "txt_associations",
                                       "txt_documents",
                                       "txt_approvals"};
    const int kind = main_config->tree;
    if (kind <= 0 || kind >= static_cast<int>(std::size(keys))) return QString();
    return text(keys[kind]);
}

void Tfrm_ifc_view::update_structure_caption() {
    const QString caption = structure_caption();
    if (pnl_float != nullptr) pnl_float->setWindowTitle(caption);
    if (pnl_name != nullptr) {
        pnl_name->Caption = caption;
        pnl_name->update();
    }
}

void Tfrm_ifc_view::revision_cell_text(const Ifc_Product* product, GridCellData& cell) {
    if (product == nullptr || product->revision_state == revision_unchanged) return;
    QString out;
    if (product->added_in_revision >= 0 && product->revision_state != revision_deleted)
        out = QString::asprintf("rev%3d", product->added_in_revision);
    if (product->deleted_in_revision > 0) {
        if (!out.isEmpty()) out += QStringLiteral("\r\n");
        out += QString::asprintf("rev%3d", product->deleted_in_revision);
    }
    cell.text = out;
}

void Tfrm_ifc_view::grid_set_data_struct(KV_standard_grid* /*sender*/, GridCellData& cell) {
    if (cell.row < grid->FixedRows()) return;
    const auto* node = dynamic_cast<const Ifc_Tree_Node*>(static_cast<const Smp_Node*>(cell.item));
    if (node == nullptr) {
        cell.set_row_caption(text("txt_no_data"));
        return;
    }
    const Ifc_Product* product = node->get_product();
    switch (cell.dataCol) {
    case col_mark:
        cell.cellType = gctFixed;
        break;
    case col_active:
        check_box_cell(cell, node->check_state());
        break;
    case col_revision:
        revision_cell_text(product, cell);
        break;
    case col_type:
        if (node->type_code == kind_new_objects) {
            cell.text = pooled(node->get_name());
        } else {
            cell.text = to_qstring(ifc_type_display_name(node->type_code));
            if (node->change_state() != revision_unchanged) cell.set_flags(gcsBold);
            if (product != nullptr) cell.textColor = revision_colour(product->revision_state);
        }
        break;
    case col_name:
        cell.text = pooled(node->get_name());
        break;
    case col_description:
        cell.text = described(node->entity, pooled(node->get_description()));
        break;
    default:
        break;
    }
    show_selection_state(cell, node->is_selected());
}

QString Tfrm_ifc_view::layer_node_text(const Lay_Tree_Node& node) {
    return described(node.tree_node != nullptr ? node.tree_node->entity : node.object,
                     to_qstring(node.get_description()));
}

void Tfrm_ifc_view::grid_set_data_layer(KV_standard_grid* /*sender*/, GridCellData& cell) {
    if (cell.row < grid->FixedRows()) {
        // Header texts are keys; a caption already translated stays as it is.
        const std::string key = cell.text.toStdString();
        if (!key.empty() && program_texts.contains(key.c_str()))
            cell.text = to_qstring(program_texts.get(key.c_str()));
        return;
    }
    const auto* node = dynamic_cast<const Lay_Tree_Node*>(static_cast<const Smp_Node*>(cell.item));
    if (node == nullptr) {
        cell.set_row_caption(text("txt_no_data"));
        return;
    }
    if (cell.dataCol == col_mark) {
        cell.cellType = gctFixed;
        return;
    }
    show_selection_state(cell, node->tree_node != nullptr && node->tree_node->is_selected());
    const int kind = node->kind;
    const bool own_text =
        kind == kind_classifications || (kind >= kind_associations && kind <= kind_approvals);
    const int depth = grid_depth(*grid, *node);
    if (cell.dataCol >= col_type && (depth == 0 || (depth == 1 && main_config->tree != CTT_DOCUMENTS))) {
        // A group row: one caption from the first shown column after the revisions to the last
        // column (each cell of the row draws the whole caption, so its left edge must be the
        // first of them, or the cells left of it are never painted), from the first in view when
        // the grid is scrolled sideways.
        const int first = grid->GetFirstVisibleCol(col_revision);
        const int last = grid->GetLastVisibleCol(-1);
        if (first >= 0 && last >= first)
            if (const QRect whole = grid->span_rect(first, last, cell.row); !whole.isEmpty())
                cell.rect = whole;
        // A row standing for a thing of the file (a layer, a system, a zone, a group, a
        // classification) reads its name: by its kind alone every layer of a file read
        // "Presentation Layer Assignment". The fixed roots, the type groups and the merged
        // spatial rows of the storeys list read their kind.
        const bool named =
            own_text || node->object != nullptr || (node->tree_node == nullptr && !node->text.is_empty());
        cell.text = named ? to_qstring(node->get_name()) : QString();
        if (cell.text.isEmpty()) cell.text = to_qstring(ifc_type_display_name(kind));
        cell.set_read_only();
        cell.set_selected_state(cell.row == grid->getRow());
        cell.set_flags(gcsTreeColumn | gcsBold);
        return;
    }
    const Ifc_Tree_Node* object = node->tree_node;
    switch (cell.dataCol) {
    case col_active:
        check_box_cell(cell, node->check_state());
        break;
    case col_revision:
        if (object != nullptr) revision_cell_text(object->get_product(), cell);
        break;
    case col_type:
        if (kind == kind_types || kind == IfcClassification || kind == IfcDocumentInformation ||
            kind == IfcDocumentReference || (kind >= kind_groups && kind <= kind_layers) ||
            kind == kind_associations + 1 || kind == kind_approvals)
            cell.set_flags(gcsBold);
        cell.text =
            kind == IfcClassification ? to_qstring(node->text) : to_qstring(ifc_type_display_name(kind));
        break;
    case col_name:
        if (kind == IfcClassification) {
            cell.text = to_qstring(node->description);
            cell.set_flags(gcsBold);
        } else {
            if (kind == IfcDocumentInformation || kind == IfcDocumentReference) cell.set_flags(gcsBold);
            cell.text = to_qstring(node->get_name());
        }
        break;
    case col_description:
        if (kind == IfcDocumentInformation || kind == IfcDocumentReference) cell.set_flags(gcsBold);
        if (kind != IfcClassification) cell.text = layer_node_text(*node);
        break;
    default:
        break;
    }
}

void Tfrm_ifc_view::grid_cell_finish(KV_standard_grid* sender, QPainter& canvas, const QRect& rect,
                                     GridCellData& cell) {
    const auto* node = dynamic_cast<const Ifc_Tree_Node*>(static_cast<const Smp_Node*>(cell.item));
    if (cell.dataCol == col_mark && cell.row >= sender->FixedRows() && node != nullptr && node->is_selected())
        sender->DrawCheckSymbol(canvas, cell.elem, rect);
}

void Tfrm_ifc_view::grid_cell_finish_layer(KV_standard_grid* sender, QPainter& canvas, const QRect& rect,
                                           GridCellData& cell) {
    const auto* node = dynamic_cast<const Lay_Tree_Node*>(static_cast<const Smp_Node*>(cell.item));
    if (cell.dataCol == col_mark && cell.row >= sender->FixedRows() && node != nullptr &&
        node->tree_node != nullptr && node->tree_node->is_selected())
        sender->DrawCheckSymbol(canvas, cell.elem, rect);
}

void Tfrm_ifc_view::grid_node_count_struct(KV_tree_grid* sender, Smp_Node* node, bool& show) {
    if (!main_config->show_only_active || node == nullptr) return;
    const Smp_Node* root = sender->getRoot();
    if (root != nullptr && node->depth() <= root->depth()) return;
    const int state = node->check_state();
    if (state == 0) {
        show = false;
    } else if (state == 3) {
        for (const Smp_Node* p = node->parent(); p != nullptr; p = p->parent()) {
            const int parent_state = p->check_state();
            if (parent_state == 0) {
                show = false;
                return;
            }
            if (parent_state == 1) return;
        }
    }
}

void Tfrm_ifc_view::show_node_properties(Ifc_Tree_Node* node) {
    property_entity_ = nullptr;
    current_project_ = nullptr;
    // The panels are not filled while the property pages are hidden.
    if (grid_prop == nullptr || page_control == nullptr || !page_control->isVisibleTo(this)) return;
    if (node == nullptr) {
        for (KV_tree_grid* g : {grid_prop, grid_location, grid_classification, grid_relations})
            g->setRoot(nullptr);
        return;
    }
    current_project_ = node->find_project();
    property_entity_ = node->get_product();
    show_property_rows(node->property_node());
    grid_relations->setRoot(build_relations_tree(node));
    grid_classification->setRoot(build_classification_tree(node));
}

void Tfrm_ifc_view::show_layer_node_properties(Lay_Tree_Node* node) {
    if (node == nullptr) {
        show_node_properties(nullptr);
    } else if (node->tree_node != nullptr) {
        show_node_properties(node->tree_node);
    } else {
        show_definition_properties(node->object);
    }
}

void Tfrm_ifc_view::show_definition_properties(Ifc_Node* entity) {
    if (entity == nullptr) {
        show_node_properties(nullptr);
        return;
    }
    property_entity_ = nullptr;
    current_project_ = entity->get_project();
    if (dynamic_cast<Ifc_Product*>(entity) != nullptr) property_entity_ = entity;
    // The entity holds its own property node; its id need not number the model's node table.
    show_property_rows(entity->get_tree_node());
}

// Both grids show the same rows (their node-count handlers choose which), with the expanded
// sets as the user left them; without rows the relations go too.
void Tfrm_ifc_view::show_property_rows(Ifc_Tree_Node* properties) {
    if (properties != nullptr) {
        relation_panels_->restore_property_expansion(properties);
        grid_prop->setRoot(properties->first_child());
        grid_location->setRoot(properties->first_child());
    } else {
        for (KV_tree_grid* g : {grid_prop, grid_location, grid_relations})
            g->setRoot(nullptr);
    }
}

Smp_Node* Tfrm_ifc_view::build_relations_tree(Ifc_Tree_Node* node) {
    return relation_panels_->build_relations_panel(node);
}

Smp_Node* Tfrm_ifc_view::build_classification_tree(Ifc_Tree_Node* node) {
    Smp_Node* first = relation_panels_->build_classification_panel(node);
    if (first != nullptr)
        relation_panels_->restore_classification_expansion(&relation_panels_->classification_root());
    return first;
}

int Tfrm_ifc_view::compare_storeys_ascending(const Smp_Node* a, const Smp_Node* b) {
    return compare_storeys(a, b, 1);
}

int Tfrm_ifc_view::compare_storeys_descending(const Smp_Node* a, const Smp_Node* b) {
    return compare_storeys(a, b, -1);
}

void Tfrm_ifc_view::refresh_tree_states() {
    if (model_)
        for (Smp_Node* root = model_->first(); root != nullptr; root = root->next_sibling())
            root->update_check_state();
}
