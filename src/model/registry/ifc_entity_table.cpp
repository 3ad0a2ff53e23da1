/*
 * Keeps a model's entities in an array indexed by STEP id, where a slot holds null, an entity or a
 * mark with its lowest bit set for a record not made yet. Looking up a marked slot makes its
 * entity through the waiting records, so even a const read can change the table. The free
 * functions work on the current table, and lookups by id also respect a record window that each
 * thread sets for itself.
 */
#include "model/registry/ifc_entity_table.h"

#include "model/core/ifc_node.h"
#include "model/registry/held_rows.h"
#include "model/registry/waiting_properties.h"

#include "core/text_reason.h"
#include "platform/exception.h"

#include <algorithm>
#include <atomic>
#include <string>

Ifc_Entity_Table* current_entity_table = nullptr;

namespace {

// Quoted by the cache reader, whose records name the ids.
constexpr Reason_Text entity_id_out_of_range{"txt_cache_entity_id_out_of_range",
                                             u"entity id out of range: %d"};

thread_local const Entity_Record_Window* record_window = nullptr;

} // namespace

Ifc_Entity_Table::Ifc_Entity_Table() = default;

Ifc_Entity_Table::~Ifc_Entity_Table() {
    delete_all();
}

// Out of line: the look-up stays a load and a test.
Ifc_Node* Ifc_Entity_Table::make_waiting(uint32_t id) const {
    // The look-up is const, yet the slot must change: the mark in it gives way to the result.
    Ifc_Node*& slot = const_cast<Ifc_Node*&>(items_[id]);
    if (!waiting) {
        slot = nullptr;
        return nullptr;
    }
    return waiting->make_entity(slot);
}

void Ifc_Entity_Table::clear_waiting_marks() noexcept {
    for (uint32_t id = 0; id < items_.count(); ++id)
        if (is_waiting_entity(items_[id])) items_[id] = nullptr;
}

void Ifc_Entity_Table::set_at(int32_t id, Ifc_Node* entity) {
    if (id < 0 || id > max_entity_id) throw Reason_Error(Text_Reason(entity_id_out_of_range, {id}));
    const auto index = static_cast<uint32_t>(id);
    const uint32_t capacity = items_.capacity();
    if (index >= capacity) {
        // With 10240 slots the next size is 20480, with 40960 it is 61440; an id beyond that, such
        // as 100000, gets exactly the 100001 slots it needs.
        const uint64_t by_half = uint64_t{capacity} + std::max(capacity / 2, grow_step);
        const uint64_t limit = uint64_t{max_entity_id} + 1;
        const auto wanted = static_cast<uint32_t>(std::max<uint64_t>(index + 1, std::min(by_half, limit)));
        items_.grow(wanted - capacity);
    }
    // An entity already in the slot is overwritten, not deleted; register_entity tests for one
    // first.
    items_.set_at(index, entity);
}

bool Ifc_Entity_Table::put_made_once(int32_t id, Ifc_Node* entity) noexcept {
    std::atomic_ref<Ifc_Node*> slot(items_[static_cast<uint32_t>(id)]);
    Ifc_Node* empty = nullptr;
    // Relaxed order suffices because the threads are joined before the table is read; the strong
    // form fails only when the slot is really taken.
    return slot.compare_exchange_strong(empty, entity, std::memory_order_relaxed);
}

void Ifc_Entity_Table::reserve(uint32_t slots) {
    slots = std::min(slots, static_cast<uint32_t>(max_entity_id) + 1);
    if (slots > items_.capacity()) items_.grow(slots - items_.capacity());
}

Ifc_Node* Ifc_Entity_Table::take(int32_t id) {
    Ifc_Node* entity = at(id);
    // A non-null entity proves the id in range, so the index needs no second test.
    if (entity != nullptr) items_[static_cast<uint32_t>(id)] = nullptr;
    return entity;
}

void Ifc_Entity_Table::clear_visited() {
    for (Ifc_Node* entity : items_)
        if (entity != nullptr && !is_waiting_entity(entity)) entity->visited = false;
}

void Ifc_Entity_Table::delete_all() {
    // The waiting records go unmade; their holders, freed below, find none any more.
    if (waiting) waiting->retire();
    items_.delete_all();
    waiting.reset();
    items_.clear();
}

bool register_entity(Ifc_Node* entity) {
    if (current_entity_table == nullptr || entity == nullptr) return false;
    if (entity->id < 0 || entity->id > max_entity_id) return false;
    // A waiting entity is made by this test and then counts as taking the slot.
    if (current_entity_table->at(entity->id) != nullptr) return false;
    current_entity_table->set_at(entity->id, entity);
    return true;
}

Ifc_Node* entity_by_id(int32_t id) {
    if (current_entity_table == nullptr) return nullptr;
    Ifc_Node* entity = current_entity_table->at(id);
    // With last_record 5, an entity of record 7 gives null, while one numbered 0 is still found.
    if (const Entity_Record_Window* window = record_window; window != nullptr && entity != nullptr &&
                                                            static_cast<uint32_t>(id) < window->ids &&
                                                            window->record_of_id[id] > window->last_record)
        return nullptr;
    return entity;
}

void set_entity_record_window(const Entity_Record_Window* window) noexcept {
    record_window = window;
}

const Entity_Record_Window* current_entity_record_window() noexcept {
    return record_window;
}

void Ifc_Entity_Table::drop_empty_end(uint32_t keep) {
    // Marked slots are not null, so waiting records at the end are kept.
    items_.resize(items_.count_less_null_end(keep, [this](uint32_t i) { return slot(i) == nullptr; }));
}
