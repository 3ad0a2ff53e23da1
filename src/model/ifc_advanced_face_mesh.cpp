// The curved-surface stage of advanced faces: thinned boundary loops are
// triangulated in the scaled parameter plane and refined where the surface bends
// away from a triangle or a boundary segment is missing.
#include "model/ifc_advanced_brep.h"

#include "model/ifc_elementary_surfaces.h"

#include "geometry/polygon_routines.h"
#include "geometry/triangulator.h"

#include <algorithm>
#include <cmath>

namespace {

// This caps the interior refinement: the pass counter in tessellate_curved runs from 9 down to 0,
// and one more triangulation follows the loop.
constexpr int refinement_passes = 10;
constexpr int density_segments = 19;

OpenGL::Vector3d unit(OpenGL::Vector3d v) {
    v.normalize();
    return v;
}

OpenGL::Vector3d centroid(const OpenGL::Vector3d& a, const OpenGL::Vector3d& b, const OpenGL::Vector3d& c) {
    return OpenGL::Vector3d((a.x + b.x + c.x) * 0.3333333333333333, (a.y + b.y + c.y) * 0.3333333333333333,
                            (a.z + b.z + c.z) * 0.3333333333333333);
}

// The reference axis (0, 1, 0) is arbitrary, because thin_loop only ever compares two of these
// angles with each other.
double direction_angle(const OpenGL::Vector3d& d) {
    return OpenGL::ccw_angle_2d(d, OpenGL::Vector3d(0, 1, 0));
}

OpenGL::Vector3d scaled_point(const OpenGL::Vector3d& p, const OpenGL::Vector3d& scale) {
    return OpenGL::Vector3d(p.x / scale.x, p.y / scale.y, p.z / scale.z);
}

// A point must get the same index in the triangulator as in mesh_points, since the refiners and
// the output loop use triangle indices directly on pts. So from has to be the size before the
// latest points were appended. Only the triangulator sees scaled coordinates; mesh_points stays
// unscaled.
void add_points(OpenGL::Triangulator& triangulator, const Face_Loop& mesh_points, std::size_t from,
                const OpenGL::Vector3d& scale) {
    for (std::size_t i = from; i < mesh_points.parameters.size(); ++i)
        triangulator.add_point(scaled_point(mesh_points.parameters[i], scale));
}

} // namespace

// The test runs in unscaled parameters. A point on the outer loop counts as inside, and without
// inner loops the outer test alone decides.
bool Ifc_Advanced_Face::in_domain(const OpenGL::Vector3d& p, const Face_Loop& outer,
                                  const std::vector<Face_Loop>& inner) const {
    if (!OpenGL::point_in_or_on_polygon(p, outer.parameters)) return false;
    for (const Face_Loop& loop : inner)
        if (OpenGL::point_in_polygon(p, loop.parameters)) return false;
    return true;
}

// Needs param_min and param_max already widened by the bounds. It derives step, min_edge, flatness
// and param_scale, which thinning and refinement read; on false the face gets no triangles.
bool Ifc_Advanced_Face::set_density() {
    const double umin = param_min.u, vmin = param_min.v;
    const double big_u = std::fabs(param_max.u - umin), big_v = std::fabs(param_max.v - vmin);
    const double du = big_u / density_segments, dv = big_v / density_segments;
    double lu = 0, lv = 0;
    // Sums 19 chords along each direction to estimate the surface's length there. The lines run
    // one step inside the minimum edges, so an edge that collapses to a point does not yield a
    // zero length.
    for (int m = 1; m <= density_segments; ++m) {
        lu += OpenGL::distance(surface_point(umin + m * du, vmin + dv),
                               surface_point(umin + (m - 1) * du, vmin + dv));
        lv += OpenGL::distance(surface_point(umin + du, vmin + m * dv),
                               surface_point(umin + du, vmin + (m - 1) * dv));
    }
    // Each step is capped by the range and then floored at 0.01: a u_step of 0.5 over a range of
    // 0.2 gives 0.2, over a range of 0.004 it gives 0.01.
    const double su_step = std::max(0.01, std::min(surface_->u_step(), big_u));
    const double sv_step = std::max(0.01, std::min(surface_->v_step(), big_v));
    step = std::min(su_step, sv_step);
    flatness = 0.91;
    if (dynamic_cast<Ifc_Cylindrical_Surface*>(surface_) != nullptr) {
        // The measured lv is replaced by half of lu, within limits: lu 0.15 gives 0.075, while lu
        // 3 gives 1.5, which drops to 0.07.
        lv = std::max(0.001, lu / 2);
        if (lv > 0.1) lv = 0.07;
        flatness = 0.9;
    } else if (dynamic_cast<Ifc_Toroidal_Surface*>(surface_) != nullptr) {
        lu = 0.3;
        lv = 0.3;
        flatness = 0.9;
    }
    // lu, lv and big_v become divisors below, so a collapsed length or range has to leave here.
    if (std::fabs(lu) < 0.0001 || std::fabs(lv) < 0.0001 || big_u < 1e-6 || big_v < 1e-6) return false;
    min_edge = std::max(0.0001, std::min(lu, lv) / 20);
    // su compares parameter per unit of length in u with that in v. With u 6 over length 3 and v 4
    // over length 1, su is 2 / 4 = 0.5; the scaled ranges are then 12 and 4, the same 3 to 1 as
    // the lengths.
    const double su = (big_u / lu) / (big_v / lv);
    param_scale = OpenGL::Vector3d(su, 1, 1);
    // Keeps the same proportion but stretches a short v range instead of shrinking u: su 4 makes
    // the v scale 0.25, so v is multiplied by 4.
    if (big_v < 1 && su > 1) param_scale = OpenGL::Vector3d(1, 1 / su, 1);
    return std::isfinite(su) && su > 0;
}

