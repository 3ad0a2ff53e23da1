#include "geometry/face.h"
#include "geometry/feature_edges.h"
#include "geometry/solid.h"
#include "mesh_fixtures.h"
#include "platform/exception.h"

#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

using fixtures::add_box;
using fixtures::add_tri;
using OpenGL::Solid;
using OpenGL::Vector3d;

namespace {

// Segments as sorted point pairs in a sorted list, to compare the output of two methods.
std::vector<std::pair<Vector3d, Vector3d>> canonical(const Solid& s) {
    auto key = [](const Vector3d& p) { return std::make_tuple(p.x, p.y, p.z); };
    std::vector<std::pair<Vector3d, Vector3d>> out;
    for (std::size_t i = 0; i + 1 < s.edges.size(); i += 2) {
        Vector3d a = s.edges[i], b = s.edges[i + 1];
        if (key(b) < key(a)) std::swap(a, b);
        out.emplace_back(a, b);
    }
    std::sort(out.begin(), out.end(), [&](const auto& l, const auto& r) {
        return std::make_pair(key(l.first), key(l.second)) < std::make_pair(key(r.first), key(r.second));
    });
    return out;
}

// Pages wholly inside [from, from + bytes) that the process has touched, by the system's record
// of this process's own pages; -1 when it cannot tell.
long resident_inner_pages(const void* from, std::size_t bytes) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = (reinterpret_cast<std::uintptr_t>(from) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(from) + bytes) & ~(page - 1);
    if (end <= start) return 0;
    std::vector<unsigned char> resident((end - start) / page);
    if (mincore(reinterpret_cast<void*>(start), end - start, resident.data()) != 0) return -1;
    long count = 0;
    for (unsigned char r : resident)
        count += r & 1;
    return count;
}

// Boxes apart from each other in a small area, so that the pairwise method searches them all at
// once: 12 faces and 12 edges each.
void add_boxes(Solid& s, int count) {
    for (int i = 0; i < count; ++i) {
        const double x = 3.0 * (i % 10), y = 3.0 * (i / 10);
        add_box(s, Vector3d(x, y, 0), Vector3d(x + 1, y + 2, 1 + 0.01 * i));
    }
}

// A worker's buffer emptied and made ready, as a stage's start leaves it.
OpenGL::Edge_Vct& fresh_edge_buffer(int worker) {
    OpenGL::Edge_Vct& buffer = OpenGL::edge_buffer(worker);
    buffer.release();
    buffer.prepare();
    return buffer;
}

// 150 boxes (1,800 faces) searched on the worker: two edges a box's edge, three records a face.
void search_boxes(Solid& s, int worker) {
    add_boxes(s, 150);
    BOOST_TEST_REQUIRE(s.face_count == 1800u);
    s.compute_edges(worker);
    BOOST_TEST(s.edges.size() == 2u * 12 * 150);
    BOOST_TEST_REQUIRE(OpenGL::edge_buffer(worker).written == 3u * 1800);
}

} // namespace

BOOST_AUTO_TEST_SUITE(feature_edges)

// A worker's buffer keeps the records of the largest mesh it searched only until a much smaller
// one comes or its stage ends: their pages go back to the system, and the next large mesh writes
// them afresh.
BOOST_AUTO_TEST_CASE(a_smaller_mesh_gives_back_the_buffer_pages_a_larger_one_wrote) {
    constexpr int worker = 5;
    OpenGL::Edge_Vct& buffer = fresh_edge_buffer(worker);
    Solid large;
    search_boxes(large, worker);
    const std::size_t large_bytes = std::size_t{3} * 1800 * sizeof(OpenGL::Edge_x);
    BOOST_TEST(resident_inner_pages(buffer.records.data(), large_bytes) > 0);

    Solid cube;
    add_box(cube, Vector3d(0, 0, 0), Vector3d(1, 1, 1));
    cube.compute_edges(worker);
    BOOST_TEST(cube.edges.size() == 2u * 12);
    const std::uint32_t cube_records = 3 * cube.face_count;
    BOOST_TEST(buffer.written == cube_records);
    BOOST_TEST(resident_inner_pages(buffer.records.data() + cube_records,
                                    large_bytes - cube_records * sizeof(OpenGL::Edge_x)) == 0);

    // The records written again after the pages went back give the same edges as a fresh buffer.
    Solid again;
    search_boxes(again, worker);
    BOOST_TEST(canonical(again) == canonical(large));

    // At a stage's end every written record's page goes back, and the room stays for the next.
    buffer.give_back_pages();
    BOOST_TEST(buffer.written == 0u);
    BOOST_TEST(buffer.capacity == 15000u);
    BOOST_TEST(resident_inner_pages(buffer.records.data(), large_bytes) == 0);
    Solid cube_again;
    add_box(cube_again, Vector3d(0, 0, 0), Vector3d(1, 1, 1));
    cube_again.compute_edges(worker);
    BOOST_TEST(buffer.written == cube_records);
    BOOST_TEST(canonical(cube_again) == canonical(cube));
    buffer.release();
    BOOST_TEST(buffer.written == 0u);
}

