// The tree build's steps for documents, approvals, materials, georeferencing and
// alignments: the relationships that tie documents and approvals to objects, the
// material property sets under their materials, the map offset, the nesting of
// alignment layouts, referents and segments (IfcRelNests), and the alignment lines
// the geometry build adds. Loading (GUI) thread only.
#pragma once

#include <vector>

class Ifc_Node;
class Ifc_Product;
class Ifc_Project;
struct Step_Entity;

// The writers of the relations dump the build has open; each does nothing while
// no dump is open.
struct Relation_Trace {
    void (*relation)(const char* name, const Ifc_Node* relating);
    void (*related)(const Ifc_Node* entity);
    void (*line_end)();
};

// First pass: the document and approval relationships (54, 195, 477, 480), the
// material property sets (240, 340) and map conversions (808). True when the
// record was one of them.
bool apply_infrastructure_pass_1(const Step_Entity& record);
// Second pass: IfcRelNests (506). True when the record was one.
bool apply_infrastructure_pass_2(const Step_Entity& record, Ifc_Project* project,
                                 const Relation_Trace& trace);
// Whether apply_infrastructure_pass_2 takes records of the type code.
bool applies_in_infrastructure_pass_2(int type_code);

// IFC2X3 IfcExtendedMaterialProperties: a property-set node named by argument 3
// under the node of the material of argument 0, holding the nodes of the
// properties of argument 1, in list order. Without a material nothing happens.
void apply_extended_material_properties(const Step_Entity& record);
// IFC4 IfcMaterialProperties: the same with the material of argument 3, the name
// of argument 0 and the properties of argument 2. An empty name gives the
// record type's caption in angle brackets.
void apply_material_properties(const Step_Entity& record);
// IfcRelNests: the layouts and referents of an alignment go into its fields and
// their nodes under the alignment's node (a referent placed elsewhere stays
// there); the segments of an IFC4X3 layout (horizontal, vertical or cant) go into
// its list in the relationship's order; every nested object is registered in the
// project's relation index and written to the relations dump.
void apply_rel_nests(const Step_Entity& record, Ifc_Project* project, const Relation_Trace& trace);

// The lines of every alignment among the products, built under its placement
// matrix (file units, like the item copies) into its own solids; the IFC4X3 layout
// lines are then handed to the nested layout products. Returns the number of
// alignments that got lines. Loading thread, while no builder thread runs.
int build_alignment_lines(const std::vector<Ifc_Product*>& products);
