#include "model/geometry/ifc_advanced_brep.h"

#include "model/core/ifc_curves.h"
#include "model/core/ifc_placements.h"
#include "model/core/ifc_swept_solids.h"
#include "model/geometry/ifc_bspline.h"
#include "model/geometry/ifc_elementary_surfaces.h"
#include "model/geometry/ifc_face_sets.h"

#include "geometry/polygon_routines.h"
#include "geometry/tessellation.h"
#include "step/generated/ifc_entity_types.h"
#include "step/step_entity.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace {

constexpr Reason_Text limit_advanced_poly_loop{
    "txt_limit_advanced_poly_loop",
    u"The advanced face #%d is bounded by a poly loop on a surface that is not a plane: its points do not "
    u"tell where the face runs between them."};

bool tessellated_surface(const Ifc_Surface* s) {
    return dynamic_cast<const Ifc_Plane*>(s) || dynamic_cast<const Ifc_Surface_Of_Revolution*>(s) ||
           dynamic_cast<const Ifc_BSpline_Surface*>(s) || dynamic_cast<const Ifc_Cylindrical_Surface*>(s) ||
           dynamic_cast<const Ifc_Toroidal_Surface*>(s) || dynamic_cast<const Ifc_Spherical_Surface*>(s) ||
           dynamic_cast<const Ifc_Surface_Of_Linear_Extrusion*>(s);
}

void append_loop(Face_Loop& to, Face_Loop& from) {
    to.parameters.insert(to.parameters.end(), from.parameters.begin(), from.parameters.end());
    to.points.insert(to.points.end(), from.points.begin(), from.points.end());
    from.parameters.clear();
    from.points.clear();
}

void append_edges(OpenGL::Solid& solid, const std::vector<OpenGL::Vector3d>& loop) {
    for (std::size_t j = 0; j < loop.size(); ++j) {
        const OpenGL::Vector3d& a = loop[j];
        const OpenGL::Vector3d& b = loop[(j + 1) % loop.size()];
        if (OpenGL::Vector3d::near_equal(a, b)) continue;
        solid.edges.push_back(a);
        solid.edges.push_back(b);
    }
}

// The loop points of a face sorted by x, to find those on a triangle's side.
class Points_By_X {
public:
    explicit Points_By_X(const std::vector<Face_Loop>& loops) {
        for (const Face_Loop& loop : loops)
            points_.insert(points_.end(), loop.points.begin(), loop.points.end());
        std::sort(points_.begin(), points_.end(),
                  [](const OpenGL::Vector3d& a, const OpenGL::Vector3d& b) { return a.x < b.x; });
    }

    // A point strictly inside the segment (a, b), off it by less than a
    // millionth of its length; null when there is none.
    const OpenGL::Vector3d* inside(const OpenGL::Vector3d& a, const OpenGL::Vector3d& b) const {
        const OpenGL::Vector3d d = b - a;
        const double length = std::sqrt(d.dot(d));
        if (length == 0) return nullptr;
        const double tolerance = 1e-6 * length;
        const auto from = std::lower_bound(points_.begin(), points_.end(), std::min(a.x, b.x) - tolerance,
                                           [](const OpenGL::Vector3d& p, double x) { return p.x < x; });
        const double last = std::max(a.x, b.x) + tolerance;
        for (auto p = from; p != points_.end() && p->x <= last; ++p) {
            const OpenGL::Vector3d e = *p - a;
            const double along = e.dot(d) / length;
            if (along <= tolerance || along >= length - tolerance) continue;
            const OpenGL::Vector3d off = e - OpenGL::Vector3d::scaled(d, along / length);
            if (off.dot(off) < tolerance * tolerance) return &*p;
        }
        return nullptr;
    }

private:
    std::vector<OpenGL::Vector3d> points_;
};

