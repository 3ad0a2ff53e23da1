/*
 * Moves section planes and scales the plans' distance by arithmetic on the view options. A step
 * and a typed offset take the same path: check the current plane, pass its anchor only if it is
 * anchored, then replace its point and leave the normal alone. Both measure as
 * CuttingPlane::position does, along the signed normal from the anchor or with the normal's
 * absolute components from the origin.
 */
#include "render/cutting_plane_steps.h"

#include "render/view_options.h"

#include <cmath>
#include <cstdint>

using OpenGL::Vector3d;

namespace {

// Metres to whole millimetres, then down to a multiple of the step towards zero; integer
// division truncates towards zero, which keeps -1.134 m on -1.1 m and not on -1.2 m.
double snapped_to_step(double metres, int step_mm) {
    // Rounding first keeps floating-point noise from costing a step: 299.9999 mm counts as 300,
    // where truncation would give 299 and then 200 at a step of 100. step_mm must not be 0;
    // stepped_plane_point returns before that.
    const auto mm = static_cast<int64_t>(std::llround(metres * 1000.0));
    return static_cast<double>(mm / step_mm * step_mm) / 1000.0;
}

double weight(const Vector3d& n, int axis) {
    return std::fabs(axis == 0 ? n.x : axis == 1 ? n.y : n.z);
}
double& at(Vector3d& v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}
double at(const Vector3d& v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

} // namespace

Vector3d stepped_plane_point(const Vector3d& n, const Vector3d& p, const Vector3d* line_origin,
                             const Vector3d& origin, int step_mm, int direction) {
    if (step_mm == 0) return p;
    const double move = direction * step_mm / 1000.0;
    if (line_origin != nullptr) {
        const double t = snapped_to_step(n.dot(p - *line_origin) + move, step_mm);
        return *line_origin + Vector3d::scaled(n, t);
    }
    Vector3d out = p + Vector3d::scaled(n, move);
    for (int i = 0; i < 3; ++i) {
        // With n = (1, 0, 0), origin 0, x = 1.234 and one step of 100 mm, the move gives 1.334 and
        // the snap 1.3. An axis of weight 0 has e = 0 and keeps its coordinate.
        const double e = (at(out, i) - at(origin, i)) * weight(n, i);
        at(out, i) = at(out, i) - e + snapped_to_step(e, step_mm);
    }
    return out;
}

Vector3d plane_point_at_offset(const Vector3d& n, const Vector3d& p, const Vector3d* line_origin,
                               const Vector3d& origin, double offset) {
    if (line_origin != nullptr) return *line_origin + Vector3d::scaled(n, offset);
    Vector3d out = p;
    // Where the weight is 1 the coordinate becomes origin plus offset; where it is 0 the point
    // keeps its own.
    for (int i = 0; i < 3; ++i)
        at(out, i) = at(p, i) - (at(p, i) - at(origin, i)) * weight(n, i) + offset * weight(n, i);
    return out;
}

double CuttingPlane::position(const Vector3d& origin) const {
    if (anchored != 0) return (point - anchor).dot(normal);
    // Absolute components keep the position's sign when the normal is turned round.
    return (point - origin).dot(Vector3d(std::fabs(normal.x), std::fabs(normal.y), std::fabs(normal.z)));
}

bool step_current_cutting_plane(ViewOptions& options, const Vector3d& origin, int step_mm, int direction) {
    if (!options.current_plane_valid()) return false;
    CuttingPlane& plane = options.cutting_planes[static_cast<std::size_t>(options.current_plane)];
    plane.point = stepped_plane_point(
        plane.normal, plane.point, plane.anchored != 0 ? &plane.anchor : nullptr, origin, step_mm, direction);
    return true;
}

bool set_current_cutting_plane_offset(ViewOptions& options, const Vector3d& origin, double offset) {
    if (!options.current_plane_valid()) return false;
    CuttingPlane& plane = options.cutting_planes[static_cast<std::size_t>(options.current_plane)];
    plane.point = plane_point_at_offset(plane.normal, plane.point,
                                        plane.anchored != 0 ? &plane.anchor : nullptr, origin, offset);
    return true;
}

void shift_cutting_planes(ViewOptions& options, const Vector3d& by) {
    for (CuttingPlane& plane : options.cutting_planes) {
        plane.point += by;
        // The anchor moves along, so the position of an anchored plane, measured from it, does not
        // change.
        plane.anchor += by;
    }
}

Plans_Distance_Change scale_plans_distance(ViewOptions& options, int delta) {
    if (options.flattened_views != 1 || delta == 0) return Plans_Distance_Change::none;
    constexpr double step = 1.1;
    const bool with_extent = options.flattened_kind <= 5;
    if (delta < 0) {
        // Read before the scaling. A factor of 0 stays 0 under multiplication, so the way out
        // needs the fixed start of 0.1.
        const bool was_zero = options.flattened_factor == 0;
        options.flattened_offset *= step;
        options.flattened_factor *= step;
        if (was_zero && with_extent) {
            options.flattened_factor = 0.1;
            return Plans_Distance_Change::extent_again;
        }
    } else {
        options.flattened_offset /= step;
        options.flattened_factor /= step;
        // One turn inwards from 0.1 gives about 0.091, which is below the limit and becomes 0.
        if (options.flattened_factor < 0.1 && with_extent) {
            options.flattened_factor = 0;
            return Plans_Distance_Change::extent_again;
        }
    }
    return Plans_Distance_Change::scaled;
}
