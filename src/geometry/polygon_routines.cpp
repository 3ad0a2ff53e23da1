#include "geometry/polygon_routines.h"

#include "core/ifc_config.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace OpenGL {

namespace {

constexpr int default_revolve_segments = 72;
constexpr int max_arc_steps = 360;
// A share of a step below which the last step's point lies on the arc's end.
constexpr double end_step_margin = 1e-6;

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

// How far three points spread (the longest side of their triangle), and the rounding a double
// leaves in their differences where they lie (the largest coordinate's last digits). Arcs are
// told from lines and flat ones from tilted ones against these, never against a fixed length:
// a file in metres and one in millimetres hold the same arc, and a root radius of 10 mm is as
// round as a road's of 500 m.
struct Spread {
    double length;
    double rounding;
};

Spread spread_of(const Vector3d& p0, const Vector3d& p1, const Vector3d& p2) {
    const double length = std::max({distance(p0, p1), distance(p1, p2), distance(p0, p2)});
    double m = 0;
    for (const Vector3d* p : {&p0, &p1, &p2})
        m = std::max({m, std::fabs(p->x), std::fabs(p->y), std::fabs(p->z)});
    return {length, 64 * std::numeric_limits<double>::epsilon() * m};
}

// A middle point off the chord by less than a millionth of the spread (a quarter micrometre on a
// metre) makes no arc that a picture shows: the three points are a line.
constexpr double relative_bulge = 1e-6;
// Points whose heights differ by less than this share of their spread lie in one plane.
constexpr double relative_height = 1e-6;

bool level(const Vector3d& p0, const Vector3d& p1, const Vector3d& p2, const Spread& spread) {
    const double tolerance = std::max(relative_height * spread.length, spread.rounding);
    return std::fabs(p0.z - p1.z) <= tolerance && std::fabs(p0.z - p2.z) <= tolerance;
}

// Twice the area of the triangle against the spread: a NaN, and points that all coincide, make a
// line too.
bool in_line(double twice_area, const Spread& spread) {
    return !(std::fabs(twice_area) >
             std::max(relative_bulge * spread.length, spread.rounding) * spread.length);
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
    const Spread spread = spread_of(p0, p1, p2);
    if (in_line(h, spread)) return false;
    // From p1, so that a small arc far from the origin keeps its digits.
    const double ux = p0.x - p1.x, uy = p0.y - p1.y, wx = p1.x - p2.x, wy = p1.y - p2.y;
    const double e = (ux * ux + uy * uy) / 2;
    const double f = -(wx * wx + wy * wy) / 2;
    centre = Vector3d(p1.x + (wy * e - uy * f) / h, p1.y + (ux * f - wx * e) / h, p0.z);
    radius = std::hypot(p1.x - centre.x, p1.y - centre.y);
    auto angle = [&](const Vector3d& p) {
        const double dx = p.x - centre.x, dy = p.y - centre.y;
        return (dx == 0 && dy == 0) ? 0.0 : normalize_angle(std::atan2(dy, dx));
    };
    a0 = angle(p0);
    a1 = angle(p1);
    a2 = angle(p2);
    clockwise = normalize_angle(a0 - a1) > 0 && normalize_angle(a1 - a2) > 0;
    return level(p0, p1, p2, spread);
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
        const double steps = std::fabs(sweep) / std::fabs(step);
        k = static_cast<int>(std::min<double>(steps, max_arc_steps));
        // A step that lands on the end, up to the rounding of the angles (a quarter circle in 18
        // steps of 5 degrees), is the end itself: appended twice, a hair apart, it made a sliver
        // in the cap of every extrusion of the arc.
        if (k > 0 && steps - k < end_step_margin) --k;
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
    const std::size_t first = out.size();
    if (!sample_arc(centre, radius, a0, a2, clockwise ? -step : step, out)) return false;
    // The ends are the given points, not their angles' points on the circle a few digits off: a
    // line that goes on from the end then starts where the arc stops, not a hair beside it (a
    // stretch of no length and a direction of rounding, which turned a swept disk's rings).
    out[first] = p0;
    out.back() = p2;
    return true;
}

bool arc_through_points_2d(const Vector3d& p0, const Vector3d& p1, const Vector3d& p2,
                           std::vector<Vector3d>& out) {
    return arc_through_points_2d(p0, p1, p2, out, configured_revolve_segments());
}

bool arc_through_points(const Vector3d& p0, const Vector3d& p1, const Vector3d& p2,
                        std::vector<Vector3d>& out, int revolve_segments) {
    const Spread spread = spread_of(p0, p1, p2);
    if (level(p0, p1, p2, spread)) return arc_through_points_2d(p0, p1, p2, out, revolve_segments);
    Vector3d n = cross(p1 - p0, p2 - p0);
    if (in_line(n.length(), spread)) return false;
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
    const std::size_t first = out.size();
    for (const Vector3d& p : flat)
        out.push_back(m.transformed_point(p));
    if (out.size() > first) {
        out[first] = p0;
        out.back() = p2;
    }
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

namespace {

// The segments as a graph: one entry per distinct end, each segment once.
struct Segment_Net {
    std::vector<Vector3d> points;
    std::vector<std::array<std::size_t, 2>> edges;
    std::vector<std::vector<std::size_t>> edges_at; // per point, its edges in the order added

    bool linked(std::size_t a, std::size_t b) const {
        return std::any_of(edges_at[a].begin(), edges_at[a].end(), [&](std::size_t e) {
            return edges[e][0] == b || edges[e][1] == b;
        });
    }
    void link(std::size_t a, std::size_t b) {
        if (a == b || linked(a, b)) return;
        edges_at[a].push_back(edges.size());
        edges_at[b].push_back(edges.size());
        edges.push_back({a, b});
    }
    std::size_t other_end(std::size_t e, std::size_t p) const { return edges[e][0] == p ? edges[e][1] : edges[e][0]; }
};

Segment_Net net_of(const std::vector<Vector3d>& segments) {
    Segment_Net net;
    Point_Map<std::size_t> index;
    const auto point_index = [&](const Vector3d& p) {
        const auto [entry, fresh] = index.insert(p, net.points.size());
        if (fresh) {
            net.points.push_back(p);
            net.edges_at.emplace_back();
        }
        return entry->second;
    };
    for (std::size_t i = 0; i + 1 < segments.size(); i += 2) {
        const std::size_t a = point_index(segments[i]);
        net.link(a, point_index(segments[i + 1]));
    }
    return net;
}

// Joins the ends met by an odd number of segments in pairs within gap, the nearest pairs first.
void join_loose_ends(Segment_Net& net, double gap) {
    if (!(gap > 0)) return;
    std::vector<std::size_t> loose;
    for (std::size_t p = 0; p < net.points.size(); ++p)
        if (net.edges_at[p].size() % 2 == 1) loose.push_back(p);
    std::sort(loose.begin(), loose.end(), [&](std::size_t a, std::size_t b) { return net.points[a].x < net.points[b].x; });
    struct Pair {
        double distance;
        std::size_t a, b;
    };
    std::vector<Pair> pairs;
    for (std::size_t i = 0; i < loose.size(); ++i) {
        const Vector3d& p = net.points[loose[i]];
        for (std::size_t j = i + 1; j < loose.size() && net.points[loose[j]].x - p.x <= gap; ++j) {
            const double d = distance(p, net.points[loose[j]]);
            if (d <= gap) pairs.push_back({d, loose[i], loose[j]});
        }
    }
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.distance < b.distance; });
    std::vector<char> joined(net.points.size(), 0);
    for (const Pair& pair : pairs) {
        if (joined[pair.a] || joined[pair.b] || net.linked(pair.a, pair.b)) continue;
        net.link(pair.a, pair.b);
        joined[pair.a] = joined[pair.b] = 1;
    }
}

// Walks the unused segments from point to point. A walk that comes back to a point it passed
// gives the loop since then; a walk that runs into a point with no unused segment steps back,
// leaving the segment it came by out. At a point with several unused segments the walk goes on
// along the straightest, so that outlines touching in a point stay apart.
void walk_loops(const Segment_Net& net, std::vector<Point_Loop>& loops) {
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    const std::size_t n = net.points.size();
    std::vector<char> used(net.edges.size(), 0);
    std::vector<std::size_t> place(n, none); // index of a point in the walk
    std::vector<std::size_t> walk;
    const auto next_edge = [&](std::size_t p) {
        std::size_t best = none;
        double straightest = -2;
        for (std::size_t e : net.edges_at[p]) {
            if (used[e]) continue;
            if (walk.size() < 2) return e;
            const Vector3d in = net.points[p] - net.points[walk[walk.size() - 2]];
            const Vector3d out = net.points[net.other_end(e, p)] - net.points[p];
            const double lengths = in.length() * out.length();
            const double straight = lengths > 0 ? in.dot(out) / lengths : -1;
            if (straight > straightest) straightest = straight, best = e;
        }
        return best;
    };
    for (std::size_t start = 0; start < n; ++start) {
        walk.assign(1, start);
        place[start] = 0;
        while (!walk.empty()) {
            const std::size_t p = walk.back();
            const std::size_t e = next_edge(p);
            if (e == none) {
                place[p] = none;
                walk.pop_back();
                continue;
            }
            used[e] = 1;
            const std::size_t q = net.other_end(e, p);
            if (place[q] == none) {
                place[q] = walk.size();
                walk.push_back(q);
                continue;
            }
            Point_Loop loop;
            loop.reserve(walk.size() - place[q] + 1);
            for (std::size_t k = place[q]; k < walk.size(); ++k)
                loop.push_back(net.points[walk[k]]);
            loop.push_back(net.points[q]);
            loops.push_back(std::move(loop));
            for (std::size_t k = place[q] + 1; k < walk.size(); ++k)
                place[walk[k]] = none;
            walk.resize(place[q] + 1);
        }
    }
}

} // namespace

