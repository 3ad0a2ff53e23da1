/*
 * Checks the camera by pushing points through its matrices and comparing where they land, in eye
 * or window coordinates, with positions worked out separately. Most cases set the camera's public
 * fields, call apply() to fill modelview and read that matrix back through eye_coords; a field
 * changed afterwards shows only once apply() has run again. Two units are in play: position is in
 * scaled units, so the eye stands in the world at position divided by scale. A field of view of
 * zero or less selects the orthographic camera, whose reset, view angles and zoom behave
 * differently and are checked beside the perspective ones.
 */
#include "render/central_cam.h"
#include "vector_output.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cmath>
#include <ostream>

namespace bdata = boost::unit_test::data;
using OpenGL::Vector3d;

namespace {

// An absolute tolerance, in the units of the points compared, not a fraction of their size.
constexpr double eps = 1e-6;

// Reads the matrix as the last apply() left it; the camera is const here, so the caller has to
// apply after each change.
Vector3d eye_coords(const CentralCam& cam, const Vector3d& world) {
    OpenGL::Matrix m;
    for (int i = 0; i < 16; ++i)
        m.m[i] = cam.modelview[i];
    return m.transformed_point(world);
}

// Compares each component by itself. A tolerance of 0 demands equal values, and a NaN component
// fails at any tolerance because its comparison is false.
bool close(const Vector3d& a, const Vector3d& b, double tol = eps) {
    return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}

// Angles in degrees and the unit axes they should give in world coordinates. The screen axis
// points from the scene to the viewer, so right x up = screen: in the first row (0, 1, 0) x (0, 0,
// 1) = (1, 0, 0). A new row has to keep this.
struct Axes_Row {
    double ax, ay, az;
    Vector3d right, up, screen;
};
// Boost's data test cases print their row through this operator, so each row type needs one.
std::ostream& operator<<(std::ostream& os, const Axes_Row& r) {
    return os << "angles " << r.ax << " " << r.ay << " " << r.az;
}
// Worked by hand from the rotation order: -90 about x, -90 about z, then the view angles.
const Axes_Row axes_rows[] = {
    // The world's z is the screen's up; the viewer looks along -x.
    {0, 0, 0, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
    // The front view: the viewer stands at -y.
    {0, 0, 90, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    // The orthographic default: the plan seen from above, x right and y up.
    {0, 90, 90, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {0, 0, 180, {0, -1, 0}, {0, 0, 1}, {-1, 0, 0}},
};

// Starting angles and the amounts the orbit takes off them, in degrees: 30, -45 with tilt 10 and
// turn 0 ends at 20, -45.
struct Orbit_Row {
    double ay, az, tilt, turn;
};
std::ostream& operator<<(std::ostream& os, const Orbit_Row& r) {
    return os << "angles " << r.ay << " " << r.az << " tilt " << r.tilt << " turn " << r.turn;
}
// Turn alone, tilt alone, both together, a start from straight above, a half turn, and angles that
// end at -72.5 and 193: the results are expected neither clamped nor wrapped.
const Orbit_Row orbit_rows[] = {
    {30, -45, 0, 10}, {30, -45, 10, 0}, {30, -45, -25, 40},
    {90, 90, 5, -5},  {0, 0, 45, 180},  {-60, 200, 12.5, 7},
};

// The direction need not have unit length, nor the up vector stand square to it (the fourth row's
// does not), but the two must not be parallel, or their cross product is zero and gives no right
// axis.
struct Direction_Row {
    Vector3d direction, up;
};
std::ostream& operator<<(std::ostream& os, const Direction_Row& r) {
    return os << "direction " << r.direction << " up " << r.up;
}
const Direction_Row direction_rows[] = {
    {{1, 0, 0}, {0, 0, 1}},        {{0, 1, 0}, {0, 0, 1}},    {{-1, -1, -1}, {-1, -1, 2}},
    {{0.3, -0.8, 0.2}, {0, 0, 1}}, {{0, -1, -1}, {0, -1, 1}},
};

} // namespace

BOOST_AUTO_TEST_SUITE(central_cam)

BOOST_AUTO_TEST_CASE(new_camera_is_perspective_and_orthographic_reset_looks_down) {
    CentralCam cam;
    BOOST_TEST(cam.field_of_view == 65.0);
    BOOST_TEST(cam.near_plane == 10.0);
    BOOST_TEST(cam.scale == 1.0);
    BOOST_TEST((cam.angle_x == 0 && cam.angle_y == 30 && cam.angle_z == -45));
    // The zero goes in before the reset, which then gives the plan view of the third row of
    // axes_rows.
    cam.field_of_view = 0;
    cam.reset_angles();
    BOOST_TEST((cam.angle_x == 0 && cam.angle_y == 90 && cam.angle_z == 90));
}

BOOST_DATA_TEST_CASE(view_axes_follow_the_angles, bdata::make(axes_rows), row) {
    CentralCam cam;
    cam.angle_x = row.ax;
    cam.angle_y = row.ay;
    cam.angle_z = row.az;
    // Position and scale are set to values that would show if they leaked into the axes, which
    // should depend on the angles alone.
    cam.position = Vector3d(5, -7, 3);
    cam.scale = 2.5;
    BOOST_TEST(close(cam.right_axis(), row.right, 1e-6), cam.right_axis());
    BOOST_TEST(close(cam.up_axis(), row.up, 1e-6), cam.up_axis());
    BOOST_TEST(close(cam.screen_axis(), row.screen, 1e-6), cam.screen_axis());
}

BOOST_AUTO_TEST_CASE(eye_sits_at_position_over_scale_and_negative_scale_draws_the_same) {
    CentralCam cam;
    cam.position = Vector3d(120, -40, 75);
    cam.scale = 4;
    cam.apply();
    // The eye is at (120, -40, 75) / 4 = (30, -10, 18.75), which has to become the origin of eye
    // coordinates.
    BOOST_TEST(close(eye_coords(cam, cam.scaled_position()), Vector3d(0, 0, 0)));
    // A copy, because the next apply() overwrites modelview.
    double positive[16];
    for (int i = 0; i < 16; ++i)
        positive[i] = cam.modelview[i];
    cam.scale = -4;
    cam.apply();
    for (int i = 0; i < 16; ++i)
        BOOST_TEST(cam.modelview[i] == positive[i]);
    // With a scale of zero there is nothing to divide by, and the position comes back as it is.
    cam.scale = 0;
    BOOST_TEST(close(cam.scaled_position(), cam.position));
}

BOOST_DATA_TEST_CASE(orbit_keeps_the_pivot_where_the_viewer_sees_it, bdata::make(orbit_rows), row) {
    CentralCam cam;
    cam.angle_y = row.ay;
    cam.angle_z = row.az;
    cam.scale = 2;
    cam.position = Vector3d(300, -200, 150);
    const Vector3d pivot(10, 20, 5); // scaled units
    cam.apply();
    // rotate_about takes the pivot in scaled units, the matrix takes world points: (10, 20, 5) at
    // scale 2 is (5, 10, 2.5) in the world.
    const Vector3d world_pivot(pivot.x / cam.scale, pivot.y / cam.scale, pivot.z / cam.scale);
    const Vector3d before = eye_coords(cam, world_pivot);
    const double distance = OpenGL::distance(cam.position, pivot);
    cam.rotate_about(pivot, row.tilt, row.turn);
    BOOST_TEST(cam.angle_y == row.ay - row.tilt);
    BOOST_TEST(cam.angle_z == row.az - row.turn);
    // The right axis is read in single precision, so the orbit holds to about 1e-7 relative.
    BOOST_TEST(OpenGL::distance(cam.position, pivot) == distance, boost::test_tools::tolerance(1e-7));
    // The matrix is refreshed before it is read again. The pivot is about 392 scaled units from
    // the eye, so a relative error of 1e-7 comes to some 4e-5, within the 1e-4 allowed.
    cam.apply();
    BOOST_TEST(close(eye_coords(cam, world_pivot), before, 1e-4), eye_coords(cam, world_pivot));
}

BOOST_AUTO_TEST_CASE(view_angles_orbit_the_centre_in_perspective_and_are_stored_in_orthographic) {
    CentralCam cam;
    cam.scale = 3;
    cam.centre = Vector3d(1, 2, 3);
    cam.position = Vector3d(50, 60, 70);
    cam.apply();
    // Unlike the pivot of rotate_about, the centre is in world units: (1, 2, 3) here is (3, 6, 9)
    // in the units of position.
    const Vector3d before = eye_coords(cam, cam.centre);
    cam.set_view_angles(10, 100);
    BOOST_TEST(cam.angle_y == 10.0);
    BOOST_TEST(cam.angle_z == 100.0);
    cam.apply();
    BOOST_TEST(close(eye_coords(cam, cam.centre), before, 1e-4));

    CentralCam ortho;
    ortho.field_of_view = 0;
    ortho.position = Vector3d(5, 6, 7);
    ortho.set_view_angles(45, 30);
    BOOST_TEST((ortho.angle_y == 45 && ortho.angle_z == 30));
    // Tolerance 0: the orthographic camera must not move at all when its angles are set.
    BOOST_TEST(close(ortho.position, Vector3d(5, 6, 7), 0));
}

BOOST_DATA_TEST_CASE(direction_record_round_trips, bdata::make(direction_rows), row) {
    Camera_Direction in;
    in.position = Vector3d(1, 2, 3);
    in.direction = row.direction;
    in.up = row.up;
    in.scale = 7;
    in.field_of_view = 50;
    CentralCam cam;
    cam.set_direction(in);
    BOOST_TEST(std::fabs(cam.angle_x) < 1e-9);
    // Setting a direction also puts the centre back at the origin.
    BOOST_TEST(close(cam.centre, Vector3d(0, 0, 0), 0));
    Camera_Direction out;
    cam.get_direction(out);
    Vector3d d = row.direction;
    d.normalize();
    // The camera keeps no roll: the up vector comes back as the one in the plane of the view
    // direction and the world's z.
    Vector3d s = OpenGL::cross(row.up, Vector3d(-d.x, -d.y, -d.z));
    s.normalize();
    // The right axis was made unit length first, so this product is a unit vector too. For the row
    // (0.3, -0.8, 0.2) with up (0, 0, 1) it gives about (-0.080, 0.213, 0.974), the given up
    // tipped until square to the view.
    Vector3d u = OpenGL::cross(Vector3d(-d.x, -d.y, -d.z), s);
    BOOST_TEST(close(out.direction, d, 1e-9), out.direction);
    BOOST_TEST(close(out.up, u, 1e-9), out.up);
    BOOST_TEST(close(out.position, in.position, 0));
    BOOST_TEST(out.scale == 7.0);
    BOOST_TEST(out.field_of_view == 50);
}

// A vertical direction leaves the heading open, so the up vector alone decides it. Either sign of
// the tilt is accepted; the axes must match the plan view.
BOOST_AUTO_TEST_CASE(looking_straight_down_gives_a_right_angle_tilt) {
    Camera_Direction in;
    in.direction = Vector3d(0, 0, -1);
    in.up = Vector3d(0, 1, 0);
    CentralCam cam;
    cam.set_direction(in);
    BOOST_TEST(std::fabs(cam.angle_y) == 90.0, boost::test_tools::tolerance(1e-9));
    BOOST_TEST(std::fabs(cam.angle_x) < 1e-9);
    BOOST_TEST(close(cam.screen_axis(), Vector3d(0, 0, 1), 1e-6));
    BOOST_TEST(close(cam.up_axis(), Vector3d(0, 1, 0), 1e-6));
}

BOOST_AUTO_TEST_CASE(perspective_maps_the_near_plane_to_depth_zero) {
    CentralCam cam;
    cam.near_plane = 10;
    cam.field_of_view = 90;
    double proj[16];
    cam.projection_matrix(2.0, proj);
    // With an identity modelview the points below are already eye coordinates, the viewer looking
    // along -z.
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const OpenGL::Viewport vp{0, 0, 200, 100};
    Vector3d w;
    BOOST_TEST(OpenGL::project_point(Vector3d(0, 0, -10), identity, proj, vp, w));
    BOOST_TEST(close(w, Vector3d(100, 50, 0), 1e-9), w);
    // At 90 degrees the top of the view at distance 10 is y = 10; the right edge is x = 20.
    BOOST_TEST(OpenGL::project_point(Vector3d(20, 10, -10), identity, proj, vp, w));
    BOOST_TEST(close(w, Vector3d(200, 100, 0), 1e-9), w);
    Vector3d back;
    // A point between the planes, off the middle, has to survive the way back and forth.
    BOOST_TEST(OpenGL::unproject_point(Vector3d(37, 81, 0.5), identity, proj, vp, back));
    BOOST_TEST(OpenGL::project_point(back, identity, proj, vp, w));
    BOOST_TEST(close(w, Vector3d(37, 81, 0.5), 1e-6), w);
    // A point in the eye's plane has no window position.
    BOOST_TEST(!OpenGL::project_point(Vector3d(1, 1, 0), identity, proj, vp, w));
}

BOOST_AUTO_TEST_CASE(orthographic_box_spans_four_units_up_and_four_aspect_across) {
    CentralCam cam;
    cam.field_of_view = 0;
    double proj[16];
    cam.projection_matrix(1.5, proj);
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const OpenGL::Viewport vp{0, 0, 300, 200};
    Vector3d w;
    // Half the height is 4 and half the width 4 x 1.5 = 6, so this is the top right corner. Depth
    // runs from 0 at z = 1000, behind the eye, to 1 at z = -1000.
    BOOST_TEST(OpenGL::project_point(Vector3d(6, 4, -1000), identity, proj, vp, w));
    BOOST_TEST(close(w, Vector3d(300, 200, 1), 1e-9), w);
    BOOST_TEST(OpenGL::project_point(Vector3d(-6, -4, 1000), identity, proj, vp, w));
    BOOST_TEST(close(w, Vector3d(0, 0, 0), 1e-9), w);
    // A negative field of view draws orthographically too.
    cam.field_of_view = -10;
    double neg[16];
    cam.projection_matrix(1.5, neg);
    for (int i = 0; i < 16; ++i)
        BOOST_TEST(neg[i] == proj[i]);
}

BOOST_AUTO_TEST_CASE(camera_zoom_moves_along_the_view_axis_or_scales) {
    CentralCam cam;
    cam.position = Vector3d(10, 20, 30);
    CameraZoom zoom(cam);
    const Vector3d axis = cam.screen_axis();
    // A zero step must leave the position exactly as it was.
    zoom.zoom_in(0);
    zoom.zoom_out(0);
    BOOST_TEST(close(cam.position, Vector3d(10, 20, 30), 0));
    zoom.zoom_out(4);
    BOOST_TEST(close(cam.position, Vector3d(10 + 4 * axis.x, 20 + 4 * axis.y, 30 + 4 * axis.z), 1e-9));
    // Steps add up on the same camera: 4 out and 2 in leave it 2 along the axis from where it
    // began.
    zoom.zoom_in(2);
    BOOST_TEST(close(cam.position, Vector3d(10 + 2 * axis.x, 20 + 2 * axis.y, 30 + 2 * axis.z), 1e-9));

    CentralCam ortho;
    ortho.field_of_view = 0;
    ortho.scale = 4;
    ortho.position = Vector3d(8, 12, 4);
    CameraZoom oz(ortho);
    // Building the zoom on an orthographic camera already divides the position by the scale: (8,
    // 12, 4) / 4.
    BOOST_TEST(close(ortho.position, Vector3d(2, 3, 1), 0));
    oz.zoom_out(2);
    BOOST_TEST(ortho.scale == 500000.0);
    // The position follows the new scale: (2, 3, 1) x 500000.
    BOOST_TEST(close(ortho.position, Vector3d(1e6, 1.5e6, 5e5), 1e-6));
    oz.zoom_in(4);
    BOOST_TEST(ortho.scale == 2000000.0);
}

BOOST_AUTO_TEST_CASE(flattened_view_presses_points_onto_the_plane) {
    CentralCam cam;
    cam.scale = 2;
    cam.position = Vector3d(3, 4, 5);
    const Vector3d p(10, 20, 30), v(1, 2, 3);
    const double a = 0.5;
    // Copied before any flattening, so it holds the ordinary view the pressed points are compared
    // in.
    CentralCam plain = cam;
    plain.apply();
    for (int kind = 0; kind < 5; ++kind) {
        cam.apply_flattened(kind, p, v, a);
        const Vector3d x(7, -8, 9);
        // The offset a cancels on the two axes left alone and stays only in the replaced one: kind
        // 0 sends (7, -8, 9) to (7, -8, 26.5), as -3 + 30 - 0.5 = 26.5.
        Vector3d y(x.x - p.x + a, x.y - p.y + a, x.z - p.z + a);
        switch (kind) {
        case 0:
            y.z = -v.z;
            break;
        case 1:
            y.y = -v.y;
            break;
        case 2:
            y.x = -v.x;
            break;
        case 3:
            y.x = v.x;
            break;
        case 4:
            y.y = v.y;
            break;
        }
        const Vector3d pressed(y.x + p.x - a, y.y + p.y - a, y.z + p.z - a);
        BOOST_TEST(close(eye_coords(cam, x), eye_coords(plain, pressed), 1e-9), "kind " << kind);
    }
}

BOOST_AUTO_TEST_CASE(side_flattened_view_lays_points_on_a_level_shifted_sideways) {
    CentralCam cam;
    cam.scale = 3;
    cam.position = Vector3d(1, 2, 3);
    CentralCam plain = cam;
    plain.apply();
    const Vector3d o(10, 20, 30), v(1, 2, 3), w(7, -8, 9);
    const double shift = 4;
    cam.apply_side_flattened(true, o, v, shift);
    // The height 9 of the point is lost to the level 30 - 3 = 27. The flag picks the axis of the
    // shift: true gives (7, -2, 27), false (12, -8, 27).
    BOOST_TEST(
        close(eye_coords(cam, w), eye_coords(plain, Vector3d(w.x, w.y + shift + v.y, o.z - v.z)), 1e-9));
    cam.apply_side_flattened(false, o, v, shift);
    BOOST_TEST(
        close(eye_coords(cam, w), eye_coords(plain, Vector3d(w.x + shift + v.x, w.y, o.z - v.z)), 1e-9));
}

BOOST_AUTO_TEST_CASE(copies_are_independent_and_keep_the_matrix) {
    CentralCam a;
    a.position = Vector3d(1, 1, 1);
    a.apply();
    CentralCam b;
    b.assign(a);
    // The source moves and is applied after the copy, so state shared between the two would drag
    // the copy along.
    a.position = Vector3d(9, 9, 9);
    a.apply();
    BOOST_TEST(close(b.position, Vector3d(1, 1, 1), 0));
    BOOST_TEST(b.modelview[12] != a.modelview[12]);
}

BOOST_AUTO_TEST_SUITE_END()