// Appends to out, so several loops can share one point set. The first sample is always kept; a
// later one is kept only where the loop bends. Directions are compared with those at the last kept
// sample, so small turns add up: at flatness 0.91, about 24 degrees, an arc turning 10 degrees per
// sample keeps a point after 30.
void Ifc_Advanced_Face::thin_loop(Face_Loop& out, const Face_Loop& loop) {
    const std::vector<OpenGL::Vector3d>& l = loop.parameters;
    const std::vector<OpenGL::Vector3d>& y = loop.points;
    const std::size_t n = l.size();
    if (n == 0) return;
    out.parameters.push_back(l[0]);
    out.points.push_back(y[0]);
    if (n == 1) return;
    OpenGL::Vector3d last_l = l[0], last_y = y[0];
    double reference_angle = direction_angle(l[1] - l[0]);
    OpenGL::Vector3d reference_direction = unit(y[1] - y[0]);
    for (std::size_t i = 1; i < n; ++i) {
        const std::size_t next = (i + 1) % n;
        const double a = direction_angle(l[next] - l[i]);
        const OpenGL::Vector3d d3 = unit(y[next] - y[i]);
        const double turn = OpenGL::angle_difference(reference_angle, a);
        // A full reversal in 3-D has a dot product of -1, which the absolute value reads as
        // straight; only the turn in the parameter plane can reveal it.
        const bool bends = std::fabs(turn) > 1.0 || std::fabs(reference_direction.dot(d3)) < flatness;
        // A visible turn in the parameter plane waives the distances. They matter where the loop
        // runs straight in (u, v) but curves in space.
        const bool apart = std::fabs(turn) > 0.01 || (OpenGL::distance(y[i], last_y) >= min_edge &&
                                                      OpenGL::distance(l[i], last_l) >= step);
        if (!bends || !apart) continue;
        out.parameters.push_back(l[i]);
        out.points.push_back(y[i]);
        last_l = l[i];
        last_y = y[i];
        reference_angle = a;
        reference_direction = d3;
    }
}

// Tests each triangle's centroid and appends it where the surface leaves the triangle. Points are
// only added at the end, so the indices in triangles stay valid throughout.
void Ifc_Advanced_Face::refine_interior(Face_Loop& pts, const std::vector<int>& triangles,
                                        const Face_Loop& outer, const std::vector<Face_Loop>& inner) {
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
        const auto i0 = static_cast<std::size_t>(triangles[t]),
                   i1 = static_cast<std::size_t>(triangles[t + 1]),
                   i2 = static_cast<std::size_t>(triangles[t + 2]);
        const OpenGL::Vector3d a3 = pts.points[i0], b3 = pts.points[i1], e3 = pts.points[i2];
        if (OpenGL::distance(b3, a3) < min_edge || OpenGL::distance(e3, b3) < min_edge ||
            OpenGL::distance(e3, a3) < min_edge)
            continue;
        const OpenGL::Vector3d a = pts.parameters[i0], b = pts.parameters[i1], c = pts.parameters[i2];
        const OpenGL::Vector3d m = centroid(a, b, c);
        if (OpenGL::distance(m, a) < step || OpenGL::distance(m, b) < step || OpenGL::distance(m, c) < step)
            continue;
        if (!in_domain(m, outer, inner)) continue;
        const OpenGL::Vector3d nf = unit(OpenGL::cross(unit(b3 - a3), unit(e3 - a3)));
        const OpenGL::Vector3d q = surface_point(m.x, m.y);
        // If q lies in the triangle's plane, the triangle q, b3, e3 has a parallel normal and the
        // dot product is 1 in size. The further the surface bulges, the more it tilts and the
        // smaller the value gets.
        const OpenGL::Vector3d ns = unit(OpenGL::cross(unit(b3 - q), unit(e3 - q)));
        if (std::fabs(nf.dot(ns)) < flatness && OpenGL::distance(q, a3) >= min_edge &&
            OpenGL::distance(q, b3) >= min_edge && OpenGL::distance(q, e3) >= min_edge) {
            pts.points.push_back(q);
            pts.parameters.push_back(m);
        }
    }
}

