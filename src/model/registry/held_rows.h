// Computed property rows kept as small records until their property node is read: a large model's
// rows (a node and an entity each, some 140 bytes a row) came last in its load, at its highest
// point of memory, and most are never shown. The rows keep the ids taken for them at the load and
// are made at those ids, in the order they would have been made, when anything asks the entity of
// a held property node for it (Ifc_Object::get_tree_node, which every reader goes through). A merge
// into another model moves them along under the ids the merge gives them (move_held_rows).
#pragma once

#include "model/product/ifc_value.h"
#include "model/registry/ifc_attribute_rows.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

class Ifc_Entity_Table;
class Ifc_Node;
class Ifc_Tree_Node;
namespace KV {
class Strings_Pool;
}

// The parameters of a product's swept profiles, a map for each in the order its representations
// name them: what a maker makes its " Profile" sets of when the product itself no longer holds
// them (one read from a cache keeps its meshes, not the items they were built from).
using Held_Profiles = std::vector<Ifc_Parameter_Map>;

// A run whose rows a function makes again from what their entity holds, instead of from records:
// the attribute sets an entity left when its rows were filled (Left_Sets_Sink).
struct Held_Maker {
    // Makes the rows at every id of the run under the holder, into the tables, as they would
    // have been made; throws Exception as make_rows_now.
    void (*make)(Ifc_Tree_Node* holder, Taken_Ids& ids, const Row_Tables& tables,
                 const Held_Maker& maker) = nullptr;
    Ifc_Node* entity = nullptr;
    KV::Strings_Pool* pool = nullptr; // the model's, current while the rows are made
    uint32_t at = 0;                  // the holder's children the rows' sets come after
    bool sorted = false;              // their rows sorted by name, as the holder's trees were
    // Moved by a merge: each set and its rows take the set's ids in the order they stand, as the
    // merge renumbers sets made before it.
    bool renumbered = false;
    // A run whose first set goes after the holder's first group_at children and the others after
    // the first `at` (the first counted): its sets stand at two places. A merge moves it along
    // only when they stand together (at is group_at + 1), else makes it before it renumbers the
    // holder's children. no_second_place for a run of one place.
    static constexpr uint32_t no_second_place = UINT32_MAX;
    uint32_t group_at = no_second_place;
    // Null: the profiles are the entity's own.
    std::shared_ptr<const Held_Profiles> profiles;
};

// The runs two marked property nodes wait with that a maker makes (held_maker_of), each node's
// maker copied where waits says one waits; told false when that cannot be told so.
struct Held_Makers {
    bool told = true;
    bool waits[2] = {false, false};
    Held_Maker maker[2];
};

// One id of a product's run: a set made under the property node, or a row of the set made last
// of that index. A row keeps its caption as an index into Held_Row_Texts. Packed to four-byte
// alignment: a roof of 5,000 members holds 85,000 records, and the four bytes of padding that the
// value's alignment added to each were a fourth of them, at the load's highest point.
#pragma pack(push, 4)
struct Held_Row {
    enum Op : uint8_t { set_start, text_row, measure_row, bool_row };
    union {
        double number;
        const char16_t* text; // pooled
        uint8_t flag;
    };
    Op op;
    uint8_t set;     // index into Held_Row_Texts::sets
    uint8_t caption; // index into Held_Row_Texts::captions
    uint8_t kind;    // the value kind of a measure row
};
#pragma pack(pop)
static_assert(sizeof(void*) != 8 || sizeof(Held_Row) == 12, "a held row takes 12 bytes");
static_assert(std::is_trivially_default_constructible_v<Held_Row>, "a held row is made without a value");

constexpr std::size_t held_caption_count = 32;
constexpr std::size_t held_set_count = 4;

// The pooled captions and set names the rows use, and the kind byte of their sets.
struct Held_Row_Texts {
    Pooled_Caption captions[held_caption_count] = {};
    Pooled_Caption sets[held_set_count] = {};
    uint8_t set_kind = 0;
};

// Makes the sets and rows of a run at its ids under the holder, in the given tables, as
// add_property_set_node and the Taken_Ids row makers do. The run's records are rows[0] on, one for
// each id from ids.next to ids.end. Throws Exception when the records take other ids than the run
// holds or a slot is taken. Any thread, each with its own run, while nothing else uses the tables.
void make_rows_now(Taken_Ids& ids, const Row_Tables& tables, Ifc_Tree_Node* holder, const Held_Row* rows,
                   const Held_Row_Texts& texts);

