// The planning chart's mouse, keyboard, scroll bars, cell editors and cell hints.
#include "controls/Drawhtml.h"
#include "controls/Kv_plan.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QFontMetrics>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>

namespace KV {

namespace {

bool is_enter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

} // namespace

// ---- hit tests of a row

TWork* TRow::WorkAt(int x) {
    // The first work in Works whose widened span holds x wins, so where margins overlap the
    // earlier element is returned.
    const TPlan* plan = Rows->Plan;
    for (TWork& w : Works) {
        // The selected work answers up to 20 pixels outside its bar because HitWork lets its ends
        // be grabbed that far out; with only 2 pixels, a press just beyond an end would deselect
        // the work instead of starting a link. A milestone adds half a row: with RowHeight 20, a
        // selected one reaches 30 pixels to each side.
        int m = &w == plan->SelectedWork() ? 20 : 2;
        if (w.milestone()) m += Rows->RowHeight / 2;
        if (plan->DayToX(w.Start) - m < x && x < plan->DayToX(w.End) + m) return &w;
    }
    return nullptr;
}

// Returns 0 for a start, 1 for an end and 3 when there was nothing to measure, in which case work
// is null and distance is 0. On equal distances the first one found stays, so a work whose start
// and end share a pixel reports 0.
int TRow::NearestEnd(int x, bool only_selected, int& distance, TWork*& work) {
    const TPlan* plan = Rows->Plan;
    int result = 3;
    work = nullptr;
    distance = 0;
    for (TWork& w : Works) {
        if (only_selected && &w != plan->SelectedWork()) continue;
        for (int end = 0; end < 2; ++end) {
            const int d = std::abs(plan->DayToX(end == 0 ? w.Start : w.End) - x);
            if (result == 3 || d < distance) {
                result = end;
                distance = d;
                work = &w;
            }
        }
    }
    return result;
}

// Result 0 or 1 is an end of work, 2 its body and 3 a miss. Purpose 1 looks at the selected work
// alone, purpose 2 widens the reach around an end to 60 pixels, and other values use the normal
// reach on every work of the row. On a miss, work may still be set, so callers must test the code
// first.
int TRow::HitWork(int x, int purpose, TWork*& work) {
    int distance = 0;
    const int e = NearestEnd(x, purpose == 1, distance, work);
    if (e == 3 || work == nullptr) return 3;
    const TPlan* plan = Rows->Plan;
    const int d = plan->DayToX(work->Start), f = plan->DayToX(work->End);
    // Short bars give each end a third of their width so that a middle remains to drag: a 45 pixel
    // bar has 15 for each end and 15 between. Bars wider than 60 pixels and milestones use a fixed
    // 20.
    const int t = purpose == 2 ? 60 : work->milestone() || f - d > 60 ? 20 : (f - d) / 3;
    // A work of Kind 1 has no ends to grab and can only be hit in its body.
    if (work->Kind != 1 && distance < t) return e;
    if (d < x && x < f) return 2;
    return 3;
}

bool TRow::HasPlainWork() const {
    return std::any_of(Works.begin(), Works.end(), [](const TWork& w) { return w.Kind == 0; });
}

// ---- selection

bool TPlan::SelectCell(TRow* row, TColumn* column) {
    // The handler can veto the selection, and then nothing has changed yet. Callers that go on to
    // use current_row_ or current_column_ must not assume that the new cell was taken.
    if (OnSelectCell && !OnSelectCell(*this, row, column)) return false;
    if (current_row_ != nullptr) current_row_->InvalidateFull();
    current_row_ = row;
    current_column_ = column;
    // Before the chart has its size there is no view to scroll the row into.
    if (row != nullptr && client_height_ > 0) {
        // A row above the view becomes the first one, and a row below it becomes the last. With
        // First 10, Last 20 and row 25 the new first row is 25 + 10 - 20 + 1 = 16, which puts row
        // 25 just inside the same span of ten. Last itself counts as outside the view.
        if (row->Index < rows_.First)
            rows_.Scroll(row->Index, 5);
        else if (row->Index < rows_.Last)
            row->InvalidateFull();
        else
            rows_.Scroll(row->Index + rows_.First - rows_.Last + 1, 5);
    }
    InvalidateGrid();
    return true;
}

bool TPlan::SelectWork(TWork* work) {
    if (OnSelectWork && !OnSelectWork(*this, work)) return false;
    if (selected_work_ != nullptr) selected_work_->Invalidate();
    selected_work_ = work;
    if (work != nullptr && client_width_ > 0) {
        // Only a work lying wholly outside the visible days causes scrolling; one that is partly
        // visible is just redrawn. A work ending before the view is scrolled to from one day
        // before its end, so its tail appears at the left.
        if (work->End < days_.First)
            days_.Scroll(work->End - 1, 5);
        else if (work->Start > days_.Last)
            days_.Scroll(work->Start + days_.First - days_.Last + 1, 5);
        else
            work->Invalidate();
    }
    // The links follow the new selection, so this has to come after selected_work_ is assigned.
    links_.Select(selected_work_);
    InvalidateChart();
    InvalidateGrid();
    return true;
}

// Moves by n rows but stops at the last one, and does nothing if it is already there. The work is
// deselected first, since a selected work belongs to the row being left.
void TPlan::MoveRowDown(int n) {
    if (current_row_ == nullptr || current_row_->Index >= rows_.Count() - 1) return;
    if (selected_work_ != nullptr) SelectWork(nullptr);
    SelectCell(&rows_[std::min(rows_.Count() - 1, current_row_->Index + n)], current_column_);
}

void TPlan::MoveRowUp(int n) {
    if (current_row_ == nullptr || current_row_->Index <= 0) return;
    if (selected_work_ != nullptr) SelectWork(nullptr);
    SelectCell(&rows_[std::max(0, current_row_->Index - n)], current_column_);
}

void TPlan::ShowPopup(int index, int x, int y, bool mark) {
    if (ReadOnly) return;
    const QPoint screen = viewport()->mapToGlobal(QPoint(x, y));
    // The area around the click is redrawn even when no menu is set for this index, because the
    // caller has already changed what is drawn there.
    if (mark) InvalidateAround(QPoint(x, y), 2 * days_.UnitWidth);
    QMenu* menus[] = {PopupWork, PopupLink, PopupPlan, PopupDays, PopupGrid};
    if (index < 0 || index > 4 || menus[index] == nullptr) return;
    menus[index]->popup(screen);
}

// Only the column that draws the tree can hold a sign. The sign is tested relative to the column's
// left edge, because x is in viewport coordinates.
bool TPlan::tree_sign_at(TRow& row, TColumn* column, int x) const {
    if (column == nullptr || !column->DrawTree() || row.Node == nullptr || root_ == nullptr) return false;
    const Smp_Node* node = row.Node;
    const bool children_shown = node->first_child() != nullptr && !node->children_hidden();
    return children_shown && tree_sign_hit(node, root_->depth(), x - column->Left);
}

// ---- scrolling

void TPlan::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    client_width_ = viewport()->width();
    client_height_ = viewport()->height();
    // The buffer only grows, each dimension on its own, so shrinking the window and enlarging it
    // again needs no new pixmap.
    if (buffer_.width() < client_width_ || buffer_.height() < client_height_)
        buffer_ = QPixmap(std::max(buffer_.width(), client_width_), std::max(buffer_.height(), client_height_));
    rows_.Update();
    days_.Update();
}

