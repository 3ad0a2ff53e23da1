#include "core/dptr_vct.h"
#include "platform/address_sanitizer.h"

#include "../resident_pages.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <latch>
#include <ostream>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct Point2 {
    double x;
    double y;
};

int compare_ints(const int& a, const int& b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

struct Counted {
    static int alive;
    Counted() { ++alive; }
    ~Counted() { --alive; }
};
int Counted::alive = 0;

} // namespace

BOOST_AUTO_TEST_SUITE(dptr_vct)

BOOST_AUTO_TEST_CASE(full_list_triples_from_the_grow_step) {
    Dptr_vct<int> list(0);
    BOOST_TEST(list.grow_step() == 1u);
    std::vector<unsigned> capacities;
    for (int i = 0; i < 27; ++i) {
        list.add(i);
        if (capacities.empty() || capacities.back() != list.capacity()) capacities.push_back(list.capacity());
    }
    BOOST_TEST(capacities == (std::vector<unsigned>{1, 3, 9, 27}), boost::test_tools::per_element());
    BOOST_TEST(list.count() == 27u);
    for (unsigned i = 0; i < list.count(); ++i)
        BOOST_TEST(list[i] == static_cast<int>(i));
}

BOOST_AUTO_TEST_CASE(shrink_to_fit_keeps_the_elements_and_the_grow_step_in_room_of_their_count) {
    Dptr_vct<int> list(2);
    for (int i = 0; i < 4; ++i)
        list.add(i);
    BOOST_TEST_REQUIRE(list.capacity() > 4u);
    list.shrink_to_fit();
    BOOST_TEST(list.capacity() == 4u);
    BOOST_TEST(list.grow_step() == 2u);
    for (unsigned i = 0; i < list.count(); ++i)
        BOOST_TEST(list[i] == static_cast<int>(i));
    list.add(4);
    BOOST_TEST(list[4] == 4);

    Dptr_vct<int> emptied(3);
    emptied.grow(5);
    emptied.shrink_to_fit();
    BOOST_TEST(emptied.capacity() == 0u);
    BOOST_TEST(emptied.items() == nullptr);
    BOOST_TEST(emptied.grow_step() == 3u);
}

BOOST_AUTO_TEST_CASE(set_at_beyond_the_count_grows_once_and_zero_fills) {
    Dptr_vct<int*> list(4);
    int a = 1;
    int b = 2;
    list.add(&a);
    BOOST_TEST(list.set_at(10, &b) == false);
    BOOST_TEST(list.capacity() == 11u); // index + 1, larger than the grow step
    BOOST_TEST(list.count() == 11u);
    for (unsigned i = 1; i < 10; ++i)
        BOOST_TEST(list[i] == nullptr);
    BOOST_TEST(list.set_at(10, &a) == true);
    BOOST_TEST(list[10] == &a);
    BOOST_TEST(list.set_at(12, &b) == false);
    BOOST_TEST(list.capacity() == 15u); // grow step 4 beats the one missing slot
}

BOOST_AUTO_TEST_CASE(set_at_treats_a_zero_record_as_empty) {
    Dptr_vct<Point2> list;
    BOOST_TEST(list.set_at(2, Point2{1, 2}) == false);
    BOOST_TEST(list.set_at(1, Point2{0, 0}) == false);
    BOOST_TEST(list.set_at(2, Point2{3, 4}) == true);
    BOOST_TEST(list[2].x == 3.0);
}

BOOST_AUTO_TEST_CASE(clear_starts_again_from_the_grow_step) {
    Dptr_vct<int> list(5);
    for (int i = 0; i < 7; ++i)
        list.add(i);
    list.clear();
    BOOST_TEST(list.items() == nullptr);
    BOOST_TEST(list.capacity() == 0u);
    list.add(9);
    BOOST_TEST(list.capacity() == 5u);
    BOOST_TEST(list.count() == 1u);
}

BOOST_AUTO_TEST_CASE(insert_at_keeps_a_sorted_list_of_unique_keys) {
    Dptr_vct<int> list;
    for (int key : {5, 1, 9, 5, 3, 1, 7}) {
        std::uint32_t position = 0;
        if (!list.sorted_find(key, position, compare_ints)) list.insert_at(position) = key;
    }
    BOOST_TEST(std::vector<int>(list.begin(), list.end()) == (std::vector<int>{1, 3, 5, 7, 9}),
               boost::test_tools::per_element());
    std::uint32_t position = 0;
    BOOST_TEST(list.sorted_find(7, position, compare_ints));
    BOOST_TEST(position == 3u);
    BOOST_TEST(!list.sorted_find(4, position, compare_ints));
    BOOST_TEST(position == 2u);
}

