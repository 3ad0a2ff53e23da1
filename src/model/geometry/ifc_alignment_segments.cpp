/*
 * Reads alignment segments from STEP records and evaluates them as plan positions, heights along
 * the route, or kept cant values. Constructors take the record's arguments by index, each subclass
 * continuing after those its base has read. Positions and elevations come from closed formulas, or
 * for transitions from numerically integrated clothoids, and a false result means the segment has
 * no value there. The build_mesh methods sample the same shapes into the points list under a
 * striped lock, treating a non-empty list as already built. The sampling and appending helpers
 * read that list without a lock, so a segment has to be built before they are used. Cache reading
 * has to mirror the field order of cache writing.
 */
#include "model/geometry/ifc_alignment_segments.h"

#include "model/core/ifc_model_globals.h"
#include "model/core/ifc_placements.h"
#include "model/core/striped_locks.h"
#include "model/geometry/ifc_spirals.h"
#include "model/registry/ifc_entity_registry.h"

#include "core/kv_buff.h"
#include "core/text_reason.h"
#include "model/core/ifc_representation_item.h"
#include "step/generated/ifc_enum_literals.h"
#include "step/ifc_type_captions.h"
#include "step/step_entity.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <numbers>
#include <string>

namespace {

// One of 16 locks for a segment's points, picked by its address mixed, as for polylines: a
// segment is reached by every alignment curve naming its horizontal or vertical, and a crafted
// file lets several curves, built on several builder threads, name one. A thread holding one
// takes no other lock while it fills the points.
struct Segment_Build_Locks;
// Two different segments can map to the same mutex, and std::mutex is not recursive: a build_mesh
// that built another segment while holding its guard could block on itself.
std::mutex& segment_build_lock(const void* segment) {
    return striped_lock<Segment_Build_Locks, 4>(segment);
}

// The clothoids of IFC4X3 curve segments' integral, with its end correction.
double trapezoid(double a, double upper, uint32_t n, bool sine) {
    // The lower limit is 0, the point of zero curvature, so the result is measured from the
    // clothoid's straight end. With sine false it gives the x part, with true the y part.
    return integrate_fresnel(a, 0, upper, n, sine);
}

// One counter per thread lets builder threads count without synchronizing. It is not reset between
// segments, so a single reading means nothing without an earlier one to subtract.
thread_local uint64_t intervals_taken = 0;

OpenGL::Vector3d scaled(const OpenGL::Vector3d& v, double s) {
    return OpenGL::Vector3d(v.x * s, v.y * s, v.z * s);
}

// The four placeholders are filled in this order: record number with its type caption, attribute
// name, value as written, value used instead.
constexpr Reason_Text segment_length_below_zero{"txt_alignment_length_below_zero",
                                                u"%s: its %s is written as %s, below 0; it is read as %s."};

// The longest text %.15g can give, sign and three-digit exponent included, is 22 characters, so 40
// leave ample room.
std::string length_text(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

} // namespace

double segment_length_of(const Step_Entity& record, uint32_t i, const char* attribute) {
    const double written = record.get_real(i);
    // Written as a negated comparison so that 0 and NaN are returned as they are, without a note;
    // callers that need a finite length test for it themselves.
    if (!(written < 0)) return written;
    // The distances along the layout add up the lengths: read as its size, the segment keeps every
    // later one (and the vertical layout, the placements along it) where the writer measured it;
    // read as written it ran the distances backwards, and read as 0 it moved them all by its length.
    note_item_part_left_out(
        shown_text(segment_length_below_zero,
                   {UnicodeString::from_utf8("#" + std::to_string(record.number) + " " +
                                             ifc_type_caption(record.type_code).to_utf8()),
                    UnicodeString::from_utf8(attribute), UnicodeString::from_utf8(length_text(written)),
                    UnicodeString::from_utf8(length_text(-written))})
            .to_utf8());
    // A length written as -12.5 comes back as 12.5, the same number the note reports as used.
    return -written;
}

bool alignment_clothoid_point(double a, bool mirrored, const OpenGL::Vector3d& origin, double s,
                              OpenGL::Vector3d& out) {
    if (a == 0 || !std::isfinite(a) || !std::isfinite(s)) return false;
    const double unit = std::fabs(a / 100);
    // A hostile length against a tiny constant would ask for billions of intervals.
    double count = std::fabs(s) > unit ? std::trunc(std::fabs(s) / unit) : 1.0;
    // The cap is applied while the count is still a double, because converting a value beyond the
    // range of uint32_t is undefined. For a = 100 the unit is 1: s = 250.7 takes 250 intervals, s
    // = 0.3 takes 1, and s = 1E6 is cut to 4096. A unit that underflows to 0 makes the quotient
    // infinite and ends at the cap too.
    if (count > max_clothoid_intervals) count = max_clothoid_intervals;
    const uint32_t n = static_cast<uint32_t>(count);
    count_clothoid_steps(n);
    intervals_taken += n;
    const double root_pi = std::sqrt(std::numbers::pi);
    // Substituting t = s / (sqrt(pi) * a) turns the clothoid's heading s * s / (2 * a * a) into pi
    // * t * t / 2, the Fresnel argument. For a = 100 and s = 100 the limit is about 0.564 and the
    // heading 0.5 radians. A negative a flips both this limit and the factor in front of the
    // integral, which cancel, so the turning sense depends on a being handed to the integral as
    // well.
    const double upper = s / (root_pi * a);
    double x = root_pi * a * trapezoid(a, upper, n, false);
    const double y = root_pi * a * trapezoid(a, upper, n, true);
    if (mirrored) x = -x;
    out = OpenGL::Vector3d(origin.x + x, origin.y + y, origin.z);
    return true;
}

uint64_t alignment_clothoid_intervals_taken() {
    return intervals_taken;
}

// The value is written even when the flag is 0, which keeps the record at a fixed size and the
// fields after it in place.
void write_optional_number_record(KvBuff& block, const Optional_Number& number) {
    const uint8_t reserved[7] = {};
    block.write_byte(number.set != 0 ? 1 : 0);
    block.write_bytes(reserved, sizeof reserved);
    block.write_double(number.value);
}

void read_optional_number_record(KvBuff& block, Optional_Number& number) {
    // Tested before the first byte is taken, so a short block cannot leave a flag from the cache
    // beside a value from before.
    if (block.remaining() < 16) return;
    number.set = block.read_byte() != 0 ? 1 : 0;
    block.skip(7);
    number.value = block.read_double();
}

// Keeps an absent argument apart from a written 0, which a plain get_real would not show.
Optional_Number optional_number_of(const Step_Entity& record, uint32_t i) {
    Optional_Number number;
    if (const std::optional<double> value = record.get_optional_real(i)) {
        number.set = 1;
        number.value = *value;
    }
    return number;
}

Optional_Number set_number_of(const Step_Entity& record, uint32_t i) {
    Optional_Number number = optional_number_of(record, i);
    number.set = 1;
    return number;
}

int arc_segment_count() {
    // A closed circle repeats its first point, so 37 points make 36 chords. The lower bound of 1
    // matters because the arc's build_mesh divides its turn by this number, and it uses the full
    // count however short the arc is.
    return circle_point_count > 2 ? circle_point_count - 1 : 1;
}

Ifc_Alignment2D_Segment::Ifc_Alignment2D_Segment(const Step_Entity& record)
    : Ifc_Geometric_Representation_Item(record) {
    // Arguments 0 to 2 belong to every kind of segment; the subclasses read on from index 3.
    tangential_continuity = record.get_boolean(0);
    start_tag = pooled_or_null(record.get_string(1));
    end_tag = pooled_or_null(record.get_string(2));
}

OpenGL::Vector3d Ifc_Alignment2D_Segment::point(int i) const {
    if (i < 0 || static_cast<uint32_t>(i) >= points.count()) return OpenGL::Vector3d(0, 0, 0);
    return points[static_cast<uint32_t>(i)];
}

OpenGL::Vector3d Ifc_Alignment2D_Segment::segment_frame(double) {
    return OpenGL::Vector3d(0, 0, 0);
}

Ifc_Alignment2D_Horizontal_Segment::Ifc_Alignment2D_Horizontal_Segment(const Step_Entity& record)
    : Ifc_Alignment2D_Segment(record) {
    curve_geometry = referenced_as<Ifc_Curve_Segment2D>(record, 3);
}

void Ifc_Alignment2D_Horizontal_Segment::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    // An entity already marked visited is left alone, so a segment reached again does not have its
    // reference translated a second time. The reference is handled before the base class call.
    if (visited) return;
    renumber_entity(curve_geometry, target, source);
    Ifc_Alignment2D_Segment::renumber(target, source);
}

