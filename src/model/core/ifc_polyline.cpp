/*
 * Answers questions about a chain of straight segments in two measures: the parameter, where 1.5
 * is halfway between points 1 and 2, and the distance walked from the first point. Positions are
 * computed from Points on request, and nothing is cached but the line strip, which is filled once
 * under a lock. Discretizing alternates two calls, one giving the point at a distance and the
 * other the step to the next vertex, and leaves its results in the shared station lists.
 */
#include "model/core/ifc_polyline.h"

#include "model/core/ifc_entity_cast.h"
#include "model/core/ifc_placements.h"
#include "model/core/striped_locks.h"
#include "model/registry/ifc_entity_registry.h"

#include "geometry/tessellation.h"
#include "step/step_entity.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <mutex>

namespace {

// One of 64 locks for a polyline, picked by its address mixed, instead of a lock in each (40 of
// a polyline's bytes; a model holds them by the thousand). A thread holding one takes no other
// lock of these while it builds: the points are read and the strip written, nothing else.
struct Polyline_Build_Locks;
std::mutex& polyline_build_lock(const void* polyline) {
    // The 6 is a power of two: 2^6 = 64 locks. Two polylines may share a lock, in which case one
    // build waits for the other.
    return striped_lock<Polyline_Build_Locks, 6>(polyline);
}

constexpr Reason_Text limit_curve_cycle{
    "txt_limit_curve_cycle", u"A curve that is one of its own parts (through its segments, its basis or base "
                             u"curve, or a placement along it) has no shape."};

} // namespace

void refuse_curve_in_cycle(const Ifc_Node& curve) {
    refuse_reference_curve_in_cycle(curve.in_reference_cycle);
}

void refuse_reference_curve_in_cycle(bool in_cycle) {
    if (in_cycle) throw OpenGL::Tess_Limit_Error(Text_Reason(limit_curve_cycle));
}

void build_curve_points(Ifc_Curve& curve) {
    // The refusal comes before the type test, so it holds for a polyline too, and no build starts
    // on a curve that contains itself.
    refuse_curve_in_cycle(curve);
    if (entity_cast<Ifc_Polyline>(&curve) == nullptr) curve.build_mesh();
}

Ifc_Polyline::Ifc_Polyline(const Step_Entity& record) : Ifc_Bounded_Curve(record) {
    read_reference_list<Ifc_Cartesian_Point>(record, 0, Points);
}

void Ifc_Polyline::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_items(Points, target, source);
    Ifc_Bounded_Curve::renumber(target, source);
}

// The index is not checked here: callers keep i below Points.count(), and for segment_length i + 1
// as well.
OpenGL::Vector3d Ifc_Polyline::p(uint32_t i) const {
    return Points[i]->coordinates();
}

double Ifc_Polyline::segment_length(uint32_t i) const {
    return OpenGL::distance(p(i + 1), p(i));
}

OpenGL::Vector3d Ifc_Polyline::point(int index) {
    // An index out of range gives the origin, which can't be told from a real point there, so
    // callers bound their loops by point_count.
    if (index < 0 || static_cast<uint32_t>(index) >= Points.count()) return OpenGL::Vector3d(0, 0, 0);
    return p(static_cast<uint32_t>(index));
}

void Ifc_Polyline::build_mesh() {
    const std::lock_guard<std::mutex> guard(polyline_build_lock(this));
    // Tested under the lock: a thread that waited for another's build finds the strip filled and
    // adds no second copy of the points.
    if (!mesh().edges.empty()) return;
    mesh().polyline = 1;
    for (uint32_t i = 0; i < Points.count(); ++i)
        mesh().edges.push_back(p(i));
}

double Ifc_Polyline::next_step_length(double x) {
    double s = 0;
    for (uint32_t i = 0; i + 1 < Points.count(); ++i) {
        s += segment_length(i);
        // The margin makes a distance that rounding left just short of a vertex count as on it.
        // With segments of 3 and 4, x = 0 gives 3, x = 3 gives 4 and x = 7 gives DBL_MAX, the sign
        // that no vertex is left.
        if (x < s - 1e-6) return s - x;
    }
    return DBL_MAX;
}

bool Ifc_Polyline::point_at_distance(double x, OpenGL::Vector3d& out) {
    if (Points.count() < 2) return false;
    double e = x;
    for (uint32_t i = 0; i + 1 < Points.count(); ++i) {
        const double l = segment_length(i);
        // A zero-length segment (a repeated point) has no direction: its start is
        // the point, and the walk goes on.
        const double f = l == 0 ? 0 : e / l;
        out = p(i) + OpenGL::Vector3d::scaled(p(i + 1) - p(i), f);
        // A distance up to 0.001 past a vertex still belongs to the segment before it, slightly
        // extended. If the walk runs out, false is returned and out holds the last segment's line
        // prolonged to that distance.
        if (e < l + 0.001) return true;
        e -= l;
    }
    return false;
}

void Ifc_Polyline::discretize() {
    discretize_with(nullptr);
}

void Ifc_Polyline::discretize_at_stations(Dptr_vct<double>& distances) {
    discretize_with(&distances);
}

