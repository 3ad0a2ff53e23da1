// Picking through the identification image on real models under Xvfb: the product at known
// pixels of a known camera, what an opening, a hidden and a transparent product leave to be picked.
#include "view_fixture.h"

#include "step/generated/ifc_entity_types.h"

namespace {

OpenGL::Vector3d box_centre(Ifc_Product& p) {
    OpenGL::Vector3d lo, hi;
    p.get_bounding_box(lo, hi);
    return {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
}

} // namespace

BOOST_AUTO_TEST_SUITE(picking, *boost::unit_test::label("gui"))

BOOST_AUTO_TEST_CASE(the_wall_is_under_the_centre_and_the_corners_are_empty) {
    View_Fixture view(sample_path("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc"));
    BOOST_REQUIRE(view.loaded);
    Ifc_Product* wall = view.first_of_type(IfcWall);
    BOOST_REQUIRE(wall != nullptr);
    view.renderer->zoom_to_products();
    view.draw_frame();
    BOOST_TEST(view.pick(200, 150) == wall);
    BOOST_TEST(view.pick(2, 2) == nullptr);
    BOOST_TEST(view.pick(397, 297) == nullptr);
    // Outside the view nothing is read at all.
    BOOST_TEST(view.renderer->read_pick_index(-1, 5) == 0xFFFFFFFFu);
    BOOST_TEST(view.renderer->read_pick_index(400, 5) == 0xFFFFFFFFu);
}

BOOST_AUTO_TEST_CASE(a_pick_on_the_wall_moves_the_orbit_centre_onto_its_surface) {
    View_Fixture view(sample_path("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc"));
    BOOST_REQUIRE(view.loaded);
    Ifc_Product* wall = view.first_of_type(IfcWall);
    BOOST_REQUIRE(wall != nullptr);
    view.renderer->zoom_to_products();
    view.draw_frame();
    BOOST_TEST(view.renderer->pick_at_pixel(200, 150, Mouse_Button::left, 0, false) == wall);
    OpenGL::Vector3d lo, hi;
    wall->get_bounding_box(lo, hi);
    const OpenGL::Vector3d c = view.renderer->camera.centre;
    const double slack = 0.01 * (hi.x - lo.x + hi.y - lo.y + hi.z - lo.z);
    BOOST_TEST(c.x >= lo.x - slack);
    BOOST_TEST(c.x <= hi.x + slack);
    BOOST_TEST(c.y >= lo.y - slack);
    BOOST_TEST(c.y <= hi.y + slack);
    BOOST_TEST(c.z >= lo.z - slack);
    BOOST_TEST(c.z <= hi.z + slack);
    // A hover over the background leaves the centre where it is.
    view.pick(2, 2);
    BOOST_TEST(view.renderer->camera.centre.x == c.x);
    BOOST_TEST(view.renderer->camera.centre.z == c.z);
}

BOOST_AUTO_TEST_CASE(the_slab_opening_shows_what_lies_behind_it) {
    View_Fixture view(sample_path("buildingSMART-IFC4.3.x-sample-models/slab-openings.ifc"));
    BOOST_REQUIRE(view.loaded);
    Ifc_Product* slab = view.first_of_type(IfcSlab);
    BOOST_REQUIRE(slab != nullptr);
    Ifc_Product* opening = nullptr;
    for (Ifc_Product* p : view.renderer->drawable_products())
        if (p->type_code == IfcOpeningElement && p->tree_node && !opening) {
            // The opening that goes through (the other one is a recess).
            OpenGL::Vector3d lo, hi, slo, shi;
            p->get_bounding_box(lo, hi);
            slab->get_bounding_box(slo, shi);
            if (lo.z <= slo.z + 1e-6 && hi.z >= shi.z - 1e-6) opening = p;
        }
    BOOST_REQUIRE(opening != nullptr);
    view.plan_view();
    int x = 0, y = 0;
    BOOST_REQUIRE(view.pixel_of(box_centre(*opening), x, y));
    BOOST_TEST(view.pick(x, y) == nullptr);
    BOOST_REQUIRE(view.pixel_of(box_centre(*slab), x, y));
    // The slab's centre may itself fall into an opening: step along the slab until the slab is hit.
    bool slab_hit = false;
    for (int dx = 0; dx < 150 && !slab_hit; dx += 5)
        slab_hit = view.pick(x + dx, y) == slab || view.pick(x - dx, y) == slab;
    BOOST_TEST(slab_hit);
}

BOOST_AUTO_TEST_CASE(a_hidden_wall_leaves_its_pixels_to_the_background) {
    View_Fixture view(sample_path("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc"));
    BOOST_REQUIRE(view.loaded);
    Ifc_Product* wall = view.first_of_type(IfcWall);
    BOOST_REQUIRE(wall != nullptr && wall->tree_node != nullptr);
    view.renderer->zoom_to_products();
    wall->tree_node->view_flags &= static_cast<uint8_t>(~node_visible);
    view.renderer->apply_view_options();
    view.draw_frame();
    BOOST_TEST(view.pick(200, 150) == nullptr);
    const QImage image = view.renderer->render_offscreen(400, 300);
    BOOST_REQUIRE(!image.isNull());
    // The background gradient of scheme 0 is white: no trace of the wall.
    BOOST_TEST(QColor(image.pixel(200, 150)).lightness() == 255);
    wall->tree_node->view_flags |= node_visible;
    view.renderer->apply_view_options();
    view.draw_frame();
    BOOST_TEST(view.pick(200, 150) == wall);
}

struct Transparency_Case {
    const char* name;
    bool skip_transparent;
    bool roof_picked;
};
std::ostream& operator<<(std::ostream& out, const Transparency_Case& c) {
    return out << c.name;
}
const Transparency_Case transparency_cases[] = {
    {"transparent roof is still picked by default", false, true},
    {"transparent roof lets the product below be picked", true, false},
};

BOOST_DATA_TEST_CASE(a_transparent_roof_and_what_lies_below, boost::unit_test::data::make(transparency_cases),
                     c) {
    View_Fixture view(sample_path("xBimTeam-XbimEssentials/SampleHouse4.ifc"));
    BOOST_REQUIRE(view.loaded);
    Ifc_Product* roof = nullptr;
    view.plan_view();
    // The roof is what a look straight down hits in the middle of the house.
    Ifc_Product* top = view.pick(200, 150);
    BOOST_REQUIRE(top != nullptr);
    roof = top;
    BOOST_REQUIRE(roof->tree_node != nullptr);
    roof->tree_node->view_flags |= node_transparent;
    view.renderer->view_options.pick_skips_transparent = c.skip_transparent ? 1 : 0;
    view.renderer->apply_view_options();
    view.draw_frame();
    Ifc_Product* below = view.pick(200, 150);
    if (c.roof_picked) {
        BOOST_TEST(below == roof);
    } else {
        BOOST_TEST(below != roof);
        BOOST_TEST(below != nullptr);
    }
}

BOOST_AUTO_TEST_SUITE_END()
