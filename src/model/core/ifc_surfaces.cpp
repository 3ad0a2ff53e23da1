/*
 * Answers parameter questions about surfaces: the point at (u, v), the (u, v) of a point, and the
 * ranges and steps to walk between them. The base class gives plain defaults, and the extrusion
 * and the revolution replace them by sweeping a profile's curve. A boundary is followed by calling
 * parameters_of_point for a point and then unwrap_parameter with the parameters found so far,
 * which keeps periodic values from jumping at the seam. The curve-bounded plane is instead drawn
 * directly into its mesh.
 */
#include "model/core/ifc_surfaces.h"

#include "model/core/ifc_curves.h"
#include "model/core/ifc_placements.h"
#include "model/core/ifc_profiles.h"
#include "model/registry/ifc_entity_registry.h"

#include "geometry/polygon_routines.h"
#include "geometry/tessellation.h"
#include "step/step_entity.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double pi = 3.141592653589793;
// The degenerate test walks the profile at most this many steps.
constexpr int max_degenerate_samples = 100000;
// Points of a profile curve tested for lying in its plane.
constexpr int profile_plane_samples = 16;

// The vector is taken by value, so the caller's own stays as it was.
OpenGL::Vector3d normalized(OpenGL::Vector3d v) {
    v.normalize();
    return v;
}

double squared_length(const OpenGL::Vector3d& v) {
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

} // namespace

OpenGL::Vector3d remove_component(const OpenGL::Vector3d& v, const OpenGL::Vector3d& d) {
    // Dividing by the squared length lets d have any length. For v = (3, 4, 0) and d = (2, 0, 0)
    // the factor is 6 / 4 = 1.5, which removes (3, 0, 0) and leaves (0, 4, 0).
    const double dd = squared_length(d);
    if (dd == 0) return v;
    return v - OpenGL::Vector3d::scaled(d, v.dot(d) / dd);
}

// ---------------------------------------------------------------- surface base

Ifc_Surface::Ifc_Surface() {
    item_kind = geometric_item_kind;
}

Ifc_Surface::Ifc_Surface(const Step_Entity& record) : Ifc_Geometric_Representation_Item(record) {
    item_kind = geometric_item_kind;
}

// A surface without a body of its own is its own parameter plane.
OpenGL::Vector3d Ifc_Surface::point_at(double u, double v) {
    return OpenGL::Vector3d(u, v, 0);
}
double Ifc_Surface::u_start() {
    return 0;
}
double Ifc_Surface::u_end() {
    return 2 * pi;
}
double Ifc_Surface::v_start() {
    return 0;
}
double Ifc_Surface::v_end() {
    return 2 * pi;
}
double Ifc_Surface::u_step() {
    return 1;
}
double Ifc_Surface::v_step() {
    return 1;
}
Surface_Parameters Ifc_Surface::parameters_of_point(const OpenGL::Vector3d&) {
    return Surface_Parameters{};
}
void Ifc_Surface::unwrap_parameter(Surface_Parameters&, const std::vector<OpenGL::Vector3d>&) {}
OpenGL::Vector3d Ifc_Surface::normal_at(const OpenGL::Vector3d&) {
    return OpenGL::Vector3d(0, 1, 0);
}

Ifc_Elementary_Surface::Ifc_Elementary_Surface(const Step_Entity& record) : Ifc_Surface(record) {
    Position = referenced_as<Ifc_Axis2_Placement3D>(record, 0);
}

void Ifc_Elementary_Surface::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    // The overrides here test visited but do not set it. It must still be false when the base
    // class is called, since an intermediate base tests it again and would otherwise skip its own
    // references.
    if (visited) return;
    renumber_entity(Position, target, source);
    Ifc_Surface::renumber(target, source);
}

// ---------------------------------------------------------------- curve-bounded plane

