// The 8-bit code pages with which escaped characters of STEP strings are read.
#pragma once

#include <cstdint>

namespace detail {

struct Code_Page_Table {
    int number;          // Windows code page number
    char16_t upper[128]; // bytes 0x80 to 0xFF; U+FFFD where there is no character
};

extern const Code_Page_Table code_page_tables[];
extern const int code_page_table_count;

// A code page of two-byte characters (932): a lead byte 0x80 to 0xFF followed by a trail byte
// 0x40 to 0xFF gives one character.
struct Double_Byte_Table {
    int number;                   // Windows code page number
    const char16_t (*trails)[192]; // per lead byte, the characters of trail bytes 0x40 to 0xFF
    int16_t lead_rows[128];       // bytes 0x80 to 0xFF: the lead byte's row of trails, or -1

    bool is_lead(uint8_t byte) const { return byte >= 0x80 && lead_rows[byte - 0x80] >= 0; }
    // U+FFFD where the pair is no character.
    char16_t pair(uint8_t lead, uint8_t trail) const {
        return trail < 0x40 ? u'\uFFFD' : trails[lead_rows[lead - 0x80]][trail - 0x40];
    }
};

extern const Double_Byte_Table double_byte_tables[];
extern const int double_byte_table_count;

// The two-byte table of a code page, or null for an 8-bit one.
const Double_Byte_Table* double_byte_table(int code_page);

// The character of one byte in a code page. Bytes below 0x80 are ASCII. A code
// page without a table (0, the system's default, among them) reads as ISO 8859-1.
char16_t code_page_char(int code_page, uint8_t byte);

} // namespace detail
