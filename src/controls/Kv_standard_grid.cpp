/*
 * Keeps a grid's sizes, scroll position, current cell and row checks in step with each other. The
 * row and column counts change by resizing the vectors of heights and widths, after which
 * countsChanged pulls the positions back into range and has the sizes measured again. viewValid
 * holds measuring back while it is false, and scrollSync_ keeps the scroll bars from writing back
 * a position that is just being shown on them. Moves of the current cell pass through
 * move_current, where the owner's select events can refuse them. The checks have their own path
 * through checkRow, which keeps the flags and checkCount together.
 */
#include "controls/Kv_standard_grid.h"
#include "controls/grid_links.h"

#include "controls/Accessibility.h"

#include "platform/forms/qt_strings.h"
#include "platform/forms/window_messages.h"
#include "platform/processes.h"

#include <QtGui/QAccessible>
#include <QtGui/QClipboard>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>

#include <algorithm>

bool KV_standard_grid::touchMode = false;
int KV_standard_grid::touchModeMargin = 4;
// The wheel scrolls the rows, as in every list of the desktop; off, it moves the current row.
bool KV_standard_grid::useWinScrolling = true;
int KV_standard_grid::minColumnWidth = 10;
Grid_Checkbox_Images KV_standard_grid::CheckboxImages;
// The constructor takes over the pointers and not the tables, so a table set here has to outlive
// the grids built with it.
const std::vector<KV_FONT>* KV_standard_grid::DefaultFontTable = nullptr;
const std::vector<TEXT_ELEM>* KV_standard_grid::DefaultTextElemTable = nullptr;

KV_standard_grid::KV_standard_grid(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the viewport before a paint, so the painting has to cover every pixel of
    // it.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setMouseTracking(true);
    fonts_ = DefaultFontTable;
    elems_ = DefaultTextElemTable;
    colors_.OnChange = [this](KV_Colors&) { colors_changed(); };
    colors_.derive_fixed_gradient(fixedHi, fixedLo);
    colWidths_.assign(5, defaultColWidth_);
    rowHeights_.assign(5, defaultRowHeight_);
    checks.assign(rowHeights_.size(), false);
}

KV_standard_grid::~KV_standard_grid() = default;

void KV_standard_grid::colors_changed() {
    colors_.derive_fixed_gradient(fixedHi, fixedLo);
    viewport()->update();
}

// ---- shape

void KV_standard_grid::countsChanged(int old_rows) {
    // The fixed counts are settled first because they are the lower bounds of the positions below.
    // At least one column and row stay free: 3 columns with 5 fixed become 2 fixed. The inner
    // std::max keeps the upper bound of each clamp from falling below the lower one; in an empty
    // grid the positions become 0 although no cell 0 exists.
    fixedCols_ = std::min(fixedCols_, std::max(ColCount() - 1, 0));
    fixedRows_ = std::min(fixedRows_, std::max(RowCount() - 1, 0));
    leftCol_ = std::clamp(leftCol_, fixedCols_, std::max(ColCount() - 1, fixedCols_));
    topRow_ = std::clamp(topRow_, fixedRows_, std::max(RowCount() - 1, fixedRows_));
    col_ = std::clamp(col_, fixedCols_, std::max(ColCount() - 1, fixedCols_));
    row_ = std::clamp(row_, fixedRows_, std::max(RowCount() - 1, fixedRows_));
    if (useChecks_ && RowCount() > old_rows && checks.size() < rowHeights_.size())
        checks.resize(rowHeights_.size(), false);
    updateScrollBars();
    updateColsRowsSizes(-1);
    viewport()->update();
}

void KV_standard_grid::setColCount(int count) {
    // A negative count has to become 0 before the cast, or it would turn into a huge unsigned
    // size. Columns that remain keep their width; only new ones get the default.
    colWidths_.resize(static_cast<std::size_t>(std::max(count, 0)), defaultColWidth_);
    countsChanged(RowCount());
}

void KV_standard_grid::setRowCount(int count) {
    const int old_rows = RowCount();
    rowHeights_.resize(static_cast<std::size_t>(std::max(count, 0)), defaultRowHeight_);
    countsChanged(old_rows);
}

void KV_standard_grid::setFixedCols(int count) {
    fixedCols_ = std::max(count, 0);
    leftCol_ = std::max(leftCol_, fixedCols_);
    countsChanged(RowCount());
}

