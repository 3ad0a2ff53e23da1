// Ifc_Swept_Disk_Solid: a circular disk, optionally with a concentric hole, swept
// along the points of a curve (pipes, bars, rebar).
#pragma once

#include "model/core/ifc_swept_solids.h"
#include "model/geometry/ifc_linear_placement.h"

#include <vector>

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
    // The stretch of the directrix swept, in its own parameter: a vertex index on a polyline, a
    // segment index on an indexed poly curve, the basis curve's parameter on a trimmed curve (an
    // angle in the file's unit on a circle), the segments' parameters on a composite curve and the
    // distance along on a gradient curve. Unset ends are the directrix's ends, and so are 0 and 1
    // together, which exporters long wrote for the whole directrix whatever its parameters.
    bool StartParam_set = false;
    bool EndParam_set = false;
    double StartParam = 0;
    double EndParam = 0;
    // The cant of a segmented reference curve named as the directrix (whose base curve, the
    // gradient curve, is then the Directrix): its offsets move the walk's points off the gradient
    // curve. Empty for any other curve.
    Cant_Stretches cant;
    // Whether that segmented reference curve is one of its own parts (reference_curve_in_cycle):
    // the disk is refused.
    bool reference_in_cycle = false;

private:
    std::vector<OpenGL::Vector3d> path_points();
};
