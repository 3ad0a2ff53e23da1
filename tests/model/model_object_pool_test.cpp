#include "model_test_support.h"

#include "model/core/model_object_pool.h"
#include "model/product/ifc_tree_node.h"
#include "step/spare_blocks.h"

#include <boost/test/unit_test.hpp>

#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

BOOST_AUTO_TEST_SUITE(model_object_pool)

namespace {

// Sizes of every class of the pool and past its largest, twice, the second round in blocks the
// first one freed; sizes that are multiples of 16 come between sizes that are not.
void check_every_size() {
    for (int round = 0; round < 2; ++round) {
        std::vector<std::pair<unsigned char*, std::size_t>> blocks;
        for (std::size_t bytes = 1; bytes <= 1100; bytes += 7) {
            auto* b = static_cast<unsigned char*>(allocate_model_object(bytes));
            const auto at = reinterpret_cast<std::uintptr_t>(b);
            BOOST_TEST(at % 8 == 0u);
            if (bytes % 16 == 0) BOOST_TEST(at % 16 == 0u, bytes << " bytes at " << at);
            std::memset(b, static_cast<int>(bytes & 0xff), bytes);
            blocks.emplace_back(b, bytes);
        }
        for (const auto& [b, bytes] : blocks) {
            const auto value = static_cast<unsigned char>(bytes & 0xff);
            BOOST_TEST(std::all_of(b, b + bytes, [&](unsigned char c) { return c == value; }));
        }
        for (const auto& [b, bytes] : blocks)
            free_model_object(b, bytes);
    }
}

} // namespace

BOOST_AUTO_TEST_CASE(objects_of_every_size_are_aligned_and_apart) {
    check_every_size();
    free_model_object(nullptr, 16);
    // The same through a thread's own runs of a block.
    std::thread([] {
        Model_Object_Thread_Cache cache;
        check_every_size();
    }).join();
}

BOOST_AUTO_TEST_CASE(an_object_takes_its_size_rounded_to_8_bytes) {
    constexpr std::size_t bytes = 88;
    std::vector<unsigned char*> objects;
    for (int i = 0; i < 1000; ++i)
        objects.push_back(static_cast<unsigned char*>(allocate_model_object(bytes)));
    if (model_object_block_count() == 0) {
        BOOST_TEST_MESSAGE("the heap serves model objects in this build");
    } else {
        // Carved one after the other, apart from the few an earlier test freed.
        int packed = 0;
        for (std::size_t i = 1; i < objects.size(); ++i)
            packed += objects[i] == objects[i - 1] + bytes ? 1 : 0;
        BOOST_TEST(packed >= 900);
    }
    for (unsigned char* o : objects)
        free_model_object(o, bytes);
}

// Through a thread's own runs: each object follows the one before it, 8 bytes further on where it
// must stand at a multiple of 16, except where a run ends and the next one begins.
BOOST_AUTO_TEST_CASE(objects_of_a_run_follow_one_another) {
    std::thread([] {
        const Model_Object_Thread_Cache cache;
        constexpr std::size_t sizes[] = {88, 96, 40, 40, 112, 8};
        std::vector<std::pair<unsigned char*, std::size_t>> objects;
        for (int i = 0; i < 3000; ++i) {
            const std::size_t bytes = sizes[static_cast<std::size_t>(i) % std::size(sizes)];
            auto* b = static_cast<unsigned char*>(allocate_model_object(bytes));
            std::memset(b, i & 0xff, bytes);
            objects.emplace_back(b, bytes);
        }
        if (model_object_block_count() == 0) {
            BOOST_TEST_MESSAGE("the heap serves model objects in this build");
        } else {
            int following = 0;
            for (std::size_t i = 1; i < objects.size(); ++i) {
                unsigned char* const end = objects[i - 1].first + objects[i - 1].second;
                const bool pad = objects[i].second % 16 == 0 && reinterpret_cast<std::uintptr_t>(end) % 16 != 0;
                following += objects[i].first == end + (pad ? 8 : 0) ? 1 : 0;
            }
            // A run of 64 KiB holds some 1,200 of them.
            BOOST_TEST(following >= 2990);
        }
        for (std::size_t i = 0; i < objects.size(); ++i) {
            const auto& [b, bytes] = objects[i];
            BOOST_TEST_REQUIRE(std::all_of(b, b + bytes, [i](unsigned char c) { return c == (i & 0xff); }));
        }
        for (const auto& [b, bytes] : objects)
            free_model_object(b, bytes);
    }).join();
}

