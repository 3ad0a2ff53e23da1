/*
 * Checks the colour arithmetic, the KV_Colors table, the drawing helpers and the tree lines of the
 * controls, by returned values and by single pixels. The drawing cases share one path: fill an
 * image, draw on it through a painter, end the painter, then read the pixels back. Where the font
 * decides which pixels are inked, the checks use bounds instead of exact places. The gradient case
 * depends on the application palette, so it changes the palette for a block at a time and has it
 * put back. The tree cases share one small tree and take their columns from tree_indent.
 */
#include "controls/Cmpt_common.h"

#include "core/smp_tree.h"
#include "pixel_probe.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>

namespace bdata = boost::unit_test::data;

namespace {

// One finished calculation: the result is already worked out when the test case sees the row, so
// the case itself only compares.
struct Arithmetic_Row {
    const char* what;
    TColor result;
    TColor expected;
};
// Boost prints the sample of a data case through this operator, so a failure names the row by its
// text.
std::ostream& operator<<(std::ostream& os, const Arithmetic_Row& row) {
    return os << row.what;
}

// The calls run while the array is initialised, not inside the test case, so a row must not depend
// on the application palette. Sums are per component and clamped to 0 .. 255: 240 + 20 gives 255.
// A blend is the halved sum plus the offset: (0 + 255) / 2 = 127, plus 25 is 152. A percentage
// moves a component by that share of its distance to 255: 100 + 155 * 10 / 100 gives 115, and 0
// gives 25. At -40 the 255 has no distance left and the 0 is clamped.
const Arithmetic_Row arithmetic_rows[] = {
    {"lighten white by 10 stays white", lighten_color(clWhite, 10), clWhite},
    {"lighten black by -10 stays black", lighten_color(clBlack, -10), clBlack},
    {"lighten mixed by 20", lighten_color(rgb_color(10, 240, 100), 20), rgb_color(30, 255, 120)},
    {"lighten mixed by -20", lighten_color(rgb_color(10, 240, 100), -20), rgb_color(0, 220, 80)},
    {"blend black and white plus 25", blend_colors(clBlack, clWhite, 25), rgb_color(152, 152, 152)},
    {"blend rounds down", blend_colors(rgb_color(1, 2, 3), rgb_color(2, 2, 4), 0), rgb_color(1, 2, 3)},
    {"percent 80 of black", lighten_percent(clBlack, 80), rgb_color(204, 204, 204)},
    {"percent -40 keeps 255 and 0", lighten_percent(rgb_color(255, 0, 255), -40), rgb_color(255, 0, 255)},
    {"percent 10 truncates", lighten_percent(rgb_color(100, 0, 0), 10), rgb_color(115, 25, 25)},
    {"bgr swap", color_to_bgr_swap(rgb_color(1, 2, 3)), rgb_color(3, 2, 1)},
    {"class byte order", resolve_color(0xEBFDFF), rgb_color(255, 253, 235)},
};

// Sets the button face of the application palette for one scope.
struct Button_Face {
    // The old palette is copied before the new one is set; only the button role differs between
    // the two.
    explicit Button_Face(QColor face) : saved(QApplication::palette()) {
        QPalette pal = saved;
        pal.setColor(QPalette::Button, face);
        QApplication::setPalette(pal);
    }
    // Restoring here also covers a block left early by an exception, so later cases find the
    // palette they expect.
    ~Button_Face() { QApplication::setPalette(saved); }
    QPalette saved;
};

QColor pixel(const QImage& image, int x, int y) {
    return image.pixelColor(x, y);
}

} // namespace

BOOST_AUTO_TEST_SUITE(colors)

BOOST_DATA_TEST_CASE(colour_arithmetic_clamps_per_component, bdata::make(arithmetic_rows), row) {
    BOOST_TEST(row.result == row.expected);
}