BOOST_AUTO_TEST_CASE(insert_at_beyond_the_count_leaves_a_zero_gap) {
    Dptr_vct<int> list;
    list.add(1);
    list.insert_at(4) = 8;
    BOOST_TEST(list.count() == 5u);
    BOOST_TEST(list[3] == 0);
    BOOST_TEST(list[4] == 8);
}

BOOST_AUTO_TEST_CASE(resize_assign_and_sort) {
    Dptr_vct<int> list;
    list.resize(3);
    BOOST_TEST(list.count() == 3u);
    BOOST_TEST(list[2] == 0);
    list[0] = 3;
    list[1] = 1;
    list[2] = 2;
    list.sort(compare_ints);
    Dptr_vct<int> copy;
    copy.add(99);
    copy.assign(list);
    BOOST_TEST(std::vector<int>(copy.begin(), copy.end()) == (std::vector<int>{1, 2, 3}),
               boost::test_tools::per_element());
}

BOOST_AUTO_TEST_CASE(destroying_a_list_leaves_the_pointed_objects_alive) {
    std::vector<Counted> owned(3);
    {
        Dptr_vct<Counted*> list;
        for (Counted& c : owned)
            list.add(&c);
    }
    BOOST_TEST(Counted::alive == 3);
}

BOOST_AUTO_TEST_CASE(delete_all_deletes_and_nulls_but_keeps_the_count) {
    Dptr_vct<Counted*> list;
    list.add(new Counted);
    list.add(nullptr);
    list.add(new Counted);
    const int before = Counted::alive;
    list.delete_all();
    BOOST_TEST(Counted::alive == before - 2);
    BOOST_TEST(list.count() == 3u);
    BOOST_TEST(list[0] == nullptr);
}

BOOST_AUTO_TEST_CASE(nested_lists_move_with_their_outer_list) {
    Dptr_vct<Dptr_vct<int>> lists;
    for (int i = 0; i < 5; ++i) {
        Dptr_vct<int> inner;
        for (int j = 0; j <= i; ++j)
            inner.add(j);
        lists.add(std::move(inner));
    }
    lists.insert_at(0).add(42);
    BOOST_TEST(lists.count() == 6u);
    BOOST_TEST(lists[0].count() == 1u);
    BOOST_TEST(lists[0][0] == 42);
    BOOST_TEST(lists[5].count() == 5u);
    BOOST_TEST(lists[5][4] == 4);
    Dptr_vct<int> replacement;
    replacement.add(7);
    BOOST_TEST(lists.set_at(1, std::move(replacement)) == true);
    BOOST_TEST(lists[1][0] == 7);
    // Leak checking of the sanitizer build shows that the inner blocks are freed.
}

// Large blocks are mapped apart from the heap: a list crossing into them, growing within them,
// moved and cleared keeps its elements, and every slot it never set reads zero (a list of
// nested lists too, whose slots are constructed).
BOOST_AUTO_TEST_CASE(lists_crossing_into_mapped_blocks_keep_their_elements_and_zero_slots) {
    const auto large = static_cast<std::uint32_t>(detail::dptr_mapped_bytes / sizeof(std::uint64_t));
    Dptr_vct<std::uint64_t> list(0);
    for (std::uint64_t i = 0; i < 1000; ++i)
        list.add(i * 7 + 1);
    // From the heap into a mapping, then a mapping grown.
    list.set_at(large + 5, 99);
    list.set_at(3 * large, 77);
    for (std::uint32_t i = 0; i < 1000; ++i)
        BOOST_REQUIRE_EQUAL(list[i], std::uint64_t{i} * 7 + 1);
    for (const std::uint32_t i :
         {1000u, 4095u, large - 1, large, large + 4, large + 6, 2 * large, 3 * large - 1})
        BOOST_CHECK_EQUAL(list[i], 0u);
    BOOST_CHECK_EQUAL(list[large + 5], 99u);
    BOOST_CHECK_EQUAL(list[3 * large], 77u);
    BOOST_CHECK_EQUAL(list.count(), 3 * large + 1);

    Dptr_vct<std::uint64_t> moved(std::move(list));
    BOOST_CHECK_EQUAL(list.count(), 0u);
    BOOST_CHECK_EQUAL(moved[large + 5], 99u);
    moved.clear();
    moved.add(5);
    BOOST_CHECK_EQUAL(moved[0], 5u);

    // A first block large at once, as a model's tables take theirs, then grown by adding.
    Dptr_vct<int*> table;
    int value = 3;
    table.grow(large);
    BOOST_CHECK(table[large - 1] == nullptr);
    table.resize(large);
    table.add(&value);
    BOOST_CHECK(table[large] == &value);
    BOOST_CHECK(table[large - 1] == nullptr);

    // Nested lists past the size: every slot an empty list, the lists set kept.
    Dptr_vct<Dptr_vct<int>> lists;
    const auto nested = static_cast<std::uint32_t>(detail::dptr_mapped_bytes / sizeof(Dptr_vct<int>));
    lists.set_at(2, Dptr_vct<int>());
    lists[2].add(42);
    lists.set_at(nested + 1, Dptr_vct<int>());
    lists[nested + 1].add(43);
    BOOST_CHECK_EQUAL(lists[2][0], 42);
    BOOST_CHECK_EQUAL(lists[nested + 1][0], 43);
    BOOST_CHECK_EQUAL(lists[nested].count(), 0u);
}

