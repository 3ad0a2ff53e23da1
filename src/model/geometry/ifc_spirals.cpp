/*
 * Computes points along clothoids, along spirals defined by their curvature, and along polynomial
 * curves; an entity's points are made in its local frame and then moved by its Position. Clothoid
 * points come from Fresnel integrals under a trapezoid rule with intervals of about a hundredth of
 * the constant, while the other spirals integrate the cosine and sine of their heading with
 * Simpson's rule. Both kinds of integration are metered: the clothoid's build_mesh and
 * sample_range price all their points first and throw when refused, whereas a spiral point charges
 * as it goes and reports false. A charge is offered to charge_curve_steps_in_order first and falls
 * back to one atomic budget, shared by all threads, that a Clothoid_Steps_Budget sets for its
 * lifetime.
 */
#include "model/geometry/ifc_spirals.h"

#include "model/core/ifc_placements.h"
#include "model/core/ifc_swept_solids.h"
#include "model/geometry/ifc_curve_lines.h"
#include "model/registry/ifc_entity_registry.h"

#include "geometry/tessellation.h"
#include "step/generated/ifc_entity_types.h"
#include "step/step_entity.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr double pi = 3.141592653589793;
// A hostile arc length or a tiny constant must not ask for billions of intervals.
constexpr double max_intervals = 1000000;
constexpr uint32_t max_clothoid_samples = 65536;
// Compared with a hundredth of the constant, so a clothoid whose constant is below about 1e-7 gets
// no mesh points.
constexpr double min_clothoid_step = 1e-9;

// A running tally of intervals integrated; it bounds nothing and is separate from the budget
// below.
std::atomic<uint64_t> steps_taken{0};

// Whole steps that fit in the length, at least 1 and at most max_intervals: s = 250 with step 1
// gives 250, s = 0.4 gives 1. Both tests are negated so that a NaN also gives 1, and the cap is
// applied before the cast so that a huge quotient still fits 32 bits.
uint32_t interval_count(double s, double step) {
    if (!(step > 0) || !(std::fabs(s) > step)) return 1;
    return static_cast<uint32_t>(std::min(std::trunc(std::fabs(s) / step), max_intervals));
}

// Throws OpenGL::Tess_Limit_Error, naming the clothoid's constant and its points, when the
// intervals its points would take pass max_clothoid_steps.
constexpr Reason_Text limit_clothoid_steps{"txt_limit_clothoid_steps",
                                           u"A clothoid of constant %g in %d points is more than the %d "
                                           u"steps of integration one clothoid's points may take."};

// The six placeholders are filled by position in curve_steps_refusal: constant, points, steps,
// steps left, steps given, records. A change to the order here needs the same change there.
constexpr Reason_Text limit_clothoid_budget{
    "txt_limit_clothoid_budget",
    u"A clothoid of constant %g in %d points takes %d steps of integration, more than the %d left of the %d "
    u"the clothoids of a file of %d records may take together."};

// The living Clothoid_Steps_Budget's steps left, all it gave and the records it was given for; no
// bound without one.
std::atomic<std::uint64_t> budget_steps_left{UINT64_MAX};
std::atomic<std::uint64_t> budget_steps_given{UINT64_MAX};
std::atomic<std::uint32_t> budget_records{0};