void TPlan::scrollContentsBy(int, int) {
    // The flag marks changes of the scroll bars made by the chart itself; without this return they
    // would be taken for user scrolling and scroll the chart again.
    if (syncing_bars_) return;
    // An open editor sits at a fixed place in the viewport, so its value is committed before the
    // rows move away beneath it.
    EndEdit(true);
    const int row = verticalScrollBar()->value(), day = horizontalScrollBar()->value();
    if (row != rows_.First) rows_.Scroll(row, 5);
    if (day != days_.First) days_.Scroll(day, 5);
}

void TPlan::wheelEvent(QWheelEvent* event) {
    if (mouse_mode_ == mmDayHint) mouse_mode_ = mmNone;
    // One notch of a usual wheel is 120 units, so a delta of -240 gives n = -2 and moves the
    // current row down by two. With Ctrl held, the same turn scrolls the days forward by two
    // Steps.
    const int n = event->angleDelta().y() / 120;
    if (event->modifiers() & Qt::ControlModifier) {
        days_.Scroll(days_.First - n * days_.Step, 5);
    } else {
        EndEdit(true);
        if (n < 0)
            MoveRowDown(-n);
        else if (n > 0)
            MoveRowUp(n);
    }
    event->accept();
}

// The first call creates the timer at 100 ms whatever the interval; later calls, made on each
// mouse move inside the edge zone, only adjust its speed. The floor of 10 ms also covers the zero
// or negative intervals that arise when the pointer is dragged beyond the edge.
void TPlan::StartAutoScroll(int interval, int code, bool vertical) {
    scroll_code_ = code;
    scroll_vertical_ = vertical;
    if (scroll_timer_ == nullptr) {
        scroll_timer_ = new QTimer(this);
        scroll_timer_->setInterval(100);
        connect(scroll_timer_, &QTimer::timeout, this, [this] { autoscroll_tick(); });
        scroll_timer_->start();
    } else {
        scroll_timer_->setInterval(std::max(interval, 10));
    }
}

