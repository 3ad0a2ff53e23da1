#include "model/core/model_object_pool.h"

#include "platform/address_sanitizer.h"
#include "platform/large_blocks.h"
#include "platform/worker_threads.h"
#include "step/spare_blocks.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Under the sanitizers every object is a heap block of its own: the address sanitizer then sees an
// overrun past an object, and the thread sanitizer forgets an object's mutexes when it is freed
// (an object carved again where a freed one stood would otherwise inherit the old mutexes' lock
// order, and two models loaded one after the other would be reported as a deadlock).
#if defined(TESSALINE_ADDRESS_SANITIZER) || defined(TESSALINE_THREAD_SANITIZER)
constexpr bool use_heap = true;
#else
constexpr bool use_heap = false;
#endif

// Sizes are rounded up to 8 bytes. An object whose size is a multiple of 16 is placed at an address
// that is one too, as its class may need; any other size belongs to a class that needs at most 8
// (a size is always a multiple of its class's alignment). Rounded to 16, the tree nodes and
// entities of 8 bytes above a multiple of 16 took 8 bytes each for nothing.
constexpr std::size_t granule = 8;
constexpr std::size_t wide_alignment = 16;
constexpr std::size_t largest_pooled = 1024;
constexpr std::size_t class_count = largest_pooled / granule;
constexpr std::size_t block_bytes = spare_block_bytes;

struct Free_Object {
    Free_Object* next;
};

// The start of every carved block: how many of its objects are in use. Blocks are aligned to
// their size (both the system's large blocks and the spare ones are), so an object finds its
// block's header by masking its address. A thread with a cache of its own counts its objects
// without the lock, while others may free objects of the same block under it.
struct Block_Header {
    std::atomic<std::size_t> live;
};
constexpr std::size_t header_bytes = 64;
static_assert(header_bytes % wide_alignment == 0 && sizeof(Block_Header) <= header_bytes);

// The bytes to skip before next so that an object of the rounded size is aligned as it may need.
std::size_t padding_for(const unsigned char* next, std::size_t rounded) {
    return rounded % wide_alignment == 0 && reinterpret_cast<std::uintptr_t>(next) % wide_alignment != 0
               ? granule
               : 0;
}

Block_Header& header_of(const void* object) {
    const auto at = reinterpret_cast<std::uintptr_t>(object) & ~(std::uintptr_t{block_bytes} - 1);
    return *reinterpret_cast<Block_Header*>(at);
}

// What a thread with a cache takes of a block at a time.
constexpr std::size_t run_bytes = 0x10000;

// A fresh block's pages are backed this far ahead of its carving at a time, in one call: their
// faults one by one took 2.4 to 2.6 us a page on this kind of virtual machine, a run of 64 KiB
// backed at once 1.4 us a page (a 2 MiB block touched whole ahead stayed resident beside a small
// model's records at its highest point, which a run does not).
constexpr std::size_t backed_run_bytes = 0x10000;
constexpr std::uintptr_t page_bytes = 4096;

// Blocks kept touched ahead of the carving: one for every four carved, from one up to four, so
// that a small model does not end its load with blocks touched for objects it never makes.
constexpr std::size_t most_blocks_ahead = 4;
std::size_t blocks_ahead(std::size_t carved) {
    return std::clamp<std::size_t>(carved / 4, 1, most_blocks_ahead);
}

// A block touched whole and kept spare, asked of the system as one large page: the toucher gives
// every page of it its first touch anyway, so a large page costs no memory more, and its first
// touch took a tenth of the time of 512 small pages' faults on this kind of virtual machine. False
// when the system gives no memory.
// Where the system has no large page at hand, its first touch waits while memory is reclaimed and
// compacted (2 to 14 ms of processor time a block on this machine with its memory full of file
// pages, where a large page at hand takes 0.15 to 0.2 ms and the small pages' faults 1.3 to 3): a
// touch slower than touch_bound has the blocks after it touched in small pages, until the next
// load's entities (Model_Object_Block_Ahead) ask again.
std::atomic<bool> touch_in_large_pages{true};
constexpr double touch_bound = 0.001;

