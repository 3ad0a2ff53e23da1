#include "geometry/face_pool.h"
#include "platform/large_blocks.h"
#include "geometry/solid.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <set>
#include <thread>
#include <utility>
#include <vector>

using OpenGL::Face;
using OpenGL::Solid;
using OpenGL::Vector3d;
namespace bdata = boost::unit_test::data;

namespace {

Face* make_face(const Vector3d& a, const Vector3d& b, const Vector3d& c) {
    Face* f = OpenGL::new_face();
    f->p0 = a;
    f->p1 = b;
    f->p2 = c;
    f->next = nullptr;
    f->clear_texture();
    OpenGL::triangle_unit_normal(c, b, a, f->normal);
    return f;
}

Face unlinked(const Vector3d& a, const Vector3d& b, const Vector3d& c) {
    Face f;
    f.p0 = a;
    f.p1 = b;
    f.p2 = c;
    return f;
}

std::vector<Face*> list_of(const Solid& s) {
    std::vector<Face*> out;
    for (Face* f = s.first_face; f; f = f->next)
        out.push_back(f);
    return out;
}

} // namespace

BOOST_AUTO_TEST_SUITE(solid)

BOOST_AUTO_TEST_CASE(faces_too_small_or_thin_are_invalid) {
    BOOST_TEST(unlinked(Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 1, 0)).is_valid());
    BOOST_TEST(!unlinked(Vector3d(0, 0, 0), Vector3d(1e-7, 0, 0), Vector3d(0, 1, 0)).is_valid());
    BOOST_TEST(!unlinked(Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(2, 1e-7, 0)).is_valid());
    // Scale does not matter: the same shape a million times smaller stays valid.
    BOOST_TEST(unlinked(Vector3d(0, 0, 0), Vector3d(1e-3, 0, 0), Vector3d(0, 1e-3, 0)).is_valid());
}

// The measure a face is judged by, written out: area / perimeter over the longest edge, against a
// millionth.
bool thick_enough(const Face& f) {
    for (const auto& [a, b] : {std::pair{f.p0, f.p1}, std::pair{f.p0, f.p2}, std::pair{f.p1, f.p2}}) {
        const Vector3d d = a - b;
        if (d.dot(d) < 1e-12) return false;
    }
    const double l01 = OpenGL::distance(f.p0, f.p1), l12 = OpenGL::distance(f.p1, f.p2),
                 l20 = OpenGL::distance(f.p2, f.p0);
    const double longest = std::max({l01, l12, l20});
    const double area = 0.5 * OpenGL::cross(f.p1 - f.p0, f.p2 - f.p0).length();
    return area / (l01 + l12 + l20) / longest >= 1e-6;
}

struct Sliver_Row {
    double along; // where the third corner stands over the base, in base lengths
    double base;  // the base's length
};
std::ostream& operator<<(std::ostream& out, const Sliver_Row& row) {
    return out << row.along << " along a base of " << row.base;
}
const Sliver_Row sliver_rows[] = {{0.5, 1},  {0.01, 1},   {0.999, 1}, {1.3, 1},
                                  {-0.4, 1}, {0.5, 1e-5}, {0.3, 1e5}, {0.7, 3e74}};

