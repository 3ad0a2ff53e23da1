// plugin::PluginInfo: one record per plug-in file found at start-up, kept for the
// whole run whatever became of the file, with its load state.
#pragma once

#include "platform/unicode_string.h"

#include <cstdint>
#include <vector>

namespace plugin {

// Load states; the names are those the error report lists.
inline constexpr std::int32_t state_not_dll = 0;
inline constexpr std::int32_t state_not_plugin = 1;
inline constexpr std::int32_t state_incompatible_api = 2;
inline constexpr std::int32_t state_loaded = 3;
inline constexpr std::int32_t state_not_loaded = 4;
inline constexpr std::int32_t state_needs_restart = 5;
// Never opened: its folder or file can be written by others, belongs to another
// user, or is a link out of the plug-ins folder (unsafe_place names which).
inline constexpr std::int32_t state_unsafe_place = 6;
// Never opened: a plug-in of the same file name ("x.so" beside "x.plg", which stands
// for "x/x.so") was loaded before it. Messages, project-container folders and the
// manager find a plug-in by that name; unsafe_place names the file.
inline constexpr std::int32_t state_same_name = 7;
// Never opened: its start failed in an earlier run (start_failure says how), and
// the file is the same since. The user's tick in the manager has it tried again.
inline constexpr std::int32_t state_failed_start = 8;

// "not dll", "not plugin", "incompatabile api version", "loaded", "not loaded",
// "needs restart", "unsafe place", "same name", "failed start"; "unknown" for any
// other value.
const char* load_state_name(std::int32_t state);

struct PluginInfo {
    bool enabled = true;
    // The entry's name with its extension replaced by the shared-object one.
    UnicodeString file_name;
    // Relative to folder: the entry as listed, or "x/x.so" for a marker "x.plg".
    UnicodeString dll_path;
    // The plug-ins folder, absolute, without a trailing delimiter.
    UnicodeString folder;
    UnicodeString display_name;
    UnicodeString vendor;
    UnicodeString web_address;
    UnicodeString email_address;
    UnicodeString description;
    // Trimmed, ending with a delimiter when not empty.
    UnicodeString data_folder;
    UnicodeString help_file;
    UnicodeString update_address;
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t release = 0;
    std::uint32_t build = 0;
    bool prerelease = false;
    std::int32_t state = state_not_dll;
    std::int32_t api_major = 0;
    std::int32_t api_minor = 0;
    std::vector<std::uint8_t> store_id;
    // With state_unsafe_place and state_same_name: the path refused and why, as the
    // manager shows it.
    UnicodeString unsafe_place;
    // With state_not_dll: why the system's loader would not open the file (an
    // undefined symbol, a library it needs that is missing, ...); may be empty.
    UnicodeString open_failure;
    // Why its start failed, in this run (state_not_plugin) or an earlier one
    // (state_failed_start): start_failure_exception or start_failure_ended
    // (plugin_start_failures.h); 0 when it did not.
    std::int32_t start_failure = 0;
    // What the plug-in itself said of its failed start (get_start_failure); may be empty.
    UnicodeString start_failure_text;
};

} // namespace plugin
