/*
 * Changes the selected, visible and transparent flags of tree nodes and keeps the renderer's
 * selection set in step with the selected flag. Most operations first copy the nodes concerned
 * into a vector, in tree order, and then change them, so that the set may change during the loop.
 * Visibility changes that can be undone go through change_with_undo, which applies one of the
 * small flag functions to each node and records the states around it. Selecting through
 * select_node or clearing leaves the selection's box unset until update_selection_extent computes
 * it again.
 */
#include "render/view_selection.h"

#include "core/Localization.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "render/ifc_undo_cam.h"
#include "render/view_options.h"
#include "trees/ifc_tree.h"

#include <unordered_set>

namespace {

constexpr char16_t backspace_key = 8;

// The nodes of the subtree below node (the node itself first), in tree order.
template <typename F> void for_subtree(Ifc_Tree_Node* node, F visit) {
    // The first node after the subtree, or null when the subtree ends the tree. The step to the
    // next node is taken after the visit, so visit must not delete the node it is given.
    Smp_Node* end = node->next_skip_children();
    for (Smp_Node* n = node; n != nullptr && n != end; n = n->next())
        visit(*static_cast<Ifc_Tree_Node*>(n));
}

void make_shown(Ifc_Tree_Node& n) {
    n.set_visible(true);
    n.set_transparent(false);
}
void make_hidden(Ifc_Tree_Node& n) {
    // The transparent flag is left alone, which lets key_minus bring the node back as it was.
    n.set_visible(false);
}
void make_hidden_opaque(Ifc_Tree_Node& n) {
    n.set_visible(false);
    n.set_transparent(false);
}
void make_transparent(Ifc_Tree_Node& n) {
    n.set_visible(true);
    n.set_transparent(true);
}
// "-": a hidden node comes back as it was; a shown one loses its transparency.
void key_minus(Ifc_Tree_Node& n) {
    if (n.is_visible()) {
        n.set_transparent(false);
    } else {
        n.set_visible(true);
    }
}
// ".": a transparent node is hidden; another becomes transparent.
void key_dot(Ifc_Tree_Node& n) {
    if (n.is_transparent()) {
        n.set_visible(false);
    } else {
        n.set_transparent(true);
    }
}

bool entry_changed(const Ifc_Undo_Show_Hide_Tnode& entry) {
    // Used for entries that are pushed only after the changes: one node with a differing flag is
    // enough to keep the entry.
    for (const Tnode_State& s : entry.states)
        if (s.old_visible != s.new_visible || s.old_transparent != s.new_transparent) return true;
    return false;
}

} // namespace

// Both arguments are held by reference and must outlive this object.
View_Selection::View_Selection(std::unordered_set<Ifc_Tree_Node*>& selected, const ViewOptions& options)
    : selected_(selected), options_(options) {}

bool View_Selection::includes_openings(bool include_openings) const {
    return include_openings || options_.openings_as_objects != 0;
}

std::vector<Ifc_Tree_Node*> View_Selection::all_nodes() const {
    std::vector<Ifc_Tree_Node*> out;
    // Without a tree the result is empty, so callers that only loop over it need no test of their
    // own.
    if (tree == nullptr) return out;
    for (Smp_Node* n = tree->first(); n != nullptr; n = n->next())
        out.push_back(static_cast<Ifc_Tree_Node*>(n));
    return out;
}

// Tree order, so that undo entries and results do not depend on the hash set's order.
std::vector<Ifc_Tree_Node*> View_Selection::selected_in_tree_order() const {
    std::vector<Ifc_Tree_Node*> out;
    // A copy to strike nodes off as the tree walk places them; what is left lies outside the tree.
    // With a tree A, B, C and the selection {C, X, A} the result is A, C, X.
    std::unordered_set<Ifc_Tree_Node*> left = selected_;
    for (Ifc_Tree_Node* n : all_nodes()) {
        if (left.erase(n) != 0) out.push_back(n);
    }
    // Selected nodes outside the attached tree (a tree swapped under the selection) come last.
    for (Ifc_Tree_Node* n : selected_)
        if (left.count(n) != 0) out.push_back(n);
    return out;
}