// The triangulator receives points but no segments, so a loop segment may be missing from its
// result. A segment counts as present when its midpoint lies on some triangle side; otherwise the
// midpoint is added and takes effect at the next triangulation.
void Ifc_Advanced_Face::refine_boundary(Face_Loop& pts, const std::vector<int>& triangles,
                                        const std::vector<OpenGL::Vector3d>& loop) {
    const std::size_t n = loop.size();
    if (n == 0) return;
    for (std::size_t i = 0; i <= n; ++i) {
        const OpenGL::Vector3d& p = loop[i % n];
        const OpenGL::Vector3d m = p + OpenGL::Vector3d::scaled(loop[(i + 1) % n] - p, 0.5);
        bool held = false;
        for (std::size_t t = 0; t + 2 < triangles.size() && !held; t += 3) {
            const OpenGL::Vector3d& a = pts.parameters[static_cast<std::size_t>(triangles[t])];
            const OpenGL::Vector3d& b = pts.parameters[static_cast<std::size_t>(triangles[t + 1])];
            const OpenGL::Vector3d& c = pts.parameters[static_cast<std::size_t>(triangles[t + 2])];
            held = OpenGL::point_between(a, b, m) || OpenGL::point_between(b, c, m) ||
                   OpenGL::point_between(a, c, m);
        }
        if (held) continue;
        pts.parameters.push_back(m);
        pts.points.push_back(surface_point(m.x, m.y));
    }
}

void Ifc_Advanced_Face::tessellate_curved(OpenGL::Solid& solid, const Face_Loop& outer,
                                          const std::vector<Face_Loop>& inner) {
    if (!set_density()) return;
    Face_Loop pts;
    thin_loop(pts, outer);
    for (const Face_Loop& loop : inner)
        thin_loop(pts, loop);
    const double su = param_scale.x, sv = param_scale.y;
    const double big_u = std::fabs(param_max.u - param_min.u), big_v = std::fabs(param_max.v - param_min.v);
    // Centre and size are in scaled coordinates, like the points. Dividing the larger range by the
    // smaller scale covers both directions: ranges 6 and 4 with scales 0.5 and 1 give 36.01 for
    // points at most 12 apart in u.
    OpenGL::Triangulator triangulator((param_min.u + param_max.u) / 2 / su,
                                      (param_min.v + param_max.v) / 2 / sv, 0,
                                      std::max(big_u, big_v) / std::min(su, sv) * 3 + 0.01);
    add_points(triangulator, pts, 0, param_scale);
    std::vector<int> triangles;
    for (int r = refinement_passes - 1;; --r) {
        triangles.clear();
        triangulator.triangles(triangles);
        std::size_t before = pts.parameters.size();
        refine_interior(pts, triangles, outer, inner);
        add_points(triangulator, pts, before, param_scale);
        // A pass without new interior points would repeat itself, so it skips to the closing
        // boundary step.
        if (pts.parameters.size() == before) r = 0;
        if (r <= 1) {
            before = pts.parameters.size();
            refine_boundary(pts, triangles, outer.parameters);
            for (const Face_Loop& loop : inner)
                refine_boundary(pts, triangles, loop.parameters);
            add_points(triangulator, pts, before, param_scale);
        }
        if (r <= 0) break;
    }
    // The last boundary midpoints came after the previous triangulation, so it has to be run
    // again.
    triangles.clear();
    triangulator.triangles(triangles);
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
        const auto i0 = static_cast<std::size_t>(triangles[t]),
                   i1 = static_cast<std::size_t>(triangles[t + 1]),
                   i2 = static_cast<std::size_t>(triangles[t + 2]);
        const OpenGL::Vector3d &a = pts.parameters[i0], &b = pts.parameters[i1], &c = pts.parameters[i2];
        const OpenGL::Vector3d g = centroid(a, b, c);
        if (std::isnan(g.x) || std::isnan(g.y)) continue;
        const auto nudged = [&g](const OpenGL::Vector3d& p) {
            return p + OpenGL::Vector3d::scaled(g - p, 1e-8);
        };
        // The triangulation also fills notches and holes. Corners usually lie on a loop, where
        // inside and outside meet, so each is moved slightly towards the centroid to test the
        // triangle's own side.
        if (!in_domain(g, outer, inner) || !in_domain(nudged(a), outer, inner) ||
            !in_domain(nudged(b), outer, inner) || !in_domain(nudged(c), outer, inner))
            continue;
        // Counter-clockwise in (u, v) faces along the surface normal; a face whose
        // SameSense is false faces the other way, so its triangles are turned.
        const OpenGL::Vector3d &x0 = pts.points[i0], &x1 = SameSense ? pts.points[i1] : pts.points[i2],
                               &x2 = SameSense ? pts.points[i2] : pts.points[i1];
        solid.add_triangle(x0, x1, x2);
        const OpenGL::Vector3d corners[3] = {x0, x1, x2};
        for (int k = 0; k < 3; ++k) {
            if (OpenGL::Vector3d::near_equal(corners[k], corners[(k + 1) % 3])) continue;
            solid.edges.push_back(corners[k]);
            solid.edges.push_back(corners[(k + 1) % 3]);
        }
    }
    solid.oriented = 1;
    solid.edges_simplified = 1;
}
