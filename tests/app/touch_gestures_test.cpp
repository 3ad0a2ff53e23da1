// Two-finger gestures of the 3D view: the translator's recognition from touch points, and the
// main window driven through a touch screen as a user touches it, checked on the camera.
#include "app/Ifc_view_3d.h"
#include "x_server_support.h"
#include "app/view_link.h"
#include "app/view_touch.h"
#include "app_test_support.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/radial_menu.h"
#include "program_support.h"
#include "render/central_cam.h"
#include "render/ifc_renderer.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPointingDevice>
#include <QtGui/QScreen>
#include <QtGui/QStyleHints>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cmath>
#include <numbers>
#include <ostream>

namespace bdata = boost::unit_test::data;

namespace {

using State = Touch_Point::State;

struct Recorded_Gestures {
    Touch_Gestures gestures{[this](const Gesture_Event_Info& info) { events.push_back(info); }};
    std::vector<Gesture_Event_Info> events;
    const QRectF area{0, 0, 400, 300};

    bool feed(std::vector<Touch_Point> points, long long ms) { return gestures.feed(points, area, ms); }
    int count(int id) const {
        int n = 0;
        for (const Gesture_Event_Info& e : events)
            n += e.gesture_id == id;
        return n;
    }
    const Gesture_Event_Info& last(int id) const {
        for (auto e = events.rbegin(); e != events.rend(); ++e)
            if (e->gesture_id == id) return *e;
        throw std::runtime_error("no such gesture");
    }
};

struct Tap_Row {
    const char* name;
    long long release_ms; // when both fingers lift, from the first press
    double drift_px;      // how far the second finger slides meanwhile
    bool is_tap;
};
std::ostream& operator<<(std::ostream& out, const Tap_Row& row) {
    return out << row.name;
}
const Tap_Row tap_rows[] = {
    {"quick and still", 120, 0, true},
    {"quick with a small tremble", 150, 3, true},
    {"too slow", 600, 0, false},
    {"sliding", 120, 12, false},
};

} // namespace

BOOST_AUTO_TEST_SUITE(touch_translator)

BOOST_AUTO_TEST_CASE(one_finger_is_left_to_the_mouse) {
    Recorded_Gestures r;
    BOOST_TEST(!r.feed({{1, State::pressed, {100, 100}}}, 0));
    BOOST_TEST(!r.feed({{1, State::moved, {150, 100}}}, 10));
    BOOST_TEST(!r.feed({{1, State::released, {150, 100}}}, 20));
    BOOST_TEST(r.events.empty());
}

BOOST_AUTO_TEST_CASE(two_fingers_report_distance_turn_and_centre_and_keep_their_events) {
    Recorded_Gestures r;
    BOOST_TEST(!r.feed({{1, State::pressed, {100, 100}}}, 0));
    // A resting finger keeps its place whatever position its event repeats (QTest sends none).
    BOOST_TEST(r.feed({{1, State::stationary, {0, 0}}, {2, State::pressed, {200, 100}}}, 5));
    BOOST_TEST_REQUIRE(r.count(gesture_zoom) == 1);
    BOOST_TEST(r.last(gesture_zoom).begin);
    BOOST_TEST(r.last(gesture_zoom).distance == 100);
    BOOST_TEST(r.last(gesture_rotate).begin);
    // The second finger circles a quarter turn counter-clockwise about the first and moves out.
    BOOST_TEST(r.feed({{1, State::stationary, {100, 100}}, {2, State::moved, {100, -100}}}, 50));
    BOOST_TEST(r.last(gesture_zoom).distance == 200);
    BOOST_TEST(r.last(gesture_rotate).angle == std::numbers::pi / 2, boost::test_tools::tolerance(1e-9));
    BOOST_TEST(r.last(gesture_zoom).location == QPoint(100, 0));
    // Lifting the second finger ends the gesture; the first finger stays the gesture's, and
    // its release goes back to Qt, which ends its mouse press with it.
    BOOST_TEST(r.feed({{1, State::stationary, {100, 100}}, {2, State::released, {100, -100}}}, 60));
    BOOST_TEST(r.last(gesture_zoom).end);
    BOOST_TEST(r.feed({{1, State::moved, {140, 100}}}, 70));
    BOOST_TEST(!r.feed({{1, State::released, {140, 100}}}, 80));
    BOOST_TEST(!r.gestures.owns_touches());
}

