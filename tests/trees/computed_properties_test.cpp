// The computed " Location", " Geometry" and " Dimensions" sets: closed-form boxes, storey
// elevations, the thickness rule and a shared sample wall.
#include "trees_test_support.h"
#include "property_test_support.h"

#include "trees/computed_properties.h"

#include "model/product/ifc_spatial.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_project.h"
#include "step/generated/ifc_entity_types.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cfloat>
#include <ostream>
#include <vector>

using trees_test::sample;

namespace bdata = boost::unit_test::data;

namespace {

// As the set name is passed in, this reads computed sets and the file's own sets alike: "
// Dimensions" with a leading space is computed, "Dimensions" without it comes from the file. An
// absent row ends the case with set/row as the message.
double number_of(const Ifc_Tree_Node* node, const char16_t* set, const char16_t* row) {
    const Ifc_Property_Single_Value* value = row_of(node, set, row);
    BOOST_TEST_REQUIRE(value != nullptr, utf8(set) + "/" + utf8(row));
    return value->NominalValue.number;
}

} // namespace

BOOST_AUTO_TEST_SUITE(computed_properties)

BOOST_AUTO_TEST_CASE(a_one_by_two_by_three_box_gives_its_box_areas_thickness_and_volume) {
    Settings_Scope settings;
    // Switched on before the load, since the load is what builds the computed sets; the "
    // Dimensions" rows below depend on it.
    settings.config.calc_loc_properties = true;
    Text_Model model;
    BOOST_TEST_REQUIRE(model.load(metre_model(box_lines("1.", "2.", "3."))) == model_load_ok);
    Ifc_Tree_Node* box = model.node_named(u"Box");
    BOOST_TEST_REQUIRE(box != nullptr);
    const double tolerance = 1e-9;
    // The global rows give the low corner of the bounding box. The box is centred on the origin in
    // x and y and rises from z = 0, so sides of 1, 2 and 3 put that corner at (-0.5, -1, 0).
    BOOST_TEST(number_of(box, u" Geometry", u"Global X") == -0.5, boost::test_tools::tolerance(tolerance));
    BOOST_TEST(number_of(box, u" Geometry", u"Global Y") == -1.0, boost::test_tools::tolerance(tolerance));
    BOOST_TEST(number_of(box, u" Geometry", u"Global Z") == 0.0, boost::test_tools::tolerance(tolerance));
    BOOST_TEST(number_of(box, u" Geometry", u"Bounding Box Length") == 1.0,
               boost::test_tools::tolerance(tolerance));
    BOOST_TEST(number_of(box, u" Geometry", u"Bounding Box Width") == 2.0,
               boost::test_tools::tolerance(tolerance));
    BOOST_TEST(number_of(box, u" Geometry", u"Bounding Box Height") == 3.0,
               boost::test_tools::tolerance(tolerance));
    // The faces measure 1x2 = 2, 1x3 = 3 and 2x3 = 6, each twice. The second largest counts the
    // opposite face separately, so it is 6 and not 3; the total is 2 x (2 + 3 + 6) = 22. The
    // thickness is the distance of 1 between the two faces of 6.
    BOOST_TEST(number_of(box, u" Dimensions", u"Area max") == 6.0, boost::test_tools::tolerance(1e-6));
    BOOST_TEST(number_of(box, u" Dimensions", u"Area max-1") == 6.0, boost::test_tools::tolerance(1e-6));
    BOOST_TEST(number_of(box, u" Dimensions", u"Area total") == 22.0, boost::test_tools::tolerance(1e-6));
    BOOST_TEST(number_of(box, u" Dimensions", u"Thickness") == 1.0, boost::test_tools::tolerance(1e-6));
    BOOST_TEST(number_of(box, u" Dimensions", u"Volume") == 6.0, boost::test_tools::tolerance(1e-6));
    // The geometry flags are kept as integers, 1 for yes, so they are read through the integer
    // member and not with number_of.
    const Ifc_Property_Single_Value* own = row_of(box, u" Geometry", u"Has Own Geometry");
    BOOST_TEST_REQUIRE(own != nullptr);
    BOOST_TEST(own->NominalValue.integer == 1);
    BOOST_TEST(utf8(row_of(box, u" Location", u"Project")->NominalValue.text) == "P");
    BOOST_TEST(utf8(row_of(box, u" Location", u"Building")->NominalValue.text) == "B");
    BOOST_TEST(utf8(row_of(box, u" Location", u"Storey")->NominalValue.text) == "S");
}

