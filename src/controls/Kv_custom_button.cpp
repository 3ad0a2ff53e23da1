/*
 * Paints and sizes a flat button from its image, caption and drop-down part, and turns a press on
 * that part into a popup menu. Setters that can change the width call AdjustSize, which acts only
 * with auto size on and takes its width from auto_width. Painting runs background, image, caption,
 * with the face drawn by the static painters that all buttons share. The mouse handlers keep the
 * hover flags that the painting reads, and a press on the drop-down part ends in open_drop_down
 * instead of the base class.
 */
#include "controls/Kv_custom_button.h"

#include "controls/Cmpt_common.h"
#include "controls/Drawhtml.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>

using namespace KV;

KV_custom_button::Face_Painter KV_custom_button::m_draw_normal;
KV_custom_button::Face_Painter KV_custom_button::m_draw_hover;
KV_custom_button::Face_Painter KV_custom_button::m_draw_down;

KV_custom_button::KV_custom_button(QWidget* parent) : QAbstractButton(parent) {
    // Moves must arrive with no button held, or mouseMoveEvent could not track the drop-down part
    // under a hovering pointer.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
}

void KV_custom_button::setImageList(Image_List* list) {
    if (list == image_list_) return;
    image_list_ = list;
    AdjustSize();
    update();
}

void KV_custom_button::setImageIndex(int index) {
    if (index == image_index_) return;
    // The width depends on whether there is an image, not on which one: going from -1 to 2
    // resizes, going from 2 to 5 just repaints.
    const bool resize = (index == -1) != (image_index_ == -1);
    image_index_ = index;
    if (resize) AdjustSize();
    update();
}

void KV_custom_button::setMenuItem(QMenu* menu) {
    menu_item_ = menu;
}

void KV_custom_button::setPopupMenu(QMenu* menu) {
    popup_menu_ = menu;
    AdjustSize();
    update();
}

void KV_custom_button::set_selected(bool on) {
    if (on == selected_) return;
    selected_ = on;
    update();
}

void KV_custom_button::setSeparator(bool on) {
    if (on == separator_) return;
    separator_ = on;
    // A separator is 8 pixels wide whether or not auto size is on, the same width auto_width
    // returns for it.
    if (on)
        resize(8, height());
    else
        AdjustSize();
    update();
}

void KV_custom_button::setShowCaption(bool on) {
    if (on == show_caption_) return;
    show_caption_ = on;
    AdjustSize();
    update();
}

void KV_custom_button::setAutoSize(bool on) {
    auto_size_ = on;
    AdjustSize();
}

void KV_custom_button::set_caption(const QString& caption) {
    setText(caption);
    AdjustSize();
    update();
}

bool KV_custom_button::hasAnyImage() const {
    return (image_list_ && image_index_ >= 0) || !icon().isNull();
}

// Beside a caption the image gets a square at the left edge, as wide as the button is high.
// Without a caption it gets the whole face less the drop-down strip, which lies at the bottom when
// Vertical is set and at the right otherwise.
QRect KV_custom_button::getImageRect() const {
    QRect r = rect();
    if (canDrawCaption())
        r.setRight(r.left() + r.height() - 1);
    else if (popup_menu_) {
        if (Vertical)
            r.setBottom(r.bottom() - DropDownWidth);
        else
            r.setRight(r.right() - DropDownWidth);
    }
    return r;
}

QRect KV_custom_button::getCaptionRect() const {
    QRect r = rect();
    // Skips the square that getImageRect reserves, so the two rectangles do not overlap.
    if (hasAnyImage()) r.setLeft(r.left() + r.height());
    if (popup_menu_) {
        if (Vertical)
            r.setBottom(r.bottom() - DropDownWidth);
        else
            r.setRight(r.right() - DropDownWidth);
    }
    return r;
}

// With a 40 pixel caption, a 16 pixel image and a height of 22 this gives 40 + 16 + (22 - 16) * 3
// / 2 = 65, and 77 with a drop-down part of 10. The same caption without an image gives 40 + 12 =
// 52. The result depends on the current height.
int KV_custom_button::auto_width() const {
    if (separator_) return 8;
    int w = canDrawCaption() ? QFontMetrics(font()).horizontalAdvance(text()) : 0;
    if (hasAnyImage()) {
        const int image_width =
            (image_list_ && image_index_ > -1) ? image_list_->width() : iconSize().width();
        w += image_width + (height() - image_width) * 3 / 2;
    } else {
        w += 12;
    }
    if (popup_menu_ || WholeBtnDropDown) w += DropDownWidth + 2;
    return w;
}

void KV_custom_button::AdjustSize() {
    if (auto_size_) resize(auto_width(), height());
}

QSize KV_custom_button::sizeHint() const {
    const int h = std::max(22, QFontMetrics(font()).height() + 8);
    if (auto_size_) return {auto_width(), h};
    return {std::max(h, QFontMetrics(font()).horizontalAdvance(text()) + 16 + (hasAnyImage() ? h : 0)), h};
}

