#include "trees/model_file_loading.h"

#include "trees/geometry_build.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"
#include "trees/model_load_services.h"
#include "trees/model_loading.h"
#include "trees/model_merge.h"
#include "trees/multiple_parents.h"
#include "trees/property_filling.h"
#include "trees/revisions.h"
#include "trees/spatial_tree_build.h"
#include "trees/split_products.h"
#include "trees/step_record_store.h"

#include "core/ifc_config.h"
#include "core/ui_services.h"
#include "geometry/face_pool.h"
#include "geometry/tessellation.h"
#include "model/geometry/ifc_composite_curves.h"
#include "model/product/ifc_tree_node.h"
#include "model/core/model_object_pool.h"
#include "model/registry/ifc_entity_table.h"
#include "platform/large_blocks.h"
#include "platform/processes.h"
#include "platform/thread_heap.h"
#include "platform/worker_threads.h"
#include "step/ifc_file.h"
#include "step/ifc_progress_bar.h"
#include "step/spare_blocks.h"
#include "step/step_reader.h"

#include <algorithm>
#include <atomic>
#include <malloc.h>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cwctype>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <sys/stat.h>
#include <time.h>
#include <vector>

namespace {

// Node slots the property stages are expected to add per product (the computed " Location"
// and " Geometry" rows with their sets) and per eight nodes (attribute rows), for the room below.
constexpr uint32_t rows_per_product = 24;
constexpr uint32_t rows_per_eight_nodes = 1;

// The points of the model's point lists, counted by a thread that adds to or grows the model's
// tables beside the geometry build before it changes them, for a curve of the build past the bound
// of the records (which may not walk the tables then: their storage moves as they grow). The
// highest id is the one from before the thread; the count builds nothing and waits for nothing.
class Listed_Points_Ahead {
public:
    explicit Listed_Points_Ahead(uint32_t highest_id) : highest_id_(highest_id) {}
    void count(const Ifc_Tree& tree) {
        // A model of so many ids that its records alone allow a curve the most points needs no count.
        const std::uint64_t points =
            curve_points_bound_for(highest_id_) < max_curve_points ? listed_points(tree, highest_id_) : 0;
        {
            const std::lock_guard<std::mutex> hold(lock_);
            points_ = points;
            counted_ = true;
        }
        changed_.notify_all();
    }
    // Once counted (any thread).
    std::uint64_t points() {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [this] { return counted_; });
        return points_;
    }

private:
    const uint32_t highest_id_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool counted_ = false;
    std::uint64_t points_ = 0;
};

// The property stages after the geometry build make every row a new node at the next free id,
// so the node table grew by half two or three times there, each time zeroing fresh memory on
// the loading thread (a third of the time of the railway model's computed rows). The room it
// will need is made beside the geometry build, which neither reads nor changes the table; its
// count, and so every id given later, stays as it was.
class Node_Table_Room {
public:
    Node_Table_Room(Ifc_Tree& tree, bool beside, Listed_Points_Ahead* listed = nullptr)
        : tree_(tree), listed_(listed) {
        uint64_t products = 0;
        for (Smp_Node* n = tree.first(); n != nullptr; n = n->next())
            if (static_cast<Ifc_Tree_Node*>(n)->get_product() != nullptr) ++products;
        const uint64_t count = std::max(tree.entities.count(), tree.nodes.count());
        const uint64_t wanted = count + count / 8 * rows_per_eight_nodes + products * rows_per_product;
        capacity_ = static_cast<uint32_t>(std::min<uint64_t>(wanted, uint64_t{max_entity_id} + 1));
        if (beside)
            thread_ = Pooled_Thread([this] { make_room(); });
        else
            make_room();
    }
    ~Node_Table_Room() { wait(); }
    Node_Table_Room(const Node_Table_Room&) = delete;
    Node_Table_Room& operator=(const Node_Table_Room&) = delete;

