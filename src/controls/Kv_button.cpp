/*
 * Paints a bevelled gradient button with image, icon and caption, and turns mouse presses into an
 * exclusive checked state. The setters record a change and call update(), which queues a repaint;
 * public fields such as Caption are only read at the next paint, so whoever changes them must call
 * update(). A press checks the button and clears its siblings, and OnClick follows on the release,
 * when the new state is already set.
 */
#include "controls/Kv_button.h"

#include "controls/Drawhtml.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

using namespace KV;

KV_Button::KV_Button(QWidget* parent) : QWidget(parent) {
    colors_.OnChange = [this](KV_Colors&) { update(); };
}

// Disabled outranks hot, and checked adds 4 to the plain number: hot is 2, hot and checked 6,
// disabled and checked 8.
int KV_Button::get_btn_state(const KV_Button& button) {
    if (!button.isEnabled()) return button.checked_ ? 8 : 4;
    if (button.hot_) return button.checked_ ? 6 : 2;
    return button.checked_ ? 5 : 1;
}

void KV_Button::set_img_list(Image_List* list) {
    image_list_ = list;
    update();
}

void KV_Button::set_icon_list(Image_List* list) {
    icon_list_ = list;
    update();
}

void KV_Button::set_img_i(int index) {
    image_index_ = index;
    update();
}

void KV_Button::set_check_i(int index) {
    check_index_ = index;
    update();
}

void KV_Button::set_icon_i(int index) {
    icon_index_ = index;
    update();
}

void KV_Button::set_enabled(bool on) {
    setEnabled(on);
    update();
}

void KV_Button::set_checked(bool on) {
    if (on == checked_) return;
    checked_ = on;
    // Only switching on touches the siblings; the nested set_checked(false) calls skip this block,
    // so the recursion ends after one level.
    if (on && parentWidget() != nullptr) {
        for (QObject* child : parentWidget()->children())
            if (auto* other = dynamic_cast<KV_Button*>(child); other != nullptr && other != this)
                other->set_checked(false);
    }
    update();
}

void KV_Button::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QRect r = rect();
    const TColor lo = colors_.color(KV_Colors::BorderLo), hi = colors_.color(KV_Colors::BorderHi);
    auto bevel = [&](TBevelCut cut) {
        if (cut == bvLowered)
            frame_3d(p, r, lo, hi, BevelWidth);
        else if (cut == bvRaised)
            frame_3d(p, r, hi, lo, BevelWidth);
    };
    // Each frame shrinks r, so the next one nests inside it. The face below has fixed 2-pixel
    // margins and does not follow these widths.
    bevel(BevelOuter);
    frame_3d(p, r, Color, Color, BorderWidth);
    bevel(BevelInner);
    const QRect face = rect().adjusted(2, 2, -2, -2);
    draw_vertical_gradient(p, face, colors_.color(KV_Colors::GradientHi),
                           colors_.color(KV_Colors::GradientLo));
    if (image_list_) {
        const int ih = image_list_->height();
        // For a button 60 high and an image 20 high, y is 0 at the top, 35 at the bottom and 20 in
        // the centre.
        const int y = ImageAlign == at_TOP      ? 0
                      : ImageAlign == at_BOTTOM ? height() - ih - 5
                                                : (height() - ih) / 2;
        if (image_index_ >= 0 && isEnabled())
            image_list_->draw(p, (width() - image_list_->width()) / 2, y, image_index_);
    }
    if (icon_list_ && icon_index_ != -1)
        icon_list_->draw(p, 15, height() - icon_list_->height() - 15, icon_index_);
    if (Type == bt_RADIO_BUTTON && icon_list_ && checked_ && check_index_ >= 0)
        icon_list_->draw(p, 10, 10, check_index_);
    if (!Caption.isEmpty()) {
        QRect line(face.left(), face.top(), face.width(), QFontMetrics(font()).height());
        p.setPen(palette().color(QPalette::ButtonText));
        draw_text(p, line, DT_CENTER | DT_NOCLIP | DT_SINGLELINE, Caption);
    }
}

void KV_Button::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    pressed_ = true;
    if (checked_)
        update();
    else
        set_checked(true);
}

void KV_Button::mouseReleaseEvent(QMouseEvent* event) {
    pressed_ = false;
    QWidget::mouseReleaseEvent(event);
    // A release outside gives no click, though the press has already checked the button. The
    // handler must not delete the button, as update() still follows.
    if (OnClick && rect().contains(event->position().toPoint())) OnClick(*this);
    update();
}

void KV_Button::enterEvent(QEnterEvent* event) {
    hot_ = true;
    if (OnMouseEnter) OnMouseEnter(*this);
    QWidget::enterEvent(event);
}

void KV_Button::leaveEvent(QEvent* event) {
    hot_ = false;
    if (OnMouseLeave) OnMouseLeave(*this);
    QWidget::leaveEvent(event);
}
