/*
 * Checks the skin painter and the shared picture store, each reached as one object for the whole
 * program. The first suite applies skins and compares table colours, the ribbon's scheme, the
 * drop-down arrow's place, painted button faces and what skin_components gives to panels and
 * grids. An applied skin stays in force after a case ends, so the cases that check a skin's
 * colours apply their own first. The second suite looks pictures up by name and index, then swaps
 * two and expects a window built afterwards to show them.
 */
#include "app_test_support.h"

#include <QtWidgets/QMenu>

#include "app/Form_skin.h"
#include "app/Ifc_view_3d.h"
#include "app/dlg_storage.h"
#include "app/ribbon_items.h"
#include "controls/Kv_captionpanel.h"
#include "controls/Kv_common_grid.h"
#include "controls/Kv_custom_button.h"
#include "controls/Kv_tree_grid.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

namespace bdata = boost::unit_test::data;

namespace {

struct Color_Row {
    int skin;
    int number;
    TColor expected;
};
// Boost.Test prints the row through this when it reports a data case, so a failure names its skin
// and colour number.
std::ostream& operator<<(std::ostream& os, const Color_Row& r) {
    return os << "skin " << r.skin << " colour " << r.number;
}
// The last row asks for -1, which can be no place in a table: the answer expected is clBlack, not
// a failure.
const Color_Row color_rows[] = {
    {TFormSkin::White2013, 9, 0xC29C82},  {TFormSkin::Blue, 1, 0x8B4215},
    {TFormSkin::Black2010, 21, 0x79E9FF}, {TFormSkin::Silver, 12, 0xB5B7B7},
    {TFormSkin::Blue, 0, 0x000000},       {TFormSkin::Black2010, 7, 0xA7A7A8},
    {TFormSkin::White2013, 22, clBlack},  {TFormSkin::Silver, -1, clBlack},
};

struct Scheme_Row {
    int skin;
    const char* scheme;
    Ribbon_Style style;
    Ribbon_Accent accent;
};
std::ostream& operator<<(std::ostream& os, const Scheme_Row& r) {
    return os << "skin " << r.skin;
}
// Blue and Silver share style and accent, so only the scheme name tells these two apart.
const Scheme_Row scheme_rows[] = {
    {TFormSkin::Blue, "Blue", Ribbon_Style::rs2007, Ribbon_Accent::rcsaBlue},
    {TFormSkin::Silver, "Silver", Ribbon_Style::rs2007, Ribbon_Accent::rcsaBlue},
    {TFormSkin::White2013, "LightGray", Ribbon_Style::rs2013, Ribbon_Accent::rcsaBlue},
    {TFormSkin::Black2010, "Black", Ribbon_Style::rs2010, Ribbon_Accent::rcsaYellow},
};

// A vertical button has its drop-down part along the bottom, so the axes change places: for 40 x
// 66 with 12, left = (40 - 4) / 2 = 18 and top = ((66 - 12 - 1) + 66 - 3) / 2 = 58. Halves are
// dropped: the 60 wide row gives 105 / 2 = 52.
struct Arrow_Row {
    bool vertical;
    int width, height, drop_down_width;
    QRect expected;
};
std::ostream& operator<<(std::ostream& os, const Arrow_Row& r) {
    return os << (r.vertical ? "vertical " : "horizontal ") << r.width << "x" << r.height;
}
// left = ((right - dd - 1) + right - 4) / 2, top = (top + bottom - 3) / 2 with right and bottom one beyond.
const Arrow_Row arrow_rows[] = {
    {false, 60, 22, 10, QRect(52, 9, 5, 4)},
    {true, 40, 66, 12, QRect(18, 58, 5, 4)},
    {false, 30, 21, 10, QRect(22, 9, 5, 4)},
};

// The image starts all white, so a pixel still white afterwards counts as one the button left
// alone.
QImage paint_button(KV_custom_button& button) {
    QImage image(button.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    // Only what the button paints itself, not the window background behind it.
    button.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

class Derived_Grid : public KV_common_grid {};

} // namespace

BOOST_AUTO_TEST_SUITE(skin_painter)

BOOST_DATA_TEST_CASE(skin_colours_come_from_the_table_of_the_current_skin, bdata::make(color_rows), row) {
    form_skin().apply(nullptr, row.skin);
    BOOST_TEST(TFormSkin::skin_color(row.number) == row.expected);
}

BOOST_DATA_TEST_CASE(each_skin_selects_its_ribbon_colour_scheme, bdata::make(scheme_rows), row) {
    Ribbon ribbon(nullptr);
    form_skin().apply(&ribbon, row.skin);
    BOOST_TEST(ribbon.color_scheme().name == QString::fromLatin1(row.scheme));
    // The inner parentheses hand Boost.Test a plain bool, so it need not print the two enum
    // values.
    BOOST_TEST((ribbon.style() == row.style));
    BOOST_TEST((ribbon.accent() == row.accent));
    BOOST_TEST(TFormSkin::current_skin() == row.skin);
}

BOOST_DATA_TEST_CASE(the_drop_down_arrow_sits_where_the_buttons_always_drew_it, bdata::make(arrow_rows),
                     row) {
    KV_custom_button button;
    button.resize(row.width, row.height);
    button.Vertical = row.vertical;
    button.DropDownWidth = row.drop_down_width;
    BOOST_TEST(TFormSkin::arrow_rect(button) == row.expected);
}

// White2013 must leave all 40 x 22 = 880 pixels white, while Blue must leave fewer than 440. The
// faces are asked for while Blue is current, because face answers for the skin last applied: after
// Black2010, face(0) is null.
BOOST_AUTO_TEST_CASE(a_plain_button_paints_no_face_in_white2013_and_its_position_face_in_blue) {
    KV_custom_button button;
    button.setShowCaption(false);
    button.resize(40, 22);
    form_skin().apply(nullptr, TFormSkin::White2013);
    QImage white = paint_button(button);
    BOOST_TEST(count_color(white, white.rect(), Qt::white) == white.width() * white.height());
    form_skin().apply(nullptr, TFormSkin::Blue);
    QImage blue = paint_button(button);
    BOOST_TEST(count_color(blue, blue.rect(), Qt::white) < blue.width() * blue.height() / 2);
    // A face between two others (BP_CENTER) keeps square corners; a lone one rounds them.
    BOOST_TEST(form_skin().face(0)->picture.pixelColor(0, 0).alpha() == 0);
    BOOST_TEST(form_skin().face(4)->picture.pixelColor(0, 0).alpha() == 255);
    BOOST_TEST(form_skin().face(5) != nullptr);
    form_skin().apply(nullptr, TFormSkin::Black2010);
    BOOST_TEST(form_skin().face(0) == nullptr);
}

// Tag decides the treatment: with -1 the panel keeps its Color and becomes transparent but still
// gets border colours, with 3 it also takes a new Color and text colour. The low border 0xB5B7B7
// is Silver's colour 12 in color_rows.
BOOST_AUTO_TEST_CASE(a_panel_that_takes_its_parents_colour_still_gets_the_skin_bevels) {
    form_skin().apply(nullptr, TFormSkin::Silver);
    QWidget form;
    auto* parent_coloured = new KV_Panel(&form);
    parent_coloured->setProperty("Tag", -1);
    TColor before = parent_coloured->Color;
    auto* caption = new KV_Panel(&form);
    caption->setProperty("Tag", 3);
    form_skin().skin_components(form);
    BOOST_TEST(parent_coloured->Color == before);
    BOOST_TEST(parent_coloured->Transparent());
    BOOST_TEST(parent_coloured->ColorBorderLo() == 0xB5B7B7u);
    BOOST_TEST(parent_coloured->ColorBorderHi() == 0xFFFFFFu);
    BOOST_TEST(caption->Color == 0x999999u);
    BOOST_TEST(caption->palette().color(QPalette::WindowText) == to_qcolor(0x5C534C));
}

BOOST_AUTO_TEST_CASE(only_the_listed_grid_classes_are_skinned) {
    form_skin().apply(nullptr, TFormSkin::Black2010);
    QWidget form;
    auto* tree = new KV_tree_grid(&form);
    // Derived_Grid inherits no constructor taking a parent, so the parent is set afterwards. The
    // form then deletes both grids.
    auto* derived = new Derived_Grid;
    derived->setParent(&form);
    // Read before skin_components runs, as this is the value that must survive it.
    TColor derived_line = derived->Colors().color(KV_Colors::LineColor);
    form_skin().skin_components(form);
    BOOST_TEST(tree->Colors().color(KV_Colors::LineColor) == 0x8F8F8Fu);
    // The same value as Black2010's colour 21 in color_rows; the 0xA7A7A8 below is its colour 7.
    BOOST_TEST(tree->Colors().color(KV_Colors::SelGradientHi) == 0x79E9FFu);
    BOOST_TEST(tree->TreeLines() == tlGray);
    BOOST_TEST(tree->text_elem(1).backColor == 0xA7A7A8u);
    BOOST_TEST(tree->text_elem(9).backColor == 0xC1C1C1u);
    BOOST_TEST(derived->Colors().color(KV_Colors::LineColor) == derived_line);
}

BOOST_AUTO_TEST_CASE(the_skin_painter_paints_every_kv_button_face) {
    // Called for its effect alone, so the static hooks are checked without relying on an earlier
    // case having reached the painter.
    form_skin();
    BOOST_TEST(static_cast<bool>(KV_custom_button::m_draw_normal));
    BOOST_TEST(static_cast<bool>(KV_custom_button::m_draw_hover));
    BOOST_TEST(static_cast<bool>(KV_custom_button::m_draw_down));
    BOOST_TEST(form_skin().skin_image(3).size() == QSize(16, 16));
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(shared_image_store)

namespace {

QIcon square(QColor colour, int size) {
    QPixmap p(size, size);
    p.fill(colour);
    return QIcon(p);
}

// One pixel is enough because square fills the whole picture with one colour; for size 32 it is
// (16, 16).
QColor middle_of(const QIcon& icon, int size) {
    return icon.pixmap(size, size).toImage().pixelColor(size / 2, size / 2);
}

// Puts the store's pictures of a name back when the case ends.
struct Kept_Glyph {
    // Keeps the name as a bare pointer, so the text must outlive this object, as a string literal
    // does.
    explicit Kept_Glyph(const char* n)
        : name(n), small(image_store().glyph(n, 16)), large(image_store().glyph(n, 32)) {}
    ~Kept_Glyph() { image_store().set_glyph(name, small, large); }
    const char* name;
    QIcon small, large;
};

} // namespace

BOOST_AUTO_TEST_CASE(the_store_holds_the_one_skin_painter_and_every_picture_the_ribbon_names) {
    BOOST_TEST(&form_skin() == &image_store().skin());
    Tdlg_storage& store = image_store();
    for (const ribbon_items::Item_Row& row : ribbon_items::items())
        if (*row.icon != '\0') BOOST_TEST(store.glyph_index(row.icon) >= 0, row.icon);
    // One name, one index, the same picture every time.
    const int zoom = store.glyph_index("zoom-fit-best");
    BOOST_TEST(zoom == store.glyph_index("zoom-fit-best"));
    // Equal cache keys mean both ways of asking give the same picture, not merely one that looks
    // alike.
    BOOST_TEST(store.glyph_at(zoom, 32).cacheKey() == store.glyph("zoom-fit-best", 32).cacheKey());
    // Valid indices run from 0 to glyph_count() - 1; the nearest ones outside on either side give
    // a null icon.
    BOOST_TEST(store.glyph_at(-1, 16).isNull());
    BOOST_TEST(store.glyph_at(store.glyph_count(), 16).isNull());
}

BOOST_AUTO_TEST_CASE(a_picture_changed_in_the_store_is_the_one_the_ribbon_and_the_window_show) {
    // Declared before the window, so they are destroyed after it and the old pictures return only
    // once the window is gone.
    const Kept_Glyph zoom("zoom-fit-best"), menu("open-menu");
    image_store().set_glyph("zoom-fit-best", square(Qt::red, 16), square(Qt::red, 32));
    image_store().set_glyph("open-menu", square(Qt::blue, 16), square(Qt::blue, 32));
    Tfrm_ifc_view window;
    // The ribbon's command and the structure panel's menu button, from the one place.
    Bar_Item& zoom_all = window.item("btn_zoom_all");
    BOOST_TEST(middle_of(zoom_all.large_icon(), 32) == QColor(Qt::red));
    BOOST_TEST(middle_of(zoom_all.icon(), 16) == QColor(Qt::red));
    BOOST_TEST(middle_of(window.btn_menu->icon(), 16) == QColor(Qt::blue));
}

BOOST_AUTO_TEST_SUITE_END()