BOOST_AUTO_TEST_CASE(entities_and_nodes_are_made_and_freed_through_it) {
    Model_Fixture fixture;
    std::vector<std::unique_ptr<Ifc_Tree_Node>> nodes;
    for (uint32_t i = 1; i <= 1000; ++i)
        nodes.push_back(std::make_unique<Ifc_Tree_Node>(i, static_cast<int16_t>(0)));
    for (uint32_t i = 0; i < nodes.size(); ++i)
        BOOST_TEST(nodes[i]->step_id == i + 1);
    // A derived node freed through its base: the sized delete must get the derived size.
    std::unique_ptr<Smp_Node> derived =
        std::make_unique<Ifc_Tree_Node_Not_Sortable>(7u, static_cast<int16_t>(0));
    BOOST_TEST(static_cast<Ifc_Tree_Node*>(derived.get())->step_id == 7u);
    derived.reset();
    nodes.clear();
}

namespace {

// Objects of one size filling about the given number of the pool's large blocks.
std::vector<void*> fill_blocks(std::size_t bytes, std::size_t blocks) {
    std::vector<void*> out;
    const std::size_t count = blocks * spare_block_bytes / bytes;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(allocate_model_object(bytes));
    return out;
}

void free_all(std::vector<void*>& objects, std::size_t bytes) {
    for (void* o : objects)
        free_model_object(o, bytes);
    objects.clear();
}

// Whether the pool serves model objects in this build (under the sanitizers the heap does).
bool pool_serves_objects() {
    void* probe = allocate_model_object(64);
    const bool pooled = model_object_block_count() > 0;
    free_model_object(probe, 64);
    if (!pooled) BOOST_TEST_MESSAGE("the heap serves model objects in this build");
    return pooled;
}

} // namespace

BOOST_AUTO_TEST_CASE(blocks_of_a_closed_model_serve_objects_of_other_sizes) {
    release_free_model_blocks();
    const std::size_t held = model_object_block_count();
    if (held == 0) {
        BOOST_TEST_MESSAGE("the heap serves model objects in this build");
        return;
    }
    // A model's entities and nodes fill some blocks and are all freed with it.
    std::vector<void*> first = fill_blocks(48, 6);
    BOOST_TEST(model_object_block_count() >= held + 5);
    free_all(first, 48);
    const std::size_t spare = spare_block_count();
    release_free_model_blocks();
    BOOST_TEST(model_object_block_count() <= held + 1);
    BOOST_TEST(spare_block_count() >= std::min<std::size_t>(spare + 5, 64));
    // The next model's objects of another size take those blocks instead of fresh ones, and
    // some cycles of both leave the pool no larger than one model needs.
    std::size_t most = 0;
    for (int cycle = 0; cycle < 4; ++cycle) {
        const std::size_t bytes = cycle % 2 == 0 ? 304 : 48;
        std::vector<void*> next = fill_blocks(bytes, 6);
        most = std::max(most, model_object_block_count());
        free_all(next, bytes);
        release_free_model_blocks();
        BOOST_TEST(model_object_block_count() <= held + 1);
    }
    BOOST_TEST(most <= held + 8);
}

// The computed rows end a large model's load: under a forecast of their bytes the pool keeps
// touched ahead only the blocks those objects still need, and its usual number again after.
BOOST_AUTO_TEST_CASE(a_forecast_touches_ahead_only_the_blocks_its_objects_still_need) {
    if (!pool_serves_objects()) return;
    release_free_model_blocks();
    std::vector<void*> model = fill_blocks(64, 17);
    const std::size_t usual = model_object_blocks_ahead();
    BOOST_TEST(usual == 4u);
    {
        const Model_Object_Forecast nothing(0);
        BOOST_TEST(model_object_blocks_ahead() == 0u);
    }
    BOOST_TEST(model_object_blocks_ahead() == usual);
    {
        // Half a block is one block ahead at most; once more than that is made, none is.
        const Model_Object_Forecast rows(spare_block_bytes / 2);
        BOOST_TEST(model_object_blocks_ahead() <= 1u);
        std::vector<void*> made = fill_blocks(64, 1);
        BOOST_TEST(model_object_blocks_ahead() == 0u);
        free_all(made, 64);
    }
    BOOST_TEST(model_object_blocks_ahead() == usual);
    free_all(model, 64);
    release_free_model_blocks();
}

