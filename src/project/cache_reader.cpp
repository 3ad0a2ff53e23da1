#include "project/Storage_bim.h"

#include "core/dptr_vct.h"
#include "core/kv_buff.h"
#include "core/kv_file.h"
#include "core/progress_bar.h"
#include "core/zip_file.h"
#include "model/core/ifc_entity_cast.h"
#include "model/core/ifc_node.h"
#include "model/core/ifc_representation_item.h"
#include "model/core/model_object_pool.h"
#include "model/geometry/ifc_representations.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_product_representation.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_tree_node.h"
#include "model/registry/ifc_entity_registry.h"
#include "model/registry/ifc_entity_trees.h"
#include "platform/folders.h"
#include "platform/large_blocks.h"
#include "platform/processes.h"
#include "platform/replaced_files.h"
#include "platform/worker_threads.h"
#include "project/cache_held_rows.h"
#include "project/cache_index.h"
#include "project/cache_object_trees.h"
#include "project/cache_read_workers.h"
#include "project/cache_texts.h"
#include "project/cacheable_types.h"
#include "project/detail/cache_items.h"
#include "project/kept_product_boxes.h"
#include "project/project_files.h"
#include "step/generated/ifc_entity_types.h"
#include "step/spare_blocks.h"
#include "step/step_id_map.h"
#include "trees/geometry_build.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

using namespace cache_detail;

// The entity table's slots backed on a kept thread while the entities are made (see
// Cache_Reader::back_entity_slots_beside). end() stops the backing without waiting for a thread
// that has not begun (joined instead, the make stage of a few opens on a busy machine took up to
// 4.5 ms instead of 0.6, waiting for its thread); one that has begun stops after its piece. On
// every path, as the table may move once the entities are made.
class Entity_Slots_Backing {
public:
    Entity_Slots_Backing() = default;
    Entity_Slots_Backing(const Entity_Slots_Backing&) = delete;
    Entity_Slots_Backing& operator=(const Entity_Slots_Backing&) = delete;
    ~Entity_Slots_Backing() { end(); }

    void begin(unsigned char* slots, std::size_t bytes) noexcept {
        try {
            auto shared = std::make_shared<Shared>();
            Pooled_Thread([shared, slots, bytes] {
                int seen = Shared::waiting;
                if (!shared->state.compare_exchange_strong(seen, Shared::backing)) return;
                // From the top down: the reader stores from the bottom, and the two meet.
                for (std::size_t end = bytes; end > 0 && !shared->stop.load();) {
                    const std::size_t from = end > piece_bytes ? end - piece_bytes : 0;
                    populate_pages(slots + from, end - from);
                    end = from;
                }
                shared->state.store(Shared::done);
            }).release();
            shared_ = std::move(shared);
        } catch (const std::exception&) {
            // No thread: the slots are backed as they are stored.
        }
    }
    void end() noexcept {
        if (shared_ == nullptr) return;
        shared_->stop.store(true);
        int seen = Shared::waiting;
        if (!shared_->state.compare_exchange_strong(seen, Shared::stopped))
            while (shared_->state.load() != Shared::done)
                std::this_thread::yield();
        shared_.reset();
    }

private:
    static constexpr std::size_t piece_bytes = std::size_t{64} << 10;
    struct Shared {
        enum State : int { waiting, backing, done, stopped };
        std::atomic<int> state{waiting};
        std::atomic<bool> stop{false};
    };
    std::shared_ptr<Shared> shared_;
};

// The cache's CRC-32 summed in pieces beside the read, on a kept thread, and the pieces it has not
// begun by the read's end summed by the reading thread, which then waits at most for the piece
// under way. The whole sum left to a thread of its own (joined at the end) made the reading
// thread wait 0.6 to 4 ms in a sixth of SampleHouse4's opens at a load of 40, for a thread the
// system had not run yet or had preempted; a piece is 0.03 to 0.07 ms of summing.
// Threads only where another processor may run them: on one, the reading thread sums every piece
// at the end, which a thread beside it would have taken from the same processor in turns.
class Checksum_Beside {
public:
    Checksum_Beside(const uint8_t* data, std::uint32_t size, unsigned processors)
        : data_(data), size_(size), pieces_((std::size_t{size} + piece_bytes - 1) / piece_bytes),
          sums_(pieces_), most_finishers_(std::min<std::size_t>(most_finishers, processors - 1)) {
        if (processors < 2) return;
        try {
            helpers_.start(1, [this](int) { sum_pieces(); });
        } catch (const std::exception&) {
            // No thread: the reading thread sums every piece at the end.
        }
    }
    Checksum_Beside(const Checksum_Beside&) = delete;
    Checksum_Beside& operator=(const Checksum_Beside&) = delete;
    ~Checksum_Beside() { stop(); }

    // The sum of the whole cache: the pieces left summed here, and on more kept threads when many
    // are left, the ones under way waited for.
    std::uint32_t finish() {
        start_finishers();
        sum_pieces();
        finishers_.close();
        helpers_.close();
        if (pieces_ == 0) return 0;
        const uint32_t step = zip_checksum_step(piece_bytes);
        std::uint32_t sum = sums_[0];
        for (std::size_t i = 1; i + 1 < pieces_; ++i)
            sum = zip_checksum_joined_by(sum, sums_[i], step);
        if (pieces_ > 1) sum = zip_checksum_joined(sum, sums_.back(), size_ - (pieces_ - 1) * piece_bytes);
        return sum;
    }
    // No piece more is begun, and the one under way is waited for (a read that failed: the bytes
    // may go once it returns).
    void stop() noexcept {
        next_.store(pieces_);
        finishers_.close();
        helpers_.close();
    }

private:
    static constexpr std::size_t piece_bytes = std::size_t{256} << 10;
    // At the read's end (its helpers done), a thread more for every so many pieces left, and at
    // most so many: beside the eleven threads of a large cache's read the summing thread had
    // summed 50 to 85 of the furniture model's 156 pieces with the library's tables, the rest 1.3
    // to 4.6 ms on the reading thread alone (with the folded sum, 35 pieces were left in one open
    // of six, none in the others).
    static constexpr std::size_t pieces_for_a_finisher = 8;
    static constexpr std::size_t most_finishers = 6;
    void start_finishers() noexcept {
        const std::size_t left = pieces_ - std::min(pieces_, next_.load());
        if (left < pieces_for_a_finisher || most_finishers_ == 0) return;
        try {
            finishers_.start(static_cast<int>(std::min(left / pieces_for_a_finisher, most_finishers_)),
                             [this](int) { sum_pieces(); });
        } catch (const std::exception&) {
            // The reading thread sums them.
        }
    }
    void sum_pieces() noexcept {
        for (std::size_t i = next_.fetch_add(1); i < pieces_; i = next_.fetch_add(1)) {
            const std::size_t from = i * piece_bytes;
            sums_[i] = zip_checksum(data_ + from, std::min(piece_bytes, size_ - from));
        }
    }

