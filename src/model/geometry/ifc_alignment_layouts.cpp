/*
 * Loads alignment segments from STEP records and evaluates the curves they describe: a plan point
 * from the horizontal layout, a height from the vertical one, and the step to the next station
 * from either. A layout walks its segments to the one holding distance x, turns x into a distance
 * u from that segment's start, and leaves the geometry to the segment's parameters. A
 * Layout_Cursor carries the place reached from one query to the next. Point and height queries
 * fail with false, while step queries answer DBL_MAX when they have no step to give.
 */
#include "model/geometry/ifc_alignment_layouts.h"

#include "model/core/ifc_model_globals.h"
#include "model/core/ifc_placements.h"
#include "model/geometry/ifc_alignment_segments.h"
#include "model/registry/ifc_entity_registry.h"

#include "step/generated/ifc_entity_types.h"
#include "step/generated/ifc_enum_literals.h"
#include "step/step_entity.h"

#include <cfloat>
#include <cmath>
#include <numbers>

namespace {

// Asked for every evaluated station: the parameters' type code tells their class (one class per
// code) at a fraction of the cost of a cast down the class tree.
const Ifc_Alignment_Horizontal_Segment* horizontal_parameters(const Ifc_Alignment_Segment* segment) {
    const Ifc_Node* parameters = segment == nullptr ? nullptr : segment->DesignParameters;
    return parameters != nullptr && parameters->type_code == IfcAlignmentHorizontalSegment
               ? static_cast<const Ifc_Alignment_Horizontal_Segment*>(parameters)
               : nullptr;
}

// Yields nullptr for a null segment, absent parameters or parameters of another class; the layout
// loops skip such entries.
const Ifc_Alignment_Vertical_Segment* vertical_parameters(const Ifc_Alignment_Segment* segment) {
    const Ifc_Node* parameters = segment == nullptr ? nullptr : segment->DesignParameters;
    return parameters != nullptr && parameters->type_code == IfcAlignmentVerticalSegment
               ? static_cast<const Ifc_Alignment_Vertical_Segment*>(parameters)
               : nullptr;
}

// Turns p counterclockwise in plan for a positive angle in radians; z stays as it is.
void rotate_about(const OpenGL::Vector3d& centre, double angle, OpenGL::Vector3d& p) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double qx = p.x - centre.x;
    const double qy = p.y - centre.y;
    p.x = centre.x + qx * c - qy * s;
    p.y = centre.y + qx * s + qy * c;
}

// Builds the curve with its straight end at p, then turns it about p to the heading theta. Fails
// if any of the points it needs cannot be computed.
bool clothoid_position(const Ifc_Alignment_Horizontal_Segment& seg, const OpenGL::Vector3d& p, double theta,
                       double u, OpenGL::Vector3d& out) {
    const double r0 = seg.StartRadiusOfCurvature;
    const double r1 = seg.EndRadiusOfCurvature;
    const double l = seg.SegmentLength;
    // The tighter end has the larger radius only when the other is 0, which stands for straight:
    // radii 300 then 0 run from curve to straight, so the clothoid is measured backwards from its
    // far end.
    const bool reversed = std::fabs(r0) > std::fabs(r1);
    const double r = reversed ? r0 : r0 + r1;
    // A clothoid of constant 0 has no points: failure, not the start point unmoved.
    if (r * l == 0) return false;
    // The constant is the root of radius times length, with the sign of the radius kept to choose
    // the side of the bend: radius -300 over length 100 gives about -173.2.
    const double a = r < 0 ? -std::sqrt(std::fabs(r * l)) : std::sqrt(std::fabs(r * l));
    OpenGL::Vector3d q;
    double start_angle = 0;
    if (!reversed) {
        if (!alignment_clothoid_point(a, false, p, u, q)) return false;
    } else {
        OpenGL::Vector3d e1;
        OpenGL::Vector3d e2;
        OpenGL::Vector3d e3;
        // Distance u from the start of a reversed segment lies l - u from the straight end. The
        // points around l serve only to find the heading there, taken from e3 towards e1 because
        // travel runs towards the straight end.
        if (!alignment_clothoid_point(a, true, p, l - u, q) ||
            !alignment_clothoid_point(a, true, p, 0.999 * l, e1) ||
            !alignment_clothoid_point(a, true, p, l, e2) ||
            !alignment_clothoid_point(a, true, p, 1.001 * l, e3))
            return false;
        // The tangent at the far end from a chord centred on it (see the IFC4X1 transition).
        start_angle = std::atan2(e1.y - e3.y, e1.x - e3.x);
        // Moves the curve so that its point at distance l, the segment's start, lands on p. This
        // must precede the rotation, which turns about p and so leaves the start in place.
        q.x += p.x - e2.x;
        q.y += p.y - e2.y;
    }
    rotate_about(p, theta - start_angle, q);
    out = q;
    return true;
}

} // namespace

