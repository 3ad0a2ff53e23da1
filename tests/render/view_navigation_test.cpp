/*
 * Feeds scripted mouse and wheel events to View_Navigation and checks the camera it leaves behind
 * and the requests it makes of its host. Each test builds a fresh Rig, which wires the navigation
 * to a camera, a frame state and options the test can read and change, and to a Fake_View that
 * records callbacks instead of drawing. A gesture is a mouse_down, optional moves and a mouse_up,
 * and later checks build on the state earlier events left. Time stands still unless a test
 * advances the fake clock.
 */
#include "render/view_navigation.h"
#include "vector_output.h"

#include "model/product/ifc_product.h"
#include "render/frame_state.h"
#include "render/ifc_undo_cam.h"
#include "render/view_options.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cmath>
#include <memory>
#include <ostream>

namespace bdata = boost::unit_test::data;
using OpenGL::Vector3d;

namespace {

// Host that draws nothing. Its callbacks count calls or store arguments, so a test sees whether
// the navigation asked for something and with which values. It influences the navigation only
// through return values such as the picked product, the clock and the undo list.
struct Fake_View : View_Host {
    Fit_View_Context view_context() const override {
        Fit_View_Context c;
        c.viewport = OpenGL::Viewport{0, 0, 800, 600};
        return c;
    }
    Ifc_Product* pick(int, int, Mouse_Button, unsigned, bool hover) override {
        // Press picks and hover picks are counted apart, so a test can demand an exact number of
        // one kind without the other disturbing it.
        ++(hover ? hover_picks : picks);
        return under_cursor;
    }
    bool uses_offscreen_framebuffers() const override { return true; }
    void redraw(bool) override { ++redraws; }
    void invalidate() override { ++invalidates; }
    Ifc_Undo_Redo* history() override { return &undo; }
    int64_t now_ms() const override { return clock_ms; }
    void show_popup_menu(int, int) override { ++popups; }
    void hit_processing(int kind, bool, bool hover) override {
        // Hover calls are dropped here, so clicks holds only the kinds reported for real clicks,
        // in order.
        if (!hover) clicks.push_back(kind);
    }
    void select_by_rectangle(int l, int t, int r, int b, bool crossing) override {
        band = {l, t, r, b};
        band_crossing = crossing;
        ++bands;
    }
    void start_drag_out() override { ++drag_outs; }
    void notify_hover(Ifc_Product*) override { ++hover_notices; }
    void move_selected(const Vector3d& offset) override { moves.push_back(offset); }
    void cutting_plane_moved(double offset) override { plane_moves.push_back(offset); }
    bool has_selection() const override { return selection; }
    void zoom_to_nearest_product(int, int) override { ++nearest_zooms; }

    std::vector<Vector3d> moves;
    std::vector<double> plane_moves;
    bool selection = false;
    int nearest_zooms = 0;

    // Not owned: a test points it at a local product that must outlive the events. Null means that
    // every pick hits nothing.
    Ifc_Product* under_cursor = nullptr;
    int picks = 0, hover_picks = 0, redraws = 0, invalidates = 0, popups = 0, bands = 0, drag_outs = 0;
    int hover_notices = 0;
    bool band_crossing = false;
    std::array<int, 4> band{};
    std::vector<int> clicks;
    // Milliseconds, advanced by hand. Events sent without a change in between happen at the same
    // instant.
    int64_t clock_ms = 10000;
    // history hands out the address of this object, so the entries made by the navigation can be
    // counted, inspected and undone from the test.
    Ifc_Undo_Redo undo{u"Undo", u"Redo"};
};

struct Rig {
    // The navigation receives the same objects the test holds, so a change to r.camera or
    // r.options between two events takes effect at the next one.
    Rig() : nav(camera, drag, frame, options, state, view) {
        // 500 units in front of the orbit centre, looking at it.
        camera.centre = Vector3d(5, 5, 0);
        // screen_axis points from the orbit centre towards the viewer, so adding a multiple of it
        // backs the camera away. The wheel tests measure distance along the same axis.
        camera.position = camera.centre + Vector3d::scaled(camera.screen_axis(), 500);
        camera.apply();
    }
    Vector3d centre_on_screen() {
        Vector3d c;
        // REQUIRE ends the test here when the centre cannot be projected, since the coordinates
        // compared afterwards would mean nothing.
        BOOST_REQUIRE(nav.project_centre(c));
        return c;
    }
    CentralCam camera, drag;
    Frame_State frame;
    ViewOptions options;
    Interaction_State state;
    Fake_View view;
    // Has to stay the last member: members are initialised in the order of declaration, and the
    // navigation is constructed from the six above it.
    View_Navigation nav;
};

// One drag and its result: dx and dy are pixels from the press, turn and tilt the degrees added to
// angle_z and angle_y. Halves are cut towards zero, so 3 pixels give 1 degree and -7 give -3, not
// -4.
struct Rotate_Row {
    int dx, dy;
    double turn, tilt;
};
// Boost prints the row with this when a case fails. It sits in the namespace of Rotate_Row so that
// argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& os, const Rotate_Row& r) {
    return os << "drag " << r.dx << ", " << r.dy;
}
// Half a degree per pixel counted from the press, in whole degrees.
const Rotate_Row rotate_rows[] = {
    {1, 0, 0, 0},     {2, 0, 1, 0},   {3, 0, 1, 0},     {20, 0, 10, 0},
    {-20, 0, -10, 0}, {0, 30, 0, 15}, {-7, -9, -3, -4},
};

