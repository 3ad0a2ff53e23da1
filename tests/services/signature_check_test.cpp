// Downloads are checked before they run: minisign signatures made here with a test
// key, and every way a file, a signature or a key can be wrong.
#include "services/signature_check.h"

#include "../minisign_test_key.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <memory>
#include <string>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace signature {
std::ostream& operator<<(std::ostream& os, Check_Result r) {
    return os << result_text(r);
}
} // namespace signature

namespace {

struct Case_Row {
    const char* name;
    signature::Check_Result expected;
};
std::ostream& operator<<(std::ostream& os, const Case_Row& r) {
    return os << r.name;
}

const Case_Row case_rows[] = {
    {"good", signature::Check_Result::good},
    {"flipped byte in the file", signature::Check_Result::not_matching},
    {"flipped byte in the signature", signature::Check_Result::not_matching},
    {"wrong key", signature::Check_Result::wrong_key},
    {"other key with the same id", signature::Check_Result::not_matching},
    {"altered trusted comment", signature::Check_Result::not_matching},
    {"truncated signature file", signature::Check_Result::bad_signature},
    {"broken key", signature::Check_Result::bad_key},
};

} // namespace

BOOST_AUTO_TEST_SUITE(signature_check)

BOOST_DATA_TEST_CASE(every_kind_of_wrong_is_refused, bdata::make(case_rows), row) {
    const Test_Key key(7);
    const Test_Key other(9);
    const Test_Key same_id_other(7);
    std::string file = "#!/bin/sh\necho plug-in update\n";
    std::string sig = key.signature_of(file, "timestamp:1700000000\tfile:update.tar");
    std::string public_key = key.public_text();
    const std::string name = row.name;
    if (name == "flipped byte in the file") file[3] ^= 1;
    if (name == "flipped byte in the signature") {
        const auto second_line = sig.find('\n') + 1;
        sig[second_line + 20] = sig[second_line + 20] == 'A' ? 'B' : 'A';
    }
    if (name == "wrong key") public_key = other.public_text();
    if (name == "other key with the same id") public_key = same_id_other.public_text();
    if (name == "altered trusted comment") sig.replace(sig.find("timestamp:1"), 11, "timestamp:2");
    if (name == "truncated signature file") sig.resize(sig.size() / 2);
    if (name == "broken key") public_key = "untrusted comment: x\nnot a key\n";
    BOOST_TEST(signature::check_bytes(file, sig, public_key) == row.expected);
}

BOOST_AUTO_TEST_CASE(the_pinned_key_is_in_force_unless_a_setting_names_another) {
    BOOST_TEST(signature::key_in_force(u"") == signature::pinned_public_key);
    BOOST_TEST(signature::key_in_force(u"  RWQabc ") == "RWQabc");
    // The pinned key is a well-formed minisign key.
    BOOST_TEST(signature::check_bytes("x", "", signature::pinned_public_key) ==
               signature::Check_Result::bad_signature);
}

struct Version_Row {
    const char* a;
    const char* b;
    int order;
};
std::ostream& operator<<(std::ostream& os, const Version_Row& r) {
    return os << r.a << " vs " << r.b;
}
const Version_Row version_rows[] = {
    {"2.3", "2.10", -1}, {"3.0.0", "2.99.99", 1}, {"1.2", "1.2.0", 0}, {"1.2.0.1", "1.2", 1}, {"10", "9", 1},
    {"", "0", 0},        {"2.x", "2.0", 0},
};

BOOST_DATA_TEST_CASE(versions_compare_as_numbers_part_by_part, bdata::make(version_rows), row) {
    BOOST_TEST(compare_versions(row.a, row.b) == row.order);
    BOOST_TEST(compare_versions(row.b, row.a) == -row.order);
}

BOOST_AUTO_TEST_SUITE_END()
