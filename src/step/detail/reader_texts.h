// The language texts of the reader's messages. They are looked up once on the
// calling thread before the parsing threads start, because a lookup of a missing
// key writes to the text table, which has no lock.
#pragma once

#include "platform/unicode_string.h"

#include <initializer_list>
#include <string>

namespace detail {

enum class Reader_Text {
    expected_entity_name,
    unknown_entity,
    cannot_read_param_list,
    more_than_one_project,
    multiple_entity_number,
    bad_format_line,
    string_coding_error,
    reading_file,
    reading_file_d_of_d,
    missing_header,
    truncated_file,
    string_coding_error_in_record,
    record_too_long,
    string_too_long,
    list_too_long,
    bad_number,
    out_of_memory_in_record,
    file_not_found,
    file_is_folder,
    file_cannot_be_opened,
    not_zip_archive,
    no_ifc_entry,
    ifc_entries_empty,
    unsupported_compression,
    entry_cannot_be_read,
    entry_encrypted,
    entry_damaged,
    inner_archive_too_large,
    header_without_data,
    no_file_schema,
    bad_header_record,
    string_escape_of_no_character,
    not_step_file,
    warning_caption,
    instance_number_too_large,
    undefined_references,
    list_too_deep,
    reference_too_large,
    loose_number,
    count
};

// Looks every text up again (calling thread, no parsing thread running).
void load_reader_texts();
// The text looked up last; any thread.
const UnicodeString& reader_text(Reader_Text which);

// The texts' placeholders filled as every other text of the program is (format_message): "%d"
// and "%s", "%%" a percent sign, a block of plural forms ("%d {rekord|rekordy|rekordów}") in the
// form that agrees with the number before it. Missing arguments leave the conversion out.
struct Format_Arg {
    Format_Arg(long long v) : number(v), is_text(false) {}
    Format_Arg(int v) : number(v), is_text(false) {}
    Format_Arg(unsigned v) : number(v), is_text(false) {}
    Format_Arg(UnicodeString v) : text(std::move(v)), is_text(true) {}
    long long number = 0;
    UnicodeString text;
    bool is_text;
};
UnicodeString format_text(const UnicodeString& format, std::initializer_list<Format_Arg> args);

} // namespace detail