Ifc_Alignment_Parameter_Segment::Ifc_Alignment_Parameter_Segment(const Step_Entity& record)
    : Ifc_Node(record) {
    StartTag = pooled_or_null(record.get_string(0));
    EndTag = pooled_or_null(record.get_string(1));
    // The type sits at index 8, after the attributes 2 to 7 that the derived constructors read.
    PredefinedType = record.get_enum(8);
}

Ifc_Alignment_Horizontal_Segment::Ifc_Alignment_Horizontal_Segment(const Step_Entity& record)
    : Ifc_Alignment_Parameter_Segment(record) {
    StartPoint = referenced_as<Ifc_Cartesian_Point>(record, 2);
    StartDirection = record.get_real(3);
    StartRadiusOfCurvature = record.get_real(4);
    EndRadiusOfCurvature = record.get_real(5);
    SegmentLength = segment_length_of(record, 6, "SegmentLength");
    GravityCenterLineHeight = optional_number_of(record, 7);
}

void Ifc_Alignment_Horizontal_Segment::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    // StartPoint is renumbered here because the base class has no such member; the visited test
    // above keeps a shared node from being handled twice.
    renumber_entity(StartPoint, target, source);
    Ifc_Alignment_Parameter_Segment::renumber(target, source);
}

bool Ifc_Alignment_Horizontal_Segment::position_at(double u, OpenGL::Vector3d& out) const {
    if (StartPoint == nullptr) return false;
    const OpenGL::Vector3d p = StartPoint->Coordinates;
    const double theta = StartDirection * plane_angle_factor;
    switch (PredefinedType) {
    case IFC_LINE:
        out = OpenGL::Vector3d(p.x + u * std::cos(theta), p.y + u * std::sin(theta), p.z);
        return true;
    case IFC_CIRCULARARC: {
        const double r0 = StartRadiusOfCurvature;
        if (r0 == 0) return false;
        const bool left = r0 > 0;
        const double r = left ? r0 : -r0;
        // A positive radius bends left, so the centre lies to the left of the heading and a0 is
        // the angle from the centre back to the start. From (0, 0) with heading 0 and radius 100,
        // a0 is -pi/2 and the centre is (0, 100); after u = 157.08 the angle is 0 and the point is
        // (100, 100).
        const double a0 = left ? theta - std::numbers::pi / 2 : theta + std::numbers::pi / 2;
        const double kx = p.x - r * std::cos(a0);
        const double ky = p.y - r * std::sin(a0);
        const double a = left ? a0 + u / r : a0 - u / r;
        out = OpenGL::Vector3d(kx + r * std::cos(a), ky + r * std::sin(a), 0);
        return true;
    }
    case IFC_CLOTHOID:
        return clothoid_position(*this, p, theta, u, out);
    default:
        return false;
    }
}

// Curves are split into a fixed number of steps whatever their radius, while a line needs just
// one. DBL_MAX marks a type with no step of its own.
double Ifc_Alignment_Horizontal_Segment::step_length() const {
    switch (PredefinedType) {
    case IFC_LINE:
        return SegmentLength;
    case IFC_CIRCULARARC:
        return SegmentLength / 16;
    case IFC_CLOTHOID:
        return SegmentLength / 10;
    case IFC_CUBIC:
        return SegmentLength / 8;
    default:
        return DBL_MAX;
    }
}

