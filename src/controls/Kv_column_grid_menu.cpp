// The column grid's menu button in the top-left cell, the grid menu it opens,
// the commands of that menu, and moving columns by dragging their headers
// (rows are dragged in Kv_column_grid_rows.cpp).
#include "controls/Kv_column_grid.h"

#include "controls/dlg_cols.h"
#include "controls/image_list.h"
#include "core/Kv_localization.h"
#include "platform/forms/qt_strings.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <cstdlib>

// Draws and serves the button in the top-left cell, runs the commands of the menu behind it, and
// lets the user drag column headers. A press on the button is only noted; the menu opens when the
// mouse is released over it. A column drag runs through three members: MouseDown sets dragCol_,
// mouseMoveEvent sets dragTarget_ once the pointer has gone far enough, and mouseReleaseEvent
// clears both and moves the column. While a target is set, paintEvent marks the landing place. Row
// drags pass through the same handlers and take precedence on release.
Image_List* KV_column_grid::Images = nullptr;

namespace {

// Indexes of the control library's built-in texts.
constexpr int text_choose_columns = 2;
constexpr int text_export_into_file = 3;
constexpr int text_one_row_list = 4;
constexpr int text_adjust_col_size = 5;

// A header press turns into a column drag once the pointer has moved this far.
constexpr int drag_start_px = 5;

QIcon menu_icon(const Image_List* images, int index) {
    if (images == nullptr || index >= images->count()) return {};
    QPixmap picture(images->width(), images->height());
    // A new pixmap has undefined content, so it has to be cleared before a picture with
    // transparent parts is drawn on it.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    images->draw(p, 0, 0, index);
    return QIcon(picture);
}

} // namespace

// The position in the texts array serves as the index into actions(), as the case in menuItemClick
// and, through the action's data, as the picture index. Moving or inserting an entry means
// changing all of these together.
void KV_column_grid::createMenuItems() {
    gridMenu_ = new QMenu(this);
    const int texts[] = {text_choose_columns, text_export_into_file, text_one_row_list, text_adjust_col_size};
    for (int position = 0; position < 4; ++position) {
        QAction* action = gridMenu_->addAction(to_qstring(kv_text(texts[position])));
        action->setData(position);
        QObject::connect(action, &QAction::triggered, this, [this, position] { menuItemClick(position); });
    }
    // The column dialog entry starts hidden; setMenuColsVisible turns it on.
    gridMenu_->actions().at(0)->setVisible(false);
    gridMenu_->actions().at(2)->setCheckable(true);
    // The export entry stays disabled for a grid created while export was off.
    exportEnabled_ = EnableExport;
    gridMenu_->actions().at(1)->setEnabled(exportEnabled_);
}

void KV_column_grid::setShowButtonAndMenu(bool show) {
    if (show == showButtonAndMenu_) return;
    showButtonAndMenu_ = show;
    InvalidateCell(0, 0);
}

void KV_column_grid::setButtonWidth(int width) {
    if (width == buttonWidth_) return;
    buttonWidth_ = width;
    InvalidateCell(0, 0);
}

// The hit area is narrower than the button in a small cell: with buttonWidth_ 15, a cell 60 wide
// gives 15, while a cell 10 wide gives 7. Both edges count as inside.
bool KV_column_grid::pointInMenuButtonRect(int x, int y) const {
    if (!showButtonAndMenu_) return false;
    const QRect r = CellRect(0, 0);
    if (r.isNull() || r.width() < 0) return false;
    const int w = std::min(buttonWidth_, r.width() - 3);
    return x >= r.left() && x <= r.left() + w && y >= r.top() && y <= r.top() + r.height();
}

void KV_column_grid::setMenuColsVisible(bool visible) {
    gridMenu_->actions().at(0)->setVisible(visible);
}

bool KV_column_grid::getMenuColsVisible() const {
    return gridMenu_->actions().at(0)->isVisible();
}

void KV_column_grid::popupGridMenu() {
    const QRect r = CellRect(0, 0);
    const QPoint at = viewport()->mapToGlobal(QPoint(r.left(), r.top() + r.height()));
    // The handler runs before the list of actions is read, so entries it adds get a picture too.
    // What it does to the visibility of entries 1 and 3 or the check mark of entry 2 is
    // overwritten below.
    if (OnBeforePopupGridMenu) OnBeforePopupGridMenu(this);
    const QList<QAction*> items = gridMenu_->actions();
    items.at(1)->setVisible(SaveDialog != nullptr);
    items.at(2)->setChecked(OneLineList());
    items.at(3)->setVisible(DblClickAdjustColumnSize);
    // Each item carries the index of its picture.
    for (QAction* item : items)
        if (!item->isSeparator()) item->setIcon(menu_icon(Images, item->data().toInt()));
    // popup() returns at once; the chosen command arrives later through menuItemClick.
    gridMenu_->popup(at);
}