// Sets the world box directly, without any geometry, as the ordering test needs nothing more. The
// caller owns the product and must keep it alive while raw pointers to it are in a list.
std::unique_ptr<Ifc_Product> product_at(Vector3d min, Vector3d max) {
    auto p = std::make_unique<Ifc_Product>();
    p->world_min = min;
    p->world_max = max;
    return p;
}

} // namespace

BOOST_AUTO_TEST_SUITE(view_navigation)

BOOST_DATA_TEST_CASE(left_drag_orbits_half_a_degree_per_pixel_from_the_press, bdata::make(rotate_rows), row) {
    Rig r;
    // The angles are compared as differences from these, so the test does not depend on where a
    // fresh camera points.
    const double z0 = r.camera.angle_z, y0 = r.camera.angle_y;
    r.nav.mouse_down(Mouse_Button::left, left_button, 100, 100);
    BOOST_TEST(r.frame.restart == 1);
    // Intermediate moves do not add up: the angle is measured from the press.
    r.nav.mouse_move(left_button, 100 + row.dx / 2, 100 + row.dy / 2);
    // For the row of 20 pixels the first move stands at 10 pixels and 5 degrees, this one at 20
    // and 10. Adding up the two moves would give 15.
    r.nav.mouse_move(left_button, 100 + row.dx, 100 + row.dy);
    BOOST_TEST(r.camera.angle_z == z0 + row.turn);
    BOOST_TEST(r.camera.angle_y == y0 + row.tilt);
}

// A press whose release never came to the view (a modal box a plug-in opened on the click took
// it) ends at the next move without a button or the next press of a button alone: that click
// picks, and the frames stop restarting. A second button pressed while the first is held (a zoom
// by left and middle) is no such press.
BOOST_AUTO_TEST_CASE(a_press_whose_release_never_came_ends_at_the_next_move_or_press) {
    // The two ways of ending the lost press share the rest of the script: afterwards a new press
    // has to pick once more and its release has to set restart back to 0.
    for (const bool by_move : {true, false}) {
        BOOST_TEST_CONTEXT((by_move ? "a move" : "a press")) {
            Rig r;
            r.nav.mouse_down(Mouse_Button::left, left_button, 100, 100);
            BOOST_TEST(r.frame.restart == 1);
            const int picks = r.view.picks;
            if (by_move) {
                // A button mask of 0 tells the navigation that nothing is held any more, although
                // no mouse_up arrived.
                r.nav.mouse_move(0, 120, 100);
                BOOST_TEST(r.frame.restart == 0);
            }
            // In the second pass the lost press is still open here. The mask holds the left button
            // alone, which marks this as a new press and not as a button added to the first.
            r.nav.mouse_down(Mouse_Button::left, left_button, 120, 100);
            BOOST_TEST(r.view.picks == picks + 1);
            r.nav.mouse_up(Mouse_Button::left, 0, 120, 100);
            BOOST_TEST(r.frame.restart == 0);
        }
    }
    Rig r;
    r.nav.mouse_down(Mouse_Button::left, left_button, 100, 100);
    const int picks = r.view.picks;
    // Here the mask holds both buttons, so the first press goes on: no new pick, and restart stays
    // at 1.
    r.nav.mouse_down(Mouse_Button::middle, left_button | middle_button, 100, 100);
    BOOST_TEST(r.view.picks == picks);
    BOOST_TEST(r.frame.restart == 1);
}

