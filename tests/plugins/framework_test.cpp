// A plug-in built on the framework, the sample selection_watch, in a container:
// its entry points and callbacks reach the program, the events reach it (not
// while it is inside a call of its own), and a call from its own thread answers
// as the same call on the GUI thread.
#include "plugins_test_support.h"
#include "standard_error_capture.h"

#include "core/Localization.h"

#include "../../plugin_framework/examples/selection_watch/selection_watch_state.h"

#include <boost/test/unit_test.hpp>

#include <boost/test/data/test_case.hpp>

#include <QtTest/QTest>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <ostream>
#include <string>

namespace bdata = boost::unit_test::data;

using plugin::PluginContainer;

namespace {

std::string utf8(const char16_t* text) {
    return UnicodeString(text).to_utf8();
}

// Starts with the byte order mark FF FE, then writes each 16-bit unit low byte first: U+015B
// becomes 5B 01. A character above U+FFFF is already two units in the string, and they go out in
// their order.
std::string utf16le_file(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// Serves the tests that build their own container and so have no Sample. The symbol is looked up
// in the plug-in's own module, and a null result ends the test before the call through it.
Selection_Watch_State& state_of(const plugin::Plugin& p) {
    auto* fn = reinterpret_cast<Selection_Watch_State_Fn>(library_symbol(p.module, "selection_watch_state"));
    BOOST_TEST_REQUIRE(fn != nullptr);
    return *fn();
}

// One loaded copy of selection_watch.so with a view of its internals. The constructor does the
// load, so a test body starts with the plug-in already running.
struct Sample : One_Plugin {
    // prepare runs before the load: files beside the plug-in, texts of the program.
    template <typename Prepare>
    explicit Sample(Prepare prepare) : One_Plugin("selection_watch", "selection_watch.so") {
        // The base and its folder are complete at this point, but info is still null and no
        // plug-in is loaded, so prepare may write files and must not call state() or plugin().
        prepare(*this);
        info = &load();
    }
    Sample() : Sample([](Sample&) {}) {}
    // The reference leads to the plug-in's own object rather than a copy. A test therefore sees
    // counters move after each event, and a flag it sets here is what the plug-in reads at its
    // next callback.
    Selection_Watch_State& state() const {
        auto* fn = symbol<void>("selection_watch_state");
        BOOST_TEST_REQUIRE(fn != nullptr);
        return *reinterpret_cast<Selection_Watch_State_Fn>(fn)();
    }
    // Calling front() needs at least one loaded plug-in, so this holds just after a load that
    // succeeded.
    plugin::Plugin& plugin() const { return *container->loaded().front(); }
    bool message(const char16_t* text) const {
        return container->send_plugin_message(u"test", u"selection_watch.so", text);
    }
    const plugin::PluginInfo* info = nullptr;
};

} // namespace

BOOST_AUTO_TEST_SUITE(framework)

BOOST_AUTO_TEST_CASE(the_sample_loads_with_its_version_names_and_folders) {
    Sample s;
    BOOST_TEST(s.info->state == plugin::state_loaded);
    BOOST_TEST(s.info->api_major == 5);
    BOOST_TEST(s.info->api_minor == 49);
    BOOST_TEST(s.info->display_name.to_utf8() == "Selection watch");
    // The maker and the version the plug-in states of itself.
    BOOST_TEST(s.info->vendor.to_utf8() == "Selection watch authors");
    BOOST_TEST(s.info->web_address.to_utf8() == "https://selection-watch.example/");
    BOOST_TEST(s.info->email_address.to_utf8() == "authors@selection-watch.example");
    // The inner parentheses are needed: BOOST_TEST takes its argument apart to print the operands
    // and does not accept a bare && there. The price is that a failure does not show which of the
    // four numbers was wrong.
    BOOST_TEST((s.info->major == 1u && s.info->minor == 4u && s.info->release == 2u && s.info->build == 0u));
    BOOST_TEST(!s.info->prerelease);
    // The folder is handed out with a closing slash, which a path's string() does not add, so it
    // is appended here and in the other folder tests.
    BOOST_TEST(s.info->data_folder.to_utf8() == (s.folder.plugins() / "selection_watch_data").string() + "/");
    BOOST_TEST(s.state().loads == 1);
}

// A statement of nothing must come out as empty texts and zeros while the plug-in still counts as
// loaded. The container is declared after the folder and the settings, so it is destroyed before
// them.
BOOST_AUTO_TEST_CASE(a_framework_plugin_that_states_no_maker_or_version_lists_none) {
    Program_Folder folder;
    Scoped_Settings settings;
    std::filesystem::copy_file(SITE_NOTES_PLUGIN, folder.plugins() / "site_notes.so");
    PluginContainer c(nullptr, folder.options());
    c.load_plugins();
    const plugin::PluginInfo* info = find_info(c, "site_notes.so");
    BOOST_TEST_REQUIRE(info != nullptr);
    BOOST_TEST(info->state == plugin::state_loaded);
    BOOST_TEST(info->vendor.is_empty());
    BOOST_TEST(info->web_address.is_empty());
    BOOST_TEST(info->email_address.is_empty());
    BOOST_TEST((info->major == 0u && info->minor == 0u && info->release == 0u && info->build == 0u));
    c.unload_all();
}

BOOST_AUTO_TEST_CASE(the_framework_registers_every_callback) {
    Sample s;
    const plugin::Event_Callbacks& cb = s.plugin().callbacks;
    // The callbacks have different function types, so each is cast to const void* to fit one list.
    // The list is kept by hand: a callback added to Event_Callbacks is not checked until it is
    // named here.
    for (const void* registered :
         {(const void*)cb.on_measure_change, (const void*)cb.on_model_clear,
          (const void*)cb.on_main_form_close, (const void*)cb.on_selection_change, (const void*)cb.on_hover,
          (const void*)cb.on_draw, (const void*)cb.on_draw_object_click, (const void*)cb.on_context_menu,
          (const void*)cb.on_gallery_item_context_menu, (const void*)cb.on_tab_change,
          (const void*)cb.on_tab_sheet_placement, (const void*)cb.on_tab_sheet_change,
          (const void*)cb.on_plugin_message, (const void*)cb.on_property_change,
          (const void*)cb.on_object_list_changed, (const void*)cb.on_model_load, (const void*)cb.on_save_tsf,
          (const void*)cb.can_clear_model})
        BOOST_TEST(registered != nullptr);
}

// The guide said the framework turns every event into an override, but a framework plug-in
// had no way to keep the open model: can_clear_model was never registered.
BOOST_AUTO_TEST_CASE(a_framework_plugin_keeps_the_model_through_its_can_clear_model_override) {
    Sample s;
    BOOST_TEST(s.container->can_clear_model());
    // The counter shows that the override was really asked. Without it, the answer true could also
    // come from a container that asked nobody.
    BOOST_TEST(s.state().clear_questions == 1);
    s.state().keep_model = true;
    BOOST_TEST(!s.container->can_clear_model());
    BOOST_TEST(s.state().clear_questions == 2);
    s.state().keep_model = false;
    BOOST_TEST(s.container->can_clear_model());
}

BOOST_AUTO_TEST_CASE(events_reach_the_sample_and_the_model_load_gives_it_the_pseudo_ids) {
    Sample s;
    s.container->notify_model_load();
    BOOST_TEST(s.state().model_loads == 1);
    BOOST_TEST(s.state().all_objects_id == 1u);
    BOOST_TEST(s.state().selected_id == 2u);
    // A null product stands for no object, and the event must still be delivered.
    s.container->notify_selection_change(nullptr);
    s.container->notify_hover(nullptr, {1, 2, 3});
    s.container->notify_tab_change();
    s.container->rebuild_index(true);
    BOOST_TEST(s.state().selections == 1);
    BOOST_TEST(s.state().hovers == 1);
    BOOST_TEST(s.state().tab_changes == 1);
    // The count covers the model load as well as the rebuild above: the two together may announce
    // one change of the object list.
    BOOST_TEST(s.state().object_list_changes == 1);
    BOOST_TEST(s.message(u"hello"));
    BOOST_TEST(s.state().messages == 1);
}

BOOST_AUTO_TEST_CASE(the_sample_misses_its_own_message_while_inside_its_call) {
    Sample s;
    BOOST_TEST(s.message(u"self"));
    BOOST_TEST(s.state().self_message_answer == 0);
    BOOST_TEST(!s.state().self_message_seen);
    // The outer message is the one counted. Had the message sent from inside the call come back to
    // the sample, this would be 2.
    BOOST_TEST(s.state().messages == 1);
}

BOOST_AUTO_TEST_CASE(a_call_from_the_samples_own_thread_answers_as_on_the_gui_thread) {
    Sample s;
    s.container->rebuild_index(false);
    BOOST_TEST(s.message(u"probe"));
    // qWaitFor keeps the GUI thread's event loop running while it waits, so work that the other
    // thread posts to it can be done. A blocking wait here would hold that work up. After 10
    // seconds without the flag the test stops, before the worker's results are read.
    BOOST_TEST_REQUIRE(QTest::qWaitFor([&] { return s.state().worker_done.load(); }, 10000));
    BOOST_TEST(s.state().worker_selected_id == s.state().gui_selected_id);
    BOOST_TEST(s.state().gui_selected_id == 2u);
    BOOST_TEST(s.state().worker_global_id_hash == s.state().gui_global_id_hash);
    // Equal hashes alone would also pass if both threads answered 0 or lost the upper half. A
    // value cut to 32 bits, such as 0x00000000FFFFFFFF, gives 0 after the shift and fails here.
    BOOST_TEST((s.state().gui_global_id_hash >> 32) != 0u);
    BOOST_TEST(s.state().worker_unit_factor == 1.0);
}

BOOST_AUTO_TEST_CASE(the_progress_dialog_tab_sheet_and_ribbon_wrappers_answer_alike_on_both_threads) {
    Sample s;
    BOOST_TEST(s.message(u"host"));
    BOOST_TEST_REQUIRE(QTest::qWaitFor([&] { return s.state().host_done.load(); }, 10000));
    // The arrays are copied into vectors so that per_element can compare them with the expected
    // list, report the index that differs and fail on a different length.
    const std::vector<std::int64_t> gui(std::begin(s.state().gui_host), std::end(s.state().gui_host));
    const std::vector<std::int64_t> worker(std::begin(s.state().worker_host), std::end(s.state().worker_host));
    // No window before showing one; a shown one goes on; no file chosen, no sheet, no ribbon for 2.
    const std::vector<std::int64_t> expected{0, 1, 0, 1, 0, 1};
    BOOST_TEST(gui == expected, boost::test_tools::per_element());
    BOOST_TEST(worker == expected, boost::test_tools::per_element());
}

BOOST_AUTO_TEST_CASE(
    the_framework_puts_the_data_folder_beside_the_plugin_and_the_others_under_the_users_folders) {
    Sample s;
    const Selection_Watch_State& st = s.state();
    BOOST_TEST(utf8(st.data_folder) == (s.folder.plugins() / "selection_watch_data").string() + "/");
    // XDG_CONFIG_HOME and XDG_DATA_HOME must be set before this runs, since a std::string cannot
    // be built from the null that getenv gives for an unset variable.
    BOOST_TEST(utf8(st.user_folder) ==
               std::string(std::getenv("XDG_CONFIG_HOME")) + "/Tessaline/plugins/selection_watch/");
    BOOST_TEST(utf8(st.common_folder) ==
               std::string(std::getenv("XDG_DATA_HOME")) + "/Tessaline/plugins/selection_watch/");
}

BOOST_AUTO_TEST_CASE(the_plugins_of_the_64_bit_folder_share_the_plain_folders_data) {
    Program_Folder folder;
    Scoped_Settings settings;
    std::filesystem::create_directories(folder.path / "plugins_x64");
    install(folder.path / "plugins_x64", "selection_watch", "selection_watch.so");
    plugin::Host_Options options = folder.options();
    options.x64 = true;
    PluginContainer c(nullptr, options);
    c.load_plugins();
    BOOST_TEST_REQUIRE(c.loaded().size() == 1u);
    // The library lies in plugins_x64, yet the expected path is under plugins: the data folder
    // follows the plain folder, not the one the module was loaded from.
    BOOST_TEST(utf8(state_of(*c.loaded().front()).data_folder) ==
               (folder.plugins() / "selection_watch_data").string() + "/");
    c.unload_all();
}

BOOST_AUTO_TEST_CASE(the_framework_binds_the_viewers_functions_and_no_library_namesake) {
    Sample s;
    BOOST_TEST(s.state().binds_set_color.load());
    // The viewer's select, found in the viewer's module (the C library has one too).
    BOOST_TEST(s.state().binds_select.load());
}

namespace {

// The name and thread rule of each line of a data table (tab-separated, # comments).
std::vector<std::pair<std::string, std::string>> table_rows(const char* file) {
    // Splits at the first tab alone, so "a<tab>b<tab>c" gives "a" and "b<tab>c", and a line
    // without a tab gets an empty second part. A file that cannot be opened yields no rows, which
    // the caller notices through its counts.
    std::ifstream in(std::string(TESSALINE_SOURCE_DIR) + "/tools/data/" + file);
    std::vector<std::pair<std::string, std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos)
            rows.emplace_back(line, "");
        else
            rows.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    return rows;
}

} // namespace

