#include "geometry/polygon_routines.h"

#include "core/ifc_config.h"

#include <algorithm>
#include <cmath>

namespace OpenGL {

namespace {

constexpr int default_revolve_segments = 72;
constexpr int max_arc_steps = 360;

int configured_revolve_segments() {
    return main_config ? main_config->geometry_default_element.revolve_segments : default_revolve_segments;
}

// A full turn in fewer than three steps is no arc; a broken setting falls back to the default.
double arc_step(int revolve_segments) {
    if (revolve_segments < 3) revolve_segments = default_revolve_segments;
    return two_pi / revolve_segments;
}

double direction_angle(double dx, double dy) {
    if (dx == 0 && dy == 0) return 0;
    double a = std::fmod(-std::atan2(dy, dx), two_pi);
    if (a < 0) a += two_pi;
    return a;
}

Vector3d unit(const Vector3d& v) {
    Vector3d u = v;
    u.normalize();
    return u;
}

bool same_point(const Vector3d& a, const Vector3d& b) {
    return CompareVector3d::compare(a, b) == 0;
}

// The loop without its repeated end, rotated to begin at its smallest point.
Point_Loop canonical_loop(const Point_Loop& path) {
    Point_Loop loop(path.begin(), path.end() - 1);
    auto smallest = std::min_element(loop.begin(), loop.end(), CompareVector3d());
    std::rotate(loop.begin(), smallest, loop.end());
    return loop;
}

bool same_loop(const Point_Loop& a, const Point_Loop& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!same_point(a[i], b[i])) return false;
    }
    return true;
}

} // namespace

double normalize_angle(double a) {
    double r = std::fmod(a + pi, two_pi);
    if (r < 0) r += two_pi;
    return r - pi;
}

double angle_difference(double a, double b) {
    return normalize_angle(b - a);
}

double ccw_angle_2d(const Vector2d& u, const Vector2d& v) {
    const double alpha = (u.x == 0 && u.y == 0) ? 0 : std::atan2(u.y, u.x);
    const double beta = (v.x == 0 && v.y == 0) ? 0 : std::atan2(v.y, v.x);
    double r = std::fmod(beta - alpha, two_pi);
    if (r < 0) r += two_pi;
    return r;
}

double ccw_angle_2d(const Vector3d& u, const Vector3d& v) {
    return ccw_angle_2d(Vector2d(u.x, u.y), Vector2d(v.x, v.y));
}

double angle_about_axis(const Vector3d& u, const Vector3d& v, const Vector3d& axis) {
    const double theta = std::acos(std::clamp(unit(u).dot(unit(v)), -1.0, 1.0));
    return cross(u, v).dot(axis) < 0 ? two_pi - theta : theta;
}

bool circle_through_points_2d(const Vector3d& p0, const Vector3d& p1, const Vector3d& p2, Vector3d& centre,
                              double& radius, double& a0, double& a1, double& a2, bool& clockwise) {
    const double h = (p0.x - p1.x) * (p1.y - p2.y) - (p1.x - p2.x) * (p0.y - p1.y);
    if (std::fabs(h) < 1e-4) return false;
    const double s1 = p1.x * p1.x + p1.y * p1.y;
    const double e = (p0.x * p0.x + p0.y * p0.y - s1) / 2;
    const double f = (s1 - p2.x * p2.x - p2.y * p2.y) / 2;
    centre = Vector3d(((p1.y - p2.y) * e - (p0.y - p1.y) * f) / h,
                      ((p0.x - p1.x) * f - (p1.x - p2.x) * e) / h, p0.z);
    radius = std::hypot(p1.x - centre.x, p1.y - centre.y);
    auto angle = [&](const Vector3d& p) {
        const double dx = p.x - centre.x, dy = p.y - centre.y;
        return (dx == 0 && dy == 0) ? 0.0 : normalize_angle(std::atan2(dy, dx));
    };
    a0 = angle(p0);
    a1 = angle(p1);
    a2 = angle(p2);
    clockwise = normalize_angle(a0 - a1) > 0 && normalize_angle(a1 - a2) > 0;
    return std::fabs(p0.z - p1.z) <= 1e-4 && std::fabs(p0.z - p2.z) <= 1e-4;
}

bool sample_arc(const Vector3d& centre, double radius, double a0, double a1, double step,
                std::vector<Vector3d>& out) {
    auto at = [&](double a) {
        return Vector3d(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a), centre.z);
    };
    a0 = normalize_angle(a0);
    a1 = normalize_angle(a1);
    out.push_back(at(a0));
    double sweep = step >= 0 ? normalize_angle(a1 - a0) : normalize_angle(a0 - a1);
    if (sweep < 0) sweep += two_pi;
    // A zero or broken step would give hundreds of copies of the start point (or no count at all).
    int k = 0;
    if (step != 0 && std::isfinite(step) && std::isfinite(sweep)) {
        k = static_cast<int>(std::min<double>(std::fabs(sweep) / std::fabs(step), max_arc_steps));
    }
    double angle = a0;
    for (int i = 0; i < k; ++i) {
        angle += step;
        if (angle < -pi) angle += two_pi;
        if (angle > pi) angle -= two_pi;
        out.push_back(at(angle));
    }
    out.push_back(at(a1));
    return !out.empty();
}

