// A program that installs the crash capture and then fails on purpose, as its
// first argument says; the tests start it and read the report it leaves.
// Arguments: errors folder, kind of failure.
#include "crash64/kv_crash_reporter.h"
#include "crash64/kv_error_context.h"
#include "crash64/kv_stack_walk.h"
#include "platform/address_sanitizer.h"
#include "platform/fatal_signals.h"

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

[[noreturn, gnu::noinline]] void segfault() {
    *nowhere = 1;
    std::abort();
}

// Not inlined, so that each level is a frame of its own.
int deep(int depth);
// Called through a pointer the optimiser cannot see through, so that each level stays a
// frame of its own instead of becoming a loop.
int (*volatile next_level)(int) = deep;

[[gnu::noinline]] int deep(int depth) {
    if (depth <= 0) {
        if (!stop_recursion) segfault();
        return 0;
    }
    return next_level(depth - 1) + 1;
}

[[noreturn, gnu::noinline]] void throw_nested() {
    try {
        throw std::runtime_error("inner cause");
    } catch (...) {
        std::throw_with_nested(std::runtime_error("outer description"));
    }
}

[[gnu::noinline]] int recurse(int depth) {
    volatile char block[4096];
    block[0] = static_cast<char>(depth);
    if (stop_recursion) return 0;
    return recurse(depth + 1) + block[0];
}

// A function of the program that plug-ins call: it marks the call as the
// program's exported functions do, and faults inside the call when asked.
[[gnu::noinline]] void host_service(int fault_inside) {
    const Plugin_Call_Scope call;
    if (fault_inside != 0) segfault();
}

void* load_plugin() {
    void* plugin = ::dlopen(FAULTING_PLUGIN, RTLD_NOW);
    // A plug-in loaded after set-up joins the objects its frames are named from.
    if (plugin != nullptr) kv_error_context::note_loaded_modules();
    return plugin;
}

std::atomic<int> parked_count{0};

// Where the other threads of the report's tests wait; never returns.
[[noreturn, gnu::noinline]] void parked_thread(int number) {
    parked_count.fetch_add(number > 0 ? 1 : 0);
    for (;;)
        ::pause();
    std::abort();
}

// Two threads parked in parked_thread (the first after a call from the plug-in into
// the program), a third that blocks every signal; then the main thread faults.
[[noreturn]] void fault_beside_parked_threads() {
    void* plugin = load_plugin();
    const auto call =
        plugin ? reinterpret_cast<void (*)(void (*)(int), int)>(::dlsym(plugin, "plugin_call")) : nullptr;
    if (!call) std::exit(4);
    std::thread first([call] {
        ::pthread_setname_np(::pthread_self(), "parked one");
        call(host_service, 0);
        parked_thread(1);
    });
    std::thread second([] {
        ::pthread_setname_np(::pthread_self(), "parked two");
        parked_thread(2);
    });
    std::thread deaf([] {
        ::pthread_setname_np(::pthread_self(), "deaf");
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
        parked_thread(3);
    });
    while (parked_count.load() < 3)
        ::usleep(1000);
    segfault();
}

std::atomic<bool> spinning{false};

// A thread whose stack cannot be walked: its stack pointer points at the first
// page, so the unwinder faults on its first frame when the thread is asked.
[[noreturn, gnu::noinline]] void spin_without_a_stack() {
    ::pthread_setname_np(::pthread_self(), "unwalkable");
    spinning.store(true);
    asm volatile("xor %%ebp, %%ebp\n\tmov $16, %%rsp\n1:\tjmp 1b" ::: "memory");
    __builtin_unreachable();
}

// The exit codes of the "allocations" run that are not the report's 1.
constexpr int allocated_after_the_fault = 70;
constexpr int allocations_not_seen = 71;

std::atomic<bool> watching_allocations{false};
std::atomic<int> allocations_seen{0};

#ifdef TESSALINE_ADDRESS_SANITIZER
// Any allocation or release once the fault has begun ends the child with its own code: the fault
// may have come inside the allocator, whose lock the faulting thread then holds. Not through a
// function that never returns, which would allocate again under the address sanitizer.
void on_allocation(const volatile void*) {
    allocations_seen.fetch_add(1, std::memory_order_relaxed);
    if (watching_allocations.load(std::memory_order_relaxed))
        ::syscall(SYS_exit_group, allocated_after_the_fault);
}
void on_allocation(const volatile void* block, std::size_t) {
    on_allocation(block);
}

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));
#endif

// A thread parked beside (so that the report asks one), then the main thread faults with every
// allocation watched. Without the sanitizer's allocator hooks the child says it saw nothing.
int fault_watching_allocations() {
#ifdef TESSALINE_ADDRESS_SANITIZER
    __sanitizer_install_malloc_and_free_hooks(on_allocation, on_allocation);
#endif
    std::thread parked([] {
        ::pthread_setname_np(::pthread_self(), "parked");
        parked_thread(1);
    });
    parked.detach();
    while (parked_count.load() < 1)
        ::usleep(1000);
    // The hooks see what the program allocates before the fault.
    const int before = allocations_seen.load();
    std::string* volatile block = new std::string(64, 'x');
    delete block;
    if (allocations_seen.load() == before) return allocations_not_seen;
    watching_allocations.store(true);
    // Not through segfault(): the call of a function that never returns would run the sanitizer's
    // hook before the fault.
    *nowhere = 1;
    return 0;
}

// Frame data as a JIT registers it, whose one entry names its common entry 2 GiB before it, where
// nothing is mapped: the unwinder reads that entry, holding the lock of the registered frames, the
// first time it searches them, and faults there.
extern "C" void __register_frame(void*);
alignas(8) std::uint32_t frames_naming_nowhere[] = {12, 0x7ffffff0u, 0, 0, 0, 0};