// Charges the whole cost of one clothoid's points or throws. The limit for a single clothoid is
// tested first, then the ordered charge, and the shared budget is touched only when the ordered
// charge reports not_charging, so the steps are never taken from both.
void check_clothoid_intervals(double total, double a, std::size_t points) {
    if (total > static_cast<double>(max_clothoid_steps))
        throw OpenGL::Tess_Limit_Error({limit_clothoid_steps, {a, points, max_clothoid_steps}});
    // Within max_clothoid_steps, so a whole number a 64-bit count holds.
    const auto steps = static_cast<std::uint64_t>(total);
    std::uint64_t left = 0;
    switch (charge_curve_steps_in_order(limit_clothoid_budget, a, points, steps, left)) {
    case Ordered_Charge::kept:
        return;
    case Ordered_Charge::refused:
        throw OpenGL::Tess_Limit_Error(curve_steps_refusal(limit_clothoid_budget, a, points, steps, left));
    case Ordered_Charge::not_charging:
        break;
    }
    // A failed exchange reloads left, so the tests for no bound and for too few steps run again on
    // the fresh value. Threads charging together therefore cannot take the count below zero, and a
    // refused charge takes nothing.
    left = budget_steps_left.load(std::memory_order_relaxed);
    do {
        if (left == UINT64_MAX) return;
        if (steps > left)
            throw OpenGL::Tess_Limit_Error(
                curve_steps_refusal(limit_clothoid_budget, a, points, steps, left));
    } while (!budget_steps_left.compare_exchange_weak(left, left - steps, std::memory_order_relaxed));
}

// Kept per thread, so that a caller can tell refusals in its own work from those of other threads
// drawing on the same budget.
thread_local std::uint64_t refused_here = 0;

// The point at arc length s from the origin, where the curve starts along x. Arc length is scaled
// to u = s / (sqrt(pi) * a), so s = sqrt(pi) * a lies at u = 1, and the integrals are scaled back
// by the same factor. A negative constant makes both u and the factor negative: x keeps its sign
// and y changes, so the curve bends the other way. Constant 0 is a straight line along x.
OpenGL::Vector3d raw_clothoid(double a, double s, double step) {
    if (a == 0) return OpenGL::Vector3d(s, 0, 0);
    const uint32_t n = interval_count(s, step);
    steps_taken.fetch_add(n, std::memory_order_relaxed);
    const double root_pi_a = std::sqrt(pi) * a;
    const double u = s / root_pi_a;
    return OpenGL::Vector3d(root_pi_a * integrate_fresnel(a, 0, u, n, false),
                            root_pi_a * integrate_fresnel(a, 0, u, n, true), 0);
}

void fill_coefficients(const Step_Entity& record, uint32_t i, Dptr_vct<double>& out) {
    const uint32_t n = record.list_count(i);
    for (uint32_t j = 0; j < n; ++j)
        out.add(record.get_list_real(i, j));
}

// Brings a placed point into the placement's own frame. Without a placement, or with a matrix that
// has no inverse, the point comes back unchanged.
OpenGL::Vector3d local_point(Ifc_Placement* position, const OpenGL::Vector3d& p) {
    if (position == nullptr) return p;
    OpenGL::Matrix m;
    position->apply_to_matrix(m);
    OpenGL::Matrix inverse;
    if (!m.invert(inverse)) return p;
    return inverse.transformed_point(p);
}

} // namespace

// Half the two end values plus the inner ones, times the interval width. A count of 0 is taken as
// 1, which avoids dividing by zero.
double integrate_trapezoid(double (*f)(double, double), double argument, double a, double b, uint32_t n) {
    if (n == 0) n = 1;
    const double h = (b - a) / n;
    double sum = 0.5 * (f(argument, a) + f(argument, b));
    for (uint32_t i = 1; i < n; ++i)
        sum += f(argument, a + i * h);
    return h * sum;
}

