/*
 * Turns the parts of a crash report into one JSON document and passes a report on by HTTP POST, as
 * a file on disk, or as a mail with attachments. report_document builds the document that
 * send_or_keep takes; the file is tried only when the address is refused or the post does not
 * succeed. mail_report stands apart from both: it works from the plain report text and the
 * picture, not from the JSON. Nothing is remembered between calls, so the caller supplies the time
 * and number that make a file name unique.
 */
#include "crash64/kv_error_report.h"

#include "crash64/json_request.h"
#include "crash64/json_text.h"
#include "crash64/kv_system_info.h"
#include "platform/web_address.h"
#include "platform/folders.h"
#include "platform/processes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace kv_error_context {
namespace {

// UTF-16 little-endian bytes, no mark, no terminator.
std::vector<char> utf16le(const UnicodeString& text) {
    std::vector<char> bytes;
    bytes.reserve(static_cast<std::size_t>(text.length()) * 2);
    // Splitting each unit by value keeps the byte order the same on any host: U+0142 gives 0x42,
    // 0x01. A character outside the basic plane is two units and so four bytes.
    for (const char16_t c : text.view()) {
        bytes.push_back(static_cast<char>(c & 0xff));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

json::jobject file_entry(const char16_t* name, const char* bytes, std::size_t count) {
    json::jobject f;
    f.set(u"Name", json::jvalue(name));
    // The length is passed along because UTF-16 text and PNG data contain zero bytes.
    f.set(u"Content", json::jvalue(bytes, static_cast<std::int32_t>(count)));
    return f;
}

} // namespace

json::jobject report_document(const Report_Parts& p) {
    json::jobject doc;
    doc.set(u"Application", json::jvalue(p.application));
    doc.set(u"Message", json::jvalue(p.message));
    doc.set(u"ContactInfo", json::jvalue(p.contact_line));
    doc.set(u"Comment", json::jvalue(p.comment));
    json::jarray files;
    // Unlike the other attachments, exception.txt is added even when its text is empty.
    const std::vector<char> exceptions = utf16le(p.exceptions_text);
    files.push_back(file_entry(u"exception.txt", exceptions.data(), exceptions.size()));
    if (!p.info_block.is_empty()) {
        const std::vector<char> info = utf16le(p.info_block);
        files.push_back(file_entry(u"info.txt", info.data(), info.size()));
    }
    if (!p.modules_block.is_empty()) {
        const std::vector<char> modules = utf16le(p.modules_block);
        files.push_back(file_entry(u"modules.txt", modules.data(), modules.size()));
    }
    if (!p.screenshot_png.empty())
        files.push_back(file_entry(u"screenshot.png", p.screenshot_png.data(), p.screenshot_png.size()));
    doc.set(u"Files", files);
    return doc;
}

UnicodeString contact_line(const Contact_Data& c) {
    UnicodeString line = c.name;
    if (!c.mail.is_empty() && !line.is_empty()) line += u" ";
    line += c.mail;
    // Tests the line built so far, not the name, so a separator never leads: mail "a@b" and phone
    // "12" give "a@b, 12", a phone alone gives "12".
    if (!c.phone.is_empty() && !line.is_empty()) line += u", ";
    line += c.phone;
    return line;
}

UnicodeString error_log_name(const std::tm& t, int number) {
    // Seven ints of at most 11 characters, 14 fixed characters and the terminator make 92 bytes,
    // so the name always fits.
    char name[96];
    std::snprintf(name, sizeof name, "%d-%d-%d %02d%02d%02d %d.error_log", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, number);
    return UnicodeString::ascii(name);
}

bool report_address_allowed(const UnicodeString& url) {
    return web_address_allowed(url.to_utf8());
}

Report_Outcome send_or_keep(const json::jobject& document, const UnicodeString& url,
                            const UnicodeString& folder, const std::tm& local, int number,
                            UnicodeString* kept_path) {
    if (report_address_allowed(url)) {
        try {
            json::http_request request(url.c_str(), document);
            json::http_response response;
            if (json::http::request_json(u"POST", request, response)) return Report_Outcome::posted;
        } catch (...) {
        }
    }
    // Without this return an empty folder would become "/" below, and the file would be aimed at
    // the root directory.
    if (folder.is_empty()) return Report_Outcome::lost;
    UnicodeString path = folder;
    if (!path.ends_with(u"/")) path += u'/';
    path += error_log_name(local, number);
    const std::string target = path.to_utf8();
    // O_EXCL makes a name already taken fail as lost, so reports of the same second need different
    // numbers. Mode 0600 keeps the contact data from other users.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return Report_Outcome::lost;
    const std::string text = document.to_string().to_utf8();
    std::size_t written = 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (written != text.size()) return Report_Outcome::lost;
    if (kept_path) *kept_path = path;
    return Report_Outcome::kept;
}

bool mail_report(const UnicodeString& address, const UnicodeString& application,
                 const UnicodeString& report_text, const std::string& screenshot_png) {
    // A leading '-' would let xdg-email read the address as an option.
    if (address.is_empty() || address.starts_with(u"-")) return false;
    const UnicodeString folder = make_temp_folder(u"tessaline-mail-");
    if (folder.is_empty()) return false;
    std::vector<UnicodeString> arguments{u"xdg-email", u"--utf8",
                                         u"--subject", UnicodeString(report_mail_subject) + application,
                                         u"--body",    report_mail_body};
    const std::string text = report_text.to_utf8();
    // An attachment that cannot be written is left out and the mail still goes ahead.
    if (const UnicodeString path = folder + report_mail_text_name;
        write_private_file(path, text.data(), text.size())) {
        arguments.push_back(u"--attach");
        arguments.push_back(path);
    }
    if (const UnicodeString path = folder + report_mail_picture_name;
        !screenshot_png.empty() && write_private_file(path, screenshot_png.data(), screenshot_png.size())) {
        arguments.push_back(u"--attach");
        arguments.push_back(path);
    }
    arguments.push_back(address);
    int code = -1;
    const bool ran = run_process(arguments, &code, true);
    // Removed only after run_process returns, as the arguments name files in this folder.
    remove_private_folder(folder);
    return ran && code == 0;
}

} // namespace kv_error_context