// System colours are stored as their symbolic values, not resolved, so they can be compared with
// the cl constants directly. The plain number has red in its low byte: 0x59DAFF is red 255, green
// 218, blue 89.
BOOST_AUTO_TEST_CASE(start_values_follow_the_table) {
    const KV_Colors colors;
    BOOST_TEST(colors.color(KV_Colors::BorderHi) == clBtnHighlight);
    BOOST_TEST(colors.color(KV_Colors::SelGradientMid) == 0x59DAFFu);
    BOOST_TEST(colors.color(KV_Colors::ErrorColor) == clRed);
    BOOST_TEST(colors.color(KV_Colors::FocusedBorder) == clBtnShadow);
    BOOST_TEST(colors.color(KV_Colors::Background) == clBtnFace);
}

BOOST_AUTO_TEST_CASE(every_change_reports_and_assign_copies_colours_not_the_callback) {
    KV_Colors a, b;
    int changes = 0;
    // The callback belongs to a alone. The check on the sender would fail if a change of b ever
    // arrived here.
    a.OnChange = [&](KV_Colors& sender) {
        BOOST_TEST(&sender == &a);
        ++changes;
    };
    a.set_color(KV_Colors::LineColor, clRed);
    b.set_color(KV_Colors::Background, clWhite);
    // Copying the whole table counts as one change, which makes two together with the set_color on
    // a; the change of b before it is not counted.
    a.Assign(b);
    BOOST_TEST(changes == 2);
    BOOST_TEST(a.color(KV_Colors::Background) == clWhite);
    // The red set above is gone: Assign also overwrites with colours that b never changed, here
    // the start value of LineColor.
    BOOST_TEST(a.color(KV_Colors::LineColor) == clBtnShadow);
    // After the copy the two tables stay separate: a change of b neither reaches the callback of a
    // nor raises its count.
    b.set_color(0, clBlack);
    BOOST_TEST(changes == 2);
    // Several colours are derived in this call, yet it reports once. The selection colours come
    // from the first argument, the focus colour from the second: black lightened by 40 per cent is
    // 255 * 40 / 100 = 102.
    a.set_gradients(rgb_color(0, 100, 200), clBlack);
    BOOST_TEST(changes == 3);
    BOOST_TEST(a.color(KV_Colors::SelGradientMid) == lighten_percent(rgb_color(0, 100, 200), 10));
    BOOST_TEST(a.color(KV_Colors::SelGradientHi) == lighten_percent(rgb_color(0, 100, 200), 80));
    BOOST_TEST(a.color(KV_Colors::FocusGradientLo) == rgb_color(102, 102, 102));
}