    // Before anything reads or changes the table again.
    void wait() {
        if (thread_.joinable()) thread_.join();
    }

private:
    void make_room() {
        if (listed_ != nullptr) listed_->count(tree_);
        if (capacity_ > tree_.nodes.capacity()) tree_.nodes.grow(capacity_ - tree_.nodes.capacity());
        // The entity table takes the same room: the rows after the build grew it to their last
        // id on the loading thread, clearing its fresh slots there (a millisecond of the roof's
        // location rows). The build reads no table (the point lists are counted above first); the
        // count stays as it was.
        tree_.entities.reserve(capacity_);
    }

    Ifc_Tree& tree_;
    Listed_Points_Ahead* const listed_;
    uint32_t capacity_ = 0;
    Pooled_Thread thread_;
};

double thread_cpu_now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Times one stage of the loading thread into its record: from the construction to the next
// mark or the destruction.
class Stage_Clock {
public:
    explicit Stage_Clock(Model_Load_Stage& stage) { start(stage); }
    ~Stage_Clock() { stop(); }
    Stage_Clock(const Stage_Clock&) = delete;
    Stage_Clock& operator=(const Stage_Clock&) = delete;

    // Ends the stage timed so far and starts the next.
    void mark(Model_Load_Stage& next) {
        stop();
        start(next);
    }

private:
    void start(Model_Load_Stage& stage) {
        stage_ = &stage;
        wall_ = std::chrono::steady_clock::now();
        cpu_ = thread_cpu_now();
    }
    void stop() {
        if (stage_ == nullptr) return;
        stage_->seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count();
        stage_->thread_cpu_seconds += thread_cpu_now() - cpu_;
        stage_ = nullptr;
    }

    Model_Load_Stage* stage_ = nullptr;
    std::chrono::steady_clock::time_point wall_;
    double cpu_ = 0;
};

// The memory a load's stage leaves (the heap its threads freed, blocks no later stage takes) given
// back on a thread of its own while the loading thread goes on with the next stage: on the
// loading thread the trims and unmappings between the stages were 0.7 to 1.7 ms of a small
// model's load. Each give-back waits for the one before; the last is joined at the end.
class Give_Back_Beside {
public:
    Give_Back_Beside() = default;
    ~Give_Back_Beside() { thread_.join(); }
    Give_Back_Beside(const Give_Back_Beside&) = delete;
    Give_Back_Beside& operator=(const Give_Back_Beside&) = delete;

    // Unmaps the blocks (emptying the list) and trims the heaps.
    void start(std::vector<void*> blocks) {
        thread_.join();
        try {
            thread_ = Pooled_Thread([taken = std::move(blocks)]() mutable { give_back(taken); });
        } catch (const std::system_error&) {
            give_back(blocks);
        }
    }

private:
    static void give_back(std::vector<void*>& blocks) noexcept {
        free_taken_spare_blocks(blocks);
        malloc_trim(0);
    }

    Pooled_Thread thread_;
};

// The duplicate property sets and the entities' property rows, made on a thread of their own
// beside the geometry build. They read the entities' own attributes and the swept profiles of the
// products' items, and write only property holders (trees of their own, outside the model tree),
// new entities and nodes at the next free ids, the node table and the string pool; the build reads
// the model tree, the items and the products and writes meshes, copies and boxes, never a table,
// an id or a pooled text. The one thing both touch is the items: a boolean result flattens its
// chain of differences while it is built, and the rows follow the same chain to the swept
// profile, which the flattening leaves as it is (the first operand it ends at is where the chain
// led before); that pointer is read and written as one atomic step (Ifc_Boolean_Result), so the
// rows start with the build instead of waiting for the item meshes. The room of the node table
// is made first on that thread, then the duplicate sets, then the rows. Ids are given in the same
// order as one after the other on the loading thread: only this thread takes them until it is
// joined.
class Properties_Beside_Geometry {
public:
    Properties_Beside_Geometry(Ifc_Tree& tree, int workers, Model_Load_Stage_Times& stages)
        : tree_(tree), workers_(workers), stages_(stages), listed_(highest_id_) {
        thread_ = Pooled_Thread([this] { run(); });
    }
    ~Properties_Beside_Geometry() { join(); }
    Properties_Beside_Geometry(const Properties_Beside_Geometry&) = delete;
    Properties_Beside_Geometry& operator=(const Properties_Beside_Geometry&) = delete;

