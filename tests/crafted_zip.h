// Zip archives written byte by byte, for tests of what a reader does with archives no honest
// writer makes: central records that point at one local record, sizes the data cannot give,
// two entries of one name, encrypted or damaged entries, and inflation bombs made in
// microseconds (one deflated piece of zeros, flushed so that it stands alone, repeated).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace crafted {

struct Entry {
    std::string name;
    // The bytes as the archive keeps them (deflated ones raw, without a zlib header).
    std::string data;
    std::uint16_t method = 0;     // 0 stored, 8 deflated
    std::uint16_t flags = 0x0800; // UTF-8 name; bit 0 marks an encrypted entry
    std::uint32_t crc = 0;
    std::uint64_t size = 0; // uncompressed, as claimed
    // When 0 or more: this central record points at the local record of that earlier entry, and
    // no local record of its own is written.
    int local_of = -1;
    std::uint16_t time = 0; // DOS time, in both records
};

inline void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

inline std::uint32_t crc_of(const std::string& bytes) {
    return static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Raw deflate (no header) of bytes; flush Z_FULL_FLUSH leaves a piece that needs nothing before
// it and can be repeated, Z_FINISH ends the stream.
inline std::string deflate_raw(const std::string& bytes, int flush) {
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflate");
    std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, flush);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

inline Entry stored(const std::string& name, const std::string& bytes) {
    return Entry{name, bytes, 0, 0x0800, crc_of(bytes), bytes.size(), -1, 0};
}

inline Entry deflated(const std::string& name, const std::string& bytes) {
    return Entry{name, deflate_raw(bytes, Z_FINISH), 8, 0x0800, crc_of(bytes), bytes.size(), -1, 0};
}

// An entry that inflates to head followed by zeros, size bytes in all, from about size / 1000
// bytes of data, with its true checksum.
inline Entry zero_bomb(const std::string& name, const std::string& head, std::uint64_t size) {
    constexpr std::size_t piece = 1 << 20;
    std::string data = deflate_raw(head, Z_FULL_FLUSH);
    std::uint64_t left = size - head.size();
    const std::string zeros_piece = deflate_raw(std::string(piece, '\0'), Z_FULL_FLUSH);
    const uLong zeros_crc =
        ::crc32(0, reinterpret_cast<const Bytef*>(std::string(piece, '\0').data()), piece);
    uLong crc = crc_of(head);
    for (; left >= piece; left -= piece) {
        data += zeros_piece;
        crc = ::crc32_combine(crc, zeros_crc, static_cast<z_off_t>(piece));
    }
    const std::string tail(static_cast<std::size_t>(left), '\0');
    data += deflate_raw(tail, Z_FINISH);
    crc = ::crc32_combine(
        crc, ::crc32(0, reinterpret_cast<const Bytef*>(tail.data()), static_cast<uInt>(tail.size())),
        static_cast<z_off_t>(tail.size()));
    return Entry{name, data, 8, 0x0800, static_cast<std::uint32_t>(crc), size, -1, 0};
}

// The old PKWARE encryption ("traditional", ZipCrypto), written from the format's description:
// three keys, 0x12345678, 0x23456789 and 0x34567890, each plain byte stirred into them (the first
// and third by a step of the CRC-32 without its inversions, the second by a multiply-add), each
// byte given out from the third.
struct Traditional_Keys {
    std::uint32_t k[3] = {0x12345678u, 0x23456789u, 0x34567890u};
    static std::uint32_t crc_byte(std::uint32_t crc, unsigned char byte) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        return crc;
    }
    void stir(unsigned char plain) {
        k[0] = crc_byte(k[0], plain);
        k[1] = (k[1] + (k[0] & 0xFF)) * 134775813u + 1;
        k[2] = crc_byte(k[2], static_cast<unsigned char>(k[1] >> 24));
    }
    unsigned char next(unsigned char plain) {
        const std::uint32_t t = (k[2] | 2) & 0xFFFF;
        const auto encrypted = static_cast<unsigned char>(plain ^ ((t * (t ^ 1)) >> 8));
        stir(plain);
        return encrypted;
    }
    explicit Traditional_Keys(const std::string& password) {
        for (char c : password)
            stir(static_cast<unsigned char>(c));
    }
};

// The entry encrypted with password: flag bit 0 set, the 12-byte header (eleven bytes of
// filler, then the check byte: the CRC's high byte, or the time's where flag bit 3 is set)
// before the data.
inline Entry traditional(Entry e, const std::string& password) {
    e.flags |= 1;
    std::string header;
    for (int i = 0; i < 11; ++i)
        header += static_cast<char>(0x3D * i + 7);
    header += static_cast<char>((e.flags & 8) != 0 ? e.time >> 8 : e.crc >> 24);
    Traditional_Keys keys(password);
    std::string data = header + e.data;
    for (char& c : data)
        c = static_cast<char>(keys.next(static_cast<unsigned char>(c)));
    e.data = data;
    return e;
}

// The archive's bytes: local records in order, then the central directory and its end.
inline std::string archive(const std::vector<Entry>& entries) {
    std::string out;
    std::vector<std::uint32_t> offsets;
    for (const Entry& e : entries) {
        if (e.local_of >= 0) {
            offsets.push_back(offsets.at(static_cast<std::size_t>(e.local_of)));
            continue;
        }
        offsets.push_back(static_cast<std::uint32_t>(out.size()));
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, e.flags);
        put16(out, e.method);
        put16(out, e.time);
        put16(out, 0x5A21); // date: 2025-01-01
        put32(out, e.crc);
        put32(out, static_cast<std::uint32_t>(e.data.size()));
        put32(out, static_cast<std::uint32_t>(e.size));
        put16(out, static_cast<std::uint32_t>(e.name.size()));
        put16(out, 0);
        out += e.name;
        out += e.data;
    }
    const auto directory_at = static_cast<std::uint32_t>(out.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e =
            entries[i].local_of >= 0 ? entries[static_cast<std::size_t>(entries[i].local_of)] : entries[i];
        const std::string& name = entries[i].name;
        put32(out, 0x02014b50);
        put16(out, 20);
        put16(out, 20);
        put16(out, e.flags);
        put16(out, e.method);
        put16(out, e.time);
        put16(out, 0x5A21);
        put32(out, entries[i].local_of >= 0 ? entries[i].crc : e.crc);
        put32(out, static_cast<std::uint32_t>(e.data.size()));
        put32(out, static_cast<std::uint32_t>(entries[i].local_of >= 0 ? entries[i].size : e.size));
        put16(out, static_cast<std::uint32_t>(name.size()));
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put32(out, 0);
        put32(out, offsets[i]);
        out += name;
    }
    const auto directory_bytes = static_cast<std::uint32_t>(out.size()) - directory_at;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put32(out, directory_bytes);
    put32(out, directory_at);
    put16(out, 0);
    return out;
}

} // namespace crafted
