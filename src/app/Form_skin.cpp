/*
 * Paints and colours the application's own controls in one of four skins. The skin number lives in
 * a single file-level variable that apply sets; the colour table, the ribbon rules and the picture
 * sets are all indexed with it. Buttons are drawn through static painter hooks on KV_custom_button
 * that lead back into this object, while skin_components walks a form and pushes colours into its
 * panels, grids, splitters and ribbons. Call apply first and skin_components afterwards for each
 * form, since the colours handed out are those of the skin set at that moment.
 */
#include "app/Form_skin.h"
#include "app/dlg_storage.h"

#include <QtWidgets/QMenu> // before the controls: their QPointer<QMenu> members need the class

#include "controls/Kv_captionpanel.h"
#include "controls/Kv_common_grid.h"
#include "controls/Kv_custom_button.h"
#include "controls/Kv_group_box.h"
#include "controls/Kv_splitter.h"
#include "controls/Kv_tree_grid.h"
#include "controls/image_list.h"
#include "platform/forms/ribbon/ribbon.h"

#include <QtGui/QPainter>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSlider>
#include <QtWidgets/QTabWidget>

#include <typeinfo>

namespace {

constexpr int Blue = TFormSkin::Blue;
constexpr int Black2010 = TFormSkin::Black2010;

// Written by apply alone, and always through clamp_skin, because it is used unchecked as an index
// into the four-entry tables.
int skin_type_now = Blue;

// Colours by number and skin (0x00BBGGRR).
constexpr TColor skin_colors[TFormSkin::color_count][4] = {
    {0x000000, 0x000000, 0x000000, 0x000000}, {0x8B4215, 0x5C534C, 0xFFFFFF, 0xFFFFFF},
    {0xFFFFFF, 0xFFFFFF, 0xC6C6C6, 0xB0B0B0}, {0xE3B28D, 0xB5B7B7, 0xC6C6C6, 0x747474},
    {0xFFFFFF, 0xFFFFFF, 0xF6F6F6, 0xB0B0B0}, {0xE3B28D, 0xB5B7B7, 0xC6C6C6, 0x848484},
    {0xFAF1E9, 0xF3F1ED, 0xFFFFFF, 0xC1C1C1}, {0xF2E4D5, 0xE8E2DE, 0xFCFCFC, 0xA7A7A8},
    {0xFFDBBF, 0xDDD4D0, 0xF6F6F6, 0x929292}, {0xE3B28D, 0x999999, 0xC29C82, 0x606060},
    {0xFAF1E9, 0xF2EFEE, 0xFFFFFF, 0xC1C1C1}, {0x000000, 0x000000, 0x000000, 0x000000},
    {0xE3B28D, 0xB5B7B7, 0xDADADA, 0x8F8F8F}, {0x8B4215, 0x5C534C, 0x282828, 0x000000},
    {0xFAF1E9, 0xF9F9F9, 0xF6F6F6, 0xA1A1A1}, {0xFFDBBF, 0xDBD2CE, 0xF6F6F6, 0x929292},
    {0xAAD9FF, 0xAAD9FF, 0xE2BCA2, 0x6CD8FF}, {0x42AEFE, 0x42AEFE, 0xE2BCA2, 0x6CD8FF},
    {0x6EBBFF, 0x6EBBFF, 0xE2BCA2, 0x6CD8FF}, {0xEBFDFF, 0xEBFDFF, 0xF2E1D5, 0x79E9FF},
    {0x59DAFF, 0x59DAFF, 0xF2E1D5, 0x79E9FF}, {0xACECFF, 0xACECFF, 0xF2E1D5, 0x79E9FF},
};

// The ribbon colour scheme, style and accent of each skin.
struct Ribbon_Rule {
    const char* scheme;
    Ribbon_Style style;
    Ribbon_Accent accent;
    // Not used for the ribbon: skin_look_and_feel stores it as the SkinName property of sliders
    // and tab widgets.
    const char* look_and_feel;
};
// Indexed by skin number, so the rows must stay in the same order as the columns of skin_colors.
constexpr Ribbon_Rule ribbon_rules[4] = {
    {"Blue", Ribbon_Style::rs2007, Ribbon_Accent::rcsaBlue, "Office2007Blue"},
    {"Silver", Ribbon_Style::rs2007, Ribbon_Accent::rcsaBlue, "Office2007Silver"},
    {"LightGray", Ribbon_Style::rs2013, Ribbon_Accent::rcsaBlue, "Office2013White"},
    {"Black", Ribbon_Style::rs2010, Ribbon_Accent::rcsaYellow, "Office2013DarkGray"},
};

// Falls back to Blue for a number outside the range instead of moving it to the nearest end, so an
// unknown number above Black2010 also gives Blue.
int clamp_skin(int type) {
    return type < Blue || type > Black2010 ? Blue : type;
}

// The 22 x 22 face pictures of the two skins that draw faces. The edges that meet a
// neighbour in a button row (left / center / right, or top / middle / bottom) stay square.
enum Face_Edge { round_left = 1, round_right = 2, round_top = 4, round_bottom = 8 };

// rounded is a sum of Face_Edge bits. A corner is cleared when either of its two edges is set:
// round_left (1) clears (0, 0) and (0, 21), 15 clears all four corners, 0 none.
QImage make_face_picture(bool blue, int rounded) {
    QImage img(22, 22, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    QColor top = blue ? QColor(0xF1, 0xF6, 0xFD) : QColor(0xFB, 0xFB, 0xFB);
    QColor bottom = blue ? QColor(0xC9, 0xDB, 0xF2) : QColor(0xDC, 0xDE, 0xE2);
    QColor border = blue ? QColor(0x8D, 0xB2, 0xE3) : QColor(0xA5, 0xA7, 0xAA);
    QLinearGradient g(0, 0, 0, 22);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(QRect(0, 0, 22, 22), g);
    p.setPen(border);
    // QPainter::drawRect with a one-pixel pen covers one pixel more than the given size, so 21
    // puts the border on pixels 0 to 21, the full picture.
    p.drawRect(0, 0, 21, 21);
    // Rounded corners: clear the corner pixel of every rounded edge pair.
    auto corner = [&](int x, int y) { img.setPixelColor(x, y, Qt::transparent); };
    // The painter must be finished before the corner pixels are set directly in the image;
    // clearing them earlier would also let the border be drawn over them.
    p.end();
    if ((rounded & round_left) || (rounded & round_top)) corner(0, 0);
    if ((rounded & round_right) || (rounded & round_top)) corner(21, 0);
    if ((rounded & round_left) || (rounded & round_bottom)) corner(0, 21);
    if ((rounded & round_right) || (rounded & round_bottom)) corner(21, 21);
    return img;
}

// Face index = Position x 2 + Vertical; which edges are rounded.
constexpr int face_rounding[8] = {15, 15, round_left, round_top, 0, 0, round_right, round_bottom};

// Draws picture stretched over r, keeping 2-pixel margins at their size.
void draw_stretched(QPainter& p, const QImage& picture, const QRect& r, int alpha) {
    constexpr int m = 2;
    p.save();
    p.setOpacity(alpha / 255.0);
    int sw = picture.width(), sh = picture.height();
    int xs[4] = {0, m, sw - m, sw};
    int ys[4] = {0, m, sh - m, sh};
    // Edges of the three columns, the last one exclusive (QRect's right() is inclusive, hence the
    // + 1). For r from x = 0 to 99 they are 0, 2, 98, 100: columns 0..1 and 98..99 keep their size
    // and 2..97 is stretched from source columns 2..19.
    int xd[4] = {r.left(), r.left() + m, r.right() + 1 - m, r.right() + 1};
    int yd[4] = {r.top(), r.top() + m, r.bottom() + 1 - m, r.bottom() + 1};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            QRect target(QPoint(xd[col], yd[row]), QPoint(xd[col + 1] - 1, yd[row + 1] - 1));
            QRect source(QPoint(xs[col], ys[row]), QPoint(xs[col + 1] - 1, ys[row + 1] - 1));
            // A target 4 pixels wide has no middle column (edges 0, 2, 2, 4), which gives an
            // invalid rectangle that is skipped.
            if (target.isValid()) p.drawImage(target, picture, source);
        }
    p.restore();
}

// Ten 16 x 16 pictures per skin: the skin's own versions of the shared pictures
// (a framed square in the skin's colours and a mark that tells the index).
std::unique_ptr<Image_List> make_skin_images(int skin) {
    // Takes the skin as a parameter and does not read skin_type_now, since the constructor builds
    // the sets of all skins before one is chosen.
    auto list = std::make_unique<Image_List>(16, 16);
    for (int i = 0; i < 10; ++i) {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setPen(to_qcolor(skin_colors[3][skin]));
        p.setBrush(to_qcolor(skin_colors[i % 2 ? 8 : 7][skin]));
        p.drawRect(1, 1, 13, 13);
        p.setPen(to_qcolor(skin_colors[13][skin]));
        // The mark is a diagonal of i + 1 dots rising from (3, 12). The tenth picture ends at (12,
        // 3), still inside the frame, which runs from 1 to 14.
        for (int k = 0; k <= i; ++k)
            p.drawPoint(3 + k, 12 - k);
        p.end();
        list->add(pm);
    }
    return list;
}

// Without a ribbon the scheme is looked up by the current skin's name, so buttons can be painted
// in a program or form that has none.
const Ribbon_Color_Scheme& scheme_of(Ribbon* ribbon) {
    return ribbon ? ribbon->color_scheme()
                  : find_color_scheme(QString::fromLatin1(ribbon_rules[skin_type_now].scheme));
}

// A split button's two parts: its main part and its drop-down arrow's, stacked on a
// vertical (large) button and side by side on a small one.
void draw_split_parts(QPainter& p, const Ribbon_Color_Scheme& s, const KV_custom_button& b, int main_state,
                      int arrow_state) {
    const QRect r = b.rect();
    if (b.Vertical) {
        // With rows 0 to 65 and a DropDownWidth of 14 the split is 66 - 14 = 52. The main part
        // covers rows 0 to 52 and the arrow part 52 to 65; row 52 lies in both, and the arrow part
        // is drawn second. Small buttons do the same with columns.
        const int split = r.bottom() + 1 - b.DropDownWidth;
        draw_large_button_drop_main_part(p, s, QRect(QPoint(r.left(), r.top()), QPoint(r.right(), split)),
                                         main_state);
        draw_large_button_drop_arrow_part(p, s, QRect(QPoint(r.left(), split), r.bottomRight()), arrow_state);
    } else {
        const int split = r.right() + 1 - b.DropDownWidth;
        draw_small_button_drop_main_part(p, s, QRect(r.topLeft(), QPoint(split, r.bottom())), main_state);
        draw_small_button_drop_arrow_part(p, s, QRect(QPoint(split, r.top()), r.bottomRight()), arrow_state);
    }
}

} // namespace

