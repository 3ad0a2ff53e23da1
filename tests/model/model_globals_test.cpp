/*
 * Checks the process-wide drawing settings: tessellation counts, the fillet arcs that use them,
 * category colours, and the start-up and shutdown of the model globals. The counts are globals
 * that update_tessellation_settings derives from a settings object, with null standing for the
 * defaults. They outlive a test, so a case that changes them must bring the defaults back.
 */
#include "model/core/ifc_model_globals.h"

#include "core/ifc_config.h"

#include <boost/test/unit_test.hpp>

#include <cmath>
#include <stdexcept>

namespace {

bool near(double a, double b) {
    return std::fabs(a - b) < 1e-9;
}

// Applies settings for one block and restores the defaults on leaving it, also when a check
// throws. The destructor body runs before the member is destroyed, so the globals are reset while
// the settings object still exists.
struct Settings_Scope {
    Settings_Scope(int circle, int trim, int revolve, int round) : settings(circle, trim, revolve, round) {
        update_tessellation_settings(&settings);
    }
    ~Settings_Scope() { update_tessellation_settings(nullptr); }
    Geometry_Create_Param settings;
};

// Measures the angle counter-clockwise from the x axis and compares x and y only, so z is not
// checked.
bool is_point_at(const OpenGL::Vector3d& p, double cx, double cy, double r, double degrees) {
    const double a = degrees * 3.141592653589793 / 180;
    return near(p.x, cx + r * std::cos(a)) && near(p.y, cy + r * std::sin(a));
}

} // namespace

BOOST_AUTO_TEST_SUITE(model_globals)

BOOST_AUTO_TEST_CASE(tessellation_counts_follow_the_settings_and_null_restores_defaults) {
    {
        // Counts are derived, not copied: 36 segments give 37 circle points, 7 revolve steps give
        // 360 / 7 = 51 whole degrees, and 4 round segments have 3 points between them.
        Settings_Scope settings(36, 16, 7, 4);
        BOOST_TEST(circle_point_count == 37);
        BOOST_TEST(trim_segment_count == 16);
        BOOST_TEST(revolve_step_degrees == 51);
        BOOST_TEST(fillet_point_count == 3);
    }
    // The circle and fillet values match those set above, so it is the trim and revolve counts
    // that prove the defaults came back.
    BOOST_TEST(circle_point_count == 37);
    BOOST_TEST(trim_segment_count == 32);
    BOOST_TEST(revolve_step_degrees == 5);
    BOOST_TEST(fillet_point_count == 3);
}

BOOST_AUTO_TEST_CASE(a_revolve_count_of_zero_does_not_divide_by_zero) {
    Settings_Scope settings(0, 0, 0, 0);
    // A count of 0 falls back to the default 5 degrees, while the circle count still follows its
    // rule of one more than the setting, here 0 + 1.
    BOOST_TEST(revolve_step_degrees == 5);
    BOOST_TEST(circle_point_count == 1);
    Dptr_vct<OpenGL::Vector3d> points;
    append_fillet_arc(OpenGL::Vector3d(1, 0, 0), 1, 1, points);
    BOOST_TEST(points.count() == 0u);
}

BOOST_AUTO_TEST_CASE(default_fillet_appends_three_inner_points_counter_clockwise) {
    update_tessellation_settings(nullptr);
    Dptr_vct<OpenGL::Vector3d> points;
    append_fillet_arc(OpenGL::Vector3d(1, 0, 0), 1, 1, points);
    BOOST_REQUIRE(points.count() == 3u);
    // A quarter turn in 4 segments is 22.5 degrees, cut to a whole 22, so the points lie at 22, 44
    // and 66. The end points of the arc are left to the caller.
    BOOST_TEST(is_point_at(points[0], 0, 0, 1, 22));
    BOOST_TEST(is_point_at(points[1], 0, 0, 1, 44));
    BOOST_TEST(is_point_at(points[2], 0, 0, 1, 66));
    Dptr_vct<OpenGL::Vector3d> reverse;
    append_fillet_arc_reverse(OpenGL::Vector3d(0, 1, 0), 1, 1, reverse);
    BOOST_REQUIRE(reverse.count() == 3u);
    // The reverse arc starts at 90 degrees and runs clockwise, so its first point is at 90 - 22 =
    // 68.
    BOOST_TEST(is_point_at(reverse[0], 0, 0, 1, 68));
    Dptr_vct<OpenGL::Vector3d> none;
    // A second argument of 0 appends nothing.
    append_fillet_arc(OpenGL::Vector3d(1, 0, 0), 0, 1, none);
    BOOST_TEST(none.count() == 0u);
}

BOOST_AUTO_TEST_CASE(one_round_segment_gives_no_fillet_points) {
    Settings_Scope settings(36, 32, 72, 1);
    // One segment has no points between its ends.
    BOOST_TEST(fillet_point_count == 0);
    Dptr_vct<OpenGL::Vector3d> points;
    append_fillet_arc(OpenGL::Vector3d(1, 0, 0), 1, 2, points);
    BOOST_TEST(points.count() == 0u);
}

BOOST_AUTO_TEST_CASE(group_settings_hold_during_the_build_and_the_defaults_return_after_it) {
    Geometry_Create_Param column(16, 8, 36, 4);
    int seen = 0;
    // The callback records the count while the build runs: 16 segments give 17.
    build_with_category_settings(&column, [&] { seen = circle_point_count; });
    BOOST_TEST(seen == 17);
    BOOST_TEST(circle_point_count == 37);
    // The defaults must return on the exception path too, or one failed build would change the
    // geometry of those after it.
    BOOST_CHECK_THROW(build_with_category_settings(&column, [] { throw std::runtime_error("build failed"); }),
                      std::runtime_error);
    BOOST_TEST(circle_point_count == 37);
}

BOOST_AUTO_TEST_CASE(category_colours_with_their_edges) {
    OpenGL::Color face{};
    OpenGL::Color edge{};
    BOOST_TEST(category_default_colour(12, face, edge));
    BOOST_TEST((face == OpenGL::Color{240, 240, 240, 26}));
    BOOST_TEST((edge == OpenGL::Color{26, 26, 26, 26}));
    BOOST_TEST(category_default_colour(1, face, edge));
    BOOST_TEST((edge == OpenGL::Color{112, 105, 94, 255}));
    // A false result still fills both colours: a grey of 128, with the edge at half of it.
    BOOST_TEST(!category_default_colour(2, face, edge));
    BOOST_TEST((face == OpenGL::Color{128, 128, 128, 255}));
    BOOST_TEST((edge == OpenGL::Color{64, 64, 64, 255}));
    BOOST_TEST(!category_default_colour(23, face, edge));
}

BOOST_AUTO_TEST_CASE(start_up_builds_the_globals_once_and_shutdown_frees_them) {
    init_model_globals();
    BOOST_TEST(inverse_reference_map != nullptr);
    BOOST_TEST(global_id_map != nullptr);
    // Pi / 180, so angles count as degrees until something changes the factor.
    BOOST_TEST(plane_angle_factor == 0.017453292519943295);
    BOOST_TEST((state_colours[2].edge == OpenGL::Color{72, 127, 72, 255}));
    BOOST_TEST((pure_colours[7] == OpenGL::Color{255, 255, 255, 255}));
    shutdown_model_globals();
    // Shutdown sets the pointer back to null, so it does not dangle.
    BOOST_TEST(inverse_reference_map == nullptr);
}

BOOST_AUTO_TEST_SUITE_END()
