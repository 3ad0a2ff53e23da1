#include "platform/exception.h"
#include "step/sorted_find.h"
#include "step/step_id_map.h"

#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

namespace {

std::vector<std::uint32_t> renumber_all(Step_Id_Map& map, const std::vector<std::uint32_t>& numbers) {
    std::vector<std::uint32_t> ids;
    for (std::uint32_t n : numbers)
        ids.push_back(map.renumber(n));
    return ids;
}

} // namespace

BOOST_AUTO_TEST_SUITE(step_id_map)

BOOST_AUTO_TEST_CASE(ids_follow_first_sight_also_within_one_bucket) {
    Step_Id_Map map;
    // #100 and #4196 share a bucket (4196 & 0xFFF == 100).
    const std::vector<std::uint32_t> ids = renumber_all(map, {100, 5, 100, 4196});
    BOOST_TEST(ids == (std::vector<std::uint32_t>{1, 2, 1, 3}), boost::test_tools::per_element());
    BOOST_TEST(map.find(4196) == 3u);
    BOOST_TEST(map.find(7) == 0u);
    BOOST_TEST(map.size() == 3u);
}

BOOST_AUTO_TEST_CASE(numbers_far_apart_keep_one_id) {
    // A comparison by signed difference misorders numbers more than 2^31 apart
    // and gave #2147483649 a second id on its second sight. No free pages: the
    // numbers stay in the sorted buckets.
    Step_Id_Map map(0);
    const std::vector<std::uint32_t> ids =
        renumber_all(map, {1, 0x80000001u, 0x1001, 0x2001, 0x80000001u, 1});
    BOOST_TEST(ids == (std::vector<std::uint32_t>{1, 2, 3, 4, 2, 1}), boost::test_tools::per_element());
    BOOST_TEST(map.renumber(0xFFFFFFFFu) == 5u);
    BOOST_TEST(map.renumber(0) == 6u);
    BOOST_TEST(map.renumber(0xFFFFFFFFu) == 5u);
}

BOOST_AUTO_TEST_CASE(many_random_numbers_get_dense_stable_ids) {
    Step_Id_Map map;
    std::mt19937 random(7);
    std::vector<std::uint32_t> numbers(200000);
    for (auto& n : numbers)
        n = random() % 150000 + (random() % 4 == 0 ? 0x7FFFFFF0u : 0u);
    const std::vector<std::uint32_t> first = renumber_all(map, numbers);
    std::vector<std::uint32_t> distinct = numbers;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    BOOST_TEST(map.last_id() == distinct.size());
    BOOST_TEST(map.size() == distinct.size());
    BOOST_TEST(renumber_all(map, numbers) == first);
    BOOST_TEST(map.last_id() == distinct.size());
    std::vector<std::uint32_t> ids = first;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    BOOST_TEST_REQUIRE(!ids.empty());
    BOOST_TEST(ids.front() == 1u);
    BOOST_TEST(ids.back() == distinct.size());
}

BOOST_AUTO_TEST_CASE(sparse_numbers_take_no_page_each) {
    // One number in each of 20000 pages' ranges: pages would cost 16 KiB a number.
    Step_Id_Map map;
    std::vector<std::uint32_t> numbers;
    for (std::uint32_t k = 0; k < 20000; ++k)
        numbers.push_back(k * 200003u + 17u);
    const std::vector<std::uint32_t> first = renumber_all(map, numbers);
    BOOST_TEST(map.page_count() <= Step_Id_Map::default_free_pages + numbers.size() / 1024);
    BOOST_TEST(renumber_all(map, numbers) == first);
    BOOST_TEST(first.back() == numbers.size());
    BOOST_TEST(map.size() == numbers.size());
}

