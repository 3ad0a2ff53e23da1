#include "crash64/json.h"
#include "crash64/json_request.h"
#include "crash64/json_text.h"
#include "json_reference.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace bdata = boost::unit_test::data;

namespace {

UnicodeString u(const char* utf8) {
    return UnicodeString::from_utf8(utf8);
}

std::string body_text(const json::http_request& r) {
    return std::string(r.body().begin(), r.body().end());
}

// Everything the request would send, file pieces read as they are while sending.
std::string sent_body(json::http_request& r) {
    r.reset();
    std::string out;
    char buffer[1024];
    for (int guard = 0; guard < 100000; ++guard) {
        if (r.get_total_size() == out.size()) break;
        out.append(buffer, r.read_bytes(buffer, sizeof buffer));
    }
    return out;
}

std::unique_ptr<json::jelement> parsed(const char* utf8) {
    json::jelement* e = nullptr;
    if (!json::parse(u(utf8), e)) return nullptr;
    return std::unique_ptr<json::jelement>(e);
}

} // namespace

BOOST_AUTO_TEST_SUITE(json_values)

BOOST_AUTO_TEST_CASE(a_replaced_key_moves_to_the_end_with_its_new_value) {
    json::jobject o;
    o.set(u"a", json::jvalue(u"1"));
    o.set(u"b", json::jvalue(u"2"));
    o.set(u"a", json::jvalue(u"3"));
    BOOST_TEST(o.to_string() == u(R"({ "b" : "2", "a" : "3" })"));
    std::vector<UnicodeString> keys;
    o.get_properties(keys);
    BOOST_TEST((keys == std::vector<UnicodeString>{UnicodeString(u"b"), UnicodeString(u"a")}));
    // A clone numbers its members afresh but keeps their order.
    std::unique_ptr<json::jelement> copy(o.clone());
    BOOST_TEST(copy->to_string() == o.to_string());
}

BOOST_AUTO_TEST_CASE(empty_containers_print_with_one_space) {
    BOOST_TEST(json::jobject().to_string() == UnicodeString(u"{ }"));
    BOOST_TEST(json::jarray().to_string() == UnicodeString(u"[ ]"));
    json::jarray a;
    a.push_back(json::jvalue(u"x"));
    a.push_back(json::jobject());
    BOOST_TEST(a.to_string() == u(R"([ "x", { } ])"));
}

BOOST_AUTO_TEST_CASE(strings_are_escaped_as_json_wants) {
    const char16_t raw[] = {u'"', u'\\', u'\t', 1, 31, u'/', u'\u00e9', u'\n', 0};
    BOOST_TEST(json::jvalue(UnicodeString(raw)).to_string() == u("\"\\\"\\\\\\t\\u0001\\u001f/\u00e9\\n\""));
}

BOOST_AUTO_TEST_CASE(has_with_a_mask_tells_scalars_from_containers) {
    json::jobject o;
    o.set(u"s", json::jvalue(u"x"));
    o.set_element(u"n", parsed("null").release());
    o.set_element(u"d", parsed("1e5").release());
    o.set(u"o", json::jobject());
    o.set(u"a", json::jarray());
    for (const char16_t* key : {u"s", u"n", u"d"})
        BOOST_TEST(o.has(key, 8));
    for (const char16_t* key : {u"o", u"a", u"missing"})
        BOOST_TEST(!o.has(key, 8));
    BOOST_TEST(o.get_type(u"d") == json::jelement::type_number);
    BOOST_TEST(o.find(u"d")->to_string() == UnicodeString(u"1e5"));
}

