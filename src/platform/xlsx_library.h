// The spreadsheet writer's calls (libxlsxwriter), found when the first spreadsheet is written
// instead of linked: the library, and OpenSSL's crypto library it links, were loaded and relocated
// before main at every start, though few runs write a spreadsheet.
#pragma once

#include <xlsxwriter.h>

struct Xlsx_Library {
    decltype(&::workbook_new) workbook_new = nullptr;
    decltype(&::workbook_new_opt) workbook_new_opt = nullptr;
    decltype(&::workbook_add_worksheet) workbook_add_worksheet = nullptr;
    decltype(&::workbook_add_format) workbook_add_format = nullptr;
    decltype(&::workbook_close) workbook_close = nullptr;
    decltype(&::worksheet_write_string) worksheet_write_string = nullptr;
    decltype(&::worksheet_write_number) worksheet_write_number = nullptr;
    decltype(&::worksheet_write_blank) worksheet_write_blank = nullptr;
    decltype(&::worksheet_merge_range) worksheet_merge_range = nullptr;
    decltype(&::worksheet_set_column_pixels) worksheet_set_column_pixels = nullptr;
    decltype(&::worksheet_set_row_pixels) worksheet_set_row_pixels = nullptr;
    decltype(&::worksheet_set_row_opt) worksheet_set_row_opt = nullptr;
    decltype(&::worksheet_outline_settings) worksheet_outline_settings = nullptr;
    decltype(&::worksheet_insert_image_buffer_opt) worksheet_insert_image_buffer_opt = nullptr;
    decltype(&::format_set_align) format_set_align = nullptr;
    decltype(&::format_set_text_wrap) format_set_text_wrap = nullptr;
    decltype(&::format_set_font_name) format_set_font_name = nullptr;
    decltype(&::format_set_font_size) format_set_font_size = nullptr;
    decltype(&::format_set_font_color) format_set_font_color = nullptr;
    decltype(&::format_set_bold) format_set_bold = nullptr;
    decltype(&::format_set_italic) format_set_italic = nullptr;
    decltype(&::format_set_font_strikeout) format_set_font_strikeout = nullptr;
    decltype(&::format_set_pattern) format_set_pattern = nullptr;
    decltype(&::format_set_bg_color) format_set_bg_color = nullptr;
    decltype(&::format_set_fg_color) format_set_fg_color = nullptr;
    decltype(&::format_set_border) format_set_border = nullptr;
    decltype(&::format_set_border_color) format_set_border_color = nullptr;
    decltype(&::lxw_strerror) lxw_strerror = nullptr;
};

// The calls, looked up on the first call (any thread) in the library the build linked against;
// it stays loaded until the process ends. Throws Exception, naming the library and the loader's
// reason, when it cannot be opened or lacks one of the calls.
const Xlsx_Library& xlsx_library();
