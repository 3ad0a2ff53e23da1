#include "project/cache_read_workers.h"

#include "core/dptr_vct.h"
#include "core/kv_buff.h"
#include "core/strings_pool.h"
#include "geometry/face_pool.h"
#include "model/core/ifc_breps.h"
#include "model/core/ifc_curves.h"
#include "model/core/ifc_node.h"
#include "model/core/ifc_placements.h"
#include "model/core/ifc_spatial_elements.h"
#include "model/core/model_object_pool.h"
#include "model/geometry/ifc_composite_curves.h"
#include "model/geometry/ifc_door_window_properties.h"
#include "model/geometry/ifc_face_sets.h"
#include "model/geometry/ifc_linear_placement.h"
#include "model/geometry/ifc_point_lists.h"
#include "model/geometry/ifc_representations.h"
#include "model/product/ifc_connection_relationships.h"
#include "model/product/ifc_elements.h"
#include "model/product/ifc_grids.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_product_representation.h"
#include "model/product/ifc_properties.h"
#include "model/product/ifc_property_sets.h"
#include "model/product/ifc_tree_node.h"
#include "model/registry/generated/ifc_built_element_classes.h"
#include "model/registry/generated/ifc_distribution_element_classes.h"
#include "model/registry/generated/ifc_element_classes.h"
#include "model/registry/ifc_entity_registry.h"
#include "platform/large_blocks.h"
#include "platform/processes.h"
#include "platform/thread_heap.h"
#include "platform/worker_threads.h"
#include "project/cache_texts.h"
#include "project/detail/cache_items.h"
#include "step/generated/ifc_entity_types.h"
#include "step/spare_blocks.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_set>
#include <utility>