// Lists of up to 64 bytes take blocks cut to their size from slabs of their own, kept by each
// thread and shared in batches. A list grown through every small size into the heap and back
// keeps its elements; lists made on several threads, freed on others and made again never share
// a byte with another live list (a block given back to the wrong size, or handed out twice,
// shows as an overlap or a changed element).
BOOST_AUTO_TEST_CASE(small_lists_keep_their_elements_and_never_share_a_block_across_threads) {
    Dptr_vct<std::uint8_t> bytes(0);
    for (std::uint32_t i = 0; i < 200; ++i) {
        bytes.add(static_cast<std::uint8_t>(i * 3));
        for (std::uint32_t k = 0; k <= i; ++k)
            BOOST_REQUIRE_EQUAL(bytes[k], static_cast<std::uint8_t>(k * 3));
    }
    bytes.shrink_to_fit();
    BOOST_TEST(bytes[199] == static_cast<std::uint8_t>(199 * 3));
    Dptr_vct<std::uint32_t> narrowed(0);
    for (std::uint32_t i = 0; i < 40; ++i)
        narrowed.add(i);
    Dptr_vct<std::uint32_t> fitted;
    fitted.assign(narrowed);
    fitted.shrink_to_fit();
    BOOST_TEST(fitted.capacity() == 40u);
    BOOST_TEST(fitted[39] == 39u);
    Dptr_vct<std::uint64_t> zeroed;
    zeroed.set_at(6, 1);
    for (std::uint32_t i = 0; i < 6; ++i)
        BOOST_TEST(zeroed[i] == 0u);

    struct Made {
        std::vector<Dptr_vct<std::uint64_t>> lists;
    };
    constexpr int threads = 4;
    constexpr std::uint64_t per_thread = 3000;
    auto make = [](Made& made, std::uint64_t tag) {
        for (std::uint64_t i = 0; i < per_thread; ++i) {
            Dptr_vct<std::uint64_t> list;
            // One to nine elements: 8 to 72 bytes, the last past the small blocks.
            for (std::uint64_t k = 0; k <= i % 9; ++k)
                list.add(tag << 32 | i << 8 | k);
            made.lists.push_back(std::move(list));
        }
    };
    std::vector<Made> first(threads), second(threads);
    {
        std::vector<std::thread> makers;
        for (int t = 0; t < threads; ++t)
            makers.emplace_back([&, t] { make(first[t], std::uint64_t(t) + 1); });
        for (std::thread& maker : makers)
            maker.join();
    }
    {
        // Every other list freed on a thread other than its maker's, while new ones are made.
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                Made& other = first[(t + 1) % threads];
                for (std::size_t i = 0; i < other.lists.size(); i += 2)
                    other.lists[i].clear();
                make(second[t], std::uint64_t(t) + 11);
            });
        for (std::thread& worker : workers)
            worker.join();
    }
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> spans;
    auto check = [&](const Made& made, std::uint64_t tag) {
        for (std::uint64_t i = 0; i < made.lists.size(); ++i) {
            const Dptr_vct<std::uint64_t>& list = made.lists[i];
            if (list.count() == 0) continue;
            BOOST_REQUIRE_EQUAL(list.count(), i % 9 + 1);
            for (std::uint32_t k = 0; k < list.count(); ++k)
                BOOST_REQUIRE_EQUAL(list[k], tag << 32 | i << 8 | k);
            const auto start = reinterpret_cast<std::uintptr_t>(list.items());
            BOOST_REQUIRE_EQUAL(start % alignof(std::uint64_t), 0u);
            spans.emplace_back(start, start + list.capacity() * sizeof(std::uint64_t));
        }
    };
    for (int t = 0; t < threads; ++t) {
        check(first[t], std::uint64_t(t) + 1);
        check(second[t], std::uint64_t(t) + 11);
    }
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 1; i < spans.size(); ++i)
        BOOST_REQUIRE(spans[i - 1].second <= spans[i].first);
    BOOST_TEST(spans.size() == std::size_t{threads} * (per_thread + per_thread / 2));
}

