// libcurl's calls, found when the first address is parsed or the first transfer made instead of
// linked: the library and the eighteen it pulls in (TLS, LDAP, SSH, IDN, ...) were loaded and
// relocated before main at every start, though most runs never reach the web.
#pragma once

#include <curl/curl.h>

#include <string>

// Members are named without the "curl_" prefix: curl.h makes curl_easy_setopt and
// curl_easy_getinfo type-checking macros, which would take a member call of the same name apart.
struct Curl_Library {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
    decltype(&::curl_url) url = nullptr;
    decltype(&::curl_url_cleanup) url_cleanup = nullptr;
    decltype(&::curl_url_set) url_set = nullptr;
    decltype(&::curl_url_get) url_get = nullptr;
    decltype(&::curl_free) free_text = nullptr;
};

// The calls, looked up on the first call (any thread) in the library the build linked against,
// which then stays loaded until the process ends; curl's global set-up (not thread-safe) is
// made once then. Null when it cannot be opened or lacks one of
// the calls; failure (when given) then says why, naming the library. Never throws.
const Curl_Library* curl_library(std::string* failure = nullptr);
