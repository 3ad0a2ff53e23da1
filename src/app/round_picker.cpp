/*
 * Shows a row of numbered buttons in a button's drop-down menu and turns a click on one of them
 * into a value. install_drop_down_gallery has to give the owner its Drop_Down_Gallery before a
 * Round_Picker is built on it, because the constructor looks for that menu once. A click runs from
 * the button's OnClick through item_click to set_value, which stores the value, redraws the row
 * and reports the change. The menu owns the widgets, so the picker's destructor allows for either
 * side ending first.
 */
#include "app/round_picker.h"

#include "core/Localization.h"
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"

#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidgetAction>

#include <algorithm>

namespace {

constexpr int image_size_px = 24;
// The 6 px beyond the picture leave a margin of 3 px on each side, where paintEvent draws the
// frame.
constexpr int item_size_px = 30;
// The selection colours of the ribbon's galleries.
const QColor selected_fill(0xFC, 0xE4, 0xA8);
const QColor selected_frame(0xE3, 0xA2, 0x1A);
const QColor hot_frame(0xA0, 0xB4, 0xCC);

} // namespace

Drop_Down_Gallery::Drop_Down_Gallery(QWidget* parent) : QMenu(parent) {}

void Drop_Down_Gallery::set_gallery_item(QWidget* item) {
    // The menu takes a widget action's widget when the action is added: the widget comes first.
    if (holder_) removeAction(holder_);
    holder_ = new QWidgetAction(this);
    holder_->setDefaultWidget(item);
    addAction(holder_);
    gallery_item_ = item;
}

Drop_Down_Gallery* install_drop_down_gallery(Bar_Item& owner, QWidget& menu_parent) {
    auto* gallery = new Drop_Down_Gallery(&menu_parent);
    gallery->setObjectName(owner.Name() + QStringLiteral("_gallery"));
    owner.set_drop_down_menu(gallery);
    return gallery;
}

Gallery_Group_Item::Gallery_Group_Item(int tag, const QIcon& picture, QWidget* parent)
    : QToolButton(parent), Tag(tag), ImageIndex(tag) {
    setIcon(picture);
    setIconSize(QSize(image_size_px, image_size_px));
    setFixedSize(item_size_px, item_size_px);
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QToolButton::clicked, this, [this] {
        // OnClick can be empty, as ~Round_Picker clears it while the button lives on in the menu;
        // calling an empty std::function would throw.
        if (OnClick) OnClick(this);
    });
}

void Gallery_Group_Item::set_selected(bool on) {
    if (selected_ == on) return;
    selected_ = on;
    update();
}

void Gallery_Group_Item::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // A one-pixel outline reaches one pixel past the right and bottom of its rectangle. Shrinking
    // the 30 px button to a 29 px rectangle puts the outline on pixels 0 to 29, inside the widget.
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    if (selected_) {
        p.fillRect(frame, selected_fill);
        p.setPen(selected_frame);
        p.drawRect(frame);
    } else if (underMouse()) {
        p.setPen(hot_frame);
        p.drawRect(frame);
    }
    const QPixmap picture = icon().pixmap(iconSize());
    p.drawPixmap((width() - picture.width()) / 2, (height() - picture.height()) / 2, picture);
}

QIcon Round_Picker::number_image(int i) {
    QPixmap picture(image_size_px, image_size_px);
    // A new pixmap starts with undefined pixels, which would show around the digit.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    // The size is in pixels, not points, so the digit fits the 24 px picture whatever the screen's
    // resolution.
    font.setPixelSize(17);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(0x2B, 0x57, 0x9A));
    p.drawText(picture.rect(), Qt::AlignCenter, QString::number(i));
    return QIcon(picture);
}

Round_Picker::Round_Picker(Bar_Item* owner) : owner_(owner) {
    // The cast gives null for a missing menu as well as for a plain QMenu, so both cases end at
    // the return below with the widget pointers null.
    gallery_ = owner ? dynamic_cast<Drop_Down_Gallery*>(owner->DropDownMenu()) : nullptr;
    if (!gallery_) return;
    gallery_item_ = new QWidget(gallery_);
    gallery_item_->setObjectName(QStringLiteral("round_gallery"));
    auto* column = new QVBoxLayout(gallery_item_);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(1);
    header_ = new QLabel(to_qstring(program_texts.get("TXT_PRECISION")), gallery_item_);
    header_->setObjectName(QStringLiteral("round_gallery_header"));
    QFont bold = header_->font();
    bold.setBold(true);
    header_->setFont(bold);
    // A QLabel leaves its background unpainted by default; without this the Window colour set
    // below would not show.
    header_->setAutoFillBackground(true);
    QPalette palette = header_->palette();
    palette.setColor(QPalette::Window, QColor(0xDD, 0xE4, 0xEE));
    header_->setPalette(palette);
    header_->setContentsMargins(4, 2, 4, 2);
    column->addWidget(header_);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    for (int i = 0; i < item_count; ++i) {
        auto* item = new Gallery_Group_Item(i, number_image(i), gallery_item_);
        item->setObjectName(QStringLiteral("round_item_%1").arg(i));
        item->OnClick = [this](QObject* sender) { item_click(sender); };
        items_[static_cast<std::size_t>(i)] = item;
        row->addWidget(item);
    }
    column->addLayout(row);
    gallery_->set_gallery_item(gallery_item_);
    draw_selection();
}

Round_Picker::~Round_Picker() {
    // gallery_item_ is a QPointer and turns null when the menu has already deleted the widget. The
    // raw pointers in items_ then dangle and must not be touched.
    if (!gallery_item_) return;
    for (Gallery_Group_Item* item : items_)
        if (item) item->OnClick = nullptr;
}

void Round_Picker::set_value(int v) {
    // Clamping comes before the comparison: with 6 current, a call with 9 becomes 6 and returns
    // without a redraw or OnChange.
    v = std::clamp(v, 0, item_count - 1);
    if (v == value_) return;
    // Stored before OnChange runs, so the handler reads the new number from value().
    value_ = v;
    // A picker without a gallery only keeps the value: nothing of it is shown, so nothing changed.
    if (!gallery_) return;
    draw_selection();
    if (OnChange) OnChange(*this);
}

void Round_Picker::item_click(QObject* sender) {
    if (auto* item = dynamic_cast<Gallery_Group_Item*>(sender)) {
        set_value(item->Tag);
        // The menu closes even when the clicked item was already the value and set_value did
        // nothing.
        if (gallery_) gallery_->close();
    }
}

void Round_Picker::draw_selection() {
    // Setting the state by hand must not look like a click of the item.
    for (Gallery_Group_Item* item : items_) {
        if (!item) continue;
        auto handler = std::move(item->OnClick);
        // With value 2 the items 0, 1 and 2 are selected; with value 0 item 0 still is, so the row
        // is never wholly unselected.
        item->set_selected(value_ >= item->Tag);
        item->OnClick = std::move(handler);
    }
}
