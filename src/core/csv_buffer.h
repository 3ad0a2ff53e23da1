// Csv_Buffer: splits a delimited text in place into fields, with quoting and
// backslash-escaped delimiters (the settings storage reads set values with it).
#pragma once

#include "core/dptr_vct.h"

#include <cstdint>
#include <vector>

class Csv_Buffer {
public:
    // line_break_option: inside quotes, a quote followed neither by a delimiter
    // nor by "\r\n" stays in the field.
    Csv_Buffer(char delimiter, bool line_break_option);

    // Empties the field list and, for a non-empty text, splits it in place: the
    // fields point into text, which the caller keeps alive. A text ending in a
    // delimiter gives no empty last field; two delimiters in a row give an empty
    // field between them.
    void split(char* text);

    std::uint32_t count() const { return fields_.count(); }
    const char* field(std::uint32_t i) const { return fields_[i]; }
    const Dptr_vct<char*>& fields() const { return fields_; }

    bool quoting = true;          // strip the quotes around a field and undouble inner ones
    bool backslash_escape = true; // "\," stands for a delimiter inside a field

private:
    std::uint32_t compact(char* text);
    void split_fields(char* text, std::uint32_t length);
    void unquote(char* field) const;

    char delimiter_;
    char quote_ = '"';
    bool line_break_option_;
    // Which bytes of the compacted text are field separators. A mask rather than
    // a reserved byte value, so that no character of a field can pass for one.
    std::vector<bool> separator_;
    Dptr_vct<char*> fields_;
};
