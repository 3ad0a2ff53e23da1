/*
 * Turns the horizontal and vertical layouts of an alignment into points and lines to draw, by one
 * of two routes picked by current_schema. Up to 4, the Axis curve collects plan and space points
 * and the alignment makes solids of them. Above 4, the alignment steps through its own two
 * layouts, holds the lines as pending, and attach_layout_lines then hands them to the layouts.
 * Both routes share walk, which asks the layouts for step lengths. Separately, build_mesh fills
 * samples under a lock for position and direction lookups. Cache reads must follow the order of
 * the writes.
 */
#include "model/geometry/ifc_alignments.h"

#include "model/core/striped_locks.h"

#include "model/geometry/ifc_alignment_layouts.h"
#include "model/geometry/ifc_alignment_segments.h"
#include "model/geometry/ifc_infrastructure_elements.h"
#include "model/geometry/ifc_representations.h"
#include "model/product/ifc_product_representation.h"
#include "model/product/render_record.h"
#include "model/registry/ifc_attribute_rows.h"
#include "model/registry/ifc_entity_registry.h"

#include "core/kv_buff.h"
#include "geometry/tessellation.h"
#include "step/step_entity.h"
#include "step/step_reader_state.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <mutex>

namespace {

bool finite_numbers(std::initializer_list<double> numbers) {
    for (double v : numbers)
        if (!std::isfinite(v)) return false;
    return true;
}

// Whether the DesignParameters of a horizontal or vertical layout's segments are all numbers: a
// length that is no number ended the walk at the segment before it, and the lines were drawn
// shorter than the file says.
bool layout_numbers_finite(const Dptr_vct<Ifc_Alignment_Segment*>& segments) {
    for (Ifc_Alignment_Segment* segment : segments) {
        if (segment == nullptr) continue;
        // A segment without parameters, or with parameters of another type, matches neither cast
        // and counts as finite; so does an empty list.
        Ifc_Alignment_Parameter_Segment* p = segment->DesignParameters;
        if (const auto* h = dynamic_cast<const Ifc_Alignment_Horizontal_Segment*>(p)) {
            if (!finite_numbers({h->StartDirection, h->StartRadiusOfCurvature, h->EndRadiusOfCurvature,
                                 h->SegmentLength}) ||
                (h->StartPoint != nullptr && !OpenGL::is_finite_vector(h->StartPoint->coordinates())))
                return false;
        } else if (const auto* v = dynamic_cast<const Ifc_Alignment_Vertical_Segment*>(p)) {
            // An unset radius is replaced by 0.0, so whatever its value field holds cannot fail
            // the test.
            if (!finite_numbers({v->StartDistAlong, v->HorizontalLength, v->StartHeight, v->StartGradient,
                                 v->EndGradient,
                                 v->RadiusOfCurvature.set != 0 ? v->RadiusOfCurvature.value : 0.0}))
                return false;
        }
    }
    return true;
}

constexpr Reason_Text limit_layout_clothoid_intervals{
    "txt_limit_layout_clothoid_intervals",
    u"The transitions of its layout take more than the %d steps of integration one layout's points may "
    u"take."};

// One of 16 locks for an alignment curve's build, picked by the address of its horizontal mixed:
// the horizontal's segment starts are filled by that build, and a crafted file lets several
// curves, built on several builder threads, name one horizontal. A thread holding one takes only
// the locks of the segments' points inside it (each segment's build takes no other).
struct Horizontal_Build_Locks;
// Two horizontals may share a lock, in which case their builds merely wait for each other.
std::mutex& horizontal_build_lock(const void* horizontal) {
    return striped_lock<Horizontal_Build_Locks, 4>(horizontal);
}

// The geometry of a horizontal segment; null for a missing segment or geometry.
const Ifc_Curve_Segment2D* curve_of(const Ifc_Alignment2D_Horizontal_Segment* segment) {
    return segment == nullptr ? nullptr : segment->curve_geometry;
}

// Walks stations from 0 in steps of the horizontal and vertical layouts; calls
// visit(d) at every station. Only the horizontal step ends the walk.
// The distances only grow: each layout's steps are looked up from where the last one was found.
template <typename H, typename V, typename Visit>
void walk(const H& horizontal, const V* vertical, const Dptr_vct<double>* required, Visit visit) {
    // d counts from the beginning of the layout, not from start_distance, and the first visit is
    // at 0 even when no step follows.
    double d = 0;
    Layout_Cursor horizontal_steps, vertical_steps;
    // The counter is not reset here, so the limit is checked against its growth since this walk
    // began.
    const uint64_t intervals_before = alignment_clothoid_intervals_taken();
    // At most max_alignment_stations stations are visited; reaching that count ends the walk
    // without an error.
    for (uint32_t count = 0; count < max_alignment_stations; ++count) {
        visit(d);
        if (alignment_clothoid_intervals_taken() - intervals_before > max_layout_clothoid_intervals)
            throw OpenGL::Tess_Limit_Error(
                {limit_layout_clothoid_intervals, {max_layout_clothoid_intervals}});
        const double h = horizontal.next_step_length(d, &horizontal_steps);
        // Without a vertical layout the step is DBL_MAX, which can never be the smaller one, so
        // the horizontal step decides alone.
        const double v = vertical != nullptr ? vertical->next_step_length(d, &vertical_steps) : DBL_MAX;
        // DBL_MAX is how the horizontal layout reports that no segment is left. Steps below 0.0001
        // also end the walk, since they would use up stations with hardly any progress.
        if (h < 0.0001 || h == DBL_MAX || !std::isfinite(h)) return;
        // A vertical step that does not advance (a segment of no length) is not taken.
        double step = v > 0 && v <= h ? v : h;
        // Shortens the step so that a required distance becomes a station. At d = 4 with step 4, a
        // required 6 cuts the step to 2. The 0.001 margins leave out distances that practically
        // coincide with this station or the next. The search stops at the first entry inside the
        // step, so the list has to be in ascending order for the nearest one to be found.
        if (required != nullptr) {
            for (double s : *required) {
                if (d + 0.001 < s && d + step > s + 0.001) {
                    step = std::min(step, s - d);
                    break;
                }
            }
        }
        d += step;
    }
}

} // namespace

