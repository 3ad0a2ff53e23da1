#include "model/core/ifc_swept_disk.h"

#include "model/core/ifc_curves.h"
#include "model/core/ifc_geometry_quantities.h"
#include "model/core/ifc_model_globals.h"
#include "model/core/ifc_polyline.h"
#include "model/geometry/ifc_gradient_curve.h"
#include "model/geometry/ifc_linear_placement.h"
#include "model/registry/ifc_entity_registry.h"

#include "step/step_entity.h"

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

using OpenGL::Vector3d;

namespace {

using Ring = std::vector<Vector3d>;

Vector3d unit(const Vector3d& v) {
    Vector3d u = v;
    u.normalize();
    return u;
}

// A start direction that is not nearly parallel to the tangent. The generator is
// our own with a fixed seed, so that rings are the same on every run and no
// process-wide generator is disturbed.
Vector3d ring_reference(const Vector3d& tangent) {
    std::mt19937 draws(42);
    double e = std::fmax(std::fabs(tangent.x), std::fmax(std::fabs(tangent.y), std::fabs(tangent.z)));
    if (e == 0) e = 1.0;
    Vector3d r(1, 0, 0);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        double c[3];
        for (double& v : c)
            v = (50.0 - static_cast<double>(draws() % 100)) * e / 50.0;
        r = unit(Vector3d(c[0], c[1], c[2]));
        if (std::fabs(r.dot(tangent)) <= 0.9) break;
    }
    return r;
}

Ring circle(const Vector3d& centre, double radius, const Vector3d& u, const Vector3d& w, int m) {
    Ring ring(static_cast<std::size_t>(m));
    for (int i = 0; i < m; ++i) {
        const double a = i * OpenGL::two_pi / m;
        ring[static_cast<std::size_t>(i)] =
            centre + Vector3d::scaled(u, radius * std::cos(a)) + Vector3d::scaled(w, radius * std::sin(a));
    }
    return ring;
}

void add_ring_edges(OpenGL::Solid& mesh, const Ring& ring) {
    for (std::size_t i = 0; i < ring.size(); ++i) {
        mesh.edges.push_back(ring[i]);
        mesh.edges.push_back(ring[(i + 1) % ring.size()]);
    }
}

// Carries every ring point along the segment direction s onto the plane through p
// with normal d (c = d . s, not near 0).
Ring project(const Ring& ring, const Vector3d& s, const Vector3d& p, const Vector3d& d, double c) {
    Ring out(ring.size());
    for (std::size_t i = 0; i < ring.size(); ++i)
        out[i] = ring[i] + Vector3d::scaled(s, (p - ring[i]).dot(d) / c);
    return out;
}

void add_tube(OpenGL::Solid& mesh, const Ring& a, const Ring& b, bool inner) {
    const std::size_t m = a.size();
    for (std::size_t i = 0; i < m; ++i) {
        const std::size_t j = (i + 1) % m;
        mesh.edges.push_back(a[i]);
        mesh.edges.push_back(b[i]);
        if (inner)
            mesh.add_quad(a[j], b[j], b[i], a[i]);
        else
            mesh.add_quad(a[i], b[i], b[j], a[j]);
    }
}

// A fan round the centre, or an annulus between the rings; the end cap faces the
// other way from the start cap. Its triangles are weighed by the disk's own size (`radius`): a
// fixed area in file units took the caps of a disk a tenth of a millimetre round for degenerate
// in metres and kept them in millimetres and feet.
void add_cap(OpenGL::Solid& mesh, const Vector3d& centre, double radius, const Ring& outer, const Ring* inner,
             bool start) {
    const std::size_t m = outer.size();
    const double largest =
        std::fmax(std::fmax(std::fabs(centre.x), std::fabs(centre.y)), std::fabs(centre.z));
    const OpenGL::Degenerate_Bound bound = OpenGL::degenerate_bound_at(2 * radius, largest + radius);
    for (std::size_t i = 0; i < m; ++i) {
        const std::size_t j = (i + 1) % m;
        if (inner != nullptr) {
            const Ring& in = *inner;
            if (start) {
                mesh.add_triangle(in[i], outer[i], outer[j], bound);
                mesh.add_triangle(in[i], outer[j], in[j], bound);
            } else {
                mesh.add_triangle(in[i], outer[j], outer[i], bound);
                mesh.add_triangle(in[i], in[j], outer[j], bound);
            }
        } else if (start) {
            mesh.add_triangle(centre, outer[i], outer[j], bound);
        } else {
            mesh.add_triangle(centre, outer[j], outer[i], bound);
        }
    }
}

// Per-point mitre directions: the sum of the incoming and outgoing unit segment
// directions (the first and last point their only segment's), joined at the
// closing point of a closed directrix.
std::vector<Vector3d> point_directions(const std::vector<Vector3d>& p, bool closed) {
    const std::size_t n = p.size();
    std::vector<Vector3d> seg(n, Vector3d(0, 0, 0));
    for (std::size_t k = 0; k + 1 < n; ++k)
        seg[k] = unit(p[k + 1] - p[k]);
    std::vector<Vector3d> d(n);
    for (std::size_t k = n - 1; k >= 1; --k)
        d[k] = seg[k - 1] + seg[k];
    d[0] = seg[0];
    if (closed) {
        d[0] = d[0] + d[n - 1];
        d[n - 1] = d[0];
    }
    for (Vector3d& v : d)
        v.normalize();
    return d;
}

} // namespace

