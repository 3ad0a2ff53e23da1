#include "platform/xlsx_library.h"

#include "platform/exception.h"

#include <dlfcn.h>

#include <string>
#include <type_traits>

namespace {

struct Loaded {
    Xlsx_Library calls;
    std::string failure; // empty when every call was found
};

Loaded load() {
    Loaded loaded;
    // Opened once and never closed: a workbook may be written from any later command.
    void* library = ::dlopen(TESSALINE_XLSXWRITER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = ::dlerror();
        loaded.failure = std::string("cannot open " TESSALINE_XLSXWRITER_LIBRARY ": ") + (why ? why : "");
        return loaded;
    }
    Xlsx_Library& c = loaded.calls;
    const auto find = [&](auto& call, const char* name) {
        call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(::dlsym(library, name));
        if (call == nullptr && loaded.failure.empty())
            loaded.failure = std::string(TESSALINE_XLSXWRITER_LIBRARY " lacks ") + name;
    };
    find(c.workbook_new, "workbook_new");
    find(c.workbook_new_opt, "workbook_new_opt");
    find(c.workbook_add_worksheet, "workbook_add_worksheet");
    find(c.workbook_add_format, "workbook_add_format");
    find(c.workbook_close, "workbook_close");
    find(c.worksheet_write_string, "worksheet_write_string");
    find(c.worksheet_write_number, "worksheet_write_number");
    find(c.worksheet_write_blank, "worksheet_write_blank");
    find(c.worksheet_merge_range, "worksheet_merge_range");
    find(c.worksheet_set_column_pixels, "worksheet_set_column_pixels");
    find(c.worksheet_set_row_pixels, "worksheet_set_row_pixels");
    find(c.worksheet_set_row_opt, "worksheet_set_row_opt");
    find(c.worksheet_outline_settings, "worksheet_outline_settings");
    find(c.worksheet_insert_image_buffer_opt, "worksheet_insert_image_buffer_opt");
    find(c.format_set_align, "format_set_align");
    find(c.format_set_text_wrap, "format_set_text_wrap");
    find(c.format_set_font_name, "format_set_font_name");
    find(c.format_set_font_size, "format_set_font_size");
    find(c.format_set_font_color, "format_set_font_color");
    find(c.format_set_bold, "format_set_bold");
    find(c.format_set_italic, "format_set_italic");
    find(c.format_set_font_strikeout, "format_set_font_strikeout");
    find(c.format_set_pattern, "format_set_pattern");
    find(c.format_set_bg_color, "format_set_bg_color");
    find(c.format_set_fg_color, "format_set_fg_color");
    find(c.format_set_border, "format_set_border");
    find(c.format_set_border_color, "format_set_border_color");
    find(c.lxw_strerror, "lxw_strerror");
    return loaded;
}

} // namespace

const Xlsx_Library& xlsx_library() {
    static const Loaded loaded = load();
    if (!loaded.failure.empty()) throw Exception(loaded.failure);
    return loaded.calls;
}
