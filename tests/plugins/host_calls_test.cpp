// The calls that reach the main window rather than the model: plug-in undo
// entries in the program's history, the ribbon for diagnostics, the calls
// without effect, the tab-sheet call's answer across threads, and what the
// events leave behind when a plug-in's callback is held back.
#include "plugins_test_support.h"

#include "plugins/detail/api_calls.h"
#include "plugins/generated/api_operations.h"
#include "plugins/plugin_api.h"
#include "trees/ifc_undo_redo.h"

#include <boost/test/unit_test.hpp>

#include <cstdint>
#include <vector>

using plugin::Plugin;
using plugin::PluginContainer;

namespace {

// Two copies of the C test plug-in, a.so and b.so, whose undo entry point logs
// its calls, with the program's undo history behind the container.
struct Undo_World {
    Undo_World() {
        install(folder, "good_plugin", "a.so");
        install(folder, "good_plugin", "b.so");
        plugin::Host_Options o = folder.options();
        o.undo_history = [this] { return &history; };
        o.clear_undo_history = [this] { history.clear(); };
        container = std::make_unique<PluginContainer>(nullptr, std::move(o));
        container->load_plugins();
        BOOST_TEST_REQUIRE(container->loaded().size() == 2u);
    }
    ~Undo_World() { container->unload_all(); }
    // The log of the plug-in of that load index, as "number:operation" pairs.
    std::vector<std::string> log(std::size_t index) const {
        void* module = container->loaded()[index]->module;
        const int count = *static_cast<int*>(library_symbol(module, "test_undo_calls"));
        const auto* entries = static_cast<std::int32_t(*)[2]>(library_symbol(module, "test_undo_log"));
        std::vector<std::string> out;
        for (int i = 0; i < count && i < 16; ++i)
            out.push_back(std::to_string(entries[i][0]) + ":" + std::to_string(entries[i][1]));
        return out;
    }
    PluginHolder* handle(std::size_t index) const { return container->holders[index]; }

    Program_Folder folder;
    Scoped_Settings settings;
    Ifc_Undo_Redo history{u"Undo", u"Redo"};
    std::unique_ptr<PluginContainer> container;
};

std::string pair(std::int32_t number, int operation) {
    return std::to_string(number) + ":" + std::to_string(operation);
}

int clear_calls = 0;
void count_clear() {
    ++clear_calls;
}
int first_calls = 0, second_calls = 0;
void first_callback() {
    ++first_calls;
}
void second_callback() {
    ++second_calls;
}

plugin::TabSheetChange last_change{-1, -1};
void keep_change(const void* record) {
    last_change = *static_cast<const plugin::TabSheetChange*>(record);
}
plugin::TabSheetPlacement last_placement{-1, nullptr, -1, -1};
void keep_placement(const void* record) {
    last_placement = *static_cast<const plugin::TabSheetPlacement*>(record);
}

} // namespace

BOOST_AUTO_TEST_SUITE(host_calls)

BOOST_AUTO_TEST_CASE(undo_entries_of_two_plugins_number_on_and_report_undo_redo_and_release) {
    Undo_World w;
    const std::int32_t first = register_undo_action(w.handle(0), u"Move the beams");
    const std::int32_t second = register_undo_action(w.handle(1), u"Colour the walls");
    BOOST_TEST(first > 0);
    BOOST_TEST(second == first + 1);
    BOOST_TEST(w.history.count() == 2);
    BOOST_TEST(w.history.undo_caption().to_utf8() == "Undo: Colour the walls");
    w.history.undo();
    w.history.undo();
    w.history.redo();
    BOOST_TEST((w.log(1) == std::vector<std::string>{pair(second, 0)}));
    BOOST_TEST((w.log(0) == std::vector<std::string>{pair(first, 0), pair(first, 1)}));
    // Clearing releases both entries, each to its own plug-in.
    w.history.clear();
    BOOST_TEST(w.log(0).back() == pair(first, 2));
    BOOST_TEST(w.log(1).back() == pair(second, 2));
}

