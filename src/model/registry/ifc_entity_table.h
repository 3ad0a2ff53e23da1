// The table of a model's entities by STEP id, and the current model's table that
// entity constructors and cache readers resolve references through.
#pragma once

#include "core/dptr_vct.h"

#include <atomic>
#include <cstdint>
#include <memory>

class Held_Rows;
class Ifc_Node;
class Waiting_Properties;

// Ids read from outside (cache records) beyond this are refused, so that a lying
// record cannot make the table allocate gigabytes.
constexpr int32_t max_entity_id = 1 << 27;

// Owns the entities it holds: the destructor deletes them. One thread at a time.
class Ifc_Entity_Table {
public:
    Ifc_Entity_Table();
    ~Ifc_Entity_Table();
    Ifc_Entity_Table(const Ifc_Entity_Table&) = delete;
    Ifc_Entity_Table& operator=(const Ifc_Entity_Table&) = delete;

    // The entity at id, or null when out of range or empty. A slot whose entity waits
    // (model/registry/waiting_properties.h) makes it first.
    Ifc_Node* at(int32_t id) const {
        if (id < 0 || static_cast<uint32_t>(id) >= items_.count()) return nullptr;
        Ifc_Node* const entity = slot(static_cast<uint32_t>(id));
        if ((reinterpret_cast<uintptr_t>(entity) & 1) != 0) [[unlikely]]
            return make_waiting(static_cast<uint32_t>(id));
        return entity;
    }
    // Whether the entity at id waits to be made; what is there without making it (null then).
    // A slot whose waiting record turned out damaged keeps this mark (it waits for nothing).
    static constexpr uintptr_t damaged_mark_bits = ~uintptr_t{0};
    bool waits_at(int32_t id) const {
        if (id < 0 || static_cast<uint32_t>(id) >= items_.count()) return false;
        const auto bits = reinterpret_cast<uintptr_t>(slot(static_cast<uint32_t>(id)));
        return (bits & 1) != 0 && bits != damaged_mark_bits;
    }
    // Whether the slot holds a mark (a waiting or a damaged record), not an entity or nothing.
    bool marked_at(int32_t id) const {
        if (id < 0 || static_cast<uint32_t>(id) >= items_.count()) return false;
        return (reinterpret_cast<uintptr_t>(slot(static_cast<uint32_t>(id))) & 1) != 0;
    }
    // Which pages of the slots [from, to) the process has had, for empty_in.
    detail::Dptr_Pages_Had slot_pages(uint32_t from, uint32_t to) const noexcept {
        return items_.pages_had_for(from, std::min(to, items_.count()));
    }
    // Whether every slot of [from, to) (inside the count) is empty, neither made nor marked; the
    // slots in pages the table never touched are passed over unread (each page a read meets there
    // would be mapped for it). pages: slot_pages over these slots or more.
    bool empty_in(uint32_t from, uint32_t to, const detail::Dptr_Pages_Had& pages) const {
        return items_.null_in(from, to, pages, [this](uint32_t i) { return slot(i) == nullptr; });
    }
    Ifc_Node* made_at(int32_t id) const {
        if (id < 0 || static_cast<uint32_t>(id) >= items_.count()) return nullptr;
        Ifc_Node* const entity = slot(static_cast<uint32_t>(id));
        return (reinterpret_cast<uintptr_t>(entity) & 1) != 0 ? nullptr : entity;
    }
    // Empties every slot that waits (the waiting records' end).
    void clear_waiting_marks() noexcept;
    // Stores at id, growing the table by half its size (at least to the id); throws Exception
    // for an id outside 0..max_entity_id.
    void set_at(int32_t id, Ifc_Node* entity);
    // Stores at an id below count() whose slot is empty, without growing the table: several
    // threads may store at different ids at once while nothing else uses the table.
    void put_made(int32_t id, Ifc_Node* entity) { items_[static_cast<uint32_t>(id)] = entity; }
    // The same when the slot is empty, as one atomic step; false, storing nothing, when it is
    // taken (two records of one id made on different threads). The threads' work is to be
    // joined (a lock, a thread's end) before anything else reads the table.
    bool put_made_once(int32_t id, Ifc_Node* entity) noexcept;
    // Makes room for at least `slots` slots (at most max_entity_id + 1) without changing count().
    void reserve(uint32_t slots);
    // Drops the empty slots at the table's end, keeping `keep` slots at the least (room a reader
    // made beyond the ids it met): count() is one past the highest id stored then.
    void drop_empty_end(uint32_t keep);
    // Removes and returns the entity at id (null when none); the caller owns it then.
    Ifc_Node* take(int32_t id);
    // One past the highest id stored.
    uint32_t count() const { return items_.count(); }
    // Slots allocated, stored or not.
    uint32_t capacity() const { return items_.capacity(); }
    // The slots' storage (capacity() of them), for a thread that gives its pages their first
    // touch ahead of the stores; it moves when the table grows.
    void* slot_storage() { return items_.items(); }
    // Clears the visited flag of every entity, before a renumbering or cache pass.
    void clear_visited();
    // Deletes every entity and empties the table.
    void delete_all();

    // The computed property rows of entities of the table not made yet, to be made at ids the
    // table keeps empty for them (model/registry/held_rows.h); null when none were held.
    std::unique_ptr<Held_Rows> held_rows;
    // The property sets, values and subtrees of a cache read not made yet; null when none wait.
    std::unique_ptr<Waiting_Properties> waiting;

private:
    Ifc_Node* make_waiting(uint32_t id) const;
    // A slot read as the threads of a cache read make waiting entities side by side (each put in
    // its slot by compare-and-swap): an acquiring load, a plain load on the machines we build for.
    Ifc_Node* slot(uint32_t index) const {
        return std::atomic_ref<Ifc_Node*>(const_cast<Ifc_Node*&>(items_[index]))
            .load(std::memory_order_acquire);
    }
    // Slots added at least when the table grows. Merges and computed property sets store
    // entities one by one at rising ids; growing by a fixed step would copy a large table
    // every few thousand entities, so it grows by half its size.
    static constexpr uint32_t grow_step = 10240;
    Dptr_vct<Ifc_Node*> items_{grow_step};
};

// The table of the model being read or edited; the model code sets it. Not owned.
extern Ifc_Entity_Table* current_entity_table;

// Stores the entity in the current table at its id. Returns false, storing nothing,
// when there is no current table, the id is out of range or the slot is taken (a
// second entity under one id would leave dangling references to the first).
bool register_entity(Ifc_Node* entity);
// The entity of the current table at id; null when out of range or empty, and, while an
// Entity_Record_Window is set on the calling thread, when a later record made it.
Ifc_Node* entity_by_id(int32_t id);

// What a thread that reads one of a model cache's records may find by id while the records are
// read side by side, all made beforehand: the entities of the records up to the one it reads, as a
// reading of one record after the other would have them. Ids beyond `ids` and entities no record
// made (number 0) are found as ever.
struct Entity_Record_Window {
    const uint32_t* record_of_id = nullptr; // by id: the number of the record that made it
    uint32_t ids = 0;
    uint32_t last_record = 0; // entities of records after this one are not found
};
// Set (or, with null, clear) the calling thread's window. The window must outlive its use.
void set_entity_record_window(const Entity_Record_Window* window) noexcept;
const Entity_Record_Window* current_entity_record_window() noexcept;
