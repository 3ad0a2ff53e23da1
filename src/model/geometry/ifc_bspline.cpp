/*
 * Evaluates B-spline curves and surfaces from the control points, knots and weights of a STEP
 * record, and finds the surface parameters nearest to a given point. The constructors read the
 * record and expand the knots; a vector that is too long is only noted there, and build_mesh
 * refuses it later. Points are sums of the terms from bspline_basis_terms, scaled by the virtual
 * weight() and divided by their total, so plain and rational shapes share one evaluator. A
 * surface's build_mesh fills a grid under a lock, and parameters_of_point searches that grid and
 * then refines its best sample through point_at.
 */
#include "model/geometry/ifc_bspline.h"

#include "model/core/ifc_placements.h"
#include "model/geometry/ifc_point_lists.h"
#include "model/registry/ifc_entity_registry.h"

#include "geometry/tessellation.h"
#include "step/step_entity.h"
#include "step/step_param.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <string>
#include <utility>

namespace {

// Files ask for at most degree + 1; a hostile multiplicity must not fill memory.
constexpr int32_t multiplicity_cap = 64;
// Ties the two limits together: a knot may repeat degree + 1 times, so the largest degree, 63,
// needs exactly the 64 repeats the cap allows.
static_assert(max_bspline_degree == multiplicity_cap - 1);
// A hostile knot count must not make the sample grid quadratic in the file size.
constexpr int grid_steps_cap = 400;

std::vector<int32_t> integer_list(const Step_Entity& record, uint32_t i) {
    std::vector<int32_t> out;
    const uint32_t n = record.list_count(i);
    for (uint32_t j = 0; j < n; ++j)
        out.push_back(step_param_integer(record.list_item(i, j)));
    return out;
}

// A null list, as for an absent parameter, reads as an empty vector.
std::vector<double> real_list(const Step_Param* list) {
    std::vector<double> out;
    const uint32_t n = list == nullptr ? 0 : list->list_size();
    for (uint32_t j = 0; j < n; ++j)
        out.push_back(step_param_real(list->item(j)));
    return out;
}

// A file's degree may be the largest integer: clamped before the one is added.
int32_t max_multiplicity(int32_t degree) {
    // Degree 3 gives 4, a negative degree gives 1, and the largest integer gives 63 + 1 = 64.
    return std::clamp(degree, 0, multiplicity_cap - 1) + 1;
}

// Null for anything but a reference, so the payload is read as an id only when the tag says it is
// one.
Ifc_Cartesian_Point* point_of(const Step_Param* item) {
    if (item == nullptr || item->tag != step_tag::reference) return nullptr;
    return entity_of_step_id_as<Ifc_Cartesian_Point>(item->payload.integer);
}

// Knots can call for more control points than the list holds; a term past the end then counts as
// the origin instead of reading outside the vector.
OpenGL::Vector3d coordinates_or_origin(const std::vector<Ifc_Cartesian_Point*>& points, std::size_t k) {
    return k < points.size() ? points[k]->coordinates() : OpenGL::Vector3d(0, 0, 0);
}

// The number of whole steps between start and end, whatever the sign of either difference. A range
// of 1 with a step of 1/16 gives 16.
int grid_steps(double start, double end, double step) {
    const double n = std::trunc(std::fabs(end - start) / std::fabs(step));
    // A zero step divides to infinity or to no number; both give 0 steps here.
    if (!std::isfinite(n) || n < 0) return 0;
    // The cap is tested before the cast, because converting a double beyond the range of int is
    // undefined.
    return n > grid_steps_cap ? grid_steps_cap : static_cast<int>(n);
}

constexpr Reason_Text limit_bspline_curve_knots{
    "txt_limit_bspline_curve_knots",
    u"A B-spline curve of %d knots is beyond the %d knots a B-spline curve may have."};
constexpr Reason_Text limit_bspline_surface_knots{
    "txt_limit_bspline_surface_knots",
    u"A B-spline surface of %d knots is beyond the %d knots a B-spline surface may have."};

// A knot vector beyond the bound fails the item's build with a message.
void check_knots_bound(const Reason_Text& limit, std::size_t knots_beyond, std::size_t knots_bound) {
    // The two counts fill the two %d of the message in this order: the length found, then the
    // bound.
    if (knots_beyond != 0) throw OpenGL::Tess_Limit_Error({limit, {knots_beyond, knots_bound}});
}

bool all_finite(const std::vector<double>& numbers) {
    return std::all_of(numbers.begin(), numbers.end(), [](double v) { return std::isfinite(v); });
}

// A null point passes as finite, and so does an empty list.
bool all_finite(const std::vector<Ifc_Cartesian_Point*>& points) {
    return std::all_of(points.begin(), points.end(), [](const Ifc_Cartesian_Point* p) {
        return p == nullptr || OpenGL::is_finite_vector(p->coordinates());
    });
}

// A control point, knot or weight read past what a double holds gives the curve or surface points
// of no number, or none where it weighs: the shape would be drawn in part. Its item is refused.
void refuse_not_finite(bool finite) {
    if (!finite) throw OpenGL::Tess_Limit_Error(Text_Reason(OpenGL::shape_points_not_finite));
}

// Two steps per knot and two more: 7 knots over 0 to 1 give 1/16. With no knots the step is half
// the range.
double knot_step(const std::vector<double>& knots, double start, double end) {
    if (knots.empty()) return std::fabs(end - start) / 2;
    return std::fabs(end - start) / (2.0 * static_cast<double>(knots.size()) + 2);
}

} // namespace