// A record names its face's corners where the face holds them instead of keeping copies: every
// record of a searched mesh points at the corners of its own face, in the face's order.
BOOST_AUTO_TEST_CASE(a_record_points_at_its_face_corners) {
    constexpr int worker = 6;
    OpenGL::Edge_Vct& buffer = fresh_edge_buffer(worker);
    Solid boxes;
    search_boxes(boxes, worker);
    std::uint32_t k = 0, wrong = 0;
    for (const OpenGL::Face* f = boxes.first_face; f; f = f->next) {
        if (!f->is_valid()) continue;
        const Vector3d* corners[3] = {&f->p0, &f->p1, &f->p2};
        for (int c = 0; c < 3; ++c, ++k) {
            const OpenGL::Edge_x& r = buffer.records[k];
            if (r.face() != f || &r.a() != corners[c] || &r.b() != corners[(c + 1) % 3]) ++wrong;
        }
    }
    BOOST_TEST(k == 3u * 1800);
    BOOST_TEST(wrong == 0u);
    buffer.release();
}

BOOST_AUTO_TEST_CASE(cube_gives_its_twelve_edges_and_no_diagonals) {
    for (int worker = 0; worker < OpenGL::worker_count; ++worker) {
        Solid cube;
        add_box(cube, Vector3d(0, 0, 0), Vector3d(1, 1, 1));
        cube.compute_edges(worker);
        BOOST_TEST(cube.edges.size() == 24u);
        BOOST_TEST(std::fabs(fixtures::total_edge_length(cube) - 12.0) < 1e-12);
    }
}

BOOST_AUTO_TEST_CASE(moving_the_cube_moves_its_edges) {
    const Vector3d shift(1000, -50, 3.5);
    Solid cube, moved;
    add_box(cube, Vector3d(0, 0, 0), Vector3d(1, 2, 3));
    add_box(moved, shift, shift + Vector3d(1, 2, 3));
    cube.compute_edges(0);
    moved.compute_edges(0);
    const auto a = canonical(cube), b = canonical(moved);
    BOOST_TEST_REQUIRE(a.size() == 12u);
    BOOST_TEST_REQUIRE(b.size() == a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        BOOST_TEST(OpenGL::distance(a[i].first + shift, b[i].first) < 1e-9);
        BOOST_TEST(OpenGL::distance(a[i].second + shift, b[i].second) < 1e-9);
    }
}

BOOST_AUTO_TEST_CASE(flat_meshes_have_creases_only_by_the_edge_set_method) {
    Solid rectangle;
    add_tri(rectangle, Vector3d(0, 0, 0), Vector3d(2, 0, 0), Vector3d(2, 1, 0));
    add_tri(rectangle, Vector3d(2, 1, 0), Vector3d(0, 1, 0), Vector3d(0, 0, 0));
    rectangle.compute_edges(0);
    BOOST_TEST(rectangle.edges.empty());

    rectangle.edge_set_method = 1;
    rectangle.edges_simplified = 1;
    rectangle.compute_edges(0);
    BOOST_TEST(rectangle.edges.size() == 8u);
    BOOST_TEST(std::fabs(fixtures::total_edge_length(rectangle) - 6.0) < 1e-12);
    BOOST_TEST(rectangle.edge_set_method == 0);
    BOOST_TEST(rectangle.edges_simplified == 0);

    Solid triangle;
    add_tri(triangle, Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 1, 0));
    triangle.compute_edges_by_set();
    BOOST_TEST(triangle.edges.size() == 6u);
}

BOOST_AUTO_TEST_CASE(edge_met_by_two_half_faces_gives_both_halves) {
    Solid s;
    add_tri(s, Vector3d(0, 0, 0), Vector3d(2, 0, 0), Vector3d(1, 1, 0));
    add_tri(s, Vector3d(1, 0, 0), Vector3d(0, 0, 0), Vector3d(0.5, 0, 1));
    add_tri(s, Vector3d(2, 0, 0), Vector3d(1, 0, 0), Vector3d(1.5, 0, 1));
    s.compute_edges(0);
    const auto segments = canonical(s);
    BOOST_TEST_REQUIRE(segments.size() == 2u);
    BOOST_TEST(Vector3d::near_equal(segments[0].first, Vector3d(0, 0, 0)));
    BOOST_TEST(Vector3d::near_equal(segments[0].second, Vector3d(1, 0, 0)));
    BOOST_TEST(Vector3d::near_equal(segments[1].second, Vector3d(2, 0, 0)));
}

