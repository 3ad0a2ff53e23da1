// Painting of the whole grid, mouse, keys, wheel and the grid's private messages.
#include "controls/Kv_standard_grid.h"

#include "platform/forms/window_messages.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>

#include <algorithm>

// ---- painting

void KV_standard_grid::paintEvent(QPaintEvent* e) {
    if (!repaintAllowed) return;
    if (!viewValid) UpdateView();
    if (paintOff) return;
    QPainter p(viewport());
    customPaint(p, e->rect());
}

void KV_standard_grid::paintBlock(QPainter& p, int first_col, int first_row, int x0, int y0,
                                  const QRect& clip, bool fixed) {
    // first_col and first_row are where the scrolled part starts; fixed columns
    // and rows come first in every block.
    const int bottom_limit = fixed ? get_some_rows_height(0, fixedRows_) : clip.bottom() + 1;
    int y = y0;
    for (int r = first_row; r < RowCount() && y < bottom_limit && y <= clip.bottom(); ++r) {
        const int h = RowHeights(r);
        if (h < 0) continue;
        int x = x0;
        for (int c = 0; c < ColCount() && x <= clip.right(); ++c) {
            if (c >= fixedCols_ && c < first_col) c = first_col;
            if (c >= ColCount()) break;
            const int w = ColWidths(c);
            if (w < 0) continue;
            const QRect cell(x, y, w, h);
            if (cell.intersects(clip)) {
                int state = getGridDrawState(c, r);
                if ((options_ & goRowSelect) && r == row_ && c >= fixedCols_ && !(state & gdsFixed))
                    state |= gdsSelected | (hasFocus() ? gdsFocused : 0);
                drawCell(p, c, r, state, cell);
                // A cell that spans its neighbours (a row's caption, merged header cells): the
                // columns it covers are drawn already.
                if (cellData.rect.width() > w && cellData.rect.left() <= x) {
                    const int span_end = cellData.rect.left() + cellData.rect.width();
                    int next = x + w + GridLineWidth();
                    while (c + 1 < ColCount() && next < span_end) {
                        ++c;
                        if (ColWidths(c) >= 0) next += ColWidths(c) + GridLineWidth();
                    }
                    x = next;
                    continue;
                }
            }
            x += w + GridLineWidth();
        }
        y += h + GridLineWidth();
    }
}

void KV_standard_grid::customPaint(QPainter& p, const QRect& update_rect) {
    const QRect client = viewport()->rect();
    const int header_h = get_some_rows_height(0, fixedRows_);
    // Header rows, then the scrolled rows below them.
    paintBlock(p, leftCol_, 0, 0, 0, update_rect.intersected(QRect(0, 0, client.width(), header_h)), true);
    paintBlock(p, leftCol_, topRow_, 0, header_h,
               update_rect.intersected(QRect(0, header_h, client.width(), client.height() - header_h)),
               false);
    const int right = get_some_cols_width(0, fixedCols_) + get_some_cols_width(leftCol_, ColCount());
    int bottom = header_h;
    for (int r = topRow_; r < RowCount() && bottom <= client.height(); ++r)
        bottom += RowHeights(r) + GridLineWidth();
    const TColor background = colors_.color(KV_Colors::Background);
    if (right < client.width())
        fill_rect_coords(p, right, 0, client.width(), std::min(bottom, client.height()), background);
    if (bottom < client.height()) fill_rect_coords(p, 0, bottom, client.width(), client.height(), background);
}

void KV_standard_grid::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    if (repaintAllowed) updateColsRowsSizes(viewport()->width());
    updateScrollBars();
}

// ---- mouse

void KV_standard_grid::ColWidthsChanged() {
    updateColsRowsSizes(-1);
    if (OnColSizeChanged && viewValid) OnColSizeChanged(this);
}

