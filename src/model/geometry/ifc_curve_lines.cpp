/*
 * Turns a curve's point list into a GL line strip or a bounding box. Both paths ask the curve for
 * its point count once, then fetch points by index and apply the matrix before using them.
 */
#include "model/geometry/ifc_curve_lines.h"

#include "model/core/ifc_curves.h"

#include <GL/gl.h>

#include <algorithm>
#include <cfloat>

bool curve_has_lines(Ifc_Curve& curve) {
    return curve.point_count() > 0;
}

void begin_line_strip() {
    glBegin(GL_LINE_STRIP);
}

void line_vertex(const OpenGL::Vector3d& p) {
    glVertex3d(p.x, p.y, p.z);
}

void end_line_strip() {
    glEnd();
}

void draw_curve_lines(Ifc_Curve& curve, const OpenGL::Matrix& matrix) {
    const int n = curve.point_count();
    begin_line_strip();
    for (int i = 0; i < n; ++i)
        line_vertex(matrix.transformed_point(curve.point(i)));
    end_line_strip();
}

bool curve_line_bounds(Ifc_Curve& curve, const OpenGL::Matrix& matrix, OpenGL::Vector3d& min,
                       OpenGL::Vector3d& max) {
    const int n = curve.point_count();
    // Leaves before the reset below, so a curve without points keeps the caller's min and max.
    if (n <= 0) return false;
    // Inverted extremes let the first point set both corners.
    min = OpenGL::Vector3d(DBL_MAX, DBL_MAX, DBL_MAX);
    max = OpenGL::Vector3d(-DBL_MAX, -DBL_MAX, -DBL_MAX);
    for (int i = 0; i < n; ++i) {
        const OpenGL::Vector3d p = matrix.transformed_point(curve.point(i));
        min = OpenGL::Vector3d(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
        max = OpenGL::Vector3d(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
    }
    return true;
}