// Faces thinner and thicker than the bound by a few parts in a million and up to twice: each is
// judged as the measure itself judges it, on both sides, at every scale and shape of sliver.
BOOST_DATA_TEST_CASE(a_face_near_the_thinness_bound_is_judged_by_the_measure, bdata::make(sliver_rows), row) {
    const Vector3d a(0.25 * row.base, -0.5 * row.base, 3 * row.base), along(0.6, 0.8, 0), up(0, 0, 1);
    const Vector3d b = a + Vector3d::scaled(along, row.base);
    int valid = 0, invalid = 0;
    for (int step = 0; step <= 400; ++step) {
        // The height that gives the measure `wanted` times the bound, the perimeter found again
        // with each try.
        const double wanted = step < 200 ? 0.5 + step / 200.0 : 1 + (step - 200) * 5e-6;
        double height = 0;
        for (int round = 0; round < 4; ++round) {
            const Face f = unlinked(
                a, b, a + Vector3d::scaled(along, row.along * row.base) + Vector3d::scaled(up, height));
            const double perimeter =
                OpenGL::distance(f.p0, f.p1) + OpenGL::distance(f.p1, f.p2) + OpenGL::distance(f.p2, f.p0);
            const double longest = std::max(
                {OpenGL::distance(f.p0, f.p1), OpenGL::distance(f.p1, f.p2), OpenGL::distance(f.p2, f.p0)});
            height = 2e-6 * wanted * perimeter * longest / row.base;
        }
        for (const double nudge : {1 - 1e-9, 1.0, 1 + 1e-9}) {
            const Face f = unlinked(a, b,
                                    a + Vector3d::scaled(along, row.along * row.base) +
                                        Vector3d::scaled(up, height * nudge));
            const bool expected = thick_enough(f);
            BOOST_TEST(f.is_valid() == expected, "measure " << wanted << " of the bound, nudged " << nudge);
            (expected ? valid : invalid) += 1;
        }
    }
    BOOST_TEST(valid > 0);
    BOOST_TEST(invalid > 0);
}

// Corners that are not numbers or that overflow every product: the measure decides as before.
BOOST_AUTO_TEST_CASE(faces_with_corners_not_finite_are_judged_by_the_measure) {
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    const Face faces[] = {unlinked(Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(nan, 1, 0)),
                          unlinked(Vector3d(0, 0, 0), Vector3d(inf, 0, 0), Vector3d(0, 1, 0)),
                          unlinked(Vector3d(0, 0, 0), Vector3d(1e160, 0, 0), Vector3d(0, 1e160, 0)),
                          unlinked(Vector3d(0, 0, 0), Vector3d(1e200, 0, 0), Vector3d(0, 1e200, 0)),
                          unlinked(Vector3d(-1e155, 0, 0), Vector3d(1e155, 0, 0), Vector3d(0, 1e-150, 0))};
    for (const Face& f : faces)
        BOOST_TEST(f.is_valid() == thick_enough(f));
}

BOOST_AUTO_TEST_CASE(normal_follows_counter_clockwise_corners) {
    OpenGL::Vector3f n;
    BOOST_TEST(OpenGL::triangle_unit_normal(Vector3d(0, 1, 0), Vector3d(0, 0, 0), Vector3d(1, 0, 0), n));
    BOOST_TEST(n.z == 1.0f);
    BOOST_TEST(!OpenGL::triangle_unit_normal(Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(2, 0, 0), n));
}

BOOST_AUTO_TEST_CASE(freed_face_is_taken_again_first) {
    Face* f = OpenGL::new_face();
    OpenGL::free_face(f);
    BOOST_TEST(OpenGL::new_face() == f);
    OpenGL::free_face(f);
}

BOOST_AUTO_TEST_CASE(added_faces_run_in_reverse_and_clear_returns_them) {
    Solid s;
    Face* f1 = make_face(Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 1, 0));
    Face* f2 = make_face(Vector3d(0, 0, 1), Vector3d(1, 0, 1), Vector3d(0, 1, 1));
    Face* f3 = make_face(Vector3d(0, 0, 2), Vector3d(1, 0, 2), Vector3d(0, 1, 2));
    s.add_face(f1);
    s.add_face(f2);
    s.add_face(f3);
    BOOST_TEST((list_of(s) == std::vector<Face*>{f3, f2, f1}));
    BOOST_TEST(s.face_count == 3u);

    Face* f4 = make_face(Vector3d(0, 0, 3), Vector3d(1, 0, 3), Vector3d(0, 1, 3));
    s.insert_face_after(f2, f4);
    BOOST_TEST((list_of(s) == std::vector<Face*>{f3, f2, f4, f1}));

    s.oriented = 1;
    s.volume_factor = 2;
    const std::size_t free_before = OpenGL::face_pool().free_count();
    s.clear_faces();
    BOOST_TEST(OpenGL::face_pool().free_count() == free_before + 4);
    BOOST_TEST(s.first_face == nullptr);
    BOOST_TEST(s.face_count == 0u);
    BOOST_TEST(s.oriented == 0);
    BOOST_TEST(s.volume_factor == 1.0);
    BOOST_TEST(s.bounds.is_empty());
}

