// The cell record, the font and text-element tables, and the drawing and measuring
// of one cell through the buffer all grids share.
#include "controls/Kv_standard_grid.h"

#include "controls/detail/grid_text_cache.h"
#include "controls/image_list.h"
#include "platform/forms/font_mapping.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <algorithm>
#include <memory>

using namespace KV;

// ---- the shared buffer

namespace {

// Every grid draws its cells one at a time into this image and copies each onto
// the screen; it grows to the largest cell ever drawn and never shrinks, so a
// paint pass allocates nothing once the first page has been drawn.
struct Shared_Buffer {
    // Starting at 64 by 32 means the measuring functions, which ask for 1 by 1, get the current
    // painter back without the image being replaced.
    QImage image{64, 32, QImage::Format_RGB32};
    // Declared after the image so that it is destroyed first; a painter must not outlive the image
    // it paints on.
    QPainter painter;

    // Returns the painter for an area of at least this size. The pixels and the painter's state
    // carry over from the previous cell, so a caller sets its own font and restores whatever else
    // it changes.
    QPainter& ready(int width, int height) {
        if (width > image.width() || height > image.height()) {
            // An active painter must let go of its image before that image is replaced. Each
            // dimension grows on its own: asking for 200 by 20 when the buffer is 64 by 100 gives
            // 200 by 100.
            if (painter.isActive()) painter.end();
            image = QImage(std::max(width, image.width()), std::max(height, image.height()),
                           QImage::Format_RGB32);
        }
        // The painter stays active between cells, so begin runs just for the first request and
        // after the image has grown.
        if (!painter.isActive()) painter.begin(&image);
        return painter;
    }
};

// Created at first use and shared by the whole program, so what one cell leaves in it is gone once
// the next cell is drawn.
Shared_Buffer& shared_buffer() {
    static Shared_Buffer buffer;
    return buffer;
}

struct Font_Row {
    const char* face;
    int points;
    bool fixed_pitch;
    unsigned style; // 1 bold, 2 italic, 4 underline, 8 strike-out
};

// The position in this table is the font slot number that the text elements below refer to, so
// reordering rows changes the fonts of unrelated elements. Slot 10, for example, is the struck-out
// font used by element 18.
constexpr Font_Row default_font_rows[12] = {
    {"Tahoma", 8, false, 0},     {"Tahoma", 8, false, 0}, {"Tahoma", 8, false, 0}, {"Tahoma", 8, false, 0},
    {"Arial", 10, false, 1},     {"Arial", 10, false, 1}, {"Arial", 10, false, 1}, {"Tahoma", 8, false, 2},
    {"Courier New", 9, true, 0}, {"Arial", 10, false, 1}, {"Tahoma", 8, false, 8}, {"Tahoma", 8, false, 0},
};

} // namespace

// The metrics are those of the font as passed in. Bold or a different size applied later to a copy
// of the font does not change the stored height and character width.
KV_FONT make_kv_font(const QFont& font) {
    const QFontMetrics metrics(font);
    return KV_FONT{font, metrics.height(), metrics.averageCharWidth()};
}

// Built inside the function because font metrics need the Qt application object, which does not
// exist yet when global objects are constructed.
const std::vector<KV_FONT>& default_grid_fonts() {
    static const std::vector<KV_FONT> fonts = [] {
        std::vector<KV_FONT> table;
        for (const Font_Row& row : default_font_rows) {
            Font_Request request{
                row.face,       row.points, (row.style & 1) != 0, (row.style & 2) != 0, (row.style & 8) != 0,
                row.fixed_pitch};
            QFont font = make_font(request);
            font.setUnderline((row.style & 4) != 0);
            table.push_back(make_kv_font(font));
        }
        return table;
    }();
    return fonts;
}

