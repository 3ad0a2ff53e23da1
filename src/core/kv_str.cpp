#include "core/kv_str.h"

#include "core/fatal_error.h"
#include "platform/unicode_string.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Windows-1250, bytes 0x80 to 0xFF; the unassigned bytes keep their own number.
constexpr char16_t w1250_high[128] = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021, 0x0088, 0x2030, 0x0160, 0x2039, 0x015A,
    0x0164, 0x017D, 0x0179, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154,
    0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD,
    0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA,
    0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4,
    0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

char16_t unit_of_byte(unsigned char b) {
    return b < 0x80 ? char16_t{b} : w1250_high[b - 0x80];
}

char byte_of_unit(char16_t u) {
    if (u < 0x80) return static_cast<char>(u);
    for (int i = 0; i < 128; ++i)
        if (w1250_high[i] == u) return static_cast<char>(0x80 + i);
    return '?';
}

char16_t folded(char c) {
    return lower_char(unit_of_byte(static_cast<unsigned char>(c)));
}

int sign_of(int v) {
    return (v > 0) - (v < 0);
}

} // namespace

std::string system_8bit_from_utf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t u : text)
        out += byte_of_unit(u);
    return out;
}

std::u16string utf16_from_system_8bit(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char c : text)
        out += unit_of_byte(static_cast<unsigned char>(c));
    return out;
}

KvStr::KvStr(const KvStr& other) {
    *this = other;
}

KvStr& KvStr::operator=(const KvStr& other) {
    if (this == &other) return *this;
    if (other.is_null()) {
        free();
        return *this;
    }
    const int n = other.length();
    reserve(n + 1);
    std::memcpy(chars_, other.chars_, static_cast<std::size_t>(n));
    chars_[n] = '\0';
    header()->length = n;
    return *this;
}

KvStr& KvStr::operator=(KvStr&& other) noexcept {
    if (this != &other) {
        free();
        chars_ = other.chars_;
        other.chars_ = nullptr;
    }
    return *this;
}

KvStr::Header* KvStr::header() const {
    return reinterpret_cast<Header*>(chars_ - sizeof(Header));
}

int KvStr::length() const {
    return chars_ != nullptr ? header()->length : 0;
}

int KvStr::capacity() const {
    return chars_ != nullptr ? header()->capacity : 0;
}

// One byte beyond the capacity is always allocated and kept zero, so even a
// string of capacity 0 is terminated. New bytes are zero.
void KvStr::reallocate(std::int64_t new_capacity) {
    if (new_capacity < 0 || new_capacity > std::numeric_limits<std::int32_t>::max() - 16)
        fatal_out_of_memory();
    const bool fresh = chars_ == nullptr;
    const std::int64_t old_area = fresh ? 0 : std::int64_t{capacity()} + 1;
    const std::int64_t new_area = new_capacity + 1;
    void* block = std::realloc(fresh ? nullptr : static_cast<void*>(header()),
                               sizeof(Header) + static_cast<std::size_t>(new_area));
    if (block == nullptr) fatal_out_of_memory();
    chars_ = static_cast<char*>(block) + sizeof(Header);
    if (fresh) header()->length = 0;
    if (new_area > old_area) std::memset(chars_ + old_area, 0, static_cast<std::size_t>(new_area - old_area));
    header()->capacity = static_cast<std::int32_t>(new_capacity);
    if (header()->length > header()->capacity) header()->length = header()->capacity;
    chars_[header()->length] = '\0';
}

void KvStr::grow_for(std::int64_t added) {
    if (chars_ == nullptr || length() + added >= capacity()) reallocate(2 * (added + capacity()) + 1);
}

void KvStr::reserve(int n) {
    if (n < 0) n = 0;
    if (chars_ == nullptr || capacity() < n) reallocate(n);
}

void KvStr::set_length(int n) {
    if (n < 0) n = 0;
    if (n == std::numeric_limits<int>::max()) fatal_out_of_memory();
    reserve(n + 1);
    chars_[n] = '\0';
    header()->length = n;
}

