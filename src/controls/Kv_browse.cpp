/*
 * Shows a report of text lines in a scrolling, read-only view and draws its box characters as
 * strokes. Lines come from the GetTextLine callback, either all at once through fill or one by one
 * through prepare as rows are painted. Both ways end in add_line, which separates frame characters
 * from text, stores the row and widens the scrollable area. paintEvent then draws the stored rows
 * from top_row_ and left_col_, which update_scroll_bars keeps in step with the scroll bars.
 */
#include "controls/Kv_browse.h"

#include "controls/detail/browse_frames.h"
#include "core/kv_str.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetrics>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* no_data_line = "Brak funkcji danych !";
// Columns are only steps of the horizontal scroll. A very wide line makes them wider rather than
// more numerous than this.
constexpr int most_columns = 20;

QString from_8bit(const std::string& text) {
    const std::u16string wide = utf16_from_system_8bit(text);
    return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

// Division rounded up: 41 by 10 gives 5. A divisor of 0 or less returns a, so there is no division
// by zero.
int ceil_div(int a, int b) { return b <= 0 ? a : (a + b - 1) / b; }

} // namespace

KV_browse::KV_browse(QWidget* parent) : QAbstractScrollArea(parent) {
    rows_.resize(1);
    setFocusPolicy(Qt::StrongFocus);
    horizontalScrollBar()->setTracking(true);
    verticalScrollBar()->setTracking(true);
    // A report lines its columns up in a fixed-pitch font unless the owner gives another.
    set_font(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    update_colors();
}

void KV_browse::clear() {
    // One row always remains, so row 0 can be used without a check.
    rows_.assign(1, Line{});
    col_count_ = 2;
    longest_row_ = 0;
    top_row_ = 0;
    left_col_ = 0;
    row_ = 0;
    update_scroll_bars();
    viewport()->update();
}

// Sets up reading on demand: the rows are only marked here, and read_line_data fetches each when
// it is first painted. A line_length above 0 fixes the width in advance; with 0 the width grows as
// lines are read.
void KV_browse::prepare(void* parameter, int line_length, int row_count) {
    clear();
    line_length_ = std::max(0, line_length);
    parameter_ = parameter;
    rows_.resize(static_cast<std::size_t>(std::max(1, row_count)));
    if (GetTextLine) {
        for (Line& row : rows_) row.unread = true;
    } else {
        add_line(no_data_line, 0);
    }
    update_scroll_bars();
}

// Reads everything at once. A positive count is an upper limit, otherwise reading goes on until
// the callback returns false.
void KV_browse::fill(void* parameter, int count) {
    clear();
    line_length_ = 0;
    parameter_ = parameter;
    if (count > 0) rows_.resize(static_cast<std::size_t>(count));
    if (!GetTextLine) {
        add_line(no_data_line, 0);
        rows_.resize(1);
        update_scroll_bars();
        return;
    }
    int read = 0;
    for (;; ++read) {
        if (count > 0 && read >= count) break;
        std::string line;
        if (!GetTextLine(*this, read, line, parameter_)) break;
        add_line(std::move(line), read);
    }
    // Drops the rows that were announced but not delivered, keeping at least one.
    rows_.resize(static_cast<std::size_t>(std::max(1, read)));
    update_scroll_bars();
    viewport()->update();
}

bool KV_browse::is_frame_code(unsigned char code) const {
    const unsigned char* begin = full_graphics_ ? detail::browse_full_set : detail::browse_basic_set;
    const int n = full_graphics_ ? detail::browse_full_set_count : detail::browse_basic_set_count;
    return std::find(begin, begin + n, code) != begin + n;
}

// Stores one line, growing the list if needed. Row 0 counts as the start of a new report and
// resets the column measures, so it should be added first.
void KV_browse::add_line(std::string line, int row) {
    if (row < 0) return;
    if (row == 0) {
        set_default_dimensions();
        col_count_ = 2;
        longest_row_ = 0;
    }
    if (static_cast<std::size_t>(row) >= rows_.size()) rows_.resize(static_cast<std::size_t>(row) + 1);
    if (line_length_ == 0 || row == 0) reset_cols_width(from_8bit(line), row);
    std::string frames;
    if (draw_frames_) {
        frames = line;
        // Each byte goes to one of the two strings and leaves a space in the other, so positions
        // still match. With F as a frame byte, "FabF" becomes " ab " and "F  F".
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (is_frame_code(static_cast<unsigned char>(line[i])))
                line[i] = ' ';
            else
                frames[i] = ' ';
        }
    }
    if (ChangeText) ChangeText(*this, row, line, frames);
    Line& stored = rows_[static_cast<std::size_t>(row)];
    stored.frames = draw_frames_ ? from_8bit(frames) : QString();
    stored.text = from_8bit(line);
    stored.unread = false;
    // Measured again because ChangeText runs after the first measurement and the stored text may
    // be longer.
    if (line_length_ == 0) {
        reset_cols_width(stored.text, row);
        reset_cols_width(stored.frames, row);
    }
    update_scroll_bars();
}

