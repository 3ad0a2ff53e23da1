#include "core/hashes.h"
#include "core/strings_pool.h"
#include "platform/unicode_string.h"

#include <boost/test/unit_test.hpp>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Boost.Test cannot print UTF-16 pointers; compare them as addresses.
const void* address(const char16_t* p) {
    return p;
}

} // namespace

BOOST_AUTO_TEST_SUITE(strings_pool)

BOOST_AUTO_TEST_CASE(equal_texts_share_one_copy_and_case_counts) {
    KV::Strings_Pool pool;
    const char16_t* wall = pool.add(u"Wall");
    BOOST_TEST(address(pool.add(u"Wall")) == address(wall));
    BOOST_TEST(address(pool.add(UnicodeString(u"Wall"))) == address(wall));
    BOOST_TEST(address(pool.add(u"Wall Type", 4)) == address(wall));
    BOOST_TEST(address(pool.add(u"wall")) != address(wall));
    BOOST_TEST(UnicodeString(wall) == UnicodeString(u"Wall"));
    BOOST_TEST(pool.size() == 2u);
}

// A text whose hash comes with it is the text added without: its length is found eight units at a
// time from an aligned block, so it is asked at every even place in a block, ending before, at and
// after a block's end, and with a hash of 0 (not known). Each text is added both ways, in turns first.
BOOST_AUTO_TEST_CASE(a_text_added_with_its_hash_is_the_text_added_without) {
    KV::Strings_Pool pool;
    alignas(16) char16_t room[80] = {};
    for (std::size_t start = 0; start < 8; ++start)
        for (std::size_t length = 1; length <= 40; ++length) {
            char16_t* text = room + start;
            for (std::size_t k = 0; k < length; ++k)
                text[k] = static_cast<char16_t>(u'A' + (k * 7 + start + length) % 50);
            text[length] = 0;
            text[length + 1] = u'x'; // what follows the zero is no part of the text
            const std::uint64_t hash = hash64_wstr(text);
            const char16_t* by_hash = nullptr;
            const char16_t* plain = nullptr;
            if ((start + length) % 2 == 0) {
                by_hash = pool.add_hashed(text, hash);
                plain = pool.add(text);
            } else {
                plain = pool.add(text);
                by_hash = pool.add_hashed(text, hash);
            }
            BOOST_TEST(address(by_hash) == address(plain), start << " " << length);
            BOOST_TEST(UnicodeString(by_hash) == UnicodeString(std::u16string(text, length)), start << " " << length);
            BOOST_TEST(address(pool.add_hashed(text, 0)) == address(plain), start << " " << length);
            text[length + 1] = 0;
        }
    BOOST_TEST(address(pool.add_hashed(u"", 0)) == address(KV::Strings_Pool::empty_text()));
    BOOST_TEST(address(pool.add_hashed(u"", 1)) == address(KV::Strings_Pool::empty_text()));
}

BOOST_AUTO_TEST_CASE(a_counted_prefix_is_its_own_text) {
    // The hash covers exactly the counted units, so a prefix never takes the
    // place of the whole text or the other way round.
    KV::Strings_Pool pool;
    const char16_t* prefix = pool.add(u"Wall Type", 4);
    const char16_t* whole = pool.add(u"Wall Type");
    BOOST_TEST(address(prefix) != address(whole));
    BOOST_TEST(UnicodeString(prefix) == UnicodeString(u"Wall"));
    BOOST_TEST(UnicodeString(whole) == UnicodeString(u"Wall Type"));
}

BOOST_AUTO_TEST_CASE(empty_and_null_give_the_shared_empty_text_outside_the_arena) {
    KV::Strings_Pool pool;
    const char16_t* empty = KV::Strings_Pool::empty_text();
    BOOST_TEST(address(pool.add(nullptr)) == address(empty));
    BOOST_TEST(address(pool.add(u"")) == address(empty));
    BOOST_TEST(address(pool.add(u"abc", 0)) == address(empty));
    BOOST_TEST(address(pool.add(UnicodeString())) == address(empty));
    BOOST_TEST(int(empty[0]) == 0);
    pool.add(u"x");
    BOOST_TEST(!pool.contains_pointer(empty));
    BOOST_TEST(pool.size() == 1u);
}

