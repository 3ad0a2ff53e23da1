#include "crash64/kv_error_context.h"

#include "crash64/kv_exception_log.h"
#include "crash64/kv_stack_walk.h"
#include "crash64/kv_system_info.h"
#include "crash64/kv_thread_stacks.h"
#include "platform/fatal_signals.h"
#include "platform/folders.h"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <exception>
#include <string>

namespace kv_error_context {

namespace {

constexpr std::size_t max_sections = 8;
constexpr std::size_t path_bytes = 4096;
// The faulting thread's walk of its own stack takes microseconds; one still going after this
// waits for a lock that will not come free.
constexpr unsigned stack_walk_seconds = 3;

// Everything the fault handler reads, filled before a fault can come.
struct Prepared {
    char errors_folder[path_bytes] = {};
    char reporter[path_bytes] = {};
    // The language the reporter is to speak (its "-lang" value); empty for none.
    char reporter_language[256] = {};
    char report_path[path_bytes + 64] = {};
    Signal_Safe_Text<256> application;
    Signal_Safe_Text<8192> header;
    Report_Section sections[max_sections] = {};
    std::size_t section_count = 0;
    long main_thread_id = 0;
};

Prepared prepared;
RaportConfig config;
std::atomic<bool> armed{false};
// Set by the first report of the process; a second fault, on this thread or
// another, then ends the process without a second file.
std::atomic<bool> reporting{false};
// The thread writing the report: a fault of that thread during its report ends
// the process at once; other threads' faults wait for the report to end it.
std::atomic<long> reporting_thread{0};
std::terminate_handler previous_terminate = nullptr;

// A thread that faults while another writes the report waits for that report to
// end the process, a while at most, and then ends it. Nothing on the fault path
// calls a function the compiler knows as one that never returns (see
// signal_safe_exit).
void wait_for_the_report() {
    if (reporting_thread.load() == signal_safe_thread_id()) {
        signal_safe_exit(1);
        return;
    }
    for (int i = 0; i < 200; ++i) {
        timespec pause{0, 50 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    signal_safe_exit(1);
}

bool begin_report() {
    if (reporting.exchange(true)) return false;
    reporting_thread.store(signal_safe_thread_id());
    return true;
}

void write_line(int fd, const char* label, const char* value) {
    signal_safe_write(fd, label);
    signal_safe_write(fd, value);
    signal_safe_write(fd, "\n");
}

int create_report_file() {
    char* path = prepared.report_path;
    constexpr std::size_t path_capacity = sizeof prepared.report_path;
    std::size_t n = std::strlen(prepared.errors_folder);
    std::memcpy(path, prepared.errors_folder, n);
    const auto append = [&](const char* text) {
        const std::size_t k = std::strlen(text);
        if (n + k + 1 < path_capacity) {
            std::memcpy(path + n, text, k);
            n += k;
        }
    };
    char number[24];
    append("crash-");
    signal_safe_format_number(number, sizeof number,
                              static_cast<unsigned long long>(signal_safe_unix_time()));
    append(number);
    append("-");
    signal_safe_format_number(number, sizeof number,
                              static_cast<unsigned long long>(signal_safe_process_id()));
    append(number);
    append(".txt");
    path[n] = 0;
    return signal_safe_create(path);
}

// The report itself; async-signal-safe throughout.
void write_report(const char* what, int signal_number, const Fatal_Signal_Origin& origin) {
    const int fd = create_report_file();
    const bool main_thread = signal_safe_thread_id() == prepared.main_thread_id;
    signal_safe_write(fd, "Application          : ");
    prepared.application.write_to(fd);
    signal_safe_write(fd, "\nMessage              : ");
    signal_safe_write(fd, what);
    if (signal_number != 0) {
        signal_safe_write(fd, " (signal ");
        signal_safe_write_number(fd, static_cast<unsigned long long>(signal_number));
        signal_safe_write(fd, ")");
    }
    if (origin.sent) {
        // Sent by kill or the like: no address of ours faulted, and the process that sent it is
        // what the reader needs.
        signal_safe_write(fd, " sent by process ");
        signal_safe_write_number(fd, static_cast<unsigned long long>(origin.sender_pid));
        signal_safe_write(fd, " of user ");
        signal_safe_write_number(fd, static_cast<unsigned long long>(origin.sender_uid));
    } else if (origin.fault_address != nullptr) {
        signal_safe_write(fd, " at ");
        signal_safe_write_number(fd, reinterpret_cast<unsigned long long>(origin.fault_address), 16, 16);
    }
    signal_safe_write(fd, "\n");
    write_line(fd, "thread               : ", main_thread ? "MAIN_THREAD" : "OTHER_THREAD");
    signal_safe_write(fd, "process id           : ");
    signal_safe_write_number(fd, static_cast<unsigned long long>(signal_safe_process_id()));
    signal_safe_write(fd, "\n");
    prepared.header.write_to(fd);
    // The frames first: the object that holds the faulting code (a plug-in's module, when
    // its timer or its own thread faults) is named before the sections.
    Stack_Frame frames[max_stack_frames];
    // Without a signal: the frames of this function and of handle_error are left out.
    bool walk_cut = false;
    const int count =
        collect_stack_within(frames, max_stack_frames, signal_number != 0, 3, stack_walk_seconds, &walk_cut);
    if (count > 0) {
        const char* module = frame_module_name(frames[0].address);
        if (module[0] != '\0') write_line(fd, "fault module         : ", module);
    }
    // What the thread last asked of the program, and of which plug-in's code it was asked.
    write_plugin_call_line(fd, last_plugin_call);
    for (std::size_t i = 0; i < prepared.section_count; ++i) {
        const Report_Section& section = prepared.sections[i];
        if (section.title != nullptr && section.title[0] != 0) {
            signal_safe_write(fd, "\n");
            write_line(fd, section.title, "");
        }
        if (section.write != nullptr) section.write(fd);
    }
    signal_safe_write(fd, "\nStack trace:\n\n");
    if (walk_cut) {
        signal_safe_write(fd, "(the walk of the stack did not end within ");
        signal_safe_write_number(fd, stack_walk_seconds);
        signal_safe_write(fd, " seconds: the unwinder waits for a lock the fault left held; the frames "
                              "found until then)\n\n");
    }
    write_stack(fd, frames, count);
    signal_safe_write(fd, "Exceptions of the thread (last first):\n\n");
    write_exception_log(fd);
    write_other_thread_stacks(fd);
    signal_safe_close(fd);
}

// Starts the reporter on the written report and waits for it to end (the user may
// be reading the report), ten minutes at most. Async-signal-safe: _Fork and
// execve of texts prepared at set-up.
void run_reporter() {
    if (prepared.reporter[0] == '\0' || prepared.report_path[0] == '\0') return;
    char pid_text[24];
    signal_safe_format_number(pid_text, sizeof pid_text,
                              static_cast<unsigned long long>(signal_safe_process_id()));
    const pid_t child = ::_Fork();
    if (child == 0) {
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        char report_switch[] = "-crash_report";
        char language_switch[] = "-lang";
        char* arguments[] = {prepared.reporter, report_switch, prepared.report_path, pid_text, nullptr,
                             nullptr,           nullptr};
        if (prepared.reporter_language[0] != '\0') {
            arguments[4] = language_switch;
            arguments[5] = prepared.reporter_language;
        }
        ::execve(prepared.reporter, arguments, environ);
        // The child holds whatever locks the parent's other threads held at the fork: as in
        // the parent, no call here may allocate.
        signal_safe_exit(127);
    }
    if (child < 0) return;
    for (int i = 0; i < 12000; ++i) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) != 0) return;
        timespec pause{0, 50 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
}

void on_fault(int signal_number, const Fatal_Signal_Origin& origin) {
    if (!armed.load(std::memory_order_acquire)) return;
    if (!begin_report()) {
        wait_for_the_report();
        return;
    }
    write_report(fatal_signal_name(signal_number), signal_number, origin);
    run_reporter();
    signal_safe_exit(1);
}

// An exception no handler caught: its throw is the newest of the thread's log.
[[noreturn]] void on_terminate() {
    handle_error("uncaught exception");
    if (previous_terminate) previous_terminate();
    std::abort();
}

} // namespace

void initialize(const RaportConfig& new_config, const char16_t* map_file_name) {
    (void)map_file_name;
    config = new_config;
    if (!config.errors_folder.is_empty())
        config.errors_folder = join_folder(config.errors_folder, UnicodeString());
    prepared.main_thread_id = signal_safe_thread_id();
    if (!config.errors_folder.is_empty()) {
        const std::string folder = config.errors_folder.to_utf8();
        // Made with its parents; a folder that cannot be made leaves the reports
        // unwritten, never the program stopped.
        try {
            join_and_create_folder(config.errors_folder, UnicodeString());
        } catch (...) {
        }
        const std::size_t n = folder.size() < path_bytes - 1 ? folder.size() : path_bytes - 1;
        std::memcpy(prepared.errors_folder, folder.data(), n);
        prepared.errors_folder[n] = 0;
    }
    const std::string reporter = config.reporter_program.to_utf8();
    const std::size_t r = reporter.size() < path_bytes - 1 ? reporter.size() : path_bytes - 1;
    std::memcpy(prepared.reporter, reporter.data(), r);
    prepared.reporter[r] = 0;
    // A name that does not fit is left out rather than cut: the reporter then picks its language
    // as any start does.
    const std::string language = config.reporter_language.to_utf8();
    const std::size_t l = language.size() < sizeof prepared.reporter_language ? language.size() : 0;
    std::memcpy(prepared.reporter_language, language.data(), l);
    prepared.reporter_language[l] = 0;
    initialize_system_info();
    const std::string application = config.application_name.to_utf8();
    prepared.application.set(application.data(), application.size());
    prepared.section_count = 0;
    for (const Report_Section& section : config.sections)
        if (prepared.section_count < max_sections) prepared.sections[prepared.section_count++] = section;
    prepare_report_texts();
    note_loaded_modules();
    install_thread_stacks();
    previous_terminate = std::set_terminate(on_terminate);
    reporting.store(false);
    armed.store(install_fatal_signal_handler(on_fault), std::memory_order_release);
}

void deinitialize() {
    // The capture stays armed: a fault late in the shut-down (static
    // destructors, a library's exit handler) is still reported, and
    // handle_error still works. The calling thread becomes the main thread.
    prepared.main_thread_id = signal_safe_thread_id();
}

void prepare_report_texts() {
    UnicodeString header;
    if (config.header_callback) config.header_callback(header, true);
    const std::string text = header.to_utf8();
    prepared.header.set(text.data(), text.size());
}

void handle_error(const char* reason) {
    if (!armed.load(std::memory_order_acquire) || !begin_report()) return;
    armed.store(false, std::memory_order_release);
    remove_fatal_signal_handler();
    write_report(reason != nullptr ? reason : "fatal error", 0, Fatal_Signal_Origin{});
    run_reporter();
    signal_safe_exit(1);
}

UnicodeString report_file_prefix() {
    return config.errors_folder + u"crash-";
}

} // namespace kv_error_context
