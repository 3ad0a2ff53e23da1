#include "crash64/kv_crash_reporter.h"

#include "crash64/kv_system_info.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

namespace kv_error_context {

UnicodeString report_message(const std::string& text) {
    const std::string key = "Message              : ";
    const auto at = text.find(key);
    if (at == std::string::npos) return {};
    const auto end = text.find('\n', at);
    return UnicodeString::from_utf8(
        text.substr(at + key.size(), end == std::string::npos ? end : end - at - key.size()));
}

unsigned long long report_window(const std::string& text) {
    char key[32];
    std::snprintf(key, sizeof key, "\n%-20s : ", main_window_label);
    const auto at = text.find(key);
    if (at == std::string::npos) return 0;
    const char* digits = text.c_str() + at + std::strlen(key);
    char* end = nullptr;
    const unsigned long long id = std::strtoull(digits, &end, 0);
    return end != digits && (*end == '\n' || *end == 0) ? id : 0;
}

int run_crash_reporter(const std::string& report_file, int failed_pid, const Reporter_Options& options) {
    std::ifstream in(report_file, std::ios::binary);
    if (!in) return 2;
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    in.close();

    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const int millis = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);

    Report_Parts parts;
    parts.application = options.application;
    parts.message = report_message(text);
    parts.exceptions_text = UnicodeString::from_utf8(text);
    char date[96];
    std::snprintf(date, sizeof date, "%d-%d-%d %02d:%02d:%02d.%d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis);
    parts.info_block = info_line("date/time", UnicodeString::ascii(date));
    add_system_info(parts.info_block, failed_pid);
    add_modules_info(parts.modules_block, failed_pid);
    if (options.screenshot) parts.screenshot_png = options.screenshot(report_window(text));

    Contact_Data contact;
    // Without anyone to ask (no display) the report is only kept on disk: nothing
    // leaves the machine unless the user agreed.
    UnicodeString url;
    const UnicodeString report = parts.info_block + u"\n\n" + parts.exceptions_text + parts.modules_block;
    if (options.ask) {
        if (!options.ask(report, parts.screenshot_png, contact, parts.comment)) {
            // Declined: nothing is sent or kept.
            std::remove(report_file.c_str());
            return 0;
        }
        url = options.report_url;
    }
    parts.contact_line = contact_line(contact);
    Report_Fate fate;
    const Report_Outcome outcome =
        send_or_keep(report_document(parts), url, options.errors_folder, local, 1, &fate.kept_path);
    if (outcome != Report_Outcome::lost) std::remove(report_file.c_str());
    if (!options.ask || outcome == Report_Outcome::posted) return 0;
    if (outcome == Report_Outcome::lost)
        fate.kind = Report_Fate::lost;
    else
        fate.kind = url.is_empty() ? Report_Fate::kept_without_address : Report_Fate::kept_not_sent;
    // The user wanted it sent: the mail program may still take it.
    if (!options.report_mail.is_empty() && options.mail) {
        UnicodeString text = report;
        if (!parts.comment.is_empty()) text = parts.comment + u"\n\n" + text;
        if (!parts.contact_line.is_empty()) text = parts.contact_line + u"\n" + text;
        if (options.mail(options.report_mail, options.application, text, parts.screenshot_png) &&
            fate.kind != Report_Fate::lost)
            fate.kind = Report_Fate::kept_and_mailed;
    }
    if (options.tell) options.tell(fate);
    return 0;
}

} // namespace kv_error_context
