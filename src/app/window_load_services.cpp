#include "app/window_load_services.h"

#include "app/Ifc_view_3d.h"
#include "app/open_link.h"
#include "app/plugin_link.h"
#include "core/kv_undo_redo.h"
#include "render/ifc_renderer.h"
#include "trees/ifc_tree.h"
#include "trees/revision_compare.h"

Window_Load_Services::Window_Load_Services(Tfrm_ifc_view& window)
    : window_(window), previous_(install_model_load_services(this)) {}

Window_Load_Services::~Window_Load_Services() {
    install_model_load_services(previous_);
}

void Window_Load_Services::update_caption(bool reading) {
    window_.update_caption(reading);
}

void Window_Load_Services::clear_undo_history() {
    window_.undo_history().clear();
}

void Window_Load_Services::clear_grids() {
    window_.clear_grids();
}

void Window_Load_Services::fill_structure_grid() {
    window_.fill_structure_grid();
}

void Window_Load_Services::refresh_view(Ifc_Tree& model, double load_seconds) {
    (void)load_seconds;
    IfcRenderer& renderer = window_.renderer();
    // Attaching the tree again rebuilds the drawable products and the storeys of every file.
    renderer.layer_tree = window_.layer_trees();
    renderer.set_tree(&model);
    renderer.apply_view_options();
    renderer.redraw();
}

void Window_Load_Services::log_user_action(const char* prefix, const UnicodeString& text) {
    open_link().log_user_action(UnicodeString::from_utf8(prefix).c_str(), text);
}

void Window_Load_Services::build_group_trees(Ifc_Tree& model) {
    if (window_.layer_trees() != nullptr)
        ::build_group_trees(&model, window_.layer_trees(), false, false, group_tree_hooks());
}

Ifc_Tree_Node* Window_Load_Services::compare_revision(Ifc_Tree& model, Ifc_File_Node& base,
                                                      Ifc_Tree& revision, int number) {
    return ::compare_revision(model, base, revision, number);
}

Model_Load_Options Window_Load_Services::load_options() const {
    Model_Load_Options options;
    options.geometry.cut_face_limit = window_.openings_cut_limit;
    return options;
}

Group_Tree_Hooks Window_Load_Services::group_tree_hooks() const {
    Group_Tree_Hooks hooks;
    IfcRenderer* renderer = &window_.renderer();
    hooks.collect_storeys = [renderer](Lay_Tree& layers) { renderer->collect_storeys(&layers); };
    hooks.build_classification_tree = program_parts().build_classification_tree;
    return hooks;
}
