/*
 * Shows the error report windows, previews the report and tells the user where an unsent report
 * was kept. ask_to_send_report is the way in: a flag picks either Error_Dialog, through
 * show_error_window, or KV::Tfrm_error_report, and the answer comes back with the user's contact
 * data and comment. Both windows keep the contact fields in the same registry key, so what is
 * typed in one appears in the other. They differ in preview: Error_Dialog writes a web page and
 * the screenshot into a temporary folder and opens it outside the program, while Tfrm_error_report
 * opens a second dialog and writes no files. Screen capture and the closing message about the
 * report's fate stand apart from the windows.
 */
#include "services/ui/Error_report_window.h"

#include "core/Kv_localization.h"
#include "core/kv_registry.h"
#include "crash64/kv_system_info.h"
#include "platform/folders.h"
#include "platform/forms/qt_strings.h"
#include "platform/local_channel.h"
#include "services/ui/web_link.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QUrl>
#include <QtGui/QGuiApplication>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

namespace {

// Shared by read_contact_data and write_contact_data; changing it on one side only would lose the
// stored contact fields.
const char16_t* const contact_key = u"Software\\Korvanet\\Common";

QString text_of(const char* key, const char16_t* built_in) {
    return to_qstring(kv_translate(key, built_in));
}

// The label is made without a parent. Adding it to a layout installed on a dialog hands it over to
// that dialog, which then deletes it.
QLabel* label(const char* key, const char16_t* built_in, bool bold = false, bool wrap = false) {
    auto* l = new QLabel(text_of(key, built_in));
    if (bold) {
        // font() gives a read-only reference, so a copy is changed and set back; family and size
        // stay as they were.
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    l->setWordWrap(wrap);
    return l;
}

// A link whose text is the translated key inside an anchor, as the report windows show it.
QLabel* link(const char* key, const char16_t* built_in) {
    // The target "#" leads nowhere: QLabel emits linkActivated for it, and each window connects
    // its own preview to that signal. The translated text is escaped because the label reads its
    // content as HTML.
    auto* l = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(text_of(key, built_in).toHtmlEscaped()));
    l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    return l;
}

// The user's texts and the report as one page, every part escaped.
QString report_page(const kv_error_context::Contact_Data& c, const UnicodeString& details,
                    const UnicodeString& report_text, bool with_picture) {
    // Everything the user typed and the report itself pass through here, so markup in them shows
    // as text and cannot change the page.
    const auto esc = [](const UnicodeString& s) { return to_qstring(s).toHtmlEscaped(); };
    QString page = QStringLiteral("<html><h1>%1</h1>")
                       .arg(text_of("ErrorReport.Title", u"Raportowanie błędów").toHtmlEscaped());
    page += QStringLiteral("<h2>%1</h2>")
                .arg(text_of("ErrorReport.Contact", u"Dane kontaktowe:").toHtmlEscaped());
    // User text is appended rather than put in with arg(), so a percent sign followed by a digit
    // in it is never taken for a placeholder.
    page += esc(c.name) + u' ' + esc(c.mail) + u' ' + esc(c.phone);
    page += QStringLiteral("<h2>%1</h2>").arg(text_of("ErrorReport.Details", u"Szczegóły").toHtmlEscaped()) +
            esc(details);
    page +=
        QStringLiteral("<h2>%1</h2>").arg(text_of("ErrorReport.Screenshot", u"Zrzut ekranu").toHtmlEscaped());
    // A relative name: the picture has to lie in the same folder as the page, under exactly the
    // name Error_Dialog::preview() writes.
    if (with_picture) page += QStringLiteral("<img src=\"screenshot.png\"/>");
    page += QStringLiteral("<h2>%1</h2><tt>")
                .arg(text_of("ErrorReport.ErrorReport", u"Raport błędów").toHtmlEscaped());
    // Escape first, then turn line ends into breaks; the other way round the break tags would be
    // escaped too. A line "a<b" followed by "c" becomes "a&lt;b", a break and "c".
    page += esc(report_text).replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    page += QStringLiteral("</tt></html>");
    return page;
}

// Keeps a report window inside the free part of its screen, so that its buttons stay
// within reach however large the report or the screenshot.
void fit_to_screen(QWidget& window) {
    // Falls back to the primary screen when the window has none; without any screen the window
    // keeps its size and place.
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect area = screen->availableGeometry();
    // resize() sets the inner size without title bar and borders, so their share is taken off the
    // free area first. With 1920x1040 free and a frame of 2x30, the room is 1918x1010, and a
    // window of 712x1200 shrinks to 712x1010.
    const QSize frame = window.frameGeometry().size() - window.geometry().size();
    const QSize room = area.size() - frame;
    if (window.width() > room.width() || window.height() > room.height())
        window.resize(window.size().boundedTo(room));
    // Taken anew, since the resize above may have changed it. The right and bottom edges are
    // pulled in first and the left and top last, so if a minimum size keeps the window larger than
    // the screen, its top left corner is what stays visible.
    QRect placed = window.frameGeometry();
    if (placed.right() > area.right()) placed.moveRight(area.right());
    if (placed.bottom() > area.bottom()) placed.moveBottom(area.bottom());
    if (placed.left() < area.left()) placed.moveLeft(area.left());
    if (placed.top() < area.top()) placed.moveTop(area.top());
    window.move(placed.topLeft());
}

} // namespace

