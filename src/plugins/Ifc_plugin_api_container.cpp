// The plug-ins' own files inside the project container, and the zip archives on
// disk they may read and write. A plug-in reads its files only while its own
// model-load handlers run for a model from a container, and writes them only
// while the container is being saved and its own turn runs; every name it passes
// is a plain file name that the host puts into the plug-in's folder, so that no
// plug-in reaches the program's entries or another plug-in's package.
#include "plugins/plugin_api.h"

#include "core/zip_file.h"
#include "core/zip_write_file.h"
#include "platform/replaced_files.h"
#include "plugins/detail/api_calls.h"
#include "plugins/detail/counted_input.h"
#include "plugins/plugin_container_files.h"
#include "project/plugin_entries.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace plugin {

bool is_plain_entry_name(const char16_t* name) {
    if (name == nullptr || name[0] == 0) return false;
    const std::u16string_view n(name);
    if (n == u"." || n == u"..") return false;
    for (const char16_t c : n)
        if (c == u'/' || c == u'\\' || c == u':' || c < 32) return false;
    return true;
}

std::string package_entry_name(const Plugin& p, const char16_t* name) {
    if (p.name.is_empty() || !is_plain_entry_name(name)) return {};
    return (p.name + u"/" + UnicodeString(name)).to_utf8();
}

namespace {

// The container open for reading, when p's model-load handlers run now.
Zip_File* reading_of(const Plugin& p) {
    Zip_File* zip = p.container->reading_container;
    return p.in_model_load != 0 && zip != nullptr && zip->is_open() ? zip : nullptr;
}

// The container being written, when p's save turn runs now.
Zip_Write_File* writing_of(const Plugin& p) {
    const PluginContainer& c = *p.container;
    return c.writing_container != nullptr && c.tsf_saving == &p ? c.writing_container : nullptr;
}

// The entry p began for reading, opened at its current position; null when p began none.
Zip_File* read_entry_of(const Plugin& p) {
    Zip_File* zip = reading_of(p);
    return zip != nullptr && p.container->tsf_read_owner == &p ? zip : nullptr;
}

// The container being written, when the entry being written is one p began.
Zip_Write_File* write_entry_of(const Plugin& p) {
    Zip_Write_File* zip = writing_of(p);
    return zip != nullptr && p.container->tsf_write_owner == &p ? zip : nullptr;
}

// find_entry ignores case; a package is found by its exact name only, so that a
// plug-in "P" never reads the files of a plug-in "p".
bool go_to_exact_entry(Zip_File& zip, const std::string& wanted) {
    for (bool more = zip.first_entry(); more; more = zip.next_entry())
        if (zip.entry_name_bytes() == wanted) return zip.open_entry();
    return false;
}

std::uint8_t begin_read_entry(Plugin& p, const char16_t* name) {
    PluginContainer& c = *p.container;
    if (c.tsf_read_owner == &p) c.tsf_read_owner = nullptr;
    Zip_File* zip = reading_of(p);
    const std::string entry = package_entry_name(p, name);
    if (zip == nullptr || entry.empty() || !go_to_exact_entry(*zip, entry)) return 0;
    c.tsf_read_owner = &p;
    return 1;
}

std::uint64_t read_entry(Plugin& p, const char* function, void* buffer, std::uint64_t size) {
    Zip_File* zip = read_entry_of(p);
    if (zip == nullptr || buffer == nullptr || size == 0) return 0;
    // size is the buffer's room: room past the memory of the program is refused, though the
    // entry is shorter (a size of "a lot" would have the entry written past a small buffer).
    if (size > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ||
        !readable_memory(buffer, size)) {
        log_refused_count(p, function, static_cast<std::int64_t>(std::min<std::uint64_t>(size, INT64_MAX)),
                          "bytes past the memory of the program",
                          "pass the number of bytes the buffer holds");
        return 0;
    }
    // The most a read can write: the entry's size.
    if (!output_room(p, function, buffer, std::min<std::uint64_t>(size, zip->entry_size()), 1)) return 0;
    return zip->read(buffer, static_cast<std::size_t>(size));
}

// The zip functions take no handle: a buffer that runs past the memory of the program is
// told naming the plug-in whose call or event runs (any thread: only the GUI thread logs).
bool zip_buffer_fits(const char* function, const void* buffer, std::uint64_t size, bool written) {
    const bool fits =
        written ? writable_memory(const_cast<void*>(buffer), size) : readable_memory(buffer, size);
    if (fits) return true;
    if (PluginContainer* host = api_host(); host != nullptr && is_plugin_main_thread())
        log_refused_count(
            *host, function, static_cast<std::int64_t>(std::min<std::uint64_t>(size, INT64_MAX)),
            "bytes past the memory of the program", "pass the number of bytes the buffer holds");
    return false;
}

std::uint8_t begin_write_entry(Plugin& p, const char16_t* name) {
    PluginContainer& c = *p.container;
    Zip_Write_File* zip = writing_of(p);
    const std::string entry = package_entry_name(p, name);
    if (zip == nullptr || entry.empty()) return 0;
    // The writer closes the previous entry itself; until this one has begun no
    // entry counts as the plug-in's, whatever the writer says.
    c.tsf_write_owner = nullptr;
    zip->begin_entry(entry.c_str());
    c.tsf_write_owner = &p;
    return 1;
}

std::uint8_t write_entry(Plugin& p, const void* buffer, std::uint64_t size, bool allow_zero) {
    Zip_Write_File* zip = write_entry_of(p);
    if (zip == nullptr || buffer == nullptr || (size == 0 && !allow_zero)) return 0;
    // A length that is negative as the plug-in's signed type, or that runs past
    // the program's memory, is refused before a byte is read.
    if (size > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        log_refused_count(p, "write_tsf_v2", static_cast<std::int64_t>(size), "negative");
        return 0;
    }
    if (!counted_records(p, "write_tsf_v2", buffer, static_cast<std::int64_t>(size), 1)) return 0;
    zip->write(buffer, static_cast<std::size_t>(size));
    return 1;
}

std::filesystem::path disk_path(const char16_t* path) {
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(UnicodeString(path).to_utf8().c_str())));
}

