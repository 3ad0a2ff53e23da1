// Sweeps of a profile along a directrix curve: the directrix base with its
// optional start and end parameters, the fixed-reference sweep (profile X along a
// fixed direction) and the surface-curve sweep (profile Y along a surface normal).
#pragma once

#include "model/core/ifc_swept_solids.h"
#include "model/geometry/ifc_linear_placement.h"

#include <cstdint>

class Ifc_Curve;
class Ifc_Direction;
class Ifc_Surface;

// A start or end parameter as the file wrote it: the IFC value type (79 a
// parameter, 51 a length, 76 a non-negative length) and the value.
struct Sweep_Parameter {
    bool set = false;
    uint8_t kind = 0;
    double value = 0;
};

class Ifc_Directrix_Curve_Swept_Area_Solid : public Ifc_Swept_Area_Solid {
public:
    Ifc_Directrix_Curve_Swept_Area_Solid() = default;
    explicit Ifc_Directrix_Curve_Swept_Area_Solid(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // The directrix's record first; then the geometric item's part, the directrix
    // id and both parameters as set flag, kind and value.
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    // Slot 36: the frame of the profile at a place on the directrix (columns X, Y
    // and Z, no translation); the identity here.
    virtual OpenGL::Matrix section_axis(const OpenGL::Vector3d& at);

    Ifc_Curve* Directrix = nullptr;
    Sweep_Parameter StartParam;
    Sweep_Parameter EndParam;
    // The cant of a segmented reference curve named as the directrix (whose base curve, the
    // gradient curve, is then the Directrix): the sections turn about the tangent by its angle.
    // Empty for any other curve.
    Cant_Stretches cant;
    // Whether that segmented reference curve is one of its own parts (reference_curve_in_cycle):
    // the sweep is refused.
    bool reference_in_cycle = false;

protected:
    // Start, end and step on the directrix; a length value is turned into a
    // parameter only where lengths_allowed.
    void parameter_range(bool lengths_allowed, double& start, double& end, double& step);
};

class Ifc_Fixed_Reference_Swept_Area_Solid : public Ifc_Directrix_Curve_Swept_Area_Solid {
public:
    Ifc_Fixed_Reference_Swept_Area_Solid() = default;
    explicit Ifc_Fixed_Reference_Swept_Area_Solid(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // The solid writes no cache block at all.
    void write_cache(KvBuff&, KvBuff&, int) override {}
    void read_cache(KvBuff&, KvBuff&) override {}
    // One ring per sample of the directrix.
    void build_mesh() override;
    // For a unit tangent.
    OpenGL::Matrix section_axis(const OpenGL::Vector3d& tangent) override;

    Ifc_Direction* FixedReference = nullptr;
};

class Ifc_Surface_Curve_Swept_Area_Solid : public Ifc_Directrix_Curve_Swept_Area_Solid {
public:
    Ifc_Surface_Curve_Swept_Area_Solid() = default;
    explicit Ifc_Surface_Curve_Swept_Area_Solid(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // One ring per parameter step of the directrix.
    void build_mesh() override;
    // For a point on the directrix.
    OpenGL::Matrix section_axis(const OpenGL::Vector3d& point) override;

    Ifc_Surface* ReferenceSurface = nullptr;
};

// A pre-release IFC4X3 sweep between two distance expressions on a directrix. It
// only carries its data: no mesh is built for it.
class Ifc_Directrix_Distance_Swept_Area_Solid : public Ifc_Swept_Area_Solid {
public:
    Ifc_Directrix_Distance_Swept_Area_Solid() = default;
    explicit Ifc_Directrix_Distance_Swept_Area_Solid(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // The three referenced records first; then the geometric item's part and their ids.
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;

    Ifc_Node* Directrix = nullptr;
    Ifc_Node* StartDistance = nullptr;
    Ifc_Node* EndDistance = nullptr;
};

class Ifc_Inclined_Reference_Swept_Area_Solid : public Ifc_Directrix_Distance_Swept_Area_Solid {
public:
    Ifc_Inclined_Reference_Swept_Area_Solid() = default;
    explicit Ifc_Inclined_Reference_Swept_Area_Solid(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // The inclination's record first, then the distance sweep's record levels, then
    // its id and FixedAxisVertical (set flag, value).
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    // One ring per sample of the directrix: the profile's X across the way to the left, level, and
    // its Y up (FixedAxisVertical true or unset) or square to the directrix in the vertical plane
    // through it (false), both turned about the tangent by the cant of a segmented reference
    // curve named as the directrix. The inclination record is kept but not read.
    void build_mesh() override;

    // Set only when argument 5 holds a boolean.
    uint8_t fixed_axis_vertical_set = 0;
    uint8_t fixed_axis_vertical = 0;
    Ifc_Node* Inclinating = nullptr;
    // The directrix as a curve (a segmented reference curve's base curve, its cant in cant), and
    // the ends as the final schema writes them: a parameter or a length each.
    Ifc_Curve* directrix_curve = nullptr;
    Cant_Stretches cant;
    // As the directrix curve sweeps' (reference_curve_in_cycle).
    bool reference_in_cycle = false;
    Sweep_Parameter StartParam;
    Sweep_Parameter EndParam;
};

// The frame matrix with the given columns and no translation.
OpenGL::Matrix frame_matrix(const OpenGL::Vector3d& x, const OpenGL::Vector3d& y, const OpenGL::Vector3d& z);
