// The kept worker threads: jobs given together run at once, each on a thread of its own; a
// thread is kept for the next job; a join waits for its job.
#include "platform/processes.h"
#include "platform/worker_threads.h"

#include <sys/mman.h>
#include <unistd.h>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <alloca.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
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

// Counts the ends of the threads that touched it.
std::atomic<int> thread_ends{0};
struct Counted_End {
    bool touched = false;
    ~Counted_End() {
        if (touched) ++thread_ends;
    }
};
thread_local Counted_End counted_end;

// The resident pages of the whole pages inside [from, from + bytes); -1 when the system cannot tell.
long resident_pages(std::uintptr_t from, std::size_t bytes) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin = (from + page - 1) & ~(page - 1);
    const std::uintptr_t end = (from + bytes) & ~(page - 1);
    if (end <= begin) return 0;
    std::vector<unsigned char> resident((end - begin) / page);
    if (mincore(reinterpret_cast<void*>(begin), end - begin, resident.data()) != 0) return -1;
    long count = 0;
    for (unsigned char r : resident)
        count += r & 1;
    return count;
}

// Writes every page of bytes of the calling thread's stack; where they lay.
[[gnu::noinline]] std::uintptr_t touch_stack(std::size_t bytes) {
    auto* block = static_cast<volatile char*>(alloca(bytes));
    for (std::size_t i = 0; i < bytes; i += 1024)
        block[i] = 1;
    return reinterpret_cast<std::uintptr_t>(block);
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

// A job taken back before it began never runs and is freed with what it holds; one that began
// cannot be taken back, and its join waits for it as before. Whether a given job had begun
// depends on the machine: each outcome is checked as it comes.
BOOST_AUTO_TEST_CASE(a_job_not_begun_is_withdrawn_and_never_runs) {
    Pooled_Thread none;
    BOOST_TEST(!none.withdraw());
    // Begun: it holds the latch's count until told to end.
    std::latch begun(1), end(1);
    std::atomic<bool> ran{false};
    Pooled_Thread running([&] {
        begun.count_down();
        end.wait();
        ran = true;
    });
    begun.wait();
    BOOST_TEST(!running.withdraw());
    BOOST_TEST(running.joinable());
    end.count_down();
    running.join();
    BOOST_TEST(ran.load());
    // Many at once, each taken back or waited for; the threads of those taken back take later jobs.
    constexpr int jobs = 64;
    auto held = std::make_shared<int>(0);
    std::vector<std::atomic<int>> runs(jobs);
    std::vector<Pooled_Thread> threads;
    for (int i = 0; i < jobs; ++i)
        threads.emplace_back([held, &runs, i] { ++runs[static_cast<std::size_t>(i)]; });
    int withdrawn = 0, wrong = 0;
    for (int i = 0; i < jobs; ++i) {
        Pooled_Thread& t = threads[static_cast<std::size_t>(i)];
        if (t.withdraw()) {
            ++withdrawn;
            if (t.joinable()) ++wrong;
        } else {
            t.join();
            if (runs[static_cast<std::size_t>(i)].load() != 1) ++wrong;
        }
    }
    threads.clear();
    // A withdrawn job's hold on `held` is gone with it; none of them ran, nor runs later.
    BOOST_TEST(held.use_count() == 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int ran_total = 0;
    for (const std::atomic<int>& r : runs)
        ran_total += r.load();
    BOOST_TEST(ran_total == jobs - withdrawn);
    BOOST_TEST(wrong == 0);
    std::atomic<int> after{0};
    {
        std::vector<Pooled_Thread> later;
        for (int i = 0; i < jobs; ++i)
            later.emplace_back([&after] { ++after; });
    }
    BOOST_TEST(after.load() == jobs);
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

// The helpers wake each other: every index still works once, each on a thread of its own, all at
// once (each waits for the others), none on the calling thread, however deep the helpers' wakes go.
// A helper left unwoken fails the count after a minute's wait instead of hanging the test.
BOOST_DATA_TEST_CASE(helpers_woken_by_helpers_each_work_once_at_once, bdata::make({1, 2, 3, 7, 8, 31}),
                     count) {
    std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count) + 1);
    Thread_Ids seen;
    std::mutex lock;
    std::condition_variable arrived;
    int here = 0;
    const auto all_here = [&] { return here == count; };
    bool together = false;
    {
        Helper_Threads helpers;
        BOOST_TEST(helpers.start(count, [&](int index) {
            ++runs[static_cast<std::size_t>(index)];
            seen.add();
            std::unique_lock hold(lock);
            ++here;
            arrived.notify_all();
            arrived.wait_for(hold, std::chrono::minutes(1), all_here);
        }) == count);
        std::unique_lock hold(lock);
        together = arrived.wait_for(hold, std::chrono::minutes(1), all_here);
    }
    BOOST_TEST(together);
    BOOST_TEST(runs[0].load() == 0);
    for (int index = 1; index <= count; ++index)
        BOOST_TEST(runs[static_cast<std::size_t>(index)].load() == 1, "helper " << index);
    BOOST_TEST(seen.ids.size() == static_cast<std::size_t>(count));
    BOOST_TEST(seen.ids.count(std::this_thread::get_id()) == 0u);
}

// Closed at once after their start: no helper works after close() has returned, those the first
// helpers would have woken included, and none works twice. Whether a helper begins before the close
// is the system's; a helper woken after it has the short wait below to show itself.
BOOST_AUTO_TEST_CASE(helpers_closed_at_once_work_only_before_the_close) {
    for (int round = 0; round < 20; ++round) {
        std::atomic<bool> closed{false};
        std::atomic<int> late{0};
        std::vector<std::atomic<int>> runs(16);
        {
            Helper_Threads helpers;
            helpers.start(15, [&](int index) {
                if (closed.load()) ++late;
                ++runs[static_cast<std::size_t>(index)];
            });
            helpers.close();
            closed.store(true);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        BOOST_TEST(late.load() == 0);
        for (const std::atomic<int>& r : runs)
            BOOST_TEST(r.load() <= 1);
    }
}

// Rounds of helpers of several sizes, started and closed from four threads at once while the idle
// threads are ended beside them, so that helpers wake helpers on threads being started again: each
// index of a round works at most once, only before its close returns; a round closed after all its
// indices worked had each of them once. Two thirds of the rounds close at once, while the helpers'
// wakes may still be on their way. A helper woken past its round's count, or one that wrote its
// round's places outside the gate, fails here under the address sanitizer.
BOOST_AUTO_TEST_CASE(helpers_started_and_closed_beside_each_other_work_each_index_at_most_once) {
    constexpr int callers = 4;
    constexpr int rounds = 60;
    constexpr int counts[] = {1, 2, 3, 4, 5, 8, 13};
    std::atomic<int> late{0};
    std::atomic<int> twice{0};
    std::atomic<int> missing{0};
    std::atomic<int> waited_rounds{0};
    std::atomic<bool> stop{false};
    std::thread ender([&] {
        while (!stop.load())
            (void)end_idle_pooled_threads();
    });
    std::vector<std::thread> threads;
    for (int caller = 0; caller < callers; ++caller)
        threads.emplace_back([&, caller] {
            for (int round = 0; round < rounds; ++round) {
                const int count = counts[static_cast<std::size_t>(round + caller) % std::size(counts)];
                std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count) + 1);
                std::atomic<int> worked{0};
                std::atomic<bool> closed{false};
                const bool wait_for_all = round % 3 == 0;
                {
                    Helper_Threads helpers;
                    helpers.start(count, [&](int index) {
                        if (closed.load()) ++late;
                        if (index < 1 || index > count || ++runs[static_cast<std::size_t>(index)] > 1)
                            ++twice;
                        ++worked;
                    });
                    // At most a minute, for a machine that runs the helpers' threads late.
                    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
                    while (wait_for_all && worked.load() < count && std::chrono::steady_clock::now() < until)
                        std::this_thread::yield();
                    helpers.close();
                    closed.store(true);
                }
                if (!wait_for_all) continue;
                ++waited_rounds;
                for (int index = 1; index <= count; ++index)
                    if (runs[static_cast<std::size_t>(index)].load() != 1) ++missing;
            }
        });
    for (std::thread& t : threads)
        t.join();
    stop = true;
    ender.join();
    // A helper that began after its round's close had the time the other rounds took to show it.
    BOOST_TEST(late.load() == 0);
    BOOST_TEST(twice.load() == 0);
    BOOST_TEST(waited_rounds.load() == callers * ((rounds + 2) / 3));
    BOOST_TEST(missing.load() == 0);
}