BOOST_AUTO_TEST_CASE(filled_edge_list_is_left_alone) {
    Solid cube;
    add_box(cube, Vector3d(0, 0, 0), Vector3d(1, 1, 1));
    cube.edges = {Vector3d(0, 0, 0), Vector3d(5, 5, 5)};
    cube.compute_edges(0);
    BOOST_TEST(cube.edges.size() == 2u);
}

// A dense box of 2028 faces and a diagonal far above 32 goes through the octree; it must find the
// same creases as the pairwise method does on the same faces.
BOOST_AUTO_TEST_CASE(octree_and_pairwise_methods_find_every_crease_of_a_dense_box) {
    Solid dense;
    add_box(dense, Vector3d(-50, 0, 10), Vector3d(150, 130, 90), 13);
    BOOST_TEST(dense.face_count == 2028u);
    dense.compute_edges(1);
    BOOST_TEST(std::fabs(fixtures::total_edge_length(dense) - 4 * (200 + 130 + 80)) < 1e-9);
    BOOST_TEST(dense.edges.size() == 12u * 13 * 2);

    Solid few;
    add_box(few, Vector3d(-50, 0, 10), Vector3d(150, 130, 90), 6); // 432 faces: pairwise
    few.compute_edges(2);
    BOOST_TEST(std::fabs(fixtures::total_edge_length(few) - 4 * (200 + 130 + 80)) < 1e-9);
}

// Only the pairwise method uses the worker's scratch buffer, which shows the method chosen: a mesh of
// 2000 faces or more goes to the octree only when its bounds are large enough for cells of about 32.
// Flat grids keep the quadratic pairwise method cheap (parallel faces are skipped at once).
BOOST_AUTO_TEST_CASE(small_bounds_keep_the_pairwise_method_for_many_faces) {
    auto grid = [](Solid& s, double size) {
        constexpr int n = 32; // 2048 faces
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const double x = size * i / n, y = size * j / n, d = size / n;
                add_tri(s, Vector3d(x, y, 0), Vector3d(x + d, y, 0), Vector3d(x + d, y + d, 0));
                add_tri(s, Vector3d(x + d, y + d, 0), Vector3d(x, y + d, 0), Vector3d(x, y, 0));
            }
    };
    OpenGL::Edge_Vct& buffer = OpenGL::edge_buffer(3);
    buffer.release();
    Solid large;
    grid(large, 1000);
    large.compute_edges(3);
    BOOST_TEST(buffer.capacity == 0u);
    BOOST_TEST(large.edges.empty());

    Solid small;
    grid(small, 20);
    small.compute_edges(3);
    BOOST_TEST(buffer.capacity >= 3u * 2048);
    BOOST_TEST(small.edges.empty());
    buffer.release();
}

BOOST_AUTO_TEST_CASE(cube_edges_meet_in_eight_corners) {
    Solid cube;
    add_box(cube, Vector3d(0, 0, 0), Vector3d(1, 1, 1), 3);
    cube.compute_edges(0);
    cube.build_corner_points();
    BOOST_TEST(cube.corners.size() == 8u);
}

BOOST_AUTO_TEST_CASE(octree_boxes_and_worker_buffers) {
    OpenGL::BoundingBox box;
    box.include(Vector3d(0, 0, 0));
    box.include(Vector3d(2, 4, 8));
    OpenGL::Octree node(box, 3);
    const OpenGL::BoundingBox last = OpenGL::Octree::child_box(node, 7);
    BOOST_TEST(last.min.x == 1.0);
    BOOST_TEST(last.min.y == 2.0);
    BOOST_TEST(last.max.z == 8.0);

    OpenGL::Edge_Vct& buffer = OpenGL::edge_buffer(4);
    buffer.prepare();
    BOOST_TEST(buffer.capacity == 15000u);
    buffer.release();
    BOOST_TEST(buffer.records.capacity() == 0u);
    // One buffer for the GUI thread and each of the eight builder threads.
    BOOST_CHECK_NO_THROW(OpenGL::edge_buffer(8));
    BOOST_CHECK_THROW(OpenGL::edge_buffer(9), Exception);
    BOOST_CHECK_THROW(OpenGL::edge_buffer(-1), Exception);

    BOOST_TEST(OpenGL::point_on_segment(Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0.3, 0, 0)));
    BOOST_TEST(!OpenGL::point_on_segment(Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0.3, 0.01, 0)));
}

BOOST_AUTO_TEST_SUITE_END()
