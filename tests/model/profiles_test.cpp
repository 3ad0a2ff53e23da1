/*
 * Checks the outlines, measurements and parameter maps of profile definitions against values
 * worked out by hand. Most cases load a few STEP records into a fresh model, fetch a profile by
 * its record number, build its outline and compare points, counts and areas. A small counting
 * subclass instead tests how often an outline is made when several threads, a failing making or a
 * nested request are involved. Two settings are shared by the whole process, the tessellation
 * settings and current_length_scale, so a case that changes either must put it back before it ends
 * or later cases see other numbers. The two row tables feed data-driven cases, so a new shape or
 * parameter usually needs just a new row.
 */
#include "model_test_support.h"

#include "model/core/ifc_curves.h"
#include "model/core/ifc_model_globals.h"
#include "model/core/ifc_parameterized_profiles.h"
#include "model/core/ifc_polyline.h"
#include "model/core/ifc_profiles.h"
#include "model/product/ifc_properties.h"
#include "model/product/ifc_tree_node.h"

#include "core/ifc_config.h"
#include "platform/unicode_string.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <latch>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

constexpr double pi = 3.141592653589793;

// The tolerance is absolute, not relative, so large values such as the areas need a wider one
// passed in. The comparison is strict and false for NaN, so an undefined result fails the check.
bool near(double a, double b, double tolerance = 1e-9) {
    return std::fabs(a - b) < tolerance;
}

// Also demands z = 0: an outline must stay in the profile's own plane even after a placement has
// moved it.
bool same_point(const OpenGL::Vector3d& p, double x, double y, double tolerance = 1e-9) {
    return near(p.x, x, tolerance) && near(p.y, y, tolerance) && near(p.z, 0, tolerance);
}

// Sets the number of round segments for the lifetime of one test case, also when a failed
// BOOST_REQUIRE leaves the case early. It must be declared before the outline is built, since a
// finished outline is not made again.
struct Round_Segments_Scope {
    explicit Round_Segments_Scope(int round_segments) {
        Geometry_Create_Param settings(36, 32, 72, round_segments);
        update_tessellation_settings(&settings);
    }
    // Passes null instead of the settings that were in force before, so these scopes do not nest:
    // once an inner one ends, the count chosen by the outer one is gone as well.
    ~Round_Segments_Scope() { update_tessellation_settings(nullptr); }
};

// A profile record without fillets and its outline's closed-form point count and area.
struct Shape_Row {
    const char* name;
    const char* record;
    // Counts the points kept in the outline, where the first corner is not repeated at the end.
    // outer_point_count is expected to be one higher.
    int outline_points;
    double area;
};
// Boost prints the row through this operator when a data-driven case fails, so the shape's name
// tells which row it was.
std::ostream& operator<<(std::ostream& os, const Shape_Row& row) {
    return os << row.name;
}

const Shape_Row shape_rows[] = {
    {"rectangle", "IFCRECTANGLEPROFILEDEF(.AREA.,$,$,2.,1.)", 4, 2.0},
    {"trapezium", "IFCTRAPEZIUMPROFILEDEF(.AREA.,$,$,4.,2.,3.,1.)", 4, 9.0},
    {"I shape", "IFCISHAPEPROFILEDEF(.AREA.,$,$,200.,300.,10.,15.,$)", 12, 200 * 300 - 190 * 270.0},
    {"asymmetric I", "IFCASYMMETRICISHAPEPROFILEDEF(.AREA.,$,$,200.,300.,10.,15.,$,100.,20.,$)", 12,
     200 * 15 + 100 * 20 + 10 * 265.0},
    {"L shape", "IFCLSHAPEPROFILEDEF(.AREA.,$,$,100.,80.,10.,$,$,$)", 6, 10 * (100 + 80 - 10.0)},
    {"U shape", "IFCUSHAPEPROFILEDEF(.AREA.,$,$,100.,50.,6.,8.,$,$,$)", 8, 100 * 50 - 44 * 84.0},
    {"C shape", "IFCCSHAPEPROFILEDEF(.AREA.,$,$,100.,50.,2.,15.,$)", 12, 2 * (100 + 100 + 30 - 8.0)},
    {"Z shape", "IFCZSHAPEPROFILEDEF(.AREA.,$,$,100.,40.,6.,8.,$,$)", 8, 6 * 100 + 2 * 34 * 8.0},
    {"T shape", "IFCTSHAPEPROFILEDEF(.AREA.,$,$,100.,80.,6.,10.,$,$,$,$,$)", 9, 80 * 10 + 6 * 90.0},
    {"F rail", "IFCCRANERAILFSHAPEPROFILEDEF(.AREA.,$,$,100.,60.,0.,10.,0.,20.,0.,15.,0.)", 12,
     60 * 15 + 20 * 75 + 60 * 10.0},
    {"A rail", "IFCCRANERAILASHAPEPROFILEDEF(.AREA.,$,$,100.,80.,0.,50.,12.,0.,20.,0.,18.,0.,0.)", 12,
     80 * 18 + 20 * 70 + 50 * 12.0},
};

// One entry of a profile's parameter map: a length shows with the project's unit
// (kind 9), radii, slopes and the rails' base values as plain numbers (kind 2).
struct Parameter_Row {
    const char* name;
    const char* record;
    // The schema name handed to the loader with the record; the table mixes IFC2X3 and IFC4 rows.
    const char* schema;
    const char* parameter;
    // When false, the parameter must be missing from the map altogether, and kind and value are
    // not looked at.
    bool present;
    int kind;
    double value;
};
std::ostream& operator<<(std::ostream& os, const Parameter_Row& row) {
    return os << row.name << " " << row.parameter;
}

