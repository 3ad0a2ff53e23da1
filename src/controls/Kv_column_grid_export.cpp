// Export of what a column grid shows: a spreadsheet through libxlsxwriter and
// ";"-separated CSV text. Cells are produced exactly as for painting.
#include "controls/Kv_column_grid.h"

#include "controls/Kv_grid_export.h"
#include "controls/Messagedialog.h"
#include "core/Kv_localization.h"
#include "core/message_format.h"
#include "core/text_reason.h"
#include "platform/exception.h"
#include "platform/forms/qt_strings.h"
#include "platform/processes.h"
#include "platform/replaced_files.h"
#include "platform/xlsx_library.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QSaveFile>
#include <QtCore/QStringList>

#include <cerrno>
#include <memory>

// Writes the shown cells of a grid to a file the user picks, as a spreadsheet or as CSV text.
// ExportGridToFile asks SaveDialog for the target and passes it to ExportToCsv or ExportToXls, and
// opens the result only after the writer has succeeded. Both writers fetch cells through the
// grid's own drawing steps, which leave their result in cellData; that member holds one cell at a
// time, so a cell has to be used up before the next one is prepared. The finished data replaces
// the target in a single last step, so a failed export leaves an existing file as it was.
KV_save_dialog* KV_column_grid::SaveDialog = nullptr;

// Each field brings its own closing separator, so a line built from fields also ends in ";". For
// example, a"b becomes "a""b"; in the output.
QString csv_field(const QString& text) {
    // A quote inside a quoted field is written twice, so the field reads back
    // whole; line breaks stay inside the quotes.
    QString field = text;
    field.replace(u'"', QStringLiteral("\"\""));
    return u'"' + field + QStringLiteral("\";");
}

// Reads a displayed number back into a double and returns false for anything else, so that the
// caller can write the text as it stands. With ',' as decimal and a space as thousands sign, "1
// 234,50" is kept as "1234,50", turned into "1234.50" and read as 1234.5. A text such as "12%"
// fails at the first foreign character.
bool read_export_number(const QString& text, QChar decimal, QChar thousands, double& value) {
    QString kept;
    for (QChar c : text) {
        // Grouping signs have to go before the next line turns dots and commas into the decimal
        // sign. With '.' for thousands and ',' for decimals, "1.234,5" loses its dot here and
        // gives 1234.5; in the other order it would hold two decimal signs.
        if (c.isSpace() || c == QChar(0x00A0) || c == thousands) continue;
        if (c == u'.' || c == u',') c = decimal;
        if (!(c.isDigit() || c == u'-' || c == u'+' || c == decimal)) return false;
        kept += c;
    }
    if (kept.isEmpty()) return false;
    kept.replace(decimal, u'.');
    bool ok = false;
    // This conversion has the last word on the shape: a lone "-" or a text with two decimal signs
    // passes the character test above but fails here.
    value = kept.toDouble(&ok);
    return ok;
}

// Adds an area to the list, or widens an entry that it continues. The result has to stay a
// rectangle, so two areas are joined only if one holds the other or if they share the same rows
// (or columns) and touch or overlap in the other direction. Columns 0 to 1 of row 3 followed by
// columns 1 to 2 of row 3 become one area, columns 0 to 2.
void add_merge_area(std::vector<Merge_Area>& areas, Merge_Area a) {
    auto inside = [](const Merge_Area& x, const Merge_Area& y) {
        return x.first_col >= y.first_col && x.last_col <= y.last_col && x.first_row >= y.first_row &&
               x.last_row <= y.last_row;
    };
    for (Merge_Area& b : areas) {
        if (inside(a, b)) return;
        const bool same_rows = a.first_row == b.first_row && a.last_row == b.last_row;
        const bool same_cols = a.first_col == b.first_col && a.last_col == b.last_col;
        // The + 1 lets areas that lie side by side count as touching: columns 0 to 1 and 2 to 3
        // join, while 0 to 1 and 3 to 4 do not.
        const bool touches_cols = a.first_col <= b.last_col + 1 && a.last_col + 1 >= b.first_col;
        const bool touches_rows = a.first_row <= b.last_row + 1 && a.last_row + 1 >= b.first_row;
        if (inside(b, a) || (same_rows && touches_cols) || (same_cols && touches_rows)) {
            b = Merge_Area{std::min(a.first_col, b.first_col), std::min(a.first_row, b.first_row),
                           std::max(a.last_col, b.last_col), std::max(a.last_row, b.last_row)};
            return;
        }
    }
    areas.push_back(a);
}

