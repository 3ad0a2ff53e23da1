/*
 * Runs one blocking HTTP exchange per session and hands the outcome back through C-style calls on
 * an opaque handle. A session is created and its URL split at once; execute then builds a libcurl
 * transfer whose callbacks read the body from the caller's provider and fill status and response
 * as the answer arrives. Failures end in the same status field as HTTP statuses, with a text in
 * error. The handles in use are kept in one locked set, which each call taking a handle consults
 * before it touches the session. Headers and an observer take effect only if set before the start.
 */
#include "crash64/restlib.h"

#include "platform/curl_library.h"
#include "platform/unicode_string.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

using restlib::Http_Observer;

namespace {

// The error codes a failed step reports, those of the desktop HTTP service that
// plug-ins were written against, so that their checks keep working.
constexpr std::int32_t error_timeout = 12002;
constexpr std::int32_t error_invalid_url = 12005;
constexpr std::int32_t error_unrecognized_scheme = 12006;
constexpr std::int32_t error_name_not_resolved = 12007;
constexpr std::int32_t error_cannot_connect = 12029;
constexpr std::int32_t error_connection_error = 12030;
constexpr std::int32_t error_secure_failure = 12175;

constexpr std::uint64_t provider_buffer_bytes = 1024;

// One request, reached from outside as a void pointer. Its address also goes to libcurl as the
// callbacks' user pointer, so the object must stay put and alive until curl_easy_perform returns.
struct http_session {
    std::u16string url;
    std::string response;
    // Holds -1 before any result, then either the HTTP status of the answer or the code of a
    // failed step, such as 12029; the two share this field, so a reader has to tell them apart by
    // range.
    std::int32_t status = -1;
    std::string error;
    std::uint16_t port = 0;
    bool secure = false;
    std::string host;
    std::string path;
    std::string scheme;
    std::u16string method;
    http_body_provider provider = nullptr;
    std::uint64_t body_length = 0;
    void* user = nullptr;
    std::vector<std::u16string> headers;

    // During a start.
    std::uint64_t handed_over = 0;
    // Kept apart from callback_exception because the two leave execute differently: a provider's
    // exception ends in a plain failed status, a callback's is rethrown.
    std::exception_ptr provider_exception;
    bool provider_stalled = false;
    Http_Observer observer;
    // What the body or header callback threw; rethrown once curl_easy_perform is back.
    std::exception_ptr callback_exception;

    void parse_url();
    void execute();
    void fail(const char* step, std::int32_t code);
    // libcurl's calls; null when the library cannot be opened, the session then failed at step
    // with code and the loader's reason.
    const Curl_Library* client(const char* step, std::int32_t code);
};

// Guards the set of handles only, not the sessions in it. It is not held while a transfer runs, so
// provider and observer code may call the handle functions without deadlock.
std::mutex sessions_lock;
// Call with sessions_lock held, as the callers here do. Being a local static, the set is built on
// first use and does not depend on the order in which other globals are set up.
std::unordered_set<const void*>& live_sessions() {
    static std::unordered_set<const void*> sessions;
    return sessions;
}

// Looks the address up before anything is read through it, so a null or already ended handle gives
// null instead of a read of freed memory. The lock is gone on return: the caller must not let the
// same request be ended meanwhile.
http_session* session_of(void* handle) {
    if (!handle) return nullptr;
    const std::lock_guard lock(sessions_lock);
    return live_sessions().count(handle) ? static_cast<http_session*>(handle) : nullptr;
}

std::string utf8_of(const std::u16string& s) {
    return UnicodeString(s).to_utf8();
}

// The lambda's unsigned char parameter matters: std::tolower is undefined for negative values,
// which the bytes of UTF-8 letters are where char is signed.
std::string lower_ascii(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Gives the key by which header lines are compared: "Content-Type : text/plain" becomes
// "content-type". A line without a colon is taken whole as its name.
std::string header_name(const std::string& line) {
    const auto colon = line.find(':');
    std::string name = line.substr(0, colon == std::string::npos ? line.size() : colon);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.pop_back();
    return lower_ascii(name);
}

// Skips the version word and reads the number after it: "HTTP/1.1 404 Not Found" gives 404, and
// "HTTP/2 200", which has no reason phrase, gives 200. A missing or out-of-range number gives -1.
std::int32_t status_of_status_line(const std::string& line) {
    std::istringstream in(line);
    std::string version;
    long long value = 0;
    if (!(in >> version) || !(in >> value) || value < INT32_MIN || value > INT32_MAX) return -1;
    return static_cast<std::int32_t>(value);
}

// Maps libcurl's result to the codes plug-ins check for. A result without a counterpart keeps
// libcurl's own number, so CURLE_WRITE_ERROR reaches the caller as 23.
std::int32_t step_code_of(CURLcode code) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return error_timeout;
    case CURLE_URL_MALFORMAT:
        return error_invalid_url;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return error_unrecognized_scheme;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return error_name_not_resolved;
    case CURLE_COULDNT_CONNECT:
        return error_cannot_connect;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return error_connection_error;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
        return error_secure_failure;
    default:
        return static_cast<std::int32_t>(code);
    }
}

