// A plug-in built on the framework, the sample selection_watch, in a container:
// its entry points and callbacks reach the program, the events reach it (not
// while it is inside a call of its own), and a call from its own thread answers
// as the same call on the GUI thread.
#include "plugins_test_support.h"

#include "../../plugin_framework/examples/selection_watch/selection_watch_state.h"

#include <boost/test/unit_test.hpp>

#include <QtTest/QTest>

using plugin::PluginContainer;

namespace {

struct Sample : One_Plugin {
    Sample() : One_Plugin("selection_watch", "selection_watch.so") { info = &load(); }
    Selection_Watch_State& state() const {
        auto* fn = symbol<void>("selection_watch_state");
        BOOST_TEST_REQUIRE(fn != nullptr);
        return *reinterpret_cast<Selection_Watch_State_Fn>(fn)();
    }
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
    BOOST_TEST(s.info->vendor.to_utf8() == "Korvanet");
    BOOST_TEST(s.info->data_folder.to_utf8() == (s.folder.plugins() / "selection_watch_data").string() + "/");
    BOOST_TEST(s.state().loads == 1);
}

BOOST_AUTO_TEST_CASE(the_framework_registers_every_callback_but_can_clear_model) {
    Sample s;
    const plugin::Event_Callbacks& cb = s.plugin().callbacks;
    for (const void* registered :
         {(const void*)cb.on_measure_change, (const void*)cb.on_model_clear, (const void*)cb.on_main_form_close,
          (const void*)cb.on_selection_change, (const void*)cb.on_hover, (const void*)cb.on_draw,
          (const void*)cb.on_draw_object_click, (const void*)cb.on_context_menu,
          (const void*)cb.on_gallery_item_context_menu, (const void*)cb.on_tab_change,
          (const void*)cb.on_tab_sheet_placement, (const void*)cb.on_tab_sheet_change,
          (const void*)cb.on_plugin_message, (const void*)cb.on_property_change,
          (const void*)cb.on_object_list_changed, (const void*)cb.on_model_load, (const void*)cb.on_save_tsf})
        BOOST_TEST(registered != nullptr);
    BOOST_TEST(cb.can_clear_model == nullptr);
}

BOOST_AUTO_TEST_CASE(events_reach_the_sample_and_the_model_load_gives_it_the_pseudo_ids) {
    Sample s;
    s.container->notify_model_load();
    BOOST_TEST(s.state().model_loads == 1);
    BOOST_TEST(s.state().all_objects_id == 1u);
    BOOST_TEST(s.state().selected_id == 2u);
    s.container->notify_selection_change(nullptr);
    s.container->notify_hover(nullptr, {1, 2, 3});
    s.container->notify_tab_change();
    s.container->rebuild_index(true);
    BOOST_TEST(s.state().selections == 1);
    BOOST_TEST(s.state().hovers == 1);
    BOOST_TEST(s.state().tab_changes == 1);
    BOOST_TEST(s.state().object_list_changes == 1);
    BOOST_TEST(s.message(u"hello"));
    BOOST_TEST(s.state().messages == 1);
}

BOOST_AUTO_TEST_CASE(the_sample_misses_its_own_message_while_inside_its_call) {
    Sample s;
    BOOST_TEST(s.message(u"self"));
    BOOST_TEST(s.state().self_message_answer == 0);
    BOOST_TEST(!s.state().self_message_seen);
    BOOST_TEST(s.state().messages == 1);
}

BOOST_AUTO_TEST_CASE(a_call_from_the_samples_own_thread_answers_as_on_the_gui_thread) {
    Sample s;
    s.container->rebuild_index(false);
    BOOST_TEST(s.message(u"probe"));
    BOOST_TEST_REQUIRE(QTest::qWaitFor([&] { return s.state().worker_done.load(); }, 10000));
    BOOST_TEST(s.state().worker_selected_id == s.state().gui_selected_id);
    BOOST_TEST(s.state().gui_selected_id == 2u);
    BOOST_TEST(s.state().worker_global_id_hash == s.state().gui_global_id_hash);
    BOOST_TEST((s.state().gui_global_id_hash >> 32) != 0u);
    BOOST_TEST(s.state().worker_unit_factor == 1.0);
}

BOOST_AUTO_TEST_SUITE_END()
