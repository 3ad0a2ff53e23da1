// Error reports that an earlier run kept instead of sending (".error_log" files in
// the errors folder): offered again at the next start, to be sent, saved to a file
// of the user's choice, deleted, or left for later.
#pragma once

#include "platform/unicode_string.h"

#include <QtWidgets/QDialog>

#include <vector>

class QLabel;
class QPushButton;

namespace kv_error_context {

// The ".error_log" files in folder, newest first.
std::vector<UnicodeString> kept_reports(const UnicodeString& folder);

// Asks about one kept report. Send posts it to url (only when the address may carry
// reports) and deletes it once posted; Save as writes a copy where the user
// chooses (through a file beside the target, renamed over it when complete);
// Delete removes it; Later leaves it for the next start.
class Kept_Report_Dialog final : public QDialog {
public:
    Kept_Report_Dialog(UnicodeString path, UnicodeString url, QWidget* parent = nullptr);

    QLabel* lbl_text;
    QPushButton* btn_send;
    QPushButton* btn_save;
    QPushButton* btn_delete;
    QPushButton* btn_later;

private:
    void send();
    void save_as();
    void delete_report();
    void say(const QString& text);

    UnicodeString path_;
    UnicodeString url_;
};

// Shows the dialog for the newest kept report of folder, when there is one. GUI thread.
void offer_kept_reports(const UnicodeString& folder, const UnicodeString& url, QWidget* parent = nullptr);

} // namespace kv_error_context
