#include "crash64/json.h"
#include "crash64/json_text.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cstdlib>
#include <ctime>
#include <string>

namespace bdata = boost::unit_test::data;

namespace {

// Sets TZ for one scope.
class Scoped_Zone {
public:
    explicit Scoped_Zone(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old, had_ = true;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~Scoped_Zone() {
        if (had_)
            ::setenv("TZ", old_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::string old_;
    bool had_ = false;
};

} // namespace

BOOST_AUTO_TEST_SUITE(json_text)

struct Base64_Row {
    std::string bytes;
    const char* completed;
    const char* bare;
};
std::ostream& operator<<(std::ostream& os, const Base64_Row& r) {
    return os << r.bytes.size() << " bytes";
}

const Base64_Row base64_rows[] = {
    {"", "", ""},
    {"f", "Zg==", "Zg"},
    {"fo", "Zm8=", "Zm8"},
    {"foo", "Zm9v", "Zm9v"},
    {"foob", "Zm9vYg==", "Zm9vYg"},
    {std::string("\xff\xfe\x00", 3), "//4A", "//4A"},
};

BOOST_DATA_TEST_CASE(base64_with_and_without_completion, bdata::make(base64_rows), row) {
    std::string narrow;
    json::impl::to_base64(row.bytes.data(), row.bytes.size(), narrow, true);
    BOOST_TEST(narrow == row.completed);
    json::impl::to_base64(row.bytes.data(), row.bytes.size(), narrow, false);
    BOOST_TEST(narrow == row.bare);
    UnicodeString wide;
    json::impl::to_base64(row.bytes.data(), row.bytes.size(), wide, true);
    BOOST_TEST(wide.to_utf8() == row.completed);
}

BOOST_AUTO_TEST_CASE(utf8_round_trip_and_the_empty_text) {
    const json::impl::Byte_Text empty = json::impl::unicode_to_utf8(UnicodeString());
    BOOST_TEST(empty.length == 0u);
    BOOST_TEST(empty.bytes[0] == '\0');
    const UnicodeString text = UnicodeString::from_utf8("Błąd \xf0\x9f\x98\x80");
    const json::impl::Byte_Text bytes = json::impl::unicode_to_utf8(text);
    UnicodeString back;
    json::impl::utf8_to_unicode(bytes.bytes.get(), bytes.length, back);
    BOOST_TEST(back == text);
    BOOST_TEST(bytes.bytes[bytes.length] == '\0');
}

struct Zone_Row {
    const char* tz;
    int bias;
    const char* suffix;
};
std::ostream& operator<<(std::ostream& os, const Zone_Row& r) {
    return os << r.tz;
}

// POSIX TZ offsets count west of UTC: "X-5:30" lies five and a half hours east.
const Zone_Row zone_rows[] = {
    {"UTC0", 0, "Z"},           {"IST-5:30", -330, "+05:30"}, {"CET-1CEST,M3.5.0,M10.5.0/3", -60, "+01:00"},
    {"XYZ3:30", 210, "-03:30"}, {"XYZ1", 60, "-01:00"},
};

BOOST_DATA_TEST_CASE(the_zone_suffix_follows_the_standard_bias, bdata::make(zone_rows), row) {
    const Scoped_Zone zone(row.tz);
    BOOST_TEST(json::impl::standard_bias_minutes() == row.bias);
    BOOST_TEST(json::impl::zone_suffix(row.bias).to_utf8() == row.suffix);
    const UnicodeString text = json::jvalue::to_wstring(std::chrono::system_clock::now());
    BOOST_TEST(text.to_utf8().ends_with(row.suffix));
    BOOST_TEST(text.pos(u'T') > 0);
}

struct Date_Row {
    const char* text;
    bool ok;
    json::impl::Calendar_Fields fields;
};
std::ostream& operator<<(std::ostream& os, const Date_Row& r) {
    return os << r.text;
}

const Date_Row date_rows[] = {
    {"2024-03-07", true, {2024, 3, 7, 0, 0, 0}},
    {"20240307", true, {2024, 3, 7, 0, 0, 0}},
    {"-2024", true, {2024, 0, 0, 0, 0, 0}},
    {"2024-03-07T14:05:09", true, {2024, 3, 7, 14, 5, 9}},
    {"2024-03-07T1405", true, {2024, 3, 7, 14, 5, 0}},
    {"2024-03-07T140509", true, {2024, 3, 7, 14, 5, 9}},
    {"2024-03-07T14:05:09Z", true, {2024, 3, 7, 14, 5, 9}},
    {"2024-03-07T14:05:09+05:30", true, {2024, 3, 7, 8, 35, 9}},
    {"2024-03-07T00:10:00+0100", true, {2024, 3, 6, 23, 10, 0}},
    {"2024-12-31T23:30:00-01", true, {2025, 1, 1, 0, 30, 0}},
    {"2024-W10", false, {}},
    {"2024-3-07", false, {}},
    {"2024-0307", false, {}},
    {"2024-03-07T14:05:09Zx", false, {}},
    {"2024-03-07 ", false, {}},
    {"", false, {}},
};

BOOST_DATA_TEST_CASE(the_date_time_reader, bdata::make(date_rows), row) {
    const Scoped_Zone zone("UTC0");
    json::impl::Calendar_Fields f;
    BOOST_TEST(json::impl::datetime::parser().try_parse(UnicodeString::from_utf8(row.text), f) == row.ok);
    if (!row.ok) return;
    BOOST_TEST(f.year == row.fields.year);
    BOOST_TEST(f.month == row.fields.month);
    BOOST_TEST(f.day == row.fields.day);
    BOOST_TEST(f.hour == row.fields.hour);
    BOOST_TEST(f.minute == row.fields.minute);
    BOOST_TEST(f.second == row.fields.second);
}

BOOST_AUTO_TEST_CASE(a_zoned_time_is_read_as_local_standard_time) {
    const Scoped_Zone zone("IST-5:30");
    json::impl::Calendar_Fields f;
    BOOST_REQUIRE(json::impl::datetime::parser().try_parse(u"2024-03-07T12:00:00Z", f));
    BOOST_TEST(f.hour == 17);
    BOOST_TEST(f.minute == 30);
}

BOOST_AUTO_TEST_SUITE_END()
