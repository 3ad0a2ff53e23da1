/*
 * Checks that drawing and measuring cell texts through the cache gives exactly what the plain text
 * painter gives. Both tests run over the same table of texts, formats and boxes and take
 * draw_text_box() as the reference. The cache is shared between calls, so each sample clears it
 * first and then asks twice: once with nothing kept and once with the kept result.
 */
#include "controls/Kv_standard_grid.h"
#include "controls/detail/grid_text_cache.h"
#include "pixel_probe.h"

#include <QtGui/QPainter>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>

namespace bdata = boost::unit_test::data;

namespace {

// One cell text as the grid draws it: the text, its format and its box.
struct Text_Row {
    // UTF-8, decoded with QString::fromUtf8() before drawing; one row has Polish letters.
    const char* text;
    // DT_ flags joined by |; 0 means that none is set.
    unsigned format;
    int width;
    int height;
};

std::ostream& operator<<(std::ostream& os, const Text_Row& r) {
    return os << '"' << r.text << "\" format " << r.format << " in " << r.width << " x " << r.height;
}

using namespace KV;

// Centred rows mix odd and even sizes, such as 90 x 31 and 91 x 30, so a half pixel rounded
// differently by the two ways would show up. Some rows set flags that compete, such as DT_CENTER
// with DT_RIGHT, and there too the cache must decide as the painter does.
const Text_Row text_rows[] = {
    {"Basic Wall:Interior - 138mm Partition", DT_WORDBREAK, 300, 20},
    {"12.50", DT_WORDBREAK | DT_RIGHT | DT_NOCLIP, 80, 20},
    {"IfcWall", DT_WORDBREAK | DT_CENTER | DT_VCENTER, 90, 31},
    {"IfcWall", DT_SINGLELINE | DT_CENTER | DT_VCENTER, 91, 30},
    {"Count", DT_WORDBREAK | DT_CENTER | DT_VCENTER, 45, 19},
    {"Checked on", DT_WORDBREAK | DT_CENTER | DT_VCENTER, 106, 19},
    {"1234.5", DT_WORDBREAK | DT_RIGHT | DT_NOCLIP, 47, 19},
    {"Count", DT_WORDBREAK | DT_CENTER | DT_RIGHT | DT_VCENTER | DT_BOTTOM | DT_NOCLIP, 42, 17},
    {"Ściana zewnętrzna", DT_SINGLELINE | DT_END_ELLIPSIS | DT_BOTTOM, 200, 25},
    {"Basic Wall:Interior - 138mm Partition", DT_WORDBREAK, 60, 60},
    {"Basic Wall:Interior - 138mm Partition", DT_WORDBREAK, 130, 40},
    // These take the text painters' own way: wrapped and centred, too wide, line breaks, too low,
    // blanks at the ends.
    {"Basic Wall:Interior - 138mm Partition", DT_WORDBREAK | DT_CENTER, 130, 40},
    {"Basic Wall:Interior-138mm-Partition", DT_WORDBREAK, 60, 60},
    {"Basic Wall:Interior - 138mm Partition", DT_SINGLELINE | DT_END_ELLIPSIS, 60, 20},
    {"first line\nsecond line", DT_WORDBREAK, 200, 40},
    {"tall", DT_WORDBREAK, 100, 8},
    {"tall", 0, 100, 8},
    {"Formwork and reinforcement of the slab", 0, 220, 19},
    {"Formwork and reinforcement of the slab", 0, 220, 15},
    {"12", DT_CENTER | DT_VCENTER | DT_SINGLELINE, 30, 12},
    {"2026-05-04", DT_RIGHT, 70, 16},
    {"Checked on", DT_WORDBREAK | DT_CENTER | DT_VCENTER, 106, 14},
    {"Formwork and reinforcement of the slab", 0, 90, 19},
    {"Formwork and reinforcement of the slab", DT_RIGHT, 90, 19},
    {"Formwork and reinforcement of the slab", DT_CENTER, 90, 19},
    {"Formwork and reinforcement of the slab", DT_SINGLELINE | DT_VCENTER, 90, 19},
    {"Formwork and reinforcement of the slab", DT_SINGLELINE | DT_CENTER | DT_VCENTER, 90, 30},
    {"Formwork and reinforcement of the slab", DT_VCENTER | DT_BOTTOM, 90, 12},
    {"Formwork and reinforcement of the slab", DT_WORDBREAK | DT_CENTER, 90, 19},
    {"Formwork and reinforcement of the slab", DT_SINGLELINE | DT_END_ELLIPSIS, 90, 19},
    {" padded ", DT_WORDBREAK | DT_RIGHT, 100, 20},
};

// Draws one sample in either way and hands back the image, with the returned height in the last
// parameter. The image has a margin of 2 pixels on each side of the box, so a box of 300 x 20 gets
// an image of 304 x 24. Text that runs a little over the edge is thereby compared as well.
QImage drawn(const Text_Row& row, bool cached, int& height) {
    QImage image = white_image(row.width + 4, row.height + 4);
    QPainter p(&image);
    const KV_FONT& slot = default_grid_fonts()[0];
    const QRect r(2, 2, row.width, row.height);
    const UTF_Text text(QString::fromUtf8(row.text));
    if (cached) {
        height = detail::cached_draw_text_box(p, slot.font, slot.charWidth, 0x402010, row.format, text, r);
    } else {
        // draw_text_box() has no font parameter and draws with the painter's font, while the
        // cached call is given the font itself.
        p.setFont(slot.font);
        height = draw_text_box(p, slot.charWidth, 0x402010, row.format, text, r);
    }
    return image;
}

} // namespace

