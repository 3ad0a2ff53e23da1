// The bytes of a quoted STEP string that stand for themselves in every code page:
// printable ASCII but the quote and the backslash. The reading thread skips runs of
// them when it looks for a string's end, and the decoder copies them as they are, so
// both must see the same set.
#pragma once

namespace detail {

struct String_Plain_Chars {
    bool plain[256] = {};
    constexpr String_Plain_Chars() {
        for (int c = ' '; c < 0x7F; ++c)
            plain[c] = c != '\'' && c != '\\';
    }
};

inline constexpr String_Plain_Chars string_plain_chars;

} // namespace detail