    const uint8_t* data_;
    std::size_t size_;
    std::size_t pieces_;
    // Each piece's sum, written by the thread that took the piece (read after the helper's close).
    std::vector<std::uint32_t> sums_;
    // The finishers at most, one fewer than the processors the process may use.
    std::size_t most_finishers_;
    std::atomic<std::size_t> next_{0};
    // Last: closed before the pieces' sums go.
    Helper_Threads helpers_;
    Helper_Threads finishers_;
};

// The reader of one cache held in memory.
class Cache_Reader {
public:
    Cache_Reader(const uint8_t* data, std::size_t size, Ifc_Tree& model,
                 std::optional<std::uint32_t> checksum)
        : model_(model), checksum_(checksum) {
        stream_.attach(data, static_cast<uint32_t>(size));
    }

    Cache_Read_Result run();

private:
    bool read_header(Cache_Read_Result& result);
    void read_items();
    void prepare_tables();
    void back_entity_slots_beside(Entity_Slots_Backing& backing) noexcept;
    void scan_object_tree(KvBuff& in, uint32_t& highest, int depth);
    void read_entity();
    void take_side_trees();
    void read_run(std::size_t index, const uint8_t* item);
    void read_own_records(std::size_t index);
    void register_read_entity(Ifc_Node* entity);
    void read_file_list_block();
    void read_product_boxes();
    void read_file_list(KvBuff& list);
    void read_old_file_list(KvBuff& block);
    Ifc_File_Node* read_file_node(KvBuff& list, int depth);
    void finish_model();
    void finish_workers();
    void give_named_packed_faces();
    void drop_foreign_tree_links(bool whole_table) noexcept;
    std::optional<Cache_View_Settings> read_view_settings();
    [[noreturn]] void fail(const Reason_Text& what) const;

    Ifc_Tree& model_;
    // What the whole cache must sum to, when its bytes passed no checksum on their way here.
    std::optional<std::uint32_t> checksum_;
    KvBuff stream_;
    KvBuff block_;
    KvBuff scratch_;
    int sub_version_ = 0;
    std::optional<Cache_View_Settings> view_;
    std::vector<std::string> left_out_;
    std::size_t boxes_not_taken_ = 0;
    bool model_finished_ = false;
    Cache_Read_Stages stages_;
    Cache_Read_Workers* workers_ = nullptr;
    Cache_Read_Links links_;
    // The runs of entity items the first walk found (up to the first item that is neither an
    // entity nor the file list), made side by side when there are helpers; the next to meet.
    std::vector<Cache_Entity_Run> runs_;
    bool runs_made_ = false;
    std::size_t next_run_ = 0;
    // The runs whose records of the reading thread's own were read with the first run's.
    std::size_t own_records_read_ = 0;
    // The first object tree item the first walk met, and whether it met entity items outside the
    // runs (read one by one by this thread, so that nothing else may read beside them).
    const uint8_t* first_tree_item_ = nullptr;
    bool entities_outside_runs_ = false;
    // One past the highest id the first walk met: the entity table's slots the read stores at.
    uint32_t ids_met_ = 0;
    // The object trees being read beside the records, until they are taken over or given up.
    std::unique_ptr<Side_Trees>* side_trees_ = nullptr;
    // The items whose records name another item's packed faces, given them once all are read.
    Named_Packed_Faces named_faces_;
    // The reading thread's runs of model objects while no helpers' read holds them for it: the
    // object trees' nodes read after the records (a lone reader's) and a read without helpers
    // took the pool's lock for every object (see own_object_runs).
    std::optional<Model_Object_Thread_Cache> own_objects_;
    void own_object_runs() noexcept;
};

void Cache_Reader::fail(const Reason_Text& what) const {
    const uint32_t offset = static_cast<uint32_t>(stream_.position() - stream_.data());
    throw Cache_Error(cache_failure_at(what, offset));
}

// The header's kind and version; false with the error set when the cache cannot be read.
bool Cache_Reader::read_header(Cache_Read_Result& result) {
    if (stream_.remaining() < kv_header_size) {
        result.error = shown_text(cache_shorter_than_header);
        return false;
    }
    Kv_File_Header header;
    stream_.read_bytes(header.bytes, kv_header_size);
    if (header.bytes[0] != 'K' || header.bytes[1] != 'V' || header.kind() != kv_kind_model_cache) {
        result.error = shown_text(cache_no_header);
        return false;
    }
    sub_version_ = header.sub_version();
    result.sub_version = sub_version_;
    if (header.version() > model_cache_version || sub_version_ > model_cache_sub_version) {
        result.error = shown_text(cache_newer);
        return false;
    }
    return true;
}

