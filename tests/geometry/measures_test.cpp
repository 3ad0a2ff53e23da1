/*
 * Checks the area, volume, centre, surface centroid and oriented areas of small boxes whose
 * results can be worked out by hand. The volume comes with a doubtful flag, which is raised for a
 * box with an open side. The surface centroid is a running mean: the point and weight passed in
 * carry over from one solid to the next, so both start at zero. Further cases cover moved and
 * scaled shapes, an empty solid and a face without area.
 */
#include "geometry/face_pool.h"
#include "geometry/solid.h"
#include "solid_fixtures.h"

#include <boost/test/unit_test.hpp>

using OpenGL::Solid;
using OpenGL::Vector3d;
using namespace solid_fixtures;
namespace tt = boost::test_tools;

BOOST_AUTO_TEST_SUITE(measures)

BOOST_AUTO_TEST_CASE(unit_cube_has_area_6_volume_1_and_its_centre) {
    Solid s;
    add_unit_cube(s);
    BOOST_TEST(s.area() == 6.0, tt::tolerance(1e-12));
    std::uint8_t doubtful = 0;
    BOOST_TEST(s.volume(doubtful) == 1.0, tt::tolerance(1e-12));
    BOOST_TEST(doubtful == 0);
    // The start value lies outside the cube, so the check passes only if the call overwrites it.
    Vector3d c(9, 9, 9);
    s.centre_point(c);
    BOOST_TEST((c == Vector3d(0.5, 0.5, 0.5)));
    Vector3d centroid(0, 0, 0);
    double weight = 0;
    s.surface_centroid(centroid, weight);
    BOOST_TEST(weight == 6.0, tt::tolerance(1e-12));
    BOOST_TEST(centroid.x == 0.5, tt::tolerance(1e-12));
    BOOST_TEST(centroid.y == 0.5, tt::tolerance(1e-12));
    BOOST_TEST(centroid.z == 0.5, tt::tolerance(1e-12));
}

BOOST_AUTO_TEST_CASE(inward_cube_volume_is_1_after_reorientation) {
    Solid s;
    add_unit_cube(s);
    // All normals now point into the cube; the volume call has to turn them outward itself, which
    // leaves oriented at 1.
    s.flip_faces();
    std::uint8_t doubtful = 0;
    BOOST_TEST(s.volume(doubtful) == 1.0, tt::tolerance(1e-12));
    BOOST_TEST(doubtful == 0);
    BOOST_TEST(s.oriented == 1);
}

BOOST_AUTO_TEST_CASE(volume_factor_scales_the_volume) {
    Solid s;
    add_unit_cube(s);
    // Set after the cube is built, since adding a triangle puts the factor back to 1 and oriented
    // back to 0.
    s.volume_factor = 1.2;
    s.oriented = 1;
    BOOST_TEST(volume_of(s) == 1.2, tt::tolerance(1e-12));
}

BOOST_AUTO_TEST_CASE(box_without_top_is_doubtful_with_volume_0) {
    Solid s;
    add_unit_cube(s);
    // Drop the two top faces (normal +z).
    Solid open;
    for (OpenGL::Face* f : faces_of(s)) {
        // The top's normals have z = 1 and the other sides' 0 or -1, so 10 of the 12 triangles
        // stay.
        if (f->normal.z < 0.5f) open.add_triangle(f->p0, f->p1, f->p2);
    }
    BOOST_REQUIRE(open.face_count == 10u);
    std::uint8_t doubtful = 0;
    BOOST_TEST(open.volume(doubtful) == 0.0);
    BOOST_TEST(doubtful == 1);
}

BOOST_AUTO_TEST_CASE(box_with_cavity_has_the_difference_of_volumes) {
    Solid s;
    add_box(s, {0, 0, 0}, {2, 2, 2});
    Solid inner;
    add_box(inner, {0.5, 0.5, 0.5}, {1.5, 1.5, 1.5});
    // Turned round, the inner faces bound a hollow and their volume counts as negative: 8 - 1 = 7.
    inner.flip_faces();
    s.move_faces_from(inner);
    BOOST_TEST(volume_of(s) == 7.0, tt::tolerance(1e-12));
}