// The trapezoid sum less h * h / 12 times the difference of the integrand's slopes at the two
// ends, which removes the rule's leading error. The limits may run backwards, since h then carries
// the sign. For a = 0 the cosine integrand is 1 and the sine integrand 0, hence the direct
// results.
double integrate_fresnel(double a, double u0, double u1, uint32_t n, bool sine) {
    if (a == 0) return sine ? 0 : u1 - u0;
    if (n == 0) n = 1;
    const double h = (u1 - u0) / n;
    // Must match the angle in fresnel_cos_term and fresnel_sin_term, pi / 2 with the sign of a;
    // otherwise the end correction would belong to a different integrand.
    const double c = a > 0 ? pi / 2 : -pi / 2;
    // d/du cos(c u^2) = -2 c u sin(c u^2), d/du sin(c u^2) = 2 c u cos(c u^2).
    const auto slope = [&](double u) {
        return sine ? 2 * c * u * std::cos(c * u * u) : -2 * c * u * std::sin(c * u * u);
    };
    const double sum = integrate_trapezoid(sine ? fresnel_sin_term : fresnel_cos_term, a, u0, u1, n);
    // The correction holds while a step turns the integrand's angle c u^2 little; the steps capped
    // for a hostile clothoid turn it by many turns, and there the plain rule's answer stays.
    const double widest = std::max(std::fabs(u0), std::fabs(u1));
    // The angle c u^2 changes at a rate of pi * u, so the product bounds its turn in one step,
    // here to 0.1 radian. With steps of a hundredth of the constant, that holds out to about ten
    // times the constant. The negation also sends a NaN to the plain sum.
    if (!(std::fabs(h) * widest * pi <= 0.1)) return sum;
    return sum - h * h / 12 * (slope(u1) - slope(u0));
}

// Only the sign of a matters, as a / |a|; its size is already in the scaling of u. The zero case
// avoids 0 / 0.
double fresnel_cos_term(double a, double t) {
    if (a == 0) return 1;
    return std::cos(pi * a * t * t / (2 * std::fabs(a)));
}

double fresnel_sin_term(double a, double t) {
    if (a == 0) return 0;
    return std::sin(pi * a * t * t / (2 * std::fabs(a)));
}

// The price of one clothoid_point in intervals, for weighing the cost before integrating. It uses
// the same step as clothoid_point and must stay in line with it; constant 0 costs nothing because
// no integration runs.
double clothoid_point_steps(double a, double s) {
    return a == 0 ? 0 : interval_count(s, std::fabs(a / 100));
}

// The mirror flips x before the location is added, so it is about the curve's own y axis. The
// steps are tallied but not charged to the budget.
OpenGL::Vector3d clothoid_point(double a, bool mirror, const OpenGL::Vector3d& location, double s) {
    OpenGL::Vector3d p = raw_clothoid(a, s, std::fabs(a / 100));
    if (mirror) p.x = -p.x;
    return p + location;
}

// The displacement from parameter t0 to t0 + s, in the axes the clothoid has at parameter 0, not
// turned to the tangent at t0. It is normally the difference of two points integrated from 0:
// constant 100, t0 = 50 and s = 20 cost 70 + 50 intervals. Far from the origin that would cost too
// much, so the stretch alone is integrated, in a capped number of intervals.
OpenGL::Vector3d clothoid_stretch_point(double a, double t0, double s) {
    const OpenGL::Vector3d zero(0, 0, 0);
    if (a == 0 || clothoid_point_steps(a, t0 + s) + clothoid_point_steps(a, t0) <= max_clothoid_point_steps)
        return clothoid_point(a, false, zero, t0 + s) - clothoid_point(a, false, zero, t0);
    const uint32_t n = static_cast<uint32_t>(
        std::min<double>(interval_count(s, std::fabs(a / 100)), max_clothoid_point_steps));
    steps_taken.fetch_add(n, std::memory_order_relaxed);
    const double root_pi_a = std::sqrt(pi) * a;
    const double u0 = t0 / root_pi_a;
    const double u1 = (t0 + s) / root_pi_a;
    return OpenGL::Vector3d(root_pi_a * integrate_fresnel(a, u0, u1, n, false),
                            root_pi_a * integrate_fresnel(a, u0, u1, n, true), 0);
}

std::uint64_t clothoid_steps_budget_for(std::uint32_t records) {
    // The budget grows with the records but does not fall below max_clothoid_budget_steps. The
    // count is widened to 64 bits before multiplying, so the product cannot wrap at 32.
    return std::max(std::uint64_t{records} * clothoid_steps_per_record, max_clothoid_budget_steps);
}

