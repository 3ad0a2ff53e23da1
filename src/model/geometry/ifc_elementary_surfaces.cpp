/*
 * Maps between points in space and (u, v) parameters for planes, cylinders, spheres and tori.
 * Going out, point_at builds a point in the surface's own axes and carries it through
 * surface_frame; coming back, parameters_of_point undoes that frame and reads off lengths or
 * angles. Angles come back within one turn, so a boundary crossing the seam would jump;
 * unwrap_parameter moves them by whole turns using the points already found, which means a
 * boundary has to be fed in order. Nothing is remembered between calls.
 */
#include "model/geometry/ifc_elementary_surfaces.h"

#include "model/core/ifc_curves.h"
#include "model/core/ifc_placements.h"

#include "step/step_entity.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double pi = 3.141592653589793;
constexpr double two_pi = 2 * pi;

OpenGL::Vector3d local_point(const Ifc_Elementary_Surface& surface, const OpenGL::Vector3d& p) {
    OpenGL::Matrix inverse;
    // A frame that can't be inverted leaves the point as it is, so it is then read as already
    // being in local axes.
    if (!surface_frame(surface).invert(inverse)) return p;
    return inverse.transformed_point(p);
}

// Only a missing radius becomes 1; a stored 0 passes through, so callers that divide must handle
// it.
double radius_or_one(const std::optional<double>& r) {
    return r.has_value() ? *r : 1;
}

double angle_step() {
    return two_pi / default_revolve_segments();
}

// u into [0, 2 pi), then next to the u of the last point met along the boundary.
void unwrap_angle(Surface_Parameters& uv, const std::vector<OpenGL::Vector3d>& found) {
    // The two added turns keep fmod's argument positive for angles down to -4 pi, since fmod keeps
    // the sign of its first argument.
    uv.u = std::fmod(uv.u + 2 * two_pi, two_pi);
    if (found.empty()) return;
    const double last = found.back().x;
    // At most one of the two shifts fires. With last = 6.2 and u = 0.1 the gap of 6.1 exceeds pi,
    // so u becomes about 6.38 and the boundary runs on past the seam.
    if (uv.u - last > pi) uv.u -= two_pi;
    if (last - uv.u > pi) uv.u += two_pi;
}

} // namespace

// Built afresh on each call, so a changed Position takes effect at once; both mapping directions
// use it and so stay inverse to each other.
OpenGL::Matrix surface_frame(const Ifc_Elementary_Surface& surface) {
    OpenGL::Matrix m;
    if (surface.Position != nullptr) surface.Position->apply_to_matrix(m);
    return m;
}

OpenGL::Vector3d Ifc_Plane::point_at(double u, double v) {
    return surface_frame(*this).transformed_point(OpenGL::Vector3d(u, v, 0));
}
double Ifc_Plane::u_start() {
    return -100;
}
double Ifc_Plane::u_end() {
    return 100;
}
double Ifc_Plane::v_start() {
    return -100;
}
double Ifc_Plane::v_end() {
    return 100;
}
double Ifc_Plane::u_step() {
    return 0.1;
}
double Ifc_Plane::v_step() {
    return 0.1;
}
// The local z is dropped, so a point off the plane gets the parameters of its projection along z.
// The result is not limited to the -100 to 100 range.
Surface_Parameters Ifc_Plane::parameters_of_point(const OpenGL::Vector3d& p) {
    const OpenGL::Vector3d q = local_point(*this, p);
    return Surface_Parameters{q.x, q.y};
}

// ---------------------------------------------------------------- cylinder

Ifc_Cylindrical_Surface::Ifc_Cylindrical_Surface(const Step_Entity& record) : Ifc_Elementary_Surface(record) {
    Radius = record.get_real(1);
}

OpenGL::Vector3d Ifc_Cylindrical_Surface::point_at(double u, double v) {
    const double r = radius_or_one(Radius);
    return surface_frame(*this).transformed_point(OpenGL::Vector3d(r * std::cos(u), r * std::sin(u), v));
}

double Ifc_Cylindrical_Surface::u_end() {
    return two_pi;
}

double Ifc_Cylindrical_Surface::u_step() {
    return angle_step();
}

// A radius of 0 would make every ratio 0 / 0; such points are taken as on the axis.
Surface_Parameters Ifc_Cylindrical_Surface::parameters_of_point(const OpenGL::Vector3d& p) {
    const OpenGL::Vector3d q = local_point(*this, p);
    const double r = radius_or_one(Radius);
    double cx = r == 0 ? 0 : std::clamp(q.x / r, -1.0, 1.0);
    double cy = r == 0 ? 0 : std::clamp(q.y / r, -1.0, 1.0);
    double u = 0;
    // The test is on ratios, so the tolerance grows with the radius: at r = 2, a point 1e-8 off
    // the axis gives 5e-9 and keeps u = 0.
    if (std::fabs(cy) >= 1e-8 || std::fabs(cx) >= 1e-8) {
        u = std::atan2(cy, cx);
        if (u < 0) u += two_pi;
        // A tiny negative angle plus a full turn can round to exactly 2 pi; this brings it back to
        // 0 and keeps the range half open.
        u = std::fmod(u + two_pi, two_pi);
    }
    return Surface_Parameters{u, q.z};
}

// Only u is periodic here; v is a length along the axis and stays untouched.
void Ifc_Cylindrical_Surface::unwrap_parameter(Surface_Parameters& uv,
                                               const std::vector<OpenGL::Vector3d>& found) {
    unwrap_angle(uv, found);
}

// ---------------------------------------------------------------- sphere

