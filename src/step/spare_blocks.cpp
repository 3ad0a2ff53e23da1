#include "step/spare_blocks.h"

#include "platform/large_blocks.h"
#include "platform/worker_threads.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Enough for the records of a large model; more would stay resident after the model is closed.
constexpr std::size_t max_spare_blocks = 64;

struct Spare_Blocks {
    std::mutex lock;
    std::vector<void*> blocks;
    std::condition_variable taken; // a block was taken (a toucher may make the next)
};

Spare_Blocks& spare() {
    // Never destroyed: pools of static lifetime give their blocks back at exit.
    static Spare_Blocks* instance = [] {
        auto* s = new Spare_Blocks;
        s->blocks.reserve(max_spare_blocks);
        return s;
    }();
    return *instance;
}

} // namespace

void keep_spare_blocks(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) return;
    if (bytes == 0) bytes = 1;
    const std::size_t pieces = (bytes + spare_block_bytes - 1) / spare_block_bytes;
    auto* start = static_cast<unsigned char*>(block);
    std::size_t kept = 0;
    {
        Spare_Blocks& s = spare();
        std::lock_guard<std::mutex> hold(s.lock);
        const std::size_t room = max_spare_blocks - s.blocks.size();
        kept = pieces < room ? pieces : room;
        // The first pieces are kept, and taken first: pools fill their blocks from the start, so
        // those are the pieces most likely touched.
        for (std::size_t i = kept; i > 0; --i)
            s.blocks.push_back(start + (i - 1) * spare_block_bytes);
    }
    if (kept < pieces)
        free_large_block(start + kept * spare_block_bytes, (pieces - kept) * spare_block_bytes);
}

void* take_spare_block() noexcept {
    Spare_Blocks& s = spare();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.blocks.empty()) return nullptr;
    void* block = s.blocks.back();
    s.blocks.pop_back();
    s.taken.notify_all();
    return block;
}

std::size_t spare_block_count() noexcept {
    Spare_Blocks& s = spare();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.blocks.size();
}

std::vector<void*> take_spare_blocks_beyond(std::size_t keep) noexcept {
    std::vector<void*> taken;
    Spare_Blocks& s = spare();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.blocks.size() <= keep) return taken;
    const std::size_t count = s.blocks.size() - keep;
    try {
        taken.reserve(count);
    } catch (...) {
        return taken; // kept as they are
    }
    // The first kept are the last taken.
    taken.assign(s.blocks.begin(), s.blocks.begin() + static_cast<std::ptrdiff_t>(count));
    s.blocks.erase(s.blocks.begin(), s.blocks.begin() + static_cast<std::ptrdiff_t>(count));
    return taken;
}

namespace {
// What a test holds back of the trims' unmapping (hold_spare_block_unmapping), and the blocks under
// way to the system.
struct Unmapping {
    std::mutex lock;
    std::condition_variable released;
    bool held = false;
};

Unmapping& unmapping() {
    static Unmapping* instance = new Unmapping; // never destroyed, as the spare blocks
    return *instance;
}

std::atomic<bool> unmapping_held{false};
std::atomic<std::size_t> blocks_being_given_back{0};

void wait_while_unmapping_held() noexcept {
    if (!unmapping_held.load(std::memory_order_acquire)) return;
    Unmapping& u = unmapping();
    std::unique_lock<std::mutex> hold(u.lock);
    u.released.wait(hold, [&u] { return !u.held; });
}

// Frees blocks[0, count) of spare_block_bytes, neighbouring blocks in one call.
void free_blocks(void** blocks, std::size_t count) noexcept {
    wait_while_unmapping_held();
    std::sort(blocks, blocks + count, std::less<>());
    for (std::size_t i = 0; i < count;) {
        std::size_t j = i + 1;
        while (j < count && static_cast<unsigned char*>(blocks[j]) ==
                                static_cast<unsigned char*>(blocks[j - 1]) + spare_block_bytes)
            ++j;
        free_large_block(blocks[i], (j - i) * spare_block_bytes);
        i = j;
    }
}
} // namespace

void free_taken_spare_blocks(std::vector<void*>& blocks) noexcept {
    free_blocks(blocks.data(), blocks.size());
    blocks.clear();
}