BOOST_AUTO_TEST_CASE(moving_and_taking_faces_keeps_every_face_in_one_list) {
    Solid a, b;
    Face* last = nullptr;
    for (int i = 0; i < 3; ++i)
        last = a.append_face_at(last, make_face(Vector3d(i, 0, 0), Vector3d(i + 1, 0, 0), Vector3d(i, 1, 0)));
    const auto a_faces = list_of(a);
    BOOST_TEST(a_faces.back() == last);

    b.move_faces_from(a);
    BOOST_TEST((list_of(b) == a_faces));
    BOOST_TEST(a.first_face == nullptr);
    BOOST_TEST(b.face_count == 3u);

    Solid c;
    c.add_face(make_face(Vector3d(0, 0, 5), Vector3d(1, 0, 5), Vector3d(0, 1, 5)));
    b.oriented = 1;
    c.take_faces(b);
    BOOST_TEST((list_of(c) == a_faces));
    BOOST_TEST(c.oriented == 1);
    BOOST_TEST(b.face_count == 0u);

    Solid empty;
    c.take_faces(empty);
    BOOST_TEST(c.face_count == 0u);
    BOOST_TEST(c.first_face == nullptr);
}

BOOST_AUTO_TEST_CASE(taking_edges_swaps_lists_and_self_take_empties) {
    Solid a, b;
    b.edges = {Vector3d(0, 0, 0), Vector3d(1, 0, 0)};
    b.edges_simplified = 1;
    b.edge_set_method = 1;
    a.edges = {Vector3d(5, 5, 5), Vector3d(6, 6, 6)};
    a.take_edges(b);
    BOOST_TEST(a.edges.size() == 2u);
    BOOST_TEST(a.edges[1].x == 1.0);
    BOOST_TEST(a.edges_simplified == 1);
    BOOST_TEST(b.edges.empty());
    BOOST_TEST(b.edges_simplified == 0);

    a.take_edges(a);
    BOOST_TEST(a.edges.empty());
    BOOST_TEST(a.edges_simplified == 0);
    BOOST_TEST(a.edge_set_method == 0);
}

BOOST_AUTO_TEST_CASE(destroying_a_solid_deletes_its_uncut_copy) {
    std::size_t free_before = 0;
    {
        Solid s;
        s.uncut = std::make_unique<Solid>();
        s.uncut->add_face(make_face(Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 1, 0)));
        s.add_face(make_face(Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 1, 0)));
        free_before = OpenGL::face_pool().free_count();
    }
    BOOST_TEST(OpenGL::face_pool().free_count() == free_before + 2);
}

// The builder threads and the GUI thread (worker indexes 0 to 4) take and return faces at once.
BOOST_AUTO_TEST_CASE(pool_stays_consistent_under_five_threads) {
    constexpr int rounds = 2000;
    const std::size_t allocated_before = OpenGL::face_pool().allocated();
    const std::size_t free_before = OpenGL::face_pool().free_count();
    std::vector<std::vector<Face*>> kept(OpenGL::worker_count);
    std::vector<Solid> solids(OpenGL::worker_count);
    {
        std::vector<std::jthread> threads;
        for (int w = 0; w < OpenGL::worker_count; ++w) {
            threads.emplace_back([w, &kept, &solids] {
                Solid& s = solids[w];
                for (int i = 0; i < rounds; ++i) {
                    Face* f = OpenGL::new_face();
                    f->p0 = Vector3d(w, i, 0);
                    s.add_face(f);
                    if (i % 300 == 0) s.clear_faces();
                }
                // Boost.Test is not thread-safe: the checks run after the join.
                for (Face* f = s.first_face; f; f = f->next)
                    kept[w].push_back(f);
            });
        }
    }
    std::set<Face*> distinct;
    std::size_t total = 0;
    for (int w = 0; w < OpenGL::worker_count; ++w) {
        const auto& v = kept[static_cast<std::size_t>(w)];
        for (const Face* f : v)
            BOOST_TEST(f->p0.x == static_cast<double>(w));
        total += v.size();
        distinct.insert(v.begin(), v.end());
    }
    BOOST_TEST(total > 0u);
    BOOST_TEST(distinct.size() == total);
    const std::size_t made = OpenGL::face_pool().allocated() - allocated_before;
    BOOST_TEST(OpenGL::face_pool().free_count() + total == free_before + made);
}