bool arc_through_points_2d(const Vector3d& p0, const Vector3d& p1, const Vector3d& p2,
                           std::vector<Vector3d>& out, int revolve_segments) {
    Vector3d centre;
    double radius, a0, a1, a2;
    bool clockwise;
    if (!circle_through_points_2d(p0, p1, p2, centre, radius, a0, a1, a2, clockwise)) return false;
    const double step = arc_step(revolve_segments);
    return sample_arc(centre, radius, a0, a2, clockwise ? -step : step, out);
}

bool arc_through_points_2d(const Vector3d& p0, const Vector3d& p1, const Vector3d& p2,
                           std::vector<Vector3d>& out) {
    return arc_through_points_2d(p0, p1, p2, out, configured_revolve_segments());
}

bool arc_through_points(const Vector3d& p0, const Vector3d& p1, const Vector3d& p2,
                        std::vector<Vector3d>& out, int revolve_segments) {
    if (std::fabs(p1.z - p0.z) <= 1e-4 && std::fabs(p2.z - p0.z) <= 1e-4)
        return arc_through_points_2d(p0, p1, p2, out, revolve_segments);
    Vector3d n = cross(p1 - p0, p2 - p0);
    n.normalize();
    const Vector3d x(n.y, -n.x, 0);
    const Vector3d y = cross(n, x);
    Matrix m;
    m.multiply_axes(x, y, n);
    // X and Y have the same length and are orthogonal, so the circle stays a circle in the plane.
    if (!m.invert(m)) return false;
    std::vector<Vector3d> flat;
    const bool found = arc_through_points_2d(m.transformed_point(p0), m.transformed_point(p1),
                                             m.transformed_point(p2), flat, revolve_segments);
    if (!m.invert(m)) return false;
    for (const Vector3d& p : flat)
        out.push_back(m.transformed_point(p));
    return found;
}

bool arc_through_points(const Vector3d& p0, const Vector3d& p1, const Vector3d& p2,
                        std::vector<Vector3d>& out) {
    return arc_through_points(p0, p1, p2, out, configured_revolve_segments());
}

double winding_number(const Vector3d& q, const std::vector<Vector3d>& polygon) {
    const std::size_t n = polygon.size();
    if (n == 0) return 0;
    const Vector3d closing = polygon.front() - polygon.back();
    const std::size_t m = closing.dot(closing) < 1e-12 ? n : n + 1;
    double c = direction_angle(polygon[0].x - q.x, polygon[0].y - q.y);
    double total = 0;
    for (std::size_t i = 0; i < m; ++i) {
        const Vector3d& p = polygon[i % n];
        const double dx = p.x - q.x, dy = p.y - q.y;
        if (dx == 0 && dy == 0) continue;
        const double w = direction_angle(dx, dy);
        total += normalize_angle(w - c);
        c = w;
    }
    return total / two_pi;
}

bool point_in_polygon(const Vector3d& q, const std::vector<Vector3d>& polygon) {
    return std::fabs(winding_number(q, polygon)) >= 0.9;
}

bool point_on_polygon(const Vector3d& q, const std::vector<Vector3d>& polygon) {
    const std::size_t n = polygon.size();
    auto sq2 = [](double dx, double dy) { return dx * dx + dy * dy; };
    for (std::size_t i = 0; i < n; ++i) {
        const Vector3d& a = polygon[i];
        const Vector3d& b = polygon[(i + 1) % n];
        if (sq2(q.x - a.x, q.y - a.y) < 1e-12 || sq2(q.x - b.x, q.y - b.y) < 1e-12) return true;
        const double len = std::sqrt(sq2(b.x - a.x, b.y - a.y));
        const double to_end = std::sqrt(sq2(b.x - q.x, b.y - q.y));
        if (len == 0 || to_end == 0) continue;
        const double ux = (b.x - a.x) / len, uy = (b.y - a.y) / len;
        const double vx = (b.x - q.x) / to_end, vy = (b.y - q.y) / to_end;
        if (sq2(ux - vx, uy - vy) < 1e-12 && to_end <= len && std::sqrt(sq2(q.x - a.x, q.y - a.y)) <= len)
            return true;
    }
    return false;
}

bool point_in_or_on_polygon(const Vector3d& q, const std::vector<Vector3d>& polygon) {
    return point_on_polygon(q, polygon) || point_in_polygon(q, polygon);
}

bool point_between(const Vector3d& a, const Vector3d& b, const Vector3d& p) {
    return distance(p, a) + distance(b, p) - distance(b, a) < 1e-6;
}

