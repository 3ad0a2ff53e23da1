// The container with no plug-ins and with plug-in objects put in by hand: what
// the main window asks of it and how events reach the plug-ins.
#include "plugins_test_support.h"
#include "standard_error_capture.h"

#include "services/Error_report.h"

#include "render/view_plugins.h"

#include <boost/test/unit_test.hpp>

#include <exception>
#include <stdexcept>
#include <string>

using plugin::Plugin;
using plugin::PluginContainer;

namespace {

// Callbacks are plain function pointers and cannot capture a test's locals, so they count in
// file-scope variables. The values carry over from one test to the next, so a test that checks a
// count sets it to zero first.
int selection_calls = 0;
void count_selection() {
    ++selection_calls;
}
int clear_calls = 0;
// Also wired as a click and a selection callback further down, so the counter means whatever the
// running test attached it to.
void count_clear() {
    ++clear_calls;
}
// As a can_clear_model answer, 0 is a refusal: one plug-in returning it is enough to make the
// container answer no.
std::uint8_t refuse() {
    return 0;
}
void draw_nothing() {}
// Holds the pointer seen during the callback, not a copy of the text, so the characters must still
// be there when the test reads them after the broadcast.
const char16_t* name_seen = nullptr;
void note_current_name() {
    name_seen = plugin::current_plugin_name.load();
}
// What a plug-in written in C++ may let out of a callback the host calls as a C function.
struct Thrown_By_Plugin : std::exception {};
// The callback slots differ in signature, so each shape needs its own thrower.
void throw_plain() {
    throw Thrown_By_Plugin();
}
std::uint8_t throw_answer() {
    throw Thrown_By_Plugin();
}
std::int32_t throw_number() {
    throw Thrown_By_Plugin();
}
std::uint8_t throw_message(const char16_t*, const char16_t*) {
    throw Thrown_By_Plugin();
}

// The line break is deliberate: only the text before it may turn up in the message on standard
// error.
void throw_words() {
    throw std::runtime_error("the plug-in's own words\nand a second line");
}
// An int is no std::exception, so a handler for that type alone would miss it, and there is no
// text to quote.
void throw_number_alone() {
    throw 42;
}

} // namespace

BOOST_AUTO_TEST_SUITE(container)

BOOST_AUTO_TEST_CASE(an_empty_container_lets_everything_through_and_answers_zero) {
    Program_Folder folder;
    // Declared before the container because the lambda refers to it and must not outlive it.
    int undo_cleared = 0;
    plugin::Host_Options options = folder.options();
    options.clear_undo_history = [&] { ++undo_cleared; };
    PluginContainer c(nullptr, options);
    BOOST_TEST(c.get_selection_id() == 0u);
    BOOST_TEST(c.get_all_objects_id() == 0u);
    BOOST_TEST(c.can_clear_model());
    BOOST_TEST(!c.any_needs_save());
    BOOST_TEST(!c.any_needs_tsf_save());
    BOOST_TEST(c.names_needing_save().is_empty());
    BOOST_TEST(c.names_needing_tsf_save().is_empty());
    BOOST_TEST(c.on_error() == 0);
    BOOST_TEST(c.notify_drag_enter("x", 1, 2) == 0);
    BOOST_TEST(c.notify_drag_over(1, 2, 3) == 0);
    BOOST_TEST(!c.send_plugin_message(u"a", u"b.so", u"c"));
    c.notify_selection_change(nullptr);
    c.notify_tab_change();
    c.notify_measure_change();
    c.notify_gui_colors_change();
    c.on_model_clear();
    c.on_main_form_close();
    c.unload_all();
    // Clearing the model, closing the form and unloading together clear the undo history exactly
    // once; a second clear from any of them would give 2.
    BOOST_TEST(undo_cleared == 1);
    BOOST_TEST(c.plugins.empty());
    BOOST_TEST(c.holders.empty());
}