namespace {

// Qt's own reasons a file cannot be saved that name no system error.
constexpr Reason_Text qt_file_is_folder{"txt_qt_file_is_folder", u"Filename refers to a directory"};
constexpr Reason_Text qt_file_not_writable{"txt_qt_file_not_writable", u"Existing file %s is not writable"};

// Why Qt could not save a file (QFileDevice::errorString) in the user's language: Qt gives a
// system error in its own words (qt_error_string), which are matched to the error's number; its
// own reasons have texts too; any other is shown as Qt gives it.
UnicodeString file_error_reason(const QSaveFile& file) {
    const QString said = file.errorString();
    for (const int code : system_errors_with_text())
        if (said == qt_error_string(code)) return system_error_reason(code).shown().text();
    if (said == QCoreApplication::translate("QSaveFile", "Filename refers to a directory"))
        return shown_text(qt_file_is_folder);
    // Qt's text already contains the file name, so the translated pattern is filled with the same
    // name before the two are compared.
    if (said ==
        QCoreApplication::translate("QSaveFile", "Existing file %1 is not writable").arg(file.fileName()))
        return shown_text(qt_file_not_writable, {to_unicode(file.fileName())});
    return to_unicode(said);
}

} // namespace

// Produces one line for each grid row, with fields from column 1 on; column 0 is left out. A row
// of height -1 skips the inner loop and gives an empty line, so line r stands for grid row r.
void KV_column_grid::exportCsvContent(QStringList& lines) {
    for (int r = 0; r < RowCount(); ++r) {
        QString line;
        for (int c = 1; c < ColCount() && RowHeights(r) != -1; ++c) {
            if (!getCellData(c, r, false, -1, QRect(0, 0, std::max(ColWidths(c), 0), RowHeights(r))))
                continue;
            // A cell flagged gcsSpan still gets a field, though an empty one, so the fields after
            // it keep their columns.
            line += csv_field(cellData.has_flag(gcsSpan) ? QString() : cellData.text);
        }
        lines.push_back(line);
    }
}

void KV_column_grid::ExportToCsv(const QString& file_name) {
    QStringList lines;
    // A handler replaces the standard content altogether; it has to fill in the lines itself,
    // separators included.
    if (OnExportCsv)
        OnExportCsv(this, lines);
    else
        exportCsvContent(lines);
    QSaveFile file(file_name);
    QByteArray text;
    for (const QString& line : lines)
        text += line.toUtf8() + "\r\n";
    // The order matters: QSaveFile collects the data in a temporary file and commit() puts it in
    // place of the target. If opening, writing or committing fails, the exception leaves before
    // any replacement. A short write counts as a failure too.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw EFileError(
            format_message(translated_format(kv_translate("grid.cannot_write_named", u"Cannot write %s: %s"),
                                             UnicodeString(u"Cannot write %s: %s")),
                           {to_unicode(file_name), file_error_reason(file)}));
}

namespace {

struct Workbook_Closer {
    void operator()(lxw_workbook* wb) const {
        if (wb != nullptr) xlsx_library().workbook_close(wb);
    }
};

// TColor keeps red in the lowest byte, while the library expects it in the highest of the three,
// so the outer bytes change places: 0x112233 becomes 0x332211.
lxw_color_t to_lxw_color(TColor c) {
    const TColor rgb = resolve_color(c);
    return static_cast<lxw_color_t>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}

void show_cant_write(const UnicodeString& why) {
    show_message_dialog(kv_translate("grid.cant_write_file",
                                     u"Nie można zapisać pliku. Plik może być używany przez inny program.") +
                            (why.is_empty() ? UnicodeString() : UnicodeString(u"\n\n") + why),
                        kv_translate("warning.error", u"Błąd"), 0x2010, UnicodeString(), UnicodeString(),
                        nullptr, nullptr);
}

} // namespace

