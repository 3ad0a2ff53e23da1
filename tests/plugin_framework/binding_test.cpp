// The sample plug-in loaded into a program that exports none of the viewer's
// functions: the framework binds nothing, builds its object all the same, and
// every entry point answers without reaching for a function that is not there.
#include "../../plugin_framework/examples/selection_watch/selection_watch_state.h"
#include "tessaline/host_api.h"
#include "tessaline/plugin_entry.h"

#include <boost/test/unit_test.hpp>

#include <filesystem>
#include <string>

#include <dlfcn.h>

namespace {

struct Loaded_Sample {
    Loaded_Sample() : module(::dlopen(SAMPLE_PLUGIN, RTLD_NOW | RTLD_LOCAL)) {}
    ~Loaded_Sample() {
        if (module != nullptr) ::dlclose(module);
    }
    template <typename F> F entry(const char* name) const {
        return reinterpret_cast<F>(::dlsym(module, name));
    }
    Selection_Watch_State& state() const {
        return *entry<Selection_Watch_State_Fn>("selection_watch_state")();
    }
    void* module;
};

std::string utf8(const tessaline_char* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
        out += static_cast<char>(*text < 0x80 ? *text : '?');
    return out;
}

} // namespace

BOOST_AUTO_TEST_SUITE(binding)

BOOST_AUTO_TEST_CASE(a_program_without_the_api_still_gets_the_plugins_answers) {
    Loaded_Sample sample;
    BOOST_TEST_REQUIRE(sample.module != nullptr);
    // The version pair, whatever the host says of itself.
    const tessaline_api_version host{7, 99};
    tessaline_api_version own{0, 0};
    sample.entry<void (*)(const tessaline_api_version*, tessaline_api_version*)>("get_api_verion")(&host,
                                                                                                   &own);
    BOOST_TEST(own.major == 5);
    BOOST_TEST(own.minor == 49);
    tessaline_plugin_info info{};
    sample.entry<void (*)(tessaline_plugin_info*)>("get_plugin_info")(&info);
    BOOST_TEST(utf8(info.display_name) == "Selection watch");
    BOOST_TEST(utf8(info.vendor) == "Selection watch authors");
    // The version the sample sets, through the entry point of the framework.
    tessaline_plugin_version version{};
    sample.entry<void (*)(tessaline_plugin_version*)>("get_plugin_version")(&version);
    BOOST_TEST((version.major == 1 && version.minor == 4 && version.release == 2 && version.build == 0));
    BOOST_TEST(info.description == nullptr);
    BOOST_TEST(utf8(info.data_folder) ==
               std::filesystem::path(SAMPLE_PLUGIN).parent_path().string() + "/selection_watch_data/");
    BOOST_TEST(info.update_address == nullptr);
    // Loading registers nothing and asks for nothing: every wrapper answers 0.
    sample.entry<void (*)(tessaline_handle, bool, void*)>("on_plugin_load")(nullptr, false, nullptr);
    BOOST_TEST(sample.state().loads == 1);
    BOOST_TEST(int(sample.state().greeting[0]) == 0);
    BOOST_TEST(sample.entry<std::uint8_t (*)(std::uint8_t)>("on_model_load_v2")(1) == 0);
    BOOST_TEST(sample.entry<std::int32_t (*)(const char*, std::int32_t, std::int32_t)>("on_drag_enter")(
                   "x", 1, 2) == 0);
    BOOST_TEST(sample.entry<std::int32_t (*)(const char*, std::int32_t, std::int32_t, std::int32_t)>(
                   "on_drop")("x", 1, 2, 3) == 0);
    sample.entry<void (*)()>("on_plugin_unload")();
}

BOOST_AUTO_TEST_SUITE_END()
