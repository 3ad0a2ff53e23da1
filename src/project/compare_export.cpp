#include "project/compare_export.h"

#include "project/compare_rows.h"

#include "platform/exception.h"
#include "platform/processes.h"
#include "platform/replaced_files.h"
#include "platform/xlsx_library.h"
#include "project/detail/texts.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <tuple>

namespace compare {

namespace {

constexpr uint32_t grey_fill = 0xE6E6E6;
constexpr uint32_t header_a_fill = 0xFFCCCC;
constexpr uint32_t header_b_fill = 0xCCCCFF;
constexpr uint32_t border_grey = 0x9C9C9C;
constexpr uint32_t hatch_grey = 0xD2D2D2;
constexpr uint32_t white = 0xFFFFFF;
constexpr uint32_t group_green = 0x008000;

// Windows colour values keep red in the low byte; the workbook wants 0xRRGGBB.
uint32_t rgb_of(uint32_t windows_colour) {
    return ((windows_colour & 0xFF) << 16) | (windows_colour & 0xFF00) | ((windows_colour >> 16) & 0xFF);
}

void check(lxw_error error, const char* what) {
    if (error != LXW_NO_ERROR) throw Exception(std::string(what) + ": " + xlsx_library().lxw_strerror(error));
}

std::string trimmed(const UnicodeString& text) {
    std::string s = text.to_utf8();
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.back()))
        s.pop_back();
    std::size_t first = 0;
    while (first < s.size() && blank(s[first]))
        ++first;
    return s.substr(first);
}

struct Workbook_Closer {
    void operator()(lxw_workbook* w) const { xlsx_library().workbook_close(w); }
};

class Writer {
public:
    Writer(const Exporter& e, lxw_workbook* book, lxw_worksheet* sheet) : e_(e), book_(book), sheet_(sheet) {}

    void header() {
        row_ = e_.picture_height > 0 ? e_.picture_height / default_row_pixels + 1 : 0;
        const std::string label = detail::text_or("txt_object", u"Object").to_utf8();
        header_cell(row_, 0, "", -1, grey_fill);
        header_cell(row_, 1, label + " A", 3, header_a_fill);
        header_cell(row_, 4, label + " B", 6, header_b_fill);
        ++row_;
        for (int i = 0; i <= 6; ++i) {
            const Column& c = columns_[i];
            if (c.width > 0)
                check(xlsx_.worksheet_set_column_pixels(sheet_, lxw_col_t(i), lxw_col_t(i), uint32_t(c.width),
                                                        nullptr),
                      "column");
            header_cell(row_, i, c.caption.to_utf8(), -1, grey_fill);
        }
        ++row_;
    }

    void rows() {
        for (const Prop_Tree_Node* r = e_.root; r != nullptr; r = r->next_row())
            write_row(*r, 0);
    }

    void picture() {
        if (e_.picture_png.empty()) return;
        lxw_image_options options{};
        options.x_scale = options.y_scale = 1.0;
        char name[] = "Image.png";
        options.description = name;
        check(xlsx_.worksheet_insert_image_buffer_opt(
                  sheet_, 0, 0, reinterpret_cast<const unsigned char*>(e_.picture_png.data()),
                  e_.picture_png.size(), &options),
              "picture");
    }

    std::map<int, Column> columns_;

private:
    lxw_format* format(uint32_t fill, uint8_t pattern, uint32_t pattern_colour, bool header,
                       uint32_t font_colour, bool bold, bool group) {
        const auto key = std::make_tuple(fill, pattern, pattern_colour, header, font_colour, bold, group);
        if (auto found = formats_.find(key); found != formats_.end()) return found->second;
        lxw_format* f = xlsx_.workbook_add_format(book_);
        if (f == nullptr) throw Exception("format");
        xlsx_.format_set_text_wrap(f);
        if (header) {
            xlsx_.format_set_align(f, LXW_ALIGN_CENTER);
            xlsx_.format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
            xlsx_.format_set_border(f, LXW_BORDER_THIN);
            xlsx_.format_set_border_color(f, border_grey);
        } else {
            xlsx_.format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
        }
        if (pattern == LXW_PATTERN_SOLID) {
            xlsx_.format_set_pattern(f, LXW_PATTERN_SOLID);
            xlsx_.format_set_bg_color(f, fill);
        } else if (pattern != LXW_PATTERN_NONE) {
            xlsx_.format_set_pattern(f, pattern);
            xlsx_.format_set_fg_color(f, pattern_colour);
            xlsx_.format_set_bg_color(f, fill);
        }
        if (group) {
            xlsx_.format_set_font_size(f, 13);
            xlsx_.format_set_bold(f);
            xlsx_.format_set_font_color(f, group_green);
        } else {
            if (font_colour != LXW_COLOR_UNSET) xlsx_.format_set_font_color(f, font_colour);
            if (bold) xlsx_.format_set_bold(f);
        }
        formats_[key] = f;
        return f;
    }

