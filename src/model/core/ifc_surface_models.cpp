/*
 * Meshes the two surface models, each of which holds a list of face sets read from the record's
 * first attribute. Both build_mesh overrides hand their list to one template, so the models differ
 * only in the type of set they hold.
 */
#include "model/core/ifc_surface_models.h"

#include "model/core/ifc_breps.h"
#include "model/registry/ifc_entity_registry.h"

#include "step/step_entity.h"

namespace {

template <typename T> void build_face_sets(const Dptr_vct<T*>& sets, OpenGL::Solid& mesh) {
    // A mesh that already has faces is left alone, so calling build_mesh again does not add the
    // faces twice.
    if (mesh.face_count > 0) return;
    Face_Listings listings;
    // Every set is counted before the first is tessellated, so the listings already cover the
    // whole model when any one set is drawn.
    for (const T* set : sets)
        listings.count(*set);
    for (T* set : sets)
        listings.tessellate(*set, mesh);
    mesh.edge_set_method = edge_set_method_setting();
}

} // namespace

Ifc_Face_Based_Surface_Model::Ifc_Face_Based_Surface_Model() {
    item_kind = 295;
}

Ifc_Face_Based_Surface_Model::Ifc_Face_Based_Surface_Model(const Step_Entity& record)
    : Ifc_Geometric_Representation_Item(record) {
    item_kind = 295;
    read_entity_list(record, 0, FbsmFaces);
}

void Ifc_Face_Based_Surface_Model::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_items(FbsmFaces, target, source);
    Ifc_Geometric_Representation_Item::renumber(target, source);
}

void Ifc_Face_Based_Surface_Model::build_mesh() {
    build_face_sets(FbsmFaces, mesh());
}

Ifc_Shell_Based_Surface_Model::Ifc_Shell_Based_Surface_Model() {
    item_kind = 295;
}

Ifc_Shell_Based_Surface_Model::Ifc_Shell_Based_Surface_Model(const Step_Entity& record)
    : Ifc_Geometric_Representation_Item(record) {
    item_kind = 295;
    read_entity_list(record, 0, SbsmBoundary);
}

void Ifc_Shell_Based_Surface_Model::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_items(SbsmBoundary, target, source);
    Ifc_Geometric_Representation_Item::renumber(target, source);
}

void Ifc_Shell_Based_Surface_Model::build_mesh() {
    build_face_sets(SbsmBoundary, mesh());
}