// Builds the workbook in one pass over the cells, applies the merged areas after that, and then
// closes, flushes and renames the file. Grid positions (c, r) and sheet positions (out_col,
// out_row) are counted apart, because hidden rows and columns leave no gap in the sheet.
bool KV_column_grid::ExportToXls(const QString& file_name) {
    checkAllRowsHeight();
    // Before the temporary file: without the library there is nothing to write, and the user hears
    // why as of any other file that cannot be written.
    const Xlsx_Library* library = nullptr;
    try {
        library = &xlsx_library();
    } catch (const Exception& e) {
        show_cant_write(e.message());
        return false;
    }
    const Xlsx_Library& xlsx = *library;
    // libxlsxwriter writes the file only when the workbook is closed; it goes to
    // a temporary file beside the target first, renamed over it only when whole, so a
    // failure keeps the old file.
    const QString temp = to_qstring(make_temp_file_beside(to_unicode(file_name)));
    // An empty temporary name means that no file could be made; wb then stays null and control
    // goes straight to the failure branch at the end.
    lxw_workbook* wb = temp.isEmpty() ? nullptr : xlsx.workbook_new(temp.toUtf8().constData());
    bool ok = wb != nullptr;
    if (ok) {
        lxw_worksheet* ws = xlsx.workbook_add_worksheet(wb, nullptr);
        const QLocale locale;
        const QChar decimal = locale.decimalPoint().isEmpty() ? u'.' : locale.decimalPoint().at(0);
        const QChar thousands =
            locale.groupSeparator().isEmpty() ? QChar(0xA0) : locale.groupSeparator().at(0);
        // Maps sheet columns to grid columns: cols[i] is the grid column written at sheet column
        // i. Its size also tells below whether a cell has a right neighbour to merge with.
        std::vector<int> cols;
        for (int c = 0; c < ColCount(); ++c)
            if (initCellDrawing(c, 0, 0, QRect())) cols.push_back(c);
        for (std::size_t i = 0; i < cols.size(); ++i)
            xlsx.worksheet_set_column_pixels(ws, static_cast<lxw_col_t>(i), static_cast<lxw_col_t>(i),
                                             static_cast<std::uint32_t>(ColWidths(cols[i])), nullptr);
        std::vector<Merge_Area> merges;
        struct First_Cell {
            QString text;
            lxw_format* format;
        };
        // Remembers the text and format of each written cell by its sheet position, because
        // merging writes the first cell of an area again and needs both.
        std::vector<std::pair<std::pair<int, int>, First_Cell>> cells;
        int out_row = 0;
        for (int r = 0; r < RowCount(); ++r) {
            if (RowHeights(r) == -1) continue;
            xlsx.worksheet_set_row_pixels(ws, static_cast<lxw_row_t>(out_row),
                                          static_cast<std::uint32_t>(RowHeights(r)), nullptr);
            int out_col = 0;
            for (int c = 0; c < ColCount(); ++c) {
                if (ColWidths(c) == -1 || !initCellDrawing(c, AdjustRowNumber(r), getGridDrawState(c, r),
                                                           QRect(0, 0, ColWidths(c), RowHeights(r))))
                    continue;
                invokeCellDataEvent();
                // The flags have to be cleared before the colours are worked out on the next line;
                // otherwise the user's current selection would show in the exported sheet.
                cellData.clear_flags(gcsSelected | gcsFocused);
                updateFontsAndColors();
                // Each cell gets a format of its own. The workbook owns these formats and frees
                // them when it is closed, so nothing here releases them.
                lxw_format* f = xlsx.workbook_add_format(wb);
                const unsigned tf = cellData.textFormat;
                xlsx.format_set_align(f, (tf & KV::DT_BOTTOM)    ? LXW_ALIGN_VERTICAL_BOTTOM
                                         : (tf & KV::DT_VCENTER) ? LXW_ALIGN_VERTICAL_CENTER
                                                                 : LXW_ALIGN_VERTICAL_TOP);
                xlsx.format_set_align(f, (tf & KV::DT_RIGHT)    ? LXW_ALIGN_RIGHT
                                         : (tf & KV::DT_CENTER) ? LXW_ALIGN_CENTER
                                                                : LXW_ALIGN_LEFT);
                if (tf & KV::DT_WORDBREAK) xlsx.format_set_text_wrap(f);
                const KV_FONT& slot = font_slot(cellData.elem.fontSlot);
                xlsx.format_set_font_name(f, slot.font.family().toUtf8().constData());
                // Qt reports a point size of -1 for a font sized in pixels; such a font is written
                // at 8 points.
                xlsx.format_set_font_size(f, slot.font.pointSizeF() > 0 ? slot.font.pointSizeF() : 8.0);
                if (cellData.has_flag(gcsBold)) xlsx.format_set_bold(f);
                if (cellData.has_flag(gcsItalic)) xlsx.format_set_italic(f);
                if (cellData.has_flag(gcsStrikeOut)) xlsx.format_set_font_strikeout(f);
                xlsx.format_set_font_color(f, to_lxw_color(cellData.has_flag(gcsError)
                                                               ? Colors().color(KV_Colors::ErrorColor)
                                                               : textColor_));
                xlsx.format_set_pattern(f, LXW_PATTERN_SOLID);
                xlsx.format_set_bg_color(f, to_lxw_color(backColor_));
                xlsx.format_set_border(f, LXW_BORDER_THIN);
                xlsx.format_set_border_color(f, LXW_COLOR_BLACK);
                double number = 0;
                const auto row_t = static_cast<lxw_row_t>(out_row);
                const auto col_t = static_cast<lxw_col_t>(out_col);
                // Only right-aligned cells are tried as numbers. A left-aligned code such as 00123
                // is written as text and keeps its zeros.
                if ((tf & KV::DT_RIGHT) && read_export_number(cellData.text, decimal, thousands, number))
                    xlsx.worksheet_write_number(ws, row_t, col_t, number, f);
                else
                    xlsx.worksheet_write_string(ws, row_t, col_t, cellData.text.toUtf8().constData(), f);
                cells.push_back({{out_row, out_col}, First_Cell{cellData.text, f}});
                // A span joins a cell with the one to its right, so the last sheet column cannot
                // start one. Flags on sheet columns 0 and 1 of a row give the areas 0 to 1 and 1
                // to 2, which add_merge_area turns into 0 to 2.
                if (cellData.has_flag(gcsSpan) && out_col + 1 < static_cast<int>(cols.size()))
                    add_merge_area(merges, Merge_Area{out_col, out_row, out_col + 1, out_row});
                ++out_col;
            }
            ++out_row;
        }
        // Merging waits until all cells are written, since a later cell may still widen an area
        // and would otherwise be written over the merged range. The merged cell is always text,
        // even where its first cell was written as a number.
        for (const Merge_Area& m : merges) {
            const First_Cell* first = nullptr;
            for (const auto& [at, cell] : cells)
                if (at.first == m.first_row && at.second == m.first_col) first = &cell;
            xlsx.worksheet_merge_range(ws, static_cast<lxw_row_t>(m.first_row),
                                       static_cast<lxw_col_t>(m.first_col),
                                       static_cast<lxw_row_t>(m.last_row), static_cast<lxw_col_t>(m.last_col),
                                       first != nullptr ? first->text.toUtf8().constData() : "",
                                       first != nullptr ? first->format : nullptr);
        }
        // Closing writes the file and frees the workbook whether or not it succeeds, so wb and its
        // formats must not be used after this line.
        ok = xlsx.workbook_close(wb) == LXW_NO_ERROR;
    }
    // The rename runs only after the temporary file has been flushed, so the target name never
    // passes to a file whose flush failed.
    if (ok) ok = sync_file(to_unicode(temp)) && rename_over(to_unicode(temp), to_unicode(file_name));
    if (!ok) {
        // The system's reason (a full disk, a folder without write access) is said too.
        const UnicodeString why = system_error_reason(errno).shown().text();
        if (!temp.isEmpty()) remove_file(to_unicode(temp));
        show_cant_write(why);
    }
    return ok;
}

void KV_column_grid::ExportGridToFile() {
    if (SaveDialog == nullptr) return;
    QString file_name;
    int filter_index = 1;
    bool open_after = false;
    if (!SaveDialog->Execute(getGridTitle(), ExportFolder, file_name, filter_index, open_after)) return;
    // Only index 2 means CSV; any other index gives a spreadsheet. An exception from ExportToCsv
    // passes through to the caller, so the file is not opened in that case either.
    if (filter_index == 2)
        ExportToCsv(file_name);
    else if (!ExportToXls(file_name))
        return;
    // The file is shown by the desktop's handler for its type, never run.
    if (open_after) open_in_shell(to_unicode(file_name));
}

// Sets the folder that ExportGridToFile offers to the save dialog. Only the last suffix is cut
// from the name: "sales.old.xlsx" gives "sales.old".
void KV_column_grid::SetDocumentNameFromFileName(const QString& path) {
    const QFileInfo info(path);
    ExportFolder = info.absolutePath();
    DocumentName = info.completeBaseName();
}