// Swaps in the new values and remembers the old ones for the destructor, so budgets must end in
// the reverse order of their start. Steps taken under an inner budget are not deducted from the
// outer one. UINT64_MAX steps mean no bound.
Clothoid_Steps_Budget::Clothoid_Steps_Budget(std::uint64_t steps, std::uint32_t records)
    : before_left_(budget_steps_left.exchange(steps)), before_given_(budget_steps_given.exchange(steps)),
      before_records_(budget_records.exchange(records)) {}

Clothoid_Steps_Budget::~Clothoid_Steps_Budget() {
    budget_steps_left.store(before_left_);
    budget_steps_given.store(before_given_);
    budget_records.store(before_records_);
}

const Reason_Text limit_curve_steps_budget{
    "txt_limit_curve_steps_budget",
    u"A curve segment along a clothoid, a spiral or a cubic takes more steps of integration than are "
    u"left of those the curves of a file of this size may take together."};

std::uint64_t clothoid_steps_left() {
    return budget_steps_left.load(std::memory_order_relaxed);
}

// Deducts work already done, so it cannot refuse: with 10 steps left and 25 spent, the budget
// stops at 0 instead of wrapping to a huge number.
void take_spent_clothoid_steps(std::uint64_t steps) {
    std::uint64_t left = budget_steps_left.load(std::memory_order_relaxed);
    do {
        if (left == UINT64_MAX) return;
    } while (!budget_steps_left.compare_exchange_weak(left, left - std::min(left, steps),
                                                      std::memory_order_relaxed));
}

Text_Reason curve_steps_refusal(const Reason_Text& reason, double constant, std::uint64_t points,
                                std::uint64_t steps, std::uint64_t left) {
    // Compared by address, so callers must pass that very object. Its text has no placeholders and
    // takes no arguments.
    if (&reason == &limit_curve_steps_budget) return Text_Reason(reason);
    return Text_Reason(reason,
                       {constant, points, steps, left, budget_steps_given.load(std::memory_order_relaxed),
                        budget_records.load(std::memory_order_relaxed)});
}

// All or nothing: either the full amount is taken, or nothing is and this thread's refusal count
// goes up. Unlike check_clothoid_intervals it does not throw, so the caller must act on false.
bool take_curve_steps(std::uint64_t steps) {
    std::uint64_t unused = 0;
    switch (charge_curve_steps_in_order(limit_curve_steps_budget, 0, 0, steps, unused)) {
    case Ordered_Charge::kept:
        return true;
    case Ordered_Charge::refused:
        ++refused_here;
        return false;
    case Ordered_Charge::not_charging:
        break;
    }
    std::uint64_t left = budget_steps_left.load(std::memory_order_relaxed);
    do {
        if (left == UINT64_MAX) break;
        if (steps > left) {
            ++refused_here;
            return false;
        }
    } while (!budget_steps_left.compare_exchange_weak(left, left - steps, std::memory_order_relaxed));
    return true;
}

// The count is not reset here; a refusal during a piece of work shows as a difference between
// readings before and after it on the same thread.
std::uint64_t curve_steps_refused_here() {
    return refused_here;
}

uint64_t clothoid_steps_taken() {
    return steps_taken.load(std::memory_order_relaxed);
}

void count_clothoid_steps(uint64_t steps) {
    steps_taken.fetch_add(steps, std::memory_order_relaxed);
}

// Reflects the point across a*x + b*y + c = 0 and leaves z alone. With a = 1, b = 0, c = 0 the
// point (3, 4) gives g = -6 and becomes (-3, 4). If a and b are both 0 there is no line, and the
// point stays.
void mirror_across_line(double a, double b, double c, OpenGL::Vector3d& point) {
    const double norm = a * a + b * b;
    if (norm == 0) return;
    const double g = -2 * (a * point.x + b * point.y + c) / norm;
    point.x += a * g;
    point.y += b * g;
}

// ---------------------------------------------------------------- spiral and clothoid

