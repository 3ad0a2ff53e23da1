// The version and notification check against a web service on the loopback
// interface: what the request carries, how the answer becomes notifications and
// which of the three ends a check reports.
#include "../loopback_http_server.h"

#include "services/ifc_update.h"
#include "services/main_soap.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <QtCore/QElapsedTimer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <ostream>
#include <random>

namespace bdata = boost::unit_test::data;

namespace {

// A one-answer-per-request HTTP server on 127.0.0.1 that keeps what it was sent.
class Loopback_Service {
public:
    // Runs Ifc_Update against a small server in the test's own process, with SOAP answers put
    // together by answer, version and notification. Check sets the options, starts the check and
    // waits by running the Qt event loop; the server's sockets are served by that same loop, so a
    // plain blocking wait would leave the request unanswered. The check works on a thread of its
    // own, which is why its end is recorded in atomics. The cases on the installation id need no
    // server and call GetInstalationID on temporary folders.
    explicit Loopback_Service(std::string answer, int status = 200)
        : answer_(std::move(answer)), status_(status) {
        BOOST_TEST_REQUIRE(server_.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = server_.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] { read(*socket); });
        });
    }
    std::string address() const {
        return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "/WebService/Tessaline.svc";
    }
    // Grows with whatever arrives and is not cleared, and the header search starts at its front,
    // so one instance serves one check.
    std::string request;

private:
    void read(QTcpSocket& socket) {
        request += socket.readAll().toStdString();
        // A request may arrive in several parts. Until the blank line that ends the headers is in,
        // there is nothing to answer, and the next readyRead tries again.
        const std::size_t end = request.find("\r\n\r\n");
        if (end == std::string::npos) return;
        const std::size_t length_at = request.find("Content-Length: ");
        const std::size_t length =
            length_at == std::string::npos ? 0 : std::stoul(request.substr(length_at + 16));
        // 4 is the length of the blank line's "\r\n\r\n". With headers ending at 200 and a
        // Content-Length of 500, the reply waits for 704 bytes. Without that header the length
        // counts as 0.
        if (request.size() < end + 4 + length) return;
        const std::string reply =
            "HTTP/1.1 " + std::to_string(status_) +
            " X\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(answer_.size()) +
            "\r\nConnection: close\r\n\r\n" + answer_;
        socket.write(reply.data(), static_cast<qint64>(reply.size()));
        // Qt sends what is still waiting to be written before it closes the connection, so the
        // reply is not cut off.
        socket.disconnectFromHost();
    }
    QTcpServer server_;
    std::string answer_;
    int status_;
};

std::string version(const char* name, int major, int minor, int release, const char* link = "") {
    return std::string("<a:") + name + "><a:DownloadLink>" + link + "</a:DownloadLink><a:Major>" +
           std::to_string(major) + "</a:Major><a:Minor>" + std::to_string(minor) + "</a:Minor><a:Release>" +
           std::to_string(release) + "</a:Release></a:" + name + ">";
}

std::string answer(const std::string& result_body) {
    // The prefixes "a:" and "i:" used by version and notification are declared here, so their
    // fragments are valid XML only inside this frame.
    return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
           "<GetVersionInfoResponse xmlns=\"http://tessaline.korvanet.example.org\">"
           "<GetVersionInfoResult "
           "xmlns:a=\"http://schemas.datacontract.org/2004/07/TessalinePluginStore.Web.WebService\" "
           "xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\">" +
           result_body + "</GetVersionInfoResult></GetVersionInfoResponse></s:Body></s:Envelope>";
}

// "iVBORw0KGgo=" is the eight-byte PNG signature and nothing more.
std::string notification(int id, const char* title, const char* image = "iVBORw0KGgoAAAANSUhEUg==") {
    return "<a:NotificationData><a:Description>d</a:Description><a:Icon i:nil=\"true\"/><a:Id>" +
           std::to_string(id) + "</a:Id><a:Image>" + image +
           "</a:Image><a:Link>https://example.org/n</a:Link><a:Popup>2</a:Popup><a:Title>" + title +
           "</a:Title></a:NotificationData>";
}

