#include "model/geometry/ifc_gradient_curve.h"

#include "model/core/ifc_placements.h"
#include "model/registry/ifc_entity_registry.h"

#include "step/step_entity.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// The walk ends after this many stations whatever the steps say.
constexpr int max_stations = 1000000;

OpenGL::Vector3d location_of(const Ifc_Placement* placement) {
    if (placement == nullptr || placement->Location == nullptr) return OpenGL::Vector3d(0, 0, 0);
    return placement->Location->coordinates();
}

} // namespace

Ifc_Gradient_Curve::Ifc_Gradient_Curve(const Step_Entity& record) : Ifc_Composite_Curve(record) {
    BaseCurve = referenced_as<Ifc_Bounded_Curve>(record, 2);
    EndPoint = referenced_as<Ifc_Placement>(record, 3);
    closure_curve();
}

void Ifc_Gradient_Curve::build_mesh() {
    // The base curve's ranges and closure answer this curve's parameters and is_closed on the
    // thread that builds a sweep along it, while another thread may be making them for a sweep
    // along the base curve itself: they are read only once made, through the base curve's own
    // build (a composite curve makes its points once, whichever thread asks first).
    if (BaseCurve != nullptr) BaseCurve->build_mesh();
    std::lock_guard<std::mutex> guard(build_lock_);
    if (!space_points().empty() || !stations().empty()) return;
    // The vertical segments' ranges serve the interpolated heights.
    build_points();
    sample(nullptr, true);
}

// The first vertical segment whose stretch ends within a millimetre before x or after it, else
// the last: the walk's answer, found by halving the stretches' ends where they grow along the
// curve, as they do in a profile.
bool Ifc_Gradient_Curve::height_at_distance(double x, OpenGL::Vector3d& point) {
    const Segment_Lookup& lookup = segment_lookup();
    if (!lookup.horizontal_ends.empty()) {
        const std::vector<double>& ends = lookup.horizontal_ends;
        const auto at =
            std::partition_point(ends.begin(), ends.end(), [x](double e) { return !(e >= x - 0.001); });
        const std::size_t i =
            at == ends.end() ? ends.size() - 1 : static_cast<std::size_t>(at - ends.begin());
        point.z = lookup.segments[i]->vertical_height(x, lookup.shapes[i]);
        return true;
    }
    for (uint32_t i = 0; i < Segments.count(); ++i) {
        if (Segments[i]->as_composite_segment() != nullptr) return false;
        auto* segment = Segments[i]->as_curve_segment();
        if (segment == nullptr) continue;
        const double start = segment->location().x;
        const double length = std::fabs(segment->SegmentLength.value);
        if (start + length >= x - 0.001 || i + 1 == Segments.count()) {
            point.z = segment->vertical_height(x);
            return true;
        }
    }
    return false;
}

void Ifc_Gradient_Curve::sample(Dptr_vct<double>* distances, bool plan) {
    Station_Lists& lists = station_lists();
    Dptr_vct<double>& stations = lists.stations;
    Dptr_vct<OpenGL::Vector3d>& plan_points = lists.plan_points;
    Dptr_vct<OpenGL::Vector3d>& space_points = lists.space_points;
    stations.clear();
    plan_points.clear();
    space_points.clear();
    if (BaseCurve == nullptr) return;
    double d = 0;
    for (int i = 0; i < max_stations; ++i) {
        stations.add(d);
        Curve_Frame frame;
        BaseCurve->evaluate(d, frame);
        OpenGL::Vector3d p = frame.origin;
        if (plan) plan_points.add(p);
        const bool found = height_at_distance(d, p);
        if (found || !plan) space_points.add(p);
        double step = station_step(d);
        if (step == DBL_MAX) break;
        if (distances != nullptr)
            for (double r : *distances)
                if (d + 0.001 < r && d + step > r + 0.001) {
                    if (r - d < step) step = r - d;
                    break;
                }
        d += step;
    }
}