// Attribute 0 is the distance at which the first segment starts, attribute 1 the list of segments.
Ifc_Alignment2D_Horizontal::Ifc_Alignment2D_Horizontal(const Step_Entity& record)
    : Ifc_Geometric_Representation_Item(record) {
    start_distance = record.get_real(0);
    read_reference_list<Ifc_Alignment2D_Horizontal_Segment>(record, 1, segments, true);
}

// Finds the segment by adding up lengths from start_distance. With a start of 100 and lengths 50
// and 30, distance 170 gives index 1, and 150 gives 0 because a shared joint belongs to the
// earlier segment. A distance no segment covers gives the last index, which is -1 for an empty
// list; a negative distance gives -1 as well. Callers therefore test for a negative index.
int Ifc_Alignment2D_Horizontal::segment_index_at(double distance) const {
    if (distance + 1e-6 < 0) return -1;
    double a = start_distance;
    const int n = static_cast<int>(segments.count());
    for (int i = 0; i < n; ++i) {
        const Ifc_Curve_Segment2D* curve = curve_of(segments[static_cast<uint32_t>(i)]);
        if (curve == nullptr) continue;
        if (a <= distance && distance <= a + curve->segment_length) return i;
        a += curve->segment_length;
    }
    return n - 1;
}

Ifc_Curve_Segment2D* Ifc_Alignment2D_Horizontal::segment_curve(int index) const {
    if (index < 0 || static_cast<uint32_t>(index) >= segments.count()) return nullptr;
    Ifc_Alignment2D_Horizontal_Segment* segment = segments[static_cast<uint32_t>(index)];
    return segment == nullptr ? nullptr : segment->curve_geometry;
}

// Reads the starts that Ifc_Alignment_Curve::build_mesh fills in; before that, or for an index out
// of range, the answer is start_distance.
double Ifc_Alignment2D_Horizontal::segment_start(int index) const {
    if (index < 0 || static_cast<uint32_t>(index) >= segment_starts.count()) return start_distance;
    return segment_starts[static_cast<uint32_t>(index)];
}