void* touched_large_page() noexcept {
    void* block = nullptr;
    try {
        block = allocate_large_block(block_bytes);
    } catch (...) {
        return nullptr;
    }
    auto* bytes = static_cast<volatile unsigned char*>(block);
    // Without one at hand the first touch would wait for a compaction: this block in small pages.
    // Nor where a large page's touch elsewhere was found slow (large_page_hints_allowed).
    if (touch_in_large_pages.load(std::memory_order_relaxed) && large_page_hints_allowed() &&
        large_pages_at_hand(1)) {
        madvise(block, block_bytes, MADV_HUGEPAGE);
        const First_Touch_Clock touch;
        bytes[0] = 0;
        const double took = touch.seconds();
        if (took > touch_bound) touch_in_large_pages.store(false, std::memory_order_relaxed);
        note_large_page_touch(took);
    }
    for (std::size_t k = 0; k < block_bytes; k += 4096)
        bytes[k] = 0;
    return block;
}

bool add_touched_large_page() noexcept {
    void* block = touched_large_page();
    if (block == nullptr) return false;
    keep_spare_blocks(block, block_bytes);
    return true;
}

// One lock for all sizes: entities and nodes are made almost only by the loading thread, so it
// is rarely contended, and an allocation under it is a few instructions.
struct Object_Pool {
    std::mutex lock;
    std::array<Free_Object*, class_count> free{};
    unsigned char* next = nullptr;
    std::size_t left = 0;
    // The end of the block being carved's pages known backed: all of a spare block's (touched
    // by the reader or the toucher), a fresh one's in runs ahead of the carving. Page-aligned.
    unsigned char* backed_to = nullptr;
    // The thread giving fresh blocks their first touch, and whether it still runs (the pool,
    // never destroyed, outlives it).
    Pooled_Thread toucher;
    std::atomic<bool> touching{false};
    // The blocks carved so far, the one being carved among them.
    std::vector<unsigned char*> carved;
    // Under a forecast: the bytes expected beyond the block being carved.
    bool forecasting = false;
    std::size_t expected_beyond = 0;
    // Under a Model_Object_Block_Ahead: the block touched for the next carving alone, and whether
    // one is wanted (the toucher's block is kept spare when it comes too late).
    void* held = nullptr;
    bool holding = false;

    // The blocks to keep touched ahead of the carving. Callers hold lock.
    std::size_t wanted_ahead() const {
        const std::size_t ahead = blocks_ahead(carved.size());
        if (!forecasting) return ahead;
        constexpr std::size_t usable = block_bytes - header_bytes;
        return std::min(ahead, (expected_beyond + usable - 1) / usable);
    }

    // The next block to carve from: a spare one, touched already (by the reader that finished
    // with it, or by the toucher), else a fresh one, touched as it is carved. Callers hold lock.
    // `fresh` tells which.
    unsigned char* next_block(bool& fresh) {
        void* block = std::exchange(held, nullptr);
        if (block != nullptr)
            holding = false;
        else
            block = take_spare_block();
        if (block != nullptr && reinterpret_cast<std::uintptr_t>(block) % block_bytes != 0) {
            // Not aligned to its size, its objects could not find its header.
            free_large_block(block, block_bytes);
            block = nullptr;
        }
        fresh = block == nullptr;
        if (fresh) block = allocate_large_block(block_bytes);
        touch_ahead();
        return static_cast<unsigned char*>(block);
    }

    // Backs the pages of the block being carved up to a run past the carving point, where they
    // are not yet. Callers hold lock.
    void back_ahead() {
        if (next <= backed_to || carved.empty()) return;
        const auto block = reinterpret_cast<std::uintptr_t>(carved.back());
        const auto carved_end = (reinterpret_cast<std::uintptr_t>(next) + page_bytes - 1) & ~(page_bytes - 1);
        const std::uintptr_t end = std::min(block + block_bytes, carved_end + backed_run_bytes);
        const auto from = reinterpret_cast<std::uintptr_t>(backed_to);
        if (end <= from) return;
        populate_pages(backed_to, end - from);
        backed_to = reinterpret_cast<unsigned char*>(end);
    }

    // `wanted` bytes of the block being carved, at least `least` of them when the block has not
    // that much left; a fresh block when it has less than `least`. The tail of the old block
    // (under `least`) is left unused. The bytes start where an object of `least` bytes may. Callers
    // hold lock.
    unsigned char* carve(std::size_t least, std::size_t& wanted) {
        if (const std::size_t pad = padding_for(next, least); left >= least + pad) {
            next += pad;
            left -= pad;
        } else {
            carved.reserve(carved.size() + 1); // so that the block is never lost
            if (forecasting) expected_beyond -= std::min(expected_beyond, block_bytes - header_bytes);
            bool fresh = false;
            unsigned char* block = next_block(fresh);
            backed_to = fresh ? block : block + block_bytes;
            carved.push_back(block);
            next = block + header_bytes;
            left = block_bytes - header_bytes;
            back_ahead();
            new (block) Block_Header{0};
        }
        wanted = std::min(wanted, left);
        unsigned char* out = next;
        next += wanted;
        left -= wanted;
        back_ahead();
        return out;
    }