// The storey lies at 3 and the box reaches from 3 to 6. Measured from the storey that is 0 to 3,
// measured from zero it is 3 to 6, so mixing up the two bases changes the numbers.
BOOST_AUTO_TEST_CASE(elevations_are_measured_from_the_storey_and_from_zero) {
    Text_Model model;
    BOOST_TEST_REQUIRE(model.load(metre_model(box_lines("1.", "1.", "3.", "3."), "IFC4", "3.")) ==
                       model_load_ok);
    Ifc_Tree_Node* box = model.node_named(u"Box");
    const auto close = boost::test_tools::tolerance(1e-9);
    BOOST_TEST(number_of(box, u" Location", u"Top Elevation") == 3.0, close);
    BOOST_TEST(number_of(box, u" Location", u"Bottom Elevation") == 0.0, close);
    BOOST_TEST(number_of(box, u" Location", u"Global Top Elevation") == 6.0, close);
    BOOST_TEST(number_of(box, u" Location", u"Global Bottom Elevation") == 3.0, close);
    // The storey's own box is its elements' box: its computed elevation is their bottom.
    auto* storey = dynamic_cast<Ifc_Building_Storey*>(model.node_named(u"S")->entity);
    // The cast gives null for an entity of another type, and the case ends here before the
    // storey's fields are read.
    BOOST_TEST_REQUIRE(storey != nullptr);
    BOOST_TEST(storey->carried_number.set == 1);
    BOOST_TEST(storey->carried_number.value == 3.0, close);
}

// With no element there is no box, so neither elevations nor box rows appear. The location names
// what lies above the storey and not the storey itself. Whole lists are compared, so an added,
// missing or reordered row fails.
BOOST_AUTO_TEST_CASE(an_empty_storey_has_names_and_two_false_geometry_rows_only) {
    Text_Model model;
    BOOST_TEST_REQUIRE(model.load(metre_model("")) == model_load_ok);
    Ifc_Tree_Node* storey = model.node_named(u"S");
    BOOST_TEST_REQUIRE(storey != nullptr);
    const Ifc_Tree_Node* location = storey->find_property_set(u" Location");
    const Ifc_Tree_Node* geometry = storey->find_property_set(u" Geometry");
    BOOST_TEST((child_names(location) == std::vector<std::string>{"Project", "Building"}));
    BOOST_TEST(
        (child_names(geometry) == std::vector<std::string>{"Has Own Geometry", "Children Have Geometry"}));
    BOOST_TEST(row_of(storey, u" Geometry", u"Has Own Geometry")->NominalValue.integer == 0);
    BOOST_TEST(row_of(storey, u" Geometry", u"Children Have Geometry")->NominalValue.integer == 0);
    BOOST_TEST(storey->find_property_set(u" Dimensions") == nullptr);
}

// The setting stays at its default here. The geometry set is made all the same, which shows that
// the setting governs the dimensions and not the other computed rows.
BOOST_AUTO_TEST_CASE(without_the_setting_no_dimensions_set_is_made) {
    Text_Model model;
    BOOST_TEST_REQUIRE(model.load(metre_model(box_lines("1.", "2.", "3."))) == model_load_ok);
    Ifc_Tree_Node* box = model.node_named(u"Box");
    BOOST_TEST(box->find_property_set(u" Geometry") != nullptr);
    BOOST_TEST(box->find_property_set(u" Dimensions") == nullptr);
}

BOOST_AUTO_TEST_CASE(with_properties_off_a_product_has_no_computed_sets) {
    Settings_Scope settings;
    // Both settings are on, and the one that turns properties off has to win: the product lacks
    // even the node under which its sets would hang.
    settings.config.dont_read_properties = true;
    settings.config.calc_loc_properties = true;
    Text_Model model;
    BOOST_TEST_REQUIRE(model.load(metre_model(box_lines("1.", "2.", "3."))) == model_load_ok);
    Ifc_Tree_Node* box = model.node_named(u"Box");
    BOOST_TEST_REQUIRE(box != nullptr);
    BOOST_TEST(box->property_node() == nullptr);
}

