/*
 * Gives curves a common way to answer points, parameters, tangents and samples, and supplies the
 * lines, conics, knotless B-splines and offset curves behind it. The base works tangents and
 * sample ranges out of the virtual point_at_parameter and its companions, so a subclass mainly
 * supplies those. build_mesh prepares what later calls read: matrices for a conic, sampled points
 * for a spline, the basis for an offset curve. Conics and splines guard that step with a lock, as
 * threads may share a curve. Bounded curves also keep parallel station lists, which
 * discretize_at_stations fills and the station methods read by index.
 */
#include "model/core/ifc_curves.h"

#include "model/core/ifc_model_globals.h"
#include "model/core/ifc_placements.h"
#include "model/core/ifc_polyline.h"
#include "model/geometry/ifc_curve_lines.h"
#include "model/registry/ifc_entity_registry.h"

#include "core/ifc_config.h"
#include "core/kv_buff.h"
#include "geometry/polygon_routines.h"
#include "step/step_entity.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

constexpr double pi = 3.141592653589793;

// Left squared to spare the root: callers compare it with other squares or with 1e-12, which
// stands for a distance of 1e-6.
double squared_distance(const OpenGL::Vector3d& a, const OpenGL::Vector3d& b) {
    const OpenGL::Vector3d d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

OpenGL::Vector3d normalized(OpenGL::Vector3d v) {
    v.normalize();
    return v;
}

// The little-endian double at bytes checked against their buffer: what read_double reads there.
double le_double(const uint8_t* at) {
    // Copied as bytes because a double inside a block may start at any address.
    uint64_t v;
    std::memcpy(&v, at, sizeof v);
    if constexpr (std::endian::native != std::endian::little) {
        uint64_t r = 0;
        for (int i = 0; i < 8; ++i, v >>= 8)
            r = (r << 8) | (v & 0xFF);
        v = r;
    }
    return std::bit_cast<double>(v);
}

} // namespace

// Above zero for every configuration, because conic steps and the round solids divide by it. No
// configuration, or a count of 0 or less, gives 72.
int default_revolve_segments() {
    if (main_config == nullptr || main_config->geometry_default_element.revolve_segments <= 0) return 72;
    return main_config->geometry_default_element.revolve_segments;
}

// ---------------------------------------------------------------- curve base

void write_point_sequence(KvBuff& block, const Dptr_vct<OpenGL::Vector3d>& points) {
    // The count goes first, since read_point_sequence checks the block's size and makes room by
    // it. The order and width of the coordinates must stay the same in both functions.
    block.write_uint(points.count());
    for (const OpenGL::Vector3d& p : points) {
        block.write_double(p.x);
        block.write_double(p.y);
        block.write_double(p.z);
    }
}

void read_point_sequence(KvBuff& block, Dptr_vct<OpenGL::Vector3d>& points) {
    const uint32_t count = block.read_uint();
    // A count the block cannot hold throws before anything is stored or taken; then the points
    // go straight from the bytes into room made for all of them at once (an alignment's curves
    // and a face set's point list hold thousands of points, read a double at a time before).
    constexpr uint32_t point_bytes = 3 * sizeof(double);
    // Divided, not multiplied: 200,000,000 points of 24 bytes make 4,800,000,000, which wraps in
    // 32 bits and could pass the test.
    if (count > block.remaining() / point_bytes) throw KvReadException();
    if (count == 0) return;
    // Points are appended: a list of 2 and a count of 3 make 5, filled from index 2.
    const uint32_t first = points.count();
    points.resize(first + count);
    const uint8_t* at = block.skip(count * point_bytes);
    for (uint32_t i = 0; i < count; ++i, at += point_bytes)
        points[first + i] = OpenGL::Vector3d(le_double(at), le_double(at + 8), le_double(at + 16));
}

Ifc_Curve::Ifc_Curve() {
    item_kind = curve_item_kind;
}

Ifc_Curve::Ifc_Curve(const Step_Entity& record) : Ifc_Geometric_Representation_Item(record) {
    item_kind = curve_item_kind;
}

