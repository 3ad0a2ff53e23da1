// The download of a newer program version from a web server on the loopback
// interface: a check finds the version, the installer and its signature are
// downloaded with the window shown, and whatever happens the program is ended with
// the update's exit code. Only an installer signed with the key in force runs (by
// the descriptor it was checked through); a signed package is kept for the user.
#include "../loopback_http_server.h"
#include "../minisign_test_key.h"

#include "controls/kv_ui_services.h"
#include "core/Localization.h"
#include "core/ifc_config.h"
#include "core/ui/web_download.h"
#include "core/ui_services.h"
#include "services/ifc_update.h"

#include <boost/test/unit_test.hpp>

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <boost/test/data/test_case.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string version_answer(const std::string& link) {
    const auto version = [&](const char* name, int minor) {
        return std::string("<a:") + name + "><a:DownloadLink>" + link +
               "</a:DownloadLink><a:Major>2</a:Major><a:Minor>" + std::to_string(minor) +
               "</a:Minor><a:Release>0</a:Release></a:" + name + ">";
    };
    return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
           "<GetVersionInfoResponse xmlns=\"http://tessaline.korvanet.example.org\">"
           "<GetVersionInfoResult "
           "xmlns:a=\"http://schemas.datacontract.org/2004/07/TessalinePluginStore.Web.WebService\" "
           "xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\"><a:Notifications/>" +
           version("latest", 29) + version("main", 28) +
           "</GetVersionInfoResult></GetVersionInfoResponse></s:Body></s:Envelope>";
}

// A check against the server that finds version 2.29.0 at "/setup" of the same
// server, then the download, with the English texts and a recording message handler.
struct Update_Run {
    // wait: for the check to end; delay_ms: the pause before its call.
    explicit Update_Run(bool wait = true, int delay_ms = 0) {
        BOOST_TEST_REQUIRE(
            program_texts.load_file(UnicodeString::from_utf8(TESSALINE_LANG_DIR "/English.lang")));
        server.add("/WebService/Tessaline.svc", {version_answer(server.url("/setup"))});
        Update_Check_Options o;
        o.endpoint = server.url("/WebService/Tessaline.svc");
        o.major = 2;
        o.minor = 27;
        o.release = 1;
        o.delay_ms = delay_ms;
        settings.update_public_key = UnicodeString::from_utf8(key.public_text());
        main_config = &settings;
        update = std::make_unique<Ifc_Update>(o, nullptr);
        update->start_check("");
        if (wait) {
            BOOST_TEST_REQUIRE(QTest::qWaitFor([this] { return update->done(); }, 20000));
            BOOST_TEST_REQUIRE(update->download_link() == server.url("/setup"));
        }
        fs::remove(mark);
    }
    ~Update_Run() {
        main_config = nullptr;
        if (!opened.empty()) fs::remove_all(opened);
        fs::remove(mark);
        program_texts.clear();
    }
    void install() {
        update->download_and_install([this](int code) { exit_codes.push_back(code); },
                                     [this](const UnicodeString& folder) {
                                         opened = folder.to_utf8();
                                         return true;
                                     });
    }
    std::vector<Ui_Call> calls(const std::string& kind) const {
        std::vector<Ui_Call> found;
        for (const Ui_Call& c : messages.calls())
            if (c.kind == kind) found.push_back(c);
        return found;
    }

    // The installer at "/setup" with its signature beside it, signed as claim says.
    void serve_signed(const std::string& body, const std::string& claim = good_claim) {
        server.add("/setup", {body});
        server.add("/setup.minisig", {key.signature_of(body, claim)});
    }
    // What the signature of the version found says: the file asked for, the program, 2.29.0.
    static constexpr const char* good_claim =
        "timestamp:1700000000\tfile:setup version:2.29.0 product:tessaline";

