// The error report as it leaves the program: the document, its address, the kept
// file, and the whole road from a fault through the reporter to a server.
#include "crash64/json.h"
#include "crash64/kv_crash_reporter.h"
#include "crash64/kv_error_report.h"
#include "crash64/kv_system_info.h"
#include "platform/processes.h"

#include "loopback_server.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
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

// Sets environment variables while it lives.
struct Scoped_Environment {
    explicit Scoped_Environment(std::vector<std::pair<std::string, std::string>> values) {
        for (auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            old_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            ::setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~Scoped_Environment() {
        for (const auto& [name, value] : old_)
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> old_;
};

std::string text_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines_of(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A stand-in for the desktop's mail program: it writes each argument on a line of
// "argv" and copies every file it was given into the record folder, as
// "attached-1", "attached-2".
void write_fake_xdg_email(const fs::path& bin, const fs::path& record) {
    fs::create_directories(bin);
    const fs::path script = bin / "xdg-email";
    std::ofstream(script) << "#!/bin/sh\n"
                             "n=0\n"
                             "for a in \"$@\"; do\n"
                             "  printf '%s\\n' \"$a\" >> '"
                          << (record / "argv").string()
                          << "'\n"
                             "  if [ -f \"$a\" ]; then n=$((n+1)); /bin/cp \"$a\" '"
                          << (record / "attached-").string()
                          << "'$n; fi\n"
                             "done\n"
                             "exit 0\n";
    fs::permissions(script, fs::perms::owner_all);
}

} // namespace

BOOST_AUTO_TEST_SUITE(error_report)

struct Contact_Row {
    const char16_t* name;
    const char16_t* mail;
    const char16_t* phone;
    const char* line;
};
std::ostream& operator<<(std::ostream& os, const Contact_Row& r) {
    return os << "'" << r.line << "'";
}

const Contact_Row contact_rows[] = {
    {u"Anna Nowak", u"anna@example.org", u"+48 600", "Anna Nowak anna@example.org, +48 600"},
    {u"", u"anna@example.org", u"", "anna@example.org"},
    {u"Anna Nowak", u"", u"+48 600", "Anna Nowak, +48 600"},
    {u"", u"", u"+48 600", "+48 600"},
    // Nothing filled in: nothing sent, not the login and computer names either.
    {u"", u"", u"", ""},
};

BOOST_DATA_TEST_CASE(the_contact_line, bdata::make(contact_rows), row) {
    BOOST_TEST(contact_line({row.name, row.mail, row.phone}).to_utf8() == row.line);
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

BOOST_AUTO_TEST_CASE(the_screenshot_is_of_the_window_the_report_names) {
    BOOST_TEST(report_window("Application          : Tessaline\nmain window          : 0x1a00007\nlanguage"
                             "             : en\n") == 0x1a00007u);
    // No window named: no screenshot of anything else.
    BOOST_TEST(report_window("Application          : Tessaline\nlanguage             : en\n") == 0u);
    BOOST_TEST(report_window("x\nmain window          : 0x1a0zz\n") == 0u);
    BOOST_TEST(report_window("x\nmain window          : \n") == 0u);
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
    // A file mapped as data (as a font or a model is) is the user's business, not code.
    Folder folder;
    const fs::path data = folder.path / "mapped_model.ifc";
    std::ofstream(data) << std::string(4096, 'x');
    const int fd = ::open(data.c_str(), O_RDONLY | O_CLOEXEC);
    BOOST_REQUIRE(fd >= 0);
    void* mapped = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    BOOST_REQUIRE(mapped != MAP_FAILED);
    UnicodeString modules;
    add_modules_info(modules);
    ::munmap(mapped, 4096);
    const std::string listed = modules.to_utf8();
    BOOST_TEST(listed.find("\nmodules:\n") != std::string::npos);
    BOOST_TEST(listed.find("\nprocess list:\n") != std::string::npos);
    const std::string list = listed.substr(0, listed.find("\nprocess list:\n"));
    BOOST_TEST(list.find("mapped_model.ifc") == std::string::npos);
    BOOST_TEST(list.find(fs::read_symlink("/proc/self/exe").string()) != std::string::npos);
    BOOST_TEST(list.find("libc.so") != std::string::npos);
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

BOOST_AUTO_TEST_CASE(a_report_that_cannot_be_sent_goes_to_the_mail_program_with_its_attachments) {
    std::string closed;
    {
        Loopback_Server gone({});
        closed = gone.url("/api/errorreport");
    }
    Folder folder;
    Folder work;
    const fs::path record = work.path / "record";
    fs::create_directories(record);
    write_fake_xdg_email(work.path / "bin", record);
    fs::create_directories(work.path / "tmp");
    const char* path = std::getenv("PATH");
    Scoped_Environment environment(
        {{"PATH", (work.path / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")},
         {"TMPDIR", (work.path / "tmp").string()},
         {"CRASH64_REPORT_MAIL", "reports@example.org"},
         {"CRASH64_TELL_FILE", (work.path / "told").string()}});
    BOOST_TEST(run_crashing_child(folder, "send", closed) == 1);
    const std::vector<std::string> argv = lines_of(record / "argv");
    BOOST_REQUIRE(argv.size() == 10u);
    BOOST_TEST(argv[0] == "--utf8");
    BOOST_TEST(argv[1] == "--subject");
    BOOST_TEST(argv[2] == "Raport błędów z crash64_child");
    BOOST_TEST(argv[3] == "--body");
    BOOST_TEST(argv[4] == "Raport błędów w załączniku");
    BOOST_TEST(argv[5] == "--attach");
    BOOST_TEST(fs::path(argv[6]).filename() == "raport błędów.txt");
    BOOST_TEST(argv[7] == "--attach");
    BOOST_TEST(fs::path(argv[8]).filename() == "zrzut ekranu.png");
    BOOST_TEST(argv[9] == "reports@example.org");
    // The attachments were there while the mail program ran, and are gone after it.
    const std::string text = text_of(record / "attached-1");
    BOOST_TEST(text.find("Anna Nowak anna@example.org") == 0u);
    BOOST_TEST(text.find("it fell over") != std::string::npos);
    BOOST_TEST(text.find("SIGSEGV") != std::string::npos);
    BOOST_TEST(text_of(record / "attached-2").rfind("\x89PNG", 0) == 0u);
    BOOST_TEST(!fs::exists(argv[6]));
    BOOST_TEST(!fs::exists(fs::path(argv[6]).parent_path()));
    BOOST_TEST(fs::is_empty(work.path / "tmp"));
    // The report is kept as well, and the user told so.
    const auto files = folder.files();
    BOOST_REQUIRE(files.size() == 1u);
    BOOST_TEST(text_of(work.path / "told") == "kept_and_mailed " + files[0].string());
}

struct Fate_Row {
    bool with_address;
    bool with_mail_program;
    const char* told;
};
std::ostream& operator<<(std::ostream& os, const Fate_Row& r) {
    return os << r.told;
}
const Fate_Row fate_rows[] = {
    {false, true, "kept_without_address"},
    {true, false, "kept_not_sent"},
};

BOOST_DATA_TEST_CASE(the_user_is_told_where_a_report_that_was_not_sent_was_kept, bdata::make(fate_rows),
                     row) {
    std::string closed;
    {
        Loopback_Server gone({});
        closed = gone.url("/api/errorreport");
    }
    Folder folder;
    Folder work;
    const fs::path record = work.path / "record";
    fs::create_directories(record);
    if (row.with_mail_program) write_fake_xdg_email(work.path / "bin", record);
    fs::create_directories(work.path / "bin");
    // Without a mail program on the path (and without a report address, none is asked).
    Scoped_Environment environment(
        {{"PATH", (work.path / "bin").string()},
         {"CRASH64_TELL_FILE", (work.path / "told").string()},
         {"CRASH64_REPORT_MAIL", row.with_mail_program ? "" : "reports@example.org"}});
    BOOST_TEST(run_crashing_child(folder, "send", row.with_address ? closed : std::string()) == 1);
    const auto files = folder.files();
    BOOST_REQUIRE(files.size() == 1u);
    BOOST_TEST(files[0].extension() == ".error_log");
    BOOST_TEST(text_of(work.path / "told") == std::string(row.told) + " " + files[0].string());
    BOOST_TEST(!fs::exists(record / "argv"));
}

BOOST_AUTO_TEST_SUITE_END()