const Parameter_Row parameter_rows[] = {
    {"rectangle", "IFCRECTANGLEPROFILEDEF(.AREA.,$,$,2.,1.)", "IFC4", "XDim", true, 9, 2},
    {"rectangle", "IFCRECTANGLEPROFILEDEF(.AREA.,$,$,2.,1.)", "IFC4", "YDim", true, 9, 1},
    {"rectangle", "IFCRECTANGLEPROFILEDEF(.AREA.,$,$,2.,1.)", "IFC4", "ProfileName", false, 0, 0},
    {"rounded rectangle", "IFCROUNDEDRECTANGLEPROFILEDEF(.AREA.,$,$,2.,1.,0.1)", "IFC4", "RoundingRadius",
     true, 2, 0.1},
    {"I shape", "IFCISHAPEPROFILEDEF(.AREA.,$,$,200.,300.,10.,15.,$)", "IFC2X3", "FilletRadius", false, 0, 0},
    {"I shape", "IFCISHAPEPROFILEDEF(.AREA.,$,$,200.,300.,10.,15.,12.)", "IFC2X3", "FilletRadius", true, 2,
     12},
    {"I shape", "IFCISHAPEPROFILEDEF(.AREA.,$,$,200.,300.,10.,15.,$)", "IFC2X3", "OverallDepth", true, 9,
     300},
    {"asymmetric I", "IFCASYMMETRICISHAPEPROFILEDEF(.AREA.,$,$,200.,300.,10.,15.,$,100.,20.,$)", "IFC2X3",
     "TopFlangeFilletRadius", true, 2, 0},
    {"hollow rectangle", "IFCRECTANGLEHOLLOWPROFILEDEF(.AREA.,$,$,2.,1.,0.1,$,$)", "IFC4",
     "InnerFilletRadius", true, 2, 0},
    {"hollow rectangle", "IFCRECTANGLEHOLLOWPROFILEDEF(.AREA.,$,$,2.,1.,0.1,$,$)", "IFC4",
     "OuterFilletRadius", true, 2, 0},
    {"hollow rectangle", "IFCRECTANGLEHOLLOWPROFILEDEF(.AREA.,$,$,2.,1.,0.1,$,$)", "IFC4", "WallThickness",
     true, 9, 0.1},
    {"T shape", "IFCTSHAPEPROFILEDEF(.AREA.,$,$,100.,80.,6.,10.,$,$,$,-2.,$)", "IFC4", "WebSlope", true, 2,
     -2},
    {"T shape", "IFCTSHAPEPROFILEDEF(.AREA.,$,$,100.,80.,6.,10.,$,$,$,-2.,$)", "IFC4", "FlangeSlope", false,
     0, 0},
    {"C shape", "IFCCSHAPEPROFILEDEF(.AREA.,$,$,100.,50.,2.,15.,$)", "IFC4", "Wall_thickness", true, 9, 2},
    {"C shape", "IFCCSHAPEPROFILEDEF(.AREA.,$,$,100.,50.,2.,15.,$)", "IFC4", "WallThickness", false, 0, 0},
    {"F rail", "IFCCRANERAILFSHAPEPROFILEDEF(.AREA.,$,$,100.,60.,0.,10.,0.,20.,0.,15.,7.)", "IFC2X3",
     "CentreOfRravityInY", true, 2, 7},
    {"F rail", "IFCCRANERAILFSHAPEPROFILEDEF(.AREA.,$,$,100.,60.,0.,10.,0.,20.,0.,15.,7.)", "IFC2X3",
     "BaseDepth1", true, 9, 0},
    {"A rail", "IFCCRANERAILASHAPEPROFILEDEF(.AREA.,$,$,100.,80.,0.,50.,12.,0.,20.,0.,18.,0.,0.)", "IFC2X3",
     "BaseDepth1", true, 2, 18},
    {"circle", "IFCCIRCLEPROFILEDEF(.AREA.,$,$,0.5)", "IFC4", "Radius", true, 2, 0.5},
    {"trapezium", "IFCTRAPEZIUMPROFILEDEF(.AREA.,$,$,4.,2.,3.,-1.)", "IFC4", "TopXOffset", true, 9, -1},
};

// A profile that counts the makings of its outline, each taking a while; its first making throws
// when asked to, and its making asks for its own outline again once when asked to.
class Counted_Profile : public Ifc_Profile_Def {
public:
    // Atomic because makings could overlap on several threads if build_outline failed to keep them
    // apart, and the count must still be right to reveal that.
    std::atomic<int> makings{0};
    bool throw_first = false;
    bool ask_again_inside = false;

protected:
    void make_outline() override {
        // Keeps the number of this making in a local, so the tests for the first making below are
        // not disturbed by another one raising the counter meanwhile.
        const int making = ++makings;
        // Holds the making open long enough for the other threads to ask while it is still
        // running; an instant making could be over before they arrive, and the test would prove
        // little.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (throw_first && making == 1) throw std::runtime_error("first making");
        // The test for the first making ends the recursion: the inner call runs as making 2 and
        // does not ask again.
        if (ask_again_inside && making == 1) build_outline();
    }
};

// Calls build_outline on every thread at once; the number of calls that threw.
int build_on_threads(Ifc_Profile_Def& profile, int threads) {
    std::latch start(threads);
    std::atomic<int> thrown{0};
    std::vector<std::jthread> callers;
    for (int i = 0; i < threads; ++i)
        callers.emplace_back([&] {
            // Holds the threads back until the last one has started, so the calls really compete
            // instead of running one after the other as the threads are created.
            start.arrive_and_wait();
            try {
                profile.build_outline();
            } catch (const std::runtime_error&) {
                ++thrown;
            }
        });
    // Destroying a jthread joins it, so after this line no caller is running and the count of
    // throws is final. The latch and the counter are captured by reference and must outlive the
    // threads.
    callers.clear();
    return thrown.load();
}

} // namespace