// The records of a table's rows in blocks of 4,096 (48 KiB), each asked for on its own: a roof
// of 5,000 members holds 85,000 records, and as one block of 1 MB they took fresh pages at the
// load's highest point beside the free blocks the load's earlier stages had left in the heap (the
// largest 640 KB), which blocks of this size take first. A run of records may cross from one
// block into the next (run_at). The records are made without being cleared: the runs' threads
// fill every record of the ids taken before anything reads it (each record is set whole as its
// row is recorded), and clearing them touched every fresh page on the loading thread before the
// threads wrote them.
class Held_Row_Blocks {
public:
    static constexpr uint32_t block_shift = 12;
    static constexpr uint32_t block_records = 1u << block_shift;

    Held_Row_Blocks() = default;
    explicit Held_Row_Blocks(uint32_t records);

    Held_Row& operator[](std::size_t record) {
        return blocks_[record >> block_shift][record & (block_records - 1)];
    }
    const Held_Row& operator[](std::size_t record) const {
        return blocks_[record >> block_shift][record & (block_records - 1)];
    }
    std::size_t size() const { return size_; }
    // The records of a run, from the first on: read in place when they lie in one block, else
    // copied into spare.
    const Held_Row* run_at(std::size_t record, std::size_t records, std::vector<Held_Row>& spare) const;
    // The records of a run copied out.
    std::vector<Held_Row> copy_run(std::size_t record, std::size_t records) const;
    // Records appended (a merge's runs moved in), with room for that many in all first, so that
    // the block list is not doubled while they come.
    void reserve(std::size_t records);
    void append(const Held_Row* records, std::size_t count);
    // The largest block held, in bytes.
    std::size_t largest_block_bytes() const;

private:
    // Blocks of block_records each, the last of last_room_ (all of them full but it).
    std::vector<std::unique_ptr<Held_Row[]>> blocks_;
    std::size_t size_ = 0;
    std::size_t last_room_ = 0;
};

// The rows of one model's entity table held for later, owned by the table. Filled on the loading
// thread; from publish on, its rows are made by make_held_rows (GUI thread, or any thread that reads
// property nodes, one at a time).
class Held_Rows {
public:
    // The tables the rows go to when made (the node table may be null: rows moved by a merge stay
    // out of the model's node table, as rows made before the merge did), the first id of the
    // records to fill and their count.
    Held_Rows(const Row_Tables& tables, uint32_t first_id, uint32_t ids, const Held_Row_Texts& texts);
    ~Held_Rows();
    Held_Rows(const Held_Rows&) = delete;
    Held_Rows& operator=(const Held_Rows&) = delete;