// Finds the first segment whose end reaches the distance and passes it the distance from its own
// start. Lengths are summed from 0 here, so distances leave out start_distance, unlike in
// segment_index_at. When no segment reaches the distance, the result is false and point is not
// written.
bool Ifc_Alignment2D_Horizontal::point_at_distance(double distance, OpenGL::Vector3d& point,
                                                   Layout_Cursor* cursor) const {
    double a = 0;
    const uint32_t n = segments.count();
    // The cursor supplies both the segment to start from and the summed length before it, so a run
    // of growing distances does not add up the earlier segments again. The two values have to be
    // remembered together.
    for (uint32_t i = Layout_Cursor::resume(cursor, distance, a); i < n; ++i) {
        const Ifc_Curve_Segment2D* curve = curve_of(segments[i]);
        if (curve == nullptr) continue;
        const double end = a + curve->segment_length;
        if (end + 1e-6 >= distance) {
            Layout_Cursor::remember(cursor, distance, i, a);
            return curve->position_at(distance - a, point);
        }
        a = end;
    }
    Layout_Cursor::remember(cursor, distance, n, a);
    return false;
}

// Gives the step from this distance to the next station, cut so that it never crosses a segment's
// end. In a segment of length 10 with step 4, distances 0, 4 and 8 give 4, 4 and 2, so the joint
// itself becomes a station. DBL_MAX means there is no further step.
double Ifc_Alignment2D_Horizontal::next_step_length(double distance, Layout_Cursor* cursor) const {
    double a = 0;
    const uint32_t n = segments.count();
    for (uint32_t i = Layout_Cursor::resume(cursor, distance, a); i < n; ++i) {
        const Ifc_Curve_Segment2D* curve = curve_of(segments[i]);
        if (curve == nullptr) continue;
        // The loop moves past a segment only once the distance has reached its end, so with no
        // cursor this holds only for a distance before 0.
        if (distance + 1e-6 < a) {
            Layout_Cursor::remember(cursor, distance, i, a);
            return DBL_MAX;
        }
        const double end = a + curve->segment_length;
        // At a joint the distance counts as past this segment, so the next one supplies the step;
        // otherwise the rest would be about 0 and the walk would stop there.
        if (distance + 1e-6 > end) {
            a = end;
            continue;
        }
        Layout_Cursor::remember(cursor, distance, i, a);
        const double step = curve->step_length();
        if (step == DBL_MAX) return DBL_MAX;
        return distance + step + 1e-6 > end ? end - distance : step;
    }
    Layout_Cursor::remember(cursor, distance, n, a);
    return DBL_MAX;
}

// Looks the point up in the samples of the segment, so the segments must have been built first.
// The distance includes start_distance. Without a curve at that place the result is the origin.
OpenGL::Vector3d Ifc_Alignment2D_Horizontal::sampled_point_at(double distance) const {
    const int i = segment_index_at(distance);
    const Ifc_Curve_Segment2D* curve = segment_curve(i);
    if (curve == nullptr) return OpenGL::Vector3d(0, 0, 0);
    return curve->sampled_point_at(distance, segment_start(i));
}

// Appends the stored samples lying between distances a and b, across as many segments as needed.
// The last sample of each segment is left out and the next segment is taken from its first.
void Ifc_Alignment2D_Horizontal::points_between(Dptr_vct<OpenGL::Vector3d>& list, double a, double b) const {
    const int n = static_cast<int>(segments.count());
    int i = segment_index_at(a);
    int j = segment_index_at(b);
    if (i < 0) return;
    // The second index is negative when b lies before 0; the range then shrinks to the segment of
    // a.
    if (j < 0 || j >= n) j = i;
    const Ifc_Curve_Segment2D* first = segment_curve(i);
    const Ifc_Curve_Segment2D* last = segment_curve(j);
    // Sampling starts one past the index found for a, and the loop ends ahead of the index found
    // for b. In a single segment of 10 samples with indices 2 and 7, samples 3, 4 and 5 are added.
    int k = first != nullptr ? 1 + first->sample_index_after(a, segment_start(i)) : 0;
    const int kend = last != nullptr ? last->sample_index_after(b, segment_start(j)) : 0;
    auto count_of = [this](int index) {
        const Ifc_Curve_Segment2D* curve = segment_curve(index);
        return curve != nullptr ? static_cast<int>(curve->points.count()) : 0;
    };
    while (i <= j && i < n) {
        const Ifc_Curve_Segment2D* curve = segment_curve(i);
        if (count_of(i) > k + 1) list.add(curve->points[static_cast<uint32_t>(k)]);
        ++k;
        if (k >= count_of(i)) {
            ++i;
            k = 0;
        }
        // The end is tested after k has moved on, so the first sample looked at is not checked
        // against kend.
        if (i >= j && (i >= n || k + 1 >= count_of(i) || k + 1 >= kend)) return;
    }
}

