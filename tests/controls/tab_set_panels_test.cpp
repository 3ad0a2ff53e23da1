/*
 * Checks the layout, painting and input handling of three controls: a group of check boxes, a sum
 * panel and a tab strip. Expected sizes are worked out from the font's own metrics, so the cases
 * do not depend on which font is installed. Painting is checked by grabbing a widget into an image
 * and reading single pixels or counting colours. Input is sent as Qt events, and the cases then
 * look at the control's state and at what its callbacks recorded. In the tab cases a grab comes
 * before tab rectangles are read, so that the strip has been painted by then.
 */
#include "controls/Kv_check_group.h"
#include "controls/Kv_sum_panel.h"
#include "controls/Kv_tabs.h"
#include "edit_form.h"
#include "pixel_probe.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>

#include <boost/test/unit_test.hpp>

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace {

// grab() paints the widget even if it is not shown. RGB32 has no transparency, so its pixels
// compare equal to plain opaque colours.
QImage shot(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

QColor rgb(TColor c) { return to_qcolor(c); }

// The tolerance holds for each channel alone, not for their sum: with 3, (10, 10, 10) is near (13,
// 13, 13).
bool near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

void wheel(QWidget& w, QPoint at, int delta, bool* accepted = nullptr) {
    QWheelEvent e(QPointF(at), QPointF(w.mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    // A new event counts as accepted, so the flag is cleared first; true afterwards means that a
    // handler took the event.
    e.setAccepted(false);
    QApplication::sendEvent(&w, &e);
    if (accepted != nullptr) *accepted = e.isAccepted();
}

struct Three_Tabs {
    Three_Tabs() {
        for (const char* caption : {"First", "Second", "Third"}) tabs.Tabs().Add().setCaption(caption);
        // Only the width is fixed, at 400; the height stays the one the strip chose for itself.
        tabs.resize(400, tabs.height());
        tabs.show();
    }
    KV_TabSet tabs;
};

} // namespace

BOOST_AUTO_TEST_SUITE(check_group)

BOOST_AUTO_TEST_CASE(entries_fill_the_first_column_top_to_bottom_then_the_next) {
    KV_check_group group;
    group.resize(412, 200);
    group.setColumnCount(2);
    for (int i = 0; i < 6; ++i) group.CheckBoxes().Add().setCaption(QString("Option %1").arg(i));
    // An invisible entry takes no place: the next visible one moves into its cell.
    group.CheckBoxes().Items(1).setVisible(false);
    // With two columns in 412 pixels, w is 206 - 12 = 194.
    const int h = group.RowHeight(), w = 412 / 2 - 12;
    BOOST_TEST(h == QFontMetrics(group.font()).boundingRect("Wy").height() + 7);
    // Five visible entries in two columns need three rows, the last cell staying empty.
    BOOST_TEST(group.CheckBoxes().RowCount() == 3);
    const int visible[] = {0, 2, 3, 4, 5};
    for (int k = 0; k < 5; ++k) {
        const QRect r = group.CheckBoxes().Items(visible[k]).CheckBox()->geometry();
        // k counts visible entries, three to a column. For k = 4 the column is 1 and the row is 1,
        // so left is 194 + 12 = 206 and top is h + h / 2 + 8.
        BOOST_TEST(r.left() == k / 3 * w + 12);
        BOOST_TEST(r.top() == k % 3 * h + h / 2 + 8);
        BOOST_TEST(r.width() == w);
    }
    BOOST_TEST(group.CheckBoxes().LayoutHeight() == 3 * h + h / 2 + 20);
    // The group is not shown, so isVisible() would be false for every box; isVisibleTo() tells
    // whether this one was hidden itself.
    BOOST_TEST(!group.CheckBoxes().Items(1).CheckBox()->isVisibleTo(&group));
    // Below one column the group keeps one rather than dividing by zero.
    group.setColumnCount(0);
    BOOST_TEST(group.getColumnCount() == 1);
    BOOST_TEST(group.CheckBoxes().RowCount() == 5);
}

BOOST_AUTO_TEST_CASE(a_click_on_an_entry_checks_it_and_tells_the_owner) {
    KV_check_group group;
    group.resize(300, 150);
    group.setAutoSize(true);
    group.CheckBoxes().Add().setCaption("Walls");
    group.CheckBoxes().Add().setCaption("Slabs");
    group.show();
    // AutoSize has replaced the height of 150 given above.
    BOOST_TEST(group.height() == group.CheckBoxes().LayoutHeight());
    std::vector<QString> clicked;
    group.OnCheckBoxClick = [&](KV_check_group&, CheckBoxItem& item) { clicked.push_back(item.Caption()); };
    QCheckBox* box = group.CheckBoxes().Items(1).CheckBox();
    // A check box reacts on its indicator and text, not over its whole width, so the click goes
    // near the left edge instead of the centre.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    BOOST_TEST(group.getChecked(1));
    BOOST_TEST(!group.getChecked(0));
    BOOST_TEST(clicked == std::vector<QString>{"Slabs"});
    // Setting an entry from the program moves its box without an event.
    group.setChecked(0, true);
    BOOST_TEST(group.CheckBoxes().Items(0).CheckBox()->isChecked());
    BOOST_TEST(clicked.size() == 1u);
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(sum_panel)

BOOST_AUTO_TEST_CASE(the_width_follows_the_caption_down_to_the_least_width) {
    KV_sum_panel panel;
    panel.BorderWidth = 3;
    panel.set_min_width(60);
    const QFontMetrics fm(panel.font());
    panel.set_caption("Sum: 1 234 567.89 m3 of concrete");
    // The caption is measured with two spaces after it, and the 6 is the BorderWidth of 3 on both
    // sides.
    BOOST_TEST(panel.width() == fm.horizontalAdvance("Sum: 1 234 567.89 m3 of concrete  ") + 6);
    panel.set_caption("1");
    BOOST_TEST(panel.width() == 60);
}

BOOST_AUTO_TEST_CASE(it_paints_the_selection_gradient_and_not_while_updating) {
    QWidget host;
    host.resize(200, 40);
    QPalette pal = host.palette();
    // Black is none of the gradient's colours, so a black pixel later proves that the panel did
    // not paint there.
    pal.setColor(QPalette::Window, Qt::black);
    host.setPalette(pal);
    host.setAutoFillBackground(true);
    KV_sum_panel panel(&host);
    panel.BevelOuter = bvNone;
    KV_Colors colors;
    colors.set_color(KV_Colors::SelGradientHi, rgb_color(255, 0, 0));
    colors.set_color(KV_Colors::SelGradientLo, rgb_color(0, 0, 255));
    colors.set_color(KV_Colors::SelGradientMid, rgb_color(0, 255, 0));
    panel.set_colors(colors);
    panel.set_caption("12.5");
    // Keeps the width set by the caption. At a height of 40, row 20 is the middle, where the Mid
    // colour is expected.
    panel.resize(panel.width(), 40);
    host.show();
    QImage image = shot(host);
    BOOST_TEST(image.pixelColor(1, 0) == QColor(255, 0, 0));
    BOOST_TEST(image.pixelColor(1, 20) == QColor(0, 255, 0));
    // Updates nest: two begins and one end leave a count of 1, and the panel stays unpainted until
    // the last EndUpdate.
    panel.BeginUpdate();
    panel.BeginUpdate();
    panel.EndUpdate();
    BOOST_TEST(panel.UpdateCount() == 1);
    image = shot(host);
    BOOST_TEST(image.pixelColor(1, 0) == QColor(0, 0, 0));
    panel.EndUpdate();
    image = shot(host);
    BOOST_TEST(image.pixelColor(1, 0) == QColor(255, 0, 0));
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(tab_set)

BOOST_AUTO_TEST_CASE(tabs_are_measured_from_caption_and_image_and_hidden_ones_take_no_room) {
    Three_Tabs t;
    Image_List images(16, 16);
    t.tabs.setImageList(&images);
    t.tabs.Tabs().Items(0).setImageIndex(0);
    t.tabs.Tabs().Items(1).setVisible(false);
    const QFontMetrics fm(t.tabs.font());
    // The image's 16 pixels and a gap of 7 come before the text, and 14 is padding. The third tab
    // has no image and so no gap either.
    BOOST_TEST(t.tabs.tab_width(t.tabs.Tabs().Items(0)) == 16 + 7 + fm.horizontalAdvance("First") + 14);
    BOOST_TEST(t.tabs.tab_width(t.tabs.Tabs().Items(1)) == 0);
    BOOST_TEST(t.tabs.tab_width(t.tabs.Tabs().Items(2)) == fm.horizontalAdvance("Third") + 14);
    BOOST_TEST(t.tabs.height() == fm.boundingRect("Mgy").height() + 14);
    (void)shot(t.tabs);
    const QRect first = t.tabs.Tabs().Items(0).Rect(), third = t.tabs.Tabs().Items(2).Rect();
    BOOST_TEST(first.left() == 10);
    // The third tab starts right where the first ends, the hidden one between them adding nothing.
    BOOST_TEST(third.left() == first.left() + first.width());
    // The hidden tab cannot be hit where it would have been.
    BOOST_TEST(t.tabs.tab_at(QPoint(third.left() + 1, 5)) == &t.tabs.Tabs().Items(2));
    // A bigger font measures every tab again and, with AutoSize, the height.
    QFont big = t.tabs.font();
    big.setPointSize(big.pointSize() * 2);
    t.tabs.setFont(big);
    BOOST_TEST(t.tabs.tab_width(t.tabs.Tabs().Items(2)) == QFontMetrics(big).horizontalAdvance("Third") + 14);
    BOOST_TEST(t.tabs.height() == QFontMetrics(big).boundingRect("Mgy").height() + 14);
}

BOOST_AUTO_TEST_CASE(a_click_selects_the_tab_and_the_event_sees_the_new_index) {
    Three_Tabs t;
    std::vector<int> seen;
    // Reads the index inside the handler, which shows that the selection is changed before the
    // event is raised.
    t.tabs.OnTabChange = [&](KV_TabSet& s) { seen.push_back(s.getSelectedIndex()); };
    (void)shot(t.tabs);
    const QRect second = t.tabs.Tabs().Items(1).Rect();
    QTest::mouseClick(&t.tabs, Qt::LeftButton, {}, second.center());
    QTest::mouseClick(&t.tabs, Qt::LeftButton, {}, second.center());
    // Two clicks give one entry: clicking the tab already selected raises no event.
    BOOST_TEST(seen == std::vector<int>{1});
    BOOST_TEST(t.tabs.Tabs().Items(1).Selected());
    // A click beside the tabs selects nothing else.
    QTest::mouseClick(&t.tabs, Qt::LeftButton, {}, QPoint(390, 5));
    BOOST_TEST(t.tabs.getSelectedIndex() == 1);
    // Three tabs have the indexes 0 to 2, so 3 is the first one refused.
    BOOST_CHECK_THROW(t.tabs.setSelectedIndex(3), std::out_of_range);
}

BOOST_AUTO_TEST_CASE(the_wheel_walks_the_tabs_only_when_asked_and_is_used_up_at_the_ends) {
    Three_Tabs t;
    t.tabs.setSelectedIndex(1);
    // Starts as true, so the false checked below must come from the call.
    bool accepted = true;
    wheel(t.tabs, QPoint(20, 5), -120, &accepted);
    BOOST_TEST(t.tabs.getSelectedIndex() == 1);
    // An event left unaccepted can go on to the parent, so a page around the strip may still
    // scroll.
    BOOST_TEST(!accepted);
    t.tabs.WheelChangeTab = true;
    wheel(t.tabs, QPoint(20, 5), -120, &accepted);
    BOOST_TEST(t.tabs.getSelectedIndex() == 2);
    wheel(t.tabs, QPoint(20, 5), -120, &accepted);
    BOOST_TEST(t.tabs.getSelectedIndex() == 2);
    // At the last tab the selection stays, yet the event is taken, so the parent does not start to
    // scroll there.
    BOOST_TEST(accepted);
    wheel(t.tabs, QPoint(20, 5), 120, &accepted);
    BOOST_TEST(t.tabs.getSelectedIndex() == 1);
}

BOOST_AUTO_TEST_CASE(hovering_a_tab_shows_its_hint_and_highlights_it) {
    Three_Tabs t;
    t.tabs.Tabs().Items(2).setHint("The third page");
    (void)shot(t.tabs);
    const QRect third = t.tabs.Tabs().Items(2).Rect();
    QTest::mouseMove(&t.tabs, third.center());
    BOOST_TEST(t.tabs.HoveredTab() == &t.tabs.Tabs().Items(2));
    BOOST_TEST(t.tabs.toolTip() == QString("The third page"));
    // The hovered body is the blend of the selected gradient and the background.
    const QImage image = shot(t.tabs);
    const KV_TabColors& c = t.tabs.Colors();
    // Row 1 is just below the strip's line in row 0. The tolerance of 3 leaves room for rounding
    // in the blend.
    BOOST_TEST(near(image.pixelColor(third.left() + 3, 1),
                    rgb(blend_colors(c.get_color(KV_TabColors::SelectedHi), c.get_color(KV_TabColors::Background), 0)), 3));
    QTest::mouseMove(&t.tabs, QPoint(395, 5));
    BOOST_TEST(t.tabs.HoveredTab() == nullptr);
    BOOST_TEST(t.tabs.toolTip().isEmpty());
}

BOOST_AUTO_TEST_CASE(the_strip_draws_its_line_on_the_side_of_its_orientation) {
    KV_TabSet tabs;
    tabs.resize(200, tabs.height());
    KV_TabColors& c = tabs.Colors();
    const int h = tabs.height();
    QImage image = shot(tabs);
    // No tabs: only the background and the line along the top row.
    BOOST_TEST(count_color(image, QRect(0, 0, 200, 1), rgb(c.get_color(KV_TabColors::Border))) == 200);
    // With the line's 200 pixels this accounts for the whole image, so nothing else was drawn.
    BOOST_TEST(count_color(image, QRect(0, 1, 200, h - 1), rgb(c.get_color(KV_TabColors::Background))) == 200 * (h - 1));
    tabs.setOrientation(toTop);
    image = shot(tabs);
    BOOST_TEST(count_color(image, QRect(0, h - 1, 200, 1), rgb(c.get_color(KV_TabColors::Border))) == 200);
    // The selected tab stands on the line with its accent inside the body.
    tabs.Tabs().Add().setCaption("Plan");
    tabs.setSelectedIndex(0);
    image = shot(tabs);
    const QRect t = tabs.Tabs().Items(0).Rect();
    BOOST_TEST(image.pixelColor(t.left() + 1, h / 2) == QColor(0xC0, 0xFA, 0xFF));
    BOOST_TEST(image.pixelColor(t.left(), h / 2) == rgb(c.get_color(KV_TabColors::Border)));
    // The body stops short of the top row, which still shows the background above the tab.
    BOOST_TEST(image.pixelColor(t.left() + 3, 0) == rgb(c.get_color(KV_TabColors::Background)));
}

BOOST_AUTO_TEST_CASE(the_embedded_control_fills_the_room_right_of_the_tabs) {
    Three_Tabs t;
    auto* status = new QLabel("3 of 12");
    t.tabs.setEmbededControl(status);
    const int left = t.tabs.total_width() + t.tabs.OffsetLeft();
    BOOST_TEST(status->parentWidget() == &t.tabs);
    // Starts at row 1 and is one pixel lower than the strip, leaving the line in row 0 uncovered.
    // The width is what the tabs leave of the 400.
    BOOST_TEST(status->geometry() == QRect(left, 1, 400 - left, t.tabs.height() - 1));
    t.tabs.Tabs().Add().setCaption("Fourth");
    // Adding a tab moves the control by itself, with no further call.
    BOOST_TEST(status->geometry().left() == t.tabs.total_width() + t.tabs.OffsetLeft());
    t.tabs.setEmbededControl(nullptr);
    BOOST_TEST(status->parentWidget() != &t.tabs);
    // Once detached, the label is no longer a child that the strip would delete, so the test has
    // to.
    delete status;
}

BOOST_AUTO_TEST_SUITE_END()
