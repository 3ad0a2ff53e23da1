// The base64 reading shared by the signature files and the version service's answers.
#include "services/detail/base64_text.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>
#include <string>

namespace bdata = boost::unit_test::data;

namespace {

struct Base64_Row {
    const char* text;
    bool read;
    const char* bytes; // what a read text holds
};
// Boost.Test prints the row with this when it names the data sample of a case; only the text is
// needed to find it.
std::ostream& operator<<(std::ostream& os, const Base64_Row& r) {
    return os << '"' << r.text << '"';
}

// Padding must complete the last group of four and end the text, while white space anywhere is
// skipped.
const Base64_Row base64_rows[] = {
    {"TWFu", true, "Man"},   {"TWE=", true, "Ma"},         {"TQ==", true, "M"},
    {"", true, ""},          {" TW\r\nFu\t", true, "Man"}, {"TQ===", false, ""},
    {"TQ==TQ==", false, ""}, {"TW*u", false, ""},          {"TW-u", false, ""},
};

} // namespace

BOOST_AUTO_TEST_SUITE(base64_text)

BOOST_DATA_TEST_CASE(base64_text_reads_or_is_refused, bdata::make(base64_rows), row) {
    // Starts filled, so a decoder that appended instead of replacing would fail even on the empty
    // text.
    std::vector<std::uint8_t> out{1, 2, 3};
    BOOST_TEST(detail::decode_base64(row.text, out) == row.read);
    if (row.read) BOOST_TEST(std::string(out.begin(), out.end()) == row.bytes);
}

BOOST_AUTO_TEST_SUITE_END()
