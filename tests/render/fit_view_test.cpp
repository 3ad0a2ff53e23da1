/*
 * Checks how a camera is placed, clamped and turned, using plain camera and context values, so no
 * window is opened. Fitting is tested from both sides: the fitted camera must show the box, and a
 * slightly closer one must not. Projection tests reuse one limits object, and each call to
 * prepare_projection rewrites the limits before clamping the scale against them. Turn tests run
 * either at once with null callbacks, or as an animation driven by a hand-made clock.
 */
#include "render/fit_view.h"
#include "vector_output.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>

namespace bdata = boost::unit_test::data;
using OpenGL::Vector3d;

namespace {

// Sets the viewport alone, so the detail size and scene extent keep their defaults until a test
// assigns them.
Fit_View_Context view_of(int w, int h) {
    Fit_View_Context c;
    c.viewport = OpenGL::Viewport{0, 0, w, h};
    return c;
}

// A fov of 0 selects the orthographic camera, where size on screen follows scale instead of
// distance.
struct Fit_Row {
    double fov;
    Vector3d min, max;
    int width, height;
};
// Boost.Test prints the row of a data test case, so each row type needs a stream operator to
// compile.
std::ostream& operator<<(std::ostream& os, const Fit_Row& r) {
    return os << "fov " << r.fov << " box " << r.min << " - " << r.max << " view " << r.width << "x"
              << r.height;
}
const Fit_Row fit_rows[] = {
    {65, {0, 0, 0}, {10, 5, 3}, 800, 600},
    {65, {-1000, 200, 0}, {3000, 900, 12000}, 1280, 1024},
    {65, {0.1, 0.1, 0.1}, {0.12, 0.11, 0.13}, 400, 400},
    {30, {0, 0, 0}, {1, 1, 1}, 300, 900},
    {0, {0, 0, 0}, {10, 5, 3}, 800, 600},
    {0, {-500, -500, -20}, {500, 500, 40}, 1280, 1024},
    {0, {2, 2, 2}, {2.001, 2.001, 2.001}, 640, 480},
};

struct Turn_Row {
    double start, left, right;
};
std::ostream& operator<<(std::ostream& os, const Turn_Row& r) {
    return os << "angle_z " << r.start << " turns " << r.left << " " << r.right;
}
// The pairs cross the wrap in both directions: 300 + 90 passes 360 and comes back to 300, 10 - 90
// drops below zero and returns to 10, and 359 + 90 + 90 ends at 179.
const Turn_Row turn_rows[] = {{90, 90, -90}, {0, 90, -90}, {300, 90, -90}, {10, -90, 90}, {359, 90, 90}};

} // namespace

BOOST_AUTO_TEST_SUITE(fit_view)

BOOST_AUTO_TEST_CASE(fitting_an_empty_box_only_resets_position_and_scale) {
    CentralCam cam;
    cam.position = Vector3d(5, 6, 7);
    cam.centre = Vector3d(1, 1, 1);
    cam.angle_z = 12;
    Zoom_Limits limits;
    // The minimum lies above the maximum on each axis, which is how an empty box is passed. The
    // centre and angle set above must survive the call.
    fit_box(cam, Vector3d(DBL_MAX, DBL_MAX, DBL_MAX), Vector3d(-DBL_MAX, -DBL_MAX, -DBL_MAX), 40,
            view_of(800, 600), limits);
    BOOST_TEST(cam.position == Vector3d(0, 0, 0));
    BOOST_TEST(cam.scale == 1000.0);
    BOOST_TEST(cam.centre == Vector3d(1, 1, 1));
    BOOST_TEST(cam.angle_z == 12.0);
    BOOST_TEST(cam.near_plane == 10.0);
}

