/*
 * Carries out the out-of-line arithmetic of the 4x4 transform, together with a point picker for
 * planes and a byte colour blend. The transform builders work in place and multiply on the right,
 * so the step added last acts on a point first. Rotations and axis frames fill a fresh identity
 * matrix and hand it to multiply, while translation and scaling update the affected columns
 * directly. Points use the whole affine part, directions drop the translation, and normals need a
 * path of their own so that they stay perpendicular under uneven scaling.
 */
#include "geometry/math_types.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace OpenGL {

// Sets two coordinates to zero and solves n·p + d = 0 for the first axis whose normal component
// exceeds 1e-6, which keeps the division away from zero. With n = (0, 0, 1) and d = -5 the result
// is (0, 0, 5). A normal with no such component yields the origin.
Vector3d plane_point(const Plane& plane) {
    if (std::fabs(plane.n.x) > 1e-6) return Vector3d(-plane.d / plane.n.x, 0, 0);
    if (std::fabs(plane.n.y) > 1e-6) return Vector3d(0, -plane.d / plane.n.y, 0);
    if (std::fabs(plane.n.z) > 1e-6) return Vector3d(0, 0, -plane.d / plane.n.z);
    return Vector3d(0, 0, 0);
}

// Starts as the identity. The builders below rely on this, since they write only their axis
// entries and leave the bottom row and the translation as set here.
Matrix::Matrix() {
    std::memset(m, 0, sizeof m);
    m[0] = m[5] = m[10] = m[15] = 1.0;
}

void Matrix::multiply(const Matrix& b) {
    // Entry (row, c) is the sum from zero, in k's order, of m(row, k) b(k, c). Two rows are
    // summed side by side in one register: the same products and additions as one at a time
    // (the same bits, a zero's sign included), in a quarter of the instructions (the placements'
    // chains make tens of thousands of these in a load).
    double r[16];
#if defined(__SSE2__)
    __m128d upper[4], lower[4]; // rows 0-1 and 2-3 of each column of m
    for (int k = 0; k < 4; ++k) {
        upper[k] = _mm_loadu_pd(m + 4 * k);
        lower[k] = _mm_loadu_pd(m + 4 * k + 2);
    }
    for (int c = 0; c < 4; ++c) {
        __m128d top = _mm_setzero_pd(), bottom = _mm_setzero_pd();
        for (int k = 0; k < 4; ++k) {
            const __m128d factor = _mm_set1_pd(b.m[4 * c + k]);
            top = _mm_add_pd(top, _mm_mul_pd(upper[k], factor));
            bottom = _mm_add_pd(bottom, _mm_mul_pd(lower[k], factor));
        }
        _mm_storeu_pd(r + 4 * c, top);
        _mm_storeu_pd(r + 4 * c + 2, bottom);
    }
#else
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            double s = 0;
            for (int k = 0; k < 4; ++k)
                s += m[4 * k + row] * b.m[4 * c + k];
            r[4 * c + row] = s;
        }
    }
#endif
    // The product is copied back only once it is complete, because b may be this matrix and its
    // entries are read until the last column is done.
    std::memcpy(m, r, sizeof m);
}

// Adds the offset measured along the matrix's own columns, so after a scale by 2 a translate by 1
// in x moves m[12] by 2. The bottom row is not touched, which equals a full product as long as
// m[3], m[7] and m[11] are 0.
void Matrix::translate(double x, double y, double z) {
    m[12] += x * m[0] + y * m[4] + z * m[8];
    m[13] += x * m[1] + y * m[5] + z * m[9];
    m[14] += x * m[2] + y * m[6] + z * m[10];
}

void Matrix::scale(double sx, double sy, double sz) {
    for (int i = 0; i < 3; ++i) {
        m[i] *= sx;
        m[4 + i] *= sy;
        m[8 + i] *= sz;
    }
}

// Builds the axis-angle rotation, which is a pure rotation only for an axis of unit length. A
// quarter turn about (0, 0, 1) gives m[0] = 0 and m[1] = 1 up to rounding, so x turns towards y.
void Matrix::rotate(double angle_radians, double x, double y, double z) {
    const double s = std::sin(angle_radians), c = std::cos(angle_radians), t = 1 - c;
    Matrix r;
    r.m[0] = c + t * x * x;
    r.m[1] = t * x * y + z * s;
    r.m[2] = t * x * z - y * s;
    r.m[4] = t * x * y - z * s;
    r.m[5] = c + t * y * y;
    r.m[6] = t * y * z + x * s;
    r.m[8] = t * x * z + y * s;
    r.m[9] = t * y * z - x * s;
    r.m[10] = c + t * z * z;
    multiply(r);
}

void Matrix::rotate_axis(double angle_radians, const Vector3d& axis) {
    rotate(angle_radians, axis.x, axis.y, axis.z);
}

void Matrix::rotate_degrees(double angle_degrees, double x, double y, double z) {
    rotate(angle_degrees * 3.141592653589793 / 180, x, y, z);
}

void Matrix::rotate_degrees_axis(double angle_degrees, const Vector3d& axis) {
    rotate_degrees(angle_degrees, axis.x, axis.y, axis.z);
}

void Matrix::multiply_2d_axes(const Vector2d& a, const Vector2d& b) {
    Matrix f;
    f.m[0] = a.x;
    f.m[1] = a.y;
    f.m[4] = b.x;
    f.m[5] = b.y;
    multiply(f);
}

