// Linked into the programs only (not into the libraries): the hooks that let the
// crash capture see every C++ throw and give every thread a signal stack of its
// own, so that a stack overflow on any thread is still reported. Both take the
// place of the C++ run-time's and the thread library's functions of the same
// name and call them on.
#include "crash64/kv_exception_log.h"

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>

#include <cstdlib>
#include <typeinfo>

namespace kv_error_context {
extern const bool throw_hook_linked = true;
}

namespace {

// The compiler's own declaration takes the type as void*.
using Throw_Function = void (*)(void*, void*, void (*)(void*));
using Create_Function = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

constexpr std::size_t thread_signal_stack_bytes = 128 * 1024;

struct Thread_Start {
    void* (*routine)(void*);
    void* argument;
};

// Unmapped when the thread ends.
struct Signal_Stack {
    void* memory = nullptr;
    ~Signal_Stack() {
        if (!memory) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        ::munmap(memory, thread_signal_stack_bytes);
    }
};

void* start_with_signal_stack(void* data) {
    const Thread_Start start = *static_cast<Thread_Start*>(data);
    std::free(data);
    static thread_local Signal_Stack stack;
    void* memory = ::mmap(nullptr, thread_signal_stack_bytes, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory != MAP_FAILED) {
        stack_t s{};
        s.ss_sp = memory;
        s.ss_size = thread_signal_stack_bytes;
        if (::sigaltstack(&s, nullptr) == 0)
            stack.memory = memory;
        else
            ::munmap(memory, thread_signal_stack_bytes);
    }
    return start.routine(start.argument);
}

} // namespace

extern "C" {

[[noreturn]] void __cxa_throw(void* object, void* type, void (*destructor)(void*)) {
    static const auto next = reinterpret_cast<Throw_Function>(::dlsym(RTLD_NEXT, "__cxa_throw"));
    kv_error_context::log_thrown_exception(object, static_cast<const std::type_info*>(type));
    next(object, type, destructor);
    std::abort();
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
                   void* argument) {
    static const auto next = reinterpret_cast<Create_Function>(::dlsym(RTLD_NEXT, "pthread_create"));
    auto* start = static_cast<Thread_Start*>(std::malloc(sizeof(Thread_Start)));
    if (!start) return next(thread, attributes, routine, argument);
    *start = {routine, argument};
    const int result = next(thread, attributes, start_with_signal_stack, start);
    if (result != 0) std::free(start);
    return result;
}
}
