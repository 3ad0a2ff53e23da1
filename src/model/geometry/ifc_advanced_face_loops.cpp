// The boundary stage of advanced faces: every edge curve of a B-rep is sampled
// once, and each face strings the shared samples of its edges into loops in its
// surface's parameter plane. Two faces on either side of an edge so meet at the
// same points, which is what lets the B-rep's mesh close.
#include "model/geometry/ifc_advanced_brep.h"

#include "model/core/ifc_curves.h"
#include "model/core/ifc_placements.h"
#include "model/core/ifc_trimmed_curve.h"
#include "model/geometry/ifc_bspline.h"
#include "model/geometry/ifc_elementary_surfaces.h"

#include "geometry/tessellation.h"
#include "step/generated/ifc_entity_types.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double pi = 3.141592653589793;
constexpr double two_pi = 2 * pi;
constexpr int max_edge_samples = 300;
// Trimmed curves of trimmed curves are followed this deep to their basis.
constexpr int max_basis_depth = 8;
// Two consecutive boundary points closer than this are one point.
constexpr double same_point = 1e-9;

// Whether the surface's own placement is of numbers: one read past what a double holds gives
// every boundary point parameters of no number.
bool placement_finite(const Ifc_Surface* surface) {
    const Ifc_Axis2_Placement3D* position = nullptr;
    if (const auto* elementary = dynamic_cast<const Ifc_Elementary_Surface*>(surface))
        position = elementary->Position;
    else if (const auto* swept = dynamic_cast<const Ifc_Swept_Surface*>(surface))
        position = swept->Position;
    if (position == nullptr) return true;
    OpenGL::Matrix m;
    position->apply_to_matrix(m);
    return std::all_of(std::begin(m.m), std::end(m.m), [](double v) { return std::isfinite(v); });
}

// A trimmed curve is sampled on its basis between the edge's vertices: the trims
// only repeat what the vertices say, and the basis has the periodic parameter.
Ifc_Curve* sampled_curve(Ifc_Curve* curve, bool& sense) {
    for (int depth = 0; depth < max_basis_depth; ++depth) {
        auto* trimmed = dynamic_cast<Ifc_Trimmed_Curve*>(curve);
        if (trimmed == nullptr || trimmed->BasisCurve == nullptr) break;
        if (!trimmed->SenseAgreement) sense = !sense;
        curve = trimmed->BasisCurve;
    }
    return curve;
}

// The parameter span from ts to te along the curve's sense; a closed curve is
// periodic over 2 pi, and an edge from a vertex back to itself goes once round.
double edge_span(Ifc_Curve& curve, bool sense, bool one_vertex, double& ts, double& te) {
    if (curve.is_closed()) {
        double forward = std::fmod(te - ts, two_pi);
        if (forward < 0) forward += two_pi;
        if (one_vertex || forward < 1e-8 || forward > two_pi - 1e-8) return sense ? two_pi : -two_pi;
        return sense ? forward : forward - two_pi;
    }
    if (one_vertex && std::fabs(te - ts) < 1e-8) {
        ts = sense ? curve.start_parameter() : curve.end_parameter();
        te = sense ? curve.end_parameter() : curve.start_parameter();
    }
    return te - ts;
}

std::vector<OpenGL::Vector3d> sample_edge(const Ifc_Edge_Curve& edge) {
    OpenGL::Vector3d ps, pe;
    if (edge.EdgeGeometry == nullptr || !vertex_point(edge.EdgeStart, ps) || !vertex_point(edge.EdgeEnd, pe))
        return {};
    bool sense = edge.SameSense;
    Ifc_Curve* curve = sampled_curve(edge.EdgeGeometry, sense);
    if (dynamic_cast<Ifc_Line*>(curve) != nullptr) return {ps, pe};
    curve->build_mesh();
    const bool one_vertex = edge.EdgeStart == edge.EdgeEnd || OpenGL::distance(ps, pe) < same_point;
    double ts = curve->parameter_of_point(ps);
    double te = curve->parameter_of_point(pe);
    const double span = edge_span(*curve, sense, one_vertex, ts, te);
    const double h = std::fabs(curve->parameter_step());
    std::vector<OpenGL::Vector3d> points{ps};
    if (std::isfinite(span) && std::isfinite(ts) && h > 0 && std::isfinite(h)) {
        const double quotient = std::ceil(std::fabs(span) / h - 1e-9);
        const int n = quotient < 1                  ? 1
                      : quotient > max_edge_samples ? max_edge_samples
                                                    : static_cast<int>(quotient);
        for (int k = 1; k < n; ++k)
            points.push_back(curve->point_at_parameter(ts + span * k / n));
    }
    points.push_back(pe);
    return points;
}

