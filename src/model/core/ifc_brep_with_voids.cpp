/*
 * Reads a solid with void shells from its record and tessellates the outer shell and the voids
 * into one mesh. The build counts the faces of all the shells before it tessellates the first, so
 * that a face reached through two shells can be copied instead of made again.
 */
#include "model/core/ifc_brep_with_voids.h"

#include "model/registry/ifc_entity_registry.h"

#include "step/step_entity.h"

Ifc_Faceted_Brep_With_Voids::Ifc_Faceted_Brep_With_Voids(const Step_Entity& record)
    : Ifc_Manifold_Solid_Brep(record) {
    read_entity_list(record, 1, Voids);
}

void Ifc_Faceted_Brep_With_Voids::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_items(Voids, target, source);
    Ifc_Manifold_Solid_Brep::renumber(target, source);
}

void Ifc_Faceted_Brep_With_Voids::build_mesh() {
    if (mesh().face_count > 0) return;
    // The outer shell may be listed among the voids too, and a void many times.
    Face_Listings listings;
    if (Outer != nullptr) listings.count(*Outer);
    for (const Ifc_Closed_Shell* shell : Voids)
        listings.count(*shell);
    if (Outer != nullptr) listings.tessellate(*Outer, mesh());
    for (Ifc_Closed_Shell* shell : Voids)
        listings.tessellate(*shell, mesh());
    mesh().edge_set_method = edge_set_method_setting();
}
