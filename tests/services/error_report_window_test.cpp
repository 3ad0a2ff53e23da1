// The error report's windows as the user meets them after a crash: contact data
// remembered from the last report, the send and don't-send buttons, the report's
// content, and the plainer dialog of the 64-bit program name.
#include "services/ui/Error_report_window.h"

#include "core/Kv_localization.h"
#include "core/kv_registry.h"
#include "platform/forms/qt_strings.h"
#include "services/ui/kept_reports.h"
#include "services/ui/web_link.h"

#include "../loopback_http_server.h"
#include "../scoped_environment.h"

#include <boost/test/unit_test.hpp>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace {

// The folder comes from a macro that must be a string literal, since it is joined with the slash
// at compile time. mkpath also succeeds when the folder exists. A picture that cannot be saved
// does not fail the test.
void save_picture(QWidget& window, const char* name) {
    QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
    window.grab().save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/") + QLatin1String(name));
}

// Writes to the storage the windows read when they open. Tests call it first, so that contact data
// left by an earlier test cannot change their result.
void store_contact(const char16_t* name, const char16_t* mail, const char16_t* phone) {
    kv_error_context::write_contact_data({name, mail, phone});
}

// Encodes in memory, without a file. The string is built with an explicit length because PNG data
// holds zero bytes, at which a plain C string would end.
std::string png_of(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

namespace fs = std::filesystem;

// A folder of the test's own (mode 0700), removed with all in it.
struct Own_Folder {
    Own_Folder() {
        std::random_device rd;
        // Two random numbers make a clash with another run unlikely; create_directories would not
        // report a folder that already exists.
        path = fs::temp_directory_path() /
               ("tessaline_report_ui_" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(path);
        fs::permissions(path, fs::perms::owner_all);
    }
    ~Own_Folder() {
        // The overload with an error code is used because a destructor must not throw, least of
        // all while a failed check is unwinding the test.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// Reads in binary, so pictures can be compared too. A file that cannot be opened gives an empty
// string.
std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Clicks the link of a label as the user does: on its text at the left.
void click_link(QLabel* label) {
    // The default position would be the label's centre, which can lie beyond the end of a short
    // link in a wide label.
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(6, label->height() / 2));
}

// Runs f once the modal loop that the next exec starts is running.
void when_shown(std::function<void()> f) {
    // exec blocks until the window closes, so whatever acts on the window has to be queued before
    // it. What f captures by reference must live until that loop has run f.
    QTimer::singleShot(0, std::move(f));
}

} // namespace

BOOST_AUTO_TEST_SUITE(error_report_window)

BOOST_AUTO_TEST_CASE(sending_keeps_the_contact_for_the_next_report) {
    store_contact(u"", u"", u"");
    int result = -1;
    {
        KV::Tfrm_error_report window(u"Message : SIGSEGV\n", png_of(64, 40), u"Tessaline", false);
        // The window is not shown yet, so isVisible would be false for every button; isVisibleTo
        // tells whether this one would appear along with its window. The constructor's last
        // argument decides it.
        BOOST_TEST(!window.btn_continue->isVisibleTo(&window));
        when_shown([&] {
            QTest::keyClicks(window.edit_name, QStringLiteral("Anna Nowak"));
            QTest::keyClicks(window.edit_mail, QStringLiteral("anna@example.org"));
            QTest::keyClicks(window.memo_details, QStringLiteral("I cut the model"));
            // The sender line is made from what the edits hold now, before anything has been sent
            // or stored.
            BOOST_TEST(window.mail_from().to_utf8() == "Anna Nowak <anna@example.org>");
            save_picture(window, "error_report_window.png");
            QTest::mouseClick(window.btn_send, Qt::LeftButton);
        });
        result = window.exec();
        // The edits can still be read after exec returns, because the window object lives until
        // the end of this block.
        BOOST_TEST(window.details().to_utf8() == "I cut the model");
        BOOST_TEST(window.append_screenshot());
    }
    BOOST_TEST(result == KV::error_report_send);
    // A second window built after the first is gone can know the contact only from the storage, so
    // this shows that sending wrote it there.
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
            // The name is already stored and the mail is not, so the mail edit is the first empty
            // one.
            BOOST_TEST(window.focusWidget() == window.edit_mail);
            QTest::keyClicks(window.edit_phone, QStringLiteral("600 100 200"));
            QTest::mouseClick(window.btn_dont_send, Qt::LeftButton);
        });
        BOOST_TEST(window.exec() == KV::error_report_dont_send);
    }
    // The phone number was typed just before the don't-send button was pressed and was stored all
    // the same.
    BOOST_TEST(kv_error_context::read_contact_data().phone.to_utf8() == "600 100 200");
    // With all three contact edits filled, focus goes on to the details, the next thing the user
    // has to write.
    store_contact(u"Jan", u"jan@example.org", u"1");
    KV::Tfrm_error_report full(u"", {}, u"Tessaline", true);
    BOOST_TEST(full.btn_continue->isVisibleTo(&full));
    when_shown([&] {
        BOOST_TEST(full.focusWidget() == full.memo_details);
        // Closes the window; without this the exec below would not return.
        full.reject();
    });
    full.exec();
}