    // Has the toucher make spare blocks resident unless enough are, or it is still at it. On
    // this kind of machine the first touch of a block's pages costs about as much as filling it
    // with objects; done on another core, the loading thread finds its next blocks resident. It
    // never waits for the toucher: a thread that makes objects faster than the toucher touches
    // blocks takes fresh ones and touches them itself. Callers hold lock.
    void touch_ahead() {
        if (touching.load(std::memory_order_acquire)) return;
        if (toucher.joinable()) toucher.join(); // finished, or about to
        const std::size_t spare = spare_block_count();
        const std::size_t ahead = wanted_ahead();
        if (spare >= ahead) return;
        touching.store(true, std::memory_order_relaxed);
        try {
            toucher = Pooled_Thread([this, count = ahead - spare] {
                for (std::size_t i = 0; i < count && add_touched_large_page(); ++i) {
                }
                touching.store(false, std::memory_order_release);
            });
        } catch (const std::system_error&) {
            touching.store(false, std::memory_order_relaxed); // blocks are touched as they are used
        }
    }
};

Object_Pool* pool_instance = nullptr;

// The last touching thread is joined when the program ends, as every thread is: left running or
// unjoined, it would be a thread the program lost.
void join_toucher_at_exit() {
    join_model_object_toucher();
}

Object_Pool& pool() {
    // Never destroyed: objects of static lifetime may be freed after it would be.
    static Object_Pool* instance = [] {
        pool_instance = new Object_Pool;
        std::atexit(join_toucher_at_exit);
        return pool_instance;
    }();
    return *instance;
}

std::size_t size_class(std::size_t bytes) {
    return (bytes == 0 ? 0 : (bytes - 1) / granule);
}

// The run of a thread with a cache; objects never cross a block, since the run is carved from one.
// The block's count of objects in use is charged once per run, with the most objects the run
// can hold, and what the run did not use is given back when it is left: the threads making
// objects side by side carve their runs from one block, and an atomic add to its header for
// every object kept them waiting on each other's cache line.
struct Thread_Run {
    bool active = false;
    unsigned char* next = nullptr;
    std::size_t left = 0;
    Block_Header* header = nullptr;
    std::size_t unused = 0; // charges of the run not yet taken by an object
};
thread_local Thread_Run thread_run;

// The frees of a thread under a Model_Object_Free_Batch: a list per size class, with its last
// object, so that each joins the pool's list in one step.
struct Free_Batch {
    std::array<Free_Object*, class_count> head{};
    std::array<Free_Object*, class_count> tail{};
};
thread_local Free_Batch* free_batch = nullptr;

// Leaves the run: its unused charges go back, and its tail is never used again.
void leave_run(Thread_Run& run) {
    if (run.header != nullptr && run.unused > 0)
        run.header->live.fetch_sub(run.unused, std::memory_order_relaxed);
    run.header = nullptr;
    run.unused = 0;
    run.next = nullptr;
    run.left = 0;
}

// The object taken from the run, which has room for it and its padding.
void* take_from_run(Thread_Run& run, std::size_t rounded, std::size_t pad) {
    void* out = run.next + pad;
    run.next += pad + rounded;
    run.left -= pad + rounded;
    --run.unused;
    return out;
}

// The next run, and the object at its start. Apart from allocate_model_object, whose common
// case (room left in the run) then saves and restores no registers: houten kozijnen's loading
// thread makes 207,000 objects.
[[gnu::noinline]] void* allocate_from_next_run(std::size_t rounded) {
    Thread_Run& run = thread_run;
    leave_run(run);
    Object_Pool& p = pool();
    std::size_t bytes = run_bytes;
    unsigned char* start = nullptr;
    {
        std::lock_guard<std::mutex> hold(p.lock);
        start = p.carve(rounded, bytes);
    }
    // Every object takes at least a granule, so the run holds at most this many.
    run.header = &header_of(start);
    run.unused = bytes / granule;
    run.header->live.fetch_add(run.unused, std::memory_order_relaxed);
    run.next = start;
    run.left = bytes;
    // The carving aligned the run's start for this object.
    return take_from_run(run, rounded, 0);
}

