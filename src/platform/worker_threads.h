#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

// The program's worker threads: a job given to a Pooled_Thread runs on a thread of its own, as
// with std::jthread, but that thread is kept when the job returns and takes the next job given,
// so that a load's stages (a dozen of them, each starting up to eight workers) do not start and
// end a hundred threads. A thread ending cost its stack's pages given back with a flush of every
// processor's address cache, and the next thread took those pages again one fault at a time.
//
// A job runs on a thread no other job uses while it runs: jobs given together all run at once
// (a new thread is started when none is idle), so jobs may wait for each other. What a job sets
// in thread-local state lives on to the next job of its thread: per-thread caches and settings
// are kept by scopes that put them back, never by the end of the thread. A job that throws ends
// the program, as a thread's function does.
//
// The kept threads wait idle, and end with the process (an idle one is not woken at the end).

namespace detail {
struct Pooled_Job {
    virtual ~Pooled_Job() = default;
    virtual void run() noexcept = 0;
    bool done = false;     // under the thread's lock
    bool released = false; // under the thread's lock: the thread deletes the job when it returns
};
template <typename F> struct Pooled_Job_Of final : Pooled_Job {
    explicit Pooled_Job_Of(F&& f) : function(std::move(f)) {}
    void run() noexcept override { function(); }
    F function;
};
struct Pooled_Worker;
} // namespace detail

class Pooled_Thread {
public:
    Pooled_Thread() noexcept = default;
    // Runs f(args...) on a kept or a new thread. Throws std::system_error when no thread can be
    // started (nothing runs then), as std::jthread does.
    template <typename F, typename... Args>
    requires(
        !std::is_same_v<std::remove_cvref_t<F>, Pooled_Thread> &&
        std::is_invocable_v<std::decay_t<F>&, std::decay_t<Args>&...>) explicit Pooled_Thread(F&& f,
                                                                                              Args&&... args)
        : Pooled_Thread(make_job(
              [f = std::forward<F>(f), ... args = std::forward<Args>(args)]() mutable { f(args...); })) {}
    Pooled_Thread(Pooled_Thread&& other) noexcept
        : job_(std::move(other.job_)), worker_(std::exchange(other.worker_, nullptr)) {}
    Pooled_Thread& operator=(Pooled_Thread&& other) noexcept {
        if (this != &other) {
            join();
            job_ = std::move(other.job_);
            worker_ = std::exchange(other.worker_, nullptr);
        }
        return *this;
    }
    Pooled_Thread(const Pooled_Thread&) = delete;
    Pooled_Thread& operator=(const Pooled_Thread&) = delete;
    ~Pooled_Thread() { join(); }

    bool joinable() const noexcept { return worker_ != nullptr; }
    // Waits until the job has returned; nothing when there is none.
    void join() noexcept;
    // Lets the job run on without a join: its thread deletes it when it returns. For a job that
    // may not have begun when its caller is done with it, and then touches only what it owns.
    void release() noexcept;
    // Takes back a job that has not begun: true when it never runs (it is destroyed here, with
    // what it holds, and this holds no job after); false when it has begun, or there is none
    // (join() then waits for it as before). On a busy machine a job's thread may not have had a
    // processor yet when its caller comes to wait for it: a caller that can do the job's work
    // itself, or go on without it, then need not wait for that thread's turn.
    bool withdraw() noexcept;

private:
    template <typename F> static std::unique_ptr<detail::Pooled_Job> make_job(F&& f) {
        return std::make_unique<detail::Pooled_Job_Of<std::decay_t<F>>>(std::forward<F>(f));
    }
    explicit Pooled_Thread(std::unique_ptr<detail::Pooled_Job> job);

    std::unique_ptr<detail::Pooled_Job> job_;
    detail::Pooled_Worker* worker_ = nullptr;
};

// Threads beside a calling thread that works too, on work taken from a shared counter: start(n,
// work) runs work(index) for the indices 1 .. n, each on a kept thread of its own; close() (and
// the destructor) lets no more of them begin and waits for those that began. On a busy machine a
// thread the system had not run yet when the calling thread and the others had done all the work
// held up their end; begun after close(), it does nothing. work may refer to the caller's objects,
// as it runs only before close() returns.
//
// The calling thread wakes the first two helpers; each helper wakes two more (helper i the helpers
// 2i + 1 and 2i + 2) before it works. The system often puts a woken thread on its waker's
// processor, and the waker then waits for its turn there: a calling thread that woke seven helpers
// one after the other was preempted after any of them, while the load it runs waits for it alone.
// Two woken by the caller keep a stage of two helpers as quick to start as before.
class Helper_Threads {
public:
    Helper_Threads() = default;
    Helper_Threads(const Helper_Threads&) = delete;
    Helper_Threads& operator=(const Helper_Threads&) = delete;
    ~Helper_Threads() { close(); }

    // The count asked for once the first helper is started, 0 when not even it can be (a helper
    // that cannot start the next ones leaves them out: their work is the others').
    template <typename F> int start(int count, F work) {
        if (count <= 0) return 0;
        auto places = std::make_shared<std::vector<Pooled_Thread>>(static_cast<std::size_t>(count));
        rounds_.push_back(places);
        try {
            (*places)[0] = helper(gate_, places.get(), 0, count, work);
        } catch (const std::system_error&) {
            rounds_.pop_back();
            return 0;
        }
        if (count > 1) {
            try {
                (*places)[1] = helper(gate_, places.get(), 1, count, std::move(work));
            } catch (const std::system_error&) {
                // The first helper works for both.
            }
        }
        return count;
    }
    void close() noexcept;

private:
    struct Gate {
        bool enter() noexcept;
        void leave() noexcept;
        void close() noexcept;
        std::mutex lock;
        std::condition_variable left;
        int busy = 0;
        bool closed = false;
    };
    // Helper k + 1 of count: starts helpers 2k + 3 and 2k + 4 into their places, then works. The
    // places are written only by helpers inside the gate, so that close(), once the gate is closed,
    // finds every one written.
    template <typename F>
    static Pooled_Thread helper(std::shared_ptr<Gate> gate, std::vector<Pooled_Thread>* places, int k,
                                int count, F work) {
        return Pooled_Thread([gate, places, k, count, work]() mutable {
            if (!gate->enter()) return;
            for (const int next : {2 * k + 2, 2 * k + 3}) {
                if (next >= count) break;
                try {
                    (*places)[static_cast<std::size_t>(next)] = helper(gate, places, next, count, work);
                } catch (const std::system_error&) {
                    break;
                }
            }
            work(k + 1);
            gate->leave();
        });
    }
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
    std::vector<std::shared_ptr<std::vector<Pooled_Thread>>> rounds_;
};

// The threads the pool has started since the program began (for tests and measures).
std::size_t pooled_threads_started() noexcept;
// The threads idle in the pool now.
std::size_t pooled_threads_idle() noexcept;
// Ends the threads idle in the pool now and waits for their ends; jobs given later start threads
// again. Only a thread's end gives the C library's cache of its freed small blocks (up to seven
// of each size to 1 KiB) back to the heap: after a model was closed, the dozen kept threads of its
// load held some 1 to 2 MiB of pages so, and the next load's peak rose by as much above the
// first's. The count ended. Any thread, a job's too (its own thread is not idle).
std::size_t end_idle_pooled_threads() noexcept;
