// The C library's heaps: how many the process's threads share, and room taken ahead in the heap of
// a thread that is about to allocate a great deal in small pieces (the helpers of a model cache read).
#pragma once

#include <atomic>
#include <cstddef>

// Grows the heap the calling thread allocates from (its arena, in the GNU C library) so that its
// next allocations of about bytes together take no call to the system. A thread's heap grows by
// what each allocation lacks, a page or a few at a time, each step a change of the process's
// memory map under its lock for writing: the ten helpers of the railway cache's read grew theirs
// some 1,200 times in 40 ms and queued on that lock. The room is not touched (it costs no memory
// until it is used), and it stays with the heap for later allocations. In a fresh process the
// first call lifts the C library's mapping threshold to 1 MiB (and its trim threshold to 2 MiB) for
// good, as any freed block of that size does. Only a hint: nothing happens where the environment
// fixes a lower threshold or the heap cannot grow. Any thread.
void reserve_thread_heap(std::size_t bytes) noexcept;

// The most heaps (arenas, in the GNU C library) the process's threads allocate from, set once at the
// start of main before any thread is made. Left alone the C library makes up to eight for each core,
// one for each thread that finds the others busy; every heap keeps its own free room and its own top,
// which a closed model leaves behind in each (a load's workers each took one). Eight heaps are shared
// by the loads' and the cache read's threads with little waiting, and keep a load's peak and what
// stays resident after a model is closed lower. Overrides GLIBC_TUNABLES's glibc.malloc.arena_max.
void limit_heap_arenas() noexcept;

// With at_once, a heap's free top above 128 KiB goes back to the system when a block at it is
// freed: for a model's close, whose frees would otherwise leave the threads' heaps' tops resident
// for good (with 2 MiB, eight heaps kept up to that much each beside the next load). Without, the
// C library's mapping threshold is fixed at 32 MiB and the tops are kept up to 64 MiB (the highest
// values it would move them to after a large load's blocks), as after a close.
// Any thread.
void give_back_heap_tops(bool at_once) noexcept;

// While one lives, blocks of 1 MiB and more are mapped apart from the heaps again where a model's
// close (give_back_heap_tops) fixed the mapping threshold at 32 MiB: for the load of a model file.
// In a fresh process the threshold starts at 128 KiB and rises only as large blocks are freed, so
// a first load's tables and large lists were mapped apart, grown in place and given back at once
// when freed; after a close they came from the heaps, where each growth left the old block's
// pages resident beside the new one, and a second load of the railway sample peaked 2 to 4 MiB
// above the first. Where nothing fixed the threshold it is left as it is; the threshold the
// close fixed comes back when the last scope ends (a cache read after a close allocates and frees
// large blocks, and mapping each of them apart made it slower). Scopes may overlap on several
// threads. Any thread.
class Mapped_Load_Blocks {
public:
    Mapped_Load_Blocks() noexcept;
    ~Mapped_Load_Blocks();
    Mapped_Load_Blocks(const Mapped_Load_Blocks&) = delete;
    Mapped_Load_Blocks& operator=(const Mapped_Load_Blocks&) = delete;

private:
    bool counted_ = false;
};

// The heaps' free pages given back (malloc_trim) by the threads of a stage's jobs, each time the
// process has grown by a step since the last give-back. The geometry build's workers free what a
// job used before the next job, but each heap keeps the pages freed in it for its own later
// blocks: while the institute sample's openings were cut, the heaps of eight workers grew 2 to 3
// MiB beyond their blocks in use, the load's highest point. A give-back walks every heap (0.1 to
// 1 ms on the samples): after every job it cost a tenth of the load's processor time, so the size
// is looked at once a millisecond of the stage at most, and a give-back that gave back under a
// quarter of the step (the growth was the meshes' own) doubles the step. Any thread.
class Heap_Growth_Trim {
public:
    // Where the size comes from and what gives back; tests give their own.
    struct Sources {
        std::size_t (*resident_bytes)() noexcept = nullptr; // null: the process's resident size
        void (*give_back)() noexcept = nullptr;             // null: malloc_trim(0)
        long long look_every_ns = 1000000;
    };
    explicit Heap_Growth_Trim(std::size_t step_bytes) noexcept : Heap_Growth_Trim(step_bytes, Sources{}) {}
    Heap_Growth_Trim(std::size_t step_bytes, const Sources& sources) noexcept;
    Heap_Growth_Trim(const Heap_Growth_Trim&) = delete;
    Heap_Growth_Trim& operator=(const Heap_Growth_Trim&) = delete;

    // After a job: gives the heaps' free pages back when a look is due and the process has grown
    // by the step since the last give-back (or since the scope began), unless another thread is
    // giving back.
    void after_job() noexcept;
    // Give-backs so far and the step now; for tests and statistics.
    unsigned give_backs() const noexcept { return give_backs_.load(std::memory_order_relaxed); }
    std::size_t step_bytes() const noexcept { return step_.load(std::memory_order_relaxed); }

private:
    std::size_t resident() const noexcept;

    Sources sources_;
    std::atomic<std::size_t> step_;
    std::atomic<long long> next_look_ns_;
    std::atomic<std::size_t> base_;
    std::atomic<bool> busy_{false};
    std::atomic<unsigned> give_backs_{0};
};

// The process's resident size in bytes, 0 where the system does not tell. Any thread.
std::size_t process_resident_bytes() noexcept;