namespace {

// Below this a cache reads faster on one thread than it starts others.
constexpr std::size_t smallest_shared_cache = 256 * 1024;
// Beside the reading thread, one a processor but this many at most: on 15 processors ten opened
// the railway's cache in 41 to 48 ms against 55 with six when the machine was quiet, and the
// same as six under a load of 7 to 20; twelve gained nothing more.
constexpr unsigned default_most_workers = 10;
std::atomic<unsigned> most_workers{default_most_workers};
std::atomic<bool> workers_beyond_processors{false};
std::atomic<unsigned> helper_starts_before_failure{UINT_MAX};
std::atomic<bool> properties_wait{true};
std::atomic<bool> finish_waits_for_helpers_leaving{false};
std::atomic<std::size_t> helpers_left_before_the_end{0};
// A helper for every so many bytes of a cache, and at least so many: each one started costs
// the reading thread its start and a heap of its own before the first record (10 helpers: a
// 1.6 ms walk stage for SampleHouse4's 3.8 MB cache, 4 helpers 0.5 ms, and its open 0.73 of
// the time; AC11's 8 MB 0.83 with 4).
constexpr std::size_t cache_bytes_a_helper = std::size_t{3} << 20;
constexpr unsigned fewest_sized_helpers = 4;
// Where the helpers' share of a cache (its bytes over the reading threads, times the helpers) is
// below this, the runs are made and read on the reading thread alone, the property records left
// waiting as with helpers: each helper's start, the shared pool and the blocks' hand-overs must be
// paid back by the share it takes off the reading thread. With four helpers or more (five
// processors and up) that is a cache under 6 MB: SampleHouse4's (3.8 MB) read after a load in the
// same process came out 1.3 to 2 times shorter at the worst of five on one thread than with four
// helpers, and as long in a fresh process; AC11's (8 MB) 1.3 to 1.5 times longer on one thread in a
// fresh process, whose every page is touched for the first time: the helpers share those faults.
// With one helper (two processors) it is a cache under 9.6 MB: AC11's read after its load took
// 6.7 to 9.3 ms with its helper against 6.4 to 7.4 alone (6.6 to 7.1 on one processor), houten
// kozijnen's 15 MB 8.2 to 10.7 with it against 9.4 to 12.2 alone.
constexpr std::size_t least_helpers_share = (std::size_t{24} << 20) / 5;
// The helpers for a cache of size bytes where at most `most` may be started (0: read alone).
unsigned helpers_for_cache(std::size_t size, unsigned most) {
    const auto helpers = static_cast<unsigned>(std::min<std::size_t>(
        most, std::max<std::size_t>(fewest_sized_helpers, size / cache_bytes_a_helper)));
    if (helpers == 0 || size / (helpers + 1) * helpers < least_helpers_share) return 0;
    return helpers;
}
// A batch is handed over at this many bytes or records: the lock is taken rarely, and the
// workers start soon after the first records.
constexpr std::size_t batch_bytes = 256 * 1024;
constexpr std::size_t batch_records = 512;

// The most blocks mapped for a cache's read beforehand (fewer than the spare blocks' store keeps),
// and the threads that touch them: none where the process may use two processors or one (the
// reading thread and its helper take both, and the touches only took processor time from them:
// on two processors houten kozijnen's open took 13.8 ms of it at the median of five without
// them against 17.0, the furniture model's 21.1 against 25.5, the opens as long or shorter; the
// blocks are then mapped ahead all the same, and the readers touch them as they fill them).
constexpr std::size_t most_blocks_mapped_ahead = 48;
constexpr std::size_t filling_threads = 2;
constexpr unsigned least_processors_for_fillers = 3;
// Kept untouched at once, for the first entities; and the step of the first touches (a page).
constexpr std::size_t blocks_kept_untouched = 4;
constexpr std::size_t touch_step_bytes = 4096;
// The heap room each read thread takes ahead, as a share of the cache's bytes a thread, and at
// most: the railway's helpers (59 MB on eleven threads) grew their heaps by 3.5 to 6 MiB each.
constexpr std::size_t heap_room_per_share_num = 3;
constexpr std::size_t heap_room_per_share_den = 2;
constexpr std::size_t most_heap_room = std::size_t{16} << 20;
// Below this much work (the nodes' weights, below) they are entered on one thread; above it on a
// thread for every so much. The helpers enter them once done with their records (no thread is
// started for it). Counted in entries before, the bound left houten kozijnen's 602 entries (a
// waiting subtree's ids in runs: 12,000 of work) on one thread, 1.1 to 1.3 ms, against 0.35 to
// 0.55 on six; AC11's and the furniture model's 3,000 entries (9,000) 0.6 to 0.9 ms against 0.25
// to 0.4 on five. Each thread walks every list whatever its share (lists the helpers wrote, out of
// its processor's cache): on three threads a part of the roof grid took 0.6 to 0.9 ms, on ten
// 0.25 to 0.45.
constexpr std::uint64_t smallest_shared_node_work = 4096;
constexpr std::uint64_t node_work_a_thread = 2048;

// Runs work(part) for the parts 0 .. parts - 1 on this thread and on the threads `share` lends
// (share(claim) runs claim() on them as well as here and returns once every claim has returned),
// each part on the thread that claims it first. A part that ran out of memory is run again here
// afterwards (its failure is then thrown).
template <typename Share, typename F>
void run_parts_side_by_side(unsigned parts, Share&& share, const F& work) {
    std::vector<char> done(parts, 0);
    std::atomic<unsigned> next{0};
    const std::function<void()> claim = [&work, &done, &next, parts] {
        for (unsigned part = next.fetch_add(1); part < parts; part = next.fetch_add(1)) {
            try {
                work(part);
                done[part] = 1;
            } catch (const std::bad_alloc&) {
                // Run again below, on this thread.
            }
        }
    };
    share(claim);
    for (unsigned part = 0; part < parts; ++part)
        if (!done[part]) work(part);
}

// What entering a node costs, counted in nodes: one whose product is set too touches that
// product, mostly not in any processor's cache (the railway's low ids, its products, took a
// thread three times as long as the other ranges with as many nodes).
constexpr std::uint64_t product_node_weight = 5;
// A waiting subtree's run of ids takes its mark slot after slot: this many cost about one node.
constexpr std::uint32_t run_ids_a_node = 8;
constexpr std::uint32_t node_id_buckets = 4096;

// The id ranges of `parts` threads entering the nodes: bounds[k] to bounds[k + 1], from 0 to
// count, cut where each holds about as much work as the others, from the nodes' weights by
// bucket of ids (width ids a bucket). The nodes of a cache's ids sit in the low part of the
// table (its room for fresh ids is mostly unused): equal shares of the table left one or two
// threads with nearly all of them.
std::vector<std::uint32_t> node_id_bounds(const std::vector<std::uint64_t>& in_bucket, unsigned parts,
                                          std::uint32_t count, std::uint32_t width) {
    std::uint64_t total = 0;
    for (const std::uint64_t weight : in_bucket)
        total += weight;
    std::vector<std::uint32_t> bounds{0};
    std::uint64_t seen = 0;
    for (std::uint32_t b = 0; b < node_id_buckets && bounds.size() < parts; ++b) {
        seen += in_bucket[b];
        if (seen * parts >= total * bounds.size()) bounds.push_back(std::min(count, (b + 1) * width));
    }
    while (bounds.size() <= parts)
        bounds.push_back(count);
    return bounds;
}

// The pages of the node table's slots that the lists' nodes are entered in, backed before the
// nodes are entered by one thread. The table of a cache's read comes as fresh zero pages, and its
// slots, by id, meet a new page every 512 ids: the roof grid's 15,005 nodes and subtree runs,
// spread over its 201,605 ids, wrote every one of its 394 pages, each a fault of its own (some
// 2.2 microseconds each on this kind of virtual machine, against 1.2 for a page backed by
// populate_pages). Only the pages a node is entered in: the others stay as they are.
void back_node_table_pages(const std::vector<Deferred_Tree_Nodes*>& lists) noexcept {
    if (current_node_table == nullptr) return;
    const std::uint32_t count = current_node_table->count();
    constexpr std::size_t page = 4096;
    constexpr std::size_t slots_a_page = page / sizeof(Ifc_Tree_Node*);
    // A small table lies in the heap, its pages mostly touched already.
    if (std::size_t{count} * sizeof(Ifc_Tree_Node*) < detail::dptr_mapped_bytes) return;
    auto* const slots = reinterpret_cast<unsigned char*>(current_node_table->items());
    // Page k holds the slots from k * slots_a_page on, counted from the page the table starts in.
    const std::size_t skew = (reinterpret_cast<std::uintptr_t>(slots) % page) / sizeof(Ifc_Tree_Node*);
    const std::size_t pages = (skew + count + slots_a_page - 1) / slots_a_page;
    std::vector<bool> entered;
    try {
        entered.assign(pages, false);
    } catch (const std::bad_alloc&) {
        return; // the slots are backed as they are written
    }
    std::size_t marked = 0;
    for (const Deferred_Tree_Nodes* list : lists)
        for (const Deferred_Tree_Nodes::Node& node : list->nodes) {
            if (node.step_id >= count) continue;
            const std::size_t last =
                std::min<std::uint64_t>(std::uint64_t{node.step_id} + node.id_count(), count) - 1;
            for (std::size_t k = (skew + node.step_id) / slots_a_page; k <= (skew + last) / slots_a_page; ++k)
                if (!entered[k]) {
                    entered[k] = true;
                    ++marked;
                }
        }
    if (marked == 0) return;
    unsigned char* const first_page = slots - skew * sizeof(Ifc_Tree_Node*);
    // Runs of pages a call, of at most 64 pages: the call holds the process's memory map.
    constexpr std::size_t most_pages_a_call = 64;
    for (std::size_t k = 0; k < pages;) {
        if (!entered[k]) {
            ++k;
            continue;
        }
        std::size_t end = k + 1;
        while (end < pages && entered[end] && end - k < most_pages_a_call)
            ++end;
        // The table's first and last page are partly outside it: only its own bytes are named,
        // populate_pages backs the whole pages inside them and the table's ends fault as before.
        unsigned char* const from = std::max(first_page + k * page, slots);
        unsigned char* const to =
            std::min(first_page + end * page, slots + std::size_t{count} * sizeof(Ifc_Tree_Node*));
        if (to > from) populate_pages(from, static_cast<std::size_t>(to - from));
        k = end;
    }
}

// Enters the nodes of the lists on `threads` threads, each the ids of one range of the node
// table, as one thread entering them all in order would (the last node of an id wins), and
// empties the lists. First each list is put in order (when it is not) and weighed by id; the ids
// beyond the table (which entering may grow) go last, here.
template <typename Share>
void enter_nodes_side_by_side(const std::vector<Deferred_Tree_Nodes*>& lists, unsigned threads,
                              Share&& share) {
    const std::uint32_t count = current_node_table != nullptr ? current_node_table->count() : 0;
    if (threads < 2 || count < threads) {
        order_deferred_tree_nodes(lists);
        back_node_table_pages(lists);
        enter_deferred_tree_nodes(lists, 0, UINT32_MAX);
    } else {
        const std::uint32_t width = (count + node_id_buckets - 1) / node_id_buckets;
        // One table of weights for all the lists: only their sums by bucket cut the ranges, and a
        // table of 32 KiB for each list (eleven on the roof grid, fresh heap) took 0.3 ms of first
        // touches on this thread before any node was entered.
        std::vector<std::uint64_t> weights(node_id_buckets, 0);
        std::uint64_t work = 0;
        bool beyond = false;
        // Weighed here: with a waiting subtree's ids in runs the lists are short (the railway's
        // 38,561 entries), and a thread a list cost more to start and end than the walk.
        for (Deferred_Tree_Nodes* list : lists) {
            order_deferred_tree_nodes({list});
            for (const Deferred_Tree_Nodes::Node& node : list->nodes) {
                const std::uint64_t weight =
                    node.for_product() ? product_node_weight : 1 + (node.id_count() - 1) / run_ids_a_node;
                work += weight;
                if (node.step_id < count) weights[node.step_id / width] += weight;
                if (std::uint64_t{node.step_id} + node.id_count() > count) beyond = true;
            }
        }
        // A thread for every so much work, on the helpers done with their records and this thread.
        threads = std::min<unsigned>(threads, static_cast<unsigned>(work / node_work_a_thread) + 1);
        if (work < smallest_shared_node_work || threads < 2) {
            enter_deferred_tree_nodes(lists, 0, UINT32_MAX);
        } else {
            const std::vector<std::uint32_t> bounds = node_id_bounds(weights, threads, count, width);
            run_parts_side_by_side(threads, share, [&lists, &bounds](unsigned part) {
                enter_deferred_tree_nodes(lists, bounds[part], bounds[part + 1]);
            });
            if (beyond) enter_deferred_tree_nodes(lists, count, UINT32_MAX);
        }
    }
    for (Deferred_Tree_Nodes* list : lists)
        list->nodes.clear();
}

// One entity item of a run: its type code, and its record's bytes.
struct Run_Item {
    int type_code;
    const std::uint8_t* data;
    std::uint32_t size;
};

// The item at `at` of a run made already: a tag byte, a 32-bit code, a block.
Run_Item run_item(const std::uint8_t*& at) {
    Run_Item item{static_cast<int>(cache_le32(at + 1) & 0xFFFF), at + 9, cache_le32(at + 5)};
    at += 9 + item.size;
    return item;
}

// The same for a run not made yet, whose items an index may have given wrong: an item that is
// no entity item or does not end inside the run throws.
Run_Item checked_run_item(const std::uint8_t*& at, const std::uint8_t* end, const std::uint8_t* base) {
    if (end - at < 9 || *at != 5 || cache_le32(at + 5) > static_cast<std::size_t>(end - at - 9))
        throw cache_detail::Cache_Error(cache_failure_at(cache_items_off_index, at - base));
    return run_item(at);
}

// The bytes a walk over a run's items reads next, asked for ahead of it: the next item's header
// and the bytes 4 KiB on, so that they are in the processor's cache when the walk comes to them
// (only a hint: nothing is read, nothing past the run's end asked for).
void prefetch_ahead(const std::uint8_t* at, const std::uint8_t* end) {
    constexpr std::ptrdiff_t stream_ahead = 4096;
    if (at < end) __builtin_prefetch(at);
    if (end - at > stream_ahead) __builtin_prefetch(at + stream_ahead);
}

// Whether the record starts with the block of its id (a 32-bit size of at least 4, then the id),
// and that id (0 when there is none).
bool has_record_id(const Run_Item& item) {
    return item.size >= 8 && cache_le32(item.data) >= 4 && cache_le32(item.data) <= item.size - 4;
}
std::uint32_t record_id(const Run_Item& item) {
    return has_record_id(item) ? cache_le32(item.data + 4) : 0;
}

// Whether the class's cache reader is the one Base declares (the nearest declaration of
// read_cache above the class is Base's, so the class reads nothing of its own).
template <typename Class, typename Base>
constexpr bool reads_as = std::is_same_v<decltype(&Class::read_cache), void (Base::*)(KvBuff&, KvBuff&)>;

// The exact classes of elements that read only what every element reads.
template <typename... Elements> std::array<std::type_index, sizeof...(Elements)> element_classes() {
    static_assert((reads_as<Elements, Ifc_Element> && ...));
    return {std::type_index(typeid(Elements))...};
}

// The table of record numbers by id, zeroed. With helpers it takes pages of its own when large
// (as the model's tables, detail::dptr_storage_zeroed), each first touched by the thread that
// numbers a record in it: from the heap, which after a load serves blocks that large from its free
// memory, calloc cleared the whole table on the reading thread before any entity was made (2.2 ms
// for the roof grid's 560,000 slots, every page a first touch). Read on one thread, the heap's is
// taken as before: there its memory is mostly touched already, and fresh pages faulted one by one
// cost more than the clearing (SampleHouse4). Its size and kind sit in front of it, for
// free_record_numbers.
struct Record_Numbers_Header {
    std::size_t bytes;
    std::size_t own_pages;
};
constexpr std::size_t record_numbers_header = sizeof(Record_Numbers_Header);
static_assert(record_numbers_header % alignof(std::uint32_t) == 0);

std::uint32_t* new_record_numbers(std::uint32_t ids, bool own_pages) {
    const Record_Numbers_Header header{record_numbers_header + std::size_t{ids} * sizeof(std::uint32_t),
                                       own_pages ? 1u : 0u};
    auto* block = static_cast<unsigned char*>(own_pages ? detail::dptr_storage_zeroed(header.bytes)
                                                        : std::calloc(1, header.bytes));
    if (block == nullptr) throw std::bad_alloc();
    std::memcpy(block, &header, sizeof header);
    return reinterpret_cast<std::uint32_t*>(block + record_numbers_header);
}

void free_record_numbers(void* numbers) noexcept {
    if (numbers == nullptr) return;
    unsigned char* const block = static_cast<unsigned char*>(numbers) - record_numbers_header;
    Record_Numbers_Header header{};
    std::memcpy(&header, block, sizeof header);
    if (header.own_pages != 0)
        detail::dptr_storage_free(block, header.bytes);
    else
        std::free(block);
}

} // namespace