void TPlan::StopAutoScroll() {
    delete scroll_timer_;
    scroll_timer_ = nullptr;
}

// While the pointer rests in an edge zone no mouse moves arrive, so the link target is worked out
// again here from the last known point as the chart moves under it.
void TPlan::autoscroll_tick() {
    link_target_day_ = XToDay(last_point_.x() + days_.UnitWidth / 2);
    link_target_row_ = YToRow(last_point_.y());
    if (scroll_vertical_)
        rows_.Scroll(0, scroll_code_);
    else
        days_.Scroll(0, scroll_code_);
}

// ---- mouse

void TPlan::mousePressEvent(QMouseEvent* event) {
    const int x = event->position().toPoint().x(), y = event->position().toPoint().y();
    const bool left = event->button() == Qt::LeftButton, right = event->button() == Qt::RightButton;
    pin_shown_ = false;
    HideCellHint();
    down_point_ = QPoint(x, y);
    if (popup_day_ != -1) {
        popup_day_ = -1;
        InvalidateChart();
    }
    setFocus(Qt::MouseFocusReason);
    // The edit must end before any selection below, because EndEdit hands current_row_ and
    // current_column_ to OnEditorExit; selecting first would report the value for the wrong cell.
    EndEdit(true);
    TColumn* column = ColumnAt(x);
    TRow* row = RowAt(y);
    // Link buttons are drawn over the chart and take the click before cells and works do.
    if (PopupLink != nullptr) {
        clicked_link_ = link_buttons_.Find(x, y);
        if (clicked_link_ != nullptr) {
            ShowPopup(1, x, y, false);
            return;
        }
    }
    if (left && column != nullptr && y < columns_.HeaderHeight) {
        // The first column has no border to drag on its left, so index 0 is left out.
        if (std::abs(x - column->Left) < 8 && column->Index() != 0) {
            // The border on the column's left belongs to the visible column before it.
            TColumn* before = column->PrevVisible(true);
            if (before != nullptr) {
                mouse_mode_ = mmResize;
                resize_column_ = before;
                resize_x_ = column->Left - 1;
                // The offset keeps the border from jumping to the pointer. With Left 100 and a
                // press at 103, resize_x_ is 99 and the offset -4, so a move to 113 puts the
                // border at 109.
                resize_offset_ = column->Left - x - 1;
                viewport()->update();
                return;
            }
        } else if (std::abs(x - (column->Left + column->Width())) < 8) {
            mouse_mode_ = mmResize;
            resize_column_ = column;
            resize_x_ = column->Left + column->Width() - 1;
            resize_offset_ = resize_x_ - x;
            viewport()->update();
            return;
        }
        // A press away from the borders may still become a column drag; that is decided in
        // handle_mouse_move once the pointer has travelled more than 8 pixels.
        header_pressed_ = true;
    }
    TWork* work = nullptr;
    if (row != nullptr) {
        const bool sign = left && tree_sign_at(*row, column, x);
        work = column == nullptr ? row->WorkAt(x) : nullptr;
        // A first click selects the cell, and a second click on the same cell opens its editor.
        // Key 0 tells BeginEdit that the mouse started it. A click on a tree sign only toggles the
        // node.
        if (row != current_row_ || column != current_column_)
            SelectCell(row, column);
        else if (current_row_ != nullptr && current_column_ != nullptr && !sign)
            BeginEdit(current_row_, current_column_, 0);
        // This is true only if the selection really moved to another work and the handler allowed
        // it. The left button code below uses it to tell a first press from a later one.
        const bool changed = work != selected_work_ && SelectWork(work);
        if (sign) {
            row->Node->set_expanded(!row->Node->is_expanded());
            Smp_Node_Ex* node = row->Node;
            if (OnTreeSign) OnTreeSign(*this, node);
            BuildRows(root_);
            // The rows have just been built anew, so row and work must not be used beyond this
            // point.
            return;
        }
        if (right && mouse_mode_ == mmNone) {
            if (work != nullptr && work->Kind == 0 && PopupWork != nullptr) {
                ShowPopup(0, x, y, false);
            } else if (column != nullptr && PopupGrid != nullptr) {
                ShowPopup(4, x, y, false);
            } else if (column == nullptr && work == nullptr && PopupPlan != nullptr) {
                popup_day_ = XToDay(x);
                // A day left of the view is no valid place for the menu. In each case where no
                // menu opens, popup_day_ goes back to -1, its value for no marked day.
                if (popup_day_ < days_.First) {
                    popup_day_ = -1;
                } else if (current_row_ != nullptr && current_row_->HasPlainWork() && !ReadOnly) {
                    pin_shown_ = true;
                    ShowPopup(2, x, y, true);
                } else {
                    popup_day_ = -1;
                }
            }
        }
        if (left && column == nullptr) {
            TWork* hit = nullptr;
            const int h = row->HitWork(x, 1, hit);
            if (h != 3 && !ReadOnly && selected_work_ != nullptr) {
                // Pressing a work that was not selected starts a move even close to its end. Only
                // a further press on an end of the already selected work starts a link, so a link
                // cannot be drawn by accident on the first click.
                if (changed || h == 2) {
                    mouse_mode_ = mmMove;
                    // The distance between the pointer and the start of the work is kept for the
                    // whole drag, so the bar stays under the point where it was grabbed.
                    move_grab_ = x - DayToX(selected_work_->Start, false);
                    move_grab_clamped_ = x - DayToX(selected_work_->Start);
                    move_offset_ = 0;
                    if (current_row_ != nullptr) current_row_->InvalidateChart();
                } else {
                    mouse_mode_ = mmLink;
                    link_from_type_ = h == 1 ? ltStop : ltStart;
                    link_source_row_ = link_target_row_ = row->Index;
                    link_source_day_ = link_target_day_ = h == 1 ? selected_work_->End : selected_work_->Start;
                    InvalidateAround(QPoint(x, y), 10);
                }
                return;
            }
        }
    } else {
        const int h = columns_.HeaderHeight;
        if (column == nullptr && days_.Zoom == 1 && h / 2 < y && y < h) {
            if (PopupDays != nullptr) {
                popup_day_ = XToDay(x);
                ShowPopup(3, x, y, false);
            }
            // The day hint has to outlive the click; falling through would reset the mode at the
            // end of this method.
            if (mouse_mode_ == mmDayHint) return;
        }
        if (chooser_rect_.contains(down_point_)) {
            chooser_pressed_ = true;
            InvalidateGrid();
        }
    }
    // An empty spot of a row starts panning. Any other press that gets this far cancels a mode
    // still left over from before.
    if (left && work == nullptr && column == nullptr && row != nullptr) {
        mouse_mode_ = mmPan;
        pan_first_day_ = days_.First;
        pan_x_ = x;
    } else if (mouse_mode_ != mmNone) {
        mouse_mode_ = mmNone;
        InvalidateChart();
    }
}