double squared_length(const OpenGL::Vector3d& v) {
    return v.dot(v);
}

// Twice the signed area of a parameter loop (positive counter-clockwise).
double signed_area(const std::vector<OpenGL::Vector3d>& loop) {
    double sum = 0;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const OpenGL::Vector3d& a = loop[i];
        const OpenGL::Vector3d& b = loop[(i + 1) % loop.size()];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum;
}

void shift_u(Face_Loop& loop, double by) {
    for (OpenGL::Vector3d& q : loop.parameters)
        q.x += by;
}

} // namespace

const std::vector<OpenGL::Vector3d>& Edge_Samples::of(const Ifc_Edge_Curve& edge) {
    const auto found = samples_.find(&edge);
    if (found != samples_.end()) return found->second;
    return samples_.emplace(&edge, sample_edge(edge)).first->second;
}

// Takes the shared samples of every edge, in the loop's direction; edges without
// curve geometry or vertices are passed over.
void Ifc_Advanced_Face::sample_bound(Face_Loop& loop, const Ifc_Face_Bound& bound, Edge_Samples& edges) {
    const bool forward = bound.Orientation != 0;
    if (auto* poly_loop = dynamic_cast<Ifc_Poly_Loop*>(bound.Bound)) {
        std::vector<OpenGL::Vector3d> points;
        poly_loop->collect_points(points, forward);
        for (const OpenGL::Vector3d& p : points)
            add_loop_point(loop, p);
        if (loop.points.size() > 1 &&
            OpenGL::distance(loop.points.front(), loop.points.back()) < same_point) {
            loop.points.pop_back();
            loop.parameters.pop_back();
        }
        return;
    }
    const auto* edge_loop = dynamic_cast<const Ifc_Edge_Loop*>(bound.Bound);
    if (edge_loop == nullptr) return;
    const uint32_t count = edge_loop->EdgeList.count();
    for (uint32_t idx = 0; idx < count; ++idx) {
        const Ifc_Oriented_Edge* oriented = edge_loop->EdgeList[forward ? idx : count - 1 - idx];
        const auto* edge = dynamic_cast<const Ifc_Edge_Curve*>(oriented->EdgeElement);
        if (edge == nullptr) continue;
        const std::vector<OpenGL::Vector3d>& points = edges.of(*edge);
        if (oriented->Orientation == forward)
            for (const OpenGL::Vector3d& p : points)
                add_loop_point(loop, p);
        else
            for (auto p = points.rbegin(); p != points.rend(); ++p)
                add_loop_point(loop, *p);
        // A loop that lists one edge a thousand times: refused as its polygon would be.
        if (loop.points.size() > OpenGL::tess_max_polygon_vertices)
            throw OpenGL::Tess_Limit_Error(
                {OpenGL::limit_polygon_points, {loop.points.size(), OpenGL::tess_max_polygon_vertices}});
    }
    if (loop.points.size() > 1 && OpenGL::distance(loop.points.front(), loop.points.back()) < same_point) {
        loop.points.pop_back();
        loop.parameters.pop_back();
    }
}

void Ifc_Advanced_Face::add_loop_point(Face_Loop& loop, const OpenGL::Vector3d& p) {
    // A vertex or an edge's point read past what a double holds: the face would be drawn without
    // it, or not at all, and the rest of the solid without a word.
    if (!OpenGL::is_finite_vector(p))
        throw OpenGL::Tess_Limit_Error(Text_Reason(OpenGL::shape_points_not_finite));
    if (!loop.points.empty() && OpenGL::distance(loop.points.back(), p) < same_point) return;
    Surface_Parameters uv = surface_parameters(p);
    surface_->unwrap_parameter(uv, loop.parameters);
    if (!std::isfinite(uv.u) || !std::isfinite(uv.v)) {
        if (!placement_finite(surface_))
            throw OpenGL::Tess_Limit_Error(Text_Reason(OpenGL::shape_points_not_finite));
        return;
    }
    loop.parameters.emplace_back(uv.u, uv.v, 0);
    loop.points.push_back(p);
    param_min.u = std::min(param_min.u, uv.u);
    param_min.v = std::min(param_min.v, uv.v);
    param_max.u = std::max(param_max.u, uv.u);
    param_max.v = std::max(param_max.v, uv.v);
}

