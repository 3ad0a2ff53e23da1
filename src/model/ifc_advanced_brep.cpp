/*
 * Turns faces bounded by curved edges into triangles and edge lines in a B-rep's mesh. A B-rep
 * walks the faces of its shells; an advanced face samples its bounds into loops that hold surface
 * parameters and space points side by side, sorts or joins them into an outer loop and holes, and
 * hands them to the planar or the curved tessellator. The surface's own build_mesh comes before
 * any sampling, and the sampled parameter extents are kept in the face. The polygon tessellator is
 * shared state, so it is used under a lock taken for a whole shell.
 */
#include "model/ifc_advanced_brep.h"

#include "model/ifc_bspline.h"
#include "model/ifc_curves.h"
#include "model/ifc_elementary_surfaces.h"
#include "model/ifc_face_sets.h"
#include "model/ifc_placements.h"

#include "geometry/polygon_routines.h"
#include "geometry/tessellation.h"
#include "step/generated/ifc_entity_types.h"
#include "step/step_entity.h"

#include <cmath>
#include <utility>

namespace {

constexpr double pi = 3.141592653589793;
constexpr int max_edge_samples = 300;
constexpr double cylinder_seam_span = 6.183185307179587; // 2 pi - 0.1

// Compares with the whole loop, not just its last point, so the end of the last edge is also
// recognised as the start of the first. sample_bound passes parameters with z = 0, so the 1e-6 is
// in parameter units there.
bool near_loop_point(const std::vector<OpenGL::Vector3d>& loop, const OpenGL::Vector3d& q) {
    for (const OpenGL::Vector3d& p : loop)
        if (OpenGL::distance(p, q) < 1e-6) return true;
    return false;
}

// A null surface fails every cast and gives false. add_to_tessellator leaves out a face whose
// surface is of another type.
bool tessellated_surface(const Ifc_Surface* s) {
    return dynamic_cast<const Ifc_Plane*>(s) || dynamic_cast<const Ifc_Surface_Of_Revolution*>(s) ||
           dynamic_cast<const Ifc_BSpline_Surface*>(s) || dynamic_cast<const Ifc_Cylindrical_Surface*>(s) ||
           dynamic_cast<const Ifc_Toroidal_Surface*>(s);
}

// Both lists move together because parameters[k] and points[k] describe the same sample. The
// source stays in its owner's list as an empty loop, and it must not be the target itself.
void append_loop(Face_Loop& to, Face_Loop& from) {
    to.parameters.insert(to.parameters.end(), from.parameters.begin(), from.parameters.end());
    to.points.insert(to.points.end(), from.points.begin(), from.points.end());
    from.parameters.clear();
    from.points.clear();
}

void append_edges(OpenGL::Solid& solid, const std::vector<OpenGL::Vector3d>& loop) {
    for (std::size_t j = 0; j < loop.size(); ++j) {
        const OpenGL::Vector3d& a = loop[j];
        // The modulo closes the loop: with four points the last pair is 3 and 0. A loop of one
        // point pairs with itself and is dropped by the test below.
        const OpenGL::Vector3d& b = loop[(j + 1) % loop.size()];
        if (OpenGL::Vector3d::near_equal(a, b)) continue;
        solid.edges.push_back(a);
        solid.edges.push_back(b);
    }
}

} // namespace

// On false, out is left as it was, so callers must test the result before using the point.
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

// A vertex already marked visited returns before its reference is touched, so one shared by
// several edges is not translated again. The other renumber methods here follow the same pattern.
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

// The base constructor still reads arguments 0 and 1, but sampling takes the end vertices from
// EdgeElement and uses Orientation to put them in order.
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
    // Null when FaceSurface is set but is not an Ifc_Surface. add_to_tessellator tells this case,
    // which adds nothing, from a missing FaceSurface, which is tessellated as a plain face.
    surface_ = dynamic_cast<Ifc_Surface*>(FaceSurface);
}