void View_Selection::set_node_selected(Ifc_Tree_Node* node, bool select) {
    if (node == nullptr) return;
    node->set_selected(select);
    // The set follows the flag the node reports after the call, not the argument, so the two agree
    // even if the node did not take the new value.
    if (node->is_selected()) {
        selected_.insert(node);
    } else {
        selected_.erase(node);
    }
}

void View_Selection::select_node(Ifc_Tree_Node* node, bool select, bool with_descendants,
                                 bool include_openings) {
    if (node == nullptr) return;
    // The opening filter does not apply to the node itself: an opening with a product that is
    // passed directly is selected.
    if (node->has_product() || node->is_element_type()) {
        set_node_selected(node, select);
        // Unselecting clears the last selected node, whichever node that was.
        last_selected_ = select ? node : nullptr;
    }
    if (with_descendants) {
        const bool openings = includes_openings(include_openings);
        Smp_Node* end = node->next_skip_children();
        // Starts behind the node itself, which is already dealt with. A skipped node does not end
        // the walk, so products below an opening or below a node without a product are still
        // reached.
        for (Smp_Node* s = node->next(); s != nullptr && s != end; s = s->next()) {
            auto* n = static_cast<Ifc_Tree_Node*>(s);
            if (!n->has_product()) continue;
            if (!openings && n->is_opening()) continue;
            set_node_selected(n, select);
        }
    }
    reset_selection_extent();
}

// select_node only adds to the selection, so the old one has to be cleared first. With a null node
// the result is an empty selection.
void View_Selection::select_only(Ifc_Tree_Node* node) {
    if (host != nullptr) host->clear_grid_checks();
    clear_selection();
    select_node(node, true, true, false);
}

void View_Selection::clear_selection() {
    // Loops over a copy, so that the loop does not depend on the set staying unchanged while the
    // flags are reset.
    for (Ifc_Tree_Node* n : std::vector<Ifc_Tree_Node*>(selected_.begin(), selected_.end()))
        n->set_selected(false);
    selected_.clear();
    reset_selection_extent();
    last_selected_ = nullptr;
}

void View_Selection::unselect_openings(Ifc_Tree_Node* node) {
    const auto unselect = [this](Ifc_Tree_Node& n) {
        if (n.is_opening()) set_node_selected(&n, false);
    };
    if (node != nullptr) {
        for_subtree(node, unselect);
    } else {
        // A null node means the whole tree. The loop runs over tree nodes and not over the set,
        // from which set_node_selected erases.
        for (Ifc_Tree_Node* n : all_nodes())
            unselect(*n);
    }
    reset_selection_extent();
}

bool View_Selection::select_shallowest_parent() {
    Ifc_Tree_Node* best = nullptr;
    for (Ifc_Tree_Node* n : selected_in_tree_order()) {
        auto* parent = static_cast<Ifc_Tree_Node*>(n->parent());
        // The strict comparison keeps the first parent in tree order when depths are equal;
        // parents at depths 4, 2 and 2 give the first one at depth 2.
        if (parent != nullptr && (best == nullptr || parent->depth() < best->depth())) best = parent;
    }
    // Reached when nothing is selected or the selected nodes have no parent; the last selected
    // node is then unchanged.
    if (best == nullptr) return false;
    // Set directly and not through select_node, which would pass over a parent that has no product
    // and is no element type.
    set_node_selected(best, true);
    last_selected_ = best;
    return true;
}

