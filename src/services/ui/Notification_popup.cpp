/*
 * Shows a notification's picture in a fixed-size dialog and reacts to a click on it. The picture
 * and address are loaded first, since loading sets the window's size and showing the window picks
 * the cursor from the stored address. The label's mouse events arrive through the event filter
 * installed in the constructor.
 */
#include "services/ui/Notification_popup.h"

#include "platform/forms/qt_strings.h"
#include "services/ifc_update.h"
#include "services/ui/web_link.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPixmap>
#include <QtWidgets/QLabel>

Tfrm_notification_popup::Tfrm_notification_popup(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frm_notification_popup"));
    setWindowTitle(QStringLiteral("frm_notification_popup"));
    // A dialog border that does not resize.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    image = new QLabel(this);
    image->setObjectName(QStringLiteral("image"));
    image->move(0, 0);
    image->installEventFilter(this);
    setFixedSize(440, 227);
}

bool Tfrm_notification_popup::set_notification(const Notification& n) {
    setWindowTitle(to_qstring(n.title));
    QPixmap picture;
    if (n.image.empty() ||
        !picture.loadFromData(n.image.data(), static_cast<unsigned>(n.image.size()), "PNG"))
        return false;
    image->setPixmap(picture);
    image->resize(picture.size());
    // The check trims the address but link keeps it as given, so imageClick trims it again before
    // opening.
    link = is_web_link(to_qstring(n.link).trimmed()) ? n.link : UnicodeString();
    adjust_controls_size();
    return true;
}

int Tfrm_notification_popup::show_notification(const Notification& n) {
    // A click on the picture also ends in reject, so Rejected does not tell the caller whether the
    // picture was shown.
    if (!set_notification(n)) return QDialog::Rejected;
    return exec();
}

void Tfrm_notification_popup::adjust_controls_size() {
    setFixedSize(image->size());
}

void Tfrm_notification_popup::FormShow() {
    image->setCursor(link.is_empty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void Tfrm_notification_popup::imageClick() {
    if (link.is_empty()) return;
    open_web_link(to_qstring(link).trimmed());
    reject();
}

void Tfrm_notification_popup::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

bool Tfrm_notification_popup::eventFilter(QObject* watched, QEvent* event) {
    // Qt keeps sending mouse events to the label while the button is held, so a release can fall
    // outside it; dragging off the picture before letting go therefore cancels the click.
    if (watched == image && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        image->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        imageClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