Ifc_Alignment2D_Vertical_Segment::Ifc_Alignment2D_Vertical_Segment(const Step_Entity& record)
    : Ifc_Alignment2D_Segment(record) {
    start_distance_along = record.get_real(3);
    // A negative length is turned positive here, so that end_distance_along does not fall before
    // the start because of a writer's sign.
    horizontal_length = segment_length_of(record, 4, "HorizontalLength");
    start_height = record.get_real(5);
    start_gradient = record.get_real(6);
}

bool Ifc_Alignment2D_Vertical_Segment::elevation_at(double, double&) const {
    return false;
}

// A result of 0 may be a real height or a missing one; a caller that must tell them apart uses
// elevation_at.
double Ifc_Alignment2D_Vertical_Segment::height_at(double distance_along) const {
    double z = 0;
    return elevation_at(distance_along, z) ? z : 0.0;
}

bool Ifc_Alignment2D_Ver_Seg_Line::elevation_at(double distance_along, double& z) const {
    // Nothing is clamped, so a distance outside the segment extends the line. A start height of 10
    // with gradient 0.02 gives 11 at 50 past the start.
    z = start_height + start_gradient * (distance_along - start_distance_along);
    return true;
}

Ifc_Alignment2D_Ver_Seg_Circular_Arc::Ifc_Alignment2D_Ver_Seg_Circular_Arc(const Step_Entity& record)
    : Ifc_Alignment2D_Vertical_Segment(record) {
    radius = record.get_real(7);
    is_convex = record.get_boolean(8);
}

