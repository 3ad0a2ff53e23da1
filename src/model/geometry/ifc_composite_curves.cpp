#include "model/geometry/ifc_composite_curves.h"

#include "model/core/ifc_model_globals.h"
#include "model/core/ifc_placements.h"
#include "model/core/ifc_polyline.h"
#include "model/core/ifc_trimmed_curve.h"
#include "model/geometry/ifc_curve_lines.h"
#include "model/geometry/ifc_gradient_curve.h"
#include "model/geometry/ifc_spirals.h"
#include "model/registry/ifc_entity_registry.h"

#include "core/kv_buff.h"
#include "geometry/tessellation.h"
#include "step/ifc_type_registry.h"
#include "step/step_entity.h"
#include "step/step_param.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

constexpr Reason_Text limit_composite_points_of_file{
    "txt_limit_composite_points_of_file",
    u"A composite curve of more than %d points is more than one curve of a file of this size may have."};
constexpr Reason_Text limit_composite_points{
    "txt_limit_composite_points",
    u"A composite curve of more than %d points is more than one curve may have."};
constexpr Reason_Text limit_curve_walk_points{
    "txt_limit_curve_walk_points",
    u"%s along a curve in %d steps is more than the %d points one curve of a file of this size may have."};
constexpr Reason_Text limit_clothoid_segment_steps{"txt_limit_clothoid_segment_steps",
                                                   u"A clothoid segment of constant %g starting at %g is "
                                                   u"more than the %d steps of integration one clothoid's "
                                                   u"points may take."};

// Whether a curve segment's start, length or placement holds a number that is no number (read past
// what a double holds): the segment would be left out of its curve, or placed at the origin,
// and the curve drawn and walked otherwise than the file says.
bool segment_not_finite(Ifc_Curve_Segment& segment) {
    if (!std::isfinite(segment.SegmentStart.value) || !std::isfinite(segment.SegmentLength.value))
        return true;
    if (segment.Placement == nullptr) return false;
    OpenGL::Matrix m;
    segment.Placement->apply_to_matrix(m);
    for (double v : m.m)
        if (!std::isfinite(v)) return true;
    return false;
}

constexpr double pi = 3.141592653589793;
constexpr uint8_t parameter_value_type = 79;
constexpr uint8_t length_measure_type = 51;
constexpr uint8_t non_negative_length_measure_type = 76;
// The gap, in metres, across which one segment's end and the next one's start are one point.
constexpr double joint_gap = 1e-3;

// Whether a and b are less than `gap` apart.
bool near_within(const OpenGL::Vector3d& a, const OpenGL::Vector3d& b, double gap) {
    const OpenGL::Vector3d d = a - b;
    return d.dot(d) < gap * gap;
}

// Whether a and b differ by no more than 64 roundings of their largest coordinate in any coordinate.
bool equal_to_rounding(const OpenGL::Vector3d& a, const OpenGL::Vector3d& b) {
    const double largest = std::fmax(std::fmax(std::fmax(std::fabs(a.x), std::fabs(a.y)), std::fabs(a.z)),
                                     std::fmax(std::fmax(std::fabs(b.x), std::fabs(b.y)), std::fabs(b.z)));
    const double bound = 64 * DBL_EPSILON * std::fmax(largest, 1e-300);
    return std::fabs(a.x - b.x) <= bound && std::fabs(a.y - b.y) <= bound && std::fabs(a.z - b.z) <= bound;
}

int16_t discontinuous_code() {
    static const int16_t code = static_cast<int16_t>(find_ifc_enum("DISCONTINUOUS"));
    return code;
}

Curve_Segment_Measure measure_of(const Step_Entity& record, uint32_t i) {
    const Step_Param* p = step_param_at(record.params, i);
    if (p != nullptr && p->holds_list()) p = p->item(0);
    Curve_Segment_Measure m;
    if (p == nullptr) return m;
    const uint8_t type = p->value_type;
    if (type != parameter_value_type && type != length_measure_type &&
        type != non_negative_length_measure_type)
        return m;
    m.value_type = type;
    m.value = payload_form(p->tag) == Payload_Form::real    ? p->payload.real
              : payload_form(p->tag) == Payload_Form::int32 ? p->payload.integer
                                                            : 0;
    return m;
}

double angle_of(double x, double y) {
    return x == 0 && y == 0 ? 0 : std::atan2(y, x);
}

// The pieces a curve segment's stretch of a line, circle or clothoid is drawn in, and the stretch's
// length along its parent (a circle's at most one round); 0 for other parents and for a length
// that is no number, whose parents' own points are joined instead.
int stretch_pieces(Ifc_Curve_Segment& segment, double& length) {
    length = segment.stretch_length();
    if (!std::isfinite(length) || segment.ParentCurve == nullptr) return 0;
    if (entity_cast<Ifc_Line>(segment.ParentCurve) != nullptr) return 1;
    if (entity_cast<Ifc_Clothoid>(segment.ParentCurve) != nullptr) return 10;
    if (entity_cast<Ifc_Curvature_Spiral>(segment.ParentCurve) != nullptr) return 10;
    const auto* circle = entity_cast<Ifc_Circle>(segment.ParentCurve);
    if (circle == nullptr) return 0;
    const double round = 2 * pi * std::fabs(circle->Radius);
    if (!std::isfinite(round)) return 0;
    if (length > round) length = round;
    const double per_round = std::max(circle_point_count - 1, 16);
    return std::max(16, static_cast<int>(std::ceil(round > 0 ? length / round * per_round : 0)));
}

// The point of a polynomial curve at parameter u, Position left out, and its derivative there.
OpenGL::Vector3d polynomial_point(const Ifc_Polynomial_Curve& curve, double u) {
    return OpenGL::Vector3d(Ifc_Polynomial_Curve::polynomial(curve.CoefficientsX, u),
                            Ifc_Polynomial_Curve::polynomial(curve.CoefficientsY, u),
                            Ifc_Polynomial_Curve::polynomial(curve.CoefficientsZ, u));
}
double derivative(const Dptr_vct<double>& coefficients, double u) {
    double sum = 0, power = 1;
    for (uint32_t i = 1; i < coefficients.count(); ++i) {
        sum += i * coefficients[i] * power;
        power *= u;
    }
    return sum;
}
double polynomial_speed(const Ifc_Polynomial_Curve& curve, double u) {
    const double dx = derivative(curve.CoefficientsX, u), dy = derivative(curve.CoefficientsY, u);
    return std::hypot(dx, dy);
}

// The length of a polynomial curve in the plane from u0 to u1 (negative backwards), by Simpson's
// rule in 64 intervals.
constexpr int polynomial_length_nodes = 65;
double polynomial_length(const Ifc_Polynomial_Curve& curve, double u0, double u1) {
    constexpr int n = polynomial_length_nodes - 1;
    const double h = (u1 - u0) / n;
    double sum = 0;
    for (int i = 0; i <= n; ++i)
        sum += (i == 0 || i == n ? 1 : i % 2 != 0 ? 4 : 2) * polynomial_speed(curve, u0 + i * h);
    return sum * h / 3;
}

