/*
 * Applies file records for material properties, nesting and related associations to the entities
 * and the property tree, and builds alignment lines. The first pass dispatches on the record type;
 * the second handles nesting, which fills the alignment and layout fields and places nodes under
 * their parents. Line building comes afterwards because it works on the alignments and layouts
 * that nesting has connected. Both passes report whether they took the record, so a caller can
 * offer it elsewhere.
 */
#include "trees/infrastructure_appliers.h"

#include "trees/ifc_tree.h"
#include "trees/property_nodes.h"
#include "trees/spatial_tree_build.h"

#include "model/geometry/ifc_actors_documents.h"
#include "model/geometry/ifc_alignment_layouts.h"
#include "model/geometry/ifc_alignments.h"
#include "model/registry/ifc_entity_registry.h"
#include "model/geometry/ifc_materials_ifc4.h"
#include "model/core/ifc_placements.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_property_sets.h"
#include "model/product/ifc_tree_node.h"
#include "platform/unicode_string.h"
#include "step/generated/ifc_entity_types.h"
#include "step/step_entity.h"

namespace {

// The property-set node of a material property record under the material's own node.
void add_material_property_set(const Step_Entity& record, uint32_t material, uint32_t name,
                               uint32_t properties) {
    // The three numbers are attribute positions in the record, which lets one routine serve both
    // schema layouts. For example, 3, 0, 2 reads the material from attribute 3, the name from 0
    // and the property list from 2.
    Ifc_Node* entity = entity_of_attribute(record, material);
    Ifc_Tree_Node* material_node = get_or_create_property_node(entity);
    if (material_node == nullptr) return;
    // A missing name is passed on as an empty string, since a null pointer must not reach the
    // string.
    const char16_t* text = record.get_string(name);
    Ifc_Tree_Node* set = new_property_set_node(record.type_code, UnicodeString(text == nullptr ? u"" : text),
                                               property_set_from_file);
    if (set == nullptr) return;
    material_node->add_child(set);
    const uint32_t count = record.list_count(properties);
    for (uint32_t j = 0; j < count; ++j) {
        const Step_Entity* member = record.get_list_referenced_record(properties, j);
        // List members that are not properties are skipped, and the rest keep their list order.
        if (!is_property_member(member)) continue;
        if (Ifc_Tree_Node* property = tree_node_for_record(member, set))
            if (may_place_under(set, property)) set->add_child(property);
    }
}

// A nested object of an alignment: a layout or referent in its field, its node under
// the alignment's.
void nest_in_alignment(Ifc_Alignment& alignment, Ifc_Node& nested, const Step_Entity& record) {
    // The entity fields are filled before the tree is looked at, so an alignment without a node
    // still gets its layouts and referents.
    bool referent = false;
    if (record.type_code == IfcReferent) {
        alignment.referents.add(&nested);
        referent = true;
    } else if (auto* horizontal = dynamic_cast<Ifc_Alignment_Horizontal*>(&nested)) {
        alignment.horizontal = horizontal;
    } else if (auto* vertical = dynamic_cast<Ifc_Alignment_Vertical*>(&nested)) {
        alignment.vertical = vertical;
    }
    Ifc_Tree_Node* parent = tree_node_by_id(alignment.id);
    if (parent == nullptr) return;
    // A referent may already hang under another parent, and that placement wins. Layouts are not
    // tested this way; for them may_place_under alone decides.
    if (referent) {
        const Ifc_Tree_Node* placed = node_table_lookup(record.id);
        if (placed != nullptr && placed->parent() != nullptr) return;
    }
    Ifc_Tree_Node* child = tree_node_for_record(&record, parent);
    if (may_place_under(parent, child)) parent->add_child(child);
}

// Ports are never placed by containment; with show_ports on, a nested port shows (as a further
// node of its own) under the object that nests it.
void show_nested_port(const Ifc_Node* relating, const Step_Entity& port) {
    // The port's own node stays where it is; what is added under the nesting object is the node
    // that second_parent_node supplies. Nothing is shown when either node is missing or when both
    // are the same.
    if (!tree_node_settings.show_ports) return;
    Ifc_Tree_Node* parent = object_node_by_id(relating->id);
    Ifc_Tree_Node* node = tree_node_by_id(static_cast<int32_t>(port.id));
    if (parent == nullptr || node == nullptr || parent == node) return;
    Ifc_Tree_Node* shown = second_parent_node(node, parent);
    if (may_place_under(parent, shown)) parent->add_child(shown);
}

// The result tells whether relating is a layout of this type, not whether something was added. A
// nested object that is not a segment still returns true, which ends the caller's search through
// the other layout types.
template <typename Layout> bool nest_segment(Ifc_Node* relating, Ifc_Node& nested) {
    auto* layout = dynamic_cast<Layout*>(relating);
    if (layout == nullptr) return false;
    if (auto* segment = dynamic_cast<Ifc_Alignment_Segment*>(&nested)) layout->segments.add(segment);
    return true;
}

// Lines of its own (IFC4X1, IFC4X2) or in its horizontal layout (IFC4X3).
bool has_lines(const Ifc_Alignment& alignment) {
    return !alignment.solids.empty() ||
           (alignment.horizontal != nullptr && !alignment.horizontal->solids.empty());
}

// The matrix keeps its default state when the alignment has no placement. The geometry has to be
// built before attach_layout_lines, which hands the layout lines on.
void place_alignment_lines(Ifc_Alignment& alignment) {
    OpenGL::Matrix matrix;
    if (alignment.ObjectPlacement != nullptr) alignment.ObjectPlacement->get_matrix(matrix);
    alignment.build_alignment_geometry(matrix);
    alignment.attach_layout_lines();
}

} // namespace