// Code picks elements by position: 1 for fixed cells, 3 focused, 4 selected, 8 read-only, 9
// normal, 18 for the second text. Keep the order, and append rather than insert.
const std::vector<TEXT_ELEM>& default_grid_elements() {
    // A hex escape in a string takes in all hex digits that follow it, so a letter from a to f
    // right after one has to be written as an escape too.
    static const std::vector<TEXT_ELEM> elems = {
        {"Markowany tekst", 0, 0, clHighlightText, clHighlight},
        {"Nag\xB3\xF3wek tabeli", 0, 2, clBtnText, clBtnFace},
        {"Nak\xB3\x61\x64 zablokowany", 0, 7, 0x000000, 0xFFFFFF},
        {"Pole aktywne", 0, 0, 0x000000, clHighlight},
        {"Pole wyr\xF3\xBFnione", 0, 0, 0x000000, 0xC0C0C0},
        {"Nazwa elementu", 0, 6, 0x0000FF, 0xFFFFFF},
        {"Opis opcji", 0, 0, 0x000000, 0xFFFFFF},
        {"Pole edytowane", 0, 0, 0x000000, 0x80FFFF},
        {"Pole niedost\xEApne", 0, 0, 0x000000, 0xFAF1E9},
        {"Pole podstawowe", 0, 0, 0x000000, 0xFFFFFF},
        {"Tekst sta\xB3y", 0, 0, 0x000000, 0xFFFFFF},
        {"Teksty przegl\xB9\x64\x61ne", 0, 3, 0x000000, 0xFFFFFF},
        {"Zak\xB3\x61\x64ka aktywna", 0, 1, 0x0000FF, clBtnFace},
        {"Zak\xB3\x61\x64ka nieaktywna", 0, 1, 0x000000, clBtnFace},
        {"Nazwa grupy", 0, 5, 0xFF0000, 0xFFFFFF},
        {"Nazwa rozdzia\xB3u", 0, 4, 0x008000, 0xFFFFFF},
        {"Notatka", 0, 8, 0x000000, 0xFFFFFF},
        {"Nazwa kosztorysu", 0, 9, 0xFF00FF, 0xFFFFFF},
        {"Inspektor nadzoru", 0, 10, 0x808080, 0xFFFFFF},
        {"Komentarz", 0, 11, 0x000000, 0xFFFFFF},
    };
    return elems;
}

// State 3 is what drawCellCheckbox tests for with checkState > 2: a value such as -1 or 7 ends up
// there and no box image is drawn.
std::uint8_t to_check_state(int state) {
    return state >= 0 && state <= 2 ? static_cast<std::uint8_t>(state) : std::uint8_t{3};
}

// ---- the cell record

void GridCellData::set_row_caption(const QString& caption) {
    int total = 0;
    if (grid != nullptr) total = grid->get_some_cols_width(0, grid->ColCount());
    // The left edge goes first: setLeft keeps the right edge and so alters the width, which
    // setWidth then fixes. drawCell takes its target from this rectangle, and that is how the
    // caption covers the row.
    rect.setLeft(0);
    rect.setWidth(total);
    cellType = gctCaption;
    // This replaces the style, so flags set before the call are lost; set extra ones, bold for
    // example, afterwards. The text format is merely extended and keeps word wrapping.
    style = gcsSpan | gcsReadOnly;
    text = caption;
    text2.clear();
    textFormat |= DT_CENTER;
}

// Adds flags and removes none. With current false, or in another row, the cell just gets the span
// flag, which also keeps its text out of the column width measured by GetCellTextWidth.
void GridCellData::set_selected_state(bool current) {
    set_flags(gcsSpan);
    if (current && grid != nullptr && row == grid->getRow()) {
        set_flags(gcsSelected);
        if (grid->hasFocus()) set_flags(gcsFocused);
    }
}

