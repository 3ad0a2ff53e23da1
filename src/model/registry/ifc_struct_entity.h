// Value-to-text conversion with the standard stream's default formatting ("%g" at
// precision 6 for reals), used for the captions of profile parameter rows.
#pragma once

#include <sstream>
#include <string>

// precision -1 keeps the stream default; 0 or more sets it.
template <typename T> std::string to_string(const T& value, int precision = -1) {
    std::stringstream stream(std::ios::in | std::ios::out);
    if (precision >= 0) stream.precision(precision);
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
