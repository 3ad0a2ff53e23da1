// The error report as it is sent: one JSON document (the application, the
// message, the contact line, the user's comment and the attached files: the
// exceptions, the information block, the module list and a screenshot), posted to
// the report address or, when that fails, kept as an ".error_log" file in the
// errors folder. Put together by the reporter process from the report the failed
// process wrote (see kv_error_context.h).
#pragma once

#include "crash64/json.h"
#include "platform/unicode_string.h"

#include <ctime>
#include <functional>
#include <string>

namespace kv_error_context {

struct Report_Parts {
    UnicodeString application;
    UnicodeString message;
    UnicodeString contact_line;
    UnicodeString comment;
    UnicodeString exceptions_text;
    UnicodeString info_block;
    UnicodeString modules_block;
    // PNG bytes; empty when no screenshot was taken.
    std::string screenshot_png;
};

struct Contact_Data {
    UnicodeString name;
    UnicodeString mail;
    UnicodeString phone;
};

json::jobject report_document(const Report_Parts& parts);
// Name, " " mail, ", " phone as far as given; empty when the user gave none (the
// login and computer names are not sent in their place).
UnicodeString contact_line(const Contact_Data& contact);
// "2024-3-5 140709 1.error_log".
UnicodeString error_log_name(const std::tm& local, int report_number);
// Only https addresses, or http to this machine's loopback address, carry
// reports: nothing of a report leaves the machine unencrypted.
bool report_address_allowed(const UnicodeString& url);

enum class Report_Outcome { posted, kept, lost };
// Posts the document to url; when it does not succeed, writes it as UTF-8 text to
// a new file of error_log_name in folder (never over an existing file), whose path
// goes to kept_path when given.
Report_Outcome send_or_keep(const json::jobject& document, const UnicodeString& url,
                            const UnicodeString& folder, const std::tm& local, int report_number,
                            UnicodeString* kept_path = nullptr);

// The mail of a report that could not be sent: its subject and body, and the names
// its attachments carry.
inline constexpr char16_t report_mail_subject[] = u"Raport błędów z ";
inline constexpr char16_t report_mail_body[] = u"Raport błędów w załączniku";
inline constexpr char16_t report_mail_text_name[] = u"raport błędów.txt";
inline constexpr char16_t report_mail_picture_name[] = u"zrzut ekranu.png";
// Hands the report to the desktop's mail program: the text (UTF-8) and the
// screenshot (when not empty) are written to a private temporary folder and
// attached to a new mail to address, through xdg-email started from an argument
// vector (looked up in PATH; never a shell); the files are deleted once it ends.
// True when xdg-email ended with 0. An address that is empty or starts with '-'
// is refused.
bool mail_report(const UnicodeString& address, const UnicodeString& application,
                 const UnicodeString& report_text, const std::string& screenshot_png);

} // namespace kv_error_context
