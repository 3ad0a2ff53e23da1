// Small null-safe text functions shared by the whole program: comparison and
// copying of 8-bit and UTF-16 texts, joining into a fixed buffer, digit grouping
// and reading numbers typed in the user's format. Null texts are accepted everywhere.
#pragma once

#include <cstddef>
#include <initializer_list>

// 0 when both are null, -1 when only a is, 1 when only b is; otherwise -1, 0 or 1
// by code-unit order (the nocase form compares lower-cased units).
int compare_wstr(const char16_t* a, const char16_t* b);
int compare_wstr_nocase(const char16_t* a, const char16_t* b);

// Heap copies, null for null; the caller frees them with std::free.
char* str_dup(const char* text);
char16_t* wstr_dup(const char16_t* text);

bool is_empty_cstr(const char* text);
bool is_empty_wstr(const char16_t* text);

// Joins texts into buffer (size bytes, at most size - 1 characters and a zero);
// the list ends at its first null. Returns buffer.
char* concat_texts(char* buffer, std::size_t size, std::initializer_list<const char*> texts);
template <typename... T> char* concat_texts(char* buffer, std::size_t size, T... texts) {
    return concat_texts(buffer, size, std::initializer_list<const char*>{texts...});
}

// In place: the first ',' becomes '.', then a non-breaking space (160) goes
// between every three digits before the '.'. With width above 0 nothing is
// grouped when the grouped integer part would not fit into width minus the
// fraction's length. The buffer must have room for the added separators.
char* group_thousands(char* text, int width);
char16_t* group_thousands_w(char16_t* text, int width);

// A number typed in the user's format (format_settings()): the decimal separator
// reads as '.', thousand separators and non-breaking spaces are dropped; leading
// blanks are skipped and reading stops at the first character that does not fit.
// 0 when nothing can be read.
long double parse_local_double(const char16_t* text);
long double parse_local_double(const char16_t* text, char16_t decimal_separator, char16_t thousand_separator);
