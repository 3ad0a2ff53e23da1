// Plug-in timers and plug-in callbacks hooked onto the program's ribbon items:
// they run on the GUI thread, stop when asked, and none of them reaches a plug-in
// after it was unloaded.
#include "plugins_test_support.h"
#include "standard_error_capture.h"

#include "platform/forms/plain_timer.h"
#include "plugins/detail/counted_input.h"
#include "plugins/plugin_api.h"
#include "services/Error_report.h"

#include <boost/test/unit_test.hpp>

#include <QtTest/QTest>

#include <cstring>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using plugin::PluginContainer;

namespace {

std::vector<std::int32_t> ticks;
void tick(std::int32_t user) {
    ticks.push_back(user);
}

int throwing_ticks = 0;
void throwing_tick(std::int32_t) {
    ++throwing_ticks;
    throw std::runtime_error("a tick too many");
}

std::vector<std::string> clicks;
std::int32_t clicked_number = -1;
PluginHolder* clicking_handle = nullptr;
void first_click() {
    clicks.push_back("first");
    clicked_number = clicked_button(clicking_handle);
}
void second_click() {
    clicks.push_back("second");
}

// The main window's items as the container reaches them: by name, each with its
// own command, which runs after the hooks.
struct Fake_Items {
    std::map<UnicodeString, std::function<void()>> before;
    void click(const UnicodeString& name) {
        if (before.count(name) != 0) before[name]();
        clicks.push_back("own command");
    }
    plugin::Host_Options options(const Program_Folder& folder) {
        plugin::Host_Options o = folder.options();
        o.hook_item_click = [this](const UnicodeString& name, std::function<void()> hook) {
            if (name != u"btn_open") return false;
            before[name] = std::move(hook);
            return true;
        };
        return o;
    }
};

} // namespace

BOOST_AUTO_TEST_SUITE(timers_clicks)

BOOST_AUTO_TEST_CASE(a_timer_ticks_with_its_value_stops_and_resumes_at_its_old_interval) {
    Program_Folder folder;
    PluginContainer c(nullptr, folder.options());
    ticks.clear();
    void* timer = set_new_timer(20, &tick, 42);
    void* silent = set_new_timer(0, &tick, 7);
    BOOST_TEST_REQUIRE(timer != nullptr);
    BOOST_TEST(QTest::qWaitFor([] { return ticks.size() >= 2; }, 2000));
    for (std::int32_t value : ticks)
        BOOST_TEST(value == 42);
    reset_timer(timer, 0, 0);
    ticks.clear();
    QTest::qWait(80);
    BOOST_TEST(ticks.empty());
    reset_timer(timer, 1, 0);
    BOOST_TEST(QTest::qWaitFor([] { return !ticks.empty(); }, 2000));
    reset_timer(timer, 0, 0);
    // The one made with interval 0 ticks only once it gets an interval.
    ticks.clear();
    reset_timer(silent, 1, 10);
    BOOST_TEST(QTest::qWaitFor([] { return !ticks.empty(); }, 2000));
    BOOST_TEST(ticks.front() == 7);
}

// A timer's callback that throws goes on ticking, and its author is told what it threw.
BOOST_AUTO_TEST_CASE(what_a_timer_callback_throws_stops_there_and_is_told) {
    Program_Folder folder;
    PluginContainer c(nullptr, folder.options());
    throwing_ticks = 0;
    Standard_Error_Capture capture;
    void* timer = set_new_timer(5, &throwing_tick, 1);
    BOOST_TEST_REQUIRE(timer != nullptr);
    BOOST_TEST(QTest::qWaitFor([] { return throwing_ticks >= 2; }, 5000));
    reset_timer(timer, 0, 0);
    const std::string said = capture.text();
    BOOST_TEST(
        said.find("Tessaline: a plug-in: a callback threw an exception (a tick too many): the viewer ended "
                  "the callback there") != std::string::npos,
        said);
}

// An interval the timer cannot count (a negative int32_t passed as the unsigned interval):
// no timer that never ticks, but a refusal the author reads.
BOOST_AUTO_TEST_CASE(an_interval_past_the_longest_a_timer_counts_is_refused_and_logged) {
    Program_Folder folder;
    PluginContainer c(nullptr, folder.options());
    BOOST_TEST(set_new_timer(0xffffffffu, &tick, 1) == nullptr);
    void* timer = set_new_timer(0, &tick, 2);
    BOOST_TEST_REQUIRE(timer != nullptr);
    ticks.clear();
    reset_timer(timer, 1, 0x80000000u);
    QTest::qWait(40);
    BOOST_TEST(ticks.empty());
    UnicodeString actions;
    append_user_actions(actions);
    const std::string log = actions.to_utf8();
    BOOST_TEST(log.find("set_new_timer count 4294967295 (milliseconds past the longest a timer counts)") !=
                   std::string::npos,
               log);
    BOOST_TEST(log.find("reset_timer count 2147483648") != std::string::npos, log);
    // The longest that fits is a timer.
    BOOST_TEST(set_new_timer(0x7fffffffu, &tick, 3) != nullptr);
}

