/*
 * Edits a working copy of the column order and visibility in a two-column tree list, where the
 * items carry both the column pointer and its state number. load_columns fills the list and must
 * come before execute; the caller then runs apply_columns if execute returned true, since closing
 * the dialog writes nothing by itself. Moves and mark clicks change just the items, and
 * update_buttons keeps the arrow buttons in step with the current row. The first row is locked: it
 * can be neither moved, displaced by a move, nor toggled.
 */
#include "controls/Kv_column_dialog.h"

#include "controls/Kv_custom_button.h"
#include "controls/Kv_plan.h"
#include "controls/image_list.h"
#include "core/Kv_localization.h"
#include "platform/forms/qt_strings.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

namespace KV {

namespace {

// Holds the TColumn pointer as a void*. The item does not own the column, so the columns must
// outlive the list's contents.
constexpr int column_role = Qt::UserRole;
// The dialog's texts in the control library's table (the user's language when it is loaded).
constexpr int text_name = 1;                // "common.name"
constexpr int text_ok = 18;                 // "warning.ok"
constexpr int text_cancel = 19;             // "warning.cancel"
constexpr int text_columns_management = 88; // "grid.columns_management"
constexpr int text_move_column_up = 89;     // "grid.move_column_up", caption|hint
constexpr int text_move_column_down = 90;   // "grid.move_column_down"
constexpr int text_restore_columns = 91;    // "grid.restore_columns"
constexpr int state_role = Qt::UserRole + 1;

// A mark drawn when no state pictures were given: a tick for a shown column, grey when locked.
QPixmap plain_mark(int state) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(120, 120, 120), 1));
    p.setBrush(Qt::white);
    p.drawRect(2, 2, 11, 11);
    // Odd states are the shown ones: 1 gets a dark tick and 3 a grey one, while 0 and 2 both leave
    // the box empty.
    if (state % 2 == 1) {
        p.setPen(QPen(state >= 2 ? QColor(150, 150, 150) : QColor(20, 20, 20), 2));
        p.drawPolyline(QPolygon({QPoint(4, 8), QPoint(7, 11), QPoint(12, 4)}));
    }
    return pixmap;
}

// The hint text has the form caption|hint. The part before the first bar becomes the tooltip and
// the rest the status tip; a text without a bar leaves the status tip empty.
KV_custom_button* bar_button(QWidget* parent, int image, const QString& hint) {
    auto* b = new KV_custom_button(parent);
    b->setFixedHeight(28);
    b->setImageIndex(image);
    b->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
    b->setStatusTip(hint.section(QLatin1Char('|'), 1));
    return b;
}

} // namespace

