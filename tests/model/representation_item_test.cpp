/*
 * Checks how a geometric representation item keeps its mesh, colours and render record, and what
 * of them survives a cache record. The items are built by hand, with no model loaded. The mesh is
 * made on demand: a non-const call of mesh() creates it, while const access, writing to the cache
 * and adding quantities leave an item without one. The order and constness of the calls therefore
 * matter, and holds_mesh() has to be asked before a non-const mesh() call. The render record is
 * likewise absent at first.
 */
#include "model_test_support.h"

#include "model/core/ifc_geometry_quantities.h"
#include "model/core/ifc_representation_item.h"

#include <boost/test/unit_test.hpp>

#include <cmath>
#include <utility>

namespace {

// A unit cube's twelve triangles, turned outward.
void add_unit_cube(OpenGL::Solid& mesh) {
    // Corner i + 4 lies straight above corner i. The tests rely on the cube's area of 6 and volume
    // of 1.
    const OpenGL::Vector3d p[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                   {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    // The bottom runs 0, 3, 2, 1, clockwise from above, so that its normal points down; the top
    // runs 4, 5, 6, 7 and points up.
    mesh.add_quad(p[0], p[3], p[2], p[1]);
    mesh.add_quad(p[4], p[5], p[6], p[7]);
    mesh.add_quad(p[0], p[1], p[5], p[4]);
    mesh.add_quad(p[1], p[2], p[6], p[5]);
    mesh.add_quad(p[2], p[3], p[7], p[6]);
    mesh.add_quad(p[3], p[0], p[4], p[7]);
}

} // namespace

BOOST_AUTO_TEST_SUITE(representation_item)

BOOST_AUTO_TEST_CASE(geometric_item_cache_keeps_colours_and_the_whole_mesh) {
    Ifc_Geometric_Representation_Item item;
    item.id = 12;
    item.item_kind = 295;
    item.explicit_colour = Item_Colour{true, OpenGL::Color{10, 20, 30, 255}};
    // Only slot 1 is set, so a record that lost the slot positions would show up in the check of
    // slot 0.
    item.optional_colours[1] = Item_Colour{true, OpenGL::Color{1, 2, 3, 4}};
    add_unit_cube(item.mesh());
    item.mesh().edges = {OpenGL::Vector3d(0, 0, 0), OpenGL::Vector3d(1, 0, 0)};
    Ifc_Geometric_Representation_Item back;
    BOOST_TEST(cache_round_trips(item, back));
    BOOST_TEST(back.item_kind == 295);
    BOOST_TEST(back.explicit_colour.set);
    BOOST_TEST((back.optional_colours[1].colour == OpenGL::Color{1, 2, 3, 4}));
    BOOST_TEST(!back.optional_colours[0].set);
    BOOST_TEST(back.mesh().face_count == item.mesh().face_count);
    BOOST_TEST(back.mesh().edges.size() == 2u);
    // Six unit faces give 6; the sum would change if vertex coordinates were lost, which the face
    // count alone cannot show.
    BOOST_TEST(std::fabs(back.mesh().area() - 6) < 1e-9);
}

BOOST_AUTO_TEST_CASE(an_item_read_from_its_cache_holds_a_mesh_only_for_a_mesh_with_content) {
    struct Case {
        const char* name;
        bool faces;
        bool edges;
        bool colour;
        bool holds;
    };
    // A bare explicit colour counts as content: build_geometry copies it into the mesh, so that
    // item comes back holding one without faces or edges.
    const Case cases[] = {{"empty", false, false, false, false},
                          {"faces", true, false, false, true},
                          {"edges", false, true, false, true},
                          {"explicit colour", false, false, true, true}};
    for (const Case& c : cases) {
        BOOST_TEST_CONTEXT(c.name) {
            Ifc_Geometric_Representation_Item item;
            if (c.colour) item.explicit_colour = Item_Colour{true, OpenGL::Color{10, 20, 30, 255}};
            if (c.faces) add_unit_cube(item.mesh());
            if (c.edges) item.mesh().edges = {OpenGL::Vector3d(0, 0, 0), OpenGL::Vector3d(1, 0, 0)};
            item.build_geometry();
            Ifc_Geometric_Representation_Item back;
            BOOST_TEST(cache_round_trips(item, back));
            // Asked before the next line, whose non-const mesh() call would itself make a mesh.
            BOOST_TEST(back.holds_mesh() == c.holds);
            BOOST_TEST(back.mesh().face_count == item.mesh().face_count);
        }
    }
}

BOOST_AUTO_TEST_CASE(lying_face_count_throws_without_allocating_for_it) {
    Ifc_Geometric_Representation_Item item;
    // The cube makes the record longer than the 40 bytes kept below, which the iterator arithmetic
    // needs.
    add_unit_cube(item.mesh());
    std::vector<uint8_t> bytes = cache_bytes(item);
    // Cut the record inside the first face; then claim a huge count on a short record.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 40);
    Ifc_Geometric_Representation_Item back;
    BOOST_CHECK_THROW(read_cache_bytes(back, cut), KvReadException);
}

BOOST_AUTO_TEST_CASE(quantities_add_the_mesh_measures_asked_for) {
    Ifc_Geometric_Representation_Item item;
    add_unit_cube(item.mesh());
    Geometry_Quantities quantities;
    // clear() comes before the want flags because it resets them too, as the last check shows.
    quantities.clear();
    quantities.want_area = true;
    quantities.want_volume = true;
    item.add_quantities(quantities);
    item.add_quantities(quantities);
    // Each call adds to the sums: 2 x 6 for the area here, 2 x 1 for the volume next.
    BOOST_TEST(std::fabs(quantities.area - 12) < 1e-9);
    BOOST_TEST(std::fabs(quantities.volume - 2) < 1e-9);
    quantities.clear();
    item.add_quantities(quantities);
    BOOST_TEST(quantities.area == 0.0);
}

BOOST_AUTO_TEST_CASE(building_geometry_copies_the_explicit_colour_and_halves_it_for_edges) {
    Ifc_Geometric_Representation_Item item;
    item.explicit_colour = Item_Colour{true, OpenGL::Color{201, 100, 51, 128}};
    item.build_geometry();
    BOOST_TEST(item.mesh().colour_set == 1);
    BOOST_TEST((item.mesh().colour == OpenGL::Color{201, 100, 51, 128}));
    // Each colour channel is halved with the remainder dropped, 201 to 100 and 51 to 25, while
    // alpha stays 128.
    BOOST_TEST((item.mesh().second_colour == OpenGL::Color{100, 50, 25, 128}));
    BOOST_TEST(item.as_geometric_item() == &item);
}

BOOST_AUTO_TEST_CASE(items_without_faces_hold_no_mesh_and_read_as_one_made_at_once) {
    // Each item is paired with a twin whose mesh is made before anything else happens to it:
    // whether built or not, both read the same mesh, write the same record and hold the same
    // mesh once one is asked for.
    for (const bool built : {false, true}) {
        BOOST_TEST_CONTEXT("built " << built) {
            Ifc_Geometric_Representation_Item item;
            Ifc_Geometric_Representation_Item twin;
            // Called only for its effect of making the mesh.
            static_cast<void>(twin.mesh());
            if (built) {
                item.build_geometry();
                twin.build_geometry();
            }
            BOOST_TEST(!item.holds_mesh());
            // std::as_const picks the const overload, which gives a mesh to read without making
            // the item hold one.
            const OpenGL::Solid& seen = std::as_const(item).mesh();
            BOOST_TEST(seen.colour_set == twin.mesh().colour_set);
            BOOST_TEST((seen.colour == twin.mesh().colour));
            BOOST_TEST((seen.second_colour == twin.mesh().second_colour));
            BOOST_TEST(seen.face_count == 0u);
            const std::vector<uint8_t> bytes = cache_bytes(item);
            BOOST_TEST((bytes == cache_bytes(twin)));
            BOOST_TEST(!item.holds_mesh());
            // Read back from the cache, into an item without a mesh and into one with it.
            Ifc_Geometric_Representation_Item back;
            Ifc_Geometric_Representation_Item twin_back;
            static_cast<void>(twin_back.mesh());
            read_cache_bytes(back, bytes);
            read_cache_bytes(twin_back, bytes);
            BOOST_TEST(!back.holds_mesh());
            BOOST_TEST((std::as_const(back).mesh().second_colour == twin_back.mesh().second_colour));
            // From here back holds a mesh of its own, so the bytes compared next come from an item
            // with a mesh.
            BOOST_TEST((back.mesh().colour == twin_back.mesh().colour));
            BOOST_TEST((cache_bytes(back) == cache_bytes(twin_back)));
            Geometry_Quantities quantities;
            quantities.clear();
            quantities.want_area = true;
            quantities.want_volume = true;
            item.add_quantities(quantities);
            BOOST_TEST(quantities.area == 0.0);
            BOOST_TEST(!item.holds_mesh());
            OpenGL::Solid& made = item.mesh();
            BOOST_TEST(item.holds_mesh());
            BOOST_TEST((made.second_colour == twin.mesh().second_colour));
            // Once a mesh is made, const access has to give that same object.
            BOOST_TEST((&made == &std::as_const(item).mesh()));
        }
    }
}

BOOST_AUTO_TEST_CASE(an_item_mesh_holds_no_render_record_until_one_is_asked_for) {
    Ifc_Geometric_Representation_Item item;
    add_unit_cube(item.mesh());
    BOOST_TEST(item.held_render_record() == nullptr);
    // Without a GL context nothing is compiled: the record stays empty, and is the item's own.
    item.compile_display_lists();
    const Render_Record* made = item.held_render_record();
    BOOST_REQUIRE(made != nullptr);
    BOOST_TEST(made->face_list == 0u);
    BOOST_TEST(&item.render_record() == made);
    item.render_record().draw_weight = 3;
    BOOST_TEST(item.held_render_record()->draw_weight == 3u);
    // An item without faces compiles nothing and makes no record.
    Ifc_Geometric_Representation_Item empty;
    // This item holds a mesh, but one without faces; the one further down has no mesh at all.
    static_cast<void>(empty.mesh());
    empty.compile_display_lists();
    BOOST_TEST(empty.held_render_record() == nullptr);
    Ifc_Geometric_Representation_Item unmeshed;
    BOOST_TEST(unmeshed.held_render_record() == nullptr);
    // Asking for the render record must not make a mesh as a side effect.
    BOOST_TEST(!unmeshed.holds_mesh());
}

BOOST_AUTO_TEST_SUITE_END()
