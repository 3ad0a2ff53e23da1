#include "plugins/plugin_start_failures.h"

#include "platform/files.h"

#include <charconv>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plugin {

namespace {

// A kept entry: "path|size|modified|reason", read from the right so that a path
// holding "|" still parses.
struct Failure_Entry {
    std::string path;
    File_Identity identity;
    std::int32_t reason = start_failure_none;
};

template <typename T> bool parse_number(std::string_view text, T& into) {
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), into);
    return error == std::errc() && end == text.data() + text.size();
}

std::optional<Failure_Entry> parse_entry(std::string_view text) {
    std::string_view fields[3];
    for (int i = 2; i >= 0; --i) {
        const std::size_t bar = text.rfind('|');
        if (bar == std::string_view::npos) return std::nullopt;
        fields[i] = text.substr(bar + 1);
        text = text.substr(0, bar);
    }
    Failure_Entry entry;
    entry.path = std::string(text);
    if (entry.path.empty() || !parse_number(fields[0], entry.identity.size) ||
        !parse_number(fields[1], entry.identity.modified_ns) || !parse_number(fields[2], entry.reason) ||
        (entry.reason != start_failure_exception && entry.reason != start_failure_ended))
        return std::nullopt;
    return entry;
}

std::string entry_text(const std::string& path, const File_Identity& identity, std::int32_t reason) {
    return path + "|" + std::to_string(identity.size) + "|" + std::to_string(identity.modified_ns) + "|" +
           std::to_string(reason);
}

// The key an entry is kept and found by: the canonical path (links resolved, "." and ".." and
// doubled slashes gone), so that one file reached through a link or a longer way is one entry.
// Of a file that is gone, the folders that are still there are resolved and the rest is made
// lexically normal (a file gone from a linked folder keeps the key it had), and where even that
// fails the whole path is. Entries of older versions name the file alone (no folder): such a name
// is kept as it stands, never resolved against the folder the program happens to run in, and so
// matches no path the loader builds.
std::string path_key(const std::string& path) {
    if (path.find('/') == std::string::npos) return path;
    std::error_code error;
    const std::filesystem::path given(path);
    std::filesystem::path key = std::filesystem::weakly_canonical(given, error);
    if (error) key = given.lexically_normal();
    std::string text = key.string();
    // "/a/b/" normalises with its slash; the file's path has none.
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// Every entry of that path (and every damaged one) goes; true when one went. path is a key
// (path_key); entries written before keys were canonical are compared by their key too.
bool remove_entries(KV_config_list& list, const std::string& path, const File_Identity* keep,
                    std::int32_t* kept_reason) {
    bool removed = false;
    for (int i = list.count() - 1; i >= 0; --i) {
        const std::optional<Failure_Entry> entry = parse_entry(list[i].to_utf8());
        if (entry && entry->path != path && path_key(entry->path) != path) continue;
        if (entry && keep != nullptr && entry->identity == *keep) {
            *kept_reason = entry->reason;
            continue;
        }
        list.remove(i);
        removed = true;
    }
    return removed;
}

// A marker is a line of a few hundred bytes; anything longer is not ours.
constexpr std::size_t marker_max = 4096;

} // namespace