BOOST_AUTO_TEST_CASE(rows_move_from_buckets_into_a_new_page) {
    // Without free pages the first 1024 numbers go to buckets; the 1025th makes
    // room for a page, which must take over the rows of its range.
    Step_Id_Map map(0);
    std::vector<std::uint32_t> numbers;
    for (std::uint32_t n = 1; n <= 3000; ++n)
        numbers.push_back(n * 3u);
    const std::vector<std::uint32_t> first = renumber_all(map, numbers);
    BOOST_TEST(map.page_count() >= 1u);
    for (std::size_t i = 0; i < numbers.size(); ++i)
        BOOST_TEST_REQUIRE(first[i] == i + 1);
    BOOST_TEST(renumber_all(map, numbers) == first);
    BOOST_TEST(map.find(3) == 1u);
    BOOST_TEST(map.find(4) == 0u);
    BOOST_TEST(map.last_id() == numbers.size());
}

BOOST_AUTO_TEST_CASE(two_threads_give_each_number_one_id) {
    Step_Id_Map map(4);
    std::vector<std::uint32_t> numbers;
    for (std::uint32_t n = 1; n <= 50000; ++n)
        numbers.push_back(n * 7919u);
    std::vector<std::uint32_t> ids_a, ids_b;
    {
        std::jthread a([&] { ids_a = renumber_all(map, numbers); });
        std::vector<std::uint32_t> reversed(numbers.rbegin(), numbers.rend());
        std::jthread b([&, reversed] {
            ids_b = renumber_all(map, reversed);
            std::reverse(ids_b.begin(), ids_b.end());
        });
    }
    BOOST_TEST(ids_a == ids_b);
    BOOST_TEST(map.last_id() == numbers.size());
}

BOOST_AUTO_TEST_CASE(next_id_can_be_placed_and_new_ids_take_no_row) {
    Step_Id_Map map;
    map.set_next_id(501);
    BOOST_TEST(map.new_id() == 501u);
    BOOST_TEST(map.new_id() == 502u);
    BOOST_TEST(map.renumber(9) == 503u);
    BOOST_TEST(map.size() == 1u);
    map.set_next_id(0);
    BOOST_TEST(map.new_id() == 1u);
}

BOOST_AUTO_TEST_CASE(reset_restarts_and_free_keeps_the_counter) {
    Step_Id_Map map;
    renumber_all(map, {10, 20, 30});
    map.free_storage();
    BOOST_TEST(map.size() == 0u);
    BOOST_TEST(map.new_id() == 4u);
    map.reset();
    BOOST_TEST(map.last_id() == 0u);
    BOOST_TEST(map.renumber(30) == 1u);
    BOOST_TEST(map.find(10) == 0u);
}

BOOST_AUTO_TEST_CASE(ids_run_out_at_the_top_and_stay_out) {
    constexpr std::uint32_t top = 0xFFFFFFFEu; // the highest id: one more is the reserved mark
    // Free pages 0: the numbers go to the sparse buckets; the default: to pages.
    for (const std::size_t free_pages : {std::size_t{0}, Step_Id_Map::default_free_pages}) {
        BOOST_TEST_CONTEXT("free pages " << free_pages) {
            Step_Id_Map map(free_pages);
            map.set_next_id(top);
            BOOST_TEST(map.renumber(5) == top);
            // Asked again and again, the counter neither wraps to low ids nor counts rows.
            for (int i = 0; i < 3; ++i) {
                BOOST_CHECK_THROW(map.renumber(6 + static_cast<std::uint32_t>(i)), Exception);
                BOOST_CHECK_THROW(map.new_id(), Exception);
            }
            BOOST_TEST(map.last_id() == top);
            BOOST_TEST(map.size() == 1u);
            BOOST_TEST(map.find(6) == 0u);
            BOOST_TEST(map.renumber(5) == top);
            map.reset();
            BOOST_TEST(map.renumber(6) == 1u);
        }
    }
}

BOOST_AUTO_TEST_CASE(rows_stay_counted_when_the_counter_is_placed) {
    Step_Id_Map map;
    renumber_all(map, {10, 20, 30});
    map.set_next_id(2); // back below the rows: they stay
    BOOST_TEST(map.size() == 3u);
    BOOST_TEST(map.new_id() == 2u);
    map.set_next_id(100);
    BOOST_TEST(map.renumber(40) == 100u);
    BOOST_TEST(map.size() == 4u);
    BOOST_TEST(map.rows_by_file_number().size() == 4u);
}