Ifc_Spiral::Ifc_Spiral(const Step_Entity& record) : Ifc_Curve(record) {
    Position = referenced_as<Ifc_Placement>(record, 0);
}

void Ifc_Spiral::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(Position, target, source);
    Ifc_Curve::renumber(target, source);
}

OpenGL::Matrix Ifc_Spiral::position_matrix() const {
    OpenGL::Matrix m;
    if (Position != nullptr) Position->apply_to_matrix(m);
    return m;
}

Ifc_Clothoid::Ifc_Clothoid(const Step_Entity& record) : Ifc_Spiral(record) {
    ClothoidConstant = record.get_real(1);
}

double Ifc_Clothoid::parameter_step() {
    return std::fabs(ClothoidConstant / 100);
}

// The order matters: the reversal mirrors in the local frame, across the y axis, and only then is
// the placement applied.
OpenGL::Vector3d Ifc_Clothoid::point_at_parameter(double t) {
    OpenGL::Vector3d p = raw_clothoid(ClothoidConstant, t, parameter_step());
    if (reversed) mirror_across_line(1, 0, 0, p);
    if (Position != nullptr) p = position_matrix().transformed_point(p);
    return p;
}

// A clothoid of constant 0 has no step; the walk would never advance.
void Ifc_Clothoid::build_mesh() {
    // Held across the test and the fill, so a second thread waits and then finds the points
    // already made.
    std::lock_guard<std::mutex> guard(build_lock_);
    if (!points.empty()) return;
    const double h = parameter_step();
    // Written as a negation so that a NaN constant is turned away too.
    if (!(h >= min_clothoid_step)) return;
    const double end = end_parameter();
    // What the points will cost is counted before the first is made.
    double total = 0;
    std::size_t count = 0;
    // A dry run of the walk below, with the same t and the same stops, so that a refusal throws
    // while points is still empty. Each point integrates from parameter 0, so the cost grows with
    // the square of the length: constant 100 from 0 to 100 makes 101 points costing 5051
    // intervals. The limit on k ends the walk even when the end parameter is infinite or NaN.
    for (double k = 0;; ++k, ++count) {
        const double t = start_parameter() + k * h;
        if (t > end || k > max_intervals) break;
        total += interval_count(t, h);
    }
    check_clothoid_intervals(total, ClothoidConstant, count);
    for (double k = 0;; ++k) {
        const double t = start_parameter() + k * h;
        if (t > end || k > max_intervals) break;
        points.add(point_at_parameter(t));
    }
}

double Ifc_Clothoid::parameter_of_point(const OpenGL::Vector3d& p) {
    return OpenGL::distance(local_point(Position, p), point_at_parameter(0));
}

Curve_Samples Ifc_Clothoid::sample_range(double a, double b) {
    const double h = parameter_step();
    double n = h > 0 ? std::trunc(std::fabs(b - a) / h) : 1;
    // Catches a range shorter than one step as well as a NaN, so at least the two ends are
    // sampled.
    if (!(n >= 1)) n = 1;
    const uint32_t count = static_cast<uint32_t>(std::min<double>(n, max_clothoid_samples));
    const double step = (b - a) / (count + 1);
    // Constant 0 is a straight line that integrates nothing, so there is nothing to charge.
    if (ClothoidConstant != 0) {
        double total = interval_count(b, h);
        for (uint32_t i = 0; i < count; ++i)
            total += interval_count(a + i * step, h);
        check_clothoid_intervals(total, ClothoidConstant, count + std::size_t{1});
    }
    Curve_Samples samples;
    samples.reserve(count + 1);
    for (uint32_t i = 0; i < count; ++i) {
        const double t = a + i * step;
        samples.push_back(Curve_Sample{t, point_at_parameter(t)});
    }
    // The end is sampled at b itself, not at a computed multiple of the step, so rounding cannot
    // move it.
    samples.push_back(Curve_Sample{b, point_at_parameter(b)});
    if (reversed) {
        std::reverse(samples.begin(), samples.end());
        // Taken after the reversal, so it leads from the point at b to the point at a, and the
        // reversed samples start where the range started. If a is at (0, 0) and b, already
        // mirrored, at (-10, 2), the shift is (10, -2) and the samples run from (0, 0) to (10,
        // -2). Each sample keeps its own parameter, so t now runs from b to a.
        const OpenGL::Vector3d shift = samples.back().point - samples.front().point;
        for (Curve_Sample& s : samples) {
            s.point.x += shift.x;
            s.point.y += shift.y;
        }
    }
    return samples;
}

