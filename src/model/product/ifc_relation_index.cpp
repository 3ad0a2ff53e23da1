/*
 * Keeps, for each entity id, the relationships it takes part in, split by the side it stands on.
 * Each link is stored twice, once under either entity, so both directions are found with one hash
 * lookup. Ids rather than pointers are stored, so every renumbering has to pass through remap or
 * replace_id, and prune needs the entity table to reach the objects. write and read exchange
 * nested length-delimited blocks, one per key with its two lists inside.
 */
#include "model/product/ifc_relation_index.h"

#include "model/registry/ifc_entity_table.h"
#include "model/registry/ifc_entity_trees.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"

#include "core/kv_buff.h"

#include <algorithm>
#include <vector>

// Creates the entry on first use. The nodes live on the heap, so the reference stays valid when
// the map rehashes, until the entry itself is removed or replaced.
Rel_Nodes& Relation_Index::nodes_of(uint32_t id) {
    auto& slot = map_[id];
    if (slot == nullptr) slot = std::make_unique<Rel_Nodes>();
    return *slot;
}

// For example, relationship 50 from entity 10 to entity 20 adds {50, 20} to the relating list of
// 10 and {50, 10} to the related list of 20. A null relationship is stored as id 0.
void Relation_Index::register_relation(const Ifc_Node* relationship, const Ifc_Node* relating,
                                       const Ifc_Node* related) {
    if (relating == nullptr || related == nullptr) return;
    const auto rel = relationship != nullptr ? static_cast<uint32_t>(relationship->id) : 0u;
    nodes_of(static_cast<uint32_t>(relating->id)).as_relating.add({rel, static_cast<uint32_t>(related->id)});
    nodes_of(static_cast<uint32_t>(related->id)).as_related.add({rel, static_cast<uint32_t>(relating->id)});
}

// Uses find, so a lookup never creates an entry. Null means no entry at all; an entity known only
// from the other side gives an empty list. The pointer leads into the index and ends with its
// entry.
const Dptr_vct<REL_MEMBER>* Relation_Index::relations_as_relating(const Ifc_Node* entity) const {
    if (entity == nullptr) return nullptr;
    const auto it = map_.find(static_cast<uint32_t>(entity->id));
    return it == map_.end() ? nullptr : &it->second->as_relating;
}

const Dptr_vct<REL_MEMBER>* Relation_Index::relations_as_related(const Ifc_Node* entity) const {
    if (entity == nullptr) return nullptr;
    const auto it = map_.find(static_cast<uint32_t>(entity->id));
    return it == map_.end() ? nullptr : &it->second->as_related;
}

namespace {

// Ids past the end of the list give 0, which remap treats as unknown.
uint32_t mapped(const Dptr_vct<uint32_t>& new_ids, uint32_t id) {
    return id < new_ids.count() ? new_ids[id] : 0;
}

void remap_list(Dptr_vct<REL_MEMBER>& list, const Dptr_vct<uint32_t>& new_ids) {
    for (REL_MEMBER& m : list) {
        m.relationship = mapped(new_ids, m.relationship);
        m.other = mapped(new_ids, m.other);
    }
}

// Removes, from the last member to the first, those whose other entity exists and is not a
// changed product; unchanged products named there lose the link as well.
void prune_list(Dptr_vct<REL_MEMBER>& list, Ifc_Entity_Table& entities) {
    Dptr_vct<REL_MEMBER> kept;
    for (REL_MEMBER& m : list) {
        Ifc_Node* other = entities.at(static_cast<int32_t>(m.other));
        auto* product = dynamic_cast<Ifc_Product*>(other);
        // A member whose other entity is missing from the table is kept; one naming a non-product
        // or an unchanged product goes.
        const bool drop =
            other != nullptr && (product == nullptr || product->revision_state == revision_unchanged);
        if (drop && product != nullptr) clear_inverse_references(product);
        if (!drop) kept.add(m);
    }
    list = std::move(kept);
}

} // namespace

// Fills a second map so that old and new ids never mix: with 5 becoming 7 and 7 becoming 9,
// working in place could overwrite an entry not yet moved. Only keys are dropped when unknown; an
// unknown id inside a member becomes 0 and the member stays.
void Relation_Index::remap(const Dptr_vct<uint32_t>& new_ids) {
    std::unordered_map<uint32_t, std::unique_ptr<Rel_Nodes>> result(8);
    for (auto& [key, nodes] : map_) {
        const uint32_t new_key = mapped(new_ids, key);
        if (new_key == 0) continue;
        remap_list(nodes->as_relating, new_ids);
        remap_list(nodes->as_related, new_ids);
        result[new_key] = std::move(nodes);
    }
    map_ = std::move(result);
}

