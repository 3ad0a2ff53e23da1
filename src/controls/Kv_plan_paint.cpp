// Painting of the planning chart: everything goes into an off-screen picture that is
// copied to the window; while something is dragged the last picture stays and the
// drag is drawn over it.
#include "controls/Drawhtml.h"
#include "controls/Kv_plan.h"
#include "controls/detail/grid_text_cache.h"

#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace KV {

namespace {

constexpr TColor critical_fill = rgb_color(255, 94, 82);
constexpr TColor critical_line = rgb_color(255, 45, 30);
constexpr TColor white = rgb_color(255, 255, 255);

// Draws horizontal or vertical lines only. When the y values differ the line is taken as vertical
// at x1 and x2 is ignored, so a slanted line can't be drawn with it. The ends may come in either
// order.
void line(QPainter& p, int x1, int y1, int x2, int y2, TColor c) {
    if (y1 == y2)
        hline(p, std::min(x1, x2), y1, c, std::max(x1, x2));
    else
        vline(p, x1, std::min(y1, y2), c, std::max(y1, y2));
}

void fill(QPainter& p, int l, int t, int r, int b, TColor c) { fill_rect_coords(p, l, t, r, b, c); }

void raised_frame(QPainter& p, const QRect& r, const KV_Colors& colors) { draw_header_frame(p, r, colors, true); }

} // namespace

// With a null column or row only the two pointers are set, and Rect, Kind and BackColor keep their
// defaults. A column with an editor gets a white cell, one without gets the background colour,
// unless white_background forces white. PaintCell may still turn white back into the background
// colour for a read-only cell.
TCell TPlan::PrepareCell(TRow* row, TColumn* column, bool white_background) {
    TCell cell;
    cell.Column = column;
    cell.Row = row;
    if (column != nullptr && row != nullptr) {
        const int top = RowTop(*row);
        cell.Rect = ltrb(column->Left, top, column->Left + column->Width(), top + rows_.RowHeight);
        cell.Kind = column->Editor;
        cell.BackColor = white_background || column->Editor != etNone ? white : colors_.color(KV_Colors::Background);
    }
    return cell;
}

void TPlan::paintEvent(QPaintEvent* event) {
    // In the modes listed here the buffer is rebuilt at each paint, because their picture lives in
    // the buffer itself. In the other modes the old buffer is reused until full_repaint_ asks for
    // a new one, which keeps dragging cheap.
    if (mouse_mode_ == mmNone || mouse_mode_ == mmDayHint || mouse_mode_ == mmPan || full_repaint_) {
        PaintBuffer();
        full_repaint_ = false;
    }
    QPainter p(viewport());
    const QRect r = event->rect();
    p.drawPixmap(r, buffer_, r);
    if (mouse_mode_ != mmNone) PaintOverlay(p);
}

void TPlan::PaintBuffer() {
    if (building_) return;
    // The buffer only grows, each dimension on its own: 800 x 600 with a client area of 700 x 650
    // becomes 800 x 650. A smaller window uses the top left part, and paintEvent copies from the
    // same coordinates it draws to.
    if (buffer_.width() < client_width_ || buffer_.height() < client_height_)
        buffer_ = QPixmap(std::max(buffer_.width(), client_width_), std::max(buffer_.height(), client_height_));
    if (buffer_.isNull()) return;
    ++buffer_paints_;
    QPainter p(&buffer_);
    p.setFont(font());
    PaintHeader(p);
    ForEachVisibleRow([&](TRow& row) { PaintRowCells(p, row); });
    // Last equal to Count means that the rows end inside the window, and the space below them
    // needs clearing. With First 2, Last 5, rows of 20 and a header of 40 the fill starts at 3 *
    // 20 + 40 = 100.
    if (rows_.Count() == rows_.Last)
        fill(p, 0, (rows_.Last - rows_.First) * rows_.RowHeight + columns_.HeaderHeight, client_width_, client_height_,
             resolve_color(clWindow));
    if (columns_.TotalWidth < client_width_) {
        // The calendar draws its scale in the header and so gets the full height. The clip is then
        // narrowed to the area below the header, so that works, links and handles can't run over
        // the scale or the columns.
        p.setClipRect(ltrb(columns_.TotalWidth, 0, client_width_, client_height_));
        PaintCalendar(p);
        p.setClipRect(ltrb(columns_.TotalWidth, columns_.HeaderHeight, client_width_, client_height_));
        if (options_ & opDrawWorks)
            ForEachVisibleRow([&](TRow& row) {
                for (TWork& w : row.Works) PaintWork(p, w);
            });
        // The order decides what lies on top: the pin covers works, links cover both, and the
        // handles of the selected work come last so that no link hides them.
        PaintPin(p);
        if (options_ & opDrawLinks) PaintLinks(p);
        if (selected_work_ != nullptr) PaintWorkHandles(p, *selected_work_);
        p.setClipping(false);
    }
}

void TPlan::PaintHeader(QPainter& p) {
    bool first = true;
    // Emptied first, because only the first visible column sets it again. Without a visible column
    // no old rectangle is left behind.
    chooser_rect_ = QRect();
    for (int i = 0; i < columns_.Count(); ++i) {
        TColumn& c = columns_.Items(i);
        if (!c.Visible()) continue;
        PaintHeaderCell(p, c, first);
        first = false;
    }
}