BOOST_AUTO_TEST_CASE(turning_past_half_a_turn_keeps_counting) {
    Recorded_Gestures r;
    r.feed({{1, State::pressed, {200, 150}}}, 0);
    r.feed({{1, State::stationary, {200, 150}}, {2, State::pressed, {250, 150}}}, 1);
    for (int step = 1; step <= 10; ++step) {
        const double a = step * 30 * std::numbers::pi / 180;
        r.feed({{1, State::stationary, {200, 150}},
                {2, State::moved, {200 + 50 * std::cos(a), 150 - 50 * std::sin(a)}}},
               1 + step);
    }
    BOOST_TEST(r.last(gesture_rotate).angle == 300 * std::numbers::pi / 180,
               boost::test_tools::tolerance(1e-9));
}

BOOST_AUTO_TEST_CASE(a_second_finger_outside_the_view_makes_no_gesture) {
    Recorded_Gestures r;
    r.feed({{1, State::pressed, {100, 100}}}, 0);
    BOOST_TEST(!r.feed({{1, State::stationary, {100, 100}}, {2, State::pressed, {500, 100}}}, 5));
    BOOST_TEST(!r.feed({{1, State::moved, {120, 100}}, {2, State::moved, {520, 100}}}, 10));
    BOOST_TEST(r.events.empty());
}

BOOST_DATA_TEST_CASE(two_quick_still_touches_are_a_tap, bdata::make(tap_rows), row) {
    Recorded_Gestures r;
    r.feed({{1, State::pressed, {100, 100}}}, 0);
    r.feed({{1, State::stationary, {100, 100}}, {2, State::pressed, {160, 120}}}, 20);
    r.feed({{1, State::stationary, {100, 100}}, {2, State::moved, {160 + row.drift_px, 120}}}, 40);
    r.feed({{1, State::released, {100, 100}}, {2, State::released, {160 + row.drift_px, 120}}},
           row.release_ms);
    BOOST_TEST(r.count(gesture_two_finger_tap) == (row.is_tap ? 1 : 0));
    if (row.is_tap) BOOST_TEST(r.last(gesture_two_finger_tap).location == QPoint(130, 110));
}

BOOST_AUTO_TEST_SUITE_END()

namespace {

// The window shown on the X server with its view in place, and a camera that looks at the
// origin from 20000 units away, tilted and turned, so that every move shows in its numbers.
struct Touched_Window {
    Touched_Window() {
        window.show();
        BOOST_TEST_REQUIRE(QTest::qWaitForWindowExposed(&window));
        // The view shows once the window's show has laid out the panels.
        (void)QTest::qWaitFor([&] { return window.view->isVisible(); }, 60000);
        BOOST_TEST_REQUIRE(window.view->isVisible());
        // On a busy machine the panels may still be placed after the view first shows: wait
        // until the view's place has stayed the same for a while, so the touches land where
        // the test means them to.
        QRect last = view_place();
        for (int steady = 0, i = 0; steady < 5 && i < 300; ++i) {
            QTest::qWait(20);
            const QRect now = view_place();
            steady = now == last ? steady + 1 : 0;
            last = now;
        }
        QTest::qWait(100);
        CentralCam& c = camera();
        c.scale = 1;
        c.centre = {0, 0, 0};
        c.angle_y = -60;
        c.angle_z = 30;
        const OpenGL::Vector3d out = c.screen_axis();
        c.position = OpenGL::Vector3d::scaled(out, 20000);
        // Presses of one case must not pair with the last one's into a double click.
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    }
    QRect view_place() const { return QRect(window.view->mapTo(&window, QPoint(0, 0)), window.view->size()); }
    CentralCam& camera() { return window.renderer().camera; }
    double pivot_distance() {
        const OpenGL::Vector3d d = camera().scaled_position() - camera().centre;
        return std::sqrt(d.dot(d));
    }
    QPoint middle() const { return window.view->rect().center(); }
    // The sample wall opened (the ring's camera commands are greyed while no model is): the
    // window's radial menu.
    Radial_Menu& open_the_wall() {
        BOOST_TEST_REQUIRE(
            window.open_file(QString::fromUtf8(TESSALINE_SAMPLES_DIR
                                               "/buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc")
                                 .toStdWString()));
        QApplication::processEvents();
        BOOST_TEST_REQUIRE(window.radial_menu != nullptr);
        return *window.radial_menu;
    }