Ifc_Alignment2D_Vertical::Ifc_Alignment2D_Vertical(const Step_Entity& record)
    : Ifc_Geometric_Representation_Item(record) {
    read_reference_list<Ifc_Alignment2D_Vertical_Segment>(record, 0, segments, true);
}

// A segment whose elevation fails is passed over at this distance only: the cursor stays before it.
bool Ifc_Alignment2D_Vertical::height_at(double distance, OpenGL::Vector3d& point,
                                         Layout_Cursor* cursor) const {
    double unused = 0;
    const uint32_t n = segments.count();
    // Vertical segments carry their own start distance, so the cursor's summed length has no use
    // here and is remembered as 0.
    uint32_t passed = Layout_Cursor::resume(cursor, distance, unused);
    bool all_passed = true;
    for (uint32_t i = passed; i < n; ++i) {
        const Ifc_Alignment2D_Vertical_Segment* segment = segments[i];
        if (segment == nullptr || segment->end_distance_along() < distance - 1e-6) {
            // Only the unbroken run of segments already behind the distance is skipped for good.
            // With ends at 10, 20 and 30, distance 15 leaves the cursor at index 1, even if
            // segment 1 fails and segment 2 gives the height.
            if (all_passed) passed = i + 1;
            continue;
        }
        all_passed = false;
        double z = 0;
        if (!segment->elevation_at(distance, z)) continue;
        Layout_Cursor::remember(cursor, distance, passed, 0);
        point.z = z;
        return true;
    }
    Layout_Cursor::remember(cursor, distance, passed, 0);
    return false;
}

// Same cutting at segment ends as in the horizontal layout, but based on each segment's own start.
// DBL_MAX means this layout sets no limit on the step, and walk then uses the horizontal one.
double Ifc_Alignment2D_Vertical::next_step_length(double distance, Layout_Cursor* cursor) const {
    double unused = 0;
    const uint32_t n = segments.count();
    for (uint32_t i = Layout_Cursor::resume(cursor, distance, unused); i < n; ++i) {
        const Ifc_Alignment2D_Vertical_Segment* segment = segments[i];
        if (segment == nullptr) continue;
        const double s = segment->start_distance_along;
        const double e = segment->end_distance_along();
        // In a gap before a segment the step leads exactly to its start: at 12, with the next
        // segment starting at 20, it is 8.
        if (distance + 1e-6 < s) {
            Layout_Cursor::remember(cursor, distance, i, 0);
            return s - distance;
        }
        if (distance + 1e-6 > e) continue;
        Layout_Cursor::remember(cursor, distance, i, 0);
        const double step = segment->step_length();
        if (step == DBL_MAX) return DBL_MAX;
        return distance + step + 1e-6 > e ? e - distance : step;
    }
    Layout_Cursor::remember(cursor, distance, n, 0);
    return DBL_MAX;
}

Ifc_Alignment_Curve::Ifc_Alignment_Curve(const Step_Entity& record) : Ifc_Bounded_Curve(record) {
    horizontal = referenced_as<Ifc_Alignment2D_Horizontal>(record, 0);
    vertical = referenced_as<Ifc_Alignment2D_Vertical>(record, 1);
    Tag = pooled_or_null(record.get_string(2));
}