// With the start colours the gradient is derived from the button face, and the distance depends on
// how light that face is. Each block restores the palette before the next one changes it.
BOOST_AUTO_TEST_CASE(fixed_gradient_follows_the_button_face) {
    const KV_Colors colors;
    TColor hi = 0, lo = 0;
    {
        const Button_Face face(Qt::white);
        colors.derive_fixed_gradient(hi, lo);
        BOOST_TEST(hi == clWhite);
        // A white face cannot get lighter, so the whole distance goes into the low end: 255 - 40 =
        // 215.
        BOOST_TEST(lo == rgb_color(215, 215, 215));
    }
    {
        const Button_Face face(QColor(20, 20, 20));
        colors.derive_fixed_gradient(hi, lo);
        // A very dark face is itself the low end and the high end is raised by 70: 20 + 70 = 90.
        BOOST_TEST(lo == rgb_color(20, 20, 20));
        BOOST_TEST(hi == rgb_color(90, 90, 90));
    }
    {
        const Button_Face face(QColor(100, 120, 140));
        colors.derive_fixed_gradient(hi, lo);
        // A face between the extremes lies in the middle, 18 below and 18 above it in each
        // component: 100 gives 82 and 118.
        BOOST_TEST(lo == rgb_color(82, 102, 122));
        BOOST_TEST(hi == rgb_color(118, 138, 158));
    }
    KV_Colors own;
    // One colour of its own is enough to switch the derivation off: the low end is then the plain
    // resolved button face, without any offset.
    own.set_color(KV_Colors::GradientHi, clRed);
    own.derive_fixed_gradient(hi, lo);
    BOOST_TEST(hi == clRed);
    BOOST_TEST(lo == resolve_color(clBtnFace));
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(drawing)

BOOST_AUTO_TEST_CASE(gradient_of_equal_colours_is_one_fill) {
    // The image is exactly as large as the rectangle, so 10 * 30 = 300 pixels must have the
    // colour, with no row left out.
    QImage image = white_image(10, 30);
    QPainter p(&image);
    draw_vertical_gradient(p, QRect(0, 0, 10, 30), rgb_color(10, 20, 30), rgb_color(10, 20, 30));
    p.end();
    BOOST_TEST(count_color(image, image.rect(), QColor(10, 20, 30)) == 300);
}

BOOST_AUTO_TEST_CASE(gradient_over_fourteen_rows_gives_fourteen_bands) {
    QImage image = white_image(4, 16);
    QPainter p(&image);
    draw_vertical_gradient(p, QRect(0, 1, 4, 14), rgb_color(0, 0, 0), rgb_color(140, 70, 0));
    p.end();
    // Each of the 14 bands is one row high and the step is a fourteenth of the difference: 140 /
    // 14 = 10 for red, 70 / 14 = 5 for green. The last band has 130 and 65, so the end colour
    // itself is not reached.
    for (int i = 0; i < 14; ++i) {
        BOOST_TEST(pixel(image, 2, 1 + i).red() == 10 * i);
        BOOST_TEST(pixel(image, 2, 1 + i).green() == 5 * i);
    }
    // Rows outside the rectangle stay untouched: the empty last step does not spill.
    BOOST_TEST(pixel(image, 2, 0) == QColor(Qt::white));
    BOOST_TEST(pixel(image, 2, 15) == QColor(Qt::white));
}

BOOST_AUTO_TEST_CASE(three_colour_gradient_meets_in_the_middle_colour) {
    QImage image = white_image(4, 28);
    QPainter p(&image);
    // Each half is 14 rows high and runs towards the second colour: the upper one from the first
    // colour, the lower one from the third. Row 13 has 13 * 10 = 130, row 14 starts anew with pure
    // red, and in row 27 green has climbed close to 140.
    draw_gradient3(p, QRect(0, 0, 4, 28), rgb_color(0, 0, 0), rgb_color(140, 140, 140), rgb_color(255, 0, 0));
    p.end();
    BOOST_TEST(pixel(image, 1, 0) == QColor(0, 0, 0));
    BOOST_TEST(pixel(image, 1, 13).red() == 130);
    BOOST_TEST(pixel(image, 1, 14) == QColor(255, 0, 0));
    BOOST_TEST(pixel(image, 1, 27).green() > 120);
}

BOOST_AUTO_TEST_CASE(lines_leave_out_their_end_pixel_and_frames_keep_inside) {
    QImage image = white_image(20, 20);
    QPainter p(&image);
    // The last argument is the end coordinate and not a length: columns 2 .. 7 make 6 pixels. The
    // vertical line below covers rows 2 .. 5, which makes 4.
    hline(p, 2, 3, clRed, 8);
    vline(p, 12, 2, clBlack, 6);
    frame_rect_device(p, QRect(QPoint(2, 10), QPoint(9, 17)), rgb_color(0, 0, 255));
    p.end();
    BOOST_TEST(count_color(image, QRect(0, 3, 20, 1), Qt::red) == 6);
    BOOST_TEST(pixel(image, 8, 3) == QColor(Qt::white));
    BOOST_TEST(count_color(image, QRect(12, 0, 1, 20), Qt::black) == 4);
    BOOST_TEST(pixel(image, 9, 17) == QColor(Qt::blue));
    BOOST_TEST(pixel(image, 5, 13) == QColor(Qt::white));
    // The frame is 8 pixels wide and high with its corners included, so a one pixel outline has 4
    // * 8 - 4 = 28 pixels.
    BOOST_TEST(count_color(image, QRect(0, 9, 20, 10), Qt::blue) == 28);
}

BOOST_AUTO_TEST_CASE(raised_header_frame_is_light_at_top_left_and_dark_at_bottom_right) {
    KV_Colors colors;
    colors.set_color(KV_Colors::HeaderBorderHi, clRed);
    colors.set_color(KV_Colors::HeaderBorderLo, clBlack);
    colors.set_color(KV_Colors::LineColor, rgb_color(0, 0, 255));
    QImage image = white_image(12, 12);
    QPainter p(&image);
    // The rectangle covers columns and rows 1 .. 10, so the dark edges are expected at 10, still
    // inside it.
    draw_header_frame(p, QRect(1, 1, 10, 10), colors, true);
    p.end();
    BOOST_TEST(pixel(image, 5, 1) == QColor(Qt::red));
    BOOST_TEST(pixel(image, 1, 5) == QColor(Qt::red));
    BOOST_TEST(pixel(image, 5, 10) == QColor(Qt::black));
    BOOST_TEST(pixel(image, 10, 5) == QColor(Qt::black));
    QImage flat = white_image(12, 12);
    QPainter q(&flat);
    draw_header_frame(q, QRect(1, 1, 10, 10), colors, false);
    q.end();
    BOOST_TEST(pixel(flat, 5, 1) == QColor(Qt::white));
    // The flat frame has no light edges, only a bottom and a right line in LineColor. The bottom
    // line runs one pixel past the rectangle, to column 11.
    BOOST_TEST(pixel(flat, 11, 10) == QColor(Qt::blue));
    BOOST_TEST(pixel(flat, 10, 3) == QColor(Qt::blue));
}

BOOST_AUTO_TEST_CASE(menu_button_gradient_turns_over_when_down) {
    KV_Colors colors;
    colors.set_color(KV_Colors::GradientHi, rgb_color(250, 250, 250));
    colors.set_color(KV_Colors::GradientLo, rgb_color(110, 110, 110));
    for (bool down : {false, true}) {
        QImage image = white_image(16, 28);
        QPainter p(&image);
        draw_menu_button(p, QRect(0, 0, 16, 28), down, colors);
        p.end();
        const int top = pixel(image, 2, 2).red(), bottom = pixel(image, 2, 25).red();
        // The inner parentheses give BOOST_TEST one finished bool, as the macro cannot take a
        // conditional expression apart.
        BOOST_TEST((down ? top < bottom : top > bottom));
        // The glyph is black and moves one pixel right and down when pressed.
        BOOST_TEST(pixel(image, 8 - 5 + (down ? 1 : 0), 14 - 4 + (down ? 1 : 0) + 3) == QColor(Qt::black));
    }
}

BOOST_AUTO_TEST_CASE(arrow_head_points_at_its_second_point) {
    QImage image = white_image(40, 40);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::red);
    draw_arrow_head(p, 0, 20, 30, 30, 20);
    // Both points are the same here, so the arrow has no direction and must draw nothing. Any ink
    // near (5, 5) would pull the left edge of the box below 19.
    draw_arrow_head(p, 5, 5, 30, 5, 5);
    p.end();
    const QRect box = ink_box(image);
    BOOST_TEST(box.right() <= 30);
    BOOST_TEST(box.left() >= 30 - 11);
    BOOST_TEST(box.top() >= 20 - 6);
    BOOST_TEST(box.bottom() <= 20 + 6);
    BOOST_TEST(is_reddish(pixel(image, 25, 20)));
}