BOOST_AUTO_TEST_SUITE(profiles)

BOOST_AUTO_TEST_CASE(an_outline_asked_for_on_many_threads_at_once_is_made_once) {
    Counted_Profile profile;
    BOOST_TEST(build_on_threads(profile, 8) == 0);
    BOOST_TEST(profile.makings.load() == 1);
    // A later call, with no competition, must find the finished outline and leave the count at 1.
    profile.build_outline();
    BOOST_TEST(profile.makings.load() == 1);
}

BOOST_AUTO_TEST_CASE(a_making_that_throws_leaves_the_outline_to_the_next_that_asks) {
    Counted_Profile alone;
    alone.throw_first = true;
    // Making 1 throws and must not mark the outline as done. The next call runs making 2, and the
    // third finds it ready, hence a count of 2 after three calls.
    BOOST_CHECK_THROW(alone.build_outline(), std::runtime_error);
    alone.build_outline();
    alone.build_outline();
    BOOST_TEST(alone.makings.load() == 2);
    // The threads waiting while the first making fails: one of them makes it, none waits for good.
    Counted_Profile shared;
    shared.throw_first = true;
    // Just the caller that ran the failing making sees the exception. One of the other three then
    // runs making 2, and the remaining two use its result.
    BOOST_TEST(build_on_threads(shared, 4) == 1);
    BOOST_TEST(shared.makings.load() == 2);
}

BOOST_AUTO_TEST_CASE(an_outline_asked_for_inside_its_own_making_is_made_again_there) {
    // As a recursive lock let it: no wait for itself, the inner making runs and the outer ends.
    Counted_Profile profile;
    // Making 1 asks for the outline and so starts making 2 on the same thread. When both have
    // ended the outline counts as made, so the further call below adds nothing.
    profile.ask_again_inside = true;
    profile.build_outline();
    BOOST_TEST(profile.makings.load() == 2);
    profile.build_outline();
    BOOST_TEST(profile.makings.load() == 2);
}

BOOST_DATA_TEST_CASE(parameterised_outline_point_count_and_area, bdata::make(shape_rows), row) {
    Model_Fixture model;
    // A failed load must stop the case here, because the lines below rely on record #1 being
    // there.
    BOOST_REQUIRE(model.load(std::string("#1=") + row.record + ";\n", "IFC2X3") == 0);
    auto* profile = model.get<Ifc_Parameterized_Profile_Def>(1);
    BOOST_REQUIRE(profile != nullptr);
    profile->build_outline();
    BOOST_TEST(static_cast<int>(profile->outline.count()) == row.outline_points);
    BOOST_TEST(profile->outer_point_count() == row.outline_points + 1);
    // The areas run into the thousands, so the tolerance is widened from the default to leave room
    // for rounding in the sums.
    BOOST_TEST(near(profile->area(), row.area, 1e-6));
    // The outlines run counter-clockwise: the signed shoelace sum is positive.
    double signed_sum = 0;
    // Walks the edges between neighbouring points. The extra last point repeats the first, so the
    // closing edge is included. The sum is twice the enclosed area: a 2 by 1 rectangle gives 4,
    // and the same points in clockwise order would give -4.
    for (int i = 1; i < profile->outer_point_count(); ++i) {
        const OpenGL::Vector3d a = profile->outer_point(i - 1);
        const OpenGL::Vector3d b = profile->outer_point(i);
        signed_sum += a.x * b.y - b.x * a.y;
    }
    BOOST_TEST(signed_sum > 0);
}

BOOST_AUTO_TEST_CASE(rectangle_outline_closes_on_its_first_point) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCRECTANGLEPROFILEDEF(.AREA.,'R',$,2.,1.);\n") == 0);
    auto* rectangle = model.get<Ifc_Rectangle_Profile_Def>(1);
    rectangle->build_outline();
    // The repeated build is deliberate: it must not append a second set of corners, so the count
    // below stays at 4.
    rectangle->build_outline();
    BOOST_REQUIRE(rectangle->outline.count() == 4u);
    BOOST_TEST(same_point(rectangle->outline[0], -1, -0.5));
    BOOST_TEST(same_point(rectangle->outline[2], 1, 0.5));
    // Index 4 lies one past the four stored corners and gives the first corner again, which closes
    // the loop for a reader that walks up to outer_point_count.
    BOOST_TEST(same_point(rectangle->outer_point(4), -1, -0.5));
    BOOST_TEST(near(rectangle->perimeter(), 6));
    Ifc_Parameter_Map parameters;
    rectangle->get_parameters(parameters);
    // Present here because the record carries the name 'R'; the parameter table covers the unnamed
    // rectangle, which has no such entry.
    BOOST_TEST(parameters.count("ProfileName") == 1u);
    BOOST_TEST(parameters["XDim"].number == 2.0);
    // The scale is global and get_length follows it, turning the 2 of XDim into 0.002. BOOST_TEST
    // goes on after a mismatch, so the line that sets the scale back to 1 is reached even if the
    // check fails.
    current_length_scale = 0.001;
    BOOST_TEST(near(rectangle->get_length(), 0.002));
    current_length_scale = 1.0;
}

