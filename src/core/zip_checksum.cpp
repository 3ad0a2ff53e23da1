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

// From this many bytes on, where the processor has them (VPCLMULQDQ over AVX-512), the lanes are
// folded 256 bytes on at a time, four lanes in each of four 64-byte registers: the four lanes of
// 16 bytes are bound by the multiplications' latency, some 8 GB/s, and the cache's checksum was
// 4 to 9 per cent of a project's open on one processor.
constexpr std::size_t wide_folding_from = 512;

[[gnu::target("avx512f,vpclmulqdq")]] inline __m512i fold_wide(__m512i lanes, __m512i k, __m512i next) {
    // 0x96: the three operands' exclusive or.
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(lanes, k, 0x00),
                                     _mm512_clmulepi64_epi128(lanes, k, 0x11), next, 0x96);
}

// The first n - n % 256 bytes (n >= 256) folded into the four lanes of 16 bytes the narrow folding
// goes on from, as it would have left them after those bytes; p and n move past them. The folding
// constants are x^(D+32) and x^(D-32) modulo the polynomial, reflected, for the distances D of
// 256 and 64 bytes.
[[gnu::target("avx512f,vpclmulqdq")]] void fold_wide_lanes(const unsigned char*& p, std::size_t& n,
                                                           std::uint32_t crc, __m128i& x1, __m128i& x2,
                                                           __m128i& x3, __m128i& x4) {
    const __m512i k256 = _mm512_set_epi64(0x01322d1430, 0x011542778a, 0x01322d1430, 0x011542778a,
                                          0x01322d1430, 0x011542778a, 0x01322d1430, 0x011542778a);
    const __m512i k64 = _mm512_set_epi64(0x01c6e41596, 0x0154442bd4, 0x01c6e41596, 0x0154442bd4, 0x01c6e41596,
                                         0x0154442bd4, 0x01c6e41596, 0x0154442bd4);
    __m512i z0 = _mm512_xor_si512(_mm512_loadu_si512(p),
                                  _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(~crc))));
    __m512i z1 = _mm512_loadu_si512(p + 64);
    __m512i z2 = _mm512_loadu_si512(p + 128);
    __m512i z3 = _mm512_loadu_si512(p + 192);
    p += 256;
    n -= 256;
    for (; n >= 256; p += 256, n -= 256) {
        z0 = fold_wide(z0, k256, _mm512_loadu_si512(p));
        z1 = fold_wide(z1, k256, _mm512_loadu_si512(p + 64));
        z2 = fold_wide(z2, k256, _mm512_loadu_si512(p + 128));
        z3 = fold_wide(z3, k256, _mm512_loadu_si512(p + 192));
    }
    // Each register folded 64 bytes on into the next: the last holds the four lanes.
    z1 = fold_wide(z0, k64, z1);
    z2 = fold_wide(z1, k64, z2);
    z3 = fold_wide(z2, k64, z3);
    // The zero-masked forms: GCC 12's plain ones pass an undefined vector that -Wuninitialized names.
    x1 = _mm512_maskz_extracti32x4_epi32(0xF, z3, 0);
    x2 = _mm512_maskz_extracti32x4_epi32(0xF, z3, 1);
    x3 = _mm512_maskz_extracti32x4_epi32(0xF, z3, 2);
    x4 = _mm512_maskz_extracti32x4_epi32(0xF, z3, 3);
}

bool wide_folding_available() noexcept {
    static const bool available = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq");
    return available;
}

// The CRC of bytes[0, used) for n >= 64, continued from crc; used is n less the last n % 16.
[[gnu::target("pclmul,sse4.1")]] std::uint32_t folded_checksum(const unsigned char* bytes, std::size_t n,
                                                               std::uint32_t crc, std::size_t& used) {
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i barrett = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const unsigned char* p = bytes;
    __m128i x1, x2, x3, x4;
    if (n >= wide_folding_from && wide_folding_available()) {
        fold_wide_lanes(p, n, crc, x1, x2, x3, x4);
    } else {
        x1 = _mm_xor_si128(load16(p), _mm_cvtsi32_si128(static_cast<int>(~crc)));
        x2 = load16(p + 16);
        x3 = load16(p + 32);
        x4 = load16(p + 48);
        p += 64;
        n -= 64;
    }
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
