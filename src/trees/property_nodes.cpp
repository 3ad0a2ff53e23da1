#include "trees/property_nodes.h"

#include "trees/ifc_tree.h"
#include "trees/property_filling.h"
#include "trees/spatial_tree_build.h"

#include "model/product/ifc_properties.h"
#include "model/product/ifc_tree_node.h"
#include "step/generated/ifc_entity_types.h"
#include "step/step_entity.h"

#include <algorithm>
#include <cstddef>

namespace {

// The nodes being built, outermost first: a member that names one of them (a complex property
// that contains itself, directly or not) is left out instead of closing a cycle.
class Member_Walk {
public:
    explicit Member_Walk(bool remove_empty = false) : remove_empty_(remove_empty) {}
    Ifc_Tree_Node* node_with_members(const Step_Entity& record, uint32_t list);
    Ifc_Tree_Node* member_node(const Step_Entity& record);

private:
    bool is_open(const Ifc_Tree_Node* node) const {
        return std::find(open_, open_ + open_count_, node) != open_ + open_count_;
    }

    // On the stack: a walk is made for every property set of the model.
    const Ifc_Tree_Node* open_[max_property_nesting];
    std::size_t open_count_ = 0;
    bool remove_empty_;
};

bool no_value(const Step_Entity& record, uint32_t i) {
    const Step_Param* p = step_param_at(record.params, i);
    return p == nullptr || p->tag == param_unset || p->tag == param_derived ||
           (p->holds_list() && p->list_size() == 0);
}

Ifc_Tree_Node* Member_Walk::node_with_members(const Step_Entity& record, uint32_t list) {
    Ifc_Tree_Node* node = tree_node_for_record(&record);
    if (node == nullptr || node->first_child() != nullptr) return node;
    if (is_open(node)) return node;
    if (open_count_ >= max_property_nesting) return node;
    open_[open_count_++] = node;
    const uint32_t count = record.list_count(list);
    for (uint32_t j = 0; j < count; ++j) {
        const Step_Entity* member = record.get_list_referenced_record(list, j);
        if (member == nullptr || (remove_empty_ && property_record_is_empty(*member))) continue;
        Ifc_Tree_Node* child = member_node(*member);
        if (child == nullptr || is_open(child)) continue;
        if (child->parent() != nullptr) continue;
        child->set_expanded(false);
        node->append_child(child);
    }
    --open_count_;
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

bool property_record_is_empty(const Step_Entity& record) {
    switch (record.type_code) {
    case IfcPropertySingleValue:     // NominalValue
    case IfcPropertyEnumeratedValue: // EnumerationValues
    case IfcPropertyListValue:       // ListValues
        return no_value(record, 2);
    case IfcPropertyBoundedValue: // UpperBoundValue, LowerBoundValue, SetPointValue
        return no_value(record, 2) && no_value(record, 3) && no_value(record, 5);
    case IfcPropertyTableValue: // DefiningValues, DefinedValues
        return no_value(record, 2) && no_value(record, 3);
    case IfcPropertyReferenceValue: // PropertyReference
        return no_value(record, 3);
    case IfcQuantityLength: // the value follows Name, Description and Unit
    case IfcQuantityArea:
    case IfcQuantityVolume:
    case IfcQuantityCount:
    case IfcQuantityWeight:
    case IfcQuantityTime:
    case IfcQuantityNumber:
        return no_value(record, 3);
    default:
        return false;
    }
}

Ifc_Tree_Node* build_record_tree_node(const Step_Entity& record, uint32_t list) {
    Member_Walk walk(property_settings().remove_empty_property);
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
