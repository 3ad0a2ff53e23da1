// The reporter: a process of its own, started by the failed program's fault
// handler (the failed process only writes its report file and waits), that puts
// the error report together, shows it to the user, and posts it or keeps it as an
// ".error_log" file. Nothing of this runs in signal context.
#pragma once

#include "crash64/kv_error_report.h"

#include <functional>
#include <string>

namespace kv_error_context {

// The switch the program is started with as the reporter:
//   <program> -crash_report <report file> <failed process id> [-lang <language>]
// with the language the failed program spoke.
inline constexpr const char* reporter_switch = "-crash_report";

// What became of a report the user chose to send.
struct Report_Fate {
    enum Kind {
        posted,
        // Kept in the errors folder: no report address is set.
        kept_without_address,
        // Kept: the address did not take it (no connection, a refused certificate, an error).
        kept_not_sent,
        // Kept, and handed to the mail program for the report e-mail address as well.
        kept_and_mailed,
        // Neither sent nor written.
        lost,
    } kind = lost;
    // The kept file.
    UnicodeString kept_path;
};

struct Reporter_Options {
    UnicodeString application = u"Tessaline";
    // Where the report goes; see report_address_allowed. Empty: kept on disk only.
    UnicodeString report_url;
    UnicodeString errors_folder;
    // Shows the report (its text and screenshot) and asks whether to send it; the
    // user's contact data and comment come back. False: declined, nothing is sent
    // or kept. Null (no one to ask): kept on disk, never sent.
    std::function<bool(const UnicodeString& report_text, const std::string& screenshot_png,
                       Contact_Data& contact, UnicodeString& comment)>
        ask;
    // A PNG of the failed program's window (its X window id as the report names it, 0
    // when it names none); empty when none can be taken.
    std::function<std::string(unsigned long long window)> screenshot;
    // Where the report goes by mail when sending fails (the desktop's mail program);
    // empty: no mail.
    UnicodeString report_mail;
    // Tells the user what became of a report that was to be sent, unless it was
    // posted. Null: nobody is told.
    std::function<void(const Report_Fate& fate)> tell;
    // Hands the report to the mail program (mail_report unless replaced).
    std::function<bool(const UnicodeString& address, const UnicodeString& application,
                       const UnicodeString& report_text, const std::string& screenshot_png)>
        mail = mail_report;
};

// The report's line that names the program's main window, written by the program
// into its report header: "main window          : <X window id>".
inline constexpr const char* main_window_label = "main window";
// The window id of that line; 0 when there is none.
unsigned long long report_window(const std::string& report_text);

// Runs the reporter on the report file of process failed_pid; the file is removed
// once the report was posted, kept as an ".error_log" or declined. Returns 0, or 2 for a report file that
// cannot be read.
int run_crash_reporter(const std::string& report_file, int failed_pid, const Reporter_Options& options);

// The pieces of a report file: the message line's value, and the whole text.
UnicodeString report_message(const std::string& report_text);

} // namespace kv_error_context
