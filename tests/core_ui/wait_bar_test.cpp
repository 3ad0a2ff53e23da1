/*
 * Checks the wait window: its size and layout by mode, the pausing of form timers, the blocking of
 * other windows, and how often progress calls let Qt process events. Work runs between start() and
 * finish(), and finish() undoes what start() did to timers and windows. Timing is tested without
 * waiting: Clocked_Window supplies a clock moved by hand, and Probe counts the posted events that
 * were delivered, which shows whether a progress call ran the event loop.
 */
#include "core/ui/Tdlg_wait_bar.h"
#include "platform/forms/plain_timer.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

namespace bdata = boost::unit_test::data;

namespace {

// Counts the events posted to it that the event loop delivered.
struct Probe : QObject {
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User) return QObject::event(e);
        ++delivered;
        return true;
    }
    // postEvent() takes ownership of the event, so it must come from new and is not deleted here.
    void post() { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }
    int delivered = 0;
};

// A wait window on a clock the test moves by hand.
struct Clocked_Window {
    // The clock is set before start() so that the window has no reading from the real one. The
    // lambda keeps the address of this object, so a copy of it would still read the original's
    // time.
    Clocked_Window(int mode) {
        window.set_clock([this] { return now; });
        window.start(mode, true, 10, {});
    }
    // Ends the wait even when a test leaves early; otherwise the other windows would stay disabled
    // for the tests that follow.
    ~Clocked_Window() { window.finish(); }
    std::uint32_t now = 100000;
    Tdlg_wait_bar window;
};

struct Plain_Timer_Subclass : Plain_Timer {
    using Plain_Timer::Plain_Timer;
};

} // namespace

BOOST_AUTO_TEST_SUITE(wait_bar)

BOOST_DATA_TEST_CASE(the_window_stays_at_least_500_wide_with_bars, bdata::make({1, 2}), mode) {
    Tdlg_wait_bar window;
    window.start(mode, true, 10, {});
    BOOST_TEST(window.width() >= 500);
    // The limit has to hold for a later resize too, not just for the size chosen by start().
    window.resize(320, window.height());
    BOOST_TEST(window.width() >= 500);
    BOOST_TEST(window.lower_bar()->isVisible());
    // Mode 1 shows the lower bar alone, mode 2 shows both.
    BOOST_TEST(window.upper_bar()->isVisible() == (mode == 2));
    window.finish();
}

BOOST_AUTO_TEST_CASE(without_bars_the_window_may_be_narrower) {
    Tdlg_wait_bar window;
    window.start(0, false, 10, {});
    window.resize(320, window.height());
    BOOST_TEST(window.width() == 320);
    BOOST_TEST(!window.stop_button()->isVisible());
    window.finish();
}

BOOST_AUTO_TEST_CASE(every_plain_timer_of_a_form_pauses_while_the_window_shows) {
    QWidget form;
    Plain_Timer running(&form);
    Plain_Timer stopped_before(&form);
    Plain_Timer_Subclass plug_in_timer(&form);
    Plain_Timer not_of_a_form; // owned by no form
    running.start(1000);
    plug_in_timer.start(1000);
    not_of_a_form.start(1000);
    {
        Tdlg_wait_bar window;
        window.start(1, false, 10, {});
        BOOST_TEST(!running.isActive());
        // Only a timer of exactly the class Plain_Timer is paused. The derived one keeps running
        // although it belongs to the same form, and so does the one without a parent.
        BOOST_TEST(plug_in_timer.isActive());
        BOOST_TEST(not_of_a_form.isActive());
        window.finish();
        BOOST_TEST(running.isActive());
        // finish() restarts what it paused itself; a timer that was idle before must not begin to
        // run.
        BOOST_TEST(!stopped_before.isActive());
    }
}

BOOST_AUTO_TEST_CASE(other_windows_take_no_input_while_it_shows) {
    QWidget main_window;
    main_window.show();
    Tdlg_wait_bar window;
    window.start(1, true, 10, {});
    BOOST_TEST(!main_window.isEnabled());
    BOOST_TEST(window.isEnabled());
    window.finish();
    BOOST_TEST(main_window.isEnabled());
    BOOST_TEST(!window.isVisible());
}

BOOST_AUTO_TEST_CASE(after_stop_every_progress_call_returns_false) {
    Clocked_Window w(2);
    BOOST_TEST(w.window.set_position(10));
    QTest::mouseClick(w.window.stop_button(), Qt::LeftButton);
    BOOST_TEST(w.window.stopped());
    BOOST_TEST(!w.window.set_position(20));
    // Forcing the update does not get round a stop.
    BOOST_TEST(!w.window.set_position(20, true));
    BOOST_TEST(!w.window.set_position2(30));
    BOOST_TEST(!w.window.keep_alive());
    BOOST_TEST(w.window.isVisible()); // stop does not close the window; the operation does
}

