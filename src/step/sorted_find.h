// Binary search over an array of fixed-size records that also gives the place
// where a missing key would be inserted to keep the array sorted.
#pragma once

#include <cstddef>

template <typename T> struct Sorted_Find_Result {
    T* found;             // the matching record, or nullptr
    std::size_t position; // index of the match, or where the key belongs
};

// compare(key, record) returns a negative value when the key sorts before the
// record, 0 when it matches, a positive value when it sorts after.
template <typename T, typename Key, typename Compare>
Sorted_Find_Result<T> sorted_find(const Key& key, T* array, std::size_t count, Compare compare) {
    std::size_t base = 0;
    while (count != 0) {
        const std::size_t middle = base + count / 2;
        const auto c = compare(key, array[middle]);
        if (c == 0) return {array + middle, middle};
        if (c < 0) {
            count = count / 2;
        } else {
            base = middle + 1;
            count = count - count / 2 - 1;
        }
    }
    return {nullptr, base};
}