void set_most_cache_read_helpers(unsigned count) noexcept {
    most_workers.store(count, std::memory_order_relaxed);
}

unsigned most_cache_read_helpers() noexcept {
    return most_workers.load(std::memory_order_relaxed);
}

void set_cache_read_helpers_beyond_processors(bool beyond) noexcept {
    workers_beyond_processors.store(beyond, std::memory_order_relaxed);
}

bool cache_read_helpers_beyond_processors() noexcept {
    return workers_beyond_processors.load(std::memory_order_relaxed);
}

void fail_cache_read_helper_starts_after(unsigned started) noexcept {
    helper_starts_before_failure.store(started, std::memory_order_relaxed);
}

void finish_cache_reads_once_helpers_left(bool wait) noexcept {
    finish_waits_for_helpers_leaving.store(wait, std::memory_order_relaxed);
}

std::size_t cache_read_helpers_left_before_the_end() noexcept {
    return helpers_left_before_the_end.load(std::memory_order_relaxed);
}

void set_cache_properties_wait(bool wait) noexcept {
    properties_wait.store(wait, std::memory_order_relaxed);
}

bool cache_properties_wait() noexcept {
    return properties_wait.load(std::memory_order_relaxed);
}

unsigned cache_read_helpers_for(std::size_t cache_bytes, unsigned processors) {
    if (processors == 0) return 0;
    return helpers_for_cache(cache_bytes,
                             std::min(most_workers.load(std::memory_order_relaxed), processors - 1));
}

std::size_t cache_block_fillers_for(unsigned processors) {
    return processors >= least_processors_for_fillers ? filling_threads : 0;
}

bool reads_cache_alone(const Ifc_Node& entity) {
    // Exact classes: a subclass may read more than the class it derives from. The elements read
    // only what every element reads (the product's part, its tag and type, its property tree).
    static const std::array<std::type_index, 56> alone = {typeid(Ifc_Property_Single_Value),
                                                          typeid(Ifc_Property_Enumerated_Value),
                                                          typeid(Ifc_Property_Bounded_Value),
                                                          typeid(Ifc_Property_List_Value),
                                                          typeid(Ifc_Property_Set),
                                                          typeid(Ifc_Quantity_Area),
                                                          typeid(Ifc_Quantity_Count),
                                                          typeid(Ifc_Quantity_Length),
                                                          typeid(Ifc_Quantity_Time),
                                                          typeid(Ifc_Quantity_Volume),
                                                          typeid(Ifc_Quantity_Weight),
                                                          typeid(Ifc_Quantity_Number),
                                                          typeid(Ifc_Geometric_Representation_Item),
                                                          typeid(Ifc_Complex_Property),
                                                          typeid(Ifc_Beam),
                                                          typeid(Ifc_Beam_Standard_Case),
                                                          typeid(Ifc_Bearing),
                                                          typeid(Ifc_Building_Element_Proxy),
                                                          typeid(Ifc_Chimney),
                                                          typeid(Ifc_Column),
                                                          typeid(Ifc_Column_Standard_Case),
                                                          typeid(Ifc_Course),
                                                          typeid(Ifc_Covering),
                                                          typeid(Ifc_Curtain_Wall),
                                                          typeid(Ifc_Earthworks_Element),
                                                          typeid(Ifc_Earthworks_Fill),
                                                          typeid(Ifc_Reinforced_Soil),
                                                          typeid(Ifc_Fill_Element),
                                                          typeid(Ifc_Footing),
                                                          typeid(Ifc_Ground_Reinforcement_Element),
                                                          typeid(Ifc_Member),
                                                          typeid(Ifc_Member_Standard_Case),
                                                          typeid(Ifc_Mooring_Device),
                                                          typeid(Ifc_Navigation_Element),
                                                          typeid(Ifc_Pile),
                                                          typeid(Ifc_Plate),
                                                          typeid(Ifc_Plate_Standard_Case),
                                                          typeid(Ifc_Rail),
                                                          typeid(Ifc_Railing),
                                                          typeid(Ifc_Ramp),
                                                          typeid(Ifc_Ramp_Flight),
                                                          typeid(Ifc_Roof),
                                                          typeid(Ifc_Shading_Device),
                                                          typeid(Ifc_Slab),
                                                          typeid(Ifc_Slab_Elemented_Case),
                                                          typeid(Ifc_Slab_Standard_Case),
                                                          typeid(Ifc_Stair),
                                                          typeid(Ifc_Track_Element),
                                                          typeid(Ifc_Wall),
                                                          typeid(Ifc_Wall_Elemented_Case),
                                                          typeid(Ifc_Wall_Standard_Case),
                                                          typeid(Ifc_Furnishing_Element),
                                                          typeid(Ifc_Furniture),
                                                          typeid(Ifc_System_Furniture_Element),
                                                          typeid(Ifc_Triangulated_Face_Set),
                                                          typeid(Ifc_Cartesian_Point_List_3D)};
    static const std::array<std::type_index, 7> geometry = {
        typeid(Ifc_Representation),   typeid(Ifc_Product_Definition_Shape),
        typeid(Ifc_Mapped_Item),      typeid(Ifc_Cartesian_Transformation_Operator),
        typeid(Ifc_Object_Placement), typeid(Ifc_Local_Placement),
        typeid(Ifc_Linear_Placement)};
    // Openings, spaces, doors, windows, the distribution and other elements: each reads what
    // every element reads and nothing more, checked by its class (element_classes), or its own
    // sizes and types besides (doors and windows), or a space's names.
    static const auto elements = element_classes<
        Ifc_Opening_Element, Ifc_Opening_Standard_Case, Ifc_Voiding_Feature, Ifc_Projection_Element,
        Ifc_Surface_Feature, Ifc_Element_Assembly, Ifc_Discrete_Accessory, Ifc_Fastener, Ifc_Sign,
        Ifc_Impact_Protection_Device, Ifc_Vibration_Isolator, Ifc_Building_Element, Ifc_Civil_Element,
        Ifc_Electrical_Element, Ifc_Equipment_Element, Ifc_Transport_Element, Ifc_Vehicle,
        Ifc_Virtual_Element, Ifc_Geographic_Element, Ifc_Plant, Ifc_Distribution_Element,
        Ifc_Distribution_Flow_Element, Ifc_Distribution_Control_Element_4, Ifc_Actuator, Ifc_Alarm,
        Ifc_Controller, Ifc_Flow_Instrument, Ifc_Protective_Device_Tripping_Unit, Ifc_Sensor,
        Ifc_Unitary_Control_Element, Ifc_Electric_Flow_Storage_Device, Ifc_Energy_Conversion_Device,
        Ifc_Air_To_Air_Heat_Recovery, Ifc_Boiler, Ifc_Burner, Ifc_Chiller, Ifc_Coil, Ifc_Condenser,
        Ifc_Cooled_Beam, Ifc_Cooling_Tower, Ifc_Electric_Generator, Ifc_Electric_Motor, Ifc_Engine,
        Ifc_Evaporative_Cooler, Ifc_Evaporator, Ifc_Heat_Exchanger, Ifc_Humidifier, Ifc_Motor_Connection,
        Ifc_Solar_Device, Ifc_Transformer, Ifc_Tube_Bundle, Ifc_Unitary_Equipment, Ifc_Flow_Controller,
        Ifc_Air_Terminal_Box, Ifc_Damper, Ifc_Distribution_Board, Ifc_Electric_Distribution_Board,
        Ifc_Electric_Time_Control, Ifc_Flow_Meter, Ifc_Protective_Device, Ifc_Switching_Device, Ifc_Valve,
        Ifc_Flow_Fitting, Ifc_Cable_Carrier_Fitting, Ifc_Cable_Fitting, Ifc_Duct_Fitting, Ifc_Junction_Box,
        Ifc_Pipe_Fitting, Ifc_Flow_Moving_Device, Ifc_Compressor, Ifc_Fan, Ifc_Pump, Ifc_Flow_Segment,
        Ifc_Cable_Carrier_Segment, Ifc_Cable_Segment, Ifc_Conveyor_Segment, Ifc_Duct_Segment,
        Ifc_Pipe_Segment, Ifc_Flow_Terminal, Ifc_Air_Terminal, Ifc_Audio_Visual_Appliance,
        Ifc_Communications_Appliance, Ifc_Earthing_Element, Ifc_Electric_Appliance,
        Ifc_Fire_Suppression_Terminal, Ifc_Lamp, Ifc_Light_Fixture, Ifc_Liquid_Terminal, Ifc_Medical_Device,
        Ifc_Mobile_Telecommunications_Appliance, Ifc_Outlet, Ifc_Sanitary_Terminal, Ifc_Signal,
        Ifc_Space_Heater, Ifc_Stack_Terminal, Ifc_Waste_Terminal, Ifc_Flow_Treatment_Device,
        Ifc_Duct_Silencer, Ifc_Electric_Flow_Treatment_Device, Ifc_Filter, Ifc_Interceptor, Ifc_Tank>();
    // Each of these reads its base's part and fields of its own: the sizes and types of doors and
    // windows, a space's names, the root part of quantities and of the doors' and windows' lining
    // and panel properties with their values, a faceted B-rep's stored mesh, a curve's points, a
    // set's items and a connection's elements by id (the pointers stored), an annotation's
    // product part.
    static_assert(reads_as<Ifc_Door_Standard_Case, Ifc_Door> &&
                  reads_as<Ifc_Window_Standard_Case, Ifc_Window> && reads_as<Ifc_Annotation, Ifc_Product> &&
                  reads_as<Ifc_Rel_Connects_Path_Elements, Ifc_Rel_Connects_Elements>);
    static const std::array<std::type_index, 17> own_fields = {typeid(Ifc_Door),
                                                               typeid(Ifc_Door_Standard_Case),
                                                               typeid(Ifc_Window),
                                                               typeid(Ifc_Window_Standard_Case),
                                                               typeid(Ifc_Space),
                                                               typeid(Ifc_Element_Quantity),
                                                               typeid(Ifc_Door_Lining_Properties),
                                                               typeid(Ifc_Door_Panel_Properties),
                                                               typeid(Ifc_Window_Lining_Properties),
                                                               typeid(Ifc_Window_Panel_Properties),
                                                               typeid(Ifc_Faceted_Brep),
                                                               typeid(Ifc_Curve),
                                                               typeid(Ifc_Geometric_Set),
                                                               typeid(Ifc_Annotation),
                                                               typeid(Ifc_Rel_Connects_Elements),
                                                               typeid(Ifc_Rel_Connects_Path_Elements),
                                                               typeid(Ifc_Rel_Connects_Ports)};
    // Looked up by hash: asked for every type code a read meets (the lists searched one after
    // the other, for every code there is, took about a millisecond of the first read).
    static const std::unordered_set<std::type_index> classes = [] {
        std::unordered_set<std::type_index> all(alone.begin(), alone.end());
        all.insert(geometry.begin(), geometry.end());
        all.insert(elements.begin(), elements.end());
        all.insert(own_fields.begin(), own_fields.end());
        return all;
    }();
    return classes.count(std::type_index(typeid(entity))) != 0;
}

