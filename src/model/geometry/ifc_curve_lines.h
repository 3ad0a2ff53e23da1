// Curves drawn as lines: the line geometry of a curve's point list, shared by the
// curve classes of the geometry entities.
#pragma once

#include "geometry/math_types.h"

class Ifc_Curve;

// True when the curve has points to draw.
bool curve_has_lines(Ifc_Curve& curve);
// One immediate-mode line strip through the curve's points, each transformed by
// the matrix. GUI thread with a current GL context.
void draw_curve_lines(Ifc_Curve& curve, const OpenGL::Matrix& matrix);
// The box of the transformed points, min and max reset first; false without points.
bool curve_line_bounds(Ifc_Curve& curve, const OpenGL::Matrix& matrix, OpenGL::Vector3d& min,
                       OpenGL::Vector3d& max);

// The parts of a line-strip drawing: begin, vertex, end (GL immediate mode).
void begin_line_strip();
void line_vertex(const OpenGL::Vector3d& p);
void end_line_strip();