struct Check {
    explicit Check(const Loopback_Service& service, int major = 2, int minor = 27, int release = 1,
                   bool pre = false) {
        Update_Check_Options o;
        o.endpoint = service.address();
        o.major = major;
        o.minor = minor;
        o.release = release;
        o.prerelease = pre;
        o.language_id = u"pl";
        o.delay_ms = 0;
        update = std::make_unique<Ifc_Update>(o, [this](Update_Check_Result r) {
            // Stored before the count goes up, so whoever sees ends at 1 also sees the result that
            // belongs to it.
            result = r;
            ends.fetch_add(1);
        });
    }
    void run(const std::string& viewed = "") {
        update->start_check(viewed);
        // Longer than the 15 s timeout of the call, so even a check that runs into it ends within
        // the wait.
        BOOST_TEST_REQUIRE(QTest::qWaitFor([this] { return update->done(); }, 20000));
    }
    std::unique_ptr<Ifc_Update> update;
    // The starting value is also the result of a quiet or failed check. Only ends shows that the
    // callback really ran.
    std::atomic<Update_Check_Result> result{Update_Check_Result::notifications_changed};
    std::atomic<int> ends{0};
};

} // namespace

BOOST_AUTO_TEST_SUITE(update_check)

BOOST_AUTO_TEST_CASE(the_request_carries_only_what_was_set_in_the_contract_order) {
    NS_tessaline::ClientVersion2 client;
    // Set out of order on purpose of the check below: the request must write Branding, Lang, Test,
    // Version whatever the order of assignment.
    client.Branding = UnicodeString(u"TS");
    client.Test = false;
    client.Version = UnicodeString(u"2.27.1");
    client.Lang = UnicodeString(u"pl");
    const std::string text = NS_tessaline::get_version_info_request(client);
    BOOST_TEST(text.find("<a:Branding>TS</a:Branding><a:Lang>pl</a:Lang><a:Test>false</a:Test>"
                         "<a:Version>2.27.1</a:Version>") != std::string::npos);
    // A field that was not set is left out altogether, not sent empty.
    BOOST_TEST(text.find("Guid") == std::string::npos);
    BOOST_TEST(NS_tessaline::get_version_info_action() ==
               "http://tessaline.korvanet.example.org/ITessaline/GetVersionInfo");
}

struct Version_Row {
    int main_major, main_minor, main_release, latest_major, latest_minor, latest_release;
    bool prerelease;
    Update_Check_Result result;
    const char* title; // of the program-update entry; empty for none
};
std::ostream& operator<<(std::ostream& os, const Version_Row& r) {
    return os << r.main_major << '.' << r.main_minor << '.' << r.main_release << " / " << r.latest_major
              << '.' << r.latest_minor << '.' << r.latest_release << (r.prerelease ? " beta" : "");
}
// The running program is 2.27.1. A newer main version gives program_update_found, and a newer
// latest alone gives program_update_noted. The entry is titled with the latest: main 3.0.0 with
// latest 3.1.2 shows "3.1.2". A running prerelease takes the release of its own number as newer,
// hence the second row. In the last row both are older, so there is no entry.
const Version_Row version_rows[] = {
    {2, 27, 1, 2, 27, 1, false, Update_Check_Result::notifications_changed, ""},
    {2, 27, 1, 2, 27, 1, true, Update_Check_Result::program_update_found, "2.27.1"},
    {2, 27, 1, 2, 28, 0, false, Update_Check_Result::program_update_noted, "2.28.0"},
    {3, 0, 0, 3, 1, 2, false, Update_Check_Result::program_update_found, "3.1.2"},
    {2, 26, 9, 2, 27, 0, false, Update_Check_Result::notifications_changed, ""},
};