// Tests run from the most certain sign to the weakest: a known prefix, then the form of an e-mail
// address, then a file extension anywhere in the text. The comparisons are case-sensitive, and a
// text that matches none keeps its flags.
void GridCellData::detect_link() {
    if (text.startsWith(u"http://") || text.startsWith(u"https://") || text.startsWith(u"file:") ||
        text.startsWith(u"mailto:")) {
        set_flags(gcsLink);
        return;
    }
    const QString trimmed = text.trimmed();
    const qsizetype at = trimmed.lastIndexOf(u'@');
    // Something must stand before the last at sign and a dot must come after it. A text with one
    // of the excluded characters, such as a comma between two addresses, is not a mail link but
    // can still match an extension below.
    if (at > 0 && trimmed.indexOf(u'.', at) > at) {
        bool excluded = false;
        for (QChar c : trimmed)
            excluded = excluded || QStringView(u"[]{}:,+*").contains(c);
        if (!excluded) {
            set_flags(gcsMailLink);
            return;
        }
    }
    if (trimmed.contains(u".pdf") || trimmed.contains(u".jpg") || trimmed.contains(u".png"))
        set_flags(gcsLink);
}

// ---- tables

void KV_standard_grid::set_tables(const std::vector<KV_FONT>* fonts, const std::vector<TEXT_ELEM>* elems) {
    fonts_ = fonts;
    elems_ = elems;
    viewport()->update();
}

// An index outside the table is clamped to its ends: with three slots, index 9 gives slot 2. The
// empty-table check matters because clamping needs at least one entry.
const KV_FONT& KV_standard_grid::font_slot(int index) const {
    const std::vector<KV_FONT>& table =
        fonts_ != nullptr && !fonts_->empty() ? *fonts_ : default_grid_fonts();
    return table[static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(table.size()) - 1))];
}

const TEXT_ELEM& KV_standard_grid::text_elem(int index) const {
    // A table with fewer than 20 elements is ignored as a whole, since fixed positions up to 19
    // are used and clamping would silently give the wrong element.
    const std::vector<TEXT_ELEM>& table =
        elems_ != nullptr && elems_->size() >= 20 ? *elems_ : default_grid_elements();
    return table[static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(table.size()) - 1))];
}

int KV_standard_grid::getTextElemIndex(int cellType) {
    // Indexed by GRID_CELL_TYPE, one entry per value from gctNormal to gctComment. A new cell type
    // needs an entry here and a new upper bound below; unknown types fall back to element 9,
    // normal text.
    static constexpr int elements[] = {9, 1, 9, 9, 17, 15, 14, 5, 2, 11, 19};
    return cellType >= 0 && cellType <= gctComment ? elements[cellType] : 9;
}

// ---- filling the record

bool KV_standard_grid::isHighlightedCell(int col, int row) const {
    return HighlightCurrentRow && row == row_ && col >= fixedCols_;
}

// The record is reused from cell to cell, so whatever a handler may have set has to be reset here,
// or it would show up in the next cell. A field added to GridCellData for handlers needs its reset
// here as well.
bool KV_standard_grid::initCellDrawing(int col, int row, int drawState, const QRect& rect) {
    GridCellData& c = cellData;
    c.col = c.dataCol = col;
    c.row = row;
    c.grid = this;
    c.rect = rect;
    c.drawState = static_cast<unsigned>(drawState);
    c.parts = gcpAll;
    c.item = nullptr;
    c.forEditor = false;
    c.text.clear();
    c.text2.clear();
    c.textColor = c.backColor = c.frameColor = clNone;
    c.fontSize = 0;
    c.checkState = 0;
    c.checkEnabled = true;
    c.checkButton = gcbNone;
    // The order is the priority: fixed, then focused, then selected. A draw state with both
    // focused and selected set takes the second branch. With row selection in a focused grid,
    // cells that are merely selected look focused too.
    if (drawState & gdsFixed)
        c.style = gcsFixed;
    else if (drawState & gdsFocused)
        c.style = gcsSelected | gcsFocused;
    else if (drawState & gdsSelected)
        c.style = (options_ & goRowSelect) && hasFocus() ? gcsSelected | gcsFocused : gcsSelected;
    else
        c.style = 0;
    // Just row 0 gets the header type. Fixed cells in other rows stay gctNormal and are told apart
    // by the gcsFixed flag.
    c.cellType = row == 0 && (drawState & gdsFixed) ? gctHeader : gctNormal;
    c.textFormat = DT_WORDBREAK;
    if (isHighlightedCell(col, row)) c.set_flags(gcsGlass);
    return true;
}

