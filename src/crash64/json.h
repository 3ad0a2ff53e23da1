// The JSON document model of the error report and of plug-ins' JSON requests:
// objects (members in the order they were last set), arrays and scalar values as
// a tree of owned elements; each prints itself as wide text and writes itself as
// UTF-8 into a request body, where a string may stand for a whole file that is
// read, Base64-encoded, only while the request is sent. The parser reads text
// into the same classes.
//
// Misuse of the accessors throws std::runtime_error (std::out_of_range for
// "idx is out of range") with short English texts; the parser answers false for
// bad input and never throws for it. Not thread-safe: one document, one thread.
#pragma once

#include "platform/unicode_string.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace json {

class http_request;

class jelement {
public:
    // Type tags: bit patterns; the scalar family has the bit 8 and its kind in
    // the low two bits.
    static constexpr std::int32_t type_object = 4;
    static constexpr std::int32_t type_array = 16;
    static constexpr std::int32_t type_null = 8;
    static constexpr std::int32_t type_string = 9;
    static constexpr std::int32_t type_number = 10;
    static constexpr std::int32_t type_boolean = 11;

    explicit jelement(std::int32_t tag) : type(tag) {}
    virtual ~jelement() = default;
    virtual UnicodeString to_string() const = 0;
    // A deep copy; the caller owns it.
    virtual jelement* clone() const = 0;
    // Appends the element's UTF-8 JSON to the request's body; throws "cannot read
    // file" for a file value whose file cannot be opened.
    virtual void append_to(http_request& request) const = 0;

    std::int32_t type;

protected:
    jelement(const jelement&) = default;
    jelement& operator=(const jelement&) = default;
};

class jvalue : public jelement {
public:
    jvalue() : jelement(type_null) {}
    // 8-bit text in the system's code page.
    explicit jvalue(const char* text);
    explicit jvalue(const UnicodeString& text) : jelement(type_string), text_(text) {}
    explicit jvalue(const char16_t* text) : jvalue(UnicodeString(text)) {}
    // Bytes, held as their Base64 text.
    jvalue(const void* bytes, std::int32_t count);
    // The local date and time in ISO 8601 with the offset in force then (date_time_text).
    explicit jvalue(std::chrono::system_clock::time_point when);
    // A number, boolean or null as the parser makes them: the literal as read.
    static jvalue literal(std::int32_t tag, const UnicodeString& text);
    // A string whose content is the file at path (8-bit, the system's code page).
    static jvalue from_file(const char* path);
    static UnicodeString to_wstring(std::chrono::system_clock::time_point when);
    static bool is_jvalue(std::int32_t tag) { return tag != type_object && tag != type_array; }

    const UnicodeString& text() const { return text_; }
    bool is_file() const { return file_; }

    UnicodeString to_string() const override;
    jelement* clone() const override { return new jvalue(*this); }
    void append_to(http_request& request) const override;

    // The file functions a file value hands to the request.
    static void* file_open(const char* path);
    // Reads up to (capacity / 4) * 3 bytes and writes their Base64 into buffer.
    static std::uint64_t file_read(void* handle, char* buffer, std::uint64_t capacity);
    static void file_close(void* handle);

private:
    UnicodeString text_;
    bool file_ = false;
};

class jarray;

class jobject : public jelement {
public:
    jobject() : jelement(type_object) {}
    jobject(const jobject& other);
    jobject& operator=(const jobject& other);
    ~jobject() override = default;

    void set(const UnicodeString& key, const jelement& element);
    // Takes the element into ownership.
    void set_element(const UnicodeString& key, jelement* element);
    bool has(const UnicodeString& key) const;
    bool has(const UnicodeString& key, std::int32_t tag_mask) const;
    std::int32_t get_type(const UnicodeString& key) const;
    jarray& get_array(const UnicodeString& key) const;
    bool try_get_array(const UnicodeString& key, jarray& target) const;
    jobject& get_object(const UnicodeString& key) const;
    bool try_get_object(const UnicodeString& key, jobject& target) const;
    // The member itself, or null when the key is missing.
    jelement* find(const UnicodeString& key) const;
    void get_properties(std::vector<UnicodeString>& keys) const;
    std::size_t size() const { return members_.size(); }

    UnicodeString to_string() const override;
    jelement* clone() const override;
    void append_to(http_request& request) const override;

private:
    struct Entry {
        std::int32_t number;
        std::unique_ptr<jelement> element;
    };
    // Keys with their members in insertion order.
    std::vector<std::pair<const UnicodeString*, const jelement*>> get_order() const;
    const Entry& entry(const UnicodeString& key) const;

    std::map<UnicodeString, Entry> members_;
    std::int32_t next_number_ = 0;
};

class jarray : public jelement {
public:
    jarray() : jelement(type_array) {}
    jarray(const jarray& other);
    jarray& operator=(const jarray& other);
    ~jarray() override = default;

    void push_back(const jelement& element);
    void push_back_element(jelement* element);
    void set_element(std::int32_t index, jelement* element);
    void set(std::int32_t index, const jelement& element);
    jobject& get_object(std::size_t index) const;
    bool try_get_object(std::size_t index, jobject& target) const;
    std::size_t size() const { return elements_.size(); }
    jelement& at(std::size_t index) const;
    void clear() { elements_.clear(); }

    UnicodeString to_string() const override;
    jelement* clone() const override { return new jarray(*this); }
    void append_to(http_request& request) const override;

private:
    std::vector<std::unique_ptr<jelement>> elements_;
};

// Parsing: the text is cut into tokens first, then read by recursive descent.
// Lenient: a comma before a closing bracket or brace is accepted, and a word
// reads as a number when a number can be read from its start ("12abc").
// Nesting deeper than max_nesting_depth fails.
constexpr int max_nesting_depth = 512;

// One element of whatever kind the text starts with; tokens after it are ignored.
// The caller owns *element; null on failure.
bool parse(const UnicodeString& text, jelement*& element);
// Exactly one object (array, scalar) and nothing after it. On an error inside,
// the target holds what was read up to it.
bool parse(const UnicodeString& text, jobject& target);
bool parse(const UnicodeString& text, jarray& target);
bool parse(const UnicodeString& text, jvalue& target);

namespace impl {

enum token_kind : std::int32_t {
    token_string = 0,
    token_number = 1,
    token_constant = 2,
    token_op = 3,
    token_invalid = 4,
    token_eof = 5,
};

struct token {
    token_kind kind;
    std::u16string text;
};

class jparser {
public:
    static UnicodeString escape(const UnicodeString& text);
    static const char16_t* kind_to_string(token_kind kind);
    static token_kind get_token_kind(const std::u16string& word);

    bool scan(const UnicodeString& text);
    jelement* parse_element();
    jobject* parse_object();
    jarray* parse_array();
    jvalue* parse_value();

    void set_initial_state();
    bool accept(token_kind kind, const char16_t* text = nullptr);
    void expect(token_kind kind, const char16_t* text = nullptr);
    bool error() const { return error_; }
    const std::vector<UnicodeString>& diagnostics() const { return diagnostics_; }
    const std::vector<token>& tokens() const { return tokens_; }

private:
    const token* next() const;
    void fail(UnicodeString diagnostic);
    bool end_word(std::u16string& word);

    std::vector<token> tokens_;
    // Index of the cursor's token; -1 before the first.
    std::ptrdiff_t cursor_ = -1;
    bool error_ = false;
    int depth_ = 0;
    std::vector<UnicodeString> diagnostics_;
};

} // namespace impl
} // namespace json
