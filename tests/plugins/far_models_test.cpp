// Points a plug-in reads of a model placed far from the origin, in metres, millimetres and
// feet: the view holds the model less its own offset (the centre of the first file's box),
// and every point handed out has that offset added back, so that a plug-in reads where the
// model lies, whatever the file's length unit.
#include "../length_unit_records.h"
#include "model_in_view.h"
#include "plugins_test_support.h"

#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "plugins/plugin_api.h"
#include "plugins/plugin_api_geometry.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

// The small building's site moved to a point far away, written in the file's own unit.
struct Far_Model_Row {
    const char* name;
    const char* length_unit; // the small building's #10 in its place
    double metres;           // the file's length unit
    const char* site;        // the site's location in the file's unit
    double site_m[3];        // the same in metres
};
std::ostream& operator<<(std::ostream& os, const Far_Model_Row& row) {
    return os << row.name;
}
const Far_Model_Row far_model_rows[] = {
    {"metres", length_unit_records::metre, 1.0, "(500000.,250000.,10.)", {500000, 250000, 10}},
    {"millimetres",
     length_unit_records::millimetre,
     0.001,
     "(500000000.,250000000.,10000.)",
     {500000, 250000, 10}},
    {"feet", length_unit_records::foot, 0.3048, "(1640000.,820000.,30.)", {499872, 249936, 9.144}},
};

std::string far_building(const Far_Model_Row& row) {
    std::string text = project_test::read_bytes(project_test::repository_file("samples/small_building.ifc"));
    const std::string millimetre = length_unit_records::millimetre;
    const std::size_t unit_at = text.find(millimetre);
    BOOST_TEST_REQUIRE(unit_at != std::string::npos);
    text.replace(unit_at, millimetre.size(), row.length_unit);
    // The site's placement gets a location of its own; the others keep the origin's.
    const std::string site = "#40=IFCLOCALPLACEMENT($,#23);";
    const std::size_t site_at = text.find(site);
    BOOST_TEST_REQUIRE(site_at != std::string::npos);
    text.replace(site_at, site.size(),
                 "#40=IFCLOCALPLACEMENT($,#9101);\n#9100=IFCCARTESIANPOINT(" + std::string(row.site) +
                     ");\n#9101=IFCAXIS2PLACEMENT3D(#9100,$,$);");
    return text;
}

std::uint64_t wall_id(const Ifc_Tree& model) {
    for (const Smp_Node* n = model.first(); n != nullptr; n = n->next()) {
        const auto* node = static_cast<const Ifc_Tree_Node*>(n);
        const char16_t* name = node->get_name();
        if (node->has_product() && name != nullptr && std::u16string(name) == u"Wall A")
            return node->get_object_id();
    }
    return 0;
}

} // namespace

BOOST_AUTO_TEST_SUITE(far_models)

// Found in a trial: the points handed out (bounds, corners, the camera's eye) had the
// offset of the file's coordinate pre-pass added, which a load leaves at zero, and not the
// model's own offset: a wall 500 km from the origin read as a few metres from it.
BOOST_DATA_TEST_CASE(a_far_model_reads_where_it_lies_in_metres, bdata::make(far_model_rows), row) {
    const project_test::Scratch_Folder scratch("far_models");
    Model_In_View m({}, scratch.write("far.ifc", far_building(row)));
    plugin::PluginHolder* h = m.h();
    const std::uint64_t wall = wall_id(m.model);
    BOOST_TEST_REQUIRE(wall != 0u);
    // The wall is 5000 x 200 x 3000 of the file's unit from the site's location on.
    const double extent[3] = {5000 * row.metres, 200 * row.metres, 3000 * row.metres};
    const double tolerance = 1e-6 * 500000;

    double bounds[6] = {};
    BOOST_TEST_REQUIRE(get_bounds(h, wall, bounds) == 1);
    for (int i = 0; i < 3; ++i) {
        BOOST_TEST(std::fabs(bounds[i] - row.site_m[i]) < tolerance,
                   "lowest corner, axis " << i << ": " << bounds[i]);
        BOOST_TEST(std::fabs(bounds[3 + i] - (row.site_m[i] + extent[i])) < tolerance,
                   "highest corner, axis " << i << ": " << bounds[3 + i]);
    }

    // The corners of the wall's mesh lie in that box.
    std::vector<double> corners(3 * get_object_corners(h, wall, nullptr, 0));
    BOOST_TEST_REQUIRE(!corners.empty());
    BOOST_TEST(get_object_corners(h, wall, corners.data(), static_cast<std::uint32_t>(corners.size() / 3)) ==
               corners.size() / 3);
    for (std::size_t c = 0; c < corners.size(); ++c) {
        const std::size_t axis = c % 3;
        BOOST_TEST(corners[c] >= bounds[axis] - tolerance, "corner " << c / 3 << " axis " << axis);
        BOOST_TEST(corners[c] <= bounds[3 + axis] + tolerance, "corner " << c / 3 << " axis " << axis);
    }

    // The first point of get_project_and_coordinate_center is that offset: the centroid,
    // which stays in the view's coordinates, lies in the wall's box once it is added.
    double offset[3] = {}, centre[3] = {};
    get_project_and_coordinate_center(h, offset, centre);
    double centroid[3] = {}, weight = 0;
    get_centroid(h, wall, centroid, &weight);
    BOOST_TEST(weight > 0.0);
    for (int i = 0; i < 3; ++i) {
        const double world = centroid[i] + offset[i];
        BOOST_TEST((world > bounds[i] && world < bounds[3 + i]), "centroid axis " << i << ": " << world);
    }

    // The direction camera's eye, framed on the wall, stands near it, not near the origin.
    zoom_to(h, wall);
    plugin::Camera_Direction_Record camera{};
    get_direction_camera(h, &camera);
    const double distance = std::hypot(camera.position[0] - (bounds[0] + bounds[3]) / 2,
                                       camera.position[1] - (bounds[1] + bounds[4]) / 2,
                                       camera.position[2] - (bounds[2] + bounds[5]) / 2);
    BOOST_TEST(distance < 100 * std::max({extent[0], extent[1], extent[2]}), "eye " << distance << " m away");
}

BOOST_AUTO_TEST_SUITE_END()
