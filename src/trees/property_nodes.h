// The nodes under which property sets, quantity sets and their members show in the property
// panel, built from the parsed records while the spatial tree is built: one child per listed
// record, and the value rows of list, table and complex properties below their own nodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Step_Entity;
class Ifc_Tree_Node;
class Smp_Node;

// Nesting of complex properties and quantities followed at most; deeper members are left out.
constexpr int max_property_nesting = 64;
// Nodes one walk of a set's members makes at most, the copies of members shown twice counted
// with their subtrees: a complex property holding the one below twice, twenty-four levels deep,
// would show sixteen million rows. Members beyond are left out and noted.
constexpr std::size_t max_property_walk_nodes = 100000;

// The record's node with one child per record of the list argument (property lists of sets,
// members of complex properties), each built by record_member_node. With the setting
// remove_empty_property, members without a value (property_record_is_empty) get no child. A node
// that has children already is returned as it is. Null when the record has no entity. parent is
// the node the caller places the result under: a copy is made only for it (see second_parent_node).
Ifc_Tree_Node* build_record_tree_node(const Step_Entity& record, uint32_t list, const Smp_Node* parent);
// Whether a property or quantity record holds no value at all: its value attributes are unset
// ($), derived (*), missing or empty lists. A zero, an empty text or FALSE is a value. Complex
// properties and any other record, whose rows are their members, are never empty.
bool property_record_is_empty(const Step_Entity& record);
// The node of one listed record: list values, table values, complex properties and complex
// quantities with their rows or members; any other record's plain node.
Ifc_Tree_Node* record_member_node(const Step_Entity& record, const Smp_Node* parent);
// Lines naming the records whose members a walk left out for its budget (max_property_walk_nodes)
// since the last call, each "#id Type 'Name': ..."; the list is emptied. Any thread.
std::vector<std::string> take_left_out_property_notes();
// The node of an IfcPropertySet (list 4) or IfcElementQuantity (list 5), expanded.
Ifc_Tree_Node* property_definition_tree_node(const Step_Entity& definition, const Smp_Node* parent);
// The tree node of a record's STEP id (made with its entity when missing); null for null.
Ifc_Tree_Node* record_tree_node_by_id(const Step_Entity* record);
