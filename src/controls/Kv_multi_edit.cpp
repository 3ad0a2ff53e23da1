/*
 * Implements a multi-line edit that can also serve as the in-cell editor of a grid. Focus events
 * lead to DoEnter and DoExit, where active_, entered_ and exit_event_off_ keep one visit from
 * raising its events twice, and save_pending_ decides when the text that Escape brings back is
 * taken. Keys pass through handle_key_down first, which may hand them to the grid link; what
 * remains is typed by handle_char or by Qt. SetEditRect turns the side margins and the button into
 * viewport margins and has to run again when one of them changes.
 */
#include "controls/Kv_multi_edit.h"

#include "controls/Kv_editors_grid.h"
#include "controls/detail/edit_behaviour.h"
#include "core/ui/Winlibkv.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtWidgets/QMenu>

#include <algorithm>

KV_multi_edit::KV_multi_edit(QWidget* parent)
    : QPlainTextEdit(parent), button_(new KV_edit_button(this)), grid_(this) {
    button_->resize(detail::edit_button_width, button_->height());
    button_->hide();
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(true);
    // The lambda calls the virtual text_changed, so an override in a derived class is reached by
    // typing and by setPlainText alike.
    connect(this, &QPlainTextEdit::textChanged, this, [this] { text_changed(); });
    Update();
}

KV_multi_edit::~KV_multi_edit() = default;

void KV_multi_edit::set_color(int index, TColor c) {
    colors_[index] = c;
    Update();
}

void KV_multi_edit::set_show_button(bool show) {
    show_button_ = show;
    button_->setVisible(show);
    SetEditRect();
}

void KV_multi_edit::set_ctl3d(bool on) {
    ctl3d_ = on;
    setFrameShape(on ? QFrame::StyledPanel : QFrame::NoFrame);
    SetEditRect();
    update();
}

void KV_multi_edit::set_want_returns(bool on) {
    want_returns_ = on;
}

// The inner loop stops on the last character of a run, so a, CR, LF, CR, LF, b, blank, LF gives "a
// b". Breaks at the very start still leave one blank, because white space is trimmed at the end
// alone.
void KV_multi_edit::flush_return(QString& text) {
    QString flat;
    flat.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            while (i + 1 < text.size() && (text[i + 1] == u'\r' || text[i + 1] == u'\n'))
                ++i;
            flat += u' ';
        } else {
            flat += text[i];
        }
    }
    while (!flat.isEmpty() && flat.back().isSpace())
        flat.chop(1);
    text = flat;
}

void KV_multi_edit::set_flush_ret(bool on) {
    flush_returns_ = on;
    // The flag is already set here, so setText does the flattening. Switching the flag off does
    // not bring lost line breaks back.
    if (on) setText(toPlainText());
}

QString KV_multi_edit::getText() const {
    QString text = toPlainText();
    if (flush_returns_) flush_return(text);
    return text;
}

void KV_multi_edit::setText(const QString& text) {
    QString t = text;
    if (flush_returns_) flush_return(t);
    // setPlainText resets the caret and the undo history and emits textChanged, so an equal text
    // is left untouched.
    if (t != toPlainText()) setPlainText(t);
}

void KV_multi_edit::Update() {
    QPalette pal = palette();
    const bool focused = hasFocus();
    const QColor text = to_qcolor(colors_[focused ? ColorActvFrgr : ColorNormFrgr]);
    const QColor base = to_qcolor(colors_[focused ? ColorActvBkgr : ColorNormBkgr]);
    if (pal.color(QPalette::Text) != text) pal.setColor(QPalette::Text, text);
    if (pal.color(QPalette::Base) != base) pal.setColor(QPalette::Base, base);
    // The selection hides while the edit has no focus.
    pal.setColor(QPalette::Inactive, QPalette::Highlight, base);
    // Qt paints the selection with the Inactive group while the window is inactive or the edit
    // lacks focus; giving it the plain text and base colours makes the selection look like
    // ordinary text.
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, text);
    setPalette(pal);
    viewport()->update();
}

void KV_multi_edit::select_next() {
    detail::select_next(this);
}

