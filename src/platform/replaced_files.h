// Replacing a file whole: the new content goes into a temporary file beside the target (made
// with mkstemp, so no other process can take its name), is flushed to the disk and then renamed
// over the target, so that a failure at any point leaves the old file as it was.
#pragma once

#include "platform/unicode_string.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// A new empty file in the folder of target, named after it with a random suffix and ".tmp",
// with the target's mode (a new file's mode when there is no target); its path, or empty when
// none can be made. It is listed among the saves under way (a small file naming it in the
// user's data folder) until rename_over or remove_file takes it away, or forget_temp_file,
// so that the next start removes it when the process died first.
UnicodeString make_temp_file_beside(const UnicodeString& target);
// The temporary file leaves the list of saves under way; the file itself stays (a finished
// save whose rename failed, kept for the user).
void forget_temp_file(const UnicodeString& temp);
// Removes the temporary files that saves of processes no longer running left, as their lists
// name them, and only files of make_temp_file_beside's names ("<name>.XXXXXX.tmp", regular,
// the user's own); every other path listed is left alone. Answers how many were removed.
std::size_t remove_temp_files_of_ended_saves();
// The same with the list's folder and the test whether a process runs given (tests).
std::size_t remove_temp_files_of_ended_saves(const UnicodeString& list_folder,
                                             const std::function<bool(std::uint32_t pid)>& running);
// The folder of the list of saves under way; empty when there is no data folder.
UnicodeString saves_under_way_folder();
// Flushes the file's data to the disk (fsync); false when it cannot be opened or flushed.
bool sync_file(const UnicodeString& path);
// Renames from over to (atomically on one file system) and flushes the folder entry; false
// when the rename fails (both files are then as they were).
bool rename_over(const UnicodeString& from, const UnicodeString& to);
// A turn at replacing target that the program's other processes and threads wait for: an
// advisory lock (flock) on the file "<target>.lock" beside it, made when there is none, taken
// and held while the object lives; the destructor removes the file while it still holds it (an
// empty one still at the name: a file with bytes in it is someone's own, and stays). A
// lock whose file the holder before removed is let go and the file at the name now taken, so
// that two holders never each have a lock of their own. Waits for the holder before at most
// `wait` (anyone who may open the lock file can hold it, another user of a shared folder too):
// timed_out() then tells the caller to give up rather than replace the file beside a holder.
// held() is false where no turn can be had: no lock file can be made there (a folder the program
// may not write, a link or anything but a regular file at the lock's name), or the file system
// takes no locks; the caller then replaces the file as it would without one.
class Replace_Turn {
public:
    explicit Replace_Turn(const UnicodeString& target,
                          std::chrono::milliseconds wait = std::chrono::seconds(30));
    ~Replace_Turn();
    Replace_Turn(const Replace_Turn&) = delete;
    Replace_Turn& operator=(const Replace_Turn&) = delete;
    bool held() const { return fd_ >= 0; }
    bool timed_out() const { return timed_out_; }

private:
    std::string lock_path_;
    int fd_ = -1;
    bool timed_out_ = false;
};
// The file at target replaced by bytes: written into make_temp_file_beside's file and renamed over
// target when whole (a link at target is replaced, never written through; a failure leaves the old
// file). Not flushed to the disk first, for the small files of the program's own that use it.
bool replace_file_contents(const UnicodeString& target, std::string_view bytes);
// Whether path names a regular file (links followed) that can be opened for reading; it is
// opened without waiting (a FIFO or device there answers false at once), and seconds gets its
// modification time. Never blocks.
bool regular_file_readable(const UnicodeString& path, std::int64_t* seconds = nullptr);
// Deletes a plain file; false when it cannot be deleted (also when it does not exist).
bool remove_file(const UnicodeString& path);
// The file's modification time in seconds since the epoch; false when it cannot be read.
bool file_modification_time(const UnicodeString& path, std::int64_t& seconds);
// Sets the modification time (tests and tools touch files with it); false on failure.
bool set_file_modification_time(const UnicodeString& path, std::int64_t seconds);
// The identity of the running process, for names of per-process folders.
std::uint32_t current_process_id();
// Whether a process of that identity runs (one of another user's counts too).
bool process_is_running(std::uint32_t pid);