// Builds the samples of every horizontal segment and then the profile points. Each list is filled
// only while empty, so repeated calls do not add the points twice.
void Ifc_Alignment_Curve::build_mesh() {
    if (horizontal == nullptr) return;
    // This mutex is not recursive: code run under it must not come back to build_mesh, nor call
    // point_at_parameter or horizontal_point_at, which may do so. add_profile_points therefore
    // asks the horizontal layout directly.
    const std::lock_guard<std::mutex> guard(horizontal_build_lock(horizontal));
    if (horizontal_samples.count() == 0) {
        // Another curve on the same horizontal may have filled them: the same sums, kept.
        const bool starts_made = horizontal->segment_starts.count() == horizontal->segments.count();
        if (!starts_made) horizontal->segment_starts.clear();
        // The sum is needed even when the starts exist, because the loop still has to collect this
        // curve's own samples.
        double running = horizontal->start_distance;
        for (Ifc_Alignment2D_Horizontal_Segment* segment : horizontal->segments) {
            Ifc_Curve_Segment2D* curve = segment != nullptr ? segment->curve_geometry : nullptr;
            // A start is added for a missing segment or curve too, so that starts and segments
            // share their indices. With a start of 100 and lengths 50, none and 30, the starts are
            // 100, 150 and 150.
            if (!starts_made) horizontal->segment_starts.add(running);
            if (curve == nullptr) continue;
            running += curve->segment_length;
            curve->build_mesh();
            curve->append_points(horizontal_samples);
        }
    }
    // This has to follow the loop above: the profile looks up sampled points through
    // segment_starts and the segments' samples.
    if (vertical != nullptr && profile_points.count() == 0)
        for (const Ifc_Alignment2D_Vertical_Segment* segment : vertical->segments)
            if (segment != nullptr) add_profile_points(*segment, profile_points);
}

// Appends the plan points under one vertical segment, then gives them heights. Nothing is added
// when the segment starts before 0 or the horizontal layout has no segments.
void Ifc_Alignment_Curve::add_profile_points(const Ifc_Alignment2D_Vertical_Segment& segment,
                                             Dptr_vct<OpenGL::Vector3d>& list) {
    const double s = segment.start_distance_along;
    const double l = segment.horizontal_length;
    const uint32_t m = list.count();
    const int i = horizontal->segment_index_at(s);
    int j = horizontal->segment_index_at(s + l);
    const int n = static_cast<int>(horizontal->segments.count());
    if (i < 0) return;
    if (j < 0 || j >= n) j = n - 1;
    const Ifc_Curve_Segment2D* first = horizontal->segment_curve(i);
    const Ifc_Curve_Segment2D* last = horizontal->segment_curve(j);
    list.add(first != nullptr ? first->sampled_point_at(s, horizontal->segment_start(i))
                              : OpenGL::Vector3d(0, 0, 0));
    // The two ends are added separately, so the range is drawn in by 0.01 on both sides to keep
    // samples at the ends from appearing twice.
    horizontal->points_between(list, s + 0.01, s + l - 0.01);
    list.add(last != nullptr ? last->sampled_point_at(s + l, horizontal->segment_start(j))
                             : OpenGL::Vector3d(0, 0, 0));
    const uint32_t added = list.count() - m;
    // Heights are taken at equal distances over the segment: 5 points over a length of 100 use s,
    // s + 25, up to s + 100. The m points already in the list keep theirs.
    const double step = added > 1 ? l / (added - 1) : l;
    for (uint32_t k = 0; k < added; ++k)
        list[m + k].z = segment.height_at(s + k * step);
}

// Replaces the contents of all three lists; without a horizontal layout they stay empty.
void Ifc_Alignment_Curve::walk_stations(const Dptr_vct<double>* required) {
    Station_Lists& lists = station_lists();
    Dptr_vct<double>& stations = lists.stations;
    Dptr_vct<OpenGL::Vector3d>& plan_points = lists.plan_points;
    Dptr_vct<OpenGL::Vector3d>& space_points = lists.space_points;
    stations.clear();
    plan_points.clear();
    space_points.clear();
    if (horizontal == nullptr) return;
    // p lives outside the callback, so at a station that no horizontal segment reaches, the
    // previous plan point is repeated.
    OpenGL::Vector3d p(0, 0, 0);
    Layout_Cursor points, heights;
    walk(*horizontal, vertical, required, [&](double d) {
        stations.add(d);
        horizontal->point_at_distance(d, p, &points);
        plan_points.add(p);
        OpenGL::Vector3d q = p;
        // stations and plan_points run in step, one entry per station. space_points gets one only
        // where a height was found, so its indices need not match theirs.
        if (vertical != nullptr && vertical->height_at(d, q, &heights)) space_points.add(q);
    });
}