void Matrix::multiply_axes(const Vector3d& x_axis, const Vector3d& y_axis, const Vector3d& z_axis) {
    Matrix f;
    const Vector3d* cols[3] = {&x_axis, &y_axis, &z_axis};
    for (int c = 0; c < 3; ++c) {
        f.m[4 * c] = cols[c]->x;
        f.m[4 * c + 1] = cols[c]->y;
        f.m[4 * c + 2] = cols[c]->z;
    }
    multiply(f);
}

// The first cross product gives a Y perpendicular to both inputs, and the second an X
// perpendicular to Y and Z, so ref_direction need not be at right angles to the axis. For axis (0,
// 0, 1) and ref_direction (1, 0, 1), Y is (0, 1, 0) and X is (1, 0, 0).
void Matrix::multiply_placement_axes(const Vector3d& axis, const Vector3d& ref_direction) {
    Vector3d z = axis;
    Vector3d y = cross(z, ref_direction);
    Vector3d x = cross(y, z);
    x.normalize();
    y.normalize();
    z.normalize();
    multiply_axes(x, y, z);
}

void Matrix::transform_point(Vector3d& p) const {
    transform_xyz(p.x, p.y, p.z, p);
}

// Takes the coordinates by value, so out may be the very point they came from, as in
// transform_point. The bottom row is ignored and there is no division by w.
void Matrix::transform_xyz(double x, double y, double z, Vector3d& out) const {
    out = Vector3d(m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
                   m[2] * x + m[6] * y + m[10] * z + m[14]);
}

Vector3d Matrix::transformed_point(const Vector3d& p) const {
    Vector3d out;
    transform_xyz(p.x, p.y, p.z, out);
    return out;
}

// Leaves out the translation and returns a unit vector, so scaling in the matrix affects only the
// direction.
void Matrix::transform_direction(Vector3d& v) const {
    Vector3d r(m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
               m[2] * v.x + m[6] * v.y + m[10] * v.z);
    r.normalize();
    v = r;
}

void Matrix::transform_normal(Vector3f& n) const {
    const double x = n.x, y = n.y, z = n.z;
    const Vector3d c0(m[0], m[1], m[2]), c1(m[4], m[5], m[6]), c2(m[8], m[9], m[10]);
    const double s = c0.dot(c0);
    // The tolerance is relative to the squared length of the first column, so the test for
    // perpendicular columns of equal length does not depend on the matrix's scale.
    const double near = 1e-12 * s;
    const bool similar = std::fabs(c0.dot(c1)) <= near && std::fabs(c0.dot(c2)) <= near &&
                         std::fabs(c1.dot(c2)) <= near && std::fabs(c1.dot(c1) - s) <= near &&
                         std::fabs(c2.dot(c2) - s) <= near;
    // A normal turns by the inverse transpose, c1 x c2, c2 x c0 and c0 x c1 over the determinant;
    // where the matrix only turns, mirrors and scales evenly that is the matrix itself.
    const Vector3d k0 = cross(c1, c2), k1 = cross(c2, c0), k2 = cross(c0, c1);
    const double det = c0.dot(k0);
    // A zero or non-finite determinant also takes the plain matrix, as dividing by it would give
    // no usable normal.
    if (similar || det == 0.0 || !std::isfinite(det)) {
        n = Vector3f(static_cast<float>(m[0] * x + m[4] * y + m[8] * z),
                     static_cast<float>(m[1] * x + m[5] * y + m[9] * z),
                     static_cast<float>(m[2] * x + m[6] * y + m[10] * z));
    } else {
        // Dividing by the determinant keeps the right sign under mirroring. With a scale of (2, 1,
        // 1), the normal (1, 1, 0) becomes (0.5, 1, 0) before it is normalised.
        n = Vector3f(static_cast<float>((k0.x * x + k1.x * y + k2.x * z) / det),
                     static_cast<float>((k0.y * x + k1.y * y + k2.y * z) / det),
                     static_cast<float>((k0.z * x + k1.z * y + k2.z * z) / det));
    }
    n.normalize();
}

void Matrix::transform_plane(Vector3f& n, double& d) const {
    // For a unit normal, -d·n lies on the plane. It must be taken before n is overwritten; the
    // moved point then fixes the new d. With n = (0, 0, 1), d = -5 and a shift of 3 in z, the
    // point goes from z = 5 to 8 and d becomes -8.
    Vector3d p0(-d * n.x, -d * n.y, -d * n.z);
    transform_normal(n);
    transform_point(p0);
    d = -dot_float_double(n, p0);
}

// Collects the transposed cofactors in a local array, then divides them by the determinant, so
// nothing reaches out before the inputs have been read.
bool Matrix::invert(Matrix& out) const {
    const double* a = m;
    double inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];

    // Reuses four cofactors already computed to expand the determinant. Just an exact zero is
    // refused, so a nearly singular matrix still returns true, with very large entries.
    const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    if (det == 0) return false;
    const double inv_det = 1.0 / det;
    for (int i = 0; i < 16; ++i)
        out.m[i] = inv[i] * inv_det;
    return true;
}

// Blends each channel linearly, with f = 0 keeping colour and f = 1 giving k. A channel of 100
// mixed towards 200 with f = 0.25 becomes 125. Keeping f within 0 to 1 keeps the result within a
// byte.
void mix_colour(Color& out, const Color& colour, COLORREF k, float f) {
    auto mix = [f](std::uint8_t c, unsigned kc) {
        return static_cast<std::uint8_t>(static_cast<int>((1 - f) * c + f * static_cast<float>(kc)));
    };
    out.red = mix(colour.red, k & 0xFF);
    out.green = mix(colour.green, (k >> 8) & 0xFF);
    out.blue = mix(colour.blue, (k >> 16) & 0xFF);
    out.alpha = colour.alpha;
}

} // namespace OpenGL