BOOST_AUTO_TEST_SUITE(grid_text_cache)

BOOST_DATA_TEST_CASE(a_cell_text_draws_the_same_pixels_from_its_prepared_layout, bdata::make(text_rows),
                     row) {
    detail::clear_grid_text_cache();
    int plain = 0, first = 0, again = 0;
    const QImage expected = drawn(row, false, plain);
    // Once when the text is new, once from what was kept.
    BOOST_TEST((drawn(row, true, first) == expected));
    // The repeat matters: a fault in what was kept would not show in the first drawing. The inner
    // parentheses hand Boost a bool, since it cannot print a QImage.
    BOOST_TEST((drawn(row, true, again) == expected));
    BOOST_TEST(first == plain);
    BOOST_TEST(again == plain);
    // Two blank images would be equal too, so at least one pixel has to differ from white.
    BOOST_TEST(count_color(expected, expected.rect(), Qt::white) < expected.width() * expected.height());
}

BOOST_DATA_TEST_CASE(a_measured_height_is_the_text_painters_answer, bdata::make(text_rows), row) {
    detail::clear_grid_text_cache();
    // Nothing is drawn on this image; it is only there to give the painter a device.
    QImage image = white_image(4, 4);
    QPainter p(&image);
    const KV_FONT& slot = default_grid_fonts()[0];
    const UTF_Text text(QString::fromUtf8(row.text));
    p.setFont(slot.font);
    // DT_CALCRECT makes the painter measure instead of draw. The height of 20 is a fixed filler,
    // as the cached call takes a width and no height.
    const int expected =
        draw_text_box(p, slot.charWidth, clBlack, row.format | DT_CALCRECT, text, QRect(0, 0, row.width, 20));
    // Puts a different slot's font on the painter, so the cached call has to measure with the font
    // it is given and not with the one it finds set.
    p.setFont(default_grid_fonts()[4].font);
    BOOST_TEST(detail::cached_text_box_height(p, slot.font, slot.charWidth, row.format, text, row.width) ==
               expected);
    BOOST_TEST(detail::cached_text_box_height(p, slot.font, slot.charWidth, row.format, text, row.width) ==
               expected);
}

BOOST_AUTO_TEST_SUITE_END()
