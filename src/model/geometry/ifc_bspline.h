// B-spline curves and surfaces with knot vectors, optionally rational. Knots are
// expanded by their multiplicities and normalised to [0, 1] once; points follow
// Cox-de Boor, evaluated level by level so that a high degree costs no more than
// its square.
#pragma once

#include "model/core/ifc_curves.h"
#include "model/core/ifc_surfaces.h"

#include <cstdint>
#include <mutex>
#include <vector>

class Ifc_Cartesian_Point;

// The expanded knot vector of multiplicities and knots as read: knots shifted to
// start at 0 when the smallest is negative, reversed when falling, divided by the
// last, each repeated by its multiplicity. Pairs past the shorter list and
// multiplicities below 1 are left out; a multiplicity is capped at max_multiplicity.
std::vector<double> expand_knots(const std::vector<int32_t>& multiplicities, std::vector<double> knots,
                                 int32_t max_multiplicity);
// The basis functions N(k, degree)(u) for k = 0 .. knots.size() - degree - 2 (empty
// when there are too few knots); terms with a denominator of at most 1e-8 count 0.
std::vector<double> bspline_basis(const std::vector<double>& knots, int32_t degree, double u);

class Ifc_BSpline_Curve_With_Knots : public Ifc_BSpline_Curve {
public:
    explicit Ifc_BSpline_Curve_With_Knots(const Step_Entity& record);

    // Shared parent curves may be reached by several builder threads.
    void build_mesh() override;
    OpenGL::Vector3d point_at_parameter(double u) override;
    double start_parameter() override;
    double end_parameter() override;
    double parameter_step() override;

    std::vector<int32_t> KnotMultiplicities;
    std::vector<double> Knots;
    int16_t KnotSpec = -1;
    std::vector<double> expanded_knots;

protected:
    // Weight of control point k; 1 for the plain curve and for missing weights.
    virtual double weight(std::size_t k) const;

private:
    std::mutex build_lock_;
};

class Ifc_Rational_BSpline_Curve_With_Knots : public Ifc_BSpline_Curve_With_Knots {
public:
    explicit Ifc_Rational_BSpline_Curve_With_Knots(const Step_Entity& record);

    std::vector<double> WeightsData;

protected:
    double weight(std::size_t k) const override;
};

class Ifc_BSpline_Surface : public Ifc_Bounded_Surface {
public:
    explicit Ifc_BSpline_Surface(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // The sample grid, one step beyond the parameter range on every side; built
    // once, also when several threads ask at the same time.
    void build_mesh() override;
    double u_start() override { return 0; }
    double u_end() override { return 1; }
    double v_start() override { return 0; }
    double v_end() override { return 1; }
    // The (u, v) of the nearest point of the surface within its range: from the
    // nearest sample of the grid (built first when needed), refined towards the
    // point, so that a point of the surface gives back its own parameters.
    Surface_Parameters parameters_of_point(const OpenGL::Vector3d& p) override;

    int32_t UDegree = 0;
    int32_t VDegree = 0;
    std::vector<std::vector<Ifc_Cartesian_Point*>> ControlPointsList;
    int16_t SurfaceForm = -1;
    uint8_t UClosed = 0;
    uint8_t VClosed = 0;
    uint8_t SelfIntersect = 0;
    std::vector<OpenGL::Vector3d> sample_points;
    std::vector<Surface_Parameters> sample_parameters;

private:
    void build_grid();
    Surface_Parameters refine_parameters(const OpenGL::Vector3d& p, Surface_Parameters uv);
    std::mutex build_lock_;
};

class Ifc_BSpline_Surface_With_Knots : public Ifc_BSpline_Surface {
public:
    explicit Ifc_BSpline_Surface_With_Knots(const Step_Entity& record);

    OpenGL::Vector3d point_at(double u, double v) override;
    double u_start() override;
    double u_end() override;
    double v_start() override;
    double v_end() override;
    double u_step() override;
    double v_step() override;

    std::vector<int32_t> UMultiplicities;
    std::vector<int32_t> VMultiplicities;
    std::vector<double> UKnots;
    std::vector<double> VKnots;
    int16_t KnotSpec = -1;
    std::vector<double> expanded_u_knots;
    std::vector<double> expanded_v_knots;

protected:
    virtual double weight(std::size_t i, std::size_t j) const;
};

class Ifc_Rational_BSpline_Surface_With_Knots : public Ifc_BSpline_Surface_With_Knots {
public:
    explicit Ifc_Rational_BSpline_Surface_With_Knots(const Step_Entity& record);

    std::vector<std::vector<double>> WeightsData;

protected:
    // 1 where a row or a weight is missing.
    double weight(std::size_t i, std::size_t j) const override;
};
