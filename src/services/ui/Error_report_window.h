// The windows of an error report, shown by the reporter process after the program
// failed: the report window (an apology, the contact data remembered for the
// user, a description and whether to attach the screenshot; the button that
// sends), the window with the report's content (its text and its screenshot), and
// the plainer report dialog of the 64-bit program name. All three answer the one
// question of the report: send it or not.
#pragma once

#include "crash64/kv_error_report.h"

#include <QtWidgets/QDialog>

#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace KV {

// The window's answers, as the modal results it ends with.
constexpr int error_report_send = 1;
constexpr int error_report_dont_send = 8;
constexpr int error_report_continue = 11;

class Tfrm_error_report : public QDialog {
public:
    Tfrm_error_report(UnicodeString report_text, std::string screenshot_png, UnicodeString program_name,
                      bool continue_allowed, QWidget* parent = nullptr);
    // Stores the contact data, whichever button closed the window.
    ~Tfrm_error_report() override;

    kv_error_context::Contact_Data contact() const;
    UnicodeString details() const;
    bool append_screenshot() const;
    // "Name <mail>", the mail, the name, or user@computer.
    UnicodeString mail_from() const;

    QLineEdit* edit_name;
    QLineEdit* edit_mail;
    QLineEdit* edit_phone;
    QPlainTextEdit* memo_details;
    QCheckBox* check_screenshot;
    QLabel* lbl_show_raport_content;
    QPushButton* btn_send;
    QPushButton* btn_dont_send;
    QPushButton* btn_continue;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void load_contact();
    void save_contact();
    void lbl_show_raport_content_on_click();

    UnicodeString report_text_;
    std::string screenshot_png_;
};

} // namespace KV

class Tfrm_error_report_content : public QDialog {
public:
    Tfrm_error_report_content(const UnicodeString& report_text, const std::string& screenshot_png,
                              QWidget* parent = nullptr);
    QPlainTextEdit* memo;
    QLabel* image;
};

namespace kv_error_context {

// The contact data remembered for the user (the settings' registry values).
Contact_Data read_contact_data();
void write_contact_data(const Contact_Data& contact);

// The report question as the reporter asks it: the report window under the first
// program name, the report dialog under the 64-bit one.
bool ask_to_send_report(bool x64, const UnicodeString& report_text, const std::string& screenshot_png,
                        Contact_Data& contact, UnicodeString& comment);
// The dialog of the 64-bit program name; true when the user chose to send.
bool show_error_window(const UnicodeString& report_html, const std::string& screenshot_png,
                       UnicodeString& details);

// A PNG of the whole screen, or empty when there is none.
std::string screen_png();

} // namespace kv_error_context