// The parameter a length (negative backwards) along the plane's curve from u0 reaches, by Newton's
// steps on the length; false when they find none (a curve that stands still, a length no number).
// Every length of the Newton steps is taken from the curves' budget of steps: a node of Simpson's
// rule for every eight terms of the polynomials (a spiral's node is one heading), so that a million
// points along a cubic, or a cubic of a million terms, end with the budget.
bool polynomial_parameter_at_length(const Ifc_Polynomial_Curve& curve, double u0, double length, double& u) {
    u = u0;
    if (length == 0) return true;
    if (!std::isfinite(length) || !std::isfinite(u0)) return false;
    const std::uint64_t terms = std::uint64_t{curve.CoefficientsX.count()} + curve.CoefficientsY.count();
    const std::uint64_t length_steps = std::uint64_t{polynomial_length_nodes} * (1 + terms / 8);
    const double start_speed = polynomial_speed(curve, u0);
    if (!(start_speed > 0)) return false;
    u = u0 + length / start_speed;
    for (int i = 0; i < 32; ++i) {
        const double speed = polynomial_speed(curve, u);
        if (!(speed > 0) || !std::isfinite(u) || !take_curve_steps(length_steps)) return false;
        const double step = (polynomial_length(curve, u0, u) - length) / speed;
        u -= step;
        if (std::fabs(step) <= 1e-12 * (1 + std::fabs(u))) break;
    }
    return std::isfinite(u) && take_curve_steps(length_steps) &&
           std::fabs(polynomial_length(curve, u0, u) - length) <= 1e-9 * (1 + std::fabs(length));
}

bool is_discontinuous(const Ifc_Segment* segment) {
    return dynamic_cast<const Ifc_Composite_Curve_Segment*>(segment) != nullptr &&
           segment->Transition == discontinuous_code();
}

} // namespace

// ---------------------------------------------------------------- segments

Ifc_Segment::Ifc_Segment(const Step_Entity& record) : Ifc_Geometric_Representation_Item(record) {
    Transition = record.get_enum(0);
}

void Ifc_Segment::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(ParentCurve, target, source);
    Ifc_Geometric_Representation_Item::renumber(target, source);
}

double Ifc_Segment::parent_start_parameter() {
    return ParentCurve != nullptr ? ParentCurve->start_parameter() : 0;
}

double Ifc_Segment::parent_end_parameter() {
    return ParentCurve != nullptr ? ParentCurve->end_parameter() : 0;
}

Ifc_Composite_Curve_Segment::Ifc_Composite_Curve_Segment(const Step_Entity& record) : Ifc_Segment(record) {
    SameSense = record.get_boolean(1) == 1;
    ParentCurve = referenced_as<Ifc_Curve>(record, 2);
}

double Ifc_Composite_Curve_Segment::next_step_length(double distance) {
    return ParentCurve != nullptr ? ParentCurve->next_step_length(distance) : DBL_MAX;
}

bool Ifc_Composite_Curve_Segment::point_at_distance(double distance, OpenGL::Vector3d& out) {
    if (ParentCurve == nullptr) return false;
    if (auto* trimmed = dynamic_cast<Ifc_Trimmed_Curve*>(ParentCurve))
        return trimmed->point_at_length(distance, &SameSense, out);
    return ParentCurve->point_at_distance(distance, out);
}

double Ifc_Composite_Curve_Segment::parent_length() {
    if (auto* polyline = dynamic_cast<Ifc_Polyline*>(ParentCurve)) return polyline_length(*polyline);
    return ParentCurve != nullptr ? ParentCurve->get_length() : 0;
}

Ifc_Curve_Segment::Ifc_Curve_Segment(const Step_Entity& record) : Ifc_Segment(record) {
    Placement = referenced_as<Ifc_Placement>(record, 1);
    SegmentStart = measure_of(record, 2);
    SegmentLength = measure_of(record, 3);
    ParentCurve = referenced_as<Ifc_Curve>(record, 4);
}

// A circle's parameter is its angle in the file's plane-angle unit (0 to 2 pi, or 0 to 360
// degrees, as a trimmed circle's), which the circle's own operations take in radians; it was read
// in radians whatever the unit, and a file in degrees cut 57 times too long a stretch.
double Ifc_Curve_Segment::parameter_scale() const {
    return entity_cast<Ifc_Circle>(ParentCurve) != nullptr && plane_angle_factor > 0 &&
                   std::isfinite(plane_angle_factor)
               ? plane_angle_factor
               : 1.0;
}

double Ifc_Curve_Segment::to_parameter(const Curve_Segment_Measure& m) {
    if (m.value_type == parameter_value_type || ParentCurve == nullptr) return m.value * parameter_scale();
    return ParentCurve->parameter_at_length(m.value);
}

double Ifc_Curve_Segment::parent_start_parameter() {
    return to_parameter(SegmentStart);
}

// SegmentLength is the stretch's extent from SegmentStart, not where it ends: a segment of a
// circle from 100 m along it for 50 m ends at 150 m, and it ended at 50 m (the stretch from 100 m
// back to 50 m, sampled the other way round).
double Ifc_Curve_Segment::parent_end_parameter() {
    if (SegmentLength.value_type == parameter_value_type || ParentCurve == nullptr)
        return parent_start_parameter() + SegmentLength.value * parameter_scale();
    return parent_start_parameter() + ParentCurve->parameter_at_length(SegmentLength.value) -
           ParentCurve->parameter_at_length(0);
}

// A line's, a clothoid's and a spiral's parameter is their length; a circle's its angle (in the
// file's plane-angle unit), the length over the radius. The parents of other parameters (a
// composite curve below, asked at every level) are taken at the value as it stands, as before.
double Ifc_Curve_Segment::stretch_length() const {
    const double length = std::fabs(SegmentLength.value);
    if (SegmentLength.value_type != parameter_value_type) return length;
    const auto* circle = entity_cast<Ifc_Circle>(ParentCurve);
    return circle != nullptr ? length * parameter_scale() * std::fabs(circle->Radius) : length;
}

OpenGL::Vector3d Ifc_Curve_Segment::location() const {
    if (Placement == nullptr || Placement->Location == nullptr) return OpenGL::Vector3d(0, 0, 0);
    return Placement->Location->coordinates();
}

Ifc_Curve_Segment::Shape Ifc_Curve_Segment::shape() const {
    Shape shape;
    shape.placement_2d = entity_cast<Ifc_Axis2_Placement2D>(Placement);
    if (entity_cast<Ifc_Line>(ParentCurve) != nullptr)
        shape.parent = Parent_Kind::line;
    else if (entity_cast<Ifc_Circle>(ParentCurve) != nullptr)
        shape.parent = Parent_Kind::circle;
    else if (entity_cast<Ifc_Clothoid>(ParentCurve) != nullptr)
        shape.parent = Parent_Kind::clothoid;
    else if (entity_cast<Ifc_Polynomial_Curve>(ParentCurve) != nullptr)
        shape.parent = Parent_Kind::polynomial;
    else if (entity_cast<Ifc_Curvature_Spiral>(ParentCurve) != nullptr)
        shape.parent = Parent_Kind::spiral;
    return shape;
}

OpenGL::Vector3d Ifc_Curve_Segment::ref_direction(const Shape& shape) {
    const Ifc_Axis2_Placement2D* placement = shape.placement_2d;
    if (placement == nullptr || placement->RefDirection == nullptr) return OpenGL::Vector3d(1, 0, 0);
    return placement->RefDirection->ratios;
}