void KV_standard_grid::setFixedRows(int count) {
    fixedRows_ = std::max(count, 0);
    topRow_ = std::max(topRow_, fixedRows_);
    countsChanged(RowCount());
}

// Overwrites the heights set for single rows too, but only when the default really changes.
void KV_standard_grid::setDefaultRowHeight(int height) {
    if (height == defaultRowHeight_) return;
    defaultRowHeight_ = height;
    std::fill(rowHeights_.begin(), rowHeights_.end(), height);
    updateScrollBars();
    viewport()->update();
}

// Unlike the row height, the same width set again is not ignored: it puts every column back to the
// default.
void KV_standard_grid::setDefaultColWidth(int width) {
    defaultColWidth_ = width;
    std::fill(colWidths_.begin(), colWidths_.end(), width);
    updateColsRowsSizes(-1);
    updateScrollBars();
    viewport()->update();
}

void KV_standard_grid::setRowHeights(int row, int height) {
    if (row < 0 || row >= RowCount() || rowHeights_[static_cast<std::size_t>(row)] == height) return;
    rowHeights_[static_cast<std::size_t>(row)] = height;
    // While rows are being measured or painting is off, only the number is stored; whoever changes
    // many rows then refreshes once at the end.
    if (!isMetering() && !paintOff) {
        updateScrollBars();
        viewport()->update();
    }
}

void KV_standard_grid::setLeftCol(int col) {
    col = std::clamp(col, fixedCols_, std::max(ColCount() - 1, fixedCols_));
    if (col == leftCol_) return;
    leftCol_ = col;
    updateScrollBars();
    viewport()->update();
}

void KV_standard_grid::setTopRow(int row) {
    row = std::clamp(row, fixedRows_, std::max(RowCount() - 1, fixedRows_));
    if (row == topRow_) return;
    topRow_ = row;
    updateScrollBars();
    // Rows that have just come into view may not have been measured yet.
    CheckVisibleRowsHeight();
    viewport()->update();
}

void KV_standard_grid::setCol(int col) {
    move_current(col, row_);
}

// Counts the rows that fit whole under the fixed ones. With 100 pixels of room and rows of 24 plus
// a line of 1, four rows use exactly 100 and the fifth would need 125, so the answer is 4. It is
// at least 1, even when the first row is taller than the view, so that paging still moves.
int KV_standard_grid::VisibleRowCount() const {
    const int room = viewport()->height() - get_some_rows_height(0, fixedRows_);
    int used = 0, count = 0;
    for (int r = topRow_; r < RowCount(); ++r) {
        used += RowHeights(r) + GridLineWidth();
        if (used > room) break;
        ++count;
    }
    return std::max(count, 1);
}

int KV_standard_grid::VisibleColCount() const {
    const int room = viewport()->width() - get_some_cols_width(0, fixedCols_);
    int used = 0, count = 0;
    for (int c = leftCol_; c < ColCount(); ++c) {
        used += ColWidths(c) + GridLineWidth();
        if (used > room) break;
        ++count;
    }
    return std::max(count, 1);
}

// Sums the half-open range from first up to but not including end, cut to the grid's columns. A
// hidden column has width -1, so with a line of 1 it adds nothing.
int KV_standard_grid::get_some_cols_width(int first, int end) const {
    int w = 0;
    for (int c = std::max(first, 0); c < std::min(end, ColCount()); ++c)
        w += ColWidths(c) + GridLineWidth();
    return w;
}

int KV_standard_grid::get_some_rows_height(int first, int end) const {
    int h = 0;
    for (int r = std::max(first, 0); r < std::min(end, RowCount()); ++r)
        h += RowHeights(r) + GridLineWidth();
    return h;
}

QRect KV_standard_grid::CellRect(int col, int row) const {
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount() || ColWidths(col) < 0) return {};
    // Cells scrolled out between the fixed part and the first one in view have no place on the
    // screen.
    if ((col >= fixedCols_ && col < leftCol_) || (row >= fixedRows_ && row < topRow_)) return {};
    // A free column is placed after the fixed ones and counted from leftCol_. With one fixed
    // column, leftCol_ 3, widths of 50 and lines of 1, column 4 starts at 51 + 51 = 102.
    const int x = col < fixedCols_ ? get_some_cols_width(0, col)
                                   : get_some_cols_width(0, fixedCols_) + get_some_cols_width(leftCol_, col);
    // Rows are only walked from TopRow, so the walk does not grow with the rows above.
    int y = get_some_rows_height(0, std::min(row, fixedRows_));
    if (row >= fixedRows_) {
        for (int r = topRow_; r < row; ++r) {
            y += RowHeights(r) + GridLineWidth();
            if (y > viewport()->height()) return {};
        }
    }
    return QRect(x, y, ColWidths(col), RowHeights(row));
}

