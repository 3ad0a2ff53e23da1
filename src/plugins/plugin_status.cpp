#include "plugins/plugin_status.h"

#include "plugins/plugin_info.h"

#include <cstring>

namespace plugin {

namespace {

void put(void* out, unsigned offset, std::uint32_t value) {
    std::memcpy(static_cast<unsigned char*>(out) + offset, &value, sizeof value);
}

std::int32_t status_of(const PluginInfo& info) {
    return info.state == state_loaded ? status_running : status_not_running;
}

// Renderer mode by plug-in code 0 to 20.
constexpr std::uint8_t mode_by_code[] = {6,  7, 8,  10, 11, 12, 13, 16, 17, 14, 15,
                                         19, 9, 18, 20, 21, 22, 23, 26, 27, 28};

} // namespace

void fill_plugin_status(const PluginInfo* info, void* out) {
    std::memset(out, 0, short_status_size);
    if (info == nullptr) return;
    put(out, 0, static_cast<std::uint32_t>(status_of(*info)));
    put(out, 4, info->major);
    put(out, 8, info->minor);
}

void fill_plugin_status2(const PluginInfo* info, void* out) {
    std::memset(out, 0, long_status_size);
    if (info == nullptr) return;
    put(out, 0, static_cast<std::uint32_t>(status_of(*info)));
    put(out, 4, info->major);
    put(out, 8, info->minor);
    put(out, 12, info->release);
    put(out, 16, info->build);
    static_cast<unsigned char*>(out)[20] = info->prerelease ? 1 : 0;
}

std::int32_t measure_type_code(std::uint8_t renderer_mode) {
    for (std::int32_t code = 0; code < static_cast<std::int32_t>(sizeof mode_by_code); ++code)
        if (mode_by_code[code] == renderer_mode) return code;
    return 0;
}

std::uint8_t measure_mode_of_code(std::int32_t code) {
    return code >= 0 && code < static_cast<std::int32_t>(sizeof mode_by_code) ? mode_by_code[code] : 0;
}

} // namespace plugin
