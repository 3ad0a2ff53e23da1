// The header section of a STEP file: FILE_DESCRIPTION, FILE_NAME, FILE_SCHEMA.
#include "core/ui_services.h"
#include "step/detail/reader_texts.h"
#include "step/ifc_buffered_file.h"
#include "step/ifc_file.h"
#include "step/step_parser.h"
#include "step/step_reader.h"
#include "step/step_reader_state.h"
#include "step/step_record_text.h"
#include "step/step_tokenizer.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int message_bad_schema = 11;

// Header keywords by index; a record of another keyword is handled like the last one matched.
enum Header_Keyword { kw_iso, kw_header, kw_description, kw_name, kw_schema, kw_endsec, kw_data, kw_end };
constexpr const char* header_keywords[] = {
    "ISO", "HEADER", "FILE_DESCRIPTION", "FILE_NAME", "FILE_SCHEMA", "ENDSEC", "DATA", "END"};

int match_keyword(const Step_Tokenizer& t) {
    if (t.kind() != step_token::keyword) return -1;
    for (int k = 0; k < 8; ++k)
        if (std::strcmp(t.text(), header_keywords[k]) == 0) return k;
    return -1;
}

// Appends every string of the first `count` attributes (directly or inside
// nested lists) to lists[0 .. count-1], each up to step_header_list_items texts; later
// attributes and texts are read and dropped.
void read_header_attributes(Step_Tokenizer& t, std::vector<UnicodeString>* lists, std::size_t count) {
    if (t.next_token() != step_token::open_paren) return;
    std::size_t attribute = 0;
    int depth = 1;
    for (;;) {
        switch (t.next_token()) {
        case step_token::end:
            return;
        case step_token::open_paren:
            ++depth;
            break;
        case step_token::close_paren:
            if (--depth == 0) return;
            break;
        case step_token::comma:
            if (depth == 1) ++attribute;
            break;
        case step_token::string:
            if (attribute < count && lists[attribute].size() < step_header_list_items)
                lists[attribute].push_back(UnicodeString(t.string_value()));
            break;
        default:
            break;
        }
    }
}

// Digits from position i, at most 9 of them; -1 when there is none.
int read_number(const char16_t* text, std::size_t& i) {
    if (text[i] < u'0' || text[i] > u'9') return -1;
    long value = 0;
    for (; text[i] >= u'0' && text[i] <= u'9'; ++i)
        if (value < 100000000) value = value * 10 + (text[i] - u'0');
    return static_cast<int>(value);
}

} // namespace

int step_schema_number(const char16_t* text) {
    if (!text || text[0] != u'I' || text[1] != u'F' || text[2] != u'C') return 0;
    std::size_t i = 3;
    int major = read_number(text, i);
    int minor = 0;
    if (text[i] == u'X') {
        ++i;
        minor = read_number(text, i);
        if (minor < 0) minor = 0;
    }
    if (major == 2) return 1;
    if (major == 4 && minor < 1000) return minor + 2;
    return 0;
}

int read_step_header(Ifc_Buffered_File& input, Ifc_File& file) {
    // A file record read again gets the header of this read only.
    for (auto& list : file.file_description)
        list.clear();
    for (auto& list : file.file_name)
        list.clear();
    file.file_schema.clear();
    Step_Tokenizer t;
    Reader_String_Cache cache;
    std::string text;
    std::string prepared;
    int matched = -1;
    int schema = 0;
    bool header_seen = false;
    for (;;) {
        int r = input.read_record(text);
        if (r == step_record_cancelled) {
            step_error_code = step_read_cancelled;
            return 0;
        }
        if (r == step_record_end) {
            set_step_error_text_if_empty(detail::reader_text(detail::Reader_Text::header_without_data));
            return 0;
        }
        if (r == step_record_too_long || r == step_record_string_too_long) return 0;
        prepare_step_record(text, prepared, cache);
        t.set_text(prepared);
        t.next_token();
        int k = match_keyword(t);
        if (k >= 0) matched = k;
        header_seen = header_seen || k == kw_header;
        switch (matched) {
        case kw_header:
        case kw_endsec:
            break;
        case kw_description:
            read_header_attributes(t, file.file_description.data(), file.file_description.size());
            break;
        case kw_name:
            read_header_attributes(t, file.file_name.data(), file.file_name.size());
            break;
        case kw_schema:
            read_header_attributes(t, &file.file_schema, 1);
            if (!file.file_schema.empty()) file.file_schema[0] = file.file_schema[0].upper_case();
            schema = file.file_schema.empty() ? 0 : step_schema_number(file.file_schema[0].c_str());
            if (schema == 0) {
                show_warning(message_bad_schema, input.file_name(), UnicodeString(read_schema_names));
                mark_step_error_shown();
                return 0;
            }
            break;
        case kw_data:
            if (schema == 0)
                set_step_error_text_if_empty(detail::reader_text(detail::Reader_Text::no_file_schema));
            // Readers that insist on the standard refuse such a file; this one reads it, but
            // says so, as whoever made the file should know.
            // Not message 17: that one says the file cannot be opened, and this one opens.
            if (!header_seen && schema != 0)
                ui_services().show_error_box(
                    input.file_name() + u": " + detail::reader_text(detail::Reader_Text::missing_header),
                    detail::reader_text(detail::Reader_Text::warning_caption));
            return schema;
        default: // ISO or END inside the header, or no keyword matched yet
            set_step_error_text_if_empty(
                detail::format_text(detail::reader_text(detail::Reader_Text::bad_header_record),
                                    {step_record_excerpt(text)}));
            return 0;
        }
    }
}
