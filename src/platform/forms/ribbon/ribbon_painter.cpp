/*
 * Turns a scheme name into a colour table and paints button faces and drop-down arrows from it.
 * The button functions all go through draw_face, which asks state_colors for the fill and border
 * and differs between callers only in whether the corners are rounded. The scheme table is built
 * once and then only read, so painting changes nothing but the painter's target.
 */
#include "platform/forms/ribbon/ribbon_painter.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPolygon>

#include <array>

namespace {

// Unpacks 0xRRGGBB into an opaque colour: 0x15428B gives red 21, green 66, blue 139.
QColor rgb(unsigned v) {
    return QColor((v >> 16) & 255, (v >> 8) & 255, v & 255);
}

// The colours are matched to fields by position alone, so a value inserted in the middle of a list
// shifts every later field without a compile error.
Ribbon_Color_Scheme make(const char* name, std::array<unsigned, 22> c) {
    Ribbon_Color_Scheme s;
    s.name = QString::fromLatin1(name);
    s.window = rgb(c[0]);
    s.tab_row = rgb(c[1]);
    s.tab_text = rgb(c[2]);
    s.active_tab = rgb(c[3]);
    s.active_tab_text = rgb(c[4]);
    s.body_top = rgb(c[5]);
    s.body_bottom = rgb(c[6]);
    s.group_border = rgb(c[7]);
    s.group_caption = rgb(c[8]);
    s.text = rgb(c[9]);
    s.app_button = rgb(c[10]);
    s.app_button_text = rgb(c[11]);
    s.hot_fill = rgb(c[12]);
    s.hot_border = rgb(c[13]);
    s.pressed_fill = rgb(c[14]);
    s.pressed_border = rgb(c[15]);
    s.checked_fill = rgb(c[16]);
    s.checked_border = rgb(c[17]);
    s.arrow = rgb(c[18]);
    return s;
}

// Colours as 0xRRGGBB, in the order of the fields above.
const std::array<Ribbon_Color_Scheme, 4>& schemes() {
    // Built on the first call and kept until the program ends, so references to its elements stay
    // valid.
    static const std::array<Ribbon_Color_Scheme, 4> all = {
        make("Blue", {0xBFDBFF, 0xBFDBFF, 0x15428B, 0xE9F1FA, 0x15428B, 0xDBE6F4, 0xC7D8ED, 0x8DB2E3,
                      0x3E6AAA, 0x15428B, 0x1F5AAE, 0xFFFFFF, 0xFFE28A, 0xDBCE99, 0xFFAC42, 0xC2762B,
                      0xFFC46E, 0xC2992B, 0x15428B}),
        make("Silver", {0xD0D4DD, 0xDDE1E7, 0x4C535C, 0xF7F7F7, 0x4C535C, 0xF3F3F3, 0xE0E2E6, 0xB7B5B5,
                        0x5C534C, 0x4C535C, 0x6E7B8C, 0xFFFFFF, 0xFFE28A, 0xDBCE99, 0xFFAC42, 0xC2762B,
                        0xFFC46E, 0xC2992B, 0x4C535C}),
        make("LightGray", {0xF3F3F3, 0xF3F3F3, 0x444444, 0xFFFFFF, 0x2B579A, 0xFFFFFF, 0xFFFFFF, 0xD4D4D4,
                           0x666666, 0x262626, 0x2B579A, 0xFFFFFF, 0xD5E1F2, 0xA3BDE3, 0xA3BDE3, 0x3E6DB5,
                           0xC2D5F2, 0x7DA2CE, 0x444444}),
        make("Black", {0x474747, 0x3B3B3B, 0xE6E6E6, 0xD3D3D3, 0x000000, 0xD7D7D7, 0xB6B6B6, 0x878787,
                       0x000000, 0x000000, 0x3A6BC5, 0xFFFFFF, 0xFFE88C, 0xE5C365, 0xFFB555, 0xC28A30,
                       0xFFD27C, 0xC29B3A, 0x000000}),
    };
    return all;
}

// Fill and border of a state; false when the state paints nothing.
bool state_colors(const Ribbon_Color_Scheme& s, int state, QColor& fill, QColor& border) {
    switch (state) {
    case ribbon_state::hot:
        fill = s.hot_fill;
        border = s.hot_border;
        return true;
    case ribbon_state::active:
        // Shares the border of hot, so only the slightly lighter fill tells the two apart.
        fill = s.hot_fill.lighter(108);
        border = s.hot_border;
        return true;
    case ribbon_state::pressed:
        fill = s.pressed_fill;
        border = s.pressed_border;
        return true;
    case ribbon_state::hot_checked:
        fill = s.pressed_fill.lighter(106);
        border = s.pressed_border;
        return true;
    case ribbon_state::checked:
        fill = s.checked_fill;
        border = s.checked_border;
        return true;
    // Leaves fill and border unset, so callers must test the result before using them. A disabled
    // button ends here and gets no face.
    default:
        return false;
    }
}

void draw_face(QPainter& p, const Ribbon_Color_Scheme& s, const QRect& r, int state, bool rounded) {
    QColor fill, border;
    // Returns before save(), which keeps save and restore paired.
    if (r.isEmpty() || !state_colors(s, state, fill, border)) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, rounded);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    // Where the fill is already at full brightness, as 0xFFE28A is, lighter() lowers the
    // saturation instead, so the top edge turns paler.
    g.setColorAt(0, fill.lighter(112));
    g.setColorAt(1, fill);
    p.setPen(border);
    p.setBrush(g);
    // Insetting by half a pixel centres the one-pixel border on the pixel grid: a 10 by 10
    // rectangle at 0,0 is outlined from 0.5 to 9.5, so the line stays sharp and inside r.
    QRectF f = QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5);
    if (rounded)
        p.drawRoundedRect(f, 2, 2);
    else
        p.drawRect(f);
    p.restore();
}

} // namespace