Vector3d closest_point_on_segment(const Vector3d& p, const Vector3d& a, const Vector3d& b) {
    const Vector3d ab = b - a;
    const double len2 = ab.dot(ab);
    if (len2 < 1e-8) return a;
    const double t = std::clamp((p - a).dot(ab) / len2, 0.0, 1.0);
    return a + Vector3d::scaled(ab, t);
}

bool projects_inside_segment(const Vector3d& p, const Vector3d& a, const Vector3d& b) {
    const Vector3d ab = b - a;
    const double s = (p - a).dot(ab);
    return 0 < s && s < ab.dot(ab);
}

void closest_points_of_lines(const Vector3d& p1, const Vector3d& q1, const Vector3d& p2, const Vector3d& q2,
                             Vector3d& c1, Vector3d& c2) {
    const Vector3d d1 = unit(q1 - p1), d2 = unit(q2 - p2);
    const Vector3d n = cross(d1, d2);
    c1 = p1;
    c2 = p2;
    if (n.x == 0 && n.y == 0 && n.z == 0) return;
    const Vector3d n2 = cross(d2, n), n1 = cross(d1, n);
    const double den1 = n2.dot(d1), den2 = n1.dot(d2);
    if (std::fabs(den1) > 1e-8) c1 = p1 + Vector3d::scaled(d1, n2.dot(p2 - p1) / den1);
    if (std::fabs(den2) > 1e-8) c2 = p2 + Vector3d::scaled(d2, n1.dot(p1 - p2) / den2);
}

void closest_points_of_segments(const Vector3d& p1, const Vector3d& q1, const Vector3d& p2,
                                const Vector3d& q2, Vector3d& c1, Vector3d& c2) {
    closest_points_of_lines(p1, q1, p2, q2, c1, c2);
    if (!projects_inside_segment(c1, p1, q1)) c1 = distance(c1, q1) < distance(c1, p1) ? q1 : p1;
    if (!projects_inside_segment(c2, p2, q2)) c2 = distance(c2, q2) < distance(c2, p2) ? q2 : p2;
}

Line_Plane_Hit intersect_line_plane(const Vector3d& p0, const Vector3d& p1, const Vector3f& n,
                                    const Vector3d& q) {
    const Vector3d d = unit(p1 - p0);
    const double e = dot_float_double(n, q - p0);
    if (std::fabs(e) < 1e-8) return {true, p0};
    const double h = dot_float_double(n, d);
    if (std::fabs(h) < 1e-8) return {false, p0};
    return {true, p0 + Vector3d::scaled(d, e / h)};
}

void chain_segments_into_loops(const std::vector<Vector3d>& segments, std::vector<Point_Loop>& loops) {
    Segment_Graph graph;
    for (std::size_t i = 0; i + 1 < segments.size(); i += 2) {
        graph[segments[i]].insert(segments[i + 1]);
        graph[segments[i + 1]].insert(segments[i]);
    }
    VectorSet used;
    std::vector<Point_Loop> found;
    for (const auto& entry : graph) {
        if (!used.contains(entry.first)) trace_loops(entry.first, graph, loops, used, found);
    }
}

// Depth-first search with an explicit stack. States keep their parent instead of a copy of their path,
// so that long outlines cost linear memory; a path is rebuilt only when it closes.
void trace_loops(const Vector3d& start, const Segment_Graph& graph, std::vector<Point_Loop>& loops,
                 VectorSet& used, std::vector<Point_Loop>& found) {
    struct State {
        Vector3d point;
        std::size_t parent;
        std::size_t length;
    };
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::vector<State> states{{start, none, 1}};
    std::vector<std::size_t> stack{0};
    VectorSet visited;
    while (!stack.empty()) {
        const std::size_t s = stack.back();
        stack.pop_back();
        const State state = states[s];
        if (state.length >= 3 && same_point(state.point, start)) {
            Point_Loop path(state.length);
            for (std::size_t i = s, k = state.length; i != none; i = states[i].parent)
                path[--k] = states[i].point;
            Point_Loop canonical = canonical_loop(path);
            const bool known = std::any_of(found.begin(), found.end(),
                                           [&](const Point_Loop& f) { return same_loop(f, canonical); });
            if (!known) {
                found.push_back(std::move(canonical));
                loops.push_back(std::move(path));
            }
            continue;
        }
        // Each point is expanded once per call.
        if (!visited.insert(state.point).second) continue;
        used.insert(state.point);
        const auto node = graph.find(state.point);
        if (node == graph.end()) continue;
        for (const Vector3d& q : node->second) {
            if (!visited.contains(q) || (same_point(q, start) && state.length >= 3)) {
                states.push_back({q, s, state.length + 1});
                stack.push_back(states.size() - 1);
            }
        }
    }
}

} // namespace OpenGL
