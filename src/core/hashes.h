// FNV-1 style text hashes. The 64-bit text hash keys the interned string pool and
// gives the object ids of the plug-in interface, so its constants and character
// handling must never change.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::uint32_t fnv_prime_32 = 16777619u;
inline constexpr std::uint32_t fnv_offset_basis_32 = 2166136261u;

// One FNV-1 step: multiply, then exclusive-or.
constexpr std::uint32_t hash_step(std::uint32_t hash, std::uint32_t value) {
    return (hash * fnv_prime_32) ^ value;
}

// The 64-bit hashes keep the 32-bit prime and offset basis and only widen the
// arithmetic; they are not the 64-bit FNV parameters. A null text leaves the hash
// unchanged. 8-bit characters are sign-extended, so bytes of 128 and above flip
// the upper half; UTF-16 code units are zero-extended.
std::uint64_t hash64_cstr_from(std::uint64_t hash, const char* text);
std::uint64_t hash64_wstr_from(std::uint64_t hash, const char16_t* text);
// The same over exactly `length` code units (embedded zeros included).
std::uint64_t hash64_wstr_from(std::uint64_t hash, const char16_t* text, std::size_t length);
std::uint64_t hash64_cstr(const char* text);
std::uint64_t hash64_wstr(const char16_t* text);

// 32-bit hashes over lower-cased code units; the name hash also skips code units
// below 33 and the middle dot (183), so it ignores case, blanks and middle dots.
std::uint32_t hash_nocase_w_from(std::uint32_t hash, const char16_t* text);
std::uint32_t hash_name_w_from(std::uint32_t hash, const char16_t* text);
std::uint32_t hash_name_w(const char16_t* text);