bool reads_cache_alone(int type_code) {
    if (type_code < 0 || type_code >= ifc_type_count) return false;
    // By the class each code makes, found when the code is first met: a cache holds a few dozen
    // of the codes, and the whole table made at once (an empty entity of every code) took 0.35 to
    // 0.47 ms of the first read in a fresh process, on the threads making its first runs. 0: not
    // found yet, 1: read alone, 2: not; threads meeting a code together find the same.
    static std::array<std::atomic<std::uint8_t>, ifc_type_count> known{};
    std::atomic<std::uint8_t>& slot = known[static_cast<std::size_t>(type_code)];
    std::uint8_t state = slot.load(std::memory_order_relaxed);
    if (state == 0) {
        const std::unique_ptr<Ifc_Node> entity(new_class_probe(type_code));
        state = entity != nullptr && reads_cache_alone(*entity) ? 1 : 2;
        slot.store(state, std::memory_order_relaxed);
    }
    return state == 1;
}

// The blocks of memory the model objects and faces of a cache take, mapped in one go when the
// helpers start. Every block the read is expected to need is touched on threads of its own, one
// after the other, and kept as each is ready, so the stores mostly find their next block resident.
// A few more are kept untouched at once beneath them (and beneath the blocks kept already), for a
// store that asks before a touched one is ready. Blocks mapped one at a time when the stores ran
// out were mapped under the model objects' lock, and every thread making entities waited for the
// system's mapping (a few milliseconds each under load). Blocks are touched by writing them before
// they are kept, not populated while kept: populating holds the process's mapping lock for a whole
// block, and the readers' heaps, growing meanwhile, queued behind it.
struct Cache_Read_Workers::Block_Filler {
    // Shared with the touching threads, which are let go at the read's end: a touch that waits for
    // the host to back its page (milliseconds) held up the nodes stage, joined there.
    struct Fill {
        unsigned char* start = nullptr;
        std::size_t count = 0;
        std::atomic<std::size_t> next{0};
        std::atomic<bool> stopping{false};
        std::mutex lock;
        bool stopped = false;  // under lock: the blocks touched since are freed, not kept
        unsigned touching = 0; // under lock: the threads in touch
        std::condition_variable idle;

        void touch() noexcept {
            {
                std::lock_guard<std::mutex> hold(lock);
                ++touching;
            }
            touch_blocks();
            {
                std::lock_guard<std::mutex> hold(lock);
                if (--touching == 0) idle.notify_all();
            }
        }
        // Returns once no thread touches a block any more (after stop, none begins another).
        void wait_until_idle() noexcept {
            std::unique_lock<std::mutex> hold(lock);
            idle.wait(hold, [this] { return touching == 0; });
        }

        void touch_blocks() noexcept {
            for (std::size_t b = next.fetch_add(1); b < count; b = next.fetch_add(1)) {
                unsigned char* block = start + b * spare_block_bytes;
                if (!stopping.load(std::memory_order_relaxed)) {
                    auto* bytes = static_cast<volatile unsigned char*>(block);
                    for (std::size_t at = 0; at < spare_block_bytes; at += touch_step_bytes)
                        bytes[at] = 0;
                }
                {
                    // Once the read has given back what no store took, a block kept would stay
                    // kept for nothing (and the kept blocks' count would follow this thread's
                    // timing).
                    std::lock_guard<std::mutex> hold(lock);
                    if (!stopped) {
                        keep_spare_blocks(block, spare_block_bytes);
                        continue;
                    }
                }
                free_large_block(block, spare_block_bytes);
            }
        }
    };
    std::shared_ptr<Fill> fill;