BOOST_AUTO_TEST_CASE(column_volumes_depend_on_shape_and_size_not_position) {
    Solid s;
    add_unit_cube(s);
    double v[6];
    s.oriented_areas(v);
    const double expected[6] = {1, 1, 1, 2, 2, 2};
    for (int i = 0; i < 6; ++i)
        BOOST_TEST(v[i] == expected[i], tt::tolerance(1e-9));

    OpenGL::Matrix move;
    move.translate(5, 0, 0);
    s.transform(move);
    s.oriented_areas(v);
    for (int i = 0; i < 6; ++i)
        BOOST_TEST(v[i] == expected[i], tt::tolerance(1e-9));

    OpenGL::Matrix grow;
    grow.scale(2, 2, 2);
    s.transform(grow);
    s.oriented_areas(v);
    // Doubling every length multiplies each of the six values by 2 * 2 * 2 = 8.
    for (int i = 0; i < 6; ++i)
        BOOST_TEST(v[i] == 8 * expected[i], tt::tolerance(1e-9));
}

// Measuring a mesh as a matrix would move it gives what its moved copy gives, and leaves it as it is.
BOOST_AUTO_TEST_CASE(a_shape_measured_under_a_matrix_matches_its_moved_copy) {
    Solid s;
    add_box(s, {0, 0, 0}, {1, 2, 3});
    OpenGL::Matrix turn;
    turn.translate(4, -2, 7);
    turn.rotate_degrees(30, 0, 0, 1);
    turn.scale(2, 2, 2);
    // A null matrix stands for measuring the solid where it lies.
    const OpenGL::Matrix* matrices[] = {nullptr, &turn};
    for (const OpenGL::Matrix* m : matrices) {
        BOOST_TEST_CONTEXT((m == nullptr ? "as it is" : "moved, turned and scaled")) {
            double area = 0, sums[6];
            s.measure_shape(m, area, sums);
            Solid copy;
            copy.append_copy(s);
            if (m != nullptr) copy.transform(*m);
            double expected[6];
            copy.oriented_areas(expected);
            BOOST_TEST(area == copy.area(), tt::tolerance(1e-9));
            // Face normals are single precision: the turned normals agree to about 1e-7.
            for (int i = 0; i < 6; ++i)
                BOOST_TEST(sums[i] == expected[i], tt::tolerance(1e-6));
        }
    }
    // The source still has its own size: 2 * (1 * 2 + 2 * 3 + 1 * 3) = 22.
    BOOST_TEST(s.area() == 22.0, tt::tolerance(1e-12));
}

BOOST_AUTO_TEST_CASE(surface_centroid_folds_several_solids) {
    Solid a, b;
    add_unit_cube(a);
    add_box(b, {10, 0, 0}, {11, 1, 1});
    Vector3d point(0, 0, 0);
    double weight = 0;
    a.surface_centroid(point, weight);
    // Both cubes weigh 6, so x becomes (0.5 * 6 + 10.5 * 6) / 12 = 5.5.
    b.surface_centroid(point, weight);
    BOOST_TEST(weight == 12.0, tt::tolerance(1e-12));
    BOOST_TEST(point.x == 5.5, tt::tolerance(1e-12));
    BOOST_TEST(point.y == 0.5, tt::tolerance(1e-12));
    BOOST_TEST(point.z == 0.5, tt::tolerance(1e-12));
}

BOOST_AUTO_TEST_CASE(empty_solid_measures_nothing) {
    Solid s;
    BOOST_TEST(s.area() == 0.0);
    std::uint8_t doubtful = 0;
    BOOST_TEST(s.volume(doubtful) == 0.0);
    // A solid with nothing in it has volume 0 without doubt, unlike the open box.
    BOOST_TEST(doubtful == 0);
    Vector3d c(3, 4, 5);
    s.centre_point(c);
    // With nothing to measure, the caller's point keeps its value.
    BOOST_TEST((c == Vector3d(3, 4, 5)));
    double v[6] = {1, 1, 1, 1, 1, 1};
    s.oriented_areas(v);
    for (double x : v)
        BOOST_TEST(x == 0.0);
    // Edge points alone give bounds, and a doubtful volume of 0.
    s.edges = {{0, 0, 0}, {1, 1, 1}};
    BOOST_TEST(s.volume(doubtful) == 0.0);
    BOOST_TEST(doubtful == 1);
}

BOOST_AUTO_TEST_CASE(surface_centroid_of_zero_area_faces_stays_finite) {
    Solid s;
    // Built by hand because add_triangle drops a triangle whose corners lie on one line.
    OpenGL::Face* f = OpenGL::new_face();
    f->p0 = f->p1 = f->p2 = Vector3d(1, 2, 3);
    f->normal = OpenGL::Vector3f(0, 0, 1);
    f->next = nullptr;
    f->clear_texture();
    s.add_face(f);
    Vector3d point(0, 0, 0);
    double weight = 0;
    s.surface_centroid(point, weight);
    BOOST_TEST(weight == 0.0);
    // Dividing by the total weight of 0 would give NaN here.
    BOOST_TEST(std::isfinite(point.x));
}

BOOST_AUTO_TEST_SUITE_END()