void TPlan::PaintHeaderCell(QPainter& p, TColumn& column, bool first) {
    QRect r = ltrb(column.Left, 0, column.Left + column.Width(), columns_.HeaderHeight);
    if (first) {
        // The first 16 pixels of the first visible column go to the menu button and the caption
        // gets the rest. A column from 0 to 100 has its button at 0 to 16 and its caption frame
        // from 16 on.
        chooser_rect_ = ltrb(column.Left, 0, column.Left + 16, columns_.HeaderHeight);
        draw_menu_button(p, chooser_rect_, chooser_pressed_, colors_);
        raised_frame(p, chooser_rect_, colors_);
        r.setLeft(r.left() + 16);
    }
    raised_frame(p, r, colors_);
    // Pulled in by one pixel on each side so the gradient doesn't paint over the frame's outer
    // line, then once more to keep the text off the gradient's edge.
    r.adjust(1, 1, -1, -1);
    draw_vertical_gradient(p, r, header_top_, header_bottom_);
    r.adjust(1, 1, -1, -1);
    p.setFont(font());
    draw_text_box(p, 0, clBlack, DT_CENTER | DT_VCENTER | DT_WORDBREAK, UTF_Text(column.Caption()), r);
}

void TPlan::PaintRowCells(QPainter& p, TRow& row) {
    for (int i = 0; i < columns_.Count(); ++i) {
        TColumn& c = columns_.Items(i);
        if (!c.Visible()) continue;
        TCell cell = PrepareCell(&row, &c, false);
        if (&row == current_row_) {
            cell.Flags |= TCell::cfCurrentRow;
            // The focus is shown on a cell only while no work is selected, so the table and the
            // chart don't both appear to have it.
            if (&c == current_column_ && selected_work_ == nullptr) cell.Flags |= TCell::cfFocused;
        }
        PaintCell(p, cell);
    }
}