    const Test_Key key{3};
    Ifc_Config settings{UnicodeString()};
    Threaded_Server server;
    Recording_Ui_Services messages;
    Scoped_Ui_Services installed{messages};
    std::unique_ptr<Ifc_Update> update;
    std::vector<int> exit_codes;
    std::string opened;
    // An "installer" that leaves this mark, with its arguments, when anything runs it.
    const fs::path mark = fs::temp_directory_path() / ("tessaline-update-ran-" + std::to_string(::getpid()));
    const std::string installer = "#!/bin/sh\necho \"$@\" > '" + mark.string() + "'\n";
    // A package this system does not run as it is.
    const std::string package = std::string("PK\x03\x04") + " an archive of the new version";
};

// Presses the stop button of the download window once it shows progress, after
// taking its picture.
void press_stop_when_shown() {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // Once some bytes are in, so that the picture shows the window at work.
            const QProgressBar* bar = w->findChild<QProgressBar*>();
            if (!w->isVisible() || bar == nullptr || bar->value() <= 0) continue;
            for (QPushButton* b : w->findChildren<QPushButton*>()) {
                std::filesystem::create_directories(TESSALINE_SCREENSHOT_DIR);
                w->grab().save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/update_download.png"));
                QTest::mouseClick(b, Qt::LeftButton);
                timer->stop();
                timer->deleteLater();
                return;
            }
        }
    });
    timer->start(20);
}

} // namespace

BOOST_AUTO_TEST_SUITE(update_install)

BOOST_AUTO_TEST_CASE(a_signed_installer_runs_with_its_switches_and_its_folder_goes) {
    Update_Run run;
    run.serve_signed(run.installer);
    run.install();
    BOOST_TEST(run.exit_codes == std::vector<int>{exit_code_update}, boost::test_tools::per_element());
    BOOST_TEST_REQUIRE(
        QTest::qWaitFor([&] { return fs::exists(run.mark) && fs::file_size(run.mark) > 0; }, 5000));
    std::ifstream in(run.mark);
    std::string line;
    std::getline(in, line);
    BOOST_TEST(line == "/SILENT /AUTOUPDATE");
    BOOST_TEST(run.calls("show_warning").empty());
    BOOST_TEST(run.calls("error_box").empty());
    BOOST_TEST(run.opened.empty());
}

