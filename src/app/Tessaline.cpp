// The program's entry point.
#include "app/program_main.h"
#include "app/program_parts.h"
#include "crash64/kv_crash_reporter.h"
#include "platform/thread_heap.h"

#include <cstring>

int main(int argc, char** argv) {
    limit_heap_arenas();
#ifdef TESSALINE_X64
    constexpr bool x64 = true;
#else
    constexpr bool x64 = false;
#endif
    // Started by the crash capture of a failed run of this program.
    if (argc >= 2 && std::strcmp(argv[1], kv_error_context::reporter_switch) == 0)
        return run_error_reporter(argc, argv, x64);
    install_program_parts(x64);
    enable_error_reporter();
    return program_main(argc, argv);
}
