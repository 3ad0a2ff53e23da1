/*
 * Paints what the controls share: fills, gradients, frames, small glyphs, text with optional
 * markup, and the dotted lines of a tree. Colours travel as TColor values that may be symbolic, so
 * the arithmetic resolves them against the current Qt palette first, and the fills resolve them on
 * the way to QColor. Frame lines are thin filled rectangles with exclusive right and bottom edges,
 * so they do not depend on the painter's pen. Tree drawing and hit testing both take their columns
 * from tree_indent() and have to change together.
 */
#include "controls/Cmpt_common.h"

#include "controls/Drawhtml.h"
#include "core/smp_tree.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPalette>
#include <QtGui/QPolygon>

#include <algorithm>
#include <cmath>

using namespace KV;

namespace {

// Red sits in the lowest byte and blue in the third: 0xEBFDFF is red 255, green 253, blue 235.
int red(TColor c) {
    return static_cast<int>(c & 0xFF);
}
int green(TColor c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
int blue(TColor c) {
    return static_cast<int>((c >> 16) & 0xFF);
}

QColor palette_color(int index) {
    const QPalette pal = QGuiApplication::palette();
    switch (index) {
    case 2:
        return pal.color(QPalette::Highlight);
    case 5:
        return pal.color(QPalette::Base);
    case 8:
        return pal.color(QPalette::Text);
    case 13:
        return pal.color(QPalette::Highlight);
    case 14:
        return pal.color(QPalette::HighlightedText);
    case 15:
        return pal.color(QPalette::Button);
    case 16:
        return pal.color(QPalette::Dark);
    case 17:
        return pal.color(QPalette::Disabled, QPalette::Text);
    case 18:
        return pal.color(QPalette::ButtonText);
    case 20:
        return pal.color(QPalette::Light);
    case 21:
        return pal.color(QPalette::Shadow);
    default:
        return pal.color(QPalette::Window);
    }
}

// Rounds half to even, as the Windows program's drawing did: the shapes land on the same pixels.
int round_even(double v) {
    return static_cast<int>(std::nearbyint(v));
}

} // namespace

// A top byte of 0xFF marks a symbolic colour whose low byte is a palette index: 0xFF00000F takes
// the palette's button colour. Channel arithmetic has to resolve first, or it would treat that
// index as an amount of red.
TColor resolve_color(TColor c) {
    if ((c & 0xFF000000u) == 0xFF000000u) return from_qcolor(palette_color(static_cast<int>(c & 0xFF)));
    return c & 0xFFFFFF;
}

QColor to_qcolor(TColor c) {
    const TColor rgb = resolve_color(c);
    return QColor(red(rgb), green(rgb), blue(rgb));
}

TColor from_qcolor(const QColor& c) {
    return rgb_color(c.red(), c.green(), c.blue());
}

// ---- KV_Colors

KV_Colors::KV_Colors()
    : colors_{clBtnHighlight, clBtnShadow,    clBtnFace,   clBtnFace, 0xEBFDFF, 0x59DAFF,
              0xACECFF,       0xAAD9FF,       0x42AEFE,    0x6EBBFF,  clRed,    clBtnShadow,
              clBtnShadow,    clBtnHighlight, clBtnShadow, clBtnFace} {}

void KV_Colors::copy_colors(const KV_Colors& other) {
    std::copy(std::begin(other.colors_), std::end(other.colors_), std::begin(colors_));
}

void KV_Colors::changed() {
    if (OnChange) OnChange(*this);
}

void KV_Colors::set_color(int index, TColor c) {
    colors_[index] = c;
    changed();
}

void KV_Colors::Assign(const KV_Colors& source) {
    copy_colors(source);
    changed();
}

// Writes the slots directly so that listeners hear one change, not six. A base channel of 100
// becomes 115, 162 and 224. The stored shades are plain RGB, so a symbolic base does not follow
// later palette changes.
void KV_Colors::set_gradients(TColor sel_base, TColor focus_base) {
    colors_[SelGradientMid] = lighten_percent(sel_base, 10);
    colors_[SelGradientLo] = lighten_percent(sel_base, 40);
    colors_[SelGradientHi] = lighten_percent(sel_base, 80);
    colors_[FocusGradientMid] = lighten_percent(focus_base, 10);
    colors_[FocusGradientLo] = lighten_percent(focus_base, 40);
    colors_[FocusGradientHi] = lighten_percent(focus_base, 80);
    changed();
}

void KV_Colors::derive_fixed_gradient(TColor& hi, TColor& lo) const {
    // Both slots at clBtnFace mean that no gradient was chosen and one is derived from the face
    // colour. Setting just one of them is enough to use the stored pair.
    if (colors_[GradientHi] != clBtnFace || colors_[GradientLo] != clBtnFace) {
        hi = resolve_color(colors_[GradientHi]);
        lo = resolve_color(colors_[GradientLo]);
        return;
    }
    const TColor face = resolve_color(clBtnFace);
    const int r = red(face), g = green(face), b = blue(face);
    // Near black or near white, a shift both ways would be cut off at 0 or 255, so one end stays
    // at the face colour and the other moves further. Grey 20 gives 20 to 90, grey 240 gives 200
    // to 240, and grey 128 gives 110 to 146.
    if (r <= 24 && g <= 24 && b <= 24) {
        lo = face;
        hi = lighten_color(face, 70);
    } else if (r >= 226 && g >= 226 && b >= 226) {
        lo = lighten_color(face, -40);
        hi = face;
    } else {
        lo = lighten_color(face, -18);
        hi = lighten_color(face, 18);
    }
}

// ---- colour arithmetic

TColor lighten_color(TColor c, int d) {
    const TColor rgb = resolve_color(c);
    // Only the limit that the sign of d can cross is checked. Channels are cut off separately, so
    // the hue can shift near the limits.
    auto one = [d](int v) { return d < 0 ? std::max(0, v + d) : std::min(255, v + d); };
    return rgb_color(one(red(rgb)), one(green(rgb)), one(blue(rgb)));
}

TColor lighten_percent(TColor c, int p) {
    const TColor rgb = resolve_color(c);
    auto one = [p](int v) {
        // Moves the channel by p percent of its distance to white: 55 at 40 percent gives 135. A
        // negative p moves away from white by the same measure, so a channel at 255 stays there.
        const int x = v + p * (255 - v) / 100;
        return p <= 0 ? std::max(0, x) : std::min(255, x);
    };
    return rgb_color(one(red(rgb)), one(green(rgb)), one(blue(rgb)));
}

TColor blend_colors(TColor c1, TColor c2, int d) {
    const TColor a = resolve_color(c1), b = resolve_color(c2);
    auto one = [d](int x, int y) {
        const int v = (x + y) / 2 + d;
        return d < 0 ? std::max(0, v) : std::min(255, v);
    };
    return rgb_color(one(red(a), red(b)), one(green(a), green(b)), one(blue(a), blue(b)));
}

TColor color_to_bgr_swap(TColor c) {
    const TColor rgb = resolve_color(c);
    return rgb_color(blue(rgb), green(rgb), red(rgb));
}

UTF_Text::UTF_Text(const QString& t) {
    // A leading U+0163 is the switch for markup and is removed from the text; draw_utf_text()
    // picks its drawing routine by the flag.
    if (!t.isEmpty() && t[0] == QChar(0x0163)) {
        marked_up = true;
        text = t.mid(1);
    } else {
        text = t;
    }
}

// ---- fills and lines

void fill_rect_color(QPainter& p, const QRect& r, TColor c) {
    p.fillRect(r, to_qcolor(c));
}

// Right and bottom are exclusive, so lines and bands can share an edge without overlapping. An
// empty or inverted area draws nothing.
void fill_rect_coords(QPainter& p, int left, int top, int right, int bottom, TColor c) {
    if (right > left && bottom > top) p.fillRect(QRect(left, top, right - left, bottom - top), to_qcolor(c));
}

void hline(QPainter& p, int x1, int y, TColor c, int x2) {
    fill_rect_coords(p, x1, y, x2, y + 1, c);
}

void vline(QPainter& p, int x, int y1, TColor c, int y2) {
    fill_rect_coords(p, x, y1, x + 1, y2, c);
}

void frame_rect_device(QPainter& p, const QRect& r, TColor c) {
    const int right = r.left() + r.width(), bottom = r.top() + r.height();
    hline(p, r.left(), r.top(), c, right);
    hline(p, r.left(), bottom - 1, c, right);
    vline(p, r.left(), r.top(), c, bottom);
    vline(p, right - 1, r.top(), c, bottom);
}

void draw_diamond(QPainter& p, int x, int y, int r) {
    const QPoint points[] = {{x - r, y}, {x, y - r}, {x + r, y}, {x, y + r}};
    p.drawPolygon(points, 4);
}

void draw_vertical_gradient(QPainter& p, const QRect& r, TColor top, TColor bottom) {
    const TColor a = resolve_color(top), b = resolve_color(bottom);
    if (a == b) {
        fill_rect_color(p, r, a);
        return;
    }
    const int h = r.height(), bottom_edge = r.top() + h;
    // Each band ends where the next one starts, as both edges come from the same rounded formula,
    // so no gaps appear. With height 28 the bands are 2 pixels high and the one for i = 14 is
    // empty. In low rectangles more bands come out empty, and fill_rect_coords() skips them.
    for (int i = 0; i < 15; ++i) {
        const int y1 = r.top() + round_even(i * h / 14.0);
        const int y2 = std::min(bottom_edge, r.top() + round_even((i + 1) * h / 14.0));
        auto step = [i](int s, int e) { return s + round_even(i * (e - s) / 14.0); };
        const TColor c = rgb_color(step(red(a), red(b)), step(green(a), green(b)), step(blue(a), blue(b)));
        fill_rect_coords(p, r.left(), y1, r.left() + r.width(), y2, c);
    }
}

// The lower half starts afresh at c3 and runs back to c2. From top 0, a height of 21 splits into
// 10 and 11 rows.
void draw_gradient3(QPainter& p, const QRect& r, TColor c1, TColor c2, TColor c3) {
    const int bottom = r.top() + r.height();
    const int mid = (r.top() + bottom) / 2;
    draw_vertical_gradient(p, QRect(r.left(), r.top(), r.width(), mid - r.top()), c1, c2);
    draw_vertical_gradient(p, QRect(r.left(), mid, r.width(), bottom - mid), c3, c2);
}

void draw_header_frame(QPainter& p, const QRect& r, const KV_Colors& colors, bool raised) {
    const int right = r.left() + r.width(), bottom = r.top() + r.height();
    if (raised) {
        const TColor hi = colors.color(KV_Colors::HeaderBorderHi),
                     lo = colors.color(KV_Colors::HeaderBorderLo);
        hline(p, r.left(), r.top(), hi, right);
        vline(p, r.left(), r.top(), hi, bottom);
        // Drawn after the light edges, so the dark colour wins the two corners they share.
        hline(p, r.left(), bottom - 1, lo, right);
        vline(p, right - 1, r.top(), lo, bottom);
    } else {
        const TColor line = colors.color(KV_Colors::LineColor);
        hline(p, r.left(), bottom - 1, line, right + 1);
        vline(p, right - 1, r.top(), line, bottom);
    }
}

void draw_menu_button(QPainter& p, const QRect& r, bool down, const KV_Colors& colors) {
    const TColor hi = colors.color(KV_Colors::GradientHi), lo = colors.color(KV_Colors::GradientLo);
    draw_vertical_gradient(p, r, down ? lo : hi, down ? hi : lo);
    const int shift = down ? 1 : 0;
    const int cx = r.left() + r.width() / 2 + shift, cy = r.top() + r.height() / 2 + shift;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::black, 0));
    // The outline stays open at its lower right, where the arrow is drawn.
    const QPoint table[] = {
        {cx - 2, cy + 3}, {cx - 5, cy + 3}, {cx - 5, cy - 4}, {cx + 3, cy - 4}, {cx + 3, cy + 1}};
    p.drawPolyline(table, 5);
    p.drawLine(cx - 1, cy - 4, cx - 1, cy + 1);
    p.drawLine(cx - 5, cy - 2, cx + 3, cy - 2);
    const QPoint arrow[] = {
        {cx, cy + 2}, {cx + 4, cy + 2}, {cx + 2, cy + 4}, {cx + 1, cy + 3}, {cx + 3, cy + 3}};
    p.drawPolyline(arrow, 5);
    p.restore();
    draw_header_frame(p, r, colors, true);
    // Set after restore(), so this pen stays on the painter when the function returns.
    p.setPen(QPen(to_qcolor(clSilver), 0));
}

