// The watch on the modification times of a model's loaded files: one path (a single file, or a
// project container whose visible files all point at it) or a list of files (several loaded IFC
// files). Each check is given the paths of the files as they are loaded and asks, through a
// callback, whether a changed file is to be read again.
#pragma once

#include "platform/unicode_string.h"

#include <cstdint>
#include <functional>
#include <vector>

// One loaded file as the watch sees it: its path and display name, and its revisions' paths.
struct Watched_File {
    UnicodeString path;
    UnicodeString display_name;
    std::vector<UnicodeString> revisions;
};

// What the watch keeps from one check to the next, for the whole run of the program.
struct File_Watch_State {
    // Single path.
    UnicodeString last_path;
    int64_t last_time = 0;
    bool armed = false;
    // List of files.
    bool needs_initialising = true;
    std::size_t node_count = 0;
    std::vector<int64_t> known_times;
};

// Asked once a changed file was found (question 27, with the file's name): 13 reloads, 32 keeps
// the file's new time as known, any other answer neither.
using Reload_Question = std::function<int(const UnicodeString& name)>;
// The modification time of a path (seconds); 0 when it cannot be read.
using File_Time_Reader = std::function<int64_t(const UnicodeString& path)>;

// The container save writes its own time as seen, so that a saved container asks nothing.
void note_seen_time(File_Watch_State& state, const UnicodeString& path, int64_t time);

class Refresh_file_date {
public:
    explicit Refresh_file_date(File_Time_Reader time_of);
    void copy_files(const std::vector<Watched_File>& files) { files_ = files; }
    const std::vector<Watched_File>& files() const { return files_; }
    std::size_t node_count() const;
    // Whether the list test applies: more than one node and no container (".TSF") first.
    bool watches_list() const;
    // True when a reload was asked for.
    bool check_single_path(File_Watch_State& state, const Reload_Question& ask);
    bool check_file_list(File_Watch_State& state, const Reload_Question& ask);
    // The files' times as they are now become the ones changes count from (called when the
    // files are opened, so that a change soon after the open is not taken for the first sight).
    void take_baseline(File_Watch_State& state);
    bool check(File_Watch_State& state, const Reload_Question& ask) {
        return watches_list() ? check_file_list(state, ask) : check_single_path(state, ask);
    }

private:
    std::vector<int64_t> times();
    File_Time_Reader time_of_;
    std::vector<Watched_File> files_;
};
