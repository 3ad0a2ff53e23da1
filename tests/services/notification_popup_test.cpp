// The notification popup as the user sees it: sized to its picture, a click on
// the picture opening the web address and closing the window, and addresses that
// are not web addresses never handed on.
#include "services/ifc_update.h"
#include "services/ui/Notification_popup.h"
#include "services/ui/web_link.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>

#include <vector>

namespace {

// Drives the popup through show_notification, which returns only once the window is closed. The
// shown cases therefore queue a timer with click_picture_when_shown first, and its click lands
// while that call is still running. The outcome is read from the dialog's result, the window's
// size and the addresses Opened_Links collected in place of the desktop.
std::vector<std::uint8_t> png(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(QColor(40, 90, 160));
    QPainter p(&picture);
    p.setPen(Qt::white);
    // A one-pixel outline covers one pixel more than the width given: at 600 it runs from 10 to
    // 589, which leaves ten pixels on either side.
    p.drawRect(10, 10, width - 21, height - 21);
    p.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("Tessaline 3.0 is here"));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return {bytes.begin(), bytes.end()};
}

Notification notification(const char* link) {
    Notification n;
    n.id = 4;
    n.popup = 1;
    n.title = u"What is new";
    n.link = UnicodeString::from_utf8(link);
    n.image = png(600, 300);
    return n;
}

// Records what would reach the desktop while it lives.
struct Opened_Links {
    Opened_Links() {
        // The opener holds this, so the object must stay where it was built until its destructor
        // puts the previous opener back.
        previous = install_link_opener([this](const QUrl& url) {
            urls.push_back(url.toString());
            return true;
        });
    }
    ~Opened_Links() { install_link_opener(std::move(previous)); }
    std::vector<QString> urls;
    Link_Opener previous;
};

// Clicks the picture of the popup once it is shown, after taking its picture.
void click_picture_when_shown(Tfrm_notification_popup& popup, bool& still_open) {
    // Passing the popup as context drops the call if the popup is destroyed first, so the captured
    // reference is not used after its end.
    QTimer::singleShot(50, &popup, [&popup, &still_open] {
        QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
        popup.grab().save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/notification_popup.png"));
        // The middle of the 600 by 300 picture. The screenshot is taken before, since the click
        // may close the window.
        QTest::mouseClick(popup.image, Qt::LeftButton, {}, QPoint(300, 150));
        still_open = popup.isVisible();
        // Ends a window that the click left open, which would otherwise block the test. 7 is
        // neither Rejected (0) nor Accepted (1), so the result tells who closed it.
        if (still_open) popup.done(7);
    });
}

const char* const not_web_links[] = {
    "", "file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.example", "https://", "ftp://example.org/x"};

} // namespace

BOOST_AUTO_TEST_SUITE(notification_popup)

BOOST_AUTO_TEST_CASE(the_window_takes_the_pictures_size_and_a_click_opens_the_link_and_closes_it) {
    Opened_Links opened;
    Tfrm_notification_popup popup(nullptr);
    // Starts as the opposite of what is expected, so the check below also fails if the timer's
    // click never ran. The next case starts from false for the same reason.
    bool still_open = true;
    click_picture_when_shown(popup, still_open);
    const int result = popup.show_notification(notification("https://tessaline.org/news?id=4"));
    BOOST_TEST(popup.width() == 600);
    BOOST_TEST(popup.height() == 300);
    BOOST_TEST(popup.windowTitle().toStdString() == "What is new");
    BOOST_TEST((popup.image->cursor().shape() == Qt::PointingHandCursor));
    BOOST_TEST(!still_open);
    BOOST_TEST(result == QDialog::Rejected);
    BOOST_TEST_REQUIRE(opened.urls.size() == 1u);
    BOOST_TEST(opened.urls[0].toStdString() == "https://tessaline.org/news?id=4");
}

BOOST_DATA_TEST_CASE(a_picture_without_a_web_address_opens_nothing_and_leaves_the_window_open,
                     boost::unit_test::data::make(not_web_links), link) {
    Opened_Links opened;
    Tfrm_notification_popup popup(nullptr);
    bool still_open = false;
    click_picture_when_shown(popup, still_open);
    const int result = popup.show_notification(notification(link));
    BOOST_TEST(still_open);
    BOOST_TEST(result == 7);
    BOOST_TEST((popup.image->cursor().shape() == Qt::ArrowCursor));
    BOOST_TEST(opened.urls.empty());
}

BOOST_AUTO_TEST_CASE(a_notification_whose_picture_is_not_readable_is_not_shown) {
    Tfrm_notification_popup popup(nullptr);
    Notification n = notification("https://tessaline.org");
    n.image.resize(40); // the PNG signature and a broken rest
    // No timer is queued here: a popup that did open would keep this call from returning.
    BOOST_TEST(popup.show_notification(n) == QDialog::Rejected);
    n.image.clear();
    BOOST_TEST(popup.show_notification(n) == QDialog::Rejected);
    BOOST_TEST(!popup.isVisible());
}

BOOST_AUTO_TEST_SUITE_END()
