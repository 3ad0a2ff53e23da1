/*
 * Rounds doubles to decimal steps and turns numbers into display text. A formatter prints into a
 * local Scratch, where the minus of a zero is dropped and grouping and the decimal separator are
 * applied; the finished text is then copied into the next ring buffer. Narrow and UTF-16 results
 * draw on the same ring and counter, so calls of both kinds count together towards the reuse of a
 * buffer. The rounding functions touch no shared state.
 */
#include "core/number_format.h"

#include "core/kv_str.h"
#include "core/string_functions.h"
#include "platform/format_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int ring_text_bytes = 101; // 100 characters and the terminator
constexpr int ring_wide_units = ring_text_bytes / 2;
constexpr int group_budget = 100;
constexpr double exponent_form_above = 1e18;
constexpr double decimal_steps[] = {1, 0.1, 0.01, 0.001, 0.0001, 0.00001, 0.000001};
constexpr const char* decimal_formats[] = {"%.0lf", "%.1lf", "%.2lf", "%.3lf", "%.4lf", "%.5lf", "%.6lf"};
constexpr const char* exponent_format = "%.18e";

// Even-sized and aligned so that UTF-16 results can share the buffers.
struct alignas(char16_t) Ring_Buffer {
    // Holds 102 bytes, or 51 UTF-16 units; wide results use at most 50 of them, terminator
    // included.
    char bytes[ring_text_bytes + 1];
};

Ring_Buffer ring[format_ring_size];
// Starting at the end makes the first next_buffer call wrap to index 0.
int ring_counter = format_ring_size;

char* next_buffer() {
    if (++ring_counter >= format_ring_size) ring_counter = 0;
    return ring[ring_counter].bytes;
}

char16_t* next_wide_buffer() {
    return reinterpret_cast<char16_t*>(next_buffer());
}

int clamped_decimals(int n) {
    // Both decimal tables have seven entries, so the result is a valid index into either.
    return std::clamp(n, 0, 6);
}

// Room for any double printed with up to 6 decimals and grouped.
struct Scratch {
    // The largest double has 309 digits before the point; with sign, point, 6 decimals and a
    // separator between groups of three that makes about 420 characters.
    char text[640];
};

void print(Scratch& s, const char* format, double x) {
    std::snprintf(s.text, sizeof s.text, format, x);
    drop_sign_of_zero(s.text);
}

// Copies the finished text into a ring buffer; a text too long for it (only for
// values far beyond any building) is printed in exponent form instead.
const char* to_ring(const Scratch& s, double x, bool localize) {
    char* out = next_buffer();
    if (std::strlen(s.text) <= static_cast<std::size_t>(ring_text_bytes - 1)) {
        std::memcpy(out, s.text, std::strlen(s.text) + 1);
    } else {
        // Printed afresh from x, so the localisation already done on s has to be repeated here.
        // This form needs at most 26 characters and fits.
        std::snprintf(out, ring_text_bytes, exponent_format, x);
        if (localize) localize_decimal_point(out);
    }
    return out;
}

const char16_t* to_wide_ring(const Scratch& s, double x, bool fits) {
    char16_t* out = next_wide_buffer();
    char narrow[ring_text_bytes];
    const char* from = s.text;
    if (!fits) {
        std::snprintf(narrow, sizeof narrow, "%.6e", x);
        from = narrow;
    }
    std::size_t i = 0;
    for (; from[i] != '\0' && i + 1 < static_cast<std::size_t>(ring_wide_units); ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(from[i]));
    out[i] = u'\0';
    return out;
}

char narrow_separator() {
    // Only the first byte is used, because the separator replaces '.' in place, one char for one
    // char.
    const std::string s = system_8bit_from_utf16(std::u16string(1, format_settings().decimal_separator));
    return s.empty() ? '.' : s[0];
}

const char* format_with(double x, const char* format, bool group, bool localize) {
    Scratch s;
    print(s, format, x);
    if (group) group_thousands(s.text, group_budget);
    if (localize) localize_decimal_point(s.text);
    return to_ring(s, x, localize);
}

} // namespace

// Step must be above zero. Working on the magnitude sends halves away from zero: -2.5 with step 1
// becomes floor(3.0000001) = 3, then -3. With step 0.01, 1.005 gives a quotient just under 100.5,
// which the bias lifts past 101, so the result is 1.01.
void round_to_step(double& x, double step) {
    const bool negative = x < 0;
    const double magnitude = std::floor(std::fabs(x) / step + 0.5000001) * step;
    // A small negative value rounds to zero, not to a negative zero that prints as "-0".
    x = negative && magnitude != 0 ? -magnitude : magnitude;
}

double rounded_to_step(double x, double step) {
    round_to_step(x, step);
    return x;
}

double round_to_decimals(double x, int n) {
    return rounded_to_step(x, decimal_steps[clamped_decimals(n)]);
}

void round_to_decimals_in_place(double& x, int n) {
    round_to_step(x, decimal_steps[clamped_decimals(n)]);
}

