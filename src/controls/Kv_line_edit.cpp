/*
 * Takes a single-line edit through cycles of entry and exit: focus events call DoEnter and DoExit,
 * active_ pairs them, and save_pending_ decides when the text is saved for a later Escape. Key
 * presses go to handle_key_down first, where Enter, Escape, F4 and keys taken by the grid link are
 * consumed. Typed characters then reach handle_char, which filters them and either overwrites or
 * leaves the insertion to QLineEdit.
 */
#include "controls/Kv_line_edit.h"

#include "controls/Kv_editors_grid.h"
#include "controls/detail/edit_behaviour.h"
#include "core/ui/Winlibkv.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QMenu>

KV_standard_edit::KV_standard_edit(QWidget* parent)
    : QLineEdit(parent), button_(new KV_edit_button(this)), grid_(this) {
    button_->resize(detail::edit_button_width, button_->height());
    button_->hide();
    // textChanged also fires for setText, so OnChange runs for restored and overwritten text too.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (OnChange) OnChange(*this);
    });
    Update();
}

KV_standard_edit::~KV_standard_edit() = default;

void KV_standard_edit::set_color(int index, TColor c) {
    colors_[index] = c;
    Update();
}

void KV_standard_edit::set_insert_mode(bool insert) {
    insert_mode_ = insert;
}

void KV_standard_edit::set_show_button(bool show) {
    show_button_ = show;
    button_->setVisible(show);
    place_button();
}

void KV_standard_edit::set_ctl3d(bool on) {
    ctl3d_ = on;
    setFrame(on);
    setContentsMargins(on ? QMargins() : QMargins(1, 1, 1, 1));
    update();
}

void KV_standard_edit::Update() {
    QPalette pal = palette();
    const bool focused = hasFocus();
    // With ParentColor the normal text colour stays even while focused, and the base colour is
    // left alone.
    const QColor text = to_qcolor(colors_[focused && !ParentColor ? ColorActvFrgr : ColorNormFrgr]);
    if (pal.color(QPalette::Text) != text) pal.setColor(QPalette::Text, text);
    if (!ParentColor) {
        const QColor base = to_qcolor(colors_[focused ? ColorActvBkgr : ColorNormBkgr]);
        if (pal.color(QPalette::Base) != base) pal.setColor(QPalette::Base, base);
    }
    setPalette(pal);
    update();
}

void KV_standard_edit::SetFocus() {
    if (window() != this && isVisible() && isEnabled() && focusPolicy() != Qt::NoFocus)
        setFocus(Qt::OtherFocusReason);
}

void KV_standard_edit::select_next() {
    detail::select_next(this);
}

void KV_standard_edit::take_focus_back() {
    grid_.exitRefused = true;
    detail::take_focus_back(this);
}

void KV_standard_edit::DoEnter() {
    Update();
    aborted_ = false;
    if (AutoSelect) selectAll();
    if (OnEnter) OnEnter(*this);
    // Saved after OnEnter, so text put in by that handler is what Escape restores. The flag starts
    // true and is set again by an accepted exit; after a refused one, the next entry keeps the
    // text saved earlier.
    if (save_pending_) save_contents();
    save_pending_ = false;
}

void KV_standard_edit::DoExit() {
    Update();
    bool allow = true;
    if (OnExit) OnExit(*this, allow);
    if (allow) {
        grid_.do_exit();
        save_pending_ = true;
        return;
    }
    exit_refused();
    take_focus_back();
}

void KV_standard_edit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (!active_) {
        active_ = true;
        DoEnter();
    }
    place_button();
}

void KV_standard_edit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A focus loss that is_focus_move does not count leaves active_ set, so DoExit does not run
    // now and DoEnter does not run on return.
    if (active_ && detail::is_focus_move(event)) {
        active_ = false;
        DoExit();
    }
    place_button();
}

