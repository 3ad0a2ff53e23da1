/*
 * Fills a table of function pointers by name, once per process, and lends that one table to its
 * callers. load() gathers the pointers and the outcome of the lookups, and xlsx_library() tests
 * the outcome before it gives the table out.
 */
#include "platform/xlsx_library.h"

#include "platform/exception.h"
#include "platform/named_library.h"

#include <string>

namespace {

struct Loaded {
    Xlsx_Library calls;
    std::string failure; // empty when every call was found
};

Loaded load() {
    Loaded loaded;
    // Opened once and never closed: a workbook may be written from any later command.
    Named_Library library(TESSALINE_XLSXWRITER_LIBRARY);
    Xlsx_Library& c = loaded.calls;
    // Nothing ties the string to the member at compile time: a wrong pair would call one function
    // through another's signature. A member added to the table needs its own line here, or it
    // stays null with no failure told.
    library.find(c.workbook_new, "workbook_new");
    library.find(c.workbook_new_opt, "workbook_new_opt");
    library.find(c.workbook_add_worksheet, "workbook_add_worksheet");
    library.find(c.workbook_add_format, "workbook_add_format");
    library.find(c.workbook_close, "workbook_close");
    library.find(c.worksheet_write_string, "worksheet_write_string");
    library.find(c.worksheet_write_number, "worksheet_write_number");
    library.find(c.worksheet_write_blank, "worksheet_write_blank");
    library.find(c.worksheet_merge_range, "worksheet_merge_range");
    library.find(c.worksheet_set_column_pixels, "worksheet_set_column_pixels");
    library.find(c.worksheet_set_row_pixels, "worksheet_set_row_pixels");
    library.find(c.worksheet_set_row_opt, "worksheet_set_row_opt");
    library.find(c.worksheet_outline_settings, "worksheet_outline_settings");
    library.find(c.worksheet_insert_image_buffer_opt, "worksheet_insert_image_buffer_opt");
    library.find(c.format_set_align, "format_set_align");
    library.find(c.format_set_text_wrap, "format_set_text_wrap");
    library.find(c.format_set_font_name, "format_set_font_name");
    library.find(c.format_set_font_size, "format_set_font_size");
    library.find(c.format_set_font_color, "format_set_font_color");
    library.find(c.format_set_bold, "format_set_bold");
    library.find(c.format_set_italic, "format_set_italic");
    library.find(c.format_set_font_strikeout, "format_set_font_strikeout");
    library.find(c.format_set_pattern, "format_set_pattern");
    library.find(c.format_set_bg_color, "format_set_bg_color");
    library.find(c.format_set_fg_color, "format_set_fg_color");
    library.find(c.format_set_border, "format_set_border");
    library.find(c.format_set_border_color, "format_set_border_color");
    library.find(c.lxw_strerror, "lxw_strerror");
    // Read after the last lookup: a failure in one placed below would not be told.
    loaded.failure = library.failure();
    return loaded;
}

} // namespace

const Xlsx_Library& xlsx_library() {
    // Concurrent first callers wait here while one runs load(). A failed lookup is kept too, and
    // not tried again.
    static const Loaded loaded = load();
    // Thrown outside the initialiser, so later calls throw the same text without another load().
    if (!loaded.failure.empty()) throw Exception(loaded.failure);
    return loaded.calls;
}
