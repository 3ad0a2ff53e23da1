// Text conversions the JSON values and requests share: wide text to and from the
// system's 8-bit code page and UTF-8, Base64, and the date-time text of a JSON
// string value with its reader.
#pragma once

#include "platform/unicode_string.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace json::impl {

// A zero-terminated byte array and its length without the terminator.
struct Byte_Text {
    std::unique_ptr<char[]> bytes;
    std::size_t length = 0;
};

// The system's 8-bit code page is the locale's, which on this platform is UTF-8:
// the two conversions below are those of UTF-8. Invalid UTF-8 decodes as U+FFFD.
void ansi_to_unicode(const char* bytes, std::size_t count, UnicodeString& target);
Byte_Text unicode_to_ansi(const UnicodeString& text);
void utf8_to_unicode(const char* bytes, std::size_t count, UnicodeString& target);
Byte_Text unicode_to_utf8(const UnicodeString& text);

// Standard Base64 (RFC 4648). With completion the last group is filled up to four
// characters with '='; the wide and the 8-bit form give the same characters.
void to_base64(const void* bytes, std::size_t count, std::string& target, bool completion);
void to_base64(const void* bytes, std::size_t count, UnicodeString& target, bool completion);
// Writes the Base64 of count bytes into out (which holds at least
// (count + 2) / 3 * 4 characters); returns the characters written.
std::size_t base64_into(const void* bytes, std::size_t count, char* out, bool completion);

// Calendar fields of a date-time text (the rest of a calendar record stays 0).
struct Calendar_Fields {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The standard-time bias of the local zone in minutes (UTC = local time + bias),
// daylight saving never applied; from the C library's zone (TZ).
int standard_bias_minutes();
// "Z" for a bias of 0, otherwise "+hh:mm" / "-hh:mm" (bias -330 gives +05:30).
UnicodeString zone_suffix(int bias_minutes);
// The local date and time in ISO 8601 ("2024-07-15T14:00:00+02:00") with the
// offset from UTC in force at that moment, summer time included; datetime::parser
// reads it back.
UnicodeString date_time_text(std::chrono::system_clock::time_point when);

namespace datetime {

// Reads the date-time text form ("2024-03-07T14:05:09+01:00", ISO 8601 style:
// extended or basic date, optional time and zone) into calendar fields. A zoned
// time is turned into local standard time (the zone of standard_bias_minutes).
class parser {
public:
    // True when the whole text was read without error; the fields are cleared first.
    bool try_parse(const UnicodeString& text, Calendar_Fields& fields);

private:
    bool accept(char16_t c);
    char16_t peek() const;
    void advance();
    void expect(char16_t c);
    char16_t current();
    int parse_digit();
    int parse_number(int digits);
    void parse_datetime(Calendar_Fields& fields);
    void parse_date(Calendar_Fields& fields);
    void parse_time(Calendar_Fields& fields);
    void parse_timezone(Calendar_Fields& fields);
    // Shifts the fields by minutes plus the local standard bias.
    static void adjust_for_utc_offset(Calendar_Fields& fields, int minutes);

    std::u16string text_;
    // Before the first character at the start.
    std::ptrdiff_t position_ = -1;
    bool error_ = false;
};

} // namespace datetime
} // namespace json::impl
