/*
 * Finds files whose modification time differs from what a File_Watch_State holds and asks whether
 * to reload them. The caller keeps the state between checks, and the single-path test and the list
 * test each use their own fields of it. take_baseline and the checks choose between the two tests
 * by watches_list, so the baseline fills the fields the next check reads. Without a baseline, the
 * first time seen is recorded and no question is asked.
 */
#include "project/file_watch.h"

#include "project/project_container.h"
#include "project/project_files.h"

#include <algorithm>

namespace {

constexpr int answer_yes = 13;
constexpr int answer_no = 32;

} // namespace

void note_seen_time(File_Watch_State& state, const UnicodeString& path, int64_t time) {
    state.last_path = path;
    state.last_time = time;
}

Refresh_file_date::Refresh_file_date(File_Time_Reader time_of) : time_of_(std::move(time_of)) {}

// A file counts once for itself and once per revision: one file with two revisions gives 3, enough
// for the list test unless it is a container.
std::size_t Refresh_file_date::node_count() const {
    std::size_t n = 0;
    for (const Watched_File& f : files_)
        n += 1 + f.revisions.size();
    return n;
}

bool Refresh_file_date::watches_list() const {
    return node_count() > 1 && !files_.empty() &&
           upper_extension(files_.front().path) != UnicodeString(u".TSF");
}

std::vector<int64_t> Refresh_file_date::times() {
    std::vector<int64_t> out;
    for (const Watched_File& f : files_) {
        out.push_back(time_of_(f.path));
        for (const UnicodeString& r : f.revisions)
            out.push_back(time_of_(r));
    }
    return out;
}

void Refresh_file_date::take_baseline(File_Watch_State& state) {
    if (watches_list()) {
        state.node_count = node_count();
        state.known_times = times();
        state.needs_initialising = false;
        return;
    }
    // Each call overwrites the one before, so the last path noted is the one the next check
    // compares with.
    for (const Watched_File& f : files_) {
        note_seen_time(state, f.path, time_of_(f.path));
        for (const UnicodeString& r : f.revisions)
            note_seen_time(state, r, time_of_(r));
    }
    state.armed = !files_.empty();
}

bool Refresh_file_date::check_single_path(File_Watch_State& state, const Reload_Question& ask) {
    std::vector<UnicodeString> paths;
    for (const Watched_File& f : files_) {
        paths.push_back(f.path);
        paths.insert(paths.end(), f.revisions.begin(), f.revisions.end());
    }
    for (const UnicodeString& path : paths) {
        if (!state.last_path.is_empty() && state.last_path != path) {
            // Another file: its time now is where its changes count from. (Keeping the other
            // file's time instead would swallow the first change of a file that happened to have
            // the same time.)
            state.last_path = path;
            state.last_time = time_of_(path);
            state.armed = true;
            continue;
        }
        state.last_path = path;
        const int64_t time = time_of_(path);
        // Any difference counts, an older time too. When several entries share one path, the first
        // stores the new time and the others then compare equal, so one change asks once.
        if (time == state.last_time) continue;
        state.last_time = time;
        if (!state.armed) {
            state.armed = true;
            continue;
        }
        // A later answer than Yes keeps the new time, so the same change is not asked again.
        if (ask && ask(display_name_of_path(path)) == answer_yes) return true;
    }
    return false;
}

bool Refresh_file_date::check_file_list(File_Watch_State& state, const Reload_Question& ask) {
    const std::size_t count = node_count();
    // A changed number of nodes means other files are loaded, so their times are recorded afresh
    // without a question.
    if (state.needs_initialising || count != state.node_count) {
        state.node_count = count;
        state.known_times = times();
        state.needs_initialising = false;
        return false;
    }
    for (const Watched_File& f : files_) {
        std::vector<std::pair<const UnicodeString*, const UnicodeString*>> nodes{{&f.path, &f.display_name}};
        for (const UnicodeString& r : f.revisions)
            nodes.emplace_back(&r, nullptr);
        for (const auto& [path, name] : nodes) {
            const int64_t time = time_of_(*path);
            if (std::find(state.known_times.begin(), state.known_times.end(), time) !=
                state.known_times.end())
                continue;
            // Without a callback the answer is 0, which leaves the time unknown, so the next check
            // finds the same change again.
            const int answer = ask ? ask(name != nullptr ? *name : display_name_of_path(*path)) : 0;
            if (answer == answer_yes) {
                // The check after a reload records all times anew.
                state.needs_initialising = true;
                state.known_times.clear();
                return true;
            }
            // With 100 and 200 known, a file now at 250 is asked about; No makes the list 100,
            // 200, 250, and the next check passes over it.
            if (answer == answer_no) state.known_times.push_back(time);
            // One check asks at most one question; further changed files wait for a later check.
            return false;
        }
    }
    return false;
}