BOOST_AUTO_TEST_CASE(escape_presses_stop) {
    Clocked_Window w(1);
    // The key goes to the window, not to the button, so Escape works without the button having the
    // focus.
    QTest::keyClick(&w.window, Qt::Key_Escape);
    BOOST_TEST(!w.window.set_position(5));
}

BOOST_AUTO_TEST_CASE(progress_processes_events_at_most_every_200_ms_unless_the_percentage_changes) {
    Clocked_Window w(1);
    Probe probe;
    probe.post();
    BOOST_TEST(w.window.set_position(10)); // changed: processes at once
    BOOST_TEST(probe.delivered == 1);
    BOOST_TEST(w.window.lower_bar()->value() == 10);
    probe.post();
    // The time since the last processing grows to 150, then 199, then 201 ms. Only the last step
    // passes the limit, and the event posted here waits until then.
    w.now += 150;
    w.window.set_position(10);
    BOOST_TEST(probe.delivered == 1); // same percentage within 200 ms
    w.now += 49;
    w.window.set_position(10);
    BOOST_TEST(probe.delivered == 1);
    w.now += 2;
    w.window.set_position(10);
    BOOST_TEST(probe.delivered == 2); // 201 ms after the last processing
    probe.post();
    w.now += 1;
    w.window.set_position(10, true);
    BOOST_TEST(probe.delivered == 3); // forced
    probe.post();
    w.window.set_position(11);
    BOOST_TEST(probe.delivered == 4); // another percentage
    probe.post();
    // Just 10 ms have passed, but the upper bar goes to a new percentage, and that is enough to
    // process events.
    w.now += 10;
    w.window.set_position2(40);
    BOOST_TEST(probe.delivered == 5); // the upper bar keeps its own clock
    BOOST_TEST(w.window.upper_bar()->value() == 40);
}

BOOST_AUTO_TEST_CASE(keep_alive_processes_every_call_once_the_bar_is_full) {
    Clocked_Window w(1);
    Probe probe;
    w.window.set_position(50);
    probe.post();
    w.now += 10;
    w.window.keep_alive();
    BOOST_TEST(probe.delivered == 0);
    w.window.set_position(100); // a new percentage: processes the first event
    BOOST_TEST(probe.delivered == 1);
    probe.post();
    // The clock stands still from here on, so the deliveries come from the full bar and not from
    // time passing. At 50 percent the same call delivered nothing.
    w.window.keep_alive();
    BOOST_TEST(probe.delivered == 2);
    probe.post();
    w.window.keep_alive();
    BOOST_TEST(probe.delivered == 3);
}

BOOST_AUTO_TEST_CASE(line_texts_go_to_their_labels) {
    Clocked_Window w(2);
    w.window.set_line_text(1, u"lower");
    w.window.set_line_text(2, u"upper");
    w.window.set_line_text(0, u"animation");
    // A number without a label is ignored and leaves the other texts alone.
    w.window.set_line_text(7, u"nowhere");
    BOOST_TEST(w.window.line_label(1)->text() == QStringLiteral("lower"));
    BOOST_TEST(w.window.line_label(2)->text() == QStringLiteral("upper"));
    BOOST_TEST(w.window.line_label(0)->text() == QStringLiteral("animation"));
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(wait_bar_layout)

BOOST_DATA_TEST_CASE(the_stop_button_stands_right_with_bars_and_in_the_middle_without, bdata::make({0, 1}),
                     mode) {
    Tdlg_wait_bar window;
    window.start(mode, true, 10, {});
    // The layout gives the button its final place while events are processed; measuring earlier
    // could read an old position.
    QApplication::processEvents();
    const QPushButton* stop = window.stop_button();
    // mapTo() converts to window coordinates, as the button may sit inside a nested panel. With a
    // window 500 wide and a button 100 wide starting at 388, the gap is 500 - 488 = 12.
    const int right_gap = window.width() - (stop->mapTo(&window, QPoint(0, 0)).x() + stop->width());
    // The middle is compared with a tolerance of two pixels, because halving whole numbers can be
    // off by a pixel.
    if (mode == 0)
        BOOST_TEST(std::abs(stop->mapTo(&window, stop->rect().center()).x() - window.width() / 2) <= 2);
    else
        BOOST_TEST(right_gap == 12);
    window.finish();
}

BOOST_AUTO_TEST_SUITE_END()
