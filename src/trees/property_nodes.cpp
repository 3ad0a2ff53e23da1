#include "trees/property_nodes.h"

#include "core/message_format.h"
#include "core/subtree_count.h"
#include "model/product/ifc_properties.h"
#include "model/product/ifc_tree_node.h"
#include "step/generated/ifc_entity_types.h"
#include "step/ifc_type_captions.h"
#include "step/step_entity.h"
#include "trees/ifc_tree.h"
#include "trees/model_loading.h"
#include "trees/property_filling.h"
#include "trees/spatial_tree_build.h"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

std::mutex notes_lock;
std::vector<std::string> left_out_notes;

// The nodes the walks of this thread may still make, while a Property_Walk_Bound lives.
struct Walk_Bound_State {
    bool active = false;
    std::size_t nodes = 0;
    std::size_t left = 0;
};
thread_local Walk_Bound_State walk_bound;

// The members placed elsewhere already that one node has copies of: most nodes copy a few, looked
// through in turn; a node listing many is given a table.
class Copied_Members {
public:
    // True the first time a member is given.
    bool first(const Ifc_Tree_Node* member) {
        if (!table_.empty()) return table_.insert(member).second;
        if (std::find(few_.begin(), few_.end(), member) != few_.end()) return false;
        few_.push_back(member);
        if (few_.size() > few_bound) {
            table_.insert(few_.begin(), few_.end());
            few_.clear();
        }
        return true;
    }

private:
    static constexpr std::size_t few_bound = 32;
    std::vector<const Ifc_Tree_Node*> few_;
    std::unordered_set<const Ifc_Tree_Node*> table_;
};

// The nodes being built, outermost first: a member that names one of them (a complex property
// that contains itself, directly or not) is left out instead of closing a cycle.
class Member_Walk {
public:
    // set_rows: the walk makes a set's rows (the repeated rows of which are removed afterwards).
    explicit Member_Walk(bool remove_empty = false, bool set_rows = false)
        : remove_empty_(remove_empty), set_rows_(set_rows),
          budget_(walk_bound.active ? walk_bound.left : own_budget_) {}
    // parent: the node the caller places the record's node under (see second_parent_node).
    Ifc_Tree_Node* node_with_members(const Step_Entity& record, uint32_t list, const Smp_Node* parent);
    Ifc_Tree_Node* member_node(const Step_Entity& record, const Smp_Node* parent);
    // member_node of a record whose node was looked up already (found, or null).
    Ifc_Tree_Node* member_node(const Step_Entity& record, Ifc_Tree_Node* found, const Smp_Node* parent);
    // Members left out for the bound of nodes.
    std::size_t left_out() const { return left_out_; }

private:
    // Takes the nodes the member's node costs from the budget: one for a node of its own, its
    // whole subtree for a copy (a member already shown under another parent is shown again as a
    // copy). False, taking nothing, when they are more than is left.
    bool take_nodes_for(const Ifc_Tree_Node* found) {
        std::size_t nodes = 1;
        if (found != nullptr && found->parent() != nullptr && found->get_product() == nullptr)
            nodes = subtree_count_up_to(*found, budget_);
        if (nodes > budget_) return false;
        budget_ -= nodes;
        return true;
    }

    bool is_open(const Ifc_Tree_Node* node) const {
        return std::find(open_, open_ + open_count_, node) != open_ + open_count_;
    }

    // On the stack: a walk is made for every property set of the model.
    const Ifc_Tree_Node* open_[max_property_nesting];
    std::size_t open_count_ = 0;
    bool remove_empty_;
    bool set_rows_;
    std::size_t own_budget_ = least_property_walk_nodes;
    // The thread's bound while one lives, else the walk's own.
    std::size_t& budget_;
    std::size_t left_out_ = 0;
};

bool no_value(const Step_Entity& record, uint32_t i) {
    const Step_Param* p = step_param_at(record.params, i);
    return p == nullptr || p->tag == param_unset || p->tag == param_derived ||
           (p->holds_list() && p->list_size() == 0);
}

Ifc_Tree_Node* Member_Walk::node_with_members(const Step_Entity& record, uint32_t list,
                                              const Smp_Node* parent) {
    Ifc_Tree_Node* node = tree_node_for_record(&record, parent);
    if (node == nullptr || node->first_child() != nullptr) return node;
    if (is_open(node)) return node;
    if (open_count_ >= max_property_nesting) return node;
    open_[open_count_++] = node;
    Copied_Members copied;
    const uint32_t count = record.list_count(list);
    for (uint32_t j = 0; j < count; ++j) {
        const Step_Entity* member = record.get_list_referenced_record(list, j);
        if (member == nullptr || (remove_empty_ && property_record_is_empty(*member))) continue;
        if (!is_property_member(member)) continue;
        // One lookup serves the count and the node: nothing is registered in between.
        Ifc_Tree_Node* const found = node_table_lookup(member->id);
        // Listed again by the set: its row is here already, and a copy of it would be removed
        // with the repeated rows. A set listing one property a million times (5 MB) made rows up
        // to the bound, naming the rest as left out, and left out the members after them.
        if (set_rows_ && open_count_ == 1 && found != nullptr &&
            (found->parent() == node || (found->parent() != nullptr && !copied.first(found))))
            continue;
        if (!take_nodes_for(found)) {
            ++left_out_;
            continue;
        }
        Ifc_Tree_Node* child = member_node(*member, found, node);
        if (child == nullptr || is_open(child)) continue;
        // A member that is no property but a node placed already (the project, a top node of the
        // model tree) is left out: linked in here, it would leave the tree pointing at a node
        // the property tree owns.
        if (!may_place_under(node, child)) continue;
        child->set_expanded(false);
        node->append_child(child);
    }
    --open_count_;
    return node;
}