TColumnDialog::TColumnDialog(QWidget* owner) : TSizeForm(owner) {
    setWindowTitle(to_qstring(kv_text(text_columns_management)));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* middle = new QHBoxLayout;
    list_ = new QTreeWidget(this);
    list_->setColumnCount(2);
    list_->setHeaderLabels({QString(), to_qstring(kv_text(text_name))});
    list_->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    list_->header()->resizeSection(0, 25);
    list_->header()->setStretchLastSection(true);
    list_->setRootIsDecorated(false);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setFrameShape(QFrame::NoFrame);
    // An item view receives its mouse events on the viewport, so the filter has to sit there and
    // not on the list itself.
    list_->viewport()->installEventFilter(this);
    // Connected before the arrow buttons exist. The list is still empty here, so the signal cannot
    // reach update_buttons with null pointers.
    connect(list_, &QTreeWidget::currentItemChanged, this, [this] { update_buttons(); });
    middle->addWidget(list_, 1);
    auto* bar = new QWidget(this);
    bar->setFixedWidth(32);
    auto* bar_layout = new QVBoxLayout(bar);
    bar_layout->setContentsMargins(2, 2, 2, 2);
    bar_layout->setSpacing(0);
    up_ = bar_button(bar, 2, to_qstring(kv_text(text_move_column_up)));
    down_ = bar_button(bar, 3, to_qstring(kv_text(text_move_column_down)));
    auto* separator = new KV_custom_button(bar);
    separator->setSeparator(true);
    separator->setEnabled(false);
    separator->setFixedHeight(8);
    restore_ = bar_button(bar, 4, to_qstring(kv_text(text_restore_columns)));
    for (QWidget* w : {static_cast<QWidget*>(up_), static_cast<QWidget*>(down_),
                       static_cast<QWidget*>(separator), static_cast<QWidget*>(restore_)})
        bar_layout->addWidget(w);
    bar_layout->addStretch(1);
    connect(up_, &QAbstractButton::clicked, this, [this] { move_up(); });
    connect(down_, &QAbstractButton::clicked, this, [this] { move_down(); });
    connect(restore_, &QAbstractButton::clicked, this, [this] { restore_defaults(); });
    middle->addWidget(bar);
    outer->addLayout(middle, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(4, 4, 4, 4);
    buttons->addStretch(1);
    auto* ok = new QPushButton(to_qstring(kv_text(text_ok)), this);
    auto* cancel = new QPushButton(to_qstring(kv_text(text_cancel)), this);
    ok->setFixedSize(90, 25);
    cancel->setFixedSize(90, 25);
    ok->setDefault(true);
    ok->setObjectName(QStringLiteral("ok"));
    cancel->setObjectName(QStringLiteral("cancel"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(ok);
    buttons->addSpacing(10);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
}

// The base design goes first, so that the white background and the one point larger font are laid
// over its result.
void TColumnDialog::apply_design() {
    TSizeForm::apply_design();
    QPalette pal = list_->palette();
    pal.setColor(QPalette::Base, Qt::white);
    list_->setPalette(pal);
    QFont f = list_->font();
    f.setPointSizeF(f.pointSizeF() + 1);
    list_->setFont(f);
}

void TColumnDialog::set_images(Image_List* images) {
    if (images == images_) return;
    images_ = images;
    for (KV_custom_button* b : {up_, down_, restore_})
        b->setImageList(images);
}

void TColumnDialog::set_state_images(Image_List* images) {
    // Pictures are drawn in set_state, so marks already in the list keep their old look until
    // their state is set again. Call this before load_columns.
    state_images_ = images;
}

// Stores the number and redraws the icon together, so that the mark shown cannot drift from the
// state apply_columns reads.
void TColumnDialog::set_state(QTreeWidgetItem* item, int state) const {
    item->setData(0, state_role, state);
    // A picture list too short for the state falls back to the drawn mark: with two pictures,
    // states 0 and 1 use them and 2 and 3 do not.
    if (state_images_ != nullptr && state < state_images_->count()) {
        QPixmap pixmap(state_images_->width(), state_images_->height());
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        state_images_->draw(p, 0, 0, state);
        p.end();
        item->setIcon(0, QIcon(pixmap));
    } else {
        item->setIcon(0, QIcon(plain_mark(state)));
    }
}

// The item is returned without a parent; the caller takes ownership, normally by adding it to the
// list.
QTreeWidgetItem* TColumnDialog::make_item(TColumn* column, int state) const {
    auto* item = new QTreeWidgetItem;
    QString caption = column->Caption();
    // The pair is replaced first, so "Start\r\ndate" becomes "Start date" with one space instead
    // of two.
    caption.replace(QStringLiteral("\r\n"), QStringLiteral(" "))
        .replace(QLatin1Char('\n'), QLatin1Char(' '))
        .replace(QLatin1Char('\r'), QLatin1Char(' '));
    item->setText(1, caption);
    item->setData(0, column_role, QVariant::fromValue(static_cast<void*>(column)));
    set_state(item, state);
    return item;
}

TColumn* TColumnDialog::column_at(int position) const {
    QTreeWidgetItem* item = list_->topLevelItem(position);
    return item == nullptr ? nullptr : static_cast<TColumn*>(item->data(0, column_role).value<void*>());
}

// Gives -1 outside the list, which no real state uses.
int TColumnDialog::state_at(int position) const {
    QTreeWidgetItem* item = list_->topLevelItem(position);
    return item == nullptr ? -1 : item->data(0, state_role).toInt();
}

// Keeps the address of columns for apply_columns, so the collection must live until then.
void TColumnDialog::load_columns(TColumns& columns) {
    columns_ = &columns;
    list_->clear();
    for (int i = 0; i < columns.Count(); ++i) {
        TColumn& c = columns.Items(i);
        // Index 0 gets the lock: a visible first column has state 3, a hidden later one state 0.
        list_->addTopLevelItem(make_item(&c, (c.Visible() ? 1 : 0) + (i == 0 ? 2 : 0)));
    }
    if (list_->currentItem() == nullptr && list_->topLevelItemCount() > 0)
        list_->setCurrentItem(list_->topLevelItem(0));
    update_buttons();
    // The height follows the number of columns, so 10 columns give 21 * 10 + 93 = 303. The width
    // grows to 300 if smaller and is otherwise kept.
    resize(std::max(width(), 300), 21 * columns.Count() + 60 + 33);
}

bool TColumnDialog::execute() {
    return exec() == QDialog::Accepted;
}

// Writes the list back from front to back, so that a column given its index comes after those
// already placed. The lock plays no part in visibility: states 1 and 3 show the column, 0 and 2
// hide it.
void TColumnDialog::apply_columns() {
    if (columns_ == nullptr) return;
    for (int pos = 0; pos < list_->topLevelItemCount(); ++pos) {
        TColumn* c = column_at(pos);
        c->setIndex(pos);
        c->setVisible(state_at(pos) % 2 == 1);
    }
}

void TColumnDialog::update_buttons() {
    // Without a current item p is -1, which disables both buttons. Row 1 cannot go up because it
    // would displace the locked row 0; with four rows, row 1 can go down, row 2 both ways and row
    // 3 up.
    const int p = list_->indexOfTopLevelItem(list_->currentItem()), n = list_->topLevelItemCount();
    up_->setEnabled(p >= 2);
    down_->setEnabled(p >= 1 && p < n - 1);
}

void TColumnDialog::move(int step) {
    const int p = list_->indexOfTopLevelItem(list_->currentItem()), n = list_->topLevelItemCount();
    // Repeats the limits of update_buttons, since move_up and move_down can also be called without
    // the buttons.
    if (step < 0 ? p < 2 : p < 1 || p >= n - 1) return;
    // Taking the item out closes the gap, so p + step is its final place: in A B C D, moving C
    // down takes it from 2, leaves A B D and inserts at 3.
    QTreeWidgetItem* item = list_->takeTopLevelItem(p);
    list_->insertTopLevelItem(p + step, item);
    // Taking the item out made another row current, so the moved one is selected again and
    // repeated clicks carry on with it.
    list_->setCurrentItem(item);
    update_buttons();
}

void TColumnDialog::move_up() {
    move(-1);
}

void TColumnDialog::move_down() {
    move(1);
}

void TColumnDialog::toggle(int position) {
    QTreeWidgetItem* item = list_->topLevelItem(position);
    if (item == nullptr) return;
    const int state = item->data(0, state_role).toInt();
    if (state >= 2) return;
    const int toggled = state == 0 ? 1 : 0;
    set_state(item, toggled);
    const TColumn* column = column_at(position);
    // A negative LinkedColumn means no link. The link is followed one step: the partner's own
    // LinkedColumn is not looked at.
    if (column->LinkedColumn < 0) return;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        if (column_at(i)->Id() != column->LinkedColumn) continue;
        QTreeWidgetItem* linked = list_->topLevelItem(i);
        // The partner takes the new visibility but keeps its lock, so a locked one goes from 2 to
        // 3 when this column is shown.
        set_state(linked, toggled + (linked->data(0, state_role).toInt() >= 2 ? 2 : 0));
    }
}

void TColumnDialog::restore_defaults() {
    std::vector<QTreeWidgetItem*> items;
    // The list gives up ownership of the items here. They are sorted outside it by column Id and
    // then added back, so none may be dropped in between.
    while (list_->topLevelItemCount() > 0)
        items.push_back(list_->takeTopLevelItem(0));
    std::sort(items.begin(), items.end(), [](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return static_cast<TColumn*>(a->data(0, column_role).value<void*>())->Id() <
               static_cast<TColumn*>(b->data(0, column_role).value<void*>())->Id();
    });
    for (std::size_t i = 0; i < items.size(); ++i) {
        TColumn* c = static_cast<TColumn*>(items[i]->data(0, column_role).value<void*>());
        // The lock goes to the column with the lowest Id, whichever row held it before.
        set_state(items[i], (c->DefaultVisible ? 1 : 0) + (i == 0 ? 2 : 0));
        list_->addTopLevelItem(items[i]);
        c->AutoSize();
    }
    if (!items.empty()) list_->setCurrentItem(items.front());
    update_buttons();
}

// A mark toggles when the left button is pressed and released on the same item's mark; releasing
// elsewhere cancels. The event still goes on to the base class.
bool TColumnDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        QTreeWidgetItem* item = list_->itemAt(at);
        const bool on_mark = item != nullptr && at.x() < list_->header()->sectionSize(0);
        if (event->type() == QEvent::MouseButtonPress) {
            pressed_ = mouse->button() == Qt::LeftButton && on_mark ? item : nullptr;
        } else if (mouse->button() == Qt::LeftButton) {
            if (pressed_ != nullptr && on_mark && item == pressed_) toggle(list_->indexOfTopLevelItem(item));
            pressed_ = nullptr;
        }
    }
    return TSizeForm::eventFilter(watched, event);
}

} // namespace KV