void TPlan::mouseMoveEvent(QMouseEvent* event) {
    handle_mouse_move(event->position().toPoint().x(), event->position().toPoint().y());
}

void TPlan::handle_mouse_move(int x, int y) {
    last_point_ = QPoint(x, y);
    TColumn* column = ColumnAt(x);
    TRow* row = RowAt(y);
    const int h = columns_.HeaderHeight;
    switch (mouse_mode_) {
    case mmNone: {
        if (header_pressed_ && column != nullptr && std::abs(x - down_point_.x()) > 8) {
            header_pressed_ = false;
            mouse_mode_ = mmColumnMove;
            // The dragged column is the one under the original press, since the pointer may have
            // crossed into its neighbour before the 8 pixels were reached.
            moved_column_ = ColumnAt(down_point_.x());
            insert_x_ = moved_column_ != nullptr ? moved_column_->Left : 0;
            viewport()->update();
            return;
        }
        if (link_buttons_.Find(x, y) != nullptr) {
            viewport()->setCursor(Qt::PointingHandCursor);
        } else if (column != nullptr || row == nullptr) {
            if (column != nullptr && y < h) {
                const bool border = (std::abs(x - column->Left) < 8 && column->Index() != 0) ||
                                    std::abs(x - (column->Left + column->Width())) < 7;
                viewport()->setCursor(border ? Qt::SplitHCursor : Qt::ArrowCursor);
            } else if (column == nullptr && row == nullptr && days_.Zoom == 1 && h / 2 < y && y < h) {
                // The mode is changed before the call, so the nested call lands in the day hint
                // case and cannot come back here.
                mouse_mode_ = mmDayHint;
                viewport()->setCursor(Qt::PointingHandCursor);
                handle_mouse_move(x, y);
                return;
            } else {
                viewport()->setCursor(Qt::ArrowCursor);
            }
            if (column != nullptr && row != nullptr)
                ShowCellHint(column, row);
            else
                HideCellHint();
        } else {
            TWork* hit = nullptr;
            // Purpose 1 limits the drag cursors to the selected work, matching what a press would
            // start.
            const int code = row->HitWork(x, 1, hit);
            viewport()->setCursor(code == 0 || code == 1 ? Qt::PointingHandCursor
                                  : code == 2           ? Qt::SizeHorCursor
                                                        : Qt::ArrowCursor);
        }
        break;
    }
    case mmLink: {
        if (selected_work_ == nullptr) break;
        // The old line has to be invalidated while the target fields still describe it; once they
        // are overwritten, its place is lost and it would stay on the screen.
        InvalidateBetween(selected_end_point(), link_target_point());
        link_target_day_ = XToDay(x + days_.UnitWidth / 2);
        link_target_row_ = YToRow(y);
        link_snapped_ = false;
        if (column == nullptr && row != nullptr) {
            TWork* hit = nullptr;
            const int code = row->HitWork(x, 2, hit);
            if (code == 0 || code == 1) {
                // Near an end of a work the target jumps to that end's exact day, so the user can
                // release up to 60 pixels away and mouseReleaseEvent still finds it.
                link_snapped_ = true;
                link_target_day_ = code == 0 ? hit->Start : hit->End;
            }
        }
        // Within 70 pixels of an edge the chart scrolls, faster the closer the pointer is: 40
        // pixels from the right edge means a tick every 40 ms. Code 1 goes with the right and
        // bottom edges, code 0 with the left and top. The tests run in order, so in a corner the
        // sideways direction wins.
        if (x > client_width_ - 70)
            StartAutoScroll(client_width_ - x, 1, false);
        else if (x < columns_.TotalWidth)
            StartAutoScroll(x - columns_.TotalWidth + 70, 0, false);
        else if (y > client_height_ - 70)
            StartAutoScroll(client_height_ - y, 1, true);
        else if (y < h)
            StartAutoScroll(y - h + 70, 0, true);
        else {
            StopAutoScroll();
            InvalidateBetween(selected_end_point(), link_target_point());
        }
        break;
    }
    case mmMove:
        if (selected_work_ == nullptr) break;
        // The offset is always counted from the unchanged Start, not from the previous mouse move,
        // so rounding does not add up during a drag. The fraction of UnitWidth shifts the point at
        // which the next day is reached: with UnitWidth 20 and Step 1 it is 10 pixels.
        move_offset_ = XToDay(x + days_.UnitWidth / (days_.Step * 2) - move_grab_) - selected_work_->Start;
        if (current_row_ != nullptr) current_row_->InvalidateChart();
        selected_work_->Row->InvalidateChart();
        break;
    case mmResize:
        // The strip at the old position is invalidated before resize_x_ changes and the new one
        // after it, so the drag line leaves no trace.
        InvalidateArea(resize_x_ - 1, 0, resize_x_ + 1, client_height_);
        resize_x_ = x + resize_offset_;
        InvalidateArea(resize_x_ - 1, 0, resize_x_ + 1, client_height_);
        break;
    case mmColumnMove:
        if (column != nullptr && moved_column_ != nullptr) {
            target_column_ = column;
            const int old = insert_x_;
            // The mark shows where the column will land. Dragging column 1 onto column 3 marks the
            // right edge of 3, while dragging 3 onto 1 marks the left edge of 1.
            insert_x_ = moved_column_->Index() < column->Index() ? column->Left + column->Width() : column->Left;
            if (insert_x_ != old) {
                InvalidateArea(old - 2, 0, old + 2, client_height_);
                InvalidateArea(insert_x_ - 2, 0, insert_x_ + 2, client_height_);
            }
        }
        break;
    case mmDayHint:
        if (x > columns_.TotalWidth + days_.Gap && h / 2 < y && y < h) {
            hint_day_ = XToDay(x);
            hint_text_ = NumberedLabels ? DayNumberLabel(hint_day_) : WeekLabel(hint_day_);
        } else {
            mouse_mode_ = mmNone;
        }
        InvalidateBetween(QPoint(columns_.TotalWidth, 0), QPoint(client_width_, h));
        full_repaint_ = true;
        break;
    case mmPan: {
        const int d0 = XToDay(down_point_.x()), d = XToDay(x);
        // The chart moves two days for each day the pointer travels, counted from the first day at
        // the press: pressed on day 100 with the view starting at 50, a pointer on day 97 scrolls
        // to 56.
        if (d0 != d) days_.Scroll(pan_first_day_ + 2 * (d0 - d), 5);
        break;
    }
    }
}

