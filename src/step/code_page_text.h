// Text of the code pages the program has tables for (ISO 8859 and Windows code pages, by their
// Windows numbers; 932 with its two-byte characters), for readers of other formats than STEP.
// Any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Whether there is a table for the code page (28591 to 28606, 1250 to 1258, 932).
bool code_page_has_table(int code_page);

// The bytes as UTF-16 in the code page. False when a byte has no character in it (bad_at then
// says where) or the code page has no table; out is then incomplete.
bool code_page_to_utf16(std::string_view bytes, int code_page, std::u16string& out, std::size_t& bad_at);
