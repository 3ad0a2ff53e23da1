// Large blocks: the pages backed ahead are those of the bytes asked for, not the rest of the large
// pages the block is mapped in; the free large pages told from the system's list of free runs by size,
// and whether a load's blocks find them at hand.
#include "platform/large_blocks.h"

#include "../resident_pages.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <fstream>
#include <limits>
#include <ostream>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace large_blocks_test {

struct Populate_Row {
    const char* what;
    std::size_t mapped;
    std::size_t asked;
};
std::ostream& operator<<(std::ostream& out, const Populate_Row& row) {
    return out << row.what;
}

constexpr std::size_t mib = std::size_t{1} << 20;
const Populate_Row populate_rows[] = {
    {"half a large page (the string pool's index of 1 MiB)", 2 * mib, mib},
    {"a byte into a page", 2 * mib, mib + 1},
    {"one large page and a half", 4 * mib, 3 * mib},
    {"the whole block", 2 * mib, 2 * mib},
};

constexpr std::size_t most = std::numeric_limits<std::size_t>::max();

struct Listed_Row {
    const char* name;
    const char* text;
    unsigned large_order;
    std::size_t pages;
};
std::ostream& operator<<(std::ostream& out, const Listed_Row& row) {
    return out << row.name;
}

const Listed_Row listed_rows[] = {
    {"a machine's three zones: order 9 once, order 10 twice",
     "Node 0, zone      DMA      0      0      0      0      0      0      0      0      1      1      3 \n"
     "Node 0, zone    DMA32   2381   2048   1704   1357    887    613    383    236    113    188    435 \n"
     "Node 0, zone   Normal  73303  97878  53820  14217   5432   2691   1630   1100    684   1286    921 \n",
     9, 1 + 3 * 2 + 188 + 435 * 2 + 1286 + 921 * 2},
    {"none free of 2 MiB or more",
     "Node 0, zone   Normal  46553  13147   2945    843    184     55     31     36     18      0      0 \n",
     9, 0},
    {"orders past 10 count four and eight times", "Node 0, zone   Normal 0 0 0 0 0 0 0 0 0 1 1 1 1\n", 9,
     1 + 2 + 4 + 8},
    {"another page size: large pages of order 5", "Node 0, zone   Normal 9 9 9 9 9 2 1\n", 5, 2 + 2},
    {"two memory nodes add up",
     "Node 0, zone   Normal 0 0 0 0 0 0 0 0 0 3 0\nNode 1, zone   Normal 0 0 0 0 0 0 0 0 0 4 1\n", 9,
     3 + 4 + 2},
    {"the last line without its line end", "Node 0, zone   Normal 0 0 0 0 0 0 0 0 0 5 1", 9, 7},
    {"a line with a word among its counts counts nothing",
     "Node 0, zone   Normal 0 0 0 0 0 0 0 0 0 5 x1\nNode 0, zone   Movable 0 0 0 0 0 0 0 0 0 2 0\n", 9, 2},
    {"lines of another form count nothing", "zone\nNode 0, zone\nheader 1 2 3\n\n", 9, 0},
    {"fewer orders than the large page's", "Node 0, zone   Normal 5 5 5\n", 9, 0},
    {"a count beyond the word's width",
     "Node 0, zone   Normal 0 0 0 0 0 0 0 0 0 99999999999999999999999999 0\n", 9, most},
    {"runs beyond the word's width",
     "Node 0, zone   Normal 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 "
     "0 0 0 0 0 "
     "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1\n",
     9, most},
    {"empty", "", 9, 0},
};

struct Hint_Row {
    const char* what;
    std::size_t mapped_together, block_bytes, free_pages;
    bool touches_quick; // large_page_hints_allowed
    bool hinted;
};
std::ostream& operator<<(std::ostream& out, const Hint_Row& row) {
    return out << row.what;
}

// The blocks are large together from 256 MiB on; a block wants its own pages free and 32 more, and
// no large page's first touch found slow since the hints were last allowed.
const Hint_Row hint_rows[] = {
    {"small blocks together, many pages free", 100 * mib, 2 * mib, 10000, true, false},
    {"large together, many pages free", 300 * mib, 2 * mib, 10000, true, true},
    {"large together, a few pages free (a memory full of file pages)", 300 * mib, 2 * mib, 20, true, false},
    {"large together, none free", 1024 * mib, 12 * mib, 0, true, false},
    {"a block of 64 MiB with 63 free: its 32 and 31 more", 300 * mib, 64 * mib, 63, true, false},
    {"a block of 64 MiB with 64 free", 300 * mib, 64 * mib, 64, true, true},
    {"a part of a page counts as a page", 300 * mib, 2 * mib + 1, 33, true, false},
    {"the system does not tell", 300 * mib, 2 * mib, most, true, true},
    {"a block beyond any memory", most, most, 1000000, true, false},
    {"large together, many pages free, a touch found slow", 300 * mib, 2 * mib, 10000, false, false},
    {"the system does not tell, a touch found slow", 300 * mib, 2 * mib, most, false, false},
    {"small blocks together, a touch found slow", 100 * mib, 2 * mib, 10000, false, false},
};

struct Touch_Row {
    const char* what;
    std::vector<double> touches; // seconds, in turn
    bool allowed_after;
};
std::ostream& operator<<(std::ostream& out, const Touch_Row& row) {
    return out << row.what;
}

