#include "controls/Kv_combo_edit.h"

#include "controls/Drawhtml.h"
#include "controls/Kv_editors_grid.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QFontMetrics>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyledItemDelegate>

#include <algorithm>

using namespace KV;

namespace {

// One completion at a time for every combo edit: the text it sets must not complete again.
bool completion_running = false;

bool is_walk_key(int key) {
    return key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_End || key == Qt::Key_Home ||
           key == Qt::Key_Up || key == Qt::Key_Down;
}

bool is_enter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

} // namespace

// ---- KV_drop_down_window

KV_drop_down_window::KV_drop_down_window(QWidget* owner)
    : QFrame(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFrameShape(QFrame::NoFrame);
    setContentsMargins(0, 0, 0, 0);
}

void KV_drop_down_window::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    if (embedded_ != nullptr) embedded_->setGeometry(rect());
}

// ---- the list's items, measured and drawn by the edit

class KV_combo_edit::Item_Painter : public QStyledItemDelegate {
public:
    explicit Item_Painter(KV_combo_edit* edit) : QStyledItemDelegate(edit->list_), edit_(edit) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        return QSize(edit_->list_->viewport()->width(), edit_->listBoxOnMeasureItem(index.row()));
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        edit_->listBoxOnDrawItem(*p, option.rect, index.row(), option.state.testFlag(QStyle::State_Selected));
    }

private:
    KV_combo_edit* edit_;
};

// ---- KV_combo_edit

KV_combo_edit::KV_combo_edit(QWidget* parent) : KV_multi_edit(parent) {
    createDropDownWindow();
    createListBox();
    Button()->OnClick = [this](KV_edit_button&) { buttonOnClick(); };
    dotted_pen_ = QPen(to_qcolor(clBtnFace), 1, Qt::DotLine);
    qApp->installEventFilter(this);
}

KV_combo_edit::~KV_combo_edit() {
    qApp->removeEventFilter(this);
    list_->viewport()->removeEventFilter(this);
    delete list_;
    list_ = nullptr;
}

void KV_combo_edit::createDropDownWindow() {
    window_ = new KV_drop_down_window(this);
    window_->hide();
}

void KV_combo_edit::createListBox() {
    list_ = new KV_list_box(window_);
    window_->set_embedded_control(list_);
    list_->setUniformItemSizes(false);
    // One plain pixel of border on each side, which the list's height allows for.
    list_->setFrameShape(QFrame::Box);
    list_->setFrameShadow(QFrame::Plain);
    list_->setLineWidth(1);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setMouseTracking(true);
    list_->setWordWrap(true);
    list_->setItemDelegate(new Item_Painter(this));
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_viewport_ = list_->viewport();
    list_viewport_->installEventFilter(this);
}

QString KV_combo_edit::item_text(int index) { return list_->GetString(index, 0); }

int KV_combo_edit::findItem(const QString& text) {
    if (text.isEmpty()) return -1;
    const int n = list_->get_count();
    for (int i = 0; i < n; ++i) {
        const QString item = item_text(i);
        if (item.size() >= text.size() && item.startsWith(text, Qt::CaseSensitive)) return i;
    }
    return -1;
}

bool KV_combo_edit::SelectItem(const QString& text) {
    const int index = findItem(text);
    if (index < 0) return false;
    list_->setCurrentIndex(list_->model()->index(index, 0));
    return true;
}

void KV_combo_edit::buttonOnClick() { setDroppedDown(!dropped_down_); }

void KV_combo_edit::setDroppedDown(bool on) {
    if (!get_show_button()) return;
    if (on) {
        dropped_down_ = true;
        drop_width_ = std::max(MinDropWidth, width());
        window_->resize(drop_width_, window_->height());
        QPalette pal = list_->palette();
        pal.setColor(QPalette::Base, to_qcolor(color(ColorNormBkgr)));
        list_->setPalette(pal);
        setDropDownPosition();
        SelectItem(getText());
        setCursor(Qt::ArrowCursor);
        if (OnDropDown) OnDropDown(*this);
        list_->setGeometry(window_->rect());
        list_->show();
        window_->show();
        window_->raise();
        return;
    }
    if (!dropped_down_) return;
    dropped_down_ = false;
    window_->hide();
    unsetCursor();
    if (OnDropUp) OnDropUp(*this);
}