QRect KV_standard_grid::span_rect(int first, int last, int row) const {
    // A scrolled column left of the view has no rectangle: the caption begins where the view does.
    if (first >= fixedCols_ && first < leftCol_) first = leftCol_;
    // CellRect is empty for a hidden column, which would empty the whole span, so hidden columns
    // at the left end are passed over. The last column is not moved, so a hidden one there does
    // give an empty result.
    while (first <= last && first < ColCount() && ColWidths(first) < 0)
        ++first;
    if (first > last) return {};
    const QRect left = CellRect(first, row), right = CellRect(last, row);
    if (left.isEmpty() || right.isEmpty()) return {};
    return QRect(left.topLeft(), right.bottomRight());
}

QRect KV_standard_grid::BoxRect(int left, int top, int right, int bottom) const {
    QRect box;
    // Rows well below the view add nothing, so the row step jumps past bottom and ends the loop.
    // With topRow_ 10 and 5 rows visible, row 16 is the last one looked at, however large bottom
    // is.
    for (int c = left; c <= right; ++c)
        for (int r = top; r <= bottom; r = r < topRow_ + VisibleRowCount() + 1 ? r + 1 : bottom + 1)
            box |= CellRect(c, r).adjusted(0, 0, 1, 1);
    return box;
}

void KV_standard_grid::MouseToCell(int x, int y, int& col, int& row) const {
    // Column and row are found separately, and each stays -1 when the point lies outside, so a
    // caller has to test both.
    col = row = -1;
    int pos = 0;
    for (int c = 0; c < ColCount() && pos <= x; ++c) {
        // Jumps from the fixed columns straight to the first one in view, as the screen does. The
        // grid line counts as part of the cell before it.
        if (c >= fixedCols_ && c < leftCol_) c = leftCol_;
        if (c >= ColCount()) break;
        const int w = ColWidths(c) + GridLineWidth();
        if (w > 0 && x >= pos && x < pos + w) {
            col = c;
            break;
        }
        pos += w;
    }
    pos = 0;
    for (int r = 0; r < RowCount() && pos <= y; ++r) {
        if (r >= fixedRows_ && r < topRow_) r = topRow_;
        if (r >= RowCount()) break;
        const int h = RowHeights(r) + GridLineWidth();
        if (h > 0 && y >= pos && y < pos + h) {
            row = r;
            break;
        }
        pos += h;
    }
}

void KV_standard_grid::updateScrollBars() {
    // Setting a range or value makes Qt call scrollContentsBy. Without this flag a value cut to a
    // half-updated range would be read back into topRow_ or leftCol_.
    scrollSync_ = true;
    const int rows = std::max(RowCount() - fixedRows_, 0);
    const int page = viewport()->height() > 0 ? VisibleRowCount() : 1;
    // The bars count rows and columns, not pixels: 100 rows with 1 fixed and 20 visible give a
    // maximum of 79.
    verticalScrollBar()->setRange(0, std::max(rows - page, 0));
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setValue(topRow_ - fixedRows_);
    const int cols = std::max(ColCount() - fixedCols_, 0);
    const int hpage = viewport()->width() > 0 ? VisibleColCount() : 1;
    // VisibleColCount counts from leftCol_, so it gives too few in a grid scrolled to the right;
    // the total width decides whether there is anything to scroll.
    const bool fits = get_some_cols_width(0, ColCount()) <= viewport()->width();
    horizontalScrollBar()->setRange(0, fits ? 0 : std::max(cols - hpage, 0));
    horizontalScrollBar()->setPageStep(hpage);
    horizontalScrollBar()->setValue(leftCol_ - fixedCols_);
    scrollSync_ = false;
}

