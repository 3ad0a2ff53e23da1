// The plug-in API as a plug-in reaches it: the program exports exactly the listed
// functions, a call from another thread is carried to the GUI thread and comes
// back with the same answer, the parameters keep their bits in the record, and
// handles the container did not give out are never followed.
#include "plugins_test_support.h"

#include "plugins/detail/api_calls.h"
#include "plugins/generated/api_operations.h"
#include "plugins/plugin_api.h"
#include "plugins/plugin_status.h"
#include "standard_error_capture.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtTest/QTest>

#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <limits>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <dlfcn.h>

namespace bdata = boost::unit_test::data;
using plugin::PluginContainer;

namespace {

// The names of tools/data/plugin_exports.txt.
std::vector<std::string> listed_exports() {
    std::ifstream list(std::string(TESSALINE_SOURCE_DIR) + "/tools/data/plugin_exports.txt");
    std::vector<std::string> names;
    for (std::string line; std::getline(list, line);)
        if (!line.empty() && line[0] != '#') names.push_back(line.substr(0, line.find('\t')));
    return names;
}

// A language file's bytes: UTF-16LE after its mark.
std::string utf16le(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

int selection_calls = 0;
void count_selection() {
    ++selection_calls;
}

} // namespace

BOOST_AUTO_TEST_SUITE(api_calls)

BOOST_AUTO_TEST_CASE(the_program_exports_the_listed_functions_and_nothing_of_its_own) {
    void* program = ::dlopen(nullptr, RTLD_NOW);
    const std::vector<std::string> names = listed_exports();
    BOOST_TEST_REQUIRE(names.size() > 30u);
    for (const std::string& name : names)
        BOOST_TEST(::dlsym(program, name.c_str()) != nullptr, name);
    // Internals stay inside.
    for (const char* hidden : {"_ZN6plugin8api_hostEv", "_Z10hash64_wstrPKDs", "main"})
        BOOST_TEST(::dlsym(program, hidden) == nullptr, hidden);
}

BOOST_AUTO_TEST_CASE(the_programs_select_is_the_plugins_and_libraries_keep_the_c_librarys) {
    void* program = ::dlopen(nullptr, RTLD_NOW);
    void* exported = ::dlsym(program, "select");
    Dl_info where{}, own{};
    BOOST_TEST_REQUIRE(::dladdr(exported, &where) != 0);
    BOOST_TEST_REQUIRE(::dladdr(::dlsym(program, "get_selected_id"), &own) != 0);
    BOOST_TEST(where.dli_fbase == own.dli_fbase);
    BOOST_TEST(::dlvsym(program, "select", "TESSALINE_PLUGIN_API") == exported);
    // A library calling select() reaches the C library: -1 with EINVAL for a negative count.
    void* module = ::dlopen((std::string(TEST_PLUGIN_DIR) + "/good_plugin.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    BOOST_TEST_REQUIRE(module != nullptr);
    auto library_select = reinterpret_cast<int (*)()>(::dlsym(module, "test_library_select"));
    BOOST_TEST_REQUIRE(library_select != nullptr);
    errno = 0;
    BOOST_TEST(library_select() == -1);
    BOOST_TEST(errno == EINVAL);
    ::dlclose(module);
}

struct Slot_Row {
    const char* case_name;
    std::uint64_t slot;
    std::uint64_t expected;
};
std::ostream& operator<<(std::ostream& os, const Slot_Row& r) {
    return os << r.case_name;
}
const Slot_Row slot_rows[] = {
    {"int32 -1 sign-extended", plugin::to_slot<std::int32_t>(-1), 0xFFFF'FFFF'FFFF'FFFFull},
    {"uint32 max zero-extended", plugin::to_slot<std::uint32_t>(0xFFFF'FFFFu), 0x0000'0000'FFFF'FFFFull},
    {"int8 -2 sign-extended", plugin::to_slot<std::int8_t>(-2), 0xFFFF'FFFF'FFFF'FFFEull},
    {"true is 1", plugin::to_slot(true), 1},
    {"64-bit id whole", plugin::to_slot<std::uint64_t>(0x8000'0001'0000'0002ull), 0x8000'0001'0000'0002ull},
    {"double -2.75 as its bits", plugin::to_slot(-2.75), std::bit_cast<std::uint64_t>(-2.75)},
    {"pointer whole", plugin::to_slot(reinterpret_cast<const void*>(0x7FFF'1234'5678'9AB0ull)),
     0x7FFF'1234'5678'9AB0ull},
};

BOOST_DATA_TEST_CASE(a_parameter_fills_its_slot_by_its_type, bdata::make(slot_rows), row) {
    BOOST_TEST(row.slot == row.expected);
}

BOOST_AUTO_TEST_CASE(values_come_back_from_their_slots_unchanged) {
    BOOST_TEST(plugin::from_slot<std::int32_t>(plugin::to_slot<std::int32_t>(-7)) == -7);
    BOOST_TEST(plugin::from_slot<double>(plugin::to_slot(0.125)) == 0.125);
    BOOST_TEST(plugin::from_slot<bool>(0x1'0000'0000ull)); // any bit set counts
    BOOST_TEST(plugin::from_slot<std::uint64_t>(~0ull) == ~0ull);
}

BOOST_AUTO_TEST_CASE(a_record_without_an_operation_is_left_untouched) {
    One_Plugin one("good_plugin");
    one.load();
    for (unsigned op : {112u, 255u, 2u /* set_color: not written yet */}) {
        plugin::ApiCallRecord record{one.handle(), static_cast<std::uint8_t>(op), {1, 2, 3, 4, 5}, 77};
        PluginContainer::dispatch_api_call(&record);
        BOOST_TEST(record.result == 77u, op);
    }
    PluginContainer::dispatch_api_call(nullptr);
    plugin::ApiCallRecord record{one.handle(), plugin::api_op::get_all_objects_id, {}, 77};
    one.container->rebuild_index(false);
    PluginContainer::dispatch_api_call(&record);
    BOOST_TEST(record.result == 1u);
}

BOOST_AUTO_TEST_CASE(a_call_from_a_worker_thread_answers_as_on_the_gui_thread) {
    One_Plugin one("good_plugin");
    one.load();
    PluginHolder* h = one.handle();
    one.container->rebuild_index(false);
    // A GlobalId whose hash has its upper half set, so a narrowed id would show.
    const char* global_id = "2O2Fr$t4X7Zf8NOew3FLOH";
    const std::uint64_t gui_id = calculate_object_id(h, global_id);
    BOOST_TEST_REQUIRE((gui_id >> 32) != 0u);
    const std::uint64_t gui_selected = get_selected_id(h);
    std::uint64_t worker_id = 0, worker_selected = 0;
    double worker_factor = 0;
    std::uint8_t worker_status[plugin::long_status_size] = {};
    on_worker([&] {
        worker_id = calculate_object_id(h, global_id);
        worker_selected = get_selected_id(h);
        worker_factor = get_unit_factor(h);
        get_plugin_status2(h, u"p.so", worker_status);
    });
    BOOST_TEST(worker_id == gui_id);
    BOOST_TEST(worker_selected == gui_selected);
    BOOST_TEST(worker_selected == 2u);
    BOOST_TEST(worker_factor == 1.0);
    std::int32_t status = 0;
    std::memcpy(&status, worker_status, sizeof status);
    BOOST_TEST(status == plugin::status_running);
}

BOOST_AUTO_TEST_CASE(a_callback_registered_from_a_worker_thread_gets_its_event) {
    One_Plugin one("good_plugin");
    one.load();
    PluginHolder* h = one.handle();
    on_worker([&] { on_selection_change(h, &count_selection); });
    selection_calls = 0;
    one.container->notify_selection_change(nullptr);
    BOOST_TEST(selection_calls == 1);
    // GUI-only functions answer 0 elsewhere.
    std::int32_t clicked = -1;
    on_worker([&] { clicked = clicked_button(h); });
    BOOST_TEST(clicked == 0);
}

BOOST_AUTO_TEST_CASE(a_handle_the_container_did_not_give_out_is_never_followed) {
    One_Plugin one("good_plugin");
    one.load();
    one.container->rebuild_index(false);
    // A pointer into freed or foreign memory would crash a virtual call through it.
    alignas(16) unsigned char junk[64];
    std::memset(junk, 0xA5, sizeof junk);
    auto* foreign = reinterpret_cast<PluginHolder*>(junk);
    BOOST_TEST(get_all_objects_id(foreign) == 0u);
    BOOST_TEST(get_all_objects_id(nullptr) == 0u);
    BOOST_TEST(get_all_objects_id(one.handle()) == 1u);
    std::uint64_t worker_answer = 5;
    on_worker([&] { worker_answer = get_all_objects_id(foreign); });
    BOOST_TEST(worker_answer == 0u);
    // A stale handle: the plug-in is gone.
    PluginHolder* stale = one.handle();
    one.container->unload_all();
    BOOST_TEST(get_all_objects_id(stale) == 0u);
}

void untouched_tick(std::int32_t) {}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

BOOST_AUTO_TEST_CASE(a_gui_thread_call_from_a_worker_answers_0_and_standard_error_says_so_once_per_function) {
    One_Plugin one("good_plugin");
    one.load();
    PluginHolder* h = one.handle();
    Standard_Error_Capture captured;
    std::int32_t undo = -1, clicked = -1;
    void* timer = &undo;
    on_worker([&] {
        // Each twice: the second call of a function is answered the same, untold.
        for (int i = 0; i < 2; ++i) {
            undo = register_undo_action(h, u"x");
            clicked = clicked_button(h);
            timer = set_new_timer(10, &untouched_tick, 0);
        }
    });
    const std::string text = captured.text();
    BOOST_TEST(undo == 0);
    BOOST_TEST(clicked == 0);
    BOOST_TEST(timer == nullptr);
    for (const char* name : {"register_undo_action", "clicked_button", "set_new_timer"}) {
        BOOST_TEST_INFO(name);
        BOOST_TEST(occurrences(text, std::string("a plug-in called ") + name + " on a thread of its own") == 1u);
    }
    BOOST_TEST(occurrences(text, "call it from on_plugin_load, a callback or a timer") == 3u);
}

BOOST_AUTO_TEST_CASE(after_unloading_a_worker_call_is_answered_0_at_once) {
    One_Plugin one("good_plugin");
    one.load();
    PluginHolder* h = one.handle();
    one.container->unload_all();
    // No event loop runs here: a call that waited for the GUI thread would hang.
    std::uint64_t answer = 9;
    std::thread worker([&] { answer = get_selected_id(h); });
    worker.join();
    BOOST_TEST(answer == 0u);
}

BOOST_AUTO_TEST_CASE(texts_come_from_the_plugins_own_table_and_the_programs) {
    One_Plugin one("good_plugin");
    one.load();
    PluginHolder* h = one.handle();
    program_texts.set(".language.id", u"pl");
    program_texts.set("menu.open", u"Otwórz");
    BOOST_TEST(UnicodeString(get_language(h)).to_utf8() == "pl");
    BOOST_TEST(UnicodeString(get_text_global(h, "menu.open")).to_utf8() == "Otwórz");
    one.folder.write("lang.pl", utf16le(u"greet=Cze\u015B\u0107\n"));
    BOOST_TEST(load_texts(h, nullptr) == 0);
    BOOST_TEST(load_texts(h, (one.folder.text() + u"/lang.pl").c_str()) == 1);
    BOOST_TEST(UnicodeString(get_text(h, "greet")).to_utf8() == "Cze\xC5\x9B\xC4\x87");
    // A missing key answers itself, trimmed.
    BOOST_TEST(UnicodeString(get_text(h, " other ")).to_utf8() == "other");
    // A file that does not load leaves the table empty.
    BOOST_TEST(load_texts(h, u"/no/such/lang.pl") == 0);
    BOOST_TEST(UnicodeString(get_text(h, "greet")).to_utf8() == "greet");
    program_texts.clear();
}

BOOST_AUTO_TEST_CASE(status_records_tell_running_installed_and_unknown_plugins_apart) {
    One_Plugin one("good_plugin");
    one.folder.write("plugins/off.so", "no library");
    one.load();
    PluginHolder* h = one.handle();
    std::uint8_t record[plugin::short_status_size];
    auto status_of = [&](const char16_t* name) {
        std::memset(record, 0xEE, sizeof record);
        get_plugin_status(h, name, record);
        std::int32_t status = 0;
        std::memcpy(&status, record, sizeof status);
        return status;
    };
    BOOST_TEST(status_of(u"p.so") == plugin::status_running);
    BOOST_TEST(status_of(u"off.so") == plugin::status_not_running);
    BOOST_TEST(status_of(u"P.SO") == plugin::status_not_installed);
    std::uint8_t zeros[plugin::short_status_size] = {};
    BOOST_TEST(std::memcmp(record, zeros, sizeof zeros) == 0);
}

BOOST_AUTO_TEST_CASE(a_worker_call_is_served_while_a_long_operation_pumps_messages) {
    One_Plugin one("good_plugin");
    one.load();
    one.container->rebuild_index(false);
    PluginHolder* h = one.handle();
    std::atomic<std::uint64_t> answer{0};
    std::thread worker([&] { answer = get_all_objects_id(h); });
    // As the wait window's progress calls do: no event loop, only pumping.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (answer == 0 && std::chrono::steady_clock::now() < give_up)
        QCoreApplication::processEvents();
    worker.join();
    BOOST_TEST(answer == 1u);
    // And inside a nested event loop, as a modal dialog runs one.
    answer = 0;
    QEventLoop nested;
    std::thread second([&] {
        answer = get_all_objects_id(h);
        QMetaObject::invokeMethod(&nested, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QTimer::singleShot(120000, &nested, &QEventLoop::quit);
    nested.exec();
    second.join();
    BOOST_TEST(answer == 1u);
}

void throwing_callback() {
    throw std::runtime_error("a plug-in's own failure");
}

BOOST_AUTO_TEST_CASE(what_a_plugin_callback_throws_stops_at_the_call_and_the_next_plugin_still_hears) {
    Program_Folder folder;
    Scoped_Settings settings;
    install(folder, "good_plugin", "a.so");
    install(folder, "good_plugin", "b.so");
    PluginContainer c(nullptr, folder.options());
    c.load_plugins();
    BOOST_TEST_REQUIRE(c.holders.size() == 2u);
    on_selection_change(c.holders[0], &throwing_callback);
    on_selection_change(c.holders[1], &count_selection);
    selection_calls = 0;
    BOOST_CHECK_NO_THROW(c.notify_selection_change(nullptr));
    BOOST_TEST(selection_calls == 1);
    c.unload_all();
}

struct Measure_Row {
    std::uint8_t mode;
    std::int32_t code;
};
std::ostream& operator<<(std::ostream& os, const Measure_Row& r) {
    return os << "mode " << int(r.mode) << " code " << r.code;
}
// Modes and codes both ways; the last rows are one-way: a cut mode and modes
// without a code read as code 0.
const Measure_Row measure_rows[] = {{6, 0}, {7, 1}, {10, 3}, {9, 12}, {18, 13}, {28, 20}};
const Measure_Row one_way_rows[] = {{3, 0}, {24, 0}, {34, 0}, {0, 0}};

BOOST_DATA_TEST_CASE(measure_modes_and_plugin_codes_translate_both_ways, bdata::make(measure_rows), row) {
    BOOST_TEST(plugin::measure_type_code(row.mode) == row.code);
    BOOST_TEST(plugin::measure_mode_of_code(row.code) == row.mode);
}

BOOST_DATA_TEST_CASE(modes_without_a_code_read_as_code_0, bdata::make(one_way_rows), row) {
    BOOST_TEST(plugin::measure_type_code(row.mode) == row.code);
}

BOOST_AUTO_TEST_CASE(codes_without_a_mode_set_no_mode) {
    BOOST_TEST(plugin::measure_mode_of_code(21) == 0);
    BOOST_TEST(plugin::measure_mode_of_code(-1) == 0);
}

// A plug-in thread that calls over and over while the program ends: the calls made
// once the container stopped serving answer 0 at once (the unload joins the thread
// without waiting for an answer), nothing reads the channel as it ends, and the
// container goes with the thread's calls. Run it under ThreadSanitizer too (the
// tsan preset): the channel's end and a call in flight must not race.
BOOST_AUTO_TEST_CASE(a_plugin_thread_calling_in_a_loop_while_the_program_ends_gets_0_and_nothing_races) {
    for (int round = 0; round < 20; ++round) {
        Program_Folder folder;
        Scoped_Settings settings;
        install(folder, "calling_thread_plugin", "caller.so");
        auto c = std::make_unique<PluginContainer>(nullptr, folder.options());
        c->load_plugins();
        BOOST_TEST_REQUIRE(c->loaded().size() == 1u);
        // Its counters outlive the unload through a reference of the test's own.
        void* module = load_library(folder.text() + u"/plugins/caller.so");
        BOOST_TEST_REQUIRE(module != nullptr);
        const auto counter = [module](const char* name) {
            return static_cast<std::atomic<int>*>(library_symbol(module, name))->load();
        };
        BOOST_TEST_REQUIRE(QTest::qWaitFor([&] { return counter("test_thread_calls") >= 5; }, 10000));
        c->unload_all();
        c.reset();
        BOOST_TEST(counter("test_calls_after_end") >= 3);
        BOOST_TEST(counter("test_answers_after_end") == 0);
        free_library(module);
    }
}

// A plug-in that leaves a thread calling the viewer running past its on_plugin_unload: the
// thread goes on in the module's code between its calls, so the module stays mapped (once
// unmapped, the thread faulted in code that was gone and took the program with it), and
// standard error says why.
BOOST_AUTO_TEST_CASE(a_plugin_that_leaves_its_calling_thread_running_past_its_unload_keeps_its_module_mapped) {
    Program_Folder folder;
    Scoped_Settings settings;
    install(folder, "unjoined_thread_plugin", "unjoined.so");
    auto c = std::make_unique<PluginContainer>(nullptr, folder.options());
    c->load_plugins();
    BOOST_TEST_REQUIRE(c->loaded().size() == 1u);
    void* module = c->loaded().front()->module;
    auto* calls = static_cast<std::atomic<int>*>(library_symbol(module, "test_unjoined_calls"));
    auto* stop = reinterpret_cast<void (*)()>(library_symbol(module, "test_stop_unjoined_thread"));
    BOOST_TEST_REQUIRE((calls != nullptr && stop != nullptr));
    BOOST_TEST_REQUIRE(QTest::qWaitFor([&] { return calls->load() >= 5; }, 10000));
    std::string told;
    {
        Standard_Error_Capture error;
        c->unload_all();
        c.reset();
        told = error.text();
    }
    const std::string path = (folder.text() + u"/plugins/unjoined.so").to_utf8();
    void* still = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    BOOST_TEST_REQUIRE(still != nullptr);
    // The thread runs on, its calls answered 0.
    const int before = calls->load();
    BOOST_TEST(QTest::qWaitFor([&] { return calls->load() > before + 3; }, 10000));
    stop();
    dlclose(still);
    BOOST_TEST(told.find("plug-in unjoined.so left a thread running that calls the viewer") != std::string::npos);
}

struct Marked_Call {
    const char* name;
    void (*call)();
};
std::ostream& operator<<(std::ostream& os, const Marked_Call& c) {
    return os << c.name;
}
// One export of each way into the wrappers: straight, through a helper that passes
// the handle on, under another name, and without a wrapper.
const Marked_Call marked_calls[] = {
    {"get_unit_factor", [] { (void)get_unit_factor(nullptr); }},
    {"get_tsf_size", [] { (void)get_tsf_size(nullptr); }},
    {"get_gui_theme", [] { (void)get_gui_theme(nullptr); }},
    {"create_button", [] { (void)create_button(nullptr, 0, nullptr); }},
    {"create_checkbox", [] { (void)create_checkbox(nullptr, 0, nullptr); }},
    {"set_button_text", [] { set_button_text(nullptr, 0, nullptr, nullptr); }},
    {"get_hovered_pos", [] { get_hovered_pos(nullptr, nullptr); }},
    {"draw_image", [] { (void)draw_image(nullptr, nullptr); }},
    {"on_hover", [] { on_hover(nullptr, nullptr); }},
    {"select", [] { select_object(nullptr, 0, 0); }},
    {"need_save_tsf", [] { need_save_tsf(nullptr, 0); }},
};

// What a crash report names as a thread's last call into the program.
BOOST_DATA_TEST_CASE(each_export_marks_the_calling_threads_last_call_with_its_own_name,
                     bdata::make(marked_calls), row) {
    last_plugin_call = Plugin_Call_Mark{};
    row.call();
    BOOST_TEST_REQUIRE(last_plugin_call.function != nullptr);
    BOOST_TEST(std::string(last_plugin_call.function) == row.name);
    BOOST_TEST(last_plugin_call.caller != nullptr);
    BOOST_TEST(last_plugin_call.running == 0);
}

BOOST_AUTO_TEST_SUITE_END()