void TPlan::PaintCell(QPainter& p, TCell& cell) {
    // PrepareCell sets no text, check state or font style. The handler runs before the rectangle
    // and the flags are read, so a change it makes to the cell counts for all the steps below.
    if (OnCellSetData) OnCellSetData(*this, cell);
    QRect r = cell.Rect;
    const bool header = cell.Flags & TCell::cfHeader, focused = cell.Flags & TCell::cfFocused;
    // Only white is replaced for a read-only cell. A colour other than white, such as one chosen
    // for marking, stays visible.
    if ((cell.Flags & TCell::cfReadOnly) && resolve_color(cell.BackColor) == white)
        cell.BackColor = colors_.color(KV_Colors::Background);
    if (cell.Flags & TCell::cfFrame) {
        if (header)
            raised_frame(p, r, colors_);
        else
            draw_header_frame(p, r, colors_, false);
        // The frame takes the right and bottom pixel lines, and for a header the left and top ones
        // too. The background below must stay inside them.
        r.setRight(r.right() - 1);
        r.setBottom(r.bottom() - 1);
        if (header) r.adjust(1, 1, 0, 0);
    }
    // The first match wins: header, then focus, then current row, then the plain colour. The
    // current row blends its gradient with BackColor, so a cell's own colour still shows through,
    // while the focus gradient ignores it.
    if (cell.Flags & TCell::cfBackground) {
        if (header) {
            draw_vertical_gradient(p, r, header_top_, header_bottom_);
        } else if (focused) {
            draw_gradient3(p, r, colors_.color(KV_Colors::FocusGradientHi), colors_.color(KV_Colors::FocusGradientLo),
                           colors_.color(KV_Colors::FocusGradientMid));
        } else if (cell.Flags & TCell::cfCurrentRow) {
            draw_gradient3(p, r, blend_colors(cell.BackColor, colors_.color(KV_Colors::SelGradientHi), 0),
                           blend_colors(cell.BackColor, colors_.color(KV_Colors::SelGradientLo), 0),
                           blend_colors(cell.BackColor, colors_.color(KV_Colors::SelGradientMid), 0));
        } else {
            fill_rect_color(p, r, cell.BackColor);
        }
    }
    // Drawn after the standard background and before the tree and text, which therefore stay on
    // top of it.
    if ((cell.Flags & TCell::cfOwnerBackground) && OnDrawBackground) OnDrawBackground(*this, p, r, cell);
    // Without cfText the tree lines and the check image are left out as well, not just the text.
    if (!(cell.Flags & TCell::cfText)) return;
    if (cell.Column != nullptr && cell.Column->DrawTree() && cell.Row != nullptr && root_ != nullptr) {
        // The tree lines depend on the node of the following row. The last row has none, hence the
        // bounds test and the null pointer.
        const TRow* next = cell.Row->Index + 1 < rows_.Count() ? &rows_[cell.Row->Index + 1] : nullptr;
        draw_tree_lines(p, cell.Row->Node, next != nullptr ? next->Node : nullptr, false, rows_.RowInset, true, root_,
                        r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
        // Moves the left edge past the tree, so the text and the check image below are laid out in
        // the remaining width.
        r.setLeft(r.left() + tree_indent(cell.Row->Node, root_->depth(), true));
    }
    r.setTop(r.top() + rows_.RowInset);
    // The painter is shared by all cells of a paint, so its font is put back after the text.
    // Otherwise bold or italic would carry over to the next cell.
    QFont f = p.font();
    QFont styled = f;
    styled.setBold(cell.Bold);
    styled.setItalic(cell.Italic);
    p.setFont(styled);
    // Cell texts repeat from page to page: their prepared layouts are kept as the grids keep theirs.
    detail::cached_draw_text_box(p, styled, 6, focused ? clBlack : cell.TextColor, cell.Format, UTF_Text(cell.Text),
                                 r);
    p.setFont(f);
    if (images_ != nullptr && cell.Column != nullptr && cell.Column->Editor == etBool) {
        // The image is centred in what indent and inset have left of the cell: with 40 pixels left
        // and an image 16 wide it starts 12 pixels in. The last argument is false for a read-only
        // cell.
        const int index = cell.Checked ? CheckedImage() : UnCheckedImage();
        images_->draw(p, r.left() + (r.width() - images_->width()) / 2, r.top() + (r.height() - images_->height()) / 2,
                      index, !(cell.Flags & TCell::cfReadOnly));
    }
}

// When the rows end inside the window this is the last pixel line of the last row: three rows of
// 20 under a header of 40 give 99. PaintBuffer clears from 100 on, so the closing line drawn at 99
// survives.
int TPlan::calendar_bottom() const {
    if (rows_.Count() == rows_.Last) return (rows_.Last - rows_.First) * rows_.RowHeight + columns_.HeaderHeight - 1;
    return client_height_;
}

// Uses the font currently set on the painter, so a caller that wants another style sets it first,
// as PaintDayBubble does with bold.
void TPlan::label(QPainter& p, const QRect& r, const QString& text) {
    detail::cached_draw_text_box(p, p.font(), 0, clBlack, DT_CENTER | DT_VCENTER | DT_SINGLELINE, UTF_Text(text), r);
}

void TPlan::PaintCalendar(QPainter& p) {
    const int tw = columns_.TotalWidth, cw = client_width_;
    const int bottom = calendar_bottom();
    if (rows_.Count() == rows_.Last) line(p, tw, bottom, cw, bottom, dark_line_color_);
    fill(p, tw, 0, tw + days_.Gap, bottom, white);
    line(p, tw + days_.Gap - 1, 0, tw + days_.Gap - 1, bottom, line_color_);
    const int x0 = tw + days_.Gap;
    // The scale functions fill the whole chart background, so the current row's lines, the bubble
    // and the markers have to be drawn after them.
    switch (days_.Zoom) {
    case 2: PaintWeeksScale(p, x0, bottom); break;
    case 3: PaintQuartersScale(p, x0, bottom); break;
    default: PaintDaysScale(p, x0, bottom); break;
    }
    if (current_row_ != nullptr && current_row_->Index >= rows_.First && current_row_->Index <= rows_.Last) {
        const int top = RowTop(*current_row_);
        const TColor c = lighten_color(dark_line_color_, -30);
        // The two lines lie on the last pixel line of the row above and of the current row itself.
        // With a top of 60 and rows of 20 they are at 59 and 79.
        line(p, tw, top - 1, cw, top - 1, c);
        line(p, tw, top + rows_.RowHeight - 1, cw, top + rows_.RowHeight - 1, c);
    }
    // The bubble is part of the buffer, not of the overlay. That is why paintEvent rebuilds the
    // buffer in mmDayHint.
    if (days_.Zoom == 1 && mouse_mode_ == mmDayHint) PaintDayBubble(p);
    for (const TDateLabel& marker : DateMarkers)
        PaintDateMarker(p, static_cast<int>(std::trunc(marker.Date - StartDate)), marker.Color, bottom);
    if (ShowPeriod) PaintPeriodMarker(p, PeriodFirst, PeriodLast, PeriodColor);
}

void TPlan::PaintDaysScale(QPainter& p, int x0, int bottom) {
    const int uw = days_.UnitWidth, h = columns_.HeaderHeight, h2 = h / 2;
    int x = x0;
    for (int d = days_.First; d <= days_.Last; ++d, x += uw) {
        // The day's colour stops one pixel short, and that pixel takes the grid line. The fill
        // also runs through the header, which the lines, day labels and week boxes then cover in
        // this order.
        fill(p, x, 0, x + uw - 1, bottom,
             IsWorkingDay(d) ? white : lighten_color(colors_.color(KV_Colors::Background), 5));
        line(p, x + uw - 1, 0, x + uw - 1, bottom, WeekdayIndex(d) == 6 ? dark_line_color_ : line_color_);
    }
    line(p, columns_.TotalWidth, h2 - 1, client_width_, h2 - 1, line_color_);
    line(p, columns_.TotalWidth, h - 1, client_width_, h - 1, line_color_);
    // Narrower days have no room for a label, so their lower header half stays empty.
    if (uw > 9) {
        x = x0;
        for (int d = days_.First; d <= days_.Last; ++d, x += uw) label(p, ltrb(x, h2, x + uw, h), DayLabel(d));
    }
    // The first visible day may lie in mid-week. With First 10 at weekday index 3 and days 20
    // wide, the week box starts at day 7, 60 pixels left of x0. Its label is centred on the full
    // week, and the clip from PaintBuffer cuts off what reaches into the columns.
    const int k = WeekdayIndex(days_.First);
    x = x0 - k * uw;
    for (int w = days_.First - k; w <= days_.Last; w += 7, x += 7 * uw) {
        fill(p, x, 0, x + 7 * uw, h2 - 1, white);
        line(p, x + 7 * uw - 1, 0, x + 7 * uw - 1, h2 - 1, dark_line_color_);
        label(p, ltrb(x, 0, x + 7 * uw, h2 - 1), WeekLabel(w));
    }
}

void TPlan::PaintWeeksScale(QPainter& p, int x0, int bottom) {
    const int h = columns_.HeaderHeight, h2 = h / 2;
    fill(p, x0, 0, client_width_, bottom, white);
    line(p, columns_.TotalWidth, h2 - 1, client_width_, h2 - 1, line_color_);
    line(p, columns_.TotalWidth, h - 1, client_width_, h - 1, line_color_);
    int ws = days_.First, ms = days_.First;
    // A label is drawn only when its week or month ends, so the loop runs past Last to catch
    // periods that cross the right edge. The first week and month are counted from First, which
    // centres their labels in the visible part.
    for (int d = days_.First; d <= days_.Last + 28; ++d) {
        if (IsWeekEnd(d)) {
            line(p, DayToX(d + 1), h2, DayToX(d + 1), bottom, line_color_);
            label(p, ltrb(DayToX(ws), h2, DayToX(d + 1), h), WeekLabel(d));
            ws = d + 1;
        }
        // Tested after the week, so when both end on the same day the darker month line covers the
        // week line.
        if (IsMonthEnd(d)) {
            line(p, DayToX(d + 1), 0, DayToX(d + 1), bottom, dark_line_color_);
            label(p, ltrb(DayToX(ms), 0, DayToX(d + 1), h2 - 1), MonthLabel(d));
            ms = d + 1;
        }
    }
}

void TPlan::PaintQuartersScale(QPainter& p, int x0, int bottom) {
    const int h = columns_.HeaderHeight, h2 = h / 2;
    fill(p, x0, 0, client_width_, bottom, white);
    line(p, columns_.TotalWidth, h2 - 1, client_width_, h2 - 1, line_color_);
    line(p, columns_.TotalWidth, h - 1, client_width_, h - 1, line_color_);
    int qs = days_.First;
    // As in the weeks scale, the extra days let a quarter that crosses the right edge reach its
    // end and get its label.
    for (int d = days_.First; d <= days_.Last + 84; ++d) {
        if (IsQuarterEnd(d)) {
            line(p, DayToX(d + 1), 0, DayToX(d + 1), bottom, dark_line_color_);
            label(p, ltrb(DayToX(qs), 0, DayToX(d + 1), h2 - 1), QuarterLabel(d));
            qs = d + 1;
        } else if (IsMonthEnd(d)) {
            line(p, DayToX(d + 1), h2, DayToX(d + 1), bottom, line_color_);
        }
    }
}

void TPlan::PaintDateMarker(QPainter& p, int day, TColor colour, int bottom) {
    if (day < days_.First || day > days_.Last) return;
    const int x = DayToX(day), h2 = columns_.HeaderHeight / 2;
    // The bar is laid around the left edge of the day and starts inside the knob, which is drawn
    // afterwards and hides the joint. With a header of 40 and x at 300 the knob spans 295 to 305
    // across and 16 to 26 down.
    fill(p, x - 1, h2 + 3, x + 1, bottom, colour);
    p.setPen(to_qcolor(lighten_color(colour, -30)));
    p.setBrush(to_qcolor(colour));
    p.drawEllipse(ltrb(x - 5, h2 - 4, x + 5, h2 + 6));
}

void TPlan::PaintPeriodMarker(QPainter& p, int first, int last, TColor colour) {
    // Skipped only if the whole period is out of view. The bar ends where the day `last` begins,
    // so a period from 3 to 7 covers days 3 to 6.
    if (last < days_.First || first > days_.Last) return;
    const int x1 = DayToX(first), x2 = DayToX(last), h2 = columns_.HeaderHeight / 2;
    fill(p, x1 - 1, h2 - 1, x2 - 2, h2 + 1, colour);
    p.setPen(to_qcolor(lighten_color(colour, -30)));
    p.setBrush(to_qcolor(colour));
    p.drawEllipse(ltrb(x1 - 5, h2 - 5, x1 + 5, h2 + 5));
    p.drawEllipse(ltrb(x2 - 6, h2 - 5, x2 + 4, h2 + 5));
}

void TPlan::PaintDayBubble(QPainter& p) {
    const int d = hint_day_, k = WeekdayIndex(d), h2 = columns_.HeaderHeight / 2;
    const QPoint a(DayToX(d) + days_.UnitWidth / 2, h2 + 7);
    const QRect box = ltrb(DayToX(d - k), 0, DayToX(d - k + 7) - 1, h2 - 1);
    const int bl = box.left(), bt = box.top(), br = box.left() + box.width(), bb = box.top() + box.height();
    // The pointer is as wide to each side as it is high, 8 pixels here, and is cut to the week
    // box. For a week's first day at x 100, 10 wide, a.x() is 105 and the base runs from 100 to
    // 113 instead of 97 to 113; the tip moves to its middle, 106.
    const int f = a.y() - bb;
    const int p1 = std::max(a.x() - f, bl), p2 = std::min(br - 1, a.x() + f);
    const QPoint shape[] = {{bl - 1, bt - 1}, {br, bt - 1}, {br, bb}, {p2, bb}, {(p1 + p2) / 2, bb + f}, {p1, bb}, {bl - 1, bb}};
    p.setPen(to_qcolor(dark_line_color_));
    p.setBrush(Qt::white);
    p.drawPolygon(shape, 7);
    QFont bold = p.font();
    bold.setBold(true);
    const QFont plain = p.font();
    p.setFont(bold);
    label(p, box, hint_text_);
    p.setFont(plain);
}

// The offset is in days and lets PaintOverlay ask for the place a dragged work would take without
// changing the work. End is the first day after the work, while a milestone is given the width of
// one day. With y 100, rows of 24 and an inset of 4 the bar runs from 105 to 119.
QRect TWork::Rect(int offset) const {
    const TPlan* plan = Row->Rows->Plan;
    const int y = plan->RowToY(Row->Index), inset = Row->Rows->RowInset, rh = Row->Rows->RowHeight;
    const int left = plan->DayToX(Start + offset) - 1;
    const int right = milestone() ? plan->DayToX(Start + offset + 1) : plan->DayToX(End + offset);
    return ltrb(left, y + inset / 2 + 3, right, y + rh - inset / 2 - 3);
}

// Uses the same day test as PaintWork, so a work that would not be drawn causes no repaint. A
// visible one invalidates the chart as a whole.
void TWork::Invalidate() const {
    TPlan* plan = Row->Rows->Plan;
    const TRows& rows = plan->Rows();
    if (Row->Index < rows.First || Row->Index > rows.Last) return;
    if (End < plan->Days().First || Start > plan->Days().Last) return;
    plan->InvalidateChart();
}

// Selection goes before Critical, and Critical before the work's own colour. Non-working days take
// the same colour blended with white, so they show as paler stretches in the bar.
TColor TPlan::WorkColorOnDay(const TWork& work, int day) {
    const bool working = IsWorkingDay(day);
    if (&work == selected_work_) {
        const TColor c = colors_.color(KV_Colors::SelGradientMid);
        return working ? resolve_color(c) : blend_colors(c, white, 0);
    }
    const TColor c = work.Critical ? critical_fill : work.Color;
    return working ? resolve_color(c) : blend_colors(c, white, 0);
}

void TPlan::PaintWork(QPainter& p, TWork& work) {
    if (work.End < days_.First || work.Start > days_.Last) return;
    const QRect rect = work.Rect(0);
    int l = rect.left(), t = rect.top(), r = rect.left() + rect.width(), b = rect.top() + rect.height();
    const bool selected = &work == selected_work_;
    // This kind is a bar with a downward point at each end. It returns early and shows neither
    // selection, Critical nor the date limits. From 100 to 160 the points are at 104 and 156, with
    // the flat lower edge between 108 and 152.
    if (work.Kind == 1) {
        if (work.milestone()) return;
        r -= 1;
        t += 3;
        b -= 6;
        const QPoint shape[] = {{l, t}, {r, t}, {r, b}, {r - 4, b + 4}, {r - 8, b}, {l + 8, b}, {l + 4, b + 4}, {l, b}};
        const bool none = work.Color == clNone;
        const QColor hatch = none ? QColor(210, 210, 210) : to_qcolor(lighten_color(work.Color, -40));
        // A hatch brush leaves the gaps between its strokes unpainted, so a coloured bar is filled
        // first and hatched in a second pass. With clNone the calendar shows through a grey hatch.
        if (!none) {
            p.setPen(Qt::NoPen);
            p.setBrush(to_qcolor(lighten_color(work.Color, 20)));
            p.drawPolygon(shape, 8);
        }
        p.setPen(QPen(hatch, 1));
        p.setBrush(QBrush(hatch, Qt::FDiagPattern));
        p.drawPolygon(shape, 8);
        p.setBrush(Qt::NoBrush);
        return;
    }
    if (work.milestone()) {
        TColor brush = rgb_color(128, 128, 128), pen = brush;
        if (selected) {
            brush = colors_.color(KV_Colors::SelGradientMid);
            pen = colors_.color(KV_Colors::FocusGradientMid);
        } else if (work.Critical) {
            brush = critical_fill;
            pen = critical_line;
        }
        p.setPen(to_qcolor(pen));
        p.setBrush(to_qcolor(brush));
        // The diamond is placed on the left edge of the rectangle, where the day begins, not in
        // the middle of the day.
        draw_diamond(p, l, (t + b) / 2, rows_.RowHeight / 3);
        return;
    }
    const TColor c = selected ? resolve_color(colors_.color(KV_Colors::SelGradientMid)) : work.Critical ? critical_fill : work.Color;
    if (days_.Zoom == 1) {
        // Limits the loop to the visible days and one before them. With days 100 to 130 in view, a
        // work from 20 to 400 is painted in 32 steps instead of 380.
        const int first = std::max(work.Start, days_.First - 1), end = std::min(work.End, days_.Last + 1);
        int x = DayToX(first);
        for (int i = first; i < end; ++i, x += days_.UnitWidth) fill(p, x, t, x + days_.UnitWidth, b, WorkColorOnDay(work, i));
    } else {
        // At the other zooms the bar has one colour, and non-working days are not set apart.
        fill(p, l, t, r, b, c);
    }
    // Drawn after the fills, which would otherwise cover parts of the outline.
    frame_rect_device(p, rect, lighten_color(c, -50));
    if (images_ != nullptr) {
        const int iy = (t + b - images_->height()) / 2;
        // Zero means that no limit is set. The image is centred on the day before EarliestStart,
        // and for LatestEnd on that day itself, which is the first one after the allowed span.
        // Both images thus stand just outside the span.
        if (work.EarliestStart != 0) {
            const int x = (DayToX(work.EarliestStart - 1) + DayToX(work.EarliestStart)) / 2;
            images_->draw(p, x - images_->width() / 2, iy, DeadlineImage());
        }
        if (work.LatestEnd != 0) {
            const int x = (DayToX(work.LatestEnd) + DayToX(work.LatestEnd + 1)) / 2;
            images_->draw(p, x - images_->width() / 2, iy, DeadlineImage());
        }
    }
    if (work.EarliestStart != 0 && work.Start < work.EarliestStart) {
        // Hatches the days before the limit: Start 5, End 12 and EarliestStart 8 mark days 5 to 7.
        // A limit beyond End marks the whole bar, because std::min stops at End.
        const QRect hatch = ltrb(DayToX(work.Start) - 1, t, DayToX(std::min(work.End, work.EarliestStart)), b);
        p.setPen(QPen(Qt::red, 0));
        p.setBrush(QBrush(Qt::red, Qt::FDiagPattern));
        // An outline drawn by drawRect reaches one pixel past the rectangle's width and height, so
        // both are cut by one.
        p.drawRect(hatch.adjusted(0, 0, -1, -1));
    }
    if (work.LatestEnd != 0 && work.LatestEnd < work.End) {
        // The mirror case: with LatestEnd 10 and End 12, days 10 and 11 are hatched, and a limit
        // before Start marks the whole bar. The strokes slant the other way, so overlapping
        // hatches remain distinguishable.
        const QRect hatch = ltrb(DayToX(std::max(work.LatestEnd, work.Start)) - 1, t, DayToX(work.End), b);
        p.setPen(QPen(Qt::red, 0));
        p.setBrush(QBrush(Qt::red, Qt::BDiagPattern));
        p.drawRect(hatch.adjusted(0, 0, -1, -1));
    }
    p.setBrush(Qt::NoBrush);
}

// A milestone gets a single handle on its diamond, since it has no separate end to take hold of.
// Other works get one at each edge, at half height.
void TPlan::PaintWorkHandles(QPainter& p, const TWork& work) {
    const QRect r = work.Rect(0);
    const int m = r.top() + r.height() / 2, right = r.left() + r.width();
    if (work.milestone()) {
        fill(p, r.left() - 2, m - 2, r.left() + 3, m + 3, clBlack);
        return;
    }
    fill(p, r.left() - 3, m - 2, r.left() + 2, m + 3, clBlack);
    fill(p, right - 2, m - 2, right + 3, m + 3, clBlack);
}

void TPlan::PaintPin(QPainter& p) {
    // A popup_day_ of -1 means there is no day to mark. The image stands with its lower edge on
    // the middle of the current row.
    if (!pin_shown_ || popup_day_ == -1 || current_row_ == nullptr || images_ == nullptr) return;
    images_->draw(p, DayToX(popup_day_), RowTop(*current_row_) + rows_.RowHeight / 2 - images_->height(), PinImage());
}

// ---- links

void TPlan::PaintLinks(QPainter& p) {
    // Each selected link adds its button again while it is drawn. Without this the list would
    // collect entries from earlier paints.
    link_buttons_.Clear();
    // Two passes over the same list: first the links that are not selected, then the selected
    // ones, so these lie on top where lines cross.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < links_.Count(); ++i) {
            TLink& link = links_.Item(i);
            if (link.Selected == (pass == 1)) PaintLink(p, link);
        }
}