namespace kv_error_context {

// A registry failure is swallowed, so the report window still opens; fields not read by then keep
// their initial value.
Contact_Data read_contact_data() {
    Contact_Data c;
    try {
        KV_registry registry;
        registry.read_text(contact_key, u"ErrorReport.ContactName", c.name);
        registry.read_text(contact_key, u"ErrorReport.ContactMail", c.mail);
        registry.read_text(contact_key, u"ErrorReport.ContactPhone", c.phone);
    } catch (...) {
    }
    return c;
}

// Errors must not leave this function: Tfrm_error_report calls it from its destructor, where an
// escaping exception would end the program. A failed save just means the fields are not
// remembered.
void write_contact_data(const Contact_Data& c) {
    try {
        KV_registry registry;
        // One write of the file for the three values.
        const KV_registry::Named_Text values[] = {{u"ErrorReport.ContactName", c.name},
                                                  {u"ErrorReport.ContactMail", c.mail},
                                                  {u"ErrorReport.ContactPhone", c.phone}};
        registry.write_texts(contact_key, values);
    } catch (...) {
    }
}

// Returns the window's picture as PNG bytes, or an empty string when there is no screen, the
// window id is 0, or grabbing or encoding fails. The report windows take an empty string as "no
// screenshot".
std::string screen_png(unsigned long long window) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || window == 0) return {};
    const QPixmap picture = screen->grabWindow(static_cast<WId>(window));
    if (picture.isNull() || picture.width() < 1 || picture.height() < 1) return {};
    // Declared before the buffer that writes into it, so it outlives the buffer.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG")) return {};
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Says nothing after a successful post and gives a plain warning, without a path, when the report
// is lost. The three "kept" cases only choose a text and go on to the common box below, which adds
// the path of the kept file.
void tell_report_fate(const Report_Fate& fate) {
    QString text;
    // Escaped because the box shows rich text; a "&" or "<" in a folder name would otherwise be
    // read as markup.
    const QString where = to_qstring(fate.kept_path).toHtmlEscaped();
    switch (fate.kind) {
    case Report_Fate::posted:
        return;
    case Report_Fate::kept_without_address:
        text = text_of("ErrorReport.KeptNoAddress",
                       u"Nie ustawiono adresu raportów błędów, więc raportu nie wysłano. Zapisano go w:");
        break;
    case Report_Fate::kept_not_sent:
        text = text_of("ErrorReport.KeptNotSent", u"Nie udało się wysłać raportu. Zapisano go w:");
        break;
    case Report_Fate::kept_and_mailed:
        text = text_of(
            "ErrorReport.KeptMailed",
            u"Nie udało się wysłać raportu, więc przekazano go programowi pocztowemu. Kopię zapisano w:");
        break;
    case Report_Fate::lost:
        QMessageBox::warning(nullptr, text_of("ErrorReport.Title", u"Raportowanie błędów"),
                             text_of("ErrorReport.Lost", u"Nie udało się wysłać raportu ani go zapisać."));
        return;
    }
    // Both values go into one arg() call, which fills the placeholders in a single pass; with two
    // chained calls a "%2" inside the first text would be replaced as well.
    QMessageBox box(QMessageBox::Information, text_of("ErrorReport.Title", u"Raportowanie błędów"),
                    QStringLiteral("<p>%1</p><p><tt>%2</tt></p>").arg(text.toHtmlEscaped(), where));
    box.setTextFormat(Qt::RichText);
    // Lets the user select and copy the path.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.addButton(QMessageBox::Ok);
    box.exec();
}

