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

// The character of one byte in a code page. Bytes below 0x80 are ASCII. A code
// page without a table (0, the system's default, among them) reads as ISO 8859-1.
char16_t code_page_char(int code_page, uint8_t byte);

} // namespace detail
