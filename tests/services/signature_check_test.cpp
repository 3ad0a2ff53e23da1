// Downloads are checked before they run: minisign signatures made here with a test
// key, and every way a file, a signature or a key can be wrong.
#include "services/signature_check.h"

#include "../minisign_test_key.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace signature {
// Signs made-up contents with Test_Key, damages them or misstates their claim, and compares the
// answers of the signature functions with tables of expected results. The rows and both result
// types have stream operators so that Boost.Test can print them; those for the results stand in
// the namespace of their types, where argument-dependent lookup finds them. The last case repeats
// the check on content delivered in pieces and on real files.
std::ostream& operator<<(std::ostream& os, Check_Result r) {
    return os << result_text(r);
}
std::ostream& operator<<(std::ostream& os, Claim_Result r) {
    return os << claim_text(r);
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

// The test picks the damage by comparing these names as text. A name changed only here leaves the
// input whole, and its row then fails because the check answers good.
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
    // Made with the same number as key, so the ids agree, and the failure shows only when the
    // signature itself is verified: not_matching, where the key made with 9 gives wrong_key.
    const Test_Key same_id_other(7);
    std::string file = "#!/bin/sh\necho plug-in update\n";
    std::string sig = key.signature_of(file, "timestamp:1700000000\tfile:update.tar");
    std::string public_key = key.public_text();
    const std::string name = row.name;
    // Turns the 'b' of "/bin" into 'c' and leaves the length alone, so only the content differs.
    if (name == "flipped byte in the file") file[3] ^= 1;
    if (name == "flipped byte in the signature") {
        const auto second_line = sig.find('\n') + 1;
        // The second line is base64 of two algorithm bytes, eight key id bytes and the signature.
        // Character 20 starts at bit 120, in byte 15, past the ten leading bytes, so the id still
        // fits. Swapping 'A' and 'B' keeps the text valid base64 and is certain to change it.
        sig[second_line + 20] = sig[second_line + 20] == 'A' ? 'B' : 'A';
    }
    if (name == "wrong key") public_key = other.public_text();
    if (name == "other key with the same id") public_key = same_id_other.public_text();
    // Same length, one digit changed. The signature over the file still holds; the second one,
    // which covers the trusted comment, does not.
    if (name == "altered trusted comment") sig.replace(sig.find("timestamp:1"), 11, "timestamp:2");
    if (name == "truncated signature file") sig.resize(sig.size() / 2);
    if (name == "broken key") public_key = "untrusted comment: x\nnot a key\n";
    BOOST_TEST(signature::check_bytes(file, sig, public_key) == row.expected);
}

