// The helpers of a model cache read. A large cache's entity records are made on several threads
// before any is read: the reader's first walk over the items cuts the records into runs, the
// helpers and the reading thread make and register every run's entities side by side, and then the
// helpers read the records of the classes whose readers touch only their own entity
// (reads_cache_alone) run by run, with the meshes of the other records, while the reading thread
// reads the other records itself, in the cache's order. A record finds by id only the entities of
// the records before it (and, for the helpers' classes, its own), as a reading of one record after
// the other would (Entity_Record_Window). The tree nodes the records make (an element's property
// tree) are entered in the node table and in their products once every record is read, in the
// cache's order (Deferred_Tree_Nodes).
//
// Made, fed and finished on the reading thread. The texts the helpers pool go into the current
// string pool, shared (Strings_Pool::begin_shared) while they run: nothing but add may use it
// until finish.
#pragma once

#include "core/strings_pool.h"
#include "geometry/face_pool.h"
#include "model/core/ifc_representation_item.h"
#include "model/core/model_object_pool.h"
#include "model/registry/ifc_entity_table.h"
#include "model/registry/ifc_entity_trees.h"
#include "model/registry/waiting_properties.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class Ifc_Node;
class Ifc_Product;

// Whether the entity's cache reader sets only the entity's own fields, pools texts, looks up
// other entities by id and makes tree nodes (property values and sets, quantities, items with
// meshes, representations, placements, the plain building, infrastructure, furnishing and
// distribution elements, openings, doors, windows, spaces, element quantities, triangulated face
// sets and their point lists).
bool reads_cache_alone(const Ifc_Node& entity);
// The same for the entities a type code makes.
bool reads_cache_alone(int type_code);

// The most helper threads a large cache's read starts (fewer when the process may use fewer
// processors, as `taskset` leaves them, and for a cache of a few megabytes); 0 reads every cache
// on the reading thread alone. For tests that compare the two ways; GUI thread.
void set_most_cache_read_helpers(unsigned count) noexcept;
unsigned most_cache_read_helpers() noexcept;
// The helpers a read of a cache of cache_bytes starts where the process may use `processors`
// (usable_processor_count()): one fewer than the processors and no more than set above, a helper
// for every 3 MB and at least four, and none (the reading thread alone) where their share of the
// cache would be under 4.8 MB: a cache under 6 MB with four helpers or more, under 9.6 MB with one.
unsigned cache_read_helpers_for(std::size_t cache_bytes, unsigned processors);
// The threads that touch the memory blocks of a read with helpers ahead of its stores: two, none
// on two processors or one.
std::size_t cache_block_fillers_for(unsigned processors);
// Whether the read starts as many helpers as set above whatever the processors and the cache's
// size (off by default): for tests that read side by side on a machine of one or two processors
// as on a large one, and small caches as large ones.
void set_cache_read_helpers_beyond_processors(bool beyond) noexcept;
bool cache_read_helpers_beyond_processors() noexcept;
// For tests: the helper start after `started` helpers fails as when the system has no thread
// left; UINT_MAX (the default) lets every start go on.
void fail_cache_read_helper_starts_after(unsigned started) noexcept;
// For tests: the reading thread, its runs all read, waits until every helper has left its records
// (at most a few seconds) before it ends the reading.
void finish_cache_reads_once_helpers_left(bool wait) noexcept;
// The helpers that left their records before the reading thread ended the reading (no mesh to
// come, every run taken, none waiting), since the start.
std::size_t cache_read_helpers_left_before_the_end() noexcept;
// Whether a read side by side leaves the property sets, values and objects' property subtrees
// waiting until they are first needed (model/registry/waiting_properties.h; the default) or makes
// them all at once. For tests and measurements that compare the two; GUI thread.
void set_cache_properties_wait(bool wait) noexcept;
bool cache_properties_wait() noexcept;

// The 32-bit little-endian number at p (sizes, codes and ids of the cache's frame).
inline std::uint32_t cache_le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

// Consecutive entity items of a cache (tag, type code, record block each), found by the reader's
// first walk: `items` of them from `begin` (the first tag byte) to `end`, the first being the
// cache's first_record-th entity item.
struct Cache_Entity_Run {
    const std::uint8_t* begin;
    const std::uint8_t* end;
    std::uint32_t first_record;
    std::uint32_t items;
};

// A record the reading thread reads itself, made beforehand.
struct Cache_Reader_Record {
    Ifc_Node* entity;
    const std::uint8_t* data;
    std::uint32_t size;
    std::uint32_t record;
};

