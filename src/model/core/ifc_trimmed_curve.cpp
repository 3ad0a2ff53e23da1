#include "model/core/ifc_trimmed_curve.h"

#include "model/core/ifc_model_globals.h"
#include "model/core/ifc_placements.h"
#include "model/core/ifc_polyline.h"
#include "model/registry/ifc_entity_registry.h"

#include "step/generated/ifc_enum_literals.h"
#include "step/step_entity.h"
#include "step/step_param.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

constexpr double pi = 3.141592653589793;
constexpr double two_pi = 2 * pi;
// The parser bounds list nesting; this only keeps the unwrapping loop finite.
constexpr int max_trim_nesting = 64;
// An arc of hostile trim values is not sampled into more points than this.
constexpr double max_arc_segments = 100000;

OpenGL::Vector3d normalized(OpenGL::Vector3d v) {
    v.normalize();
    return v;
}

} // namespace

// ---------------------------------------------------------------- trimming select

std::unique_ptr<Ifc_Trimming_Select> Ifc_Trimming_Select::from_param(const Step_Param* item) {
    for (int depth = 0; item != nullptr && item->tag == step_tag::list && depth < max_trim_nesting; ++depth)
        item = item->item(0);
    if (item == nullptr) return nullptr;
    auto select = std::make_unique<Ifc_Trimming_Select>();
    if (item->tag == step_tag::reference) {
        select->kind = point_value;
        select->point = entity_of_step_id_as<Ifc_Cartesian_Point>(item->payload.integer);
    } else if (payload_form(item->tag) == Payload_Form::real) {
        select->kind = parameter;
        select->value = item->payload.real;
    } else if (payload_form(item->tag) == Payload_Form::int32) {
        select->kind = parameter;
        select->value = item->payload.integer;
    }
    return select;
}

void Ifc_Trimming_Select::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (point != nullptr && !point->visited) renumber_referenced(point, target, source);
}

OpenGL::Vector3d Ifc_Trimming_Select::coordinates() const {
    return point != nullptr ? point->coordinates() : OpenGL::Vector3d(0, 0, 0);
}

// ---------------------------------------------------------------- construction

Ifc_Trimmed_Curve::Ifc_Trimmed_Curve() = default;

Ifc_Trimmed_Curve::Ifc_Trimmed_Curve(const Step_Entity& record) : Ifc_Bounded_Curve(record) {
    BasisCurve = referenced_as<Ifc_Curve>(record, 0);
    for (int k = 0; k < 2; ++k) {
        const uint32_t arg = 1 + static_cast<uint32_t>(k);
        const uint32_t items = record.list_count(arg);
        for (uint32_t j = 0; j < 2 && j < items; ++j)
            trims[2 * k + j] = Ifc_Trimming_Select::from_param(record.list_item(arg, j)).release();
    }
    SenseAgreement = record.get_boolean(3);
    MasterRepresentation = record.get_enum(4);
    Ifc_Trimming_Select* first1 = trims[0];
    Ifc_Trimming_Select* first2 = trims[2];
    // The curve that answers is_closed is found now, from the basis's own: a trimmed basis would
    // ask its basis, and so on down the chain, and asking at every curve of a chain of 30,000
    // trimmed curves whose trims ask for a whole turn took seconds (the square of its length).
    closure_curve();
    if (BasisCurve != nullptr && MasterRepresentation == IFC_PARAMETER && first1 != nullptr &&
        first2 != nullptr && first1->is_parameter() && first2->is_parameter() &&
        first1->value == first2->value && plane_angle_factor != 0 && is_closed())
        first2->value += two_pi / plane_angle_factor;
    resolve_trim(0, t1, P1);
    resolve_trim(1, t2, P2);
}

// A trim list without items counts as the parameter 0.
void Ifc_Trimmed_Curve::resolve_trim(int k, double& t, OpenGL::Vector3d& p) {
    const Ifc_Trimming_Select* first = first_item(k);
    if (dynamic_cast<Ifc_Circle*>(BasisCurve) != nullptr ||
        dynamic_cast<Ifc_Ellipse*>(BasisCurve) != nullptr) {
        if (first != nullptr && first->is_point()) {
            p = first->coordinates();
            t = trim_angle_of_point(p);
        } else {
            t = (first != nullptr ? first->value : 0) * plane_angle_factor;
            p = BasisCurve->point_at_parameter(t);
        }
    } else if (auto* line = dynamic_cast<Ifc_Line*>(BasisCurve)) {
        if (first != nullptr && first->is_point()) {
            p = first->coordinates();
            t = line->parameter_of_point(p);
        } else {
            // The trim's parameter counts the vector's magnitudes; t, as for a trim by a point,
            // counts lengths of the line's direction ratios, which get_length takes.
            const double value = first != nullptr ? first->value : 0;
            p = line->has_direction() ? line->point_at_ifc_parameter(value) : line->start;
            t = line->has_direction() ? line->parameter_of_point(p) : value;
        }
    }
}