// The block touched beside a read is the pool's next block, before any spare one; one not taken
// joins the spare blocks when the hold ends.
BOOST_AUTO_TEST_CASE(a_block_touched_ahead_is_the_next_one_carved_or_joins_the_spare_ones) {
    if (!pool_serves_objects()) return;
    release_free_model_blocks();
    // Holds a touched block, waiting for the pool's thread as long as a busy machine may take
    // (a hold made while that thread touches other blocks holds nothing, and is made again).
    const auto held_block = [](std::optional<Model_Object_Block_Ahead>& ahead) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < until) {
            if (!ahead) ahead.emplace();
            for (int i = 0; i < 200 && model_object_held_block() == nullptr; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (void* block = model_object_held_block()) return static_cast<unsigned char*>(block);
            ahead.reset();
        }
        return static_cast<unsigned char*>(nullptr);
    };
    for (const bool carve : {true, false}) {
        BOOST_TEST_CONTEXT((carve ? "carved" : "not carved")) {
            std::optional<Model_Object_Block_Ahead> ahead;
            unsigned char* held = held_block(ahead);
            BOOST_TEST_REQUIRE(held != nullptr);
            {
                const Model_Object_Block_Ahead nested; // does nothing
            }
            BOOST_TEST(model_object_held_block() == held);
            keep_spare_blocks(allocate_large_block(spare_block_bytes), spare_block_bytes);
            std::vector<void*> made;
            if (carve) {
                // Two blocks' worth of objects: the next block carved is the held one.
                made = fill_blocks(64, 2);
                BOOST_TEST(model_object_held_block() == nullptr);
                BOOST_TEST(std::any_of(made.begin(), made.end(), [held](void* object) {
                    auto* at = static_cast<unsigned char*>(object);
                    return at >= held && at < held + spare_block_bytes;
                }));
            }
            ahead.reset();
            BOOST_TEST(model_object_held_block() == nullptr);
            if (!carve) BOOST_TEST(take_spare_block() == held); // kept last
            if (!carve) keep_spare_blocks(held, spare_block_bytes);
            free_all(made, 64);
            release_free_model_blocks();
        }
    }
}

namespace {
// Pages of [block, block + bytes) not resident; every page when the system does not answer.
std::size_t pages_not_resident(const void* block, std::size_t bytes) {
    constexpr std::size_t page = 4096;
    std::vector<unsigned char> resident(bytes / page);
    if (mincore(const_cast<void*>(block), bytes, resident.data()) != 0) return resident.size();
    return static_cast<std::size_t>(
        std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return (r & 1) == 0; }));
}
} // namespace

// The pool's blocks touched ahead are resident in every page whether they asked for large pages or
// not (after a large page's slow first touch they take small ones); the next load's block held
// ahead asks for large pages again.
BOOST_AUTO_TEST_CASE(blocks_touched_ahead_are_resident_whole_in_large_or_small_pages) {
    if (!pool_serves_objects()) return;
    for (const bool large : {false, true}) {
        BOOST_TEST_CONTEXT((large ? "large pages" : "small pages")) {
            release_free_model_blocks();
            trim_spare_blocks(0);
            set_model_object_touches_large_pages(large);
            // The pool's blocks carved have its thread touch blocks ahead and keep them (the carving
            // may take those touched so far: a block more is carved until one is left kept).
            std::vector<void*> made;
            std::vector<void*> touched;
            for (int round = 0; round < 16 && touched.empty(); ++round) {
                std::vector<void*> more = fill_blocks(64, 1);
                made.insert(made.end(), more.begin(), more.end());
                join_model_object_toucher();
                for (void* block; (block = take_spare_block()) != nullptr;)
                    touched.push_back(block);
            }
            BOOST_TEST(!touched.empty());
            for (void* block : touched) {
                BOOST_TEST(pages_not_resident(block, spare_block_bytes) == 0u);
                keep_spare_blocks(block, spare_block_bytes);
            }
            if (!large) BOOST_TEST(!model_object_touches_large_pages());
            free_all(made, 64);
            release_free_model_blocks();
        }
    }
    {
        set_model_object_touches_large_pages(false);
        const Model_Object_Block_Ahead ahead;
        BOOST_TEST(model_object_touches_large_pages());
        join_model_object_toucher();
    }
    trim_spare_blocks(0);
    release_free_model_blocks();
}

