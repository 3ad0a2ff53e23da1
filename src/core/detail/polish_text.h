// The Polish-letter converters between Windows-1250, ISO-8859-2 and UTF-8 that
// the XML reader and writer use. Not general converters: they cover the Polish
// letters and a few marks, work in place and never make a text longer.
#pragma once

#include <string>

namespace detail {

// The six letters that sit at different places in the two code pages.
void iso2_to_w1250(std::string& text);
char w1250_to_iso2(char c);
// UTF-8 to Windows-1250 in place. ASCII and sequences the converter does not
// know pass byte by byte, except where noted in the .cpp.
void utf8_to_w1250(std::string& text);

} // namespace detail
