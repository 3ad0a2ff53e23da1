#include "controls/Kv_button.h"
#include "controls/Kv_captionpanel.h"
#include "controls/Kv_custom_button.h"
#include "controls/Kv_group_box.h"
#include "controls/Kv_progress_bar.h"
#include "controls/Kv_splitter.h"
#include "edit_form.h"
#include "pixel_probe.h"

#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>
#include <string>

namespace bdata = boost::unit_test::data;

namespace {

QImage picture(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Installs face painters that record their calls and fill the button in one colour each.
struct Recording_Faces {
    Recording_Faces() {
        auto face = [this](char name, QColor c) {
            return [this, name, c](KV_custom_button& b, QPainter& p) {
                calls += name;
                p.fillRect(b.rect(), c);
            };
        };
        KV_custom_button::m_draw_normal = face('n', QColor(200, 200, 200));
        KV_custom_button::m_draw_hover = face('h', QColor(180, 220, 255));
        KV_custom_button::m_draw_down = face('d', QColor(90, 140, 200));
    }
    ~Recording_Faces() {
        KV_custom_button::m_draw_normal = nullptr;
        KV_custom_button::m_draw_hover = nullptr;
        KV_custom_button::m_draw_down = nullptr;
    }
    std::string calls;
};

struct Face_Row {
    bool enabled;
    bool down;
    bool selected;
    bool down_when_disabled;
    const char* calls;
};
std::ostream& operator<<(std::ostream& os, const Face_Row& row) {
    return os << "enabled " << row.enabled << " down " << row.down << " selected " << row.selected
              << " down-when-disabled " << row.down_when_disabled;
}

const Face_Row face_rows[] = {
    {true, false, false, true, "n"}, {true, false, true, true, "h"},   {true, true, true, true, "d"},
    {false, true, false, true, "n"}, {false, true, false, false, "n"}, {false, false, false, true, "n"},
    {false, false, true, true, "n"},
};

} // namespace

BOOST_AUTO_TEST_SUITE(buttons)

BOOST_DATA_TEST_CASE(face_painter_follows_the_state, bdata::make(face_rows), row) {
    Recording_Faces faces;
    KV_custom_button button;
    button.resize(60, 24);
    button.setCheckable(true);
    button.setChecked(row.down);
    button.set_selected(row.selected);
    button.DownWhenDisabled = row.down_when_disabled;
    button.setEnabled(row.enabled);
    button.set_caption(QStringLiteral("Go"));
    faces.calls.clear();
    const QImage image = picture(button);
    BOOST_TEST(faces.calls == row.calls);
    const QColor expected = row.calls == std::string("d")   ? QColor(90, 140, 200)
                            : row.calls == std::string("h") ? QColor(180, 220, 255)
                                                            : QColor(200, 200, 200);
    BOOST_TEST(image.pixelColor(2, 2) == expected);
}

BOOST_AUTO_TEST_CASE(disabled_button_is_washed_over_by_the_normal_face) {
    Recording_Faces faces;
    KV_custom_button button;
    button.resize(60, 24);
    button.set_caption(QStringLiteral("WWW"));
    button.setEnabled(false);
    faces.calls.clear();
    const QImage image = picture(button);
    // The normal face ran after the caption, so nothing of the caption shows.
    BOOST_TEST(faces.calls == "n");
    BOOST_TEST(count_color(image, image.rect(), QColor(200, 200, 200)) == 60 * 24);
    button.setCheckable(true);
    button.setChecked(true);
    faces.calls.clear();
    const QImage down = picture(button);
    BOOST_TEST(count_color(down, down.rect(), QColor(200, 200, 200)) < 60 * 24);
}

BOOST_AUTO_TEST_CASE(hover_is_painted_while_the_mouse_is_inside) {
    Recording_Faces faces;
    Edit_Form form;
    auto* button = form.add(new KV_custom_button);
    button->set_caption(QStringLiteral("Hover"));
    form.show();
    QTest::mouseMove(button, QPoint(5, 5));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(button, &enter);
    faces.calls.clear();
    (void)picture(*button);
    BOOST_TEST(faces.calls == "h");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    faces.calls.clear();
    (void)picture(*button);
    BOOST_TEST(faces.calls == "n");
}

BOOST_AUTO_TEST_CASE(auto_size_follows_caption_image_and_drop_down) {
    KV_custom_button button;
    button.resize(100, 24);
    button.setAutoSize(true);
    BOOST_TEST(button.width() == 12);
    QMenu menu;
    button.setPopupMenu(&menu);
    BOOST_TEST(button.width() == 12 + 10 + 2);
    Image_List images(16, 16);
    for (int i = 0; i < 4; ++i)
        images.add(QPixmap(16, 16));
    button.setImageList(&images);
    button.setImageIndex(2);
    const int with_image = 16 + (24 - 16) * 3 / 2 + 10 + 2;
    BOOST_TEST(button.width() == with_image);
    button.resize(200, 24);
    button.setImageIndex(3);
    BOOST_TEST(button.width() == 200);
    button.setImageIndex(-1);
    BOOST_TEST(button.width() == 24);
    button.setSeparator(true);
    BOOST_TEST(button.width() == 8);
}

BOOST_AUTO_TEST_CASE(right_press_on_the_drop_down_part_is_an_ordinary_press) {
    Edit_Form form;
    auto* button = form.add(new KV_custom_button);
    QMenu menu;
    menu.addAction(QStringLiteral("item"));
    button->setPopupMenu(&menu);
    int clicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
    form.show();
    button->resize(80, 24);
    bool opened = false;
    QObject::connect(&menu, &QMenu::aboutToShow, [&] {
        opened = true;
        QTimer::singleShot(0, &menu, &QMenu::close);
    });
    QTest::mouseClick(button, Qt::RightButton, {}, QPoint(button->width() - 3, 10));
    BOOST_TEST(!opened);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(20, 10));
    BOOST_TEST(!opened);
    BOOST_TEST(clicks == 1);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() - 3, 10));
    BOOST_TEST(opened);
    BOOST_TEST(clicks == 1);
    BOOST_TEST(!button->isDown());
}

