/*
 * Turns a tree of comparison rows into a workbook through the xlsx library and puts it in place of
 * the chosen file. Exporter::write handles the files: the temporary one, the sync, the rename and
 * the clean-up after a failure. write_workbook handles the library and drives one Writer through
 * header, picture and rows; the header sets the sheet row where the rows go on, so it has to come
 * first. Cell texts and colours come from comparison_cell and are only translated into formats
 * here. Errors while filling go through check(), while the close, which assembles the file, has
 * its own error path with the cause taken from errno.
 */
#include "project/compare_export.h"

#include "project/compare_rows.h"

#include "core/text_reason.h"
#include "platform/exception.h"
#include "platform/replaced_files.h"
#include "platform/xlsx_library.h"
#include "project/detail/texts.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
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
    // Red and blue change places and green stays: 0x00CCFF (red FF, green CC, blue 00) becomes
    // 0xFFCC00.
    return ((windows_colour & 0xFF) << 16) | (windows_colour & 0xFF00) | ((windows_colour >> 16) & 0xFF);
}

// Why an export is refused, in the user's language.
constexpr Reason_Text compare_cannot_create_beside{"txt_compare_cannot_create_beside",
                                                   u"cannot create a file beside %s: %s"};
constexpr Reason_Text compare_cannot_write{"txt_compare_cannot_write",
                                           u"cannot write %s: %s; the file there is kept"};
constexpr Reason_Text compare_cannot_create_workbook{"txt_compare_cannot_create_workbook",
                                                     u"cannot create the workbook %s"};
constexpr Reason_Text compare_cannot_add_sheet{"txt_compare_cannot_add_sheet", u"cannot add a sheet"};
constexpr Reason_Text compare_cannot_write_workbook{"txt_compare_cannot_write_workbook",
                                                    u"cannot write %s: %s"};

// The workbook writer's reasons a workbook is not written whole, as words of the reasons above; the
// English ones are the writer's own (lxw_strerror), any other error keeps the writer's text.
struct Workbook_Error_Text {
    lxw_error error;
    Reason_Text text;
};
constexpr Workbook_Error_Text workbook_error_texts[] = {
    {LXW_ERROR_MEMORY_MALLOC_FAILED,
     {"txt_xlsx_error_memory", u"Memory error, failed to malloc() required memory."}},
    {LXW_ERROR_CREATING_XLSX_FILE,
     {"txt_xlsx_error_creating_file", u"Error creating output xlsx file. Usually a permissions error."}},
    {LXW_ERROR_CREATING_TMPFILE,
     {"txt_xlsx_error_creating_tmpfile", u"Error encountered when creating a tmpfile during file assembly."}},
    {LXW_ERROR_READING_TMPFILE, {"txt_xlsx_error_reading_tmpfile", u"Error reading a tmpfile."}},
    {LXW_ERROR_ZIP_FILE_OPERATION,
     {"txt_xlsx_error_zip_operation", u"Zip generic error ZIP_ERRNO while creating the xlsx file."}},
    {LXW_ERROR_ZIP_PARAMETER_ERROR,
     {"txt_xlsx_error_zip_parameter", u"Zip error ZIP_PARAMERROR while creating the xlsx file."}},
    {LXW_ERROR_ZIP_BAD_ZIP_FILE,
     {"txt_xlsx_error_zip_bad_file", u"Zip error ZIP_BADZIPFILE (use_zip64 option may be required)."}},
    {LXW_ERROR_ZIP_INTERNAL_ERROR,
     {"txt_xlsx_error_zip_internal", u"Zip error ZIP_INTERNALERROR while creating the xlsx file."}},
    {LXW_ERROR_ZIP_FILE_ADD,
     {"txt_xlsx_error_zip_add", u"File error or unknown zip error when adding sub file to xlsx file."}},
    {LXW_ERROR_ZIP_CLOSE, {"txt_xlsx_error_zip_close", u"Unknown zip error when closing xlsx file."}},
};

Reason_Arg workbook_error_reason(lxw_error error) {
    for (const Workbook_Error_Text& known : workbook_error_texts)
        if (known.error == error) return known.text;
    return UnicodeString::from_utf8(xlsx_library().lxw_strerror(error));
}

