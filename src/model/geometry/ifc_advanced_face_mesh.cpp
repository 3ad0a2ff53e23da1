// The curved-surface stage of advanced faces: the boundary loops, made of the
// edges' shared samples, are tessellated in the scaled parameter plane, and the
// triangles are split where the surface bends away from them. Boundary segments
// are never split, so the face keeps exactly the boundary points its neighbours
// have, and the B-rep's mesh closes.
#include "model/geometry/ifc_advanced_brep.h"

#include "model/geometry/ifc_elementary_surfaces.h"

#include "geometry/polygon_routines.h"
#include "geometry/solid.h"
#include "geometry/tessellation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>

namespace {

constexpr int refinement_passes = 8;
constexpr int density_segments = 19;
// A face is not split into more triangles than this.
constexpr std::size_t max_face_triangles = 4000;
// The work plane spans about this much, whatever the surface's parameter units:
// it keeps the tessellator's degenerate-triangle test away from real triangles.
constexpr double work_extent = 1000;
// A chord is split when the surface lies farther than this fraction of its
// length from its midpoint (about a 14 degree turn on a circle).
constexpr double chord_deviation = 0.03;

using Triangle = std::array<int, 3>;

double orientation(const OpenGL::Vector3d& a, const OpenGL::Vector3d& b, const OpenGL::Vector3d& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// True when d lies inside the circle through the counter-clockwise a, b, c.
bool in_circle(const OpenGL::Vector3d& a, const OpenGL::Vector3d& b, const OpenGL::Vector3d& c,
               const OpenGL::Vector3d& d) {
    const double ax = a.x - d.x, ay = a.y - d.y, bx = b.x - d.x, by = b.y - d.y, cx = c.x - d.x,
                 cy = c.y - d.y;
    const double det = (ax * ax + ay * ay) * (bx * cy - cx * by) - (bx * bx + by * by) * (ax * cy - cx * ay) +
                       (cx * cx + cy * cy) * (ax * by - bx * ay);
    return det > 1e-12 * work_extent * work_extent * work_extent * work_extent;
}

std::uint64_t edge_key(int a, int b) {
    const auto lo = static_cast<std::uint32_t>(std::min(a, b)),
               hi = static_cast<std::uint32_t>(std::max(a, b));
    return (std::uint64_t{lo} << 32) | hi;
}

// The triangles on either side of each edge (-1 for none).
std::unordered_map<std::uint64_t, std::array<int, 2>> edge_triangles(const std::vector<Triangle>& triangles) {
    std::unordered_map<std::uint64_t, std::array<int, 2>> edges;
    edges.reserve(triangles.size() * 2);
    for (std::size_t t = 0; t < triangles.size(); ++t)
        for (int k = 0; k < 3; ++k) {
            auto [entry, fresh] = edges.try_emplace(edge_key(triangles[t][k], triangles[t][(k + 1) % 3]),
                                                    std::array<int, 2>{-1, -1});
            entry->second[entry->second[0] < 0 ? 0 : 1] = static_cast<int>(t);
        }
    return edges;
}

// The corner of t that is not on the edge (a, b), and t turned so that it starts a, b.
int opposite(Triangle& t, int a, int b) {
    for (int k = 0; k < 3; ++k)
        if (t[k] == a && t[(k + 1) % 3] == b) {
            std::rotate(t.begin(), t.begin() + k, t.end());
            return t[2];
        }
    return -1;
}

// The faults of a face's mesh: a side used twice the same way round, an inner
// side without its second triangle, or a boundary segment with none or two.
int mesh_faults(const std::vector<Triangle>& triangles, const std::vector<std::uint64_t>& boundary) {
    std::unordered_map<std::uint64_t, std::array<int, 2>> sides;
    sides.reserve(triangles.size() * 2);
    for (const Triangle& t : triangles)
        for (int k = 0; k < 3; ++k) {
            const int a = t[k], b = t[(k + 1) % 3];
            ++sides[edge_key(a, b)][a < b ? 0 : 1];
        }
    int faults = 0;
    for (const auto& [key, uses] : sides) {
        const bool on_boundary = std::binary_search(boundary.begin(), boundary.end(), key);
        if (uses[0] > 1 || uses[1] > 1 || (!on_boundary && uses[0] + uses[1] != 2)) ++faults;
    }
    for (const std::uint64_t key : boundary)
        if (sides.find(key) == sides.end()) ++faults;
    return faults;
}

} // namespace

// The mesh of one curved face while it is refined: work-plane points (the scaled
// parameters), their parameters and 3-D points, and counter-clockwise triangles.
struct Ifc_Advanced_Face::Face_Mesh {
    std::vector<OpenGL::Vector3d> work;
    std::vector<OpenGL::Vector3d> parameters;
    std::vector<OpenGL::Vector3d> points;
    std::vector<Triangle> triangles;
    std::vector<std::uint64_t> boundary;
    // The verdicts of bends, by edge and by triangle: a point index names the same
    // point for the whole build, so a chord keeps its verdict from pass to pass.
    std::unordered_map<std::uint64_t, bool> bending;
    double scale_u = 1, scale_v = 1;
    bool sphere = false;