const char* format_amount(double x) {
    // The unrounded value decides: 0.0005 gives empty text, but 0.004 still prints as zero with
    // two decimals. The empty result takes a ring buffer too.
    if (std::fabs(x) < 0.001) {
        char* out = next_buffer();
        out[0] = '\0';
        return out;
    }
    return format_with(x, std::fabs(x) > exponent_form_above ? exponent_format : "%.2lf", true, true);
}

const char* format_decimals(double x, int n) {
    if (x == 0) {
        char* out = next_buffer();
        out[0] = '\0';
        return out;
    }
    n = clamped_decimals(n);
    // Rounding before printing matters for halves: 1.005 with two decimals becomes 1.01, where
    // printf alone would give 1.00.
    const double rounded = round_to_decimals(x, n);
    const char* format = std::fabs(rounded) > exponent_form_above ? exponent_format : decimal_formats[n];
    return format_with(rounded, format, true, true);
}

const char16_t* format_decimals_trimmed(double x, int n, int min) {
    // At least one decimal is printed, so a separator always stands between the whole part and the
    // zeros cut below; 100 can't shrink to 1.
    n = std::clamp(n, 1, 6);
    Scratch s;
    print(s, decimal_formats[n], x);
    char16_t wide[sizeof s.text];
    std::size_t len = 0;
    for (; s.text[len] != '\0'; ++len)
        wide[len] = static_cast<char16_t>(static_cast<unsigned char>(s.text[len]));
    wide[len] = u'\0';
    group_thousands_w(wide, group_budget);
    localize_decimal_point_w(wide);
    // Grouping can lengthen the text, so the length is counted again.
    len = std::char_traits<char16_t>::length(wide);
    const char16_t separator = format_settings().decimal_separator;
    // With n 3 and min 1, 2.500 loses two zeros and ends as 2.5. With min 0, 3.000 loses three,
    // and the separator left at the end goes in the next step.
    for (int cut = 0; cut < n - min && len > 0 && wide[len - 1] == u'0'; ++cut)
        wide[--len] = u'\0';
    if (len > 0 && wide[len - 1] == separator) wide[--len] = u'\0';
    // A text of 50 units would leave no room for the terminator, so the number is printed again in
    // exponent form instead of being cut short.
    if (len >= static_cast<std::size_t>(ring_wide_units)) return to_wide_ring(s, x, false);
    char16_t* out = next_wide_buffer();
    std::memcpy(out, wide, (len + 1) * sizeof(char16_t));
    return out;
}

const char* format_fixed(double x, int n, bool group, bool localize) {
    n = clamped_decimals(n);
    // The rounded value serves only to detect zero; otherwise x itself is printed, so 1.005 with
    // two decimals gives 1.00 here. There is no 1e18 limit: the exponent form comes only when the
    // text passes 100 characters.
    return format_with(round_to_decimals(x, n) == 0 ? 0.0 : x, decimal_formats[n], group, localize);
}

const char16_t* format_int(int v) {
    Scratch s;
    std::snprintf(s.text, sizeof s.text, "%d", v);
    return to_wide_ring(s, v, true);
}

const char* format_g15(double x, bool localize) {
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 prints as 0.3.
    return format_with(x, "%.15lg", false, localize);
}

// Every digit zero (an exponent's too, as in -0.000e+00) is a zero; "-inf" and "-nan" have no digit.
char* drop_sign_of_zero(char* text) {
    if (text == nullptr || text[0] != '-') return text;
    bool digit = false;
    for (const char* p = text + 1; *p != '\0'; ++p) {
        if (*p >= '1' && *p <= '9') return text;
        digit |= *p == '0';
    }
    // The length still counts the minus, so this many bytes from text + 1 include the terminator.
    if (digit) std::memmove(text, text + 1, std::strlen(text));
    return text;
}

char* localize_decimal_point(char* text) {
    if (text == nullptr || format_settings().decimal_separator == u'.') return text;
    const char separator = narrow_separator();
    for (char* p = text; *p != '\0'; ++p)
        if (*p == '.') *p = separator;
    return text;
}

char16_t* localize_decimal_point_w(char16_t* text) {
    const char16_t separator = format_settings().decimal_separator;
    if (text == nullptr || separator == u'.') return text;
    for (char16_t* p = text; *p != u'\0'; ++p)
        if (*p == u'.') *p = separator;
    return text;
}

int count_decimals(const char16_t* text) {
    if (text == nullptr) return 0;
    const std::u16string_view view(text);
    // The user's separator wins even when a '.' comes earlier: with ',' as separator, "1.234,5"
    // has one decimal.
    std::size_t at = view.find(format_settings().decimal_separator);
    if (at == std::u16string_view::npos) at = view.find(u'.');
    if (at == std::u16string_view::npos) return 0;
    int digits = 0;
    // Counting stops at the first character that isn't a digit, so a unit after the number does no
    // harm.
    for (std::size_t i = at + 1; i < view.size() && digits < 6 && view[i] >= u'0' && view[i] <= u'9'; ++i)
        ++digits;
    return digits;
}