// Why the writer failed as the user understands it: a full disk or another failed write of the
// file names the system's reason, which the writer's own words ("Zip generic error ZIP_ERRNO ...")
// only hide; the writer's reason otherwise. The writer leaves errno as its failed write set it;
// only the errors of a write that cannot go on are trusted, not one left by its clean-up.
Reason_Arg workbook_failure_reason(lxw_error error, int close_errno) {
    // With a full disk the writer returns LXW_ERROR_ZIP_FILE_OPERATION and errno is ENOSPC, so the
    // user reads the system's text; the same error with errno EACCES is not in this list and keeps
    // the writer's text.
    constexpr int write_errors[] = {ENOSPC, EFBIG, EDQUOT, EIO};
    const bool file_error = error == LXW_ERROR_ZIP_FILE_OPERATION || error == LXW_ERROR_ZIP_FILE_ADD ||
                            error == LXW_ERROR_ZIP_CLOSE || error == LXW_ERROR_CREATING_TMPFILE ||
                            error == LXW_ERROR_READING_TMPFILE;
    // Both tests must hold: an errno from this list says nothing about an error that has no file
    // behind it, such as a failed memory allocation.
    if (file_error &&
        std::find(std::begin(write_errors), std::end(write_errors), close_errno) != std::end(write_errors))
        return system_error_reason(close_errno);
    return workbook_error_reason(error);
}

// The library reports errors as return codes. Throwing here unwinds write_workbook, which closes
// the book, and then write(), which removes the temporary file. The step name goes in front, as in
// "merge: " and the library's text.
void check(lxw_error error, const char* what) {
    if (error != LXW_NO_ERROR) throw Exception(std::string(what) + ": " + xlsx_library().lxw_strerror(error));
}

// Working byte by byte is correct for UTF-8, because these four ASCII values do not occur inside a
// longer character. "  12 \n" gives "12", and a text of blanks alone gives an empty string, which
// data_cell writes as a blank cell.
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

// Closes the book when an exception leaves write_workbook, since closing is also what frees it.
// The result is dropped here, so the normal path releases the pointer and closes the book itself
// to see the error.
struct Workbook_Closer {
    void operator()(lxw_workbook* w) const { xlsx_library().workbook_close(w); }
};

// Fills one sheet from top to bottom. It owns neither the exporter, the book nor the sheet, so all
// three must outlive it, and columns_ must be set before header() is called.
class Writer {
public:
    Writer(const Exporter& e, lxw_workbook* book, lxw_worksheet* sheet) : e_(e), book_(book), sheet_(sheet) {}

    void header() {
        // Leaves enough default-height rows free for the picture: 400 pixels give 400 / 20 + 1 =
        // 21, so the header starts at zero-based row 21, below 420 pixels of rows. Without a
        // picture height it starts at row 0.
        row_ = e_.picture_height > 0 ? e_.picture_height / default_row_pixels + 1 : 0;
        const std::string label = detail::text_or("txt_object", u"Object").to_utf8();
        header_cell(row_, 0, "", -1, grey_fill);
        header_cell(row_, 1, label + " A", 3, header_a_fill);
        header_cell(row_, 4, label + " B", 6, header_b_fill);
        ++row_;
        // A column that is missing from the map is created empty by operator[]: its caption is
        // blank and its width 0, which leaves the sheet's default width.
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

    // The root row and its siblings are at depth 0, so they get no outline level. A null root
    // writes no rows, leaving a workbook with just the header and the picture, if there is one.
    void rows() {
        for (const Prop_Tree_Node* r = e_.root; r != nullptr; r = r->next_row())
            write_row(*r, 0);
    }

    void picture() {
        if (e_.picture_png.empty()) return;
        lxw_image_options options{};
        // The options start zeroed, so the natural scale is set explicitly; the header position
        // counts on the picture keeping its pixel height.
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
        // A format belongs to the workbook and is shared by the cells that use it, so equal
        // requests get the same one. Whatever influences the look must be part of this key; a
        // parameter left out would hand a cell the format of another.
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
            // In a hatch the foreground colours the lines and the background the space between
            // them, so both are set.
            xlsx_.format_set_pattern(f, pattern);
            xlsx_.format_set_fg_color(f, pattern_colour);
            xlsx_.format_set_bg_color(f, fill);
        }
        // A group caption has its own size, weight and colour, which take the place of the font
        // colour and bold flag passed in.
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

    // Writes one cell, or merges the columns from col to last_col when last_col is greater.
    // Callers pass -1 for a single cell, because the library refuses to merge a range of one cell.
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
        // A missing side wins over the row's background: the cell is hatched on white, while the
        // side that exists keeps the colour.
        if (cell.side_missing) {
            pattern = LXW_PATTERN_LIGHT_DOWN;
            fill = white;
            pattern_colour = hatch_grey;
        } else if (cell.background != no_colour) {
            pattern = LXW_PATTERN_SOLID;
            fill = rgb_of(cell.background);
        }
        // An unset colour leaves the font at the workbook's automatic one instead of forcing
        // black.
        const uint32_t font = cell.text_colour != no_colour ? rgb_of(cell.text_colour) : LXW_COLOR_UNSET;
        lxw_format* f = format(fill, pattern, pattern_colour, false, font, cell.bold, cell.group);
        const std::string text = trimmed(cell.text);
        // A blank cell still carries its format, so the fill or hatching shows where there is no
        // text.
        if (text.empty())
            check(xlsx_.worksheet_write_blank(sheet_, lxw_row_t(row_), lxw_col_t(col), f), "cell");
        else
            check(xlsx_.worksheet_write_string(sheet_, lxw_row_t(row_), lxw_col_t(col), text.c_str(), f),
                  "cell");
    }

