#include "model/core/model_object_pool.h"

#include "platform/large_blocks.h"
#include "step/spare_blocks.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool use_heap = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool use_heap = true;
#else
constexpr bool use_heap = false;
#endif
#else
constexpr bool use_heap = false;
#endif

constexpr std::size_t granule = 16;
constexpr std::size_t largest_pooled = 1024;
constexpr std::size_t class_count = largest_pooled / granule;
constexpr std::size_t block_bytes = spare_block_bytes;

struct Free_Object {
    Free_Object* next;
};

constexpr std::size_t blocks_ahead = 2;
constexpr std::size_t small_page = 4096;

// Gives every small page of the blocks its first touch. On this kind of machine a first touch
// costs about as much as using the memory a good while: done here, on another core, the loading
// thread finds its next blocks resident.
void touch_blocks(std::vector<void*> blocks) {
    for (void* b : blocks) {
        auto* bytes = static_cast<volatile unsigned char*>(b);
        for (std::size_t offset = 0; offset < block_bytes; offset += small_page)
            bytes[offset] = 0;
    }
}

// One lock for all sizes: entities and nodes are made almost only by the loading thread, so it
// is rarely contended, and an allocation under it is a few instructions.
struct Object_Pool {
    std::mutex lock;
    std::array<Free_Object*, class_count> free{};
    unsigned char* next = nullptr;
    std::size_t left = 0;
    // The blocks to carve next, and the thread touching them (joined before they are used; it
    // runs a few milliseconds, and the pool, never destroyed, outlives every model).
    std::vector<void*> ahead;
    std::jthread toucher;
    // The blocks carved so far and the bytes handed out of each; the last one is being carved.
    struct Carved {
        unsigned char* start;
        std::size_t used;
    };
    std::vector<Carved> carved;

    // The next block to carve from; starts touching the ones after it. Callers hold lock.
    unsigned char* next_block() {
        if (toucher.joinable()) toucher.join();
        if (ahead.empty()) ahead.push_back(allocate_large_block(block_bytes));
        auto* block = static_cast<unsigned char*>(ahead.back());
        ahead.pop_back();
        if (ahead.empty()) prepare_ahead();
        return block;
    }

    void prepare_ahead() {
        std::vector<void*> fresh;
        while (ahead.size() < blocks_ahead) {
            // A block the reader has finished with is touched already.
            void* block = take_spare_block();
            if (block == nullptr) {
                block = allocate_large_block(block_bytes);
                fresh.push_back(block);
            }
            ahead.insert(ahead.begin(), block);
        }
        if (fresh.empty()) return;
        try {
            toucher = std::jthread(touch_blocks, std::move(fresh));
        } catch (const std::system_error&) {
            // Without a thread the blocks are touched as they are used.
        }
    }
};

Object_Pool& pool() {
    // Never destroyed: objects of static lifetime may be freed after it would be.
    static Object_Pool* instance = new Object_Pool;
    return *instance;
}

std::size_t size_class(std::size_t bytes) {
    return (bytes == 0 ? 0 : (bytes - 1) / granule);
}

} // namespace

void* allocate_model_object(std::size_t bytes) {
    if (use_heap || bytes > largest_pooled) return ::operator new(bytes);
    const std::size_t c = size_class(bytes);
    const std::size_t rounded = (c + 1) * granule;
    Object_Pool& p = pool();
    std::lock_guard<std::mutex> hold(p.lock);
    if (Free_Object* f = p.free[c]) {
        p.free[c] = f->next;
        return f;
    }
    if (p.left < rounded) {
        // The tail of the old block (under 1 KiB) is left unused.
        // The last carved block is the current one unless a release took it.
        if (p.next != nullptr) p.carved.back().used = block_bytes - p.left;
        p.carved.reserve(p.carved.size() + 1); // so that the block is never lost
        p.next = p.next_block();
        p.left = block_bytes;
        p.carved.push_back({p.next, 0});
    }
    void* out = p.next;
    p.next += rounded;
    p.left -= rounded;
    return out;
}

void free_model_object(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) return;
    if (use_heap || bytes > largest_pooled) {
        ::operator delete(block);
        return;
    }
    const std::size_t c = size_class(bytes);
    Object_Pool& p = pool();
    std::lock_guard<std::mutex> hold(p.lock);
    auto* f = static_cast<Free_Object*>(block);
    f->next = p.free[c];
    p.free[c] = f;
}

void release_free_model_blocks() noexcept {
    if (use_heap) return;
    std::vector<void*> released;
    {
        Object_Pool& p = pool();
        std::lock_guard<std::mutex> hold(p.lock);
        if (p.carved.empty()) return;
        if (p.next != nullptr) p.carved.back().used = block_bytes - p.left;
        const std::size_t count = p.carved.size();
        // Everything this needs is allocated before the free lists change; without it the
        // blocks are simply kept.
        std::vector<std::size_t> order, free_bytes;
        std::vector<Object_Pool::Carved> kept;
        try {
            order.resize(count);
            free_bytes.assign(count, 0);
            kept.reserve(count);
            released.reserve(count);
        } catch (const std::bad_alloc&) {
            return;
        }
        // The blocks by address, for finding each freed object's block.
        for (std::size_t i = 0; i < count; ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&p](std::size_t a, std::size_t b) { return p.carved[a].start < p.carved[b].start; });
        const auto block_of = [&p, &order](const void* object) {
            const auto* at = static_cast<const unsigned char*>(object);
            const auto after =
                std::upper_bound(order.begin(), order.end(), at, [&p](const unsigned char* a, std::size_t b) {
                    return a < p.carved[b].start;
                });
            return order[static_cast<std::size_t>(after - order.begin()) - 1];
        };
        for (std::size_t c = 0; c < class_count; ++c)
            for (const Free_Object* f = p.free[c]; f != nullptr; f = f->next)
                free_bytes[block_of(f)] += (c + 1) * granule;
        // From here free_bytes marks the emptied blocks: those whose every carved byte is free.
        bool any = false;
        for (std::size_t i = 0; i < count; ++i) {
            free_bytes[i] = free_bytes[i] == p.carved[i].used ? 1 : 0;
            any = any || free_bytes[i] != 0;
        }
        if (!any) return;
        // The objects of the emptied blocks leave the free lists, the others keep their order.
        for (std::size_t c = 0; c < class_count; ++c) {
            Free_Object** link = &p.free[c];
            while (*link != nullptr)
                if (free_bytes[block_of(*link)] != 0)
                    *link = (*link)->next;
                else
                    link = &(*link)->next;
        }
        const unsigned char* current = p.next == nullptr ? nullptr : p.next - (block_bytes - p.left);
        for (std::size_t i = 0; i < count; ++i) {
            if (free_bytes[i] == 0) {
                kept.push_back(p.carved[i]);
                continue;
            }
            released.push_back(p.carved[i].start);
            if (p.carved[i].start == current) {
                p.next = nullptr;
                p.left = 0;
            }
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
    return p.carved.size() + p.ahead.size();
}