Ifc_Alignment_Vertical_Segment::Ifc_Alignment_Vertical_Segment(const Step_Entity& record)
    : Ifc_Alignment_Parameter_Segment(record) {
    StartDistAlong = record.get_real(2);
    HorizontalLength = segment_length_of(record, 3, "HorizontalLength");
    StartHeight = record.get_real(4);
    StartGradient = record.get_real(5);
    EndGradient = record.get_real(6);
    RadiusOfCurvature = optional_number_of(record, 7);
}

bool Ifc_Alignment_Vertical_Segment::height_at(double u, double& z) const {
    const double h0 = StartHeight;
    const double g = StartGradient;
    // An absent radius becomes 0, which both curve cases answer with StartHeight before the
    // parabola could divide by it.
    const double rv = RadiusOfCurvature.set != 0 ? RadiusOfCurvature.value : 0.0;
    switch (PredefinedType) {
    case IFC_CONSTANTGRADIENT:
        z = h0 + g * u;
        return true;
    case IFC_CIRCULARARC: {
        const double r = std::fabs(rv);
        if (r == 0) {
            z = h0;
            return true;
        }
        // The horizontal offset h and vertical offset k from the start to the circle's centre
        // follow from the start gradient, so that u = 0 gives exactly h0. A positive radius puts
        // the centre above the curve: with g = 0, r = 1000 and u = 100 the height rises by about
        // 5.013.
        const double w = std::sqrt(g * g + 1);
        const double h = r * g / w;
        const double k = r / w;
        const double v = rv > 0 ? u + h : u - h;
        const double under = r * r - v * v;
        // Outside the circle there is no height (rather than NaN).
        if (under < 0) return false;
        z = rv > 0 ? h0 + k - std::sqrt(under) : h0 + std::sqrt(under) - k;
        return true;
    }
    case IFC_PARABOLICARC:
        // Distance times the mean of the gradients at the start and at u. With g = 0.02, rv =
        // -5000 and u = 100 the gradient falls to 0, the mean is 0.01 and the rise is 1.
        // EndGradient is not consulted.
        z = rv == 0 ? h0 : h0 + u * (g + (g + u / rv)) / 2;
        return true;
    default:
        return false;
    }
}

double Ifc_Alignment_Vertical_Segment::step_length() const {
    switch (PredefinedType) {
    case IFC_CIRCULARARC:
    case IFC_PARABOLICARC:
        return HorizontalLength / 16;
    case IFC_CLOTHOID:
        return HorizontalLength / 8;
    case IFC_CONSTANTGRADIENT:
        return HorizontalLength;
    default:
        return DBL_MAX;
    }
}

// The end cants pass through optional_number_of, as RadiusOfCurvature does, so an absent value
// stays distinct from 0.
Ifc_Alignment_Cant_Segment::Ifc_Alignment_Cant_Segment(const Step_Entity& record)
    : Ifc_Alignment_Parameter_Segment(record) {
    StartDistAlong = record.get_real(2);
    HorizontalLength = record.get_real(3);
    StartCantLeft = record.get_real(4);
    EndCantLeft = optional_number_of(record, 5);
    StartCantRight = record.get_real(6);
    EndCantRight = optional_number_of(record, 7);
}

Ifc_Alignment_Segment::Ifc_Alignment_Segment(const Step_Entity& record) : Ifc_Product(record) {
    DesignParameters = referenced_as<Ifc_Alignment_Parameter_Segment>(record, 7);
}

void Ifc_Alignment_Segment::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(DesignParameters, target, source);
    Ifc_Product::renumber(target, source);
}

// Here a is the summed length of the segments before i, and the cursor stores both, so a cursor
// filled here does not suit a vertical layout, which stores 0 for the distance.
bool Ifc_Alignment_Horizontal::point_at_distance(double x, OpenGL::Vector3d& point,
                                                 Layout_Cursor* cursor) const {
    double a = 0;
    const uint32_t n = segments.count();
    for (uint32_t i = Layout_Cursor::resume(cursor, x, a); i < n; ++i) {
        const Ifc_Alignment_Horizontal_Segment* seg = horizontal_parameters(segments[i]);
        if (seg == nullptr) continue;
        // A joint belongs to the earlier segment, and the last entry takes whatever lies beyond
        // it. With lengths 100 and 50, x = 120 gives u = 20 in the second, and x = 160 extends
        // that segment to u = 60.
        if (x <= a + seg->SegmentLength + 0.001 || i + 1 == n) {
            Layout_Cursor::remember(cursor, x, i, a);
            return seg->position_at(x - a, point);
        }
        a += seg->SegmentLength;
    }
    Layout_Cursor::remember(cursor, x, n, a);
    return false;
}