// The turn takes the parent's start tangent onto the placement's X direction:
// alpha = angle(X) - angle(T). For the usual parents, whose start tangent is +X,
// this is the angle of X alone.
OpenGL::Vector3d Ifc_Curve_Segment::segment_frame(const OpenGL::Vector3d& p) {
    if (ParentCurve == nullptr) return p;
    OpenGL::Matrix m;
    if (Placement != nullptr) Placement->apply_to_matrix(m);
    const OpenGL::Vector3d origin = m.transformed_point(OpenGL::Vector3d(0, 0, 0));
    const OpenGL::Vector3d x = m.transformed_point(OpenGL::Vector3d(1, 0, 0)) - origin;
    const double t0 = parent_start_parameter();
    const OpenGL::Vector3d tangent = ParentCurve->tangent_at_parameter(t0);
    const double alpha = angle_of(x.x, x.y) - angle_of(tangent.x, tangent.y);
    const OpenGL::Vector3d d = p - ParentCurve->point_at_parameter(t0);
    const double c = std::cos(alpha), s = std::sin(alpha);
    return OpenGL::Vector3d(c * d.x - s * d.y + origin.x, s * d.x + c * d.y + origin.y, d.z + origin.z);
}

// Angles of arcs and headings use atan2: atan of a ratio loses the quadrant.
bool Ifc_Curve_Segment::point_at_local_distance(double s, OpenGL::Vector3d& out, const Shape& shape) const {
    const OpenGL::Vector3d l = location();
    const OpenGL::Vector3d d = ref_direction(shape);
    if (shape.parent == Parent_Kind::line) {
        const auto* line = static_cast<const Ifc_Line*>(ParentCurve);
        out = line->start + l + OpenGL::Vector3d::scaled(d, s);
        return true;
    }
    if (shape.parent == Parent_Kind::circle) {
        const auto* circle = static_cast<const Ifc_Circle*>(ParentCurve);
        const double r = circle->Radius;
        const bool left = SegmentLength.value > 0;
        const double mx = left ? l.x - r * d.y : l.x + r * d.y;
        const double my = left ? l.y + r * d.x : l.y - r * d.x;
        const double a0 = angle_of(l.x - mx, l.y - my);
        const double a = r == 0 ? a0 : (left ? a0 + s / r : a0 - s / r);
        out = OpenGL::Vector3d(mx + r * std::cos(a), my + r * std::sin(a), 0);
        return true;
    }
    if (shape.parent == Parent_Kind::polynomial) {
        // A horizontal cubic: the arc length s from SegmentStart (itself a length from the
        // parameter 0 unless given as a parameter), its start moved onto the location and its
        // tangent there turned onto the placement's direction.
        const auto& curve = *static_cast<const Ifc_Polynomial_Curve*>(ParentCurve);
        const double sense = SegmentLength.value < 0 ? -1.0 : 1.0;
        double u0 = SegmentStart.value, u1 = 0;
        if (SegmentStart.value_type != parameter_value_type &&
            !polynomial_parameter_at_length(curve, 0, SegmentStart.value, u0))
            return false;
        if (!polynomial_parameter_at_length(curve, u0, sense * s, u1)) return false;
        const OpenGL::Vector3d q = polynomial_point(curve, u1) - polynomial_point(curve, u0);
        const double heading =
            angle_of(derivative(curve.CoefficientsX, u0), derivative(curve.CoefficientsY, u0)) +
            (sense < 0 ? pi : 0.0);
        const double turn = angle_of(d.x, d.y) - heading;
        const double c = std::cos(turn), sn = std::sin(turn);
        out = OpenGL::Vector3d(l.x + c * q.x - sn * q.y, l.y + sn * q.x + c * q.y, l.z);
        return std::isfinite(out.x) && std::isfinite(out.y);
    }
    if (shape.parent == Parent_Kind::spiral) {
        // As the clothoid's stretch below, by the spiral's own law: its heading at SegmentStart
        // is turned onto the placement's direction. The cosine and sine spirals' terms hang on
        // the segment's length.
        const Spiral_Law& law = static_cast<const Ifc_Curvature_Spiral*>(ParentCurve)->law;
        const double t0 = SegmentStart.value;
        const double length = std::fabs(SegmentLength.value);
        const double sense = SegmentLength.value < 0 ? -1.0 : 1.0;
        OpenGL::Vector3d q(0, 0, 0);
        if (!spiral_stretch_point(law, t0, sense * s, length, q)) return false;
        const double heading = law.heading(t0, length) + (sense < 0 ? pi : 0.0);
        if (!std::isfinite(heading)) return false;
        const double turn = angle_of(d.x, d.y) - heading;
        const double c = std::cos(turn), sn = std::sin(turn);
        out = OpenGL::Vector3d(l.x + c * q.x - sn * q.y, l.y + sn * q.x + c * q.y, l.z);
        return true;
    }
    if (shape.parent != Parent_Kind::clothoid) return false;
    const auto* clothoid = static_cast<const Ifc_Clothoid*>(ParentCurve);
    // The stretch of the clothoid from SegmentStart, walked forwards (backwards for a
    // negative SegmentLength), its start moved onto the location and its direction of
    // travel turned onto the placement's. An entry spiral starts at a negative arc
    // length: the clothoid's heading at arc length t is t^2 / (2 A |A|) on both sides
    // of its zero-curvature point, and its points there are those clothoid_point gives.
    const double a = clothoid->ClothoidConstant;
    if (a == 0) return false;
    const double t0 = SegmentStart.value;
    const double sense = SegmentLength.value < 0 ? -1.0 : 1.0;
    // Its steps of integration (at most max_clothoid_point_steps a point) come from the curves'
    // budget, as a spiral's do.
    const double steps = std::min(clothoid_point_steps(a, t0 + sense * s) + clothoid_point_steps(a, t0),
                                  max_clothoid_point_steps);
    if (!take_curve_steps(static_cast<std::uint64_t>(steps))) return false;
    const OpenGL::Vector3d q = clothoid_stretch_point(a, t0, sense * s);
    const double heading = t0 * t0 / (2 * a * std::fabs(a)) + (sense < 0 ? pi : 0.0);
    const double turn = angle_of(d.x, d.y) - heading;
    const double c = std::cos(turn), sn = std::sin(turn);
    out = OpenGL::Vector3d(l.x + c * q.x - sn * q.y, l.y + sn * q.x + c * q.y, l.z);
    return true;
}

double Ifc_Curve_Segment::horizontal_length(const Shape& shape) const {
    const double length = stretch_length();
    if (!std::isfinite(length) || length == 0) return length;
    const OpenGL::Vector3d d = ref_direction(shape);
    const double n = std::hypot(d.x, d.y);
    if (shape.parent == Parent_Kind::line) return n > 0 ? length * std::fabs(d.x) / n : length;
    if (shape.parent == Parent_Kind::circle) {
        // The heading turns by length / r, anticlockwise for a positive SegmentLength (a sag);
        // the distance gained is r (sin of the end heading - sin of the start one), either way.
        const double r = std::fabs(static_cast<const Ifc_Circle*>(ParentCurve)->Radius);
        if (!(r > 0) || !std::isfinite(r) || n == 0) return length;
        const double a0 = std::atan2(d.y, d.x);
        const double turn = SegmentLength.value > 0 ? length / r : -length / r;
        const double reach = std::fabs(r * (std::sin(a0 + turn) - std::sin(a0)));
        return std::isfinite(reach) && reach > 0 ? reach : length;
    }
    if (shape.parent == Parent_Kind::polynomial) {
        // Its X polynomial gives the distance (a parabola's (0, 1)): where the arc length from
        // SegmentStart reaches the stretch's.
        const auto& curve = *static_cast<const Ifc_Polynomial_Curve*>(ParentCurve);
        double u0 = SegmentStart.value, u1 = 0;
        if (SegmentStart.value_type != parameter_value_type &&
            !polynomial_parameter_at_length(curve, 0, SegmentStart.value, u0))
            return length;
        if (!polynomial_parameter_at_length(curve, u0, length, u1)) return length;
        const double reach = std::fabs(Ifc_Polynomial_Curve::polynomial(curve.CoefficientsX, u1) -
                                       Ifc_Polynomial_Curve::polynomial(curve.CoefficientsX, u0));
        return std::isfinite(reach) ? reach : length;
    }
    return length;
}

