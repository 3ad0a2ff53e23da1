// Ifc_Faceted_Brep_With_Voids: a faceted B-rep whose outer shell encloses void
// shells, all tessellated into one mesh. It derives from the manifold B-rep
// directly: the advanced B-rep between them adds nothing a faceted one uses.
#pragma once

#include "model/core/ifc_breps.h"

class Ifc_Faceted_Brep_With_Voids : public Ifc_Manifold_Solid_Brep {
public:
    Ifc_Faceted_Brep_With_Voids() = default;
    explicit Ifc_Faceted_Brep_With_Voids(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // The outer shell, then every void shell in the file's orientation.
    void build_mesh() override;

    Dptr_vct<Ifc_Closed_Shell*> Voids;
};