    // Waits for the thread. Without a built geometry the rows are not made unless they had begun
    // (the tree is cleared after) and what the thread threw is dropped; else it is thrown here.
    void join(bool geometry_built = false) {
        if (!thread_.joinable()) return;
        if (!geometry_built) ended_.store(true, std::memory_order_relaxed);
        thread_.join();
        if (failed_ && geometry_built) std::rethrow_exception(failed_);
    }
    // The tables' highest id before the thread began.
    uint32_t highest_id() const { return highest_id_; }
    // The points of the point lists up to it, once the thread has counted them (any thread).
    std::uint64_t listed_points() { return listed_.points(); }

private:
    void run() {
        try {
            Node_Table_Room(tree_, false, &listed_);
            {
                Stage_Clock clock(stages_.duplicate_sets);
                remove_duplicate_property_sets(tree_.entities, workers_);
            }
            if (!ended_.load(std::memory_order_relaxed)) {
                Stage_Clock clock(stages_.properties);
                tree_.fill_properties(workers_);
            }
        } catch (...) {
            failed_ = std::current_exception();
        }
    }

    Ifc_Tree& tree_;
    const int workers_;
    Model_Load_Stage_Times& stages_;
    std::atomic<bool> ended_{false};
    std::exception_ptr failed_;
    const uint32_t highest_id_ = tree_.highest_id();
    Listed_Points_Ahead listed_;
    Pooled_Thread thread_;
};

bool properties_beside_geometry(const Model_Load_Options& options, const Geometry_Build_Options& geometry) {
    return options.properties_beside_geometry && geometry.workers > 1 && usable_processor_count() > 1 &&
           !property_settings().dont_read_properties;
}

// Up to this many records a model is small: its entities fill at most two of the object pool's
// blocks at 64 bytes a record.
constexpr std::uint32_t small_model_records = 65536;

// The records of a small model, 0 for a larger one. The table is indexed by id, and exporters
// leave gaps (SampleHouse4's 47,309 records run to #83872, AC11's 49,664 to #195909): the slots are
// counted, up to four times as many as the records may be (a walk of 2 MB at most).
std::uint32_t small_model_record_count(Step_Record_Store& table) {
    const std::uint32_t slots = table.count();
    if (slots > 4 * small_model_records) return 0;
    Step_Entity* const* slot = table.shared_slots();
    std::uint32_t records = 0;
    for (std::uint32_t id = 0; id < slots; ++id)
        records += slot[id] != nullptr ? 1 : 0;
    return records <= small_model_records ? records : 0;
}

