/*
 * Gives each running program a folder of its own for its dumps and clears such folders away again.
 * Making a folder and removing one share a step that deletes only the dump files, so whatever else
 * lies there survives. The sweep for ended processes reads the process id out of each folder name,
 * asks the caller whether it runs, and hands the others to the same removal.
 */
#include "project/relations_folders.h"

#include <charconv>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr std::string_view process_prefix = "process-";

fs::path disk_path(const UnicodeString& path) {
    // Handing the bytes over as char8_t makes the path class read them as UTF-8; plain chars would
    // be taken in the system's narrow encoding.
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(path.to_utf8().c_str())));
}

// Everything of a dump's name but a folder: a link (itself, never what it names) or a FIFO
// there would be read as the dump by a project's save.
void remove_dumps(const fs::path& folder) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".rel" && !fs::is_directory(entry.symlink_status(ec)))
            fs::remove(entry.path(), ec);
}

} // namespace

UnicodeString process_relations_folder(const UnicodeString& parent, std::uint32_t pid) {
    if (parent.is_empty()) return UnicodeString();
    const fs::path folder = disk_path(parent) / (std::string(process_prefix) + std::to_string(pid));
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Judged by what is there now, since a folder that existed before is as good as a new one.
    // is_directory follows links, so a link needs its own test, or the dumps of its target would
    // be deleted next.
    if (!fs::is_directory(folder, ec) || fs::is_symlink(folder, ec)) return UnicodeString();
    remove_dumps(folder);
    return UnicodeString::from_utf8(folder.string());
}

void remove_relations_folder(const UnicodeString& folder) {
    if (folder.is_empty()) return;
    const fs::path path = disk_path(folder);
    std::error_code ec;
    if (fs::is_symlink(path, ec) || !fs::is_directory(path, ec)) return;
    remove_dumps(path);
    fs::remove(path, ec); // only when empty now
}

void remove_ended_process_folders(const UnicodeString& parent,
                                  const std::function<bool(std::uint32_t pid)>& running) {
    if (parent.is_empty()) return;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(disk_path(parent), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() <= process_prefix.size() ||
            name.compare(0, process_prefix.size(), process_prefix) != 0)
            continue;
        std::uint32_t pid = 0;
        const char* digits = name.data() + process_prefix.size();
        const auto [end, error] = std::from_chars(digits, name.data() + name.size(), pid);
        // The whole rest must be a number of 32 bits: "process-12a" stops before the end and
        // "process-4294967296" is out of range, so both are left.
        if (error != std::errc() || end != name.data() + name.size()) continue;
        if (running(pid)) continue;
        remove_relations_folder(UnicodeString::from_utf8(entry.path().string()));
    }
}