Ifc_Curve_Bounded_Plane::Ifc_Curve_Bounded_Plane(const Step_Entity& record) : Ifc_Bounded_Surface(record) {
    BasisSurface = referenced_as<Ifc_Plane>(record, 0);
    OuterBoundary = referenced_as<Ifc_Curve>(record, 1);
    read_reference_list<Ifc_Curve>(record, 2, InnerBoundaries);
}

void Ifc_Curve_Bounded_Plane::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(BasisSurface, target, source);
    renumber_entity(OuterBoundary, target, source);
    renumber_items(InnerBoundaries, target, source);
    Ifc_Bounded_Surface::renumber(target, source);
}

void Ifc_Curve_Bounded_Plane::build_mesh() {
    // Existing faces mean the mesh was built before; going on would add the polygon and its edges
    // a second time.
    if (BasisSurface == nullptr || OuterBoundary == nullptr || mesh().face_count > 0) return;
    BasisSurface->build_mesh();
    OuterBoundary->build_mesh();
    OpenGL::Matrix m;
    if (BasisSurface->Position != nullptr) BasisSurface->Position->apply_to_matrix(m);
    // The boundary is sampled over its full range in the plane's own coordinates; m then carries
    // each point to where Position puts the plane.
    const Curve_Samples samples =
        OuterBoundary->sample_range(OuterBoundary->start_parameter(), OuterBoundary->end_parameter());
    if (samples.empty()) return;
    std::vector<OpenGL::Vector3d> points;
    points.reserve(samples.size());
    for (const Curve_Sample& s : samples)
        points.push_back(m.transformed_point(s.point));
    OpenGL::tess_begin_polygon(mesh());
    for (const OpenGL::Vector3d& p : points)
        OpenGL::tess_add_vertex(p);
    OpenGL::tess_end_polygon();
    // Edges are stored as pairs of end points. Neighbours that coincide give no edge, though both
    // still went to the tessellator above.
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        if (OpenGL::Vector3d::near_equal(points[i], points[i + 1])) continue;
        mesh().edges.push_back(points[i]);
        mesh().edges.push_back(points[i + 1]);
    }
}

// ---------------------------------------------------------------- swept surfaces

Ifc_Swept_Surface::Ifc_Swept_Surface(const Step_Entity& record) : Ifc_Surface(record) {
    // Attributes 0 and 1 belong to this base; the derived surfaces read theirs from 2 on.
    SweptCurve = referenced_as<Ifc_Profile_Def>(record, 0);
    Position = referenced_as<Ifc_Axis2_Placement3D>(record, 1);
}

void Ifc_Swept_Surface::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(SweptCurve, target, source);
    renumber_entity(Position, target, source);
    Ifc_Surface::renumber(target, source);
}

Ifc_Curve* Ifc_Swept_Surface::profile_curve() const {
    // Null both for a missing profile and for one whose defining_curve is null, so callers have a
    // single test to make.
    return SweptCurve != nullptr ? SweptCurve->defining_curve() : nullptr;
}

OpenGL::Vector3d Ifc_Swept_Surface::profile_point(double t) {
    if (SweptCurve == nullptr) return OpenGL::Vector3d(0, 0, 0);
    // Asked every time: an outline with points may still be being made by another builder thread.
    SweptCurve->build_outline();
    return SweptCurve->outline_point_at(t);
}

OpenGL::Matrix Ifc_Swept_Surface::position_matrix() const {
    OpenGL::Matrix m;
    if (Position != nullptr) Position->apply_to_matrix(m);
    return m;
}

Ifc_Surface_Of_Linear_Extrusion::Ifc_Surface_Of_Linear_Extrusion(const Step_Entity& record)
    : Ifc_Swept_Surface(record) {
    ExtrudedDirection = referenced_as<Ifc_Direction>(record, 2);
    Depth = record.get_real(3);
}

void Ifc_Surface_Of_Linear_Extrusion::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    // The base call renumbers SweptCurve and Position, so only the direction is handled here.
    if (visited) return;
    renumber_entity(ExtrudedDirection, target, source);
    Ifc_Swept_Surface::renumber(target, source);
}