// The sample wall is 5000 x 270 x 2000 mm; lengths read in the file's millimetres, the area
// and volume in the square and cubic metres the file leaves as defaults.
BOOST_AUTO_TEST_CASE(the_sample_wall_reads_its_thickness_and_volume_in_file_units) {
    Settings_Scope settings;
    settings.config.calc_loc_properties = true;
    Text_Model model;
    model.file.path =
        UnicodeString::from_utf8(sample("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc"));
    BOOST_TEST_REQUIRE(load_model(model.tree, model.file, {}) == model_load_ok);
    Ifc_Tree_Node* wall = nullptr;
    // Stops at the first wall in tree order, because the loop's condition also tests the result.
    for (Smp_Node* n = model.tree.first(); n != nullptr && wall == nullptr; n = n->next())
        if (static_cast<Ifc_Tree_Node*>(n)->type_code == IfcWall) wall = static_cast<Ifc_Tree_Node*>(n);
    BOOST_TEST_REQUIRE(wall != nullptr);
    const auto close = boost::test_tools::tolerance(1e-6);
    // The thickness stays in millimetres, while the other two rows follow the metre: 5 x 0.27 x 2
    // = 2.7 for the volume and 5 x 2 = 10 for the largest face.
    BOOST_TEST(number_of(wall, u" Dimensions", u"Thickness") == 270.0, close);
    BOOST_TEST(number_of(wall, u" Dimensions", u"Volume") == 2.7, close);
    BOOST_TEST(number_of(wall, u" Dimensions", u"Area max") == 10.0, close);
    BOOST_TEST(number_of(wall, u" Geometry", u"Bounding Box Length") == 5000.0, close);
    BOOST_TEST(number_of(wall, u" Geometry", u"Bounding Box Width") == 270.0, close);
    BOOST_TEST(number_of(wall, u" Geometry", u"Bounding Box Height") == 2000.0, close);
    // The top equals the wall's height of 2000, so the wall stands at zero.
    BOOST_TEST(number_of(wall, u" Location", u"Global Top Elevation") == 2000.0, close);
}

// A house of others: the file's own rows of a named wall and space, and the computed volume of
// the wall, whose windows are cut out, against the volume the file states.
BOOST_AUTO_TEST_CASE(sample_house_rows_of_named_elements_read_as_the_file_gives_them) {
    Settings_Scope settings;
    settings.config.calc_loc_properties = true;
    Text_Model model;
    model.file.path = UnicodeString::from_utf8(sample("xBimTeam-XbimEssentials/SampleHouse4.ifc"));
    BOOST_TEST_REQUIRE(load_model(model.tree, model.file, {}) == model_load_ok);
    Ifc_Tree_Node* wall = model.node_named(u"Basic Wall:Wall-Ext_102Bwk-75Ins-100LBlk-12P:285330");
    BOOST_TEST_REQUIRE(wall != nullptr);
    // This set is read from the file. Its boolean is checked through the display text, which turns
    // a true value into the word Yes.
    const Ifc_Property_Single_Value* external = row_of(wall, u"Pset_WallCommon", u"IsExternal");
    BOOST_TEST_REQUIRE(external != nullptr);
    UnicodeString text;
    external->get_display_text(text);
    BOOST_TEST(text.to_utf8() == "Yes");
    BOOST_TEST(number_of(wall, u"Dimensions", u"Length") == 14000.0);
    const double stated = number_of(wall, u"Dimensions", u"Volume");
    // The tolerance is relative, so the computed volume may differ from the stated one by about
    // two percent. Forgetting to cut the windows out would make it too large.
    BOOST_TEST(number_of(wall, u" Dimensions", u"Volume") == stated, boost::test_tools::tolerance(0.02));
    BOOST_TEST(utf8(row_of(wall, u" Location", u"Storey")->NominalValue.text) != "");

    Ifc_Tree_Node* space = model.node_named(u"1 - Living room");
    BOOST_TEST_REQUIRE(space != nullptr);
    // The property is found as a tree node, and its entity gives the text. The string that held
    // the earlier answer is filled again and must now hold the area alone.
    const Ifc_Tree_Node* area = space->find_property(u"BaseQuantities", u"NetFloorArea");
    BOOST_TEST_REQUIRE(area != nullptr);
    area->entity->get_display_text(text);
    BOOST_TEST(text.to_utf8() == "51.994825");
    BOOST_TEST((child_names(space->find_property_set(u"BaseQuantities")) ==
                std::vector<std::string>{"GrossFloorArea", "GrossPerimeter", "GrossVolume", "Height",
                                         "NetFloorArea"}));
}

