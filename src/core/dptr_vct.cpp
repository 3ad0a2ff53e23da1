#include "core/dptr_vct.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

#include "platform/address_sanitizer.h"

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
        hide_from_leak_checker(block, old_bytes);
        show_to_leak_checker(moved, new_bytes);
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
        hide_from_leak_checker(block, bytes);
        munmap(block, bytes);
    } else {
        std::free(block);
    }
}

} // namespace detail