BOOST_DATA_TEST_CASE(fitted_box_lies_inside_the_margins_and_fills_them, bdata::make(fit_rows), row) {
    CentralCam cam;
    cam.field_of_view = row.fov;
    cam.reset_angles();
    const Fit_View_Context c = view_of(row.width, row.height);
    Zoom_Limits limits;
    fit_box(cam, row.min, row.max, 40, c, limits);
    BOOST_TEST(box_fits(cam, row.min, row.max, 40, c));
    // Tight: a little closer and the box no longer fits.
    CentralCam closer = cam;
    if (row.fov != 0) {
        // A fifth closer to the middle of the box.
        const Vector3d pivot = Vector3d::scaled(cam.centre, cam.scale);
        // The camera position is in scaled units while the centre is in model units, so the pivot
        // is the centre times the scale. Keeping 0.8 of the offset leaves the viewing direction
        // unchanged.
        closer.position = pivot + Vector3d::scaled(cam.position - pivot, 0.8);
    } else {
        closer.scale = cam.scale * 1.25;
        // The position has to follow the new scale, otherwise the box would slide sideways and
        // could fail to fit for the wrong reason.
        closer.position = Vector3d::scaled(cam.centre, closer.scale);
    }
    closer.apply();
    BOOST_TEST(!box_fits(closer, row.min, row.max, 40, c));
    // The orbit centre is the middle of the box.
    const Vector3d mid((row.min.x + row.max.x) / 2, (row.min.y + row.max.y) / 2, (row.min.z + row.max.z) / 2);
    // The tolerance grows with the box diagonal: about 1.3e-5 for the 10 by 5 by 3 box, whose
    // diagonal is 11.6.
    BOOST_TEST(OpenGL::distance(cam.centre, mid) < 1e-6 * (1 + OpenGL::distance(row.min, row.max)),
               cam.centre);
}

// A railway placed by its site's coordinates beside a building 4,500 km away: the scene is larger
// than the far plane of a building in millimetres. Fitted, the plane moves out with the scene and
// the box fits; a building's scene keeps the plane where it was.
BOOST_AUTO_TEST_CASE(a_scene_larger_than_the_far_plane_fits_with_the_plane_moved_out) {
    const Vector3d min(-453829, -4539870, -57), max(28363, 15030, 228);
    CentralCam cam;
    cam.reset_angles();
    Fit_View_Context c = view_of(1280, 800);
    c.scene_extent = OpenGL::distance(min, max);
    Zoom_Limits limits;
    fit_box(cam, min, max, 40, c, limits);
    BOOST_TEST(cam.far_plane > CentralCam::default_far_plane);
    BOOST_TEST(box_fits(cam, min, max, 40, c));
    CentralCam building;
    building.reset_angles();
    // The context is reused, so the extent must be lowered first. 30 still covers the building's
    // diagonal of about 27.7.
    c.scene_extent = 30;
    fit_box(building, Vector3d(0, 0, 0), Vector3d(20, 15, 12), 40, c, limits);
    BOOST_TEST(building.far_plane == CentralCam::default_far_plane);
    BOOST_TEST(box_fits(building, Vector3d(0, 0, 0), Vector3d(20, 15, 12), 40, c));
}

BOOST_AUTO_TEST_CASE(projection_takes_the_detail_size_and_clamps_orthographic_zoom) {
    CentralCam cam;
    cam.field_of_view = 0;
    cam.scale = 1000;
    Fit_View_Context c = view_of(100, 100);
    c.detail_size = 100;
    c.scene_extent = 8;
    Zoom_Limits limits;
    prepare_projection(cam, c, limits);
    BOOST_TEST(cam.near_plane == 100.0);
    BOOST_TEST(limits.max_scale == 40.0);
    BOOST_TEST(limits.min_scale == 0.5);
    // The scale of 1000 is above the upper limit and is pulled down to 40; below, 0.01 is raised
    // to 0.5.
    BOOST_TEST(cam.scale == 40.0);
    cam.scale = 0.01;
    prepare_projection(cam, c, limits);
    BOOST_TEST(cam.scale == 0.5);
    // With no extent the lower limit falls to a small positive number, so the scale cannot reach
    // zero.
    c.scene_extent = 0;
    prepare_projection(cam, c, limits);
    BOOST_TEST(limits.min_scale == 1e-6);
    // Perspective scales are left alone.
    CentralCam persp;
    persp.scale = 1e9;
    prepare_projection(persp, c, limits);
    BOOST_TEST(persp.scale == 1e9);
}

