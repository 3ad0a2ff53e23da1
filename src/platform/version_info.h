// The version of the running program (or of another module) as four numbers.
// Here the program's own version is built in; other modules carry none.
#pragma once

#include "platform/unicode_string.h"

class VersionInfo {
public:
    // An empty path stands for the running program.
    explicit VersionInfo(UnicodeString path = UnicodeString()) : path_(std::move(path)) {}

    // Each loads the version first. Throw Exception when the module has no version.
    int major();
    int minor();
    int release();
    int build();
    bool is_prerelease();
    // "v.<major>.<minor>.<release>".
    UnicodeString short_text();

    // Does nothing once loaded; a failed load is tried again by the next call.
    // Throws Exception "Brak informacji o wersji w programie !!!" for a module
    // without version information.
    void load();
    // Sets the numbers directly (the program's own at start-up, and tests).
    void set(int major, int minor, int release, int build, bool prerelease);

private:
    UnicodeString path_;
    int major_ = 0;
    int minor_ = 0;
    int release_ = 0;
    int build_ = 0;
    bool prerelease_ = false;
    bool loaded_ = false;
};

// The running program's version; read by the GUI thread and the update checks.
VersionInfo& program_version();