namespace {

// The 64-bit program's report dialog.
class Error_Dialog final : public QDialog {
public:
    Error_Dialog(const UnicodeString& report_html, const std::string& screenshot)
        : report_html_(report_html), screenshot_(screenshot) {
        setWindowTitle(text_of("ErrorReport.Title", u"Raportowanie błędów"));
        auto* layout = new QVBoxLayout(this);
        QLabel* heading =
            label("ErrorReport.ErrorInProgram", u"Wystąpił nieoczekiwany błąd w programie %s", true);
        // The placeholder is C style, which arg() does not know, so it is replaced as plain text.
        // A translation without "%s" simply shows no program name.
        heading->setText(heading->text().replace(QStringLiteral("%s"), QStringLiteral("Tessaline")));
        layout->addWidget(heading);
        layout->addWidget(label("ErrorReport.Apology", u"Przepraszamy za utrudnienia.", false, true));
        layout->addWidget(label("ErrorReport.Benefits", u"Korzyści z wysłania raportu błędów", true));
        layout->addWidget(label("ErrorReport.Benefit1", u"• Szybko sprawdzimy możliwą przyczynę problemu."));
        layout->addWidget(
            label("ErrorReport.Benefit2", u"• Szczególowy opis czynności pozwoli na zdiagnozowanie błędu."));
        layout->addWidget(label("ErrorReport.Benefit3",
                                u"• Dołącz dane kontaktowe - poinformujemy Cię o rozwiązaniu problemu.",
                                false, true));
        layout->addWidget(label("ErrorReport.Contact", u"Dane kontaktowe:"));
        auto* form = new QFormLayout;
        const Contact_Data stored = read_contact_data();
        name = new QLineEdit(to_qstring(stored.name));
        mail = new QLineEdit(to_qstring(stored.mail));
        phone = new QLineEdit(to_qstring(stored.phone));
        // The stored values are already in the fields here, and setMaxLength also cuts existing
        // text, so a longer stored value is shortened to 99 characters.
        for (QLineEdit* e : {name, mail, phone})
            e->setMaxLength(99);
        form->addRow(text_of("ErrorReport.NameSurname", u"Imię i nazwisko:"), name);
        form->addRow(text_of("ErrorReport.Mail", u"Adres email:"), mail);
        form->addRow(text_of("ErrorReport.Phone", u"Telefon:"), phone);
        layout->addLayout(form);
        layout->addWidget(label("ErrorReport.Details", u"Szczegóły", true));
        layout->addWidget(
            label("ErrorReport.DetailsDescription", u"Opis okoliczności wystąpienia błędu:", false, true));
        details = new QPlainTextEdit;
        details->setMaximumHeight(80);
        layout->addWidget(details);
        auto* bottom = new QHBoxLayout;
        show_report = link("ErrorReport.ShowReportContent", u"Pokaż zawartość raportu błędów");
        bottom->addWidget(show_report, 1);
        send = new QPushButton(text_of("ErrorReport.Send", u"Wyślij Raport"));
        send->setDefault(true);
        dont_send = new QPushButton(text_of("ErrorReport.DontSend", u"Nie wysyłaj"));
        bottom->addWidget(send);
        bottom->addWidget(dont_send);
        layout->addLayout(bottom);
        // The contact data is stored before the dialog closes because ask_to_send_report reads it
        // back from the registry once the dialog is accepted. Declining or closing the window
        // stores nothing, unlike Tfrm_error_report, which saves on every way out.
        connect(send, &QPushButton::clicked, this, [this] {
            write_contact_data(user_contact());
            accept();
        });
        connect(dont_send, &QPushButton::clicked, this, &QDialog::reject);
        connect(show_report, &QLabel::linkActivated, this, [this] { preview(); });
    }

    Contact_Data user_contact() const {
        return {to_unicode(name->text().left(99)), to_unicode(mail->text().left(99)),
                to_unicode(phone->text().left(99))};
    }

