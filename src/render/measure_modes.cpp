/*
 * Turns one pick of the view into a change of the measurement. measure_pick sorts the mode into a
 * toggle of the product list, an area step or a point step. The last two work through a Pick,
 * whose references lead to the committed lists or, for a preview, to a copy of the segments and
 * the hover areas. pick_points finds a point or an edge and hands it to add_segments, which joins
 * it to the segments held so far. Points are kept in their product's frame and compared in world
 * coordinates. The polygon is derived from the committed segments and is rebuilt after they change
 * in mode 22.
 */
#include "render/measure_modes.h"

#include "geometry/face.h"
#include "geometry/polygon_routines.h"
#include "geometry/tessellation.h"
#include "model/core/ifc_geometry_quantities.h"
#include "model/product/ifc_product.h"
#include "render/takeoff_units.h"

#include <algorithm>
#include <initializer_list>

using OpenGL::Vector3d;

namespace {

bool mode_in(std::uint8_t mode, std::initializer_list<int> modes) {
    return std::find(modes.begin(), modes.end(), static_cast<int>(mode)) != modes.end();
}

Vector3d world(const MeasurePoint& p) {
    return Segment::world_point(p);
}

// The limit is on the squared distance, so points closer than 1e-6 count as one. Comparing in
// world coordinates lets points on two products with different offsets match.
bool coincide(const MeasurePoint& a, const MeasurePoint& b) {
    const Vector3d d = world(a) - world(b);
    return d.dot(d) < 1e-12;
}

// Of p + distance n and p - distance n, the one nearer to the plane (minus on a tie).
Vector3d foot_on_plane(const Vector3d& p, const OpenGL::Plane& plane, const OpenGL::Vector3f& n,
                       double distance) {
    // Callers pass an unsigned distance, so the side is found by trying both. With the plane z =
    // 0, p at z = 5 and a distance of 5, plus lies at z = 10 and minus at z = 0, and minus is
    // returned.
    const Vector3d step(n.x * distance, n.y * distance, n.z * distance);
    const Vector3d plus = p + step, minus = p - step;
    return std::fabs(OpenGL::plane_distance(plane, plus)) < std::fabs(OpenGL::plane_distance(plane, minus))
               ? plus
               : minus;
}

// The point of the area nearest to p (world), searched over the corners and edges of its faces.
Vector3d nearest_point_of_area(const SelectedArea& area, const Vector3d& p) {
    // The search starts from the first face's corner, so the area must hold a face. The interior
    // is left out because pick_areas asks only after the perpendicular foot fell outside the area,
    // where the nearest point lies on the border. Faces are in the product's frame, hence the
    // offset.
    const Vector3d offset = area.product != nullptr ? area.product->offset : Vector3d(0, 0, 0);
    Vector3d best = area.faces.front()->p0 + offset;
    double best_d = (best - p).dot(best - p);
    auto offer = [&](const Vector3d& q) {
        const double d = (q - p).dot(q - p);
        if (d < best_d) best_d = d, best = q;
    };
    for (const OpenGL::Face* f : area.faces) {
        const Vector3d v[3] = {f->p0 + offset, f->p1 + offset, f->p2 + offset};
        for (int i = 0; i < 3; ++i)
            offer(OpenGL::closest_point_on_segment(p, v[i], v[(i + 1) % 3]));
        for (const Vector3d& q : v)
            offer(q);
    }
    return best;
}

} // namespace

// The state of one pick while it is worked out. It holds references into measure_pick's locals and
// the measurement, so it must not outlive that call.
struct Measurement::Pick {
    const Measure_Pick_Input& in;
    bool add;
    // The working segments: the committed ones, or a copy of them in preview.
    std::vector<Segment>& w;
    // The committed areas or hover_areas. Unlike w this is no copy, so what a preview puts here
    // stays after the call.
    AreaSelection& s;
};

Measurement::~Measurement() = default;

// Duplicates are not looked for here; measure_pick tests the measured flag first, which keeps a
// product from being listed twice.
void add_measured_product(std::vector<Ifc_Product*>& list, Ifc_Product* product) {
    product->measured = 1;
    list.push_back(product);
}

void remove_measured_product(std::vector<Ifc_Product*>& list, Ifc_Product* product) {
    auto it = std::find(list.begin(), list.end(), product);
    if (it == list.end()) return;
    product->measured = 0;
    list.erase(it);
}

void remove_measured_product_at(std::vector<Ifc_Product*>& list, std::size_t index) {
    if (index >= list.size()) return;
    list[index]->measured = 0;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
}