double Ifc_Curve_Segment::vertical_height(double distance, const Shape& shape) const {
    const OpenGL::Vector3d l = location();
    const OpenGL::Vector3d d = ref_direction(shape);
    const double u = distance - l.x;
    // The line's direction is (cos, sin) of its grade's angle: the height rises by the tangent of it
    // (by the sine, a grade of 3% came 13 mm low 1 km on).
    if (shape.parent == Parent_Kind::line) return d.x != 0 ? l.y + u * d.y / d.x : l.y;
    if (shape.parent == Parent_Kind::circle) {
        const auto* circle = static_cast<const Ifc_Circle*>(ParentCurve);
        const double r = circle->Radius;
        // The centre lies a radius to the left of the start for a circle walked anticlockwise (a
        // sag), to the right for one walked clockwise (a crest); the height at a distance is the
        // circle's there. The distance along the horizontal is no arc length: taken as one, a
        // crest of 2,000 m from a grade of 4% was 6 mm high 200 m on.
        const double sign = SegmentLength.value > 0 ? 1 : -1;
        const double n = std::hypot(d.x, d.y);
        if (r == 0 || n == 0) return l.y;
        const double kx = l.x - sign * r * d.y / n;
        const double ky = l.y + sign * r * d.x / n;
        const double w = distance - kx;
        const double rise = std::sqrt(std::max(0.0, r * r - w * w));
        return sign > 0 ? ky - rise : ky + rise;
    }
    if (shape.parent == Parent_Kind::polynomial)
        return Ifc_Polynomial_Curve::polynomial(
            static_cast<const Ifc_Polynomial_Curve*>(ParentCurve)->CoefficientsY, u);
    return 0;
}

// ---------------------------------------------------------------- composite curve

namespace {

std::atomic<std::size_t> current_curve_points_bound{max_curve_points};

// What a living bound needs to widen itself by the file's point lists.
struct Listed_Points {
    std::mutex lock;
    bool active = false;
    bool counted = false;
    std::uint32_t records = 0;
    std::size_t bound = max_curve_points;
    std::function<std::uint64_t()> count;
};
Listed_Points& listed_points() {
    static Listed_Points state;
    return state;
}

} // namespace

std::size_t curve_points_bound_for(std::uint32_t records, std::uint64_t listed) {
    const std::uint64_t wanted =
        std::uint64_t{records} * curve_points_per_record +
        std::min<std::uint64_t>(listed, max_curve_points) * curve_points_per_listed_point;
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(wanted, least_curve_points, max_curve_points));
}

void check_curve_walk_points(const Reason_Text& kind, std::size_t places) {
    if (places <= curve_points_bound()) return;
    const std::size_t bound = curve_points_bound_with_lists();
    if (places > bound) throw OpenGL::Tess_Limit_Error({limit_curve_walk_points, {kind, places, bound}});
}

void check_curve_samples(std::size_t samples) {
    const std::size_t bound = curve_points_bound_with_lists();
    if (samples > bound)
        throw OpenGL::Tess_Limit_Error(
            {bound < max_curve_points ? limit_composite_points_of_file : limit_composite_points, {bound}});
}

std::size_t curve_points_bound() {
    return current_curve_points_bound.load(std::memory_order_relaxed);
}

std::size_t curve_points_bound_with_lists() {
    Listed_Points& state = listed_points();
    const std::lock_guard<std::mutex> hold(state.lock);
    if (!state.active) return curve_points_bound();
    if (!state.counted) {
        state.counted = true;
        state.bound = curve_points_bound_for(state.records, state.count ? state.count() : 0);
    }
    return state.bound;
}

Curve_Points_Bound::Curve_Points_Bound(std::uint32_t records, std::function<std::uint64_t()> listed)
    : before_(current_curve_points_bound.exchange(curve_points_bound_for(records))) {
    Listed_Points& state = listed_points();
    const std::lock_guard<std::mutex> hold(state.lock);
    state.active = true;
    state.counted = false;
    state.records = records;
    state.count = std::move(listed);
}

Curve_Points_Bound::~Curve_Points_Bound() {
    current_curve_points_bound.store(before_);
    Listed_Points& state = listed_points();
    const std::lock_guard<std::mutex> hold(state.lock);
    state.active = false;
    state.count = nullptr;
}

Ifc_Composite_Curve::Ifc_Composite_Curve(const Step_Entity& record) : Ifc_Bounded_Curve(record) {
    read_reference_list<Ifc_Segment>(record, 0, Segments);
    SelfIntersect = record.get_boolean(1) == 1;
}

void Ifc_Composite_Curve::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_items(Segments, target, source);
    Ifc_Bounded_Curve::renumber(target, source);
}

void Ifc_Composite_Curve::build_mesh() {
    Ifc_Composite_Curve::build_points();
}

// Through the flag also when asked directly (a sectioned spine asks its spine so): a spine shared
// by several solids, or one curve both a spine and a directrix, had its points made on two builder
// threads at once, both adding to the one list.
void Ifc_Composite_Curve::build_points() {
    refuse_curve_in_cycle(*this);
    // Asked of every build, as the cycle is: each item built along the curve is refused with it.
    refuse_segments_not_finite();
    points_made_.run([this] { make_points(); });
}

OpenGL::Vector3d Ifc_Composite_Curve::point(int index) {
    if (index < 0 || static_cast<uint32_t>(index) >= own_points.count()) return OpenGL::Vector3d(0, 0, 0);
    return own_points[static_cast<uint32_t>(index)];
}

bool Ifc_Composite_Curve::segments_finite() {
    for (uint32_t i = 0; i < Segments.count(); ++i)
        if (Ifc_Curve_Segment* segment = Segments[i] != nullptr ? Segments[i]->as_curve_segment() : nullptr;
            segment != nullptr && segment_not_finite(*segment))
            return false;
    if (const auto* gradient = dynamic_cast<const Ifc_Gradient_Curve*>(this))
        if (auto* base = dynamic_cast<Ifc_Composite_Curve*>(gradient->BaseCurve);
            base != nullptr && base != this)
            return base->segments_finite();
    return true;
}

void Ifc_Composite_Curve::refuse_segments_not_finite() {
    if (!segments_finite()) throw OpenGL::Tess_Limit_Error(Text_Reason(OpenGL::shape_points_not_finite));
}

