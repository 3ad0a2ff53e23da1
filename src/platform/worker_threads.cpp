#include "platform/worker_threads.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace detail {

// One kept thread. Its job and the jobs' ends are under its own lock; whether it is idle is under
// the pool's, which is taken first where both are.
struct Pooled_Worker {
    std::mutex lock;
    std::condition_variable wake;     // a job was given, or the pool ends
    std::condition_variable finished; // a job returned
    Pooled_Job* job = nullptr;
    bool taken = false; // the job has begun (or is about to): it can no longer be withdrawn
    bool quit = false;
    std::jthread thread; // last: started once the rest is made, joined before it goes
};

} // namespace detail

namespace {

using detail::Pooled_Job;
using detail::Pooled_Worker;

// Below this much under the idle thread's frame its stack pages go back to the system after a
// job: most jobs never reach that deep and find their pages resident again, and those of the
// file reader, whose frames take some 200 KiB, stayed resident on every kept thread (2 MiB of
// a small model's highest point, on nine threads). With 64 KiB the institute's twelve kept
// threads held 60 to 76 KiB each at the load's end (the geometry jobs reach past it anyway);
// with 16 KiB 32 to 40, and its loads took the same processor time.
constexpr std::uintptr_t kept_stack_bytes = 16 * 1024;

// Pages whose residency one call of pages_from_lowest_resident asks at a time (2 MiB of 4 KiB
// pages): its list lies in the kept part of the stack.
constexpr std::size_t residency_pages_per_call = 2048;

// The lowest page of [begin, end) that is resident, end when none is, begin when the system
// cannot tell. mincore only reads the page tables.
[[gnu::noinline]] std::uintptr_t lowest_resident_page(std::uintptr_t begin, std::uintptr_t end,
                                                      std::uintptr_t page) noexcept {
    unsigned char resident[residency_pages_per_call];
    for (std::uintptr_t at = begin; at < end;) {
        const std::size_t pages = std::min<std::uintptr_t>((end - at) / page, residency_pages_per_call);
        if (mincore(reinterpret_cast<void*>(at), pages * page, resident) != 0) return begin;
        for (std::size_t i = 0; i < pages; ++i)
            if ((resident[i] & 1) != 0) return at + i * page;
        at += pages * page;
    }
    return end;
}

// The calling thread's stack pages more than kept_stack_bytes below this frame are given back.
// Nothing lives there between jobs. Most jobs leave none of them resident (none of the roof
// grid's 126 a load, one of houten kozijnen's 101, with 8 pages): then nothing is asked of the
// system beyond the look at its page tables. An MADV_DONTNEED of the whole range after every job
// had the system flush the address caches of every processor running the process's threads all
// the same, some 1 % of a roof grid load's samples.
void give_back_deep_stack() noexcept {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
    void* low = nullptr;
    std::size_t size = 0;
    const bool known = pthread_attr_getstack(&attr, &low, &size) == 0;
    pthread_attr_destroy(&attr);
    if (!known || low == nullptr) return;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    if (page == 0 || (page & (page - 1)) != 0) return;
    volatile char here = 0;
    const auto frame = reinterpret_cast<std::uintptr_t>(&here);
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(low) + page - 1) & ~(page - 1);
    if (frame < begin + kept_stack_bytes + page) return;
    const std::uintptr_t end = (frame - kept_stack_bytes) & ~(page - 1);
    const std::uintptr_t lowest = lowest_resident_page(begin, end, page);
    if (lowest < end) madvise(reinterpret_cast<void*>(lowest), end - lowest, MADV_DONTNEED);
}

// A free of 64 KiB or more has the C library give back the free top of the freeing thread's heap
// above the trim threshold; nothing else does for a thread's heap (malloc_trim gives back free
// pages inside the heaps, not their tops). A thread ending so gives back the top that the frees of
// its heap's last load left (a model opened by adding its file kept 4 to 8 MiB of the workers'
// heaps' tops after its close). 96 KiB is below the smallest mapping threshold, so the block
// comes from the heap.
void give_back_heap_top() noexcept {
    void* volatile block = std::malloc(std::size_t{96} << 10);
    std::free(block);
}

