// Calls a plug-in makes from its own code with a handle that is not its own: one the
// viewer never gave out, or a handle of a plug-in that is gone. Each does nothing,
// answers 0 and leaves a line in the action log naming the plug-in that called, as
// every other refused call does.
#include "plugins_test_support.h"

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

} // namespace

BOOST_AUTO_TEST_SUITE(foreign_handles)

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
    // Both calls are in the log (standard error tells of the function once).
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
