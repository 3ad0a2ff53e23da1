// A downloaded program or package that is checked before anything of it runs: the
// file and its detached minisign signature (".minisig" after the path of the file's
// address, before its query) are
// fetched into a private folder of their own (mkdtemp, owner only), the file is
// opened once, and its bytes as read through that descriptor are checked against
// the key in force. The signature comes first: its trusted comment must name the
// file asked for, the product being updated and a version newer than the running
// one (and not older than one accepted before) before the file itself is fetched,
// no more than a limit of bytes, and hashed from the disk in pieces. Only https
// addresses are fetched (web_address.h). What runs is that descriptor (fexecve), so the bytes checked
// are the bytes run; a file whose check fails is deleted with its folder.
#pragma once

#include "platform/unicode_string.h"
#include "services/signature_check.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Checked_Download {
public:
    enum class Outcome {
        good,             // downloaded and signed with the key in force
        not_downloaded,   // the file or its folder could not be had
        stopped,          // the user stopped the download
        not_verified,     // no signature, or one that does not hold: the file is gone
        not_this_release, // signed, but as another file, product or an older version
        address_refused,  // not an https address: nothing was fetched
    };
    // Downloads url into path (silent: no window; max_bytes 0: no limit); true when whole.
    using Download = std::function<bool(const std::string& url, const UnicodeString& path, bool silent,
                                        std::int64_t max_bytes)>;

    struct Request {
        std::string url;
        // The name the file is saved under in its folder.
        UnicodeString file_name;
        // minisign's public-key text.
        std::string public_key;
        // What the signature must name; its file is the last part of url's path when empty.
        signature::Expected_Release expected;
        // The most bytes the file may have (0: no limit).
        std::int64_t max_bytes = 0;
    };
    // Fetches the signature of request.url, checks it and its claim, then fetches the
    // file into a new private folder and checks it. stopped tells whether the user
    // broke the file's download off.
    static Checked_Download fetch(const Request& request, const Download& download,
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
    // Why the file was refused, one line; empty when it was not.
    const std::string& refusal() const { return refusal_; }
    // What the good signature says the file is.
    const signature::Release_Claim& release() const { return release_; }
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
    // Opens the fetched file once and checks what is read through that descriptor.
    void check_fetched_file(const signature::Read_Signature& read);
    void discard();

    Outcome outcome_ = Outcome::not_downloaded;
    UnicodeString folder_;
    UnicodeString path_;
    std::string refusal_;
    signature::Release_Claim release_;
    int fd_ = -1;
    bool program_ = false;
    bool kept_ = false;
};

// The product a program update's signature names.
inline constexpr char program_product_id[] = "tessaline";

// The longest signature file fetched.
inline constexpr std::int64_t max_signature_bytes = 4096;
// The most bytes of a downloaded update when the setting gives no other limit.
inline constexpr std::int64_t default_max_update_bytes = std::int64_t(512) << 20;

// The newest version of product in the text of the setting update_seen_versions
// ("product=version;..."), empty when none; and the text with product's version
// set to version when that is newer than the one it holds.
std::string seen_version(const std::string& seen_versions, const std::string& product);
std::string with_seen_version(const std::string& seen_versions, const std::string& product,
                              const std::string& version);

// The last part of an address's path, before its query or fragment ("setup.exe").
std::string file_name_of_address(const std::string& url);