void apply_extended_material_properties(const Step_Entity& record) {
    add_material_property_set(record, 0, 3, 1);
}

void apply_material_properties(const Step_Entity& record) {
    add_material_property_set(record, 3, 0, 2);
}

void apply_rel_nests(const Step_Entity& record, Ifc_Project* project, const Relation_Trace& trace) {
    Ifc_Node* relating = entity_of_attribute(record, 4);
    // Leaving before trace.relation keeps the dump balanced: a line is begun only on the path that
    // also reaches line_end. The three trace functions are called without a test, so they must all
    // be set.
    if (relating == nullptr) return;
    const Ifc_Node* relationship = create_or_find_entity(&record);
    trace.relation("IfcRelNests", relating);
    auto* alignment = dynamic_cast<Ifc_Alignment*>(relating);
    const uint32_t count = record.list_count(5);
    for (uint32_t j = 0; j < count; ++j) {
        const Step_Entity* related = record.get_list_referenced_record(5, j);
        Ifc_Node* nested = create_or_find_entity(related);
        // An object listed as nested in itself is skipped, so it is neither placed under itself
        // nor registered as its own relation.
        if (nested == nullptr || nested == relating) continue;
        // For a relating object that is no alignment, the layout types are tried in turn and the
        // first match stops the chain. For any other kind of object all three fail and only the
        // port, index and trace steps below apply.
        if (alignment != nullptr)
            nest_in_alignment(*alignment, *nested, *related);
        else if (!nest_segment<Ifc_Alignment_Horizontal>(relating, *nested) &&
                 !nest_segment<Ifc_Alignment_Vertical>(relating, *nested))
            nest_segment<Ifc_Alignment_Cant>(relating, *nested);
        if (related->type_code == IfcDistributionPort || related->type_code == IfcPort)
            show_nested_port(relating, *related);
        if (project != nullptr) project->relation_index.register_relation(relationship, relating, nested);
        trace.related(nested);
    }
    trace.line_end();
}

// True means that the record type belongs to this pass, even if the applier found nothing to do,
// such as a property record without a material node.
bool apply_infrastructure_pass_1(const Step_Entity& record) {
    switch (record.type_code) {
    case IfcApprovalRelationship:
        apply_approval_relationship(record);
        return true;
    case IfcDocumentInformationRelationship:
        apply_document_information_relationship(record);
        return true;
    case IfcRelAssociatesApproval:
        apply_rel_associates_approval(record);
        return true;
    case IfcRelAssociatesDocument:
        apply_rel_associates_document(record);
        return true;
    case IfcExtendedMaterialProperties:
        apply_extended_material_properties(record);
        return true;
    case IfcMaterialProperties:
        apply_material_properties(record);
        return true;
    case IfcMapConversion:
        apply_map_conversion(record);
        return true;
    default:
        return false;
    }
}

bool applies_in_infrastructure_pass_2(int type_code) {
    return type_code == IfcRelNests;
}

bool apply_infrastructure_pass_2(const Step_Entity& record, Ifc_Project* project,
                                 const Relation_Trace& trace) {
    // The test is shared with applies_in_infrastructure_pass_2, so a caller that filters by it
    // agrees with what is applied here. A new type needs its own dispatch below as well.
    if (!applies_in_infrastructure_pass_2(record.type_code)) return false;
    apply_rel_nests(record, project, trace);
    return true;
}

int build_alignment_lines(const std::vector<Ifc_Product*>& products) {
    int built = 0;
    for (Ifc_Product* product : products) {
        auto* alignment = dynamic_cast<Ifc_Alignment*>(product);
        // Alignments that already have lines are passed over, so a repeated call does not build
        // them twice. Null products fail the cast and are skipped too.
        if (alignment == nullptr || has_lines(*alignment)) continue;
        place_alignment_lines(*alignment);
        // Lines are tested again because building may yield none; with three alignments of which
        // one had lines before and one gets none now, the result is 1.
        if (has_lines(*alignment)) ++built;
    }
    return built;
}
