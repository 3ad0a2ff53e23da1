/*
 * Folds text into a hash one code unit at a time, keeping no state between calls. The _from
 * functions continue from a hash the caller passes in, so several texts can be chained, and the
 * others start the chain at the offset basis. Nothing marks where one chained text ends: "ab"
 * followed by "c" gives the hash of "abc".
 */
#include "core/hashes.h"

#include "platform/unicode_string.h"

#include <cstddef>

namespace {

constexpr char16_t middle_dot = 183;

} // namespace

std::uint64_t hash64_cstr_from(std::uint64_t hash, const char* text) {
    if (!text) return hash;
    for (; *text; ++text) {
        // Sign extension is part of the stored ids: a plain char may be unsigned
        // on other targets, so go through signed char explicitly.
        const auto extended = static_cast<std::int64_t>(static_cast<signed char>(*text));
        // Byte 0xE9 enters as 0xFFFFFFFFFFFFFFE9, while the code unit 0x00E9 enters the wide hash
        // as 0xE9, so the two hashes part at that letter.
        hash = (hash * fnv_prime_32) ^ static_cast<std::uint64_t>(extended);
    }
    return hash;
}

std::uint64_t hash64_wstr_from(std::uint64_t hash, const char16_t* text) {
    if (!text) return hash;
    for (; *text; ++text)
        hash = (hash * fnv_prime_32) ^ static_cast<std::uint64_t>(*text);
    return hash;
}

std::uint64_t hash64_wstr_from(std::uint64_t hash, const char16_t* text, std::size_t length) {
    if (!text) return hash;
    for (std::size_t i = 0; i < length; ++i)
        hash = (hash * fnv_prime_32) ^ static_cast<std::uint64_t>(text[i]);
    return hash;
}

std::uint64_t hash64_cstr(const char* text) {
    return hash64_cstr_from(fnv_offset_basis_32, text);
}

std::uint64_t hash64_wstr(const char16_t* text) {
    return hash64_wstr_from(fnv_offset_basis_32, text);
}

std::uint32_t hash_nocase_w_from(std::uint32_t hash, const char16_t* text) {
    if (!text) return hash;
    for (; *text; ++text)
        hash = hash_step(hash, lower_char(*text));
    return hash;
}

std::uint32_t hash_name_w_from(std::uint32_t hash, const char16_t* text) {
    if (!text) return hash;
    for (; *text; ++text) {
        // A skipped unit takes no step at all, so "A b" and "ab" hash alike and a name of blanks
        // returns the starting hash.
        if (*text < 33 || *text == middle_dot) continue;
        hash = hash_step(hash, lower_char(*text));
    }
    return hash;
}

std::uint32_t hash_name_w(const char16_t* text) {
    return hash_name_w_from(fnv_offset_basis_32, text);
}
