// Rows the spatial elements add to the property panel and the property trees of
// type objects.
#include "model_test_support.h"

#include "model/core/ifc_addresses.h"
#include "model/registry/ifc_entity_trees.h"
#include "model/core/ifc_spatial_elements.h"
#include "model/product/ifc_tree_node.h"
#include "model/core/ifc_type_objects.h"

#include <boost/test/unit_test.hpp>

#include <string>
#include <vector>

namespace {

// Names of the entities of every node below the node, in pre-order.
std::vector<std::u16string> row_names(const Ifc_Tree_Node* node) {
    std::vector<std::u16string> names;
    // A tree that was never built gives an empty list, so the checks for a present row fail
    // instead of crashing, while checks for an absent row pass.
    if (node == nullptr) return names;
    for (const Smp_Node* n = node->first_child(); n != nullptr; n = n->next_sibling()) {
        // The links are typed as Smp_Node, so the cast is valid only while each node in the tree
        // really is an Ifc_Tree_Node.
        const auto* child = static_cast<const Ifc_Tree_Node*>(n);
        // A node without an entity or a name is left out, but its children are still visited
        // below.
        if (child->entity != nullptr && child->entity->get_name() != nullptr)
            names.emplace_back(child->entity->get_name());
        for (const std::u16string& name : row_names(child))
            names.push_back(name);
    }
    return names;
}

// Compares whole strings by content, so a longer caption that merely contains the name does not
// count.
bool has(const std::vector<std::u16string>& names, const char16_t* name) {
    for (const std::u16string& n : names)
        if (n == name) return true;
    return false;
}

} // namespace

BOOST_AUTO_TEST_SUITE(property_rows)

BOOST_AUTO_TEST_CASE(space_enumeration_caption_follows_the_schema) {
    Model_Fixture old_model;
    BOOST_REQUIRE(old_model.load("#1=IFCSPACE('0s',$,'101',$,$,$,$,'Room',.ELEMENT.,.INTERNAL.,2.5);\n",
                                 "IFC2X3") == 0);
    auto* old_space = old_model.get<Ifc_Space>(1);
    BOOST_REQUIRE(old_space != nullptr);
    // The rows are read from the space's own tree node, so the panel has to be filled before
    // row_names runs.
    old_space->fill_property_panel(nullptr);
    const std::vector<std::u16string> old_rows =
        row_names(static_cast<Ifc_Tree_Node*>(old_space->get_tree_node()));
    BOOST_TEST(has(old_rows, u"InteriorOrExteriorSpace"));
    BOOST_TEST(has(old_rows, u"LongName"));
    BOOST_TEST(has(old_rows, u"ElevationWithFlooring"));
    Model_Fixture model;
    // The same space without a schema argument and with its last attribute unset: the enumeration
    // .INTERNAL. now appears as PredefinedType, and the missing elevation gives no row.
    BOOST_REQUIRE(model.load("#1=IFCSPACE('0s',$,'101',$,$,$,$,'Room',.ELEMENT.,.INTERNAL.,$);\n") == 0);
    auto* space = model.get<Ifc_Space>(1);
    space->fill_property_panel(nullptr);
    const std::vector<std::u16string> rows = row_names(space->get_tree_node());
    BOOST_TEST(has(rows, u"PredefinedType"));
    BOOST_TEST(!has(rows, u"InteriorOrExteriorSpace"));
    BOOST_TEST(!has(rows, u"ElevationWithFlooring"));
}

BOOST_AUTO_TEST_CASE(furniture_type_shows_the_type_product_rows_only) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCFURNITURETYPE('0f',$,'Chair','Oak',$,$,$,'F-1',$,.CHAIR.);\n"
                             "#2=IFCELEMENTTYPE('0e',$,'T',$,$,$,$,$,'kind',.USERDEFINED.);\n") == 0);
    auto* furniture = dynamic_cast<Ifc_Type_Product*>(model.by_number(1));
    BOOST_REQUIRE(furniture != nullptr);
    furniture->build_type_properties();
    const std::vector<std::u16string> rows = row_names(furniture->get_tree_node());
    BOOST_TEST(has(rows, u"Name"));
    BOOST_TEST(has(rows, u"Description"));
    BOOST_TEST(has(rows, u"Tag"));
    BOOST_TEST(has(rows, u"IfcEntity"));
    BOOST_TEST(!has(rows, u"ElementType"));
    // The record does give .CHAIR., so this row is missing because of the class and not for want
    // of a value; ElementType is $ in the same record.
    BOOST_TEST(!has(rows, u"PredefinedType"));
    auto* element = model.get<Ifc_Element_Type>(2);
    element->build_type_properties();
    const std::vector<std::u16string> element_rows = row_names(element->get_tree_node());
    BOOST_TEST(has(element_rows, u"ElementType"));
    BOOST_TEST(has(element_rows, u"PredefinedType"));
}

BOOST_AUTO_TEST_CASE(type_property_tree_round_trips_through_the_cache) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCSPACETYPE('0t',$,'S',$,$,$,$,'tag',$,.INTERNAL.,'Long');\n") == 0);
    auto* type = model.get<Ifc_Space_Type>(1);
    // The tree has to exist before saving, since the test expects the record to carry it.
    type->build_type_properties();
    BOOST_REQUIRE(type->get_tree_node() != nullptr);
    Ifc_Space_Type back;
    BOOST_TEST(cache_round_trips(*type, back));
    BOOST_TEST(back.get_tree_node() != nullptr);
    // Looking for a row below the root shows that child nodes and their entities' names came back
    // too, not just the root node.
    BOOST_TEST(has(row_names(back.get_tree_node()), u"LongName"));
}

BOOST_AUTO_TEST_CASE(postal_address_rows_sit_in_a_group_of_their_own) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCPOSTALADDRESS(.OFFICE.,$,$,$,('Main St 1'),$,'Town',$,'12345','PL');\n",
                             "IFC2X3") == 0);
    auto* address = model.get<Ifc_Postal_Address>(1);
    BOOST_REQUIRE(address != nullptr);
    Ifc_Tree_Node parent(0, 17);
    address->add_address_rows(&parent);
    // The parent gains one group node, however many rows there are; row_names descends into it, so
    // the captions are still found.
    BOOST_REQUIRE(parent.child_count() == 1);
    const std::vector<std::u16string> rows = row_names(&parent);
    BOOST_TEST(has(rows, u"Purpose"));
    BOOST_TEST(has(rows, u"Address lines"));
    BOOST_TEST(has(rows, u"Postal code"));
    // Region is $ in the record, and an unset attribute adds no row.
    BOOST_TEST(!has(rows, u"Region"));
    detach_node_entities(&parent);
}

BOOST_AUTO_TEST_SUITE_END()