BOOST_AUTO_TEST_CASE(whole_button_drop_down_opens_on_any_left_press_without_a_click) {
    Edit_Form form;
    auto* button = form.add(new KV_custom_button);
    QMenu source;
    source.addAction(QStringLiteral("one"));
    source.addAction(QStringLiteral("two"));
    QMenu menu;
    button->setPopupMenu(&menu);
    button->setMenuItem(&source);
    button->WholeBtnDropDown = true;
    int clicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
    form.show();
    int shown = 0;
    QObject::connect(&menu, &QMenu::aboutToShow, [&] {
        ++shown;
        QTimer::singleShot(0, &menu, &QMenu::close);
    });
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(3, 3));
    BOOST_TEST(shown == 1);
    BOOST_TEST(clicks == 0);
    BOOST_TEST(menu.actions().size() == 2);
}

BOOST_AUTO_TEST_CASE(checking_a_kv_button_unchecks_all_its_siblings) {
    QWidget parent;
    auto* a = new KV_Button(&parent);
    auto* b = new KV_Button(&parent);
    auto* c = new KV_Button(&parent);
    a->Type = bt_RADIO_BUTTON;
    b->Type = bt_BUTTON;
    a->set_checked(true);
    b->set_checked(true);
    BOOST_TEST(!a->Checked());
    BOOST_TEST(b->Checked());
    QTest::mouseClick(c, Qt::LeftButton);
    BOOST_TEST(c->Checked());
    BOOST_TEST(!b->Checked());
}

BOOST_AUTO_TEST_CASE(theme_state_numbers) {
    KV_Button button;
    BOOST_TEST(KV_Button::get_btn_state(button) == 1);
    button.set_checked(true);
    BOOST_TEST(KV_Button::get_btn_state(button) == 5);
    button.set_enabled(false);
    BOOST_TEST(KV_Button::get_btn_state(button) == 8);
    button.set_checked(false);
    BOOST_TEST(KV_Button::get_btn_state(button) == 4);
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(panels)

BOOST_AUTO_TEST_CASE(transparent_panel_with_a_bevel_paints_itself) {
    QWidget parent;
    parent.setAutoFillBackground(true);
    QPalette pal;
    pal.setColor(QPalette::Window, Qt::red);
    parent.setPalette(pal);
    parent.resize(100, 100);
    auto* panel = new KV_Panel(&parent);
    panel->setGeometry(10, 10, 50, 50);
    panel->Color = rgb_color(0, 0, 255);
    panel->BevelOuter = bvLowered;
    panel->set_transparent(true);
    QImage image = picture(parent);
    BOOST_TEST(image.pixelColor(35, 35) == QColor(Qt::blue));
    panel->BevelOuter = bvNone;
    image = picture(parent);
    BOOST_TEST(image.pixelColor(35, 35) == QColor(Qt::red));
}

BOOST_AUTO_TEST_CASE(panel_bevels_and_gradient) {
    KV_Panel panel;
    panel.resize(40, 30);
    panel.set_colors(0, clBlack);
    panel.set_colors(1, clWhite);
    panel.set_colors(2, clRed);
    BOOST_TEST(panel.ColorBorderLo() == clBlack);
    BOOST_TEST(panel.ColorBorderHi() == clWhite);
    panel.BevelOuter = bvLowered;
    panel.set_grad(1, rgb_color(255, 255, 0));
    panel.set_grad(0, rgb_color(0, 0, 255));
    const QImage image = picture(panel);
    BOOST_TEST(image.pixelColor(10, 0) == QColor(Qt::black));
    BOOST_TEST(image.pixelColor(10, 29) == QColor(Qt::white));
    BOOST_TEST(image.pixelColor(10, 1).red() > 200);
    BOOST_TEST(image.pixelColor(10, 28).blue() > 200);
}

BOOST_AUTO_TEST_CASE(caption_panel_collapses_to_its_bar_and_expands_back) {
    QWidget parent;
    auto* panel = new KV_CaptionPanel(&parent);
    auto* child = new QLabel(QStringLiteral("body"), panel);
    panel->setGeometry(0, 0, 150, 120);
    parent.show();
    bool allow = false;
    panel->OnCollapse = [&](KV_CaptionPanel&, bool& ok) { ok = allow; };
    panel->set_expanded(false);
    BOOST_TEST(panel->Expanded());
    BOOST_TEST(panel->height() == 120);
    BOOST_TEST(child->isVisible());
    allow = true;
    panel->set_expanded(false);
    BOOST_TEST(!panel->Expanded());
    BOOST_TEST(panel->height() == panel->CaptionHeight() + 1);
    BOOST_TEST(!child->isVisible());
    // A click below the bar does nothing; one on the bar expands.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(10, panel->CaptionHeight()));
    BOOST_TEST(!panel->Expanded());
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(10, 5));
    BOOST_TEST(panel->Expanded());
    BOOST_TEST(panel->height() == 120);
    BOOST_TEST(child->isVisible());
}

