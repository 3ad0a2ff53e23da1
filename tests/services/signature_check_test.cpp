// Downloads are checked before they run: minisign signatures made here with a test
// key, and every way a file, a signature or a key can be wrong.
#include "services/signature_check.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <openssl/evp.h>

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

std::string base64(const std::vector<unsigned char>& bytes) {
    std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

struct Test_Key {
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key{nullptr, EVP_PKEY_free};
    std::vector<unsigned char> id;

    explicit Test_Key(unsigned char id_byte) : id(8, id_byte) {
        std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX*)> ctx(
            EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
        EVP_PKEY* made = nullptr;
        EVP_PKEY_keygen_init(ctx.get());
        EVP_PKEY_keygen(ctx.get(), &made);
        key.reset(made);
    }
    std::string public_text() const {
        std::vector<unsigned char> raw(32);
        std::size_t length = raw.size();
        EVP_PKEY_get_raw_public_key(key.get(), raw.data(), &length);
        std::vector<unsigned char> bytes{'E', 'd'};
        bytes.insert(bytes.end(), id.begin(), id.end());
        bytes.insert(bytes.end(), raw.begin(), raw.end());
        return "untrusted comment: test key\n" + base64(bytes) + "\n";
    }
    std::vector<unsigned char> sign(const std::vector<unsigned char>& message) const {
        std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get());
        std::vector<unsigned char> sig(64);
        std::size_t length = sig.size();
        EVP_DigestSign(ctx.get(), sig.data(), &length, message.data(), message.size());
        return sig;
    }
    // minisign's signature file of bytes.
    std::string signature_of(const std::string& bytes, const std::string& trusted) const {
        std::vector<unsigned char> digest(64);
        unsigned int n = 0;
        EVP_Digest(bytes.data(), bytes.size(), digest.data(), &n, EVP_blake2b512(), nullptr);
        const std::vector<unsigned char> file_sig = sign(digest);
        std::vector<unsigned char> line{'E', 'D'};
        line.insert(line.end(), id.begin(), id.end());
        line.insert(line.end(), file_sig.begin(), file_sig.end());
        std::vector<unsigned char> global_message = file_sig;
        global_message.insert(global_message.end(), trusted.begin(), trusted.end());
        return "untrusted comment: signature from test key\n" + base64(line) +
               "\ntrusted comment: " + trusted + "\n" + base64(sign(global_message)) + "\n";
    }
};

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
