/*
 * Shows a round popup whose links are the widget's own actions, spaced evenly on a ring. Painting,
 * hovering and clicking all take their geometry from one calculation over the visible links, so
 * what is drawn and what can be hit agree, and showing or hiding a link moves the others. A press
 * inside arms the menu, and the release that follows either closes it or runs a link. The link
 * under the mouse is remembered only for the highlight; a click looks its link up afresh.
 */
#include "platform/forms/ribbon/radial_menu.h"

#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon_painter.h"

#include <QtGui/QActionEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRegion>
#include <QtGui/QScreen>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int link_size = 58; // a link's square button: its picture above its caption
// Halfway between the middle button and the rim, pushed out by 4: (130 + 34) / 2 + 4 = 86. With
// eight links, neighbours at the top are 61 apart across, so their 58-wide squares do not overlap.
constexpr int ring_radius = (Radial_Menu::diameter / 2 + Radial_Menu::middle_radius) / 2 + 4;

} // namespace

Radial_Menu::Radial_Menu(QWidget* parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("radial_menu"));
    setFixedSize(diameter, diameter);
    // Without tracking, moves arrive only while a button is held and nothing would light up on
    // hover.
    setMouseTracking(true);
    // Round on every screen: a compositor is not needed for the corners to stay clear.
    setMask(QRegion(rect(), QRegion::Ellipse));
    scheme_ = &find_color_scheme(QStringLiteral("Blue"));
}

void Radial_Menu::set_scheme(const Ribbon_Color_Scheme* scheme) {
    // Null selects the default, so painting can dereference the pointer unchecked. Only the
    // address is kept: the scheme must outlive its use here.
    scheme_ = scheme != nullptr ? scheme : &find_color_scheme(QStringLiteral("Blue"));
    update();
}

void Radial_Menu::popup(const QPoint& global) {
    QPoint top_left = global - QPoint(diameter / 2, diameter / 2);
    if (const QScreen* screen = QGuiApplication::screenAt(global)) {
        const QRect area = screen->availableGeometry();
        // The last left edge that fits is right - diameter + 1, as right() is the last pixel
        // inside: on a screen from 0 to 1919 that is 1660. The inner max keeps the upper bound
        // from falling below the lower on a screen smaller than the menu, which std::clamp does
        // not allow.
        top_left.setX(
            std::clamp(top_left.x(), area.left(), std::max(area.left(), area.right() - diameter + 1)));
        top_left.setY(
            std::clamp(top_left.y(), area.top(), std::max(area.top(), area.bottom() - diameter + 1)));
    }
    // State left from the last showing must not light a link or let a stray release count.
    hot_ = nullptr;
    pressed_inside_ = false;
    move(top_left);
    show();
    raise();
}

// Disabled links stay in the list and keep their place on the ring.
QList<QAction*> Radial_Menu::shown_links() const {
    QList<QAction*> links;
    for (QAction* a : actions())
        if (a->isVisible() && !a->isSeparator()) links.push_back(a);
    return links;
}

QRect Radial_Menu::link_rect(const QAction* link) const {
    const QList<QAction*> links = shown_links();
    const auto index = links.indexOf(const_cast<QAction*>(link));
    // Also covers an empty list, so the division below never has a zero divisor.
    if (index < 0) return {};
    // Index 0 is at the top. With four links, index 1 turns a quarter to centre (216, 130), on the
    // right.
    const double turn = 2 * std::numbers::pi * static_cast<double>(index) / static_cast<double>(links.size());
    const QPoint at(diameter / 2 + static_cast<int>(std::lround(ring_radius * std::sin(turn))),
                    diameter / 2 - static_cast<int>(std::lround(ring_radius * std::cos(turn))));
    return QRect(at - QPoint(link_size / 2, link_size / 2), QSize(link_size, link_size));
}

QAction* Radial_Menu::link_at(const QPoint& at) const {
    for (QAction* a : shown_links())
        if (link_rect(a).contains(at)) return a;
    return nullptr;
}

