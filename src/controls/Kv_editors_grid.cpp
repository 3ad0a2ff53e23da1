/*
 * Lets cells of the grid be edited in place by controls assigned to columns. showEditor asks for
 * the cell's data, fills, places and focuses the column's control, then hands it the key that
 * opened it. Leaving goes through the control's grid link to editor_exit, which moves to the next
 * cell by the key in lastKey. An editor may refuse to close, so selection and mouse presses first
 * pass CheckFinishEditing. The member cellData is shared by painting, measuring and editing, and
 * holds one cell at a time.
 */
#include "controls/Kv_editors_grid.h"

#include "controls/Gridcap.h"
#include "controls/Kv_combo.h"
#include "controls/Kv_date_picker.h"
#include "controls/Kv_line_edit.h"
#include "controls/Kv_multi_edit.h"
#include "controls/Kv_number_edit.h"
#include "platform/exception.h"
#include "platform/forms/window_messages.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>
#include <QtGui/QFontMetrics>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>

#include <algorithm>

namespace {

constexpr const char* bad_editor = "Niedozwolony typ edytora w KV_editors_grid!";

QString editor_text(QWidget* editor) {
    if (auto* e = dynamic_cast<KV_standard_edit*>(editor)) return e->text();
    if (auto* e = dynamic_cast<KV_multi_edit*>(editor)) return e->toPlainText();
    if (auto* e = dynamic_cast<KV_combo*>(editor)) return e->text();
    if (auto* e = dynamic_cast<KV_date_picker*>(editor)) return e->text();
    // An unknown control or null gives an empty text here, while getGridCapability throws for an
    // unknown one.
    return {};
}

// A cell shows a date as the program wrote it; the picker reads the usual forms.
QDate read_date(const QString& text, const QString& picker_format) {
    const QString t = text.trimmed();
    // The first format that fits wins, the picker's own before the locale's and the two fixed
    // ones. A text that fits none, an empty one included, gives today's date.
    for (const QString& format : {picker_format, QLocale().dateFormat(QLocale::ShortFormat),
                                  QStringLiteral("yyyy-MM-dd"), QStringLiteral("dd.MM.yyyy")}) {
        const QDate d = QDate::fromString(t, format);
        if (d.isValid()) return d;
    }
    return QDate::currentDate();
}

bool is_exit_arrow(int key) {
    return key == Qt::Key_Up || key == Qt::Key_Down;
}

} // namespace

KV_editors_grid::KV_editors_grid(QWidget* parent) : KV_standard_grid(parent) {}

KV_editors_grid::~KV_editors_grid() {
    // The column editors are unlinked first. The loop then covers controls that were bound to the
    // grid without standing in a column, so that no link keeps a pointer to the destroyed grid. A
    // control since linked to another grid is left as it is.
    clearEditorList();
    for (const QPointer<QWidget>& control : bound_) {
        if (control == nullptr) continue;
        KV_grid_capability* capability = getGridCapability(control);
        if (capability->grid == this) capability->set_grid(nullptr);
    }
}

void KV_editors_grid::editor_bound(QWidget* control) {
    // Destroyed controls have turned into null pointers and are dropped here, so the list does not
    // grow with them; a live control is entered once.
    bound_.erase(std::remove(bound_.begin(), bound_.end(), nullptr), bound_.end());
    if (std::find(bound_.begin(), bound_.end(), control) == bound_.end()) bound_.emplace_back(control);
}

// ---- editors

KV_grid_capability* KV_editors_grid::getGridCapability(QWidget* control) {
    if (control == nullptr) return nullptr;
    if (auto* e = dynamic_cast<KV_standard_edit*>(control)) return &e->grid_link();
    if (auto* e = dynamic_cast<KV_multi_edit*>(control)) return &e->grid_link();
    if (auto* e = dynamic_cast<KV_combo*>(control)) return &e->grid_link();
    if (auto* e = dynamic_cast<KV_date_picker*>(control)) return &e->grid_link();
    throw Exception(bad_editor);
}

void KV_editors_grid::setColEditors(int col, QWidget* control) {
    if (col < 0 || col >= ColCount()) return;
    // Fetched before anything changes, so a control of a wrong type throws with the columns
    // untouched. A null control is allowed and empties the column.
    KV_grid_capability* capability = getGridCapability(control);
    if (static_cast<int>(editors.size()) <= col) editors.resize(static_cast<std::size_t>(col) + 1);
    QPointer<QWidget>& slot = editors[static_cast<std::size_t>(col)];
    // The old link is cut before the new one is made. In the other order, assigning the same
    // control again would leave it unlinked.
    if (slot != nullptr) clearGridCapability(slot);
    if (capability != nullptr) {
        capability->set_grid(this);
        control->hide();
    }
    slot = control;
}