// The distances are only read; walk makes stations of those that fall inside a step.
void Ifc_Alignment_Curve::discretize_at_stations(Dptr_vct<double>& distances) {
    walk_stations(&distances);
}

void Ifc_Alignment_Curve::discretize() {
    walk_stations(nullptr);
}

void Ifc_Alignment_Curve::construct_geometry() {
    // An existing result is kept, including one made by discretize_at_stations with its extra
    // stations.
    if (plan_points().count() == 0) walk_stations(nullptr);
}

// With a vertical layout, a missing height makes the result false although x and y of out are
// already set.
bool Ifc_Alignment_Curve::point_at_distance(double distance, OpenGL::Vector3d& out) {
    if (horizontal == nullptr || !horizontal->point_at_distance(distance, out)) return false;
    if (vertical != nullptr) return vertical->height_at(distance, out);
    return true;
}

// Picks the step by the same rule as walk, without required distances; DBL_MAX tells the caller
// that the curve goes no further.
double Ifc_Alignment_Curve::next_step_length(double distance) {
    if (horizontal == nullptr) return DBL_MAX;
    const double h = horizontal->next_step_length(distance);
    if (h < 0.0001 || h == DBL_MAX) return DBL_MAX;
    const double v = vertical != nullptr ? vertical->next_step_length(distance) : DBL_MAX;
    return v > 0 && v <= h ? v : h;
}

OpenGL::Vector3d Ifc_Alignment_Curve::point_at_parameter(double t) {
    if (horizontal == nullptr) return OpenGL::Vector3d(0, 0, 0);
    // The samples are made on first use; sampled_point_at relies on them and on the segment
    // starts.
    if (horizontal_samples.count() == 0 || (vertical != nullptr && profile_points.count() == 0)) build_mesh();
    return horizontal->sampled_point_at(t);
}

OpenGL::Vector3d Ifc_Alignment_Curve::horizontal_point_at(double distance) {
    if (horizontal == nullptr) return OpenGL::Vector3d(0, 0, 0);
    if (horizontal_samples.count() == 0 || (vertical != nullptr && profile_points.count() == 0)) build_mesh();
    return horizontal->sampled_point_at(distance + 1e-6 < 0 ? 0.0 : distance);
}

// The direction is the unit chord from this distance to 1.0 further on. Before the start, for
// instance at -5, it is the chord between the points at 0 and 100.
OpenGL::Vector3d Ifc_Alignment_Curve::horizontal_direction_at(double distance) {
    const bool before = distance + 1e-6 < 0;
    const OpenGL::Vector3d p0 = horizontal_point_at(before ? 0.0 : distance);
    const OpenGL::Vector3d p1 = horizontal_point_at(before ? 100.0 : distance + 1.0);
    OpenGL::Vector3d d = p1 - p0;
    d.normalize();
    return d;
}

Ifc_Linear_Positioning_Element::Ifc_Linear_Positioning_Element(const Step_Entity& record)
    : Ifc_Product(record) {
    // Only schemas up to 4 have Axis as attribute 7; above that it is not read here and the later
    // attributes move up by one.
    if (current_schema <= 4) Axis = entity_of_attribute(record, 7);
}

void Ifc_Linear_Positioning_Element::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    // The base call comes last because it is the one to handle the visited mark: a mark set in a
    // derived class beforehand would make this method return without renumbering Axis.
    renumber_entity(Axis, target, source);
    Ifc_Product::renumber(target, source);
}

void Ifc_Linear_Positioning_Element::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Product::write_cache(record, scratch, file);
    // Axis goes into a block of its own after the base class's data, and read_cache takes the
    // blocks in that order.
    Kv_Record_Block block;
    block.write_uint(cache_id_of(Axis));
    record.write_buffer(block);
}

void Ifc_Linear_Positioning_Element::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Product::read_cache(record, scratch);
    record.read_buffer(scratch);
    Axis = entity_by_cached_id(scratch.read_uint_or(0));
}

Ifc_Alignment::Ifc_Alignment(const Step_Entity& record) : Ifc_Linear_Positioning_Element(record) {
    // The index drops from 8 to 7 because later schemas have no Axis in front of it.
    PredefinedType = record.get_enum(current_schema <= 4 ? 8 : 7);
}

