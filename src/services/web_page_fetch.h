// One web page fetched for showing inside the program (the main window's news
// page): https only, the server's certificate checked, a size limit and a time
// limit, and a flag that breaks the transfer off.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

struct Web_Page_Answer {
    bool ok = false;
    std::string body;
    // Why there is no page: the refusal, the transfer's error or the HTTP status.
    std::string error;
};

// GETs url when it is an https address (anything else is refused before any
// connection; redirects go to https only). An answer longer than max_bytes is
// broken off and fails, so is one that takes longer than timeout_ms or whose
// status is not 2xx; the transfer stops soon after *cancel turns true. Never
// throws. Any thread.
Web_Page_Answer fetch_web_page(const std::string& url, std::size_t max_bytes, long timeout_ms,
                               const std::atomic<bool>* cancel);