// A zip archive a plug-in writes: a regular file, or none yet. A FIFO was opened and waited for
// its other end (the program hung), a device was read or written without end.
bool archive_place(const char16_t* archive) {
    std::error_code failed;
    const std::filesystem::file_type type = std::filesystem::status(disk_path(archive), failed).type();
    return type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::regular;
}

// A file a plug-in has copied into an archive or a project container: a regular file it may read
// (a FIFO waited for a writer, a device such as /dev/zero was copied without end).
bool copied_file(const char16_t* file) {
    return file != nullptr && regular_file_readable(UnicodeString(file));
}

// The zip functions take no handle: a refusal is told naming the plug-in whose call or event
// runs. The action log is the GUI thread's: a call from a plug-in's own thread is told on
// standard error alone, its first refusals (a thread that tries again in a loop would fill it).
void log_zip_refusal(const char* function, const std::string& why, const char* advice) {
    if (is_plugin_main_thread()) {
        if (PluginContainer* host = api_host(); host != nullptr)
            log_refused_call(*host, function, why.c_str(), advice);
        return;
    }
    constexpr int thread_refusals_shown = 20;
    static std::atomic<int> thread_refusals{0};
    if (thread_refusals.fetch_add(1) < thread_refusals_shown)
        std::fprintf(stderr, "Tessaline: a plug-in's call refused on a thread of its own: %s (%s): %s\n",
                     function, why.c_str(), advice);
}

// The most a file copied into an archive may hold: the reader cannot take an entry of 4 GiB or
// more, and the writer stops before.
constexpr std::uint64_t largest_copied_file_bytes = 0xFFFFFFFEull;

// What deflating n bytes may write at worst (stored blocks: 5 bytes per 16 KiB), with the
// entry's headers and the archive's directory.
std::uint64_t deflated_bound(std::uint64_t n) {
    return n + n / 3000 + 64 * 1024;
}

// Why what cannot take bytes bytes in folder, from the room statvfs tells for it; empty when it
// can, and when the system tells nothing (the write then fails as it would).
std::string no_room_beside(const char* what, const std::filesystem::path& folder, std::uint64_t bytes) {
    struct statvfs room {};
    if (::statvfs(folder.c_str(), &room) != 0) return {};
    return no_room_in_folder(what, bytes, room);
}

