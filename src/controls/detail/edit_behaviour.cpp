/*
 * Holds typing, focus and popup helpers that work on the widget or text passed in and keep no
 * state between calls.
 */
#include "controls/detail/edit_behaviour.h"

#include <QtCore/QTimer>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QFocusEvent>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>

namespace detail {

bool overwrite_char(QString& text, int& caret, int selection_length, QChar ch) {
    if (is_control_char(ch) || caret >= text.size() || is_control_char(text[caret])) return false;
    // With "abcd", caret 1, two characters selected and X typed, after is 3 and the result is
    // "aXd" with the caret at 2.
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
        // The chain can also lead through the form itself, which is no target.
        if (w->window() != form || w == form) continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() &&
            w->focusProxy() == nullptr) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

bool is_focus_move(const QFocusEvent* event) {
    return event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
}

void place_edit_button(QWidget* button, int edit_width, int edit_height, bool ctl3d) {
    // An edit of 100 by 21 with a sunken frame puts an 18 wide button at x 80, y 2, with height
    // 17.
    const int inset = ctl3d ? 2 : 1;
    button->setGeometry(edit_width - button->width() - inset, inset, button->width(),
                        edit_height - 2 * inset);
}

void take_focus_back(QWidget* edit) {
    // A hidden widget cannot take the focus, so it is shown first.
    if (edit->isHidden()) edit->show();
    // The zero timer runs once control is back in the event loop; with edit as its context, the
    // call is dropped if edit is destroyed before.
    QTimer::singleShot(0, edit, [edit] { edit->setFocus(Qt::OtherFocusReason); });
}

bool show_own_popup(bool default_popup, QMenu* menu, const QContextMenuEvent* event) {
    if (default_popup || menu == nullptr) return false;
    menu->exec(event->globalPos());
    return true;
}

} // namespace detail
