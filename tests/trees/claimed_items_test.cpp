// The build's stage of claimed items (claim_on_workers): every item is worked once, whatever the
// count of items and of workers, and a stop asked between items ends the stage with each item
// worked at most once. The calling thread sleeps between its wakes: a stage whose workers' wakes
// do not reach it never ends (with the wake left out, the first case hangs). A stop asked while
// one long item runs reaches that item.
#include "trees/detail/geometry_build_stages.h"

#include "geometry/tessellation.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

namespace bdata = boost::unit_test::data;
using geometry_build_detail::Build_Progress;
using geometry_build_detail::claim_on_workers;

BOOST_AUTO_TEST_SUITE(claimed_items)

BOOST_DATA_TEST_CASE(every_item_is_worked_once,
                     bdata::make({1, 2, 4, 8}) * bdata::make({1u, 3u, 99u, 100u, 101u, 4099u}), workers,
                     items) {
    Geometry_Build_Options options;
    options.workers = workers;
    // Many short stages one after the other: the stage's end is where a lost wake would hang.
    for (int round = 0; round < 40; ++round) {
        Build_Progress progress(options, false);
        auto worked = std::make_unique<std::atomic<int>[]>(items);
        std::atomic<int> beyond{0};
        const bool done = claim_on_workers(items, progress, [&](std::size_t i, int index) {
            if (i >= items || index < 1 || index > workers)
                ++beyond;
            else
                worked[i].fetch_add(1, std::memory_order_relaxed);
        });
        BOOST_TEST(done);
        BOOST_TEST(beyond.load() == 0);
        std::size_t once = 0;
        for (std::size_t i = 0; i < items; ++i)
            if (worked[i].load() == 1) ++once;
        BOOST_TEST(once == items, "round " << round);
    }
}

BOOST_AUTO_TEST_CASE(a_stop_between_items_ends_the_stage_with_no_item_worked_twice) {
    Geometry_Build_Options options;
    options.workers = 4;
    int asked = 0;
    options.cancelled = [&asked] { return ++asked >= 5; };
    Build_Progress progress(options, true);
    constexpr std::size_t items = 2000;
    auto worked = std::make_unique<std::atomic<int>[]>(items);
    const bool done = claim_on_workers(
        items, progress, [&](std::size_t i, int) { worked[i].fetch_add(1, std::memory_order_relaxed); });
    BOOST_TEST(!done);
    BOOST_TEST(asked >= 5);
    std::size_t twice = 0, all = 0;
    for (std::size_t i = 0; i < items; ++i) {
        if (worked[i].load() > 1) ++twice;
        if (worked[i].load() == 1) ++all;
    }
    BOOST_TEST(twice == 0u);
    BOOST_TEST(all >= 4u * items / 100, "the items before the stop are worked");
}

// One item that runs until its build is stopped (one product's hundred swept disks, or its two
// thousand openings, are one item of many seconds): the watching thread asks for a stop while it
// runs, not only once it ends, and the stop reaches the item through walk_stopped. The cancel
// answers true from its second question after the item began. Before, the stop was asked only
// after the item, which here ends by its own bound of two minutes with no stop seen.
BOOST_AUTO_TEST_CASE(a_stop_asked_while_one_long_item_runs_reaches_it) {
    for (const int workers : {1, 4}) {
        BOOST_TEST_CONTEXT("workers " << workers) {
            Geometry_Build_Options options;
            options.workers = workers;
            std::atomic<bool> started{false};
            std::atomic<int> asked_after_start{0};
            options.cancelled = [&] { return started.load() && ++asked_after_start >= 2; };
            const OpenGL::Tess_Stop_Scope stop(options.cancelled);
            Build_Progress progress(options, true);
            std::atomic<bool> stop_seen{false};
            const bool done = claim_on_workers(1, progress, [&](std::size_t, int) {
                started = true;
                const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
                while (std::chrono::steady_clock::now() < give_up) {
                    if (OpenGL::walk_stopped()) {
                        stop_seen = true;
                        break;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
            BOOST_TEST(!done);
            BOOST_TEST(stop_seen.load());
            BOOST_TEST(asked_after_start.load() >= 2);
        }
    }
}

BOOST_AUTO_TEST_SUITE_END()
