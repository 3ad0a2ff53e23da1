/*
 * Converts Polish letters between three encodings through small byte tables, keeping no state
 * between calls. The two single-byte converters search the same pairs in opposite directions; the
 * UTF-8 converter walks the text with separate read and write indexes and leaves most two-byte
 * sequences to two_byte.
 */
#include "core/detail/polish_text.h"

#include <cstdint>

namespace {

struct Pair {
    unsigned char iso2;
    unsigned char w1250;
};
// Searched by either column, so a value may appear only once in each, or the way back would be
// ambiguous.
constexpr Pair swapped[] = {{0xA1, 0xA5}, {0xA6, 0x8C}, {0xAC, 0x8F},
                            {0xB1, 0xB9}, {0xB6, 0x9C}, {0xBC, 0x9F}};

// What a listed two-byte sequence becomes; 0 for a sequence the converter does
// not know, which becomes '?' so that one unknown letter stays one character.
unsigned char two_byte(unsigned char lead, unsigned char next) {
    switch (lead) {
    case 0xC2:
        return next == 0xB7 ? 0xB7 : next == 0xA0 ? 0x20 : next == 0xB0 ? 0xB0 : 0;
    case 0xC3:
        return next == 0x93 ? 0xD3 : next == 0xB3 ? 0xF3 : 0;
    case 0xC4: {
        // Indexed by the distance from 0x84: C4 86 takes entry 2, which is C6.
        constexpr unsigned char from_84[] = {0xA5, 0xB9, 0xC6, 0xE6};
        if (next >= 0x84 && next <= 0x87) return from_84[next - 0x84];
        if (next == 0x98) return 0xCA;
        if (next == 0x99) return 0xEA;
        return next >= 0x88 && next <= 0x97 ? 0xFF : 0;
    }
    case 0xC5: {
        constexpr unsigned char from_81[] = {0xA3, 0xB3, 0xD1, 0xF1};
        constexpr unsigned char from_b9[] = {0x8F, 0x9F, 0xAF, 0xBF};
        if (next >= 0x81 && next <= 0x84) return from_81[next - 0x81];
        if (next >= 0x85 && next <= 0x99) return 0xFF;
        if (next == 0x9A) return 0x8C;
        if (next == 0x9B) return 0x9C;
        return next >= 0xB9 && next <= 0xBC ? from_b9[next - 0xB9] : 0;
    }
    default:
        return 0;
    }
}

} // namespace

namespace detail {

void iso2_to_w1250(std::string& text) {
    for (char& c : text)
        for (const Pair& p : swapped)
            if (static_cast<unsigned char>(c) == p.iso2) {
                c = static_cast<char>(p.w1250);
                // Without the break the new byte would be tested against the remaining pairs.
                break;
            }
}

char w1250_to_iso2(char c) {
    for (const Pair& p : swapped)
        if (static_cast<unsigned char>(c) == p.w1250) return static_cast<char>(p.iso2);
    return c;
}

void utf8_to_w1250(std::string& text) {
    const std::size_t n = text.size();
    std::size_t r = 0;
    // Each step reads one to three bytes and writes one, so w never passes r and no unread byte is
    // overwritten.
    std::size_t w = 0;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    while (r < n) {
        const unsigned char b = byte(r);
        unsigned char out = b;
        // Bytes that stand for themselves here include ASCII and stray continuation bytes. C0, C1
        // and C7 do not: they take the two-byte path and come out as '?'.
        if (b == 0xC6 || ((b < 0xC0 || b > 0xC7) && b != 0xCB && b != 0xE2)) {
            r += 1; // C6 consumes only itself; its next byte is converted on its own
        } else if (b == 0xE2 && (r + 1 >= n || byte(r + 1) != 0x80)) {
            r += 1; // not a listed sequence: copied as it is
        } else if (b == 0xE2) {
            if (r + 2 >= n) break; // cut short: the text ends here
            const unsigned char last = byte(r + 2);
            out = last == 0x93 ? '-' : last == 0x9D ? '"' : '?';
            r += 3;
        } else {
            if (r + 1 >= n) break;
            const unsigned char next = byte(r + 1);
            // Zero marks an unknown sequence: C3 B3 becomes F3, while C3 A4 becomes a single '?'.
            out = b == 0xCB ? (next == 0x87 ? 0xA1 : next == 0x99 ? 0xFF : 0) : two_byte(b, next);
            if (out == 0) out = '?';
            r += 2;
        }
        text[w++] = static_cast<char>(out);
    }
    text.resize(w);
}

} // namespace detail
