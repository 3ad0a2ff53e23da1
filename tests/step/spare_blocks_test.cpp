#include "step/spare_blocks.h"

#include "platform/large_blocks.h"
#include "step/step_entity.h"
#include "step/step_param.h"
#include "step/step_records.h"

#include <sys/mman.h>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

// Empties the kept blocks (a read of another test may have left some), giving them back.
void drain_spare_blocks() {
    while (void* block = take_spare_block())
        free_large_block(block, spare_block_bytes);
}

// Waits for count kept blocks, as long as a busy machine may take (two minutes at most).
bool wait_for_spare_blocks(std::size_t count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (spare_block_count() < count && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return spare_block_count() >= count;
}

} // namespace

BOOST_AUTO_TEST_SUITE(spare_blocks)

BOOST_AUTO_TEST_CASE(a_toucher_keeps_its_blocks_ahead_up_to_its_limit_and_they_stay_after_it) {
    drain_spare_blocks();
    std::vector<void*> taken;
    {
        Spare_Block_Toucher toucher(3, 5, 2);
        BOOST_TEST_REQUIRE(wait_for_spare_blocks(3));
        for (int k = 0; k < 2; ++k)
            taken.push_back(take_spare_block());
        // Two taken: the toucher makes the last two of its five, and then no more.
        BOOST_TEST_REQUIRE(wait_for_spare_blocks(3));
        taken.push_back(take_spare_block());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        BOOST_TEST(spare_block_count() == 2u);
    }
    BOOST_TEST(spare_block_count() == 2u);
    for (void* block : taken) {
        BOOST_TEST_REQUIRE(block != nullptr);
        // Touched already, and zero: a fresh block.
        BOOST_TEST(static_cast<unsigned char*>(block)[4096] == 0);
        free_large_block(block, spare_block_bytes);
    }
    drain_spare_blocks();
    // One that is ended at once makes nothing more and ends.
    { Spare_Block_Toucher idle(0, 10); }
    BOOST_TEST(spare_block_count() == 0u);
}

// A block a read held (a thread's reader, touched in part) is given back, never kept: a kept block
// counts as touched whole, and the model's objects would take it in place of one touched ahead.
BOOST_AUTO_TEST_CASE(held_blocks_are_given_back_and_never_kept) {
    drain_spare_blocks();
    for (int k = 0; k < 3; ++k) {
        auto* block = static_cast<unsigned char*>(allocate_large_block(spare_block_bytes));
        block[0] = 1;
        hold_spare_block(block);
    }
    hold_spare_block(nullptr);
    give_back_held_blocks();
    give_back_held_blocks(); // nothing held any more
    BOOST_TEST(spare_block_count() == 0u);
    BOOST_TEST(take_spare_block() == nullptr);
}

BOOST_AUTO_TEST_CASE(a_kept_block_comes_back_as_pieces_first_piece_first) {
    drain_spare_blocks();
    auto* block = static_cast<unsigned char*>(allocate_large_block(3 * spare_block_bytes));
    std::memset(block, 0x5a, 3 * spare_block_bytes);
    keep_spare_blocks(block, 3 * spare_block_bytes);
    BOOST_TEST(spare_block_count() == 3u);
    for (int piece = 0; piece < 3; ++piece) {
        auto* taken = static_cast<unsigned char*>(take_spare_block());
        BOOST_TEST(taken == block + piece * spare_block_bytes);
        BOOST_TEST(reinterpret_cast<std::uintptr_t>(taken) % spare_block_bytes == 0u);
        // What the pool wrote is still there: the block was not given back in between.
        BOOST_TEST(taken[0] == 0x5a);
        BOOST_TEST(taken[spare_block_bytes - 1] == 0x5a);
        free_large_block(taken, spare_block_bytes);
    }
    BOOST_TEST(take_spare_block() == nullptr);
}

BOOST_AUTO_TEST_CASE(a_trim_keeps_the_blocks_kept_last_and_gives_back_the_rest) {
    drain_spare_blocks();
    // Two neighbouring runs and a single block: each run goes back in one call.
    auto* run = static_cast<unsigned char*>(allocate_large_block(3 * spare_block_bytes));
    keep_spare_blocks(run, 3 * spare_block_bytes);
    void* single = allocate_large_block(spare_block_bytes);
    keep_spare_blocks(single, spare_block_bytes);
    auto* last = static_cast<unsigned char*>(allocate_large_block(2 * spare_block_bytes));
    std::memset(last, 0x33, 2 * spare_block_bytes);
    keep_spare_blocks(last, 2 * spare_block_bytes);
    BOOST_TEST_REQUIRE(spare_block_count() == 6u);
    trim_spare_blocks(2);
    BOOST_TEST(spare_block_count() == 2u);
    for (int piece = 0; piece < 2; ++piece) {
        auto* taken = static_cast<unsigned char*>(take_spare_block());
        BOOST_TEST(taken == last + piece * spare_block_bytes);
        BOOST_TEST(taken[0] == 0x33);
        free_large_block(taken, spare_block_bytes);
    }
    BOOST_TEST(take_spare_block() == nullptr);
    trim_spare_blocks(0); // nothing kept: nothing to do
    BOOST_TEST(spare_block_count() == 0u);
}