void trim_spare_blocks(std::size_t keep) noexcept {
    std::vector<void*> freed = take_spare_blocks_beyond(keep);
    free_taken_spare_blocks(freed);
}

void trim_spare_blocks_beside(std::size_t keep, std::function<void()> before) noexcept {
    std::vector<void*> freed = take_spare_blocks_beyond(keep);
    if (freed.empty()) return;
    const std::size_t count = freed.size();
    blocks_being_given_back.fetch_add(count, std::memory_order_relaxed);
    try {
        // Copies: where the job cannot be made or started, the list here still names the blocks.
        Pooled_Thread([taken = freed, count, before]() mutable {
            if (before) before();
            free_taken_spare_blocks(taken);
            blocks_being_given_back.fetch_sub(count, std::memory_order_release);
        }).release();
        return;
    } catch (...) {
        // No thread: given back here.
    }
    if (before) before();
    free_taken_spare_blocks(freed);
    blocks_being_given_back.fetch_sub(count, std::memory_order_release);
}

void hold_spare_block_unmapping(bool held) noexcept {
    Unmapping& u = unmapping();
    {
        std::lock_guard<std::mutex> hold(u.lock);
        u.held = held;
        unmapping_held.store(held, std::memory_order_release);
    }
    u.released.notify_all();
}

std::size_t spare_blocks_being_given_back() noexcept {
    return blocks_being_given_back.load(std::memory_order_acquire);
}

bool add_touched_spare_block() noexcept {
    constexpr std::size_t page = 4096;
    void* block = nullptr;
    try {
        block = allocate_large_block(spare_block_bytes);
    } catch (...) {
        return false;
    }
    auto* bytes = static_cast<volatile unsigned char*>(block);
    for (std::size_t k = 0; k < spare_block_bytes; k += page)
        bytes[k] = 0;
    keep_spare_blocks(block, spare_block_bytes);
    return true;
}

namespace {
// Blocks held at most (more than a read has threads); past that they are given back at once.
constexpr std::size_t most_held_blocks = 64;

struct Held_Blocks {
    std::mutex lock;
    std::array<void*, most_held_blocks> blocks{};
    std::size_t count = 0;
};

Held_Blocks& held_blocks() {
    static Held_Blocks* instance = new Held_Blocks; // never destroyed, as the spare blocks
    return *instance;
}
} // namespace

void hold_spare_block(void* block) noexcept {
    if (block == nullptr) return;
    {
        Held_Blocks& h = held_blocks();
        std::lock_guard<std::mutex> hold(h.lock);
        if (h.count < h.blocks.size()) {
            h.blocks[h.count++] = block;
            return;
        }
    }
    free_large_block(block, spare_block_bytes);
}

void give_back_held_blocks() noexcept {
    std::array<void*, most_held_blocks> blocks{};
    std::size_t count = 0;
    {
        Held_Blocks& h = held_blocks();
        std::lock_guard<std::mutex> hold(h.lock);
        blocks = h.blocks;
        count = std::exchange(h.count, 0);
    }
    if (count == 0) return;
    try {
        // Released: the caller does not wait for the pages' release.
        Pooled_Thread([blocks, count]() mutable { free_blocks(blocks.data(), count); }).release();
    } catch (...) {
        free_blocks(blocks.data(), count);
    }
}

namespace {
std::atomic<bool> large_pages_on{true};

struct Block_Room {
    std::mutex lock;
    unsigned char* next = nullptr;
    unsigned char* end = nullptr;

    void free_rest() noexcept {
        if (next != nullptr) free_large_block(next, static_cast<std::size_t>(end - next));
        next = end = nullptr;
    }
};

Block_Room& block_room() {
    static Block_Room* instance = new Block_Room; // never destroyed, as the spare blocks
    return *instance;
}
} // namespace

void reserve_block_room(std::size_t bytes) noexcept {
    Block_Room& r = block_room();
    std::lock_guard<std::mutex> hold(r.lock);
    r.free_rest();
    const std::size_t size = (bytes + spare_block_bytes - 1) / spare_block_bytes * spare_block_bytes;
    if (size == 0) return;
    try {
        r.next = static_cast<unsigned char*>(allocate_large_block(size));
        r.end = r.next + size;
    } catch (...) {
        // Each block is mapped when it is needed.
    }
}

