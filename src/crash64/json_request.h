// JSON requests over HTTP: a document written once into a body of pieces (runs of
// UTF-8 bytes in memory, and files whose Base64 text is made only while the body
// is sent, so a large attachment is never held whole), sent with the HTTP client
// of restlib.h, and the answer read back as JSON.
#pragma once

#include "crash64/json.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace json {

class http_request {
public:
    struct http_request_part {
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
        std::uint64_t position = 0;
        // 0 memory, 1 file.
        std::int32_t kind = 0;
        void* file = nullptr;
        void* (*open)(const char* path) = nullptr;
        std::uint64_t (*read)(void* handle, char* buffer, std::uint64_t capacity) = nullptr;
        void (*close)(void* handle) = nullptr;
        std::string path;

        http_request_part() = default;
        http_request_part(const http_request_part&) = delete;
        http_request_part& operator=(const http_request_part&) = delete;
        http_request_part(http_request_part&& other) noexcept;
        ~http_request_part();
        // The piece's next bytes, at most capacity; throws "cannot open resource".
        std::uint64_t read_bytes(const std::vector<char>& body, char* buffer, std::uint64_t capacity);
    };

    // Writes the document into the body; throws what writing it throws. The
    // root is not owned and must outlive the request.
    http_request(const char16_t* url, const jelement& root);

    void append_bytes(const void* bytes, std::uint64_t count);
    void append_finalize();
    void append_resource(const std::string& path, std::uint64_t file_size, void* (*open)(const char*),
                         std::uint64_t (*read)(void*, char*, std::uint64_t), void (*close)(void*));
    void add_basic_authentication(const UnicodeString& user, const UnicodeString& password);
    void add_header(const UnicodeString& line) { headers_.push_back(line); }

    void reset();
    std::uint64_t get_total_size() const;
    // The body provider's work: the current piece's next bytes.
    std::uint64_t read_bytes(char* buffer, std::uint64_t capacity);

    const std::vector<http_request_part>& parts() const { return parts_; }
    const std::vector<char>& body() const { return body_; }
    const std::vector<UnicodeString>& headers() const { return headers_; }
    const UnicodeString& url() const { return url_; }
    const jelement& root() const { return *root_; }

    // Bytes handed over, total body length; null unless the holder sets it.
    std::function<void(std::uint64_t, std::uint64_t)> progress;

private:
    std::vector<http_request_part> parts_;
    std::vector<char> body_;
    std::uint64_t flushed_ = 0;
    std::size_t current_ = 0;
    std::vector<UnicodeString> headers_;
    UnicodeString url_;
    std::uint64_t handed_over_ = 0;
    const jelement* root_;
};

struct http_response {
    std::int32_t status = 0;
    UnicodeString text;
    std::unique_ptr<jelement> answer;
};

namespace http {

// Sends the body; returns the status (an HTTP status, or the transport's error
// code). The response text is filled always, the error text when the status is
// not 2xx.
std::int32_t request(const char16_t* method, http_request& request, UnicodeString& response_text,
                     UnicodeString& error_text);
// True when the status is 2xx and the answer is empty or JSON. A 2xx answer that
// is not JSON gives status -2 and the raw answer in response.text.
bool request_json(const char16_t* method, http_request& request, http_response& response);

} // namespace http
} // namespace json