int build_loaded_records(Ifc_Tree& tree, Ifc_File& file, Step_Record_Store& table,
                         const Model_Load_Options& options, Model_Load_Report& report,
                         std::optional<Model_Object_Block_Ahead>& entities_block) {
    Model_Load_Stage_Times& stages = report.stages;
    const auto ended = [&options](const char* stage) {
        if (options.stage_ended) options.stage_ended(stage);
    };
    ended("read");
    Give_Back_Beside give_back;
    Stage_Clock clock(stages.entities);
    // The heap the reader's threads used and freed (7 to 8 MB on a file of 9 to 19 MB) goes back
    // while the entities and the tree are made beside the records: kept, it stayed resident
    // through the load's highest point.
    give_back.start({});
    tree.prepare_tables(table.count());
    // The spatial tree's first pass walks every record for a few thousand relationships, a cache
    // miss a record: the records' codes are gathered beside the entities (SampleHouse4: a fifth
    // of the tree's time on the loading thread, 0.3 ms).
    Spatial_Records_Ahead records_ahead(table, tree.nodes.items(), tree.nodes.capacity());
    {
        // The entities are stored at their records' ids in rising order, and every 512th record
        // met a fresh page of the table (SampleHouse4: some 90 page faults on the loading thread).
        // The slots up to the last record's are touched ahead on a thread of their own, which the
        // loading thread soon trails; the table does not grow beyond them while the entities are
        // made (the room beyond the records is left to be touched as it is used).
        Pooled_Thread table_toucher;
        const std::size_t slot_bytes = std::size_t{table.count()} * sizeof(Ifc_Node*);
        if (slot_bytes >= detail::dptr_mapped_bytes && tree.entities.capacity() >= table.count()) {
            try {
                table_toucher = Pooled_Thread(
                    [slots = tree.entities.slot_storage(), slot_bytes] { populate_pages(slots, slot_bytes); });
            } catch (const std::system_error&) {
                // touched as they are stored
            }
        }
        const unsigned threads = options.entity_threads != 0 ? options.entity_threads : usable_processor_count();
        // A small model's entities fill one or two of the object pool's blocks, and the block the
        // pool kept touched ahead of them was resident beside the records at the model's highest
        // point (SampleHouse4: 2 MiB of its 13 above the start), to be taken only by the faces
        // once the records were freed. Up to small_model_records the entities are expected at 64
        // bytes a record (SampleHouse4's take 49, AC11's 87), so that no block is touched ahead
        // beyond them. Larger models keep their blocks touched ahead: without, houten kozijnen's
        // and the railway sample's entities took a third longer, their first touches on the
        // making threads.
        std::optional<Model_Object_Forecast> small_model;
        if (const std::uint32_t records = small_model_record_count(table); records != 0)
            small_model.emplace(std::size_t{records} * 64);
        report.entities = tree.build_entities(table, std::min(threads, max_entity_threads));
        // Not begun by now (on a busy machine), the toucher has nothing left to do: the entities
        // touched the slots as they were stored.
        table_toucher.withdraw();
    }
    entities_block.reset();
    ended("entities");
    clock.mark(stages.spatial_tree);
    {
        // The tree's nodes are few beside the entities, and the reader's blocks become spare
        // for what comes after them as soon as the tree is made: a block the object pool
        // touched ahead here was resident beside the records at a small model's highest point
        // (houten kozijnen: 2 MiB of its 37 above the start). The tree's blocks are touched as
        // they are taken.
        const Model_Object_Forecast tree_blocks_as_taken(0);
        Spatial_Tree_Options tree_options;
        tree_options.dump_folder = options.dump_folder;
        tree_options.model_name = file.path;
        tree_options.cancelled = options.cancelled;
        tree_options.records_ahead = &records_ahead;
        report.tree_result = build_spatial_tree(tree, tree_options);
        if (report.tree_result != tree_build_ok) return report.tree_result;
        clock.mark(stages.parents);
        check_multiple_parents(tree);
    }
    ended("spatial_tree");
    // The entities and the tree hold all the geometry build, the property stages and a merge
    // into an open model read: the reader's records, parameters and texts (several times the
    // file's size) become spare blocks for the meshes and nodes still to come instead of
    // staying beside them, and the heap its threads freed goes back. The merge reads the
    // connections' entities from their fields, not from the records: a file added to a model
    // kept its records through the build for it, and the roof grid's add peaked at 54 MiB
    // against a plain load's 39.
    if (options.before_records_freed) options.before_records_freed();
    free_step_records();
    ended("records_freed");
    // Beyond what the meshes and nodes of a model of this size take, they are memory held
    // for nothing until the load ends: a small model's faces and rows fill one or two
    // blocks, and four kept beside them were its highest point (SampleHouse4 29 MiB against
    // 24). A block more that the faces need is touched fresh, as the object pool's are.
    give_back.start(take_spare_blocks_beyond(model_object_block_count() / 2));
    if (!options.build_meshes) {
        tree.geometry_built = 1;
        return model_load_ok;
    }
    Geometry_Build_Options geometry = options.geometry;
    if (!geometry.cancelled) geometry.cancelled = options.cancelled;
    if (!geometry.stage_ended) geometry.stage_ended = options.stage_ended;
    if (geometry.cancelled) {
        // Once stopped, stays stopped: the tessellator drops the polygons of the item in progress
        // on this answer, so the build must see the same answer at its next check.
        auto stopped = std::make_shared<bool>(false);
        geometry.cancelled = [asked = geometry.cancelled, stopped] {
            return *stopped || (*stopped = asked());
        };
    }
    OpenGL::Tess_Stop_Scope stop(geometry.cancelled);
    clock.mark(stages.geometry);
    // The objects still to come (the property nodes and rows, beside and after the meshes) are
    // few beside the entities', and the load's highest point comes at its end: blocks the
    // object pool touched ahead for them were counted in it unused (two to four on the roof and
    // the railway sample). Their blocks are touched as they are taken.
    const Model_Object_Forecast no_blocks_ahead(0);
    // Nor the rest of the block the entities and the tree were carved from, where the pool had
    // touched it ahead of them: the roof grid's last 828 KiB were resident to the load's end.
    give_back_uncarved_pages();
    if (properties_beside_geometry(options, geometry)) {
        // The property stages tidy and sort their trees on half as many threads as the build has
        // workers: a small model's build ends long before them (houten kozijnen: the build 15 ms, the
        // sets and rows 37 ms on one thread); as many as the build's gained no more and took more of a
        // busy machine's processors.
        Properties_Beside_Geometry properties(tree, std::max(1, geometry.workers / 2), stages);
        geometry.highest_id = properties.highest_id();
        geometry.listed_points = [&properties] { return properties.listed_points(); };
        report.properties_beside_geometry = true;
        report.geometry_result = build_geometry(tree, options.is_model, geometry, &report.geometry);
        clock.mark(stages.properties_wait);
        properties.join(report.geometry_result == geometry_build_ok);
        if (report.geometry_result != geometry_build_ok) return report.geometry_result;
        ended("properties");
    } else {
        std::optional<Listed_Points_Ahead> listed;
        std::optional<Node_Table_Room> room;
        if (!property_settings().dont_read_properties) {
            // The room is made beside the build, which moves the tables' storage.
            geometry.highest_id = tree.highest_id();
            if (geometry.workers > 1) {
                listed.emplace(geometry.highest_id);
                geometry.listed_points = [&listed] { return listed->points(); };
            }
            room.emplace(tree, geometry.workers > 1, listed ? &*listed : nullptr);
        }
        report.geometry_result = build_geometry(tree, options.is_model, geometry, &report.geometry);
        if (room) room->wait();
        if (report.geometry_result != geometry_build_ok) return report.geometry_result;
        clock.mark(stages.duplicate_sets);
        remove_duplicate_property_sets(tree.entities, geometry.workers);
        clock.mark(stages.properties);
        tree.fill_properties(geometry.workers);
        ended("properties");
    }
    clock.mark(stages.location_rows);
    tree.add_location_properties(nullptr, geometry.workers);
    ended("location_rows");
    return geometry_build_ok;
}

