/*
 * Builds a curve from numbered list points and offers it in two ways that do not share results.
 * For drawing, point_count runs walk_segments, which turns the segments into built_points_ with
 * arcs broken into points, and point reads from that store; both hold build_lock_. For stations
 * along the length, sample steps with next_step_length and point_at_distance over the straight
 * legs between the list points. Without segments both ways read the point list directly and
 * built_points_ stays unused.
 */
#include "model/geometry/ifc_indexed_poly_curve.h"

#include "model/core/ifc_model_globals.h"
#include "model/geometry/ifc_point_lists.h"
#include "model/registry/ifc_entity_registry.h"

#include "core/text_reason.h"
#include "geometry/polygon_routines.h"
#include "model/core/ifc_representation_item.h"
#include "step/ifc_type_captions.h"
#include "step/step_entity.h"
#include "step/step_param.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

namespace {
constexpr Reason_Text curve_segments_beyond{
    "txt_left_out_curve_segments",
    u"%s: %d of its %d segments name points beyond the %d of its point list; those points are left out."};
} // namespace

Ifc_Indexed_Poly_Curve::Ifc_Indexed_Poly_Curve(const Step_Entity& record) : Ifc_Bounded_Curve(record) {
    Points = dynamic_cast<Ifc_Geometric_Representation_Item*>(entity_of_attribute(record, 0));
    // At most one of the two casts is expected to succeed; with neither, or with no Points at all,
    // list_point_count gives 0 and each lookup fails without touching a list.
    list_2d_ = dynamic_cast<const Ifc_Cartesian_Point_List_2D*>(Points);
    list_3d_ = dynamic_cast<const Ifc_Cartesian_Point_List_3D*>(Points);
    two_dimensional = list_2d_ != nullptr;
    const uint32_t count = record.list_count(1);
    Segments.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const Step_Param* item = record.list_item(1, i);
        Indexed_Curve_Segment segment;
        // A missing item becomes a line with no indices, which the walks pass over.
        segment.line = item == nullptr || item->tag != step_tag::arc_index;
        const uint32_t n = item == nullptr ? 0 : item->list_size();
        for (uint32_t j = 0; j < n; ++j)
            segment.indices.push_back(static_cast<uint32_t>(step_param_integer(item->item(j))));
        // Segments are stored even when their numbers are bad, since list_point checks each number
        // again when it is used.
        Segments.push_back(std::move(segment));
    }
    SelfIntersect = record.get_boolean(2) == 1;
    const uint32_t points = list_point_count();
    std::size_t beyond = 0;
    // The subtraction is unsigned, so number 0 wraps to the largest uint32_t and counts as beyond,
    // like a number that is too high. With 3 points, 3 gives 2 and passes, while 4 gives 3 and is
    // counted. A segment counts once, however many of its numbers miss.
    for (const Indexed_Curve_Segment& segment : Segments)
        beyond += std::any_of(segment.indices.begin(), segment.indices.end(),
                              [points](uint32_t k) { return k - 1 >= points; })
                      ? 1
                      : 0;
    if (beyond != 0 && Points != nullptr)
        note_item_part_left_out(
            shown_text(curve_segments_beyond,
                       {UnicodeString::from_utf8("#" + std::to_string(record.number) + " " +
                                                 ifc_type_caption(record.type_code).to_utf8()),
                        beyond, Segments.size(), points})
                .to_utf8());
}

void Ifc_Indexed_Poly_Curve::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(Points, target, source);
    Ifc_Bounded_Curve::renumber(target, source);
}

uint32_t Ifc_Indexed_Poly_Curve::list_point_count() const {
    if (list_2d_ != nullptr) return list_2d_->point_count();
    if (list_3d_ != nullptr) return list_3d_->point_count();
    return 0;
}

bool Ifc_Indexed_Poly_Curve::list_point(uint32_t k, OpenGL::Vector3d& out) const {
    // Passing this check means the count was above zero, so one of the lists exists and list_3d_
    // is not null when list_2d_ is.
    if (k >= list_point_count()) return false;
    out = list_2d_ != nullptr ? list_2d_->point(k) : list_3d_->point(k);
    return true;
}

