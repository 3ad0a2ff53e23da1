#include "step/step_tokenizer.h"

#include "step/step_reader_state.h"
#include "step/step_record_text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The bytes that begin a string in a record text: its pointer, or its raw bytes.
bool is_string_start(char c) {
    return c == step_string_marker || c == step_raw_string_marker || c == step_broken_string_marker;
}

bool is_digit(int c) {
    return c >= '0' && c <= '9';
}
bool is_space(int c) {
    return c == ' ' || (c >= 9 && c <= 13);
}
bool is_letter(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_keyword_start(int c) {
    return is_letter(c) || c == '_' || c > 0x7F;
}

struct Keyword_Chars {
    bool plain[256] = {};
    constexpr Keyword_Chars() {
        for (int c = 0; c < 256; ++c)
            plain[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '_' || c > 0x7F;
    }
};
constexpr Keyword_Chars keyword_chars;

// The value of a hexadecimal digit the way the binary reader has always taken
// it: only "0" to "9" and "A" to "F" read correctly.
uint8_t hex_nibble(int c) {
    return static_cast<uint8_t>(c < 'A' ? c - '0' : c - '7');
}

int single_char_kind(int c) {
    switch (c) {
    case '*':
        return step_token::star;
    case '=':
        return step_token::equals;
    case '(':
        return step_token::open_paren;
    case ')':
        return step_token::close_paren;
    case '{':
        return step_token::open_brace;
    case '}':
        return step_token::close_brace;
    case '[':
        return step_token::open_bracket;
    case ']':
        return step_token::close_bracket;
    case ',':
        return step_token::comma;
    case ':':
        return step_token::colon;
    case ';':
        return step_token::semicolon;
    case '#':
        return step_token::hash;
    case '$':
        return step_token::dollar;
    default:
        return step_token::other;
    }
}

int64_t saturated_integer(const char* text, std::size_t length) {
    std::size_t i = 0;
    bool negative = false;
    if (i < length && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t value = 0;
    // value * 10 + digit passes the largest value exactly when value passes a tenth of it, or
    // equals that tenth and the digit passes its last digit (no division for each digit).
    constexpr int64_t tenth = std::numeric_limits<int64_t>::max() / 10;
    constexpr int last_digit = static_cast<int>(std::numeric_limits<int64_t>::max() % 10);
    for (; i < length && is_digit(text[i]); ++i) {
        int digit = text[i] - '0';
        if (value > tenth || (value == tenth && digit > last_digit))
            return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// 10^0 to 10^21 in extended precision: each is exact (5^21 fits its 64-bit mantissa), so each is
// the product of that many tens.
struct Small_Powers_Of_Ten {
    long double value[22] = {};
    constexpr Small_Powers_Of_Ten() {
        long double scale = 1.0L;
        for (int k = 0; k < 22; ++k, scale *= 10.0L)
            value[k] = scale;
    }
};
constexpr Small_Powers_Of_Ten small_powers_of_ten;

// 10^n in extended precision, n below 308.
long double power_of_ten(int n) {
    long double scale = small_powers_of_ten.value[n % 22];
    for (int k = 0; k < n / 22; ++k)
        scale *= 1e22L;
    return scale;
}

double scale_mantissa(int64_t mantissa, int exponent) {
    long double m = static_cast<long double>(mantissa);
    int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 308) {
        long double scale = power_of_ten(magnitude);
        return static_cast<double>(exponent > 0 ? m * scale : m / scale);
    }
    if (magnitude <= 341) {
        long double scale = power_of_ten(magnitude - 308);
        return static_cast<double>(exponent > 0 ? m * scale * 1e308L : m / scale / 1e308L);
    }
    double sign = mantissa < 0 ? -1.0 : 1.0;
    return exponent > 0 ? sign * std::numeric_limits<double>::infinity() : sign * 0.0;
}

// The value of a number of mantissa * 10^exponent after its digits were read, as parse_real
// takes it (the mantissa's trailing zeros moved into the exponent first).
double finish_real(int64_t mantissa, int exponent, bool negative) {
    if (mantissa == 0) return negative ? -0.0 : 0.0;
    while (exponent > 0 && mantissa <= 922337203685477579) {
        mantissa *= 10;
        --exponent;
    }
    while (exponent < 0 && mantissa % 10 == 0) {
        mantissa /= 10;
        ++exponent;
    }
    if (negative) mantissa = -mantissa;
    return exponent == 0 ? static_cast<double>(mantissa) : scale_mantissa(mantissa, exponent);
}

} // namespace

Long_Step_Number read_long_step_number(const char* data, std::size_t begin, std::size_t size, bool negative) {
    // The significant digits kept: a double halfway between two others has at most 767, so the
    // digits past these only tell whether the value lies above what is kept (a 1 stands for
    // them), and the conversion's work stays bounded however long the number is.
    constexpr std::size_t kept_digits = 800;
    char digits[kept_digits + 1];
    std::size_t count = 0;
    bool dropped_nonzero = false;
    // The value is the kept digits as an integer times 10^scale.
    int64_t scale = 0;
    Long_Step_Number number;
    std::size_t i = begin;
    number.loose = i >= size || !is_digit(data[i]);
    bool point = false;
    for (; i < size && is_digit(data[i]); ++i) {
        if (count == 0 && data[i] == '0') continue;
        if (count < kept_digits)
            digits[count++] = data[i];
        else {
            dropped_nonzero |= data[i] != '0';
            ++scale;
        }
    }
    if (i < size && data[i] == '.') {
        number.real = true;
        point = true;
        for (++i; i < size && is_digit(data[i]); ++i) {
            if (count == 0 && data[i] == '0') {
                --scale;
            } else if (count < kept_digits) {
                digits[count++] = data[i];
                --scale;
            } else {
                dropped_nonzero |= data[i] != '0';
            }
        }
    }
    int64_t exponent = 0;
    if (i < size && (data[i] == 'E' || data[i] == 'e')) {
        number.real = true;
        ++i;
        bool exponent_negative = false;
        if (i < size && (data[i] == '+' || data[i] == '-')) exponent_negative = data[i++] == '-';
        number.loose |= !point || i >= size || !is_digit(data[i]);
        // An exponent may undo the scale of a long fraction; past 10^15 it is beyond any
        // number's length either way.
        for (; i < size && is_digit(data[i]); ++i)
            if (exponent < 1000000000000000) exponent = exponent * 10 + (data[i] - '0');
        if (exponent_negative) exponent = -exponent;
    }
    number.end = i;
    if (dropped_nonzero) {
        digits[count++] = '1';
        --scale;
    }
    scale += exponent;
    const double sign = negative ? -1.0 : 1.0;
    // Where the point falls in the kept digits: beyond the doubles' range either way.
    const int64_t magnitude = static_cast<int64_t>(count) + scale;
    if (count == 0 || magnitude < -400)
        number.value = sign * 0.0;
    else if (magnitude > 400)
        number.value = sign * std::numeric_limits<double>::infinity();
    else {
        char text[kept_digits + 16];
        std::memcpy(text, digits, count);
        const int written = std::snprintf(text + count, sizeof text - count, "e%lld", static_cast<long long>(scale));
        text[count + static_cast<std::size_t>(written)] = 0;
        // No point in the text, so the locale does not matter; the system's conversion rounds
        // to the nearest double.
        number.value = sign * std::strtod(text, nullptr);
    }
    if (!number.real) {
        // Saturated at the int64 range, as saturated_integer.
        if (magnitude > 19 || (magnitude == 19 && std::strncmp(digits, "9223372036854775807", 19) > 0))
            number.integer = negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
        else {
            int64_t value = 0;
            for (std::size_t k = 0; k < count; ++k)
                value = value * 10 + (digits[k] - '0');
            for (int64_t k = 0; k < scale; ++k)
                value *= 10;
            number.integer = negative ? -value : value;
        }
    }
    return number;
}

bool parse_real(const char* text, std::size_t length, double& out) {
    constexpr int64_t mantissa_limit = 922337203685477578; // 0x0CCCCCCCCCCCCCCA
    std::size_t i = 0;
    while (i < length && is_space(text[i]))
        ++i;
    out = 0.0;
    if (i == length) return false;
    bool negative = false;
    if (text[i] == '-' || text[i] == '+') negative = text[i++] == '-';
    int64_t mantissa = 0;
    int decimal_exponent = 0;
    bool digits = false;
    for (; i < length && is_digit(text[i]); ++i, digits = true) {
        if (mantissa <= mantissa_limit)
            mantissa = mantissa * 10 + (text[i] - '0');
        else
            ++decimal_exponent;
    }
    if (i < length && text[i] == '.') {
        for (++i; i < length && is_digit(text[i]); ++i, digits = true) {
            if (mantissa <= mantissa_limit) {
                mantissa = mantissa * 10 + (text[i] - '0');
                --decimal_exponent;
            }
        }
    }
    bool exponent_ok = true;
    int exponent_value = 0;
    if (i < length && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool exponent_negative = false;
        if (i < length && (text[i] == '-' || text[i] == '+')) exponent_negative = text[i++] == '-';
        exponent_ok = i < length && is_digit(text[i]);
        for (; i < length && is_digit(text[i]); ++i)
            if (exponent_value < 10000) exponent_value = exponent_value * 10 + (text[i] - '0');
        if (exponent_negative) exponent_value = -exponent_value;
    }
    while (i < length && is_space(text[i]))
        ++i;
    out = finish_real(mantissa, exponent_value + decimal_exponent, negative);
    return i == length && digits && exponent_ok;
}

double Step_Tokenizer::integer_as_real() const {
    double value = real_;
    if (!long_number_) parse_real(text_, text_length_, value);
    return value;
}

void Step_Tokenizer::set_text(const char* data, std::size_t size) {
    data_ = data;
    size_ = size;
    cursor_ = 0;
    pushed_back_ = false;
    kind_ = step_token::end;
    text_length_ = 0;
    text_[0] = 0;
    broken_string_ = false;
    replaced_string_ = false;
    loose_number_ = false;
}

void Step_Tokenizer::start_text(char c) {
    text_[0] = c;
    text_[1] = 0;
    text_length_ = 1;
}

void Step_Tokenizer::append_text(char c) {
    if (text_length_ < step_token_max) {
        text_[text_length_++] = c;
        text_[text_length_] = 0;
    }
}

namespace {

// Whether the byte at cursor goes on with the number that began at start.
bool continues_number(const char* data, std::size_t start, std::size_t cursor) {
    const char c = data[cursor];
    if (is_digit(c) || c == '.' || c == 'E' || c == 'e') return true;
    return (c == '+' || c == '-') && cursor > start && (data[cursor - 1] == 'E' || data[cursor - 1] == 'e');
}

} // namespace

// Called with the cursor on the first digit or point of the number.
void Step_Tokenizer::read_number(bool negative) {
    kind_ = step_token::integer;
    text_length_ = 0;
    if (negative) text_[text_length_++] = '-';
    // The number ends after step_token_max characters; the rest starts the next token.
    const std::size_t limit = std::min(size_, cursor_ + (step_token_max - text_length_));
    const std::size_t start = cursor_;
    // The integer of the leading digits, taken as they are passed (saturated_integer is for a long one).
    uint64_t leading = 0;
    while (cursor_ < limit && is_digit(data_[cursor_]))
        leading = leading * 10 + static_cast<unsigned>(data_[cursor_++] - '0');
    const std::size_t leading_digits = cursor_ - start;
    // The digits after the point, gathered on as the leading ones.
    uint64_t mantissa = leading;
    std::size_t fraction_digits = 0;
    if (cursor_ < limit && data_[cursor_] == '.') {
        kind_ = step_token::real;
        const std::size_t first = ++cursor_;
        while (cursor_ < limit && is_digit(data_[cursor_]))
            mantissa = mantissa * 10 + static_cast<unsigned>(data_[cursor_++] - '0');
        fraction_digits = cursor_ - first;
    }
    // The exponent's value as parse_real takes it (no digit added once it reaches 10000).
    int exponent = 0;
    // A digit before the point and, with an exponent, a point before it and digits in it.
    bool strict = leading_digits != 0;
    if (cursor_ < limit && (data_[cursor_] == 'E' || data_[cursor_] == 'e')) {
        strict &= kind_ == step_token::real;
        kind_ = step_token::real;
        ++cursor_;
        bool exponent_negative = false;
        if (cursor_ < limit && (data_[cursor_] == '+' || data_[cursor_] == '-'))
            exponent_negative = data_[cursor_++] == '-';
        strict &= cursor_ < limit && is_digit(data_[cursor_]);
        for (; cursor_ < limit && is_digit(data_[cursor_]); ++cursor_)
            if (exponent < 10000) exponent = exponent * 10 + (data_[cursor_] - '0');
        if (exponent_negative) exponent = -exponent;
    }
    long_number_ = false;
    if (cursor_ == limit && limit < size_ && continues_number(data_, start, cursor_)) {
        // A number longer than the token's text is one number still (a fraction of 200,000
        // digits is a real that rounds): read whole, its text cut.
        const Long_Step_Number number = read_long_step_number(data_, start, size_, negative);
        kind_ = number.real ? step_token::real : step_token::integer;
        real_ = number.value;
        integer_ = number.integer;
        long_number_ = true;
        loose_number_ |= number.loose;
        std::memcpy(text_ + text_length_, data_ + start, limit - start);
        text_length_ += limit - start;
        text_[text_length_] = 0;
        cursor_ = number.end;
        return;
    }
    loose_number_ |= !strict;
    std::memcpy(text_ + text_length_, data_ + start, cursor_ - start);
    text_length_ += cursor_ - start;
    text_[text_length_] = 0;
    // Up to 18 digits stay below 10^18, which no 64-bit integer passes.
    constexpr std::size_t exact_digits = 18;
    // A real of up to 17 digits: each digit went into the mantissa, as parse_real would take
    // them (it leaves out digits only past 9.2 * 10^17).
    constexpr std::size_t mantissa_digits = 17;
    if (kind_ == step_token::real && leading_digits + fraction_digits <= mantissa_digits)
        real_ = finish_real(static_cast<int64_t>(mantissa), exponent - static_cast<int>(fraction_digits), negative);
    else if (kind_ == step_token::real)
        parse_real(text_, text_length_, real_);
    else if (leading_digits <= exact_digits)
        integer_ = negative ? -static_cast<int64_t>(leading) : static_cast<int64_t>(leading);
    else
        integer_ = saturated_integer(text_, text_length_);
}

// Called with the cursor after the opening point.
void Step_Tokenizer::read_enumeration() {
    kind_ = step_token::enumeration;
    text_length_ = 0;
    text_[0] = 0;
    // A literal that is not closed ends at a string, whose pointer bytes are no text.
    while (cursor_ < size_ && !is_string_start(data_[cursor_])) {
        char c = data_[cursor_++];
        if (c == '.') return;
        append_text(c);
    }
}

// Called with the cursor after the first character, which is the token text.
void Step_Tokenizer::read_keyword() {
    kind_ = step_token::keyword;
    const std::size_t start = cursor_ - 1;
#if defined(__SSE2__)
    // Sixteen bytes at a time while they are in the text: letters, digits, "_" and bytes from 0x80
    // on (below zero as signed bytes), as keyword_chars tells them.
    while (size_ - cursor_ >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data_ + cursor_));
        const auto within = [&v](char low, char high) {
            return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(low - 1))),
                                 _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(high + 1))));
        };
        const __m128i kept = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(within('A', 'Z'), within('a', 'z')), within('0', '9')),
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('_')), _mm_cmplt_epi8(v, _mm_setzero_si128())));
        const auto other = static_cast<unsigned>(~_mm_movemask_epi8(kept)) & 0xFFFFu;
        if (other != 0) {
            cursor_ += static_cast<std::size_t>(__builtin_ctz(other));
            break;
        }
        cursor_ += 16;
    }
