// Calls a plug-in makes from its own code with a handle that is not its own: one the
// viewer never gave out, or a handle of a plug-in that is gone. Each does nothing,
// answers 0 and leaves a line in the action log naming the plug-in that called, as
// every other refused call does.
#include "plugins_test_support.h"
#include "standard_error_capture.h"

#include "plugins/detail/counted_input.h"
#include "plugins/plugin_api.h"
#include "services/Error_report.h"

#include <boost/test/unit_test.hpp>

#include <cstring>
#include <string>

namespace {

std::string action_log() {
    UnicodeString text;
    append_user_actions(text);
    return text.to_utf8();
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

using Unit_Factor_With = double (*)(void*);

// The plug-in's test function, found in its module.
Unit_Factor_With unit_factor_with(const One_Plugin& one) {
    void* found = one.container->loaded().empty()
                      ? nullptr
                      : library_symbol(one.container->loaded().front()->module, "test_unit_factor_with");
    Unit_Factor_With call = nullptr;
    std::memcpy(&call, &found, sizeof found);
    return call;
}

const plugin::Plugin* loaded_plugin(const plugin::PluginContainer& c, const char16_t* file_name) {
    for (const plugin::Plugin* p : c.loaded())
        if (p->file_name == UnicodeString(file_name)) return p;
    return nullptr;
}

plugin::PluginHolder* handle_of(const plugin::PluginContainer& c, const plugin::Plugin* p) {
    for (plugin::PluginHolder* h : c.holders)
        if (h->get_plugin() == p) return h;
    return nullptr;
}

} // namespace

BOOST_AUTO_TEST_SUITE(foreign_handles)

BOOST_AUTO_TEST_CASE(a_call_from_one_plugin_with_another_plugins_handle_is_refused_and_logged) {
    One_Plugin one("handle_calls_plugin", "caller.so");
    install(one.folder, "good_plugin", "other.so");
    one.load_all();
    BOOST_TEST_REQUIRE(one.container->loaded().size() == 2u);
    const plugin::Plugin* caller = loaded_plugin(*one.container, u"caller.so");
    const plugin::Plugin* other = loaded_plugin(*one.container, u"other.so");
    BOOST_TEST_REQUIRE(caller != nullptr);
    BOOST_TEST_REQUIRE(other != nullptr);
    plugin::PluginHolder* own = handle_of(*one.container, caller);
    plugin::PluginHolder* others = handle_of(*one.container, other);
    BOOST_TEST_REQUIRE(own != nullptr);
    BOOST_TEST_REQUIRE(others != nullptr);
    void* found = library_symbol(caller->module, "test_unit_factor_with");
    Unit_Factor_With call = nullptr;
    std::memcpy(&call, &found, sizeof found);
    found = library_symbol(caller->module, "test_need_save_tsf_with");
    void (*mark_save)(void*) = nullptr;
    std::memcpy(&mark_save, &found, sizeof found);
    BOOST_TEST_REQUIRE(call != nullptr);
    BOOST_TEST_REQUIRE(mark_save != nullptr);

    BOOST_TEST(call(own) == 1.0);
    action_log();
    BOOST_TEST(call(others) == 0.0);
    std::string log = action_log();
    const std::string refused =
        "plugin call refused\tcaller.so: get_unit_factor (the handle of other.so, another plug-in): pass the "
        "handle this plug-in's on_plugin_load received";
    BOOST_TEST(occurrences(log, refused) == 1u, log);
    // Carried from a thread of the calling plug-in: refused the same.
    double answer = -1;
    on_worker([&] { answer = call(others); });
    BOOST_TEST(answer == 0.0);
    log = action_log();
    BOOST_TEST(occurrences(log, refused) == 1u, log);
    // The other plug-in's project data is not marked by the caller; the caller's own is.
    mark_save(others);
    BOOST_TEST(!other->tsf_data_to_save);
    BOOST_TEST(action_log().find("caller.so: need_save_tsf (the handle of other.so, another plug-in)") !=
               std::string::npos);
    // From a thread of its own (need_save_tsf serves any thread): refused as well.
    on_worker([&] { mark_save(others); });
    BOOST_TEST(!other->tsf_data_to_save);
    mark_save(own);
    BOOST_TEST(caller->tsf_data_to_save);
    // The program's own code passes any plug-in's handle.
    BOOST_TEST(get_unit_factor(others) == 1.0);
    BOOST_TEST(action_log().find("plugin call refused") == std::string::npos);
}

BOOST_AUTO_TEST_CASE(a_call_with_a_handle_never_given_out_is_logged_naming_the_calling_plugin) {
    One_Plugin one("handle_calls_plugin", "caller.so");
    one.load();
    BOOST_TEST_REQUIRE(one.container->loaded().size() == 1u);
    auto* call = unit_factor_with(one);
    BOOST_TEST_REQUIRE(call != nullptr);
    // Its own handle answers.
    BOOST_TEST(call(one.handle()) == 1.0);
    action_log();
    int made_up = 0;
    BOOST_TEST(call(&made_up) == 0.0);
    BOOST_TEST(call(&made_up) == 0.0);
    std::string log = action_log();
    // Both calls are in the log (standard error tells of the plug-in once).
    BOOST_TEST(occurrences(log, "plugin call refused\tcaller.so: get_unit_factor (the handle ") == 2u, log);
    BOOST_TEST(log.find("which the viewer did not give out): pass the handle the plug-in's on_plugin_load "
                        "received") != std::string::npos,
               log);
    // From a thread of the plug-in's own, carried to the GUI thread: named the same.
    double answer = -1;
    on_worker([&] { answer = call(&made_up); });
    BOOST_TEST(answer == 0.0);
    log = action_log();
    BOOST_TEST(occurrences(log, "plugin call refused\tcaller.so: get_unit_factor (the handle ") == 1u, log);
}

BOOST_AUTO_TEST_CASE(a_handle_of_a_container_that_is_gone_is_refused_and_logged) {
    One_Plugin one("handle_calls_plugin", "caller.so");
    one.load();
    auto* call = unit_factor_with(one);
    BOOST_TEST_REQUIRE(call != nullptr);
    void* freed = nullptr;
    {
        // A handle of another container's plug-in, freed with it.
        One_Plugin other("good_plugin", "other.so");
        other.load();
        freed = other.handle();
        BOOST_TEST_REQUIRE(freed != nullptr);
    }
    // The exports serve the first container all along.
    BOOST_TEST_REQUIRE(call(one.handle()) == 1.0);
    action_log();
    if (freed != static_cast<void*>(one.handle())) {
        BOOST_TEST(call(freed) == 0.0);
        const std::string log = action_log();
        BOOST_TEST(log.find("plugin call refused\tcaller.so: get_unit_factor (the handle ") !=
                       std::string::npos,
                   log);
    }
}

// A plug-in that loops with a wrong handle is refused at every call and logged every time, but
// standard error hears of it once for each kind of handle: once for handles the viewer never gave
// out (whatever the function), once for another plug-in's.
BOOST_AUTO_TEST_CASE(a_plugin_calling_in_a_loop_with_a_wrong_handle_is_told_on_standard_error_once_per_kind) {
    One_Plugin one("handle_calls_plugin", "caller.so");
    install(one.folder, "good_plugin", "other.so");
    one.load_all();
    BOOST_TEST_REQUIRE(one.container->loaded().size() == 2u);
    const plugin::Plugin* caller = loaded_plugin(*one.container, u"caller.so");
    const plugin::Plugin* other = loaded_plugin(*one.container, u"other.so");
    BOOST_TEST_REQUIRE((caller != nullptr && other != nullptr));
    plugin::PluginHolder* others = handle_of(*one.container, other);
    auto* call = unit_factor_with(one);
    void* found = library_symbol(caller->module, "test_need_save_tsf_with");
    void (*mark_save)(void*) = nullptr;
    std::memcpy(&mark_save, &found, sizeof found);
    BOOST_TEST_REQUIRE((call != nullptr && mark_save != nullptr));
    action_log();
    int made_up[2] = {};
    std::string told, log;
    {
        Standard_Error_Capture capture;
        for (int i = 0; i < 30; ++i) {
            BOOST_TEST(call(&made_up[i % 2]) == 0.0);
            mark_save(&made_up[0]);
            BOOST_TEST(call(others) == 0.0);
            // The action log keeps the latest few: read it at every turn.
            log += action_log();
        }
        told = capture.text();
    }
    BOOST_TEST(!other->tsf_data_to_save);
    BOOST_TEST(occurrences(told, "which the viewer did not give out") == 1u, told);
    BOOST_TEST(occurrences(told, "plug-in caller.so called get_unit_factor with the handle ") == 1u, told);
    BOOST_TEST(occurrences(told, "(the handle of other.so, another plug-in)") == 1u, told);
    BOOST_TEST(occurrences(told, "\n") == 2u, told);
    BOOST_TEST(occurrences(log, "plugin call refused\tcaller.so: get_unit_factor (the handle 0x") == 30u);
    BOOST_TEST(occurrences(log, "plugin call refused\tcaller.so: need_save_tsf (the handle 0x") == 30u);
    BOOST_TEST(occurrences(log, "plugin call refused\tcaller.so: get_unit_factor (the handle of other.so") ==
               30u);
    // The refusals of other kinds still reach standard error.
    Standard_Error_Capture capture;
    plugin::log_refused_count(*caller, "set_visible_many", -1, "negative", "pass the number of records");
    told = capture.text();
    BOOST_TEST(told.find("caller.so: call refused: set_visible_many count -1") != std::string::npos, told);
}

BOOST_AUTO_TEST_CASE(a_call_with_a_foreign_handle_outside_any_plugin_is_logged_without_a_name) {
    One_Plugin one("good_plugin", "good.so");
    one.load();
    action_log();
    int made_up = 0;
    BOOST_TEST(get_unit_factor(reinterpret_cast<plugin::PluginHolder*>(&made_up)) == 0.0);
    const std::string log = action_log();
    BOOST_TEST(log.find("plugin call refused\tget_unit_factor (the handle ") != std::string::npos, log);
}

BOOST_AUTO_TEST_SUITE_END()
