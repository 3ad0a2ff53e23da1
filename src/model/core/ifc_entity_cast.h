// entity_cast: dynamic_cast of an entity to one of its classes, remembered per dynamic type.
#pragma once

#include "model/core/ifc_node.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

namespace detail {

// What dynamic_cast<T*> gave for one most-derived class: the step from the Ifc_Node part to the
// T part, or no T at all.
struct Entity_Cast_Entry {
    const std::type_info* type = nullptr;
    std::ptrdiff_t offset = 0;
    bool is_t = false;
};

inline std::size_t entity_cast_slot(const std::type_info* type) {
    const auto bits = reinterpret_cast<std::uintptr_t>(type);
    return static_cast<std::size_t>((bits >> 3) ^ (bits >> 9)) & 7u;
}

} // namespace detail

// dynamic_cast<T*>(entity), with the same result for every class (a class derived from T is a T).
// A failed cast compares the class names along the whole hierarchy, and the load asks for the
// same few pairs of classes millions of times; the answer depends on the entity's most-derived
// class only, so it is kept per thread in a small table per T, keyed by the class's type_info.
// A type_info met under two addresses only costs a second real cast. Any thread may call it.
template <typename T> T* entity_cast(Ifc_Node* entity) {
    static_assert(std::is_base_of_v<Ifc_Node, T>, "entity_cast casts to entity classes");
    if (entity == nullptr) return nullptr;
    if constexpr (std::is_same_v<T, Ifc_Node>) {
        return entity;
    } else {
        static thread_local std::array<detail::Entity_Cast_Entry, 8> known;
        const std::type_info* type = &typeid(*entity);
        detail::Entity_Cast_Entry& entry = known[detail::entity_cast_slot(type)];
        if (entry.type == type)
            return entry.is_t ? reinterpret_cast<T*>(reinterpret_cast<char*>(entity) + entry.offset)
                              : nullptr;
        T* cast = dynamic_cast<T*>(entity);
        entry.type = type;
        entry.is_t = cast != nullptr;
        entry.offset = cast == nullptr ? 0 : reinterpret_cast<char*>(cast) - reinterpret_cast<char*>(entity);
        return cast;
    }
}

// The same for a const entity.
template <typename T> const T* entity_cast(const Ifc_Node* entity) {
    return entity_cast<T>(const_cast<Ifc_Node*>(entity));
}

// No entity (a plain nullptr would fit both forms above).
template <typename T> T* entity_cast(std::nullptr_t) {
    return nullptr;
}
