// What the single-instance channel needs of the system: a private folder for its
// socket, the local (Unix domain) stream socket itself, the user id of the peer on
// it, and a lock file that tells others the program runs.
#pragma once

#include "platform/unicode_string.h"

#include <cstddef>
#include <memory>
#include <string_view>

// The real user id of this process.
unsigned current_user_id();

// The user id of the process at the other end of a connected local (Unix domain)
// socket, or false when the system does not say.
bool local_socket_peer_user(long long socket_descriptor, unsigned& user_id);

// A folder only this user can enter: parent/name created with mode 0700 when
// missing. An existing one must be a real folder (no symbolic link) owned by this
// user with no access for group or others, else the empty text is returned.
UnicodeString private_folder(const UnicodeString& parent, const UnicodeString& name);

// The user's runtime folder: $XDG_RUNTIME_DIR when it is an absolute path to a
// folder of this user that nobody else may enter, else a private folder in the
// temporary folder named after the user id. Empty when neither can be had.
UnicodeString user_runtime_folder();

// One local stream socket, closed with the object. Every descriptor is
// close-on-exec, so a program started from the viewer holds none of them.
class Local_Socket {
public:
    Local_Socket() = default;
    ~Local_Socket();
    Local_Socket(Local_Socket&& other) noexcept;
    Local_Socket& operator=(Local_Socket&& other) noexcept;
    Local_Socket(const Local_Socket&) = delete;
    Local_Socket& operator=(const Local_Socket&) = delete;

    // A listening socket at path, not blocking, its file for the owner only. Not
    // open when it cannot be made (the name taken, a path too long for a socket
    // address, ...); name_taken then says whether something is at path already.
    static Local_Socket listen_at(const UnicodeString& path, bool& name_taken);
    // Connects to the socket at path, waiting at most timeout_ms; not open when
    // nobody listens there. The socket then blocks only in the calls below that
    // take a timeout.
    static Local_Socket connect_to(const UnicodeString& path, int timeout_ms);

    bool is_open() const { return fd_ >= 0; }
    // For a notifier or the peer's user id; -1 when not open.
    int descriptor() const { return fd_; }
    void close();

    // On a listening socket: the next waiting connection (not blocking); not open
    // when none waits.
    Local_Socket accept_next() const;
    // What has arrived, at most size bytes, without waiting: the count, 0 at the
    // end of the stream, -1 when nothing has come yet, -2 when the socket failed.
    long long read_some(char* buffer, std::size_t size) const;
    // Waits at most timeout_ms for bytes to read or the stream's end.
    bool wait_readable(int timeout_ms) const;
    // Sends all of bytes, waiting at most timeout_ms each time for room; false when
    // the socket failed, the peer is gone (never a SIGPIPE) or the time ran out.
    bool write_all(std::string_view bytes, int timeout_ms) const;

private:
    explicit Local_Socket(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// Removes the socket file at path; anything else there (a file, a folder, a link)
// is left alone. False when nothing was removed.
bool remove_local_socket_file(const UnicodeString& path);

// A lock file held while the object lives (an advisory lock on an open file).
class Instance_Lock {
public:
    // Creates or opens the file (owner read and write only) and takes the lock.
    explicit Instance_Lock(const UnicodeString& path);
    ~Instance_Lock();
    Instance_Lock(const Instance_Lock&) = delete;
    Instance_Lock& operator=(const Instance_Lock&) = delete;

    // True when this object took the lock; false when another process holds it
    // or the file cannot be opened.
    bool held() const { return fd_ >= 0 && held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};