void KV_browse::read_line_data(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size() || !rows_[static_cast<std::size_t>(row)].unread) return;
    std::string line;
    // A failed read gives an empty line, and add_line clears the unread mark, so the callback is
    // not asked for that row again.
    if (!GetTextLine || !GetTextLine(*this, row, line, parameter_)) line.clear();
    add_line(std::move(line), row);
}

void KV_browse::set_default_dimensions() {
    // The 4 extra pixels are the 2-pixel inset of the text above and below. Columns start as wide
    // as rows are high.
    col_width_ = QFontMetrics(font_).height() + 4;
    row_height_ = col_width_;
}

// The columns only grow: a shorter line after a longer one must not cut the longer
// one off from the horizontal scroll.
void KV_browse::reset_cols_width(const QString& text, int row) {
    const QFontMetrics metrics(font_);
    int width = 0;
    // With a fixed line length only row 0 sets the width, as that many letters W; the text itself
    // is not measured.
    if (line_length_ > 0) {
        if (row != 0) return;
        width = metrics.horizontalAdvance(QString(line_length_, QLatin1Char('W')));
    } else {
        width = metrics.horizontalAdvance(text);
    }
    width += 4;
    int needed = ceil_div(width, col_width_);
    if (needed <= col_count_) return;
    longest_row_ = row;
    // For a width of 504 and columns of 20, 26 columns would be needed. The column width becomes
    // 26 instead, and 20 columns are enough.
    if (needed > most_columns) {
        col_width_ = ceil_div(width, most_columns);
        needed = ceil_div(width, col_width_);
    }
    set_col_count(needed);
}

void KV_browse::set_col_count(int count) {
    col_count_ = std::max(1, count);
    left_col_ = std::min(left_col_, col_count_ - 1);
    update_scroll_bars();
}

void KV_browse::set_letters_dimensions() {
    const QFontMetrics metrics(font_);
    char_width_ = metrics.horizontalAdvance(QLatin1Char('W'));
    char_height_ = metrics.height();
    // The stroke is about a fifteenth of the letter height and at least one pixel: a height of 24
    // gives 2, or 4 in bold.
    pen_width_ = std::max(1, static_cast<int>(char_height_ / 15.0 + 0.5));
    if (font_.bold()) pen_width_ *= 2;
}

void KV_browse::reset_rows_height() { set_default_dimensions(); }

// The letter and row measures have to be renewed before the refit, which divides by the column
// width. Only the row that last widened the view is measured again, not the whole report.
void KV_browse::set_font(const QFont& font) {
    font_ = font;
    setFont(font);
    set_letters_dimensions();
    reset_rows_height();
    // Refit from scratch: the column width changed with the font.
    col_count_ = 2;
    if (static_cast<std::size_t>(longest_row_) < rows_.size()) {
        const Line& longest = rows_[static_cast<std::size_t>(longest_row_)];
        const int row = longest_row_;
        reset_cols_width(longest.text, row);
        reset_cols_width(longest.frames, row);
    }
    update_scroll_bars();
    viewport()->update();
}

void KV_browse::set_color(int index, TColor c) {
    if (index < 0 || index > 3) return;
    colors_[index] = c;
    update_colors();
}

// Only repaints. Rows already stored keep the separation of text and frames made when they were
// added.
void KV_browse::set_draw_frames(bool on) {
    draw_frames_ = on;
    viewport()->update();
}

// Picks the colour pair by focus and repaints only if it differs from the current one.
void KV_browse::update_colors() {
    const bool active = hasFocus();
    const TColor text = colors_[active ? ColorActvFrgr : ColorNormFrgr];
    const TColor back = colors_[active ? ColorActvBkgr : ColorNormBkgr];
    if (text == text_color_ && back == back_color_) return;
    text_color_ = text;
    back_color_ = back;
    viewport()->update();
}

int KV_browse::get_some_cols_width(int first, int last) const {
    return std::max(0, last - first) * col_width_;
}

// Counts whole rows only, and at least 1, so that Page Up and Page Down still move in a very low
// window.
int KV_browse::visible_rows() const { return std::max(1, viewport()->height() / std::max(1, row_height_)); }

