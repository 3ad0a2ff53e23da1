/*
 * Inserts points one at a time: add_point marks the triangles whose circumcircle reaches the new
 * point, walk_boundary traces the rim of the hole they form, and a fan of triangles from the point
 * to the rim edges fills it. Neighbours are stored as list indexes, so triangles are blanked in
 * place and new ones appended. The walk depends on links that agree from both sides and on corners
 * listed the same way round, so add_point relinks the outer triangles and the fan before it
 * returns.
 */
#include "geometry/triangulator.h"

#include <algorithm>
#include <cmath>

namespace OpenGL {

namespace {

// The boundary walk gives up after this many steps (a hole that does not close is left as walked).
constexpr int max_walk_steps = 600;

bool removed(const Triangulator::IndexTriangle& t) {
    return t.a0 == 0 && t.a1 == 0 && t.a2 == 0;
}

std::uint32_t corner(const Triangulator::IndexTriangle& t, int k) {
    return k == 0 ? t.a0 : k == 1 ? t.a1 : t.a2;
}

// Slot k names the edge from corner k+1 to corner k+2 (modulo 3), the one that leaves out corner
// k.
std::int32_t& neighbour(Triangulator::IndexTriangle& t, int k) {
    return k == 0 ? t.nb0 : k == 1 ? t.nb1 : t.nb2;
}

std::int32_t neighbour(const Triangulator::IndexTriangle& t, int k) {
    return k == 0 ? t.nb0 : k == 1 ? t.nb1 : t.nb2;
}

bool holds(const Triangulator::IndexTriangle& t, std::uint32_t p) {
    return t.a0 == p || t.a1 == p || t.a2 == p;
}

} // namespace

void circumcircle_2d(const Vector3d& p0, const Vector3d& p1, const Vector3d& p2, Vector3d& centre,
                     double& radius) {
    // Four times the signed area. For (0,0), (2,0), (0,2) g is 8, a and b are 4, which gives the
    // centre (1,1) and radius sqrt(2).
    const double g = 2 * ((p1.x - p0.x) * (p2.y - p1.y) - (p1.y - p0.y) * (p2.x - p1.x));
    if (std::fabs(g) < 1e-6) {
        const double min_x = std::min({p0.x, p1.x, p2.x}), max_x = std::max({p0.x, p1.x, p2.x});
        const double min_y = std::min({p0.y, p1.y, p2.y}), max_y = std::max({p0.y, p1.y, p2.y});
        centre = Vector3d((min_x + max_x) / 2, (min_y + max_y) / 2, p0.z);
        radius = std::hypot(max_x - min_x, max_y - min_y) / 2;
        return;
    }
    const double a = (p1.x - p0.x) * (p1.x + p0.x) + (p1.y - p0.y) * (p1.y + p0.y);
    const double b = (p2.x - p0.x) * (p2.x + p0.x) + (p2.y - p0.y) * (p2.y + p0.y);
    centre = Vector3d(((p2.y - p0.y) * a - (p1.y - p0.y) * b) / g,
                      ((p1.x - p0.x) * b - (p2.x - p0.x) * a) / g, p0.z);
    radius = std::hypot(centre.x - p0.x, centre.y - p0.y);
}

Triangulator::Triangulator(double centre_x, double centre_y, double centre_z, double half_size)
    : centre_(centre_x, centre_y, centre_z) {
    const double s = half_size;
    points_ = {centre_ + Vector3d(-s, -s, 0), centre_ + Vector3d(s, -s, 0), centre_ + Vector3d(s, s, 0),
               centre_ + Vector3d(-s, s, 0)};
    // The halves share the diagonal 1-3, opposite the first corner of each, so nb0 links them;
    // both run counter-clockwise.
    triangles_ = {{0, 1, 3, 1, -1, -1}, {2, 3, 1, 0, -1, -1}};
}

std::vector<Triangulator::IndexBoundary> Triangulator::walk_boundary(const std::vector<char>& bad,
                                                                     std::int32_t first_bad) const {
    std::vector<IndexBoundary> boundary;
    std::int32_t m = first_bad;
    int o = 0;
    for (int step = 0; step < max_walk_steps; ++step) {
        const IndexTriangle& t = triangles_[static_cast<std::size_t>(m)];
        const std::int32_t w = neighbour(t, o);
        if (w < 0 || !bad[static_cast<std::size_t>(w)]) {
            // Taking the ends in the triangle's own order makes the next slot's edge start where
            // this one ends.
            boundary.push_back({corner(t, (o + 1) % 3), corner(t, (o + 2) % 3), w});
            o = (o + 1) % 3;
            // With both starting triangles marked the walk yields 1-2, 2-3, 3-0, 0-1 and closes at
            // corner 1.
            if (boundary.back().b == boundary.front().a) break;
        } else {
            const IndexTriangle& next = triangles_[static_cast<std::size_t>(w)];
            // The slot after the shared edge starts at the rim corner just reached, so the walk
            // turns about that corner without skipping an edge.
            o = next.nb0 == m ? 1 : next.nb1 == m ? 2 : 0;
            m = w;
        }
    }
    return boundary;
}

void Triangulator::add_point(const Vector3d& point) {
    const auto k = static_cast<std::uint32_t>(points_.size());
    // Stored even when no triangle takes it, so later points keep the indexes the caller counts
    // on.
    points_.push_back(point);

    std::vector<char> bad(triangles_.size(), 0);
    std::int32_t first_bad = -1, nearest = -1;
    double nearest_d = DBL_MAX;
    for (std::size_t i = 0; i < triangles_.size(); ++i) {
        const IndexTriangle& t = triangles_[i];
        if (removed(t)) continue;
        Vector3d c;
        double r;
        circumcircle_2d(points_[t.a0], points_[t.a1], points_[t.a2], c, r);
        if (std::isnan(r)) continue;
        const double d = std::hypot(point.x - c.x, point.y - c.y) - r;
        if (d < nearest_d) nearest_d = d, nearest = static_cast<std::int32_t>(i);
        // A point on the circle counts as inside, within the tolerance.
        if (d <= 1e-6) {
            bad[i] = 1;
            if (first_bad < 0) first_bad = static_cast<std::int32_t>(i);
        }
    }
    // No circle reaches the point: the triangle with the closest circle is opened instead.
    if (first_bad < 0 && nearest >= 0) {
        bad[static_cast<std::size_t>(nearest)] = 1;
        first_bad = nearest;
    }
    if (first_bad < 0) return;

    const std::vector<IndexBoundary> boundary = walk_boundary(bad, first_bad);
    const auto first_new = static_cast<std::int32_t>(triangles_.size());
    for (const IndexBoundary& e : boundary) {
        const auto t = static_cast<std::int32_t>(triangles_.size());
        triangles_.push_back({k, e.a, e.b, e.outside, -1, -1});
        if (e.outside < 0) continue;
        // Taken after the push_back, which may move the list.
        IndexTriangle& out = triangles_[static_cast<std::size_t>(e.outside)];
        for (int s = 0; s < 3; ++s) {
            std::int32_t& nb = neighbour(out, s);
            if (nb < 0) continue;
            const IndexTriangle& across = triangles_[static_cast<std::size_t>(nb)];
            // The old link is recognised by the edge's two ends, so the marked triangles must keep
            // their corners until this loop is done.
            if (holds(across, e.a) && holds(across, e.b)) nb = t;
        }
    }
    for (std::size_t i = 0; i < bad.size(); ++i) {
        if (bad[i]) triangles_[i] = {0, 0, 0, -1, -1, -1};
    }
    const auto c = static_cast<std::int32_t>(boundary.size());
    for (std::int32_t i = 0; i < c; ++i) {
        IndexTriangle& t = triangles_[static_cast<std::size_t>(first_new + i)];
        // The edge opposite a1 joins e.b to the new point and is shared with the next fan
        // triangle; the one opposite a2 is shared with the previous. Both wrap round: of four, the
        // first has the fourth before it.
        t.nb1 = first_new + (i + 1) % c;
        t.nb2 = first_new + (i + c - 1) % c;
    }
}

void Triangulator::triangles(std::vector<int>& out) const {
    for (const IndexTriangle& t : triangles_) {
        // Removed triangles fail this test too, their corners being 0. Point 4 is the caller's
        // point 0.
        if (t.a0 > 3 && t.a1 > 3 && t.a2 > 3) {
            out.push_back(static_cast<int>(t.a0) - 4);
            out.push_back(static_cast<int>(t.a1) - 4);
            out.push_back(static_cast<int>(t.a2) - 4);
        }
    }
}

} // namespace OpenGL