void draw_arrow_head(QPainter& p, int x1, int y1, int size, int x2, int y2) {
    // Coinciding points give no direction, and the division by len below would fail.
    if (x1 == x2 && y1 == y2) return;
    const double dx = x1 - x2, dy = y1 - y2, len = std::hypot(dx, dy);
    const double ux = dx * size / len, uy = dy * size / len;
    const double nx = -uy, ny = ux;
    // The tip is at (x2, y2) and the base lies size / 3 back towards (x1, y1), size / 3 wide. For
    // size 12 and a line from (0, 0) to (30, 0), the base corners are (26, -2) and (26, 2).
    const QPoint points[] = {{x2, y2},
                             {x2 + round_even((ux + nx / 2) / 3), y2 + round_even((uy + ny / 2) / 3)},
                             {x2 + round_even((ux - nx / 2) / 3), y2 + round_even((uy - ny / 2) / 3)}};
    p.drawPolygon(points, 3);
}

// ---- text

unsigned horizontal_text_format(Qt::Alignment alignment, bool right_to_left) {
    if (alignment & Qt::AlignRight) return right_to_left ? DT_LEFT : DT_RIGHT;
    if (alignment & Qt::AlignLeft) return right_to_left ? DT_RIGHT : DT_LEFT;
    return DT_CENTER;
}