Ifc_Trimmed_Curve::~Ifc_Trimmed_Curve() {
    for (Ifc_Trimming_Select*& select : trims) {
        delete select;
        select = nullptr;
    }
}

void Ifc_Trimmed_Curve::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(BasisCurve, target, source);
    for (Ifc_Trimming_Select* select : trims)
        if (select != nullptr) select->renumber(target, source);
    Ifc_Bounded_Curve::renumber(target, source);
}

// ---------------------------------------------------------------- trims

double Ifc_Trimmed_Curve::get_trim_parameter(int k) const {
    const Ifc_Trimming_Select* first = first_item(k);
    if (first != nullptr && first->is_parameter()) return first->value * plane_angle_factor;
    const Ifc_Trimming_Select* second = second_item(k);
    return second != nullptr && second->is_parameter() ? second->value * plane_angle_factor : 0;
}

OpenGL::Vector3d Ifc_Trimmed_Curve::get_trim_point(int k) const {
    const Ifc_Trimming_Select* first = first_item(k);
    if (first != nullptr && first->is_point()) return first->coordinates();
    const Ifc_Trimming_Select* second = second_item(k);
    if (second != nullptr && second->is_point()) return second->coordinates();
    return OpenGL::Vector3d(0, 0, 0);
}

double Ifc_Trimmed_Curve::trim_angle_of_point(const OpenGL::Vector3d& p) {
    double r = 0;
    if (auto* circle = dynamic_cast<Ifc_Circle*>(BasisCurve))
        r = circle->Radius;
    else if (auto* ellipse = dynamic_cast<Ifc_Ellipse*>(BasisCurve))
        r = ellipse->SemiAxis1;
    else if (auto* line = dynamic_cast<Ifc_Line*>(BasisCurve))
        return line->parameter_of_point(p);
    else
        return 0;
    if (r == 0) return 0;
    const auto* conic = static_cast<Ifc_Conic*>(BasisCurve);
    OpenGL::Vector3d c(0, 0, 0);
    if (conic->Position != nullptr && conic->Position->Location != nullptr)
        c = conic->Position->Location->coordinates();
    const double cosine = std::clamp((p.x - c.x) / r, -1.0, 1.0);
    const double angle = std::acos(cosine);
    return p.y - c.y < 0 ? two_pi - angle : angle;
}

// ---------------------------------------------------------------- length and distances

// Not cached: the builder threads that share a curve ask it side by side, and it costs a few
// operations (sixteen for an ellipse).
double Ifc_Trimmed_Curve::get_length() const {
    if (auto* circle = dynamic_cast<Ifc_Circle*>(BasisCurve)) {
        const double d = t2 - t1;
        const double r = circle->Radius;
        if (d >= 0) return SenseAgreement ? d * r : (two_pi - d) * r;
        return SenseAgreement ? (d + two_pi) * r : -d * r;
    }
    if (auto* ellipse = dynamic_cast<Ifc_Ellipse*>(BasisCurve)) {
        const double lo = std::min(t1, t2);
        const double hi = std::max(t1, t2);
        double sum = 0;
        OpenGL::Vector3d previous(ellipse->SemiAxis1 * std::cos(lo), ellipse->SemiAxis2 * std::sin(lo), 0);
        for (int k = 1; k <= 8; ++k) {
            const double a = lo + k * (hi - lo) / 8;
            const OpenGL::Vector3d next(ellipse->SemiAxis1 * std::cos(a), ellipse->SemiAxis2 * std::sin(a),
                                        0);
            sum += OpenGL::distance(next, previous);
            previous = next;
        }
        return sum;
    }
    if (auto* line = dynamic_cast<Ifc_Line*>(BasisCurve))
        return std::fabs(t2 - t1) * line->direction().length();
    return 0;
}

bool Ifc_Trimmed_Curve::point_at_length(double a, const bool* from_start, OpenGL::Vector3d& out) {
    const bool f = from_start == nullptr || *from_start;
    const bool s = SenseAgreement != 0;
    if (auto* circle = dynamic_cast<Ifc_Circle*>(BasisCurve)) {
        const double r = circle->Radius;
        const double h = r == 0 ? 0 : a / r;
        const double angle = f ? (s ? t1 + h : t1 - h) : (s ? t2 - h : t2 + h);
        out = circle->position().transformed_point(
            OpenGL::Vector3d(r * std::cos(angle), r * std::sin(angle), 0));
        return true;
    }
    if (auto* ellipse = dynamic_cast<Ifc_Ellipse*>(BasisCurve)) {
        const double total = get_length();
        const double l = total == 0 ? 0 : a * std::fabs(t2 - t1) / total;
        const double angle = s ? t1 + l : t1 - l;
        out = ellipse->position().transformed_point(
            OpenGL::Vector3d(ellipse->SemiAxis1 * std::cos(angle), ellipse->SemiAxis2 * std::sin(angle), 0));
        return true;
    }
    if (dynamic_cast<Ifc_Line*>(BasisCurve) != nullptr) {
        const double total = get_length();
        const double q = total == 0 ? 0 : a / total;
        out = f == s ? P1 + OpenGL::Vector3d::scaled(P2 - P1, q) : P2 + OpenGL::Vector3d::scaled(P1 - P2, q);
        return true;
    }
    return false;
}