void KvStr::assign(const char* text) {
    if (text == nullptr || *text == '\0') {
        clear();
        return;
    }
    if (chars_ != nullptr && text >= chars_ && text <= chars_ + capacity()) {
        const std::string copy(text);
        assign(copy.c_str());
        return;
    }
    const std::size_t n = std::strlen(text);
    if (n >= static_cast<std::size_t>(std::numeric_limits<int>::max())) fatal_out_of_memory();
    assign_counted(text, static_cast<int>(n) + 1);
}

void KvStr::assign_counted(const char* bytes, int n) {
    if (n < 1 || bytes == nullptr) {
        clear();
        return;
    }
    if (chars_ != nullptr && bytes >= chars_ && bytes <= chars_ + capacity()) {
        const std::string copy(bytes, static_cast<std::size_t>(n - 1));
        assign_counted(copy.data(), n);
        return;
    }
    set_length(n - 1);
    std::memcpy(chars_, bytes, static_cast<std::size_t>(n - 1));
}

void KvStr::assign_w(const char16_t* text) {
    if (text == nullptr) {
        clear();
        return;
    }
    assign(system_8bit_from_utf16(text).c_str());
}

void KvStr::append(const char* text) {
    if (chars_ == nullptr) {
        assign(text);
        return;
    }
    if (text == nullptr) return;
    if (text >= chars_ && text <= chars_ + capacity()) {
        const std::string copy(text);
        append(copy.c_str());
        return;
    }
    const std::size_t n = std::strlen(text);
    if (n >= static_cast<std::size_t>(std::numeric_limits<int>::max())) fatal_out_of_memory();
    append_bytes(text, static_cast<int>(n));
}

void KvStr::append_char(char c) {
    if (c == '\0') return;
    append_bytes(&c, 1);
}

void KvStr::append_bytes(const char* bytes, int n) {
    if (n <= 0 || bytes == nullptr) return;
    std::string copy;
    if (chars_ != nullptr && bytes >= chars_ && bytes <= chars_ + capacity()) {
        copy.assign(bytes, static_cast<std::size_t>(n));
        bytes = copy.data();
    }
    grow_for(n);
    const int at = length();
    std::memcpy(chars_ + at, bytes, static_cast<std::size_t>(n));
    header()->length = at + n;
    chars_[at + n] = '\0';
}

void KvStr::append_w(const char16_t* text) {
    if (text != nullptr) append(system_8bit_from_utf16(text).c_str());
}

void KvStr::clear() {
    if (chars_ == nullptr) return;
    header()->length = 0;
    chars_[0] = '\0';
}

void KvStr::free() {
    if (chars_ != nullptr) std::free(header());
    chars_ = nullptr;
}

int KvStr::compare(const char* text) const {
    return sign_of(std::strcmp(c_str(), text != nullptr ? text : ""));
}

int KvStr::compare_nocase(const char* text) const {
    const char* a = c_str();
    const char* b = text != nullptr ? text : "";
    for (;; ++a, ++b) {
        const char16_t x = folded(*a);
        const char16_t y = folded(*b);
        if (x != y) return x < y ? -1 : 1;
        if (*a == '\0') return 0;
    }
}

bool KvStr::equals(const char* text) const {
    if (text == nullptr) return false;
    return view() == std::string_view(text);
}

bool KvStr::same_as(const char* text) const {
    if (text == nullptr) return is_null();
    return view() == std::string_view(text);
}

bool KvStr::ends_with_nocase(const char* suffix) const {
    if (chars_ == nullptr) return false;
    const std::size_t n = suffix != nullptr ? std::strlen(suffix) : 0;
    const auto len = static_cast<std::size_t>(length());
    if (len < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (folded(chars_[len - n + i]) != folded(suffix[i])) return false;
    return true;
}

const KvStr& empty_kvstr() {
    static const KvStr empty;
    return empty;
}
