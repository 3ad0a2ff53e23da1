/*
 * Keeps the undo history of node visibility changes and plug-in actions, plus the tree nodes held
 * outside the tree until an undo asks for them. A show and hide entry is filled by alternating
 * add_node, the change itself and store_new_state, and then replays the stored bits in either
 * direction. The history owns the detached nodes while they are recorded and passes button and
 * menu work to the host, if there is one.
 */
#include "trees/ifc_undo_redo.h"

#include "model/product/ifc_tree_node.h"

namespace {

// Plug-in entries are told apart by this counter across every model of the run.
int32_t plugin_undo_counter = 0;

} // namespace

Ifc_Undo_Show_Hide_Tnode::Ifc_Undo_Show_Hide_Tnode(uint32_t expected, UnicodeString caption,
                                                   Undo_View_Target* view)
    : Ifc_Undo_Entry(std::move(caption)), view_(view) {
    if (expected != 0) states.grow(expected);
}

void Ifc_Undo_Show_Hide_Tnode::add_node(Ifc_Tree_Node* node) {
    if (node == nullptr) return;
    const uint8_t v = node->is_visible() ? 1 : 0;
    const uint8_t t = node->is_transparent() ? 1 : 0;
    // Old and new start out equal, so an entry without a later store_new_state replays the same
    // bits both ways. For a visible, opaque node the record is 1, 0, 1, 0; hiding it and storing
    // makes the new pair 0, 0.
    states.add(Tnode_State{node, v, t, v, t});
}

void Ifc_Undo_Show_Hide_Tnode::store_new_state() {
    if (states.count() == 0) return;
    // Only the last record is updated, so this has to run after a node is changed and before the
    // next add_node.
    Tnode_State& s = states[states.count() - 1];
    s.new_visible = s.node->is_visible() ? 1 : 0;
    s.new_transparent = s.node->is_transparent() ? 1 : 0;
}

void Ifc_Undo_Show_Hide_Tnode::refresh_view() {
    if (view_ == nullptr) return;
    view_->apply_view_options();
    view_->update_scene_extent();
    view_->redraw(false);
}

void Ifc_Undo_Show_Hide_Tnode::undo() {
    for (const Tnode_State& s : states) {
        s.node->set_visible(s.old_visible != 0);
        s.node->set_transparent(s.old_transparent != 0);
    }
    refresh_view();
}

void Ifc_Undo_Show_Hide_Tnode::redo() {
    for (const Tnode_State& s : states) {
        s.node->set_visible(s.new_visible != 0);
        s.node->set_transparent(s.new_transparent != 0);
    }
    refresh_view();
}

Ifc_Undo_Plugin::Ifc_Undo_Plugin(Plugin_Undo_Callback callback, UnicodeString caption)
    : Ifc_Undo_Entry(std::move(caption)), callback_(std::move(callback)), id_(++plugin_undo_counter) {}

Ifc_Undo_Plugin::~Ifc_Undo_Plugin() {
    if (callback_) callback_(id_, 2);
}

void Ifc_Undo_Plugin::undo() {
    if (callback_) callback_(id_, 0);
}

void Ifc_Undo_Plugin::redo() {
    if (callback_) callback_(id_, 1);
}

Ifc_Undo_Redo::Ifc_Undo_Redo(UnicodeString undo_caption, UnicodeString redo_caption, int maximum_depth,
                             int menu_count, Undo_Menu_Host* host)
    : KV_Undo_Redo(std::move(undo_caption), std::move(redo_caption), maximum_depth, menu_count), host_(host) {
}

Ifc_Undo_Redo::~Ifc_Undo_Redo() {
    delete_detached_nodes();
}

void Ifc_Undo_Redo::clear() {
    delete_detached_nodes();
    KV_Undo_Redo::clear();
}

void Ifc_Undo_Redo::remember_detached_node(Ifc_Tree_Node* node) {
    if (node == nullptr) return;
    property_undo_redo record;
    record.node = node;
    record.parent = static_cast<Ifc_Tree_Node*>(node->parent());
    record.previous = static_cast<Ifc_Tree_Node*>(node->prev_sibling());
    detached_[node] = record;
}

bool Ifc_Undo_Redo::take_detached_node(Ifc_Tree_Node* node, Ifc_Tree_Node** parent,
                                       Ifc_Tree_Node** previous) {
    const auto it = detached_.find(node);
    if (it == detached_.end()) {
        if (parent != nullptr) *parent = nullptr;
        if (previous != nullptr) *previous = nullptr;
        return false;
    }
    if (parent != nullptr) *parent = it->second.parent;
    if (previous != nullptr) *previous = it->second.previous;
    detached_.erase(it);
    // Erasing the record hands the node back to the caller: delete_detached_nodes no longer
    // reaches it.
    return true;
}

void Ifc_Undo_Redo::delete_detached_nodes() {
    std::map<Ifc_Tree_Node*, property_undo_redo> records;
    // The map is emptied before the first delete, so code run by a node's destructor finds no
    // record of a node being deleted.
    records.swap(detached_);
    for (auto& entry : records)
        delete entry.second.node;
}

void Ifc_Undo_Redo::changed() {
    if (host_ != nullptr) host_->update_undo_buttons();
}

void Ifc_Undo_Redo::add_menu_item(void* links, const MENU_ITEM_type& item) {
    if (host_ == nullptr) return;
    // Index -1 marks the closing item; other items keep their own click action and get no image.
    if (item.index != -1) {
        host_->add_link(links, item, false, -1);
        return;
    }
    // The closing item clears the whole history, detached nodes included.
    MENU_ITEM_type clear_item = item;
    // The action holds a bare pointer to this history, so the link must not be clicked after the
    // history is gone.
    clear_item.click = [this] { clear(); };
    host_->add_link(links, clear_item, true, undo_clear_image);
}

void Ifc_Undo_Redo::clear_menu(void* links) {
    if (host_ != nullptr) host_->clear_links(links);
}