Cache_Read_Result Cache_Reader::run() {
    Cache_Read_Result result;
    if (!read_header(result)) return result;
    cache_sub_version = sub_version_;
    model_.begin_update();
    struct End_Update {
        Ifc_Tree& model;
        ~End_Update() {
            clear_current_node_table();
            clear_current_entity_table();
            model.end_update();
        }
    } end_update{model_};
    // Summed beside the read (8 to 10 GB/s: the railway's 52 MB cache in about 6 ms); stopped when
    // the read fails.
    std::optional<Checksum_Beside> summing;
    if (checksum_) summing.emplace(stream_.data(), stream_.size(), usable_processor_count());
    try {
        read_items();
    } catch (const Cache_Error& e) {
        drop_foreign_tree_links(true);
        result.error = e.message();
        return result;
    } catch (const Exception& e) {
        drop_foreign_tree_links(true);
        const uint32_t offset = static_cast<uint32_t>(stream_.position() - stream_.data());
        result.error = shown_text(cache_at_offset, {cache_failure_of(e), offset});
        return result;
    } catch (const std::bad_alloc&) {
        drop_foreign_tree_links(true);
        result.error = shown_text(cache_out_of_memory);
        return result;
    }
    if (summing) {
        if (summing->finish() != *checksum_) {
            result.error = shown_text(cache_checksum);
            return result;
        }
    }
    if (sub_version_ < first_whole_cache_sub_version) model_.changed = 1;
    result.ok = true;
    result.stages = stages_;
    result.view = view_;
    result.left_out = std::move(left_out_);
    result.boxes_not_taken = boxes_not_taken_;
    return result;
}

// The items up to the model's end, the records on the helpers where there are any; throws what
// stops the reading.
void Cache_Reader::read_items() {
    using Clock = std::chrono::steady_clock;
    Clock::time_point mark = Clock::now();
    const auto lap = [&mark](double& stage) {
        const Clock::time_point now = Clock::now();
        stage += std::chrono::duration<double>(now - mark).count();
        mark = now;
    };
    // The helpers start while the tables are prepared and the items walked; when no thread
    // is to be had, the records are read on this thread alone.
    // Items naming another item's packed faces are noted on whichever thread reads them (the
    // helpers take the notes as they start).
    struct Named_Faces_Set {
        explicit Named_Faces_Set(Named_Packed_Faces& notes) { set_named_packed_faces(&notes); }
        ~Named_Faces_Set() { set_named_packed_faces(nullptr); }
        Named_Faces_Set(const Named_Faces_Set&) = delete;
        Named_Faces_Set& operator=(const Named_Faces_Set&) = delete;
    } named_faces_set{named_faces_};
    std::optional<Cache_Read_Workers> started;
    try {
        started.emplace(stream_.data(), stream_.size());
    } catch (const std::system_error&) {
        started.emplace(stream_.data(), 0);
    }
    Cache_Read_Workers& workers = *started;
    prepare_tables();
    Entity_Slots_Backing slots_backing;
    if (workers.alone()) back_entity_slots_beside(slots_backing);
    lap(stages_.walk);
    workers.begin();
    workers_ = &workers;
    struct Forget {
        Cache_Read_Workers*& workers;
        std::optional<Model_Object_Thread_Cache>& objects;
        ~Forget() {
            workers = nullptr;
            objects.reset();
        }
    } forget{workers_, own_objects_};
    // Without readers beside (or a lone reader's cache), the records are read here.
    if (!workers.side_by_side()) own_object_runs();
    if (workers.side_by_side() && !runs_.empty()) {
        const std::string failure = workers.make_entities(runs_, model_.entities);
        if (!failure.empty()) throw Cache_Error(failure);
        runs_made_ = true;
    }
    // Before anything may grow the table (and move its slots).
    slots_backing.end();
    lap(stages_.make);
    // Once every entity is made, the object trees need nothing of the records until their
    // nodes are handed over: they are read beside them when no entity item is read alone.
    std::unique_ptr<Side_Trees> side;
    side_trees_ = &side;
    struct Forget_Side {
        std::unique_ptr<Side_Trees>*& side;
        ~Forget_Side() { side = nullptr; }
    } forget_side{side_trees_};
    if (runs_made_ && !workers.alone() && first_tree_item_ != nullptr && !entities_outside_runs_) {
        try {
            side = std::make_unique<Side_Trees>(stream_, first_tree_item_, model_, sub_version_);
        } catch (const std::system_error&) {
            // No thread to be had: the trees are read when they come.
        }
    }
    Object_Tree_Reader trees(stream_, model_, sub_version_, links_, false);
    bool finished = false;
    while (!finished) {
        if (side != nullptr && stream_.position() == first_tree_item_) {
            if (workers_ != nullptr && workers_->side_by_side()) {
                lap(stages_.records);
                finish_workers();
                lap(stages_.nodes);
            }
            take_side_trees();
            continue;
        }
        uint8_t tag = 0;
        if (stream_.remaining() == 0) fail(cache_ends_before_model_end);
        tag = stream_.read_byte();
        // What follows the entities sees them whole.
        // (The entity index before the first entity item is no such item.)
        if (tag != cache_tag_entity && tag != cache_tag_files &&
            !(tag == cache_tag_reserved && runs_made_ && next_run_ == 0) && workers_ != nullptr &&
            workers_->side_by_side()) {
            lap(stages_.records);
            finish_workers();
            lap(stages_.nodes);
        }
        switch (tag) {
        case cache_tag_entity:
            if (runs_made_ && next_run_ < runs_.size() && stream_.position() - 1 == runs_[next_run_].begin)
                read_run(next_run_++, stream_.position() - 1);
            else
                read_entity();
            break;
        case cache_tag_trees:
        case 13:
        case 15:
        case 17:
            break;
        case cache_tag_model_end:
            give_named_packed_faces();
            lap(stages_.trees);
            drop_foreign_tree_links(false);
            finish_model();
            lap(stages_.finish);
            finished = true;
            break;
        case cache_tag_end:
            finished = true;
            break;
        case cache_tag_tree:
            // Items the first walk did not see as this reading does: the trees are read here.
            side.reset();
            trees.read_item();
            break;
        case cache_tag_files:
            read_file_list_block();
            break;
        case cache_tag_product_boxes:
            if (!stream_.read_buffer(block_)) fail(cache_boxes_without_block);
            // After the model's end its products are held to their bounds already.
            if (!model_finished_) read_product_boxes();
            break;
        case cache_tag_held_rows: {
            const uint8_t* const item = stream_.position() - 1;
            if (!stream_.read_buffer(block_)) fail(cache_unknown_item_without_block);
            if (const Reason_Text* refused = hold_cached_rows(block_, model_))
                throw Cache_Error(cache_failure_at(*refused, static_cast<uint64_t>(item - stream_.data())));
            break;
        }
        default:
            if (!stream_.read_buffer(block_)) fail(cache_unknown_item_without_block);
            break;
        }
    }
    // The runs made beforehand are the items this reading met: a cache whose items the first
    // walk took apart otherwise is refused.
    if (runs_made_ && next_run_ != runs_.size()) fail(cache_items_out_of_step);
    give_named_packed_faces();
    if (model_.entities.waiting && !model_.entities.waiting->end_read()) fail(cache_property_record_damaged);
}

