#include "crash64/kv_exception_log.h"

#include "platform/fatal_signals.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <exception>

namespace kv_error_context {
namespace {

void copy_text(char* to, std::size_t capacity, const char* from) {
    std::strncpy(to, from ? from : "", capacity - 1);
    to[capacity - 1] = '\0';
}

} // namespace

// Weak: the programs' throw hook defines it as true.
__attribute__((weak)) extern const bool throw_hook_linked;

bool throw_hook_installed() {
    return &throw_hook_linked != nullptr && throw_hook_linked;
}

Exception_Log& thread_exception_log() {
    // Static storage of the thread: read from a fault handler without allocating.
    static thread_local Exception_Log log{};
    return log;
}

void log_thrown_exception(void* object, const std::type_info* type) noexcept {
    Exception_Log& log = thread_exception_log();
    if (log.busy) return;
    log.busy = true;
    Logged_Exception& e = log.entries[log.next];
    log.next = (log.next + 1) % max_logged_exceptions;
    if (log.count < max_logged_exceptions) ++log.count;
    e.description[0] = '\0';
    e.type[0] = '\0';
    if (type != nullptr) {
        int status = 0;
        char* readable = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
        copy_text(e.type, sizeof e.type, status == 0 && readable ? readable : type->name());
        std::free(readable);
        // What a standard exception says of itself, found through the run-time
        // library's own catch test (it adjusts the pointer to the base).
        void* adjusted = object;
        if (object && typeid(std::exception).__do_catch(type, &adjusted, 1))
            copy_text(e.description, sizeof e.description, static_cast<std::exception*>(adjusted)->what());
    }
    e.frame_count = collect_stack(e.frames, exception_stack_frames, false, 2);
    log.busy = false;
}

void write_exception_log(int fd) {
    const Exception_Log& log = thread_exception_log();
    for (std::size_t k = 0; k < log.count; ++k) {
        const std::size_t i = (log.next + max_logged_exceptions - 1 - k) % max_logged_exceptions;
        const Logged_Exception& e = log.entries[i];
        signal_safe_write(fd, "exception ");
        signal_safe_write(fd, e.type);
        if (e.description[0] != '\0') {
            signal_safe_write(fd, ": ");
            signal_safe_write(fd, e.description);
        }
        signal_safe_write(fd, "\n");
        write_stack(fd, e.frames, e.frame_count);
    }
}

} // namespace kv_error_context
