/*
 * Loads short model texts through Model_Fixture and checks how a texture map resolves its
 * references. The first case covers lookups with good and bad indexes and the link from the face
 * back to the map, the second a map whose face is unset.
 */
#include "model_test_support.h"

#include "model/core/ifc_breps.h"
#include "model/product/ifc_texture_vertices.h"

#include <boost/test/unit_test.hpp>

#include <utility>

BOOST_AUTO_TEST_SUITE(texture_vertices)

BOOST_AUTO_TEST_CASE(a_texture_map_answers_the_coordinates_of_its_vertices_and_links_its_face) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load("#1=IFCTEXTUREVERTEX((0.25,0.75));\n"
                                  "#2=IFCTEXTUREVERTEX((1.));\n"
                                  "#3=IFCTEXTUREVERTEX((0.5,0.,9.));\n"
                                  "#10=IFCFACE(());\n"
                                  "#20=IFCTEXTUREMAP((),(#1,#2,#3,#99),#10);\n") == step_read_ok);
    auto* map = dynamic_cast<Ifc_Texture_Map*>(model.by_number(20));
    BOOST_TEST_REQUIRE(map != nullptr);
    // Four references are written, but #99 names no record and is dropped. The vertices therefore
    // take indexes 0 to 2, and index 3 is already past the end.
    BOOST_TEST(map->Vertices.count() == 3u);
    const OpenGL::Vector2d first = map->texture_coordinates(0, 0);
    BOOST_TEST(first.x == 0.25);
    BOOST_TEST(first.y == 0.75);
    // Vertex #3 carries three values; the extra 9 does not stop the first from being read as x.
    BOOST_TEST(map->texture_coordinates(0, 2).x == 0.5);
    // A vertex with one value, a flag, an index past the end or below 0 give (0, 0).
    const std::pair<int, int> outside[] = {{0, 1}, {1, 0}, {0, 3}, {0, -1}};
    for (const auto& [flag, index] : outside) {
        const OpenGL::Vector2d none = map->texture_coordinates(static_cast<std::size_t>(flag), index);
        BOOST_TEST((none.x == 0 && none.y == 0), "flag " << flag << " index " << index);
    }
    auto* face = dynamic_cast<Ifc_Face*>(model.by_number(10));
    BOOST_TEST_REQUIRE(face != nullptr);
    // The link runs against the file's direction: #20 names #10, yet the face ends up pointing at
    // the map.
    BOOST_TEST(face->texture_map == map);
}

BOOST_AUTO_TEST_CASE(a_texture_map_without_a_face_is_built_without_the_link) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load("#1=IFCTEXTUREVERTEX((0.25,0.75));\n"
                                  "#20=IFCTEXTUREMAP((),(#1),$);\n") == step_read_ok);
    auto* map = dynamic_cast<Ifc_Texture_Map*>(model.by_number(20));
    BOOST_TEST_REQUIRE(map != nullptr);
    BOOST_TEST(map->MappedTo == nullptr);
    BOOST_TEST(map->texture_coordinates(0, 0).y == 0.75);
}

BOOST_AUTO_TEST_SUITE_END()