BOOST_AUTO_TEST_CASE(every_function_of_the_interface_is_bound_and_found_exactly_when_the_viewer_has_it) {
    std::set<std::string> bound, numbered;
    for (const auto& [name, late] : table_rows("plugin_host_bindings.txt"))
        bound.insert(name);
    // The columns are the other way round in this table: the number comes first and the name
    // second, so the name is taken from the second part.
    for (const auto& [number, name] : table_rows("plugin_operations.txt"))
        numbered.insert(name);
    const auto interface = table_rows("plugin_interface.txt");
    // The count is exact, so adding a function to the interface table or removing one means
    // changing this number too. It also stops the test when the table could not be read, as the
    // loop below would then check nothing.
    BOOST_TEST_REQUIRE(interface.size() == 312u);
    Sample s;
    using Binds_Fn = bool (*)(const char*);
    auto binds = reinterpret_cast<Binds_Fn>(s.symbol<void>("selection_watch_binds"));
    BOOST_TEST_REQUIRE(binds != nullptr);
    // With a null name dlopen gives a handle for the running program itself, so dlsym answers
    // whether the test program, which plays the viewer here, or a library it loaded globally has
    // the function.
    void* program = ::dlopen(nullptr, RTLD_NOW);
    int found = 0;
    for (const auto& [name, rule] : interface) {
        BOOST_TEST(bound.count(name) == 1u, name << " has a binding row");
        if (rule == "marshalled") BOOST_TEST(numbered.count(name) == 1u, name << " has an operation number");
        // A function the viewer lacks stays unbound, so its wrapper answers 0.
        const bool exported = ::dlsym(program, name.c_str()) != nullptr;
        // The comparison works in both directions: a function that is exported but not bound
        // fails, and so does one that is bound but not exported.
        BOOST_TEST(binds(name.c_str()) == exported, name);
        found += exported ? 1 : 0;
    }
    // If the program exported nothing and the plug-in bound nothing, each row above would compare
    // false with false and pass. This floor rules that out.
    BOOST_TEST(found > 70);
}