void KV_standard_grid::scrollContentsBy(int, int) {
    if (scrollSync_) return;
    // The distances Qt passes are ignored, since the bars already hold the new position in rows
    // and columns.
    topRow_ = std::clamp(fixedRows_ + verticalScrollBar()->value(), fixedRows_,
                         std::max(RowCount() - 1, fixedRows_));
    leftCol_ = std::clamp(fixedCols_ + horizontalScrollBar()->value(), fixedCols_,
                          std::max(ColCount() - 1, fixedCols_));
    CheckVisibleRowsHeight();
    viewport()->update();
}

// ---- view and repaint control

void KV_standard_grid::DontUpdateView() {
    // From here on the measuring methods return early, so many changes can be made cheaply;
    // UpdateView ends this and catches up with one measuring pass.
    viewValid = false;
}

void KV_standard_grid::UpdateView() {
    viewValid = true;
    updateColsRowsSizes(-1);
}

void KV_standard_grid::AllowRepaint() {
    repaintAllowed = true;
    viewport()->update();
}

// Switches the same flag as DontUpdateView and UpdateView, but only repaints and measures nothing.
void KV_standard_grid::setValidData(bool valid) {
    viewValid = valid;
    if (valid && isVisible()) viewport()->update();
}

void KV_standard_grid::Invalidate() {
    update();
    viewport()->update();
}

void KV_standard_grid::InvalidateCell(int col, int row) {
    viewport()->update(BoxRect(col, row, col, row));
}

void KV_standard_grid::InvalidateRow(int row) {
    viewport()->update(BoxRect(0, row, std::min(leftCol_ + VisibleColCount(), ColCount() - 1), row));
}

void KV_standard_grid::InvalidateCol(int col) {
    viewport()->update(BoxRect(col, 0, col, std::min(topRow_ + VisibleRowCount(), RowCount() - 1)));
}

// ---- rows and columns

void KV_standard_grid::setRow(int row) {
    // With no free row there is nothing to select, and the clamp below would get its bounds the
    // wrong way round.
    if (RowCount() <= fixedRows_) return;
    move_current(col_, std::clamp(row, fixedRows_, RowCount() - 1));
}

void KV_standard_grid::SelectRow(int row) {
    setRow(row);
    // With BlockFirstRow the top place in the view stands for the first free row (see
    // AdjustRowNumber), so a selected row that landed there moves one further down.
    if (BlockFirstRow && topRow_ > fixedRows_ && row_ == topRow_) setRow(row_ + 1);
    // Keeps the row asked for, not the one reached; SetCheckAdd and SetCheckUpTo start from it.
    lastRow = row;
    // A loop, because setTopRow can measure new rows and so change how many fit. Row 30 with 10
    // visible gives top row 22, one row to spare below it. Each pass moves down at least one row,
    // so it ends.
    while (row_ >= topRow_ + VisibleRowCount() && topRow_ < RowCount() - 1)
        setTopRow(std::max(row_ - VisibleRowCount() + 2, topRow_ + 1));
    notifyWinEvents(col_, row_);
}

bool KV_standard_grid::IsCurrentRowVisible() const {
    return topRow_ <= row_ && row_ < topRow_ + VisibleRowCount();
}

void KV_standard_grid::SetCurrentRowVisible(bool centre) {
    // Sizes must be up to date before the visible rows are counted.
    UpdateView();
    const int visible = VisibleRowCount();
    const bool all_visible = RowCount() - fixedRows_ <= visible;
    // The distance below the top row that the current row may have. With 10 visible and row 30 too
    // far down, the top row becomes 25 when centred and 21 otherwise. Scrolling up leaves 4 rows
    // above: row 50 gives top row 46.
    const int n = centre && !all_visible ? visible / 2 : visible - 1;
    if (row_ - topRow_ > n) setTopRow(row_ - n);
    if (row_ < topRow_) setTopRow(std::max(row_ - 4, fixedRows_));
}

// Maps the row at the top of the view to the first free row when BlockFirstRow is on. With
// fixedRows_ 1 and topRow_ 20, row 20 becomes 1 and row 21 stays 21.
int KV_standard_grid::AdjustRowNumber(int row) const {
    return BlockFirstRow && row == topRow_ ? fixedRows_ : row;
}

