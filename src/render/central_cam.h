// CentralCam: the orbit camera of a 3D view - a plain, copyable record that turns its angles,
// position, scale and field of view into the modelview and projection matrices, with the
// queries navigation, picking and depth sorting need. The matrices are computed on the CPU
// (the same products OpenGL would form), so the arithmetic runs without a context; only load
// and project touch GL. Also the window projection helpers that stand in for gluProject.
#pragma once

#include "geometry/math_types.h"

#include <cstdint>

namespace OpenGL {

class Camera {
public:
    virtual ~Camera() = default;
    // Loads the camera's modelview into the current GL matrix. GUI thread, context current.
    virtual void load() const = 0;
};

// A GL viewport: window x and y of the lower left corner, width and height in pixels.
struct Viewport {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// out = a · b for column-major 4x4 matrices (out may alias neither).
void multiply_matrices(const double a[16], const double b[16], double out[16]);
// The window coordinates of p under the matrices, as gluProject gives them (y from the bottom,
// depth 0 at the near and 1 at the far plane). False when the point maps to w = 0.
bool project_point(const Vector3d& p, const double modelview[16], const double projection[16],
                   const Viewport& viewport, Vector3d& window);
// The inverse of project_point; false when the combined matrix is singular or w comes out 0.
bool unproject_point(const Vector3d& window, const double modelview[16], const double projection[16],
                     const Viewport& viewport, Vector3d& out);

} // namespace OpenGL

// What the plug-in interface exchanges as a camera.
struct Camera_Direction {
    OpenGL::Vector3d position{0, 0, 0};
    OpenGL::Vector3d direction{0, 0, -1};
    OpenGL::Vector3d up{0, 1, 0};
    double scale = 1.0;
    int32_t field_of_view = 0; // degrees, 0 = orthographic
};

class CentralCam : public OpenGL::Camera {
public:
    CentralCam();

    void load() const override;
    // Loads modelview stepped to origin (a point near the eye), joined in double precision: what
    // is then given less origin is drawn as exactly far from the coordinates' origin as near it.
    // The plain modelview at the zero origin. GUI thread, context current.
    void load_at(const OpenGL::Vector3d& origin) const;
    // Multiplies the current GL matrix by projection_matrix (the caller chose the projection
    // matrix mode and loaded the identity). GUI thread, context current.
    void project(double aspect) const;
    // With a positive field of view the perspective of the view (far plane 1e8), otherwise the
    // orthographic box (-4 aspect, 4 aspect) x (-4, 4) x (-1000, 1000).
    void projection_matrix(double aspect, double out[16]) const;

    void reset_angles();
    // Computes and caches modelview.
    void apply();
    // A modelview that flattens the scene onto one axis plane (kinds 0 to 4, see the .cpp).
    void apply_flattened(int kind, const OpenGL::Vector3d& origin, const OpenGL::Vector3d& plane,
                         double offset);
    // A modelview that flattens the scene onto a horizontal plane shifted sideways.
    void apply_side_flattened(bool along_y, const OpenGL::Vector3d& origin, const OpenGL::Vector3d& plane,
                              double offset);

    // Unit world vectors of screen right, screen up and the axis out of the screen towards the
    // viewer; each refreshes modelview. A zero row stays zero.
    OpenGL::Vector3d right_axis();
    OpenGL::Vector3d up_axis();
    OpenGL::Vector3d screen_axis();
    // The eye in world units (position / scale; position when scale is 0).
    OpenGL::Vector3d scaled_position() const;
    bool is_perspective() const { return field_of_view != 0; }

    // Orbits the eye about point (scaled units, like position) by the two deltas in degrees.
    void rotate_about(const OpenGL::Vector3d& point, double tilt_delta, double turn_delta);
    // Ends with angle_y = tilt and angle_z = turn: in perspective by orbiting the scaled centre,
    // in orthographic mode by storing them.
    void set_view_angles(double tilt, double turn);
    void set_direction(const Camera_Direction& record);
    void get_direction(Camera_Direction& record) const;
    // Takes every value of other, the cached matrix included.
    void assign(const CentralCam& other) { *this = other; }

    double near_plane = 10.0;
    // Far enough for any building in millimetres; a fit to a larger scene moves it out
    // (prepare_projection), or the scene would lie wholly beyond it and the view stay empty.
    static constexpr double default_far_plane = 1e8;
    double far_plane = default_far_plane;
    double field_of_view = 65.0;
    double scale = 1.0;
    double angle_x = 0;
    double angle_y = 0;
    double angle_z = 0;
    OpenGL::Vector3d position{0, 0, 0};
    OpenGL::Vector3d centre{0, 0, 0};
    uint8_t oblique = 0;
    double modelview[16];

private:
    void apply_view_rotation(OpenGL::Matrix& m) const;
    OpenGL::Vector3d modelview_row(int row);
};

// Moves a camera step by step along its view axis while a box is fitted into the view.
class CameraZoom {
public:
    explicit CameraZoom(CentralCam& camera);
    void zoom_in(double x);
    void zoom_out(double x);

    OpenGL::Vector3d axis;
    OpenGL::Vector3d start;
    double factor = 1.0;

private:
    void place();
    CentralCam& camera_;
};