void Ifc_Alignment::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(horizontal, target, source);
    renumber_entity(vertical, target, source);
    renumber_items(referents, target, source);
    Ifc_Linear_Positioning_Element::renumber(target, source);
}

void Ifc_Alignment::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    // The referenced entities themselves are written first; the block below holds only their ids.
    write_referenced_entity(horizontal, scratch, file);
    write_referenced_entity(vertical, scratch, file);
    write_item_records(referents, scratch, file);
    Ifc_Linear_Positioning_Element::write_cache(record, scratch, file);
    Kv_Record_Block block;
    // The order is referents, horizontal, vertical, and read_cache has to read them the same way.
    write_item_ids(referents, block);
    block.write_uint(cache_id_of(horizontal));
    block.write_uint(cache_id_of(vertical));
    record.write_buffer(block);
}

// PredefinedType is not stored: an alignment read back shows NOTDEFINED.
void Ifc_Alignment::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Linear_Positioning_Element::read_cache(record, scratch);
    record.read_buffer(scratch);
    referents.clear();
    read_item_ids(referents, scratch);
    horizontal = cached_entity_as<Ifc_Alignment_Horizontal>(static_cast<uint32_t>(scratch.read_int_or(0)));
    vertical = cached_entity_as<Ifc_Alignment_Vertical>(static_cast<uint32_t>(scratch.read_int_or(0)));
}

// The PredefinedType row goes to the entity's own group even when a node is given.
void Ifc_Alignment::fill_property_panel(Ifc_Tree_Node* node) {
    fill_panel_rows(
        *this, node, [this](Ifc_Tree_Node* n) { Ifc_Linear_Positioning_Element::fill_property_panel(n); },
        [this](Ifc_Tree_Node*) {
            add_enum_row(open_element_specific_node(property_node), u"PredefinedType", PredefinedType);
            close_element_specific_node(property_node);
        });
}

void Ifc_Alignment::build_render_records() {
    for (const auto& solid : solids) {
        Render_Record record;
        compile_solid_display_lists(*solid, record);
        // The colours are set after the display lists are compiled, so they replace any that call
        // put in the record: red faces and yellow edges.
        record.face_colour = OpenGL::Color{255, 0, 0, 255};
        record.edge_colour = OpenGL::Color{255, 255, 0, 255};
        solid_records.push_back(record);
    }
    needs_rebuild = 0;
}

void set_alignment_line_colours(OpenGL::Solid& solid) {
    solid.colour_set = 1;
    solid.colour = OpenGL::Color{255, 0, 0, 255};
    solid.second_colour = OpenGL::Color{255, 255, 0, 255};
}

namespace {

// The edges of this solid form one run of points, each joined to the next, so two lines take three
// points; curve_line_solid stores pairs and needs four.
std::unique_ptr<OpenGL::Solid> line_strip_solid() {
    auto solid = std::make_unique<OpenGL::Solid>();
    solid->polyline = 1;
    set_alignment_line_colours(*solid);
    return solid;
}

// The lines of one curve item as point pairs under the matrix; pairs that collapse
// to a point are left out.
std::unique_ptr<OpenGL::Solid> curve_line_solid(Ifc_Curve& curve, const OpenGL::Matrix& model_matrix) {
    auto solid = std::make_unique<OpenGL::Solid>();
    set_alignment_line_colours(*solid);
    curve.build_mesh();
    const Curve_Samples samples = curve.sample_range(curve.start_parameter(), curve.end_parameter());
    // Written as i + 1 < size so that an empty list gives no pass; size - 1 would wrap round to a
    // huge unsigned number.
    for (std::size_t i = 0; i + 1 < samples.size(); ++i) {
        const OpenGL::Vector3d a = model_matrix.transformed_point(samples[i].point);
        const OpenGL::Vector3d b = model_matrix.transformed_point(samples[i + 1].point);
        const OpenGL::Vector3d d = b - a;
        // The limit applies to the squared length, so pairs closer than 1e-6 after the
        // transformation are dropped.
        if (d.x * d.x + d.y * d.y + d.z * d.z < 1e-12) continue;
        solid->edges.push_back(a);
        solid->edges.push_back(b);
    }
    return solid;
}

} // namespace

