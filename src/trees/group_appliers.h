// Relationship appliers of the spatial tree build that fill a project's group-kind trees, its
// classification maps and its relation index (groups, classifications, layers, ports and other
// connections), the filling of elements, the regrouping of building nodes by display category,
// and the finishing steps that run after every relationship is applied.
#pragma once

#include <cstdint>
#include <vector>

class Ifc_Mapped_Item;
class Ifc_Node;
class Ifc_Project;
class Ifc_Tree;
class Ifc_Tree_Node;
struct Colour_Conflicts;
struct Step_Entity;
struct Relation_Trace;

// IfcRelAssignsToGroup: each related object's group node goes under the group's node (a clone
// when it has a parent already, or when it would close a loop).
void apply_rel_assigns_to_group(Ifc_Project& project, const Step_Entity& record, const Relation_Trace& trace);
// IfcRelAssociatesClassification: the reference and the products it classifies, in both maps.
void apply_rel_associates_classification(Ifc_Project& project, const Step_Entity& record);
// IfcMaterialClassificationRelationship: the material's classifications (object map only).
void apply_material_classification_relationship(Ifc_Project& project, const Step_Entity& record);
// IfcPresentationLayerAssignment and IfcPresentationLayerWithStyle: a layer node under the
// project's layers root with one node per assigned item (a styled item stands for its item).
void apply_presentation_layer_assignment(Ifc_Project& project, const Step_Entity& record);
// IfcRelConnectsPorts, IfcRelConnectsPortToElement (with show_ports on, a second node of the port
// under the element), IfcRelConnectsElements, IfcRelConnectsPathElements, IfcRelSpaceBoundary and
// IfcRelCoversSpaces: one relation-index pair per connected pair. Covered coverings are not
// placed here. False for any other record.
bool apply_connection(Ifc_Project& project, const Step_Entity& record);
// IfcRelFillsElement (second pass): an element without real geometry takes the opening's
// representation and placement.
void apply_rel_fills_element(const Step_Entity& record, const Relation_Trace& trace);

// The items of the mapped item's source representation lose their own colour, so that they
// show the mapped item's.
void reset_mapped_item_colours(Ifc_Mapped_Item& mapped);
// Items of layers with a style take the style's colour where they have none yet, and keep it as
// their layer colour. Runs after the material colours and before the styled items' colours. An
// item that then holds a material colour as well sets the material and layer conflicts.
void apply_layer_colours(Ifc_Project& project, Colour_Conflicts& conflicts);

// Moves the elements of each building node's "others" group into the groups of their display
// category, recursively below the node; nothing unless create_stuct_groups is on.
void group_building_children(Ifc_Tree_Node* node);

// After every relationship: regrouping, layer products, group nodes under their roots, the
// document and approval trees, and the project's classifications list. group_entity_ids: the
// ids (ascending) below records_end whose entity can be a document, an approval or a
// classification; of the table's ids below records_end no other is looked at, and every id from
// records_end on is.
void finish_group_trees(Ifc_Tree& tree, Ifc_Tree_Node* root, std::vector<uint32_t> group_entity_ids,
                        uint32_t records_end);
