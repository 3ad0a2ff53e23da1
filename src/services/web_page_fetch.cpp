#include "services/web_page_fetch.h"

#include <curl/curl.h>

#include <memory>

namespace {

struct Page_Receiver {
    std::string* body;
    std::size_t max_bytes;
    bool too_long = false;
};

std::size_t receive_page(char* data, std::size_t size, std::size_t count, void* user) {
    auto& r = *static_cast<Page_Receiver*>(user);
    const std::size_t n = size * count;
    if (r.body->size() + n > r.max_bytes) {
        r.too_long = true;
        return 0; // ends the transfer
    }
    r.body->append(data, n);
    return n;
}

int page_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* cancel = static_cast<const std::atomic<bool>*>(user);
    return cancel != nullptr && cancel->load() ? 1 : 0;
}

bool is_https_page_address(const std::string& url) {
    const std::unique_ptr<CURLU, void (*)(CURLU*)> parsed(curl_url(), curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
    char* scheme = nullptr;
    char* host = nullptr;
    char* user = nullptr;
    const bool https = curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                       std::string(scheme) == "https" &&
                       curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK && host[0] != 0 &&
                       curl_url_get(parsed.get(), CURLUPART_USER, &user, 0) != CURLUE_OK;
    curl_free(scheme);
    curl_free(host);
    curl_free(user);
    return https;
}

} // namespace

Web_Page_Answer fetch_web_page(const std::string& url, std::size_t max_bytes, long timeout_ms,
                               const std::atomic<bool>* cancel) {
    Web_Page_Answer answer;
    if (!is_https_page_address(url)) {
        answer.error = "only https addresses are fetched";
        return answer;
    }
    const std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        answer.error = "the HTTP client could not be started";
        return answer;
    }
    Page_Receiver receiver{&answer.body, max_bytes};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Tessaline");
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeout_ms);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, receive_page);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &receiver);
    if (cancel != nullptr) {
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, page_progress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    }
    const CURLcode result = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (receiver.too_long)
        answer.error = "the page is larger than " + std::to_string(max_bytes) + " bytes";
    else if (result != CURLE_OK)
        answer.error = curl_easy_strerror(result);
    else if (status < 200 || status > 299)
        answer.error = "the server answered " + std::to_string(status);
    else
        answer.ok = true;
    if (!answer.ok) answer.body.clear();
    return answer;
}