BOOST_AUTO_TEST_CASE(orbit_keeps_the_centre_where_it_was_on_screen) {
    Rig r;
    const Vector3d before = r.centre_on_screen();
    r.nav.mouse_down(Mouse_Button::left, left_button, 400, 300);
    // 60 pixels across and 50 up turn the camera by 30 degrees and tilt it by -25. The position
    // has to change along with the angles, or the centre would drift off its pixel.
    r.nav.mouse_move(left_button, 460, 250);
    const Vector3d after = r.centre_on_screen();
    BOOST_TEST(std::fabs(after.x - before.x) < 0.01);
    BOOST_TEST(std::fabs(after.y - before.y) < 0.01);
}

BOOST_AUTO_TEST_CASE(rotation_not_allowed_leaves_the_camera) {
    Rig r;
    // Turned off before the press, so the drag of 60 pixels, worth 30 degrees otherwise, must
    // leave angle_z exactly as it was.
    r.options.rotation_allowed = 0;
    const double z0 = r.camera.angle_z;
    r.nav.mouse_down(Mouse_Button::left, left_button, 100, 100);
    r.nav.mouse_move(left_button, 160, 100);
    BOOST_TEST(r.camera.angle_z == z0);
}

BOOST_AUTO_TEST_CASE(right_drag_pans_the_scene_with_the_mouse_and_opens_no_menu) {
    // Runs the same drag in perspective and, with a field of view of 0, in orthographic
    // projection. Pixels convert to world distance differently in the two, yet the result on
    // screen has to agree.
    for (double fov : {65.0, 0.0}) {
        Rig r;
        r.camera.field_of_view = fov;
        r.camera.reset_angles();
        if (fov == 0) {
            r.camera.scale = 0.05;
            // The camera position lives in scaled coordinates, so the centre is multiplied by the
            // scale before the camera is put on it.
            r.camera.position = Vector3d::scaled(r.camera.centre, r.camera.scale);
        }
        Ifc_Product wall;
        // With a product under the cursor a right click would open the menu, so the missing popup
        // below is due to the drag alone.
        r.view.under_cursor = &wall;
        const Vector3d before = r.centre_on_screen();
        const double angle_z = r.camera.angle_z;
        r.nav.mouse_down(Mouse_Button::right, right_button, 300, 300);
        r.nav.mouse_move(right_button, 330, 310);
        r.nav.mouse_move(right_button, 350, 280);
        const Vector3d after = r.centre_on_screen();
        // The drag ends at 350, 280 after a press at 300, 300, so the centre has to move by 50 and
        // -20 pixels. Half a pixel is left for rounding.
        BOOST_TEST(std::fabs(after.x - before.x - 50) < 0.5, "fov " << fov << " " << after);
        BOOST_TEST(std::fabs(after.y - before.y + 20) < 0.5, "fov " << fov << " " << after);
        BOOST_TEST(r.camera.angle_z == angle_z);
        r.nav.mouse_up(Mouse_Button::right, 0, 350, 280);
        BOOST_TEST(r.view.popups == 0);
        // The frames stop restarting once the button is up, so hovering works again.
        BOOST_TEST(r.frame.restart == 0);
        BOOST_TEST(r.nav.hover_flag);
    }
}

BOOST_AUTO_TEST_CASE(right_click_on_a_product_opens_the_popup_menu) {
    Rig r;
    Ifc_Product wall;
    r.view.under_cursor = &wall;
    r.nav.mouse_down(Mouse_Button::right, right_button, 300, 300);
    // Two pixels across and one down from the press still count as a click, so a slightly unsteady
    // hand gets the menu.
    r.nav.mouse_up(Mouse_Button::right, 0, 302, 301);
    BOOST_TEST(r.view.popups == 1);
    r.view.under_cursor = nullptr;
    r.nav.mouse_down(Mouse_Button::right, right_button, 300, 300);
    r.nav.mouse_up(Mouse_Button::right, 0, 300, 300);
    // The count stays at 1: the second click is just as still, but its pick found nothing to open
    // a menu for.
    BOOST_TEST(r.view.popups == 1);
}

