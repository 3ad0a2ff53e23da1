/*
 * Compares, copies, joins and reformats zero-terminated texts, and reads numbers from them. The
 * functions keep no state of their own; only the one-argument number reader depends on the
 * program's format settings, which it passes on to the three-argument form. Grouping is written
 * once as a template, so the 8-bit and UTF-16 forms follow the same steps.
 */
#include "core/string_functions.h"

#include "platform/format_settings.h"
#include "platform/unicode_string.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr char16_t no_break_space = 160;

// Callers come here only when at least one pointer is null; two non-null pointers would yield 1,
// whatever their texts.
int null_order(const void* a, const void* b) {
    if (!a && !b) return 0;
    return a ? 1 : -1;
}

int sign(int v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

template <typename C> std::size_t text_length(const C* text) {
    return std::char_traits<C>::length(text);
}

template <typename C> bool is_digit(C c) {
    return c >= C('0') && c <= C('9');
}

template <typename C> C* group_thousands_impl(C* text, int width, C separator) {
    if (!text) return text;
    std::size_t length = text_length(text);
    C* dot = nullptr;
    // This runs before the width test, so the comma is replaced even when the text is then left
    // ungrouped.
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] == C(',')) {
            text[i] = C('.');
            break;
        }
    }
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] == C('.')) {
            dot = text + i;
            break;
        }
    }
    const std::size_t a0 = dot ? static_cast<std::size_t>(dot - text) : length;
    if (width > 0) {
        // The fraction's length includes its '.'. For "1234567,5" that is 2, and seven digits need
        // two separators, so a width of 11 groups the text and 10 does not.
        const long budget = width - static_cast<long>(length - a0);
        long digits = 0;
        for (std::size_t i = 0; i < a0; ++i)
            digits += is_digit(text[i]) ? 1 : 0;
        if (budget < digits + (digits - 1) / 3) return text;
    }
    // A sign before the digits never gets a separator after it: grouping stops at
    // the first non-digit four places before the current group.
    for (std::size_t a = a0; a >= 4 && is_digit(text[a - 4]); a -= 3) {
        // Moves the tail up by one, terminating zero included. Going from right to left,
        // "1234567.5" first becomes "1234 567.5", then "1 234 567.5"; the positions still to be
        // visited have not shifted.
        std::memmove(text + a - 2, text + a - 3, (length - (a - 3) + 1) * sizeof(C));
        text[a - 3] = separator;
        ++length;
    }
    return text;
}

} // namespace

int compare_wstr(const char16_t* a, const char16_t* b) {
    if (!a || !b) return null_order(a, b);
    return sign(std::u16string_view(a).compare(std::u16string_view(b)));
}

int compare_wstr_nocase(const char16_t* a, const char16_t* b) {
    if (!a || !b) return null_order(a, b);
    for (;; ++a, ++b) {
        const char16_t ca = lower_char(*a);
        const char16_t cb = lower_char(*b);
        // A text that ends first differs here by its zero and sorts before the longer one.
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

char* str_dup(const char* text) {
    return text ? ::strdup(text) : nullptr;
}

char16_t* wstr_dup(const char16_t* text) {
    if (!text) return nullptr;
    const std::size_t bytes = (text_length(text) + 1) * sizeof(char16_t);
    // Taken from malloc to match std::free in the caller; null also comes back when memory runs
    // out.
    auto* copy = static_cast<char16_t*>(std::malloc(bytes));
    if (copy) std::memcpy(copy, text, bytes);
    return copy;
}

bool is_empty_cstr(const char* text) {
    return !text || !*text;
}

bool is_empty_wstr(const char16_t* text) {
    return !text || !*text;
}

char* concat_texts(char* buffer, std::size_t size, std::initializer_list<const char*> texts) {
    if (!buffer || size == 0) return buffer;
    // The end moves by each text's full length, so a cut text ends the list.
    std::size_t end = 0;
    for (const char* text : texts) {
        if (!text || end >= size - 1) break;
        // strncpy writes no zero when the text fills the space, so the last byte is set after the
        // loop.
        std::strncpy(buffer + end, text, size - 1 - end);
        end += std::strlen(text);
    }
    if (end < size - 1) buffer[end] = 0;
    buffer[size - 1] = 0;
    return buffer;
}

char* group_thousands(char* text, int width) {
    return group_thousands_impl(text, width, static_cast<char>(no_break_space));
}

char16_t* group_thousands_w(char16_t* text, int width) {
    return group_thousands_impl(text, width, no_break_space);
}

long double parse_local_double(const char16_t* text) {
    const Format_Settings& settings = format_settings();
    return parse_local_double(text, settings.decimal_separator, settings.thousand_separator);
}

long double parse_local_double(const char16_t* text, char16_t decimal_separator,
                               char16_t thousand_separator) {
    if (!text) return 0;
    std::string narrow;
    for (const char16_t* p = text; *p; ++p) {
        // The decimal separator is tested first and wins if both separators are the same. With ','
        // and '.', "1.234,5" becomes "1234.5".
        if (*p == decimal_separator)
            narrow += '.';
        else if (*p == thousand_separator || *p == no_break_space)
            continue;
        else
            narrow += *p < 128 ? static_cast<char>(*p) : '?';
    }
    // Read as "%lf" would, but independent of the C library's locale.
    std::size_t i = narrow.find_first_not_of(" \t\n\r\v\f");
    if (i == std::string::npos) return 0;
    // from_chars accepts a leading minus but no plus.
    if (narrow[i] == '+') ++i;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(narrow.data() + i, narrow.data() + narrow.size(), value);
    (void)ptr;
    // A value outside double's range also gives 0, as from_chars reports it as an error.
    return ec == std::errc() ? static_cast<long double>(value) : 0.0L;
}