// A triangle's sides are split at the loop points they run past (each split
// point is a corner of both halves), then the pieces go into the solid. A face's
// splits are bounded by splits_left: the halves of a split go on being split to
// 64 deep, and the flat triangles of a face of 200 holes that lie in rows (of no
// area, repeated) split without end.
void add_split_triangle(OpenGL::Solid& solid, const OpenGL::Vector3d& a, const OpenGL::Vector3d& b,
                        const OpenGL::Vector3d& c, const Points_By_X& corners, int depth,
                        std::size_t& splits_left) {
    constexpr int max_splits = 64;
    const OpenGL::Vector3d* triangle[3] = {&a, &b, &c};
    if (depth < max_splits && splits_left > 0)
        for (int k = 0; k < 3; ++k) {
            const OpenGL::Vector3d &p = *triangle[k], &q = *triangle[(k + 1) % 3],
                                   &r = *triangle[(k + 2) % 3];
            if (const OpenGL::Vector3d* m = corners.inside(p, q)) {
                const OpenGL::Vector3d split = *m;
                --splits_left;
                add_split_triangle(solid, p, split, r, corners, depth + 1, splits_left);
                add_split_triangle(solid, split, q, r, corners, depth + 1, splits_left);
                return;
            }
        }
    solid.add_triangle(a, b, c);
}

void turn_face(OpenGL::Face& f) {
    f.turn();
    f.normal.negate();
}

// The two faces on either side of an edge run it in opposite directions. A file's
// SameSense flags and loop orientations now and then disagree with that; each face
// (given by its triangles) is turned to agree with the faces beside it. A connected
// part that encloses a volume then faces outwards (inwards for the shell of a
// void); one that does not faces the way most of its triangles already did. Gives whether each
// face was turned.
std::vector<char> orient_faces_alike(std::vector<std::vector<OpenGL::Face*>>& faces, bool outwards) {
    using Point = std::array<double, 3>;
    using Side = std::pair<Point, Point>;
    const auto point = [](const OpenGL::Vector3d& p) { return Point{p.x, p.y, p.z}; };
    std::map<Side, std::vector<int>> sides;
    for (std::size_t g = 0; g < faces.size(); ++g)
        for (const OpenGL::Face* f : faces[g]) {
            const Point corners[3] = {point(f->p0), point(f->p1), point(f->p2)};
            for (int k = 0; k < 3; ++k)
                sides[Side{corners[k], corners[(k + 1) % 3]}].push_back(static_cast<int>(g));
        }
    // Per pair of faces, the sides they run oppositely less those they run alike. A side that
    // more than a few faces run tells nothing of which way they face (faces lying on one another)
    // and is passed over: its pairs would grow with the square of their count.
    constexpr std::size_t most_faces_on_a_side = 8;
    std::map<std::pair<int, int>, int> votes;
    for (const auto& [side, users] : sides) {
        const auto back = sides.find(Side{side.second, side.first});
        if (users.size() + (back != sides.end() ? back->second.size() : 0) > most_faces_on_a_side) continue;
        for (int g : users) {
            for (int h : users)
                if (h > g) --votes[{g, h}];
            if (back != sides.end() && side < back->first)
                for (int h : back->second)
                    if (h != g) ++votes[{std::min(g, h), std::max(g, h)}];
        }
    }
    std::vector<std::vector<std::pair<int, bool>>> beside(faces.size());
    for (const auto& [pair, vote] : votes) {
        if (vote == 0) continue;
        beside[static_cast<std::size_t>(pair.first)].emplace_back(pair.second, vote < 0);
        beside[static_cast<std::size_t>(pair.second)].emplace_back(pair.first, vote < 0);
    }
    std::vector<int> turn(faces.size(), -1);
    std::vector<char> turned_faces(faces.size(), 0);
    for (std::size_t seed = 0; seed < faces.size(); ++seed) {
        if (turn[seed] >= 0) continue;
        std::vector<std::size_t> part{seed};
        turn[seed] = 0;
        for (std::size_t i = 0; i < part.size(); ++i)
            for (const auto& [h, opposite] : beside[part[i]]) {
                const auto k = static_cast<std::size_t>(h);
                if (turn[k] >= 0) continue;
                turn[k] = turn[part[i]] ^ (opposite ? 1 : 0);
                part.push_back(k);
            }
        std::size_t turned = 0, total = 0;
        double volume = 0, spread = 0;
        for (std::size_t g : part) {
            total += faces[g].size();
            if (turn[g] != 0) turned += faces[g].size();
            for (const OpenGL::Face* f : faces[g]) {
                const double v = f->p0.dot(OpenGL::cross(f->p1, f->p2));
                volume += turn[g] != 0 ? -v : v;
                spread += std::fabs(v);
            }
        }
        int keep = 2 * turned > total ? 1 : 0;
        if (std::fabs(volume) > 1e-9 * spread) keep = (volume > 0) == outwards ? 0 : 1;
        for (std::size_t g : part)
            if (turn[g] != keep) {
                turned_faces[g] = 1;
                for (OpenGL::Face* f : faces[g])
                    turn_face(*f);
            }
    }
    return turned_faces;
}

} // namespace