// The builders copy and free whole meshes with one taking of the pool's lock each: a copy
// reaching past the free list into new chunks gets distinct faces, its corners, and gives every
// face back when it is cleared.
BOOST_AUTO_TEST_CASE(copying_and_clearing_meshes_on_five_threads_keeps_the_pool_whole) {
    Solid source;
    for (int i = 0; i < 2500; ++i)
        source.add_face(make_face(Vector3d(i, 0, 0), Vector3d(i + 1, 0, 0), Vector3d(i, 1, 0)));
    const std::size_t allocated_before = OpenGL::face_pool().allocated();
    const std::size_t free_before = OpenGL::face_pool().free_count();
    std::vector<Solid> copies(OpenGL::worker_count);
    {
        std::vector<std::jthread> threads;
        for (int w = 0; w < OpenGL::worker_count; ++w)
            threads.emplace_back([w, &source, &copies] {
                Solid& s = copies[static_cast<std::size_t>(w)];
                for (int round = 0; round < 4; ++round) {
                    s.clear_faces();
                    s.append_copy(source);
                }
            });
    }
    std::set<const Face*> distinct;
    for (const Solid& s : copies) {
        BOOST_TEST(s.face_count == source.face_count);
        const Face* g = s.first_face;
        std::size_t listed = 0;
        // Copies go to the head of the list: the copy lists the source's faces backwards.
        const std::vector<Face*> original = list_of(source);
        for (auto f = original.rbegin(); f != original.rend() && g != nullptr; ++f, g = g->next, ++listed) {
            distinct.insert(g);
            if (!(g->p0 == (*f)->p0) || !(g->p2 == (*f)->p2)) BOOST_TEST(false, "face " << listed);
        }
        BOOST_TEST(g == nullptr);
        BOOST_TEST(listed == source.face_count);
    }
    BOOST_TEST(distinct.size() == copies.size() * source.face_count);
    const std::size_t made = OpenGL::face_pool().allocated() - allocated_before;
    BOOST_TEST(OpenGL::face_pool().free_count() + distinct.size() == free_before + made);
    for (Solid& s : copies)
        s.clear_faces();
    BOOST_TEST(OpenGL::face_pool().free_count() == free_before + made);
}

