// A once flag whose work may throw: the work of a stopped load ends by an exception.
#pragma once

#include <atomic>
#include <cstdint>

// The first caller runs the work; callers beside it wait until it is done. Work that throws leaves
// the flag as it found it, and the next caller (or one that waited) runs it again, as
// std::call_once promises. std::call_once rests on pthread_once here, which keeps that promise only
// through glibc's cancellation clean-up; the thread sanitizer's pthread_once does not, and waits for
// ever after a throw. Four bytes, as pthread_once's flag.
class Run_Once {
public:
    Run_Once() = default;
    Run_Once(const Run_Once&) = delete;
    Run_Once& operator=(const Run_Once&) = delete;

    template <typename Work> void run(Work&& work) {
        for (;;) {
            std::uint32_t seen = state_.load(std::memory_order_acquire);
            if (seen == done) return;
            if (seen == running) {
                state_.wait(running, std::memory_order_acquire);
                continue;
            }
            if (!state_.compare_exchange_weak(seen, running, std::memory_order_acquire,
                                              std::memory_order_acquire))
                continue;
            try {
                work();
            } catch (...) {
                state_.store(idle, std::memory_order_release);
                state_.notify_all();
                throw;
            }
            state_.store(done, std::memory_order_release);
            state_.notify_all();
            return;
        }
    }

    bool is_done() const noexcept { return state_.load(std::memory_order_acquire) == done; }

private:
    static constexpr std::uint32_t idle = 0, running = 1, done = 2;
    std::atomic<std::uint32_t> state_{idle};
};
