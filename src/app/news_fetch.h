// How the main window's news page is fetched: the program installs its HTTP
// client's fetch (program_parts().fetch_news); tests install their own.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

// What a fetch brought: the page's bytes, or why there are none.
struct News_Answer {
    bool ok = false;
    std::string body;
    std::string error;
};
// Fetches address (an https address) and gives at most max_bytes of it (more is a
// failure); stops soon after cancel turns true. Runs on the news page's own thread.
using News_Fetcher = std::function<News_Answer(const std::string& address, std::size_t max_bytes,
                                               const std::atomic<bool>& cancel)>;
