#include "core/message_format.h"

#include "core/Kv_localization.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// One placeholder as parsed: the printf spec without its length modifier, the
// conversion letter and the class of value it takes ('s', 'i' or 'f').
struct Placeholder {
    std::string flags_width_precision;
    char conversion = 0;
    char value_class = 0;
};

char class_of(char conversion) {
    switch (conversion) {
    case 's':
    case 'S':
        return 's';
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'o':
    case 'c':
        return 'i';
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
        return 'f';
    default:
        return 0;
    }
}

// The widest field and the longest precision a placeholder gets: a text from outside
// asking for "%99999999s" would otherwise make a message of hundreds of megabytes.
constexpr int max_field_digits = 8;
constexpr unsigned long max_field_width = 1024;

// Parses a placeholder starting after the '%' at pos; on success pos is past it.
// Width and precision are kept within max_field_width.
std::optional<Placeholder> parse_placeholder(std::u16string_view text, std::size_t& pos) {
    Placeholder p;
    std::size_t i = pos;
    const auto number = [&] {
        std::string digits;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
            digits += static_cast<char>(text[i++]);
        return digits;
    };
    const auto capped = [](const std::string& digits) {
        return std::to_string(std::min(std::stoul(digits), max_field_width));
    };
    while (i < text.size() &&
           (text[i] == u'-' || text[i] == u'+' || text[i] == u' ' || text[i] == u'#' || text[i] == u'0'))
        p.flags_width_precision += static_cast<char>(text[i++]);
    const std::string width = number();
    std::string precision;
    const bool with_precision = i < text.size() && text[i] == u'.';
    if (with_precision) {
        ++i;
        precision = number();
    }
    while (i < text.size() && (text[i] == u'l' || text[i] == u'h' || text[i] == u'L' || text[i] == u'z'))
        ++i;
    if (i >= text.size() || text[i] > 0x7F) return std::nullopt;
    p.conversion = static_cast<char>(text[i]);
    p.value_class = class_of(p.conversion);
    if (p.value_class == 0 || p.flags_width_precision.size() > 5 || width.size() > max_field_digits ||
        precision.size() > max_field_digits)
        return std::nullopt;
    if (!width.empty()) p.flags_width_precision += capped(width);
    if (with_precision) p.flags_width_precision += "." + (precision.empty() ? "0" : capped(precision));
    pos = i + 1;
    return p;
}

std::string placeholder_classes(const UnicodeString& text) {
    std::string classes;
    const std::u16string_view v = text.view();
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] != u'%') continue;
        if (i + 1 < v.size() && v[i + 1] == u'%') {
            ++i;
            continue;
        }
        std::size_t pos = i + 1;
        if (auto p = parse_placeholder(v, pos)) {
            classes += p->value_class;
            i = pos - 1;
        }
    }
    return classes;
}

long long as_integer(const Message_Arg& arg) {
    if (const auto* i = std::get_if<long long>(&arg.value())) return *i;
    if (const auto* d = std::get_if<double>(&arg.value())) return static_cast<long long>(*d);
    return 0;
}

double as_double(const Message_Arg& arg) {
    if (const auto* d = std::get_if<double>(&arg.value())) return *d;
    if (const auto* i = std::get_if<long long>(&arg.value())) return static_cast<double>(*i);
    return 0.0;
}

// Formats one number with a spec we built ourselves, so the format is never the
// caller's text; the decimal point is '.' whatever the process locale says.
UnicodeString format_number(const Placeholder& p, const Message_Arg& arg) {
    char buffer[max_field_width + 512];
    std::string spec = "%" + p.flags_width_precision;
    int n = 0;
    if (p.value_class == 'i') {
        spec += p.conversion == 'c' ? "c" : std::string("ll") + p.conversion;
        n = p.conversion == 'c'
                ? std::snprintf(buffer, sizeof buffer, spec.c_str(), static_cast<int>(as_integer(arg)))
                : std::snprintf(buffer, sizeof buffer, spec.c_str(), as_integer(arg));
    } else {
        spec += p.conversion;
        n = std::snprintf(buffer, sizeof buffer, spec.c_str(), as_double(arg));
        const char point = *std::localeconv()->decimal_point;
        for (int i = 0; i < n && i < static_cast<int>(sizeof buffer); ++i)
            if (buffer[i] == point) buffer[i] = '.';
    }
    if (n < 0) return {};
    return UnicodeString::ascii(
        std::string_view(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1)));
}

