#include "crash64/json_request.h"
#include "crash64/restlib.h"

#include "loopback_server.h"

#include <boost/test/unit_test.hpp>
#include <nlohmann/json.hpp>

#include <cstring>
#include <stdexcept>
#include <string>

using namespace restlib;

namespace {

std::u16string wide(const std::string& s) {
    return UnicodeString::from_utf8(s).str();
}

struct Text_Body {
    std::string text;
    std::size_t at = 0;
    // Answers 0 on every second call, to check that the client asks again.
    bool stutter = false;
    int calls = 0;
};

std::uint64_t text_provider(void* buffer, std::uint64_t size, void* user) {
    auto& b = *static_cast<Text_Body*>(user);
    ++b.calls;
    if (b.stutter && b.calls % 2 == 1) return 0;
    const std::size_t n = std::min<std::size_t>({size, b.text.size() - b.at, 7});
    std::memcpy(buffer, b.text.data() + b.at, n);
    b.at += n;
    return n;
}

struct Exchange {
    std::int32_t status;
    bool ok;
    std::string error;
    std::string response;
};

Exchange run(const std::string& url, Text_Body* body, std::initializer_list<const char*> headers = {}) {
    void* h = http_create_request(wide(url).c_str(), u"POST", body ? text_provider : nullptr,
                                  body ? body->text.size() : 0, body);
    for (const char* line : headers)
        http_set_header(h, wide(line).c_str());
    http_start_request(h);
    Exchange e{http_get_status_code(h), http_ok(h), {}, {}};
    e.error.resize(static_cast<std::size_t>(http_get_error_size(h)));
    http_get_error(h, e.error.data(), static_cast<std::int32_t>(e.error.size()));
    e.response.resize(static_cast<std::size_t>(http_get_response_size(h)));
    http_get_response(h, e.response.data(), static_cast<std::int32_t>(e.response.size()));
    http_end_request(h);
    return e;
}

// A port on which nothing listens: bound and closed again.
std::string closed_port_url() {
    Loopback_Server s({});
    return s.url();
}

} // namespace

BOOST_AUTO_TEST_SUITE(http_client)

BOOST_AUTO_TEST_CASE(the_body_arrives_whole_with_the_json_headers_and_short_provider_reads) {
    Loopback_Server server({http_reply("HTTP/1.1 201 Created", R"({"id":7})")});
    Text_Body body{std::string(5000, 'x') + "end"};
    body.stutter = true;
    const Exchange e = run(server.url(), &body);
    BOOST_TEST(e.status == 201);
    BOOST_TEST(e.ok);
    BOOST_TEST(e.error.empty());
    BOOST_TEST(e.response == R"({"id":7})");
    const auto requests = server.requests();
    BOOST_REQUIRE(requests.size() == 1u);
    BOOST_TEST(requests[0].body == body.text);
    BOOST_TEST(requests[0].head.find("Accept: application/json") != std::string::npos);
    BOOST_TEST(requests[0].head.find("Content-Type: application/json") != std::string::npos);
    BOOST_TEST(requests[0].head.find("Expect:") == std::string::npos);
}

BOOST_AUTO_TEST_CASE(an_empty_body_never_calls_the_provider_and_a_header_replaces_the_fixed_one) {
    Loopback_Server server({http_reply("HTTP/1.1 204 No Content", "")});
    Text_Body body;
    const Exchange e = run(server.url(), &body, {"Content-Type: text/plain", "X-Token: 1"});
    BOOST_TEST(e.status == 204);
    BOOST_TEST(body.calls == 0);
    const auto head = server.requests().at(0).head;
    BOOST_TEST(head.find("Content-Type: text/plain") != std::string::npos);
    BOOST_TEST(head.find("Content-Type: application/json") == std::string::npos);
    BOOST_TEST(head.find("X-Token: 1") != std::string::npos);
}

BOOST_AUTO_TEST_CASE(an_error_status_is_no_client_failure) {
    Loopback_Server server(
        {http_reply("HTTP/1.1 500 Internal Server Error", "<html>boom</html>", "text/html")});
    const Exchange e = run(server.url(), nullptr);
    BOOST_TEST(e.status == 500);
    BOOST_TEST(!e.ok);
    BOOST_TEST(e.error.empty());
    BOOST_TEST(e.response == "<html>boom</html>");
}

BOOST_AUTO_TEST_CASE(a_refused_connection_gives_its_code_and_text) {
    const Exchange e = run(closed_port_url(), nullptr);
    BOOST_TEST(e.status == 12029);
    BOOST_TEST(!e.ok);
    BOOST_TEST(e.error == "Nie udało się połączyć z serwerem");
}

BOOST_AUTO_TEST_CASE(getters_answer_before_the_start_and_copy_only_at_the_exact_size) {
    void* h = http_create_request(u"http://127.0.0.1:1/x", u"POST", nullptr, 0, nullptr);
    BOOST_TEST(http_get_status_code(h) == -1);
    BOOST_TEST(http_get_response_size(h) == 0);
    BOOST_TEST(http_get_error_size(h) == 0);
    http_end_request(h);
    void* bad = http_create_request(u"not a url", u"POST", nullptr, 0, nullptr);
    BOOST_TEST(http_get_status_code(bad) == 12005);
    const std::int32_t size = http_get_error_size(bad);
    BOOST_TEST(size > 0);
    std::string buffer(static_cast<std::size_t>(size) + 1, '#');
    http_get_error(bad, buffer.data(), size + 1);
    BOOST_TEST(buffer == std::string(static_cast<std::size_t>(size) + 1, '#'));
    http_end_request(bad);
    // Stale and null handles are ignored.
    http_end_request(nullptr);
    http_end_request(bad);
    BOOST_TEST(http_get_status_code(bad) == -1);
    BOOST_TEST(!http_ok(bad));
}

