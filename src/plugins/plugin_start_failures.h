// Plug-ins whose start failed: the settings keep each such file by its own path (the
// folder it lies in and its name, so that copies of the program in other folders,
// sharing the settings, neither take nor drop each other's; canonical, so that the same
// file reached through a link, "..", or a doubled slash is one) and its identity (size
// and modification time), so that the next starts do not open it
// again until the user enables it or a new version of the file lies there. A start
// that ends the program (a crash in the plug-in's start-up code) is found at the
// next start by the marker the loader writes before it opens a file. Each copy of
// the program writes a marker of its own and holds it locked while the plug-in
// starts, so that a copy starting meanwhile does not take it for a crash.
#pragma once

#include "core/kv_config_list.h"
#include "platform/marker_files.h"
#include "platform/unicode_string.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace plugin {

// Why a start failed; the numbers are those of PluginInfo::start_failure.
inline constexpr std::int32_t start_failure_none = 0;
// An exception ended the plug-in's start (its entry points or its object).
inline constexpr std::int32_t start_failure_exception = 1;
// The program ended while the plug-in started (its start-up code crashed it).
inline constexpr std::int32_t start_failure_ended = 2;

struct File_Identity {
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    bool operator==(const File_Identity&) const = default;
};

// The size and modification time of the file the path names (links followed);
// none when it cannot be read.
std::optional<File_Identity> file_identity(const UnicodeString& path);

// Paths are compared by their canonical form (links resolved; for a file that is gone, the
// folders still there resolved and the rest lexically normal), entries kept before by the path
// as the loader built it included; a bare file name (an entry of older versions) only matches
// itself.
// The reason kept for dll_path with this identity, or start_failure_none. Entries
// of dll_path with another identity go: a new version of the file is tried again.
// Answers whether the list changed in changed.
std::int32_t kept_start_failure(KV_config_list& list, const UnicodeString& dll_path,
                                const File_Identity& identity, bool& changed);
// Keeps the failure of dll_path by its canonical path (replacing any earlier entry of it).
void keep_start_failure(KV_config_list& list, const UnicodeString& dll_path, const File_Identity& identity,
                        std::int32_t reason);
// Forgets every entry of dll_path; true when one went.
bool forget_start_failure(KV_config_list& list, const UnicodeString& dll_path);
// Forgets the entries whose file is gone (and damaged ones); true when one went.
bool forget_gone_start_failures(KV_config_list& list);

// The marker of a start in progress: which settings list and which file, and the
// process that starts it (a zero id for a marker that names none).
struct Start_Marker {
    Start_Marker() = default;
    Start_Marker(bool x64_list, UnicodeString path, File_Identity file, Process_Stamp process = {})
        : x64(x64_list), dll_path(std::move(path)), identity(file), owner(process) {}
    bool x64 = false;
    UnicodeString dll_path;
    File_Identity identity;
    Process_Stamp owner;
};

// The marker's text: "kind|path|size|modified|2", then "owner <pid> <started>" when
// it names its process, each line ended.
std::string start_marker_text(const Start_Marker& marker);
// The marker a text holds; none when it is damaged.
std::optional<Start_Marker> parse_start_marker(const std::string& text);

// Written (unlocked) as a start that ended the program leaves it; false when it
// could not be written.
bool write_start_marker(const UnicodeString& marker_path, const Start_Marker& marker);
// The marker a start left behind; none when there is none or it is damaged.
std::optional<Start_Marker> read_start_marker(const UnicodeString& marker_path);
void remove_start_marker(const UnicodeString& marker_path);

// The marker of this process in folder (which ends with a delimiter):
// "plugin_start-<pid>.marker".
UnicodeString own_start_marker_path(const UnicodeString& folder);
// Held while one plug-in of this process starts: written, locked, and removed when
// the start is over.
class Held_Start_Marker {
public:
    Held_Start_Marker(const UnicodeString& folder, Start_Marker marker);

private:
    Held_Marker_File file_;
};
// The markers in folder of starts that ended their program ("plugin_start.marker"
// and "plugin_start-*.marker"): those no running process holds nor names as its
// own. Each one found (damaged ones too) is removed; the markers of starts in
// progress in other copies stay where they are.
std::vector<Start_Marker> take_left_start_markers(const UnicodeString& folder);

} // namespace plugin