void KV_standard_grid::invokeCellDataEvent() {
    GridCellData& c = cellData;
    // Set before the owner is asked, so a handler can still clear the selected look of a checked
    // row.
    if (useChecks_ && (UseChecksOptions & ucDrawSelected) && c.col >= fixedCols_ && getChecks(c.row))
        c.set_flags(gcsSelected);
    // While the view is not valid the owner is not asked and the cell stays blank, as its data may
    // not match the rows at that moment.
    if (OnCellData && viewValid) OnCellData(this, c);
    // Applied after the handler, so one-line mode wins over a word-wrap flag the handler has set.
    // Fixed rows are exempt and can still wrap.
    if (oneLineList_ && c.row >= fixedRows_)
        c.textFormat = (c.textFormat | DT_END_ELLIPSIS | DT_SINGLELINE) & ~DT_WORDBREAK;
    // Taken after the handler because it may have widened the cell. Both rectangles start at 0,0,
    // being positions in the shared buffer and not on the grid; OnCellTextRect may later narrow
    // textRect.
    cellRect = QRect(0, 0, c.rect.width(), c.rect.height());
    textRect = cellRect;
    if (c.has_flag(gcsCheckBox)) {
        c.style &= ~(gcsReadOnly | gcsEditable);
        if (!c.checkEnabled) c.style |= gcsReadOnly;
    }
}

// Colours are layered and the later layer wins: element, read-only, fixed, selected, focused,
// link, then the handler's own colours. A focused link with a handler back colour thus gets the
// link text colour on that back colour. Must run after invokeCellDataEvent, which settles the
// flags.
void KV_standard_grid::updateFontsAndColors() {
    GridCellData& c = cellData;
    c.elem = text_elem(getTextElemIndex(c.cellType));
    TColor text = c.elem.textColor, back = c.elem.backColor;
    if (c.has_flag(gcsReadOnly)) {
        back = text_elem(8).backColor;
        if (c.cellType == gctNormal) text = text_elem(8).textColor;
    }
    auto take = [&](int index) {
        text = text_elem(index).textColor;
        back = text_elem(index).backColor;
    };
    if (c.has_flag(gcsFixed)) take(1);
    if (c.has_flag(gcsSelected)) take(4);
    if (c.has_flag(gcsFocused)) take(3);
    if (c.has_flag(gcsLink | gcsMailLink)) text = 0xFF0000;
    if (c.textColor != clNone) text = c.textColor;
    if (c.backColor != clNone) back = c.backColor;
    textColor_ = text;
    backColor_ = back;
    // A copy, so the bold, italic and size changes below do not reach the shared font table.
    canvasFont_ = font_slot(c.elem.fontSlot).font;
    if (c.has_flag(gcsBold)) canvasFont_.setBold(true);
    if (c.has_flag(gcsItalic)) canvasFont_.setItalic(true);
    if (c.has_flag(gcsStrikeOut)) canvasFont_.setStrikeOut(true);
    if (c.has_flag(gcsLink | gcsMailLink)) canvasFont_.setUnderline(true);
    if (c.fontSize != 0) canvasFont_.setPointSize(c.fontSize);
}

int KV_standard_grid::getGridDrawState(int col, int row) const {
    // Fixed cells are tested first, so a fixed cell is never reported as the current one.
    if (col < fixedCols_ || row < fixedRows_) return gdsFixed;
    if (col == col_ && row == row_) return hasFocus() ? gdsSelected | gdsFocused : gdsSelected;
    return 0;
}