// The file's size on disk, or the block's when the file is read from memory; 0 when unknown.
std::uint64_t file_bytes(const Ifc_File& file, const void* block, std::size_t size) {
    if (block != nullptr) return size;
    struct stat about {};
    return stat(file.path.to_utf8().c_str(), &about) == 0 ? static_cast<std::uint64_t>(about.st_size) : 0;
}

// From this size on, a file's entities take more than one of the object pool's blocks.
constexpr std::uint64_t entities_block_from = std::uint64_t{1} << 20;

// Second placements are resolved first on every way out (a cancelled build too, without the
// log offer): two nodes sharing one entity would free it twice.
void release_unplaced_nodes(Ifc_Tree& tree) {
    check_multiple_parents(tree, false);
    delete_unplaced_nodes(tree);
}

int build_file(Ifc_Tree& tree, Ifc_File& file, const Model_Load_Options& options, Model_Load_Report* report,
               const std::function<int(Ifc_Tree&)>& after_build, const void* block, std::size_t size) {
    Model_Build_Scope building(tree.build_state);
    // The last load's memory is back before this one takes any.
    wait_for_memory_given_back();
    // Large tables and lists mapped apart, as in a fresh process's first load, also after a close.
    const Mapped_Load_Blocks mapped_blocks;
    // A large page found slow to touch in an earlier load (the system had none at hand then) does
    // not keep this one's blocks in small pages: the first one past the threshold is timed again.
    allow_large_page_hints();
    // The meshes' faces take the blocks the reader leaves once the entities and the tree are made.
    OpenGL::face_pool().set_block_store(take_spare_block, keep_spare_blocks);
    Model_Load_Report local;
    Model_Load_Report& out = report != nullptr ? *report : local;
    Step_Record_Store table;
    int built = model_load_failed;
    // The entities' first block of objects touched beside the read, for a file whose entities
    // fill more than a block (SampleHouse4's, of 2.3 MB, took some 400 page faults on the loading
    // thread in its first block).
    std::optional<Model_Object_Block_Ahead> entities_block;
    if (file_bytes(file, block, size) >= entities_block_from) entities_block.emplace();
    std::optional<Stage_Clock> reading(std::in_place, out.stages.read);
    out.read_result = load_model_file(
        file, table,
        [&] {
            reading.reset();
            // A build that runs out of memory fails the load with a message instead of ending
            // the program: what the tree holds so far is cleared below.
            try {
                built = build_loaded_records(tree, file, table, options, out, entities_block);
                if (built == model_load_ok && after_build) built = after_build(tree);
            } catch (const std::bad_alloc&) {
                built = model_load_failed;
                show_warning(message_invalid_file, file.path,
                             loader_text("txt_model_out_of_memory", "there is not enough memory to build the model"));
            } catch (const std::length_error&) {
                built = model_load_failed;
                show_warning(message_invalid_file, file.path,
                             loader_text("txt_model_out_of_memory", "there is not enough memory to build the model"));
            }
        },
        block, size);
    reading.reset();
    int result = model_load_ok;
    if (out.read_result == step_read_cancelled)
        result = model_load_cancelled;
    else if (out.read_result != step_read_ok)
        result = model_load_failed;
    else
        result = built == model_load_cancelled ? model_load_cancelled
                 : built == 0                  ? model_load_ok
                                               : model_load_failed;
    release_unplaced_nodes(tree);
    if (result != model_load_ok) {
        tree.clear();
        tree.entities.delete_all();
    } else if (block == nullptr) {
        report_unread_zip_entries(file);
    }
    // The reader's blocks that the model's objects did not take, and the heap it freed, beside
    // what the caller does next.
    give_back_free_memory_beside();
    return result;
}