    // Throws std::bad_alloc (nothing is then mapped or kept); without threads the blocks are
    // kept untouched. With touch_all, every block wanted is touched before it is kept, a few more
    // kept untouched beneath them; else the first few are kept untouched at once, for the readers
    // to touch.
    Block_Filler(std::size_t wanted, bool touch_all, std::size_t threads) {
        const std::size_t have = spare_block_count();
        if (wanted <= have) return;
        const std::size_t count = std::min(wanted - have, most_blocks_mapped_ahead);
        // Taken out and kept again above them, the blocks kept already must leave room for these.
        const std::size_t spare = touch_all && have <= most_blocks_mapped_ahead ? blocks_kept_untouched : 0;
        const std::size_t first = touch_all ? 0 : std::min(count, blocks_kept_untouched);
        fill = std::make_shared<Fill>();
        auto* start = static_cast<unsigned char*>(allocate_large_block((count + spare) * spare_block_bytes));
        // The threads below touch every page of theirs, so large pages cost no memory more: a
        // fault each instead of 512, and none of the page tables' locks that the readers' own
        // faults wait for. A large page's first touch is mostly 0.15 to 0.2 ms, but where this
        // kind of virtual machine must have its host back the page anew it took 1 to 6 ms; on the
        // reader that touched it, it held up the stage every thread waits for (AC11's and the roof
        // grid's helpers, four to ten of them each clearing such pages in most opens).
        // The blocks kept untouched beneath the touched ones take large pages too while the system
        // gives them without compacting (the hint a load's probe left): the roof grid's helpers,
        // faulting the faces of small pages together, waited for the page tables' locks in 15 % of
        // the open's samples. Where the system's memory is fragmented, a large page's fault waits
        // for its compaction (tens of milliseconds seen), which a touching thread may wait for but
        // a reader should not.
        // The first blocks, kept untouched at once for the readers where the fillers start with
        // the helpers (fewer idle kept threads than fillers before: AC11's read after its load),
        // stay in small pages whatever the hint says: the free lists the hint is read from do not tell which
        // large pages the host must back anew, and a helper copying its first waiting records into such a
        // block cleared its large page for 5 to 8 ms in 3 to 5 opens of fifteen (AC11's make stage 6 to 11 ms
        // against 1), every other thread waiting for that run. In small pages the helper pays
        // only for the pages it writes.
        const bool allowed = large_pages_allowed();
        advise_large_pages(start + first * spare_block_bytes, (count - first) * spare_block_bytes);
        if (allowed && spare > 0)
            advise_large_pages(start + count * spare_block_bytes, spare * spare_block_bytes);
        keep_spare_blocks_beneath(start + count * spare_block_bytes, spare);
        if (first > 0) keep_spare_blocks(start, first * spare_block_bytes);
        fill->start = start;
        fill->count = count;
        fill->next.store(first);
        std::size_t started = 0;
        try {
            for (; started < std::min(threads, count - first); ++started)
                Pooled_Thread([f = fill] { f->touch(); }).release();
        } catch (const std::system_error&) {
            // The threads that started are enough.
        }
        // Touched here, they would hold up the read; the stores touch them as they fill them.
        if (started == 0) stop();
    }
    ~Block_Filler() { stop(); }
    Block_Filler(const Block_Filler&) = delete;
    Block_Filler& operator=(const Block_Filler&) = delete;

    // The blocks no thread has begun are kept as they are; those being touched are freed once
    // touched.
    void stop() noexcept {
        if (fill == nullptr) return;
        fill->stopping.store(true, std::memory_order_relaxed);
        {
            std::lock_guard<std::mutex> hold(fill->lock);
            fill->stopped = true;
        }
        const std::size_t rest = std::min(fill->next.exchange(fill->count), fill->count);
        if (rest < fill->count)
            keep_spare_blocks(fill->start + rest * spare_block_bytes,
                              (fill->count - rest) * spare_block_bytes);
        fill.reset();
    }

    // Keeps `count` blocks from `start` on so that the stores take them last: beneath the blocks
    // kept already (touched by the load or a read before), which are kept again above them in
    // their order, and beneath those the threads above keep.
    static void keep_spare_blocks_beneath(unsigned char* start, std::size_t count) noexcept {
        if (count == 0) return;
        std::vector<void*> above;
        try {
            above.reserve(spare_block_count());
        } catch (const std::bad_alloc&) {
            keep_spare_blocks(start, count * spare_block_bytes);
            return;
        }
        while (above.size() < above.capacity())
            if (void* block = take_spare_block())
                above.push_back(block);
            else
                break;
        keep_spare_blocks(start, count * spare_block_bytes);
        for (std::size_t i = above.size(); i-- > 0;)
            keep_spare_blocks(above[i], spare_block_bytes);
    }
};

Cache_Read_Workers::Cache_Read_Workers(const std::uint8_t* data, std::size_t size) : base_(data) {
    if (size < smallest_shared_cache) return;
    const unsigned most = most_workers.load(std::memory_order_relaxed);
    const unsigned cores = usable_processor_count();
    if (most == 0) return;
    const unsigned count = workers_beyond_processors.load(std::memory_order_relaxed)
                               ? most
                               : cache_read_helpers_for(size, cores);
    fillers_ = cache_block_fillers_for(cores);
    if (count == 0) {
        size_ = size;
        side_by_side_ = true;
        alone_ = true;
        return;
    }
    // Where kept threads are idle (a load's), every block is touched from here on, while the
    // helpers start and the tables are prepared. Otherwise (a fresh process) from begin, once the
    // helpers are started, the first few left to the readers: two threads started beside the
    // helpers' starts made fresh processes' opens slower (the roof grid's 1.17 times at the median
    // of 12 pairs, its walk 2.65 against 1.2 ms).
    if (pooled_threads_idle() >= filling_threads) start_block_filler(size, true);
    // Each helper takes it at its start.
    heap_room_ =
        std::min(most_heap_room, size / (count + 1) * heap_room_per_share_num / heap_room_per_share_den);
    try {
        worker_states_.reserve(count);
        helpers_.reserve(count);
        for (unsigned i = 0; i < count; ++i) {
            worker_states_.push_back(std::make_unique<Thread_State>());
            if (i >= helper_starts_before_failure.load(std::memory_order_relaxed))
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                        "a cache read helper");
            helpers_.emplace_back([this, state = worker_states_.back().get()] { work(*state); });
            ++helpers_reading_;
            {
                std::lock_guard<std::mutex> hold(lock_);
                ++helpers_taking_jobs_;
            }
        }
    } catch (...) {
        // The helpers that started wait for their records: they are let go and joined, as the
        // destructor does (a joinable thread left in helpers_ would end the program).
        {
            std::lock_guard<std::mutex> hold(lock_);
            cancelled_ = true;
        }
        stop();
        throw;
    }
    size_ = size;
    side_by_side_ = !helpers_.empty();
}

void Cache_Read_Workers::start_block_filler(std::size_t size, bool touch_all) noexcept {
    // The model objects and faces take a block of memory for every 2 to 3.3 megabytes of a cache
    // with its property sets, values and their nodes left waiting (the roof grid of
    // bench/make_roof.py 14 blocks for 30.5 MB, the railway sample 19 for 62, the generated
    // furniture 15 for 40), about twice as many when those are made too; first touched on
    // threads of their own, the page faults are not paid by the readers. A block for every two
    // megabytes: when the blocks ran out, the readers' faults in fresh small pages queued for
    // the page tables' locks (the roof's records stage 9.5 against 6.4 ms); what no store took
    // is given back at the helpers' stop, whole large pages. The waiting records' copies take
    // their room from these blocks too (Waiting_Properties::room_for; the roof grid's 8 MB of
    // property records and subtrees, a fifth to a third of a cache): a third more blocks then.
    const std::size_t blocks = size / spare_block_bytes;
    try {
        filler_ = std::make_unique<Block_Filler>(cache_properties_wait() ? blocks * 4 / 3 : blocks * 2,
                                                 touch_all, fillers_);
    } catch (const std::exception&) {
        // The readers map and touch their memory themselves.
    }
}

void Cache_Read_Workers::begin() {
    if (!side_by_side_ || size_ == 0) return;
    const std::size_t size = std::exchange(size_, 0);
    if (alone_) {
        // One thread: the string pool is not shared, no block is touched ahead, and the meshes are
        // read with their records.
        taking_ = true;
        set_deferred_tree_nodes(&reader_state_.nodes);
        reader_objects_.emplace();
        reader_faces_.emplace();
        take_faces_in_large_pages();
        return;
    }
    try {
        if (current_strings_pool != nullptr) current_strings_pool->begin_shared();
        shared_pool_ = current_strings_pool;
    } catch (const std::bad_alloc&) {
        stop();
        return;
    }
    OpenGL::face_pool().set_block_store(take_spare_block, keep_spare_blocks);
    if (!filler_) start_block_filler(size, false);
    if (filler_) {
        // The faces come from the filler's blocks too, not from chunks a build left untouched.
        OpenGL::face_pool().set_aside_ready_chunks();
        faces_aside_ = true;
    }
    taking_ = true;
    set_mesh_record_sink(this);
    set_deferred_tree_nodes(&reader_state_.nodes);
    reader_texts_.emplace();
    reader_objects_.emplace();
    reader_faces_.emplace();
}

