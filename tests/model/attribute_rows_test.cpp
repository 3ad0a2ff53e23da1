// Attribute rows of the property panel: synthetic single-value entities with fresh
// ids under " Element Specific" groups, and the holder form of entities outside
// the model tree.
#include "model/registry/ifc_attribute_rows.h"

#include "model/product/ifc_properties.h"
#include "model/product/ifc_property_sets.h"
#include "model/core/ifc_roots.h"
#include "model/product/ifc_tree_node.h"
#include "model/product/ifc_value.h"
#include "model_test_support.h"

#include "step/generated/ifc_enum_literals.h"

#include <boost/test/unit_test.hpp>

#include <memory>
#include <string>

namespace {

// Gives each case a small model, a node table and an empty parent node to hang rows under. The
// table is installed before loading and stays until the rows are gone. The ids 1 and 40 leave a
// gap, so a fresh id taken from the number of records would not pass for one that follows the
// highest id.
struct Rows_Fixture : Model_Fixture {
    Rows_Fixture() : parent(0, 17) {
        current_node_table = &nodes;
        BOOST_TEST_REQUIRE(load("#1=IFCCARTESIANPOINT((0.,0.,0.));\n#40=IFCDIRECTION((1.,0.,0.));\n") ==
                           step_read_ok);
    }
    // The rows are deleted while the node table is still installed. The parent itself is a member
    // and not a heap node, so only its children are deleted here.
    ~Rows_Fixture() {
        parent.delete_children();
        current_node_table = nullptr;
    }

    // Walks i steps along the children, so row(2) is the third one. Past the end, or on a child
    // that is not a single value, the result is null. The cases therefore check rows() before they
    // use a row.
    Ifc_Property_Single_Value* row(int i) const {
        Smp_Node* n = parent.first_child();
        while (n != nullptr && i-- > 0)
            n = n->next_sibling();
        auto* node = dynamic_cast<Ifc_Tree_Node*>(n);
        return node == nullptr ? nullptr : dynamic_cast<Ifc_Property_Single_Value*>(node->entity);
    }
    // Counts direct children only: a group under the parent counts as one, whatever it holds.
    int rows() const { return parent.child_count(); }

    Dptr_vct<Ifc_Tree_Node*> nodes{16};
    Ifc_Tree_Node parent;
};

// Gives null a text of its own, so a null pointer compares unequal to an empty text instead of
// being read.
std::u16string as_text(const char16_t* t) {
    return t == nullptr ? u"<null>" : t;
}

} // namespace

BOOST_FIXTURE_TEST_SUITE(attribute_rows, Rows_Fixture)

BOOST_AUTO_TEST_CASE(row_is_a_registered_single_value_with_its_own_node) {
    Ifc_Tree_Node* node = nullptr;
    // The entity is the return value and its tree node comes back through the last argument. The
    // checks below follow the links between the two, the parent, the id lookup and the node table.
    Ifc_Property_Single_Value* r = new_attribute_row(&parent, u"Tag", &node);
    BOOST_TEST_REQUIRE(node != nullptr);
    BOOST_TEST(r->type_code == attribute_row_type);
    BOOST_TEST(node->type_code == attribute_row_type);
    BOOST_TEST(node->entity == r);
    BOOST_TEST(node->parent() == &parent);
    BOOST_TEST(entity_by_id(r->id) == r);
    BOOST_TEST(nodes[static_cast<uint32_t>(r->id)] == node);
    BOOST_TEST((as_text(r->Name) == u"Tag"));
    // Fresh ids follow the highest id in use.
    for (Step_Entity* record : records.items()) {
        // The record table may have empty slots.
        if (record == nullptr) continue;
        const uint32_t record_id = record->id; // packed record: no reference to its fields
        BOOST_TEST(static_cast<uint32_t>(r->id) > record_id);
    }
    // Without a parent the node is the caller's.
    Ifc_Tree_Node* loose = nullptr;
    // A row without a parent still takes a fresh id.
    BOOST_TEST(new_attribute_row(nullptr, u"x", &loose)->id != r->id);
    BOOST_TEST(loose->parent() == nullptr);
    // The fixture frees only what hangs under its parent, so this node has to be deleted by hand.
    delete loose;
}