bool KV_standard_grid::inSizingZone(int x, int y, int& sizing_col) const {
    sizing_col = -1;
    if (!(options_ & goColSizing) || y >= get_some_rows_height(0, fixedRows_)) return false;
    const int line = GridLineWidth(), zone = touchMode ? 17 : 7;
    const int half = line < zone ? (zone - line) / 2 : 0;
    int boundary = 0;
    for (int c = 0; c < ColCount(); ++c) {
        if (c >= fixedCols_ && c < leftCol_) c = leftCol_;
        if (c >= ColCount()) break;
        if (ColWidths(c) < 0) continue;
        boundary += ColWidths(c);
        if (c >= fixedCols_ && x >= boundary - half && x <= boundary + std::max(line, zone) - half) {
            sizing_col = c;
            return true;
        }
        boundary += line;
        if (boundary - half > x) break;
    }
    return false;
}

void KV_standard_grid::mousePressEvent(QMouseEvent* e) {
    setFocus(Qt::MouseFocusReason);
    const QPoint pos = e->position().toPoint();
    ResetLastMouseHitPoint(pos.x(), pos.y());
    MouseDown(e->button(), e->modifiers(), pos.x(), pos.y());
}

void KV_standard_grid::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    if (sizingCol_ >= 0) {
        sizingCol_ = -1;
        ColWidthsChanged();
        return;
    }
    MouseUp(e->button(), e->modifiers(), pos.x(), pos.y());
}

void KV_standard_grid::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    ResetLastMouseHitPoint(pos.x(), pos.y());
    if (sizingCol_ >= 0) {
        setColWidths(sizingCol_, std::max(sizingStartWidth_ + pos.x() - sizingStartX_, 0));
        return;
    }
    int c = -1;
    viewport()->setCursor(inSizingZone(pos.x(), pos.y(), c) ? Qt::SplitHCursor : Qt::ArrowCursor);
    if ((e->buttons() & Qt::LeftButton) && !(options_ & goRowSelect)) {
        int col = -1, row = -1;
        MouseToCell(pos.x(), pos.y(), col, row);
        if (col >= fixedCols_ && row >= fixedRows_) move_current(col, row);
    }
}

void KV_standard_grid::mouseDoubleClickEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    DblClick(pos.x(), pos.y());
}

void KV_standard_grid::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    lastRow = row_;
    if (OnBeforeMouseDown) OnBeforeMouseDown(this, button, shift, x, y);
    int col = -1, row = -1;
    MouseToCell(x, y, col, row);
    if (button == Qt::RightButton && row >= fixedRows_ && col >= fixedCols_) move_current(col, row);
    if (!ignoreMouseUp) mouseDownRow = row;
    ignoreMouseUp = false;
    int sizing_col = -1;
    const bool sizing = inSizingZone(x, y, sizing_col);
    if (!sizing) {
        if (OnCheckboxClick) {
            const int b = button == Qt::LeftButton    ? gcbLeft
                          : button == Qt::RightButton ? gcbRight
                                                      : gcbMiddle;
            invokeOnCheckboxClickEvent(col, row, b);
        } else if (OnLinkClick) {
            invokeOnLinkClickEvent(col, row);
        }
    }
    selectCell.reason = 1;
    if (AlwaysSelectCell && col == col_ && row == row_) invokeOnSelectCellEvents(col, row);
    if (sizing && button == Qt::LeftButton) {
        sizingCol_ = sizing_col;
        sizingStartX_ = x;
        sizingStartWidth_ = ColWidths(sizing_col);
        return;
    }
    if (button == Qt::LeftButton && col >= fixedCols_ && row >= fixedRows_)
        move_current(col, row);
    else if (button == Qt::LeftButton && col >= 0 && col < fixedCols_ && row >= fixedRows_)
        move_current(col_, row);
    selectCell.reason = 0;
    if (button == Qt::LeftButton && row >= 0 && row < fixedRows_ && viewValid && OnClickHead)
        OnClickHead(this, col, row);
}