void KV_standard_grid::setColWidths(int col, int width) {
    if (col < 0 || col >= ColCount()) return;
    // A width of -1 means hidden, and anything lower is stored as -1.
    colWidths_[static_cast<std::size_t>(col)] = std::max(width, -1);
    // The real width of the aligned column is worked out from the room left over, so a width set
    // for it serves as its minimum.
    if (col == alignColNumber_) AlignColMinWidth = width;
    updateColsRowsSizes(-1);
    updateScrollBars();
    viewport()->update();
}

void KV_standard_grid::setAlignColNumber(int col) {
    alignColNumber_ = col;
    updateColsRowsSizes(-1);
}

void KV_standard_grid::setAutoRowHeight(bool on) {
    if (on != autoRowHeight_) viewport()->update();
    autoRowHeight_ = on;
}

void KV_standard_grid::setAutoSize(bool on) {
    autoSize_ = on;
    if (on) updateColsRowsSizes(-1);
}

void KV_standard_grid::setOneLineList(bool on) {
    oneLineList_ = on;
    viewport()->update();
}

void KV_standard_grid::setSortColNumber(int col) {
    if (col != sortColNumber_) viewport()->update();
    sortColNumber_ = col;
}

void KV_standard_grid::setSortColType(SORT_COL_TYPE type) {
    if (type != sortColType_) viewport()->update();
    sortColType_ = type;
}

// Steps left over hidden columns. When none is visible down to the fixed ones it returns
// fixedCols_ - 1, which adjustColumnSize turns away.
int KV_standard_grid::getNearestVisibleColumn(int col) const {
    while (col >= fixedCols_ && col < ColCount() && ColWidths(col) == -1)
        --col;
    return col;
}

int KV_standard_grid::getCellsMaxWidth(int col, int maxRows) {
    // 0 means all rows. Counting starts at row 0, so the fixed rows take part and use up some of
    // maxRows.
    const int rows = maxRows == 0 ? RowCount() : std::min(maxRows, RowCount());
    int w = minColumnWidth;
    for (int r = 0; r < rows; ++r)
        w = std::max(w, GetCellTextWidth(col, r));
    return w + GridLineWidth();
}

void KV_standard_grid::adjustColumnSize(int col, int maxRows) {
    const int c = getNearestVisibleColumn(col);
    if (c != alignColNumber_ && c >= fixedCols_ && c < ColCount())
        setColWidths(c, getCellsMaxWidth(c, maxRows));
}

// ---- sizes

void KV_standard_grid::updateColsRowsSizes(int width) {
    if (!viewValid) return;
    // Clearing the flag makes a nested call return at once. It has to be set again before the rows
    // are measured, because UpdateRowHeight and CheckVisibleRowsHeight do nothing without it.
    viewValid = false;
    recalcAlignColSize(width);
    viewValid = true;
    if (autoSize_)
        checkAllRowsHeight();
    else
        CheckVisibleRowsHeight();
}

// Gives the aligned column what the others leave. In a view 500 wide with three columns, lines of
// 1 and other widths of 100 and 150, 253 are used and 247 remain. A negative width means that of
// the viewport.
void KV_standard_grid::recalcAlignColSize(int width) {
    if (width < 0) width = viewport()->width();
    alignColAtMin = false;
    if (alignColNumber_ < 0 || alignColNumber_ >= ColCount()) return;
    int used = ColCount() * GridLineWidth();
    for (int c = 0; c < ColCount(); ++c)
        if (c != alignColNumber_) used += ColWidths(c);
    int w = width - used;
    int narrowest = AlignColMinWidth;
    // With a visible column to its right, the aligned one may shrink to about six digits, below
    // its own minimum, before it pushes that column out of the view.
    if (AlignColGivesWay) {
        bool after = false;
        for (int c = alignColNumber_ + 1; c < ColCount() && !after; ++c)
            after = ColWidths(c) > 0;
        if (after)
            narrowest = std::min(AlignColMinWidth, fontMetrics().horizontalAdvance(QLatin1Char('8')) * 6);
    }
    if (w < narrowest) {
        // Tells checkAllRowsHeight that the columns may be wider than the view and that a
        // horizontal bar may need room.
        alignColAtMin = true;
        w = narrowest;
    }
    if (ColWidths(alignColNumber_) != w) {
        // Written directly, since setColWidths would take this width for the new minimum and start
        // the sizing again.
        colWidths_[static_cast<std::size_t>(alignColNumber_)] = w;
        viewport()->update();
    }
}