// The pages past the carving point of the block being carved go back to the system, resident
// as a block touched ahead leaves them; the objects carved there after work as any other.
BOOST_AUTO_TEST_CASE(the_pages_past_the_carving_point_are_given_back) {
    if (!pool_serves_objects()) return;
    constexpr std::size_t page = 4096;
    constexpr std::size_t bytes = 1000; // a size no other case makes, so none is on a free list
    std::vector<void*> made;
    // Two objects one after the other: the second ends at the carving point.
    unsigned char* carved = nullptr;
    for (int i = 0; i < 64 && carved == nullptr; ++i) {
        auto* a = static_cast<unsigned char*>(allocate_model_object(bytes));
        auto* b = static_cast<unsigned char*>(allocate_model_object(bytes));
        made.push_back(a);
        made.push_back(b);
        if (b == a + bytes) carved = b + bytes;
    }
    BOOST_REQUIRE(carved != nullptr);
    const auto block_start =
        reinterpret_cast<std::uintptr_t>(carved - 1) & ~(std::uintptr_t{spare_block_bytes} - 1);
    const auto past = (reinterpret_cast<std::uintptr_t>(carved) + page - 1) & ~(page - 1);
    const std::size_t tail = block_start + spare_block_bytes - past;
    if (tail > 0) {
        // Written as the pool's thread writes a block it touches ahead.
        std::memset(reinterpret_cast<void*>(past), 0, tail);
        BOOST_REQUIRE(pages_not_resident(reinterpret_cast<void*>(past), tail) == 0u);
    }
    BOOST_TEST(give_back_uncarved_pages() == tail);
    BOOST_TEST(pages_not_resident(reinterpret_cast<void*>(past), tail) == tail / page);
    BOOST_TEST(give_back_uncarved_pages() == tail); // nothing carved since: the same pages, none resident
    // Objects carved there afterwards hold what is written to them.
    for (int i = 0; i < 200; ++i) {
        auto* o = static_cast<unsigned char*>(allocate_model_object(bytes));
        std::memset(o, i & 0xff, bytes);
        made.push_back(o);
    }
    int wrong = 0;
    for (std::size_t i = made.size() - 200; i < made.size(); ++i) {
        const auto* o = static_cast<const unsigned char*>(made[i]);
        const auto value = static_cast<unsigned char>((i - (made.size() - 200)) & 0xff);
        wrong += std::all_of(o, o + bytes, [&](unsigned char c) { return c == value; }) ? 0 : 1;
    }
    BOOST_TEST(wrong == 0);
    free_all(made, bytes);
    release_free_model_blocks();
}

BOOST_AUTO_TEST_CASE(the_touching_thread_is_joined_while_it_hands_its_block_over) {
    if (!pool_serves_objects()) return;
    release_free_model_blocks();
    // Joined right after it starts, the thread is still touching its block and takes the pool's
    // lock after, to hold the block: joined under that lock, as the program's end joined it, both
    // waited for ever (a load_model process at its exit).
    const std::size_t spare = spare_block_count();
    int held = 0;
    for (int round = 0; round < 20; ++round) {
        const Model_Object_Block_Ahead ahead;
        join_model_object_toucher();
        if (model_object_held_block() != nullptr) ++held;
    }
    BOOST_TEST(held > 0);
    trim_spare_blocks(spare);
    release_free_model_blocks();
}

BOOST_AUTO_TEST_CASE(a_block_with_an_object_in_use_is_kept) {
    release_free_model_blocks();
    const std::size_t held = model_object_block_count();
    if (held == 0) return;
    std::vector<void*> objects = fill_blocks(64, 3);
    // One object of the middle block stays in use: its block stays, and the freed objects
    // around it are still handed out again.
    void* kept = objects[objects.size() / 2];
    objects[objects.size() / 2] = objects.back();
    objects.pop_back();
    free_all(objects, 64);
    release_free_model_blocks();
    BOOST_TEST(model_object_block_count() >= 1u);
    BOOST_TEST(model_object_block_count() <= held + 2);
    auto* again = static_cast<unsigned char*>(allocate_model_object(64));
    std::memset(again, 0x5a, 64);
    std::memset(kept, 0x33, 64);
    BOOST_TEST(again != kept);
    BOOST_TEST(static_cast<unsigned char*>(kept)[0] == 0x33);
    free_model_object(again, 64);
    free_model_object(kept, 64);
    release_free_model_blocks();
    BOOST_TEST(model_object_block_count() <= held + 1);
}

