#include "trees/group_appliers.h"

#include "trees/ifc_tree.h"
#include "trees/infrastructure_appliers.h"
#include "trees/spatial_tree_build.h"

#include "model/core/ifc_representation_item.h"
#include "model/geometry/ifc_representations.h"
#include "model/product/grp_tree_node.h"
#include "model/product/ifc_elements.h"
#include "model/product/ifc_presentation_layers.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_product_representation.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_styles.h"
#include "model/product/ifc_tree_node.h"
#include "model/registry/generated/ifc_element_classes.h"
#include "model/registry/ifc_entity_registry.h"
#include "step/generated/ifc_entity_types.h"
#include "step/step_entity.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <unordered_set>

namespace {

bool never_classified(int16_t code) {
    return code == IfcDistributionPort || code == IfcOpeningElement || code == IfcOpeningStandardCase ||
           code == IfcVoidingFeature;
}

// Whether member may hang below group: not when it is the group or one of its ancestors (the
// tree would be a loop), nor when the group lies max_placement_depth levels below the top of what
// the file built so far. A chain of groups each assigned to the next, in the order of its links
// from the top down, walked up from each new member through all the levels above it, in the square
// of the chain's length (100,000 groups: about a minute); as with the spatial structure's
// placements, the walk stops at the bound and the member is then shown as a childless copy, as a
// member that closes a loop is. The member's own node stays at the top of what it holds.
bool may_hold_member(const Grp_Tree_Node* group, const Smp_Node* member) {
    int levels = 0;
    for (const Smp_Node* n = group; n != nullptr; n = n->parent())
        if (n == member || ++levels > max_placement_depth) return false;
    return true;
}

} // namespace

void apply_rel_assigns_to_group(Ifc_Project& project, const Step_Entity& record,
                                const Relation_Trace& trace) {
    const Step_Entity* group_record = record.get_referenced_record(6);
    Grp_Tree_Node* group = project.group_node_for_record(group_record);
    if (group == nullptr) return;
    trace.relation("IfcRelAssignsToGroup", group->entity);
    const uint64_t group_key = uint64_t{group_record->id} << 32;
    const uint32_t count = record.list_count(4);
    for (uint32_t j = 0; j < count; ++j) {
        const Step_Entity* member_record = record.get_list_referenced_record(4, j);
        Grp_Tree_Node* member = project.group_node_for_record(member_record);
        if (member == nullptr) continue;
        // One node per member of a group, however often the file lists it there.
        if (!project.group_members.insert(group_key | member_record->id).second) continue;
        // A group among its own members (directly or through others) would make the tree a loop:
        // it is shown there as a childless copy, as a member placed before is.
        if (member->parent() != nullptr || !may_hold_member(group, member))
            member = static_cast<Grp_Tree_Node*>(member->clone({}));
        group->add_child(member);
        trace.related(member->entity);
    }
    trace.line_end();
}

void apply_rel_associates_classification(Ifc_Project& project, const Step_Entity& record) {
    const Ifc_Node* reference = entity_of_attribute(record, 5);
    if (reference == nullptr) return;
    const auto reference_id = static_cast<uint32_t>(reference->id);
    project.classified_objects[reference_id];
    const uint32_t count = record.list_count(4);
    for (uint32_t j = 0; j < count; ++j) {
        const Step_Entity* object = record.get_list_referenced_record(4, j);
        if (object == nullptr || never_classified(object->type_code)) continue;
        const Ifc_Node* entity = create_or_find_entity(object);
        if (entity == nullptr || !entity->is_product()) continue;
        project.add_classification(reference_id, static_cast<uint32_t>(entity->id), true);
    }
}

void apply_material_classification_relationship(Ifc_Project& project, const Step_Entity& record) {
    const Ifc_Node* material = entity_of_attribute(record, 1);
    if (material == nullptr) return;
    const uint32_t count = record.list_count(0);
    for (uint32_t j = 0; j < count; ++j)
        if (const Ifc_Node* c = create_or_find_entity(record.get_list_referenced_record(0, j)))
            project.add_classification(static_cast<uint32_t>(c->id), static_cast<uint32_t>(material->id),
                                       false);
}