BOOST_AUTO_TEST_CASE(caption_panel_built_collapsed_starts_at_its_bar) {
    KV_CaptionPanel panel;
    panel.resize(100, 90);
    panel.set_expanded(false);
    BOOST_TEST(panel.height() == 23);
    panel.set_expanded(true);
    BOOST_TEST(panel.height() == 90);
    KV_Colors colors;
    colors.set_color(KV_Colors::SelGradientHi, clRed);
    panel.set_colors(colors);
    const QImage image = picture(panel);
    BOOST_TEST(is_reddish(image.pixelColor(50, 3)));
}

BOOST_AUTO_TEST_CASE(group_box_without_border_shows_no_caption) {
    KV_GroupBox box;
    box.setTitle(QStringLiteral("Caption"));
    box.Color = rgb_color(240, 240, 240);
    box.resize(120, 60);
    box.setShowBorder(false);
    QImage image = picture(box);
    BOOST_TEST(count_color(image, image.rect(), QColor(240, 240, 240)) == 120 * 60);
    box.setShowBorder(true);
    box.setColors(0, clBlack);
    image = picture(box);
    BOOST_TEST(count_color(image, image.rect(), QColor(240, 240, 240)) < 120 * 60);
    BOOST_TEST(image.pixelColor(0, 40) == QColor(Qt::black));
}

BOOST_AUTO_TEST_CASE(splitter_with_no_dots_draws_only_its_background) {
    KV_splitter splitter(Qt::Horizontal);
    splitter.Color = rgb_color(230, 230, 230);
    splitter.setBeveled(true);
    splitter.setBevelType(bvtDots);
    splitter.setColorBorderLo(clBlack);
    QImage bar(6, 60, QImage::Format_RGB32);
    bar.fill(Qt::white);
    {
        QPainter p(&bar);
        splitter.paint_bar(p, bar.rect());
    }
    BOOST_TEST(count_color(bar, bar.rect(), Qt::black) == 5 * 4);
    splitter.setDotCount(0);
    bar.fill(Qt::white);
    {
        QPainter p(&bar);
        splitter.paint_bar(p, bar.rect());
    }
    BOOST_TEST(count_color(bar, bar.rect(), QColor(230, 230, 230)) == 6 * 60);
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(progress_bar)

BOOST_AUTO_TEST_CASE(start_twice_and_stop_once_leaves_it_stopped) {
    KV_progress_bar bar;
    bar.Start();
    bar.Start();
    BOOST_TEST(bar.running());
    bar.Stop();
    BOOST_TEST(!bar.running());
}

BOOST_AUTO_TEST_CASE(image_frames_run_round_the_list) {
    KV_progress_bar::reset_frames();
    KV_progress_bar bar;
    bar.resize(20, 20);
    Image_List images(8, 8);
    for (int i = 0; i < 8; ++i) {
        QPixmap p(8, 8);
        p.fill(QColor(i * 30, 0, 0));
        images.add(p);
    }
    bar.setImageList(&images);
    for (int i = 0; i < 10; ++i) {
        BOOST_TEST(KV_progress_bar::image_frame() == i % 8);
        const QImage image = picture(bar);
        BOOST_TEST(image.pixelColor(10, 10).red() == (i % 8) * 30);
    }
}

BOOST_AUTO_TEST_CASE(text_frames_spin) {
    KV_progress_bar::reset_frames();
    KV_progress_bar bar;
    bar.resize(20, 20);
    for (int i = 0; i < 6; ++i) {
        BOOST_TEST(KV_progress_bar::text_frame() == i % 4);
        (void)picture(bar);
    }
}

BOOST_AUTO_TEST_SUITE_END()
