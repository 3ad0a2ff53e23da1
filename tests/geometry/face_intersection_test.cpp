/*
 * Checks how triangles are cut by planes and tested against each other, on small shapes whose
 * results can be worked out by hand. Most cases build faces by value with one helper and cut them
 * at x = 0.5, first asking for the two cut points and then for the pieces. Pieces from a split are
 * separate faces that the case must hand back with free_face, while the input face stays
 * unchanged. The last case puts faces into a solid and cuts them all at once.
 */
#include "geometry/face_intersection.h"
#include "geometry/face_pool.h"
#include "geometry/solid.h"

#include <boost/test/unit_test.hpp>

using OpenGL::Face;
using OpenGL::Plane;
using OpenGL::Vector3d;
using OpenGL::Vector3f;

namespace {

// The corner order sets the normal's direction: counter-clockwise seen from above gives +z. The
// corners must not lie on one line, or the cross product has no direction to normalise.
Face face_of(const Vector3d& a, const Vector3d& b, const Vector3d& c) {
    Face f;
    f.p0 = a;
    f.p1 = b;
    f.p2 = c;
    f.next = nullptr;
    f.clear_texture();
    f.normal = Vector3f::cross_of(b - a, c - a);
    f.normal.normalize();
    return f;
}

// Has no sign, so a piece with reversed winding gives the same area; orientation needs its own
// check.
double area(const Face& f) {
    return 0.5 * OpenGL::cross(f.p1 - f.p0, f.p2 - f.p0).length();
}

// Cut points are computed, so they are compared within the mesh's point tolerance rather than bit
// by bit.
bool same(const Vector3d& a, const Vector3d& b) {
    return Vector3d::near_equal(a, b);
}

// A point lies on the plane where normal · p + d = 0, so d is the negated offset: x - 0.5 = 0.
const Plane plane_x_half(Vector3f(1, 0, 0), -0.5); // x = 0.5

} // namespace

BOOST_AUTO_TEST_SUITE(face_intersection)

BOOST_AUTO_TEST_CASE(segment_crossing_near_an_end_does_not_count) {
    Vector3d p;
    double t;
    BOOST_TEST(OpenGL::segment_plane_intersection(Vector3d(0, 0, 0), Vector3d(1, 0, 0), plane_x_half, p, t));
    BOOST_TEST(t == 0.5);
    // The end lies only 5e-7 past the plane, so the crossing at t = 0.5 / 0.5000005, about
    // 0.999999, counts as touching the end.
    BOOST_TEST(!OpenGL::segment_plane_intersection(Vector3d(0, 0, 0), Vector3d(0.5 + 5e-7, 0, 0),
                                                   plane_x_half, p, t));
    // A segment parallel to the plane has no crossing, and t is then set to -1.
    BOOST_TEST(!OpenGL::segment_plane_intersection(Vector3d(0, 0, 0), Vector3d(0, 1, 0), plane_x_half, p, t));
    BOOST_TEST(t == -1.0);
}

BOOST_AUTO_TEST_CASE(faces_on_or_beside_the_plane_are_not_cut) {
    Vector3d a, b;
    Face* second = nullptr;
    Face* third = nullptr;
    // One corner is 1e-7 off the plane, which still counts as lying on it.
    const Face in_plane = face_of(Vector3d(0.5, 0, 0), Vector3d(0.5 + 1e-7, 1, 0), Vector3d(0.5, 0, 1));
    BOOST_TEST(!in_plane.intersect_plane(plane_x_half, a, b));
    BOOST_TEST(in_plane.split_by_plane(plane_x_half, second, third) == nullptr);
    // p2 on the plane, p0 and p1 on one side: no edge crosses strictly inside.
    const Face touching = face_of(Vector3d(0, 0, 0), Vector3d(0, 1, 0), Vector3d(0.5, 0.5, 0));
    BOOST_TEST(!touching.intersect_plane(plane_x_half, a, b));
    BOOST_TEST(touching.split_by_plane(plane_x_half, second, third) == nullptr);
    BOOST_TEST(second == nullptr);
}

BOOST_AUTO_TEST_CASE(face_through_a_corner_splits_in_two) {
    const Face f = face_of(Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0.5, 1, 0));
    Vector3d a, b;
    BOOST_TEST(f.intersect_plane(plane_x_half, a, b));
    BOOST_TEST(same(a, Vector3d(0.5, 0, 0)));
    BOOST_TEST(same(b, f.p2));
    Face* second = nullptr;
    // Starts as a non-null marker, to prove that a split in two writes null here instead of
    // leaving the caller's value.
    Face* third = reinterpret_cast<Face*>(1);
    Face* first = f.split_by_plane(plane_x_half, second, third);
    BOOST_TEST_REQUIRE(first != nullptr);
    BOOST_TEST(third == nullptr);
    BOOST_TEST(same(first->p0, f.p0));
    BOOST_TEST(same(first->p1, Vector3d(0.5, 0, 0)));
    BOOST_TEST(same(second->p1, f.p1));
    BOOST_TEST(std::fabs(area(*first) + area(*second) - area(f)) < 1e-12);
    OpenGL::free_face(first);
    OpenGL::free_face(second);

    // p1 on the plane and the plane crossing edge 20.
    const Face g = face_of(Vector3d(1, 0, 0), Vector3d(0.5, 1, 0), Vector3d(0, 0, 0));
    BOOST_TEST(g.intersect_plane(plane_x_half, a, b));
    // The crossing on the edge comes first and the corner second, whichever corner lies on the
    // plane.
    BOOST_TEST(same(a, Vector3d(0.5, 0, 0)));
    BOOST_TEST(same(b, g.p1));
}

