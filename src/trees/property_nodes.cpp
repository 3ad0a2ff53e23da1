#include "trees/property_nodes.h"

#include "trees/ifc_tree.h"
#include "trees/spatial_tree_build.h"

#include "model/product/ifc_properties.h"
#include "model/product/ifc_tree_node.h"
#include "step/generated/ifc_entity_types.h"
#include "step/step_entity.h"

#include <algorithm>
#include <vector>

namespace {

// The nodes being built, outermost first: a member that names one of them (a complex property
// that contains itself, directly or not) is left out instead of closing a cycle.
class Member_Walk {
public:
    Ifc_Tree_Node* node_with_members(const Step_Entity& record, uint32_t list);
    Ifc_Tree_Node* member_node(const Step_Entity& record);

private:
    std::vector<const Ifc_Tree_Node*> open_;
};

Ifc_Tree_Node* Member_Walk::node_with_members(const Step_Entity& record, uint32_t list) {
    Ifc_Tree_Node* node = tree_node_for_record(&record);
    if (node == nullptr || node->first_child() != nullptr) return node;
    if (std::find(open_.begin(), open_.end(), node) != open_.end()) return node;
    if (open_.size() >= max_property_nesting) return node;
    open_.push_back(node);
    const uint32_t count = record.list_count(list);
    for (uint32_t j = 0; j < count; ++j) {
        const Step_Entity* member = record.get_list_referenced_record(list, j);
        if (member == nullptr) continue;
        Ifc_Tree_Node* child = member_node(*member);
        if (child == nullptr || std::find(open_.begin(), open_.end(), child) != open_.end()) continue;
        if (child->parent() != nullptr) continue;
        child->set_expanded(false);
        node->append_child(child);
    }
    open_.pop_back();
    return node;
}

Ifc_Tree_Node* Member_Walk::member_node(const Step_Entity& record) {
    switch (record.type_code) {
    case IfcComplexProperty:
        return node_with_members(record, 3);
    case IfcPhysicalComplexQuantity:
        return node_with_members(record, 2);
    case IfcPropertyListValue:
    case IfcPropertyTableValue:
        break;
    default:
        return tree_node_for_record(&record);
    }
    Ifc_Tree_Node* node = tree_node_for_record(&record);
    if (node == nullptr || node->first_child() != nullptr) return node;
    if (auto* list = dynamic_cast<Ifc_Property_List_Value*>(node->entity)) {
        list->build_joined_text();
        list->add_value_rows(node);
    } else if (auto* table = dynamic_cast<Ifc_Property_Table_Value*>(node->entity)) {
        table->build_joined_text();
        table->add_value_rows(node);
    }
    return node;
}

} // namespace

Ifc_Tree_Node* build_record_tree_node(const Step_Entity& record, uint32_t list) {
    Member_Walk walk;
    return walk.node_with_members(record, list);
}

Ifc_Tree_Node* record_member_node(const Step_Entity& record) {
    Member_Walk walk;
    return walk.member_node(record);
}

Ifc_Tree_Node* property_definition_tree_node(const Step_Entity& definition) {
    const uint32_t list = definition.type_code == IfcElementQuantity ? 5 : 4;
    Ifc_Tree_Node* set = build_record_tree_node(definition, list);
    if (set != nullptr) set->set_expanded(true);
    return set;
}

Ifc_Tree_Node* record_tree_node_by_id(const Step_Entity* record) {
    return record == nullptr ? nullptr : tree_node_by_id(static_cast<int32_t>(record->id));
}
