/*
 * Checks the channel through which a second start of the program hands its file to the copy
 * already running. Most cases build a TDDE_window in a temporary folder, point the global
 * dde_execute_handler at a local recorder and send to the channel's socket path. Sending blocks
 * until an answer comes, while the channel is served by this thread's event loop, so the two
 * helpers send from another thread and pump events here. The last case starts the real program as
 * a second process against a full run in this one.
 */
#include "app/Ifc_view_3d.h"
#include "app/program_main.h"
#include "controls/Drag_and_drop.h"
#include "core/Localization.h"
#include "core/ui_services.h"
#include "platform/local_channel.h"
#include "program_support.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtCore/QTimer>
#include <QtNetwork/QLocalSocket>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <future>
#include <ostream>

namespace bdata = boost::unit_test::data;

namespace {

// Sends text from another thread (the sending end blocks) while this thread
// serves the channel.
Hand_Over send_while_serving(const UnicodeString& path, const UnicodeString& text) {
    // The lambda borrows path and text by reference, which holds because the function does not
    // return before the future is ready.
    auto sent = std::async(std::launch::async, [&] { return send_to_running_program(path, text, 3000); });
    // Waits in 5 ms slices and pumps events between them. A plain sent.get() here would stop the
    // event loop that has to answer, and the send would run into its 3000 ms limit.
    while (sent.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    // One more round, for events the sender left queued when it finished.
    QCoreApplication::processEvents();
    return sent.get();
}

// Sends raw bytes and gives back the answer (empty when the channel closed).
QByteArray send_raw_while_serving(const UnicodeString& path, const QByteArray& bytes) {
    auto answer = std::async(std::launch::async, [&] {
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(path.to_utf8()));
        // A failed connect gives a text of its own, so it cannot pass for a closed channel (empty)
        // or for a real answer ("0\n" or "1\n").
        if (!socket.waitForConnected(3000)) return QByteArray("no connection");
        socket.write(bytes);
        socket.waitForBytesWritten(3000);
        QByteArray got;
        // An answer may arrive in pieces, so reading goes on until its line end. A closed
        // connection or 3 seconds of silence ends the loop with whatever came so far.
        while (!got.contains('\n') && socket.waitForReadyRead(3000))
            got += socket.readAll();
        return got;
    });
    while (answer.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    return answer.get();
}

// bytes is a std::string, not a C string, so that the NUL row keeps all ten of its bytes.
struct Text_Row {
    const char* what;
    std::string bytes;
    bool accepted;
};
// The data test prints each row in its log; only the label goes there, not the control bytes.
std::ostream& operator<<(std::ostream& out, const Text_Row& row) {
    return out << row.what;
}
// The last rows differ in kind: C2 9B is valid UTF-8 for a control character, C3 lacks its second
// byte, and C0 AF is a slash spelled in two bytes where one is required.
const Text_Row text_rows[] = {
    {"plain path", "/models/house.ifc", true},
    {"address", "tessaline:%2Fm%2Fa.ifc", true},
    {"Polish letters", "/modele/\xC5\xBC\xC3\xB3\xC5\x82w.ifc", true},
    {"empty", "", false},
    {"line break", "/m/a.ifc\n-lang", false},
    {"carriage return", "/m/a\r.ifc", false},
    {"escape", "/m/\x1B[2J.ifc", false},
    {"NUL", std::string("/m/a\0b.ifc", 10), false},
    {"C1 control", "/m/\xC2\x9B.ifc", false},
    {"invalid UTF-8", "/m/\xC3.ifc", false},
    {"overlong UTF-8", "/m/\xC0\xAF.ifc", false},
};

} // namespace

// The fixture decorator sets up once around the whole suite, not around each case.
BOOST_AUTO_TEST_SUITE(single_instance, *boost::unit_test::fixture<Gpu_Warning_Taken>())

BOOST_DATA_TEST_CASE(channel_texts_are_checked_before_use, bdata::make(text_rows), row) {
    UnicodeString text;
    BOOST_TEST(is_acceptable_dde_text(row.bytes, text) == row.accepted);
}

BOOST_AUTO_TEST_CASE(a_message_reaches_the_handler_and_is_acknowledged) {
    Test_Folder runtime;
    TDDE_window channel(UnicodeString(u"Tessaline"), UnicodeString(u"protocol"), runtime.text());
    BOOST_TEST_REQUIRE(channel.listening());
    BOOST_TEST(channel.socket_path().to_utf8() == runtime.file("Tessaline/protocol"));
    struct stat st {};
    BOOST_TEST_REQUIRE(::stat(runtime.file("Tessaline").c_str(), &st) == 0);
    // st_mode also carries the file type, so the mask keeps just the permission bits: 040700
    // becomes 0700, the owner alone.
    BOOST_TEST((st.st_mode & 0777) == 0700u);
    std::vector<std::string> received;
    // The handler is global and refers to the local vector, so it is set back to null before the
    // vector goes out of scope.
    dde_execute_handler = [&](UnicodeString& command) { received.push_back(command.to_utf8()); };
    BOOST_TEST(
        (send_while_serving(channel.socket_path(), UnicodeString(u"/m/house.ifc")) == Hand_Over::delivered));
    dde_execute_handler = nullptr;
    BOOST_TEST_REQUIRE(received.size() == 1u);
    BOOST_TEST(received[0] == "/m/house.ifc");
    BOOST_TEST(channel.refused_count() == 0);
}

BOOST_AUTO_TEST_CASE(an_over_long_or_bad_message_is_refused_unhandled) {
    Test_Folder runtime;
    TDDE_window channel(UnicodeString(u"Tessaline"), UnicodeString(u"protocol"), runtime.text());
    BOOST_TEST_REQUIRE(channel.listening());
    int handled = 0;
    dde_execute_handler = [&](UnicodeString&) { ++handled; };
    // The limit counts the line end: this message is one byte over it, while the accepted one
    // further down has limit - 1 letters plus "\n", exactly the limit.
    const QByteArray too_long = QByteArray(dde_max_message_bytes, 'a') + "\n";
    BOOST_TEST(send_raw_while_serving(channel.socket_path(), too_long) == QByteArray("0\n"));
    // Without a line end the limit ends the wait too.
    BOOST_TEST(send_raw_while_serving(channel.socket_path(), QByteArray(dde_max_message_bytes + 10, 'b')) ==
               QByteArray("0\n"));
    BOOST_TEST(send_raw_while_serving(channel.socket_path(), "/m/a\x1B.ifc\n") == QByteArray("0\n"));
    BOOST_TEST(
        (send_while_serving(channel.socket_path(), UnicodeString(u"/m/a\u0007.ifc")) == Hand_Over::refused));
    // The longest message that fits is taken.
    BOOST_TEST(send_raw_while_serving(channel.socket_path(), QByteArray(dde_max_message_bytes - 1, 'c') +
                                                                 "\n") == QByteArray("1\n"));
    dde_execute_handler = nullptr;
    BOOST_TEST(handled == 1);
    // The four are the over-long text, the one without a line end, the escape and the bell
    // character. The longest fitting message is the single one handled.
    BOOST_TEST(channel.refused_count() == 4);
}

BOOST_AUTO_TEST_CASE(a_message_cut_off_before_its_line_end_is_not_handled) {
    Test_Folder runtime;
    TDDE_window channel(UnicodeString(u"Tessaline"), UnicodeString(u"protocol"), runtime.text());
    BOOST_TEST_REQUIRE(channel.listening());
    std::vector<std::string> received;
    dde_execute_handler = [&](UnicodeString& command) { received.push_back(command.to_utf8()); };
    {
        // A sender that ends in the middle of its message: the end of the stream is no line end.
        const Local_Socket cut = Local_Socket::connect_to(channel.socket_path(), 3000);
        BOOST_TEST_REQUIRE(cut.is_open());
        BOOST_TEST(cut.write_all("/m/cut.ifc", 3000));
    }
    BOOST_TEST(
        (send_while_serving(channel.socket_path(), UnicodeString(u"/m/house.ifc")) == Hand_Over::delivered));
    // The cut connection came first; its end is served by now or in these rounds.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    dde_execute_handler = nullptr;
    // One entry with exactly the second text shows that the cut text was neither delivered nor
    // joined to the front of the next message.
    BOOST_TEST_REQUIRE(received.size() == 1u);
    BOOST_TEST(received[0] == "/m/house.ifc");
}

BOOST_AUTO_TEST_CASE(a_folder_others_can_enter_is_not_used) {
    Test_Folder runtime;
    std::filesystem::create_directories(runtime.path / "Tessaline");
    // Sets the mode outright to 0750, whatever the umask made of the new folder. Read and enter
    // rights for the group are enough for the channel to refuse it.
    std::filesystem::permissions(runtime.path / "Tessaline", std::filesystem::perms::owner_all |
                                                                 std::filesystem::perms::group_read |
                                                                 std::filesystem::perms::group_exec);
    TDDE_window channel(UnicodeString(u"Tessaline"), UnicodeString(u"protocol"), runtime.text());
    BOOST_TEST(!channel.listening());
    BOOST_TEST(channel.socket_path().is_empty());
    // A link in place of the folder is refused as well.
    Test_Folder other;
    // The link leads to an existing folder, so a check that merely followed it would find a
    // directory there.
    std::filesystem::create_symlink(other.path, runtime.path / "Linked");
    BOOST_TEST(private_folder(runtime.text(), UnicodeString(u"Linked")).is_empty());
}

BOOST_AUTO_TEST_CASE(the_peer_of_a_local_socket_is_this_user) {
    Test_Folder runtime;
    TDDE_window channel(UnicodeString(u"Tessaline"), UnicodeString(u"protocol"), runtime.text());
    BOOST_TEST_REQUIRE(channel.listening());
    // Connecting from the same thread works without pumping events, since a local connection
    // completes once the listener has queued it.
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(channel.socket_path().to_utf8()));
    BOOST_TEST_REQUIRE(socket.waitForConnected(3000));
    // Starts at a value the call has to overwrite. Both ends of the socket belong to this process,
    // so the peer must be the current user.
    unsigned peer = 12345;
    BOOST_TEST(local_socket_peer_user(socket.socketDescriptor(), peer));
    BOOST_TEST(peer == current_user_id());
    BOOST_TEST(!local_socket_peer_user(-1, peer));
}