[[gnu::noinline]] void* allocate_under_lock(std::size_t c, std::size_t rounded) {
    Object_Pool& p = pool();
    std::lock_guard<std::mutex> hold(p.lock);
    if (Free_Object* f = p.free[c]) {
        p.free[c] = f->next;
        header_of(f).live.fetch_add(1, std::memory_order_relaxed);
        return f;
    }
    std::size_t carved_bytes = rounded;
    void* out = p.carve(rounded, carved_bytes);
    header_of(out).live.fetch_add(1, std::memory_order_relaxed);
    return out;
}

} // namespace

void* allocate_model_object(std::size_t bytes) {
    if (use_heap || bytes > largest_pooled) return ::operator new(bytes);
    const std::size_t c = size_class(bytes);
    const std::size_t rounded = (c + 1) * granule;
    if (!thread_run.active) return allocate_under_lock(c, rounded);
    Thread_Run& run = thread_run;
    if (const std::size_t pad = padding_for(run.next, rounded); run.left >= rounded + pad)
        return take_from_run(run, rounded, pad);
    return allocate_from_next_run(rounded);
}

void free_model_object(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) return;
    if (use_heap || bytes > largest_pooled) {
        ::operator delete(block);
        return;
    }
    const std::size_t c = size_class(bytes);
    auto* f = static_cast<Free_Object*>(block);
    if (Free_Batch* batch = free_batch) {
        header_of(block).live.fetch_sub(1, std::memory_order_relaxed);
        f->next = batch->head[c];
        if (batch->head[c] == nullptr) batch->tail[c] = f;
        batch->head[c] = f;
        return;
    }
    Object_Pool& p = pool();
    std::lock_guard<std::mutex> hold(p.lock);
    header_of(block).live.fetch_sub(1, std::memory_order_relaxed);
    f->next = p.free[c];
    p.free[c] = f;
}

void release_free_model_blocks() noexcept {
    if (use_heap) return;
    std::vector<unsigned char*> released;
    {
        Object_Pool& p = pool();
        std::lock_guard<std::mutex> hold(p.lock);
        std::vector<unsigned char*> kept;
        try {
            kept.reserve(p.carved.size());
            released.reserve(p.carved.size());
        } catch (const std::bad_alloc&) {
            return; // the blocks are simply kept
        }
        for (unsigned char* block : p.carved)
            (header_of(block).live.load(std::memory_order_relaxed) == 0 ? released : kept).push_back(block);
        if (released.empty()) return;
        if (kept.empty()) {
            p.free.fill(nullptr);
        } else {
            // The objects of the emptied blocks leave the free lists, the others keep their order.
            for (Free_Object*& head : p.free) {
                Free_Object** link = &head;
                while (*link != nullptr)
                    if (header_of(*link).live.load(std::memory_order_relaxed) == 0)
                        *link = (*link)->next;
                    else
                        link = &(*link)->next;
            }
        }
        if (p.next != nullptr && header_of(p.next - 1).live.load(std::memory_order_relaxed) == 0) {
            p.next = nullptr;
            p.left = 0;
        }
        p.carved.swap(kept);
    }
    for (void* block : released)
        keep_spare_blocks(block, block_bytes);
}

std::size_t model_object_block_count() noexcept {
    if (use_heap) return 0;
    Object_Pool& p = pool();
    std::lock_guard<std::mutex> hold(p.lock);
    return p.carved.size();
}

std::size_t give_back_uncarved_pages() noexcept {
    if (use_heap) return 0;
    constexpr std::uintptr_t page = 4096;
    Object_Pool& p = pool();
    // Under the lock: the pages past the carving point are the pool's alone until it carves them.
    std::lock_guard<std::mutex> hold(p.lock);
    if (p.next == nullptr || p.left == 0) return 0;
    const auto from = (reinterpret_cast<std::uintptr_t>(p.next) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(p.next) + p.left) & ~(page - 1);
    if (end <= from) return 0;
    // They read as zero afterwards: nothing is kept there before an object is made in it.
    if (madvise(reinterpret_cast<void*>(from), end - from, MADV_DONTNEED) != 0) return 0;
    // Backed again in runs as the carving reaches them.
    p.backed_to = std::min(p.backed_to, reinterpret_cast<unsigned char*>(from));
    return end - from;
}