void TPlan::mouseReleaseEvent(QMouseEvent* event) {
    const int x = event->position().toPoint().x(), y = event->position().toPoint().y();
    // Without this, a timer started near an edge would keep scrolling after the drag has ended.
    StopAutoScroll();
    switch (mouse_mode_) {
    case mmLink:
        if (TRow* row = RowAt(y)) {
            TWork* hit = nullptr;
            // The lookup uses the target day and not the pointer, because a snapped target can be
            // up to 60 pixels away, beyond the normal reach. A link from a work to itself is not
            // reported.
            const int code = row->HitWork(DayToX(link_target_day_), 0, hit);
            if ((code == 0 || code == 1) && OnSetLink && selected_work_ != nullptr && hit != selected_work_)
                OnSetLink(*this, selected_work_, link_from_type_, hit, code == 0 ? ltStart : ltStop);
        }
        mouse_mode_ = mmNone;
        InvalidateChart();
        break;
    case mmMove:
        // The chart does not alter the work itself; it reports the offset in days, and the handler
        // decides what to do. A press without movement has offset 0 and reports nothing.
        if (OnMoveWork && selected_work_ != nullptr && move_offset_ != 0) OnMoveWork(*this, selected_work_, move_offset_);
        mouse_mode_ = mmNone;
        InvalidateChart();
        break;
    case mmResize:
        if (resize_column_ != nullptr)
            resize_column_->setWidth(std::max(resize_x_ - resize_column_->Left + 1, columns_.MinWidth));
        days_.Update();
        mouse_mode_ = mmNone;
        InvalidateGrid();
        InvalidateChart();
        break;
    case mmColumnMove:
        if (moved_column_ != nullptr && target_column_ != nullptr) moved_column_->setIndex(target_column_->Index());
        days_.Update();
        mouse_mode_ = mmNone;
        InvalidateGrid();
        InvalidateChart();
        break;
    // Releasing the button does not end the hint, which lasts until the pointer leaves the band of
    // days.
    case mmDayHint: break;
    case mmNone: break;
    default:
        mouse_mode_ = mmNone;
        InvalidateChart();
        break;
    }
    if (chooser_pressed_) {
        chooser_pressed_ = false;
        InvalidateGrid();
        // The chooser works like a button: sliding off it before releasing cancels the click.
        if (chooser_rect_.contains(x, y)) columns_.ShowColumnDialog();
    }
    header_pressed_ = false;
}