class Worker_Pool {
public:
    // When the program ends: no job starts any more, and the kept threads are left to the
    // process's end. An idle one keeps waiting for a job that never comes (not woken, it runs
    // nothing of its own, thread-local destructors included, beside the program's exit handlers):
    // joined one after the other, each gave its stack back and flushed every processor's address
    // caches on its way out, 1 to 2 ms at the end of a load's process, where the system ends them
    // all at once. A thread still running a job (one that waits for a caller the end of the program
    // has stopped) returns once back from it, or ends with the process, as any thread of a job did.
    // The threads' records stay, so that a join of a job after this (from another exit handler)
    // still finds it done.
    void close() noexcept {
        std::lock_guard hold(lock_);
        closed_ = true;
        for (auto& w : workers_) {
            std::lock_guard worker(w->lock);
            const bool idle = std::find(idle_.begin(), idle_.end(), w.get()) != idle_.end();
            if (!idle) w->quit = true; // once back from its job
            if (w->thread.joinable()) w->thread.detach();
        }
    }

    Pooled_Worker* start(Pooled_Job* job) {
        Pooled_Worker* worker = nullptr;
        Pooled_Worker* ended = nullptr;
        {
            std::lock_guard hold(lock_);
            if (closed_)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            if (!idle_.empty()) {
                worker = idle_.back();
                idle_.pop_back();
            } else if (!ended_.empty()) {
                ended = ended_.back();
                ended_.pop_back();
            }
        }
        if (ended != nullptr) worker = restart_worker(*ended);
        if (worker == nullptr) worker = add_worker();
        {
            std::lock_guard hold(worker->lock);
            worker->job = job;
        }
        worker->wake.notify_one();
        return worker;
    }

    // Takes job back from w unless w has taken it; w is idle again then (a wake it was given
    // finds no job and waits on).
    bool withdraw(Pooled_Worker& w, const Pooled_Job* job) {
        std::lock_guard hold(lock_);
        std::lock_guard worker(w.lock);
        if (w.job != job || w.taken) return false;
        w.job = nullptr;
        if (!w.quit) idle_.push_back(&w); // room reserved when the thread was added
        return true;
    }

    std::size_t started() {
        std::lock_guard hold(lock_);
        return started_;
    }
    std::size_t idle() {
        std::lock_guard hold(lock_);
        return idle_.size();
    }

    // Ends the idle threads and waits for their ends; their records stay for later jobs (a
    // joiner of a job they ran may still be reading a record's lock). A thread ending runs its
    // thread-local destructors, the C library's among them, which gives its cache of freed small
    // blocks back to the heap: nothing else does.
    std::size_t end_idle() noexcept {
        std::vector<Pooled_Worker*> ending;
        {
            std::lock_guard hold(lock_);
            if (closed_) return 0;
            ending.swap(idle_);
            idle_.reserve(ending.capacity());
            for (Pooled_Worker* w : ending) {
                std::lock_guard worker(w->lock);
                w->quit = true;
            }
        }
        // All woken first, so that they end side by side.
        for (Pooled_Worker* w : ending)
            w->wake.notify_one();
        for (Pooled_Worker* w : ending)
            if (w->thread.joinable()) w->thread.join();
        std::lock_guard hold(lock_);
        for (Pooled_Worker* w : ending)
            ended_.push_back(w); // room reserved when the thread was added
        return ending.size();
    }

private:
    // A thread started again on an ended worker's record, not idle, as add_worker's; null, the
    // record waiting again, when none can be started.
    Pooled_Worker* restart_worker(Pooled_Worker& w) noexcept {
        {
            std::lock_guard worker(w.lock);
            w.quit = false;
        }
        try {
            w.thread = std::jthread([this, &w] { serve(w); });
        } catch (...) {
            std::lock_guard hold(lock_);
            ended_.push_back(&w);
            return nullptr;
        }
        std::lock_guard hold(lock_);
        ++started_;
        return &w;
    }

