/*
 * Checks a KV_browse by giving it lines through its GetTextLine callback and then looking at its
 * stored text, its geometry and the pixels it draws. Most cases build a Report, whose callback
 * notes each row asked for, so a case can tell which rows were read and when. Lines come in either
 * through fill, which reads them at once, or through prepare, which leaves the reading to
 * painting. Pixel checks therefore take a shot of the viewport first and measure from its top-left
 * corner.
 */
#include "controls/Kv_browse.h"
#include "edit_form.h"
#include "pixel_probe.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLineEdit>

#include <QtGui/QFontMetrics>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <boost/test/unit_test.hpp>

#include <set>
#include <string>
#include <vector>

namespace {

// A report whose lines come from a list, counting what is asked for.
struct Report {
    // The callback keeps a pointer to this Report, so a Report has to stay where it was built and
    // must not be copied or moved.
    explicit Report(std::vector<std::string> lines) : lines(std::move(lines)) {
        browse.resize(480, 200);
        browse.GetTextLine = [this](KV_browse&, int row, std::string& line, void*) {
            // Noted before the range check, so a request past the last line counts as asked too.
            asked.insert(row);
            if (row >= static_cast<int>(this->lines.size())) return false;
            // Inside the constructor a plain "lines" would name the parameter, which has been
            // moved from; this-> reaches the member.
            line = this->lines[static_cast<std::size_t>(row)];
            return true;
        };
    }
    QImage shot() { return browse.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    std::vector<std::string> lines;
    std::set<int> asked;
    // Declared last so that it is destroyed first, while the lines and the set its callback uses
    // still exist.
    KV_browse browse;
};

const QColor ink = Qt::black;

} // namespace

BOOST_AUTO_TEST_SUITE(data_browser)

BOOST_AUTO_TEST_CASE(frame_characters_go_to_the_frame_part_unless_frames_are_off) {
    // The literal is split after \xB3 because a hex escape takes every hex digit that follows:
    // "\xB3ab" would be read as one number.
    Report r({"\xDA\xC4\xC4\xBF", "\xB3" "ab\xB3", "Suma: 12,5"});
    r.browse.fill(nullptr, 0);
    BOOST_TEST(r.browse.RowCount() == 3);
    BOOST_TEST(r.browse.line_text(1) == QString(" ab "));
    // Each part has blanks where the other has characters, so both stay four characters long and
    // can be drawn over each other.
    BOOST_TEST(r.browse.frame_text(1) == QString::fromUtf16(u"\u0142  \u0142"));
    BOOST_TEST(r.browse.line_text(2) == QString("Suma: 12,5"));
    BOOST_TEST(r.browse.frame_text(2).trimmed().isEmpty());
    // The owner may rewrite both parts before they are stored.
    r.browse.ChangeText = [](KV_browse&, int row, std::string& line, std::string&) {
        if (row == 2) line = "changed";
    };
    r.browse.set_draw_frames(false);
    // ChangeText acts before a line is stored, so the rows have to be filled again for it to show.
    r.browse.fill(nullptr, 0);
    BOOST_TEST(r.browse.line_text(1) == QString::fromUtf16(u"\u0142ab\u0142"));
    BOOST_TEST(r.browse.line_text(2) == QString("changed"));
}

BOOST_AUTO_TEST_CASE(without_a_line_source_one_line_says_so) {
    KV_browse browse;
    // The 5 asked for here does not count without a source: one row with the message is all there
    // is.
    browse.fill(nullptr, 5);
    BOOST_TEST(browse.RowCount() == 1);
    BOOST_TEST(browse.line_text(0) == QString("Brak funkcji danych !"));
    browse.prepare(nullptr, 40, 10);
    BOOST_TEST(browse.line_text(0) == QString("Brak funkcji danych !"));
}

BOOST_AUTO_TEST_CASE(prepared_rows_are_read_only_when_they_are_shown) {
    std::vector<std::string> lines;
    for (int i = 0; i < 1000; ++i) lines.push_back("line " + std::to_string(i));
    Report r(lines);
    r.browse.prepare(nullptr, 20, 1000);
    BOOST_TEST(r.browse.RowCount() == 1000);
    BOOST_TEST(r.asked.empty());
    r.browse.show();
    (void)r.shot();
    // Taken after the shot, since painting is what makes the browser ask for rows.
    const int shown = r.browse.visible_rows();
    BOOST_TEST(!r.asked.empty());
    // Rows 0 to shown are shown + 1 rows, which leaves room for one more than visible_rows()
    // counts.
    BOOST_TEST(static_cast<int>(r.asked.size()) <= shown + 1);
    BOOST_TEST(*r.asked.rbegin() <= shown);
    BOOST_TEST(r.browse.line_text(3) == QString("line 3"));
    BOOST_TEST(!r.browse.row_read(500));
    // Ctrl+End scrolls to the end, and only the rows there are read then.
    r.browse.setFocus();
    QTest::keyClick(&r.browse, Qt::Key_End, Qt::ControlModifier);
    (void)r.shot();
    BOOST_TEST(r.browse.row_read(999));
    // Row 500 lies far from both ends, so it stays unread only if the jump skips the rows between.
    BOOST_TEST(!r.browse.row_read(500));
}

BOOST_AUTO_TEST_CASE(a_long_line_takes_at_most_twenty_wider_columns_and_shorter_lines_keep_them) {
    Report r({std::string(300, 'x'), "short"});
    r.browse.fill(nullptr, 0);
    const int width = QFontMetrics(r.browse.get_font()).horizontalAdvance(QString(300, 'x')) + 4;
    const int natural = QFontMetrics(r.browse.get_font()).height() + 4;
    // A precondition of the checks below: at the natural width the line would need more than 20
    // columns, so they have to widen.
    BOOST_TEST(width / natural > 20);
    // The width is divided by 20 and rounded up: 2104 pixels give 2123 / 20 = 106, and 20 columns
    // of 106 cover 2120.
    BOOST_TEST(r.browse.ColWidth() == (width + 19) / 20);
    BOOST_TEST(r.browse.ColCount() <= 20);
    BOOST_TEST(r.browse.ColCount() * r.browse.ColWidth() >= width);
    // The short second line must not cut the long one off from the scroll.
    BOOST_TEST(r.browse.LongestRow() == 0);
    // Right scrolls one column while the line goes on past the window; Left back.
    r.browse.show();
    r.browse.setFocus();
    QTest::keyClick(&r.browse, Qt::Key_Right);
    QTest::keyClick(&r.browse, Qt::Key_Right);
    BOOST_TEST(r.browse.LeftCol() == 2);
    QTest::keyClick(&r.browse, Qt::Key_Left);
    BOOST_TEST(r.browse.LeftCol() == 1);
}

BOOST_AUTO_TEST_CASE(box_drawing_codes_are_drawn_as_single_and_double_lines) {
    Report r({"\xB3", "\xCD", "\xDB"});
    r.browse.fill(nullptr, 0);
    r.browse.show();
    const QImage image = r.shot();
    const int cw = r.browse.char_width(), ch = r.browse.char_height(), rh = r.browse.RowHeight();
    const int w = r.browse.pen_width();
    // The middle of a cell reaching from 0 to cw - 1 and from 0 to ch + 3, an odd sum rounded up:
    // cw 8 and ch 16 give cx 4 and cy 10.
    const int cx = (0 + cw - 1 + 1) / 2, cy = (ch + 3 + 1) / 2;
    // Row 0, a single vertical line through the middle of the cell, top to bottom.
    for (int y = 0; y < ch + 4; ++y) BOOST_TEST(image.pixelColor(cx, y) == ink);
    // Ink at either side at this height would mean a branch, as in a junction character.
    BOOST_TEST(image.pixelColor(0, cy) != ink);
    BOOST_TEST(image.pixelColor(cw - 1, cy) != ink);
    // Row 1, a horizontal double line: two strokes above and below the axis, a gap between.
    const int y1 = rh + cy;
    for (int x = 0; x < cw; ++x) {
        BOOST_TEST(image.pixelColor(x, y1 - w) == ink);
        BOOST_TEST(image.pixelColor(x, y1 + w) == ink);
    }
    BOOST_TEST(image.pixelColor(cx, y1) != ink);
    // Row 2, a filled block.
    BOOST_TEST(count_color(image, QRect(0, 2 * rh, cw, ch + 4), ink) == cw * (ch + 4));
}

BOOST_AUTO_TEST_CASE(the_corners_of_a_double_frame_meet) {
    KV_browse browse;
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    // An odd size gives the cell an exact middle: 0 to 20 has its centre at 10.
    const QRect cell(0, 0, 21, 21);
    browse.draw_graphics(p, char16_t{201} /* the upper-left double corner */, cell);
    p.end();
    const int w = browse.pen_width(), cx = 10, cy = 10;
    // The outer strokes meet at (cx - w, cy - w), the inner ones at (cx + w, cy + w).
    BOOST_TEST(image.pixelColor(cx - w, cy - w) == ink);
    BOOST_TEST(image.pixelColor(cx + w, cy + w) == ink);
    // The pixels just outside the corner stay clear, so neither outer stroke runs past the other.
    BOOST_TEST(image.pixelColor(cx - w - 1, cy - w) != ink);
    BOOST_TEST(image.pixelColor(cx - w, cy - w - 1) != ink);
    // The outer strokes reach the last column and row of the cell, where the next character's
    // lines go on.
    BOOST_TEST(image.pixelColor(20, cy - w) == ink);
    BOOST_TEST(image.pixelColor(cx - w, 20) == ink);
}

BOOST_AUTO_TEST_CASE(the_focused_colours_apply_while_the_browser_has_the_focus) {
    Edit_Form form;
    auto* browse = form.add(new KV_browse);
    auto* other = form.add(new QLineEdit);
    browse->set_color(KV_browse::ColorNormBkgr, rgb_color(200, 200, 200));
    browse->set_color(KV_browse::ColorActvBkgr, rgb_color(255, 255, 200));
    browse->GetTextLine = [](KV_browse&, int row, std::string& line, void*) {
        line = "abc";
        return row == 0;
    };
    browse->fill(nullptr, 0);
    form.show();
    form.focus(other);
    // Grabs anew at each call. The point is near the right end of the first row, far beyond the
    // short "abc", so it shows background and no text.
    auto corner = [&] { return browse->viewport()->grab().toImage().pixelColor(browse->viewport()->width() - 2, 2); };
    BOOST_TEST(corner() == QColor(200, 200, 200));
    form.focus(browse);
    BOOST_TEST(browse->hasFocus());
    BOOST_TEST(corner() == QColor(255, 255, 200));
}

BOOST_AUTO_TEST_SUITE_END()