    void write_row(const Prop_Tree_Node& r, int depth) {
        // Skipping the whole branch loses nothing, because has_difference() also looks at the rows
        // below. An equal row above a differing one is still written, so the difference keeps its
        // parents.
        if (e_.show_only_differences && !r.has_difference()) return;
        header_cell(row_, 0, "", -1, grey_fill);
        // Rows are asked for as expanded, since their children follow in the sheet; a parent
        // therefore does not take on the colour of differences below it.
        for (int col = 1; col <= 6; ++col)
            data_cell(col, comparison_cell(r, col, false));
        // The outline level is the number of groups around the row: one per ancestor above
        // the deepest grouped level.
        const int level = std::min(depth, max_outline_depth);
        // Depth 1 gives level 1, and depth 9 is cut to 7. The level is set on the row just filled,
        // so row_ may not move on before this.
        if (level > 0) {
            lxw_row_col_options options{};
            options.level = static_cast<uint8_t>(level);
            // A failed grouping leaves the rows ungrouped.
            xlsx_.worksheet_set_row_opt(sheet_, lxw_row_t(row_), LXW_DEF_ROW_HEIGHT, nullptr, &options);
        }
        // Must advance before the children are written, otherwise the first child would overwrite
        // its parent.
        ++row_;
        for (const Prop_Tree_Node* c = r.first_row(); c != nullptr; c = c->next_row())
            write_row(*c, depth + 1);
    }

    const Xlsx_Library& xlsx_ = xlsx_library();
    const Exporter& e_;
    lxw_workbook* book_;
    lxw_worksheet* sheet_;
    // The next sheet row to fill, counted from zero.
    int row_ = 0;
    // Pointers into the workbook, which frees the formats when it is closed; they are not to be
    // freed here.
    std::map<std::tuple<uint32_t, uint8_t, uint32_t, bool, uint32_t, bool, bool>, lxw_format*> formats_;
};

} // namespace

// Columns 1 to 3 describe object A and 4 to 6 object B with the same captions and widths; column 0
// is the narrow margin without a caption. The indices must match those comparison_cell expects.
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
    // errno is read straight after the failed call, before other work can change it.
    if (temp.is_empty())
        throw Reason_Error(Text_Reason(compare_cannot_create_beside, {target, system_error_reason(errno)}));
    try {
        write_workbook(temp.to_utf8(), target);
    } catch (...) {
        // Whatever went wrong, the unfinished file must not stay beside the user's workbook; the
        // original exception then goes on unchanged.
        remove_file(temp);
        throw;
    }
    // The contents are synced before the rename, so that the chosen name does not come to point at
    // data not yet on disk. If the sync fails, the rename is not tried.
    if (!sync_file(temp) || !rename_over(temp, target)) {
        // Taken before remove_file, whose own system calls could overwrite errno.
        const Reason_Arg why = system_error_reason(errno);
        remove_file(temp);
        throw Reason_Error(Text_Reason(compare_cannot_write, {target, why}));
    }
}

void Exporter::write_workbook(const std::string& path, const UnicodeString& shown) {
    const Xlsx_Library& xlsx = xlsx_library();
    lxw_workbook_options options{};
    // Keeps the cells in memory until the close, so rows need not be flushed as they are written.
    options.constant_memory = LXW_FALSE;
    std::unique_ptr<lxw_workbook, Workbook_Closer> book(xlsx.workbook_new_opt(path.c_str(), &options));
    if (!book) throw Reason_Error(Text_Reason(compare_cannot_create_workbook, {shown}));
    lxw_worksheet* sheet = xlsx.workbook_add_worksheet(book.get(), nullptr);
    if (sheet == nullptr) throw Reason_Error(compare_cannot_add_sheet);
    // The parent row of a group stands above its grouped rows.
    xlsx.worksheet_outline_settings(sheet, LXW_TRUE, LXW_FALSE, LXW_TRUE, LXW_FALSE);
    Writer writer(*this, book.get(), sheet);
    writer.columns_ = columns;
    writer.header();
    writer.picture();
    writer.rows();
    // Successful calls need not reset errno, so a value left from earlier work could otherwise be
    // taken for the cause of a failed close.
    errno = 0;
    // release() gives up ownership first: the close frees the book even when it fails, and the
    // closer must not run on it again.
    const lxw_error closed = xlsx.workbook_close(book.release());
    const int close_errno = errno;
    if (closed != LXW_NO_ERROR)
        throw Reason_Error(Text_Reason(compare_cannot_write_workbook,
                                       {shown, workbook_failure_reason(closed, close_errno)}));
}

} // namespace compare