// ---------------------------------------------------------------- spirals by their curvature

namespace {

// A term that adds nothing reads as 0.
double spiral_term(const Step_Entity& record, uint32_t i) {
    const double a = record.get_real(i);
    // An infinite or NaN value would spread through every heading, and the law skips terms of 0.
    return std::isfinite(a) ? a : 0;
}

double signed_one(double a) {
    return a < 0 ? -1 : 1;
}

// The heading turns by at most this much in one interval of the integration.
constexpr double max_interval_turn = 0.02;
constexpr uint32_t least_spiral_steps = 16;
// The heading is sampled this many times along a stretch to find how far it turns.
constexpr uint32_t turn_samples = 32;

} // namespace

// Curvature at distance s, where each term is a length and 0 means absent. A linear term of 100 at
// s = 50 adds 0.5 / 100 = 0.005, a radius of 200. The cosine goes through half a period over the
// length and the sine through a whole one; without a length the cosine counts as 1 and the sine
// adds nothing.
double Spiral_Law::curvature(double s, double length) const {
    double k = terms[0] != 0 ? 1 / terms[0] : 0;
    if (kind == Kind::polynomial) {
        for (int n = 1; n < 8; ++n)
            if (terms[n] != 0)
                k += signed_one(terms[n]) * std::pow(s / std::fabs(terms[n]), n) / std::fabs(terms[n]);
        return k;
    }
    if (kind == Kind::sine && terms[1] != 0) k += signed_one(terms[1]) * s / (terms[1] * terms[1]);
    if (periodic == 0) return k;
    if (kind == Kind::cosine) return k + (length > 0 ? std::cos(pi * s / length) : 1) / periodic;
    return length > 0 ? k + std::sin(2 * pi * s / length) / periodic : k;
}

double Spiral_Law::heading(double s, double length) const {
    double h = terms[0] != 0 ? s / terms[0] : 0;
    if (kind == Kind::polynomial) {
        for (int n = 1; n < 8; ++n)
            if (terms[n] != 0) h += signed_one(terms[n]) * std::pow(s / std::fabs(terms[n]), n + 1) / (n + 1);
        return h;
    }
    if (kind == Kind::sine && terms[1] != 0)
        h += signed_one(terms[1]) * 0.5 * (s / terms[1]) * (s / terms[1]);
    if (periodic == 0) return h;
    if (kind == Kind::cosine)
        return h + (length > 0 ? length / (pi * periodic) * std::sin(pi * s / length) : s / periodic);
    return length > 0 ? h - length / (2 * pi * periodic) * (std::cos(2 * pi * s / length) - 1) : h;
}

uint32_t spiral_stretch_steps(const Spiral_Law& law, double t0, double s, double length) {
    if (!std::isfinite(t0) || !std::isfinite(s) || s == 0) return least_spiral_steps;
    double turn = 0;
    double before = law.heading(t0, length);
    for (uint32_t i = 1; i <= turn_samples; ++i) {
        const double h = law.heading(t0 + s * i / turn_samples, length);
        // Turns add up regardless of direction, so a stretch that swings out and back still gets
        // intervals for the whole movement.
        turn += std::fabs(h - before);
        before = h;
    }
    // A heading that overflows gives no usable turn, so the largest count is used.
    if (!std::isfinite(turn)) return max_spiral_point_steps;
    const double wanted = std::ceil(turn / max_interval_turn);
    const auto n =
        static_cast<uint32_t>(std::clamp<double>(wanted, least_spiral_steps, max_spiral_point_steps));
    // Simpson's rule needs an even number of intervals: a turn of 0.49 radian asks for 25 and gets
    // 26.
    return n + (n & 1u);
}