    int add(const OpenGL::Vector3d& parameter, const OpenGL::Vector3d& point) {
        parameters.push_back(parameter);
        points.push_back(point);
        work.emplace_back(parameter.x * scale_u, parameter.y * scale_v, 0);
        return static_cast<int>(points.size()) - 1;
    }
    bool on_boundary(std::uint64_t key) const {
        return std::binary_search(boundary.begin(), boundary.end(), key);
    }
};

// The lengths of the 19-segment iso-lines one step in from the corner (umin, vmin).
void Ifc_Advanced_Face::iso_lengths(double& lu, double& lv) {
    const double umin = param_min.u, vmin = param_min.v;
    const double du = (param_max.u - umin) / density_segments, dv = (param_max.v - vmin) / density_segments;
    lu = 0;
    lv = 0;
    for (int m = 1; m <= density_segments; ++m) {
        lu += OpenGL::distance(surface_point(umin + m * du, vmin + dv),
                               surface_point(umin + (m - 1) * du, vmin + dv));
        lv += OpenGL::distance(surface_point(umin + du, vmin + m * dv),
                               surface_point(umin + du, vmin + (m - 1) * dv));
    }
}

bool Ifc_Advanced_Face::set_density() {
    const double umin = param_min.u, vmin = param_min.v;
    const double big_u = std::fabs(param_max.u - umin), big_v = std::fabs(param_max.v - vmin);
    double lu = 0, lv = 0;
    iso_lengths(lu, lv);
    const double su_step = std::max(0.01, std::min(surface_->u_step(), big_u));
    const double sv_step = std::max(0.01, std::min(surface_->v_step(), big_v));
    step = std::min(su_step, sv_step);
    flatness = 0.91;
    if (dynamic_cast<Ifc_Cylindrical_Surface*>(surface_) != nullptr) {
        lv = std::max(0.001, lu / 2);
        if (lv > 0.1) lv = 0.07;
        flatness = 0.9;
    } else if (dynamic_cast<Ifc_Toroidal_Surface*>(surface_) != nullptr) {
        flatness = 0.9;
    }
    if (dynamic_cast<Ifc_Spherical_Surface*>(surface_) != nullptr ||
        dynamic_cast<Ifc_Toroidal_Surface*>(surface_) != nullptr) {
        // Lengths in the file's unit have no floor on a sphere or a torus: a ball of a
        // metre, of a thousand millimetres and of 3.28 feet are meshed alike.
        if (!(lu > 0 && lv > 0) || big_u < 1e-6 || big_v < 1e-6) return false;
        min_edge = std::min(lu, lv) / 20;
    } else {
        if (std::fabs(lu) < 0.0001 || std::fabs(lv) < 0.0001 || big_u < 1e-6 || big_v < 1e-6) return false;
        min_edge = std::max(0.0001, std::min(lu, lv) / 20);
    }
    const double su = (big_u / lu) / (big_v / lv);
    param_scale = OpenGL::Vector3d(su, 1, 1);
    if (big_v < 1 && su > 1) param_scale = OpenGL::Vector3d(1, 1 / su, 1);
    return std::isfinite(su) && su > 0;
}

// The loops go through the polygon tessellator in the work plane; its triangles
// use the loop points themselves, so every boundary segment is a triangle edge.
void Ifc_Advanced_Face::tessellate_loops(Face_Mesh& m, const Face_Loop& outer,
                                         const std::vector<Face_Loop>& holes) {
    std::vector<std::vector<int>> loops;
    const auto add_loop = [&m, &loops](const Face_Loop& loop) {
        std::vector<int> indexes;
        for (std::size_t i = 0; i < loop.points.size(); ++i)
            indexes.push_back(m.add(loop.parameters[i], loop.points[i]));
        for (std::size_t i = 0; i < indexes.size(); ++i)
            m.boundary.push_back(edge_key(indexes[i], indexes[(i + 1) % indexes.size()]));
        loops.push_back(std::move(indexes));
    };
    add_loop(outer);
    for (const Face_Loop& hole : holes)
        if (hole.points.size() >= 3) add_loop(hole);
    std::sort(m.boundary.begin(), m.boundary.end());
    std::map<std::pair<double, double>, int> index_of;
    for (std::size_t i = 0; i < m.work.size(); ++i)
        index_of.emplace(std::make_pair(m.work[i].x, m.work[i].y), static_cast<int>(i));
    OpenGL::Solid flat;
    OpenGL::tess_begin_polygon(flat);
    for (std::size_t l = 0; l < loops.size(); ++l) {
        if (l > 0) OpenGL::tess_next_contour();
        for (int i : loops[l])
            OpenGL::tess_vertex(&m.work[static_cast<std::size_t>(i)]);
    }
    OpenGL::tess_end_polygon();
    const auto index = [&](const OpenGL::Vector3d& w) {
        const auto found = index_of.find(std::make_pair(w.x, w.y));
        if (found != index_of.end()) return found->second;
        // Where loops cross, the tessellator makes a point of its own.
        const OpenGL::Vector3d parameter(w.x / m.scale_u, w.y / m.scale_v, 0);
        const int i = m.add(parameter, surface_point(parameter.x, parameter.y));
        index_of.emplace(std::make_pair(w.x, w.y), i);
        return i;
    };
    for (const OpenGL::Face* f = flat.first_face; f != nullptr; f = f->next) {
        Triangle t{index(f->p0), index(f->p1), index(f->p2)};
        const auto& w = m.work;
        const OpenGL::Vector3d &a = w[static_cast<std::size_t>(t[0])], &b = w[static_cast<std::size_t>(t[1])],
                               &c = w[static_cast<std::size_t>(t[2])];
        const double turn = orientation(a, b, c);
        // Slivers along a straight run of loop points come out of the tessellator
        // when the run's parameters differ in the last bits; they are flat.
        const double longest = std::max({(b - a).dot(b - a), (c - b).dot(c - b), (a - c).dot(a - c)});
        if (std::fabs(turn) <= 1e-9 * longest) continue;
        if (turn < 0) std::swap(t[1], t[2]);
        m.triangles.push_back(t);
    }
    restore_boundary_chains(m, loops);
}

// A rim of a cylinder lies on one line of the parameter plane. The tessellator
// covers such a straight run of loop points with one long triangle edge and
// drops the flat triangles in between; that triangle becomes a fan over the
// run's points again, so that every boundary segment is a triangle edge.
void Ifc_Advanced_Face::restore_boundary_chains(Face_Mesh& m, const std::vector<std::vector<int>>& loops) {
    std::vector<int> next(m.points.size(), -1), previous(m.points.size(), -1);
    for (const std::vector<int>& loop : loops)
        for (std::size_t i = 0; i < loop.size(); ++i) {
            next[static_cast<std::size_t>(loop[i])] = loop[(i + 1) % loop.size()];
            previous[static_cast<std::size_t>(loop[(i + 1) % loop.size()])] = loop[i];
        }
    const double tolerance = 1e-7 * work_extent;
    // The loop points strictly between from and to along step, when all of them
    // lie on the segment in order; empty otherwise.
    const auto run = [&](int from, int to, const std::vector<int>& step) {
        std::vector<int> inner;
        const OpenGL::Vector3d& a = m.work[static_cast<std::size_t>(from)];
        const OpenGL::Vector3d d = m.work[static_cast<std::size_t>(to)] - a;
        const double length = std::sqrt(d.dot(d));
        double along = 0;
        for (int i = step[static_cast<std::size_t>(from)]; i != to; i = step[static_cast<std::size_t>(i)]) {
            if (i < 0 || inner.size() >= next.size() || length == 0) return std::vector<int>{};
            const OpenGL::Vector3d e = m.work[static_cast<std::size_t>(i)] - a;
            const double s = e.dot(d) / length;
            if (std::fabs(orientation(a, a + d, a + e)) > tolerance * length || s <= along || s >= length)
                return std::vector<int>{};
            along = s;
            inner.push_back(i);
        }
        return inner;
    };
    for (int round = 0; round < 4; ++round) {
        const auto edges = edge_triangles(m.triangles);
        const std::size_t count = m.triangles.size();
        bool changed = false;
        for (std::size_t t = 0; t < count; ++t)
            for (int k = 0; k < 3; ++k) {
                Triangle tri = m.triangles[t];
                const int p = tri[k], q = tri[(k + 1) % 3];
                const std::uint64_t key = edge_key(p, q);
                const auto sides = edges.find(key);
                if (sides == edges.end() || sides->second[1] >= 0 || m.on_boundary(key)) continue;
                if (static_cast<std::size_t>(std::max(p, q)) >= next.size() ||
                    next[static_cast<std::size_t>(p)] < 0 || next[static_cast<std::size_t>(q)] < 0)
                    continue;
                std::vector<int> inner = run(p, q, next);
                if (inner.empty()) inner = run(p, q, previous);
                if (inner.empty()) continue;
                const int x = opposite(tri, p, q);
                m.triangles[t] = Triangle{p, inner.front(), x};
                for (std::size_t i = 0; i + 1 < inner.size(); ++i)
                    m.triangles.push_back(Triangle{inner[i], inner[i + 1], x});
                m.triangles.push_back(Triangle{inner.back(), q, x});
                changed = true;
                break;
            }
        if (!changed) break;
    }
}

// A chord of the mesh bends when the surface above its parameter midpoint lies
// off the chord's midpoint by more than chord_deviation of its length.
bool Ifc_Advanced_Face::bends(Face_Mesh& m, const int* corners, int count) {
    std::array<std::uint64_t, 3> sorted{0, 0, 0};
    for (int k = 0; k < count; ++k)
        sorted[static_cast<std::size_t>(k)] = static_cast<std::uint32_t>(corners[k]) + 1u;
    // Two or three keys: sorted by hand (std::sort over a part of the array
    // trips the optimiser's bounds warning).
    if (sorted[0] > sorted[1]) std::swap(sorted[0], sorted[1]);
    if (count > 2) {
        if (sorted[1] > sorted[2]) std::swap(sorted[1], sorted[2]);
        if (sorted[0] > sorted[1]) std::swap(sorted[0], sorted[1]);
    }
    const std::uint64_t key = (sorted[0] << 42) | (sorted[1] << 21) | sorted[2];
    const auto known = m.bending.find(key);
    if (known != m.bending.end()) return known->second;
    const bool verdict = chord_bends(m, corners, count);
    m.bending.emplace(key, verdict);
    return verdict;
}

// A triangle two of whose corners are both ends of a sphere's pole in the parameter
// plane is a sliver whose centroid gives another such triangle: it is split along
// its other sides only.
bool Ifc_Advanced_Face::chord_bends(const Face_Mesh& m, const int* corners, int count) {
    OpenGL::Vector3d parameter(0, 0, 0), middle(0, 0, 0);
    double size = 0, spread = 0;
    for (int k = 0; k < count; ++k) {
        const auto i = static_cast<std::size_t>(corners[k]),
                   j = static_cast<std::size_t>(corners[(k + 1) % count]);
        if (count == 3 && m.sphere && m.points[i] == m.points[j]) return false;
        parameter += m.parameters[i];
        middle += m.points[i];
        size = std::max(size, OpenGL::distance(m.points[i], m.points[j]));
        spread = std::max(spread, OpenGL::distance(m.work[i], m.work[j]));
    }
    if (size < 2 * min_edge || spread < 1e-6 * work_extent) return false;
    parameter = OpenGL::Vector3d::scaled(parameter, 1.0 / count);
    middle = OpenGL::Vector3d::scaled(middle, 1.0 / count);
    const OpenGL::Vector3d q = surface_point(parameter.x, parameter.y);
    return OpenGL::distance(q, middle) > chord_deviation * size;
}

// One pass: every triangle splits its longest bending inner edge together with
// the triangle beyond it, or, with no such edge, takes its centroid when it
// bends; each triangle changes at most once. The number of points added.
int Ifc_Advanced_Face::split_bending(Face_Mesh& m) {
    const auto edges = edge_triangles(m.triangles);
    const std::size_t count = m.triangles.size();
    std::vector<char> used(count, 0);
    int added = 0;
    for (std::size_t t = 0; t < count; ++t) {
        if (used[t]) continue;
        Triangle tri = m.triangles[t];
        int best = -1;
        double longest = 0;
        for (int k = 0; k < 3; ++k) {
            const int pair[2] = {tri[k], tri[(k + 1) % 3]};
            const std::uint64_t key = edge_key(pair[0], pair[1]);
            const auto& sides = edges.at(key);
            const int other = sides[0] == static_cast<int>(t) ? sides[1] : sides[0];
            if (other < 0 || used[static_cast<std::size_t>(other)] || m.on_boundary(key) ||
                !bends(m, pair, 2))
                continue;
            const double length = OpenGL::distance(m.points[static_cast<std::size_t>(pair[0])],
                                                   m.points[static_cast<std::size_t>(pair[1])]);
            // On a sphere, sides of one length but for the last bits (the file's unit
            // rounds them apart) go to the first of them.
            if (length > longest * (m.sphere ? 1 + 1e-9 : 1.0)) {
                longest = length;
                best = k;
            }
        }
        if (best >= 0) {
            const int a = tri[best], b = tri[(best + 1) % 3];
            const std::array<int, 2>& sides = edges.at(edge_key(a, b));
            const auto u = static_cast<std::size_t>(sides[0] == static_cast<int>(t) ? sides[1] : sides[0]);
            Triangle first = m.triangles[t], second = m.triangles[u];
            const int r = opposite(first, a, b), s = opposite(second, b, a);
            if (r < 0 || s < 0) continue;
            const OpenGL::Vector3d parameter = OpenGL::Vector3d::scaled(
                m.parameters[static_cast<std::size_t>(a)] + m.parameters[static_cast<std::size_t>(b)], 0.5);
            const int c = m.add(parameter, surface_point(parameter.x, parameter.y));
            m.triangles[t] = Triangle{a, c, r};
            m.triangles[u] = Triangle{b, c, s};
            m.triangles.push_back(Triangle{c, b, r});
            m.triangles.push_back(Triangle{c, a, s});
            used[t] = used[u] = 1;
            ++added;
        } else if (bends(m, tri.data(), 3)) {
            OpenGL::Vector3d parameter(0, 0, 0);
            for (int i : tri)
                parameter += m.parameters[static_cast<std::size_t>(i)];
            parameter = OpenGL::Vector3d::scaled(parameter, 1.0 / 3);
            const int c = m.add(parameter, surface_point(parameter.x, parameter.y));
            m.triangles[t] = Triangle{tri[0], tri[1], c};
            m.triangles.push_back(Triangle{tri[1], tri[2], c});
            m.triangles.push_back(Triangle{tri[2], tri[0], c});
            used[t] = 1;
            ++added;
        }
    }
    return added;
}

// Inner edges are flipped towards the Delaunay triangulation of the work plane
// (boundary edges stay), so that splitting does not leave slivers behind.
void Ifc_Advanced_Face::flip_to_delaunay(Face_Mesh& m) {
    constexpr int sweeps = 4;
    const double least_turn = 1e-12 * work_extent * work_extent;
    const auto& w = m.work;
    const auto at = [&w](int i) -> const OpenGL::Vector3d& { return w[static_cast<std::size_t>(i)]; };
    for (int sweep = 0; sweep < sweeps; ++sweep) {
        const auto edges = edge_triangles(m.triangles);
        std::vector<char> touched(m.triangles.size(), 0);
        int flips = 0;
        for (const auto& [key, sides] : edges) {
            if (sides[1] < 0 || m.on_boundary(key)) continue;
            const auto t1 = static_cast<std::size_t>(sides[0]), t2 = static_cast<std::size_t>(sides[1]);
            if (touched[t1] || touched[t2]) continue;
            int a = static_cast<int>(key >> 32), b = static_cast<int>(key & 0xffffffffu);
            Triangle first = m.triangles[t1], second = m.triangles[t2];
            int r = opposite(first, a, b);
            if (r < 0) {
                std::swap(a, b);
                r = opposite(first, a, b);
            }
            const int s = opposite(second, b, a);
            if (r < 0 || s < 0 || !in_circle(at(a), at(b), at(r), at(s))) continue;
            if (orientation(at(r), at(a), at(s)) <= least_turn ||
                orientation(at(s), at(b), at(r)) <= least_turn)
                continue;
            m.triangles[t1] = Triangle{r, a, s};
            m.triangles[t2] = Triangle{s, b, r};
            touched[t1] = touched[t2] = 1;
            ++flips;
        }
        if (flips == 0) break;
    }
}

bool Ifc_Advanced_Face::tessellate_curved(OpenGL::Solid& solid, const Face_Loop& outer,
                                          const std::vector<Face_Loop>& holes) {
    if (!set_density()) return true;
    // The work plane measures u and v by the lengths they span on the surface, so
    // that its Delaunay flips judge triangle shapes about as they look in 3-D.
    Face_Mesh m;
    double lu = 0, lv = 0;
    iso_lengths(lu, lv);
    const double big_u = std::fabs(param_max.u - param_min.u), big_v = std::fabs(param_max.v - param_min.v);
    double su = lu / big_u, sv = lv / big_v;
    // On a sphere u and v are angles of one length at the equator. Taken as they
    // are, the work plane is free of the file's length unit, and the parallels near
    // a pole, short as they are, do not squeeze the whole face along u.
    m.sphere = dynamic_cast<Ifc_Spherical_Surface*>(surface_) != nullptr;
    if (m.sphere) su = sv = 1;
    if (!(su > 0 && sv > 0 && std::isfinite(su) && std::isfinite(sv))) {
        su = 1 / param_scale.x;
        sv = 1 / param_scale.y;
    }
    const double fit = work_extent / std::max(big_u * su, big_v * sv);
    if (!std::isfinite(fit) || fit <= 0) return true;
    m.scale_u = fit * su;
    m.scale_v = fit * sv;
    tessellate_loops(m, outer, holes);
    if (mesh_faults(m.triangles, m.boundary) != 0) return false;
    flip_to_delaunay(m);
    for (int pass = 0; pass < refinement_passes && m.triangles.size() < max_face_triangles; ++pass) {
        if (split_bending(m) == 0) break;
        flip_to_delaunay(m);
    }
    // Counter-clockwise in (u, v) faces along the surface normal; a face whose
    // SameSense is false faces the other way, so its triangles are turned. (The
    // loops' directions are not used: files get them wrong more often.)
    const bool reversed = !SameSense;
    for (const Triangle& t : m.triangles) {
        const OpenGL::Vector3d& x0 = m.points[static_cast<std::size_t>(t[0])];
        const OpenGL::Vector3d& x1 = m.points[static_cast<std::size_t>(t[reversed ? 2 : 1])];
        const OpenGL::Vector3d& x2 = m.points[static_cast<std::size_t>(t[reversed ? 1 : 2])];
        solid.add_triangle(x0, x1, x2);
        const OpenGL::Vector3d* corners[3] = {&x0, &x1, &x2};
        for (int k = 0; k < 3; ++k) {
            if (OpenGL::Vector3d::near_equal(*corners[k], *corners[(k + 1) % 3])) continue;
            solid.edges.push_back(*corners[k]);
            solid.edges.push_back(*corners[(k + 1) % 3]);
        }
    }
    solid.oriented = 1;
    solid.edges_simplified = 1;
    return true;
}