BOOST_AUTO_TEST_CASE(placed_outlines_are_kept_in_their_own_room_without_the_position_matrix) {
    // Rotated a quarter turn and moved to (10, 5).
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCCARTESIANPOINT((10.,5.));\n#2=IFCDIRECTION((0.,1.));\n"
                             "#3=IFCAXIS2PLACEMENT2D(#1,#2);\n"
                             "#4=IFCRECTANGLEPROFILEDEF(.AREA.,$,#3,2.,1.);\n"
                             "#5=IFCRECTANGLEHOLLOWPROFILEDEF(.AREA.,$,#3,4.,2.,0.5,$,$);\n") == 0);
    auto* rectangle = model.get<Ifc_Rectangle_Profile_Def>(4);
    auto* hollow = model.get<Ifc_Rectangle_Hollow_Profile_Def>(5);
    BOOST_REQUIRE(rectangle != nullptr);
    BOOST_REQUIRE(hollow != nullptr);
    rectangle->build_outline();
    hollow->build_outline();
    // The placement has gone into the points themselves, so no matrix stays behind that a reader
    // might apply a second time.
    BOOST_TEST(rectangle->position_matrix == nullptr);
    BOOST_TEST(hollow->position_matrix == nullptr);
    BOOST_REQUIRE(rectangle->outline.count() == 4u);
    // Capacity equal to count shows that the outline holds no spare room after the build.
    BOOST_TEST(rectangle->outline.capacity() == 4u);
    // (-1, -0.5) turned to (0.5, -1), then moved.
    BOOST_TEST(same_point(rectangle->outline[0], 10.5, 4));
    // The opposite corner (1, 0.5) turns to (-0.5, 1) and moves to (9.5, 6).
    BOOST_TEST(same_point(rectangle->outline[2], 9.5, 6));
    // Without fillets each rectangle of the hollow one ends on its first corner again.
    BOOST_REQUIRE(hollow->outline.count() == 5u);
    BOOST_TEST(hollow->outline.capacity() == 5u);
    BOOST_REQUIRE(hollow->inner_outline.count() == 5u);
    BOOST_TEST(hollow->inner_outline.capacity() == 5u);
    // The outer corner (-2, -1) turns to (1, -2) and lands on (11, 3). The wall of 0.5 puts the
    // inner corner at (-1.5, -0.5), which turns to (0.5, -1.5) and lands on (10.5, 3.5).
    BOOST_TEST(same_point(hollow->outline[0], 11, 3));
    BOOST_TEST(same_point(hollow->inner_outline[0], 10.5, 3.5));
    BOOST_TEST(same_point(hollow->inner_outline[2], 9.5, 6.5));
    // A second build leaves the outline as the first made it.
    rectangle->build_outline();
    // Calls the making directly, past the check in build_outline for a finished outline. Even so,
    // the corners must not be added twice, nor the turn and move applied to points already placed.
    rectangle->make_outline();
    BOOST_REQUIRE(rectangle->outline.count() == 4u);
    BOOST_TEST(same_point(rectangle->outline[0], 10.5, 4));
    BOOST_TEST(near(rectangle->area(), 2));
}

BOOST_AUTO_TEST_CASE(rounded_rectangle_fillets_follow_round_segments) {
    Round_Segments_Scope four(4);
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCROUNDEDRECTANGLEPROFILEDEF(.AREA.,$,$,4.,2.,0.5);\n"
                             "#2=IFCROUNDEDRECTANGLEPROFILEDEF(.AREA.,$,$,4.,2.,0.);\n") == 0);
    auto* rounded = model.get<Ifc_Rounded_Rectangle_Profile_Def>(1);
    rounded->build_outline();
    // Four corners of 4 segments, each with 4 + 1 points because both ends of an arc are kept.
    BOOST_REQUIRE(rounded->outline.count() == 20u);
    BOOST_TEST(same_point(rounded->outline[0], -1.5, -1));
    BOOST_TEST(same_point(rounded->outline[1], 1.5, -1));
    // The lower right arc has its centre at (1.5, -0.5) and runs from 270 to 360 degrees in steps
    // of 90 / 4 = 22.5. Its start at 270 degrees is outline[1], checked above, so the list begins
    // with the next step.
    const double degrees[] = {292.5, 315, 337.5, 360};
    for (int k = 0; k < 4; ++k) {
        const double a = degrees[k] * pi / 180;
        BOOST_TEST(same_point(rounded->outline[2 + k], 1.5 + 0.5 * std::cos(a), -0.5 + 0.5 * std::sin(a)));
    }
    auto* sharp = model.get<Ifc_Rounded_Rectangle_Profile_Def>(2);
    sharp->build_outline();
    // With radius 0 there are no arcs, and the outline is the four corners plus a repeat of the
    // first, unlike the plain rectangle, which stores just four.
    BOOST_REQUIRE(sharp->outline.count() == 5u);
    BOOST_TEST(same_point(sharp->outline[4], -2, -1));
}

BOOST_AUTO_TEST_CASE(one_round_segment_cuts_each_corner_by_one_chord) {
    Round_Segments_Scope one(1);
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCROUNDEDRECTANGLEPROFILEDEF(.AREA.,$,$,4.,2.,0.5);\n") == 0);
    auto* rounded = model.get<Ifc_Rounded_Rectangle_Profile_Def>(1);
    rounded->build_outline();
    // One segment leaves two points per corner, the ends of the arc. The lower right corner thus
    // goes straight from (1.5, -1) to (2, -0.5).
    BOOST_TEST(rounded->outline.count() == 8u);
    BOOST_TEST(same_point(rounded->outline[2], 2, -0.5));
}

BOOST_AUTO_TEST_CASE(i_shape_without_fillet_starts_at_the_lower_left_corner) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCISHAPEPROFILEDEF(.AREA.,$,$,200.,300.,10.,15.,$);\n", "IFC2X3") == 0);
    auto* shape = model.get<Ifc_IShape_Profile_Def_3>(1);
    shape->build_outline();
    BOOST_REQUIRE(shape->outline.count() == 12u);
    BOOST_TEST(same_point(shape->outline[0], -100, -150));
    // The web is 10 thick, so its faces lie at x = -5 and 5; the flange of 15 on a lower edge at
    // -150 ends at y = -135.
    BOOST_TEST(same_point(shape->outline[3], 5, -135));
    BOOST_TEST(same_point(shape->outline[4], 5, 135));
}