void TPlan::PaintLink(QPainter& p, TLink& link) {
    const TLinkEnd &a = link.First, &b = link.Second;
    if (a.Row == -1 || b.Row == -1) return;
    // A link is dropped only if both ends are off the same side. With one end above and the other
    // below the view its line still crosses the window.
    if ((a.Row < rows_.First && b.Row < rows_.First) || (a.Row > rows_.Last && b.Row > rows_.Last)) return;
    if ((a.Day < days_.First && b.Day < days_.First) || (a.Day > days_.Last && b.Day > days_.Last)) return;
    const int rh = rows_.RowHeight;
    const QPoint p0(DayToX(a.Day) - 1, RowToY(a.Row) + rh / 2);
    // p1 is where the lag ends, in the row of the second end. xb is where that end really lies,
    // and DrawLinkRoute bridges any difference with a dotted line.
    const QPoint p1(DayToX(a.Day + link.Lag) - 1, RowToY(b.Row) + rh / 2);
    const int xb = DayToX(b.Day);
    const bool up = b.Row < a.Row;
    // Brings the horizontal part of route 2 to a row boundary. For a row from 100 to 124, with its
    // middle at 112, it lies at 99 when going up and at 123 when going down.
    const int jog = up ? rh / 2 + 1 : -(rh / 2) + 1;
    DrawLinkRoute(p, link.Route(), link, jog, xb, p1, p0);
}

