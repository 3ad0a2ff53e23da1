// OpenSSL's crypto calls, found when the first encrypted zip entry is met or the first signature
// checked instead of linked: most runs need neither, and the library's loading, its relocations
// and its initialisers were a millisecond and a half of every start.
#pragma once

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <string>

struct Crypto_Library {
    // The WinZip AES entries of zip archives: keys, cipher, authentication code.
    decltype(&::EVP_aes_128_ecb) aes_128_ecb = nullptr;
    decltype(&::EVP_aes_192_ecb) aes_192_ecb = nullptr;
    decltype(&::EVP_aes_256_ecb) aes_256_ecb = nullptr;
    decltype(&::PKCS5_PBKDF2_HMAC_SHA1) pbkdf2_hmac_sha1 = nullptr;
    decltype(&::OPENSSL_cleanse) cleanse = nullptr;
    decltype(&::EVP_CIPHER_CTX_new) cipher_context_new = nullptr;
    decltype(&::EVP_CIPHER_CTX_free) cipher_context_free = nullptr;
    decltype(&::EVP_CIPHER_CTX_set_padding) cipher_context_set_padding = nullptr;
    decltype(&::EVP_EncryptInit_ex) encrypt_init = nullptr;
    decltype(&::EVP_EncryptUpdate) encrypt_update = nullptr;
    decltype(&::EVP_MAC_fetch) mac_fetch = nullptr;
    decltype(&::EVP_MAC_free) mac_free = nullptr;
    decltype(&::EVP_MAC_CTX_new) mac_context_new = nullptr;
    decltype(&::EVP_MAC_CTX_free) mac_context_free = nullptr;
    decltype(&::EVP_MAC_init) mac_init = nullptr;
    decltype(&::EVP_MAC_update) mac_update = nullptr;
    decltype(&::EVP_MAC_final) mac_final = nullptr;
    decltype(&::OSSL_PARAM_construct_utf8_string) param_utf8_string = nullptr;
    decltype(&::OSSL_PARAM_construct_end) param_end = nullptr;
    decltype(&::CRYPTO_memcmp) codes_compare = nullptr;
    decltype(&::RAND_bytes) rand_bytes = nullptr;
    // The update's signature check: Ed25519 over a BLAKE2b-512 digest.
    decltype(&::EVP_PKEY_new_raw_public_key) pkey_new_raw_public_key = nullptr;
    decltype(&::EVP_PKEY_free) pkey_free = nullptr;
    decltype(&::EVP_MD_CTX_new) digest_context_new = nullptr;
    decltype(&::EVP_MD_CTX_free) digest_context_free = nullptr;
    decltype(&::EVP_DigestVerifyInit) digest_verify_init = nullptr;
    decltype(&::EVP_DigestVerify) digest_verify = nullptr;
    decltype(&::EVP_DigestInit_ex) digest_init = nullptr;
    decltype(&::EVP_DigestUpdate) digest_update = nullptr;
    decltype(&::EVP_DigestFinal_ex) digest_final = nullptr;
    decltype(&::EVP_blake2b512) blake2b512 = nullptr;
};

// The calls, looked up on the first call (any thread) in the library the build linked against,
// which then stays loaded until the process ends (what it made, contexts and fetched algorithms,
// may live as long). Null when it cannot be opened or lacks one of the calls; failure (when
// given) then says why, naming the library. Never throws.
const Crypto_Library* crypto_library(std::string* failure = nullptr);