// The lone reader's first block of faces touched beside its read (cache_read_workers.cpp).
struct Touched_Face_Block;

class Cache_Read_Workers final : public Mesh_Record_Sink {
public:
    // Threads for a cache of size bytes starting at data (offsets in failures count from it);
    // none for a small one, whose records are then read where they are met. From begin on, while
    // it lives, the reading thread's meshes come here (set_mesh_record_sink). When a helper cannot
    // be started (std::system_error when the system has no thread left, std::bad_alloc), those
    // started are joined and the failure is thrown.
    Cache_Read_Workers(const std::uint8_t* data, std::size_t size);
    ~Cache_Read_Workers();
    Cache_Read_Workers(const Cache_Read_Workers&) = delete;
    Cache_Read_Workers& operator=(const Cache_Read_Workers&) = delete;

    // Sets the read up for the helpers, which were started by the constructor and wait until
    // then (their start goes on while the model's tables are prepared and the items walked).
    // Once, with the model's tables and string pool current, before anything else here.
    void begin();
    // Whether the records are read in runs, made before they are read (with helpers, or on the
    // reading thread alone for a cache of a few megabytes: alone()).
    bool side_by_side() const { return side_by_side_; }
    // Whether the runs are made and read on the reading thread alone, with no thread started.
    bool alone() const { return alone_; }
    // Makes and registers the entity of every record of the runs in the table (sized for every id
    // already) on every thread, then lets the helpers read their records. Empty, or the first
    // failure's text (an id outside the table, two records of one id, a record without its id):
    // the read is then to fail. Once, before anything else.
    std::string make_entities(std::vector<Cache_Entity_Run> runs, Ifc_Entity_Table& table);
    // The products the run-th run made, in its order, and the records the reading thread is to
    // read itself (the other classes'), in the cache's order.
    const std::vector<Ifc_Product*>& run_products(std::size_t run) const { return made_[run].products; }
    const std::vector<Cache_Reader_Record>& reader_records(std::size_t run) const { return made_[run].own; }
    // The reading thread's next record is the record-th of the cache: its tree nodes are entered
    // in that order, and it finds the entities of the records before it (the reading thread's
    // records are read before they count as made).
    void begin_record(std::uint32_t record);
    void take(OpenGL::Solid& mesh, const KvBuff& record, Ifc_Geometric_Representation_Item* packs) override;
    // Reads the helpers' runs not taken yet here too, once the reading thread has read its own
    // records beside them (begun first, those few records are no longer the read's last part).
    // Failures are kept for finish.
    void read_runs_here();
    // Reads what is left of the runs here too, waits until everything given is read and stops
    // taking meshes, then enters the tree nodes made meanwhile; later records are read at once.
    // Empty, or the first failure's text (the nodes are then left out, with the model). Once is
    // enough; later calls give "".
    std::string finish();

private:
    struct Job {
        Ifc_Node* entity;
        OpenGL::Solid* mesh;
        const std::uint8_t* data;
        std::uint32_t size;
        std::uint32_t record;
        // A mesh's item, packed again once read where its record says so (read_solid_record).
        Ifc_Geometric_Representation_Item* packs;
    };
    struct Made_Run {
        std::vector<Ifc_Product*> products;
        std::vector<Cache_Reader_Record> own;
    };
    // What a thread keeps while it reads: its tree nodes, its window on the entity table.
    struct Thread_State {
        Deferred_Tree_Nodes nodes;
        Entity_Record_Window window;
        Waiting_Subtree_Sink subtrees;
    };
    enum class Phase { jobs, making, reading };
    void add(const Job& job);
    void hand_over();
    void work(Thread_State& state);
    void read_job(const Job& job, KvBuff& scratch, Thread_State* state);
    // A making thread's lists of a run's waiting records, kept from run to run.
    struct Run_Scratch {
        std::vector<Waiting_Properties::Entity_Record> waiting_records;
        std::vector<const std::uint8_t*> waiting_data;
    };
    void make_run(std::size_t index, Run_Scratch& scratch);
    void read_run(std::size_t index, KvBuff& scratch, Thread_State& state);
    bool take_run(std::unique_lock<std::mutex>& hold, Phase& phase, std::size_t& index);
    // Reads the runs left on this thread (holding lock_ between them).
    void read_left_runs(std::unique_lock<std::mutex>& hold);
    void run_done(Phase phase, const std::string& failure);
    void note_failure(const std::string& failure);
    // The records a helper reads, in the thread's settings for them.
    void read_records(Thread_State& state);
    // Lets the helpers read no more and waits until each has left its records; the pool is no
    // longer shared then. Again, it does nothing.
    void stop_reading();
    // Lets the helpers end (after stop_reading); later records are read where they are met.
    void release_helpers();
    // The same, and joins them.
    void retire_helpers();
    void stop();
    // Runs claim() on this thread and on every helper done with its records that takes it, and
    // returns once each has returned (the node entering's parts).
    void share_with_helpers(const std::function<void()>& claim);
    // A helper's last work: the claims shared with it, until it is retired.
    void take_parts();

