#include "geometry/solid.h"
#include "mesh_fixtures.h"

#include <boost/test/unit_test.hpp>

using fixtures::add_box;
using OpenGL::Solid;
using OpenGL::Vector3d;

BOOST_AUTO_TEST_SUITE(edge_simplification)

BOOST_AUTO_TEST_CASE(box_with_split_edges_simplifies_to_twelve_segments) {
    for (int n : {1, 2, 5}) {
        Solid box;
        add_box(box, Vector3d(0, 0, 0), Vector3d(3, 2, 1), n);
        box.compute_edges(0);
        BOOST_TEST(box.edges.size() == 24u * n);
        box.get_edges();
        BOOST_TEST(box.edges.size() == 24u);
        BOOST_TEST(std::fabs(fixtures::total_edge_length(box) - 4 * (3 + 2 + 1)) < 1e-12);
        BOOST_TEST(box.edges_simplified == 1);
        BOOST_TEST(box.corners.empty());
    }
}

BOOST_AUTO_TEST_CASE(simplified_lists_are_not_touched_again) {
    Solid s;
    s.edges = {Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(1, 0, 0), Vector3d(2, 0, 0)};
    s.edges_simplified = 1;
    s.get_edges();
    BOOST_TEST(s.edges.size() == 4u);

    Solid box;
    add_box(box, Vector3d(0, 0, 0), Vector3d(1, 1, 1), 2);
    box.compute_edges(0);
    box.get_edges();
    const auto once = box.edges;
    box.get_edges();
    BOOST_TEST((box.edges == once));
}

// Three pieces meet at (0, 0, 0), so it is a corner; the chain from it ends at (2, 0, 0), which is
// no corner, so the chain finds no partner and disappears with its inner piece.
BOOST_AUTO_TEST_CASE(chain_to_a_non_corner_disappears) {
    Solid s;
    s.edges = {Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(1, 0, 0), Vector3d(2, 0, 0), Vector3d(0, 0, 0),
               Vector3d(0, 1, 0), Vector3d(0, 0, 0), Vector3d(0, 0, 1), Vector3d(0, 1, 0), Vector3d(0, 0, 1),
               Vector3d(0, 1, 0), Vector3d(0, 1, 1), Vector3d(0, 0, 1), Vector3d(0, 1, 1)};
    s.get_edges();
    for (const Vector3d& p : s.edges)
        BOOST_TEST(p.x == 0.0);
    BOOST_TEST(s.edges.size() == 6u); // the triangle of corners; the pieces to (0, 1, 1) go too
}

BOOST_AUTO_TEST_SUITE_END()
