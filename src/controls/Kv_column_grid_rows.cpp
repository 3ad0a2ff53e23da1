// Dragging rows of a column grid from any data cell: a press that moves far
// enough vertically picks the row up, a line shows where it would land, the
// grid scrolls while the pointer is above or below the rows, and the release
// drops it there when the owner agrees.
#include "controls/Kv_column_grid.h"

#include <QtCore/QTimerEvent>
#include <QtGui/QCursor>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <algorithm>
#include <cstdlib>

namespace {

// A press picks its row up once the pointer has moved more than this far vertically.
constexpr int row_drag_start_px = 10;
// How often the grid scrolls while a dragged row is held above or below the rows.
constexpr int row_move_scroll_ms = 60;
const QColor row_move_pen(0xC0, 0xC0, 0xC0);

} // namespace

bool KV_column_grid::BeginRowDrag(int origin, int destination, QPoint point) {
    bool can = true;
    if (OnCanDragRow) OnCanDragRow(this, origin, destination, point, can);
    // Whoever starts a drag without a press of ours still gets the release
    // the drag swallows, so a half-done click does not stay open.
    if (can && !IsMouseDown()) MouseUp(Qt::LeftButton, {}, point.x(), point.y());
    return can;
}

bool KV_column_grid::EndRowDrag(int origin, int destination, QPoint point) {
    bool can = true;
    if (OnCanDropRow) OnCanDropRow(this, origin, destination, point, can);
    return can;
}

bool KV_column_grid::may_start_row_drag(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton) || !IsMouseDown() || !(Options() & goRowMoving)) return false;
    if (std::abs(e->position().toPoint().y() - pressY_) <= row_drag_start_px) return false;
    QWidget* editor = getEditorForCell(Col(), getRow());
    if (editor != nullptr && !editor->isHidden()) return false;
    return pressCol_ >= FixedCols() && pressRow_ >= FixedRows();
}

void KV_column_grid::start_row_drag(QPoint point) {
    if (!BeginRowDrag(pressRow_, pressRow_, point)) return;
    CancelMouseDown();
    rowMoving_ = true;
    moveFrom_ = moveIndex_ = pressRow_;
    moveTimer_.start(row_move_scroll_ms, this);
    viewport()->update();
}

void KV_column_grid::follow_row_drag(int y) {
    int col = -1, row = -1;
    MouseToCell(0, y, col, row);
    if (row < FixedRows()) return;
    if (row != moveIndex_) {
        moveIndex_ = row;
        viewport()->update();
    }
}

void KV_column_grid::drop_row(QPoint point) {
    moveTimer_.stop();
    rowMoving_ = false;
    const int from = moveFrom_, to = moveIndex_;
    moveFrom_ = moveIndex_ = -1;
    if (to != from && EndRowDrag(from, to, point)) move_row(from, to);
    viewport()->update();
}

void KV_column_grid::move_row(int from, int to) {
    // The heights travel with their rows; the cells are the owner's to move.
    const int height = RowHeights(from);
    const int step = to > from ? 1 : -1;
    for (int r = from; r != to; r += step)
        setRowHeights(r, RowHeights(r + step));
    setRowHeights(to, height);
    if (getRow() == from) setRow(to);
    if (OnRowMoved) OnRowMoved(this, from, to);
}

void KV_column_grid::timerEvent(QTimerEvent* e) {
    if (e->timerId() != moveTimer_.timerId()) {
        KV_editors_grid::timerEvent(e);
        return;
    }
    // Held above or below the rows, the grid scrolls one row a tick.
    const int y = viewport()->mapFromGlobal(QCursor::pos()).y();
    const QRect first = CellRect(0, TopRow());
    if (y < first.top() && TopRow() > FixedRows()) {
        setTopRow(TopRow() - 1);
        moveIndex_ = TopRow();
    } else if (y >= viewport()->height() && TopRow() + VisibleRowCount() < RowCount()) {
        setTopRow(TopRow() + 1);
        moveIndex_ = std::min(TopRow() + VisibleRowCount() - 1, RowCount() - 1);
    } else {
        return;
    }
    viewport()->update();
}

void KV_column_grid::paint_row_move_mark() {
    const QRect target = CellRect(FixedCols(), moveIndex_);
    if (target.isNull()) return;
    // The line lies on the side of the target row the dragged row will take.
    const int y = moveIndex_ > moveFrom_ ? target.top() + target.height() : target.top();
    QPainter p(viewport());
    p.fillRect(QRect(0, y - 1, viewport()->width(), 3), row_move_pen);
}
