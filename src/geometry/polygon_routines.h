// Free functions on angles, circles and arcs, polygons, closest points and loops of segments, shared
// by the entity builders, the measurements and the section caps. They keep no state and allocate only
// their outputs; "2D" routines and the polygon tests use x and y and carry z along.
#pragma once

#include "geometry/math_types.h"
#include "geometry/tolerant_map.h"

#include <vector>

namespace OpenGL {

// Angles in radians. The result lies in [-pi, pi).
double normalize_angle(double a);
double angle_difference(double a, double b);
// The counter-clockwise angle from u to v in [0, 2pi); a zero vector counts as angle 0.
double ccw_angle_2d(const Vector2d& u, const Vector2d& v);
double ccw_angle_2d(const Vector3d& u, const Vector3d& v);
// The angle from u to v in [0, 2pi), counted positive about the axis.
double angle_about_axis(const Vector3d& u, const Vector3d& v, const Vector3d& axis);

// The circle through three points in x-y (centre at z of p0) and the angles of the points on it;
// false when the points are collinear or do not share one z (the outputs are set all the same
// unless they are collinear).
bool circle_through_points_2d(const Vector3d& p0, const Vector3d& p1, const Vector3d& p2, Vector3d& centre,
                              double& radius, double& a0, double& a1, double& a2, bool& clockwise);
// Appends the arc from angle a0 to a1 in steps of `step` (negative: clockwise), both ends included
// once (a step that lands on the end, to a millionth of a step, is the end); at most 360
// intermediate points.
bool sample_arc(const Vector3d& centre, double radius, double a0, double a1, double step,
                std::vector<Vector3d>& out);
// The arc from p0 through p1 to p2 with revolve_segments steps per full turn, its first and last
// points p0 and p2 themselves; false, appending nothing, when there is no circle. The overloads
// without a count read the revolve segments of the default element from main_config (72 when
// there are no settings).
bool arc_through_points_2d(const Vector3d& p0, const Vector3d& p1, const Vector3d& p2,
                           std::vector<Vector3d>& out, int revolve_segments);
bool arc_through_points_2d(const Vector3d& p0, const Vector3d& p1, const Vector3d& p2,
                           std::vector<Vector3d>& out);
// The same in 3D, in the plane of the three points.
bool arc_through_points(const Vector3d& p0, const Vector3d& p1, const Vector3d& p2,
                        std::vector<Vector3d>& out, int revolve_segments);
bool arc_through_points(const Vector3d& p0, const Vector3d& p1, const Vector3d& p2,
                        std::vector<Vector3d>& out);

// -1 for a counter-clockwise polygon around q, +1 for a clockwise one, 0 outside. The polygon is
// closed when its last corner differs from its first.
double winding_number(const Vector3d& q, const std::vector<Vector3d>& polygon);
bool point_in_polygon(const Vector3d& q, const std::vector<Vector3d>& polygon);
bool point_on_polygon(const Vector3d& q, const std::vector<Vector3d>& polygon);
bool point_in_or_on_polygon(const Vector3d& q, const std::vector<Vector3d>& polygon);
// p on the segment a-b, up to an excess length of 1e-6.
bool point_between(const Vector3d& a, const Vector3d& b, const Vector3d& p);

Vector3d closest_point_on_segment(const Vector3d& p, const Vector3d& a, const Vector3d& b);
bool projects_inside_segment(const Vector3d& p, const Vector3d& a, const Vector3d& b);
// Closest points of the lines p1-q1 and p2-q2; for parallel lines the first points.
void closest_points_of_lines(const Vector3d& p1, const Vector3d& q1, const Vector3d& p2, const Vector3d& q2,
                             Vector3d& c1, Vector3d& c2);
void closest_points_of_segments(const Vector3d& p1, const Vector3d& q1, const Vector3d& p2,
                                const Vector3d& q2, Vector3d& c1, Vector3d& c2);

struct Line_Plane_Hit {
    bool found;
    Vector3d point;
};
// The line through p0 and p1 against the plane with normal n through q.
Line_Plane_Hit intersect_line_plane(const Vector3d& p0, const Vector3d& p1, const Vector3f& n,
                                    const Vector3d& q);

using Point_Loop = std::vector<Vector3d>;

// Ends of section segments farther apart than the point tolerance that still close one outline:
// the faces of a mesh written in single precision meet only to some 1e-5, and a section through
// them leaves gaps of that size between the cuts of neighbouring faces.
inline constexpr double loop_gap_tolerance = 1e-4;

// The closed loops (first point repeated at the end) of a list of segments given as consecutive
// point pairs, such as a section outline. Ends within 1e-6 are one point; segments of no length
// and repeats of a segment are left out. An end that no other segment meets is joined to the
// nearest such end within `gap` (nearest pairs first). Where more than two segments meet, the
// outline is split into simple loops there, each segment in one loop; segments that close no loop
// (an open mesh) are left out.
void chain_segments_into_loops(const std::vector<Vector3d>& segments, std::vector<Point_Loop>& loops,
                               double gap = loop_gap_tolerance);

// Turns each loop (first point repeated at the end) to run the way most of its length runs in
// `directed`, segments given as pairs from a to b, such as the cuts of a closed mesh's faces each
// turned to have the solid on its left. True when in every loop nine tenths of the length that
// matches a segment agree on the way; joins across gaps match none and do not count.
bool orient_loops_along(const std::vector<Vector3d>& directed, std::vector<Point_Loop>& loops);

} // namespace OpenGL
