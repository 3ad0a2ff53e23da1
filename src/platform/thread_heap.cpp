#include "platform/thread_heap.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// The room is taken in pieces of this size, each from the top of the heap. A piece at or above the
// C library's mapping threshold would be mapped apart: the first block freed, mapped apart in a
// fresh process (whose threshold is 128 KiB), lifts the threshold just above its size (glibc's
// dynamic threshold) and the trim threshold to twice that, which the pieces then stay below.
constexpr std::size_t lift_bytes = std::size_t{1} << 20;
constexpr std::size_t piece_bytes = lift_bytes - (std::size_t{64} << 10);
constexpr std::size_t most_pieces = 32;

// Measured on loads of 3 to 19 MB with eight to fifteen threads: four heaps cost a tenth to a half more
// CPU on the largest load and slowed the cache read; eight cost little and kept most of the gain.
constexpr int most_heaps = 8;

// A model's close gives back the threads' heaps' free tops. Left to the C library, its mapping and
// trim thresholds (blocks below the first come from the heaps; a heap's free top above the second
// goes back to the system when a block at it is freed) follow the largest block mapped apart and
// freed so far, up to 32 MiB and twice that: after a load's large blocks the threads' heaps kept
// their tops for good, 11 to 14 MiB resident after a model was closed, beside the next load. The
// close lowers the trim threshold for its own frees, then fixes both at those highest values
// (fixing them for the whole process made the first load's peak 2 MiB higher on the railway
// sample, and giving the tops back at every free cost the furniture model's load 3 % more CPU).
constexpr int heap_block_limit = 32 << 20;
constexpr int heap_top_kept = 64 << 20;
// The close's own frees give back every heap's top down to the C library's top pad (128 KiB):
// with 2 MiB the railway sample kept 2 MiB more after its second close, and its next load's peak
// was as much higher; the close took no longer.
constexpr int heap_top_given_back = 128 << 10;
// The mapping threshold of a load after a close. Paired on the railway sample, three loads in one
// process: 1 MiB kept the second and third peaks at the first's (92 MiB against 95) for the same
// processor time; 256 KiB made the second and third loads slower (0.14 to 0.19 s against 0.13 to
// 0.15: far more blocks mapped and unmapped one by one).
constexpr int load_block_limit = 1 << 20;

// Whether a close fixed the thresholds (the C library then no longer moves them), and the load
// scopes living, under one lock.
struct Threshold_State {
    std::mutex lock;
    bool fixed = false;
    int loads = 0;
};

Threshold_State& threshold_state() {
    static Threshold_State* const state = new Threshold_State;
    return *state;
}

} // namespace

void reserve_thread_heap(std::size_t bytes) noexcept {
    if (bytes == 0) return;
    {
        void* volatile lift = std::malloc(lift_bytes);
        std::free(lift);
    }
    // Allocated one after the other, then freed together: the heap keeps the room it grew to
    // (its top may be given back to the system, but not its size). One block of the whole room
    // would lift the thresholds as high: the heaps' tops below the trim threshold, which
    // malloc_trim does not give back, then stayed resident after a model was closed (12 to 16 MB
    // more after the railway cache's read). The volatile pointers keep the compiler from leaving
    // the pairs out.
    std::array<void* volatile, most_pieces> pieces{};
    const std::size_t count = std::min(most_pieces, (bytes + piece_bytes - 1) / piece_bytes);
    for (std::size_t k = 0; k < count; ++k)
        pieces[k] = std::malloc(piece_bytes);
    for (std::size_t k = count; k-- > 0;)
        std::free(pieces[k]);
}

void limit_heap_arenas() noexcept {
#ifdef M_ARENA_MAX
    mallopt(M_ARENA_MAX, most_heaps);
#endif
}

void give_back_heap_tops(bool at_once) noexcept {
#if defined(M_MMAP_THRESHOLD) && defined(M_TRIM_THRESHOLD)
    Threshold_State& state = threshold_state();
    const std::lock_guard hold(state.lock);
    state.fixed = true;
    if (at_once) {
        mallopt(M_TRIM_THRESHOLD, heap_top_given_back);
    } else {
        mallopt(M_MMAP_THRESHOLD, state.loads > 0 ? load_block_limit : heap_block_limit);
        mallopt(M_TRIM_THRESHOLD, heap_top_kept);
    }
#else
    (void)at_once;
#endif
}

Mapped_Load_Blocks::Mapped_Load_Blocks() noexcept {
#ifdef M_MMAP_THRESHOLD
    Threshold_State& state = threshold_state();
    const std::lock_guard hold(state.lock);
    if (state.loads++ == 0 && state.fixed) mallopt(M_MMAP_THRESHOLD, load_block_limit);
    counted_ = true;
#endif
}

Mapped_Load_Blocks::~Mapped_Load_Blocks() {
    if (!counted_) return;
#ifdef M_MMAP_THRESHOLD
    Threshold_State& state = threshold_state();
    const std::lock_guard hold(state.lock);
    if (--state.loads == 0 && state.fixed) mallopt(M_MMAP_THRESHOLD, heap_block_limit);
#endif
}

std::size_t process_resident_bytes() noexcept {
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[128];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0) return 0;
    text[got] = '\0';
    // "size resident shared ...", in pages: the second number.
    const char* at = std::strchr(text, ' ');
    const long page = sysconf(_SC_PAGESIZE);
    if (at == nullptr || page <= 0) return 0;
    return static_cast<std::size_t>(std::strtoull(at + 1, nullptr, 10)) * static_cast<std::size_t>(page);
}

namespace {

long long steady_ns() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void trim_heaps() noexcept {
    malloc_trim(0);
}

// A step doubled by give-backs that gave back little grows no further: a stage of large meshes
// still gives back its heaps' room every 32 MiB it grows.
constexpr std::size_t most_step_bytes = std::size_t{32} << 20;

} // namespace

Heap_Growth_Trim::Heap_Growth_Trim(std::size_t step_bytes, const Sources& sources) noexcept
    : sources_(sources), step_(std::max<std::size_t>(step_bytes, 1)),
      next_look_ns_(steady_ns() + std::max(sources.look_every_ns, 0LL)), base_(0) {
    if (sources_.resident_bytes == nullptr) sources_.resident_bytes = process_resident_bytes;
    if (sources_.give_back == nullptr) sources_.give_back = trim_heaps;
    base_.store(resident(), std::memory_order_relaxed);
}

std::size_t Heap_Growth_Trim::resident() const noexcept {
    return sources_.resident_bytes();
}

void Heap_Growth_Trim::after_job() noexcept {
    const long long now = steady_ns();
    long long due = next_look_ns_.load(std::memory_order_relaxed);
    if (now < due || !next_look_ns_.compare_exchange_strong(due, now + std::max(sources_.look_every_ns, 0LL),
                                                            std::memory_order_relaxed))
        return;
    const std::size_t before = resident();
    const std::size_t step = step_.load(std::memory_order_relaxed);
    if (before == 0 || before < base_.load(std::memory_order_relaxed) + step) return;
    if (busy_.exchange(true, std::memory_order_acquire)) return;
    sources_.give_back();
    const std::size_t after = resident();
    if (before - std::min(before, after) < step / 4)
        step_.store(std::min(step * 2, std::max(step, most_step_bytes)));
    base_.store(after, std::memory_order_relaxed);
    give_backs_.fetch_add(1, std::memory_order_relaxed);
    busy_.store(false, std::memory_order_release);
}
