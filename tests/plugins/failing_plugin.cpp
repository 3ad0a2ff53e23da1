// A plug-in whose start fails after it has made a timer and hooked a ribbon
// item: its on_plugin_load throws, as a C++ plug-in's may. The host must take
// both back before the module goes.
#include "tessaline/plugin_entry.h"

#include <dlfcn.h>

#include <stdexcept>

namespace {

int ticks = 0;
void tick(int32_t) {
    ++ticks;
}
void click() {
    ++ticks;
}

template <typename F> F host(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_DEFAULT, name));
}

const tessaline_char name_text[] = {'F', 'a', 'i', 'l', 0};

} // namespace

extern "C" {

void get_api_verion(const tessaline_api_version*, tessaline_api_version* plugin) {
    *plugin = {TESSALINE_API_MAJOR, TESSALINE_API_MINOR};
}

void get_plugin_info(tessaline_plugin_info* info) {
    info->display_name = name_text;
}

void on_plugin_load(tessaline_handle handle, bool, void*) {
    using Timer_Fn = void* (*)(uint32_t, tessaline_timer_fn, int32_t);
    using Click_Fn = uint8_t (*)(tessaline_handle, const tessaline_char*, tessaline_event_fn);
    static const tessaline_char item[] = {'b', 't', 'n', '_', 'o', 'p', 'e', 'n', 0};
    if (auto set_timer = host<Timer_Fn>("set_new_timer")) set_timer(5, &tick, 1);
    if (auto hook = host<Click_Fn>("register_on_button_click")) hook(handle, item, &click);
    throw std::runtime_error("the plug-in cannot start");
}

void on_plugin_unload() {}

} // extern "C"
