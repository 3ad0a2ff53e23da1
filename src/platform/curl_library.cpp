#include "platform/curl_library.h"

#include <dlfcn.h>

#include <type_traits>

namespace {

struct Loaded {
    Curl_Library calls;
    std::string failure; // empty when every call was found
};

Loaded load() {
    Loaded loaded;
    // Opened once and never closed: transfers and parsed addresses may be made from any thread
    // until the process ends.
    void* library = ::dlopen(TESSALINE_CURL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = ::dlerror();
        loaded.failure = std::string("cannot open " TESSALINE_CURL_LIBRARY ": ") + (why ? why : "");
        return loaded;
    }
    Curl_Library& c = loaded.calls;
    const auto find = [&](auto& call, const char* name) {
        call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(::dlsym(library, name));
        if (call == nullptr && loaded.failure.empty())
            loaded.failure = std::string(TESSALINE_CURL_LIBRARY " lacks ") + name;
    };
    find(c.global_init, "curl_global_init");
    find(c.easy_init, "curl_easy_init");
    find(c.easy_cleanup, "curl_easy_cleanup");
    find(c.easy_setopt, "curl_easy_setopt");
    find(c.easy_getinfo, "curl_easy_getinfo");
    find(c.easy_perform, "curl_easy_perform");
    find(c.easy_strerror, "curl_easy_strerror");
    find(c.slist_append, "curl_slist_append");
    find(c.slist_free_all, "curl_slist_free_all");
    find(c.url, "curl_url");
    find(c.url_cleanup, "curl_url_cleanup");
    find(c.url_set, "curl_url_set");
    find(c.url_get, "curl_url_get");
    find(c.free_text, "curl_free");
    if (loaded.failure.empty()) c.global_init(CURL_GLOBAL_DEFAULT);
    return loaded;
}

} // namespace

const Curl_Library* curl_library(std::string* failure) {
    static const Loaded loaded = load();
    if (!loaded.failure.empty()) {
        if (failure != nullptr) *failure = loaded.failure;
        return nullptr;
    }
    return &loaded.calls;
}