void apply_presentation_layer_assignment(Ifc_Project& project, const Step_Entity& record) {
    if (project.layers_root == nullptr) return;
    std::unique_ptr<Grp_Tree_Node> layer = Grp_Tree_Node::for_record(&record);
    if (layer->entity == nullptr) return;
    const uint32_t count = record.list_count(2);
    // An item listed again is not held again (a crafted layer lists one 100,000 times).
    std::unordered_set<uint32_t> held;
    for (uint32_t j = 0; j < count; ++j) {
        const Step_Entity* item = record.get_list_referenced_record(2, j);
        if (item != nullptr && item->type_code == IfcStyledItem) item = item->get_referenced_record(0);
        if (item == nullptr) continue;
        const uint32_t item_id = item->id; // a copy: parsed records are packed
        if (!held.insert(item_id).second) continue;
        std::unique_ptr<Grp_Tree_Node> node = Grp_Tree_Node::for_record(item);
        if (node->entity != nullptr) layer->add_child(node.release());
    }
    project.layers_root->add_child(layer.release());
}

namespace {

struct Connection_Sides {
    int16_t code;
    uint32_t relating;
    uint32_t related;
};

// Argument positions of the relating and related sides of each connection.
constexpr Connection_Sides connection_sides[] = {
    {IfcRelConnectsPorts, 4, 5},        {IfcRelConnectsPortToElement, 4, 5}, {IfcRelConnectsElements, 5, 6},
    {IfcRelConnectsPathElements, 5, 6}, {IfcRelSpaceBoundary, 4, 5},
};

// The sides of a connection's type code, or null: every record of a model asks, so the codes
// are looked up in a table by code rather than searched.
const Connection_Sides* connection_sides_of(int16_t code) {
    static const auto by_code = [] {
        std::array<int8_t, ifc_type_count> index{};
        index.fill(-1);
        for (std::size_t i = 0; i < std::size(connection_sides); ++i)
            index[static_cast<std::size_t>(connection_sides[i].code)] = static_cast<int8_t>(i);
        return index;
    }();
    if (code < 0 || code >= ifc_type_count || by_code[static_cast<std::size_t>(code)] < 0) return nullptr;
    return &connection_sides[by_code[static_cast<std::size_t>(code)]];
}

void place_port_under_element(const Step_Entity& record) {
    Ifc_Tree_Node* element = object_node_by_id(record.get_reference_id(5));
    Ifc_Tree_Node* port = tree_node_by_id(record.get_reference_id(4));
    if (element == nullptr || port == nullptr || element == port) return;
    Ifc_Tree_Node* shown = second_parent_node(port, element);
    if (may_place_under(element, shown)) element->add_child(shown);
}

} // namespace

bool apply_connection(Ifc_Project& project, const Step_Entity& record) {
    if (record.type_code == IfcRelCoversSpaces) {
        Ifc_Node* relationship = create_or_find_entity(&record);
        const Ifc_Node* space = entity_of_attribute(record, 4);
        for (uint32_t j = 0; j < record.list_count(5); ++j)
            project.relation_index.register_relation(
                relationship, space, create_or_find_entity(record.get_list_referenced_record(5, j)));
        return true;
    }
    const Connection_Sides* found = connection_sides_of(record.type_code);
    if (found == nullptr) return false;
    const Connection_Sides& sides = *found;
    project.relation_index.register_relation(create_or_find_entity(&record),
                                             entity_of_attribute(record, sides.relating),
                                             entity_of_attribute(record, sides.related));
    if (sides.code == IfcRelConnectsPortToElement && tree_node_settings.show_ports)
        place_port_under_element(record);
    return true;
}

