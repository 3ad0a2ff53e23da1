/*
 * Loads one shared text of loops and edges into a fresh fixture per case and checks the points
 * derived from it. Loops append their points to a caller's vector in either direction, while edges
 * answer a count and a point by index. The expected order depends on the direction of the walk,
 * the sense of the edge and whether it has a curve.
 */
#include "model/geometry/ifc_advanced_brep.h"
#include "model/core/ifc_breps.h"
#include "model/product/ifc_topology_points.h"
#include "model_test_support.h"

#include <boost/test/unit_test.hpp>

#include <vector>

using OpenGL::Vector3d;

namespace {

// A triangle loop of three edge curves over two-point polylines (#16), and an oriented edge
// against the sense of a five-point edge curve (#31).
const char* const loops =
    "#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCCARTESIANPOINT((1.,0.,0.));\n#3=IFCCARTESIANPOINT((1.,1.,0.));"
    "\n"
    "#4=IFCVERTEXPOINT(#1);\n#5=IFCVERTEXPOINT(#2);\n#6=IFCVERTEXPOINT(#3);\n"
    "#7=IFCPOLYLINE((#1,#2));\n#8=IFCPOLYLINE((#2,#3));\n#9=IFCPOLYLINE((#3,#1));\n"
    "#10=IFCEDGECURVE(#4,#5,#7,.T.);\n#11=IFCEDGECURVE(#5,#6,#8,.T.);\n#12=IFCEDGECURVE(#6,#4,#9,.T.);\n"
    "#13=IFCORIENTEDEDGE(*,*,#10,.T.);\n#14=IFCORIENTEDEDGE(*,*,#11,.T.);\n#15=IFCORIENTEDEDGE(*,*,#12,.T.);"
    "\n"
    "#16=IFCEDGELOOP((#13,#14,#15));\n"
    "#20=IFCCARTESIANPOINT((0.,0.,0.));\n#21=IFCCARTESIANPOINT((1.,0.,0.));\n"
    "#22=IFCCARTESIANPOINT((2.,0.,0.));\n#23=IFCCARTESIANPOINT((3.,0.,0.));\n"
    "#24=IFCCARTESIANPOINT((4.,0.,0.));\n#25=IFCPOLYLINE((#20,#21,#22,#23,#24));\n"
    "#30=IFCEDGECURVE(#4,#5,#25,.T.);\n#31=IFCORIENTEDEDGE(*,*,#30,.F.);\n"
    "#32=IFCEDGE(#4,#6);\n#33=IFCEDGE(#5,$);\n#34=IFCVERTEXLOOP(#6);\n";

// Exact comparison is enough here, because the expected coordinates are small whole numbers that a
// double holds without rounding.
bool same(const Vector3d& a, const Vector3d& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

} // namespace

BOOST_AUTO_TEST_SUITE(topology_points)

BOOST_AUTO_TEST_CASE(an_edge_loop_walked_forward_gives_the_start_points_and_backward_the_ends_reversed) {
    Model_Fixture f;
    BOOST_TEST_REQUIRE(f.load(loops) == 0);
    auto* loop = f.get<Ifc_Edge_Loop>(16);
    BOOST_TEST_REQUIRE(loop != nullptr);
    BOOST_TEST_REQUIRE(loop->EdgeList.count() == 3u);
    std::vector<Vector3d> forward, backward;
    edge_loop_points(*loop, true, forward);
    edge_loop_points(*loop, false, backward);
    BOOST_TEST_REQUIRE(forward.size() == 3u);
    BOOST_TEST(same(forward[0], {0, 0, 0}));
    BOOST_TEST(same(forward[1], {1, 0, 0}));
    BOOST_TEST(same(forward[2], {1, 1, 0}));
    BOOST_TEST_REQUIRE(backward.size() == 3u);
    // Walking backward visits #15, #14, #13 and takes the end of each: #1 (0,0,0), #3 (1,1,0), #2
    // (1,0,0). Both walks thus begin at the same corner.
    BOOST_TEST(same(backward[0], {0, 0, 0}));
    BOOST_TEST(same(backward[1], {1, 1, 0}));
    BOOST_TEST(same(backward[2], {1, 0, 0}));
}

BOOST_AUTO_TEST_CASE(edges_give_their_points_by_kind) {
    Model_Fixture f;
    BOOST_TEST_REQUIRE(f.load(loops) == 0);
    auto* reversed = f.get<Ifc_Oriented_Edge>(31);
    BOOST_TEST_REQUIRE(reversed != nullptr);
    // The points come from the polyline, not from the vertices: #30 ends at vertex #5 (1,0,0), but
    // its curve runs on to (4,0,0). The .F. sense of #31 makes index 0 the last polyline point.
    BOOST_TEST(edge_point_count(*reversed) == 5);
    BOOST_TEST(same(edge_point(*reversed, 0), {4, 0, 0}));
    BOOST_TEST(same(edge_point(*reversed, 4), {0, 0, 0}));
    auto* plain = f.get<Ifc_Edge>(32);
    // An edge without a curve has just its two vertices, here #1 and #3.
    BOOST_TEST(edge_point_count(*plain) == 2);
    BOOST_TEST(same(edge_point(*plain, 1), {1, 1, 0}));
    auto* half = f.get<Ifc_Edge>(33);
    // With the end vertex unset only the start counts, and asking for index 1 gives the zero
    // vector instead of failing.
    BOOST_TEST(edge_point_count(*half) == 1);
    BOOST_TEST(same(edge_point(*half, 0), {1, 0, 0}));
    BOOST_TEST(same(edge_point(*half, 1), {0, 0, 0}));
}

BOOST_AUTO_TEST_CASE(a_vertex_loop_keeps_its_vertex_and_adds_no_points) {
    Model_Fixture f;
    BOOST_TEST_REQUIRE(f.load(loops) == 0);
    auto* loop = f.get<Ifc_Vertex_Loop>(34);
    BOOST_TEST_REQUIRE(loop != nullptr);
    BOOST_TEST(loop->LoopVertex == f.get<Ifc_Vertex_Point>(6));
    std::vector<Vector3d> points;
    // A single vertex bounds no edge, so the vector stays empty even though the vertex itself is
    // set.
    loop->collect_points(points, true);
    BOOST_TEST(points.empty());
}

BOOST_AUTO_TEST_SUITE_END()