    // A new thread, not idle: it waits for the job its starter gives it. Started outside the
    // pool's lock, which the other threads' jobs take when they return.
    Pooled_Worker* add_worker() {
        auto worker = std::make_unique<Pooled_Worker>();
        Pooled_Worker* w = worker.get();
        {
            std::lock_guard hold(lock_);
            workers_.reserve(workers_.size() + 1);
            idle_.reserve(workers_.size() + 1);
            ended_.reserve(workers_.size() + 1);
            workers_.push_back(std::move(worker));
        }
        try {
            w->thread = std::jthread([this, w] { serve(*w); });
        } catch (...) {
            std::lock_guard hold(lock_);
            for (auto it = workers_.begin(); it != workers_.end(); ++it)
                if (it->get() == w) {
                    workers_.erase(it); // never idle: nothing else holds it
                    break;
                }
            throw;
        }
        std::lock_guard hold(lock_);
        ++started_;
        return w;
    }

    void serve(Pooled_Worker& w) {
        for (;;) {
            Pooled_Job* job = nullptr;
            {
                std::unique_lock hold(w.lock);
                w.wake.wait(hold, [&w] { return w.job != nullptr || w.quit; });
                if (w.job == nullptr) {
                    hold.unlock();
                    give_back_heap_top();
                    return;
                }
                job = w.job;
                w.taken = true;
            }
            job->run();
            give_back_deep_stack();
            // Idle again and the job done at once: a starter right after the join finds this
            // thread, rather than starting another one while it is on its way back.
            bool released = false;
            {
                std::lock_guard pool(lock_);
                std::lock_guard hold(w.lock);
                job->done = true;
                released = job->released;
                w.job = nullptr;
                w.taken = false;
                idle_.push_back(&w); // room reserved when the thread was added
            }
            if (released)
                delete job;
            else
                w.finished.notify_all();
        }
    }

    std::mutex lock_;
    std::vector<std::unique_ptr<Pooled_Worker>> workers_;
    std::vector<Pooled_Worker*> idle_;
    std::vector<Pooled_Worker*> ended_;
    std::size_t started_ = 0;
    bool closed_ = false;
};

Worker_Pool* pool_instance = nullptr;

void close_pool_at_exit() {
    pool_instance->close();
}

Worker_Pool& pool() {
    // Never destroyed: an object of static lifetime may join a job after the exit handlers ran.
    static Worker_Pool* instance = [] {
        pool_instance = new Worker_Pool;
        std::atexit(close_pool_at_exit);
        return pool_instance;
    }();
    return *instance;
}

} // namespace

Pooled_Thread::Pooled_Thread(std::unique_ptr<detail::Pooled_Job> job) : job_(std::move(job)) {
    worker_ = pool().start(job_.get());
}

void Pooled_Thread::join() noexcept {
    if (worker_ == nullptr) return;
    {
        std::unique_lock hold(worker_->lock);
        worker_->finished.wait(hold, [this] { return job_->done; });
    }
    worker_ = nullptr;
    job_.reset();
}

bool Pooled_Thread::withdraw() noexcept {
    if (worker_ == nullptr || !pool().withdraw(*worker_, job_.get())) return false;
    worker_ = nullptr;
    job_.reset();
    return true;
}

void Pooled_Thread::release() noexcept {
    if (worker_ == nullptr) return;
    {
        std::lock_guard hold(worker_->lock);
        if (!job_->done) {
            job_->released = true;
            job_.release(); // the thread's now
        }
    }
    worker_ = nullptr;
    job_.reset();
}

bool Helper_Threads::Gate::enter() noexcept {
    std::lock_guard hold(lock);
    if (closed) return false;
    ++busy;
    return true;
}

void Helper_Threads::Gate::leave() noexcept {
    {
        std::lock_guard hold(lock);
        --busy;
    }
    left.notify_all();
}

void Helper_Threads::Gate::close() noexcept {
    std::unique_lock hold(lock);
    closed = true;
    left.wait(hold, [this] { return busy == 0; });
}

void Helper_Threads::close() noexcept {
    gate_->close();
    for (const auto& places : rounds_)
        for (Pooled_Thread& t : *places)
            t.release();
    rounds_.clear();
}

std::size_t pooled_threads_started() noexcept {
    return pool().started();
}

std::size_t pooled_threads_idle() noexcept {
    return pool().idle();
}

std::size_t end_idle_pooled_threads() noexcept {
    return pool().end_idle();
}
