/*
 * Runs a date edit that can stand alone or serve as a grid's cell editor. Gaining focus saves the
 * text and switches colours; a real focus move away restores the colours and tells the grid link.
 * Keys go to the date edit first and then to the link.
 */
#include "controls/Kv_date_picker.h"

#include "controls/detail/edit_behaviour.h"

#include <QtGui/QKeyEvent>

KV_date_picker::KV_date_picker(QWidget* parent) : QDateEdit(parent), grid_(this) {
    setCalendarPopup(true);
}

KV_date_picker::~KV_date_picker() = default;

void KV_date_picker::set_combo_height(int height) {
    combo_height_ = height;
    // The widget is six pixels higher than the given value: 15 makes it 21.
    setFixedHeight(height + 6);
}

void KV_date_picker::select_next() {
    detail::select_next(this);
}

void KV_date_picker::apply_colors(bool focused) {
    QPalette pal = palette();
    pal.setColor(QPalette::Text, to_qcolor(colors_[focused ? ColorActvFrgr : ColorNormFrgr]));
    pal.setColor(QPalette::Base, to_qcolor(colors_[focused ? ColorActvBkgr : ColorNormBkgr]));
    setPalette(pal);
}

void KV_date_picker::focusInEvent(QFocusEvent* event) {
    QDateEdit::focusInEvent(event);
    // Still active means that the last focus loss was no real move, so the saved text must stay
    // that of the first entry.
    if (active_) return;
    active_ = true;
    aborted_ = false;
    apply_colors(true);
    save_contents();
}

void KV_date_picker::focusOutEvent(QFocusEvent* event) {
    QDateEdit::focusOutEvent(event);
    if (!active_ || !detail::is_focus_move(event)) return;
    active_ = false;
    apply_colors(false);
    grid_.do_exit();
}

void KV_date_picker::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (key == Qt::Key_Escape) {
        return_contents();
        // The date is already restored when the grid link sees Escape below.
        aborted_ = true;
    } else if (!enter) {
        QDateEdit::keyPressEvent(event);
    }
    bool taken = false;
    // Up and Down change the date and are kept from the grid. Enter skips the date edit, and moves
    // on only if the grid did not take it.
    if (key != Qt::Key_Up && key != Qt::Key_Down) taken = grid_.key_down(key, event->modifiers());
    if (enter && !taken) select_next();
    event->accept();
}

bool KV_date_picker::focusNextPrevChild(bool next) {
    if (grid_.attached()) return grid_.key_down(Qt::Key_Tab, next ? Qt::NoModifier : Qt::ShiftModifier);
    return QDateEdit::focusNextPrevChild(next);
}