void chain_segments_into_loops(const std::vector<Vector3d>& segments, std::vector<Point_Loop>& loops,
                               double gap) {
    Segment_Net net = net_of(segments);
    join_loose_ends(net, gap);
    walk_loops(net, loops);
}

bool orient_loops_along(const std::vector<Vector3d>& directed, std::vector<Point_Loop>& loops) {
    Point_Map<VectorSet> heads;
    for (std::size_t i = 0; i + 1 < directed.size(); i += 2)
        heads[directed[i]].insert(directed[i + 1]);
    const auto runs = [&](const Vector3d& from, const Vector3d& to) {
        const auto entry = heads.find(from);
        return entry != heads.end() && entry->second.contains(to);
    };
    bool clear = true;
    for (Point_Loop& loop : loops) {
        double along = 0, against = 0;
        for (std::size_t k = 0; k + 1 < loop.size(); ++k) {
            const double length = distance(loop[k], loop[k + 1]);
            if (runs(loop[k], loop[k + 1]))
                along += length;
            else if (runs(loop[k + 1], loop[k]))
                against += length;
        }
        if (against > along) std::reverse(loop.begin(), loop.end());
        clear = clear && std::max(along, against) >= 0.9 * (along + against) && along + against > 0;
    }
    return clear;
}

} // namespace OpenGL