// Overwrites a status already taken from the answer: a transfer that breaks after "HTTP/1.1 200
// OK" ends as 12030, not 200. The step name shows only for codes without a fixed text, as in "Błąd
// w funkcji curl_easy_perform (12007)".
void http_session::fail(const char* step, std::int32_t code) {
    status = code;
    const char* fixed = restlib::localized_error_text(code);
    error = fixed ? std::string(fixed)
                  : "Błąd w funkcji " + std::string(step) + " (" + std::to_string(code) + ")";
}

const Curl_Library* http_session::client(const char* step, std::int32_t code) {
    std::string why;
    const Curl_Library* library = curl_library(&why);
    if (library == nullptr) {
        fail(step, code);
        error += ": " + why;
    }
    return library;
}

void http_session::parse_url() {
    const Curl_Library* library = client("curl_url", error_invalid_url);
    if (library == nullptr) return;
    const Curl_Library& calls = *library;
    CURLU* u = calls.url();
    if (!u) return fail("curl_url", error_invalid_url);
    char* part = nullptr;
    const std::string text = utf8_of(url);
    // With flags 0 libcurl wants a complete URL with a scheme it supports, so "host/path" is
    // refused here. The session is still created; the caller learns of the refusal from its
    // status, 12005.
    if (calls.url_set(u, CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
        calls.url_cleanup(u);
        status = error_invalid_url;
        error = "curl_url_set failed";
        return;
    }
    // Each part that libcurl returns is a string of its own, to be freed with the library's own
    // function once copied. A part the URL lacks leaves the field at its default.
    if (calls.url_get(u, CURLUPART_SCHEME, &part, 0) == CURLUE_OK)
        scheme = lower_ascii(part), calls.free_text(part);
    if (calls.url_get(u, CURLUPART_HOST, &part, 0) == CURLUE_OK) host = part, calls.free_text(part);
    if (calls.url_get(u, CURLUPART_PORT, &part, CURLU_DEFAULT_PORT) == CURLUE_OK)
        port = static_cast<std::uint16_t>(std::strtoul(part, nullptr, 10)), calls.free_text(part);
    if (calls.url_get(u, CURLUPART_PATH, &part, 0) == CURLUE_OK) path = part, calls.free_text(part);
    secure = scheme == "https";
    calls.url_cleanup(u);
}

std::size_t read_body(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto& s = *static_cast<http_session*>(user);
    // 0 tells libcurl that the body is complete. This test also keeps a null provider from being
    // called, since http_create_request sets body_length to 0 without one.
    if (s.handed_over >= s.body_length) return 0;
    const std::uint64_t room = std::min<std::uint64_t>(provider_buffer_bytes, size * count);
    try {
        for (int empty = 0; empty < restlib::max_empty_provider_reads; ++empty) {
            std::uint64_t n = s.provider(buffer, room, s.user);
            // The provider is offered the full room even near the end, and the surplus is cut
            // here. With a body of 1500 bytes and room 1024, the first call may hand over 1024; if
            // the second also answers 1024, only 476 count.
            n = std::min({n, room, s.body_length - s.handed_over});
            // An empty answer is not passed on, because libcurl would take 0 as the end of the
            // body. The provider is asked again at once, without a pause, until the bound is
            // reached.
            if (n > 0) {
                s.handed_over += n;
                return static_cast<std::size_t>(n);
            }
        }
        s.provider_stalled = true;
    } catch (...) {
        s.provider_exception = std::current_exception();
    }
    // Makes curl_easy_perform return CURLE_ABORTED_BY_CALLBACK, both for a stalled and for a
    // throwing provider; execute tells them apart by provider_stalled.
    return CURL_READFUNC_ABORT;
}

// The write and header callbacks run inside libcurl's C frames: nothing may be
// thrown through them. What is thrown is kept, 0 stops the transfer, and execute
// throws it again after curl_easy_perform.
std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& s = *static_cast<http_session*>(user);
    const std::size_t n = size * count;
    try {
        // The sizes are reported to callers as int32, so the response may not outgrow that.
        // Returning fewer bytes than were given makes libcurl stop with a write error.
        if (s.response.size() + n > static_cast<std::size_t>(INT32_MAX)) return 0;
        s.response.append(data, n);
        // The piece is stored before the observer sees it, so it stays in response even if the
        // observer throws.
        if (s.observer.on_body) s.observer.on_body(std::string_view(data, n));
        return n;
    } catch (...) {
        s.callback_exception = std::current_exception();
        return 0;
    }
}

