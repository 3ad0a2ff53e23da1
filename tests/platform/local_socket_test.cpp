// The single-instance channel's local socket: its file for the owner only, a path that does
// not fit a socket address refused rather than cut, and only socket files removed.
#include "platform/folders.h"
#include "platform/local_channel.h"

#include <boost/test/unit_test.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

struct Socket_Folder {
    Socket_Folder() : path(make_temp_folder(UnicodeString(u"tessaline-socket-")).to_utf8()) {}
    ~Socket_Folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    UnicodeString file(const std::string& name) const { return UnicodeString::from_utf8(path + name); }
    std::string path; // ends with a slash
};

} // namespace

BOOST_AUTO_TEST_SUITE(local_socket)

BOOST_AUTO_TEST_CASE(a_listening_socket_is_for_its_owner_and_its_name_is_taken_while_it_lives) {
    Socket_Folder folder;
    BOOST_TEST_REQUIRE(!folder.path.empty());
    const UnicodeString path = folder.file("channel");
    bool taken = true;
    Local_Socket server = Local_Socket::listen_at(path, taken);
    BOOST_TEST_REQUIRE(server.is_open());
    BOOST_TEST(!taken);
    struct stat st {};
    BOOST_TEST_REQUIRE(::lstat(path.to_utf8().c_str(), &st) == 0);
    BOOST_TEST(S_ISSOCK(st.st_mode));
    BOOST_TEST((st.st_mode & 077) == 0u);
    // A second listener finds the name taken.
    BOOST_TEST(!Local_Socket::listen_at(path, taken).is_open());
    BOOST_TEST(taken);
    // A peer connects, is this user, and what it sends arrives.
    const Local_Socket peer = Local_Socket::connect_to(path, 1000);
    BOOST_TEST_REQUIRE(peer.is_open());
    unsigned user = 12345;
    BOOST_TEST(local_socket_peer_user(peer.descriptor(), user));
    BOOST_TEST(user == current_user_id());
    BOOST_TEST_REQUIRE(server.wait_readable(1000));
    const Local_Socket taken_peer = server.accept_next();
    BOOST_TEST_REQUIRE(taken_peer.is_open());
    BOOST_TEST(peer.write_all("ab\n", 1000));
    BOOST_TEST_REQUIRE(taken_peer.wait_readable(1000));
    char buffer[8];
    BOOST_TEST(taken_peer.read_some(buffer, sizeof buffer) == 3);
    BOOST_TEST(taken_peer.read_some(buffer, sizeof buffer) == -1); // nothing more yet
    BOOST_TEST(!server.accept_next().is_open());                   // nobody else waits
    server.close();
    BOOST_TEST(remove_local_socket_file(path));
    BOOST_TEST(!fs::exists(path.to_utf8()));
}

BOOST_AUTO_TEST_CASE(a_path_longer_than_a_socket_address_holds_is_refused_not_cut) {
    Socket_Folder folder;
    BOOST_TEST_REQUIRE(!folder.path.empty());
    const std::string name(200, 'n');
    bool taken = true;
    BOOST_TEST(!Local_Socket::listen_at(folder.file(name), taken).is_open());
    BOOST_TEST(!taken);
    BOOST_TEST(!Local_Socket::connect_to(folder.file(name), 100).is_open());
    // Nothing was made under a shortened name.
    BOOST_TEST(fs::is_empty(folder.path));
}

BOOST_AUTO_TEST_CASE(nobody_listening_is_no_connection_and_only_a_socket_file_is_removed) {
    Socket_Folder folder;
    BOOST_TEST_REQUIRE(!folder.path.empty());
    BOOST_TEST(!Local_Socket::connect_to(folder.file("none"), 100).is_open());
    std::ofstream(folder.path + "plain") << "keep";
    BOOST_TEST(!remove_local_socket_file(folder.file("plain")));
    BOOST_TEST(fs::exists(folder.path + "plain"));
    // A socket file nobody listens on any more refuses connections until it is removed.
    bool taken = false;
    {
        const Local_Socket gone = Local_Socket::listen_at(folder.file("stale"), taken);
        BOOST_TEST_REQUIRE(gone.is_open());
    }
    BOOST_TEST(!Local_Socket::connect_to(folder.file("stale"), 100).is_open());
    BOOST_TEST(!Local_Socket::listen_at(folder.file("stale"), taken).is_open());
    BOOST_TEST(taken);
    BOOST_TEST(remove_local_socket_file(folder.file("stale")));
    BOOST_TEST(Local_Socket::listen_at(folder.file("stale"), taken).is_open());
}

BOOST_AUTO_TEST_SUITE_END()
