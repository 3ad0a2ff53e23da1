// A large ribbon button without a picture shows its caption in the middle of its height; with a
// picture the caption stays below it.
#include "pixel_probe.h"

#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon_painter.h"
#include "platform/forms/ribbon/ribbon_widgets.h"

#include <boost/test/unit_test.hpp>

#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QMenu>

#include <cstdlib>

namespace {

// Rows holding the caption's dark ink (the face is light, the test's picture bright red).
struct Rows {
    // -1 means no row with ink was found.
    int top = -1, bottom = -1;
};
// Pure red has a grey value of 87, dark enough to pass the first test, so the limit on the red
// channel is what keeps the picture out. Rows above below are not searched.
Rows ink_rows(const QImage& image, int below) {
    Rows r;
    for (int y = below; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QRgb p = image.pixel(x, y); qGray(p) < 130 && qRed(p) < 200) {
                // The first row with ink sets top once, while bottom moves on with each later one.
                // Blank rows in between do not end the search, so a caption on two lines counts as
                // one block.
                if (r.top < 0) r.top = y;
                r.bottom = y;
                break;
            }
    return r;
}

QIcon red_picture() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
}

} // namespace

BOOST_AUTO_TEST_SUITE(ribbon_button)

BOOST_AUTO_TEST_CASE(a_large_button_without_a_picture_centres_its_caption_in_its_height) {
    struct Case {
        const char* caption;
        bool with_menu;
    };
    const Case cases[] = {{"Notes", false}, {"Site notes", true}};
    const Ribbon_Color_Scheme& scheme = find_color_scheme(QString());
    int n = 0;
    for (const Case& k : cases) {
        for (const bool pictured : {false, true}) {
            Bar_Item item(QStringLiteral("item"));
            item.large = true;
            item.setText(QString::fromLatin1(k.caption));
            if (pictured) item.set_icons(red_picture(), red_picture());
            QMenu menu;
            menu.addAction(QStringLiteral("One"));
            if (k.with_menu) item.setMenu(&menu);
            Ribbon_Button button(&item, Ribbon_Button::Size::large, &scheme, nullptr);
            // The button is in no layout, so the test gives it the height a ribbon group works out
            // for this font.
            button.resize(button.sizeHint().width(), Ribbon_Group::large_height_in(button.font()));
            const QImage image = button.grab().toImage();
            // TESSALINE_SHOTS names a folder for the buttons' pictures, to look at.
            if (const char* folder = std::getenv("TESSALINE_SHOTS"))
                image.save(QStringLiteral("%1/ribbon_large_button_%2.png")
                               .arg(QString::fromLocal8Bit(folder))
                               .arg(n));
            // Counts whether or not a picture is saved, so the four buttons have the numbers 0 to
            // 3 in a fixed order.
            ++n;
            const Rows rows = ink_rows(image, 1);
            BOOST_TEST_INFO(k.caption << (pictured ? " with a picture" : " without") << ": rows " << rows.top
                                      << ".." << rows.bottom << " of " << image.height());
            // Must end the case on failure: with top at -1 the room worked out below would mean
            // nothing.
            BOOST_TEST_REQUIRE(rows.top >= 0, "the caption is drawn");
            if (pictured) {
                // The picture is 32 pixels high, so ink starting at row 35 or lower is clear of
                // it.
                BOOST_TEST(rows.top >= 35, "the caption is below the picture");
            } else {
                // In an image 66 rows high with ink in rows 28 to 37, there are 28 rows above and
                // 66 - 1 - 37 = 28 below. A difference of up to 3 is accepted.
                const int above = rows.top, below = image.height() - 1 - rows.bottom;
                BOOST_TEST(std::abs(above - below) <= 3, "room above " << above << ", below " << below);
            }
        }
    }
}

BOOST_AUTO_TEST_SUITE_END()