BOOST_AUTO_TEST_CASE(a_click_is_a_release_within_three_pixels) {
    Rig r;
    r.nav.mouse_down(Mouse_Button::left, left_button, 100, 100);
    r.nav.mouse_up(Mouse_Button::left, 0, 102, 98);
    r.nav.mouse_down(Mouse_Button::left, left_button | ctrl_key, 100, 100);
    // The mask at a release no longer holds the button, but it does hold ctrl, and the click is
    // reported as kind 3 instead of 1.
    r.nav.mouse_up(Mouse_Button::left, ctrl_key, 100, 100);
    // The extra parentheses keep the macro from splitting its argument at the commas inside the
    // braces. The same is done wherever a braced list is compared.
    BOOST_TEST((r.view.clicks == std::vector<int>{1, 3}));
    r.nav.mouse_down(Mouse_Button::left, left_button, 100, 100);
    // Three pixels is the first distance that is no longer a click; the two pixels above still
    // were. The drag adds nothing to clicks.
    r.nav.mouse_move(left_button, 103, 100);
    r.nav.mouse_up(Mouse_Button::left, 0, 103, 100);
    BOOST_TEST(r.view.clicks.size() == 2u);
    BOOST_TEST(r.frame.restart == 0);
    BOOST_TEST(r.nav.hover_flag);
    // The press picked the pivot each time.
    BOOST_TEST(r.view.picks == 3);
}

BOOST_AUTO_TEST_CASE(alt_press_does_not_pick) {
    Rig r;
    // The only difference from a plain left press is alt, and it is enough to skip the pick, so
    // the pivot is not taken from the cursor.
    r.nav.mouse_down(Mouse_Button::left, left_button | alt_key, 100, 100);
    BOOST_TEST(r.view.picks == 0);
}

BOOST_AUTO_TEST_CASE(rubber_band_direction_chooses_window_or_crossing_selection) {
    Rig r;
    r.nav.mouse_down(Mouse_Button::left, left_button | ctrl_key, 100, 100);
    r.nav.mouse_move(left_button | ctrl_key, 200, 150);
    r.nav.mouse_up(Mouse_Button::left, ctrl_key, 200, 150);
    BOOST_TEST(r.view.bands == 1);
    // Dragged from left to right the band is a window, not a crossing selection. The horizontal
    // direction decides: the second band also runs downwards but goes to the left, and is a
    // crossing.
    BOOST_TEST(!r.view.band_crossing);
    BOOST_TEST((r.view.band == std::array<int, 4>{100, 100, 200, 150}));
    BOOST_TEST(r.view.clicks.empty());
    r.nav.mouse_down(Mouse_Button::left, left_button | ctrl_key, 300, 300);
    r.nav.mouse_move(left_button | ctrl_key, 250, 320);
    r.nav.mouse_up(Mouse_Button::left, ctrl_key, 250, 320);
    BOOST_TEST(r.view.band_crossing);
    // The corners arrive sorted as left, top, right, bottom: a drag from 300 to 250 gives 250
    // first, so the host need not sort them.
    BOOST_TEST((r.view.band == std::array<int, 4>{250, 300, 300, 320}));
}

