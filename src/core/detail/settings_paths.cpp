#include "core/detail/settings_paths.h"

#include "platform/folders.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace {

fs::path to_path(const UnicodeString& s) {
    return fs::path(s.to_utf8());
}

// A name that no other save uses at the same time; "x" makes fopen fail rather
// than reuse a file that exists already, so a clash only costs another try.
std::FILE* open_new_temporary(const fs::path& target, fs::path& temp) {
    std::random_device rd;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(rd()));
        temp = target;
        temp += suffix;
        if (std::FILE* f = std::fopen(temp.c_str(), "wbx")) return f;
    }
    return nullptr;
}

} // namespace

namespace detail {

UnicodeString user_settings_folder() {
    UnicodeString base = special_folder(folder_local_app_data);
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
    fs::path temp;
    std::FILE* f = open_new_temporary(target, temp);
    if (f == nullptr) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (ok) {
        fs::rename(temp, target, ec);
        ok = !ec;
    }
    if (!ok) fs::remove(temp, ec);
    return ok;
}

bool read_whole_file(const UnicodeString& path, std::string& bytes) {
    std::FILE* f = std::fopen(path.to_utf8().c_str(), "rb");
    if (f == nullptr) return false;
    bytes.clear();
    char chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.append(chunk, n);
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

} // namespace detail
