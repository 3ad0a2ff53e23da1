// Ifc_Sectioned_Spine: a solid given by a spine curve and cross sections placed
// along it, the outline morphing linearly from one section to the next.
#pragma once

#include "core/dptr_vct.h"
#include "model/core/ifc_representation_item.h"

class Ifc_Axis2_Placement3D;
class Ifc_Curve;
class Ifc_Profile_Def;

#include <cstdint>

// Each span finds its two sections' places on the spine among all the spine's samples: a file's
// sections and the samples of its spine each grow with the file, and 20,000 sections along a
// polyline of 20,000 points (3.9 MB) took 7 s. A spine whose sections times its samples (twice,
// a span's two ends) pass this is not built: OpenGL::Tess_Limit_Error names the counts.
constexpr std::uint64_t max_spine_place_tests = std::uint64_t{1} << 26;

class Ifc_Sectioned_Spine : public Ifc_Geometric_Representation_Item {
public:
    Ifc_Sectioned_Spine() = default;
    explicit Ifc_Sectioned_Spine(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // Spans between consecutive sections, caps at the first and the last.
    void build_mesh() override;

    Ifc_Curve* SpineCurve = nullptr;
    // Null entries where a list item made no entity of the class.
    Dptr_vct<Ifc_Profile_Def*> CrossSections;
    Dptr_vct<Ifc_Axis2_Placement3D*> CrossSectionPositions;
};