// The tables are sized before anything is read: a node or reference id past them is refused
// instead of growing them to whatever a record claims.
void Cache_Reader::prepare_tables() {
    // A walk over the items that reads no more than their sizes and ids: it passes every record.
    const uint8_t* at = stream_.position();
    const uint8_t* const end = at + stream_.remaining();
    const auto le32 = cache_le32;
    // Past a block's size and bytes; false when the data ends first.
    const auto pass_block = [&at, end, &le32] {
        if (end - at < 4 || le32(at) > static_cast<uint64_t>(end - at - 4)) return false;
        at += 4 + le32(at);
        return true;
    };
    uint32_t highest = 0;
    // The runs of entity items, while only entity items and the file list have come.
    bool in_entities = true;
    uint32_t items = 0;
    Cache_Entity_Run run{nullptr, nullptr, 0, 0};
    const auto end_run = [this, &run] {
        if (run.items > 0) runs_.push_back(run);
        run.items = 0;
    };
    while (at < end) {
        const uint8_t* const item = at;
        const uint8_t tag = *at++;
        if (tag == cache_tag_entity) {
            if (end - at < 4) break;
            at += 4; // the type code
            const uint8_t* record = at + 4;
            if (!pass_block()) break;
            // The record's first block holds the id.
            const uint32_t size = static_cast<uint32_t>(at - record);
            if (size >= 4 && le32(record) != 0) {
                if (le32(record) > size - 4) break;
                if (le32(record) >= 4) highest = std::max(highest, le32(record + 4));
            }
            ++items;
            if (!in_entities) {
                entities_outside_runs_ = true;
                continue;
            }
            if (run.items == 0) run = Cache_Entity_Run{item, nullptr, items, 0};
            ++run.items;
            run.end = at;
            if (run.items >= run_items || static_cast<std::size_t>(run.end - run.begin) >= run_bytes)
                end_run();
            continue;
        }
        end_run();
        if (tag == cache_tag_reserved && in_entities && items == 0) {
            // The index of the entity items that follow, when it fits them: its runs are taken
            // as they stand (the threads that make them check every item) and the walk goes on
            // after the last.
            const uint8_t* block = at + 4;
            if (!pass_block()) break;
            if (std::optional<Cache_Index> index =
                    read_cache_index(block, static_cast<uint32_t>(at - block), stream_.data(), stream_.size(),
                                     at, run_items, run_bytes)) {
                runs_ = std::move(index->runs);
                highest = std::max(highest, index->highest_id);
                at = index->entities_end;
                in_entities = false;
            }
            continue;
        }
        if (tag != cache_tag_files) in_entities = false;
        if (tag == cache_tag_tree) {
            if (first_tree_item_ == nullptr) first_tree_item_ = item;
            KvBuff scan;
            scan.attach(at, static_cast<uint32_t>(end - at));
            try {
                if (scan.read_byte() != node_start) break;
                scan_object_tree(scan, highest, 0);
            } catch (const KvReadException&) {
                break; // the read proper reports where the data ends
            }
            at = scan.position();
        } else if (tag == cache_tag_model_end || tag == cache_tag_end) {
            break;
        } else if (tag == cache_tag_held_rows) {
            // The ids its runs take, kept empty in the tables for their rows.
            const uint8_t* block = at + 4;
            if (!pass_block()) break;
            if (const std::optional<uint32_t> last =
                    held_rows_last_id(block, static_cast<uint32_t>(at - block)))
                highest = std::max(highest, *last);
        } else if (tag != cache_tag_trees && tag != cache_tag_tree_end && tag != 13 && tag != 15 &&
                   tag != 17) {
            if (!pass_block()) break;
        }
    }
    end_run();
    // Every id a real cache holds is far below its size in bytes (an id stands for a record of the
    // model file, and the cache holds the meshes those records made); a larger one is a lie.
    const uint64_t limit =
        std::min<uint64_t>(std::max<uint64_t>(stream_.size(), smallest_id_limit), max_entity_id);
    const uint64_t room =
        uint64_t{highest} + 1 + table_room_beyond_ids + stream_.size() / data_bytes_per_extra_slot;
    const uint32_t slots = static_cast<uint32_t>(std::min<uint64_t>(room, limit));
    // The node table's first room goes: the table comes anew at its size, zeroed as it is used.
    if (model_.nodes.count() == 0) model_.nodes.clear();
    model_.prepare_tables(slots);
    ids_met_ = std::min<uint32_t>(slots, highest + 1);
}