// The view draws its opaque products and their lines in one go (on several contexts) only while
// no plug-in may draw between them: the link the container attaches to the view tells it.
BOOST_AUTO_TEST_CASE(the_view_link_tells_whether_a_plugin_draws_between_the_passes) {
    Program_Folder folder;
    plugin::Host_Options options = folder.options();
    // Filled in by the callback below. The test requires it to be set after load_plugins, before
    // the first use through the pointer.
    View_Plugins* view = nullptr;
    options.attach_view = [&view](View_Plugins* plugins) { view = plugins; };
    PluginContainer c(nullptr, options);
    c.load_plugins();
    BOOST_TEST_REQUIRE((view != nullptr));
    BOOST_TEST(!view->draws_between_passes());
    Hand_Made made(c);
    Plugin& quiet = made.add(u"quiet");
    // Having callbacks is not enough to count as drawing: selection and click handlers leave the
    // answer at false.
    quiet.callbacks.on_selection_change = count_selection;
    quiet.callbacks.on_draw_object_click = count_clear;
    BOOST_TEST(!view->draws_between_passes());
    Plugin& drawing = made.add(u"drawing");
    drawing.callbacks.on_draw = draw_nothing;
    BOOST_TEST(view->draws_between_passes());
    // The answer follows the callbacks as they stand now, so taking on_draw away turns it back to
    // false without a reload.
    drawing.callbacks.on_draw = nullptr;
    BOOST_TEST(!view->draws_between_passes());
    BOOST_TEST(!no_view_plugins().draws_between_passes());
}

BOOST_AUTO_TEST_CASE(names_needing_save_join_the_display_names_in_list_order) {
    Program_Folder folder;
    PluginContainer c(nullptr, folder.options());
    Hand_Made made(c);
    made.add(u"A").changes_to_save = true;
    // An empty name between two others still takes its place in the list, which gives "A, , B"
    // with two separators.
    made.add(u"").changes_to_save = true;
    made.add(u"B").changes_to_save = true;
    made.add(u"C").tsf_data_to_save = true;
    BOOST_TEST(c.names_needing_save().to_utf8() == "A, , B");
    BOOST_TEST(c.names_needing_tsf_save().to_utf8() == "C");
    c.plugins[0]->changes_to_save = false;
    // An empty name first adds nothing, so the text starts with the next name.
    BOOST_TEST(c.names_needing_save().to_utf8() == "B");
    // The two kinds of unsaved data have separate flags: clearing this one must leave the TSF flag
    // of C standing.
    c.clear_save_flags();
    BOOST_TEST(!c.any_needs_save());
    BOOST_TEST(c.any_needs_tsf_save());
    c.clear_tsf_save_flags();
    BOOST_TEST(!c.any_needs_tsf_save());
}

BOOST_AUTO_TEST_CASE(a_plugin_inside_an_api_call_misses_the_event_and_counts_as_agreeing) {
    Program_Folder folder;
    PluginContainer c(nullptr, folder.options());
    Hand_Made made(c);
    Plugin& busy = made.add(u"busy");
    Plugin& other = made.add(u"other");
    busy.callbacks.on_selection_change = count_selection;
    other.callbacks.on_selection_change = count_selection;
    busy.callbacks.can_clear_model = refuse;
    // A count above zero marks the plug-in as being inside a call to the host. The broadcast then
    // skips it, so of the two counting callbacks only the one of "other" runs.
    busy.in_call_count = 1;
    selection_calls = 0;
    c.notify_selection_change(nullptr);
    BOOST_TEST(selection_calls == 1);
    // The refusal of "busy" is never asked for while its count is 1, and "other" has no such
    // callback, so nobody objects. With the count back at 0 the same callback makes the answer no.
    BOOST_TEST(c.can_clear_model());
    busy.in_call_count = 0;
    BOOST_TEST(!c.can_clear_model());
}

