// The 8-bit code pages the user may choose for escaped characters in IFC strings:
// each choice with its display name (options dialog) and Windows code page number
// (the STEP reader's 8-bit conversion).
#pragma once

#include "core/text_reason.h"
#include "platform/unicode_string.h"

#include <cstdint>
#include <map>

namespace kv::Codepage {

// Stored in the settings as one byte: values never change, new ones are appended.
enum Type : std::uint8_t {
    iso_8859_1 = 0,
    iso_8859_2 = 1,
    iso_8859_3 = 2,
    iso_8859_4 = 3,
    iso_8859_5 = 4,
    iso_8859_6 = 5,
    iso_8859_7 = 6,
    iso_8859_8 = 7,
    iso_8859_9 = 8,
    iso_8859_10 = 9,
    iso_8859_11 = 10,
    iso_8859_13 = 11,
    iso_8859_14 = 12,
    iso_8859_15 = 13,
    iso_8859_16 = 14,
    windows_1250 = 15,
    windows_1251 = 16,
    windows_1252 = 17,
    windows_1253 = 18,
    windows_1254 = 19,
    windows_1255 = 20,
    windows_1256 = 21,
    windows_1257 = 22,
    windows_1258 = 23,
    windows_932 = 24,
};

inline constexpr int type_count = 25;

// The two tables, empty until fill_tables() runs. Fill them on the GUI thread
// before any reader thread starts; afterwards they are only read.
std::map<Type, UnicodeString>& display_names();
std::map<Type, int>& code_page_numbers();

// Inserts or overwrites all rows of both tables.
void fill_tables();

// Lookups that fill the tables first when they are empty; an unknown type gives
// the empty text and code page 0.
UnicodeString display_name(Type type);
int code_page_number(Type type);
// The display name as the options dialog shows it: its region ("Western Europe") in the user's
// language, the standard after it as it is (display_text(t).shown_text()); empty for an unknown type.
Text_Reason display_text(Type type);

} // namespace kv::Codepage
