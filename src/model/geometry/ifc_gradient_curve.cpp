#include "model/geometry/ifc_gradient_curve.h"

#include "model/core/ifc_placements.h"
#include "model/core/ifc_polyline.h"
#include "model/registry/ifc_entity_registry.h"

#include "core/text_reason.h"
#include "step/step_entity.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

constexpr Reason_Text gradient_kind{"txt_limit_kind_gradient_curve", u"A gradient curve"};

} // namespace

Ifc_Gradient_Curve::Ifc_Gradient_Curve(const Step_Entity& record) : Ifc_Composite_Curve(record) {
    BaseCurve = referenced_as<Ifc_Bounded_Curve>(record, 2);
    EndPoint = referenced_as<Ifc_Placement>(record, 3);
    closure_curve();
}

void Ifc_Gradient_Curve::build_mesh() {
    refuse_curve_in_cycle(*this);
    // The base curve's ranges and closure answer this curve's parameters and is_closed on the
    // thread that builds a sweep along it, while another thread may be making them for a sweep
    // along the base curve itself: they are read only once made, through the base curve's own
    // build (a composite curve makes its points once, whichever thread asks first).
    if (BaseCurve != nullptr) BaseCurve->build_mesh();
    std::lock_guard<std::mutex> guard(build_lock_);
    if (!space_points().empty() || !stations().empty()) return;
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
        // The stretch's reach along the horizontal (its length runs along the grade or the arc).
        const double start = segment->location().x;
        const double length = segment->horizontal_length();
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
    refuse_segments_not_finite();
    double d = 0;
    // The stations are points of the curve, as many as it may join: a walk that would take more
    // is not drawn shortened, its item is refused (it once ended at a million stations without a
    // word).
    const std::size_t most = curve_points_bound_with_lists() + 1;
    while (stations.count() < most) {
        stations.add(d);
        Curve_Frame frame;
        BaseCurve->evaluate(d, frame);
        OpenGL::Vector3d p = frame.origin;
        if (plan) plan_points.add(p);
        const bool found = height_at_distance(d, p);
        if (found || !plan) space_points.add(p);
        double step = station_step(d);
        if (step == DBL_MAX) return;
        if (distances != nullptr)
            for (double r : *distances)
                if (d + 0.001 < r && d + step > r + 0.001) {
                    if (r - d < step) step = r - d;
                    break;
                }
        d += step;
    }
    stations.clear();
    plan_points.clear();
    space_points.clear();
    check_curve_walk_points(gradient_kind, most);
}

double Ifc_Gradient_Curve::station_step(double d) {
    if (BaseCurve == nullptr) return DBL_MAX;
    const double c = BaseCurve->next_step_length(d);
    if (c < 0.0001 || c == DBL_MAX) return DBL_MAX;
    const double g = vertical_step(d);
    return g < c ? g : c;
}

// As a composite curve's step over its curve segments, by their reach along the horizontal: their
// lengths run along their grades and arcs, longer than the distance they cover.
double Ifc_Gradient_Curve::vertical_step(double x) {
    double c = 0;
    for (Ifc_Segment* s : Segments) {
        if (x + 0.001 < c) return DBL_MAX;
        Ifc_Curve_Segment* segment = s->as_curve_segment();
        if (segment == nullptr) return Ifc_Composite_Curve::next_step_length(x);
        const Ifc_Curve_Segment::Shape shape = segment->shape();
        const double f = segment->horizontal_length(shape);
        if (f == 0) return DBL_MAX;
        if (x + 0.001 > c + f) {
            c += f;
            continue;
        }
        double step = DBL_MAX;
        if (shape.parent == Ifc_Curve_Segment::Parent_Kind::circle ||
            shape.parent == Ifc_Curve_Segment::Parent_Kind::polynomial)
            step = f / 16;
        else if (shape.parent == Ifc_Curve_Segment::Parent_Kind::line)
            step = f;
        else if (shape.parent == Ifc_Curve_Segment::Parent_Kind::clothoid)
            step = f / 10;
        else
            return DBL_MAX;
        return x + step + 1e-6 > c + f ? c + f - x : step;
    }
    return DBL_MAX;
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

std::vector<Gradient_Station> Ifc_Gradient_Curve::walk(double d0, double d1, int most, bool tangents) {
    std::vector<Gradient_Station> out;
    if (!std::isfinite(d0) || !std::isfinite(d1) || !(d1 > d0)) return out;
    double d = d0;
    for (int k = 0; k < most; ++k) {
        Gradient_Station station;
        station.distance = d;
        station.parameter = parameter_at_length(d);
        point_at_distance(d, station.point);
        OpenGL::Vector3d t(1, 0, 0);
        if (tangents && tangent_at_distance(d, t)) {
            t.normalize();
            station.tangent = t;
        }
        out.push_back(station);
        if (d >= d1) break;
        double step = station_step(d);
        if (!(step >= 0.0001) || !std::isfinite(step)) step = d1 - d;
        d = step < d1 - d ? d + step : d1;
    }
    return out;
}

// The point at the parameter's distance along, at the height of the vertical segments there: the
// heights were once taken on the straight lines between the segments' starts, 0.9 m under the
// top of a crest of 10 km radius.
OpenGL::Vector3d Ifc_Gradient_Curve::point_at_parameter(double t) {
    OpenGL::Vector3d p(0, 0, 0);
    if (BaseCurve == nullptr) return p;
    point_at_distance(length_at_parameter(t), p);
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

// The walk between the parameters' distances: the stations of the base curve and of the vertical
// segments, so that a crest or a sag between two of the base curve's samples is drawn and listed
// by its own points.
Curve_Samples Ifc_Gradient_Curve::sample_range(double a, double b) {
    if (BaseCurve == nullptr) return {};
    // As the curve's own stations, within the points it may join.
    const std::size_t most = curve_points_bound_with_lists() + 1;
    const std::vector<Gradient_Station> stations =
        walk(length_at_parameter(a), length_at_parameter(b), static_cast<int>(most), false);
    if (stations.size() >= most) check_curve_walk_points(gradient_kind, stations.size());
    Curve_Samples samples;
    for (const Gradient_Station& station : stations)
        samples.push_back(Curve_Sample{station.parameter, station.point});
    return samples;
}