void KV_standard_grid::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    if (ignoreMouseUp) return;
    if (OnBeforeMouseUp) OnBeforeMouseUp(this, button, shift, x, y);
    if (useChecks_ && fixedCols_ > 0) {
        int col = -1, row = -1;
        MouseToCell(x, y, col, row);
        if (row != mouseDownRow || button == Qt::RightButton || row < 0 || col < 0) return;
        const bool alt = (shift & Qt::AltModifier) != 0;
        const bool shift_ctrl = (shift & (Qt::ShiftModifier | Qt::ControlModifier)) != 0;
        bool clear;
        if (!toggleChecks)
            clear = button != Qt::LeftButton || alt || row < fixedRows_ ||
                    !(col < fixedCols_ || shift_ctrl || getChecks(row));
        else
            clear = button != Qt::LeftButton || alt || row < fixedRows_ || (getChecks(row) && !shift_ctrl);
        if (clear) {
            if (IsChecked()) ClearChecks();
        } else if (shift & Qt::ShiftModifier) {
            SetCheckUpTo(row);
        } else if (shift & Qt::ControlModifier) {
            SetCheckAdd(row);
        } else {
            SetCheckOnly(row);
        }
    }
    ignoreMouseUp = false;
    if (OnAfterMouseUp) OnAfterMouseUp(this, button, shift, x, y);
}

void KV_standard_grid::DblClick(int x, int y) {
    int col = -1, row = -1;
    MouseToCell(x, y, col, row);
    if (col < 0 || row < 0) return;
    if (row >= fixedRows_) {
        ignoreMouseUp = true;
        if (OnDblClick) OnDblClick(this);
        return;
    }
    if (!viewValid) return;
    const QRect r = CellRect(col, row);
    if (DblClickAdjustColumnSize && r.isValid()) {
        if (r.left() + r.width() - x < 4) {
            adjustColumnSize(col, 0);
            return;
        }
        if (x - r.left() < 4 && col > 0) {
            adjustColumnSize(col - 1, 0);
            return;
        }
    }
    int sizing_col = -1;
    if (!inSizingZone(x, y, sizing_col) && OnDblClickHead) OnDblClickHead(this, col, row);
}

void KV_standard_grid::contextMenuEvent(QContextMenuEvent* e) {
    int col = -1, row = -1;
    MouseToCell(e->pos().x(), e->pos().y(), col, row);
    QMenu* menu = row >= 0 && row < fixedRows_ ? PopupMenuHead : PopupMenu;
    if (menu != nullptr) menu->popup(e->globalPos());
}

// ---- keys

bool KV_standard_grid::handleArrowsChangeRow(int key) {
    if (key == Qt::Key_Right && col_ == ColCount() - 1 && row_ < RowCount() - 1) {
        move_current(fixedCols_, row_ + 1);
        return true;
    }
    if (key == Qt::Key_Left && col_ == fixedCols_ && row_ > fixedRows_) {
        move_current(ColCount() - 1, row_ - 1);
        return true;
    }
    return false;
}

void KV_standard_grid::base_key_down(int key, Qt::KeyboardModifiers shift) {
    const int page = VisibleRowCount();
    const int last_row = RowCount() - 1;
    const bool ctrl = (shift & Qt::ControlModifier) != 0;
    auto next_visible_col = [this](int c, int step) {
        for (int n = c + step; n >= fixedCols_ && n < ColCount(); n += step)
            if (ColWidths(n) >= 0) return n;
        return c;
    };
    switch (key) {
    case Qt::Key_Up:
        move_current(col_, std::max(row_ - 1, fixedRows_));
        break;
    case Qt::Key_Down:
        move_current(col_, std::min(row_ + 1, last_row));
        break;
    case Qt::Key_PageUp:
        setTopRow(topRow_ - page);
        move_current(col_, std::max(row_ - page, fixedRows_));
        break;
    case Qt::Key_PageDown:
        setTopRow(topRow_ + page);
        move_current(col_, std::min(row_ + page, last_row));
        break;
    case Qt::Key_Home:
        move_current(ctrl ? col_ : next_visible_col(fixedCols_ - 1, 1), ctrl ? fixedRows_ : row_);
        break;
    case Qt::Key_End:
        move_current(ctrl ? col_ : next_visible_col(ColCount(), -1), ctrl ? last_row : row_);
        break;
    case Qt::Key_Left:
        move_current(next_visible_col(col_, -1), row_);
        break;
    case Qt::Key_Right:
        move_current(next_visible_col(col_, 1), row_);
        break;
    default:
        break;
    }
}

