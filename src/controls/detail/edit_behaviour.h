// What every KV edit control shares: overwrite typing and moving the focus on to
// the next control.
#pragma once

#include <QtCore/QString>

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

} // namespace detail
