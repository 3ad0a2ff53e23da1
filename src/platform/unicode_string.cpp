/*
 * Text enters through the from_ converters, is held as UTF-16 code units in s_, and leaves through
 * the to_ converters. The UTF-8 and UTF-32 conversions share append_code_point and
 * for_each_code_point, so in both directions U+FFFD stands in for what is not a valid code point,
 * and bad input is not reported to the caller. Searching, trimming and case mapping work on single
 * code units instead, where a surrogate pair counts as two positions. compare_ic and replace_all
 * fold case through upper_char, one unit to one unit, which keeps offsets unchanged.
 */
#include "platform/unicode_string.h"

#include <algorithm>
#include <ostream>

UnicodeString::UnicodeString(const char16_t* text) {
    // A null pointer leaves the string empty; assigning it to s_ would be undefined behaviour.
    if (text) s_ = text;
}

UnicodeString UnicodeString::from_latin1(std::string_view latin1) {
    UnicodeString r;
    r.s_.reserve(latin1.size());
    // The loop variable is unsigned because plain char may be signed: byte 0xE9 would then widen
    // to 0xFFE9 instead of 0x00E9.
    for (unsigned char c : latin1) r.s_ += static_cast<char16_t>(c);
    return r;
}

UnicodeString UnicodeString::from_int(long long value) { return ascii(std::to_string(value)); }

namespace {

void append_code_point(std::u16string& out, char32_t cp) {
    if (cp >= 0x110000 || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        // A pair carries 20 bits, ten in each half: U+1F600 leaves 0xF600, whose upper part 0x3D
        // gives 0xD83D and lower part 0x200 gives 0xDE00.
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

// Relies on for_each_code_point having replaced lone surrogates. U+20AC, for example, takes three
// bytes: E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Walks UTF-16 as code points; an unpaired surrogate becomes U+FFFD.
template <typename F> void for_each_code_point(const std::u16string& s, F&& f) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        // The size test must come before s[i + 1] is read; a high surrogate at the very end then
        // falls to the branch below.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        f(c);
    }
}

bool is_trim_char(char16_t c) { return c <= 32; }

} // namespace

UnicodeString UnicodeString::from_utf8(std::string_view utf8) {
    UnicodeString r;
    r.s_.reserve(utf8.size());
    std::size_t i = 0;
    const std::size_t n = utf8.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        char32_t cp;
        int extra;
        if (c < 0x80) {
            cp = c;
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            // A byte that cannot begin a sequence: a stray continuation byte (0x80 to 0xBF) or
            // 0xF8 and above.
            append_code_point(r.s_, 0xFFFD);
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= n || (static_cast<unsigned char>(utf8[i + k]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        if (!ok) {
            append_code_point(r.s_, 0xFFFD);
            // Skips the lead byte alone, so that the byte that broke the sequence is read again on
            // its own: E2 41 gives U+FFFD and then "A".
            ++i;
            continue;
        }
        // Overlong forms are invalid.
        static constexpr char32_t min_for_extra[] = {0, 0x80, 0x800, 0x10000};
        // C0 80 decodes to 0, below the 0x80 that two bytes must reach, so the two bytes together
        // become one U+FFFD. Encoded surrogates and values past 0x10FFFF are left to
        // append_code_point.
        if (cp < min_for_extra[extra]) cp = 0xFFFD;
        append_code_point(r.s_, cp);
        i += extra + 1;
    }
    return r;
}

UnicodeString UnicodeString::from_utf32(std::u32string_view text) {
    UnicodeString r;
    for (char32_t c : text) append_code_point(r.s_, c);
    return r;
}

std::string UnicodeString::to_utf8() const {
    std::string out;
    out.reserve(s_.size());
    for_each_code_point(s_, [&](char32_t c) { append_utf8(out, c); });
    return out;
}

std::string UnicodeString::to_latin1() const {
    std::string out;
    out.reserve(s_.size());
    // Goes unit by unit, so a surrogate pair gives two question marks.
    for (char16_t c : s_) out += c < 256 ? static_cast<char>(c) : '?';
    return out;
}

std::u32string UnicodeString::to_utf32() const {
    std::u32string out;
    for_each_code_point(s_, [&](char32_t c) { out += c; });
    return out;
}

UnicodeString UnicodeString::sub_string(int index1, int count) const {
    const int len = length();
    if (count <= 0 || index1 > len) return {};
    int start = index1 < 1 ? 0 : index1 - 1;
    // Positions before the first character use up part of count: sub_string(-1, 5) on "abcdef"
    // covers positions -1 to 3, so count drops to 3 and the result is "abc".
    if (index1 < 1) count += index1 - 1;
    if (count <= 0) return {};
    // start is below the length here, as substr requires; a count reaching past the end is cut by
    // substr itself.
    return UnicodeString(s_.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(count)));
}

int UnicodeString::pos(const UnicodeString& sub) const {
    // find would report an empty string at offset 0, which would come back as position 1.
    if (sub.s_.empty()) return 0;
    auto p = s_.find(sub.s_);
    return p == std::u16string::npos ? 0 : static_cast<int>(p) + 1;
}

int UnicodeString::pos(char16_t c) const {
    auto p = s_.find(c);
    return p == std::u16string::npos ? 0 : static_cast<int>(p) + 1;
}

int UnicodeString::last_pos(char16_t c) const {
    auto p = s_.rfind(c);
    return p == std::u16string::npos ? 0 : static_cast<int>(p) + 1;
}

char16_t upper_char(char16_t c) {
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    // 0xF7 is the division sign, which sits among the letters but has no case; lower_char leaves
    // out the multiplication sign 0xD7 likewise.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<char16_t>(c - 32);
    // The capital of this letter lies outside Latin-1, so the fixed distance of 32 does not apply.
    if (c == 0xFF) return 0x178;
    // Latin Extended-A pairs: even upper, odd lower, with two shifted runs.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return (c & 1) ? static_cast<char16_t>(c - 1) : c;
    // In these runs the capital is odd: 0x142 maps to 0x141, while in the runs above 0x105 maps to
    // 0x104.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : static_cast<char16_t>(c - 1);
    // Final sigma, 0x3C2, maps to itself: 32 below it is 0x3A2, which is no letter.
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<char16_t>(c - 32);
    if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 32);
    if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 80);
    return c;
}