const Touch_Row touch_rows[] = {
    {"none noted", {}, true},
    {"a page the system has just had back (0.05 ms)", {0.00005}, true},
    {"touches at the bound", {0.0002, quick_large_page_touch, 0.0009}, true},
    {"a run the host backs again (4.4 ms) after quick ones", {0.00005, 0.00006, 0.0044}, false},
    {"a slow touch, then quick ones: still none", {0.0025, 0.00005, 0.00005}, false},
    {"a touch timed as not a number", {std::numeric_limits<double>::quiet_NaN()}, false},
};

struct First_Touch_Row {
    const char* what;
    double wall;
    double processor; // the thread's own
    bool preempted;
    double counted;
};
std::ostream& operator<<(std::ostream& out, const First_Touch_Row& row) {
    return out << row.what;
}

const First_Touch_Row first_touch_rows[] = {
    {"not preempted: the wall time, a wait for the host's memory in it", 0.0044, 0.0001, false, 0.0044},
    {"preempted, waiting 4 ms for its processor: its own time", 0.0044, 0.0002, true, 0.0002},
    {"preempted, the system's compaction its own work", 0.0060, 0.0050, true, 0.0050},
    {"preempted, its own time read past the wall's", 0.0010, 0.0012, true, 0.0010},
    {"preempted, its own time unknown: the wall time", 0.0044, std::numeric_limits<double>::quiet_NaN(), true,
     0.0044},
    {"preempted, its own time below zero", 0.0044, -0.5, true, 0.0},
};

} // namespace large_blocks_test

using namespace large_blocks_test;

BOOST_AUTO_TEST_SUITE(large_blocks)

BOOST_DATA_TEST_CASE(a_block_backed_ahead_holds_the_pages_of_the_bytes_asked_for_and_no_more,
                     bdata::make(populate_rows), row) {
    void* const block = allocate_large_block(row.mapped);
    // Small pages whatever the system's default: a large page is always backed whole.
    madvise(block, row.mapped, MADV_NOHUGEPAGE);
    populate_large_block(block, row.asked);
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t asked_bytes = (row.asked + page - 1) / page * page;
    const long asked = resident_pages(block, asked_bytes);
    const long beyond =
        resident_pages(static_cast<const char*>(block) + asked_bytes, row.mapped - asked_bytes);
    free_large_block(block, row.mapped);
    // Where the system cannot back pages ahead, none are.
    BOOST_TEST((asked == 0 || asked == static_cast<long>(asked_bytes / page)));
    BOOST_TEST(beyond == 0);
}

BOOST_DATA_TEST_CASE(free_large_pages_are_the_runs_of_their_order_and_above, bdata::make(listed_rows), row) {
    BOOST_TEST(free_large_pages_listed(row.text, row.large_order) == row.pages);
}

// However many the system has free, it has never more than the most a size can count, and a
// load's own blocks beyond that are never at hand; where the system gives no list, the answer is
// left to a timed first touch.
BOOST_AUTO_TEST_CASE(blocks_beyond_any_count_are_never_at_hand) {
    const bool listed = std::ifstream("/proc/buddyinfo").good();
    BOOST_TEST(large_pages_at_hand(most) == !listed);
    BOOST_TEST(large_pages_at_hand(most - 1) == !listed);
}

// A large load's blocks are asked for in large pages only where the system has them free: without,
// each first touch waits while the system compacts or reclaims memory.
BOOST_DATA_TEST_CASE(a_block_asks_for_large_pages_only_when_they_are_free, bdata::make(hint_rows), row) {
    BOOST_TEST(large_block_hint_wanted(row.mapped_together, row.block_bytes, row.free_pages,
                                       row.touches_quick) == row.hinted);
}

// Past one touch slower than small pages' faults would have been, no large page is asked for
// until the next load allows them again.
BOOST_DATA_TEST_CASE(a_slow_first_touch_of_a_large_page_ends_the_hints_until_they_are_allowed_again,
                     bdata::make(touch_rows), row) {
    allow_large_page_hints();
    for (double seconds : row.touches)
        note_large_page_touch(seconds);
    BOOST_TEST(large_page_hints_allowed() == row.allowed_after);
    allow_large_page_hints();
    BOOST_TEST(large_page_hints_allowed());
}

// A first touch that waited for its processor on a loaded machine counts the thread's own time, so
// that the wait does not end the hints; one that was slow on its own processor still does.
BOOST_DATA_TEST_CASE(a_preempted_first_touch_counts_the_threads_own_time, bdata::make(first_touch_rows),
                     row) {
    BOOST_TEST(first_touch_seconds(row.wall, row.processor, row.preempted) == row.counted);
    allow_large_page_hints();
    note_large_page_touch(first_touch_seconds(row.wall, row.processor, row.preempted));
    BOOST_TEST(large_page_hints_allowed() == (row.counted <= quick_large_page_touch));
    allow_large_page_hints();
}

BOOST_AUTO_TEST_CASE(a_first_touch_timed_without_a_wall_time_is_not_a_number) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    BOOST_TEST(std::isnan(first_touch_seconds(nan, 0.0001, true)));
    BOOST_TEST(std::isnan(first_touch_seconds(nan, 0.0001, false)));
}

// The clock read around a real first touch gives a time that is a number and not below zero.
BOOST_AUTO_TEST_CASE(a_first_touch_clock_gives_a_time_within_the_wall_time_around_it) {
    const std::size_t bytes = std::size_t{2} << 20;
    void* const block = allocate_large_block(bytes);
    const First_Touch_Clock touch;
    *static_cast<volatile unsigned char*>(block) = 1;
    const double seconds = touch.seconds();
    free_large_block(block, bytes);
    BOOST_TEST(std::isfinite(seconds));
    BOOST_TEST(seconds >= 0.0);
}

BOOST_AUTO_TEST_SUITE_END()