void KV_standard_grid::KeyDown(int key, Qt::KeyboardModifiers shift) {
    if (ArrowsChangeRow && !(shift & (Qt::ShiftModifier | Qt::ControlModifier)) && handleArrowsChangeRow(key))
        return;
    if (useChecks_) {
        if (key == Qt::Key_A && (shift & Qt::ControlModifier) && !(shift & Qt::AltModifier)) {
            DontUpdateView();
            CheckAll();
            UpdateView();
            viewport()->update();
            return;
        }
        if ((key == Qt::Key_Up || key == Qt::Key_Down) && (shift & Qt::ShiftModifier)) SetCheckAdd(row_);
    }
    if (key == Qt::Key_C && (shift & Qt::ControlModifier)) {
        CopyActiveCellToClipboard();
        return;
    }
    selectCell.reason = 2;
    base_key_down(key, shift);
    selectCell.reason = 0;
}

void KV_standard_grid::KeyPress(QChar ch) {
    if ((ch == u'\r' || ch == u'\n') && OnLinkClick && (GetCellState(col_, row_) & (gcsLink | gcsMailLink)))
        invokeOnLinkClickEvent(col_, row_);
    if (ch == u' ' && OnCheckboxClick) invokeOnCheckboxClickEvent(col_, row_, gcbSpace);
}

void KV_standard_grid::keyPressEvent(QKeyEvent* e) {
    KeyDown(e->key(), e->modifiers());
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        KeyPress(u'\r');
    else if (!e->text().isEmpty())
        KeyPress(e->text().at(0));
    e->accept();
}

void KV_standard_grid::wheelEvent(QWheelEvent* e) {
    const int delta = e->angleDelta().y();
    if (useWinScrolling) {
        // The wheel scrolls the rows as every list of the desktop does (the desktop's lines a
        // notch); the current row stays where it is, the keyboard moves it.
        wheel_rest_ += delta;
        const int notches = wheel_rest_ / 120;
        wheel_rest_ -= notches * 120;
        if (notches != 0) {
            QScrollBar* bar = verticalScrollBar();
            bar->setValue(bar->value() - notches * std::max(1, QApplication::wheelScrollLines()));
        }
    } else {
        // The wheel moves the current row, one row a notch.
        const int d = delta / 120;
        selectCell.reason = 3;
        if (d == 0 && delta != 0)
            setRow(row_ + (delta > 0 ? -1 : 1));
        else
            setRow(row_ - d);
        selectCell.reason = 0;
    }
    e->accept();
}

// ---- focus and messages

void KV_standard_grid::focusInEvent(QFocusEvent* e) {
    notifyFocusEvent();
    QAbstractScrollArea::focusInEvent(e);
    viewport()->update();
}

void KV_standard_grid::focusOutEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusOutEvent(e);
    viewport()->update();
}

bool KV_standard_grid::event(QEvent* e) {
    if (e->type() == Window_Message_Event::event_type()) {
        auto* message = static_cast<Window_Message_Event*>(e);
        if (message->message().message == MessageCustomEditor) {
            if (OnCustomEditor) OnCustomEditor(this, editorCell);
            return true;
        }
    }
    if (e->type() == QEvent::EnabledChange || e->type() == QEvent::FontChange) viewport()->update();
    return QAbstractScrollArea::event(e);
}