bool vertex_point(const Ifc_Vertex* vertex, OpenGL::Vector3d& out) {
    const auto* v = dynamic_cast<const Ifc_Vertex_Point*>(vertex);
    if (v == nullptr || v->VertexGeometry == nullptr) return false;
    out = v->VertexGeometry->coordinates();
    return true;
}

// ---------------------------------------------------------------- topology

Ifc_Vertex_Point::Ifc_Vertex_Point(const Step_Entity& record) : Ifc_Vertex(record) {
    VertexGeometry = referenced_as<Ifc_Point>(record, 0);
}

void Ifc_Vertex_Point::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(VertexGeometry, target, source);
    Ifc_Vertex::renumber(target, source);
}

Ifc_Edge::Ifc_Edge(const Step_Entity& record) : Ifc_Topological_Representation_Item(record) {
    EdgeStart = referenced_as<Ifc_Vertex>(record, 0);
    EdgeEnd = referenced_as<Ifc_Vertex>(record, 1);
}

void Ifc_Edge::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(EdgeStart, target, source);
    renumber_entity(EdgeEnd, target, source);
    Ifc_Topological_Representation_Item::renumber(target, source);
}

Ifc_Edge_Curve::Ifc_Edge_Curve(const Step_Entity& record) : Ifc_Edge(record) {
    EdgeGeometry = referenced_as<Ifc_Curve>(record, 2);
    SameSense = record.get_boolean(3) == 1;
}

void Ifc_Edge_Curve::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(EdgeGeometry, target, source);
    Ifc_Edge::renumber(target, source);
}

Ifc_Oriented_Edge::Ifc_Oriented_Edge(const Step_Entity& record) : Ifc_Edge(record) {
    EdgeElement = referenced_as<Ifc_Edge>(record, 2);
    Orientation = record.get_boolean(3) == 1;
}

void Ifc_Oriented_Edge::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(EdgeElement, target, source);
    Ifc_Edge::renumber(target, source);
}

Ifc_Edge_Loop::Ifc_Edge_Loop(const Step_Entity& record) : Ifc_Loop(record) {
    read_entity_list(record, 0, EdgeList);
}

void Ifc_Edge_Loop::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_items(EdgeList, target, source);
    Ifc_Loop::renumber(target, source);
}

// ---------------------------------------------------------------- advanced face

Ifc_Advanced_Face::Ifc_Advanced_Face(const Step_Entity& record) : Ifc_Face_Surface(record) {
    file_number = record.number;
    surface_ = dynamic_cast<Ifc_Surface*>(FaceSurface);
}

OpenGL::Vector3d Ifc_Advanced_Face::surface_point(double u, double v) {
    return surface_->point_at(u, v);
}

Surface_Parameters Ifc_Advanced_Face::surface_parameters(const OpenGL::Vector3d& p) {
    return surface_->parameters_of_point(p);
}