std::filesystem::path folder_of(const std::filesystem::path& file) {
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

// Why an archive whose new entry may take entry_bytes cannot be written beside archive (the
// copy of the archive it has so far and the entry, in the folder's free room); empty when it can.
std::string no_room_for_archive(const std::filesystem::path& archive, std::uint64_t entry_bytes) {
    std::error_code failed;
    const std::uintmax_t kept =
        std::filesystem::is_regular_file(archive, failed) ? std::filesystem::file_size(archive, failed) : 0;
    return no_room_beside("the archive", folder_of(archive), deflated_bound(entry_bytes) + kept);
}

// One archive's entries are added one call at a time in this process, and one process at a
// time (Replace_Turn, in add_archive_entry): each call copies the archive, adds its entry and
// renames the copy over it, so two at once lost the entry of the one renamed first. An archive is known by
// its folder's device and inode and its name: the same whether or not the archive is there yet, and through
// whichever path names its folder (a link at the archive's own name is replaced by the rename, not written
// through). The zip calls take no handle, so the locks are the process's; guard_ is never held while an
// archive's lock is taken or held.
class Archive_Locks {
public:
    using Key = std::tuple<dev_t, ino_t, std::string>;
    struct Held {
        std::mutex lock;
        int users = 0;
    };
    static Archive_Locks& instance() {
        static Archive_Locks locks;
        return locks;
    }
    Held& enter(const Key& key) {
        const std::lock_guard<std::mutex> guard(guard_);
        std::unique_ptr<Held>& held = held_[key];
        if (!held) held = std::make_unique<Held>();
        ++held->users;
        return *held;
    }
    void leave(const Key& key) {
        const std::lock_guard<std::mutex> guard(guard_);
        const auto it = held_.find(key);
        if (it != held_.end() && --it->second->users == 0) held_.erase(it);
    }

private:
    std::mutex guard_;
    std::map<Key, std::unique_ptr<Held>> held_;
};

Archive_Locks::Key archive_key(const std::filesystem::path& archive) {
    std::error_code failed;
    const std::filesystem::path whole = std::filesystem::absolute(archive, failed);
    const std::filesystem::path& named = failed ? archive : whole;
    struct stat folder {};
    if (::stat(folder_of(named).c_str(), &folder) != 0) return {0, 0, named.lexically_normal().string()};
    return {folder.st_dev, folder.st_ino, named.filename().string()};
}

class Archive_Lock {
public:
    explicit Archive_Lock(const std::filesystem::path& archive)
        : key_(archive_key(archive)), held_(Archive_Locks::instance().enter(key_)) {
        held_.lock.lock();
    }
    ~Archive_Lock() {
        held_.lock.unlock();
        Archive_Locks::instance().leave(key_);
    }
    Archive_Lock(const Archive_Lock&) = delete;
    Archive_Lock& operator=(const Archive_Lock&) = delete;

private:
    Archive_Locks::Key key_;
    Archive_Locks::Held& held_;
};

// Copies the file's bytes into zip's entry begun, at most expected of them (its size when the
// copy began): a file that reads on past that size (one that grows while it is copied, or a
// file of /proc that states no size and has no end) is refused with a reason, as a read error
// is. Answers the reason, empty when the whole file went in.
std::string copy_bounded_file(Zip_Write_File& zip, const std::filesystem::path& file,
                              std::uint64_t expected) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return "the file cannot be opened";
    std::vector<char> piece(std::size_t{1} << 20);
    std::uint64_t total = 0;
    for (;;) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        const auto got = static_cast<std::uint64_t>(in.gcount());
        if (got > expected - total)
            return "the file reads on past the " + std::to_string(expected) +
                   " bytes of its size (it grows, or has no end)";
        total += got;
        if (got != 0) zip.write(piece.data(), static_cast<std::size_t>(got));
        if (in.bad()) return "the file cannot be read";
        if (in.eof()) return {};
    }
}