void KV_column_grid::menuItemClick(int position) {
    switch (position) {
    case 0:
        executeColumnDialog();
        break;
    case 1:
        if (exportEnabled_) ExportGridToFile();
        break;
    case 2:
        switchOneLineList();
        break;
    case 3:
        AdjustAllColSizes(0);
        break;
    default:
        break;
    }
}

// ---- commands

void KV_column_grid::switchOneLineList() {
    DontUpdateView();
    // The handler is called before UpdateView, so changes it makes to the grid are covered by the
    // same update. The layout is stored last, with the new mode already set.
    setOneLineList(!OneLineList());
    if (OnOneLineListChanged) OnOneLineListChanged(this);
    UpdateView();
    WriteColumnsToConfig();
}

void KV_column_grid::AdjustAllColSizes(int flag) {
    for (int c = logicalFixedCols_; c < ColCount(); ++c) {
        // Hidden columns have width -1 and have to stay hidden, so they are passed over. The align
        // column is left out because recalcAlignColSize sizes it after the loop from the widths
        // set here.
        if (ColWidths(c) <= 0 || get_col_id(c) == alignColId_) continue;
        setColWidths(c, getCellsMaxWidth(c, flag));
    }
    recalcAlignColSize(-1);
    viewport()->update();
}

void KV_column_grid::executeColumnDialog() {
    Tdlg_cols dialog(window(), this);
    dialog.load_cols_to_list();
    dialog.apply_grid_colors();
    dialog.exec();
    // The layout is stored however the dialog was closed, as the result of exec() is not looked
    // at. It is stored again below because the align column may change after this point.
    WriteColumnsToConfig();
    if (dialog.align_check_enabled()) {
        if (dialog.align_checked()) {
            setAlignColId(init_.align_col_id);
            // The id serves as an index into Columns, and it can be negative (-1 for none, -2 for
            // shared width), so it is checked first.
            if (init_.align_col_id >= 0 && init_.align_col_id < static_cast<int>(Columns.size()))
                AlignColMinWidth = Columns[static_cast<std::size_t>(init_.align_col_id)].Width;
        } else {
            setAlignColId(-1);
        }
        WriteColumnsToConfig();
    }
    if (OnColumnDialogClose) OnColumnDialogClose(this);
}

// Brings back the defined order, widths and visibility. Editors and the sort column are remembered
// by id beforehand, because positions lose their meaning once the order is reset.
void KV_column_grid::set_to_default() {
    const std::vector<QWidget*> editors_by_id = saveColEditors();
    const int sort_id = getSortColId();
    const bool valid = viewValid;
    viewValid = false;
    DenyRepaint();
    // Aligning is off while the widths are rewritten and comes back near the end, when the order
    // and the widths are in place.
    setAlignColId(-1);
    for (int c = 0; c < ColCount(); ++c)
        KV_editors_grid::setColEditors(c, nullptr);
    // From here on an id equals its visible index, which is why the loop below can use id both for
    // the editor and for the base class's column width.
    std::iota(col_ids_.begin(), col_ids_.end(), 0);
    std::iota(col_nrs_.begin(), col_nrs_.end(), 0);
    for (int id = 0; id < ColCount() && id < static_cast<int>(Columns.size()); ++id) {
        const KV_column& c = Columns[static_cast<std::size_t>(id)];
        setColEditors(id, editors_by_id[static_cast<std::size_t>(id)]);
        // The defined width is kept for a hidden column as well, although the grid itself gets -1
        // for it.
        kept_widths_[static_cast<std::size_t>(id)] = c.Width;
        KV_standard_grid::setColWidths(id, c.Hidden ? -1 : c.Width);
    }
    // The sort column is looked up again by id: a sorted column with id 3 that was shown at 1 is
    // at 3 after the reset.
    setSortColNumber(get_col_nr(sort_id));
    const int align = init_.align_col_id;
    if (align >= 0 && align < ColCount()) KV_standard_grid::setColWidths(get_col_nr(align), AlignColMinWidth);
    viewValid = valid;
    AllowRepaint();
    setAlignColId(align);
    if (align >= 0 && align < static_cast<int>(Columns.size()))
        AlignColMinWidth = Columns[static_cast<std::size_t>(align)].Width;
    setFixedCols(logicalFixedCols_);
    ColWidthsChanged();
}

// ---- painting and mouse

void KV_column_grid::invokeCellDataEvent() {
    // The text edge is moved after the base call so that this setting stands. With a button width
    // of 15 the text starts at 16, or at the right edge if the cell ends before that, so the
    // rectangle never turns inside out.
    KV_editors_grid::invokeCellDataEvent();
    // The button covers the left part of the top-left cell; its text starts after it.
    if (showButtonAndMenu_ && cellData.col == 0 && cellData.row == 0)
        textRect.setLeft(std::min(buttonWidth_ + 1, textRect.right()));
}