BOOST_AUTO_TEST_CASE(a_signed_package_is_kept_unexecutable_in_its_private_folder_which_is_opened) {
    Update_Run run;
    run.serve_signed(run.package);
    run.install();
    BOOST_TEST(run.exit_codes == std::vector<int>{exit_code_update}, boost::test_tools::per_element());
    BOOST_TEST_REQUIRE(!run.opened.empty());
    const fs::path folder(run.opened);
    const fs::path file = folder / "Tessaline Setup.exe";
    std::ifstream in(file, std::ios::binary);
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    BOOST_TEST(kept == run.package);
    // The folder is the user's alone and the file cannot be run as it lies.
    const auto none_of = [](const fs::path& p, fs::perms bits) {
        return (fs::status(p).permissions() & bits) == fs::perms::none;
    };
    BOOST_TEST(none_of(folder, fs::perms::group_all | fs::perms::others_all));
    BOOST_TEST(none_of(file, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
    // The user is told where the file lies; no failure message.
    const std::vector<Ui_Call> boxes = run.calls("error_box");
    BOOST_TEST_REQUIRE(boxes.size() == 1u);
    BOOST_TEST(boxes[0].text.to_utf8().find(file.string()) != std::string::npos);
    BOOST_TEST(boxes[0].text.to_utf8().find("was not started") != std::string::npos);
    BOOST_TEST(run.calls("show_warning").empty());
}

// Each way the installer or its signature can be wrong: nothing runs, the file and its
// folder are deleted, and the user sees message 16.
const char* const refused_cases[] = {
    "no signature", "flipped byte in the file", "flipped byte in the signature",
    "wrong key",    "altered trusted comment",  "truncated signature file"};

BOOST_DATA_TEST_CASE(an_installer_whose_signature_does_not_hold_is_deleted_and_never_run,
                     boost::unit_test::data::make(refused_cases), name_text) {
    const std::string name = name_text;
    Update_Run run;
    std::string body = run.installer;
    std::string sig = run.key.signature_of(body, Update_Run::good_claim);
    if (name == "flipped byte in the file") body[12] ^= 1;
    if (name == "flipped byte in the signature") {
        const auto second_line = sig.find('\n') + 1;
        sig[second_line + 20] = sig[second_line + 20] == 'A' ? 'B' : 'A';
    }
    if (name == "wrong key") sig = Test_Key(4).signature_of(body, Update_Run::good_claim);
    if (name == "altered trusted comment") sig.replace(sig.find("timestamp:1"), 11, "timestamp:2");
    if (name == "truncated signature file") sig.resize(sig.size() / 2);
    run.server.add("/setup", {body});
    if (name != "no signature") run.server.add("/setup.minisig", {sig});
    // A temporary folder of this case's own, to see that nothing is left in it.
    const fs::path temp = fs::temp_directory_path() / ("tessaline-refused-" + std::to_string(::getpid()));
    fs::create_directories(temp);
    const std::string old_temp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    ::setenv("TMPDIR", temp.c_str(), 1);
    run.install();
    old_temp.empty() ? ::unsetenv("TMPDIR") : ::setenv("TMPDIR", old_temp.c_str(), 1);
    const bool left_empty = fs::is_empty(temp);
    fs::remove_all(temp);
    BOOST_TEST(run.exit_codes == std::vector<int>{exit_code_update}, boost::test_tools::per_element());
    const std::vector<Ui_Call> warnings = run.calls("show_warning");
    BOOST_TEST_REQUIRE(warnings.size() == 1u);
    BOOST_TEST(warnings[0].number == 16);
    BOOST_TEST(run.opened.empty());
    QTest::qWait(100);
    BOOST_TEST(!fs::exists(run.mark));
    BOOST_TEST(left_empty);
}

BOOST_AUTO_TEST_CASE(the_signature_of_an_address_with_a_query_is_looked_for_before_the_query) {
    Update_Run run;
    run.server.add("/WebService/Tessaline.svc", {version_answer(run.server.url("/setup?v=2.29"))});
    run.update->start_check("");
    BOOST_TEST_REQUIRE(QTest::qWaitFor([&] { return run.update->done(); }, 20000));
    run.server.add("/setup?v=2.29", {run.package});
    run.server.add("/setup.minisig?v=2.29", {run.key.signature_of(run.package, Update_Run::good_claim)});
    run.install();
    BOOST_TEST(run.calls("show_warning").empty());
    BOOST_TEST(!run.opened.empty());
}

BOOST_AUTO_TEST_CASE(an_update_asked_for_while_a_check_runs_waits_for_its_address) {
    Update_Run run(false, 300);
    run.serve_signed(run.package);
    run.install();
    BOOST_TEST(run.calls("show_warning").empty());
    BOOST_TEST(run.calls("error_box").size() == 1u);
    BOOST_TEST(!run.opened.empty());
}

BOOST_AUTO_TEST_CASE(a_failed_download_shows_message_15_leaves_nothing_and_still_ends_the_program) {
    Update_Run run; // "/setup" is not there (404), its signature is
    run.server.add("/setup.minisig", {run.key.signature_of(run.installer, Update_Run::good_claim)});
    run.install();
    BOOST_TEST(run.exit_codes == std::vector<int>{exit_code_update}, boost::test_tools::per_element());
    const std::vector<Ui_Call> warnings = run.calls("show_warning");
    BOOST_TEST_REQUIRE(warnings.size() == 1u);
    BOOST_TEST(warnings[0].number == 15);
    BOOST_TEST(run.calls("error_box").empty());
    BOOST_TEST(run.opened.empty());
}

BOOST_AUTO_TEST_CASE(a_download_the_user_stops_ends_the_program_without_a_message) {
    Update_Run run;
    const std::string body(4 << 20, 'x');
    run.server.add("/setup", {body, 64, std::chrono::milliseconds(30)});
    run.server.add("/setup.minisig", {run.key.signature_of(body, Update_Run::good_claim)});
    press_stop_when_shown();
    run.install();
    BOOST_TEST(run.exit_codes == std::vector<int>{exit_code_update}, boost::test_tools::per_element());
    BOOST_TEST(run.calls("show_warning").empty());
    BOOST_TEST(run.calls("error_box").empty());
    BOOST_TEST(run.opened.empty());
}

BOOST_AUTO_TEST_CASE(the_user_sees_a_box_that_names_the_kept_file_and_closes_it_with_enter) {
    Update_Run run;
    run.serve_signed(run.package);
    // The program's real boxes in place of the recording ones.
    Scoped_Ui_Services boxes(kv_ui_services());
    QString shown;
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [&shown, timer] {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr) return;
        for (const QLabel* label : box->findChildren<QLabel*>())
            shown += label->text();
        std::filesystem::create_directories(TESSALINE_SCREENSHOT_DIR);
        box->grab().save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/update_not_started.png"));
        QTest::keyClick(box, Qt::Key_Return);
        timer->stop();
        timer->deleteLater();
    });
    timer->start(50);
    run.install();
    BOOST_TEST(run.exit_codes == std::vector<int>{exit_code_update}, boost::test_tools::per_element());
    BOOST_TEST_REQUIRE(!run.opened.empty());
    BOOST_TEST(shown.contains(QString::fromStdString(run.opened + "Tessaline Setup.exe")));
    BOOST_TEST(shown.contains(QStringLiteral("install it from there")));
}