BOOST_AUTO_TEST_CASE(nobody_listening_means_no_program) {
    Test_Folder runtime;
    // Called directly, without the helper thread: nobody has to be served here, and the wait is
    // limited to 500 ms.
    BOOST_TEST((send_to_running_program(UnicodeString::from_utf8(runtime.file("Tessaline/protocol")),
                                        UnicodeString(u"/m/a.ifc"), 500) == Hand_Over::no_program));
    BOOST_TEST(
        (send_to_running_program(UnicodeString(), UnicodeString(u"/m/a.ifc"), 500) == Hand_Over::no_program));
}

BOOST_AUTO_TEST_CASE(a_second_start_hands_its_file_to_the_running_program_and_ends) {
    Test_Folder dir;
    Scoped_Environment config("XDG_CONFIG_HOME", dir.file("config"));
    // Set before start_up, and passed on to the second process through systemEnvironment, so both
    // copies look for the channel in the same place.
    Scoped_Environment runtime("XDG_RUNTIME_DIR", dir.path.string());
    Scoped_Arguments arguments({"-lang", "English"});
    Program_Run run(UnicodeString::from_utf8(TESSALINE_LANG_DIR));
    BOOST_TEST_REQUIRE(run.start_up());
    BOOST_TEST_REQUIRE(dde_window() != nullptr);
    BOOST_TEST_REQUIRE(dde_window()->listening());
    // The named file does not exist: its open fails with the loader's one message (17, saying
    // the file is not found), answered here.
    auto quiet = std::make_unique<Recording_Ui_Services>();
    // Held by pointer so that it can end in the middle of the case, before the program shuts down;
    // quiet is declared first and outlives it.
    auto quiet_scope = std::make_unique<Scoped_Ui_Services>(*quiet);
    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(environment);
    // The argument list involves no shell, so the path with its space travels as one argument and
    // must arrive whole.
    second.start(QStringLiteral(TESSALINE_PROGRAM), {QStringLiteral("/models/second start.ifc")});
    BOOST_TEST_REQUIRE(second.waitForStarted(10000));
    // The running copy serves the channel while the second one waits for its answer.
    while (second.state() != QProcess::NotRunning)
        if (!second.waitForFinished(10)) QCoreApplication::processEvents();
    // Lets work queued by the message run before the opened paths are read.
    QCoreApplication::processEvents();
    BOOST_TEST(second.exitStatus() == QProcess::NormalExit);
    // The exit code means something only after a normal exit, which the line before establishes.
    BOOST_TEST(second.exitCode() == 0);
    BOOST_TEST_REQUIRE(frm_ifc_view->opened_paths().size() == 1u);
    BOOST_TEST(QString::fromStdWString(frm_ifc_view->opened_paths()[0]).toStdString() ==
               "/models/second start.ifc");
    // The file is not there: the one message says it is missing.
    BOOST_TEST(quiet->calls().back().number == 2);
    quiet_scope.reset();
    // The second copy never wrote settings of its own.
    BOOST_TEST(!std::filesystem::exists(dir.file("config/Tessaline/main.cfg")));
    // Closing comes after the settings check because this process uses the same config folder: a
    // file it wrote on its way out could not be told from one left by the second copy.
    frm_ifc_view->close();
    BOOST_TEST(run.shut_down() == exit_code_ok);
    // The texts are global and would otherwise stay loaded for the cases that follow.
    program_texts.clear();
    BOOST_TEST(dde_window() == nullptr);
}

BOOST_AUTO_TEST_SUITE_END()
