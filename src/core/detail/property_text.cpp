/*
 * Turns settings values into text and back. Numbers go through std::to_chars and std::from_chars,
 * which ignore the locale, so the user's language cannot change the decimal separator. The number
 * readers trim the text, demand that all of it is used, and leave the caller's value alone on
 * failure.
 */
#include "core/detail/property_text.h"

#include "core/csv_buffer.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

std::string_view trim(std::string_view s) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative and get trimmed
    // like blanks.
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32)
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32)
        s.remove_suffix(1);
    return s;
}

bool equals_ic(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

namespace detail {

std::string float_to_text(double value) {
    char buf[64];
    const double magnitude = std::fabs(value);
    // Zero needs its own test because it lies below 1e-5. 1500000 is written as "1500000", 1e15 as
    // "1e+15".
    const bool fixed = value == 0.0 || (magnitude >= 1e-5 && magnitude < 1e15);
    const auto r = std::to_chars(buf, buf + sizeof buf, value,
                                 fixed ? std::chars_format::fixed : std::chars_format::scientific);
    return std::string(buf, r.ptr);
}

bool text_to_real(std::string_view text, double& value) {
    text = trim(text);
    // std::from_chars does not accept a leading plus.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return false;
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // "12abc" stops at the a, short of the end, and is refused; so is a number out of range.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
    value = v;
    return true;
}

bool text_to_int64(std::string_view text, long long& value) {
    text = trim(text);
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return false;
    long long v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
    value = v;
    return true;
}

std::vector<std::string> split_set_text(std::string_view text) {
    std::vector<std::string> names;
    // Csv_Buffer writes into the text and its fields point into it, so it gets a copy that
    // outlives the loop.
    std::string buffer(text);
    Csv_Buffer fields(',', false);
    fields.split(buffer.data());
    for (std::uint32_t i = 0; i < fields.count(); ++i) {
        const std::string_view name = trim(fields.field(i));
        if (name.empty()) break;
        names.emplace_back(name);
    }
    return names;
}

int find_name_ic(std::span<const char* const> names, std::string_view name) {
    // Null entries are skipped but still counted, so the index remains the position in names.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] != nullptr && equals_ic(names[i], name)) return static_cast<int>(i);
    return -1;
}

} // namespace detail