BOOST_AUTO_TEST_CASE(suspended_events_reach_no_plugin_but_a_model_clear_does) {
    Program_Folder folder;
    PluginContainer c(nullptr, folder.options());
    Hand_Made made(c);
    Plugin& p = made.add(u"p");
    p.callbacks.on_selection_change = count_selection;
    p.callbacks.on_model_clear = count_clear;
    // The id gives the model clear something to remove: the set must be emptied even though events
    // are suspended.
    p.user_object_ids.insert(7);
    c.events_suspended = true;
    selection_calls = 0;
    clear_calls = 0;
    c.notify_selection_change(nullptr);
    c.on_model_clear();
    BOOST_TEST(selection_calls == 0);
    BOOST_TEST(clear_calls == 1);
    BOOST_TEST(p.user_object_ids.empty());
}

BOOST_AUTO_TEST_CASE(a_broadcast_names_the_running_plugin_and_puts_the_name_back) {
    Program_Folder folder;
    PluginContainer c(nullptr, folder.options());
    Hand_Made made(c);
    made.add(u"p", u"viewer_tools.so").callbacks.on_tab_change = note_current_name;
    // Null is the resting state. The name is set only around the callback, so this check and the
    // last one frame the broadcast.
    BOOST_TEST((plugin::current_plugin_name.load() == nullptr));
    c.notify_tab_change();
    BOOST_TEST_REQUIRE((name_seen != nullptr));
    BOOST_TEST(UnicodeString(name_seen).to_utf8() == "viewer_tools.so");
    BOOST_TEST((plugin::current_plugin_name.load() == nullptr));
}

BOOST_AUTO_TEST_CASE(a_pick_value_is_split_into_plugin_and_item_and_out_of_range_ones_are_ignored) {
    Program_Folder folder;
    PluginContainer c(nullptr, folder.options());
    Hand_Made made(c);
    made.add(u"first");
    Plugin& second = made.add(u"second");
    // 10005 splits at ten thousand: 10005 / 10000 = 1 is the index of the second plug-in and the
    // remainder 5 is its item. With 1 as the second argument the item goes to the hovered id.
    c.notify_draw_object_click(10005, 1);
    BOOST_TEST(second.hovered_draw_object_id == 5u);
    // 20005 gives index 2, but only 0 and 1 exist, so the value must be dropped and not land on
    // the first plug-in.
    c.notify_draw_object_click(20005, 1);
    BOOST_TEST(c.plugins[0]->hovered_draw_object_id == 0u);
    c.clear_context_draw_object_id();
    BOOST_TEST(second.hovered_draw_object_id == 0u);
}

BOOST_AUTO_TEST_CASE(a_message_reaches_only_the_plugin_of_that_exact_file_name) {
    Program_Folder folder;
    PluginContainer c(nullptr, folder.options());
    Hand_Made made(c);
    Plugin& p = made.add(u"p", u"notes.so");
    p.callbacks.on_plugin_message = [](const char16_t*, const char16_t*) -> std::uint8_t { return 1; };
    // True here needs both a matching file name and the callback's answer of 1.
    BOOST_TEST(c.send_plugin_message(u"Tessaline", u"notes.so", u"hello"));
    // The comparison is case-sensitive, so the capital N finds no plug-in.
    BOOST_TEST(!c.send_plugin_message(u"Tessaline", u"Notes.so", u"hello"));
    // A null sender makes the call answer false even though the target exists and would accept.
    BOOST_TEST(!c.send_plugin_message(nullptr, u"notes.so", u"hello"));
}

