/*
 * Gives out version numbers that are compiled in through macros, or put there by set(). The
 * getters and short_text() go through load(), which fills the fields once and throws when the path
 * names something other than the running executable.
 */
#include "platform/version_info.h"

#include "platform/exception.h"

#include <filesystem>
#include <system_error>

#ifndef TESSALINE_VERSION_MAJOR
// One guard covers all three, so a build that defines the major number must define the minor and
// patch numbers too.
#define TESSALINE_VERSION_MAJOR 0
#define TESSALINE_VERSION_MINOR 0
#define TESSALINE_VERSION_PATCH 0
#endif
#ifndef TESSALINE_VERSION_BUILD
#define TESSALINE_VERSION_BUILD 0
#endif
#ifndef TESSALINE_VERSION_PRERELEASE
#define TESSALINE_VERSION_PRERELEASE 0
#endif

namespace {

bool is_running_program(const UnicodeString& path) {
    if (path.is_empty()) return true;
    std::error_code error;
    // Both paths are resolved through symbolic links, so a link to the program counts as the
    // program. A path that cannot be resolved gives false, and load() then throws.
    const auto self = std::filesystem::canonical("/proc/self/exe", error);
    if (error) return false;
    const auto other = std::filesystem::canonical(path.to_utf8(), error);
    return !error && other == self;
}

} // namespace

void VersionInfo::load() {
    if (loaded_) return;
    // Shared objects here hold no version resource; only the program's own
    // version, built in from the project's version, is known.
    if (!is_running_program(path_)) throw Exception("Brak informacji o wersji w programie !!!");
    major_ = TESSALINE_VERSION_MAJOR;
    minor_ = TESSALINE_VERSION_MINOR;
    release_ = TESSALINE_VERSION_PATCH;
    build_ = TESSALINE_VERSION_BUILD;
    prerelease_ = TESSALINE_VERSION_PRERELEASE != 0;
    // Set last, after the throw above, so a failed load leaves the object unloaded.
    loaded_ = true;
}

void VersionInfo::set(int major, int minor, int release, int build, bool prerelease) {
    major_ = major;
    minor_ = minor;
    release_ = release;
    build_ = build;
    prerelease_ = prerelease;
    // Makes later load() calls return at once, so these numbers stay and the path is no longer
    // checked.
    loaded_ = true;
}

int VersionInfo::major() {
    load();
    return major_;
}

int VersionInfo::minor() {
    load();
    return minor_;
}

int VersionInfo::release() {
    load();
    return release_;
}

int VersionInfo::build() {
    load();
    return build_;
}

bool VersionInfo::is_prerelease() {
    load();
    return prerelease_;
}

// Build number and prerelease mark are left out: 1, 4, 2 gives "v.1.4.2".
UnicodeString VersionInfo::short_text() {
    load();
    return UnicodeString(u"v.") + UnicodeString::from_int(major_) + UnicodeString(u".") +
           UnicodeString::from_int(minor_) + UnicodeString(u".") + UnicodeString::from_int(release_);
}

VersionInfo& program_version() {
    // Made on the first call and shared by all callers, so numbers given to set() here are what
    // later callers read.
    static VersionInfo version;
    return version;
}
