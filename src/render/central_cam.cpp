/*
 * Turns an orbit camera's angles, position and scale into column-major GL matrices, and maps
 * points between model and window coordinates through such matrices. The angles, position and
 * scale are the state; modelview is derived from them and stays stale after a change until apply()
 * or a flattening variant writes it. The position is kept in scaled units, so code that changes
 * the scale or orbits a model point has to convert. Reading a view axis runs apply() as well,
 * which replaces a flattened modelview. CameraZoom works on a camera from a start point and axis
 * taken once.
 */
#include "render/central_cam.h"

#include <cmath>
#include <cstring>

namespace OpenGL {

// Computes a * b, so b acts on a point first. out is written while a and b are still being read
// and must not be the same array as either.
void multiply_matrices(const double a[16], const double b[16], double out[16]) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            double s = 0;
            for (int k = 0; k < 4; ++k)
                s += a[4 * k + r] * b[4 * c + k];
            out[4 * c + r] = s;
        }
    }
}

namespace {

void transform4(const double m[16], const double in[4], double out[4]) {
    for (int r = 0; r < 4; ++r)
        out[r] = m[r] * in[0] + m[4 + r] * in[1] + m[8 + r] * in[2] + m[12 + r] * in[3];
}

// The general 4x4 inverse (cofactors); false when the determinant is 0.
bool invert4(const double m[16], double inv[16]) {
    // Gathered here first, so inv may be the same array as m and stays untouched on failure.
    double t[16];
    t[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    t[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    t[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    t[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    t[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    t[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    t[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    t[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    t[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    t[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    t[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    t[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    t[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    t[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    t[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    t[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Expands along the first column with the cofactors already in t. Only an exact 0 is refused;
    // a nearly singular matrix still gets an inverse, possibly with huge entries.
    double det = m[0] * t[0] + m[1] * t[4] + m[2] * t[8] + m[3] * t[12];
    if (det == 0) return false;
    for (int i = 0; i < 16; ++i)
        inv[i] = t[i] / det;
    return true;
}

} // namespace

bool project_point(const Vector3d& p, const double modelview[16], const double projection[16],
                   const Viewport& viewport, Vector3d& window) {
    const double in[4] = {p.x, p.y, p.z, 1.0};
    double eye[4], clip[4];
    transform4(modelview, in, eye);
    transform4(projection, eye, clip);
    // Under the perspective matrix w is 0 for points in the eye's own plane, which have no image;
    // window is then left as it was.
    if (clip[3] == 0) return false;
    const double nx = clip[0] / clip[3], ny = clip[1] / clip[3], nz = clip[2] / clip[3];
    // Takes -1..1 to the viewport: with x = 100 and width = 800, nx = 0.5 gives 100 + 1.5 * 800 /
    // 2 = 700. Depth goes to 0..1.
    window.x = viewport.x + (1 + nx) * viewport.width / 2;
    window.y = viewport.y + (1 + ny) * viewport.height / 2;
    window.z = (1 + nz) / 2;
    return true;
}

bool unproject_point(const Vector3d& window, const double modelview[16], const double projection[16],
                     const Viewport& viewport, Vector3d& out) {
    // The window coordinates are divided by both sizes below.
    if (viewport.width == 0 || viewport.height == 0) return false;
    double combined[16], inverse[16];
    multiply_matrices(projection, modelview, combined);
    // Fails under a modelview flattened along an axis: its zeroed column makes the determinant 0,
    // as many model points share each image.
    if (!invert4(combined, inverse)) return false;
    // The reverse of the mapping in project_point: a window z of 0 lands on the near plane and 1
    // on the far plane, so two calls give the line of sight through a pixel.
    const double in[4] = {(window.x - viewport.x) * 2 / viewport.width - 1,
                          (window.y - viewport.y) * 2 / viewport.height - 1, window.z * 2 - 1, 1.0};
    double r[4];
    transform4(inverse, in, r);
    if (r[3] == 0) return false;
    out = Vector3d(r[0] / r[3], r[1] / r[3], r[2] / r[3]);
    return true;
}

} // namespace OpenGL

namespace {

constexpr double degrees_per_radian = 180.0 / OpenGL::pi;

void copy_matrix(const OpenGL::Matrix& m, double out[16]) {
    std::memcpy(out, m.m, sizeof m.m);
}

// The rotation rows of a column-major matrix as OpenGL::Matrix keeps them.
OpenGL::Vector3d row_of(const OpenGL::Matrix& m, int row) {
    return OpenGL::Vector3d(m.m[row], m.m[4 + row], m.m[8 + row]);
}

} // namespace

CentralCam::CentralCam() {
    reset_angles();
    OpenGL::Matrix identity;
    copy_matrix(identity, modelview);
}

// angle_y is the eye's height above the horizon in degrees. Orthographic 90/90 is a plan view: x
// runs right, y up, and the eye looks down z. Perspective 30/-45 looks from the +x +y side, 30
// degrees above the horizon.
void CentralCam::reset_angles() {
    angle_x = 0;
    if (field_of_view != 0) {
        angle_y = 30;
        angle_z = -45;
    } else {
        angle_y = 90;
        angle_z = 90;
    }
}

// aspect is width over height and must not be 0; it alters x alone. The orthographic view is
// always 8 eye units high, so its zoom comes from the scale in the modelview: at scale 2 it shows
// 4 model units.
void CentralCam::projection_matrix(double aspect, double out[16]) const {
    for (int i = 0; i < 16; ++i)
        out[i] = 0;
    if (field_of_view > 0) {
        // gluPerspective.
        const double f = 1.0 / std::tan(field_of_view / 2 / degrees_per_radian);
        out[0] = f / aspect;
        out[5] = f;
        out[10] = (far_plane + near_plane) / (near_plane - far_plane);
        // Makes w the negated eye z, so the division by w shrinks things with distance.
        out[11] = -1;
        out[14] = 2 * far_plane * near_plane / (near_plane - far_plane);
    } else {
        // glOrtho(-4 aspect, 4 aspect, -4, 4, -1000, 1000).
        out[0] = 2 / (8 * aspect);
        out[5] = 2.0 / 8;
        out[10] = -2.0 / 2000;
        out[15] = 1;
    }
}

void CentralCam::apply_view_rotation(OpenGL::Matrix& m) const {
    // The world's z axis becomes the screen's up axis, then the view angles.
    m.rotate_degrees(-90, 1, 0, 0);
    m.rotate_degrees(-90, 0, 0, 1);
    m.rotate_degrees(angle_x, 1, 0, 0);
    m.rotate_degrees(angle_y, 0, 1, 0);
    m.rotate_degrees(angle_z, 0, 0, 1);
    // The last call acts on a point first: points are scaled, then moved by the position, then
    // turned. The position is therefore in scaled units: at scale 2, an eye at model x = 5 has
    // position.x = 10.
    m.translate(-position.x, -position.y, -position.z);
    // A negative factor on all three axes would mirror the model and reverse its faces' winding.
    const double s = std::fabs(scale);
    m.scale(s, s, s);
}

void CentralCam::apply() {
    OpenGL::Matrix m;
    if (oblique) {
        // Cabinet projection: the receding axis at 45 degrees, drawn at half length.
        OpenGL::Matrix shear;
        // Multiplied in ahead of the view rotation, so it shears eye space: a point one unit
        // further back (z = -1) moves about 0.354 right and 0.354 up, a shift of length 0.5.
        shear.m[8] = -0.5 * std::cos(OpenGL::pi / 4);
        shear.m[9] = -0.5 * std::sin(OpenGL::pi / 4);
        m.multiply(shear);
    }
    apply_view_rotation(m);
    copy_matrix(m, modelview);
}

// Squashes the model onto a plane across one axis, in model units, then views it without the
// oblique shear. Kinds 0, 1 and 2 put it at p - a - v on z, y and x; kinds 3 and 4 at p - a + v on
// x and y. With p = 10, a = 1 and v = 3 that is 6 or 12. For any other kind the moves cancel and
// the plain view remains.
void CentralCam::apply_flattened(int kind, const OpenGL::Vector3d& p, const OpenGL::Vector3d& v, double a) {
    OpenGL::Matrix m;
    apply_view_rotation(m);
    m.translate(p.x, p.y, p.z);
    m.translate(-a, -a, -a);
    switch (kind) {
    case 0:
        m.translate(0, 0, -v.z);
        m.scale(1, 1, 0);
        m.translate(0, 0, v.z);
        break;
    case 1:
        m.translate(0, -v.y, 0);
        m.scale(1, 0, 1);
        m.translate(0, v.y, 0);
        break;
    case 2:
        m.translate(-v.x, 0, 0);
        m.scale(0, 1, 1);
        m.translate(v.x, 0, 0);
        break;
    case 3:
        m.translate(v.x, 0, 0);
        m.scale(0, 1, 1);
        m.translate(-v.x, 0, 0);
        break;
    case 4:
        m.translate(0, v.y, 0);
        m.scale(1, 0, 1);
        m.translate(0, -v.y, 0);
        break;
    default:
        break;
    }
    m.translate(a, a, a);
    m.translate(-p.x, -p.y, -p.z);
    copy_matrix(m, modelview);
}

// Squashes the model onto z = o.z - v.z and also slides it along y or x. The slide is not undone
// after the scale, so it stays: with x = 5 and v.y = 2, everything moves 7 along y.
void CentralCam::apply_side_flattened(bool along_y, const OpenGL::Vector3d& o, const OpenGL::Vector3d& v,
                                      double x) {
    OpenGL::Matrix m;
    apply_view_rotation(m);
    m.translate(o.x, o.y, o.z);
    if (along_y) {
        m.translate(0, x + v.y, -v.z);
    } else {
        m.translate(x + v.x, 0, -v.z);
    }
    m.scale(1, 1, 0);
    m.translate(0, 0, v.z);
    m.translate(-o.x, -o.y, -o.z);
    copy_matrix(m, modelview);
}

OpenGL::Vector3d CentralCam::modelview_row(int row) {
    // Brings modelview up to date with the angles before it is read; normalising the row then
    // takes out the scale.
    apply();
    // Read in single precision, as the matrix read back from GL as floats would be.
    OpenGL::Vector3f r(static_cast<float>(modelview[row]), static_cast<float>(modelview[4 + row]),
                       static_cast<float>(modelview[8 + row]));
    r.normalize();
    return OpenGL::Vector3d(r.x, r.y, r.z);
}

OpenGL::Vector3d CentralCam::right_axis() {
    return modelview_row(0);
}

OpenGL::Vector3d CentralCam::up_axis() {
    return modelview_row(1);
}

OpenGL::Vector3d CentralCam::screen_axis() {
    return modelview_row(2);
}

// The position in model units; at scale 0 there is no such point and the stored value is returned.
OpenGL::Vector3d CentralCam::scaled_position() const {
    if (scale == 0) return position;
    return OpenGL::Vector3d(position.x / scale, position.y / scale, position.z / scale);
}

// point is in scaled units, like the position. The tilt acts first, about the right axis of the
// angles before the change, and the turn about z follows; in the other order that axis would be
// out of date. The angles take the deltas with opposite sign so that the view turns along with the
// eye.
void CentralCam::rotate_about(const OpenGL::Vector3d& point, double tilt_delta, double turn_delta) {
    // The axis comes from the matrix read in single precision; glRotated would normalise it again.
    OpenGL::Vector3d right = right_axis();
    right.normalize();
    OpenGL::Matrix m;
    m.translate(point.x, point.y, point.z);
    m.rotate_degrees(turn_delta, 0, 0, 1);
    // A zero axis gives no direction to tilt about; the position then only turns, while both
    // angles still change.
    if (right.x != 0 || right.y != 0 || right.z != 0) m.rotate_degrees_axis(tilt_delta, right);
    m.translate(-point.x, -point.y, -point.z);
    m.transform_point(position);
    angle_y -= tilt_delta;
    angle_z -= turn_delta;
}

void CentralCam::set_view_angles(double tilt, double turn) {
    if (field_of_view != 0) {
        // The centre is in model units, so it is scaled to match the position. From angle_y = 30
        // to a tilt of 50 the delta is -20, and 30 - (-20) = 50.
        const OpenGL::Vector3d pivot = OpenGL::Vector3d::scaled(centre, scale);
        rotate_about(pivot, angle_y - tilt, angle_z - turn);
        // The orbit subtracts the deltas; storing the targets keeps them exact despite rounding.
        angle_y = tilt;
        angle_z = turn;
    } else {
        angle_y = tilt;
        angle_z = turn;
    }
}

void CentralCam::set_direction(const Camera_Direction& record) {
    OpenGL::Vector3d d(-record.direction.x, -record.direction.y, -record.direction.z);
    d.normalize();
    // up need not be perpendicular to the direction, as u is rebuilt from d and s, but it must not
    // be parallel to it, or s has no length.
    OpenGL::Vector3d s = OpenGL::cross(record.up, d);
    s.normalize();
    const OpenGL::Vector3d u = OpenGL::cross(d, s);
    OpenGL::Matrix look;
    const OpenGL::Vector3d rows[3] = {s, u, d};
    for (int r = 0; r < 3; ++r) {
        look.m[r] = rows[r].x;
        look.m[4 + r] = rows[r].y;
        look.m[8 + r] = rows[r].z;
        look.m[12 + r] = -rows[r].dot(record.position);
    }
    OpenGL::Matrix m;
    // Undoes the two fixed turns of apply_view_rotation, leaving just the x, y and z angle
    // rotations to be read from the matrix.
    m.rotate_degrees(90, 0, 0, 1);
    m.rotate_degrees(90, 1, 0, 0);
    m.multiply(look);

    position = record.position;
    // Later perspective orbits through set_view_angles go about the model origin until another
    // centre is set.
    centre = OpenGL::Vector3d(0, 0, 0);
    const double* a = m.m;
    // At the poles x and z turn about the same axis, so x is fixed at 0. Looking straight down
    // with y up gives a[1] = 1 and a[5] = 0, hence 90/90 as in reset_angles. The inequality also
    // keeps a value rounded past 1 away from asin.
    if (a[8] >= 1) {
        angle_x = 0;
        angle_y = 90;
        angle_z = std::atan2(a[1], a[5]) * degrees_per_radian;
    } else if (a[8] <= -1) {
        angle_x = 0;
        angle_y = -90;
        angle_z = std::atan2(-a[1], a[5]) * degrees_per_radian;
    } else {
        angle_x = std::atan2(-a[9], a[10]) * degrees_per_radian;
        angle_y = std::asin(a[8]) * degrees_per_radian;
        angle_z = std::atan2(-a[4], a[0]) * degrees_per_radian;
        // asin stays within 90 degrees, so a view tilted over the pole decodes with x at 180: 180,
        // 60, 10 becomes 0, 120, -170, the same rotation.
        if (std::fabs(angle_x) > 0.01) {
            // The orbit camera keeps no roll: take the equivalent angles with x turned by 180.
            angle_z -= 180;
            angle_y = 180 - angle_y;
            angle_x = 0;
        }
    }
    field_of_view = record.field_of_view;
    scale = record.scale;
}

// Repeats the rotations of apply_view_rotation without scale or shear, so the rows are unit
// vectors; the two sequences must stay alike. The eye looks along its own -z, hence the negated
// third row.
void CentralCam::get_direction(Camera_Direction& record) const {
    OpenGL::Matrix r;
    r.rotate_degrees(-90, 1, 0, 0);
    r.rotate_degrees(-90, 0, 0, 1);
    r.rotate_degrees(angle_x, 1, 0, 0);
    r.rotate_degrees(angle_y, 0, 1, 0);
    r.rotate_degrees(angle_z, 0, 0, 1);
    record.position = position;
    const OpenGL::Vector3d third = row_of(r, 2);
    record.direction = OpenGL::Vector3d(-third.x, -third.y, -third.z);
    record.up = row_of(r, 1);
    record.scale = scale;
    record.field_of_view = static_cast<int32_t>(field_of_view);
}

CameraZoom::CameraZoom(CentralCam& camera) : camera_(camera) {
    if (camera.field_of_view != 0) {
        factor = 1.0;
    } else {
        // start must be in model units here, because place() multiplies it by the new scale. Until
        // a place() follows, the camera's position does not match its scale.
        if (camera.scale != 0) camera.position = camera.scaled_position();
        factor = 1000000.0;
    }
    axis = camera.screen_axis();
    start = camera.position;
}

// In perspective, factor is the distance from start along the axis towards the viewer; otherwise
// it is the scale, and the position grows with it to keep the same model point in the middle.
// Start x = 3 at factor 2 gives position x = 6, where that point is drawn. modelview needs an
// apply() afterwards.
void CameraZoom::place() {
    if (camera_.field_of_view != 0) {
        camera_.position = start + OpenGL::Vector3d::scaled(axis, factor);
    } else {
        camera_.scale = factor;
        camera_.position = OpenGL::Vector3d::scaled(start, factor);
    }
}

// Perspective divides, so a step of 2 halves the distance to start; orthographic multiplies,
// doubling the scale.
void CameraZoom::zoom_in(double x) {
    if (x == 0) return;
    if (camera_.field_of_view != 0) {
        factor /= x;
    } else {
        factor *= x;
    }
    place();
}

void CameraZoom::zoom_out(double x) {
    // A step of 0 would divide by zero in orthographic mode; it means no step, as for zoom_in.
    if (x == 0) return;
    if (camera_.field_of_view != 0) {
        factor *= x;
    } else {
        factor /= x;
    }
    place();
}
