// The IFC4X3 parent curves of alignment segments: the clothoid (with the one
// clothoid routine every clothoid in the program goes through), the spirals
// given by their curvature along the arc length, and the polynomial curve.
#pragma once

#include "core/dptr_vct.h"
#include "core/text_reason.h"
#include "model/core/ifc_curves.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

class Ifc_Placement;

// The trapezoidal rule with n equal intervals over [a, b]; n = 0 counts as 1.
double integrate_trapezoid(double (*integrand)(double, double), double argument, double a, double b,
                           uint32_t n);
// The integral of the normalised Fresnel integrand (the sine's when sine) over [u0, u1] by the
// trapezoidal rule in n intervals with its end correction, h^2 / 12 times the difference of the
// integrand's slopes at the ends: the error falls from h^2 to h^4. Along a railway clothoid of
// constant 310 and length 120, in intervals of a hundredth of the constant, the plain rule put the
// spiral's end a millimetre off, which the chord of a tangent there turned into 8 mm at 1.5 m aside.
double integrate_fresnel(double a, double u0, double u1, uint32_t n, bool sine);
// The normalised Fresnel integrands with the sign of A carried into the angle; 0 for A = 0.
double fresnel_cos_term(double a, double t);
double fresnel_sin_term(double a, double t);
// The point at arc length s from the clothoid's origin (zero curvature, tangent
// +X), X negated when mirrored, translated by the location. A = 0 is a straight
// line along +X. The interval count is capped so that a tiny A cannot hang.
OpenGL::Vector3d clothoid_point(double a, bool mirror, const OpenGL::Vector3d& location, double s);
// The steps of integration clothoid_point takes for the point at arc length s.
double clothoid_point_steps(double a, double s);
// The point at arc length t0 + s less the point at t0, on the clothoid of constant a, unmirrored
// at the origin. A point costing at most max_clothoid_point_steps from the origin (every railway
// clothoid's) is the difference of the two clothoid_point points; a point beyond, on a stretch
// far out along its clothoid or of a tiny constant, is integrated over the stretch alone, in at
// most max_clothoid_point_steps intervals. From the origin, a thousand signals placed along a
// stretch starting at 1E9 took two million steps each.
OpenGL::Vector3d clothoid_stretch_point(double a, double t0, double s);
// The steps of integration every clothoid point of the process has taken so far, and a count
// of steps to add to it (an alignment's transition integrates its own).
uint64_t clothoid_steps_taken();
void count_clothoid_steps(uint64_t steps);
// Reflects (x, y) across the line a x + b y + c = 0; nothing for a = b = 0.
void mirror_across_line(double a, double b, double c, OpenGL::Vector3d& point);

// The steps of integration the points one clothoid gives at once (its own points, the samples of a
// range) may take in all: a point costs a step for every hundredth of the constant along its arc
// length, up to a million. A constant of a thousandth asked for a million points of a million steps
// each, from a file of 2 KB. The railway samples take a few thousand.
constexpr std::size_t max_clothoid_steps = 1u << 22;
// The steps of integration the clothoids built while a Clothoid_Steps_Budget lives may take
// together: a file's size in records times this, and never fewer than max_clothoid_budget_steps.
// A hundred clothoids each just within max_clothoid_steps (14 KB) took 8 s; the railway sample's
// clothoids and layouts take 1,214,028 steps for its 224,179 ids, the small alignment sample 17,306.
constexpr std::uint64_t clothoid_steps_per_record = 64;
constexpr std::uint64_t max_clothoid_budget_steps = std::uint64_t{1} << 24;
std::uint64_t clothoid_steps_budget_for(std::uint32_t records);
// Sets that budget for the clothoids whose points are made while it lives (on any thread): each
// clothoid's points take their steps from it as they are counted, before the first is made, and
// fail with OpenGL::Tess_Limit_Error when they are not left. Without one only max_clothoid_steps
// bounds a clothoid. One build at a time; the budget before comes back at its end.
class Clothoid_Steps_Budget {
public:
    Clothoid_Steps_Budget(std::uint64_t steps, std::uint32_t records);
    ~Clothoid_Steps_Budget();
    Clothoid_Steps_Budget(const Clothoid_Steps_Budget&) = delete;
    Clothoid_Steps_Budget& operator=(const Clothoid_Steps_Budget&) = delete;

private:
    std::uint64_t before_left_, before_given_;
    std::uint32_t before_records_;
};
// The steps the living Clothoid_Steps_Budget has left (UINT64_MAX without one), and the taking of
// steps spent elsewhere from it (never below none): the ordered charges of a build
// (Ordered_Face_Charges) take its steps item by item and give it what the items spent at their end.
std::uint64_t clothoid_steps_left();
void take_spent_clothoid_steps(std::uint64_t steps);
// The refusal of a charge of steps of integration when left remain: reason is
// limit_curve_steps_budget (named alone) or a clothoid's, which names its constant, its points, its
// steps, those left and the budget's size and records.
Text_Reason curve_steps_refusal(const Reason_Text& reason, double constant, std::uint64_t points,
                                std::uint64_t steps, std::uint64_t left);
// Takes steps of integration from the living Clothoid_Steps_Budget for a point of another curve
// than a clothoid's own (a curve segment's stretch of a clothoid, a curvature spiral or a
// horizontal cubic); false, taking none, when fewer are left: the point is then not made, and
// curve_steps_refused_here tells the thread's caller. Without a budget every point is made (only the bounds
// of each point hold). Inside an item's turn (Item_Charges_Scope) the steps are charged to the item and
// refused only where the items before it certainly leave none (charge_curve_steps_in_order); a clothoid's
// own points are charged so too. Any thread.
bool take_curve_steps(std::uint64_t steps);
// How many points take_curve_steps has refused on this thread so far.
std::uint64_t curve_steps_refused_here();
// Why a curve, a solid along one or a placement along one missing such points is not built.
extern const Reason_Text limit_curve_steps_budget;