BOOST_AUTO_TEST_CASE(no_undo_entry_comes_from_a_worker_thread_a_foreign_handle_or_without_a_history) {
    Undo_World w;
    std::int32_t from_worker = -1;
    on_worker([&] { from_worker = register_undo_action(w.handle(0), u"x"); });
    BOOST_TEST(from_worker == 0);
    BOOST_TEST(register_undo_action(nullptr, u"x") == 0);
    BOOST_TEST(w.history.count() == 0);
    // A null caption is an empty one.
    BOOST_TEST(register_undo_action(w.handle(0), nullptr) > 0);
    BOOST_TEST(w.history.count() == 1);
}

BOOST_AUTO_TEST_CASE(an_entry_released_after_its_plugin_went_calls_nothing) {
    // A history the container does not clear at unloading: releasing its entry
    // later must not reach the freed module.
    Program_Folder folder;
    Scoped_Settings settings;
    install(folder, "good_plugin", "a.so");
    Ifc_Undo_Redo history(u"Undo", u"Redo");
    plugin::Host_Options o = folder.options();
    o.undo_history = [&history] { return &history; };
    PluginContainer c(nullptr, std::move(o));
    c.load_plugins();
    BOOST_TEST_REQUIRE(register_undo_action(c.holders.front(), u"x") > 0);
    c.unload_all();
    BOOST_CHECK_NO_THROW(history.clear());
    BOOST_TEST(history.count() == 0);
}

BOOST_AUTO_TEST_CASE(debug_test_hands_out_the_ribbon_for_selector_1_only_and_the_inert_calls_change_nothing) {
    Program_Folder folder;
    int ribbon = 0;
    plugin::Host_Options o = folder.options();
    o.ribbon_control = [&ribbon]() -> void* { return &ribbon; };
    PluginContainer c(nullptr, std::move(o));
    Hand_Made made(c);
    made.add(u"p");
    BOOST_TEST(debug_test(c.holders.front(), 1) == &ribbon);
    BOOST_TEST(debug_test(nullptr, 1) == &ribbon); // the handle plays no part
    BOOST_TEST((debug_test(c.holders.front(), 2) == nullptr));
    BOOST_TEST((debug_test(c.holders.front(), 0) == nullptr));
    set_rendering_window(c.holders.front(), ~0ull);
    rendering_window_set_size(nullptr, -1, 1 << 30);
    rendering_window_set_size(c.holders.front(), 0, 0);
    BOOST_TEST(c.loaded().front()->in_call_count == 0);
}

BOOST_AUTO_TEST_CASE(the_tab_sheet_and_offset_calls_write_their_answer_into_a_carried_record) {
    Program_Folder folder;
    PluginContainer c(nullptr, folder.options());
    Hand_Made made(c);
    made.add(u"p");
    // A record whose result a row does not write keeps the 77 it came with.
    for (const std::uint8_t op : {plugin::api_op::activate_tab_sheet, plugin::api_op::get_offset}) {
        plugin::ApiCallRecord record{c.holders.front(), op, {1, 0, 0, 0, 0}, 77};
        PluginContainer::dispatch_api_call(&record);
        BOOST_TEST(record.result == 0u, int(op));
    }
    std::int32_t gui = activate_tab_sheet(c.holders.front(), 1);
    std::int32_t worker = -1;
    on_worker([&] { worker = activate_tab_sheet(c.holders.front(), 1); });
    BOOST_TEST(gui == 0); // no sheet has number 1
    BOOST_TEST(worker == gui);
}