void Ifc_Composite_Curve::make_points() {
    if (points_built_ || beyond_points_ || !own_points.empty()) return;
    ranges.clear();
    std::vector<OpenGL::Vector3d> joined;
    // Where each segment's points begin in joined.
    std::vector<std::size_t> firsts;
    std::size_t bound = curve_points_bound();
    double total = 0, length = 0;
    for (uint32_t i = 0; i < Segments.count(); ++i) {
        // A curve of many segments, or of segments over curves of many, is one item's build of
        // seconds: a cancelled load ends it here, the curve unbuilt.
        OpenGL::end_item_if_walk_stopped();
        Ifc_Segment* segment = Segments[i];
        Ifc_Curve* parent = segment->ParentCurve;
        if (parent == nullptr) continue;
        build_curve_points(*parent);
        OpenGL::Matrix m;
        double s = parent->start_parameter();
        double r = parent->end_parameter() - s;
        if (auto* curve_segment = segment->as_curve_segment()) {
            if (curve_segment->Placement != nullptr) curve_segment->Placement->apply_to_matrix(m);
            s = segment->parent_start_parameter();
            r = std::fabs(segment->parent_end_parameter() - s);
        }
        auto* classic = segment->as_composite_segment();
        auto* curve_segment = segment->as_curve_segment();
        double stretch = 0;
        const int pieces = curve_segment != nullptr ? stretch_pieces(*curve_segment, stretch) : 0;
        const int n = pieces > 0 ? pieces + 1 : parent->point_count();
        if (n > 0 && static_cast<std::size_t>(n) > bound - joined.size())
            bound = std::max(bound, curve_points_bound_with_lists());
        if (n > 0 && static_cast<std::size_t>(n) > bound - joined.size()) {
            beyond_points_ = true;
            ranges.clear();
            throw OpenGL::Tess_Limit_Error(
                {bound < max_curve_points ? limit_composite_points_of_file : limit_composite_points,
                 {bound}});
        }
        const bool reverse = classic != nullptr && !classic->SameSense;
        firsts.push_back(joined.size());
        if (pieces > 0) {
            // The stretch the segment cuts from its parent, placed: the parent's own points
            // are its whole curve (a circle's full round, in the parent's frame).
            const Ifc_Curve_Segment::Shape shape = curve_segment->shape();
            if (shape.parent == Ifc_Curve_Segment::Parent_Kind::clothoid) {
                // Each point of a clothoid's stretch integrates from the clothoid's origin: a
                // stretch far out along it (a start of 1E9 on a constant of 200) took seconds.
                const double a = static_cast<const Ifc_Clothoid*>(parent)->ClothoidConstant;
                const double t0 = curve_segment->SegmentStart.value;
                const double per_point =
                    clothoid_point_steps(a, std::fabs(t0) + stretch) + clothoid_point_steps(a, t0);
                if (per_point * n > static_cast<double>(max_clothoid_steps)) {
                    beyond_points_ = true;
                    ranges.clear();
                    throw OpenGL::Tess_Limit_Error(
                        {limit_clothoid_segment_steps, {a, t0, max_clothoid_steps}});
                }
            }
            OpenGL::Vector3d p(0, 0, 0);
            const std::uint64_t refused_before = curve_steps_refused_here();
            for (int k = 0; k < n; ++k)
                if (curve_segment->point_at_local_distance(k == pieces ? stretch : stretch * k / pieces, p,
                                                           shape))
                    joined.push_back(p);
            // A curve missing the points the budget had no steps for would be drawn wrong.
            if (curve_steps_refused_here() != refused_before) {
                beyond_points_ = true;
                ranges.clear();
                throw OpenGL::Tess_Limit_Error(Text_Reason(limit_curve_steps_budget));
            }
        } else {
            for (int k = 0; k < n; ++k)
                joined.push_back(m.transformed_point(parent->point(reverse ? n - 1 - k : k)));
        }
        // A curve segment's stretch is its length along the parent (from SegmentStart, not from
        // the parent's start), and the next segment's range starts where its range ends: with
        // the start added in between, a composite curve sampled over its whole range stopped at
        // the first segment that started away from its parent's start.
        const double d = curve_segment != nullptr
                             ? curve_segment->stretch_length()
                             : parent->length_at_parameter(r) - parent->length_at_parameter(s);
        ranges.push_back(Segment_Range{static_cast<int>(i), total, total + std::fabs(r), length, length + d});
        length += d;
        total += std::fabs(r) + (curve_segment != nullptr ? 0.0 : std::fabs(s));
        if (i + 1 == Segments.count()) closed = !is_discontinuous(segment);
    }
    // A segment's first point joins the last point kept within a millimetre (a railway's segments
    // meet up to 0.4 mm apart), as the curve's end joins its start; the points of one segment are
    // one point only when they are equal to the rounding of their coordinates. Any two points
    // within a millimetre of the file's unit were one: a profile's fillets of a tenth of a
    // millimetre were a corner each in metres and in feet, and whole in millimetres.
    const double joint = joint_gap / (item_length_metres > 0 ? item_length_metres : 1.0);
    std::size_t next_first = 0;
    for (std::size_t k = 0; k < joined.size(); ++k) {
        const OpenGL::Vector3d& p = joined[k];
        bool first = false;
        for (; next_first < firsts.size() && firsts[next_first] == k; ++next_first)
            first = true;
        if (!own_points.empty() && (first ? near_within(p, own_points[own_points.count() - 1], joint)
                                          : equal_to_rounding(p, own_points[own_points.count() - 1])))
            continue;
        own_points.add(p);
    }
    if (own_points.count() > 1 && near_within(own_points[own_points.count() - 1], own_points[0], joint))
        own_points[own_points.count() - 1] = own_points[0];
    points_built_ = true;
}

int Ifc_Composite_Curve::segment_at_parameter(double t, double& start, double& end) const {
    if (ranges.empty()) return -1;
    const double last = ranges.back().end;
    if (t > last && last > 0) t = std::fmod(t, last);
    for (const Segment_Range& r : ranges)
        if (r.start - 1e-6 <= t && t <= r.end + 1e-6) {
            start = r.start;
            end = r.end;
            return r.segment;
        }
    if (t < ranges.front().start) {
        start = 0;
        end = ranges.front().end;
        return ranges.front().segment;
    }
    return -1;
}

namespace {

// The local distance along a curve segment per composite parameter of its range (the stretch's
// length over its parameters' span), when the segment is drawn by its local distances (a line,
// circle, clothoid, spiral or cubic parent, as the curve's points are); 0 for any other.
double local_distance_per_parameter(Ifc_Segment& s, double span, double& stretch, int& pieces) {
    Ifc_Curve_Segment* segment = s.as_curve_segment();
    stretch = 0;
    pieces = segment != nullptr ? stretch_pieces(*segment, stretch) : 0;
    if (pieces <= 0 || !(stretch > 0) || !(span > 0)) return 0;
    const double per_parameter = segment->stretch_length() / span;
    return std::isfinite(per_parameter) ? per_parameter : 0;
}

// The parent's parameter of a composite parameter t of a segment's range from `start`: a curve
// segment's from its start on the parent, forwards or backwards as the stretch runs; a composite
// curve segment's forwards from 0, backwards from its parent's start.
double parent_parameter(Ifc_Segment& s, double t, double start) {
    const double t0 = s.parent_start_parameter();
    const bool forward = s.parent_end_parameter() > t0;
    if (s.as_curve_segment() == nullptr) return forward ? t - start : t0 - (t - start);
    return forward ? t0 + (t - start) : t0 - (t - start);
}

// The composite parameter of a parent's sample of a segment's range from `start`.
double sample_parameter(Ifc_Segment& s, double parameter, double start) {
    if (s.as_curve_segment() == nullptr) return std::fabs(parameter) + start;
    return std::fabs(parameter - s.parent_start_parameter()) + start;
}

} // namespace

