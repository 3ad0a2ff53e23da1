#include "core/dptr_vct.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

namespace detail {

namespace {

bool mapped(std::size_t bytes) {
    return bytes >= dptr_mapped_bytes;
}

void* map_zeroed(std::size_t bytes) noexcept {
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

} // namespace

void* dptr_storage_zeroed(std::size_t bytes) noexcept {
    if (mapped(bytes)) return map_zeroed(bytes);
    return std::calloc(1, bytes);
}

void* dptr_storage_grown(void* block, std::size_t old_bytes, std::size_t new_bytes, bool& zeroed) noexcept {
    zeroed = false;
    if (!mapped(new_bytes)) return std::realloc(block, new_bytes);
    if (mapped(old_bytes)) {
        // The pages past the old end come as fresh zero pages; those moved keep what they hold.
        void* moved = mremap(block, old_bytes, new_bytes, MREMAP_MAYMOVE);
        if (moved == MAP_FAILED) return nullptr;
        zeroed = true;
        return moved;
    }
    void* fresh = map_zeroed(new_bytes);
    if (fresh == nullptr) return nullptr;
    std::memcpy(fresh, block, old_bytes);
    std::free(block);
    zeroed = true;
    return fresh;
}

void dptr_storage_free(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) return;
    if (mapped(bytes)) {
        munmap(block, bytes);
    } else {
        std::free(block);
    }
}

} // namespace detail
