/*
 * Drives the progress bars against real Qt wait windows and checks what those windows show:
 * positions, texts, the stop button and how many are open. The Real_Windows fixture brings the UI
 * services into scope before each case, so constructing a bar opens a window and the end of the
 * bar's scope closes it. Cases look the window up among the application's top-level widgets, then
 * call the bar and read the result from the window. The no-progress switch outlives a bar, so the
 * fixture turns it off again after each case.
 */
#include "controls/Mswaitba.h"
#include "controls/kv_ui_services.h"
#include "core/progress_bar.h"
#include "core/ui/Tdlg_wait_bar.h"

#include <boost/test/unit_test.hpp>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

namespace {

// The wait windows on screen now.
std::vector<Tdlg_wait_bar*> shown_wait_windows() {
    // Other top-level widgets fail the cast and hidden wait windows are skipped, so the size of
    // the result is the number of wait windows on show.
    std::vector<Tdlg_wait_bar*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* wait = dynamic_cast<Tdlg_wait_bar*>(w); wait != nullptr && wait->isVisible())
            shown.push_back(wait);
    return shown;
}

// Ends the case unless exactly one wait window is open, so front() is not reached on an empty
// list. The reference is good only while the bar that opened the window lives.
Tdlg_wait_bar& the_wait_window() {
    const auto shown = shown_wait_windows();
    BOOST_TEST_REQUIRE(shown.size() == 1u);
    return *shown.front();
}

struct Real_Windows {
    Real_Windows() : scope(kv_ui_services()) {}
    // The destructor body runs before scope is destroyed, so the switch is cleared while the
    // services are still in place.
    ~Real_Windows() { set_no_progress(false); }
    Scoped_Ui_Services scope;
};

} // namespace

BOOST_FIXTURE_TEST_SUITE(progress_windows, Real_Windows)

BOOST_AUTO_TEST_CASE(a_progress_bar_shows_percentages_of_its_total) {
    {
        Progress_Bar bar(0, true, 10);
        Tdlg_wait_bar& window = the_wait_window();
        BOOST_TEST(window.mode() == 1);
        BOOST_TEST(window.line_label(1)->text() == QStringLiteral("Wczytywanie pliku..."));
        BOOST_TEST(window.stop_button()->isVisible());
        BOOST_TEST(bar.set_percent(37));
        BOOST_TEST(window.position() == 37);
        bar.total = 200;
        BOOST_TEST(bar.set_percent(37));
        // 37 of 200 is 18.5 percent, shown as 18.
        BOOST_TEST(window.position() == 18);
        bar.set_text(25);
        BOOST_TEST(window.line_label(1)->text() == QStringLiteral("Proszę czekać..."));
        bar.set_caption(u"Zapis");
        BOOST_TEST(window.windowTitle() == QStringLiteral("Zapis"));
    }
    BOOST_TEST(shown_wait_windows().empty());
}

BOOST_AUTO_TEST_CASE(steps_run_to_their_count_and_one_beyond) {
    Progress_Bar bar(0, false, 10);
    Tdlg_wait_bar& window = the_wait_window();
    BOOST_TEST(!bar.step()); // no step count yet
    BOOST_TEST(bar.step(false, 4, false));
    // Four steps make 25 percent each. The fifth call still returns true and shows 125; the sixth
    // is refused.
    const int expected[] = {25, 50, 75, 100, 125};
    for (int percent : expected) {
        BOOST_TEST(bar.step());
        BOOST_TEST(window.position() == percent);
    }
    BOOST_TEST(!bar.step());
}

BOOST_AUTO_TEST_CASE(advance_shows_the_step_before_it_adds) {
    Progress_Bar bar(4, false, 10);
    Tdlg_wait_bar& window = the_wait_window();
    // Each call shows the count before its own addition: 0 of 4, then 1 of 4, up to 75 percent.
    // The fifth call finds all 4 done and returns false.
    const int expected[] = {0, 25, 50, 75};
    for (int percent : expected) {
        window.set_position(99, true); // something else, so that each call must set it
        BOOST_TEST(bar.advance(1));
        BOOST_TEST(window.position() == percent);
    }
    BOOST_TEST(!bar.advance(1));
}

BOOST_AUTO_TEST_CASE(a_double_bar_puts_the_step_and_the_whole_on_two_bars) {
    Double_Progress_Bar bar(10);
    Tdlg_wait_bar& window = the_wait_window();
    BOOST_TEST(window.mode() == 2);
    BOOST_TEST(window.upper_bar()->isVisible());
    bar.overall_total = 3;
    bar.steps_done = 1;
    BOOST_TEST(bar.set_position(50));
    BOOST_TEST(window.position() == 50);
    BOOST_TEST(window.position2() == 50); // (50 + 100) / 3
    BOOST_TEST(bar.set_inner_position(2));
    // Two whole steps of three give 66; the 50 set before no longer counts, or this would be (50 +
    // 200) / 3 = 83. One more step makes 3 of 3.
    BOOST_TEST(window.position2() == 66);
    BOOST_TEST(bar.step_inner());
    BOOST_TEST(window.position2() == 100);
    bar.set_text1(u"jeden");
    bar.set_text2(u"dwa");
    BOOST_TEST(window.line_label(1)->text() == QStringLiteral("jeden"));
    BOOST_TEST(window.line_label(2)->text() == QStringLiteral("dwa"));
}

BOOST_AUTO_TEST_CASE(after_stop_every_position_call_returns_false) {
    Double_Progress_Bar bar(10);
    Tdlg_wait_bar& window = the_wait_window();
    bar.overall_total = 2;
    BOOST_TEST(bar.set_position(10));
    QTest::mouseClick(window.stop_button(), Qt::LeftButton);
    BOOST_TEST(!bar.set_position(20));
    BOOST_TEST(!bar.set_position(20, true));
    BOOST_TEST(!bar.set_inner_position(1));
    BOOST_TEST(!bar.step_inner());
}

BOOST_AUTO_TEST_CASE(no_progress_silences_double_bars_only) {
    set_no_progress(true);
    {
        Double_Progress_Bar bar(10);
        BOOST_TEST(shown_wait_windows().empty());
        BOOST_TEST(!bar.is_shown());
        // A silenced bar still answers true, so a loop that stops on false runs to its end.
        BOOST_TEST(bar.set_position(40));
        BOOST_TEST(bar.set_inner_position(1));
        BOOST_TEST(bar.step_inner());
        bar.set_text(25);
    }
    Progress_Bar single(4, false, 10);
    BOOST_TEST(shown_wait_windows().size() == 1u);
}

BOOST_AUTO_TEST_CASE(nested_bars_open_a_window_each) {
    Progress_Bar outer(0, false, 10);
    {
        Double_Progress_Bar inner(25);
        BOOST_TEST(shown_wait_windows().size() == 2u);
    }
    BOOST_TEST(shown_wait_windows().size() == 1u);
}

BOOST_AUTO_TEST_SUITE_END()