void* take_room_block() noexcept {
    Block_Room& r = block_room();
    std::lock_guard<std::mutex> hold(r.lock);
    if (r.next == nullptr) return nullptr;
    void* block = r.next;
    r.next += spare_block_bytes;
    if (r.next == r.end) r.next = r.end = nullptr;
    return block;
}

void give_back_block_room() noexcept {
    Block_Room& r = block_room();
    std::lock_guard<std::mutex> hold(r.lock);
    r.free_rest();
}

bool take_large_pages(void* block, std::size_t bytes) noexcept {
    if (block == nullptr || !large_pages_on.load(std::memory_order_relaxed) || !large_page_hints_allowed())
        return false;
    advise_large_pages(block, bytes);
    const First_Touch_Clock touch;
    *static_cast<volatile unsigned char*>(block) = 0; // the block is zero-filled: its contents stay
    const double took = touch.seconds();
    if (took > large_page_touch_bound) large_pages_on.store(false, std::memory_order_relaxed);
    note_large_page_touch(took);
    return true;
}

void allow_large_pages(bool allowed) noexcept {
    large_pages_on.store(allowed, std::memory_order_relaxed);
}

bool large_pages_allowed() noexcept {
    return large_pages_on.load(std::memory_order_relaxed);
}

void probe_large_pages(std::size_t blocks) noexcept {
    allow_large_pages(false);
    // Without them at hand the probe's own first touch would wait for a compaction, on a thread the
    // system may have put on the reading thread's processor.
    if (!large_pages_at_hand(blocks)) return;
    try {
        // Released: a probe that waits for a compaction holds up no read.
        Pooled_Thread([] {
            void* block = nullptr;
            try {
                block = allocate_large_block(spare_block_bytes);
            } catch (...) {
                return;
            }
            advise_large_pages(block, spare_block_bytes);
            const First_Touch_Clock touch;
            *static_cast<volatile unsigned char*>(block) = 0;
            const double took = touch.seconds();
            // Given back, not kept: a block that comes to the kept ones at any time, after the read
            // perhaps, would make their count depend on the probe's timing.
            free_large_block(block, spare_block_bytes);
            note_large_page_touch(took);
            if (took <= large_page_touch_bound) allow_large_pages(true);
        }).release();
    } catch (...) {
        // No thread: small pages.
    }
}

struct Spare_Block_Toucher::State {
    State(std::size_t a, std::size_t l) : ahead(a), limit(l) {}
    std::size_t ahead;
    std::size_t limit;
    // Under the spare blocks' lock:
    bool stop = false;
    std::size_t claimed = 0;     // blocks made or being made
    std::size_t in_progress = 0; // blocks being touched
    std::vector<Pooled_Thread> threads;

    void run() {
        Spare_Blocks& s = spare();
        for (;;) {
            {
                std::unique_lock<std::mutex> hold(s.lock);
                s.taken.wait(hold, [&] {
                    const std::size_t ready = s.blocks.size() + in_progress;
                    return stop || claimed >= limit || (ready < ahead && ready < max_spare_blocks);
                });
                if (stop || claimed >= limit) return;
                ++claimed;
                ++in_progress;
            }
            const bool made = add_touched_spare_block();
            {
                std::lock_guard<std::mutex> hold(s.lock);
                --in_progress;
            }
            // Without memory the stores ask the system themselves.
            if (!made) return;
        }
    }
};

Spare_Block_Toucher::Spare_Block_Toucher(std::size_t ahead, std::size_t limit, int threads)
    : state_(std::make_unique<State>(ahead, limit)) {
    if (ahead == 0 || limit == 0) return;
    try {
        for (int k = 0; k < threads; ++k)
            state_->threads.emplace_back([s = state_.get()] { s->run(); });
    } catch (...) {
        // Without the threads the stores touch their memory themselves.
    }
}

Spare_Block_Toucher::~Spare_Block_Toucher() {
    {
        Spare_Blocks& s = spare();
        std::lock_guard<std::mutex> hold(s.lock);
        state_->stop = true;
        s.taken.notify_all();
    }
    for (Pooled_Thread& t : state_->threads)
        t.join();
}