// Returns the height the row needs and stores it unless the row is hidden, whose -1 must survive.
// It refreshes nothing itself; the callers update the bars and the viewport after their loops.
int KV_standard_grid::UpdateRowHeight(int row, bool forEditor) {
    if (row < 0 || row >= RowCount()) return 0;
    if (!viewValid) return RowHeights(row);
    int h = defaultRowHeight_;
    // A counter and not a flag, so that a nested measurement does not end the outer one.
    ++meterCount;
    for (int c = 0; c < ColCount(); ++c)
        if (ColWidths(c) != -1) h = std::max(h, findRowHeight(c, row, forEditor && c == col_));
    --meterCount;
    // With a default height of 20 and the margin of 4, touch rows are at least 28 high.
    if (touchMode) h = std::max(h, defaultRowHeight_ + 2 * touchModeMargin);
    if (OnDrawCellSetRowHeight) OnDrawCellSetRowHeight(this, AdjustRowNumber(row), h);
    if (RowHeights(row) != -1 && RowHeights(row) != h) rowHeights_[static_cast<std::size_t>(row)] = h;
    return h;
}

void KV_standard_grid::CheckVisibleRowsHeight() {
    if (!autoRowHeight_ || RowCount() == 0 || !viewValid) return;
    for (int r = 0; r < fixedRows_; ++r)
        UpdateRowHeight(r, false);
    // VisibleRowCount is asked again at each step, because the heights just stored change how many
    // rows fit. The extra row is the one cut off at the bottom edge.
    for (int r = topRow_; r < topRow_ + VisibleRowCount() + 1 && r < RowCount(); ++r)
        UpdateRowHeight(r, false);
    updateScrollBars();
    viewport()->update();
}

void KV_standard_grid::checkAllRowsHeight() {
    // Setting the height below resizes the grid, which can lead back here. Being static, the flag
    // is shared by all grids.
    static bool running = false;
    if (running || !autoRowHeight_ || RowCount() == 0) return;
    running = true;
    int sum = 0;
    for (int r = 0; r < RowCount(); ++r)
        sum += UpdateRowHeight(r, false) + GridLineWidth();
    if (OnRowSizeChanged) OnRowSizeChanged(this);
    if (autoSize_) {
        int h = sum + 2;
        if (alignColAtMin) h += horizontalScrollBar()->sizeHint().height();
        setFixedHeight(h);
    }
    updateScrollBars();
    viewport()->update();
    running = false;
}

// ---- cells and input helpers

void KV_standard_grid::CopyCellToClipboard(int col, int row) {
    QGuiApplication::clipboard()->setText(GetCellText(col, row));
}

void KV_standard_grid::GetCellFromCursor(int& col, int& row) const {
    const QPoint p = viewport()->mapFromGlobal(QCursor::pos());
    MouseToCell(p.x(), p.y(), col, row);
}

void KV_standard_grid::InvokeCustomEditor(const GridCellData& cell) {
    // Filled before the message goes out, because the message itself carries no cell.
    editorCell = GridEditorCell{cell.row, cell.col, cell.dataCol, cell.text, cell.item};
    post_message(this, MessageCustomEditor);
}

void KV_standard_grid::invokeOnLinkClickEvent(int col, int row) {
    if (col < 0 || row < 0) return;
    // Brings cellData to this cell before its flags and text are read. A cell with both link flags
    // counts as a plain link, since gcsLink is tested first.
    GetCellState(col, row);
    if (cellData.has_flag(gcsLink)) {
        if (OnLinkClick) OnLinkClick(this, cellData, cellData.text);
    } else if (cellData.has_flag(gcsMailLink)) {
        // A model's text: its address only, never a query of headers it may carry.
        const QString mail = mail_link_of_address(cellData.text);
        if (!mail.isEmpty()) open_in_shell(to_unicode(mail));
    }
}

void KV_standard_grid::invokeOnCheckboxClickEvent(int col, int row, int button) {
    if (col < 0 || row < 0) return;
    GetCellState(col, row);
    if (cellData.has_flag(gcsCheckBox) && cellData.checkEnabled) {
        cellData.checkButton = static_cast<std::uint8_t>(button);
        if (OnCheckboxClick) OnCheckboxClick(this, cellData);
    }
}

bool KV_standard_grid::getHasVerticalScroll() const {
    return verticalScrollBar()->isVisible() && verticalScrollBar()->maximum() > 0;
}