// A curve segment drawn by its local distances answers at the local distance of t, as its points
// were joined: its parent asked at its parameters and the point turned by the parent's tangent lay
// elsewhere (a circle walked clockwise was turned half a round off).
OpenGL::Vector3d Ifc_Composite_Curve::local_point(int segment, double t, double start, double end) {
    Ifc_Segment* s = Segments[static_cast<uint32_t>(segment)];
    double stretch = 0;
    int pieces = 0;
    const double per_parameter = local_distance_per_parameter(*s, end - start, stretch, pieces);
    if (per_parameter > 0) {
        OpenGL::Vector3d p(0, 0, 0);
        if (s->as_curve_segment()->point_at_local_distance((t - start) * per_parameter, p)) return p;
    }
    return s->segment_frame(s->ParentCurve->point_at_parameter(parent_parameter(*s, t, start)));
}

namespace {

// A question a composite curve answers by asking the curves of its segments, which ask theirs: every
// composite curve below is answered once for one question, on the thread that asks it (the thread's
// open_questions, null between questions), and a question of one kind joins an open one of another
// kind. Segments sharing the curve below seven times, eleven levels deep, asked the curve at the
// bottom two billion times for its step; segments alternating between two curves of the level below
// (A, B, A, B) twice as many times at every level; a point's parameter on segments of trimmed
// curves over the composite curve below asked the curve below three times a segment at every level
// (a profile of 1.6 KB took seconds); a spine along segments sharing the curve below seven times,
// ten levels deep, over a polyline without points, sampled the bottom 282 million times for no
// sample at all (found by the model-load fuzz target); and a point at a parameter of such trimmed
// curves, whose trims ask the curve below for the parameters of points, which ask the trimmed
// curves below for points at parameters, opened a question of its own for every trim: a chain 80
// deep swept by a solid of 24 KB took seconds (the cube of the depth).
struct Composite_Questions;
thread_local Composite_Questions* open_questions = nullptr;

// A curve and a point's coordinates bit for bit, so that a point that is not a number is answered
// once too.
struct Point_Question {
    const Ifc_Composite_Curve* curve;
    uint64_t x, y, z;
    bool operator==(const Point_Question&) const = default;
};

struct Point_Question_Hash {
    std::size_t operator()(const Point_Question& q) const {
        std::size_t h = std::hash<const void*>()(q.curve);
        for (uint64_t v : {q.x, q.y, q.z})
            h = h * 1099511628211u ^ std::hash<uint64_t>()(v);
        return h;
    }
};

uint64_t bits_of(double v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// A curve and the two ends of a range, bit for bit; a point at a parameter is asked as the range from
// the parameter to 0.
struct Range_Question {
    const Ifc_Composite_Curve* curve;
    uint64_t a, b;
    bool operator==(const Range_Question&) const = default;
};

struct Range_Question_Hash {
    std::size_t operator()(const Range_Question& q) const {
        return (std::hash<const void*>()(q.curve) * 1099511628211u ^ std::hash<uint64_t>()(q.a)) *
                   1099511628211u ^
               std::hash<uint64_t>()(q.b);
    }
};

struct Composite_Questions {
    std::unordered_map<const Ifc_Composite_Curve*, double> steps;
    std::unordered_map<Point_Question, double, Point_Question_Hash> parameters_of_points;
    std::unordered_map<Range_Question, OpenGL::Vector3d, Range_Question_Hash> points_at_parameters;
    std::unordered_map<Range_Question, Curve_Samples, Range_Question_Hash> ranges;
};

template <typename Map, typename Compute>
typename Map::mapped_type answer_once(Map Composite_Questions::*answers, const typename Map::key_type& key,
                                      Compute compute) {
    Composite_Questions own;
    const bool first = open_questions == nullptr;
    if (first) {
        open_questions = &own;
    } else {
        Map& map = open_questions->*answers;
        const auto found = map.find(key);
        if (found != map.end()) return found->second;
    }
    struct End_Of_Question {
        bool first;
        ~End_Of_Question() {
            if (first) open_questions = nullptr;
        }
    } end_of_question{first};
    typename Map::mapped_type answer = compute();
    // The first answer ends the question: only those below it are asked again.
    if (!first) (open_questions->*answers).emplace(key, answer);
    return answer;
}

} // namespace

OpenGL::Vector3d Ifc_Composite_Curve::point_at_parameter(double t) {
    return answer_once(&Composite_Questions::points_at_parameters, Range_Question{this, bits_of(t), 0}, [&] {
        double start = 0, end = 0;
        const int i = segment_at_parameter(t, start, end);
        if (i < 0 || Segments[static_cast<uint32_t>(i)]->ParentCurve == nullptr)
            return OpenGL::Vector3d(0, 0, 0);
        return local_point(i, t, start, end);
    });
}

double Ifc_Composite_Curve::parameter_of_point(const OpenGL::Vector3d& p) {
    const Point_Question question{this, bits_of(p.x), bits_of(p.y), bits_of(p.z)};
    return answer_once(&Composite_Questions::parameters_of_points, question, [&] {
        double answer = ranges.empty() ? 0 : ranges.front().end;
        double best = DBL_MAX;
        for (Ifc_Segment* segment : Segments) {
            auto* trimmed = dynamic_cast<Ifc_Trimmed_Curve*>(segment->ParentCurve);
            if (trimmed == nullptr) continue;
            const double u = trimmed->parameter_of_point(p);
            const double d = OpenGL::distance(p, trimmed->point_at_parameter(u));
            if (d < best) {
                best = d;
                answer = u;
            }
        }
        return answer;
    });
}

double Ifc_Composite_Curve::start_parameter() {
    return ranges.empty() ? 0 : ranges.front().start;
}

double Ifc_Composite_Curve::end_parameter() {
    return ranges.empty() ? 0 : ranges.back().end;
}

double Ifc_Composite_Curve::parameter_step() {
    return answer_once(&Composite_Questions::steps, this, [&] {
        double step = 100;
        const Ifc_Curve* asked = nullptr;
        for (Ifc_Segment* segment : Segments) {
            Ifc_Curve* parent = segment->ParentCurve;
            if (parent == nullptr || parent == asked) continue;
            step = std::min(step, parent->parameter_step());
            asked = parent;
        }
        return step;
    });
}

OpenGL::Vector3d Ifc_Composite_Curve::tangent_at_parameter(double t) {
    const double a = start_parameter(), b = end_parameter();
    const double h = parameter_step();
    const uint32_t n = own_points.count();
    const bool comes_back = n < 2 || own_points[0] == own_points[n - 1];
    if (comes_back || !(h > 0) || !(b > a) || (t - h >= a && t + h <= b))
        return Ifc_Curve::tangent_at_parameter(t);
    const OpenGL::Vector3d at = point_at_parameter(t);
    if (t + h > b && t - h >= a) {
        const OpenGL::Vector3d before = point_at_parameter(t - h);
        return tangent_from_neighbours(&before, at, nullptr);
    }
    if (t - h < a && t + h <= b) {
        const OpenGL::Vector3d after = point_at_parameter(t + h);
        return tangent_from_neighbours(nullptr, at, &after);
    }
    // A step longer than the whole curve: from end to end.
    const OpenGL::Vector3d first = point_at_parameter(a), last = point_at_parameter(b);
    return tangent_from_neighbours(nullptr, first, &last);
}

double Ifc_Composite_Curve::parameter_at_length(double x) {
    const auto along = [&](const Segment_Range& r) {
        Ifc_Curve* parent = Segments[static_cast<uint32_t>(r.segment)]->ParentCurve;
        return parent->parameter_at_length(x - r.length_start) + r.start;
    };
    for (const Segment_Range& r : ranges)
        if (r.length_start - 1e-8 <= x && x <= r.length_end + 1e-8) return along(r);
    // A length past the end of a curve ending in a curve segment lies on that segment, whose
    // callers (a sweep's ends) hold it to the curve's range: with the lengths of segments starting
    // away from their parents' starts counted too long, a rail swept to 5 cm past the end of an
    // alignment lay within them, and without them it was the curve's start. A length before the
    // start is the start, as before.
    if (!ranges.empty() && x > ranges.back().length_end &&
        Segments[static_cast<uint32_t>(ranges.back().segment)]->as_curve_segment() != nullptr)
        return along(ranges.back());
    return start_parameter();
}

double Ifc_Composite_Curve::length_at_parameter(double t) {
    for (const Segment_Range& r : ranges)
        if (r.start - 1e-8 <= t && t <= r.end + 1e-8)
            return Segments[static_cast<uint32_t>(r.segment)]->ParentCurve->length_at_parameter(t - r.start) +
                   r.length_start;
    return 0;
}

Curve_Samples Ifc_Composite_Curve::sample_range(double a, double b) {
    return answer_once(&Composite_Questions::ranges, Range_Question{this, bits_of(a), bits_of(b)}, [&] {
        // As the curve's points: a segment's first sample joins the last one kept within a
        // millimetre (it is the end of the segment before), and the samples of one segment are
        // one only when equal to the rounding of their coordinates. Any sample within a
        // centimetre of the one before was left out: a bend of 5 mm radius between two straights
        // lost its whole arc, and the sweep along it went across the corner.
        // A curve segment of a line, circle, clothoid, spiral or cubic is sampled at the local
        // distances its points were joined at (the part of them the range covers); its parent
        // was asked at the segment's parameters counted from the parent's start instead of
        // SegmentStart, and the points turned by the parent's tangent, which a stretch walked
        // backwards (a circle clockwise) runs against. Other parents are asked from SegmentStart.
        const double metres = item_length_metres > 0 ? item_length_metres : 1.0;
        const double joint = joint_gap / metres;
        Curve_Samples out;
        double c = a;
        for (const Segment_Range& r : ranges) {
            if (c < r.start - 1e-6 || c > r.end + 1e-6) continue;
            const double e = b <= r.end ? b : r.end;
            Ifc_Segment* s = Segments[static_cast<uint32_t>(r.segment)];
            bool first = true;
            const auto keep = [&](double parameter, const OpenGL::Vector3d& p) {
                const bool joins = first;
                first = false;
                if (!out.empty() && (joins ? near_within(p, out.back().point, joint)
                                           : equal_to_rounding(p, out.back().point)))
                    return;
                out.push_back(Curve_Sample{parameter, p});
            };
            double stretch = 0;
            int pieces = 0;
            const double per_parameter = local_distance_per_parameter(*s, r.end - r.start, stretch, pieces);
            if (per_parameter > 0) {
                Ifc_Curve_Segment& segment = *s->as_curve_segment();
                const Ifc_Curve_Segment::Shape shape = segment.shape();
                const double s0 = (c - r.start) * per_parameter, s1 = (e - r.start) * per_parameter;
                // The pieces of the whole stretch, as many for the part asked as it covers.
                const double share = std::ceil(pieces * std::fabs(s1 - s0) / stretch);
                const int n = std::max(1, static_cast<int>(std::min<double>(pieces, share)));
                OpenGL::Vector3d p(0, 0, 0);
                for (int k = 0; k <= n; ++k) {
                    const double local = k == n ? s1 : s0 + (s1 - s0) * k / n;
                    if (segment.point_at_local_distance(local, p, shape))
                        keep(k == n ? e : r.start + local / per_parameter, p);
                }
            } else {
                for (const Curve_Sample& sample : s->ParentCurve->sample_range(
                         parent_parameter(*s, c, r.start), parent_parameter(*s, e, r.start)))
                    keep(sample_parameter(*s, sample.parameter, r.start), s->segment_frame(sample.point));
            }
            c = e;
            if (b <= r.end) break;
        }
        return out;
    });
}

const Ifc_Composite_Curve::Segment_Lookup& Ifc_Composite_Curve::segment_lookup() const {
    lookup_made_.run([this] {
        Segment_Lookup lookup;
        double c = 0;
        const bool vertical = has_vertical_segments();
        bool growing = vertical;
        for (Ifc_Segment* s : Segments) {
            Ifc_Curve_Segment* segment = s != nullptr ? s->as_curve_segment() : nullptr;
            if (segment == nullptr) return;
            // The sums the walk forms, in its order, so that a search meets the same bounds.
            const double g = c + segment->stretch_length();
            if (!std::isfinite(g)) return;
            // A vertical segment's end along the horizontal: its stretch's reach in distance from its
            // start (the stretch runs along its parent, a grade's slope or a crest's arc).
            const Ifc_Curve_Segment::Shape shape = segment->shape();
            const double h =
                vertical ? segment->location().x + segment->horizontal_length(shape) : segment->location().x;
            if (!std::isfinite(h) || (!lookup.horizontal_ends.empty() && h < lookup.horizontal_ends.back()))
                growing = false;
            lookup.segments.push_back(segment);
            lookup.shapes.push_back(shape);
            lookup.length_ends.push_back(g);
            lookup.horizontal_ends.push_back(h);
            c = g;
        }
        if (!growing) lookup.horizontal_ends.clear();
        lookup_ = std::make_unique<const Segment_Lookup>(std::move(lookup));
    });
    static const Segment_Lookup none;
    return lookup_ != nullptr ? *lookup_ : none;
}

// The first segment whose length ends within a millimetre after x, else the last: the walk's
// answer, found by halving the segments' ends (a railway places thousands of elements along
// curves of hundreds of segments).
bool Ifc_Composite_Curve::evaluate(double x, Curve_Frame& out) {
    const Segment_Lookup& lookup = segment_lookup();
    if (lookup.segments.empty()) return walk_segments(x, out);
    const std::vector<double>& ends = lookup.length_ends;
    // Written as the walk's test negated, so that a NaN distance also falls to the last segment.
    const auto at =
        std::partition_point(ends.begin(), ends.end(), [x](double g) { return !(x <= g + 0.001); });
    const std::size_t i = at == ends.end() ? ends.size() - 1 : static_cast<std::size_t>(at - ends.begin());
    const double c = i == 0 ? 0.0 : ends[i - 1];
    return lookup.segments[i]->point_at_local_distance(x - c, out.origin, lookup.shapes[i]);
}

bool Ifc_Composite_Curve::point_at_distance(double distance, OpenGL::Vector3d& out) {
    // evaluate puts a distance that is not a number on the last segment; a file's broken
    // distance has no point, as on a polyline.
    if (!std::isfinite(distance)) return false;
    Curve_Frame frame;
    if (!evaluate(distance, frame)) return false;
    out = frame.origin;
    return true;
}

bool Ifc_Composite_Curve::walk_segments(double x, Curve_Frame& out) {
    double c = 0;
    for (uint32_t i = 0; i < Segments.count(); ++i) {
        const bool last = i + 1 == Segments.count();
        if (auto* classic = Segments[i]->as_composite_segment()) {
            const double g = c + classic->parent_length();
            if (x <= g + 0.001 || last) {
                if (classic->point_at_distance(x - c, out.origin)) return true;
                continue;
            }
            c = g;
        } else if (auto* segment = Segments[i]->as_curve_segment()) {
            const double g = c + segment->stretch_length();
            if (x <= g + 0.001 || last) return segment->point_at_local_distance(x - c, out.origin);
            c = g;
        }
    }
    return false;
}

double Ifc_Composite_Curve::next_step_length(double x) {
    double c = 0;
    for (Ifc_Segment* s : Segments) {
        if (x + 0.001 < c) return DBL_MAX;
        if (auto* classic = entity_cast<Ifc_Composite_Curve_Segment>(s)) {
            const double f = classic->parent_length();
            if (f == 0) return DBL_MAX;
            if (x + 0.001 <= c + f) return classic->next_step_length(x - c);
            c += f;
        } else if (auto* segment = entity_cast<Ifc_Curve_Segment>(s)) {
            const double f = segment->stretch_length();
            if (f == 0) return DBL_MAX;
            if (x + 0.001 > c + f) {
                c += f;
                continue;
            }
            double step = DBL_MAX;
            if (entity_cast<Ifc_Circle>(s->ParentCurve) || entity_cast<Ifc_Polynomial_Curve>(s->ParentCurve))
                step = f / 16;
            else if (entity_cast<Ifc_Line>(s->ParentCurve))
                step = f;
            else if (entity_cast<Ifc_Clothoid>(s->ParentCurve))
                step = f / 10;
            else
                return DBL_MAX;
            return x + step + 1e-6 > c + f ? c + f - x : step;
        }
    }
    return DBL_MAX;
}

void Ifc_Composite_Curve::discretize_at_stations(Dptr_vct<double>&) {
    if (!own_points.empty() || !space_points().empty()) return;
    Dptr_vct<OpenGL::Vector3d>& space_points = station_lists().space_points;
    Curve_Frame frame;
    double d = 0;
    // The samples are points of the curve: a walk that would take more than it may join is no
    // shortened curve but none (it once ended at a million samples without a word).
    const std::size_t most = curve_points_bound_with_lists() + 1;
    while (space_points.count() < most) {
        evaluate(d, frame);
        space_points.add(frame.origin);
        const double step = next_step_length(d);
        if (step < 0.0001 || step == DBL_MAX) return;
        d += step;
    }
    space_points.clear();
    check_curve_samples(most);
}

bool Ifc_Composite_Curve::has_line_geometry() const {
    return own_points.count() > 0;
}

// A discontinuous segment starts a new strip; the segments' placements are not
// applied here, as the parents' points are drawn.
void Ifc_Composite_Curve::draw_lines(const OpenGL::Matrix& matrix) {
    begin_line_strip();
    for (uint32_t i = 0; i < Segments.count(); ++i) {
        Ifc_Segment* segment = Segments[i];
        if (i > 0 && is_discontinuous(segment)) {
            end_line_strip();
            begin_line_strip();
        }
        Ifc_Curve* parent = segment->ParentCurve;
        // A parent that is part of itself was never built (nor was this curve's item).
        if (parent == nullptr || parent->in_reference_cycle) continue;
        build_curve_points(*parent);
        auto* classic = segment->as_composite_segment();
        const bool reverse = classic != nullptr && !classic->SameSense;
        const int n = parent->point_count();
        for (int k = 0; k < n; ++k)
            line_vertex(matrix.transformed_point(parent->point(reverse ? n - 1 - k : k)));
    }
    end_line_strip();
}

bool Ifc_Composite_Curve::extend_line_bounds(const OpenGL::Matrix& matrix, OpenGL::Vector3d& min,
                                             OpenGL::Vector3d& max) {
    return curve_line_bounds(*this, matrix, min, max);
}

// ---------------------------------------------------------------- geometric set

Ifc_Geometric_Set::Ifc_Geometric_Set() {
    item_kind = 297;
}

namespace {

// A set's elements are points, curves and surfaces; a set listed among them is left out. Sets of
// a crafted file each listing the one below twice, thirty levels deep, had their leaf built,
// bounded and drawn a billion times (the load never ended), and a set read from a cache could
// list itself.
void leave_out_nested_sets(Dptr_vct<Ifc_Geometric_Representation_Item*>& elements) {
    uint32_t kept = 0;
    for (Ifc_Geometric_Representation_Item* item : elements)
        if (dynamic_cast<const Ifc_Geometric_Set*>(item) == nullptr) elements[kept++] = item;
    elements.resize(kept);
}

} // namespace

Ifc_Geometric_Set::Ifc_Geometric_Set(const Step_Entity& record) : Ifc_Geometric_Representation_Item(record) {
    item_kind = 297;
    read_reference_list<Ifc_Geometric_Representation_Item>(record, 0, Elements);
    leave_out_nested_sets(Elements);
}

void Ifc_Geometric_Set::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_items(Elements, target, source);
    Ifc_Geometric_Representation_Item::renumber(target, source);
}