// Threads with caches of their own make objects side by side while the loading thread makes
// and frees its own: no object overlaps another, and when all are freed their blocks are spare.
BOOST_AUTO_TEST_CASE(threads_with_caches_make_objects_apart_and_free_them_with_the_model) {
    release_free_model_blocks();
    const std::size_t held = model_object_block_count();
    constexpr int thread_count = 4;
    constexpr std::size_t per_thread = 40000;
    std::vector<std::vector<std::pair<unsigned char*, std::size_t>>> made(thread_count);
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < thread_count; ++t)
            threads.emplace_back([&made, t] {
                Model_Object_Thread_Cache cache;
                for (std::size_t i = 0; i < per_thread; ++i) {
                    const std::size_t bytes = 16 + (i * 7 + static_cast<std::size_t>(t) * 13) % 300;
                    auto* b = static_cast<unsigned char*>(allocate_model_object(bytes));
                    std::memset(b, t + 1, bytes);
                    made[t].emplace_back(b, bytes);
                }
            });
        // The loading thread's own objects, through the lock, at the same time.
        std::vector<void*> own = fill_blocks(96, 2);
        free_all(own, 96);
    }
    for (int t = 0; t < thread_count; ++t) {
        BOOST_TEST(made[t].size() == per_thread);
        std::size_t intact = 0;
        for (const auto& [b, bytes] : made[t]) {
            BOOST_TEST_REQUIRE(reinterpret_cast<std::uintptr_t>(b) % (bytes % 16 == 0 ? 16 : 8) == 0u);
            intact += std::all_of(b, b + bytes, [t](unsigned char c) { return c == t + 1; }) ? 1 : 0;
        }
        BOOST_TEST(intact == per_thread);
    }
    for (auto& objects : made)
        for (const auto& [b, bytes] : objects)
            free_model_object(b, bytes);
    release_free_model_blocks();
    if (held != 0) BOOST_TEST(model_object_block_count() <= held + 1);
}

// Frees under a batch skip the pool's lock: the objects a batch freed are handed out again once
// it ends, last freed first as single frees give them; one made meanwhile is none of them; a
// block they emptied goes back with a closed model's; an inner batch changes nothing.
BOOST_AUTO_TEST_CASE(objects_freed_in_a_batch_serve_again_once_it_ends) {
    release_free_model_blocks();
    const std::size_t held = model_object_block_count();
    void* probe = allocate_model_object(72);
    const bool pooled = model_object_block_count() > 0;
    {
        const Model_Object_Free_Batch batch;
        free_model_object(probe, 72);
    }
    if (!pooled) {
        BOOST_TEST_MESSAGE("the heap serves model objects in this build");
        return;
    }
    std::vector<void*> objects = fill_blocks(72, 2);
    void* made_inside = nullptr;
    {
        const Model_Object_Free_Batch batch;
        {
            const Model_Object_Free_Batch inner;
            for (void* object : objects)
                free_model_object(object, 72);
        }
        // The inner batch's end gave nothing to the pool yet.
        made_inside = allocate_model_object(72);
        BOOST_TEST((std::find(objects.begin(), objects.end(), made_inside) == objects.end()));
    }
    free_model_object(made_inside, 72);
    auto* first = allocate_model_object(72);
    BOOST_TEST(first == made_inside);
    std::vector<void*> again;
    for (std::size_t i = 0; i < objects.size(); ++i)
        again.push_back(allocate_model_object(72));
    std::size_t in_order = 0;
    for (std::size_t i = 0; i < objects.size(); ++i)
        in_order += again[i] == objects[objects.size() - 1 - i] ? 1 : 0;
    BOOST_TEST(in_order == objects.size());
    free_model_object(first, 72);
    {
        const Model_Object_Free_Batch batch;
        free_all(again, 72);
    }
    release_free_model_blocks();
    BOOST_TEST(model_object_block_count() <= held + 1);
}

BOOST_AUTO_TEST_SUITE_END()