    Tfrm_ifc_view window;
    QPointingDevice* screen = touch_screen();

    static QPointingDevice* touch_screen() {
        static QPointingDevice* device = QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
        return device;
    }
};

// Two fingers set down at half_width either side of the middle, then moved to each of the
// spreads in turn, then lifted.
void pinch(Touched_Window& w, int half_width, std::initializer_list<int> spreads) {
    const QPoint m = w.middle();
    QWidget* view = w.window.view;
    QTest::touchEvent(view, w.screen).press(0, m - QPoint(half_width, 0));
    QTest::touchEvent(view, w.screen).stationary(0).press(1, m + QPoint(half_width, 0));
    int last = half_width;
    for (int spread : spreads) {
        QTest::touchEvent(view, w.screen).move(0, m - QPoint(spread, 0)).move(1, m + QPoint(spread, 0));
        last = spread;
    }
    QTest::touchEvent(view, w.screen).release(0, m - QPoint(last, 0)).release(1, m + QPoint(last, 0));
}

// Two fingers 100 pixels either side of the middle turned counter-clockwise by each angle in turn.
void twist(Touched_Window& w, std::initializer_list<double> degrees) {
    const QPoint m = w.middle();
    QWidget* view = w.window.view;
    auto at = [&m](double deg) {
        const double a = deg * std::numbers::pi / 180;
        return QPoint(static_cast<int>(std::lround(100 * std::cos(a))),
                      static_cast<int>(std::lround(-100 * std::sin(a))));
    };
    QTest::touchEvent(view, w.screen).press(0, m - at(0));
    QTest::touchEvent(view, w.screen).stationary(0).press(1, m + at(0));
    double last = 0;
    for (double d : degrees) {
        QTest::touchEvent(view, w.screen).move(0, m - at(d)).move(1, m + at(d));
        last = d;
    }
    QTest::touchEvent(view, w.screen).release(0, m - at(last)).release(1, m + at(last));
}

} // namespace

BOOST_AUTO_TEST_SUITE(touch_gestures, *boost::unit_test::precondition(On_X_Server()) *
                                          boost::unit_test::fixture<Gpu_Warning_Taken>())

BOOST_AUTO_TEST_CASE(spreading_two_fingers_moves_closer_to_the_pivot_and_pinching_moves_away) {
    Touched_Window w;
    const double start = w.pivot_distance();
    pinch(w, 50, {70, 90, 110, 130, 150});
    const double spread = w.pivot_distance();
    BOOST_TEST(spread < start);
    pinch(w, 150, {130, 110, 90, 70, 50});
    BOOST_TEST(w.pivot_distance() > spread);
}

BOOST_AUTO_TEST_CASE(turning_two_fingers_turns_the_camera_about_the_vertical_through_the_pivot) {
    Touched_Window w;
    const CentralCam before = w.camera();
    const double start_distance = w.pivot_distance();
    twist(w, {5, 10, 15, 20, 25, 30});
    const CentralCam& after = w.camera();
    // Turned counter-clockwise on the screen, the eye goes round clockwise seen from above:
    // the model follows the fingers. The fingers sit on whole pixels, so their line turns by
    // 30 degrees within a third of a degree.
    BOOST_TEST(std::abs(after.angle_z - before.angle_z - 30) < 0.35);
    BOOST_TEST(after.angle_y == before.angle_y);
    const auto heading = [](const CentralCam& c) {
        const OpenGL::Vector3d d = c.scaled_position() - c.centre;
        return std::atan2(d.y, d.x) * 180 / std::numbers::pi;
    };
    BOOST_TEST(std::remainder(heading(after) - heading(before), 360.0) == before.angle_z - after.angle_z,
               boost::test_tools::tolerance(1e-6));
    BOOST_TEST(after.position.z == before.position.z, boost::test_tools::tolerance(1e-6));
    BOOST_TEST(w.pivot_distance() == start_distance, boost::test_tools::tolerance(1e-9));
}