void KV_browse::update_scroll_bars() {
    // Setting a bar calls scrollContentsBy, which copies both bars back. Without the guard,
    // setting the vertical bar would overwrite left_col_ with the old horizontal value.
    syncing_ = true;
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, std::max(0, RowCount() - visible_rows()));
    v->setPageStep(visible_rows());
    v->setValue(top_row_);
    QScrollBar* h = horizontalScrollBar();
    const int shown = viewport()->width() / std::max(1, col_width_);
    h->setRange(0, std::max(0, col_count_ - shown));
    h->setPageStep(std::max(1, shown));
    h->setValue(left_col_);
    // The bars limit values to their range, so the positions are read back to match.
    top_row_ = v->value();
    left_col_ = h->value();
    syncing_ = false;
}

void KV_browse::set_top_row(int row) {
    // The upper limit keeps the last page full: with 100 rows and 30 visible, the top row goes no
    // further than 70.
    top_row_ = std::clamp(row, 0, std::max(0, RowCount() - visible_rows()));
    row_ = top_row_;
    update_scroll_bars();
    viewport()->update();
}

void KV_browse::set_left_col(int column) {
    // update_scroll_bars may lower this further, to the largest value of the horizontal bar.
    left_col_ = std::clamp(column, 0, std::max(0, col_count_ - 1));
    update_scroll_bars();
    viewport()->update();
}

void KV_browse::scrollContentsBy(int, int) {
    if (syncing_) return;
    top_row_ = verticalScrollBar()->value();
    left_col_ = horizontalScrollBar()->value();
    row_ = top_row_;
    viewport()->update();
}

void KV_browse::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    update_scroll_bars();
}

void KV_browse::prepare_draw(QPainter& p, const QRect& rect, int) { fill_rect_color(p, rect, back_color_); }

void KV_browse::draw_text(QPainter& p, const QString& text, const QRect& rect, int, int column) {
    p.save();
    p.setClipRect(rect);
    p.setBackgroundMode(Qt::TransparentMode);
    p.setPen(to_qcolor(text_color_));
    const QFontMetrics metrics(font_);
    // The text starts left of the view by the scrolled columns, and the clip keeps it inside the
    // row. drawText takes the baseline here, hence the ascent.
    p.drawText(rect.left() - column * col_width_ + 2, rect.top() + 2 + metrics.ascent(), text);
    p.restore();
}

void KV_browse::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.setFont(font_);
    const int width = viewport()->width();
    int y = 0;
    for (int r = top_row_; r < RowCount() && y < viewport()->height(); ++r, y += row_height_) {
        // Rows left unread by prepare are fetched here, before the row is used, and may widen the
        // horizontal scroll range.
        read_line_data(r);
        const Line& row = rows_[static_cast<std::size_t>(r)];
        const QRect line(0, y, width, row_height_);
        prepare_draw(p, line, r);
        draw_text(p, row.text, line, r, left_col_);
        if (!draw_frames_) continue;
        for (qsizetype i = 0; i < row.frames.size(); ++i) {
            const char16_t value = row.frames.at(i).unicode();
            if (value == u' ') continue;
            // A frame character is placed by its index times the width of W, so it lines up with
            // the text only in a fixed-pitch font.
            const int left = line.left() + static_cast<int>(i) * char_width_ - left_col_ * col_width_;
            if (left > width) break;
            // The cell is char_height_ + 4 high, the same as a row, so vertical strokes join from
            // one row to the next.
            draw_graphics(p, value, QRect(QPoint(left, y), QPoint(left + char_width_ - 1, y + char_height_ + 3)));
        }
    }
    // Clears the area below the last row, which no row has painted.
    if (y < viewport()->height()) fill_rect_coords(p, 0, y, width, viewport()->height(), back_color_);
}

void KV_browse::draw_graphics(QPainter& p, char16_t value, const QRect& cell) const {
    const auto* end = detail::browse_frame_rows + detail::browse_frame_count;
    // The binary search needs the table sorted by value. A character that is not in it draws
    // nothing.
    const auto* row = std::lower_bound(detail::browse_frame_rows, end, static_cast<int>(value),
                                       [](const detail::Browse_Frame_Row& r, int v) { return r.value < v; });
    if (row == end || row->value != value) return;
    // A block character fills the cell or half of it. Both halves split at the same pixel, so a
    // width of 9 gives 4 on the left and 5 on the right.
    if (row->fill >= 0) {
        const int w = cell.width(), h = cell.height();
        QRect block = cell;
        switch (row->fill) {
        case dr_left: block.setWidth(w / 2); break;
        case dr_right: block.setLeft(cell.left() + w / 2); break;
        case dr_top: block.setHeight(h / 2); break;
        case dr_bottom: block.setTop(cell.top() + h / 2); break;
        default: break;
        }
        p.fillRect(block, to_qcolor(text_color_));
        return;
    }
    // Sides 0 to 3 are left, right, top and bottom; a negative join means no stroke on that side.
    for (int side = 0; side < 4; ++side)
        if (row->joins[side] >= 0) draw_half_line(p, side, row->joins[side], cell);
}