// Beyond the circle the square root would be of a negative number: no elevation
// rather than NaN heights that poison the bounding boxes.
bool Ifc_Alignment2D_Ver_Seg_Circular_Arc::elevation_at(double distance_along, double& z) const {
    const double s = distance_along - start_distance_along;
    const double r = radius;
    // Without a radius the profile is level at the start height and the start gradient plays no
    // part; it still counts as an elevation.
    if (r == 0) {
        z = start_height;
        return true;
    }
    const double w = std::sqrt(start_gradient * start_gradient + 1);
    // Here r / w is the vertical and m the horizontal distance from the start to the circle's
    // centre, which makes the arc leave the start height with the start gradient. With r = 1000
    // and gradient 0.75, w is 1.25, m is 600 and r / w is 800. A convex arc then peaks at s = 600,
    // where u is 0 and z is 1000 - 800 = 200 above the start; at s = 1700, u is 1100 and there is
    // no elevation.
    const double m = start_gradient * r / w;
    const double u = is_convex != 0 ? s - m : s + m;
    const double under = r * r - u * u;
    if (under < 0) return false;
    z = is_convex != 0 ? start_height + std::sqrt(under) - r / w : start_height + r / w - std::sqrt(under);
    return true;
}

Ifc_Alignment2D_Ver_Seg_Parabolic_Arc::Ifc_Alignment2D_Ver_Seg_Parabolic_Arc(const Step_Entity& record)
    : Ifc_Alignment2D_Vertical_Segment(record) {
    parabola_constant = record.get_real(7);
    is_convex = record.get_boolean(8);
}

bool Ifc_Alignment2D_Ver_Seg_Parabolic_Arc::elevation_at(double distance_along, double& z) const {
    const double s = distance_along - start_distance_along;
    // The constant is a divisor below, so 0 is answered with a level profile at the start height.
    if (parabola_constant == 0) {
        z = start_height;
        return true;
    }
    const double k = is_convex != 0 ? -parabola_constant : parabola_constant;
    // The gradient changes evenly from start_gradient to start_gradient + s / k, so the rise is s
    // times the mean of the two. With gradient 0.02, constant 1000 and a convex arc, k is -1000:
    // at s = 20 the gradient has dropped to 0 and the rise is 20 * 0.02 / 2 = 0.2.
    z = start_height + s * (start_gradient + (start_gradient + s / k)) / 2;
    return true;
}

