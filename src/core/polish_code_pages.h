// Converters of Polish text between Windows-1250 (the program's 8-bit texts),
// ISO-8859-2 and UTF-8. Not general converters: they cover the Polish letters and
// a few marks, work in place on zero-terminated text and never make it longer.
#pragma once

#include <array>

// Only the six Polish letters that sit at other places in the two code pages
// (Ą Ś Ź ą ś ź) move; every other byte maps to itself.
extern const std::array<unsigned char, 256> iso2_to_w1250_table;
extern const std::array<unsigned char, 256> w1250_to_iso2_table;

// Each returns text; null gives null.
char* iso2_to_w1250(char* text);
// The Polish letters, the middle dot, the degree sign, the no-break space (as a
// blank), the caron, the en dash (as '-') and the right double quotation mark (as
// '"') are converted; other bytes pass one by one, except that an unknown
// two-byte sequence led by C0 to C5 or C7, or led by CB, and an unknown E2 80
// sequence each become one '?'.
char* utf8_to_w1250(char* text);