// The entity table comes as fresh zero pages, and the entities made at their ids meet a fresh
// page every 512 ids (SampleHouse4, read by the opening thread alone: some 4 % of its open's
// samples in those faults). Where a kept thread is idle (a load's), the slots up to the highest id
// met are backed on it while the entities are made, from the top down in pieces: the cache holds
// the entities in the ids' order, so the reader comes from the bottom and the two meet instead of
// faulting the same pages (Entity_Slots_Backing). Backing leaves the slots as they are. Only for
// a lone reader: the helpers' reads fault the table on many threads at once, and a backing thread
// beside them made no stage shorter. Not in a fresh process: a thread started there beside the
// read's first touches made SampleHouse4's opens slower (see take_faces_in_large_pages). On one
// processor too: the backing in pieces costs less than the reader's faults a page at a time (the
// roof grid's open on one processor 1.11 times as long without it, the median of eight pairs).
void Cache_Reader::back_entity_slots_beside(Entity_Slots_Backing& backing) noexcept {
    const std::size_t bytes = std::size_t{ids_met_} * sizeof(Ifc_Node*);
    if (bytes >= detail::dptr_mapped_bytes && model_.entities.capacity() >= ids_met_ &&
        pooled_threads_idle() > 0)
        backing.begin(static_cast<unsigned char*>(model_.entities.slot_storage()), bytes);
}

void Cache_Reader::scan_object_tree(KvBuff& in, uint32_t& highest, int depth) {
    if (depth > max_object_tree_depth) return;
    KvBuff fields;
    in.read_buffer(fields);
    highest = std::max(highest, fields.read_uint_or(0));
    while (in.remaining() > 0) {
        const uint8_t b = *in.position();
        if (b == children_start) {
            in.skip(1);
            while (in.remaining() > 0 && *in.position() != children_end) {
                if (in.read_byte() == node_start) scan_object_tree(in, highest, depth + 1);
            }
            if (in.remaining() > 0) in.skip(1);
        } else if (b == cache_tag_model_end || b == node_start || b == children_end ||
                   b == cache_tag_tree_end || b == 14 || b == 16 || b == 18) {
            return;
        } else {
            in.skip(1);
        }
    }
}

// Every item named for its packed faces must hold them from its own record, as many as named,
// before any is given: a record naming an item without them (or one that names faces itself) is
// refused whatever order the records were read in.
void Cache_Reader::give_named_packed_faces() {
    std::vector<Named_Packed_Faces::Note> notes = named_faces_.take();
    if (notes.empty()) return;
    std::vector<OpenGL::Packed_Faces::Owner> holds;
    holds.reserve(notes.size());
    const Ifc_Geometric_Representation_Item* last = nullptr;
    for (const Named_Packed_Faces::Note& note : notes) {
        const Ifc_Geometric_Representation_Item* holder = last;
        if (holder == nullptr || holder->id != note.holder_id) {
            holder = note.holder_id > 0 && static_cast<uint32_t>(note.holder_id) < model_.entities.count()
                         ? entity_cast<Ifc_Geometric_Representation_Item>(model_.entities.at(note.holder_id))
                         : nullptr;
            if (holder == nullptr || holder->id != note.holder_id) fail(cache_named_faces_not_held);
        }
        OpenGL::Packed_Faces::Owner faces = holder->hold_packed_faces();
        if (faces == nullptr || faces->face_count() != note.faces) fail(cache_named_faces_not_held);
        holds.push_back(std::move(faces));
        last = holder;
    }
    for (std::size_t i = 0; i < notes.size(); ++i)
        notes[i].item->take_packed_faces(holds[i].release());
}

void Cache_Reader::finish_workers() {
    if (workers_ == nullptr) return;
    const std::string failure = workers_->finish();
    // The readers' runs of objects end with their records.
    own_object_runs();
    if (!failure.empty()) throw Cache_Error(failure);
}

// From here on the reading thread makes its objects from runs of the pool's blocks taken for it,
// as the readers of the records did, not under the pool's lock one by one: a lone reader's object
// trees (the roof grid's 15,005 nodes) came after its records, the pool's lock taken for each
// node. Only once no cache of the workers' lives on this thread (they do not nest).
void Cache_Reader::own_object_runs() noexcept {
    if (!own_objects_) own_objects_.emplace();
}

// The object trees read beside the records: the stream goes past them, and their nodes are handed
// over now that the records' nodes are in, or what stopped their reading is thrown here, where the
// reading at once would have met it.
void Cache_Reader::take_side_trees() {
    Side_Trees& side = **side_trees_;
    side.thread.join();
    stream_.skip(static_cast<uint32_t>(side.stream.position() - stream_.position()));
    // The trees read before a failure stay in the model, and the nodes of the one it stopped go.
    side.reader.hand_over();
    if (side.failure) std::rethrow_exception(side.failure);
    links_.tree_products.insert(links_.tree_products.end(), side.links.tree_products.begin(),
                                side.links.tree_products.end());
    links_.project_nodes.insert(links_.project_nodes.end(), side.links.project_nodes.begin(),
                                side.links.project_nodes.end());
    side_trees_->reset();
}

void Cache_Reader::read_entity() {
    // Nothing is read beside a record read alone.
    if (side_trees_ != nullptr) side_trees_->reset();
    // Past the runs, the records are read one after the other, all others read before.
    if (workers_ != nullptr && workers_->side_by_side()) finish_workers();
    const int32_t code = stream_.read_int();
    if (!stream_.read_buffer(block_)) return;
    std::unique_ptr<Ifc_Node> entity(new_empty_entity(code & 0xFFFF));
    if (!entity) return;
    try {
        entity->read_cache(block_, scratch_);
        register_read_entity(entity.get());
    } catch (...) {
        // The record's property tree is freed with the entity below.
        drop_foreign_tree_links(true);
        throw;
    }
    Ifc_Node* const read = entity.release();
    // Classifications are read here, never by the helpers.
    if (read->type_code == IfcClassification)
        links_.classifications.push_back(static_cast<uint32_t>(read->id));
}