    const std::uint8_t* base_;
    std::size_t size_ = 0; // until begin
    // The room each thread of the read takes ahead in its heap (reserve_thread_heap).
    std::size_t heap_room_ = 0;
    std::vector<Job> batch_;
    std::size_t batch_bytes_ = 0;
    std::mutex lock_;
    std::condition_variable ready_;
    std::condition_variable runs_done_;
    std::deque<std::vector<Job>> queue_;
    bool done_ = false;
    bool cancelled_ = false;
    // The helpers that have not yet left their records, and the claims shared with those that
    // have (under lock_).
    unsigned helpers_reading_ = 0;
    // The helpers that have not left their records for want of work (under lock_).
    unsigned helpers_taking_jobs_ = 0;
    // Whether the reading thread hands no more meshes over (from finish on; under lock_).
    bool jobs_over_ = false;
    const std::function<void()>* parts_claim_ = nullptr;
    unsigned parts_round_ = 0;
    unsigned helpers_in_parts_ = 0;
    bool retired_ = false;
    std::condition_variable parts_ready_;
    std::condition_variable parts_left_;
    std::string failure_;
    // Threads of their own, not the program's kept ones: on kept threads the helpers read the
    // railway's records a third slower (their heaps are those the threads' earlier jobs left).
    std::vector<std::thread> helpers_;
    // Whether the records are read in runs (until finish), and whether by the reading thread alone.
    bool side_by_side_ = false;
    bool alone_ = false;
    std::vector<std::unique_ptr<Thread_State>> worker_states_;
    // The reading thread's: for its own records, and for the helpers' runs it reads.
    Thread_State reader_state_;
    Thread_State reader_runs_state_;
    bool taking_ = false;
    // The reading thread's notes of items naming another's packed faces as the read is made (before
    // a helper starts), set on every helper too.
    Named_Packed_Faces* const named_faces_ = named_packed_faces();
    KV::Strings_Pool* shared_pool_ = nullptr;
    std::optional<KV::Strings_Pool::Recent_Texts_Scope> reader_texts_;
    std::optional<Model_Object_Thread_Cache> reader_objects_;
    std::optional<OpenGL::Face_Cache_Scope> reader_faces_;
    // Maps and touches the blocks for the model objects and faces while the entities are made and
    // read.
    struct Block_Filler;
    std::unique_ptr<Block_Filler> filler_;
    // The threads that touch its blocks (by the processors the process may use).
    std::size_t fillers_ = 0;
    // Makes filler_ for a cache of `size` bytes (Block_Filler's touch_all); without it (no memory)
    // the readers touch their own.
    void start_block_filler(std::size_t size, bool touch_all) noexcept;
    // Whether the face pool's untouched chunks are set aside while the records are read.
    bool faces_aside_ = false;
    // Whether the lone reader's faces come from blocks in large pages (until stop_reading).
    bool faces_in_large_pages_ = false;
    void take_faces_in_large_pages();
    // The lone reader's first block of faces, touched on a thread of its own from begin on.
    std::shared_ptr<Touched_Face_Block> first_face_block_;
    void drop_first_face_block() noexcept;

    // The runs, what they made, and which thread makes or reads which (under lock_).
    std::vector<Cache_Entity_Run> runs_;
    std::vector<Made_Run> made_;
    Ifc_Entity_Table* table_ = nullptr;
    // The table's waiting records, when this read leaves properties waiting.
    Waiting_Properties* waiting_ = nullptr;
    std::unique_ptr<std::uint32_t[], decltype(&std::free)> record_of_id_{nullptr, &std::free};
    std::uint32_t ids_ = 0;
    Phase phase_ = Phase::jobs;
    std::size_t next_run_ = 0;
    std::size_t runs_finished_ = 0;
};