BOOST_AUTO_TEST_CASE(moves_below_the_thresholds_and_a_two_finger_tap_leave_the_camera_alone) {
    Touched_Window w;
    const std::vector<double> before = w.window.view_link().camera();
    pinch(w, 60, {61, 62, 63, 64, 65}); // from 120 to 130 pixels apart: not more than 10
    twist(w, {0.4, 0.8});               // less than a degree
    const QPoint m = w.middle();
    QTest::touchEvent(w.window.view, w.screen).press(0, m).press(1, m + QPoint(60, 0));
    QTest::touchEvent(w.window.view, w.screen).release(0, m).release(1, m + QPoint(60, 0));
    BOOST_TEST(w.window.view_link().camera() == before, boost::test_tools::per_element());
    if (w.window.radial_menu != nullptr) w.window.radial_menu->close();
}

BOOST_AUTO_TEST_CASE(a_two_finger_tap_pops_the_radial_menu_up_where_the_fingers_were) {
    Touched_Window w;
    Radial_Menu* menu = &w.open_the_wall();
    BOOST_TEST(!menu->isVisible());
    const QPoint m = w.middle() + QPoint(-70, 40);
    QTest::touchEvent(w.window.view, w.screen).press(0, m).press(1, m + QPoint(60, 0));
    QTest::touchEvent(w.window.view, w.screen).release(0, m).release(1, m + QPoint(60, 0));
    BOOST_TEST_REQUIRE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 3000));
    // Its middle is where the tap was: halfway between the fingers.
    const QPoint tap = w.window.view->mapToGlobal(m + QPoint(30, 0));
    const QPoint middle = menu->mapToGlobal(QPoint(Radial_Menu::diameter / 2, Radial_Menu::diameter / 2));
    BOOST_TEST(std::abs(middle.x() - tap.x()) <= 1);
    BOOST_TEST(std::abs(middle.y() - tap.y()) <= 1);
    // The ring holds the view commands with their pictures, each on a button of its own.
    const QList<QAction*> links = menu->shown_links();
    BOOST_TEST_REQUIRE(links.size() >= 6);
    BOOST_TEST(links.front()->objectName() == QStringLiteral("btn_zoom_all"));
    for (int i = 0; i < links.size(); ++i) {
        BOOST_TEST(!links[i]->icon().isNull());
        for (int j = 0; j < i; ++j)
            BOOST_TEST(!menu->link_rect(links[i]).intersects(menu->link_rect(links[j])));
    }
    QTest::qWait(50);
    menu->grab().save("radial_menu.png");
    if (QScreen* screen = QGuiApplication::primaryScreen())
        screen->grabWindow(0).save("radial_menu_over_window.png");
    // A tap on the middle closes it.
    QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(Radial_Menu::diameter / 2, Radial_Menu::diameter / 2));
    BOOST_TEST(!menu->isVisible());
    // A tap on a link closes the menu and runs the link's command.
    QTest::touchEvent(w.window.view, w.screen).press(0, m).press(1, m + QPoint(60, 0));
    QTest::touchEvent(w.window.view, w.screen).release(0, m).release(1, m + QPoint(60, 0));
    BOOST_TEST_REQUIRE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 3000));
    // Escape closes it too.
    QTest::keyClick(menu, Qt::Key_Escape);
    BOOST_TEST(!menu->isVisible());
    QTest::touchEvent(w.window.view, w.screen).press(0, m).press(1, m + QPoint(60, 0));
    QTest::touchEvent(w.window.view, w.screen).release(0, m).release(1, m + QPoint(60, 0));
    BOOST_TEST_REQUIRE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 3000));
    QAction* enabled = nullptr;
    for (QAction* link : links)
        if (link->isEnabled() && enabled == nullptr) enabled = link;
    BOOST_TEST_REQUIRE(enabled != nullptr);
    QSignalSpy runs(enabled, &QAction::triggered);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->link_rect(enabled).center());
    BOOST_TEST(runs.count() == 1);
    BOOST_TEST(!menu->isVisible());
}

