// The crash capture as a user meets it: a program that fails leaves a report in
// the errors folder and still ends as the failure would have ended it.
#include "platform/address_sanitizer.h"
#include "platform/processes.h"
#include "platform/unicode_string.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace bdata = boost::unit_test::data;
namespace fs = std::filesystem;

namespace {

#ifdef TESSALINE_ADDRESS_SANITIZER
constexpr bool address_sanitizer_build = true;
#else
constexpr bool address_sanitizer_build = false;
#endif

struct Errors_Folder {
    Errors_Folder() {
        std::random_device rd;
        path = fs::temp_directory_path() / ("tessaline_crash_" + std::to_string(rd()) + std::to_string(rd()));
    }
    ~Errors_Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::vector<std::string> reports() const {
        std::vector<std::string> texts;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(path, ec)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            texts.push_back(s.str());
        }
        return texts;
    }
    fs::path path;
};

// Runs the child with the failure kind; its exit code (128 + signal for a signal).
int run_child(const Errors_Folder& folder, const char* kind) {
    // The sanitizers of the test build would take the faults first; the child
    // is about our own handler.
    ::setenv("ASAN_OPTIONS",
             "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:"
             "allow_user_segv_handler=1:detect_leaks=0",
             1);
    int code = -1;
    const std::vector<UnicodeString> arguments{UnicodeString::from_utf8(CRASH64_CHILD),
                                               UnicodeString::from_utf8(folder.path.string()),
                                               UnicodeString::from_utf8(kind)};
    BOOST_TEST_REQUIRE(run_process(arguments, &code, true));
    ::unsetenv("ASAN_OPTIONS");
    return code;
}

bool has(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

struct Fault_Row {
    const char* kind;
    int signal_number;
    const char* name;
    const char* thread;
    // The function the first frame of the stack names.
    const char* function;
};
std::ostream& operator<<(std::ostream& os, const Fault_Row& r) {
    return os << r.kind;
}
const Fault_Row fault_rows[] = {
    {"segv", SIGSEGV, "SIGSEGV", "MAIN_THREAD", "segfault()"},
    {"abort", SIGABRT, "SIGABRT", "MAIN_THREAD", nullptr},
    {"fpe", SIGFPE, "SIGFPE", "MAIN_THREAD", nullptr},
    {"ill", SIGILL, "SIGILL", "MAIN_THREAD", nullptr},
    {"bus", SIGBUS, "SIGBUS", "MAIN_THREAD", nullptr},
    {"stack", SIGSEGV, "SIGSEGV", "MAIN_THREAD", "recurse(int)"},
    {"thread", SIGSEGV, "SIGSEGV", "OTHER_THREAD", "segfault()"},
    {"worker_stack", SIGSEGV, "SIGSEGV", "OTHER_THREAD", "recurse(int)"},
    {"plugin", SIGSEGV, "SIGSEGV", "MAIN_THREAD", "plugin_fault"},
};

// The named frames of a report's stack trace, in order.
std::vector<std::string> frame_names(const std::string& report) {
    std::vector<std::string> names;
    const auto begin = report.find("Stack trace:\n\n");
    const auto end = report.find("Exceptions of the thread");
    std::istringstream in(report.substr(begin, end - begin));
    std::string line;
    while (std::getline(in, line))
        if (line.size() > 4 && std::isdigit(static_cast<unsigned char>(line[0])) && line[2] == ':')
            names.push_back(line.substr(4));
    return names;
}

} // namespace

BOOST_AUTO_TEST_SUITE(crash_capture)

BOOST_DATA_TEST_CASE(a_fault_writes_one_report_and_ends_the_process_with_code_1, bdata::make(fault_rows),
                     row) {
    Errors_Folder folder;
    BOOST_TEST(run_child(folder, row.kind) == 1);
    const std::vector<std::string> reports = folder.reports();
    BOOST_TEST_REQUIRE(reports.size() == 1u);
    const std::string& report = reports[0];
    BOOST_TEST(has(report, "Application          : crash64_child\n"));
    BOOST_TEST(has(report, (std::string("Message              : ") + row.name).c_str()));
    BOOST_TEST(has(report, (std::string("thread               : ") + row.thread).c_str()));
    // What was prepared before the fault, and what the live section wrote at it.
    BOOST_TEST(has(report, "language             : en\n"));
    BOOST_TEST(has(report, "\nlive section\nlive text written at the fault\n"));
    BOOST_TEST(has(report, "Stack trace:"));
    const std::vector<std::string> names = frame_names(report);
    BOOST_TEST_REQUIRE(!names.empty());
    BOOST_TEST(names.size() <= 64u);
    if (row.function) BOOST_TEST(names[0].find(row.function) != std::string::npos, names[0]);
}

