// The signals that end the program by a fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT), caught on a stack of their own so that a report can still be written
// after a stack overflow, and the few async-signal-safe steps such a handler may
// take: create a file, write bytes, numbers and UTF-16 texts to it, name the
// thread and the time, list the stack, end the process.
#pragma once

#include <atomic>
#include <cstddef>

// How a fatal signal came: from a fault of the thread's own (an address that
// faulted), or sent by a process with kill, sigqueue or tgkill (raise and abort
// included: then the sender is this process).
struct Fatal_Signal_Origin {
    // The address that faulted; null for a sent signal.
    const void* fault_address = nullptr;
    bool sent = false;
    // The sender's process and user ids, for a sent signal.
    long sender_pid = 0;
    unsigned long sender_uid = 0;
};

// Runs in signal context on the faulting thread: only the functions below and
// other async-signal-safe work.
using Fatal_Signal_Handler = void (*)(int signal_number, const Fatal_Signal_Origin& origin);

// Installs handler for the five signals and gives the calling thread an
// alternate signal stack. When the handler returns, the signal's default action
// is restored and the signal raised again, so the process still ends as the
// fault would have ended it (exit status, core dump). False when the signals
// could not be taken over. GUI thread, once at start-up.
bool install_fatal_signal_handler(Fatal_Signal_Handler handler);
// Puts the actions back that were in force before; the stack stays.
void remove_fatal_signal_handler();

// "SIGSEGV" and so on; "signal" for any other number.
const char* fatal_signal_name(int signal_number);
// What the system's signal information says of its origin: a si_code of SI_USER,
// SI_QUEUE, SI_TKILL or another one at or below 0 is a sent signal, any code above
// 0 one the kernel raised for a fault. Async-signal-safe.
Fatal_Signal_Origin fatal_signal_origin(int code, const void* address, long sender_pid,
                                        unsigned long sender_uid);

// The async-signal-safe steps. A descriptor below 0 is ignored by the writers.
// Creates path (zero-terminated UTF-8) for writing, owner only; fails when it exists.
int signal_safe_create(const char* path);
void signal_safe_close(int fd);
void signal_safe_write(int fd, const char* bytes, std::size_t count);
void signal_safe_write(int fd, const char* text);
// value in base 10 or 16, at least min_digits digits with leading zeros.
void signal_safe_write_number(int fd, unsigned long long value, int base = 10, int min_digits = 1);
// A zero-terminated UTF-16 text as UTF-8; at most max_units code units.
void signal_safe_write_utf16(int fd, const char16_t* text, std::size_t max_units = 4096);
// Writes a number into buffer (zero-terminated, no more than capacity bytes); the length.
std::size_t signal_safe_format_number(char* buffer, std::size_t capacity, unsigned long long value);
// The stack of the calling thread, one frame a line (addresses and symbols).
void signal_safe_write_stack(int fd);
long signal_safe_process_id();
long signal_safe_thread_id();
long long signal_safe_unix_time();
// Ends the process at once with code, without running destructors or handlers.
// Deliberately not declared [[noreturn]]: the address sanitizer calls a hook
// before every call of a function that never returns, and that hook allocates
// when it runs on a signal stack; a fault that came inside the allocator then
// hung the process on the allocator's lock. Callers go on as if it returned
// (it never does).
void signal_safe_exit(int code);
void signal_safe_sleep(long nanoseconds);

// The threads of the process, for a report of every thread's stack. The ids of
// the process's threads (from /proc/self/task), at most capacity of them; the
// number the folder listed, which may be more. Async-signal-safe.
int signal_safe_list_threads(long* ids, int capacity);
// The thread's name as the system keeps it (zero-terminated, without the line
// end); its length, 0 when unknown. Async-signal-safe.
std::size_t signal_safe_thread_name(long thread_id, char* buffer, std::size_t capacity);

// Runs in signal context on the thread that was asked.
using Thread_Request_Handler = void (*)();
// Takes a spare real-time signal by which one thread asks another to run
// handler (on its signal stack where it has one). Only requests of this process
// run it. False when no signal was free. Once, at start-up; the handler stays.
bool install_thread_request_handler(Thread_Request_Handler handler);
// Asks thread_id of this process to run the handler: false when the thread is
// gone or no handler was installed. Async-signal-safe.
bool signal_safe_request_thread(long thread_id);
// Whether thread_id blocks the request signal, so that it would never answer.
// Async-signal-safe.
bool signal_safe_thread_blocks_requests(long thread_id);

// The last call a thread made into the functions the program exports to its
// plug-ins: the export's name and the address it returns to in the caller's code
// (a plug-in's module then names the plug-in). Written by the thread itself with
// plain stores and read by a signal handler on the same thread.
struct Plugin_Call_Mark {
    const char* function = nullptr;
    const void* caller = nullptr;
    // The thread's calls that have not returned yet.
    int running = 0;
};
extern constinit thread_local Plugin_Call_Mark last_plugin_call;

// Marks the call of the function holding it for its lifetime: the defaults take
// the function's name and its return address where the object is made. A call
// made inside another call (a callback of the plug-in calling again) gives the
// mark back to the outer one when it returns.
class Plugin_Call_Scope {
public:
    explicit Plugin_Call_Scope(const char* function = __builtin_FUNCTION(),
                               const void* caller = __builtin_return_address(0)) noexcept
        : outer_(last_plugin_call) {
        Plugin_Call_Mark& mark = last_plugin_call;
        // A handler between the stores sees no name rather than a name with another caller.
        mark.function = nullptr;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        mark.caller = caller;
        mark.running = outer_.running + 1;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        mark.function = function;
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    ~Plugin_Call_Scope() {
        Plugin_Call_Mark& mark = last_plugin_call;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (outer_.running > 0) {
            mark.function = nullptr;
            std::atomic_signal_fence(std::memory_order_seq_cst);
            mark.caller = outer_.caller;
            std::atomic_signal_fence(std::memory_order_seq_cst);
            mark.function = outer_.function;
        }
        mark.running = outer_.running;
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    Plugin_Call_Scope(const Plugin_Call_Scope&) = delete;
    Plugin_Call_Scope& operator=(const Plugin_Call_Scope&) = delete;

private:
    const Plugin_Call_Mark outer_;
};

// A text prepared ahead of time on one thread and read by a fault handler on any
// thread: fixed storage, no allocation and no lock on either side. A reader in
// the middle of a rewrite sees the empty text or the old length. Longer texts are
// cut at the capacity.
template <std::size_t Capacity> class Signal_Safe_Text {
public:
    // Any one thread at a time.
    void set(const char* bytes, std::size_t count) {
        length_.store(0, std::memory_order_release);
        if (count > Capacity) count = Capacity;
        for (std::size_t i = 0; i < count; ++i)
            bytes_[i] = bytes[i];
        length_.store(count, std::memory_order_release);
    }
    // Async-signal-safe.
    void write_to(int fd) const {
        const std::size_t n = length_.load(std::memory_order_acquire);
        signal_safe_write(fd, bytes_, n <= Capacity ? n : Capacity);
    }
    std::size_t length() const { return length_.load(std::memory_order_acquire); }
    const char* data() const { return bytes_; }

private:
    char bytes_[Capacity] = {};
    std::atomic<std::size_t> length_{0};
};
