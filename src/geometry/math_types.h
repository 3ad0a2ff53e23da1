// Value types of the geometry kernel: vectors, planes, the 4x4 transform, bounding boxes and byte colours.
// Plain records used by value; they own nothing and may be used on any thread.
#pragma once

#include <cfloat>
#include <cmath>
#include <concepts>
#include <cstdint>

namespace OpenGL {

// Two points closer than this per coordinate are the same point (ordered keys, near_equal).
inline constexpr double point_tolerance = 1e-6;
// Plane keys compare their normals with point_tolerance and their distances with this.
inline constexpr double plane_distance_tolerance = 1e-4;
// Two unit directions are parallel when the absolute value of their dot product reaches this.
inline constexpr double parallel_dot = 0.9999995;
// A triangle is degenerate when half its cross-product length is at most this.
inline constexpr double degenerate_area = 1e-9;

inline constexpr double pi = 3.141592653589793;
inline constexpr double two_pi = 6.283185307179586;

inline constexpr double double_max = DBL_MAX;

template <typename T> struct Vector3 {
    T x, y, z;

    // Components are left unset, as for every plain record of the kernel.
    Vector3() = default;
    constexpr Vector3(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}

    Vector3& assign(const Vector3& o) requires std::floating_point<T> {
        x = o.x;
        y = o.y;
        z = o.z;
        return *this;
    }
    Vector3& operator+=(const Vector3& o) requires std::floating_point<T> {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    Vector3& operator-=(const Vector3& o) requires std::floating_point<T> {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    // The float normal minus a double point, stored as float.
    Vector3& operator-=(const Vector3<double>& o) requires std::same_as<T, float> {
        x = static_cast<float>(x - o.x);
        y = static_cast<float>(y - o.y);
        z = static_cast<float>(z - o.z);
        return *this;
    }
    Vector3& operator*=(T s) requires std::floating_point<T> {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }

    // Dot product, formed in double also for float vectors.
    double dot(const Vector3& o) const requires std::floating_point<T> {
        return double(x) * o.x + double(y) * o.y + double(z) * o.z;
    }

    // For float vectors the sum of squares is rounded to float before the square root.
    T length() const requires std::floating_point<T> {
        if constexpr (std::same_as<T, float>) {
            return std::sqrt(static_cast<float>(double(x) * x + double(y) * y + double(z) * z));
        } else {
            return std::sqrt(x * x + y * y + z * z);
        }
    }

    // Divides by the length; a zero vector is left unchanged.
    void normalize() requires std::floating_point<T> {
        T len = length();
        if (len == 0) return;
        T inv = T(1) / len;
        x *= inv;
        y *= inv;
        z *= inv;
    }

    // Divides by the float length, then once more by the length of the result, to bring a normal
    // that went through float rounding as close to unit length as float allows.
    void normalize_twice() requires std::same_as<T, float> {
        float len = length();
        if (len != 0) {
            x /= len;
            y /= len;
            z /= len;
        }
        float sum = x * x + y * y + z * z;
        if (sum == 0) return; // a zero vector stays zero instead of becoming NaN
        float inv = 1.0f / std::sqrt(sum);
        x *= inv;
        y *= inv;
        z *= inv;
    }

    void negate() requires std::same_as<T, float> {
        x = -x;
        y = -y;
        z = -z;
    }

    static Vector3 scaled(const Vector3& v, T s) requires std::same_as<T, double> {
        return Vector3(v.x * s, v.y * s, v.z * s);
    }

    // True when a and b are closer than 1e-6.
    static bool near_equal(const Vector3& a, const Vector3& b) requires std::same_as<T, double> {
        double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        return dx * dx + dy * dy + dz * dz < 1e-12;
    }

    static Vector3 from_double(const Vector3<double>& v) requires std::same_as<T, float> {
        return Vector3(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
    }

    // The cross product of two double vectors stored as float (face normals).
    static Vector3 cross_of(const Vector3<double>& a,
                            const Vector3<double>& b) requires std::same_as<T, float> {
        return Vector3(static_cast<float>(a.y * b.z - b.y * a.z), static_cast<float>(b.x * a.z - a.x * b.z),
                       static_cast<float>(a.x * b.y - b.x * a.y));
    }

    friend bool operator==(const Vector3&, const Vector3&) = default;
};

using Vector3d = Vector3<double>;
using Vector3f = Vector3<float>;
using Vector3i = Vector3<int>;

inline Vector3d operator-(const Vector3d& a, const Vector3d& b) {
    return Vector3d(a.x - b.x, a.y - b.y, a.z - b.z);
}
inline Vector3d operator+(const Vector3d& a, const Vector3d& b) {
    return Vector3d(a.x + b.x, a.y + b.y, a.z + b.z);
}

inline void cross(const Vector3d& a, const Vector3d& b, Vector3d& out) {
    out = Vector3d(a.y * b.z - b.y * a.z, b.x * a.z - a.x * b.z, a.x * b.y - b.x * a.y);
}
inline Vector3d cross(const Vector3d& a, const Vector3d& b) {
    Vector3d out;
    cross(a, b, out);
    return out;
}
inline double distance(const Vector3d& a, const Vector3d& b) {
    return (a - b).length();
}

// When a triangle is degenerate: half its cross product at most `area`, or its height over its
// longest side at most `height` (none when 0). The default is the fixed area alone.
struct Degenerate_Bound {
    double area = degenerate_area;
    double height = 0;

    // Whether a triangle of this half cross product is too low; false for a NaN.
    bool too_low(double half_cross, const Vector3d& p, const Vector3d& q, const Vector3d& r) const {
        if (height == 0) return false;
        const double longest = std::fmax(std::fmax(distance(p, q), distance(q, r)), distance(r, p));
        return half_cross <= 0.5 * height * longest;
    }
};

// The bound of the triangles among points that span `extent` (the longest side of their box) and
// reach `largest` in a coordinate, such as a profile's caps and walls: a trillionth of the extent
// squared (across the extent, a triangle two trillionths of it high), and a height of 64
// roundings of the largest coordinate (or of the extent, when it is larger), so that the slivers
// along points a few digits apart, which a placement rounds into one line (a face without a
// normal), stay out; never an area a float normal's length keeps no digits for. A fixed area took
// the caps' triangles of a 0.1 mm fillet in a file in metres for degenerate and kept those of the
// same fillet in millimetres; this one goes with the file's unit. Points not finite keep the fixed
// area.
inline constexpr double relative_degenerate_area = 1e-12;
inline Degenerate_Bound degenerate_bound_at(double extent, double largest) {
    if (!std::isfinite(extent) || !std::isfinite(largest)) return Degenerate_Bound{};
    constexpr double float_floor = 1.1e-19; // its square is about a float's smallest normal number
    return Degenerate_Bound{std::fmax(relative_degenerate_area * extent * extent, float_floor),
                            64 * DBL_EPSILON * std::fmax(largest, extent)};
}

// GL keeps corners and matrices in single precision, whose steps are 1/8 mm at 1 km from the
// origin but 1/4 m at 2,500 km (a site placed by its map coordinates, a second model far from
// the first). Whatever lies farther out than this (in model units, metres) from the origin of
// the coordinates is drawn relative to an origin of its own near it, and the step from there
// to the eye is taken in double precision; nearer geometry keeps the coordinates' origin, where
// single precision already resolves far less than a pixel.
inline constexpr double own_render_origin_beyond = 1000.0;

// The origin a drawing of geometry around p holds its corners relative to: zero while p lies
// within own_render_origin_beyond of the coordinates' origin, else p rounded to whole units.
inline bool is_far_from_origin(const Vector3d& p) {
    return std::fabs(p.x) > own_render_origin_beyond || std::fabs(p.y) > own_render_origin_beyond ||
           std::fabs(p.z) > own_render_origin_beyond;
}
inline bool is_finite_vector(const Vector3d& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}
inline Vector3d render_origin_near(const Vector3d& p) {
    if (!is_far_from_origin(p) || !is_finite_vector(p)) return Vector3d{0, 0, 0};
    return Vector3d{std::round(p.x), std::round(p.y), std::round(p.z)};
}
inline bool is_zero_vector(const Vector3d& p) {
    return p.x == 0 && p.y == 0 && p.z == 0;
}

inline double dot_float_double(const Vector3f& n, const Vector3d& v) {
    return n.x * v.x + n.y * v.y + n.z * v.z;
}

// The tolerant ordering of point keys: x decides when the two x differ by more than 1e-6, then y,
// then z; points within 1e-6 in every coordinate are equivalent. On its own this is not a strict weak
// ordering (equivalence is not transitive along chains of close points), so sorted containers of
// points use Tolerant_Map / VectorSet, which keep exact keys and merge close points on lookup.
struct CompareVector3d {
    static int compare(const Vector3d& a, const Vector3d& b) {
        if (std::fabs(a.x - b.x) > point_tolerance) return a.x < b.x ? -1 : 1;
        if (std::fabs(a.y - b.y) > point_tolerance) return a.y < b.y ? -1 : 1;
        if (std::fabs(a.z - b.z) > point_tolerance) return a.z < b.z ? -1 : 1;
        return 0;
    }
    bool operator()(const Vector3d& a, const Vector3d& b) const { return compare(a, b) < 0; }
};
inline bool operator<(const Vector3d& a, const Vector3d& b) {
    return CompareVector3d::compare(a, b) < 0;
}

struct Vector2d {
    double x, y;
    Vector2d() = default;
    constexpr Vector2d(double x_, double y_) : x(x_), y(y_) {}
};

// n·p + d = 0 on the plane; n·p + d is the signed distance, positive on the side n points to.
struct Plane {
    Vector3f n;
    double d;
    Plane() = default;
    constexpr Plane(Vector3f n_, double d_) : n(n_), d(d_) {}
};

// Tolerant ordering of plane keys: normals component by component with the difference formed in float
// and 1e-6, then distances with 1e-4. Like CompareVector3d it is not transitive near the tolerances;
// maps keyed by planes use Plane_Map, which keeps the decisions of this comparison between keys
// that are clearly apart.
struct Plane_less {
    static int compare(const Plane& a, const Plane& b) {
        const float da[3] = {a.n.x - b.n.x, a.n.y - b.n.y, a.n.z - b.n.z};
        const float ca[3] = {a.n.x, a.n.y, a.n.z};
        const float cb[3] = {b.n.x, b.n.y, b.n.z};
        for (int i = 0; i < 3; ++i) {
            if (std::fabs(da[i]) > point_tolerance) return ca[i] < cb[i] ? -1 : 1;
        }
        if (std::fabs(a.d - b.d) > plane_distance_tolerance) return a.d < b.d ? -1 : 1;
        return 0;
    }
    bool operator()(const Plane& a, const Plane& b) const { return compare(a, b) < 0; }
};

inline double plane_distance(const Plane& plane, const Vector3d& p) {
    return dot_float_double(plane.n, p) + plane.d;
}

// A plane whose normal is held in double: the plane a long face splits others by. A float normal
// tilts a plane by up to some 1e-7 radians, and through one corner of a face 85 long it misses the
// far corners by micrometres, over the weld.
struct Double_Plane {
    Vector3d n;
    double d;
    Double_Plane() = default;
    constexpr Double_Plane(const Vector3d& n_, double d_) : n(n_), d(d_) {}
    // The same plane: its distances are plane_distance's of `plane`, to the last bit.
    explicit constexpr Double_Plane(const Plane& plane) : n(plane.n.x, plane.n.y, plane.n.z), d(plane.d) {}
};

inline double plane_distance(const Double_Plane& plane, const Vector3d& p) {
    return plane.n.x * p.x + plane.n.y * p.y + plane.n.z * p.z + plane.d;
}
Vector3d plane_point(const Plane& plane);

// 16 doubles in OpenGL's column-major order: row r, column c is entry 4c + r; 12, 13, 14 translate.
struct Matrix {
    double m[16];

    Matrix();

    // this = this · b; b may be this matrix itself.
    void multiply(const Matrix& b);
    void translate(double x, double y, double z);
    void scale(double sx, double sy, double sz);
    // The axis is used as given, not normalised (as glRotated would).
    void rotate(double angle_radians, double x, double y, double z);
    void rotate_axis(double angle_radians, const Vector3d& axis);
    void rotate_degrees(double angle_degrees, double x, double y, double z);
    void rotate_degrees_axis(double angle_degrees, const Vector3d& axis);
    void multiply_2d_axes(const Vector2d& a, const Vector2d& b);
    void multiply_axes(const Vector3d& x_axis, const Vector3d& y_axis, const Vector3d& z_axis);
    // The IFC placement frame: Z = axis, X = ref direction projected onto the plane normal to Z.
    // A ref direction parallel to the axis gives zero X and Y columns.
    void multiply_placement_axes(const Vector3d& axis, const Vector3d& ref_direction);

    void transform_point(Vector3d& p) const;
    void transform_xyz(double x, double y, double z, Vector3d& out) const;
    Vector3d transformed_point(const Vector3d& p) const;
    void transform_direction(Vector3d& v) const;
    void transform_normal(Vector3f& n) const;
    void transform_plane(Vector3f& n, double& d) const;
    // Writes the inverse to out; false (out untouched) when the determinant is exactly 0.
    // out may be this matrix itself.
    bool invert(Matrix& out) const;

    friend bool operator==(const Matrix&, const Matrix&) = default;
};
using OglTransformMatrix = Matrix;

struct BoundingBox {
    Vector3d min{DBL_MAX, DBL_MAX, DBL_MAX};
    Vector3d max{-DBL_MAX, -DBL_MAX, -DBL_MAX};

    bool is_empty() const { return min.x > max.x; }
    void include(const Vector3d& p) {
        if (p.x < min.x) min.x = p.x;
        if (p.y < min.y) min.y = p.y;
        if (p.z < min.z) min.z = p.z;
        if (p.x > max.x) max.x = p.x;
        if (p.y > max.y) max.y = p.y;
        if (p.z > max.z) max.z = p.z;
    }
};

inline void init_min_max(Vector3d& min, Vector3d& max) {
    min = Vector3d(DBL_MAX, DBL_MAX, DBL_MAX);
    max = Vector3d(-DBL_MAX, -DBL_MAX, -DBL_MAX);
}

inline Vector3d triangle_centroid(double x0, double y0, double z0, double x1, double y1, double z1, double x2,
                                  double y2, double z2) {
    return Vector3d((x0 + x1 + x2) / 3.0, (y0 + y1 + y2) / 3.0, (z0 + z1 + z2) / 3.0);
}

struct Color {
    std::uint8_t red, green, blue, alpha;
    friend bool operator==(const Color&, const Color&) = default;
};

// A Windows colour value: red in bits 0-7, green in 8-15, blue in 16-23.
using COLORREF = std::uint32_t;

// Tints colour towards k by f; channels are truncated toward zero, alpha is kept.
void mix_colour(Color& out, const Color& colour, COLORREF k, float f);

} // namespace OpenGL
