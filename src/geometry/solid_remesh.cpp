// Coplanar region remeshing: after a boolean difference the flat sides of a mesh keep every cut of
// the operand as extra triangles. Faces are grouped into connected regions of one plane, each
// region's outline is traced from the edges its faces do not share, and a region whose outline is a
// triangle or a convex quadrilateral is replaced by one or two triangles; all others keep their faces.
#include "geometry/solid_remesh.h"

#include "geometry/polygon_routines.h"
#include "geometry/solid.h"

#include <list>
#include <map>
#include <set>
#include <utility>

namespace OpenGL {

namespace {

using Segment = std::pair<Vector3d, Vector3d>;
using Outline = std::list<Segment>;

bool near(const Vector3d& a, const Vector3d& b) {
    const Vector3d d = a - b;
    return d.dot(d) < 1e-12;
}

bool near_corner_of(const Vector3d& p, const Face& f) {
    return near(p, f.p0) || near(p, f.p1) || near(p, f.p2);
}

Vector3d unit(Vector3d v) {
    v.normalize();
    return v;
}

// The edges of each face that no other face of the region shares. A face that shares no edge at all
// (a region of one triangle) contributes nothing.
Outline border_edges(const std::set<Face*>& region) {
    Outline outline;
    for (const Face* a : region) {
        bool e01 = false, e12 = false, e20 = false;
        for (const Face* b : region) {
            if (b == a) continue;
            if (near_corner_of(a->p0, *b)) {
                if (near_corner_of(a->p1, *b)) e01 = true;
                if (near_corner_of(a->p2, *b)) e20 = true;
            }
            if (near_corner_of(a->p1, *b) && near_corner_of(a->p2, *b)) e12 = true;
        }
        if (!(e01 || e12 || e20)) continue;
        if (!e01) outline.emplace_back(a->p0, a->p1);
        if (!e12) outline.emplace_back(a->p1, a->p2);
        if (!e20) outline.emplace_back(a->p2, a->p0);
    }
    return outline;
}

// Brings the segments into chain order: each segment's successor starts where it ends.
void chain(Outline& outline) {
    for (auto s = outline.begin(); s != outline.end(); ++s) {
        auto n = std::next(s);
        if (n == outline.end()) break;
        if (near(n->first, s->second)) continue;
        for (auto m = std::next(n); m != outline.end(); ++m) {
            if (near(m->first, s->second)) {
                std::swap(*m, *n);
                break;
            }
        }
    }
}

bool same_direction(const Segment& a, const Segment& b) {
    const Vector3d d = unit(a.second - a.first) - unit(b.second - b.first);
    return d.dot(d) < 1e-6;
}

// A run of collinear segments collapses into its last segment; the last one may also swallow the
// first when the outline closes on a straight line.
void merge_straight_runs(Outline& outline) {
    auto s = outline.begin();
    while (s != outline.end()) {
        auto n = std::next(s);
        if (n == outline.end()) {
            auto first = outline.begin();
            if (first != s && same_direction(*s, *first)) {
                s->second = first->second;
                outline.erase(first);
            }
            break;
        }
        if (same_direction(*s, *n)) {
            n->first = s->first;
            outline.erase(s);
        }
        s = n;
    }
}

bool is_convex(const Outline& outline, const Vector3f& normal) {
    const Vector3d axis(normal.x, normal.y, normal.z);
    // π plus 1e-8: straight corners left by rounding do not count as reflex.
    constexpr double limit = 3.141592663589793;
    for (auto o = outline.begin(); o != outline.end(); ++o) {
        auto t = std::next(o);
        if (t == outline.end()) t = outline.begin();
        const double inner = angle_about_axis(unit(t->second - o->second), unit(o->first - o->second), axis);
        if (inner > limit) return false;
    }
    return true;
}

void remesh_region(const std::set<Face*>& region, Solid& out) {
    Outline outline = border_edges(region);
    chain(outline);
    merge_straight_runs(outline);
    const std::size_t count = outline.size();
    const bool convex = count <= 3 || is_convex(outline, (*region.begin())->normal);
    if (convex && (count == 3 || count == 4)) {
        for (auto o = outline.begin(); o != outline.end(); ++o) {
            auto t = std::next(o);
            if (t == outline.end()) break;
            out.add_triangle(o->first, t->first, t->second);
            o = t;
        }
        return;
    }
    for (const Face* f : region)
        out.add_triangle(f->p0, f->p1, f->p2);
}

} // namespace

void Solid::coplanar_regions(std::vector<std::set<Face*>>& regions) {
    regions.clear();
    Normal_Map<std::set<Face*>> groups;
    for (Face* f = first_face; f; f = f->next)
        groups[f->normal].insert(f);
    std::map<Face*, unsigned> region_of;
    for (const auto& [normal, faces] : groups) {
        for (Face* a : faces) {
            auto found = region_of.find(a);
            if (found == region_of.end()) {
                regions.emplace_back();
                regions.back().insert(a);
                found = region_of.emplace(a, static_cast<unsigned>(regions.size() - 1)).first;
            }
            const unsigned r = found->second;
            for (Face* b : faces) {
                if (b == a || !a->shares_two_corners(*b)) continue;
                auto other = region_of.find(b);
                if (other != region_of.end() && other->second != r) {
                    std::set<Face*> moved = std::move(regions[other->second]);
                    regions[other->second].clear();
                    for (Face* m : moved) {
                        regions[r].insert(m);
                        region_of[m] = r;
                    }
                }
                regions[r].insert(b);
                region_of[b] = r;
            }
        }
    }
}

void Solid::remesh_coplanar_regions() {
    std::vector<std::set<Face*>> regions;
    coplanar_regions(regions);
    Solid rebuilt;
    for (const std::set<Face*>& region : regions) {
        if (!region.empty()) remesh_region(region, rebuilt);
    }
    clear_faces();
    edges.clear();
    edges_simplified = 0;
    edge_set_method = 0;
    take_faces(rebuilt);
}

} // namespace OpenGL