// The helpers differ in what they leave out. The nonempty form skips null and empty texts, the
// wide and ANSI forms skip null, and add_text_row adds a row even for null.
BOOST_AUTO_TEST_CASE(texts_and_empty_texts) {
    BOOST_TEST(add_nonempty_text_row(&parent, u"A", u"") == nullptr);
    BOOST_TEST(add_nonempty_text_row(&parent, u"A", nullptr) == nullptr);
    BOOST_TEST(add_wide_text_row(&parent, u"A", nullptr) == nullptr);
    BOOST_TEST(add_ansi_text_row(&parent, u"A", nullptr) == nullptr);
    BOOST_TEST(rows() == 0);
    add_text_row(&parent, u"Empty", nullptr);
    BOOST_TEST_REQUIRE(rows() == 1);
    BOOST_TEST(row(0)->NominalValue.kind == 3);
    // A null text is shown as an empty one, so the row's text can be read without a null check.
    BOOST_TEST((as_text(row(0)->NominalValue.text) == u""));
    const char16_t* wide = u"Wide";
    // This helper takes the address of the text pointer, not the pointer itself.
    add_wide_text_row(&parent, u"B", &wide);
    add_ansi_text_row(&parent, u"C", "Ansi");
    BOOST_TEST_REQUIRE(rows() == 3);
    BOOST_TEST((as_text(row(1)->NominalValue.text) == u"Wide"));
    BOOST_TEST((as_text(row(2)->NominalValue.text) == u"Ansi"));
}

// An unset optional leaves no row at all, not an empty one. Set values keep their number as given,
// and the kind tells a length (9) from an area (10) although both are doubles.
BOOST_AUTO_TEST_CASE(optional_values_add_a_row_only_when_set) {
    add_optional_length_row(&parent, u"L", std::nullopt);
    add_optional_area_row(&parent, u"A", std::nullopt);
    add_optional_int_row(&parent, u"I", std::nullopt);
    add_optional_bool_row(&parent, u"B", std::nullopt);
    add_optional_enum_row(&parent, u"E", std::nullopt);
    BOOST_TEST(rows() == 0);
    add_optional_length_row(&parent, u"L", 2.5);
    add_optional_area_row(&parent, u"A", 4.0);
    add_optional_int_row(&parent, u"I", 7);
    add_optional_bool_row(&parent, u"B", true);
    BOOST_TEST_REQUIRE(rows() == 4);
    BOOST_TEST(row(0)->NominalValue.kind == 9);
    BOOST_TEST(row(0)->NominalValue.number == 2.5);
    BOOST_TEST(row(1)->NominalValue.kind == 10);
    BOOST_TEST(row(2)->NominalValue.kind == 1);
    BOOST_TEST(row(2)->NominalValue.integer == 7);
    BOOST_TEST(row(3)->NominalValue.kind == 4);
    // A boolean is kept in the integer field, true as 1.
    BOOST_TEST(row(3)->NominalValue.integer == 1);
}

// An enumeration of -1 means no value and adds no row, even when a user text is given. The user
// text replaces the literal only for USERDEFINED and only if it is not null; beside NOTDEFINED it
// is ignored.
BOOST_AUTO_TEST_CASE(enumerations_show_their_literal_or_the_user_text) {
    add_enum_row(&parent, u"E", -1);
    add_enum_or_user_defined_row(&parent, u"E", -1, u"mine");
    BOOST_TEST(rows() == 0);
    add_enum_row(&parent, u"E", IFC_USERDEFINED);
    add_enum_or_user_defined_row(&parent, u"E", IFC_USERDEFINED, u"mine");
    add_enum_or_user_defined_row(&parent, u"E", IFC_USERDEFINED, nullptr);
    add_enum_or_user_defined_row(&parent, u"E", IFC_NOTDEFINED, u"mine");
    BOOST_TEST_REQUIRE(rows() == 4);
    BOOST_TEST((as_text(row(0)->NominalValue.text) == u"USERDEFINED"));
    BOOST_TEST((as_text(row(1)->NominalValue.text) == u"mine"));
    BOOST_TEST((as_text(row(2)->NominalValue.text) == u"USERDEFINED"));
    BOOST_TEST((as_text(row(3)->NominalValue.text) == u"NOTDEFINED"));
}

