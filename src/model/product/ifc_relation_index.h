// The relation index of a project root: for every entity in a connection-like relationship, the
// relationships where it is the relating side and those where it is a related side, with the
// entity on the other side.
#pragma once

#include "core/dptr_vct.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

class Ifc_Node;
class Ifc_Entity_Table;
class KvBuff;

struct REL_MEMBER {
    uint32_t relationship;
    uint32_t other;
};

struct Rel_Nodes {
    virtual ~Rel_Nodes() = default;
    Dptr_vct<REL_MEMBER> as_relating;
    Dptr_vct<REL_MEMBER> as_related;
};

// Replaces old_id by new_id in both fields of every member of the list.
void replace_pair_ids(Dptr_vct<REL_MEMBER>& list, uint32_t old_id, uint32_t new_id);

// Caps of what a cached index may hold.
constexpr uint32_t max_cached_relation_keys = 1u << 24;

class Relation_Index {
public:
    // Nothing when either side is null; no duplicate check.
    void register_relation(const Ifc_Node* relationship, const Ifc_Node* relating, const Ifc_Node* related);
    const Dptr_vct<REL_MEMBER>* relations_as_relating(const Ifc_Node* entity) const;
    const Dptr_vct<REL_MEMBER>* relations_as_related(const Ifc_Node* entity) const;
    // Replaces every id by its entry of the id translation list; keys it does not know are dropped.
    void remap(const Dptr_vct<uint32_t>& new_ids);
    // One entity takes another id: old_id becomes new_id in every member, and the entry of
    // old_id, when there is one, becomes the entry of new_id (replacing what new_id held).
    void replace_id(uint32_t old_id, uint32_t new_id);
    // After a revision comparison: drops members whose other entity exists and is not a changed
    // product, and keys left without members. A key whose entity is an unchanged product without
    // an earlier counterpart removes that product from the model; keys of missing or non-product
    // entities stay.
    void prune(Ifc_Entity_Table& entities);
    void write(KvBuff& block) const;
    // Throws KvReadException when a count is larger than the bytes left can hold.
    void read(KvBuff& block);
    std::size_t size() const { return map_.size(); }
    void clear() { map_.clear(); }

private:
    Rel_Nodes& nodes_of(uint32_t id);
    std::unordered_map<uint32_t, std::unique_ptr<Rel_Nodes>> map_{8};
};