#endif
    while (cursor_ < size_ && keyword_chars.plain[static_cast<unsigned char>(data_[cursor_])])
        ++cursor_;
    text_length_ = std::min(cursor_ - start, step_token_max);
    std::memcpy(text_, data_ + start, text_length_);
    text_[text_length_] = 0;
}

// Called with the cursor after the opening double quote.
void Step_Tokenizer::read_binary() {
    kind_ = step_token::binary;
    binary_.clear();
    binary_.reserve(1024);
    // A binary that is not closed ends at a string, whose pointer bytes are no digits.
    auto ends = [&] { return cursor_ >= size_ || data_[cursor_] == '"' || is_string_start(data_[cursor_]); };
    if (!ends()) ++cursor_; // count of unused bits
    while (!ends()) {
        uint8_t high = hex_nibble(static_cast<unsigned char>(data_[cursor_++]));
        if (ends()) break;
        uint8_t low = hex_nibble(static_cast<unsigned char>(data_[cursor_++]));
        binary_.push_back(static_cast<uint8_t>(high << 4 | (low & 0x0F)));
    }
    if (cursor_ < size_ && data_[cursor_] == '"') ++cursor_; // closing quote
}

void Step_Tokenizer::read_string_marker() {
    if (size_ - cursor_ < sizeof(const char16_t*)) {
        cursor_ = size_;
        kind_ = step_token::end;
        return;
    }
    std::memcpy(&string_, data_ + cursor_, sizeof string_);
    string_pool_hash_ = 0;
    cursor_ += sizeof string_;
    kind_ = step_token::string;
}

