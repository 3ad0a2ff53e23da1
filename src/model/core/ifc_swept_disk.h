// Ifc_Swept_Disk_Solid: a circular disk, optionally with a concentric hole, swept
// along the points of a curve (pipes, bars, rebar).
#pragma once

#include "model/core/ifc_swept_solids.h"

class Ifc_Curve;

class Ifc_Swept_Disk_Solid : public Ifc_Solid_Model {
public:
    Ifc_Swept_Disk_Solid() = default;
    explicit Ifc_Swept_Disk_Solid(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void add_quantities(Geometry_Quantities& quantities) override;
    // Rings at the directrix points, each carried to the next point by projection
    // onto that point's mitre plane; fans close an open directrix.
    void build_mesh() override;

    Ifc_Curve* Directrix = nullptr;
    double Radius = 0;
    bool InnerRadius_set = false;
    double InnerRadius = 0;
    // Kept; the mesh follows the directrix's points from end to end.
    double StartParam = 0;
    double EndParam = 0;
};
