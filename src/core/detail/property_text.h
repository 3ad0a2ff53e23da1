// Text forms of settings values shared by the settings writer and reader.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace detail {

// Shortest text that reads back as the same double, with '.' as separator and
// without an exponent for ordinary magnitudes.
std::string float_to_text(double value);
// "%lf" and "%d"-like reading of a whole value; false when the text does not read.
bool text_to_real(std::string_view text, double& value);
bool text_to_int64(std::string_view text, long long& value);

// The members of a set text "A, B": split at commas with Csv_Buffer (quotes and
// "\," allowed), each name trimmed; an empty name ends the set.
std::vector<std::string> split_set_text(std::string_view text);

// Index of a name in names compared without regard to case, or -1.
int find_name_ic(std::span<const char* const> names, std::string_view name);

} // namespace detail