// The base part goes first and the points follow as one nested buffer, the order read_cache takes
// them in. A curve without points still writes the buffer, with a count of 0, so the layout is the
// same for every curve.
void Ifc_Curve::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Geometric_Representation_Item::write_cache(record, scratch, file);
    Kv_Record_Block block;
    if (!points.empty()) {
        write_point_sequence(block, points);
    } else {
        // Polylines, conics and composite curves answer their points from lists of their
        // own; the record read back is a plain curve, so it must carry them.
        Dptr_vct<OpenGL::Vector3d> own;
        const int count = point_count();
        for (int i = 0; i < count; ++i)
            own.add(point(i));
        write_point_sequence(block, own);
    }
    record.write_buffer(block);
}

void Ifc_Curve::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Geometric_Representation_Item::read_cache(record, scratch);
    // Needed because read_point_sequence appends; a second read would otherwise double the points.
    points.clear();
    if (!record.read_buffer(scratch)) return;
    read_point_sequence(scratch, points);
}

// The defaults of a curve without stations: nothing is sampled, no distance has a point, and the
// three list getters answer null, which is not the same as an empty list.
void Ifc_Curve::discretize_at_stations(Dptr_vct<double>&) {}
void Ifc_Curve::discretize() {}
bool Ifc_Curve::point_at_distance(double, OpenGL::Vector3d&) {
    return false;
}
double Ifc_Curve::next_step_length(double) {
    return DBL_MAX;
}
Station_Range Ifc_Curve::station_range(double, double) {
    return Station_Range{};
}
Curve_Frame Ifc_Curve::frame_at_station(int) {
    return Curve_Frame{};
}
const Dptr_vct<OpenGL::Vector3d>* Ifc_Curve::sampled_points() const {
    return nullptr;
}
const Dptr_vct<OpenGL::Vector3d>* Ifc_Curve::sampled_points_3d() const {
    return nullptr;
}
const Dptr_vct<double>* Ifc_Curve::station_distances() const {
    return nullptr;
}
int Ifc_Curve::point_count() {
    return static_cast<int>(points.count());
}

// An index out of range, negative ones included, gives the origin instead of an error. A subclass
// with a list of its own has to override this together with point_count, since write_cache loops
// over one by the other.
OpenGL::Vector3d Ifc_Curve::point(int index) {
    if (index < 0 || static_cast<uint32_t>(index) >= points.count()) return OpenGL::Vector3d(0, 0, 0);
    return points[static_cast<uint32_t>(index)];
}

void Ifc_Curve::build_points() {}
void Ifc_Curve::construct_geometry() {}
OpenGL::Vector3d Ifc_Curve::point_at_parameter(double) {
    return OpenGL::Vector3d(0, 0, 0);
}
double Ifc_Curve::parameter_of_point(const OpenGL::Vector3d&) {
    return 0;
}
double Ifc_Curve::start_parameter() {
    return -1;
}
double Ifc_Curve::end_parameter() {
    return 1;
}
double Ifc_Curve::parameter_step() {
    return 0.1;
}
bool Ifc_Curve::is_closed() {
    return false;
}

// Remembers the basis's answer so that a chain of curves is followed once. found_ stands apart
// from curve_ because null is an answer too. Two threads may both search at first; given the same
// basis they store the same result, so no lock is needed.
Ifc_Curve* Closure_Link::find(Ifc_Curve* basis) {
    if (found_.load(std::memory_order_acquire)) return curve_.load(std::memory_order_relaxed);
    Ifc_Curve* curve = basis != nullptr ? basis->closure_curve() : nullptr;
    curve_.store(curve, std::memory_order_relaxed);
    // Stored last and with release: a thread that reads true with acquire also sees the curve
    // stored before it.
    found_.store(true, std::memory_order_release);
    return curve;
}

int Ifc_Curve::sample_count() {
    const double step = std::fabs(parameter_step());
    if (step == 0) return 0;
    const double span = std::fabs(std::fabs(end_parameter()) - std::fabs(start_parameter()));
    // Whole steps only: a span of 1 by steps of 0.3 gives 3. The cap below keeps the cast to int
    // defined when the step is tiny.
    const double n = std::trunc(span / step);
    return n > 1e9 ? 1000000000 : static_cast<int>(n);
}