TFormSkin& form_skin() {
    return image_store().skin();
}

// Builds the picture sets of all four skins at once, so changing the skin later just selects
// another set. They hold QPixmaps, which need a QGuiApplication to exist first.
TFormSkin::TFormSkin() {
    for (int s = 0; s < 4; ++s)
        images_[static_cast<std::size_t>(s)] = make_skin_images(s);
    install_painters();
}

TFormSkin::~TFormSkin() {
    // The painters refer to this object; the buttons must not call them any more.
    KV_custom_button::m_draw_normal = nullptr;
    KV_custom_button::m_draw_hover = nullptr;
    KV_custom_button::m_draw_down = nullptr;
}

// The hooks are static and shared by all buttons, and the lambdas capture this object. The last
// TFormSkin to install them does the painting; installing again from the same object changes
// nothing.
void TFormSkin::install_painters() {
    KV_custom_button::m_draw_normal = [this](KV_custom_button& b, QPainter& p) { draw_normal(b, p); };
    KV_custom_button::m_draw_hover = [this](KV_custom_button& b, QPainter& p) { draw_hover(b, p); };
    KV_custom_button::m_draw_down = [this](KV_custom_button& b, QPainter& p) { draw_down(b, p); };
}

int TFormSkin::current_skin() {
    return skin_type_now;
}