bool Ifc_Trimmed_Curve::point_at_distance(double distance, OpenGL::Vector3d& out) {
    return point_at_length(distance, nullptr, out);
}

double Ifc_Trimmed_Curve::next_step_length(double x) {
    const double total = get_length();
    if (x >= total + 0.001) return DBL_MAX;
    if (auto* circle = dynamic_cast<Ifc_Circle*>(BasisCurve)) {
        const double r = circle->Radius;
        if (r == 0) return DBL_MAX;
        const double step_angle = std::min(pi / 16, total / r / 8);
        return std::min(total - x, step_angle * r);
    }
    if (dynamic_cast<Ifc_Ellipse*>(BasisCurve) != nullptr) return std::min(total / 8, total - x);
    if (dynamic_cast<Ifc_Line*>(BasisCurve) != nullptr) return std::min(total - x, total);
    return DBL_MAX;
}

// ---------------------------------------------------------------- parameter mapping

double Ifc_Trimmed_Curve::start_trim() {
    if (BasisCurve == nullptr) return 0;
    if (MasterRepresentation == IFC_CARTESIAN) return BasisCurve->parameter_of_point(get_trim_point(0));
    if (MasterRepresentation == IFC_PARAMETER) return get_trim_parameter(0);
    return 0;
}

double Ifc_Trimmed_Curve::end_trim() {
    if (BasisCurve == nullptr) return 1;
    if (MasterRepresentation == IFC_CARTESIAN) return BasisCurve->parameter_of_point(get_trim_point(1));
    if (MasterRepresentation == IFC_PARAMETER) return get_trim_parameter(1);
    return 1;
}

OpenGL::Vector3d Ifc_Trimmed_Curve::point_at_parameter(double t) {
    if (BasisCurve == nullptr) return OpenGL::Vector3d(0, 0, 0);
    if (SenseAgreement) return BasisCurve->point_at_parameter(t + start_trim());
    return BasisCurve->point_at_parameter(std::fabs(end_trim()) + t);
}

double Ifc_Trimmed_Curve::parameter_of_point(const OpenGL::Vector3d& p) {
    if (BasisCurve == nullptr) return 0;
    const double e = BasisCurve->parameter_of_point(p);
    return SenseAgreement ? e - start_trim() : std::fabs(end_trim()) - e;
}

double Ifc_Trimmed_Curve::end_parameter() {
    if (BasisCurve == nullptr) return 1;
    double range = std::fabs(end_trim()) - start_trim();
    if (range < 0) range += two_pi;
    return range;
}

double Ifc_Trimmed_Curve::parameter_step() {
    if (BasisCurve == nullptr) return 0.1;
    const double step = BasisCurve->parameter_step();
    if (dynamic_cast<Ifc_Line*>(BasisCurve) != nullptr) return std::max(step, end_parameter());
    return step;
}

bool Ifc_Trimmed_Curve::is_closed() {
    Ifc_Curve* curve = closure_curve();
    return curve != nullptr && curve->is_closed();
}

OpenGL::Vector3d Ifc_Trimmed_Curve::point(int index) {
    if (index < 0 || static_cast<uint32_t>(index) >= trimmed_points.count()) return OpenGL::Vector3d(0, 0, 0);
    return trimmed_points[static_cast<uint32_t>(index)];
}

// ---------------------------------------------------------------- drawn points

void Ifc_Trimmed_Curve::build_mesh() {
    refuse_curve_in_cycle(*this);
    if (points_built_.load(std::memory_order_acquire) || BasisCurve == nullptr) return;
    std::lock_guard<std::mutex> guard(build_lock_);
    if (points_built_.load(std::memory_order_relaxed) || !trimmed_points.empty()) return;
    BasisCurve->build_mesh();
    if (dynamic_cast<Ifc_Circle*>(BasisCurve) != nullptr || dynamic_cast<Ifc_Ellipse*>(BasisCurve) != nullptr)
        build_conic_points(*static_cast<Ifc_Conic*>(BasisCurve));
    else if (auto* line = dynamic_cast<Ifc_Line*>(BasisCurve))
        build_line_points(*line);
    points_built_.store(true, std::memory_order_release);
}