// For example knots -1, 0, 1 with multiplicities 3, 1, 3 shift to 0, 1, 2, divide by 2 and expand
// to 0, 0, 0, 0.5, 1, 1, 1. Only a negative start is shifted: 2, 3, 4 become 0.5, 0.75, 1, so the
// range need not begin at 0.
std::vector<double> expand_knots(const std::vector<int32_t>& multiplicities, std::vector<double> knots,
                                 int32_t max_multiplicity) {
    std::vector<double> expanded;
    const std::size_t n = std::min(multiplicities.size(), knots.size());
    // This return also guards the two element searches below, whose results are dereferenced and
    // need a knot to point at.
    if (n == 0) return expanded;
    const double smallest = *std::min_element(knots.begin(), knots.end());
    if (smallest < 0)
        for (double& k : knots)
            k += std::fabs(smallest);
    // Checked after the shift, which can itself overflow, and before the sort, whose comparison
    // needs numbers that can be ordered.
    for (double k : knots)
        if (!std::isfinite(k)) return expanded;
    // The largest is taken over all knots, including those without a multiplicity: 0, 1, 2 with
    // multiplicities 2, 2 expand to 0, 0, 0.5, 0.5.
    const double last = *std::max_element(knots.begin(), knots.end());
    // Knots out of order are taken in order (a falling vector is reversed), each with its own
    // multiplicity.
    std::vector<std::pair<double, int32_t>> pairs;
    pairs.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        pairs.emplace_back(knots[i], multiplicities[i]);
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [knot, multiplicity] : pairs) {
        // A largest knot of practically zero is not divided by, so a vector of zeros stays zeros.
        const double k = std::fabs(last) > 1e-8 ? knot / last : knot;
        // A multiplicity of zero or less makes the loop below run no times, which drops the knot.
        const int32_t times = std::min(multiplicity, max_multiplicity);
        for (int32_t r = 0; r < times; ++r)
            expanded.push_back(k);
    }
    return expanded;
}