// A plane answers through its frame; the others through their own operations.
OpenGL::Vector3d Ifc_Advanced_Face::surface_point(double u, double v) {
    // Needs a non-null surface_, as surface_parameters does; add_to_tessellator checks it before
    // either is reached.
    if (auto* plane = dynamic_cast<Ifc_Plane*>(surface_)) return plane_point_at(*plane, u, v);
    return surface_->point_at(u, v);
}

Surface_Parameters Ifc_Advanced_Face::surface_parameters(const OpenGL::Vector3d& p) {
    if (auto* plane = dynamic_cast<Ifc_Plane*>(surface_)) return plane_parameters_of_point(*plane, p);
    return surface_->parameters_of_point(p);
}

// Edges without curve geometry or vertices are passed over. The increment takes
// the sign of the span, so samples always run from the start vertex to the end.
void Ifc_Advanced_Face::sample_bound(Face_Loop& loop, const Ifc_Face_Bound& bound) {
    const auto* edge_loop = dynamic_cast<const Ifc_Edge_Loop*>(bound.Bound);
    if (edge_loop == nullptr) return;
    const bool forward = bound.Orientation != 0;
    const bool torus = dynamic_cast<Ifc_Toroidal_Surface*>(surface_) != nullptr;
    const uint32_t count = edge_loop->EdgeList.count();
    for (uint32_t idx = 0; idx < count; ++idx) {
        // A reversed bound is walked from the last edge to the first, and each edge's ends are
        // swapped once more below. An edge with Orientation false in a reversed bound is thus
        // swapped twice and runs from its EdgeStart to its EdgeEnd.
        const Ifc_Oriented_Edge* oriented = edge_loop->EdgeList[forward ? idx : count - 1 - idx];
        const auto* edge = dynamic_cast<const Ifc_Edge_Curve*>(oriented->EdgeElement);
        if (edge == nullptr || edge->EdgeGeometry == nullptr) continue;
        Ifc_Curve* curve = edge->EdgeGeometry;
        OpenGL::Vector3d ps, pe;
        if (!vertex_point(edge->EdgeStart, ps) || !vertex_point(edge->EdgeEnd, pe)) continue;
        if (!oriented->Orientation) std::swap(ps, pe);
        curve->build_mesh();
        const double h = curve->parameter_step();
        if (!forward) std::swap(ps, pe);
        double ts = curve->parameter_of_point(ps);
        double te = curve->parameter_of_point(pe);
        double s = curve->is_closed() ? OpenGL::angle_difference(ts, te) : te - ts;
        // Equal end parameters mean an edge that returns to its start, such as a full circle with
        // one vertex. The curve's own limits then give the span; if a closed curve's limits do not
        // separate the ends either, one turn is added: ts = te = 0 becomes 0 to 2 pi.
        if (std::fabs(s) < 1e-8) {
            ts += curve->start_parameter();
            te += curve->end_parameter();
            if (curve->is_closed() && std::fabs(te - ts) < 1e-12) te += 2 * pi;
            s = te - ts;
        }
        // A step longer than the span is cut to the span, which makes the quotient 2: just the two
        // ends. With s = -1 and h = 0.3, d is -0.3 and the quotient 4.33, so n = 4 and t runs ts,
        // ts - 0.3, ts - 0.6, te; the last interval takes up the remainder.
        double d = std::fabs(h) <= std::fabs(s) ? std::copysign(h, s) : s;
        const double quotient = (std::fabs(s) + std::fabs(d)) / std::fabs(d);
        // A zero step gives infinity or NaN, which must not reach the cast to int. The bound ends
        // here and the loop keeps the samples of the edges before this one.
        if (!std::isfinite(quotient)) return;
        // The limit is tested on the double, so a huge quotient is never cast. The value 301 only
        // marks the overflow; the block below turns it into 300 samples with a step of s / 300.
        int n = quotient > max_edge_samples ? max_edge_samples + 1 : static_cast<int>(quotient);
        if (n == 0) n = 1;
        if (n > max_edge_samples) {
            n = max_edge_samples;
            d = s / max_edge_samples;
        }
        for (int k = 0; k < n; ++k) {
            // The last sample uses te itself rather than a sum of steps, so it meets the start of
            // the next edge closely enough to be dropped as a duplicate.
            const double t = k == n - 1 ? te : ts + k * d;
            const OpenGL::Vector3d p = curve->point_at_parameter(t);
            Surface_Parameters uv = surface_parameters(p);
            // Unwrapping is given the samples gathered so far, so it has to come before the
            // duplicate test and before this sample is added.
            surface_->unwrap_parameter(uv, loop.parameters);
            const OpenGL::Vector3d q(uv.u, uv.v, 0);
            if (!near_loop_point(loop.parameters, q)) {
                loop.parameters.push_back(q);
                loop.points.push_back(p);
                param_min.u = std::min(param_min.u, uv.u);
                param_min.v = std::min(param_min.v, uv.v);
                param_max.u = std::max(param_max.u, uv.u);
                param_max.v = std::max(param_max.v, uv.v);
            }
            if (!torus) continue;
            // On a torus a curve sample is followed by up to 29 more along v, pi / 20 apart, the
            // farthest 1.45 pi away. They do not widen param_min and param_max.
            for (int i = 1; i < 30; ++i) {
                const OpenGL::Vector3d qi(uv.u, uv.v + i * pi / 20, 0);
                if (near_loop_point(loop.parameters, qi)) continue;
                loop.parameters.push_back(qi);
                loop.points.push_back(surface_point(qi.x, qi.y));
            }
        }
    }
}

