// The IFC4 I-shape profiles (IFC4 and later schemas; the IFC2X3 forms are the
// classes with the suffix _3): symmetric with fillet and flange-edge radii, and
// asymmetric with flanges of their own widths and thicknesses.
#pragma once

#include "model/core/ifc_parameterized_profiles.h"

class Ifc_IShape_Profile_Def_4 : public Ifc_Parameterized_Profile_Def {
public:
    explicit Ifc_IShape_Profile_Def_4(const Step_Entity& record);

    // Once: counter-clockwise from the bottom-left corner, then moved by Position.
    void make_outline() override;

    double OverallWidth = 0;
    double OverallDepth = 0;
    double WebThickness = 0;
    double FlangeThickness = 0;
    double FilletRadius = 0;
    double FlangeEdgeRadius = 0;
    double FlangeSlope = 0;
};

// Only the widths, the depth and the thicknesses shape the outline.
class Ifc_Asymmetric_IShape_Profile_Def_4 : public Ifc_Parameterized_Profile_Def {
public:
    explicit Ifc_Asymmetric_IShape_Profile_Def_4(const Step_Entity& record);

    void make_outline() override;

    double BottomFlangeWidth = 0;
    double OverallDepth = 0;
    double WebThickness = 0;
    double BottomFlangeThickness = 0;
    double BottomFlangeFilletRadius = 0;
    double TopFlangeWidth = 0;
    double TopFlangeThickness = 0;
    double TopFlangeFilletRadius = 0;
    double BottomFlangeEdgeRadius = 0;
    double BottomFlangeSlope = 0;
    double TopFlangeEdgeRadius = 0;
    double TopFlangeSlope = 0;
};
