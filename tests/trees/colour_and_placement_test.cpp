// Colours of the small building's wall from its material, a styled layer and a styled item, with
// the conflicts of colour sources the model records; and the "File Global" rows of a file that
// its project places away from the origin.
#include "group_tree_fixtures.h"
#include "property_test_support.h"
#include "trees_test_support.h"

#include "../small_building_colours.h"

#include "trees/model_file_loading.h"

#include "model/product/ifc_product.h"
#include "model/product/ifc_product_representation.h"
#include "model/core/ifc_representation_item.h"
#include "model/geometry/ifc_representations.h"
#include "step/generated/ifc_entity_types.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>
#include <string>

namespace bdata = boost::unit_test::data;

// Found by the checks through the type's namespace, the global one.
std::ostream& operator<<(std::ostream& out, const Colour_Conflicts& c);
// Streams the three flags by name, so a failed comparison of conflicts can be read in the log:
// {false, true, true} prints as material 0 layer 1 styled 1.
std::ostream& operator<<(std::ostream& out, const Colour_Conflicts& c) {
    return out << "material " << c.material << " layer " << c.layer << " styled " << c.styled;
}

namespace {

using small_building_colours::blue_layer;
using small_building_colours::green_material;
using small_building_colours::red_item;

// One combination of colour sources. The extra text goes into the building's file, shown is the
// colour the wall's body must end with, and conflicts holds the flags the loaded tree must carry.
struct Colour_Row {
    const char* sources;
    std::string extra;
    OpenGL::Color shown;
    Colour_Conflicts conflicts;
};
std::ostream& operator<<(std::ostream& out, const Colour_Row& row) {
    return out << row.sources;
}
// The colours stand above the table because objects of one source file are initialised in the
// order of their definition, and the rows copy them.
const OpenGL::Color red{255, 0, 0, 255};
const OpenGL::Color green{0, 255, 0, 255};
const OpenGL::Color blue{0, 0, 255, 255};
// The rows fix the order of strength: a styled item beats the material, and the material beats the
// layer. A source standing alone sets no flag; where two or more meet, each one present is
// flagged, the winner included. Material with layer thus shows green and gives {true, true,
// false}.
const Colour_Row colour_rows[] = {
    {"layer", blue_layer, blue, {}},
    {"material", green_material, green, {}},
    {"layer and styled item", blue_layer + red_item, red, {false, true, true}},
    {"material and styled item", green_material + red_item, red, {true, false, true}},
    {"material and layer", green_material + blue_layer, green, {true, true, false}},
    {"all three", green_material + blue_layer + red_item, red, {true, true, true}},
};

// Reads a number from the computed set, whose name begins with a space. A missing row ends the
// case here with the row's name, before the pointer is used.
double number_of(const Ifc_Tree_Node* node, const char16_t* row) {
    const Ifc_Property_Single_Value* value = row_of(node, u" Geometry", row);
    BOOST_TEST_REQUIRE(value != nullptr, utf8(row));
    return value->NominalValue.number;
}

} // namespace

BOOST_AUTO_TEST_SUITE(colour_sources)

BOOST_DATA_TEST_CASE(the_wall_shows_the_strongest_source_and_the_model_notes_conflicts,
                     bdata::make(colour_rows), row) {
    Loaded_Model model;
    BOOST_TEST_REQUIRE(model.load_text(building_with(row.extra)) == 0);
    auto* wall = dynamic_cast<Ifc_Product*>(model.entity_named("Wall A"));
    BOOST_TEST_REQUIRE(wall != nullptr);
    BOOST_TEST_REQUIRE(wall->Representation != nullptr);
    // The colour is read from the first item of the wall's first shape, so that item has to stay
    // the body which the extra lines colour.
    Ifc_Geometric_Representation_Item* body = wall->Representation->shapes[0]->Items[0]->as_geometric_item();
    BOOST_TEST_REQUIRE(body != nullptr);
    // The flag is checked apart from the colour, so a colour value that was never marked as set
    // cannot pass.
    BOOST_TEST(body->explicit_colour.set);
    BOOST_TEST((body->explicit_colour.colour == row.shown));
    BOOST_TEST(model.tree.colour_conflicts == row.conflicts);
}

// The plain file is queued first and has no conflict of its own, so the flags expected at the end
// have to come over from the second file into the tree that both share.
BOOST_AUTO_TEST_CASE(a_file_added_to_the_model_brings_its_conflicts) {
    trees_test::Scratch_Folder folder("colour_conflicts");
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Ifc_Tree model;
    Ifc_File_Tree pending;
    trees_test::queue_file(pending, folder.write("plain.ifc", building_with("")));
    trees_test::queue_file(pending, folder.write("styled.ifc", building_with(blue_layer + red_item)));
    BOOST_TEST_REQUIRE(load_files(model, pending, {}).loaded == 2u);
    BOOST_TEST((model.colour_conflicts == Colour_Conflicts{false, true, true}));
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(file_placement)

BOOST_AUTO_TEST_CASE(a_file_placed_away_from_the_origin_shows_file_global_rows) {
    trees_test::Scratch_Folder folder("file_placement");
    const std::string path = folder.write("box.ifc", metre_model(box_lines("1.", "2.", "3.")));
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    // Both passes read the same file on disk but build a new tree and a new queue, so nothing from
    // the unplaced load can reach the placed one.
    for (const bool placed : {false, true}) {
        Ifc_Tree model;
        Ifc_File_Tree pending;
        Ifc_File_Node* file = trees_test::queue_file(pending, path);
        // Millimetres, as the project container keeps it.
        if (placed) file->position_mm = {1000, -2000, 500};
        BOOST_TEST_REQUIRE(load_files(model, pending, {}).loaded == 1u);
        Ifc_Tree_Node* box = nullptr;
        for (Ifc_Tree_Node* n : trees_test::nodes_of_type(model, IfcBuildingElementProxy))
            box = n;
        BOOST_TEST_REQUIRE(box != nullptr);
        if (!placed) {
            // An unplaced file has the plain global rows alone. The pass ends here because
            // number_of would stop the case at the absent row.
            BOOST_TEST(row_of(box, u" Geometry", u"File Global X") == nullptr);
            BOOST_TEST(row_of(box, u" Geometry", u"Global X") != nullptr);
            continue;
        }
        // The project's length unit is the metre: the position moves the box by (1, -2, 0.5).
        const double dx = number_of(box, u"File Global X") - number_of(box, u"Global X");
        const double dy = number_of(box, u"File Global Y") - number_of(box, u"Global Y");
        const double dz = number_of(box, u"File Global Z") - number_of(box, u"Global Z");
        BOOST_TEST(dx == 1.0, boost::test_tools::tolerance(1e-9));
        BOOST_TEST(dy == -2.0, boost::test_tools::tolerance(1e-9));
        BOOST_TEST(dz == 0.5, boost::test_tools::tolerance(1e-9));
    }
}

BOOST_AUTO_TEST_SUITE_END()
