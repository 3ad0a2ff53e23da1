#include "core/dptr_vct.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "platform/address_sanitizer.h"
#include "platform/large_blocks.h"

#ifdef TESSALINE_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace detail {

namespace {

// The leak checker looks for pointers in the heap, not in blocks mapped apart: a mapped list's
// entries (a model's entities, left to the system at the program's end) are shown to it as roots.
void show_to_leak_checker(const void* block, std::size_t bytes) noexcept {
#ifdef TESSALINE_ADDRESS_SANITIZER
    __lsan_register_root_region(block, bytes);
#else
    (void)block;
    (void)bytes;
#endif
}

void hide_from_leak_checker(const void* block, std::size_t bytes) noexcept {
#ifdef TESSALINE_ADDRESS_SANITIZER
    __lsan_unregister_root_region(block, bytes);
#else
    (void)block;
    (void)bytes;
#endif
}

bool mapped(std::size_t bytes) {
    return bytes >= dptr_mapped_bytes;
}

void* map_zeroed(std::size_t bytes) noexcept {
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return nullptr;
    show_to_leak_checker(block, bytes);
    return block;
}

// Blocks of up to small_block_most bytes come from slabs cut into blocks of their size (rounded to
// eight bytes), not from the heap: the C library gives every block a header and rounds it to 16
// bytes, at least 32, so a list of one pointer took 32 bytes and one of three 32. A model holds
// such lists by the ten thousand (a face's bounds, a loop's points, a set's properties, a
// representation's items): SampleHouse4's 23,900 lists held 540 KB and took some 1,060 KB of heap,
// the roof grid's 20,000 held 640 KB in 1,040. A block's size follows from the list's capacity,
// as a mapped block's does, so the free knows where it goes.
//
// Each thread keeps a short list of freed blocks of each size and takes or gives back a batch
// under the shared lock: the entity threads make their lists side by side. Blocks a closed model
// freed serve the next model's lists, on whichever threads make them; the slabs are kept for the
// program's life.
constexpr std::size_t small_block_most = 64;
constexpr std::size_t small_classes = small_block_most / 8;
constexpr std::size_t slab_bytes = std::size_t{64} << 10;
// The slabs are linked through their first bytes (which keeps them reachable for the leak
// checker), and the next eight hold the size class they are cut for; the blocks start after, at
// 16-byte alignment for the sizes that are multiples of 16.
constexpr std::size_t slab_header = 16;
constexpr unsigned batch_blocks = 32;
constexpr unsigned thread_most = 2 * batch_blocks;

// Under the address sanitizer every list keeps a heap block of its own, so that a write past a
// small list's end is caught as it is for any other block (the object pool does the same).
#ifdef TESSALINE_ADDRESS_SANITIZER
constexpr bool slabs_used = false;
#else
constexpr bool slabs_used = true;
#endif

bool small(std::size_t bytes) {
    return slabs_used && bytes != 0 && bytes <= small_block_most;
}

std::size_t class_of(std::size_t bytes) {
    return (bytes - 1) / 8;
}

struct Free_Block {
    Free_Block* next;
};

struct Shared_Blocks {
    std::mutex lock;
    Free_Block* free[small_classes] = {};
    unsigned char* carve[small_classes] = {};
    unsigned char* carve_end[small_classes] = {};
    void* slabs = nullptr;
};

// Never destroyed: lists freed during the program's exit still give their blocks back.
Shared_Blocks& shared_blocks() {
    static Shared_Blocks* const blocks = new Shared_Blocks;
    return *blocks;
}

// Up to count blocks of the class onto the chain at head, from the shared free list and then
// cut fresh; fewer only when no slab could be had. The shared lock is held.
unsigned take_shared(Shared_Blocks& shared, std::size_t c, unsigned count, Free_Block*& head) {
    const std::size_t size = (c + 1) * 8;
    unsigned taken = 0;
    while (taken < count && shared.free[c] != nullptr) {
        Free_Block* block = shared.free[c];
        shared.free[c] = block->next;
        block->next = head;
        head = block;
        ++taken;
    }
    while (taken < count) {
        if (shared.carve[c] == nullptr ||
            static_cast<std::size_t>(shared.carve_end[c] - shared.carve[c]) < size) {
            auto* slab = static_cast<unsigned char*>(std::malloc(slab_bytes));
            if (slab == nullptr) break;
            std::memcpy(slab, &shared.slabs, sizeof shared.slabs);
            std::memcpy(slab + sizeof shared.slabs, &c, sizeof c);
            shared.slabs = slab;
            shared.carve[c] = slab + slab_header;
            shared.carve_end[c] = slab + slab_bytes;
        }
        auto* block = reinterpret_cast<Free_Block*>(shared.carve[c]);
        shared.carve[c] += size;
        block->next = head;
        head = block;
        ++taken;
    }
    return taken;
}

struct Thread_Blocks {
    Free_Block* free[small_classes] = {};
    unsigned count[small_classes] = {};
};

thread_local Thread_Blocks own_blocks;
// Set once the thread's lists went back at its end: its later frees and takes go to the shared
// lists directly.
thread_local bool own_blocks_gone = false;
thread_local bool own_blocks_kept = false;

// The thread's free blocks onto the shared lists; the caller holds the shared lists' lock.
void return_own_blocks(Shared_Blocks& shared) noexcept {
    for (std::size_t c = 0; c < small_classes; ++c) {
        while (Free_Block* block = own_blocks.free[c]) {
            own_blocks.free[c] = block->next;
            block->next = shared.free[c];
            shared.free[c] = block;
        }
        own_blocks.count[c] = 0;
    }
}

// The thread's blocks back to the shared lists at its end.
struct Own_Blocks_Return {
    ~Own_Blocks_Return() {
        Shared_Blocks& shared = shared_blocks();
        const std::lock_guard hold(shared.lock);
        return_own_blocks(shared);
        own_blocks_gone = true;
    }
};
thread_local Own_Blocks_Return own_blocks_return;

// Whether the thread's own lists may be used: the first use arranges their return at its end.
bool own_lists() {
    if (own_blocks_gone) return false;
    if (!own_blocks_kept) {
        own_blocks_kept = true;
        (void)&own_blocks_return;
    }
    return true;
}

void* take_small(std::size_t bytes) noexcept {
    const std::size_t c = class_of(bytes);
    Shared_Blocks& shared = shared_blocks();
    if (!own_lists()) {
        Free_Block* head = nullptr;
        const std::lock_guard hold(shared.lock);
        return take_shared(shared, c, 1, head) == 1 ? head : nullptr;
    }
    if (own_blocks.free[c] == nullptr) {
        const std::lock_guard hold(shared.lock);
        own_blocks.count[c] += take_shared(shared, c, batch_blocks, own_blocks.free[c]);
    }
    Free_Block* block = own_blocks.free[c];
    if (block == nullptr) return nullptr;
    own_blocks.free[c] = block->next;
    --own_blocks.count[c];
    return block;
}

void give_small(void* memory, std::size_t bytes) noexcept {
    const std::size_t c = class_of(bytes);
    auto* block = static_cast<Free_Block*>(memory);
    Shared_Blocks& shared = shared_blocks();
    if (!own_lists()) {
        const std::lock_guard hold(shared.lock);
        block->next = shared.free[c];
        shared.free[c] = block;
        return;
    }
    block->next = own_blocks.free[c];
    own_blocks.free[c] = block;
    if (++own_blocks.count[c] <= thread_most) return;
    const std::lock_guard hold(shared.lock);
    for (unsigned k = 0; k < batch_blocks; ++k) {
        Free_Block* moved = own_blocks.free[c];
        own_blocks.free[c] = moved->next;
        moved->next = shared.free[c];
        shared.free[c] = moved;
    }
    own_blocks.count[c] -= batch_blocks;
}

// A heap or slab block of bytes, unset; nullptr when there is no memory.
void* take_unset(std::size_t bytes) noexcept {
    return small(bytes) ? take_small(bytes) : std::malloc(bytes);
}

void give_unmapped(void* block, std::size_t bytes) noexcept {
    if (small(bytes))
        give_small(block, bytes);
    else
        std::free(block);
}

// A slab's place in the give-back: its first byte, its class and its free blocks counted.
struct Slab_Count {
    unsigned char* slab;
    std::size_t c;
    std::size_t free;
};

unsigned char* next_slab(const unsigned char* slab) noexcept {
    unsigned char* next = nullptr;
    std::memcpy(&next, slab, sizeof next);
    return next;
}

// The slab holding the block, from slabs in address order; null for none.
Slab_Count* slab_of(std::vector<Slab_Count>& slabs, const void* block) noexcept {
    const auto* at = static_cast<const unsigned char*>(block);
    auto it = std::upper_bound(slabs.begin(), slabs.end(), at,
                               [](const unsigned char* a, const Slab_Count& s) { return a < s.slab; });
    if (it == slabs.begin()) return nullptr;
    --it;
    return at < it->slab + slab_bytes ? &*it : nullptr;
}

} // namespace

} // namespace detail