// A half-line runs from the middle of one edge of the cell to its centre; the join
// type says whether it is single or double and how far its end passes the centre,
// so that the strokes of a corner or a crossing meet.
void KV_browse::draw_half_line(QPainter& p, int side, int join, const QRect& cell) const {
    const int w = pen_width_;
    const int cx = (cell.left() + cell.right() + 1) / 2, cy = (cell.top() + cell.bottom() + 1) / 2;
    const QColor colour = to_qcolor(text_color_);
    auto horizontal = [&](int y, int end_x) {
        // The stroke is w pixels thick around y. min and max are needed because a stroke from the
        // right edge runs backwards.
        const int from = side == 0 ? cell.left() : cell.right();
        p.fillRect(QRect(QPoint(std::min(from, end_x), y - w / 2), QPoint(std::max(from, end_x), y - w / 2 + w - 1)), colour);
    };
    auto vertical = [&](int x, int end_y) {
        const int from = side == 2 ? cell.top() : cell.bottom();
        p.fillRect(QRect(QPoint(x - w / 2, std::min(from, end_y)), QPoint(x - w / 2 + w - 1, std::max(from, end_y))), colour);
    };
    const bool across = side < 2;
    // Joins 0, 1 and 2 end one pen width before the centre, at it, or one past it; 3 to 5 do the
    // same for vertical strokes. A join whose direction does not fit the side draws nothing.
    if (join <= 2) {
        if (across) horizontal(cy, cx + (join - 1) * w);
    } else if (join <= 5) {
        if (!across) vertical(cx, cy + (join - 4) * w);
    } else if (join == 6 || join == 8) {
        // Double lines lie one pen width to either side of the centre, which leaves a gap as wide
        // as the pen. Here both strokes end at the same place.
        if (across) {
            horizontal(cy - w, cx + (join - 7) * w);
            horizontal(cy + w, cx + (join - 7) * w);
        }
    } else if (join >= 9 && join <= 11) {
        // The two strokes end on opposite sides of the centre, as the outer and inner line of a
        // corner do. With w = 2, cx = 10 and join 9, the upper ends at 8 and the lower at 12.
        if (across) {
            horizontal(cy - w, cx + (join - 10) * w);
            horizontal(cy + w, cx - (join - 10) * w);
        }
    } else if (join == 12 || join == 14) {
        if (!across) {
            vertical(cx - w, cy + (join - 13) * w);
            vertical(cx + w, cy + (join - 13) * w);
        }
    } else if (join >= 15 && join <= 17) {
        if (!across) {
            vertical(cx - w, cy + (join - 16) * w);
            vertical(cx + w, cy - (join - 16) * w);
        }
    }
}

void KV_browse::keyPressEvent(QKeyEvent* event) {
    row_ = top_row_;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Up: set_top_row(top_row_ - 1); break;
    case Qt::Key_Down: set_top_row(top_row_ + 1); break;
    case Qt::Key_PageUp: set_top_row(top_row_ - visible_rows()); break;
    case Qt::Key_PageDown: set_top_row(top_row_ + visible_rows()); break;
    case Qt::Key_Home:
        if (ctrl)
            set_top_row(0);
        else
            set_left_col(0);
        break;
    case Qt::Key_End:
        // RowCount() is past the last possible top row; set_top_row limits it to the last page.
        if (ctrl)
            set_top_row(RowCount());
        else
            set_left_col(horizontalScrollBar()->maximum());
        break;
    case Qt::Key_Right:
        // Moves right only while part of the columns still lies beyond the right edge.
        if (viewport()->width() < (col_count_ - left_col_) * col_width_) set_left_col(left_col_ + 1);
        break;
    case Qt::Key_Left:
        if (left_col_ > 0) set_left_col(left_col_ - 1);
        break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    event->accept();
}

void KV_browse::focusInEvent(QFocusEvent* event) {
    // Qt has already updated hasFocus when this event arrives, and update_colors relies on that;
    // the same holds when the focus is lost.
    update_colors();
    QAbstractScrollArea::focusInEvent(event);
}

void KV_browse::focusOutEvent(QFocusEvent* event) {
    update_colors();
    QAbstractScrollArea::focusOutEvent(event);
}