// Builder threads take and free faces through lists of their own: faces made under a scope are
// distinct, may be freed on another thread, and once every scope has ended each face is either
// held or free in the pool again (nothing lost in a list, nothing given back twice).
BOOST_AUTO_TEST_CASE(faces_of_threads_with_their_own_lists_all_return_to_the_pool) {
    constexpr int rounds = 3000;
    const std::size_t allocated_before = OpenGL::face_pool().allocated();
    const std::size_t free_before = OpenGL::face_pool().free_count();
    std::vector<Solid> solids(OpenGL::worker_count);
    {
        std::vector<std::jthread> threads;
        for (int w = 0; w < OpenGL::worker_count; ++w)
            threads.emplace_back([w, &solids] {
                const OpenGL::Face_Cache_Scope own_list;
                Solid& s = solids[static_cast<std::size_t>(w)];
                std::vector<Face*> singles;
                for (int i = 0; i < rounds; ++i) {
                    Face* f = OpenGL::new_face();
                    f->p0 = Vector3d(w, i, 0);
                    if (i % 7 == 0) {
                        singles.push_back(f);
                        continue;
                    }
                    s.add_face(f);
                    // Freed one by one beyond what the list keeps, so that runs go back to the pool.
                    if (i % 1100 == 0)
                        while (s.first_face != nullptr) {
                            Face* g = s.first_face;
                            s.first_face = g->next;
                            --s.face_count;
                            OpenGL::free_face(g);
                        }
                }
                for (Face* f : singles)
                    OpenGL::free_face(f);
            });
    }
    std::set<const Face*> distinct;
    std::size_t total = 0;
    for (std::size_t w = 0; w < solids.size(); ++w)
        for (const Face* f = solids[w].first_face; f; f = f->next, ++total) {
            distinct.insert(f);
            if (f->p0.x != static_cast<double>(w)) BOOST_TEST(false, "a face of thread " << w);
        }
    BOOST_TEST(total > 0u);
    BOOST_TEST(distinct.size() == total);
    const std::size_t made = OpenGL::face_pool().allocated() - allocated_before;
    BOOST_TEST(OpenGL::face_pool().free_count() + total == free_before + made);
    // Faces made under a scope go back from a thread without one.
    std::jthread([&solids] {
        for (Solid& s : solids)
            s.clear_faces();
    }).join();
    BOOST_TEST(OpenGL::face_pool().free_count() == free_before + made);
}

// Chains of faces taken under a scope (the cache read's meshes) come from the thread's list when
// short and from the pool when long: each has exactly its count of faces, ends in null, shares no
// face with another, and every face is free in the pool again once the chains and the scope are
// gone. Without a scope a chain comes from the pool as take_chain's.
BOOST_AUTO_TEST_CASE(face_chains_taken_under_a_scope_are_whole_distinct_and_all_return_to_the_pool) {
    const std::size_t sizes[] = {1, 0, 23, 256, 255, 2, 257, 3000, 100, 100, 100, 7};
    const std::size_t allocated_before = OpenGL::face_pool().allocated();
    const std::size_t free_before = OpenGL::face_pool().free_count();
    std::vector<Solid> solids(2 * std::size(sizes));
    std::set<const Face*> distinct;
    std::size_t total = 0;
    {
        const OpenGL::Face_Cache_Scope own_list;
        for (std::size_t i = 0; i < std::size(sizes); ++i) {
            Solid& s = solids[i];
            s.first_face = OpenGL::new_face_chain(sizes[i]);
            s.face_count = sizes[i];
        }
    }
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        Solid& s = solids[std::size(sizes) + i];
        s.first_face = OpenGL::new_face_chain(sizes[i]);
        s.face_count = sizes[i];
    }
    for (const Solid& s : solids) {
        std::size_t listed = 0;
        for (const Face* f = s.first_face; f != nullptr; f = f->next, ++listed)
            distinct.insert(f);
        BOOST_TEST(listed == s.face_count);
        total += listed;
    }
    BOOST_TEST(total > 0u);
    BOOST_TEST(distinct.size() == total);
    const std::size_t made = OpenGL::face_pool().allocated() - allocated_before;
    BOOST_TEST(OpenGL::face_pool().free_count() + total == free_before + made);
    for (Solid& s : solids)
        s.clear_faces();
    BOOST_TEST(OpenGL::face_pool().free_count() == free_before + made);
}

// Lists of faces freed under a scope (an item mesh packed after each product's copy) wait in the
// thread's list when short, as faces freed one by one do, and go back to the pool at once when
// long; the thread's list keeps at most 512 faces, and once the scope has ended every face is free
// in the pool again. Without a scope a list goes back at once.
struct Freed_Lists_Row {
    const char* name;
    std::size_t length, lists;
    bool scope;
    std::size_t pool_gets_at_least, pool_gets_at_most; // of the faces freed, before the scope ends
};
std::ostream& operator<<(std::ostream& os, const Freed_Lists_Row& row) {
    return os << row.name;
}
const Freed_Lists_Row freed_lists_rows[] = {
    {"one short list", 12, 1, true, 0, 0},
    {"lists of a mesh's faces past the thread's room", 12, 60, true, 720 - 512, 720 - 256},
    {"a list of 256", 256, 1, true, 0, 0},
    {"a list of 257", 257, 1, true, 257, 257},
    {"short lists without a scope", 12, 5, false, 60, 60},
};