BOOST_AUTO_TEST_CASE(i_shape_fillets_add_their_points) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCISHAPEPROFILEDEF(.AREA.,$,$,200.,300.,10.,15.,12.);\n", "IFC2X3") == 0);
    auto* shape = model.get<Ifc_IShape_Profile_Def_3>(1);
    shape->build_outline();
    // Four fillets of fillet_point_count + 1 points each.
    BOOST_TEST(shape->outline.count() == 12u + 4 * 4);
    // The first fillet takes up indices 3 to 7. It begins one radius out along the flange, at 5 +
    // 12 = 17, and ends one radius up the web, at -135 + 12 = -123.
    BOOST_TEST(same_point(shape->outline[3], 17, -135));
    BOOST_TEST(same_point(shape->outline[7], 5, -123));
}

BOOST_AUTO_TEST_CASE(l_shape_without_width_takes_its_depth) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCLSHAPEPROFILEDEF(.AREA.,$,$,100.,$,10.,$,$,$);\n") == 0);
    auto* shape = model.get<Ifc_LShape_Profile_Def>(1);
    BOOST_TEST(!shape->Width.set);
    shape->build_outline();
    // With the depth of 100 standing in for the width, the lower right corner is at half of it,
    // (50, -50). The unset flag was checked before the build, so the fallback is known to be in
    // play.
    BOOST_TEST(same_point(shape->outline[1], 50, -50));
}

BOOST_AUTO_TEST_CASE(hollow_rectangle_inner_loop_without_closing_point) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCRECTANGLEHOLLOWPROFILEDEF(.AREA.,$,$,100.,50.,5.,$,$);\n") == 0);
    auto* hollow = model.get<Ifc_Rectangle_Hollow_Profile_Def>(1);
    hollow->build_outline();
    BOOST_TEST(hollow->inner_boundary_count() == 1);
    // The five points are four corners and the stored repeat of the first; the inner count adds no
    // further closing point. The wall of 5 leaves a 90 by 40 hole, so its corners lie at 45 and 20
    // from the centre.
    BOOST_REQUIRE(hollow->inner_point_count(0) == 5);
    BOOST_TEST(same_point(hollow->inner_point(0, 0), -45, -20));
    BOOST_TEST(same_point(hollow->inner_point(0, 2), 45, 20));
    // An index past the end is expected to give the origin, not to fail.
    BOOST_TEST(same_point(hollow->inner_point(0, 99), 0, 0));
}

BOOST_AUTO_TEST_CASE(circle_profile_points_area_and_perimeter) {
    // The point numbers below assume steps of ten degrees, so the case begins by dropping whatever
    // tessellation settings are in force.
    update_tessellation_settings(nullptr);
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCCIRCLEPROFILEDEF(.AREA.,$,$,2.);\n"
                             "#2=IFCCIRCLEHOLLOWPROFILEDEF(.AREA.,$,$,2.,0.5);\n"
                             "#3=IFCELLIPSEPROFILEDEF(.AREA.,$,$,3.,1.);\n") == 0);
    auto* circle = model.get<Ifc_Circle_Profile_Def>(1);
    circle->build_outline();
    BOOST_TEST(circle->outer_point_count() == circle_point_count);
    // Point 9 is a quarter turn and point 36 a full one, back where the circle began.
    BOOST_TEST(same_point(circle->outer_point(9), 0, 2));
    BOOST_TEST(same_point(circle->outer_point(36), 2, 0));
    // The area must be that of the true circle. A polygon of 36 sides would give about 12.50
    // instead of 12.57, far outside the tolerance, so summing over the outline would not pass.
    BOOST_TEST(near(circle->area(), 4 * pi));
    BOOST_TEST(near(circle->perimeter(), 4 * pi));
    BOOST_TEST(circle->get_radius() == 2.0);
    auto* hollow = model.get<Ifc_Circle_Hollow_Profile_Def>(2);
    hollow->build_outline();
    BOOST_TEST(same_point(hollow->inner_point(0, 0), 1.5, 0));
    // The ring between radii 2 and 1.5 has the area pi * (4 - 2.25), written here as thickness
    // times the sum of the radii.
    BOOST_TEST(near(hollow->area(), pi * 0.5 * 3.5));
    auto* ellipse = model.get<Ifc_Ellipse_Profile_Def>(3);
    ellipse->build_outline();
    BOOST_TEST(same_point(ellipse->outer_point(9), 0, 1));
    BOOST_TEST(near(ellipse->area(), 3 * pi));
}

BOOST_AUTO_TEST_CASE(position_moves_every_outline) {
    Model_Fixture model;
    BOOST_REQUIRE(
        model.load("#1=IFCCARTESIANPOINT((10.,0.));\n#2=IFCAXIS2PLACEMENT2D(#1,$);\n"
                   "#3=IFCRECTANGLEPROFILEDEF(.AREA.,$,#2,2.,1.);\n"
                   "#4=IFCCIRCLEPROFILEDEF(.AREA.,$,#2,1.);\n"
                   "#5=IFCCRANERAILFSHAPEPROFILEDEF(.AREA.,$,#2,100.,60.,0.,10.,0.,20.,0.,15.,0.);\n") == 0);
    auto* rectangle = model.get<Ifc_Rectangle_Profile_Def>(3);
    rectangle->build_outline();
    // All three profiles share the placement at (10, 0), so their first points are the unplaced
    // ones with 10 added to x: -1 becomes 9, the circle's 1 becomes 11, and the rail's -30, half
    // its base width of 60, becomes -20.
    BOOST_TEST(same_point(rectangle->outer_point(0), 9, -0.5));
    auto* circle = model.get<Ifc_Circle_Profile_Def>(4);
    circle->build_outline();
    BOOST_TEST(same_point(circle->outer_point(0), 11, 0));
    auto* rail = model.get<Ifc_Crane_Rail_FShape_Profile_Def>(5);
    rail->build_outline();
    BOOST_TEST(same_point(rail->outer_point(0), -20, -50));
}

