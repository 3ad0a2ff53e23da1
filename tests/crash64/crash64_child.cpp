// A program that installs the crash capture and then fails on purpose, as its
// first argument says; the tests start it and read the report it leaves.
// Arguments: errors folder, kind of failure.
#include "crash64/kv_error_context.h"
#include "platform/fatal_signals.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

void write_live_section(int fd) {
    signal_safe_write(fd, "live text written at the fault\n");
}

// An address no mapping holds (the first page never is). Not null, so that the
// undefined-behaviour checks of the test build let the access through to the
// hardware; volatile, so that the compiler keeps it as written.
volatile int* volatile nowhere = reinterpret_cast<int*>(16);
volatile bool stop_recursion = false;

[[noreturn]] void segfault() {
    *nowhere = 1;
    std::abort();
}

// Not inlined, so that each level is a frame of its own.
[[gnu::noinline]] int deep(int depth) {
    if (depth <= 0) {
        if (!stop_recursion) segfault();
        return 0;
    }
    return deep(depth - 1) + 1;
}

[[noreturn, gnu::noinline]] void throw_nested() {
    try {
        throw std::runtime_error("inner cause");
    } catch (...) {
        std::throw_with_nested(std::runtime_error("outer description"));
    }
}

int recurse(int depth) {
    volatile char block[4096];
    block[0] = static_cast<char>(depth);
    if (stop_recursion) return 0;
    return recurse(depth + 1) + block[0];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    kv_error_context::RaportConfig config;
    config.errors_folder = UnicodeString::from_utf8(argv[1]);
    config.application_name = u"crash64_child";
    config.header_callback = [](UnicodeString& text, bool) { text += u"language             : en\n"; };
    config.sections = {{"live section", write_live_section}};
    kv_error_context::initialize(config, u"tessaline_x64.map");
    const char* kind = argv[2];
    if (std::strcmp(kind, "segv") == 0) segfault();
    if (std::strcmp(kind, "abort") == 0) std::abort();
    if (std::strcmp(kind, "fpe") == 0) std::raise(SIGFPE);
    if (std::strcmp(kind, "ill") == 0) std::raise(SIGILL);
    if (std::strcmp(kind, "bus") == 0) std::raise(SIGBUS);
    if (std::strcmp(kind, "stack") == 0) return recurse(0);
    if (std::strcmp(kind, "deep") == 0) return deep(100);
    if (std::strcmp(kind, "worker_stack") == 0) {
        std::thread worker([] { recurse(0); });
        worker.join();
    }
    if (std::strcmp(kind, "throws") == 0) {
        for (int i = 1; i <= 12; ++i) {
            try {
                throw std::runtime_error("caught throw " + std::to_string(i));
            } catch (const std::exception&) {
            }
        }
        segfault();
    }
    if (std::strcmp(kind, "uncaught") == 0) throw std::logic_error("nobody catches this");
    if (std::strcmp(kind, "nested") == 0) throw_nested();
    if (std::strcmp(kind, "thread") == 0) {
        std::thread worker([] { segfault(); });
        worker.join();
    }
    if (std::strcmp(kind, "handle_error") == 0)
        kv_error_context::handle_error("worker thread ended by an exception");
    if (std::strcmp(kind, "after_deinitialize") == 0) {
        kv_error_context::deinitialize();
        segfault();
    }
    kv_error_context::deinitialize();
    return 0;
}
