// In-cell editing with real controls: each column may have one editor (a KV edit,
// multi-line edit, combo or date picker) that the grid fills with the cell's text,
// lays over the cell and focuses; the editor's exit keys close it and move on to
// the next editable cell.
#pragma once

#include "controls/Kv_standard_grid.h"

#include <QtCore/QPointer>

#include <functional>
#include <vector>

class KV_grid_capability;

// Posted by an in-cell editor to its grid: make the grid the focused control again.
constexpr unsigned WM_GRID_TAKE_FOCUS = 0x0400 + 100; // 1124

class KV_editors_grid : public KV_standard_grid {
public:
    explicit KV_editors_grid(QWidget* parent = nullptr);
    ~KV_editors_grid() override;

    bool DblClickActivateEditor = false;
    bool UseKeyPress = true;
    // May change the cell the grid moves to after an editor closed with exit_key.
    std::function<void(KV_editors_grid* sender, int old_col, int old_row, int& new_col, int& new_row,
                       int exit_key)>
        OnSelectNextCell;
    // May this typed key open the editor of the current cell?
    std::function<bool(KV_editors_grid* sender, QChar key)> OnCanActivateEditor;
    std::function<void(KV_editors_grid* sender)> OnBeforeDblClick;

    // The capability record of an editor control; none for none. Throws Exception
    // for a control that cannot serve as an in-cell editor.
    static KV_grid_capability* getGridCapability(QWidget* control);

    // Editors by visible column index. setColEditors throws Exception for an
    // unsupported control; the grid does not own its editors.
    void setColEditors(int col, QWidget* control);
    QWidget* getColEditors(int col) const;
    virtual QWidget* getEditorForCell(int col, int row);
    virtual void RemoveEditor(QWidget* control);
    void clearEditorList();
    void clearGridCapability(QWidget* control);
    // The editor of the current cell while it is shown, else none.
    QWidget* getActiveEditor();

    // Opens the editor of the current cell as Enter or F2 does; false when none opened.
    bool ShowEditor();
    bool EditorMode() const { return editorMode_; }
    virtual bool showEditor(int col, int row);
    virtual void setEditorRect(QRect rect);
    QRect getEditorRect();
    void updateEditorRect();
    // The editor of the current cell has closed; lastKey holds its exit key.
    virtual void editor_exit();
    virtual void select_next_cell(int exit_key);
    // Closes control when it may close; false while it stays open.
    bool CheckFinishEditing(QWidget* control);
    bool isKeyThatActivateEditor(QChar key) const;
    bool IsMouseDown() const { return mouseDown; }
    void CancelMouseDown() { mouseDown = false; }
    // Numbers are edited right-aligned, so their cells are drawn that way too.
    static unsigned update_text_format(QWidget* control, unsigned format);

    int UpdateRowHeight(int row, bool for_editor) override;
    void setValidData(bool valid) override;
    // The grid's own key handling, run by an editor that closed with Up or Down.
    virtual void grid_key_down(int key, Qt::KeyboardModifiers shift) { KeyDown(key, shift); }

    // Every editor bound to the grid, also those an owner hands out per cell; the
    // grid unbinds them all when it goes, before its children are destroyed.
    void editor_bound(QWidget* control);

    // The last character typed into the grid, or the exit key of the last editor.
    int lastKey = 0;

protected:
    bool initCellDrawing(int col, int row, int drawState, const QRect& rect) override;
    void invokeCellDataEvent() override;
    bool SelectCell(int col, int row) override;
    void ColWidthsChanged() override;
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;
    void DblClick(int x, int y) override;
    void KeyDown(int key, Qt::KeyboardModifiers shift) override;
    void KeyPress(QChar ch) override;

    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

    void setEditorValues(QWidget* editor);
    void setEditorMargins(QWidget* editor);
    void showAndFocusEditor(QWidget* editor);
    void sendLastPressedKey(QWidget* editor);
    void updateTextFromEditor();
    // A character typed into the grid, as the grid's character message sees it.
    void grid_char(QChar ch);

    std::vector<QPointer<QWidget>> editors;
    std::vector<QPointer<QWidget>> bound_;
    bool mouseDown = false;

private:
    bool editorMode_ = false;
    bool popupRemoved_ = false;
};
