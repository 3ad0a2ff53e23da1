// Checks a downloaded file against its detached signature before anything of it
// runs: minisign's format (an Ed25519 signature over the file's BLAKE2b-512, and a
// second one over that signature and its trusted comment), checked with OpenSSL.
// The public key that signatures are checked with is pinned in the program and
// may be replaced by a setting.
#pragma once

#include "platform/unicode_string.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace signature {

// The program's own key, minisign's public-key text (its second line: Base64 of
// "Ed", the 8-byte key id and the 32-byte key).
extern const char* const pinned_public_key;

enum class Check_Result {
    good,
    bad_key,         // the key text is not a minisign Ed25519 public key
    bad_signature,   // the signature file cannot be read as one
    wrong_key,       // signed with another key (key ids differ)
    not_matching,    // the file or the trusted comment is not what was signed
    unreadable_file, // the file cannot be read
};

const char* result_text(Check_Result result);

// Checks the bytes of a file against a signature file's text with a public key
// (minisign's second line, or the whole ".pub" file).
Check_Result check_bytes(const std::string& bytes, const std::string& signature_text,
                         const std::string& public_key);
Check_Result check_file(const UnicodeString& path, const UnicodeString& signature_path,
                        const std::string& public_key);

// A signature file read and its trusted comment checked with the key: what is left
// to check is the file itself, whose hash the first signature covers. Made by
// read_signature, so the trusted comment can be relied on before the file is fetched.
struct Read_Signature {
    unsigned char key[32]{};
    unsigned char file_signature[64]{};
    std::string trusted_comment;
};
// bad_key, bad_signature, wrong_key or not_matching (the trusted comment), else good.
Check_Result read_signature(const std::string& signature_text, const std::string& public_key,
                            Read_Signature& out);
// Reads a file in pieces through read_piece (the bytes put into buffer, 0 at the end,
// negative on a failure), hashes them as they come and checks them against the
// signature read before. first_bytes, when given, receives the file's first bytes
// (up to 4). unreadable_file, not_matching or good.
using Read_Piece = std::function<std::ptrdiff_t(unsigned char* buffer, std::size_t size)>;
Check_Result check_pieces(const Read_Piece& read_piece, const Read_Signature& signature,
                          std::string* first_bytes = nullptr);

// What a trusted comment says the signed file is, in fields "key:value" parted by
// spaces or tabs: "file:<name> version:<x.y.z> product:<id>" (minisign's own
// "timestamp:" may stand beside them). False when any of the three is missing or a
// field is there twice.
struct Release_Claim {
    std::string file;
    std::string version;
    std::string product;
};
bool read_release_claim(const std::string& trusted_comment, Release_Claim& out);

// What the program asked for: the file's name, the product being updated, the
// version running now and the newest version accepted before (empty: none).
struct Expected_Release {
    std::string file;
    std::string product;
    std::string running_version;
    std::string newest_seen;
    // A pre-release runs: the release of the same numbers is newer.
    bool running_prerelease = false;
};
enum class Claim_Result {
    good,
    no_claim,      // the trusted comment does not name file, version and product
    other_file,    // signed as another file
    other_product, // signed for another product
    not_newer,     // not newer than the running version
    rolled_back,   // older than a version accepted before
};
const char* claim_text(Claim_Result result);
// A signed file is taken only for what was asked: its name, its product, a version
// newer than the running one and not older than the newest accepted before (the
// same version again is a repeated download, not a step back).
Claim_Result check_release_claim(const std::string& trusted_comment, const Expected_Release& expected,
                                 Release_Claim* claim = nullptr);

// The key in force: the setting's when it is given, else the pinned one.
std::string key_in_force(const UnicodeString& setting);

} // namespace signature

// Version numbers compared part by part as numbers ("2.3" < "2.10", "3.0.0" >
// "2.99.99"); a missing part counts as 0, a part that is no number as 0.
int compare_versions(const std::string& a, const std::string& b);