void KV_column_grid::finishCellDrawing(QPainter& p) {
    if (showButtonAndMenu_ && cellData.col == 0 && cellData.row == 0 && FixedRows() > 0)
        draw_menu_button(p, QRect(0, 0, buttonWidth_ + 1, cellData.rect.height() + 1), menuButtonDown_,
                         Colors());
    KV_editors_grid::finishCellDrawing(p);
}

void KV_column_grid::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    if (FixedRows() > 0 && pointInMenuButtonRect(x, y)) {
        // The press ends here, so it neither selects a cell nor starts a drag. Any mouse button
        // will do.
        menuButtonDown_ = true;
        InvalidateCell(0, 0);
        return;
    }
    int col = -1, row = -1, sizing = -1;
    MouseToCell(x, y, col, row);
    pressY_ = y;
    pressCol_ = col;
    pressRow_ = row;
    dragCol_ = -1;
    // This only arms a column drag: it takes the left button on a header cell right of the fixed
    // columns and outside the resize zone. The base class still gets the press, since it may turn
    // out to be a plain click.
    if (button == Qt::LeftButton && (Options() & goColMoving) && row >= 0 && row < FixedRows() &&
        col >= FixedCols() && !inSizingZone(x, y, sizing)) {
        dragCol_ = col;
        dragStartX_ = x;
    }
    KV_editors_grid::MouseDown(button, shift, x, y);
}

void KV_column_grid::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    if (showButtonAndMenu_ && menuButtonDown_) {
        // The button comes up again wherever the mouse is released; moving off it before the
        // release cancels the menu.
        menuButtonDown_ = false;
        InvalidateCell(0, 0);
        if (pointInMenuButtonRect(x, y)) {
            if (isEnabled() && focusPolicy() != Qt::NoFocus) setFocus(Qt::OtherFocusReason);
            popupGridMenu();
        }
    }
    KV_editors_grid::MouseUp(button, shift, x, y);
}

// Gives a landing column even when the pointer is off the columns: left of the grid it is the
// first movable one, otherwise the last visible one. Fixed columns are never a target.
int KV_column_grid::header_drag_target(int x) const {
    int col = -1, row = -1;
    MouseToCell(x, 0, col, row);
    if (col < 0) return x < 0 ? FixedCols() : GetLastVisibleCol(-1);
    return std::max(col, FixedCols());
}

void KV_column_grid::mouseMoveEvent(QMouseEvent* e) {
    if (dragCol_ >= 0 && (e->buttons() & Qt::LeftButton)) {
        const int x = e->position().toPoint().x();
        // The distance counts only until a target exists. A press at 100 starts dragging at 106,
        // not at 105, and after that the pointer may come back close to the start without ending
        // the drag.
        if (dragTarget_ < 0 && std::abs(x - dragStartX_) <= drag_start_px) return;
        const int target = header_drag_target(x);
        if (target != dragTarget_) {
            dragTarget_ = target;
            viewport()->update();
        }
        viewport()->setCursor(Qt::SizeAllCursor);
        return;
    }
    if (!rowMoving_ && may_start_row_drag(e)) start_row_drag(e->position().toPoint());
    if (rowMoving_) {
        follow_row_drag(e->position().toPoint().y());
        return;
    }
    KV_editors_grid::mouseMoveEvent(e);
}

void KV_column_grid::mouseReleaseEvent(QMouseEvent* e) {
    if (rowMoving_) {
        drop_row(e->position().toPoint());
        return;
    }
    const int from = dragCol_, to = dragTarget_;
    // Both members are cleared before anything is repainted, so that the landing mark disappears.
    // A header press that never became a drag has to below 0 and goes on to the base class as a
    // click.
    dragCol_ = dragTarget_ = -1;
    if (from >= 0 && to >= 0) {
        viewport()->setCursor(Qt::ArrowCursor);
        // The moved column is stored with the layout at once, like a resize.
        if (to != from) MoveColumn(from, to);
        viewport()->update();
        // The base release handler is passed by on this path, so the flag is reset here.
        ignoreMouseUp = false;
        return;
    }
    KV_editors_grid::mouseReleaseEvent(e);
}

void KV_column_grid::paintEvent(QPaintEvent* e) {
    KV_editors_grid::paintEvent(e);
    if (rowMoving_) paint_row_move_mark();
    if (dragCol_ < 0 || dragTarget_ < 0) return;
    // Where the dragged column will land: a bar at the near edge of the target.
    const QRect target = CellRect(dragTarget_, 0);
    if (target.isNull()) return;
    // Dragged to the right, the column lands behind the target, so the bar stands at the target's
    // right edge; dragged to the left, it lands before it. Moving column 2 to 5 marks the right
    // edge of 5, and moving it to 1 the left edge of 1.
    const int x = dragTarget_ > dragCol_ ? target.left() + target.width() : target.left();
    QPainter p(viewport());
    p.fillRect(QRect(x - 1, 0, 3, viewport()->height()), QColor(0x20, 0x40, 0xA0));
}