namespace {

// Screen readers follow the current cell by its child id, row * 1000 + col + 1
// (Qt counts children from 0). Only grids whose accessible object knows cells by
// child id say so, and only while a reader listens: asking for the accessible
// object makes it.
void raise_cell_event(QWidget* grid, QAccessible::Event type, int col, int row) {
    if (!KV::screen_reader_active() ||
        dynamic_cast<KV::Accessible*>(QAccessible::queryAccessibleInterface(grid)) == nullptr)
        return;
    QAccessibleEvent event(grid, type);
    // Row 3, column 2 gives 3002 here and 3003 for the reader. The ids stay distinct only while
    // there are at most 1000 columns.
    event.setChild(row * 1000 + col);
    QAccessible::updateAccessibility(&event);
}

} // namespace

void KV_standard_grid::notifyWinEvents(int col, int row) {
    if (winEventsOff) return;
    raise_cell_event(this, QAccessible::Selection, col, row);
    // A grid changed in the background reports its selection but must not claim the focus.
    if (hasFocus()) raise_cell_event(this, QAccessible::Focus, col, row);
}

void KV_standard_grid::notifyFocusEvent() {
    raise_cell_event(this, QAccessible::Focus, col_, row_);
}

// ---- selection

bool KV_standard_grid::SelectCell(int col, int row) {
    if (HighlightCurrentRow) {
        // row_ still holds the old row here, so both the row gained and the row lost are
        // repainted.
        InvalidateRow(row);
        InvalidateRow(row_);
    }
    return invokeOnSelectCellEvents(col, row);
}

void KV_standard_grid::initCellSelecting(int col, int row) {
    selectCell.oldRow = row_;
    selectCell.oldCol = col_;
    selectCell.newRow = row;
    selectCell.newCol = col;
    selectCell.canSelect = true;
    selectCell.item = nullptr;
}

bool KV_standard_grid::invokeOnSelectCellEvents(int col, int row) {
    // Without a handler nobody can object, so the move is allowed.
    if (!OnSelectCellEx && !OnSelectCell) return true;
    initCellSelecting(col, row);
    if (OnSelectCellEx) OnSelectCellEx(this, selectCell);
    // Gets the cell from selectCell, so it sees what OnSelectCellEx left there. Only canSelect
    // matters to move_current, which goes on with its own col and row.
    if (OnSelectCell) OnSelectCell(this, selectCell.newCol, selectCell.newRow, selectCell.canSelect);
    selectCell.reason = 0;
    return selectCell.canSelect;
}

bool KV_standard_grid::move_current(int col, int row) {
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) return false;
    // Staying on the same cell counts as success and raises no event.
    if (col == col_ && row == row_) return true;
    if (!SelectCell(col, row)) return false;
    // Taken before row_ changes, so that the old row loses its highlight.
    const QRect old_box = BoxRect(0, row_, ColCount() - 1, row_);
    col_ = col;
    row_ = row;
    viewport()->update(old_box);
    viewport()->update(BoxRect(0, row_, ColCount() - 1, row_));
    // Scrolls only as far as needed: row 25 below a view of 10 rows gives top row 16, with the row
    // last in the view. A fixed column never scrolls the grid, as it is always shown.
    if (row_ < topRow_)
        setTopRow(row_);
    else if (row_ >= topRow_ + VisibleRowCount())
        setTopRow(row_ - VisibleRowCount() + 1);
    if (col_ < leftCol_ && col_ >= fixedCols_)
        setLeftCol(col_);
    else if (col_ >= leftCol_ + VisibleColCount())
        setLeftCol(col_ - VisibleColCount() + 1);
    return true;
}

// ---- checks

bool KV_standard_grid::getChecks(int row) const {
    if (!useChecks_ || row < 0 || row >= static_cast<int>(checks.size())) return false;
    return checks[static_cast<std::size_t>(row)];
}

// Returns true only when the flag really flips, so checkCount moves by one per change and a
// repeated call raises no event.
bool KV_standard_grid::checkRow(int row, bool checked) {
    if (row < 0 || row >= static_cast<int>(checks.size()) || checks[static_cast<std::size_t>(row)] == checked)
        return false;
    checks[static_cast<std::size_t>(row)] = checked;
    checkCount += checked ? 1 : -1;
    // The event gets the state before the change, which is the opposite of the new one.
    if (OnCheckRowChanged) OnCheckRowChanged(this, row, !checked);
    InvalidateRow(row);
    return true;
}