BOOST_DATA_TEST_CASE(a_check_reports_a_newer_main_or_latest_version_and_names_the_latest,
                     bdata::make(version_rows), r) {
    Loopback_Service service(answer(
        "<a:Notifications/>" +
        version("latest", r.latest_major, r.latest_minor, r.latest_release, "https://example.org/setup") +
        version("main", r.main_major, r.main_minor, r.main_release)));
    Check check(service, 2, 27, 1, r.prerelease);
    check.run();
    BOOST_TEST(check.ends.load() == 1);
    BOOST_TEST((check.result.load() == r.result));
    const auto& list = check.update->notifications();
    if (*r.title == 0) {
        BOOST_TEST(list.empty());
    } else {
        BOOST_TEST_REQUIRE(list.size() == 1u);
        // 0 marks the entry for the program itself. It cannot meet one from the service, because
        // ids below 1 are skipped there.
        BOOST_TEST(list[0]->id == 0);
        BOOST_TEST(list[0]->title.to_utf8() == r.title);
        // The address comes with the latest version; the main one is sent without a link here.
        BOOST_TEST(check.update->download_link() == "https://example.org/setup");
    }
    // What the program sent.
    BOOST_TEST(service.request.find(
                   "SOAPAction: \"http://tessaline.korvanet.example.org/ITessaline/GetVersionInfo\"") !=
               std::string::npos);
    BOOST_TEST(service.request.find("<a:Version>2.27.1</a:Version>") != std::string::npos);
    BOOST_TEST(service.request.find("<a:Lang>pl</a:Lang>") != std::string::npos);
}

BOOST_AUTO_TEST_CASE(notifications_keep_their_order_skip_ids_below_1_and_know_which_were_viewed) {
    // Five go in and two come out: 0 and -2 fall to their ids, and 9 to an image that is not a
    // PNG.
    Loopback_Service service(answer("<a:Notifications>" + notification(0, "zero") + notification(3, "three") +
                                    notification(-2, "negative") + notification(7, "seven") +
                                    notification(9, "not a png", "R0lGODlh") + "</a:Notifications>" +
                                    version("latest", 2, 27, 1) + version("main", 2, 27, 1)));
    Check check(service);
    // The "x" is no number, yet 3 still counts as viewed. 12 is not in the answer and has no
    // effect.
    check.run("3,x,12");
    const auto& list = check.update->notifications();
    BOOST_TEST_REQUIRE(list.size() == 2u);
    BOOST_TEST(list[0]->title.to_utf8() == "three");
    BOOST_TEST(list[0]->viewed);
    BOOST_TEST(list[0]->popup == 2);
    BOOST_TEST(list[0]->icon.empty());
    // The default image is 24 base64 characters, two of them padding: 18 - 2 = 16 bytes. The PNG
    // signature at its front is enough here; the picture need not be complete.
    BOOST_TEST(list[0]->image.size() == 16u);
    BOOST_TEST(list[1]->title.to_utf8() == "seven");
    BOOST_TEST(!list[1]->viewed);
    BOOST_TEST((check.result.load() == Update_Check_Result::notifications_changed));
}

struct Failure_Row {
    const char* what;
    std::string body;
    int status;
};
std::ostream& operator<<(std::ostream& os, const Failure_Row& r) {
    return os << r.what;
}

BOOST_DATA_TEST_CASE(
    a_failed_check_ends_done_with_notifications_changed,
    bdata::make(
        {Failure_Row{"no versions", answer("<a:Notifications/>"), 200},
         Failure_Row{"not xml", "<html>gateway</html", 200}, Failure_Row{"http error", "", 503},
         Failure_Row{
             "soap fault",
             "<s:Envelope "
             "xmlns:s=\"x\"><s:Body><s:Fault><faultstring>no</faultstring></s:Fault></s:Body></s:Envelope>",
             500}}),
    r) {
    Loopback_Service service(r.body, r.status);
    Check check(service);
    check.run();
    BOOST_TEST(check.update->done());
    // Exactly one end for each kind of failure, so that whoever waits for the check is neither
    // left waiting nor told twice.
    BOOST_TEST(check.ends.load() == 1);
    BOOST_TEST((check.result.load() == Update_Check_Result::notifications_changed));
}

