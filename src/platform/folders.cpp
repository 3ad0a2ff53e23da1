/*
 * Finds the per-user folders, joins path texts and creates the files and folders behind them with
 * POSIX and std::filesystem calls. Paths travel as UnicodeString and become UTF-8 just before a
 * system call. Nothing is cached: the environment is read again on each lookup. The folder lookups
 * rest on xdg_folder, the joins on with_delimiter, and a changed extension goes through make_path.
 * Failure comes back as an empty text or false, except in join_and_create_folder, which throws.
 */
#include "platform/folders.h"

#include "platform/exception.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int csidl_appdata = 26;
constexpr int csidl_local_appdata = 28;
constexpr int csidl_common_appdata = 35;

UnicodeString utf8(const std::string& s) {
    return UnicodeString::from_utf8(s);
}

// An XDG base folder: the variable when it holds an absolute path (the XDG
// base-directory rules ignore relative ones), else HOME + fallback.
UnicodeString xdg_folder(const char* variable, const char* fallback) {
    // A variable that is set but empty fails the '/' test too, so XDG_CACHE_HOME="" with
    // HOME=/home/u gives /home/u/.cache.
    if (const char* value = std::getenv(variable); value && value[0] == '/') return utf8(value);
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return utf8(std::string(home) + "/" + fallback);
    return UnicodeString();
}

bool ends_with_delimiter(const UnicodeString& s) {
    return !s.is_empty() && s.at(s.length() - 1) == path_delimiter;
}

// An empty text becomes "/", the root, so callers whose folder may be empty must test for that
// first.
UnicodeString with_delimiter(UnicodeString s) {
    if (!ends_with_delimiter(s)) s += path_delimiter;
    return s;
}

bool create_folders(const UnicodeString& folder) {
    std::error_code error;
    // The result is ignored because create_directories answers false for a folder that already
    // existed; the is_directory test below counts that case as success.
    fs::create_directories(fs::path(folder.to_utf8()), error);
    return !error && fs::is_directory(fs::path(folder.to_utf8()), error);
}

// Straight from the system's random source: temporary names must not be guessable
// from names seen before.
std::string random_hex(int digits) {
    std::random_device random;
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string s;
    for (int i = 0; i < digits; ++i)
        s += hex[random() & 15];
    return s;
}

// The position of the name's extension dot in path, or npos: a dot in the last
// part that is not its first character.
std::size_t extension_dot(const std::u16string& path) {
    const std::size_t slash = path.rfind(path_delimiter);
    const std::size_t start = slash == std::u16string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind(u'.');
    // In "/a.b/c" the dot (2) lies before the last part (5), and in "/a/.profile" it is that
    // part's first character (3), so neither has an extension. "x.tar.gz" has only ".gz".
    if (dot == std::u16string::npos || dot <= start) return std::u16string::npos;
    return dot;
}

} // namespace

UnicodeString shell_folder(int id) {
    switch (id) {
    case csidl_appdata:
        return special_folder(folder_roaming_app_data);
    case csidl_local_appdata:
        return special_folder(folder_local_app_data);
    case csidl_common_appdata:
        return special_folder(folder_common_app_data);
    default:
        return UnicodeString();
    }
}

UnicodeString special_folder(int kind) {
    if (kind == folder_roaming_app_data || kind == folder_common_app_data)
        return xdg_folder("XDG_DATA_HOME", ".local/share");
    return xdg_folder("XDG_CONFIG_HOME", ".config");
}

UnicodeString app_data_folder(int kind, std::initializer_list<UnicodeString> names) {
    UnicodeString folder = special_folder(kind);
    // Without a base the names would form a relative path, and the folders would be created under
    // the current directory.
    if (folder.is_empty()) return folder;
    for (const UnicodeString& name : names)
        folder = join_folder(folder, name);
    if (!create_folders(folder)) return UnicodeString();
    return folder;
}

UnicodeString temp_folder() {
    if (const char* value = std::getenv("TMPDIR"); value && value[0] == '/')
        return with_delimiter(utf8(value));
    return UnicodeString(u"/tmp/");
}

UnicodeString join_folder(const UnicodeString& folder, const UnicodeString& name) {
    UnicodeString result = folder.is_empty() ? UnicodeString() : with_delimiter(folder);
    UnicodeString part = name;
    // Leading delimiters go, so "/a" and "//b" give "/a/b/". sub_string counts from 1, unlike at,
    // so position 2 drops just the first unit.
    while (!part.is_empty() && part.at(0) == path_delimiter)
        part = part.sub_string(2, part.length());
    result += part;
    return with_delimiter(result);
}

UnicodeString join_file_name(const UnicodeString& folder, const UnicodeString& name,
                             const UnicodeString& extension) {
    UnicodeString result = folder.is_empty() ? UnicodeString() : with_delimiter(folder);
    result += name;
    // A null name makes make_path keep the name: "/a", "x.txt" and ".bak" give "/a/x.bak". With an
    // empty extension the name stays as it is, dots included.
    if (!extension.is_empty()) return make_path(result, nullptr, extension.c_str());
    return result;
}

UnicodeString join_and_create_folder(const UnicodeString& folder, const UnicodeString& name) {
    const UnicodeString result = join_folder(folder, name);
    if (!create_folders(result)) throw EFileError(UnicodeString(u"Cannot create the folder ") + result);
    return result;
}