// Control characters pass whatever CharRange holds. With a non-empty CharRange, a character above
// 127 is dropped even when listed. An override may replace ch, and handle_char then inserts the
// replacement.
bool KV_standard_edit::check_char_range(QChar& ch) {
    if (CharRange.isEmpty() || detail::is_control_char(ch)) return true;
    return ch.unicode() <= 127 && CharRange.contains(ch);
}

// The key-down steps; true when the key was consumed there.
bool KV_standard_edit::handle_key_down(QKeyEvent* event) {
    int key = event->key();
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (detail::take_leading_keys(*this, insert_mode_, key, mods)) return true;
    if (key == Qt::Key_Escape) {
        return_contents();
        selectAll();
        aborted_ = true;
    }
    // The grid link sees Escape too, after the text is restored. An Enter that it takes does not
    // also move on through select_next.
    const bool taken = grid_.key_down(key, mods);
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (enter && !taken) select_next();
    if (key == Qt::Key_F4 && show_button_ && button_->OnClick) button_->OnClick(*button_);
    return key == Qt::Key_Escape || enter || taken || key == Qt::Key_F4;
}

void KV_standard_edit::handle_char(QKeyEvent* event) {
    QChar ch = event->text().isEmpty() ? QChar() : event->text()[0];
    if (!check_char_range(ch)) return;
    if (!insert_mode_ && !detail::is_control_char(ch)) {
        QString t = text();
        int caret = hasSelectedText() ? selectionStart() : cursorPosition();
        // Works on a copy of the text, from the selection start or else the cursor. setText moves
        // the cursor to the end, so it is set to caret afterwards; on false the key takes the
        // normal insertion path below.
        if (detail::overwrite_char(t, caret, hasSelectedText() ? selectedText().size() : 0, ch)) {
            setText(t);
            setCursorPosition(caret);
            return;
        }
    }
    if (event->text() != QString(ch)) {
        // The character was mapped (a typed "." becoming the decimal separator).
        QKeyEvent mapped(event->type(), event->key(), event->modifiers(), QString(ch));
        QLineEdit::keyPressEvent(&mapped);
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void KV_standard_edit::keyPressEvent(QKeyEvent* event) {
    if (handle_key_down(event)) {
        event->accept();
        return;
    }
    const QString typed = event->text();
    // Keys without text and Ctrl combinations skip the filter and the overwrite step, which leaves
    // cursor keys and shortcuts to QLineEdit.
    if (typed.isEmpty() || (event->modifiers() & Qt::ControlModifier)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    handle_char(event);
    event->accept();
}

void KV_standard_edit::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    if (ctl3d_) return;
    QPainter p(this);
    frame_rect_device(p, rect(), colors_[hasFocus() ? ColorActvBorder : ColorNormBorder]);
}

void KV_standard_edit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    place_button();
}

void KV_standard_edit::place_button() {
    setTextMargins(0, 0, show_button_ ? button_->width() : 0, 0);
    if (show_button_) detail::place_edit_button(button_, width(), height(), ctl3d_);
}

void KV_standard_edit::contextMenuEvent(QContextMenuEvent* event) {
    if (!detail::show_own_popup(DefaultPopup, PopupMenu, event)) QLineEdit::contextMenuEvent(event);
}

void KV_line_edit::DoExit() {
    // Set before the base exit, so OnExit already sees whether the text differs from the saved
    // one. A change typed and then typed back counts as unmodified.
    setModified(QString::localeAwareCompare(text(), saved_) != 0);
    KV_standard_edit::DoExit();
}

bool KV_standard_edit::focusNextPrevChild(bool next) {
    // Qt calls this before Tab would reach keyPressEvent, so the grid link gets the key here; a
    // backward move is passed as Tab with Shift.
    if (grid_.attached()) return grid_.key_down(Qt::Key_Tab, next ? Qt::NoModifier : Qt::ShiftModifier);
    return QLineEdit::focusNextPrevChild(next);
}
