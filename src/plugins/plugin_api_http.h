// The HTTP client's exports as plug-ins call them (see Ifc_plugin_api_http.cpp):
// the names and arguments of restlib's client, with a plug-in's texts and buffers
// checked first.
#pragma once

#include "crash64/restlib.h"

#include <cstdint>

extern "C" {
void* http_create_request(const char16_t* url, const char16_t* method, http_body_provider provider,
                          std::uint64_t body_length, void* user);
void http_start_request(void* handle);
std::int32_t http_get_status_code(void* handle);
bool http_ok(void* handle);
std::int32_t http_get_error_size(void* handle);
void http_get_error(void* handle, char* buffer, std::int32_t length);
void http_set_header(void* handle, const char16_t* line);
std::int32_t http_get_response_size(void* handle);
void http_get_response(void* handle, char* buffer, std::int32_t length);
void http_end_request(void* handle);
}
