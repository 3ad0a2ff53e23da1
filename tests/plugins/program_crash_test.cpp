// The crash report of the program: what the hook prepared on the GUI thread and
// what it reads at the fault from another thread (the running plug-in, the
// recorded actions, the plug-in list), without a lock on either side.
#include "plugins_test_support.h"

#include "platform/processes.h"

#include <boost/test/unit_test.hpp>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The one report the crashing child wrote, run with the program folder and the mode.
std::string crash_report_of(const Program_Folder& program, const char* mode) {
    Test_Folder user;
    Scoped_Environment config("XDG_CONFIG_HOME", user.file("config"));
    // The child's own sanitizers would take the fault first.
    Scoped_Environment asan("ASAN_OPTIONS", "handle_segv=0:allow_user_segv_handler=1:detect_leaks=0");
    int code = -1;
    std::vector<UnicodeString> arguments{UnicodeString::from_utf8(PROGRAM_CRASH_CHILD), program.text()};
    if (mode != nullptr) arguments.push_back(UnicodeString::from_utf8(mode));
    BOOST_TEST_REQUIRE(run_process(arguments, &code, true));
    BOOST_TEST(code == 1);
    std::vector<std::string> reports;
    for (const auto& entry :
         std::filesystem::directory_iterator(user.path / "config" / "Tessaline" / "errors")) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        reports.push_back(s.str());
    }
    BOOST_TEST_REQUIRE(reports.size() == 1u);
    return reports[0];
}

} // namespace

BOOST_AUTO_TEST_SUITE(program_crash)

BOOST_AUTO_TEST_CASE(a_fault_on_a_plugins_own_thread_names_the_plugins_module_and_its_function) {
    Program_Folder program;
    std::filesystem::copy_file(FAULTING_PLUGIN, program.plugins() / "crasher.so");
    const std::string report = crash_report_of(program, "plugin_thread");
    const auto has = [&](const char* part) { return report.find(part) != std::string::npos; };
    BOOST_TEST(has("thread               : OTHER_THREAD\n"), report);
    // No call of the program ran: the module holding the faulting code names the plug-in.
    BOOST_TEST(has("fault module         : crasher.so\n"), report);
    BOOST_TEST(has("Stack trace:\n\n00: test_fault_here\n"), report);
}

BOOST_AUTO_TEST_CASE(
    a_fault_on_a_plugins_thread_after_a_call_names_the_call_and_lists_the_waiting_main_thread) {
    Program_Folder program;
    std::filesystem::copy_file(FAULTING_PLUGIN, program.plugins() / "crasher.so");
    const std::string report = crash_report_of(program, "plugin_call");
    const auto has = [&](const char* part) { return report.find(part) != std::string::npos; };
    BOOST_TEST(has("thread               : OTHER_THREAD\n"), report);
    BOOST_TEST(has("fault module         : crasher.so\n"), report);
    // The thread's question went through the export's wrapper, which marked it with the
    // export's name; the address it returned to lies in the plug-in.
    BOOST_TEST(has("last plug-in call    : get_tsf_size (crasher.so), returned\n"), report);
    BOOST_TEST(has("Stack trace:\n\n00: test_call_then_fault\n"), report);
    // The main thread, waiting for the plug-in's thread, is listed with its stack.
    const auto others = report.find("\nOther threads: ");
    BOOST_TEST_REQUIRE(others != std::string::npos, report);
    BOOST_TEST(report.find(": test_call_then_fault_on_own_thread\n", others) != std::string::npos, report);
    BOOST_TEST(report.find(": main\n", others) != std::string::npos, report);
}

BOOST_AUTO_TEST_CASE(a_fault_on_a_worker_thread_reports_the_running_plugin_the_actions_and_the_plugin_list) {
    Program_Folder program;
    program.write("plugins/readme.so", "not a library");
    const std::string report = crash_report_of(program, nullptr);
    const auto has = [&](const char* part) { return report.find(part) != std::string::npos; };
    BOOST_TEST(has("Application          : Tessaline\n"));
    BOOST_TEST(has("thread               : OTHER_THREAD\n"));
    BOOST_TEST(has("instruction set      : x86_64\n"));
    BOOST_TEST(has("error tag            : kv_error_tag_plugin\nplugin dll           : culprit.so\n"));
    BOOST_TEST(
        has("events from last to first\nopen file: /models/house.ifc\nplugin start loading\treadme.so\n"));
    // The faulting frame is named from the program's symbol table.
    // (The optimised build may name a specialised copy of it, "... [clone .constprop.0]".)
    BOOST_TEST(has("Stack trace:\n\n00: main::{lambda()#1}::operator()() const"));
    BOOST_TEST(has("\nPlugins\nreadme.so                 v 0.0.0.0 - enabled  (not dll)\n"));
}

