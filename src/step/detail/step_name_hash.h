// Open-addressing name tables of the generated vocabulary: one hash of the
// (optionally upper-cased) name and a short linear probe, with no allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace detail {

// No key is longer; the generator refuses longer ones.
constexpr std::size_t max_key_length = 64;

struct Name_Slot {
    const char* key; // nullptr marks an empty slot; upper case when the table folds case
    std::uint16_t length;
    std::int16_t value;
};

struct Name_Hash {
    const Name_Slot* slots;
    std::uint32_t mask; // slot count - 1, a power of two minus one
    std::uint16_t max_length;
    bool fold_case; // ASCII letters compare without regard to case
};

// FNV-1a over the bytes; tools/gen_step_tables.py places the keys with the same function.
constexpr std::uint32_t fnv1a_seed = 2166136261u;
constexpr std::uint32_t fnv1a_prime = 16777619u;

// The value stored for the name, or `unknown` when the name is not in the table.
// Safe to call from any thread: the tables are constant.
int find_name(const Name_Hash& table, std::string_view name, int unknown) noexcept;

} // namespace detail