Ifc_Tree_Node* Member_Walk::member_node(const Step_Entity& record, const Smp_Node* parent) {
    return member_node(record, node_table_lookup(record.id), parent);
}

Ifc_Tree_Node* Member_Walk::member_node(const Step_Entity& record, Ifc_Tree_Node* found,
                                        const Smp_Node* parent) {
    switch (record.type_code) {
    case IfcComplexProperty:
        return node_with_members(record, 3, parent);
    case IfcPhysicalComplexQuantity:
        return node_with_members(record, 2, parent);
    case IfcPropertyListValue:
    case IfcPropertyTableValue:
        break;
    default:
        return tree_node_for_record(&record, found, parent);
    }
    Ifc_Tree_Node* node = tree_node_for_record(&record, found, parent);
    if (node == nullptr || node->first_child() != nullptr) return node;
    // The value rows are charged as the other nodes are: a list of a million values made a
    // million rows. Those past what is left are left out, the last row counting them.
    std::size_t rows = 0;
    if (auto* list = dynamic_cast<Ifc_Property_List_Value*>(node->entity)) {
        list->build_joined_text();
        rows = list->add_value_rows(node, budget_);
    } else if (auto* table = dynamic_cast<Ifc_Property_Table_Value*>(node->entity)) {
        table->build_joined_text();
        rows = table->add_value_rows(node, budget_);
    }
    budget_ -= std::min(budget_, rows);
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

namespace {

void note_left_out(const Step_Entity& record, std::size_t members) {
    std::string line = "#" + std::to_string(record.number) + " " + ifc_type_caption(record.type_code).to_utf8();
    const std::string name = record.get_ansi_string(2);
    if (!name.empty()) line += " '" + name + "'";
    const std::size_t bound = walk_bound.active ? walk_bound.nodes : least_property_walk_nodes;
    line = format_message(loader_text("txt_left_out_complex_properties",
                                      "%s: %d members of its complex properties are left out; the sets of "
                                      "this file show %d rows at most."),
                          {UnicodeString::from_utf8(line), members, bound})
               .to_utf8();
    const std::lock_guard<std::mutex> lock(notes_lock);
    left_out_notes.push_back(std::move(line));
}

} // namespace

std::size_t property_walk_nodes_bound_for(std::uint32_t records) {
    return std::max(least_property_walk_nodes, std::size_t{records} * property_walk_nodes_per_record);
}

Property_Walk_Bound::Property_Walk_Bound(std::size_t nodes) : nodes_(nodes) {
    walk_bound = {true, nodes, nodes};
}

Property_Walk_Bound::~Property_Walk_Bound() {
    walk_bound = {};
}

std::size_t Property_Walk_Bound::left() const {
    return walk_bound.left;
}

Ifc_Tree_Node* build_record_tree_node(const Step_Entity& record, uint32_t list, const Smp_Node* parent) {
    Member_Walk walk(property_settings().remove_empty_property, true);
    Ifc_Tree_Node* node = walk.node_with_members(record, list, parent);
    if (walk.left_out() > 0) note_left_out(record, walk.left_out());
    return node;
}

Ifc_Tree_Node* record_member_node(const Step_Entity& record, const Smp_Node* parent) {
    Member_Walk walk;
    Ifc_Tree_Node* node = walk.member_node(record, parent);
    if (walk.left_out() > 0) note_left_out(record, walk.left_out());
    return node;
}

std::vector<std::string> take_left_out_property_notes() {
    const std::lock_guard<std::mutex> lock(notes_lock);
    return std::exchange(left_out_notes, {});
}

Ifc_Tree_Node* property_definition_tree_node(const Step_Entity& definition, const Smp_Node* parent) {
    const uint32_t list = definition.type_code == IfcElementQuantity ? 5 : 4;
    Ifc_Tree_Node* set = build_record_tree_node(definition, list, parent);
    if (set != nullptr) set->set_expanded(true);
    return set;
}

bool is_property_member(const Step_Entity* record) {
    return record != nullptr && is_property_record(record->type_code);
}

Ifc_Tree_Node* record_tree_node_by_id(const Step_Entity* record) {
    return record == nullptr ? nullptr : tree_node_by_id(static_cast<int32_t>(record->id));
}