// A number outside the table gives black, so callers need no range check of their own.
TColor TFormSkin::skin_color(int number) {
    if (number < 0 || number >= color_count) return clBlack;
    return skin_colors[number][skin_type_now];
}

// For the other two skins the previous faces are left in place; face() hides them by testing the
// skin.
void TFormSkin::build_faces(int skin_type) {
    if (skin_type != Blue && skin_type != Silver) return;
    // The new faces exist before the old ones go, so a paint in between finds a face.
    std::array<std::unique_ptr<Face>, 8> fresh;
    for (int i = 0; i < 8; ++i) {
        fresh[static_cast<std::size_t>(i)] = std::make_unique<Face>();
        fresh[static_cast<std::size_t>(i)]->picture = make_face_picture(skin_type == Blue, face_rounding[i]);
    }
    faces_.swap(fresh);
}

// Null for a bad index and for skins without faces; draw_normal then paints no background. The
// pointer is good until the next build_faces replaces the faces, so use it within one paint and
// don't keep it.
const TFormSkin::Face* TFormSkin::face(int index) const {
    if (index < 0 || index >= 8 || (skin_type_now != Blue && skin_type_now != Silver)) return nullptr;
    return faces_[static_cast<std::size_t>(index)].get();
}

// The ribbon may be null. The skin number is stored before anything else because the ribbon rule
// and the later colour lookups depend on it. Widgets already coloured keep their old colours until
// skin_components runs on their form again.
void TFormSkin::apply(Ribbon* ribbon, int skin_type) {
    ribbon_ = ribbon;
    skin_type_now = clamp_skin(skin_type);
    build_faces(skin_type_now);
    if (ribbon) {
        const Ribbon_Rule& rule = ribbon_rules[skin_type_now];
        ribbon->set_color_scheme(QString::fromLatin1(rule.scheme), rule.style, rule.accent);
    }
}

