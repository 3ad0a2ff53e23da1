#include "platform/format_settings.h"

#include "platform/unicode_string.h"

#include <clocale>

namespace {

// A locale separator is UTF-8 text; only a single UTF-16 unit can stand in the record.
void take_separator(const char* text, char16_t& separator) {
    if (!text || !*text) return;
    const UnicodeString s = UnicodeString::from_utf8(text);
    if (s.length() == 1) separator = s.at(0);
}

} // namespace

Format_Settings& format_settings() {
    static Format_Settings settings;
    return settings;
}

void load_format_settings_from_locale() {
    const std::lconv* conv = std::localeconv();
    if (!conv) return;
    take_separator(conv->decimal_point, format_settings().decimal_separator);
    take_separator(conv->thousands_sep, format_settings().thousand_separator);
}