    // The widgets belong to the dialog through Qt's parent tree and die with it. They are public
    // because show_error_window reads details after exec() has returned, while the dialog object
    // still exists.
    QLineEdit* name;
    QLineEdit* mail;
    QLineEdit* phone;
    QPlainTextEdit* details;
    QLabel* show_report;
    QPushButton* send;
    QPushButton* dont_send;

private:
    // The preview page and the screenshot, written into a folder of this window's own and opened by
    // the desktop; the folder goes when the window closes.
    void preview() {
        // The screenshot is written before the page is opened, so the browser finds it when it
        // loads the page.
        if (!screenshot_.empty()) preview_.write(u"screenshot.png", screenshot_.data(), screenshot_.size());
        // Built again on each click from the fields as they are now, so the preview follows later
        // edits.
        const QByteArray page =
            report_page(user_contact(), to_unicode(details->toPlainText()), report_html_, true).toUtf8();
        const UnicodeString path =
            preview_.write(u"error_raport.html", page.constData(), static_cast<std::size_t>(page.size()));
        // An empty path means the folder or the page could not be written; then nothing is opened.
        if (!path.is_empty()) open_local_file(to_qstring(path));
    }

    // QDialog's accept(), reject() and closing by the window frame all end here, so the preview
    // files go whichever way the dialog is left. The destructor of preview_ covers a dialog
    // destroyed without passing through here.
    void done(int result) override {
        preview_.remove();
        QDialog::done(result);
    }

    void showEvent(QShowEvent* event) override {
        QDialog::showEvent(event);
        fit_to_screen(*this);
    }

    // Handled as plain text despite its name: report_page escapes it, so markup in it would be
    // shown, not applied.
    UnicodeString report_html_;
    std::string screenshot_;
    Report_Preview_Folder preview_;
};

} // namespace

Report_Preview_Folder::~Report_Preview_Folder() {
    remove();
}

// Creates the folder on the first write and reuses it for later ones, so the page and its picture
// end up side by side. Returns the full path of the file, or an empty string when no folder could
// be made or the write failed.
UnicodeString Report_Preview_Folder::write(const char16_t* name, const char* bytes, std::size_t count) {
    if (folder_.is_empty()) {
        // The runtime folder is the user's alone; a desktop without one keeps the page in the cache.
        folder_ = make_private_folder_in(user_runtime_folder(), u"tessaline-report-");
        if (folder_.is_empty()) {
            const UnicodeString cache = user_cache_folder();
            // mkpath also succeeds when the folder is already there, so this covers both a missing
            // and an existing cache folder.
            if (!cache.is_empty() && QDir().mkpath(to_qstring(cache)))
                folder_ = make_private_folder_in(cache, u"tessaline-report-");
        }
        if (folder_.is_empty()) return {};
    }
    // The name is joined as it is, so folder_ has to end with a path separator already.
    const UnicodeString path = folder_ + name;
    return write_private_file(path, bytes, count) ? path : UnicodeString();
}

// May be called repeatedly: done() calls it and the destructor calls it again. Clearing folder_
// makes the second call do nothing and lets a later write() start a new folder.
void Report_Preview_Folder::remove() {
    if (folder_.is_empty()) return;
    remove_private_folder(folder_);
    folder_ = UnicodeString();
}

// Returns true only when the user chose to send. out_details is filled either way and cut to 2047
// characters.
bool show_error_window(const UnicodeString& report_text, const std::string& screenshot_png,
                       UnicodeString& out_details) {
    Error_Dialog dialog(report_text, screenshot_png);
    const bool send = dialog.exec() == QDialog::Accepted;
    out_details = to_unicode(dialog.details->toPlainText().left(2047));
    return send;
}

// The two branches fill their outputs differently. With x64 set, contact is touched only when the
// user sends, and holds what the dialog has just stored; comment is set in both cases. Otherwise
// contact and comment are copied from the window whatever was pressed.
bool ask_to_send_report(bool x64, const UnicodeString& report_text, const std::string& screenshot_png,
                        Contact_Data& contact, UnicodeString& comment) {
    if (x64) {
        const bool send = show_error_window(report_text, screenshot_png, comment);
        if (send) contact = read_contact_data();
        return send;
    }
    KV::Tfrm_error_report window(report_text, screenshot_png, u"Tessaline", false);
    const int result = window.exec();
    // Read while the window still exists; its destructor, run on return, then stores the same
    // fields in the registry.
    contact = window.contact();
    comment = window.details();
    return result == KV::error_report_send;
}

} // namespace kv_error_context

