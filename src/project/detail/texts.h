// The text of a key, or a fallback while the text table does not have it (a missing key comes
// back as itself): the windows and the workbook show words, never keys.
#pragma once

#include "core/Localization.h"
#include "platform/unicode_string.h"

namespace detail {

inline UnicodeString text_or(const char* key, const char16_t* fallback) {
    const UnicodeString& t = program_texts.get(key);
    return t.is_empty() || t.to_utf8() == key ? UnicodeString(fallback) : t;
}

} // namespace detail