BOOST_AUTO_TEST_CASE(arbitrary_profile_closes_only_when_its_curve_does) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCCARTESIANPOINT((0.,0.));\n#2=IFCCARTESIANPOINT((4.,0.));\n"
                             "#3=IFCCARTESIANPOINT((4.,3.));\n#4=IFCPOLYLINE((#1,#2,#3,#1));\n"
                             "#5=IFCPOLYLINE((#1,#2,#3));\n"
                             "#6=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#4);\n"
                             "#7=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#5);\n"
                             "#8=IFCARBITRARYPROFILEDEFWITHVOIDS(.AREA.,$,#4,(#5,#99));\n"
                             "#9=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#1);\n") == 0);
    auto* closed = model.get<Ifc_Arbitrary_Closed_Profile_Def>(6);
    closed->build_outline();
    BOOST_TEST(near(closed->area(), 6));
    // The extra parentheses turn the comparison into a plain bool, so Boost does not have to print
    // the two pointers.
    BOOST_TEST((closed->defining_curve() == model.by_number(4)));
    auto* open = model.get<Ifc_Arbitrary_Closed_Profile_Def>(7);
    // Nothing has built this outline yet; area has to see to that itself.
    BOOST_TEST(near(open->area(), 6));
    // Just the edges of 4 and 3 count, since the curve stops at (4, 3). A closing edge of 5 would
    // make it 12. The area is 6 either way, because an edge ending at the origin adds nothing to a
    // shoelace sum.
    BOOST_TEST(near(open->perimeter(), 7));
    auto* voids = model.get<Ifc_Arbitrary_Profile_Def_With_Voids>(8);
    // The record lists two voids, but #99 does not exist in the model and is passed over. The
    // remaining one keeps its three points, with no closing point added.
    BOOST_TEST(voids->inner_boundary_count() == 1);
    BOOST_TEST(voids->inner_point_count(0) == 3);
    // With voids present, the defining curve expected here is the void's polyline #5, not the
    // outer #4.
    BOOST_TEST((voids->defining_curve() == model.by_number(5)));
    // A point where a curve belongs is no curve: the profile has no outline.
    BOOST_TEST(model.get<Ifc_Arbitrary_Closed_Profile_Def>(9)->outer_point_count() == 0);
}

// What a profile reads of its curves is their points: the polylines under its outline (outer,
// void, open, centre line and a composite curve's segments) keep no line strip of their own, which
// a polyline drawn as an item of its own still makes.
BOOST_AUTO_TEST_CASE(profiles_read_their_polylines_points_without_making_their_strips) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCCARTESIANPOINT((0.,0.));\n#2=IFCCARTESIANPOINT((4.,0.));\n"
                             "#3=IFCCARTESIANPOINT((4.,3.));\n#4=IFCPOLYLINE((#1,#2,#3,#1));\n"
                             "#5=IFCPOLYLINE((#1,#2,#3));\n"
                             "#6=IFCARBITRARYPROFILEDEFWITHVOIDS(.AREA.,$,#4,(#5));\n"
                             "#7=IFCPOLYLINE((#1,#2));\n#8=IFCARBITRARYOPENPROFILEDEF(.CURVE.,$,#7);\n"
                             "#9=IFCPOLYLINE((#1,#3));\n#10=IFCCENTERLINEPROFILEDEF(.AREA.,$,#9,1.);\n"
                             "#11=IFCPOLYLINE((#1,#2));\n#12=IFCPOLYLINE((#2,#3));\n#13=IFCPOLYLINE((#3,#1));\n"
                             "#14=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#11);\n"
                             "#15=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#12);\n"
                             "#16=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#13);\n"
                             "#17=IFCCOMPOSITECURVE((#14,#15,#16),.F.);\n"
                             "#18=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#17);\n"
                             "#19=IFCPOLYLINE((#1,#2,#3));\n") == 0);
    auto* voids = model.get<Ifc_Arbitrary_Profile_Def_With_Voids>(6);
    voids->build_outline();
    BOOST_TEST(voids->outer_point_count() == 4);
    BOOST_TEST(voids->inner_point_count(0) == 3);
    BOOST_TEST(same_point(voids->inner_point(0, 2), 4, 3));
    auto* open = model.get<Ifc_Arbitrary_Open_Profile_Def>(8);
    open->build_outline();
    BOOST_TEST(open->outer_point_count() == 2);
    auto* centre = model.get<Ifc_Center_Line_Profile_Def>(10);
    centre->build_outline();
    // Two points of the centre line become four, one on either side of each.
    BOOST_TEST(centre->outer_point_count() == 4);
    auto* composite = model.get<Ifc_Arbitrary_Closed_Profile_Def>(18);
    composite->build_outline();
    // The three segments have two points each, six in all. The two joints are kept once, which
    // leaves four, the last equal to the first.
    BOOST_TEST(composite->outer_point_count() == 4);
    BOOST_TEST(near(composite->area(), 6));
    // These are the polylines that the profiles above read. #19 has the same points as #5 but
    // belongs to no profile, and is drawn below to show that a strip does appear when asked for.
    for (const int id : {4, 5, 7, 9, 11, 12, 13})
        BOOST_TEST(!model.get<Ifc_Polyline>(id)->holds_mesh(), "polyline #" << id << " made a strip");
    // Drawn as an item of its own, a polyline makes its strip through its points.
    auto* drawn = model.get<Ifc_Polyline>(19);
    drawn->build_geometry();
    BOOST_REQUIRE(drawn->holds_mesh());
    BOOST_TEST(drawn->mesh().polyline == 1);
    BOOST_REQUIRE(drawn->mesh().edges.size() == 3u);
    BOOST_TEST(same_point(drawn->mesh().edges[2], 4, 3));
}

