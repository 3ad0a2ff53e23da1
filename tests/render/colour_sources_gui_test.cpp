// The colour switches of the view: a wall coloured by two sources at once (its material, its
// presentation layer, its styled item) shows the strongest source by default and the forced
// one when a source is forced; probed on the wall's pixels under Xvfb.
#include "view_fixture.h"

#include "../small_building_colours.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <QtGui/QImage>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace bdata = boost::unit_test::data;

namespace {

// The small building with lines added before the end of its data section.
std::string small_building_with(const std::string& extra) {
    std::ifstream in(std::string(TESSALINE_SOURCE_DIR) + "/samples/small_building.ifc", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    s.insert(s.rfind("ENDSEC;"), extra);
    return s;
}

using small_building_colours::blue_layer;
using small_building_colours::green_material;
using small_building_colours::red_item;

enum class Hue { red, green, blue };

struct Forced_Row {
    const char* name;
    const std::string* first;
    const std::string* second;
    int forced; // 0 none, 1 styled item, 2 material, 3 layer
    Hue shown;
};
std::ostream& operator<<(std::ostream& out, const Forced_Row& row) {
    return out << row.name;
}

const Forced_Row forced_rows[] = {
    {"material_and_item_standard", &green_material, &red_item, 0, Hue::red},
    {"material_and_item_force_item", &green_material, &red_item, 1, Hue::red},
    {"material_and_item_force_material", &green_material, &red_item, 2, Hue::green},
    {"layer_and_item_force_layer", &blue_layer, &red_item, 3, Hue::blue},
    {"layer_and_item_force_item", &blue_layer, &red_item, 1, Hue::red},
    {"material_and_layer_force_layer", &green_material, &blue_layer, 3, Hue::blue},
    {"material_and_layer_force_material", &green_material, &blue_layer, 2, Hue::green},
};

struct Model_File : Model_Text_File {
    explicit Model_File(const std::string& text) : Model_Text_File("colour_sources_", "walls.ifc", text) {}
};

bool shows(QRgb pixel, Hue hue) {
    const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    switch (hue) {
    case Hue::red:
        return r > 2 * g && r > 2 * b;
    case Hue::green:
        return g > 2 * r && g > 2 * b;
    case Hue::blue:
        return b > 2 * r && b > 2 * g;
    }
    return false;
}

} // namespace

BOOST_AUTO_TEST_SUITE(colour_sources_gui, *boost::unit_test::label("gui"))

BOOST_DATA_TEST_CASE(a_forced_source_colours_the_wall_that_two_sources_colour, bdata::make(forced_rows),
                     row) {
    Model_File file(small_building_with(*row.first + *row.second));
    View_Fixture view(file.path.string());
    BOOST_TEST_REQUIRE(view.loaded);
    Ifc_Product* wall = product_named(view, "Wall A");
    BOOST_TEST_REQUIRE(wall != nullptr);
    Colour_View_Options& colours = view.renderer->view_options.colours;
    colours.state_colours = 1; // the model's own colours, as the window's colour button chooses
    for (int i = 0; i < 4; ++i)
        colours.state_flags[i] = static_cast<uint8_t>(i + 1 == row.forced ? 1 : 0);
    view.renderer->apply_view_options();
    view.plan_view();
    wall->compute_mesh_bounds(nullptr);
    const OpenGL::Vector3d middle{(wall->mesh_min.x + wall->mesh_max.x) / 2,
                                  (wall->mesh_min.y + wall->mesh_max.y) / 2, wall->mesh_max.z};
    int x = 0, y = 0;
    BOOST_TEST_REQUIRE(view.pixel_of(middle, x, y));
    const QImage shot = view.renderer->control()->grabFramebuffer();
    shot.save((std::string("colour_sources_") + row.name + ".png").c_str());
    const QRgb pixel = shot.pixel(x, y);
    BOOST_TEST(shows(pixel, row.shown),
               row.name << ": " << qRed(pixel) << ',' << qGreen(pixel) << ',' << qBlue(pixel));
    // The probed pixel is the wall's.
    view.idle();
    BOOST_TEST(view.pick(x, y) == wall);
}

BOOST_AUTO_TEST_SUITE_END()