OpenGL::Vector3d tangent_from_neighbours(const OpenGL::Vector3d* previous, const OpenGL::Vector3d& point,
                                         const OpenGL::Vector3d* next) {
    if (previous == nullptr && next == nullptr) return OpenGL::Vector3d(0, 0, 0);
    if (previous == nullptr) return normalized(*next - point);
    if (next == nullptr) return normalized(point - *previous);
    // Each side is normalized before the sum, so a near neighbour weighs as much as a far one:
    // from (-10, 0, 0) through the origin to (0, 1, 0) the sum is (1, 1, 0), a tangent of about
    // (0.707, 0.707, 0).
    return normalized(normalized(point - *previous) + normalized(*next - point));
}

// The points one parameter step before and after; a neighbour that coincides
// with the point leaves the direction to the other one.
OpenGL::Vector3d Ifc_Curve::tangent_of_neighbours(double t, const OpenGL::Vector3d& at) {
    const double h = parameter_step();
    const OpenGL::Vector3d before = point_at_parameter(t - h);
    const OpenGL::Vector3d after = point_at_parameter(t + h);
    // A difference this short would be normalized into a direction made of rounding errors.
    if (squared_distance(at, before) < 1e-12) return normalized(after - at);
    if (squared_distance(after, at) < 1e-12) return normalized(at - before);
    return tangent_from_neighbours(&before, at, &after);
}

OpenGL::Vector3d Ifc_Curve::tangent_at_point(const OpenGL::Vector3d& p) {
    // The tangent is taken at the curve's own point for t, not at p, so a p lying off the curve
    // does not bend it.
    const double t = parameter_of_point(p);
    return tangent_of_neighbours(t, point_at_parameter(t));
}

OpenGL::Vector3d Ifc_Curve::tangent_at_parameter(double t) {
    return tangent_of_neighbours(t, point_at_parameter(t));
}

bool Ifc_Curve::tangent_at_distance(double distance, OpenGL::Vector3d& direction) {
    OpenGL::Vector3d before, at, after;
    const bool has_before = point_at_distance(distance - 0.1, before);
    const bool has_at = point_at_distance(distance, at);
    const bool has_after = point_at_distance(distance + 0.1, after);
    // Only the point at the distance itself is required. Where one probe fails, as it may near an
    // end, the tangent rests on the other; with both failed the direction is zero and the answer
    // is still true.
    if (!has_at) return false;
    direction = tangent_from_neighbours(has_before ? &before : nullptr, at, has_after ? &after : nullptr);
    return true;
}

bool Ifc_Curve::has_line_geometry() const {
    return curve_has_lines(const_cast<Ifc_Curve&>(*this));
}

void Ifc_Curve::draw_lines(const OpenGL::Matrix& matrix) {
    draw_curve_lines(*this, matrix);
}

bool Ifc_Curve::extend_line_bounds(const OpenGL::Matrix& matrix, OpenGL::Vector3d& min,
                                   OpenGL::Vector3d& max) {
    return curve_line_bounds(*this, matrix, min, max);
}

double Ifc_Curve::parameter_at_length(double) {
    return 0;
}
double Ifc_Curve::length_at_parameter(double) {
    return 0;
}

Curve_Samples Ifc_Curve::sample_range(double a, double b) {
    constexpr int count = 50;
    const double step = (b - a) / count;
    Curve_Samples samples;
    samples.reserve(count);
    for (int i = 0; i < count; ++i) {
        // The last sample is put at b itself, so the end of the range is always among the 50.
        const double t = i == count - 1 ? b : a + i * step;
        samples.push_back(Curve_Sample{t, point_at_parameter(t)});
    }
    return samples;
}

bool Ifc_Bounded_Curve::evaluate(double, Curve_Frame&) {
    return false;
}

namespace {

// One empty set shared by the curves without samples, so the getters can return references without
// making lists for each curve.
const Ifc_Bounded_Curve::Station_Lists& no_station_lists() {
    static const Ifc_Bounded_Curve::Station_Lists none;
    return none;
}

} // namespace

const Dptr_vct<double>& Ifc_Bounded_Curve::stations() const {
    return (station_lists_ != nullptr ? *station_lists_ : no_station_lists()).stations;
}

const Dptr_vct<OpenGL::Vector3d>& Ifc_Bounded_Curve::plan_points() const {
    return (station_lists_ != nullptr ? *station_lists_ : no_station_lists()).plan_points;
}