// A boundary point of a B-spline face that lies off the surface, where the edge
// runs beyond the surface's parameter range, has as its nearest point of the
// range one on the range's border, often far along it from its neighbours'; the
// loop then folds over or collapses in (u, v). Such a point keeps its 3-D point
// but takes parameters between those of the nearest points on the surface before
// and after it, in proportion to the lengths along the loop.
void Ifc_Advanced_Face::mend_off_surface_parameters(Face_Loop& loop) {
    // Off the surface by more than this fraction of the shorter segment beside it.
    constexpr double off_fraction = 0.15;
    const std::size_t n = loop.points.size();
    if (n < 4 || dynamic_cast<Ifc_BSpline_Surface*>(surface_) == nullptr) return;
    std::vector<char> off(n, 0);
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const OpenGL::Vector3d& p = loop.points[i];
        const double before = OpenGL::distance(p, loop.points[(i + n - 1) % n]);
        const double after = OpenGL::distance(p, loop.points[(i + 1) % n]);
        const OpenGL::Vector3d& q = loop.parameters[i];
        const double gap = OpenGL::distance(surface_point(q.x, q.y), p);
        if (gap > off_fraction * std::min(before, after)) {
            off[i] = 1;
            ++count;
        }
    }
    if (count == 0 || count == n) return;
    std::size_t start = 0;
    while (off[start])
        ++start;
    // Each run of off points between two points on the surface, once round the loop.
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = (start + k) % n;
        if (off[i] || !off[(i + 1) % n]) continue;
        std::size_t j = (i + 1) % n;
        double length = 0;
        std::vector<double> along;
        while (off[j]) {
            length += OpenGL::distance(loop.points[(j + n - 1) % n], loop.points[j]);
            along.push_back(length);
            j = (j + 1) % n;
        }
        length += OpenGL::distance(loop.points[(j + n - 1) % n], loop.points[j]);
        if (!(length > 0)) continue;
        const OpenGL::Vector3d a = loop.parameters[i], b = loop.parameters[j];
        for (std::size_t m = 0; m < along.size(); ++m) {
            const double t = along[m] / length;
            loop.parameters[(i + 1 + m) % n] = a + OpenGL::Vector3d::scaled(b - a, t);
        }
    }
}

// Boundary points along a border of a B-spline surface's range come out of the
// search a hair inside or outside it, each differently; such a run zigzags in
// the parameter plane, and the tessellator takes the zigzag for loops that touch
// or cross. Parameters that near a border are put on it.
void Ifc_Advanced_Face::snap_to_range_border(Face_Loop& loop) {
    constexpr double near_border = 1e-4;
    if (dynamic_cast<Ifc_BSpline_Surface*>(surface_) == nullptr) return;
    const double u0 = surface_->u_start(), u1 = surface_->u_end();
    const double v0 = surface_->v_start(), v1 = surface_->v_end();
    if (!(u1 > u0) || !(v1 > v0)) return;
    const double du = near_border * (u1 - u0), dv = near_border * (v1 - v0);
    for (OpenGL::Vector3d& q : loop.parameters) {
        if (std::fabs(q.x - u0) < du) q.x = u0;
        if (std::fabs(q.x - u1) < du) q.x = u1;
        if (std::fabs(q.y - v0) < dv) q.y = v0;
        if (std::fabs(q.y - v1) < dv) q.y = v1;
    }
}