_Unwind_Reason_Code count_frame(_Unwind_Context*, void* count) {
    ++*static_cast<int*>(count);
    return _URC_NO_REASON;
}

// A fault inside the unwinder while it holds its lock: the report's own walk then waits for it.
int fault_inside_the_unwinder() {
    __register_frame(frames_naming_nowhere);
    int count = 0;
    _Unwind_Backtrace(count_frame, &count);
    return count;
}

} // namespace

// The reporter the child starts after its fault: it answers the question as the
// test asked (CRASH64_ANSWER "send" or "decline") and posts to CRASH64_REPORT_URL.
int run_reporter(int argc, char** argv) {
    if (argc < 4) return 2;
    kv_error_context::Reporter_Options options;
    options.application = u"crash64_child";
    const char* url = std::getenv("CRASH64_REPORT_URL");
    options.report_url = UnicodeString::from_utf8(url ? url : "");
    const std::string report = argv[2];
    options.errors_folder = UnicodeString::from_utf8(report.substr(0, report.rfind('/') + 1));
    const char* answer = std::getenv("CRASH64_ANSWER");
    if (answer) {
        const bool send = std::strcmp(answer, "send") == 0;
        options.ask = [send](const UnicodeString&, const std::string&,
                             kv_error_context::Contact_Data& contact, UnicodeString& comment) {
            contact.name = u"Anna Nowak";
            contact.mail = u"anna@example.org";
            comment = u"it fell over";
            return send;
        };
    }
    options.screenshot = [](unsigned long long) { return std::string("\x89PNG\r\n\x1a\n", 8); };
    if (const char* mail = std::getenv("CRASH64_REPORT_MAIL"))
        options.report_mail = UnicodeString::from_utf8(mail);
    // What the user is told goes to CRASH64_TELL_FILE: the kind of fate and the kept path.
    if (const char* tell = std::getenv("CRASH64_TELL_FILE"))
        options.tell = [file = std::string(tell)](const kv_error_context::Report_Fate& fate) {
            static const char* const kinds[] = {"posted", "kept_without_address", "kept_not_sent",
                                                "kept_and_mailed", "lost"};
            if (std::FILE* f = std::fopen(file.c_str(), "w")) {
                std::fprintf(f, "%s %s", kinds[fate.kind], fate.kept_path.to_utf8().c_str());
                std::fclose(f);
            }
        };
    return kv_error_context::run_crash_reporter(argv[2], std::atoi(argv[3]), options);
}

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], kv_error_context::reporter_switch) == 0)
        return run_reporter(argc, argv);
    if (argc < 3) return 2;
    kv_error_context::RaportConfig config;
    config.errors_folder = UnicodeString::from_utf8(argv[1]);
    config.application_name = u"crash64_child";
    config.header_callback = [](UnicodeString& text, bool) { text += u"language             : en\n"; };
    config.sections = {{"live section", write_live_section}};
    if (std::getenv("CRASH64_ANSWER") || std::getenv("CRASH64_REPORT_URL")) {
        char self[4096];
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (n > 0)
            config.reporter_program =
                UnicodeString::from_utf8(std::string(self, static_cast<std::size_t>(n)));
    }
    kv_error_context::initialize(config, u"tessaline_x64.map");
    const char* kind = argv[2];
    if (std::strcmp(kind, "segv") == 0) segfault();
    if (std::strcmp(kind, "abort") == 0) std::abort();
    if (std::strcmp(kind, "fpe") == 0) std::raise(SIGFPE);
    if (std::strcmp(kind, "ill") == 0) std::raise(SIGILL);
    if (std::strcmp(kind, "bus") == 0) std::raise(SIGBUS);
    if (std::strcmp(kind, "sent") == 0) {
        // Another process sends the fault signal, as kill(1) would.
        const pid_t sender = ::fork();
        if (sender == 0) {
            ::kill(::getppid(), SIGSEGV);
            ::_exit(0);
        }
        for (int i = 0; i < 600; ++i)
            ::usleep(100 * 1000);
        return 5;
    }
    if (std::strcmp(kind, "stack") == 0) return recurse(0);
    if (std::strcmp(kind, "unwinder_lock") == 0) return fault_inside_the_unwinder();
    if (std::strcmp(kind, "deep") == 0) return deep(100);
    if (std::strcmp(kind, "plugin") == 0) {
        void* plugin = load_plugin();
        if (!plugin) return 3;
        const auto fault = reinterpret_cast<void (*)()>(::dlsym(plugin, "plugin_fault"));
        if (!fault) return 4;
        fault();
    }
    // A thread of the plug-in's calls the program and faults after the call or inside it.
    if (std::strcmp(kind, "plugin_call") == 0 || std::strcmp(kind, "plugin_call_inside") == 0) {
        void* plugin = load_plugin();
        const auto call =
            plugin ? reinterpret_cast<void (*)(void (*)(int), int)>(::dlsym(plugin, "plugin_call_then_fault"))
                   : nullptr;
        if (!call) return 4;
        const int inside = std::strcmp(kind, "plugin_call_inside") == 0 ? 1 : 0;
        std::thread worker([call, inside] { call(host_service, inside); });
        worker.join();
    }
    if (std::strcmp(kind, "parked_threads") == 0) fault_beside_parked_threads();
    if (std::strcmp(kind, "allocations") == 0) return fault_watching_allocations();
    if (std::strcmp(kind, "unwalkable_thread") == 0) {
        std::thread spinner(spin_without_a_stack);
        spinner.detach();
        while (!spinning.load())
            ::usleep(1000);
        segfault();
    }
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