double Ifc_Gradient_Curve::station_step(double d) {
    if (BaseCurve == nullptr) return DBL_MAX;
    const double c = BaseCurve->next_step_length(d);
    if (c < 0.0001 || c == DBL_MAX) return DBL_MAX;
    const double g = Ifc_Composite_Curve::next_step_length(d);
    return g < c ? g : c;
}

void Ifc_Gradient_Curve::discretize_at_stations(Dptr_vct<double>& distances) {
    sample(&distances, true);
}

void Ifc_Gradient_Curve::discretize() {
    sample(nullptr, false);
}

bool Ifc_Gradient_Curve::point_at_distance(double distance, OpenGL::Vector3d& out) {
    if (BaseCurve != nullptr) {
        Curve_Frame frame;
        frame.origin = out;
        BaseCurve->evaluate(distance, frame);
        out = frame.origin;
    }
    height_at_distance(distance, out);
    return true;
}

double Ifc_Gradient_Curve::interpolated_height(double t) {
    for (std::size_t k = 0; k < ranges.size(); ++k) {
        const Segment_Range& r = ranges[k];
        auto* segment = Segments[static_cast<uint32_t>(r.segment)]->as_curve_segment();
        if (segment == nullptr || t < r.start - 1e-12 || t > r.end + 1e-12) continue;
        const OpenGL::Vector3d l = segment->location();
        OpenGL::Vector3d n(0, 0, 0);
        const auto next = static_cast<uint32_t>(r.segment + 1);
        if (next < Segments.count()) {
            if (auto* following = Segments[next]->as_curve_segment()) n = following->location();
        } else if (EndPoint != nullptr) {
            n = location_of(EndPoint);
        }
        if (std::fabs(n.x) < 1e-6 && std::fabs(n.y) < 1e-6 && std::fabs(n.z) < 1e-6) n = l;
        const double span = segment->parent_end_parameter() - segment->parent_start_parameter();
        const double f = std::fabs(span) > 0 ? (t - r.start) / span : 0;
        return l.y + (n.y - l.y) * f;
    }
    return 0;
}

OpenGL::Vector3d Ifc_Gradient_Curve::point_at_parameter(double t) {
    OpenGL::Vector3d p = BaseCurve != nullptr ? BaseCurve->point_at_parameter(t) : OpenGL::Vector3d(0, 0, 0);
    p.z = interpolated_height(t);
    return p;
}

double Ifc_Gradient_Curve::parameter_of_point(const OpenGL::Vector3d& p) {
    return BaseCurve != nullptr ? BaseCurve->parameter_of_point(p) : 0;
}
double Ifc_Gradient_Curve::start_parameter() {
    return BaseCurve != nullptr ? BaseCurve->start_parameter() : 0;
}
double Ifc_Gradient_Curve::end_parameter() {
    return BaseCurve != nullptr ? BaseCurve->end_parameter() : 0;
}
double Ifc_Gradient_Curve::parameter_step() {
    return BaseCurve != nullptr ? BaseCurve->parameter_step() : 0.1;
}
bool Ifc_Gradient_Curve::is_closed() {
    Ifc_Curve* curve = closure_curve();
    return curve != nullptr && curve->is_closed();
}
double Ifc_Gradient_Curve::parameter_at_length(double length) {
    return BaseCurve != nullptr ? BaseCurve->parameter_at_length(length) : 0;
}
double Ifc_Gradient_Curve::length_at_parameter(double t) {
    return BaseCurve != nullptr ? BaseCurve->length_at_parameter(t) : 0;
}

Curve_Samples Ifc_Gradient_Curve::sample_range(double a, double b) {
    if (BaseCurve == nullptr) return {};
    Curve_Samples samples = BaseCurve->sample_range(a, b);
    for (Curve_Sample& s : samples)
        s.point.z = interpolated_height(s.parameter);
    return samples;
}