// Starts from the degree 0 terms and raises them in place to the wanted degree. For knots 0, 0, 0,
// 0.5, 1, 1, 1, degree 2 and u = 0.25, the span is k = 2; the values go from 1 to 0.5, 0.5 and
// then to 0.25, 0.625, 0.125, and the function returns 0. The final terms add up to 1.
std::size_t bspline_basis_terms(const std::vector<double>& t, int32_t degree, double u,
                                std::vector<double>& values) {
    values.clear();
    const std::size_t m = t.size();
    // At least degree + 2 knots are needed for one basis function. The check also keeps the
    // unsigned m - d - 2 below from wrapping.
    if (degree < 0 || degree > max_bspline_degree || m < static_cast<std::size_t>(degree) + 2) return 0;
    const std::size_t p = static_cast<std::size_t>(degree);
    // The terms that may differ from zero at the level, lo .. hi: at the first, the span that
    // holds u (none before the first knot); at each further level one more below. Beyond the last
    // knot every term starts at 1. Term k is values[k - base]; the one above the span, read at
    // each level, stays 0.
    std::size_t lo = 0;
    std::size_t hi = m - 2;
    std::size_t base = 0;
    if (u >= t.back()) {
        values.assign(m - 1, 1.0);
    } else {
        const auto above = std::upper_bound(t.begin(), t.end(), u);
        // Before the first knot no span holds u: the caller gets an empty list and must not read
        // the returned 0 as a term.
        if (above == t.begin()) return 0;
        lo = hi = static_cast<std::size_t>(above - t.begin()) - 1;
        // The window reaches down by one term per level, so p below the span is the lowest index
        // ever written, stopping at 0.
        base = lo > p ? lo - p : 0;
        // From base to the span, plus one zero above it: at most p + 2 entries, however long the
        // knot vector is.
        values.assign(hi - base + 2, 0.0);
        values[lo - base] = 1;
    }
    for (std::size_t d = 1; d <= p; ++d) {
        if (lo > 0) --lo;
        // Term k reads knot k + d + 1, so the last usable k falls by one with each level.
        hi = std::min(hi, m - d - 2);
        // k must rise: each term overwrites its own slot and reads the slot above, which has to
        // hold the previous level still.
        for (std::size_t k = lo; k <= hi; ++k) {
            const double a = t[k + d] - t[k];
            const double b = t[k + d + 1] - t[k + 1];
            // Repeated knots make these denominators zero; such a half counts 0, which is how
            // clamped ends work.
            const double left = std::fabs(a) > 1e-8 ? (u - t[k]) / a * values[k - base] : 0;
            const double right = std::fabs(b) > 1e-8 ? (t[k + d + 1] - u) / b * values[k + 1 - base] : 0;
            values[k - base] = left + right;
        }
    }
    // The tail goes first, since erasing the front would shift the positions that hi refers to.
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(hi - base + 1), values.end());
    values.erase(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(lo - base));
    return lo;
}

std::vector<double> bspline_basis(const std::vector<double>& t, int32_t degree, double u) {
    const std::size_t m = t.size();
    if (degree < 0 || degree > max_bspline_degree || m < static_cast<std::size_t>(degree) + 2) return {};
    std::vector<double> terms;
    const std::size_t first = bspline_basis_terms(t, degree, u, terms);
    // One entry per basis function, all zero at first: 7 knots of degree 2 give 4. Before the
    // first knot nothing is copied and all stay zero.
    std::vector<double> n(m - static_cast<std::size_t>(degree) - 1);
    std::copy(terms.begin(), terms.end(), n.begin() + static_cast<std::ptrdiff_t>(first));
    return n;
}

// ---------------------------------------------------------------- curves

Ifc_BSpline_Curve_With_Knots::Ifc_BSpline_Curve_With_Knots(const Step_Entity& record)
    : Ifc_BSpline_Curve(record) {
    KnotMultiplicities = integer_list(record, 5);
    Knots = real_list(step_param_at(record.params, 6));
    KnotSpec = record.get_enum(7);
    if (Knots.empty()) {
        // Without knots: a clamped uniform-free vector, Degree + 1 zeros then ones.
        const std::size_t p = static_cast<std::size_t>(std::clamp(Degree, 0, multiplicity_cap));
        // Degree 2 with 4 control points gives 7 knots: 0, 0, 0, 1, 1, 1, 1.
        const std::size_t total = ControlPointsList.size() + p + 1;
        for (std::size_t i = 0; i < total; ++i)
            Knots.push_back(i <= p ? 0.0 : 1.0);
        // The repeats are already written out, so each knot counts once. Multiplicities read from
        // the record are replaced, since they would pair with the wrong knots.
        KnotMultiplicities.assign(total, 1);
    }
    expanded_knots = expand_knots(KnotMultiplicities, Knots, max_multiplicity(Degree));
    // The constructor does not fail: it keeps the length for the message, frees the vector, and
    // leaves it to build_mesh to throw.
    if (expanded_knots.size() > max_bspline_knots) {
        knots_beyond = expanded_knots.size();
        expanded_knots.clear();
    }
}

void Ifc_BSpline_Curve_With_Knots::build_mesh() {
    // Held through the checks and the sampling, and released as well when a check throws.
    const std::lock_guard<std::mutex> guard(build_lock_);
    check_knots_bound(limit_bspline_curve_knots, knots_beyond, max_bspline_knots);
    refuse_not_finite(all_finite(Knots) && all_finite(ControlPointsList));
    // The weights belong to the derived class, while the refusal has to happen here, before any
    // point is sampled.
    if (const auto* rational = dynamic_cast<const Ifc_Rational_BSpline_Curve_With_Knots*>(this))
        refuse_not_finite(all_finite(rational->WeightsData));
    sample_points();
}

