// WinZip AES entries of zip archives: the keys from the password, the cipher and the
// authentication code, shared by the archive reader and writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace detail {

// The entry's headers give this method; its extra field (id 0x9901) gives the real one.
constexpr std::uint32_t zip_aes_method = 99;
constexpr std::uint16_t zip_aes_extra_id = 0x9901;
constexpr std::size_t zip_aes_extra_data_bytes = 7;
constexpr std::size_t zip_aes_verifier_bytes = 2;
constexpr std::size_t zip_aes_mac_bytes = 10;
// Key strength 3: AES-256, the one new entries get.
constexpr int zip_aes_strongest = 3;

// The salt's size for key strength 1, 2 or 3 (AES-128, -192, -256); 0 for any other.
std::size_t zip_aes_salt_bytes(int strength);

// What the salt and the password give: the cipher's key, the key of the authentication code
// and the two bytes that tell a wrong password before any data is read.
struct Zip_Aes_Keys {
    std::vector<unsigned char> cipher_key;
    std::vector<unsigned char> mac_key;
    unsigned char verifier[zip_aes_verifier_bytes] = {};
};

// PBKDF2-HMAC-SHA1, 1000 rounds. False when the strength is unknown or the library fails.
bool derive_zip_aes_keys(const char* password, const unsigned char* salt, int strength, Zip_Aes_Keys& keys);

// AES in counter mode as WinZip writes it: the counter block is a 128-bit little-endian number
// starting at 1 (not the big-endian counter of the usual CTR mode). The same call encrypts
// and decrypts.
class Zip_Aes_Cipher {
public:
    Zip_Aes_Cipher();
    ~Zip_Aes_Cipher();
    Zip_Aes_Cipher(const Zip_Aes_Cipher&) = delete;
    Zip_Aes_Cipher& operator=(const Zip_Aes_Cipher&) = delete;

    bool start(const std::vector<unsigned char>& key);
    // XORs the key stream into data in place; false when the library fails or the cipher was
    // never started.
    bool apply(unsigned char* data, std::size_t n);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// HMAC-SHA1 over the encrypted bytes; the entry keeps its first 10 bytes.
class Zip_Aes_Mac {
public:
    Zip_Aes_Mac();
    ~Zip_Aes_Mac();
    Zip_Aes_Mac(const Zip_Aes_Mac&) = delete;
    Zip_Aes_Mac& operator=(const Zip_Aes_Mac&) = delete;

    bool start(const std::vector<unsigned char>& key);
    bool update(const unsigned char* data, std::size_t n);
    bool finish(unsigned char (&code)[zip_aes_mac_bytes]);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Compares two codes in a time that does not depend on where they differ.
bool zip_aes_codes_equal(const unsigned char* a, const unsigned char* b, std::size_t n);

// What an entry's extra field (id 0x9901) says; found is false when the field is missing.
struct Zip_Aes_Field {
    bool found = false;
    unsigned vendor_version = 0; // 1: the CRC is kept; 2: it is 0 and not checked
    int strength = 0;
    unsigned method = 0; // of the data inside the encryption
};
Zip_Aes_Field find_zip_aes_field(const unsigned char* extra, std::size_t size);

// The local header offset a central directory entry (its 46 fixed bytes and its extra field)
// gives, from its zip64 field when the 32-bit one holds the marker.
std::uint64_t zip_central_local_offset(const unsigned char* header, const unsigned char* extra,
                                       std::size_t extra_size);

// An entry's sizes as its central record gives them: compressed and uncompressed hold the record's
// 32-bit fields, and each that holds the marker 0xFFFFFFFF is replaced by its 64-bit value from
// the extra field's zip64 field (uncompressed first, then compressed). False, the sizes left as
// they were, when a marked size has no value there.
bool zip_central_sizes(std::uint64_t& compressed, std::uint64_t& uncompressed, const unsigned char* extra,
                       std::size_t extra_size);

// This program's field of a deflated entry's central record (written by
// Zip_Write_File::write_file_entry): the CRC-32 of the entry's stored bytes as they were written,
// with the CRC and size of the data they inflate to. A reader that finds the stored bytes summing
// to it, and the record's own checksum and size equal to those beside it, knows the entry reads
// back whole without inflating it (Zip_File::stored_bytes_match_their_sum); other readers skip
// the field, as every unknown one.
constexpr std::uint16_t zip_stored_sum_id = 0x5354;
constexpr std::size_t zip_stored_sum_data_bytes = 17;
constexpr unsigned zip_stored_sum_version = 1;
struct Zip_Stored_Sum {
    bool found = false;
    std::uint32_t stored_crc = 0;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
};
// The field with its id and length, to be put among a central record's extra fields.
std::vector<unsigned char> zip_stored_sum_field(std::uint32_t stored_crc, std::uint32_t crc,
                                                std::uint64_t size);
// The field of an extra field's bytes (found false when there is none of this version and length).
Zip_Stored_Sum find_zip_stored_sum(const unsigned char* extra, std::size_t size);

// Little-endian numbers of 1 to 8 bytes.
std::uint64_t zip_get_le(const unsigned char* at, int bytes);
void zip_put_le(unsigned char* at, std::uint64_t value, int bytes);

// Fills out with bytes from the system's random source; false when it has none.
bool zip_aes_random_salt(unsigned char* out, std::size_t n);

} // namespace detail