namespace {
// Compares point numbers and not coordinates, so two list entries at the same place still make
// different segments.
bool same_segment(const Indexed_Curve_Segment& a, const Indexed_Curve_Segment& b) {
    return a.line == b.line && a.indices == b.indices;
}

// How many of the segments make the curve once: a list that goes round a closed run of its
// first segments again, and again, in the same segments (a loop listed right after itself),
// retraces what the first round drew, and walks that round only.
std::size_t first_round(const std::vector<Indexed_Curve_Segment>& segments) {
    const std::size_t n = segments.size();
    if (n < 2 || segments.front().indices.empty()) return n;
    const uint32_t start = segments.front().indices.front();
    for (std::size_t round = 1; round <= n / 2; ++round) {
        // Only a length that divides the whole list can be a repeated round: 6 segments may be 3
        // rounds of 2 or 2 rounds of 3, but not one of 4 and a remainder.
        if (n % round != 0 || !same_segment(segments[round], segments[0])) continue;
        const std::vector<uint32_t>& last = segments[round - 1].indices;
        // The round must end on the number it began with; an open run listed twice is walked in
        // full.
        if (last.empty() || last.back() != start) continue;
        std::size_t s = round;
        // Comparing each segment with the one a round earlier chains back to the first round, so
        // reaching n proves that all later rounds repeat it.
        while (s < n && same_segment(segments[s], segments[s - round]))
            ++s;
        if (s == n) return round;
    }
    return n;
}
} // namespace

// A polyline segment leaves out its end point, which starts the next segment; an
// arc appends both of its ends, and so does an arc whose points lie in a line.
void Ifc_Indexed_Poly_Curve::walk_segments() {
    built_points_.clear();
    OpenGL::Vector3d p;
    const std::size_t walked = first_round(Segments);
    for (std::size_t s = 0; s < walked; ++s) {
        const std::vector<uint32_t>& ix = Segments[s].indices;
        // An arc segment without exactly three numbers is walked as a polyline.
        if (Segments[s].line || ix.size() != 3) {
            // Writing the test as j + 1 < size keeps an empty segment from wrapping below zero.
            // Segments (1,2,3) and (3,4) store 1, 2, then 3, and the last segment adds 4 below.
            for (std::size_t j = 0; j + 1 < ix.size(); ++j)
                if (list_point(ix[j] - 1, p)) built_points_.push_back(p);
            if (s + 1 == walked && !ix.empty() && list_point(ix.back() - 1, p)) built_points_.push_back(p);
            continue;
        }
        OpenGL::Vector3d a, b, c;
        // An arc with one missing point is dropped whole, as two points do not fix it.
        if (!list_point(ix[0] - 1, a) || !list_point(ix[1] - 1, b) || !list_point(ix[2] - 1, c)) continue;
        if (OpenGL::arc_through_points(a, b, c, built_points_, default_revolve_segments())) continue;
        // Three points in a line are the straight stretch they span (the middle one too when it
        // lies beyond an end); points beyond a double's range are none.
        const double sum = a.x + a.y + a.z + b.x + b.y + b.z + c.x + c.y + c.z;
        // One infinite or NaN coordinate makes the sum non-finite, so a single test covers all
        // nine.
        if (!std::isfinite(sum)) continue;
        built_points_.push_back(a);
        // A negative product means the path turns back at b. On one axis, a=0, b=5, c=3 gives 5 *
        // -2 and keeps b; with b=1 it gives 1 * 2 and b adds nothing.
        if ((b - a).dot(c - b) < 0) built_points_.push_back(b);
        built_points_.push_back(c);
    }
}

std::vector<OpenGL::Vector3d> Ifc_Indexed_Poly_Curve::segment_ends() const {
    std::vector<OpenGL::Vector3d> out;
    OpenGL::Vector3d p;
    if (Segments.empty()) {
        const uint32_t n = list_point_count();
        for (uint32_t k = 0; k < n; ++k)
            if (list_point(k, p)) out.push_back(p);
        return out;
    }
    for (const Indexed_Curve_Segment& segment : Segments) {
        const std::vector<uint32_t>& ix = segment.indices;
        if (ix.empty()) continue;
        // The start is stored once; later segments add only their ends. Line (1,2,3) followed by
        // arc (3,4,5) gives points 1, 2, 3, 5 at parameters 0 to 3.
        if (out.empty() && list_point(ix.front() - 1, p)) out.push_back(p);
        if (segment.line || ix.size() != 3) {
            for (std::size_t j = 1; j < ix.size(); ++j)
                if (list_point(ix[j] - 1, p)) out.push_back(p);
        } else if (list_point(ix.back() - 1, p)) {
            out.push_back(p);
        }
    }
    return out;
}

int Ifc_Indexed_Poly_Curve::point_count() {
    if (Segments.empty()) return static_cast<int>(list_point_count());
    std::lock_guard<std::mutex> guard(build_lock_);
    // The stamp starts at 0, so the first call builds; a count of 0 in force is not taken as a
    // finished build and walks again.
    if (build_stamp_ != trim_segment_count || build_stamp_ == 0) {
        build_stamp_ = trim_segment_count;
        walk_segments();
    }
    return static_cast<int>(built_points_.size());
}