    void header_cell(int row, int col, const std::string& text, int last_col, uint32_t fill) {
        lxw_format* f = format(fill, LXW_PATTERN_SOLID, 0, true, LXW_COLOR_UNSET, false, false);
        if (last_col > col) {
            check(xlsx_.worksheet_merge_range(sheet_, lxw_row_t(row), lxw_col_t(col), lxw_row_t(row),
                                              lxw_col_t(last_col), text.c_str(), f),
                  "merge");
        } else {
            check(xlsx_.worksheet_write_string(sheet_, lxw_row_t(row), lxw_col_t(col), text.c_str(), f),
                  "cell");
        }
    }

    void data_cell(int col, const Compare_Cell& cell) {
        uint8_t pattern = LXW_PATTERN_NONE;
        uint32_t fill = 0, pattern_colour = 0;
        if (cell.side_missing) {
            pattern = LXW_PATTERN_LIGHT_DOWN;
            fill = white;
            pattern_colour = hatch_grey;
        } else if (cell.background != no_colour) {
            pattern = LXW_PATTERN_SOLID;
            fill = rgb_of(cell.background);
        }
        const uint32_t font = cell.text_colour != no_colour ? rgb_of(cell.text_colour) : LXW_COLOR_UNSET;
        lxw_format* f = format(fill, pattern, pattern_colour, false, font, cell.bold, cell.group);
        const std::string text = trimmed(cell.text);
        if (text.empty())
            check(xlsx_.worksheet_write_blank(sheet_, lxw_row_t(row_), lxw_col_t(col), f), "cell");
        else
            check(xlsx_.worksheet_write_string(sheet_, lxw_row_t(row_), lxw_col_t(col), text.c_str(), f),
                  "cell");
    }

    void write_row(const Prop_Tree_Node& r, int depth) {
        if (e_.show_only_differences && !r.has_difference()) return;
        header_cell(row_, 0, "", -1, grey_fill);
        for (int col = 1; col <= 6; ++col)
            data_cell(col, comparison_cell(r, col, false));
        // The outline level is the number of groups around the row: one per ancestor above
        // the deepest grouped level.
        const int level = std::min(depth, max_outline_depth);
        if (level > 0) {
            lxw_row_col_options options{};
            options.level = static_cast<uint8_t>(level);
            // A failed grouping leaves the rows ungrouped.
            xlsx_.worksheet_set_row_opt(sheet_, lxw_row_t(row_), LXW_DEF_ROW_HEIGHT, nullptr, &options);
        }
        ++row_;
        for (const Prop_Tree_Node* c = r.first_row(); c != nullptr; c = c->next_row())
            write_row(*c, depth + 1);
    }

    const Xlsx_Library& xlsx_ = xlsx_library();
    const Exporter& e_;
    lxw_workbook* book_;
    lxw_worksheet* sheet_;
    int row_ = 0;
    std::map<std::tuple<uint32_t, uint8_t, uint32_t, bool, uint32_t, bool, bool>, lxw_format*> formats_;
};

} // namespace

std::map<int, Column> Exporter::default_columns() {
    const auto text = [](const char* key, const char16_t* fallback) {
        return detail::text_or(key, fallback);
    };
    return {{0, {UnicodeString(), 30}},
            {1, {text("col.Name", u"Name"), 180}},
            {2, {text("txt_unit", u"Unit"), 40}},
            {3, {text("bar_value", u"Value"), 180}},
            {4, {text("col.Name", u"Name"), 180}},
            {5, {text("txt_unit", u"Unit"), 40}},
            {6, {text("bar_value", u"Value"), 180}}};
}

void Exporter::write(const std::string& path) {
    // The workbook goes to a temporary file beside the chosen one, renamed over it only once it
    // is whole: a failure keeps the workbook that was there.
    const UnicodeString target = UnicodeString::from_utf8(path);
    const UnicodeString temp = make_temp_file_beside(target);
    if (temp.is_empty())
        throw Exception("cannot create a file beside " + path + ": " + last_error_text(false).to_utf8());
    try {
        write_workbook(temp.to_utf8());
    } catch (...) {
        remove_file(temp);
        throw;
    }
    if (!sync_file(temp) || !rename_over(temp, target)) {
        const std::string why = last_error_text(false).to_utf8();
        remove_file(temp);
        throw Exception("cannot write " + path + ": " + why + "; the file there is kept");
    }
}

void Exporter::write_workbook(const std::string& path) {
    const Xlsx_Library& xlsx = xlsx_library();
    lxw_workbook_options options{};
    options.constant_memory = LXW_FALSE;
    std::unique_ptr<lxw_workbook, Workbook_Closer> book(xlsx.workbook_new_opt(path.c_str(), &options));
    if (!book) throw Exception("cannot create the workbook " + path);
    lxw_worksheet* sheet = xlsx.workbook_add_worksheet(book.get(), nullptr);
    if (sheet == nullptr) throw Exception("cannot add a sheet");
    // The parent row of a group stands above its grouped rows.
    xlsx.worksheet_outline_settings(sheet, LXW_TRUE, LXW_FALSE, LXW_TRUE, LXW_FALSE);
    Writer writer(*this, book.get(), sheet);
    writer.columns_ = columns;
    writer.header();
    writer.picture();
    writer.rows();
    const lxw_error closed = xlsx.workbook_close(book.release());
    check(closed, ("cannot write " + path).c_str());
}

} // namespace compare
