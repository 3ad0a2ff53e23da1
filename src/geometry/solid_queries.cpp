// Queries of a mesh for picking and measuring: the nearest ray hit, the plane of the face under a
// point, faces grouped by plane, corner points and the nearest corner or edge to a picked point.
#include "geometry/solid_queries.h"

#include "geometry/mesh_faces.h"
#include "geometry/solid.h"

#include <algorithm>
#include <cmath>

namespace OpenGL {

namespace {

double coordinate(const Vector3d& v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// The corner sort compares coordinates with a tolerance of 0.001, which is not a strict weak
// ordering (std::sort may then read out of bounds). Each axis is therefore first split into runs
// the way that comparison splits it: a run starts at a value and takes every value less than
// 0.001 above it. Points are sorted by their run numbers, which is consistent and gives the same
// order as the tolerant comparison wherever the values fall into clearly separate groups.
std::vector<std::uint32_t> run_numbers(const std::vector<V3d_cnt>& points, int axis) {
    std::vector<double> values(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        values[i] = coordinate(points[i].point, axis);
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end(),
              [](double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); });
    std::vector<std::uint32_t> run_of_sorted(sorted.size());
    std::uint32_t run = 0;
    double start = sorted.empty() ? 0 : sorted[0];
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (!(sorted[i] < start + corner_merge_distance)) {
            if (i > 0) ++run;
            start = sorted[i];
        }
        run_of_sorted[i] = run;
    }
    std::vector<std::uint32_t> out(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        auto it = std::lower_bound(sorted.begin(), sorted.end(), values[i], [](double a, double b) {
            return a < b || (!std::isnan(a) && std::isnan(b));
        });
        out[i] = run_of_sorted[static_cast<std::size_t>(it - sorted.begin())];
    }
    return out;
}

bool same_corner(const Vector3d& a, const Vector3d& b) {
    return std::fabs(a.x - b.x) <= corner_merge_distance && std::fabs(a.y - b.y) <= corner_merge_distance &&
           std::fabs(a.z - b.z) <= corner_merge_distance;
}

std::vector<V3d_cnt> sorted_edge_points(const Edge_Points& edges) {
    std::vector<V3d_cnt> points;
    points.reserve(edges.size());
    for (const Vector3d& p : edges)
        points.push_back({p, 0});
    const auto rx = run_numbers(points, 0), ry = run_numbers(points, 1), rz = run_numbers(points, 2);
    std::vector<std::size_t> order(points.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (rx[a] != rx[b]) return rx[a] < rx[b];
        if (ry[a] != ry[b]) return ry[a] < ry[b];
        return rz[a] < rz[b];
    });
    std::vector<V3d_cnt> sorted;
    sorted.reserve(points.size());
    for (std::size_t i : order)
        sorted.push_back(points[i]);
    return sorted;
}

Vector3d unit(Vector3d v) {
    v.normalize();
    return v;
}

double squared(const Vector3d& v) {
    return v.dot(v);
}

} // namespace

// A box corner, where three edges meet, is met three times and kept; the middle of an edge split
// into two segments is met twice and dropped.
std::vector<Vector3d> corner_points_of_edges(const Edge_Points& edges) {
    std::vector<Vector3d> out;
    if (edges.empty()) return out;
    std::vector<V3d_cnt> pts = sorted_edge_points(edges);
    std::size_t k = 0;
    for (std::size_t i = 1; i < pts.size(); ++i) {
        if (same_corner(pts[i].point, pts[k].point)) {
            ++pts[k].count;
        } else if (pts[k].count >= 2) {
            pts[++k] = {pts[i].point, 0};
        } else {
            pts[k] = {pts[i].point, 0};
        }
    }
    const std::size_t kept = pts[k].count >= 2 ? k + 1 : k;
    for (std::size_t i = 0; i < kept; ++i)
        out.push_back(pts[i].point);
    return out;
}

void Solid::build_corner_points() {
    if (!corners.empty() || edges.empty()) return;
    for (const Vector3d& p : corner_points_of_edges(edges))
        corners.insert(p);
}

bool Solid::intersect_ray(const Vector3d& from, const Vector3d& to, Vector3d& hit,
                          const Packed_Faces* packed) const {
    const Vector3d dir = to - from;
    double best = DBL_MAX;
    Mesh_Faces(*this, packed).for_each([&](const Face& face) {
        const Face* f = &face;
        if (!f->is_valid()) return;
        const double b = dot_float_double(f->normal, dir);
        if (b == 0) return;
        const double t = (dot_float_double(f->normal, f->p0) - dot_float_double(f->normal, from)) / b;
        if (t < 0) return;
        const Vector3d h = from + Vector3d::scaled(dir, t);
        if (t < best && f->contains_point(h)) {
            hit = h;
            best = t;
        }
    });
    return best < DBL_MAX;
}

// The faces are turned outward first so that the plane's normal points out of the material; the
// solid is changed by that although the query is const (see solid.h).
double Solid::nearest_face_plane(const Vector3d& point, Plane& plane) const {
    const_cast<Solid*>(this)->orient_outward();
    return nearest_face_plane(point, plane, nullptr);
}