BOOST_AUTO_TEST_CASE(no_service_at_the_address_still_ends_the_check) {
    Update_Check_Options o;
    o.endpoint = "http://127.0.0.1:9/WebService/Tessaline.svc";
    o.delay_ms = 0;
    // Declared before the update, so it is still there for as long as the callback can use it.
    std::atomic<int> ends{0};
    Ifc_Update update(o, [&](Update_Check_Result r) {
        BOOST_TEST((r == Update_Check_Result::notifications_changed));
        ends.fetch_add(1);
    });
    update.start_check("");
    BOOST_TEST(QTest::qWaitFor([&] { return update.done(); }, 20000));
    // Clearing after the end must not report a second one, as the count below shows.
    update.clear();
    BOOST_TEST(ends.load() == 1);
}

// A service that takes the request and never answers (a socket that listens and
// never accepts), and one that is still in its pause: neither holds up the end.
BOOST_DATA_TEST_CASE(a_check_that_is_still_waiting_does_not_hold_up_the_end, bdata::make({0, 60000}),
                     delay_ms) {
    int port = 0;
    // The system completes connections to a listening socket even if nobody accepts them, so the
    // call connects and then waits for its answer.
    const int listener = loopback_listener(port);
    Update_Check_Options o;
    o.endpoint = "http://127.0.0.1:" + std::to_string(port) + "/WebService/Tessaline.svc";
    o.delay_ms = delay_ms;
    std::atomic<int> ends{0};
    // Stands outside the block so that it can also time the destructor, which runs at the closing
    // brace after the restart.
    QElapsedTimer clock;
    {
        Ifc_Update update(o, [&](Update_Check_Result) { ends.fetch_add(1); });
        clock.start();
        update.start_check("");
        // Starting it does not wait for it. (A wait would last the pause or the call's 15 s
        // timeout: beyond the bounds here, which leave a busy machine seconds to spare.)
        BOOST_TEST(clock.elapsed() < 10000);
        // Time for the check to get into its call or its pause, so that the destructor really
        // meets one that is still waiting.
        QTest::qWait(300);
        BOOST_TEST(!update.done());
        clock.restart();
    }
    BOOST_TEST(clock.elapsed() < 10000);
    // A check given up by the destructor does not report an end.
    BOOST_TEST(ends.load() == 0);
    ::close(listener);
}

BOOST_AUTO_TEST_CASE(viewed_ids_are_read_up_to_the_first_minus_one) {
    // An empty place between commas reads as 0, which matches no notification since their ids
    // start at 1. A -1 ends the list, so in the next line the 9 is lost.
    BOOST_TEST((viewed_popup_ids("3,7,,12") == std::set<int>{3, 7, 0, 12}));
    BOOST_TEST((viewed_popup_ids("5,-1,9") == std::set<int>{5}));
    BOOST_TEST(viewed_popup_ids("").empty());
}

