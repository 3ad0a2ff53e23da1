// Cutting a mesh by a plane and keeping its front, optionally closing the cut with a cap; the two
// halves of a mesh; the difference with a half-space operand; ordering of section polygons.
#include "geometry/solid_clipping.h"

#include "geometry/detail/boolean_steps.h"
#include "geometry/face_pool.h"
#include "geometry/feature_edges.h"
#include "geometry/solid.h"
#include "geometry/solid_building.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace OpenGL {

namespace {

// A quadrilateral in the plane that covers the box with a margin of 1, solved for the axis that
// the normal is steepest along. False when no normal component reaches 0.1.
bool covering_quad(const Plane& plane, const Vector3d& min, const Vector3d& max, Vector3d quad[4]) {
    const double nx = plane.n.x, ny = plane.n.y, nz = plane.n.z, d = plane.d;
    const double x0 = min.x - 1, x1 = max.x + 1, y0 = min.y - 1, y1 = max.y + 1, z0 = min.z - 1,
                 z1 = max.z + 1;
    if (std::fabs(nz) > 0.1) {
        auto z = [&](double x, double y) { return -(nx * x + ny * y + d) / nz; };
        quad[0] = Vector3d(x0, y0, z(x0, y0));
        quad[1] = Vector3d(x1, y0, z(x1, y0));
        quad[2] = Vector3d(x1, y1, z(x1, y1));
        quad[3] = Vector3d(x0, y1, z(x0, y1));
    } else if (std::fabs(nx) > 0.1) {
        auto x = [&](double y, double z) { return -(ny * y + nz * z + d) / nx; };
        quad[0] = Vector3d(x(y0, z0), y0, z0);
        quad[1] = Vector3d(x(y0, z1), y0, z1);
        quad[2] = Vector3d(x(y1, z1), y1, z1);
        quad[3] = Vector3d(x(y1, z0), y1, z0);
    } else if (std::fabs(ny) > 0.1) {
        auto y = [&](double x, double z) { return -(nx * x + nz * z + d) / ny; };
        quad[0] = Vector3d(x0, y(x0, z0), z0);
        quad[1] = Vector3d(x0, y(x0, z1), z1);
        quad[2] = Vector3d(x1, y(x1, z1), z1);
        quad[3] = Vector3d(x1, y(x1, z0), z0);
    } else {
        return false;
    }
    return true;
}

Vector3d along_normal(const Face& f, double sign) {
    Vector3d c;
    f.centroid(c);
    const double offset = current_test_offset();
    return Vector3d(c.x + sign * f.normal.x * offset, c.y + sign * f.normal.y * offset,
                    c.z + sign * f.normal.z * offset);
}

using detail::filter_faces;

} // namespace

void Solid::clip_by_plane(const Plane& plane, bool cap) {
    Vector3d min, max;
    if (!get_bounds(min, max)) return;
    Vector3d corners_of_quad[4];
    if (!covering_quad(plane, min, max, corners_of_quad)) return;
    // Any split of the quad into triangles serves; two triangles made here keep the clip free of
    // the GL-context-bound polygon tessellator.
    Solid quad;
    quad.add_quad(corners_of_quad[0], corners_of_quad[1], corners_of_quad[2], corners_of_quad[3]);

    const std::uint8_t was_oriented = oriented;
    Solid pieces, cap_pieces;
    split_copy(*this, quad, pieces);
    if (cap) split_copy(quad, *this, cap_pieces);

    // A piece in the plane stays: its test point lies the test offset behind it, within 1e-6
    // only when the piece faces away from the kept side.
    filter_faces(pieces, [&](const Face& f) { return plane_distance(plane, along_normal(f, -1)) > -1e-6; });
    // This solid still has its faces from before the cut, so the inside test sees the whole mesh.
    if (cap_pieces.first_face) {
        const Parity_Faces faces(*this);
        filter_faces(cap_pieces, [&](const Face& f) {
            return faces.contains_point(along_normal(f, 1), plane.n) &&
                   faces.contains_point(along_normal(f, -1), plane.n);
        });
    }

    take_faces(pieces);
    if (cap_pieces.first_face) {
        Vector3f diff = cap_pieces.first_face->normal;
        diff.x -= plane.n.x;
        diff.y -= plane.n.y;
        diff.z -= plane.n.z;
        // The cap must face the removed side.
        if (diff.dot(diff) < 1e-6) cap_pieces.flip_faces();
        move_faces_from(cap_pieces);
    }
    edges.clear();
    edges_simplified = 0;
    edge_set_method = 0;
    volume_factor = 1.0;
    reset_bounds();
    oriented = was_oriented;
    textured = 0;
}