std::optional<File_Identity> file_identity(const UnicodeString& path) {
    struct stat st {};
    if (::stat(path.to_utf8().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    File_Identity identity;
    identity.size = static_cast<std::uint64_t>(st.st_size);
    identity.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                           static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    return identity;
}

std::int32_t kept_start_failure(KV_config_list& list, const UnicodeString& dll_path,
                                const File_Identity& identity, bool& changed) {
    std::int32_t reason = start_failure_none;
    changed = remove_entries(list, path_key(dll_path.to_utf8()), &identity, &reason);
    return reason;
}

void keep_start_failure(KV_config_list& list, const UnicodeString& dll_path, const File_Identity& identity,
                        std::int32_t reason) {
    const std::string path = path_key(dll_path.to_utf8());
    remove_entries(list, path, nullptr, nullptr);
    list.add(UnicodeString::from_utf8(entry_text(path, identity, reason)));
}

bool forget_start_failure(KV_config_list& list, const UnicodeString& dll_path) {
    return remove_entries(list, path_key(dll_path.to_utf8()), nullptr, nullptr);
}

bool forget_gone_start_failures(KV_config_list& list) {
    bool removed = false;
    for (int i = list.count() - 1; i >= 0; --i) {
        const std::optional<Failure_Entry> entry = parse_entry(list[i].to_utf8());
        if (entry && file_identity(UnicodeString::from_utf8(entry->path))) continue;
        list.remove(i);
        removed = true;
    }
    return removed;
}

std::string start_marker_text(const Start_Marker& marker) {
    std::string text = std::string(marker.x64 ? "x64" : "plain") + "|" +
                       entry_text(marker.dll_path.to_utf8(), marker.identity, start_failure_ended) + "\n";
    if (marker.owner.pid != 0)
        text +=
            "owner " + std::to_string(marker.owner.pid) + " " + std::to_string(marker.owner.started) + "\n";
    return text;
}

std::optional<Start_Marker> parse_start_marker(const std::string& whole) {
    if (whole.empty() || whole.size() > marker_max || whole.back() != '\n') return std::nullopt;
    const std::size_t line_end = whole.find('\n');
    const std::string_view text = std::string_view(whole).substr(0, line_end);
    const std::string_view rest = std::string_view(whole).substr(line_end + 1);
    const std::size_t bar = text.find('|');
    if (bar == std::string::npos) return std::nullopt;
    const std::string_view kind = text.substr(0, bar);
    if (kind != "x64" && kind != "plain") return std::nullopt;
    const std::optional<Failure_Entry> entry = parse_entry(text.substr(bar + 1));
    if (!entry) return std::nullopt;
    Start_Marker marker;
    marker.x64 = kind == "x64";
    marker.dll_path = UnicodeString::from_utf8(entry->path);
    marker.identity = entry->identity;
    if (rest.empty()) return marker;
    // "owner <pid> <started>\n", nothing after it.
    constexpr std::string_view owner = "owner ";
    if (!rest.starts_with(owner)) return std::nullopt;
    const std::string_view numbers = rest.substr(owner.size(), rest.size() - owner.size() - 1);
    const std::size_t blank = numbers.find(' ');
    if (blank == std::string_view::npos || !parse_number(numbers.substr(0, blank), marker.owner.pid) ||
        !parse_number(numbers.substr(blank + 1), marker.owner.started) || marker.owner.pid == 0)
        return std::nullopt;
    return marker;
}

bool write_start_marker(const UnicodeString& marker_path, const Start_Marker& marker) {
    const std::string line = start_marker_text(marker);
    const int fd = ::open(marker_path.to_utf8().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    return ::close(fd) == 0 && written;
}

std::optional<Start_Marker> read_start_marker(const UnicodeString& marker_path) {
    const int fd = ::open(marker_path.to_utf8().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text(marker_max + 1, '\0');
    const ssize_t got = ::read(fd, text.data(), text.size());
    ::close(fd);
    if (got <= 0 || static_cast<std::size_t>(got) > marker_max) return std::nullopt;
    text.resize(static_cast<std::size_t>(got));
    return parse_start_marker(text);
}

UnicodeString own_start_marker_path(const UnicodeString& folder) {
    return folder + u"plugin_start-" + UnicodeString::from_utf8(std::to_string(own_process_stamp().pid)) +
           u".marker";
}

Held_Start_Marker::Held_Start_Marker(const UnicodeString& folder, Start_Marker marker)
    : file_(own_start_marker_path(folder), [&] {
          marker.owner = own_process_stamp();
          return start_marker_text(marker);
      }()) {}

std::vector<Start_Marker> take_left_start_markers(const UnicodeString& folder) {
    // The settings folder is the user's own; a folder of thousands of markers is not
    // ours to read through.
    constexpr std::size_t markers_max = 64;
    std::vector<UnicodeString> names;
    for (Find_File find(folder + u"plugin_start*.marker", 0); find.found() && names.size() < markers_max;
         find.next()) {
        const UnicodeString name(find.name());
        if (name == u"plugin_start.marker" || name.starts_with(u"plugin_start-")) names.push_back(name);
    }
    const Process_Stamp self = own_process_stamp();
    std::vector<Start_Marker> left;
    for (const UnicodeString& name : names) {
        Left_Marker_File file(folder + name, marker_max);
        if (!file.left()) continue;
        const std::optional<Start_Marker> marker = parse_start_marker(file.text());
        // Unlocked but its process still runs: a file system without locks.
        if (marker && marker->owner.pid != 0 && !(marker->owner == self) && process_stamp_runs(marker->owner))
            continue;
        if (marker) left.push_back(*marker);
        file.remove();
    }
    return left;
}

void remove_start_marker(const UnicodeString& marker_path) {
    ::unlink(marker_path.to_utf8().c_str());
}

} // namespace plugin