// Fills the record in a strict order: reset, owner's data, then the fonts and colours derived from
// it. It overwrites cellData, cellRect, textRect and the canvas font, so read the results before
// asking for another cell. A handler that calls GetCellText on the same grid overwrites the record
// it is filling.
bool KV_standard_grid::getCellData(int col, int row, bool forEditor, int drawState, const QRect& rect) {
    // A negative state means "work it out". This uses the row as passed in, while the record gets
    // the row number from AdjustRowNumber.
    if (drawState < 0) drawState = getGridDrawState(col, row);
    if (!initCellDrawing(col, AdjustRowNumber(row), drawState, rect)) return false;
    // Has to follow initCellDrawing, which resets the flag to false.
    cellData.forEditor = forEditor;
    invokeCellDataEvent();
    updateFontsAndColors();
    return true;
}

unsigned KV_standard_grid::GetCellState(int col, int row) {
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) return 0;
    // The position is irrelevant to the flags, so the rectangle starts at 0,0; a negative column
    // width counts as 0.
    getCellData(col, row, false, -1, QRect(0, 0, std::max(ColWidths(col), 0), RowHeights(row)));
    return cellData.style;
}

QString KV_standard_grid::GetCellText(int col, int row) {
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) return {};
    if (!getCellData(col, row, false, -1, QRect(0, 0, std::max(ColWidths(col), 0), RowHeights(row))))
        return {};
    return cellData.text;
}

// ---- drawing

void KV_standard_grid::drawCell(QPainter& grid_painter, int col, int row, int drawState, const QRect& rect) {
    drawingCell = true;
    if (!getCellData(col, row, false, drawState, rect)) {
        drawingCell = false;
        return;
    }
    // The handler may have widened the cell to span its neighbours.
    const QRect target = cellData.rect;
    // One pixel is added each way for the grid lines right of and below the cell: a 64 by 24 cell
    // uses 65 by 25 pixels.
    QPainter& p = shared_buffer().ready(target.width() + 1, target.height() + 1);
    // The background comes first because the buffer still holds the previous cell; text, frame,
    // check box and finishing touches then go on top in that order.
    if (cellData.parts & gcpBackground) drawCellBackground(p);
    if (cellData.parts & gcpText) drawCellText(p);
    drawCellFrame(p);
    if (cellData.has_flag(gcsCheckBox)) drawCellCheckbox(p);
    finishCellDrawing(p);
    grid_painter.drawImage(target.topLeft(), shared_buffer().image,
                           QRect(0, 0, target.width() + 1, target.height() + 1));
    drawingCell = false;
}

void KV_standard_grid::DrawGlassCellBackground(QPainter& p, const QRect& r, TColor c) {
    draw_gradient3(p, r, blend_colors(colors_.color(KV_Colors::FocusGradientHi), c, 25),
                   blend_colors(colors_.color(KV_Colors::FocusGradientLo), c, 25),
                   blend_colors(colors_.color(KV_Colors::FocusGradientMid), c, 25));
}

void KV_standard_grid::drawCellBackground(QPainter& p) {
    bool default_drawing = true;
    if (OnCellDrawBackground) OnCellDrawBackground(this, p, cellRect, cellData, default_drawing);
    if (!default_drawing) return;
    const GridCellData& c = cellData;
    // Focused beats selected, which beats the highlighted row. These states use gradients, so a
    // handler's back colour shows in the glass and plain cases but not under focus or selection.
    if (c.has_flag(gcsFocused))
        draw_gradient3(p, cellRect, colors_.color(KV_Colors::FocusGradientHi),
                       colors_.color(KV_Colors::FocusGradientLo), colors_.color(KV_Colors::FocusGradientMid));
    else if (c.has_flag(gcsSelected))
        draw_gradient3(p, cellRect, colors_.color(KV_Colors::SelGradientHi),
                       colors_.color(KV_Colors::SelGradientLo), colors_.color(KV_Colors::SelGradientMid));
    else if (c.has_flag(gcsGlass))
        DrawGlassCellBackground(p, cellRect, backColor_);
    else if (c.cellType >= gctHeader && c.cellType <= gctFixed && c.backColor == clNone)
        draw_vertical_gradient(p, cellRect, c.cellType == gctFixedReversed ? fixedLo : fixedHi,
                               c.cellType == gctFixedReversed ? fixedHi : fixedLo);
    else
        fill_rect_color(p, cellRect, backColor_);
}