BOOST_AUTO_TEST_CASE(the_sender_line_without_a_name_or_mail) {
    store_contact(u"", u"", u"");
    KV::Tfrm_error_report window(u"", {}, u"Tessaline", false);
    // Even with no contact the line holds some address. Only the @ is checked, so the test does
    // not depend on which one.
    BOOST_TEST(window.mail_from().to_utf8().find('@') != std::string::npos);
    window.edit_mail->setText(QStringLiteral("only@example.org"));
    // Without a name the mail stands alone, with no angle brackets.
    BOOST_TEST(window.mail_from().to_utf8() == "only@example.org");
}

BOOST_AUTO_TEST_CASE(without_the_programs_window_no_screenshot_is_taken) {
    // The rest of the screen (other programs, the desktop) is the user's.
    QWidget other;
    // A visible window that is not the program's, so there is something on the screen that could
    // be captured by mistake.
    other.resize(200, 100);
    other.show();
    BOOST_TEST(kv_error_context::screen_png(0).empty());
}

BOOST_AUTO_TEST_CASE(the_content_window_shows_the_text_and_the_screenshot) {
    Tfrm_error_report_content content(u"Stack trace:\n00: crash()\n", png_of(320, 200));
    BOOST_TEST(content.memo->toPlainText() == QStringLiteral("Stack trace:\n00: crash()\n"));
    BOOST_TEST(content.memo->isReadOnly());
    // The picture keeps its full width instead of being scaled to the window.
    BOOST_TEST(content.image->pixmap().width() == 320);
    content.show();
    save_picture(content, "error_report_content.png");
    // No text and no picture must still give a usable window, with an empty pixmap.
    Tfrm_error_report_content empty(u"", {});
    BOOST_TEST(empty.image->pixmap().isNull());
}

BOOST_AUTO_TEST_CASE(the_64_bit_dialog_stores_at_most_99_characters_and_only_when_sending) {
    store_contact(u"old", u"", u"");
    UnicodeString details;
    when_shown([] {
        // show_error_window does not hand out its dialog, so the test finds it as the active modal
        // widget.
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        BOOST_REQUIRE(dialog);
        auto edits = dialog->findChildren<QLineEdit*>();
        BOOST_REQUIRE(edits.size() == 3);
        // The first of the three edits is the name, as the stored contact shows further down.
        edits[0]->clear();
        QTest::keyClicks(edits[0], QString(150, QLatin1Char('n')));
        save_picture(*dialog, "error_report_dialog.png");
        // First round: the long name is typed but the dialog is dismissed, so the call returns
        // false and the old name must stay stored.
        dialog->reject();
    });
    BOOST_TEST(!kv_error_context::show_error_window(u"report", {}, details));
    BOOST_TEST(kv_error_context::read_contact_data().name.to_utf8() == "old");
    when_shown([] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        BOOST_REQUIRE(dialog);
        auto edits = dialog->findChildren<QLineEdit*>();
        edits[0]->clear();
        // Second round: 150 characters are set and sent, and 99 must arrive in the storage.
        edits[0]->setText(QString(150, QLatin1Char('n')));
        dialog->findChild<QPlainTextEdit*>()->setPlainText(QStringLiteral("details"));
        // The send button is found as the default one, so the test does not rely on its translated
        // caption.
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->isDefault()) QTest::mouseClick(b, Qt::LeftButton);
    });
    BOOST_TEST(kv_error_context::show_error_window(u"report", {}, details));
    BOOST_TEST(details.to_utf8() == "details");
    BOOST_TEST(kv_error_context::read_contact_data().name.length() == 99);
}

