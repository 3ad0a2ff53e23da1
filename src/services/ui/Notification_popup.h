// Tfrm_notification_popup: one notification's large picture under its title, in a
// small modal window sized to the picture; a click on the picture opens the
// notification's web address and closes the window.
#pragma once

#include "platform/unicode_string.h"

#include <QtWidgets/QDialog>

class QLabel;
struct Notification;

class Tfrm_notification_popup : public QDialog {
public:
    explicit Tfrm_notification_popup(QWidget* owner);

    // Shows notification modally; the modal result once the window has closed.
    // A notification whose picture cannot be read is not shown (rejected at once).
    int show_notification(const Notification& notification);
    // Loads the notification into the window without showing it; false when its
    // picture cannot be read.
    bool set_notification(const Notification& notification);
    void adjust_controls_size();
    void FormShow();
    void imageClick();

    // The shown notification's address; empty until set, and empty for one that is
    // not a web address (it is never opened).
    UnicodeString link;
    QLabel* image = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