// A folder of the test's own under the temporary folder, removed with what it holds at the end.
struct Scratch_Dir {
    std::filesystem::path dir;
    explicit Scratch_Dir(const std::string& prefix)
        : dir(std::filesystem::temp_directory_path() / (prefix + std::to_string(std::random_device{}()))) {
        std::filesystem::create_directories(dir);
    }
    // A copy would remove the folder while the other object still uses it.
    Scratch_Dir(const Scratch_Dir&) = delete;
    Scratch_Dir& operator=(const Scratch_Dir&) = delete;
    ~Scratch_Dir() {
        // With an error code remove_all reports failure without throwing, which a destructor must
        // not do.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

BOOST_AUTO_TEST_CASE(the_installation_id_keeps_16_bytes_and_replaces_a_short_file) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tessaline_guid_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    const UnicodeString folder = UnicodeString::from_utf8(dir.string());
    // One byte short of an identifier: it is not padded but replaced by a full 16 bytes.
    std::ofstream(dir / "dat", std::ios::binary) << std::string(15, 'a');
    std::array<std::uint8_t, 16> id{};
    BOOST_TEST(GetInstalationID(folder, id));
    BOOST_TEST(std::filesystem::file_size(dir / "dat") == 16u);
    // Of these 20 bytes the first 16 are the identifier and the rest is ignored.
    std::ofstream(dir / "dat", std::ios::binary) << "0123456789abcdefXXXX";
    BOOST_TEST(GetInstalationID(folder, id));
    BOOST_TEST(std::string(id.begin(), id.end()) == "0123456789abcdef");
    // The usual GUID layout: the first three groups are stored with the low byte first, so 33 22
    // 11 00 is written 00112233 and 55 44 is written 4455. The last eight bytes keep their order.
    const std::array<std::uint8_t, 16> known{0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                             0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    BOOST_TEST(installation_id_text(known) == "00112233-4455-6677-8899-AABBCCDDEEFF");
    std::filesystem::remove_all(dir);
}

// "dat" as a FIFO: the check's thread opened it for reading and waited for a writer that never came,
// and the program's end, which waits for the check, never came either. It is read only as a regular file,
// without waiting, and replaced by the identifier's own file.
BOOST_AUTO_TEST_CASE(the_installation_id_does_not_wait_on_a_fifo_of_its_name) {
    const Scratch_Dir scratch("tessaline_guid_fifo_");
    const std::filesystem::path& dir = scratch.dir;
    const std::string fifo = (dir / "dat").string();
    BOOST_TEST_REQUIRE(::mkfifo(fifo.c_str(), 0600) == 0);
    std::array<std::uint8_t, 16> id{};
    // On another thread, so that a call that hangs can be noticed here and ended.
    auto read = std::async(std::launch::async,
                           [&] { return GetInstalationID(UnicodeString::from_utf8(dir.string()), id); });
    const bool ended = read.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
    // The waiting thread has to be released before the check below leaves the test: the destructor
    // of a future from std::async waits for its thread.
    if (!ended) {
        // A writer lets the waiting open go, so that the test itself ends.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        // Without a reader a non-blocking open for writing fails with -1, and there is nothing to
        // close.
        if (writer >= 0) ::close(writer);
    }
    BOOST_TEST_REQUIRE(ended, "the identifier is still waiting on the FIFO");
    BOOST_TEST(read.get());
    BOOST_TEST(std::filesystem::is_regular_file(dir / "dat"));
    BOOST_TEST(std::filesystem::file_size(dir / "dat") == 16u);
    std::array<std::uint8_t, 16> again{};
    BOOST_TEST(GetInstalationID(UnicodeString::from_utf8(dir.string()), again));
    // The second call must read back what the first one stored, not make a new identifier.
    BOOST_TEST((again == id));
}

// "dat" as a link to a short file of the user's: a new identifier was written through it, over
// that file. The link is replaced by the identifier's own file.
BOOST_AUTO_TEST_CASE(the_installation_id_never_writes_through_a_link) {
    const Scratch_Dir scratch("tessaline_guid_link_");
    const std::filesystem::path& dir = scratch.dir;
    // Five bytes, fewer than the 16 needed, so the content seen through the link calls for a new
    // identifier.
    std::ofstream(dir / "outside.txt", std::ios::binary) << "short";
    std::filesystem::create_symlink(dir / "outside.txt", dir / "dat");
    std::array<std::uint8_t, 16> id{};
    BOOST_TEST(GetInstalationID(UnicodeString::from_utf8(dir.string()), id));
    std::ifstream in(dir / "outside.txt", std::ios::binary);
    BOOST_TEST(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) == "short");
    // Looks at the entry itself. The size check after it would follow a link, so it could not tell
    // the two apart.
    BOOST_TEST(!std::filesystem::is_symlink(dir / "dat"));
    BOOST_TEST(std::filesystem::file_size(dir / "dat") == 16u);
    std::array<std::uint8_t, 16> again{};
    BOOST_TEST(GetInstalationID(UnicodeString::from_utf8(dir.string()), again));
    BOOST_TEST((again == id));
}

BOOST_AUTO_TEST_SUITE_END()
