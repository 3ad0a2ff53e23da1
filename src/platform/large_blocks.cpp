#include "platform/large_blocks.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

namespace {

constexpr std::size_t large_page = std::size_t{1} << 21;

// Bytes of the blocks mapped now. Large pages are asked for only once the blocks of the process
// are this large together: a first touch of a large page zeroes all 2 MiB of it, so a small
// model's half-filled blocks cost whole pages of memory, and paired loads of the railway and
// houten samples ran no slower (0.88 of the time) without the hint.
std::atomic<std::size_t> mapped_bytes{0};
constexpr std::size_t large_pages_from = std::size_t{256} << 20;

// Free large pages asked for beyond a caller's own: with a few free, the other processes take them
// and the system keeps its last free memory in reserve (an allocation below its marks reclaims
// first). A throwaway program touching one fresh block at a time found 7 to 11 free: first touches
// of 0.06 to 43 ms, half of them over a millisecond; 1,300 free: 0.06 ms each time.
constexpr std::size_t large_pages_spare_at_hand = 32;

// Cleared by a first touch slower than quick_large_page_touch (note_large_page_touch).
std::atomic<bool> large_page_hints{true};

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
    // Past the threshold only where the system has the pages free as they are: without them a
    // first touch waits while it compacts or reclaims memory (a load of 430 MB in feet on two
    // processors, its memory full of file pages, took 7.4 s against 5.6 with the check).
    // Free runs of the system's lists may still cost a wait each: on a virtual machine whose
    // balloon hands free memory back to its host, every first touch of such a run waits for the
    // host to back it again (the loading thread of a 161 MB file in feet spent a third of its
    // entities' time so). The first large page is touched here, timed.
    const std::size_t together = mapped_bytes.fetch_add(size, std::memory_order_relaxed) + size;
    const bool quick = large_page_hints_allowed();
    // The system's list is read only where its answer counts.
    if (together >= large_pages_from && quick &&
        large_block_hint_wanted(together, size, free_large_pages_now(), quick)) {
        auto* const first = reinterpret_cast<unsigned char*>(aligned);
        madvise(first, size, MADV_HUGEPAGE);
        const First_Touch_Clock touch;
        *static_cast<volatile unsigned char*>(first) = 0; // the block is zero-filled: it stays so
        note_large_page_touch(touch.seconds());
        if (!large_page_hints_allowed() && size > large_page)
            madvise(first + large_page, size - large_page, MADV_NOHUGEPAGE);
    }
    return reinterpret_cast<void*>(aligned);
}

namespace {

double clock_seconds(clockid_t clock) noexcept {
    timespec now{};
    if (clock_gettime(clock, &now) != 0) return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The thread's involuntary context switches so far (its processor taken by another), or -1 where
// the system does not tell.
long times_preempted() noexcept {
#ifdef RUSAGE_THREAD
    rusage usage{};
    if (getrusage(RUSAGE_THREAD, &usage) == 0) return usage.ru_nivcsw;
#endif
    return -1;
}

} // namespace

First_Touch_Clock::First_Touch_Clock() noexcept
    : wall_(clock_seconds(CLOCK_MONOTONIC)), processor_(clock_seconds(CLOCK_THREAD_CPUTIME_ID)),
      preempted_(times_preempted()) {}

double First_Touch_Clock::seconds() const noexcept {
    const double wall = clock_seconds(CLOCK_MONOTONIC) - wall_;
    const double processor = clock_seconds(CLOCK_THREAD_CPUTIME_ID) - processor_;
    const long preempted = times_preempted();
    return first_touch_seconds(wall, processor, preempted_ >= 0 && preempted > preempted_);
}

double first_touch_seconds(double wall, double thread_processor, bool preempted) noexcept {
    // Without the thread's own time (or a wall time) the wall time stands, as it would unpreempted.
    if (!preempted || wall != wall || thread_processor != thread_processor) return wall;
    return std::min(wall, std::max(thread_processor, 0.0));
}

void note_large_page_touch(double seconds) noexcept {
    if (!(seconds <= quick_large_page_touch)) large_page_hints.store(false, std::memory_order_relaxed);
}

bool large_page_hints_allowed() noexcept {
    return large_page_hints.load(std::memory_order_relaxed);
}

void allow_large_page_hints() noexcept {
    large_page_hints.store(true, std::memory_order_relaxed);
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

std::vector<std::uint8_t> pages_had(const void* from, std::size_t bytes) noexcept {
    std::vector<std::uint8_t> had;
    const long page_size = sysconf(_SC_PAGESIZE);
    const auto begin = reinterpret_cast<std::uintptr_t>(from);
    if (bytes == 0 || page_size <= 0 || begin % static_cast<std::uintptr_t>(page_size) != 0 ||
        begin > std::numeric_limits<std::uintptr_t>::max() - bytes)
        return had;
    const auto page = static_cast<std::uintptr_t>(page_size);
    const std::uintptr_t first = begin / page;
    const std::size_t pages = static_cast<std::size_t>((bytes + page - 1) / page);
    try {
        had.assign(pages, 0);
    } catch (const std::bad_alloc&) {
        return had;
    }
    const int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        had.clear();
        return had;
    }
    // An entry a page: bit 63 the page is present, bit 62 it is in swap (or a migration's entry).
    constexpr std::uint64_t had_bits = (std::uint64_t{1} << 63) | (std::uint64_t{1} << 62);
    constexpr std::size_t entries_a_read = 512;
    std::uint64_t entries[entries_a_read];
    for (std::size_t done = 0; done < pages;) {
        const std::size_t n = std::min(pages - done, entries_a_read);
        const auto want = static_cast<ssize_t>(n * sizeof(std::uint64_t));
        const auto at = static_cast<off_t>((first + done) * sizeof(std::uint64_t));
        if (pread(fd, entries, static_cast<std::size_t>(want), at) != want) {
            had.clear();
            break;
        }
        for (std::size_t k = 0; k < n; ++k)
            had[done + k] = (entries[k] & had_bits) != 0 ? 1 : 0;
        done += n;
    }
    close(fd);
    return had;
}

void free_large_block(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) return;
    const std::size_t size = rounded(bytes == 0 ? 1 : bytes);
    munmap(block, size);
    mapped_bytes.fetch_sub(size, std::memory_order_relaxed);
}