bool TPlan::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave) HideCellHint();
    return QAbstractScrollArea::viewportEvent(event);
}

void TPlan::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    HideCellHint();
}

// ---- keyboard

void TPlan::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Cancelling sets the mode back first, so the later button release finds mmNone and reports
    // neither a move nor a link.
    if (key == Qt::Key_Escape && mouse_mode_ != mmNone) {
        mouse_mode_ = mmNone;
        StopAutoScroll();
        InvalidateChart();
        return;
    }
    if (current_row_ == nullptr) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    auto deselect = [this] {
        if (selected_work_ != nullptr) SelectWork(nullptr);
    };
    // A page is one less than the visible span, which keeps a row of context: with First 10 and
    // Last 20 it moves by 9.
    const int index = current_row_->Index, count = rows_.Count(), page = rows_.Last - rows_.First - 1;
    bool handled = true;
    switch (key) {
    case Qt::Key_PageUp:
        if (index > 0) {
            deselect();
            SelectCell(&rows_[std::max(index - page, 0)], current_column_);
        }
        break;
    case Qt::Key_PageDown:
        if (index < count - 1) {
            deselect();
            SelectCell(&rows_[std::min(index + page, count - 1)], current_column_);
        }
        break;
    case Qt::Key_End:
        if (index < count - 1) {
            deselect();
            SelectCell(&rows_[count - 1], current_column_);
        }
        break;
    case Qt::Key_Home:
        if (index > 0) {
            deselect();
            SelectCell(&rows_[0], current_column_);
        }
        break;
    case Qt::Key_Left: {
        deselect();
        // Without a current column the focus is in the chart, and Left returns to the last visible
        // column. On the first column there is none before it, so the selection stays there.
        TColumn* c = current_column_ != nullptr ? current_column_->PrevVisible(false) : columns_.LastVisible(false);
        if (c == nullptr) c = columns_.FirstVisible(false);
        SelectCell(current_row_, c);
        break;
    }
    case Qt::Key_Right: {
        TColumn* c = current_column_ != nullptr ? current_column_->NextVisible() : nullptr;
        SelectCell(current_row_, c);
        // Going right from the last column leaves the grid with a null column and selects the
        // first work of the row, if it has one.
        if (c == nullptr && current_row_ != nullptr && !current_row_->Works.empty()) SelectWork(&current_row_->Works.front());
        break;
    }
    case Qt::Key_Up: MoveRowUp(1); break;
    case Qt::Key_Down: MoveRowDown(1); break;
    default: handled = false; break;
    }
    const QString typed = event->text();
    // Keys whose text is a control character, such as Backspace, do not open an editor; Enter is
    // let through separately.
    const bool printable = !typed.isEmpty() && typed[0].unicode() >= 32 && typed[0].unicode() <= 255;
    if (current_column_ != nullptr && current_column_->Editor != etNone && (is_enter(key) || printable)) {
        BeginEdit(current_row_, current_column_, key);
        if (active_editor_ != nullptr && !is_enter(key)) {
            // The key that opened the editor is typed into it.
            QKeyEvent copy(QEvent::KeyPress, key, event->modifiers(), typed);
            QCoreApplication::sendEvent(active_editor_, &copy);
        }
        handled = true;
    }
    if (handled)
        event->accept();
    else
        QAbstractScrollArea::keyPressEvent(event);
}

