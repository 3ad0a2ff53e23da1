// What the exports that hand out and take back handles share: the open model and
// its auxiliary trees, the entity a handle names once the registry and the model's
// entity table both vouch for it, and the writing of lists.
#pragma once

#include "plugins/Ifc_plugin.h"

#include <cstdint>
#include <vector>

class Ifc_Node;
class Ifc_Tree_Base;
class Ifc_Tree_Node;
class Lay_Tree;

namespace plugin {

Ifc_Tree_Base* open_model(const Plugin& p);
Lay_Tree* open_layer_trees(const Plugin& p);
// The entity of a handle handed out under kind since the model was loaded and
// still in the model's entity table at the id it had then; null otherwise. where
// receives the entry's place when it is not null.
Ifc_Node* live_entity(const Plugin& p, Handle_Kind kind, std::uint64_t handle,
                      std::uint64_t* where = nullptr);
// Tells on the plug-in's refusal line that function was given a handle of kind that no
// list of the open model handed out (one of a model since closed or reloaded, a forged one),
// or that no model is open. A null handle is answered without a line.
void refuse_unknown_handle(const Plugin& p, const char* function, Handle_Kind kind, std::uint64_t handle);
// live_entity, the refusal told when the handle names nothing.
Ifc_Node* live_entity_told(const Plugin& p, const char* function, Handle_Kind kind, std::uint64_t handle,
                           std::uint64_t* where = nullptr);
// The same for a property or set row's handle, which add_del_or_change_property takes back.
void refuse_unknown_row(const Plugin& p, const char* function, const void* handle);
// The handle value of an entity or node.
inline std::uint64_t handle_of(const void* p) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
}
// The IFC type name of a type code (8-bit, the program's); null for an unknown one.
const char* type_name(int type_code);
// The number to write of a list of count for a null array (count) or max.
inline std::int32_t written_count(std::size_t count, const void* out, std::int32_t max) {
    const auto n = static_cast<std::int32_t>(count);
    return out == nullptr ? n : (max < n ? (max < 0 ? 0 : max) : n);
}

// The value type, text and number a property or quantity entity shows; false for
// any other entity.
bool property_value_of(const Ifc_Node* e, std::int32_t& type, const char16_t*& text, double& number);

} // namespace plugin