// A model's tables take room for the ids still to come in one step (the node table's for the
// property rows, about 1.7 MB on a roof grid of 5,000 members): the slots past those in use are
// not cleared one by one, so that the room costs no memory until the ids are given out. Before,
// a table under 4 MiB grew in the heap and had its new slots cleared, every page of it resident.
BOOST_AUTO_TEST_CASE(a_tables_room_taken_ahead_stays_untouched_until_its_slots_are_set) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    for (const std::size_t bytes : {detail::dptr_mapped_bytes, std::size_t{1700} << 10}) {
        Dptr_vct<std::uint64_t> table(0);
        for (std::uint64_t i = 0; i < 1000; ++i)
            table.add(i + 1);
        // The slots moved from the heap block are written; the rest are not.
        const std::size_t moved_pages = (table.capacity() * sizeof(std::uint64_t) + page - 1) / page;
        table.grow(static_cast<std::uint32_t>(bytes / sizeof(std::uint64_t)) - table.capacity());
        const auto* start = reinterpret_cast<const unsigned char*>(table.items());
        BOOST_REQUIRE(reinterpret_cast<std::uintptr_t>(start) % page == 0);
        const std::size_t pages = bytes / page;
        // Those and the page of one slot near the end are all that is touched.
        table.set_at(static_cast<std::uint32_t>(bytes / sizeof(std::uint64_t)) - 1, 7);
        const long touched = resident_pages(start, pages * page);
        BOOST_TEST_CONTEXT("bytes " << bytes) {
            BOOST_TEST(touched >= 0);
            BOOST_TEST(touched <= static_cast<long>(moved_pages + 1));
            BOOST_TEST(pages > 4 * (moved_pages + 1));
            BOOST_TEST(table[999] == 1000u);
            BOOST_TEST(table[1000] == 0u);
            BOOST_TEST(table[table.capacity() - 2] == 0u);
            BOOST_TEST(table[table.capacity() - 1] == 7u);
        }
    }
}

// A null stored over an empty slot is not written: the ids the property rows take for rows kept
// as records leave the tables counted up to them with one null every few slots, and each such
// store made its page resident for nothing (328 KiB of each of the roof grid's two tables).
// A null over a set slot still clears it, and anything else is stored as before.
BOOST_AUTO_TEST_CASE(nulls_stored_over_empty_slots_leave_their_pages_untouched) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::uint32_t slots = static_cast<std::uint32_t>((std::size_t{1} << 20) / sizeof(int*));
    for (const std::uint32_t every : {1u, 9u, 24u}) {
        BOOST_TEST_CONTEXT("a null every " << every << " slots") {
            Dptr_vct<int*> table;
            table.grow(slots);
            const auto* start = reinterpret_cast<const unsigned char*>(table.items());
            BOOST_REQUIRE(reinterpret_cast<std::uintptr_t>(start) % page == 0);
            for (std::uint32_t id = every - 1; id < slots; id += every)
                BOOST_TEST(!table.set_at(id, nullptr));
            BOOST_TEST(table.count() == slots - (slots % every));
            BOOST_TEST(written_pages(start, std::size_t{slots} * sizeof(int*)) == 0);
            int value = 7;
            BOOST_TEST(!table.set_at(5, &value));
            BOOST_TEST(table[5] == &value);
            BOOST_TEST(table.set_at(5, nullptr));
            BOOST_TEST(table[5] == nullptr);
            BOOST_TEST(table[slots / 2] == nullptr);
        }
    }
    // Plain records: an all-zero record is the empty one.
    struct Pair {
        std::uint32_t a, b;
    };
    Dptr_vct<Pair> pairs;
    BOOST_TEST(!pairs.set_at(3, Pair{0, 0}));
    BOOST_TEST(!pairs.set_at(4, Pair{0, 2}));
    BOOST_TEST(pairs.set_at(4, Pair{0, 0}));
    BOOST_TEST(pairs.count() == 5u);
    BOOST_TEST(pairs[4].b == 0u);
}