BOOST_AUTO_TEST_CASE(split_in_three_keeps_area_and_orientation) {
    const Face f = face_of(Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 1, 0));
    // The distances x + y - 0.5 are -0.5, 0.5 and 0.5, so p0 is cut off (area 0.125) and the
    // remaining quad (0.375) becomes two triangles.
    const Plane diagonal(Vector3f(1, 1, 0), -0.5); // not unit: the sides are all that matter here
    Face* second = nullptr;
    Face* third = nullptr;
    Face* first = f.split_by_plane(diagonal, second, third);
    BOOST_TEST_REQUIRE(first != nullptr);
    BOOST_TEST_REQUIRE(third != nullptr);
    double total = 0;
    for (Face* piece : {first, second, third}) {
        total += area(*piece);
        BOOST_TEST(OpenGL::cross(piece->p1 - piece->p0, piece->p2 - piece->p0).z > 0);
        // Exact equality holds because a piece keeps the face's normal instead of computing a new
        // one.
        BOOST_TEST(piece->normal.z == f.normal.z);
        OpenGL::free_face(piece);
    }
    BOOST_TEST(std::fabs(total - area(f)) < 1e-12);
}

BOOST_AUTO_TEST_CASE(coplanar_triangles_do_not_cross_but_a_standing_face_does) {
    const Face floor = face_of(Vector3d(0, 0, 0), Vector3d(2, 0, 0), Vector3d(0, 2, 0));
    const Face overlapping = face_of(Vector3d(0.2, 0.2, 0), Vector3d(1, 0.2, 0), Vector3d(0.2, 1, 0));
    BOOST_TEST(!OpenGL::tri_tri_intersect(floor.p0, floor.p1, floor.p2, floor.normal, overlapping.p0,
                                          overlapping.p1, overlapping.p2, overlapping.normal));
    // Its lower edge lies in the floor's plane and inside the floor, and such contact counts as
    // crossing.
    const Face standing = face_of(Vector3d(0.2, 0.5, 0), Vector3d(1, 0.5, 0), Vector3d(0.5, 0.5, 1));
    BOOST_TEST(floor.intersects_face(standing));
    const Face piercing = face_of(Vector3d(0.2, 0.5, -1), Vector3d(1, 0.5, -1), Vector3d(0.5, 0.5, 1));
    BOOST_TEST(OpenGL::tri_tri_intersect(piercing.p0, piercing.p1, piercing.p2, piercing.normal, floor.p0,
                                         floor.p1, floor.p2, floor.normal));
    // Passes through the plane z = 0, but at y = 5, far outside the floor's triangle.
    const Face away = face_of(Vector3d(5, 5, -1), Vector3d(6, 5, -1), Vector3d(5.5, 5, 1));
    BOOST_TEST(!floor.intersects_face(away));
}

BOOST_AUTO_TEST_CASE(corner_sharing_and_point_containment) {
    const Face a = face_of(Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 1, 0));
    // Its last corner is 1e-7 off, so shared corners are matched within the tolerance.
    const Face edge_neighbour = face_of(Vector3d(1, 0, 0), Vector3d(1, 1, 0), Vector3d(0, 1 + 1e-7, 0));
    const Face corner_neighbour = face_of(Vector3d(1, 0, 0), Vector3d(2, 0, 0), Vector3d(2, 1, 0));
    BOOST_TEST(a.shares_two_corners(edge_neighbour));
    BOOST_TEST(!a.shares_two_corners(corner_neighbour));
    BOOST_TEST(a.contains_point(Vector3d(0.25, 0.25, 0)));
    BOOST_TEST(a.contains_point(Vector3d(0.5, 0, 0)));
    BOOST_TEST(a.contains_point(Vector3d(0, 1, 0)));
    BOOST_TEST(!a.contains_point(Vector3d(0.6, 0.6, 0)));
}

BOOST_AUTO_TEST_CASE(section_of_a_box_side_gives_its_cut_segments) {
    OpenGL::Solid s;
    const Vector3d c[4] = {Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(1, 0, 1), Vector3d(0, 0, 1)};
    for (const Face& f : {face_of(c[0], c[1], c[2]), face_of(c[2], c[3], c[0])}) {
        // The listed faces live only as long as the loop, so the solid gets copies from new_face.
        Face* copy = OpenGL::new_face();
        *copy = f;
        s.add_face(copy);
    }
    // The point already there must survive: segments are appended, giving 1 + 2 * 2 = 5 points.
    std::vector<Vector3d> segments{Vector3d(9, 9, 9)};
    s.section_segments(Plane(Vector3f(0, 0, 1), -0.25), segments);
    BOOST_TEST(segments.size() == 5u);
    double length = 0;
    // Starts at 1 to skip the earlier point. At z = 0.25 the diagonal splits the cut into lengths
    // 0.75 and 0.25.
    for (std::size_t i = 1; i + 1 < segments.size(); i += 2)
        length += OpenGL::distance(segments[i], segments[i + 1]);
    BOOST_TEST(std::fabs(length - 1.0) < 1e-12);
}

BOOST_AUTO_TEST_SUITE_END()
