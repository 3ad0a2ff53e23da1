// One HTTP POST over libcurl, for the web-service clients of this library.
#pragma once

#include <atomic>
#include <string>

namespace detail {

struct Http_Answer {
    long status = 0;
    std::string body;
    // Empty unless the transfer itself failed.
    std::string error;
};

// Posts body to url (http or https only, the server's certificate checked) with
// the extra "Name: value" headers; waits at most timeout_ms. An answer longer
// than max_bytes is cut off and reported as an error; a transfer is broken off as
// soon as *cancel (when given) turns true. Never throws. Any thread.
Http_Answer http_post(const std::string& url, const std::string& body, const std::string& content_type,
                      const std::string& action, long timeout_ms, std::size_t max_bytes,
                      const std::atomic<bool>* cancel = nullptr);

} // namespace detail