BOOST_DATA_TEST_CASE(face_lists_freed_under_a_scope_wait_in_the_thread_s_list_when_short,
                     bdata::make(freed_lists_rows), row) {
    const std::size_t allocated_before = OpenGL::face_pool().allocated();
    const std::size_t free_before = OpenGL::face_pool().free_count();
    std::vector<Face*> lists(row.lists);
    for (Face*& list : lists)
        list = OpenGL::face_pool().take_chain(row.length);
    const std::size_t made = OpenGL::face_pool().allocated() - allocated_before;
    const std::size_t free_taken = OpenGL::face_pool().free_count();
    std::size_t given = 0;
    std::jthread([&] {
        std::optional<OpenGL::Face_Cache_Scope> own_list;
        if (row.scope) own_list.emplace();
        for (Face* list : lists)
            OpenGL::free_face_list(list);
        given = OpenGL::face_pool().free_count() - free_taken;
    }).join();
    BOOST_TEST(given >= row.pool_gets_at_least);
    BOOST_TEST(given <= row.pool_gets_at_most);
    BOOST_TEST(OpenGL::face_pool().free_count() == free_before + made);
}

// The blocks a pool takes from its store go back there only once every face it made is free.
namespace {
std::vector<void*> stored_blocks;
std::vector<void*> kept_blocks;
void* take_stored_block() noexcept {
    if (stored_blocks.empty()) return nullptr;
    void* block = stored_blocks.back();
    stored_blocks.pop_back();
    return block;
}
void keep_block(void* block, std::size_t bytes) noexcept {
    BOOST_TEST(bytes == OpenGL::Face_Pool::block_bytes);
    kept_blocks.push_back(block);
}
} // namespace

BOOST_AUTO_TEST_CASE(a_pool_gives_its_blocks_to_its_store_once_every_face_is_free_and_not_before) {
    stored_blocks = {allocate_large_block(OpenGL::Face_Pool::block_bytes)};
    kept_blocks.clear();
    void* const stored = stored_blocks.front();
    {
        OpenGL::Face_Pool pool;
        pool.set_block_store(take_stored_block, keep_block);
        BOOST_TEST(!pool.release_if_all_free()); // nothing made yet
        OpenGL::Face* first = pool.take_chain(3000);
        BOOST_TEST_REQUIRE(first != nullptr);
        // The first block came from the store.
        const auto* at = reinterpret_cast<const unsigned char*>(first);
        BOOST_TEST((at >= static_cast<unsigned char*>(stored) &&
                    at < static_cast<unsigned char*>(stored) + OpenGL::Face_Pool::block_bytes));
        BOOST_TEST(stored_blocks.empty());
        OpenGL::Face* one = pool.take();
        OpenGL::Face* last = first;
        while (last->next != nullptr)
            last = last->next;
        pool.give_back_chain(first, last, 3000);
        BOOST_TEST(!pool.release_if_all_free()); // one face still out
        BOOST_TEST(kept_blocks.empty());
        pool.give_back(one);
        BOOST_TEST(pool.release_if_all_free());
        BOOST_TEST(kept_blocks.size() == 1u);
        BOOST_TEST(kept_blocks.front() == stored);
        BOOST_TEST(pool.allocated() == 0u);
        BOOST_TEST(pool.free_count() == 0u);
        // It starts again from nothing.
        OpenGL::Face* again = pool.take();
        BOOST_TEST(again != nullptr);
        BOOST_TEST(pool.allocated() == 1u);
    }
    for (void* block : kept_blocks)
        free_large_block(block, OpenGL::Face_Pool::block_bytes);
}