int draw_utf_text(QPainter& p, const UTF_Text& text, QRect& r, unsigned format) {
    if (!text.marked_up) return draw_text(p, r, format | DT_NOPREFIX, text.text);
    // Marked-up text is centred by narrowing the rectangle to its measured width: 40 in a box of
    // 100 moves each side in by 30. Wider text makes half negative, and the rectangle grows
    // equally on both sides. The caller's rectangle is changed.
    if ((format & DT_CENTER) && !(format & DT_CALCRECT)) {
        QRect measure(r.left(), r.top(), 10000, 10000);
        DrawHTML(p, text.text, &measure, (format & ~DT_CENTER) | DT_CALCRECT);
        const int half = (r.width() - measure.width()) / 2;
        r.setLeft(r.left() + half);
        r.setRight(r.right() - half);
        format &= ~DT_CENTER;
    }
    return DrawHTML(p, text.text, &r, format);
}

int draw_text_box(QPainter& p, int padding, TColor c, unsigned format, const UTF_Text& text, const QRect& r) {
    QRect box = r.adjusted(padding / 2, 2, -(padding / 2), -2);
    format |= DT_EDITCONTROL;
    // The 4 gives back the 2 pixels taken off at the top and at the bottom, so callers get the
    // height of the whole box.
    if (format & DT_CALCRECT) return draw_utf_text(p, text, box, format) + 4;
    // Wrapped text is centred vertically by hand, measured on a copy because measuring may change
    // the rectangle. Text of height 20 in a box of 60 moves down by 20; text too tall for the box
    // stays at the top.
    if ((format & DT_VCENTER) && (format & DT_WORDBREAK)) {
        QRect measure = box;
        const int h = draw_utf_text(p, text, measure, format | DT_CALCRECT);
        const int spare = (box.height() - h) / 2;
        if (spare > 0) box.adjust(0, spare, 0, -spare);
    }
    p.save();
    p.setPen(to_qcolor(c));
    p.setBackgroundMode(Qt::TransparentMode);
    const int h = draw_utf_text(p, text, box, format);
    p.restore();
    return h + 4;
}

