#include "platform/crypto_library.h"

#include <dlfcn.h>

#include <type_traits>

namespace {

struct Loaded {
    Crypto_Library calls;
    std::string failure; // empty when every call was found
};

Loaded load() {
    Loaded loaded;
    // A program that links the library for its own use (a test) gets the loaded copy.
    void* library = ::dlopen(TESSALINE_CRYPTO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = ::dlerror();
        loaded.failure = std::string("cannot open " TESSALINE_CRYPTO_LIBRARY ": ") + (why ? why : "");
        return loaded;
    }
    Crypto_Library& c = loaded.calls;
    const auto find = [&](auto& call, const char* name) {
        call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(::dlsym(library, name));
        if (call == nullptr && loaded.failure.empty())
            loaded.failure = std::string(TESSALINE_CRYPTO_LIBRARY " lacks ") + name;
    };
    find(c.aes_128_ecb, "EVP_aes_128_ecb");
    find(c.aes_192_ecb, "EVP_aes_192_ecb");
    find(c.aes_256_ecb, "EVP_aes_256_ecb");
    find(c.pbkdf2_hmac_sha1, "PKCS5_PBKDF2_HMAC_SHA1");
    find(c.cleanse, "OPENSSL_cleanse");
    find(c.cipher_context_new, "EVP_CIPHER_CTX_new");
    find(c.cipher_context_free, "EVP_CIPHER_CTX_free");
    find(c.cipher_context_set_padding, "EVP_CIPHER_CTX_set_padding");
    find(c.encrypt_init, "EVP_EncryptInit_ex");
    find(c.encrypt_update, "EVP_EncryptUpdate");
    find(c.mac_fetch, "EVP_MAC_fetch");
    find(c.mac_free, "EVP_MAC_free");
    find(c.mac_context_new, "EVP_MAC_CTX_new");
    find(c.mac_context_free, "EVP_MAC_CTX_free");
    find(c.mac_init, "EVP_MAC_init");
    find(c.mac_update, "EVP_MAC_update");
    find(c.mac_final, "EVP_MAC_final");
    find(c.param_utf8_string, "OSSL_PARAM_construct_utf8_string");
    find(c.param_end, "OSSL_PARAM_construct_end");
    find(c.codes_compare, "CRYPTO_memcmp");
    find(c.rand_bytes, "RAND_bytes");
    find(c.pkey_new_raw_public_key, "EVP_PKEY_new_raw_public_key");
    find(c.pkey_free, "EVP_PKEY_free");
    find(c.digest_context_new, "EVP_MD_CTX_new");
    find(c.digest_context_free, "EVP_MD_CTX_free");
    find(c.digest_verify_init, "EVP_DigestVerifyInit");
    find(c.digest_verify, "EVP_DigestVerify");
    find(c.digest_init, "EVP_DigestInit_ex");
    find(c.digest_update, "EVP_DigestUpdate");
    find(c.digest_final, "EVP_DigestFinal_ex");
    find(c.blake2b512, "EVP_blake2b512");
    return loaded;
}

} // namespace

const Crypto_Library* crypto_library(std::string* failure) {
    static const Loaded loaded = load();
    if (!loaded.failure.empty()) {
        if (failure != nullptr) *failure = loaded.failure;
        return nullptr;
    }
    return &loaded.calls;
}