// Chunks set aside are not begun until they are taken back: the faces come from the store's
// blocks meanwhile, the rest of the chunk begun last first; taken back, they are used before any
// new block, and they go back to the store with the others.
BOOST_AUTO_TEST_CASE(chunks_set_aside_wait_while_fresh_faces_come_from_the_store) {
    constexpr std::size_t block = OpenGL::Face_Pool::block_bytes;
    void* const b1 = allocate_large_block(block);
    void* const b2 = allocate_large_block(block);
    stored_blocks = {b2, b1}; // b1 is taken first
    kept_blocks.clear();
    const auto in = [](const OpenGL::Face* f, void* b) {
        const auto* at = reinterpret_cast<const unsigned char*>(f);
        return at >= static_cast<unsigned char*>(b) && at < static_cast<unsigned char*>(b) + block;
    };
    // Faces of a chain in each block, and the chain's last face.
    struct Count {
        std::size_t first = 0, second = 0, elsewhere = 0;
        OpenGL::Face* last = nullptr;
    };
    const auto count = [&in, b1, b2](OpenGL::Face* f) {
        Count c;
        for (; f != nullptr; f = f->next) {
            (in(f, b1) ? c.first : in(f, b2) ? c.second : c.elsewhere) += 1;
            c.last = f;
        }
        return c;
    };
    const std::size_t per_block =
        block / (OpenGL::Face_Pool::chunk_faces * sizeof(OpenGL::Face)) * OpenGL::Face_Pool::chunk_faces;
    {
        OpenGL::Face_Pool pool;
        pool.set_block_store(take_stored_block, keep_block);
        OpenGL::Face* a = pool.take_chain(1500);
        const Count ca = count(a);
        BOOST_TEST(ca.first == 1500u);
        pool.set_aside_ready_chunks();
        OpenGL::Face* b = pool.take_chain(2000);
        const Count cb = count(b);
        BOOST_TEST(cb.first == 500u); // the rest of the chunk begun
        BOOST_TEST(cb.second == 1500u);
        BOOST_TEST(cb.elsewhere == 0u);
        pool.take_back_ready_chunks();
        // Every face the two blocks hold, and no other block.
        const std::size_t rest = 2 * per_block - 3500;
        OpenGL::Face* c = pool.take_chain(rest);
        const Count cc = count(c);
        BOOST_TEST(cc.first == per_block - 1500 - 500);
        BOOST_TEST(cc.second == per_block - 1500);
        BOOST_TEST(cc.elsewhere == 0u);
        BOOST_TEST(pool.allocated() == 2 * per_block);
        pool.give_back_chain(a, ca.last, 1500);
        pool.give_back_chain(b, cb.last, 2000);
        pool.give_back_chain(c, cc.last, rest);
        // Set aside once more, with nothing ready: the pool goes back to its store whole.
        pool.set_aside_ready_chunks();
        BOOST_TEST(pool.release_if_all_free());
        BOOST_TEST(kept_blocks.size() == 2u);
        pool.take_back_ready_chunks();
        BOOST_TEST(pool.allocated() == 0u);
    }
    for (void* kept : kept_blocks)
        free_large_block(kept, block);
}

// A pool's chunks set aside go back with its blocks when every face is free, and none is begun
// after that.
BOOST_AUTO_TEST_CASE(chunks_set_aside_go_back_with_their_blocks) {
    constexpr std::size_t block = OpenGL::Face_Pool::block_bytes;
    stored_blocks = {allocate_large_block(block)};
    kept_blocks.clear();
    {
        OpenGL::Face_Pool pool;
        pool.set_block_store(take_stored_block, keep_block);
        OpenGL::Face* f = pool.take();
        pool.set_aside_ready_chunks();
        pool.give_back(f);
        BOOST_TEST(pool.release_if_all_free());
        BOOST_TEST(kept_blocks.size() == 1u);
        // Nothing of the block given back is handed out again.
        pool.take_back_ready_chunks();
        stored_blocks.clear();
        OpenGL::Face* again = pool.take_chain(10);
        const auto* at = reinterpret_cast<const unsigned char*>(again);
        const auto* kept = static_cast<const unsigned char*>(kept_blocks.front());
        BOOST_TEST(!(at >= kept && at < kept + block));
    }
    for (void* kept : kept_blocks)
        free_large_block(kept, block);
}

