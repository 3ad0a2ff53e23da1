// Room taken ahead in a thread's heap: the allocations a thread makes after the reservation come
// from one writable stretch of at least the room reserved, taken from the system in one step.
#include "platform/thread_heap.h"

#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <atomic>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace thread_heap_test {

// The bytes and permissions of the mapping of this process that holds address, from the
// system's list of the process's mappings; 0 when none holds it.
struct Mapping {
    std::uintptr_t bytes = 0;
    std::string permissions;
};

Mapping mapping_of(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, permissions;
        fields >> range >> permissions;
        const std::size_t dash = range.find('-');
        const std::uintptr_t begin = std::stoull(range.substr(0, dash), nullptr, 16);
        const std::uintptr_t end = std::stoull(range.substr(dash + 1), nullptr, 16);
        if (at >= begin && at < end) return {end - begin, permissions};
    }
    return {};
}

// A resident size the test sets and give-backs it counts, for Heap_Growth_Trim's sources; a
// give-back takes the size down by what the test says it gives back.
std::atomic<std::size_t> fake_resident{0};
std::atomic<std::size_t> fake_given_back{0};
std::atomic<unsigned> fake_give_backs{0};

std::size_t fake_resident_bytes() noexcept {
    return fake_resident.load();
}

void fake_give_back() noexcept {
    ++fake_give_backs;
    fake_resident -= std::min(fake_resident.load(), fake_given_back.load());
}

Heap_Growth_Trim::Sources fake_sources(long long look_every_ns = 0) {
    fake_resident = std::size_t{100} << 20;
    fake_given_back = 0;
    fake_give_backs = 0;
    Heap_Growth_Trim::Sources sources;
    sources.resident_bytes = fake_resident_bytes;
    sources.give_back = fake_give_back;
    sources.look_every_ns = look_every_ns;
    return sources;
}

constexpr std::size_t kib = 1024;

} // namespace thread_heap_test

using namespace thread_heap_test;

BOOST_AUTO_TEST_SUITE(thread_heap)

// The sanitizers' allocator has heaps of its own: the C library's arenas are not used there.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
BOOST_AUTO_TEST_CASE(a_new_threads_heap_is_grown_once_by_the_room_reserved) {
    constexpr std::size_t room = std::size_t{6} << 20;
    Mapping before, after;
    // A new thread starts on a heap of its own, a few pages grown.
    std::thread([&] {
        void* volatile first = std::malloc(64);
        before = mapping_of(first);
        std::free(first);
        reserve_thread_heap(room);
        void* volatile next = std::malloc(64);
        after = mapping_of(next);
        std::free(next);
    }).join();
    BOOST_TEST(before.bytes > 0u);
    BOOST_TEST(before.bytes < room);
    BOOST_TEST(after.permissions.substr(0, 2) == "rw");
    BOOST_TEST(after.bytes >= room);
}

// After a model's close has fixed the C library's thresholds, a block of 2 MiB comes from the heap;
// while a load's scope lives (one, or two overlapping on two threads) it is mapped apart, and
// once the last scope ends it comes from the heap again.
BOOST_AUTO_TEST_CASE(blocks_of_a_load_after_a_close_are_mapped_apart_until_the_last_load_ends) {
    constexpr std::size_t bytes = std::size_t{2} << 20;
    // Whether a block of that size is a mapping of its own, by the C library's count of them,
    // where the heaps' free room does not hold it (as after a close, which gives it back).
    const auto mapped_apart = [] {
        malloc_trim(0);
        const std::size_t before = mallinfo2().hblks;
        void* volatile block = std::malloc(bytes);
        const std::size_t during = mallinfo2().hblks;
        std::free(block);
        return during > before;
    };
    give_back_heap_tops(true);
    give_back_heap_tops(false);
    BOOST_TEST(!mapped_apart());
    {
        const Mapped_Load_Blocks load;
        BOOST_TEST(mapped_apart());
        bool inner = false, after_inner = false;
        std::thread([&] {
            {
                const Mapped_Load_Blocks second;
                inner = mapped_apart();
            }
            after_inner = mapped_apart();
        }).join();
        BOOST_TEST(inner);
        BOOST_TEST(after_inner);
        // A close while a load lives leaves the load's blocks mapped apart.
        give_back_heap_tops(true);
        give_back_heap_tops(false);
        BOOST_TEST(mapped_apart());
    }
    BOOST_TEST(!mapped_apart());
}
#endif

