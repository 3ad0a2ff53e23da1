#include "controls/Kv_combo.h"

#include "controls/Drawhtml.h"
#include "controls/detail/edit_behaviour.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStyledItemDelegate>

namespace {

// Draws the combo's items: the owner's event when it has one, else the text 3
// pixels from the left, vertically centred, cut with an ellipsis.
class Combo_Item_Delegate : public QStyledItemDelegate {
public:
    explicit Combo_Item_Delegate(KV_combo* combo) : QStyledItemDelegate(combo), combo_(combo) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        if (combo_->OnDrawItem) {
            combo_->OnDrawItem(*combo_, *p, index.row(), option.rect, selected);
            return;
        }
        p->fillRect(option.rect, option.palette.color(selected ? QPalette::Highlight : QPalette::Base));
        p->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        QRect r = option.rect.adjusted(3, 0, 0, 0);
        draw_text(*p, r, KV::DT_SINGLELINE | KV::DT_VCENTER | KV::DT_NOPREFIX | KV::DT_END_ELLIPSIS,
                  index.data().toString());
    }

private:
    KV_combo* combo_;
};

} // namespace

KV_combo::KV_combo(QWidget* parent) : QComboBox(parent), grid_(this) {
    setItemDelegate(new Combo_Item_Delegate(this));
    connect(this, &QComboBox::currentTextChanged, this, [this] { last_key_ = 0; });
}

KV_combo::~KV_combo() = default;

void KV_combo::set_combo_height(int height) {
    combo_height_ = height;
    // The selection field is the given height; the frame adds its own pixels.
    setFixedHeight(height + 6);
}

void KV_combo::SetDropdownMinWidth(int w) {
    if (width() < w) view()->setMinimumWidth(w);
}

void KV_combo::setText(const QString& text) {
    if (isEditable()) {
        setEditText(text);
        return;
    }
    setCurrentIndex(findText(text));
}

void KV_combo::select_next() {
    detail::select_next(this);
}

void KV_combo::apply_colors(bool focused) {
    QPalette pal = palette();
    pal.setColor(QPalette::Text, to_qcolor(colors_[focused ? ColorActvFrgr : ColorNormFrgr]));
    pal.setColor(QPalette::Base, to_qcolor(colors_[focused ? ColorActvBkgr : ColorNormBkgr]));
    pal.setColor(QPalette::Button, to_qcolor(colors_[focused ? ColorActvBkgr : ColorNormBkgr]));
    setPalette(pal);
}

void KV_combo::focusInEvent(QFocusEvent* event) {
    QComboBox::focusInEvent(event);
    if (active_) return;
    active_ = true;
    apply_colors(true);
    save_contents();
    if (AutoSelect && lineEdit() != nullptr) lineEdit()->selectAll();
    if (OnEnter) OnEnter(*this);
}

void KV_combo::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    if (!active_ || !detail::is_focus_move(event)) return;
    active_ = false;
    apply_colors(false);
    changed_ = text() != saved_;
    if (OnExit) OnExit(*this);
    grid_.do_exit();
}

bool KV_combo::overwrite_typing(QKeyEvent* event) {
    QLineEdit* field = lineEdit();
    if (insert_mode_ || field == nullptr || event->text().isEmpty() ||
        (event->modifiers() & Qt::ControlModifier))
        return false;
    const QChar ch = event->text()[0];
    QString t = field->text();
    int caret = field->hasSelectedText() ? field->selectionStart() : field->cursorPosition();
    if (!detail::overwrite_char(t, caret, field->hasSelectedText() ? field->selectedText().size() : 0, ch))
        return false;
    field->setText(t);
    field->setCursorPosition(caret);
    return true;
}

void KV_combo::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    last_key_ = key;
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && AutoDropDown && !view()->isVisible()) {
        showPopup();
        return;
    }
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (!grid_.attached() && !view()->isVisible()) {
        // Outside a grid, Escape with nothing to take back closes the dialog the combo sits in, and
        // Ctrl+Tab or Ctrl+Page Up/Down turns its page, as beside any other field.
        const bool page_key =
            (mods & Qt::ControlModifier) && (key == Qt::Key_Tab || key == Qt::Key_Backtab ||
                                             key == Qt::Key_PageUp || key == Qt::Key_PageDown);
        if (page_key || (key == Qt::Key_Escape && text() == saved_)) {
            event->ignore();
            return;
        }
    }
    if (key == Qt::Key_Escape) {
        return_contents();
        if (AutoSelect && lineEdit() != nullptr) lineEdit()->selectAll();
    } else if (!enter && !overwrite_typing(event)) {
        QComboBox::keyPressEvent(event);
    }
    const int index = currentIndex();
    bool taken = false;
    if (key != Qt::Key_Up && key != Qt::Key_Down) taken = grid_.key_down(key, mods);
    if (!grid_.attached() && enter && !taken) select_next();
    if (currentIndex() != index) setCurrentIndex(index);
    event->accept();
}

bool KV_combo::focusNextPrevChild(bool next) {
    if (grid_.attached()) return grid_.key_down(Qt::Key_Tab, next ? Qt::NoModifier : Qt::ShiftModifier);
    return QComboBox::focusNextPrevChild(next);
}