Ifc_Spherical_Surface::Ifc_Spherical_Surface(const Step_Entity& record) : Ifc_Elementary_Surface(record) {
    Radius = record.get_real(1);
}

OpenGL::Vector3d Ifc_Spherical_Surface::point_at(double u, double v) {
    const double r = radius_or_one(Radius);
    const OpenGL::Vector3d local(r * std::cos(v) * std::cos(u), r * std::cos(v) * std::sin(u),
                                 r * std::sin(v));
    return surface_frame(*this).transformed_point(local);
}

double Ifc_Spherical_Surface::u_end() {
    return two_pi;
}
double Ifc_Spherical_Surface::v_start() {
    return -pi / 2;
}
double Ifc_Spherical_Surface::v_end() {
    return pi / 2;
}
double Ifc_Spherical_Surface::u_step() {
    return (u_end() - u_start()) / default_revolve_segments();
}
// Latitude spans half a turn, so its step is half that of u: 36 segments would give 5 degrees
// against 10.
double Ifc_Spherical_Surface::v_step() {
    return (v_end() - v_start()) / default_revolve_segments();
}

// The latitude from atan2 rather than asin: asin of z / r loses half the digits near
// the poles, where the boundary of a cap runs.
Surface_Parameters Ifc_Spherical_Surface::parameters_of_point(const OpenGL::Vector3d& p) {
    const OpenGL::Vector3d q = local_point(*this, p);
    const double across = std::hypot(q.x, q.y);
    // Taking the largest of the three keeps the pole tolerance meaningful for points well off the
    // sphere or a zero radius. The centre itself falls into the pole branch and gets v = pi / 2.
    const double size = std::max({std::fabs(radius_or_one(Radius)), across, std::fabs(q.z)});
    if (across <= 1e-9 * size) return Surface_Parameters{0, q.z < 0 ? -pi / 2 : pi / 2};
    double u = std::atan2(q.y, q.x);
    if (u < 0) u += two_pi;
    return Surface_Parameters{u, std::atan2(q.z, across)};
}

void Ifc_Spherical_Surface::unwrap_parameter(Surface_Parameters& uv,
                                             const std::vector<OpenGL::Vector3d>& found) {
    // Longitude means nothing at a pole, so the previous one is carried on; otherwise a boundary
    // arriving at u = 3 would swing to 0. A pole that comes first keeps u = 0.
    if (at_pole(uv.v) && !found.empty()) {
        uv.u = found.back().x;
        return;
    }
    unwrap_angle(uv, found);
}

bool Ifc_Spherical_Surface::at_pole(double v) {
    // Exact equality works because parameters_of_point assigns this very value at a pole. A v
    // reached by adding up steps may miss it through rounding.
    return std::fabs(v) == pi / 2;
}

// ---------------------------------------------------------------- torus

Ifc_Toroidal_Surface::Ifc_Toroidal_Surface(const Step_Entity& record) : Ifc_Elementary_Surface(record) {
    MajorRadius = record.get_real(1);
    MinorRadius = record.get_real(2);
}

OpenGL::Vector3d Ifc_Toroidal_Surface::point_at(double u, double v) {
    const double big = radius_or_one(MajorRadius);
    const double r = radius_or_one(MinorRadius);
    // Distance from the main axis: with radii 5 and 1 it is 6 at v = 0 and 4 at v = pi.
    const double rho = big + r * std::cos(v);
    return surface_frame(*this).transformed_point(
        OpenGL::Vector3d(rho * std::cos(u), rho * std::sin(u), r * std::sin(v)));
}

double Ifc_Toroidal_Surface::u_start() {
    return -pi / 2;
}
double Ifc_Toroidal_Surface::u_end() {
    return two_pi;
}
double Ifc_Toroidal_Surface::v_start() {
    return -pi / 2;
}
double Ifc_Toroidal_Surface::v_end() {
    return pi / 2;
}
double Ifc_Toroidal_Surface::u_step() {
    return angle_step();
}
double Ifc_Toroidal_Surface::v_step() {
    return angle_step();
}

// Without a Position the identity frame serves, as for point_at. v is the angle round
// the tube from its outer equator, in [0, 2 pi): the whole tube, its inner half too.
Surface_Parameters Ifc_Toroidal_Surface::parameters_of_point(const OpenGL::Vector3d& p) {
    const OpenGL::Vector3d q = local_point(*this, p);
    const double big = radius_or_one(MajorRadius);
    const double across = std::hypot(q.x, q.y);
    double u = 0;
    // On the main axis the direction is undefined, so u stays 0; the strict comparison also covers
    // the case where all the lengths are zero.
    if (across > 1e-12 * std::max(std::fabs(big), std::fabs(q.z))) {
        u = std::atan2(q.y, q.x);
        if (u < 0) u += two_pi;
    }
    // Measured from the tube's centre circle, without the minor radius, so points off the tube
    // still get an angle. With a major radius of 5, a point at distance 4 and z = 0 gives atan2(0,
    // -1) = pi, the inner equator.
    double v = std::atan2(q.z, across - big);
    if (v < 0) v += two_pi;
    return Surface_Parameters{u, v};
}

// Both angles go round: each is brought next to the previous point's.
void Ifc_Toroidal_Surface::unwrap_parameter(Surface_Parameters& uv,
                                            const std::vector<OpenGL::Vector3d>& found) {
    unwrap_angle(uv, found);
    uv.v = std::fmod(uv.v + 2 * two_pi, two_pi);
    if (found.empty()) return;
    // Found points carry u in x and v in y.
    const double last = found.back().y;
    if (uv.v - last > pi) uv.v -= two_pi;
    if (last - uv.v > pi) uv.v += two_pi;
}
