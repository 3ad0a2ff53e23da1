#include "controls/Kv_common_grid.h"

KV_common_grid* KV_common_grid::m_sort_grid = nullptr;
int KV_common_grid::m_sort_col_id = -1;

KV_common_grid::KV_common_grid(QWidget* parent) : KV_column_grid(parent) {}

void* KV_common_grid::getItem(int row) const {
    return row >= 0 && row < static_cast<int>(items.size()) ? items[static_cast<std::size_t>(row)] : nullptr;
}

void KV_common_grid::ForceRedraw(bool update_view) {
    const bool allowed = CanRepaint();
    DenyRepaint();
    DontUpdateView();
    const int n = countGridRows();
    paintOff = winEventsOff = true;
    setRowCount(n == FixedRows() ? n + 1 : n);
    paintOff = winEventsOff = false;
    if (getRow() >= RowCount()) setRow(n == FixedRows() ? n : n - 1);
    if (update_view) UpdateView();
    if (allowed) AllowRepaint();
}

void KV_common_grid::sort(int sort_col_id) {
    const int nr = get_col_nr(sort_col_id);
    if (nr == SortColNumber())
        setSortColType(SortColType() == sctDown ? sctUp : sctDown);
    else
        setSortColNumber(nr);
    sort();
}

void KV_common_grid::sort() {
    m_sort_grid = this;
    m_sort_col_id = get_col_id(SortColNumber());
}

int KV_common_grid::sort_col_proc(const void* a, const void* b) {
    KV_common_grid* grid = m_sort_grid;
    if (grid == nullptr || !grid->OnSortCol) return 0;
    void* item_a = *static_cast<void* const*>(a);
    void* item_b = *static_cast<void* const*>(b);
    const int r = grid->OnSortCol(grid, m_sort_col_id, item_a, item_b);
    return grid->SortColType() == sctUp ? -r : r;
}

bool KV_common_grid::initCellDrawing(int col, int row, int drawState, const QRect& rect) {
    if (!KV_column_grid::initCellDrawing(col, row, drawState, rect)) return false;
    cellData.item = getItem(row);
    return true;
}

void KV_common_grid::initCellSelecting(int col, int row) {
    KV_column_grid::initCellSelecting(col, row);
    selectCell.item = getItem(row);
}

void KV_common_grid::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    KV_column_grid::MouseDown(button, shift, x, y);
    if (!OnSortCol || button != Qt::LeftButton) return;
    int col = -1, row = -1;
    MouseToCell(x, y, col, row);
    if (col < 0 || row < 0 || row >= FixedRows()) return;
    const QRect r = CellRect(col, row);
    if ((Options() & goColSizing) && (x - r.left() < 4 || r.left() + r.width() - x < 4)) return;
    const int id = get_col_id(col);
    if (OnCanSortCol && !OnCanSortCol(this, id)) return;
    DenyRepaint();
    sort(id);
    AllowRepaint();
    ForceRedraw(true);
}