BOOST_AUTO_TEST_CASE(the_preview_goes_to_a_private_folder_of_its_own_and_never_through_a_link) {
    Own_Folder runtime;
    Own_Folder victim;
    std::ofstream(victim.path / "kept.txt") << "mine";
    // Declared after the folder it names, so the variable is put back before that folder is
    // removed.
    Scoped_Environment runtime_variable("XDG_RUNTIME_DIR", runtime.path.string());
    // The name the preview folder once had in the shared temporary folder, made first by another user.
    const fs::path planted = fs::temp_directory_path() / ("tessaline-report-" + std::to_string(::getpid()));
    std::error_code ec;
    // Clears what an earlier run may have left, as creating the link fails if the name is taken.
    // The error code lets a missing file pass, and removing a link leaves its target alone.
    fs::remove(planted, ec);
    fs::create_directory_symlink(victim.path, planted);
    // Removes the link however the test ends, also when a BOOST_REQUIRE throws.
    struct Remove_Planted {
        fs::path p;
        ~Remove_Planted() {
            std::error_code e;
            fs::remove(p, e);
        }
    } remove_planted{planted};
    std::vector<QUrl> opened;
    // Collects the addresses instead of starting a browser, and returns true to say the link was
    // handled. The opener that was installed before is kept, to be put back at the end.
    const Link_Opener old = install_link_opener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    fs::path folder;
    UnicodeString details;
    when_shown([&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        BOOST_REQUIRE(dialog);
        QLabel* link = nullptr;
        for (QLabel* l : dialog->findChildren<QLabel*>())
            if (l->text().startsWith(QStringLiteral("<a"))) link = l;
        BOOST_REQUIRE(link);
        click_link(link);
        // The click runs the handler before it returns, so the address is here already. It is
        // required because the next line reads the first element.
        BOOST_REQUIRE(opened.size() == 1u);
        const fs::path page = opened[0].toLocalFile().toStdString();
        folder = page.parent_path();
        // The folder lies directly in the runtime folder, not in the shared temporary one. Its
        // name is checked by prefix only: rfind from position 0 can match nowhere but at the
        // start.
        BOOST_TEST(folder.parent_path() == runtime.path);
        BOOST_TEST(folder.filename().string().rfind("tessaline-report-", 0) == 0u);
        struct stat st {};
        // lstat describes the name itself and does not follow a link, so a link to a folder would
        // fail the check for a directory.
        BOOST_REQUIRE(::lstat(folder.c_str(), &st) == 0);
        BOOST_TEST(S_ISDIR(st.st_mode));
        BOOST_TEST((st.st_mode & 0777) == 0700u);
        BOOST_REQUIRE(::lstat(page.c_str(), &st) == 0);
        BOOST_TEST(S_ISREG(st.st_mode));
        BOOST_TEST((st.st_mode & 0777) == 0600u);
        BOOST_TEST(file_text(page).find("report") != std::string::npos);
        // A link put in place of the screenshot is replaced, never written through.
        fs::remove(folder / "screenshot.png");
        fs::create_symlink(victim.path / "kept.txt", folder / "screenshot.png");
        // The second click writes the preview again, this time with the link waiting under the
        // picture's name.
        click_link(link);
        BOOST_TEST(opened.size() == 2u);
        BOOST_TEST(!fs::is_symlink(folder / "screenshot.png"));
        BOOST_TEST(file_text(folder / "screenshot.png").rfind("\x89PNG", 0) == 0u);
        dialog->reject();
    });
    BOOST_TEST(!kv_error_context::show_error_window(u"report", png_of(8, 8), details));
    install_link_opener(old);
    BOOST_TEST(file_text(victim.path / "kept.txt") == "mine");
    // One entry means kept.txt alone: no new file was written into this folder through either
    // link.
    BOOST_TEST(std::distance(fs::directory_iterator(victim.path), fs::directory_iterator()) == 1);
    // Closed: the folder is gone.
    BOOST_TEST(!folder.empty());
    // symlink_status does not follow links, so even a dangling link left under this name would
    // count as existing. The check before it matters because an empty path does not exist either,
    // and would pass if the click had never happened.
    BOOST_TEST(!fs::exists(fs::symlink_status(folder)));
}

