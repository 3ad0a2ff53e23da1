#include "services/signature_check.h"

#include <openssl/evp.h>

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

constexpr std::size_t key_id_bytes = 8;
constexpr std::size_t ed25519_key_bytes = 32;
constexpr std::size_t ed25519_signature_bytes = 64;
// Signature files are a few hundred bytes; a trusted comment has no business being longer.
constexpr std::size_t max_signature_text = 64 * 1024;

bool base64_decode(const std::string& text, std::vector<unsigned char>& out) {
    out.clear();
    unsigned value = 0;
    int bits = 0;
    std::size_t padding = 0;
    for (const char c : text) {
        int d;
        if (c >= 'A' && c <= 'Z')
            d = c - 'A';
        else if (c >= 'a' && c <= 'z')
            d = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            d = c - '0' + 52;
        else if (c == '+')
            d = 62;
        else if (c == '/')
            d = 63;
        else if (c == '=') {
            ++padding;
            continue;
        } else if (c == '\r' || c == ' ' || c == '\t') {
            continue;
        } else {
            return false;
        }
        if (padding) return false;
        value = value << 6 | static_cast<unsigned>(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<unsigned char>((value >> bits) & 0xff));
        }
    }
    return padding <= 2;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

struct Public_Key {
    unsigned char id[key_id_bytes];
    unsigned char key[ed25519_key_bytes];
};

bool read_public_key(const std::string& text, Public_Key& key) {
    // The ".pub" file's second line, or the key line alone.
    std::string line;
    for (const std::string& l : lines_of(text))
        if (!l.empty() && l.rfind("untrusted comment:", 0) != 0) {
            line = l;
            break;
        }
    std::vector<unsigned char> bytes;
    if (!base64_decode(line, bytes) || bytes.size() != 2 + key_id_bytes + ed25519_key_bytes) return false;
    if (bytes[0] != 'E' || bytes[1] != 'd') return false;
    std::memcpy(key.id, bytes.data() + 2, key_id_bytes);
    std::memcpy(key.key, bytes.data() + 2 + key_id_bytes, ed25519_key_bytes);
    return true;
}

bool ed25519_verify(const unsigned char* key, const unsigned char* sig, const unsigned char* message,
                    std::size_t length) {
    const std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key, ed25519_key_bytes), EVP_PKEY_free);
    if (!pkey) return false;
    const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    return EVP_DigestVerify(ctx.get(), sig, ed25519_signature_bytes, message, length) == 1;
}

bool blake2b512(const std::string& bytes, unsigned char* digest) {
    unsigned int length = 0;
    return EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_blake2b512(), nullptr) == 1 &&
           length == 64;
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

Check_Result check_bytes(const std::string& bytes, const std::string& signature_text,
                         const std::string& public_key) {
    Public_Key key{};
    if (!read_public_key(public_key, key)) return Check_Result::bad_key;
    if (signature_text.size() > max_signature_text) return Check_Result::bad_signature;
    const std::vector<std::string> lines = lines_of(signature_text);
    if (lines.size() < 4 || lines[0].rfind("untrusted comment:", 0) != 0 ||
        lines[2].rfind("trusted comment: ", 0) != 0)
        return Check_Result::bad_signature;
    std::vector<unsigned char> sig;
    std::vector<unsigned char> global;
    if (!base64_decode(lines[1], sig) || sig.size() != 2 + key_id_bytes + ed25519_signature_bytes ||
        !base64_decode(lines[3], global) || global.size() != ed25519_signature_bytes)
        return Check_Result::bad_signature;
    // Only the prehashed form: the legacy one signs the whole file and is refused.
    if (sig[0] != 'E' || sig[1] != 'D') return Check_Result::bad_signature;
    if (std::memcmp(sig.data() + 2, key.id, key_id_bytes) != 0) return Check_Result::wrong_key;
    unsigned char digest[64];
    if (!blake2b512(bytes, digest)) return Check_Result::not_matching;
    const unsigned char* file_signature = sig.data() + 2 + key_id_bytes;
    if (!ed25519_verify(key.key, file_signature, digest, sizeof digest)) return Check_Result::not_matching;
    // The trusted comment is signed together with the file's signature.
    const std::string comment = lines[2].substr(std::strlen("trusted comment: "));
    std::vector<unsigned char> signed_comment(file_signature, file_signature + ed25519_signature_bytes);
    signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
    if (!ed25519_verify(key.key, global.data(), signed_comment.data(), signed_comment.size()))
        return Check_Result::not_matching;
    return Check_Result::good;
}

Check_Result check_file(const UnicodeString& path, const UnicodeString& signature_path,
                        const std::string& public_key) {
    const auto read = [](const UnicodeString& p, std::string& out, std::size_t limit) {
        std::ifstream in(p.to_utf8(), std::ios::binary);
        if (!in) return false;
        std::ostringstream s;
        s << in.rdbuf();
        out = s.str();
        return out.size() <= limit;
    };
    std::string bytes;
    std::string sig;
    if (!read(path, bytes, std::size_t(4) << 30)) return Check_Result::unreadable_file;
    if (!read(signature_path, sig, max_signature_text)) return Check_Result::bad_signature;
    return check_bytes(bytes, sig, public_key);
}

std::string key_in_force(const UnicodeString& setting) {
    return setting.trim().is_empty() ? std::string(pinned_public_key) : setting.trim().to_utf8();
}

} // namespace signature

int compare_versions(const std::string& a, const std::string& b) {
    const auto parts = [](const std::string& v) {
        std::vector<unsigned long long> out;
        std::stringstream in(v);
        std::string p;
        while (std::getline(in, p, '.')) {
            unsigned long long n = 0;
            for (const char c : p) {
                if (c < '0' || c > '9') break;
                n = n * 10 + static_cast<unsigned>(c - '0');
                if (n > 1'000'000'000'000ull) break;
            }
            out.push_back(n);
        }
        return out;
    };
    const auto x = parts(a);
    const auto y = parts(b);
    for (std::size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        const unsigned long long l = i < x.size() ? x[i] : 0;
        const unsigned long long r = i < y.size() ? y[i] : 0;
        if (l != r) return l < r ? -1 : 1;
    }
    return 0;
}