// The file's size when a copy of it is to begin; why it cannot be copied (more than an entry
// holds, no size to read), else empty.
std::string copy_refusal(const std::filesystem::path& file, std::uint64_t& size) {
    std::error_code failed;
    size = std::filesystem::file_size(file, failed);
    if (failed) return "the file's size cannot be read";
    if (size > largest_copied_file_bytes)
        return "the file's " + std::to_string(size) + " bytes are more than a zip entry holds (4 GiB)";
    return {};
}

// An entry's name as the readers look it up: without the case of ASCII letters.
std::string entry_key(std::string_view name) {
    std::string key(name);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

// Whether the archive at path holds an entry that name reads (find_entry); false when it cannot
// be opened.
bool archive_holds(const UnicodeString& path, const std::string& name) {
    Zip_File zip(path);
    return zip.is_open() && zip.find_entry(name.c_str());
}

// Every entry of the archive at from but those the name reads, copied into zip (inflated and
// deflated anew); why that cannot be done, empty when every other entry went in.
std::string copy_other_entries(const UnicodeString& from, const std::string& name, Zip_Write_File& zip) {
    Zip_File old(from);
    if (!old.is_open()) return "the archive cannot be read";
    const std::string replaced = entry_key(name);
    std::uint32_t seen = 0;
    for (bool more = old.first_entry(); more; more = old.next_entry()) {
        ++seen;
        const std::string kept(old.entry_name_bytes());
        if (entry_key(kept) == replaced) continue;
        if (old.entry_encrypted() || !old.entry_compression_supported() ||
            !zip.copy_current_entry(old, kept.c_str()))
            return "the archive's entry " + kept + " cannot be copied into the archive written anew";
    }
    // An entry whose records cannot be read ends the walk early: the rest would be lost.
    if (seen != old.entry_count()) return "the archive cannot be read whole";
    return {};
}

// Adds one entry of at most entry_bytes bytes to the archive whole or not at all: into a copy of
// the archive beside it (a new one when there is none), renamed over it once complete, so that a
// refusal or a failure while the entry is written leaves the archive as it was. An entry of the
// same name (without the case of ASCII letters) is replaced: the archive is then written anew
// with its other entries, as a second entry of that name would never be read (the readers find
// the first one). The archive's turn is taken first, among this process's threads and then
// among processes, and the room of its folder judged inside it, for the archive as the turn
// before left it. write writes the entry begun; it answers a reason to refuse, empty when the
// entry is whole. Answers the reason, "" when added; throws what the writer throws (the copy is
// removed).
std::string add_archive_entry(const char16_t* archive, const std::string& entry, std::uint64_t entry_bytes,
                              const std::function<std::string(Zip_Write_File&)>& write) {
    const UnicodeString target(archive);
    const Archive_Lock one_at_a_time(disk_path(archive));
    const Replace_Turn one_process_at_a_time(target);
    if (one_process_at_a_time.timed_out())
        return "another program has held the archive's turn (its \".lock\" file) for 30 s";
    if (std::string no_room = no_room_for_archive(disk_path(archive), entry_bytes); !no_room.empty())
        return no_room;
    std::error_code failed;
    const bool existing = std::filesystem::exists(disk_path(archive), failed);
    const UnicodeString temp = make_temp_file_beside(target);
    if (temp.is_empty()) return "no file can be made beside the archive";
    struct Removed {
        UnicodeString path;
        ~Removed() {
            if (!path.is_empty()) remove_file(path);
        }
    } removed{temp};
    const bool replacing = existing && archive_holds(target, entry);
    if (existing && !replacing) {
        std::filesystem::copy_file(disk_path(archive), disk_path(temp.c_str()),
                                   std::filesystem::copy_options::overwrite_existing, failed);
        if (failed) return "the archive cannot be copied";
    }
    Zip_Write_File zip(temp, !existing || replacing);
    if (replacing)
        if (std::string refusal = copy_other_entries(target, entry, zip); !refusal.empty()) return refusal;
    zip.begin_entry(entry.c_str());
    std::string refusal = write(zip);
    if (!refusal.empty()) return refusal;
    zip.close();
    if (!sync_file(temp) || !rename_over(temp, target)) return "the archive cannot be replaced";
    removed.path = UnicodeString();
    return {};
}

// The rest of p's current read entry into the file at target.
std::uint8_t save_entry_to_file(Plugin& p, const char16_t* target) {
    Zip_File* zip = read_entry_of(p);
    if (zip == nullptr || target == nullptr || target[0] == 0) return 0;
    const std::filesystem::path file = disk_path(target);
    std::error_code ignored;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ignored);
    // Whole or not at all: the file there stays until the new one is complete.
    const UnicodeString temp = make_temp_file_beside(UnicodeString(target));
    if (temp.is_empty()) return 0;
    bool whole = false;
    {
        std::ofstream out(disk_path(temp.c_str()), std::ios::binary | std::ios::trunc);
        std::vector<char> piece(Zip_File::extract_piece_size);
        for (std::size_t n; out && (n = zip->read(piece.data(), piece.size())) != 0;)
            out.write(piece.data(), static_cast<std::streamsize>(n));
        out.close();
        whole = out && !zip->read_failed() && zip->close_entry();
    }
    if (!whole || !sync_file(temp) || !rename_over(temp, UnicodeString(target))) {
        remove_file(temp);
        return 0;
    }
    return 1;
}