// The cut is left open on both halves when the source's volume is doubtful: the inside test of the
// cap pieces is not reliable on an open or inconsistent mesh.
void Solid::clipped_copy(Solid& source, const Plane& plane, Solid& front, Solid& back) {
    std::uint8_t doubtful = 0;
    source.volume(doubtful);
    front.append_copy(source);
    front.clip_by_plane(plane, !doubtful);
    front.oriented = 1;
    const Plane reversed(Vector3f(-plane.n.x, -plane.n.y, -plane.n.z), -plane.d);
    back.append_copy(source);
    back.clip_by_plane(reversed, !doubtful);
    back.oriented = 1;
}

void subtract_half_space(Solid& solid, Half_Space_Operand& operand) {
    if (operand.type_code() != Half_Space_Operand::half_space_solid_code) {
        solid.subtract(operand.mesh(), current_worker_index());
        return;
    }
    operand.build_mesh();
    Half_Space_Plane base;
    if (!operand.base_plane(base)) return;
    Vector3d n(0, 0, 1);
    if (base.has_axis) {
        n = base.axis;
        n.normalize(); // an Axis of length 0 stays as it is
    }
    const Vector3d point = base.has_location ? base.location : Vector3d(0, 0, 0);
    // With AgreementFlag true the material lies behind the base surface's normal; the clip keeps the
    // side the normal points to, so exactly the material is removed.
    if (!operand.agreement_flag()) n = Vector3d(-n.x, -n.y, -n.z);
    solid.clip_by_plane(plane_through(n, point), true);
}

Plane plane_through(const Vector3d& n, const Vector3d& p) {
    const Vector3f nf = Vector3f::from_double(n);
    const double given = -n.dot(p), through = -dot_float_double(nf, p);
    // Planes within the distance that tells two planes apart keep theirs, and with it their cuts.
    return Plane(nf, std::fabs(given - through) > plane_distance_tolerance ? through : given);
}

bool is_left_turn(const Vector3d& a, const Vector3d& b, const Vector3d& c) {
    return (b.y - a.y) * (c.x - a.x) < (b.x - a.x) * (c.y - a.y);
}

namespace {

struct Plane_Point {
    double u, v, angle;
};

bool near_in_plane(const Plane_Point& a, const Plane_Point& b) {
    return std::fabs(a.u - b.u) <= 1e-6 && std::fabs(a.v - b.v) <= 1e-6;
}

bool near_per_coordinate(const Vector3d& a, const Vector3d& b) {
    return std::fabs(a.x - b.x) <= 1e-6 && std::fabs(a.y - b.y) <= 1e-6 && std::fabs(a.z - b.z) <= 1e-6;
}

} // namespace

void order_polygon_points(std::vector<Vector3d>& points, const Vector3f& normal) {
    const std::size_t n = points.size();
    if (n == 0) return;
    Vector3d c(0, 0, 0);
    for (const Vector3d& p : points)
        c += p;
    c = Vector3d(c.x / n, c.y / n, c.z / n);
    const Vector3d axis(normal.x, normal.y, normal.z);
    const Vector3d r = std::fabs(normal.x) > 0.9 ? Vector3d(0, 1, 0) : Vector3d(1, 0, 0);
    Vector3d v_axis = cross(axis, r);
    v_axis.normalize();
    Vector3d u_axis = cross(v_axis, axis);
    u_axis.normalize();

    std::vector<Plane_Point> plane_points(n);
    std::vector<Plane_Point> in_plane(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Vector3d d = points[i] - c;
        const double u = d.dot(u_axis), v = d.dot(v_axis);
        double angle = std::atan2(v, u);
        if (angle < 0) angle += two_pi;
        in_plane[i] = plane_points[i] = {u, v, angle};
    }
    // NaN angles (from corrupt points) sort last, so that the order stays a strict weak ordering.
    std::stable_sort(plane_points.begin(), plane_points.end(),
                     [](const Plane_Point& a, const Plane_Point& b) {
                         if (std::isnan(a.angle)) return false;
                         return std::isnan(b.angle) || a.angle < b.angle;
                     });
    for (std::size_t i = 0; i < n; ++i) {
        const auto& a = plane_points[i];
        const auto& b = plane_points[(i + 1) % n];
        const auto& q = plane_points[(i + 2) % n];
        if (!is_left_turn(Vector3d(a.u, a.v, 0), Vector3d(b.u, b.v, 0), Vector3d(q.u, q.v, 0))) {
            std::reverse(plane_points.begin(), plane_points.end());
            break;
        }
    }
    std::vector<Vector3d> result;
    result.reserve(n);
    for (const Plane_Point& q : plane_points) {
        std::size_t m = 0;
        while (m < n && !near_in_plane(in_plane[m], q))
            ++m;
        if (m == n) continue;
        if (m > 0 && near_per_coordinate(points[m], points[m - 1])) continue;
        result.push_back(points[m]);
    }
    points = std::move(result);
}

} // namespace OpenGL
