// Where a product's box lands on the screen, for the passes that may leave work out without a
// visible change: a box wholly outside the view's frustum draws no pixel, and a box whose picture
// is smaller than a pixel in both directions covers at most one pixel centre, which its own box
// drawn in the product's colours fills as its meshes would. Plain matrix arithmetic.
#pragma once

#include "geometry/math_types.h"

namespace OpenGL {

// The largest extent, in pixels along x and along y, of a box the passes may draw as its box.
constexpr double box_stand_in_px = 0.5;

enum class Screen_Extent : unsigned char { outside, below_a_pixel, visible };

class Screen_Extent_Test {
public:
    // projection and modelview column-major as GL keeps them; the viewport's size in pixels.
    Screen_Extent_Test(const double projection[16], const double modelview[16], int width, int height);
    // The box min .. max placed by the matrix (a product's offset matrix). An empty box (min.x
    // above max.x) counts as visible: nothing is known of it.
    Screen_Extent classify(const Vector3d& min, const Vector3d& max, const Matrix& placement) const;
    // The same for a box under the identity (a product without an offset matrix of its own),
    // without multiplying by it.
    Screen_Extent classify(const Vector3d& min, const Vector3d& max) const;
    // Whether the placed box lies wholly beyond the near plane (the eye outside it, nothing of it
    // cut away by the near plane). False for an empty box.
    bool beyond_near_plane(const Vector3d& min, const Vector3d& max, const Matrix& placement) const;
    // Whether the placed box lies wholly inside the view volume, with some room to spare on every
    // side: nothing drawn inside the box is clipped. False for an empty box.
    bool inside_view_volume(const Vector3d& min, const Vector3d& max, const Matrix& placement) const;
    // The placed box's picture in window pixels (x from the left, y from the bottom, as GL's
    // viewport counts them): lo and hi of x, then of y. False when nothing can be said: an empty
    // box, or a corner at or behind the eye's plane.
    bool pixel_bounds(const Vector3d& min, const Vector3d& max, const Matrix& placement, double bounds[4]) const;

private:
    Screen_Extent classify_placed(const Vector3d& min, const Vector3d& max, const Matrix* placement) const;

    double m_[16]; // projection x modelview
    double half_width_, half_height_;
};

} // namespace OpenGL