// The project-container writer's side of the plug-ins: their packages.
class Container_Plugin_Entries final : public Project_Plugin_Entries {
public:
    explicit Container_Plugin_Entries(PluginContainer& c) : c_(c) {}
    void save_plugin_entries(Zip_Write_File& zip, const UnicodeString& open_container) override {
        c_.on_model_save_v2(&zip, open_container);
    }
    std::vector<UnicodeString> take_left_out_entries() override {
        return std::exchange(c_.left_out_entries, {});
    }

private:
    PluginContainer& c_;
};

} // namespace

Project_Plugin_Entries* PluginContainer::project_entries() {
    if (!plugin_entries_) plugin_entries_ = std::make_shared<Container_Plugin_Entries>(*this);
    return plugin_entries_.get();
}

// A zip entry's file-name part: after the last "/", "\" or ":"; empty when that
// leaves nothing a file may be called.
std::u16string zip_entry_file_name(const char16_t* entry) {
    if (entry == nullptr) return {};
    const std::u16string_view e(entry);
    const std::size_t cut = e.find_last_of(u"/\\:");
    const std::u16string_view name = cut == std::u16string_view::npos ? e : e.substr(cut + 1);
    if (name.empty() || name == u"." || name == u"..") return {};
    return std::u16string(name);
}

std::string no_room_in_folder(const char* what, std::uint64_t bytes, const struct statvfs& room) {
    const std::uint64_t block = room.f_frsize != 0 ? room.f_frsize : room.f_bsize;
    const std::uint64_t blocks = room.f_bavail;
    const std::uint64_t free = block != 0 && blocks > std::numeric_limits<std::uint64_t>::max() / block
                                   ? std::numeric_limits<std::uint64_t>::max()
                                   : blocks * block;
    if (bytes <= free) return {};
    return std::string(what) + " would need " + std::to_string(bytes) + " bytes, and its folder has " +
           std::to_string(free) + " free";
}

} // namespace plugin

using namespace plugin;

std::uint8_t begin_read_tsf(PluginHolder* h, const char16_t* name) {
    return gui_only<std::uint8_t>(h, begin_read_entry, name);
}

std::int32_t read_tsf(PluginHolder* h, void* buffer, std::int32_t size) {
    return gui_only<std::int32_t>(
        h,
        [](Plugin& p, void* into, std::int32_t n) -> std::int32_t {
            return n > 0 ? static_cast<std::int32_t>(
                               read_entry(p, "read_tsf", into, static_cast<std::uint64_t>(n)))
                         : 0;
        },
        buffer, size);
}

std::int32_t get_tsf_size(PluginHolder* h) {
    return gui_only<std::int32_t>(h, [](Plugin& p) -> std::int32_t {
        const Zip_File* zip = read_entry_of(p);
        if (zip == nullptr) return 0;
        const std::uint64_t size = zip->entry_size();
        return size > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
                   ? 0
                   : static_cast<std::int32_t>(size);
    });
}

std::uint8_t begin_read_tsf_v2(PluginHolder* h, const char16_t* name) {
    return gui_only<std::uint8_t>(h, begin_read_entry, name);
}