// ---- tree lines

namespace {

// A node with this bit set is indented and drawn as a leaf, even if it has children.
constexpr std::uint8_t flag_children_hidden = 8;

bool children_shown(const Smp_Node* node) {
    return node->first_child() != nullptr && (node->flags() & flag_children_hidden) == 0;
}

bool is_last_child(const Smp_Node* node) {
    return node->parent() != nullptr && node->parent()->last_child() == node;
}

// The tree-line pens are dotted; dots sit on the pixels whose coordinates add up to
// an even number, so lines of neighbouring rows join up.
void dotted_line(QPainter& p, int x1, int y1, int x2, int y2) {
    // Both coordinates step until they meet the end together, so a line must be horizontal,
    // vertical or exactly diagonal, or the loop would not stop there. The end pixel is not drawn,
    // which is why upward lines aim at top - 1.
    const int sx = x2 > x1 ? 1 : x2 < x1 ? -1 : 0, sy = y2 > y1 ? 1 : y2 < y1 ? -1 : 0;
    for (int x = x1, y = y1; x != x2 || y != y2; x += sx, y += sy) {
        if (((x + y) & 1) == 0) p.drawPoint(x, y);
    }
}

const QImage& expander_glyphs() {
    static const QImage glyphs = [] {
        QImage image(18, 9, QImage::Format_RGB32);
        image.fill(Qt::white);
        const QRgb silver = qRgb(0xC0, 0xC0, 0xC0), grey = qRgb(0x80, 0x80, 0x80);
        for (int box = 0; box < 2; ++box) {
            for (int i = 0; i < 9; ++i) {
                image.setPixel(box * 9 + i, 0, silver);
                image.setPixel(box * 9 + i, 8, silver);
                image.setPixel(box * 9, i, silver);
                image.setPixel(box * 9 + 8, i, silver);
            }
        }
        // The left box gets both strokes and becomes a plus; the right one gets just the
        // horizontal stroke, a minus.
        for (int i = 2; i <= 6; ++i) {
            image.setPixel(i, 4, grey);
            image.setPixel(4, i, grey);
            image.setPixel(9 + i, 4, grey);
        }
        return image;
    }();
    return glyphs;
}

} // namespace

