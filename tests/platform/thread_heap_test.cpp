// Room taken ahead in a thread's heap: the allocations a thread makes after the reservation come
// from one writable stretch of at least the room reserved, taken from the system in one step.
#include "platform/thread_heap.h"

#include <boost/test/unit_test.hpp>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <sstream>
#include <string>
#include <thread>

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
