// Reading base64 text (RFC 4648, the standard alphabet), as the signature files and the
// version service's answers carry it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace detail {

// Decodes text into out (cleared first). Spaces, tabs and line breaks are passed over; at
// most two "=" may end the text, and nothing but them may follow the first. False on any
// other character; out then holds what was decoded before it. Bits that make no whole byte
// at the end are dropped.
bool decode_base64(std::string_view text, std::vector<std::uint8_t>& out);

} // namespace detail