BOOST_AUTO_TEST_CASE(texts_with_one_hash_keep_their_own_contents) {
    KV::Strings_Pool pool;
    const char16_t* a = pool.add_with_hash(u"IfcWall", -1, 42);
    const char16_t* b = pool.add_with_hash(u"IfcSlab", -1, 42);
    BOOST_TEST(address(a) != address(b));
    BOOST_TEST(UnicodeString(b) == UnicodeString(u"IfcSlab"));
    BOOST_TEST(address(pool.add_with_hash(u"IfcSlab", -1, 42)) == address(b));
    BOOST_TEST(address(pool.add_with_hash(u"IfcWall", -1, 42)) == address(a));
}

// Texts of one length and one hash are told apart by every unit, the last one and a unit's
// high byte too (the lookup compares their bytes), in the pool's own table and through a thread's
// recent texts alike; each is found again as the copy it was given first.
BOOST_AUTO_TEST_CASE(texts_of_one_length_and_hash_differ_in_any_unit) {
    const std::u16string texts[] = {u"IfcWallStandardCase", u"IfcWallStandardCasf", u"JfcWallStandardCase",
                                    u"IfcWallStan\u0164ardCase", u"IfcWallStan\u0264ardCase", u"IfcWallStandardCas\u0165"};
    KV::Strings_Pool pool;
    std::vector<const char16_t*> copies;
    for (const std::u16string& text : texts)
        copies.push_back(pool.add_with_hash(text.c_str(), static_cast<int>(text.size()), 42));
    for (std::size_t i = 0; i < copies.size(); ++i) {
        BOOST_TEST((std::u16string(copies[i]) == texts[i]), "text " << i);
        for (std::size_t j = 0; j < i; ++j)
            BOOST_TEST(address(copies[i]) != address(copies[j]), "texts " << j << " and " << i);
    }
    for (std::size_t i = 0; i < copies.size(); ++i)
        BOOST_TEST(address(pool.add_with_hash(texts[i].c_str(), -1, 42)) == address(copies[i]), "text " << i);
    // The same through the recent texts of a pool with shards, shared by threads.
    KV::Strings_Pool shared;
    shared.begin_shared();
    const KV::Strings_Pool::Recent_Texts_Scope recent;
    std::vector<const char16_t*> shared_copies;
    for (const std::u16string& text : texts)
        shared_copies.push_back(shared.add_with_hash(text.c_str(), static_cast<int>(text.size()), 42));
    for (std::size_t i = 0; i < shared_copies.size(); ++i) {
        BOOST_TEST((std::u16string(shared_copies[i]) == texts[i]), "shared text " << i);
        BOOST_TEST(address(shared.add_with_hash(texts[i].c_str(), -1, 42)) == address(shared_copies[i]),
                   "shared text " << i);
    }
    shared.end_shared();
}