BOOST_DATA_TEST_CASE(turns_add_up_modulo_a_full_turn, bdata::make(turn_rows), row) {
    CentralCam cam;
    cam.field_of_view = 0;
    cam.angle_z = row.start;
    bool animating = false;
    animate_rotation(cam, row.left, false, 0, nullptr, nullptr, animating);
    animate_rotation(cam, row.right, false, 0, nullptr, nullptr, animating);
    // fmod keeps the sign of its first argument, so two full turns are added to keep the sum
    // positive. For 359, 90 and 90 that is 1259, which leaves 179.
    double expected = std::fmod(row.start + row.left + row.right + 720, 360);
    BOOST_TEST(cam.angle_z == expected);
    BOOST_TEST(cam.angle_z >= 0.0);
    BOOST_TEST(cam.angle_z < 360.0);
}

BOOST_AUTO_TEST_CASE(perspective_turn_orbits_the_centre) {
    CentralCam cam;
    cam.scale = 2;
    cam.centre = Vector3d(10, 0, 0);
    cam.position = Vector3d(20, -100, 40);
    cam.apply();
    OpenGL::Matrix before;
    for (int i = 0; i < 16; ++i)
        before.m[i] = cam.modelview[i];
    // The centre as the eye sees it before the turn; orbiting must leave this point in place while
    // the rest moves round it.
    const Vector3d seen = before.transformed_point(cam.centre);
    bool animating = false;
    animate_rotation(cam, 90, false, 0, nullptr, nullptr, animating);
    BOOST_TEST(cam.angle_z == -45.0 + 90.0);
    cam.apply();
    OpenGL::Matrix after;
    for (int i = 0; i < 16; ++i)
        after.m[i] = cam.modelview[i];
    BOOST_TEST(OpenGL::distance(after.transformed_point(cam.centre), seen) < 1e-4);
}

BOOST_AUTO_TEST_CASE(animation_draws_intermediate_frames_only_on_a_fast_view) {
    CentralCam cam;
    cam.field_of_view = 0;
    cam.angle_z = 0;
    double now = 0;
    std::vector<double> shown;
    bool animating = false;
    // Time advances only here, by 50 ms a frame, so the frame count is repeatable. The flag must
    // be set while a frame is drawn and cleared once the turn ends.
    const auto repaint = [&] {
        BOOST_TEST(animating);
        shown.push_back(cam.angle_z);
        now += 0.05;
    };
    const auto clock = [&] { return now; };
    // At 0.2 s a frame the view counts as slow, and the turn jumps straight to its end.
    animate_rotation(cam, 90, true, 0.2, repaint, clock, animating);
    BOOST_TEST(shown.empty());
    BOOST_TEST(cam.angle_z == 90.0);
    animate_rotation(cam, 90, true, 0.05, repaint, clock, animating);
    BOOST_TEST(!animating);
    BOOST_TEST(cam.angle_z == 180.0);
    // t runs 0.1, 0.3, 0.5, 0.7, 0.9 at four turns per second and 50 ms a frame.
    BOOST_REQUIRE(shown.size() == 5u);
    // A tenth of the 90 degree turn, starting from 90.
    BOOST_TEST(shown.front() == 99.0, boost::test_tools::tolerance(1e-9));
    for (std::size_t i = 1; i < shown.size(); ++i)
        BOOST_TEST(shown[i] > shown[i - 1]);
}

// Elapsed time stays zero here, so the loop has to stop by a bound of its own and still land on
// the final angle, -90 wrapped to 270.
BOOST_AUTO_TEST_CASE(animation_ends_even_when_the_clock_stands_still) {
    CentralCam cam;
    cam.field_of_view = 0;
    cam.angle_z = 0;
    int frames = 0;
    bool animating = false;
    animate_rotation(
        cam, -90, true, 0.01, [&] { ++frames; }, [] { return 5.0; }, animating);
    BOOST_TEST(frames > 0);
    BOOST_TEST(frames < 1000);
    BOOST_TEST(cam.angle_z == 270.0);
}

BOOST_AUTO_TEST_CASE(driver_texts) {
    BOOST_TEST(gl_driver_report("llvmpipe", "Mesa", "4.5") ==
               "Renderer : llvmpipe\nVendor   : Mesa\nVersion  : 4.5\n");
    BOOST_TEST(gl_driver_line("llvmpipe", "4.5") == "llvmpipe\nOpenGL 4.5");
}

BOOST_AUTO_TEST_SUITE_END()
