#include "platform/marker_files.h"

#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Field 22 of /proc/<pid>/stat, counted after the command name, which may hold
// blanks and parentheses: the fields start after its last ')'.
bool read_start_ticks(std::uint32_t pid, std::uint64_t& ticks) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat", std::ios::binary);
    if (!in) return false;
    std::string line;
    if (!std::getline(in, line) || line.size() > 4096) return false;
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    // After the name: state (3) up to start time (22).
    for (int number = 3; number <= 22; ++number)
        if (!(fields >> field)) return false;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), ticks);
    return error == std::errc() && end == field.data() + field.size();
}

} // namespace

Process_Stamp own_process_stamp() {
    Process_Stamp stamp;
    stamp.pid = static_cast<std::uint32_t>(::getpid());
    if (!read_start_ticks(stamp.pid, stamp.started)) stamp.started = 0;
    return stamp;
}

bool process_stamp_runs(const Process_Stamp& stamp) {
    if (stamp.pid == 0 || stamp.pid > static_cast<std::uint32_t>(INT32_MAX)) return false;
    if (::kill(static_cast<pid_t>(stamp.pid), 0) != 0 && errno != EPERM) return false;
    std::uint64_t started = 0;
    // Without /proc the id alone has to do.
    if (!read_start_ticks(stamp.pid, started)) return true;
    return started == stamp.started;
}

Held_Marker_File::Held_Marker_File(const UnicodeString& path, const std::string& text)
    : path_(path.to_utf8()) {
    // The temporary name is this process's own: no other process writes it.
    const std::string temp = path_ + "." + std::to_string(::getpid()) + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    // A file system without locks still gets the marker: its readers go by the
    // process named inside.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        ::unlink(temp.c_str());
        return;
    }
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (!written || ::rename(temp.c_str(), path_.c_str()) != 0) {
        ::unlink(temp.c_str());
        ::close(fd);
        return;
    }
    fd_ = fd;
}

Held_Marker_File::~Held_Marker_File() {
    if (fd_ < 0) return;
    // Removed while still locked: a reader that opened it before gets the lock only
    // once the file has no name left, and leaves it.
    ::unlink(path_.c_str());
    ::close(fd_);
}

Left_Marker_File::Left_Marker_File(const UnicodeString& path, std::size_t max_bytes) : path_(path.to_utf8()) {
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd_ < 0) return;
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink == 0) return;
    left_ = true;
    if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return;
    std::string text(max_bytes + 1, '\0');
    const ssize_t got = ::pread(fd_, text.data(), text.size(), 0);
    if (got <= 0 || static_cast<std::size_t>(got) > max_bytes) return;
    text.resize(static_cast<std::size_t>(got));
    text_ = std::move(text);
}

Left_Marker_File::~Left_Marker_File() {
    if (fd_ >= 0) ::close(fd_);
}

void Left_Marker_File::remove() {
    if (!left_) return;
    struct stat named {
    }, opened{};
    if (::lstat(path_.c_str(), &named) != 0 || ::fstat(fd_, &opened) != 0) return;
    if (named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) ::unlink(path_.c_str());
    left_ = false;
}