// The heaps give back once the process has grown by the step since the scope began or since the
// last give-back, which counts from the size left after it; a give-back that gives back under a
// quarter of the step doubles it, one that gives back more keeps it.
BOOST_AUTO_TEST_CASE(heaps_give_back_after_each_step_of_growth_and_a_fruitless_give_back_doubles_the_step) {
    struct Case {
        std::size_t grown_kib;      // since the last give-back (or the start)
        std::size_t given_back_kib; // by the give-back, if one comes
        unsigned give_backs;        // so far, after the job
        std::size_t step_kib;       // after the job
    };
    const Case cases[] = {
        {0, 0, 0, 512},      {511, 0, 0, 512}, // below the step: nothing
        {512, 400, 1, 512},                    // a step: given back, and most of it
        {100, 0, 1, 512},    {511, 0, 1, 512}, // counted from the size after the give-back
        {512, 100, 2, 1024},                   // little given back: the step doubles
        {1023, 0, 2, 1024},  {1024, 512, 3, 1024}, {1024, 0, 4, 2048},
    };
    const Heap_Growth_Trim::Sources sources = fake_sources();
    Heap_Growth_Trim heaps(512 * kib, sources);
    std::size_t base = fake_resident;
    for (const Case& c : cases) {
        BOOST_TEST_CONTEXT("grown " << c.grown_kib << " KiB") {
            fake_resident = base + c.grown_kib * kib;
            fake_given_back = c.given_back_kib * kib;
            const unsigned before = fake_give_backs;
            heaps.after_job();
            BOOST_TEST(fake_give_backs == c.give_backs);
            BOOST_TEST(heaps.give_backs() == c.give_backs);
            BOOST_TEST(heaps.step_bytes() == c.step_kib * kib);
            if (fake_give_backs != before) base = fake_resident;
        }
    }
}

// The size is looked at no more often than the sources say: a scope whose first look is an hour
// away gives nothing back, however much the process grows; a size the system does not tell (0)
// gives nothing back either.
BOOST_AUTO_TEST_CASE(heaps_give_back_nothing_before_a_look_is_due_or_without_a_size) {
    constexpr long long hour_ns = 3600LL * 1000 * 1000 * 1000;
    {
        Heap_Growth_Trim heaps(512 * kib, fake_sources(hour_ns));
        fake_resident += std::size_t{64} << 20;
        for (int i = 0; i < 100; ++i)
            heaps.after_job();
        BOOST_TEST(fake_give_backs == 0u);
        BOOST_TEST(heaps.give_backs() == 0u);
    }
    {
        Heap_Growth_Trim heaps(512 * kib, fake_sources());
        fake_resident = 0;
        heaps.after_job();
        BOOST_TEST(fake_give_backs == 0u);
    }
}

// Many workers ending jobs at once: each step of growth is given back once, by one of them.
BOOST_AUTO_TEST_CASE(workers_ending_jobs_together_give_back_each_step_once) {
    const Heap_Growth_Trim::Sources sources = fake_sources();
    fake_given_back = 512 * kib; // back to the size at the start
    Heap_Growth_Trim heaps(512 * kib, sources);
    fake_resident += 512 * kib;
    std::vector<std::thread> workers;
    for (int w = 0; w < 8; ++w)
        workers.emplace_back([&] {
            for (int i = 0; i < 1000; ++i)
                heaps.after_job();
        });
    for (std::thread& t : workers)
        t.join();
    BOOST_TEST(fake_give_backs == 1u);
    BOOST_TEST(heaps.give_backs() == 1u);
}

// With the process's own size and the C library's give-back: the size is the kernel's (a few
// pages at least), and a step of growth made of freed heap blocks is given back.
BOOST_AUTO_TEST_CASE(the_process_size_is_told_and_its_freed_heap_pages_go_back) {
    BOOST_TEST(process_resident_bytes() > 0u);
    Heap_Growth_Trim::Sources sources;
    sources.look_every_ns = 0;
    Heap_Growth_Trim heaps(std::size_t{1} << 20, sources);
    {
        // 8 MiB in blocks below the mapping threshold, touched, then freed but for a block
        // allocated after them, which keeps their room from being the heap's top.
        std::vector<void*> blocks;
        for (int i = 0; i < 256; ++i) {
            blocks.push_back(std::malloc(32 * kib));
            std::memset(blocks.back(), 1, 32 * kib);
        }
        void* volatile pin = std::malloc(64);
        for (void* b : blocks)
            std::free(b);
        heaps.after_job();
        std::free(pin);
    }
    BOOST_TEST(heaps.give_backs() == 1u);
}

BOOST_AUTO_TEST_CASE(reserving_nothing_or_more_than_a_heap_leaves_allocations_working) {
    std::thread([] {
        reserve_thread_heap(0);
        reserve_thread_heap(std::size_t{1} << 30);
        void* volatile block = std::malloc(1000);
        BOOST_TEST(block != nullptr);
        std::free(block);
    }).join();
}

BOOST_AUTO_TEST_SUITE_END()
