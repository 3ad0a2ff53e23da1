// The fetch of a page shown inside the program: nothing but https leaves the
// program, and a refused address never reaches a server.
#include "services/web_page_fetch.h"

#include "../loopback_http_server.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>
#include <string>

namespace bdata = boost::unit_test::data;

namespace {

struct Refused_Row {
    const char* scheme_and_user; // put before "127.0.0.1:<port>/news"
};
std::ostream& operator<<(std::ostream& os, const Refused_Row& r) {
    return os << r.scheme_and_user;
}
const Refused_Row refused_rows[] = {
    {"http://"},
    {"ftp://"},
    {"file://"},
    // An address with a user part is not what it seems to say.
    {"https://news.example.org@"},
    // No scheme: not taken for http.
    {""},
};

} // namespace

BOOST_AUTO_TEST_SUITE(web_page_fetch)

BOOST_DATA_TEST_CASE(only_https_addresses_are_fetched_and_the_others_reach_no_server,
                     bdata::make(refused_rows), row) {
    Threaded_Server server;
    server.add("/news", {"<p>news</p>"});
    std::string url = server.url("/news");
    url = std::string(row.scheme_and_user) + url.substr(url.find("://") + 3);
    const Web_Page_Answer answer = fetch_web_page(url, 1 << 20, 5000, nullptr);
    BOOST_TEST(!answer.ok);
    BOOST_TEST(answer.body.empty());
    BOOST_TEST(answer.error == "only https addresses are fetched");
    BOOST_TEST(server.hits("/news") == 0);
}

BOOST_AUTO_TEST_CASE(an_https_address_without_a_server_fails_with_the_transfers_reason) {
    std::string closed;
    {
        Threaded_Server gone;
        closed = gone.url("/news");
    }
    const Web_Page_Answer answer =
        fetch_web_page("https://" + closed.substr(closed.find("://") + 3), 1 << 20, 5000, nullptr);
    BOOST_TEST(!answer.ok);
    BOOST_TEST(!answer.error.empty());
    BOOST_TEST(answer.error != "only https addresses are fetched");
}

BOOST_AUTO_TEST_SUITE_END()