// A signature that holds but names something else than the update asked for: a
// replayed older release, the running one, another product's program, another
// file, or no claim at all. The file is never fetched, nothing runs, message 16.
struct Claim_Row {
    const char* name;
    const char* claim;
    const char* seen_before; // the setting update_seen_versions
};
std::ostream& operator<<(std::ostream& os, const Claim_Row& r) {
    return os << r.name;
}
const Claim_Row claim_rows[] = {
    {"an older release replayed", "file:setup version:2.20.0 product:tessaline", ""},
    {"the running version", "file:setup version:2.27.1 product:tessaline", ""},
    {"a plug-in's program", "file:setup version:2.29.0 product:ts_issues.so", ""},
    {"another file", "file:setup-2.29 version:2.29.0 product:tessaline", ""},
    {"minisign's default comment", "timestamp:1700000000\tfile:setup", ""},
    {"older than one accepted before", "file:setup version:2.28.0 product:tessaline", "tessaline=2.29.0"},
};

BOOST_DATA_TEST_CASE(a_signed_file_of_another_release_or_product_is_refused_unfetched,
                     boost::unit_test::data::make(claim_rows), row) {
    Update_Run run;
    run.settings.update_seen_versions = UnicodeString::from_utf8(row.seen_before);
    run.serve_signed(run.installer, row.claim);
    run.install();
    BOOST_TEST(run.exit_codes == std::vector<int>{exit_code_update}, boost::test_tools::per_element());
    const std::vector<Ui_Call> warnings = run.calls("show_warning");
    BOOST_TEST_REQUIRE(warnings.size() == 1u);
    BOOST_TEST(warnings[0].number == 16);
    BOOST_TEST(run.server.hits("/setup.minisig") == 1);
    BOOST_TEST(run.server.hits("/setup") == 0);
    QTest::qWait(100);
    BOOST_TEST(!fs::exists(run.mark));
    BOOST_TEST(run.settings.update_seen_versions.to_utf8() == row.seen_before);
}

// The newest version accepted is kept in the settings at once; a later answer that
// offers an older release signed before (still newer than the running program) is
// refused.
BOOST_AUTO_TEST_CASE(an_accepted_version_is_kept_and_an_older_one_is_refused_afterwards) {
    Update_Run run;
    run.serve_signed(run.package);
    run.install();
    BOOST_TEST(run.calls("show_warning").empty());
    BOOST_TEST(run.settings.update_seen_versions.to_utf8() == "tessaline=2.29.0");
    fs::remove_all(run.opened);
    run.opened.clear();
    run.serve_signed(run.package, "file:setup version:2.28.0 product:tessaline");
    run.install();
    const std::vector<Ui_Call> warnings = run.calls("show_warning");
    BOOST_TEST_REQUIRE(warnings.size() == 1u);
    BOOST_TEST(warnings[0].number == 16);
    BOOST_TEST(run.opened.empty());
    BOOST_TEST(run.settings.update_seen_versions.to_utf8() == "tessaline=2.29.0");
}