QWidget* KV_editors_grid::getColEditors(int col) const {
    if (col < 0 || col >= static_cast<int>(editors.size())) return nullptr;
    // Gives null also when the control has been destroyed, since the slots are guarded pointers.
    return editors[static_cast<std::size_t>(col)];
}

QWidget* KV_editors_grid::getEditorForCell(int col, int row) {
    (void)row;
    return getColEditors(col);
}

void KV_editors_grid::clearGridCapability(QWidget* control) {
    if (KV_grid_capability* capability = getGridCapability(control)) capability->set_grid(nullptr);
}

void KV_editors_grid::RemoveEditor(QWidget* control) {
    // The loop does not stop at the first match, because one control may serve several columns.
    for (QPointer<QWidget>& slot : editors) {
        if (slot == control && control != nullptr) {
            clearGridCapability(control);
            slot = nullptr;
        }
    }
}

void KV_editors_grid::clearEditorList() {
    for (QPointer<QWidget>& slot : editors)
        if (slot != nullptr) clearGridCapability(slot);
    editors.clear();
}

QWidget* KV_editors_grid::getActiveEditor() {
    QWidget* editor = getEditorForCell(Col(), getRow());
    // Asks isHidden and not isVisible, so an editor that was shown still counts while the window
    // around it is hidden.
    return editor != nullptr && !editor->isHidden() ? editor : nullptr;
}

unsigned KV_editors_grid::update_text_format(QWidget* control, unsigned format) {
    return dynamic_cast<KV_number_edit*>(control) != nullptr ? format | KV::DT_RIGHT : format;
}

// ---- showing the editor

bool KV_editors_grid::ShowEditor() {
    if (!(Options() & goEditing) || (Options() & goRowSelect)) return false;
    // Raised before the opening, so that code run by showEditor already sees editing on, and taken
    // back if showEditor returns false.
    editorMode_ = true;
    if (!showEditor(Col(), getRow())) editorMode_ = false;
    return editorMode_;
}

// The order matters: the data event gives text and flags, the control is filled and placed while
// still hidden, and it gets the typed key once it has the focus. The stored text reaches it
// because updateTextFromEditor skips a hidden editor.
bool KV_editors_grid::showEditor(int col, int row) {
    QWidget* editor = getEditorForCell(col, row);
    if (editor != nullptr && editorMode_ && !editor->isHidden()) return false;
    const QRect rect = CellRect(col, row);
    if (!initCellDrawing(col, AdjustRowNumber(row), getGridDrawState(col, row), rect)) return true;
    cellData.forEditor = true;
    // Editable is just the starting value; the data event that follows may still make the cell
    // read-only, which is tested below.
    if (editor != nullptr) cellData.set_editable();
    invokeCellDataEvent();
    CancelMouseDown();
    if (cellData.has_flag(gcsReadOnly) || !cellData.has_flag(gcsEditable) || rect.isEmpty()) {
        editorMode_ = false;
        return false;
    }
    if (editor == nullptr) return false;
    updateFontsAndColors();
    setEditorValues(editor);
    QRect r = cellData.rect;
    if (OnCellTextRect) OnCellTextRect(this, r, cellData);
    setEditorRect(r);
    setEditorMargins(editor);
    showAndFocusEditor(editor);
    popupRemoved_ = true;
    sendLastPressedKey(editor);
    // Editing may need a higher row, so the height is worked out after the editor is filled, and
    // the editor is then placed again.
    UpdateRowHeight(row, true);
    updateEditorRect();
    return true;
}

void KV_editors_grid::setEditorValues(QWidget* editor) {
    const QString& text = cellData.text;
    if (auto* e = dynamic_cast<KV_standard_edit*>(editor)) {
        e->setText(text);
        e->setFont(canvasFont_);
        // The cursor goes to the end so that the key sent by sendLastPressedKey is added after the
        // existing text.
        if (!e->isReadOnly()) e->setCursorPosition(static_cast<int>(text.size()));
    } else if (auto* m = dynamic_cast<KV_multi_edit*>(editor)) {
        m->setPlainText(text);
        m->setFont(canvasFont_);
        if (!m->isReadOnly()) m->moveCursor(QTextCursor::End);
    } else if (auto* c = dynamic_cast<KV_combo*>(editor)) {
        c->setText(text);
        c->setFont(canvasFont_);
        if (c->isEditable() && c->lineEdit() != nullptr)
            c->lineEdit()->setCursorPosition(static_cast<int>(text.size()));
    } else if (auto* d = dynamic_cast<KV_date_picker*>(editor)) {
        d->setDate(read_date(text, d->displayFormat()));
        d->setFont(canvasFont_);
    } else {
        throw Exception(bad_editor);
    }
}

