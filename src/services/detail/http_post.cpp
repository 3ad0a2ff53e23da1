#include "services/detail/http_post.h"

#include "platform/web_address.h"
#include "services/detail/capped_receiver.h"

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
    const Curl_Library* library = detail::http_client(answer.error);
    if (library == nullptr) return answer;
    const Curl_Library& calls = *library;
    const std::unique_ptr<CURL, void (*)(CURL*)> curl(calls.easy_init(), calls.easy_cleanup);
    if (!curl) {
        answer.error = "the HTTP client could not be started";
        return answer;
    }
    curl_slist* headers = nullptr;
    headers = calls.slist_append(headers, ("Content-Type: " + content_type).c_str());
    if (!action.empty()) headers = calls.slist_append(headers, ("SOAPAction: \"" + action + "\"").c_str());
    const std::unique_ptr<curl_slist, void (*)(curl_slist*)> header_list(headers, calls.slist_free_all);
    Capped_Receiver receiver{&answer.body, max_bytes};
    CURL* c = curl.get();
    calls.easy_setopt(c, CURLOPT_URL, url.c_str());
    calls.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    calls.easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    calls.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    calls.easy_setopt(c, CURLOPT_POST, 1L);
    calls.easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    calls.easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    calls.easy_setopt(c, CURLOPT_HTTPHEADER, header_list.get());
    receive_capped_into(calls, c, receiver, timeout_ms, cancel);
    const CURLcode result = calls.easy_perform(c);
    calls.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
    if (receiver.too_long)
        answer.error = "the answer is too long";
    else if (result != CURLE_OK)
        answer.error = calls.easy_strerror(result);
    return answer;
}

} // namespace detail
