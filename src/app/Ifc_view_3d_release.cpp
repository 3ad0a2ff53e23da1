// The one place where the window lets go of a model's nodes and products before they are freed.
#include "app/Ifc_view_3d.h"

#include "app/Ifc_location_bar.h"
#include "app/plugin_link.h"
#include "app/relation_panels.h"
#include "app/view_link.h"
#include "controls/Kv_tree_grid.h"
#include "core/ifc_config.h"
#include "core/kv_undo_redo.h"
#include "model/product/ifc_tree_node.h"
#include "render/ifc_renderer.h"
#include "render/measure_modes.h"
#include "render/renderer_navigation.h"
#include "trees/ifc_undo_redo.h"
#include "trees/lay_tree.h"

#include <unordered_set>

void Tfrm_ifc_view::release_model_holders(bool whole_model) {
    IfcRenderer& r = renderer();
    // Lists still being made ahead of the model's first frame read its meshes.
    IfcRenderer::end_lists_ahead(model_.get());
    // The location bar, the panels and what the window remembers of them.
    if (location_bar) location_bar->forget_nodes();
    for (KV_tree_grid* g : {grid, grid_prop, grid_location, grid_classification, grid_relations})
        if (g != nullptr) {
            g->ClearChecks();
            g->setRoot(nullptr);
        }
    if (relation_panels_) relation_panels_->clear();
    property_entity_ = nullptr;
    current_project_ = nullptr;
    current_node_ = nullptr;
    view_selection_at_press_.clear();
    // The selection, the hover and the transparencies given to products.
    r.selection.clear_selection();
    r.selected_nodes.clear();
    r.hover_list.clear();
    r.hovered = nullptr;
    // The pointer's navigation keeps its own copies, and a move in a measure or cut mode hands
    // the product hovered before back to the renderer's list.
    r.navigation().navigation.hover_list.clear();
    r.navigation().navigation.hovered = nullptr;
    r.last_click_product = nullptr;
    r.alpha_map.clear();
    // The measurement, its labels and the read-out.
    r.clear_measurement();
    r.measure_values = Measure_Label_Values{};
    rotation_product = nullptr;
    // The undo histories: their entries name nodes (splits, showing and hiding) and files.
    undo_history().clear();
    wheel_entry_ = nullptr;
    if (r.selection.history != nullptr) r.selection.history->clear();
    forget_section_history();
    if (whole_model) r.clear_cutting_planes();
    // A plane picked in a cut mode was picked on what goes.
    r.has_pending_cut = false;
    // The comparison window and the plug-ins hold what they were last told.
    hide_comparison();
    plugin_container().notify_selection_change(nullptr);
    plugin_container().release_model_nodes(whole_model);
    plugin_container().notify_measure_change();
    plugin_container().release_model_handles();
    if (whole_model) {
        // The next model starts with the pointer selecting: a measure kind kept from the one
        // before turned a click meant to select into a measurement, on any tab. A cut mode stays:
        // its plane is proposed on the new model, as the pressed Section button says.
        if (r.navigation().state.is_measure_mode()) view_link().set_interaction_mode(0);
        r.set_tree(nullptr);
    }
}

Ifc_Tree_Node* Tfrm_ifc_view::release_layer_holders() {
    Ifc_Tree_Node* shown = nullptr;
    if (location_bar) {
        bool through_layers = false;
        for (Smp_Node* n : location_bar->path())
            if (dynamic_cast<Lay_Tree_Node*>(n) != nullptr) through_layers = true;
        if (Smp_Node* current = location_bar->current_node()) {
            if (auto* layer = dynamic_cast<Lay_Tree_Node*>(current)) {
                through_layers = true;
                shown = layer->tree_node;
            } else {
                shown = dynamic_cast<Ifc_Tree_Node*>(current);
            }
        }
        if (through_layers)
            location_bar->forget_nodes();
        else
            shown = nullptr;
    }
    // The builder lets window messages through: the grid must not draw the old rows meanwhile.
    if (grid != nullptr && main_config->tree != CTT_STRUCTURE) {
        grid->ClearChecks();
        grid->setRoot(nullptr);
    }
    return shown;
}

void Tfrm_ifc_view::release_removed_nodes(Smp_Node* subtree) {
    if (subtree == nullptr) return;
    std::unordered_set<const void*> gone;
    const Smp_Node* end = subtree->next_skip_children();
    for (Smp_Node* s = subtree; s != nullptr && s != end; s = s->next()) {
        gone.insert(s);
        if (const auto* node = dynamic_cast<const Ifc_Tree_Node*>(s); node != nullptr && node->entity != nullptr)
            gone.insert(node->entity);
    }
    if (location_bar) {
        bool on_path = gone.count(location_bar->current_node()) != 0;
        for (const Smp_Node* n : location_bar->path())
            on_path = on_path || gone.count(n) != 0;
        if (on_path) location_bar->forget_nodes();
    }
    // The panels of the object shown: its properties, where it lies, its relations.
    if (gone.count(current_node_) != 0 || gone.count(property_entity_) != 0) {
        for (KV_tree_grid* g : {grid_prop, grid_location, grid_classification, grid_relations})
            if (g != nullptr) g->setRoot(nullptr);
        if (relation_panels_) relation_panels_->clear();
        property_entity_ = nullptr;
        current_node_ = nullptr;
    }
    // A grid counts its rows when it is filled and keeps them: count them again without the
    // subtree, which is out of the tree already; a grid whose root went shows nothing.
    for (KV_tree_grid* g : {grid, grid_prop, grid_location, grid_classification, grid_relations}) {
        if (g == nullptr || g->getRoot() == nullptr) continue;
        if (gone.count(g->getRoot()) != 0)
            g->setRoot(nullptr);
        else
            g->ForceRedraw(true);
    }
}
