// Surface area, enclosed volume with its doubtful flag, centres and the directional column
// volumes of a mesh.
#include "geometry/mesh_faces.h"
#include "geometry/solid.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace OpenGL {

namespace {

double coordinate(const Vector3d& v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

float normal_component(const Vector3f& n, int axis) {
    return axis == 0 ? n.x : axis == 1 ? n.y : n.z;
}

Vector3d without_axis(Vector3d v, int axis) {
    (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = 0;
    return v;
}

double face_area(const Face& f) {
    return 0.5 * cross(f.p1 - f.p0, f.p2 - f.p0).length();
}

// The volume seen along one axis, from the prisms between every face and two base planes below
// the box. For a closed, outward mesh both bases give the enclosed volume; when they disagree by
// 10 % or more the mesh is open or inconsistently oriented, and the axis gives 0 and doubt.
double axis_volume(const Solid& s, int axis, double min, double max, std::uint8_t& doubtful) {
    const double base1 = min - 1;
    const double base2 = base1 - (max - min);
    double v1 = 0, v2 = 0;
    for (const Face* f = s.first_face; f; f = f->next) {
        const float n = normal_component(f->normal, axis);
        if (std::fabs(n) < 1e-6) continue; // edge-on to the axis
        const double a =
            0.5 * cross(without_axis(f->p1 - f->p0, axis), without_axis(f->p2 - f->p0, axis)).length();
        const double h = coordinate(f->p0, axis) + coordinate(f->p1, axis) + coordinate(f->p2, axis);
        const double t1 = (h - 3 * base1) * a / 3, t2 = (h - 3 * base2) * a / 3;
        if (n > 0) {
            v1 += t1;
            v2 += t2;
        } else {
            v1 -= t1;
            v2 -= t2;
        }
    }
    v1 = std::max(v1, 0.0);
    v2 = std::max(v2, 0.0);
    const double big = std::max(v1, v2), small = std::min(v1, v2);
    if (big != 0 && (big - small) / big < 0.1) return small;
    doubtful = 1;
    return 0;
}

} // namespace

double Solid::area() const {
    double sum = 0;
    for (const Face* f = first_face; f; f = f->next)
        sum += face_area(*f);
    return sum;
}

double Solid::volume(std::uint8_t& doubtful) {
    Vector3d min, max;
    if (!get_bounds(min, max)) return 0;
    orient_outward();
    double results[3];
    const int axes[3] = {2, 1, 0};
    for (int i = 0; i < 3; ++i) {
        const int a = axes[i];
        results[i] = axis_volume(*this, a, coordinate(min, a), coordinate(max, a), doubtful);
    }
    const double largest = std::max({results[0], results[1], results[2]});
    const double smallest = std::min({results[0], results[1], results[2]});
    if (largest != 0 && (largest - smallest) / largest >= 0.3) doubtful = 1;
    return smallest * volume_factor;
}

void Solid::centre_point(Vector3d& out) {
    Vector3d min, max;
    if (!get_bounds(min, max)) return;
    out = Vector3d((min.x + max.x) / 2, (min.y + max.y) / 2, (min.z + max.z) / 2);
}

// A running mean weighted by area, so that several solids of one object can be folded in turn.
// While the total weight is still 0 the point is left as it was, instead of dividing 0 by 0.
void Solid::surface_centroid(Vector3d& point, double& weight) const {
    for (const Face* f = first_face; f; f = f->next) {
        const double a = face_area(*f);
        Vector3d c(0, 0, 0);
        if (a > 0) f->centroid(c);
        const Vector3d p = weight > 0 ? point : Vector3d(0, 0, 0);
        const double w = a + weight;
        if (w > 0) {
            point = Vector3d((a * c.x + weight * p.x) / w, (a * c.y + weight * p.y) / w,
                             (a * c.z + weight * p.z) / w);
        }
        weight = w;
    }
}

namespace {

// One face's share of the six projected-area-times-height sums, the heights measured from the
// box min .. max; the six directions are the axes and three diagonals.
void add_oriented_share(const Vector3d& min, const Vector3d& max, const Vector3d& p0, const Vector3d& p1,
                        const Vector3d& p2, const Vector3f& normal, double area, double out[6]) {
    const double s = std::sqrt(2.0) / 2;
    const double nx = normal.x, ny = normal.y, nz = normal.z;
    const double weight[6] = {std::fabs(nx),
                              std::fabs(ny),
                              std::fabs(nz),
                              std::fabs(-s * nx + s * ny),
                              std::fabs(-s * ny + s * nz),
                              std::fabs(s * nx - s * nz)};
    const Vector3d* corners[3] = {&p0, &p1, &p2};
    double height[6] = {};
    for (const Vector3d* c : corners) {
        const Vector3d& p = *c;
        height[0] += p.x - min.x;
        height[1] += p.y - min.y;
        height[2] += p.z - min.z;
        height[3] += std::fabs(-s * (p.x - max.x) + s * (p.y - min.y));
        height[4] += std::fabs(-s * (p.y - max.y) + s * (p.z - min.z));
        height[5] += std::fabs(s * (p.x - min.x) - s * (p.z - max.z));
    }
    for (int k = 0; k < 6; ++k)
        out[k] += weight[k] * area * (height[k] / 3);
}

} // namespace

// Six projected-area-times-height sums: a shape signature that changes with shape and size but not
// with position, since the heights are measured from the mesh's own box.
void Solid::oriented_areas(double out[6]) {
    std::fill(out, out + 6, 0.0);
    Vector3d min, max;
    if (!get_bounds(min, max)) return;
    for (const Face* f = first_face; f; f = f->next)
        add_oriented_share(min, max, f->p0, f->p1, f->p2, f->normal, face_area(*f), out);
}

void Solid::measure_shape(const Matrix* matrix, double& area_out, double oriented[6],
                          const Packed_Faces* packed) const {
    area_out = 0;
    std::fill(oriented, oriented + 6, 0.0);
    const Mesh_Faces faces(*this, packed);
    if (faces.empty()) return;
    Vector3d min{DBL_MAX, DBL_MAX, DBL_MAX}, max{-DBL_MAX, -DBL_MAX, -DBL_MAX};
    auto moved = [matrix](const Vector3d& p) { return matrix != nullptr ? matrix->transformed_point(p) : p; };
    faces.for_each([&](const Face& f) {
        for (const Vector3d* p : {&f.p0, &f.p1, &f.p2}) {
            const Vector3d q = moved(*p);
            min = {std::min(min.x, q.x), std::min(min.y, q.y), std::min(min.z, q.z)};
            max = {std::max(max.x, q.x), std::max(max.y, q.y), std::max(max.z, q.z)};
        }
    });
    faces.for_each([&](const Face& f) {
        const Vector3d a = moved(f.p0), b = moved(f.p1), c = moved(f.p2);
        Vector3f normal = f.normal;
        if (matrix != nullptr) matrix->transform_normal(normal);
        const double face = 0.5 * cross(b - a, c - a).length();
        area_out += face;
        add_oriented_share(min, max, a, b, c, normal, face, oriented);
    });
}

} // namespace OpenGL