// The index grows many times over: every text keeps its one copy, also where many texts share
// one hash, and a cleared pool starts over with none.
BOOST_AUTO_TEST_CASE(every_text_is_found_again_after_the_index_grows_and_none_after_clear) {
    KV::Strings_Pool pool;
    std::vector<const char16_t*> own, shared_hash;
    for (int i = 0; i < 2000; ++i) {
        own.push_back(pool.add(UnicodeString::from_int(i)));
        shared_hash.push_back(
            pool.add_with_hash(UnicodeString(u"x" + UnicodeString::from_int(i).str()).c_str(), -1, 7));
    }
    BOOST_TEST(pool.size() == 4000u);
    for (int i = 0; i < 2000; ++i) {
        BOOST_TEST(address(pool.add(UnicodeString::from_int(i))) == address(own[i]));
        const UnicodeString x(u"x" + UnicodeString::from_int(i).str());
        BOOST_TEST(address(pool.add_with_hash(x.c_str(), -1, 7)) == address(shared_hash[i]));
        BOOST_TEST(UnicodeString(shared_hash[i]) == x);
    }
    BOOST_TEST(pool.size() == 4000u);
    pool.clear();
    BOOST_TEST(pool.size() == 0u);
    const char16_t* again = pool.add(u"0");
    BOOST_TEST(UnicodeString(again) == UnicodeString(u"0"));
    BOOST_TEST(address(pool.add(u"0")) == address(again));
    BOOST_TEST(pool.size() == 1u);
}

BOOST_AUTO_TEST_CASE(indexes_made_ahead_find_every_text_as_growing_ones_do) {
    // 70,000 texts take the index through three sizes of large pages; ahead is turned off and
    // on again in between, and a pool cleared while on starts empty and works on.
    constexpr int texts = 70000;
    KV::Strings_Pool plain, ahead;
    ahead.set_index_ahead(true);
    std::vector<const char16_t*> made(texts);
    for (int i = 0; i < texts; ++i) {
        const UnicodeString text(u"GlobalId " + UnicodeString::from_int(i).str());
        plain.add(text);
        made[static_cast<std::size_t>(i)] = ahead.add(text);
        if (i == 30000) ahead.set_index_ahead(false);
        if (i == 40000) ahead.set_index_ahead(true);
    }
    BOOST_TEST(ahead.size() == plain.size());
    BOOST_TEST(ahead.size() == std::size_t{texts});
    int wrong = 0;
    for (int i = 0; i < texts; ++i) {
        const UnicodeString text(u"GlobalId " + UnicodeString::from_int(i).str());
        const char16_t* again = ahead.add(text);
        if (again != made[static_cast<std::size_t>(i)] || UnicodeString(again) != text) ++wrong;
    }
    BOOST_TEST(wrong == 0);
    BOOST_TEST(ahead.size() == std::size_t{texts});
    ahead.clear();
    BOOST_TEST(ahead.size() == 0u);
    const char16_t* first = ahead.add(u"Wall");
    BOOST_TEST(address(ahead.add(u"Wall")) == address(first));
    ahead.set_index_ahead(false);
    BOOST_TEST(address(ahead.add(u"Wall")) == address(first));
}

BOOST_AUTO_TEST_CASE(a_pool_holding_texts_grows_into_the_index_made_ahead_when_turned_on) {
    // Turned on at each size from 2,048 to 32,768 slots (the heap's indexes, made ahead from
    // 4,096 slots), the next growth takes the index made ahead; every text is found again, the
    // ones added before it and after.
    const int ons[] = {1100, 2100, 4100, 8300, 16500};
    for (const int on : ons) {
        constexpr int texts = 40000;
        KV::Strings_Pool plain, ahead;
        std::vector<const char16_t*> made(texts);
        for (int i = 0; i < texts; ++i) {
            if (i == on) ahead.set_index_ahead(true);
            const UnicodeString text(u"Name " + UnicodeString::from_int(i).str());
            plain.add(text);
            made[static_cast<std::size_t>(i)] = ahead.add(text);
        }
        ahead.set_index_ahead(false);
        BOOST_TEST(ahead.size() == plain.size());
        BOOST_TEST(ahead.size() == std::size_t{texts});
        int wrong = 0;
        for (int i = 0; i < texts; ++i) {
            const UnicodeString text(u"Name " + UnicodeString::from_int(i).str());
            const char16_t* again = ahead.add(text);
            if (again != made[static_cast<std::size_t>(i)] || UnicodeString(again) != text) ++wrong;
        }
        BOOST_TEST(wrong == 0, "turned on at " << on);
        BOOST_TEST(ahead.size() == std::size_t{texts});
    }
}