// The displacement over the stretch, in the axes of the spiral at distance 0, where the heading is
// 0. An empty stretch succeeds without a charge. On false, out is not a usable point: it may be
// zero or hold values that are not finite.
bool spiral_stretch_point(const Spiral_Law& law, double t0, double s, double length, OpenGL::Vector3d& out) {
    out = OpenGL::Vector3d(0, 0, 0);
    if (!std::isfinite(t0) || !std::isfinite(s)) return false;
    if (s == 0) return true;
    // The headings of the turn's samples, then those of the rule's nodes: a file of a million
    // points along a spiral of 4,096 steps each took minutes.
    if (!take_curve_steps(std::uint64_t{turn_samples} + 1)) return false;
    const uint32_t n = std::min(spiral_stretch_steps(law, t0, s, length), max_spiral_point_steps);
    // Charged separately because n is known only after the headings were sampled. If this charge
    // is refused, the first one stays spent.
    if (!take_curve_steps(std::uint64_t{n} + 1)) return false;
    steps_taken.fetch_add(n, std::memory_order_relaxed);
    const double h = s / n;
    double x = 0, y = 0;
    for (uint32_t i = 0; i <= n; ++i) {
        const double theta = law.heading(t0 + i * h, length);
        // Weights 1, 4, 2, ..., 4, 1, completed by the factor h / 3 below.
        const double weight = i == 0 || i == n ? 1 : (i & 1u) != 0 ? 4 : 2;
        x += weight * std::cos(theta);
        y += weight * std::sin(theta);
    }
    out = OpenGL::Vector3d(x * h / 3, y * h / 3, 0);
    return std::isfinite(out.x) && std::isfinite(out.y);
}

Ifc_Curvature_Spiral::Ifc_Curvature_Spiral(const Step_Entity& record) : Ifc_Spiral(record) {
    // The polynomial spirals list their terms from the highest degree down to the constant.
    const auto polynomial = [&](int degree) {
        // Attribute 1 holds the highest degree: for degree 2, attributes 1, 2 and 3 go to terms 2,
        // 1 and 0.
        for (int n = degree; n >= 0; --n)
            law.terms[n] = spiral_term(record, static_cast<uint32_t>(1 + degree - n));
    };
    switch (record.type_code) {
    case IfcCosineSpiral:
        law.kind = Spiral_Law::Kind::cosine;
        law.periodic = spiral_term(record, 1);
        law.terms[0] = spiral_term(record, 2);
        break;
    case IfcSineSpiral:
        law.kind = Spiral_Law::Kind::sine;
        law.periodic = spiral_term(record, 1);
        law.terms[1] = spiral_term(record, 2);
        law.terms[0] = spiral_term(record, 3);
        break;
    case IfcSecondOrderPolynomialSpiral:
        polynomial(2);
        break;
    case IfcThirdOrderPolynomialSpiral:
        polynomial(3);
        break;
    case IfcSeventhOrderPolynomialSpiral:
        polynomial(7);
        break;
    default:
        break;
    }
}

OpenGL::Vector3d Ifc_Curvature_Spiral::point_at_parameter(double t) {
    OpenGL::Vector3d p(0, 0, 0);
    // A refused or non-finite integration falls back to the spiral's start, which the placement
    // then moves like any other point. The length passed is 0, so the law uses its form without a
    // length.
    if (!spiral_stretch_point(law, 0, t, 0, p)) p = OpenGL::Vector3d(0, 0, 0);
    if (Position != nullptr) p = position_matrix().transformed_point(p);
    return p;
}