// The lone reader's first block of faces, made and touched on a pooled thread while the tables
// are prepared and the entities made. The reader takes it only when the touch is done, or done
// after a short wait: a large page's first touch is mostly 0.15 to 0.2 ms, but where the system
// must back the page anew (this kind of virtual machine hands freed large pages back to its host)
// it took 4 to 6 ms, in two of six opens of SampleHouse4 under load, all of it on the opening
// thread that waited for its first faces. A block not touched in time is left to its thread,
// which frees it.
struct Touched_Face_Block {
    enum State : int { touching, touched, given_up, taken };
    void* block = nullptr; // written before state becomes touched
    std::atomic<int> state{touching};
};

namespace {

// A fresh block for the face pool, asked for in large pages and given its first touch here (one
// fault instead of 512 where the system has a large page at hand; take_large_pages turns the hint
// off when the touch waited for memory to be compacted); null when the system gives no memory.
void* take_large_page_face_block() noexcept {
    try {
        void* block = allocate_large_block(OpenGL::Face_Pool::block_bytes);
        take_large_pages(block, OpenGL::Face_Pool::block_bytes);
        return block;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The block touched beside the read, until the face pool first asks for one (one lone read at a
// time: the face pool's block store is the process's).
std::atomic<Touched_Face_Block*> first_touched_face_block{nullptr};

// How long the pool's first ask waits for the block's touch: a fresh process starts the thread
// anew and its touch may end a little after the entities are made (given up at once, six of ten
// fresh opens of SampleHouse4 made their own block); a touch that waits for the system to back
// the page takes milliseconds, and a block made here then is a page of its own.
constexpr std::chrono::microseconds first_face_block_wait{400};

// The touched block, once, waited for up to wait; else null: the block is its thread's to free
// when still touching, and the pool's when taken before.
void* take_first_touched_face_block(Touched_Face_Block& first, std::chrono::microseconds wait) noexcept {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (first.state.load() == Touched_Face_Block::touching && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    int seen = Touched_Face_Block::touching;
    if (first.state.compare_exchange_strong(seen, Touched_Face_Block::given_up)) return nullptr;
    seen = Touched_Face_Block::touched;
    return first.state.compare_exchange_strong(seen, Touched_Face_Block::taken) ? first.block : nullptr;
}

// The face pool's store while the lone reader reads: the block touched beside it first, if its
// touch is done in time; else, and after it, fresh blocks in large pages touched here.
void* take_lone_reader_face_block() noexcept {
    if (Touched_Face_Block* first = first_touched_face_block.exchange(nullptr))
        if (void* block = take_first_touched_face_block(*first, first_face_block_wait)) return block;
    return take_large_page_face_block();
}

// A block for the face pool made and touched on a kept thread; null where no thread is to be had
// (the blocks are then touched as the pool asks for them).
std::shared_ptr<Touched_Face_Block> touch_face_block_beside() noexcept {
    try {
        auto first = std::make_shared<Touched_Face_Block>();
        Pooled_Thread([first] {
            void* block = take_large_page_face_block();
            first->block = block;
            int seen = Touched_Face_Block::touching;
            if (!first->state.compare_exchange_strong(seen, Touched_Face_Block::touched))
                free_large_block(block, OpenGL::Face_Pool::block_bytes);
        }).release();
        return first;
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace

// The lone reader's faces come from fresh blocks in large pages, not from the chunks a build left
// ready: those were mostly never touched (a large request's block is cut into chunks at once),
// and SampleHouse4's 20,000 faces took some 200 small pages' first touches there, a third of the
// open's time, at some 3.4 microseconds each on this kind of virtual machine against about 0.1 ms
// for a whole large page. Only while the system gives large pages without compacting memory for
// them (the hint a load's probe or an earlier slow touch left): a compaction costs milliseconds.
// The first block is touched beside the tables and the entities (Touched_Face_Block) where a kept
// thread is idle; otherwise on the reader when the pool first asks, as the blocks after it.
void Cache_Read_Workers::take_faces_in_large_pages() {
    if (!large_pages_allowed()) return;
    // Only on a kept thread (a load's): a thread started for it in a fresh process, its stack
    // and heap mapped beside the reader's first touches, made fresh opens of SampleHouse4 slower
    // (6.7 against 5.2 ms at the medians of 20 pairs). Nor on one processor, where the touch
    // takes the reader's own processor while it waits for the block.
    if (pooled_threads_idle() > 0 && usable_processor_count() >= 2) {
        first_face_block_ = touch_face_block_beside();
        first_touched_face_block.store(first_face_block_.get());
    }
    OpenGL::face_pool().set_block_store(take_lone_reader_face_block, keep_spare_blocks);
    OpenGL::face_pool().set_aside_ready_chunks();
    faces_aside_ = true;
    faces_in_large_pages_ = true;
}

// The first block touched beside the read and never asked for: freed here once touched, else by
// its thread. Only this read's block leaves the store's slot (another lone read may have put its
// own there since).
void Cache_Read_Workers::drop_first_face_block() noexcept {
    if (first_face_block_ == nullptr) return;
    Touched_Face_Block* own = first_face_block_.get();
    first_touched_face_block.compare_exchange_strong(own, nullptr);
    if (void* block = take_first_touched_face_block(*first_face_block_, std::chrono::microseconds{0}))
        free_large_block(block, OpenGL::Face_Pool::block_bytes);
    first_face_block_.reset();
}

Cache_Read_Workers::~Cache_Read_Workers() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        cancelled_ = true;
    }
    stop();
}

void Cache_Read_Workers::stop() {
    stop_reading();
    retire_helpers();
}

void Cache_Read_Workers::stop_reading() {
    reader_texts_.reset();
    reader_objects_.reset();
    reader_faces_.reset();
    if (taking_) {
        set_mesh_record_sink(nullptr);
        set_deferred_tree_nodes(nullptr);
        set_entity_record_window(nullptr);
        set_waiting_subtree_sink(nullptr);
    }
    taking_ = false;
    {
        std::unique_lock<std::mutex> hold(lock_);
        done_ = true;
        ready_.notify_all();
        // Their tree nodes and texts are all made once every helper has left its records.
        runs_done_.wait(hold, [this] { return helpers_reading_ == 0; });
    }
    if (faces_aside_) OpenGL::face_pool().take_back_ready_chunks();
    faces_aside_ = false;
    if (faces_in_large_pages_) OpenGL::face_pool().set_block_store(take_spare_block, keep_spare_blocks);
    faces_in_large_pages_ = false;
    drop_first_face_block();
    if (filler_) {
        const std::shared_ptr<Block_Filler::Fill> fill = filler_->fill;
        filler_.reset();
        // What no store took is memory held for nothing. Unmapped beside, once the filler's
        // threads have ended their touches: an unmapping waits for the touches under way in the
        // same mapping (a page the host backs anew takes milliseconds), here the opening thread
        // waited with it (the generated furniture model: 3 to 6 ms in half its opens, the most
        // of its nodes stage), and on another thread it would hold the process's memory map
        // meanwhile, which the opening thread's mappings and many of its page faults wait for.
        std::function<void()> before;
        if (fill != nullptr) before = [fill] { fill->wait_until_idle(); };
        trim_spare_blocks_beside(4 + model_object_block_count() / 2, std::move(before));
    }
    if (shared_pool_ != nullptr) shared_pool_->end_shared();
    shared_pool_ = nullptr;
}

void Cache_Read_Workers::release_helpers() {
    side_by_side_ = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        retired_ = true;
    }
    parts_ready_.notify_all();
}

void Cache_Read_Workers::retire_helpers() {
    release_helpers();
    for (std::thread& t : helpers_)
        t.join();
    helpers_.clear();
}

void Cache_Read_Workers::share_with_helpers(const std::function<void()>& claim) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        parts_claim_ = &claim;
        ++parts_round_;
    }
    parts_ready_.notify_all();
    // The claim lives on this thread's stack: every helper that took it has left it before this
    // returns, also when it throws here.
    struct Wait_For_Helpers {
        Cache_Read_Workers& workers;
        ~Wait_For_Helpers() {
            std::unique_lock<std::mutex> hold(workers.lock_);
            workers.parts_left_.wait(hold, [this] { return workers.helpers_in_parts_ == 0; });
            workers.parts_claim_ = nullptr;
        }
    } wait{*this};
    claim();
}

void Cache_Read_Workers::take_parts() {
    unsigned seen = 0;
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        parts_ready_.wait(
            hold, [this, seen] { return retired_ || (parts_claim_ != nullptr && parts_round_ != seen); });
        if (retired_) return;
        seen = parts_round_;
        const std::function<void()>* const claim = parts_claim_;
        ++helpers_in_parts_;
        hold.unlock();
        (*claim)();
        hold.lock();
        if (--helpers_in_parts_ == 0) parts_left_.notify_all();
    }
}

std::string Cache_Read_Workers::make_entities(std::vector<Cache_Entity_Run> runs, Ifc_Entity_Table& table) {
    if (!side_by_side_ || runs.empty()) return {};
    ids_ = table.count();
    record_of_id_ = {new_record_numbers(ids_, !alone_), &free_record_numbers};
    made_.resize(runs.size());
    table_ = &table;
    // A table that holds waiting records already (a second read into one model) makes this
    // read's at once.
    if (cache_properties_wait() && !table.waiting) {
        table.waiting =
            std::make_unique<Waiting_Properties>(table, runs.size(), current_strings_pool, cache_sub_version);
        waiting_ = table.waiting.get();
        waiting_->watch_records(record_of_id_.get(), ids_);
        // Seen by the helpers once they take their first run (under lock_).
        reader_state_.subtrees.taking = true;
        reader_runs_state_.subtrees.taking = true;
        reader_state_.subtrees.room = waiting_;
        reader_runs_state_.subtrees.room = waiting_;
        for (const auto& state : worker_states_) {
            state->subtrees.taking = true;
            state->subtrees.room = waiting_;
        }
        set_waiting_subtree_sink(&reader_state_.subtrees);
    }
    reader_state_.window = Entity_Record_Window{record_of_id_.get(), ids_, 0};
    reader_runs_state_.window = Entity_Record_Window{record_of_id_.get(), ids_, 0};
    for (const auto& state : worker_states_)
        state->window = Entity_Record_Window{record_of_id_.get(), ids_, 0};
    {
        std::lock_guard<std::mutex> hold(lock_);
        runs_ = std::move(runs);
        phase_ = Phase::making;
        next_run_ = 0;
        runs_finished_ = 0;
    }
    ready_.notify_all();
    // The reading thread makes runs too, then waits for the last.
    std::unique_lock<std::mutex> hold(lock_);
    Phase phase = Phase::making;
    std::size_t index = 0;
    Run_Scratch made_scratch;
    while (take_run(hold, phase, index) && phase == Phase::making) {
        hold.unlock();
        std::string failure;
        try {
            make_run(index, made_scratch);
        } catch (const std::exception& e) {
            failure = cache_failure_of(e).to_utf8();
        }
        hold.lock();
        if (!failure.empty() && failure_.empty()) failure_ = failure;
        ++runs_finished_;
    }
    runs_done_.wait(hold, [this] { return runs_finished_ == runs_.size(); });
    if (!failure_.empty()) return failure_;
    // Every entity is made: the helpers read theirs, the reading thread its own as it meets them.
    phase_ = Phase::reading;
    next_run_ = 0;
    runs_finished_ = 0;
    hold.unlock();
    ready_.notify_all();
    set_entity_record_window(&reader_state_.window);
    return {};
}

void Cache_Read_Workers::make_run(std::size_t index, Run_Scratch& scratch) {
    const Cache_Entity_Run& run = runs_[index];
    Made_Run& made = made_[index];
    const std::uint8_t* at = run.begin;
    Waiting_Properties::Entity_Run* const waiting = waiting_ != nullptr ? &waiting_->run(index) : nullptr;
    // The waiting records are gathered in the thread's lists, room for a whole run taken once, and
    // the run keeps a list of their exact count: grown record by record in each run, the lists'
    // moves into fresh memory were a fifth of the runs' making on the roof grid.
    std::vector<Waiting_Properties::Entity_Record>& waiting_records = scratch.waiting_records;
    std::vector<const std::uint8_t*>& waiting_data = scratch.waiting_data;
    waiting_records.clear();
    waiting_data.clear();
    if (waiting != nullptr && waiting_data.capacity() < run.items) {
        waiting_records.reserve(run.items);
        waiting_data.reserve(run.items);
    }
    const auto refuse = [this](const Run_Item& item, std::uint32_t id) {
        const Reason_Text& what = !has_record_id(item)    ? cache_record_without_id
                                  : id == 0 || id >= ids_ ? cache_id_outside_tables
                                                          : cache_two_entities_of_one_id;
        throw cache_detail::Cache_Error(cache_failure_at(what, item.data - 9 - base_));
    };
    for (std::uint32_t i = 0; i < run.items; ++i) {
        const std::uint32_t record = run.first_record + i;
        const Run_Item item = checked_run_item(at, run.end, base_);
        prefetch_ahead(at, run.end);
        if (waiting != nullptr && waits_in_cache(item.type_code)) {
            // The slot keeps the record's mark; its bytes are copied below.
            const std::uint32_t id = record_id(item);
            Ifc_Node* const mark = Waiting_Properties::entity_mark(index, waiting_records.size());
            if (id == 0 || id >= ids_ || !table_->put_made_once(static_cast<std::int32_t>(id), mark))
                refuse(item, id);
            record_of_id_[id] = record;
            waiting_records.push_back({0, item.size, record, item.type_code});
            waiting_data.push_back(item.data);
            continue;
        }
        std::unique_ptr<Ifc_Node> entity(new_empty_entity(item.type_code));
        if (!entity) continue;
        const std::uint32_t id = record_id(item);
        if (id == 0 || id >= ids_ || !table_->put_made_once(static_cast<std::int32_t>(id), entity.get()))
            refuse(item, id);
        entity->id = static_cast<std::int32_t>(id);
        Ifc_Node* made_entity = entity.release();
        record_of_id_[id] = record;
        if (made_entity->is_product()) made.products.push_back(static_cast<Ifc_Product*>(made_entity));
        if (!reads_cache_alone(item.type_code))
            made.own.push_back({made_entity, item.data, item.size, record});
    }
    if (at != run.end) throw cache_detail::Cache_Error(cache_failure_at(cache_items_off_index, at - base_));
    if (waiting == nullptr || waiting_records.empty()) return;
    waiting->records.assign(waiting_records.begin(), waiting_records.end());
    // The waiting records' copies: the container's mapping is not kept past the read (a file cut
    // short meanwhile would make a later touch of it a crash).
    std::size_t bytes = 0;
    for (const Waiting_Properties::Entity_Record& record : waiting->records)
        bytes += record.size;
    waiting->bytes = waiting_->room_for(bytes);
    std::size_t offset = 0;
    for (std::size_t k = 0; k < waiting->records.size(); ++k) {
        Waiting_Properties::Entity_Record& record = waiting->records[k];
        std::memcpy(waiting->bytes + offset, waiting_data[k], record.size);
        record.offset = static_cast<std::uint32_t>(offset);
        offset += record.size;
    }
}

void Cache_Read_Workers::read_run(std::size_t index, KvBuff& scratch, Thread_State& state) {
    const Cache_Entity_Run& run = runs_[index];
    const std::uint8_t* at = run.begin;
    for (std::uint32_t i = 0; i < run.items; ++i) {
        const std::uint32_t record = run.first_record + i;
        const Run_Item item = run_item(at);
        prefetch_ahead(at, run.end);
        if (!reads_cache_alone(item.type_code)) continue;
        if (waiting_ != nullptr && waits_in_cache(item.type_code)) continue;
        Ifc_Node* entity = table_->at(static_cast<std::int32_t>(record_id(item)));
        state.nodes.sequence = record;
        state.window.last_record = record;
        read_job(Job{entity, nullptr, item.data, item.size, record, nullptr}, scratch, &state);
    }
}

void Cache_Read_Workers::begin_record(std::uint32_t record) {
    reader_state_.nodes.sequence = record;
    reader_state_.window.last_record = record - 1;
}

void Cache_Read_Workers::take(OpenGL::Solid& mesh, const KvBuff& record,
                              Ifc_Geometric_Representation_Item* packs) {
    add(Job{nullptr, &mesh, record.position(), record.remaining(), 0, packs});
}

void Cache_Read_Workers::add(const Job& job) {
    if (!side_by_side_) {
        // Without workers, or after finish: read here, failures thrown to the caller.
        KvBuff scratch;
        read_job(job, scratch, nullptr);
        return;
    }
    batch_.push_back(job);
    batch_bytes_ += job.size;
    if (batch_bytes_ >= batch_bytes || batch_.size() >= batch_records) hand_over();
}

void Cache_Read_Workers::hand_over() {
    if (batch_.empty()) return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        queue_.push_back(std::move(batch_));
    }
    ready_.notify_one();
    batch_.clear();
    batch_.reserve(batch_records);
    batch_bytes_ = 0;
}

