// The building node's grouping of elements by category.
#include "model/product/ifc_elements.h"
#include "model/product/ifc_tree_node.h"
#include "model/core/ifc_entity_cast.h"
#include "model/core/ifc_type_objects.h"

#include "step/generated/ifc_entity_types.h"
#include "step/generated/ifc_enum_literals.h"
#include "step/ifc_type_registry.h"

#include <array>
#include <cstddef>
#include <iterator>

namespace {

constexpr int grouped_categories[building_group_count] = {1,  2,   3,   4,   5,   6,   7,   8,   9,    11,
                                                          12, 13,  15,  16,  18,  19,  20,  21,  25,   26,
                                                          27, 684, 685, 686, 688, 694, 695, 935, 1047, 1048};
constexpr int regroup_categories[] = {26, 7, 25, 4, 8, 16, 935};

int16_t predefined_type_of(const Ifc_Node* entity) {
    if (const auto* element = entity_cast<Ifc_Element>(entity)) return element->PredefinedType;
    if (const auto* type = entity_cast<Ifc_Element_Type>(entity)) return type->PredefinedType;
    return -1;
}

} // namespace

int building_group_slot(int category) {
    for (int i = 0; i < building_group_count; ++i)
        if (grouped_categories[i] == category) return i;
    return -1;
}

int entity_category(const Ifc_Node* entity) {
    if (entity == nullptr) return 0;
    return ifc_category_type(entity->type_code, predefined_type_of(entity));
}

uint8_t display_category_of_group(int group) {
    struct Row {
        int group;
        uint8_t category;
    };
    // Zones and areas share the colour of areas; the proxy group (IfcProxy) has no
    // colour of its own, unlike the building element proxies.
    static constexpr Row rows[] = {{18, 1},  {9, 2},    {686, 2},  {938, 2}, {16, 3},  {13, 4},  {6, 5},
                                   {5, 6},   {14, 7},   {2, 8},    {3, 8},   {11, 9},  {25, 10}, {7, 11},
                                   {12, 12}, {22, 12},  {692, 12}, {4, 13},  {8, 14},  {26, 15}, {1, 16},
                                   {27, 17}, {684, 18}, {685, 19}, {15, 19}, {21, 20}, {19, 21}, {20, 22}};
    // By group, made once from the rows: every element asks as it is made, and the walk of the
    // rows was some 145 instructions a call (the roof grid's 5,000 members).
    constexpr int most_group = 938;
    static constexpr auto by_group = [] {
        std::array<uint8_t, most_group + 1> table{};
        for (const Row& row : rows)
            table[static_cast<std::size_t>(row.group)] = row.category;
        return table;
    }();
    return group >= 0 && group <= most_group ? by_group[static_cast<std::size_t>(group)] : 0;
}

Ifc_Tree_Node* Tree_Kv_Building_Node::group_node(int category) const {
    const int slot = building_group_slot(category);
    return slot < 0 ? nullptr : groups_[slot];
}

Ifc_Tree_Node* Tree_Kv_Building_Node::make_group_node(int category) {
    const int slot = building_group_slot(category);
    if (slot < 0) return nullptr;
    if (groups_[slot] == nullptr) {
        groups_[slot] = new Ifc_Tree_Node(0, static_cast<int16_t>(category));
        Smp_Node::add_child(groups_[slot]);
    }
    return groups_[slot];
}

void Tree_Kv_Building_Node::add_child(Ifc_Tree_Node* child) {
    if (child == nullptr) return;
    const int slot =
        tree_node_settings.create_stuct_groups ? building_group_slot(entity_category(child->entity)) : -1;
    // Categories appended directly, and those without a group (openings among them), hang under
    // the node itself, so nothing given to the node leaves the tree.
    if (slot < 0) {
        Ifc_Tree_Node::add_child(child);
        return;
    }
    if (groups_[slot] == nullptr) {
        groups_[slot] = new Ifc_Tree_Node(0, static_cast<int16_t>(grouped_categories[slot]));
        Ifc_Tree_Node::add_child(groups_[slot]);
    }
    groups_[slot]->Ifc_Tree_Node::add_child(child);
}

void Tree_Kv_Building_Node::forget_group(const Ifc_Tree_Node* group) {
    for (Ifc_Tree_Node*& slot : groups_)
        if (slot == group) slot = nullptr;
}

void Tree_Kv_Building_Node::remove_empty_regroup_groups() {
    for (int category : regroup_categories) {
        const int slot = building_group_slot(category);
        if (slot < 0 || groups_[slot] == nullptr || groups_[slot]->first_child() != nullptr) continue;
        delete groups_[slot];
        groups_[slot] = nullptr;
    }
}
