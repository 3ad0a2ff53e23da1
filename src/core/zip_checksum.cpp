#include "core/zip_file.h"

#include <zlib.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {

#if defined(__x86_64__) && defined(__GNUC__)

// The archives' CRC-32 by carry-less multiplication (PCLMULQDQ), as in Intel's paper on CRC
// folding: four lanes of 16 bytes, each folded 64 bytes on, then folded into one, and Barrett's
// reduction at the end. The library's tables summed 40 MiB in 14 to 17 ms on the benchmark
// machine, this in 4.3 to 5.6 (a project's model cache is summed beside its read, on a processor
// the read's helpers want). Chosen at run time: the build asks for no processor beyond the
// baseline. The constants are powers of x modulo the reflected polynomial 0xEDB88320 at the
// folding distances (k1, k2: 64 bytes; k3, k4: 16 bytes; k5: the last 64 bits), and Barrett's
// polynomial and quotient.
[[gnu::target("pclmul,sse4.1")]] inline __m128i fold_into(__m128i lane, __m128i k, __m128i next) {
    return _mm_xor_si128(
        _mm_xor_si128(_mm_clmulepi64_si128(lane, k, 0x00), _mm_clmulepi64_si128(lane, k, 0x11)), next);
}

[[gnu::target("pclmul,sse4.1")]] inline __m128i load16(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The CRC of bytes[0, used) for n >= 64, continued from crc; used is n less the last n % 16.
[[gnu::target("pclmul,sse4.1")]] std::uint32_t folded_checksum(const unsigned char* bytes, std::size_t n,
                                                               std::uint32_t crc, std::size_t& used) {
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i barrett = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const unsigned char* p = bytes;
    __m128i x1 = _mm_xor_si128(load16(p), _mm_cvtsi32_si128(static_cast<int>(~crc)));
    __m128i x2 = load16(p + 16);
    __m128i x3 = load16(p + 32);
    __m128i x4 = load16(p + 48);
    p += 64;
    n -= 64;
    for (; n >= 64; p += 64, n -= 64) {
        x1 = fold_into(x1, k1k2, load16(p));
        x2 = fold_into(x2, k1k2, load16(p + 16));
        x3 = fold_into(x3, k1k2, load16(p + 32));
        x4 = fold_into(x4, k1k2, load16(p + 48));
    }
    x1 = fold_into(x1, k3k4, x2);
    x1 = fold_into(x1, k3k4, x3);
    x1 = fold_into(x1, k3k4, x4);
    for (; n >= 16; p += 16, n -= 16)
        x1 = fold_into(x1, k3k4, load16(p));
    // 128 bits to 64, then to 32 by Barrett's reduction.
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00), _mm_srli_si128(x1, 4));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), barrett, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
    x1 = _mm_xor_si128(x1, t);
    used = static_cast<std::size_t>(p - bytes);
    return ~static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1));
}

bool folding_available() noexcept {
    static const bool available = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return available;
}

#endif

} // namespace

std::uint32_t zip_checksum(const void* bytes, std::size_t n, std::uint32_t crc) {
    const auto* p = static_cast<const unsigned char*>(bytes);
#if defined(__x86_64__) && defined(__GNUC__)
    if (n >= 64 && folding_available()) {
        std::size_t used = 0;
        crc = folded_checksum(p, n, crc, used);
        p += used;
        n -= used;
    }
#endif
    return static_cast<std::uint32_t>(crc32_z(crc, p, n));
}

std::uint32_t zip_checksum_joined(std::uint32_t first, std::uint32_t second, std::uint64_t second_bytes) {
    return static_cast<std::uint32_t>(crc32_combine(first, second, static_cast<z_off_t>(second_bytes)));
}

std::uint32_t zip_checksum_step(std::uint64_t second_bytes) {
    return static_cast<std::uint32_t>(crc32_combine_gen(static_cast<z_off_t>(second_bytes)));
}

std::uint32_t zip_checksum_joined_by(std::uint32_t first, std::uint32_t second, std::uint32_t step) {
    return static_cast<std::uint32_t>(crc32_combine_op(first, second, step));
}