BOOST_AUTO_TEST_CASE(outline_functions_close_and_orient) {
    Dptr_vct<OpenGL::Vector3d> list;
    // Up and then to the right is clockwise, with a signed sum of -1. Orienting therefore reverses
    // the list and brings (1, 1) to the front; the second call finds it counter-clockwise and must
    // leave it alone.
    list.add(OpenGL::Vector3d(0, 0, 0));
    list.add(OpenGL::Vector3d(0, 1, 0));
    list.add(OpenGL::Vector3d(1, 1, 0));
    orient_outline_ccw(list);
    BOOST_TEST(same_point(list[0], 1, 1));
    orient_outline_ccw(list);
    BOOST_TEST(same_point(list[0], 1, 1));
    // Adds a copy of the first point as the fourth. Closing again finds both ends equal and adds
    // nothing, so callers may close a list that is closed already.
    close_outline(list);
    BOOST_TEST(list.count() == 4u);
    close_outline(list);
    BOOST_TEST(list.count() == 4u);
}

BOOST_AUTO_TEST_CASE(centre_line_profile_surrounds_its_curve) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCCARTESIANPOINT((0.,0.));\n#2=IFCCARTESIANPOINT((10.,0.));\n"
                             "#3=IFCPOLYLINE((#1,#2));\n#4=IFCCENTERLINEPROFILEDEF(.AREA.,$,#3,-1.);\n"
                             "#5=IFCCARTESIANPOINT((10.,10.));\n#6=IFCPOLYLINE((#1,#2,#5));\n"
                             "#7=IFCCENTERLINEPROFILEDEF(.AREA.,$,#6,1.);\n") == 0);
    auto* straight = model.get<Ifc_Center_Line_Profile_Def>(4);
    straight->build_outline();
    BOOST_REQUIRE(straight->outer_point_count() == 4);
    // The record gives -1, yet the outline is the same band a positive value would give, still
    // counter-clockwise. The full value of 1 is laid off on either side of the curve, so the band
    // is 2 wide.
    BOOST_TEST(same_point(straight->outer_point(0), 0, -1));
    BOOST_TEST(same_point(straight->outer_point(1), 10, -1));
    BOOST_TEST(same_point(straight->outer_point(2), 10, 1));
    BOOST_TEST(same_point(straight->outer_point(3), 0, 1));
    auto* corner = model.get<Ifc_Center_Line_Profile_Def>(7);
    corner->build_outline();
    // At the bend the point is moved by exactly 1 along the diagonal between the two edge normals,
    // giving (10.707, -0.707). It is not the meeting point of the two offset edges, which would be
    // (11, -1).
    const double h = std::sqrt(0.5);
    BOOST_TEST(same_point(corner->outer_point(1), 10 + h, -h));
}

BOOST_AUTO_TEST_CASE(derived_mirrored_and_composite_profiles) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCCARTESIANPOINT((10.,0.));\n#2=IFCAXIS2PLACEMENT2D(#1,$);\n"
                             "#3=IFCRECTANGLEPROFILEDEF(.AREA.,$,#2,2.,1.);\n"
                             "#4=IFCMIRROREDPROFILEDEF(.AREA.,$,#3,*,'M');\n"
                             "#5=IFCDERIVEDPROFILEDEF(.AREA.,$,$,$,$);\n"
                             "#6=IFCCOMPOSITEPROFILEDEF(.AREA.,$,(#3,#4),'C');\n"
                             "#7=IFCCOMPOSITEPROFILEDEF(.AREA.,$,(#6,#3),$);\n") == 0);
    auto* mirrored = model.get<Ifc_Mirrored_Profile_Def>(4);
    BOOST_REQUIRE(mirrored != nullptr);
    mirrored->build_outline();
    // The parent's placement comes first and the mirroring after: its first corner is at x = 10 -
    // 1 = 9, and changing the sign of x gives -9.
    BOOST_TEST(same_point(mirrored->outer_point(0), -9, -0.5));
    auto* orphan = model.get<Ifc_Derived_Profile_Def>(5);
    // A derived profile whose parent is omitted must build without failing and simply stay empty,
    // with area 0.
    orphan->build_outline();
    BOOST_TEST(orphan->outer_point_count() == 0);
    BOOST_TEST(orphan->area() == 0.0);
    auto* composite = model.get<Ifc_Composite_Profile_Def>(6);
    BOOST_TEST(composite->sub_profile_count() == 2);
    Ifc_Parameter_Map parameters;
    composite->get_parameters(parameters);
    BOOST_TEST(parameters.count("LabelPtr") == 1u);
    auto* nested = model.get<Ifc_Composite_Profile_Def>(7);
    // Of #6 and #3 just one counts. The rectangle #3 was accepted as a part of #6 above, so it is
    // the nested composite that is left out.
    BOOST_TEST(nested->sub_profile_count() == 1);
    // An index past the last part gives null, so callers must test the result before using it.
    BOOST_TEST(nested->sub_profile(5) == nullptr);
}

