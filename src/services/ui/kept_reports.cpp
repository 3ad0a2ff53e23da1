#include "services/ui/kept_reports.h"

#include "core/Kv_localization.h"
#include "crash64/json.h"
#include "crash64/json_request.h"
#include "crash64/kv_error_report.h"
#include "platform/forms/qt_strings.h"
#include "platform/replaced_files.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace kv_error_context {

namespace {

// A kept report holds the screenshot and the lists as Base64: a few MB. A file far
// larger than that is not one the reporter wrote, and is not read whole.
constexpr qint64 max_kept_report_bytes = 64ll << 20;

QString kept_text(const char* key, const char16_t* built_in) {
    return to_qstring(kv_translate(key, built_in));
}

bool read_kept(const UnicodeString& path, QByteArray& bytes) {
    QFile file(to_qstring(path));
    if (!file.open(QIODevice::ReadOnly) || file.size() > max_kept_report_bytes) return false;
    bytes = file.read(max_kept_report_bytes + 1);
    return bytes.size() <= max_kept_report_bytes;
}

} // namespace

std::vector<UnicodeString> kept_reports(const UnicodeString& folder) {
    std::vector<UnicodeString> found;
    if (folder.is_empty()) return found;
    const QFileInfoList files =
        QDir(to_qstring(folder)).entryInfoList({QStringLiteral("*.error_log")}, QDir::Files, QDir::Time);
    for (const QFileInfo& f : files)
        found.push_back(to_unicode(f.absoluteFilePath()));
    return found;
}

Kept_Report_Dialog::Kept_Report_Dialog(UnicodeString path, UnicodeString url, QWidget* parent)
    : QDialog(parent), path_(std::move(path)), url_(std::move(url)) {
    setWindowTitle(kept_text("ErrorReport.Title", u"Raportowanie błędów"));
    auto* layout = new QVBoxLayout(this);
    lbl_text = new QLabel(QStringLiteral("<p>%1</p><p><tt>%2</tt></p>")
                              .arg(kept_text("ErrorReport.KeptEarlier",
                                             u"Raport błędu z poprzedniego uruchomienia nie został wysłany. "
                                             u"Zapisano go w:")
                                       .toHtmlEscaped(),
                                   to_qstring(path_).toHtmlEscaped()));
    lbl_text->setWordWrap(true);
    lbl_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(lbl_text);
    auto* buttons = new QHBoxLayout;
    btn_send = new QPushButton(kept_text("ErrorReport.Send", u"Wyślij Raport"));
    btn_send->setEnabled(report_address_allowed(url_));
    btn_save = new QPushButton(kept_text("ErrorReport.SaveAs", u"Zapisz jako..."));
    btn_delete = new QPushButton(kept_text("ErrorReport.Delete", u"Usuń"));
    btn_later = new QPushButton(kept_text("ErrorReport.Later", u"Później"));
    btn_later->setDefault(true);
    buttons->addStretch(1);
    for (QPushButton* b : {btn_send, btn_save, btn_delete, btn_later})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    connect(btn_send, &QPushButton::clicked, this, [this] { send(); });
    connect(btn_save, &QPushButton::clicked, this, [this] { save_as(); });
    connect(btn_delete, &QPushButton::clicked, this, [this] { delete_report(); });
    connect(btn_later, &QPushButton::clicked, this, &QDialog::reject);
}

void Kept_Report_Dialog::say(const QString& text) {
    lbl_text->setText(QStringLiteral("<p>%1</p><p><tt>%2</tt></p>")
                          .arg(text.toHtmlEscaped(), to_qstring(path_).toHtmlEscaped()));
}

void Kept_Report_Dialog::send() {
    QByteArray bytes;
    json::jobject document;
    bool posted = false;
    if (read_kept(path_, bytes) && json::parse(to_unicode(QString::fromUtf8(bytes)), document) &&
        report_address_allowed(url_)) {
        try {
            json::http_request request(url_.c_str(), document);
            json::http_response response;
            posted = json::http::request_json(u"POST", request, response);
        } catch (...) {
        }
    }
    if (!posted) {
        say(kept_text("ErrorReport.KeptNotSent", u"Nie udało się wysłać raportu. Zapisano go w:"));
        return;
    }
    remove_file(path_);
    accept();
}

void Kept_Report_Dialog::save_as() {
    QFileDialog dialog(this);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDirectory(QDir::homePath());
    dialog.selectFile(QFileInfo(to_qstring(path_)).fileName().replace(QLatin1Char(' '), QLatin1Char('_')) +
                      QStringLiteral(".json"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const UnicodeString target = to_unicode(dialog.selectedFiles().first());
    QByteArray bytes;
    const UnicodeString temp = make_temp_file_beside(target);
    bool saved = false;
    if (!temp.is_empty() && read_kept(path_, bytes)) {
        QFile out(to_qstring(temp));
        saved = out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size() &&
                out.flush();
        out.close();
        saved = saved && sync_file(temp) && rename_over(temp, target);
    }
    if (!saved && !temp.is_empty()) remove_file(temp);
    if (!saved) {
        say(kept_text("ErrorReport.NotSaved", u"Nie udało się zapisać kopii raportu. Raport pozostaje w:"));
        return;
    }
    say(kept_text("ErrorReport.Saved", u"Kopię raportu zapisano. Raport pozostaje w:"));
}

void Kept_Report_Dialog::delete_report() {
    remove_file(path_);
    accept();
}

void offer_kept_reports(const UnicodeString& folder, const UnicodeString& url, QWidget* parent) {
    const std::vector<UnicodeString> reports = kept_reports(folder);
    if (reports.empty()) return;
    Kept_Report_Dialog dialog(reports.front(), url, parent);
    dialog.exec();
}

} // namespace kv_error_context
