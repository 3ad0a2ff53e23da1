/*
 * Cuts a text into fields by passes over the same buffer: compact drops the escaping backslashes
 * and records the real delimiters, split_fields puts a zero on those outside quotes and collects
 * the field starts, and unquote finally cleans each field. The order matters, because split_fields
 * relies on the mask that compact leaves behind.
 */
#include "core/csv_buffer.h"

#include <cstring>

Csv_Buffer::Csv_Buffer(char delimiter, bool line_break_option)
    : delimiter_(delimiter), line_break_option_(line_break_option) {}

void Csv_Buffer::split(char* text) {
    fields_.resize(0);
    if (text == nullptr || *text == '\0') return;
    const std::uint32_t length = compact(text);
    split_fields(text, length);
    if (quoting) {
        for (char* field : fields_)
            unquote(field);
    }
}

// Marks the delimiters as separators and turns an escaped delimiter into a plain
// one, dropping its backslash. Returns the new length.
std::uint32_t Csv_Buffer::compact(char* text) {
    separator_.clear();
    std::uint32_t out = 0;
    for (std::uint32_t in = 0; text[in] != '\0'; ++in) {
        if (backslash_escape && text[in] == '\\' && text[in + 1] == delimiter_) {
            text[out++] = delimiter_;
            // One mask entry goes with each byte kept, so indexes agree: with a comma as
            // delimiter, "a\,b,c" becomes "a,b,c" and only index 3 is marked.
            separator_.push_back(false);
            ++in;
        } else {
            separator_.push_back(text[in] == delimiter_);
            text[out++] = text[in];
        }
    }
    text[out] = '\0';
    return out;
}

void Csv_Buffer::split_fields(char* text, std::uint32_t length) {
    bool inside_quotes = false;
    char* start = text;
    for (std::uint32_t i = 0; i < length; ++i) {
        if (text[i] == quote_) {
            // Reading text[i + 2] stays in bounds: i + 1 is below length, so it reaches the
            // terminator at most.
            const bool ends_quote =
                i + 1 >= length ? false : separator_[i + 1] || (text[i + 1] == '\r' && text[i + 2] == '\n');
            if (!(line_break_option_ && inside_quotes && !ends_quote)) inside_quotes = !inside_quotes;
        } else if (separator_[i] && !inside_quotes) {
            text[i] = '\0';
            fields_.add(start);
            start = text + i + 1;
        }
    }
    if (*start != '\0') fields_.add(start);
}

void Csv_Buffer::unquote(char* field) const {
    std::size_t n = std::strlen(field);
    if (n >= 2 && field[0] == quote_ && field[n - 1] == quote_) {
        std::memmove(field, field + 1, n - 2);
        n -= 2;
        field[n] = '\0';
    }
    std::size_t out = 0;
    for (std::size_t in = 0; in < n; ++in) {
        field[out++] = field[in];
        // Skips the second quote of a pair: a""b becomes a"b.
        if (field[in] == quote_ && in + 1 < n && field[in + 1] == quote_) ++in;
    }
    field[out] = '\0';
}
