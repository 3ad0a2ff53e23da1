// Sectioned solids and surfaces along alignments: the horizontal sectioned solid
// that lofts its cross sections along a directrix between the stations of their
// positions, the sectioned surface and the open cross profile that only hold data.
#pragma once

#include "core/dptr_vct.h"
#include "model/core/ifc_profiles.h"
#include "model/core/ifc_surfaces.h"
#include "model/geometry/ifc_linear_placement.h"
#include "model/geometry/ifc_voxels_geoscience.h"

#include <cstdint>
#include <vector>

class Ifc_Curve;

// A sectioned solid stops adding rings after this many stations.
constexpr uint32_t max_section_stations = 1u << 20;

// Offsets of a cross section from its station, each 0 when absent.
struct Section_Offsets {
    double longitudinal = 0;
    double lateral = 0;
    double vertical = 0;
};

class Ifc_Sectioned_Solid_Horizontal : public Ifc_Sectioned_Solid {
public:
    Ifc_Sectioned_Solid_Horizontal() = default;
    explicit Ifc_Sectioned_Solid_Horizontal(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // The loft through the sections with a cap at each end; nothing with fewer
    // than two positions or without a directrix curve.
    void build_mesh() override;

    // The placement of a profile at a station: local x to the left across the
    // directrix, local y up, local z along the tangent; along a segmented reference
    // curve the station moved off the directrix by the cant's offsets there, and x and y
    // turned about the tangent by the cant, the offsets with them.
    void section_frame(OpenGL::Matrix& out, const OpenGL::Vector3d& station, const Section_Offsets& offsets,
                       double distance);
    // False (offsets untouched) for an IFC4X3 position whose location is no point
    // by distance, and for a position of another class.
    bool position_offsets(Section_Offsets& out, const Ifc_Node* position) const;

    Dptr_vct<Ifc_Node*> CrossSectionPositions{1};
    // The cant of a segmented reference curve named as the directrix (whose base curve, the
    // gradient curve, is then the Directrix); empty for any other curve.
    Cant_Stretches cant;
    // Whether that segmented reference curve is one of its own parts (reference_curve_in_cycle):
    // the solid is refused.
    bool reference_in_cycle = false;

private:
    // The distance of each position along the directrix, in position order.
    std::vector<double> position_distances(Ifc_Curve& directrix) const;
};

class Ifc_Sectioned_Surface : public Ifc_Surface {
public:
    Ifc_Sectioned_Surface() = default;
    explicit Ifc_Sectioned_Surface(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;

    Ifc_Node* Directrix = nullptr;
    Dptr_vct<Ifc_Node*> CrossSectionPositions{1};
    Dptr_vct<Ifc_Profile_Def*> CrossSections{1};
};

// Has no outline: a sectioned solid of open cross profiles gets no faces.
class Ifc_Open_Cross_Profile_Def : public Ifc_Profile_Def {
public:
    Ifc_Open_Cross_Profile_Def() = default;
    explicit Ifc_Open_Cross_Profile_Def(const Step_Entity& record);

    uint8_t HorizontalWidths = 0;
    Dptr_vct<double> Widths{1};
    Dptr_vct<double> Slopes{1};
    Dptr_vct<Pooled_Text> Tags{1};
};
