/*
 * Checks DrawHTML, which draws or measures text with simple tags, by measured sizes and by the
 * colours that appear on an image. The measuring cases pass DT_CALCRECT and compare the rectangle
 * written back with widths added up from font metrics. The drawing cases paint on a white image
 * and look for colours, with tolerances because glyph edges may be smoothed.
 */
#include "controls/Drawhtml.h"

#include "controls/Cmpt_common.h"
#include "pixel_probe.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <functional>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>

namespace bdata = boost::unit_test::data;

namespace {

// The font is taken by value, so the caller's font keeps its own weight and slant.
QFont style(QFont f, bool bold, bool italic = false) {
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

int advance(const QFont& f, const char* text) {
    return QFontMetrics(f).horizontalAdvance(QString::fromUtf8(text));
}

// The measured width of a marked-up text in the application font.
struct Measured {
    QRect rect;
    int result;
};
// The image can be tiny because measuring paints nothing. Only the width of the rectangle passed
// in matters to the callers, as the limit for wrapping.
Measured measure(const QString& text, unsigned format = 0, int width = 1000) {
    QImage image = white_image(10, 10);
    QPainter p(&image);
    QRect r(0, 0, width, 500);
    const int result = DrawHTML(p, text, &r, format | KV::DT_CALCRECT);
    return {r, result};
}

struct Width_Row {
    const char* text;
    // A function and not a number: the array is initialised with the program's statics, while
    // fonts can be measured only once the application object exists.
    std::function<int(const QFont&)> expected;
    const char* what;
};
std::ostream& operator<<(std::ostream& os, const Width_Row& row) {
    return os << row.what;
}

// The expected widths are added up word by word, since measuring a whole line at once may give
// another sum. For a text with a break the widest line counts: the row of b letters is wider than
// the a, so blanks kept at the start of its line would show in the result.
const Width_Row width_rows[] = {
    {"<b>Bold</b> next",
     [](const QFont& f) { return advance(style(f, true), "Bold") + advance(f, " ") + advance(f, "next"); },
     "bold word, then a normal blank and word"},
    {"<strong>x</strong>", [](const QFont& f) { return advance(style(f, true), "x"); }, "strong is bold"},
    {"<em>x</em>", [](const QFont& f) { return advance(style(f, false, true), "x"); }, "em is italic"},
    {"<b x>a", [](const QFont& f) { return advance(f, "<b") + advance(f, " ") + advance(f, "x>a"); },
     "bold tag with an attribute is text"},
    {"<foo>bar", [](const QFont& f) { return advance(f, "<foo>bar"); }, "unknown opening tag is text"},
    {"</foo>bar", [](const QFont& f) { return advance(f, "bar"); }, "unknown closing tag is dropped"},
    {"<bold>x</bold>", [](const QFont& f) { return advance(style(f, true), "x"); }, "bold finds b"},
    {"a<br>   bbbbbbbbbbbb", [](const QFont& f) { return advance(f, "bbbbbbbbbbbb"); },
     "no blank at the start of a line after a break"},
    {"a\r", [](const QFont& f) { return advance(f, "a\r"); }, "carriage return is no white space"},
};

} // namespace

BOOST_AUTO_TEST_SUITE(drawhtml)

BOOST_DATA_TEST_CASE(measured_width_follows_words_tags_and_blanks, bdata::make(width_rows), row) {
    const Measured m = measure(QString::fromUtf8(row.text));
    BOOST_TEST(m.rect.width() == row.expected(QApplication::font()));
}

BOOST_AUTO_TEST_CASE(written_pre_is_taken_as_a_paragraph) {
    const int lh = QFontMetrics(QApplication::font()).height();
    const Measured m = measure(QStringLiteral("a<pre>b"));
    // The paragraph moves down by one and a half lines and the second line adds its own height:
    // with a line height of 16 that is 24 + 16 = 40, and the returned value is 42.
    BOOST_TEST(m.rect.height() == lh * 3 / 2 + lh);
    BOOST_TEST(m.result == m.rect.height() + 2);
    // A paragraph at the very start adds no space above the first line.
    const Measured first = measure(QStringLiteral("<p>a"));
    BOOST_TEST(first.rect.height() == lh);
    // In single line mode a break does not start a new line, so the height stays that of one line.
    const Measured single = measure(QStringLiteral("a<br>b"), KV::DT_SINGLELINE);
    BOOST_TEST(single.rect.height() == lh);
}

BOOST_AUTO_TEST_CASE(word_break_wraps_only_at_blanks) {
    const QFont f = QApplication::font();
    const int lh = QFontMetrics(f).height();
    const int w = advance(f, "aaaa") + advance(f, " ") + advance(f, "bbbb");
    // One pixel less than the whole text needs forces the wrap. The blank at the break then counts
    // for neither line, so the width is that of the wider word.
    const Measured wrapped = measure(QStringLiteral("aaaa bbbb"), KV::DT_WORDBREAK, w - 1);
    BOOST_TEST(wrapped.rect.height() == 2 * lh);
    BOOST_TEST(wrapped.rect.width() == std::max(advance(f, "aaaa"), advance(f, "bbbb")));
    // Without DT_WORDBREAK the same limit is ignored, and the rectangle grows past it to the full
    // width.
    const Measured wide = measure(QStringLiteral("aaaa bbbb"), 0, w - 1);
    BOOST_TEST(wide.rect.height() == lh);
    BOOST_TEST(wide.rect.width() == w);
}

BOOST_AUTO_TEST_CASE(measuring_draws_nothing) {
    QImage image = white_image(200, 40);
    QPainter p(&image);
    QRect r(0, 0, 200, 40);
    DrawHTML(p, QStringLiteral("<b>some</b> <mk>text</mk>"), &r, KV::DT_CALCRECT);
    p.end();
    BOOST_TEST(ink_box(image).isEmpty());
}

namespace {
// Draws text in black on white and tells whether any red pixel and any dark grey pixel showed.
struct Colours_Seen {
    bool red = false;
    // Set when text appeared in the black of the pen, which means that no colour tag took effect
    // on it.
    bool dark = false;
};
// The area limits only the search, not the drawing. It has to stay inside the 400 x 30 image, as
// pixels are read without a check.
Colours_Seen draw_colours(const QString& text, QRect area = QRect(0, 0, 400, 30)) {
    QImage image = white_image(400, 30);
    QPainter p(&image);
    p.setPen(Qt::black);
    QRect r(0, 0, 400, 30);
    DrawHTML(p, text, &r, 0);
    p.end();
    Colours_Seen seen;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            seen.red = seen.red || is_reddish(c);
            // The limit of 60 keeps lighter greys, such as those of smoothed glyph edges, from
            // counting as black text.
            seen.dark = seen.dark || (is_dark_grey(c) && c.red() < 60);
        }
    return seen;
}
} // namespace

