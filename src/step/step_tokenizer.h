// Step_Tokenizer: splits the prepared text of one STEP record into tokens, for
// the record parser and the header reader. parse_real converts STEP numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Reader_String_Cache;

// Token kinds.
namespace step_token {
constexpr int keyword = 0;
constexpr int binary = 2;
constexpr int plus = 4;
constexpr int minus = 5;
constexpr int star = 6;
constexpr int slash = 7;
constexpr int equals = 8;
constexpr int open_paren = 9;
constexpr int close_paren = 10;
constexpr int open_brace = 11;
constexpr int close_brace = 12;
constexpr int open_bracket = 13;
constexpr int close_bracket = 14;
constexpr int comma = 15;
constexpr int colon = 16;
constexpr int semicolon = 17;
constexpr int hash = 19;
constexpr int dollar = 20;
constexpr int end = 21;
constexpr int integer = 22;
constexpr int real = 23;
constexpr int enumeration = 24;
constexpr int string = 25;
constexpr int other = 26;
} // namespace step_token

// The byte that stands for a decoded string in a prepared record text; the
// bytes of the pooled text pointer follow it.
constexpr char step_string_marker = '\x01';

// Longest token text kept; longer keywords, literals and numbers are cut (a longer number is
// still read whole for its value).
constexpr std::size_t step_token_max = 2048;

class Step_Tokenizer {
public:
    // Points the tokenizer at a prepared record text (not copied: it must outlive
    // the tokens) and forgets the current token.
    void set_text(const char* data, std::size_t size);
    // With a cache, the text may also hold strings kept raw (step_record_text.h): each is
    // decoded and pooled through the cache when its token is reached, so that a record's
    // text is read once and not copied first. Without one such a string reads as the end.
    void set_string_cache(Reader_String_Cache* cache) { strings_ = cache; }
    // Whether a raw string of the text since set_text had a broken escape (it was pooled
    // as its Latin-1 bytes).
    bool broken_string() const { return broken_string_; }
    // Whether a string of the text since set_text had an escape of no character (U+FFFD took
    // its place).
    bool replaced_string() const { return replaced_string_; }
    // Whether a number of the text since set_text was not written as ISO 10303-21 writes a real:
    // no digit before its point (".5"), an exponent without digits ("1E") or without a point
    // before it ("1E3"). Such a number still reads as the value it most likely means.
    bool loose_number() const { return loose_number_; }
    void set_text(const std::string& text) { set_text(text.data(), text.size()); }

    // Advances to the next token, or repeats the current one after push_back().
    int next_token() {
        if (pushed_back_) {
            pushed_back_ = false;
            return kind_;
        }
        return read_token();
    }
    void push_back() { pushed_back_ = true; }

    // The record parser's short ways for the commonest tokens, each the same as next_token:
    // the byte the next token begins with when it is read from the text (nothing pushed back,
    // the text not at its end), else -1;
    int upcoming() const {
        return !pushed_back_ && cursor_ < size_ ? static_cast<unsigned char>(data_[cursor_]) : -1;
    }
    // the token of one byte at the cursor, of that kind;
    void take_byte(int kind) {
        start_text(data_[cursor_++]);
        kind_ = kind;
    }
    // the number whose first digit is at the cursor: its kind (integer or real);
    int take_number() {
        read_number(false);
        return kind_;
    }
    // "-" at the cursor and a digit or point after it: the number taken, negative, and its kind;
    // else nothing taken and -1;
    int take_negative_number() {
        if (size_ - cursor_ < 2) return -1;
        const char next = data_[cursor_ + 1];
        if (!(next >= '0' && next <= '9') && next != '.') return -1;
        cursor_ += 1;
        read_number(true);
        return kind_;
    }
    // "#" at the cursor and a reference of up to nine digits after it, which no point, exponent
    // or further digit follows: both tokens taken and true with the number; else nothing taken.
    bool take_short_reference(uint32_t& number);

    int kind() const { return kind_; }
    const char* text() const { return text_; }
    std::size_t text_length() const { return text_length_; }
    std::size_t cursor() const { return cursor_; }
    // Integer tokens: the value, saturated at the int64 range.
    int64_t integer_value() const { return integer_; }
    // Real tokens: the value.
    double real_value() const { return real_; }
    // Integer tokens read as a real (a measure written without a point), however many digits.
    double integer_as_real() const;
    // String tokens: the pooled text.
    const char16_t* string_value() const { return string_; }
    // Its hash in the model's string pool (Reader_String_Cache::last_pool_hash), 0 when not known.
    std::uint64_t string_pool_hash() const { return string_pool_hash_; }
    // Binary tokens: the bytes (the leading count of unused bits dropped).
    const std::vector<uint8_t>& binary_value() const { return binary_; }

private:
    int read_token();
    int peek() const { return cursor_ < size_ ? static_cast<unsigned char>(data_[cursor_]) : -1; }
    void start_text(char c);
    void append_text(char c);
    void read_number(bool negative);
    void read_enumeration();
    void read_keyword();
    void read_binary();
    void read_string_marker();
    void read_raw_string(bool broken);
    bool skip_comment();

    const char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t cursor_ = 0;
    bool pushed_back_ = false;
    int kind_ = step_token::end;
    char text_[step_token_max + 1] = {};
    std::size_t text_length_ = 0;
    int64_t integer_ = 0;
    double real_ = 0.0;
    // Whether the number token was longer than its text (real_ then holds an integer's value too).
    bool long_number_ = false;
    const char16_t* string_ = nullptr;
    std::uint64_t string_pool_hash_ = 0;
    std::vector<uint8_t> binary_;
    Reader_String_Cache* strings_ = nullptr;
    std::u16string decoded_;
    bool broken_string_ = false;
    bool replaced_string_ = false;
    bool loose_number_ = false;
};

// Converts a STEP number without the locale (the decimal point is always ".").
// out gets the value even when the text is not wholly a number; the result is true
// only when the whole text (up to max_length bytes) was one number with at least
// one digit and, after an "E", exponent digits.
bool parse_real(const char* text, std::size_t length, double& out);

// A number of any length at data[begin] (its sign already passed): whether it is a real (a
// point or an exponent), its value as the nearest double (infinite beyond the doubles' range),
// as an integer saturated at the int64 range, and where it ends. Its work is linear in its
// length, the conversion bounded.
struct Long_Step_Number {
    bool real = false;
    double value = 0.0;
    int64_t integer = 0;
    std::size_t end = 0;
    // Not written as a STEP real (Step_Tokenizer::loose_number).
    bool loose = false;
};
Long_Step_Number read_long_step_number(const char* data, std::size_t begin, std::size_t size, bool negative);
