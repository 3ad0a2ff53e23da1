// B-spline curves and surfaces with knot vectors, optionally rational. Knots are
// expanded by their multiplicities and normalised to [0, 1] once; points follow
// Cox-de Boor, evaluated level by level over the terms that can differ from zero,
// so that a point costs the square of the degree, whatever the number of knots.
#pragma once

#include "model/core/ifc_curves.h"
#include "model/core/ifc_surfaces.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class Ifc_Cartesian_Point;

// The largest degree read (a higher one gives no basis, as a degree beyond the knots does: the
// curve stays at its first point; a knot is repeated at most one time more), and the most knots
// one expanded vector of a curve or a surface may hold (a longer one is left empty and fails its
// item's build with OpenGL::Tess_Limit_Error). A surface's point beyond the end of its range
// weighs every term of both vectors, and its grid has some 800 such points: a few kilobytes
// asking for a thousand knots repeated 64 times cost seconds there.
constexpr int32_t max_bspline_degree = 63;
constexpr std::size_t max_bspline_knots = 1u << 20;
constexpr std::size_t max_bspline_surface_knots = 4096;

// The expanded knot vector of multiplicities and knots as read: knots shifted to
// start at 0 when the smallest is negative, divided by the largest, put in rising
// order (each with its multiplicity), each repeated by its multiplicity. Pairs past
// the shorter list and multiplicities below 1 are left out; a multiplicity is capped
// at max_multiplicity. Empty when a shifted knot is beyond the doubles.
std::vector<double> expand_knots(const std::vector<int32_t>& multiplicities, std::vector<double> knots,
                                 int32_t max_multiplicity);
// The basis functions N(k, degree)(u) for k = 0 .. knots.size() - degree - 2 of a
// rising knot vector (empty when there are too few knots or the degree is beyond
// max_bspline_degree); terms with a denominator of at most 1e-8 count 0.
std::vector<double> bspline_basis(const std::vector<double>& knots, int32_t degree, double u);
// The same terms from the first that may differ from zero to the last, into values; returns the
// first's k. A point costs the square of the degree and the search of its span, whatever the
// number of knots, except beyond the last knot, where every term counts.
std::size_t bspline_basis_terms(const std::vector<double>& knots, int32_t degree, double u,
                                std::vector<double>& values);

class Ifc_BSpline_Curve_With_Knots : public Ifc_BSpline_Curve {
public:
    explicit Ifc_BSpline_Curve_With_Knots(const Step_Entity& record);

    // Shared parent curves may be reached by several builder threads. Fails with
    // OpenGL::Tess_Limit_Error for a knot vector beyond max_bspline_knots.
    void build_mesh() override;
    OpenGL::Vector3d point_at_parameter(double u) override;
    double start_parameter() override;
    double end_parameter() override;
    double parameter_step() override;

    std::vector<int32_t> KnotMultiplicities;
    std::vector<double> Knots;
    int16_t KnotSpec = -1;
    std::vector<double> expanded_knots;
    // The length of an expanded vector beyond max_bspline_knots (0 within).
    std::size_t knots_beyond = 0;

protected:
    // Weight of control point k; 1 for the plain curve and for missing weights.
    virtual double weight(std::size_t k) const;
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

    // Fails with OpenGL::Tess_Limit_Error for a knot vector beyond max_bspline_surface_knots.
    void build_mesh() override;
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
    // The longer expanded vector when one is beyond max_bspline_surface_knots (0 within).
    std::size_t knots_beyond = 0;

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