// Every event the host sends outside a broadcast stops what the plug-in throws at its call, as a
// broadcast does: the first plug-in's throw neither reaches the window nor keeps the event from the
// next one, and its answer counts as none (the model may go, no error answer, the message was
// delivered).
BOOST_AUTO_TEST_CASE(what_a_callback_throws_outside_a_broadcast_stops_at_its_plugin) {
    Program_Folder folder;
    PluginContainer c(nullptr, folder.options());
    Hand_Made made(c);
    Plugin& thrower = made.add(u"thrower", u"thrower.so");
    Plugin& other = made.add(u"other", u"other.so");
    thrower.callbacks.can_clear_model = throw_answer;
    thrower.callbacks.on_draw_object_click = throw_plain;
    thrower.callbacks.on_plugin_message = throw_message;
    thrower.entry.on_error = throw_number;
    other.callbacks.on_draw_object_click = count_clear;
    clear_calls = 0;

    // Starts as the opposite of the expected answer: if the call threw, the assignment would not
    // happen and the next check would fail too.
    bool may_clear = false;
    BOOST_CHECK_NO_THROW(may_clear = c.can_clear_model());
    BOOST_TEST(may_clear);
    // Now the second plug-in refuses. A no shows that the container went on to ask it after the
    // first one threw.
    other.callbacks.can_clear_model = refuse;
    BOOST_CHECK_NO_THROW(may_clear = c.can_clear_model());
    BOOST_TEST(!may_clear);

    // 5 is index 0, item 5, so the click goes to the thrower. Its draw_object_id must read 0
    // afterwards, despite the exception.
    BOOST_CHECK_NO_THROW(c.notify_draw_object_click(5, 0));
    BOOST_TEST(thrower.draw_object_id == 0u);
    // 10006 is index 1, item 6: the other plug-in still gets its click, which brings the count to
    // 1.
    BOOST_CHECK_NO_THROW(c.notify_draw_object_click(10006, 0));
    BOOST_TEST(clear_calls == 1);

    bool delivered = false;
    BOOST_CHECK_NO_THROW(delivered = c.send_plugin_message(u"other.so", u"thrower.so", u"hello"));
    BOOST_TEST(delivered);

    // -1 differs from the expected 0, so the check passes only if on_error really returned.
    int error_answer = -1;
    BOOST_CHECK_NO_THROW(error_answer = c.on_error());
    BOOST_TEST(error_answer == 0);
    // The current name must be put back on the exception path as well, or later code would blame
    // the wrong plug-in.
    BOOST_TEST((plugin::current_plugin_name.load() == nullptr));
}

// The author of a plug-in whose callback throws reads which plug-in it was and what it said
// (a C++ plug-in on the flat interface: nothing but the host stops it), the first twenty times.
BOOST_AUTO_TEST_CASE(what_a_callback_throws_is_told_to_the_plugins_author) {
    Program_Folder folder;
    PluginContainer c(nullptr, folder.options());
    Hand_Made made(c);
    Plugin& thrower = made.add(u"teller", u"teller.so");
    Plugin& other = made.add(u"other", u"other.so");
    thrower.callbacks.on_selection_change = throw_words;
    other.callbacks.on_selection_change = count_clear;
    clear_calls = 0;
    // Has to exist before the first throw, or that message would be missing from the captured
    // text.
    Standard_Error_Capture capture;
    BOOST_CHECK_NO_THROW(c.notify_selection_change(nullptr));
    thrower.callbacks.on_selection_change = throw_number_alone;
    // With the call above this makes 25 throws, five more than the twenty that are reported one by
    // one.
    for (int i = 0; i < 24; ++i)
        BOOST_CHECK_NO_THROW(c.notify_selection_change(nullptr));
    const std::string said = capture.text();
    // The second plug-in gets all 25 events: the limit is on messages, not on deliveries.
    BOOST_TEST(clear_calls == 25);
    BOOST_TEST(
        said.find("Tessaline: plug-in teller.so: a callback threw an exception (the plug-in's own words): "
                  "the viewer ended the callback there; catch what the plug-in's callbacks throw\n") !=
            std::string::npos,
        said);
    // For the thrown int the sentence runs straight on to the colon, with no brackets, because
    // there are no words to show.
    BOOST_TEST(said.find("Tessaline: plug-in teller.so: a callback threw an exception: the viewer ended") !=
                   std::string::npos,
               said);
    BOOST_TEST(said.find("and a second line") == std::string::npos, said);
    std::size_t lines = 0;
    // The closing notice says "further exceptions" after the file name, so this search does not
    // count it.
    for (std::size_t at = said.find("teller.so: a callback threw"); at != std::string::npos;
         at = said.find("teller.so: a callback threw", at + 1))
        ++lines;
    // One message with the plug-in's words and 19 of the 24 without them.
    BOOST_TEST(lines == 20u);
    BOOST_TEST(
        said.find("Tessaline: plug-in teller.so: further exceptions of its callbacks are in the action "
                  "log only") != std::string::npos,
        said);
    UnicodeString actions;
    append_user_actions(actions);
    BOOST_TEST(
        actions.to_utf8().find("plugin callback threw\tplug-in teller.so: a callback threw an exception "
                               "(the plug-in's own words)") != std::string::npos);
}