// On a sphere a pole is one point but a whole side of the parameter plane: a loop
// that runs up a meridian to the pole and leaves down another runs along v = +-pi / 2
// between their u in the plane. The pole point so becomes two parameter points (its
// 3-D point twice), and the loop after it moves by whole turns to go on from the
// second one. Which way round the pole the loop turns follows from the face's
// sense: seen along the face's normal the face lies to the left of its boundary,
// so going counter-clockwise in (u, v) the loop passes a north pole towards smaller
// u and a south pole towards larger u. Arriving and leaving on one meridian (a seam
// run up and down) goes once round.
void Ifc_Advanced_Face::open_sphere_poles(Face_Loop& loop) {
    const std::size_t n = loop.parameters.size();
    std::size_t start = 0;
    while (start < n && Ifc_Spherical_Surface::at_pole(loop.parameters[start].y))
        ++start;
    if (start == n) return;
    const double sense = SameSense ? 1 : -1;
    Face_Loop opened;
    double shift = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = (start + k) % n;
        OpenGL::Vector3d q = loop.parameters[i];
        if (!Ifc_Spherical_Surface::at_pole(q.y)) {
            q.x += shift;
            opened.parameters.push_back(q);
            opened.points.push_back(loop.points[i]);
            continue;
        }
        std::size_t j = (i + 1) % n;
        while (Ifc_Spherical_Surface::at_pole(loop.parameters[j].y))
            j = (j + 1) % n;
        const double before = opened.parameters.back().x;
        // The next point's u as the first pass left it, brought within a turn.
        const double after = loop.parameters[j].x + (j == start ? 0 : shift);
        const bool north = q.y > 0;
        double turn = std::fmod(sense * (north ? before - after : after - before), two_pi);
        if (turn < 0) turn += two_pi;
        if (turn < 1e-9) turn = two_pi;
        const double leave = before + (north ? -sense : sense) * turn;
        opened.parameters.emplace_back(before, q.y, 0);
        opened.points.push_back(loop.points[i]);
        opened.parameters.emplace_back(leave, q.y, 0);
        opened.points.push_back(loop.points[i]);
        if (j != start) shift += leave - after;
    }
    loop = std::move(opened);
    for (const OpenGL::Vector3d& q : loop.parameters) {
        param_min.u = std::min(param_min.u, q.x);
        param_max.u = std::max(param_max.u, q.x);
    }
}

// A loop once round a sphere (a parallel, where two hemispheres meet) bounds the
// cap on its left seen along the face's normal: the loop goes on up the seam to
// that pole, along it and back down, as a cylinder's band closes over its seam.
void Ifc_Advanced_Face::close_sphere_cap(Face_Loop& loop) {
    const int winding = loop_winding(loop);
    const OpenGL::Vector3d start = loop.parameters.front();
    const double end_u = start.x + winding * two_pi;
    const double pole = (winding > 0) == (SameSense != 0) ? pi / 2 : -pi / 2;
    const OpenGL::Vector3d top = surface_point(0, pole);
    loop.parameters.emplace_back(end_u, start.y, 0);
    loop.points.push_back(loop.points.front());
    loop.parameters.emplace_back(end_u, pole, 0);
    loop.points.push_back(top);
    loop.parameters.emplace_back(start.x, pole, 0);
    loop.points.push_back(top);
    param_min.u = std::min(param_min.u, std::min(start.x, end_u));
    param_max.u = std::max(param_max.u, std::max(start.x, end_u));
    param_min.v = std::min(param_min.v, pole);
    param_max.v = std::max(param_max.v, pole);
}

// How many times the loop goes round the surface's periodic u: the first point
// brought next to the last one differs from itself by that many turns.
int Ifc_Advanced_Face::loop_winding(const Face_Loop& loop) {
    if (loop.parameters.size() < 2) return 0;
    Surface_Parameters uv{loop.parameters.front().x, loop.parameters.front().y};
    surface_->unwrap_parameter(uv, loop.parameters);
    return static_cast<int>(std::lround((uv.u - loop.parameters.front().x) / two_pi));
}