// An answer of 3 GiB against a limit of 1 MiB: broken off before the body is
// taken, so that the server gets rid of no more than the connection's buffers.
BOOST_AUTO_TEST_CASE(an_answer_past_the_download_limit_is_broken_off_at_once) {
    Update_Run run;
    run.settings.update_max_download_mb = 1;
    Threaded_Server::Answer huge;
    huge.made_size = std::int64_t(3) << 30;
    // Without a limit the test would take every byte; it stops at 256 MiB instead.
    huge.sent_at_most = std::int64_t(256) << 20;
    run.server.add("/setup", huge);
    run.server.add("/setup.minisig", {run.key.signature_of("not this", Update_Run::good_claim)});
    run.install();
    const std::vector<Ui_Call> warnings = run.calls("show_warning");
    BOOST_TEST_REQUIRE(warnings.size() == 1u);
    BOOST_TEST(warnings[0].number == 15);
    BOOST_TEST(run.server.made_bytes_sent() < (std::int64_t(16) << 20));
    BOOST_TEST(run.opened.empty());
}

// A download address that is not https (here the loopback server by a name that is
// not the loopback's, and one with the loopback name as a user name) is refused
// before any connection: the server sees no request, and the user a box naming it.
namespace {
void check_refused_before_any_connection(const std::string& kind) {
    Update_Run run;
    const std::string unnamed = run.server.unnamed_url("/setup");
    const std::string link = kind == "unnamed" ? unnamed : "http://127.0.0.1@" + unnamed.substr(7);
    run.server.add("/WebService/Tessaline.svc", {version_answer(link)});
    run.update->start_check("");
    BOOST_TEST_REQUIRE(QTest::qWaitFor([&] { return run.update->done(); }, 20000));
    BOOST_TEST_REQUIRE(run.update->download_link() == link);
    run.serve_signed(run.installer);
    const int before = run.server.requests();
    run.install();
    BOOST_TEST(run.server.requests() == before);
    BOOST_TEST(run.exit_codes == std::vector<int>{exit_code_update}, boost::test_tools::per_element());
    const std::vector<Ui_Call> boxes = run.calls("error_box");
    BOOST_TEST_REQUIRE(boxes.size() == 1u);
    BOOST_TEST(boxes[0].text.to_utf8().find(link) != std::string::npos);
    BOOST_TEST(boxes[0].text.to_utf8().find("not an https address") != std::string::npos);
    BOOST_TEST(run.calls("show_warning").empty());
}
} // namespace

BOOST_AUTO_TEST_CASE(an_address_that_is_not_https_is_refused_before_any_connection) {
    check_refused_before_any_connection("unnamed");
    check_refused_before_any_connection("user info");
}

// The version and notification service at an address that is not https is never asked.
BOOST_AUTO_TEST_CASE(a_version_service_that_is_not_https_is_never_asked) {
    Threaded_Server server;
    server.add("/WebService/Tessaline.svc", {version_answer(server.url("/setup"))});
    Update_Check_Options o;
    o.endpoint = server.unnamed_url("/WebService/Tessaline.svc");
    o.major = 2;
    o.delay_ms = 0;
    std::atomic<int> ended{0};
    Ifc_Update update(o, [&ended](Update_Check_Result) { ++ended; });
    update.start_check("");
    BOOST_TEST_REQUIRE(QTest::qWaitFor([&] { return update.done(); }, 20000));
    BOOST_TEST(server.requests() == 0);
    BOOST_TEST(update.download_link().empty());
}

BOOST_AUTO_TEST_SUITE_END()