void KV_standard_grid::drawSortArrow(QPainter& p) {
    const QFontMetrics metrics(canvasFont_);
    const int w = metrics.horizontalAdvance(cellData.text);
    // The width is added by hand because QRect::right() is one less than left plus width.
    const int left = cellRect.left(), right = cellRect.left() + cellRect.width();
    int y = (cellRect.top() + cellRect.top() + cellRect.height() - 6) / 2 + (sortColType_ == sctUp ? 1 : 0);
    // The arrow goes 6 pixels past the end of the text, except for right-aligned text, where it
    // stands 12 pixels before its start. In a cell 100 wide with a text of 40, x is 76 centred, 48
    // right-aligned and 46 left-aligned.
    int x = (cellData.textFormat & DT_CENTER)  ? (left + right + w) / 2 + 6
            : (cellData.textFormat & DT_RIGHT) ? right - w - 12
                                               : left + w + 6;
    // Keeps the arrow inside the column, at the cost of covering the end of a long caption.
    x = std::min(x, right - 8);
    // The 7 x 8 arrow bitmaps are drawn embossed; a filled triangle in the same box
    // gives the same shape without the resource.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x80, 0x80, 0x80));
    QPolygon arrow;
    if (sortColType_ == sctUp)
        arrow << QPoint(x, y + 6) << QPoint(x + 7, y + 6) << QPoint(x + 3, y + 1);
    else
        arrow << QPoint(x, y + 1) << QPoint(x + 7, y + 1) << QPoint(x + 3, y + 6);
    p.drawPolygon(arrow);
    p.restore();
}

void KV_standard_grid::drawCellText(QPainter& p) {
    GridCellData& c = cellData;
    // Done before the test for empty text, so a sorted column without a caption still shows its
    // arrow.
    if (c.cellType == gctHeader && c.col == sortColNumber_ && sortColNumber_ >= 0) drawSortArrow(p);
    if (c.text.isEmpty() && c.text2.isEmpty()) return;
    if (OnCellTextRect) OnCellTextRect(this, textRect, c);
    const KV_FONT& slot = font_slot(c.elem.fontSlot);
    unsigned format = c.textFormat;
    if (format & DT_RIGHT) format |= DT_NOCLIP;
    // The error colour overrides even a text colour chosen by the handler, but does not apply to
    // the second text.
    const TColor color = c.has_flag(gcsError) ? colors_.color(KV_Colors::ErrorColor) : textColor_;
    const int h = detail::cached_draw_text_box(p, canvasFont_, slot.charWidth, color, format,
                                               UTF_Text(c.text), textRect);
    if (c.text2.isEmpty()) return;
    // The second text starts right below the first: if the first took 17 pixels, it begins 17
    // below the top and keeps the same bottom edge.
    QRect second = textRect;
    second.setTop(textRect.top() + h);
    const TEXT_ELEM& elem = text_elem(18);
    const KV_FONT& grayed = font_slot(elem.fontSlot);
    detail::cached_draw_text_box(p, grayed.font, grayed.charWidth, elem.textColor, format, UTF_Text(c.text2),
                                 second);
}

