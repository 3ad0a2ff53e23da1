/*
 * Checks that content was signed with a given Ed25519 key, and that a signed comment names the
 * release the caller expects. read_signature decodes the key and the signature text, verifies the
 * comment and then fills a Read_Signature; check_pieces takes that, hashes the content with
 * BLAKE2b-512 and verifies the file's signature over the digest. check_bytes and check_file join
 * these two steps for content in memory and on disk. check_release_claim is a separate step that
 * verifies no signature itself, so its comment has to come from a read_signature that answered
 * good.
 */
#include "services/signature_check.h"

#include "platform/crypto_library.h"
#include "services/detail/base64_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace signature {

// The maker's update key. Replaced by the setting "update_public_key" where
// another key signs the updates.
const char* const pinned_public_key = "RWRcLmUyAl4k8i/RjUhsnBS6GFprGRz0oIZcpSPcyXBNc8l8jvrlQl8I";

namespace {

// With the two bytes that mark the algorithm in front, a decoded key is 2 + 8 + 32 = 42 bytes and
// a decoded file signature 2 + 8 + 64 = 74.
constexpr std::size_t key_id_bytes = 8;
constexpr std::size_t ed25519_key_bytes = 32;
constexpr std::size_t ed25519_signature_bytes = 64;
// Signature files are a few hundred bytes; a trusted comment has no business being longer.
constexpr std::size_t max_signature_text = 64 * 1024;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Files with CRLF line ends give the same lines as those with LF. Empty lines are kept,
        // because read_signature finds its parts by line number.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The id only tells which key is meant and is compared with the one in the signature; the
// verifying itself uses key alone.
struct Public_Key {
    unsigned char id[key_id_bytes];
    unsigned char key[ed25519_key_bytes];
};

bool read_public_key(const std::string& text, Public_Key& key) {
    // The ".pub" file's second line, or the key line alone.
    std::string line;
    // Takes the first line that is neither empty nor a comment. If there is none, line stays empty
    // and fails the length test below.
    for (const std::string& l : lines_of(text))
        if (!l.empty() && l.rfind("untrusted comment:", 0) != 0) {
            line = l;
            break;
        }
    std::vector<unsigned char> bytes;
    if (!detail::decode_base64(line, bytes) || bytes.size() != 2 + key_id_bytes + ed25519_key_bytes)
        return false;
    // A key is marked "Ed", while read_signature asks for "ED" in the signature; the case of the
    // second letter matters. key is written only after all tests have passed.
    if (bytes[0] != 'E' || bytes[1] != 'd') return false;
    std::memcpy(key.id, bytes.data() + 2, key_id_bytes);
    std::memcpy(key.key, bytes.data() + 2 + key_id_bytes, ed25519_key_bytes);
    return true;
}

// The crypto library, opened at the first check. Where it cannot be, no signature is taken for
// good: the check answers as for a signature that does not match, and the session's log says why.
const Crypto_Library* check_calls() {
    std::string why;
    const Crypto_Library* c = crypto_library(&why);
    if (c == nullptr) std::fprintf(stderr, "Tessaline: the signature cannot be checked: %s\n", why.c_str());
    return c;
}

// key must point to 32 bytes and sig to 64; neither length is passed in, so the callers have to
// ensure them.
bool ed25519_verify(const unsigned char* key, const unsigned char* sig, const unsigned char* message,
                    std::size_t length) {
    const Crypto_Library* c = check_calls();
    if (c == nullptr) return false;
    // The library's own free functions serve as deleters, so the key and the context are released
    // on every return below.
    const std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> pkey(
        c->pkey_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key, ed25519_key_bytes), c->pkey_free);
    if (!pkey) return false;
    const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(c->digest_context_new(),
                                                                 c->digest_context_free);
    // The digest argument is null because Ed25519 does its own hashing and takes no separate
    // digest here.
    if (!ctx || c->digest_verify_init(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    // The call gives 1 for a match, 0 for a mismatch and possibly a negative number for another
    // error, so it is compared with 1: a plain truth test would take a negative result for
    // success.
    return c->digest_verify(ctx.get(), sig, ed25519_signature_bytes, message, length) == 1;
}

} // namespace

const char* result_text(Check_Result r) {
    switch (r) {
    case Check_Result::good:
        return "the signature is good";
    case Check_Result::bad_key:
        return "the public key cannot be read";
    case Check_Result::bad_signature:
        return "the signature file cannot be read";
    case Check_Result::wrong_key:
        return "the file was signed with another key";
    case Check_Result::not_matching:
        return "the file is not the one that was signed";
    case Check_Result::unreadable_file:
        return "the file cannot be read";
    }
    return "";
}

// out is written only when the result is good. The key is read first, so an unreadable key is
// reported whatever the signature text holds.
Check_Result read_signature(const std::string& signature_text, const std::string& public_key,
                            Read_Signature& out) {
    Public_Key key{};
    if (!read_public_key(public_key, key)) return Check_Result::bad_key;
    if (signature_text.size() > max_signature_text) return Check_Result::bad_signature;
    const std::vector<std::string> lines = lines_of(signature_text);
    // The four lines are the untrusted comment, the file's signature, the trusted comment and the
    // signature over that comment. The first is covered by no signature, so nothing may be decided
    // from its content.
    if (lines.size() < 4 || lines[0].rfind("untrusted comment:", 0) != 0 ||
        lines[2].rfind("trusted comment: ", 0) != 0)
        return Check_Result::bad_signature;
    std::vector<unsigned char> sig;
    std::vector<unsigned char> global;
    if (!detail::decode_base64(lines[1], sig) || sig.size() != 2 + key_id_bytes + ed25519_signature_bytes ||
        !detail::decode_base64(lines[3], global) || global.size() != ed25519_signature_bytes)
        return Check_Result::bad_signature;
    // Only the prehashed form: the legacy one signs the whole file and is refused.
    if (sig[0] != 'E' || sig[1] != 'D') return Check_Result::bad_signature;
    // Comparing the ids first separates a wrong key from altered content. A matching id proves
    // nothing yet; the verification below does.
    if (std::memcmp(sig.data() + 2, key.id, key_id_bytes) != 0) return Check_Result::wrong_key;
    const unsigned char* file_signature = sig.data() + 2 + key_id_bytes;
    // The trusted comment is signed together with the file's signature.
    const std::string comment = lines[2].substr(std::strlen("trusted comment: "));
    // The signed message is the 64 signature bytes followed by the comment without its prefix, so
    // a comment of 10 characters makes 74 bytes. This ties the comment to this one file signature:
    // one moved over from another signature fails.
    std::vector<unsigned char> signed_comment(file_signature, file_signature + ed25519_signature_bytes);
    signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
    if (!ed25519_verify(key.key, global.data(), signed_comment.data(), signed_comment.size()))
        return Check_Result::not_matching;
    std::memcpy(out.key, key.key, sizeof out.key);
    std::memcpy(out.file_signature, file_signature, sizeof out.file_signature);
    out.trusted_comment = comment;
    return Check_Result::good;
}

// read_piece gives the number of bytes it put into the buffer, 0 at the end, or a negative number
// on a read error. It is called until one of the last two comes.
Check_Result check_pieces(const Read_Piece& read_piece, const Read_Signature& signature,
                          std::string* first_bytes) {
    const Crypto_Library* c = check_calls();
    if (c == nullptr) return Check_Result::not_matching;
    const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(c->digest_context_new(),
                                                                 c->digest_context_free);
    if (!ctx || c->digest_init(ctx.get(), c->blake2b512(), nullptr) != 1) return Check_Result::not_matching;
    // first_bytes may be null. It is filled while reading, before the signature is judged, so it
    // describes signed content only when the result is good.
    if (first_bytes) first_bytes->clear();
    std::vector<unsigned char> buffer(1 << 16);
    while (true) {
        const std::ptrdiff_t n = read_piece(buffer.data(), buffer.size());
        if (n < 0) return Check_Result::unreadable_file;
        if (n == 0) break;
        const auto count = static_cast<std::size_t>(n);
        // Gathers up to four bytes across pieces: after a first piece of 3 bytes, one more is
        // taken from the next.
        if (first_bytes && first_bytes->size() < 4)
            first_bytes->append(reinterpret_cast<const char*>(buffer.data()),
                                std::min(count, 4 - first_bytes->size()));
        if (c->digest_update(ctx.get(), buffer.data(), count) != 1) return Check_Result::not_matching;
    }
    unsigned char digest[64];
    unsigned int length = 0;
    if (c->digest_final(ctx.get(), digest, &length) != 1 || length != sizeof digest)
        return Check_Result::not_matching;
    // The signature is over the 64-byte digest, not the content, which is why the content can be
    // read in pieces.
    return ed25519_verify(signature.key, signature.file_signature, digest, sizeof digest)
               ? Check_Result::good
               : Check_Result::not_matching;
}

Check_Result check_bytes(const std::string& bytes, const std::string& signature_text,
                         const std::string& public_key) {
    Read_Signature read;
    if (const Check_Result r = read_signature(signature_text, public_key, read); r != Check_Result::good)
        return r;
    std::size_t at = 0;
    return check_pieces(
        [&](unsigned char* buffer, std::size_t size) {
            // With 100000 bytes and a buffer of 65536 the calls give 65536, then 34464, then 0,
            // which ends the reading.
            const std::size_t n = std::min(size, bytes.size() - at);
            std::memcpy(buffer, bytes.data() + at, n);
            at += n;
            return static_cast<std::ptrdiff_t>(n);
        },
        read);
}

bool read_release_claim(const std::string& comment, Release_Claim& out) {
    // Clears what an earlier call left. On false, out may still hold some of the fields, so it is
    // to be used only on true.
    out = Release_Claim{};
    bool seen[3] = {false, false, false};
    std::size_t at = 0;
    while (at < comment.size()) {
        // For the last field the search finds nothing and min puts end at the comment's size; at
        // then passes the size and the loop stops. Two separators in a row give an empty field,
        // skipped for want of a colon.
        const std::size_t end = std::min(comment.find_first_of(" \t", at), comment.size());
        const std::string field = comment.substr(at, end - at);
        at = end + 1;
        // Only the first colon parts key and value, so "file:a:b" names the file "a:b". Fields
        // with unknown keys are passed over.
        const std::size_t colon = field.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = field.substr(0, colon);
        std::string* targets[3] = {&out.file, &out.version, &out.product};
        const char* keys[3] = {"file", "version", "product"};
        for (int i = 0; i < 3; ++i) {
            if (key != keys[i]) continue;
            // A key given twice refuses the whole comment, so there is no question of which value
            // counts.
            if (seen[i]) return false;
            seen[i] = true;
            *targets[i] = field.substr(colon + 1);
        }
    }
    if (out.file.empty() || out.product.empty() || out.version.empty()) return false;
    // A version is numbers parted by dots, nothing else.
    return out.version.find_first_not_of("0123456789.") == std::string::npos && out.version.front() != '.' &&
           out.version.back() != '.';
}

const char* claim_text(Claim_Result r) {
    switch (r) {
    case Claim_Result::good:
        return "the signed file is the one asked for";
    case Claim_Result::no_claim:
        return "the signature does not name the file, its version and its product";
    case Claim_Result::other_file:
        return "the signature is for another file";
    case Claim_Result::other_product:
        return "the signature is for another product";
    case Claim_Result::not_newer:
        return "the signed version is not newer than the one running";
    case Claim_Result::rolled_back:
        return "the signed version is older than one accepted before";
    }
    return "";
}

Claim_Result check_release_claim(const std::string& comment, const Expected_Release& expected,
                                 Release_Claim* claim) {
    Release_Claim c;
    if (!read_release_claim(comment, c)) return Claim_Result::no_claim;
    // claim is filled before the comparisons, so the caller can also name the release it refuses;
    // only no_claim leaves it untouched.
    if (claim) *claim = c;
    if (c.file != expected.file) return Claim_Result::other_file;
    if (c.product != expected.product) return Claim_Result::other_product;
    const int against_running = compare_versions(c.version, expected.running_version);
    // The same version is accepted only over a running pre-release: with 1.4.0 signed and 1.4.0
    // running, a pre-release goes on and a release gets not_newer.
    if (against_running < 0 || (against_running == 0 && !expected.running_prerelease))
        return Claim_Result::not_newer;
    // Running 1.4.0 with 1.6.0 seen before, a signed 1.5.0 is newer than the program but still
    // refused. A version equal to newest_seen passes, so the same release can be fetched again.
    if (!expected.newest_seen.empty() && compare_versions(c.version, expected.newest_seen) < 0)
        return Claim_Result::rolled_back;
    return Claim_Result::good;
}

Check_Result check_file(const UnicodeString& path, const UnicodeString& signature_path,
                        const std::string& public_key) {
    std::ifstream signature_file(signature_path.to_utf8(), std::ios::binary);
    if (!signature_file) return Check_Result::bad_signature;
    // Room for one byte more than the limit, so that a longer file arrives over the limit and
    // read_signature refuses it, instead of being cut to a length that passes.
    std::string sig(max_signature_text + 1, '\0');
    signature_file.read(sig.data(), static_cast<std::streamsize>(sig.size()));
    sig.resize(static_cast<std::size_t>(signature_file.gcount()));
    Read_Signature read;
    // The signature text is judged before the file is opened, so a large file is not hashed for a
    // signature that fails already.
    if (const Check_Result r = read_signature(sig, public_key, read); r != Check_Result::good) return r;
    // The file in pieces, never whole in memory.
    std::ifstream in(path.to_utf8(), std::ios::binary);
    if (!in) return Check_Result::unreadable_file;
    return check_pieces(
        [&in](unsigned char* buffer, std::size_t size) -> std::ptrdiff_t {
            in.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(size));
            // The last, short read sets the stream's fail state too, so only bad() marks an error
            // here. gcount then gives the bytes still read, and the next call gives 0.
            if (in.bad()) return -1;
            return static_cast<std::ptrdiff_t>(in.gcount());
        },
        read);
}