// A plug-in inside a call of its own that lets the model go hears the clear at once, as one
// waiting for events does, and its user objects go with the model either way; nothing is left
// over for the call's end.
BOOST_AUTO_TEST_CASE(a_model_clear_inside_a_plugins_own_call_is_told_at_once_and_drops_its_objects) {
    Program_Folder folder;
    PluginContainer c(nullptr, folder.options());
    Hand_Made made(c);
    Plugin& busy = made.add(u"busy");
    busy.callbacks.on_model_clear = count_clear;
    for (const int calls : {1, 0}) {
        busy.user_object_ids.insert(9);
        busy.in_call_count = calls;
        clear_calls = 0;
        c.on_model_clear();
        BOOST_TEST(clear_calls == 1, calls);
        BOOST_TEST(busy.user_object_ids.empty(), calls);
        BOOST_TEST(!busy.model_clear_held, calls);
    }
    busy.in_call_count = 0;
}

BOOST_AUTO_TEST_CASE(a_second_registration_replaces_the_first_and_a_null_one_stops_the_event) {
    Program_Folder folder;
    PluginContainer c(nullptr, folder.options());
    Hand_Made made(c);
    made.add(u"p");
    PluginHolder* h = c.holders.front();
    first_calls = second_calls = 0;
    on_tab_change(h, &first_callback);
    on_tab_change(h, &second_callback);
    c.notify_tab_change();
    BOOST_TEST(first_calls == 0);
    BOOST_TEST(second_calls == 1);
    on_worker([&] { on_tab_change(h, nullptr); });
    c.notify_tab_change();
    BOOST_TEST(second_calls == 1);
}

BOOST_AUTO_TEST_CASE(a_tab_sheet_event_hands_its_record_to_the_plugin_unless_it_is_inside_a_call) {
    Program_Folder folder;
    PluginContainer c(nullptr, folder.options());
    Hand_Made made(c);
    Plugin& p = made.add(u"p");
    on_tab_sheet_change(c.holders.front(), &keep_change);
    on_tab_sheet_placement(c.holders.front(), &keep_placement);
    int window = 0;
    p.event_on_tab_sheet_change(3, 2);
    p.event_on_tab_sheet_placement(3, &window, 640, -1);
    BOOST_TEST(last_change.number == 3);
    BOOST_TEST(last_change.state == 2);
    BOOST_TEST(last_placement.number == 3);
    BOOST_TEST(last_placement.window == &window);
    BOOST_TEST(last_placement.width == 640);
    BOOST_TEST(last_placement.height == -1);
    p.in_call_count = 1;
    p.event_on_tab_sheet_change(4, 0);
    BOOST_TEST(last_change.number == 3);
    p.in_call_count = 0;
}

// What the plug-ins heard while a plug-in's own load_ifc replaced the model, in
// order, with "(inside)" for what reached them while the window was still opening,
// and the file each clear found open.
std::vector<std::string> heard;
bool inside_own_call = false;
UnicodeString open_path;
PluginContainer* hearing_host = nullptr;
// Each plug-in asks with its own handle.
void heard_clear_by(std::size_t index) {
    const char16_t* path = get_loaded_ifc_path(hearing_host->holders[index]);
    heard.push_back(std::string(inside_own_call ? "clear (inside)" : "clear") + " of " +
                    UnicodeString(path != nullptr ? path : u"").to_utf8());
}
void heard_clear() {
    heard_clear_by(0);
}
void other_heard_clear_of() {
    heard_clear_by(1);
}
void heard_load() {
    heard.push_back(inside_own_call ? "load (inside)" : "load");
}