// Two loops round a periodic surface (the two rims of a cylinder's side) become
// one band: the first rim, then the second from its sample nearest the first
// rim's start, joined by a seam run twice in opposite directions. The seam ends
// are shared samples, so no point is added that the neighbouring faces lack.
bool Ifc_Advanced_Face::join_band(Face_Loop& a, Face_Loop& b, Face_Loop& band) {
    const int wa = loop_winding(a);
    if (wa == 0 || wa + loop_winding(b) != 0 || std::abs(wa) != 1) return false;
    const OpenGL::Vector3d start = a.parameters.front();
    std::size_t k = 0;
    double best = DBL_MAX;
    for (std::size_t i = 0; i < b.parameters.size(); ++i) {
        double du = std::fmod(b.parameters[i].x - start.x, two_pi);
        if (du > pi) du -= two_pi;
        if (du < -pi) du += two_pi;
        const double d = du * du + 1e-9 * squared_length(b.points[i] - a.points.front());
        if (d < best) {
            best = d;
            k = i;
        }
    }
    const double end_u = start.x + wa * two_pi;
    shift_u(b, std::round((end_u - b.parameters[k].x) / two_pi) * two_pi);
    band = a;
    band.parameters.emplace_back(end_u, start.y, 0);
    band.points.push_back(a.points.front());
    // The second rim runs back against the first; its parameters are unwrapped
    // again from the seam so they continue across its own seam point.
    const std::size_t m = b.parameters.size();
    double previous = b.parameters[k].x;
    for (std::size_t j = 0; j <= m; ++j) {
        const std::size_t i = (k + j) % m;
        OpenGL::Vector3d q = b.parameters[i];
        q.x += std::round((previous - q.x) / two_pi) * two_pi;
        previous = q.x;
        band.parameters.push_back(q);
        band.points.push_back(b.points[i]);
    }
    return true;
}

// On a torus, two loops each once round the tube (the end circles of a pipe's elbow)
// make a band round the tube's angle v as two loops round u make one round u: the
// band is joined with u and v exchanged, which the torus unwraps alike.
bool Ifc_Advanced_Face::join_tube_band(Face_Loop& a, Face_Loop& b, Face_Loop& band) {
    const auto turns_round_v = [this](const Face_Loop& loop) {
        if (loop.parameters.size() < 2) return 0;
        Surface_Parameters uv{loop.parameters.front().x, loop.parameters.front().y};
        surface_->unwrap_parameter(uv, loop.parameters);
        return static_cast<int>(std::lround((uv.v - loop.parameters.front().y) / two_pi));
    };
    if (std::abs(turns_round_v(a)) != 1 || turns_round_v(a) + turns_round_v(b) != 0) return false;
    const auto exchange = [](Face_Loop& loop) {
        for (OpenGL::Vector3d& q : loop.parameters)
            std::swap(q.x, q.y);
    };
    exchange(a);
    exchange(b);
    const bool joined = join_band(a, b, band);
    exchange(a);
    exchange(b);
    if (!joined) return false;
    exchange(band);
    for (const OpenGL::Vector3d& q : band.parameters) {
        param_min.v = std::min(param_min.v, q.y);
        param_max.v = std::max(param_max.v, q.y);
    }
    return band.parameters.size() >= 3;
}

// The loops of a curved face as one outer loop and its holes. A loop round the
// periodic direction bounds nothing alone; two of them make a band. Otherwise
// the loop of the largest area is the outer one.
bool Ifc_Advanced_Face::assemble_curved_loops(std::vector<Face_Loop>& loops, Face_Loop& outer,
                                              std::vector<Face_Loop>& holes) {
    std::vector<Face_Loop> round, closed;
    for (Face_Loop& loop : loops) {
        if (loop.parameters.size() < 2) continue;
        (loop_winding(loop) != 0 ? round : closed).push_back(std::move(loop));
    }
    const bool sphere = dynamic_cast<Ifc_Spherical_Surface*>(surface_) != nullptr;
    if (round.empty() && closed.size() == 2 && dynamic_cast<Ifc_Toroidal_Surface*>(surface_) != nullptr &&
        join_tube_band(closed[0], closed[1], outer))
        return true;
    if (round.size() == 2) {
        if (!join_band(round[0], round[1], outer)) return false;
    } else if (round.size() == 1 && sphere && std::abs(loop_winding(round[0])) == 1) {
        outer = std::move(round[0]);
        close_sphere_cap(outer);
    } else if (round.empty() && !closed.empty()) {
        std::size_t largest = 0;
        for (std::size_t i = 1; i < closed.size(); ++i)
            if (std::fabs(signed_area(closed[i].parameters)) >
                std::fabs(signed_area(closed[largest].parameters)))
                largest = i;
        outer = std::move(closed[largest]);
        closed.erase(closed.begin() + static_cast<std::ptrdiff_t>(largest));
    } else {
        return false;
    }
    holes = std::move(closed);
    return outer.parameters.size() >= 3;
}