void remove_last_measured_product(std::vector<Ifc_Product*>& list) {
    if (!list.empty()) remove_measured_product_at(list, list.size() - 1);
}

void clear_measured_products(std::vector<Ifc_Product*>& list) {
    // The flags are reset while the list still leads to the products; emptied first, they would
    // stay marked as measured.
    for (Ifc_Product* p : list)
        p->measured = 0;
    list.clear();
}

double total_volume_of_measured_products(const std::vector<Ifc_Product*>& list, std::vector<double>& values,
                                         std::vector<Ifc_Product*>& not_closed, bool& any_not_closed,
                                         int kind, int unit_system) {
    const double factor = unit_system < 0 ? display_unit_factor(kind) : display_unit_factor(kind, unit_system);
    double sum = 0;
    Geometry_Quantities q;
    for (Ifc_Product* p : list) {
        q.want_volume = true;
        p->add_quantities(q);
        values.push_back(q.volume * factor);
        sum += q.volume;
        // The product reports a mesh it cannot trust (one that is not closed) as no volume at all.
        if (q.solid_count > 0 && q.volume == 0) {
            any_not_closed = true;
            not_closed.push_back(p);
        }
    }
    return sum;
}

double total_segment_length(const SelectedSegment& segments, std::vector<double>& values, int kind,
                            int unit_system) {
    // The factor goes into the appended values and not into the sum: lengths 2 and 3 with a factor
    // of 1000 append 2000 and 3000 and return 5.
    const double factor = unit_system < 0 ? display_unit_factor(kind) : display_unit_factor(kind, unit_system);
    double sum = 0;
    for (const Segment& s : segments.segments) {
        const double length = s.length();
        values.push_back(length * factor);
        sum += length;
    }
    return sum;
}

// The tests run in a fixed order: the act flag, then whether a product is hovered and measuring is
// on, then the product modes, and last the area or point step. notify is set at the start and
// survives each early return, so a click is reported even when it changed nothing.
Measure_Pick_Outcome Measurement::measure_pick(const Measure_Pick_Input& in) {
    Measure_Pick_Outcome out;
    const bool preview = in.preview;
    out.notify = !preview;
    if ((in.flags & measure_pick_act) == 0) {
        if (!preview) hover_preview = false;
        return out;
    }
    const bool add = (in.flags & measure_pick_add) != 0 || multiple;
    if (in.hovered == nullptr || !in.measuring) {
        // A plain click beside the model drops the measured products and areas in these modes.
        // With the add flag or multiple set they stay.
        if (!preview && in.measuring && !add && mode_in(in.mode, {6, 7, 13, 14, 15, 16, 19})) {
            clear_measured_products(measured_products);
            areas.clear();
            out.apply_view_options = out.redraw = true;
        }
        out.selection_click = !preview && !in.measuring && !(in.mode >= 1 && in.mode <= 5);
        return out;
    }
    if (mode_in(in.mode, {6, 13, 16, 33, 34})) {
        if (preview) return out;
        // Clearing also resets the hovered product's flag, so a plain click on a measured product
        // adds it again and leaves it as the sole entry. It is toggled off only when add or keep
        // spared the list.
        if (!add && !keep) clear_measured_products(measured_products);
        if (in.hovered->measured) {
            remove_measured_product(measured_products, in.hovered);
        } else {
            add_measured_product(measured_products, in.hovered);
        }
        out.apply_view_options = out.redraw = true;
        return out;
    }
    std::vector<Segment> copy;
    // The steps below may clear or shorten w to work out the result. The copy lets a preview do so
    // without touching the committed segments.
    if (preview) copy = segments.segments;
    Pick pick{in, add, preview ? copy : segments.segments, preview ? hover_areas : areas};
    // Modes 20 and 29 take a point first and an area second, and whether a segment is held tells
    // the two steps apart. Mode 28 collects areas in the preview but works on corners when
    // clicked.
    const bool area_step = mode_in(in.mode, {4, 7, 11, 12, 14, 15, 19, 23, 24, 25, 30}) ||
                           (mode_in(in.mode, {20, 29}) && !pick.w.empty()) || (in.mode == 28 && preview);
    if (area_step) {
        pick_areas(pick);
    } else if (mode_in(in.mode, {5, 8, 9, 10, 17, 18, 20, 21, 22, 26, 27, 28, 29, 31, 32})) {
        pick_points(pick);
    }
    out.redraw = !preview;
    return out;
}