void Ifc_Alignment2D_Ver_Seg_Parabolic_Arc::build_mesh() {
    const std::lock_guard<std::mutex> guard(segment_build_lock(this));
    // Tested under the lock, so a second thread that waited finds the list filled and adds
    // nothing. Both ways out below add at least one point, which is what marks the segment as
    // built.
    if (points.count() != 0) return;
    const double end = start_distance_along + horizontal_length;
    if (!(horizontal_length > 0) || !std::isfinite(end)) {
        // A zero length would never advance the loop below.
        points.add(segment_frame(start_distance_along));
        return;
    }
    const double step = horizontal_length / 10;
    // Eleven points, both ends included. Each distance is computed from the start rather than
    // summed up, so rounding does not build up towards the end.
    for (int i = 0; i <= 10; ++i)
        points.add(segment_frame(start_distance_along + i * step));
}

OpenGL::Vector3d Ifc_Alignment2D_Ver_Seg_Parabolic_Arc::segment_frame(double distance) {
    // The profile lies in the x-z plane: x is the distance along the alignment, not a plan
    // coordinate. Where there is no elevation the height is 0.
    return OpenGL::Vector3d(distance, 0, height_at(distance));
}

Ifc_Alignment2D_Ver_Seg_Transition::Ifc_Alignment2D_Ver_Seg_Transition(const Step_Entity& record)
    : Ifc_Alignment2D_Vertical_Segment(record) {
    start_radius = optional_number_of(record, 9);
    end_radius = optional_number_of(record, 10);
    is_start_convex = record.get_boolean(11);
    is_end_convex = record.get_boolean(12);
    transition_type = record.get_enum(13);
}

Ifc_Alignment2D_Cant_Segment::Ifc_Alignment2D_Cant_Segment(const Step_Entity& record)
    : Ifc_Alignment2D_Segment(record) {
    start_distance_along = record.get_real(3);
    horizontal_length = record.get_real(4);
    start_cant_left = record.get_real(5);
    // An end cant the record leaves out stays unset instead of turning into a cant of 0.
    end_cant_left = optional_number_of(record, 6);
    start_cant_right = record.get_real(7);
    end_cant_right = optional_number_of(record, 8);
}

// The base part goes first, then one block of 64 bytes: four doubles and two 16-byte optional
// numbers. A field added or moved here has to change at the same place in read_cache, since the
// block carries no field names.
void Ifc_Alignment2D_Cant_Segment::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Geometric_Representation_Item::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_double(start_distance_along);
    block.write_double(horizontal_length);
    block.write_double(start_cant_left);
    write_optional_number_record(block, end_cant_left);
    block.write_double(start_cant_right);
    write_optional_number_record(block, end_cant_right);
    record.write_buffer(block);
}

void Ifc_Alignment2D_Cant_Segment::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Geometric_Representation_Item::read_cache(record, scratch);
    // The base class has to take its part from the record first; scratch then holds this class's
    // own block.
    record.read_buffer(scratch);
    start_distance_along = scratch.read_double();
    horizontal_length = scratch.read_double();
    start_cant_left = scratch.read_double();
    read_optional_number_record(scratch, end_cant_left);
    start_cant_right = scratch.read_double();
    read_optional_number_record(scratch, end_cant_right);
}

Ifc_Alignment2D_Cant_Seg_Transition::Ifc_Alignment2D_Cant_Seg_Transition(const Step_Entity& record)
    : Ifc_Alignment2D_Cant_Segment(record) {
    start_radius = optional_number_of(record, 9);
    end_radius = optional_number_of(record, 10);
    is_start_ccw = record.get_boolean(11);
    is_end_ccw = record.get_boolean(12);
    transition_type = record.get_enum(13);
}

Ifc_Alignment2D_Cant::Ifc_Alignment2D_Cant(const Step_Entity& record) : Ifc_Axis_Lateral_Inclination(record) {
    read_reference_list<Ifc_Alignment2D_Cant_Segment>(record, 0, segments, true);
    rail_head_distance = record.get_real(1);
}

void Ifc_Alignment2D_Cant::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_items(segments, target, source);
    Ifc_Axis_Lateral_Inclination::renumber(target, source);
}

void Ifc_Alignment2D_Cant::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    // The segments are written as records of their own, and this record's block names them by id,
    // followed by the rail head distance.
    write_item_records(segments, scratch, file);
    Ifc_Axis_Lateral_Inclination::write_cache(record, scratch, file);
    Kv_Record_Block block;
    write_item_ids(segments, block);
    block.write_double(rail_head_distance);
    record.write_buffer(block);
}