// Slabs whose every block is free go back to the heap; a slab with a list still in it, or with
// blocks in the own free lists of another living thread, is kept, and the lists left and those
// made after keep their elements. Under the address sanitizer every list has a heap block of its
// own, and nothing is given back.
BOOST_AUTO_TEST_CASE(slabs_wholly_free_go_back_and_the_lists_left_keep_their_elements) {
    [[maybe_unused]] constexpr std::size_t slab = std::size_t{64} << 10;
    using Lists = std::vector<Dptr_vct<std::uint64_t>>;
    const auto make = [](std::size_t count, std::uint64_t tag) {
        Lists lists(count);
        for (std::uint64_t i = 0; i < count; ++i) {
            lists[i].add(tag << 32 | i);
            lists[i].add(i);
        }
        return lists;
    };
    const auto holds = [](const Lists& lists, std::uint64_t tag) {
        for (std::uint64_t i = 0; i < lists.size(); ++i)
            if (lists[i].count() != 2 || lists[i][0] != (tag << 32 | i) || lists[i][1] != i) return false;
        return true;
    };
    (void)give_back_free_small_list_slabs(); // what the cases before left
    Lists lists = make(20000, 1);
    Dptr_vct<std::uint64_t> kept = std::move(lists[12345]);
    Lists().swap(lists);
    const std::size_t given = give_back_free_small_list_slabs();
#ifdef TESSALINE_ADDRESS_SANITIZER
    BOOST_TEST(given == 0u);
#else
    // 20,000 lists of two elements fill several slabs; the kept list's stays.
    BOOST_TEST(given >= 2 * slab);
    BOOST_TEST(given % slab == 0u);
#endif
    BOOST_REQUIRE_EQUAL(kept.count(), 2u);
    BOOST_TEST(kept[0] == (std::uint64_t{1} << 32 | 12345));
    BOOST_TEST(kept[1] == 12345u);
    {
        std::latch freed(1), go_on(1);
        std::thread other([&] {
            Lists mine = make(100, 2);
            Lists().swap(mine);
            freed.count_down();
            go_on.wait();
            Lists after = make(100, 4);
            BOOST_TEST(holds(after, 4));
        });
        freed.wait();
        (void)give_back_free_small_list_slabs();
        go_on.count_down();
        other.join();
    }
    const Lists again = make(20000, 3);
    BOOST_TEST(holds(again, 3));
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> spans;
    for (const auto& list : again) {
        const auto start = reinterpret_cast<std::uintptr_t>(list.items());
        spans.emplace_back(start, start + list.capacity() * sizeof(std::uint64_t));
    }
    std::sort(spans.begin(), spans.end());
    for (std::size_t k = 1; k < spans.size(); ++k)
        BOOST_REQUIRE(spans[k - 1].second <= spans[k].first);
    BOOST_TEST(kept[0] == (std::uint64_t{1} << 32 | 12345));
}

namespace {

// A table of 256 pages counted to its end as a model cache's read counts its tables (the last slot
// read, its page mapped to the system's page of zeros), some slots set, some read or cleared again.
struct Null_End_Case {
    const char* name;
    std::vector<std::uint32_t> set;
    std::vector<std::uint32_t> read;
    std::vector<std::uint32_t> cleared;
    std::uint32_t keep;
    std::uint32_t expected;
};
constexpr std::uint32_t null_end_slots = (std::uint32_t{1} << 20) / sizeof(int*);
const Null_End_Case null_end_cases[] = {
    {"nothing set", {}, {}, {}, 0, 0},
    {"a slot of the first page", {5}, {}, {}, 0, 6},
    {"a slot of a middle page, pages never touched above it", {70000}, {}, {}, 0, 70001},
    {"a slot of the last page", {null_end_slots - 3}, {}, {}, 0, null_end_slots - 2},
    {"the first slot of a page", {51200}, {}, {}, 0, 51201},
    {"the last slot of a page", {51199}, {}, {}, 0, 51200},
    {"slots of several pages", {10, 4000, 65535, 65536}, {}, {}, 0, 65537},
    {"a page above only read", {2000}, {90000}, {}, 0, 2001},
    {"a slot above set and cleared again", {2000, 100000}, {}, {100000}, 0, 2001},
    {"kept above the last set slot", {1000}, {}, {}, 60000, 60000},
    {"kept from inside a page never touched", {1000}, {}, {}, 60100, 60100},
    {"kept beyond the count", {1000}, {}, {}, null_end_slots + 5, null_end_slots},
};
std::ostream& operator<<(std::ostream& out, const Null_End_Case& c) {
    return out << c.name;
}

} // namespace

