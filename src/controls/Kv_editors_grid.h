// The grid side of in-cell editing, as far as the editor controls reach it: the
// grid an editor reports its exit keys to. The editors grid grows from this class.
#pragma once

#include <QtWidgets/QWidget>

// Posted by an in-cell editor to its grid: make the grid the focused control again.
constexpr unsigned WM_GRID_TAKE_FOCUS = 0x0400 + 100; // 1124

class KV_editors_grid : public QWidget {
public:
    explicit KV_editors_grid(QWidget* parent = nullptr) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }

    // Detaches control from every column it edits.
    virtual void RemoveEditor(QWidget* control) { (void)control; }
    // The editor of the current cell has closed; lastKey holds its exit key.
    virtual void editor_exit() {}
    // Recomputes the height of row; with for_editor the open editor's text counts.
    virtual void UpdateRowHeight(int row, bool for_editor) {
        (void)row;
        (void)for_editor;
    }
    // The grid's own key handling (moves the current row on Up and Down).
    virtual void grid_key_down(int key, Qt::KeyboardModifiers shift) {
        (void)key;
        (void)shift;
    }

    int Row = 0;
    int lastKey = 0;

protected:
    bool event(QEvent* event) override;
};
