// entity_cast: dynamic_cast of an entity to one of its classes, remembered per dynamic type.
#pragma once

#include "model/core/ifc_node.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

namespace detail {

// What dynamic_cast<T*> gave for the most-derived classes met, for every thread: an open table
// keyed by the class's type_info. A slot is claimed by setting its type once and then given its
// answer (the step from the Ifc_Node part to the T part, or no T at all); it never changes after,
// so a reader that finds its type with an answer may use it whatever thread wrote it. The table
// takes classes until three quarters of it is claimed (a model's walk over every entity meets a
// hundred classes or more, in turn); past that the classes it does not know are cast each time.
class Entity_Cast_Table {
public:
    static constexpr std::size_t slot_count = 256;
    static constexpr std::size_t most_claimed = slot_count / 4 * 3;

    // The answer kept for type: true with offset and is_t set, or false (not kept yet).
    bool find(const std::type_info* type, std::ptrdiff_t& offset, bool& is_t) const {
        std::size_t at = first_slot(type);
        for (std::size_t probes = 0; probes < slot_count; ++probes, at = (at + 1) % slot_count) {
            const std::type_info* kept = slots_[at].type.load(std::memory_order_relaxed);
            if (kept == nullptr) return false;
            if (kept != type) continue;
            const std::uint64_t answer = slots_[at].answer.load(std::memory_order_acquire);
            if ((answer & answered) == 0) return false;
            is_t = (answer & answer_is_t) != 0;
            offset = static_cast<std::ptrdiff_t>(static_cast<std::int64_t>(answer) >> 2);
            return true;
        }
        return false;
    }

    // Keeps the answer for type, unless the table is as full as it takes or another thread
    // claimed the type first (it then gives the same answer).
    void keep(const std::type_info* type, std::ptrdiff_t offset, bool is_t) {
        if (claimed_.load(std::memory_order_relaxed) >= most_claimed) return;
        std::size_t at = first_slot(type);
        for (std::size_t probes = 0; probes < slot_count; ++probes, at = (at + 1) % slot_count) {
            const std::type_info* kept = slots_[at].type.load(std::memory_order_relaxed);
            if (kept == type) return;
            if (kept != nullptr) continue;
            if (!slots_[at].type.compare_exchange_strong(kept, type, std::memory_order_relaxed)) {
                if (kept == type) return;
                continue;
            }
            if (claimed_.fetch_add(1, std::memory_order_relaxed) >= most_claimed) {
                // Left claimed without an answer: its type is cast each time, as past the bound.
                return;
            }
            const std::uint64_t answer =
                (static_cast<std::uint64_t>(static_cast<std::int64_t>(offset)) << 2) |
                (is_t ? answer_is_t : 0u) | answered;
            slots_[at].answer.store(answer, std::memory_order_release);
            return;
        }
    }

    // Writes to every page of the table without changing what it holds, so that no look is the
    // first touch of a page: a page of zeros that is first read is mapped to the system's shared
    // page of zeros, and the first write after it must then replace that page on every processor
    // the process runs on (a flush of each one's address cache, 1.5 % of the loading thread's
    // time on a model of faceted B-reps, at the first casts to each class). Any thread, any time.
    void back_pages() noexcept {
        constexpr std::uintptr_t page = 4096;
        std::uintptr_t backed = 0;
        for (Slot& slot : slots_) {
            const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(&slot) / page;
            if (at == backed) continue;
            backed = at;
            slot.answer.fetch_add(0, std::memory_order_relaxed);
        }
        claimed_.fetch_add(0, std::memory_order_relaxed);
        casts_.fetch_add(0, std::memory_order_relaxed);
    }

    // The real casts made through this table: for tests.
    std::size_t casts() const { return casts_.load(std::memory_order_relaxed); }
    void count_cast() { casts_.fetch_add(1, std::memory_order_relaxed); }

private:
    static constexpr std::uint64_t answered = 1;
    static constexpr std::uint64_t answer_is_t = 2;

    static std::size_t first_slot(const std::type_info* type) {
        const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(type));
        return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 56) % slot_count;
    }

    struct alignas(16) Slot {
        std::atomic<const std::type_info*> type{nullptr};
        std::atomic<std::uint64_t> answer{0};
    };
    Slot slots_[slot_count];
    std::atomic<std::size_t> claimed_{0};
    std::atomic<std::size_t> casts_{0};
};

// The table of casts to T (zero until its first cast; its pages untouched until then).
template <typename T> inline Entity_Cast_Table entity_cast_table;
// Whether this thread has backed entity_cast_table<T>'s pages (Entity_Cast_Table::back_pages)
// before its first look at it.
template <typename T> inline thread_local bool entity_cast_table_backed = false;

} // namespace detail

// dynamic_cast<T*>(entity), with the same result for every class (a class derived from T is a T).
// A failed cast compares the class names along the whole hierarchy, and the load asks for the
// same pairs of classes millions of times; the answer depends on the entity's most-derived class
// only, so it is kept in a table per T shared by every thread, keyed by the class's type_info. A
// type_info met under two addresses only costs a second real cast. Any thread may call it.
template <typename T> T* entity_cast(Ifc_Node* entity) {
    static_assert(std::is_base_of_v<Ifc_Node, T>, "entity_cast casts to entity classes");
    if (entity == nullptr) return nullptr;
    if constexpr (std::is_same_v<T, Ifc_Node>) {
        return entity;
    } else {
        detail::Entity_Cast_Table& table = detail::entity_cast_table<T>;
        if (!detail::entity_cast_table_backed<T>) [[unlikely]] {
            table.back_pages();
            detail::entity_cast_table_backed<T> = true;
        }
        const std::type_info* type = &typeid(*entity);
        std::ptrdiff_t offset = 0;
        bool is_t = false;
        if (table.find(type, offset, is_t))
            return is_t ? reinterpret_cast<T*>(reinterpret_cast<char*>(entity) + offset) : nullptr;
        T* cast = dynamic_cast<T*>(entity);
        table.count_cast();
        table.keep(type,
                   cast == nullptr ? 0 : reinterpret_cast<char*>(cast) - reinterpret_cast<char*>(entity),
                   cast != nullptr);
        return cast;
    }
}

// The same for a const entity.
template <typename T> const T* entity_cast(const Ifc_Node* entity) {
    return entity_cast<T>(const_cast<Ifc_Node*>(entity));
}

// No entity (a plain nullptr would fit both forms above).
template <typename T> T* entity_cast(std::nullptr_t) {
    return nullptr;
}
