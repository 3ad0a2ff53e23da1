/*
 * Fills a table of OpenSSL function pointers by exported name and hands out one shared copy of it.
 * The first request runs the look-ups; later ones reuse the stored outcome, whether table or
 * failure text. Callers get the whole table or null, so one missing call, say EVP_blake2b512, also
 * withholds the zip ciphers.
 */
#include "platform/crypto_library.h"

#include "platform/named_library.h"

namespace {

struct Loaded {
    Crypto_Library calls;
    std::string failure; // empty when every call was found
};

Loaded load() {
    Loaded loaded;
    // A program that links the library for its own use (a test) gets the loaded copy.
    Named_Library library(TESSALINE_CRYPTO_LIBRARY);
    Crypto_Library& c = loaded.calls;
    // The compiler checks nothing between the member and the quoted name: a wrong pair would call
    // a function through another's signature. A new member needs its own line here, or it stays
    // null while the table still counts as complete.
    library.find(c.aes_128_ecb, "EVP_aes_128_ecb");
    library.find(c.aes_192_ecb, "EVP_aes_192_ecb");
    library.find(c.aes_256_ecb, "EVP_aes_256_ecb");
    library.find(c.pbkdf2_hmac_sha1, "PKCS5_PBKDF2_HMAC_SHA1");
    library.find(c.cleanse, "OPENSSL_cleanse");
    library.find(c.cipher_context_new, "EVP_CIPHER_CTX_new");
    library.find(c.cipher_context_free, "EVP_CIPHER_CTX_free");
    library.find(c.cipher_context_set_padding, "EVP_CIPHER_CTX_set_padding");
    library.find(c.encrypt_init, "EVP_EncryptInit_ex");
    library.find(c.encrypt_update, "EVP_EncryptUpdate");
    library.find(c.mac_fetch, "EVP_MAC_fetch");
    library.find(c.mac_free, "EVP_MAC_free");
    library.find(c.mac_context_new, "EVP_MAC_CTX_new");
    library.find(c.mac_context_free, "EVP_MAC_CTX_free");
    library.find(c.mac_init, "EVP_MAC_init");
    library.find(c.mac_update, "EVP_MAC_update");
    library.find(c.mac_final, "EVP_MAC_final");
    library.find(c.param_utf8_string, "OSSL_PARAM_construct_utf8_string");
    library.find(c.param_end, "OSSL_PARAM_construct_end");
    library.find(c.codes_compare, "CRYPTO_memcmp");
    library.find(c.rand_bytes, "RAND_bytes");
    library.find(c.pkey_new_raw_public_key, "EVP_PKEY_new_raw_public_key");
    library.find(c.pkey_free, "EVP_PKEY_free");
    library.find(c.digest_context_new, "EVP_MD_CTX_new");
    library.find(c.digest_context_free, "EVP_MD_CTX_free");
    library.find(c.digest_verify_init, "EVP_DigestVerifyInit");
    library.find(c.digest_verify, "EVP_DigestVerify");
    library.find(c.digest_init, "EVP_DigestInit_ex");
    library.find(c.digest_update, "EVP_DigestUpdate");
    library.find(c.digest_final, "EVP_DigestFinal_ex");
    library.find(c.blake2b512, "EVP_blake2b512");
    // Read after the last look-up, so that it covers them all.
    loaded.failure = library.failure();
    return loaded;
}

} // namespace

const Crypto_Library* crypto_library(std::string* failure) {
    // Threads arriving together wait here until one has finished load(). A failure is kept too, so
    // no later call tries again.
    static const Loaded loaded = load();
    if (!loaded.failure.empty()) {
        if (failure != nullptr) *failure = loaded.failure;
        return nullptr;
    }
    // Points into the static, so every caller shares one address and must not free it.
    return &loaded.calls;
}