void Ifc_Alignment2D_Cant::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Axis_Lateral_Inclination::read_cache(record, scratch);
    record.read_buffer(scratch);
    // Emptied first so that the list holds what this record names and nothing from before.
    segments.clear();
    read_item_ids(segments, scratch);
    rail_head_distance = scratch.read_double_or(0);
}

// The formulas work on start_position, a copy of the point's coordinates taken here, and not on
// start_point. Without a start point it stays at the origin and the segment is still evaluated
// from there.
Ifc_Curve_Segment2D::Ifc_Curve_Segment2D(const Step_Entity& record) : Ifc_Bounded_Curve(record) {
    start_point = referenced_as<Ifc_Cartesian_Point>(record, 0);
    // Held like every geometry point, with the pre-pass offset subtracted.
    if (start_point != nullptr) start_position = start_point->Coordinates;
    start_direction = record.get_real(1);
    segment_length = segment_length_of(record, 2, "SegmentLength");
}

void Ifc_Curve_Segment2D::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(start_point, target, source);
    Ifc_Bounded_Curve::renumber(target, source);
}

bool Ifc_Curve_Segment2D::position_at(double, OpenGL::Vector3d&) const {
    return false;
}

double Ifc_Curve_Segment2D::start_angle() const {
    // Converted at each call rather than when the record is read, so the angle unit factor in
    // force at the time of the call counts.
    return start_direction * plane_angle_factor;
}

// Distances before the segment start (they arrive when the segment lookup falls
// back to the last segment) are clamped to the start instead of indexing before it.
OpenGL::Vector3d Ifc_Curve_Segment2D::sampled_point_at(double d, double d0) const {
    const uint32_t n = points.count();
    if (n == 0) return OpenGL::Vector3d(0, 0, 0);
    if (n == 1 || segment_length == 0) return points[0];
    const double c = (d - d0) / segment_length;
    if (!(c > 0)) return points[0];
    // The points are taken as evenly spaced along the length, and n points have n - 1 gaps. With
    // 11 points on a length of 100, a distance of 37 past the start gives 3.7: seven tenths of the
    // way from point 3 to point 4. The test that follows keeps k + 1 inside the list, and a NaN
    // fraction has already returned the first point.
    const double position = c * (n - 1);
    if (position >= n - 1) return points[n - 1];
    const uint32_t k = static_cast<uint32_t>(position);
    const double f = position - k;
    return points[k] + scaled(points[k + 1] - points[k], f);
}

int Ifc_Curve_Segment2D::sample_index_after(double d, double d0) const {
    const int n = static_cast<int>(points.count());
    if (n == 0) return 0;
    const double c = segment_length != 0 ? (d - d0) / segment_length : 0.0;
    const double position = c > 0 ? c * (n + 1) : 0.0;
    if (position >= n) return n - 1;
    const int k = 1 + static_cast<int>(position);
    return k < n ? k : n - 1;
}

void Ifc_Curve_Segment2D::append_points(Dptr_vct<OpenGL::Vector3d>& list) const {
    for (const OpenGL::Vector3d& p : points)
        list.add(p);
}

bool Ifc_Line_Segment2D::position_at(double s, OpenGL::Vector3d& out) const {
    const double theta = start_angle();
    out = OpenGL::Vector3d(start_position.x + s * std::cos(theta), start_position.y + s * std::sin(theta),
                           start_position.z);
    return true;
}

void Ifc_Line_Segment2D::build_mesh() {
    const std::lock_guard<std::mutex> guard(segment_build_lock(this));
    if (points.count() != 0) return;
    OpenGL::Vector3d end;
    // The result needs no test, because a line has a position at every distance.
    position_at(segment_length, end);
    points.add(start_position);
    points.add(end);
}

Ifc_Circular_Arc_Segment2D::Ifc_Circular_Arc_Segment2D(const Step_Entity& record)
    : Ifc_Curve_Segment2D(record) {
    radius = record.get_real(3);
    is_ccw = record.get_boolean(4);
}

