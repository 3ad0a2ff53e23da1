// A plug-in's see-through marks in the main window's overlay: what lies behind one (a label) shows
// through it as a whole, box and text alike, as it shows through the model's see-through faces.
#include "plugin_window.h"

#include "plugins/plugin_api.h"
#include "step/generated/ifc_entity_types.h"

#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

plugin::PluginHolder* drawing_handle = nullptr;
std::uint64_t slab_id = 0;
bool with_sphere = false;

// The slab's middle, a little above its top: the label's anchor, and the centre of the sphere
// around it, whose near side lies between the eye and the label.
constexpr double middle[3] = {2.5, 2.0, 0.6};

void draw_sphere_then_label() {
    if (with_sphere) {
        plugin::Draw_Sphere_Record sphere{};
        sphere.id = slab_id;
        std::copy(std::begin(middle), std::end(middle), sphere.offset);
        sphere.rgba[0] = 0, sphere.rgba[1] = 200, sphere.rgba[2] = 255, sphere.rgba[3] = 90;
        sphere.radius = 3.0f;
        draw_sphere(drawing_handle, &sphere);
    }
    plugin::Draw_Label_Record label{};
    label.rgb[0] = 255, label.rgb[1] = 0, label.rgb[2] = 255;
    label.id = slab_id;
    std::copy(std::begin(middle), std::end(middle), label.offset);
    label.first = u"Note 1";
    label.second = u"Crack in the slab";
    label.callout = 1;
    draw_label(drawing_handle, &label);
}

constexpr int shot_width = 480, shot_height = 360;

struct Shot {
    std::vector<std::uint8_t> rgb = std::vector<std::uint8_t>(shot_width * shot_height * 3);
    const std::uint8_t* at(int x, int y) const {
        return &rgb[static_cast<std::size_t>((y * shot_width + x) * 3)];
    }
};

Shot screenshot() {
    Shot shot;
    BOOST_TEST_REQUIRE(render_screenshot(drawing_handle, shot_width, shot_height, shot.rgb.data()) == 1);
    return shot;
}

struct Box {
    int left = shot_width, top = shot_height, right = -1, bottom = -1;
    bool empty() const { return right < left; }
};

// Where the label's box is drawn in its own colour, whole.
Box magenta_box(const Shot& shot) {
    Box box;
    for (int y = 0; y < shot_height; ++y)
        for (int x = 0; x < shot_width; ++x)
            if (const std::uint8_t* p = shot.at(x, y); p[0] > 240 && p[1] < 15 && p[2] > 240) {
                box.left = std::min(box.left, x), box.right = std::max(box.right, x);
                box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
            }
    return box;
}

// The label's dark text (and outline) inside the box.
int dark_pixels(const Shot& shot, const Box& box) {
    int n = 0;
    for (int y = box.top; y <= box.bottom; ++y)
        for (int x = box.left; x <= box.right; ++x)
            if (const std::uint8_t* p = shot.at(x, y); p[0] < 60 && p[1] < 60 && p[2] < 60) ++n;
    return n;
}

int magenta_pixels(const Shot& shot, const Box& box) {
    int n = 0;
    for (int y = box.top; y <= box.bottom; ++y)
        for (int x = box.left; x <= box.right; ++x)
            if (const std::uint8_t* p = shot.at(x, y); p[0] > 240 && p[1] < 15 && p[2] > 240) ++n;
    return n;
}

} // namespace

BOOST_AUTO_TEST_SUITE(overlay_marks_view, *boost::unit_test::precondition(On_X_Server()))

// The label behind the near side of a see-through sphere: its box was drawn faintly through the
// sphere while its text was left out, as for a solid face in front.
BOOST_AUTO_TEST_CASE(a_label_behind_a_see_through_sphere_shows_its_box_and_text_alike) {
    Plugin_Window w;
    w.open(TESSALINE_SOURCE_DIR "/samples/small_building.ifc");
    drawing_handle = w.handle();
    slab_id = w.first_of(IfcSlab)->get_object_id();
    on_draw(drawing_handle, &draw_sphere_then_label);
    with_sphere = false;
    const Shot bare = screenshot();
    const Box box = magenta_box(bare);
    BOOST_TEST_REQUIRE(!box.empty(), "the label is in sight");
    const int text = dark_pixels(bare, box), face = magenta_pixels(bare, box);
    BOOST_TEST_REQUIRE(text > 20);
    with_sphere = true;
    const Shot behind = screenshot();
    on_draw(drawing_handle, nullptr);
    // Box and text both, and as much of each as without the sphere.
    BOOST_TEST(magenta_pixels(behind, box) * 10 >= face * 9);
    BOOST_TEST(dark_pixels(behind, box) * 10 >= text * 9);
}

BOOST_AUTO_TEST_SUITE_END()
