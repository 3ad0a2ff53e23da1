/*
 * Fills the status records byte by byte at fixed offsets in the caller's buffer. Each record is
 * zeroed first, so without an info it reads as status 0, not installed.
 */
#include "plugins/plugin_status.h"

#include "plugins/plugin_info.h"

#include <cstring>

namespace plugin {

namespace {

// Copied with memcpy because the caller's buffer need not be aligned for 32-bit writes, and the
// 21-byte record matches no padded struct.
void put(void* out, unsigned offset, std::uint32_t value) {
    std::memcpy(static_cast<unsigned char*>(out) + offset, &value, sizeof value);
}

std::int32_t status_of(const PluginInfo& info) {
    return info.state == state_loaded ? status_running : status_not_running;
}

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

} // namespace plugin