namespace {

// An element shows nothing of its own when it has no representation or only bounding boxes.
bool has_only_boxes(const Ifc_Element& element) {
    if (element.Representation == nullptr) return true;
    for (const Ifc_Representation* representation : element.Representation->shapes)
        if (representation != nullptr)
            for (const Ifc_Representation_Item* item : representation->Items)
                if (item != nullptr && item->type_code != IfcBoundingBox) return false;
    return true;
}

} // namespace

void apply_rel_fills_element(const Step_Entity& record, const Relation_Trace& trace) {
    Ifc_Tree_Node* opening = tree_node_by_id(record.get_reference_id(4));
    Ifc_Tree_Node* element = tree_node_by_id(record.get_reference_id(5));
    if (opening == nullptr || element == nullptr) return;
    trace.relation("IfcRelFillsElement", opening->entity);
    trace.related(element->entity);
    trace.line_end();
    if (element->subtree_has_geometry()) return;
    auto* filling = dynamic_cast<Ifc_Element*>(element->entity);
    const auto* hole = dynamic_cast<const Ifc_Opening_Element*>(opening->entity);
    if (filling == nullptr || hole == nullptr || !has_only_boxes(*filling)) return;
    filling->Representation = hole->Representation;
    filling->ObjectPlacement = hole->ObjectPlacement;
}

namespace {

constexpr int colour_material = 1;
constexpr int colour_layer = 2;

template <typename Item>
void set_layer_colour(Item& item, const OpenGL::Color& colour, Colour_Conflicts& conflicts) {
    if (!item.explicit_colour.set) item.explicit_colour = {true, colour};
    if (!item.optional_colours[colour_layer].set) item.optional_colours[colour_layer] = {true, colour};
    if (item.optional_colours[colour_material].set) conflicts.material = conflicts.layer = true;
}

void colour_mapped_item(Ifc_Mapped_Item& mapped, const OpenGL::Color& colour, bool always_reset,
                        Colour_Conflicts& conflicts) {
    const bool was_set = mapped.explicit_colour.set;
    set_layer_colour(mapped, colour, conflicts);
    if (always_reset || !was_set) reset_mapped_item_colours(mapped);
}

void colour_layer_item(Ifc_Node* entity, const OpenGL::Color& colour, Colour_Conflicts& conflicts) {
    if (Ifc_Geometric_Representation_Item* geometric = entity->as_geometric_item()) {
        set_layer_colour(*geometric, colour, conflicts);
    } else if (auto* mapped = dynamic_cast<Ifc_Mapped_Item*>(entity)) {
        colour_mapped_item(*mapped, colour, false, conflicts);
    } else if (auto* representation = dynamic_cast<Ifc_Representation*>(entity)) {
        for (Ifc_Representation_Item* item : representation->Items) {
            if (item == nullptr) continue;
            if (Ifc_Geometric_Representation_Item* g = item->as_geometric_item())
                set_layer_colour(*g, colour, conflicts);
            else if (auto* m = dynamic_cast<Ifc_Mapped_Item*>(item))
                colour_mapped_item(*m, colour, true, conflicts);
        }
    }
}

} // namespace

void reset_mapped_item_colours(Ifc_Mapped_Item& mapped) {
    if (Ifc_Representation* source = mapped.mapped_representation())
        for (Ifc_Representation_Item* item : source->Items)
            if (Ifc_Geometric_Representation_Item* geometric =
                    item == nullptr ? nullptr : item->as_geometric_item())
                geometric->explicit_colour.set = false;
}