void Ifc_Geometric_Set::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    // The elements are kept as a representation keeps its items: a curve as a plain curve with
    // its points (a polyline read back as a polyline would have lost its point list), so that
    // an annotation read from the cache still has its lines and its box.
    for (Ifc_Geometric_Representation_Item* item : Elements)
        if (item != nullptr && (item->item_kind == curve_item_kind || item->item_kind == geometric_item_kind))
            item->type_code = item->item_kind;
    write_item_records(Elements, scratch, file);
    Ifc_Geometric_Representation_Item::write_cache(record, scratch, file);
    Kv_Record_Block block;
    write_item_ids(Elements, block);
    record.write_buffer(block);
}

void Ifc_Geometric_Set::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Geometric_Representation_Item::read_cache(record, scratch);
    Elements.clear();
    if (!record.read_buffer(scratch)) return;
    read_item_ids(Elements, scratch);
    leave_out_nested_sets(Elements);
}

// Only the curves are built: they are all a set draws, and each makes its points once however
// many builder threads ask. A solid or a surface a file lists in a set (a solid is no element of
// a set's kinds) may be an item of its own as well, built under its own lock on another thread,
// and was built here at the same time into the one mesh.
namespace {

Ifc_Curve* set_curve(Ifc_Geometric_Representation_Item* item) {
    return dynamic_cast<Ifc_Curve*>(item);
}

} // namespace

