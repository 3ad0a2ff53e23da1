// What every KV edit control shares: overwrite typing, moving the focus on to the
// next control, the entry and exit rules of the focus, the keys taken before any
// other, the drop-down button's place and the own popup menu.
#pragma once

#include "core/ui/Winlibkv.h"

#include <QtCore/QString>
#include <QtCore/Qt>

class QContextMenuEvent;
class QFocusEvent;
class QMenu;
class QWidget;

namespace detail {

// Overwrite typing: when the caret lies before the end and the character right of
// it is no control character, ch replaces the selection (or that character) and the
// caret moves one place right; returns false when ch is to be inserted normally.
bool overwrite_char(QString& text, int& caret, int selection_length, QChar ch);

// Gives the focus to the next control of the window in tab order that can take it;
// one pass at most, so nothing happens when no other control qualifies.
void select_next(QWidget* control);

// True for characters the typing rules treat as control characters.
inline bool is_control_char(QChar ch) {
    return ch.unicode() < 32 || ch.unicode() == 127;
}

// Width of the drop-down button inside an edit.
constexpr int edit_button_width = 18;

// Entry runs when the control becomes its window's focused control, exit when
// another control of the window takes over; switching windows or opening a popup
// is neither.
bool is_focus_move(const QFocusEvent* event);

// Puts the drop-down button at the right edge of an edit of the given size, inside
// the sunken frame or the flat one-pixel border.
void place_edit_button(QWidget* button, int edit_width, int edit_height, bool ctl3d);

// After a refused exit: the focus is still moving to the other control, so the edit
// takes it back once that is done.
void take_focus_back(QWidget* edit);

// Shows the edit's own popup menu instead of the default one; false when the
// default one is to show.
bool show_own_popup(bool default_popup, QMenu* menu, const QContextMenuEvent* event);

// The keys an edit takes before any other: the insert-mode toggle, Ctrl+A selecting
// all, and the edit's key-down event, which consumes a key by setting it to 0.
// True when the key was consumed.
template <class Edit>
bool take_leading_keys(Edit& edit, bool insert_mode, int& key, Qt::KeyboardModifiers mods) {
    if (send_insert_mode_key(insert_mode, key, mods)) return true;
    if (key == Qt::Key_A && mods == Qt::ControlModifier) {
        edit.selectAll();
        return true;
    }
    if (edit.OnKeyDown) {
        edit.OnKeyDown(edit, key, mods);
        if (key == 0) return true;
    }
    return false;
}

} // namespace detail
