/*
 * Records handed-out addresses as numbers, in one map per kind for entities and in sets for tree
 * nodes. Entity entries stay until clear, while a node's also go when it is destroyed. That news
 * arrives through the single hook on_tree_node_destroyed, which node_destroyed passes on to every
 * registry in a shared list.
 */
#include "plugins/plugin_handles.h"

#include "model/core/ifc_node.h"
#include "model/product/ifc_tree_node.h"

#include <algorithm>
#include <vector>

namespace plugin {

namespace {

// Every registry there is; one as a rule, more in tests that keep two containers.
// Never freed: a container that outlives the statics at exit still finds it.
std::vector<Handle_Registry*>& registries() {
    static auto* all = new std::vector<Handle_Registry*>;
    return *all;
}

std::uint64_t value_of(const void* p) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
}

} // namespace

Handle_Registry::Handle_Registry() {
    registries().push_back(this);
    on_tree_node_destroyed = &Handle_Registry::node_destroyed;
}

Handle_Registry::~Handle_Registry() {
    auto& all = registries();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    // The hook serves all registries, so it is unset only when the last one goes.
    if (all.empty()) on_tree_node_destroyed = nullptr;
}

void Handle_Registry::node_destroyed(const Ifc_Tree_Node* node) {
    for (Handle_Registry* r : registries()) {
        if (!r->nodes_.empty()) r->nodes_.erase(node);
        if (!r->alive_.empty()) r->alive_.erase(node);
    }
}

void Handle_Registry::enter(Handle_Kind kind, const Ifc_Node* entity, std::uint64_t where) {
    if (entity == nullptr) return;
    // Entering an entity again under the same kind overwrites its entry, so the latest where
    // counts; under another kind it gets a separate entry.
    entities_[static_cast<int>(kind)][value_of(entity)] = Entry{entity->id, where};
}

const Handle_Registry::Entry* Handle_Registry::find(Handle_Kind kind, std::uint64_t handle) const {
    const auto& index = entities_[static_cast<int>(kind)];
    const auto found = index.find(handle);
    return found == index.end() ? nullptr : &found->second;
}

void Handle_Registry::enter_node(const Ifc_Tree_Node* node) {
    if (node != nullptr) nodes_.insert(node);
}

Ifc_Tree_Node* Handle_Registry::live_node(std::uint64_t handle) const {
    // Compared as a value: the address is followed only once it is found here.
    if (handle == 0) return nullptr;
    const auto* n = reinterpret_cast<const Ifc_Tree_Node*>(static_cast<std::uintptr_t>(handle));
    return nodes_.count(n) != 0 ? const_cast<Ifc_Tree_Node*>(n) : nullptr;
}

void Handle_Registry::remember_alive(const Ifc_Tree_Node* node) {
    if (node != nullptr) alive_.insert(node);
}

const char16_t* Handle_Registry::keep_text(const UnicodeString& text) {
    if (text.is_empty()) return nullptr;
    // Equal texts share one copy. The set never moves its elements, so pointers given out earlier
    // survive a rehash, even for short strings stored inside the string object.
    return texts_.insert(text.str()).first->c_str();
}

// Ends the life of pointers from find and keep_text; the registry stays in the list and keeps
// receiving node destructions.
void Handle_Registry::clear() {
    for (auto& index : entities_)
        index.clear();
    nodes_.clear();
    alive_.clear();
    texts_.clear();
}

} // namespace plugin
