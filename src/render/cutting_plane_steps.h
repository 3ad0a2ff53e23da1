// Where a cutting plane lies along its normal (CuttingPlane::position), moving it by whole section
// steps or to a typed offset, and the distance of the plans beside the model under the wheel.
// Headless arithmetic on the view options; the caller redraws. GUI thread only.
#pragma once

#include "geometry/math_types.h"

struct ViewOptions;

// The point of a plane with normal n through p moved by direction whole steps of step_mm
// millimetres and snapped to a multiple of the step (truncated towards zero, after rounding to
// whole millimetres). With line_origin the plane lies on the line through it along n and its
// distance along that line is snapped; without it each axis's offset from the coordinate origin,
// weighted by the normal's size on that axis, is snapped. A step of 0 leaves p as it is.
OpenGL::Vector3d stepped_plane_point(const OpenGL::Vector3d& n, const OpenGL::Vector3d& p,
                                     const OpenGL::Vector3d* line_origin, const OpenGL::Vector3d& origin,
                                     int step_mm, int direction);
// The point of that plane at offset metres: along the line from line_origin, or per axis from
// the coordinate origin weighted by the normal's size on that axis.
OpenGL::Vector3d plane_point_at_offset(const OpenGL::Vector3d& n, const OpenGL::Vector3d& p,
                                       const OpenGL::Vector3d* line_origin, const OpenGL::Vector3d& origin,
                                       double offset);

// Both act on the current plane, a freely placed one along the line from its anchor; false (and
// nothing changed) without one.
bool step_current_cutting_plane(ViewOptions& options, const OpenGL::Vector3d& origin, int step_mm,
                                int direction);
bool set_current_cutting_plane_offset(ViewOptions& options, const OpenGL::Vector3d& origin, double offset);

// Every plane with its anchor moved by the vector (the model moved under them).
void shift_cutting_planes(ViewOptions& options, const OpenGL::Vector3d& by);

// What a wheel turn does to the plans' distance from the model.
enum class Plans_Distance_Change { none, scaled, extent_again };
// Only while the plans are shown: a turn towards the user (delta below 0) moves them out by 1.1,
// away from the user in by 1.1; a factor that leaves or reaches 0 (layouts up to 5) asks for the
// distance to be computed again from the scene's extent.
Plans_Distance_Change scale_plans_distance(ViewOptions& options, int delta);