// Loops whose points all coincide bound nothing and are left out.
void Ifc_Advanced_Face::add_to_tessellator(OpenGL::Solid& solid) {
    Edge_Samples edges;
    add_to_tessellator(solid, edges);
}

void Ifc_Advanced_Face::add_to_tessellator(OpenGL::Solid& solid, Edge_Samples& edges) {
    if (Bounds.empty()) return;
    if (FaceSurface == nullptr) {
        tessellate(solid);
        return;
    }
    if (surface_ == nullptr || !tessellated_surface(surface_)) return;
    const bool plane = dynamic_cast<Ifc_Plane*>(surface_) != nullptr;
    if (!plane && std::any_of(Bounds.begin(), Bounds.end(), [](const Ifc_Face_Bound* bound) {
            return dynamic_cast<const Ifc_Poly_Loop*>(bound->Bound) != nullptr;
        }))
        throw OpenGL::Tess_Limit_Error({limit_advanced_poly_loop, {file_number}});
    surface_->build_mesh();
    std::vector<Face_Loop> loops(Bounds.count());
    // The loops go into one polygon, which may have no more points than the tessellator takes: a
    // face that lists one long loop a thousand times is refused before it holds all the copies.
    std::size_t loop_points = 0;
    for (uint32_t i = 0; i < Bounds.count(); ++i) {
        sample_bound(loops[i], *Bounds[i], edges);
        loop_points += loops[i].points.size();
        if (loop_points > OpenGL::tess_max_polygon_vertices)
            throw OpenGL::Tess_Limit_Error(
                {OpenGL::limit_polygon_points, {loop_points, OpenGL::tess_max_polygon_vertices}});
    }
    if (param_min.u == DBL_MAX || param_min.v == DBL_MAX || param_max.u == -DBL_MAX ||
        param_max.v == -DBL_MAX)
        return;
    if (plane) {
        tessellate_planar(solid, loops);
        return;
    }
    const bool sphere = dynamic_cast<Ifc_Spherical_Surface*>(surface_) != nullptr;
    for (Face_Loop& loop : loops) {
        mend_off_surface_parameters(loop);
        snap_to_range_border(loop);
        if (sphere) open_sphere_poles(loop);
    }
    Face_Loop outer;
    std::vector<Face_Loop> holes;
    if (!assemble_curved_loops(loops, outer, holes)) {
        // Loops that neither close in the parameter plane nor pair up round the
        // surface: one loop of all their points, as good as it gets.
        outer = Face_Loop{};
        holes.clear();
        for (Face_Loop& loop : loops)
            append_loop(outer, loop);
        if (outer.points.size() < 3) return;
    }
    if (tessellate_curved(solid, outer, holes)) return;
    // Loops that fold over in (u, v) go through the polygon tessellator in 3-D
    // instead, as a planar face's do: the face loses its bulge between its
    // boundary points but keeps exactly the points its neighbours have.
    holes.insert(holes.begin(), std::move(outer));
    tessellate_planar(solid, holes);
}

// The odd winding rule makes holes of the inner loops whichever is the outer one.
// Where loop points lie in a row, the tessellator makes flat triangles, which the
// mesh drops, and the triangle beside one then runs past a loop point that the
// neighbouring face uses: such a triangle is split at the point.
void Ifc_Advanced_Face::tessellate_planar(OpenGL::Solid& solid, const std::vector<Face_Loop>& loops) {
    OpenGL::Solid flat;
    OpenGL::tess_begin_polygon(flat);
    bool first = true;
    for (const Face_Loop& loop : loops) {
        if (loop.points.empty()) continue;
        if (!first) OpenGL::tess_next_contour();
        first = false;
        for (const OpenGL::Vector3d& p : loop.points)
            OpenGL::tess_add_vertex(p);
    }
    OpenGL::tess_end_polygon();
    const Points_By_X corners(loops);
    // Each loop point splits the sides it lies on, a few of them: a sound face splits far less.
    std::size_t splits_left = 64;
    for (const Face_Loop& loop : loops)
        splits_left += 8 * loop.points.size();
    for (const OpenGL::Face* f = flat.first_face; f != nullptr; f = f->next)
        add_split_triangle(solid, f->p0, f->p1, f->p2, corners, 0, splits_left);
    if (flat.first_face == nullptr) {
        // The tessellator's own flags on the face's solid, also without triangles.
        solid.oriented = 0;
        solid.volume_factor = 1.0;
    }
    for (const Face_Loop& loop : loops)
        append_edges(solid, loop.points);
}