void Ifc_Polyline::discretize_with(Dptr_vct<double>* distances) {
    Station_Lists& lists = station_lists();
    Dptr_vct<double>& stations = lists.stations;
    Dptr_vct<OpenGL::Vector3d>& plan_points = lists.plan_points;
    Dptr_vct<OpenGL::Vector3d>& space_points = lists.space_points;
    stations.resize(0);
    space_points.resize(0);
    plan_points.resize(0);
    double d = 0;
    for (;;) {
        stations.add(d);
        OpenGL::Vector3d out(0, 0, 0);
        // With fewer than two points out stays at the origin, and the walk ends after this single
        // station at 0.
        point_at_distance(d, out);
        space_points.add(out);
        plan_points.add(OpenGL::Vector3d(out.x, out.y, 0));
        double s = next_step_length(d);
        if (s == DBL_MAX) break;
        if (distances != nullptr) {
            for (double g : *distances) {
                // A requested distance inside the step shortens it: at d = 0 with a step of 3, a
                // request at 2 stops there, and the next step is 1. Requests within 0.001 of
                // either end are passed over, which avoids near-double stations. The first match
                // is the nearest one when the list ascends.
                if (d + 0.001 < g && d + s > g + 0.001) {
                    s = std::min(s, g - d);
                    break;
                }
            }
        }
        d += s;
    }
    if (distances != nullptr && !distances->empty()) {
        double& last = (*distances)[distances->count() - 1];
        // The caller's own list is changed: a last distance beyond the end is pulled back to the
        // polyline's length, which d holds now.
        if (last > d + 0.001) last = d;
    }
}

OpenGL::Vector3d Ifc_Polyline::point_at_parameter(double t) {
    const uint32_t n = Points.count();
    if (n == 0) return OpenGL::Vector3d(0, 0, 0);
    if (n == 1) return p(0);
    const double last = static_cast<double>(n - 1);
    t = std::clamp(t, 0.0, last);
    uint32_t k = static_cast<uint32_t>(std::ceil(t));
    // At t = 0 the ceiling is 0 and has no vertex before it, so the first segment is used. For t =
    // 1.25, k is 2 and the result is 0.75 of point 1 plus 0.25 of point 2.
    if (k == 0) k = 1;
    return OpenGL::Vector3d::scaled(p(k - 1), k - t) + OpenGL::Vector3d::scaled(p(k), t - (k - 1));
}

double Ifc_Polyline::parameter_of_point(const OpenGL::Vector3d& q) {
    const uint32_t n = Points.count();
    if (n < 2) return 0;
    uint32_t v = 0;
    double best = OpenGL::distance(p(0), q);
    for (uint32_t i = 1; i < n; ++i) {
        const double d = OpenGL::distance(p(i), q);
        if (d < best) {
            best = d;
            v = i;
        }
    }
    // Normally e - 1 is the nearest vertex v; if v is the last one, it is the vertex before, so
    // that a segment exists to measure along.
    const uint32_t e = std::min(v + 1, n - 1);
    const double d1 = OpenGL::distance(p(e - 1), q);
    const double d2 = segment_length(e - 1);
    if (std::fabs(d1) < 1e-8) return v;
    double m = d2 == 0 ? v : v + d1 / d2;
    // For a nearest last vertex d1 was measured from the vertex before, so m is one too high. With
    // points at 0, 10 and 20 and q at 18, m is 2 + 8/10 = 2.8 and becomes 1.8.
    if (m > (n - 1) + 0.0001) m -= 1;
    if (e >= 2) {
        const double d3 = segment_length(e - 2);
        const double b = std::max(0.0, d3 == 0 ? double(v) : v - d1 / d3);
        // q may lie before its nearest vertex. With q at 8 on the same points, m is 1.2 and b is
        // 0.8; the one whose point is closer to q wins.
        if (OpenGL::distance(q, point_at_parameter(b)) < OpenGL::distance(q, point_at_parameter(m))) return b;
    }
    return m;
}

double Ifc_Polyline::parameter_at_length(double s) {
    const uint32_t n = Points.count();
    if (s <= 0 || n == 0) return 0;
    double a = 0;
    for (uint32_t i = 0; i + 1 < n; ++i) {
        const double l = segment_length(i);
        // With segments of 3 and 4, a length of 5 gives 1 + 2/4 = 1.5, which length_at_parameter
        // turns back into 5. Lengths past the end give the last vertex.
        if (s <= a + l) return l == 0 ? i : i + (s - a) / l;
        a += l;
    }
    return n - 1;
}

double Ifc_Polyline::length_at_parameter(double t) {
    const uint32_t n = Points.count();
    if (t <= 0 || n == 0) return 0;
    if (t >= n - 1) return polyline_length(*this);
    const uint32_t k = static_cast<uint32_t>(std::trunc(t));
    double sum = 0;
    for (uint32_t i = 0; i < k; ++i)
        sum += segment_length(i);
    return sum + OpenGL::distance(p(k), point_at_parameter(t));
}

Curve_Samples Ifc_Polyline::sample_range(double a, double b) {
    Curve_Samples samples;
    if (a != std::trunc(a)) samples.push_back(Curve_Sample{a, point_at_parameter(a)});
    // Whole parameters outside the vertex range name no point.
    const double first = std::max(std::ceil(a), 0.0);
    // The count is made a double before 1 is taken off, so an empty polyline gives -1 and the loop
    // doesn't run. From 0.5 to 2.25 the samples are 0.5, 1, 2 and 2.25.
    const double last = std::min(std::trunc(b), static_cast<double>(Points.count()) - 1);
    for (double i = first; i <= last; i += 1)
        samples.push_back(Curve_Sample{i, p(static_cast<uint32_t>(i))});
    if (b != std::trunc(b)) samples.push_back(Curve_Sample{b, point_at_parameter(b)});
    return samples;
}

double polyline_length(Ifc_Polyline& polyline) {
    double sum = 0;
    for (int i = 0; i + 1 < polyline.point_count(); ++i)
        sum += OpenGL::distance(polyline.point(i + 1), polyline.point(i));
    return sum;
}
