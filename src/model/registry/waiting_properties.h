// Property sets, property values and objects' property subtrees of a large model cache read, kept
// as copies of their records and made the first time anything asks for them: 234,000 of the
// railway cache's 292,000 entity records and 250,000 of its tree nodes are those, and a user sees
// them only when an object's properties are shown, searched, compared or exported.
//
// A waiting entity keeps its slot in the entity table, marked (an odd value, never an address), and
// the table's `at` makes it on the way. A waiting subtree keeps its object's property node (the
// root, made at the read and marked node_properties_waiting); Ifc_Object::get_tree_node makes the
// rest. The node table's slots of the subtree's nodes hold the subtree's mark where its node would
// have been the one kept; node_table_lookup makes the subtree on the way. What is made reads the
// same bytes with the same window on the entity table, the same string pool and cache sub-version
// as the read would have, so it comes out as the read would have made it.
//
// Made on any thread while the read runs (each slot taken once, by compare-and-swap); afterwards on
// the GUI thread only, one at a time (a lock makes a second thread wait, not race).
#pragma once

#include "core/dptr_vct.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class Ifc_Entity_Table;
class Ifc_Node;
class Ifc_Tree_Node;
namespace KV {
class Strings_Pool;
}

// Whether the records of a type code wait after a large cache's read (property sets and the plain
// property values, whose records read only their own fields, pool texts and look up other
// entities by id).
bool waits_in_cache(int type_code);

// Marks held in the entity and node tables' slots instead of an address: odd values.
inline bool is_waiting_entity(const Ifc_Node* slot) {
    return (reinterpret_cast<std::uintptr_t>(slot) & 1) != 0;
}
inline bool is_waiting_node(const Ifc_Tree_Node* slot) {
    return (reinterpret_cast<std::uintptr_t>(slot) & 1) != 0;
}

class Waiting_Properties;

// An object's property subtree not made yet: the block of its property node (the root record with
// its children), copied, and the cache record that held it.
struct Waiting_Subtree {
    Ifc_Tree_Node* holder;
    const std::uint8_t* block;
    std::uint32_t size;
    // The last record whose entities the read found by id from this one (its window).
    std::uint32_t last_record;
    Waiting_Properties* owner = nullptr;
    bool done = false;
};

// What one reading thread keeps of the subtrees it leaves waiting.
struct Waiting_Subtree_Sink {
    // Whether the read leaves subtrees waiting at all (its table keeps them).
    bool taking = false;
    std::deque<Waiting_Subtree> subtrees;
    // Where the chunks come from when set (the waiting records' room, which outlives the sink's
    // subtrees), else from the heap, kept in chunks.
    Waiting_Properties* room = nullptr;
    std::vector<std::unique_ptr<std::uint8_t[]>> chunks;
    std::uint8_t* chunk = nullptr;
    std::size_t chunk_used = 0;
    std::size_t chunk_size = 0;
    // A copy of the bytes that lives as long as the sink's chunks (or the room).
    const std::uint8_t* copy(const std::uint8_t* data, std::uint32_t size);
};

// Set on a thread that reads cache records (or null): objects' property subtrees read there wait
// when they can (read_property_tree_ref). The sink must outlive its use.
void set_waiting_subtree_sink(Waiting_Subtree_Sink* sink) noexcept;
Waiting_Subtree_Sink* waiting_subtree_sink() noexcept;

// The waiting records of one model's entity table, owned by the table.
class Waiting_Properties {
public:
    // For a read of `runs` runs of entity items into the table, texts pooled in pool, the
    // cache's sub-version.
    Waiting_Properties(Ifc_Entity_Table& table, std::size_t runs, KV::Strings_Pool* pool, int sub_version);
    ~Waiting_Properties();
    Waiting_Properties(const Waiting_Properties&) = delete;
    Waiting_Properties& operator=(const Waiting_Properties&) = delete;

    // One run's waiting entity records, filled by the thread that makes the run. The bytes are
    // the records copied one after the other, into room_for.
    struct Entity_Record {
        std::uint32_t offset;
        std::uint32_t size;
        std::uint32_t record; // the cache's entity record number
        std::int32_t type_code;
    };
    struct Entity_Run {
        std::uint8_t* bytes = nullptr;
        std::vector<Entity_Record> records;
    };
    Entity_Run& run(std::size_t index) { return runs_[index]; }
    // The mark of the run's item-th waiting record, for its entity table slot.
    static Ifc_Node* entity_mark(std::size_t run, std::size_t item);
    // Room for `bytes` of waiting records' copies, kept as long as this: cut from blocks of one
    // large page each, taken from the spare blocks (touched ahead of the read) while there are
    // any, else mapped and backed by a large page where the system gives them at once; a block
    // holds the copies of several runs and sinks, so its first touch is one fault, not 512. A
    // request above a quarter of a block gets memory of its own. Any thread. Throws
    // std::bad_alloc.
    std::uint8_t* room_for(std::size_t bytes);