const Image_List& TFormSkin::skin_images() const {
    return *images_[static_cast<std::size_t>(skin_type_now)];
}

// An index out of range gives a fully transparent pixmap of the normal size, not a null one, so a
// layout that uses its size stays the same.
QPixmap TFormSkin::skin_image(int index) const {
    const Image_List& own = skin_images();
    QPixmap pm(own.width(), own.height());
    pm.fill(Qt::transparent);
    if (index < 0 || index >= own.count()) return pm;
    QPainter p(&pm);
    own.draw(p, 0, 0, index);
    return pm;
}

// Face painters: R is the whole button; the ribbon scheme draws the states.
void TFormSkin::draw_normal(KV_custom_button& b, QPainter& p) {
    if (b.Separator()) return;
    QRect r = b.rect();
    // A disabled button that is down shows as checked only with DownWhenDisabled; otherwise it
    // gets the plain face like a button that is up.
    if (b.is_down() && (b.isEnabled() || b.DownWhenDisabled)) {
        draw_large_button(p, scheme_of(ribbon_), r, ribbon_state::checked);
    } else if (const Face* f = face(static_cast<int>(b.Position) * 2 + (b.Vertical ? 1 : 0))) {
        draw_stretched(p, f->picture, r, f->alpha);
    }
    if (b.PopupMenu()) draw_arrow(b, p);
}

void TFormSkin::draw_hover(KV_custom_button& b, QPainter& p) {
    const Ribbon_Color_Scheme& s = scheme_of(ribbon_);
    QRect r = b.rect();
    bool d = b.is_down();
    int hot = d ? ribbon_state::hot_checked : ribbon_state::hot;
    if (!b.PopupMenu()) {
        draw_small_button(p, s, r, hot);
        return;
    }
    // The part under the pointer is hot and the other merely active, except that a button that is
    // down keeps hot_checked on its main part wherever the pointer is.
    int main_state = d                 ? ribbon_state::hot_checked
                     : b.DropDownHot() ? ribbon_state::active
                                       : ribbon_state::hot;
    int arrow_state = b.DropDownHot() ? ribbon_state::hot : ribbon_state::active;
    if (b.WholeBtnDropDown) {
        draw_small_button(p, s, r, hot);
    } else {
        // A small split button gets a whole-button background under its two parts; a vertical one
        // is made of the parts alone.
        if (!b.Vertical) draw_small_button(p, s, r, hot);
        draw_split_parts(p, s, b, main_state, arrow_state);
    }
    // Last, because the button parts would otherwise cover the arrow.
    draw_arrow(b, p);
}

void TFormSkin::draw_down(KV_custom_button& b, QPainter& p) {
    const Ribbon_Color_Scheme& s = scheme_of(ribbon_);
    QRect r = b.rect();
    if (!b.PopupMenu()) {
        draw_small_button(p, s, r, ribbon_state::pressed);
        return;
    }
    // The press shows on the part under the pointer, the arrow strip or the main part; the other
    // part stays active. With WholeBtnDropDown the button is not split and is pressed as a whole.
    int main_state = b.DropDownHot() ? ribbon_state::active : ribbon_state::pressed;
    int arrow_state = b.DropDownHot() ? ribbon_state::pressed : ribbon_state::active;
    if (b.WholeBtnDropDown) {
        draw_small_button(p, s, r, ribbon_state::pressed);
    } else {
        draw_split_parts(p, s, b, main_state, arrow_state);
    }
    draw_arrow(b, p);
}

