// The shared look of the KV controls: the colour set every control carries, the
// colour arithmetic, and the small painters (fills, lines, gradients, header frame,
// column-menu button, arrow head, text box, tree lines) that draw with a QPainter.
#pragma once

#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QColor>

#include <cstdint>
#include <functional>

class QPainter;
class Smp_Node;

// A colour as settings, grids and plug-ins store it: 0x00BBGGRR (blue in the high byte), or a
// system colour 0xFF0000nn resolved through the application palette at use.
using TColor = std::uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clActiveCaption = 0xFF000002;
constexpr TColor clWindow = 0xFF000005;
constexpr TColor clWindowText = 0xFF000008;
constexpr TColor clHighlight = 0xFF00000D;
constexpr TColor clHighlightText = 0xFF00000E;
constexpr TColor clBtnFace = 0xFF00000F;
constexpr TColor clBtnShadow = 0xFF000010;
constexpr TColor clGrayText = 0xFF000011;
constexpr TColor clBtnText = 0xFF000012;
constexpr TColor clBtnHighlight = 0xFF000014;
constexpr TColor cl3DDkShadow = 0xFF000015;
// No colour: a cell record's colour fields keep the grid's own, a summary bar shows only its hatch.
constexpr TColor clNone = 0x1FFFFFFF;

// Text format flags of the text painters (the Windows DrawText values, which the
// grids store in their column settings).
namespace KV {
constexpr unsigned DT_LEFT = 0x0;
constexpr unsigned DT_CENTER = 0x1;
constexpr unsigned DT_RIGHT = 0x2;
constexpr unsigned DT_VCENTER = 0x4;
constexpr unsigned DT_BOTTOM = 0x8;
constexpr unsigned DT_WORDBREAK = 0x10;
constexpr unsigned DT_SINGLELINE = 0x20;
constexpr unsigned DT_EXPANDTABS = 0x40;
constexpr unsigned DT_TABSTOP = 0x80;
constexpr unsigned DT_NOCLIP = 0x100;
constexpr unsigned DT_CALCRECT = 0x400;
constexpr unsigned DT_NOPREFIX = 0x800;
constexpr unsigned DT_EDITCONTROL = 0x2000;
constexpr unsigned DT_END_ELLIPSIS = 0x8000;
} // namespace KV

// The RGB value of c (system colours from the application palette).
TColor resolve_color(TColor c);
QColor to_qcolor(TColor c);
TColor from_qcolor(const QColor& c);
constexpr TColor rgb_color(int r, int g, int b) {
    return static_cast<TColor>((r & 255) | ((g & 255) << 8) | ((b & 255) << 16));
}

// The colour set of a control: 16 colours by index and a change callback.
class KV_Colors {
public:
    enum Index {
        BorderHi = 0,
        BorderLo = 1,
        GradientHi = 2,
        GradientLo = 3,
        SelGradientHi = 4,
        SelGradientMid = 5,
        SelGradientLo = 6,
        FocusGradientHi = 7,
        FocusGradientMid = 8,
        FocusGradientLo = 9,
        ErrorColor = 10,
        LineColor = 11,
        HeaderBorderLo = 12,
        HeaderBorderHi = 13,
        FocusedBorder = 14,
        Background = 15,
        count = 16
    };

    KV_Colors();
    KV_Colors(const KV_Colors& other) : colors_{} { copy_colors(other); }
    KV_Colors& operator=(const KV_Colors& other) {
        Assign(other);
        return *this;
    }

    TColor color(int index) const { return colors_[index]; }
    void set_color(int index, TColor c);
    // Copies the colours (not the callback), then reports a change.
    void Assign(const KV_Colors& source);
    void set_gradients(TColor sel_base, TColor focus_base);
    // Top (hi) and bottom (lo) colours of fixed cells and headers, as RGB.
    void derive_fixed_gradient(TColor& hi, TColor& lo) const;

    std::function<void(KV_Colors& sender)> OnChange;

private:
    void copy_colors(const KV_Colors& other);
    void changed();

    TColor colors_[count];
};

// Colour arithmetic; every result is RGB.
TColor lighten_color(TColor c, int d);
TColor lighten_percent(TColor c, int p);
TColor blend_colors(TColor c1, TColor c2, int d);
TColor color_to_bgr_swap(TColor c);

// A text that may carry mark-up: a leading U+0163 marks it and is dropped.
struct UTF_Text {
    UTF_Text() = default;
    UTF_Text(const QString& text);
    QString text;
    bool marked_up = false;
};

// Fills and one-pixel lines; a line's end pixel is excluded.
void fill_rect_color(QPainter& p, const QRect& r, TColor c);
void fill_rect_coords(QPainter& p, int left, int top, int right, int bottom, TColor c);
void hline(QPainter& p, int x1, int y, TColor c, int x2);
void vline(QPainter& p, int x, int y1, TColor c, int y2);
void frame_rect_device(QPainter& p, const QRect& r, TColor c);
// A filled diamond of radius r in the painter's pen and brush.
void draw_diamond(QPainter& p, int x, int y, int r);
void draw_vertical_gradient(QPainter& p, const QRect& r, TColor top, TColor bottom);
void draw_gradient3(QPainter& p, const QRect& r, TColor c1, TColor c2, TColor c3);
void draw_header_frame(QPainter& p, const QRect& r, const KV_Colors& colors, bool raised);
void draw_menu_button(QPainter& p, const QRect& r, bool down, const KV_Colors& colors);
// A filled triangle with its apex at (x2, y2) pointing away from (x1, y1), in the painter's brush.
void draw_arrow_head(QPainter& p, int x1, int y1, int size, int x2, int y2);

// The horizontal DT_ flag of an alignment (right, left, else centre), sides swapped
// for a right-to-left layout.
unsigned horizontal_text_format(Qt::Alignment alignment, bool right_to_left);
// Draws (or with DT_CALCRECT only measures) text in r inset by padding / 2 left and
// right and 2 at top and bottom, in the painter's font; returns the text height + 4.
int draw_text_box(QPainter& p, int padding, TColor c, unsigned format, const UTF_Text& text, const QRect& r);
// Draws or measures one text in r: marked-up text through DrawHTML, plain text with
// ampersands shown as they are. Returns the height of the text.
int draw_utf_text(QPainter& p, const UTF_Text& text, QRect& r, unsigned format);

// Tree lines of the tree grids: indent of a node's text, hit test of its expand box,
// the expand glyph, and the lines of one row.
int tree_indent(const Smp_Node* node, int base_level, bool with_box);
bool tree_sign_hit(const Smp_Node* node, int base_level, int x);
void draw_expand_glyph(QPainter& p, const QRect& r, bool expanded);
void draw_tree_lines(QPainter& p, const Smp_Node* node, const Smp_Node* next_node, bool alt_pen, int y_offset,
                     bool single_root, const Smp_Node* root, int left, int top, int right, int bottom);