// ---- editing

QWidget* TPlan::editor_for(TEditorType kind) {
    auto prepare = [this](QWidget* editor) {
        editor->setParent(viewport());
        editor->setFocusPolicy(Qt::ClickFocus);
        editor->installEventFilter(this);
        editor->hide();
    };
    switch (kind) {
    case etText:
        if (text_editor_ == nullptr) {
            text_editor_ = new QLineEdit;
            prepare(text_editor_);
        }
        return text_editor_;
    case etNumber:
        if (number_editor_ == nullptr) {
            number_editor_ = new QLineEdit;
            number_editor_->setAlignment(Qt::AlignRight);
            number_editor_->setValidator(new QIntValidator(number_editor_));
            prepare(number_editor_);
        }
        return number_editor_;
    case etDateTime:
        if (date_editor_ == nullptr) {
            date_editor_ = new QDateEdit;
            date_editor_->setCalendarPopup(true);
            prepare(date_editor_);
        }
        return date_editor_;
    default: return nullptr;
    }
}

void TPlan::BeginEdit(TRow* row, TColumn* column, int key) {
    EndEdit(false);
    if (row == nullptr || column == nullptr || column->Editor == etNone || ReadOnly) return;
    TCell cell = PrepareCell(row, column, true);
    // The handler may change the prepared cell, so the read-only flag is tested only afterwards.
    if (OnCellSetData) OnCellSetData(*this, cell);
    if (cell.Flags & TCell::cfReadOnly) return;
    // The starting value is what EndEdit compares with to decide whether anything changed, so each
    // case must fill it with what its editor shows.
    edit_start_value_ = TEditorValue(column->Editor);
    QWidget* editor = nullptr;
    switch (column->Editor) {
    case etText:
        text_editor_ = static_cast<QLineEdit*>(editor_for(etText));
        text_editor_->setText(cell.Text);
        edit_start_value_.Text = cell.Text;
        editor = text_editor_;
        break;
    case etMultiLine: return;
    case etNumber: {
        number_editor_ = static_cast<QLineEdit*>(editor_for(etNumber));
        number_editor_->setText(cell.Text);
        bool ok = false;
        const int n = cell.Text.trimmed().toInt(&ok);
        edit_start_value_.Number = ok ? n : 0;
        editor = number_editor_;
        break;
    }
    case etDateTime: {
        date_editor_ = static_cast<QDateEdit*>(editor_for(etDateTime));
        QDate d = QLocale().toDate(cell.Text, QLocale::ShortFormat);
        if (!d.isValid()) d = QDate::fromString(cell.Text, Qt::ISODate);
        // A cell without a readable date starts at today. The starting value is taken after this
        // fallback, so closing the editor untouched does not count as a change.
        if (!d.isValid()) d = QDate::currentDate();
        date_editor_->setDate(d);
        // Dates are passed as a count of days from 30 December 1899, so 1 January 1900 is 2.
        // EndEdit uses the same base.
        edit_start_value_.Date = static_cast<double>(QDate(1899, 12, 30).daysTo(d));
        editor = date_editor_;
        break;
    }
    case etBool:
        // A check box needs no editor: the toggled state goes straight to OnEditorExit. Only a
        // click, Enter or Space toggles it; other printable keys reach this case too but leave it
        // alone.
        edit_start_value_.Checked = !cell.Checked;
        if (OnEditorExit && (key == 0 || is_enter(key) || key == Qt::Key_Space))
            (void)OnEditorExit(*this, current_row_, current_column_, edit_start_value_);
        InvalidateGrid();
        return;
    default: return;
    }
    const int top = RowTop(*row);
    editor->setGeometry(column->Left, top, column->Width() - 1, rows_.RowHeight - 1);
    active_editor_ = editor;
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
}