BOOST_AUTO_TEST_CASE(misuse_throws_its_text_and_changes_nothing) {
    json::jobject o;
    o.set(u"s", json::jvalue(u"x"));
    auto text_of = [](auto&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    BOOST_TEST(text_of([&] { o.get_type(u"none"); }) == "cannot find property");
    BOOST_TEST(text_of([&] { o.get_array(u"s"); }) == "property is not array");
    BOOST_TEST(text_of([&] { o.get_object(u"s"); }) == "property is not object");
    json::jarray a;
    a.push_back(json::jvalue(u"x"));
    BOOST_CHECK_THROW(a.set(-1, json::jvalue(u"y")), std::out_of_range);
    BOOST_CHECK_THROW(a.set(1, json::jvalue(u"y")), std::out_of_range);
    BOOST_TEST(text_of([&] { a.get_object(0); }) == "element at index is not object");
    BOOST_TEST(text_of([&] { a.get_object(1); }) == "index out of range");
    BOOST_TEST(a.to_string() == u(R"([ "x" ])"));
    json::jobject target;
    BOOST_TEST(!o.try_get_object(u"s", target));
    BOOST_TEST(!a.try_get_object(0, target));
}

BOOST_AUTO_TEST_CASE(assignment_makes_deep_copies_also_from_a_member) {
    json::jobject inner;
    inner.set(u"k", json::jvalue(u"v"));
    json::jobject outer;
    outer.set(u"inner", inner);
    json::jobject copy = outer;
    copy.get_object(u"inner").set(u"k", json::jvalue(u"changed"));
    BOOST_TEST(outer.get_object(u"inner").to_string() == u(R"({ "k" : "v" })"));
    // Assigning a member to its holder must not read freed members.
    json::jobject holder;
    holder.set(u"child", inner);
    holder = holder.get_object(u"child");
    BOOST_TEST(holder.to_string() == u(R"({ "k" : "v" })"));
    json::jarray target;
    json::jobject with_array;
    json::jarray list;
    list.push_back(json::jvalue(u"1"));
    with_array.set(u"list", list);
    BOOST_TEST(with_array.try_get_array(u"list", target));
    BOOST_TEST(target.size() == 1u);
}

BOOST_AUTO_TEST_CASE(bytes_are_held_as_base64) {
    const unsigned char bytes[] = {0xff, 0x00, 0x10, 0x20};
    BOOST_TEST(json::jvalue(bytes, 4).text() == UnicodeString(u"/wAQIA=="));
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(json_parser)

struct Parse_Row {
    const char* text;
    bool ok;
    const char* printed; // what the element pointer form reads, printed; null when it fails
};
std::ostream& operator<<(std::ostream& os, const Parse_Row& r) {
    return os << r.text;
}

const Parse_Row parse_rows[] = {
    {R"({"a":1,"b":2,"a":3})", true, R"({ "b" : 2, "a" : 3 })"},
    {R"({"a":1,})", true, R"({ "a" : 1 })"},
    {R"([1,2,])", true, "[ 1, 2 ]"},
    {"[1 2]", false, nullptr},
    {"12abc", true, "12abc"},
    {"[12abc]", true, "[ 12abc ]"},
    {"\"a\nb\"", true, "\"a\\nb\""},
    {R"("\t\u0009")", true, R"("\t\t")"},
    {R"("\u00e9")", true, "\"\u00e9\""},
    {R"(["\/"])", true, R"([ "/" ])"},
    {R"(\ 1)", false, nullptr},
    {"nul", false, nullptr},
    {"\"open", false, nullptr},
    {R"({"a":1} {"b":2})", true, R"({ "a" : 1 })"},
    {"", false, nullptr},
    {"   ", false, nullptr},
    {R"("\q")", false, nullptr},
    {R"("\u12")", false, nullptr},
    {R"("\uzzzz")", false, nullptr},
    {"[true,false,null]", true, "[ true, false, null ]"},
    {"{", false, nullptr},
    {"[", false, nullptr},
    {"{1:2}", false, nullptr},
    {R"({"a" 1})", false, nullptr},
    {"-", false, nullptr},
    {"-.5e3", true, "-.5e3"},
};

BOOST_DATA_TEST_CASE(element_form_reads_what_it_can, bdata::make(parse_rows), row) {
    const auto e = parsed(row.text);
    BOOST_TEST(bool(e) == row.ok);
    if (e && row.printed) BOOST_TEST(e->to_string() == u(row.printed));
}

BOOST_AUTO_TEST_CASE(the_unit_ffff_survives_an_escape) {
    const auto e = parsed(R"("\uffff")");
    BOOST_REQUIRE(e);
    BOOST_TEST(static_cast<json::jvalue&>(*e).text() == UnicodeString(1, u'\uffff'));
}

BOOST_AUTO_TEST_CASE(typed_forms_want_their_kind_and_nothing_after_it) {
    json::jobject o;
    BOOST_TEST(json::parse(u(R"({"a":[1,{"b":null}]})"), o));
    BOOST_TEST(o.get_array(u"a").size() == 2u);
    BOOST_TEST(!json::parse(u(R"({"a":1} 2)"), o));
    BOOST_TEST(o.to_string() == u(R"({ "a" : 1 })")); // what was read before the error
    BOOST_TEST(!json::parse(u("[1]"), o));
    json::jarray a;
    BOOST_TEST(json::parse(u("[1,2]"), a));
    BOOST_TEST(a.size() == 2u);
    BOOST_TEST(!json::parse(u("{}"), a));
    json::jvalue v;
    BOOST_TEST(json::parse(u("true"), v));
    BOOST_TEST(v.type == json::jelement::type_boolean);
    BOOST_TEST(!json::parse(u("1 2"), v));
}

BOOST_AUTO_TEST_CASE(nesting_beyond_the_limit_fails_without_exhausting_the_stack) {
    const std::string deep(100000, '[');
    BOOST_TEST(!parsed(deep.c_str()));
    std::string ok(json::max_nesting_depth, '[');
    ok += std::string(json::max_nesting_depth, ']');
    BOOST_TEST(bool(parsed(ok.c_str())));
}

BOOST_AUTO_TEST_CASE(diagnostics_name_the_unexpected_token) {
    json::impl::jparser p;
    BOOST_REQUIRE(p.scan(u("[1 2]")));
    BOOST_REQUIRE(p.accept(json::impl::token_op, u"["));
    std::unique_ptr<json::jarray> a(p.parse_array());
    BOOST_TEST(p.error());
    BOOST_REQUIRE(!p.diagnostics().empty());
    BOOST_TEST(p.diagnostics().front() == UnicodeString(u"invalid token <number> expected <op>."));
    BOOST_TEST(!p.scan(u("nul")));
    BOOST_TEST(p.diagnostics().front() == UnicodeString(u"invalid token: nul"));
}

// Documents the strict reference reads must read to the same tree here, and what
// we print must be strict JSON it reads back to that tree.
const char* const reference_documents[] = {
    R"({"name":"Tessaline","version":[1,2,3],"ok":true,"none":null,"pi":3.14159,"e":-1.5E-7})",
    R"([{"a":{"b":{"c":[[],{}]}}}, "\u00e9\ud83d\ude00", "tab\there", 0, -0, 1e308])",
    R"({"dup":1,"dup":2})",
    R"("just a string")",
    "  [ 1 , 2 ]  ",
};

BOOST_DATA_TEST_CASE(reads_what_the_reference_reads_and_writes_what_it_accepts,
                     bdata::make(reference_documents), text) {
    const nlohmann::json reference = nlohmann::json::parse(text);
    const auto ours = parsed(text);
    BOOST_REQUIRE(ours);
    BOOST_TEST(reference_tree(*ours) == reference);
    BOOST_TEST(nlohmann::json::parse(ours->to_string().to_utf8()) == reference);
    json::http_request request(u"http://127.0.0.1/", *ours);
    BOOST_TEST(nlohmann::json::parse(body_text(request)) == reference);
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(json_request_body)

struct Temp_File {
    std::filesystem::path path;
    explicit Temp_File(const std::string& bytes) {
        path = std::filesystem::temp_directory_path() /
               ("json_body_" + std::to_string(::getpid()) + "_" + std::to_string(bytes.size()) + ".bin");
        std::ofstream(path, std::ios::binary) << bytes;
    }
    ~Temp_File() { std::filesystem::remove(path); }
};

BOOST_AUTO_TEST_CASE(a_document_without_files_is_one_memory_piece) {
    json::jobject o;
    o.set(u"k", json::jvalue(u("ż")));
    json::http_request r(u"http://127.0.0.1/", o);
    BOOST_REQUIRE(r.parts().size() == 1u);
    BOOST_TEST(r.parts()[0].kind == 0);
    BOOST_TEST(sent_body(r) == "{ \"k\" : \"\xc5\xbc\" }");
}

BOOST_DATA_TEST_CASE(a_file_value_is_sent_as_base64_between_two_memory_pieces,
                     bdata::make({std::size_t(0), std::size_t(1), std::size_t(4), std::size_t(767),
                                  std::size_t(768), std::size_t(5000)}),
                     size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7 + 3);
    const Temp_File file(bytes);
    json::jobject o;
    o.set(u"a", json::jvalue(u"x"));
    o.set(u"file", json::jvalue::from_file(file.path.c_str()));
    o.set(u"z", json::jvalue(u"y"));
    json::http_request r(u"http://127.0.0.1/", o);
    BOOST_REQUIRE(r.parts().size() == 3u);
    BOOST_TEST(r.parts()[1].kind == 1);
    BOOST_TEST(r.parts()[1].length == (size + 2) / 3 * 4);
    // Sending twice sends the same body, each time from the first piece.
    const std::string first = sent_body(r);
    BOOST_TEST(sent_body(r) == first);
    const nlohmann::json sent = nlohmann::json::parse(first);
    std::string expected;
    json::impl::to_base64(bytes.data(), bytes.size(), expected, true);
    BOOST_TEST(sent["file"].get<std::string>() == expected);
    BOOST_TEST(sent["z"].get<std::string>() == "y");
    // Printing names the file rather than reading it.
    BOOST_TEST(o.find(u"file")->to_string().to_utf8() == "\"" + file.path.string() + "\"");
}

BOOST_AUTO_TEST_CASE(a_missing_file_fails_the_request_but_still_prints) {
    json::jobject o;
    o.set(u"file", json::jvalue::from_file("/nonexistent/report.png"));
    try {
        json::http_request r(u"http://127.0.0.1/", o);
        BOOST_FAIL("no request may come into being");
    } catch (const std::runtime_error& e) {
        BOOST_TEST(std::string(e.what()) == "cannot read file");
    }
    BOOST_TEST(o.to_string() == u(R"({ "file" : "/nonexistent/report.png" })"));
}

BOOST_AUTO_TEST_CASE(a_file_gone_before_sending_throws_cannot_open_resource) {
    auto file = std::make_unique<Temp_File>("abc");
    json::jobject o;
    o.set(u"file", json::jvalue::from_file(file->path.c_str()));
    json::http_request r(u"http://127.0.0.1/", o);
    file.reset();
    try {
        sent_body(r);
        BOOST_FAIL("reading the body must throw");
    } catch (const std::runtime_error& e) {
        BOOST_TEST(std::string(e.what()) == "cannot open resource");
    }
}

BOOST_AUTO_TEST_CASE(basic_authentication_is_the_base64_of_user_and_password) {
    json::jobject o;
    json::http_request r(u"http://127.0.0.1/", o);
    r.add_basic_authentication(u"Aladdin", u"open sesame");
    BOOST_REQUIRE(r.headers().size() == 1u);
    BOOST_TEST(r.headers()[0] == UnicodeString(u"Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="));
}

BOOST_AUTO_TEST_SUITE_END()