    // The read's end (reading thread): the subtrees the sinks kept, and by id the number of the
    // record that made each entity (the window later makes see, as the read's threads did). The
    // node table is the model's (null when none).
    void adopt(Waiting_Subtree_Sink& sink);
    // The read's array of record numbers by id, while the read owns it (from the start of the
    // read's making, for entities made while it runs); publish takes it over.
    void watch_records(const std::uint32_t* record_of_id, std::uint32_t ids);
    void publish(std::unique_ptr<std::uint32_t[], decltype(&std::free)> record_of_id, std::uint32_t ids,
                 Dptr_vct<Ifc_Tree_Node*>* nodes);
    // The read's end (its threads joined): false when a record it read found a damaged waiting
    // record by id, which fails the read as reading that record would have.
    bool end_read();

    // Makes the entity of a marked slot of the table and puts it there; null, the slot emptied,
    // when its record turns out damaged. Null too, the slot left waiting, when this thread is
    // making max_reference_depth waiting entities one inside another already (the look-up fails
    // as a damaged record's does). Any thread (see the header's note).
    Ifc_Node* make_entity(Ifc_Node*& slot);
    // Every waiting subtree and entity made now (a whole-model walk). GUI thread.
    void make_all();
    // Subtrees and entities not made yet.
    std::size_t waiting_count() const;
    // The model's node table was emptied: subtrees made from now on stay out of it.
    void forget_node_table();
    // Before the table deletes its entities: the marks leave both tables, the holders left marked
    // find no subtree any more.
    void retire() noexcept;

private:
    friend void make_waiting_subtree(Ifc_Tree_Node* holder);
    friend void forget_waiting_subtree(const Ifc_Tree_Node* holder) noexcept;
    friend Ifc_Tree_Node* resolve_waiting_node(Dptr_vct<Ifc_Tree_Node*>& table, std::uint32_t id);
    Waiting_Subtree* find(const Ifc_Tree_Node* holder);
    void make_subtree(Waiting_Subtree& subtree);
    void read_subtree(Waiting_Subtree& subtree);

    Ifc_Entity_Table& table_;
    std::vector<Entity_Run> runs_;
    KV::Strings_Pool* pool_;
    int sub_version_;
    std::unique_ptr<std::uint32_t[], decltype(&std::free)> owned_records_{nullptr, &std::free};
    const std::uint32_t* record_of_id_ = nullptr;
    std::uint32_t ids_ = 0;
    Dptr_vct<Ifc_Tree_Node*>* nodes_ = nullptr;
    // Each sink's list as it was filled: the node table's marks hold the subtrees' addresses (a
    // vector of lists would copy them as it grew, a deque's move being allowed to throw).
    std::vector<std::unique_ptr<std::deque<Waiting_Subtree>>> subtrees_;
    std::vector<std::vector<std::unique_ptr<std::uint8_t[]>>> chunks_;
    // room_for's blocks (each spare_block_bytes), the one being cut last, and its own requests.
    std::mutex room_lock_;
    std::vector<void*> room_blocks_;
    std::size_t room_used_ = 0;
    std::vector<std::unique_ptr<std::uint8_t[]>> room_own_;
    std::vector<Waiting_Subtree*> by_holder_; // sorted at the first look-up
    bool sorted_ = false;
    bool published_ = false;
    std::atomic<bool> reading_{true};
    std::atomic<bool> damaged_while_reading_{false};
    std::size_t waiting_subtrees_ = 0;
};

// Makes the waiting subtree of a marked property node and clears the mark; a marked node that no
// model holds a subtree for only loses its mark. A record that turns out damaged leaves the node
// without children. GUI thread.
void make_waiting_subtree(Ifc_Tree_Node* holder);
// A marked property node going away: its subtree is never made.
void forget_waiting_subtree(const Ifc_Tree_Node* holder) noexcept;
// The node at a marked slot of the node table: the subtree whose mark it holds is made, and the
// slot read again (null when the subtree turned out damaged or went away). GUI thread.
Ifc_Tree_Node* resolve_waiting_node(Dptr_vct<Ifc_Tree_Node*>& table, std::uint32_t id);
// Every waiting property of the table made (a whole-model walk over property nodes or entities
// that does not go through the tables' look-ups). Nothing when none wait. GUI thread.
void make_waiting_properties(Ifc_Entity_Table& table);
