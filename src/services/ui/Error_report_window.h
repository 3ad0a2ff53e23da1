// The windows of an error report, shown by the reporter process after the program
// failed: the report window (an apology, the contact data remembered for the
// user, a description and whether to attach the screenshot; the button that
// sends), the window with the report's content (its text and its screenshot), and
// the plainer report dialog of the 64-bit program name. All three answer the one
// question of the report: send it or not.
#pragma once

#include "crash64/kv_crash_reporter.h"
#include "crash64/kv_error_report.h"

#include <QtWidgets/QDialog>

#include <cstddef>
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

protected:
    void showEvent(QShowEvent* event) override;
};

namespace kv_error_context {

// Where the report's preview page and screenshot are written: a folder made afresh
// (mkdtemp, mode 0700) in the user's runtime folder, else in the cache folder, on
// the first write; each file is written anew, never through a link that stands in
// its place. The folder and its files go with remove or with the object.
class Report_Preview_Folder {
public:
    Report_Preview_Folder() = default;
    ~Report_Preview_Folder();
    Report_Preview_Folder(const Report_Preview_Folder&) = delete;
    Report_Preview_Folder& operator=(const Report_Preview_Folder&) = delete;
    // The file's path; empty when it cannot be written.
    UnicodeString write(const char16_t* name, const char* bytes, std::size_t count);
    void remove();
    // With a trailing delimiter; empty before the first write and after remove.
    const UnicodeString& folder() const { return folder_; }

private:
    UnicodeString folder_;
};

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

// A PNG of the window with X window id window as the screen shows it (the failed
// program's main window), or empty when there is none (window 0 included: the
// rest of the screen is the user's, not the program's).
std::string screen_png(unsigned long long window);
// Tells the user what became of a report that was to be sent and was not, and
// where it was kept. GUI thread.
void tell_report_fate(const Report_Fate& fate);

} // namespace kv_error_context