void Ifc_Geometric_Set::build_mesh() {
    for (Ifc_Geometric_Representation_Item* item : Elements)
        if (Ifc_Curve* curve = set_curve(item)) curve->build_mesh();
}

bool Ifc_Geometric_Set::has_line_geometry() const {
    for (Ifc_Geometric_Representation_Item* item : Elements)
        if (item->has_line_geometry()) return true;
    return false;
}

void Ifc_Geometric_Set::draw_lines(const OpenGL::Matrix& matrix) {
    for (Ifc_Geometric_Representation_Item* item : Elements)
        item->draw_lines(matrix);
}

bool Ifc_Geometric_Set::extend_line_bounds(const OpenGL::Matrix& matrix, OpenGL::Vector3d& min,
                                           OpenGL::Vector3d& max) {
    if (Elements.empty()) return false;
    min = OpenGL::Vector3d(DBL_MAX, DBL_MAX, DBL_MAX);
    max = OpenGL::Vector3d(-DBL_MAX, -DBL_MAX, -DBL_MAX);
    for (Ifc_Geometric_Representation_Item* item : Elements) {
        OpenGL::Vector3d a, b;
        Ifc_Curve* curve = set_curve(item);
        if (curve == nullptr || curve->in_reference_cycle) continue;
        curve->build_mesh();
        if (!curve->extend_line_bounds(matrix, a, b)) continue;
        min = OpenGL::Vector3d(std::min(min.x, a.x), std::min(min.y, a.y), std::min(min.z, a.z));
        max = OpenGL::Vector3d(std::max(max.x, b.x), std::max(max.y, b.y), std::max(max.z, b.z));
    }
    return true;
}