// The message line of a report.
std::string message_line(const std::string& report) {
    const auto at = report.find("Message              : ");
    return at == std::string::npos ? std::string() : report.substr(at, report.find('\n', at) - at);
}

BOOST_AUTO_TEST_CASE(a_signal_sent_by_another_process_names_the_sender_instead_of_an_address) {
    Errors_Folder sent;
    BOOST_TEST(run_child(sent, "sent") == 1);
    auto reports = sent.reports();
    BOOST_TEST_REQUIRE(reports.size() == 1u);
    const std::string message = message_line(reports[0]);
    const std::string prefix = "Message              : SIGSEGV (signal 11) sent by process ";
    BOOST_TEST_REQUIRE(message.rfind(prefix, 0) == 0u, message);
    const long sender = std::atol(message.c_str() + prefix.size());
    const auto pid_at = reports[0].find("process id           : ");
    BOOST_TEST_REQUIRE(pid_at != std::string::npos);
    const long failed = std::atol(reports[0].c_str() + pid_at + 23);
    BOOST_TEST(sender > 0);
    BOOST_TEST(sender != failed);
    BOOST_TEST(has(message, (" of user " + std::to_string(::getuid())).c_str()));
    BOOST_TEST(!has(message, " at "));
    // A fault of the program's own names the address it touched.
    Errors_Folder fault;
    BOOST_TEST(run_child(fault, "segv") == 1);
    reports = fault.reports();
    BOOST_TEST_REQUIRE(reports.size() == 1u);
    BOOST_TEST(message_line(reports[0]) == "Message              : SIGSEGV (signal 11) at 0000000000000010");
}

BOOST_AUTO_TEST_CASE(a_deep_stack_is_cut_at_64_frames) {
    Errors_Folder folder;
    BOOST_TEST(run_child(folder, "deep") == 1);
    const auto reports = folder.reports();
    BOOST_TEST_REQUIRE(reports.size() == 1u);
    const std::vector<std::string> names = frame_names(reports[0]);
    BOOST_TEST(names.size() == 64u);
    BOOST_TEST(names[0].find("segfault()") != std::string::npos);
    BOOST_TEST(names[1].find("deep(int)") != std::string::npos);
    BOOST_TEST(has(reports[0], "63: "));
    BOOST_TEST(!has(reports[0], "64: "));
}

BOOST_AUTO_TEST_CASE(a_fault_inside_the_unwinder_holding_its_lock_still_ends_in_a_report) {
    // The report's walk of the stack waits for the lock the fault left held: it gives up, and the
    // rest of the report is written.
    const Errors_Folder folder;
    BOOST_TEST(run_child(folder, "unwinder_lock") == 1);
    const auto reports = folder.reports();
    BOOST_TEST_REQUIRE(reports.size() == 1u);
    BOOST_TEST(has(reports[0], "Message              : SIGSEGV (signal 11) at "));
    BOOST_TEST(has(reports[0], "\nlive section\nlive text written at the fault\n"));
    BOOST_TEST(has(reports[0], "Stack trace:\n\n(the walk of the stack did not end within 3 seconds"));
    BOOST_TEST(has(reports[0], "Exceptions of the thread (last first):"));
}

BOOST_AUTO_TEST_CASE(the_last_eleven_throws_of_the_thread_are_in_the_report) {
    Errors_Folder folder;
    BOOST_TEST(run_child(folder, "throws") == 1);
    const auto reports = folder.reports();
    BOOST_TEST_REQUIRE(reports.size() == 1u);
    for (int i = 2; i <= 12; ++i)
        BOOST_TEST(has(reports[0], ("std::runtime_error: caught throw " + std::to_string(i) + "\n").c_str()),
                   i);
    BOOST_TEST(!has(reports[0], "caught throw 1\n"));
    // Newest first.
    BOOST_TEST(reports[0].find("caught throw 12") < reports[0].find("caught throw 11"));
}

BOOST_AUTO_TEST_CASE(an_uncaught_exception_is_reported_with_its_description) {
    for (const char* kind : {"uncaught", "nested"}) {
        Errors_Folder folder;
        BOOST_TEST(run_child(folder, kind) == 1, kind);
        const auto reports = folder.reports();
        BOOST_TEST_REQUIRE(reports.size() == 1u);
        BOOST_TEST(has(reports[0], "Message              : uncaught exception\n"));
        if (std::string(kind) == "uncaught") {
            BOOST_TEST(has(reports[0], "std::logic_error: nobody catches this\n"));
        } else {
            // The newest throw is the outer one, with its own description.
            const auto outer = reports[0].find(": outer description\n");
            BOOST_TEST(outer != std::string::npos);
            BOOST_TEST(outer < reports[0].find("std::runtime_error: inner cause\n"));
        }
    }
}