BOOST_AUTO_TEST_CASE(a_copy_of_a_textured_face_keeps_its_texture_when_the_face_is_turned) {
    auto* texture = reinterpret_cast<Ifc_Surface_Texture*>(std::uintptr_t{0x1000});
    Face* f = make_face({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    BOOST_TEST(f->texture() == nullptr);
    BOOST_TEST(f->texture_coordinates().texture == nullptr);
    f->set_texture({texture, {0, 0}, {1, 0}, {0, 1}});
    Face* copy = OpenGL::new_face();
    copy->assign(*f);
    BOOST_TEST(copy->texture() == texture);
    f->turn();
    BOOST_TEST((f->p1.x == 0 && f->p1.y == 1 && f->p2.x == 1));
    const OpenGL::Face_Texture turned = f->texture_coordinates();
    BOOST_TEST(turned.texture == texture);
    BOOST_TEST((turned.uv1.x == 0 && turned.uv1.y == 1 && turned.uv2.x == 1 && turned.uv2.y == 0));
    const OpenGL::Face_Texture kept = copy->texture_coordinates();
    BOOST_TEST((kept.uv1.x == 1 && kept.uv1.y == 0 && kept.uv2.x == 0 && kept.uv2.y == 1));
    // A face set without a texture has none, whatever coordinates it was given.
    copy->set_texture({nullptr, {1, 1}, {1, 1}, {1, 1}});
    BOOST_TEST(copy->texture() == nullptr);
    OpenGL::free_face(copy);
    OpenGL::free_face(f);
    BOOST_TEST(sizeof(Face) <= 96u);
}

// An item's own mesh placed by matrices keeps the coordinates' origin unless its corners,
// scaled to model units, lie far from its own origin (map coordinates written into the corners):
// decided once, from the first corner, rounded to whole file units.
BOOST_AUTO_TEST_CASE(a_placed_mesh_takes_an_origin_of_its_own_only_when_its_corners_lie_far_out) {
    struct Row {
        double x;       // the first corner's x, in file units
        double scale;   // model units of a file unit
        double origin;  // the origin's x expected
    };
    const Row rows[] = {{0.25, 1, 0},           {999.5, 1, 0},       {200000.3, 1, 200000},
                        {5000000.6, 1, 5000001}, {600000, 0.001, 0}, {200000000.4, 0.001, 200000000},
                        {-3000.2, 1, -3000}};
    for (const Row& row : rows) {
        Solid mesh;
        mesh.placed_by_matrix = OpenGL::placed_by_matrix_undecided;
        mesh.add_triangle({row.x, 0.4, 0}, {row.x + 1, 0.4, 0}, {row.x, 1.4, 0});
        BOOST_TEST(mesh.render_origin().x == 0);
        mesh.decide_placed_origin(row.scale);
        BOOST_TEST(mesh.render_origin().x == row.origin, "corner at " << row.x << ", scale " << row.scale);
        BOOST_TEST(mesh.render_origin().y == 0);
        // Decided: a later matrix of another scale changes nothing.
        mesh.decide_placed_origin(row.scale * 1000);
        BOOST_TEST(mesh.render_origin().x == row.origin);
    }
    // A mesh of the model's own space keeps taking its origin from its first corner.
    Solid model_space;
    model_space.add_triangle({5000000.6, 0, 0}, {5000001, 0, 0}, {5000000.6, 1, 0});
    model_space.decide_placed_origin(1);
    BOOST_TEST(model_space.render_origin().x == 5000001);
    BOOST_TEST(model_space.placed_by_matrix == 0);
}

BOOST_AUTO_TEST_SUITE_END()