void Radial_Menu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Ribbon_Color_Scheme& s = *scheme_;
    const QRectF whole = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient body(0, 0, 0, diameter);
    body.setColorAt(0, s.body_top);
    body.setColorAt(1, s.body_bottom);
    p.setPen(QPen(s.group_border, 1));
    p.setBrush(body);
    p.drawEllipse(whole);
    // The middle button closes the menu.
    const QPointF middle(diameter / 2.0, diameter / 2.0);
    p.setBrush(s.app_button);
    p.drawEllipse(middle, middle_radius, middle_radius);
    p.setPen(QPen(s.app_button_text, 3, Qt::SolidLine, Qt::RoundCap));
    const double cross = middle_radius / 3.0;
    p.drawLine(middle + QPointF(-cross, -cross), middle + QPointF(cross, cross));
    p.drawLine(middle + QPointF(-cross, cross), middle + QPointF(cross, -cross));
    QFont small = font();
    small.setPointSizeF(std::max(6.0, small.pointSizeF() - 1));
    p.setFont(small);
    for (QAction* a : shown_links()) {
        const QRect r = link_rect(a);
        if (a == hot_ && a->isEnabled()) draw_large_button(p, s, r, ribbon_state::hot);
        const auto* item = dynamic_cast<const Bar_Item*>(a);
        // Links that are not a Bar_Item, or have no large picture, use the action's ordinary icon.
        const QIcon icon = item != nullptr && !item->large_icon().isNull() ? item->large_icon() : a->icon();
        const QRect picture(r.center().x() - 16, r.top() + 4, 32, 32);
        icon.paint(&p, picture, Qt::AlignCenter, a->isEnabled() ? QIcon::Normal : QIcon::Disabled);
        p.setPen(a->isEnabled() ? s.text : s.group_caption);
        const QRect caption(r.left() - 12, picture.bottom() + 2, r.width() + 24,
                            r.bottom() - picture.bottom());
        p.drawText(caption, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                   p.fontMetrics().elidedText(a->text().remove(u'&'), Qt::ElideRight, caption.width()));
    }
}

void Radial_Menu::mouseMoveEvent(QMouseEvent* event) {
    QAction* hot = link_at(event->position().toPoint());
    if (hot != hot_) {
        hot_ = hot;
        update();
    }
}

void Radial_Menu::leaveEvent(QEvent*) {
    if (hot_ != nullptr) {
        hot_ = nullptr;
        update();
    }
}

void Radial_Menu::mousePressEvent(QMouseEvent* event) {
    // A press outside closes the popup (Qt's part); inside, the release decides.
    pressed_inside_ = rect().contains(event->position().toPoint());
    // The base handler is what closes a popup on an outside press.
    QWidget::mousePressEvent(event);
}

void Radial_Menu::mouseReleaseEvent(QMouseEvent* event) {
    // The release of the touch that opened the menu comes to it too: only a press made on the
    // menu counts.
    if (!pressed_inside_) return;
    pressed_inside_ = false;
    const QPoint at = event->position().toPoint();
    if (!rect().contains(at)) return;
    const QPointF from_middle = QPointF(at) - QPointF(diameter / 2.0, diameter / 2.0);
    // Tested before the links, so the middle wins.
    if (std::hypot(from_middle.x(), from_middle.y()) <= middle_radius) {
        close();
        return;
    }
    QAction* link = link_at(at);
    // A release between links or on a disabled one leaves the menu open.
    if (link == nullptr || !link->isEnabled()) return;
    // Closed first, so the command does not run beneath an open popup.
    close();
    link->trigger();
}

void Radial_Menu::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Radial_Menu::actionEvent(QActionEvent* event) {
    QWidget::actionEvent(event);
    // Drops the pointer before the removed action can be deleted.
    if (event->type() == QEvent::ActionRemoved && event->action() == hot_) hot_ = nullptr;
    update();
}
