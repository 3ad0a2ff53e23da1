#include "controls/Kv_warning.h"

#include "controls/Messagedialog.h"
#include "controls/detail/kv_messages.h"
#include "core/Kv_localization.h"

#include <array>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace KV {

namespace {

constexpr std::array<Message_Kind, message_kind_count> kinds{{
    {0x10, 25},
    {0x10, 26},
    {0x11, 26},
    {0x30, 27},
    {0x31, 27},
    {0x34, 27},
    {0x33, 27},
    {0x40, 28},
    {0x41, 28},
    {0x24, 29},
    {0x23, 29},
    {0x40021, 31},
    {0x30, 30},
}};

const detail::Kv_Message_Row* row_of(int number) {
    if (number < 0 || number >= detail::kv_message_count) return nullptr;
    const detail::Kv_Message_Row& row = detail::kv_message_rows[number];
    return row.key != nullptr ? &row : nullptr;
}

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

// Parses a placeholder starting after the '%' at pos; on success pos is past it.
std::optional<Placeholder> parse_placeholder(std::u16string_view text, std::size_t& pos) {
    Placeholder p;
    std::size_t i = pos;
    auto take = [&](auto accept) {
        while (i < text.size() && accept(text[i]))
            p.flags_width_precision += static_cast<char>(text[i++]);
    };
    take([](char16_t c) { return c == u'-' || c == u'+' || c == u' ' || c == u'#' || c == u'0'; });
    take([](char16_t c) { return c >= u'0' && c <= u'9'; });
    if (i < text.size() && text[i] == u'.') {
        p.flags_width_precision += '.';
        ++i;
        take([](char16_t c) { return c >= u'0' && c <= u'9'; });
    }
    while (i < text.size() && (text[i] == u'l' || text[i] == u'h' || text[i] == u'L' || text[i] == u'z'))
        ++i;
    if (i >= text.size() || text[i] > 0x7F) return std::nullopt;
    p.conversion = static_cast<char>(text[i]);
    p.value_class = class_of(p.conversion);
    if (p.value_class == 0 || p.flags_width_precision.size() > 8) return std::nullopt;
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
    char buffer[512];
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

} // namespace

const Message_Kind& message_kind(int kind) {
    return kinds.at(static_cast<std::size_t>(kind));
}

const char* message_key(int number) {
    const auto* row = row_of(number);
    return row != nullptr ? row->key : "";
}

int message_kind_of(int number) {
    const auto* row = row_of(number);
    return row != nullptr ? row->kind : -1;
}

UnicodeString message_default_text(int number) {
    const auto* row = row_of(number);
    return row != nullptr ? UnicodeString(row->text) : UnicodeString();
}

UnicodeString button_set_captions(int set) {
    static constexpr int caption_texts[] = {18, 20, 21, 22, 23, 24};
    return set >= 0 && set < 6 ? kv_text(caption_texts[set]) : UnicodeString();
}

UnicodeString button_set_check_text(int set) {
    return kv_text(set <= 1 ? 50 : 51);
}

UnicodeString format_message(const UnicodeString& format, const Message_Args& args) {
    UnicodeString out;
    const std::u16string_view v = format.view();
    std::size_t next_arg = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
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
        }
        ++next_arg;
        i = pos - 1;
    }
    return out;
}

bool same_placeholders(const UnicodeString& a, const UnicodeString& b) {
    return placeholder_classes(a) == placeholder_classes(b);
}

UnicodeString message_text(int number, const Message_Args& args) {
    const auto* row = row_of(number);
    if (row == nullptr) return {};
    const UnicodeString built_in(row->text);
    UnicodeString text = kv_translate(row->key, built_in);
    // A translation that asks for other values than the built-in text would
    // show garbage or nothing; the built-in text is right whatever the language.
    if (!same_placeholders(text, built_in)) text = built_in;
    return format_message(text, args);
}

int answer_of(int raw_code) {
    switch (raw_code) {
    case 1:
    case 6:
        return message_result_ok;
    case 2:
        return message_result_cancel;
    case 7:
        return message_result_no;
    default:
        return static_cast<std::int8_t>(-raw_code);
    }
}

namespace {

int show_numbered(int number, const UnicodeString* standard, const UnicodeString& extra, bool* check,
                  const Message_Args& args) {
    const int kind = message_kind_of(number);
    const Message_Kind& k = message_kind(kind >= 0 ? kind : 1);
    const int set = static_cast<int>(k.style & 0xF);
    const UnicodeString captions = standard != nullptr ? *standard : button_set_captions(set);
    const UnicodeString check_text = button_set_check_text(set);
    const int raw = show_message_dialog(message_text(number, args), kv_text(k.caption_text), k.style, extra,
                                        captions, check, check != nullptr ? &check_text : nullptr);
    return answer_of(raw);
}

} // namespace

int show_warning(int number, const Message_Args& args) {
    return show_numbered(number, nullptr, {}, nullptr, args);
}

int show_warning_check(int number, bool& check, const Message_Args& args) {
    return show_numbered(number, nullptr, {}, &check, args);
}

int show_warning_buttons(int number, const UnicodeString& standard_captions,
                         const UnicodeString& extra_captions, const Message_Args& args) {
    const int kind = message_kind_of(number);
    const int set = static_cast<int>(message_kind(kind >= 0 ? kind : 1).style & 0xF);
    const UnicodeString standard =
        standard_captions.is_empty() ? button_set_captions(set) : standard_captions;
    return show_numbered(number, &standard, extra_captions, nullptr, args);
}

} // namespace KV