BOOST_AUTO_TEST_CASE(value_rows_copy_the_value_and_the_unit) {
    // Any entity will do as the unit, here the point #1, since only the pointer is compared.
    Ifc_Node* unit = entity_by_id(1);
    add_value_row(&parent, u"Width", Ifc_Value::from_number(0.3, 51), unit);
    BOOST_TEST_REQUIRE(rows() == 1);
    BOOST_TEST(row(0)->NominalValue.number == 0.3);
    BOOST_TEST(row(0)->NominalValue.value_type == 51);
    BOOST_TEST(row(0)->Unit == unit);
}

// The first open creates both the holder and its group, and a second open with the same holder
// finds that group again.
BOOST_AUTO_TEST_CASE(holder_without_rows_ends_null) {
    Ifc_Tree_Node* holder = nullptr;
    Ifc_Tree_Node* group = open_element_specific_node(holder);
    BOOST_TEST_REQUIRE(holder != nullptr);
    BOOST_TEST(holder->type_code == property_branch_type);
    BOOST_TEST(group->type_code == element_specific_group_type);
    BOOST_TEST(group->entity->type_code == element_specific_group_type);
    BOOST_TEST((as_text(group->entity->get_name()) == u" Element Specific"));
    BOOST_TEST(open_element_specific_node(holder) == group);
    add_optional_length_row(group, u"L", std::nullopt);
    // The unset length added no row, so closing drops the holder and sets the caller's pointer to
    // null. The group must not be used after this.
    close_element_specific_node(holder);
    BOOST_TEST(holder == nullptr);
}

BOOST_AUTO_TEST_CASE(holder_with_rows_keeps_its_group) {
    Ifc_Tree_Node* holder = nullptr;
    add_text_row(open_element_specific_node(holder), u"Name", u"n");
    close_element_specific_node(holder);
    BOOST_TEST_REQUIRE(holder != nullptr);
    // The one child is the group; the row hangs below it.
    BOOST_TEST(holder->child_count() == 1);
    // A holder that is kept belongs to the caller, as it has no place in the model tree.
    delete holder;
}

// Unlike open_element_specific_node, this call does not look for an existing group. Two calls give
// two groups, and the newer one is put in front of the older.
BOOST_AUTO_TEST_CASE(each_call_adds_one_element_specific_group) {
    Ifc_Object object;
    Ifc_Tree_Node* first = add_element_specific_node(&object);
    Ifc_Tree_Node* second = add_element_specific_node(&object);
    BOOST_TEST_REQUIRE(object.get_tree_node() != nullptr);
    BOOST_TEST(object.get_tree_node()->type_code == property_branch_type);
    BOOST_TEST(object.get_tree_node()->child_count() == 2);
    BOOST_TEST(object.get_tree_node()->first_child() == second);
    BOOST_TEST(first != second);
}

BOOST_AUTO_TEST_CASE(empty_groups_are_dropped) {
    // The group is built loose and then offered to the parent. An empty one is not attached, and
    // the caller has nothing left to free.
    add_group_node_if_not_empty(&parent, new_element_specific_group(u" Profile"));
    BOOST_TEST(rows() == 0);
    Ifc_Tree_Node* group = new_element_specific_group(u" Profile");
    // Rows must go in before the group is offered, because whether it is empty is decided at that
    // call.
    add_length_row(group, u"XDim", 1);
    add_group_node_if_not_empty(&parent, group);
    BOOST_TEST(rows() == 1);
}

BOOST_AUTO_TEST_SUITE_END()