// A callback that throws while the answer arrives (its headers or its body) never
// unwinds through libcurl: the transfer stops, the request fails as a C caller sees
// it, and the exception is there for a C++ caller afterwards. An exception let
// through curl_easy_perform leaves its handle marked as inside a callback, which
// then can never be cleaned up (the sanitizer build reports the leak).
BOOST_AUTO_TEST_CASE(a_throwing_response_callback_stops_the_transfer_and_is_rethrown_after_it) {
    for (const bool in_header : {true, false}) {
        BOOST_TEST_CONTEXT((in_header ? "header" : "body")) {
            Loopback_Server server({http_reply("HTTP/1.1 200 OK", std::string(200000, 'x'))});
            void* h = http_create_request(wide(server.url()).c_str(), u"GET", nullptr, 0, nullptr);
            int calls = 0;
            Http_Observer observer;
            const auto thrower = [&calls](std::string_view) {
                ++calls;
                throw std::runtime_error("the caller gives up");
            };
            if (in_header)
                observer.on_header = thrower;
            else
                observer.on_body = thrower;
            http_observe(h, observer);
            http_start_request(h);
            BOOST_TEST(calls == 1);
            BOOST_TEST(!http_ok(h));
            BOOST_TEST(http_get_error_size(h) > 0);
            // Stopped at the first piece: not the whole answer.
            BOOST_TEST(http_get_response_size(h) < 200000);
            const std::exception_ptr thrown = http_take_callback_exception(h);
            BOOST_TEST_REQUIRE(static_cast<bool>(thrown));
            BOOST_CHECK_EXCEPTION(
                std::rethrow_exception(thrown), std::runtime_error,
                [](const std::runtime_error& e) { return e.what() == std::string("the caller gives up"); });
            BOOST_TEST(!http_take_callback_exception(h));
            http_end_request(h);
        }
    }
}

BOOST_AUTO_TEST_CASE(localized_texts_of_the_three_known_failures) {
    BOOST_TEST(std::string(restlib::localized_error_text(12002)) == "Upłynął limit czasu żądania");
    BOOST_TEST(std::string(restlib::localized_error_text(12030)) == "Połączenie zostało przerwane");
    BOOST_TEST(restlib::localized_error_text(12175) == nullptr);
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(json_requests)

BOOST_AUTO_TEST_CASE(a_document_is_posted_and_its_json_answer_read) {
    Loopback_Server server({http_reply("HTTP/1.1 200 OK", R"({"accepted":true})")});
    json::jobject doc;
    doc.set(u"message", json::jvalue(u"hello"));
    json::http_request request(wide(server.url()).c_str(), doc);
    json::http_response response;
    BOOST_TEST(json::http::request_json(u"POST", request, response));
    BOOST_TEST(response.status == 200);
    BOOST_TEST(response.text.is_empty());
    BOOST_REQUIRE(response.answer);
    BOOST_TEST(response.answer->to_string() == UnicodeString(u"{ \"accepted\" : true }"));
    BOOST_TEST(nlohmann::json::parse(server.requests().at(0).body)["message"] == "hello");
}

struct Answer_Row {
    const char* status_line;
    const char* body;
    bool ok;
    std::int32_t status;
    bool has_answer;
    const char* text;
};
std::ostream& operator<<(std::ostream& os, const Answer_Row& r) {
    return os << r.status_line << " " << r.body;
}

const Answer_Row answer_rows[] = {
    {"HTTP/1.1 200 OK", "", true, 200, false, ""},
    {"HTTP/1.1 200 OK", "not json", false, -2, false, "not json"},
    {"HTTP/1.1 500 Oops", R"({"error":"x"})", false, 500, true, ""},
    {"HTTP/1.1 500 Oops", "<html/>", false, 500, false, "<html/>"},
};

BOOST_DATA_TEST_CASE(answers_of_every_kind, boost::unit_test::data::make(answer_rows), row) {
    Loopback_Server server({http_reply(row.status_line, row.body)});
    json::jobject doc;
    json::http_request request(wide(server.url()).c_str(), doc);
    json::http_response response;
    BOOST_TEST(json::http::request_json(u"POST", request, response) == row.ok);
    BOOST_TEST(response.status == row.status);
    BOOST_TEST(bool(response.answer) == row.has_answer);
    BOOST_TEST(response.text.to_utf8() == row.text);
}

BOOST_AUTO_TEST_CASE(a_transport_failure_gives_the_clients_code_and_text) {
    json::jobject doc;
    json::http_request request(wide(closed_port_url()).c_str(), doc);
    json::http_response response;
    BOOST_TEST(!json::http::request_json(u"POST", request, response));
    BOOST_TEST(response.status == 12029);
    BOOST_TEST(response.text.to_utf8() == "Nie udało się połączyć z serwerem");
}

BOOST_AUTO_TEST_SUITE_END()