// The faces given to product_thickness, each a plane with its area, and the expected answer. The
// thickness counts only where found is true; the other rows put 0 there as a filler.
struct Thickness_Row {
    const char* what;
    std::vector<Area_Plane> planes;
    bool found;
    double thickness;
};
std::ostream& operator<<(std::ostream& out, const Thickness_Row& row) {
    return out << row.what;
}

// A plane facing along x, with d as the last term of n.p + d = 0. So x_plane(1, -0.25) lies at x =
// 0.25 facing up the axis, and x_plane(-1, 0.3) lies at x = 0.3 facing down it.
OpenGL::Plane x_plane(float sign, double d) {
    return OpenGL::Plane(OpenGL::Vector3f(sign, 0, 0), d);
}

// For two opposite faces the distance is the negated sum of their d values: -0.25 and 0 give 0.25,
// and -0.4 and 0.3 give 0.1. In the box row the pair of area 6 is 1 apart and the pair of area 3
// is 2 apart; the larger area decides, so the answer is 1.
const Thickness_Row thickness_rows[] = {
    {"two opposite faces 0.25 apart", {{x_plane(1, -0.25), 10}, {x_plane(-1, 0), 10}}, true, 0.25},
    {"two faces at a right angle", {{x_plane(1, 0), 10}, {OpenGL::Plane({0, 1, 0}, 0), 10}}, false, 0},
    {"a box: the largest pair decides",
     {{x_plane(1, -1), 6},
      {x_plane(-1, 0), 6},
      {OpenGL::Plane({0, 1, 0}, -2), 3},
      {OpenGL::Plane({0, -1, 0}, 0), 3}},
     true,
     1},
    // Faces at 0 and 0.1 (first layer), a gap, then 0.3 and 0.4 (second layer, as thick).
    {"two layers of equal thickness with a gap",
     {{x_plane(1, -0.1), 10}, {x_plane(-1, 0), 10}, {x_plane(1, -0.4), 10}, {x_plane(-1, 0.3), 10}},
     true,
     0.1},
    // Layers -0.6 to -0.3 and -0.1 to 0: the first is thicker than the second, no single thickness.
    {"a first layer thicker than the second",
     {{x_plane(1, -0.1), 10}, {x_plane(-1, 0), 10}, {x_plane(1, -0.6), 10}, {x_plane(-1, 0.3), 10}},
     false,
     0},
    {"one face only", {{x_plane(1, 0), 10}}, false, 0},
};

BOOST_DATA_TEST_CASE(thickness_follows_the_faces_parallel_to_the_largest, bdata::make(thickness_rows), row) {
    // Starts at a value no row expects, so a call that reports success without writing a thickness
    // fails.
    double thickness = -1;
    const bool found = product_thickness(row.planes, thickness);
    BOOST_TEST(found == row.found);
    if (row.found) BOOST_TEST(thickness == row.thickness, boost::test_tools::tolerance(1e-9));
}

// A type of its own around the path lets the data test print each row through the operator below.
struct Box_Sample_Row {
    const char* path;
};
std::ostream& operator<<(std::ostream& os, const Box_Sample_Row& row) {
    return os << row.path;
}

// Walls with openings cut into them and products nested in assemblies; window frames of a
// faceted model nested three and four deep.
const Box_Sample_Row box_sample_rows[] = {
    {"opensourceBIM-TestFiles/AC11-Institute-Var-2-IFC.ifc"},
    {"buildingsmart-community-Sample-Test-Files/IFC-houten kozijnen.ifc"},
};