BOOST_AUTO_TEST_CASE(eight_threads_give_dense_ids_and_count_the_rows) {
    Step_Id_Map map(8);
    constexpr std::uint32_t per_thread = 20000;
    constexpr unsigned threads = 8;
    std::vector<std::vector<std::uint32_t>> ids(threads);
    std::vector<std::uint32_t> fresh(threads);
    {
        std::vector<std::jthread> pool;
        for (unsigned t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                // Each thread meets half its numbers in another's range, dense and sparse alike,
                // and takes a fresh id without a row now and then.
                for (std::uint32_t i = 0; i < per_thread; ++i) {
                    const std::uint32_t n = (t * per_thread + i * 3) % (threads * per_thread) + 1;
                    ids[t].push_back(map.renumber(i % 5 == 0 ? n * 65537u : n));
                    if (i % 1000 == 0) {
                        map.new_id();
                        ++fresh[t];
                    }
                }
            });
    }
    std::vector<std::uint32_t> all;
    for (const auto& v : ids)
        all.insert(all.end(), v.begin(), v.end());
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    std::uint32_t fresh_ids = 0;
    for (std::uint32_t f : fresh)
        fresh_ids += f;
    BOOST_TEST(map.size() == all.size());
    BOOST_TEST(map.last_id() == all.size() + fresh_ids);
    BOOST_TEST(map.rows_by_file_number().size() == all.size());
    std::vector<std::uint32_t> ranks(map.last_id() + 1);
    BOOST_TEST(map.ranks_by_file_number(ranks) == all.size());
}

// Threads that take their ids in runs: every number still has one id however many threads meet it,
// the ids no number took count as ids without a row, the ranks place exactly the rows, and after the
// counter is set to the rows the map counts as if its ids had been dense. Near the last id the runs
// give way to single ids. A thread without a run, or with a run of another map, takes single ids.
BOOST_AUTO_TEST_CASE(threads_with_runs_of_ids_give_each_number_one_id) {
    Step_Id_Map map(8);
    constexpr std::uint32_t numbers = 50000;
    constexpr unsigned threads = 6;
    std::vector<std::vector<std::uint32_t>> ids(threads, std::vector<std::uint32_t>(numbers + 1));
    {
        std::vector<std::jthread> pool;
        for (unsigned t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                Step_Id_Run run(map);
                // Every thread meets every number, each from another start, a fifth of them sparse.
                for (std::uint32_t i = 0; i < numbers; ++i) {
                    const std::uint32_t n = (i + t * 7919u) % numbers + 1;
                    ids[t][n] = map.renumber(n % 5 == 0 ? n * 65537u : n);
                }
            });
    }
    for (unsigned t = 1; t < threads; ++t)
        BOOST_TEST(ids[t] == ids[0], "thread " << t);
    std::vector<std::uint32_t> distinct(ids[0].begin() + 1, ids[0].end());
    std::sort(distinct.begin(), distinct.end());
    BOOST_TEST((std::adjacent_find(distinct.begin(), distinct.end()) == distinct.end()));
    BOOST_TEST(distinct.back() <= map.last_id());
    BOOST_TEST(map.size() == numbers);
    BOOST_TEST(map.unused_run_ids() + numbers == map.last_id());
    BOOST_TEST(map.unused_run_ids() < threads * Step_Id_Run::run_ids);
    std::vector<std::uint32_t> ranks(map.last_id() + 1, 0);
    BOOST_TEST(map.ranks_by_file_number(ranks, 4) == numbers);
    map.set_next_id(numbers + 1);
    BOOST_TEST(map.unused_run_ids() == 0u);
    BOOST_TEST(map.size() == numbers);
    BOOST_TEST(map.new_id() == numbers + 1);

    Step_Id_Map other;
    {
        Step_Id_Run run(other);
        BOOST_TEST(map.new_id() == numbers + 2); // not from other's run
        BOOST_TEST(other.renumber(7) == 1u);
        BOOST_TEST(other.last_id() == Step_Id_Run::run_ids);
    }
    BOOST_TEST(other.unused_run_ids() == Step_Id_Run::run_ids - 1);
    BOOST_TEST(other.size() == 1u);

    Step_Id_Map high;
    const std::uint32_t top = 0xFFFFFFFEu; // the last id the counter gives
    high.set_next_id(top - 3);
    {
        Step_Id_Run run(high);
        for (std::uint32_t k = 0; k < 4; ++k)
            BOOST_TEST(high.renumber(k + 1) == top - 3 + k);
        BOOST_CHECK_THROW(high.renumber(99), Exception);
    }
    BOOST_TEST(high.unused_run_ids() == 0u);
    BOOST_TEST(high.last_id() == top);
}