BOOST_AUTO_TEST_CASE(blocks_taken_beyond_the_kept_ones_are_the_trims_and_given_back_later) {
    drain_spare_blocks();
    auto* run = static_cast<unsigned char*>(allocate_large_block(3 * spare_block_bytes));
    keep_spare_blocks(run, 3 * spare_block_bytes);
    BOOST_TEST(take_spare_blocks_beyond(3).empty());
    std::vector<void*> taken = take_spare_blocks_beyond(1);
    // The first piece is taken first, so it is the one kept; the others are out of the kept ones.
    BOOST_TEST(spare_block_count() == 1u);
    BOOST_TEST_REQUIRE(taken.size() == 2u);
    std::sort(taken.begin(), taken.end());
    BOOST_TEST(taken[0] == static_cast<void*>(run + spare_block_bytes));
    BOOST_TEST(taken[1] == static_cast<void*>(run + 2 * spare_block_bytes));
    free_taken_spare_blocks(taken);
    BOOST_TEST(taken.empty());
    BOOST_TEST(take_spare_block() == static_cast<void*>(run));
    free_large_block(run, spare_block_bytes);
}

// A trim beside keeps the blocks kept last at once and gives the rest back on a thread of its own,
// after what it is to wait for there: with the unmapping held back the trim returns, the kept
// blocks are as they were and the others are on their way back, still mapped; once it is let go
// they are unmapped, the wait before them run once, on another thread, while they were mapped.
BOOST_AUTO_TEST_CASE(a_trim_beside_keeps_the_last_blocks_at_once_and_unmaps_the_rest_on_its_own_thread) {
    drain_spare_blocks();
    auto* run = static_cast<unsigned char*>(allocate_large_block(5 * spare_block_bytes));
    std::memset(run, 0x44, 5 * spare_block_bytes);
    keep_spare_blocks(run, 5 * spare_block_bytes);
    BOOST_TEST_REQUIRE(spare_block_count() == 5u);
    // Lets the unmapping go if the trim has not returned after a minute (it then waited for it).
    std::mutex lock;
    std::condition_variable returned;
    bool trim_returned = false;
    bool let_go_unreturned = false;
    hold_spare_block_unmapping(true);
    std::thread watcher([&] {
        std::unique_lock<std::mutex> hold(lock);
        if (!returned.wait_for(hold, std::chrono::seconds(60), [&] { return trim_returned; })) {
            let_go_unreturned = true;
            hold_spare_block_unmapping(false);
        }
    });
    std::atomic<int> waits_before{0};
    std::atomic<bool> mapped_before{false};
    std::atomic<bool> before_elsewhere{false};
    const std::thread::id trimming = std::this_thread::get_id();
    trim_spare_blocks_beside(2, [&] {
        std::vector<unsigned char> pages(3 * spare_block_bytes / 4096);
        mapped_before = mincore(run + 2 * spare_block_bytes, 3 * spare_block_bytes, pages.data()) == 0;
        before_elsewhere = std::this_thread::get_id() != trimming;
        ++waits_before;
    });
    const std::size_t kept = spare_block_count();
    const std::size_t on_the_way = spare_blocks_being_given_back();
    // The pieces beyond the two kept last (the first two, taken first) are still mapped.
    std::vector<unsigned char> resident(3 * spare_block_bytes / 4096);
    const bool mapped = mincore(run + 2 * spare_block_bytes, 3 * spare_block_bytes, resident.data()) == 0;
    {
        std::lock_guard<std::mutex> hold(lock);
        trim_returned = true;
    }
    returned.notify_all();
    watcher.join();
    hold_spare_block_unmapping(false);
    BOOST_TEST(!let_go_unreturned);
    BOOST_TEST(kept == 2u);
    BOOST_TEST(on_the_way == 3u);
    BOOST_TEST(mapped);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (spare_blocks_being_given_back() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    BOOST_TEST(spare_blocks_being_given_back() == 0u);
    BOOST_TEST(waits_before.load() == 1);
    BOOST_TEST(mapped_before.load());
    BOOST_TEST(before_elsewhere.load());
    for (int piece = 0; piece < 2; ++piece) {
        auto* taken = static_cast<unsigned char*>(take_spare_block());
        BOOST_TEST(taken == run + piece * spare_block_bytes);
        BOOST_TEST(taken[spare_block_bytes - 1] == 0x44);
        free_large_block(taken, spare_block_bytes);
    }
    BOOST_TEST(take_spare_block() == nullptr);
    trim_spare_blocks_beside(0); // nothing kept: nothing to do
    BOOST_TEST(spare_blocks_being_given_back() == 0u);
}

BOOST_AUTO_TEST_CASE(blocks_above_the_bound_are_given_back) {
    drain_spare_blocks();
    constexpr std::size_t pieces = 80;
    void* block = allocate_large_block(pieces * spare_block_bytes);
    keep_spare_blocks(block, pieces * spare_block_bytes);
    const std::size_t kept = spare_block_count();
    BOOST_TEST(kept > 0u);
    BOOST_TEST(kept < pieces);
    // A second block finds no room and is given back whole.
    void* second = allocate_large_block(spare_block_bytes);
    keep_spare_blocks(second, spare_block_bytes);
    BOOST_TEST(spare_block_count() == kept);
    std::vector<void*> taken;
    while (void* b = take_spare_block())
        taken.push_back(b);
    BOOST_TEST(taken.size() == kept);
    BOOST_TEST(taken.front() == block);
    for (void* b : taken)
        free_large_block(b, spare_block_bytes);
}

BOOST_AUTO_TEST_CASE(the_record_pool_takes_a_kept_block_and_keeps_it_again) {
    drain_spare_blocks();
    auto* kept = static_cast<unsigned char*>(allocate_large_block(spare_block_bytes));
    std::memset(kept, 0x5a, spare_block_bytes);
    keep_spare_blocks(kept, spare_block_bytes);
    {
        // A chunk of records fits one kept block, so a later read reuses the memory of the
        // one before instead of growing the process.
        Step_Record_Pool pool;
        auto* first = reinterpret_cast<unsigned char*>(new (pool.allocate()) Step_Entity());
        BOOST_TEST(spare_block_count() == 0u);
        BOOST_TEST(first > kept);
        BOOST_TEST(first < kept + spare_block_bytes);
        // Records are packed: their fields are read into values before they are compared.
        const auto* record = reinterpret_cast<const Step_Entity*>(first);
        const uint32_t id = record->id;
        const int16_t type_code = record->type_code;
        const uint32_t count = record->param_count();
        BOOST_TEST(id == 0u);
        BOOST_TEST(type_code == 0);
        BOOST_TEST(count == 0u);
        for (std::size_t i = 1; i < step_records_per_chunk; ++i)
            new (pool.allocate()) Step_Entity();
        BOOST_TEST(pool.size() == step_records_per_chunk);
        new (pool.allocate()) Step_Entity(); // a second chunk, fresh from the system
        pool.reset();
        BOOST_TEST(spare_block_count() == 2u);
    }
    drain_spare_blocks();
}

// A large read's pools take large pages; once the read is over the unused ends of their last chunks
// are given back. What was handed out must keep its contents (the page a used part shares with the
// unused end stays), and what is handed out afterwards is made anew.
BOOST_AUTO_TEST_CASE(the_unused_ends_given_back_after_a_large_read_leave_what_was_made) {
    release_step_storage();
    drain_spare_blocks();
    set_large_step_read(true);
    allow_large_pages(true); // a slow machine may turn it off: nothing below depends on it
    // Records and parameters to past a chunk's start, so that the last chunk is begun, not full.
    std::vector<Step_Entity*> records(step_records_per_chunk + 1001);
    new_step_records(records.data(), records.size());
    for (std::size_t k = 0; k < records.size(); ++k)
        records[k]->number = static_cast<uint32_t>(k + 1);
    std::vector<Step_Param*> lists;
    for (int k = 0; k < 3000; ++k) {
        Step_Param* list = alloc_step_params(40);
        for (int i = 0; i < 40; ++i)
            list[i].set_int(param_integer, k * 40 + i);
        lists.push_back(list);
    }
    discard_unused_step_storage();
    set_large_step_read(false);
    bool kept = true;
    for (std::size_t k = 0; k < records.size(); ++k)
        kept = kept && records[k]->number == k + 1;
    for (int k = 0; k < 3000; ++k)
        for (int i = 0; i < 40; ++i)
            kept = kept && lists[static_cast<std::size_t>(k)][i].payload.integer == k * 40 + i;
    BOOST_TEST(kept);
    // Made where the pages were given back: as new as any.
    // (Records and parameters are packed: their members are read by value.)
    Step_Entity* later = new_step_record();
    const uint32_t made = later->number;
    BOOST_TEST(made == 0u);
    later->number = 7;
    Step_Param* more = alloc_step_params(4);
    const int tag = more[3].tag;
    BOOST_TEST(tag == 0);
    more[3].set_int(param_integer, 11);
    const uint32_t written = later->number;
    const int32_t value = more[3].payload.integer;
    const uint32_t last = records.back()->number;
    BOOST_TEST(written == 7u);
    BOOST_TEST(value == 11);
    BOOST_TEST(last == records.size());
    release_step_storage();
    drain_spare_blocks();
}

// Parsing threads take their records in runs: every record handed out is zeroed, no two threads get
// the same one, the pool counts each, and a run begun before the storage was released is not handed
// out after it.
BOOST_AUTO_TEST_CASE(records_taken_in_runs_are_zeroed_distinct_and_never_from_a_released_pool) {
    release_step_storage();
    constexpr std::size_t threads = 4;
    constexpr std::size_t per_thread = 3000;
    std::vector<std::vector<Step_Entity*>> taken(threads);
    // One byte a thread (not vector<bool>'s shared words): each thread writes only its own.
    std::vector<char> zeroed(threads, 1);
    {
        std::vector<std::thread> workers;
        for (std::size_t t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                Step_Record_Slab slab;
                std::vector<Step_Entity*>& mine = taken[t];
                // Takes of several sizes, so that they end inside runs and across them.
                for (std::size_t n = 1; mine.size() < per_thread; n = n % 300 + 37) {
                    std::vector<Step_Entity*> some(std::min(n, per_thread - mine.size()));
                    slab.take(some.data(), some.size());
                    for (Step_Entity* r : some) {
                        const uint32_t number = r->number;
                        const uint32_t id = r->id;
                        zeroed[t] = zeroed[t] && number == 0 && id == 0 && r->params.items == nullptr ? 1 : 0;
                        r->number = static_cast<uint32_t>(t + 1); // seen by no other thread's check
                    }
                    mine.insert(mine.end(), some.begin(), some.end());
                }
            });
        for (std::thread& w : workers)
            w.join();
    }
    std::vector<Step_Entity*> all;
    for (std::size_t t = 0; t < threads; ++t) {
        BOOST_TEST(zeroed[t] == 1);
        all.insert(all.end(), taken[t].begin(), taken[t].end());
    }
    std::sort(all.begin(), all.end());
    BOOST_TEST((std::adjacent_find(all.begin(), all.end()) == all.end()));
    // Each record handed out is the pool's; the rest of each thread's last run is made too.
    BOOST_TEST(step_record_pool().size() >= threads * per_thread);
    BOOST_TEST(step_record_pool().size() < threads * (per_thread + 1024));

    Step_Record_Slab slab;
    Step_Entity* first = nullptr;
    slab.take(&first, 1);
    release_step_storage();
    BOOST_TEST(step_record_pool().size() == 0u);
    // The slab's run went with the released pool: its next record is a new one of the pool.
    Step_Entity* after = nullptr;
    slab.take(&after, 1);
    BOOST_TEST(step_record_pool().size() >= 1u);
    const uint32_t number = after->number;
    BOOST_TEST(number == 0u);
    release_step_storage();
    drain_spare_blocks();
}