int KV_multi_edit::content_height() const {
    const QMargins m = contentsMargins();
    int lines = 0;
    // Counts wrapped lines, not paragraphs: a paragraph wrapped into three lines adds 3. A block
    // that is not laid out yet reports 0 lines and still counts as 1.
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        lines += std::max(1, b.layout()->lineCount());
    return lines * fontMetrics().lineSpacing() + static_cast<int>(2 * document()->documentMargin()) +
           m.top() + m.bottom();
}

void KV_multi_edit::text_changed() {
    if (OnChange) OnChange(*this);
    if (isVisible() && grid_.grid) grid_.grid->UpdateRowHeight(grid_.grid->getRow(), true);
}

void KV_multi_edit::DoEnter() {
    entered_ = true;
    // exit_event_off_ is raised around setFocus because moving the focus can run DoExit from
    // inside this call; DoExit then returns before OnExit and before the grid is told.
    if (!isVisible() && grid_.grid) {
        // Focus that arrives at a hidden in-cell editor goes back to its grid.
        exit_event_off_ = true;
        grid_.grid->setFocus(Qt::OtherFocusReason);
        exit_event_off_ = false;
    }
    Update();
    aborted_ = false;
    text_changed();
    if (AutoSelect) selectAll();
    if (OnEnter) OnEnter(*this);
    // Saved after OnEnter, so a text the handler fills in is what Escape restores. save_pending_
    // is set again by an allowed exit alone; after a refused one the text saved at the first entry
    // stays in force.
    if (save_pending_) save_contents();
    save_pending_ = false;
    if (!AutoSelect && grid_.grid) moveCursor(QTextCursor::End);
}

void KV_multi_edit::DoExit() {
    Update();
    // The modified flag is worked out against the saved text, so typing something and deleting it
    // again counts as unmodified.
    document()->setModified(QString::localeAwareCompare(getText(), saved_) != 0);
    if (!entered_ || exit_event_off_) return;
    bool allow = true;
    if (OnExit) OnExit(*this, allow);
    if (allow) {
        // The grid's exit handling may move the focus itself; the flag keeps a nested DoExit from
        // raising OnExit a second time.
        exit_event_off_ = true;
        grid_.do_exit();
        exit_event_off_ = false;
        save_pending_ = true;
        entered_ = false;
        return;
    }
    grid_.exitRefused = true;
    detail::take_focus_back(this);
}

void KV_multi_edit::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    // A focus loss that is_focus_move does not accept leaves active_ set, so the focus coming back
    // from it does not count as a new entry.
    if (!active_) {
        active_ = true;
        DoEnter();
    }
    SetEditRect();
}

void KV_multi_edit::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    if (active_ && detail::is_focus_move(event)) {
        active_ = false;
        DoExit();
    }
    SetEditRect();
}

// The key-down steps; true when the key was handled there.
bool KV_multi_edit::handle_key_down(QKeyEvent* event) {
    int key = event->key();
    Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const bool ctrl = (mods & Qt::ControlModifier) != 0;
    if (detail::take_leading_keys(*this, insert_mode_, key, mods)) return true;
    if (key == Qt::Key_Escape) {
        return_contents();
        selectAll();
        aborted_ = true;
    }
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        // With ArrowGoToNextCtrl off, a plain arrow stays in the text and Ctrl with the arrow goes
        // to the grid; with it on, the two change places. Ctrl is removed from the modifiers, so
        // the grid sees a plain arrow either way.
        if (ArrowGoToNextCtrl != ctrl) {
            grid_.key_down(key, mods & ~Qt::ControlModifier);
            return true;
        }
        if (ctrl) {
            // The arrow stays in the text: it moves the caret as a plain arrow does.
            QKeyEvent plain(QEvent::KeyPress, key, event->modifiers() & ~Qt::ControlModifier);
            QPlainTextEdit::keyPressEvent(&plain);
            return true;
        }
        return false;
    }
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (enter && (want_returns_ || ctrl)) {
        insertPlainText(QStringLiteral("\n"));
        return true;
    }
    // Escape also gets here after restoring the text, so the grid can react to it. An Enter that
    // is not typed as a line break is offered as key down and as a CR character, and moves to the
    // next control when key_down did not take it.
    const bool taken = grid_.key_down(key, mods);
    if (enter && !want_returns_) {
        QChar copy(u'\r');
        grid_.key_press(copy);
    }
    if (enter && !want_returns_ && !taken) select_next();
    if (key == Qt::Key_F4 && show_button_ && button_->OnClick) button_->OnClick(*button_);
    return key == Qt::Key_Escape || enter || taken || key == Qt::Key_F4;
}

