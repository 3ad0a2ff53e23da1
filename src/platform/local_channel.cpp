/*
 * Gives one user's processes a private meeting place on Linux: folders closed to other users, a
 * stream socket in the file system, and a lock file. Paths come in as UnicodeString and are turned
 * into UTF-8 bytes before they reach the system. Sockets are made non-blocking, so waiting happens
 * in poll, bounded by a deadline taken from the steady clock. Failures come back as false, an
 * empty text, a negative count or an object that is not open, and no error code is kept. A
 * Local_Socket owns its descriptor, with -1 standing for none.
 */
#include "platform/local_channel.h"

#include "platform/folders.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

unsigned current_user_id() {
    return static_cast<unsigned>(::getuid());
}

bool local_socket_peer_user(long long socket_descriptor, unsigned& user_id) {
    if (socket_descriptor < 0) return false;
    ucred credentials{};
    // Goes in as the room offered and comes back as the size written. A shorter answer is refused,
    // since the zeroed rest could read as user 0.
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
    // lstat looks at the link itself where stat would follow it, so a link to a good folder fails
    // S_ISDIR.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    // The mask 077 picks the group and other bits: mode 0750 leaves 050 and is refused, 0700
    // leaves 0 and passes.
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

} // namespace

UnicodeString private_folder(const UnicodeString& parent, const UnicodeString& name) {
    if (parent.is_empty() || name.is_empty() || name.pos(u'/') > 0) return {};
    std::string path = parent.to_utf8();
    if (!path.ends_with('/')) path += '/';
    path += name.to_utf8();
    // A folder left by an earlier run is no failure here. Its mode and owner are not touched by
    // mkdir, which is why the check below runs for old and new folders alike.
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

namespace {

// The socket address of path; false when path does not fit in one (its end would be cut,
// naming another file).
bool socket_address(const UnicodeString& path, sockaddr_un& address) {
    const std::string bytes = path.to_utf8();
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    // A length equal to the array's size is refused too: the last byte stays zero from the
    // clearing above, and listen_at hands sun_path to chmod and unlink as a terminated string.
    if (bytes.empty() || bytes.size() >= sizeof address.sun_path || bytes.find('\0') != std::string::npos)
        return false;
    std::memcpy(address.sun_path, bytes.data(), bytes.size());
    return true;
}

int new_stream_socket() {
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

// Waits for events on fd at most timeout_ms in all, across interrupted waits.
bool wait_for(int fd, short events, int timeout_ms) {
    // The end is fixed once, so interruptions do not extend the wait: a 100 ms wait interrupted
    // after 30 ms polls again for about 70.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd p{fd, events, 0};
        // Clamped at 0 because a negative timeout makes poll wait without limit.
        const int n = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
        // A hang-up or error also counts as ready, so the caller's next recv or send finds out
        // what happened.
        if (n > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
        if (n == 0 || errno != EINTR) return false;
    }
}

} // namespace

Local_Socket::~Local_Socket() {
    close();
}

// The source is left at -1, so its destructor does not close the descriptor handed over.
Local_Socket::Local_Socket(Local_Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Local_Socket& Local_Socket::operator=(Local_Socket&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void Local_Socket::close() {
    if (fd_ >= 0) ::close(fd_);
    // Makes a second close harmless: the system may have given the same number to another open
    // file by then.
    fd_ = -1;
}

Local_Socket Local_Socket::listen_at(const UnicodeString& path, bool& name_taken) {
    name_taken = false;
    sockaddr_un address{};
    if (!socket_address(path, address)) return {};
    Local_Socket s(new_stream_socket());
    if (!s.is_open()) return {};
    if (::bind(s.fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // bind also reports this for a socket file whose listener is gone. errno is read before s
        // closes its descriptor on return, which could change it.
        name_taken = errno == EADDRINUSE;
        return {};
    }
    // Nobody can connect before listen: the mode is right before the first peer.
    if (::chmod(address.sun_path, 0600) != 0 || ::listen(s.fd_, SOMAXCONN) != 0) {
        ::unlink(address.sun_path);
        return {};
    }
    return s;
}

Local_Socket Local_Socket::connect_to(const UnicodeString& path, int timeout_ms) {
    sockaddr_un address{};
    if (!socket_address(path, address)) return {};
    Local_Socket s(new_stream_socket());
    if (!s.is_open()) return {};
    // Limits the retries only: a timeout of 0 still makes one attempt.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (::connect(s.fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno == EINTR) continue;
        // A full backlog (a local socket does not connect in the background): the listener is
        // busy, so ask again a little later until the time is up.
        if (errno != EAGAIN || std::chrono::steady_clock::now() >= end) return {};
        ::poll(nullptr, 0, 5);
    }
    return s;
}

Local_Socket Local_Socket::accept_next() const {
    if (fd_ < 0) return {};
    while (true) {
        // The flags are given again because on Linux an accepted socket does not inherit them from
        // the listening one.
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) return Local_Socket(fd);
        // A peer that gave up before it was taken: try the next one.
        if (errno != EINTR && errno != ECONNABORTED) return {};
    }
}

long long Local_Socket::read_some(char* buffer, std::size_t size) const {
    if (fd_ < 0) return -2;
    while (true) {
        const ssize_t n = ::recv(fd_, buffer, size, 0);
        if (n >= 0) return n;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return -1;
        if (errno != EINTR) return -2;
    }
}

bool Local_Socket::wait_readable(int timeout_ms) const {
    return fd_ >= 0 && wait_for(fd_, POLLIN, timeout_ms);
}

bool Local_Socket::write_all(std::string_view bytes, int timeout_ms) const {
    if (fd_ < 0) return false;
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            // send may take only part: if 4,000 of 10,000 bytes go, the next round starts at byte
            // 4,000.
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Each wait gets the full timeout_ms afresh, so a slow but steady reader can keep the call
        // going longer than that in all. After false, part of the bytes may already have been
        // sent.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_for(fd_, POLLOUT, timeout_ms))
            continue;
        return false;
    }
    return true;
}

bool remove_local_socket_file(const UnicodeString& path) {
    const std::string bytes = path.to_utf8();
    struct stat st {};
    if (bytes.empty() || ::lstat(bytes.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
    return ::unlink(bytes.c_str()) == 0;
}

Instance_Lock::Instance_Lock(const UnicodeString& path) {
    fd_ = ::open(path.to_utf8().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // Does not wait for a holder. The lock belongs to this opening of the file, so a second
    // Instance_Lock on the same path is refused even within one process.
    if (fd_ >= 0) held_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
}

Instance_Lock::~Instance_Lock() {
    if (fd_ >= 0) ::close(fd_); // closing releases the lock
}