const Dptr_vct<OpenGL::Vector3d>& Ifc_Bounded_Curve::space_points() const {
    return (station_lists_ != nullptr ? *station_lists_ : no_station_lists()).space_points;
}

// Made at the first write. A reference taken from stations() or its companions before that still
// names the shared empty lists and does not see the new samples.
Ifc_Bounded_Curve::Station_Lists& Ifc_Bounded_Curve::station_lists() {
    if (station_lists_ == nullptr) station_lists_ = std::make_unique<Station_Lists>();
    return *station_lists_;
}

// Only the first and the last station bound the sampling; the lists grow on.
void Ifc_Bounded_Curve::discretize_at_stations(Dptr_vct<double>& distances) {
    if (distances.empty()) return;
    build_mesh();
    for (const Curve_Sample& sample : sample_range(distances[0], distances[distances.count() - 1])) {
        // Each sample adds one entry to all three lists, so an index names the same sample in
        // each; station_range returns such indices and frame_at_station takes one.
        Station_Lists& lists = station_lists();
        lists.stations.add(sample.parameter);
        lists.space_points.add(sample.point);
        lists.plan_points.add(OpenGL::Vector3d(sample.point.x, sample.point.y, 0));
    }
}

// Finds the first station within 0.001 of a, then the next one within 0.001 of b: in 0, 5, 10, 15
// the range from 5 to 10 is {1, 2}. A b that matches nothing, such as 12, becomes the last station
// and gives {1, 3}.
Station_Range Ifc_Bounded_Curve::station_range(double a, double b) {
    const Dptr_vct<double>& stations = this->stations();
    const int count = static_cast<int>(stations.count());
    const auto at = [&stations](int i) { return stations[static_cast<uint32_t>(i)]; };
    int first = 0;
    while (first < count && std::fabs(at(first) - a) > 0.001)
        ++first;
    if (first == count) return Station_Range{1, count - 1};
    int last = first + 1;
    while (last < count && std::fabs(at(last) - b) > 0.001)
        ++last;
    return Station_Range{first, last >= count ? count - 1 : last};
}

// Fewer than two plan points give no direction.
Curve_Frame Ifc_Bounded_Curve::frame_at_station(int index) {
    Curve_Frame frame;
    const Dptr_vct<OpenGL::Vector3d>& plan_points = this->plan_points();
    const int count = static_cast<int>(plan_points.count());
    if (count < 2 || index < 0 || index >= count) return frame;
    const auto at = [&plan_points](int i) -> const OpenGL::Vector3d& {
        return plan_points[static_cast<uint32_t>(i)];
    };
    // Sampled plan points have z = 0, so origin and tangent lie in the plan even where the curve
    // climbs. An end station takes its direction from its one neighbour.
    frame.origin = at(index);
    if (index == 0)
        frame.tangent = tangent_from_neighbours(nullptr, at(0), &at(1));
    else if (index == count - 1)
        frame.tangent = tangent_from_neighbours(&at(index - 1), at(index), nullptr);
    else
        frame.tangent = tangent_from_neighbours(&at(index - 1), at(index), &at(index + 1));
    return frame;
}

// ---------------------------------------------------------------- line

Ifc_Line::Ifc_Line(const Step_Entity& record) : Ifc_Curve(record) {
    Pnt = referenced_as<Ifc_Cartesian_Point>(record, 0);
    Dir = referenced_as<Ifc_Vector>(record, 1);
    if (Pnt != nullptr) start = Pnt->coordinates();
    // Without a direction the end stays on the start. Otherwise only the magnitude sets the
    // length: start (1, 0, 0), ratios (2, 0, 0) and magnitude 5 end at (6, 0, 0).
    end = start;
    if (has_direction()) {
        OpenGL::Vector3d d = direction();
        d.normalize();
        end += OpenGL::Vector3d::scaled(d, Dir->Magnitude);
    }
}

void Ifc_Line::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(Pnt, target, source);
    renumber_entity(Dir, target, source);
    Ifc_Curve::renumber(target, source);
}

bool Ifc_Line::has_direction() const {
    return Dir != nullptr && Dir->Orientation != nullptr;
}

OpenGL::Vector3d Ifc_Line::direction() const {
    return has_direction() ? Dir->Orientation->ratios : OpenGL::Vector3d(0, 0, 0);
}