BOOST_AUTO_TEST_CASE(continuous_rotation_makes_one_undo_entry_per_pause_free_span) {
    Rig r;
    // A copy, since the drags below change the camera itself. It is the state the two undo steps
    // must bring back.
    const CentralCam start = r.camera;
    r.nav.mouse_down(Mouse_Button::left, left_button, 100, 100);
    for (int i = 1; i <= 30; ++i) {
        // Steps of 100 ms stay below the half second that splits entries. The whole drag lasts
        // longer than that, so the pause is measured from the previous step and not from the start
        // of the entry.
        r.view.clock_ms += 100; // three seconds of steady dragging
        r.nav.mouse_move(left_button, 100 + 4 * i, 100);
    }
    BOOST_TEST(r.view.undo.count() == 1);
    auto* entry = dynamic_cast<Ifc_Undo_Cam*>(r.view.undo.step(0));
    // The cast gives null for another kind of entry, and REQUIRE stops before the pointer is used.
    BOOST_REQUIRE(entry != nullptr);
    BOOST_TEST(entry->before.angle_z == start.angle_z);
    // The single entry keeps its first before and takes the latest after: 120 pixels, hence 60
    // degrees, in one undo step.
    BOOST_TEST(entry->after.angle_z == r.camera.angle_z);
    BOOST_TEST(entry->after.position == r.camera.position);
    r.nav.mouse_up(Mouse_Button::left, 0, 220, 100);
    // After a pause of more than half a second the next drag gets its own entry.
    r.view.clock_ms += 600;
    r.nav.mouse_down(Mouse_Button::left, left_button, 100, 100);
    r.nav.mouse_move(left_button, 140, 100);
    BOOST_TEST(r.view.undo.count() == 2);
    r.view.undo.undo();
    r.view.undo.undo();
    BOOST_TEST(r.camera.angle_z == start.angle_z);
    BOOST_TEST(r.camera.position == start.position);
}

BOOST_AUTO_TEST_CASE(orthographic_wheel_zooms_by_fixed_factors_within_the_limits) {
    Rig r;
    r.camera.field_of_view = 0;
    r.camera.reset_angles();
    r.camera.scale = 1.0;
    // Narrow limits, so that a few turns reach both ends.
    r.nav.limits = Zoom_Limits{0.5, 2.0};
    r.nav.wheel_zoom(-1, 400, 300, false, false);
    BOOST_TEST(r.camera.scale == 1.2, boost::test_tools::tolerance(1e-12));
    // Only the sign of the turn counts: -7 multiplies by 1.2 once, as -1 does, giving 1.44. A
    // positive turn multiplies by 0.8, so 3 gives 1.152.
    r.nav.wheel_zoom(-7, 400, 300, false, false);
    BOOST_TEST(r.camera.scale == 1.44, boost::test_tools::tolerance(1e-12));
    r.nav.wheel_zoom(3, 400, 300, false, false);
    BOOST_TEST(r.camera.scale == 1.152, boost::test_tools::tolerance(1e-12));
    for (int i = 0; i < 10; ++i)
        r.nav.wheel_zoom(-1, 400, 300, false, false);
    // The scale goes 1.38, 1.66, 1.99 and would then be 2.39. It stops on the limit itself, which
    // is why the comparison needs no tolerance.
    BOOST_TEST(r.camera.scale == 2.0);
    for (int i = 0; i < 20; ++i)
        r.nav.wheel_zoom(1, 400, 300, false, false);
    BOOST_TEST(r.camera.scale == 0.5);
    BOOST_TEST(r.frame.interaction == 1);
}

BOOST_AUTO_TEST_CASE(perspective_wheel_moves_a_quarter_closer_and_keeps_the_pivot_pixel) {
    Rig r;
    const Vector3d axis = r.camera.screen_axis();
    // The pivot is the orbit centre in scaled coordinates, the same space as the camera position,
    // so the two can be subtracted.
    const Vector3d pivot = Vector3d::scaled(r.camera.centre, r.camera.scale);
    const double d0 = (r.camera.position - pivot).dot(axis);
    const Vector3d before = r.centre_on_screen();
    r.nav.wheel_zoom(-1, 400, 300, false, false);
    const double d1 = (r.camera.position - pivot).dot(axis);
    // 500 units become 375. The share is taken from the current distance, so steps shrink as the
    // camera comes closer.
    BOOST_TEST(d1 == 0.75 * d0, boost::test_tools::tolerance(1e-6));
    const Vector3d after = r.centre_on_screen();
    BOOST_TEST(std::fabs(after.x - before.x) <= 1.0);
    BOOST_TEST(std::fabs(after.y - before.y) <= 1.0);
    r.nav.wheel_zoom(2, 400, 300, true, false);
    const double d2 = (r.camera.position - pivot).dot(axis);
    // Backing off with the fourth argument set takes a sixth of the distance: 375 becomes 437.5.
    BOOST_TEST(d2 == d1 + d1 / 6, boost::test_tools::tolerance(1e-6));
    // Near the pivot the step is at least the near plane.
    r.camera.position = pivot + Vector3d::scaled(axis, 4);
    r.nav.wheel_zoom(-1, 400, 300, false, false);
    // A quarter of the 4 units left would be a step of 1; the near plane distance is used in its
    // place.
    BOOST_TEST((r.camera.position - pivot).dot(axis) == 4.0 - r.camera.near_plane,
               boost::test_tools::tolerance(1e-6));
}