void View_Selection::widen_selection_to_parent() {
    select_shallowest_parent();
    // Re-selecting the subtrees must not make one of the old nodes the last selected one: the
    // tree shows the parent the selection widened to.
    Ifc_Tree_Node* parent = last_selected_;
    // The vector is complete before the first call, so nodes added to the set here are not visited
    // in turn.
    for (Ifc_Tree_Node* n : selected_in_tree_order())
        select_node(n, true, true, false);
    last_selected_ = parent;
    // Has to come last, as each select_node call above unsets the box.
    update_selection_extent();
}

void View_Selection::go_to_selected() {
    if (selected_.empty()) return;
    OpenGL::Vector3d min, max;
    OpenGL::init_min_max(min, max);
    for (Ifc_Tree_Node* n : selected_in_tree_order())
        n->extend_bounds(min, max, false);
    // The box is still inverted when no node added bounds. Returning here, before the entry is
    // made, keeps an undo step without effect out of the history.
    if (min.x > max.x) return;
    CentralCam* camera = host != nullptr ? host->view_camera() : nullptr;
    Ifc_Undo_Cam* entry = nullptr;
    if (camera != nullptr && history != nullptr) {
        // Built while the camera still stands where it was; its after state is filled in once the
        // fit has moved the camera. The entry is therefore still used after the push.
        entry = new Ifc_Undo_Cam(*camera, get_program_text("undo.go_to"), camera, host);
        history->push(entry);
    }
    if (host != nullptr) {
        host->fit_box(min, max, fit_margin_px);
        host->camera_changed();
    }
    if (entry != nullptr) entry->after.assign(*camera);
    if (host != nullptr) host->refresh_undo_buttons();
}

void View_Selection::zoom_to_node(Ifc_Tree_Node* node) {
    if (node == nullptr || host == nullptr) return;
    OpenGL::Vector3d min, max;
    OpenGL::init_min_max(min, max);
    node->extend_bounds(min, max, false);
    if (min.x > max.x) return;
    // Unlike go_to_selected, this records no undo entry and sends no camera-changed notice.
    host->fit_box(min, max, fit_margin_px);
}

// Takes the entry over in either case. Without a history it is deleted at once, so a caller may
// use it afterwards only if it knows there is a history.
void View_Selection::push_undo(Stack_Entry* entry) {
    if (history != nullptr) {
        history->push(entry);
    } else {
        delete entry;
    }
}

void View_Selection::change_with_undo(const std::vector<Ifc_Tree_Node*>& nodes, Node_Change change,
                                      const char* caption_key, bool push_before) {
    auto* entry = new Ifc_Undo_Show_Hide_Tnode(push_before ? static_cast<uint32_t>(nodes.size()) : 0,
                                               get_program_text(caption_key), host);
    // An entry pushed first is owned by the history while it is filled; without a history it is
    // this function's to free, after the changes it records.
    const bool owned_by_history = push_before && history != nullptr;
    if (owned_by_history) push_undo(entry);
    // The order matters: add_node has to see the node before the change and store_new_state after
    // it, or the old and new states of the entry would be the same.
    for (Ifc_Tree_Node* n : nodes) {
        entry->add_node(n);
        change(*n);
        entry->store_new_state();
    }
    if (owned_by_history) return;
    // Also reached by push_before calls without a history; both branches then free the entry,
    // while the changes to the nodes stay.
    if (entry_changed(*entry)) {
        push_undo(entry);
    } else {
        delete entry;
    }
}

void View_Selection::show_all() {
    if (tree == nullptr) return;
    std::vector<Ifc_Tree_Node*> touched;
    // Nodes already shown and opaque are left out of the entry. If that leaves none, an empty
    // entry is still pushed.
    for (Ifc_Tree_Node* n : all_nodes())
        if (!n->is_visible() || n->is_transparent()) touched.push_back(n);
    change_with_undo(touched, make_shown, "undo.show_all", true);
}

void View_Selection::hide_all_without_undo() {
    for (Ifc_Tree_Node* n : all_nodes())
        make_hidden(*n);
}

