/*
 * Locates the settings files and reads or replaces them whole. A save fills a temporary file and
 * renames it over the target, so the target itself is never opened for writing here.
 */
#include "core/detail/settings_paths.h"

#include "platform/folders.h"
#include "platform/replaced_files.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

fs::path to_path(const UnicodeString& s) {
    return fs::path(s.to_utf8());
}

} // namespace

namespace detail {

UnicodeString user_settings_folder() {
    UnicodeString base = special_folder(folder_local_app_data);
    // Without a local data folder the settings go under the temporary folder.
    if (base.is_empty()) base = temp_folder();
    return join_file_name(base, u"Tessaline", UnicodeString());
}

UnicodeString settings_file_path(std::u16string_view file_name) {
    return UnicodeString::from_utf8(
        (to_path(user_settings_folder()) / UnicodeString(file_name).to_utf8()).string());
}

bool replace_file_contents(const UnicodeString& path, std::string_view bytes) {
    const fs::path target = to_path(path);
    std::error_code ec;
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    // A temporary file of the saves' kind: a run killed in the middle leaves nothing the next
    // start does not remove.
    const UnicodeString temp = make_temp_file_beside(path);
    if (temp.is_empty()) return false;
    std::FILE* f = std::fopen(temp.to_utf8().c_str(), "wb");
    bool ok = f != nullptr;
    if (ok) {
        ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        // ok is tested last so that the flush and the close run even after a failed write;
        // otherwise the handle would leak. Buffered data may fail only at this point, hence the
        // rename waits for both results.
        ok = std::fflush(f) == 0 && ok;
        ok = std::fclose(f) == 0 && ok;
    }
    ok = ok && rename_over(temp, path);
    if (!ok) remove_file(temp);
    return ok;
}

bool read_whole_file(const UnicodeString& path, std::string& bytes) {
    std::FILE* f = std::fopen(path.to_utf8().c_str(), "rb");
    if (f == nullptr) return false;
    // Cleared only after the open succeeded: a file that cannot be opened leaves bytes untouched,
    // a read error leaves the part read so far.
    bytes.clear();
    char chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.append(chunk, n);
    // fread returns 0 at the end and on an error alike; ferror tells them apart.
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

} // namespace detail
