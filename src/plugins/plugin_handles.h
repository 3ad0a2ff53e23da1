// What the plug-in host handed out as handles since the model was loaded: entities
// (materials, type styles, zones, systems, groups, classifications and their
// references), each with where it was found, and the tree nodes of properties and
// property sets. A handle a plug-in hands back is looked up here by its value
// before anything follows it, so a foreign, stale or forged handle is never
// dereferenced. GUI thread.
#pragma once

#include "platform/unicode_string.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

class Ifc_Node;
class Ifc_Tree_Node;

namespace plugin {

enum class Handle_Kind : std::uint8_t { material, type_style, zone, system, group, classification, layer };
inline constexpr int handle_kind_count = 7;

class Handle_Registry {
public:
    struct Entry {
        std::int32_t step_id = 0; // the entity's id in the model's entity table when handed out
        std::uint64_t where = 0;  // the object id it was found at, or the kind of its group root
    };

    // Watches the destruction of tree nodes while it exists.
    Handle_Registry();
    ~Handle_Registry();
    Handle_Registry(const Handle_Registry&) = delete;
    Handle_Registry& operator=(const Handle_Registry&) = delete;

    // Nothing for a null entity.
    void enter(Handle_Kind kind, const Ifc_Node* entity, std::uint64_t where);
    // A handle that is no entity (a layer's node), kept by its value only.
    void enter_value(Handle_Kind kind, std::uint64_t handle) {
        entities_[static_cast<int>(kind)][handle] = Entry{};
    }
    // The entry of a handle handed out under kind; null when there is none.
    const Entry* find(Handle_Kind kind, std::uint64_t handle) const;

    // A property or set node; null is not entered. The node leaves again as it is destroyed.
    void enter_node(const Ifc_Tree_Node* node);
    // The node of a handle that went out and is still alive; null otherwise.
    Ifc_Tree_Node* live_node(std::uint64_t handle) const;
    // Whether a node the host itself remembered (a detached node's place) still lives.
    bool is_alive(const Ifc_Tree_Node* node) const { return node != nullptr && alive_.count(node) != 0; }
    void remember_alive(const Ifc_Tree_Node* node);

    // A copy of the text that stays valid until clear; null for an empty text.
    const char16_t* keep_text(const UnicodeString& text);

    // Everything handed out is forgotten: a model was loaded or closed.
    void clear();

private:
    static void node_destroyed(const Ifc_Tree_Node* node);

    std::unordered_map<std::uint64_t, Entry> entities_[handle_kind_count];
    std::unordered_set<const Ifc_Tree_Node*> nodes_;
    std::unordered_set<const Ifc_Tree_Node*> alive_;
    std::unordered_set<std::u16string> texts_;
};

} // namespace plugin
