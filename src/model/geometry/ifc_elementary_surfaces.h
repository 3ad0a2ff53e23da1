// The curved elementary surfaces that advanced faces lie on: cylinder, sphere and
// torus, with the parameterisation their faces are triangulated in. A surface
// without Position uses the identity frame.
#pragma once

#include "model/core/ifc_surfaces.h"

#include <optional>

class Ifc_Cylindrical_Surface : public Ifc_Elementary_Surface {
public:
    explicit Ifc_Cylindrical_Surface(const Step_Entity& record);

    // (R cos u, R sin u, v) in the Position frame; R = 1 when Radius is unset.
    OpenGL::Vector3d point_at(double u, double v) override;
    double u_start() override { return 0; }
    double u_end() override;
    double v_start() override { return 0.00001; }
    double v_end() override { return 100000; }
    double u_step() override;
    double v_step() override { return 1; }
    // u in [0, 2 pi) from the clamped ratios; 0 on the axis.
    Surface_Parameters parameters_of_point(const OpenGL::Vector3d& p) override;
    // Keeps u next to the previous point's, so a boundary across the seam stays whole.
    void unwrap_parameter(Surface_Parameters& uv, const std::vector<OpenGL::Vector3d>& found) override;

    std::optional<double> Radius;
};

class Ifc_Spherical_Surface : public Ifc_Elementary_Surface {
public:
    explicit Ifc_Spherical_Surface(const Step_Entity& record);

    OpenGL::Vector3d point_at(double u, double v) override;
    double u_start() override { return 0; }
    double u_end() override;
    double v_start() override;
    double v_end() override;
    double u_step() override;
    double v_step() override;
    // u the longitude in [0, 2 pi), v the latitude in [-pi / 2, pi / 2]; a pole
    // (on the axis, within a billionth of the radius) has v = +-pi / 2 exactly and
    // u = 0, which unwrap_parameter replaces with the u of the point before it.
    Surface_Parameters parameters_of_point(const OpenGL::Vector3d& p) override;
    void unwrap_parameter(Surface_Parameters& uv, const std::vector<OpenGL::Vector3d>& found) override;
    // Whether parameters lie at a pole: the whole line v = +-pi / 2 is one point.
    static bool at_pole(double v);

    std::optional<double> Radius;
};

class Ifc_Toroidal_Surface : public Ifc_Elementary_Surface {
public:
    Ifc_Toroidal_Surface() = default;
    explicit Ifc_Toroidal_Surface(const Step_Entity& record);

    OpenGL::Vector3d point_at(double u, double v) override;
    double u_start() override;
    double u_end() override;
    double v_start() override;
    double v_end() override;
    double u_step() override;
    double v_step() override;
    Surface_Parameters parameters_of_point(const OpenGL::Vector3d& p) override;
    void unwrap_parameter(Surface_Parameters& uv, const std::vector<OpenGL::Vector3d>& found) override;

    std::optional<double> MajorRadius;
    std::optional<double> MinorRadius;
};

// The Position matrix of an elementary surface; the identity without Position.
OpenGL::Matrix surface_frame(const Ifc_Elementary_Surface& surface);
