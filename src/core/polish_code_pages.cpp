#include "core/polish_code_pages.h"

#include <array>
#include <cstddef>

namespace {

struct Letter_Pair {
    unsigned char iso2;
    unsigned char w1250;
};

// The Polish letters whose codes differ between the two pages; the others that
// differ (Š, Ť, Ž, Ľ ...) are not Polish and pass unchanged.
constexpr Letter_Pair moved_letters[] = {{0xA1, 0xA5}, {0xA6, 0x8C}, {0xAC, 0x8F},
                                         {0xB1, 0xB9}, {0xB6, 0x9C}, {0xBC, 0x9F}};

constexpr std::array<unsigned char, 256> make_table(bool to_w1250) {
    std::array<unsigned char, 256> table{};
    for (std::size_t i = 0; i < 256; ++i)
        table[i] = static_cast<unsigned char>(i);
    for (const Letter_Pair& p : moved_letters) {
        if (to_w1250)
            table[p.iso2] = p.w1250;
        else
            table[p.w1250] = p.iso2;
    }
    return table;
}

// One UTF-8 sequence the converter knows: the lead byte, the range of the second
// byte, the third byte (0 for a pair) and the output byte.
struct Sequence {
    unsigned char lead;
    unsigned char first_low;
    unsigned char first_high;
    unsigned char second;
    unsigned char output;
};

constexpr Sequence sequences[] = {
    {0xC3, 0x93, 0x93, 0, 0xD3}, {0xC3, 0xB3, 0xB3, 0, 0xF3},   {0xC4, 0x84, 0x84, 0, 0xA5},
    {0xC4, 0x85, 0x85, 0, 0xB9}, {0xC4, 0x86, 0x86, 0, 0xC6},   {0xC4, 0x87, 0x87, 0, 0xE6},
    {0xC4, 0x98, 0x98, 0, 0xCA}, {0xC4, 0x99, 0x99, 0, 0xEA},   {0xC4, 0x88, 0x97, 0, 0xFF},
    {0xC5, 0x81, 0x81, 0, 0xA3}, {0xC5, 0x82, 0x82, 0, 0xB3},   {0xC5, 0x83, 0x83, 0, 0xD1},
    {0xC5, 0x84, 0x84, 0, 0xF1}, {0xC5, 0x85, 0x99, 0, 0xFF},   {0xC5, 0x9A, 0x9A, 0, 0x8C},
    {0xC5, 0x9B, 0x9B, 0, 0x9C}, {0xC5, 0xB9, 0xB9, 0, 0x8F},   {0xC5, 0xBA, 0xBA, 0, 0x9F},
    {0xC5, 0xBB, 0xBB, 0, 0xAF}, {0xC5, 0xBC, 0xBC, 0, 0xBF},   {0xC2, 0xB7, 0xB7, 0, 0xB7},
    {0xC2, 0xA0, 0xA0, 0, 0x20}, {0xC2, 0xB0, 0xB0, 0, 0xB0},   {0xCB, 0x87, 0x87, 0, 0xA1},
    {0xCB, 0x99, 0x99, 0, 0xFF}, {0xE2, 0x80, 0x80, 0x93, '-'}, {0xE2, 0x80, 0x80, 0x9D, 0x22},
};

const Sequence* find_sequence(const unsigned char* in) {
    for (const Sequence& s : sequences) {
        if (in[0] != s.lead || in[1] < s.first_low || in[1] > s.first_high) continue;
        if (s.second && in[2] != s.second) continue;
        return &s;
    }
    return nullptr;
}

bool is_continuation(unsigned char c) {
    return c >= 0x80 && c <= 0xBF;
}

// Leads whose unknown pairs still stand for one letter: one '?' for the pair, so
// a caller sees one output byte per letter. (0xC6 is handled apart.)
bool is_pair_lead(unsigned char c) {
    return (c >= 0xC0 && c <= 0xC7) || c == 0xCB;
}

constexpr unsigned char unknown_letter = '?';

// Converts the sequence at in, writes its one output byte at out and returns how
// many input bytes it took; 0 when the text ends inside it (the caller then ends
// the text).
std::size_t convert_one(const unsigned char* in, unsigned char* out) {
    const unsigned char lead = in[0];
    if (lead == 0xC6) {
        // Only the lead byte is taken; the next byte is converted on its own.
        *out = 0xC6;
        return 1;
    }
    if (lead == 0xE2) {
        // Only E2 80 sequences are known; the others (the euro sign ...) pass byte by byte.
        if (in[1] != 0x80) {
            *out = lead;
            return 1;
        }
        if (in[2] == 0) return 0;
        const Sequence* s = find_sequence(in);
        *out = s ? s->output : unknown_letter;
        return 3;
    }
    if (!is_pair_lead(lead)) {
        *out = lead;
        return 1;
    }
    if (in[1] == 0) return 0;
    if (const Sequence* s = find_sequence(in)) {
        *out = s->output;
        return 2;
    }
    *out = unknown_letter;
    // A lead without a continuation byte is a broken sequence: take the lead alone.
    return is_continuation(in[1]) ? 2 : 1;
}

} // namespace

const std::array<unsigned char, 256> iso2_to_w1250_table = make_table(true);
const std::array<unsigned char, 256> w1250_to_iso2_table = make_table(false);

char* iso2_to_w1250(char* text) {
    if (!text) return text;
    for (char* p = text; *p; ++p)
        *p = static_cast<char>(iso2_to_w1250_table[static_cast<unsigned char>(*p)]);
    return text;
}

char* utf8_to_w1250(char* text) {
    if (!text) return text;
    auto* in = reinterpret_cast<unsigned char*>(text);
    unsigned char* out = in;
    // The write position never passes the read position: every step takes at
    // least one byte and writes exactly one.
    while (*in) {
        unsigned char converted = 0;
        const std::size_t taken = convert_one(in, &converted);
        if (taken == 0) break;
        in += taken;
        *out++ = converted;
    }
    *out = 0;
    return text;
}