// Called with the cursor after the marker: the byte count and the bytes as the file has them.
void Step_Tokenizer::read_raw_string(bool broken) {
    uint32_t length = 0;
    if (!strings_ || size_ - cursor_ < sizeof length) {
        cursor_ = size_;
        kind_ = step_token::end;
        return;
    }
    std::memcpy(&length, data_ + cursor_, sizeof length);
    cursor_ += sizeof length;
    const std::size_t n = std::min<std::size_t>(length, size_ - cursor_);
    std::string_view body(data_ + cursor_, n);
    cursor_ += n;
    kind_ = step_token::string;
    // A string of bytes that stand for themselves decodes to them: the cache is asked for them as
    // they are, which skips the decoding of the texts it holds.
    if (!broken && plain_string_bytes(body)) {
        string_ = strings_->intern_plain(body.data(), body.size());
        string_pool_hash_ = strings_->last_pool_hash();
        return;
    }
    bool replaced = false;
    if (broken || !decode_step_string_body(body, step_code_page, decoded_, &replaced)) {
        latin1_string(body, decoded_);
        broken_string_ = true;
    } else if (replaced) {
        replaced_string_ = true;
    }
    string_ = strings_->intern(decoded_.data(), decoded_.size());
    string_pool_hash_ = strings_->last_pool_hash();
    kind_ = step_token::string;
}