double Ifc_Line::end_parameter() {
    return OpenGL::distance(end, start);
}

OpenGL::Vector3d Ifc_Line::point_at_parameter(double t) {
    if (std::fabs(t) < 1e-6) return start;
    if (std::fabs(end_parameter() - t) < 1e-6) return end;
    return start + OpenGL::Vector3d::scaled(direction(), t);
}

// The foot of the point on the line: a point a little off the line (a boundary
// point turned back onto a profile, say) keeps its side of the start.
double Ifc_Line::parameter_of_point(const OpenGL::Vector3d& p) {
    const double l = OpenGL::distance(p, start);
    if (l < 1e-6) return 0;
    const OpenGL::Vector3d d = direction();
    // Dividing by the squared length makes t count in multiples of direction(): with (2, 0, 0), a
    // point 4 units ahead gives 8 / 4 = 2. Without a direction the plain distance is the answer.
    const double dd = d.dot(d);
    if (dd == 0) return l;
    return (p - start).dot(d) / dd;
}

Curve_Samples Ifc_Line::sample_range(double a, double b) {
    // A straight line is fully given by its two ends, so the base's 50 samples are not needed.
    return Curve_Samples{Curve_Sample{a, point_at_parameter(a)}, Curve_Sample{b, point_at_parameter(b)}};
}

OpenGL::Vector3d Ifc_Line::point_at_ifc_parameter(double t) const {
    // The vector's orientation is a direction whatever the length of its ratios, and the
    // vector's length is its magnitude: (2, 0) of magnitude 2 is two units a parameter, not four.
    const double magnitude = Dir != nullptr ? Dir->Magnitude : 0;
    return start + OpenGL::Vector3d::scaled(normalized(direction()), t * magnitude);
}

// ---------------------------------------------------------------- conics

Ifc_Conic::Ifc_Conic(const Step_Entity& record) : Ifc_Curve(record) {
    Position = referenced_as<Ifc_Placement>(record, 0);
}

void Ifc_Conic::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(Position, target, source);
    Ifc_Curve::renumber(target, source);
}

