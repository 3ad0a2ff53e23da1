// Fuzz target: a whole model from bytes through the loader, as a user's file goes: the read, the
// entities, the spatial tree, its several-parents resolution and the geometry. Large inputs are
// left to the reader's own target; a load that runs too long is stopped through the load's cancel,
// so that a slow input shows as a timeout of this harness only when the cancel cannot stop it.
// libFuzzer's own -timeout does not fire while the work runs on the build's worker threads, so the
// harness has a watchdog of its own: an input that has used input_seconds of the processors since
// it began (20 by default, TESSALINE_FUZZ_INPUT_SECONDS in the environment), or is still loading
// hang_factor times as long by the clock (a load that waits and never ends), ends the process with
// a message, which libFuzzer reports as a crash with the input, and which fails the seed corpus
// run. The processors' time, not the clock's, so that a machine busy with other work does not
// fail the seeds: on two processors shared with sanitized builds a seed of 4 s took over 20.
#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"

#include "core/ui_services.h"
#include "step/ifc_file.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t largest_input = 64 * 1024;
constexpr auto time_per_input = std::chrono::seconds(2);
constexpr long default_input_seconds = 20;
constexpr long long hang_factor = 15;

long input_seconds() {
    const char* text = std::getenv("TESSALINE_FUZZ_INPUT_SECONDS");
    if (text == nullptr) return default_input_seconds;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value > 0 ? value : default_input_seconds;
}

// Watches the input being loaded from a thread of its own, started with the first input and
// living as long as the process (its state is never freed, so no exit runs while it reads it).
class Input_Watchdog {
public:
    static Input_Watchdog& instance() {
        static Input_Watchdog* watchdog = new Input_Watchdog;
        return *watchdog;
    }
    void begin(std::size_t size) {
        size_.store(size, std::memory_order_relaxed);
        started_cpu_.store(cpu_ms(), std::memory_order_relaxed);
        started_.store(now_ms(), std::memory_order_release);
    }
    void end() { started_.store(0, std::memory_order_release); }

private:
    Input_Watchdog() : limit_ms_(input_seconds() * 1000) {
        std::thread([this] { watch(); }).detach();
    }
    static long long now_ms() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
                   .count() +
               1;
    }
    // The processor time of every thread of the process.
    static long long cpu_ms() {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    }
    [[noreturn]] void watch() {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const long long started = started_.load(std::memory_order_acquire);
            if (started == 0) continue;
            const long long used = cpu_ms() - started_cpu_.load(std::memory_order_relaxed);
            const long long waited = now_ms() - started;
            if (used <= limit_ms_ && waited <= hang_factor * limit_ms_) continue;
            std::fprintf(stderr,
                         "model_load: an input of %zu bytes is still loading after %lld s (%lld s of the "
                         "processors)\n",
                         size_.load(std::memory_order_relaxed), waited / 1000, used / 1000);
            std::fflush(stderr);
            std::abort();
        }
    }

    const long long limit_ms_;
    std::atomic<long long> started_{0}; // 0: no input loading
    std::atomic<long long> started_cpu_{0};
    std::atomic<std::size_t> size_{0};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > largest_input) return 0;
    Input_Watchdog& watchdog = Input_Watchdog::instance();
    watchdog.begin(size);
    {
        Recording_Ui_Services ui;
        Scoped_Ui_Services scope(ui);
        const auto deadline = std::chrono::steady_clock::now() + time_per_input;
        Model_Load_Options options;
        options.cancelled = [deadline] { return std::chrono::steady_clock::now() > deadline; };
        std::vector<uint8_t> copy(data, data + size);
        Ifc_Tree tree;
        Ifc_File file;
        file.path = u"fuzz.ifc";
        load_model(tree, file, options, nullptr, copy.data(), copy.size());
    }
    watchdog.end();
    return 0;
}