std::size_t read_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& s = *static_cast<http_session*>(user);
    const std::size_t n = size * count;
    try {
        const std::string line(data, n);
        // One exchange can bring several status lines, for instance an interim answer before the
        // final one; each replaces the last, so the final one stands. It is set before the
        // observer runs, which can therefore already read the status.
        if (line.rfind("HTTP/", 0) == 0) s.status = status_of_status_line(line);
        if (s.observer.on_header) s.observer.on_header(line);
        return n;
    } catch (...) {
        s.callback_exception = std::current_exception();
        return 0;
    }
}

void http_session::execute() {
    // The count must restart at 0: left at body_length by an earlier start, it would make
    // read_body report the end of the body at once.
    handed_over = 0;
    provider_stalled = false;
    provider_exception = nullptr;
    callback_exception = nullptr;
    const Curl_Library* library = client("curl_easy_init", CURLE_FAILED_INIT);
    if (library == nullptr) return;
    const Curl_Library& calls = *library;
    // Frees the handle on every way out, the rethrow after the transfer included.
    const std::unique_ptr<CURL, void (*)(CURL*)> curl(calls.easy_init(), calls.easy_cleanup);
    if (!curl) return fail("curl_easy_init", CURLE_FAILED_INIT);

    // The caller's lines replace fixed headers of the same name; "Expect:" keeps a
    // large body from waiting for a continue answer.
    std::vector<std::string> lines{"Accept: application/json", "Content-Type: application/json", "Expect:"};
    // Since added lines are searched too, a later caller line replaces an earlier one of the same
    // name: two "X-Id" lines send only the second.
    for (const auto& h : headers) {
        const std::string line = utf8_of(h);
        const std::string name = header_name(line);
        const auto same = std::find_if(lines.begin(), lines.end(),
                                       [&](const std::string& l) { return header_name(l) == name; });
        if (same != lines.end())
            *same = line;
        else
            lines.push_back(line);
    }
    curl_slist* list = nullptr;
    for (const auto& l : lines)
        list = calls.slist_append(list, l.c_str());
    // libcurl keeps a pointer to this list instead of copying it, so the list has to outlive the
    // transfer.
    const std::unique_ptr<curl_slist, void (*)(curl_slist*)> header_list(list, calls.slist_free_all);

    CURL* c = curl.get();
    const std::string address = utf8_of(url);
    const std::string verb = utf8_of(method);
    calls.easy_setopt(c, CURLOPT_URL, address.c_str());
    // Refuses other schemes, which then end as error_unrecognized_scheme.
    calls.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its timeouts, which would not suit a process with
    // several threads.
    calls.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    calls.easy_setopt(c, CURLOPT_USERAGENT, "Tessaline");
    // The service's defaults: a minute to connect, half a minute without data.
    calls.easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 60L);
    calls.easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    calls.easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 30L);
    // The comparison is case-sensitive, and a GET with a body takes the other branch: it is set up
    // as a POST so that read_body supplies the body, and CURLOPT_CUSTOMREQUEST then puts the
    // caller's verb on the request line.
    if ((verb == "GET" || verb == "HEAD") && body_length == 0) {
        calls.easy_setopt(c, CURLOPT_HTTPGET, 1L);
        if (verb == "HEAD") calls.easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else {
        calls.easy_setopt(c, CURLOPT_POST, 1L);
        calls.easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_length));
        calls.easy_setopt(c, CURLOPT_READFUNCTION, read_body);
        calls.easy_setopt(c, CURLOPT_READDATA, this);
        if (verb != "POST") calls.easy_setopt(c, CURLOPT_CUSTOMREQUEST, verb.c_str());
    }
    calls.easy_setopt(c, CURLOPT_HTTPHEADER, header_list.get());
    calls.easy_setopt(c, CURLOPT_WRITEFUNCTION, write_body);
    calls.easy_setopt(c, CURLOPT_WRITEDATA, this);
    calls.easy_setopt(c, CURLOPT_HEADERFUNCTION, read_header);
    calls.easy_setopt(c, CURLOPT_HEADERDATA, this);
    const CURLcode result = calls.easy_perform(c);
    // Must come before the result is looked at: the stopped transfer also reports an error, which
    // would hide the exception. The stored copy stays set for http_start_request.
    if (callback_exception) std::rethrow_exception(callback_exception);
    // Means only that the exchange was completed; a 404 or 500 also returns here, with that number
    // in status. Redirects are not followed, so a 301 is reported as it came.
    if (result == CURLE_OK) return;
    if (result == CURLE_ABORTED_BY_CALLBACK && provider_stalled)
        return fail("http_body_provider", error_connection_error);
    fail("curl_easy_perform", step_code_of(result));
}

} // namespace