std::int64_t read_tsf_v2(PluginHolder* h, void* buffer, std::uint64_t size, std::uint8_t allow_zero) {
    return gui_only<std::int64_t>(
        h,
        [](Plugin& p, void* into, std::uint64_t n, std::uint8_t zero) -> std::int64_t {
            // A read of nothing answers 0 either way; the flag only lets it through.
            if (n == 0 && zero == 0) return 0;
            return static_cast<std::int64_t>(read_entry(p, "read_tsf_v2", into, n));
        },
        buffer, size, allow_zero);
}

std::int64_t get_tsf_size_v2(PluginHolder* h) {
    return gui_only<std::int64_t>(h, [](Plugin& p) -> std::int64_t {
        const Zip_File* zip = read_entry_of(p);
        return zip != nullptr ? static_cast<std::int64_t>(zip->entry_size()) : 0;
    });
}

std::uint8_t save_tsf_sub_file_v2(PluginHolder* h, const char16_t* target) {
    return gui_only<std::uint8_t>(h, save_entry_to_file, target);
}

std::uint8_t begin_write_tsf(PluginHolder* h, const char16_t* name) {
    return gui_only<std::uint8_t>(h, begin_write_entry, name);
}

std::uint8_t write_tsf(PluginHolder* h, const void* buffer, std::int32_t size) {
    return gui_only<std::uint8_t>(
        h,
        [](Plugin& p, const void* from, std::int32_t n) -> std::uint8_t {
            return n > 0 ? write_entry(p, from, static_cast<std::uint64_t>(n), false) : 0;
        },
        buffer, size);
}

std::uint8_t begin_write_tsf_v2(PluginHolder* h, const char16_t* name) {
    return gui_only<std::uint8_t>(h, begin_write_entry, name);
}

std::uint8_t write_tsf_v2(PluginHolder* h, const void* buffer, std::uint64_t size, std::uint8_t allow_zero) {
    return gui_only<std::uint8_t>(
        h,
        [](Plugin& p, const void* from, std::uint64_t n, std::uint8_t zero) {
            return write_entry(p, from, n, zero != 0);
        },
        buffer, size, allow_zero);
}

std::uint8_t write_file_to_tsf_v2(PluginHolder* h, const char16_t* path) {
    return gui_only<std::uint8_t>(
        h,
        [](Plugin& p, const char16_t* file) -> std::uint8_t {
            Zip_Write_File* zip = write_entry_of(p);
            if (zip == nullptr || file == nullptr || !texts_end("write_file_to_tsf_v2", {file}) ||
                !copied_file(file))
                return 0;
            // The container is saved beside the project as a whole: the entry is bounded by the
            // file's size as the copy begins (a file that has no end would fill the disk).
            const std::filesystem::path source = disk_path(file);
            std::uint64_t size = 0;
            std::string refusal = copy_refusal(source, size);
            if (refusal.empty()) refusal = copy_bounded_file(*zip, source, size);
            if (refusal.empty()) return 1;
            log_refused_call(p, "write_file_to_tsf_v2", refusal.c_str(),
                             "copy in a file of its final size; the entry holds what was copied before");
            return 0;
        },
        path);
}

namespace plugin {

std::string zip_entry_name_refusal(const char16_t* name) {
    if (name == nullptr || name[0] == 0) return "the entry's name is empty";
    const std::u16string_view whole(name);
    // Another program that takes the archive apart writes each entry at its path below its
    // folder: a path that climbs out of it, starts at a root or a drive, or (on Windows) uses
    // backslashes as separators would put a file elsewhere.
    if (whole.front() == u'/')
        return "the entry's name is an absolute path: it would be written outside its folder";
    if (whole.find(u'\\') != std::u16string_view::npos)
        return "the entry's name holds a backslash: only \"/\" separates its folders";
    if (whole.find(u':') != std::u16string_view::npos)
        return "the entry's name holds a drive or a \":\": it would be written outside its folder";
    for (const char16_t c : whole)
        if (c < 0x20 || c == 0x7F) return "the entry's name holds a control character";
    for (std::size_t begin = 0; begin <= whole.size();) {
        const std::size_t end = std::min(whole.find(u'/', begin), whole.size());
        const std::u16string_view part = whole.substr(begin, end - begin);
        if (part == u"..")
            return "the entry's name holds a \"..\" part: it would be written outside its folder";
        if (part == u"." || (part.empty() && end < whole.size()))
            return "the entry's name holds an empty or \".\" folder part";
        begin = end + 1;
    }
    if (zip_entry_file_name(name).empty())
        return "the entry's name ends in a folder separator, \".\" or \"..\": it names no file";
    return {};
}

} // namespace plugin