// A node made for a product's id becomes the product's tree node, wherever it is read; the
// product's node in the object trees comes later and takes over. A crafted cache can leave a
// product with a node of another entity's property tree instead, which is freed with that entity
// (a failed record's at once, the others' when the model is), under the product. Every product
// keeps a node of the model tree or of its own property tree, or none. Before anything is freed.
void Cache_Reader::drop_foreign_tree_links(bool whole_table) noexcept {
    const auto drop = [this](Ifc_Product* product) {
        if (product->tree_node == nullptr || product->tree_node->tree() == &model_) return;
        const Smp_Node* root = product->tree_node;
        while (const Smp_Node* up = root->parent())
            root = up;
        if (root != product->property_node) product->tree_node = nullptr;
    };
    if (!whole_table) {
        // A whole read lists its products (a walk over every entity of a large model took 10 ms).
        for (Ifc_Product* product : links_.products)
            drop(product);
        return;
    }
    // A read that failed may have made the products of runs it had not come to.
    const uint32_t count = model_.entities.count();
    for (uint32_t id = 1; id < count; ++id)
        if (Ifc_Node* const e = model_.entities.made_at(static_cast<int32_t>(id));
            e != nullptr && e->is_product())
            drop(static_cast<Ifc_Product*>(e));
}

// The run's entities were made beforehand; the helpers read the records of their classes and
// the reading thread reads the others, in the cache's order. Its own records come first, while the
// helpers read their runs, and then the runs no helper has taken: read after its share of the
// runs, they had been the open's last part, the helpers done (AC11: its door and window styles and
// the project, 0.8 ms of a 6 ms open). Only the runs that follow one another in the stream: an
// item between them (an older cache's file list) is read where it stands, the records after it later.
void Cache_Reader::read_run(std::size_t index, const uint8_t* item) {
    if (index == 0) {
        own_records_read_ = 0;
        while (own_records_read_ < runs_.size() &&
               (own_records_read_ == 0 || runs_[own_records_read_].begin == runs_[own_records_read_ - 1].end))
            read_own_records(own_records_read_++);
        workers_->read_runs_here();
    } else if (index >= own_records_read_) {
        read_own_records(index);
    }
    const Cache_Entity_Run& run = runs_[index];
    const std::vector<Ifc_Product*>& products = workers_->run_products(index);
    links_.products.insert(links_.products.end(), products.begin(), products.end());
    stream_.skip(static_cast<uint32_t>(run.end - item - 1));
}

void Cache_Reader::read_own_records(std::size_t index) {
    for (const Cache_Reader_Record& own : workers_->reader_records(index)) {
        workers_->begin_record(own.record);
        KvBuff record;
        record.attach(own.data, own.size);
        own.entity->read_cache(record, scratch_);
        if (own.entity->type_code == IfcClassification)
            links_.classifications.push_back(static_cast<uint32_t>(own.entity->id));
    }
}

void Cache_Reader::register_read_entity(Ifc_Node* entity) {
    const int32_t id = entity->id;
    if (id <= 0 || static_cast<uint32_t>(id) >= model_.entities.count()) fail(cache_id_outside_tables);
    if (model_.entities.at(id) != nullptr) fail(cache_two_entities_of_one_id);
    model_.entities.set_at(id, entity);
    if (entity->is_product()) links_.products.push_back(static_cast<Ifc_Product*>(entity));
}

void Cache_Reader::read_file_list_block() {
    if (!stream_.read_buffer(block_)) fail(cache_file_list_without_block);
    block_.read_int64_or(0);
    if (sub_version_ > 2) {
        KvBuff list;
        block_.read_buffer(list);
        read_file_list(list);
    } else {
        read_old_file_list(block_);
    }
    model_.cache_counter = block_.read_int_or(0);
    model_.files.renumber();
    for (Ifc_File_Node* file : records_in_order(model_.files))
        file->rebuild_placement();
}

void Cache_Reader::read_file_list(KvBuff& list) {
    while (list.remaining() > 0) {
        const uint8_t b = list.read_byte_or(0);
        if (b == 0) break;
        if (b != cache_tag_tree) continue;
        if (list.read_byte_or(0) != node_start) continue;
        model_.files.insert(read_file_node(list, 0));
    }
}

Ifc_File_Node* Cache_Reader::read_file_node(KvBuff& list, int depth) {
    if (depth > 1) fail(cache_revisions_nested);
    KvBuff record;
    list.read_buffer(record);
    UnicodeString path;
    record.read_unicodestring(path);
    auto file = std::make_unique<Ifc_File_Node>(path);
    file->record_time = record.read_double();
    file->notes = record.read_unicodestring_or(UnicodeString());
    file->net_value = record.read_double_or(0);
    file->gross_value = record.read_double_or(0);
    file->display_name = record.read_unicodestring_or(UnicodeString());
    for (OpenGL::Vector3d& axis : file->axes)
        axis = read_vector(record);
    file->position_mm = read_vector(record);
    file->user_name = record.read_unicodestring_or(UnicodeString());
    file->file.container_entry = record.read_unicodestring_or(file->display_name);
    file->original_path = record.read_unicodestring_or(UnicodeString());
    file->file_time = seconds_of_dos_time(static_cast<uint32_t>(record.read_int_or(0)));
    file->visible = record.read_bool_or(true) ? 1 : 0;
    const int32_t turns = record.read_int_or(0);
    // A turn is a vector and an angle: 32 bytes; a count the record cannot hold is refused.
    if (turns < 0 || static_cast<uint64_t>(turns) * 24 > record.remaining())
        fail(cache_rotation_count_past_record);
    for (int32_t i = 0; i < turns; ++i) {
        const OpenGL::Vector3d centre = read_vector(record);
        file->turns.push_back({centre.x, centre.y, record.read_double_or(0)});
    }
    if (list.remaining() > 0 && *list.position() == children_start) {
        list.skip(1);
        while (list.remaining() > 0) {
            const uint8_t b = list.read_byte();
            if (b == children_end) break;
            if (b == node_start) file->add_child(read_file_node(list, depth + 1));
        }
    }
    return file.release();
}