BOOST_AUTO_TEST_CASE(wheel_repick_leaves_no_restarting_frame_behind) {
    Rig r;
    // The frame has to be complete before the turn, as the tests below show that an unfinished one
    // is treated differently. The fifth argument asks for the new pick.
    r.frame.pass = Frame_State::last_pass;
    r.nav.wheel_zoom(-1, 400, 300, false, true);
    BOOST_TEST(r.view.picks == 1);
    BOOST_TEST(r.frame.restart == 0);
    BOOST_TEST(r.nav.hover_flag);
    BOOST_TEST(r.frame.interaction == 1);
}

// While the picture is still being drawn the pivot is picked again only where the cursor has
// moved, in either direction: sliding along a track drawn across the view moves it along one axis.
BOOST_AUTO_TEST_CASE(wheel_picks_again_where_the_cursor_moved_along_either_axis) {
    Rig r;
    r.nav.wheel_zoom(-1, 600, 150, false, true);
    BOOST_TEST(r.view.picks == 1);
    // The picture must still be unfinished here, or the next turn would not show that the pivot is
    // kept while the cursor rests.
    BOOST_TEST(!r.frame.is_complete());
    r.nav.wheel_zoom(-1, 600, 150, false, true);
    BOOST_TEST(r.view.picks == 1); // the cursor stayed: the pivot under it stays
    r.nav.wheel_zoom(-1, 680, 150, false, true);
    BOOST_TEST(r.view.picks == 2);
    r.nav.wheel_zoom(-1, 680, 60, false, true);
    BOOST_TEST(r.view.picks == 3);
}

// Nothing under the cursor (beside a thin track): the wheel zooms towards the cursor all the same,
// the pivot moved onto the cursor's ray at the depth it had, and stays under the cursor.
BOOST_AUTO_TEST_CASE(wheel_beside_everything_zooms_towards_the_cursor) {
    Rig r;
    r.frame.pass = Frame_State::last_pass;
    const double depth = r.centre_on_screen().z;
    r.nav.wheel_zoom(-1, 600, 150, false, true);
    BOOST_TEST(r.view.picks == 1);
    Vector3d at = r.centre_on_screen();
    // Pixel 600 spans 600 to 601, so its middle, 600.5, is where the cursor's ray passes.
    BOOST_TEST(std::fabs(at.x - 600.5) <= 1.0);
    BOOST_TEST(std::fabs(at.y - 150.5) <= 1.0);
    for (int i = 0; i < 3; ++i)
        r.nav.wheel_zoom(-1, 600, 150, false, true);
    // Each pan is whole pixels: a third of a pixel a notch at most.
    at = r.centre_on_screen();
    BOOST_TEST(std::fabs(at.x - 600.5) <= 2.0);
    BOOST_TEST(std::fabs(at.y - 150.5) <= 2.0);
    // A smaller projected depth is nearer to the viewer, so staying under the cursor did not come
    // at the cost of the zoom.
    BOOST_TEST(at.z < depth); // closer
}

BOOST_AUTO_TEST_CASE(drag_out_starts_only_past_four_pixels) {
    Rig r;
    r.options.drag_mode = 1;
    r.nav.mouse_down(Mouse_Button::left, left_button, 100, 100);
    // Four pixels along both axes at once do not start the drag; five along one axis do.
    r.nav.mouse_move(left_button, 104, 96);
    BOOST_TEST(r.view.drag_outs == 0);
    r.nav.mouse_move(left_button, 105, 100);
    BOOST_TEST(r.view.drag_outs == 1);
    // Starting the drag-out also ends the press as far as the frames go, without waiting for a
    // release. Later moves with the button down start no second one.
    BOOST_TEST(r.frame.restart == 0);
    r.nav.mouse_move(left_button, 120, 100);
    BOOST_TEST(r.view.drag_outs == 1);
}

