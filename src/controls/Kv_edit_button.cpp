/*
 * Draws a small push button with a drop-down arrow or an image and forwards its click to the
 * OnClick callback. The type chooses what paintEvent puts on the shared button panel, and a
 * pressed or checked button shows its contents shifted.
 */
#include "controls/Kv_edit_button.h"

#include "core/Kv_localization.h"
#include "platform/forms/qt_strings.h"

#include <QtGui/QPainter>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>

int KV_edit_button::m_ref_count = 0;

KV_edit_button::KV_edit_button(QWidget* parent) : QAbstractButton(parent) {
    ++m_ref_count;
    setCursor(Qt::ArrowCursor);
    // Clicking the button must not take the focus, so the edit that holds it keeps it.
    setFocusPolicy(Qt::NoFocus);
    resize(style()->pixelMetric(QStyle::PM_ScrollBarExtent), 18);
    reset_hint();
    connect(this, &QAbstractButton::clicked, this, [this] {
        // OnClick is looked up at click time, so it may be set or replaced after construction.
        if (OnClick) OnClick(*this);
    });
}

KV_edit_button::~KV_edit_button() {
    --m_ref_count;
}

void KV_edit_button::reset_hint() {
    setToolTip(to_qstring(kv_text(49)) + QStringLiteral(" (F4)"));
}

void KV_edit_button::set_type(EDIT_BUTTON_type type) {
    type_ = type;
    // Turning into a combo button brings back the standard hint; an image button keeps the hint it
    // has.
    if (type == EBT_COMBO) reset_hint();
    update();
}

void KV_edit_button::set_image_index(int index) {
    image_index_ = index;
    repaint();
}

void KV_edit_button::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const bool pressed = isDown() || isChecked();
    QStyleOptionButton option;
    option.initFrom(this);
    option.state |= pressed ? QStyle::State_Sunken : QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &p, this);
    if (type_ == EBT_COMBO) {
        QStyleOption arrow = option;
        // The arrow moves one pixel right and down while pressed, as the image does below.
        arrow.rect = rect().adjusted(3, 3, -3, -3).translated(pressed ? 1 : 0, pressed ? 1 : 0);
        style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &p, this);
    } else if (images_) {
        const int shift = pressed ? 1 : 0;
        images_->draw(p, (width() - images_->width()) / 2 + shift, (height() - images_->height()) / 2 + shift,
                      image_index_, isEnabled());
    }
}