// Ten pixels a level, counted from base_level: depth 3 over base 1 gives 30, or 36 with the box. A
// base-level node without shown children has no indent at all.
int tree_indent(const Smp_Node* node, int base_level, bool with_box) {
    if (node->depth() == base_level && !children_shown(node)) return 0;
    return 10 * (node->depth() + 1 - base_level) + (with_box ? 6 : 0);
}

// One level below the base, x from 9 to 25 hits, while the box is drawn at 13 to 21, so there are
// 4 spare pixels on each side. Only the position is tested, not whether the node has a box.
bool tree_sign_hit(const Smp_Node* node, int base_level, int x) {
    const int c = tree_indent(node, base_level, true);
    return c - 18 < x && x < c;
}

void draw_expand_glyph(QPainter& p, const QRect& r, bool expanded) {
    p.drawImage(r.topLeft(), expander_glyphs(), QRect(expanded ? 9 : 0, 0, 9, 9));
}

void draw_tree_lines(QPainter& p, const Smp_Node* node, const Smp_Node* next_node, bool alt_pen, int y_offset,
                     bool single_root, const Smp_Node* root, int left, int top, int /*right*/, int bottom) {
    if (node == nullptr || root == nullptr) return;
    const int base = root->depth(), depth = node->depth();
    const bool root_self = single_root && node == root;
    const int cy = QFontMetrics(p.font()).height();
    const int ym = top + y_offset + cy / 2 + 2;
    // The other columns are offsets from x0: the box starts at x0 - 15, the line to the siblings
    // runs at x0 - 21 and the line to the children at x0 - 11. A child's x0 is 10 larger, so its
    // sibling line continues the parent's child line.
    const int x0 = left + tree_indent(node, base, false) + 8;
    // Every tree cell of a page comes here: the pens are made once, and only the
    // pen is put back (saving the whole painter state costs two allocations).
    static const QPen silver_pen(QColor(0xC0, 0xC0, 0xC0), 0), grey_pen(QColor(0x80, 0x80, 0x80), 0);
    const QPen saved_pen = p.pen();
    p.setPen(alt_pen ? grey_pen : silver_pen);
    if (children_shown(node)) {
        draw_expand_glyph(p, QRect(x0 - 15, ym - 4, 9, 9), node->is_expanded());
        dotted_line(p, x0 - 1, ym, x0 - 7, ym);
        if (node->parent() != nullptr && !root_self && depth > base) {
            dotted_line(p, x0 - 17, ym, x0 - 21, ym);
            // A last child's line comes from above and stops at the box; otherwise it crosses the
            // whole row to reach the next sibling.
            if (is_last_child(node))
                dotted_line(p, x0 - 21, ym, x0 - 21, top - 1);
            else
                dotted_line(p, x0 - 21, top, x0 - 21, bottom);
        }
        // The line starts just under the box, and only if the next row really is a child, so it
        // cannot lead to nothing.
        if (node->is_expanded() && next_node != nullptr && next_node->parent() == node)
            dotted_line(p, x0 - 11, ym + 5, x0 - 11, bottom);
    } else if (!root_self && depth > base) {
        dotted_line(p, x0 - 2, ym, x0 - 21, ym);
        const bool sibling_follows =
            !is_last_child(node) && next_node != nullptr && next_node->parent() == node->parent();
        if (node->parent() == nullptr || sibling_follows)
            dotted_line(p, x0 - 21, top, x0 - 21, bottom);
        else
            dotted_line(p, x0 - 21, ym, x0 - 21, top - 1);
    }
    // Each further ancestor level is 10 pixels to the left. A line passes through this row only
    // where the ancestor on the path has later siblings; at level 2 it runs at x0 - 31, which is
    // the parent's own sibling column.
    int level = 2;
    const Smp_Node* current = node->parent();
    for (const Smp_Node* up = current != nullptr ? current->parent() : nullptr;
         up != nullptr && up->depth() >= base; up = up->parent()) {
        if (up->last_child() != current) {
            const int x = x0 - 10 * level - 11;
            dotted_line(p, x, top, x, bottom);
        }
        ++level;
        current = up;
    }
    p.setPen(saved_pen);
}
