/*
 * Sorts an address into one of the Web_Address_Check results by having curl's URL parser split it
 * and then testing the parts. web_address_allowed and web_address_refusal both build on
 * check_web_address, so the decision and its explanation follow the same rules. An address is
 * refused unless it reaches one of the two accepting results.
 */
#include "platform/web_address.h"

#include "platform/curl_library.h"

#include <cstdio>
#include <memory>
#include <string_view>

namespace {

using Url_Part = std::unique_ptr<char, decltype(&::curl_free)>;

// One part of the parsed address; null when the address has none.
Url_Part part_of(const Curl_Library& curl, CURLU* url, CURLUPart which) {
    // curl allocates the text, so it must go back through curl's own free function, which the
    // returned pointer carries.
    char* text = nullptr;
    if (curl.url_get(url, which, &text, 0) != CURLUE_OK) return Url_Part(nullptr, curl.free_text);
    return Url_Part(text, curl.free_text);
}

bool loopback_host(std::string_view host) {
    // curl gives an IPv6 host with its brackets.
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

} // namespace

Web_Address_Check check_web_address(const std::string& address) {
    if (address.empty()) return Web_Address_Check::unreadable;
    // Without the parser that would connect, nothing is taken for a web address.
    const Curl_Library* curl = curl_library();
    if (curl == nullptr) return Web_Address_Check::unreadable;
    // The handle is released on every return below; the parts read from it are separate copies
    // with their own deleter.
    const std::unique_ptr<CURLU, decltype(&::curl_url_cleanup)> url(curl->url(), curl->url_cleanup);
    if (!url) return Web_Address_Check::unreadable;
    // No default scheme: an address without one is not taken for http (or anything else).
    if (curl->url_set(url.get(), CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return Web_Address_Check::not_https;
    // The flag above lets schemes unknown to curl through the parser, so a successful parse says
    // nothing about the scheme; the comparisons below decide.
    const Url_Part scheme = part_of(*curl, url.get(), CURLUPART_SCHEME);
    const Url_Part host = part_of(*curl, url.get(), CURLUPART_HOST);
    if (!scheme || !host || *host == '\0') return Web_Address_Check::not_https;
    // Tested before the scheme, so even an https address with a user name is turned down. Text
    // before the "@" may look like a host, while the connection would go to what follows it.
    if (part_of(*curl, url.get(), CURLUPART_USER) || part_of(*curl, url.get(), CURLUPART_PASSWORD) ||
        part_of(*curl, url.get(), CURLUPART_OPTIONS))
        return Web_Address_Check::with_user_info;
    const std::string_view s(scheme.get());
    if (s == "https") return Web_Address_Check::https;
    // The host must match exactly; a name that merely begins with "localhost" ends as not_https.
    if (s == "http" && loopback_host(host.get())) return Web_Address_Check::loopback_http;
    return Web_Address_Check::not_https;
}

bool web_address_allowed(const std::string& address) {
    const Web_Address_Check c = check_web_address(address);
    return c == Web_Address_Check::https || c == Web_Address_Check::loopback_http;
}

std::string web_address_refusal(const std::string& address) {
    switch (check_web_address(address)) {
    case Web_Address_Check::https:
    case Web_Address_Check::loopback_http:
        return {};
    case Web_Address_Check::not_https:
        return "refused \"" + address + "\": only https addresses are used";
    case Web_Address_Check::with_user_info:
        return "refused \"" + address + "\": an address with a user name or password is not used";
    case Web_Address_Check::unreadable:
        break;
    }
    // The library is asked again only to learn why it is missing. An empty address, or a failure
    // to make the handle, gets the plain message below.
    if (std::string why; !address.empty() && curl_library(&why) == nullptr)
        return "refused \"" + address + "\": not a web address (" + why + ")";
    return "refused \"" + address + "\": not a web address";
}

void log_refused_address(const std::string& refusal) {
    std::fprintf(stderr, "Tessaline: %s\n", refusal.c_str());
}