void apply_layer_colours(Ifc_Project& project, Colour_Conflicts& conflicts) {
    if (project.layers_root == nullptr) return;
    for (Grp_Tree_Node* layer = project.layers_root->first_group_child(); layer != nullptr;
         layer = layer->next_group_sibling()) {
        const auto* styled = dynamic_cast<const Ifc_Presentation_Layer_With_Style*>(layer->entity);
        if (styled == nullptr) continue;
        for (Grp_Tree_Node* item = layer->first_group_child(); item != nullptr;
             item = item->next_group_sibling())
            for (const Ifc_Node* style : styled->LayerStyles) {
                const auto* presentation = dynamic_cast<const Ifc_Presentation_Style*>(style);
                OpenGL::Color colour{192, 192, 192, 255};
                if (item->entity != nullptr && presentation != nullptr && presentation->get_colour(colour))
                    colour_layer_item(item->entity, colour, conflicts);
            }
    }
}

namespace {

// Regrouping recurses through the spatial structure; deeper nesting than this (only a crafted
// file has it) is left as built.
constexpr int max_regroup_depth = 256;

bool is_regrouped_container(int16_t code) {
    return code == IfcSite || code == IfcBuilding || code == IfcBuildingStorey || code == IfcBridge ||
           code == IfcBridgePart || code == IfcSpace;
}

// The group an element of the "others" group moves to by its display category; 0 to stay.
int regroup_target(uint8_t display_category) {
    switch (display_category) {
    case 2:
    case 3:
        return KV_Pozostale;
    case 8:
        return KV_Building_Element_Proxy;
    case 9:
        return KV_Meble;
    case 10:
        return KV_Wentyl;
    case 11:
        return KV_Elektr;
    case 13:
        return KV_CO;
    case 14:
        return KV_Gaz;
    case 15:
        return KV_Wodkan;
    default:
        return 0;
    }
}

void regroup_others(Tree_Kv_Building_Node& building) {
    Ifc_Tree_Node* others = building.group_node(KV_Pozostale);
    if (others == nullptr) return;
    for (Smp_Node* c = others->first_child(); c != nullptr;) {
        auto* child = static_cast<Ifc_Tree_Node*>(c);
        c = c->next_sibling();
        const auto* root = dynamic_cast<const Ifc_Root*>(child->entity);
        if (root == nullptr || child->entity->type_code == IfcSpaceType) continue;
        const int target = regroup_target(root->category);
        if (target == 0) continue;
        // Moved to the front: the moved elements end in the reverse of the walk order.
        building.make_group_node(target)->move(child, insert_as_first_child);
    }
    building.remove_empty_regroup_groups();
}

void regroup_at(Ifc_Tree_Node* node, int depth) {
    if (depth >= max_regroup_depth) return;
    for (Smp_Node* c = node->first_child(); c != nullptr; c = c->next_sibling()) {
        auto* child = static_cast<Ifc_Tree_Node*>(c);
        // Spaces groups are walked like every other child's subtree, and the children after one
        // are regrouped too, so no storey or space that follows a spaces group is missed.
        if (child->type_code == KV_Obszary) {
            regroup_at(child, depth + 1);
        } else if (is_regrouped_container(child->type_code)) {
            regroup_at(child, depth + 1);
            if (auto* building = dynamic_cast<Tree_Kv_Building_Node*>(child)) regroup_others(*building);
        }
    }
}

} // namespace

void group_building_children(Ifc_Tree_Node* node) {
    if (node == nullptr || !tree_node_settings.create_stuct_groups) return;
    regroup_at(node, 0);
}

void finish_group_trees(Ifc_Tree& tree, Ifc_Tree_Node* root, std::vector<uint32_t> group_entity_ids,
                        uint32_t records_end) {
    group_building_children(root);
    auto* project = root == nullptr ? nullptr : dynamic_cast<Ifc_Project*>(root->entity);
    if (project == nullptr) return;
    project->assign_layer_products(tree);
    project->attach_group_nodes();
    // The entities made by the build under fresh ids, past the records.
    for (uint32_t id = std::max<uint32_t>(records_end, 1); id < tree.entities.count(); ++id)
        group_entity_ids.push_back(id);
    project->build_document_approval_nodes(tree.entities, group_entity_ids);
    project->collect_classifications(tree.entities, group_entity_ids);
}