void KV_editors_grid::setEditorRect(QRect rect) {
    QWidget* editor = getEditorForCell(Col(), getRow());
    if (editor == nullptr) return;
    // The editor covers the cell's border lines: an 80 by 20 cell at (100, 40) becomes 82 by 22 at
    // (99, 39), and a combo's field gets 22 - 6 = 16.
    rect.adjust(-1, -1, 1, 1);
    if (editor->parentWidget() != viewport() && editor->parentWidget() != nullptr) {
        // A combo lives beside the grid so that its list is not clipped by it.
        rect.translate(viewport()->mapTo(editor->parentWidget(), QPoint(0, 1)));
    }
    // The combo's selection field takes the cell's height less its frame.
    if (auto* c = dynamic_cast<KV_combo*>(editor)) c->set_combo_height(std::max(rect.height() - 6, 0));
    editor->setGeometry(rect);
}

QRect KV_editors_grid::getEditorRect() {
    const int col = Col(), row = getRow();
    const QRect rect = CellRect(col, row);
    QWidget* editor = getEditorForCell(col, row);
    if (!initCellDrawing(col, AdjustRowNumber(row), getGridDrawState(col, row), rect)) return rect;
    cellData.forEditor = true;
    if (editor != nullptr) cellData.set_editable();
    invokeCellDataEvent();
    QRect r = cellData.rect;
    // The flag tells the OnCellTextRect handler that an open editor is being measured. It is
    // cleared at once because cellData is used again for other cells.
    cellData.set_flags(gcsEditorRect);
    if (OnCellTextRect) OnCellTextRect(this, r, cellData);
    cellData.clear_flags(gcsEditorRect);
    return r;
}

void KV_editors_grid::updateEditorRect() {
    if (getActiveEditor() != nullptr) setEditorRect(getEditorRect());
}

void KV_editors_grid::setEditorMargins(QWidget* editor) {
    // Half a character on each side: a charWidth of 7 gives a margin of 3.
    const int margin = font_slot(cellData.elem.fontSlot).charWidth / 2;
    if (auto* e = dynamic_cast<KV_standard_edit*>(editor))
        e->setTextMargins(margin, 0, margin, 0);
    else if (auto* m = dynamic_cast<KV_multi_edit*>(editor))
        m->set_text_margins(margin, margin);
}

void KV_editors_grid::showAndFocusEditor(QWidget* editor) {
    editor->show();
    editor->raise();
    // A control whose parent window is not on screen is shown but not focused.
    if (editor->isVisible()) editor->setFocus(Qt::OtherFocusReason);
}

void KV_editors_grid::sendLastPressedKey(QWidget* editor) {
    const int key = lastKey;
    // Cleared before sending, so the same key cannot be delivered twice.
    lastKey = 0;
    if (key <= 0 || key > 0xFFFF) return;
    const QChar ch(static_cast<char16_t>(key));
    // Enter (13) and Backspace (8) open an editor but type nothing into it, while a letter such as
    // "a" (97) arrives as its first input.
    if (ch.unicode() < 32 && !ch.isLetter()) return;
    QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QCoreApplication::sendEvent(editor->focusProxy() != nullptr ? editor->focusProxy() : editor, &typed);
}

// ---- leaving the editor

void KV_editors_grid::editor_exit() {
    editorMode_ = false;
    popupRemoved_ = false;
    viewport()->update();
    // lastKey tells which key ended the editing and is cleared only after the move has used it;
    // zero means staying on the cell.
    select_next_cell(lastKey);
    lastKey = 0;
}