void KV_standard_grid::setChecks(int row, bool checked) {
    if (useChecks_) checkRow(row, checked);
}

void KV_standard_grid::setUseChecks(bool on) {
    useChecks_ = on;
    // Turning checks off keeps the flags, but getChecks answers false until they are on again.
    checks.resize(rowHeights_.size(), false);
}

void KV_standard_grid::CheckAll() {
    bool changed = false;
    // checkRow has to stand before the ||, or the loop would stop checking rows after the first
    // change.
    for (int r = fixedRows_; r < RowCount(); ++r)
        changed = checkRow(r, true) || changed;
    checkCount = std::max(RowCount() - fixedRows_, 0);
    if (changed && OnCheckChanged) OnCheckChanged(this, TRange{0, RowCount() - 1});
}

void KV_standard_grid::ClearChecks() {
    bool changed = false;
    for (int r = 0; r < RowCount(); ++r)
        changed = checkRow(r, false) || changed;
    checkCount = 0;
    if (changed && OnCheckChanged) OnCheckChanged(this, TRange{0, RowCount() - 1});
}

void KV_standard_grid::SetCheckOnly(int row) {
    ClearChecks();
    checkAnchor = row;
    // No row is checked at this point, so SetCheckAdd would bring in the earlier row as well when
    // toggling; a direct checkRow marks this one alone.
    if (toggleChecks)
        checkRow(row, !getChecks(row));
    else
        SetCheckAdd(row);
    setRow(row);
    // Only for toggling, because SetCheckAdd has already raised the event in the other case.
    if (toggleChecks && useChecks_ && OnCheckChanged) OnCheckChanged(this, TRange{row, row});
}

void KV_standard_grid::SetCheckAdd(int row) {
    // When toggling, the first check also takes in the row selected before. With lastRow 4, adding
    // row 7 checks 4 and 7, while OnCheckChanged names only row 7. A lastRow of 0 counts as none.
    if (toggleChecks && checkCount == 0) {
        checkAnchor = lastRow != 0 ? lastRow : row;
        if (checkAnchor >= fixedRows_ && checkAnchor < RowCount() && checkAnchor != row)
            checkRow(checkAnchor, !getChecks(checkAnchor));
    }
    checkRow(row, !getChecks(row));
    if (useChecks_ && OnCheckChanged) OnCheckChanged(this, TRange{row, row});
    if (toggleChecks) lastRow = row;
}

void KV_standard_grid::SetCheckUpTo(int row) {
    if (checkCount == 0) checkAnchor = lastRow != 0 ? lastRow : row;
    checkAnchor = std::max(checkAnchor, fixedRows_);
    TRange range;
    // Works in both directions, and the range reported leaves out the anchor: from 3 to 6 it is 4
    // to 6, from 6 up to 3 it is 3 to 5. Rows checked earlier outside the stretch stay checked.
    if (checkAnchor < row) {
        for (int r = checkAnchor; r <= row; ++r)
            checkRow(r, true);
        range = TRange{checkAnchor + 1, row};
    } else {
        for (int r = checkAnchor; r >= row; --r)
            checkRow(r, true);
        range = TRange{row, checkAnchor - 1};
    }
    if (useChecks_ && OnCheckChanged) OnCheckChanged(this, range);
    setRow(row);
}

GridIterator::~GridIterator() {
    if (clearAfter && grid->IsChecked()) grid->ClearChecks();
}

// Without checks the walk is a single row, the one given or, for -1, the current one, and next
// then ends it. With checks the given row is ignored and the checked rows are walked from the top.
int GridIterator::first(int row) {
    if (!grid->IsChecked()) {
        current = row == -1 ? grid->getRow() : row;
        return current;
    }
    // One before the first free row, because next starts at current + 1.
    current = grid->FixedRows() - 1;
    return next();
}

int GridIterator::next() {
    if (!grid->IsChecked()) return -1;
    for (int r = current + 1; r < grid->RowCount(); ++r) {
        if (grid->getChecks(r)) {
            current = r;
            return r;
        }
    }
    // Past the last row, so that further calls go on returning -1.
    current = grid->RowCount();
    return -1;
}