BOOST_AUTO_TEST_CASE(the_report_windows_fit_the_screen_with_their_buttons_in_reach) {
    // Picture and text are both far larger than a usual test screen, so a window sized by its
    // content would not fit.
    const std::string huge = png_of(2600, 1700);
    std::string long_report;
    for (int i = 0; i < 400; ++i)
        long_report += "frame " + std::to_string(i) + ": a function with a rather long name(int, double)\n";
    Tfrm_error_report_content content(UnicodeString::from_utf8(long_report), huge);
    KV::Tfrm_error_report report(UnicodeString::from_utf8(long_report), huge, u"Tessaline", false);
    for (QDialog* window : std::initializer_list<QDialog*>{&content, &report}) {
        window->show();
        // The frame and the buttons have their final places only once the window is on the screen.
        BOOST_REQUIRE(QTest::qWaitForWindowExposed(window));
        const QRect area = window->screen()->availableGeometry();
        // frameGeometry includes the title bar and borders, and availableGeometry leaves out
        // panels, so the whole window must be in reach.
        BOOST_TEST(area.contains(window->frameGeometry()), window->windowTitle().toStdString());
        for (QPushButton* b : window->findChildren<QPushButton*>()) {
            // Buttons the window does not offer, such as the continue button here, have no place
            // worth checking.
            if (!b->isVisible()) continue;
            // A button's position is relative to its parent, so it is mapped to screen coordinates
            // before the comparison.
            const QRect r(b->mapToGlobal(QPoint(0, 0)), b->size());
            BOOST_TEST(area.contains(r), b->text().toStdString());
        }
    }
    save_picture(content, "error_report_content_fitted.png");
    // The close button of the content window closes it.
    for (QPushButton* b : content.findChildren<QPushButton*>())
        if (b->isDefault()) QTest::mouseClick(b, Qt::LeftButton);
    BOOST_TEST(!content.isVisible());
    report.reject();
}

BOOST_AUTO_TEST_CASE(the_user_is_told_where_an_unsent_report_was_kept) {
    const UnicodeString path = u"/home/anna/.config/Tessaline/errors/2024-3-5 140709 1.error_log";
    std::vector<QString> shown;
    using Fate = kv_error_context::Report_Fate;
    for (const Fate::Kind kind : {Fate::kept_without_address, Fate::kept_not_sent, Fate::kept_and_mailed}) {
        // Each kind opens its own message box and blocks until it is accepted, so the action is
        // queued anew in every round.
        when_shown([&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            BOOST_REQUIRE(box);
            shown.push_back(box->text());
            if (kind == Fate::kept_without_address) save_picture(*box, "error_report_kept.png");
            box->accept();
        });
        kv_error_context::tell_report_fate({kind, path});
    }
    BOOST_REQUIRE(shown.size() == 3u);
    for (const QString& text : shown)
        BOOST_TEST(text.contains(QStringLiteral("2024-3-5 140709 1.error_log")));
    // Each says its own reason: no address, a failed send, the mail program.
    BOOST_TEST(shown[0] != shown[1]);
    BOOST_TEST(shown[1] != shown[2]);
}

