// Dptr_vct: the program's growable array of pointers and small plain records.
// It owns its storage block only, never what its elements point to.
#pragma once

#include "core/fatal_error.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

template <typename T> class Dptr_vct;

namespace detail {
template <typename T> struct is_dptr_vct : std::false_type {};
template <typename U> struct is_dptr_vct<Dptr_vct<U>> : std::true_type {};

// A list's storage block. Blocks of dptr_mapped_bytes or more are mapped from the system on
// their own, whatever the heap would do with them: a model's tables are sized for every id at
// once, and a block of fresh zero pages is then touched page by page as it is used, where the
// heap, once it serves blocks that large from its free memory (its mapping threshold rises as
// large blocks are freed), had cleared all of it first. From 256 KiB: the node and entity tables'
// room for the property rows to come (1.7 MB each on a roof grid of 5,000 members, 3.7 MB for
// the railway sample's nodes) was taken in the heap and cleared whole, resident at the load's end
// whether the rows used it or not (peak 1.3 MiB lower on the roof, 4.5 on the railway sample).
// The size a block was taken at is the list's capacity times its element size, so the kind of a
// block follows from the capacity.
inline constexpr std::size_t dptr_mapped_bytes = std::size_t{256} << 10;
// Zeroed; nullptr when there is no memory.
void* dptr_storage_zeroed(std::size_t bytes) noexcept;
// The block at its new size, its first old_bytes kept, or nullptr (the old block is then
// untouched). The bytes past old_bytes are zero where zeroed is set, else unset.
void* dptr_storage_grown(void* block, std::size_t old_bytes, std::size_t new_bytes, bool& zeroed) noexcept;
void dptr_storage_free(void* block, std::size_t bytes) noexcept;
// Which pages of a block of block_bytes the process has had (pages_had), from the page holding
// byte from_bytes up to to_bytes: the flags, the byte their first page begins at and the page's
// size. No flags for a block from the heap (whose untouched bytes may hold what a block before it
// left), for fewer than 32 pages (read at once for less) or where the system does not tell.
struct Dptr_Pages_Had {
    std::vector<std::uint8_t> had;
    std::size_t first_byte = 0;
    std::size_t page = 0;
};
Dptr_Pages_Had dptr_pages_had(const void* block, std::size_t block_bytes, std::size_t from_bytes,
                              std::size_t to_bytes) noexcept;
} // namespace detail

// Gives back to the heap the slabs of small lists' blocks (64 KiB each, blocks of up to 64 bytes)
// whose every block is free in the shared lists, after the calling thread's own free blocks join
// them; blocks in other living threads' own lists keep their slabs. A closed model's slabs were
// kept for the next model's lists, resident before them through the next read (0.8 MiB of
// SampleHouse4's, whose peak comes in its read). The bytes given back. Any thread.
std::size_t give_back_free_small_list_slabs() noexcept;