// Called when no outer loop has samples. On a curved surface up to four loops become one outline;
// otherwise loops are joined until the outline closes, and the rest stay as holes.
void Ifc_Advanced_Face::assemble_loops(Face_Loop& outer, std::vector<Face_Loop>& inner) {
    const bool plane = dynamic_cast<Ifc_Plane*>(surface_) != nullptr;
    if (!plane && inner.size() <= 4) {
        if (dynamic_cast<Ifc_Cylindrical_Surface*>(surface_) && inner.size() == 2) {
            Face_Loop& a = inner[0];
            Face_Loop& b = inner[1];
            const std::size_t m = a.parameters.size();
            // Both rims must have the same number of samples, and the first must go almost once
            // round, before they are paired. The size tests come first, so front and back are not
            // asked of an empty loop.
            if (m == b.parameters.size() && m > 3 &&
                std::fabs(a.parameters.front().x - a.parameters.back().x) >= cylinder_seam_span)
                for (std::size_t k = 0; k < m; ++k) {
                    // The second rim takes the first one's u values in reverse: with m = 4, b[0]
                    // gets a[3].x and b[3] gets a[0].x. The joined outline then runs along one rim
                    // and back along the other, with both connecting sides at constant u. The
                    // points are computed again to match the changed parameters.
                    b.parameters[k].x = a.parameters[m - 1 - k].x;
                    b.points[k] = surface_point(b.parameters[k].x, b.parameters[k].y);
                }
        }
        for (Face_Loop& loop : inner)
            append_loop(outer, loop);
        inner.clear();
        return;
    }
    std::size_t used = 0;
    for (; used < inner.size(); ++used) {
        if (outer.parameters.size() > 2) {
            const OpenGL::Vector3d d = outer.parameters.front() - outer.parameters.back();
            // The outline counts as closed when its first and last parameters are less than 1
            // apart; d.dot(d) is the squared distance.
            if (d.dot(d) < 1.0) break;
        }
        append_loop(outer, inner[used]);
    }
    inner.erase(inner.begin(), inner.begin() + static_cast<std::ptrdiff_t>(used));
}