void KV_custom_button::drawBackground(QPainter& p) {
    const bool enabled = isEnabled();
    if (Framed && !separator_) {
        QStyleOptionButton frame;
        frame.initFrom(this);
        frame.features = QStyleOptionButton::None;
        if (is_down()) frame.state |= QStyle::State_Sunken;
        if (hovered_ && enabled) frame.state |= QStyle::State_MouseOver;
        style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &frame, &p, this);
        if (hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = rect().adjusted(3, 3, -3, -3);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
        }
        // A framed button takes its look from the style, so the state painters below are skipped
        // for it.
        return;
    }
    // Down wins over hover, and a selected button looks hovered. A disabled button that is not
    // down gets no face here; paintEvent draws it last.
    if (is_down() && enabled) {
        if (m_draw_down) m_draw_down(*this, p);
    } else if ((hovered_ || selected_) && enabled) {
        if (m_draw_hover) m_draw_hover(*this, p);
    } else if (enabled || (is_down() && DownWhenDisabled)) {
        if (m_draw_normal) m_draw_normal(*this, p);
    }
}

void KV_custom_button::drawImage(QPainter& p) {
    const QRect r = getImageRect();
    if (image_list_ && image_index_ >= 0) {
        // The added 1 rounds an odd gap up: a 15 pixel image in 22 pixels starts at 4, not 3.
        const int x = r.left() + (r.width() - image_list_->width() + 1) / 2;
        const int y = r.top() + (r.height() - image_list_->height() + 1) / 2;
        image_list_->draw(p, x, y, image_index_, isEnabled());
    } else if (!icon().isNull()) {
        const QSize s = iconSize();
        const QPixmap glyph = icon().pixmap(s, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        p.drawPixmap(r.left() + (r.width() - s.width() + 1) / 2, r.top() + (r.height() - s.height() + 1) / 2,
                     glyph);
    }
}

void KV_custom_button::drawCaption(QPainter& p) {
    if (!canDrawCaption()) return;
    QRect r = getCaptionRect();
    p.setFont(font());
    p.setPen(isEnabled() ? palette().color(QPalette::ButtonText) : to_qcolor(clGray));
    draw_text(p, r, DT_SINGLELINE | DT_VCENTER | (hasAnyImage() ? DT_LEFT : DT_CENTER), text());
}

void KV_custom_button::paintEvent(QPaintEvent*) {
    QPainter p(this);
    drawBackground(p);
    if (!separator_) {
        drawImage(p);
        drawCaption(p);
    }
    // On a disabled button the normal face goes over the image and caption. A button that is down
    // with DownWhenDisabled set is left out, since its face belongs to the background step.
    if (!isEnabled() && m_draw_normal && !(is_down() && DownWhenDisabled)) m_draw_normal(*this, p);
}

void KV_custom_button::mouseMoveEvent(QMouseEvent* event) {
    if (popup_menu_ && !WholeBtnDropDown) {
        const QPoint pos = event->position().toPoint();
        const int d = Vertical ? height() - pos.y() : width() - pos.x();
        // With a width of 60 and a part of 10, x = 50 is hot and x = 49 is not. Repainting happens
        // just when the pointer crosses that border.
        const bool hot = d <= DropDownWidth;
        if (hot != drop_down_hot_) {
            drop_down_hot_ = hot;
            repaint();
        }
    }
    QAbstractButton::mouseMoveEvent(event);
}

void KV_custom_button::mousePressEvent(QMouseEvent* event) {
    if (!popup_menu_ || event->button() != Qt::LeftButton) {
        QAbstractButton::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    const int d = Vertical ? height() - pos.y() : width() - pos.x();
    // Outside the drop-down part the press is an ordinary one and can become a click. The test
    // matches the one in mouseMoveEvent, so the part that lights up is the part that opens.
    if (!WholeBtnDropDown && d > DropDownWidth) {
        QAbstractButton::mousePressEvent(event);
        return;
    }
    event->accept();
    open_drop_down();
}

// Blocks in exec until the menu closes, with the button held down and its tool tip emptied
// meanwhile; both are put back afterwards.
void KV_custom_button::open_drop_down() {
    const QPoint at = mapToGlobal(QPoint(0, height()));
    setDown(true);
    if (menu_item_) {
        // The actions are shared with the source menu, not copied, so clearing the popup leaves
        // those owned by the source alive. Refilling on each opening picks up actions added or
        // removed since the last one.
        popup_menu_->clear();
        for (QAction* action : menu_item_->actions())
            popup_menu_->addAction(action);
    }
    const QString hint = toolTip();
    setToolTip(QString());
    popup_menu_->exec(at);
    // The press ends here: the button comes up without a click.
    setDown(false);
    repaint();
    setToolTip(hint);
}

void KV_custom_button::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) AdjustSize();
    QAbstractButton::changeEvent(event);
}

void KV_custom_button::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void KV_custom_button::leaveEvent(QEvent* event) {
    hovered_ = false;
    drop_down_hot_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}
