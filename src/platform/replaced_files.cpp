#include "platform/replaced_files.h"

#include "platform/folders.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

std::string folder_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool ends_with(const std::string& text, const char* end) {
    const std::size_t n = std::strlen(end);
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

// The list entry of a temporary file: its process and a hash of its path.
std::string list_entry_name(const std::string& temp, std::uint32_t pid) {
    std::uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : temp)
        hash = (hash ^ c) * 1099511628211ull;
    char name[64];
    std::snprintf(name, sizeof name, "%u-%016llx.save", static_cast<unsigned>(pid),
                  static_cast<unsigned long long>(hash));
    return name;
}

void list_temp_file(const std::string& temp) {
    const UnicodeString folder = saves_under_way_folder();
    if (folder.is_empty()) return;
    const std::string entry = folder.to_utf8() + "/" + list_entry_name(temp, current_process_id());
    const int fd = ::open(entry.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    (void)!::write(fd, temp.data(), temp.size());
    ::close(fd);
}

// A name make_temp_file_beside gives: "<name>.XXXXXX.tmp" with six letters or digits.
bool is_temp_file_name(const std::string& path) {
    const std::string name = path.substr(path.find_last_of('/') + 1);
    if (!ends_with(name, ".tmp") || name.size() < 12) return false;
    const std::size_t dot = name.size() - 11;
    if (name[dot] != '.') return false;
    for (std::size_t i = dot + 1; i < dot + 7; ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

} // namespace

UnicodeString saves_under_way_folder() {
    const UnicodeString base = special_folder(folder_roaming_app_data);
    if (base.is_empty()) return base;
    std::string folder = base.to_utf8();
    // Every missing level is made, the last ones for the user alone.
    for (std::size_t at = folder.find('/', 1); at != std::string::npos; at = folder.find('/', at + 1))
        ::mkdir(folder.substr(0, at).c_str(), 0700);
    for (const char* level : {"", "/Tessaline", "/saves-under-way"}) {
        folder += level;
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return UnicodeString();
    }
    return UnicodeString::from_utf8(folder);
}

void forget_temp_file(const UnicodeString& temp) {
    const UnicodeString folder = saves_under_way_folder();
    if (folder.is_empty()) return;
    ::unlink((folder.to_utf8() + "/" + list_entry_name(temp.to_utf8(), current_process_id())).c_str());
}

std::size_t remove_temp_files_of_ended_saves(const UnicodeString& list_folder,
                                             const std::function<bool(std::uint32_t pid)>& running) {
    if (list_folder.is_empty()) return 0;
    const std::string folder = list_folder.to_utf8();
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return 0;
    std::size_t removed = 0;
    while (const dirent* e = ::readdir(dir)) {
        const std::string entry = e->d_name;
        if (!ends_with(entry, ".save")) continue;
        char* end = nullptr;
        const unsigned long pid = std::strtoul(entry.c_str(), &end, 10);
        if (end == entry.c_str() || *end != '-' || pid > UINT32_MAX ||
            running(static_cast<std::uint32_t>(pid)))
            continue;
        const std::string entry_path = folder + "/" + entry;
        std::string temp;
        if (const int fd = ::open(entry_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
            fd >= 0) {
            char buffer[4096];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) temp.assign(buffer, static_cast<std::size_t>(n));
            ::close(fd);
        }
        struct stat st {};
        if (!temp.empty() && temp.front() == '/' && is_temp_file_name(temp) &&
            ::lstat(temp.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::unlink(temp.c_str()) == 0)
            ++removed;
        ::unlink(entry_path.c_str());
    }
    ::closedir(dir);
    return removed;
}

std::size_t remove_temp_files_of_ended_saves() {
    return remove_temp_files_of_ended_saves(saves_under_way_folder(), process_is_running);
}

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
    list_temp_file(named);
    return UnicodeString::from_utf8(named);
}

bool sync_file(const UnicodeString& path) {
    const int fd = ::open(path.to_utf8().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

Replace_Turn::Replace_Turn(const UnicodeString& target, std::chrono::milliseconds wait)
    : lock_path_(target.to_utf8() + ".lock") {
    const auto given_up = std::chrono::steady_clock::now() + wait;
    for (;;) {
        // Read-only is enough for flock, so that another user's lock file in a shared folder is
        // still taken; no link is followed (one at the name would make a file elsewhere).
        const int fd =
            ::open(lock_path_.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
        if (fd < 0) return;
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            return;
        }
        // Asked again every few milliseconds up to the wait's end: a lock another holds is
        // EWOULDBLOCK, anything else but an interruption a file system that takes no locks.
        int locked;
        while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && (errno == EINTR || errno == EWOULDBLOCK)) {
            if (errno == EINTR) continue;
            if (std::chrono::steady_clock::now() >= given_up) {
                ::close(fd);
                timed_out_ = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        struct stat named {};
        if (locked == 0 && ::fstat(fd, &opened) == 0 && ::lstat(lock_path_.c_str(), &named) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
            fd_ = fd;
            return;
        }
        ::close(fd);
        // A file system that takes no locks: no turn.
        if (locked != 0) return;
    }
}

Replace_Turn::~Replace_Turn() {
    if (fd_ < 0) return;
    // Removed while still held: a process waiting on it finds its name gone once it has the lock,
    // and takes the next file. Where it cannot be removed (another user's file in a sticky
    // folder) it stays, and every turn takes that one. A file with bytes in it is none of the
    // turns' (they make it empty and never write it): a file of the user's that happens to have
    // the lock's name is taken as the lock, and kept. Nor is a file put at the name meanwhile
    // (an archive of that name renamed there, say) removed in the lock's place.
    struct stat held {};
    struct stat named {};
    if (::fstat(fd_, &held) == 0 && held.st_size == 0 && ::lstat(lock_path_.c_str(), &named) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino)
        ::unlink(lock_path_.c_str());
    ::close(fd_);
}

bool rename_over(const UnicodeString& from, const UnicodeString& to) {
    const std::string target = to.to_utf8();
    if (std::rename(from.to_utf8().c_str(), target.c_str()) != 0) return false;
    if (ends_with(from.to_utf8(), ".tmp")) forget_temp_file(from);
    // The new name itself must reach the disk too, or a crash could bring back the old one.
    const int dir = ::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool replace_file_contents(const UnicodeString& target, std::string_view bytes) {
    const UnicodeString temp = make_temp_file_beside(target);
    if (temp.is_empty()) return false;
    bool written = false;
    if (std::FILE* out = std::fopen(temp.to_utf8().c_str(), "wb")) {
        written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        written = std::fclose(out) == 0 && written;
    }
    if (!written || !rename_over(temp, target)) {
        remove_file(temp);
        return false;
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
    const std::string file = path.to_utf8();
    const bool removed = ::unlink(file.c_str()) == 0;
    if ((removed || errno == ENOENT) && ends_with(file, ".tmp")) forget_temp_file(path);
    return removed;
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