// Centres a 5 x 4 arrow in the drop-down strip. For a small button of 40 x 22 at (0, 0) with a
// DropDownWidth of 12, left is (27 + 36) / 2 = 31 and top (0 + 19) / 2 = 9, so the arrow takes
// columns 31 to 35 of the strip 28 to 39.
QRect TFormSkin::arrow_rect(const KV_custom_button& b) {
    QRect r = b.rect();
    int left, top;
    // QRect's right() and bottom() are inclusive; the skin's drawing counts edges one beyond.
    int right = r.right() + 1, bottom = r.bottom() + 1;
    if (b.Vertical) {
        top = ((bottom - b.DropDownWidth - 1) + bottom - 3) / 2;
        left = (r.left() + right - 4) / 2;
    } else {
        left = ((right - b.DropDownWidth - 1) + right - 4) / 2;
        top = (r.top() + bottom - 3) / 2;
    }
    return QRect(left, top, 5, 4);
}

void TFormSkin::draw_arrow(KV_custom_button& b, QPainter& p) {
    draw_arrow_down(p, scheme_of(ribbon_), arrow_rect(b),
                    b.DropDownHot() ? ribbon_state::pressed : ribbon_state::active);
}

void TFormSkin::skin_panel(KV_Panel& panel) {
    // The dynamic property Tag picks the look: -1 makes the panel transparent, -2 keeps its own
    // fill and text colour, 1 to 3 take colours 7 to 9. Any other value, and a panel without the
    // property (toInt gives 0), takes colour 6.
    int tag = panel.property("Tag").toInt();
    if (tag == -1) {
        panel.setAutoFillBackground(false);
        panel.set_transparent(true);
    } else if (tag != -2) {
        int color = tag == 1 ? 7 : tag == 2 ? 8 : tag == 3 ? 9 : 6;
        int font = tag == 3 ? 1 : 0;
        panel.Color = skin_color(color);
        QPalette pal = panel.palette();
        pal.setColor(QPalette::WindowText, to_qcolor(skin_color(font)));
        panel.setPalette(pal);
    }
    // The two border colours are set whatever the tag. White2013 uses 6 here because its colours 2
    // and 3 are the same grey, 0xC6C6C6, and the two would not differ.
    panel.set_colors(1, skin_color(skin_type_now == White2013 ? 6 : 2));
    panel.set_colors(0, skin_color(3));
    panel.update();
}

// Same tags as skin_panel, except that -1 does not make the box transparent: like -2, it leaves
// fill and text colour alone.
void TFormSkin::skin_group_box(KV_GroupBox& box) {
    int tag = box.property("Tag").toInt();
    if (tag != -1 && tag != -2) {
        int color = tag == 1 ? 7 : tag == 2 ? 8 : tag == 3 ? 9 : 6;
        box.Color = skin_color(color);
        QPalette pal = box.palette();
        pal.setColor(QPalette::WindowText, to_qcolor(skin_color(tag == 3 ? 1 : 0)));
        box.setPalette(pal);
    }
    box.setColors(1, skin_color(skin_type_now == White2013 ? 6 : 2));
    box.setColors(0, skin_color(3));
    box.update();
}

