// Face- and shell-based surface models: open or closed surface meshes made of
// connected face sets, tessellated face by face without orientation repair.
#pragma once

#include "core/dptr_vct.h"
#include "model/core/ifc_representation_item.h"

class Ifc_Connected_Face_Set;
class Ifc_Shell;

class Ifc_Face_Based_Surface_Model : public Ifc_Geometric_Representation_Item {
public:
    Ifc_Face_Based_Surface_Model();
    explicit Ifc_Face_Based_Surface_Model(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void build_mesh() override;

    Dptr_vct<Ifc_Connected_Face_Set*> FbsmFaces;
};

class Ifc_Shell_Based_Surface_Model : public Ifc_Geometric_Representation_Item {
public:
    Ifc_Shell_Based_Surface_Model();
    explicit Ifc_Shell_Based_Surface_Model(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void build_mesh() override;

    Dptr_vct<Ifc_Shell*> SbsmBoundary;
};