void Ifc_Conic::build_mesh() {
    // Tested without the lock first, so that evaluating a built conic takes no lock. The second
    // test, under the lock, stops a thread that waited while another one built.
    if (matrices_built_.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> guard(matrix_lock_);
    if (position_matrix != nullptr) return;
    // Both matrices are finished in locals before a member is set, so an exception on the way
    // leaves the conic unbuilt and the next call starts afresh.
    auto m = std::make_unique<OpenGL::Matrix>();
    if (Position != nullptr) Position->apply_to_matrix(*m);
    auto inv = std::make_unique<OpenGL::Matrix>();
    m->invert(*inv);
    position_matrix = std::move(m);
    inverse_matrix = std::move(inv);
    // Last, and with release: a thread that sees the flag goes on without the lock, so both
    // matrices must be in place by then.
    matrices_built_.store(true, std::memory_order_release);
}

OpenGL::Vector3d Ifc_Conic::point_at_parameter(double t) {
    build_mesh();
    return evaluate(t);
}

double Ifc_Conic::end_parameter() {
    return 2 * pi;
}
double Ifc_Conic::parameter_step() {
    return 2 * pi / default_revolve_segments();
}

OpenGL::Vector3d Ifc_Conic::get_center() {
    return position().transformed_point(OpenGL::Vector3d(0, 0, 0));
}

Ifc_Circle::Ifc_Circle(const Step_Entity& record) : Ifc_Conic(record) {
    Radius = record.get_abs_real(1);
}

int Ifc_Circle::point_count() {
    return circle_point_count;
}

OpenGL::Vector3d Ifc_Circle::point(int index) {
    const int n = point_count();
    if (n < 2) return evaluate(0);
    // n points make n - 1 steps, so the last point repeats the first and closes the outline: 5
    // points would stand at 0, 90, 180, 270 and 360 degrees. The test above keeps a single point
    // from dividing by zero.
    return evaluate(index * 360.0 / (n - 1) * pi / 180);
}

// The counter-clockwise angle from the circle's x axis, in [0, 2 pi).
double Ifc_Circle::parameter_of_point(const OpenGL::Vector3d& p) {
    // Centre and point are both brought into the circle's own system, so the placement drops out:
    // for an unrotated circle round (10, 0, 0), the point (10, 5, 0) becomes (0, 5, 0), a quarter
    // turn.
    const OpenGL::Vector3d centre = inverse().transformed_point(get_center());
    const OpenGL::Vector3d local = inverse().transformed_point(p);
    return OpenGL::ccw_angle_2d(OpenGL::Vector3d(Radius, 0, 0), local - centre);
}

double Ifc_Circle::parameter_at_length(double length) {
    // Arc length is radius times angle: a length of 3 on radius 2 is 1.5 radians.
    return Radius == 0 ? 0 : length / Radius;
}

OpenGL::Vector3d Ifc_Circle::evaluate(double angle) {
    return position().transformed_point(
        OpenGL::Vector3d(Radius * std::cos(angle), Radius * std::sin(angle), 0));
}

Ifc_Ellipse::Ifc_Ellipse(const Step_Entity& record) : Ifc_Conic(record) {
    SemiAxis1 = record.get_abs_real(1);
    SemiAxis2 = record.get_abs_real(2);
}

int Ifc_Ellipse::point_count() {
    return circle_point_count;
}

OpenGL::Vector3d Ifc_Ellipse::point(int index) {
    const int n = point_count();
    if (n < 2) return evaluate(0);
    return evaluate(index * 360.0 / (n - 1) * pi / 180);
}

double Ifc_Ellipse::parameter_of_point(const OpenGL::Vector3d& p) {
    const OpenGL::Vector3d local = inverse().transformed_point(p);
    // Scaling by the semi-axes turns the ellipse into a unit circle, whose angle is the parameter
    // evaluate takes. With axes 4 and 2, the local point (2.83, 1.41) gives pi / 4, though it is
    // seen at about 27 degrees. The answer lies between -pi and pi.
    const double x = SemiAxis1 == 0 ? 0 : local.x / SemiAxis1;
    const double y = SemiAxis2 == 0 ? 0 : local.y / SemiAxis2;
    if (x == 0 && y == 0) return 0;
    return std::atan2(y, x);
}

OpenGL::Vector3d Ifc_Ellipse::evaluate(double angle) {
    return position().transformed_point(
        OpenGL::Vector3d(SemiAxis1 * std::cos(angle), SemiAxis2 * std::sin(angle), 0));
}

// ---------------------------------------------------------------- B-spline without knots

Ifc_BSpline_Curve::Ifc_BSpline_Curve(const Step_Entity& record) : Ifc_Bounded_Curve(record) {
    Degree = record.get_integer(0);
    const uint32_t count = record.list_count(1);
    // Items that are not Cartesian points are left out, so the list may be shorter than the
    // record's, and parameter_step follows the shorter one.
    for (uint32_t j = 0; j < count; ++j)
        if (auto* p = dynamic_cast<Ifc_Cartesian_Point*>(
                create_or_find_entity(record.get_list_referenced_record(1, j))))
            ControlPointsList.push_back(p);
    CurveForm = record.get_enum(2);
    ClosedCurve = record.get_boolean(3);
    SelfIntersect = record.get_boolean(4);
}

void Ifc_BSpline_Curve::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    for (Ifc_Cartesian_Point* p : ControlPointsList)
        renumber_entity(p, target, source);
    Ifc_Bounded_Curve::renumber(target, source);
}

double Ifc_BSpline_Curve::parameter_step() {
    // The 1 keeps the divisor above zero for an empty list; 4 control points give a step of 1 / 9.
    return 1.0 / (2.0 * static_cast<double>(ControlPointsList.size()) + 1);
}

OpenGL::Vector3d Ifc_BSpline_Curve::point_at_parameter(double) {
    return OpenGL::Vector3d(0, 0, 0);
}

void Ifc_BSpline_Curve::build_mesh() {
    // One thread samples while the others wait and then find the points there. A thread cannot
    // take this mutex twice, so nothing called from sample_points may call build_mesh on the same
    // curve.
    const std::lock_guard<std::mutex> guard(build_lock_);
    sample_points();
}