BOOST_AUTO_TEST_CASE(font_colour_forms_are_accepted) {
    // The hash sign and the quotes are optional, either kind of quote will do, and upper or lower
    // case makes no difference in the tag or the digits.
    for (const char* text : {"<font color=#FF0000>XXX</font>", "<FONT COLOR='FF0000'>XXX</FONT>",
                             "<font color=\"#ff0000\">XXX</font>"}) {
        const Colours_Seen seen = draw_colours(QString::fromUtf8(text));
        BOOST_TEST_INFO(text);
        BOOST_TEST(seen.red);
        BOOST_TEST(!seen.dark);
    }
    // Exactly one blank may stand before the attribute. With two the colour is not taken, and the
    // text appears in black.
    const Colours_Seen two_blanks = draw_colours(QStringLiteral("<font  color=#FF0000>XXX</font>"));
    BOOST_TEST(!two_blanks.red);
    BOOST_TEST(two_blanks.dark);
}

BOOST_AUTO_TEST_CASE(thirteenth_colour_is_not_saved) {
    // Colours 1 .. 13: red components 10 .. 130; after the 13th closes, the colour
    // the 12th had saved (the 11th colour) is current again.
    QString text;
    // Only red differs between the colours, as two hexadecimal digits: the first is #0AFF00, the
    // eleventh #6EFF00 and the thirteenth #82FF00. Blue is 0 in all of them.
    for (int i = 1; i <= 13; ++i)
        text += QStringLiteral("<font color=#%1FF00>").arg(i * 10, 2, 16, QChar(u'0'));
    // A single closing tag follows the thirteen opening ones, so the word shows what the first
    // return leads to.
    text += QStringLiteral("</font>WWWW");
    QImage image = white_image(400, 30);
    QPainter p(&image);
    p.setPen(Qt::black);
    QRect r(0, 0, 400, 30);
    DrawHTML(p, text, &r, 0);
    p.end();
    // Smoothing mixes the text colour with white and so raises blue. The pixel with the least blue
    // is therefore the closest to the pure colour, and its red tells which of the colours is
    // current.
    QColor darkest = Qt::white;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 400; ++x)
            if (image.pixelColor(x, y).blue() < darkest.blue()) darkest = image.pixelColor(x, y);
    BOOST_TEST(darkest.blue() < 40);
    BOOST_TEST(std::abs(darkest.red() - 110) <= 30);
}

BOOST_AUTO_TEST_CASE(highlight_fills_behind_the_word_in_white_text) {
    QImage image = white_image(200, 30);
    QPainter p(&image);
    p.setPen(Qt::black);
    QRect r(0, 0, 200, 30);
    DrawHTML(p, QStringLiteral("<hl>word</hl>"), &r, 0);
    p.end();
    // 0x78D838 as a COLORREF is R 0x38, G 0xD8, B 0x78.
    BOOST_TEST(count_color(image, image.rect(), QColor(0x38, 0xD8, 0x78)) > 20);
}

BOOST_AUTO_TEST_CASE(null_painter_target_gives_zero) {
    // This painter was never begun on a device, so there is nothing to draw on or measure with,
    // and the call must return before it needs either.
    QPainter idle;
    QRect r(0, 0, 10, 10);
    BOOST_TEST(DrawHTML(idle, QStringLiteral("x"), &r, 0) == 0);
}

BOOST_AUTO_TEST_SUITE_END()
