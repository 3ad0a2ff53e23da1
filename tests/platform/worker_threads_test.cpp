// The kept worker threads: jobs given together run at once, each on a thread of its own; a
// thread is kept for the next job; a join waits for its job.
#include "platform/processes.h"
#include "platform/worker_threads.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <latch>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace worker_threads_test {

// The ids of the threads that ran jobs.
struct Thread_Ids {
    std::mutex lock;
    std::set<std::thread::id> ids;
    void add() {
        std::lock_guard hold(lock);
        ids.insert(std::this_thread::get_id());
    }
};

// Jobs that each wait until all of them have started: they end only if they run at once.
std::set<std::thread::id> run_together(int jobs) {
    Thread_Ids seen;
    std::latch all(jobs);
    {
        std::vector<Pooled_Thread> threads;
        for (int i = 0; i < jobs; ++i)
            threads.emplace_back([&] {
                seen.add();
                all.arrive_and_wait();
            });
    }
    return seen.ids;
}

// Waits until the only owner left is held itself, as long as a loaded machine may take to run the
// released job's thread (a minute at most).
void wait_for_one_owner(const std::shared_ptr<int>& held) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (held.use_count() > 1 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Where a thread's stack lies, and where one of its frames is.
struct Stack_Seen {
    std::uintptr_t low = 0;
    std::size_t size = 0;
    std::uintptr_t frame = 0;
};

Stack_Seen this_stack() {
    Stack_Seen seen;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return seen;
    void* low = nullptr;
    if (pthread_attr_getstack(&attr, &low, &seen.size) != 0) seen.size = 0;
    pthread_attr_destroy(&attr);
    seen.low = reinterpret_cast<std::uintptr_t>(low);
    volatile char here = 0;
    seen.frame = reinterpret_cast<std::uintptr_t>(&here);
    return seen;
}

// Writes depth pieces of 64 KiB down the stack; the sum keeps the compiler from leaving them out.
unsigned go_deep(int depth) {
    volatile char piece[64 * 1024];
    for (std::size_t i = 0; i < sizeof piece; i += 4096)
        piece[i] = static_cast<char>(depth);
    return depth == 0 ? 0u : go_deep(depth - 1) + static_cast<unsigned char>(piece[4096]);
}

std::size_t default_stack_bytes() {
    pthread_attr_t attr;
    std::size_t size = 0;
    if (pthread_getattr_default_np(&attr) != 0) return 0;
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
    return size;
}

} // namespace worker_threads_test

using namespace worker_threads_test;

BOOST_AUTO_TEST_SUITE(worker_threads)

// More jobs than threads kept (the first round of 17 after rounds of fewer) start new ones.
BOOST_DATA_TEST_CASE(jobs_given_together_run_at_once_each_on_a_thread_of_its_own,
                     bdata::make({1, 3, 9, 17, 4}), jobs) {
    const std::set<std::thread::id> ids = run_together(jobs);
    BOOST_TEST(ids.size() == static_cast<std::size_t>(jobs));
    BOOST_TEST(ids.count(std::this_thread::get_id()) == 0u);
}

BOOST_DATA_TEST_CASE(the_next_round_of_jobs_takes_the_kept_threads, bdata::make({1, 2, 8}), jobs) {
    const std::set<std::thread::id> first = run_together(jobs);
    const std::size_t started = pooled_threads_started();
    BOOST_TEST(pooled_threads_idle() >= static_cast<std::size_t>(jobs));
    for (int round = 0; round < 3; ++round) {
        const std::set<std::thread::id> again = run_together(jobs);
        BOOST_TEST(again.size() == static_cast<std::size_t>(jobs));
        BOOST_TEST(pooled_threads_started() == started);
    }
    // A thread of the first round ran one of the last, or all were taken by other rounds' order.
    const std::set<std::thread::id> last = run_together(jobs);
    std::size_t shared = 0;
    for (const std::thread::id& id : last)
        shared += first.count(id);
    BOOST_TEST(shared > 0u);
}

BOOST_AUTO_TEST_CASE(a_join_waits_for_its_job_and_returns_at_once_after) {
    std::atomic<bool> done{false};
    Pooled_Thread slow([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        done = true;
    });
    BOOST_TEST(slow.joinable());
    slow.join();
    BOOST_TEST(done.load());
    BOOST_TEST(!slow.joinable());
    slow.join(); // nothing to wait for
    Pooled_Thread none;
    BOOST_TEST(!none.joinable());
}

// As with std::jthread, the new job has started when the old one is waited for.
BOOST_AUTO_TEST_CASE(an_assignment_waits_for_the_job_it_replaces) {
    std::atomic<bool> first{false}, second{false};
    Pooled_Thread t([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        first = true;
    });
    t = Pooled_Thread([&] { second = true; });
    BOOST_TEST(first.load());
    t.join();
    BOOST_TEST(second.load());
    Pooled_Thread moved(std::move(t));
    BOOST_TEST(!moved.joinable());
}