// The zip exports take no handle and run on the calling thread; every call opens
// the archive and closes it again.

void ts_zip_add(const char16_t* archive, const char16_t* file) {
    const Plugin_Call_Scope call;
    try {
        if (refused_while_unloading(api_host(), "ts_zip_add")) return;
        // No archive or no file added nothing without a word: the call has no answer to tell by.
        if (archive == nullptr || file == nullptr) {
            log_zip_refusal("ts_zip_add", archive == nullptr ? "no archive" : "no file",
                            "name the archive and the file to add; nothing was added");
            return;
        }
        if (!texts_end("ts_zip_add", {archive, file})) return;
        const bool place = archive_place(archive);
        if (!place || !copied_file(file)) {
            log_zip_refusal("ts_zip_add",
                            place ? "the file is not a regular file the program may read"
                                  : "the archive is not a regular file",
                            "name a regular file (not a FIFO or a device); nothing was added");
            return;
        }
        // The entry is named after the file, under the names ts_zip_write_buffer takes: a file
        // whose name holds a control character (a tab, a new line) made an entry no other call
        // would write.
        const std::u16string name = zip_entry_file_name(file);
        std::string refusal = zip_entry_name_refusal(name.c_str());
        // Bounded by what the host can tell before a byte is written: the file's size, and the
        // room free beside the archive in its turn (a huge or endless file filled the disk).
        const std::filesystem::path source = disk_path(file);
        std::uint64_t size = 0;
        if (refusal.empty()) refusal = copy_refusal(source, size);
        if (refusal.empty())
            refusal =
                add_archive_entry(archive, UnicodeString(name).to_utf8(), size,
                                  [&](Zip_Write_File& zip) { return copy_bounded_file(zip, source, size); });
        if (!refusal.empty())
            log_zip_refusal("ts_zip_add", refusal,
                            "add a file of its final size that fits the archive's folder; nothing was added");
    } catch (...) {
        // No result to report by: the archive is left as it was.
        log_zip_refusal("ts_zip_add", "the archive cannot be written", "nothing was added");
    }
}

std::uint8_t ts_zip_get(const char16_t* archive, const char16_t* entry, const char16_t* folder) {
    const Plugin_Call_Scope call;
    try {
        if (refused_while_unloading(api_host(), "ts_zip_get")) return 0;
        if (archive == nullptr || entry == nullptr || folder == nullptr ||
            !texts_end("ts_zip_get", {archive, entry, folder}))
            return 0;
        // An entry's path is not followed: whatever folders or drive its name holds (another
        // program's "../a.txt", a Windows tool's "notes\\a.txt"), it is written into the folder
        // under its last name part alone.
        const std::u16string name = zip_entry_file_name(entry);
        if (name.empty()) return 0;
        std::error_code failed;
        const std::filesystem::path target = disk_path(folder);
        std::filesystem::create_directories(target, failed);
        if (failed || !std::filesystem::is_directory(target)) return 0;
        Zip_File zip{UnicodeString(archive)};
        if (!zip.is_open() || !zip.find_entry(UnicodeString(entry))) return 0;
        // The entry's size is the archive's word: it is held against what the archive can give
        // (its stored bytes, within the archive, inflated at most as deflate can) and against the
        // room free in the folder before a byte is written (a small archive claiming 4 GiB
        // filled the folder). The file goes in beside its place and is renamed there once whole.
        const std::uint64_t size = zip.entry_size();
        std::string refusal;
        if (!zip.entry_size_possible())
            refusal = "the entry claims " + std::to_string(size) + " bytes, more than its " +
                      std::to_string(zip.entry_compressed_size()) + " stored bytes can give";
        else
            refusal = no_room_beside("the entry's file", target, size);
        const std::string written = (target / std::filesystem::path(UnicodeString(name).to_utf8())).string();
        if (refusal.empty() && !zip.extract(UnicodeString::from_utf8(written), size))
            refusal =
                "the entry cannot be extracted: " +
                (zip.error_text().empty() ? std::string("its file cannot be written") : zip.error_text());
        if (refusal.empty()) return 1;
        log_zip_refusal("ts_zip_get", refusal, "nothing was written; a file there before is as it was");
        return 0;
    } catch (...) {
        return 0;
    }
}