BOOST_AUTO_TEST_CASE(a_fatal_error_writes_its_report_and_ends_with_code_1) {
    Errors_Folder folder;
    BOOST_TEST(run_child(folder, "handle_error") == 1);
    const std::vector<std::string> reports = folder.reports();
    BOOST_TEST_REQUIRE(reports.size() == 1u);
    BOOST_TEST(has(reports[0], "Message              : worker thread ended by an exception\n"));
}

BOOST_AUTO_TEST_CASE(a_run_without_a_fault_writes_no_report) {
    Errors_Folder folder;
    BOOST_TEST(run_child(folder, "none") == 0);
    BOOST_TEST(folder.reports().empty());
    // The folder is made at set-up, so that a fault finds it.
    BOOST_TEST(fs::is_directory(folder.path));
}

BOOST_AUTO_TEST_CASE(a_fault_late_in_the_shut_down_is_still_reported) {
    Errors_Folder folder;
    BOOST_TEST(run_child(folder, "after_deinitialize") == 1);
    BOOST_TEST(folder.reports().size() == 1u);
}

struct Plugin_Call_Row {
    const char* kind;
    // The last call's line and what the faulting frame names.
    const char* call_line;
    const char* fault_module_line;
    const char* function;
};
std::ostream& operator<<(std::ostream& os, const Plugin_Call_Row& r) {
    return os << r.kind;
}
const Plugin_Call_Row plugin_call_rows[] = {
    // The plug-in's thread faults in its own code after the program answered.
    {"plugin_call", "last plug-in call    : host_service (faulting_plugin.so), returned\n",
     "fault module         : faulting_plugin.so\n", "plugin_call_then_fault"},
    // It faults inside the program, during the call.
    {"plugin_call_inside", "last plug-in call    : host_service (faulting_plugin.so), running\n", nullptr,
     "segfault()"},
};

BOOST_DATA_TEST_CASE(a_fault_on_a_plugins_thread_names_the_last_call_the_thread_made_into_the_program,
                     bdata::make(plugin_call_rows), row) {
    Errors_Folder folder;
    BOOST_TEST(run_child(folder, row.kind) == 1);
    const auto reports = folder.reports();
    BOOST_TEST_REQUIRE(reports.size() == 1u);
    const std::string& report = reports[0];
    BOOST_TEST(has(report, "thread               : OTHER_THREAD\n"));
    BOOST_TEST(has(report, row.call_line), report);
    if (row.fault_module_line != nullptr)
        BOOST_TEST(has(report, row.fault_module_line), report);
    else
        BOOST_TEST(!has(report, "fault module"), report);
    const std::vector<std::string> names = frame_names(report);
    BOOST_TEST_REQUIRE(!names.empty());
    BOOST_TEST(names[0].find(row.function) != std::string::npos, names[0]);
}

BOOST_AUTO_TEST_CASE(a_fault_of_the_main_thread_names_no_plugin_call) {
    Errors_Folder folder;
    BOOST_TEST(run_child(folder, "segv") == 1);
    const auto reports = folder.reports();
    BOOST_TEST_REQUIRE(reports.size() == 1u);
    BOOST_TEST(!has(reports[0], "last plug-in call"), reports[0]);
}

// The other threads of a report, by the name each thread has: its first line (with
// the name), and its frames' names, in order.
struct Listed_Thread {
    std::string first_line;
    std::vector<std::string> text;
    std::vector<std::string> frames;
};

std::vector<Listed_Thread> other_threads(const std::string& report) {
    std::vector<Listed_Thread> threads;
    const auto begin = report.find("\nOther threads: ");
    if (begin == std::string::npos) return threads;
    std::istringstream in(report.substr(begin + 1));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        if (line.rfind("thread ", 0) == 0) {
            threads.push_back({line, {}, {}});
        } else if (!threads.empty()) {
            threads.back().text.push_back(line);
            if (line.size() > 4 && std::isdigit(static_cast<unsigned char>(line[0])) && line[2] == ':')
                threads.back().frames.push_back(line.substr(4));
        }
    }
    return threads;
}