double Ifc_BSpline_Curve_With_Knots::weight(std::size_t) const {
    return 1;
}

// The curve is defined between knots p and n - p - 1. At or outside these ends the result is the
// first or last control point, so the basis is evaluated only strictly between them.
OpenGL::Vector3d Ifc_BSpline_Curve_With_Knots::point_at_parameter(double u) {
    const std::vector<double>& t = expanded_knots;
    const std::size_t n = t.size();
    const std::size_t p = static_cast<std::size_t>(std::max(Degree, 0));
    const OpenGL::Vector3d first = coordinates_or_origin(ControlPointsList, 0);
    // The length test stands first because t[p] exists only when it passes.
    if (n < p + 2 || Degree > max_bspline_degree || u <= t[p]) return first;
    if (u >= t[n - p - 1]) return ControlPointsList.empty() ? first : ControlPointsList.back()->coordinates();
    // The terms that are zero add nothing to either sum.
    std::vector<double> basis;
    const std::size_t lowest = bspline_basis_terms(t, static_cast<int32_t>(p), u, basis);
    OpenGL::Vector3d sum(0, 0, 0);
    double total = 0;
    for (std::size_t i = 0; i < basis.size(); ++i) {
        const std::size_t k = lowest + i;
        const double w = basis[i] * weight(k);
        sum += OpenGL::Vector3d::scaled(coordinates_or_origin(ControlPointsList, k), w);
        total += w;
    }
    // For a rational curve this division is part of the formula. A total near zero leaves the sum
    // undivided rather than blowing it up.
    if (std::fabs(total) > 1e-8) sum *= 1 / total;
    return sum;
}

double Ifc_BSpline_Curve_With_Knots::start_parameter() {
    return expanded_knots.empty() ? 0 : expanded_knots.front();
}

double Ifc_BSpline_Curve_With_Knots::end_parameter() {
    return expanded_knots.empty() ? 1 : expanded_knots.back();
}

// 7 expanded knots over 0 to 1 give a step of 1/8. An empty vector uses the control points
// instead: 4 of them give 1/9 of the default range 0 to 1.
double Ifc_BSpline_Curve_With_Knots::parameter_step() {
    if (expanded_knots.empty()) return 1.0 / (2.0 * static_cast<double>(ControlPointsList.size()) + 1);
    return std::fabs(end_parameter() - start_parameter()) / (static_cast<double>(expanded_knots.size()) + 1);
}

Ifc_Rational_BSpline_Curve_With_Knots::Ifc_Rational_BSpline_Curve_With_Knots(const Step_Entity& record)
    : Ifc_BSpline_Curve_With_Knots(record) {
    WeightsData = real_list(step_param_at(record.params, 8));
}

double Ifc_Rational_BSpline_Curve_With_Knots::weight(std::size_t k) const {
    return k < WeightsData.size() ? WeightsData[k] : 1;
}

// ---------------------------------------------------------------- surfaces

Ifc_BSpline_Surface::Ifc_BSpline_Surface(const Step_Entity& record) : Ifc_Bounded_Surface(record) {
    UDegree = record.get_integer(0);
    VDegree = record.get_integer(1);
    const uint32_t rows = record.list_count(2);
    for (uint32_t i = 0; i < rows; ++i) {
        const Step_Param* row = record.list_item(2, i);
        std::vector<Ifc_Cartesian_Point*> points;
        // A missing row is still stored, as an empty one, so that the rows after it keep their
        // index in the u direction.
        const uint32_t n = row == nullptr ? 0 : row->list_size();
        // Entries that are no point are left out, so rows may differ in length but hold no null;
        // point_at dereferences them without a test.
        for (uint32_t j = 0; j < n; ++j)
            if (Ifc_Cartesian_Point* p = point_of(row->item(j))) points.push_back(p);
        ControlPointsList.push_back(std::move(points));
    }
    SurfaceForm = record.get_enum(3);
    UClosed = record.get_boolean(4);
    VClosed = record.get_boolean(5);
    SelfIntersect = record.get_boolean(6);
}

