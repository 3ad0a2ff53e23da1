// The grid whose rows are objects: one item pointer per row, counted and filled
// by the derived grid, rebuilt as a whole by ForceRedraw, and sorted by a
// clicked header through the owner's comparison.
#pragma once

#include "controls/Kv_column_grid.h"

#include <functional>
#include <vector>

class KV_common_grid : public KV_column_grid {
public:
    explicit KV_common_grid(QWidget* parent = nullptr);

    // Rebuilds the rows from countGridRows; at least one (empty) data row stays.
    void ForceRedraw(bool update_view);
    void* getItem(int row) const;
    int AdditionalsRows = 0;

    // Header sorting: a second click on the sorted column reverses it.
    virtual void sort(int sort_col_id);
    virtual void sort();
    // qsort-style comparison of two item slots through OnSortCol of the grid
    // being sorted (one sort at a time, on the GUI thread).
    static int sort_col_proc(const void* a, const void* b);

    std::function<int(KV_common_grid* sender, int col_id, void* a, void* b)> OnSortCol;
    std::function<bool(KV_common_grid* sender, int col_id)> OnCanSortCol;

protected:
    virtual int countGridRows() { return RowCount(); }
    bool initCellDrawing(int col, int row, int drawState, const QRect& rect) override;
    void initCellSelecting(int col, int row) override;
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;

    std::vector<void*> items;

    static KV_common_grid* m_sort_grid;
    static int m_sort_col_id;
};