void Cache_Read_Workers::read_job(const Job& job, KvBuff& scratch, Thread_State* state) {
    KvBuff record;
    record.attach(job.data, job.size);
    if (job.entity == nullptr) {
        read_solid_record(record, *job.mesh, job.packs);
        return;
    }
    if (state != nullptr) {
        state->nodes.sequence = job.record;
        state->window.last_record = job.record;
    }
    job.entity->read_cache(record, scratch);
}

// Under the lock: the next run of the phase to make or read, or false when there is none left
// (phase then tells which phase it was).
bool Cache_Read_Workers::take_run(std::unique_lock<std::mutex>&, Phase& phase, std::size_t& index) {
    phase = phase_;
    if (phase_ == Phase::jobs || next_run_ >= runs_.size()) return false;
    index = next_run_++;
    return true;
}

void Cache_Read_Workers::note_failure(const std::string& failure) {
    std::lock_guard<std::mutex> hold(lock_);
    if (failure_.empty()) failure_ = failure;
}

void Cache_Read_Workers::work(Thread_State& state) {
    reserve_thread_heap(heap_room_);
    read_records(state);
    {
        std::lock_guard<std::mutex> hold(lock_);
        --helpers_reading_;
    }
    runs_done_.notify_all();
    take_parts();
}

void Cache_Read_Workers::read_records(Thread_State& state) {
    const KV::Strings_Pool::Recent_Texts_Scope recent;
    const Model_Object_Thread_Cache objects;
    const OpenGL::Face_Cache_Scope faces;
    // The thread is kept for other jobs when this one returns: what it set for the read is put
    // back on every way out.
    struct Read_Settings {
        Read_Settings(Thread_State& state, Named_Packed_Faces* named) {
            set_deferred_tree_nodes(&state.nodes);
            set_entity_record_window(&state.window);
            set_waiting_subtree_sink(&state.subtrees);
            set_named_packed_faces(named);
        }
        ~Read_Settings() {
            set_named_packed_faces(nullptr);
            set_deferred_tree_nodes(nullptr);
            set_entity_record_window(nullptr);
            set_waiting_subtree_sink(nullptr);
        }
        Read_Settings(const Read_Settings&) = delete;
        Read_Settings& operator=(const Read_Settings&) = delete;
    } settings(state, named_faces_);
    KvBuff scratch;
    Run_Scratch made_scratch;
    for (;;) {
        std::vector<Job> jobs;
        Phase phase = Phase::jobs;
        std::size_t index = 0;
        bool have_run = false;
        {
            std::unique_lock<std::mutex> hold(lock_);
            // Once the reading thread hands no more meshes over (jobs_over_) a helper leaves as
            // soon as no run and no mesh is left: the reading thread, waiting for the last runs
            // meanwhile, need not wait for an idle helper to be run again at its end.
            ready_.wait(hold, [this] {
                return !queue_.empty() || done_ || jobs_over_ ||
                       (phase_ != Phase::jobs && next_run_ < runs_.size());
            });
            if (cancelled_) return;
            have_run = take_run(hold, phase, index);
            if (!have_run) {
                if (queue_.empty()) {
                    --helpers_taking_jobs_;
                    if (!done_) helpers_left_before_the_end.fetch_add(1, std::memory_order_relaxed);
                    runs_done_.notify_all();
                    return;
                }
                jobs = std::move(queue_.front());
                queue_.pop_front();
            }
            if (!failure_.empty()) {
                // After a failure nothing more is read; a run taken counts as finished.
                if (have_run) {
                    ++runs_finished_;
                    runs_done_.notify_all();
                }
                continue;
            }
        }
        if (have_run) {
            std::string failure;
            try {
                if (phase == Phase::making)
                    make_run(index, made_scratch);
                else
                    read_run(index, scratch, state);
            } catch (const std::exception& e) {
                failure =
                    (phase == Phase::making ? cache_failure_of(e)
                                            : shown_text(cache_record_in_run_failed,
                                                         {runs_[index].begin - base_, cache_failure_of(e)}))
                        .to_utf8();
            }
            {
                std::lock_guard<std::mutex> hold(lock_);
                if (!failure.empty() && failure_.empty()) failure_ = failure;
                ++runs_finished_;
            }
            runs_done_.notify_all();
            continue;
        }
        for (const Job& job : jobs) {
            try {
                read_job(job, scratch, &state);
            } catch (const std::exception& e) {
                note_failure(shown_text(job.mesh != nullptr ? cache_mesh_failed : cache_record_failed,
                                        {job.data - base_, cache_failure_of(e)})
                                 .to_utf8());
                break;
            }
        }
    }
}

