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
// Name, " " mail, ", " phone as far as given; without any, the user and the
// computer names joined by " / ".
UnicodeString contact_line(const Contact_Data& contact);
// "2024-3-5 140709 1.error_log".
UnicodeString error_log_name(const std::tm& local, int report_number);
// Only https addresses, or http to this machine's loopback address, carry
// reports: nothing of a report leaves the machine unencrypted.
bool report_address_allowed(const UnicodeString& url);

enum class Report_Outcome { posted, kept, lost };
// Posts the document to url; when it does not succeed, writes it as UTF-8 text to
// a new file of error_log_name in folder (never over an existing file).
Report_Outcome send_or_keep(const json::jobject& document, const UnicodeString& url,
                            const UnicodeString& folder, const std::tm& local, int report_number);

} // namespace kv_error_context