// For "/a/x.txt" the name starts at 3 and ends at the dot, 4. With a null name and extension "bak"
// the result is "/a/x.bak", the missing dot being added; with name "y" and a null extension it is
// "/a/y.txt".
UnicodeString make_path(const UnicodeString& path, const char16_t* name, const char16_t* extension) {
    const std::u16string& s = path.str();
    const std::size_t slash = s.rfind(path_delimiter);
    const std::size_t name_start = slash == std::u16string::npos ? 0 : slash + 1;
    const std::size_t dot = extension_dot(s);
    const std::size_t name_end = dot == std::u16string::npos ? s.size() : dot;
    std::u16string result = s.substr(0, name_start);
    result += name ? std::u16string(name) : s.substr(name_start, name_end - name_start);
    if (extension) {
        const std::u16string ext(extension);
        if (!ext.empty() && ext[0] != u'.') result += u'.';
        result += ext;
    } else if (dot != std::u16string::npos) {
        result += s.substr(dot);
    }
    return UnicodeString(result);
}

UnicodeString unique_temp_file_name(const UnicodeString& folder, const UnicodeString& extension,
                                    const UnicodeString& prefix) {
    const UnicodeString stem = prefix.is_empty() ? UnicodeString(u"temp") : prefix;
    // O_EXCL makes the name ours: a file that already exists (or a link planted
    // under the name) only costs another try.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The extension is appended to the name here, and join_file_name gets an empty one.
        // Otherwise a dot in the prefix would count as the start of the old extension: "v1.2" +
        // "0A1B2C3D" with ".tmp" would shrink to "v1.tmp" and lose the random digits.
        const UnicodeString path =
            join_file_name(folder, stem + UnicodeString::ascii(random_hex(8)) + extension, UnicodeString());
        const int fd =
            ::open(path.to_utf8().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // Only a taken name is worth another try; a missing folder or a lack of permission would
        // fail the same way each time.
        if (errno != EEXIST) return UnicodeString();
    }
    return UnicodeString();
}

UnicodeString uuid_file_name(const UnicodeString& folder, const UnicodeString& extension) {
    std::string hex = random_hex(32);
    hex[12] = '4';                 // version 4: random
    // The remainder is taken from the character code, not the digit's value: '7' is 55, 55 % 4 is
    // 3, which picks 'B'. Lower-casing comes afterwards so that it covers this letter as well.
    hex[16] = "89AB"[hex[16] % 4]; // the variant of RFC 4122
    for (char& c : hex)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Groups of 8, 4, 4, 4 and 12 digits; the two digits set above open the third and fourth
    // groups.
    const std::string uuid = hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
                             hex.substr(16, 4) + "-" + hex.substr(20);
    return join_file_name(folder, UnicodeString::ascii(uuid) + extension, UnicodeString());
}

bool make_temp_file(const UnicodeString& prefix, UnicodeString& path) {
    std::string pattern = (temp_folder() + prefix).to_utf8() + "XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return false;
    ::close(fd);
    // mkstemp has replaced the X's inside pattern, so the final name can be read only now. On
    // failure path is left untouched.
    path = utf8(pattern);
    return true;
}

UnicodeString temp_file_in_temp_folder() {
    UnicodeString path;
    return make_temp_file(UnicodeString(u"tmp"), path) ? path : UnicodeString();
}

UnicodeString make_temp_folder(const UnicodeString& prefix) {
    std::string pattern = (temp_folder() + prefix).to_utf8() + "XXXXXX";
    if (!::mkdtemp(pattern.data())) return UnicodeString();
    // The delimiter can be added only after the call, since mkdtemp needs the X's at the very end
    // of its template.
    return with_delimiter(utf8(pattern));
}

UnicodeString make_private_folder_in(const UnicodeString& parent, const UnicodeString& prefix) {
    // with_delimiter would turn an empty parent into "/", and the folder would be made in the
    // root.
    if (parent.is_empty()) return UnicodeString();
    std::string pattern = (with_delimiter(parent) + prefix).to_utf8() + "XXXXXX";
    if (!::mkdtemp(pattern.data())) return UnicodeString();
    return with_delimiter(utf8(pattern));
}

UnicodeString user_cache_folder() {
    return xdg_folder("XDG_CACHE_HOME", ".cache");
}

bool write_private_file(const UnicodeString& path, const char* bytes, std::size_t count) {
    const std::string target = path.to_utf8();
    // ENOENT only means that nothing stood there. Any other error, such as path being a directory,
    // ends the call before something is written.
    if (::unlink(target.c_str()) != 0 && errno != ENOENT) return false;
    // If another process creates the name after the unlink, O_EXCL makes this open fail instead of
    // writing into that file.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::size_t written = 0;
    // write may take fewer bytes than asked, so the loop goes on from written. An interrupted call
    // is repeated, and any other failure leaves written short of count. With count 0 the loop is
    // skipped and an empty file is a success.
    while (written < count) {
        const ssize_t n = ::write(fd, bytes + written, count - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    // close can report a write error that came late, so its result counts towards success.
    const bool closed = ::close(fd) == 0;
    if (written == count && closed) return true;
    ::unlink(target.c_str());
    return false;
}

bool remove_private_folder(const UnicodeString& folder) {
    if (folder.is_empty()) return true;
    const fs::path path(folder.to_utf8());
    std::error_code error;
    // A link in place of the folder goes, not what it leads to.
    if (fs::is_symlink(path, error)) return fs::remove(path, error);
    // fs::remove is not recursive: a subfolder with content stays, which in turn keeps folder
    // itself in place.
    for (const auto& entry : fs::directory_iterator(path, error))
        fs::remove(entry.path(), error);
    fs::remove(path, error);
    // Errors of the single removals are not looked at; this last check decides. A folder that was
    // missing from the start therefore gives true.
    return !fs::exists(fs::symlink_status(path, error));
}