BOOST_AUTO_TEST_CASE(hover_follows_the_product_under_the_cursor_on_a_complete_frame) {
    Rig r;
    Ifc_Product wall;
    r.nav.mouse_move(0, 10, 10);
    BOOST_TEST(r.view.hover_picks == 0); // frame not complete yet
    r.frame.pass = Frame_State::last_pass;
    r.view.under_cursor = &wall;
    r.nav.mouse_move(0, 10, 10);
    r.nav.mouse_move(0, 11, 10);
    BOOST_TEST(r.view.hover_picks == 2);
    // Two picks but one notice: the second move finds the same product, so the host is told only
    // about a change.
    BOOST_TEST(r.view.hover_notices == 1);
    BOOST_TEST(r.nav.hover_list.size() == 1u);
    r.nav.mouse_leave();
    BOOST_TEST(r.nav.hover_list.empty());
}

BOOST_AUTO_TEST_CASE(depth_sort_draws_the_farthest_first_and_interaction_order_the_near_and_large_first) {
    Rig r;
    r.camera.position = Vector3d(0, 0, 0);
    r.camera.angle_y = 0;
    r.camera.angle_z = 0; // looking along -x
    auto near_small = product_at({-1.1, 0, 0}, {-1, 0.1, 0.1});
    auto far_large = product_at({-50, 0, 0}, {-40, 5, 5});
    auto middle_small = product_at({-10.1, 0, 0}, {-10, 0.1, 0.1});
    // The vectors only borrow the products; the three unique_ptr above own them until the test
    // ends.
    std::vector<Ifc_Product*> products{near_small.get(), far_large.get(), middle_small.get()};
    std::vector<Ifc_Product*> order = products;
    r.nav.sort_by_depth(order);
    BOOST_TEST((order == std::vector<Ifc_Product*>{far_large.get(), middle_small.get(), near_small.get()}));
    r.camera.centre = Vector3d(-1, 0, 0);
    // The list still holds the depth order from above, so a result of near, far, middle shows that
    // it is filled anew from products.
    r.nav.order_for_interaction(products, order);
    // near_small lies within 2 of the centre, far_large is large; middle_small comes last.
    BOOST_TEST((order == std::vector<Ifc_Product*>{near_small.get(), far_large.get(), middle_small.get()}));
    BOOST_TEST(middle_small->sort_key > 4.0f);
    // With sorting switched off the list has to come back in the order it went in.
    r.nav.depth_sorting = false;
    std::vector<Ifc_Product*> untouched = products;
    r.nav.sort_by_depth(untouched);
    BOOST_TEST((untouched == products));
}

BOOST_AUTO_TEST_CASE(fly_mode_turns_the_camera_in_place) {
    Rig r;
    r.nav.fly_mode = true;
    // An orbit would swing the position around the centre. Flying has to leave it exactly as it is
    // and change the angles only, by the same half degree per pixel.
    const Vector3d position = r.camera.position;
    r.nav.mouse_down(Mouse_Button::left, left_button, 100, 100);
    r.nav.mouse_move(left_button, 120, 110);
    BOOST_TEST(r.camera.position == position);
    BOOST_TEST(r.camera.angle_z == -45.0 + 10);
    BOOST_TEST(r.camera.angle_y == 30.0 + 5);
}

BOOST_AUTO_TEST_CASE(fly_wheel_steps_are_bounded_and_level_without_a_product_under_the_cursor) {
    Rig r;
    r.nav.fly_mode = true;
    r.nav.fly_max_step = 100;
    const Vector3d axis = r.camera.screen_axis();
    // The view axis without its height, brought back to length 1, so that the dot product below
    // gives the distance travelled horizontally.
    Vector3d level(axis.x, axis.y, 0);
    level.normalize();
    Vector3d before = r.camera.position;
    // Nothing hovered: exactly the maximum step, horizontally, and no pan.
    r.nav.wheel_zoom(-1, 100, 100, false, false);
    Vector3d moved = r.camera.position - before;
    BOOST_TEST(moved.z == 0.0);
    BOOST_TEST(moved.length() == 100.0, boost::test_tools::tolerance(1e-6));
    // Negative because the axis points towards the viewer and the step goes forward. With a length
    // of 100 as well, the step has no sideways part, though the cursor is off the middle.
    BOOST_TEST(moved.dot(level) == -100.0, boost::test_tools::tolerance(1e-6));
    // A product under the cursor: at least 500, along the view axis (d / 4 is 125 here).
    Ifc_Product wall;
    r.nav.hovered = &wall;
    r.nav.fly_max_step = 10000;
    r.camera.position = r.camera.centre + Vector3d::scaled(axis, 500);
    before = r.camera.position;
    r.nav.wheel_zoom(-1, 400, 300, false, false);
    const Vector3d pivot = Vector3d::scaled(r.camera.centre, r.camera.scale);
    // The step is the larger of 500 and 125, and the limit of 10000 does not cut it. From 500
    // units away it ends level with the pivot.
    BOOST_TEST((r.camera.position - pivot).dot(axis) == 0.0, boost::test_tools::tolerance(1e-6));
}