std::uint64_t ts_zip_get_file_length(const char16_t* archive, const char16_t* entry) {
    const Plugin_Call_Scope call;
    try {
        if (refused_while_unloading(api_host(), "ts_zip_get_file_length")) return 0;
        if (archive == nullptr || entry == nullptr || !texts_end("ts_zip_get_file_length", {archive, entry}))
            return 0;
        Zip_File zip{UnicodeString(archive)};
        return zip.is_open() && zip.find_entry(UnicodeString(entry)) ? zip.entry_size() : 0;
    } catch (...) {
        return 0;
    }
}

std::uint64_t ts_zip_read_buffer(const char16_t* archive, const char16_t* entry, void* buffer,
                                 std::uint64_t size) {
    const Plugin_Call_Scope call;
    try {
        if (refused_while_unloading(api_host(), "ts_zip_read_buffer")) return 0;
        if (archive == nullptr || entry == nullptr || buffer == nullptr || size == 0 ||
            !texts_end("ts_zip_read_buffer", {archive, entry}))
            return 0;
        Zip_File zip{UnicodeString(archive)};
        if (!zip.is_open() || !zip.find_entry(UnicodeString(entry))) return 0;
        // size is the buffer's room (only looked at), the entry's bytes what is written.
        if (!zip_buffer_fits("ts_zip_read_buffer", buffer, size, false) ||
            !zip_buffer_fits("ts_zip_read_buffer", buffer, std::min<std::uint64_t>(size, zip.entry_size()),
                             true))
            return 0;
        std::uint64_t total = 0;
        auto* into = static_cast<char*>(buffer);
        while (total < size) {
            const std::size_t n = zip.read(into + total, static_cast<std::size_t>(size - total));
            if (n == 0) break;
            total += n;
        }
        return total;
    } catch (...) {
        return 0;
    }
}

std::uint8_t ts_zip_write_buffer(const char16_t* archive, const char16_t* entry, const void* buffer,
                                 std::uint64_t size) {
    const Plugin_Call_Scope call;
    try {
        if (refused_while_unloading(api_host(), "ts_zip_write_buffer")) return 0;
        if (archive == nullptr || entry == nullptr || (buffer == nullptr && size != 0) ||
            !texts_end("ts_zip_write_buffer", {archive, entry}))
            return 0;
        if (!zip_buffer_fits("ts_zip_write_buffer", buffer, size, false)) return 0;
        // An entry that names no file (an empty name, a folder's) was written and answered 1,
        // though ts_zip_get could not take it out.
        std::string refusal = zip_entry_name_refusal(entry);
        if (refusal.empty() && !archive_place(archive)) refusal = "the archive is not a regular file";
        if (refusal.empty() && size > largest_copied_file_bytes)
            refusal = "the " + std::to_string(size) + " bytes are more than a zip entry holds (4 GiB)";
        if (refusal.empty())
            refusal =
                add_archive_entry(archive, UnicodeString(entry).to_utf8(), size, [&](Zip_Write_File& zip) {
                    if (size != 0) zip.write(buffer, static_cast<std::size_t>(size));
                    return std::string();
                });
        if (!refusal.empty()) {
            log_zip_refusal("ts_zip_write_buffer", refusal,
                            "name the entry as a file (its folders separated by \"/\") and write what fits "
                            "the archive's folder, into a zip archive; nothing was written");
            return 0;
        }
        return 1;
    } catch (...) {
        // The one failure answer there is: the plug-in learns that nothing was written (an
        // archive that is no zip archive, a disk that filled up while it was written).
        log_zip_refusal("ts_zip_write_buffer", "the archive cannot be written",
                        "write into a zip archive, or a new one; nothing was written");
        return 0;
    }
}