// The steps one point along a curve segment's clothoid stretch may take (see clothoid_stretch_point):
// a railway's clothoids take a few hundred, a hundredth of the constant each along the arc length.
constexpr double max_clothoid_point_steps = 4096;

class Ifc_Spiral : public Ifc_Curve {
public:
    Ifc_Spiral() = default;
    explicit Ifc_Spiral(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;

    Ifc_Placement* Position = nullptr;

protected:
    OpenGL::Matrix position_matrix() const;
};

class Ifc_Clothoid : public Ifc_Spiral {
public:
    Ifc_Clothoid() = default;
    explicit Ifc_Clothoid(const Step_Entity& record);

    // The point list from -100 to 100 by the parameter step, once; nothing for A = 0. Fails with
    // OpenGL::Tess_Limit_Error, making no point, when they would pass max_clothoid_steps.
    void build_mesh() override;
    OpenGL::Vector3d point_at_parameter(double t) override;
    // Never negative: the distance of the local point from the curve's origin.
    double parameter_of_point(const OpenGL::Vector3d& p) override;
    double start_parameter() override { return -100; }
    double end_parameter() override { return 100; }
    double parameter_step() override;
    bool is_closed() override { return false; }
    double parameter_at_length(double length) override { return length; }
    double length_at_parameter(double t) override { return t; }
    // Fails as build_mesh does, before the first sample is made.
    Curve_Samples sample_range(double a, double b) override;
    bool has_line_geometry() const override;
    void draw_lines(const OpenGL::Matrix& matrix) override;
    bool extend_line_bounds(const OpenGL::Matrix& matrix, OpenGL::Vector3d& min,
                            OpenGL::Vector3d& max) override;

    double ClothoidConstant = 0;
    double start_radius = 0;
    double end_radius = 0;
    bool reversed = false;

private:
    std::mutex build_lock_;
};

// The curvature of a spiral as a function of the arc length s from its origin and of the length L
// of the segment using it (the cosine and sine spirals' terms hang on it), with its heading, the
// integral of the curvature from the origin, in closed form. Every term is a length:
//   polynomial: kappa = sum over n of sign(A_n) (s / |A_n|)^n / |A_n|   (degree 1 is the clothoid)
//   cosine:     kappa = 1 / A_0 + cos(pi s / L) / A_c
//   sine:       kappa = 1 / A_0 + sign(A_1) s / A_1^2 + sin(2 pi s / L) / A_s
// A term the file leaves out, or gives as zero or no number, adds nothing. Without a length
// (L = 0) the cosine's term is taken at s = 0 all along and the sine's is left out.
struct Spiral_Law {
    enum class Kind : uint8_t { polynomial, cosine, sine };
    Kind kind = Kind::polynomial;
    // A_0 (the constant term) to A_7 (the term of s^7).
    double terms[8] = {};
    // The cosine or sine term.
    double periodic = 0;

    double curvature(double s, double length) const;
    double heading(double s, double length) const;
};

// The steps of integration one point along a spiral takes at most: a hostile length of 1E12
// or a term of a micrometre turning the heading millions of times is cut off there.
constexpr uint32_t max_spiral_point_steps = 4096;
// The point at arc length t0 + s less the point at t0, on the spiral of the law unturned (heading
// 0 at its origin), for a segment of length L: Simpson's rule on (cos, sin) of the heading, in an
// even count of intervals, each at most a sixteenth of the stretch and turning the heading by at
// most 0.02 radian, up to max_spiral_point_steps. False when the point is no number.
bool spiral_stretch_point(const Spiral_Law& law, double t0, double s, double length, OpenGL::Vector3d& out);
// The intervals spiral_stretch_point takes for that stretch.
uint32_t spiral_stretch_steps(const Spiral_Law& law, double t0, double s, double length);

// IfcCosineSpiral, IfcSineSpiral and the second, third and seventh order polynomial spirals:
// the law read from the record's terms. As a curve of its own (no segment, so no length) its
// parameter is the arc length from its origin.
class Ifc_Curvature_Spiral : public Ifc_Spiral {
public:
    explicit Ifc_Curvature_Spiral(const Step_Entity& record);

    OpenGL::Vector3d point_at_parameter(double t) override;
    OpenGL::Vector3d tangent_at_parameter(double t) override;
    bool is_closed() override { return false; }
    double parameter_at_length(double length) override { return length; }
    double length_at_parameter(double t) override { return t; }

    Spiral_Law law;
};

class Ifc_Polynomial_Curve : public Ifc_Curve {
public:
    explicit Ifc_Polynomial_Curve(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // Adds each polynomial at d to the given point's coordinate; Position not applied.
    bool point_at_distance(double d, OpenGL::Vector3d& out) override;
    OpenGL::Vector3d point_at_parameter(double t) override;
    double parameter_of_point(const OpenGL::Vector3d& p) override;
    double start_parameter() override { return -10; }
    double end_parameter() override { return 10; }
    double parameter_step() override { return 1; }
    bool is_closed() override { return false; }
    double parameter_at_length(double length) override { return length; }
    double length_at_parameter(double t) override { return t; }

    // The sum of c_i t^i, coefficients of magnitude 1e-12 or less left out.
    static double polynomial(const Dptr_vct<double>& coefficients, double t);

    Ifc_Placement* Position = nullptr;
    Dptr_vct<double> CoefficientsX;
    Dptr_vct<double> CoefficientsY;
    Dptr_vct<double> CoefficientsZ;
};