// MasterRepresentation UNSPECIFIED follows the parameters when both first trim
// items are parameters, the points otherwise.
void Ifc_Trimmed_Curve::conic_trim_angles(Ifc_Conic& conic, double& a1, double& a2) {
    bool by_parameter = MasterRepresentation == IFC_PARAMETER;
    if (MasterRepresentation != IFC_PARAMETER && MasterRepresentation != IFC_CARTESIAN)
        by_parameter = first_item(0) != nullptr && first_item(0)->is_parameter() &&
                       first_item(1) != nullptr && first_item(1)->is_parameter();
    if (by_parameter) {
        a1 = get_trim_parameter(0);
        a2 = get_trim_parameter(1);
        return;
    }
    const OpenGL::Vector3d c = conic.get_center();
    const OpenGL::Vector3d e = conic.evaluate(0);
    const double m = e.y - c.y == 0 && e.x - c.x == 0 ? 0 : std::atan2(e.y - c.y, e.x - c.x);
    const auto angle_of = [&](const OpenGL::Vector3d& q) {
        double a = std::fmod(std::atan2(q.y - c.y, q.x - c.x) - m, two_pi);
        return a < 0 ? a + two_pi : a;
    };
    a1 = angle_of(get_trim_point(0));
    a2 = angle_of(get_trim_point(1));
}

void Ifc_Trimmed_Curve::build_conic_points(Ifc_Conic& conic) {
    double a1 = 0;
    double a2 = 0;
    conic_trim_angles(conic, a1, a2);
    trimmed_points.add(conic.evaluate(a1));
    double d = 0;
    if (SenseAgreement) {
        if (a1 > a2) a2 += two_pi;
        d = std::fabs(a2 - a1);
    } else {
        if (a1 < a2) a2 -= two_pi;
        d = std::fabs(a1 - a2);
    }
    if (!std::isfinite(d)) d = 0;
    // Past two turns the arc only goes round the conic again: whole turns are left out, down to
    // between one and two, the walk then ending where they end. Trimmed from 0 to 1E300 degrees,
    // 100,000 points went round and round, and a disk swept along them made 7.2 million
    // triangles, 1.7 GB from a file of 2 KB.
    double end = a2;
    if (d > 2 * two_pi) {
        d = two_pi + std::fmod(d, two_pi);
        end = SenseAgreement ? a1 + d : a1 - d;
    }
    double segments = std::trunc(trim_segment_count * d / two_pi + 0.5);
    if (d > 1e-6 && segments < 4) segments = 4;
    segments = std::min(segments, max_arc_segments);
    if (segments >= 1) {
        const double step = d / segments;
        // The angle is accumulated; a margin of a millionth of a step keeps rounding
        // from adding a point right before the end angle, which is appended anyway. The count
        // bounds the walk too: from an angle like 1E17 a step below half its last digit adds
        // nothing, and the walk never reached the end.
        const double margin = step * 1e-6;
        double added = 0;
        if (SenseAgreement) {
            for (double a = a1 + step; a < end - margin && added < segments; a += step, ++added)
                trimmed_points.add(conic.evaluate(a));
        } else {
            for (double a = a1 - step; a > end + margin && added < segments; a -= step, ++added)
                trimmed_points.add(conic.evaluate(a));
        }
    }
    trimmed_points.add(conic.evaluate(a2));
}

void Ifc_Trimmed_Curve::build_line_points(Ifc_Line& line) {
    if (!line.has_direction() || line.Pnt == nullptr) return;
    const OpenGL::Vector3d d = normalized(line.direction());
    if (MasterRepresentation == IFC_PARAMETER) {
        // A line's parameter is no angle: it counts lengths of the line's vector, as the
        // trim points P1 and P2 take it. Read as an angle in degrees, a segment of a
        // composite outline trimmed from 0 to 1 drew 0.0175 file units from its start,
        // in millimetres as in metres, and left a stray point on the outline.
        const auto trim_point = [&](int k) {
            for (const Ifc_Trimming_Select* item : {first_item(k), second_item(k)})
                if (item != nullptr && item->is_parameter()) return line.point_at_ifc_parameter(item->value);
            return k == 0 ? P1 : P2;
        };
        OpenGL::Vector3d a = trim_point(0), b = trim_point(1);
        if (!SenseAgreement) std::swap(a, b);
        trimmed_points.add(a);
        trimmed_points.add(b);
    } else if (MasterRepresentation == IFC_CARTESIAN) {
        OpenGL::Vector3d q1 = get_trim_point(0);
        OpenGL::Vector3d q2 = get_trim_point(1);
        const OpenGL::Vector3d v = normalized(q2 - q1);
        if (std::fabs(v.dot(d) - 1) > 0.1 && !SenseAgreement) std::swap(q1, q2);
        trimmed_points.add(q1);
        trimmed_points.add(q2);
    }
}