Model_Object_Forecast::Model_Object_Forecast(std::size_t bytes) noexcept {
    if (use_heap) return;
    Object_Pool& p = pool();
    std::lock_guard<std::mutex> hold(p.lock);
    // A thread making objects with a cache of its own leaves the tail of its last run unused.
    bytes += bytes / 32;
    p.forecasting = true;
    p.expected_beyond = bytes > p.left ? bytes - p.left : 0;
}

Model_Object_Forecast::~Model_Object_Forecast() {
    if (use_heap) return;
    Object_Pool& p = pool();
    std::lock_guard<std::mutex> hold(p.lock);
    p.forecasting = false;
    p.expected_beyond = 0;
}

Model_Object_Block_Ahead::Model_Object_Block_Ahead() noexcept {
    if (use_heap) return;
    touch_in_large_pages.store(true, std::memory_order_relaxed);
    Object_Pool& p = pool();
    std::lock_guard<std::mutex> hold(p.lock);
    if (p.holding || p.held != nullptr || p.touching.load(std::memory_order_acquire)) return;
    if (p.toucher.joinable()) p.toucher.join(); // finished
    p.holding = true;
    active_ = true;
    p.touching.store(true, std::memory_order_relaxed);
    try {
        p.toucher = Pooled_Thread([&p] {
            void* block = touched_large_page();
            {
                std::lock_guard<std::mutex> hold_pool(p.lock);
                if (p.holding && block != nullptr && p.held == nullptr)
                    p.held = std::exchange(block, nullptr);
            }
            if (block != nullptr) keep_spare_blocks(block, block_bytes);
            p.touching.store(false, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        p.holding = false;
        active_ = false;
        p.touching.store(false, std::memory_order_relaxed); // the block is touched as it is carved
    }
}

Model_Object_Block_Ahead::~Model_Object_Block_Ahead() {
    if (!active_) return;
    void* left = nullptr;
    {
        Object_Pool& p = pool();
        std::lock_guard<std::mutex> hold(p.lock);
        p.holding = false;
        left = std::exchange(p.held, nullptr);
    }
    if (left != nullptr) keep_spare_blocks(left, block_bytes);
}

void join_model_object_toucher() noexcept {
    Object_Pool& p = pool();
    Pooled_Thread toucher;
    {
        std::lock_guard<std::mutex> hold(p.lock);
        toucher = std::move(p.toucher);
    }
    // Outside the lock: the toucher of a held block takes it to hand the block over, and a join
    // under it waited for ever. While it still touches, `touching` keeps others from starting one.
    toucher.join();
}

bool model_object_touches_large_pages() noexcept {
    return touch_in_large_pages.load(std::memory_order_relaxed);
}

void set_model_object_touches_large_pages(bool large) noexcept {
    touch_in_large_pages.store(large, std::memory_order_relaxed);
}

void* model_object_held_block() noexcept {
    if (use_heap) return nullptr;
    Object_Pool& p = pool();
    std::lock_guard<std::mutex> hold(p.lock);
    return p.held;
}

std::size_t model_object_blocks_ahead() noexcept {
    if (use_heap) return 0;
    Object_Pool& p = pool();
    std::lock_guard<std::mutex> hold(p.lock);
    return p.wanted_ahead();
}

Model_Object_Thread_Cache::Model_Object_Thread_Cache() noexcept {
    thread_run = Thread_Run{};
    thread_run.active = !use_heap;
}

Model_Object_Thread_Cache::~Model_Object_Thread_Cache() {
    leave_run(thread_run);
    thread_run = Thread_Run{};
}

Model_Object_Free_Batch::Model_Object_Free_Batch() noexcept {
    if (use_heap || free_batch != nullptr) return;
    free_batch = new (std::nothrow) Free_Batch;
    active_ = free_batch != nullptr;
}

Model_Object_Free_Batch::~Model_Object_Free_Batch() {
    if (!active_) return;
    Free_Batch* batch = free_batch;
    free_batch = nullptr;
    {
        Object_Pool& p = pool();
        std::lock_guard<std::mutex> hold(p.lock);
        for (std::size_t c = 0; c < class_count; ++c)
            if (batch->head[c] != nullptr) {
                batch->tail[c]->next = p.free[c];
                p.free[c] = batch->head[c];
            }
    }
    delete batch;
}