void KV_standard_grid::drawCellFrame(QPainter& p) {
    const GridCellData& c = cellData;
    if (cellRect.isEmpty()) return;
    // The cell owns the grid-line pixels right of and below it.
    const int left = cellRect.left(), top = cellRect.top();
    const int right = left + cellRect.width(), bottom = top + cellRect.height();
    // Header-type cells get a border on four sides, whatever their parts say; other cells draw the
    // bottom and right lines their parts ask for.
    if (c.cellType >= gctHeader && c.cellType <= gctFixed) {
        const TColor hi = c.frameColor != clNone ? c.frameColor : colors_.color(KV_Colors::HeaderBorderHi);
        const TColor lo = c.frameColor != clNone ? c.frameColor : colors_.color(KV_Colors::HeaderBorderLo);
        hline(p, left, top, hi, right + 1);
        vline(p, left, top, hi, bottom + 1);
        hline(p, left, bottom, lo, right + 1);
        vline(p, right, top, lo, bottom + 1);
        return;
    }
    const TColor line = c.frameColor != clNone ? c.frameColor : colors_.color(KV_Colors::LineColor);
    if (c.parts & gcpBottomLine) hline(p, left, bottom, line, right + 1);
    if (c.parts & gcpRightLine) vline(p, right, top, line, bottom);
}

void KV_standard_grid::drawCellCheckbox(QPainter& p) {
    const GridCellData& c = cellData;
    const Image_List* list = CheckboxImages.images.data();
    // Without an image list a 16 by 16 box is assumed, so OnDrawCheckbox still gets a usable
    // position. In a cell 64 wide the box starts at (64 - 16) / 2 = 24.
    const int w = list != nullptr ? list->width() : 16, h = list != nullptr ? list->height() : 16;
    const int x = (cellRect.left() * 2 + cellRect.width() - w) / 2;
    const int y = (cellRect.top() * 2 + cellRect.height() - h) / 2;
    bool default_drawing = true;
    if (OnDrawCheckbox) OnDrawCheckbox(this, p, x, y, c, default_drawing);
    if (!default_drawing || list == nullptr || c.checkState > 2) return;
    const int index = c.checkState == 1   ? CheckboxImages.checked
                      : c.checkState == 2 ? CheckboxImages.indeterminate
                                          : CheckboxImages.unchecked;
    list->draw(p, x, y, index, c.checkEnabled);
}

// Unlike drawCellText, this draws with the font and colour of the given element and ignores the
// canvas font and colours worked out for the current cell.
void KV_standard_grid::DrawCellText(QPainter& p, const QString& text, unsigned format, const TEXT_ELEM& elem,
                                    const QRect& r) {
    if (text.isEmpty()) return;
    const KV_FONT& slot = font_slot(elem.fontSlot);
    detail::cached_draw_text_box(p, slot.font, slot.charWidth, elem.textColor, format, UTF_Text(text), r);
}

void KV_standard_grid::DrawCheckSymbol(QPainter& p, const TEXT_ELEM& elem, const QRect& r) {
    // U+221A is the square root sign, standing in for a tick; format 0 puts it at the top left.
    DrawCellText(p, QString(QChar(0x221A)), 0, elem, r);
}

// Runs after the frame, so the check symbol and whatever OnCellFinish paints lie over the rest of
// the cell.
void KV_standard_grid::finishCellDrawing(QPainter& p) {
    if (useChecks_ && (UseChecksOptions & ucDrawCheck) && cellData.col == 0 && getChecks(cellData.row))
        DrawCheckSymbol(p, cellData.elem, cellRect);
    if (OnCellFinish) OnCellFinish(this, p, cellRect, cellData);
}

// ---- measuring

int KV_standard_grid::calculateCellWidth(const QString& text, int fontSlot) {
    // Depends on getCellData having run for the cell: the canvas font and text format come from
    // there, so bold or enlarged text is measured as such.
    QPainter& p = shared_buffer().ready(1, 1);
    p.setFont(canvasFont_);
    // A box this wide leaves just the explicit line breaks to split the text. One average
    // character is added as room: a text of 120 with a character width of 6 gives 126.
    QRect r(0, 0, 100000, 100000);
    draw_utf_text(p, UTF_Text(text), r, cellData.textFormat | DT_EDITCONTROL | DT_CALCRECT);
    return r.width() + font_slot(fontSlot).charWidth;
}