void KV_editors_grid::select_next_cell(int exit_key) {
    if (!isVisible() || exit_key == 0) return;
    auto on_select = std::move(OnSelectCell);
    // The handler is set aside while cells are probed with SelectCell, so it does not run for
    // cells merely tried. A moved-from function has no defined content, hence the explicit null.
    OnSelectCell = nullptr;
    int col = Col(), row = getRow();
    if (!is_exit_arrow(exit_key)) {
        int c = col, r = row;
        bool found = false;
        // Goes right and then down to the next visible, selectable, writable cell. With four
        // columns, one of them fixed, the step from column 3 of row 2 leads to column 1 of row 3.
        // Running past the last row leaves the target at the current cell. Up and Down skip this
        // search.
        while (!found) {
            if (++c >= ColCount()) {
                c = FixedCols();
                if (++r >= RowCount()) break;
            }
            found = c >= FixedCols() && r >= FixedRows() && ColWidths(c) >= 0 && RowHeights(r) >= 0 &&
                    SelectCell(c, r) && !(GetCellState(c, r) & (gcsReadOnly | gcsFixed));
        }
        if (found) {
            col = c;
            row = r;
        }
    }
    if (OnSelectNextCell && isViewValid()) OnSelectNextCell(this, Col(), getRow(), col, row, exit_key);
    if (col == Col() && row == getRow())
        SelectCell(col, row);
    else if (col >= 0 && row >= 0 && col < ColCount() && row < RowCount())
        move_current(col, row);
    // The handler returns and is told once, about the cell finally reached. The move is already
    // made, so its answer in can is not used.
    if (on_select) {
        OnSelectCell = std::move(on_select);
        bool can = true;
        OnSelectCell(this, Col(), getRow(), can);
    }
}

// Returns true when nothing stands in the way of leaving the cell, and false when the editor stays
// open. Callers must then give up their own action.
bool KV_editors_grid::CheckFinishEditing(QWidget* control) {
    if (control == nullptr || !control->isEnabled() || control->isHidden()) return true;
    // Outside editing mode just a combo box still has to be closed.
    if (!editorMode_ && qobject_cast<QComboBox*>(control) == nullptr) return true;
    // Taking the focus runs the editor's exit, which may refuse and keep it open;
    // an editor that refused already (the press gave the grid the focus) stays.
    KV_grid_capability* capability = getGridCapability(control);
    if (control->hasFocus() || control->isAncestorOf(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason);
    else if (capability != nullptr && capability->exitRefused)
        return false;
    else
        control->hide();
    // Still showing means that the editor's exit refused.
    if (!control->isHidden()) return false;
    if (isEnabled() && focusPolicy() != Qt::NoFocus) setFocus(Qt::OtherFocusReason);
    return true;
}

void KV_editors_grid::updateTextFromEditor() {
    // cellData may describe another cell that is being painted or measured, and the editor's text
    // must not land there.
    if (cellData.col != Col() || cellData.row != getRow()) return;
    if (QWidget* editor = getActiveEditor()) cellData.text = editor_text(editor);
}

// ---- overrides

bool KV_editors_grid::initCellDrawing(int col, int row, int drawState, const QRect& rect) {
    if (!KV_standard_grid::initCellDrawing(col, row, drawState, rect)) return false;
    QWidget* editor = getEditorForCell(col, row);
    if (editor != nullptr) {
        // The default comes from the column: a cell with an editor is editable, one without is
        // read-only. The data event runs later and can change it.
        cellData.set_editable();
        cellData.textFormat = update_text_format(editor, cellData.textFormat);
    } else {
        cellData.set_read_only();
    }
    return true;
}

void KV_editors_grid::invokeCellDataEvent() {
    KV_standard_grid::invokeCellDataEvent();
    // Runs after the data event so that the text being typed replaces the stored one; drawing and
    // measuring the current cell then follow the open editor.
    updateTextFromEditor();
}

void KV_editors_grid::setValidData(bool valid) {
    // An open editor is sent Enter first, so it can finish while the grid's data still counts as
    // valid.
    if (!valid && editorMode_) {
        if (QWidget* editor = getEditorForCell(Col(), getRow())) {
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(editor, &enter);
        }
    }
    KV_standard_grid::setValidData(valid);
}

int KV_editors_grid::UpdateRowHeight(int row, bool for_editor) {
    // A row outside the grid counts as height 0, which keeps RowHeights from being asked about it.
    const int before = row >= 0 && row < RowCount() ? RowHeights(row) : 0;
    const int h = KV_standard_grid::UpdateRowHeight(row, for_editor);
    if (h != before) updateEditorRect();
    return h;
}

bool KV_editors_grid::SelectCell(int col, int row) {
    // A refusing editor keeps the selection where it is, whichever way the move was started.
    if (!CheckFinishEditing(getActiveEditor())) return false;
    return KV_standard_grid::SelectCell(col, row);
}

void KV_editors_grid::ColWidthsChanged() {
    KV_standard_grid::ColWidthsChanged();
    updateEditorRect();
}

void KV_editors_grid::scrollContentsBy(int dx, int dy) {
    KV_standard_grid::scrollContentsBy(dx, dy);
    updateEditorRect();
}

void KV_editors_grid::mousePressEvent(QMouseEvent* e) {
    // The editor has to agree to close before the grid takes the focus from it.
    QWidget* editor = getActiveEditor();
    if (editor != nullptr && !CheckFinishEditing(editor)) {
        mouseDown = true;
        return;
    }
    KV_standard_grid::mousePressEvent(e);
}

void KV_editors_grid::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    mouseDown = true;
    if (CheckFinishEditing(getActiveEditor())) KV_standard_grid::MouseDown(button, shift, x, y);
}

