// Surfaces: the surface operations every surface answers, the curve-bounded
// plane drawn as a face, elementary surfaces and the plane, and the surfaces of
// linear extrusion and revolution that sweep a profile's curve.
#pragma once

#include "core/dptr_vct.h"
#include "core/run_once.h"
#include "geometry/math_types.h"
#include "model/core/ifc_representation_item.h"

#include <vector>

class Ifc_Axis1_Placement;
class Ifc_Axis2_Placement3D;
class Ifc_Curve;
class Ifc_Direction;
class Ifc_Profile_Def;

struct Surface_Parameters {
    double u = 0;
    double v = 0;
};

class Ifc_Surface : public Ifc_Geometric_Representation_Item {
public:
    Ifc_Surface();
    explicit Ifc_Surface(const Step_Entity& record);

    virtual OpenGL::Vector3d point_at(double u, double v);                     // 36
    virtual double u_start();                                                  // 37
    virtual double u_end();                                                    // 38
    virtual double v_start();                                                  // 39
    virtual double v_end();                                                    // 40
    virtual double u_step();                                                   // 41
    virtual double v_step();                                                   // 42
    virtual Surface_Parameters parameters_of_point(const OpenGL::Vector3d& p); // 43
    // 44: found holds the parameters met so far along a boundary (u in x, v in y).
    virtual void unwrap_parameter(Surface_Parameters& uv, const std::vector<OpenGL::Vector3d>& found);
    virtual OpenGL::Vector3d normal_at(const OpenGL::Vector3d& p); // 45
};

class Ifc_Bounded_Surface : public Ifc_Surface {
public:
    Ifc_Bounded_Surface() = default;
    explicit Ifc_Bounded_Surface(const Step_Entity& record) : Ifc_Surface(record) {}
};

class Ifc_Elementary_Surface : public Ifc_Surface {
public:
    Ifc_Elementary_Surface() = default;
    explicit Ifc_Elementary_Surface(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;

    Ifc_Axis2_Placement3D* Position = nullptr;
};

// The plane: Position's Location is its point and its Axis the normal.
class Ifc_Plane : public Ifc_Elementary_Surface {
public:
    Ifc_Plane() = default;
    explicit Ifc_Plane(const Step_Entity& record) : Ifc_Elementary_Surface(record) {}

    // (u, v) are the plane's own x and y; the range is a fixed window round its point.
    OpenGL::Vector3d point_at(double u, double v) override;
    double u_start() override;
    double u_end() override;
    double v_start() override;
    double v_end() override;
    double u_step() override;
    double v_step() override;
    Surface_Parameters parameters_of_point(const OpenGL::Vector3d& p) override;
};

class Ifc_Curve_Bounded_Plane : public Ifc_Bounded_Surface {
public:
    Ifc_Curve_Bounded_Plane() = default;
    explicit Ifc_Curve_Bounded_Plane(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // The outer boundary tessellated in the plane, with its segments as edges.
    void build_mesh() override;

    Ifc_Plane* BasisSurface = nullptr;
    Ifc_Curve* OuterBoundary = nullptr;
    Dptr_vct<Ifc_Curve*> InnerBoundaries;
};

class Ifc_Swept_Surface : public Ifc_Surface {
public:
    Ifc_Swept_Surface() = default;
    explicit Ifc_Swept_Surface(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    Ifc_Profile_Def* get_swept_profile() override { return SweptCurve; }

    Ifc_Profile_Def* SweptCurve = nullptr;
    Ifc_Axis2_Placement3D* Position = nullptr;

protected:
    Ifc_Curve* profile_curve() const;
    // The profile's outline point at a curve parameter, its outline built first.
    OpenGL::Vector3d profile_point(double t);
    OpenGL::Matrix position_matrix() const;
};

// v runs from 0 at the profile to 1 at the far end: v_end and v_step answer 1 so
// that every operation measures v the same way. The surface goes on beyond both
// ends (v below 0 or above 1), so that a face whose file gives the direction the
// wrong way round still lies on it; parameters_of_point inverts point_at there too.
class Ifc_Surface_Of_Linear_Extrusion : public Ifc_Swept_Surface {
public:
    Ifc_Surface_Of_Linear_Extrusion() = default;
    explicit Ifc_Surface_Of_Linear_Extrusion(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    OpenGL::Vector3d point_at(double u, double v) override;
    double u_start() override;
    double u_end() override;
    double v_start() override { return 0; }
    double v_end() override { return 1; }
    double u_step() override;
    double v_step() override { return 1; }
    // The point is taken along the extrusion onto the profile's plane. On a
    // closed profile curve (periodic over 2 pi) u lies within pi of the middle of
    // the curve's range.
    Surface_Parameters parameters_of_point(const OpenGL::Vector3d& p) override;
    // On a closed profile curve u is brought next to the last u met.
    void unwrap_parameter(Surface_Parameters& uv, const std::vector<OpenGL::Vector3d>& found) override;
    OpenGL::Vector3d normal_at(const OpenGL::Vector3d& p) override;

    Ifc_Direction* ExtrudedDirection = nullptr;
    double Depth = 0;

    // The profile curve is given in the item's coordinates rather than in the
    // xy plane of Position (see frame()).
    bool curve_is_placed();

private:
    // Where the profile curve lies. IFC puts it in the xy plane of Position, and
    // the extrusion direction in Position's axes. Some exporters write the curve
    // already placed: its points lie in Position's xy plane only when read in the
    // item's coordinates. Such a surface is read as written, curve and direction
    // in the item's coordinates, Position naming only the profile's plane.
    struct Frame {
        OpenGL::Matrix to_item;
        OpenGL::Matrix to_curve;
        OpenGL::Vector3d plane_origin{0, 0, 0};
        OpenGL::Vector3d plane_normal{0, 0, 1};
        bool placed_curve = false;
    };
    const Frame& frame();
    OpenGL::Vector3d sweep() const;

    Frame frame_;
    Run_Once frame_once_;
};

class Ifc_Surface_Of_Revolution : public Ifc_Swept_Surface {
public:
    Ifc_Surface_Of_Revolution() = default;
    explicit Ifc_Surface_Of_Revolution(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // u is the angle about the axis in radians, v the profile curve's parameter.
    OpenGL::Vector3d point_at(double u, double v) override;
    double u_start() override { return 0; }
    double u_end() override;
    double v_start() override;
    double v_end() override;
    double u_step() override;
    double v_step() override;
    // u in [0, 2 pi).
    Surface_Parameters parameters_of_point(const OpenGL::Vector3d& p) override;
    void unwrap_parameter(Surface_Parameters& uv, const std::vector<OpenGL::Vector3d>& found) override;

    Ifc_Axis1_Placement* AxisPosition = nullptr;
    // The profile touches the axis of revolution.
    bool degenerate = false;

private:
    bool has_axis() const;
    OpenGL::Vector3d axis_location() const;
    OpenGL::Vector3d axis_direction() const;
    void find_degenerate();
};

// v with its whole part along d removed (for any length of d; unchanged for a zero d).
OpenGL::Vector3d remove_component(const OpenGL::Vector3d& v, const OpenGL::Vector3d& d);