void Ifc_BSpline_Surface::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    // A surface already visited is left alone, so one reached along several paths does not have
    // its points renumbered again.
    if (visited) return;
    for (const auto& row : ControlPointsList)
        for (Ifc_Cartesian_Point* p : row)
            renumber_entity(p, target, source);
    Ifc_Bounded_Surface::renumber(target, source);
}

void Ifc_BSpline_Surface::build_grid() {
    const double du = u_step();
    const double dv = v_step();
    const double us = u_start();
    const double vs = v_start();
    const int nu = grid_steps(us, u_end(), du);
    const int nv = grid_steps(vs, v_end(), dv);
    // u runs fastest, and both vectors grow together, so an index means the same sample in each.
    // With 7 expanded knots in both directions there are 16 steps and, with the margins, 19
    // samples a side: 361 points.
    for (int j = -1; j <= nv + 1; ++j)
        for (int i = -1; i <= nu + 1; ++i) {
            const double u = us + i * du;
            const double v = vs + j * dv;
            sample_points.push_back(point_at(u, v));
            sample_parameters.push_back(Surface_Parameters{u, v});
        }
}

void Ifc_BSpline_Surface::build_mesh() {
    // The test for a finished grid lies inside the lock, so a second thread waits for the whole
    // grid instead of reading one being filled.
    std::lock_guard<std::mutex> guard(build_lock_);
    if (!sample_points.empty() && !sample_parameters.empty()) return;
    sample_points.clear();
    sample_parameters.clear();
    build_grid();
}

Surface_Parameters Ifc_BSpline_Surface::parameters_of_point(const OpenGL::Vector3d& p) {
    // A virtual call: for a surface with knots it runs the checks of the derived class first, so
    // this search can throw as build_mesh does.
    build_mesh();
    Surface_Parameters best{};
    double nearest = DBL_MAX;
    for (std::size_t k = 0; k < sample_points.size(); ++k) {
        const OpenGL::Vector3d d = sample_points[k] - p;
        const double squared = d.dot(d);
        // The strict comparison keeps the earliest of equally near samples and passes over
        // distances that are no number.
        if (squared < nearest) {
            nearest = squared;
            best = sample_parameters[k];
        }
    }
    // No usable sample was found, so there is nothing to refine and the default parameters go
    // back.
    if (nearest == DBL_MAX) return best;
    return refine_parameters(p, best);
}

