#include "controls/kv_ui_services.h"

#include "controls/Kv_warning.h"
#include "controls/Messagedialog.h"
#include "controls/Mswaitba.h"
#include "core/Kv_localization.h"
#include "core/Localization.h"
#include "core/ui/Tdlg_wait_bar.h"
#include "platform/forms/qt_strings.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>

#include <string>
#include <vector>

namespace {

// Style of the top-most error box: OK with the error icon; with the exclamation icon when its
// caption is the warning text (the readers' notes on files they do read), so that a box's icon
// never says more than its caption.
constexpr std::uint32_t error_box_style = 0x10;
constexpr std::uint32_t warning_box_style = 0x30;
constexpr int warning_caption_text = 27; // "warning.warning"

std::uint32_t box_style(const UnicodeString& caption) {
    return !caption.is_empty() && caption == kv_text(warning_caption_text) ? warning_box_style
                                                                           : error_box_style;
}

// While a message box is up, the wait windows stand aside: a box drawn over a wait window
// with its stop button showing reads as if the work still ran. They come back after the box.
class Wait_Windows_Aside {
public:
    Wait_Windows_Aside() {
        if (QApplication::instance() == nullptr) return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* wait = dynamic_cast<Tdlg_wait_bar*>(w); wait != nullptr && wait->isVisible()) {
                wait->hide();
                hidden_.push_back(wait);
            }
    }
    ~Wait_Windows_Aside() {
        for (const QPointer<QWidget>& w : hidden_)
            if (w) w->show();
    }
    Wait_Windows_Aside(const Wait_Windows_Aside&) = delete;
    Wait_Windows_Aside& operator=(const Wait_Windows_Aside&) = delete;

private:
    std::vector<QPointer<QWidget>> hidden_;
};

} // namespace

int Kv_Ui_Services::show_warning(int number, const Message_Args& args) {
    const Wait_Windows_Aside aside;
    return KV::show_warning(number, args);
}

int Kv_Ui_Services::show_warning_check(int number, bool& check, const Message_Args& args) {
    const Wait_Windows_Aside aside;
    return KV::show_warning_check(number, check, args);
}

UnicodeString Kv_Ui_Services::message_text(int number, const Message_Args& args) {
    return KV::message_text(number, args);
}

void Kv_Ui_Services::show_error_box(const UnicodeString& text, const UnicodeString& caption) {
    auto show = [text, caption] {
        const Wait_Windows_Aside aside;
        show_message_dialog(text, caption, box_style(caption), {}, {}, nullptr, nullptr);
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    if (app->thread() == QThread::currentThread())
        show();
    else
        QMetaObject::invokeMethod(app, show, Qt::BlockingQueuedConnection);
}

std::unique_ptr<Wait_Bar> Kv_Ui_Services::create_wait_bar() {
    return std::make_unique<Wait_Window_Bar>();
}

int Kv_Ui_Services::show_warning_buttons(int number, const UnicodeString& extra, const Message_Args& args) {
    const Wait_Windows_Aside aside;
    const int answer = KV::show_warning_buttons(number, {}, extra, args);
    return answer == 1 ? message_result_extra : answer;
}

int Kv_Ui_Services::show_warning_with_cancel(int number, const UnicodeString& standard,
                                             const UnicodeString& extra, const Message_Args& args) {
    const Wait_Windows_Aside aside;
    return KV::show_warning_with_cancel(number, standard, extra, args);
}

UnicodeString Kv_Ui_Services::choose_save_path(const UnicodeString& default_name,
                                               const UnicodeString& extension) {
    // Both cases of the extension: a file saved as "site.tsf" stays listed beside "SITE.TSF" (the
    // names of this file system tell the cases apart).
    const QString ext = to_qstring(extension);
    QString filter = QStringLiteral("*.%1").arg(ext);
    if (ext.toUpper() != ext.toLower())
        filter = QStringLiteral("*.%1 *.%2").arg(ext.toUpper(), ext.toLower());
    // A type the language files name ("txt_save_filter_tsf") is offered under its name, as the
    // open dialog offers its types.
    const std::string key = "txt_save_filter_" + ext.toLower().toStdString();
    if (program_texts.contains(key.c_str())) filter = to_qstring(program_texts.get(key));
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("dlg_save"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filter);
    dialog.selectFile(to_qstring(default_name));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return to_unicode(dialog.selectedFiles().front());
}

Kv_Ui_Services& kv_ui_services() {
    static Kv_Ui_Services services;
    return services;
}
