#include "platform/local_channel.h"

#include "platform/folders.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

unsigned current_user_id() {
    return static_cast<unsigned>(::getuid());
}

bool local_socket_peer_user(long long socket_descriptor, unsigned& user_id) {
    if (socket_descriptor < 0) return false;
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(static_cast<int>(socket_descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) !=
            0 ||
        length != sizeof credentials)
        return false;
    user_id = static_cast<unsigned>(credentials.uid);
    return true;
}

namespace {

// A folder that exists as a folder (not a link), belongs to this user and lets
// nobody else in.
bool is_private_folder(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

} // namespace

UnicodeString private_folder(const UnicodeString& parent, const UnicodeString& name) {
    if (parent.is_empty() || name.is_empty() || name.pos(u'/') > 0) return {};
    std::string path = parent.to_utf8();
    if (!path.ends_with('/')) path += '/';
    path += name.to_utf8();
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return {};
    if (!is_private_folder(path)) return {};
    return UnicodeString::from_utf8(path);
}

UnicodeString user_runtime_folder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && is_private_folder(runtime))
        return UnicodeString::from_utf8(runtime);
    const UnicodeString temp = temp_folder();
    return private_folder(temp, UnicodeString::from_utf8("tessaline-" + std::to_string(::getuid())));
}

Instance_Lock::Instance_Lock(const UnicodeString& path) {
    fd_ = ::open(path.to_utf8().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0) held_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
}

Instance_Lock::~Instance_Lock() {
    if (fd_ >= 0) ::close(fd_); // closing releases the lock
}