void Measurement::pick_areas(Pick& pick) {
    const std::uint8_t mode = pick.in.mode;
    AreaSelection& s = pick.s;
    std::vector<Segment>& w = pick.w;
    // These modes set a new area against the one already held, so the oldest is kept. Modes 20,
    // 29, 23 and 25 start afresh even with add or keep set.
    if (mode_in(mode, {11, 12, 30, 24})) {
        s.keep_oldest();
    } else if ((!pick.add && !keep) || mode_in(mode, {20, 29, 23, 25})) {
        s.clear();
    }
    Area_List found;
    if (mode == 14) {
        collect_product_areas_within(pick.in.hovered, pick.in.point, found, 33);
    } else if (mode == 15) {
        collect_product_areas_within(pick.in.hovered, pick.in.point, found, 0);
    } else if (mode != 19) {
        collect_nearest_product_area(pick.in.hovered, pick.in.point, found);
    }
    s.push_stamp(measure_now());
    if (mode == 19) s.toggle_product(pick.in.hovered);
    for (auto& a : found)
        s.toggle(std::move(a));
    if (mode == 11 || mode == 12 || mode == 30) {
        // The old result goes before the count is tested, so no line is left standing when a pick
        // leaves fewer than two areas.
        w.clear();
        if (s.size() < 2) return;
    }
    // Only the two-area modes read the areas as records; a large selection stays in blocks.
    const std::vector<const SelectedArea*> held = mode == 11 || mode == 30 ? s.areas() : std::vector<const SelectedArea*>{};
    if (mode == 11) {
        w.push_back(Segment{held[0]->centroid(), held[1]->centroid()});
    } else if (mode == 12) {
        const SelectedArea& a = *s.oldest();
        const SelectedArea& b = *s.newest();
        // The line leaves a's centroid along a's normal. Its far end is stored relative to b's
        // product, so it follows b when that product's offset changes.
        const Vector3d c = world(a.centroid());
        const double d = std::fabs(a.plane_distance(b));
        // Of c + v and c - v, the one nearer to b's plane (minus on a tie).
        const Vector3d end = foot_on_plane(c, b.world_plane(), a.plane.n, d);
        w.push_back(Segment{a.centroid(), measure_point_at(end, b.product)});
    } else if (mode == 30) {
        w.push_back(closest_points_between_areas(*held[0], *held[1]));
    } else if ((mode == 20 || mode == 29) && !pick.in.preview && !s.empty() && !w.empty()) {
        // The second step of the point-and-area modes: w.front() holds the point of the first
        // step. A preview does not get here, so it gathers the area without a segment.
        const SelectedArea& a = *s.oldest();
        const MeasurePoint first = w.front().start;
        const Vector3d p0 = world(first);
        const OpenGL::Plane plane = a.world_plane();
        // The first segment stays as the picked point and the second carries the distance. When
        // the second exists already, just its end is replaced, so picking another area moves the
        // line instead of adding one.
        if (w.size() == 1) w.push_back(Segment{first, MeasurePoint{}});
        Vector3d end;
        if (mode == 20) {
            end = foot_on_plane(p0, plane, plane.n, std::fabs(OpenGL::plane_distance(plane, p0)));
        } else {
            // Mode 20 accepts a foot anywhere on the unbounded plane. Mode 29 needs a point of the
            // area itself, so a foot outside it gives way to the nearest border point.
            end = project_point_to_plane(p0, plane.n, plane.d);
            if (!a.contains_point(end - a.product->offset)) end = nearest_point_of_area(a, p0);
        }
        w.back().end = measure_point_at(end, a.product);
    }
}

