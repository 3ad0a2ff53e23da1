// View_Selection: the 3D view's operations on the tree nodes of the attached model - selecting,
// showing, hiding and making nodes transparent (most of them as undo entries), going to the
// selection, the selection keys of the view, splitting selected products by the cutting planes and
// merging them back - and the selection's bounding box. The node flags reach the picture only
// through the colouring of the view options, which the callers run afterwards (apply_view_options,
// then redraw); only the keys redraw by themselves. The renderer and the main window stay behind
// View_Selection_Host, whose defaults do nothing. GUI thread only.
#pragma once

#include "geometry/math_types.h"
#include "render/fit_view.h"
#include "trees/ifc_undo_redo.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

class CentralCam;
class Ifc_Tree;
class Ifc_Tree_Node;
struct ViewOptions;

class View_Selection_Host : public Undo_View_Target {
public:
    // The view's camera, for the camera undo entries of go_to_selected.
    virtual CentralCam* view_camera() { return nullptr; }
    // Fits the view camera to the box with a margin in pixels.
    virtual void fit_box(const OpenGL::Vector3d& /*min*/, const OpenGL::Vector3d& /*max*/, int /*margin*/) {}
    // The main window: its camera-changed notice, its undo buttons, the checks of its grid, the
    // node its tree shows, the message to the companion plug-in, the visibility hook.
    virtual void camera_changed() {}
    virtual void refresh_undo_buttons() {}
    virtual void clear_grid_checks() {}
    virtual void select_in_tree(Ifc_Tree_Node* /*node or null*/) {}
    virtual void send_companion_message() {}
    virtual void visibility_changed() {}
    virtual void forget_hovered_product() {}
};

class View_Selection {
public:
    // selected is the renderer's set of selected nodes, which the passes read.
    View_Selection(std::unordered_set<Ifc_Tree_Node*>& selected, const ViewOptions& options);

    // What the operations work on; any of them may be null.
    Ifc_Tree* tree = nullptr;
    Ifc_Undo_Redo* history = nullptr;
    View_Selection_Host* host = nullptr;

    // Selection.
    void set_node_selected(Ifc_Tree_Node* node, bool select);
    void select_node(Ifc_Tree_Node* node, bool select, bool with_descendants, bool include_openings);
    void select_only(Ifc_Tree_Node* node);
    void clear_selection();
    void unselect_openings(Ifc_Tree_Node* node);
    bool select_shallowest_parent();
    void widen_selection_to_parent();
    Ifc_Tree_Node* last_selected() const { return last_selected_; }
    // Selecting everything names the model's first node the last selected one, product or not.
    void set_last_selected(Ifc_Tree_Node* node) { last_selected_ = node; }

    // Camera.
    void go_to_selected();
    void zoom_to_node(Ifc_Tree_Node* node);

    // Visibility and transparency.
    void show_all();
    void hide_all_without_undo();
    void set_all_transparent();
    void show_node(Ifc_Tree_Node* node, bool with_descendants);
    void hide_node(Ifc_Tree_Node* node, bool with_descendants);
    void set_node_transparent(Ifc_Tree_Node* node, bool with_descendants);
    void hide_selected();
    void show_selected();
    void set_selected_transparent();
    void show_unselected();
    void hide_unselected();
    void set_unselected_transparent();
    void show_only_selected();
    void show_selected_others_transparent();
    // "-", "." and Backspace while something is selected; true when the key was one of them.
    bool key_press(char16_t key);

    // Splitting and merging the selected products.
    void split_selected(const std::vector<OpenGL::Plane>& planes);
    void merge_selected();

    // The selection's box (unset: min.x DBL_MAX), recomputed on demand.
    void update_selection_extent();
    void reset_selection_extent() { OpenGL::init_min_max(extent_min, extent_max); }
    bool selection_extent_set() const { return extent_min.x != DBL_MAX; }
    // The diagonal of the selection's box; 0 when it is empty.
    double selection_extent_size() const;
    OpenGL::Vector3d extent_min{DBL_MAX, DBL_MAX, DBL_MAX};
    OpenGL::Vector3d extent_max{-DBL_MAX, -DBL_MAX, -DBL_MAX};

private:
    using Node_Change = void (*)(Ifc_Tree_Node&);
    bool includes_openings(bool include_openings) const;
    std::vector<Ifc_Tree_Node*> all_nodes() const;
    std::vector<Ifc_Tree_Node*> selected_in_tree_order() const;
    // Applies the change to the nodes, recorded in a new entry of the caption: pushed before the
    // changes (push_before, also when empty) or after them when one of them changed.
    void change_with_undo(const std::vector<Ifc_Tree_Node*>& nodes, Node_Change change,
                          const char* caption_key, bool push_before);
    void push_undo(Stack_Entry* entry);

    std::unordered_set<Ifc_Tree_Node*>& selected_;
    const ViewOptions& options_;
    Ifc_Tree_Node* last_selected_ = nullptr;
};
