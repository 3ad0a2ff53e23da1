// A folder that takes no new file, for the tests of saves and exports that must go elsewhere: while
// an Unwritable_Folder lives its modes leave out writing, and it is made immutable as well where
// the process may (its owner, root among them, writes anywhere otherwise).
#pragma once

#include <filesystem>
#include <string>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

class Unwritable_Folder {
public:
    explicit Unwritable_Folder(std::filesystem::path folder) : path(std::move(folder)) {
        std::filesystem::permissions(path,
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        set_immutable(true);
    }
    ~Unwritable_Folder() {
        set_immutable(false);
        std::error_code ec;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
    }
    Unwritable_Folder(const Unwritable_Folder&) = delete;
    Unwritable_Folder& operator=(const Unwritable_Folder&) = delete;

    // Whether a file can be made there after all.
    bool takes_files() const {
        const std::filesystem::path probe = path / "probe";
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) return false;
        ::close(fd);
        ::unlink(probe.c_str());
        return true;
    }
    std::string file(const char* name) const { return (path / name).string(); }

    const std::filesystem::path path;

private:
    void set_immutable(bool on) const {
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return;
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            (void)::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        ::close(fd);
    }
};
