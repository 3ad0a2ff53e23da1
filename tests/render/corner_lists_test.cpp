// The unlit passes draw faces from lists of their corners alone: the identification image (its
// colours and its depths, so picks and picked points) and the transparent faces are the same as
// from the face lists, and the corner lists (and the textured ones) are released with the others.
#include "view_fixture.h"

#include "geometry/face.h"
#include "geometry/solid.h"
#include "model/geometry/ifc_surface_textures.h"
#include "pixel_compare.h"
#include "render/gl_display_lists.h"

#include <boost/test/data/test_case.hpp>

#include <GL/gl.h>

#include <cstdint>
#include <ostream>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

struct Corner_Case {
    const char* file;
    bool cut;    // the upper half of the model cut away
    bool turned; // the camera turned half round and tilted (mirrored placements face it)
};

std::ostream& operator<<(std::ostream& out, const Corner_Case& c) {
    return out << c.file << (c.cut ? " cut" : "") << (c.turned ? " turned" : "");
}

const Corner_Case corner_cases[] = {
    {"xBimTeam-XbimEssentials/SampleHouse4.ifc", false, false},
    {"xBimTeam-XbimEssentials/SampleHouse4.ifc", true, true},
    {"opensourceBIM-TestFiles/AC11-Institute-Var-2-IFC.ifc", false, true},
    {"buildingsmart-community-Sample-Test-Files/IFC-houten kozijnen.ifc", false, false},
};

// The identification image drawn again now, read back whole.
Identification_Image identification_image(IfcRenderer& r) {
    r.redraw(false);
    r.refresh_identification();
    return read_identification_image(r);
}

} // namespace

BOOST_AUTO_TEST_SUITE(corner_lists, *boost::unit_test::label("gui"))

BOOST_DATA_TEST_CASE(the_identification_image_from_the_corner_lists_is_the_one_from_the_face_lists,
                     bdata::make(corner_cases), c) {
    View_Fixture view(sample_path(c.file));
    BOOST_REQUIRE(view.loaded);
    BOOST_REQUIRE(view.renderer->uses_offscreen_framebuffers());
    BOOST_REQUIRE(view.fit_turned_and_cut(c.turned, c.cut));
    view.draw_frame();
    IfcRenderer& r = *view.renderer;
    r.use_corner_lists = false;
    const Identification_Image faces = identification_image(r);
    r.use_corner_lists = true;
    const Identification_Image corners = identification_image(r);
    std::size_t products = 0, differing = 0;
    for (std::size_t i = 0; i < faces.depths.size(); ++i) {
        const std::uint8_t* a = &faces.colours[4 * i];
        const std::uint8_t* b = &corners.colours[4 * i];
        products += a[0] != 255 || a[1] != 255 || a[2] != 255;
        differing += a[0] != b[0] || a[1] != b[1] || a[2] != b[2] || faces.depths[i] != corners.depths[i];
    }
    BOOST_TEST(products > 3000u);
    BOOST_TEST(differing == 0u);
}

BOOST_DATA_TEST_CASE(transparent_faces_from_the_corner_lists_look_as_from_the_face_lists,
                     bdata::make(corner_cases), c) {
    View_Fixture view(sample_path(c.file));
    BOOST_REQUIRE(view.loaded);
    IfcRenderer& r = *view.renderer;
    r.view_options.colours.general_alpha = 128;
    r.apply_view_options();
    BOOST_REQUIRE(view.fit_turned_and_cut(c.turned, c.cut));
    view.draw_frame();
    r.use_corner_lists = false;
    const QImage faces = r.render_offscreen(400, 300);
    r.use_corner_lists = true;
    const QImage corners = r.render_offscreen(400, 300);
    BOOST_REQUIRE(!faces.isNull());
    int model_pixels = 0;
    for (int y = 0; y < faces.height(); ++y)
        for (int x = 0; x < faces.width(); ++x)
            model_pixels += faces.pixel(x, y) != faces.pixel(0, y);
    BOOST_TEST(model_pixels > 5000);
    BOOST_TEST(pixels_differing(faces, corners) == 0);
}

BOOST_AUTO_TEST_CASE(a_released_record_takes_its_corner_list_with_it) {
    View_Fixture view(sample_path("xBimTeam-XbimEssentials/SampleHouse4.ifc"));
    BOOST_REQUIRE(view.loaded);
    view.renderer->zoom_to_products();
    view.draw_frame();
    Render_Record* record = nullptr;
    for (Ifc_Product* p : view.renderer->drawable_products()) {
        for (Render_Record& r : p->solid_records)
            if (r.corner_list != 0) record = &r;
        for (Item_Record& item : p->item_records)
            if (item.item_record != nullptr && item.item_record->corner_list != 0) record = item.item_record;
    }
    BOOST_REQUIRE(record != nullptr);
    view.renderer->control()->make_current();
    const OpenGL::Gl_Display_List_Compiler& lists = OpenGL::gl_display_lists();
    const std::size_t before = lists.live_lists();
    std::size_t held = 0;
    for (unsigned list : {record->face_list, record->line_list, record->third_list, record->corner_list})
        held += list != 0;
    const unsigned corner_list = record->corner_list;
    release_display_lists(*record);
    BOOST_TEST(record->corner_list == 0u);
    BOOST_TEST(lists.live_lists() == before - held);
    BOOST_TEST(!glIsList(corner_list));
    view.renderer->redraw(false);
}

// A textured mesh's record holds its textured list beside the others; releasing it left that list
// alive, one more with every rebuild of a textured product.
BOOST_AUTO_TEST_CASE(a_released_textured_record_leaves_no_list_alive) {
    View_Fixture view(sample_path("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc"));
    BOOST_REQUIRE(view.renderer->render() != nullptr);
    view.renderer->control()->make_current();
    Ifc_Image_Texture texture;
    texture.width = 1;
    texture.height = 1;
    texture.components = 3;
    texture.pixels = {200, 30, 40};
    OpenGL::Solid mesh;
    mesh.add_quad({-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0});
    mesh.textured = 1;
    for (OpenGL::Face* f = mesh.first_face; f; f = f->next)
        f->set_texture({&texture, {0, 0}, {1, 0}, {1, 1}});
    mesh.edges = {{-1, -1, 0}, {1, -1, 0}};
    const OpenGL::Gl_Display_List_Compiler& lists = OpenGL::gl_display_lists();
    const std::size_t before = lists.live_lists();
    Render_Record record;
    compile_solid_display_lists(mesh, record);
    BOOST_TEST(record.fourth_list != 0u);
    BOOST_TEST(record.corner_list != 0u);
    BOOST_TEST(lists.live_lists() == before + 4);
    const unsigned textured = record.fourth_list;
    release_display_lists(record);
    BOOST_TEST(record.fourth_list == 0u);
    BOOST_TEST(lists.live_lists() == before);
    BOOST_TEST(!glIsList(textured));
    texture.release();
}

BOOST_AUTO_TEST_SUITE_END()
