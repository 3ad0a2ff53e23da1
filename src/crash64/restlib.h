// The HTTP client that plug-ins and the JSON requests use: a request for a URL and
// a method, a body handed over piece by piece by the caller's provider, raw header
// lines, one blocking exchange, then the status, an error text and the response.
// Every request announces a JSON body ("Accept" and "Content-Type" are
// application/json unless a header line of the caller replaces them).
//
// The functions never throw. A handle is valid from http_create_request until
// http_end_request; any other value (null, freed, foreign) is ignored by every
// function, whose result is then the failure value (-1 status, false, 0 sizes).
// One request must not be used from two threads at once; requests are
// independent of each other. Texts are UTF-16; the error text is UTF-8 bytes.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string_view>

extern "C" {

// Writes at most size bytes (never more than 1024) into buffer and returns how
// many; 0 is allowed and the provider is called again, up to a bound after which
// the transfer fails. Called only while fewer than the body length were given.
typedef std::uint64_t (*http_body_provider)(void* buffer, std::uint64_t size, void* user);
}

// The plug-ins' exports of these names check what a plug-in passes (its texts and
// buffers) and call these.
namespace restlib {

void* http_create_request(const char16_t* url, const char16_t* method, http_body_provider provider,
                          std::uint64_t body_length, void* user);
void http_start_request(void* handle);
std::int32_t http_get_status_code(void* handle);
bool http_ok(void* handle);
std::int32_t http_get_error_size(void* handle);
// Copies only when length equals http_get_error_size; no terminating zero.
void http_get_error(void* handle, char* buffer, std::int32_t length);
void http_set_header(void* handle, const char16_t* line);
std::int32_t http_get_response_size(void* handle);
// Copies only when length equals http_get_response_size.
void http_get_response(void* handle, char* buffer, std::int32_t length);
void http_end_request(void* handle);

// What a C++ provider threw during the last start (the transfer was stopped
// there); null when nothing was thrown. Taking it clears it.
std::exception_ptr http_take_provider_exception(void* handle);

// C++ callers may watch the answer as it arrives: on_header receives each header
// line, on_body each piece of the body (which is kept all the same). Nothing a
// callback throws crosses libcurl: the transfer stops, http_start_request fails
// (status and error text) and the exception waits for http_take_callback_exception.
struct Http_Observer {
    std::function<void(std::string_view line)> on_header;
    std::function<void(std::string_view piece)> on_body;
};
void http_observe(void* handle, Http_Observer observer);
// What a response callback (the program's own or an observer) threw during the last
// start; null when nothing was thrown. Taking it clears it.
std::exception_ptr http_take_callback_exception(void* handle);

// How many calls in a row a provider may answer 0 before the transfer fails.
constexpr int max_empty_provider_reads = 100000;

// The error text of a failed step: the three texts of timeout, connection failure
// and broken connection, else "Błąd w funkcji <step> (<code>)".
const char* localized_error_text(std::int32_t code);

} // namespace restlib