// Ending the idle threads ends them (their thread-local destructors run, the C library's cache
// of freed blocks among them) and waits for it; the jobs given after run at once on threads
// started again, each on its own. A job's own thread is not idle: a job may end the others.
BOOST_DATA_TEST_CASE(ended_idle_threads_end_and_later_jobs_start_threads_again, bdata::make({1, 4, 9}), jobs) {
    (void)run_together(jobs);
    {
        std::latch all(jobs);
        std::vector<Pooled_Thread> threads;
        for (int i = 0; i < jobs; ++i)
            threads.emplace_back([&] {
                counted_end.touched = true;
                all.arrive_and_wait();
            });
    }
    // The jobs' threads are idle once joined (jobs of earlier cases may still come back idle
    // beside this: only the counts of these threads are exact).
    const int ends_before = thread_ends.load();
    BOOST_TEST(end_idle_pooled_threads() >= static_cast<std::size_t>(jobs));
    BOOST_TEST(thread_ends.load() - ends_before == jobs);
    const std::set<std::thread::id> again = run_together(jobs);
    BOOST_TEST(again.size() == static_cast<std::size_t>(jobs));
    BOOST_TEST(pooled_threads_idle() >= static_cast<std::size_t>(jobs));
    std::size_t ended_by_job = 0;
    { Pooled_Thread t([&] { ended_by_job = end_idle_pooled_threads(); }); }
    // The job took one of the idle threads.
    BOOST_TEST(ended_by_job >= static_cast<std::size_t>(jobs - 1));
}