BOOST_AUTO_TEST_CASE(the_next_index_is_made_ahead_only_near_the_growth_that_takes_it) {
    // An index of 65,536 slots grows past 32,768 texts; the next one (131,072 slots) is made
    // from 28,672 on, and a table that stops short of them holds none. Texts added while the
    // index is made ahead are found as the growing table finds them.
    struct Case {
        int texts;
        std::size_t ahead;
    };
    const Case cases[] = {{16385, 0},      {25000, 0}, {28671, 0},     {28672, 131072},
                          {32768, 131072}, {32769, 0}, {57344, 262144}};
    for (const Case& c : cases) {
        KV::Strings_Pool pool;
        pool.set_index_ahead(true);
        std::vector<const char16_t*> made(static_cast<std::size_t>(c.texts));
        for (int i = 0; i < c.texts; ++i)
            made[static_cast<std::size_t>(i)] =
                pool.add(UnicodeString(u"Name " + UnicodeString::from_int(i).str()));
        BOOST_TEST(pool.index_slots_ahead() == c.ahead, c.texts << " texts");
        int wrong = 0;
        for (int i = 0; i < c.texts; ++i)
            if (pool.add(UnicodeString(u"Name " + UnicodeString::from_int(i).str())) !=
                made[static_cast<std::size_t>(i)])
                ++wrong;
        BOOST_TEST(wrong == 0, c.texts << " texts");
        BOOST_TEST(pool.size() == static_cast<std::size_t>(c.texts));
        pool.set_index_ahead(false);
        BOOST_TEST(pool.index_slots_ahead() == 0u);
    }
}

BOOST_AUTO_TEST_CASE(a_pool_turned_off_or_ended_as_its_next_index_is_made_leaves_nothing_behind) {
    // The index made ahead at 28,672 texts (131,072 slots, large pages) is dropped at once, its
    // filler begun or not: by turning the pool off, or by ending the pool with it on. Nothing of
    // the pool is touched after (a sanitizer build sees it), and the texts are found as before.
    for (int round = 0; round < 6; ++round) {
        const bool end_while_on = round % 2 == 1;
        auto pool = std::make_unique<KV::Strings_Pool>();
        pool->set_index_ahead(true);
        std::vector<const char16_t*> made;
        for (int i = 0; i < 28672; ++i)
            made.push_back(pool->add(UnicodeString(u"Name " + UnicodeString::from_int(i).str())));
        BOOST_TEST(pool->index_slots_ahead() == 131072u);
        if (!end_while_on) {
            pool->set_index_ahead(false);
            BOOST_TEST(pool->index_slots_ahead() == 0u);
            int wrong = 0;
            for (int i = 0; i < 28672; ++i)
                if (pool->add(UnicodeString(u"Name " + UnicodeString::from_int(i).str())) !=
                    made[static_cast<std::size_t>(i)])
                    ++wrong;
            BOOST_TEST(wrong == 0, "round " << round);
            BOOST_TEST(pool->size() == 28672u);
        }
        pool.reset();
    }
}

BOOST_AUTO_TEST_CASE(a_text_longer_than_a_chunk_gets_a_chunk_of_its_own) {
    KV::Strings_Pool pool(64);
    const std::u16string long_text(100, u'x');
    const char16_t* small = pool.add(u"ab");
    const char16_t* big = pool.add(long_text.c_str());
    BOOST_TEST(UnicodeString(big) == UnicodeString(long_text));
    BOOST_TEST(pool.contains_pointer(big));
    BOOST_TEST(pool.contains_pointer(big + long_text.size()));
    BOOST_TEST(UnicodeString(small) == UnicodeString(u"ab"));
    // Many small texts spread over many chunks and stay intact.
    std::vector<const char16_t*> pointers;
    for (int i = 0; i < 200; ++i)
        pointers.push_back(pool.add(UnicodeString::from_int(i)));
    for (int i = 0; i < 200; ++i)
        BOOST_TEST(UnicodeString(pointers[i]) == UnicodeString::from_int(i));
}

