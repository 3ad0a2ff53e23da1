// Checks a downloaded file against its detached signature before anything of it
// runs: minisign's format (an Ed25519 signature over the file's BLAKE2b-512, and a
// second one over that signature and its trusted comment), checked with OpenSSL.
// The public key that signatures are checked with is pinned in the program and
// may be replaced by a setting.
#pragma once

#include "platform/unicode_string.h"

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

// The key in force: the setting's when it is given, else the pinned one.
std::string key_in_force(const UnicodeString& setting);

} // namespace signature

// Version numbers compared part by part as numbers ("2.3" < "2.10", "3.0.0" >
// "2.99.99"); a missing part counts as 0, a part that is no number as 0.
int compare_versions(const std::string& a, const std::string& b);
