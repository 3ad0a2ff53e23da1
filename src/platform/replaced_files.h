// Replacing a file whole: the new content goes into a temporary file beside the target (made
// with mkstemp, so no other process can take its name), is flushed to the disk and then renamed
// over the target, so that a failure at any point leaves the old file as it was.
#pragma once

#include "platform/unicode_string.h"

#include <cstdint>

// A new empty file in the folder of target, named after it with a random suffix and ".tmp",
// with the target's mode (a new file's mode when there is no target); its path, or empty when
// none can be made.
UnicodeString make_temp_file_beside(const UnicodeString& target);
// Flushes the file's data to the disk (fsync); false when it cannot be opened or flushed.
bool sync_file(const UnicodeString& path);
// Renames from over to (atomically on one file system) and flushes the folder entry; false
// when the rename fails (both files are then as they were).
bool rename_over(const UnicodeString& from, const UnicodeString& to);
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