// Gauss-Newton steps on the squared distance, with derivatives by differences,
// each step halved until it comes nearer; the grid's answer when none does. The
// parameters stay inside the range, where the surface is defined.
Surface_Parameters Ifc_BSpline_Surface::refine_parameters(const OpenGL::Vector3d& p, Surface_Parameters uv) {
    // These bound the cost: a step takes 5 evaluations for derivatives and residual and at most 3
    // * 10 trials, so 40 steps stay within 1400 surface points.
    constexpr int max_steps = 40;
    constexpr int max_halvings = 10;
    const double u0 = u_start(), u1 = u_end(), v0 = v_start(), v1 = v_end();
    // Written as negations so that a range end that is no number is turned away as well as an
    // empty or reversed range.
    if (!(u1 > u0) || !(v1 > v0) || !std::isfinite(u1 - u0) || !std::isfinite(v1 - v0)) return uv;
    const auto clamp_uv = [&](Surface_Parameters q) {
        q.u = std::clamp(q.u, u0, u1);
        q.v = std::clamp(q.v, v0, v1);
        return q;
    };
    const auto squared_distance_at = [&](const Surface_Parameters& q) {
        const OpenGL::Vector3d d = point_at(q.u, q.v) - p;
        return d.dot(d);
    };
    // Kept as it came, before clamping: a sample from the margin of the grid may lie one step
    // outside the range.
    const Surface_Parameters grid = uv;
    uv = clamp_uv(uv);
    double current = squared_distance_at(uv);
    const double hu = (u1 - u0) * 1e-6, hv = (v1 - v0) * 1e-6;
    for (int step = 0; step < max_steps && current > 0; ++step) {
        // One-sided at the ends of the range.
        const double ua = std::max(u0, uv.u - hu), ub = std::min(u1, uv.u + hu);
        const double va = std::max(v0, uv.v - hv), vb = std::min(v1, uv.v + hv);
        const OpenGL::Vector3d su =
            OpenGL::Vector3d::scaled(point_at(ub, uv.v) - point_at(ua, uv.v), 1 / (ub - ua));
        const OpenGL::Vector3d sv =
            OpenGL::Vector3d::scaled(point_at(uv.u, vb) - point_at(uv.u, va), 1 / (vb - va));
        const OpenGL::Vector3d r = p - point_at(uv.u, uv.v);
        // The entries of the 2 by 2 normal equations: a and c are the squared lengths of the two
        // tangents, b their dot product.
        const double a = su.dot(su), b = su.dot(sv), c = sv.dot(sv);
        const double det = a * c - b * b;
        // A tangent of zero length, as where an edge of the surface shrinks to a point, would be
        // divided by below, so the search ends with what it has.
        if (!std::isfinite(det) || !(a > 0) || !(c > 0)) break;
        // The joint step first; where the surface bends too much for it (or at an
        // end of the range, which the point slides along), a step along v alone,
        // then along u alone.
        std::array<std::array<double, 2>, 3> tries{{{0, 0}, {0, sv.dot(r) / c}, {su.dot(r) / a, 0}}};
        // det / (a * c) is the squared sine of the angle between the tangents, so the test does
        // not depend on the size of the model. Nearly parallel tangents leave only the single
        // steps.
        if (det > 1e-14 * a * c) {
            // Cramer's rule. With tangents (2, 0, 0) and (0, 4, 0) and a residual (1, 2, 0), a =
            // 4, b = 0, c = 16, det = 64, and both du and dv come to 0.5.
            const double du = (c * su.dot(r) - b * sv.dot(r)) / det;
            const double dv = (a * sv.dot(r) - b * su.dot(r)) / det;
            // Held means at an end of the range with the step pointing outwards. Clamping would
            // cancel that half of a joint step whose other half was computed to go with it.
            const bool u_held = (uv.u <= u0 && du < 0) || (uv.u >= u1 && du > 0);
            const bool v_held = (uv.v <= v0 && dv < 0) || (uv.v >= v1 && dv > 0);
            if (!u_held && !v_held) tries[0] = {du, dv};
            // With v held, the step along u alone is the one likely to get nearer, so it is tried
            // first.
            if (v_held) std::swap(tries[1], tries[2]);
        }
        bool nearer = false;
        Surface_Parameters next = uv;

        for (const std::array<double, 2>& d : tries) {
            // A joint step that was ruled out is still 0, 0 and is passed over here.
            if (d[0] == 0 && d[1] == 0) continue;
            double t = 1;
            // The factor runs 1, 1/2, 1/4 down to 1/512.
            for (int k = 0; k < max_halvings && !nearer; ++k, t /= 2) {
                next = clamp_uv(Surface_Parameters{uv.u + t * d[0], uv.v + t * d[1]});
                const double distance = squared_distance_at(next);
                // Only a true gain is accepted, so the distance falls with every step; a trial
                // clamped back to where it started fails here.
                if (distance < current) {
                    current = distance;
                    nearer = true;
                }
            }
            if (nearer) break;
        }
        if (!nearer) break;
        // Measured before uv is overwritten, and relative to the range, so that wide and narrow
        // parameter ranges stop at the same precision.
        const bool settled =
            std::fabs(next.u - uv.u) <= 1e-13 * (u1 - u0) && std::fabs(next.v - uv.v) <= 1e-13 * (v1 - v0);
        uv = next;
        if (settled) break;
    }
    return std::isfinite(uv.u) && std::isfinite(uv.v) ? uv : grid;
}

Ifc_BSpline_Surface_With_Knots::Ifc_BSpline_Surface_With_Knots(const Step_Entity& record)
    : Ifc_BSpline_Surface(record) {
    UMultiplicities = integer_list(record, 7);
    VMultiplicities = integer_list(record, 8);
    UKnots = real_list(step_param_at(record.params, 9));
    VKnots = real_list(step_param_at(record.params, 10));
    KnotSpec = record.get_enum(11);
    expanded_u_knots = expand_knots(UMultiplicities, UKnots, max_multiplicity(UDegree));
    expanded_v_knots = expand_knots(VMultiplicities, VKnots, max_multiplicity(VDegree));
    // One vector beyond the bound empties both, so no evaluation mixes a real range with a default
    // one; the longer length goes into the message.
    if (expanded_u_knots.size() > max_bspline_surface_knots ||
        expanded_v_knots.size() > max_bspline_surface_knots) {
        knots_beyond = std::max(expanded_u_knots.size(), expanded_v_knots.size());
        expanded_u_knots.clear();
        expanded_v_knots.clear();
    }
}