bool Ifc_Circular_Arc_Segment2D::position_at(double s, OpenGL::Vector3d& out) const {
    if (radius == 0) return false;
    const double theta = start_angle();
    // The angle from the centre to the start point, a quarter turn to the right of the heading for
    // a left-hand arc and to the left for a right-hand one. Counter-clockwise with heading 0,
    // radius 10 and start (0, 0), a0 is -90 degrees and the centre (0, 10); after an arc length of
    // 15.708 the angle is 0 and the point (10, 10).
    const double a0 = is_ccw != 0 ? theta - std::numbers::pi / 2 : theta + std::numbers::pi / 2;
    const double cx = start_position.x - radius * std::cos(a0);
    const double cy = start_position.y - radius * std::sin(a0);
    const double a = is_ccw != 0 ? a0 + s / radius : a0 - s / radius;
    out = OpenGL::Vector3d(cx + radius * std::cos(a), cy + radius * std::sin(a), 0);
    return true;
}

// The points run from the start angle to the end angle the short way round, so
// an arc of more than half a turn is drawn along its complement; its end point is
// exact either way.
void Ifc_Circular_Arc_Segment2D::build_mesh() {
    const std::lock_guard<std::mutex> guard(segment_build_lock(this));
    if (points.count() != 0) return;
    // The smallest radius keeps the divisions below defined and also replaces a zero, negative or
    // NaN radius. Such an arc therefore gets points here, while position_at refuses a radius of 0.
    const double r = radius > 0.0001 ? radius : 0.0001;
    const double theta = start_angle();
    const double a0 = is_ccw != 0 ? theta - std::numbers::pi / 2 : theta + std::numbers::pi / 2;
    const double a1 = is_ccw != 0 ? a0 + segment_length / r : a0 - segment_length / r;
    const double cx = start_position.x - r * std::cos(a0);
    const double cy = start_position.y - r * std::sin(a0);
    const int n = arc_segment_count();
    // Brings the turn into the range of half a turn either way: 270 degrees becomes -90, which 36
    // chords divide into steps of -2.5 degrees.
    double turn = std::remainder(a1 - a0, 2 * std::numbers::pi);
    if (turn >= std::numbers::pi) turn -= 2 * std::numbers::pi;
    const double delta = turn / n;
    points.add(start_position);
    for (int i = 1; i < n; ++i)
        points.add(OpenGL::Vector3d(cx + r * std::cos(a0 + i * delta), cy + r * std::sin(a0 + i * delta), 0));
    points.add(OpenGL::Vector3d(cx + r * std::cos(a1), cy + r * std::sin(a1), 0));
}

Ifc_Transition_Curve_Segment2D::Ifc_Transition_Curve_Segment2D(const Step_Entity& record)
    : Ifc_Curve_Segment2D(record) {
    // Radii and flags are kept as written; signed_radius joins them each time the curve is
    // evaluated.
    start_radius = record.get_real(3);
    end_radius = record.get_real(4);
    is_start_ccw = record.get_boolean(5);
    is_end_ccw = record.get_boolean(6);
    transition_type = record.get_enum(7);
}

void Ifc_Transition_Curve_Segment2D::rotate_about_start(OpenGL::Vector3d& p, double b) const {
    // b is the direction in which the unrotated curve leaves the start point, so turning by the
    // difference makes it leave along the start direction. With a start direction of 90 degrees
    // and b of 30, the curve is turned by 60.
    const double angle = start_angle() - b;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double qx = p.x - start_position.x;
    const double qy = p.y - start_position.y;
    p = OpenGL::Vector3d(start_position.x + qx * c - qy * s, start_position.y + qx * s + qy * c,
                         start_position.z);
}

// The file gives both radii as positive lengths and the turning sense in the two
// counter-clockwise flags; a radius too large to bend a metre is a straight end.
double Ifc_Transition_Curve_Segment2D::signed_radius(double radius, uint8_t ccw) {
    // The negated comparison also takes a NaN radius as straight. A radius of 0 comes out as 0 as
    // well and cannot be told from a straight end afterwards.
    if (!(std::fabs(radius) < straight_radius)) return 0;
    return ccw != 0 ? std::fabs(radius) : -std::fabs(radius);
}