BOOST_AUTO_TEST_CASE(destroying_the_container_leaves_its_plugins_alone) {
    Program_Folder folder;
    // Kept on the heap so that the test can end the container's life while the plug-in lives on.
    auto owned = std::make_unique<PluginContainer>(nullptr, folder.options());
    auto p = std::make_unique<Plugin>(*owned);
    p->display_name = UnicodeString(u"kept");
    // The list takes a raw pointer and the unique_ptr stays the owner. If the container deleted
    // its entries, the name check would read freed memory and the plug-in would be deleted twice.
    owned->plugins.push_back(p.get());
    owned.reset();
    BOOST_TEST(p->display_name.to_utf8() == "kept");
}

BOOST_AUTO_TEST_CASE(a_drop_reaches_only_the_plugins_that_took_the_drag_and_keeps_its_place) {
    Program_Folder folder;
    Scoped_Settings settings;
    // The same plug-in goes in under two names. The test relies on each loaded module having its
    // own test_ variables.
    install(folder, "good_plugin", "a.so");
    install(folder, "good_plugin", "b.so");
    // A made-up address that this test only compares and never dereferences.
    Ifc_Node* under_drop = reinterpret_cast<Ifc_Node*>(0x1000);
    plugin::Host_Options options = folder.options();
    // Gives the drop coordinates back as x and y with a fixed third value, so a drop at 10, 20
    // must be kept as 10, 20, 7.5.
    options.pick_at = [&](std::int32_t x, std::int32_t y, Ifc_Node*& object, std::array<double, 3>& point) {
        object = under_drop;
        point = {double(x), double(y), 7.5};
    };
    PluginContainer c(nullptr, options);
    c.load_plugins();
    BOOST_TEST_REQUIRE(c.loaded().size() == 2u);
    // Finds an exported int in the loaded module and returns a reference, so tests can set it as
    // well as read it. The reference points into the library and is valid only until unload_all.
    auto value = [&](std::size_t i, const char* name) -> int& {
        return *static_cast<int*>(library_symbol(c.loaded()[i]->module, name));
    };
    value(1, "test_drag_answer") = 0; // b.so does not take the drag
    BOOST_TEST(c.notify_drag_enter("file.ifc", 1, 2) == 1);
    // Only a.so took the drag on entry, and the drop goes by that answer, so its counter reads 1
    // and that of b.so stays 0.
    BOOST_TEST(c.notify_drop(nullptr, 10, 20, 0) == 4);
    BOOST_TEST(value(0, "test_drops") == 1);
    BOOST_TEST(value(1, "test_drops") == 0);
    BOOST_TEST(c.drop_object == under_drop);
    BOOST_TEST((c.drop_point == std::array<double, 3>{10, 20, 7.5}));
    // A property edit reaches every plug-in that has the entry, whatever else it does.
    c.loaded()[0]->in_call_count = 1;
    // Unlike a selection change, this event is not held back by the count of 1 set above, so both
    // plug-ins record it.
    c.notify_changing_property_or_set(nullptr, nullptr);
    c.loaded()[0]->in_call_count = 0;
    BOOST_TEST(value(0, "test_property_changes") == 1);
    BOOST_TEST(value(1, "test_property_changes") == 1);
    BOOST_TEST(c.property_hook_present);
    c.unload_all();
}

BOOST_AUTO_TEST_SUITE_END()
