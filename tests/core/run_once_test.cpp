#include "core/run_once.h"

#include <boost/test/unit_test.hpp>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

BOOST_AUTO_TEST_SUITE(run_once)

// Threads that meet one flag together: the work runs once, and every caller returns only once it
// is done (each sees what it made).
BOOST_AUTO_TEST_CASE(callers_beside_the_first_wait_for_its_work_and_it_runs_once) {
    for (int round = 0; round < 200; ++round) {
        Run_Once once;
        std::atomic<int> runs{0};
        int made = 0;
        std::atomic<int> seen_made{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                once.run([&] {
                    runs.fetch_add(1);
                    made = 7;
                });
                if (made == 7) seen_made.fetch_add(1);
            });
        for (std::thread& t : threads)
            t.join();
        BOOST_TEST(runs.load() == 1);
        BOOST_TEST(seen_made.load() == 4);
        BOOST_TEST(once.is_done());
    }
}

// Work that throws (a stopped load ends an item's build so) leaves the flag for the next caller,
// on this thread and on a thread that waited meanwhile; work that returns ends it.
BOOST_AUTO_TEST_CASE(work_that_throws_is_run_again_by_the_next_caller) {
    Run_Once once;
    int tries = 0;
    const auto work = [&] {
        if (++tries < 3) throw std::runtime_error("stopped");
    };
    BOOST_CHECK_THROW(once.run(work), std::runtime_error);
    BOOST_TEST(!once.is_done());
    std::thread other([&] { BOOST_CHECK_THROW(once.run(work), std::runtime_error); });
    other.join();
    BOOST_TEST(tries == 2);
    once.run(work);
    once.run(work);
    BOOST_TEST(tries == 3);
    BOOST_TEST(once.is_done());
}

BOOST_AUTO_TEST_SUITE_END()
