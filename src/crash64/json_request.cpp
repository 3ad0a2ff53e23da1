#include "crash64/json_request.h"

#include "crash64/json_text.h"
#include "crash64/restlib.h"

#include <cstring>
#include <stdexcept>

namespace json {

http_request::http_request_part::http_request_part(http_request_part&& o) noexcept
    : offset(o.offset), length(o.length), position(o.position), kind(o.kind), file(o.file), open(o.open),
      read(o.read), close(o.close), path(std::move(o.path)) {
    o.file = nullptr;
}

http_request::http_request_part::~http_request_part() {
    if (file && close) close(file);
}

std::uint64_t http_request::http_request_part::read_bytes(const std::vector<char>& body, char* buffer,
                                                          std::uint64_t capacity) {
    if (position >= length) return 0;
    std::uint64_t n = std::min(length - position, capacity);
    if (kind == 1) {
        if (!file) file = open(path.c_str());
        if (!file) throw std::runtime_error("cannot open resource");
        n = read(file, buffer, n);
        if (position + n >= length) {
            close(file);
            file = nullptr;
        }
    } else {
        std::memcpy(buffer, body.data() + offset + position, n);
    }
    position += n;
    return n;
}

http_request::http_request(const char16_t* url, const jelement& root) : url_(url), root_(&root) {
    root.append_to(*this);
    append_finalize();
}

void http_request::append_bytes(const void* bytes, std::uint64_t count) {
    const auto* p = static_cast<const char*>(bytes);
    body_.insert(body_.end(), p, p + count);
}

void http_request::append_finalize() {
    if (body_.size() != flushed_) {
        http_request_part part;
        part.offset = flushed_;
        part.length = body_.size() - flushed_;
        parts_.push_back(std::move(part));
    }
    flushed_ = body_.size();
}

void http_request::append_resource(const std::string& path, std::uint64_t file_size,
                                   void* (*open)(const char*),
                                   std::uint64_t (*read)(void*, char*, std::uint64_t), void (*close)(void*)) {
    append_finalize();
    http_request_part part;
    part.length = (file_size + 2) / 3 * 4;
    part.kind = 1;
    part.open = open;
    part.read = read;
    part.close = close;
    part.path = path;
    parts_.push_back(std::move(part));
}

void http_request::add_basic_authentication(const UnicodeString& user, const UnicodeString& password) {
    const impl::Byte_Text credentials = impl::unicode_to_utf8(user + u":" + password);
    UnicodeString encoded;
    impl::to_base64(credentials.bytes.get(), credentials.length, encoded, true);
    headers_.push_back(UnicodeString(u"Authorization: Basic ") + encoded);
}

void http_request::reset() {
    current_ = 0;
    handed_over_ = 0;
    for (auto& part : parts_) {
        part.position = 0;
        if (part.file) {
            part.close(part.file);
            part.file = nullptr;
        }
    }
}

std::uint64_t http_request::get_total_size() const {
    std::uint64_t total = 0;
    for (const auto& part : parts_)
        total += part.length;
    return total;
}

std::uint64_t http_request::read_bytes(char* buffer, std::uint64_t capacity) {
    if (current_ >= parts_.size()) return 0;
    http_request_part& part = parts_[current_];
    const std::uint64_t n = part.read_bytes(body_, buffer, capacity);
    if (part.position == part.length) ++current_;
    handed_over_ += n;
    if (progress) progress(handed_over_, get_total_size());
    return n;
}

namespace http {

using namespace restlib;

namespace {

std::uint64_t request_read(void* buffer, std::uint64_t capacity, void* user) {
    return static_cast<http_request*>(user)->read_bytes(static_cast<char*>(buffer), capacity);
}

struct Request_Handle {
    void* handle;
    ~Request_Handle() { http_end_request(handle); }
};

} // namespace

std::int32_t request(const char16_t* method, http_request& request, UnicodeString& response_text,
                     UnicodeString& error_text) {
    request.reset();
    const std::uint64_t total = request.get_total_size();
    Request_Handle h{http_create_request(request.url().c_str(), method, &request_read, total, &request)};
    for (const auto& line : request.headers())
        http_set_header(h.handle, line.c_str());
    http_start_request(h.handle);
    if (const std::exception_ptr failure = http_take_provider_exception(h.handle))
        std::rethrow_exception(failure);
    const std::int32_t status = http_get_status_code(h.handle);
    if (!http_ok(h.handle)) {
        const std::int32_t size = http_get_error_size(h.handle);
        std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
        if (size > 0) http_get_error(h.handle, bytes.data(), size);
        impl::ansi_to_unicode(bytes.data(), bytes.size(), error_text);
    }
    const std::int32_t size = http_get_response_size(h.handle);
    if (size < 1) {
        response_text.clear();
    } else {
        std::string bytes(static_cast<std::size_t>(size), '\0');
        http_get_response(h.handle, bytes.data(), size);
        impl::utf8_to_unicode(bytes.data(), bytes.size(), response_text);
    }
    return status;
}

bool request_json(const char16_t* method, http_request& req, http_response& response) {
    UnicodeString answer_text;
    response.status = request(method, req, answer_text, response.text);
    response.answer.reset();
    jelement* answer = nullptr;
    if (answer_text.is_empty() || parse(answer_text, answer)) {
        response.answer.reset(answer);
        if (response.status >= 200 && response.status <= 299) {
            response.text.clear();
            return true;
        }
        return false;
    }
    if (response.status >= 200 && response.status <= 299) response.status = -2;
    response.text = answer_text;
    return false;
}

} // namespace http
} // namespace json
