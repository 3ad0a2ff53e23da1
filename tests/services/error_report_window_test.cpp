// The error report's windows as the user meets them after a crash: contact data
// remembered from the last report, the send and don't-send buttons, the report's
// content, and the plainer dialog of the 64-bit program name.
#include "services/ui/Error_report_window.h"

#include "core/kv_registry.h"

#include <boost/test/unit_test.hpp>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

namespace {

void save_picture(QWidget& window, const char* name) {
    QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
    window.grab().save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/") + QLatin1String(name));
}

void store_contact(const char16_t* name, const char16_t* mail, const char16_t* phone) {
    kv_error_context::write_contact_data({name, mail, phone});
}

std::string png_of(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Runs f once the modal loop that the next exec starts is running.
void when_shown(std::function<void()> f) {
    QTimer::singleShot(0, std::move(f));
}

} // namespace

BOOST_AUTO_TEST_SUITE(error_report_window)

BOOST_AUTO_TEST_CASE(sending_keeps_the_contact_for_the_next_report) {
    store_contact(u"", u"", u"");
    int result = -1;
    {
        KV::Tfrm_error_report window(u"Message : SIGSEGV\n", png_of(64, 40), u"Tessaline", false);
        BOOST_TEST(!window.btn_continue->isVisibleTo(&window));
        when_shown([&] {
            QTest::keyClicks(window.edit_name, QStringLiteral("Anna Nowak"));
            QTest::keyClicks(window.edit_mail, QStringLiteral("anna@example.org"));
            QTest::keyClicks(window.memo_details, QStringLiteral("I cut the model"));
            BOOST_TEST(window.mail_from().to_utf8() == "Anna Nowak <anna@example.org>");
            save_picture(window, "error_report_window.png");
            QTest::mouseClick(window.btn_send, Qt::LeftButton);
        });
        result = window.exec();
        BOOST_TEST(window.details().to_utf8() == "I cut the model");
        BOOST_TEST(window.append_screenshot());
    }
    BOOST_TEST(result == KV::error_report_send);
    KV::Tfrm_error_report next(u"", {}, u"Tessaline", false);
    BOOST_TEST(next.edit_name->text() == QStringLiteral("Anna Nowak"));
    BOOST_TEST(next.edit_mail->text() == QStringLiteral("anna@example.org"));
    // Without a screenshot there is nothing to attach.
    BOOST_TEST(!next.check_screenshot->isEnabled());
}

BOOST_AUTO_TEST_CASE(not_sending_still_remembers_the_contact_and_focus_goes_to_the_first_empty_edit) {
    store_contact(u"Jan", u"", u"");
    {
        KV::Tfrm_error_report window(u"", {}, u"Tessaline", false);
        when_shown([&] {
            BOOST_TEST(window.focusWidget() == window.edit_mail);
            QTest::keyClicks(window.edit_phone, QStringLiteral("600 100 200"));
            QTest::mouseClick(window.btn_dont_send, Qt::LeftButton);
        });
        BOOST_TEST(window.exec() == KV::error_report_dont_send);
    }
    BOOST_TEST(kv_error_context::read_contact_data().phone.to_utf8() == "600 100 200");
    store_contact(u"Jan", u"jan@example.org", u"1");
    KV::Tfrm_error_report full(u"", {}, u"Tessaline", true);
    BOOST_TEST(full.btn_continue->isVisibleTo(&full));
    when_shown([&] {
        BOOST_TEST(full.focusWidget() == full.memo_details);
        full.reject();
    });
    full.exec();
}

BOOST_AUTO_TEST_CASE(the_sender_line_without_a_name_or_mail) {
    store_contact(u"", u"", u"");
    KV::Tfrm_error_report window(u"", {}, u"Tessaline", false);
    BOOST_TEST(window.mail_from().to_utf8().find('@') != std::string::npos);
    window.edit_mail->setText(QStringLiteral("only@example.org"));
    BOOST_TEST(window.mail_from().to_utf8() == "only@example.org");
}

BOOST_AUTO_TEST_CASE(the_content_window_shows_the_text_and_the_screenshot) {
    Tfrm_error_report_content content(u"Stack trace:\n00: crash()\n", png_of(320, 200));
    BOOST_TEST(content.memo->toPlainText() == QStringLiteral("Stack trace:\n00: crash()\n"));
    BOOST_TEST(content.memo->isReadOnly());
    BOOST_TEST(content.image->pixmap().width() == 320);
    content.show();
    save_picture(content, "error_report_content.png");
    Tfrm_error_report_content empty(u"", {});
    BOOST_TEST(empty.image->pixmap().isNull());
}

BOOST_AUTO_TEST_CASE(the_64_bit_dialog_stores_at_most_99_characters_and_only_when_sending) {
    store_contact(u"old", u"", u"");
    UnicodeString details;
    when_shown([] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        BOOST_REQUIRE(dialog);
        auto edits = dialog->findChildren<QLineEdit*>();
        BOOST_REQUIRE(edits.size() == 3);
        edits[0]->clear();
        QTest::keyClicks(edits[0], QString(150, QLatin1Char('n')));
        save_picture(*dialog, "error_report_dialog.png");
        dialog->reject();
    });
    BOOST_TEST(!kv_error_context::show_error_window(u"report", {}, details));
    BOOST_TEST(kv_error_context::read_contact_data().name.to_utf8() == "old");
    when_shown([] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        BOOST_REQUIRE(dialog);
        auto edits = dialog->findChildren<QLineEdit*>();
        edits[0]->clear();
        edits[0]->setText(QString(150, QLatin1Char('n')));
        dialog->findChild<QPlainTextEdit*>()->setPlainText(QStringLiteral("details"));
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->isDefault()) QTest::mouseClick(b, Qt::LeftButton);
    });
    BOOST_TEST(kv_error_context::show_error_window(u"report", {}, details));
    BOOST_TEST(details.to_utf8() == "details");
    BOOST_TEST(kv_error_context::read_contact_data().name.length() == 99);
}

BOOST_AUTO_TEST_SUITE_END()