// The ring answers fingers as it answers the mouse: a tap on a link runs it, a tap on the middle
// or beside the ring closes it.
BOOST_AUTO_TEST_CASE(taps_on_the_radial_menu_run_a_link_or_close_it) {
    Touched_Window w;
    Radial_Menu* menu = &w.open_the_wall();
    const QPoint m = w.middle() + QPoint(-70, 40);
    const auto pop_up = [&] {
        QTest::touchEvent(w.window.view, w.screen).press(0, m).press(1, m + QPoint(60, 0));
        QTest::touchEvent(w.window.view, w.screen).release(0, m).release(1, m + QPoint(60, 0));
        BOOST_TEST_REQUIRE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 60000));
    };
    const auto tap = [&](QWidget* on, QPoint at) {
        QTest::touchEvent(on, w.screen).press(0, at);
        QTest::touchEvent(on, w.screen).release(0, at);
    };
    pop_up();
    QAction* enabled = nullptr;
    for (QAction* link : menu->shown_links())
        if (link->isEnabled() && enabled == nullptr) enabled = link;
    BOOST_TEST_REQUIRE(enabled != nullptr);
    QSignalSpy runs(enabled, &QAction::triggered);
    tap(menu, menu->link_rect(enabled).center());
    BOOST_TEST(QTest::qWaitFor([menu] { return !menu->isVisible(); }, 60000));
    BOOST_TEST(runs.count() == 1);
    pop_up();
    tap(menu, QPoint(Radial_Menu::diameter / 2, Radial_Menu::diameter / 2));
    BOOST_TEST(QTest::qWaitFor([menu] { return !menu->isVisible(); }, 60000));
    pop_up();
    tap(w.window.view, QPoint(10, 10));
    BOOST_TEST(QTest::qWaitFor([menu] { return !menu->isVisible(); }, 60000));
    BOOST_TEST(runs.count() == 1);
}

BOOST_AUTO_TEST_CASE(a_one_finger_drag_orbits_as_a_mouse_drag_does) {
    Touched_Window w;
    const CentralCam start = w.camera();
    const QPoint m = w.middle();
    QTest::touchEvent(w.window.view, w.screen).press(0, m);
    QTest::touchEvent(w.window.view, w.screen).move(0, m + QPoint(20, 0));
    QTest::touchEvent(w.window.view, w.screen).move(0, m + QPoint(40, 10));
    QTest::touchEvent(w.window.view, w.screen).release(0, m + QPoint(40, 10));
    const CentralCam touched = w.camera();
    BOOST_TEST(touched.angle_z != start.angle_z);

    w.camera() = start;
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    QTest::mousePress(w.window.view, Qt::LeftButton, {}, m);
    QTest::mouseMove(w.window.view, m + QPoint(20, 0));
    QTest::mouseMove(w.window.view, m + QPoint(40, 10));
    QTest::mouseRelease(w.window.view, Qt::LeftButton, {}, m + QPoint(40, 10));
    const CentralCam& dragged = w.camera();
    BOOST_TEST(dragged.angle_z == touched.angle_z);
    BOOST_TEST(dragged.angle_y == touched.angle_y);
    BOOST_TEST(dragged.position.x == touched.position.x, boost::test_tools::tolerance(1e-9));
    BOOST_TEST(dragged.position.y == touched.position.y, boost::test_tools::tolerance(1e-9));
}

BOOST_AUTO_TEST_SUITE_END()