OpenGL::Vector3d Ifc_Indexed_Poly_Curve::point(int index) {
    OpenGL::Vector3d p(0, 0, 0);
    if (index < 0) return p;
    if (Segments.empty()) {
        list_point(static_cast<uint32_t>(index), p);
        return p;
    }
    // point_count takes build_lock_ itself and the mutex is not recursive, so it must be called
    // before the guard below.
    const int count = point_count();
    std::lock_guard<std::mutex> guard(build_lock_);
    // The size is tested again under the lock because another thread may have rebuilt the points
    // since the count was taken.
    if (index < count && static_cast<std::size_t>(index) < built_points_.size())
        p = built_points_[static_cast<std::size_t>(index)];
    return p;
}

bool Ifc_Indexed_Poly_Curve::point_at_distance(double distance, OpenGL::Vector3d& out) {
    if (!Segments.empty()) return false;
    const uint32_t n = list_point_count();
    if (n < 2) return false;
    double x = distance;
    OpenGL::Vector3d a, b;
    for (uint32_t k = 1; k < n; ++k) {
        list_point(k - 1, a);
        list_point(k, b);
        const double length = OpenGL::distance(a, b);
        const double f = length > 0 ? x / length : 0;
        // The point is written before the leg is accepted, and sample uses it without looking at
        // the result. With points at 0, 3 and 7, distance 5 passes the first leg, leaves x = 2,
        // and lands halfway along the second. A leg of zero length gives f = 0 and avoids the
        // division.
        out = a + OpenGL::Vector3d::scaled(b - a, f);
        if (x < length + 0.001 && k + 1 < n) return true;
        x -= length;
    }
    return false;
}

double Ifc_Indexed_Poly_Curve::next_step_length(double distance) {
    const uint32_t n = list_point_count();
    double s = 0;
    OpenGL::Vector3d a, b;
    for (uint32_t k = 1; k < n; ++k) {
        list_point(k - 1, a);
        list_point(k, b);
        s += OpenGL::distance(a, b);
        // The margin steps over a vertex already reached, so no step is 1e-6 or shorter. With
        // vertices at 0, 3 and 7, distance 0 gives 3, 3 gives 4, and 7 gives DBL_MAX.
        if (distance < s - 1e-6) return s - distance;
    }
    return DBL_MAX;
}

// With segments point_at_distance gives no point; the walk then stores the
// curve's first point for every station, a defined value instead of garbage.
void Ifc_Indexed_Poly_Curve::sample(Dptr_vct<double>* distances) {
    Station_Lists& lists = station_lists();
    Dptr_vct<double>& stations = lists.stations;
    Dptr_vct<OpenGL::Vector3d>& plan_points = lists.plan_points;
    Dptr_vct<OpenGL::Vector3d>& space_points = lists.space_points;
    stations.clear();
    plan_points.clear();
    space_points.clear();
    double d = 0;
    // Each step advances by at least 1e-6 except at the end marker, and there are
    // fewer steps than vertices plus given distances, so the walk ends.
    const std::size_t budget = list_point_count() + (distances ? distances->count() : 0) + 2;
    for (std::size_t i = 0; i < budget; ++i) {
        stations.add(d);
        // This is the value kept when point_at_distance writes nothing.
        OpenGL::Vector3d p = list_point_count() > 0 ? point(0) : OpenGL::Vector3d(0, 0, 0);
        point_at_distance(d, p);
        space_points.add(p);
        plan_points.add(OpenGL::Vector3d(p.x, p.y, 0));
        double step = next_step_length(d);
        if (step == DBL_MAX) break;
        if (distances != nullptr)
            for (double s : *distances)
                if (d + 0.001 < s && s + 0.001 < d + step) {
                    // A step of 4 from 0 is cut to 2.5 for a given distance of 2.5. The search
                    // stops at the first distance inside the step, so the list must ascend for the
                    // nearest to be found.
                    if (s - d < step) step = s - d;
                    break;
                }
        d += step;
    }
    if (distances != nullptr && distances->count() > 0) {
        double& last = (*distances)[distances->count() - 1];
        // This changes the caller's list: with the end at 7, a last distance of 9 becomes 7.
        if (last > d + 0.001) last = d;
    }
}

void Ifc_Indexed_Poly_Curve::discretize_at_stations(Dptr_vct<double>& distances) {
    sample(&distances);
}

void Ifc_Indexed_Poly_Curve::discretize() {
    sample(nullptr);
}