// The exception of a plug-in's static constructor would unwind through the dynamic
// loader and leave it locked: the next library opened or thread started hung the
// program. It ends the program at once, and the report names the plug-in.
BOOST_AUTO_TEST_CASE(a_plugin_whose_start_up_code_throws_ends_the_program_with_a_report_naming_it) {
    Program_Folder program;
    std::filesystem::copy_file(THROWING_START_PLUGIN, program.plugins() / "thrower.so");
    const std::string report = crash_report_of(program, "load_only");
    const auto has = [&](const char* part) { return report.find(part) != std::string::npos; };
    BOOST_TEST(has("Message              : uncaught exception\n"), report);
    BOOST_TEST(has("plugin dll           : thrower.so\n"), report);
    BOOST_TEST(has("plugin start loading\tthrower.so\n"), report);
}

// The next start knows which plug-in ended the last one: it holds that file back and
// the program starts.
BOOST_AUTO_TEST_CASE(the_start_after_a_plugin_crashed_the_program_holds_that_plugin_back) {
    Program_Folder program;
    std::filesystem::copy_file(THROWING_START_PLUGIN, program.plugins() / "thrower.so");
    Test_Folder user;
    Scoped_Environment config("XDG_CONFIG_HOME", user.file("config"));
    Scoped_Environment asan("ASAN_OPTIONS", "handle_segv=0:allow_user_segv_handler=1:detect_leaks=0");
    const std::vector<UnicodeString> arguments{UnicodeString::from_utf8(PROGRAM_CRASH_CHILD), program.text(),
                                               u"load_only", u"settings"};
    const auto reports = [&] {
        std::size_t n = 0;
        const auto folder = user.path / "config" / "Tessaline" / "errors";
        if (std::filesystem::exists(folder))
            for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
                ++n;
        return n;
    };
    int code = -1;
    BOOST_TEST_REQUIRE(run_process(arguments, &code, true));
    BOOST_TEST(code == 1);
    BOOST_TEST(reports() == 1u);
    for (int run = 0; run < 2; ++run) {
        BOOST_TEST_REQUIRE(run_process(arguments, &code, true));
        BOOST_TEST(code == 3, "start " << run + 2 << " ends as a load without a crash");
        BOOST_TEST(reports() == 1u);
    }
    std::ifstream settings(user.path / "config" / "Tessaline" / "main.cfg", std::ios::binary);
    std::stringstream text;
    text << settings.rdbuf();
    BOOST_TEST(text.str().find("thrower.so|") != std::string::npos, text.str());
}

// Two copies of the program start at once: while the first is in its plug-in's start,
// the second starts the same plug-in; neither takes the other's start for a crash,
// and the plug-in is held back by none of the starts after them.
BOOST_AUTO_TEST_CASE(two_copies_starting_at_once_both_start_the_plugin) {
    Program_Folder program;
    std::filesystem::copy_file(WAITING_START_PLUGIN, program.plugins() / "waiting.so");
    Test_Folder user;
    const std::filesystem::path gate = user.path / "gate";
    std::filesystem::create_directories(gate);
    const std::filesystem::path settings_folder = user.path / "config" / "Tessaline";
    Scoped_Environment config("XDG_CONFIG_HOME", user.file("config"));
    Scoped_Environment asan("ASAN_OPTIONS", "handle_segv=0:allow_user_segv_handler=1:detect_leaks=0");
    Scoped_Environment gate_folder("TEST_PLUGIN_START_GATE", gate.string());
    const std::vector<UnicodeString> arguments{UnicodeString::from_utf8(PROGRAM_CRASH_CHILD), program.text(),
                                               u"load_only", u"settings"};
    const auto count = [](const std::filesystem::path& folder, const std::string& prefix) {
        std::size_t n = 0;
        if (std::filesystem::exists(folder))
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                if (entry.path().filename().string().starts_with(prefix)) ++n;
        return n;
    };
    const auto kept_failures = [&] {
        std::ifstream in(settings_folder / "main.cfg", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str().find("waiting.so|") != std::string::npos;
    };
    // The first copy waits in the plug-in's start until "go"; opened on every way out.
    struct First_Copy {
        std::filesystem::path go;
        int code = -1;
        std::thread run;
        void open_gate() {
            std::ofstream(go).put('\n');
            if (run.joinable()) run.join();
        }
        ~First_Copy() { open_gate(); }
    } first{gate / "go", -1, {}};
    first.run = std::thread([&] { run_process(arguments, &first.code, true); });
    for (int i = 0; i < 60000 && !std::filesystem::exists(gate / "waiting"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    BOOST_TEST_REQUIRE(std::filesystem::exists(gate / "waiting"));
    BOOST_TEST(count(settings_folder, "plugin_start") == 1u);

    int code = -1;
    BOOST_TEST_REQUIRE(run_process(arguments, &code, true));
    BOOST_TEST(code == 3);
    BOOST_TEST(count(gate, "loaded.") == 2u, "the second copy started the plug-in too");
    BOOST_TEST(!kept_failures());
    // The first copy's marker is still there, its start not over.
    BOOST_TEST(count(settings_folder, "plugin_start") == 1u);

    first.open_gate();
    BOOST_TEST(first.code == 3);
    BOOST_TEST(count(settings_folder, "plugin_start") == 0u);
    BOOST_TEST_REQUIRE(run_process(arguments, &code, true));
    BOOST_TEST(code == 3);
    BOOST_TEST(count(gate, "loaded.") == 3u);
    BOOST_TEST(!kept_failures());
}

BOOST_AUTO_TEST_SUITE_END()
