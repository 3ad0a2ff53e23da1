/*
 * Decrypts traditional zip data by stirring three 32-bit keys, first with the password and then
 * with each plain byte, so bytes must be passed in order from the header on.
 */
#include "core/detail/zip_traditional.h"

#include <zlib.h>

namespace detail {

namespace {

// One byte of the archives' CRC-32 without its pre- and post-inversion, as the key schedule uses it.
std::uint32_t crc_step(std::uint32_t crc, unsigned char byte) {
    static const z_crc_t* const table = get_crc_table();
    return (crc >> 8) ^ static_cast<std::uint32_t>(table[(crc ^ byte) & 0xFF]);
}

} // namespace

Zip_Traditional_Keys::Zip_Traditional_Keys(const char* password)
    : keys_{0x12345678u, 0x23456789u, 0x34567890u} {
    for (const char* p = password; p && *p; ++p)
        stir(static_cast<unsigned char>(*p));
}

Zip_Traditional_Keys::~Zip_Traditional_Keys() {
    // Volatile keeps these last writes to a dying object.
    volatile std::uint32_t* keys = keys_;
    for (int i = 0; i < 3; ++i)
        keys[i] = 0;
}

void Zip_Traditional_Keys::stir(unsigned char plain) {
    keys_[0] = crc_step(keys_[0], plain);
    keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
    keys_[2] = crc_step(keys_[2], static_cast<unsigned char>(keys_[1] >> 24));
}

unsigned char Zip_Traditional_Keys::key_byte() const {
    // Only the low 16 bits count: 0x10 gives t = 0x12, then 0x12 * 0x13 = 0x156, so the byte is 1.
    const std::uint32_t t = (keys_[2] | 2) & 0xFFFF;
    return static_cast<unsigned char>((t * (t ^ 1)) >> 8);
}

void Zip_Traditional_Keys::decrypt(unsigned char* data, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        // Decrypted before stirring, as the next key byte depends on this plain one.
        data[i] = static_cast<unsigned char>(data[i] ^ key_byte());
        stir(data[i]);
    }
}

} // namespace detail