// The ranks walked by several threads are those of one thread, and those the rows give: a map of
// many pages, its numbers met out of order, with ids without a row among them, and a rank span too
// short for the last ids (those are not placed).
BOOST_AUTO_TEST_CASE(ranks_by_several_threads_are_the_ranks_of_one) {
    constexpr std::uint32_t unset = 0xFFFFFFFFu; // what no rank is
    Step_Id_Map map;
    for (std::uint32_t i = 0; i < 300000; ++i) {
        map.renumber((i * 7919u) % 300000u + 1u); // every number once, in a scattered order
        if (i % 4099 == 0) map.new_id();
    }
    BOOST_TEST(map.page_count() > 64u);
    std::vector<std::uint32_t> expected(map.last_id() + 1, 0);
    std::uint32_t rank = 0;
    for (const RENUMBER& row : map.rows_by_file_number())
        expected[row.id] = ++rank;
    for (unsigned threads : {1u, 2u, 3u, 8u, 16u}) {
        std::vector<std::uint32_t> ranks(map.last_id() + 1, unset);
        BOOST_TEST(map.ranks_by_file_number(ranks, threads) == rank, "threads " << threads);
        BOOST_TEST(ranks == expected, "threads " << threads);
    }
    std::vector<std::uint32_t> shorter(1000, unset), one(1000, unset);
    BOOST_TEST(map.ranks_by_file_number(shorter, 8) == map.ranks_by_file_number(one, 1));
    BOOST_TEST(shorter == one);
    BOOST_TEST(std::count(one.begin(), one.end(), unset) == 0);
}

BOOST_AUTO_TEST_CASE(process_map_functions_share_one_counter) {
    reset_step_id_map();
    BOOST_TEST(renumber_step_id(100) == 1u);
    BOOST_TEST(renumber_step_id(100) == 1u);
    free_step_id_map();
    BOOST_TEST(new_step_id() == 2u);
    set_next_step_id(501);
    BOOST_TEST(new_step_id() == 501u);
    BOOST_TEST(new_step_id() == 502u);
    reset_step_id_map();
    free_step_id_map();
}

BOOST_AUTO_TEST_CASE(sorted_find_gives_match_or_insertion_position) {
    const int keys[] = {2, 4, 6, 8, 10};
    auto compare = [](int key, int row) { return key - row; };
    for (int i = 0; i < 5; ++i) {
        const auto hit = sorted_find(keys[i], keys, 5, compare);
        BOOST_TEST(hit.found == keys + i);
        BOOST_TEST(hit.position == static_cast<std::size_t>(i));
    }
    for (int key = 1; key <= 11; key += 2) {
        const auto miss = sorted_find(key, keys, 5, compare);
        BOOST_TEST(miss.found == nullptr);
        BOOST_TEST(miss.position == static_cast<std::size_t>(key / 2), key);
    }
    BOOST_TEST(sorted_find(3, keys, 0, compare).position == 0u);
}

BOOST_AUTO_TEST_SUITE_END()