void KV_editors_grid::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    mouseDown = false;
    KV_standard_grid::MouseUp(button, shift, x, y);
}

void KV_editors_grid::DblClick(int x, int y) {
    if (OnBeforeDblClick) OnBeforeDblClick(this);
    if (DblClickActivateEditor) {
        int col = -1, row = -1;
        getCellFromCursor(col, row);
        if (col >= FixedCols() && row >= FixedRows() && !(GetCellState(col, row) & gcsCheckBox)) {
            // Enter is posted, not sent, so the editor opens after the double click has been
            // handled. The release that still follows is marked to be ignored. Check box cells
            // keep the standard double click.
            ignoreMouseUp = true;
            QCoreApplication::postEvent(
                this, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")));
            return;
        }
    }
    KV_standard_grid::DblClick(x, y);
}

void KV_editors_grid::KeyDown(int key, Qt::KeyboardModifiers shift) {
    // Just the plain key counts; with Shift, Ctrl or Alt, F2 goes to the standard grid.
    if (key == Qt::Key_F2 && !(shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
        ShowEditor();
        return;
    }
    KV_standard_grid::KeyDown(key, shift);
}

void KV_editors_grid::KeyPress(QChar ch) {
    // Enter opens the editor of the current cell; a cell without one keeps the
    // standard meaning of Enter (links).
    if ((ch == u'\r' || ch == u'\n') && ShowEditor()) return;
    KV_standard_grid::KeyPress(ch);
}

bool KV_editors_grid::isKeyThatActivateEditor(QChar key) const {
    // Every printable character opens the editor, Polish letters beyond the
    // Latin-1 range included.
    return key == QChar(u'\b') || (key.unicode() >= 32 && key.unicode() != 127);
}

void KV_editors_grid::grid_char(QChar ch) {
    if (ch == u'+') return;
    // Kept for sendLastPressedKey. Typing "a" stores 97, ShowEditor opens the editor, the editor
    // receives "a" and lastKey is 0 again.
    lastKey = ch.unicode();
    if (!UseKeyPress) {
        KeyPress(ch);
        return;
    }
    if ((Options() & goEditing) && isKeyThatActivateEditor(ch) &&
        (!OnCanActivateEditor || OnCanActivateEditor(this, ch)))
        ShowEditor();
    // The key goes to KeyPress only if no editor opened and nothing has used up lastKey meanwhile.
    // Enter comes this way, because isKeyThatActivateEditor turns it down, and opens the editor
    // from KeyPress.
    if (!editorMode_ && lastKey == ch.unicode()) KeyPress(ch);
    if (!editorMode_) lastKey = 0;
}

void KV_editors_grid::keyPressEvent(QKeyEvent* e) {
    KeyDown(e->key(), e->modifiers());
    // Both Enter keys become the same character. Other keys pass on the first character of their
    // text, and combinations with Ctrl or Alt pass none.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        grid_char(u'\r');
    else if (!e->text().isEmpty() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        grid_char(e->text().at(0));
    e->accept();
}

void KV_editors_grid::wheelEvent(QWheelEvent* e) {
    // Taking the focus while an editor is open would make it exit, so the wheel leaves it alone
    // then.
    if (getActiveEditor() == nullptr) setFocus(Qt::MouseFocusReason);
    KV_standard_grid::wheelEvent(e);
}

void KV_editors_grid::contextMenuEvent(QContextMenuEvent* e) {
    // Set when an editor opens and cleared by editor_exit, so the grid's own context menu stays
    // away during editing.
    if (popupRemoved_) return;
    KV_standard_grid::contextMenuEvent(e);
}

bool KV_editors_grid::event(QEvent* e) {
    if (e->type() == Window_Message_Event::event_type()) {
        auto* message = static_cast<Window_Message_Event*>(e);
        // Other window messages go on to the base class.
        if (message->message().message == WM_GRID_TAKE_FOCUS) {
            setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return KV_standard_grid::event(e);
}
