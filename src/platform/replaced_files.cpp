#include "platform/replaced_files.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string folder_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

UnicodeString make_temp_file_beside(const UnicodeString& target) {
    std::string pattern = target.to_utf8() + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return UnicodeString();
    // mkstemp makes the file owner-only; the file that replaces the target keeps the target's
    // mode, or that of a new file under the user's umask.
    struct stat st {};
    mode_t mode = 0;
    if (::stat(target.to_utf8().c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    ::close(fd);
    // mkstemp wants the X's last; the ".tmp" makes the temporary file's kind plain to a user
    // who finds it after a failure.
    const std::string named = pattern + ".tmp";
    if (::link(pattern.c_str(), named.c_str()) != 0) return UnicodeString::from_utf8(pattern);
    ::unlink(pattern.c_str());
    return UnicodeString::from_utf8(named);
}

bool sync_file(const UnicodeString& path) {
    const int fd = ::open(path.to_utf8().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool rename_over(const UnicodeString& from, const UnicodeString& to) {
    const std::string target = to.to_utf8();
    if (std::rename(from.to_utf8().c_str(), target.c_str()) != 0) return false;
    // The new name itself must reach the disk too, or a crash could bring back the old one.
    const int dir = ::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool regular_file_readable(const UnicodeString& path, std::int64_t* seconds) {
    const int fd = ::open(path.to_utf8().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (regular && seconds != nullptr) *seconds = static_cast<std::int64_t>(st.st_mtime);
    return regular;
}

bool remove_file(const UnicodeString& path) {
    return ::unlink(path.to_utf8().c_str()) == 0;
}

bool file_modification_time(const UnicodeString& path, std::int64_t& seconds) {
    struct stat st {};
    if (::stat(path.to_utf8().c_str(), &st) != 0) return false;
    seconds = static_cast<std::int64_t>(st.st_mtime);
    return true;
}

bool set_file_modification_time(const UnicodeString& path, std::int64_t seconds) {
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(seconds);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, path.to_utf8().c_str(), times, 0) == 0;
}

bool process_is_running(std::uint32_t pid) {
    if (pid == 0 || pid > static_cast<std::uint32_t>(INT32_MAX)) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::uint32_t current_process_id() {
    return static_cast<std::uint32_t>(::getpid());
}