// The profile's samples decide where its curve is given: in Position's xy plane,
// as IFC has it, or already placed. A curve that lies in neither is read as IFC has it.
const Ifc_Surface_Of_Linear_Extrusion::Frame& Ifc_Surface_Of_Linear_Extrusion::frame() {
    // The frame is worked out once and then shared by later calls. Code in here must not call
    // point_at or parameters_of_point, which need frame() themselves; u_start, u_end and
    // profile_point do not.
    frame_once_.run([this] {
        // Returning early leaves frame_ at its defaults: the plane z = 0 with normal z, and the
        // curve not taken as placed.
        if (Position == nullptr) return;
        Frame f;
        f.to_item = position_matrix();
        if (!f.to_item.invert(f.to_curve)) return;
        std::vector<OpenGL::Vector3d> samples;
        if (profile_curve() != nullptr) {
            // Both ends of the range are included, so 16 steps give 17 samples.
            const double s = u_start(), e = u_end();
            for (int i = 0; i <= profile_plane_samples; ++i)
                samples.push_back(profile_point(s + (e - s) * i / profile_plane_samples));
        }
        double extent = 0;
        for (const OpenGL::Vector3d& p : samples)
            extent = std::max({extent, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
        // The tolerance grows with the largest coordinate, as rounding does: an extent of 999
        // allows 0.001, while a profile near the origin is held to about 1e-6.
        const double tolerance = 1e-6 * (1 + extent);
        // Unplaced, a sample's own z is its distance from the plane; placed, it is first taken
        // into Position's axes and z is read there.
        const auto in_plane = [&](bool placed) {
            for (const OpenGL::Vector3d& p : samples)
                if (std::fabs(placed ? f.to_curve.transformed_point(p).z : p.z) > tolerance) return false;
            return true;
        };
        // When both readings fit, as when Position leaves the xy plane where it is, the IFC
        // reading wins. With no samples there is nothing to decide on and it stands too.
        if (!samples.empty() && !in_plane(false) && in_plane(true)) {
            f.placed_curve = true;
            // From here on the profile's plane is described in the item's coordinates, because
            // points of a placed curve are not transformed before being measured against it.
            f.plane_origin = f.to_item.transformed_point(OpenGL::Vector3d(0, 0, 0));
            f.plane_normal = OpenGL::Vector3d(0, 0, 1);
            f.to_item.transform_direction(f.plane_normal);
            f.plane_normal.normalize();
        }
        frame_ = f;
    });
    return frame_;
}

bool Ifc_Surface_Of_Linear_Extrusion::curve_is_placed() {
    return frame().placed_curve;
}

// The whole extrusion, in the coordinates of the profile curve.
OpenGL::Vector3d Ifc_Surface_Of_Linear_Extrusion::sweep() const {
    if (ExtrudedDirection == nullptr) return OpenGL::Vector3d(0, 0, 0);
    // Depth is included, so v counts fractions of the extrusion: with ratios (0, 0, 1) and Depth
    // 5, v = 0.5 lies 2.5 from the profile.
    return OpenGL::Vector3d::scaled(ExtrudedDirection->ratios, Depth);
}

OpenGL::Vector3d Ifc_Surface_Of_Linear_Extrusion::point_at(double u, double v) {
    const Frame& f = frame();
    const OpenGL::Vector3d p = profile_point(u) + OpenGL::Vector3d::scaled(sweep(), v);
    // A placed curve already gives item coordinates, and applying Position would move it twice.
    return Position != nullptr && !f.placed_curve ? f.to_item.transformed_point(p) : p;
}

double Ifc_Surface_Of_Linear_Extrusion::u_start() {
    Ifc_Curve* curve = profile_curve();
    return curve != nullptr ? curve->start_parameter() : 0;
}

double Ifc_Surface_Of_Linear_Extrusion::u_end() {
    Ifc_Curve* curve = profile_curve();
    return curve != nullptr ? curve->end_parameter() : 0;
}

double Ifc_Surface_Of_Linear_Extrusion::u_step() {
    Ifc_Curve* curve = profile_curve();
    return curve != nullptr ? curve->parameter_step() : 0.1;
}

Surface_Parameters Ifc_Surface_Of_Linear_Extrusion::parameters_of_point(const OpenGL::Vector3d& point) {
    const Frame& f = frame();
    // The same condition as in point_at, so that the two stay inverse to each other; change them
    // together.
    const OpenGL::Vector3d p =
        Position != nullptr && !f.placed_curve ? f.to_curve.transformed_point(point) : point;
    const OpenGL::Vector3d d = sweep();
    const double dd = squared_length(d);
    // How far the whole extrusion rises from the profile's plane. For a sweep of (3, 0, 4) from z
    // = 0 it is 4, so the point (5, 1, 2) gets v = 2 / 4 = 0.5 and slides back along the sweep to
    // (3.5, 1, 0).
    const double across = d.dot(f.plane_normal);
    // The limit follows the sweep's length, so a long extrusion almost within the plane is not
    // divided by a height that is only rounding. A zero sweep never crosses.
    const bool crosses = std::fabs(across) > 1e-12 * std::max(1.0, std::sqrt(dd));
    Surface_Parameters uv;
    OpenGL::Vector3d on_profile = p;
    if (crosses) {
        uv.v = (p - f.plane_origin).dot(f.plane_normal) / across;
        on_profile = p - OpenGL::Vector3d::scaled(d, uv.v);
    } else if (dd > 0) {
        // An extrusion within the profile's plane sweeps no surface; the point's
        // part across it is the best there is.
        on_profile = remove_component(p, d);
    }
    Ifc_Curve* curve = profile_curve();
    uv.u = curve != nullptr ? curve->parameter_of_point(on_profile) : 0;
    if (curve != nullptr && curve->is_closed() && std::isfinite(uv.u)) {
        const double middle = (u_start() + u_end()) / 2;
        // Moves u by whole turns into the range from middle - pi up to middle + pi. With a range
        // of 0 to 2 pi, u = -pi/2 gives floor(-0.25) = -1 and becomes 3 pi/2.
        uv.u -= std::floor((uv.u - middle + pi) / (2 * pi)) * (2 * pi);
    }
    // Without a crossing, v is measured along the sweep from the profile point at u, so u has to
    // be final first. A zero sweep leaves v at 0.
    if (!crosses && dd > 0) uv.v = (p - profile_point(uv.u)).dot(d) / dd;
    return uv;
}

void Ifc_Surface_Of_Linear_Extrusion::unwrap_parameter(Surface_Parameters& uv,
                                                       const std::vector<OpenGL::Vector3d>& found) {
    Ifc_Curve* curve = profile_curve();
    if (curve == nullptr || !curve->is_closed() || found.empty() || !std::isfinite(uv.u)) return;
    const double last = found.back().x;
    // Adds the number of whole turns that brings u nearest to the last one: after 6.2, u = 0.1
    // gives round(0.97) = 1 and becomes about 6.38.
    uv.u += std::round((last - uv.u) / (2 * pi)) * (2 * pi);
}

OpenGL::Vector3d Ifc_Surface_Of_Linear_Extrusion::normal_at(const OpenGL::Vector3d& p) {
    Ifc_Curve* curve = profile_curve();
    if (Position == nullptr || Position->Location == nullptr || curve == nullptr)
        return OpenGL::Vector3d(0, 1, 0);
    const OpenGL::Vector3d t = curve->tangent_at_point(p);
    // The direction's length and Depth do not matter, as the product is normalized.
    const OpenGL::Vector3d d =
        ExtrudedDirection != nullptr ? ExtrudedDirection->ratios : OpenGL::Vector3d(0, 0, 0);
    return normalized(OpenGL::cross(d, t));
}

// ---------------------------------------------------------------- surface of revolution

Ifc_Surface_Of_Revolution::Ifc_Surface_Of_Revolution(const Step_Entity& record) : Ifc_Swept_Surface(record) {
    AxisPosition = referenced_as<Ifc_Axis1_Placement>(record, 2);
    // Has to come after AxisPosition is read: without an axis the search returns at once and
    // degenerate stays false.
    find_degenerate();
}

void Ifc_Surface_Of_Revolution::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(AxisPosition, target, source);
    Ifc_Swept_Surface::renumber(target, source);
}

bool Ifc_Surface_Of_Revolution::has_axis() const {
    // Says nothing about Axis. Where only a direction is needed axis_direction falls back to z,
    // but point_at and parameters_of_point test Axis themselves.
    return AxisPosition != nullptr && AxisPosition->Location != nullptr;
}

OpenGL::Vector3d Ifc_Surface_Of_Revolution::axis_location() const {
    return has_axis() ? AxisPosition->Location->coordinates() : OpenGL::Vector3d(0, 0, 0);
}

OpenGL::Vector3d Ifc_Surface_Of_Revolution::axis_direction() const {
    if (AxisPosition == nullptr || AxisPosition->Axis == nullptr) return OpenGL::Vector3d(0, 0, 1);
    return AxisPosition->Axis->ratios;
}

void Ifc_Surface_Of_Revolution::find_degenerate() {
    Ifc_Curve* curve = profile_curve();
    if (curve == nullptr || !has_axis()) return;
    const OpenGL::Vector3d l = axis_location();
    const OpenGL::Vector3d a = axis_direction();
    curve->build_mesh();
    const int n = std::min(curve->sample_count(), max_degenerate_samples);
    double t = curve->start_parameter();
    for (int i = 0; i < n; ++i) {
        // What is left after removing the part along the axis is the offset from the axis, so a
        // near-zero vector means the profile touches it.
        const OpenGL::Vector3d w = remove_component(curve->point_at_parameter(t) - l, a);
        if (std::fabs(w.x) < 1e-6 && std::fabs(w.y) < 1e-6 && std::fabs(w.z) < 1e-6) {
            degenerate = true;
            return;
        }
        t += curve->parameter_step();
    }
}

OpenGL::Vector3d Ifc_Surface_Of_Revolution::point_at(double u, double v) {
    OpenGL::Vector3d p = profile_point(v);
    if (has_axis() && AxisPosition->Axis != nullptr) {
        const OpenGL::Vector3d l = axis_location();
        OpenGL::Matrix r;
        r.rotate_degrees_axis(u * 180 / pi, AxisPosition->Axis->ratios);
        // The turn is about a line through l, not the origin, so l is subtracted first and added
        // back. With l = (1, 0, 0), a z axis and u = pi, the point (3, 0, 0) becomes (-1, 0, 0).
        p = l + r.transformed_point(p - l);
    }
    // Position comes last because the profile and the axis are both given in its coordinates;
    // parameters_of_point undoes it first.
    if (Position != nullptr) p = position_matrix().transformed_point(p);
    return p;
}

double Ifc_Surface_Of_Revolution::u_end() {
    return 2 * pi;
}

double Ifc_Surface_Of_Revolution::v_start() {
    Ifc_Curve* curve = profile_curve();
    return curve != nullptr ? curve->start_parameter() : 0;
}

double Ifc_Surface_Of_Revolution::v_end() {
    Ifc_Curve* curve = profile_curve();
    return curve != nullptr ? curve->end_parameter() : 0;
}

double Ifc_Surface_Of_Revolution::u_step() {
    // One step per segment of a full turn: 36 segments would make steps of 10 degrees.
    return 2 * pi / default_revolve_segments();
}

double Ifc_Surface_Of_Revolution::v_step() {
    Ifc_Curve* curve = profile_curve();
    return curve != nullptr ? curve->parameter_step() : 0.1;
}

Surface_Parameters Ifc_Surface_Of_Revolution::parameters_of_point(const OpenGL::Vector3d& point) {
    Ifc_Curve* curve = profile_curve();
    if (!has_axis() || AxisPosition->Axis == nullptr || curve == nullptr) return Surface_Parameters{};
    OpenGL::Vector3d p = point;
    if (Position != nullptr) {
        OpenGL::Matrix inverse;
        if (position_matrix().invert(inverse)) inverse.transform_point(p);
    }
    const OpenGL::Vector3d l = axis_location();
    const OpenGL::Vector3d a = normalized(AxisPosition->Axis->ratios);
    // Only the direction away from the axis matters for the angle, so height along the axis and
    // radius are dropped.
    const OpenGL::Vector3d w = normalized(remove_component(p - l, a));
    const double s0 = curve->start_parameter();
    const OpenGL::Vector3d s = profile_point(s0);
    double u = 0;
    // The lengths are squared, so 1e-12 stands for a distance of 1e-6.
    if (squared_length(s - p) < 1e-12) {
        const OpenGL::Vector3d s2 = profile_point(s0 + 1e-6);
        if (squared_length(s2 - p) >= 1e-12)
            u = OpenGL::angle_about_axis(normalized(remove_component(s - l, a)),
                                         normalized(remove_component(s2 - l, a)), a);
    } else {
        // The profile's start point marks angle 0, and u is the turn about the axis from there to
        // the point.
        u = OpenGL::angle_about_axis(normalized(remove_component(s - l, a)), w, a);
    }
    OpenGL::Matrix r;
    // Turning the point back by u brings it onto the profile, where the curve itself can give v.
    r.rotate_degrees_axis(-180 * u / pi, a);
    const OpenGL::Vector3d back = l + r.transformed_point(p - l);
    Surface_Parameters uv;
    uv.v = curve->parameter_of_point(back);
    // Negative angles move up one turn, so -pi/2 is answered as 3 pi/2.
    uv.u = u < 0 ? u + 2 * pi : u;
    return uv;
}

void Ifc_Surface_Of_Revolution::unwrap_parameter(Surface_Parameters& uv,
                                                 const std::vector<OpenGL::Vector3d>& found) {
    // fmod keeps the sign of its first argument; the added 4 pi makes slightly negative angles
    // positive before the remainder is taken.
    uv.u = std::fmod(uv.u + 4 * pi, 2 * pi);
    if (!found.empty()) {
        const double last_u = found.back().x;
        // A jump of more than half a turn is taken as crossing the seam: after 0.1, u = 6.2
        // becomes about -0.08, so u may leave the range 0 to 2 pi here.
        if (uv.u - last_u > pi) uv.u -= 2 * pi;
        if (last_u - uv.u > pi) uv.u += 2 * pi;
        Ifc_Curve* curve = profile_curve();
        // v wraps only when the profile curve closes on itself; on an open one a large step in v
        // is a real distance.
        if (curve != nullptr && curve->is_closed()) {
            const double last_v = found.back().y;
            if (uv.v - last_v > pi) uv.v -= 2 * pi;
            if (last_v - uv.v > pi) uv.v += 2 * pi;
        }
    }
    Ifc_Curve* curve = profile_curve();
    // The steps below matter only at the axis, and need an earlier point to take the angle from.
    if (!degenerate || !has_axis() || curve == nullptr || found.empty()) return;
    const OpenGL::Vector3d w =
        remove_component(curve->point_at_parameter(uv.v) - axis_location(), axis_direction());
    // On the axis u is undefined: the boundary keeps the angle it had.
    if (std::fabs(w.x) < 1e-6 && std::fabs(w.y) < 1e-6 && std::fabs(w.z) < 1e-6) uv.u = found.back().x;
}