int KV_combo_edit::item_height(int index) { return listBoxOnMeasureItem(index); }

void KV_combo_edit::setDropDownPosition() {
    const QPoint p = mapToGlobal(QPoint(-1, height() - 1));
    const int n = std::min(DropDownCount, list_->get_count());
    int h = 3;
    for (int i = 0; i < n; ++i) h += listBoxOnMeasureItem(i);
    const QScreen* desktop = screen();
    const int desktop_bottom = desktop != nullptr ? desktop->geometry().bottom() + 1 : p.y() + h;
    const QPoint at = desktop_bottom >= p.y() + h ? p : QPoint(p.x(), p.y() - height() - h);
    // The width is the one the list opened with, one pixel wider than the edit's share.
    window_->setGeometry(at.x(), at.y(), drop_width_ + 1, h);
}

int KV_combo_edit::listBoxOnMeasureItem(int index) {
    const QFontMetrics metrics(list_->font());
    QRect measure(0, 0, width() - 6, 1000);
    if (list_->Virtual())
        return metrics.boundingRect(measure, Qt::TextWordWrap, QStringLiteral("My")).height() + 6;
    for (int col = 1; col < list_->col_count(); ++col) measure.setRight(measure.right() - list_->get_col_widths(col));
    return metrics.boundingRect(measure, Qt::TextWordWrap, item_text(index)).height() + 6;
}

void KV_combo_edit::listBoxOnDrawItem(QPainter& p, const QRect& rect, int index, bool selected) {
    p.save();
    p.setFont(list_->font());
    TColor colour = color(ColorNormBkgr);
    QString text0 = list_->GetString(index, 0, &colour);
    if (selected) {
        const TColor hl = resolve_color(clHighlight);
        draw_vertical_gradient(p, rect, lighten_percent(hl, -20), lighten_percent(hl, 20));
    } else {
        draw_vertical_gradient(p, rect, lighten_percent(colour, -20), lighten_percent(colour, 20));
        p.setPen(dotted_pen_);
        p.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    }
    QRect r = rect.adjusted(3, 3, 0, -3);
    p.setBackgroundMode(Qt::TransparentMode);
    const unsigned format = list_->Virtual() ? DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX : DT_WORDBREAK | DT_NOPREFIX;
    const QColor text_colour = to_qcolor(selected ? clHighlightText : color(ColorNormFrgr));
    for (int col = list_->col_count() - 1; col >= 1; --col) {
        const int w = list_->get_col_widths(col);
        const int line_x = r.right() + 1 - w;
        p.setPen(dotted_pen_);
        p.drawLine(line_x, r.top() - 2, line_x, r.bottom() + 2);
        TColor ignored = colour;
        QRect cell(line_x + 3, r.top(), r.right() + 1 - line_x - 3, r.height());
        p.setPen(text_colour);
        draw_text(p, cell, format, list_->GetString(index, col, &ignored));
        r.setRight(line_x - 1);
    }
    p.setPen(text_colour);
    draw_text(p, r, format, text0);
    p.restore();
}

void KV_combo_edit::listBoxOnMouseDown(const QModelIndex& index) {
    if (!index.isValid()) return;
    setText(item_text(index.row()));
    selectAll();
    if (ExitAfterCloseUp && grid_link().grid)
        grid_link().grid->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
    setDroppedDown(false);
}

void KV_combo_edit::listBoxOnMouseUp() {
    if (isVisible()) setFocus(Qt::OtherFocusReason);
}

void KV_combo_edit::listBoxOnMouseMove(QPoint position) {
    if (position == last_mouse_) return;
    last_mouse_ = position;
    const QModelIndex index = list_->indexAt(position);
    if (index.isValid() && index != list_->currentIndex()) list_->setCurrentIndex(index);
}

