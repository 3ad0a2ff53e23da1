// Value-to-text conversion with the standard stream's default formatting ("%g" at
// precision 6 for reals), used for the captions of profile parameter rows.
#pragma once

#include <sstream>
#include <string>

// A precision above 0 sets the number of significant digits of a real; -1 and 0
// keep the stream default of six. Left to the stream, 0 would mean one digit
// ("%.0g"), which turns 1.5 into "2".
template <typename T> std::string to_string(const T& value, int precision = -1) {
    std::stringstream stream(std::ios::in | std::ios::out);
    if (precision > 0) stream.precision(precision);
    stream << value;
    return stream.str();
}

// Each narrow character becomes one UTF-16 unit: the texts passed are ASCII.
template <typename T> std::u16string to_wstring(const T& value, int precision = -1) {
    const std::string narrow = to_string(value, precision);
    std::u16string wide;
    wide.reserve(narrow.size());
    for (char c : narrow)
        wide += static_cast<char16_t>(static_cast<unsigned char>(c));
    return wide;
}
