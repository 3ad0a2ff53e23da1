// The grid whose rows are objects: one item pointer per row, counted and filled
// by the derived grid, rebuilt as a whole by ForceRedraw, and sorted by a
// clicked header through the owner's comparison.
#pragma once

#include "controls/Kv_column_grid.h"

#include <QtWidgets/QWidget>

#include <functional>
#include <vector>

// The window that shows the whole text of a truncated cell: white, one black
// frame, the text centred on one line or wrapped over several.
class KV_HintWindow : public QWidget {
public:
    KV_HintWindow();
    void show_text(const QRect& screen_rect, const QString& text, const QFont& font, bool multi_line);
    const QString& text() const { return text_; }
    bool multi_line() const { return multiLine_; }
    // Replaces the window's own painting when set.
    std::function<void(KV_HintWindow& sender, QPainter& p)> OnPaint;

protected:
    // The pointer leaving the hint takes it away.
    bool event(QEvent* e) override;
    // The wheel turned over the hint is meant for the grid under it, which gets it.
    void wheelEvent(QWheelEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    QString text_;
    bool multiLine_ = false;
};

class KV_common_grid : public KV_column_grid {
public:
    explicit KV_common_grid(QWidget* parent = nullptr);
    ~KV_common_grid() override;

    // The program's default font slots and text elements, and the hint window
    // shared by all common grids (it lives from the first to the last of them).
    static const std::vector<KV_FONT>* DefFonts;
    static const std::vector<TEXT_ELEM>* DefElems;
    static KV_HintWindow* hint_window() { return m_hint; }
    static void hide_hint();
    // Whether the pointer is over the hint while it shows.
    static bool pointer_over_hint();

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
    void mouseMoveEvent(QMouseEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    // Shows or hides the hint for the cell under a viewport point.
    void update_hint(int x, int y);

    std::vector<void*> items;
    static KV_HintWindow* m_hint;
    static int m_ref_count;

    static KV_common_grid* m_sort_grid;
    static int m_sort_col_id;
};