bool Ifc_Transition_Curve_Segment2D::position_at(double s, OpenGL::Vector3d& out) const {
    const double l = segment_length;
    const double rs = signed_radius(start_radius, is_start_ccw);
    const double re = signed_radius(end_radius, is_end_ccw);
    // A straight end counts as 0, so the larger size marks the curved end: a start radius of 300
    // running into a straight end is reversed, a straight start running into 300 is not.
    const bool reversed = std::fabs(rs) > std::fabs(re);
    const double r = reversed ? rs : rs + re;
    if (r * l == 0 || !std::isfinite(r * l)) return false;
    // From a straight start to a left-hand radius of 300 over a length of 75, r * l is 22500 and a
    // is 150; a right-hand end gives -150. Two straight ends, or a length of 0, make the product 0
    // and were turned away above.
    const double a = r < 0 ? -std::sqrt(std::fabs(r * l)) : std::sqrt(std::fabs(r * l));
    // The point is worked out in a local, so out stays unchanged on every path that returns false.
    OpenGL::Vector3d p;
    double b = 0;
    if (!reversed) {
        if (!alignment_clothoid_point(a, false, start_position, s, p)) return false;
    } else {
        OpenGL::Vector3d e;
        OpenGL::Vector3d f;
        OpenGL::Vector3d g;
        // The spiral is measured from its straight end, which here is the segment's far end: with
        // a length of 75, s = 0 is evaluated at 75 and s = 75 at 0. A reversed position therefore
        // costs four clothoid evaluations instead of one.
        if (!alignment_clothoid_point(a, true, start_position, l - s, p) ||
            !alignment_clothoid_point(a, true, start_position, l, e) ||
            !alignment_clothoid_point(a, true, start_position, 0.999 * l, f) ||
            !alignment_clothoid_point(a, true, start_position, 1.001 * l, g))
            return false;
        // The chord from 0.999 to 1.001 of the length has the tangent at the end;
        // one ending at the end point has the tangent halfway along it, which turns
        // a long tight spiral by a visible angle. The mirrored spiral is run from its
        // end back, so the way along it is from g to f.
        b = std::atan2(f.y - g.y, f.x - g.x);
        // At s = 0 the point p equals e, so this shift puts the curved start exactly on
        // start_position, the centre of the rotation that follows.
        p.x -= e.x - start_position.x;
        p.y -= e.y - start_position.y;
    }
    rotate_about_start(p, b);
    out = p;
    return true;
}

// The points are those of a clothoid sampled in tenths of the segment, like the
// station walk; the reversed spiral starts at 0.96 of the start radius as before.
void Ifc_Transition_Curve_Segment2D::build_mesh() {
    const std::lock_guard<std::mutex> guard(segment_build_lock(this));
    if (points.count() != 0 || transition_type != IFC_CLOTHOIDCURVE) return;
    const double l = segment_length;
    const double rs = signed_radius(start_radius, is_start_ccw);
    const double re = signed_radius(end_radius, is_end_ccw);
    const bool reversed = std::fabs(re) < std::fabs(rs);
    const double r = reversed ? 0.96 * rs : rs + re;
    if (r * l == 0 || !std::isfinite(r * l)) return;
    const double a = r < 0 ? -std::sqrt(std::fabs(r * l)) : std::sqrt(std::fabs(r * l));
    constexpr int sample_count = 10;
    // Samples are gathered apart from points: if one cannot be computed, the list stays empty
    // instead of holding a part that later calls would take as built.
    Dptr_vct<OpenGL::Vector3d> samples;
    for (int i = 0; i <= sample_count; ++i) {
        OpenGL::Vector3d p;
        // A reversed spiral is sampled from its curved end down to 0, so the samples are already
        // in the segment's own order. For a length of 75 they are taken at 75, 67.5 and so on to
        // 0.
        const double t = reversed ? l - l * i / sample_count : l * i / sample_count;
        if (!alignment_clothoid_point(a, reversed, start_position, t, p)) return;
        samples.add(p);
    }
    if (reversed) {
        // The reversed polyline is moved to start where the segment starts.
        const OpenGL::Vector3d shift = start_position - samples[0];
        for (OpenGL::Vector3d& p : samples)
            p += shift;
    }
    double b = 0;
    // The way along the reversed spiral at its start, whatever quadrant it heads into.
    if (reversed && samples[1] != samples[0])
        b = std::atan2(samples[1].y - samples[0].y, samples[1].x - samples[0].x);
    // Each p is a copy, so the rotation leaves samples as they are. The first sample lies on the
    // start point in both directions and is not moved by it.
    for (OpenGL::Vector3d p : samples) {
        rotate_about_start(p, b);
        points.add(p);
    }
}