// The choice matches the constructor, which reads Axis only for schemas up to 4.
void Ifc_Alignment::build_alignment_geometry(const OpenGL::Matrix& model_matrix) {
    if (current_schema <= 4)
        build_axis_lines(model_matrix);
    else
        build_layout_lines(model_matrix);
}

// The station points are transformed by the product matrix like every other line
// of the alignment, so that a placed alignment is drawn where it is placed.
void Ifc_Alignment::build_axis_lines(const OpenGL::Matrix& model_matrix) {
    Ifc_Alignment_Curve* curve = dynamic_cast<Ifc_Alignment_Curve*>(Axis);
    // A missing Axis or one of another type ends the method here, so the curves of the
    // representation are not drawn either.
    if (curve == nullptr) return;
    curve->construct_geometry();
    // Plan and space points become separate strips, and an empty list makes no solid.
    for (const Dptr_vct<OpenGL::Vector3d>* list : {&curve->plan_points(), &curve->space_points()}) {
        if (list->count() == 0) continue;
        std::unique_ptr<OpenGL::Solid> solid = line_strip_solid();
        solid->edges.reserve(list->count());
        for (const OpenGL::Vector3d& p : *list)
            solid->edges.push_back(model_matrix.transformed_point(p));
        solids.push_back(std::move(solid));
    }
    if (Representation == nullptr) return;
    for (const Dptr_vct<Ifc_Representation*>* list : {&Representation->shapes, &Representation->axes})
        for (Ifc_Representation* representation : *list)
            if (representation != nullptr)
                for (Ifc_Representation_Item* item : representation->Items)
                    if (auto* line = dynamic_cast<Ifc_Curve*>(item))
                        solids.push_back(curve_line_solid(*line, model_matrix));
}

void Ifc_Alignment::build_layout_lines(const OpenGL::Matrix& model_matrix) {
    // Cleared first, so that an early return or an exception leaves no lines of an earlier build
    // to be attached.
    pending_layout_lines = Alignment_Layout_Lines{};
    if (horizontal == nullptr) return;
    if (!layout_numbers_finite(horizontal->segments) ||
        (vertical != nullptr && !layout_numbers_finite(vertical->segments)))
        throw OpenGL::Tess_Limit_Error(Text_Reason(OpenGL::shape_points_not_finite));
    std::unique_ptr<OpenGL::Solid> plan = line_strip_solid();
    std::unique_ptr<OpenGL::Solid> space = vertical != nullptr ? line_strip_solid() : nullptr;
    OpenGL::Vector3d p(0, 0, 0);
    Layout_Cursor points, heights;
    // The plan strip gets a point at every station, the space strip only where the vertical layout
    // gives a height.
    walk(*horizontal, vertical, nullptr, [&](double d) {
        horizontal->point_at_distance(d, p, &points);
        plan->edges.push_back(model_matrix.transformed_point(p));
        OpenGL::Vector3d q = p;
        if (vertical != nullptr && vertical->height_at(d, q, &heights))
            space->edges.push_back(model_matrix.transformed_point(q));
    });
    // A segment's number read past what a double holds makes its points no numbers: the lines
    // would be drawn without them, shorter, and the alignment is named instead.
    for (const OpenGL::Solid* solid : {plan.get(), space.get()})
        if (solid != nullptr)
            for (const OpenGL::Vector3d& e : solid->edges)
                if (!OpenGL::is_finite_vector(e))
                    throw OpenGL::Tess_Limit_Error(Text_Reason(OpenGL::shape_points_not_finite));
    // Stored only after both strips have passed the check, so either the whole result is pending
    // or nothing is.
    pending_layout_lines.horizontal = std::move(plan);
    pending_layout_lines.vertical = std::move(space);
}

// Moves the pending strips into the solids of the horizontal and vertical entities, which
// build_layout_lines itself leaves untouched. It must run after that method; a second call adds
// nothing, because the pending lines are gone.
void Ifc_Alignment::attach_layout_lines() {
    if (horizontal != nullptr && pending_layout_lines.horizontal != nullptr)
        horizontal->solids.push_back(std::move(pending_layout_lines.horizontal));
    if (vertical != nullptr && pending_layout_lines.vertical != nullptr)
        vertical->solids.push_back(std::move(pending_layout_lines.vertical));
    pending_layout_lines = Alignment_Layout_Lines{};
}