BOOST_AUTO_TEST_CASE(leading_marker_makes_text_marked_up) {
    // The marker character only switches the mode: it is taken off, and the stored text starts
    // with the first tag.
    const UTF_Text marked(QString(QChar(0x0163)) + "<b>x</b>");
    BOOST_TEST(marked.marked_up);
    BOOST_TEST(marked.text == QStringLiteral("<b>x</b>"));
    const UTF_Text plain(QStringLiteral("a&b"));
    BOOST_TEST(!plain.marked_up);
    BOOST_TEST(!UTF_Text(QString()).marked_up);
}

BOOST_AUTO_TEST_CASE(plain_text_shows_its_ampersand_and_marked_up_text_loses_its_tags) {
    QImage image = white_image(300, 40);
    QPainter p(&image);
    const QFontMetrics fm(p.font());
    QRect r(0, 0, 300, 40);
    // DT_CALCRECT draws nothing but writes the measured size back into the rectangle, which is why
    // each measurement gets a rectangle of its own.
    draw_utf_text(p, UTF_Text(QStringLiteral("a&b")), r, KV::DT_CALCRECT | KV::DT_SINGLELINE);
    BOOST_TEST(r.width() == fm.horizontalAdvance(QStringLiteral("a&b")));
    QRect m(0, 0, 300, 40);
    draw_utf_text(p, UTF_Text(QString(QChar(0x0163)) + "<i>ab</i>"), m, KV::DT_CALCRECT);
    QFont italic = p.font();
    italic.setItalic(true);
    // The width is that of the two letters in italics. Tags counted as text, or letters measured
    // upright, would give another width.
    BOOST_TEST(m.width() == QFontMetrics(italic).horizontalAdvance(QStringLiteral("ab")));
    p.end();
}

