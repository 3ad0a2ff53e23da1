#include "platform/worker_threads.h"

#include "platform/address_sanitizer.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <vector>

namespace detail {

// One kept thread. Its job and the jobs' ends are under its own lock; whether it is idle is under
// the pool's, which is taken first where both are.
struct Pooled_Worker {
    std::mutex lock;
    std::condition_variable wake;     // a job was given, or the pool ends
    std::condition_variable finished; // a job returned
    Pooled_Job* job = nullptr;
    bool quit = false;
    // Started once the rest is made. A pthread rather than a std::jthread, so that its stack can
    // be one of the kept stacks' room (below); never joined: the pool lives as long as the process,
    // and its close lets the thread go.
    pthread_t thread{};
    bool started = false;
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

// The calling thread's stack pages more than kept_stack_bytes below this frame are given back.
// Nothing lives there between jobs.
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
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

// The kept threads' stacks, cut from one mapping made at the first thread's start. Each stack the
// C library maps for a new thread is an mmap and an mprotect (its guard page), both writers of the
// process's address-space lock, and its first touch a fault that must take that lock too (a fresh
// mapping's first fault gives it its reverse map): a load's first stage starts seven threads on the
// loading thread one after the other, while the helpers beside it back pages under the same lock
// (a roof grid load at a machine load of 12 to 37: the loading thread's mmap calls waited 2 to 6 ms
// a load for it). Here a thread's start writes nothing to the map: its stack is the next slot of the
// room, its guard a guard region laid by madvise (a reader of the lock, which splits no mapping),
// and the room is one mapping whose later first touches take no lock. The stacks are the size the
// C library would give (the stack limit's), each with a guard page below; a thread past the slots,
// or where the system lays no guard regions, gets the C library's own stack as before.
class Stack_Room {
public:
    // A stack of stack_bytes() for a new thread, or nullptr. Any thread may call it.
    void* take() noexcept {
        std::call_once(made_, [this] { make(); });
        if (base_ == nullptr) return nullptr;
        const std::size_t k = next_.fetch_add(1, std::memory_order_relaxed);
        if (k >= slot_count) return nullptr;
        char* slot = base_ + k * slot_bytes_;
        if (madvise(slot, guard_bytes_, madv_guard_install) != 0) return nullptr;
        return slot + guard_bytes_;
    }
    std::size_t stack_bytes() const noexcept { return slot_bytes_ - guard_bytes_; }

private:
    // Linux 6.13 and later; older systems answer EINVAL, and their threads keep the C library's stacks.
    static constexpr int madv_guard_install = 102;
    static constexpr std::size_t slot_count = 32;
    static constexpr std::size_t largest_stack_bytes = std::size_t{64} << 20;

    void make() noexcept {
#ifndef TESSALINE_ADDRESS_SANITIZER
        pthread_attr_t attr;
        if (pthread_getattr_default_np(&attr) != 0) return;
        std::size_t stack = 0;
        std::size_t guard = 0;
        const bool known =
            pthread_attr_getstacksize(&attr, &stack) == 0 && pthread_attr_getguardsize(&attr, &guard) == 0;
        pthread_attr_destroy(&attr);
        const long page = sysconf(_SC_PAGESIZE);
        if (!known || page <= 0 || stack < static_cast<std::size_t>(PTHREAD_STACK_MIN) ||
            stack > largest_stack_bytes)
            return;
        const auto page_bytes = static_cast<std::size_t>(page);
        guard = std::max(page_bytes, (guard + page_bytes - 1) / page_bytes * page_bytes);
        stack = (stack + page_bytes - 1) / page_bytes * page_bytes;
        const std::size_t slot = stack + guard;
        void* room = mmap(nullptr, slot * slot_count, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
        if (room == MAP_FAILED) return;
        // The first slot's guard tells whether the system lays guard regions at all.
        if (madvise(room, guard, madv_guard_install) != 0) {
            munmap(room, slot * slot_count);
            return;
        }
        base_ = static_cast<char*>(room);
        slot_bytes_ = slot;
        guard_bytes_ = guard;
#endif
    }

    std::once_flag made_;
    char* base_ = nullptr;
    std::size_t slot_bytes_ = 0;
    std::size_t guard_bytes_ = 0;
    std::atomic<std::size_t> next_{0};
};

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
            if (w->started) pthread_detach(w->thread);
            w->started = false;
        }
    }

    Pooled_Worker* start(Pooled_Job* job) {
        Pooled_Worker* worker = nullptr;
        {
            std::lock_guard hold(lock_);
            if (closed_)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            if (!idle_.empty()) {
                worker = idle_.back();
                idle_.pop_back();
            }
        }
        if (worker == nullptr) worker = add_worker();
        {
            std::lock_guard hold(worker->lock);
            worker->job = job;
        }
        worker->wake.notify_one();
        return worker;
    }

    std::size_t started() {
        std::lock_guard hold(lock_);
        return started_;
    }
    std::size_t idle() {
        std::lock_guard hold(lock_);
        return idle_.size();
    }

private:
    // A new thread, not idle: it waits for the job its starter gives it. Started outside the
    // pool's lock, which the other threads' jobs take when they return.
    Pooled_Worker* add_worker() {
        auto worker = std::make_unique<Pooled_Worker>();
        Pooled_Worker* w = worker.get();
        {
            std::lock_guard hold(lock_);
            workers_.reserve(workers_.size() + 1);
            idle_.reserve(workers_.size() + 1);
            workers_.push_back(std::move(worker));
        }
        const int failed = start_thread(*w);
        std::lock_guard hold(lock_);
        if (failed != 0) {
            for (auto it = workers_.begin(); it != workers_.end(); ++it)
                if (it->get() == w) {
                    workers_.erase(it); // never idle: nothing else holds it
                    break;
                }
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        w->started = true;
        ++started_;
        return w;
    }

    struct Start {
        Worker_Pool* pool;
        Pooled_Worker* worker;
    };

    static void* run_thread(void* start) noexcept {
        const Start s = *static_cast<Start*>(start);
        delete static_cast<Start*>(start);
        s.pool->serve(*s.worker);
        return nullptr;
    }

    // 0, or the error of pthread_create.
    int start_thread(Pooled_Worker& w) noexcept {
        auto* start = new (std::nothrow) Start{this, &w};
        if (start == nullptr) return ENOMEM;
        pthread_attr_t attr;
        if (pthread_attr_init(&attr) != 0) {
            delete start;
            return EAGAIN;
        }
        if (void* stack = stacks_.take(); stack != nullptr)
            pthread_attr_setstack(&attr, stack, stacks_.stack_bytes());
        const int failed = pthread_create(&w.thread, &attr, run_thread, start);
        pthread_attr_destroy(&attr);
        if (failed != 0) delete start;
        return failed;
    }

    void serve(Pooled_Worker& w) {
        for (;;) {
            Pooled_Job* job = nullptr;
            {
                std::unique_lock hold(w.lock);
                w.wake.wait(hold, [&w] { return w.job != nullptr || w.quit; });
                if (w.job == nullptr) return;
                job = w.job;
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
    std::size_t started_ = 0;
    bool closed_ = false;
    Stack_Room stacks_;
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
    for (Pooled_Thread& t : threads_)
        t.release();
    threads_.clear();
}

std::size_t pooled_threads_started() noexcept {
    return pool().started();
}

std::size_t pooled_threads_idle() noexcept {
    return pool().idle();
}