namespace KV {

// The report and the screenshot are moved into members, so the body has to use report_text_ and
// screenshot_png_; the parameters of similar name are left without a dependable value.
Tfrm_error_report::Tfrm_error_report(UnicodeString report_text, std::string screenshot_png,
                                     UnicodeString program_name, bool continue_allowed, QWidget* parent)
    : QDialog(parent), report_text_(std::move(report_text)), screenshot_png_(std::move(screenshot_png)) {
    setWindowTitle(text_of("ErrorReport.Title", u"Raportowanie błędów"));
    resize(600, 563);
    auto* layout = new QVBoxLayout(this);
    auto* heading =
        new QLabel(text_of("ErrorReport.ErrorInProgram", u"Wystąpił nieoczekiwany błąd w programie %s")
                       .replace(QStringLiteral("%s"), to_qstring(program_name)));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    layout->addWidget(
        label("ErrorReport.Apology",
              u"Przepraszamy za utrudnienia. Raport błędu wygenerowano pomyślnie. Opisz czynności "
              u"wykonywane w programie przed wystąpieniem błędu i naciśnij Wyślij Raport.",
              false, true));
    layout->addWidget(label("ErrorReport.Benefits", u"Korzyści z wysłania raportu błędów", true));
    layout->addWidget(label("ErrorReport.Benefit1", u"• Szybko sprawdzimy możliwą przyczynę problemu."));
    layout->addWidget(
        label("ErrorReport.Benefit2", u"• Szczególowy opis czynności pozwoli na zdiagnozowanie błędu."));
    layout->addWidget(label("ErrorReport.Benefit3",
                            u"• Dołącz dane kontaktowe - poinformujemy Cię o rozwiązaniu problemu.", true,
                            true));
    layout->addWidget(label("ErrorReport.Contact", u"Dane kontaktowe:"));
    auto* form = new QFormLayout;
    edit_name = new QLineEdit;
    edit_mail = new QLineEdit;
    edit_phone = new QLineEdit;
    form->addRow(text_of("ErrorReport.NameSurname", u"Imię i nazwisko:"), edit_name);
    form->addRow(text_of("ErrorReport.Mail", u"Adres email:"), edit_mail);
    form->addRow(text_of("ErrorReport.Phone", u"Telefon:"), edit_phone);
    layout->addLayout(form);
    layout->addWidget(label("ErrorReport.Details", u"Szczegóły", true));
    layout->addWidget(
        label("ErrorReport.DetailsDescription",
              u"Opis okoliczności wystąpienia błędu umożliwi szybkie zdiagnozowanie przyczyny i "
              u"rozwiązanie problemu:",
              false, true));
    memo_details = new QPlainTextEdit;
    layout->addWidget(memo_details, 1);
    check_screenshot =
        new QCheckBox(text_of("ErrorReport.AppendScreenshot", u" Dołącz zrzut ekranu do raportu błędów"));
    check_screenshot->setChecked(true);
    // Without a screenshot the box is disabled but stays checked, so append_screenshot() still
    // returns true; whether there is a picture has to be judged by the PNG data.
    check_screenshot->setEnabled(!screenshot_png_.empty());
    layout->addWidget(check_screenshot);
    auto* bottom = new QHBoxLayout;
    lbl_show_raport_content = link("ErrorReport.ShowReportContent", u"Pokaż zawartość raportu błędów");
    bottom->addWidget(lbl_show_raport_content, 1);
    btn_continue = new QPushButton(QStringLiteral("Kontynuuj"));
    btn_continue->setVisible(continue_allowed);
    btn_send = new QPushButton(text_of("ErrorReport.Send", u"Wyślij Raport"));
    btn_send->setFont(bold);
    btn_send->setDefault(true);
    btn_dont_send = new QPushButton(text_of("ErrorReport.DontSend", u"Nie wysyłaj"));
    bottom->addWidget(btn_continue);
    bottom->addWidget(btn_send);
    bottom->addWidget(btn_dont_send);
    layout->addLayout(bottom);
    // Each button closes with its own result code, which exec() returns. The plain accepted or
    // rejected pair could not tell three answers apart.
    connect(btn_send, &QPushButton::clicked, this, [this] { done(error_report_send); });
    connect(btn_dont_send, &QPushButton::clicked, this, [this] { done(error_report_dont_send); });
    connect(btn_continue, &QPushButton::clicked, this, [this] { done(error_report_continue); });
    connect(lbl_show_raport_content, &QLabel::linkActivated, this,
            [this] { lbl_show_raport_content_on_click(); });
    // Must come after the edit fields are created, since it writes into them.
    load_contact();
}

// Saves the contact fields however the window was closed, also when the report is not sent. The
// edit fields are still usable here: Qt deletes child widgets in the base class destructor, which
// runs after this body.
Tfrm_error_report::~Tfrm_error_report() {
    save_contact();
}

kv_error_context::Contact_Data Tfrm_error_report::contact() const {
    return {to_unicode(edit_name->text()), to_unicode(edit_mail->text()), to_unicode(edit_phone->text())};
}

UnicodeString Tfrm_error_report::details() const {
    return to_unicode(memo_details->toPlainText());
}

bool Tfrm_error_report::append_screenshot() const {
    return check_screenshot->isChecked();
}

// Builds the sender from what was filled in: name and mail together give the name followed by the
// mail in angle brackets, one alone is used as it stands, and with both empty it is the user name
// and computer name joined by "@". With only "Jan" as the name the result is "Jan", so it need not
// be a mail address.
UnicodeString Tfrm_error_report::mail_from() const {
    const UnicodeString mail = to_unicode(edit_mail->text());
    const UnicodeString name = to_unicode(edit_name->text());
    if (mail.is_empty() && name.is_empty())
        return kv_error_context::get_user_name() + u"@" + kv_error_context::get_computer_name();
    if (!mail.is_empty() && !name.is_empty()) return name + u" <" + mail + u">";
    return mail.is_empty() ? name : mail;
}

// Puts the cursor in the first empty contact field, in the order name, mail, phone, and in the
// description when all three are filled. With a stored name but no mail, the mail field gets it.
void Tfrm_error_report::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    fit_to_screen(*this);
    for (QLineEdit* e : {edit_name, edit_mail, edit_phone})
        if (e->text().isEmpty()) {
            e->setFocus();
            return;
        }
    memo_details->setFocus();
}

