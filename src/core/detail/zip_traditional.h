// The old PKWARE encryption of zip entries ("traditional", ZipCrypto): three keys stirred by the
// password and by every plain byte, and the 12-byte header before the entry's data.
#pragma once

#include <cstddef>
#include <cstdint>

namespace detail {

// The header the encrypted data starts with: random bytes whose last one tells a wrong password
// (a check byte; older writers made the last two a check word, read here by its last byte).
constexpr std::size_t zip_traditional_header_bytes = 12;

class Zip_Traditional_Keys {
public:
    // The keys the password (its bytes as given, without the final zero) leaves.
    explicit Zip_Traditional_Keys(const char* password);
    ~Zip_Traditional_Keys();
    Zip_Traditional_Keys(const Zip_Traditional_Keys&) = delete;
    Zip_Traditional_Keys& operator=(const Zip_Traditional_Keys&) = delete;

    // Turns n encrypted bytes into plain ones in place (the keys follow the plain bytes).
    void decrypt(unsigned char* data, std::size_t n);

private:
    void stir(unsigned char plain);
    unsigned char key_byte() const;

    std::uint32_t keys_[3];
};

// The byte the decrypted header must end with: the high byte of the entry's CRC, or, where the
// sizes and CRC follow the data (flag bit 3) and so were not known when the header was made, the
// high byte of the local record's modification time.
inline unsigned char zip_traditional_check_byte(std::uint32_t flags, std::uint32_t crc,
                                                std::uint32_t dos_time) {
    return static_cast<unsigned char>((flags & 8) != 0 ? (dos_time >> 8) & 0xFF : crc >> 24);
}

} // namespace detail
