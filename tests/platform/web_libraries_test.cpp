// The web and crypto libraries: not part of the process until their calls are first asked for,
// then every call found and working.
#include "platform/crypto_library.h"
#include "platform/curl_library.h"
#include "platform/web_address.h"

#include <boost/test/unit_test.hpp>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

bool library_mapped(const char* name) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(name) != std::string::npos) return true;
    return false;
}

std::string hex(const unsigned char* bytes, std::size_t n) {
    std::string text;
    char two[3];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        text += two;
    }
    return text;
}

} // namespace

BOOST_AUTO_TEST_SUITE(web_libraries)

BOOST_AUTO_TEST_CASE(libcurl_is_loaded_when_an_address_is_first_checked) {
    // Nothing of this program's start links it (nor the TLS, LDAP and SSH libraries it pulls in).
    BOOST_TEST(!library_mapped("libcurl"));
    BOOST_TEST((check_web_address("https://example.org/a?b=1") == Web_Address_Check::https));
    BOOST_TEST(library_mapped("libcurl"));
    std::string why = "unchanged";
    const Curl_Library* curl = curl_library(&why);
    BOOST_TEST_REQUIRE(curl != nullptr);
    BOOST_TEST(why == "unchanged");
    BOOST_TEST(curl_library() == curl);
    BOOST_TEST((curl->global_init && curl->easy_init && curl->easy_cleanup && curl->easy_setopt &&
                curl->easy_getinfo && curl->easy_perform && curl->easy_strerror && curl->slist_append &&
                curl->slist_free_all && curl->url && curl->url_cleanup && curl->url_set && curl->url_get &&
                curl->free_text));
    BOOST_TEST((check_web_address("http://user:secret@127.0.0.1/") == Web_Address_Check::with_user_info));
    BOOST_TEST((check_web_address("http://example.org/") == Web_Address_Check::not_https));
    BOOST_TEST(std::string(curl->easy_strerror(CURLE_OK)).size() > 0u);
}

BOOST_AUTO_TEST_CASE(the_crypto_library_gives_the_known_digest) {
    const Crypto_Library* c = crypto_library();
    BOOST_TEST_REQUIRE(c != nullptr);
    BOOST_TEST(library_mapped("libcrypto"));
    BOOST_TEST(crypto_library() == c);
    // BLAKE2b-512 of "abc", from RFC 7693's appendix A.
    EVP_MD_CTX* context = c->digest_context_new();
    BOOST_TEST_REQUIRE(context != nullptr);
    unsigned char digest[64];
    unsigned int length = 0;
    BOOST_TEST(c->digest_init(context, c->blake2b512(), nullptr) == 1);
    BOOST_TEST(c->digest_update(context, "abc", 3) == 1);
    BOOST_TEST(c->digest_final(context, digest, &length) == 1);
    c->digest_context_free(context);
    BOOST_TEST_REQUIRE(length == 64u);
    BOOST_TEST(hex(digest, length) == "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
                                      "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923");
}

BOOST_AUTO_TEST_SUITE_END()
