#include "controls/detail/edit_behaviour.h"

#include <QtWidgets/QWidget>

namespace detail {

bool overwrite_char(QString& text, int& caret, int selection_length, QChar ch) {
    if (is_control_char(ch) || caret >= text.size() || is_control_char(text[caret])) return false;
    const int after = caret + std::max(1, selection_length);
    text = text.left(caret) + ch + text.mid(after);
    ++caret;
    return true;
}

void select_next(QWidget* control) {
    QWidget* form = control->window();
    if (form == control) return;
    // The focus chain is a ring; a second pass would find nothing new, and a
    // control outside the ring must not loop for ever.
    int left = static_cast<int>(form->findChildren<QWidget*>().size()) + 1;
    for (QWidget* w = control->nextInFocusChain(); w != control && left > 0;
         w = w->nextInFocusChain(), --left) {
        if (w->window() != form || w == form) continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() &&
            w->focusProxy() == nullptr) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

} // namespace detail
