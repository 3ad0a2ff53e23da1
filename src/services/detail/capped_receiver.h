// What the program's own libcurl transfers receive into: a text that stops the transfer once it
// would pass its cap, and a progress hook that stops it when asked to.
#pragma once

#include "platform/curl_library.h"

#include <atomic>
#include <cstddef>
#include <string>

namespace detail {

// libcurl's calls for a transfer; null when the library cannot be opened, error then saying why.
inline const Curl_Library* http_client(std::string& error) {
    std::string why;
    const Curl_Library* library = curl_library(&why);
    if (library == nullptr) error = "the HTTP client could not be started: " + why;
    return library;
}

struct Capped_Receiver {
    std::string* body;
    std::size_t max_bytes;
    bool too_long = false;
};

// CURLOPT_WRITEFUNCTION with a Capped_Receiver as CURLOPT_WRITEDATA.
inline std::size_t receive_capped(char* data, std::size_t size, std::size_t count, void* user) {
    auto& r = *static_cast<Capped_Receiver*>(user);
    const std::size_t n = size * count;
    if (r.body->size() + n > r.max_bytes) {
        r.too_long = true;
        return 0; // ends the transfer
    }
    r.body->append(data, n);
    return n;
}

// CURLOPT_XFERINFOFUNCTION with a const std::atomic<bool>* (or null) as CURLOPT_XFERINFODATA.
inline int stop_when_cancelled(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* cancel = static_cast<const std::atomic<bool>*>(user);
    return cancel != nullptr && cancel->load() ? 1 : 0;
}

// Sets a transfer up to receive into receiver, to give up after timeout_ms (connecting and in
// all), and to stop as soon as *cancel (when given) turns true.
inline void receive_capped_into(const Curl_Library& curl, CURL* c, Capped_Receiver& receiver, long timeout_ms,
                                const std::atomic<bool>* cancel) {
    curl.easy_setopt(c, CURLOPT_TIMEOUT_MS, timeout_ms);
    curl.easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
    curl.easy_setopt(c, CURLOPT_WRITEFUNCTION, receive_capped);
    curl.easy_setopt(c, CURLOPT_WRITEDATA, &receiver);
    if (cancel != nullptr) {
        curl.easy_setopt(c, CURLOPT_XFERINFOFUNCTION, stop_when_cancelled);
        curl.easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
        curl.easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    }
}

} // namespace detail
