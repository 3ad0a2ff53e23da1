// The last exceptions of each thread, for the crash report: every C++ throw of the
// program is recorded (its type, its description and the stack at the throw) in
// fixed per-thread storage, the oldest dropped past eleven. A fault handler reads
// the faulting thread's own record without a lock or an allocation.
#pragma once

#include "crash64/kv_stack_walk.h"

#include <cstddef>
#include <typeinfo>

namespace kv_error_context {

constexpr std::size_t max_logged_exceptions = 11;
constexpr int exception_stack_frames = 24;

struct Logged_Exception {
    char type[160];
    char description[512];
    Stack_Frame frames[exception_stack_frames];
    int frame_count;
};

struct Exception_Log {
    // Oldest first; next is where the newest goes.
    Logged_Exception entries[max_logged_exceptions];
    std::size_t count;
    std::size_t next;
    bool busy;
};

// The calling thread's log (static per-thread storage, async-signal-safe to read).
Exception_Log& thread_exception_log();
// Records a throw of object (of type type) on the calling thread; called by the
// program's throw hook before the throw proceeds. Never throws.
void log_thrown_exception(void* object, const std::type_info* type) noexcept;
// Writes the calling thread's log, newest first, each with its stack.
void write_exception_log(int fd);
// Whether the program's throw hook is linked in (the programs and the crash
// test child have it; libraries and other tests do not).
bool throw_hook_installed();

} // namespace kv_error_context