std::size_t give_back_free_small_list_slabs() noexcept {
    using namespace detail;
    if (!slabs_used) return 0;
    Shared_Blocks& shared = shared_blocks();
    const std::lock_guard hold(shared.lock);
    if (own_lists()) return_own_blocks(shared);
    std::vector<Slab_Count> slabs;
    try {
        for (unsigned char* slab = static_cast<unsigned char*>(shared.slabs); slab != nullptr; slab = next_slab(slab)) {
            std::size_t c = 0;
            std::memcpy(&c, slab + sizeof(void*), sizeof c);
            slabs.push_back({slab, c, 0});
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    std::sort(slabs.begin(), slabs.end(), [](const Slab_Count& a, const Slab_Count& b) { return a.slab < b.slab; });
    for (std::size_t c = 0; c < small_classes; ++c)
        for (Free_Block* block = shared.free[c]; block != nullptr; block = block->next)
            if (Slab_Count* s = slab_of(slabs, block)) ++s->free;
    // Blocks cut from a slab: all that fit, or up to the carving point of the one being cut.
    const auto wholly_free = [&shared](const Slab_Count& s) {
        const std::size_t size = (s.c + 1) * 8;
        std::size_t cut = (slab_bytes - slab_header) / size;
        if (shared.carve[s.c] != nullptr && shared.carve[s.c] >= s.slab && shared.carve[s.c] <= s.slab + slab_bytes)
            cut = static_cast<std::size_t>(shared.carve[s.c] - (s.slab + slab_header)) / size;
        return s.free == cut;
    };
    std::size_t given = 0;
    for (Slab_Count& s : slabs)
        if (!wholly_free(s)) s.free = SIZE_MAX; // kept
    for (std::size_t c = 0; c < small_classes; ++c) {
        Free_Block** link = &shared.free[c];
        while (Free_Block* block = *link) {
            const Slab_Count* s = slab_of(slabs, block);
            if (s != nullptr && s->free != SIZE_MAX)
                *link = block->next;
            else
                link = &block->next;
        }
    }
    // The slab list relinked without the slabs given back, in its order.
    void** link = &shared.slabs;
    while (unsigned char* slab = static_cast<unsigned char*>(*link)) {
        const Slab_Count* s = slab_of(slabs, slab);
        if (s != nullptr && s->free != SIZE_MAX) {
            *link = next_slab(slab);
            if (shared.carve[s->c] != nullptr && shared.carve[s->c] >= slab && shared.carve[s->c] <= slab + slab_bytes)
                shared.carve[s->c] = shared.carve_end[s->c] = nullptr;
            std::free(slab);
            given += slab_bytes;
        } else {
            link = reinterpret_cast<void**>(slab);
        }
    }
    return given;
}

namespace detail {

Dptr_Pages_Had dptr_pages_had(const void* block, std::size_t block_bytes, std::size_t from_bytes,
                              std::size_t to_bytes) noexcept {
    Dptr_Pages_Had pages;
    // A mapped block is the system's private anonymous memory, whose pages never had are zero.
    if (!mapped(block_bytes) || block == nullptr || to_bytes <= from_bytes || to_bytes > block_bytes)
        return pages;
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0) return pages;
    // Over a few pages the plain reads cost less than asking (an open, a read and a close: some
    // 10 to 20 microseconds, against one to two a page mapped).
    constexpr std::size_t fewest_pages_asked = 32;
    pages.page = static_cast<std::size_t>(page);
    pages.first_byte = from_bytes / pages.page * pages.page;
    if (to_bytes - pages.first_byte < fewest_pages_asked * pages.page) return pages;
    pages.had =
        pages_had(static_cast<const unsigned char*>(block) + pages.first_byte, to_bytes - pages.first_byte);
    return pages;
}

void* dptr_storage_zeroed(std::size_t bytes) noexcept {
    if (mapped(bytes)) return map_zeroed(bytes);
    if (!small(bytes)) return std::calloc(1, bytes);
    void* block = take_small(bytes);
    if (block != nullptr) std::memset(block, 0, bytes);
    return block;
}

void* dptr_storage_grown(void* block, std::size_t old_bytes, std::size_t new_bytes, bool& zeroed) noexcept {
    zeroed = false;
    if (!mapped(new_bytes)) {
        if (!small(old_bytes) && !small(new_bytes)) return std::realloc(block, new_bytes);
        if (small(old_bytes) && small(new_bytes) && class_of(old_bytes) == class_of(new_bytes)) return block;
        void* moved = take_unset(new_bytes);
        if (moved == nullptr) return nullptr;
        std::memcpy(moved, block, std::min(old_bytes, new_bytes));
        give_unmapped(block, old_bytes);
        return moved;
    }
    if (mapped(old_bytes)) {
        // The pages past the old end come as fresh zero pages; those moved keep what they hold.
        void* moved = mremap(block, old_bytes, new_bytes, MREMAP_MAYMOVE);
        if (moved == MAP_FAILED) return nullptr;
        hide_from_leak_checker(block, old_bytes);
        show_to_leak_checker(moved, new_bytes);
        zeroed = true;
        return moved;
    }
    void* fresh = map_zeroed(new_bytes);
    if (fresh == nullptr) return nullptr;
    std::memcpy(fresh, block, old_bytes);
    give_unmapped(block, old_bytes);
    zeroed = true;
    return fresh;
}

void dptr_storage_free(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) return;
    if (mapped(bytes)) {
        hide_from_leak_checker(block, bytes);
        munmap(block, bytes);
    } else {
        give_unmapped(block, bytes);
    }
}

} // namespace detail