// Called with the cursor after "/*"; false when the text ends inside the comment.
bool Step_Tokenizer::skip_comment() {
    while (cursor_ + 1 < size_) {
        if (is_string_start(data_[cursor_])) return true; // the bytes that follow are no text
        if (data_[cursor_] == '*' && data_[cursor_ + 1] == '/') {
            cursor_ += 2;
            return true;
        }
        ++cursor_;
    }
    cursor_ = size_;
    return false;
}

bool Step_Tokenizer::take_short_reference(uint32_t& number) {
    // "#", then the digits: the cursor on "#" and nothing pushed back (upcoming).
    constexpr std::size_t most_digits = 9;
    const std::size_t first = cursor_ + 1;
    const std::size_t limit = std::min(size_, first + most_digits + 1);
    std::size_t p = first;
    uint32_t value = 0;
    while (p < limit && is_digit(data_[p]))
        value = value * 10 + static_cast<uint32_t>(data_[p++] - '0');
    const std::size_t digits = p - first;
    if (digits == 0 || digits > most_digits) return false;
    if (p < size_ && (data_[p] == '.' || data_[p] == 'E' || data_[p] == 'e')) return false;
    std::memcpy(text_, data_ + first, digits);
    text_[digits] = 0;
    text_length_ = digits;
    cursor_ = p;
    kind_ = step_token::integer;
    integer_ = value;
    long_number_ = false;
    number = value;
    return true;
}

