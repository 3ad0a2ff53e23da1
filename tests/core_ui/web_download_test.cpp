/*
 * Checks the web download against a small HTTP server on the loopback address, including its
 * progress window, its stop button and the estimate of the time left. One_Answer_Server sends one
 * prepared response from its own thread, and Download_Folder supplies a temporary target that is
 * removed afterwards. DownloadFile() blocks the test until it is done, so the file, the request
 * and the window's labels are examined after it returns. The translation test also swaps the
 * shared text callback and puts the old one back.
 */
#include "core/ui/web_download.h"

#include "core/Kv_localization.h"

#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <ostream>
#include <random>
#include <thread>

namespace bdata = boost::unit_test::data;

namespace {

// A server on the loopback address that answers one request with a fixed
// response, on a thread of its own (the download blocks its caller).
class One_Answer_Server {
public:
    // Waits until the thread reports its port, so url() is usable as soon as the object exists.
    explicit One_Answer_Server(QByteArray response) : response_(std::move(response)) {
        std::promise<quint16> listening;
        auto port = listening.get_future();
        thread_ = std::thread([this, &listening] {
            // The server is created inside the thread because Qt sockets belong to the thread that
            // makes them. The waitFor calls do the work of an event loop, which this thread does
            // not have.
            QTcpServer server;
            // Port 0 lets the system pick a free one, so tests do not compete for a fixed number.
            // A failed listen reports 0 instead of leaving the constructor waiting.
            listening.set_value(server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0);
            // If no connection comes within ten seconds the thread ends, so the join in the
            // destructor cannot hang on it.
            if (!server.waitForNewConnection(10000)) return;
            QTcpSocket* client = server.nextPendingConnection();
            // A request can arrive in pieces, so reading goes on until the blank line that ends
            // the headers, or until nothing comes for five seconds.
            while (!request_.contains("\r\n\r\n") && client->waitForReadyRead(5000))
                request_ += client->readAll();
            client->write(response_);
            client->waitForBytesWritten(5000);
            client->disconnectFromHost();
            // The connection may already be closed here, and Qt does not allow waiting for a
            // disconnect in the unconnected state.
            if (client->state() != QAbstractSocket::UnconnectedState) client->waitForDisconnected(2000);
        });
        port_ = port.get();
    }
    // The thread uses the members, and destroying a std::thread that was not joined would end the
    // program.
    ~One_Answer_Server() { thread_.join(); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/plugin.zip"; }
    // Readable once the download returned.
    const QByteArray& request() const { return request_; }

private:
    QByteArray response_;
    QByteArray request_;
    quint16 port_ = 0;
    std::thread thread_;
};

struct Download_Folder {
    Download_Folder() {
        // Two random numbers in the folder name keep test runs at the same time apart.
        std::random_device rd;
        path = std::filesystem::temp_directory_path() /
               ("tessaline_dl_" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path);
        ::setenv("no_proxy", "127.0.0.1", 1); // the loopback server is never reached through a proxy
    }
    ~Download_Folder() {
        // With an error code remove_all() reports a failure through ec instead of throwing, which
        // a destructor must not do.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    UnicodeString file() const { return UnicodeString::from_utf8((path / "download.bin").string()); }
    // A missing file also reads as an empty string, so tests that need the difference ask exists()
    // as well.
    std::string content() const {
        std::ifstream in(path / "download.bin", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool exists() const { return std::filesystem::exists(path / "download.bin"); }
    std::filesystem::path path;
};

QByteArray http_response(const char* status, const QByteArray& body, bool with_length = true) {
    QByteArray r = QByteArray("HTTP/1.1 ") + status + "\r\nConnection: close\r\n";
    // Without this header only the closing of the connection marks the end of the body.
    if (with_length) r += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return r + "\r\n" + body;
}

// One server answer and what must come of it. A max_size of 0 means no limit. An empty
// file_content demands an empty file, while a null one leaves the text unchecked and has only the
// size compared.
struct Answer_Row {
    const char* what;
    QByteArray response;
    std::int64_t max_size;
    bool result;
    const char* file_content;
};
std::ostream& operator<<(std::ostream& out, const Answer_Row& row) {
    return out << row.what;
}
// The limit is inclusive: 1024 bytes pass a limit of 1024, while 2000 do not. The rows that fail
// expect an empty file, so neither an error page nor a partial body may stay on disk.
const Answer_Row answer_rows[] = {
    {"whole body", http_response("200 OK", "PK\x03\x04 plugin"), 0, true, "PK\x03\x04 plugin"},
    {"within the limit", http_response("200 OK", QByteArray(1024, 'x')), 1024, true, nullptr},
    {"not found", http_response("404 Not Found", "no such plug-in"), 0, false, ""},
    {"server error", http_response("500 Internal Server Error", "oops"), 0, false, ""},
    {"too large", http_response("200 OK", QByteArray(2000, 'x')), 1024, false, ""},
    {"no length", http_response("200 OK", "body without length", false), 0, false, ""},
    {"empty body", http_response("200 OK", ""), 0, false, ""},
};

// Input and result of the two time functions: left is the estimate in seconds, minutes and seconds
// are what the user sees.
struct Time_Row {
    std::int64_t received;
    std::int64_t total;
    int elapsed;
    int left;
    int minutes;
    int seconds;
};
std::ostream& operator<<(std::ostream& out, const Time_Row& row) {
    return out << row.received << " of " << row.total << " after " << row.elapsed << " s";
}
// The estimate is elapsed * (100 - percent) / percent: 10 * 60 / 40 = 15, and at the least
// percentage 3 * 99 / 1 = 297. The seconds shown go up to the next multiple of five, even from an
// exact one: 15 becomes 20, 57 becomes 60 and 0 becomes 5.
const Time_Row time_rows[] = {
    {40, 100, 10, 15, 0, 20},  // 40 % after 10 s
    {1, 1000, 3, 297, 4, 60},  // less than 1 % counts as 1 %
    {50, 100, 120, 120, 2, 5}, // a whole number of minutes still shows five seconds
    {100, 100, 7, 0, 0, 5},
};

// A language file's text for the downloaded bytes, whatever placeholders it holds.
const char* bytes_translation = nullptr;
// Replaces a single text and returns the key itself for the others. The callback is a plain
// function without state, so the text comes from the variable above, which has to be set before
// the callback is installed.
UnicodeString translated_bytes(const char* key) {
    return std::strcmp(key, "download.kbytes_downloaded") == 0 ? UnicodeString::from_utf8(bytes_translation)
                                                               : UnicodeString::from_utf8(key);
}

struct Translation_Row {
    const char* translation;
    // How the window's line begins and ends (the bytes received in between depend on when it
    // was last shown).
    const char* begins;
    const char* ends;
};
std::ostream& operator<<(std::ostream& out, const Translation_Row& row) {
    return out << row.translation;
}
// The total is fixed, as 300 * 1024 bytes show as 300 KB. A translation with two %d is used as it
// is, and its %% prints as one percent sign.
const Translation_Row translation_rows[] = {
    {"Got %d of %d KB", "Got ", " of 300 KB"},
    // Other placeholders than the built-in text's: the built-in text is shown instead.
    {"%s of %s KB%n", "Ściągnięto ", " z 300 KB"},
    {"Got %d KB", "Ściągnięto ", " z 300 KB"},
    {"100%% of %d, %d KB", "100% of ", ", 300 KB"},
};

} // namespace

BOOST_AUTO_TEST_SUITE(web_download)

BOOST_DATA_TEST_CASE(answers_of_the_server, bdata::make(answer_rows), row) {
    Download_Folder dir;
    One_Answer_Server server(row.response);
    KV_WebDownload download;
    BOOST_TEST(download.DownloadFile(server.url(), dir.file(), true, row.max_size) == row.result);
    // The target file is there in every row, failed ones included, so callers must go by the
    // result and not by the file's existence.
    BOOST_TEST(dir.exists());
    // The expected texts contain no zero byte, so strlen() covers them completely.
    if (row.file_content != nullptr)
        BOOST_TEST(dir.content() == std::string(row.file_content, std::strlen(row.file_content)));
    if (row.result && row.file_content == nullptr) BOOST_TEST(dir.content().size() == 1024u);
    // A silent download makes no window.
    BOOST_TEST(download.form() == nullptr);
}

BOOST_AUTO_TEST_CASE(the_request_carries_the_user_agent_and_the_extra_headers) {
    Download_Folder dir;
    One_Answer_Server server(http_response("200 OK", "ok"));
    KV_WebDownload download;
    // Extra headers are passed as complete lines, each with its own line end, and must turn up
    // unchanged in the request.
    download.set_headers("X-Plugin-Key: 42\r\nAccept-Language: pl\r\n");
    BOOST_TEST(download.DownloadFile(server.url(), dir.file(), true, 0));
    const std::string request = server.request().toStdString();
    BOOST_TEST(request.find("User-Agent: " + download.user_agent()) != std::string::npos);
    BOOST_TEST(request.find("X-Plugin-Key: 42\r\n") != std::string::npos);
    BOOST_TEST(request.find("Accept-Language: pl\r\n") != std::string::npos);
}

BOOST_AUTO_TEST_CASE(only_web_addresses_are_fetched) {
    Download_Folder dir;
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the download is tried.
    std::ofstream(dir.path / "secret.txt") << "secret";
    KV_WebDownload download;
    BOOST_TEST(!download.DownloadFile("file://" + (dir.path / "secret.txt").string(), dir.file(), true, 0));
    // The source file exists and is readable, so empty content shows that the scheme was refused
    // and nothing was copied.
    BOOST_TEST(dir.content().empty());
    BOOST_TEST(!download.DownloadFile("ftp://127.0.0.1/x", dir.file(), true, 0));
}

BOOST_AUTO_TEST_CASE(a_file_that_cannot_be_written_fails_before_any_request) {
    KV_WebDownload download;
    BOOST_TEST(
        !download.DownloadFile("http://127.0.0.1:1/x", UnicodeString(u"/nonexistent folder/x.bin"), true, 0));
}

BOOST_AUTO_TEST_CASE(a_stop_pressed_in_the_window_ends_the_download_and_stays_pressed) {
    Download_Folder dir;
    KV_WebDownload download;
    download.get_picture() = QPixmap(32, 32); // reading the logo makes the window
    QWidget* window = download.progress_window();
    BOOST_TEST_REQUIRE(window != nullptr);
    BOOST_TEST(!download.get_break());
    auto* stop = window->findChild<QPushButton*>();
    BOOST_TEST_REQUIRE(stop != nullptr);
    // Pressed before the download begins: DownloadFile() must not clear the stop when it starts.
    stop->click();
    BOOST_TEST(download.get_break());
    One_Answer_Server server(http_response("200 OK", QByteArray(200000, 'x')));
    download.set_caption(UnicodeString(u"Plug-in"));
    BOOST_TEST(!download.DownloadFile(server.url(), dir.file(), false, 0));
    // The body is large so that a download which ignored the stop would show in the file size.
    BOOST_TEST(dir.content().size() < 200000u);
    BOOST_TEST(window->windowTitle().toStdString() == "Plug-in");
    // The window is hidden after the download but not destroyed, so the pointer fetched earlier
    // can still be used.
    BOOST_TEST(!window->isVisible());
}

BOOST_AUTO_TEST_CASE(the_window_shows_the_bytes_received) {
    Download_Folder dir;
    KV_WebDownload download;
    One_Answer_Server server(http_response("200 OK", QByteArray(300 * 1024, 'x')));
    BOOST_TEST(download.DownloadFile(server.url(), dir.file(), false, 0));
    QWidget* window = download.progress_window();
    BOOST_TEST_REQUIRE(window != nullptr);
    bool shown = false;
    // Only the end of the line is compared, because the count of received bytes depends on the
    // last update.
    for (const QLabel* label : window->findChildren<QLabel*>())
        shown = shown || label->text().endsWith(QStringLiteral(" 300 KB"));
    BOOST_TEST(shown);
    BOOST_TEST(dir.content().size() == 300u * 1024u);
}

// A translation is never handed to printf as its format: placeholders it has that the built-in
// text lacks read no arguments that were never passed.
BOOST_DATA_TEST_CASE(the_window_fills_a_translated_line_as_the_message_boxes_do,
                     bdata::make(translation_rows), row) {
    bytes_translation = row.translation;
    const Kv_Text_Callback previous = kv_text_callback();
    set_kv_text_callback(translated_bytes);
    Download_Folder dir;
    KV_WebDownload download;
    One_Answer_Server server(http_response("200 OK", QByteArray(300 * 1024, 'x')));
    // The result is kept and checked later, so that the previous callback is back in place before
    // the checks run.
    const bool done = download.DownloadFile(server.url(), dir.file(), false, 0);
    set_kv_text_callback(previous);
    BOOST_TEST(done);
    QWidget* window = download.progress_window();
    BOOST_TEST_REQUIRE(window != nullptr);
    QStringList lines;
    bool shown = false;
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        // The label texts are collected for the failure message, which then shows what the window
        // really said.
        lines << label->text();
        shown = shown || (label->text().startsWith(QString::fromUtf8(row.begins)) &&
                          label->text().endsWith(QString::fromUtf8(row.ends)));
    }
    BOOST_TEST(shown, lines.join(QStringLiteral(" | ")).toStdString());
}

BOOST_DATA_TEST_CASE(time_left_of_a_download, bdata::make(time_rows), row) {
    const int left = download_seconds_left(row.received, row.total, row.elapsed);
    BOOST_TEST(left == row.left);
    // Both start at -1, a value no row expects, so an output that is not written is noticed.
    int minutes = -1;
    int seconds = -1;
    download_time_shown(left, minutes, seconds);
    BOOST_TEST(minutes == row.minutes);
    BOOST_TEST(seconds == row.seconds);
}

BOOST_AUTO_TEST_SUITE_END()
