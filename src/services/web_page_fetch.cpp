#include "services/web_page_fetch.h"

#include "services/detail/capped_receiver.h"

#include <memory>

namespace {

bool is_https_page_address(const Curl_Library& calls, const std::string& url) {
    const std::unique_ptr<CURLU, void (*)(CURLU*)> parsed(calls.url(), calls.url_cleanup);
    if (!parsed || calls.url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
    char* scheme = nullptr;
    char* host = nullptr;
    char* user = nullptr;
    const bool https = calls.url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                       std::string(scheme) == "https" &&
                       calls.url_get(parsed.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK && host[0] != 0 &&
                       calls.url_get(parsed.get(), CURLUPART_USER, &user, 0) != CURLUE_OK;
    calls.free_text(scheme);
    calls.free_text(host);
    calls.free_text(user);
    return https;
}

} // namespace

Web_Page_Answer fetch_web_page(const std::string& url, std::size_t max_bytes, long timeout_ms,
                               const std::atomic<bool>* cancel) {
    Web_Page_Answer answer;
    const Curl_Library* library = detail::http_client(answer.error);
    if (library == nullptr) return answer;
    const Curl_Library& calls = *library;
    if (!is_https_page_address(calls, url)) {
        answer.error = "only https addresses are fetched";
        return answer;
    }
    const std::unique_ptr<CURL, void (*)(CURL*)> curl(calls.easy_init(), calls.easy_cleanup);
    if (!curl) {
        answer.error = "the HTTP client could not be started";
        return answer;
    }
    detail::Capped_Receiver receiver{&answer.body, max_bytes};
    CURL* c = curl.get();
    calls.easy_setopt(c, CURLOPT_URL, url.c_str());
    calls.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    calls.easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    calls.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    calls.easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    calls.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    calls.easy_setopt(c, CURLOPT_HTTPGET, 1L);
    calls.easy_setopt(c, CURLOPT_USERAGENT, "Tessaline");
    detail::receive_capped_into(calls, c, receiver, timeout_ms, cancel);
    const CURLcode result = calls.easy_perform(c);
    long status = 0;
    calls.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (receiver.too_long)
        answer.error = "the page is larger than " + std::to_string(max_bytes) + " bytes";
    else if (result != CURLE_OK)
        answer.error = calls.easy_strerror(result);
    else if (status < 200 || status > 299)
        answer.error = "the server answered " + std::to_string(status);
    else
        answer.ok = true;
    if (!answer.ok) answer.body.clear();
    return answer;
}