// Pass tree as true only for a KV_tree_grid: the cast further down relies on it without a check.
void TFormSkin::skin_grid(KV_standard_grid& grid, bool tree) {
    KV_Colors& c = grid.Colors();
    const std::pair<int, int> rule[] = {
        {KV_Colors::BorderHi, 2},         {KV_Colors::BorderLo, 3},          {KV_Colors::HeaderBorderHi, 4},
        {KV_Colors::HeaderBorderLo, 5},   {KV_Colors::GradientHi, 14},       {KV_Colors::GradientLo, 15},
        {KV_Colors::SelGradientHi, 19},   {KV_Colors::SelGradientMid, 20},   {KV_Colors::SelGradientLo, 21},
        {KV_Colors::FocusGradientHi, 16}, {KV_Colors::FocusGradientMid, 17}, {KV_Colors::FocusGradientLo, 18},
        {KV_Colors::LineColor, 12},       {KV_Colors::Background, 10},
    };
    for (auto [property, number] : rule)
        c.set_color(property, skin_color(number));
    QPalette pal = grid.palette();
    pal.setColor(QPalette::Base, to_qcolor(skin_color(10)));
    pal.setColor(QPalette::Window, to_qcolor(skin_color(10)));
    grid.setPalette(pal);
    // The grids share one element table per skin: the default one with the skin's
    // header, read-only and basic cells.
    const std::vector<TEXT_ELEM>& base = KV_standard_grid::DefaultTextElemTable
                                             ? *KV_standard_grid::DefaultTextElemTable
                                             : default_grid_elements();
    // Starts again from the default table on every call, so no colour of an earlier skin is left
    // in it.
    grid_elements_ = base;
    // Entry 9 is the highest one changed below; a shorter table is used as it is.
    if (grid_elements_.size() > 9) {
        grid_elements_[1].backColor = skin_color(7);
        grid_elements_[1].textColor = skin_color(13);
        grid_elements_[8].backColor = skin_color(10);
        grid_elements_[9].backColor = skin_type_now == Black2010 ? skin_color(10) : clWhite;
    }
    grid.set_tables(KV_standard_grid::DefaultFontTable, &grid_elements_);
    if (tree) static_cast<KV_tree_grid&>(grid).setTreeLines(skin_type_now == Black2010 ? tlGray : tlSilver);
    grid.Invalidate();
}

void TFormSkin::skin_splitter(KV_splitter& splitter) {
    splitter.setOpaqueResize(true);
    // Widens a thin handle to 4 pixels and leaves a wider one alone, so applying skins repeatedly
    // does not make it grow.
    splitter.setHandleWidth(std::max(splitter.handleWidth(), 4));
    splitter.setBeveled(true);
    bool white = skin_type_now == White2013;
    splitter.setBevelType(white ? bvtDots : bvtStripes);
    splitter.Color = skin_color(white ? 6 : 7);
    splitter.setColorBorderHi(skin_color(6));
    splitter.setColorBorderLo(skin_color(3));
    splitter.update_look();
}

void TFormSkin::skin_look_and_feel(QWidget& widget) {
    widget.setProperty("SkinName", QString::fromLatin1(ribbon_rules[skin_type_now].look_and_feel));
    QPalette pal = widget.palette();
    pal.setColor(QPalette::Window, to_qcolor(skin_color(6)));
    pal.setColor(QPalette::Button, to_qcolor(skin_color(7)));
    pal.setColor(QPalette::WindowText, to_qcolor(skin_color(0)));
    widget.setPalette(pal);
}

// Reaches children at every depth but not the form itself. It can be run again after each skin
// change.
void TFormSkin::skin_components(QWidget& form) {
    for (QWidget* w : form.findChildren<QWidget*>()) {
        // Compares the exact class, so a widget of a class derived from one of these is passed
        // over. A new control class needs its own branch here to be skinned.
        const std::type_info& type = typeid(*w);
        if (type == typeid(KV_custom_button)) {
            install_painters();
            // A disabled widget receives no mouse input, so a separator cannot be pressed.
            if (static_cast<KV_custom_button*>(w)->Separator()) w->setEnabled(false);
        } else if (type == typeid(KV_Panel)) {
            skin_panel(*static_cast<KV_Panel*>(w));
        } else if (type == typeid(KV_GroupBox)) {
            skin_group_box(*static_cast<KV_GroupBox*>(w));
        } else if (type == typeid(KV_tree_grid)) {
            skin_grid(*static_cast<KV_standard_grid*>(w), true);
        } else if (type == typeid(KV_common_grid)) {
            skin_grid(*static_cast<KV_standard_grid*>(w), false);
        } else if (type == typeid(KV_splitter)) {
            skin_splitter(*static_cast<KV_splitter*>(w));
        } else if (type == typeid(Ribbon)) {
            // Covers ribbons found in the form, including any that was not the one given to apply.
            const Ribbon_Rule& rule = ribbon_rules[skin_type_now];
            static_cast<Ribbon*>(w)->set_color_scheme(QString::fromLatin1(rule.scheme), rule.style,
                                                      rule.accent);
        } else if (type == typeid(QSlider) || type == typeid(QTabWidget)) {
            skin_look_and_feel(*w);
        }
    }
}