std::string key_in_force(const UnicodeString& setting) {
    // A setting of blanks counts as unset. Any other text replaces the pinned key altogether, and
    // if it is no readable key the check ends in bad_key.
    return setting.trim().is_empty() ? std::string(pinned_public_key) : setting.trim().to_utf8();
}

} // namespace signature

// Gives -1, 0 or 1. Parts are compared as numbers from the left, so "1.10" is above "1.9".
int compare_versions(const std::string& a, const std::string& b) {
    const auto parts = [](const std::string& v) {
        std::vector<unsigned long long> out;
        std::stringstream in(v);
        std::string p;
        while (std::getline(in, p, '.')) {
            unsigned long long n = 0;
            for (const char c : p) {
                // A part counts up to its first character that is no digit: "3b" is 3, and "b3" or
                // an empty part is 0.
                if (c < '0' || c > '9') break;
                n = n * 10 + static_cast<unsigned>(c - '0');
                // Stops reading digits once n has passed the bound, which keeps the multiplication
                // far from overflowing 64 bits however long the part is.
                if (n > 1'000'000'000'000ull) break;
            }
            out.push_back(n);
        }
        return out;
    };
    const auto x = parts(a);
    const auto y = parts(b);
    for (std::size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        // A missing part counts as 0, so "1.2" and "1.2.0" are equal.
        const unsigned long long l = i < x.size() ? x[i] : 0;
        const unsigned long long r = i < y.size() ? y[i] : 0;
        if (l != r) return l < r ? -1 : 1;
    }
    return 0;
}
