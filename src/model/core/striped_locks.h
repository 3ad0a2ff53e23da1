// Locks for objects held by the thousand, where a mutex in each would cost more than the object:
// one of 2^stripe_bits locks, picked by the object's address mixed (objects of one class lie at a
// fixed distance from each other in the entity store, and the low bits alone would put many behind
// a few stripes). Each Owner has locks of its own, so that a thread holding one owner's lock may
// take another owner's without meeting itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

template <typename Owner, unsigned stripe_bits> std::mutex& striped_lock(const void* item) {
    static_assert(stripe_bits > 0 && stripe_bits < 16);
    static std::mutex locks[std::size_t{1} << stripe_bits];
    const std::uint64_t mixed = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(item) >> 3) *
                                UINT64_C(0x9E3779B97F4A7C15);
    return locks[mixed >> (64 - stripe_bits)];
}