// A timer made with interval 0 and started with 0 ("keep the old interval") has none to keep:
// it never ticks, and its author reads why instead of waiting.
BOOST_AUTO_TEST_CASE(starting_a_timer_that_has_no_interval_is_told_and_an_interval_starts_it) {
    Program_Folder folder;
    PluginContainer c(nullptr, folder.options());
    void* timer = set_new_timer(0, &tick, 5);
    BOOST_TEST_REQUIRE(timer != nullptr);
    ticks.clear();
    reset_timer(timer, 1, 0);
    QTest::qWait(40);
    BOOST_TEST(ticks.empty());
    // Stopping it, and starting it with an interval, are what the author meant: no line.
    reset_timer(timer, 0, 0);
    reset_timer(timer, 1, 10);
    BOOST_TEST(QTest::qWaitFor([] { return !ticks.empty(); }, 2000));
    reset_timer(timer, 0, 0);
    // Once it has one, starting it with 0 keeps that interval, silently.
    ticks.clear();
    reset_timer(timer, 1, 0);
    BOOST_TEST(QTest::qWaitFor([] { return !ticks.empty(); }, 2000));
    reset_timer(timer, 0, 0);
    UnicodeString actions;
    append_user_actions(actions);
    const std::string log = actions.to_utf8();
    const std::string line =
        "reset_timer (a timer without an interval, which never ticks): pass the interval in "
        "milliseconds";
    const auto first = log.find(line);
    BOOST_TEST_REQUIRE(first != std::string::npos, log);
    BOOST_TEST(log.find(line, first + 1) == std::string::npos, log);
}

BOOST_AUTO_TEST_CASE(plugin_timers_keep_ticking_while_the_wait_window_pauses_the_forms_timers) {
    Program_Folder folder;
    PluginContainer c(nullptr, folder.options());
    ticks.clear();
    set_new_timer(10, &tick, 3);
    Paused_Timers paused = pause_plain_timers();
    BOOST_TEST(QTest::qWaitFor([] { return ticks.size() >= 2; }, 2000));
    resume_plain_timers(paused);
}

BOOST_AUTO_TEST_CASE(a_timer_pointer_not_given_out_is_left_alone_and_unloading_frees_the_timers) {
    Program_Folder folder;
    PluginContainer c(nullptr, folder.options());
    int junk = 0;
    reset_timer(&junk, 1, 10); // no crash, nothing starts
    {
        UnicodeString actions;
        append_user_actions(actions);
        BOOST_TEST(actions.to_utf8().starts_with(
                       "plugin call refused\treset_timer (not a timer set_new_timer gave): pass the pointer "
                       "set_new_timer answered"),
                   actions.to_utf8());
    }
    // A timer without a callback would tick for nothing: none is made.
    BOOST_TEST(set_new_timer(10, nullptr, 1) == nullptr);
    {
        UnicodeString actions;
        append_user_actions(actions);
        BOOST_TEST(actions.to_utf8().starts_with("plugin call refused\tset_new_timer (no callback)"),
                   actions.to_utf8());
    }
    ticks.clear();
    void* timer = set_new_timer(10, &tick, 1);
    c.unload_all();
    QTest::qWait(60);
    BOOST_TEST(ticks.empty());
    reset_timer(timer, 1, 10); // freed: ignored
    QTest::qWait(40);
    BOOST_TEST(ticks.empty());
}

BOOST_AUTO_TEST_CASE(hooked_callbacks_run_in_order_before_the_items_own_command) {
    Fake_Items items;
    Program_Folder folder;
    Scoped_Settings settings;
    install(folder, "good_plugin", "a.so");
    install(folder, "good_plugin", "b.so");
    PluginContainer c(nullptr, items.options(folder));
    c.load_plugins();
    BOOST_TEST_REQUIRE(c.holders.size() == 2u);
    clicking_handle = c.holders[0];
    BOOST_TEST(register_on_button_click(c.holders[0], u"btn_open", &first_click) == 1);
    BOOST_TEST(register_on_button_click(c.holders[1], u"btn_open", &second_click) == 1);
    BOOST_TEST(register_on_button_click(c.holders[1], u"btn_open", &second_click) == 1);
    BOOST_TEST(register_on_button_click(c.holders[0], u"btn_no_such", &first_click) == 0);
    clicks.clear();
    items.click(u"btn_open");
    BOOST_TEST(clicks == (std::vector<std::string>{"first", "second", "second", "own command"}),
               boost::test_tools::per_element());
    BOOST_TEST(clicked_number == 0);
    // Once the plug-ins are gone the item runs its own command only.
    c.unload_all();
    clicks.clear();
    items.click(u"btn_open");
    BOOST_TEST(clicks == std::vector<std::string>{"own command"}, boost::test_tools::per_element());
}

