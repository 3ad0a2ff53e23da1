// A downloaded program or package that is checked before anything of it runs: the
// file and its detached minisign signature (".minisig" after the path of the file's
// address, before its query) are
// fetched into a private folder of their own (mkdtemp, owner only), the file is
// opened once, and its bytes as read through that descriptor are checked against
// the key in force. What runs is that descriptor (fexecve), so the bytes checked
// are the bytes run; a file whose check fails is deleted with its folder.
#pragma once

#include "platform/unicode_string.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Checked_Download {
public:
    enum class Outcome {
        good,           // downloaded and signed with the key in force
        not_downloaded, // the file or its folder could not be had
        stopped,        // the user stopped the download
        not_verified,   // no signature, or one that does not hold: the file is gone
    };
    // Downloads url into path (silent: no window; max_bytes 0: no limit); true when whole.
    using Download = std::function<bool(const std::string& url, const UnicodeString& path, bool silent,
                                        std::int64_t max_bytes)>;

    // Fetches url as file_name into a new private folder, and its signature, and checks
    // the file with public_key (minisign's text). stopped tells whether the user broke
    // the file's download off.
    static Checked_Download fetch(const std::string& url, const UnicodeString& file_name,
                                  const std::string& public_key, const Download& download,
                                  const std::function<bool()>& stopped);

    Checked_Download(Checked_Download&& other) noexcept;
    Checked_Download& operator=(Checked_Download&&) = delete;
    Checked_Download(const Checked_Download&) = delete;
    // Closes the file and deletes the folder unless keep() was called.
    ~Checked_Download();

    Outcome outcome() const { return outcome_; }
    // Empty unless the download got as far as a folder.
    const UnicodeString& folder() const { return folder_; }
    const UnicodeString& path() const { return path_; }
    // Whether the checked file is a program this system runs as it is (an ELF file or
    // a script with "#!"); an archive or a package is for the user to open.
    bool is_program() const { return program_; }
    // Runs the checked file by its descriptor with arguments (arguments[0] is the name
    // it sees for itself), in a session of its own. With wait, waits and stores its exit
    // code (128 + the signal that ended it). False when it did not start.
    bool run(const std::vector<std::string>& arguments, bool wait, int* exit_code = nullptr);
    // The folder and the file stay for the user.
    void keep() { kept_ = true; }

private:
    Checked_Download() = default;
    void discard();

    Outcome outcome_ = Outcome::not_downloaded;
    UnicodeString folder_;
    UnicodeString path_;
    int fd_ = -1;
    bool program_ = false;
    bool kept_ = false;
};

// The longest signature file fetched.
inline constexpr std::int64_t max_signature_bytes = 4096;
