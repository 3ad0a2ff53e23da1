#include "platform/large_blocks.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <new>

namespace {

constexpr std::size_t large_page = std::size_t{1} << 21;

// Bytes of the blocks mapped now. Large pages are asked for only once the blocks of the process
// are this large together: a first touch of a large page zeroes all 2 MiB of it, so a small
// model's half-filled blocks cost whole pages of memory, and paired loads of the railway and
// houten samples ran no slower (0.88 of the time) without the hint.
std::atomic<std::size_t> mapped_bytes{0};
constexpr std::size_t large_pages_from = std::size_t{256} << 20;

std::size_t rounded(std::size_t bytes) {
    return (bytes + large_page - 1) & ~(large_page - 1);
}

} // namespace

void* allocate_large_block(std::size_t bytes) {
    if (bytes == 0) bytes = 1;
    const std::size_t size = rounded(bytes);
    if (size < bytes) throw std::bad_alloc();
    // One large page more than needed, so that an aligned start can be cut out of it.
    void* raw = mmap(nullptr, size + large_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + large_page - 1) & ~(std::uintptr_t(large_page) - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const std::size_t tail = (start + size + large_page) - (aligned + size);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + size), tail);
    // Only a hint: without large pages the block works as any other.
    if (mapped_bytes.fetch_add(size, std::memory_order_relaxed) + size >= large_pages_from)
        madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void populate_large_block(void* block, std::size_t bytes) noexcept {
#ifdef MADV_POPULATE_WRITE
    // The small pages of the first `bytes` only: a block is mapped in whole large pages, and the
    // string pool's index of 1 MiB, in a mapping of 2, had its unused half backed as well (the
    // roof grid's open model held that MiB to its end).
    constexpr std::size_t page = 4096;
    if (block) madvise(block, ((bytes == 0 ? 1 : bytes) + page - 1) & ~(page - 1), MADV_POPULATE_WRITE);
#else
    (void)block;
    (void)bytes;
#endif
}

void advise_large_pages(void* block, std::size_t bytes) noexcept {
    if (block) madvise(block, rounded(bytes == 0 ? 1 : bytes), MADV_HUGEPAGE);
}

namespace {

// The small pages wholly inside [from, from + bytes) given to madvise with the advice.
void advise_inner_pages(void* from, std::size_t bytes, int advice) noexcept {
    constexpr std::uintptr_t page = 4096;
    const auto start = (reinterpret_cast<std::uintptr_t>(from) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(from) + bytes) & ~(page - 1);
    if (from != nullptr && end > start) madvise(reinterpret_cast<void*>(start), end - start, advice);
}

} // namespace

void discard_pages(void* from, std::size_t bytes) noexcept {
    advise_inner_pages(from, bytes, MADV_DONTNEED);
}

void populate_pages(void* from, std::size_t bytes) noexcept {
#ifdef MADV_POPULATE_WRITE
    advise_inner_pages(from, bytes, MADV_POPULATE_WRITE);
#else
    (void)from;
    (void)bytes;
#endif
}

void free_large_block(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) return;
    const std::size_t size = rounded(bytes == 0 ? 1 : bytes);
    munmap(block, size);
    mapped_bytes.fetch_sub(size, std::memory_order_relaxed);
}