// Replaces whatever the fields hold; values that could not be read come out as read_contact_data
// left them.
void Tfrm_error_report::load_contact() {
    const kv_error_context::Contact_Data c = kv_error_context::read_contact_data();
    edit_name->setText(to_qstring(c.name));
    edit_mail->setText(to_qstring(c.mail));
    edit_phone->setText(to_qstring(c.phone));
}

void Tfrm_error_report::save_contact() {
    kv_error_context::write_contact_data(contact());
}

// Runs modally on top of this window, and the local object is gone when exec() returns. It shows
// the full report text and the screenshot regardless of the check box.
void Tfrm_error_report::lbl_show_raport_content_on_click() {
    Tfrm_error_report_content content(report_text_, screenshot_png_, this);
    content.exec();
}

} // namespace KV

// Shows the report text and the screenshot on two tabs, for reading only. Both arguments are used
// up during construction, so the dialog keeps no reference to them.
Tfrm_error_report_content::Tfrm_error_report_content(const UnicodeString& report_text,
                                                     const std::string& screenshot_png, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(text_of("ErrorReport.ReportContent", u"Zawartość raportu błędów"));
    resize(712, 576);
    auto* layout = new QVBoxLayout(this);
    auto* page = new QTabWidget;
    memo = new QPlainTextEdit;
    memo->setReadOnly(true);
    QFont fixed(QStringLiteral("DejaVu Sans Mono"));
    // If the named font is not installed, this hint makes Qt pick another fixed-width one, so
    // columns in the report stay aligned.
    fixed.setStyleHint(QFont::Monospace);
    fixed.setPointSize(8);
    memo->setFont(fixed);
    // Set as plain text, so tags in the report appear literally and need no escaping here.
    memo->setPlainText(to_qstring(report_text));
    page->addTab(memo, text_of("ErrorReport.ErrorReport", u"Raport błędów"));
    image = new QLabel;
    QPixmap picture;
    // An empty or undecodable screenshot leaves the label blank; the tab is added all the same.
    if (!screenshot_png.empty() && picture.loadFromData(reinterpret_cast<const uchar*>(screenshot_png.data()),
                                                        static_cast<uint>(screenshot_png.size()), "PNG"))
        image->setPixmap(picture);
    // A screenshot of a large screen scrolls inside the window rather than making it larger.
    auto* picture_area = new QScrollArea;
    // The scroll area takes ownership of the label and sizes it to its content at this point, so
    // the picture has to be set before this call.
    picture_area->setWidget(image);
    picture_area->setAlignment(Qt::AlignCenter);
    page->addTab(picture_area, text_of("ErrorReport.Screenshot", u"Zrzut ekranu"));
    layout->addWidget(page, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto* close = new QPushButton(text_of("common.close", u"Zamknij"));
    close->setDefault(true);
    bottom->addWidget(close);
    layout->addLayout(bottom);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void Tfrm_error_report_content::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    fit_to_screen(*this);
}