// Records no undo entry either, though the name does not say so.
void View_Selection::set_all_transparent() {
    for (Ifc_Tree_Node* n : all_nodes())
        make_transparent(*n);
}

// No undo entry is made. With descendants the whole subtree is changed, openings and nodes without
// a product included, unlike the walk in select_node.
void View_Selection::show_node(Ifc_Tree_Node* node, bool with_descendants) {
    if (tree == nullptr || node == nullptr) return;
    if (with_descendants) {
        for_subtree(node, make_shown);
    } else {
        make_shown(*node);
    }
}

void View_Selection::hide_node(Ifc_Tree_Node* node, bool with_descendants) {
    if (tree == nullptr || node == nullptr) return;
    if (with_descendants) {
        for_subtree(node, make_hidden);
    } else {
        make_hidden(*node);
    }
}

void View_Selection::set_node_transparent(Ifc_Tree_Node* node, bool with_descendants) {
    if (tree == nullptr || node == nullptr) return;
    if (with_descendants) {
        for_subtree(node, make_transparent);
    } else {
        make_transparent(*node);
    }
}

void View_Selection::hide_selected() {
    if (tree == nullptr || selected_.empty()) return;
    // Pushed before the changes, so there is an entry even if the selected nodes were hidden
    // already.
    change_with_undo(selected_in_tree_order(), make_hidden, "undo.hide_selected", true);
}

void View_Selection::show_selected() {
    if (tree == nullptr || selected_.empty()) return;
    change_with_undo(selected_in_tree_order(), make_shown, "undo.show_selected", true);
}

void View_Selection::set_selected_transparent() {
    if (tree == nullptr || selected_.empty()) return;
    change_with_undo(selected_in_tree_order(), make_transparent, "undo.set_transparent", true);
}

namespace {

std::vector<Ifc_Tree_Node*> unselected_of(const std::vector<Ifc_Tree_Node*>& nodes) {
    std::vector<Ifc_Tree_Node*> out;
    // Asks the node's own flag rather than the set, which set_node_selected keeps equal to it.
    for (Ifc_Tree_Node* n : nodes)
        if (!n->is_selected()) out.push_back(n);
    return out;
}

} // namespace

void View_Selection::show_unselected() {
    // An empty selection does nothing here; otherwise every node would count as unselected.
    if (tree == nullptr || selected_.empty()) return;
    change_with_undo(unselected_of(all_nodes()), make_shown, "undo.show_unselected", false);
}

void View_Selection::hide_unselected() {
    if (tree == nullptr || selected_.empty()) return;
    // Clears the transparency as well, so these nodes are opaque when they are next made visible,
    // unlike those hidden by hide_selected.
    change_with_undo(unselected_of(all_nodes()), make_hidden_opaque, "undo.hide_unselected", false);
}

void View_Selection::set_unselected_transparent() {
    if (tree == nullptr || selected_.empty()) return;
    change_with_undo(unselected_of(all_nodes()), make_transparent, "undo.transparent_unselected", false);
}

void View_Selection::show_only_selected() {
    if (tree == nullptr || selected_.empty()) return;
    // Hiding must come first, since in the other order the selected nodes would be hidden again.
    // No undo entry is made.
    for (Ifc_Tree_Node* n : all_nodes())
        make_hidden(*n);
    for (Ifc_Tree_Node* n : selected_in_tree_order())
        make_shown(*n);
}

void View_Selection::show_selected_others_transparent() {
    if (tree == nullptr || selected_.empty()) return;
    for (Ifc_Tree_Node* n : all_nodes())
        make_transparent(*n);
    // make_shown takes back the transparency that the loop above has just given the selected
    // nodes.
    for (Ifc_Tree_Node* n : selected_in_tree_order())
        make_shown(*n);
}