BOOST_AUTO_TEST_CASE(shift_drag_moves_the_selection_with_locked_axes_left_out) {
    Rig r;
    // Index 2 is z. The drag also goes upwards on the screen, so without the lock some of it could
    // end up in z.
    r.options.move_allowed[2] = 0;
    r.nav.mouse_down(Mouse_Button::left, left_button | shift_key, 300, 300);
    r.nav.mouse_move(left_button | shift_key, 340, 280);
    // Each move reports its own offset to the host, so one move gives one entry, and REQUIRE
    // guards the access to it below.
    BOOST_REQUIRE(r.view.moves.size() == 1u);
    BOOST_TEST(r.view.moves[0].z == 0.0);
    BOOST_TEST(r.view.moves[0].length() > 0);
    // The camera stays where it was.
    BOOST_TEST(r.camera.angle_z == -45.0);
}

BOOST_AUTO_TEST_CASE(shift_drag_with_cutting_moves_the_current_plane_and_the_orbit_centre_along_its_normal) {
    Rig r;
    CuttingPlane plane;
    plane.normal = Vector3d(0, 0, 1);
    r.options.cutting_planes.push_back(plane);
    r.options.cutting = 1;
    const Vector3d centre = r.camera.centre;
    r.nav.mouse_down(Mouse_Button::left, left_button | shift_key, 300, 300);
    r.nav.mouse_move(left_button | shift_key, 300, 250);
    BOOST_REQUIRE(r.view.plane_moves.size() == 1u);
    const double f = r.view.plane_moves[0];
    BOOST_TEST(f != 0.0);
    // The centre goes by the negative of the offset reported to the host, along the plane's normal
    // only. With the normal on z, x has to stay untouched.
    BOOST_TEST(r.camera.centre.z == centre.z - f, boost::test_tools::tolerance(1e-9));
    BOOST_TEST(r.camera.centre.x == centre.x);
    BOOST_TEST(r.view.moves.empty());
    // Without a valid current plane nothing moves.
    r.options.current_plane = 3;
    r.nav.mouse_move(left_button | shift_key, 300, 200);
    BOOST_TEST(r.view.plane_moves.size() == 1u);
}

BOOST_AUTO_TEST_CASE(double_click_zooms_to_the_nearest_product_only_without_a_selection) {
    Rig r;
    r.nav.mouse_down(Mouse_Button::left, left_button, 100, 100);
    // The double click arrives while the button is still down. The release after it is swallowed,
    // so clicks stays empty.
    r.nav.double_click();
    r.nav.mouse_up(Mouse_Button::left, 0, 100, 100);
    BOOST_TEST(r.view.nearest_zooms == 1);
    BOOST_TEST(r.view.clicks.empty());
    r.view.selection = true;
    r.nav.mouse_down(Mouse_Button::left, left_button, 100, 100);
    r.nav.double_click();
    r.nav.mouse_up(Mouse_Button::left, 0, 100, 100);
    // The count does not grow while something is selected, but that release is swallowed too: in
    // the end clicks holds just the last one.
    BOOST_TEST(r.view.nearest_zooms == 1);
    // The next plain click is a click again.
    r.nav.mouse_down(Mouse_Button::left, left_button, 100, 100);
    r.nav.mouse_up(Mouse_Button::left, 0, 100, 100);
    BOOST_TEST(r.view.clicks.size() == 1u);
}

BOOST_AUTO_TEST_SUITE_END()