// Threads ended while other threads give jobs, join them and let them go: every job runs once
// and every join returns (under the thread sanitizer, no race on a thread's record).
BOOST_AUTO_TEST_CASE(threads_ended_beside_jobs_given_joined_and_released) {
    constexpr int rounds = 200;
    std::atomic<int> ran{0};
    std::atomic<bool> stop{false};
    std::thread ender([&] {
        while (!stop.load())
            (void)end_idle_pooled_threads();
    });
    auto held = std::make_shared<int>(0);
    for (int round = 0; round < rounds; ++round) {
        Pooled_Thread joined([&] { ++ran; });
        Pooled_Thread released([held, &ran] { ++ran; });
        released.release();
        joined.join();
    }
    stop = true;
    ender.join();
    wait_for_one_owner(held);
    BOOST_TEST(held.use_count() == 1);
    BOOST_TEST(ran.load() == 2 * rounds);
}

// A job that went deep into its thread's stack leaves none of those pages resident once joined,
// on a fresh thread or a kept one (the second round); the pages within 64 KiB of the job's frames
// may stay.
BOOST_DATA_TEST_CASE(a_deep_job_gives_back_its_stack_pages_before_its_join_returns,
                     bdata::make({std::size_t{256} << 10, std::size_t{2} << 20}), bytes) {
    constexpr std::size_t near_frames = 64 << 10;
    for (int round = 0; round < 2; ++round) {
        std::uintptr_t at = 0;
        long while_running = 0;
        {
            Pooled_Thread t([&] {
                at = touch_stack(bytes);
                while_running = resident_pages(at, bytes - near_frames);
            });
        }
        BOOST_TEST_INFO("round " << round);
        BOOST_TEST(while_running > 0);
        BOOST_TEST(resident_pages(at, bytes - near_frames) == 0);
    }
}

BOOST_AUTO_TEST_SUITE_END()