void Measurement::pick_points(Pick& pick) {
    const Measure_Pick_Input& in = pick.in;
    const std::uint8_t mode = in.mode;
    Ifc_Product* product = in.hovered;
    // DBL_MAX stands for nothing found. add_segments compares best with this value and nothing
    // else, so the branches may store a distance, a squared distance or 0.
    double best = DBL_MAX;
    MeasurePoint t, e;
    // The plane that restricts the search, in the hovered product's frame.
    std::unique_ptr<SelectedArea> restriction;
    if (mode == 22 && measured_polygon.first_face != nullptr) {
        // Once a polygon exists, further points must lie in its plane, which is moved into the
        // hovered product's frame. With normal (0,0,1), p0 at z = 2, the first product's offset at
        // z = 10 and the hovered one's at z = 4, the plane passes through world z = 12, local z =
        // 8, so d is -8.
        const OpenGL::Face& f = *measured_polygon.first_face;
        restriction = std::make_unique<SelectedArea>(product);
        Vector3d first = f.p0;
        if (!segments.segments.empty() && segments.segments.front().start.product != nullptr)
            first += segments.segments.front().start.product->offset;
        restriction->plane =
            OpenGL::Plane(f.normal, -OpenGL::dot_float_double(f.normal, first - product->offset));
    } else if (mode != 9) {
        Area_List found;
        collect_nearest_product_area(product, in.point, found);
        if (!found.empty()) restriction = std::move(found.front());
    }
    const bool free_point_mode = mode_in(mode, {10, 20, 27, 29, 32}) || (mode == 21 && pick.w.empty());
    // Here one pick yields both ends, t and e. Mode 21 takes a free or corner point first and
    // comes here for its second pick.
    if (mode_in(mode, {5, 8, 9, 26}) || (mode == 21 && !pick.w.empty())) {
        Segment edge;
        best = snap_to_edge(product, in.point, edge, restriction.get());
        e = edge.start;
        t = edge.end;
    } else if (mode == 28 && !in.preview) {
        std::vector<Vector3d> corners;
        corners_near_pick(product, corners, restriction.get());
        // The farthest pair is found by comparing all pairs, so the count is bounded: 149 corners
        // make 11026 pairs. With 150 or more nothing is measured.
        if (corners.size() >= 2 && corners.size() < 150) {
            double far = 0;
            for (std::size_t i = 0; i < corners.size(); ++i)
                for (std::size_t j = i + 1; j < corners.size(); ++j) {
                    const Vector3d d = corners[i] - corners[j];
                    if (d.dot(d) > far) far = d.dot(d), t = {corners[i], product}, e = {corners[j], product};
                }
            if (far > 0) best = far;
        }
    } else if (free_point_mode && snapping_off) {
        e = measure_point_at(in.point, product);
        best = 0;
    } else if (mode == 22 && snapping_off) {
        Vector3d p = in.point;
        if (in.preview) {
            // With a field of view the ray starts at the eye; without one it starts one axis step
            // from the point, giving a ray parallel to the view. On a miss p keeps the picked
            // point.
            const Vector3d from = in.field_of_view != 0 ? in.eye : in.point + in.screen_axis;
            ray_hit_product(product, from, p, in.screen_axis, in.near_distance);
        }
        // A point more than 0.001 off the polygon's plane leaves best at DBL_MAX and is thus
        // ignored. Before there is a polygon, any point is accepted.
        const bool on_plane =
            restriction == nullptr || measured_polygon.first_face == nullptr ||
            std::fabs(OpenGL::plane_distance(restriction->plane, p - product->offset)) <= 0.001;
        if (on_plane) {
            e = measure_point_at(p, product);
            best = 0;
        }
    } else {
        MeasurePoint corner;
        const double d = snap_to_corner(product, in.point, corner, restriction.get());
        if (d < best) best = d, e = corner;
    }
    add_segments(pick, t, e, best);
}