struct Text_Row {
    const char* case_name;
    const char16_t* polish;  // lang.pl, null for none
    const char16_t* english; // lang.en
    const char* greeting;
};
// Boost prints the row of a data test case when it reports on it, and needs this operator to do
// so.
std::ostream& operator<<(std::ostream& os, const Text_Row& r) {
    return os << r.case_name;
}
// The rows step down the fallback: the language's file, then the English one, then the key. The
// expected greeting is in UTF-8, so U+015B and U+0107 appear as C5 9B and C4 87.
const Text_Row text_rows[] = {
    {"the language's own file", u"sample.greeting=Cze\u015B\u0107\n", u"sample.greeting=Hello\n",
     "Cze\xC5\x9B\xC4\x87"},
    {"English when the language has none", nullptr, u"sample.greeting=Hello\n", "Hello"},
    {"the key itself without any file", nullptr, nullptr, "sample.greeting"},
};

BOOST_DATA_TEST_CASE(the_plugin_texts_come_from_its_language_file_else_the_english_one,
                     bdata::make(text_rows), row) {
    // The language has to be set before Sample is built, because its constructor loads the
    // plug-in. The texts are shared by the whole test program and are cleared at the end so that
    // "pl" does not reach later tests.
    program_texts.set(".language.id", u"pl");
    Sample s([&row](Sample& sample) {
        const std::filesystem::path data = sample.folder.plugins() / "selection_watch_data";
        if (row.polish != nullptr) sample.folder.write(data / "lang.pl", utf16le_file(row.polish));
        if (row.english != nullptr) sample.folder.write(data / "lang.en", utf16le_file(row.english));
    });
    BOOST_TEST(utf8(s.state().greeting) == row.greeting);
    program_texts.clear();
}