// Threads that take their parameters in slabs at once, past several of the arena's chunks (each
// next one made ahead by one of them, outside the arena's lock): no two slabs overlap, and every
// list keeps what its thread wrote, also once the read's unused storage is given back and lists are
// taken after it. In small pages and, for a large read, in large ones; with the chunks taken from
// room mapped ahead, too small for them all (the rest mapped one by one) and larger than they need
// (its untaken end given back while the chunks taken from it stay in use).
struct Param_Room_Case {
    bool large_read;
    std::size_t room_bytes; // 0: no room
};

std::ostream& operator<<(std::ostream& out, const Param_Room_Case& c) {
    return out << (c.large_read ? "large" : "small") << " read, room " << c.room_bytes;
}

const Param_Room_Case param_room_cases[] = {
    {false, 0},
    {true, 0},
    {true, 3 * spare_block_bytes},
    {true, 3 * spare_block_bytes + 12345},
    {true, 40 * spare_block_bytes},
};

BOOST_DATA_TEST_CASE(parameter_slabs_of_several_threads_never_overlap_across_chunks, bdata::make(param_room_cases),
                     c) {
    const bool large_read = c.large_read;
    release_step_storage();
    drain_spare_blocks();
    set_large_step_read(large_read);
    allow_large_pages(large_read); // a slow machine may turn it off: nothing below depends on it
    make_param_chunks_ahead(true);
    if (c.room_bytes != 0) reserve_block_room(c.room_bytes);
    constexpr int threads = 4;
    constexpr int lists = 6000; // 40 parameters each: past several of the arena's 2 MiB chunks
    constexpr int per_list = 40;
    std::vector<std::vector<Step_Param*>> made(threads);
    {
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                Step_Param_Slab slab;
                for (int k = 0; k < lists; ++k) {
                    auto* list = static_cast<Step_Param*>(slab.allocate(per_list * sizeof(Step_Param)));
                    for (int i = 0; i < per_list; ++i)
                        list[i].set_int(param_integer, (t * lists + k) * per_list + i);
                    made[static_cast<std::size_t>(t)].push_back(list);
                }
            });
        for (std::thread& w : workers)
            w.join();
    }
    make_param_chunks_ahead(false);
    discard_unused_step_storage();
    set_large_step_read(false);
    allow_large_pages(true);
    // Taken after the give-back: fresh memory, not the room's end given back.
    std::vector<Step_Param*> later;
    {
        Step_Param_Slab slab;
        for (int k = 0; k < lists; ++k) {
            auto* list = static_cast<Step_Param*>(slab.allocate(per_list * sizeof(Step_Param)));
            for (int i = 0; i < per_list; ++i)
                list[i].set_int(param_integer, -(k * per_list + i));
            later.push_back(list);
        }
    }
    bool kept = true;
    for (int k = 0; k < lists; ++k)
        for (int i = 0; i < per_list; ++i) {
            const int32_t value = later[static_cast<std::size_t>(k)][i].payload.integer;
            kept = kept && value == -(k * per_list + i);
        }
    for (int t = 0; t < threads; ++t)
        for (int k = 0; k < lists; ++k)
            for (int i = 0; i < per_list; ++i) {
                const Step_Param& p = made[static_cast<std::size_t>(t)][static_cast<std::size_t>(k)][i];
                const int32_t value = p.payload.integer; // packed: read by value
                kept = kept && value == (t * lists + k) * per_list + i;
            }
    BOOST_TEST(kept);
    release_step_storage();
    drain_spare_blocks();
}