UnicodeString format_text(const Placeholder& p, const Message_Arg& arg) {
    UnicodeString text = arg.text();
    const std::string& spec = p.flags_width_precision;
    const std::size_t dot = spec.find('.');
    if (dot != std::string::npos) {
        const int precision = std::atoi(spec.c_str() + dot + 1);
        if (precision < text.length()) text.set_length(precision);
    }
    const bool left = spec.find('-') != std::string::npos;
    std::size_t w = 0;
    while (w < spec.size() &&
           (spec[w] == '-' || spec[w] == '+' || spec[w] == ' ' || spec[w] == '#' || spec[w] == '0'))
        ++w;
    const int width = std::atoi(spec.c_str() + w);
    if (width > text.length()) {
        const UnicodeString pad(static_cast<std::size_t>(width - text.length()), u' ');
        text = left ? text + pad : pad + text;
    }
    return text;
}

// The forms of "{one|few|many}" (or "{one|other}") at v[i], and where the block ends; none when
// v[i] starts no such block (another brace inside, no bar, more than three forms, too long).
struct Plural_Forms {
    std::u16string_view forms[3];
    int count = 0;
    std::size_t end = 0;
};
std::optional<Plural_Forms> plural_forms_at(std::u16string_view v, std::size_t i) {
    constexpr std::size_t most_units = 256;
    if (v[i] != u'{') return std::nullopt;
    Plural_Forms p;
    std::size_t start = i + 1;
    for (std::size_t k = start; k < v.size() && k - i < most_units; ++k) {
        if (v[k] == u'{') return std::nullopt;
        if (v[k] != u'|' && v[k] != u'}') continue;
        if (p.count == 3) return std::nullopt;
        p.forms[p.count++] = v.substr(start, k - start);
        start = k + 1;
        if (v[k] == u'}') {
            if (p.count < 2) return std::nullopt;
            p.end = k + 1;
            return p;
        }
    }
    return std::nullopt;
}

// Two forms: the first for 1, the second for any other number (English). Three forms: the first
// for 1, the second for numbers ending in 2 to 4 but not 12 to 14, the third for the rest
// (Polish: 1 bajt, 2 bajty, 5 bajtów, 22 bajty, 112 bajtów).
std::u16string_view plural_form(const Plural_Forms& p, long long n) {
    const unsigned long long a =
        n < 0 ? 0ull - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
    if (a == 1) return p.forms[0];
    if (p.count == 2) return p.forms[1];
    const unsigned long long last = a % 10, last_two = a % 100;
    return last >= 2 && last <= 4 && (last_two < 12 || last_two > 14) ? p.forms[1] : p.forms[2];
}

} // namespace

UnicodeString format_message(const UnicodeString& format, const Message_Args& args) {
    UnicodeString out;
    const std::u16string_view v = format.view();
    std::size_t next_arg = 0;
    // The last whole number filled in, which a block of plural forms after it agrees with.
    std::optional<long long> last_number;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == u'{' && last_number) {
            if (const auto forms = plural_forms_at(v, i)) {
                out += UnicodeString(std::u16string(plural_form(*forms, *last_number)));
                i = forms->end - 1;
                continue;
            }
        }
        if (v[i] != u'%') {
            out += v[i];
            continue;
        }
        if (i + 1 < v.size() && v[i + 1] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        std::size_t pos = i + 1;
        const auto p = parse_placeholder(v, pos);
        if (!p) {
            out += u'%'; // not a placeholder: shown as written
            continue;
        }
        if (next_arg < args.size()) {
            const Message_Arg& arg = args[next_arg];
            out += p->value_class == 's' ? format_text(*p, arg) : format_number(*p, arg);
            if (p->value_class == 'i') last_number = as_integer(arg);
        }
        ++next_arg;
        i = pos - 1;
    }
    return out;
}

bool same_placeholders(const UnicodeString& a, const UnicodeString& b) {
    return placeholder_classes(a) == placeholder_classes(b);
}

UnicodeString translated_format(const UnicodeString& translated, const UnicodeString& built_in) {
    return same_placeholders(translated, built_in) ? translated : built_in;
}

UnicodeString kv_text_format(int index, const Message_Args& args) {
    return format_message(translated_format(kv_text(index), kv_builtin_text(index)), args);
}