void replace_pair_ids(Dptr_vct<REL_MEMBER>& list, uint32_t old_id, uint32_t new_id) {
    for (REL_MEMBER& m : list) {
        if (m.relationship == old_id) m.relationship = new_id;
        if (m.other == old_id) m.other = new_id;
    }
}

void Relation_Index::replace_id(uint32_t old_id, uint32_t new_id) {
    if (map_.empty() || old_id == new_id) return;
    // Members anywhere in the index can name the old id, so all lists are rewritten even when
    // old_id has no entry of its own.
    for (auto& [key, nodes] : map_) {
        replace_pair_ids(nodes->as_relating, old_id, new_id);
        replace_pair_ids(nodes->as_related, old_id, new_id);
    }
    const auto found = map_.find(old_id);
    if (found == map_.end()) return;
    // Ownership is taken out before the erase, which would otherwise destroy the lists.
    std::unique_ptr<Rel_Nodes> moved = std::move(found->second);
    map_.erase(found);
    map_[new_id] = std::move(moved);
}

void Relation_Index::prune(Ifc_Entity_Table& entities) {
    // The keys are copied first because the loop erases entries, which would invalidate an
    // iterator standing on them.
    std::vector<uint32_t> keys;
    keys.reserve(map_.size());
    for (const auto& entry : map_)
        keys.push_back(entry.first);
    for (uint32_t key : keys) {
        Rel_Nodes& nodes = *map_[key];
        prune_list(nodes.as_relating, entities);
        prune_list(nodes.as_related, entities);
        if (nodes.as_relating.count() == 0 && nodes.as_related.count() == 0) {
            map_.erase(key);
            continue;
        }
        // The key's entity is looked at only when it exists and is a product.
        auto* product = dynamic_cast<Ifc_Product*>(entities.at(static_cast<int32_t>(key)));
        if (product == nullptr || product->revision_state != revision_unchanged ||
            product->previous_revision != nullptr)
            continue;
        map_.erase(key);
        // Links are cleared while the product still exists; take then hands it out of the table
        // for deletion.
        clear_inverse_references(product);
        release_tree_node_links(*product);
        delete entities.take(static_cast<int32_t>(key));
    }
}

namespace {

void write_list(KvBuff& block, const Dptr_vct<REL_MEMBER>& list) {
    KvBuff inner;
    inner.write_int(static_cast<int32_t>(list.count()));
    for (const REL_MEMBER& m : list) {
        inner.write_uint(m.relationship);
        inner.write_uint(m.other);
    }
    block.write_buffer(inner);
}

void read_list(KvBuff& block, Dptr_vct<REL_MEMBER>& list) {
    KvBuff inner;
    if (!block.read_buffer(inner)) return;
    const int32_t n = inner.read_int();
    // Eight bytes are needed per member, two ids of four each, so a count of 3 needs 24 bytes
    // after it. The 64-bit product cannot overflow for a large count.
    if (n < 0 || static_cast<uint64_t>(n) * 8 > inner.remaining()) throw KvReadException();
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t rel = inner.read_uint();
        list.add({rel, inner.read_uint()});
    }
}

} // namespace

void Relation_Index::write(KvBuff& block) const {
    block.write_uint(static_cast<uint32_t>(map_.size()));
    // In key order, so that equal indexes give equal bytes whatever the hash order.
    std::vector<uint32_t> keys;
    keys.reserve(map_.size());
    for (const auto& entry : map_)
        keys.push_back(entry.first);
    std::sort(keys.begin(), keys.end());
    for (uint32_t key : keys) {
        const Rel_Nodes* nodes = map_.at(key).get();
        KvBuff entry;
        entry.write_uint(key);
        write_list(entry, nodes->as_relating);
        write_list(entry, nodes->as_related);
        block.write_buffer(entry);
    }
}

// Adds to what the index already holds: a key that is present, or comes twice, gets the read
// members appended.
void Relation_Index::read(KvBuff& block) {
    const uint32_t n = block.read_uint();
    // Every entry is a block of at least a count and a key.
    if (n > max_cached_relation_keys || static_cast<uint64_t>(n) * 8 > block.remaining())
        throw KvReadException();
    for (uint32_t i = 0; i < n; ++i) {
        KvBuff entry;
        block.read_buffer(entry);
        Rel_Nodes& nodes = nodes_of(entry.read_uint());
        read_list(entry, nodes.as_relating);
        read_list(entry, nodes.as_related);
    }
}