const Listed_Thread* thread_named(const std::vector<Listed_Thread>& threads, const std::string& name) {
    for (const Listed_Thread& t : threads) {
        const auto space = t.first_line.find(' ', 7);
        if (space != std::string::npos && t.first_line.compare(space + 1, name.size(), name) == 0 &&
            (t.first_line.size() == space + 1 + name.size() || t.first_line[space + 1 + name.size()] == ':'))
            return &t;
    }
    return nullptr;
}

BOOST_AUTO_TEST_CASE(the_report_lists_every_other_thread_with_its_name_and_stack) {
    Errors_Folder folder;
    BOOST_TEST(run_child(folder, "parked_threads") == 1);
    const auto reports = folder.reports();
    BOOST_TEST_REQUIRE(reports.size() == 1u);
    const std::string& report = reports[0];
    BOOST_TEST(has(report, "thread               : MAIN_THREAD\n"));
    // The faulting thread's own stack comes first and stays its own.
    const std::vector<std::string> names = frame_names(report);
    BOOST_TEST_REQUIRE(!names.empty());
    BOOST_TEST(names[0].find("segfault()") != std::string::npos, names[0]);
    const std::vector<Listed_Thread> threads = other_threads(report);
    BOOST_TEST_REQUIRE(threads.size() >= 3u, report);
    for (const char* name : {"parked one", "parked two"}) {
        const Listed_Thread* t = thread_named(threads, name);
        BOOST_TEST_REQUIRE(t != nullptr, name << "\n" << report);
        BOOST_TEST(t->first_line.find(": not answering") == std::string::npos, t->first_line);
        bool parked = false;
        for (const std::string& frame : t->frames)
            parked = parked || frame.find("parked_thread(int)") != std::string::npos;
        BOOST_TEST(parked, name << "\n" << report);
        BOOST_TEST(t->frames.size() <= 64u);
    }
    // The thread that called the program from the plug-in says so in its own part.
    const auto call_of = [&](const char* name) {
        for (const std::string& line : thread_named(threads, name)->text)
            if (line.rfind("last plug-in call", 0) == 0) return line;
        return std::string();
    };
    BOOST_TEST(call_of("parked one") == "last plug-in call    : host_service (faulting_plugin.so), returned");
    BOOST_TEST(call_of("parked two").empty());
    // A thread that blocks every signal cannot be asked: it is listed, not waited for.
    const Listed_Thread* deaf = thread_named(threads, "deaf");
    BOOST_TEST_REQUIRE(deaf != nullptr, report);
    BOOST_TEST(deaf->first_line.find(": not answering") != std::string::npos, deaf->first_line);
    BOOST_TEST(deaf->frames.empty());
}

// Found in use: a fault that came while the faulting thread was inside the allocator (holding
// its lock) wrote its report and ran the reporter, and then hung for good instead of ending: the
// last step allocated. The child ends with its own code at the first allocation or release after
// its fault began; only the sanitizer builds have the allocator hooks it watches with.
BOOST_AUTO_TEST_CASE(the_fault_path_neither_allocates_nor_frees,
                     *boost::unit_test::enable_if<address_sanitizer_build>()) {
    Errors_Folder folder;
    // 70: the fault path allocated; 71: the watch saw nothing.
    BOOST_TEST(run_child(folder, "allocations") == 1);
    const auto reports = folder.reports();
    BOOST_TEST_REQUIRE(reports.size() == 1u);
    // Every part of the report was written, the other thread's stack included.
    const std::vector<Listed_Thread> threads = other_threads(reports[0]);
    const Listed_Thread* parked = thread_named(threads, "parked");
    BOOST_TEST_REQUIRE(parked != nullptr, reports[0]);
    BOOST_TEST(!parked->frames.empty(), reports[0]);
}

// The asked thread faults in its answer: the second fault neither ends the report
// early nor starts a second one.
BOOST_AUTO_TEST_CASE(a_thread_that_faults_while_it_answers_is_listed_as_not_answering) {
    Errors_Folder folder;
    BOOST_TEST(run_child(folder, "unwalkable_thread") == 1);
    const auto reports = folder.reports();
    BOOST_TEST_REQUIRE(reports.size() == 1u);
    const std::vector<Listed_Thread> threads = other_threads(reports[0]);
    const Listed_Thread* t = thread_named(threads, "unwalkable");
    BOOST_TEST_REQUIRE(t != nullptr, reports[0]);
    BOOST_TEST(t->first_line.find(": not answering") != std::string::npos, t->first_line);
    BOOST_TEST(t->frames.empty());
}

BOOST_AUTO_TEST_SUITE_END()