namespace restlib {

// Returns string literals, which the caller must not free, or null for a code without a fixed
// text; fail then composes one.
const char* localized_error_text(std::int32_t code) {
    switch (code) {
    case error_timeout:
        return "Upłynął limit czasu żądania";
    case error_cannot_connect:
        return "Nie udało się połączyć z serwerem";
    case error_connection_error:
        return "Połączenie zostało przerwane";
    default:
        return nullptr;
    }
}

void* http_create_request(const char16_t* url, const char16_t* method, http_body_provider provider,
                          std::uint64_t body_length, void* user) {
    try {
        auto s = std::make_unique<http_session>();
        s->url = url ? url : u"";
        s->method = method && *method ? method : u"POST";
        s->provider = provider;
        // Keeps the rule that a length above 0 implies a provider, on which read_body relies.
        s->body_length = provider ? body_length : 0;
        s->user = user;
        s->parse_url();
        const std::lock_guard lock(sessions_lock);
        // Inserted while the unique_ptr still owns the session: if the insertion throws, the
        // session is freed and null returned. Only after it does ownership pass to the handle.
        live_sessions().insert(s.get());
        return s.release();
    } catch (...) {
        return nullptr;
    }
}

void http_start_request(void* handle) {
    if (http_session* s = session_of(handle)) {
        try {
            s->execute();
        } catch (...) {
            // A callback's exception (kept for http_take_callback_exception) or the
            // request's own: the C caller sees a failed request either way.
            if (!s->callback_exception) s->callback_exception = std::current_exception();
            s->fail("curl_easy_perform", CURLE_WRITE_ERROR);
        }
    }
}

std::int32_t http_get_status_code(void* handle) {
    const http_session* s = session_of(handle);
    return s ? s->status : -1;
}

// Step codes such as 12002 or 23 and the initial -1 lie outside this range, so no separate test
// for a failed transfer is needed.
bool http_ok(void* handle) {
    const http_session* s = session_of(handle);
    return s && s->status >= 200 && s->status <= 299;
}

std::int32_t http_get_error_size(void* handle) {
    const http_session* s = session_of(handle);
    return s ? static_cast<std::int32_t>(s->error.size()) : 0;
}

void http_get_error(void* handle, char* buffer, std::int32_t length) {
    const http_session* s = session_of(handle);
    if (s && buffer && length == static_cast<std::int32_t>(s->error.size()))
        std::memcpy(buffer, s->error.data(), s->error.size());
}

// Only collects the line; execute merges it with the fixed headers at the start.
void http_set_header(void* handle, const char16_t* line) {
    if (http_session* s = session_of(handle); s && line) {
        try {
            s->headers.emplace_back(line);
        } catch (...) {
        }
    }
}

std::int32_t http_get_response_size(void* handle) {
    const http_session* s = session_of(handle);
    return s ? static_cast<std::int32_t>(s->response.size()) : 0;
}

void http_get_response(void* handle, char* buffer, std::int32_t length) {
    const http_session* s = session_of(handle);
    if (s && buffer && length == static_cast<std::int32_t>(s->response.size()))
        std::memcpy(buffer, s->response.data(), s->response.size());
}

void http_end_request(void* handle) {
    if (!handle) return;
    {
        const std::lock_guard lock(sessions_lock);
        // Whoever removes the handle from the set does the delete, so a second end of the same
        // handle finds nothing and returns. The delete runs after the lock is released, since
        // destroying the observer can run the caller's code.
        if (live_sessions().erase(handle) == 0) return;
    }
    delete static_cast<http_session*>(handle);
}

std::exception_ptr http_take_provider_exception(void* handle) {
    http_session* s = session_of(handle);
    if (!s) return nullptr;
    return std::exchange(s->provider_exception, nullptr);
}

void http_observe(void* handle, Http_Observer observer) {
    if (http_session* s = session_of(handle)) s->observer = std::move(observer);
}

std::exception_ptr http_take_callback_exception(void* handle) {
    http_session* s = session_of(handle);
    if (!s) return nullptr;
    return std::exchange(s->callback_exception, nullptr);
}

} // namespace restlib
