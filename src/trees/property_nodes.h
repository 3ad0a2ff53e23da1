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
// The nodes the walks of one build's property and quantity sets make together: a member's own
// node counts one, a member shown again (a copy) its whole subtree. A complex property holding
// the one below twice, twenty-four levels deep, is a 2 KB file that would show sixteen million
// rows, and a fixed bound of each set's walk let a file of many such sets make that bound many
// times over; what the file holds is the measure instead. The samples make less than one node a
// record (the railway 117,000 for its 224,000 records, AC11 13,000 for 50,000), so
// property_walk_nodes_per_record nodes a record of the file are allowed, least_property_walk_nodes
// at least. Members beyond are left out and their sets noted.
constexpr std::size_t property_walk_nodes_per_record = 8;
constexpr std::size_t least_property_walk_nodes = 1024;
std::size_t property_walk_nodes_bound_for(std::uint32_t records);
// While a bound lives on a thread, the walks made there (build_record_tree_node,
// record_member_node) take their nodes from it; a walk made with none has
// least_property_walk_nodes of its own. One bound a thread at a time.
class Property_Walk_Bound {
public:
    explicit Property_Walk_Bound(std::size_t nodes);
    ~Property_Walk_Bound();
    Property_Walk_Bound(const Property_Walk_Bound&) = delete;
    Property_Walk_Bound& operator=(const Property_Walk_Bound&) = delete;
    std::size_t nodes() const { return nodes_; }
    // The nodes not taken yet.
    std::size_t left() const;

private:
    std::size_t nodes_;
};

// The record's node with one child per record of the list argument (property lists of sets,
// members of complex properties), each built by record_member_node. With the setting
// remove_empty_property, members without a value (property_record_is_empty) get no child, nor
// does a member the list gives again (the repeated row the tidying would remove). A node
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
// Lines naming the records whose members a walk left out for its bound (Property_Walk_Bound)
// since the last call, each "#id Type 'Name': ..."; the list is emptied. Any thread.
std::vector<std::string> take_left_out_property_notes();
// The node of an IfcPropertySet (list 4) or IfcElementQuantity (list 5), expanded.
Ifc_Tree_Node* property_definition_tree_node(const Step_Entity& definition, const Smp_Node* parent);
// Whether a record may be listed as a member of a property set, a quantity set, a complex
// property or quantity, or a material's properties: a property or quantity record (is_property_record).
// Any other record is left out: a product's own node (or a node holding one, a placement that a
// relation made the parent of an element) became a row, and the set's tree freed it while the
// product still pointed to its node. False for null.
bool is_property_member(const Step_Entity* record);
// The tree node of a record's STEP id (made with its entity when missing); null for null.
Ifc_Tree_Node* record_tree_node_by_id(const Step_Entity* record);