bool View_Selection::key_press(char16_t key) {
    if (key != u'-' && key != u'.' && key != backspace_key) return false;
    if (selected_.empty()) return false;
    if (key == backspace_key) {
        if (host != nullptr) host->send_companion_message();
        widen_selection_to_parent();
        if (host != nullptr) {
            host->forget_hovered_product();
            host->select_in_tree(selected_.empty() ? nullptr : last_selected_);
        }
    } else {
        // Two presses of "." take a shown, opaque node to transparent and then to hidden; two
        // presses of "-" lead back by the same steps. Each node is judged by its own flags, so a
        // mixed selection stays mixed.
        if (key == u'-') {
            change_with_undo(selected_in_tree_order(), key_minus, "undo.show_selected", false);
        } else {
            change_with_undo(selected_in_tree_order(), key_dot, "undo.hide_selected", false);
        }
        if (host != nullptr) {
            host->update_scene_extent();
            host->visibility_changed();
        }
    }
    if (host != nullptr) {
        // Before the redraw, because the changed flags show only once the colouring has run again.
        host->apply_view_options();
        host->redraw(false);
    }
    return true;
}

void View_Selection::split_selected(const std::vector<OpenGL::Plane>& planes) {
    if (planes.empty()) return;
    // The list is made before the first split, so nodes that splitting adds to the tree are not
    // visited.
    for (Ifc_Tree_Node* n : selected_in_tree_order()) {
        Ifc_Product* p = n->get_product();
        // A product that is already split is passed over; merge_selected clears the flag, after
        // which it can be split again.
        if (p == nullptr || p->split) continue;
        n->split_node_by_planes(planes);
    }
}

void View_Selection::merge_selected() {
    // A work list of its own, because nodes are struck off it while others are being handled;
    // begin() is fetched anew on each turn for the same reason.
    std::unordered_set<Ifc_Tree_Node*> pending(selected_.begin(), selected_.end());
    // In the set's own order: the result does not depend on it.
    while (!pending.empty()) {
        Ifc_Tree_Node* node = *pending.begin();
        pending.erase(pending.begin());
        Ifc_Product* p = node->get_product();
        if (p == nullptr || !p->split) continue;
        p->split = false;
        p->split_planes.clear();
        // Selected parts below this node need no turn of their own.
        for_subtree(node, [&](Ifc_Tree_Node& d) {
            Ifc_Product* dp = d.get_product();
            if (&d != node && dp != nullptr && dp->split_part) pending.erase(&d);
        });
        // The parts are collected first, since deleting a child during the walk would lose the
        // link to its next sibling. Other children of the node stay.
        std::vector<Ifc_Tree_Node*> parts;
        for (Smp_Node* c = node->first_child(); c != nullptr; c = c->next_sibling()) {
            auto* child = static_cast<Ifc_Tree_Node*>(c);
            Ifc_Product* cp = child->get_product();
            if (cp != nullptr && cp->split_part) parts.push_back(child);
        }
        for (Ifc_Tree_Node* part : parts) {
            // A deleted part must not stay in the selection the renderer keeps.
            for_subtree(part, [&](Ifc_Tree_Node& d) {
                selected_.erase(&d);
                // Without this a later turn could take a pointer to a deleted node from the list.
                pending.erase(&d);
            });
            delete part;
        }
    }
    // Last, when the set holds no deleted part any more, because it calls into each node left in
    // it. It also resets the last selected node, which may have been one of the parts.
    clear_selection();
}

void View_Selection::update_selection_extent() {
    // extend_bounds works on the box it is given, so an old box would otherwise remain part of the
    // new one.
    reset_selection_extent();
    for (Ifc_Tree_Node* n : selected_in_tree_order())
        n->extend_bounds(extent_min, extent_max, false);
}

double View_Selection::selection_extent_size() const {
    // An unset box has min above max, and its DBL_MAX corners would give a meaningless distance. A
    // box from (0, 0, 0) to (3, 4, 0) gives 5.
    if (extent_min.x > extent_max.x) return 0;
    return OpenGL::distance(extent_min, extent_max);
}