void Cache_Reader::read_old_file_list(KvBuff& block) {
    const int32_t count = block.read_int();
    // Each record is a block of at least its count.
    if (count < 0 || static_cast<uint64_t>(count) * 4 > block.remaining()) fail(cache_file_count_past_block);
    Ifc_File_Node* first = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        KvBuff record;
        block.read_buffer(record);
        UnicodeString path;
        record.read_unicodestring(path);
        auto file = std::make_unique<Ifc_File_Node>(path, path);
        file->record_time = record.read_double();
        file->notes = record.read_unicodestring_or(UnicodeString());
        file->net_value = record.read_double_or(0);
        file->gross_value = record.read_double_or(0);
        Ifc_File_Node* added = file.release();
        model_.files.insert(added, first);
        if (first == nullptr) first = added;
    }
}

// The products of the model tree by the identities the cache gave them: the first in the tree's
// order for each. The writer numbers them from 1, so they are nearly always a dense range and are
// held in an array by identity; sparse ones are held sorted.
class Products_By_Identity {
public:
    explicit Products_By_Identity(const std::vector<Ifc_Product*>& in_tree_order) {
        uint64_t highest = 0;
        for (const Ifc_Product* p : in_tree_order)
            highest = std::max(highest, p->cache_identity);
        dense_ = highest <= 4 * uint64_t{in_tree_order.size()} + dense_slack;
        if (dense_) {
            by_identity_.assign(static_cast<std::size_t>(highest) + 1, nullptr);
            for (Ifc_Product* p : in_tree_order)
                if (Ifc_Product*& slot = by_identity_[static_cast<std::size_t>(p->cache_identity)];
                    p->cache_identity != 0 && slot == nullptr) {
                    slot = p;
                    firsts_.push_back(p);
                }
            return;
        }
        sorted_.reserve(in_tree_order.size());
        for (std::size_t i = 0; i < in_tree_order.size(); ++i)
            if (in_tree_order[i]->cache_identity != 0)
                sorted_.push_back({in_tree_order[i]->cache_identity, i});
        // By identity, and the earliest in the tree first among equal ones.
        std::sort(sorted_.begin(), sorted_.end());
        sorted_.erase(std::unique(sorted_.begin(), sorted_.end(),
                                  [](const Entry& a, const Entry& b) { return a.identity == b.identity; }),
                      sorted_.end());
        for (const Entry& e : sorted_)
            firsts_.push_back(in_tree_order[e.order]);
        // The entries' order gives way to the products, found again by their index in firsts_.
        for (std::size_t i = 0; i < sorted_.size(); ++i)
            sorted_[i].order = i;
    }
    Ifc_Product* find(uint64_t identity) const {
        if (identity == 0) return nullptr;
        if (dense_)
            return identity < by_identity_.size() ? by_identity_[static_cast<std::size_t>(identity)]
                                                  : nullptr;
        const auto it = std::lower_bound(sorted_.begin(), sorted_.end(), Entry{identity, 0});
        return it != sorted_.end() && it->identity == identity ? firsts_[it->order] : nullptr;
    }
    // One product of each identity.
    const std::vector<Ifc_Product*>& firsts() const { return firsts_; }

private:
    static constexpr uint64_t dense_slack = 4096;
    struct Entry {
        uint64_t identity;
        std::size_t order;
        bool operator<(const Entry& other) const {
            return identity != other.identity ? identity < other.identity : order < other.order;
        }
    };
    bool dense_ = false;
    std::vector<Ifc_Product*> by_identity_;
    std::vector<Entry> sorted_;
    std::vector<Ifc_Product*> firsts_;
};

// Each product of the model tree (the first of each identity) finds its counterparts of the other
// revisions among them.
void resolve_revision_links(const std::vector<Ifc_Product*>& in_tree_order) {
    const Products_By_Identity by_identity(in_tree_order);
    for (Ifc_Product* product : by_identity.firsts()) {
        product->previous_revision = by_identity.find(product->previous_identity);
        product->next_revision = by_identity.find(product->next_identity);
    }
}

// The classification branch's expanded rows after the view settings' fields: a block of its
// own, whose counts are checked against its bytes before anything is kept. A block that does
// not read as written gives no rows (the branch opens as it is built); what follows it in the
// settings is not touched.
std::vector<Lay_Row_Path> read_open_rows(KvBuff& settings) {
    std::vector<Lay_Row_Path> rows;
    KvBuff block;
    try {
        if (settings.remaining() < 4 || !settings.read_buffer(block)) return rows;
        const std::uint32_t count = block.read_uint();
        // A row takes at least its step count and one step (an empty name and its place).
        constexpr std::uint32_t least_row_bytes = 2 + 2 + 4, least_step_bytes = 2 + 4;
        if (count > block.remaining() / least_row_bytes) return rows;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint16_t steps = block.read_ushort();
            if (steps == 0 || steps > block.remaining() / least_step_bytes) return {};
            Lay_Row_Path path;
            path.reserve(steps);
            for (std::uint16_t k = 0; k < steps; ++k) {
                if (block.remaining() < 2) return {};
                UnicodeString name;
                block.read_unicodestring(name);
                const std::uint32_t ordinal = block.read_uint();
                path.push_back({std::move(name.str()), ordinal});
            }
            rows.push_back(std::move(path));
        }
    } catch (const KvReadException&) {
        return {};
    }
    return rows;
}