void Ifc_BSpline_Curve::sample_points() {
    if (!points.empty()) return;
    const double s = start_parameter();
    const double e = end_parameter();
    const double h = parameter_step();
    if (h == 0 || !std::isfinite(h)) return;
    // Rounded up, so that the end point added after the loop closes a short last step: from 0 to 1
    // by 0.3 there are 4 samples, at 0, 0.3, 0.6 and 0.9, and then the one at 1.
    const double span = std::ceil(std::fabs(std::fabs(e) - std::fabs(s)) / std::fabs(h));
    // A parameter step far below the span (a degenerate knot vector) is capped
    // rather than sampled into millions of points.
    const long count = span > 100000 ? 100000 : static_cast<long>(span);
    double t = s;
    for (long i = 0; i < count; ++i) {
        points.add(point_at_parameter(t));
        t += h;
    }
    points.add(point_at_parameter(e));
}

double Ifc_BSpline_Curve::parameter_of_point(const OpenGL::Vector3d& p) {
    if (points.empty()) return start_parameter();
    // The nearest sample gives the first guess, k steps from the start. Of two samples equally
    // near the earlier one is kept.
    uint32_t k = 0;
    double d0 = squared_distance(points[0], p);
    for (uint32_t i = 1; i < points.count(); ++i) {
        const double d = squared_distance(points[i], p);
        if (d < d0) {
            d0 = d;
            k = i;
        }
    }
    const double h = parameter_step();
    const double t = start_parameter() + k * h;
    if (d0 < 1e-12) return t;
    double q = h / 4;
    if (squared_distance(point_at_parameter(t + q), p) > d0) q = -q;
    double u = t + q;
    // Both loops below draw on this one count, so the search ends even where the distance keeps
    // falling.
    int budget = 200;
    while (squared_distance(point_at_parameter(u), p) < d0 && budget-- > 0) {
        u += q;
        while (!(squared_distance(point_at_parameter(u), p) < d0) && q > 1e-12 && budget-- > 0) {
            u -= q;
            q /= 4;
            u += q;
        }
    }
    u -= q;
    // The refined parameter wins only when its point is nearer to p than the best sample;
    // otherwise the sample's parameter stands.
    return squared_distance(point_at_parameter(u), p) < d0 ? u : t;
}

// ---------------------------------------------------------------- offset curves

Ifc_Offset_Curve_2D::Ifc_Offset_Curve_2D(const Step_Entity& record) : Ifc_Curve(record) {
    BasisCurve = referenced_as<Ifc_Curve>(record, 0);
    Distance = record.get_real(1);
    SelfIntersect = record.get_boolean(2);
    // Found now, while the basis's own is known: a chain met bottom first is never walked deep.
    closure_curve();
}

void Ifc_Offset_Curve_2D::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(BasisCurve, target, source);
    Ifc_Curve::renumber(target, source);
}

void Ifc_Offset_Curve_2D::build_mesh() {
    // Comes before the step into the basis: offset curves that name each other in a ring would
    // call build_mesh on one another without end.
    refuse_curve_in_cycle(*this);
    if (BasisCurve != nullptr) BasisCurve->build_mesh();
}

int Ifc_Offset_Curve_2D::point_count() {
    // Count and points both come from the basis, so an index valid there is valid here; without a
    // basis there are no points.
    return BasisCurve != nullptr ? BasisCurve->point_count() : 0;
}

OpenGL::Vector3d Ifc_Offset_Curve_2D::point(int index) {
    return BasisCurve != nullptr ? BasisCurve->point(index) : OpenGL::Vector3d(0, 0, 0);
}

bool Ifc_Offset_Curve_2D::is_closed() {
    // Asks the curve that settles the question for the whole chain instead of going down it basis
    // by basis; null counts as open.
    Ifc_Curve* curve = closure_curve();
    return curve != nullptr && curve->is_closed();
}

Ifc_Offset_Curve_3D::Ifc_Offset_Curve_3D(const Step_Entity& record) : Ifc_Offset_Curve_2D(record) {
    RefDirection = referenced_as<Ifc_Direction>(record, 3);
}

void Ifc_Offset_Curve_3D::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    // visited is tested but not set here: set before the base call, it would make the base return
    // at its own test and leave BasisCurve as it was.
    if (visited) return;
    renumber_entity(RefDirection, target, source);
    Ifc_Offset_Curve_2D::renumber(target, source);
}