// Does nothing without a visible editor, so it can be called before any action that might disturb
// one. If OnEditorExit refuses the value, the editor stays open and active; with commit false the
// handler is not asked and the text is dropped.
void TPlan::EndEdit(bool commit) {
    if (active_editor_ == nullptr || !active_editor_->isVisible()) return;
    TEditorValue value(current_column_ != nullptr ? current_column_->Editor : etNone);
    bool accept = true;
    if (commit) {
        switch (value.Kind) {
        case etText: value.Text = text_editor_->text(); break;
        case etNumber: {
            bool ok = false;
            const int n = number_editor_->text().trimmed().toInt(&ok);
            // Text that is not an integer falls back to the starting number, so it compares as
            // unchanged and is not reported.
            value.Number = ok ? n : edit_start_value_.Number;
            break;
        }
        case etDateTime: value.Date = static_cast<double>(QDate(1899, 12, 30).daysTo(date_editor_->date())); break;
        default: break;
        }
        if (OnEditorExit && value.Differs(edit_start_value_))
            accept = OnEditorExit(*this, current_row_, current_column_, value);
    }
    if (!accept) return;
    QWidget* editor = active_editor_;
    // The pointer is cleared first so that the focus change no longer matches active_editor_ in
    // eventFilter. The focus moves before the editor is hidden, since Qt would otherwise pass it
    // on to a widget of its own choosing.
    active_editor_ = nullptr;
    setFocus(Qt::OtherFocusReason);
    editor->hide();
    InvalidateGrid();
}

bool TPlan::eventFilter(QObject* watched, QEvent* event) {
    // The hint has no paint code of its own; it is drawn here from its "text" property, and
    // returning true keeps the event from going further.
    if (watched == hint_ && event->type() == QEvent::Paint) {
        QPainter p(hint_);
        p.fillRect(hint_->rect(), Qt::white);
        p.setPen(Qt::black);
        p.drawRect(hint_->rect().adjusted(0, 0, -1, -1));
        p.drawText(hint_->rect().adjusted(0, 2, 0, 0), Qt::AlignCenter | Qt::TextSingleLine,
                   hint_->property("text").toString());
        return true;
    }
    if (watched == active_editor_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape || is_enter(key) || key == Qt::Key_Tab) {
            // Escape discards, while Enter and Tab commit. The key is consumed in each case, so
            // Tab does not also move the focus.
            EndEdit(key != Qt::Key_Escape);
            return true;
        }
    }
    if (watched == active_editor_ && event->type() == QEvent::FocusOut && active_editor_ != nullptr &&
        active_editor_->isVisible()) {
        // A calendar popup of the date editor takes the focus without ending the edit.
        auto* focus = static_cast<QFocusEvent*>(event);
        if (focus->reason() == Qt::PopupFocusReason) return false;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

// ---- cell hints

void TPlan::ShowCellHint(TColumn* column, TRow* row) {
    // Mouse moves within one cell end here, which saves preparing and measuring the cell again
    // each time.
    if (hint_->isVisible() && row == hint_row_ && column == hint_column_) return;
    TCell cell = PrepareCell(row, column, true);
    if (OnCellSetData) OnCellSetData(*this, cell);
    if (!(cell.Flags & TCell::cfText)) {
        HideCellHint();
        return;
    }
    QFont f = font();
    // The text is measured in the style of the cell, since bold text is wider and would otherwise
    // seem to fit.
    f.setBold(cell.Bold);
    f.setItalic(cell.Italic);
    QRect r = cell.Rect;
    if (column->DrawTree() && root_ != nullptr && row->Node != nullptr)
        r.setLeft(r.left() + tree_indent(row->Node, root_->depth(), true));
    const int text_width = QFontMetrics(f).horizontalAdvance(cell.Text);
    // A hint appears only for text that is cut off. With 8 pixels of padding, a 100 pixel cell
    // holds 92 pixels of text, and 93 brings up the hint.
    if (r.width() >= text_width + 8) {
        HideCellHint();
        return;
    }
    r.setWidth(text_width + 8);
    const QPoint top_left = viewport()->mapToGlobal(r.topLeft());
    hint_->setFont(f);
    hint_->setProperty("text", cell.Text);
    hint_->setGeometry(top_left.x() - 1, top_left.y() - 1, r.width() + 1, r.height() - 3);
    hint_->show();
    hint_->update();
    hint_row_ = row;
    hint_column_ = column;
}

void TPlan::HideCellHint() {
    // Forgetting the cell makes the next ShowCellHint start afresh, even for the same cell.
    hint_row_ = nullptr;
    hint_column_ = nullptr;
    if (hint_ != nullptr) hint_->hide();
}

} // namespace KV
