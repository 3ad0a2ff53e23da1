// A minisign key made by a test, and the signature files it writes: downloads are
// checked with it in place of the program's own key.
#pragma once

#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>

// Makes an Ed25519 key pair for a test and writes its public key and signatures as minisign text.
// Test_Key puts the same eight-byte id into both, so that a reader can match a signature to its
// key, and the base64 helper encodes the binary lines.
inline std::string test_base64(const std::vector<unsigned char>& bytes) {
    // EVP_EncodeBlock ends its text with a NUL that its result doesn't count: 42 bytes need 56
    // characters and one more, which the resize drops.
    std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

struct Test_Key {
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key{nullptr, EVP_PKEY_free};
    std::vector<unsigned char> id;

    explicit Test_Key(unsigned char id_byte) : id(8, id_byte) {
        std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX*)> ctx(
            EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
        EVP_PKEY* made = nullptr;
        EVP_PKEY_keygen_init(ctx.get());
        EVP_PKEY_keygen(ctx.get(), &made);
        key.reset(made);
    }
    std::string public_text() const {
        std::vector<unsigned char> raw(32);
        std::size_t length = raw.size();
        EVP_PKEY_get_raw_public_key(key.get(), raw.data(), &length);
        // Two letters, the eight-byte id and the 32 key bytes: 42 in all.
        std::vector<unsigned char> bytes{'E', 'd'};
        bytes.insert(bytes.end(), id.begin(), id.end());
        bytes.insert(bytes.end(), raw.begin(), raw.end());
        return "untrusted comment: test key\n" + test_base64(bytes) + "\n";
    }
    std::vector<unsigned char> sign(const std::vector<unsigned char>& message) const {
        std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        // Ed25519 takes no separate digest, so the digest type must stay null and the message goes
        // in with one call.
        EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get());
        std::vector<unsigned char> sig(64);
        std::size_t length = sig.size();
        EVP_DigestSign(ctx.get(), sig.data(), &length, message.data(), message.size());
        return sig;
    }
    // minisign's signature file of bytes.
    std::string signature_of(const std::string& bytes, const std::string& trusted) const {
        std::vector<unsigned char> digest(64);
        unsigned int n = 0;
        EVP_Digest(bytes.data(), bytes.size(), digest.data(), &n, EVP_blake2b512(), nullptr);
        const std::vector<unsigned char> file_sig = sign(digest);
        // Capital 'ED' marks a signature over the BLAKE2b-512 digest of the bytes; 'Ed' would mean
        // the bytes themselves were signed.
        std::vector<unsigned char> line{'E', 'D'};
        line.insert(line.end(), id.begin(), id.end());
        line.insert(line.end(), file_sig.begin(), file_sig.end());
        // The second signature covers the 64 bytes of the first, without letters and id, and then
        // the trusted text without its label.
        std::vector<unsigned char> global_message = file_sig;
        global_message.insert(global_message.end(), trusted.begin(), trusted.end());
        return "untrusted comment: signature from test key\n" + test_base64(line) +
               "\ntrusted comment: " + trusted + "\n" + test_base64(sign(global_message)) + "\n";
    }
};