namespace {

std::size_t saturated_add(std::size_t a, std::size_t b) noexcept {
    return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max() : a + b;
}

// The free large pages of one zone line's counts (the words after "zone NAME").
std::size_t free_large_pages_of_line(std::string_view counts, unsigned large_order) noexcept {
    std::size_t total = 0;
    unsigned order = 0;
    std::size_t at = 0;
    while (at < counts.size()) {
        while (at < counts.size() && (counts[at] == ' ' || counts[at] == '\t'))
            ++at;
        if (at == counts.size()) break;
        std::size_t count = 0;
        bool digits = false;
        for (; at < counts.size() && counts[at] >= '0' && counts[at] <= '9'; ++at) {
            digits = true;
            const auto digit = static_cast<std::size_t>(counts[at] - '0');
            count = count > (std::numeric_limits<std::size_t>::max() - digit) / 10
                        ? std::numeric_limits<std::size_t>::max()
                        : count * 10 + digit;
        }
        if (!digits || (at < counts.size() && counts[at] != ' ' && counts[at] != '\t'))
            return 0; // not a count
        if (order >= large_order) {
            const unsigned above = order - large_order;
            // A run of 2^above large pages; beyond the word's width it counts as the most there is.
            const std::size_t pages = above >= std::numeric_limits<std::size_t>::digits
                                          ? std::numeric_limits<std::size_t>::max()
                                          : std::size_t{1} << above;
            const std::size_t run_pages =
                count != 0 && pages > std::numeric_limits<std::size_t>::max() / count
                    ? std::numeric_limits<std::size_t>::max()
                    : count * pages;
            total = saturated_add(total, run_pages);
        }
        ++order;
    }
    return total;
}

} // namespace

std::size_t free_large_pages_listed(std::string_view text, unsigned large_order) noexcept {
    std::size_t total = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // "Node 0, zone   Normal  73303  97878 ...": the counts follow the zone's name.
        const std::size_t zone = line.find("zone");
        if (zone == std::string_view::npos) continue;
        std::size_t at = zone + 4;
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            ++at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t')
            ++at;
        if (at == zone + 4) continue;
        total = saturated_add(total, free_large_pages_of_line(line.substr(at), large_order));
    }
    return total;
}

std::size_t free_large_pages_now() noexcept {
    constexpr std::size_t untold = std::numeric_limits<std::size_t>::max();
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0 || (page & (page - 1)) != 0 || static_cast<std::size_t>(page) >= large_page) return untold;
    unsigned order = 0;
    for (std::size_t run = static_cast<std::size_t>(page); run < large_page; run <<= 1)
        ++order;
    const int file = open("/proc/buddyinfo", O_RDONLY | O_CLOEXEC);
    if (file < 0) return untold;
    // A zone's line is some 100 bytes and a machine has a few zones a memory node.
    char text[16384];
    std::size_t length = 0;
    for (ssize_t got; length < sizeof text && (got = read(file, text + length, sizeof text - length)) > 0;)
        length += static_cast<std::size_t>(got);
    close(file);
    if (length == 0 || length == sizeof text) return untold; // unread, or too long to tell
    return free_large_pages_listed(std::string_view(text, length), order);
}

bool large_pages_at_hand(std::size_t blocks) noexcept {
    const std::size_t free_pages = free_large_pages_now();
    if (free_pages == std::numeric_limits<std::size_t>::max()) return true;
    const std::size_t wanted = blocks > std::numeric_limits<std::size_t>::max() - large_pages_spare_at_hand
                                   ? std::numeric_limits<std::size_t>::max()
                                   : blocks + large_pages_spare_at_hand;
    return free_pages >= wanted;
}

bool large_block_hint_wanted(std::size_t mapped_together, std::size_t block_bytes,
                             std::size_t free_large_pages, bool touches_quick) noexcept {
    if (mapped_together < large_pages_from || !touches_quick) return false;
    if (free_large_pages == std::numeric_limits<std::size_t>::max()) return true;
    const std::size_t blocks = block_bytes / large_page + (block_bytes % large_page != 0 ? 1 : 0);
    return blocks <= std::numeric_limits<std::size_t>::max() - large_pages_spare_at_hand &&
           free_large_pages >= blocks + large_pages_spare_at_hand;
}