// Each product's box rows are those of the box of its subtree as the node gives it (openings and
// what lies below them left out), to the last bit, and its geometry rows say what its own product
// and the products below it have: the rows of every product come from one walk of the tree.
BOOST_DATA_TEST_CASE(every_products_rows_follow_the_box_and_geometry_of_its_subtree, bdata::make(box_sample_rows),
                     row) {
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Ifc_Tree tree;
    Ifc_File file;
    file.path = UnicodeString::from_utf8(sample(row.path));
    BOOST_TEST_REQUIRE(load_model(tree, file, {}) == model_load_ok);
    const auto* root = static_cast<const Ifc_Tree_Node*>(tree.first());
    const auto* project = root == nullptr ? nullptr : dynamic_cast<const Ifc_Project*>(root->entity);
    BOOST_TEST_REQUIRE(project != nullptr);
    // A project without a positive scale is taken as 1. The scale turns lengths of the file into
    // those of the model, so the way back multiplies by its inverse: at 0.001, a model length of 3
    // reads 3000.
    const double length = project->length_scale > 0 ? project->length_scale : 1.0;
    std::size_t products = 0, with_box = 0, nested_boxes = 0, with_children_geometry = 0, differing = 0;
    for (const Smp_Node* n = tree.first(); n != nullptr; n = n->next()) {
        const auto* node = static_cast<const Ifc_Tree_Node*>(n);
        // Nodes that carry no product are passed over and are not counted.
        Ifc_Product* product = node->get_product();
        if (product == nullptr) continue;
        ++products;
        const Ifc_Property_Single_Value* own = row_of(node, u" Geometry", u"Has Own Geometry");
        const Ifc_Property_Single_Value* below = row_of(node, u" Geometry", u"Children Have Geometry");
        BOOST_TEST_REQUIRE((own != nullptr && below != nullptr));
        const bool children = node->subtree_has_product_geometry(false);
        with_children_geometry += children ? 1 : 0;
        // Mismatches are counted here instead of checked one by one, which keeps the log short on
        // a large model; the total is tested after the loop.
        if (own->NominalValue.integer != (product->has_geometry() ? 1 : 0) ||
            below->NominalValue.integer != (children ? 1 : 0))
            ++differing;
        OpenGL::Vector3d lo, hi;
        node->get_bounds(lo, hi);
        const Ifc_Property_Single_Value* x = row_of(node, u" Geometry", u"Global X");
        // A low corner still at DBL_MAX means that nothing in the subtree has a box. Such a
        // product must have no position row, so finding one counts as a mismatch.
        if (lo.x == DBL_MAX) {
            differing += x != nullptr ? 1 : 0;
            continue;
        }
        ++with_box;
        OpenGL::Vector3d own_lo, own_hi;
        product->get_bounding_box(own_lo, own_hi);
        // Counts products whose subtree box is not their own box: either they have none, seen by a
        // low corner above the high one, or a corner compared here differs. Without such products
        // the case could not tell a subtree's box from a product's.
        if (own_lo.x > own_hi.x || own_lo.x != lo.x || own_hi.z != hi.z) ++nested_boxes;
        // The offset is added before the scaling, and the scaling multiplies by 1 / length instead
        // of dividing. The rows are compared with no tolerance, so another order or a division
        // could differ in the last bit and count as a mismatch.
        lo = lo + global_model_offset;
        hi = hi + global_model_offset;
        lo *= 1 / length;
        hi *= 1 / length;
        const Ifc_Property_Single_Value* top = row_of(node, u" Location", u"Global Top Elevation");
        const Ifc_Property_Single_Value* height = row_of(node, u" Geometry", u"Bounding Box Height");
        BOOST_TEST_REQUIRE((x != nullptr && top != nullptr && height != nullptr));
        // One product adds at most one mismatch here, however many of its three rows differ. While
        // the total is no more than five, the product's name goes with the check, to show where to
        // look.
        if (x->NominalValue.number != lo.x || top->NominalValue.number != hi.z ||
            height->NominalValue.number != hi.z - lo.z)
            if (++differing <= 5) BOOST_TEST(x->NominalValue.number == lo.x, utf8(node->get_name()));
    }
    BOOST_TEST(differing == 0u);
    // The walk met boxes of products and of the products below them, and both geometry flags.
    BOOST_TEST(products > 100u);
    // These lower bounds keep the case from passing on a tree with too few boxes, or with none
    // that come from products further down.
    BOOST_TEST(with_box > 100u);
    BOOST_TEST(nested_boxes > 0u);
    BOOST_TEST(with_children_geometry > 0u);
}

BOOST_AUTO_TEST_SUITE_END()
