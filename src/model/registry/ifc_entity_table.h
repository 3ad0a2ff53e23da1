// The table of a model's entities by STEP id, and the current model's table that
// entity constructors and cache readers resolve references through.
#pragma once

#include "core/dptr_vct.h"

#include <cstdint>
#include <memory>

class Held_Rows;
class Ifc_Node;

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

    // The entity at id, or null when out of range or empty.
    Ifc_Node* at(int32_t id) const;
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
    // Removes and returns the entity at id (null when none); the caller owns it then.
    Ifc_Node* take(int32_t id);
    // One past the highest id stored.
    uint32_t count() const { return items_.count(); }
    // Slots allocated, stored or not.
    uint32_t capacity() const { return items_.capacity(); }
    // Clears the visited flag of every entity, before a renumbering or cache pass.
    void clear_visited();
    // Deletes every entity and empties the table.
    void delete_all();

    // The computed property rows of entities of the table not made yet, to be made at ids the
    // table keeps empty for them (model/registry/held_rows.h); null when none were held.
    std::unique_ptr<Held_Rows> held_rows;

private:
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
