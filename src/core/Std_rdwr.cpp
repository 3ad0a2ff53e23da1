/*
 * Sends an integer or a raw block to a file-layer handle through kvfh_write and reports any short
 * count as failure; bytes written before a failure are not taken back here.
 */
#include "core/Std_rdwr.h"

#include "core/kv_file.h"

#include <climits>

bool std_write_int(int handle, std::int32_t value) {
    // Shifting fixes the byte order whatever the host's: 0x01020304 goes out as 04 03 02 01.
    const auto u = static_cast<std::uint32_t>(value);
    const unsigned char bytes[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                                    static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
    return kvfh_write(handle, bytes, 4) == 4;
}

bool std_write_bytes(int handle, const void* data, std::size_t n) {
    if (!data) return false;
    // The layer counts in int; larger blocks go in pieces.
    const auto* bytes = static_cast<const unsigned char*>(data);
    // With n == 0 the loop is skipped and the result is true.
    while (n > 0) {
        const int piece = n > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
        if (kvfh_write(handle, bytes, piece) != piece) return false;
        bytes += piece;
        n -= static_cast<std::size_t>(piece);
    }
    return true;
}