char16_t lower_char(char16_t c) {
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<char16_t>(c + 32);
    if (c == 0x178) return 0xFF;
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return (c & 1) ? c : static_cast<char16_t>(c + 1);
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? static_cast<char16_t>(c + 1) : c;
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return static_cast<char16_t>(c + 32);
    if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 32);
    if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 80);
    return c;
}

UnicodeString UnicodeString::upper_case() const {
    UnicodeString r(*this);
    for (auto& c : r.s_) c = upper_char(c);
    return r;
}

UnicodeString UnicodeString::lower_case() const {
    UnicodeString r(*this);
    for (auto& c : r.s_) c = lower_char(c);
    return r;
}

UnicodeString UnicodeString::trim() const { return trim_left().trim_right(); }

UnicodeString UnicodeString::trim_left() const {
    std::size_t i = 0;
    while (i < s_.size() && is_trim_char(s_[i])) ++i;
    return UnicodeString(s_.substr(i));
}

UnicodeString UnicodeString::trim_right() const {
    // Text made up of blanks alone brings n down to 0 and gives an empty string.
    std::size_t n = s_.size();
    while (n > 0 && is_trim_char(s_[n - 1])) --n;
    return UnicodeString(s_.substr(0, n));
}

// Orders by the values of the upper-cased units, not by a language's alphabet; when one text is
// the beginning of the other, the shorter comes first.
int UnicodeString::compare_ic(const UnicodeString& other) const {
    const std::size_t n = std::min(s_.size(), other.s_.size());
    for (std::size_t i = 0; i < n; ++i) {
        char16_t a = upper_char(s_[i]), b = upper_char(other.s_[i]);
        if (a != b) return a < b ? -1 : 1;
    }
    if (s_.size() == other.s_.size()) return 0;
    return s_.size() < other.s_.size() ? -1 : 1;
}

UnicodeString UnicodeString::replace_all(const UnicodeString& from, const UnicodeString& to, bool ignore_case) const {
    // An empty needle would match at i without moving it on, and the loop below would not end.
    if (from.is_empty()) return *this;
    // Matches are sought in the folded copy but the text is taken from s_. This needs upper_case()
    // to keep the length, so that an offset in hay is the same offset in s_.
    const std::u16string hay = ignore_case ? upper_case().s_ : s_;
    const std::u16string needle = ignore_case ? from.upper_case().s_ : from.s_;
    std::u16string out;
    out.reserve(s_.size());
    std::size_t i = 0;
    for (;;) {
        auto p = hay.find(needle, i);
        if (p == std::u16string::npos) break;
        out.append(s_, i, p - i);
        out += to.s_;
        // Continues after the match in hay, so inserted text is not searched again: replacing "a"
        // with "aa" in "aba" gives "aabaa".
        i = p + needle.size();
    }
    out.append(s_, i, std::u16string::npos);
    return UnicodeString(std::move(out));
}

std::ostream& operator<<(std::ostream& os, const UnicodeString& s) { return os << s.to_utf8(); }