BOOST_AUTO_TEST_CASE(clear_empties_the_pool_and_later_adds_copy_again) {
    KV::Strings_Pool pool;
    pool.add(u"Wall");
    pool.clear();
    BOOST_TEST(pool.size() == 0u);
    const char16_t* again = pool.add(u"Wall");
    BOOST_TEST(UnicodeString(again) == UnicodeString(u"Wall"));
    BOOST_TEST(pool.contains_pointer(again));
    BOOST_TEST(pool.size() == 1u);
}

BOOST_AUTO_TEST_CASE(arena_alloc_honours_alignment) {
    KV::Strings_Pool::Arena arena;
    KV::Strings_Pool::init_arena(arena, 256);
    KV::Strings_Pool::arena_alloc(arena, 3, 1);
    void* p = KV::Strings_Pool::arena_alloc(arena, 16, 8);
    BOOST_TEST(reinterpret_cast<std::uintptr_t>(p) % 8 == 0u);
    char16_t* copy = KV::Strings_Pool::arena_copy(arena, u"abc", -1);
    BOOST_TEST(UnicodeString(copy) == UnicodeString(u"abc"));
    KV::Strings_Pool::arena_free(arena);
    BOOST_TEST(arena.head == nullptr);
    BOOST_TEST(arena.current == nullptr);
}

// Threads adding overlapping texts at once get one copy of each, texts pooled before are handed
// out as they were, and once shared no more the pool finds every text again.
BOOST_AUTO_TEST_CASE(threads_adding_at_once_share_one_copy_of_each_text) {
    KV::Strings_Pool pool(256);
    const char16_t* before = pool.add(u"Pset_WallCommon");
    pool.begin_shared();
    constexpr int thread_count = 4, texts = 3000;
    std::vector<std::vector<const char16_t*>> seen(thread_count);
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < thread_count; ++t)
            threads.emplace_back([&pool, &seen, t] {
                // Each thread goes its own way through the same texts, so that they meet.
                for (int i = 0; i < texts; ++i) {
                    const int k = (i * (2 * t + 1)) % texts;
                    seen[t].push_back(pool.add(UnicodeString::from_int(k)));
                }
                seen[t].push_back(pool.add(u"Pset_WallCommon"));
            });
    }
    BOOST_TEST(pool.size() == std::size_t{texts} + 1);
    for (int t = 0; t < thread_count; ++t) {
        BOOST_TEST(address(seen[t].back()) == address(before));
        for (int i = 0; i < texts; ++i) {
            const int k = (i * (2 * t + 1)) % texts;
            const int first = k; // thread 0 met text k at position k
            BOOST_TEST(address(seen[t][i]) == address(seen[0][first]));
        }
    }
    BOOST_TEST(pool.contains_pointer(seen[1][7]));
    pool.end_shared();
    BOOST_TEST(pool.size() == std::size_t{texts} + 1);
    for (int k = 0; k < texts; ++k) {
        const char16_t* again = pool.add(UnicodeString::from_int(k));
        BOOST_TEST(address(again) == address(seen[0][k]));
        BOOST_TEST(UnicodeString(again) == UnicodeString::from_int(k));
        BOOST_TEST(pool.contains_pointer(again));
    }
    BOOST_TEST(pool.size() == std::size_t{texts} + 1);
    // New texts still go in after the shards' chunks joined the pool's.
    const char16_t* after = pool.add(u"after");
    BOOST_TEST(UnicodeString(after) == UnicodeString(u"after"));
    BOOST_TEST(pool.contains_pointer(after));
    pool.clear();
    BOOST_TEST(pool.size() == 0u);
}

BOOST_AUTO_TEST_SUITE_END()