// Found in a trial: told only as its load_ifc returned, the caller's on_model_clear found the
// new model open, so what it read of the closing model (its path, its objects by id) was the
// new one's. It hears the clear where the other plug-ins do, before the old model goes, and
// of the new model as its call returns.
BOOST_AUTO_TEST_CASE(
    a_plugins_own_load_ifc_clears_the_old_model_at_once_and_tells_the_new_one_as_it_returns) {
    Program_Folder folder;
    plugin::Host_Options o = folder.options();
    PluginContainer* host = nullptr;
    open_path = u"/models/a.ifc";
    o.current_file_path = [] { return open_path; };
    // The window's open: the old model goes, the new one is announced, all before it returns.
    o.open_file = [&host](const UnicodeString& path, const char*, int) {
        inside_own_call = true;
        host->on_model_clear();
        open_path = path;
        host->notify_model_load();
        inside_own_call = false;
        return true;
    };
    PluginContainer c(nullptr, std::move(o));
    host = &c;
    hearing_host = &c;
    Hand_Made made(c);
    Plugin& caller = made.add(u"caller", u"caller.so");
    Plugin& other = made.add(u"other", u"other.so");
    caller.callbacks.on_model_clear = heard_clear;
    other.callbacks.on_model_clear = other_heard_clear_of;
    for (Plugin* p : {&caller, &other})
        p->callbacks.on_model_load = heard_load;
    // Both hear the clear with the old file open; the other plug-in hears the load at once, the
    // caller once the open is done, as its call returns.
    heard.clear();
    BOOST_TEST(load_ifc(c.holders[0], u"/models/b.ifc") == 1);
    BOOST_TEST(heard ==
                   (std::vector<std::string>{"clear (inside) of /models/a.ifc",
                                             "clear (inside) of /models/a.ifc", "load (inside)", "load"}),
               boost::test_tools::per_element());
    BOOST_TEST(!caller.model_clear_held);
    BOOST_TEST(!caller.model_load_held);
    // Nothing is held over for a later call.
    heard.clear();
    get_selected_id(c.holders[0]);
    BOOST_TEST(heard.empty());
    (void)other;
    hearing_host = nullptr;
}

// What each plug-in heard when one of them loaded a model inside its own on_model_load.
std::vector<std::string> heard_by_first, heard_by_caller, heard_by_other;
PluginContainer* reloading_host = nullptr;
bool reloaded = false;
void first_heard_clear() {
    heard_by_first.push_back("clear");
}
void first_heard_load() {
    heard_by_first.push_back("load");
}
void caller_heard_clear() {
    heard_by_caller.push_back("clear");
}
void caller_heard_load() {
    heard_by_caller.push_back("load");
    if (reloaded) return;
    reloaded = true;
    load_ifc(reloading_host->holders[1], u"/models/b.ifc");
}
void other_heard_clear() {
    heard_by_other.push_back("clear");
}
void other_heard_load() {
    heard_by_other.push_back("load");
}

BOOST_AUTO_TEST_CASE(a_model_loaded_inside_on_model_load_is_told_once_to_the_plugins_after_the_caller) {
    Program_Folder folder;
    plugin::Host_Options o = folder.options();
    o.open_file = [](const UnicodeString&, const char*, int) {
        reloading_host->on_model_clear();
        reloading_host->notify_model_load();
        return true;
    };
    PluginContainer c(nullptr, std::move(o));
    reloading_host = &c;
    Hand_Made made(c);
    Plugin& first = made.add(u"first", u"first.so");
    Plugin& caller = made.add(u"caller", u"caller.so");
    Plugin& other = made.add(u"other", u"other.so");
    first.callbacks.on_model_clear = first_heard_clear;
    first.callbacks.on_model_load = first_heard_load;
    caller.callbacks.on_model_clear = caller_heard_clear;
    caller.callbacks.on_model_load = caller_heard_load;
    other.callbacks.on_model_clear = other_heard_clear;
    other.callbacks.on_model_load = other_heard_load;
    reloaded = false;
    c.notify_model_load();
    BOOST_TEST(reloaded);
    // The first heard of both models; the caller of both, the second once its call returned; the
    // last plug-in of the second only: the first was gone before its turn.
    const std::vector<std::string> both{"load", "clear", "load"};
    BOOST_TEST(heard_by_first == both, boost::test_tools::per_element());
    BOOST_TEST(heard_by_caller == both, boost::test_tools::per_element());
    BOOST_TEST(heard_by_other == (std::vector<std::string>{"clear", "load"}), boost::test_tools::per_element());
    reloading_host = nullptr;
}

BOOST_AUTO_TEST_SUITE_END()