// The count a scan from the end down to the last set slot finds, and whether a range holds only
// nulls, the pages never touched passed over: the same as a scan reading every slot, and no page
// mapped that was not before.
BOOST_DATA_TEST_CASE(the_count_less_its_null_end_passes_over_pages_never_touched,
                     boost::unit_test::data::make(null_end_cases), row) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    Dptr_vct<int*> table;
    table.grow(null_end_slots);
    const auto* start = reinterpret_cast<const unsigned char*>(table.items());
    BOOST_REQUIRE(reinterpret_cast<std::uintptr_t>(start) % page == 0);
    table.set_at(null_end_slots - 1, nullptr);
    BOOST_REQUIRE(table.count() == null_end_slots);
    int value = 7;
    for (const std::uint32_t id : row.set)
        table.set_at(id, &value);
    for (const std::uint32_t id : row.read)
        BOOST_TEST(*static_cast<int* volatile*>(&table[id]) == nullptr);
    for (const std::uint32_t id : row.cleared)
        table.set_at(id, nullptr);
    const std::size_t bytes = std::size_t{null_end_slots} * sizeof(int*);
    const long before = resident_pages(start, bytes);
    std::uint32_t asked = 0;
    const std::uint32_t count = table.count_less_null_end(row.keep, [&](std::uint32_t i) {
        ++asked;
        return table[i] == nullptr;
    });
    // And whether ranges about the set slots hold only nulls, told over the same pages.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges{{0, null_end_slots}, {count, null_end_slots}};
    for (const std::uint32_t id : row.set) {
        ranges.emplace_back(id, id + 1);
        ranges.emplace_back(id / 512 * 512, id + 1);
        ranges.emplace_back(id + 1, std::min(null_end_slots, id + 600));
        ranges.emplace_back(id > 1000 ? id - 1000 : 0, id);
    }
    const detail::Dptr_Pages_Had pages = table.pages_had_for(0, null_end_slots);
    std::vector<bool> nulls;
    for (const auto& [from, to] : ranges)
        nulls.push_back(table.null_in(from, to, pages, [&](std::uint32_t i) {
            ++asked;
            return table[i] == nullptr;
        }));
    const long after = resident_pages(start, bytes);
    BOOST_TEST(count == row.expected);
    // Where the system tells which pages were had, none more is mapped and at most the slots of
    // the pages had are read.
    if (before >= 0) {
        BOOST_TEST(after == before);
        BOOST_TEST(asked <=
                   static_cast<std::uint32_t>(before) * (page / sizeof(int*)) * (ranges.size() + 1) + 1);
    }
    // The same as a scan of every slot.
    std::uint32_t plain = table.count();
    while (plain > row.keep && table[plain - 1] == nullptr)
        --plain;
    BOOST_TEST(count == plain);
    for (std::size_t r = 0; r < ranges.size(); ++r) {
        bool only_nulls = true;
        for (std::uint32_t i = ranges[r].first; i < ranges[r].second; ++i)
            only_nulls = only_nulls && table[i] == nullptr;
        BOOST_TEST(nulls[r] == only_nulls, "slots " << ranges[r].first << " to " << ranges[r].second);
    }
}

// A list in the heap is read slot by slot: what an earlier block left in its untouched bytes may
// be there, and its stale slots past the count are never looked at.
BOOST_AUTO_TEST_CASE(the_count_less_its_null_end_of_a_list_in_the_heap_reads_its_slots) {
    Dptr_vct<int*> table;
    int value = 7;
    for (int i = 0; i < 40; ++i)
        table.add(i % 10 == 3 ? &value : nullptr);
    std::uint32_t asked = 0;
    const auto null_at = [&](std::uint32_t i) {
        ++asked;
        return table[i] == nullptr;
    };
    BOOST_TEST(table.count_less_null_end(0, null_at) == 34u);
    BOOST_TEST(asked == 7u);
    BOOST_TEST(table.count_less_null_end(36, null_at) == 36u);
    BOOST_TEST(table.count_less_null_end(40, null_at) == 40u);
}

BOOST_AUTO_TEST_SUITE_END()