    // The record of an id of those to fill; the runs' threads fill their own.
    Held_Row& at(uint32_t id) { return rows_[id - first_id_]; }
    // The records of a run of ids from first_id on (read in place, or copied into spare where the
    // run crosses from one block into the next).
    const Held_Row* run_at(uint32_t first_id, uint32_t ids, std::vector<Held_Row>& spare) const {
        return rows_.run_at(first_id - first_id_, ids, spare);
    }
    // The largest block of records held, in bytes.
    std::size_t largest_record_block_bytes() const { return rows_.largest_block_bytes(); }
    const Held_Row_Texts& texts() const { return texts_; }
    const Row_Tables& tables() const { return tables_; }
    // A product's run of filled records, held under its free-standing property node (one that
    // hangs in no tree and under no parent). Several runs of one holder are made in the order they
    // were held.
    void hold(Ifc_Tree_Node* holder, uint32_t first_id, uint32_t ids);
    // A run of ids outside the records, its rows made by the maker. Told alike to no other run; a
    // merge moves it along unmade (renumber_property_children).
    // (Taken by value: a cache's read hands over the makers it checked, 5,000 on a roof grid.)
    void hold_made(Ifc_Tree_Node* holder, uint32_t first_id, uint32_t ids, Held_Maker maker);
    // Room for that many runs held, made at once: the runs' list doubling to a roof's 5,000
    // products held the old list beside the new at the load's end.
    // made_runs of them a maker's.
    void reserve_runs(std::size_t runs, std::size_t made_runs = 0) {
        runs_.reserve(runs);
        makers_.reserve(made_runs);
    }
    // Room for that many more runs made by a maker, beside those held so far: the makers' list
    // doubling to a roof's 5,000 left sets ended at room for 8,192 (56 bytes each), and held the
    // old list beside the new while it grew, at the load's highest point.
    void reserve_made_runs(std::size_t more) {
        runs_.reserve(runs_.size() + more);
        makers_.reserve(makers_.size() + more);
    }
    // Marks the holders and lets make_held_rows find them. Loading thread, once.
    void publish();
    // Every run not made yet, made now (a whole-model reader on several threads).
    void make_all();
    // Every run a maker makes, made now: readers that compare or renumber the sets made so far
    // find them in place, the record runs still held after them.
    void make_made_runs();
    // Runs of records not made yet (those a maker makes apart).
    std::size_t held_count() const;
    // The highest id of the runs not made yet (their ids are kept empty in the tables), 0 when none.
    uint32_t highest_held_id() const;
    // Each run of records not made yet, in the order held for each holder: its holder, its first
    // id, its count of ids and its records (one an id, valid during the call). Under the lock
    // making takes, which the visit must not wait for on another thread.
    void for_each_record_run(const std::function<void(Ifc_Tree_Node* holder, uint32_t first_id, uint32_t ids,
                                                      const Held_Row* records)>& visit) const;
    // Each run not made yet, a maker's too, in the order held for each holder: its holder, its
    // first id, its count of ids and either its records (one an id) or its maker (the other null),
    // valid during the call. Under the lock, as for_each_record_run.
    void
    for_each_run(const std::function<void(Ifc_Tree_Node* holder, uint32_t first_id, uint32_t ids,
                                          const Held_Row* records, const Held_Maker* maker)>& visit) const;
    // Runs a maker makes, not made yet.
    std::size_t made_count() const;
    // A run of records from the record-th on, for rows whose records are filled one run after the
    // other (a cache read's: made with first id 0, filled through at(record)). The records must
    // lie inside those made.
    void hold_records(Ifc_Tree_Node* holder, uint32_t first_id, uint32_t ids, uint32_t record);
    // Whether any run waits, a maker's too.
    bool holds_any() const;
    // The model's node table was emptied (its rows made before left it too): rows made from now
    // on stay out of it.
    void forget_node_table();

private:
    static constexpr uint32_t no_maker = UINT32_MAX;
    struct Run {
        Ifc_Tree_Node* holder;
        uint32_t first_id;
        uint32_t ids;    // 0 once made, moved or forgotten
        uint32_t record; // index of its first record
        uint32_t maker = no_maker;
    };
    friend void make_held_rows(Ifc_Tree_Node* holder);
    friend bool held_rows_alike(const Ifc_Tree_Node* a, const Ifc_Tree_Node* b);
    friend bool held_records_alike(const Ifc_Tree_Node* a, const Ifc_Tree_Node* b, Held_Makers& makers);
    friend bool held_maker_of(const Ifc_Tree_Node* holder, Held_Maker& maker, bool& waits);
    friend void forget_held_rows(const Ifc_Tree_Node* holder) noexcept;
    friend void make_held_made_runs(Ifc_Tree_Node* holder);
    friend void move_held_rows(Ifc_Tree_Node& holder, Ifc_Entity_Table& target, Ifc_Entity_Table& source);
    friend void renumber_property_children(Ifc_Tree_Node& holder, Ifc_Entity_Table& target,
                                           Ifc_Entity_Table& source);
    friend class Held_Rows_Reading;
    std::pair<std::vector<Run>::iterator, std::vector<Run>::iterator> runs_of(const Ifc_Tree_Node* holder);
    void sort_runs();
    // held_rows_alike (held_records_alike with makers_apart) with the lock held, or under a
    // Held_Rows_Reading (every model's runs sorted).
    static bool rows_alike(const Ifc_Tree_Node* a, const Ifc_Tree_Node* b, Held_Makers* makers_apart);
    // held_maker_of, likewise.
    static bool maker_of(const Ifc_Tree_Node* holder, Held_Maker& maker, bool& waits);
    // Runs the action on each run of the holder's whose rows still wait; whether there was one.
    template <typename Action> bool for_each_waiting_run_of(const Ifc_Tree_Node* holder, Action action);
    bool make_runs_of(Ifc_Tree_Node* holder);
    bool forget_runs_of(const Ifc_Tree_Node* holder);
    // keep_mark: a run of the holder's waits in the target already.
    void move_runs_of(Ifc_Tree_Node* holder, Ifc_Entity_Table& target, bool keep_mark);
    bool take_texts(const Held_Row_Texts& texts);
    // Room for every record and run the source holds beside those held here, made once for a
    // source that moves its runs in one by one: grown as the runs came, the lists doubled through
    // a merge and held the old beside the new (the roof grid's add, 2 MiB of its highest point).
    void make_room_for(const Held_Rows& source);
    void adopt(Ifc_Tree_Node* holder, uint32_t first_id, uint32_t ids, const Held_Row* records);
    void make_run(Run& run);
    void run_done(Run& run);

