#include "render/screen_extent.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace OpenGL {

namespace {

// c = a x b, column-major 4 x 4.
void multiply(const double a[16], const double b[16], double c[16]) {
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + row] * b[col * 4 + k];
            c[col * 4 + row] = sum;
        }
}

// Calls visit(c) with the clip coordinates c[4] of each of the box's eight corners under view x
// placement, in corner order, until it answers false; false then, and true after every corner.
// Without a placement (an identity) the view is taken as it stands: the product with the identity
// gives the same numbers (but for the sign of a zero, which no test below can tell).
template <class Visit>
bool for_each_corner(const double view[16], const Vector3d& min, const Vector3d& max, const Matrix* placement,
                     Visit visit) {
    double placed[16];
    if (placement != nullptr) multiply(view, placement->m, placed);
    const double* m = placement != nullptr ? placed : view;
    for (int i = 0; i < 8; ++i) {
        const double p[3] = {(i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z};
        double c[4];
        for (int row = 0; row < 4; ++row)
            c[row] = m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row];
        if (!visit(c)) return false;
    }
    return true;
}

} // namespace

Screen_Extent_Test::Screen_Extent_Test(const double projection[16], const double modelview[16], int width,
                                       int height)
    : half_width_(width / 2.0), half_height_(height / 2.0) {
    multiply(projection, modelview, m_);
}

Screen_Extent Screen_Extent_Test::classify(const Vector3d& min, const Vector3d& max,
                                           const Matrix& placement) const {
    return classify_placed(min, max, &placement);
}

Screen_Extent Screen_Extent_Test::classify(const Vector3d& min, const Vector3d& max) const {
    return classify_placed(min, max, nullptr);
}

Screen_Extent Screen_Extent_Test::classify_placed(const Vector3d& min, const Vector3d& max,
                                                  const Matrix* placement) const {
    if (!(min.x <= max.x && min.y <= max.y && min.z <= max.z)) return Screen_Extent::visible;
    // Bits of the six clip planes each corner lies outside of; a plane all corners lie outside of
    // hides the box.
    unsigned outside_all = 0x3f;
    bool all_in_front = true;
    double x_lo = DBL_MAX, x_hi = -DBL_MAX, y_lo = DBL_MAX, y_hi = -DBL_MAX;
    for_each_corner(m_, min, max, placement, [&](const double c[4]) {
        unsigned outside = 0;
        if (c[0] < -c[3]) outside |= 1;
        if (c[0] > c[3]) outside |= 2;
        if (c[1] < -c[3]) outside |= 4;
        if (c[1] > c[3]) outside |= 8;
        if (c[2] < -c[3]) outside |= 16;
        if (c[2] > c[3]) outside |= 32;
        outside_all &= outside;
        if (c[3] <= 0) {
            all_in_front = false;
            return true;
        }
        const double x = c[0] / c[3] * half_width_, y = c[1] / c[3] * half_height_;
        x_lo = std::min(x_lo, x), x_hi = std::max(x_hi, x);
        y_lo = std::min(y_lo, y), y_hi = std::max(y_hi, y);
        return true;
    });
    if (outside_all != 0) return Screen_Extent::outside;
    if (all_in_front && x_hi - x_lo < box_stand_in_px && y_hi - y_lo < box_stand_in_px)
        return Screen_Extent::below_a_pixel;
    return Screen_Extent::visible;
}

bool Screen_Extent_Test::beyond_near_plane(const Vector3d& min, const Vector3d& max,
                                           const Matrix& placement) const {
    if (!(min.x <= max.x && min.y <= max.y && min.z <= max.z)) return false;
    return for_each_corner(m_, min, max, &placement,
                           [](const double c[4]) { return c[3] > 0 && c[2] > -c[3]; });
}

bool Screen_Extent_Test::inside_view_volume(const Vector3d& min, const Vector3d& max,
                                            const Matrix& placement) const {
    if (!(min.x <= max.x && min.y <= max.y && min.z <= max.z)) return false;
    return for_each_corner(m_, min, max, &placement, [](const double c[4]) {
        // Across the picture a thousandth; in depth a hundred-thousandth, as a far plane far off
        // puts every depth close to it (the driver's floats err by some ten-millionths of w).
        const double side = 0.999 * c[3], depth = (1 - 1e-5) * c[3];
        return c[3] > 0 && std::abs(c[0]) <= side && std::abs(c[1]) <= side && std::abs(c[2]) <= depth;
    });
}

bool Screen_Extent_Test::pixel_bounds(const Vector3d& min, const Vector3d& max, const Matrix& placement,
                                      double bounds[4]) const {
    if (!(min.x <= max.x && min.y <= max.y && min.z <= max.z)) return false;
    bounds[0] = bounds[2] = DBL_MAX;
    bounds[1] = bounds[3] = -DBL_MAX;
    return for_each_corner(m_, min, max, &placement, [&](const double c[4]) {
        if (!(c[3] > 0)) return false;
        const double x = (c[0] / c[3] + 1) * half_width_, y = (c[1] / c[3] + 1) * half_height_;
        bounds[0] = std::min(bounds[0], x), bounds[1] = std::max(bounds[1], x);
        bounds[2] = std::min(bounds[2], y), bounds[3] = std::max(bounds[3], y);
        return true;
    });
}

} // namespace OpenGL