// A job that gives jobs of its own (a stage run beside another, each with its workers) and waits
// for them, while the jobs beside it wait for each other.
BOOST_AUTO_TEST_CASE(jobs_given_by_jobs_run_at_once_with_those_beside_them) {
    constexpr int outer = 3, inner = 4;
    std::latch all(outer * (inner + 1));
    std::atomic<int> ran{0};
    {
        std::vector<Pooled_Thread> threads;
        for (int i = 0; i < outer; ++i)
            threads.emplace_back([&] {
                std::vector<Pooled_Thread> own;
                for (int k = 0; k < inner; ++k)
                    own.emplace_back([&] {
                        all.arrive_and_wait();
                        ++ran;
                    });
                all.arrive_and_wait();
                ++ran;
            });
    }
    BOOST_TEST(ran.load() == outer * (inner + 1));
}

// A job let go of before it ends runs on, and its thread frees it (and what it holds) after;
// one let go of after it ended is freed at once. Neither is waited for.
BOOST_AUTO_TEST_CASE(a_released_job_runs_on_and_its_thread_frees_it) {
    auto held = std::make_shared<int>(0);
    std::latch go(1);
    std::atomic<bool> ran{false};
    {
        Pooled_Thread t([held, &go, &ran] {
            go.wait();
            ran = true;
        });
        t.release();
        BOOST_TEST(!t.joinable());
    }
    BOOST_TEST(!ran.load());
    go.count_down();
    wait_for_one_owner(held);
    BOOST_TEST(ran.load());
    BOOST_TEST(held.use_count() == 1);
    std::atomic<bool> quick{false};
    Pooled_Thread ended([held, &quick] { quick = true; });
    while (!quick.load())
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ended.release();
    wait_for_one_owner(held);
    BOOST_TEST(held.use_count() == 1);
}

BOOST_AUTO_TEST_CASE(arguments_are_passed_as_to_a_thread) {
    int sum = 0;
    const auto add = [](int& into, int a, int b) { into = a + b; };
    { Pooled_Thread t(add, std::ref(sum), 2, 3); }
    BOOST_TEST(sum == 5);
}

BOOST_DATA_TEST_CASE(run_on_threads_runs_every_body_once_at_once, bdata::make({1u, 2u, 6u, 12u}), count) {
    std::vector<std::atomic<int>> runs(count);
    Thread_Ids seen;
    std::latch all(static_cast<std::ptrdiff_t>(count));
    run_on_threads(count, [&](unsigned t) {
        ++runs[t];
        seen.add();
        all.arrive_and_wait();
    });
    for (unsigned t = 0; t < count; ++t)
        BOOST_TEST(runs[t].load() == 1, "body " << t);
    BOOST_TEST(seen.ids.size() == count);
    BOOST_TEST(seen.ids.count(std::this_thread::get_id()) == 1u);
}

// The kept threads' stacks are cut from one room until it is used up and the C library's after
// that (40 threads together pass the room's 32): each the default size at least, each thread's
// frames inside its own, no two of them overlapping, and 4 MiB deep usable on every one.
BOOST_AUTO_TEST_CASE(every_kept_thread_has_a_whole_stack_of_its_own) {
    constexpr int jobs = 40;
    std::vector<Stack_Seen> stacks(jobs);
    std::vector<unsigned> depths(jobs);
    std::latch all(jobs);
    {
        std::vector<Pooled_Thread> threads;
        for (int i = 0; i < jobs; ++i)
            threads.emplace_back([&, i] {
                stacks[i] = this_stack();
                depths[i] = go_deep(64);
                all.arrive_and_wait();
            });
    }
    const std::size_t wanted = default_stack_bytes();
    BOOST_TEST(wanted > 0u);
    for (int i = 0; i < jobs; ++i) {
        const Stack_Seen& s = stacks[i];
        BOOST_TEST(s.size >= wanted, "thread " << i);
        BOOST_TEST((s.frame > s.low && s.frame < s.low + s.size), "thread " << i);
        BOOST_TEST(depths[i] == 64u * 65u / 2u, "thread " << i); // 64 + 63 + ... + 1
    }
    std::sort(stacks.begin(), stacks.end(),
              [](const Stack_Seen& a, const Stack_Seen& b) { return a.low < b.low; });
    for (int i = 1; i < jobs; ++i)
        BOOST_TEST(stacks[i - 1].low + stacks[i - 1].size <= stacks[i].low,
                   "stacks " << i - 1 << " and " << i);
}

BOOST_AUTO_TEST_SUITE_END()