void KV_combo_edit::take_current_item() {
    const QModelIndex current = list_->currentIndex();
    if (!current.isValid()) return;
    setText(item_text(current.row()));
    selectAll();
}

void KV_combo_edit::text_changed() {
    if (in_key_) {
        changed_in_key_ = true;
        return;
    }
    const QString text = getText();
    const bool applies = AutoComplete && !completion_running && last_key_ != 0 && last_key_ != Qt::Key_Delete &&
                         last_key_ != Qt::Key_Backspace && !is_enter(last_key_) && !text.isEmpty();
    const int index = applies ? findItem(text) : -1;
    if (index < 0) {
        KV_multi_edit::text_changed();
        return;
    }
    last_key_ = 0;
    const int n = static_cast<int>(text.size());
    completion_running = true;
    setText(item_text(index));
    QTextCursor c = textCursor();
    c.movePosition(QTextCursor::End);
    c.setPosition(n, QTextCursor::KeepAnchor);
    setTextCursor(c);
    if (isVisible() && grid_link().grid) grid_link().grid->UpdateRowHeight(grid_link().grid->getRow(), true);
    completion_running = false;
}

void KV_combo_edit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    last_key_ = key;
    const bool open = dropped_down_ && list_->get_count() > 0;
    if (open && is_walk_key(key)) {
        // The list moves its current item first; the text follows it.
        QKeyEvent copy(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(list_, &copy);
        take_current_item();
        event->accept();
        return;
    }
    if (open && is_enter(key)) {
        if (grid_link().grid && ExitAfterCloseUp) {
            grid_link().exitKey = Qt::Key_Return;
            grid_link().do_exit();
            grid_link().grid->setFocus(Qt::OtherFocusReason);
        } else {
            setFocus(Qt::OtherFocusReason);
        }
        setDroppedDown(false);
        event->accept();
        return;
    }
    // Changes made by the key are looked at once the key has been handled.
    in_key_ = true;
    changed_in_key_ = false;
    KV_multi_edit::keyPressEvent(event);
    in_key_ = false;
    if (changed_in_key_) text_changed();
}

void KV_combo_edit::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta != 0) {
        QScrollBar* bar = list_->verticalScrollBar();
        bar->setValue(bar->value() + (delta < 0 ? bar->singleStep() : -bar->singleStep()));
    }
    event->accept();
}

void KV_combo_edit::resizeEvent(QResizeEvent* event) {
    KV_multi_edit::resizeEvent(event);
    if (dropped_down_) setDropDownPosition();
}

void KV_combo_edit::moveEvent(QMoveEvent* event) {
    KV_multi_edit::moveEvent(event);
    if (dropped_down_) setDroppedDown(false);
}

void KV_combo_edit::DoEnter() {
    if (AutoDropDown) setDroppedDown(true);
    KV_multi_edit::DoEnter();
}

void KV_combo_edit::DoExit() {
    setDroppedDown(false);
    KV_multi_edit::DoExit();
}

bool KV_combo_edit::from_list(QObject* object) const {
    for (QObject* o = object; o != nullptr; o = o->parent())
        if (o == list_ || o == window_) return true;
    return false;
}

bool KV_combo_edit::eventFilter(QObject* watched, QEvent* event) {
    if (list_ == nullptr) return false;
    if (watched == list_viewport_) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            listBoxOnMouseDown(list_->indexAt(mouse->position().toPoint()));
            return true;
        }
        case QEvent::MouseButtonRelease: listBoxOnMouseUp(); return true;
        case QEvent::MouseMove:
            listBoxOnMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
            return false;
        default: return false;
        }
    }
    if (!dropped_down_ || !watched->isWidgetType()) return false;
    // A press anywhere else in the program closes the list; so does moving the edit's window.
    if (event->type() == QEvent::MouseButtonPress && !from_list(watched)) {
        QObject* o = watched;
        bool own = false;
        for (; o != nullptr; o = o->parent()) own = own || o == this;
        if (!own) setDroppedDown(false);
    } else if (event->type() == QEvent::Move && watched == window() && watched != this) {
        setDroppedDown(false);
    }
    return false;
}
