#include "crash64/json_text.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace json::impl {
namespace {

Byte_Text byte_text_of(const std::string& s) {
    Byte_Text out;
    out.length = s.size();
    out.bytes = std::make_unique<char[]>(s.size() + 1);
    std::memcpy(out.bytes.get(), s.data(), s.size());
    out.bytes[s.size()] = '\0';
    return out;
}

constexpr char base64_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

void ansi_to_unicode(const char* bytes, std::size_t count, UnicodeString& target) {
    utf8_to_unicode(bytes, count, target);
}

Byte_Text unicode_to_ansi(const UnicodeString& text) {
    return unicode_to_utf8(text);
}

void utf8_to_unicode(const char* bytes, std::size_t count, UnicodeString& target) {
    target = count == 0 ? UnicodeString() : UnicodeString::from_utf8(std::string_view(bytes, count));
}

Byte_Text unicode_to_utf8(const UnicodeString& text) {
    return byte_text_of(text.to_utf8());
}

std::size_t base64_into(const void* bytes, std::size_t count, char* out, bool completion) {
    const auto* in = static_cast<const unsigned char*>(bytes);
    char* o = out;
    std::size_t i = 0;
    for (; i + 3 <= count; i += 3) {
        const unsigned v = (unsigned(in[i]) << 16) | (unsigned(in[i + 1]) << 8) | in[i + 2];
        *o++ = base64_alphabet[(v >> 18) & 63];
        *o++ = base64_alphabet[(v >> 12) & 63];
        *o++ = base64_alphabet[(v >> 6) & 63];
        *o++ = base64_alphabet[v & 63];
    }
    const std::size_t rest = count - i;
    if (rest > 0) {
        unsigned v = unsigned(in[i]) << 16;
        if (rest == 2) v |= unsigned(in[i + 1]) << 8;
        *o++ = base64_alphabet[(v >> 18) & 63];
        *o++ = base64_alphabet[(v >> 12) & 63];
        if (rest == 2) *o++ = base64_alphabet[(v >> 6) & 63];
        if (completion) {
            *o++ = '=';
            if (rest == 1) *o++ = '=';
        }
    }
    return static_cast<std::size_t>(o - out);
}

void to_base64(const void* bytes, std::size_t count, std::string& target, bool completion) {
    target.resize((count + 2) / 3 * 4);
    target.resize(base64_into(bytes, count, target.data(), completion));
}

void to_base64(const void* bytes, std::size_t count, UnicodeString& target, bool completion) {
    std::string narrow;
    to_base64(bytes, count, narrow, completion);
    target = UnicodeString::ascii(narrow);
}

int standard_bias_minutes() {
    tzset();
    // timezone: seconds west of UTC in standard time, as the bias counts.
    return static_cast<int>(timezone / 60);
}

UnicodeString zone_suffix(int bias) {
    if (bias == 0) return u"Z";
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%+03d:%02d", bias / -60, std::abs(bias % 60));
    return UnicodeString::ascii(buffer);
}

UnicodeString date_time_text(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return {};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    // The offset in force at that moment (summer time included), east of UTC;
    // the bias counts west.
    return UnicodeString::ascii(text) + zone_suffix(static_cast<int>(-local.tm_gmtoff / 60));
}

namespace datetime {

bool parser::try_parse(const UnicodeString& text, Calendar_Fields& fields) {
    text_ = text.str();
    position_ = -1;
    error_ = false;
    fields = Calendar_Fields{};
    parse_datetime(fields);
    return !error_;
}

bool parser::accept(char16_t c) {
    if (peek() != c || c == 0) return false;
    advance();
    return true;
}

char16_t parser::peek() const {
    const std::ptrdiff_t next = position_ + 1;
    return next < static_cast<std::ptrdiff_t>(text_.size()) ? text_[static_cast<std::size_t>(next)] : u'\0';
}

void parser::advance() {
    if (position_ < static_cast<std::ptrdiff_t>(text_.size())) ++position_;
}

void parser::expect(char16_t c) {
    if (!accept(c)) error_ = true;
}

char16_t parser::current() {
    if (position_ < 0 || position_ >= static_cast<std::ptrdiff_t>(text_.size())) {
        error_ = true;
        return u'\0';
    }
    return text_[static_cast<std::size_t>(position_)];
}

int parser::parse_digit() {
    advance();
    const char16_t c = current();
    if (c < u'0' || c > u'9') {
        error_ = true;
        return 0;
    }
    return c - u'0';
}

int parser::parse_number(int digits) {
    int value = 0;
    for (int i = 0; i < digits && !error_; ++i)
        value = value * 10 + parse_digit();
    return value;
}

void parser::parse_datetime(Calendar_Fields& fields) {
    parse_date(fields);
    if (!error_ && peek() == u'T') {
        advance();
        parse_time(fields);
        if (!error_) parse_timezone(fields);
    }
    if (!error_ && position_ + 1 < static_cast<std::ptrdiff_t>(text_.size())) error_ = true;
}

void parser::parse_date(Calendar_Fields& fields) {
    if (accept(u'-')) {
        fields.year = parse_number(4);
        return;
    }
    fields.year = parse_number(4);
    if (error_) return;
    const bool extended = accept(u'-');
    if (peek() == u'W') {
        error_ = true;
        return;
    }
    fields.month = parse_number(2);
    if (error_) return;
    if (extended) expect(u'-');
    fields.day = parse_number(2);
}

void parser::parse_time(Calendar_Fields& fields) {
    fields.hour = parse_number(2);
    if (error_) return;
    if (accept(u':')) {
        fields.minute = parse_number(2);
        if (!error_ && accept(u':')) fields.second = parse_number(2);
        return;
    }
    fields.minute = parse_number(2);
    if (!error_ && peek() >= u'0' && peek() <= u'9') fields.second = parse_number(2);
}

void parser::parse_timezone(Calendar_Fields& fields) {
    if (accept(u'Z')) {
        adjust_for_utc_offset(fields, 0);
        return;
    }
    int sign = 0;
    if (accept(u'+'))
        sign = 1;
    else if (accept(u'-'))
        sign = -1;
    if (sign == 0) return;
    const int hours = parse_number(2);
    int minutes = 0;
    accept(u':');
    if (!error_ && peek() >= u'0' && peek() <= u'9') minutes = parse_number(2);
    if (error_) return;
    // The text's time minus its offset is UTC; local standard time is UTC minus the bias.
    adjust_for_utc_offset(fields, -sign * (hours * 60 + minutes));
}

void parser::adjust_for_utc_offset(Calendar_Fields& fields, int minutes) {
    using namespace std::chrono;
    const year_month_day date{year{fields.year}, month{static_cast<unsigned>(fields.month)},
                              day{static_cast<unsigned>(fields.day)}};
    // A year-only date has no calendar day to shift.
    if (!date.ok()) return;
    auto time =
        sys_days{date} + hours{fields.hour} + std::chrono::minutes{fields.minute} + seconds{fields.second};
    time += std::chrono::minutes{minutes - standard_bias_minutes()};
    const auto days_part = floor<days>(time);
    const year_month_day shifted{days_part};
    const hh_mm_ss clock{time - days_part};
    fields.year = static_cast<int>(shifted.year());
    fields.month = static_cast<int>(static_cast<unsigned>(shifted.month()));
    fields.day = static_cast<int>(static_cast<unsigned>(shifted.day()));
    fields.hour = static_cast<int>(clock.hours().count());
    fields.minute = static_cast<int>(clock.minutes().count());
    fields.second = static_cast<int>(clock.seconds().count());
}

} // namespace datetime
} // namespace json::impl