BOOST_AUTO_TEST_CASE(what_a_plugin_makes_or_calls_while_it_unloads_reaches_no_plugin_that_went) {
    Fake_Items items;
    Program_Folder folder;
    Scoped_Settings settings;
    install(folder, "unload_calls_plugin", "a.so");
    install(folder, "unload_calls_plugin", "b.so");
    plugin::Host_Options options = items.options(folder);
    int models_opened = 0;
    options.open_file = [&models_opened](const UnicodeString&, const char*, int) {
        ++models_opened;
        return true;
    };
    PluginContainer c(nullptr, options);
    c.load_plugins();
    BOOST_TEST_REQUIRE(c.holders.size() == 2u);
    // The test keeps both modules mapped past the unload to read what they saw.
    void* a = load_library(folder.text() + u"/plugins/a.so");
    void* b = load_library(folder.text() + u"/plugins/b.so");
    BOOST_TEST_REQUIRE(a != nullptr);
    BOOST_TEST_REQUIRE(b != nullptr);
    const auto value = [](void* module, const char* name) {
        return static_cast<int*>(library_symbol(module, name));
    };
    // a unloads first: b's message on its own unload is for a plug-in that went.
    std::strcpy(static_cast<char*>(library_symbol(b, "test_unload_target")), "a.so");
    // Only what the unload logs is read below.
    UnicodeString earlier;
    append_user_actions(earlier);
    c.unload_all();
    BOOST_TEST(*value(b, "test_unload_message") == 0);
    BOOST_TEST(*value(a, "test_messages_heard") == 0);
    for (void* module : {a, b}) {
        BOOST_TEST(*static_cast<void**>(library_symbol(module, "test_unload_timer")) == nullptr);
        BOOST_TEST(*value(module, "test_unload_hook") == 0);
        // No model is read for a program that is ending.
        BOOST_TEST(*value(module, "test_unload_load") == 0);
    }
    BOOST_TEST(models_opened == 0);
    UnicodeString actions;
    append_user_actions(actions);
    BOOST_TEST(actions.to_utf8().find("load_ifc (while the plug-ins unload)") != std::string::npos);
    // Each stopped the timer its load made, which the viewer had stopped and freed already: that
    // asks for nothing wrong. Starting it again is refused for the program's end, not for a
    // pointer the viewer did not give.
    BOOST_TEST(actions.to_utf8().find("set_new_timer gave") == std::string::npos, actions.to_utf8());
    const std::string log = actions.to_utf8();
    const std::string restart = "reset_timer (while the plug-ins unload): timers stop when the program ends";
    std::size_t restarts = 0;
    for (std::size_t at = log.find(restart); at != std::string::npos; at = log.find(restart, at + 1))
        ++restarts;
    BOOST_TEST(restarts == 2u);
    clicks.clear();
    QTest::qWait(40);
    items.click(u"btn_open");
    BOOST_TEST(clicks == std::vector<std::string>{"own command"}, boost::test_tools::per_element());
    for (void* module : {a, b}) {
        BOOST_TEST(*value(module, "test_unload_ticks") == 0);
        BOOST_TEST(*value(module, "test_unload_clicks") == 0);
    }
    free_library(a);
    free_library(b);
}

// Once the plug-ins unload, a plug-in's calls are answered only where they read or free its
// own things: its on_plugin_unload asked the model's unit factor and all-objects id, wrote an
// archive and sent a message (each served before, the archive written), made a timer, hooked a
// ribbon item and opened a model (each refused untold or told otherwise), and read a plug-in's
// status and the language, which are answered.
struct Unload_Call_Row {
    const char* function;
    bool refused;
};
std::ostream& operator<<(std::ostream& os, const Unload_Call_Row& row) {
    return os << row.function;
}
const Unload_Call_Row unload_call_rows[] = {
    {"get_unit_factor", true},     {"get_all_objects_id", true},       {"ts_zip_write_buffer", true},
    {"set_new_timer", true},       {"register_on_button_click", true}, {"load_ifc", true},
    {"send_plugin_massage", true}, {"get_plugin_status2", false},      {"get_language", false},
};

