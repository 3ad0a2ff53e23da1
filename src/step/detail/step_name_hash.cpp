#include "step/detail/step_name_hash.h"

#include <cstring>

namespace detail {

int find_name(const Name_Hash& table, std::string_view name, int unknown) noexcept {
    // Longer than every key: not in the table, and the folded copy below cannot overflow.
    if (name.empty() || name.size() > table.max_length) return unknown;
    char folded[max_key_length];
    const char* key = name.data();
    std::uint32_t h = fnv1a_seed;
    if (table.fold_case) {
        for (std::size_t i = 0; i < name.size(); ++i) {
            char c = name[i];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
            folded[i] = c;
            h = (h ^ static_cast<unsigned char>(c)) * fnv1a_prime;
        }
        key = folded;
    } else {
        for (char c : name)
            h = (h ^ static_cast<unsigned char>(c)) * fnv1a_prime;
    }
    // The tables are filled to at most a third, so an empty slot always ends the probe.
    for (std::uint32_t i = h & table.mask;; i = (i + 1) & table.mask) {
        const Name_Slot& slot = table.slots[i];
        if (slot.key == nullptr) return unknown;
        if (slot.length == name.size() && std::memcmp(slot.key, key, name.size()) == 0) return slot.value;
    }
}

} // namespace detail