BOOST_AUTO_TEST_CASE(derived_profile_moves_its_parent_by_the_operator) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,2.,1.);\n#2=IFCCARTESIANPOINT((5.,0.));\n"
                             "#3=IFCCARTESIANTRANSFORMATIONOPERATOR2D($,$,#2,1.);\n"
                             "#4=IFCDERIVEDPROFILEDEF(.AREA.,$,#1,#3,$);\n") == 0);
    auto* derived = model.get<Ifc_Derived_Profile_Def>(4);
    BOOST_REQUIRE(derived != nullptr);
    BOOST_TEST(derived->Operator != nullptr);
    derived->build_outline();
    // The operator only shifts by 5 at scale 1: the corner at x = -1 comes to 4 and the area stays
    // 2.
    BOOST_TEST(same_point(derived->outer_point(0), 4, -0.5));
    BOOST_TEST(near(derived->area(), 2));
}

BOOST_AUTO_TEST_CASE(profiles_keep_only_their_root_block_in_the_cache) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,2.,1.);\n") == 0);
    // The record is read back into a bare Ifc_Node, which knows nothing of XDim or YDim. The round
    // trip can therefore succeed only if the rectangle writes no more than the root part.
    Ifc_Node empty;
    BOOST_TEST(cache_round_trips(*model.by_number(1), empty));
    BOOST_TEST(empty.id == model.by_number(1)->id);
}

BOOST_DATA_TEST_CASE(profile_parameters_carry_their_names_and_kinds, bdata::make(parameter_rows), row) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(std::string("#1=") + row.record + ";\n", row.schema) == 0);
    auto* profile = model.get<Ifc_Profile_Def>(1);
    BOOST_REQUIRE(profile != nullptr);
    Ifc_Parameter_Map parameters;
    profile->get_parameters(parameters);
    const auto found = parameters.find(row.parameter);
    // Checks presence in both directions, so an entry that should be missing fails as much as one
    // that is not there. The return below keeps the end iterator from being dereferenced for the
    // absent rows.
    BOOST_REQUIRE((found != parameters.end()) == row.present);
    if (!row.present) return;
    BOOST_TEST(found->second.kind == row.kind);
    BOOST_TEST(near(found->second.number, row.value));
}

BOOST_AUTO_TEST_CASE(rectangle_length_follows_the_unit_scale_but_circle_radius_does_not) {
    Model_Fixture model;
    BOOST_REQUIRE(
        model.load(
            "#1=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,2.,1.);\n#2=IFCCIRCLEPROFILEDEF(.AREA.,$,$,0.5);\n") == 0);
    Ifc_Parameter_Map parameters;
    model.get<Ifc_Profile_Def>(1)->get_parameters(parameters);
    // Just XDim and YDim: the record has no name, so no further entry appears.
    BOOST_TEST(parameters.size() == 2u);
    // Both values are taken into locals and the scale is set back before anything is checked, so a
    // mismatch cannot leave the changed scale to later cases.
    current_length_scale = 0.001;
    const double length = model.get<Ifc_Rectangle_Profile_Def>(1)->get_length();
    const double radius = model.get<Ifc_Circle_Profile_Def>(2)->get_radius();
    current_length_scale = 1.0;
    BOOST_TEST(near(length, 0.002));
    BOOST_TEST(near(radius, 0.5));
}

// The " Profile" rows of a product: lengths carry the length unit, radii none.
BOOST_AUTO_TEST_CASE(profile_rows_of_a_product_show_lengths_with_their_unit) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCAXIS2PLACEMENT3D(#1,$,$);\n"
                             "#5=IFCROUNDEDRECTANGLEPROFILEDEF(.AREA.,$,$,2.,1.,0.1);\n"
                             "#6=IFCDIRECTION((0.,0.,1.));\n#7=IFCEXTRUDEDAREASOLID(#5,#2,#6,3.);\n"
                             "#8=IFCSHAPEREPRESENTATION($,'Body','SweptSolid',(#7));\n"
                             "#9=IFCPRODUCTDEFINITIONSHAPE($,$,(#8));\n"
                             "#10=IFCWALL('w',$,'W',$,$,$,#9,$,$);\n") == 0);
    Ifc_Node* wall = model.by_number(10);
    // Fills the panel's tree, which the lines below then read; the rows are found two levels under
    // the wall's node, first the groups and then their entries.
    wall->fill_property_panel(nullptr);
    Ifc_Tree_Node* holder = wall->get_tree_node();
    BOOST_REQUIRE(holder != nullptr);
    std::map<std::string, std::string> units;
    for (const Smp_Node* g = holder->first_child(); g != nullptr; g = g->next_sibling())
        for (const Smp_Node* n = g->first_child(); n != nullptr; n = n->next_sibling()) {
            const auto* row =
                dynamic_cast<const Ifc_Property_Single_Value*>(static_cast<const Ifc_Tree_Node*>(n)->entity);
            // Rows that are not single values, or that have no name, are skipped. If two groups
            // hold a row of the same name, the later one replaces the earlier in the map.
            if (row == nullptr || row->get_name() == nullptr) continue;
            units[UnicodeString(row->get_name()).to_utf8()] = row->get_unit_text(nullptr);
        }
    // Tested before the lookups below because operator[] on the map would quietly create an empty
    // text for a missing name.
    BOOST_REQUIRE(units.count("XDim") == 1u);
    BOOST_REQUIRE(units.count("RoundingRadius") == 1u);
    BOOST_TEST(!units["XDim"].empty());
    BOOST_TEST(units["XDim"] == std::string(get_unit_text(9, nullptr, nullptr)));
    BOOST_TEST(units["RoundingRadius"] == std::string(get_unit_text(2, nullptr, nullptr)));
    // Without this the two checks above could both pass with one and the same text, and the
    // difference between a length and a radius would go untested.
    BOOST_TEST(units["RoundingRadius"] != units["XDim"]);
}

BOOST_AUTO_TEST_SUITE_END()
