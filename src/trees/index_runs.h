// Work on indices shared out in runs among threads of their own.
#pragma once

#include "model/core/model_object_pool.h"
#include "platform/processes.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>

// Calls each(i) for every i below count on up to threads threads (this one among them), each
// taking runs of per_run indices in turn, and no more threads than give each at least
// least_per_thread (above 0) indices: starting a thread costs about a tenth of a millisecond here,
// as much as a few hundred products' computed rows, and a small model's rows took four times as
// long on eight threads. With object_cache each thread makes its objects through a model-object
// cache of its own, and each thread holds a default-made Thread_Scope while it takes runs. The
// first exception thrown stops the other threads taking runs and is thrown again here once all
// have ended.
struct No_Thread_Scope {};
template <typename Thread_Scope = No_Thread_Scope, typename Each>
void for_each_in_runs(std::size_t count, std::size_t per_run, std::size_t least_per_thread, unsigned threads,
                      bool object_cache, const Each& each) {
    const std::size_t runs = (count + per_run - 1) / per_run;
    threads =
        static_cast<unsigned>(std::clamp<std::size_t>(count / least_per_thread, 1, std::max(threads, 1u)));
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;
    std::mutex error_lock;
    auto take_runs = [&] {
        try {
            std::optional<Model_Object_Thread_Cache> objects;
            if (object_cache) objects.emplace();
            [[maybe_unused]] const Thread_Scope scope;
            for (std::size_t run = next++; run < runs && !failed.load(std::memory_order_relaxed);
                 run = next++) {
                const std::size_t end = std::min(count, (run + 1) * per_run);
                for (std::size_t i = run * per_run; i < end; ++i)
                    each(i);
            }
        } catch (...) {
            std::lock_guard<std::mutex> hold(error_lock);
            if (!error) error = std::current_exception();
            failed = true;
        }
    };
    if (threads == 1)
        take_runs();
    else
        run_on_threads(threads, [&](unsigned) { take_runs(); });
    if (error) std::rethrow_exception(error);
}