int KV_standard_grid::calculateCellHeight(const QString& text, int fontSlot) {
    const KV_FONT& slot = font_slot(fontSlot);
    const int one_line = slot.height + 4;
    // An empty text or a plain "0" takes one line without being measured. With a slot height of 13
    // that is 17 pixels, also the least a longer text can get.
    if (text.isEmpty() || text == u"0") return one_line;
    QPainter& p = shared_buffer().ready(1, 1);
    unsigned format = cellData.textFormat;
    // Repeated here because an OnCellTextRect handler receives the record after
    // invokeCellDataEvent and may have changed the format.
    if (oneLineList_ && cellData.row >= fixedRows_) format = (format & ~DT_WORDBREAK) | DT_SINGLELINE;
    // The text wraps at the width of textRect, so getCellData and OnCellTextRect have to come
    // first.
    const int h = detail::cached_text_box_height(p, slot.font, slot.charWidth, format, UTF_Text(text),
                                                 textRect.width());
    return std::max(h, one_line);
}

int KV_standard_grid::GetCellTextWidth(int col, int row) {
    // While the counter is above zero isMetering() tells handlers that the cell is being measured.
    // A counter, unlike a flag, survives one measurement inside another.
    ++meterCount;
    getCellData(col, row, false, -1, QRect(0, 0, 100000, 100000));
    if (OnCellTextRect) OnCellTextRect(this, textRect, cellData);
    int w = 0;
    // Spanning text counts as width 0, or one long row caption would stretch its column.
    if ((cellData.parts & gcpText) && !cellData.has_flag(gcsSpan)) {
        if (!cellData.text.isEmpty()) w = calculateCellWidth(cellData.text, cellData.elem.fontSlot);
        if (!cellData.text2.isEmpty())
            w = std::max(w, calculateCellWidth(cellData.text2, text_elem(18).fontSlot));
    }
    --meterCount;
    // The left inset set by OnCellTextRect counts as well: text of 126 starting at 20 needs 146.
    return w + textRect.left();
}

int KV_standard_grid::findRowHeight(int col, int row, bool forEditor) {
    ++meterCount;
    // The width is the column's own, because it decides where the text wraps; the height of 1 is a
    // placeholder for the value being sought.
    getCellData(col, row, forEditor, -1, QRect(0, 0, ColWidths(col) + GridLineWidth() - 1, 1));
    if (OnCellTextRect) OnCellTextRect(this, textRect, cellData);
    int h = 0;
    if (cellData.parts & gcpText) {
        if (!cellData.text.isEmpty()) h = calculateCellHeight(cellData.text, cellData.elem.fontSlot);
        // The second text stands below the first, so the heights add up: two single lines of 17
        // give 34. A cell with no text gives 0, not one line.
        if (!cellData.text2.isEmpty()) h += calculateCellHeight(cellData.text2, text_elem(18).fontSlot);
    }
    --meterCount;
    return h;
}

void KV_standard_grid::SetDefaultRowHeight() {
    // Element 9 is the text of normal cells. The sample has a capital and a letter with a
    // descender, and the minimum is the same height plus 4 that calculateCellHeight gives one
    // line.
    const KV_FONT& slot = font_slot(text_elem(9).fontSlot);
    QPainter& p = shared_buffer().ready(1, 1);
    p.setFont(slot.font);
    const int h = draw_text_box(p, slot.charWidth, clBlack, DT_WORDBREAK | DT_CALCRECT,
                                UTF_Text(QStringLiteral("Mg")), QRect(0, 0, 1000, 20));
    setDefaultRowHeight(std::max(h, slot.height + 4));
}
