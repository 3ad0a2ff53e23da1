/*
 * Keeps the reader's messages in one array of ready strings, indexed by Reader_Text, so that
 * fetching one while records are parsed is an array access without a lock or a language lookup.
 * The array starts with the built-in English texts, and load_reader_texts overwrites it in place
 * from the program's language table. That load has to end before parsing threads start, as they
 * read the same strings unguarded. A message with values is made in two steps: reader_text gives
 * the format, format_text fills in the caller's values.
 */
#include "step/detail/reader_texts.h"

#include "core/Localization.h"
#include "core/message_format.h"

#include <array>

namespace detail {

namespace {

// Both pointers refer to string literals, so rows need no ownership and stay valid for the whole
// run.
struct Text_Row {
    const char* key;
    // UTF-8, and also the pattern for translations: its placeholders settle which values callers
    // pass and in what order.
    const char* fallback; // shown when the language table has no entry
};

// Order of Reader_Text.
constexpr Text_Row text_rows[] = {
    {"txt_expected_entity_name", "Expected an entity name: "},
    {"txt_unknown_entity", "Unknown entity: "},
    {"txt_cannot_read_param_list", "Cannot read the parameter list: "},
    {"txt_more_then_one_ifcproject", "The file holds more than one IfcProject."},
    {"txt_ifc_file_multiple_entity_number", "The instance number #%d is used more than once.\n"},
    {"txt_ifc_file_bad_format_line", "Bad format of record %d:\n%s\n"},
    {"msg.string_coding_error in line", "String coding error in line"},
    {"txt_reading_file", "Reading file %s"},
    {"txt_reading_file_d_of_d", "Reading file %d of %d: %s"},
    {"txt_step_missing_header", "The file has no HEADER; section; its header records were read without it."},
    {"txt_step_truncated_file",
     "The file is truncated: it ends after record %d, before the ENDSEC; of its DATA section."},
    {"txt_step_string_coding_error_in_record",
     "A string of record %d holds a broken \\X2\\ or \\X4\\ escape:\n%s\n"},
    {"txt_step_record_too_long",
     "Record %d is longer than 256 MiB or holds more than 33,554,432 values:\n%s\n"},
    {"txt_step_string_too_long", "A string of record %d is 4 GiB or longer:\n%s\n"},
    {"txt_step_list_too_long", "A list of record %d holds more than 16,777,216 items:\n%s\n"},
    {"txt_step_bad_number", "A number of record %d is out of range (a real beyond 1.8E308 or an integer "
                            "beyond 2,147,483,647):\n%s\n"},
    {"txt_step_out_of_memory_in_record", "Not enough memory to read record %d:\n%s\n"},
    {"txt_file_not_found", "not found"},
    {"txt_file_is_folder", "is a folder"},
    {"txt_file_cannot_be_opened", "cannot be opened for reading"},
    {"txt_not_zip_archive", "not a zip archive, or it was cut short"},
    {"txt_no_ifc_entry", "no IFC entry"},
    {"txt_zip_ifc_entries_empty", "every IFC entry of the archive is empty"},
    {"txt_unsupported_compression", "unsupported compression"},
    {"txt_zip_entry_cannot_be_read", "the archive's entry cannot be read"},
    {"txt_zip_entry_encrypted", "the entry is encrypted"},
    {"txt_zip_entry_damaged", "the entry's data is damaged"},
    {"txt_zip_inner_archive_too_large", "the entry \"%s\" claims more than its stored bytes can give"},
    {"txt_header_without_data", "the file ends before its DATA section"},
    {"txt_no_file_schema", "the header has no FILE_SCHEMA"},
    {"txt_bad_header_record", "unexpected record in the header: %s"},
    {"txt_step_string_escape_of_no_character",
     "A string of record %d holds an escape of no character (half of a surrogate pair, or a code point "
     "beyond U+10FFFF); it was read with U+FFFD in its place."},
    {"txt_not_step_file", "the file is not an IFC (STEP) file: it does not begin with ISO-10303-21;"},
    {"warning.warning", "Warning"},
    {"txt_step_instance_number_too_large", "The instance number of record %d is beyond 4,294,967,295:\n%s\n"},
    {"txt_step_undefined_references",
     "The file refers to %d records it never defines (%s); those references are left unset."},
    {"txt_step_list_too_deep", "Lists of record %d are nested more than 100 deep:\n%s\n"},
    {"txt_step_reference_too_large", "A reference of record %d is beyond #4,294,967,295:\n%s\n"},
    {"txt_step_loose_number",
     "Record %d (#%d) holds a number not written as a STEP real (no digit before its point, as in .5, "
     "or an exponent without digits or without a point before it, as in 1E or 1E3); it was read as "
     "the number it most likely means."},
};
// Catches a row or an enumerator added without its partner, but not two rows swapped: that
// compiles and shows the wrong message. A row's position is its enumerator's value, e.g.
// file_not_found is 17 and its text stands at text_rows[17].
static_assert(std::size(text_rows) == static_cast<std::size_t>(Reader_Text::count));

using Text_Array = std::array<UnicodeString, static_cast<std::size_t>(Reader_Text::count)>;

// Only keys that are in the table are asked for: a missing key would be added. A translation that
// asks for other values than the built-in text is not taken.
UnicodeString lookup(const Text_Row& row) {
    const UnicodeString built_in = UnicodeString::from_utf8(row.fallback);
    // The built-in text goes along for comparison. For "Bad format of record %d" callers pass a
    // number, then a text; a translation with those two exchanged would not fit these arguments.
    if (program_texts.contains(row.key)) return translated_format(program_texts.get(row.key), built_in);
    return built_in;
}

// Holds the fallbacks until the first load, so that the parser can be used alone.
Text_Array& texts() {
    // Built on the first call, and only once even if several threads arrive together, as the
    // language guarantees for a local static. Later calls just return the same array.
    static Text_Array table = [] {
        Text_Array t;
        for (std::size_t i = 0; i < t.size(); ++i)
            t[i] = UnicodeString::from_utf8(text_rows[i].fallback);
        return t;
    }();
    return table;
}

} // namespace

// Replaces the strings one by one under references that reader_text may have given out, so a
// reference kept across a reload shows the new text.
void load_reader_texts() {
    Text_Array& t = texts();
    for (std::size_t i = 0; i < t.size(); ++i)
        t[i] = lookup(text_rows[i]);
}

// The reference stays valid until the program ends. The index is not checked: Reader_Text::count
// is no text and would read past the array.
const UnicodeString& reader_text(Reader_Text which) {
    return texts()[static_cast<std::size_t>(which)];
}

// Values are matched to placeholders by position: for bad_format_line, {12, text} puts 12 at "%d"
// and the text at "%s".
UnicodeString format_text(const UnicodeString& format, std::initializer_list<Format_Arg> args) {
    Message_Args values;
    values.reserve(args.size());
    // is_text decides which member counts; a text argument's number is just its default 0. Numbers
    // travel as long long, so an unsigned record number such as 4,294,967,295 does not turn
    // negative.
    for (const Format_Arg& a : args)
        values.push_back(a.is_text ? Message_Arg(a.text) : Message_Arg(a.number));
    return format_message(format, values);
}

} // namespace detail