void KV_multi_edit::handle_char(QKeyEvent* event) {
    const QChar ch = event->text()[0];
    // Overwrite mode replaces the selection, or one character when nothing is selected. At the end
    // of the text or before a line break the character is inserted instead, so that overwriting
    // does not join two lines.
    if (!insert_mode_ && !detail::is_control_char(ch)) {
        QTextCursor c = textCursor();
        const QString text = toPlainText();
        const int caret = c.selectionStart();
        const int length = c.selectionEnd() - c.selectionStart();
        if (caret < text.size() && !detail::is_control_char(text[caret]) && text[caret] != QChar(0x2029)) {
            c.setPosition(caret);
            c.setPosition(caret + std::max(1, length), QTextCursor::KeepAnchor);
            c.insertText(QString(ch));
            setTextCursor(c);
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void KV_multi_edit::keyPressEvent(QKeyEvent* event) {
    if (handle_key_down(event)) {
        event->accept();
        return;
    }
    const QString typed = event->text();
    // Ctrl combinations and control characters go straight to Qt, which keeps its shortcuts and
    // editing keys out of overwrite mode. The empty test must come first, since typed[0] and
    // handle_char need a character.
    if (typed.isEmpty() || (event->modifiers() & Qt::ControlModifier) || detail::is_control_char(typed[0])) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    handle_char(event);
    event->accept();
}

void KV_multi_edit::draw_flat_frame(QPainter& p, const QRect& outline) const {
    frame_rect_device(p, outline, colors_[hasFocus() ? ColorActvBorder : ColorNormBorder]);
}

bool KV_multi_edit::event(QEvent* event) {
    const bool done = QPlainTextEdit::event(event);
    // Side margins wider than the document's leave strips of the edit itself
    // beside the viewport; they take the text background and the flat frame.
    if (event->type() == QEvent::Paint && !ctl3d_) {
        QPainter p(this);
        p.fillRect(rect(), to_qcolor(colors_[hasFocus() ? ColorActvBkgr : ColorNormBkgr]));
        draw_flat_frame(p, rect());
    }
    return done;
}

void KV_multi_edit::paintEvent(QPaintEvent* event) {
    QPlainTextEdit::paintEvent(event);
    if (ctl3d_) return;
    // The frame follows the edit's outline, which the viewport may overhang.
    QPainter p(viewport());
    // Painting uses viewport coordinates, so the edit's corner lies at minus the viewport's
    // position: a viewport at (3, 0) puts the outline at (-3, 0).
    draw_flat_frame(p, QRect(-viewport()->x(), -viewport()->y(), width(), height()));
}

void KV_multi_edit::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    SetEditRect();
}

void KV_multi_edit::set_text_margins(int left, int right) {
    // Negative values become 0, because -1 in these fields means that no margin was set.
    left_margin_ = std::max(left, 0);
    right_margin_ = std::max(right, 0);
    SetEditRect();
}

void KV_multi_edit::SetEditRect() {
    const int bw = show_button_ ? button_->width() : 0;
    // The document keeps its margin on every side (the top and bottom ones stay);
    // a side margin is what the viewport adds to it or, when narrower, takes away
    // by overhanging the frame's inner edge.
    const int doc = static_cast<int>(document()->documentMargin());
    // With a document margin of 4, a side margin of 10 adds 6 to the viewport and a side margin of
    // 1 gives -3.
    const int left = left_margin_ < 0 ? 0 : left_margin_ - doc;
    const int right = right_margin_ < 0 ? 0 : right_margin_ - doc;
    setViewportMargins(left, 0, right + bw, 0);
    if (show_button_) detail::place_edit_button(button_, width(), height(), ctl3d_);
}

void KV_multi_edit::contextMenuEvent(QContextMenuEvent* event) {
    if (!detail::show_own_popup(DefaultPopup, PopupMenu, event)) QPlainTextEdit::contextMenuEvent(event);
}