void TPlan::DrawLinkRoute(QPainter& p, int route, TLink& link, int jog, int xb, QPoint p1, QPoint p0) {
    const TLinkEnd &a = link.First, &b = link.Second;
    const QColor c = to_qcolor(link.color());
    const int width = link.Selected || link.Error ? 2 : 1;
    const bool up = b.Row < a.Row, neg = link.Lag < 0;
    // Offsets for the bevelled corners, signed by the direction of travel. On route 1 from (100,
    // 50) down to (160, 98) the line turns from (158, 50) to (160, 52) and then goes straight
    // down.
    const int cy = up ? 2 : -2, cx = neg ? -2 : 2;
    const bool band = link.SameRow && a.Row == b.Row;
    const int rh = rows_.RowHeight;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    if (!band) {
        const int t = a.Type == ltStop ? 1 : 0;
        p.fillRect(ltrb(p0.x() - 2 + t, p0.y() - 2, p0.x() + 2 + t, p0.y() + 2), c);
    }
    QPen pen(c, width);
    // Flat caps end a line exactly at its point, so a line two pixels wide doesn't stick out at
    // corners or under the arrow head.
    pen.setCapStyle(Qt::FlatCap);
    auto arrow = [&](QPoint tip, QPoint from) {
        // The head is outlined one pixel wide even for a thick link. The route's pen is set again
        // afterwards for whatever is drawn next.
        p.setPen(QPen(c, 1));
        p.setBrush(c);
        draw_arrow_head(p, from.x(), from.y(), 20, tip.x(), tip.y());
        p.setPen(pen);
    };
    auto polyline = [&](std::initializer_list<QPoint> points) {
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        QPoint last = p0;
        for (QPoint q : points) {
            p.drawLine(last, q);
            last = q;
        }
    };
    auto non_working = [&](QPoint at) {
        if (link.ShowNonWorking && days_.Zoom == 1) DrawNonWorkingDays(p, at, link);
    };
    if (route == 1) {
        polyline({{p1.x() - cx, p0.y()}});
        non_working(QPoint(p1.x() - cx, p0.y()));
        polyline({{p1.x() - cx, p0.y()}, {p1.x(), p0.y() - cy}, p1});
        arrow(p1, QPoint(p1.x(), p0.y()));
    } else if (route == 2) {
        polyline({{p0.x(), p0.y() - jog + cy}, {p0.x() + cx, p0.y() - jog}, {p1.x() - cx, p0.y() - jog}});
        non_working(QPoint(p1.x() - cx, p0.y() - jog));
        // These pieces continue from the broken stretch with drawLine, since polyline begins at p0
        // each time.
        p.drawLine(QPoint(p1.x() - cx, p0.y() - jog), QPoint(p1.x(), p0.y() - jog - cy));
        p.drawLine(QPoint(p1.x(), p0.y() - jog - cy), p1);
        arrow(p1, QPoint(p1.x(), p0.y()));
    } else if (band) {
        const int yb = p0.y() - (rh - rows_.RowInset) / 2 + 4;
        arrow(QPoint(p1.x(), yb), QPoint(p0.x(), yb));
    } else {
        polyline({{p0.x(), p1.y() + cy}, {p0.x() + cx, p1.y()}, {p1.x() + cx, p1.y()}});
        non_working(QPoint(p1.x() + cx, p1.y()));
        // When both points have the same x there is no horizontal part, and the arrow takes its
        // direction from p0 instead of the corner.
        arrow(p1, p0.x() == p1.x() ? p0 : QPoint(p0.x(), p1.y()));
    }
    if (p1.x() != xb) {
        p.setPen(QPen(c, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawLine(p1, QPoint(xb, p1.y()));
    }
    if (band) {
        const TColor dots = link.Selected ? lighten_color(rgb_color(254, 174, 66), -10) : rgb_color(128, 128, 128);
        p.setPen(QPen(to_qcolor(dots), 1, Qt::DotLine));
        const int y1 = p0.y() - (rh - rows_.RowInset) / 2 + 3, y2 = p0.y() + (rh - rows_.RowInset) / 2 - 4;
        p.drawLine(p0.x(), y1, p1.x(), y1);
        p.drawLine(p0.x(), y2, p1.x(), y2);
    }
    p.restore();
    if (link.Selected) {
        // Drawn after restore, so the pens and brushes of the route don't affect it. The rectangle
        // is stored together with the link, even without an image list, so that the list matches
        // the links on show.
        const QRect rect = link.IconRect(current_row_ != nullptr && current_row_->Index == b.Row);
        if (images_ != nullptr) images_->draw(p, rect.left(), rect.top(), LinkImage());
        link_buttons_.Add(&link, rect);
    }
}

void TPlan::DrawNonWorkingDays(QPainter& p, QPoint at, const TLink& link) {
    const TLinkEnd& a = link.First;
    // Orders the ends so that a negative lag works too: day 10 with a lag of -3 covers days 7, 8
    // and 9.
    const int from = std::min(a.Day, a.Day + link.Lag), to = std::max(a.Day, a.Day + link.Lag);
    const QColor between = to_qcolor(lighten_color(colors_.color(KV_Colors::GradientHi), 5));
    const QColor c = to_qcolor(link.color());
    const int y = at.y();
    p.save();
    for (int i = from; i < to; ++i) {
        if (IsWorkingDay(i)) continue;
        // Two non-working days in a row are drawn as one stretch and the second is skipped. With
        // days 12 and 13 off, the line runs from the start of 12 to the end of 13 without a solid
        // joint between them.
        const bool pair = !IsWorkingDay(i + 1);
        // The gaps between the dots take the colour of the calendar, so the line looks broken there.
        p.setPen(QPen(between, 1));
        p.drawLine(DayToX(i) + 1, y, DayToX(pair ? i + 2 : i + 1) - 1, y);
        p.setPen(QPen(c, 1, Qt::DotLine));
        // A selected link is two pixels thick, so the dots are repeated on the line above.
        if (link.Selected) p.drawLine(DayToX(i) + 1, y - 1, DayToX(pair ? i + 2 : i + 1) - 1, y - 1);
        p.drawLine(DayToX(i) + 1, y, DayToX(pair ? i + 2 : i + 1) - 1, y);
        if (pair) ++i;
    }
    p.restore();
}

// The window's frame: dark along the top and left, light along the bottom and right.
bool TPlan::event(QEvent* event) {
    // Paint events of the viewport arrive in paintEvent; this one is for the outer widget, hence a
    // painter on `this`. The base class is not called for it, so its own frame is not drawn. The
    // light lines come last and take the corners they share with the dark ones.
    if (event->type() != QEvent::Paint) return QAbstractScrollArea::event(event);
    QPainter p(this);
    const int w = width(), h = height();
    hline(p, 0, 0, colors_.color(KV_Colors::BorderLo), w);
    vline(p, 0, 0, colors_.color(KV_Colors::BorderLo), h);
    hline(p, 0, h - 1, colors_.color(KV_Colors::BorderHi), w);
    vline(p, w - 1, 0, colors_.color(KV_Colors::BorderHi), h);
    return true;
}

// ---- drag overlays

QPoint TPlan::selected_end_point() const {
    if (selected_work_ == nullptr) return {};
    // The day before the shift by one pixel is End for ltStop and Start otherwise, which gives the
    // same x as the starting point in PaintLink. Without a selected work the result is the point
    // (0, 0).
    const int day = link_from_type_ == ltStop ? selected_work_->End : selected_work_->Start;
    return QPoint(DayToX(day) - 1, RowTop(*selected_work_->Row) + rows_.RowHeight / 2);
}

QPoint TPlan::link_target_point() const {
    return QPoint(DayToX(link_target_day_), RowToY(link_target_row_) + rows_.RowHeight / 2);
}

void TPlan::PaintOverlay(QPainter& p) {
    p.save();
    p.setClipRect(ltrb(columns_.TotalWidth, columns_.HeaderHeight, client_width_, client_height_));
    switch (mouse_mode_) {
    case mmLink: {
        const QPoint s(DayToX(link_source_day_), RowToY(link_source_row_) + rows_.RowHeight / 2);
        const QPoint t = link_target_point();
        // With source and target at the same point there is no direction for an arrow, so nothing
        // is drawn.
        if (s != t) {
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(Qt::black);
            const QPoint corner(s.x(), t.y());
            p.drawLine(s, corner);
            p.drawLine(corner, t);
            // With equal x the corner coincides with the target, and the arrow must take its
            // direction from the source.
            const QPoint from = s.x() == t.x() ? s : corner;
            draw_arrow_head(p, from.x(), from.y(), 20, t.x(), t.y());
            if (link_snapped_) p.fillRect(ltrb(t.x() - 4, t.y() - 3, t.x() + 3, t.y() + 4), Qt::black);
        }
        break;
    }
    case mmMove:
        if (move_offset_ != 0 && selected_work_ != nullptr) {
            const QRect r = selected_work_->Rect(move_offset_);
            QRect text;
            p.setPen(QPen(Qt::black, 1));
            if (selected_work_->milestone()) {
                p.setBrush(Qt::black);
                draw_diamond(p, r.left(), r.top() + r.height() / 2, rows_.RowHeight / 3);
                text = r.translated(rows_.RowHeight / 2, 0);
            } else {
                frame_rect_device(p, r, clBlack);
                // The number starts at the grab position inside the bar and may run to the
                // window's right edge, so a short work doesn't cut it off.
                text = ltrb(r.left() + move_grab_clamped_, r.top(), client_width_, r.top() + r.height());
            }
            p.setPen(Qt::black);
            p.setBackgroundMode(Qt::TransparentMode);
            p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QString::number(move_offset_));
        }
        break;
    case mmResize:
    case mmColumnMove: {
        // These lines run through the header and may stand over the columns, both outside the clip
        // set above. The restore at the end brings the old clip back.
        p.setClipping(false);
        const int x = mouse_mode_ == mmResize ? resize_x_ : insert_x_;
        p.setPen(QPen(Qt::black, mouse_mode_ == mmResize ? 1 : 3, mouse_mode_ == mmResize ? Qt::DotLine : Qt::SolidLine));
        p.drawLine(x, 0, x, columns_.HeaderHeight + (rows_.Last - rows_.First) * rows_.RowHeight);
        break;
    }
    default: break;
    }
    p.restore();
}

} // namespace KV
