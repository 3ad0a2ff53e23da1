// The error report as it leaves the program: the document, its address, the kept
// file, and the whole road from a fault through the reporter to a server.
#include "crash64/json.h"
#include "crash64/kv_error_report.h"
#include "crash64/kv_system_info.h"
#include "platform/processes.h"

#include "loopback_server.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace bdata = boost::unit_test::data;
namespace fs = std::filesystem;
using namespace kv_error_context;

namespace {

std::string decode_base64(const std::string& text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (const char c : text) {
        const auto at = alphabet.find(c);
        if (at == std::string::npos) continue;
        value = value << 6 | static_cast<unsigned>(at);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((value >> bits) & 0xff);
        }
    }
    return out;
}

// UTF-16LE bytes back to UTF-8.
std::string from_utf16le(const std::string& bytes) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                       static_cast<unsigned char>(bytes[i + 1]) << 8);
    return UnicodeString(units).to_utf8();
}

struct Folder {
    Folder() {
        std::random_device rd;
        path =
            fs::temp_directory_path() / ("tessaline_report_" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(path);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::vector<fs::path> files() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(path))
            out.push_back(e.path());
        return out;
    }
    fs::path path;
};

int run_crashing_child(const Folder& folder, const char* answer, const std::string& url) {
    ::setenv("ASAN_OPTIONS",
             "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:"
             "allow_user_segv_handler=1:detect_leaks=0",
             1);
    if (answer) ::setenv("CRASH64_ANSWER", answer, 1);
    ::setenv("CRASH64_REPORT_URL", url.c_str(), 1);
    int code = -1;
    const bool ran = run_process(
        {UnicodeString::from_utf8(CRASH64_CHILD), UnicodeString::from_utf8(folder.path.string()), u"segv"},
        &code, true);
    ::unsetenv("CRASH64_ANSWER");
    ::unsetenv("CRASH64_REPORT_URL");
    ::unsetenv("ASAN_OPTIONS");
    BOOST_TEST_REQUIRE(ran);
    return code;
}

} // namespace

BOOST_AUTO_TEST_SUITE(error_report)

struct Contact_Row {
    const char16_t* name;
    const char16_t* mail;
    const char16_t* phone;
    const char* line; // null: the user and computer names
};
std::ostream& operator<<(std::ostream& os, const Contact_Row& r) {
    return os << (r.line ? r.line : "(names)");
}

const Contact_Row contact_rows[] = {
    {u"Anna Nowak", u"anna@example.org", u"+48 600", "Anna Nowak anna@example.org, +48 600"},
    {u"", u"anna@example.org", u"", "anna@example.org"},
    {u"Anna Nowak", u"", u"+48 600", "Anna Nowak, +48 600"},
    {u"", u"", u"+48 600", "+48 600"},
    {u"", u"", u"", nullptr},
};

BOOST_DATA_TEST_CASE(the_contact_line, bdata::make(contact_rows), row) {
    const UnicodeString line = contact_line({row.name, row.mail, row.phone});
    if (row.line)
        BOOST_TEST(line.to_utf8() == row.line);
    else
        BOOST_TEST(line == get_user_name() + u" / " + get_computer_name());
}

struct Address_Row {
    const char16_t* url;
    bool allowed;
};
std::ostream& operator<<(std::ostream& os, const Address_Row& r) {
    return os << UnicodeString(r.url);
}

const Address_Row address_rows[] = {
    {u"https://reports.example.org/api/errorreport", true},
    {u"http://reports.example.org/api/errorreport", false},
    {u"http://127.0.0.1:8080/api/errorreport", true},
    {u"http://localhost/api/errorreport", true},
    {u"http://127.0.0.1.example.org/", false},
    {u"ftp://reports.example.org/", false},
    {u"", false},
    {u"https://", false},
    // The loopback name as a user name: the host is another machine.
    {u"http://localhost:1@remote.example.org/", false},
    {u"http://127.0.0.1@remote.example.org/api/errorreport", false},
    {u"http://localhost/@remote.example.org/", true},
    {u"https://user:secret@reports.example.org/", false},
    {u"http://[::1]:8080/api/errorreport", true},
    {u"HTTP://127.0.0.1/api/errorreport", true},
    {u"reports.example.org/api/errorreport", false},
    {u"//reports.example.org/api/errorreport", false},
};

BOOST_DATA_TEST_CASE(reports_travel_encrypted_or_stay_on_this_machine, bdata::make(address_rows), row) {
    BOOST_TEST(report_address_allowed(row.url) == row.allowed);
}