    Row_Tables tables_;
    uint32_t first_id_;
    Held_Row_Blocks rows_;
    Held_Row_Texts texts_;
    std::vector<Held_Maker> makers_;
    std::vector<Run> runs_; // by holder address, then in the order held, once sorted
    bool sorted_ = false;
    std::size_t live_runs_ = 0;
    std::size_t live_record_runs_ = 0;
    // The source whose runs the room was last made for (make_room_for); compared only.
    const Held_Rows* room_made_for_ = nullptr;
};

// Makes the held rows of a marked property node (node_rows_held) and clears the mark; a marked
// node that no model holds rows for only loses its mark. Throws Exception as make_rows_now. Nothing
// on a thread where a Held_Rows_Kept lives.
void make_held_rows(Ifc_Tree_Node* holder);
// While one lives on a thread, make_held_rows leaves the rows held there: a cache writer that
// writes the held record runs as they are writes their holders' subtrees without them. Not nested.
class Held_Rows_Kept {
public:
    Held_Rows_Kept() noexcept;
    ~Held_Rows_Kept();
    Held_Rows_Kept(const Held_Rows_Kept&) = delete;
    Held_Rows_Kept& operator=(const Held_Rows_Kept&) = delete;
};
// Whether the rows two marked property nodes hold would come out alike when made, without making
// them: the same sets in the same order and the same rows in each, record for record, with equal
// captions, set names and values (numbers bit for bit). False when either holds none, or when they
// cannot be told alike without making them (rows of other values may still show alike).
bool held_rows_alike(const Ifc_Tree_Node* a, const Ifc_Tree_Node* b);
// held_rows_alike over the runs of records alone: a run that a maker makes is passed by, for a
// reader that tells the maker's rows from what they are made of; the makers of a and b into
// makers. True also when neither holds a run of records.
bool held_records_alike(const Ifc_Tree_Node* a, const Ifc_Tree_Node* b, Held_Makers& makers);
// The run a maker makes that a marked property node waits with: waits false when there is none,
// else the maker copied. False when that cannot be told so (the node holds more than one).
bool held_maker_of(const Ifc_Tree_Node* holder, Held_Maker& maker, bool& waits);
// While it lives, held_rows_alike for threads side by side: every model's held rows stay as they
// are (the scope holds the lock that making, moving or forgetting rows takes, on the thread that
// made it) and alike reads them without taking it, on any thread. The thread that made the scope
// may join the readers; it must not wait for another thread that makes or forgets rows.
class Held_Rows_Reading {
public:
    Held_Rows_Reading();
    ~Held_Rows_Reading();
    Held_Rows_Reading(const Held_Rows_Reading&) = delete;
    Held_Rows_Reading& operator=(const Held_Rows_Reading&) = delete;
    // held_rows_alike(a, b).
    bool alike(const Ifc_Tree_Node* a, const Ifc_Tree_Node* b) const;
    // held_records_alike(a, b, makers).
    bool records_alike(const Ifc_Tree_Node* a, const Ifc_Tree_Node* b, Held_Makers& makers) const;
};
// The runs of a marked property node that a maker makes, made now (the record runs stay held, the
// mark with them): a reader that compares or renumbers the sets finds them among the others.
void make_held_made_runs(Ifc_Tree_Node* holder);
// A marked property node going away: its rows are never made.
void forget_held_rows(const Ifc_Tree_Node* holder) noexcept;
// While a merge renumbers the entities of the source table into the target, at the point where
// the rows of the marked holder would be renumbered: their ids renumbered in their order and, when
// those come out in one run each, the runs moved to the target's held rows; else the rows are
// made in the source and renumbered as made. GUI thread, during the merge.
void move_held_rows(Ifc_Tree_Node& holder, Ifc_Entity_Table& target, Ifc_Entity_Table& source);
// While a merge renumbers the entities of the source table into the target, the children of an
// object's property node: the sets made renumbered in their order and, when the node waits with
// one run a maker makes, the run's ids renumbered at the place its sets take among them, as the
// sets made there would be, and the run moved unmade to the target's held rows, to be made at
// the ids just given; the held record runs then follow (move_held_rows). A run that cannot move
// so is made first and renumbered with the rest. GUI thread, during the merge.
void renumber_property_children(Ifc_Tree_Node& holder, Ifc_Entity_Table& target, Ifc_Entity_Table& source);