bool has_ifc_extension(const UnicodeString& path) {
    const std::u16string& text = path.str();
    if (text.size() < 4) return false;
    const std::u16string ext = text.substr(text.size() - 4);
    return ext[0] == u'.' && std::towupper(ext[1]) == L'I' && std::towupper(ext[2]) == L'F' &&
           std::towupper(ext[3]) == L'C';
}

// Products made while a file is read point to its record; the pointer is put back after.
class Loading_File_Scope {
public:
    explicit Loading_File_Scope(Ifc_File_Frame* file) : saved_(current_loading_file) {
        current_loading_file = file;
    }
    ~Loading_File_Scope() { current_loading_file = saved_; }
    Loading_File_Scope(const Loading_File_Scope&) = delete;
    Loading_File_Scope& operator=(const Loading_File_Scope&) = delete;

private:
    Ifc_File_Frame* saved_;
};

// The busy flag of the plug-ins is cleared on every way out of a load.
class Busy_Scope {
public:
    explicit Busy_Scope(Model_Load_Services& services) : services_(services) { services_.set_busy(true); }
    ~Busy_Scope() { services_.set_busy(false); }
    Busy_Scope(const Busy_Scope&) = delete;
    Busy_Scope& operator=(const Busy_Scope&) = delete;

private:
    Model_Load_Services& services_;
};

// The loaded file's tree moves into the model; what no spatial structure holds is reported. The
// model's node table is made once, after the file's own table is freed with its unreferenced
// items.
int merge_file(Ifc_Tree& model, Ifc_File_Node& file, Ifc_Tree& tree) {
    Model_Load_Services& services = model_load_services();
    model.begin_update();
    auto* root = static_cast<Ifc_Tree_Node*>(tree.first());
    merge_model_tree(model, tree, false, nullptr, false, false);
    if (root != nullptr) services.set_default_expansion(*root);
    check_unreferenced_items(tree, true);
    model.has_classifications |= tree.has_classifications;
    model.colour_conflicts |= tree.colour_conflicts;
    model.rebuild_node_table();
    model.make_current();
    services.set_current_file_path(file.file.path);
    model.end_update();
    return model_load_ok;
}