// A report kept as the reporter keeps it: the document's text.
fs::path write_kept_report(const fs::path& folder, const char* name) {
    const fs::path path = folder / name;
    // The stream is a temporary and closes at the end of the statement, so the report is complete
    // on disk before the path is returned.
    std::ofstream(path) << R"({"Application":"Tessaline","Message":"SIGSEGV","ContactInfo":"","Comment":"",)"
                        << R"("Files":[{"Name":"exception.txt","Content":"AA=="}]})";
    return path;
}

BOOST_AUTO_TEST_CASE(a_kept_report_is_offered_at_the_next_start_saved_where_the_user_chooses_and_sent) {
    Own_Folder errors;
    Own_Folder chosen;
    const fs::path kept = write_kept_report(errors.path, "2024-3-5 140709 1.error_log");
    Threaded_Server server;
    server.add("/api/errorreport", {"{}"});
    const fs::path target = chosen.path / "my report.json";
    // The checks on the dialog run only if it opens; this flag makes the test fail when it never
    // does.
    bool offered = false;
    when_shown([&] {
        auto* dialog = dynamic_cast<kv_error_context::Kept_Report_Dialog*>(QApplication::activeModalWidget());
        BOOST_REQUIRE(dialog);
        offered = true;
        BOOST_TEST(dialog->lbl_text->text().contains(QStringLiteral("2024-3-5 140709 1.error_log")));
        save_picture(*dialog, "kept_report.png");
        // Save as: the user types a name into the file dialog.
        QTimer::singleShot(0, [&] {
            auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            BOOST_REQUIRE(files);
            auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            BOOST_REQUIRE(name);
            name->setText(QString::fromStdString(target.string()));
            QTest::keyClick(name, Qt::Key_Return);
        });
        // The click returns only after the file dialog has closed, which is why the typing had to
        // be queued before it. Next come the copy's content and the report's dialog, which must
        // still be open.
        QTest::mouseClick(dialog->btn_save, Qt::LeftButton);
        BOOST_TEST(file_text(target) == file_text(kept));
        BOOST_TEST(dialog->isVisible());
        // Sending is possible because an address is passed below; with an empty one this button is
        // disabled.
        BOOST_REQUIRE(dialog->btn_send->isEnabled());
        QTest::mouseClick(dialog->btn_send, Qt::LeftButton);
    });
    kv_error_context::offer_kept_reports(UnicodeString::from_utf8(errors.path.string()),
                                         UnicodeString::from_utf8(server.url("/api/errorreport")));
    BOOST_TEST(offered);
    // Exactly one request: saving a copy sends nothing, and the report goes out once.
    BOOST_TEST(server.hits("/api/errorreport") == 1);
    // Sent: it is not offered again.
    BOOST_TEST(!fs::exists(kept));
    BOOST_TEST(kv_error_context::kept_reports(UnicodeString::from_utf8(errors.path.string())).empty());
}

BOOST_AUTO_TEST_CASE(a_kept_report_stays_for_later_or_is_deleted_and_without_an_address_cannot_be_sent) {
    Own_Folder errors;
    const fs::path kept = write_kept_report(errors.path, "2024-3-5 140709 1.error_log");
    // The order matters: the round with "later" must leave the file in place, or the second round
    // would have nothing to offer and delete.
    for (const bool later : {true, false}) {
        when_shown([&] {
            auto* dialog =
                dynamic_cast<kv_error_context::Kept_Report_Dialog*>(QApplication::activeModalWidget());
            BOOST_REQUIRE(dialog);
            BOOST_TEST(!dialog->btn_send->isEnabled());
            QTest::mouseClick(later ? dialog->btn_later : dialog->btn_delete, Qt::LeftButton);
        });
        kv_error_context::offer_kept_reports(UnicodeString::from_utf8(errors.path.string()), u"");
        BOOST_TEST(fs::exists(kept) == later);
    }
    // Nothing kept: nothing shown.
    kv_error_context::offer_kept_reports(UnicodeString::from_utf8(errors.path.string()), u"");
}

BOOST_AUTO_TEST_SUITE_END()