// The match is exact and case-sensitive; an unknown name gets the first scheme, Blue.
const Ribbon_Color_Scheme& find_color_scheme(const QString& name) {
    for (const Ribbon_Color_Scheme& s : schemes())
        if (s.name == name) return s;
    return schemes()[0];
}

// Corners are rounded in every scheme but LightGray, which is flat-edged.
void draw_large_button(QPainter& p, const Ribbon_Color_Scheme& s, const QRect& r, int state) {
    draw_face(p, s, r, state, s.name != QLatin1String("LightGray"));
}

void draw_small_button(QPainter& p, const Ribbon_Color_Scheme& s, const QRect& r, int state) {
    draw_face(p, s, r, state, s.name != QLatin1String("LightGray"));
}

// The main and arrow parts of a split button are square in every scheme, and each takes its own
// state, so one can be lit without the other.
void draw_large_button_drop_main_part(QPainter& p, const Ribbon_Color_Scheme& s, const QRect& r, int state) {
    draw_face(p, s, r, state, false);
}

void draw_large_button_drop_arrow_part(QPainter& p, const Ribbon_Color_Scheme& s, const QRect& r, int state) {
    draw_face(p, s, r, state, false);
}

void draw_small_button_drop_main_part(QPainter& p, const Ribbon_Color_Scheme& s, const QRect& r, int state) {
    draw_face(p, s, r, state, false);
}

void draw_small_button_drop_arrow_part(QPainter& p, const Ribbon_Color_Scheme& s, const QRect& r, int state) {
    draw_face(p, s, r, state, false);
}

void draw_arrow_down(QPainter& p, const Ribbon_Color_Scheme& s, const QRect& r, int state) {
    QColor c = state == ribbon_state::disabled ? QColor(0xA0, 0xA0, 0xA0) : s.arrow;
    int cx = r.left() + r.width() / 2;
    int cy = r.top() + r.height() / 2;
    QPolygon tri;
    // The arrow has a fixed size and r only places it: for a 10 by 10 rectangle at 0,0 the corners
    // are (3,4), (8,4) and (5,7).
    tri << QPoint(cx - 2, cy - 1) << QPoint(cx + 3, cy - 1) << QPoint(cx, cy + 2);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(tri);
    p.restore();
}
