/*
 * Answers dialog requests with modal toolkit dialogs, turning integer flags and "|"-separated
 * filters into toolkit settings, and the user's choice back into plain codes and paths. Each
 * request builds its dialog on the stack and runs it to the end, so only the owner pointer lives
 * on between calls. The file and folder requests share one path: prepare sets the name and
 * starting folder, the request sets its mode, and chosen runs the dialog. An empty list from
 * chosen means the user cancelled.
 */
#include "plugins/ui/plugin_dialog_host.h"

#include "platform/forms/qt_strings.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <utility>

namespace plugin {

namespace {

// Ties a toolkit button to the code handed back for it, so the toolkit's own button values stay
// inside this file.
struct Box_Button {
    QMessageBox::StandardButton button;
    std::int32_t answer;
};

// The buttons of a button set, left to right; an unknown set shows OK alone.
std::vector<Box_Button> buttons_of(std::int32_t set) {
    // The order of each list matters: the default-button index in the flags counts along it from
    // 0.
    switch (set) {
    case 1:
        return {{QMessageBox::Ok, box_answer_ok}, {QMessageBox::Cancel, box_answer_cancel}};
    case 2:
        return {{QMessageBox::Abort, box_answer_abort},
                {QMessageBox::Retry, box_answer_retry},
                {QMessageBox::Ignore, box_answer_ignore}};
    case 3:
        return {{QMessageBox::Yes, box_answer_yes},
                {QMessageBox::No, box_answer_no},
                {QMessageBox::Cancel, box_answer_cancel}};
    case 4:
        return {{QMessageBox::Yes, box_answer_yes}, {QMessageBox::No, box_answer_no}};
    case 5:
        return {{QMessageBox::Retry, box_answer_retry}, {QMessageBox::Cancel, box_answer_cancel}};
    default:
        return {{QMessageBox::Ok, box_answer_ok}};
    }
}

QMessageBox::Icon icon_of(std::int32_t kind) {
    switch (kind) {
    case 1:
        return QMessageBox::Critical;
    case 2:
        return QMessageBox::Question;
    case 3:
        return QMessageBox::Warning;
    case 4:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

void prepare(QFileDialog& dialog, const char* name, const UnicodeString& folder) {
    dialog.setObjectName(QString::fromLatin1(name));
    // The toolkit's own dialog, the same on every desktop and reachable by tests.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (!folder.is_empty()) dialog.setDirectory(to_qstring(folder));
}

// Runs the dialog, so all its settings must be made before this call. Callers that need a single
// path take the first entry, or an empty string when the list is empty.
std::vector<UnicodeString> chosen(QFileDialog& dialog) {
    std::vector<UnicodeString> files;
    if (dialog.exec() != QDialog::Accepted) return files;
    for (const QString& file : dialog.selectedFiles())
        files.push_back(to_unicode(file));
    return files;
}

} // namespace

QStringList qt_name_filters(const UnicodeString& filter) {
    const QStringList parts = to_qstring(filter).split(QLatin1Char('|'));
    QStringList filters;
    // Stepping by two and asking for i + 1 leaves out a last description without patterns:
    // "A|*.a;*.b|B" splits into three parts and gives only "A (*.a *.b)". An empty filter splits
    // into one empty part, so the result is an empty list.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns)
            p = p.trimmed();
        // Both texts go in with one arg() call, so a "%2" inside a description stays as it is
        // instead of being replaced by the patterns.
        filters.push_back(QStringLiteral("%1 (%2)").arg(parts[i].trimmed(), patterns.join(QLatin1Char(' '))));
    }
    return filters;
}

// The flags pack three 4-bit fields: bits 0-3 the button set, bits 4-7 the icon, bits 8-11 the
// index of the default button. For example 0x124 is set 4 (Yes and No), icon 2 (a question) and
// default index 1, which is No.
std::int32_t Qt_Plugin_Dialog_Host::message_box(const UnicodeString& caption, const UnicodeString& text,
                                                std::int32_t flags) {
    // The guarded pointer reads as null once the owner is destroyed, and the box then simply has
    // no parent.
    QMessageBox box(owner_.data());
    box.setObjectName(QString::fromLatin1(plugin_message_box_name));
    box.setWindowTitle(to_qstring(caption));
    box.setText(to_qstring(text));
    box.setIcon(icon_of((flags >> 4) & 0xF));
    const std::int32_t set = flags & 0xF;
    const std::vector<Box_Button> buttons = buttons_of(set);
    std::vector<std::pair<QAbstractButton*, std::int32_t>> answers;
    for (const Box_Button& b : buttons)
        answers.emplace_back(box.addButton(b.button), b.answer);
    const auto default_index = static_cast<std::size_t>((flags >> 8) & 0xF);
    // An index beyond the set's buttons is ignored and leaves the default to the toolkit. The cast
    // holds because each entry came from addButton with a standard button, which returns a
    // QPushButton.
    if (default_index < answers.size())
        box.setDefaultButton(static_cast<QPushButton*>(answers[default_index].first));
    // Escape answers Cancel where the box has one and OK in a box of OK alone;
    // otherwise it does nothing, as the box must be answered by a button.
    QAbstractButton* escape = nullptr;
    for (const auto& [button, answer] : answers)
        if (answer == box_answer_cancel || (set == 0 && answer == box_answer_ok)) escape = button;
    box.setEscapeButton(escape);
    box.exec();
    for (const auto& [button, answer] : answers)
        if (box.clickedButton() == button) return answer;
    return escape != nullptr ? (set == 0 ? box_answer_ok : box_answer_cancel) : 0;
}

std::vector<UnicodeString> Qt_Plugin_Dialog_Host::open_files(const UnicodeString& filter,
                                                             const UnicodeString& folder, bool multiple) {
    QFileDialog dialog(owner_.data());
    prepare(dialog, plugin_open_dialog_name, folder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    // Without a usable filter the dialog keeps the toolkit's own default.
    if (const QStringList filters = qt_name_filters(filter); !filters.isEmpty())
        dialog.setNameFilters(filters);
    return chosen(dialog);
}

UnicodeString Qt_Plugin_Dialog_Host::save_file(const UnicodeString& filter, const UnicodeString& folder,
                                               const UnicodeString& name, const UnicodeString& extension) {
    QFileDialog dialog(owner_.data());
    prepare(dialog, plugin_save_dialog_name, folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // An existing file is overwritten only when the user says so (the dialog asks).
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    if (const QStringList filters = qt_name_filters(filter); !filters.isEmpty())
        dialog.setNameFilters(filters);
    QString suffix = to_qstring(extension);
    // Extensions are taken with or without the dot: ".ifc" and "ifc" both set the suffix "ifc",
    // which the dialog adds to a name typed without one.
    if (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
    // Comes after prepare has set the folder, so a bare file name is proposed within that folder.
    if (!name.is_empty()) dialog.selectFile(to_qstring(name));
    const std::vector<UnicodeString> files = chosen(dialog);
    return files.empty() ? UnicodeString() : files.front();
}

UnicodeString Qt_Plugin_Dialog_Host::choose_folder(const UnicodeString& folder) {
    QFileDialog dialog(owner_.data());
    prepare(dialog, plugin_folder_dialog_name, folder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    const std::vector<UnicodeString> folders = chosen(dialog);
    return folders.empty() ? UnicodeString() : folders.front();
}

} // namespace plugin
