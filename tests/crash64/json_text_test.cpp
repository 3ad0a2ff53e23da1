#include "crash64/json.h"
#include "crash64/json_text.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

namespace bdata = boost::unit_test::data;

namespace {

std::chrono::system_clock::time_point utc_time(int y, int mo, int d, int h, int mi, int s) {
    using namespace std::chrono;
    return sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s};
}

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
    // In January no row's zone keeps summer time: the offset in force is the standard one.
    const UnicodeString text = json::jvalue::to_wstring(utc_time(2024, 1, 15, 12, 0, 0));
    BOOST_TEST(text.to_utf8().ends_with(row.suffix));
    BOOST_TEST(text.pos(u'T') > 0);
}

// Date-times written for the JSON documents: ISO 8601 with the offset in force at
// that moment, read back by the program's own reader to the same instant. Winter,
// summer and the seconds around both change-overs of a zone with summer time, and
// zones without it.
struct Written_Row {
    const char* tz;
    int year, month, day, hour, minute, second; // UTC
    const char* text;
};
std::ostream& operator<<(std::ostream& os, const Written_Row& r) {
    return os << r.tz << " " << r.text;
}
const Written_Row written_rows[] = {
    {"Europe/Warsaw", 2024, 1, 15, 12, 0, 0, "2024-01-15T13:00:00+01:00"},
    {"Europe/Warsaw", 2024, 7, 15, 12, 0, 0, "2024-07-15T14:00:00+02:00"},
    {"Europe/Warsaw", 2024, 3, 31, 0, 59, 59, "2024-03-31T01:59:59+01:00"},
    {"Europe/Warsaw", 2024, 3, 31, 1, 0, 0, "2024-03-31T03:00:00+02:00"},
    {"Europe/Warsaw", 2024, 10, 27, 0, 59, 59, "2024-10-27T02:59:59+02:00"},
    {"Europe/Warsaw", 2024, 10, 27, 1, 0, 0, "2024-10-27T02:00:00+01:00"},
    {"Europe/Warsaw", 2024, 12, 31, 23, 30, 0, "2025-01-01T00:30:00+01:00"},
    {"Asia/Kolkata", 2024, 7, 15, 12, 0, 0, "2024-07-15T17:30:00+05:30"},
    {"America/St_Johns", 2024, 7, 15, 12, 0, 0, "2024-07-15T09:30:00-02:30"},
    {"UTC0", 2024, 7, 15, 12, 0, 0, "2024-07-15T12:00:00Z"},
};

BOOST_DATA_TEST_CASE(a_written_date_time_is_iso_8601_and_reads_back_to_the_same_instant,
                     bdata::make(written_rows), row) {
    const Scoped_Zone zone(row.tz);
    const auto when = utc_time(row.year, row.month, row.day, row.hour, row.minute, row.second);
    const UnicodeString text = json::impl::date_time_text(when);
    BOOST_TEST(text.to_utf8() == row.text);
    // The reader gives local standard time: plus the standard bias, that is UTC.
    json::impl::Calendar_Fields f;
    BOOST_TEST_REQUIRE(json::impl::datetime::parser().try_parse(text, f));
    using namespace std::chrono;
    const auto read = sys_days{year{f.year} / f.month / f.day} + hours{f.hour} + minutes{f.minute} +
                      seconds{f.second} + minutes{json::impl::standard_bias_minutes()};
    BOOST_TEST((read == time_point_cast<seconds>(when)));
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