// Elements are copied bit for bit and the storage moves as raw bytes, so only
// trivially copyable records qualify, plus nested lists: a Dptr_vct holds no
// pointer into itself and survives being moved as raw bytes.
//
// A nested list by value is the one element type whose slots are real objects:
// every slot up to the capacity holds a constructed (possibly empty) list, and
// the outer list releases their storage when it is cleared, so no inner block
// can leak. Other element types are never constructed or destroyed one by one.
//
// Not thread-safe: one thread at a time per list.
template <typename T> class Dptr_vct {
    static constexpr bool nested = detail::is_dptr_vct<T>::value;
    static_assert(std::disjunction_v<detail::is_dptr_vct<T>, std::is_trivially_copyable<T>>,
                  "Dptr_vct elements are relocated bit for bit");

public:
    using Compare = int (*)(const T&, const T&);

    explicit Dptr_vct(std::uint32_t grow_step = 1) : grow_step_(grow_step == 0 ? 1 : grow_step) {}
    ~Dptr_vct() { clear(); }

    // A copy would share the storage block; lists are handed on by moving.
    Dptr_vct(const Dptr_vct&) = delete;
    Dptr_vct& operator=(const Dptr_vct&) = delete;
    Dptr_vct(Dptr_vct&& other) noexcept { take(other); }
    Dptr_vct& operator=(Dptr_vct&& other) noexcept {
        if (this != &other) {
            clear();
            take(other);
        }
        return *this;
    }

    // Releases the storage and sets a new grow step (0 counts as 1).
    void init(std::uint32_t grow_step) {
        clear();
        grow_step_ = grow_step == 0 ? 1 : grow_step;
    }

    // Appends and returns the new count. A full list grows by twice its count,
    // an empty one by the grow step, so a full list of n elements triples.
    std::uint32_t add(T element) {
        if (count_ == capacity_) grow(count_ == 0 ? grow_step_ : widened(count_, count_));
        items_[count_] = std::move(element);
        return ++count_;
    }

    // Raises the capacity by n; the new slots are zero (empty lists when nested).
    // Ends the program through fatal_out_of_memory when the storage cannot grow.
    void grow(std::uint32_t n) {
        const std::uint32_t new_capacity = widened(capacity_, n);
        if (new_capacity == capacity_) return;
        if (new_capacity > std::numeric_limits<std::size_t>::max() / sizeof(T)) fatal_out_of_memory();
        // A first block comes zeroed; a large one is then touched page by page as it is used
        // instead of being cleared whole.
        const std::size_t new_bytes = std::size_t{new_capacity} * sizeof(T);
        bool zeroed = items_ == nullptr;
        void* block = items_ == nullptr
                          ? detail::dptr_storage_zeroed(new_bytes)
                          : detail::dptr_storage_grown(static_cast<void*>(items_),
                                                       std::size_t{capacity_} * sizeof(T), new_bytes, zeroed);
        if (block == nullptr) fatal_out_of_memory();
        items_ = static_cast<T*>(block);
        if constexpr (nested) {
            for (std::uint32_t i = capacity_; i < new_capacity; ++i)
                new (&items_[i]) T();
        } else if (!zeroed) {
            std::memset(static_cast<void*>(items_ + capacity_), 0, std::size_t{n} * sizeof(T));
        }
        capacity_ = new_capacity;
    }

    // Stores at an index, growing as needed; the slots skipped over stay zero.
    // Returns true when the slot held a non-null element before.
    // A zero stored over a zero slot is not written: a table counted up to an id stores a null
    // there, and the ids the property rows take leave one null every few slots (the roof grid's
    // node and entity tables had 328 KiB of pages each made resident for nulls alone).
    bool set_at(std::uint32_t index, T element) {
        if (index >= capacity_) grow(std::max(widened(index, 1) - capacity_, grow_step_));
        const bool was_set = !is_null(items_[index]);
        if constexpr (nested) {
            items_[index] = std::move(element);
        } else if (was_set || !is_null(element)) {
            items_[index] = element;
        }
        if (index >= count_) count_ = index + 1;
        return was_set;
    }

    void resize(std::uint32_t n) {
        if (capacity_ < n) grow(n - capacity_);
        count_ = n;
    }

    // Makes room for one element at index and returns its slot for the caller to
    // fill (zero, or an empty list when nested).
    T& insert_at(std::uint32_t index) {
        if (count_ == capacity_ || index >= capacity_) {
            const std::uint32_t missing = index >= capacity_ ? widened(index, 1) - capacity_ : 0;
            grow(std::max(missing, grow_step_));
        }
        if (index < count_) {
            if constexpr (nested) items_[count_].~T();
            std::memmove(static_cast<void*>(items_ + index + 1), static_cast<const void*>(items_ + index),
                         std::size_t{count_ - index} * sizeof(T));
            if constexpr (nested) {
                new (&items_[index]) T();
            } else {
                std::memset(static_cast<void*>(items_ + index), 0, sizeof(T));
            }
            ++count_;
        } else {
            count_ = index + 1;
        }
        return items_[index];
    }

    void assign(const Dptr_vct& other) requires std::is_trivially_copyable_v<T> {
        if (this == &other) return;
        count_ = 0;
        for (const T& element : other)
            add(element);
    }

    // Moves the elements to a block of their own count, giving back the room past them (a list
    // grown element by element has up to twice its count spare); the grow step stays.
    void shrink_to_fit() requires std::is_trivially_copyable_v<T> {
        if (count_ == capacity_) return;
        Dptr_vct fitted(grow_step_);
        fitted.grow(count_);
        for (const T& element : *this)
            fitted.add(element);
        *this = std::move(fitted);
    }

    // Releases the storage (and the storage of nested lists); the grow step stays.
    void clear() noexcept {
        if constexpr (nested) {
            for (std::uint32_t i = 0; i < capacity_; ++i)
                items_[i].~T();
        }
        detail::dptr_storage_free(static_cast<void*>(items_), std::size_t{capacity_} * sizeof(T));
        items_ = nullptr;
        count_ = 0;
        capacity_ = 0;
    }

    // For lists that own what they point to: deletes every element and nulls its
    // slot; the count stays.
    void delete_all() requires std::is_pointer_v<T> {
        for (std::uint32_t i = 0; i < count_; ++i) {
            delete items_[i];
            items_[i] = nullptr;
        }
    }

    // Binary search over a list kept sorted by compare. Returns true when found; position is
    // then its index, else the index to insert it at. The comparison is the caller's, not the
    // list's: a model holds lists by the hundred thousand, and a member of each for the few
    // kept sorted took a quarter of every list.
    bool sorted_find(const T& key, std::uint32_t& position, Compare compare) const {
        assert(compare != nullptr);
        std::uint32_t low = 0;
        std::uint32_t high = count_;
        while (low < high) {
            const std::uint32_t mid = low + (high - low) / 2;
            const int c = compare(items_[mid], key);
            if (c == 0) {
                position = mid;
                return true;
            }
            if (c < 0) {
                low = mid + 1;
            } else {
                high = mid;
            }
        }
        position = low;
        return false;
    }

    void sort(Compare compare) {
        std::sort(begin(), end(), [compare](const T& a, const T& b) { return compare(a, b) < 0; });
    }

    // No range check, as everywhere in the program: callers keep i below count().
    T& operator[](std::uint32_t i) {
        assert(i < capacity_);
        return items_[i];
    }
    const T& operator[](std::uint32_t i) const {
        assert(i < capacity_);
        return items_[i];
    }

    T* items() { return items_; }
    const T* items() const { return items_; }
    std::uint32_t count() const { return count_; }
    std::uint32_t capacity() const { return capacity_; }
    // The count once the null slots at the end are dropped, down to keep at most (the count when
    // it is no more than keep), as a scan from the end down would find it: null_at(i) tells whether
    // slot i is null. The slots in pages of the storage the process never had are zero, and are
    // passed over unread: a large list's storage is mapped from the system, and each such page a
    // read met was mapped for it, a fault of its own (a model cache's read sizes the tables for
    // every id a record may name, the roof grid's 130,000 spare slots a table, 500 faults).
    template <typename Null_At> std::uint32_t count_less_null_end(std::uint32_t keep, Null_At null_at) const {
        static_assert(!nested, "a nested list's slots are constructed lists");
        static_assert((sizeof(T) & (sizeof(T) - 1)) == 0 && sizeof(T) <= 4096, "slots inside pages");
        std::uint32_t n = count_;
        if (n <= keep) return n;
        const detail::Dptr_Pages_Had pages =
            detail::dptr_pages_had(items_, std::size_t{capacity_} * sizeof(T), std::size_t{keep} * sizeof(T),
                                   std::size_t{n} * sizeof(T));
        while (n > keep) {
            const std::size_t byte = std::size_t{n - 1} * sizeof(T);
            if (!pages.had.empty() && byte >= pages.first_byte) {
                const std::size_t k = (byte - pages.first_byte) / pages.page;
                if (k < pages.had.size() && pages.had[k] == 0) {
                    // Every slot of the page is zero: on below its first.
                    const std::size_t first_slot = (pages.first_byte + k * pages.page) / sizeof(T);
                    n = std::max(keep, static_cast<std::uint32_t>(first_slot));
                    continue;
                }
            }
            if (!null_at(n - 1)) break;
            --n;
        }
        return n;
    }
    // Which pages of the storage holding slots [from, to) the process has had, for null_in; no
    // flags for storage from the heap. Good while the list does not grow.
    detail::Dptr_Pages_Had pages_had_for(std::uint32_t from, std::uint32_t to) const noexcept {
        if (to <= from || to > capacity_) return {};
        return detail::dptr_pages_had(items_, std::size_t{capacity_} * sizeof(T),
                                      std::size_t{from} * sizeof(T), std::size_t{to} * sizeof(T));
    }
    // Whether null_at(i) holds for every slot of [from, to) (inside the capacity), the slots in
    // pages never had passed over unread (pages: pages_had_for over these slots or more).
    template <typename Null_At>
    bool null_in(std::uint32_t from, std::uint32_t to, const detail::Dptr_Pages_Had& pages,
                 Null_At null_at) const {
        static_assert(!nested, "a nested list's slots are constructed lists");
        static_assert((sizeof(T) & (sizeof(T) - 1)) == 0 && sizeof(T) <= 4096, "slots inside pages");
        for (std::uint32_t i = from; i < to;) {
            const std::size_t byte = std::size_t{i} * sizeof(T);
            if (!pages.had.empty() && byte >= pages.first_byte) {
                const std::size_t k = (byte - pages.first_byte) / pages.page;
                if (k < pages.had.size() && pages.had[k] == 0) {
                    // Every slot of the page is zero: on from the next page's first.
                    const std::size_t next = (pages.first_byte + (k + 1) * pages.page) / sizeof(T);
                    i = static_cast<std::uint32_t>(std::min<std::size_t>(to, next));
                    continue;
                }
            }
            if (!null_at(i)) return false;
            ++i;
        }
        return true;
    }
    std::uint32_t grow_step() const { return grow_step_; }
    bool empty() const { return count_ == 0; }
    T* begin() { return items_; }
    T* end() { return items_ + count_; }
    const T* begin() const { return items_; }
    const T* end() const { return items_ + count_; }

private:
    // a + b, ending the program when the 32-bit capacity cannot hold it.
    static std::uint32_t widened(std::uint32_t a, std::uint32_t b) {
        if (b > std::numeric_limits<std::uint32_t>::max() - a) fatal_out_of_memory();
        return a + b;
    }

    static bool is_null(const T& element) {
        if constexpr (std::is_pointer_v<T>) {
            return element == nullptr;
        } else if constexpr (nested) {
            return element.count() == 0;
        } else {
            unsigned char zero[sizeof(T)] = {};
            return std::memcmp(static_cast<const void*>(&element), zero, sizeof(T)) == 0;
        }
    }

    void take(Dptr_vct& other) noexcept {
        items_ = std::exchange(other.items_, nullptr);
        count_ = std::exchange(other.count_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        grow_step_ = other.grow_step_;
    }

    T* items_ = nullptr;
    std::uint32_t count_ = 0;
    std::uint32_t capacity_ = 0;
    std::uint32_t grow_step_ = 1;
};

static_assert(sizeof(void*) != 8 || sizeof(Dptr_vct<void*>) == 24, "a list takes 24 bytes");
