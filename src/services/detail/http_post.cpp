#include "services/detail/http_post.h"

#include "platform/web_address.h"
#include "services/detail/capped_receiver.h"

#include <curl/curl.h>

#include <memory>

namespace detail {

Http_Answer http_post(const std::string& url, const std::string& body, const std::string& content_type,
                      const std::string& action, long timeout_ms, std::size_t max_bytes,
                      const std::atomic<bool>* cancel) {
    Http_Answer answer;
    // Refused before anything is resolved or connected.
    answer.error = web_address_refusal(url);
    if (!answer.error.empty()) {
        log_refused_address(answer.error);
        return answer;
    }
    const std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        answer.error = "the HTTP client could not be started";
        return answer;
    }
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, ("Content-Type: " + content_type).c_str());
    if (!action.empty()) headers = curl_slist_append(headers, ("SOAPAction: \"" + action + "\"").c_str());
    const std::unique_ptr<curl_slist, void (*)(curl_slist*)> header_list(headers, curl_slist_free_all);
    Capped_Receiver receiver{&answer.body, max_bytes};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, header_list.get());
    receive_capped_into(c, receiver, timeout_ms, cancel);
    const CURLcode result = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
    if (receiver.too_long)
        answer.error = "the answer is too long";
    else if (result != CURLE_OK)
        answer.error = curl_easy_strerror(result);
    return answer;
}

} // namespace detail