// Turned off (after a slow first touch), the hint leaves fresh blocks alone until a read turns it on.
// A slow touch of the model objects' or the large blocks' pages turns it off as well, until a load
// allows large pages again.
BOOST_AUTO_TEST_CASE(large_pages_are_asked_for_only_while_allowed) {
    void* block = allocate_large_block(spare_block_bytes);
    // A probe of an earlier case's read may still run on its own thread and turn the hint on or
    // off when its touch ends (on a loaded machine at any moment): each state is set again and
    // tried until it holds through one call, as it does once the probes are done.
    const auto holds = [](auto&& set, auto&& check) {
        for (int attempt = 0; attempt < 1000; ++attempt) {
            set();
            if (check()) return true;
        }
        return false;
    };
    BOOST_TEST(holds([] { allow_large_pages(false); },
                     [&] { return !take_large_pages(block, spare_block_bytes) && !large_pages_allowed(); }));
    // Nor while a large page's touch elsewhere was found slow.
    BOOST_TEST(holds(
        [] {
            allow_large_pages(true);
            note_large_page_touch(1.0);
        },
        [&] { return !take_large_pages(block, spare_block_bytes); }));
    // Allowed, the block is asked for and touched; a machine that must compact memory for it may
    // turn the hint off again, so only what does not depend on the machine is checked.
    BOOST_TEST(holds(
        [] {
            allow_large_pages(true);
            allow_large_page_hints();
        },
        [&] { return take_large_pages(block, spare_block_bytes); }));
    BOOST_TEST(!take_large_pages(nullptr, spare_block_bytes));
    const auto* bytes = static_cast<const unsigned char*>(block);
    bool zero = true;
    for (std::size_t k = 0; k < spare_block_bytes; k += 4096)
        zero = zero && bytes[k] == 0;
    BOOST_TEST(zero);
    allow_large_pages(true);
    allow_large_page_hints();
    free_large_block(block, spare_block_bytes);
}

BOOST_AUTO_TEST_CASE(null_is_ignored) {
    drain_spare_blocks();
    keep_spare_blocks(nullptr, spare_block_bytes);
    BOOST_TEST(spare_block_count() == 0u);
}

BOOST_AUTO_TEST_SUITE_END()