double Ifc_Alignment_Horizontal::next_step_length(double x, Layout_Cursor* cursor) const {
    double a = 0;
    const uint32_t n = segments.count();
    for (uint32_t i = Layout_Cursor::resume(cursor, x, a); i < n; ++i) {
        const Ifc_Alignment_Horizontal_Segment* seg = horizontal_parameters(segments[i]);
        if (seg == nullptr) continue;
        if (x + 0.001 < a) {
            Layout_Cursor::remember(cursor, x, i, a);
            return DBL_MAX;
        }
        const double end = a + seg->SegmentLength;
        // Unlike in point_at_distance, a joint counts as the start of the next segment here;
        // otherwise a walk would get a step of almost nothing at the end of each one.
        if (x + 0.001 > end) {
            a = end;
            continue;
        }
        Layout_Cursor::remember(cursor, x, i, a);
        const double step = seg->step_length();
        if (step == DBL_MAX) return DBL_MAX;
        // Cuts the step at the segment's end and absorbs a sliver. On an arc of length 80 the step
        // is 5: x = 78 gives 2, and x = 74.9995 gives 5.0005 instead of leaving 0.0005 over.
        return x + step + 0.001 > end ? end - x : step;
    }
    Layout_Cursor::remember(cursor, x, n, a);
    return DBL_MAX;
}

// Writes only point.z, so x and y from the horizontal layout survive, and on failure z is
// untouched too.
bool Ifc_Alignment_Vertical::height_at(double x, OpenGL::Vector3d& point, Layout_Cursor* cursor) const {
    double unused = 0;
    const uint32_t n = segments.count();
    for (uint32_t i = Layout_Cursor::resume(cursor, x, unused); i < n; ++i) {
        const Ifc_Alignment_Vertical_Segment* seg = vertical_parameters(segments[i]);
        if (seg == nullptr) continue;
        const double s0 = seg->StartDistAlong;
        // Segments carry their own start distance, so nothing is summed. Stopping at the first one
        // that starts beyond x relies on ascending order; a gap between segments has no height.
        if (x + 1e-6 < s0) {
            Layout_Cursor::remember(cursor, x, i, 0);
            return false;
        }
        if (s0 + seg->HorizontalLength < x - 1e-6) continue;
        Layout_Cursor::remember(cursor, x, i, 0);
        double z = 0;
        if (!seg->height_at(x - s0, z)) return false;
        point.z = z;
        return true;
    }
    Layout_Cursor::remember(cursor, x, n, 0);
    return false;
}

double Ifc_Alignment_Vertical::next_step_length(double x, Layout_Cursor* cursor) const {
    double unused = 0;
    const uint32_t n = segments.count();
    for (uint32_t i = Layout_Cursor::resume(cursor, x, unused); i < n; ++i) {
        const Ifc_Alignment_Vertical_Segment* seg = vertical_parameters(segments[i]);
        if (seg == nullptr) continue;
        const double s0 = seg->StartDistAlong;
        const double s1 = s0 + seg->HorizontalLength;
        if (x + 1e-6 < s0) {
            Layout_Cursor::remember(cursor, x, i, 0);
            // Before a segment or in a gap, the step leads exactly to the next start: from x = 5
            // to a segment at 20 it is 15.
            return s0 - x;
        }
        if (x + 1e-6 > s1) continue;
        Layout_Cursor::remember(cursor, x, i, 0);
        const double step = seg->step_length();
        if (step == DBL_MAX) return DBL_MAX;
        return x + step + 1e-6 > s1 ? s1 - x : step;
    }
    Layout_Cursor::remember(cursor, x, n, 0);
    return DBL_MAX;
}

Ifc_Alignment_Cant::Ifc_Alignment_Cant(const Step_Entity& record) : Ifc_Product(record) {
    RailHeadDistance = record.get_abs_real(7);
}