void Measurement::add_segments(Pick& pick, MeasurePoint t, const MeasurePoint& e, double best) {
    const std::uint8_t mode = pick.in.mode;
    const bool click = !pick.in.preview;
    std::vector<Segment>& w = pick.w;
    std::vector<Segment>& h = hover_segments.segments;
    // A preview reads its copy w to decide what the pick would do but puts the resulting segment
    // into hover_segments.
    auto append = [&](const Segment& s) { (click ? w : h).push_back(s); };
    // The first segment stays and the second is replaced. After points A, B, C the list is A-B,
    // B-C; a fourth pick D gives A-B, B-D.
    if (mode_in(mode, {27, 32}) && w.size() > 1) w.resize(1);
    // The start must be read before the list is cleared below. A plain pick starts from the first
    // point again, so in mode 10 the picks A, B, C give A-B and then A-C, while add continues from
    // B.
    if (!mode_in(mode, {5, 8, 9, 26, 28})) {
        if (w.empty()) {
            t = e;
        } else if (mode_in(mode, {22, 27, 32})) {
            t = w.back().end;
        } else if (mode != 21) {
            t = pick.add ? w.back().end : w.front().start;
        }
    }
    // These modes measure single points, each kept as a segment of zero length. A plain pick that
    // finds nothing still empties the list.
    if (mode == 17 || mode == 31) {
        if (!pick.add) w.clear();
        if (best < DBL_MAX) append(Segment{e, e});
        return;
    }
    if ((!mode_in(mode, {21, 22, 27, 32}) && !pick.add && !keep) || mode_in(mode, {18, 20, 26, 28, 29}))
        w.clear();
    if (best == DBL_MAX) return;
    if (w.empty()) {
        append(Segment{t, e});
        return;
    }
    if (coincide(t, e)) return;
    // A lone segment of zero length marks the first point and is replaced by the first real
    // segment. Mode 21 keeps it, since the perpendicular starts there.
    if (w.size() == 1 && coincide(w.front().start, w.front().end) && mode != 21) {
        if (click) w.clear();
        append(Segment{t, e});
        return;
    }
    if (mode == 21) {
        // The list becomes the point, the edge and the perpendicular, in that order; undo_last
        // removes the last two together. A preview ends with the edge.
        w.resize(1);
        append(Segment{t, e});
        if (!click) return;
        const MeasurePoint p = w.front().start;
        const Vector3d a = world(t);
        Vector3d u = world(e) - a;
        if (u.length() != 0) u.normalize();
        // The foot lies on the edge's unbounded line. For p = (3,4,0) and an edge from the origin
        // to (10,0,0), the dot product is -3 and the foot is (3,0,0).
        const Vector3d foot = a - Vector3d::scaled(u, (a - world(p)).dot(u));
        w.push_back(Segment{p, measure_point_at(foot, t.product)});
        return;
    }
    if (mode == 22) {
        // A step straight back to the previous corner would fold the outline onto itself, so it is
        // refused.
        if (coincide(e, w.back().start)) return;
        append(Segment{t, e});
        if (click) build_measured_polygon();
        return;
    }
    // A segment already held in either direction is not added again, so its length is not counted
    // twice.
    const bool held = std::any_of(w.begin(), w.end(), [&](const Segment& s) {
        return (coincide(s.start, t) && coincide(s.end, e)) || (coincide(s.start, e) && coincide(s.end, t));
    });
    if (!held) append(Segment{t, e});
}

void Measurement::undo_last() {
    areas.undo_last();
    remove_last_measured_product(measured_products);
    std::vector<Segment>& w = segments.segments;
    // A single segment A-B first shrinks back to the point A, from which measuring can go on; the
    // next undo removes that point too.
    if ((kind == 10 || kind == 22) && w.size() == 1) {
        if (coincide(w.front().start, w.front().end)) {
            w.clear();
        } else {
            w.front().end = w.front().start;
        }
    } else {
        if (!w.empty()) w.pop_back();
        if (kind == 21 && !w.empty()) w.pop_back();
    }
    if (kind == 22) build_measured_polygon();
}

// Mode settings such as kind, multiple, keep and snapping_off are left as they are.
void Measurement::clear() {
    segments.segments.clear();
    hover_segments.segments.clear();
    areas.clear();
    hover_areas.clear();
    clear_measured_products(measured_products);
    measured_polygon.clear_faces();
}

void Measurement::build_measured_polygon() {
    measured_polygon.clear_faces();
    const std::vector<Segment>& w = segments.segments;
    // Two segments give the three points a polygon needs: A-B and B-C add the vertices A, B and C.
    if (w.size() < 2) return;
    // Points on products moved by different offsets are brought into the first point's frame,
    // the frame in which the polygon is drawn.
    Ifc_Product* frame = w.front().start.product;
    const Vector3d offset = frame != nullptr ? frame->offset : Vector3d(0, 0, 0);
    OpenGL::tess_begin_polygon(measured_polygon);
    for (const Segment& s : w)
        OpenGL::tess_add_vertex(world(s.start) - offset);
    OpenGL::tess_add_vertex(world(w.back().end) - offset);
    OpenGL::tess_end_polygon();
    if (measured_polygon.first_face == nullptr) return;
    const OpenGL::Vector3f n = measured_polygon.first_face->normal;
    for (const OpenGL::Face* f = measured_polygon.first_face; f != nullptr; f = f->next) {
        OpenGL::Vector3f same = f->normal, opposite = f->normal;
        same.x -= n.x, same.y -= n.y, same.z -= n.z;
        opposite.x += n.x, opposite.y += n.y, opposite.z += n.z;
        // Each face must have the first face's normal or its opposite, within 0.001. Against
        // (0,0,1), a normal of (0,0,-1) gives 4 and 0 and passes, while (0,1,0) gives 2 and 2, so
        // the points are not in one plane and the polygon is dropped.
        if (same.dot(same) >= 1e-6 && opposite.dot(opposite) >= 1e-6) {
            measured_polygon.clear_faces();
            return;
        }
    }
}
