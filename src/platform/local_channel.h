// What the single-instance channel needs of the system: a private folder for its
// socket, the user id of the peer on a local socket, and a lock file that tells
// others the program runs.
#pragma once

#include "platform/unicode_string.h"

#include <memory>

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
