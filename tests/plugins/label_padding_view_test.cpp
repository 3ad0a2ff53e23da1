// A plug-in's label keeps as much of its box's colour right of its text as left of it: the box is
// measured by the ink of the text in the font it is drawn with.
#include "plugin_window.h"

#include "plugins/plugin_api.h"
#include "step/generated/ifc_entity_types.h"

#include <boost/test/unit_test.hpp>

#include <QtGui/QImage>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

plugin::PluginHolder* drawing_handle = nullptr;
std::uint64_t slab_id = 0;
const char16_t* first_text = nullptr;
const char16_t* second_text = nullptr;

void draw_one_label() {
    plugin::Draw_Label_Record label{};
    label.rgb[0] = 255, label.rgb[1] = 0, label.rgb[2] = 255;
    label.id = slab_id;
    label.offset[0] = 2.5, label.offset[1] = 2.0, label.offset[2] = 0.6;
    label.first = first_text;
    label.second = second_text;
    draw_label(drawing_handle, &label);
}

// The size at which a label is smallest in the tests, its room a pixel or two.
constexpr int shot_width = 480, shot_height = 360;

struct Shot {
    std::vector<std::uint8_t> rgb = std::vector<std::uint8_t>(shot_width * shot_height * 3);
    const std::uint8_t* at(int x, int y) const {
        return &rgb[static_cast<std::size_t>((y * shot_width + x) * 3)];
    }
};

bool magenta(const std::uint8_t* p) {
    return p[0] > 240 && p[1] < 15 && p[2] > 240;
}
// Text ink over the box: darker than its colour, faint strokes of the light font too.
bool ink(const std::uint8_t* p) {
    return p[0] < 200 && p[2] < 200;
}

struct Columns {
    int box_left = shot_width, box_right = -1; // the box's own colour
    int ink_left = shot_width, ink_right = -1; // the text's ink between
    int top = shot_height, bottom = -1;        // rows of the box's colour
};

Columns columns_of(const Shot& shot) {
    Columns c;
    int& top = c.top;
    int& bottom = c.bottom;
    for (int y = 0; y < shot_height; ++y)
        for (int x = 0; x < shot_width; ++x)
            if (magenta(shot.at(x, y))) top = std::min(top, y), bottom = std::max(bottom, y);
    // The colour's columns on rows of the box's sides (its corners may differ by a pixel).
    for (int y = top + 2; y <= bottom - 2; ++y)
        for (int x = 0; x < shot_width; ++x)
            if (magenta(shot.at(x, y)))
                c.box_left = std::min(c.box_left, x), c.box_right = std::max(c.box_right, x);
    // The outline's sides lie just outside the colour's columns; its top and bottom lines are left
    // out by leaving out the colour's first and last two rows.
    for (int y = top + 2; y <= bottom - 2; ++y)
        for (int x = c.box_left; x <= c.box_right; ++x)
            if (ink(shot.at(x, y)))
                c.ink_left = std::min(c.ink_left, x), c.ink_right = std::max(c.ink_right, x);
    return c;
}

} // namespace

BOOST_AUTO_TEST_SUITE(label_padding_view, *boost::unit_test::precondition(On_X_Server()))

// One line and two, with texts whose last letter reaches close to its advance ("C", "m").
BOOST_AUTO_TEST_CASE(a_label_leaves_even_room_left_and_right_of_its_text) {
    struct Case {
        const char16_t* first;
        const char16_t* second;
    };
    const Case cases[] = {{u"from C", nullptr}, {u"Note", u"from C"}, {u"from C", u"im"}};
    Plugin_Window w;
    w.open(TESSALINE_SOURCE_DIR "/samples/small_building.ifc");
    drawing_handle = w.handle();
    slab_id = w.first_of(IfcSlab)->get_object_id();
    on_draw(drawing_handle, &draw_one_label);
    int n = 0;
    for (const Case& k : cases) {
        first_text = k.first, second_text = k.second;
        Shot shot;
        BOOST_TEST_REQUIRE(render_screenshot(drawing_handle, shot_width, shot_height, shot.rgb.data()) == 1);
        const Columns c = columns_of(shot);
        // TESSALINE_SHOTS names a folder for the labels, enlarged, to look at.
        if (const char* folder = std::getenv("TESSALINE_SHOTS"))
            QImage(shot.rgb.data(), shot_width, shot_height, shot_width * 3, QImage::Format_RGB888)
                .mirrored()
                .copy(c.box_left - 12, shot_height - 13 - c.bottom, c.box_right - c.box_left + 24,
                      c.bottom - c.top + 24)
                .scaled(8 * (c.box_right - c.box_left + 24), 8 * (c.bottom - c.top + 24))
                .save(QString("%1/label_padding_%2.png").arg(folder).arg(n));
        ++n;
        BOOST_TEST_INFO("case " << n << ": box " << c.box_left << ".." << c.box_right << ", ink "
                                << c.ink_left << ".." << c.ink_right);
        BOOST_TEST_REQUIRE(c.box_right > c.box_left, "the label is in sight");
        BOOST_TEST_REQUIRE(c.ink_right >= c.ink_left, "its text is drawn");
        // Columns of the box's colour between the outline and the text's first and last ink.
        const int left = c.ink_left - c.box_left, right = c.box_right - c.ink_right;
        BOOST_TEST(right >= 2,
                   "room between the last letter and the border: left " << left << ", right " << right);
        BOOST_TEST(std::abs(left - right) <= 1, "left " << left << " and right " << right);
    }
    on_draw(drawing_handle, nullptr);
}

BOOST_AUTO_TEST_SUITE_END()