Ifc_Swept_Disk_Solid::Ifc_Swept_Disk_Solid(const Step_Entity& record) : Ifc_Solid_Model(record) {
    // A segmented reference curve (the cant's) is swept as its base curve, the gradient curve: a
    // disk turned about its axis is the same disk.
    Cant_Stretches cant;
    Directrix = curve_and_cant_of(record, 0, cant);
    Radius = record.get_real(1);
    InnerRadius_set = record.is_set(2);
    InnerRadius = record.get_real(2);
    StartParam = record.get_real(3);
    EndParam = record.get_real(4);
}

void Ifc_Swept_Disk_Solid::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(Directrix, target, source);
    Ifc_Solid_Model::renumber(target, source);
}

void Ifc_Swept_Disk_Solid::add_quantities(Geometry_Quantities& quantities) {
    Ifc_Geometric_Representation_Item::add_quantities(quantities);
    quantities.profile_perimeter = Radius * 6.283185307179586;
    quantities.profile_area = Radius * Radius * 3.141592653589793;
    quantities.profile_radius = Radius;
}

void Ifc_Swept_Disk_Solid::build_mesh() {
    if (Directrix == nullptr || !(Radius > 0) || !std::isfinite(Radius) || mesh().face_count > 0) return;
    // Asked every time, not only while the directrix has no points: a directrix shared by several
    // disks is built by one builder thread while the others wait, and a count read before that
    // build ends is a count of points still being made (the vector grows under the reader).
    build_curve_points(*Directrix);
    // A gradient curve's own points are those of its vertical segments in the plane of distance
    // and height; its points in space are those of its walk along the base curve.
    auto* gradient = entity_cast<Ifc_Gradient_Curve>(Directrix);
    const Dptr_vct<Vector3d>* walked = gradient != nullptr ? &gradient->space_points() : nullptr;
    const int n = walked != nullptr ? static_cast<int>(walked->count()) : Directrix->point_count();
    if (n < 2) return;
    const int m = circle_point_count - 1;
    if (m < 3) return;
    const bool hollow = InnerRadius_set && InnerRadius > 0 && InnerRadius < Radius;
    // A point equal to the one before is left out: the segment between them has no direction,
    // and at the start it left the first ring without one (a polyline beginning with its first
    // point twice, or a B-spline curve sampled before its first knot span, gave no disk at all).
    // Points merely close stay: their segments have a direction, and real paths join their
    // curves at such points.
    std::vector<Vector3d> p;
    p.reserve(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        const Vector3d point = walked != nullptr ? (*walked)[static_cast<uint32_t>(k)] : Directrix->point(k);
        if (p.empty() || point != p.back()) p.push_back(point);
    }
    if (p.size() < 2) return;
    const bool closed = Vector3d::near_equal(p.front(), p.back());
    const std::vector<Vector3d> d = point_directions(p, closed);
    const Vector3d u = unit(cross(ring_reference(d[0]), d[0]));
    const Vector3d w = unit(cross(u, d[0]));
    Ring a = circle(p[0], Radius, u, w, m);
    // A disk whose ring points are one point has no faces to show: its rings' edges alone held
    // 680 MB for a path of 100,000 points at a radius of 1e-12.
    if (Vector3d::near_equal(a[0], a[1])) return;
    // A ring of m points at every point of the directrix, and one inside it when hollow.
    check_swept_faces(swept_kind_swept_disk, static_cast<std::size_t>(m) * (hollow ? 2 : 1), p.size());
    Ring in = hollow ? circle(p[0], InnerRadius, u, w, m) : Ring();
    if (!closed) add_cap(mesh(), p[0], Radius, a, hollow ? &in : nullptr, true);
    add_ring_edges(mesh(), a);
    if (hollow) add_ring_edges(mesh(), in);
    const bool flip = unit(cross(a[0] - p[0], a[1] - a[0])).dot(d[0]) > 0;
    for (std::size_t k = 1; k < p.size(); ++k) {
        const Vector3d s = unit(p[k] - p[k - 1]);
        const double c = d[k].dot(s);
        // A segment lying almost in the mitre plane would throw the ring far away;
        // the next segment bridges it from the last ring.
        if (std::fabs(c) <= 0.1) continue;
        Ring b = project(a, s, p[k], d[k], c);
        add_ring_edges(mesh(), b);
        add_tube(mesh(), a, b, false);
        a = std::move(b);
        if (hollow) {
            Ring j = project(in, s, p[k], d[k], c);
            add_ring_edges(mesh(), j);
            add_tube(mesh(), in, j, true);
            in = std::move(j);
        }
    }
    if (!closed) add_cap(mesh(), p.back(), Radius, a, hollow ? &in : nullptr, false);
    if (circle_point_count == 7) mesh().volume_factor = 3.141592653589793 / (std::sqrt(3.0) * 3 / 2);
    if (flip) mesh().flip_faces();
    mesh().edges_simplified = 1;
    mesh().oriented = 1;
}
