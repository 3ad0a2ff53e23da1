// UnicodeString: the program's text type, UTF-16 code units (char16_t) with value
// semantics. Positions passed to sub_string and returned by pos count from 1, as
// the rest of the program counts; at() and data() are 0-based like the standard.
#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

class UnicodeString {
public:
    UnicodeString() = default;
    UnicodeString(const char16_t* text);
    UnicodeString(const char16_t* text, std::size_t count) : s_(text, count) {}
    UnicodeString(std::u16string text) : s_(std::move(text)) {}
    UnicodeString(std::u16string_view text) : s_(text) {}
    UnicodeString(std::size_t count, char16_t c) : s_(count, c) {}

    // Conversions from 8-bit text: UTF-8 (invalid sequences become U+FFFD) and
    // ISO 8859-1, where each byte is its own code point.
    static UnicodeString from_utf8(std::string_view utf8);
    static UnicodeString from_latin1(std::string_view latin1);
    // Plain ASCII literals in code: UnicodeString::ascii("txt_ok").
    static UnicodeString ascii(std::string_view text) { return from_latin1(text); }
    static UnicodeString from_int(long long value);
    static UnicodeString from_utf32(std::u32string_view text);

    std::string to_utf8() const;
    // Code points above 255 become '?'.
    std::string to_latin1() const;
    std::u32string to_utf32() const;

    int length() const { return static_cast<int>(s_.size()); }
    bool is_empty() const { return s_.empty(); }
    const char16_t* c_str() const { return s_.c_str(); }
    const char16_t* data() const { return s_.data(); }
    char16_t* data() { return s_.data(); }
    const std::u16string& str() const { return s_; }
    std::u16string& str() { return s_; }
    std::u16string_view view() const { return s_; }
    char16_t at(int index0) const { return s_.at(static_cast<std::size_t>(index0)); }
    char16_t& at(int index0) { return s_.at(static_cast<std::size_t>(index0)); }
    void set_length(int n) { s_.resize(n < 0 ? 0 : static_cast<std::size_t>(n)); }
    void clear() { s_.clear(); }

    // count characters from 1-based index; out-of-range parts are clipped.
    UnicodeString sub_string(int index1, int count) const;
    // 1-based position of the first occurrence, 0 when absent or when sub is empty.
    int pos(const UnicodeString& sub) const;
    int pos(char16_t c) const;
    int last_pos(char16_t c) const;

    UnicodeString upper_case() const;
    UnicodeString lower_case() const;
    // Trims code units up to and including 32 (blanks and control characters).
    UnicodeString trim() const;
    UnicodeString trim_left() const;
    UnicodeString trim_right() const;
    bool starts_with(std::u16string_view prefix) const { return view().starts_with(prefix); }
    bool ends_with(std::u16string_view suffix) const { return view().ends_with(suffix); }
    // Case-insensitive comparison over the simple case mapping of upper_case().
    int compare_ic(const UnicodeString& other) const;
    bool equals_ic(const UnicodeString& other) const { return compare_ic(other) == 0; }

    // Replaces every occurrence; ignore_case compares through upper_case().
    UnicodeString replace_all(const UnicodeString& from, const UnicodeString& to, bool ignore_case = false) const;

    UnicodeString& operator+=(const UnicodeString& o) {
        s_ += o.s_;
        return *this;
    }
    UnicodeString& operator+=(char16_t c) {
        s_ += c;
        return *this;
    }
    friend UnicodeString operator+(UnicodeString a, const UnicodeString& b) { return a += b; }
    friend UnicodeString operator+(UnicodeString a, const char16_t* b) { return a += UnicodeString(b); }
    friend UnicodeString operator+(const char16_t* a, const UnicodeString& b) { return UnicodeString(a) += b; }
    friend bool operator==(const UnicodeString& a, const UnicodeString& b) = default;
    friend std::strong_ordering operator<=>(const UnicodeString& a, const UnicodeString& b) {
        return a.s_ <=> b.s_;
    }
    friend bool operator==(const UnicodeString& a, const char16_t* b) { return a.s_ == b; }

private:
    std::u16string s_;
};

// Upper and lower case of one UTF-16 code unit (Latin-1, Latin Extended-A,
// Greek and Cyrillic letters; everything else maps to itself).
char16_t upper_char(char16_t c);
char16_t lower_char(char16_t c);

// Prints as UTF-8, for test messages and logs.
std::ostream& operator<<(std::ostream& os, const UnicodeString& s);

template <> struct std::hash<UnicodeString> {
    std::size_t operator()(const UnicodeString& s) const noexcept { return std::hash<std::u16string>{}(s.str()); }
};