OpenGL::Vector3d Ifc_Curvature_Spiral::tangent_at_parameter(double t) {
    const double theta = law.heading(t, 0);
    OpenGL::Vector3d d(std::cos(theta), std::sin(theta), 0);
    if (!std::isfinite(d.x) || !std::isfinite(d.y)) d = OpenGL::Vector3d(1, 0, 0);
    if (Position == nullptr) return d;
    const OpenGL::Matrix m = position_matrix();
    // Subtracting the transformed origin removes the placement's translation, leaving a direction
    // only.
    return m.transformed_point(d) - m.transformed_point(OpenGL::Vector3d(0, 0, 0));
}

// ---------------------------------------------------------------- polynomial curve

Ifc_Polynomial_Curve::Ifc_Polynomial_Curve(const Step_Entity& record) : Ifc_Curve(record) {
    Position = referenced_as<Ifc_Placement>(record, 0);
    fill_coefficients(record, 1, CoefficientsX);
    fill_coefficients(record, 2, CoefficientsY);
    fill_coefficients(record, 3, CoefficientsZ);
}

void Ifc_Polynomial_Curve::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(Position, target, source);
    Ifc_Curve::renumber(target, source);
}

// The coefficient at index i multiplies t to the power i, so (2, 0, 3) at t = 2 gives 2 + 12 = 14.
// An empty list gives 0.
double Ifc_Polynomial_Curve::polynomial(const Dptr_vct<double>& coefficients, double t) {
    double sum = 0;
    for (uint32_t i = 0; i < coefficients.count(); ++i)
        // Only a term of none (or no number) is left out: a small one is no small length far out
        // (a horizontal cubic of 3,000 m by 200 m in millimetres has a cubic term of 2.8E-13).
        if (std::fabs(coefficients[i]) > 0) sum += coefficients[i] * std::pow(t, static_cast<double>(i));
    return sum;
}

// Adds to out instead of setting it, so the caller must fill out first. The distance is used
// directly as the parameter, and Position is not applied, unlike in point_at_parameter.
bool Ifc_Polynomial_Curve::point_at_distance(double d, OpenGL::Vector3d& out) {
    out.x += polynomial(CoefficientsX, d);
    out.y += polynomial(CoefficientsY, d);
    out.z += polynomial(CoefficientsZ, d);
    return true;
}

OpenGL::Vector3d Ifc_Polynomial_Curve::point_at_parameter(double t) {
    OpenGL::Vector3d p(polynomial(CoefficientsX, t), polynomial(CoefficientsY, t),
                       polynomial(CoefficientsZ, t));
    if (Position != nullptr) {
        OpenGL::Matrix m;
        Position->apply_to_matrix(m);
        p = m.transformed_point(p);
    }
    return p;
}

double Ifc_Polynomial_Curve::parameter_of_point(const OpenGL::Vector3d& p) {
    const OpenGL::Vector3d q = local_point(Position, p);
    const OpenGL::Vector3d p0 = point_at_parameter(0);
    const OpenGL::Vector3d d = point_at_parameter(8) - p0;
    // Two points that nearly coincide give no direction to project on and would make the divisor
    // d.dot(d) close to 0.
    if (std::fabs(d.x) < 1e-6 && std::fabs(d.y) < 1e-6 && std::fabs(d.z) < 1e-6) return 0;
    return (q - p0).dot(d) / d.dot(d);
}

// Drawn as one line strip through the curve's points.
bool Ifc_Clothoid::has_line_geometry() const {
    // The cast lets this const method pass the curve to a helper that takes it as non-const.
    return curve_has_lines(const_cast<Ifc_Clothoid&>(*this));
}

void Ifc_Clothoid::draw_lines(const OpenGL::Matrix& matrix) {
    draw_curve_lines(*this, matrix);
}

bool Ifc_Clothoid::extend_line_bounds(const OpenGL::Matrix& matrix, OpenGL::Vector3d& min,
                                      OpenGL::Vector3d& max) {
    return curve_line_bounds(*this, matrix, min, max);
}
