// The structure grid and the panels below it, and the installing of a model as the current one.
#include "app/Ifc_view_3d.h"

#include "controls/Kv_tree_grid.h"
#include "render/ifc_renderer.h"
#include "trees/ifc_tree.h"
#include "trees/lay_tree.h"

void Tfrm_ifc_view::set_model_tree(std::unique_ptr<Ifc_Tree> model, std::unique_ptr<Lay_Tree> layer_trees) {
    clear_grids();
    clear_location_bar();
    renderer().set_tree(nullptr);
    renderer().layer_tree = nullptr;
    // The layer trees point into the model: they go first.
    layer_trees_ = std::move(layer_trees);
    model_ = std::move(model);
    if (model_) {
        renderer().layer_tree = layer_trees_.get();
        renderer().set_tree(model_.get());
        fill_structure_grid();
    }
    update_controls();
}

void Tfrm_ifc_view::fill_structure_grid() {
    if (!model_) {
        clear_grids();
        clear_location_bar();
    }
}

void Tfrm_ifc_view::clear_grids() {
    for (KV_tree_grid* g : {grid, grid_prop, grid_location, grid_classification, grid_relations})
        if (g != nullptr) g->setRoot(nullptr);
}
