/*
 * Checks which pages the print preview asks its owner to draw as the view scrolls, and how keys
 * and dragging move it. The fixture records the index of each page drawn, and the tests clear that
 * list before a move to see what the move alone cost. The preview keeps three pages at a time, so
 * a short move reuses pages while a jump draws anew.
 */
#include <QtWidgets/QMenu>

#include "controls/Kv_print_preview.h"
#include "pixel_probe.h"

#include <QtTest/QTest>
#include <QtWidgets/QScrollBar>

#include <boost/test/unit_test.hpp>

#include <vector>

namespace {

// A preview 300 x 400 whose owner records which pages it was asked to draw.
struct Preview_Fixture {
    Preview_Fixture() {
        preview.resize(300, 400);
        preview.OnDrawPage = [this](KV_print_preview&, QImage& page, int index) {
            drawn.push_back(index);
            // The red value is ten times the index, so one pixel tells which page is on screen:
            // page 6 shows as 60.
            page.fill(QColor(index * 10, 0, 0));
        };
        preview.show();
    }
    KV_print_preview preview;
    std::vector<int> drawn;
    // The distance from one page's top to the next one's.
    int pitch() const { return preview.PageHeight() + preview.MarginY(); }
};

} // namespace

BOOST_AUTO_TEST_SUITE(print_preview)

BOOST_AUTO_TEST_CASE(without_pages_only_the_background_shows_and_scrolling_does_nothing) {
    Preview_Fixture f;
    f.preview.set_pages(0, 200, 280);
    // With no pages there is nothing to scroll, so the position stays at 0.
    f.preview.set_vertical_position(150);
    BOOST_TEST(f.preview.vertical_position() == 0);
    BOOST_TEST(f.drawn.empty());
    QImage shot = f.preview.viewport()->grab().toImage();
    BOOST_TEST(shot.pixelColor(shot.width() / 2, shot.height() / 2) == to_qcolor(f.preview.Color));
}

BOOST_AUTO_TEST_CASE(two_pages_are_drawn_once_and_not_again_when_scrolling_to_the_second) {
    Preview_Fixture f;
    f.preview.set_pages(2, 200, 280);
    BOOST_TEST(f.drawn == (std::vector<int>{0, 1}), boost::test_tools::per_element());
    f.drawn.clear();
    f.preview.set_vertical_position(f.pitch());
    BOOST_TEST(f.drawn.empty());
    // The middle slot holds the page scrolled to, which was drawn in advance as a neighbour.
    BOOST_TEST(f.preview.cached_pages()[1] == 1);
}

BOOST_AUTO_TEST_CASE(moving_one_page_on_draws_only_the_new_neighbour_and_a_jump_draws_three) {
    Preview_Fixture f;
    f.preview.set_pages(10, 200, 280);
    f.drawn.clear();
    // Needs pages 1, 2 and 3. Just 3 is drawn, so 1 and 2 were held from the start. Going back to
    // page 1 adds 0, and the jump to 6 shares nothing with the old set and draws 5, 6 and 7.
    f.preview.set_vertical_position(f.pitch() * 2);
    BOOST_TEST(f.drawn == (std::vector<int>{3}), boost::test_tools::per_element());
    BOOST_TEST((f.preview.cached_pages() == std::array<int, 3>{1, 2, 3}));
    f.drawn.clear();
    f.preview.set_vertical_position(f.pitch() * 1);
    BOOST_TEST(f.drawn == (std::vector<int>{0}), boost::test_tools::per_element());
    f.drawn.clear();
    f.preview.set_vertical_position(f.pitch() * 6);
    BOOST_TEST(f.drawn == (std::vector<int>{5, 6, 7}), boost::test_tools::per_element());
    // The page shown is drawn where the layout puts it.
    QImage shot = f.preview.viewport()->grab().toImage();
    QRect page = f.preview.page_rect(6);
    BOOST_TEST(page.top() == f.preview.MarginY());
    BOOST_TEST(shot.pixelColor(page.center()) == QColor(60, 0, 0));
}

BOOST_AUTO_TEST_CASE(page_down_goes_to_the_last_page_and_page_up_to_the_first) {
    Preview_Fixture f;
    f.preview.set_pages(8, 200, 280);
    f.preview.setFocus();
    QTest::keyClick(&f.preview, Qt::Key_PageDown);
    // At the end the last page sits in the third slot, not the middle one, since no page follows
    // it; likewise page 0 takes the first slot at the top.
    BOOST_TEST(f.preview.cached_pages()[2] == 7);
    BOOST_TEST(f.preview.vertical_position() == f.preview.verticalScrollBar()->maximum());
    QTest::keyClick(&f.preview, Qt::Key_PageUp);
    BOOST_TEST(f.preview.vertical_position() == 0);
    BOOST_TEST(f.preview.cached_pages()[0] == 0);
    QTest::keyClick(&f.preview, Qt::Key_Down);
    BOOST_TEST(f.preview.vertical_position() == 2);
}

BOOST_AUTO_TEST_CASE(a_drag_moves_the_pages_with_the_mouse_and_is_not_a_click) {
    Preview_Fixture f;
    f.preview.set_pages(5, 200, 280);
    int clicks = 0;
    f.preview.OnClick = [&](KV_print_preview&) { ++clicks; };
    QWidget* port = f.preview.viewport();
    QTest::mousePress(port, Qt::LeftButton, {}, QPoint(100, 300));
    // No button caused the move, but the left one is held, which makes it a drag. Moving up from
    // 300 to 200 scrolls down by 100.
    QMouseEvent move(QEvent::MouseMove, QPointF(100, 200), port->mapToGlobal(QPointF(100, 200)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(port, &move);
    QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(100, 200));
    BOOST_TEST(f.preview.vertical_position() == 100);
    BOOST_TEST(clicks == 0);
    // A press and release on one spot still counts as a click after the drag.
    QTest::mouseClick(port, Qt::LeftButton, {}, QPoint(100, 200));
    BOOST_TEST(clicks == 1);
}

BOOST_AUTO_TEST_SUITE_END()