BOOST_AUTO_TEST_CASE(text_box_keeps_padding_and_returns_height_plus_four) {
    QImage image = white_image(200, 60);
    QPainter p(&image);
    const int h = draw_text_box(p, 10, clBlack, KV::DT_SINGLELINE, UTF_Text(QStringLiteral("Wy")),
                                QRect(0, 0, 200, 60));
    p.end();
    BOOST_TEST(h == QFontMetrics(QApplication::font()).height() + 4);
    const QRect ink = ink_box(image);
    // These are lower bounds because a glyph may start a little inside its cell, and by how much
    // depends on the font.
    BOOST_TEST(ink.left() >= 5);
    BOOST_TEST(ink.top() >= 2);
}

BOOST_AUTO_TEST_CASE(centred_marked_up_text_is_centred_by_its_measured_width) {
    QImage image = white_image(200, 30);
    QPainter p(&image);
    QRect r(0, 0, 200, 30);
    draw_utf_text(p, UTF_Text(QString(QChar(0x0163)) + "<b>mid</b>"), r, KV::DT_CENTER);
    p.end();
    const QRect ink = ink_box(image);
    // The ink of a word is not quite as wide as its advance, so its middle may miss column 100 by
    // up to 3 pixels.
    BOOST_TEST(std::abs((ink.left() + ink.right()) / 2 - 100) <= 3);
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(tree_lines)

namespace {
// root (depth 0) - parent (depth 1, not the last child) - leaf (depth 2) followed by a sibling
struct Small_Tree {
    // The order of the add_child calls matters: parent must come before uncle and leaf before
    // sibling, as the cases rely on which node is the last child.
    Small_Tree() {
        parent = new Smp_Node;
        uncle = new Smp_Node;
        leaf = new Smp_Node;
        sibling = new Smp_Node;
        root.add_child(parent);
        root.add_child(uncle);
        parent->add_child(leaf);
        parent->add_child(sibling);
    }
    Smp_Node root;
    Smp_Node *parent, *uncle, *leaf, *sibling;
};
} // namespace

BOOST_AUTO_TEST_CASE(indent_and_sign_hit_follow_the_depth) {
    Small_Tree t;
    // The leaf has depth 2 and gets 30; the flag in the last argument adds 6. With 1 as the second
    // argument the childless uncle gets 0, while parent, at the same depth but with children, gets
    // 10.
    BOOST_TEST(tree_indent(t.leaf, 0, false) == 30);
    BOOST_TEST(tree_indent(t.leaf, 0, true) == 36);
    BOOST_TEST(tree_indent(t.uncle, 1, false) == 0);
    BOOST_TEST(tree_indent(t.parent, 1, false) == 10);
    BOOST_TEST(tree_sign_hit(t.parent, 0, 20));
    // The sign is bounded on both sides: 20 hits it, 8 is left of it and 26 right of it.
    BOOST_TEST(!tree_sign_hit(t.parent, 0, 8));
    BOOST_TEST(!tree_sign_hit(t.parent, 0, 26));
}

BOOST_AUTO_TEST_CASE(leaf_row_draws_connector_own_line_and_parent_level_line) {
    Small_Tree t;
    QImage image = white_image(80, 20);
    QPainter p(&image);
    draw_tree_lines(p, t.leaf, t.sibling, true, 0, false, &t.root, 0, 0, 80, 20);
    // The middle row follows from the painter's font, so it has to be read before end() while the
    // painter is still active.
    const int ym = QFontMetrics(p.font()).height() / 2 + 2;
    p.end();
    const int x0 = tree_indent(t.leaf, 0, false) + 8;
    const QColor grey(0x80, 0x80, 0x80);
    // The connector covers x0 - 20 .. x0 - 2 of row ym (dotted), nothing past it.
    const QRect connector(x0 - 20, ym, 19, 1);
    // Every second pixel of a dotted line is set, so 19 pixels hold 9 or 10 of them, depending on
    // where the dots start.
    BOOST_TEST(count_color(image, connector, grey) >= 9);
    BOOST_TEST(count_color(image, QRect(x0 - 1, ym, 80, 1), grey) == 0);
    // The row's own vertical line runs the full height at x0 - 21; the parent's at x0 - 31.
    BOOST_TEST(count_color(image, QRect(x0 - 21, 0, 1, 20), grey) >= 9);
    BOOST_TEST(count_color(image, QRect(x0 - 31, 0, 1, 20), grey) >= 9);
    BOOST_TEST(count_color(image, QRect(x0 - 41, 0, 1, 20), grey) == 0);
}

BOOST_AUTO_TEST_CASE(parent_that_is_the_last_child_draws_no_level_line) {
    Small_Tree t;
    Smp_Node* leaf = new Smp_Node;
    // The uncle is the last child of the root, so nothing continues below it at its level. The new
    // leaf has the same depth as the one above, and the column checked is the one where the line
    // of parent was found.
    t.uncle->add_child(leaf);
    QImage image = white_image(80, 20);
    QPainter p(&image);
    draw_tree_lines(p, leaf, nullptr, true, 0, false, &t.root, 0, 0, 80, 20);
    p.end();
    const int x0 = tree_indent(leaf, 0, false) + 8;
    BOOST_TEST(count_color(image, QRect(x0 - 31, 0, 1, 20), QColor(0x80, 0x80, 0x80)) == 0);
}

BOOST_AUTO_TEST_CASE(node_with_shown_children_gets_its_expand_box) {
    Small_Tree t;
    t.parent->set_expanded(true);
    QImage image = white_image(80, 20);
    // The inside of the expand box is white, so it can be told from its surroundings only on a
    // dark ground.
    image.fill(Qt::black);
    QPainter p(&image);
    draw_tree_lines(p, t.parent, t.leaf, false, 0, false, &t.root, 0, 0, 80, 20);
    const int ym = QFontMetrics(p.font()).height() / 2 + 2;
    p.end();
    const int x0 = tree_indent(t.parent, 0, false) + 8;
    // The 9 x 9 minus box: white inside, grey minus across the middle, no vertical stroke.
    BOOST_TEST(pixel(image, x0 - 15 + 1, ym - 4 + 1) == QColor(Qt::white));
    BOOST_TEST(pixel(image, x0 - 15 + 4, ym) == QColor(0x80, 0x80, 0x80));
    BOOST_TEST(pixel(image, x0 - 15 + 4, ym - 2) == QColor(Qt::white));
}

BOOST_AUTO_TEST_SUITE_END()