BOOST_AUTO_TEST_CASE(the_pinned_key_is_in_force_unless_a_setting_names_another) {
    BOOST_TEST(signature::key_in_force(u"") == signature::pinned_public_key);
    // Spaces around the key in the setting are dropped.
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
// Parts compare as numbers, so "2.3" is below "2.10" because 3 is below 10. A part that is absent
// or not a number counts as 0: "1.2" equals "1.2.0" and "2.x" equals "2.0".
const Version_Row version_rows[] = {
    {"2.3", "2.10", -1}, {"3.0.0", "2.99.99", 1}, {"1.2", "1.2.0", 0}, {"1.2.0.1", "1.2", 1}, {"10", "9", 1},
    {"", "0", 0},        {"2.x", "2.0", 0},
};

BOOST_DATA_TEST_CASE(versions_compare_as_numbers_part_by_part, bdata::make(version_rows), row) {
    BOOST_TEST(compare_versions(row.a, row.b) == row.order);
    // Swapping the sides must flip the sign, so the answer has to be exactly -1, 0 or 1.
    BOOST_TEST(compare_versions(row.b, row.a) == -row.order);
}

// What a trusted comment claims, against what was asked for: file "setup.bin" of
// product "tessaline", 2.27.1 running, 2.28.0 accepted before.
struct Claim_Row {
    const char* comment;
    signature::Claim_Result expected;
    bool prerelease_running;
};
std::ostream& operator<<(std::ostream& os, const Claim_Row& r) {
    return os << r.comment;
}
// The order of the fields is free, but a second "file:" or a version with a suffix voids the
// claim. The version accepted before may come again: 2.28.0 is good. 2.9.9 is below both limits
// and reports not_newer, so that test comes first. 2.27.1 counts as newer only for a running
// prerelease, and then fails against 2.28.0 as rolled_back.
const Claim_Row claim_rows[] = {
    {"file:setup.bin version:2.29.0 product:tessaline", signature::Claim_Result::good, false},
    {"timestamp:1700000000\tfile:setup.bin\tversion:2.28.0\tproduct:tessaline", signature::Claim_Result::good,
     false},
    {"product:tessaline version:3 file:setup.bin", signature::Claim_Result::good, false},
    {"timestamp:1700000000\tfile:setup.bin", signature::Claim_Result::no_claim, false},
    {"file:setup.bin version:2.29.0 product:tessaline file:other", signature::Claim_Result::no_claim, false},
    {"file:setup.bin version:2.29.0-beta product:tessaline", signature::Claim_Result::no_claim, false},
    {"file:setup.bin version:.2 product:tessaline", signature::Claim_Result::no_claim, false},
    {"file:setup.bin.old version:2.29.0 product:tessaline", signature::Claim_Result::other_file, false},
    {"file:setup.bin version:2.29.0 product:ts_issues.so", signature::Claim_Result::other_product, false},
    {"file:setup.bin version:2.27.1 product:tessaline", signature::Claim_Result::not_newer, false},
    {"file:setup.bin version:2.27.1 product:tessaline", signature::Claim_Result::rolled_back, true},
    {"file:setup.bin version:2.9.9 product:tessaline", signature::Claim_Result::not_newer, false},
    {"file:setup.bin version:2.27.5 product:tessaline", signature::Claim_Result::rolled_back, false},
};

BOOST_DATA_TEST_CASE(a_signed_file_is_taken_only_as_what_was_asked_for, bdata::make(claim_rows), row) {
    const signature::Expected_Release expected{"setup.bin", "tessaline", "2.27.1", "2.28.0",
                                               row.prerelease_running};
    BOOST_TEST(signature::check_release_claim(row.comment, expected) == row.expected,
               signature::claim_text(signature::check_release_claim(row.comment, expected)));
}

// The signature is read and its comment checked before the file; the file is then
// hashed in pieces of any size.
BOOST_AUTO_TEST_CASE(a_file_read_in_pieces_checks_as_the_whole) {
    const Test_Key key(7);
    std::string file(200'000, '\0');
    // The values repeat every 251 bytes, which matches no power of two, so whole blocks put in the
    // wrong order would change the hash.
    for (std::size_t i = 0; i < file.size(); ++i)
        file[i] = static_cast<char>(i * 7919 % 251);
    // Filled once and used for all the passes below, so a pass must leave it usable for the next.
    signature::Read_Signature read;
    BOOST_TEST_REQUIRE(signature::read_signature(key.signature_of(file, "file:f version:1 product:p"),
                                                 key.public_text(), read) == signature::Check_Result::good);
    BOOST_TEST(read.trusted_comment == "file:f version:1 product:p");
    // Single bytes, an odd size that fits no block, and a size larger than the whole file.
    for (const std::size_t piece : {std::size_t(1), std::size_t(4093), std::size_t(1) << 20}) {
        std::size_t at = 0;
        std::string first;
        const auto reader = [&](unsigned char* buffer, std::size_t size) {
            // Never more than the buffer holds or the file has left. Once everything is delivered
            // this is 0, which ends the input.
            const std::size_t n = std::min({size, piece, file.size() - at});
            std::memcpy(buffer, file.data() + at, n);
            at += n;
            return static_cast<std::ptrdiff_t>(n);
        };
        BOOST_TEST(signature::check_pieces(reader, read, &first) == signature::Check_Result::good);
        // The first four bytes must be gathered across calls: with pieces of one byte they arrive
        // in four reads.
        BOOST_TEST(first == file.substr(0, 4));
    }
    std::size_t at = 0;
    // Three reads of one byte, then -1. A negative count is a read error and must not pass for the
    // end of the file.
    const auto failing = [&](unsigned char*, std::size_t) { return at++ < 3 ? 1 : -1; };
    BOOST_TEST(signature::check_pieces(failing, read) == signature::Check_Result::unreadable_file);
    // The same from files on disk.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tessaline-signature-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The unnamed stream closes at the end of the statement, so the bytes are written out before
    // check_file opens the file.
    std::ofstream(folder / "f", std::ios::binary) << file;
    std::ofstream(folder / "f.minisig", std::ios::binary)
        << key.signature_of(file, "file:f version:1 product:p");
    const auto in = [&](const char* name) { return UnicodeString::from_utf8((folder / name).string()); };
    const signature::Check_Result whole = signature::check_file(in("f"), in("f.minisig"), key.public_text());
    // One byte more than was signed, with the signature file left as it was.
    std::ofstream(folder / "f", std::ios::binary | std::ios::app) << "x";
    const signature::Check_Result grown = signature::check_file(in("f"), in("f.minisig"), key.public_text());
    std::filesystem::remove_all(folder);
    BOOST_TEST(whole == signature::Check_Result::good);
    BOOST_TEST(grown == signature::Check_Result::not_matching);
}

BOOST_AUTO_TEST_SUITE_END()