// The model's tables and views once every queued file is in.
void finish_load(Ifc_Tree& model, std::chrono::steady_clock::time_point start,
                 std::vector<Splitted_Product>* split_products) {
    Model_Load_Services& services = model_load_services();
    model.rebuild_node_table();
    model.make_current();
    services.clear_grids();
    services.build_group_trees(model);
    services.update_caption(false);
    services.fill_structure_grid();
    current_entity_table = nullptr;
    check_unreferenced_items(model, true);
    reapply_split_products(split_products, model);
    model.update_bounds();
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    services.refresh_view(model, seconds.count());
    if (main_config != nullptr && main_config->tree == CTT_STRUCTURE) services.layout_structure_grid();
}

} // namespace

int load_model(Ifc_Tree& tree, Ifc_File& file, const Model_Load_Options& options, Model_Load_Report* report,
               const void* block, std::size_t size) {
    return build_file(tree, file, options, report, {}, block, size);
}

int load_file_into_tree(Ifc_Tree& model, Ifc_File_Node& file, Ifc_Tree& target,
                        const Model_Load_Options& options, const std::function<int(Ifc_Tree&)>& after_build) {
    target.text_pool = model.text_pool;
    Loading_File_Scope loading(&file);
    return build_file(
        target, file.file, options, nullptr,
        [&](Ifc_Tree& built) {
            if (has_ifc_extension(file.file.path)) {
                file.original_path = file.file.path;
                file.update_file_time(file.file.path);
            }
            file.root = static_cast<Ifc_Tree_Node*>(built.first());
            return after_build ? after_build(built) : model_load_ok;
        },
        nullptr, 0);
}

int add_model_file(Ifc_Tree& model, Ifc_File_Node* file, const Model_Load_Options& options) {
    if (file == nullptr) return model_load_failed;
    // Declared before the file's tree, so that the tree's products go before their record.
    std::unique_ptr<Ifc_File_Node> owned(file);
    if (file->file.path.is_empty()) return model_load_failed;
    model_load_services().log_user_action("open add file: ", file->file.path);
    Model_Build_Scope building(model.build_state);
    int result = model_load_failed;
    {
        Ifc_Tree tree;
        Model_Load_Options file_options = options;
        file_options.is_model = model.first() == nullptr && !options.keep_model_offset;
        result = load_file_into_tree(model, *file, tree, file_options,
                                     [&](Ifc_Tree& built) { return merge_file(model, *file, built); });
    }
    model.make_current();
    if (result != model_load_ok) {
        file->root = nullptr;
        return result;
    }
    file->link_project();
    return add_file_with_revisions(model, owned.release(), options);
}

Load_Files_Result load_files(Ifc_Tree& model, Ifc_File_Tree& pending, const Model_Load_Options& options,
                             bool numbering, std::vector<Splitted_Product>* split_products) {
    Model_Load_Services& services = model_load_services();
    Model_Build_Scope building(model.build_state);
    Busy_Scope busy(services);
    Ifc_Progress_Bar progress;
    const auto start = std::chrono::steady_clock::now();
    services.update_caption(true);
    services.clear_undo_history();
    Load_Files_Result out;
    int last = -1;
    int taken = 0;
    while (Ifc_File_Node* file = pending.take_first()) {
        ++taken;
        if (model.files.contains(*file)) {
            show_warning(message_revision_already_exists, file->display_name);
            delete file;
            ++out.already_loaded;
            continue;
        }
        progress.show_reading_file(numbering ? taken : taken + 1, file->file.path);
        last = add_model_file(model, file, options);
        if (last == model_load_ok)
            ++out.loaded;
        else if (last == model_load_cancelled)
            ++out.cancelled;
        else
            ++out.failed;
    }
    finish_load(model, start, split_products);
    if (out.failed > 0) show_warning(message_files_failed, out.failed);
    if (last == model_load_ok) model.project_changed = 1;
    out.result = last < 0 ? model_load_ok : last;
    return out;
}