// The checks run on every call, also when the grid exists. They come before the base call, so a
// refused surface never starts its grid.
void Ifc_BSpline_Surface_With_Knots::build_mesh() {
    check_knots_bound(limit_bspline_surface_knots, knots_beyond, max_bspline_surface_knots);
    bool finite = all_finite(UKnots) && all_finite(VKnots);
    for (const std::vector<Ifc_Cartesian_Point*>& row : ControlPointsList)
        finite = finite && all_finite(row);
    if (const auto* rational = dynamic_cast<const Ifc_Rational_BSpline_Surface_With_Knots*>(this))
        for (const std::vector<double>& row : rational->WeightsData)
            finite = finite && all_finite(row);
    refuse_not_finite(finite);
    Ifc_BSpline_Surface::build_mesh();
}

double Ifc_BSpline_Surface_With_Knots::weight(std::size_t, std::size_t) const {
    return 1;
}

// Sums over the product of the two bases. A parameter before the first knot has no terms, and the
// result is then the origin.
OpenGL::Vector3d Ifc_BSpline_Surface_With_Knots::point_at(double u, double v) {
    // The terms that are zero add nothing to either sum.
    std::vector<double> nu, nv;
    const std::size_t first_u = bspline_basis_terms(expanded_u_knots, UDegree, u, nu);
    const std::size_t first_v = bspline_basis_terms(expanded_v_knots, VDegree, v, nv);
    OpenGL::Vector3d sum(0, 0, 0);
    double total = 0;
    // Terms without a control point are left out of both the sum and the total, here by row and
    // below by column, so the points present share the whole weight.
    for (std::size_t a = 0; a < nu.size() && first_u + a < ControlPointsList.size(); ++a) {
        const std::size_t i = first_u + a;
        if (nu[a] == 0) continue;
        const std::vector<Ifc_Cartesian_Point*>& row = ControlPointsList[i];
        for (std::size_t b = 0; b < nv.size() && first_v + b < row.size(); ++b) {
            const std::size_t j = first_v + b;
            const double w = nu[a] * nv[b] * weight(i, j);
            sum += OpenGL::Vector3d::scaled(row[j]->coordinates(), w);
            total += w;
        }
    }
    // Beyond the last knot the terms no longer add up to 1, so a plain surface needs this division
    // too.
    if (std::fabs(total) > 1e-6) sum *= 1 / total;
    return sum;
}

double Ifc_BSpline_Surface_With_Knots::u_start() {
    return expanded_u_knots.empty() ? 0 : expanded_u_knots.front();
}
double Ifc_BSpline_Surface_With_Knots::u_end() {
    return expanded_u_knots.empty() ? 1 : expanded_u_knots.back();
}
double Ifc_BSpline_Surface_With_Knots::v_start() {
    return expanded_v_knots.empty() ? 0 : expanded_v_knots.front();
}
double Ifc_BSpline_Surface_With_Knots::v_end() {
    return expanded_v_knots.empty() ? 1 : expanded_v_knots.back();
}
double Ifc_BSpline_Surface_With_Knots::u_step() {
    return knot_step(expanded_u_knots, u_start(), u_end());
}
double Ifc_BSpline_Surface_With_Knots::v_step() {
    return knot_step(expanded_v_knots, v_start(), v_end());
}

// The base constructor has already read the points and expanded the knots; weights are stored by
// row and column like the control points.
Ifc_Rational_BSpline_Surface_With_Knots::Ifc_Rational_BSpline_Surface_With_Knots(const Step_Entity& record)
    : Ifc_BSpline_Surface_With_Knots(record) {
    const uint32_t rows = record.list_count(12);
    for (uint32_t i = 0; i < rows; ++i)
        WeightsData.push_back(real_list(record.list_item(12, i)));
}

double Ifc_Rational_BSpline_Surface_With_Knots::weight(std::size_t i, std::size_t j) const {
    // Lists of any shape are accepted: a short row only makes its missing entries weigh 1.
    if (i >= WeightsData.size() || j >= WeightsData[i].size()) return 1;
    return WeightsData[i][j];
}
