// The HTTP client as plug-ins see it: the texts and buffers a plug-in passes are
// checked (each text ends with its 0 in memory the program may read, each buffer
// the client copies into lies in memory it may write) before the client reads or
// writes them; a refused call answers the failure value and, on the GUI thread, is
// logged naming the plug-in whose call or event runs. Any thread.
#include "plugins/plugin_api_http.h"

#include "plugins/detail/api_calls.h"
#include "plugins/detail/counted_input.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

namespace plugin {

namespace {

// The client copies into buffer only when length is the answer's size: then all of
// it is written, and all of it must be the program's to write.
bool http_buffer_fits(const char* function, char* buffer, std::int32_t length, std::int32_t size) {
    if (buffer == nullptr || length <= 0 || length != size) return true;
    if (writable_memory(buffer, static_cast<std::uint64_t>(length))) return true;
    if (PluginContainer* host = api_host(); host != nullptr && is_plugin_main_thread())
        log_refused_count(*host, function, length, "bytes past the memory of the program",
                          "pass a buffer of the size the ..._size call answered");
    return false;
}

} // namespace

} // namespace plugin

using namespace plugin;

extern "C" {

void* http_create_request(const char16_t* url, const char16_t* method, http_body_provider provider,
                          std::uint64_t body_length, void* user) {
    try {
        if (refused_while_unloading(api_host(), "http_create_request") ||
            !texts_end("http_create_request", {url, method}))
            return nullptr;
        return restlib::http_create_request(url, method, provider, body_length, user);
    } catch (...) {
        return nullptr;
    }
}

void http_start_request(void* handle) {
    try {
        if (refused_while_unloading(api_host(), "http_start_request")) return;
        restlib::http_start_request(handle);
    } catch (...) {
    }
}

std::int32_t http_get_status_code(void* handle) {
    return restlib::http_get_status_code(handle);
}

bool http_ok(void* handle) {
    return restlib::http_ok(handle);
}

std::int32_t http_get_error_size(void* handle) {
    return restlib::http_get_error_size(handle);
}

void http_get_error(void* handle, char* buffer, std::int32_t length) {
    try {
        if (!http_buffer_fits("http_get_error", buffer, length, restlib::http_get_error_size(handle))) return;
        restlib::http_get_error(handle, buffer, length);
    } catch (...) {
    }
}

void http_set_header(void* handle, const char16_t* line) {
    try {
        if (refused_while_unloading(api_host(), "http_set_header") || !texts_end("http_set_header", {line}))
            return;
        restlib::http_set_header(handle, line);
    } catch (...) {
    }
}

std::int32_t http_get_response_size(void* handle) {
    return restlib::http_get_response_size(handle);
}

void http_get_response(void* handle, char* buffer, std::int32_t length) {
    try {
        if (!http_buffer_fits("http_get_response", buffer, length, restlib::http_get_response_size(handle)))
            return;
        restlib::http_get_response(handle, buffer, length);
    } catch (...) {
    }
}

void http_end_request(void* handle) {
    restlib::http_end_request(handle);
}
}