void Ifc_Advanced_Face::add_to_tessellator(OpenGL::Solid& solid) {
    if (Bounds.empty()) return;
    if (FaceSurface == nullptr) {
        tessellate(solid);
        return;
    }
    if (surface_ == nullptr || !tessellated_surface(surface_)) return;
    surface_->build_mesh();
    Face_Loop outer;
    std::vector<Face_Loop> inner;
    for (uint32_t i = 0; i < Bounds.count(); ++i) {
        const Ifc_Face_Bound* bound = Bounds[i];
        // Without an explicit outer bound, the first of three or more counts as outer. Two plain
        // bounds both go to inner, which is what lets assemble_loops pair the two rims of a
        // cylinder.
        const bool is_outer = bound->type_code == IfcFaceOuterBound || (i == 0 && Bounds.count() > 2);
        if (is_outer) {
            sample_bound(outer, *bound);
        } else {
            inner.emplace_back();
            sample_bound(inner.back(), *bound);
        }
    }
    if (outer.parameters.empty() && !inner.empty()) assemble_loops(outer, inner);
    // The extents still hold these limits when no sample was accepted, and there is then nothing
    // to tessellate.
    if (param_min.u == DBL_MAX || param_min.v == DBL_MAX || param_max.u == -DBL_MAX ||
        param_max.v == -DBL_MAX)
        return;
    if (dynamic_cast<Ifc_Plane*>(surface_) != nullptr)
        tessellate_planar(solid, outer, inner);
    else
        tessellate_curved(solid, outer, inner);
}

void Ifc_Advanced_Face::tessellate_planar(OpenGL::Solid& solid, const Face_Loop& outer,
                                          const std::vector<Face_Loop>& inner) {
    // The vertex and contour calls name no solid: they go to the polygon opened here, so the
    // sequence from begin to end must not be interleaved with another face's. Empty loops are
    // passed over so that no contour is opened without vertices.
    OpenGL::tess_begin_polygon(solid);
    for (const OpenGL::Vector3d& p : outer.points)
        OpenGL::tess_add_vertex(p);
    for (const Face_Loop& loop : inner) {
        if (loop.points.empty()) continue;
        OpenGL::tess_next_contour();
        for (const OpenGL::Vector3d& p : loop.points)
            OpenGL::tess_add_vertex(p);
    }
    OpenGL::tess_end_polygon();
    append_edges(solid, outer.points);
    for (const Face_Loop& loop : inner)
        append_edges(solid, loop.points);
}

// ---------------------------------------------------------------- B-reps

// Plain faces and planar advanced faces use the one polygon tessellator.
void Ifc_Advanced_Brep::add_shell(Ifc_Connected_Face_Set* shell) {
    if (shell == nullptr) return;
    // Held for the whole shell, and taken after the build_lock_ that both build_mesh methods hold
    // while mesh grows. A caller must not already hold the tessellator lock, since a std::mutex
    // cannot be locked twice by one thread.
    std::lock_guard<std::mutex> tessellator(tessellator_lock());
    for (Ifc_Face* face : shell->CfsFaces) {
        if (face == nullptr) continue;
        if (auto* advanced = dynamic_cast<Ifc_Advanced_Face*>(face))
            advanced->add_to_tessellator(mesh);
        else
            face->tessellate(mesh);
    }
}

void Ifc_Advanced_Brep::build_mesh() {
    std::lock_guard<std::mutex> guard(build_lock_);
    // A face count above zero marks the mesh as built, so later calls return at once. A shell that
    // gave no faces is tried again on the next call.
    if (mesh.face_count > 0 || Outer == nullptr) return;
    add_shell(Outer);
    mesh.edge_set_method = edge_set_method_setting();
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

// Repeats the base steps instead of calling the base method, which would lock build_lock_ a second
// time on the same thread. The void shells go into the same mesh as the outer one, and add_shell
// passes over null entries.
void Ifc_Advanced_Brep_With_Voids::build_mesh() {
    std::lock_guard<std::mutex> guard(build_lock_);
    if (mesh.face_count > 0 || Outer == nullptr) return;
    add_shell(Outer);
    for (Ifc_Closed_Shell* shell : Voids)
        add_shell(shell);
    mesh.edge_set_method = edge_set_method_setting();
}