BOOST_AUTO_TEST_CASE(durations_and_the_kept_file_name) {
    BOOST_TEST(time_to_str(90'000).to_utf8() == "1m 30s");
    BOOST_TEST(time_to_str(250).to_utf8() == "250ms");
    BOOST_TEST(time_to_str(7'200'000).to_utf8() == "2h 0m 0s");
    BOOST_TEST(time_to_str(86'405'000).to_utf8() == "1d 0h 0m 5s");
    BOOST_TEST(time_to_str(59'900).to_utf8() == "59s");
    std::tm t{};
    t.tm_year = 124, t.tm_mon = 2, t.tm_mday = 5, t.tm_hour = 14, t.tm_min = 7, t.tm_sec = 9;
    BOOST_TEST(error_log_name(t, 1).to_utf8() == "2024-3-5 140709 1.error_log");
}

BOOST_AUTO_TEST_CASE(the_document_holds_its_fields_and_files_in_order) {
    Report_Parts parts;
    parts.application = u"Tessaline";
    parts.message = u"SIGSEGV at 0000000000000010";
    parts.contact_line = u"anna@example.org";
    parts.comment = u"it fell over";
    parts.exceptions_text = UnicodeString::from_utf8("00: crash()\n");
    parts.info_block = u"info";
    const nlohmann::json doc = nlohmann::json::parse(report_document(parts).to_string().to_utf8());
    BOOST_TEST(doc["Application"] == "Tessaline");
    BOOST_TEST(doc["Comment"] == "it fell over");
    BOOST_REQUIRE(doc["Files"].size() == 2u); // no module list, no screenshot
    BOOST_TEST(doc["Files"][0]["Name"] == "exception.txt");
    BOOST_TEST(from_utf16le(decode_base64(doc["Files"][0]["Content"])) == "00: crash()\n");
    BOOST_TEST(doc["Files"][1]["Name"] == "info.txt");
    const std::string printed = report_document(parts).to_string().to_utf8();
    BOOST_TEST(printed.find("\"Application\"") < printed.find("\"Message\""));
    BOOST_TEST(printed.find("\"Comment\"") < printed.find("\"Files\""));
}

BOOST_AUTO_TEST_CASE(the_system_information_names_the_machine_and_the_process) {
    UnicodeString info;
    add_system_info(info);
    const std::string text = info.to_utf8();
    for (const char* label : {"computer name        : ", "user name            : ", "operating system     : ",
                              "physical memory      : ", "command line         : ", "program up time      : ",
                              "allocated memory     : ", "instruction set      : x64\n"})
        BOOST_TEST(text.find(label) != std::string::npos, label);
    UnicodeString modules;
    add_modules_info(modules);
    BOOST_TEST(modules.to_utf8().find("\nmodules:\n") != std::string::npos);
    BOOST_TEST(modules.to_utf8().find("\nprocess list:\n") != std::string::npos);
}

BOOST_AUTO_TEST_CASE(a_fault_is_posted_with_the_users_contact_and_comment) {
    Loopback_Server server({http_reply("HTTP/1.1 200 OK", "")});
    Folder folder;
    BOOST_TEST(run_crashing_child(folder, "send", server.url("/api/errorreport")) == 1);
    const auto requests = server.requests();
    BOOST_REQUIRE(requests.size() == 1u);
    BOOST_TEST(requests[0].head.rfind("POST /api/errorreport ", 0) == 0);
    const nlohmann::json doc = nlohmann::json::parse(requests[0].body);
    BOOST_TEST(doc["Application"] == "crash64_child");
    BOOST_TEST(doc["Message"].get<std::string>().rfind("SIGSEGV", 0) == 0);
    BOOST_TEST(doc["ContactInfo"] == "Anna Nowak anna@example.org");
    BOOST_TEST(doc["Comment"] == "it fell over");
    std::vector<std::string> names;
    for (const auto& f : doc["Files"])
        names.push_back(f["Name"]);
    BOOST_TEST(
        (names == std::vector<std::string>{"exception.txt", "info.txt", "modules.txt", "screenshot.png"}));
    const std::string exceptions = from_utf16le(decode_base64(doc["Files"][0]["Content"]));
    BOOST_TEST(exceptions.find("00: (anonymous namespace)::segfault()") != std::string::npos);
    const std::string info = from_utf16le(decode_base64(doc["Files"][1]["Content"]));
    BOOST_TEST(info.find("date/time            : ") == 0u);
    BOOST_TEST(info.find("crash64_child") != std::string::npos); // the failed process's command line
    // Posted: nothing is left in the errors folder.
    BOOST_TEST(folder.files().empty());
}

BOOST_AUTO_TEST_CASE(a_failed_post_keeps_the_document_as_an_error_log) {
    std::string closed;
    {
        Loopback_Server gone({});
        closed = gone.url("/api/errorreport");
    }
    Folder folder;
    BOOST_TEST(run_crashing_child(folder, "send", closed) == 1);
    const auto files = folder.files();
    BOOST_REQUIRE(files.size() == 1u);
    BOOST_TEST(files[0].extension() == ".error_log");
    std::ifstream in(files[0]);
    std::stringstream s;
    s << in.rdbuf();
    BOOST_TEST(nlohmann::json::parse(s.str())["ContactInfo"] == "Anna Nowak anna@example.org");
}

BOOST_AUTO_TEST_CASE(a_declined_report_sends_and_keeps_nothing) {
    Loopback_Server server({http_reply("HTTP/1.1 200 OK", "")});
    Folder folder;
    BOOST_TEST(run_crashing_child(folder, "decline", server.url()) == 1);
    BOOST_TEST(server.requests().empty());
    BOOST_TEST(folder.files().empty());
}

BOOST_AUTO_TEST_CASE(without_anyone_to_ask_the_report_stays_on_this_machine) {
    Loopback_Server server({http_reply("HTTP/1.1 200 OK", "")});
    Folder folder;
    BOOST_TEST(run_crashing_child(folder, nullptr, server.url()) == 1);
    BOOST_TEST(server.requests().empty());
    const auto files = folder.files();
    BOOST_REQUIRE(files.size() == 1u);
    BOOST_TEST(files[0].extension() == ".error_log");
}

BOOST_AUTO_TEST_SUITE_END()