// ---------------------------------------------------------------- B-reps

// Plain faces and planar advanced faces use the one polygon tessellator, which takes one
// polygon at a time from any thread.
void Ifc_Advanced_Brep::add_shell(Ifc_Connected_Face_Set* shell, Edge_Samples& edges, Face_Listings& listings,
                                  bool outwards) {
    if (shell == nullptr) return;
    // The mesh takes new triangles at the front of its list. A face the shell lists again takes
    // no part in turning the faces alike (its copies lie on it and run each of its sides both
    // ways): it is turned as its first listing is.
    std::vector<std::vector<OpenGL::Face*>> faces;
    std::map<const Ifc_Face*, std::size_t> first_listing;
    std::vector<std::pair<std::size_t, std::vector<OpenGL::Face*>>> listed_again;
    for (Ifc_Face* face : shell->CfsFaces) {
        if (face == nullptr) continue;
        const OpenGL::Face* before = mesh().first_face;
        auto* advanced = dynamic_cast<Ifc_Advanced_Face*>(face);
        listings.make(face, mesh(), [&] {
            if (advanced == nullptr) {
                face->tessellate(mesh()); // which pays for its triangles itself
                return;
            }
            const std::uint32_t made_before = mesh().face_count;
            advanced->add_to_tessellator(mesh(), edges);
            take_tessellated_faces(mesh().face_count - made_before);
        });
        std::vector<OpenGL::Face*> added;
        for (OpenGL::Face* f = mesh().first_face; f != nullptr && f != before; f = f->next)
            added.push_back(f);
        if (added.empty()) continue;
        const auto [first, is_first] = first_listing.emplace(face, faces.size());
        if (is_first)
            faces.push_back(std::move(added));
        else
            listed_again.emplace_back(first->second, std::move(added));
    }
    const std::vector<char> turned = orient_faces_alike(faces, outwards);
    for (const auto& [group, copy] : listed_again)
        if (turned[group] != 0)
            for (OpenGL::Face* f : copy)
                turn_face(*f);
}

void Ifc_Advanced_Brep::build_mesh() {
    std::lock_guard<std::mutex> guard(build_lock_);
    if (mesh().face_count > 0 || Outer == nullptr) return;
    Edge_Samples edges;
    Face_Listings listings;
    listings.count(*Outer);
    add_shell(Outer, edges, listings);
    mesh().edge_set_method = edge_set_method_setting();
}

Ifc_Advanced_Brep_With_Voids::Ifc_Advanced_Brep_With_Voids(const Step_Entity& record)
    : Ifc_Advanced_Brep(record) {
    read_entity_list(record, 1, Voids);
}

void Ifc_Advanced_Brep_With_Voids::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_items(Voids, target, source);
    Ifc_Advanced_Brep::renumber(target, source);
}

void Ifc_Advanced_Brep_With_Voids::build_mesh() {
    std::lock_guard<std::mutex> guard(build_lock_);
    if (mesh().face_count > 0 || Outer == nullptr) return;
    Edge_Samples edges;
    Face_Listings listings;
    listings.count(*Outer);
    for (const Ifc_Closed_Shell* shell : Voids)
        listings.count(*shell);
    add_shell(Outer, edges, listings);
    for (Ifc_Closed_Shell* shell : Voids)
        add_shell(shell, edges, listings, false);
    mesh().edge_set_method = edge_set_method_setting();
}