// The products' boxes of the block just read, once the entities are whole. Taken only when the
// whole block checks (its mark and layout, its size for its count, every id a product's, every
// box whole); otherwise the boxes are computed from the meshes, as for a cache without them.
void Cache_Reader::read_product_boxes() {
    constexpr uint32_t entry_bytes = 4 + 6 * 8;
    if (block_.remaining() < 12) return;
    if (block_.read_uint() != product_boxes_mark || block_.read_uint() != product_boxes_layout) return;
    const uint32_t count = block_.read_uint();
    if (uint64_t{count} * entry_bytes != block_.remaining()) return;
    const uint8_t* const entries = block_.position();
    const uint32_t ids = model_.entities.count();
    const auto product_at = [this, ids](int32_t id) -> Ifc_Product* {
        if (id <= 0 || static_cast<uint32_t>(id) >= ids) return nullptr;
        Ifc_Node* e = model_.entities.at(id);
        return e != nullptr && e->id == id && e->is_product() ? static_cast<Ifc_Product*>(e) : nullptr;
    };
    const auto read_box = [this](OpenGL::Vector3d& min, OpenGL::Vector3d& max) {
        for (OpenGL::Vector3d* v : {&min, &max}) {
            v->x = block_.read_double();
            v->y = block_.read_double();
            v->z = block_.read_double();
        }
    };
    OpenGL::Vector3d min, max;
    for (uint32_t i = 0; i < count; ++i) {
        if (product_at(block_.read_int()) == nullptr) return;
        read_box(min, max);
        if (!product_box_is_whole(min, max)) return;
    }
    block_.attach(entries, count * entry_bytes);
    for (uint32_t i = 0; i < count; ++i) {
        Ifc_Product* p = product_at(block_.read_int());
        read_box(min, max);
        if (p->mesh_min.x != DBL_MAX) continue;
        p->mesh_min = min;
        p->mesh_max = max;
    }
}

void Cache_Reader::finish_model() {
    resolve_revision_links(links_.tree_products);
    std::sort(links_.classifications.begin(), links_.classifications.end());
    relink_files_after_cache_read(model_, sub_version_, links_);
    // A kept box stands only for the meshes it was made from.
    boxes_not_taken_ = hold_kept_boxes_to_meshes(links_.products);
    // A cache without the marks of what its load left out (written before them, or made so) shows
    // no more than the load did.
    left_out_ = leave_out_read_products(links_.products);
    model_finished_ = true;
    view_ = read_view_settings();
    model_.drop_spare_slots();
    set_next_step_id(model_.highest_id() + 1);
}

std::optional<Cache_View_Settings> Cache_Reader::read_view_settings() {
    if (stream_.remaining() == 0 || *stream_.position() != cache_tag_view) return std::nullopt;
    stream_.skip(1);
    KvBuff first;
    if (!stream_.read_buffer(first)) return std::nullopt;
    Cache_View_Settings v;
    v.coordinate_centre = read_vector(first);
    KvBuff second;
    if (stream_.remaining() >= 4 && stream_.read_buffer(second)) {
        for (int32_t& spread : v.storey_spread)
            spread = second.read_int();
        v.transparency_unselected = second.read_byte_or(255);
        v.transparency_selected = second.read_byte_or(26);
        v.classification_mode = second.read_byte_or(0) != 0 ? 1 : 0;
        v.view_mode = second.read_byte_or(0);
        v.oblique = second.read_bool_or(false);
        v.field_of_view = static_cast<uint16_t>(second.read_short_or(45));
        v.tree = second.read_byte_or(1);
        v.storey_merge = second.read_byte_or(5);
        for (bool* flag : {&v.material_colours, &v.layer_colours, &v.styled_colours, &v.force_styled,
                           &v.force_material, &v.force_layer, &v.prevent_mapped})
            *flag = second.read_bool_or(false);
        v.open_classification_rows = read_open_rows(second);
    }
    return v;
}

} // namespace

Cache_Read_Result read_model_cache_bytes(const uint8_t* data, std::size_t size, Ifc_Tree& model,
                                         std::optional<std::uint32_t> checksum) {
    if (size > UINT32_MAX) {
        Cache_Read_Result result;
        result.error = shown_text(cache_too_large);
        return result;
    }
    Cache_Reader reader(data, size, model, checksum);
    return reader.run();
}

void let_a_load_ask_for_large_pages(std::size_t bytes) noexcept {
    allow_large_page_hints();
    set_model_object_touches_large_pages(true);
    // Turned on only, from the size a file's read probes for them at: a smaller cache's stores
    // stay as the last load left them.
    constexpr std::size_t stores_ask_from = std::size_t{2} << 20;
    if (bytes >= stores_ask_from && large_pages_at_hand(bytes >> 20)) allow_large_pages(true);
}

Cache_Read_Result read_model_cache(int handle, Ifc_Tree& model, std::optional<std::uint32_t> checksum) {
    const uint32_t size = kvfh_size(handle);
    let_a_load_ask_for_large_pages(size);
    if (const uint8_t* image = kvfh_data_at(handle, 0); image != nullptr) {
        Cache_Read_Result result = read_model_cache_bytes(image, size, model, checksum);
        // Its project cut short by another program while the cache was read: what the lost pages
        // gave was zeros.
        if (kvfh_mapping_cut(handle)) {
            result.ok = false;
            result.error = shown_text(cache_file_cut);
        }
        if (result.ok) show_products_left_out(result.left_out);
        return result;
    }
    std::vector<uint8_t> bytes(size);
    const int read = size == 0 ? 0 : kvfh_read_at(handle, 0, bytes.data(), static_cast<int>(size));
    if (read != static_cast<int>(size)) {
        Cache_Read_Result result;
        result.error = shown_text(cache_file_unreadable);
        return result;
    }
    Cache_Read_Result result = read_model_cache_bytes(bytes.data(), bytes.size(), model, checksum);
    if (result.ok) show_products_left_out(result.left_out);
    return result;
}
