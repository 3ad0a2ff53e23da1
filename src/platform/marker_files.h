// Marker files that say a piece of work runs in a process of the program: each process
// writes its own and holds an advisory lock on it while it lies there, so that another
// copy of the program tells a marker a crash left behind from one whose work still runs.
#pragma once

#include "platform/unicode_string.h"

#include <cstddef>
#include <cstdint>
#include <string>

// A process by its id and the time it started (clock ticks since the boot), which
// together name it even after the id went to another process.
struct Process_Stamp {
    std::uint32_t pid = 0;
    std::uint64_t started = 0;
    bool operator==(const Process_Stamp&) const = default;
};
Process_Stamp own_process_stamp();
// Whether the process of that id runs and started at that time; false for a zero id.
bool process_stamp_runs(const Process_Stamp& stamp);

// A marker written while the object lives: the text goes into a temporary name, is
// locked and then renamed to path, so that path never names an unlocked marker of a
// running process. The destructor removes it and then lets the lock go.
class Held_Marker_File {
public:
    Held_Marker_File(const UnicodeString& path, const std::string& text);
    ~Held_Marker_File();
    Held_Marker_File(const Held_Marker_File&) = delete;
    Held_Marker_File& operator=(const Held_Marker_File&) = delete;
    // False when it could not be written (the work then runs without a marker).
    bool written() const { return fd_ >= 0; }

private:
    std::string path_;
    int fd_ = -1;
};

// A marker found at path that no running process holds: its lock is taken (held until
// the object goes), and its text read when it is at most max_bytes long. Nothing is
// found while another process holds the lock, nor when the marker went meanwhile.
class Left_Marker_File {
public:
    Left_Marker_File(const UnicodeString& path, std::size_t max_bytes);
    ~Left_Marker_File();
    Left_Marker_File(const Left_Marker_File&) = delete;
    Left_Marker_File& operator=(const Left_Marker_File&) = delete;
    // Whether a marker lies there that no process holds.
    bool left() const { return left_; }
    // Its text; empty when it is longer than max_bytes or cannot be read.
    const std::string& text() const { return text_; }
    // Removes the marker when path still names the file that was read.
    void remove();

private:
    std::string path_;
    int fd_ = -1;
    bool left_ = false;
    std::string text_;
};
