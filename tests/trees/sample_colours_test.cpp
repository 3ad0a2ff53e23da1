// The colours that the meshes of shared samples carry after the whole load: the colours of
// materials reaching the items of a mapped representation, indexed colour maps of face sets,
// and no colour where the file gives none. The expected colours are the file's own records.
#include "trees_test_support.h"
#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"

#include "core/ui_services.h"
#include "geometry/solid.h"
#include "model/geometry/ifc_advanced_brep.h"
#include "model/geometry/ifc_face_sets.h"
#include "model/product/ifc_product.h"
#include "model/product/render_record.h"
#include "platform/unicode_string.h"
#include "step/ifc_file.h"

#include <boost/test/unit_test.hpp>

#include <set>
#include <string>
#include <vector>

using trees_test::sample;

namespace {

struct Loaded_Sample {
    Loaded_Sample() : scope(ui) {}
    int load(const char* relative) {
        file.path = UnicodeString::from_utf8(sample(relative));
        return load_model(tree, file, {}, &report);
    }
    // Every entity of the model of the given class.
    template <typename T> std::vector<T*> all() const {
        std::vector<T*> out;
        for (int32_t id = 0; id <= static_cast<int32_t>(tree.highest_id()); ++id)
            if (auto* entity = dynamic_cast<T*>(tree.entities.at(id))) out.push_back(entity);
        return out;
    }
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope;
    Ifc_Tree tree;
    Ifc_File file;
    Model_Load_Report report;
};

// A channel of an IfcColourRgb as the program stores it.
std::uint8_t channel(double ratio) {
    return static_cast<std::uint8_t>(ratio * 255);
}

bool same_colour(const OpenGL::Color& c, double r, double g, double b) {
    return c.red == channel(r) && c.green == channel(g) && c.blue == channel(b) && c.alpha == 255;
}

} // namespace

BOOST_AUTO_TEST_SUITE(sample_colours)

// The 27 B-reps form the representation map of the sanitary terminal's type. The terminal's
// material list (#61918) holds four materials, each with a styled representation; each colours
// the terminal's items in turn, so the last one, #61875, gives their colour: #61876
// (0.101960784313725, 0.168627450980392, 0.235294117647059). The terminal draws each B-rep's
// mesh through an item record in that colour.
BOOST_AUTO_TEST_CASE(nested_lists_breps_are_drawn_in_the_colour_of_their_material) {
    Loaded_Sample model;
    BOOST_REQUIRE(model.load("xBimTeam-XbimEssentials/Ifc4WithNestedLists.ifczip") == 0);
    const std::vector<Ifc_Advanced_Brep*> breps = model.all<Ifc_Advanced_Brep>();
    BOOST_TEST(breps.size() == 27u);
    std::set<const Render_Record*> brep_records;
    for (Ifc_Advanced_Brep* brep : breps) {
        BOOST_TEST(brep->mesh().face_count > 0u);
        brep_records.insert(&brep->render_record());
    }
    int drawn = 0;
    for (Ifc_Product* product : model.all<Ifc_Product>()) {
        product->build_render_records();
        for (const Item_Record& record : product->item_records) {
            if (brep_records.count(record.item_record) == 0) continue;
            ++drawn;
            BOOST_TEST(record.own_colour == 1);
            BOOST_TEST(
                same_colour(record.base_colour, 0.101960784313725, 0.168627450980392, 0.235294117647059));
        }
    }
    BOOST_TEST(drawn == 27);
}

// #203 maps the triangles of #201 to the colours of #202, red, green (0.501960784313725) and
// yellow, by the indices (1,1,2,2,3,3,1,1,1,1,1,1); the mesh pairs each face with the entry
// of the triangle it was made from.
BOOST_AUTO_TEST_CASE(face_set_takes_the_colours_of_its_indexed_colour_map) {
    Loaded_Sample model;
    BOOST_REQUIRE(
        model.load("buildingSMART-IFC4.3.x-sample-models/tessellation-with-individual-colors.ifc") == 0);
    const std::vector<Ifc_Triangulated_Face_Set*> sets = model.all<Ifc_Triangulated_Face_Set>();
    BOOST_REQUIRE(sets.size() == 1u);
    const OpenGL::Solid& mesh = sets.front()->mesh();
    BOOST_REQUIRE(mesh.colour_map != nullptr);
    const OpenGL::Colour_Map& map = *mesh.colour_map;
    BOOST_REQUIRE(map.colours.size() == 3u);
    BOOST_TEST(same_colour(map.colours[0], 1, 0, 0));
    BOOST_TEST(same_colour(map.colours[1], 0, 0.501960784313725, 0));
    BOOST_TEST(same_colour(map.colours[2], 1, 1, 0));
    BOOST_TEST(map.opacity == 255);
    // The file's points (#200) and triangles with their colour entries.
    const OpenGL::Vector3d points[8] = {{0, 0, 0},    {1000, 0, 0},    {1000, 1000, 0},    {0, 1000, 0},
                                        {0, 0, 2000}, {1000, 0, 2000}, {1000, 1000, 2000}, {0, 1000, 2000}};
    const int triangles[12][3] = {{1, 6, 5}, {1, 2, 6}, {6, 2, 7}, {7, 2, 3}, {7, 8, 6}, {6, 8, 5},
                                  {5, 8, 1}, {1, 8, 4}, {4, 2, 1}, {2, 4, 3}, {4, 8, 7}, {7, 3, 4}};
    const int colour_index[12] = {1, 1, 2, 2, 3, 3, 1, 1, 1, 1, 1, 1};
    BOOST_REQUIRE(mesh.face_count == 12u);
    BOOST_REQUIRE(map.indices.size() == 12u);
    std::size_t k = 0;
    for (const OpenGL::Face* f = mesh.first_face; f != nullptr; f = f->next, ++k) {
        int made_from = -1;
        for (int i = 0; i < 12; ++i)
            if (f->p0 == points[triangles[i][0] - 1] && f->p1 == points[triangles[i][1] - 1] &&
                f->p2 == points[triangles[i][2] - 1])
                made_from = i;
        BOOST_REQUIRE(made_from >= 0);
        BOOST_TEST(map.indices[k] == colour_index[made_from] - 1, "face " << k);
    }
}

// polygonal-face-tessellation.ifc styles nothing: its face set is drawn in the default colour.
BOOST_AUTO_TEST_CASE(face_set_without_styles_keeps_the_default_colour) {
    Loaded_Sample model;
    BOOST_REQUIRE(model.load("buildingSMART-IFC4.3.x-sample-models/polygonal-face-tessellation.ifc") == 0);
    const std::vector<Ifc_Polygonal_Face_Set*> sets = model.all<Ifc_Polygonal_Face_Set>();
    BOOST_REQUIRE(sets.size() == 1u);
    BOOST_TEST(sets.front()->mesh().face_count > 0u);
    BOOST_TEST(sets.front()->mesh().colour_set == 0);
    BOOST_TEST(sets.front()->mesh().colour_map == nullptr);
}

BOOST_AUTO_TEST_SUITE_END()