BOOST_AUTO_TEST_CASE(calls_made_while_unloading_answer_only_for_the_plugins_own_things) {
    Fake_Items items;
    Program_Folder folder;
    Scoped_Settings settings;
    install(folder, "unload_calls_plugin", "a.so");
    install(folder, "unload_calls_plugin", "b.so");
    PluginContainer c(nullptr, items.options(folder));
    c.load_plugins();
    BOOST_TEST_REQUIRE(c.holders.size() == 2u);
    void* a = load_library(folder.text() + u"/plugins/a.so");
    BOOST_TEST_REQUIRE(a != nullptr);
    const std::string archive = folder.text().to_utf8() + "/unload.zip";
    std::strcpy(static_cast<char*>(library_symbol(a, "test_unload_archive")), archive.c_str());
    std::strcpy(static_cast<char*>(library_symbol(a, "test_unload_self")), "b.so");
    // a's message goes to b, still loaded: refused all the same (b hears no event any more).
    std::strcpy(static_cast<char*>(library_symbol(a, "test_unload_target")), "b.so");
    UnicodeString earlier;
    append_user_actions(earlier);
    c.unload_all();
    BOOST_TEST(*static_cast<double*>(library_symbol(a, "test_unload_unit_factor")) == 0.0);
    BOOST_TEST(*static_cast<std::uint64_t*>(library_symbol(a, "test_unload_all_objects")) == 0u);
    BOOST_TEST(*static_cast<int*>(library_symbol(a, "test_unload_zip")) == 0);
    BOOST_TEST(!std::filesystem::exists(archive));
    BOOST_TEST(*static_cast<int*>(library_symbol(a, "test_unload_status_written")) == 1);
    BOOST_TEST(*static_cast<int*>(library_symbol(a, "test_unload_language")) == 1);
    BOOST_TEST(*static_cast<int*>(library_symbol(a, "test_unload_message")) == 0);
    UnicodeString actions;
    append_user_actions(actions);
    const std::string log = actions.to_utf8();
    for (const Unload_Call_Row& row : unload_call_rows) {
        const std::string line = std::string("a.so: ") + row.function + " (while the plug-ins unload)";
        BOOST_TEST((log.find(line) != std::string::npos) == row.refused, row.function << "\n" << log);
    }
    free_library(a);
}

// Every name the viewer still answers while the plug-ins unload is an export of the program
// (a misspelt name would refuse the call it means), and the calls that make things are not among them.
BOOST_AUTO_TEST_CASE(the_calls_answered_while_unloading_are_exports_that_make_nothing) {
    std::ifstream list(TESSALINE_SOURCE_DIR "/tools/data/plugin_exports.txt");
    std::set<std::string> exports;
    for (std::string line; std::getline(list, line);)
        if (!line.empty() && line[0] != '#') exports.insert(line.substr(0, line.find('\t')));
    BOOST_TEST_REQUIRE(exports.size() > 300u);
    BOOST_TEST(plugin::calls_answered_while_unloading().size() >= 10u);
    for (const std::string_view name : plugin::calls_answered_while_unloading()) {
        BOOST_TEST(exports.count(std::string(name)) == 1u, name);
        BOOST_TEST(plugin::answered_while_unloading(std::string(name).c_str()), name);
    }
    for (const char* function : {"get_unit_factor", "select_object", "ts_zip_get", "http_create_request",
                                 "create_tab", "set_new_timer", "need_save_tsf", "create_intersection_solid"})
        BOOST_TEST(!plugin::answered_while_unloading(function), function);
    BOOST_TEST(!plugin::answered_while_unloading(nullptr));
}

BOOST_AUTO_TEST_CASE(a_plugin_whose_start_fails_leaves_no_timer_or_hook_into_its_module) {
    Fake_Items items;
    Program_Folder folder;
    Scoped_Settings settings;
    install(folder, "failing_plugin", "failing.so");
    PluginContainer c(nullptr, items.options(folder));
    // A timer of the program's own, which the failed start must leave running.
    ticks.clear();
    void* own = set_new_timer(10, &tick, 3);
    BOOST_TEST_REQUIRE(own != nullptr);
    c.load_plugins();
    const plugin::PluginInfo* info = find_info(c, "failing.so");
    BOOST_TEST_REQUIRE(info != nullptr);
    BOOST_TEST(info->state == plugin::state_not_plugin);
    BOOST_TEST(c.loaded().empty());
    // The module is gone: a tick or a click of what it registered would run unmapped code.
    ticks.clear();
    BOOST_TEST(QTest::qWaitFor([] { return ticks.size() >= 3; }, 2000));
    for (std::int32_t value : ticks)
        BOOST_TEST(value == 3);
    clicks.clear();
    items.click(u"btn_open");
    BOOST_TEST(clicks == std::vector<std::string>{"own command"}, boost::test_tools::per_element());
    c.unload_all();
}

BOOST_AUTO_TEST_SUITE_END()