double Solid::nearest_face_plane(const Vector3d& point, Plane& plane, const Packed_Faces* packed) const {
    double best = DBL_MAX;
    // A copy: a packed face is handed out for the call alone.
    Face found{};
    bool any = false;
    Mesh_Faces(*this, packed).for_each([&](const Face& face) {
        const Face* f = &face;
        if (!f->contains_point(point) || !f->is_valid()) return;
        const double dist =
            std::fabs(dot_float_double(f->normal, point) - dot_float_double(f->normal, f->p0));
        if (dist < best) {
            best = dist;
            found.assign(*f);
            any = true;
        }
    });
    if (any) plane = Plane(found.normal, -dot_float_double(found.normal, found.p0));
    return best;
}

void Solid::group_faces_by_plane(Plane_Map<std::vector<Face*>>& groups) {
    orient_outward();
    groups.clear();
    for (Face* f = first_face; f; f = f->next)
        groups[Plane(f->normal, -dot_float_double(f->normal, f->p0))].push_back(f);
}

namespace {

// The candidate nearest to point among those that pass the filter; the first of equal ones.
template <class Range>
bool nearest_candidate(const Range& candidates, const Plane_Filter& filter, Vector3d& point) {
    // Kept as a value: an edge list hands its points out as values.
    double best = DBL_MAX;
    bool found = false;
    Vector3d nearest;
    for (const Vector3d& c : candidates) {
        if (!filter.passes(c)) continue;
        const double d = distance(c, point);
        if (d < best) {
            best = d;
            found = true;
            nearest = c;
        }
    }
    if (!found) return false;
    point = nearest;
    return true;
}

} // namespace

bool Solid::nearest_corner(Vector3d& point, const Plane_Filter& filter) {
    if (edges_simplified) return nearest_candidate(edges, filter, point);
    build_corner_points();
    if (nearest_candidate(corners, filter, point)) return true;
    return nearest_candidate(edges, filter, point);
}

void Solid::corners_near(std::vector<Vector3d>& out, const Plane_Filter& filter) {
    if (edges_simplified) {
        for (const Vector3d& p : edges)
            if (filter.passes(p)) out.push_back(p);
        return;
    }
    build_corner_points();
    for (const Vector3d& p : corners)
        if (filter.passes(p)) out.push_back(p);
}

namespace {

// Widens a raw piece of a feature edge to the corners that end the edge it belongs to.
void widen_to_corners(const VectorSet& corner_set, Vector3d& start, Vector3d& end) {
    const Vector3d u = unit(start - end);
    const Vector3d middle((start.x + end.x) / 2, (start.y + end.y) / 2, (start.z + end.z) / 2);
    const Vector3d* start_corner = nullptr;
    auto found = corner_set.find(start);
    if (found != corner_set.end()) {
        start_corner = &*found;
    } else {
        double best = DBL_MAX;
        for (const Vector3d& c : corner_set) {
            if (std::fabs(u.dot(unit(start - c))) < parallel_dot) continue;
            const double d = squared(start - c);
            if (d < best) {
                best = d;
                start_corner = &c;
            }
        }
        if (start_corner) start = *start_corner;
    }
    const Vector3d w = unit(middle - start);
    double best = DBL_MAX;
    const Vector3d* end_corner = nullptr;
    for (const Vector3d& c : corner_set) {
        if (&c == start_corner) continue;
        if (squared(unit(c - start) - w) >= 1e-6) continue;
        const double d = squared(end - c);
        if (d < best) {
            best = d;
            end_corner = &c;
        }
    }
    if (end_corner) end = *end_corner;
}

} // namespace

double Solid::nearest_edge(Vector3d& point, Vector3d& end, const Plane_Filter& filter) const {
    const std::size_t step = polyline ? 1 : 2;
    const std::size_t count = edges.size();
    double best = DBL_MAX;
    std::size_t best_index = 0;
    for (std::size_t i = 0; i + 1 < count; i += step) {
        const Vector3d& a = edges[i];
        const Vector3d& b = edges[i + 1];
        if (!filter.passes(a) || !filter.passes(b)) continue;
        const Vector3d ab = b - a;
        const double len = ab.length();
        if (len == 0) continue;
        const double s = ab.dot(point - a) / len;
        if (s < 0 || s > len) continue;
        const Vector3d foot = a + Vector3d::scaled(ab, s / len);
        const double e = squared(point - foot);
        if (e < best) {
            best = e;
            best_index = i;
        }
    }
    if (best == DBL_MAX) return best;
    point = edges[best_index];
    end = edges[best_index + 1];
    if (!edges_simplified) {
        // The query is const, so a corner set not built yet is built on the side.
        if (corners.empty()) {
            VectorSet local;
            for (const Vector3d& p : corner_points_of_edges(edges))
                local.insert(p);
            widen_to_corners(local, point, end);
        } else {
            widen_to_corners(corners, point, end);
        }
    }
    return best;
}

} // namespace OpenGL
