/*
 * Resolves libcurl's functions by name into one table shared by the process, and sets curl up
 * before anyone can use it. The result, good or bad, is settled by the first request.
 */
#include "platform/curl_library.h"

#include "platform/named_library.h"

namespace {

struct Loaded {
    Curl_Library calls;
    std::string failure; // empty when every call was found
};

Loaded load() {
    Loaded loaded;
    // Opened once and never closed: transfers and parsed addresses may be made from any thread
    // until the process ends.
    Named_Library library(TESSALINE_CURL_LIBRARY);
    Curl_Library& c = loaded.calls;
    library.find(c.global_init, "curl_global_init");
    library.find(c.easy_init, "curl_easy_init");
    library.find(c.easy_cleanup, "curl_easy_cleanup");
    library.find(c.easy_setopt, "curl_easy_setopt");
    library.find(c.easy_getinfo, "curl_easy_getinfo");
    library.find(c.easy_perform, "curl_easy_perform");
    library.find(c.easy_strerror, "curl_easy_strerror");
    library.find(c.slist_append, "curl_slist_append");
    library.find(c.slist_free_all, "curl_slist_free_all");
    library.find(c.url, "curl_url");
    library.find(c.url_cleanup, "curl_url_cleanup");
    library.find(c.url_set, "curl_url_set");
    library.find(c.url_get, "curl_url_get");
    library.find(c.free_text, "curl_free");
    loaded.failure = library.failure();
    // Skipped after a failed look-up, as global_init itself may then be null. Running inside the
    // static's initialisation keeps it to one thread, before any caller holds a pointer.
    if (loaded.failure.empty()) c.global_init(CURL_GLOBAL_DEFAULT);
    return loaded;
}

} // namespace

const Curl_Library* curl_library(std::string* failure) {
    static const Loaded loaded = load();
    // One missing call refuses the whole table, so callers need to test only the returned pointer,
    // not each member.
    if (!loaded.failure.empty()) {
        if (failure != nullptr) *failure = loaded.failure;
        return nullptr;
    }
    return &loaded.calls;
}