int Step_Tokenizer::read_token() {
    for (;;) {
        kind_ = step_token::other;
        if (cursor_ >= size_ || static_cast<unsigned char>(data_[cursor_]) == 0xFF) {
            cursor_ = size_;
            text_length_ = 0;
            text_[0] = 0;
            return kind_ = step_token::end;
        }
        char c = data_[cursor_++];
        start_text(c);
        // One jump on the byte: most tokens are a sign of one byte, a number or a reference.
        switch (static_cast<unsigned char>(c)) {
        case ' ':
        case '\n':
        case '\r':
        case '\t':
            continue;
        case ',':
            return kind_ = step_token::comma;
        case '(':
            return kind_ = step_token::open_paren;
        case ')':
            return kind_ = step_token::close_paren;
        case '#':
            return kind_ = step_token::hash;
        case '$':
            return kind_ = step_token::dollar;
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            --cursor_;
            read_number(false);
            return kind_;
        case '+':
        case '-': {
            const int next = peek();
            if (is_digit(next) || next == '.') {
                read_number(c == '-');
                return kind_;
            }
            return kind_ = c == '+' ? step_token::plus : step_token::minus;
        }
        case '.': {
            const int next = peek();
            if (is_digit(next)) {
                --cursor_;
                read_number(false);
                return kind_;
            }
            // Two points in a row are no literal of any schema: a syntax error.
            if (next == '.') return kind_ = step_token::other;
            read_enumeration();
            return kind_;
        }
        case '/':
            if (peek() == '*') {
                ++cursor_;
                if (!skip_comment()) return kind_ = step_token::end;
                continue;
            }
            return kind_ = step_token::slash;
        case '"':
            read_binary();
            return kind_;
        case static_cast<unsigned char>(step_string_marker):
            read_string_marker();
            return kind_;
        case static_cast<unsigned char>(step_raw_string_marker):
        case static_cast<unsigned char>(step_broken_string_marker):
            read_raw_string(c == step_broken_string_marker);
            return kind_;
        default:
            if (is_keyword_start(static_cast<unsigned char>(c))) {
                read_keyword();
                return kind_;
            }
            return kind_ = single_char_kind(static_cast<unsigned char>(c));
        }
    }
}
