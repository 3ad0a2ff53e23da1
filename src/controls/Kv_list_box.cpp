/*
 * Shows rows through a small read-only model that asks the list box itself for the row count and
 * the texts, so stored strings and virtual rows share one path, GetString. Changes to the rows or
 * the mode reset that model, and the view then starts afresh without its selection. Scrolling and,
 * in virtual mode, reading a row both call check_top_index, which reports a new first visible row
 * through OnTopIndexChanged.
 */
#include "controls/Kv_list_box.h"

#include "controls/detail/edit_behaviour.h"

#include <QtCore/QAbstractListModel>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QScrollBar>

namespace {

// The top index last reported and the in-progress flag are shared by every list box, as in the
// Windows program: the old index a change reports may be another list box's.
int last_top_index = 0;
bool top_index_event_running = false;

} // namespace

// Rows come from the list box: the stored strings or, in virtual mode, OnGetData.
class KV_list_box::Model : public QAbstractListModel {
public:
    explicit Model(KV_list_box* owner) : QAbstractListModel(owner), owner_(owner) {}

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : owner_->get_count();
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        // A moved top row is reported before its data is read, so a handler can prepare the rows
        // first. A read made while such a handler is still running gets an empty value instead of
        // calling OnGetData.
        if (owner_->virtual_ && owner_->OnGetData) {
            owner_->check_top_index();
            if (top_index_event_running) return {};
        }
        return owner_->GetString(index.row(), 0);
    }

    void reset() {
        beginResetModel();
        endResetModel();
    }

private:
    KV_list_box* owner_;
};

KV_list_box::KV_list_box(QWidget* parent) : QListView(parent), model_(new Model(this)) {
    setModel(model_);
    setUniformItemSizes(true);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { check_top_index(); });
    apply_colors();
}

KV_list_box::~KV_list_box() = default;

void KV_list_box::set_color(int index, TColor c) {
    colors_[index] = c;
    apply_colors();
}

void KV_list_box::apply_colors() {
    const bool focused = hasFocus();
    QPalette pal = palette();
    pal.setColor(QPalette::Text, to_qcolor(colors_[focused ? ColorActvFrgr : ColorNormFrgr]));
    pal.setColor(QPalette::Base, to_qcolor(colors_[focused ? ColorActvBkgr : ColorNormBkgr]));
    setPalette(pal);
}

void KV_list_box::set_virtual(bool on) {
    if (on == virtual_) return;
    virtual_ = on;
    model_->reset();
}

// The modes keep separate counts: count_ survives a switch to stored strings and back, and
// add_string does not change the count while virtual.
int KV_list_box::get_count() const {
    return virtual_ ? count_ : static_cast<int>(strings_.size());
}

void KV_list_box::set_count(int count) {
    count_ = std::max(0, count);
    model_->reset();
}

void KV_list_box::add_string(const QString& text) {
    strings_.push_back(text);
    model_->reset();
}

void KV_list_box::ResetContent() {
    if (virtual_) return;
    strings_.clear();
    model_->reset();
}

// Existing widths are kept and added columns start at 50: going from 2 columns to 4 appends 50,
// 50. A negative count gives no columns.
void KV_list_box::set_col_count(int count) {
    col_widths_.resize(static_cast<std::size_t>(std::max(0, count)), 50);
}

void KV_list_box::set_col_widths(int index, int width) {
    if (index >= 0 && index < col_count()) col_widths_[static_cast<std::size_t>(index)] = width;
}

int KV_list_box::get_col_widths(int index) const {
    return index >= 0 && index < col_count() ? col_widths_[static_cast<std::size_t>(index)] : 0;
}

// OnGetData gets index unchecked. Without it a virtual list falls back to the stored strings, so
// with a count of 5 and 3 strings, rows 3 and 4 are empty. Stored strings ignore col and leave
// color untouched.
QString KV_list_box::GetString(int index, int col, TColor* color) {
    if (virtual_ && OnGetData) {
        QString data;
        OnGetData(*this, index, col, data, color);
        return data;
    }
    if (index < 0 || index >= static_cast<int>(strings_.size())) return {};
    return strings_[static_cast<std::size_t>(index)];
}

int KV_list_box::top_index() const {
    const QModelIndex top = indexAt(QPoint(1, 1));
    return top.isValid() ? top.row() : 0;
}

void KV_list_box::check_top_index() {
    const int top = top_index();
    // The flag stops recursion when the handler itself scrolls; that further change is left for a
    // later check to report.
    if (top == last_top_index || top_index_event_running) return;
    top_index_event_running = true;
    const int old = last_top_index;
    last_top_index = top;
    if (OnTopIndexChanged) OnTopIndexChanged(*this, old, top);
    top_index_event_running = false;
}

void KV_list_box::select_next() {
    detail::select_next(this);
}

void KV_list_box::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    apply_colors();
}

void KV_list_box::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    apply_colors();
}

void KV_list_box::keyPressEvent(QKeyEvent* event) {
    QListView::keyPressEvent(event);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        select_next();
        // Accepted after the base class has had the key, so Enter does not travel on to the parent
        // widget.
        event->accept();
    }
}