// An override that throws ends its own call: the author reads on standard error which event's
// override it was, of which plug-in, and what it said.
BOOST_AUTO_TEST_CASE(what_an_override_throws_is_told_with_its_event) {
    One_Plugin p("framework_throws_in_events", "thrower.so");
    BOOST_TEST_REQUIRE(p.load().state == plugin::state_loaded);
    // Capturing starts after the load, so the text holds what the two events below print and
    // nothing from the start of the plug-in.
    Standard_Error_Capture capture;
    BOOST_CHECK_NO_THROW(p.container->notify_selection_change(nullptr));
    BOOST_CHECK_NO_THROW(p.container->on_model_clear());
    const std::string said = capture.text();
    BOOST_TEST(
        said.find("Tessaline: plug-in thrower.so: on_selection_change threw an exception (no such wall): the "
                  "framework ended the call there; catch what the plug-in's overrides throw\n") !=
            std::string::npos,
        said);
    // This override throws an int, which carries no message, so the colon follows "exception"
    // directly, where the std::exception above has its what() text in brackets.
    BOOST_TEST(
        said.find("Tessaline: plug-in thrower.so: on_model_clear threw an exception: the framework ended") !=
            std::string::npos,
        said);
}

BOOST_AUTO_TEST_SUITE_END()