void Cache_Read_Workers::read_left_runs(std::unique_lock<std::mutex>& hold) {
    KvBuff scratch;
    Phase phase = Phase::jobs;
    std::size_t index = 0;
    while (failure_.empty() && take_run(hold, phase, index)) {
        hold.unlock();
        std::string failure;
        // The nodes of these runs are listed apart from those of the reading thread's own
        // records, which come before them in the cache: each list stays in the cache's order,
        // and entering them needs no sort (2 to 3 ms of one thread for the railway's 260,000).
        set_deferred_tree_nodes(&reader_runs_state_.nodes);
        set_entity_record_window(&reader_runs_state_.window);
        set_waiting_subtree_sink(&reader_runs_state_.subtrees);
        try {
            read_run(index, scratch, reader_runs_state_);
        } catch (const std::exception& e) {
            failure =
                shown_text(cache_record_in_run_failed, {runs_[index].begin - base_, cache_failure_of(e)})
                    .to_utf8();
        }
        set_waiting_subtree_sink(waiting_ != nullptr ? &reader_state_.subtrees : nullptr);
        set_deferred_tree_nodes(&reader_state_.nodes);
        set_entity_record_window(&reader_state_.window);
        hold.lock();
        if (!failure.empty() && failure_.empty()) failure_ = failure;
        ++runs_finished_;
    }
}

void Cache_Read_Workers::read_runs_here() {
    if (!side_by_side_ || phase_ != Phase::reading) return;
    // Their meshes are read here too: handed to the helpers, they would wait behind the runs.
    set_mesh_record_sink(nullptr);
    {
        std::unique_lock<std::mutex> hold(lock_);
        read_left_runs(hold);
    }
    runs_done_.notify_all();
    if (!alone_) set_mesh_record_sink(this);
}

std::string Cache_Read_Workers::finish() {
    if (!side_by_side_) return {};
    hand_over();
    // The records this thread reads from here on read their meshes themselves.
    set_mesh_record_sink(nullptr);
    {
        std::lock_guard<std::mutex> hold(lock_);
        jobs_over_ = true;
    }
    ready_.notify_all();
    {
        // What is left of the runs is read here too; then the last of them is waited for.
        std::unique_lock<std::mutex> hold(lock_);
        read_left_runs(hold);
        if (phase_ == Phase::reading) {
            // Runs not taken once a failure is known count as finished.
            runs_finished_ += runs_.size() - next_run_;
            next_run_ = runs_.size();
            runs_done_.wait(hold, [this] { return runs_finished_ == runs_.size(); });
            if (finish_waits_for_helpers_leaving.load(std::memory_order_relaxed))
                runs_done_.wait_for(hold, std::chrono::seconds(5),
                                    [this] { return helpers_taking_jobs_ == 0; });
        }
    }
    stop_reading();
    std::string failure;
    {
        std::lock_guard<std::mutex> hold(lock_);
        failure = std::move(failure_);
    }
    if (!failure.empty()) {
        release_helpers();
        return failure;
    }
    std::vector<Deferred_Tree_Nodes*> lists{&reader_state_.nodes, &reader_runs_state_.nodes};
    for (const auto& state : worker_states_)
        lists.push_back(&state->nodes);
    // The nodes are entered by the helpers, now done with their records, and this thread: threads
    // started for it (21 for the railway) each gave their stack back at their end, a flush of the
    // address caches of every processor running the read.
    enter_nodes_side_by_side(lists, static_cast<unsigned>(worker_states_.size()) + 1,
                             [this](const std::function<void()>& claim) { share_with_helpers(claim); });
    // They end while the rest of the cache is read, and are joined with this object.
    release_helpers();
    if (waiting_ != nullptr) {
        // Only a read whose records all came through leaves anything waiting: the holders of a
        // failed one go with the model.
        waiting_->adopt(reader_state_.subtrees);
        waiting_->adopt(reader_runs_state_.subtrees);
        for (const auto& state : worker_states_)
            waiting_->adopt(state->subtrees);
        waiting_->publish(std::move(record_of_id_), ids_, current_node_table);
    }
    return {};
}
