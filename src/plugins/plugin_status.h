// The plug-in status records a plug-in asks for by file name, and the measure type
// codes plug-ins use for the renderer's measurement modes.
#pragma once

#include "app/measure_record.h"

#include <cstdint>

namespace plugin {

struct PluginInfo;

// Status in the records: no plug-in of that name, installed but not running, running.
inline constexpr std::int32_t status_not_installed = 0;
inline constexpr std::int32_t status_not_running = 1;
inline constexpr std::int32_t status_running = 3;
// Sizes of the two records in the caller's buffer.
inline constexpr unsigned short_status_size = 12;
inline constexpr unsigned long_status_size = 21;

// Writes the 12-byte record {status, major, minor} (32-bit each) into out; with
// no record all zeros.
void fill_plugin_status(const PluginInfo* info, void* out);
// The 21-byte record: status, major, minor, release, build (32-bit each) and the
// pre-release byte.
void fill_plugin_status2(const PluginInfo* info, void* out);

// The plug-in code of a renderer mode (0 for a mode without one) and the renderer mode of a
// plug-in code (0, no mode, for a code without one): the shell's table (app/measure_record.h).
using ::measure_mode_of_code;
using ::measure_type_code;

} // namespace plugin
